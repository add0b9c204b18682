/*
 * Holds a table of benchmark programs as source text, together with the function that turns one of
 * those texts into source ready to run. A caller picks a row and a language column, passes that
 * text with a run size to script_program_text, and gets back a string of its own. The table stays
 * constant, so one entry can be expanded again with other sizes.
 */
#ifndef ZARVO_BENCH_ZVSCRIPT_PROGRAMS_H
#define ZARVO_BENCH_ZVSCRIPT_PROGRAMS_H

// Five small programs written the same plain way in the engine's script language, in
// Lua 5.4 and in Python 3. Each prints one checksum line, which must be the same in the
// three languages. "@N@" stands for the size of the run.

#include <string>

// The rows below are filled in by position, so changing the order of these fields would silently
// put a text under the wrong language. The pointers refer to string literals, which last for the
// whole run and are not freed.
struct ScriptProgram {
	const char *name;
	// Does its work in _init and finishes with quit(); the other two languages simply run off the
	// end of their text.
	const char *zv;
	// Floor division and math.floor keep the printed numbers free of a trailing ".0", which would
	// break the match with the other outputs. Table entries are counted with pairs, because # does
	// not count string keys.
	const char *lua;
	const char *py;
};

// Worked results help when editing a row: numeric_loop at size 4 prints "42 3", and
// dictionary_churn at size 10 stores 20 entries, sums them to 90, erases the 5 lowest integer keys
// and prints "90 15".
static const ScriptProgram SCRIPT_PROGRAMS[] = {
	{ "fib",
			"extends SceneTree\n"
			"\n"
			"func fib(n):\n"
			"\tif n < 2:\n"
			"\t\treturn n\n"
			"\treturn fib(n - 1) + fib(n - 2)\n"
			"\n"
			"func _init():\n"
			"\tprint(fib(@N@))\n"
			"\tquit()\n",
			"local function fib(n)\n"
			"  if n < 2 then return n end\n"
			"  return fib(n - 1) + fib(n - 2)\n"
			"end\n"
			"print(fib(@N@))\n",
			"import sys\n"
			"sys.setrecursionlimit(10000)\n"
			"def fib(n):\n"
			"    if n < 2:\n"
			"        return n\n"
			"    return fib(n - 1) + fib(n - 2)\n"
			"print(fib(@N@))\n" },
	{ "numeric_loop",
			"extends SceneTree\n"
			"\n"
			"func _init():\n"
			"\tvar s = 0\n"
			"\tvar f = 0.0\n"
			"\tvar i = 0\n"
			"\twhile i < @N@:\n"
			"\t\ts = (s + i * 7) % 1000003\n"
			"\t\tf = f + i * 0.5\n"
			"\t\ti += 1\n"
			"\tprint(s, \" \", int(f))\n"
			"\tquit()\n",
			"local s = 0\n"
			"local f = 0.0\n"
			"local i = 0\n"
			"while i < @N@ do\n"
			"  s = (s + i * 7) % 1000003\n"
			"  f = f + i * 0.5\n"
			"  i = i + 1\n"
			"end\n"
			"print(s .. \" \" .. math.floor(f))\n",
			"s = 0\n"
			"f = 0.0\n"
			"i = 0\n"
			"while i < @N@:\n"
			"    s = (s + i * 7) % 1000003\n"
			"    f = f + i * 0.5\n"
			"    i += 1\n"
			"print(str(s) + \" \" + str(int(f)))\n" },
	{ "string_building",
			"extends SceneTree\n"
			"\n"
			"func _init():\n"
			"\tvar s = \"\"\n"
			"\tvar i = 0\n"
			"\twhile i < @N@:\n"
			"\t\ts += str(i % 10)\n"
			"\t\ti += 1\n"
			"\tprint(len(s))\n"
			"\tquit()\n",
			"local s = \"\"\n"
			"local i = 0\n"
			"while i < @N@ do\n"
			"  s = s .. tostring(i % 10)\n"
			"  i = i + 1\n"
			"end\n"
			"print(#s)\n",
			"s = \"\"\n"
			"i = 0\n"
			"while i < @N@:\n"
			"    s += str(i % 10)\n"
			"    i += 1\n"
			"print(len(s))\n" },
	{ "dictionary_churn",
			"extends SceneTree\n"
			"\n"
			"func _init():\n"
			"\tvar d = {}\n"
			"\tvar i = 0\n"
			"\twhile i < @N@:\n"
			"\t\td[i] = i\n"
			"\t\td[str(i)] = i\n"
			"\t\ti += 1\n"
			"\tvar total = 0\n"
			"\ti = 0\n"
			"\twhile i < @N@:\n"
			"\t\ttotal += d[i] + d[str(i)]\n"
			"\t\ti += 1\n"
			"\ti = 0\n"
			"\twhile i < @N@ / 2:\n"
			"\t\td.erase(i)\n"
			"\t\ti += 1\n"
			"\tprint(total, \" \", d.size())\n"
			"\tquit()\n",
			"local d = {}\n"
			"local i = 0\n"
			"while i < @N@ do\n"
			"  d[i] = i\n"
			"  d[tostring(i)] = i\n"
			"  i = i + 1\n"
			"end\n"
			"local total = 0\n"
			"i = 0\n"
			"while i < @N@ do\n"
			"  total = total + d[i] + d[tostring(i)]\n"
			"  i = i + 1\n"
			"end\n"
			"i = 0\n"
			"while i < @N@ // 2 do\n"
			"  d[i] = nil\n"
			"  i = i + 1\n"
			"end\n"
			"local size = 0\n"
			"for _ in pairs(d) do size = size + 1 end\n"
			"print(total .. \" \" .. size)\n",
			"d = {}\n"
			"i = 0\n"
			"while i < @N@:\n"
			"    d[i] = i\n"
			"    d[str(i)] = i\n"
			"    i += 1\n"
			"total = 0\n"
			"i = 0\n"
			"while i < @N@:\n"
			"    total += d[i] + d[str(i)]\n"
			"    i += 1\n"
			"i = 0\n"
			"while i < @N@ // 2:\n"
			"    del d[i]\n"
			"    i += 1\n"
			"print(str(total) + \" \" + str(len(d)))\n" },
	{ "method_calls",
			"extends SceneTree\n"
			"\n"
			"class Counter:\n"
			"\tvar count = 0\n"
			"\tfunc add(n):\n"
			"\t\tcount += n\n"
			"\t\treturn count\n"
			"\n"
			"func _init():\n"
			"\tvar c = Counter.new()\n"
			"\tvar total = 0\n"
			"\tvar i = 0\n"
			"\twhile i < @N@:\n"
			"\t\ttotal = c.add(i % 7)\n"
			"\t\ti += 1\n"
			"\tprint(total)\n"
			"\tquit()\n",
			"local Counter = {}\n"
			"Counter.__index = Counter\n"
			"function Counter.new() return setmetatable({count = 0}, Counter) end\n"
			"function Counter:add(n)\n"
			"  self.count = self.count + n\n"
			"  return self.count\n"
			"end\n"
			"local c = Counter.new()\n"
			"local total = 0\n"
			"local i = 0\n"
			"while i < @N@ do\n"
			"  total = c:add(i % 7)\n"
			"  i = i + 1\n"
			"end\n"
			"print(total)\n",
			"class Counter:\n"
			"    def __init__(self):\n"
			"        self.count = 0\n"
			"    def add(self, n):\n"
			"        self.count += n\n"
			"        return self.count\n"
			"c = Counter()\n"
			"total = 0\n"
			"i = 0\n"
			"while i < @N@:\n"
			"    total = c.add(i % 7)\n"
			"    i += 1\n"
			"print(total)\n" },
};

// The program text with its size filled in.
inline std::string script_program_text(const char *p_text, long p_n) {
	std::string s = p_text;
	const std::string key = "@N@";
	const std::string value = std::to_string(p_n);
	// The next search starts just past the inserted number, so replaced text is not scanned again.
	// In "while i < @N@:" with size 1000 the marker is found at 10 and the search resumes at 14.
	// Programs that repeat the marker get the same number everywhere, and a text without it comes
	// back unchanged.
	for (size_t pos = s.find(key); pos != std::string::npos; pos = s.find(key, pos + value.size())) {
		s.replace(pos, key.size(), value);
	}
	return s;
}

#endif // ZARVO_BENCH_ZVSCRIPT_PROGRAMS_H
