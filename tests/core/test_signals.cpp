/*
 * Pins down how objects connect, emit and disconnect signals: call order, binds, connection flags,
 * results and reports, and what a callback may change while an emission runs. Most tests make an
 * emitter and named targets, connect them and emit; a target's hit method appends a line such as
 * "t hit 1 7" to the process-wide signal_trace(), which is compared with the expected calls. The
 * emitter's list_all_connections() and the target's get_incoming_connections() show whether both
 * ends agree. Targets are called in instance id order, so the order in which a test creates them
 * decides the trace it expects. The closing test works on a shared signal from several threads.
 */
#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <set>
#include <tuple>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/array.h"
#include "core/class_db.h"
#include "core/dictionary.h"
#include "core/message_queue.h"
#include "core/object.h"
#include "core/os/memory.h"
#include "core/reference.h"
#include "tests/core/test_signals_classes.h"
#include "tests/test_utils.h"

namespace {

// Relies on the class being registered under this name, since static_cast checks nothing. The test
// owns the result and releases it with free_object().
SignalEmitter *new_emitter() {
	return static_cast<SignalEmitter *>(ClassDB::instance("SignalEmitter"));
}

// Later targets get higher instance ids, as the first test asserts. The order of these calls is
// therefore the order in which one signal calls its targets.
SignalTarget *new_target(const std::string &p_name) {
	SignalTarget *t = static_cast<SignalTarget *>(ClassDB::instance("SignalTarget"));
	t->name = p_name;
	return t;
}

// An object whose signal objects on any thread connect to, as a server's.
class SharedSignalEmitter : public Object {
	ZARVO_CLASS(SharedSignalEmitter, Object);

protected:
	static void register_methods() { ClassDB::add_signal(get_class_static(), MethodSignature("ping")); }

public:
	// Switched on in the constructor, before another thread can reach the object.
	SharedSignalEmitter() { set_signals_shared(); }
};

// A counted listener that counts what it hears.
class CountedListener : public Reference {
	ZARVO_CLASS(CountedListener, Reference);

protected:
	static void register_methods() { ClassDB::bind_method("heard", &CountedListener::heard); }

public:
	// Shared by all listeners, because most of them are gone again before the test reads the
	// total.
	static inline std::atomic<int> calls{ 0 };
	void heard() { calls++; }
};

class SignalsTest : public ::testing::Test {
protected:
	// Runs once for the suite. The closing test creates SharedSignalEmitter by name, which needs
	// this registration.
	static void SetUpTestSuite() {
		ClassDB::register_class<SharedSignalEmitter>();
		ClassDB::register_class<CountedListener>();
	}
	void SetUp() override { signal_trace().clear(); }
	// Swapping with an empty vector also gives back the buffer, which clear() would keep.
	void TearDown() override { std::vector<std::string>().swap(signal_trace()); }
	const std::vector<std::string> &trace() const { return signal_trace(); }
};

} // namespace

// The second target is connected first and still called second, so connection order plays no part.
// The emitter's own listing follows the same id order.
TEST_F(SignalsTest, TargetsAreCalledByInstanceIdNotConnectionOrder) {
	SignalEmitter *e = new_emitter();
	SignalTarget *first = new_target("first");
	SignalTarget *second = new_target("second");
	ASSERT_LT(first->get_instance_id(), second->get_instance_id());

	EXPECT_EQ(e->connect("fired", second, "hit"), OK);
	EXPECT_EQ(e->connect("fired", first, "hit"), OK);
	EXPECT_EQ(e->emit_signal("fired", 5), OK);
	EXPECT_EQ(trace(), (std::vector<std::string>{ "first hit 5", "second hit 5" }));

	EXPECT_EQ(first->get_incoming_connections().size(), 1);
	List<Object::Connection> all;
	e->list_all_connections(&all);
	ASSERT_EQ(all.size(), 2);
	EXPECT_EQ(all.front()->get().target, first);
	EXPECT_EQ(all.back()->get().target, second);

	free_object(first);
	free_object(second);
	free_object(e);
}

// The values 1 and 2 come from the emission and 7 from the connection, so the method receives 1,
// 2, 7.
TEST_F(SignalsTest, BindsFollowTheEmittedValues) {
	SignalEmitter *e = new_emitter();
	SignalTarget *t = new_target("t");
	Vector<Variant> binds;
	binds.push_back(7);
	ASSERT_EQ(e->connect("fired", t, "hit", binds), OK);
	EXPECT_EQ(e->emit_signal("fired", 1, 2), OK);
	EXPECT_EQ(trace(), (std::vector<std::string>{ "t hit 1 2 7" }));
	free_object(t);
	free_object(e);
}

TEST_F(SignalsTest, EmissionWalksACopyOfTheConnections) {
	SignalEmitter *e = new_emitter();
	SignalTarget *a = new_target("a");
	SignalTarget *b = new_target("b");
	SignalTarget *late = new_target("late");
	e->connect("fired", a, "hit");
	e->connect("fired", b, "hit");
	// a removes b and adds late: this emission still calls b and not late.
	a->on_hit = [&]() {
		e->disconnect("fired", b, "hit");
		e->connect("fired", late, "hit");
		// Cleared so that the second emission does not repeat the disconnect and the connect, both
		// of which would be refused by then.
		a->on_hit = nullptr;
	};
	e->emit_signal("fired");
	EXPECT_EQ(trace(), (std::vector<std::string>{ "a hit", "b hit" }));

	signal_trace().clear();
	e->emit_signal("fired");
	EXPECT_EQ(trace(), (std::vector<std::string>{ "a hit", "late hit" }));

	free_object(a);
	free_object(b);
	free_object(late);
	free_object(e);
}

TEST_F(SignalsTest, TargetFreedByAnEarlierCallbackIsSkippedSilently) {
	SignalEmitter *e = new_emitter();
	SignalTarget *a = new_target("a");
	SignalTarget *b = new_target("b");
	e->connect("fired", a, "hit");
	e->connect("fired", b, "hit");
	// a has the lower id and runs first, so b is freed while this emission still has it to call.
	// The emission has to notice that b is gone: it skips b without a report, returns OK and
	// leaves a's connection in place.
	a->on_hit = [&]() { free_object(b); };
	ReportCapture capture;
	EXPECT_EQ(e->emit_signal("fired"), OK);
	EXPECT_EQ(capture.count(), 0u);
	EXPECT_EQ(trace(), (std::vector<std::string>{ "a hit" }));
	EXPECT_EQ(a->get_incoming_connections().size(), 1);
	free_object(a);
	free_object(e);
}

TEST_F(SignalsTest, OneShotIsRemovedAfterEveryCallbackRan) {
	SignalEmitter *e = new_emitter();
	SignalTarget *a = new_target("a");
	SignalTarget *b = new_target("b");
	e->connect("fired", a, "hit", Vector<Variant>(), Object::CONNECT_ONESHOT);
	e->connect("fired", b, "hit");
	bool connected_during_b = false;
	// b runs after a in the same emission, so it can look whether a's one-shot connection is still
	// there. It is, because one-shot connections are removed after the last callback and not after
	// their own call.
	b->on_hit = [&]() { connected_during_b = e->is_connected("fired", a, "hit"); };
	e->emit_signal("fired");
	EXPECT_TRUE(connected_during_b);
	EXPECT_FALSE(e->is_connected("fired", a, "hit"));
	EXPECT_EQ(a->get_incoming_connections().size(), 0);

	signal_trace().clear();
	e->emit_signal("fired");
	EXPECT_EQ(trace(), (std::vector<std::string>{ "b hit" }));
	free_object(a);
	free_object(b);
	free_object(e);
}

// The count goes 1, 2, 1, 0 over two connects and two disconnects. The target's list shows one
// entry throughout, whatever the count is, and loses it at zero.
TEST_F(SignalsTest, ReferenceCountedConnectionGoesAtTheLastDisconnect) {
	SignalEmitter *e = new_emitter();
	SignalTarget *t = new_target("t");
	const uint32_t counted = Object::CONNECT_REFERENCE_COUNTED;
	EXPECT_EQ(e->connect("fired", t, "hit", Vector<Variant>(), counted), OK);
	EXPECT_EQ(e->connect("fired", t, "hit", Vector<Variant>(), counted), OK);
	EXPECT_EQ(t->get_incoming_connections().size(), 1);
	e->disconnect("fired", t, "hit");
	EXPECT_TRUE(e->is_connected("fired", t, "hit"));
	e->disconnect("fired", t, "hit");
	EXPECT_FALSE(e->is_connected("fired", t, "hit"));
	EXPECT_EQ(t->get_incoming_connections().size(), 0);

	// A forced disconnect ignores the count.
	e->connect("fired", t, "hit", Vector<Variant>(), counted);
	e->connect("fired", t, "hit", Vector<Variant>(), counted);
	// The last argument forces the removal: one call ends a connection whose count is 2.
	e->_disconnect("fired", t, "hit", true);
	EXPECT_FALSE(e->is_connected("fired", t, "hit"));
	free_object(t);
	free_object(e);
}

TEST_F(SignalsTest, DuplicateConnectionFailsAndKeepsTheFirst) {
	SignalEmitter *e = new_emitter();
	SignalTarget *t = new_target("t");
	Vector<Variant> binds;
	binds.push_back(1);
	ASSERT_EQ(e->connect("fired", t, "hit", binds), OK);
	{
		// The scope limits this capture to the refused connect.
		ReportCapture capture;
		Vector<Variant> other;
		other.push_back(2);
		EXPECT_EQ(e->connect("fired", t, "hit", other, Object::CONNECT_ONESHOT), ERR_INVALID_PARAMETER);
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "Method failed. Returning: ERR_INVALID_PARAMETER");
		EXPECT_EQ(capture.last().function, "connect");
		EXPECT_EQ(capture.last().file, "core/object");
		EXPECT_EQ(capture.last().line, 1476);
	}
	e->emit_signal("fired");
	e->emit_signal("fired");
	// Two emissions are needed to show that the first connection is untouched. A bind of 2 would
	// show in the text, and a one-shot flag taken over from the refused call would leave the
	// second emission without a target.
	EXPECT_EQ(trace(), (std::vector<std::string>{ "t hit 1", "t hit 1" }));
	EXPECT_EQ(t->get_incoming_connections().size(), 1);
	free_object(t);
	free_object(e);
}

// Each way an emission can end without a callback has its own result: ERR_UNAVAILABLE without an
// entry for the signal, ERR_CANT_ACQUIRE_RESOURCE while signals are blocked, and OK for an entry
// that has no connections.
TEST_F(SignalsTest, EmitResults) {
	SignalEmitter *e = new_emitter();
	SignalTarget *t = new_target("t");
	ReportCapture capture;

	// Declared but never connected: no entry.
	EXPECT_EQ(e->emit_signal("fired"), ERR_UNAVAILABLE);
	e->connect("fired", t, "hit");
	e->set_block_signals(true);
	EXPECT_EQ(e->emit_signal("fired"), ERR_CANT_ACQUIRE_RESOURCE);
	EXPECT_TRUE(trace().empty());
	e->set_block_signals(false);
	// The last disconnect of a declared signal drops its entry again.
	e->disconnect("fired", t, "hit");
	EXPECT_EQ(e->emit_signal("fired"), ERR_UNAVAILABLE);

	// A user signal keeps its entry, connected or not.
	e->add_user_signal(MethodSignature("custom"));
	EXPECT_EQ(e->emit_signal("custom"), OK);
	e->connect("custom", t, "hit");
	e->disconnect("custom", t, "hit");
	EXPECT_EQ(e->emit_signal("custom"), OK);
	EXPECT_TRUE(e->has_user_signal("custom"));
	// None of these outcomes makes a report, so a caller learns of them from the returned value
	// alone.
	EXPECT_EQ(capture.count(), 0u);
	free_object(t);
	free_object(e);
}

TEST_F(SignalsTest, FailingCallbackIsReportedAndTheOthersStillRun) {
	SignalEmitter *e = new_emitter();
	SignalTarget *a = new_target("a");
	SignalTarget *b = new_target("b");
	// Connecting does not check that the method exists; the mistake shows when the signal is
	// emitted.
	e->connect("fired", a, "no_such_method");
	e->connect("fired", b, "hit");
	ReportCapture capture;
	// The failure of a becomes the result even though b ran afterwards and succeeded.
	EXPECT_EQ(e->emit_signal("fired"), ERR_METHOD_NOT_FOUND);
	EXPECT_EQ(trace(), (std::vector<std::string>{ "b hit" }));
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().function, "emit_signal");
	EXPECT_EQ(capture.last().file, "core/object");
	EXPECT_EQ(capture.last().line, 1238);
	// rfind with position 0 can match only at the start, so this tests the prefix. The wording
	// between the prefix and the final full stop is left open.
	EXPECT_EQ(capture.last().condition.rfind("Error calling method from signal 'fired': ", 0), 0u);
	EXPECT_EQ(capture.last().condition.back(), '.');
	free_object(a);
	free_object(b);
	free_object(e);
}

TEST_F(SignalsTest, MissingMethodOnAnUnregisteredClassIsSilent) {
	SignalEmitter *e = new_emitter();
	// Never post-initialised, so its class never reaches the registry.
	TestUnregistered *t = new_object<TestUnregistered>();
	ASSERT_FALSE(ClassDB::class_exists("TestUnregistered"));
	e->connect("fired", t, "anything");
	ReportCapture capture;
	// The same missing method gives ERR_METHOD_NOT_FOUND and a report when the target's class is
	// registered, as the test before this one shows.
	EXPECT_EQ(e->emit_signal("fired"), OK);
	EXPECT_EQ(capture.count(), 0u);
	free_object(t);
	free_object(e);
}

// A declared signal whose last connection went answers as one never connected (the
// report of a second disconnect, the emission's result, the query), and connects again.
TEST_F(SignalsTest, DeclaredSignalAfterItsLastDisconnect) {
	SignalEmitter *e = new_emitter();
	SignalTarget *t = new_target("t");
	EXPECT_FALSE(e->has_connections("fired"));
	ASSERT_EQ(e->connect("fired", t, "hit"), OK);
	EXPECT_TRUE(e->has_connections("fired"));
	e->disconnect("fired", t, "hit");
	EXPECT_FALSE(e->has_connections("fired"));
	{
		ReportCapture capture;
		e->disconnect("fired", t, "hit");
		// The signal is valid for the class but has no entry any more, and the report says exactly
		// that. The emission and the query that follow stay silent, so the count is still 1 at the
		// end of the block.
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().line, 1532);
		EXPECT_EQ(capture.last().condition, "Condition \"signal_is_valid\" is true.");
		EXPECT_EQ(e->emit_signal("fired", 1), ERR_UNAVAILABLE);
		EXPECT_FALSE(e->is_connected("fired", t, "hit"));
		EXPECT_EQ(capture.count(), 1u);
	}
	EXPECT_TRUE(trace().empty());
	ASSERT_EQ(e->connect("fired", t, "hit"), OK);
	EXPECT_TRUE(e->is_connected("fired", t, "hit"));
	EXPECT_EQ(e->emit_signal("fired", 2), OK);
	EXPECT_EQ(trace(), (std::vector<std::string>{ "t hit 2" }));
	EXPECT_EQ(t->get_incoming_connections().size(), 1);
	free_object(t);
	free_object(e);
}

TEST_F(SignalsTest, ConnectDisconnectAndQueryReports) {
	SignalEmitter *e = new_emitter();
	SignalTarget *t = new_target("t");
	// One refused call and the single report it has to make. The calls are stored as functions so
	// that the loop can give each its own capture.
	struct Case {
		const char *what;
		std::function<void()> run;
		const char *function;
		int line;
		const char *condition;
	};
	Error result = OK;
	// Both start at the opposite of what is expected. At the end they hold what the unknown signal
	// "nothing" answered to connect and to is_connected, the last cases that write to them.
	bool answer = true;
	const std::vector<Case> cases = {
		{ "connect null", [&]() { result = e->connect("fired", nullptr, "hit"); }, "connect", 1444,
				"Parameter \"p_to_object\" is null." },
		{ "connect unknown", [&]() { result = e->connect("nothing", t, "hit"); }, "connect", 1464,
				"Condition \"!signal_is_valid\" is true. Returned: ERR_INVALID_PARAMETER" },
		{ "disconnect null", [&]() { e->disconnect("fired", nullptr, "hit"); }, "_disconnect", 1527,
				"Parameter \"p_to_object\" is null." },
		{ "disconnect valid unconnected", [&]() { e->disconnect("fired", t, "hit"); }, "_disconnect", 1532,
				"Condition \"signal_is_valid\" is true." },
		{ "disconnect unknown", [&]() { e->disconnect("nothing", t, "hit"); }, "_disconnect", 1535,
				"Condition \"!s\" is true." },
		{ "disconnect other method", [&]() { e->disconnect("other", t, "hit2"); }, "_disconnect", 1539,
				"Condition \"!s->slot_map.has(target)\" is true." },
		{ "is_connected null", [&]() { answer = e->is_connected("fired", nullptr, "hit"); }, "is_connected", 1501,
				"Parameter \"p_to_object\" is null." },
		{ "is_connected unknown", [&]() { answer = e->is_connected("nothing", t, "hit"); }, "is_connected", 1513,
				"Method failed. Returning: false" },
		{ "user signal empty", [&]() { e->add_user_signal(MethodSignature("")); }, "add_user_signal", 1115,
				"Condition \"p_signal.name == \"\"\" is true." },
		{ "user signal declared", [&]() { e->add_user_signal(MethodSignature("fired")); }, "add_user_signal", 1116,
				"Condition \"ClassDB::has_signal(get_class_name(), p_signal.name)\" is true." },
		{ "user signal twice", [&]() { e->add_user_signal(MethodSignature("mine")); }, "add_user_signal", 1117,
				"Condition \"signal_map.has(p_signal.name)\" is true." },
	};
	// The table depends on this setup. "other" needs a connection to hit so that removing hit2
	// finds the signal but not the slot, and "mine" has to exist so that adding it again is
	// refused.
	e->connect("other", t, "hit");
	e->add_user_signal(MethodSignature("mine"));
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		ReportCapture capture;
		c.run();
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().function, c.function);
		EXPECT_EQ(capture.last().file, "core/object");
		EXPECT_EQ(capture.last().line, c.line);
		EXPECT_EQ(capture.last().condition, c.condition);
	}
	EXPECT_EQ(result, ERR_INVALID_PARAMETER);
	EXPECT_FALSE(answer);
	// The failed disconnect of hit2 left the connection to hit alone.
	EXPECT_TRUE(e->is_connected("other", t, "hit"));
	// A declared signal without connections answers false without a report.
	ReportCapture capture;
	EXPECT_FALSE(e->is_connected("fired", t, "hit"));
	EXPECT_EQ(capture.count(), 0u);
	free_object(t);
	free_object(e);
}

TEST_F(SignalsTest, SignalQueries) {
	SignalEmitter *e = new_emitter();
	e->add_user_signal(MethodSignature("custom"));
	EXPECT_TRUE(e->has_signal("fired"));
	EXPECT_TRUE(e->has_signal("custom"));
	EXPECT_FALSE(e->has_signal("nothing"));
	EXPECT_FALSE(e->has_user_signal("fired"));
	List<MethodSignature> list;
	e->get_signal_list(&list);
	// At least three: "fired" and "other" of the class, and "custom". The user signal comes at the
	// end of the list.
	ASSERT_GE(list.size(), 3);
	EXPECT_TRUE(list.back()->get().name == "custom");
	free_object(e);
}

TEST_F(SignalsTest, DestroyingEitherSideReleasesBothLists) {
	SignalEmitter *e1 = new_emitter();
	SignalEmitter *e2 = new_emitter();
	SignalTarget *t = new_target("t");
	e1->connect("fired", t, "hit");
	e1->connect("other", t, "hit2", Vector<Variant>(), Object::CONNECT_REFERENCE_COUNTED);
	e2->connect("fired", t, "hit");
	// Two connections from e1 and one from e2. Freeing e2 takes away its own and leaves 2.
	EXPECT_EQ(t->get_incoming_connections().size(), 3);

	free_object(e2);
	EXPECT_EQ(t->get_incoming_connections().size(), 2);

	SignalTarget *t2 = new_target("t2");
	e1->connect("fired", t2, "hit");
	// Freeing a target removes its connections from the emitter, the counted one included. "fired"
	// keeps its entry because t2 is still connected, while "other" loses its last target.
	free_object(t);
	List<Object::Connection> all;
	e1->list_all_connections(&all);
	ASSERT_EQ(all.size(), 1);
	EXPECT_EQ(all.front()->get().target, t2);
	// The class-declared signal whose last target went has no entry any more.
	EXPECT_EQ(e1->emit_signal("other"), ERR_UNAVAILABLE);
	EXPECT_EQ(e1->emit_signal("fired"), OK);
	EXPECT_EQ(trace(), (std::vector<std::string>{ "t2 hit" }));
	free_object(e1);
	EXPECT_EQ(t2->get_incoming_connections().size(), 0);
	free_object(t2);
}

TEST_F(SignalsTest, EmitterFreedByACallbackStopsTheEmission) {
	SignalEmitter *e = new_emitter();
	SignalTarget *a = new_target("a");
	SignalTarget *b = new_target("b");
	// One-shot on purpose: the removal that normally follows the callbacks would have to touch the
	// emitter, which is gone by then.
	e->connect("fired", a, "hit", Vector<Variant>(), Object::CONNECT_ONESHOT);
	e->connect("fired", b, "hit");
	// Taken before the emission, because the pointer may not be used once the callback has freed
	// the emitter. The lookup by id then proves that it is gone.
	const ObjectID emitter_id = e->get_instance_id();
	a->on_hit = [&]() { free_object(e); };
	ReportCapture capture;
	EXPECT_EQ(e->emit_signal("fired"), OK);
	EXPECT_EQ(ObjectDB::get_instance(emitter_id), nullptr);
	// The destructor says what happened; nothing else runs on the freed emitter.
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().function, "~Object");
	// b was connected when the emission began but is not called, since freeing the emitter ends
	// the emission. Both targets have lost their incoming entries too.
	EXPECT_EQ(trace(), (std::vector<std::string>{ "a hit" }));
	EXPECT_EQ(a->get_incoming_connections().size(), 0);
	EXPECT_EQ(b->get_incoming_connections().size(), 0);
	free_object(a);
	free_object(b);
}

TEST_F(SignalsTest, RecursiveEmissionOfTheSameSignal) {
	SignalEmitter *e = new_emitter();
	SignalTarget *t = new_target("t");
	e->connect("fired", t, "hit");
	int depth = 0;
	// Every hit raises depth and emits again while it is below 3. The first hit emits 1, the
	// second emits 2, and the third raises depth to 3 and stops.
	t->on_hit = [&]() {
		if (++depth < 3) {
			e->emit_signal("fired", depth);
		}
	};
	e->emit_signal("fired", 0);
	// The lines appear outermost first, so a target writes its line before it runs on_hit.
	EXPECT_EQ(trace(), (std::vector<std::string>{ "t hit 0", "t hit 1", "t hit 2" }));
	free_object(t);
	free_object(e);
}

TEST_F(SignalsTest, DeferredConnectionRunsAtTheFlushWhileTheTargetLives) {
	// Deferred calls wait here until flush(), so the queue is created before the emission.
	MessageQueue queue;
	SignalEmitter *e = new_emitter();
	SignalTarget *kept = new_target("kept");
	SignalTarget *gone = new_target("gone");
	Vector<Variant> binds;
	binds.push_back("b");
	e->connect("fired", kept, "hit", binds, Object::CONNECT_DEFERRED);
	e->connect("fired", gone, "hit", Vector<Variant>(), Object::CONNECT_DEFERRED);
	EXPECT_EQ(e->emit_signal("fired", 3), OK);
	EXPECT_TRUE(trace().empty());
	// Freed between the emission and the flush: its waiting call is dropped and only kept is
	// called. The bind "b" still follows the emitted 3.
	free_object(gone);
	queue.flush();
	EXPECT_EQ(trace(), (std::vector<std::string>{ "kept hit 3 b" }));
	free_object(kept);
	free_object(e);
}

TEST_F(SignalsTest, DeferredFailingCallIsReported) {
	MessageQueue queue;
	SignalEmitter *e = new_emitter();
	SignalTarget *t = new_target("t");
	e->connect("fired", t, "no_such_method", Vector<Variant>(), Object::CONNECT_DEFERRED);
	e->emit_signal("fired");
	// The capture starts after the emission because the failure appears only when the queue runs.
	// The report then names the queue's function and not emit_signal.
	ReportCapture capture;
	queue.flush();
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().function, "_call_function");
	EXPECT_EQ(capture.last().condition.rfind("Error calling deferred method: ", 0), 0u);
	free_object(t);
	free_object(e);
}

TEST_F(SignalsTest, SignalsOfTheAttachedScript) {
	SignalEmitter *e = new_emitter();
	SignalTarget *t = new_target("t");
	Ref<SignalScript> script;
	script.create_new();
	ReportCapture capture;
	// Without the script the name is unknown to the emitter, so this connect is refused and makes
	// the first of the two reports counted at the end.
	EXPECT_EQ(e->connect("script_sig", t, "hit"), ERR_INVALID_PARAMETER);
	e->set_script(RefPtr::share(script.ptr()));
	EXPECT_TRUE(e->has_signal("script_sig"));
	List<MethodSignature> list;
	e->get_signal_list(&list);
	// The attached script's signals are listed ahead of the others.
	EXPECT_TRUE(list.front()->get().name == "script_sig");

	EXPECT_EQ(e->connect("script_sig", t, "hit"), OK);
	// The entry made by the connection blocks a user signal of the same name.
	e->add_user_signal(MethodSignature("script_sig"));
	EXPECT_EQ(capture.last().line, 1117);
	// A script signal's entry stays when its last connection goes.
	e->disconnect("script_sig", t, "hit");
	// This differs from a signal declared by the class, which answers ERR_UNAVAILABLE once its
	// last connection is gone.
	EXPECT_EQ(e->emit_signal("script_sig"), OK);
	// The connect before the script was attached and the refused user signal; attaching,
	// disconnecting and emitting added none.
	EXPECT_EQ(capture.count(), 2u);
	e->set_script(RefPtr());
	free_object(t);
	free_object(e);
}

TEST_F(SignalsTest, MethodsOfOneTargetFollowTheNameOrder) {
	SignalEmitter *e = new_emitter();
	SignalTarget *t = new_target("t");
	const StringName hit = "hit", hit2 = "hit2";
	e->connect("fired", t, hit2);
	e->connect("fired", t, hit);
	e->emit_signal("fired");
	// The expected order is taken from StringName's own comparison and not assumed to be
	// alphabetical. Connecting hit2 first keeps connection order from passing as name order when
	// hit is the smaller one.
	const std::vector<std::string> expected = hit < hit2 ? std::vector<std::string>{ "t hit", "t hit2" }
														 : std::vector<std::string>{ "t hit2", "t hit" };
	EXPECT_EQ(trace(), expected);
	free_object(t);
	free_object(e);
}

// Through removals and new connections, a target's incoming list follows the order the
// connections were made in, and carries each connection's flags and binds.
TEST_F(SignalsTest, IncomingConnectionsListInConnectionOrderThroughRemovals) {
	SignalEmitter *e1 = new_emitter();
	SignalEmitter *e2 = new_emitter();
	SignalTarget *t = new_target("t");
	// Writes each incoming connection as source, signal, method, flags and binds. "e2 fired hit 2
	// 7" is a connection from e2 with flags 2, which is CONNECT_PERSIST, and the bind 7.
	auto listing = [&]() {
		std::vector<std::string> out;
		const List<Object::Connection> &incoming = t->get_incoming_connections();
		for (const List<Object::Connection>::Element *E = incoming.front(); E; E = E->next()) {
			const Object::Connection &c = E->get();
			EXPECT_EQ(c.target, t);
			std::string line = std::string(c.source == e1 ? "e1 " : c.source == e2 ? "e2 " : "? ") +
					String(c.signal).utf8().get_data() + " " + String(c.method).utf8().get_data() + " " +
					std::to_string(c.flags);
			for (int i = 0; i < c.binds.size(); i++) {
				line += " " + std::to_string(int64_t(c.binds[i]));
			}
			out.push_back(line);
		}
		return out;
	};
	Vector<Variant> binds;
	binds.push_back(7);
	ASSERT_EQ(e1->connect("fired", t, "hit"), OK);
	ASSERT_EQ(e2->connect("fired", t, "hit", binds, Object::CONNECT_PERSIST), OK);
	ASSERT_EQ(e1->connect("other", t, "hit2"), OK);
	EXPECT_EQ(listing(), (std::vector<std::string>{ "e1 fired hit 0", "e2 fired hit 2 7", "e1 other hit2 0" }));

	e2->disconnect("fired", t, "hit");
	EXPECT_EQ(listing(), (std::vector<std::string>{ "e1 fired hit 0", "e1 other hit2 0" }));
	// Takes the place the removed entry left, and still comes last.
	ASSERT_EQ(e2->connect("other", t, "hit", binds), OK);
	e1->disconnect("fired", t, "hit");
	ASSERT_EQ(e1->connect("fired", t, "hit2"), OK);
	// Removing and remaking the connection from e1's "fired" puts it at the end, although that
	// signal was the first one connected. Its old place is not given back.
	EXPECT_EQ(listing(), (std::vector<std::string>{ "e1 other hit2 0", "e2 other hit 0 7", "e1 fired hit2 0" }));

	// Frees the source of two entries, one on each side of e2's. The entry between them has to
	// survive with its bind.
	free_object(e1);
	EXPECT_EQ(listing(), (std::vector<std::string>{ "e2 other hit 0 7" }));
	free_object(t);
	List<Object::Connection> all;
	e2->list_all_connections(&all);
	EXPECT_EQ(all.size(), 0);
	free_object(e2);
}

// Most of many connections go and others come: the connections left are still found,
// called in id order, and removed.
TEST_F(SignalsTest, ManyTargetsLeaveAndReturn) {
	SignalEmitter *e = new_emitter();
	std::vector<SignalTarget *> targets;
	for (int i = 0; i < 12; i++) {
		targets.push_back(new_target("t" + std::to_string(i)));
	}
	// Connected from the highest id to the lowest, so a trace in ascending order cannot come from
	// the connection order.
	for (int i = 11; i >= 0; i--) {
		ASSERT_EQ(e->connect("fired", targets[i], "hit"), OK);
	}
	// Removes ten of the twelve and leaves t3 and t8, neither of which is at an end of the range.
	for (int i = 0; i < 12; i++) {
		if (i != 3 && i != 8) {
			e->disconnect("fired", targets[i], "hit");
		}
	}
	EXPECT_EQ(e->emit_signal("fired", 1), OK);
	EXPECT_EQ(trace(), (std::vector<std::string>{ "t3 hit 1", "t8 hit 1" }));
	signal_trace().clear();

	ASSERT_EQ(e->connect("fired", targets[10], "hit"), OK);
	ASSERT_EQ(e->connect("fired", targets[0], "hit"), OK);
	ASSERT_EQ(e->connect("fired", targets[5], "hit"), OK);
	EXPECT_FALSE(e->is_connected("fired", targets[4], "hit"));
	EXPECT_EQ(e->emit_signal("fired", 2), OK);
	// The targets were added again as 10, 0, 5 and are called in id order between the two that
	// stayed. t10 comes last, whereas sorting by name would put it before t3.
	EXPECT_EQ(trace(), (std::vector<std::string>{ "t0 hit 2", "t3 hit 2", "t5 hit 2", "t8 hit 2", "t10 hit 2" }));

	// Removes them in no particular order, to show that each is still found at its place. Once the
	// fifth is gone, the signal has no entry left.
	for (int i : { 8, 0, 10, 3, 5 }) {
		e->disconnect("fired", targets[i], "hit");
		EXPECT_EQ(targets[i]->get_incoming_connections().size(), 0);
	}
	EXPECT_FALSE(e->has_connections("fired"));
	EXPECT_EQ(e->emit_signal("fired", 3), ERR_UNAVAILABLE);
	for (SignalTarget *t : targets) {
		free_object(t);
	}
	free_object(e);
}

// A signal's only connection, rewritten by its own callback (a second target moves it out
// of its place, then it is removed and made again with other binds): this emission still
// calls it once with the binds it had, the next one calls what is there then.
TEST_F(SignalsTest, ASingleConnectionRewrittenByItsCallback) {
	SignalEmitter *e = new_emitter();
	SignalTarget *a = new_target("a");
	SignalTarget *b = new_target("b");
	Vector<Variant> seven, eight;
	seven.push_back(7);
	eight.push_back(8);
	ASSERT_EQ(e->connect("fired", a, "hit", seven), OK);
	a->on_hit = [&]() {
		a->on_hit = nullptr;
		// A failed ASSERT here leaves only the lambda, not the whole test, but it is still
		// recorded as a failure.
		ASSERT_EQ(e->connect("fired", b, "hit"), OK);
		e->disconnect("fired", a, "hit");
		ASSERT_EQ(e->connect("fired", a, "hit", eight), OK);
	};
	EXPECT_EQ(e->emit_signal("fired", 1), OK);
	// b joined too late for this emission, and a still receives its old bind 7 although the stored
	// connection already carries 8.
	EXPECT_EQ(trace(), (std::vector<std::string>{ "a hit 1 7" }));

	signal_trace().clear();
	EXPECT_EQ(e->emit_signal("fired", 2), OK);
	EXPECT_EQ(trace(), (std::vector<std::string>{ "a hit 2 8", "b hit 2" }));

	// A one-shot only connection that a second target moved during its call still goes.
	e->disconnect("fired", a, "hit");
	e->disconnect("fired", b, "hit");
	// a is the signal's only connection again, now as one-shot. Its callback then adds b, so the
	// removal after the call has to find a wherever it lies by that time.
	ASSERT_EQ(e->connect("fired", a, "hit", eight, Object::CONNECT_ONESHOT), OK);
	a->on_hit = [&]() {
		a->on_hit = nullptr;
		ASSERT_EQ(e->connect("fired", b, "hit"), OK);
	};
	signal_trace().clear();
	EXPECT_EQ(e->emit_signal("fired", 5), OK);
	EXPECT_EQ(trace(), (std::vector<std::string>{ "a hit 5 8" }));
	EXPECT_FALSE(e->is_connected("fired", a, "hit"));
	EXPECT_TRUE(e->is_connected("fired", b, "hit"));
	// Connects a again without the one-shot flag, so that removing b next leaves a as the only
	// connection for the last case.
	ASSERT_EQ(e->connect("fired", a, "hit", eight), OK);

	// The only connection removing itself takes the object's last signal entry with it.
	e->disconnect("fired", b, "hit");
	// The emission has to get through its only connection being removed during the call: it still
	// returns OK, and just the following one answers ERR_UNAVAILABLE.
	a->on_hit = [&]() { e->disconnect("fired", a, "hit"); };
	signal_trace().clear();
	EXPECT_EQ(e->emit_signal("fired", 3), OK);
	EXPECT_EQ(trace(), (std::vector<std::string>{ "a hit 3 8" }));
	EXPECT_FALSE(e->has_connections("fired"));
	EXPECT_EQ(e->emit_signal("fired", 4), ERR_UNAVAILABLE);
	EXPECT_EQ(a->get_incoming_connections().size(), 0);
	free_object(a);
	free_object(b);
	free_object(e);
}

// A connection keeps its count, flags and binds when a second one moves it, and when the
// others leave it alone again; a one-shot single connection goes after its call.
TEST_F(SignalsTest, ConnectionsKeepTheirStateWhenTheSlotsMove) {
	SignalEmitter *e = new_emitter();
	SignalTarget *a = new_target("a");
	SignalTarget *b = new_target("b");
	Vector<Variant> five;
	five.push_back(5);
	// Writes each connection as target name, flags and binds. "a 8 5" means target a, flags 8,
	// which is CONNECT_REFERENCE_COUNTED, and the bind 5.
	auto described = [&]() {
		std::vector<std::string> out;
		List<Object::Connection> all;
		e->list_all_connections(&all);
		for (const List<Object::Connection>::Element *E = all.front(); E; E = E->next()) {
			const Object::Connection &c = E->get();
			// The downcast holds because this test connects SignalTarget objects and nothing else.
			std::string line = static_cast<SignalTarget *>(c.target)->name + " " + std::to_string(c.flags);
			for (int i = 0; i < c.binds.size(); i++) {
				line += " " + std::to_string(int64_t(c.binds[i]));
			}
			out.push_back(line);
		}
		return out;
	};
	ASSERT_EQ(e->connect("fired", a, "hit", five, Object::CONNECT_REFERENCE_COUNTED), OK);
	ASSERT_EQ(e->connect("fired", a, "hit", five, Object::CONNECT_REFERENCE_COUNTED), OK);
	EXPECT_EQ(described(), (std::vector<std::string>{ "a 8 5" }));
	ASSERT_EQ(e->connect("fired", b, "hit", Vector<Variant>(), Object::CONNECT_PERSIST), OK);
	EXPECT_EQ(described(), (std::vector<std::string>{ "a 8 5", "b 2" }));
	// The count was 2 before b was connected. That a stays connected after this and goes at its
	// second disconnect further down shows that the count came through the move.
	e->disconnect("fired", a, "hit");
	EXPECT_TRUE(e->is_connected("fired", a, "hit"));
	e->disconnect("fired", b, "hit");
	EXPECT_EQ(described(), (std::vector<std::string>{ "a 8 5" }));
	const List<Object::Connection> &incoming = a->get_incoming_connections();
	ASSERT_EQ(incoming.size(), 1);
	EXPECT_EQ(incoming.front()->get().flags, uint32_t(Object::CONNECT_REFERENCE_COUNTED));
	ASSERT_EQ(incoming.front()->get().binds.size(), 1);
	EXPECT_EQ(int64_t(incoming.front()->get().binds[0]), 5);
	e->disconnect("fired", a, "hit");
	EXPECT_FALSE(e->has_connections("fired"));

	ASSERT_EQ(e->connect("fired", b, "hit", five, Object::CONNECT_ONESHOT), OK);
	EXPECT_EQ(e->emit_signal("fired", 1), OK);
	EXPECT_EQ(e->emit_signal("fired", 2), ERR_UNAVAILABLE);
	// Only the emission with 1 reached b. The one-shot connection went after that call and took
	// the signal's entry with it, so the second emission found nothing.
	EXPECT_EQ(trace(), (std::vector<std::string>{ "b hit 1 5" }));
	EXPECT_EQ(b->get_incoming_connections().size(), 0);
	free_object(a);
	free_object(b);
	free_object(e);
}

// An object that lives on holds nothing for signals whose connections are gone, whichever
// left last and however many there were; a user signal's entry stays with the object.
TEST_F(SignalsTest, LivingObjectsKeepNothingOfGoneConnections) {
	SignalEmitter *e = new_emitter();
	std::vector<SignalTarget *> targets;
	for (int i = 0; i < 4; i++) {
		targets.push_back(new_target("t" + std::to_string(i)));
	}
	// Taken once the targets exist and before anything is connected. Whatever the connections
	// leave behind shows up as a difference from this number.
	const uint64_t before = Memory::get_live_blocks();
	// Removal in connection order, in reverse and mixed. Indices that were not connected are
	// skipped, so one table serves one to four targets: with two connected, the last row removes 1
	// and then 0.
	const int orders[][4] = { { 0, 1, 2, 3 }, { 3, 2, 1, 0 }, { 1, 3, 0, 2 } };
	for (int connected = 1; connected <= 4; connected++) {
		for (const auto &order : orders) {
			for (int i = 0; i < connected; i++) {
				ASSERT_EQ(e->connect("fired", targets[i], "hit"), OK);
				ASSERT_EQ(e->connect("other", targets[i], "hit2"), OK);
			}
			for (int i : order) {
				if (i < connected) {
					e->disconnect("other", targets[i], "hit2");
					e->disconnect("fired", targets[i], "hit");
				}
			}
			EXPECT_EQ(Memory::get_live_blocks(), before) << connected;
		}
	}
	// A user signal's entry, and the room its connections had, stay; nothing more comes
	// from connecting it again.
	e->add_user_signal(MethodSignature("custom"));
	EXPECT_GT(Memory::get_live_blocks(), before);
	uint64_t with_user_signal = 0;
	for (int round = 0; round < 3; round++) {
		ASSERT_EQ(e->connect("custom", targets[0], "hit"), OK);
		ASSERT_EQ(e->connect("fired", targets[1], "hit"), OK);
		ASSERT_EQ(e->connect("other", targets[2], "hit"), OK);
		e->disconnect("fired", targets[1], "hit");
		e->disconnect("custom", targets[0], "hit");
		e->disconnect("other", targets[2], "hit");
		// The first round sets the number to compare with, since the room kept for "custom"
		// appears with its first connection. Later rounds must not go above or below it.
		if (round == 0) {
			with_user_signal = Memory::get_live_blocks();
		}
		EXPECT_EQ(Memory::get_live_blocks(), with_user_signal) << round;
	}
	EXPECT_TRUE(e->has_user_signal("custom"));
	EXPECT_EQ(e->emit_signal("custom"), OK);
	// The kept entry still takes a new target and calls it.
	ASSERT_EQ(e->connect("custom", targets[2], "hit"), OK);
	EXPECT_EQ(e->emit_signal("custom", 6), OK);
	EXPECT_EQ(trace(), (std::vector<std::string>{ "t2 hit 6" }));
	for (SignalTarget *t : targets) {
		free_object(t);
	}
	free_object(e);
}

namespace {

// Each default is the opposite of the answer the test expects, so a setup that did not run makes
// the test fail.
struct LateSignalAnswers {
	bool emitter_before = true;
	bool target_after = false;
	bool emitter_with_target_only = true;
};
// Global because the static suite setup has no fixture object to keep the answers in.
LateSignalAnswers late_answers;

// A class learns a signal after it was asked for in vain. The registry keeps what it is
// given for good, so the changes are made before the test's leak count starts.
class SignalDeclaredLaterTest : public SignalsTest {
protected:
	// The order matters. The emitter's class is asked before the signal exists anywhere, both are
	// asked while only the target's class declares it, and then the emitter's class receives it.
	// Declaring it there any earlier would hide a remembered refusal or an answer borrowed from
	// the other class.
	static void SetUpTestSuite() {
		late_answers.emitter_before = ClassDB::has_signal("SignalEmitter", "declared_later");
		ClassDB::add_signal("SignalTarget", MethodSignature("declared_later"));
		late_answers.target_after = ClassDB::has_signal("SignalTarget", "declared_later");
		late_answers.emitter_with_target_only = ClassDB::has_signal("SignalEmitter", "declared_later");
		ClassDB::add_signal("SignalEmitter", MethodSignature("declared_later"));
	}
};

} // namespace

// The refusal is not remembered, and the answer known for one class is not lent to another.
TEST_F(SignalDeclaredLaterTest, RefusalIsNotRemembered) {
	EXPECT_FALSE(late_answers.emitter_before);
	EXPECT_TRUE(late_answers.target_after);
	EXPECT_FALSE(late_answers.emitter_with_target_only);
	SignalEmitter *e = new_emitter();
	SignalTarget *t = new_target("t");
	// The same question was answered with false twice before the declaration, so a stored refusal
	// would show here.
	EXPECT_TRUE(e->has_signal("declared_later"));
	EXPECT_EQ(e->connect("declared_later", t, "hit"), OK);
	EXPECT_EQ(e->emit_signal("declared_later", 4), OK);
	EXPECT_EQ(trace(), (std::vector<std::string>{ "t hit 4" }));
	free_object(t);
	free_object(e);
}

// Names made at run time and held by nothing but the connections: the emission keeps the
// name it was given while a callback changes the caller's copy (the failure report and the
// one-shot removal still name the emitted signal), and the target's list reads the names
// from the connection after the caller's copies are gone, whichever side goes first.
TEST_F(SignalsTest, NamesHeldOnlyByTheConnections) {
	// The first round also makes what the first report needs once.
	uint64_t after_first_round = 0;
	for (int round = 0; round < 4; round++) {
		SCOPED_TRACE(round);
		// Even rounds free the emitter first and odd rounds the target. The number is also part of
		// the names, so rounds 0 and 2 make the same names anew.
		const int target_goes_first = round % 2;
		SignalEmitter *e = new_emitter();
		SignalTarget *a = new_target("a");
		SignalTarget *b = new_target("b");
		const String signal_text = String("run_time_signal_") + String::from_int64(target_goes_first);
		const String method_text = String("run_time_method_") + String::from_int64(target_goes_first);
		// On the heap so that the test can end the life of the caller's copy while the connections
		// still exist.
		StringName *emitted = new StringName(signal_text);
		e->add_user_signal(MethodSignature(signal_text));
		ASSERT_EQ(e->connect(*emitted, a, "hit", Vector<Variant>(), Object::CONNECT_ONESHOT), OK);
		// No such method exists on the target. b therefore fails, and its report has to name the
		// signal.
		ASSERT_EQ(e->connect(*emitted, b, StringName(method_text)), OK);
		// a runs before b and overwrites the very name that was passed to emit_signal. The report
		// about b and the removal of a's one-shot connection both come later and still need the
		// original.
		a->on_hit = [&]() { *emitted = StringName("another_signal_name"); };
		{
			ReportCapture capture;
			EXPECT_EQ(e->emit_signal(*emitted, 5), ERR_METHOD_NOT_FOUND);
			ASSERT_EQ(capture.count(), 1u);
			const std::string expected = "Error calling method from signal '" + std::string(signal_text.utf8().get_data()) + "': ";
			EXPECT_EQ(capture.last().condition.rfind(expected, 0), 0u) << capture.last().condition;
		}
		EXPECT_EQ(trace(), (std::vector<std::string>{ "a hit 5" }));
		signal_trace().clear();
		delete emitted;
		EXPECT_FALSE(e->is_connected(StringName(signal_text), a, "hit"));
		EXPECT_TRUE(e->is_connected(StringName(signal_text), b, StringName(method_text)));
		EXPECT_EQ(a->get_incoming_connections().size(), 0);
		const List<Object::Connection> &incoming = b->get_incoming_connections();
		ASSERT_EQ(incoming.size(), 1);
		EXPECT_TRUE(incoming.front()->get().signal == signal_text);
		EXPECT_TRUE(incoming.front()->get().method == method_text);
		// Goes through the bound method as well, which answers with dictionaries, so the names are
		// read from the connection in both forms.
		const Array listed = b->call("get_incoming_connections");
		ASSERT_EQ(listed.size(), 1);
		Dictionary entry = listed[0];
		EXPECT_EQ(String(entry["signal_name"]), signal_text);
		EXPECT_EQ(String(entry["method_name"]), method_text);
		if (target_goes_first) {
			free_object(b);
			List<Object::Connection> all;
			e->list_all_connections(&all);
			EXPECT_EQ(all.size(), 0);
			free_object(e);
		} else {
			free_object(e);
			EXPECT_EQ(b->get_incoming_connections().size(), 0);
			free_object(b);
		}
		free_object(a);
		// Every name made in a round goes with the connections that held it.
		if (round == 0) {
			after_first_round = Memory::get_live_blocks();
		} else {
			EXPECT_EQ(Memory::get_live_blocks(), after_first_round);
		}
	}
}

// User signals keep their descriptions while other signals' entries of the object come
// and go. Everything goes with the object.
TEST_F(SignalsTest, UserSignalsKeepTheirDescriptionsWhenTheirEntriesMove) {
	SignalTarget *t = new_target("t");
	// The first round also makes what the registry's queries keep once.
	uint64_t after_first_round = 0;
	for (int round = 0; round < 3; round++) {
		SCOPED_TRACE(round);
		signal_trace().clear();
		SignalEmitter *e = new_emitter();
		// Connected before the user signals are added and removed after them, so that its entry
		// appears and goes around theirs.
		ASSERT_EQ(e->connect("fired", t, "hit"), OK);
		e->add_user_signal(MethodSignature("first_user", PropertyInfo(Variant::INT, "n")));
		e->add_user_signal(MethodSignature("second_user", PropertyInfo(Variant::STRING, "s"), PropertyInfo(Variant::INT, "k")));
		e->add_user_signal(MethodSignature("third_user"));
		// Gives one of the user signals a connection, to show that its target, and not just its
		// description, survives the removal of "fired".
		ASSERT_EQ(e->connect("third_user", t, "hit2"), OK);
		e->disconnect("fired", t, "hit");

		std::vector<std::string> listed;
		List<MethodSignature> signals;
		e->get_signal_list(&signals);
		for (const List<MethodSignature>::Element *E = signals.front(); E; E = E->next()) {
			const MethodSignature &m = E->get();
			// The list also holds the class's own signals, which are left out here.
			if (!e->has_user_signal(StringName(m.name))) {
				continue;
			}
			// Writes the name and then each argument as name and type number. The expected lines
			// take their numbers from the same enum, so its values may change without breaking the
			// test.
			std::string line = m.name.utf8().get_data();
			for (const List<PropertyInfo>::Element *A = m.arguments.front(); A; A = A->next()) {
				line += " " + std::string(A->get().name.utf8().get_data()) + ":" + std::to_string(int(A->get().type));
			}
			listed.push_back(line);
		}
		// Sorted because this test is about the descriptions and not about the order in which they
		// are listed.
		std::sort(listed.begin(), listed.end());
		EXPECT_EQ(listed, (std::vector<std::string>{ "first_user n:" + std::to_string(int(Variant::INT)), "second_user s:" + std::to_string(int(Variant::STRING)) + " k:" + std::to_string(int(Variant::INT)), "third_user" }));
		EXPECT_FALSE(e->has_user_signal("fired"));
		EXPECT_EQ(e->emit_signal("third_user", 4), OK);
		EXPECT_EQ(trace(), (std::vector<std::string>{ "t hit2 4" }));
		free_object(e);
		EXPECT_EQ(t->get_incoming_connections().size(), 0);
		if (round == 0) {
			after_first_round = Memory::get_live_blocks();
		} else {
			EXPECT_EQ(Memory::get_live_blocks(), after_first_round);
		}
	}
	free_object(t);
}

// An emitter's connections of every signal lie in one table, signal after signal: adding
// to or removing from one signal moves the places of the others. After every step of a
// long mixed sequence over four signals (two of the class, two of the user), each
// signal's listing, emission order, is_connected answers and every target's incoming
// count agree with a plain model of what is connected.
TEST_F(SignalsTest, MixedConnectionsOfSeveralSignalsStayApart) {
	SignalEmitter *e = new_emitter();
	e->add_user_signal(MethodSignature("u1"));
	e->add_user_signal(MethodSignature("u2"));
	std::vector<SignalTarget *> targets;
	for (int i = 0; i < 5; i++) {
		targets.push_back(new_target("t" + std::to_string(i)));
	}
	const char *signals[] = { "fired", "other", "u1", "u2" };
	const char *methods[] = { "hit", "hit2" };
	// (signal, target, method) of every connection made and not removed.
	std::set<std::tuple<int, int, int>> model;
	// A fixed seed gives the same 400 steps on every run, so a step number printed by a failure
	// can be reached again.
	uint32_t seed = 12345;
	auto next = [&](uint32_t p_range) {
		// Unsigned arithmetic wraps around, as this kind of generator needs. The upper half of the
		// state is used because its low bits repeat after short periods.
		seed = seed * 1103515245u + 12345u;
		return (seed >> 16) % p_range;
	};
	for (int step = 0; step < 400; step++) {
		const int sig = int(next(4));
		const int target = int(next(5));
		const int method = int(next(2));
		const std::tuple<int, int, int> c(sig, target, method);
		// A drawn connection that exists is removed and one that does not is made, so the table
		// keeps growing and shrinking.
		if (model.count(c)) {
			e->disconnect(signals[sig], targets[target], methods[method]);
			model.erase(c);
		} else {
			ASSERT_EQ(e->connect(signals[sig], targets[target], methods[method]), OK) << step;
			model.insert(c);
		}

		List<Object::Connection> all;
		e->list_all_connections(&all);
		std::set<std::tuple<int, int, int>> listed;
		// The calls each signal should make, collected in listing order with this step's number as
		// the emitted value. It is compared with the trace further down.
		std::map<int, std::vector<std::string>> expected_calls;
		ObjectID previous_id = 0;
		std::string previous_signal;
		for (const List<Object::Connection>::Element *E = all.front(); E; E = E->next()) {
			const Object::Connection &conn = E->get();
			ASSERT_EQ(conn.source, e);
			const std::string signal_name = String(conn.signal).utf8().get_data();
			// A name that is not among the four gives index 4, which the next check stops before
			// it can be used as an index. Targets are looked up the same way, with 5 for not
			// found.
			const int s = int(std::find_if(std::begin(signals), std::end(signals), [&](const char *n) { return signal_name == n; }) - std::begin(signals));
			ASSERT_LT(s, 4) << signal_name;
			const int t = int(std::find(targets.begin(), targets.end(), conn.target) - targets.begin());
			ASSERT_LT(t, 5);
			const int m = conn.method == StringName("hit") ? 0 : 1;
			listed.insert({ s, t, m });
			// Within a signal, targets come in ascending id order.
			if (signal_name == previous_signal) {
				// Equal ids are allowed because one target may be connected to the signal with
				// both methods.
				EXPECT_LE(previous_id, conn.target->get_instance_id()) << step;
			}
			previous_signal = signal_name;
			previous_id = conn.target->get_instance_id();
			expected_calls[s].push_back(targets[t]->name + " " + methods[m] + " " + std::to_string(step));
		}
		ASSERT_EQ(listed, model) << step;
		for (int t = 0; t < 5; t++) {
			int incoming = 0;
			for (const auto &m : model) {
				// The comparison adds 1 for each modelled connection that ends at this target.
				incoming += std::get<1>(m) == t;
			}
			EXPECT_EQ(targets[t]->get_incoming_connections().size(), incoming) << step;
		}
		// Every few steps, each signal calls exactly its own connections.
		if (step % 7 == 0) {
			for (int s = 0; s < 4; s++) {
				signal_trace().clear();
				// The result is ignored, because a class signal without connections answers
				// ERR_UNAVAILABLE. Its expected list is empty then, and so is the trace.
				e->emit_signal(signals[s], step);
				EXPECT_EQ(trace(), expected_calls[s]) << step << " " << signals[s];
				// Asks all four signals about the target and method drawn in this step, so a
				// connection that belongs to a neighbouring signal would show as a wrong answer.
				EXPECT_EQ(e->is_connected(signals[s], targets[target], methods[method]),
						model.count({ s, target, method }) > 0);
			}
		}
	}
	// The targets are freed while connections may still exist. Their destruction alone has to
	// empty the emitter's table.
	for (SignalTarget *t : targets) {
		free_object(t);
	}
	List<Object::Connection> all;
	e->list_all_connections(&all);
	EXPECT_EQ(all.size(), 0);
	free_object(e);
}

// A callback of one signal changes the connections of the emitter's other signal, and
// removes a connection of the signal being emitted: the emission still calls what was
// connected when it began, and the other signal then calls what the callback left.
TEST_F(SignalsTest, ACallbackReshapingAnotherSignalLeavesTheEmissionAsItBegan) {
	SignalEmitter *e = new_emitter();
	SignalTarget *a = new_target("a");
	SignalTarget *b = new_target("b");
	SignalTarget *c = new_target("c");
	ASSERT_EQ(e->connect("fired", a, "hit"), OK);
	ASSERT_EQ(e->connect("fired", b, "hit"), OK);
	ASSERT_EQ(e->connect("other", a, "hit"), OK);
	ASSERT_EQ(e->connect("other", b, "hit"), OK);
	// Runs during the first emission of "fired", once only. It touches both signals, in an order
	// that adds to and removes from each of them.
	a->on_hit = [&]() {
		a->on_hit = nullptr;
		e->disconnect("fired", b, "hit");
		ASSERT_EQ(e->connect("other", c, "hit"), OK);
		e->disconnect("other", a, "hit");
		ASSERT_EQ(e->connect("fired", c, "hit2"), OK);
	};
	EXPECT_EQ(e->emit_signal("fired", 1), OK);
	EXPECT_EQ(e->emit_signal("other", 2), OK);
	EXPECT_EQ(e->emit_signal("fired", 3), OK);
	// The first emission still calls b, which was removed while it ran, and not c, which joined.
	// "other" then calls b and c, since a left it. The last emission of "fired" finds a and c's
	// hit2.
	EXPECT_EQ(trace(), (std::vector<std::string>{ "a hit 1", "b hit 1", "b hit 2", "c hit 2", "a hit 3", "c hit2 3" }));
	EXPECT_FALSE(e->is_connected("fired", b, "hit"));
	EXPECT_TRUE(e->is_connected("other", c, "hit"));
	EXPECT_EQ(a->get_incoming_connections().size(), 1);
	EXPECT_EQ(c->get_incoming_connections().size(), 2);
	free_object(c);
	free_object(b);
	free_object(a);
	List<Object::Connection> all;
	e->list_all_connections(&all);
	EXPECT_EQ(all.size(), 0);
	free_object(e);
}

// Workers connect counted listeners to a shared signal, some disconnect them again, and
// all let them go at once, while the main thread emits it: nothing is lost or called
// after it went (the sanitizers watch), and the signal is left with what stays.
TEST_F(SignalsTest, ASharedSignalTakesConnectionsFromWorkersWhileItIsEmitted) {
	// Covers the whole test, so a report made by any worker, such as a disconnect that finds no
	// connection, fails the check at the end.
	ReportCapture capture;
	SharedSignalEmitter *emitter = static_cast<SharedSignalEmitter *>(ClassDB::instance("SharedSignalEmitter"));
	ASSERT_NE(emitter, nullptr);
	Ref<CountedListener> staying;
	staying.create_new();
	ASSERT_EQ(emitter->connect("ping", staying.ptr(), "heard"), OK);
	std::atomic<int> running{ 4 };
	std::vector<std::thread> workers;
	for (int w = 0; w < 4; w++) {
		// The index is copied because each worker starts while the loop goes on changing it. The
		// rest is used by reference and lives until the workers are joined.
		workers.emplace_back([&, w]() {
			for (int i = 0; i < 400; i++) {
				Ref<CountedListener> listener;
				listener.create_new();
				emitter->connect("ping", listener.ptr(), "heard");
				// Half of the listeners are disconnected explicitly. The others are still
				// connected when their last reference goes at the end of the iteration, perhaps in
				// the middle of an emission. Adding the worker's index makes neighbouring workers
				// alternate.
				if ((i + w) % 2) {
					EXPECT_TRUE(emitter->is_connected("ping", listener.ptr(), "heard"));
					emitter->disconnect("ping", listener.ptr(), "heard");
				}
			}
			running--;
		});
	}
	int emissions = 0;
	// Emits for as long as a worker runs, and at least once even if all of them finish before the
	// loop is reached.
	while (running.load() > 0 || emissions == 0) {
		emitter->emit_signal("ping");
		emissions++;
	}
	for (std::thread &worker : workers) {
		worker.join();
	}
	// Reset after the workers are joined, so that only the final emission is counted. One call
	// means that staying is the only listener left; a forgotten connection would raise the number.
	CountedListener::calls = 0;
	emitter->emit_signal("ping");
	EXPECT_EQ(CountedListener::calls.load(), 1);
	EXPECT_EQ(staying->get_incoming_connections().size(), 1);
	free_object(emitter);
	EXPECT_EQ(staying->get_incoming_connections().size(), 0);
	EXPECT_EQ(capture.count(), 0u);
}
