#include <gtest/gtest.h>

#include <vector>

#include <cmath>

#include "core/dictionary.h"
#include "core/array.h"
#include "core/math/math_funcs.h"
#include "servers/physics/shape_sw.h"
#include "tests/test_utils.h"

namespace {

// Records the order in which shapes tell it of changes.
struct RecordingOwner : ShapeOwnerSW {
	std::vector<const RecordingOwner *> *log = nullptr;
	int changes = 0;
	void shape_changed() override {
		changes++;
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
	EXPECT_EQ(shape.get_area(), 48);
}

TEST(ShapeSWBase, ConfigureTellsEachOwnerOnceInPointerOrder) {
	std::vector<const RecordingOwner *> log;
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
	ASSERT_EQ(log.size(), 4u);
	EXPECT_EQ(log[0], low);
	EXPECT_EQ(log[1], high);
	EXPECT_EQ(log[2], low);
	EXPECT_EQ(log[3], high);
	EXPECT_EQ(shape.get_owners().find(low)->get(), 3);
	shape.remove_owner(low);
	shape.remove_owner(low);
	EXPECT_TRUE(shape.is_owner(low));
	shape.remove_owner(low);
	EXPECT_FALSE(shape.is_owner(low));
	{
		ReportCapture capture;
		shape.remove_owner(low);
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "Condition \"!E\" is true.");
		EXPECT_EQ(capture.last().function, "remove_owner");
	}
	shape.remove_owner(high);
	EXPECT_EQ(shape.get_owners().size(), 0);
}

TEST(ShapeSWBase, DeletingWithOwnerReportsAndFreesTheMap) {
	RecordingOwner owner;
	ReportCapture capture;
	{
		BareShape shape;
		shape.add_owner(&owner);
	}
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Condition \"owners.size()\" is true.");
	EXPECT_EQ(capture.last().function, "~ShapeSW");
	EXPECT_EQ(owner.changes, 0);
}

namespace {

Dictionary dict2(const char *p_k1, const Variant &p_v1, const char *p_k2, const Variant &p_v2) {
	Dictionary d;
	d[p_k1] = p_v1;
	d[p_k2] = p_v2;
	return d;
}

struct SupportResult {
	Vector3 points[16];
	int amount = -1;
	SupportKind kind = SUPPORT_POINT;
};

SupportResult supports_of(const ShapeSW &p_shape, const Vector3 &p_dir, int p_max = 16) {
	SupportResult r;
	p_shape.get_supports(p_dir, p_max, r.points, r.amount, r.kind);
	return r;
}

void expect_supports(const SupportResult &p_got, SupportKind p_kind, std::initializer_list<Vector3> p_points) {
	ASSERT_EQ(p_got.amount, int(p_points.size()));
	EXPECT_EQ(p_got.kind, p_kind);
	int i = 0;
	for (const Vector3 &p : p_points) {
		EXPECT_TRUE(p_got.points[i].is_equal_approx(p)) << "point " << i << ": " << String(p_got.points[i]).utf8().get_data();
		i++;
	}
}

#define EXPECT_V3(m_a, m_b) EXPECT_TRUE((m_a).is_equal_approx(m_b)) << String(m_a).utf8().get_data()

} // namespace

TEST(ShapeSWPrimitives, PlaneQueries) {
	PlaneShapeSW plane;
	plane.set_data(Plane(Vector3(0, 1, 0), 0));
	EXPECT_EQ(plane.get_aabb(), AABB(Vector3(-10000, -10000, -10000), Vector3(20000, 20000, 20000)));
	EXPECT_EQ(plane.get_closest_point_to(Vector3(1, 2, 3)), Vector3(1, 0, 3));
	EXPECT_EQ(plane.get_closest_point_to(Vector3(1, -2, 3)), Vector3(1, -2, 3));
	EXPECT_TRUE(plane.intersect_point(Vector3(1, -2, 3)));
	EXPECT_FALSE(plane.intersect_point(Vector3(1, 0, 3)));
	Vector3 p, n;
	ASSERT_TRUE(plane.intersect_segment(Vector3(0, 1, 0), Vector3(0, -1, 0), p, n));
	EXPECT_EQ(p, Vector3());
	EXPECT_EQ(n, Vector3(0, 1, 0));
	ASSERT_TRUE(plane.intersect_segment(Vector3(0, -1, 0), Vector3(0, 1, 0), p, n));
	EXPECT_EQ(n, Vector3(0, 1, 0));
	EXPECT_FALSE(plane.intersect_segment(Vector3(0, 1, 0), Vector3(0, 0.5, 0), p, n));
	real_t mn, mx;
	plane.project_range(Vector3(1, 0, 0), Transform(), mn, mx);
	EXPECT_EQ(mn, -1e7f);
	EXPECT_EQ(mx, 1e7f);
	EXPECT_TRUE(std::isinf(plane.get_area()));
	EXPECT_EQ(supports_of(plane, Vector3(0, 1, 0)).amount, 0);
	// Anything but a plane gives the all-zero plane.
	plane.set_data(5);
	EXPECT_EQ(Plane(plane.get_data()), Plane());
}

TEST(ShapeSWPrimitives, RayDataAndSupports) {
	RayShapeSW ray;
	Dictionary given = dict2("slips_on_slope", true, "length", 3);
	ray.set_data(given);
	const Dictionary got = ray.get_data();
	ASSERT_EQ(got.size(), 2);
	EXPECT_EQ(String(got.keys()[0]), "length");
	EXPECT_EQ(String(got.keys()[1]), "slips_on_slope");
	EXPECT_EQ(float(got.get("length")), 3.0f);
	EXPECT_TRUE(bool(got.get("slips_on_slope")));
	EXPECT_EQ(ray.get_aabb(), AABB(Vector3(), Vector3(0.1f, 0.1f, 3)));

	// Missing keys read as 0 and false, and are not added to the caller's dictionary.
	Dictionary empty;
	ray.set_data(empty);
	EXPECT_EQ(empty.size(), 0);
	EXPECT_EQ(ray.get_length(), 0);
	EXPECT_FALSE(ray.get_slips_on_slope());

	ray.set_data(dict2("length", 2, "slips_on_slope", false));
	expect_supports(supports_of(ray, Vector3(1, 0, 0.0001f)), SUPPORT_EDGE, { Vector3(), Vector3(0, 0, 2) });
	expect_supports(supports_of(ray, Vector3(0, 0, -1)), SUPPORT_POINT, { Vector3() });
	expect_supports(supports_of(ray, Vector3(0, 0, 0.5f)), SUPPORT_POINT, { Vector3(0, 0, 2) });
	// An edge that does not fit the caller's room is given as its support point.
	expect_supports(supports_of(ray, Vector3(1, 0, 0.0001f), 1), SUPPORT_POINT, { Vector3(0, 0, 2) });
	EXPECT_EQ(ray.get_closest_point_to(Vector3(5, 5, 1)), Vector3(0, 0, 1));
	EXPECT_EQ(ray.get_closest_point_to(Vector3(5, 5, 7)), Vector3(0, 0, 2));
}

TEST(ShapeSWPrimitives, SphereQueries) {
	SphereShapeSW sphere;
	sphere.set_data(1);
	EXPECT_FALSE(sphere.intersect_point(Vector3(1, 0, 0)));
	Vector3 p, n;
	ASSERT_TRUE(sphere.intersect_segment(Vector3(-2, 0, 0), Vector3(2, 0, 0), p, n));
	EXPECT_V3(p, Vector3(-1, 0, 0));
	EXPECT_V3(n, Vector3(-1, 0, 0));
	EXPECT_FALSE(sphere.intersect_segment(Vector3(0, 0, 0), Vector3(2, 0, 0), p, n));
	EXPECT_FALSE(sphere.intersect_segment(Vector3(-2, 0, 0), Vector3(-2, 0, 0.000001f), p, n));
	Transform t(Basis(2, 0, 0, 0, 2, 0, 0, 0, 2), Vector3(5, 0, 0));
	real_t mn, mx;
	sphere.project_range(Vector3(1, 0, 0), t, mn, mx);
	EXPECT_FLOAT_EQ(mn, 3);
	EXPECT_FLOAT_EQ(mx, 7);
	EXPECT_NEAR(sphere.get_area(), 4.18879, 1e-4);
	EXPECT_EQ(sphere.get_moment_of_inertia(5), Vector3(2, 2, 2));
	// A negative radius is kept, box and all.
	sphere.set_data(-1);
	EXPECT_EQ(sphere.get_aabb(), AABB(Vector3(1, 1, 1), Vector3(-2, -2, -2)));
}

TEST(ShapeSWPrimitives, BoxData) {
	BoxShapeSW box;
	box.set_data(Vector3(-1, 2, -3));
	EXPECT_EQ(Vector3(box.get_data()), Vector3(1, 2, 3));
	EXPECT_EQ(box.get_aabb(), AABB(Vector3(-1, -2, -3), Vector3(2, 4, 6)));
	EXPECT_EQ(box.get_area(), 48);
	EXPECT_EQ(box.get_moment_of_inertia(3), Vector3(13, 10, 5));
	box.set_data(Vector2(4, 5));
	EXPECT_EQ(box.get_half_extents(), Vector3(4, 5, 0));
	box.set_data(String("x"));
	EXPECT_EQ(box.get_half_extents(), Vector3());
}

TEST(ShapeSWPrimitives, BoxSupports) {
	BoxShapeSW box;
	box.set_data(Vector3(1, 2, 3));
	const real_t s = 0.70710678f;
	struct Case {
		Vector3 dir;
		SupportKind kind;
		std::vector<Vector3> points;
	};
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
		SupportResult r = supports_of(box, c.dir);
		ASSERT_EQ(r.amount, int(c.points.size()));
		EXPECT_EQ(r.kind, c.kind);
		for (size_t i = 0; i < c.points.size(); i++) {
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
	EXPECT_FALSE(box.intersect_point(Vector3(1, 0, 0)));
	EXPECT_TRUE(box.intersect_point(Vector3(0.99f, 0, 0)));
	Vector3 p, n;
	ASSERT_TRUE(box.intersect_segment(Vector3(-5, 0, 0), Vector3(5, 0, 0), p, n));
	EXPECT_EQ(p, Vector3(-1, 0, 0));
	EXPECT_EQ(n, Vector3(-1, 0, 0));
	ASSERT_TRUE(box.intersect_segment(Vector3(5, 0, 0), Vector3(-5, 0, 0), p, n));
	EXPECT_EQ(p, Vector3(1, 0, 0));
	EXPECT_EQ(n, Vector3(1, 0, 0));
	ASSERT_TRUE(box.intersect_segment(Vector3(0, 0, 0), Vector3(5, 0, 0), p, n));
	EXPECT_EQ(p, Vector3());
	EXPECT_EQ(n, Vector3());
	EXPECT_FALSE(box.intersect_segment(Vector3(-5, 5, 0), Vector3(5, 5, 0), p, n));
}

TEST(ShapeSWPrimitives, CapsuleQueries) {
	CapsuleShapeSW capsule;
	capsule.set_data(dict2("radius", 1, "height", 2));
	EXPECT_EQ(capsule.get_aabb(), AABB(Vector3(-1, -1, -2), Vector3(2, 2, 4)));
	const Dictionary d = capsule.get_data();
	EXPECT_EQ(String(d.keys()[0]), "radius");
	EXPECT_EQ(String(d.keys()[1]), "height");
	EXPECT_EQ(d.get("radius").get_type(), Variant::REAL);
	EXPECT_NEAR(capsule.get_area(), 10.472, 1e-3);
	EXPECT_EQ(capsule.get_moment_of_inertia(3), Vector3(5, 5, 2));
	expect_supports(supports_of(capsule, Vector3(1, 0, 0)), SUPPORT_EDGE, { Vector3(1, 0, 1), Vector3(1, 0, -1) });
	expect_supports(supports_of(capsule, Vector3(0, 0, 1)), SUPPORT_POINT, { Vector3(0, 0, 2) });
	expect_supports(supports_of(capsule, Vector3(0, 0, -1)), SUPPORT_POINT, { Vector3(0, 0, -2) });
	EXPECT_TRUE(capsule.intersect_point(Vector3(0, 0, 1.9f)));
	EXPECT_FALSE(capsule.intersect_point(Vector3(0.8f, 0, 1.7f)));
	Vector3 p, n;
	ASSERT_TRUE(capsule.intersect_segment(Vector3(0, 0, 5), Vector3(0, 0, -5), p, n));
	EXPECT_V3(p, Vector3(0, 0, 2));
	EXPECT_V3(n, Vector3(0, 0, 1));
	ASSERT_TRUE(capsule.intersect_segment(Vector3(5, 0, 0), Vector3(-5, 0, 0), p, n));
	EXPECT_V3(p, Vector3(1, 0, 0));
	EXPECT_V3(n, Vector3(1, 0, 0));
	EXPECT_V3(capsule.get_closest_point_to(Vector3(3, 0, 0)), Vector3(1, 0, 0));
	EXPECT_V3(capsule.get_closest_point_to(Vector3(0, 0, 4)), Vector3(0, 0, 2));
	real_t mn, mx;
	capsule.project_range(Vector3(0, 0, 1), Transform(Basis(), Vector3(0, 0, 10)), mn, mx);
	EXPECT_FLOAT_EQ(mn, 8);
	EXPECT_FLOAT_EQ(mx, 12);
}

TEST(ShapeSWPrimitives, CylinderQueries) {
	CylinderShapeSW cylinder;
	cylinder.set_data(dict2("radius", 1, "height", 2));
	EXPECT_EQ(cylinder.get_aabb(), AABB(Vector3(-1, -1, -1), Vector3(2, 2, 2)));
	// The solid cylinder's volume, without caps.
	EXPECT_NEAR(cylinder.get_area(), 2 * Math_PI, 1e-4);
	expect_supports(supports_of(cylinder, Vector3(0, 1, 0)), SUPPORT_CIRCLE, { Vector3(0, 1, 0), Vector3(1, 1, 0), Vector3(0, 1, 1) });
	expect_supports(supports_of(cylinder, Vector3(0, -1, 0)), SUPPORT_CIRCLE, { Vector3(0, -1, 0), Vector3(1, -1, 0), Vector3(0, -1, 1) });
	expect_supports(supports_of(cylinder, Vector3(1, 0, 0)), SUPPORT_EDGE, { Vector3(1, 1, 0), Vector3(1, -1, 0) });
	expect_supports(supports_of(cylinder, Vector3(1, 1, 0).normalized()), SUPPORT_POINT, { Vector3(1, 1, 0) });
	EXPECT_EQ(cylinder.get_support(Vector3(0, 1, 0)), Vector3(1, 1, 0));
	EXPECT_EQ(cylinder.get_support(Vector3(0, -1, 0)), Vector3(1, -1, 0));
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
	ASSERT_TRUE(cylinder.intersect_segment(Vector3(0, 0, 0), Vector3(5, 0, 0), p, n));
	EXPECT_EQ(p, Vector3());
	EXPECT_EQ(n, Vector3());
	EXPECT_FALSE(cylinder.intersect_segment(Vector3(2, 0, 0), Vector3(2, 0, 1), p, n));
	// A disk needs room for three points; with less it is one point.
	EXPECT_EQ(supports_of(cylinder, Vector3(0, 1, 0), 2).amount, 1);
}

TEST(ShapeSWPrimitives, CurvedShapesRefuseMissingKeys) {
	CapsuleShapeSW capsule;
	capsule.set_data(dict2("radius", 1, "height", 2));
	CylinderShapeSW cylinder;
	const Variant bad[] = { Variant(dict2("height", 1, "x", 0)), Variant(7), Variant(Dictionary()) };
	for (const Variant &v : bad) {
		ReportCapture capture;
		capsule.set_data(v);
		cylinder.set_data(v);
		ASSERT_EQ(capture.count(), 2u);
		EXPECT_EQ(capture.reports[0].condition, "Condition \"!d.has(\"radius\")\" is true.");
		EXPECT_EQ(capture.reports[0].function, "set_data");
	}
	{
		Dictionary only_radius;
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
	motion.shape = &sphere;
	motion.motion = Vector3(2, 0, 0);
	EXPECT_TRUE(motion.is_configured());
	real_t mn, mx;
	motion.project_range(Vector3(1, 0, 0), Transform(), mn, mx);
	EXPECT_FLOAT_EQ(mn, -1);
	EXPECT_FLOAT_EQ(mx, 3);
	motion.project_range(Vector3(-1, 0, 0), Transform(), mn, mx);
	EXPECT_FLOAT_EQ(mn, -3);
	EXPECT_FLOAT_EQ(mx, 1);
	const Transform rotated(Basis(0, -1, 0, 1, 0, 0, 0, 0, 1), Vector3());
	motion.project_range(Vector3(0, 1, 0), rotated, mn, mx);
	EXPECT_FLOAT_EQ(mn, -1);
	EXPECT_FLOAT_EQ(mx, 3);
	EXPECT_EQ(motion.get_support(Vector3(1, 0, 0)), Vector3(3, 0, 0));
	EXPECT_EQ(motion.get_support(Vector3(-1, 0, 0)), Vector3(-1, 0, 0));
	EXPECT_EQ(motion.get_support(Vector3(0, 1, 0)), Vector3(0, 1, 0));
	EXPECT_EQ(motion.get_type(), PhysicsServer::SHAPE_CONVEX_POLYGON);
	EXPECT_EQ(supports_of(motion, Vector3(1, 0, 0)).amount, 0);
	EXPECT_EQ(motion.get_area(), 0);
	EXPECT_EQ(motion.get_data().get_type(), Variant::NIL);
	FaceShapeSW face;
	EXPECT_EQ(face.get_type(), PhysicsServer::SHAPE_CONCAVE_POLYGON);
	EXPECT_FALSE(face.is_concave());
}
