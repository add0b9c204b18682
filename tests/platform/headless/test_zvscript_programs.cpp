#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>

#include "modules/zvscript/zvscript_tokenizer.h"
#include "tests/platform/headless/script_fixtures.h"

// Every program under tests/modules/zvscript runs through "zarvo -s" in a project of its
// own. Beside "name.zv" stand "name.out", its whole standard output after the banner,
// and optionally "name.err", lines that must each appear in its error output. A first
// line "# exit: N" gives the exit code it must end with (0 otherwise). Each program runs
// a second time from its compiled token stream ("name.zvc"), with the same results.

namespace {

std::string read_file(const std::string &p_path, bool *r_found = nullptr) {
	std::ifstream f(p_path, std::ios::binary);
	if (r_found) {
		*r_found = bool(f);
	}
	std::stringstream ss;
	ss << f.rdbuf();
	return ss.str();
}

std::vector<std::string> script_programs() {
	std::vector<std::string> names;
	DIR *d = opendir(ZARVO_SCRIPT_TESTS_DIR);
	if (!d) {
		return names;
	}
	while (dirent *e = readdir(d)) {
		std::string n = e->d_name;
		if (n.size() > 3 && n.compare(n.size() - 3, 3, ".zv") == 0) {
			names.push_back(n.substr(0, n.size() - 3));
		}
	}
	closedir(d);
	std::sort(names.begin(), names.end());
	return names;
}

// The compiled token stream of a source text, as the engine writes it.
std::vector<uint8_t> compiled_stream(const std::string &p_source) {
	String text;
	text.parse_utf8(p_source.c_str(), int(p_source.size()));
	const Vector<uint8_t> bytes = ZVScriptTokenizerBuffer::parse_code_string(text);
	return std::vector<uint8_t>(bytes.ptr(), bytes.ptr() + bytes.size());
}

// Runs one program both ways and checks its output, its reports and its exit code. The
// thread sanitizer's options of this process pass on to the child, so that a child of the
// thread build leaves out what this process leaves out, and fails on any other report.
void check_program(const std::string &p_name) {
	const std::string base = std::string(ZARVO_SCRIPT_TESTS_DIR) + "/" + p_name;
	const std::string source = read_file(base + ".zv");
	const std::string expected = read_file(base + ".out");
	bool has_err = false;
	const std::string expected_err = read_file(base + ".err", &has_err);
	int expected_code = 0;
	if (source.compare(0, 8, "# exit: ") == 0) {
		expected_code = std::atoi(source.c_str() + 8);
	}

	const std::vector<uint8_t> stream = compiled_stream(source);
	ASSERT_FALSE(stream.empty()) << p_name;

	ZarvoSandbox box;
	// The programs' expected output is the built-in 3D physics server's.
	box.dir.write("project.zarvo", "config_version=4\n\n[application]\n\nrun/main_loop_type=\"SceneTree\"\n"
								   "\n[physics]\n\n3d/physics_engine=\"ZarvoPhysics\"\n");
	box.dir.write(p_name + ".zv", source);
	box.dir.write(p_name + ".zvc", std::string(stream.begin(), stream.end()));
	std::map<std::string, std::string> env = box.env();
	if (const char *options = getenv("TSAN_OPTIONS")) {
		env["TSAN_OPTIONS"] = options;
	}
	for (const char *extension : { ".zv", ".zvc" }) {
		const std::string file = p_name + extension;
		ZarvoRun run = run_zarvo({ "-s", file }, box.dir.path(), env);
		EXPECT_EQ(run.code, expected_code) << file << "\n" << run.err;
		EXPECT_EQ(output_after_banner(run.out), expected) << file << "\n" << run.err;
		if (has_err) {
			std::istringstream lines(expected_err);
			std::string line;
			while (std::getline(lines, line)) {
				// Positions name the file that ran.
				const size_t at = line.find(p_name + ".zv:");
				if (at != std::string::npos) {
					line.replace(at, p_name.size() + 4, file + ":");
				}
				if (!line.empty()) {
					EXPECT_NE(run.err.find(line), std::string::npos) << file << ": missing \"" << line << "\" in\n" << run.err;
				}
			}
		} else {
			EXPECT_EQ(run.err, "") << file;
		}
	}
}

} // namespace

TEST(ZVScriptPrograms, RunWithTheirExpectedOutputAndExitCode) {
	std::vector<std::string> names = script_programs();
	ASSERT_FALSE(names.empty());
	for (const std::string &name : names) {
		check_program(name);
	}
}

// The programs whose workers call into the engine (named "threads_..."), once more on their
// own: the thread build runs this suite under ThreadSanitizer, which the child inherits.
TEST(ZVScriptThreadPrograms, RunWithTheirExpectedOutputAndExitCode) {
	int count = 0;
	for (const std::string &name : script_programs()) {
		if (name.compare(0, 8, "threads_") == 0) {
			check_program(name);
			count++;
		}
	}
	EXPECT_GT(count, 0);
}

// Every error case under tests/modules/zvscript/errors states in its first line the report
// its parse gives ("# error LINE:COLUMN message"); checked with "zarvo --check-only" it
// fails with 1 and reports that message at that line of its file.
TEST(ZVScriptPrograms, ErrorCasesFailTheirCheckWithTheirReport) {
	const std::string dir = std::string(ZARVO_SCRIPT_TESTS_DIR) + "/errors";
	std::vector<std::string> names;
	if (DIR *d = opendir(dir.c_str())) {
		while (dirent *e = readdir(d)) {
			const std::string n = e->d_name;
			if (n.size() > 3 && n.compare(n.size() - 3, 3, ".zv") == 0) {
				names.push_back(n);
			}
		}
		closedir(d);
	}
	std::sort(names.begin(), names.end());
	ASSERT_FALSE(names.empty());
	for (const std::string &name : names) {
		const std::string source = read_file(dir + "/" + name);
		ASSERT_EQ(source.compare(0, 8, "# error "), 0) << name;
		const size_t colon = source.find(':', 8);
		const size_t space = source.find(' ', 8);
		const size_t end = source.find('\n');
		ASSERT_TRUE(colon != std::string::npos && space != std::string::npos && end != std::string::npos) << name;
		const std::string line = source.substr(8, colon - 8);
		const std::string message = source.substr(space + 1, end - space - 1);

		ZarvoSandbox box;
		box.dir.write("project.zarvo", "config_version=4\n\n[application]\n\nrun/main_loop_type=\"MainLoop\"\n");
		box.dir.write(name, source);
		ZarvoRun run = box.run({ "--check-only", "-s", name });
		EXPECT_EQ(run.code, 1) << name;
		EXPECT_NE(run.err.find("SCRIPT ERROR: ZVScript::reload: Parse Error: " + message + "\n"), std::string::npos) << name << "\n" << run.err;
		EXPECT_NE(run.err.find("   At: res://" + name + ":" + line + "."), std::string::npos) << name << "\n" << run.err;
	}
}
