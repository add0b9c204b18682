#ifndef ZARVO_TESTS_PYTHON_SERVER_H
#define ZARVO_TESTS_PYTHON_SERVER_H

// A loopback server written in the system's python3, run as a child process for the
// length of a test. The script binds 127.0.0.1 on a port the kernel picks and prints
// that port as its first line; whatever it prints after that the test can read once
// the script has ended. The child is stopped, by its own process id, when the object
// goes.

#include <csignal>
#include <cstdio>
#include <string>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

// Debian's interpreter with its full standard library, as the outside checks use; this
// header stays free of the test framework so that benchmarks can start servers too.
inline const char *python_server_interpreter() {
	return "/usr/bin/python3";
}

class PythonServer {
	pid_t pid = -1;
	int out_fd = -1;
	std::string script_path;

public:
	int port = 0;

	// Starts p_script with p_args; false when python3 is missing or no port was printed
	// within a few seconds.
	bool start(const std::string &p_script, const std::vector<std::string> &p_args = {}) {
		static int count = 0;
		const char *tmp = getenv("TMPDIR");
		script_path = std::string(tmp && *tmp ? tmp : "/tmp") + "/zarvo_server_" + std::to_string(getpid()) + "_" + std::to_string(count++) + ".py";
		FILE *f = fopen(script_path.c_str(), "wb");
		if (!f) {
			return false;
		}
		fwrite(p_script.data(), 1, p_script.size(), f);
		fclose(f);
		int fds[2];
		if (pipe(fds) != 0) {
			return false;
		}
		pid = fork();
		if (pid == 0) {
			dup2(fds[1], 1);
			close(fds[0]);
			close(fds[1]);
			std::vector<char *> argv;
			argv.push_back(const_cast<char *>(python_server_interpreter()));
			argv.push_back(const_cast<char *>("-u"));
			argv.push_back(const_cast<char *>(script_path.c_str()));
			for (const std::string &a : p_args) {
				argv.push_back(const_cast<char *>(a.c_str()));
			}
			argv.push_back(nullptr);
			execv(python_server_interpreter(), argv.data());
			_exit(127);
		}
		close(fds[1]);
		out_fd = fds[0];
		if (pid < 0) {
			return false;
		}
		const std::string line = read_line(5000);
		port = atoi(line.c_str());
		return port > 0;
	}

	// One line of the script's output, waiting at most p_timeout_ms.
	std::string read_line(int p_timeout_ms) {
		std::string line;
		char c;
		while (true) {
			pollfd pfd = { out_fd, POLLIN, 0 };
			if (poll(&pfd, 1, p_timeout_ms) <= 0) {
				break;
			}
			if (read(out_fd, &c, 1) != 1 || c == '\n') {
				break;
			}
			line += c;
		}
		return line;
	}

	// Everything the script printed until it ended, waiting at most p_timeout_ms.
	std::string read_rest(int p_timeout_ms) {
		std::string out;
		char buffer[4096];
		while (true) {
			pollfd pfd = { out_fd, POLLIN, 0 };
			if (poll(&pfd, 1, p_timeout_ms) <= 0) {
				break;
			}
			const ssize_t n = read(out_fd, buffer, sizeof(buffer));
			if (n <= 0) {
				break;
			}
			out.append(buffer, size_t(n));
		}
		return out;
	}

	~PythonServer() {
		if (pid > 0) {
			kill(pid, SIGTERM);
			waitpid(pid, nullptr, 0);
		}
		if (out_fd >= 0) {
			close(out_fd);
		}
		if (!script_path.empty()) {
			remove(script_path.c_str());
		}
	}
};

#endif // ZARVO_TESTS_PYTHON_SERVER_H
