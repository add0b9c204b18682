/*
 * Checks what scripts print against independent sources. Each test writes a script into a fresh
 * sandbox and runs it with the engine; the benchmark test does so once for each program. Benchmark
 * results are the last lines of three programs' outputs, compared here. For JSON and mathematics
 * the engine's output is saved as out.txt, and a generated check.py reads it and answers "same" or
 * tells the differences, so the engine has to run first. Random numbers are compared with text
 * built in C++ from the pcg32 class.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <pcg_random.hpp>

#include "bench/zvscript_programs.h"
#include "core/math/random_pcg.h"
#include "tests/platform/headless/zarvo_process.h"

// The five benchmark programs at small sizes give the same result through "zarvo -s",
// Lua 5.4 and Python 3; JSON, elementary functions and random numbers against Python and
// the reference PCG32.

namespace {

// Trailing spaces and newlines are skipped first, then the text after the newline before them is
// taken: "banner\n42 \n\n" gives "42". Output that is blank or empty gives an empty string.
std::string last_line(const std::string &p_output) {
	size_t end = p_output.find_last_not_of(" \n");
	if (end == std::string::npos) {
		return std::string();
	}
	size_t begin = p_output.rfind('\n', end);
	// Without an earlier newline the line starts at 0; otherwise one past the newline, which is
	// not part of the result.
	begin = begin == std::string::npos ? 0 : begin + 1;
	return p_output.substr(begin, end - begin + 1);
}

// Collects only standard output, read to its end before the pipe is closed. A command that cannot
// start or prints nothing gives an empty string, which callers see as a mismatch.
std::string run_reference(const std::string &p_command) {
	std::string out;
	FILE *pipe = popen(p_command.c_str(), "r");
	if (!pipe) {
		return out;
	}
	char buf[4096];
	size_t n;
	while ((n = fread(buf, 1, sizeof(buf), pipe)) > 0) {
		out.append(buf, n);
	}
	pclose(pipe);
	return out;
}

} // namespace

TEST(ZVScriptOutsideCheck, TheBenchmarkProgramsAgreeWithLuaAndPython) {
	// Sizes pair with SCRIPT_PROGRAMS by position. The assertion below catches a differing count
	// but not a changed order.
	const long sizes[] = { 15, 1000, 500, 300, 1000, 200, 3000, 1000, 4 };
	static_assert(sizeof(sizes) / sizeof(sizes[0]) == sizeof(SCRIPT_PROGRAMS) / sizeof(SCRIPT_PROGRAMS[0]), "a size for each program");
	ZarvoSandbox box;
	box.dir.write("project.zarvo", "config_version=4\n\n[application]\n\nrun/main_loop_type=\"SceneTree\"\n");
	for (size_t i = 0; i < sizeof(SCRIPT_PROGRAMS) / sizeof(SCRIPT_PROGRAMS[0]); i++) {
		const ScriptProgram &p = SCRIPT_PROGRAMS[i];
		const std::string name = p.name;
		box.dir.write(name + ".zv", script_program_text(p.zv, sizes[i]));
		box.dir.write(name + ".lua", script_program_text(p.lua, sizes[i]));
		box.dir.write(name + ".py", script_program_text(p.py, sizes[i]));
		ZarvoRun run = box.run({ "-s", name + ".zv" });
		EXPECT_EQ(run.code, 0) << name << ": " << run.err;
		EXPECT_EQ(run.err, "") << name;
		const std::string zv = last_line(run.out);
		// The "/" joins the path before "+" appends it to the command.
		const std::string lua = last_line(run_reference("lua5.4 " + box.dir / (name + ".lua")));
		const std::string py = last_line(run_reference("python3 " + box.dir / (name + ".py")));
		// Three empty results would compare equal, so the script's own must hold something.
		EXPECT_FALSE(zv.empty()) << name;
		EXPECT_EQ(zv, lua) << name;
		EXPECT_EQ(zv, py) << name;
	}
}

// Python's json module reads what "to_json" writes back as the same value: escapes,
// nesting, numbers and the kinds JSON lacks written as their text.
TEST(ZVScriptOutsideCheck, PythonReadsToJsonOutput) {
	ZarvoSandbox box;
	box.dir.write("project.zarvo", "config_version=4\n\n[application]\n\nrun/main_loop_type=\"SceneTree\"\n");
	// The JSON has to stay on one line, as check.py parses only the last one; the newline inside
	// "tricky" must therefore come out escaped.
	box.dir.write("json.zv", "extends SceneTree\n"
							 "func _init():\n"
							 "\tvar tricky = \"q\\\" b\\\\ t\\t n\\n \" + char(1) + char(0x7f) + \" \" + char(0xe9) + char(0x4e2d)\n"
							 "\tprint(to_json({\"s\": tricky, \"n\": [0, -7, 2.5, 1e20, true, false, null], "
							 "\"d\": {\"z\": {}, \"a\": []}, \"v\": Vector2(1, 2), 3: \"int key\"}))\n"
							 "\tquit()\n");
	// Python compares numbers by value, so 0 and 0.0 count as equal. An exception leaves standard
	// output without "same", which fails the test too.
	box.dir.write("check.py", "import json, sys\n"
							  "v = json.loads(open(sys.argv[1], encoding='utf-8').read().strip().splitlines()[-1])\n"
							  "want = {'s': 'q\" b\\\\ t\\t n\\n \\x01\\x7f \\u00e9\\u4e2d', 'n': [0, -7, 2.5, 1e20, True, False, None],\n"
							  "        'd': {'z': {}, 'a': []}, 'v': '(1, 2)', '3': 'int key'}\n"
							  "print('same' if v == want else 'differs: %r' % (v,))\n");
	ZarvoRun run = box.run({ "-s", "json.zv" });
	ASSERT_EQ(run.code, 0) << run.err;
	box.dir.write("out.txt", run.out);
	EXPECT_EQ(last_line(run_reference("python3 " + box.dir / "check.py" + " " + box.dir / "out.txt")), "same") << run.out;
}

// The elementary built-ins agree with Python's math module on the same doubles (to a
// rounding step of the C library), the integer ones exactly.
TEST(ZVScriptOutsideCheck, ElementaryBuiltinsAgreeWithPythonMath) {
	// Script expression, then Python expression. The Python value's type picks the comparison,
	// hence float() around floor and ceil. Python's round(-2.5) gives -2, so -3.0 is written out.
	const char *cases[][2] = {
		{ "sin(0.5)", "math.sin(0.5)" },
		{ "cos(2.0)", "math.cos(2.0)" },
		{ "tan(1.0)", "math.tan(1.0)" },
		{ "sinh(0.7)", "math.sinh(0.7)" },
		{ "cosh(0.7)", "math.cosh(0.7)" },
		{ "tanh(0.7)", "math.tanh(0.7)" },
		{ "asin(0.3)", "math.asin(0.3)" },
		{ "acos(0.3)", "math.acos(0.3)" },
		{ "atan(2.0)", "math.atan(2.0)" },
		{ "atan2(1.0, -2.0)", "math.atan2(1.0, -2.0)" },
		{ "sqrt(2.0)", "math.sqrt(2.0)" },
		{ "fmod(7.5, -2.0)", "math.fmod(7.5, -2.0)" },
		{ "fposmod(-7.5, 2.0)", "-7.5 % 2.0" },
		{ "posmod(-7, 3)", "-7 % 3" },
		{ "floor(-2.5)", "float(math.floor(-2.5))" },
		{ "ceil(-2.5)", "float(math.ceil(-2.5))" },
		{ "round(-2.5)", "-3.0" },
		{ "pow(2.0, 0.5)", "math.pow(2.0, 0.5)" },
		{ "log(10.0)", "math.log(10.0)" },
		{ "exp(1.3)", "math.exp(1.3)" },
		{ "deg2rad(180.0)", "math.radians(180.0)" },
		{ "rad2deg(1.0)", "math.degrees(1.0)" },
		{ "wrapi(-1, 0, 5)", "-1 % 5" },
		{ "nearest_po2(33)", "64" },
	};
	std::string zv = "extends SceneTree\nfunc _init():\n";
	std::string py = "import math, sys\nwant = [\n";
	for (const auto &c : cases) {
		zv += std::string("\tprint(var2str(") + c[0] + "))\n";
		// The script expression becomes a quoted label, so it may hold no single quote; the Python
		// one is evaluated.
		py += std::string("\t(") + "'" + c[0] + "', " + c[1] + "),\n";
	}
	zv += "\tquit()\n";
	// Taking the last len(want) lines skips the banner, and lines match cases by order, one print
	// each.
	py += "]\n"
		  "lines = open(sys.argv[1]).read().strip().splitlines()[-len(want):]\n"
		  "bad = []\n"
		  "for (name, w), line in zip(want, lines):\n"
		  "\tgot = float(line) if isinstance(w, float) else int(line)\n"
		  "\tif not (got == w or (isinstance(w, float) and math.isclose(got, w, rel_tol=4e-16))):\n"
		  "\t\tbad.append('%s: %r != %r' % (name, got, w))\n"
		  "print('; '.join(bad) if bad else 'same')\n";
	ZarvoSandbox box;
	box.dir.write("project.zarvo", "config_version=4\n\n[application]\n\nrun/main_loop_type=\"SceneTree\"\n");
	box.dir.write("math.zv", zv);
	box.dir.write("check.py", py);
	ZarvoRun run = box.run({ "-s", "math.zv" });
	ASSERT_EQ(run.code, 0) << run.err;
	box.dir.write("out.txt", run.out);
	EXPECT_EQ(last_line(run_reference("python3 " + box.dir / "check.py" + " " + box.dir / "out.txt")), "same") << run.out;
}

// "seed" and "randi" draw from the reference PCG32 generator on the engine's stream.
TEST(ZVScriptOutsideCheck, SeedAndRandiFollowTheReferencePcg32) {
	ZarvoSandbox box;
	box.dir.write("project.zarvo", "config_version=4\n\n[application]\n\nrun/main_loop_type=\"SceneTree\"\n");
	// The last seed is 2^53 + 1, which a double cannot hold: passing through one would change it
	// to 9007199254740992.
	box.dir.write("rand.zv", "extends SceneTree\nfunc _init():\n\tfor s in [0, 42, 12345, 9007199254740993]:\n"
							 "\t\tseed(s)\n\t\tvar line = str(s)\n\t\tfor i in 5:\n\t\t\tline += \" \" + str(randi())\n"
							 "\t\tprint(line)\n\tquit()\n");
	ZarvoRun run = box.run({ "-s", "rand.zv" });
	ASSERT_EQ(run.code, 0) << run.err;
	std::string expected;
	for (uint64_t s : { uint64_t(0), uint64_t(42), uint64_t(12345), uint64_t(9007199254740993ULL) }) {
		// A new generator for each seed matches the script, which calls seed(s) before its five
		// draws.
		pcg32 rng(s, PCG32::DEFAULT_INC);
		std::string line = std::to_string(s);
		for (int i = 0; i < 5; i++) {
			line += " " + std::to_string(rng());
		}
		expected += line + "\n";
	}
	// Seed 0's line starts at the first "0 ", so the text before it must not contain that pair.
	// Everything from there to the end is compared.
	const size_t at = run.out.find(std::to_string(0) + " ");
	ASSERT_NE(at, std::string::npos) << run.out;
	EXPECT_EQ(run.out.substr(at), expected);
}
