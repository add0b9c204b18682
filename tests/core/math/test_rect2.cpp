#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <random>

#include "core/math/rect2.h"
#include "core/math/segment_slabs.h"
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

// The clip written out the plain way, the normal set through its axis index: the
// routine must agree with it bit for bit, hit or miss, on every kind of segment.
static bool plain_intersects_segment(const Rect2 &p_rect, const Vector2 &p_from, const Vector2 &p_to, Vector2 &r_pos,
		Vector2 &r_normal) {
	real_t min, sign;
	int axis;
	if (!clip_segment_to_slabs<2>(p_from, p_to, p_rect.position, p_rect.size, min, axis, sign)) {
		return false;
	}
	Vector2 normal;
	normal[axis] = sign;
	r_normal = normal;
	r_pos = p_from + (p_to - p_from) * min;
	return true;
}

static ::testing::AssertionResult same_segment_answer(const Rect2 &p_rect, const Vector2 &p_from, const Vector2 &p_to) {
	Vector2 pos(7, 7), normal(7, 7), plain_pos(7, 7), plain_normal(7, 7);
	const bool hit = p_rect.intersects_segment(p_from, p_to, &pos, &normal);
	const bool plain_hit = plain_intersects_segment(p_rect, p_from, p_to, plain_pos, plain_normal);
	if (hit == plain_hit && same_bits(pos.x, plain_pos.x) && same_bits(pos.y, plain_pos.y) &&
			same_bits(normal.x, plain_normal.x) && same_bits(normal.y, plain_normal.y) &&
			p_rect.intersects_segment(p_from, p_to) == hit) {
		return ::testing::AssertionSuccess();
	}
	return ::testing::AssertionFailure() << p_rect.position << " " << p_rect.size << ": " << p_from << " to " << p_to
										 << " gave " << hit << " " << pos << " " << normal << ", plainly " << plain_hit
										 << " " << plain_pos << " " << plain_normal;
}

// A NaN anywhere, in the rectangle or in the segment, meets nothing: every comparison
// with NaN is false, so a test written as the absence of a separation would let it
// meet everything.
TEST(Rect2, NaNRectanglesAndSegmentsIntersectNothing) {
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const Rect2 rect(-1, -2, 3, 4);
	const Rect2 nan_rects[] = { Rect2(nan, 0, 1, 1), Rect2(0, nan, 1, 1), Rect2(0, 0, nan, 1), Rect2(0, 0, 1, nan),
		Rect2(nan, nan, nan, nan) };
	for (const Rect2 &n : nan_rects) {
		for (bool borders : { false, true }) {
			EXPECT_FALSE(rect.intersects(n, borders)) << n.position << " " << n.size << " " << borders;
			EXPECT_FALSE(n.intersects(rect, borders)) << n.position << " " << n.size << " " << borders;
			EXPECT_FALSE(n.intersects(n, borders)) << n.position << " " << n.size << " " << borders;
		}
		EXPECT_FALSE(n.intersects_segment(Vector2(-5, 0.5f), Vector2(5, 0.5f))) << n.position << " " << n.size;
		EXPECT_FALSE(n.intersects_segment(Vector2(0.5f, -5), Vector2(0.5f, 5))) << n.position << " " << n.size;
		EXPECT_FALSE(n.intersects_segment(Vector2(0.5f, 0.5f), Vector2(0.5f, 0.5f))) << n.position << " " << n.size;
	}
	// The rectangle itself still meets and the clip is still an ordinary one.
	EXPECT_TRUE(rect.intersects(Rect2(0, 0, 1, 1)));
	EXPECT_TRUE(rect.intersects(Rect2(2, 0, 1, 1), true));
	EXPECT_FALSE(rect.intersects(Rect2(2, 0, 1, 1)));

	const struct {
		Vector2 from, to;
	} segments[] = {
		{ Vector2(0, nan), Vector2(0, 1) },
		{ Vector2(0, 0), Vector2(nan, 0) },
		{ Vector2(nan, 0), Vector2(0, 0) },
		{ Vector2(0.5f, 0.5f), Vector2(0.5f, nan) },
		{ Vector2(nan, nan), Vector2(nan, nan) },
		{ Vector2(nan, 0.5f), Vector2(nan, 0.5f) },
	};
	for (const auto &c : segments) {
		Vector2 pos(7, 7), normal(7, 7);
		EXPECT_FALSE(rect.intersects_segment(c.from, c.to, &pos, &normal)) << c.from << " to " << c.to;
		EXPECT_EQ(pos, Vector2(7, 7));
		EXPECT_EQ(normal, Vector2(7, 7));
		real_t min, sign;
		int axis;
		EXPECT_FALSE(clip_segment_to_slabs<2>(c.from, c.to, rect.position, rect.size, min, axis, sign))
				<< c.from << " to " << c.to;
	}
}

TEST(Rect2, IntersectsSegmentMatchesThePlainClipBitForBit) {
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const float inf = std::numeric_limits<float>::infinity();
	const Rect2 rect(-1, -2, 3, 4); // x in [-1, 2], y in [-2, 2]
	const struct {
		Vector2 from, to;
	} cases[] = {
		// Entered through each side, and from inside.
		{ Vector2(-5, 0.5f), Vector2(5, 0.5f) },
		{ Vector2(5, 0.5f), Vector2(-5, 0.5f) },
		{ Vector2(0.5f, -5), Vector2(0.5f, 5) },
		{ Vector2(0.5f, 5), Vector2(0.5f, -5) },
		{ Vector2(0, 0), Vector2(9, 3) },
		// Zero length: inside, on an edge, outside.
		{ Vector2(0, 0), Vector2(0, 0) },
		{ Vector2(-1, 0), Vector2(-1, 0) },
		{ Vector2(3, 0), Vector2(3, 0) },
		// Along an edge, and grazing a corner or an edge from outside.
		{ Vector2(-5, -2), Vector2(5, -2) },
		{ Vector2(2, -5), Vector2(2, 5) },
		{ Vector2(-3, -4), Vector2(-1, -2) },
		{ Vector2(-3, 0), Vector2(-1, -2) },
		{ Vector2(-2, -2.000001f), Vector2(3, -2.000001f) },
		// Through a corner, both ways (the x side wins the tie).
		{ Vector2(-3, -4), Vector2(1, 0) },
		{ Vector2(4, 4), Vector2(0, 0) },
		// Ending exactly on the near side, and just short of it.
		{ Vector2(-5, 0), Vector2(-1, 0) },
		{ Vector2(-5, 0), Vector2(-1.000001f, 0) },
		// NaN and infinite ends.
		{ Vector2(nan, 0), Vector2(5, 0) },
		{ Vector2(-5, 0), Vector2(nan, nan) },
		{ Vector2(0, nan), Vector2(0, 1) },
		{ Vector2(-inf, 0), Vector2(inf, 0) },
		{ Vector2(-inf, 0.5f), Vector2(0, 0.5f) },
		{ Vector2(0, -inf), Vector2(0, 0) },
	};
	for (const auto &c : cases) {
		EXPECT_TRUE(same_segment_answer(rect, c.from, c.to));
	}
	// Degenerate and NaN rectangles.
	EXPECT_TRUE(same_segment_answer(Rect2(1, 1, 0, 0), Vector2(0, 0), Vector2(2, 2)));
	EXPECT_TRUE(same_segment_answer(Rect2(0, 0, 0, 2), Vector2(-1, 1), Vector2(1, 1)));
	EXPECT_TRUE(same_segment_answer(Rect2(nan, 0, 1, 1), Vector2(-1, 0.5f), Vector2(1, 0.5f)));
	// Signed zeros on the rectangle and the ends, a rectangle of negative size, infinite
	// and NaN sizes.
	EXPECT_TRUE(same_segment_answer(Rect2(-0.0f, -0.0f, 1, 1), Vector2(0.0f, -1), Vector2(-0.0f, 1)));
	EXPECT_TRUE(same_segment_answer(Rect2(0, 0, -0.0f, 1), Vector2(-1, 0.5f), Vector2(1, 0.5f)));
	EXPECT_TRUE(same_segment_answer(rect, Vector2(-0.0f, -0.0f), Vector2(0.0f, 0.0f)));
	EXPECT_TRUE(same_segment_answer(rect, Vector2(-1, -0.0f), Vector2(-1, 0.0f)));
	EXPECT_TRUE(same_segment_answer(Rect2(0, 0, -1, -1), Vector2(-2, -0.5f), Vector2(2, -0.5f)));
	EXPECT_TRUE(same_segment_answer(Rect2(0, 0, inf, 1), Vector2(-1, 0.5f), Vector2(5, 0.5f)));
	EXPECT_TRUE(same_segment_answer(Rect2(-inf, -inf, inf, inf), Vector2(-1, 0.5f), Vector2(5, 0.5f)));
	EXPECT_TRUE(same_segment_answer(Rect2(0, 0, 1, nan), Vector2(0.5f, -1), Vector2(0.5f, 3)));

	// Every combination of awkward values in all eight inputs, drawn at random: zeros of
	// both signs, the sides themselves, the smallest and largest floats, infinities, NaN.
	{
		const float specials[] = { 0.0f, -0.0f, 1.0f, -1.0f, 2.0f, 0.5f, 1e-45f, -1e-45f, 3.4e38f, -3.4e38f, inf, -inf,
			nan, 1.0000001f, 0.99999994f };
		std::mt19937 special_rng(20261229);
		std::uniform_int_distribution<int> which(0, int(sizeof(specials) / sizeof(specials[0])) - 1);
		for (int i = 0; i < 100000; i++) {
			auto v = [&]() { return Vector2(specials[which(special_rng)], specials[which(special_rng)]); };
			const Vector2 position = v(), size = v(), from = v(), to = v();
			ASSERT_TRUE(same_segment_answer(Rect2(position, size), from, to));
		}
	}

	// Random segments around random boxes, the ends often snapped to the box's sides so
	// that ties and grazes come up.
	std::mt19937 rng(20261228);
	std::uniform_real_distribution<float> coord(-4, 4);
	std::uniform_real_distribution<float> extent(0, 3);
	std::uniform_int_distribution<int> pick(0, 5);
	int hits = 0;
	for (int i = 0; i < 20000; i++) {
		const Rect2 r(coord(rng), coord(rng), extent(rng), extent(rng));
		auto end = [&]() {
			Vector2 v(coord(rng), coord(rng));
			for (int a = 0; a < 2; a++) {
				const int k = pick(rng);
				if (k == 0) {
					v[a] = r.position[a];
				} else if (k == 1) {
					v[a] = r.position[a] + r.size[a];
				}
			}
			return v;
		};
		const Vector2 from = end();
		const Vector2 to = pick(rng) == 0 ? from : end();
		ASSERT_TRUE(same_segment_answer(r, from, to));
		hits += r.intersects_segment(from, to);
	}
	// Both answers are well represented.
	EXPECT_GT(hits, 2000);
	EXPECT_LT(hits, 18000);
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
