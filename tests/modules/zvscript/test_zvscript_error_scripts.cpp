/*
 * Runs the parser over a directory of scripts that must fail and compares the error position and
 * message with each script's own header, so a new case needs only a new file.
 */
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "modules/zvscript/zvscript_parser.h"
#include "tests/modules/zvscript/zvscript_test_environment.h"

// Each script under errors/ states in its first line the report its parse must give:
// "# error LINE:COLUMN message".
TEST(ZVScriptErrorScripts, EachGivesItsStatedReport) {
	ZVScriptTestEnvironment::ensure();
	const std::string dir = std::string(ZARVO_TEST_SCRIPTS_DIR) + "/errors";

	std::vector<std::string> files;
	DIR *d = opendir(dir.c_str());
	ASSERT_NE(d, nullptr) << dir;
	while (dirent *e = readdir(d)) {
		const std::string name = e->d_name;
		// The size test keeps the subtraction from wrapping on short names and skips a bare ".zv".
		if (name.size() > 3 && name.compare(name.size() - 3, 3, ".zv") == 0) {
			files.push_back(name);
		}
	}
	closedir(d);
	// readdir promises no order; sorting keeps failure output stable.
	std::sort(files.begin(), files.end());
	// Without this floor, an almost empty directory would pass unnoticed.
	ASSERT_GE(files.size(), 10u);

	for (const std::string &name : files) {
		std::ifstream in(dir + "/" + name, std::ios::binary);
		std::stringstream buffer;
		buffer << in.rdbuf();
		const std::string text = buffer.str();
		// With no newline, find gives npos and the whole text becomes the header.
		const std::string header = text.substr(0, text.find('\n'));
		ASSERT_EQ(header.compare(0, 8, "# error "), 0) << name;

		String source;
		source.parse_utf8(text.c_str());
		ZVScriptParser parser;
		EXPECT_EQ(parser.parse(source, "res://", false, "res://" + String(name.c_str())), ERR_PARSE_ERROR) << name;
		const std::string got = std::to_string(parser.get_error_line()) + ":" + std::to_string(parser.get_error_column()) +
				" " + parser.get_error().utf8().get_data();
		EXPECT_EQ("# error " + got, header) << name;
	}
}
