// The servers' lock: one holder at a time, whichever threads take it and however the main
// thread takes it, and the hand-over around a callback.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "core/os/thread.h"
#include "servers/server_lock.h"

namespace {

// Plain fields changed only under the lock: a second holder shows as a count that is off
// or a holder that finds another inside (and the thread sanitizer sees the race).
struct Guarded {
	int count = 0;
	int inside = 0;
	int overlaps = 0;

	void enter_and_count() {
		ServerLock lock;
		if (inside) {
			overlaps++;
		}
		inside = 1;
		count++;
		{
			// Taken again by its holder, as a server calling another does.
			ServerLock again;
			count++;
		}
		inside = 0;
	}
};

} // namespace

TEST(ServerLockThreads, OneHolderAtATimeWhicheverThreadsTakeIt) {
	ASSERT_TRUE(Thread::is_main_thread());
	Guarded guarded;
	const int rounds = 20000;
	std::atomic<int> ready{ 0 };
	std::vector<std::thread> workers;
	for (int t = 0; t < 4; t++) {
		workers.emplace_back([&]() {
			ready++;
			while (ready.load() < 5) {
				std::this_thread::yield();
			}
			for (int i = 0; i < rounds; i++) {
				guarded.enter_and_count();
			}
		});
	}
	ready++;
	while (ready.load() < 5) {
		std::this_thread::yield();
	}
	// The main thread keeps taking it while the workers come and go.
	for (int i = 0; i < rounds; i++) {
		guarded.enter_and_count();
	}
	for (std::thread &worker : workers) {
		worker.join();
	}
	// Once the workers are gone the main thread takes it alone again.
	for (int i = 0; i < rounds; i++) {
		guarded.enter_and_count();
	}
	EXPECT_EQ(guarded.overlaps, 0);
	EXPECT_EQ(guarded.count, 2 * rounds * 6);
	EXPECT_FALSE(ServerLock::is_held());
}

TEST(ServerLockThreads, AWorkerWaitsForTheMainThreadAndComesInWhileItLetsGo) {
	std::atomic<bool> worker_in{ false };
	std::thread worker;
	{
		ServerLock outer;
		ServerLock inner;
		worker = std::thread([&]() {
			ServerLock lock;
			worker_in = true;
		});
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
		EXPECT_FALSE(worker_in.load());
		{
			// As around a body's callback: the worker gets in and out meanwhile.
			ServerLock::Released released;
			EXPECT_FALSE(ServerLock::is_held());
			while (!worker_in.load()) {
				std::this_thread::yield();
			}
		}
		EXPECT_TRUE(ServerLock::is_held());
	}
	worker.join();
	EXPECT_FALSE(ServerLock::is_held());
}
