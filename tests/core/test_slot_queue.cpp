#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/slot_queue.h"
#include "tests/test_utils.h"

namespace {

struct Waiter {
	std::string name;
	SlotQueue<Waiter>::Entry entry;

	explicit Waiter(std::string p_name) :
			name(std::move(p_name)) {}
};

// Walks the queue the way a drain does, taking every waiting object in order, and
// returns their names joined by spaces.
std::string drain(SlotQueue<Waiter> &p_queue) {
	std::string names;
	for (uint32_t i = 0; i < p_queue.size(); i++) {
		if (Waiter *w = p_queue.take(i)) {
			EXPECT_FALSE(w->entry.in_queue()) << w->name;
			names += (names.empty() ? "" : " ") + w->name;
		}
	}
	p_queue.clear_taken();
	return names;
}

std::vector<std::unique_ptr<Waiter>> make_waiters(int p_count) {
	std::vector<std::unique_ptr<Waiter>> waiters;
	for (int i = 0; i < p_count; i++) {
		waiters.push_back(std::make_unique<Waiter>(std::to_string(i)));
	}
	return waiters;
}

} // namespace

TEST(SlotQueueTest, KeepsTheJoinOrderAcrossLeavesFromAnywhere) {
	SlotQueue<Waiter> queue;
	Waiter a("a"), b("b"), c("c"), d("d");
	for (Waiter *w : { &a, &b, &c, &d }) {
		queue.add(w, &w->entry);
	}
	EXPECT_TRUE(c.entry.in_queue());
	// One from the middle leaves its slot empty; the one at the end takes its slot away.
	b.entry.leave();
	EXPECT_FALSE(b.entry.in_queue());
	EXPECT_EQ(queue.size(), 4u);
	d.entry.leave();
	EXPECT_EQ(queue.size(), 3u);
	// Leaving twice, or when waiting nowhere, does nothing.
	d.entry.leave();
	// Gaps before an end that leaves go with it.
	c.entry.leave();
	EXPECT_EQ(queue.size(), 1u);
	queue.add(&d, &d.entry);
	queue.add(&b, &b.entry);
	EXPECT_EQ(drain(queue), "a d b");
	EXPECT_TRUE(queue.empty());

	// An object already waiting is refused, and keeps its place.
	queue.add(&a, &a.entry);
	queue.add(&c, &c.entry);
	{
		ReportCapture capture;
		queue.add(&a, &a.entry);
		EXPECT_EQ(capture.count(), 1u);
	}
	EXPECT_EQ(drain(queue), "a c");
}

TEST(SlotQueueTest, AWalkMeetsOnlyTheObjectsStillWaiting) {
	SlotQueue<Waiter> queue;
	auto w = make_waiters(5);
	for (auto &x : w) {
		queue.add(x.get(), &x->entry);
	}
	// While the walk hands on "1", the last two leave (the end shrinks under the walk) and
	// "2" is destroyed; "0", already taken, joins another queue.
	SlotQueue<Waiter> next;
	std::string names;
	for (uint32_t i = 0; i < queue.size(); i++) {
		Waiter *x = queue.take(i);
		if (!x) {
			continue;
		}
		names += x->name;
		if (x->name == "1") {
			w[4]->entry.leave();
			w[3]->entry.leave();
			w[2].reset();
			next.add(w[0].get(), &w[0]->entry);
		}
	}
	queue.clear_taken();
	EXPECT_EQ(names, "01");
	EXPECT_EQ(drain(next), "0");
}

TEST(SlotQueueTest, MovedAndCompactedEntriesStillFindTheirSlots) {
	// Objects moved to another queue leave from there, not from the one they came from.
	SlotQueue<Waiter> queue;
	auto w = make_waiters(4);
	for (auto &x : w) {
		queue.add(x.get(), &x->entry);
	}
	w[1]->entry.leave();
	SlotQueue<Waiter> moved;
	Waiter first("first");
	moved.add(&first, &first.entry);
	moved.take_all_from(queue);
	EXPECT_TRUE(queue.empty());
	w[2]->entry.leave();
	queue.add(w[1].get(), &w[1]->entry);
	EXPECT_EQ(drain(moved), "first 0 3");
	EXPECT_EQ(drain(queue), "1");

	// Many objects that joined and left between walks: the gaps are closed as more join,
	// and every entry then empties its own new slot when it leaves.
	auto many = make_waiters(300);
	std::string expected;
	for (int i = 0; i < 300; i++) {
		queue.add(many[i].get(), &many[i]->entry);
	}
	for (int i = 0; i < 300; i++) {
		if (i % 3 != 0) {
			many[i]->entry.leave();
		}
	}
	auto late = make_waiters(10);
	for (auto &x : late) {
		x->name = "late" + x->name;
		queue.add(x.get(), &x->entry);
	}
	EXPECT_LT(queue.size(), 300u);
	for (int i = 0; i < 300; i += 3) {
		if (i % 2 == 0) {
			many[i]->entry.leave();
		} else {
			expected += (expected.empty() ? "" : " ") + many[i]->name;
		}
	}
	late[4]->entry.leave();
	for (int i = 0; i < 10; i++) {
		if (i != 4) {
			expected += " " + late[i]->name;
		}
	}
	EXPECT_EQ(drain(queue), expected);
}

TEST(SlotQueueTest, AQueueGoneWithObjectsWaitingReportsAndLetsThemGo) {
	Waiter a("a"), b("b");
	ReportCapture capture;
	{
		SlotQueue<Waiter> queue;
		queue.add(&a, &a.entry);
		queue.add(&b, &b.entry);
		a.entry.leave();
		{
			SlotQueue<Waiter> gone;
			gone.take_all_from(queue);
		}
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "Condition \"!empty()\" is true.");
	}
	// The queue it came from was left empty and went quietly.
	EXPECT_EQ(capture.count(), 1u);
	EXPECT_FALSE(b.entry.in_queue());
	b.entry.leave();
}
