#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/class_db.h"
#include "core/message_queue.h"
#include "core/object.h"
#include "core/os/memory.h"
#include "core/print_string.h"
#include "core/reference.h"
#include "tests/core/test_signals_classes.h"
#include "tests/test_utils.h"

namespace {

SignalTarget *new_target(const std::string &p_name) {
	SignalTarget *t = static_cast<SignalTarget *>(ClassDB::instance("SignalTarget"));
	t->name = p_name;
	return t;
}

// Collects the plain output lines printed while it lives.
struct PrintCapture {
	PrintHandlerEntry entry;
	std::vector<std::string> lines;

	static void handler(void *p_userdata, const String &p_string, bool p_error) {
		if (!p_error) {
			static_cast<PrintCapture *>(p_userdata)->lines.push_back(p_string.utf8().get_data());
		}
	}
	PrintCapture() {
		entry.printfunc = handler;
		entry.userdata = this;
		add_print_handler(&entry);
	}
	~PrintCapture() { remove_print_handler(&entry); }
	bool has(const std::string &p_line) const {
		for (const std::string &l : lines) {
			if (l == p_line) {
				return true;
			}
		}
		return false;
	}
};

// What the flush that empties a queue reports when p_count messages were refused.
std::string dropped_report(int p_count) {
	return "Message queue was full: " + std::to_string(p_count) +
			" deferred calls were dropped in all. Raise \"memory/limits/message_queue/max_size_kb\" to hold more.";
}

// Waits until p_flag is set, ten seconds at most: a fault that never sets it fails the
// test instead of hanging it.
bool wait_for(const std::atomic<bool> &p_flag) {
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	while (!p_flag.load()) {
		if (std::chrono::steady_clock::now() > deadline) {
			return false;
		}
		std::this_thread::yield();
	}
	return true;
}

// A counted target of deferred messages (a call of "handle", a set of "value", the
// notification HANDLE) whose handler can be held open, and whose pre-delete step can be
// held too. What happens to it goes to a log that outlives it.
class HeldTarget : public Reference {
	ZARVO_CLASS(HeldTarget, Reference);

public:
	enum {
		HANDLE = 9001,
	};
	struct Log {
		std::atomic<int> handled{ 0 };
		std::atomic<int> destroyed{ 0 };
		// Handlers that found their target destroyed once they were let go on.
		std::atomic<int> freed_under_handler{ 0 };
		std::atomic<bool> begun{ false };
		// Handlers wait for this once begun.
		std::atomic<bool> go_on{ true };
		// The pre-delete step says it has begun, then waits for may_die.
		std::atomic<bool> dying{ false };
		std::atomic<bool> may_die{ true };
	};

	Log *log = nullptr;
	int value = 0;

	void handle() {
		Log *l = log;
		l->begun = true;
		wait_for(l->go_on);
		if (l->destroyed.load()) {
			// Not read any further: the object is gone.
			l->freed_under_handler++;
			return;
		}
		value++;
		l->handled++;
	}
	void set_value(int) { handle(); }
	int get_value() const { return value; }

	explicit HeldTarget(Log *p_log = nullptr) :
			log(p_log) {}
	~HeldTarget() override { log->destroyed++; }

protected:
	static void register_methods() {
		ClassDB::bind_method("handle", &HeldTarget::handle);
		ClassDB::bind_method("set_value", &HeldTarget::set_value);
		ClassDB::bind_method("get_value", &HeldTarget::get_value);
		ClassDB::add_property(get_class_static(), PropertyInfo(Variant::INT, "value"), "set_value", "get_value");
	}
	void _notification(int p_what) {
		if (p_what == HANDLE) {
			handle();
		} else if (p_what == NOTIFICATION_PREDELETE) {
			log->dying = true;
			wait_for(log->may_die);
		}
	}
};

// The three kinds of message that run on their target, each queued for p_id.
struct HeldMessage {
	const char *kind;
	std::function<void(MessageQueue &, ObjectID)> push;
};

const std::vector<HeldMessage> &held_messages() {
	static const std::vector<HeldMessage> messages = {
		{ "call", [](MessageQueue &p_queue, ObjectID p_id) { p_queue.push_call(p_id, "handle", nullptr, 0, true); } },
		{ "set", [](MessageQueue &p_queue, ObjectID p_id) { p_queue.push_set(p_id, "value", 1); } },
		{ "notification",
				[](MessageQueue &p_queue, ObjectID p_id) { p_queue.push_notification(p_id, HeldTarget::HANDLE); } },
	};
	return messages;
}

// Queues its first update while it is made, then takes a moment to finish being made.
class SelfUpdating : public Reference {
	ZARVO_CLASS(SelfUpdating, Reference);

public:
	static inline std::atomic<int> updated{ 0 };
	static inline std::atomic<int> updated_half_built{ 0 };
	std::atomic<bool> whole{ false };

	SelfUpdating() {
		MessageQueue::get_singleton()->push_call(get_instance_id(), "update", nullptr, 0, true);
		std::this_thread::sleep_for(std::chrono::milliseconds(2));
		whole = true;
	}
	void update() {
		if (!whole.load()) {
			updated_half_built++;
		}
		updated++;
	}

protected:
	static void register_methods() { ClassDB::bind_method("update", &SelfUpdating::update); }
};

class MessageQueueTest : public ::testing::Test {
protected:
	static void SetUpTestSuite() {
		ClassDB::register_class<HeldTarget>();
		ClassDB::register_class<SelfUpdating>();
	}
	void SetUp() override { signal_trace().clear(); }
	void TearDown() override { std::vector<std::string>().swap(signal_trace()); }
	const std::vector<std::string> &trace() const { return signal_trace(); }
};

} // namespace

TEST_F(MessageQueueTest, MessageSizes) {
	MessageQueue queue;
	EXPECT_EQ(MessageQueue::get_singleton(), &queue);
	EXPECT_EQ(queue.get_buffer_size(), 4194304u);
	const Variant a = 1, b = "two";
	const Variant *args[2] = { &a, &b };
	EXPECT_EQ(queue.push_call(1, "m", args, 2), OK);
	EXPECT_EQ(queue.get_buffer_usage(), 72u);
	EXPECT_EQ(queue.push_set(1, "p", a), OK);
	EXPECT_EQ(queue.get_buffer_usage(), 120u);
	EXPECT_EQ(queue.push_notification(1, 3), OK);
	EXPECT_EQ(queue.get_buffer_usage(), 144u);
	// Destroyed unflushed: the queued values go with the queue.
}

TEST_F(MessageQueueTest, NoSingletonOutsideItsLifetime) {
	EXPECT_EQ(MessageQueue::get_singleton(), nullptr);
	{
		MessageQueue queue(1);
		ReportCapture capture;
		MessageQueue second(1);
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "Condition \"singleton != nullptr\" is true.");
		EXPECT_EQ(MessageQueue::get_singleton(), &queue);
	}
	EXPECT_EQ(MessageQueue::get_singleton(), nullptr);
}

TEST_F(MessageQueueTest, AMessageEndingExactlyAtTheEndIsRefused) {
	// 3 KB hold exactly 128 notifications; only 127 fit, since the fit is strict.
	MessageQueue queue(3);
	SignalTarget *t = new_target("t");
	const ObjectID id = t->get_instance_id();
	for (int i = 0; i < 127; i++) {
		ASSERT_EQ(queue.push_notification(id, 5), OK);
	}
	EXPECT_EQ(queue.get_buffer_usage(), queue.get_buffer_size() - 24);

	PrintCapture printed;
	ReportCapture capture;
	EXPECT_EQ(queue.push_notification(id, 5), ERR_OUT_OF_MEMORY);
	EXPECT_EQ(queue.get_buffer_usage(), queue.get_buffer_size() - 24);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Method failed. Returning: ERR_OUT_OF_MEMORY");
	const std::vector<std::string> report = {
		"Failed notification: 5 target ID: " + std::to_string(id),
		"TOTAL BYTES: 3048",
		"NULL count: 0",
		"NOTIFY 5: 127",
	};
	EXPECT_EQ(printed.lines, report);

	// The earlier messages are still there and run.
	queue.flush();
	EXPECT_EQ(queue.get_buffer_usage(), 0u);
	EXPECT_EQ(queue.get_max_buffer_usage(), 3048u);
	free_object(t);
}

TEST_F(MessageQueueTest, StatisticsCountByKindAndName) {
	MessageQueue queue(1);
	SignalTarget *t = new_target("t");
	SignalTarget *gone = new_target("gone");
	const Variant v = 1;
	const Variant *args[1] = { &v };
	queue.push_call(t->get_instance_id(), "hit2", args, 1);
	queue.push_call(t->get_instance_id(), "hit", args, 0);
	queue.push_call(t->get_instance_id(), "hit", args, 0);
	queue.push_set(t->get_instance_id(), "value", v);
	queue.push_call(gone->get_instance_id(), "hit", args, 0);
	free_object(gone);
	PrintCapture printed;
	queue.statistics();
	const std::vector<std::string> report = {
		"Object was deleted while awaiting a callback (1 message)",
		"TOTAL BYTES: " + std::to_string(24 * 5 + 24 * 2),
		"NULL count: 1",
		"SET value: 1",
		"CALL hit: 2",
		"CALL hit2: 1",
	};
	EXPECT_EQ(printed.lines, report);
	free_object(t);
}

// A burst that fills the queue (a level freed the frame it was made) is reported once, in
// lines that do not grow with the buffer, and counted at the flush that empties it; once
// the buffer has had room, the next refusal is reported in full again. Sets and
// notifications share the one count.
TEST_F(MessageQueueTest, AFullQueueIsReportedOnceAndCountedAtTheFlush) {
	// 1024 bytes hold 42 calls without arguments.
	MessageQueue queue(1);
	SignalTarget *t = new_target("t");
	const ObjectID id = t->get_instance_id();
	const std::string failed = "Failed method: SignalTarget:hit target ID: " + std::to_string(id);
	const Variant *none[1] = { nullptr };
	for (int episode = 0; episode < 2; episode++) {
		SCOPED_TRACE(episode);
		signal_trace().clear();
		std::vector<SignalTarget *> gone;
		for (int i = 0; i < 30; i++) {
			gone.push_back(new_target("gone"));
			ASSERT_EQ(queue.push_call(gone.back()->get_instance_id(), "hit", none, 0), OK);
		}
		for (SignalTarget *g : gone) {
			free_object(g);
		}
		for (int i = 0; i < 12; i++) {
			ASSERT_EQ(queue.push_call(id, "hit", none, 0), OK);
		}

		PrintCapture printed;
		ReportCapture capture;
		for (int i = 0; i < 5000; i++) {
			ASSERT_EQ(queue.push_call(id, "hit", none, 0), ERR_OUT_OF_MEMORY);
		}
		EXPECT_EQ(queue.push_set(id, "value", 1), ERR_OUT_OF_MEMORY);
		EXPECT_EQ(queue.push_notification(id, 5), ERR_OUT_OF_MEMORY);
		const std::vector<std::string> report = {
			failed,
			"Object was deleted while awaiting a callback (30 messages)",
			"TOTAL BYTES: 1008",
			"NULL count: 30",
			"CALL hit: 12",
		};
		EXPECT_EQ(printed.lines, report);
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().function, "push_call");
		EXPECT_EQ(capture.last().condition, "Method failed. Returning: ERR_OUT_OF_MEMORY");

		// What was queued still runs; the count comes once, from the flush.
		queue.flush();
		EXPECT_EQ(trace().size(), 12u);
		ASSERT_EQ(capture.count(), 2u);
		EXPECT_EQ(capture.last().function, "flush");
		EXPECT_EQ(capture.last().condition, dropped_report(5002));
		queue.flush();
		EXPECT_EQ(capture.count(), 2u);
		EXPECT_EQ(printed.lines.size(), 5u);
	}
	free_object(t);
}

TEST_F(MessageQueueTest, FlushRunsInOrderAndSkipsFreedTargets) {
	MessageQueue queue;
	SignalTarget *a = new_target("a");
	SignalTarget *gone = new_target("gone");
	SignalTarget *b = new_target("b");
	const Variant one = 1, two = "x";
	const Variant *args[2] = { &one, &two };
	queue.push_call(b->get_instance_id(), "hit", args, 2);
	queue.push_call(gone->get_instance_id(), "hit", args, 1);
	queue.push_set(a->get_instance_id(), "value", 42);
	queue.push_call(a->get_instance_id(), "hit", args, 1);
	free_object(gone);
	ReportCapture capture;
	queue.flush();
	EXPECT_EQ(trace(), (std::vector<std::string>{ "b hit 1 x", "a hit 1" }));
	EXPECT_EQ(a->value, 42);
	EXPECT_EQ(capture.count(), 0u);
	free_object(a);
	free_object(b);
}

// An empty queue's flush skips its lock: a message queued after a flush emptied the queue,
// by this thread or another, still runs at the next flush, once.
TEST_F(MessageQueueTest, MessagesQueuedAfterAFlushRunAtTheNext) {
	MessageQueue queue;
	SignalTarget *a = new_target("a");
	const Variant one = 1;
	const Variant *args[1] = { &one };
	queue.flush();
	EXPECT_EQ(queue.get_max_buffer_usage(), 0u);
	queue.push_call(a->get_instance_id(), "hit", args, 1);
	queue.flush();
	queue.flush();
	EXPECT_EQ(trace(), (std::vector<std::string>{ "a hit 1" }));
	std::thread([&]() { queue.push_notification(a->get_instance_id(), 7); }).join();
	queue.push_set(a->get_instance_id(), "value", 5);
	queue.flush();
	EXPECT_EQ(a->value, 5);
	EXPECT_EQ(queue.get_buffer_usage(), 0u);
	queue.flush();
	EXPECT_EQ(trace().size(), 1u);
	free_object(a);
}

TEST_F(MessageQueueTest, MessagesQueuedDuringTheFlushRunInIt) {
	MessageQueue queue(1);
	SignalTarget *t = new_target("t");
	int again = 2;
	t->on_hit = [&]() {
		if (again-- > 0) {
			t->call_deferred("hit", again);
		}
	};
	t->call_deferred("hit");
	queue.flush();
	EXPECT_EQ(trace(), (std::vector<std::string>{ "t hit", "t hit 1", "t hit 0" }));
	EXPECT_EQ(queue.get_buffer_usage(), 0u);

	// One that always queues itself again keeps the flush going until the buffer is full.
	signal_trace().clear();
	Error last = OK;
	t->on_hit = [&]() {
		const Variant *none[1] = { nullptr };
		last = queue.push_call(t->get_instance_id(), "hit", none, 0);
	};
	t->call_deferred("hit");
	{
		ReportCapture capture;
		PrintCapture printed;
		queue.flush();
		EXPECT_EQ(last, ERR_OUT_OF_MEMORY);
		EXPECT_EQ(capture.count(), 1u);
	}
	// 1024 bytes of 24-byte calls: 42 fit (1008 < 1024), the 43rd does not.
	EXPECT_EQ(trace().size(), 42u);
	EXPECT_EQ(queue.get_buffer_usage(), 0u);
	free_object(t);
}

TEST_F(MessageQueueTest, FailingCallIsReportedOnlyWithTheShowErrorFlag) {
	MessageQueue queue;
	SignalTarget *t = new_target("t");
	const Variant *none[1] = { nullptr };
	queue.push_call(t->get_instance_id(), "no_such_method", none, 0, false);
	t->call_deferred("no_such_method");
	{
		ReportCapture capture;
		queue.flush();
		EXPECT_EQ(capture.count(), 0u);
	}
	queue.push_call(t->get_instance_id(), "no_such_method", none, 0, true);
	ReportCapture capture;
	queue.flush();
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().function, "_call_function");
	EXPECT_EQ(capture.last().condition.rfind("Error calling deferred method: ", 0), 0u);
	EXPECT_EQ(capture.last().condition.back(), '.');
	free_object(t);
}

TEST_F(MessageQueueTest, NestedFlushReportsAndLeavesTheLockFree) {
	MessageQueue queue;
	SignalTarget *t = new_target("t");
	SignalTarget *u = new_target("u");
	Error pushed_from_thread = FAILED;
	t->on_hit = [&]() {
		queue.flush();
		std::thread other([&]() {
			const Variant *none[1] = { nullptr };
			pushed_from_thread = queue.push_call(u->get_instance_id(), "hit", none, 0);
		});
		other.join();
	};
	t->call_deferred("hit");
	ReportCapture capture;
	queue.flush();
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Condition \"flushing\" is true.");
	EXPECT_EQ(pushed_from_thread, OK);
	EXPECT_EQ(trace(), (std::vector<std::string>{ "t hit", "u hit" }));
	free_object(t);
	free_object(u);
}

TEST_F(MessageQueueTest, NotificationsAndDeferredSets) {
	MessageQueue queue;
	SignalTarget *t = new_target("t");
	t->set_deferred("value", 9);
	EXPECT_EQ(t->value, 0);
	queue.flush();
	EXPECT_EQ(t->value, 9);

	ReportCapture capture;
	EXPECT_EQ(queue.push_notification(t->get_instance_id(), -1), ERR_INVALID_PARAMETER);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Condition \"p_notification < 0\" is true. Returned: ERR_INVALID_PARAMETER");
	EXPECT_EQ(queue.get_buffer_usage(), 0u);
	free_object(t);
}

TEST_F(MessageQueueTest, CountsThatDoNotFitSixteenBitsAreRefused) {
	MessageQueue queue;
	ReportCapture capture;
	// Read back from 16 bits, these would become other numbers.
	EXPECT_EQ(queue.push_notification(1, 32768), ERR_INVALID_PARAMETER);
	EXPECT_EQ(queue.push_notification(1, 32767), OK);
	const Variant v;
	std::vector<const Variant *> many(32768, &v);
	EXPECT_EQ(queue.push_call(1, "m", many.data(), 32768), ERR_INVALID_PARAMETER);
	EXPECT_EQ(queue.push_call(1, "m", many.data(), -1), ERR_INVALID_PARAMETER);
	EXPECT_EQ(capture.count(), 3u);
	EXPECT_EQ(queue.get_buffer_usage(), 24u);
}

TEST_F(MessageQueueTest, BufferSizeFromKilobytes) {
	EXPECT_EQ(MessageQueue::buffer_size_for(4096), 4194304u);
	EXPECT_EQ(MessageQueue::buffer_size_for(0), 0u);
	ReportCapture capture;
	// 4 GiB would wrap to 0 in 32 bits; it is clamped instead.
	EXPECT_EQ(MessageQueue::buffer_size_for(4194304), 4294966272u);
	EXPECT_EQ(MessageQueue::buffer_size_for(-1), 0u);
	EXPECT_EQ(capture.count(), 2u);
}

// With nothing ever queued, the flush still reports what it refused; a lone refusal needs
// no count after its own report.
TEST_F(MessageQueueTest, AQueueWithoutBufferRefusesEverything) {
	MessageQueue queue(0);
	PrintCapture printed;
	ReportCapture capture;
	EXPECT_EQ(queue.push_notification(1, 0), ERR_OUT_OF_MEMORY);
	queue.flush();
	EXPECT_EQ(capture.count(), 1u);

	for (int i = 0; i < 3; i++) {
		EXPECT_EQ(queue.push_notification(1, 0), ERR_OUT_OF_MEMORY);
	}
	EXPECT_EQ(capture.count(), 2u);
	queue.flush();
	ASSERT_EQ(capture.count(), 3u);
	EXPECT_EQ(capture.last().condition, dropped_report(3));
	queue.flush();
	EXPECT_EQ(capture.count(), 3u);
}

// The queue shares the names its messages carry among a few slots: with more names than
// slots, mixed with sets and notifications, every message still runs, is counted and is
// reported by its own name; and a name lives until the last message carrying it has run
// (or the queue goes), no longer.
TEST_F(MessageQueueTest, EveryMessageKeepsItsOwnNameAndNoLonger) {
	SignalTarget *t = new_target("t");
	const Variant one = 1;
	const Variant *args[1] = { &one };
	const char *const missing[] = { "gone_a", "gone_b", "gone_c", "gone_d", "gone_e", "gone_f" };
	{
		MessageQueue queue;
		// Names made only for these messages: their records go at the flush that runs the
		// last of them, also when the same names come back after a flush.
		for (int round = 0; round < 2; round++) {
			SCOPED_TRACE(round);
			const uint64_t before = Memory::get_live_blocks();
			{
				const StringName first("queue_only_name_first"), second("queue_only_name_second");
				for (int i = 0; i < 3; i++) {
					queue.push_call(t->get_instance_id(), first, args, 0);
					queue.push_set(t->get_instance_id(), second, one);
				}
			}
			EXPECT_GT(Memory::get_live_blocks(), before);
			queue.flush();
			EXPECT_EQ(Memory::get_live_blocks(), before);
		}

		// More names than the queue shares, mixed with sets and notifications.
		for (int round = 0; round < 2; round++) {
			for (const char *m : missing) {
				queue.push_call(t->get_instance_id(), m, args, 1, true);
				queue.push_notification(t->get_instance_id(), 9);
			}
			queue.push_call(t->get_instance_id(), "hit", args, 1);
			queue.push_set(t->get_instance_id(), "value", 5 + round);
		}
		{
			PrintCapture printed;
			queue.statistics();
			for (const char *m : missing) {
				EXPECT_TRUE(printed.has(std::string("CALL ") + m + ": 2")) << m;
			}
			EXPECT_TRUE(printed.has("CALL hit: 2"));
			EXPECT_TRUE(printed.has("SET value: 2"));
			EXPECT_TRUE(printed.has("NOTIFY 9: 12"));
		}
		ReportCapture capture;
		queue.flush();
		EXPECT_EQ(trace(), (std::vector<std::string>{ "t hit 1", "t hit 1" }));
		EXPECT_EQ(t->value, 6);
		ASSERT_EQ(capture.reports.size(), 12u);
		for (size_t i = 0; i < capture.reports.size(); i++) {
			EXPECT_NE(capture.reports[i].condition.find(missing[i % 6]), std::string::npos)
					<< i << ": " << capture.reports[i].condition;
		}
	}

	// A queue destroyed with messages waiting lets their names go with them.
	const uint64_t before = Memory::get_live_blocks();
	{
		MessageQueue queue;
		queue.push_call(t->get_instance_id(), StringName("queue_only_name_left"), args, 0);
		queue.push_set(t->get_instance_id(), StringName("queue_only_name_right"), one);
	}
	EXPECT_EQ(Memory::get_live_blocks(), before);
	free_object(t);
}

// A worker lets the last count of a counted target go while the flush runs a message on
// it: the flush holds the target for the length of the message, so it is deleted after
// the handler has returned, by the flush's own release.
TEST_F(MessageQueueTest, ATargetLetGoOnAnotherThreadOutlivesItsMessage) {
	for (const HeldMessage &message : held_messages()) {
		SCOPED_TRACE(message.kind);
		MessageQueue queue;
		HeldTarget::Log log;
		log.go_on = false;
		Ref<HeldTarget> owner(new_object<HeldTarget>(&log));
		message.push(queue, owner->get_instance_id());
		std::thread worker([&]() {
			wait_for(log.begun);
			owner.unref();
			log.go_on = true;
		});
		ReportCapture capture;
		queue.flush();
		worker.join();
		EXPECT_EQ(log.freed_under_handler.load(), 0);
		EXPECT_EQ(log.handled.load(), 1);
		EXPECT_EQ(log.destroyed.load(), 1);
		EXPECT_EQ(capture.count(), 0u);
	}
}

// A counted target whose last count went on another thread, and whose deletion is under
// way there, gets none of its messages: it is dropped like a freed one.
TEST_F(MessageQueueTest, ATargetBeingDeletedOnAnotherThreadIsDropped) {
	MessageQueue queue;
	HeldTarget::Log log;
	log.may_die = false;
	Ref<HeldTarget> owner(new_object<HeldTarget>(&log));
	for (const HeldMessage &message : held_messages()) {
		message.push(queue, owner->get_instance_id());
	}
	std::thread worker([&]() { owner.unref(); });
	ASSERT_TRUE(wait_for(log.dying));
	ReportCapture capture;
	queue.flush();
	log.may_die = true;
	worker.join();
	EXPECT_EQ(log.handled.load(), 0);
	EXPECT_EQ(log.destroyed.load(), 1);
	EXPECT_EQ(capture.count(), 0u);
}

// A worker makes counted targets, queues the three kinds of message for each and lets it
// go at once, while the main thread flushes: whichever thread lets a target go last
// deletes it, once, and no message runs on a deleted one (the sanitizers watch).
TEST_F(MessageQueueTest, TargetsLetGoOnAWorkerWhileTheMainThreadFlushes) {
	MessageQueue queue;
	const int count = 3000;
	// One log a target: a handler asks whether its own target was destroyed under it.
	std::unique_ptr<HeldTarget::Log[]> logs(new HeldTarget::Log[count]);
	std::atomic<bool> done{ false };
	std::thread worker([&]() {
		for (int i = 0; i < count; i++) {
			Ref<HeldTarget> target(new_object<HeldTarget>(&logs[i]));
			for (const HeldMessage &message : held_messages()) {
				message.push(queue, target->get_instance_id());
			}
		}
		done = true;
	});
	while (!done.load()) {
		queue.flush();
	}
	worker.join();
	queue.flush();
	int destroyed = 0;
	int freed_under_handler = 0;
	for (int i = 0; i < count; i++) {
		destroyed += logs[i].destroyed.load();
		freed_under_handler += logs[i].freed_under_handler.load();
	}
	EXPECT_EQ(destroyed, count);
	EXPECT_EQ(freed_under_handler, 0);
}

// What a thread queues for objects it made inside a hold scope waits until it hands its
// work over: a message for another object, publish_held, or the scope's end. Everything
// reaches the queue in the order it was pushed, and a handed-over object is shared.
TEST_F(MessageQueueTest, WorkForWhatAThreadMadeWaitsUntilItIsHandedOverAndKeepsItsOrder) {
	MessageQueue queue;
	SignalTarget *shared = new_target("shared");
	const Variant values[5] = { 1, 2, 3, 4, 5 };
	const Variant *args[5] = { &values[0], &values[1], &values[2], &values[3], &values[4] };
	SignalTarget *made = nullptr;
	SignalTarget *later = nullptr;
	SignalTarget *gone = nullptr;
	{
		MessageQueue::HoldScope holding;
		made = new_target("made");
		EXPECT_EQ(queue.push_call(made->get_instance_id(), "hit", &args[0], 1), OK);
		EXPECT_EQ(queue.get_buffer_usage(), 0u) << "held";
		queue.push_call(shared->get_instance_id(), "hit", &args[1], 1);
		const uint32_t handed_over = queue.get_buffer_usage();
		EXPECT_GT(handed_over, 0u);
		queue.push_call(made->get_instance_id(), "hit", &args[2], 1);
		EXPECT_GT(queue.get_buffer_usage(), handed_over) << "shared once handed over";
		later = new_target("later");
		gone = new_target("gone");
		const uint32_t before_later = queue.get_buffer_usage();
		queue.push_call(later->get_instance_id(), "hit", &args[3], 1);
		queue.push_call(gone->get_instance_id(), "hit", &args[4], 1);
		EXPECT_EQ(queue.get_buffer_usage(), before_later);
		// Freed before its work was handed over: the work is dropped at the flush.
		free_object(gone);
	}
	queue.flush();
	EXPECT_EQ(trace(), (std::vector<std::string>{ "made hit 1", "shared hit 2", "made hit 3", "later hit 4" }));
	free_object(made);
	free_object(later);
	free_object(shared);
}

// A worker makes objects, queues work for them, changes them and frees them, inside a hold
// scope, while the main thread flushes: none of that work runs while the worker has them
// (the thread sanitizer watches the values), and what the worker queues for an object it
// did not make runs.
TEST_F(MessageQueueTest, AWorkerSettingUpWhatItMadeMeetsNoneOfItsWorkOnTheMainThread) {
	MessageQueue queue;
	HeldTarget::Log log;
	HeldTarget::Log shared_log;
	Ref<HeldTarget> shared(new_object<HeldTarget>(&shared_log));
	const ObjectID shared_id = shared->get_instance_id();
	const int count = 2000;
	std::atomic<bool> done{ false };
	std::thread worker([&]() {
		MessageQueue::HoldScope holding;
		for (int i = 0; i < count; i++) {
			Ref<HeldTarget> target(new_object<HeldTarget>(&log));
			for (const HeldMessage &message : held_messages()) {
				message.push(queue, target->get_instance_id());
			}
			target->value = i;
			target.unref();
			if (i % 100 == 0) {
				queue.push_notification(shared_id, HeldTarget::HANDLE);
			}
		}
		done = true;
	});
	while (!done.load()) {
		queue.flush();
	}
	worker.join();
	queue.flush();
	EXPECT_EQ(log.handled.load(), 0);
	EXPECT_EQ(log.destroyed.load(), count);
	EXPECT_EQ(shared_log.handled.load(), count / 100);
}

// An object made by name on a worker queues work for itself in its constructor: the main
// thread's flush never runs that work before the object is whole.
TEST_F(MessageQueueTest, WorkAnObjectQueuesWhileItIsMadeOnAWorkerWaitsUntilItIsWhole) {
	MessageQueue queue;
	SelfUpdating::updated = 0;
	SelfUpdating::updated_half_built = 0;
	const int count = 200;
	std::vector<Ref<Reference>> made;
	std::atomic<bool> done{ false };
	std::thread worker([&]() {
		for (int i = 0; i < count; i++) {
			made.push_back(Ref<Reference>(Object::cast_to<Reference>(ClassDB::instance("SelfUpdating"))));
		}
		done = true;
	});
	while (!done.load()) {
		queue.flush();
	}
	worker.join();
	queue.flush();
	EXPECT_EQ(SelfUpdating::updated.load(), count);
	EXPECT_EQ(SelfUpdating::updated_half_built.load(), 0);
}
