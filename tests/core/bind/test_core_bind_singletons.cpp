/*
 * Exercises the wrappers for Base64, threads, locks, JSON, engine settings, class queries and
 * resources, and the rule for which wrapper object is the singleton. BindTarget supplies the
 * methods, properties and signal that several tests reach by name. Errors are seen through a
 * ReportCapture made before the failing call, and last() gives the newest report, so a check has
 * to follow its call directly. A thread goes from start to wait_to_finish, and only the wait makes
 * it free to start again or to be dropped without a report.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <mutex>
#include <thread>

#include "core/bind/core_bind.h"
#include "core/engine.h"
#include "core/io/marshalls.h"
#include "tests/core/bind/core_bind_test_support.h"
#include "tests/core/python_runner.h"
#include "tests/test_utils.h"

// ---- _Marshalls ----

TEST(CoreBindMarshalls, RoundTripsAndAgreesWithPythonsBase64) {
	_Marshalls m;
	// Lengths of 1, 2, 3 and 4 bytes cover two, one and no padding characters and then a second
	// group. The accented letters take more than one byte each in UTF-8.
	const char *texts[] = { "a", "ab", "abc", "abcd", "héllo wörld", "a longer text that needs more than one line of Base64 output in other coders, which must not appear here" };
	std::string input;
	std::string ours;
	for (const char *t : texts) {
		String s = String::utf8(t);
		String b = m.utf8_to_base64(s);
		EXPECT_EQ(m.base64_to_utf8(b), s);
		input += std::string(t) + "\n";
		ours += std::string(b.utf8().get_data()) + "\n";
	}
	if (python_available()) {
		std::string out;
		// No text contains a line break, so splitting at line breaks gives back the texts, plus an
		// empty piece after the last one that [:-1] drops.
		ASSERT_TRUE(run_python("import sys, base64\nfor l in sys.stdin.read().split('\\n')[:-1]:\n"
							   "    print(base64.b64encode(l.encode()).decode())\n",
				input, out));
		EXPECT_EQ(ours, out);
	}

	// A number, a text and a vector in one array show that types survive the trip, not only
	// contents.
	Array value;
	value.push_back(1);
	value.push_back("two");
	value.push_back(Vector3(1, 2, 3));
	EXPECT_EQ(m.base64_to_variant(m.variant_to_base64(value)), Variant(value));

	// All 256 byte values, zero included, so nothing on the way may treat the data as
	// zero-terminated text.
	PoolVector<uint8_t> raw;
	for (int i = 0; i < 256; i++) {
		raw.push_back(uint8_t(i));
	}
	PoolVector<uint8_t> back = m.base64_to_raw(m.raw_to_base64(raw));
	ASSERT_EQ(back.size(), 256);
	EXPECT_EQ(back[255], 255);
}

TEST(CoreBindMarshalls, EmptyInputsAndBadText) {
	_Marshalls m;
	ReportCapture capture;
	// Nothing to encode is not a failure.
	EXPECT_EQ(m.raw_to_base64(PoolVector<uint8_t>()), "");
	EXPECT_EQ(m.utf8_to_base64(""), "");
	EXPECT_EQ(m.base64_to_raw("").size(), 0);
	EXPECT_EQ(capture.count(), 0u);

	// "*" is not in the Base64 alphabet. A failure gives an empty value just as an empty input
	// does, so only the report tells them apart.
	EXPECT_EQ(m.base64_to_raw("ab*d").size(), 0);
	EXPECT_EQ(capture.last().condition, "Condition \"CryptoCore::b64_decode(&w[0], buf.size(), &arr_len, (unsigned char *)cstr.get_data(), strlen) != OK\" is true. Returned: PoolVector<uint8_t>()");
	EXPECT_EQ(m.base64_to_utf8("*"), "");
	EXPECT_EQ(capture.last().condition, "Condition \"CryptoCore::b64_decode(&w[0], buf.size(), &len, (unsigned char *)cstr.get_data(), strlen) != OK\" is true. Returned: String()");
	EXPECT_EQ(m.base64_to_variant("*").get_type(), Variant::NIL);
	EXPECT_EQ(capture.last().condition, "Condition \"CryptoCore::b64_decode(&w[0], buf.size(), &len, (unsigned char *)cstr.get_data(), strlen) != OK\" is true. Returned: Variant()");
	EXPECT_EQ(capture.last().function, "base64_to_variant");

	// Three characters without padding decode to two bytes; the buffer holds one.
	EXPECT_EQ(m.base64_to_raw("YWJ").size(), 0);
	// A zero byte cuts the text.
	EXPECT_EQ(m.base64_to_utf8("YQBi"), "a");
}

TEST(CoreBindMarshalls, ObjectsTravelByIdUnlessFull) {
	_Marshalls m;
	Ref<BindTarget> target;
	target.create_new();
	// Without the flag only an id is written, which is why this text is shorter than the one that
	// carries the object's contents.
	String by_id = m.variant_to_base64(target);
	String full = m.variant_to_base64(target, true);
	EXPECT_LT(by_id.length(), full.length());
	ReportCapture capture;
	// The reader has to ask for full objects as well. Without the second argument, text that
	// carries one is refused and gives NIL.
	EXPECT_EQ(m.base64_to_variant(full).get_type(), Variant::NIL);
	EXPECT_EQ(capture.last().condition, "Condition \"err != OK\" is true. Returned: Variant()");
	Variant v = m.base64_to_variant(full, true);
	EXPECT_NE(Object::cast_to<BindTarget>(v.operator Object *()), nullptr);
}

// ---- Threads and locks ----

namespace {

// The thread object is counted, so it goes away with the caller's last handle, even if it is still
// active.
Ref<_Thread> make_thread() {
	Ref<_Thread> t;
	t.create_new();
	return t;
}

} // namespace

TEST(CoreBindThread, RunsAMethodWithOneArgumentAndHandsBackItsResult) {
	Ref<BindTarget> target;
	target.create_new();
	Ref<_Thread> t = make_thread();
	EXPECT_FALSE(t->is_active());
	ASSERT_EQ(t->start(target.ptr(), "twice", 21), OK);
	EXPECT_TRUE(t->is_active());
	// Gives the short call time to end. On a slow machine the check below holds all the same,
	// since the thread is active both while it runs and until it is waited for.
	std::this_thread::sleep_for(std::chrono::milliseconds(20));
	// Finished, but active until waited for; a second start is refused.
	EXPECT_TRUE(t->is_active());
	{
		ReportCapture capture;
		EXPECT_EQ(t->start(target.ptr(), "twice", 1), ERR_ALREADY_IN_USE);
		EXPECT_EQ(capture.last().condition, "Condition \"active.is_set()\" is true. Returned: ERR_ALREADY_IN_USE");
	}
	// The wait joins the thread, hands over the result of the call, 2 * 21 = 42, and clears the
	// active flag.
	EXPECT_EQ(t->wait_to_finish(), Variant(42));
	EXPECT_FALSE(t->is_active());
	EXPECT_EQ(t->get_id(), String::from_int64(int64_t(Thread::get_not_running_id())));
}

// Native methods fill missing arguments with defaults and ignore extra ones; the argument
// count errors come from script methods (see the script test of the singletons).
TEST(CoreBindThread, CallErrorsAndPreconditions) {
	Ref<BindTarget> target;
	target.create_new();
	const struct {
		const char *method;
		const char *reason;
	} rows[] = { { "nothing_here", "Method Not Found" } };
	for (const auto &row : rows) {
		Ref<_Thread> t = make_thread();
		ReportCapture capture;
		// The start succeeds although there is no such method. The name is only tried on the new
		// thread, so the error shows up later and comes from _start_func.
		ASSERT_EQ(t->start(target.ptr(), row.method), OK);
		// The report is made on the other thread, so the capture may be read only after this wait.
		EXPECT_EQ(t->wait_to_finish().get_type(), Variant::NIL);
		ASSERT_EQ(capture.count(), 1u) << row.method;
		EXPECT_EQ(capture.last().condition, "Method failed.");
		EXPECT_EQ(capture.last().message, row.reason);
		EXPECT_EQ(capture.last().function, "_start_func");
		EXPECT_FALSE(t->is_active());
	}

	// One thread object takes all the refused calls below. None of them may leave it active, or
	// the later starts would fail for the wrong reason.
	Ref<_Thread> t = make_thread();
	ReportCapture capture;
	EXPECT_EQ(t->wait_to_finish().get_type(), Variant::NIL);
	EXPECT_EQ(capture.last().condition, "Condition \"!active.is_set()\" is true. Returned: Variant()");
	EXPECT_EQ(t->start(nullptr, "twice"), ERR_INVALID_PARAMETER);
	EXPECT_EQ(capture.last().condition, "Condition \"!p_instance\" is true. Returned: ERR_INVALID_PARAMETER");
	EXPECT_EQ(t->start(target.ptr(), StringName()), ERR_INVALID_PARAMETER);
	EXPECT_EQ(capture.last().condition, "Condition \"p_method == StringName()\" is true. Returned: ERR_INVALID_PARAMETER");
	// 3 equals PRIORITY_MAX and is the first value past the end, -1 the first below the start. The
	// valid values 0 to 2 are run further down.
	for (int priority : { 3, -1 }) {
		EXPECT_EQ(t->start(target.ptr(), "twice", 1, priority), ERR_INVALID_PARAMETER);
		EXPECT_EQ(capture.last().condition, "Index p_priority = " + std::to_string(priority) + " is out of bounds (PRIORITY_MAX = 3).");
	}
	EXPECT_FALSE(t->is_active());
	// The same object is started three times, which works because each run is waited for before
	// the next start.
	for (int priority : { 0, 1, 2 }) {
		ASSERT_EQ(t->start(target.ptr(), "twice", 2, priority), OK);
		EXPECT_EQ(t->wait_to_finish(), Variant(4));
	}
}

namespace {

// Holds the new thread at its naming step, which comes right before the call.
std::mutex naming_gate;

// Runs on the new thread and blocks while the test holds the gate. The guard lets go on return, so
// the gate is open again for a later thread.
Error gated_set_name(const String &) {
	std::lock_guard<std::mutex> wait(naming_gate);
	return OK;
}

} // namespace

TEST(CoreBindThread, AFreedTargetIsAFailedCallNotAUseAfterFree) {
	// This function pointer is shared by all threads of the process, so it is saved here and put
	// back once the new thread is done with it.
	Thread::SetNameFunc saved = Thread::set_name_func;
	Thread::set_name_func = gated_set_name;
	ReportCapture capture;
	Ref<_Thread> t = make_thread();
	{
		// While the gate is held, the new thread cannot get from its start to the method call, so
		// the target is certain to be freed in between. Without it the thread might call the
		// method first, and the outcome would depend on timing. The end of the block opens the
		// gate.
		std::unique_lock<std::mutex> hold(naming_gate);
		BindTarget *target = new_object<BindTarget>();
		ASSERT_EQ(t->start(target, "twice", 3), OK);
		free_object(target);
	}
	EXPECT_EQ(t->wait_to_finish().get_type(), Variant::NIL);
	// Comes after the wait, when the new thread has already gone through the gated function.
	Thread::set_name_func = saved;
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Method failed.");
	EXPECT_EQ(capture.last().function, "_start_func");
}

TEST(CoreBindThread, DroppedWhileActiveReportsAndDetaches) {
	Ref<BindTarget> target;
	target.create_new();
	// Declared outside the block so that it is still listening when the handle goes and the
	// destructor reports.
	ReportCapture capture;
	{
		Ref<_Thread> t = make_thread();
		ASSERT_EQ(t->start(target.ptr(), "twice", 1), OK);
		// Nobody joins this thread, so the pause gives its method time to end while target and
		// handle are still there.
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	}
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().function, "~_Thread");
	EXPECT_EQ(capture.last().condition, "Condition \"active.is_set()\" is true.");
}

TEST(CoreBindLocks, MutexIsRecursiveAndSemaphoreCounts) {
	Ref<_Mutex> m;
	m.create_new();
	// This thread takes the lock three times, counting the try_lock, and has to release it three
	// times. After only two releases another thread would still find it busy.
	m->lock();
	m->lock();
	EXPECT_EQ(m->try_lock(), OK);
	Error other = OK;
	// The owner could always lock again, so only another thread can see ERR_BUSY. It is joined at
	// once, and the result is read after it was written.
	std::thread([&] { other = m->try_lock(); }).join();
	EXPECT_EQ(other, ERR_BUSY);
	m->unlock();
	m->unlock();
	m->unlock();
	std::thread([&] {
		other = m->try_lock();
		// A lock has to be released by the thread that took it, so this is done before the thread
		// ends.
		if (other == OK) {
			m->unlock();
		}
	}).join();
	EXPECT_EQ(other, OK);

	Ref<_Semaphore> s;
	s.create_new();
	// Posts add up: two of them let two waits through without blocking, and the count is then back
	// at zero for the third wait.
	EXPECT_EQ(s->post(), OK);
	EXPECT_EQ(s->post(), OK);
	EXPECT_EQ(s->wait(), OK);
	EXPECT_EQ(s->wait(), OK);
	// Written by the waiter and read here while it may still be running, so it has to be atomic.
	// The plain variable above is read only after a join.
	std::atomic<bool> passed{ false };
	std::thread waiter([&] {
		s->wait();
		passed = true;
	});
	// Gives the waiter time to slip through if the semaphore wrongly let it. A waiter that starts
	// late cannot make the check below fail.
	std::this_thread::sleep_for(std::chrono::milliseconds(20));
	EXPECT_FALSE(passed.load());
	s->post();
	waiter.join();
	EXPECT_TRUE(passed.load());
}

// A script may let go of its last handle to a lock while another thread is blocked in it
// (a worker pool nobody stopped): the lock lives on until that thread is out of the call.
TEST(CoreBindLocks, ALockOutlivesItsLastHandleWhileAThreadIsBlockedInIt) {
	// Polls once per millisecond, for about 5 seconds at least, and then compares a last time. A
	// count that is never reached ends in a failed assertion instead of an endless wait.
	const auto wait_for_count = [](const Reference *p_object, uint32_t p_count) {
		for (int i = 0; i < 5000 && p_object->get_reference_count() != p_count; i++) {
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
		return p_object->get_reference_count() == p_count;
	};

	Ref<_Semaphore> s;
	s.create_new();
	// A plain pointer adds no count, so the counts checked below are those of the handles and of
	// the blocked call.
	_Semaphore *semaphore = s.ptr();
	// Once the object may be gone, its pointer must not be followed. The id can still be looked
	// up, and a null answer means that the object no longer exists.
	const ObjectID semaphore_id = s->get_instance_id();
	std::thread waiter([semaphore] { semaphore->wait(); });
	// The waiter's own count shows it is inside the call.
	ASSERT_TRUE(wait_for_count(semaphore, 2));
	// The count falls from 2 to 1, and what is left belongs to the call in which the waiter is
	// blocked.
	s.unref();
	ASSERT_EQ(ObjectDB::get_instance(semaphore_id), semaphore);
	EXPECT_EQ(semaphore->get_reference_count(), 1u);
	// The blocked call still keeps the object alive here. From this post on the waiter may leave
	// and free it at any moment, so the pointer is not used again.
	semaphore->post();
	waiter.join();
	// The waiter's count was the last one.
	EXPECT_EQ(ObjectDB::get_instance(semaphore_id), nullptr);

	Ref<_Mutex> m;
	m.create_new();
	_Mutex *mutex = m.ptr();
	const ObjectID mutex_id = m->get_instance_id();
	// Held by this thread, so the locker stays blocked inside lock() with its own count on the
	// object.
	m->lock();
	std::thread locker([mutex] {
		mutex->lock();
		// The count taken by lock() is gone once that call returns, so it is the handle named
		// again that keeps the object alive for this unlock.
		mutex->unlock();
	});
	ASSERT_TRUE(wait_for_count(mutex, 2));
	m.unref();
	ASSERT_EQ(ObjectDB::get_instance(mutex_id), mutex);
	// Taken again to let the locker in and out.
	Ref<_Mutex> again(mutex);
	EXPECT_EQ(mutex->get_reference_count(), 2u);
	again->unlock();
	locker.join();
	// The locker has finished, which leaves again as the only holder, and dropping it frees the
	// mutex.
	EXPECT_EQ(mutex->get_reference_count(), 1u);
	again.unref();
	EXPECT_EQ(ObjectDB::get_instance(mutex_id), nullptr);
}

// ---- _JSON ----

TEST(CoreBindJSON, ParseResultsAndTheirLogLine) {
	_JSON json;
	const struct {
		const char *text;
		Error error;
		const char *message;
		int line;
	} rows[] = {
		{ "[1, 2", ERR_PARSE_ERROR, "Expected ']'", 0 },
		{ "", ERR_PARSE_ERROR, "", 0 },
		{ "\n", ERR_PARSE_ERROR, "Expected value, got EOF.", 1 },
		{ "[1] 2", ERR_PARSE_ERROR, "Expected 'EOF'", 0 },
		{ "[\n1,\n?]", ERR_PARSE_ERROR, nullptr, 2 },
	};
	for (const auto &row : rows) {
		ReportCapture capture;
		Ref<JSONParseResult> r = json.parse(row.text);
		EXPECT_EQ(r->get_error(), row.error) << row.text;
		EXPECT_EQ(r->get_error_line(), row.line) << row.text;
		EXPECT_EQ(r->get_result().get_type(), Variant::NIL);
		if (row.message) {
			EXPECT_EQ(r->get_error_string(), row.message);
		}
		// One log line per failed parse, made of the same line number and message that the result
		// object carries.
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "Error parsing JSON at line " + std::to_string(row.line) + ": " + std::string(r->get_error_string().utf8().get_data()));
		EXPECT_EQ(capture.last().function, "parse");
	}
	ReportCapture capture;
	Ref<JSONParseResult> ok = json.parse("{\"b\": [1, 2.5, \"x\"], \"a\": null}");
	EXPECT_EQ(ok->get_error(), OK);
	EXPECT_EQ(capture.count(), 0u);
	Dictionary d = ok->get_result();
	EXPECT_EQ(d.size(), 2);

	// A result that no parse has filled in reads as no error with line -1, a line number that none
	// of the failures above gives.
	Ref<JSONParseResult> fresh;
	fresh.create_new();
	EXPECT_EQ(fresh->get_error(), OK);
	EXPECT_EQ(fresh->get_error_line(), -1);
	EXPECT_EQ(fresh->get_error_string(), "");
	EXPECT_EQ(fresh->get_result().get_type(), Variant::NIL);
}

TEST(CoreBindJSON, PrintIndentsAndSortsAsPythonReads) {
	_JSON json;
	// Both dictionaries are filled against the alphabet, z before y and b before a, so that
	// insertion order and sorted order give different texts.
	Dictionary inner;
	inner["z"] = 1;
	inner["y"] = 2;
	Dictionary d;
	d["b"] = inner;
	d["a"] = "text";
	EXPECT_EQ(json.print(d), "{\"b\":{\"z\":1,\"y\":2},\"a\":\"text\"}");
	// Sorting reaches into nested dictionaries as well.
	EXPECT_EQ(json.print(d, "", true), "{\"a\":\"text\",\"b\":{\"y\":2,\"z\":1}}");
	String pretty = json.print(d, "\t", true);
	EXPECT_EQ(pretty, "{\n\t\"a\": \"text\",\n\t\"b\": {\n\t\t\"y\": 2,\n\t\t\"z\": 1\n\t}\n}");
	if (python_available()) {
		std::string out;
		ASSERT_TRUE(run_python("import sys, json\nprint(json.dumps(json.loads(sys.stdin.read()), sort_keys=True))\n",
				pretty.utf8().get_data(), out));
		// Python reads the indented text and writes it in its own style. This shows that the
		// output is valid JSON with the same content, which comparing with a literal alone would
		// not.
		EXPECT_EQ(out, "{\"a\": \"text\", \"b\": {\"y\": 2, \"z\": 1}}\n");
	}
}

// ---- _Engine ----

TEST(CoreBindEngine, ClampsAndTheVersionRecord) {
	// The test process has no engine settings object of its own.
	Engine engine;
	// The wrapper works on the Engine declared just before it, so these two declarations must keep
	// their order.
	_Engine e;
	const int ips = e.get_iterations_per_second();
	const int fps = e.get_target_fps();
	const float jitter = e.get_physics_jitter_fix();
	const float scale = e.get_time_scale();

	// Frame rate and jitter fix are raised to 0 when negative, but the time scale is taken as
	// given, so -2 stays -2.
	e.set_target_fps(-5);
	EXPECT_EQ(e.get_target_fps(), 0);
	e.set_physics_jitter_fix(-1.0f);
	EXPECT_EQ(e.get_physics_jitter_fix(), 0.0f);
	e.set_time_scale(-2.0f);
	EXPECT_EQ(e.get_time_scale(), -2.0f);
	{
		ReportCapture capture;
		// Zero iterations are refused, not clamped: the old value stays and the call is reported.
		e.set_iterations_per_second(0);
		EXPECT_EQ(e.get_iterations_per_second(), ips);
		EXPECT_EQ(capture.last().condition, "Condition \"p_ips <= 0\" is true.");
	}
	// Setting the hint has no effect here, and it still reads as false.
	e.set_editor_hint(true);
	EXPECT_FALSE(e.is_editor_hint());
	EXPECT_EQ(e.get_frames_drawn(), 0);

	Dictionary v = e.get_version_info();
	EXPECT_EQ(String(v["string"]), "3.4-beta (official)");
	EXPECT_EQ(String(v["hash"]), "unknown");
	// One byte per part of the version: 3 * 65536 + 4 * 256 + 0 = 0x30400.
	EXPECT_EQ(int(v["hex"]), 0x30400);
	EXPECT_EQ(e.get_license_info().size(), 13);
	EXPECT_FALSE(e.get_license_text().empty());

	ReportCapture capture;
	// has_singleton is the quiet question. get_singleton_object treats an unknown name as an
	// error, so it reports it and returns null.
	EXPECT_FALSE(e.has_singleton("NoSuchSingleton"));
	EXPECT_EQ(capture.count(), 0u);
	EXPECT_EQ(e.get_singleton_object("NoSuchSingleton"), nullptr);
	EXPECT_EQ(capture.last().condition, "Condition \"!E\" is true. Returned: nullptr");

	e.set_target_fps(fps);
	e.set_physics_jitter_fix(jitter);
	e.set_time_scale(scale);
}

// ---- _ClassDB ----

TEST(CoreBindClassDB, QueriesAndTheirRecordShapes) {
	_ClassDB c;
	// A class counts as its own parent, and equal names are enough for that, registered or not.
	EXPECT_TRUE(c.is_parent_class("Unregistered", "Unregistered"));
	EXPECT_EQ(String(c.get_parent_class("Object")), "");
	EXPECT_EQ(String(c.get_parent_class("BindTarget")), "Reference");
	EXPECT_EQ(c.get_inheriters_from_class("BindTarget").size(), 0);
	// The list holds the classes below the one asked for, but not that class itself.
	PoolVector<String> under_reference = c.get_inheriters_from_class("Reference");
	bool found = false;
	for (int i = 0; i < under_reference.size(); i++) {
		EXPECT_NE(under_reference[i], "Reference");
		found = found || under_reference[i] == "BindTarget";
	}
	EXPECT_TRUE(found);

	Array methods = c.get_method_list("BindTarget", true);
	ASSERT_GT(methods.size(), 0);
	Dictionary first = methods[0];
	// A method record holds only the name here, while the signal record further down has six keys.
	EXPECT_EQ(first.size(), 1);
	EXPECT_TRUE(first.has("name"));

	Array props = c.get_property_list("BindTarget", true);
	ASSERT_GT(props.size(), 0);
	Dictionary p = props[0];
	List<Variant> keys;
	p.get_key_list(&keys);
	std::string order;
	for (const List<Variant>::Element *E = keys.front(); E; E = E->next()) {
		order += String(E->get()).utf8().get_data() + std::string(" ");
	}
	// Comparing the joined keys checks both which keys there are and the order in which a script
	// would meet them.
	EXPECT_EQ(order, "name class_name type hint hint_string usage ");

	EXPECT_TRUE(c.has_signal("BindTarget", "poked"));
	Dictionary signal = c.get_signal("BindTarget", "poked");
	List<Variant> signal_keys;
	signal.get_key_list(&signal_keys);
	std::string signal_order;
	for (const List<Variant>::Element *E = signal_keys.front(); E; E = E->next()) {
		signal_order += String(E->get()).utf8().get_data() + std::string(" ");
	}
	EXPECT_EQ(signal_order, "name args default_args flags id return ");
	EXPECT_EQ(c.get_signal_list("BindTarget", true).size(), 1);
	EXPECT_GT(c.get_signal_list("BindTarget").size(), 1); // with Object's own
	EXPECT_EQ(String(c.get_signal("BindTarget", "poked")["name"]), "poked");
	EXPECT_TRUE(c.get_signal("BindTarget", "missing").empty());

	Ref<BindTarget> target;
	target.create_new();
	// A write has three outcomes: OK, ERR_INVALID_DATA for a property that exists but cannot be
	// written, and ERR_UNAVAILABLE for an unknown name. A null object, tried below, also gives
	// ERR_UNAVAILABLE.
	EXPECT_EQ(c.set_property(target.ptr(), "level", 5), OK);
	EXPECT_EQ(target->level, 5);
	EXPECT_EQ(c.set_property(target.ptr(), "read_only", 5), ERR_INVALID_DATA);
	EXPECT_EQ(c.set_property(target.ptr(), "not_a_property", 5), ERR_UNAVAILABLE);
	EXPECT_EQ(c.get_property(target.ptr(), "level"), Variant(5));
	// Integer constants can be read through get_property as well, by the object and the constant's
	// name.
	EXPECT_EQ(c.get_property(target.ptr(), "ANSWER"), Variant(42));
	EXPECT_TRUE(c.has_integer_constant("BindTarget", "ANSWER"));
	EXPECT_EQ(String(c.get_category("BindTarget")), "");

	ReportCapture capture;
	// 0 could also be the value of a real constant, so the report is what marks the name as
	// unknown.
	EXPECT_EQ(c.get_integer_constant("BindTarget", "NOPE"), 0);
	EXPECT_EQ(capture.last().condition, "Condition \"!found\" is true. Returned: 0");
	EXPECT_EQ(capture.last().function, "get_integer_constant");
	EXPECT_EQ(c.set_property(nullptr, "level", 1), ERR_UNAVAILABLE);

	// A counted object made by name lives as long as the value holding it.
	Variant made = c.instance("BindTarget");
	ASSERT_EQ(made.get_type(), Variant::OBJECT);
	// The cast gives a plain pointer and adds no count, so the single count checked below is the
	// one held by the Variant.
	BindTarget *bt = Object::cast_to<BindTarget>(made.operator Object *());
	ASSERT_NE(bt, nullptr);
	EXPECT_EQ(bt->get_reference_count(), 1u);
}

// ---- _ResourceLoader, _ResourceSaver ----

TEST(CoreBindResources, NullResourcesAndTheDeprecatedQuery) {
	_ResourceLoader loader;
	_ResourceSaver saver;
	ReportCapture capture;
	EXPECT_EQ(saver.save("/tmp/never_written.res", RES(), 0), ERR_INVALID_PARAMETER);
	EXPECT_EQ(capture.last().condition, "Condition \"p_resource.is_null()\" is true. Returned: ERR_INVALID_PARAMETER");
	EXPECT_EQ(saver.get_recognized_extensions(RES()).size(), 0);
	EXPECT_EQ(capture.last().condition, "Condition \"p_resource.is_null()\" is true. Returned: PoolVector<String>()");
	EXPECT_TRUE(loader.load("/nonexistent/thing.res").is_null());
	// Searches all the reports so far, so it does not matter whether this one was the last that
	// the load made.
	EXPECT_TRUE(capture.has_condition("Condition \"err != OK\" is true. Returned: ret"));
	EXPECT_EQ(loader.get_recognized_extensions_for_type("NoSuchType").size(), 0);
	// Taken here so that the reports of the calls above do not count. The query warns on each call
	// and not just once, so two calls add two.
	size_t before = capture.count();
	EXPECT_FALSE(loader.has("res://nothing"));
	EXPECT_FALSE(loader.has("res://nothing"));
	ASSERT_EQ(capture.count(), before + 2);
	EXPECT_EQ(capture.last().kind, ERR_KIND_WARNING);
	EXPECT_EQ(capture.last().condition, "ResourceLoader.has() is deprecated, please replace it with the equivalent has_cached() or the new exists().");
}

// ---- Wrapper singletons ----

namespace {

// A second wrapper (a test's own, or the registry's sample of a class's defaults) neither
// takes the singleton's place nor leaves the pointer on freed memory when it goes.
template <class T>
void expect_only_the_first_wrapper_is_the_singleton(const char *p_name) {
	// A wrapper may already be registered in this process. If so, it has to stay the singleton
	// throughout; if not, the first object made below takes the place.
	T *const before = T::get_singleton();
	{
		T *first = new_object<T>();
		T *const expected = before ? before : first;
		EXPECT_EQ(T::get_singleton(), expected) << p_name;
		T *second = new_object<T>();
		EXPECT_EQ(T::get_singleton(), expected) << p_name;
		// Freed in this order on purpose: the one that is not the singleton goes first and must
		// leave the pointer alone. Freeing the other then brings back the starting state, null or
		// the earlier wrapper.
		free_object(second);
		EXPECT_EQ(T::get_singleton(), expected) << p_name;
		free_object(first);
	}
	EXPECT_EQ(T::get_singleton(), before) << p_name;
}

} // namespace

// The string only labels a failure. A further wrapper with a singleton pointer needs a line of its
// own here, since the template checks one class at a time.
TEST(CoreBindSingletons, OnlyTheFirstWrapperIsTheSingletonAndClearsOnlyItsOwn) {
	expect_only_the_first_wrapper_is_the_singleton<_OS>("_OS");
	expect_only_the_first_wrapper_is_the_singleton<_Engine>("_Engine");
	expect_only_the_first_wrapper_is_the_singleton<_Geometry>("_Geometry");
	expect_only_the_first_wrapper_is_the_singleton<_Marshalls>("_Marshalls");
	expect_only_the_first_wrapper_is_the_singleton<_JSON>("_JSON");
	expect_only_the_first_wrapper_is_the_singleton<_ResourceLoader>("_ResourceLoader");
	expect_only_the_first_wrapper_is_the_singleton<_ResourceSaver>("_ResourceSaver");
}
