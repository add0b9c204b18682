/*
 * Checks thread identity, locks, semaphores and the clock with real threads. A thread body here is
 * a captureless lambda that gets one void pointer, so each test packs what both sides share into a
 * local Data struct and passes its address. That struct lives on the test's stack, so every thread
 * is joined with wait_to_finish before its test returns.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <ctime>

#include "core/os/mutex.h"
#include "core/os/os.h"
#include "core/os/semaphore.h"
#include "core/os/thread.h"
#include "tests/test_utils.h"

TEST(Thread, Identity) {
	EXPECT_EQ(Thread::get_caller_id(), Thread::get_caller_id());
	EXPECT_EQ(Thread::get_caller_id(), Thread::get_main_id());
	EXPECT_TRUE(Thread::is_main_thread());

	Thread t;
	EXPECT_EQ(t.get_id(), Thread::get_not_running_id());
	ReportCapture capture;
	t.wait_to_finish(); // Never started: nothing happens.
	EXPECT_EQ(capture.count(), 0u);

	struct Data {
		std::atomic<Thread::ID> seen{ 0 };
	} data;
	t.start([](void *p_ud) { static_cast<Data *>(p_ud)->seen = Thread::get_caller_id(); }, &data);
	// Read before the join, because wait_to_finish puts the id back to the not-running value.
	Thread::ID id = t.get_id();
	EXPECT_NE(id, Thread::get_not_running_id());
	EXPECT_NE(id, Thread::get_main_id());
	t.wait_to_finish();
	EXPECT_EQ(data.seen.load(), id);
	EXPECT_EQ(t.get_id(), Thread::get_not_running_id());

	// A finished Thread can be started again.
	t.start([](void *p_ud) { static_cast<Data *>(p_ud)->seen = 1; }, &data);
	t.wait_to_finish();
	EXPECT_EQ(data.seen.load(), 1u);
}

TEST(Thread, WaitingOnItselfIsRefused) {
	ReportCapture capture;
	struct Data {
		Thread thread;
		Semaphore started;
		bool kept_running = false;
	} data;
	data.thread.start([](void *p_ud) {
		Data *d = static_cast<Data *>(p_ud);
		d->started.wait(); // Until the id is stored.
		d->thread.wait_to_finish();
		d->kept_running = true;
	},
			&data);
	// start() has returned by now, so data.thread holds its id, and the thread's wait on itself
	// can be recognised by comparing that id with the caller's.
	data.started.post();
	data.thread.wait_to_finish();
	EXPECT_TRUE(data.kept_running);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().function, "wait_to_finish");
	EXPECT_EQ(capture.last().condition, "Condition \"id == get_caller_id()\" is true.");
}

TEST(Mutex, IsRecursiveAndExclusive) {
	Mutex m;
	m.lock();
	m.lock();
	m.unlock();
	m.unlock();

	global_lock();
	global_lock();
	global_unlock();
	global_unlock();

	struct Data {
		Mutex mutex;
		int counter = 0;
	} data;
	Thread threads[4];
	for (Thread &t : threads) {
		t.start([](void *p_ud) {
			Data *d = static_cast<Data *>(p_ud);
			for (int i = 0; i < 10000; i++) {
				// Held to the end of the loop body, so the plain int is incremented by one thread
				// at a time; lost updates would leave the total under 4 * 10000.
				MutexLock lock(d->mutex);
				d->counter++;
			}
		},
				&data);
	}
	for (Thread &t : threads) {
		t.wait_to_finish();
	}
	EXPECT_EQ(data.counter, 40000);
}

TEST(Semaphore, CountsPostsAndWakesWaiters) {
	Semaphore s;
	EXPECT_FALSE(s.try_wait());
	s.post();
	s.post();
	EXPECT_EQ(s.get(), 2);
	// Of the two posts, wait() takes one and the first try_wait() the other; the last try_wait()
	// finds zero and returns false instead of blocking.
	s.wait();
	EXPECT_TRUE(s.try_wait());
	EXPECT_FALSE(s.try_wait());

	struct Data {
		Semaphore go;
		Semaphore done;
		std::atomic<int> woken{ 0 };
	} data;
	Thread threads[3];
	for (Thread &t : threads) {
		t.start([](void *p_ud) {
			Data *d = static_cast<Data *>(p_ud);
			d->go.wait();
			d->woken++;
			d->done.post();
		},
				&data);
	}
	for (int i = 0; i < 3; i++) {
		data.go.post();
	}
	for (int i = 0; i < 3; i++) {
		data.done.wait();
	}
	for (Thread &t : threads) {
		t.wait_to_finish();
	}
	EXPECT_EQ(data.woken.load(), 3);
}

static void ignore_signal(int) {}

TEST(Clock, TicksAndInterruptedSleep) {
	OS *os = OS::get_singleton();
	uint64_t a = os->get_ticks_usec();
	uint64_t b = os->get_ticks_usec();
	EXPECT_LE(a, b);
	EXPECT_EQ(os->get_ticks_msec(), os->get_ticks_usec() / 1000);

	// Signals arriving during the sleep must not shorten it.
	struct sigaction action = {};
	struct sigaction old_action;
	action.sa_handler = ignore_signal;
	sigaction(SIGUSR1, &action, &old_action);
	struct Data {
		pthread_t target;
		Semaphore stop;
	} data;
	data.target = pthread_self();
	Thread signaller;
	signaller.start([](void *p_ud) {
		Data *d = static_cast<Data *>(p_ud);
		for (int i = 0; i < 5; i++) {
			struct timespec ts = { 0, 20 * 1000 * 1000 };
			nanosleep(&ts, nullptr);
			pthread_kill(d->target, SIGUSR1);
		}
		d->stop.post();
	},
			&data);
	uint64_t start = os->get_ticks_usec();
	// The five signals come about 20 ms apart, so they end near 100 ms, inside the 150 ms sleep; a
	// sleep that stopped at the first one would measure far less.
	os->delay_usec(150000);
	uint64_t slept = os->get_ticks_usec() - start;
	// Posted after the last signal is sent. Restoring the old action before that could let SIGUSR1
	// reach its default action, which ends the process.
	data.stop.wait();
	signaller.wait_to_finish();
	sigaction(SIGUSR1, &old_action, nullptr);
	EXPECT_GE(slept, 150000u);
}
