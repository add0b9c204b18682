#include <gtest/gtest.h>

#include <cstddef>

#include "core/math/rect2.h"
#include "tests/core/math/math_test_helpers.h"

TEST(Rect2, LayoutIsPositionThenSize) {
	static_assert(sizeof(Rect2) == 16, "four floats");
	static_assert(offsetof(Rect2, position) == 0 && offsetof(Rect2, size) == 8, "position, then size");
	EXPECT_EQ(Rect2(1, 2, 3, 4).get_end(), Vector2(4, 6));
}

TEST(Rect2, IntersectsSegment) {
	const Rect2 rect(0, 0, 1, 1);
	struct Case {
		Vector2 from, to;
		bool hits;
	} cases[] = {
		{ Vector2(-1, 0.5f), Vector2(2, 0.5f), true },
		{ Vector2(2, 0.5f), Vector2(-1, 0.5f), true },
		{ Vector2(-1, 2), Vector2(2, 2), false },
		// A point segment, inside and outside.
		{ Vector2(0.5f, 0.5f), Vector2(0.5f, 0.5f), true },
		{ Vector2(1.5f, 0.5f), Vector2(1.5f, 0.5f), false },
		// Touching the corner or an edge counts.
		{ Vector2(1, 0), Vector2(2, 0), true },
		{ Vector2(-1, 1), Vector2(0.5f, 1), true },
		{ Vector2(-1, 0.5f), Vector2(0, 0.5f), true },
		// Crossing the slabs at different parameters: passes beside the corner.
		{ Vector2(-1, 0.5f), Vector2(0.5f, 2.5f), false },
		{ Vector2(-0.5f, 0.5f), Vector2(0.5f, 1.5f), true },
		{ Vector2(-1, 0.5f), Vector2(-0.001f, 0.5f), false },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(rect.intersects_segment(c.from, c.to), c.hits) << c.from << " to " << c.to;
	}
}

TEST(Rect2, IntersectsSegmentEntryPointAndSide) {
	const Rect2 rect(0, 0, 2, 1);
	struct Case {
		Vector2 from, to;
		Vector2 point, normal;
	} cases[] = {
		{ Vector2(-2, 0.5f), Vector2(4, 0.5f), Vector2(0, 0.5f), Vector2(-1, 0) },
		{ Vector2(4, 0.5f), Vector2(-2, 0.5f), Vector2(2, 0.5f), Vector2(1, 0) },
		{ Vector2(1, -1), Vector2(1, 3), Vector2(1, 0), Vector2(0, -1) },
		{ Vector2(1, 3), Vector2(1, -1), Vector2(1, 1), Vector2(0, 1) },
		// Entered through the side reached last; through a corner the x side wins the tie.
		{ Vector2(-1, -3), Vector2(1, 1), Vector2(0.5f, 0), Vector2(0, -1) },
		{ Vector2(-1, -2), Vector2(1, 2), Vector2(0, 0), Vector2(-1, 0) },
		// Starting inside: the start, and no side.
		{ Vector2(1, 0.5f), Vector2(5, 0.5f), Vector2(1, 0.5f), Vector2(0, 0) },
	};
	for (const Case &c : cases) {
		Vector2 point(9, 9), normal(9, 9);
		ASSERT_TRUE(rect.intersects_segment(c.from, c.to, &point, &normal)) << c.from << " to " << c.to;
		EXPECT_TRUE(near2(point, c.point)) << c.from << " to " << c.to;
		EXPECT_EQ(normal, c.normal) << c.from << " to " << c.to;
	}
	// A miss leaves the outputs alone.
	Vector2 point(9, 9), normal(9, 9);
	EXPECT_FALSE(rect.intersects_segment(Vector2(-1, 5), Vector2(3, 5), &point, &normal));
	EXPECT_EQ(point, Vector2(9, 9));
	EXPECT_EQ(normal, Vector2(9, 9));
}

TEST(Rect2Clip, FloatAndIntegerRectangles) {
	// Touching edges: apart for floats, overlapping (zero width) for integers.
	EXPECT_EQ(Rect2(0, 0, 10, 10).clip_rect(Rect2(10, 0, 5, 5)), Rect2());
	EXPECT_EQ(Rect2i(0, 0, 10, 10).clip_rect(Rect2i(10, 0, 5, 5)), Rect2i(10, 0, 0, 5));
	EXPECT_EQ(Rect2(0, 0, 5, 5).clip_rect(Rect2(2, 3, 4, 4)), Rect2(2, 3, 3, 2));
	EXPECT_EQ(Rect2i(0, 0, 5, 5).clip_rect(Rect2i(2, 3, 4, 4)), Rect2i(2, 3, 3, 2));
	EXPECT_EQ(Rect2(0, 0, 10, 10).clip_rect(Rect2(1, 1, 2, 2)), Rect2(1, 1, 2, 2));
	EXPECT_EQ(Rect2i(0, 0, 10, 10).clip_rect(Rect2i(1, 1, 2, 2)), Rect2i(1, 1, 2, 2));
	EXPECT_EQ(Rect2i(0, 0, 10, 10).clip_rect(Rect2i(100, 100, 2, 2)), Rect2i());
	// Ends past the 32-bit range wrap as sums instead of overflowing.
	EXPECT_EQ(Rect2i(0, 0, 10, 10).clip_rect(Rect2i(INT32_MAX, 0, 10, 10)), Rect2i());
}
