// The sample projects under examples/ run through the real executable, as their
// project files tell a user to run them, and must print what the file beside each entry
// point holds: "main.tscn.out" for a project run by its main scene, "NAME.zv.out" for a
// script run with -s. An example that stops working fails the suite.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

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
