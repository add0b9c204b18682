/*
 * Runs a scripted gateway as a child process and learns about it only from its output: a PORT line
 * first, then a JSON line for each SOAP action. start must succeed before url or device is used,
 * since both need the port it stores. in_private_network is separate: it forks, isolates the
 * child's network and brings the body's text back through a pipe.
 */
#include "tests/modules/upnp/upnp_test_support.h"

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

namespace upnp_test {

bool ScriptedGateway::start(const std::string &p_config) {
	// Quotes the JSON for the shell: a'b becomes 'a'\''b'.
	std::string quoted = "'";
	for (char c : p_config) {
		quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
	}
	quoted += "'";
	if (!child.start(std::string("/usr/bin/python3 ") + ZARVO_UPNP_TESTS_DIR + "/upnp_scripted_gateway.py " + quoted)) {
		return false;
	}
	for (int waited = 0; waited < 10000; waited += 10) {
		const std::string out = child.output();
		const size_t at = out.find("PORT ");
		// Waiting for the line's end keeps a half-written port number from being parsed.
		if (at != std::string::npos && out.find('\n', at) != std::string::npos) {
			port = std::atoi(out.c_str() + at + 5);
			return port > 0;
		}
		usleep(10000);
	}
	return false;
}

std::vector<std::string> ScriptedGateway::actions() const {
	std::vector<std::string> lines;
	std::istringstream in(child.output());
	std::string line;
	while (std::getline(in, line)) {
		if (!line.empty() && line[0] == '{') {
			lines.push_back(line);
		}
	}
	return lines;
}

std::string ScriptedGateway::action(const std::string &p_name) const {
	for (const std::string &line : actions()) {
		if (line.find("\"action\": \"" + p_name + "\"") != std::string::npos) {
			return line;
		}
	}
	return std::string();
}

Ref<UPNPDevice> ScriptedGateway::device() const {
	Ref<UPNPDevice> dev;
	dev.create_new();
	dev->set_igd_control_url(String(url("/ctl").c_str()));
	dev->set_igd_service_type("urn:schemas-upnp-org:service:WANIPConnection:1");
	dev->set_igd_our_addr("127.0.0.1");
	dev->set_igd_status(UPNPDevice::IGD_STATUS_OK);
	return dev;
}

std::string in_private_network(const std::function<std::string()> &p_body) {
	int fds[2];
	if (pipe(fds) != 0) {
		return "namespace failed: pipe";
	}
	const pid_t pid = fork();
	if (pid == 0) {
		close(fds[0]);
		std::string result;
		if (unshare(CLONE_NEWNET) != 0) {
			result = "namespace failed: unshare";
		} else if (system("ip link set lo up && ip link set lo multicast on && ip route add 239.0.0.0/8 dev lo") != 0) {
			result = "namespace failed: ip";
		} else {
			// This runs in the child, so only the returned text reaches the caller.
			result = p_body();
		}
		ssize_t written = write(fds[1], result.data(), result.size());
		(void)written;
		close(fds[1]);
		// Skips exit handlers and the flushing of stdio buffers copied from the parent.
		_exit(0);
	}
	// While the parent held this end open, its read would never see the end.
	close(fds[1]);
	std::string result;
	char buffer[4096];
	ssize_t got;
	while ((got = read(fds[0], buffer, sizeof(buffer))) > 0) {
		result.append(buffer, size_t(got));
	}
	close(fds[0]);
	int status = 0;
	waitpid(pid, &status, 0);
	return result;
}

} // namespace upnp_test
