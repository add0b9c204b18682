#include <gtest/gtest.h>

#include <cstdio>

#include "bench/zvscript_programs.h"
#include "tests/platform/headless/zarvo_process.h"

// The five benchmark programs at small sizes give the same result through "zarvo -s",
// Lua 5.4 and Python 3.

namespace {

std::string last_line(const std::string &p_output) {
	size_t end = p_output.find_last_not_of(" \n");
	if (end == std::string::npos) {
		return std::string();
	}
	size_t begin = p_output.rfind('\n', end);
	begin = begin == std::string::npos ? 0 : begin + 1;
	return p_output.substr(begin, end - begin + 1);
}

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
	const long sizes[] = { 15, 1000, 500, 300, 1000 };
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
		const std::string lua = last_line(run_reference("lua5.4 " + box.dir / (name + ".lua")));
		const std::string py = last_line(run_reference("python3 " + box.dir / (name + ".py")));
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
	box.dir.write("json.zv", "extends SceneTree\n"
							 "func _init():\n"
							 "\tvar tricky = \"q\\\" b\\\\ t\\t n\\n \" + char(1) + char(0x7f) + \" \" + char(0xe9) + char(0x4e2d)\n"
							 "\tprint(to_json({\"s\": tricky, \"n\": [0, -7, 2.5, 1e20, true, false, null], "
							 "\"d\": {\"z\": {}, \"a\": []}, \"v\": Vector2(1, 2), 3: \"int key\"}))\n"
							 "\tquit()\n");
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
