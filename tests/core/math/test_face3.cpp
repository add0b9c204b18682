#include <gtest/gtest.h>

#include "core/math/face3.h"
#include "tests/core/math/math_test_helpers.h"

TEST(Face3, LayoutIsThreeVertices) {
	static_assert(sizeof(Face3) == 36, "nine floats");
	Face3 f(Vector3(1, 2, 3), Vector3(4, 5, 6), Vector3(7, 8, 9));
	EXPECT_EQ(f.vertex[2], Vector3(7, 8, 9));
}

TEST(Face3, GetPlane) {
	struct Case {
		Face3 face;
		Plane expected;
	} cases[] = {
		// The normal is (P - R) × (P - Q): counter-clockwise seen from +z points to -z.
		{ Face3(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0)), Plane(Vector3(0, 0, -1), 0) },
		{ Face3(Vector3(0, 0, 2), Vector3(0, 1, 2), Vector3(1, 0, 2)), Plane(Vector3(0, 0, 1), 2) },
		{ Face3(Vector3(0, 5, 0), Vector3(0, 5, 1), Vector3(1, 5, 0)), Plane(Vector3(0, -1, 0), -5) },
		// Degenerate: collinear, repeated, all equal.
		{ Face3(Vector3(0, 0, 0), Vector3(1, 1, 1), Vector3(2, 2, 2)), Plane(Vector3(), 0) },
		{ Face3(Vector3(3, 4, 5), Vector3(3, 4, 5), Vector3(1, 0, 0)), Plane(Vector3(), 0) },
		{ Face3(Vector3(3, 4, 5), Vector3(3, 4, 5), Vector3(3, 4, 5)), Plane(Vector3(), 0) },
	};
	for (const Case &c : cases) {
		EXPECT_TRUE(near_plane(c.face.get_plane(), c.expected)) << c.face.vertex[0] << c.face.vertex[1] << c.face.vertex[2];
	}
}

TEST(Face3, ClosestPoint) {
	// P at the origin, Q on x, R on y.
	const Face3 f(Vector3(0, 0, 0), Vector3(2, 0, 0), Vector3(0, 2, 0));
	struct Case {
		Vector3 point, expected;
	} cases[] = {
		// Inside, in the plane and above it.
		{ Vector3(0.5f, 0.5f, 0), Vector3(0.5f, 0.5f, 0) },
		{ Vector3(0.5f, 0.5f, 3), Vector3(0.5f, 0.5f, 0) },
		// Beyond each vertex's corner.
		{ Vector3(-1, -1, 1), Vector3(0, 0, 0) },
		{ Vector3(4, -1, 0), Vector3(2, 0, 0) },
		{ Vector3(-1, 4, 0), Vector3(0, 2, 0) },
		// Beyond each edge.
		{ Vector3(1, -3, 0), Vector3(1, 0, 0) },
		{ Vector3(-3, 1, 0), Vector3(0, 1, 0) },
		{ Vector3(2, 2, -1), Vector3(1, 1, 0) },
		{ Vector3(3, 1, 0), Vector3(2, 0, 0) },
		{ Vector3(1, 3, 0), Vector3(0, 2, 0) },
		// Vertices themselves.
		{ Vector3(2, 0, 0), Vector3(2, 0, 0) },
	};
	for (const Case &c : cases) {
		EXPECT_TRUE(near3(f.get_closest_point_to(c.point), c.expected)) << c.point;
	}

	// Any closest point lies on the triangle and is no farther than the vertices.
	const Face3 g(Vector3(1, 0, 2), Vector3(-1, 3, 0), Vector3(0.5f, -2, -1));
	for (const Vector3 &p : { Vector3(5, 5, 5), Vector3(-3, 0, 1), Vector3(0, 0, 0), Vector3(0.2f, 0.3f, 8) }) {
		Vector3 q = g.get_closest_point_to(p);
		EXPECT_NEAR(g.get_plane().distance_to(q), 0, 1e-5) << p;
		for (const Vector3 &v : g.vertex) {
			EXPECT_LE(p.distance_to(q), p.distance_to(v) + 1e-5f) << p;
		}
	}
}

TEST(Face3, IntersectsSegment) {
	const Face3 f(Vector3(0, 0, 0), Vector3(2, 0, 0), Vector3(0, 0, 2));
	struct Case {
		Vector3 from, to;
		bool hit;
		Vector3 at;
	};
	const Case cases[] = {
		{ Vector3(0.5f, 1, 0.5f), Vector3(0.5f, -1, 0.5f), true, Vector3(0.5f, 0, 0.5f) },
		// From either side.
		{ Vector3(0.5f, -1, 0.5f), Vector3(0.5f, 3, 0.5f), true, Vector3(0.5f, 0, 0.5f) },
		// Ending exactly on the triangle counts; starting on it does not.
		{ Vector3(0.5f, 1, 0.5f), Vector3(0.5f, 0, 0.5f), true, Vector3(0.5f, 0, 0.5f) },
		{ Vector3(0.5f, 0, 0.5f), Vector3(0.5f, -1, 0.5f), false, Vector3() },
		// Short of it, beside it, and in its plane.
		{ Vector3(0.5f, 2, 0.5f), Vector3(0.5f, 1, 0.5f), false, Vector3() },
		{ Vector3(1.5f, 1, 1.5f), Vector3(1.5f, -1, 1.5f), false, Vector3() },
		{ Vector3(-1, 0, 0.5f), Vector3(3, 0, 0.5f), false, Vector3() },
	};
	for (const Case &c : cases) {
		Vector3 at(9, 9, 9);
		EXPECT_EQ(f.intersects_segment(c.from, c.to, &at), c.hit) << c.from << " " << c.to;
		if (c.hit) {
			EXPECT_TRUE(near3(at, c.at)) << at;
		} else {
			EXPECT_EQ(at, Vector3(9, 9, 9));
		}
	}
}
