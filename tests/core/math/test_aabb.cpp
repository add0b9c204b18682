/*
 * Checks how AABB lays out its floats, meets segments and rays, and compares for equality. The
 * segment and ray tests each run a table of cases against one unit box from (0, 0, 0) to (1, 1,
 * 1), so expected points can be read off directly. Touching a face counts as a hit in both tables,
 * and a segment or ray without length acts as a point test.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <limits>

#include "core/math/aabb.h"
#include "tests/core/math/math_test_helpers.h"

static const float NaN = std::numeric_limits<float>::quiet_NaN();

TEST(AABB, LayoutIsPositionThenSize) {
	// Six 4-byte floats make 24 bytes, and three of them put size at offset 12; a change of layout
	// stops the build rather than failing at run time.
	static_assert(sizeof(AABB) == 24, "six floats");
	static_assert(offsetof(AABB, position) == 0 && offsetof(AABB, size) == 12, "position, then size");
	EXPECT_EQ(AABB(Vector3(1, 2, 3), Vector3(4, 5, 6)).get_end(), Vector3(5, 7, 9));
}

TEST(AABB, IntersectsSegment) {
	const AABB box(Vector3(0, 0, 0), Vector3(1, 1, 1));
	struct Case {
		Vector3 from, to;
		bool hits;
		Vector3 clip, normal;
	} cases[] = {
		// Starting inside: clip point at the start, zero normal.
		{ Vector3(0.5f, 0.5f, 0.5f), Vector3(3, 0.5f, 0.5f), true, Vector3(0.5f, 0.5f, 0.5f), Vector3() },
		{ Vector3(0.5f, 0.5f, 0.5f), Vector3(0.5f, 0.5f, 0.5f), true, Vector3(0.5f, 0.5f, 0.5f), Vector3() },
		// Through the minimum and the maximum x faces.
		{ Vector3(-1, 0.5f, 0.5f), Vector3(2, 0.5f, 0.5f), true, Vector3(0, 0.5f, 0.5f), Vector3(-1, 0, 0) },
		{ Vector3(2, 0.5f, 0.5f), Vector3(-1, 0.5f, 0.5f), true, Vector3(1, 0.5f, 0.5f), Vector3(1, 0, 0) },
		{ Vector3(0.5f, 3, 0.5f), Vector3(0.5f, 0.5f, 0.5f), true, Vector3(0.5f, 1, 0.5f), Vector3(0, 1, 0) },
		{ Vector3(0.5f, 0.5f, -2), Vector3(0.5f, 0.5f, 2), true, Vector3(0.5f, 0.5f, 0), Vector3(0, 0, -1) },
		// Through an edge: x and y enter at the same parameter, x keeps the face.
		{ Vector3(-1, -1, 0.5f), Vector3(1, 1, 0.5f), true, Vector3(0, 0, 0.5f), Vector3(-1, 0, 0) },
		// Ending exactly on the minimum face.
		{ Vector3(-1, 0.5f, 0.5f), Vector3(0, 0.5f, 0.5f), true, Vector3(0, 0.5f, 0.5f), Vector3(-1, 0, 0) },
		// Stopping short, passing beside, pointing away.
		{ Vector3(-1, 0.5f, 0.5f), Vector3(-0.001f, 0.5f, 0.5f), false, Vector3(), Vector3() },
		{ Vector3(-1, 2, 0.5f), Vector3(2, 2, 0.5f), false, Vector3(), Vector3() },
		{ Vector3(-1, -1, 0.5f), Vector3(0.4f, 3, 0.5f), false, Vector3(), Vector3() },
		{ Vector3(2, 2, 2), Vector3(2, 2, 2), false, Vector3(), Vector3() },
	};
	for (const Case &c : cases) {
		// No case expects -7, so a miss that writes to either output is caught by the comparisons
		// in the else branch.
		Vector3 clip(-7, -7, -7), normal(-7, -7, -7);
		EXPECT_EQ(box.intersects_segment(c.from, c.to, &clip, &normal), c.hits) << c.from << " to " << c.to;
		// The output pointers may be left out, and the verdict must not depend on them.
		EXPECT_EQ(box.intersects_segment(c.from, c.to), c.hits);
		if (c.hits) {
			// The clip point is interpolated along the segment and may carry rounding, so it is
			// compared loosely; the normal holds only 0 and ±1 and must match exactly.
			EXPECT_TRUE(near3(clip, c.clip)) << c.from << " to " << c.to;
			EXPECT_EQ(normal, c.normal) << c.from << " to " << c.to;
		} else {
			EXPECT_EQ(clip, Vector3(-7, -7, -7));
			EXPECT_EQ(normal, Vector3(-7, -7, -7));
		}
	}
}

TEST(AABB, IntersectsRay) {
	const AABB box(Vector3(0, 0, 0), Vector3(1, 1, 1));
	struct Case {
		Vector3 from, dir;
		bool hits;
	} cases[] = {
		{ Vector3(-1, 0.5f, 0.5f), Vector3(1, 0, 0), true },
		{ Vector3(-1, 0.5f, 0.5f), Vector3(-1, 0, 0), false },
		{ Vector3(0.5f, 0.5f, 0.5f), Vector3(1, 0, 0), true },
		{ Vector3(0.5f, 0.5f, 0.5f), Vector3(-0.3f, 0.2f, -1), true },
		{ Vector3(0.5f, 0.5f, 0.5f), Vector3(0, 0, 0), true },
		{ Vector3(2, 0, 0.5f), Vector3(0, 1, 0), false },
		{ Vector3(-1, -1, -1), Vector3(1, 1, 1), true },
		{ Vector3(-1, -1, -1), Vector3(1, 1, -1), false },
		// Grazing the face plane x = 1 along y.
		{ Vector3(1, -5, 0.5f), Vector3(0, 1, 0), true },
		{ Vector3(3, 3, 3), Vector3(0, 0, 0), false },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(box.intersects_ray(c.from, c.dir), c.hits) << c.from << " along " << c.dir;
	}
}

TEST(AABB, EqualityIsExact) {
	AABB a(Vector3(1, 2, 3), Vector3(4, 5, 6));
	EXPECT_TRUE(a == AABB(Vector3(1, 2, 3), Vector3(4, 5, 6)));
	// 6.0000005f is the next float above 6, so one step in one component is enough to make two
	// boxes differ.
	EXPECT_FALSE(a == AABB(Vector3(1, 2, 3), Vector3(4, 5, 6.0000005f)));
	AABB n(Vector3(NaN, 0, 0), Vector3());
	// NaN is unequal to itself, so a box holding one differs even from itself; a shortcut through
	// the address or a byte comparison would break this.
	EXPECT_FALSE(n == n);
	EXPECT_TRUE(n != n);
}
