#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/slot_queue.h"
#include "tests/test_utils.h"

namespace {

// Like a node, a waiter knows its queue and leaves it before it goes.
struct Waiter {
	std::string name;
	SlotQueue<Waiter> *queue = nullptr;
	SlotQueue<Waiter>::Entry entry;

	void join(SlotQueue<Waiter> &p_queue) {
		queue = &p_queue;
		p_queue.add(this, &entry);
	}
	void leave() {
		if (queue) {
			queue->remove(&entry);
		}
	}

	explicit Waiter(std::string p_name) :
			name(std::move(p_name)) {}
	~Waiter() { leave(); }
};

// Walks the queue the way a drain does, taking every waiting object in order, and
// returns their names joined by spaces; p_visit runs after each one is taken.
template <class F>
std::string walk(SlotQueue<Waiter> &p_queue, F p_visit) {
	std::string names;
	const SlotQueue<Waiter>::Walk w = p_queue.begin_walk();
	for (uint32_t i = w.begin; i < w.end; i++) {
		if (Waiter *x = p_queue.take(i)) {
			EXPECT_FALSE(x->entry.in_queue()) << x->name;
			names += (names.empty() ? "" : " ") + x->name;
			p_visit(x);
		}
	}
	p_queue.end_walk(w);
	return names;
}

std::string drain(SlotQueue<Waiter> &p_queue) {
	return walk(p_queue, [](Waiter *) {});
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
		w->join(queue);
	}
	EXPECT_TRUE(c.entry.in_queue());
	// One from the middle leaves its slot empty; the one at the end takes its slot away.
	b.leave();
	EXPECT_FALSE(b.entry.in_queue());
	EXPECT_EQ(queue.size(), 4u);
	d.leave();
	EXPECT_EQ(queue.size(), 3u);
	// Leaving twice, or when waiting nowhere, does nothing.
	d.leave();
	// Gaps before an end that leaves go with it.
	c.leave();
	EXPECT_EQ(queue.size(), 1u);
	d.join(queue);
	b.join(queue);
	EXPECT_EQ(drain(queue), "a d b");
	EXPECT_TRUE(queue.empty());

	// An object already waiting is refused, and keeps its place; so is an entry taken
	// out of a queue it does not wait in.
	a.join(queue);
	c.join(queue);
	SlotQueue<Waiter> other;
	{
		ReportCapture capture;
		queue.add(&a, &a.entry);
		other.remove(&c.entry);
		EXPECT_EQ(capture.count(), 2u);
	}
	EXPECT_TRUE(c.entry.in_queue());
	EXPECT_EQ(drain(queue), "a c");
}

TEST(SlotQueueTest, AWalkMeetsOnlyTheObjectsWaitingWhenItStarted) {
	// What the object "1" does while the walk hands it on, and what the walk and the one
	// after it then meet. The walk's slots stay in place: an end that shrinks under the
	// walk does not let a joiner into it.
	struct Case {
		const char *what;
		void (*act)(std::vector<std::unique_ptr<Waiter>> &, SlotQueue<Waiter> &);
		const char *first;
		const char *second;
	};
	const Case cases[] = {
		{ "the last two leave and one is destroyed", [](auto &w, auto &) { w[4]->leave(); w[3]->leave(); w[2].reset(); }, "0 1", "" },
		{ "taken ones join again", [](auto &w, auto &q) { w[0]->join(q); w[1]->join(q); }, "0 1 2 3 4", "0 1" },
		{ "the end leaves, then one joins", [](auto &w, auto &q) { w[4]->leave(); w[3]->leave(); w[2]->leave(); w[0]->join(q); }, "0 1", "0" },
		{ "a joiner leaves again", [](auto &w, auto &q) { w[0]->join(q); w[0]->leave(); w[1]->join(q); }, "0 1 2 3 4", "1" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		SlotQueue<Waiter> queue;
		auto w = make_waiters(5);
		for (auto &x : w) {
			x->join(queue);
		}
		const std::string first = walk(queue, [&](Waiter *x) {
			if (x->name == "1") {
				c.act(w, queue);
			}
		});
		EXPECT_EQ(first, c.first);
		EXPECT_EQ(drain(queue), c.second);
		EXPECT_TRUE(queue.empty());
	}
}

TEST(SlotQueueTest, AWalkInsideAWalkTakesOnlyTheJoinersSinceTheOuterOneStarted) {
	SlotQueue<Waiter> queue;
	auto w = make_waiters(4);
	Waiter late("late"), later("later"), last("last");
	for (int i = 0; i < 3; i++) {
		w[i]->join(queue);
	}
	std::string inner;
	const std::string outer = walk(queue, [&](Waiter *x) {
		if (x->name != "0") {
			return;
		}
		late.join(queue);
		w[3]->join(queue);
		// The inner walk sees the two joiners; one that joins during it, and one of the
		// outer walk's that leaves, change neither walk's part.
		inner = walk(queue, [&](Waiter *y) {
			if (y->name == "late") {
				later.join(queue);
				w[2]->leave();
			}
		});
		// A second walk inside meets the one that joined during the first; after it a
		// joiner still goes after the outer walk's part.
		EXPECT_EQ(drain(queue), "later");
		last.join(queue);
	});
	EXPECT_EQ(inner, "late 3");
	EXPECT_EQ(outer, "0 1");
	EXPECT_EQ(drain(queue), "last");
	EXPECT_TRUE(queue.empty());
}

TEST(SlotQueueTest, CompactedEntriesStillFindTheirSlots) {
	// Many objects that joined and left between walks: the gaps are closed as more join,
	// and every entry then empties its own new slot when it leaves.
	SlotQueue<Waiter> queue;
	auto many = make_waiters(300);
	std::string expected;
	for (int i = 0; i < 300; i++) {
		many[i]->join(queue);
	}
	for (int i = 0; i < 300; i++) {
		if (i % 3 != 0) {
			many[i]->leave();
		}
	}
	auto late = make_waiters(10);
	for (auto &x : late) {
		x->name = "late" + x->name;
		x->join(queue);
	}
	EXPECT_LT(queue.size(), 300u);
	for (int i = 0; i < 300; i += 3) {
		if (i % 2 == 0) {
			many[i]->leave();
		} else {
			expected += (expected.empty() ? "" : " ") + many[i]->name;
		}
	}
	late[4]->leave();
	for (int i = 0; i < 10; i++) {
		if (i != 4) {
			expected += " " + late[i]->name;
		}
	}
	EXPECT_EQ(drain(queue), expected);

	// During a walk the gaps stay: the slots keep their numbers however many leave and
	// join, and the joiners come after the walk, in their order.
	for (int i = 0; i < 300; i++) {
		many[i]->join(queue);
	}
	std::string joined;
	const std::string first = walk(queue, [&](Waiter *x) {
		if (x->name == "0") {
			for (int i = 1; i < 300; i++) {
				many[i]->leave();
			}
			for (int round = 0; round < 3; round++) {
				for (int i = 1; i < 300; i++) {
					many[i]->join(queue);
					if (round < 2 || i % 2 == 0) {
						many[i]->leave();
					}
				}
			}
		}
	});
	EXPECT_EQ(first, "0");
	for (int i = 1; i < 300; i += 2) {
		joined += (joined.empty() ? "" : " ") + many[i]->name;
	}
	EXPECT_EQ(drain(queue), joined);
}

TEST(SlotQueueTest, AQueueGoneWithObjectsWaitingReportsAndLetsThemGo) {
	Waiter a("a"), b("b");
	ReportCapture capture;
	{
		SlotQueue<Waiter> queue;
		a.join(queue);
		b.join(queue);
		a.leave();
	}
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Condition \"!empty()\" is true.");
	EXPECT_FALSE(b.entry.in_queue());
	// The waiters no longer look at the queue that is gone.
	a.queue = b.queue = nullptr;
}
