/*
 * Checks RingQueue, a circular queue built with an exponent: RingQueue(3) has 2^3 = 8 slots. One
 * slot stays free, so it holds at most 7 elements. The tests cover the full and empty limits,
 * growing and shrinking while the contents wrap past the end, and a long random run compared with
 * a std::deque. Results are mostly read back through drain, which empties the ring.
 */
#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <vector>

#include "core/ring_buffer.h"
#include "tests/test_utils.h"

namespace {

// Asks data_left before each read, so an empty ring gives an empty vector and no report.
std::vector<int> drain(RingQueue<int> &p_ring) {
	std::vector<int> values;
	while (p_ring.data_left() > 0) {
		values.push_back(p_ring.read());
	}
	return values;
}

} // namespace

TEST(RingQueueTest, OneSlotStaysFree) {
	RingQueue<int> ring(3);
	EXPECT_EQ(ring.size(), 8);
	EXPECT_EQ(ring.space_left(), 7);
	for (int i = 0; i < 7; i++) {
		EXPECT_EQ(ring.write(i), OK);
	}
	EXPECT_EQ(ring.space_left(), 0);
	EXPECT_EQ(ring.data_left(), 7);

	ReportCapture capture;
	EXPECT_EQ(ring.write(7), FAILED);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Condition \"space_left() < 1\" is true. Returned: FAILED");
	EXPECT_EQ(capture.last().function, "write");
	EXPECT_EQ(capture.last().file, "core/ring_buffer");
	// Pins the line in core/ring_buffer from which write reports, so moving that code means
	// changing this number too.
	EXPECT_EQ(capture.last().line, 145);
	EXPECT_EQ(drain(ring), (std::vector<int>{ 0, 1, 2, 3, 4, 5, 6 }));

	// Reading an empty ring is reported and yields a default value.
	EXPECT_EQ(ring.read(), 0);
	EXPECT_EQ(capture.count(), 2u);

	// The default ring has a single slot and so holds nothing.
	RingQueue<int> tiny;
	EXPECT_EQ(tiny.size(), 1);
	EXPECT_EQ(tiny.space_left(), 0);
	EXPECT_EQ(tiny.write(1), FAILED);
}

TEST(RingQueueTest, GrowingKeepsTheOrderOfAWrappedQueue) {
	RingQueue<int> ring(2);
	ring.write(1);
	ring.write(2);
	ring.read();
	ring.read();
	ring.write(3); // index 2
	ring.write(4); // index 3
	ring.write(5); // index 0: the queue wraps, read 2 and write 1
	// Growing from 4 to 8 slots must move the wrapped 5 from index 0 to index 4, behind 3 and 4.
	// Left in place, it would be cut off from the rest of the queue.
	ASSERT_EQ(ring.resize(3), OK);
	EXPECT_EQ(ring.size(), 8);
	EXPECT_EQ(ring.data_left(), 3);
	EXPECT_EQ(ring.space_left(), 4);
	for (int v = 6; v <= 9; v++) {
		EXPECT_EQ(ring.write(v), OK);
	}
	ReportCapture capture;
	EXPECT_EQ(ring.write(10), FAILED);
	EXPECT_EQ(drain(ring), (std::vector<int>{ 3, 4, 5, 6, 7, 8, 9 }));

	// A queue that does not wrap only has its positions masked.
	RingQueue<int> flat(2);
	flat.write(1);
	flat.write(2);
	ASSERT_EQ(flat.resize(4), OK);
	flat.write(3);
	EXPECT_EQ(drain(flat), (std::vector<int>{ 1, 2, 3 }));
}

TEST(RingQueueTest, ShrinkingKeepsTheQueueOrRefuses) {
	RingQueue<int> ring(3);
	for (int i = 0; i < 6; i++) {
		ring.write(i);
	}
	for (int i = 0; i < 5; i++) {
		ring.read();
	}
	ring.write(6);
	ring.write(7);
	ring.write(8); // queue 5, 6, 7, 8 at indices 5, 6, 7, 0

	ReportCapture capture;
	// A refused resize leaves size and contents as they were.
	EXPECT_EQ(ring.resize(2), ERR_INVALID_PARAMETER); // four do not fit in three slots
	EXPECT_EQ(capture.count(), 1u);
	EXPECT_EQ(ring.size(), 8);

	// Takes out the 5, leaving three elements, exactly what 4 slots can hold. The shrunk ring is
	// therefore full at once.
	ring.read();
	ASSERT_EQ(ring.resize(2), OK);
	EXPECT_EQ(ring.size(), 4);
	EXPECT_EQ(ring.space_left(), 0);
	EXPECT_EQ(drain(ring), (std::vector<int>{ 6, 7, 8 }));
	ring.write(9);
	EXPECT_EQ(drain(ring), (std::vector<int>{ 9 }));

	// 2^31 slots would not fit a 32-bit signed int, and a negative exponent has no meaning; both
	// leave the ring at 4 slots.
	EXPECT_EQ(ring.resize(31), ERR_INVALID_PARAMETER);
	EXPECT_EQ(ring.resize(-1), ERR_INVALID_PARAMETER);
	EXPECT_EQ(ring.size(), 4);
}

TEST(RingQueueTest, BulkOperationsMatchAQueue) {
	ReportCapture capture;
	// The fixed seed gives the same sequence on every run, so a failing step can be reproduced.
	std::mt19937 rng(7);
	RingQueue<int> ring(4);
	std::deque<int> model;
	int next_value = 0;
	for (int step = 0; step < 3000; step++) {
		// At most 11, so the buffers of 12 always suffice.
		int n = int(rng() % 12);
		switch (rng() % 5) {
			case 0: {
				std::vector<int> buf;
				for (int i = 0; i < n; i++) {
					buf.push_back(next_value++);
				}
				// A bulk write takes what fits and returns that number: with 13 of 15 places used
				// and n = 5, it writes 2. The model then receives only those.
				int expected = std::min(n, 15 - int(model.size()));
				ASSERT_EQ(ring.write(buf.data(), n), expected);
				model.insert(model.end(), buf.begin(), buf.begin() + expected);
			} break;
			case 1: {
				std::vector<int> buf(12, -1);
				int expected = std::min(n, int(model.size()));
				ASSERT_EQ(ring.read(buf.data(), n), expected);
				for (int i = 0; i < expected; i++) {
					ASSERT_EQ(buf[i], model.front());
					model.pop_front();
				}
			} break;
			case 2: {
				// Peeking, with and without an offset, consumes nothing.
				std::vector<int> buf(12, -1);
				int offset = int(rng() % 4);
				int got = ring.copy(buf.data(), offset, n);
				// An offset at or past the end copies nothing; otherwise only what lies behind the
				// offset counts.
				int expected = offset < int(model.size()) ? std::min(n, int(model.size()) - offset) : 0;
				ASSERT_EQ(got, expected);
				for (int i = 0; i < got; i++) {
					ASSERT_EQ(buf[i], model[offset + i]);
				}
				// The false argument reads without consuming, so the model is left alone.
				ASSERT_EQ(ring.read(buf.data(), n, false), std::min(n, int(model.size())));
			} break;
			case 3: {
				int expected = std::min(n, int(model.size()));
				ASSERT_EQ(ring.advance_read(n), expected);
				model.erase(model.begin(), model.begin() + expected);
			} break;
			case 4:
				if (ring.write(next_value) == OK) {
					model.push_back(next_value);
				}
				// Advances even when the write was refused, so no value is used twice and a
				// misplaced element shows up.
				next_value++;
				break;
		}
		// Compared after every step, so a wrong position is caught where it arises.
		ASSERT_EQ(ring.data_left(), int(model.size()));
		ASSERT_EQ(ring.space_left(), 15 - int(model.size()));
	}
	std::vector<int> rest(model.begin(), model.end());
	EXPECT_EQ(drain(ring), rest);
	ring.clear();
	EXPECT_EQ(ring.data_left(), 0);
}
