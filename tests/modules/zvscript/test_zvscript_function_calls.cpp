#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "core/array.h"
#include "core/class_db.h"
#include "core/os/memory.h"
#include "core/reference.h"
#include "core/script_language.h"
#include "modules/zvscript/zvscript.h"
#include "modules/zvscript/zvscript_function.h"
#include "tests/core/script_debugger_stub.h"
#include "tests/modules/zvscript/zvscript_test_environment.h"
#include "tests/test_utils.h"

// Calls between the functions of one compiled script: self calls, which run in their
// caller's loop, at the depth limit and past the thread's value stack, after a run-away
// recursion was stopped, under a debugger, with the object freed under them, and on two
// threads at once.

namespace {

// Native code a script calls, which runs what the test gives it: an engine loop between
// script calls, which goes on after a call it made was stopped.
class RunAwayLoop : public Reference {
	ZARVO_CLASS(RunAwayLoop, Reference);

public:
	std::function<void()> body;
	void run() { body(); }

protected:
	static void register_methods() { ClassDB::bind_method("run", &RunAwayLoop::run); }
};

class ZVScriptFunctionCallsTest : public ::testing::Test {
protected:
	static void SetUpTestSuite() { ClassDB::register_class<RunAwayLoop>(); }
	void SetUp() override { ZVScriptTestEnvironment::ensure(); }

	static Ref<ZVScript> compiled(const std::string &p_source) {
		Ref<ZVScript> s;
		s.create_new();
		s->set_source_code(String::utf8(p_source.c_str()));
		EXPECT_EQ(s->reload(), OK) << p_source;
		return s;
	}

	static Ref<Reference> scripted(const Ref<ZVScript> &p_script) {
		Ref<Reference> r;
		r.create_new();
		r->set_script(RefPtr::share(p_script.ptr()));
		return r;
	}

	static Variant call(Object *p_object, const char *p_method, std::vector<Variant> p_args = {}) {
		std::vector<const Variant *> ptrs;
		for (const Variant &a : p_args) {
			ptrs.push_back(&a);
		}
		Variant::CallError err;
		Variant ret = p_object->call(StringName(p_method), ptrs.data(), int(ptrs.size()), err);
		EXPECT_EQ(err.error, Variant::CallError::CALL_OK) << p_method;
		return ret;
	}
};

size_t overflow_reports(const ReportCapture &p_capture) {
	size_t n = 0;
	for (const ReportCapture::Report &r : p_capture.reports) {
		n += r.condition.find("Stack overflow") != std::string::npos;
	}
	return n;
}

// Restores the depth limit a test changed.
struct DepthLimit {
	int saved = ZVScriptFunction::get_max_call_depth();
	explicit DepthLimit(int p_depth) { ZVScriptFunction::set_max_call_depth(p_depth); }
	~DepthLimit() { ZVScriptFunction::set_max_call_depth(saved); }
};

} // namespace

TEST_F(ZVScriptFunctionCallsTest, RunAwayRecursionWithLargeFramesStopsOnceWhereverItEnds) {
	// Frames of sixty locals fill the thread's value stack long before a limit this high;
	// the calls go on as native calls, which stop at the native stack's floor.
	std::string source = "extends Reference\nvar deepest = 0\nfunc count(n):\n\tif n == 0:\n\t\treturn 0\n\treturn 1 + count(n - 1)\n";
	source += "func down(n):\n\tdeepest = n\n";
	for (int i = 0; i < 60; i++) {
		source += "\tvar a" + std::to_string(i) + " = n + " + std::to_string(i) + "\n";
	}
	source += "\treturn down(a59 - 58)\n";
	Ref<ZVScript> script = compiled(source);
	Ref<Reference> obj = scripted(script);
	ZVScriptFunction *down = script->get_member_functions()[StringName("down")];
	ASSERT_NE(down, nullptr);
	ASSERT_GE(down->stack_size, 60);
	const int inline_frames_fit = int(4 * 1024 * 1024 / (size_t(down->stack_size) * sizeof(Variant)));

	const DepthLimit limit(1000000);
	for (int round = 0; round < 2; round++) {
		ReportCapture capture;
		EXPECT_EQ(call(obj.ptr(), "down", { 0 }), Variant()) << round;
		EXPECT_EQ(overflow_reports(capture), 1u) << round;
		const int deepest = obj->get("deepest");
		EXPECT_GT(deepest, inline_frames_fit) << round;
		EXPECT_LT(deepest, 1000000) << round;
		// Everything the run-away calls took is given back: calls run as before.
		EXPECT_EQ(call(obj.ptr(), "count", { 300 }), Variant(300)) << round;
	}
	{
		// The same on a thread of its own, with its own value stack and stack floor.
		ReportCapture capture;
		Variant result = 1;
		int deepest = 0;
		std::thread t([&]() {
			result = call(obj.ptr(), "down", { 0 });
			deepest = obj->get("deepest");
		});
		t.join();
		EXPECT_EQ(result, Variant());
		EXPECT_EQ(overflow_reports(capture), 1u);
		EXPECT_GT(deepest, inline_frames_fit);
	}
	{
		// At the default limit the same recursion stops at the limit itself.
		const DepthLimit low(1024);
		ReportCapture capture;
		EXPECT_EQ(call(obj.ptr(), "down", { 0 }), Variant());
		EXPECT_EQ(overflow_reports(capture), 1u);
		EXPECT_EQ(int(obj->get("deepest")), 1023);
		EXPECT_TRUE(capture.has_condition(
				"Stack overflow: script calls nest deeper than 1024 levels or than the thread's stack allows. Check for infinite recursion in the script."));
	}
	obj->set_script(RefPtr());
}

TEST_F(ZVScriptFunctionCallsTest, AnObjectFreedUnderItsCallsWhileItsScriptGoesWithIt) {
	// The object holds the only reference to its script: freeing it two self calls down
	// frees the class whose functions are running. Every frame ends with null. A first
	// round that frees nothing fills the call sites' caches, so that the second runs the
	// self calls in their caller's loop.
	Ref<ZVScript> script = compiled("extends Object\nvar events\nfunc outer(l, go):\n\tevents = l\n\tvar r = middle(go)\n\tevents.append(\"outer\")\n\treturn r\n"
									"func middle(go):\n\tvar r = inner(go)\n\tevents.append(\"middle\")\n\treturn r\n"
									"func inner(go):\n\tevents.append(\"inner\")\n\tif go:\n\t\tfree()\n\tevents.append(\"after\")\n\treturn 5\n");
	Object *obj = new_object<Object>();
	obj->set_script(RefPtr::share(script.ptr()));
	ASSERT_NE(obj->get_script_instance(), nullptr);
	script = Ref<ZVScript>();
	Array events;
	EXPECT_EQ(call(obj, "outer", { events, false }), Variant(5));
	EXPECT_EQ(events.size(), 4);
	events.clear();
	EXPECT_EQ(call(obj, "outer", { events, true }), Variant());
	ASSERT_EQ(events.size(), 1);
	EXPECT_EQ(events[0], Variant("inner"));
}

namespace {

// Counts the stops and the lines it is told of.
class CountingDebugger : public QuietScriptDebugger {
public:
	int stops = 0;
	int polls = 0;
	void debug(ScriptLanguage *, bool, bool) override { stops++; }
	void line_poll() override { polls++; }
};

} // namespace

TEST_F(ZVScriptFunctionCallsTest, UnderADebuggerEveryLineBreaksAndCounts) {
	// Lines that follow an operator and its copy, a comparison and its test, or where a
	// test's jump lands, and the first line of a function entered by a self call.
	CountingDebugger debugger;
	Ref<ZVScript> script = compiled("extends Reference\n" // 1
									"func add(a, b):\n" // 2
									"\tvar x = a + b\n" // 3
									"\tvar y = x * 2\n" // 4
									"\tif a < b:\n" // 5
									"\t\ty += 1\n" // 6
									"\twhile y < 10:\n" // 7
									"\t\ty += 5\n" // 8
									"\treturn y\n" // 9
									"func run(a, b):\n" // 10
									"\treturn add(a, b)\n"); // 11
	Ref<Reference> obj = scripted(script);
	const StringName source = script->get_member_functions()[StringName("add")]->source;
	// A first call fills the call site's cache: from then on add runs in run's loop.
	EXPECT_EQ(call(obj.ptr(), "run", { 1, 2 }), Variant(12));

	struct Case {
		int line;
		int a, b;
		int stops;
	};
	// run(1, 2) runs the lines 11 3 4 5 6 7 8 9 (the loop goes back to its test, past the
	// line's marker); run(2, 1) the same without 6.
	const Case cases[] = {
		{ 3, 1, 2, 1 },
		{ 4, 1, 2, 1 },
		{ 5, 1, 2, 1 },
		{ 6, 1, 2, 1 },
		{ 6, 2, 1, 0 },
		{ 7, 1, 2, 1 },
		{ 7, 2, 1, 1 },
		{ 8, 1, 2, 1 },
		{ 9, 1, 2, 1 },
		{ 9, 2, 1, 1 },
		{ 11, 1, 2, 1 },
	};
	for (const Case &c : cases) {
		debugger.clear_breakpoints();
		debugger.insert_breakpoint(c.line, source);
		debugger.stops = 0;
		debugger.polls = 0;
		EXPECT_EQ(call(obj.ptr(), "run", { c.a, c.b }), Variant(c.a < c.b ? 12 : 11)) << c.line;
		EXPECT_EQ(debugger.stops, c.stops) << "line " << c.line << " run(" << c.a << ", " << c.b << ")";
		EXPECT_EQ(debugger.polls, c.a < c.b ? 8 : 7) << c.line;
	}

	// Stepping counts the same lines: the last line run ends a step of eight.
	debugger.clear_breakpoints();
	debugger.stops = 0;
	debugger.set_lines_left(8);
	EXPECT_EQ(call(obj.ptr(), "run", { 1, 2 }), Variant(12));
	EXPECT_EQ(debugger.stops, 1);
	EXPECT_EQ(debugger.get_lines_left(), 0);
	debugger.set_lines_left(20);
	EXPECT_EQ(call(obj.ptr(), "run", { 2, 1 }), Variant(11));
	EXPECT_EQ(debugger.get_lines_left(), 13);
	debugger.set_lines_left(-1);
	obj->set_script(RefPtr());
	// The language keeps the text of its last break; an empty one holds no memory.
	ZVScriptLanguage::get_singleton()->debug_break(String(), true);
}

TEST_F(ZVScriptFunctionCallsTest, TwoThreadsRecurseThroughTheSameFunctions) {
	// Each thread has its own value stack; the call sites' caches are shared.
	Ref<ZVScript> script = compiled("extends Reference\nfunc fib(n, unused = null):\n\tif n < 2:\n\t\treturn n\n"
									"\treturn fib(n - 1) + fib(n - 2, 0)\n"
									"func down(n):\n\treturn down(n + 1)\n");
	Ref<Reference> objects[2] = { scripted(script), scripted(script) };
	std::vector<Variant> results[2];
	std::vector<size_t> overflows(2, 0);
	auto work = [&](int p_index) {
		for (int i = 0; i < 20; i++) {
			results[p_index].push_back(call(objects[p_index].ptr(), "fib", { 15 }));
		}
	};
	std::thread first(work, 0);
	std::thread second(work, 1);
	first.join();
	second.join();
	for (int t = 0; t < 2; t++) {
		ASSERT_EQ(results[t].size(), 20u);
		for (const Variant &r : results[t]) {
			EXPECT_EQ(r, Variant(610)) << t;
		}
	}

	// A run-away recursion on one thread stops that thread's calls only.
	ReportCapture capture;
	Variant overflowed;
	Variant beside;
	std::thread runaway([&]() { overflowed = call(objects[0].ptr(), "down", { 0 }); });
	std::thread other([&]() { beside = call(objects[1].ptr(), "fib", { 18 }); });
	runaway.join();
	other.join();
	EXPECT_EQ(overflowed, Variant());
	EXPECT_EQ(beside, Variant(2584));
	EXPECT_EQ(overflow_reports(capture), 1u);
	for (Ref<Reference> &o : objects) {
		o->set_script(RefPtr());
	}
}

TEST_F(ZVScriptFunctionCallsTest, AfterAStopNoCallStartsUntilTheStoppedCallsReturn) {
	Ref<ZVScript> script = compiled("extends Reference\nvar events = []\n"
									"func outer(loop):\n\tevents.append(\"outer\")\n\tloop.run()\n\tevents.append(\"outer went on\")\n\treturn 1\n"
									"func down(n):\n\treturn down(n + 1)\n"
									"func note(x):\n\tevents.append(x)\n\treturn x\n");
	Ref<Reference> obj = scripted(script);
	Ref<RunAwayLoop> loop;
	loop.create_new();
	for (int round = 0; round < 2; round++) {
		SCOPED_TRACE(round);
		obj->set("events", Array());
		ReportCapture capture;
		std::vector<Variant> during;
		size_t reports_after_stop = 0;
		Variant on_other_thread;
		loop->body = [&]() {
			// The loop's first call runs away and is stopped, with outer under it. Its
			// next calls, also deep ones, end with null at once, without running or a
			// report: outer has not returned yet.
			during.push_back(call(obj.ptr(), "down", { 0 }));
			reports_after_stop = capture.count();
			during.push_back(call(obj.ptr(), "note", { 5 }));
			during.push_back(call(obj.ptr(), "down", { 0 }));
			reports_after_stop = capture.count() - reports_after_stop;
			// The stop is this thread's: another thread's calls run.
			std::thread other([&]() { on_other_thread = call(obj.ptr(), "note", { 6 }); });
			other.join();
		};
		EXPECT_EQ(call(obj.ptr(), "outer", { loop }), Variant());
		EXPECT_EQ(during, (std::vector<Variant>{ Variant(), Variant(), Variant() }));
		EXPECT_EQ(reports_after_stop, 0u);
		EXPECT_EQ(overflow_reports(capture), 1u);
		EXPECT_EQ(on_other_thread, Variant(6));
		// outer ended at the stop; note ran only on the other thread.
		Array events = obj->get("events");
		ASSERT_EQ(events.size(), 2);
		EXPECT_EQ(events[0], Variant("outer"));
		EXPECT_EQ(events[1], Variant(6));
		// Every call that ran at the stop has returned: calls run again, and a new
		// run-away recursion is stopped and reported again in the next round.
		EXPECT_EQ(call(obj.ptr(), "note", { 7 }), Variant(7));
	}
	loop->body = nullptr;
	obj->set_script(RefPtr());
}

// A reload that keeps state drops the class's functions while calls still run them (here
// outer and inner): they end on the old code, which goes when the outermost call ends.
TEST_F(ZVScriptFunctionCallsTest, ReloadingTheClassUnderItsRunningCallsLetsThemEnd) {
	Ref<ZVScript> script = compiled("extends Reference\nfunc outer(s):\n\tvar r = inner(s)\n\treturn r\n"
									"func inner(s):\n\ts.reload(true)\n\treturn 4\n");
	Ref<Reference> obj = scripted(script);
	for (int round = 0; round < 2; round++) {
		EXPECT_EQ(call(obj.ptr(), "outer", { script }), Variant(4)) << round;
	}
	obj->set_script(RefPtr());
}

// Constructions run in the caller's loop learn once what the class's chain allows; each
// recompile of the class (a new initializer, a script function named new, another native
// base) is seen by the next construction from the same call site.
TEST_F(ZVScriptFunctionCallsTest, ConstructionsFollowRecompilesOfTheClass) {
	Ref<ZVScript> made = compiled("extends Reference\nvar v\nfunc _init(a):\n\tv = a\n");
	Ref<ZVScript> maker = compiled("extends Reference\nfunc make(c, a):\n\tvar o = c.new(a)\n\treturn o\n"
								   "func value(c, a):\n\tvar o = make(c, a)\n\treturn [o.v, o is Resource]\n");
	Ref<Reference> obj = scripted(maker);
	const struct {
		const char *source;
		Variant v;
		bool resource;
	} rounds[] = {
		{ nullptr, Variant(3), false },
		{ "extends Reference\nvar v\nfunc _init(a):\n\tv = a * 10\n", Variant(30), false },
		{ "extends Reference\nvar v\nfunc _init(a):\n\tv = a\nstatic func new(a):\n\treturn {\"v\": \"own new\"}\n",
				Variant("own new"), false },
		{ "extends Resource\nvar v\nfunc _init(a):\n\tv = a + 1\n", Variant(4), true },
		{ "extends Reference\nvar v\nfunc _init(a):\n\tv = -a\n", Variant(-3), false },
	};
	for (const auto &round : rounds) {
		if (round.source) {
			made->set_source_code(String::utf8(round.source));
			ASSERT_EQ(made->reload(), OK) << round.source;
		}
		for (int i = 0; i < 3; i++) {
			Array got = call(obj.ptr(), "value", { made, 3 });
			ASSERT_EQ(got.size(), 2);
			EXPECT_EQ(got[0], round.v) << (round.source ? round.source : "first");
			EXPECT_EQ(got[1], Variant(round.resource)) << (round.source ? round.source : "first");
		}
	}
	obj->set_script(RefPtr());
}

// A construction site on a class constant keeps the constant it found for the class; a
// reload of the class under the running function (which frees the old constants) is seen
// by the same site's next construction, which makes an object of the new inner class.
TEST_F(ZVScriptFunctionCallsTest, AConstructionSiteOnAClassConstantFollowsAReloadUnderIt) {
	const char *before = "extends Reference\nclass Inner:\n\tvar v\n\tfunc _init(a):\n\t\tv = a\n"
						 "func run(s):\n\tvar got = []\n\tfor i in range(4):\n\t\tgot.append(Inner.new(i).v)\n"
						 "\t\tif i == 1:\n\t\t\ts.reload(true)\n\treturn got\n";
	// The new class's constants first hold another class, made where the old one was.
	const char *after = "extends Reference\nclass Decoy:\n\tvar v\n\tfunc _init(a):\n\t\tv = -a\n"
						"class Inner:\n\tvar v\n\tfunc _init(a):\n\t\tv = a * 10\n"
						"func run(s):\n\treturn []\n";
	Ref<ZVScript> script = compiled(before);
	Ref<Reference> obj = scripted(script);
	script->set_source_code(String::utf8(after));
	Array got = call(obj.ptr(), "run", { script });
	ASSERT_EQ(got.size(), 4);
	EXPECT_EQ(got[0], Variant(0));
	EXPECT_EQ(got[1], Variant(1));
	EXPECT_EQ(got[2], Variant(20));
	EXPECT_EQ(got[3], Variant(30));
	// The new function's own site.
	EXPECT_EQ(Array(call(obj.ptr(), "run", { script })).size(), 0);
	obj->set_script(RefPtr());
}

// A value released by a copy (keep = null) runs the destructor of the object it held,
// whose script frees the running function's owner: the function reads nothing of the
// instance after that and ends with null.
TEST_F(ZVScriptFunctionCallsTest, AnOwnerFreedByAReleaseStopsTheCall) {
	Ref<ZVScript> bomb = compiled("extends Reference\nvar victim\nfunc _notification(what):\n"
								  "\tif what == NOTIFICATION_PREDELETE and victim:\n\t\tvictim.free()\n");
	Ref<ZVScript> host = compiled("extends Object\nvar hp = 3\nfunc f(s, go):\n\tvar keep = s.new()\n\tif go:\n"
								  "\t\tkeep.victim = self\n\tkeep = null\n\thp = hp + 1\n\treturn g(hp)\n"
								  "func g(x):\n\treturn x + hp\n");
	Object *obj = new_object<Object>();
	obj->set_script(RefPtr::share(host.ptr()));
	const ObjectID id = obj->get_instance_id();
	EXPECT_EQ(call(obj, "f", { bomb, false }), Variant(8));
	EXPECT_EQ(call(obj, "f", { bomb, true }), Variant());
	EXPECT_EQ(ObjectDB::get_instance(id), nullptr);
}

// A value released by a copy (k = null) runs the destructor of the object it held, whose
// script reloads the running function's class with more members: the instance's member
// table moves, and the function reads and writes the new one from there on. Each way a
// call holds the table: taken on entry to a resumed call, taken by a member read before
// the release, held by a call on the instance run in another instance's loop, and held by
// a call whose own call on another instance, run in its loop, makes the release.
TEST_F(ZVScriptFunctionCallsTest, AMemberTableMovedByAReleaseIsTakenAgain) {
	Ref<ZVScript> bomb = compiled("extends Reference\nvar target\nvar src\nfunc _notification(what):\n"
								  "\tif what == NOTIFICATION_PREDELETE and target:\n"
								  "\t\ttarget.source_code = src\n\t\ttarget.reload(true)\n");
	Ref<ZVScript> relay = compiled("extends Reference\nfunc run(h, bs, me, src):\n\treturn h.g(bs, me, src)\n"
								   "func empty(box):\n\tbox.clear()\n\treturn 0\n");
	const std::string body = "func f(bs, me, src):\n\tvar k = bs.new()\n\tk.target = me\n\tk.src = src\n"
							 "\tyield()\n\tk = null\n\thp = hp + 4\n\treturn hp\n"
							 "func g(bs, me, src):\n\tvar k = bs.new()\n\tk.target = me\n\tk.src = src\n"
							 "\tvar x = hp\n\tk = null\n\thp = x + 4\n\treturn hp\n"
							 "func h(bs, me, src, r):\n\tvar box = [bs.new()]\n\tbox[0].target = me\n\tbox[0].src = src\n"
							 "\tvar x = hp\n\tr.empty(box)\n\thp = x + a + 3\n\treturn hp\n";
	const std::string first = "extends Reference\nvar a = 1\nvar hp = 3\n" + body;
	// The members the running code knows keep their places; the new ones follow.
	const std::string grown = "extends Reference\nvar a = 1\nvar hp = 3\nvar z0\nvar z1\nvar z2\nvar z3\n" + body;
	for (const char *way : { "resumed", "read before", "in another loop", "by a call in this loop" }) {
		SCOPED_TRACE(way);
		Ref<ZVScript> host = compiled(first);
		Ref<Reference> h = scripted(host);
		// Once with its state kept, so that the table lies in a block of its own.
		ASSERT_EQ(host->reload(true), OK);
		const Variant src = String::utf8(grown.c_str());
		Variant got;
		if (std::string(way) == "resumed") {
			Variant state = call(h.ptr(), "f", { bomb, host, src });
			Object *st = state;
			ASSERT_NE(st, nullptr);
			got = call(st, "resume");
		} else if (std::string(way) == "read before") {
			got = call(h.ptr(), "g", { bomb, host, src });
		} else if (std::string(way) == "in another loop") {
			Ref<Reference> r = scripted(relay);
			got = call(r.ptr(), "run", { h, bomb, host, src });
			r->set_script(RefPtr());
		} else {
			Ref<Reference> r = scripted(relay);
			got = call(h.ptr(), "h", { bomb, host, src, r });
			r->set_script(RefPtr());
		}
		EXPECT_EQ(host->get_source_code(), String::utf8(grown.c_str()));
		EXPECT_EQ(got, Variant(7));
		EXPECT_EQ(h->get("hp"), Variant(7));
		EXPECT_EQ(h->get("a"), Variant(1));
		h->set_script(RefPtr());
	}
}

// What a call from native code finds when it enters a function: the arguments checked
// against the count and the declared types, defaults filled, and the members, self and the
// globals readable from the first instruction. Each case runs twice, so that a frame set
// up after a failed entry is checked too.
TEST_F(ZVScriptFunctionCallsTest, EntriesFromNativeCodeCheckAndSetUpTheirFrame) {
	const std::string base = "extends Reference\nvar hp = 7\nvar name = \"b\"\n"
							 "func first_member():\n\treturn hp\n"
							 "func both(a, b = 10):\n\treturn a * 100 + b\n"
							 "func typed(x: float, y: int = 2):\n\treturn [x, y]\n"
							 "func as_text(s: String):\n\treturn s + \"!\"\n"
							 "func global_read():\n\tvar r = Reference.new()\n\treturn r is Reference\n"
							 "func self_read():\n\treturn self.name + str(hp)\n"
							 "func nothing():\n\tpass\n";
	Ref<ZVScript> parent = compiled(base);
	Ref<ZVScript> derived = compiled("extends Reference\nvar extra = 1\nfunc first_member():\n\treturn extra\n");

	struct Case {
		const char *method;
		std::vector<Variant> args;
		Variant::CallError::Error error;
		int detail;
		Variant result;
	};
	Array pair_default;
	pair_default.push_back(1.0);
	pair_default.push_back(2);
	Array pair_converted;
	pair_converted.push_back(3.0);
	pair_converted.push_back(4);
	const std::vector<Case> cases = {
		{ "first_member", {}, Variant::CallError::CALL_OK, 0, Variant(7) },
		{ "first_member", { 1 }, Variant::CallError::CALL_TOO_MANY_ARGUMENTS, 0, Variant() },
		{ "both", { 2 }, Variant::CallError::CALL_OK, 0, Variant(210) },
		{ "both", { 2, 3 }, Variant::CallError::CALL_OK, 0, Variant(203) },
		{ "both", {}, Variant::CallError::CALL_TOO_FEW_ARGUMENTS, 1, Variant() },
		{ "both", { 1, 2, 3 }, Variant::CallError::CALL_TOO_MANY_ARGUMENTS, 2, Variant() },
		{ "typed", { 1 }, Variant::CallError::CALL_OK, 0, pair_default },
		{ "typed", { 3, 4.0 }, Variant::CallError::CALL_OK, 0, pair_converted },
		{ "typed", { Array() }, Variant::CallError::CALL_INVALID_ARGUMENT, 0, Variant() },
		{ "typed", { 1, Array() }, Variant::CallError::CALL_INVALID_ARGUMENT, 1, Variant() },
		{ "as_text", { Variant() }, Variant::CallError::CALL_INVALID_ARGUMENT, 0, Variant() },
		{ "as_text", { String("a") }, Variant::CallError::CALL_OK, 0, Variant(String("a!")) },
		{ "global_read", {}, Variant::CallError::CALL_OK, 0, Variant(true) },
		{ "self_read", {}, Variant::CallError::CALL_OK, 0, Variant(String("b7")) },
		{ "nothing", {}, Variant::CallError::CALL_OK, 0, Variant() },
	};
	Ref<Reference> r = scripted(parent);
	for (int round = 0; round < 2; round++) {
		for (const Case &c : cases) {
			std::vector<const Variant *> ptrs;
			for (const Variant &a : c.args) {
				ptrs.push_back(&a);
			}
			Variant::CallError err;
			const Variant ret = r->get_script_instance()->call(StringName(c.method), ptrs.data(), int(ptrs.size()), err);
			EXPECT_EQ(err.error, c.error) << c.method << " with " << c.args.size() << " arguments";
			if (c.error == Variant::CallError::CALL_OK) {
				EXPECT_EQ(ret, c.result) << c.method;
			} else {
				EXPECT_EQ(err.detail, c.detail) << c.method;
			}
		}
	}
	// Another class's member table, read first thing.
	Ref<Reference> d = scripted(derived);
	EXPECT_EQ(call(d.ptr(), "first_member"), Variant(1));
}

namespace {

// Adds more globals than the language's array has room for when it goes away, so the
// array moves under whatever script released it.
class GlobalGrower : public Reference {
public:
	~GlobalGrower() override {
		ZVScriptLanguage *language = ZVScriptLanguage::get_singleton();
		const int count = language->get_global_array_size() + 1;
		for (int i = 0; i < count; i++) {
			language->add_global_constant(StringName(String::utf8(("__grown_" + std::to_string(i)).c_str())), i);
		}
	}
};

// Takes back the globals a test added, so that no name or slot outlives it.
struct AddedGlobals {
	ZVScriptLanguage *language = ZVScriptLanguage::get_singleton();
	const int size_before = language->get_global_array_size();

	~AddedGlobals() {
		List<StringName> added;
		for (const Map<StringName, int>::Element *E = language->global_indices.front(); E; E = E->next()) {
			if (E->get() >= size_before) {
				added.push_back(E->key());
			}
		}
		for (const List<StringName>::Element *E = added.front(); E; E = E->next()) {
			language->global_indices.erase(E->get());
		}
		language->global_values.resize(size_before);
		// Setting a name that is there again points the language back at its array.
		const StringName reference("Reference");
		language->add_global_constant(reference, language->get_global(language->global_indices[reference]));
	}
};

} // namespace

// Native code run from inside a script function (here a destructor, when the last
// reference goes) may add globals and move the language's array: a global read after that
// still finds its value.
TEST_F(ZVScriptFunctionCallsTest, AGlobalReadAfterTheGlobalsGrewUnderTheCallFindsItsValue) {
	AddedGlobals added;
	ZVScriptLanguage *language = ZVScriptLanguage::get_singleton();
	const StringName reference("Reference");
	ASSERT_TRUE(language->get_global_map().has(reference));
	const Variant expected = language->get_global(language->get_global_map()[reference]);
	{
		Ref<ZVScript> script = compiled("extends Reference\nvar held\n"
										"func release_then_read():\n\tvar keep = held\n\theld = null\n"
										"\tkeep = null\n\treturn Reference\n");
		Ref<Reference> obj = scripted(script);
		{
			Ref<GlobalGrower> grower;
			grower.create_new();
			obj->set("held", grower);
		}
		const int size_before = language->get_global_array_size();
		const Variant result = call(obj.ptr(), "release_then_read");
		ASSERT_GT(language->get_global_array_size(), 2 * size_before);
		EXPECT_EQ(result, expected);
		EXPECT_EQ(language->get_global_array()[language->get_global_map()[reference]], expected);
	}
}

// A named get or set of another instance's member learns where the member lies per class.
// Each rebuild of the class (members reordered with the state kept, a getter and setter
// added, a type on the member) is seen by the next read and write from the same site, and
// two classes that place the member differently take turns at one site. The object's own
// get and set, which do not go through the script's sites, tell what the site must give.
TEST_F(ZVScriptFunctionCallsTest, NamedMemberSitesFollowRebuildsOfTheClass) {
	Ref<ZVScript> reader = compiled("extends Reference\nfunc get_b(o):\n\treturn o.b\n"
									"func set_b(o, v):\n\to.b = v\n\treturn o.b\n");
	Ref<Reference> r = scripted(reader);
	Ref<ZVScript> target = compiled("extends Reference\nvar a = \"a\"\nvar b = \"b\"\n");
	Ref<Reference> t = scripted(target);
	Ref<ZVScript> other = compiled("extends Reference\nvar b = \"other b\"\nvar a = \"other a\"\nvar c\n");
	Ref<Reference> o = scripted(other);
	const char *const rebuilds[] = {
		nullptr, // the class as it is
		"extends Reference\nvar b\nvar a\n",
		"extends Reference\nvar a\nvar b setget set_b, get_b\nfunc set_b(v):\n\tb = v * 2\nfunc get_b():\n\treturn [b]\n",
		"extends Reference\nvar z\nvar a\nvar b: int\n",
		"extends Reference\nvar b\nvar z\n",
	};
	for (const char *source : rebuilds) {
		SCOPED_TRACE(source ? source : "first");
		if (source) {
			target->set_source_code(String::utf8(source));
			ASSERT_EQ(target->reload(true), OK);
		}
		// The target's class is the first the sites see after a rebuild and the last before
		// the next; the other class takes its turn in between.
		for (int i = 0; i < 3; i++) {
			if (i == 1) {
				EXPECT_EQ(call(r.ptr(), "get_b", { o }), Variant("other b"));
				EXPECT_EQ(call(r.ptr(), "set_b", { o, 6 }), Variant(6));
				EXPECT_EQ(o->get("a"), Variant("other a"));
				o->set("b", "other b");
			}
			const Variant held = t->get("b");
			EXPECT_EQ(call(r.ptr(), "get_b", { t }), held);
			const Variant stored = call(r.ptr(), "set_b", { t, 7 + i });
			EXPECT_EQ(stored, t->get("b"));
			if (source == rebuilds[1] || source == rebuilds[4]) {
				EXPECT_EQ(stored, Variant(7 + i));
			} else if (source == rebuilds[2]) {
				Array expected;
				expected.push_back(2 * (7 + i));
				EXPECT_EQ(stored, Variant(expected));
			}
		}
		if (source == rebuilds[1]) {
			EXPECT_EQ(t->get("a"), Variant("a"));
		}
	}
	r->set_script(RefPtr());
	t->set_script(RefPtr());
	o->set_script(RefPtr());
}

// An owner whose script has no _notification at any level stops passing notifications on.
// A reload that adds the handler, one that takes it away again and a new script each end
// that: the next notification goes where the script now says, on every owner.
TEST_F(ZVScriptFunctionCallsTest, NotificationsFollowTheHandlersAcrossReloadsAndScripts) {
	const std::string quiet = "extends Object\nvar got = []\n";
	const std::string listening = quiet + "func _notification(what):\n\tgot.append(what)\n";
	Ref<ZVScript> s = compiled(quiet);
	Object *a = new_object<Object>();
	Object *b = new_object<Object>();
	a->set_script(RefPtr::share(s.ptr()));
	b->set_script(RefPtr::share(s.ptr()));
	const auto got = [](Object *p_object) {
		Array values = p_object->get("got");
		std::vector<int> out;
		for (int i = 0; i < values.size(); i++) {
			out.push_back(int(values[i]));
		}
		return out;
	};
	a->notification(1001);
	b->notification(1001);
	a->notification(1002);
	s->set_source_code(String::utf8(listening.c_str()));
	ASSERT_EQ(s->reload(true), OK);
	a->notification(1003);
	b->notification(1003);
	s->set_source_code(String::utf8(quiet.c_str()));
	ASSERT_EQ(s->reload(true), OK);
	a->notification(1004);
	a->notification(1005);
	s->set_source_code(String::utf8(listening.c_str()));
	ASSERT_EQ(s->reload(true), OK);
	a->notification(1006);
	EXPECT_EQ(got(a), (std::vector<int>{ 1003, 1006 }));
	EXPECT_EQ(got(b), (std::vector<int>{ 1003 }));

	// A quiet script replaced by one with a handler.
	Ref<ZVScript> q = compiled(quiet);
	Ref<ZVScript> l = compiled(listening);
	Object *c = new_object<Object>();
	c->set_script(RefPtr::share(q.ptr()));
	c->notification(1007);
	c->set_script(RefPtr::share(l.ptr()));
	c->notification(1008);
	EXPECT_EQ(got(c), (std::vector<int>{ 1008 }));
	free_object(a);
	free_object(b);
	free_object(c);
}

// A callee may report an argument of a call of its own (a visual function whose node failed
// on a built-in's second argument, called with none): the text names no type for it, and
// reads none of the caller's arguments past those it passed.
TEST(ZVScriptCallErrorText, AnArgumentIndexBeyondTheCallNamesNoType) {
	Variant::CallError error;
	error.error = Variant::CallError::CALL_INVALID_ARGUMENT;
	error.detail = 1;
	error.expected_type = Variant::REAL;
	const Variant first = 5;
	const Variant *one[1] = { &first };
	EXPECT_EQ(ZVScriptFunction::get_call_error_text(error, "function 'f'", one, 1),
			"Invalid type in function 'f'. Cannot convert argument 2 from ? to float.");
	EXPECT_EQ(ZVScriptFunction::get_call_error_text(error, "function 'f'", nullptr, 0),
			"Invalid type in function 'f'. Cannot convert argument 2 from ? to float.");
	error.detail = 0;
	EXPECT_EQ(ZVScriptFunction::get_call_error_text(error, "function 'f'", one, 1),
			"Invalid type in function 'f'. Cannot convert argument 1 from int to float.");
	error.detail = -3;
	EXPECT_EQ(ZVScriptFunction::get_call_error_text(error, "function 'f'", one, 1),
			"Invalid type in function 'f'. Cannot convert argument -2 from ? to float.");
}

namespace {

// Engine classes whose methods and properties a test binds after script sites have
// resolved them.
class SiteProbe : public Reference {
	ZARVO_CLASS(SiteProbe, Reference);

public:
	int level = 1;
	int twice(int p_value) const { return 2 * p_value; }
	int later() const { return 40; }
	void set_level(int p_level) { level = p_level; }
	int get_level() const { return level; }
};

class SiteProbeChild : public SiteProbe {
	ZARVO_CLASS(SiteProbeChild, SiteProbe);

public:
	int child_level = 100;
	int thrice(int p_value) const { return 3 * p_value; }
	void set_child_level(int p_level) { child_level = p_level; }
	int get_child_level() const { return child_level; }
};

// Runs the sites on the two classes, binding more to them between the rounds; the first
// mismatch, or "fresh". In a child process: the registry keeps what is registered here.
void sites_follow_the_registry() {
	std::string failed;
	auto expect = [&failed](const Variant &p_got, const Variant &p_want, const char *p_what) {
		if (failed.empty() && p_got != p_want) {
			failed = std::string(p_what) + ": " + String(p_got).utf8().get_data();
		}
	};
	ClassDB::register_class<SiteProbe>();
	ClassDB::register_class<SiteProbeChild>();
	ClassDB::bind_method("twice", &SiteProbe::twice);
	ClassDB::bind_method("set_level", &SiteProbe::set_level);
	ClassDB::bind_method("get_level", &SiteProbe::get_level);
	ClassDB::add_property("SiteProbe", PropertyInfo(Variant::INT, "level"), "set_level", "get_level");
	{
		ReportCapture capture;
		Ref<ZVScript> script;
		script.create_new();
		script->set_source_code(String::utf8("extends Reference\nfunc twice(o, x):\n\treturn o.twice(x)\n"
											 "func later(o):\n\treturn o.later()\n"
											 "func level(o):\n\treturn o.level\n"
											 "func set_level(o, v):\n\to.level = v\n"));
		if (script->reload() != OK) {
			failed = "compile";
		}
		Ref<Reference> runner;
		runner.create_new();
		runner->set_script(RefPtr::share(script.ptr()));
		Ref<SiteProbe> base;
		base.create_new();
		Ref<SiteProbeChild> child;
		child.create_new();
		// Calls reach the binder from the site on objects whose script lacks the function.
		Ref<ZVScript> empty;
		empty.create_new();
		empty->set_source_code(String::utf8("extends Reference\n"));
		if (empty->reload() != OK) {
			failed = "compile empty";
		}
		Ref<SiteProbe> scripted_base;
		scripted_base.create_new();
		scripted_base->set_script(RefPtr::share(empty.ptr()));
		Ref<SiteProbeChild> scripted_child;
		scripted_child.create_new();
		scripted_child->set_script(RefPtr::share(empty.ptr()));
		auto run = [&runner](const char *p_method, const Variant &p_on, const Variant &p_arg = Variant()) {
			const Variant *args[2] = { &p_on, &p_arg };
			Variant::CallError err;
			return runner->call(StringName(p_method), args, p_arg.get_type() == Variant::NIL ? 1 : 2, err);
		};
		// Each site sees the child, the base, then the child again, which it last resolved
		// when the registry changes.
		for (int round = 0; round < 2; round++) {
			expect(run("twice", scripted_child, 5), round ? 15 : 10, "child twice");
			expect(run("twice", scripted_base, 5), 10, "base twice");
			expect(run("twice", scripted_child, 6), round ? 18 : 12, "child twice again");
			run("set_level", base, 7);
			run("set_level", child, 8 + round);
			expect(base->level, 7, "base level written");
			expect(child->level, 8, "child's inherited level");
			expect(child->child_level, round ? 9 : 100, "child's own level");
			expect(run("level", child), 8 + round, "child level");
			expect(run("level", base), 7, "base level");
			expect(run("level", child), 8 + round, "child level again");
			// A name no class binds yet fails at its site; bound, the same site finds it.
			expect(run("later", base), round ? Variant(40) : Variant(), "later");
			if (round == 0) {
				// What the child inherited at these sites is hidden by its own now.
				ClassDB::bind_method("twice", &SiteProbeChild::thrice);
				ClassDB::bind_method("set_child_level", &SiteProbeChild::set_child_level);
				ClassDB::bind_method("get_child_level", &SiteProbeChild::get_child_level);
				ClassDB::add_property("SiteProbeChild", PropertyInfo(Variant::INT, "level"), "set_child_level", "get_child_level");
				ClassDB::bind_method("later", &SiteProbe::later);
			}
		}
		runner->set_script(RefPtr());
		scripted_base->set_script(RefPtr());
		scripted_child->set_script(RefPtr());
	}
	fprintf(stderr, "%s\n", failed.empty() ? "fresh" : ("stale " + failed).c_str());
	fflush(stderr);
	_exit(failed.empty() ? 0 : 1);
}

} // namespace

// Call and property sites on engine objects answer for the receiver's class as the registry
// has it at each run: a method or property bound afterwards, also one that hides what a
// class inherited, is found at the same sites, and a site that sees two classes answers
// for each.
TEST(ZVScriptNativeSitesDeathTest, SitesFollowMethodsAndPropertiesBoundAfterThem) {
	ZVScriptTestEnvironment::ensure();
	EXPECT_EXIT(sites_follow_the_registry(), ::testing::ExitedWithCode(0), "fresh");
}
