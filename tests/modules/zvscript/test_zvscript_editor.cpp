#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "core/global_constants.h"
#include "core/os/memory.h"
#include "core/reference.h"
#include "modules/zvscript/zvscript.h"
#include "tests/core/script_debugger_stub.h"
#include "tests/modules/zvscript/zvscript_test_environment.h"
#include "tests/test_utils.h"

// What the language tells a debugger about a stopped script, its public lists, and the
// editing services tools call on source text.

namespace {

class ZVScriptEditorTest : public ::testing::Test {
protected:
	void SetUp() override { ZVScriptTestEnvironment::ensure(); }
	ZVScriptLanguage *lang() { return ZVScriptLanguage::get_singleton(); }
};

String text(const char *p_text) {
	return String::utf8(p_text);
}

std::string str(const String &p_text) {
	return p_text.utf8().get_data();
}

std::vector<std::string> strings(const List<String> &p_list) {
	std::vector<std::string> out;
	for (const List<String>::Element *E = p_list.front(); E; E = E->next()) {
		out.push_back(str(E->get()));
	}
	return out;
}

// Records every stop it is told of.
class RecordingDebugger : public QuietScriptDebugger {
public:
	struct Stop {
		ScriptLanguage *language;
		bool can_continue;
		bool is_error;
		std::string error;
		int depth;
		int line;
		std::string source;
	};
	std::vector<Stop> stops;

	void debug(ScriptLanguage *p_script, bool p_can_continue, bool p_is_error_breakpoint) override {
		stops.push_back({ p_script, p_can_continue, p_is_error_breakpoint, str(p_script->debug_get_error()),
				p_script->debug_get_stack_level_count(), p_script->debug_get_stack_level_line(0),
				str(p_script->debug_get_stack_level_source(0)) });
	}
};

ZVScriptStackDebug record(int p_line, int p_pos, bool p_added, const char *p_name) {
	ZVScriptStackDebug sd;
	sd.line = p_line;
	sd.pos = p_pos;
	sd.added = p_added;
	sd.identifier = StringName(p_name);
	return sd;
}

std::string state_at(const ZVScriptFunction &p_function, int p_line) {
	List<Pair<StringName, int>> vars;
	p_function.debug_get_stack_member_state(p_line, &vars);
	std::string out;
	for (const List<Pair<StringName, int>>::Element *E = vars.front(); E; E = E->next()) {
		out += (out.empty() ? "" : " ") + str(E->get().first) + "@" + std::to_string(E->get().second);
	}
	return out;
}

} // namespace

TEST_F(ZVScriptEditorTest, LiveLocalsFromTheStackRecords) {
	ZVScriptFunction f;
	f.stack_debug.push_back(record(3, 1, true, "a"));
	f.stack_debug.push_back(record(3, 2, true, "b"));
	f.stack_debug.push_back(record(5, 2, false, "b"));
	f.stack_debug.push_back(record(6, 2, true, "c"));
	// An inner declaration of a shadows the outer one until its block ends.
	f.stack_debug.push_back(record(7, 3, true, "a"));
	f.stack_debug.push_back(record(9, 3, false, "a"));
	// A name declared again after its end is listed after the names still live.
	f.stack_debug.push_back(record(10, 2, false, "c"));
	f.stack_debug.push_back(record(11, 2, true, "c"));
	const struct {
		int line;
		const char *state;
	} cases[] = {
		{ 2, "" },
		{ 4, "a@1 b@2" },
		{ 5, "a@1" },
		{ 6, "a@1 c@2" },
		{ 8, "a@3 c@2" },
		{ 9, "a@1 c@2" },
		{ 11, "a@1 c@2" },
	};
	for (const auto &c : cases) {
		EXPECT_EQ(state_at(f, c.line), c.state) << c.line;
	}

	// A removal without its declaration is reported and skipped.
	ZVScriptFunction g;
	g.stack_debug.push_back(record(1, 0, false, "ghost"));
	g.stack_debug.push_back(record(2, 0, true, "x"));
	ReportCapture capture;
	EXPECT_EQ(state_at(g, 5), "x@0");
	EXPECT_TRUE(capture.has_condition("Condition \"!sdmap.has(sd.identifier)\" is true. Continuing."));
}

TEST_F(ZVScriptEditorTest, CompiledRecordsFollowTheDeclaringStatements) {
	// A local lives from the line of its declaration through the last line of its block.
	RecordingDebugger debugger;
	Ref<ZVScript> script;
	script.create_new();
	script->set_source_code(text("extends Reference\n"
								 "func f(a):\n"
								 "\tvar b = 1\n"
								 "\tif a:\n"
								 "\t\tvar c = 2\n"
								 "\t\tb += c\n"
								 "\tb += 1\n"
								 "\treturn b\n"));
	ASSERT_EQ(script->reload(), OK);
	const ZVScriptFunction *f = script->get_member_functions()[StringName("f")];
	ASSERT_NE(f, nullptr);
	const struct {
		int line;
		const char *state;
	} cases[] = {
		{ 2, "a@0" },
		{ 3, "a@0 b@1" },
		{ 4, "a@0 b@1" },
		{ 5, "a@0 b@1 c@2" },
		{ 6, "a@0 b@1 c@2" },
		{ 7, "a@0 b@1" },
		{ 8, "a@0 b@1" },
	};
	for (const auto &c : cases) {
		EXPECT_EQ(state_at(*f, c.line), c.state) << c.line;
	}
}

TEST_F(ZVScriptEditorTest, CallLevelsAnswerFromTheNewest) {
	ZVScriptLanguage *l = lang();
	// With a debugger the compiler keeps the records of where locals live.
	RecordingDebugger debugger;
	Ref<ZVScript> script;
	script.create_new();
	script->set_source_code(text("extends Reference\nvar hp = 10\nvar name = \"orc\"\nfunc hit(amount):\n\tvar left = hp - amount\n\tif left < 0:\n\t\tvar over = -left\n\t\treturn over\n\treturn left\n"));
	ASSERT_EQ(script->reload(), OK);
	Ref<Reference> owner;
	owner.create_new();
	owner->set_script(RefPtr::share(script.ptr()));
	ZVScriptInstance *instance = static_cast<ZVScriptInstance *>(owner->get_script_instance());
	ASSERT_NE(instance, nullptr);
	ZVScriptFunction *hit = script->get_member_functions()[StringName("hit")];
	ASSERT_NE(hit, nullptr);

	// Without levels every level is refused with an index report.
	{
		ReportCapture capture;
		EXPECT_EQ(l->debug_get_stack_level_count(), 0);
		EXPECT_EQ(l->debug_get_stack_level_line(0), -1);
		List<String> names;
		List<Variant> values;
		l->debug_get_stack_level_locals(0, &names, &values);
		EXPECT_TRUE(names.empty());
		EXPECT_EQ(capture.count(), 2u);
		EXPECT_EQ(capture.last().condition, "Index p_level = 0 is out of bounds (_debug_call_stack_pos = 0).");
	}

	// Two levels the test fills: an outer static-like call and the inner method call.
	std::vector<Variant> stack(size_t(hit->stack_size) + 1);
	for (int i = 0; i < hit->stack_size; i++) {
		stack[size_t(i)] = 100 + i;
	}
	int outer_line = 42;
	int inner_line = 0;
	int ip = 0;
	ZVScriptFunction outer;
	outer.name = "outer";
	outer.source = "res://outer.zv";
	struct LevelsGuard {
		ZVScriptLanguage *lang;
		int count = 0;
		~LevelsGuard() {
			while (count-- > 0) {
				lang->debug_exit_call_level();
			}
		}
	} guard{ l };
	ASSERT_TRUE(l->debug_enter_call_level({ nullptr, &outer, nullptr, &ip, &outer_line }));
	guard.count++;
	ASSERT_TRUE(l->debug_enter_call_level({ stack.data(), hit, instance, &ip, &inner_line }));
	guard.count++;

	EXPECT_EQ(l->debug_get_stack_level_count(), 2);
	EXPECT_EQ(l->debug_get_stack_level_line(0), 0);
	EXPECT_EQ(l->debug_get_stack_level_line(1), 42);
	EXPECT_EQ(str(l->debug_get_stack_level_function(0)), "hit");
	EXPECT_EQ(str(l->debug_get_stack_level_function(1)), "outer");
	EXPECT_EQ(str(l->debug_get_stack_level_source(1)), "res://outer.zv");
	EXPECT_EQ(l->debug_get_stack_level_instance(0), instance);
	EXPECT_EQ(l->debug_get_stack_level_instance(1), nullptr);

	// Locals at the function's body line: the argument and the local declared there, with
	// the values of their slots.
	inner_line = 5;
	List<String> names;
	List<Variant> values;
	names.push_back("kept");
	values.push_back(0);
	l->debug_get_stack_level_locals(0, &names, &values);
	List<Pair<StringName, int>> expected;
	hit->debug_get_stack_member_state(5, &expected);
	ASSERT_EQ(expected.size(), 2);
	EXPECT_EQ(strings(names), (std::vector<std::string>{ "kept", "amount", "left" }));
	ASSERT_EQ(values.size(), 3);
	EXPECT_EQ(values[1], Variant(100 + expected[0].second));
	EXPECT_EQ(values[2], Variant(100 + expected[1].second));
	// Before the body's line only the argument lives.
	inner_line = 3;
	names.clear();
	values.clear();
	l->debug_get_stack_level_locals(0, &names, &values);
	EXPECT_EQ(strings(names), (std::vector<std::string>{ "amount" }));

	// Members of the level's instance in name order; none for a level without one.
	owner->set("hp", 3);
	names.clear();
	values.clear();
	l->debug_get_stack_level_members(0, &names, &values);
	ASSERT_EQ(names.size(), 2);
	ASSERT_EQ(values.size(), 2);
	for (int i = 0; i < 2; i++) {
		EXPECT_EQ(values[i], owner->get(StringName(names[i]))) << str(names[i]);
	}
	std::vector<std::string> member_names = strings(names);
	std::sort(member_names.begin(), member_names.end());
	EXPECT_EQ(member_names, (std::vector<std::string>{ "hp", "name" }));
	names.clear();
	l->debug_get_stack_level_members(1, &names, &values);
	EXPECT_TRUE(names.empty());
	{
		ReportCapture capture;
		EXPECT_EQ(str(l->debug_get_stack_level_function(2)), "");
		EXPECT_EQ(capture.count(), 1u);
	}

	l->debug_exit_call_level();
	l->debug_exit_call_level();
	guard.count = 0;
	EXPECT_EQ(l->debug_get_stack_level_count(), 0);
	owner->set_script(RefPtr());
}

namespace {

// Writes down the whole stack at every stop: per level its function, source and line, its
// locals and its instance's members; then the stack as errors report it.
class StackRecordingDebugger : public QuietScriptDebugger {
public:
	std::vector<std::string> stops;

	static std::string variables(const List<String> &p_names, const List<Variant> &p_values) {
		std::string out;
		const List<Variant>::Element *V = p_values.front();
		for (const List<String>::Element *E = p_names.front(); E && V; E = E->next(), V = V->next()) {
			out += " " + str(E->get()) + "=" + str(String(V->get()));
		}
		return out;
	}

	void debug(ScriptLanguage *p_lang, bool, bool) override {
		std::string out;
		for (int i = 0; i < p_lang->debug_get_stack_level_count(); i++) {
			out += str(p_lang->debug_get_stack_level_function(i)) + "@" + str(p_lang->debug_get_stack_level_source(i)) +
					":" + std::to_string(p_lang->debug_get_stack_level_line(i));
			List<String> names;
			List<Variant> values;
			p_lang->debug_get_stack_level_locals(i, &names, &values);
			out += " locals" + variables(names, values);
			names.clear();
			values.clear();
			p_lang->debug_get_stack_level_members(i, &names, &values);
			out += " members" + variables(names, values) + (p_lang->debug_get_stack_level_instance(i) ? " self" : "") + "\n";
		}
		for (const ScriptLanguage::StackInfo &info : p_lang->debug_get_current_stack_info()) {
			out += "info " + str(info.func) + " " + str(info.file) + ":" + std::to_string(info.line) + "\n";
		}
		stops.push_back(out);
	}
};

} // namespace

TEST_F(ZVScriptEditorTest, RunningCallsEnterLevelsUnderADebugger) {
	ZVScriptLanguage *l = lang();
	StackRecordingDebugger debugger;
	Ref<ZVScript> script;
	script.create_new();
	script->set_path("res://levels.zv");
	script->set_script_path("res://levels.zv");
	script->set_source_code(text("extends Reference\n"
								 "var hp = 7\n"
								 "func outer(a):\n"
								 "\tvar b = a * 2\n"
								 "\tb = inner(b) + hp\n"
								 "\treturn b\n"
								 "func inner(c):\n"
								 "\tvar d = c + 3\n"
								 "\td *= 1\n"
								 "\treturn d\n"
								 "func fails():\n"
								 "\tvar e = 1\n"
								 "\treturn e.no_such_method()\n"
								 "func waits():\n"
								 "\tvar w = 5\n"
								 "\tyield()\n"
								 "\tw += 1\n"
								 "\treturn w\n"));
	ASSERT_EQ(script->reload(), OK);
	Ref<Reference> owner;
	owner.create_new();
	owner->set_script(RefPtr::share(script.ptr()));
	ASSERT_NE(owner->get_script_instance(), nullptr);
	// A breakpoint two calls deep: both calls are levels, the newest first, each with its
	// own line, locals and members. inner is a self call of the kind that runs in its
	// caller's loop when no debugger runs.
	debugger.insert_breakpoint(9, "res://levels.zv");
	EXPECT_EQ(int(owner->call("outer", 4)), 18);
	ASSERT_EQ(debugger.stops.size(), 1u);
	EXPECT_EQ(debugger.stops[0], "inner@res://levels.zv:9 locals c=8 d=11 members hp=7 self\n"
								 "outer@res://levels.zv:5 locals a=4 b=8 members hp=7 self\n"
								 "info inner res://levels.zv:9\n"
								 "info outer res://levels.zv:5\n");
	EXPECT_EQ(l->debug_get_stack_level_count(), 0);

	// A call that fails leaves its level too.
	{
		ReportCapture capture;
		owner->call("fails");
		EXPECT_GE(capture.count(), 1u);
	}
	EXPECT_EQ(l->debug_get_stack_level_count(), 0);

	// A call that yields leaves its level; resumed, it is a level again, at its line.
	debugger.clear_breakpoints();
	debugger.insert_breakpoint(17, "res://levels.zv");
	Variant state = owner->call("waits");
	EXPECT_EQ(l->debug_get_stack_level_count(), 0);
	Ref<ZVScriptFunctionState> suspended = Ref<ZVScriptFunctionState>::from_variant(state);
	ASSERT_TRUE(suspended.is_valid());
	EXPECT_EQ(int(suspended->resume()), 6);
	ASSERT_EQ(debugger.stops.size(), 2u);
	EXPECT_EQ(debugger.stops[1], "waits@res://levels.zv:17 locals w=5 members hp=7 self\n"
								 "info waits res://levels.zv:17\n");
	EXPECT_EQ(l->debug_get_stack_level_count(), 0);

	// Calls on another thread enter no levels: the table belongs to the thread a debugger
	// stops on.
	debugger.clear_breakpoints();
	int worker_depth = -1;
	std::thread worker([&]() {
		owner->call("outer", 1);
		worker_depth = int(l->debug_get_current_stack_info().size());
	});
	worker.join();
	EXPECT_EQ(worker_depth, 0);
	EXPECT_EQ(l->debug_get_stack_level_count(), 0);
	owner->set_script(RefPtr());
	// The language keeps no text of this test's breaks.
	l->debug_break(String(), true);
}

TEST_F(ZVScriptEditorTest, ParseBreaksGoToARunningDebuggerOnTheMainThreadOnly) {
	ZVScriptLanguage *l = lang();
	// No debugger: nothing changes.
	EXPECT_FALSE(l->debug_break_parse("res://a.zv", 12, "Parser Error: x"));
	EXPECT_EQ(l->debug_get_stack_level_count(), 0);

	RecordingDebugger debugger;
	bool worker_result = true;
	std::thread worker([&]() { worker_result = l->debug_break_parse("res://a.zv", 12, "Parser Error: x"); });
	worker.join();
	EXPECT_FALSE(worker_result);
	EXPECT_TRUE(debugger.stops.empty());

	// A script that fails to compile stops the debugger with one level for the failure.
	Ref<ZVScript> script;
	script.create_new();
	script->set_path("res://broken.zv");
	script->set_source_code(text("extends Reference\nfunc f():\n\treturn nowhere\n"));
	{
		ReportCapture capture;
		EXPECT_NE(script->reload(), OK);
	}
	ASSERT_EQ(debugger.stops.size(), 1u);
	const RecordingDebugger::Stop &stop = debugger.stops[0];
	EXPECT_EQ(stop.language, l);
	EXPECT_FALSE(stop.can_continue);
	EXPECT_TRUE(stop.is_error);
	EXPECT_EQ(stop.error, "Parser Error: The identifier \"nowhere\" isn't declared in the current scope.");
	EXPECT_EQ(stop.depth, 1);
	EXPECT_EQ(stop.line, 3);
	EXPECT_EQ(stop.source, "res://broken.zv");
	// While the parse break stands every level answers for it, unchecked.
	EXPECT_EQ(l->debug_get_stack_level_line(5), 3);
	EXPECT_EQ(str(l->debug_get_stack_level_function(0)), "");
	EXPECT_EQ(l->debug_get_stack_level_instance(0), nullptr);
	List<String> names;
	List<Variant> values;
	l->debug_get_stack_level_locals(0, &names, &values);
	EXPECT_TRUE(names.empty());

	// A run-time break ends the parse break.
	EXPECT_TRUE(l->debug_break("Breakpoint", true));
	EXPECT_EQ(debugger.stops.size(), 2u);
	EXPECT_TRUE(debugger.stops[1].can_continue);
	EXPECT_FALSE(debugger.stops[1].is_error);
	EXPECT_EQ(debugger.stops[1].depth, 0);
	EXPECT_EQ(str(l->debug_get_error()), "Breakpoint");
	// The language keeps no text of this test's breaks.
	l->debug_break(String(), true);
}

TEST_F(ZVScriptEditorTest, GlobalsAndPublicLists) {
	// A language object of the test's own, refused as the singleton, so the process's
	// language gains no globals.
	ZVScriptLanguage *l = nullptr;
	register_global_constants();
	{
		ReportCapture capture;
		l = new_object<ZVScriptLanguage>();
	}
	l->init();
	l->add_global_constant("my_global", 5);
	l->add_global_constant("OK", 5); // an engine constant's name stays hidden
	List<String> names;
	List<Variant> values;
	l->debug_get_globals(&names, &values);
	EXPECT_EQ(strings(names), (std::vector<std::string>{ "my_global" }));
	EXPECT_EQ(values.front()->get(), Variant(5));
	const std::vector<std::string> got = strings(names);
	EXPECT_NE(std::find(got.begin(), got.end(), "my_global"), got.end());
	for (const char *hidden : { "PI", "TAU", "INF", "NAN", "Node", "Reference", "OK", "TYPE_INT" }) {
		EXPECT_EQ(std::find(got.begin(), got.end(), hidden), got.end()) << hidden;
	}

	List<MethodSignature> functions;
	l->get_public_functions(&functions);
	ASSERT_EQ(functions.size(), 93);
	EXPECT_EQ(str(functions[0].name), "");
	EXPECT_EQ(functions[0].return_info.usage, uint32_t(PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_NIL_IS_VARIANT));
	EXPECT_EQ(str(functions[90].name), "preload");
	EXPECT_EQ(functions[90].return_info.hint_string, "Resource");
	EXPECT_EQ(str(functions[91].name), "yield");
	EXPECT_EQ(functions[91].arguments.size(), 2);
	EXPECT_EQ(functions[91].default_arguments.size(), 2);
	EXPECT_EQ(functions[91].return_info.hint_string, "ZVScriptFunctionState");
	EXPECT_EQ(str(functions[92].name), "assert");
	EXPECT_EQ(functions[92].default_arguments.size(), 1);

	List<Pair<String, Variant>> constants;
	l->get_public_constants(&constants);
	ASSERT_EQ(constants.size(), 4);
	EXPECT_EQ(str(constants[0].first), "PI");
	EXPECT_EQ(double(constants[0].second), 3.141592653589793);
	EXPECT_EQ(str(constants[1].first), "TAU");
	EXPECT_TRUE(std::isinf(double(constants[2].second)));
	EXPECT_TRUE(std::isnan(double(constants[3].second)));
	free_object(l);
	unregister_global_constants();
}

TEST_F(ZVScriptEditorTest, TemplatesStubsAndDelimiters) {
	ZVScriptLanguage *l = lang();
	Ref<Script> tpl = l->get_template("Enemy", "Node");
	ASSERT_TRUE(tpl.is_valid());
	EXPECT_EQ(str(tpl->get_source_code()),
			"extends Node\n\n\n# Declare member variables here. Examples:\n# var a = 2\n# var b = \"text\"\n\n\n"
			"# Called when the node enters the scene tree for the first time.\nfunc _ready():\n\tpass # Replace with function body.\n\n\n"
			"# Called every frame. 'delta' is the elapsed time since the previous frame.\n#func _process(delta):\n#\tpass\n");
	Ref<ZVScript> own;
	own.create_new();
	own->set_source_code(text("extends %BASE%\nvar x%INT_TYPE% = 1 %TS%\n"));
	Ref<Script> as_script(own.ptr());
	l->make_template("", "Sprite", as_script);
	EXPECT_EQ(str(own->get_source_code()), "extends Sprite\nvar x = 1 \t\n");

	PoolStringArray args;
	args.push_back("delta:float");
	args.push_back("body");
	args.push_back("");
	EXPECT_EQ(str(l->make_function("Any", "on_timeout", args)), "func on_timeout(delta, body, ):\n\tpass # Replace with function body.\n");

	List<String> comments;
	l->get_comment_delimiters(&comments);
	EXPECT_EQ(strings(comments), (std::vector<std::string>{ "#" }));
	List<String> quotes;
	l->get_string_delimiters(&quotes);
	EXPECT_EQ(strings(quotes), (std::vector<std::string>{ "\"\"\" \"\"\"", "\" \"", "' '" }));
	List<String> extensions;
	l->get_recognized_extensions(&extensions);
	EXPECT_EQ(strings(extensions), (std::vector<std::string>{ "zv" }));

	Script *created = l->create_script();
	ASSERT_NE(created, nullptr);
	EXPECT_NE(Object::cast_to<ZVScript>(created), nullptr);
	free_object(created);

	List<String> options;
	bool force = true;
	String hint = "kept";
	EXPECT_EQ(l->complete_code(text("var a = "), "res://a.zv", nullptr, &options, force, hint), OK);
	EXPECT_TRUE(options.empty());
	EXPECT_TRUE(force);
	EXPECT_EQ(str(hint), "kept");
}

TEST_F(ZVScriptEditorTest, ValidationAndFunctionLookup) {
	ZVScriptLanguage *l = lang();
	int line = -1;
	int column = -1;
	String message;
	List<String> functions;
	const char *source = "extends Reference\n\nfunc first():\n\tpass\nstatic func helper():\n\tpass\nclass B:\n\tfunc f():\n\t\tpass\n";
	EXPECT_TRUE(l->validate(text(source), line, column, message, "res://v.zv", &functions));
	EXPECT_EQ(strings(functions), (std::vector<std::string>{ "first:3", "helper:5", "B.f:8" }));
	EXPECT_EQ(line, -1);

	EXPECT_FALSE(l->validate(text("extends Reference\nvar s = \"open\n"), line, column, message, "res://v.zv", &functions));
	EXPECT_EQ(str(message), "Parse error: Unexpected EOL at String.");
	EXPECT_EQ(line, 2);
	EXPECT_GT(column, 0);

	const struct {
		const char *name;
		const char *code;
		int line;
	} finds[] = {
		{ "helper", source, 5 },
		{ "f", source, -1 }, // inner classes are not searched
		{ "first", "func first():\n\tpass\nfunc first():\n\tpass\n", 1 },
		{ "later", "var s = \"open\nfunc later():\n\tpass\n", -1 },
		{ "missing", source, -1 },
	};
	for (const auto &f : finds) {
		EXPECT_EQ(l->find_function(f.name, text(f.code)), f.line) << f.name;
	}
}

TEST_F(ZVScriptEditorTest, IndentCodeRewritesLevelsAsTabs) {
	ZVScriptLanguage *l = lang();
	const struct {
		const char *code;
		int from;
		int to;
		const char *result;
	} cases[] = {
		{ "a\n    b\n        c\n    d\ne", 0, 10, "a\n\tb\n\t\tc\n\td\ne" },
		// Comments and blank lines keep their own indentation.
		{ "a\n    b\n  # note\n\n        c", 0, 10, "a\n\tb\n  # note\n\n\t\tc" },
		// 6 spaces after 4 and 8 closes 8 and opens 6: two levels.
		{ "a\n    b\n        c\n      d", 0, 10, "a\n\tb\n\t\tc\n\t\td" },
		// Lines before the range only set levels; lines after it stay as they are.
		{ "a\n    b\n        c\n    d\n        e", 2, 3, "a\n    b\n\t\tc\n\td\n        e" },
	};
	for (const auto &c : cases) {
		String code = text(c.code);
		l->indent_code(code, c.from, c.to);
		EXPECT_EQ(str(code), c.result) << c.code;
	}
}
