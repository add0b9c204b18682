/*
 * Checks physics shapes against fixed numbers: the shared owner and bounding-box handling, the
 * primitives, convex hulls, single faces, and the meshes and height maps that hand faces to a
 * callback. A test fills a shape through set_data (or, for the swept shape and the single face,
 * through its fields), then compares boxes, supports, closest points, segment hits and ranges.
 * supports_of gathers support points into a struct, CulledFaces copies the faces that cull
 * delivers, and RecordingOwner counts change calls. ReportCapture, scoped around a refused call,
 * holds the error reports, so a test can check both the message and that earlier data survives.
 * Owners must be removed before a shape dies, because its destructor reports any that are left.
 */
#include <gtest/gtest.h>

#include <vector>

#include <cmath>
#include <limits>

#include "core/dictionary.h"
#include "core/array.h"
#include "core/image.h"
#include "core/math/math_funcs.h"
#include "core/os/memory.h"
#include "servers/physics/shape_sw.h"
#include "tests/test_utils.h"

namespace {

// Records the order in which shapes tell it of changes.
struct RecordingOwner : ShapeOwnerSW {
	// Optional: with no log set, the owner just counts its calls. The log is shared by pointer and
	// must outlive the shape's changes.
	std::vector<const RecordingOwner *> *log = nullptr;
	int changes = 0;
	void shape_changed() override {
		changes++;
		// Storing the address lets two owners share one log, which then shows the order in which
		// they were called.
		if (log) {
			log->push_back(this);
		}
	}
	void remove_shape(ShapeSW *) override {}
};

// The least concrete shape: a box-bounded point that keeps the base volume and support.
struct BareShape : ShapeSW {
	PhysicsServer::ShapeType get_type() const override { return PhysicsServer::SHAPE_CONVEX_POLYGON; }
	void project_range(const Vector3 &, const Transform &, real_t &r_min, real_t &r_max) const override { r_min = r_max = 0; }
	void get_supports(const Vector3 &, int, Vector3 *, int &r_amount, SupportKind &) const override { r_amount = 0; }
	Vector3 get_closest_point_to(const Vector3 &p_point) const override { return p_point; }
	bool intersect_segment(const Vector3 &, const Vector3 &, Vector3 &, Vector3 &) const override { return false; }
	bool intersect_point(const Vector3 &) const override { return false; }
	Vector3 get_moment_of_inertia(real_t) const override { return Vector3(); }
	// Ignores its argument and configures a fixed box, so a test can trigger a change with an
	// empty Variant.
	void set_data(const Variant &) override { configure(AABB(Vector3(-1, -2, -3), Vector3(2, 4, 6))); }
	Variant get_data() const override { return Variant(); }
};

} // namespace

TEST(ShapeSWBase, FreshShapeIsUnconfiguredWithZeroBox) {
	BareShape shape;
	EXPECT_FALSE(shape.is_configured());
	EXPECT_EQ(shape.get_aabb(), AABB());
	EXPECT_EQ(shape.get_area(), 0);
	EXPECT_FALSE(shape.is_concave());
	// No feature: the base support is the origin.
	EXPECT_EQ(shape.get_support(Vector3(0, 1, 0)), Vector3());
	shape.set_data(Variant());
	EXPECT_TRUE(shape.is_configured());
	EXPECT_EQ(shape.get_aabb(), AABB(Vector3(-1, -2, -3), Vector3(2, 4, 6)));
	// The base get_area gives the volume of the bounding box: 2 * 4 * 6 = 48.
	EXPECT_EQ(shape.get_area(), 48);
}

// The pair dispatch goes by these two answers: a cast's motion shape reports the hull type
// and a concave piece the concave type.
TEST(ShapeSWBase, EveryShapeAnswersItsTypeAndWhetherItIsConcave) {
	// The shapes are left without data on purpose of the check: type and concavity must be
	// answerable before set_data.
	PlaneShapeSW plane;
	RayShapeSW ray;
	SphereShapeSW sphere;
	BoxShapeSW box;
	CapsuleShapeSW capsule;
	CylinderShapeSW cylinder;
	ConvexPolygonShapeSW hull;
	FaceShapeSW face;
	MotionShapeSW motion;
	ConcavePolygonShapeSW concave;
	HeightMapShapeSW height_map;
	BareShape bare;
	struct Case {
		const ShapeSW *shape;
		PhysicsServer::ShapeType type;
		bool concave;
	};
	const Case cases[] = {
		{ &plane, PhysicsServer::SHAPE_PLANE, false },
		{ &ray, PhysicsServer::SHAPE_RAY, false },
		{ &sphere, PhysicsServer::SHAPE_SPHERE, false },
		{ &box, PhysicsServer::SHAPE_BOX, false },
		{ &capsule, PhysicsServer::SHAPE_CAPSULE, false },
		{ &cylinder, PhysicsServer::SHAPE_CYLINDER, false },
		{ &hull, PhysicsServer::SHAPE_CONVEX_POLYGON, false },
		{ &face, PhysicsServer::SHAPE_CONCAVE_POLYGON, false },
		{ &motion, PhysicsServer::SHAPE_CONVEX_POLYGON, false },
		{ &concave, PhysicsServer::SHAPE_CONCAVE_POLYGON, true },
		{ &height_map, PhysicsServer::SHAPE_HEIGHTMAP, true },
		{ &bare, PhysicsServer::SHAPE_CONVEX_POLYGON, false },
	};
	for (const Case &c : cases) {
		// Prints the type number of a failing row. The hull, motion and bare rows share one
		// number, so it does not tell those three apart.
		SCOPED_TRACE(int(c.type));
		EXPECT_EQ(c.shape->get_type(), c.type);
		EXPECT_EQ(c.shape->is_concave(), c.concave);
	}
}

TEST(ShapeSWBase, ConfigureTellsEachOwnerOnceInPointerOrder) {
	std::vector<const RecordingOwner *> log;
	// Two elements of one array have a defined address order, so low really compares below high in
	// the owner map.
	RecordingOwner owners[2];
	RecordingOwner *low = &owners[0];
	RecordingOwner *high = &owners[1];
	low->log = &log;
	high->log = &log;
	BareShape shape;
	// Added high first, and the low one three times: still one call each, low first.
	shape.add_owner(high);
	shape.add_owner(low);
	shape.add_owner(low);
	shape.add_owner(low);
	shape.set_data(Variant());
	shape.set_data(Variant());
	// Two changes times two owners gives 4 calls. One call per registration would have given 2 * 4
	// = 8.
	ASSERT_EQ(log.size(), 4u);
	EXPECT_EQ(log[0], low);
	EXPECT_EQ(log[1], high);
	EXPECT_EQ(log[2], low);
	EXPECT_EQ(log[3], high);
	// The map value counts registrations, so an owner that was added three times needs three
	// removals before it is gone.
	EXPECT_EQ(shape.get_owners().find(low)->get(), 3);
	shape.remove_owner(low);
	shape.remove_owner(low);
	EXPECT_TRUE(shape.is_owner(low));
	shape.remove_owner(low);
	EXPECT_FALSE(shape.is_owner(low));
	{
		ReportCapture capture;
		// One removal too many must end in a single report from remove_owner, with no entry for
		// the owner created.
		shape.remove_owner(low);
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "Condition \"!E\" is true.");
		EXPECT_EQ(capture.last().function, "remove_owner");
	}
	// High was added once, so one removal clears it. The map has to be empty before the shape goes
	// out of scope, or its destructor would report.
	shape.remove_owner(high);
	EXPECT_EQ(shape.get_owners().size(), 0);
}

TEST(ShapeSWBase, DeletingWithOwnerReportsAndFreesTheMap) {
	RecordingOwner owner;
	ReportCapture capture;
	{
		// The inner scope destroys the shape while both the owner and the capture are still alive,
		// so the destructor's report can be read afterwards.
		BareShape shape;
		shape.add_owner(&owner);
	}
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Condition \"owners.size()\" is true.");
	EXPECT_EQ(capture.last().function, "~ShapeSW");
	// Destruction does not count as a change: the owner left behind is not called.
	EXPECT_EQ(owner.changes, 0);
}

namespace {

// The keys go in as given, first p_k1 and then p_k2, so callers can choose an order that differs
// from the one get_data returns.
Dictionary dict2(const char *p_k1, const Variant &p_v1, const char *p_k2, const Variant &p_v2) {
	Dictionary d;
	d[p_k1] = p_v1;
	d[p_k2] = p_v2;
	return d;
}

struct SupportResult {
	Vector3 points[16];
	// Starts at -1 so that a shape which writes an amount of 0 can be told from one that writes
	// nothing.
	int amount = -1;
	SupportKind kind = SUPPORT_POINT;
};

// p_max is the room offered to the shape. It must not exceed 16, the size of the points array.
SupportResult supports_of(const ShapeSW &p_shape, const Vector3 &p_dir, int p_max = 16) {
	SupportResult r;
	p_shape.get_supports(p_dir, p_max, r.points, r.amount, r.kind);
	return r;
}

void expect_supports(const SupportResult &p_got, SupportKind p_kind, std::initializer_list<Vector3> p_points) {
	// A failed ASSERT leaves this helper but not the calling test. It also keeps the loop below
	// from comparing points that were not filled in.
	ASSERT_EQ(p_got.amount, int(p_points.size()));
	EXPECT_EQ(p_got.kind, p_kind);
	int i = 0;
	for (const Vector3 &p : p_points) {
		EXPECT_TRUE(p_got.points[i].is_equal_approx(p)) << "point " << i << ": " << String(p_got.points[i]).utf8().get_data();
		i++;
	}
}

// Compares with tolerance, for results that come from arithmetic. The first argument is evaluated
// again when the check fails, so it should have no side effects.
#define EXPECT_V3(m_a, m_b) EXPECT_TRUE((m_a).is_equal_approx(m_b)) << String(m_a).utf8().get_data()

} // namespace

TEST(ShapeSWPrimitives, PlaneQueries) {
	PlaneShapeSW plane;
	// Normal up and distance 0: the solid side is y < 0.
	plane.set_data(Plane(Vector3(0, 1, 0), 0));
	// The half-space has no end, but its box is finite: 10000 units to either side of the origin.
	EXPECT_EQ(plane.get_aabb(), AABB(Vector3(-10000, -10000, -10000), Vector3(20000, 20000, 20000)));
	// A point above is projected onto the plane, so y goes from 2 to 0. The point below in the
	// next check is already in the solid and comes back unchanged.
	EXPECT_EQ(plane.get_closest_point_to(Vector3(1, 2, 3)), Vector3(1, 0, 3));
	EXPECT_EQ(plane.get_closest_point_to(Vector3(1, -2, 3)), Vector3(1, -2, 3));
	EXPECT_TRUE(plane.intersect_point(Vector3(1, -2, 3)));
	// A point exactly on the plane counts as outside.
	EXPECT_FALSE(plane.intersect_point(Vector3(1, 0, 3)));
	Vector3 p, n;
	ASSERT_TRUE(plane.intersect_segment(Vector3(0, 1, 0), Vector3(0, -1, 0), p, n));
	EXPECT_EQ(p, Vector3());
	EXPECT_EQ(n, Vector3(0, 1, 0));
	// A segment coming from the solid side hits too, and the normal is still the plane's own
	// rather than turned toward the start.
	ASSERT_TRUE(plane.intersect_segment(Vector3(0, -1, 0), Vector3(0, 1, 0), p, n));
	EXPECT_EQ(n, Vector3(0, 1, 0));
	// Both ends lie above the plane, so the segment stops short of it.
	EXPECT_FALSE(plane.intersect_segment(Vector3(0, 1, 0), Vector3(0, 0.5, 0), p, n));
	real_t mn, mx;
	plane.project_range(Vector3(1, 0, 0), Transform(), mn, mx);
	// The range is finite even along an axis that lies in the plane, which keeps later interval
	// arithmetic away from infinities.
	EXPECT_EQ(mn, -1e7f);
	EXPECT_EQ(mx, 1e7f);
	// The volume, in contrast to the box and the range, is infinite.
	EXPECT_TRUE(std::isinf(plane.get_area()));
	EXPECT_EQ(supports_of(plane, Vector3(0, 1, 0)).amount, 0);
	// Anything but a plane gives the all-zero plane.
	plane.set_data(5);
	EXPECT_EQ(Plane(plane.get_data()), Plane());
}

TEST(ShapeSWPrimitives, RayDataAndSupports) {
	RayShapeSW ray;
	// The keys are given in the opposite order to the one checked below, which shows that get_data
	// builds its own order, length first.
	Dictionary given = dict2("slips_on_slope", true, "length", 3);
	ray.set_data(given);
	const Dictionary got = ray.get_data();
	ASSERT_EQ(got.size(), 2);
	EXPECT_EQ(String(got.keys()[0]), "length");
	EXPECT_EQ(String(got.keys()[1]), "slips_on_slope");
	EXPECT_EQ(float(got.get("length")), 3.0f);
	EXPECT_TRUE(bool(got.get("slips_on_slope")));
	// The ray runs from the origin along +z. Its box gets a thickness of 0.1 in x and y, although
	// the ray itself has none.
	EXPECT_EQ(ray.get_aabb(), AABB(Vector3(), Vector3(0.1f, 0.1f, 3)));

	// Missing keys read as 0 and false, and are not added to the caller's dictionary.
	Dictionary empty;
	ray.set_data(empty);
	EXPECT_EQ(empty.size(), 0);
	EXPECT_EQ(ray.get_length(), 0);
	EXPECT_FALSE(ray.get_slips_on_slope());

	ray.set_data(dict2("length", 2, "slips_on_slope", false));
	// A direction almost at right angles to the ray, here with z = 0.0001, touches it along its
	// whole length, so both ends are given.
	expect_supports(supports_of(ray, Vector3(1, 0, 0.0001f)), SUPPORT_EDGE, { Vector3(), Vector3(0, 0, 2) });
	expect_supports(supports_of(ray, Vector3(0, 0, -1)), SUPPORT_POINT, { Vector3() });
	expect_supports(supports_of(ray, Vector3(0, 0, 0.5f)), SUPPORT_POINT, { Vector3(0, 0, 2) });
	// An edge that does not fit the caller's room is given as its support point.
	expect_supports(supports_of(ray, Vector3(1, 0, 0.0001f), 1), SUPPORT_POINT, { Vector3(0, 0, 2) });
	// The point is projected onto the z axis and clamped to the ray: z = 1 stays within 0 to 2,
	// while z = 7 becomes 2.
	EXPECT_EQ(ray.get_closest_point_to(Vector3(5, 5, 1)), Vector3(0, 0, 1));
	EXPECT_EQ(ray.get_closest_point_to(Vector3(5, 5, 7)), Vector3(0, 0, 2));
}

TEST(ShapeSWPrimitives, SphereQueries) {
	SphereShapeSW sphere;
	sphere.set_data(1);
	// The surface itself is outside: the distance 1 is not below the radius 1.
	EXPECT_FALSE(sphere.intersect_point(Vector3(1, 0, 0)));
	Vector3 p, n;
	ASSERT_TRUE(sphere.intersect_segment(Vector3(-2, 0, 0), Vector3(2, 0, 0), p, n));
	EXPECT_V3(p, Vector3(-1, 0, 0));
	EXPECT_V3(n, Vector3(-1, 0, 0));
	// A segment that starts inside the sphere gives no hit. The box and the cylinder differ: they
	// report a hit at the start with a zero normal.
	EXPECT_FALSE(sphere.intersect_segment(Vector3(0, 0, 0), Vector3(2, 0, 0), p, n));
	// A segment of almost no length outside the sphere must be a plain miss and must not give a
	// hit from an unstable direction.
	EXPECT_FALSE(sphere.intersect_segment(Vector3(-2, 0, 0), Vector3(-2, 0, 0.000001f), p, n));
	// The basis scales by 2, so the radius becomes 2 and the range around the centre at x = 5 runs
	// from 3 to 7.
	Transform t(Basis(2, 0, 0, 0, 2, 0, 0, 0, 2), Vector3(5, 0, 0));
	real_t mn, mx;
	sphere.project_range(Vector3(1, 0, 0), t, mn, mx);
	EXPECT_FLOAT_EQ(mn, 3);
	EXPECT_FLOAT_EQ(mx, 7);
	// The volume 4/3 * pi * r^3 for a radius of 1.
	EXPECT_NEAR(sphere.get_area(), 4.18879, 1e-4);
	// Solid sphere: 0.4 * mass * r^2 = 0.4 * 5 * 1 = 2 on every axis.
	EXPECT_EQ(sphere.get_moment_of_inertia(5), Vector3(2, 2, 2));
	// A fresh sphere has no radius: its centre is its own closest point.
	SphereShapeSW point_sphere;
	EXPECT_EQ(point_sphere.get_closest_point_to(Vector3()), Vector3());
	EXPECT_EQ(point_sphere.get_closest_point_to(Vector3(0, 2, 0)), Vector3());
	// A negative radius is kept, box and all.
	sphere.set_data(-1);
	// The box starts at -radius = 1 and has the size 2 * radius = -2, so its extent is negative.
	EXPECT_EQ(sphere.get_aabb(), AABB(Vector3(1, 1, 1), Vector3(-2, -2, -2)));
}

TEST(ShapeSWPrimitives, BoxData) {
	BoxShapeSW box;
	// Negative half extents are stored as their absolute values.
	box.set_data(Vector3(-1, 2, -3));
	EXPECT_EQ(Vector3(box.get_data()), Vector3(1, 2, 3));
	EXPECT_EQ(box.get_aabb(), AABB(Vector3(-1, -2, -3), Vector3(2, 4, 6)));
	EXPECT_EQ(box.get_area(), 48);
	// Mass / 3 times the squares of the other two half extents: with mass 3, x gives 4 + 9 = 13, y
	// gives 1 + 9 = 10 and z gives 1 + 4 = 5.
	EXPECT_EQ(box.get_moment_of_inertia(3), Vector3(13, 10, 5));
	// Goes through the Variant conversion to Vector3: a Vector2 gets z = 0, and a string gives the
	// zero vector without being refused.
	box.set_data(Vector2(4, 5));
	EXPECT_EQ(box.get_half_extents(), Vector3(4, 5, 0));
	box.set_data(String("x"));
	EXPECT_EQ(box.get_half_extents(), Vector3());
}

TEST(ShapeSWPrimitives, BoxSupports) {
	BoxShapeSW box;
	box.set_data(Vector3(1, 2, 3));
	// One over the square root of 2, which makes (s, s, 0) a unit vector halfway between two face
	// normals.
	const real_t s = 0.70710678f;
	struct Case {
		Vector3 dir;
		SupportKind kind;
		std::vector<Vector3> points;
	};
	// The order of the points is part of the check: seen from outside, the four corners of each
	// face run clockwise. For +z that is top left, top right, bottom right, bottom left.
	const Case cases[] = {
		{ Vector3(0, 0, 1), SUPPORT_FACE, { Vector3(-1, 2, 3), Vector3(1, 2, 3), Vector3(1, -2, 3), Vector3(-1, -2, 3) } },
		{ Vector3(0, 0, -1), SUPPORT_FACE, { Vector3(1, 2, -3), Vector3(-1, 2, -3), Vector3(-1, -2, -3), Vector3(1, -2, -3) } },
		{ Vector3(1, 0, 0), SUPPORT_FACE, { Vector3(1, -2, 3), Vector3(1, 2, 3), Vector3(1, 2, -3), Vector3(1, -2, -3) } },
		{ Vector3(-1, 0, 0), SUPPORT_FACE, { Vector3(-1, 2, 3), Vector3(-1, -2, 3), Vector3(-1, -2, -3), Vector3(-1, 2, -3) } },
		{ Vector3(0, 1, 0), SUPPORT_FACE, { Vector3(1, 2, -3), Vector3(1, 2, 3), Vector3(-1, 2, 3), Vector3(-1, 2, -3) } },
		{ Vector3(0, -1, 0), SUPPORT_FACE, { Vector3(1, -2, 3), Vector3(1, -2, -3), Vector3(-1, -2, -3), Vector3(-1, -2, 3) } },
		{ Vector3(s, s, 0), SUPPORT_EDGE, { Vector3(1, 2, 3), Vector3(1, 2, -3) } },
		{ Vector3(s, -s, 0), SUPPORT_EDGE, { Vector3(1, -2, 3), Vector3(1, -2, -3) } },
		{ Vector3(1, 1, 1).normalized(), SUPPORT_POINT, { Vector3(1, 2, 3) } },
		{ Vector3(-1, 1, -1).normalized(), SUPPORT_POINT, { Vector3(-1, 2, -3) } },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(String(c.dir).utf8().get_data());
		// Asks with room for 16 points, so neither a face (4) nor an edge (2) is cut down here.
		SupportResult r = supports_of(box, c.dir);
		ASSERT_EQ(r.amount, int(c.points.size()));
		EXPECT_EQ(r.kind, c.kind);
		for (size_t i = 0; i < c.points.size(); i++) {
			// Exact comparison works because the corners are the half extents with signs, not
			// results of rounding arithmetic.
			EXPECT_EQ(r.points[i], c.points[i]) << i;
		}
	}
	// The float nearest 0.9998 widens to just above the double constant: a face.
	EXPECT_EQ(supports_of(box, Vector3(0.9998f, 0.0199f, 0)).kind, SUPPORT_FACE);
	// The float nearest 0.0002 counts as below 0.0002 for the edge test.
	EXPECT_EQ(supports_of(box, Vector3(0.0002f, 0.8f, 0.6f)).kind, SUPPORT_EDGE);
	// Room for fewer points than the face has: one corner.
	expect_supports(supports_of(box, Vector3(0, 0, 1), 3), SUPPORT_POINT, { Vector3(1, 2, 3) });
}

TEST(ShapeSWPrimitives, BoxClosestAndSegments) {
	BoxShapeSW box;
	box.set_data(Vector3(1, 2, 3));
	// Pairs of query and expected point. The box clamps each axis by itself: (5, 5, 0) becomes (1,
	// 2, 0), on an edge, and a point inside stays where it is.
	const Vector3 closest[][2] = {
		{ Vector3(5, 0, 0), Vector3(1, 0, 0) },
		{ Vector3(5, 5, 0), Vector3(1, 2, 0) },
		{ Vector3(5, 5, 5), Vector3(1, 2, 3) },
		{ Vector3(0.5, 0.5, 0.5), Vector3(0.5, 0.5, 0.5) },
		{ Vector3(-5, 0, 0), Vector3(-1, 0, 0) },
	};
	for (const auto &c : closest) {
		EXPECT_EQ(box.get_closest_point_to(c[0]), c[1]);
	}
	// As with the sphere, a point on the surface is not inside.
	EXPECT_FALSE(box.intersect_point(Vector3(1, 0, 0)));
	EXPECT_TRUE(box.intersect_point(Vector3(0.99f, 0, 0)));
	Vector3 p, n;
	ASSERT_TRUE(box.intersect_segment(Vector3(-5, 0, 0), Vector3(5, 0, 0), p, n));
	EXPECT_EQ(p, Vector3(-1, 0, 0));
	EXPECT_EQ(n, Vector3(-1, 0, 0));
	ASSERT_TRUE(box.intersect_segment(Vector3(5, 0, 0), Vector3(-5, 0, 0), p, n));
	EXPECT_EQ(p, Vector3(1, 0, 0));
	EXPECT_EQ(n, Vector3(1, 0, 0));
	// Starting inside is a hit at the start point, and the zero normal tells the caller that no
	// surface was crossed.
	ASSERT_TRUE(box.intersect_segment(Vector3(0, 0, 0), Vector3(5, 0, 0), p, n));
	EXPECT_EQ(p, Vector3());
	EXPECT_EQ(n, Vector3());
	// The line runs at y = 5, above the half extent of 2, so overlapping in x alone is not enough.
	EXPECT_FALSE(box.intersect_segment(Vector3(-5, 5, 0), Vector3(5, 5, 0), p, n));
}

TEST(ShapeSWPrimitives, CapsuleQueries) {
	CapsuleShapeSW capsule;
	capsule.set_data(dict2("radius", 1, "height", 2));
	// The capsule lies along z and height covers just the straight part: height / 2 + radius = 1 +
	// 1 = 2 to each end, so the box is 4 long.
	EXPECT_EQ(capsule.get_aabb(), AABB(Vector3(-1, -1, -2), Vector3(2, 2, 4)));
	const Dictionary d = capsule.get_data();
	EXPECT_EQ(String(d.keys()[0]), "radius");
	EXPECT_EQ(String(d.keys()[1]), "height");
	// The radius went in as an integer and comes back as a real, because the shape stores it as
	// real_t.
	EXPECT_EQ(d.get("radius").get_type(), Variant::REAL);
	// A cylinder plus a full sphere from the two caps: 2 * pi + 4/3 * pi = 6.283 + 4.189 = 10.472.
	EXPECT_NEAR(capsule.get_area(), 10.472, 1e-3);
	// Equals the box formula on the capsule's bounding box with half extents (1, 1, 2): 1 + 4 = 5
	// on x and y, 1 + 1 = 2 on z.
	EXPECT_EQ(capsule.get_moment_of_inertia(3), Vector3(5, 5, 2));
	// The edge ends where the straight side ends, at z = 1 and z = -1, not at the tips of the
	// caps.
	expect_supports(supports_of(capsule, Vector3(1, 0, 0)), SUPPORT_EDGE, { Vector3(1, 0, 1), Vector3(1, 0, -1) });
	expect_supports(supports_of(capsule, Vector3(0, 0, 1)), SUPPORT_POINT, { Vector3(0, 0, 2) });
	expect_supports(supports_of(capsule, Vector3(0, 0, -1)), SUPPORT_POINT, { Vector3(0, 0, -2) });
	EXPECT_TRUE(capsule.intersect_point(Vector3(0, 0, 1.9f)));
	// Inside the bounding box but outside the round cap: from the cap centre at z = 1, the squared
	// distance is 0.64 + 0.49 = 1.13, more than 1.
	EXPECT_FALSE(capsule.intersect_point(Vector3(0.8f, 0, 1.7f)));
	Vector3 p, n;
	ASSERT_TRUE(capsule.intersect_segment(Vector3(0, 0, 5), Vector3(0, 0, -5), p, n));
	EXPECT_V3(p, Vector3(0, 0, 2));
	EXPECT_V3(n, Vector3(0, 0, 1));
	ASSERT_TRUE(capsule.intersect_segment(Vector3(5, 0, 0), Vector3(-5, 0, 0), p, n));
	EXPECT_V3(p, Vector3(1, 0, 0));
	EXPECT_V3(n, Vector3(1, 0, 0));
	EXPECT_V3(capsule.get_closest_point_to(Vector3(3, 0, 0)), Vector3(1, 0, 0));
	// The nearest point of the inner axis, (0, 0, 1), is moved out by the radius toward the query,
	// which gives z = 2.
	EXPECT_V3(capsule.get_closest_point_to(Vector3(0, 0, 4)), Vector3(0, 0, 2));
	real_t mn, mx;
	// The half length of 2 around the translated centre at z = 10 gives 8 to 12.
	capsule.project_range(Vector3(0, 0, 1), Transform(Basis(), Vector3(0, 0, 10)), mn, mx);
	EXPECT_FLOAT_EQ(mn, 8);
	EXPECT_FLOAT_EQ(mx, 12);
}

TEST(ShapeSWPrimitives, CylinderQueries) {
	CylinderShapeSW cylinder;
	cylinder.set_data(dict2("radius", 1, "height", 2));
	// The cylinder stands along y, unlike the capsule, and its height is the full height: 1 up and
	// 1 down.
	EXPECT_EQ(cylinder.get_aabb(), AABB(Vector3(-1, -1, -1), Vector3(2, 2, 2)));
	// The solid cylinder's volume, without caps.
	EXPECT_NEAR(cylinder.get_area(), 2 * Math_PI, 1e-4);
	// A flat end is described by three points: the disk's centre, then the rim points along x and
	// along z.
	expect_supports(supports_of(cylinder, Vector3(0, 1, 0)), SUPPORT_CIRCLE, { Vector3(0, 1, 0), Vector3(1, 1, 0), Vector3(0, 1, 1) });
	expect_supports(supports_of(cylinder, Vector3(0, -1, 0)), SUPPORT_CIRCLE, { Vector3(0, -1, 0), Vector3(1, -1, 0), Vector3(0, -1, 1) });
	expect_supports(supports_of(cylinder, Vector3(1, 0, 0)), SUPPORT_EDGE, { Vector3(1, 1, 0), Vector3(1, -1, 0) });
	expect_supports(supports_of(cylinder, Vector3(1, 1, 0).normalized()), SUPPORT_POINT, { Vector3(1, 1, 0) });
	// For a single support a flat end gives the rim point on +x, not the centre that get_supports
	// puts first.
	EXPECT_EQ(cylinder.get_support(Vector3(0, 1, 0)), Vector3(1, 1, 0));
	EXPECT_EQ(cylinder.get_support(Vector3(0, -1, 0)), Vector3(1, -1, 0));
	// The distance from the y axis and the height are clamped separately. The second row lies on
	// the axis, where there is no radial direction to follow, and must stay on it.
	const Vector3 closest[][2] = {
		{ Vector3(3, 5, 0), Vector3(1, 1, 0) },
		{ Vector3(0, 5, 0), Vector3(0, 1, 0) },
		{ Vector3(3, 0, 0), Vector3(1, 0, 0) },
		{ Vector3(0.5, 0.5, 0), Vector3(0.5, 0.5, 0) },
	};
	for (const auto &c : closest) {
		EXPECT_V3(cylinder.get_closest_point_to(c[0]), c[1]);
	}
	Vector3 p, n;
	ASSERT_TRUE(cylinder.intersect_segment(Vector3(0, 5, 0), Vector3(0, -5, 0), p, n));
	EXPECT_V3(p, Vector3(0, 1, 0));
	EXPECT_V3(n, Vector3(0, 1, 0));
	ASSERT_TRUE(cylinder.intersect_segment(Vector3(5, 0, 0), Vector3(-5, 0, 0), p, n));
	EXPECT_V3(p, Vector3(1, 0, 0));
	EXPECT_V3(n, Vector3(1, 0, 0));
	// A start inside is reported in the same way as for the box: hit at the start, zero normal.
	ASSERT_TRUE(cylinder.intersect_segment(Vector3(0, 0, 0), Vector3(5, 0, 0), p, n));
	EXPECT_EQ(p, Vector3());
	EXPECT_EQ(n, Vector3());
	// The segment runs beside the cylinder at x = 2, outside the radius along its whole length.
	EXPECT_FALSE(cylinder.intersect_segment(Vector3(2, 0, 0), Vector3(2, 0, 1), p, n));
	// A disk needs room for three points; with less it is one point.
	EXPECT_EQ(supports_of(cylinder, Vector3(0, 1, 0), 2).amount, 1);
}

TEST(ShapeSWPrimitives, CurvedShapesRefuseMissingKeys) {
	CapsuleShapeSW capsule;
	// The capsule gets good data first, to show that a refusal keeps it. The cylinder gets none,
	// to show that a refusal does not configure a shape.
	capsule.set_data(dict2("radius", 1, "height", 2));
	CylinderShapeSW cylinder;
	// Three inputs without a radius: a dictionary with just a height, a number and an empty
	// dictionary. The number reads as a dictionary without keys, so the report is the same.
	const Variant bad[] = { Variant(dict2("height", 1, "x", 0)), Variant(7), Variant(Dictionary()) };
	for (const Variant &v : bad) {
		ReportCapture capture;
		capsule.set_data(v);
		cylinder.set_data(v);
		// One report from each of the two shapes, the capsule's first.
		ASSERT_EQ(capture.count(), 2u);
		EXPECT_EQ(capture.reports[0].condition, "Condition \"!d.has(\"radius\")\" is true.");
		EXPECT_EQ(capture.reports[0].function, "set_data");
	}
	{
		Dictionary only_radius;
		// The radius is valid and differs from the stored one. Since get_radius still gives 1
		// below, nothing is stored until both keys have been found.
		only_radius["radius"] = 3;
		ReportCapture capture;
		capsule.set_data(only_radius);
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "Condition \"!d.has(\"height\")\" is true.");
	}
	EXPECT_EQ(capsule.get_radius(), 1);
	EXPECT_EQ(capsule.get_height(), 2);
	EXPECT_FALSE(cylinder.is_configured());
}

TEST(ShapeSWPrimitives, MotionShapeSweeps) {
	SphereShapeSW sphere;
	sphere.set_data(1);
	MotionShapeSW motion;
	// The swept shape points at the sphere and does not go through set_data, so the sphere has to
	// outlive it. It counts as configured all the same.
	motion.shape = &sphere;
	motion.motion = Vector3(2, 0, 0);
	EXPECT_TRUE(motion.is_configured());
	real_t mn, mx;
	// The sphere covers -1 to 1 on the axis. The motion adds its projection of 2 to the upper end:
	// -1 to 3.
	motion.project_range(Vector3(1, 0, 0), Transform(), mn, mx);
	EXPECT_FLOAT_EQ(mn, -1);
	EXPECT_FLOAT_EQ(mx, 3);
	// On the reversed axis the projection is -2, so now the lower end moves: -1 - 2 = -3, and the
	// upper end stays at 1.
	motion.project_range(Vector3(-1, 0, 0), Transform(), mn, mx);
	EXPECT_FLOAT_EQ(mn, -3);
	EXPECT_FLOAT_EQ(mx, 1);
	// A quarter turn about z that takes local x to world y. The motion is in local space and turns
	// with the transform, so (2, 0, 0) stretches the range along y.
	const Transform rotated(Basis(0, -1, 0, 1, 0, 0, 0, 0, 1), Vector3());
	motion.project_range(Vector3(0, 1, 0), rotated, mn, mx);
	EXPECT_FLOAT_EQ(mn, -1);
	EXPECT_FLOAT_EQ(mx, 3);
	// The motion is added when it points along the direction: 1 + 2 = 3. Against the direction, or
	// at right angles to it as in the last case, the sphere's own support is returned.
	EXPECT_EQ(motion.get_support(Vector3(1, 0, 0)), Vector3(3, 0, 0));
	EXPECT_EQ(motion.get_support(Vector3(-1, 0, 0)), Vector3(-1, 0, 0));
	EXPECT_EQ(motion.get_support(Vector3(0, 1, 0)), Vector3(0, 1, 0));
	EXPECT_EQ(motion.get_type(), PhysicsServer::SHAPE_CONVEX_POLYGON);
	// The swept shape offers no contact points, only ranges and single supports, so contact code
	// cannot rely on it for features.
	EXPECT_EQ(supports_of(motion, Vector3(1, 0, 0)).amount, 0);
	EXPECT_EQ(motion.get_area(), 0);
	EXPECT_EQ(motion.get_data().get_type(), Variant::NIL);
	FaceShapeSW face;
	EXPECT_EQ(face.get_type(), PhysicsServer::SHAPE_CONCAVE_POLYGON);
	EXPECT_FALSE(face.is_concave());
}

namespace {

PoolVector<Vector3> points_of(std::initializer_list<Vector3> p_points) {
	PoolVector<Vector3> out;
	for (const Vector3 &p : p_points) {
		out.push_back(p);
	}
	return out;
}

// The cube from -1 to 1 with its centre as a first, inner point.
PoolVector<Vector3> cube_points_with_centre() {
	PoolVector<Vector3> out;
	out.push_back(Vector3());
	// The bits of i choose the signs: bit 0 for x, bit 1 for y and bit 2 for z. For example, i = 5
	// gives (1, -1, 1).
	for (int i = 0; i < 8; i++) {
		out.push_back(Vector3((i & 1) ? 1 : -1, (i & 2) ? 1 : -1, (i & 4) ? 1 : -1));
	}
	return out;
}

} // namespace

TEST(ShapeSWConvex, HullKeepsEveryPointAndAnswersOnTheHull) {
	ConvexPolygonShapeSW hull;
	EXPECT_EQ(hull.get_area(), 0);
	hull.set_data(cube_points_with_centre());
	EXPECT_EQ(hull.get_aabb(), AABB(Vector3(-1, -1, -1), Vector3(2, 2, 2)));
	const PoolVector<Vector3> data = hull.get_data();
	// The inner centre point is not on the hull but is kept, still first, so get_data returns the
	// points as they were given.
	ASSERT_EQ(data.size(), 9);
	EXPECT_EQ(data[0], Vector3());
	EXPECT_EQ(hull.get_support(Vector3(1, 1, 1).normalized()), Vector3(1, 1, 1));

	SupportResult face = supports_of(hull, Vector3(0, 1, 0));
	EXPECT_EQ(face.kind, SUPPORT_FACE);
	EXPECT_EQ(face.amount, 4);
	// Checks just that the corners lie on the top face, because the hull builder decides their
	// order.
	for (int i = 0; i < face.amount; i++) {
		EXPECT_EQ(face.points[i].y, 1);
	}
	// A hull face that does not fit is cut to the room given, here 2 points. The box instead falls
	// back to a single corner.
	EXPECT_EQ(supports_of(hull, Vector3(0, 1, 0), 2).amount, 2);
	SupportResult edge = supports_of(hull, Vector3(1, 1, 0).normalized());
	EXPECT_EQ(edge.kind, SUPPORT_EDGE);
	expect_supports(supports_of(hull, Vector3(1, 1, 1).normalized()), SUPPORT_POINT, { Vector3(1, 1, 1) });

	// Goes through the regions in turn: inside (returned unchanged), nearest to a face, to an edge
	// and to a corner.
	EXPECT_EQ(hull.get_closest_point_to(Vector3(0.5, 0.2, 0)), Vector3(0.5, 0.2, 0));
	EXPECT_V3(hull.get_closest_point_to(Vector3(3, 0.5, 0.5)), Vector3(1, 0.5, 0.5));
	EXPECT_V3(hull.get_closest_point_to(Vector3(3, 3, 0.5)), Vector3(1, 1, 0.5));
	EXPECT_V3(hull.get_closest_point_to(Vector3(3, 3, 3)), Vector3(1, 1, 1));
	EXPECT_FALSE(hull.intersect_point(Vector3(1, 0, 0)));
	EXPECT_TRUE(hull.intersect_point(Vector3(0.9f, 0, 0)));

	Vector3 p, n;
	ASSERT_TRUE(hull.intersect_segment(Vector3(-5, 0.2f, 0.3f), Vector3(5, 0.2f, 0.3f), p, n));
	EXPECT_V3(p, Vector3(-1, 0.2f, 0.3f));
	EXPECT_V3(n, Vector3(-1, 0, 0));
	// From inside, only back faces are left: no hit.
	EXPECT_FALSE(hull.intersect_segment(Vector3(0, 0.2f, 0.3f), Vector3(5, 0.2f, 0.3f), p, n));
	// The box formula on half extents of 1: 3 / 3 * (1 + 1) = 2.
	EXPECT_EQ(hull.get_moment_of_inertia(3), Vector3(2, 2, 2));
}

TEST(ShapeSWConvex, FailedHullKeepsThePreviousOne) {
	ConvexPolygonShapeSW hull;
	{
		ReportCapture capture;
		hull.set_data(PoolVector<Vector3>());
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "Failed to build QuickHull");
		EXPECT_EQ(capture.last().function, "_setup");
	}
	// Configured all the same, with the zero box of no points.
	EXPECT_TRUE(hull.is_configured());
	EXPECT_EQ(hull.get_aabb(), AABB());
	// Starts from values other than zero, so the zeros below prove that project_range wrote both
	// ends even without vertices.
	real_t mn = 5, mx = 7;
	hull.project_range(Vector3(1, 0, 0), Transform(), mn, mx);
	EXPECT_EQ(mn, 0);
	EXPECT_EQ(mx, 0);
	{
		ReportCapture capture;
		// The helper starts amount at -1, so 0 here means the shape set it before it reported and
		// returned.
		EXPECT_EQ(supports_of(hull, Vector3(1, 0, 0)).amount, 0);
		EXPECT_EQ(capture.last().condition, "Condition \"vc == 0\" is true.");
	}

	hull.set_data(cube_points_with_centre());
	RecordingOwner owner;
	// Registered after the good hull was set, so the count covers just the attempts below.
	hull.add_owner(&owner);
	{
		ReportCapture capture;
		// Two equal points span no volume, so the build fails and the cube stays in place.
		hull.set_data(points_of({ Vector3(4, 4, 4), Vector3(4, 4, 4) }));
		EXPECT_EQ(capture.count(), 1u);
	}
	// A failed build still ends in a configure call, so the owner is told although points and box
	// are unchanged.
	EXPECT_EQ(owner.changes, 1);
	EXPECT_EQ(PoolVector<Vector3>(hull.get_data()).size(), 9);
	EXPECT_EQ(hull.get_aabb(), AABB(Vector3(-1, -1, -1), Vector3(2, 2, 2)));

	// Past the cap on points: refused and left whole, owners not told.
	PoolVector<Vector3> many;
	many.resize(ConvexPolygonShapeSW::MAX_POINTS + 1);
	{
		ReportCapture capture;
		hull.set_data(many);
		EXPECT_EQ(capture.count(), 1u);
	}
	// Still 1: the cap is checked before anything is configured, unlike the failed build above.
	EXPECT_EQ(owner.changes, 1);
	EXPECT_EQ(PoolVector<Vector3>(hull.get_data()).size(), 9);
	// The owner is declared after the hull and therefore destroyed first. Leaving it registered
	// would make the hull's destructor report it.
	hull.remove_owner(&owner);
}

TEST(ShapeSWFace, SupportsAndSegments) {
	// The vertices and the normal are set by hand, and the normal has to agree with the winding:
	// in this order the triangle faces +y.
	FaceShapeSW face;
	face.vertex[0] = Vector3(0, 0, 0);
	face.vertex[1] = Vector3(1, 0, 0);
	face.vertex[2] = Vector3(0, 0, 1);
	face.normal = Vector3(0, 1, 0);
	// Both sides of the face give the face, whatever room... as long as three fit.
	expect_supports(supports_of(face, Vector3(0, -1, 0)), SUPPORT_FACE, { face.vertex[0], face.vertex[1], face.vertex[2] });
	// Two points would fit, but a face is not reduced to one of its edges: with less than three
	// places only the support vertex is given.
	expect_supports(supports_of(face, Vector3(0, 1, 0), 2), SUPPORT_POINT, { face.vertex[0] });
	// Perpendicular to the edge v0-v1, which holds the support vertex (the lower index on a tie).
	expect_supports(supports_of(face, Vector3(0, 0.5f, -1).normalized()), SUPPORT_EDGE, { face.vertex[0], face.vertex[1] });
	// The edge v1-v2 is perpendicular to (1, 0, 1) but holds the support? v1 and v2 tie: v1.
	expect_supports(supports_of(face, Vector3(1, 0.5f, 1).normalized()), SUPPORT_EDGE, { face.vertex[1], face.vertex[2] });
	// Before normalizing, the vertices project to 0, 1 and 0.3, so v1 wins. Neither of its edges
	// is close to perpendicular to the direction, which leaves a point.
	expect_supports(supports_of(face, Vector3(1, 0.2f, 0.3f).normalized()), SUPPORT_POINT, { face.vertex[1] });
	// A degenerate edge next to the support vertex is always an edge.
	FaceShapeSW flat;
	flat.vertex[0] = Vector3(1, 0, 0);
	flat.vertex[1] = Vector3(1, 0, 0);
	flat.vertex[2] = Vector3(0, 0, 1);
	EXPECT_EQ(supports_of(flat, Vector3(1, 0.3f, 0.1f).normalized()).kind, SUPPORT_EDGE);

	Vector3 p, n;
	ASSERT_TRUE(face.intersect_segment(Vector3(0.2f, 1, 0.2f), Vector3(0.2f, -1, 0.2f), p, n));
	EXPECT_V3(p, Vector3(0.2f, 0, 0.2f));
	EXPECT_V3(n, Vector3(0, 1, 0));
	// From below, the normal is turned to face the start of the segment. The mesh further down
	// keeps its winding normal instead.
	ASSERT_TRUE(face.intersect_segment(Vector3(0.2f, -1, 0.2f), Vector3(0.2f, 1, 0.2f), p, n));
	EXPECT_V3(n, Vector3(0, -1, 0));
	// Starting on the face misses; ending on it hits.
	EXPECT_FALSE(face.intersect_segment(Vector3(0.2f, 0, 0.2f), Vector3(0.2f, -1, 0.2f), p, n));
	EXPECT_TRUE(face.intersect_segment(Vector3(0.2f, 1, 0.2f), Vector3(0.2f, 0, 0.2f), p, n));
	// In the plane: misses.
	EXPECT_FALSE(face.intersect_segment(Vector3(-1, 0, 0.2f), Vector3(2, 0, 0.2f), p, n));
	// Dropped onto the plane, the point is (2, 0, 0), beyond the triangle, so the nearest vertex
	// is returned.
	EXPECT_V3(face.get_closest_point_to(Vector3(2, 3, 0)), Vector3(1, 0, 0));
	// A flat triangle has no volume, and so even a point lying on it is not inside.
	EXPECT_EQ(face.get_area(), 0);
	EXPECT_FALSE(face.intersect_point(Vector3(0.1f, 0, 0.1f)));
}

namespace {

// A copy by value, so the recorded face does not depend on what happens to the delivered one once
// the callback returns.
struct CulledFace {
	Vector3 normal;
	Vector3 vertex[3];
};

struct CulledFaces {
	std::vector<CulledFace> faces;
	// Static, so that it can be passed as a plain function pointer. The collecting object travels
	// through p_userdata.
	static void collect(void *p_userdata, ShapeSW *p_face) {
		// The cast is unchecked and relies on cull passing FaceShapeSW objects. Another shape type
		// here would be undefined behavior.
		FaceShapeSW *face = static_cast<FaceShapeSW *>(p_face);
		CulledFace copy;
		copy.normal = face->normal;
		for (int i = 0; i < 3; i++) {
			copy.vertex[i] = face->vertex[i];
		}
		static_cast<CulledFaces *>(p_userdata)->faces.push_back(copy);
	}
};

// A horizontal triangle of size 1 at height y, x offset x.
void add_triangle(PoolVector<Vector3> &r_points, real_t p_x, real_t p_y, real_t p_z) {
	// This vertex order makes the normal point to +y, which the cull and segment tests depend on.
	r_points.push_back(Vector3(p_x, p_y, p_z));
	r_points.push_back(Vector3(p_x + 1, p_y, p_z));
	r_points.push_back(Vector3(p_x, p_y, p_z + 1));
}

} // namespace

TEST(ShapeSWConcave, FaceTreeLayoutAndCull) {
	ConcavePolygonShapeSW mesh;
	PoolVector<Vector3> points;
	// Four triangles spread along z, given out of order.
	add_triangle(points, 0, 0, 30);
	add_triangle(points, 0, 0, 0);
	add_triangle(points, 0, 0, 20);
	add_triangle(points, 0, 0, 10);
	mesh.set_data(points);
	const PoolVector<ConcavePolygonShapeSW::BVH> bvh = mesh.get_bvh();
	// Four triangles make four leaves, and joining them in pairs takes three inner nodes: 7 in
	// all.
	ASSERT_EQ(bvh.size(), 7);
	// Pre-order: root, left inner, two leaves, right inner, two leaves; sorted by centre z.
	const int expected[7][3] = { { 1, 4, -1 }, { 2, 3, -1 }, { -1, -1, 1 }, { -1, -1, 3 }, { 5, 6, -1 }, { -1, -1, 2 }, { -1, -1, 0 } };
	// A row holds left child, right child and face index, with -1 for what does not apply: inner
	// nodes have no face and leaves no children. Sorted by z, the triangles 1, 3, 2, 0 lie at 0,
	// 10, 20 and 30.
	for (int i = 0; i < 7; i++) {
		EXPECT_EQ(bvh[i].left, expected[i][0]) << i;
		EXPECT_EQ(bvh[i].right, expected[i][1]) << i;
		EXPECT_EQ(bvh[i].face_index, expected[i][2]) << i;
	}
	// From z = 0 to the far corner of the last triangle at 30 + 1. The height stays 0: flat faces
	// are not padded in the tree.
	EXPECT_EQ(bvh[0].aabb, AABB(Vector3(0, 0, 0), Vector3(1, 0, 31)));
	EXPECT_EQ(mesh.get_aabb(), bvh[0].aabb);

	CulledFaces all;
	mesh.cull(AABB(Vector3(-1, -1, -1), Vector3(3, 2, 40)), CulledFaces::collect, &all);
	ASSERT_EQ(all.faces.size(), 4u);
	// Faces arrive in tree order, thus by z. The triangle at z = 30 was given first and comes
	// last.
	EXPECT_EQ(all.faces[0].vertex[0], Vector3(0, 0, 0));
	EXPECT_EQ(all.faces[3].vertex[0], Vector3(0, 0, 30));
	EXPECT_V3(all.faces[0].normal, Vector3(0, 1, 0));

	// Touching the faces' plane from above only, or sharing a boundary: nothing.
	CulledFaces none;
	mesh.cull(AABB(Vector3(-1, 0, -1), Vector3(3, 2, 40)), CulledFaces::collect, &none);
	mesh.cull(AABB(Vector3(1, -1, -1), Vector3(3, 2, 40)), CulledFaces::collect, &none);
	EXPECT_EQ(none.faces.size(), 0u);
	CulledFaces one;
	// The box covers z from 9 to 10.5 and so overlaps just the triangle that runs from 10 to 11.
	mesh.cull(AABB(Vector3(-1, -1, 9), Vector3(3, 2, 1.5f)), CulledFaces::collect, &one);
	ASSERT_EQ(one.faces.size(), 1u);
	EXPECT_EQ(one.faces[0].vertex[0], Vector3(0, 0, 10));

	const PoolVector<Vector3> back = mesh.get_data();
	ASSERT_EQ(back.size(), 12);
	// get_data returns the vertices in the caller's order, not in the sorted order of the tree.
	for (int i = 0; i < 12; i++) {
		EXPECT_EQ(back[i], points[i]);
	}
	// The mesh as a whole gives no supports, closest point or inside test. Its geometry is reached
	// through cull and segments.
	EXPECT_EQ(supports_of(mesh, Vector3(0, 1, 0)).amount, 0);
	EXPECT_EQ(mesh.get_closest_point_to(Vector3(5, 5, 5)), Vector3());
	EXPECT_FALSE(mesh.intersect_point(Vector3(0.1f, 0, 0.1f)));
}

TEST(ShapeSWConcave, SegmentsAndRefusals) {
	ConcavePolygonShapeSW mesh;
	PoolVector<Vector3> points;
	add_triangle(points, 0, 0, 0);
	add_triangle(points, 0, 2, 0);
	// A degenerate triangle is kept, with the zero normal, and culled like any.
	points.push_back(Vector3(5, 5, 5));
	points.push_back(Vector3(5, 5, 5));
	points.push_back(Vector3(5, 5, 5));
	mesh.set_data(points);
	Vector3 p, n;
	// The segment crosses both triangles, at y = 2 and at y = 0, and must report the one nearest
	// its start. Run the other way, it reports y = 0.
	ASSERT_TRUE(mesh.intersect_segment(Vector3(0.2f, 5, 0.2f), Vector3(0.2f, -5, 0.2f), p, n));
	EXPECT_V3(p, Vector3(0.2f, 2, 0.2f));
	// The winding normal, whichever side the segment comes from.
	EXPECT_V3(n, Vector3(0, 1, 0));
	ASSERT_TRUE(mesh.intersect_segment(Vector3(0.2f, -5, 0.2f), Vector3(0.2f, 5, 0.2f), p, n));
	EXPECT_V3(p, Vector3(0.2f, 0, 0.2f));
	EXPECT_V3(n, Vector3(0, 1, 0));
	// Starting exactly on a face does not hit that face, and nothing lies below it.
	EXPECT_FALSE(mesh.intersect_segment(Vector3(0.2f, 0, 0.2f), Vector3(0.2f, -5, 0.2f), p, n));
	CulledFaces degenerate;
	// The box from 4 to 6 contains the single point that the degenerate triangle shrinks to.
	mesh.cull(AABB(Vector3(4, 4, 4), Vector3(2, 2, 2)), CulledFaces::collect, &degenerate);
	ASSERT_EQ(degenerate.faces.size(), 1u);
	EXPECT_EQ(degenerate.faces[0].normal, Vector3());

	RecordingOwner owner;
	mesh.add_owner(&owner);
	// PoolVector copies on write, so resizing this one leaves points at its 9 entries. 7 is not a
	// multiple of 3.
	PoolVector<Vector3> seven = points;
	seven.resize(7);
	{
		ReportCapture capture;
		mesh.set_data(seven);
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "Condition \"src_face_count % 3\" is true.");
		EXPECT_EQ(capture.last().function, "_setup");
	}
	// The count is checked before anything is replaced, so the old mesh stays and the owner hears
	// nothing.
	EXPECT_EQ(owner.changes, 0);
	EXPECT_EQ(PoolVector<Vector3>(mesh.get_data()).size(), 9);

	// An empty array leaves no faces behind.
	mesh.set_data(PoolVector<Vector3>());
	// An empty array is valid input, not a refusal: it replaces the mesh and the owner is told.
	EXPECT_EQ(owner.changes, 1);
	EXPECT_EQ(mesh.get_aabb(), AABB());
	EXPECT_EQ(PoolVector<Vector3>(mesh.get_data()).size(), 0);
	CulledFaces none;
	mesh.cull(AABB(Vector3(-10, -10, -10), Vector3(20, 20, 20)), CulledFaces::collect, &none);
	EXPECT_EQ(none.faces.size(), 0u);
	// The same segment hit the mesh earlier. With no faces, the query has to cope with an empty
	// tree.
	EXPECT_FALSE(mesh.intersect_segment(Vector3(0.2f, 5, 0.2f), Vector3(0.2f, -5, 0.2f), p, n));
	mesh.remove_owner(&owner);
}

namespace {

// Samples are given row by row along x, so the sample at column x, row z has the index x + z *
// width. The number of heights is not checked here, which lets tests pass mismatched sizes.
Dictionary height_data(int p_width, int p_depth, std::initializer_list<float> p_heights) {
	Dictionary d;
	d["width"] = p_width;
	d["depth"] = p_depth;
	PoolVector<real_t> h;
	for (float v : p_heights) {
		h.push_back(v);
	}
	d["heights"] = h;
	return d;
}

} // namespace

TEST(ShapeSWHeightMap, DataRangeAndRefusals) {
	HeightMapShapeSW map;
	// 2 x 3 samples span 1 x 2 cells centered on the origin: x from -0.5 to 0.5 and z from -1 to
	// 1.
	map.set_data(height_data(2, 3, { 5, 6, 7, 8, 9, 10 }));
	// The computed range includes 0.
	EXPECT_EQ(map.get_aabb(), AABB(Vector3(-0.5f, 0, -1), Vector3(1, 10, 2)));
	Dictionary back = map.get_data();
	EXPECT_EQ(int(back.get("width")), 2);
	EXPECT_EQ(float(back.get("min_height")), 0);
	EXPECT_EQ(float(back.get("max_height")), 10);
	EXPECT_EQ(String(back.keys()[4]), "heights");
	// A given range only widens to the samples.
	Dictionary given = height_data(2, 3, { 5, 6, 7, 8, 9, 10 });
	// 6 is above the lowest sample, so the minimum drops to 5. 20 is above the highest sample and
	// stays, for a height of 20 - 5 = 15.
	given["min_height"] = 6;
	given["max_height"] = 20;
	map.set_data(given);
	EXPECT_EQ(map.get_aabb().position.y, 5);
	EXPECT_EQ(map.get_aabb().size.y, 15);
	// Only one of them: computed from the samples.
	Dictionary only_min = height_data(2, 3, { 5, 6, 7, 8, 9, 10 });
	// A lone bound is ignored, even a valid one: the minimum is 0 as computed, not -50.
	only_min["min_height"] = -50;
	map.set_data(only_min);
	EXPECT_EQ(map.get_aabb().position.y, 0);
	// The state that every refused case below must leave untouched.
	const AABB good = map.get_aabb();

	// An object that is not an image, so the reference taken from it is null. It is not
	// reference-counted and has to be freed by hand below.
	Object *plain = new_object<Object>();
	Ref<Image> rgb8;
	rgb8.create_new();
	// The right size but the wrong pixel format, so the format check is what refuses it.
	rgb8->create(2, 3, false, Image::FORMAT_RGB8);
	struct Case {
		Variant data;
		const char *condition;
	};
	// Both helpers start from a complete, valid dictionary, so a case breaks just the one thing it
	// names.
	auto without = [](const char *p_key) {
		Dictionary d = height_data(2, 3, { 1, 2, 3, 4, 5, 6 });
		d.erase(p_key);
		return d;
	};
	auto with = [](const char *p_key, const Variant &p_value) {
		Dictionary d = height_data(2, 3, { 1, 2, 3, 4, 5, 6 });
		d[p_key] = p_value;
		return d;
	};
	Dictionary reversed = height_data(2, 3, { 1, 2, 3, 4, 5, 6 });
	reversed["min_height"] = 5;
	reversed["max_height"] = 1;
	// The last row's product, 65536 * 65537, is above 2^32, yet the report names the missing
	// heights, so the keys are looked up before the sample count is judged. The row above it, 2^25
	// * 3 samples, has its heights and does reach the limit.
	const Case cases[] = {
		{ Variant(3), "Condition \"p_data.get_type() != Variant::DICTIONARY\" is true." },
		{ without("width"), "Condition \"!d.has(\"width\")\" is true." },
		{ without("depth"), "Condition \"!d.has(\"depth\")\" is true." },
		{ without("heights"), "Condition \"!d.has(\"heights\")\" is true." },
		{ with("width", 0), "Condition \"width <= 0.0\" is true." },
		{ with("depth", -2), "Condition \"depth <= 0.0\" is true." },
		{ with("heights", Variant(plain)), "Condition \"image.is_null()\" is true." },
		{ with("heights", rgb8), "Condition \"image->get_format() != Image::FORMAT_RF\" is true." },
		{ with("heights", String("1,2")), "Method failed." },
		{ reversed, "Condition \"min_height > max_height\" is true." },
		{ with("width", 3), "Condition \"heights_buffer.size() != (width * depth)\" is true." },
		{ with("width", 1 << 25), "Condition \"sample_count > MAX_SAMPLES\" is true." },
		{ dict2("width", 65536, "depth", 65537), "Condition \"!d.has(\"heights\")\" is true." },
	};
	for (const Case &c : cases) {
		ReportCapture capture;
		map.set_data(c.data);
		// Exactly one report means that the first failed check ended the call.
		ASSERT_EQ(capture.count(), 1u) << c.condition;
		EXPECT_EQ(capture.last().condition, c.condition);
		EXPECT_EQ(capture.last().function, "set_data");
		EXPECT_EQ(map.get_aabb(), good);
		EXPECT_EQ(map.get_width(), 2);
	}
	free_object(plain);

	// An image of 32-bit floats gives the samples; it must match the grid and hold them.
	PoolVector<uint8_t> bytes;
	const float samples[6] = { 1, 2, 3, 4, 5, 6 };
	bytes.resize(sizeof(samples));
	// The write access is a temporary that lives to the end of this statement, so the pointer
	// stays valid during the copy and the access is released before the image reads the bytes.
	memcpy(bytes.write().ptr(), samples, sizeof(samples));
	Ref<Image> rf;
	rf.create_new();
	rf->create(2, 3, false, Image::FORMAT_RF, bytes);
	map.set_data(with("heights", rf));
	// The samples run from 1 to 6 and the computed range includes 0, so the height is 6.
	EXPECT_EQ(map.get_aabb().size.y, 6);
	Ref<Image> wrong_size;
	wrong_size.create_new();
	wrong_size->create(3, 2, false, Image::FORMAT_RF, bytes);
	{
		Dictionary d = with("heights", wrong_size);
		// Had the data been accepted, get_width would give 4. Reading 2 afterwards shows that the
		// image's size was compared with the grid and refused.
		d["width"] = 4;
		ReportCapture capture;
		map.set_data(d);
		EXPECT_EQ(capture.count(), 1u);
		EXPECT_EQ(map.get_width(), 2);
	}
}

TEST(ShapeSWHeightMap, CullGivesTwoTrianglesPerCell) {
	HeightMapShapeSW map;
	map.set_data(height_data(2, 2, { 0, 0, 0, 0 }));
	CulledFaces got;
	// Far above the terrain still reports the cell under it.
	map.cull(AABB(Vector3(-0.1f, 50, -0.1f), Vector3(0.2f, 1, 0.2f)), CulledFaces::collect, &got);
	ASSERT_EQ(got.faces.size(), 2u);
	// The cell is split along the diagonal from (0.5, -0.5) to (-0.5, 0.5) in x and z. Both
	// triangles share it and wind so that they face up.
	EXPECT_EQ(got.faces[0].vertex[0], Vector3(-0.5f, 0, -0.5f));
	EXPECT_EQ(got.faces[0].vertex[1], Vector3(0.5f, 0, -0.5f));
	EXPECT_EQ(got.faces[0].vertex[2], Vector3(-0.5f, 0, 0.5f));
	EXPECT_EQ(got.faces[1].vertex[0], Vector3(0.5f, 0, -0.5f));
	EXPECT_EQ(got.faces[1].vertex[1], Vector3(0.5f, 0, 0.5f));
	EXPECT_EQ(got.faces[1].vertex[2], Vector3(-0.5f, 0, 0.5f));
	EXPECT_V3(got.faces[0].normal, Vector3(0, 1, 0));
	EXPECT_V3(got.faces[1].normal, Vector3(0, 1, 0));

	// A 4 x 4 grid: a box wholly beside it still reaches the border cells.
	HeightMapShapeSW big;
	big.set_data(height_data(4, 4, { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }));
	CulledFaces beside;
	// Counted in cells from the grid's edge at -1.5, z runs from 1.3 to 1.7, inside row 1. Widened
	// by one on both sides that is rows 0 to 2: 3 cells of 2 triangles.
	big.cull(AABB(Vector3(20, 0, -0.2f), Vector3(1, 1, 0.4f)), CulledFaces::collect, &beside);
	// x clamps to the last column of cells, z spans rows 0 to 2 after the widening.
	EXPECT_EQ(beside.faces.size(), 6u);
	// The support is a corner of the bounding box, not the highest sample in that direction.
	EXPECT_EQ(big.get_support(Vector3(1, 1, 1)), Vector3(1.5f, 0, 1.5f));
	EXPECT_EQ(big.get_support(Vector3(-1, -1, -1)), Vector3(-1.5f, 0, -1.5f));
	EXPECT_EQ(supports_of(big, Vector3(0, 1, 0)).amount, 0);
}

TEST(ShapeSWHeightMap, SegmentWalk) {
	// A 4 x 4 grid with a single raised sample at column 2, row 1 (x = 0.5, z = -0.5).
	HeightMapShapeSW map;
	// The value 4 is at index 6 = 2 + 1 * 4. Subtracting half the grid's width, 1.5, gives x = 0.5
	// and z = -0.5.
	map.set_data(height_data(4, 4, { 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0 }));
	Vector3 p, n;
	// Vertical, both ends in one cell.
	ASSERT_TRUE(map.intersect_segment(Vector3(-1.2f, 5, -1.2f), Vector3(-1.2f, -5, -1.2f), p, n));
	EXPECT_V3(p, Vector3(-1.2f, 0, -1.2f));
	EXPECT_V3(n, Vector3(0, 1, 0));
	// Both ends beyond the grid, in one cell: the nearest border cell is tested.
	EXPECT_FALSE(map.intersect_segment(Vector3(9, 5, 9), Vector3(9, -5, 9), p, n));
	// A long horizontal run at height 1 meets the raised sample's slopes first.
	ASSERT_TRUE(map.intersect_segment(Vector3(-1.5f, 1, -0.5f), Vector3(1.5f, 1, -0.5f), p, n));
	// Along z = -0.5 the ground climbs from 0 at x = -0.5 to 4 at x = 0.5, so it reaches height 1
	// at -0.5 + 1/4 = -0.25. From the other side the mirrored slope gives 1.5 - 1/4 = 1.25.
	EXPECT_NEAR(p.x, -0.25f, 1e-4);
	// The slope faces the start of the run, toward -x.
	EXPECT_LT(n.x, 0);
	ASSERT_TRUE(map.intersect_segment(Vector3(1.5f, 1, -0.5f), Vector3(-1.5f, 1, -0.5f), p, n));
	EXPECT_NEAR(p.x, 1.25f, 1e-4);
	// A run that ends before reaching the bump misses.
	EXPECT_FALSE(map.intersect_segment(Vector3(-1.5f, 1, -0.5f), Vector3(-0.6f, 1, -0.5f), p, n));
	// A slanted segment crossing cells reaches the ground.
	ASSERT_TRUE(map.intersect_segment(Vector3(-1.4f, 2, 1.4f), Vector3(-0.2f, -2, 1.2f), p, n));
	// The height falls from 2 to -2, so the ground is met halfway, near (-0.8, 0, 1.3), where the
	// samples are all 0.
	EXPECT_NEAR(p.y, 0, 1e-5);

	// Segments that are no numbers, or lie far beyond any grid, end without a hit.
	const real_t nan = std::numeric_limits<real_t>::quiet_NaN();
	EXPECT_FALSE(map.intersect_segment(Vector3(nan, 1, 0), Vector3(1, -1, nan), p, n));
	EXPECT_FALSE(map.intersect_segment(Vector3(-1e30f, 1, 0), Vector3(1e30f, 1, 3e29f), p, n));
	CulledFaces far;
	map.cull(AABB(Vector3(1e30f, -1, nan), Vector3(1e30f, 2, 1)), CulledFaces::collect, &far);
	// The grid has 3 x 3 cells of two triangles. The exact number for such a box is left open, but
	// it cannot exceed the whole grid.
	EXPECT_LE(far.faces.size(), 2u * 9u);

	// Under 2 x 2 there is no cell.
	HeightMapShapeSW thin;
	// One sample across gives 1 - 1 = 0 columns of cells, so neither the vertical segment, the
	// slanted one nor the cull may touch a cell.
	thin.set_data(height_data(1, 3, { 0, 0, 0 }));
	EXPECT_FALSE(thin.intersect_segment(Vector3(0, 5, 0), Vector3(0, -5, 0), p, n));
	EXPECT_FALSE(thin.intersect_segment(Vector3(0, 5, -1), Vector3(0, -5, 1), p, n));
	CulledFaces none;
	thin.cull(AABB(Vector3(-5, -5, -5), Vector3(10, 10, 10)), CulledFaces::collect, &none);
	EXPECT_EQ(none.faces.size(), 0u);
}
