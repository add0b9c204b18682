#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/command_queue_mt.h"
#include "core/os/semaphore.h"
#include "core/os/thread.h"
#include "tests/test_utils.h"

namespace {

// Counts live copies, to show when a record's argument copies go.
struct Counted {
	static std::atomic<int> live;
	int value = 0;
	explicit Counted(int p_value = 0) :
			value(p_value) { live++; }
	Counted(const Counted &p_other) :
			value(p_other.value) { live++; }
	Counted &operator=(const Counted &) = default;
	~Counted() { live--; }
};
std::atomic<int> Counted::live{ 0 };

struct Big {
	char data[600] = {};
};

// The object the queued calls address. Its state is touched only by the thread that runs
// the records.
class Server {
public:
	CommandQueueMT *queue = nullptr;
	std::vector<int64_t> order;
	bool exit = false;
	Semaphore *gate = nullptr;
	int nested_result = 0;

	void note() noexcept { order.push_back(-1); }
	void add(int64_t p_value) { order.push_back(p_value); }
	void add_pair(int p_a, const std::string &p_b) { order.push_back(p_a * 100 + int64_t(p_b.size())); }
	void add_counted(const Counted &p_c) { order.push_back(p_c.value); }
	void add_four(int p_a, int p_b, int p_c, int p_d) { order.push_back(p_a + p_b + p_c + p_d); }
	void take_big(Big p_big) { order.push_back(p_big.data[0]); }
	int square(int p_x) const { return p_x * p_x; }
	int sum5(int p_a, int p_b, int p_c, int p_d, int p_e) { return p_a + p_b + p_c + p_d + p_e; }
	int big_size(Big p_big) { return int(sizeof(p_big)); }
	void request_exit() { exit = true; }
	void wait_at_gate() { gate->wait(); }

	// Calls that queue again from inside a running record.
	void nested_calls() {
		queue->enqueue(this, &Server::add, int64_t(10));
		queue->enqueue_and_wait(this, &Server::add_pair, 0, std::string(20, 'x'));
	}
	void nested_wait_result() { queue->enqueue_and_wait_result(this, &Server::square, &nested_result, 7); }
	void flood(int p_count) {
		for (int i = 0; i < p_count; i++) {
			queue->enqueue(this, &Server::add, int64_t(i));
		}
	}
};

typedef CommandQueueMT::Command1<Server, void (Server::*)(int64_t), int64_t> AddRecord;

void server_loop(void *p_userdata) {
	Server *server = static_cast<Server *>(p_userdata);
	while (!server->exit) {
		server->queue->wait_and_flush_one();
	}
	server->queue->flush_all();
}

// Polls until p_done holds, for at most five seconds.
template <class F>
bool eventually(F p_done) {
	for (int i = 0; i < 5000; i++) {
		if (p_done()) {
			return true;
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	return p_done();
}

} // namespace

TEST(CommandQueueMT, NewQueueAndRingSize) {
	CommandQueueMT queue;
	EXPECT_EQ(queue.get_command_mem_size(), 262144u);
	EXPECT_EQ(queue.get_read_ptr_and_lap(), 0u);
	EXPECT_EQ(queue.get_write_ptr_and_lap(), 0u);
	EXPECT_FALSE(queue.flush_one());
	queue.flush_all();

	// Sizes outside the setting's range are clamped with a report, never left too small.
	struct Case {
		int64_t kb;
		uint32_t bytes;
		size_t reports;
	};
	const Case cases[] = { { 1, 1024, 0 }, { 4, 4096, 0 }, { 0, 1024, 1 }, { -5, 1024, 1 } };
	for (const Case &c : cases) {
		ReportCapture capture;
		CommandQueueMT sized(false, c.kb);
		EXPECT_EQ(sized.get_command_mem_size(), c.bytes) << c.kb;
		EXPECT_EQ(capture.count(), c.reports) << c.kb;
	}
}

TEST(CommandQueueMT, RecordsRunInOrderWithTheirArguments) {
	CommandQueueMT queue;
	Server server;
	Counted::live = 0;
	queue.enqueue(&server, &Server::note);
	queue.enqueue(&server, &Server::add, int64_t(5));
	queue.enqueue(&server, &Server::add_pair, 3, "abcd"); // stored as a std::string copy
	{
		Counted c(42);
		queue.enqueue(&server, &Server::add_counted, c);
	}
	EXPECT_EQ(Counted::live.load(), 1); // the record's copy
	queue.enqueue(&server, &Server::add_four, 1, 2, 3, 4);
	EXPECT_TRUE(server.order.empty());

	EXPECT_TRUE(queue.flush_one());
	EXPECT_EQ(server.order, (std::vector<int64_t>{ -1 }));
	queue.flush_all();
	EXPECT_EQ(server.order, (std::vector<int64_t>{ -1, 5, 304, 42, 10 }));
	EXPECT_EQ(Counted::live.load(), 0);
	EXPECT_EQ(queue.get_read_ptr_and_lap(), queue.get_write_ptr_and_lap());
	EXPECT_FALSE(queue.flush_one());
}

// An empty queue's flush_all takes no lock; records pushed after any kind of drain (by
// flush_all, by flush_one, on another thread, while flushes run) are never left behind.
TEST(CommandQueueMT, RecordsPushedAfterAnEmptyFlushRunAtTheNext) {
	CommandQueueMT queue(false, 4);
	Server server;
	queue.flush_all();
	EXPECT_TRUE(server.order.empty());

	int64_t expected = 0;
	for (int round = 0; round < 50; round++) {
		std::thread producer([&] {
			for (int i = 0; i < 3; i++) {
				queue.enqueue(&server, &Server::add, int64_t(round * 10 + i));
			}
		});
		producer.join();
		if (round % 2) {
			// Drained one by one: the last flush_one leaves nothing, the next flush_all too.
			while (queue.flush_one()) {
			}
		} else {
			queue.flush_all();
		}
		expected += 3;
		ASSERT_EQ(server.order.size(), size_t(expected)) << "round " << round;
		EXPECT_EQ(server.order.back(), round * 10 + 2);
		queue.flush_all();
		EXPECT_EQ(server.order.size(), size_t(expected));
	}

	// Pushes racing a main thread that flushes all the time all run, in order.
	server.order.clear();
	const int count = 20000;
	std::atomic<bool> done{ false };
	std::thread producer([&] {
		for (int i = 0; i < count; i++) {
			queue.enqueue(&server, &Server::add, int64_t(i));
		}
		done.store(true);
	});
	while (!done.load()) {
		queue.flush_all();
	}
	producer.join();
	queue.flush_all();
	ASSERT_EQ(server.order.size(), size_t(count));
	for (int i = 0; i < count; i++) {
		ASSERT_EQ(server.order[size_t(i)], i);
	}
	EXPECT_EQ(queue.get_read_ptr_and_lap(), queue.get_write_ptr_and_lap());
}

// A record that does not fit before the end of the ring goes to 0 behind a wrap marker;
// the reader follows the marker, flips its lap bit and runs that record next.
TEST(CommandQueueMT, WrapMarkerAndLapBits) {
	static_assert(sizeof(AddRecord) == 40, "a 40-byte record takes 48 bytes of the ring");
	CommandQueueMT queue(false, 1);
	Server server;
	for (int i = 0; i < 21; i++) {
		queue.enqueue(&server, &Server::add, int64_t(i));
	}
	// 21 entries of 48 bytes: the last one still had 64 bytes at the end.
	EXPECT_EQ(queue.get_write_ptr_and_lap(), 1008u << 1);
	queue.flush_all();
	EXPECT_EQ(queue.get_read_ptr_and_lap(), 1008u << 1);

	// 16 bytes left: wrap, once the space at 0 has been given back.
	queue.enqueue(&server, &Server::add, int64_t(21));
	EXPECT_EQ(queue.get_write_ptr_and_lap(), (48u << 1) | 1);
	queue.enqueue(&server, &Server::add, int64_t(22));
	EXPECT_EQ(queue.get_write_ptr_and_lap(), (96u << 1) | 1);
	EXPECT_EQ(queue.get_read_ptr_and_lap(), 1008u << 1);
	queue.flush_all();
	EXPECT_EQ(queue.get_read_ptr_and_lap(), (96u << 1) | 1);
	ASSERT_EQ(server.order.size(), 23u);
	for (int i = 0; i < 23; i++) {
		EXPECT_EQ(server.order[i], i);
	}
}

// A record that can never fit is refused with a report at once, instead of waiting for
// room that will never come.
TEST(CommandQueueMT, RecordTooLargeForTheRingIsRefused) {
	CommandQueueMT queue(false, 1);
	Server server;
	ReportCapture capture;
	queue.enqueue(&server, &Server::take_big, Big());
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().function, "allocate");
	EXPECT_EQ(capture.last().file, "core/command_queue_mt");
	EXPECT_EQ(capture.last().line, 332);
	EXPECT_EQ(capture.last().condition, "Condition \"alloc_size * 2 + sizeof(uint32_t) > command_mem_size\" is true. Returned: nullptr");

	int result = -1;
	queue.enqueue_and_wait_result(&server, &Server::big_size, &result, Big());
	EXPECT_EQ(result, -1);
	queue.enqueue_and_wait(&server, &Server::take_big, Big());
	EXPECT_EQ(capture.count(), 3u);
	EXPECT_EQ(queue.get_wait_slots_in_use(), 0);
	queue.flush_all();
	EXPECT_TRUE(server.order.empty());
	EXPECT_EQ(queue.get_write_ptr_and_lap(), 0u);
}

TEST(CommandQueueMT, WaitAndFlushOneNeedsTheSyncSemaphore) {
	CommandQueueMT queue;
	Server server;
	queue.enqueue(&server, &Server::add, int64_t(1));
	ReportCapture capture;
	queue.wait_and_flush_one();
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().function, "wait_and_flush_one");
	EXPECT_EQ(capture.last().file, "core/command_queue_mt");
	EXPECT_EQ(capture.last().line, 476);
	EXPECT_EQ(capture.last().condition, "Condition \"!sync\" is true.");
	EXPECT_TRUE(server.order.empty());
	queue.flush_all();
	EXPECT_EQ(server.order, (std::vector<int64_t>{ 1 }));
}

// Records that never ran still release their argument copies.
TEST(CommandQueueMT, PendingRecordsAreDestroyedWithTheQueue) {
	Counted::live = 0;
	Server server;
	{
		CommandQueueMT queue(false, 1);
		for (int i = 0; i < 10; i++) {
			queue.enqueue(&server, &Server::add_counted, Counted(i));
		}
		for (int i = 0; i < 3; i++) {
			queue.flush_one(); // room for the wrap below
		}
		for (int i = 0; i < 12; i++) {
			queue.enqueue(&server, &Server::add_counted, Counted(i)); // wraps once
		}
		EXPECT_EQ(Counted::live.load(), 19);
	}
	EXPECT_EQ(Counted::live.load(), 0);
	EXPECT_EQ(server.order, (std::vector<int64_t>{ 0, 1, 2 }));
}

// Several producers against a server thread on a small ring: the ring fills and wraps
// many times; each producer's records run in its order, and waited results come back.
TEST(CommandQueueMT, ServerThreadRunsEveryRecordInOrder) {
	CommandQueueMT queue(true, 1);
	Server server;
	server.queue = &queue;
	Thread server_thread;
	server_thread.start(server_loop, &server);

	struct Producer {
		CommandQueueMT *queue;
		Server *server;
		int index;
		int wrong_results = 0;
		Thread thread;
	};
	const int producer_count = 3;
	const int per_producer = 400;
	Producer producers[producer_count];
	for (int p = 0; p < producer_count; p++) {
		producers[p].queue = &queue;
		producers[p].server = &server;
		producers[p].index = p;
		producers[p].thread.start([](void *p_ud) {
			Producer *self = static_cast<Producer *>(p_ud);
			for (int i = 0; i < per_producer; i++) {
				self->queue->enqueue(self->server, &Server::add, int64_t(self->index * 100000 + i));
				if (i % 50 == 0) {
					int result = 0;
					self->queue->enqueue_and_wait_result(self->server, &Server::sum5, &result, i, 1, 2, 3, self->index);
					self->wrong_results += result != i + 6 + self->index;
					self->queue->enqueue_and_wait_result(self->server, &Server::square, &result, i);
					self->wrong_results += result != i * i;
				}
			}
		},
				&producers[p]);
	}
	for (int p = 0; p < producer_count; p++) {
		producers[p].thread.wait_to_finish();
		EXPECT_EQ(producers[p].wrong_results, 0);
	}
	// A waited call without result has run when it returns.
	queue.enqueue_and_wait(&server, &Server::add_pair, 7, std::string("ab"));
	ASSERT_FALSE(server.order.empty());
	EXPECT_EQ(server.order.back(), 702);
	server.order.pop_back();
	queue.enqueue(&server, &Server::request_exit);
	server_thread.wait_to_finish();

	ASSERT_EQ(server.order.size(), size_t(producer_count * per_producer));
	int64_t next[producer_count] = {};
	for (int64_t value : server.order) {
		int p = int(value / 100000);
		ASSERT_LT(p, producer_count);
		EXPECT_EQ(value % 100000, next[p]);
		next[p] = value % 100000 + 1;
	}
	EXPECT_EQ(queue.get_wait_slots_in_use(), 0);
}

// With the server held up, a producer fills the ring and then waits; it goes on once the
// server runs records again.
TEST(CommandQueueMT, FullRingWaitsForTheServer) {
	CommandQueueMT queue(true, 1);
	Semaphore gate;
	Server server;
	server.queue = &queue;
	server.gate = &gate;
	Thread server_thread;
	server_thread.start(server_loop, &server);
	queue.enqueue(&server, &Server::wait_at_gate);

	struct Producer {
		Server *server;
		std::atomic<int> pushed{ 0 };
	} producer;
	producer.server = &server;
	Thread producer_thread;
	producer_thread.start([](void *p_ud) {
		Producer *self = static_cast<Producer *>(p_ud);
		for (int i = 0; i < 100; i++) {
			self->server->queue->enqueue(self->server, &Server::add, int64_t(i));
			self->pushed++;
		}
	},
			&producer);

	// About twenty records fit in 1 KiB; then the producer has to wait.
	EXPECT_TRUE(eventually([&] { return producer.pushed.load() >= 10; }));
	std::this_thread::sleep_for(std::chrono::milliseconds(30));
	EXPECT_LT(producer.pushed.load(), 30);
	gate.post();
	producer_thread.wait_to_finish();
	queue.enqueue(&server, &Server::request_exit);
	server_thread.wait_to_finish();
	ASSERT_EQ(server.order.size(), 100u);
	for (int i = 0; i < 100; i++) {
		EXPECT_EQ(server.order[i], i);
	}
}

// Eight waiting callers take every slot; a ninth waits until one is released.
TEST(CommandQueueMT, NinthWaitingCallerWaitsForASlot) {
	CommandQueueMT queue(true);
	Semaphore gate;
	Server server;
	server.queue = &queue;
	server.gate = &gate;
	Thread server_thread;
	server_thread.start(server_loop, &server);
	queue.enqueue(&server, &Server::wait_at_gate);

	struct Caller {
		Server *server;
		int input = 0;
		int result = 0;
		std::atomic<bool> done{ false };
		Thread thread;
	};
	const int caller_count = 9;
	Caller callers[caller_count];
	for (int i = 0; i < caller_count; i++) {
		callers[i].server = &server;
		callers[i].input = i + 2;
		callers[i].thread.start([](void *p_ud) {
			Caller *self = static_cast<Caller *>(p_ud);
			self->server->queue->enqueue_and_wait_result(self->server, &Server::square, &self->result, self->input);
			self->done = true;
		},
				&callers[i]);
	}
	EXPECT_TRUE(eventually([&] { return queue.get_wait_slots_in_use() == CommandQueueMT::WAIT_SLOT_COUNT; }));
	std::this_thread::sleep_for(std::chrono::milliseconds(20));
	EXPECT_EQ(queue.get_wait_slots_in_use(), CommandQueueMT::WAIT_SLOT_COUNT);
	int done = 0;
	for (Caller &c : callers) {
		done += c.done.load();
	}
	EXPECT_EQ(done, 0);

	gate.post();
	for (Caller &c : callers) {
		c.thread.wait_to_finish();
		EXPECT_EQ(c.result, c.input * c.input);
	}
	EXPECT_EQ(queue.get_wait_slots_in_use(), 0);
	queue.enqueue(&server, &Server::request_exit);
	server_thread.wait_to_finish();
}

// A record that queues on its own queue runs on the one thread that could make the queue
// move: waiting there would never end. Its waited calls run the earlier records first,
// then themselves, on the spot.
TEST(CommandQueueMT, CallsFromTheConsumingThreadDoNotDeadlock) {
	{
		CommandQueueMT queue;
		Server server;
		server.queue = &queue;
		queue.enqueue(&server, &Server::add, int64_t(1));
		queue.enqueue(&server, &Server::nested_calls);
		queue.enqueue(&server, &Server::add, int64_t(3));
		queue.flush_all();
		EXPECT_EQ(server.order, (std::vector<int64_t>{ 1, 3, 10, 20 }));
		EXPECT_EQ(queue.get_read_ptr_and_lap(), queue.get_write_ptr_and_lap());
	}
	{
		// The ring fills from inside a record: what cannot be queued runs in order.
		CommandQueueMT queue(false, 1);
		Server server;
		server.queue = &queue;
		queue.enqueue(&server, &Server::flood, 60);
		queue.flush_all();
		ASSERT_EQ(server.order.size(), 60u);
		for (int i = 0; i < 60; i++) {
			EXPECT_EQ(server.order[i], i);
		}
	}
	{
		CommandQueueMT queue(true);
		Server server;
		server.queue = &queue;
		Thread server_thread;
		server_thread.start(server_loop, &server);
		queue.enqueue(&server, &Server::nested_wait_result);
		int result = 0;
		queue.enqueue_and_wait_result(&server, &Server::square, &result, 3);
		EXPECT_EQ(result, 9);
		queue.enqueue(&server, &Server::request_exit);
		server_thread.wait_to_finish();
		EXPECT_EQ(server.nested_result, 49);
	}
}
