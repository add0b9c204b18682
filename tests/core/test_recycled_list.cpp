#include <gtest/gtest.h>

#include "core/recycled_list.h"
#include "tests/test_utils.h"

namespace {

struct Node {
	int value = 0;
	uint32_t parent = 0;
};

} // namespace

TEST(RecycledListTest, FreedIdsAreReusedLastInFirstOut) {
	RecycledList<Node> pool;
	uint32_t a, b, c;
	pool.take(a)->value = 10;
	// The item pointer lasts until the next take, which may move the list.
	pool.take(b)->value = 20;
	EXPECT_EQ(a, 0u);
	EXPECT_EQ(b, 1u);
	EXPECT_EQ(pool[a].value, 10);

	pool.free(a);
	EXPECT_EQ(pool.get_used_count(), 1u);
	Node *nc = pool.take(c);
	EXPECT_EQ(c, 0u);
	// The recycled item keeps its old contents.
	EXPECT_EQ(nc->value, 10);
	EXPECT_EQ(pool.get_used_count(), 2u);
	EXPECT_EQ(pool.size(), 2u);

	// The most recently freed id comes back first.
	uint32_t ids[4];
	for (uint32_t &id : ids) {
		pool.take(id);
	}
	EXPECT_EQ(ids[0], 2u);
	EXPECT_EQ(ids[3], 5u);
	pool.free(3);
	pool.free(1);
	pool.free(4);
	uint32_t next;
	pool.take(next);
	EXPECT_EQ(next, 4u);
	pool.take(next);
	EXPECT_EQ(next, 1u);
	pool.take(next);
	EXPECT_EQ(next, 3u);
	pool.take(next);
	EXPECT_EQ(next, 6u);
	EXPECT_EQ(pool.get_used_count(), 7u);
	EXPECT_EQ(pool[1].value, 20);

	pool.clear();
	EXPECT_EQ(pool.size(), 0u);
	EXPECT_EQ(pool.get_used_count(), 0u);
	pool.take(next);
	EXPECT_EQ(next, 0u);
	pool.reset();
}

TEST(RecycledListTest, ASecondFreeOfAnIdIsRefused) {
	RecycledList<Node> pool;
	uint32_t a, b;
	pool.take(a);
	pool.take(b);
	pool.free(a);

	ReportCapture capture;
	pool.free(a);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Condition \"is_free[p_id]\" is true.");
	EXPECT_EQ(capture.last().function, "free");
	EXPECT_EQ(pool.get_used_count(), 1u);

	// The id is handed out once, then the list grows.
	uint32_t first, second;
	pool.take(first);
	pool.take(second);
	EXPECT_EQ(first, a);
	EXPECT_EQ(second, 2u);
	EXPECT_EQ(pool.get_used_count(), 3u);

	// After being taken again the id may be freed again.
	pool.free(a);
	EXPECT_EQ(capture.count(), 1u);
}

namespace {

void free_past_the_end() {
	RecycledList<Node> pool;
	uint32_t a, b;
	pool.take(a);
	pool.take(b);
	pool.free(2);
}

void index_past_the_end() {
	RecycledList<Node> pool;
	uint32_t a;
	pool.take(a);
	pool[1].value = 1;
}

} // namespace

TEST(RecycledListDeathTest, IdsOutsideTheListAreFatal) {
	EXPECT_DEATH(free_past_the_end(), "FATAL: Condition \"p_id >= list.size\\(\\)\" is true\\.");
	EXPECT_DEATH(index_past_the_end(), "FATAL: Index p_index = 1 is out of bounds \\(count = 1\\)\\.");
}
