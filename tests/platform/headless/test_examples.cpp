// The sample projects under examples/ run through the real executable, as their
// project files tell a user to run them, and must print what the file beside each entry
// point holds: "main.tscn.out" for a project run by its main scene, "NAME.zv.out" for a
// script run with -s. An example that stops working fails the suite.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "tests/platform/headless/zarvo_process.h"

namespace {

const std::string EXAMPLES = ZARVO_TEST_SOURCE_DIR "/../examples";

std::string read_text(const std::string &p_path) {
	std::ifstream f(p_path, std::ios::binary);
	EXPECT_TRUE(bool(f)) << "missing " << p_path;
	std::stringstream ss;
	ss << f.rdbuf();
	return ss.str();
}

// What the game printed: the banner line and the blank line after it taken off.
std::string game_output(const std::string &p_out) {
	const std::string banner_end = "\n \n";
	const size_t at = p_out.find(banner_end);
	if (p_out.compare(0, 5, "Zarvo") != 0 || at == std::string::npos) {
		return p_out;
	}
	return p_out.substr(at + banner_end.size());
}

// A UDP port of the loopback that nothing holds now: the kernel picks it, and it is let
// go at once for the example's server to take.
int free_udp_port() {
	const int fd = socket(AF_INET, SOCK_DGRAM, 0);
	if (fd < 0) {
		return 0;
	}
	sockaddr_in address = {};
	address.sin_family = AF_INET;
	address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	socklen_t length = sizeof(address);
	int port = 0;
	if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0 &&
			getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0) {
		port = ntohs(address.sin_port);
	}
	close(fd);
	return port;
}

void expect_run(const ZarvoRun &p_run, const std::string &p_expected_file) {
	EXPECT_EQ(p_run.code, 0) << p_expected_file << "\n"
							 << p_run.err;
	EXPECT_EQ(p_run.err, "") << p_expected_file;
	EXPECT_EQ(game_output(p_run.out), read_text(p_expected_file)) << p_expected_file;
}

} // namespace

TEST(Examples, EachRunsHeadlessToItsExpectedOutput) {
	const struct {
		const char *example;
		std::vector<std::string> args;
		const char *expected;
	} cases[] = {
		{ "hello", {}, "main.tscn.out" },
		{ "hello", { "-s", "main.zv" }, "main.zv.out" },
		// Physics-driven games run at a fixed rate, so that every run takes the same steps.
		{ "platformer", { "--fixed-fps", "60" }, "main.tscn.out" },
		{ "falling_ball", { "--fixed-fps", "60" }, "main.tscn.out" },
		{ "falling_ball", { "-s", "server_calls.zv", "--fixed-fps", "60" }, "server_calls.zv.out" },
	};
	for (const auto &c : cases) {
		const std::string dir = EXAMPLES + "/" + c.example;
		std::vector<std::string> args = { "--path", dir };
		args.insert(args.end(), c.args.begin(), c.args.end());
		ZarvoSandbox box;
		expect_run(box.run(args), dir + "/" + c.expected);
	}
}

// The server and its client run at once, as two terminals would run them, on a port the
// test picks. The client may start before the server listens: it keeps asking until the
// server answers.
TEST(Examples, TheServerAndItsClientHoldTheirConversationAndExit) {
	const std::string dir = EXAMPLES + "/server";
	const int port = free_udp_port();
	ASSERT_GT(port, 0);
	ZarvoSandbox server_box;
	ZarvoSandbox client_box;
	ZarvoRun server;
	std::thread server_thread([&] {
		server = run_zarvo({ "--path", dir, "-s", "server.zv", "--port", std::to_string(port) }, server_box.dir.path(),
				server_box.env());
	});
	const ZarvoRun client = run_zarvo({ "--path", dir, "-s", "client.zv", "--port", std::to_string(port) },
			client_box.dir.path(), client_box.env());
	server_thread.join();
	expect_run(server, dir + "/server.zv.out");
	expect_run(client, dir + "/client.zv.out");
}
