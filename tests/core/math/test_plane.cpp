#include <gtest/gtest.h>

#include <cstddef>

#include "core/math/plane.h"
#include "tests/core/math/math_test_helpers.h"

TEST(Plane, LayoutIsNormalThenD) {
	static_assert(sizeof(Plane) == 16, "four floats");
	static_assert(offsetof(Plane, normal) == 0 && offsetof(Plane, d) == 12, "normal, then d");
	Plane p(Vector3(0, 1, 0), 2);
	EXPECT_EQ(p.distance_to(Vector3(5, 3, -1)), 1);
}

TEST(Plane, Normalize) {
	EXPECT_EQ(Plane(0, 2, 0, 4).normalized(), Plane(0, 1, 0, 2));
	EXPECT_EQ(Plane(3, 0, 4, -10).normalized(), Plane(0.6f, 0, 0.8f, -2));
	// A zero normal makes the whole plane zero, d included.
	EXPECT_EQ(Plane(0, 0, 0, 5).normalized(), Plane(0, 0, 0, 0));
}

TEST(Plane, IntersectThree) {
	Plane x(Vector3(1, 0, 0), 1), y(Vector3(0, 1, 0), 2), z(Vector3(0, 0, 1), 3);
	Vector3 point;
	ASSERT_TRUE(x.intersect_3(y, z, &point));
	EXPECT_EQ(point, Vector3(1, 2, 3));
	ASSERT_TRUE(z.intersect_3(x, y, &point));
	EXPECT_EQ(point, Vector3(1, 2, 3));

	Plane tilted = Plane(1, 1, 0, 2).normalized();
	ASSERT_TRUE(tilted.intersect_3(y, z, &point));
	EXPECT_TRUE(near3(point, Vector3(0, 2, 3)));

	// Without an out point only the answer is given.
	EXPECT_TRUE(x.intersect_3(y, z));

	// Two planes parallel, a plane repeated, a zero normal: no single point, nothing
	// written.
	const Vector3 untouched(-7, -7, -7);
	struct Case {
		Plane a, b, c;
	} failing[] = {
		{ x, Plane(Vector3(1, 0, 0), 5), z },
		{ x, y, y },
		{ x, y, Plane() },
		{ x, y, Plane(Vector3(0, 0, 0.000001f), 1) },
	};
	for (const Case &c : failing) {
		Vector3 out = untouched;
		EXPECT_FALSE(c.a.intersect_3(c.b, c.c, &out)) << c.a << c.b << c.c;
		EXPECT_EQ(out, untouched);
		EXPECT_FALSE(c.a.intersect_3(c.b, c.c));
	}
}

TEST(Plane, IntersectsSegment) {
	Plane ground(Vector3(0, 1, 0), 0);
	struct Case {
		Vector3 begin, end;
		bool hits;
		Vector3 point;
	} cases[] = {
		{ Vector3(1, 1, 0), Vector3(1, -1, 0), true, Vector3(1, 0, 0) },
		{ Vector3(0, -2, 0), Vector3(0, 2, 4), true, Vector3(0, 0, 2) },
		// Ending exactly on the plane counts, and so does a hair beyond the end.
		{ Vector3(0, 1, 0), Vector3(0, 0, 0), true, Vector3(0, 0, 0) },
		{ Vector3(0, 1, 0), Vector3(0, 0.000005f, 0), true, Vector3(0, 0, 0) },
		{ Vector3(0, 0, 0), Vector3(0, 1, 0), true, Vector3(0, 0, 0) },
		// Stopping short of it does not.
		{ Vector3(0, 1, 0), Vector3(0, 0.001f, 0), false, Vector3() },
		{ Vector3(0, 2, 0), Vector3(0, 1, 0), false, Vector3() },
		// Parallel, even lying in the plane.
		{ Vector3(0, 1, 0), Vector3(5, 1, 0), false, Vector3() },
		{ Vector3(0, 0, 0), Vector3(5, 0, 0), false, Vector3() },
		{ Vector3(0, 0, 0), Vector3(0, 0, 0), false, Vector3() },
	};
	for (const Case &c : cases) {
		Vector3 out(-7, -7, -7);
		EXPECT_EQ(ground.intersects_segment(c.begin, c.end, &out), c.hits) << c.begin << " to " << c.end;
		if (c.hits) {
			EXPECT_TRUE(near3(out, c.point, 1e-5f)) << c.begin << " to " << c.end;
		} else {
			EXPECT_EQ(out, Vector3(-7, -7, -7));
		}
	}
}
