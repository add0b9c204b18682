/*
 * Checks plane, quaternion and box methods by comparing their printed results, mostly in tables of
 * a receiver, a method, arguments and expected text. The rows concentrate on the edges: points
 * exactly on a face, parallel planes, zero lengths, and arguments of the wrong type. Quaternion
 * setters change the receiver, so their test keeps one Variant and reads it back between calls.
 * Rounded text is too coarse for some results, which are compared as numbers with a tolerance
 * instead.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/math/aabb.h"
#include "core/math/basis.h"
#include "core/math/plane.h"
#include "core/math/quat.h"
#include "tests/core/variant_call_test_support.h"

// Plane, Quat and AABB methods called by name, as a script calls them.

namespace {

const double PI = 3.14159265358979323846;

Variant v3(float p_x, float p_y, float p_z) {
	return Vector3(p_x, p_y, p_z);
}

// The first three numbers are the normal and the last is the distance along it, so plane(0, 1, 0,
// 2) is the level y = 2.
Variant plane(float p_x, float p_y, float p_z, float p_d) {
	return Plane(p_x, p_y, p_z, p_d);
}

Variant quat(float p_x, float p_y, float p_z, float p_w) {
	return Quat(p_x, p_y, p_z, p_w);
}

// Takes a position and a size, not two corners: box(1, 2, 3, 4, 5, 6) ends at (5, 7, 9).
Variant box(float p_x, float p_y, float p_z, float p_sx, float p_sy, float p_sz) {
	return AABB(Vector3(p_x, p_y, p_z), Vector3(p_sx, p_sy, p_sz));
}

const Variant UNIT_BOX = box(0, 0, 0, 1, 1, 1);

} // namespace

// The distance is the dot product with the normal minus the plane's own distance, here 5 - 2 = 3,
// and a point at exactly zero is not over. normalized also divides the distance: (0, 3, 4) has
// length 5, so 10 becomes 2, and a zero normal clears everything. The tolerance of is_equal_approx
// grows with the value, so 1000.009 still matches 1000.
TEST(VariantCallPlane, DistancesAndProjections) {
	const Variant up2 = plane(0, 1, 0, 2);
	run_pure_cases({
			{ up2, "distance_to", { v3(0, 5, 0) }, "3" },
			{ up2, "is_point_over", { v3(0, 5, 0) }, "True" },
			{ up2, "is_point_over", { v3(0, 2, 0) }, "False" },
			{ up2, "project", { v3(1, 5, 0) }, "(1, 2, 0)" },
			{ up2, "center", {}, "(0, 2, 0)" },
			{ up2, "get_any_point", {}, "(0, 2, 0)" },
			// The default epsilon, bounds included; a given one replaces it.
			{ plane(0, 1, 0, 0), "has_point", { v3(0, 0.00001f, 0) }, "True" },
			{ plane(0, 1, 0, 0), "has_point", { v3(0, 0.00002f, 0) }, "False" },
			{ plane(0, 1, 0, 0), "has_point", { v3(0, 0.5f, 0), 1 }, "True" },
			{ plane(0, 0, 0, 5), "normalized", {}, "0, 0, 0, 0" },
			{ plane(0, 3, 4, 10), "normalized", {}, "0, 0.6, 0.8, 2" },
			{ plane(0, 1, 0, 1000), "is_equal_approx", { plane(0, 1, 0, 1000.009f) }, "True" },
			{ plane(0, 1, 0, 1), "is_equal_approx", { plane(0, 1.0001f, 0, 1) }, "False" },
	});
}

// A ray pointing away from the plane, or parallel to it, gives Null and no error. A segment must
// also reach: stopping at height 0.5 misses, while ending exactly on the plane hits. Three planes
// meet in one point unless two are parallel, so x = 1, y = 2 and z = 3 give (1, 2, 3).
TEST(VariantCallPlane, IntersectionsAreNilWhenMissing) {
	const Variant ground = plane(0, 1, 0, 0);
	run_pure_cases({
			{ ground, "intersects_ray", { v3(0, 1, 0), v3(0, -1, 0) }, "(0, 0, 0)" },
			{ ground, "intersects_ray", { v3(0, 1, 0), v3(0, 1, 0) }, "Null" },
			{ ground, "intersects_ray", { v3(0, 1, 0), v3(1, 0, 0) }, "Null" },
			{ ground, "intersects_segment", { v3(0, 1, 0), v3(0, -1, 0) }, "(0, 0, 0)" },
			{ ground, "intersects_segment", { v3(0, 1, 0), v3(0, 0.5f, 0) }, "Null" },
			{ ground, "intersects_segment", { v3(3, 1, 0), v3(3, 0, 0) }, "(3, 0, 0)" },
			{ plane(1, 0, 0, 1), "intersect_3", { plane(0, 1, 0, 2), plane(0, 0, 1, 3) }, "(1, 2, 3)" },
			{ plane(1, 0, 0, 1), "intersect_3", { plane(1, 0, 0, 2), plane(0, 0, 1, 3) }, "Null" },
			// Arguments that are not planes count as the all-zero plane.
			{ plane(1, 0, 0, 1), "intersect_3", { 5, "x" }, "Null" },
	});
}

// inverse negates just x, y and z, which is right for unit quaternions. Normalizing the zero
// quaternion divides by zero and yields NaN, with no report. The xform row is a quarter turn about
// z, taking the x axis to the y axis.
TEST(VariantCallQuat, Arithmetic) {
	run_pure_cases({
			{ quat(1, 2, 3, 4), "inverse", {}, "(-1, -2, -3, 4)" },
			{ quat(1, 2, 3, 4), "length_squared", {}, "30" },
			{ quat(0, 0, 0, 2), "length", {}, "2" },
			{ quat(0, 0, 0, 2), "normalized", {}, "(0, 0, 0, 1)" },
			{ quat(0, 0, 0, 0), "normalized", {}, "(-nan, -nan, -nan, -nan)" },
			{ quat(0, 0, 0, 1), "is_normalized", {}, "True" },
			{ quat(0, 0, 0, 2), "is_normalized", {}, "False" },
			{ quat(1, 2, 3, 4), "dot", { quat(1, 1, 1, 1) }, "10" },
			// A non-quaternion argument is the identity.
			{ quat(1, 2, 3, 4), "dot", { Variant() }, "4" },
			{ quat(0, 0, 0.7071068f, 0.7071068f), "xform", { v3(1, 0, 0) }, "(-0, 1, 0)" },
			{ quat(0, 0, 0, 1), "is_equal_approx", { quat(0, 0, 0.000009f, 1) }, "True" },
			{ quat(0, 0, 0, 1), "is_equal_approx", { quat(0, 0, 0.00002f, 1) }, "False" },
	});
}

TEST(VariantCallQuat, Interpolation) {
	const Variant identity = quat(0, 0, 0, 1);
	// Negating a quaternion leaves the rotation the same but turns the dot product with the
	// original into -1.
	const Variant negated = quat(0, 0, 0, -1);
	const float h = float(std::sqrt(0.5));
	// h is both the sine and the cosine of 45 degrees, the half angle of a quarter turn about z.
	// Halfway there the half angle is 22.5 degrees, giving 0.382683 and 0.92388.
	const Variant quarter_z = quat(0, 0, h, h);
	run_pure_cases({
			// slerp takes the shorter arc and so meets the negated identity at once;
			// slerpni sees |dot| = 1 and returns the value unchanged.
			{ identity, "slerp", { negated, 0.5 }, "(0, 0, 0, 1)" },
			{ identity, "slerpni", { negated, 0.5 }, "(0, 0, 0, 1)" },
			{ identity, "slerp", { quarter_z, 0.5 }, "(0, 0, 0.382683, 0.92388)" },
			{ identity, "slerpni", { quarter_z, 0.5 }, "(0, 0, 0.382683, 0.92388)" },
			// The ends of cubic_slerp are its value and b, whatever the neighbours.
			{ identity, "cubic_slerp", { quarter_z, identity, quarter_z, 0 }, "(0, 0, 0, 1)" },
			{ identity, "cubic_slerp", { quarter_z, quat(0, h, 0, h), quarter_z, 1 }, "(0, 0, 0.707107, 0.707107)" },
			{ identity, "cubic_slerp", { quarter_z, identity, quarter_z, 0.5 }, "(0, 0, 0.382683, 0.92388)" },
	});

	// slerpni does not flip to the shorter arc: towards a quaternion on the far
	// hemisphere it goes the long way round.
	Variant q = identity;
	// The same rotation as quarter_z with its sign reversed. slerp flips it and ends at w = cos
	// 22.5 = 0.924; slerpni crosses the full 135 degrees between the two, and its midpoint has w =
	// cos 67.5 = 0.383.
	const Quat far(0, 0, -h, -h);
	const Quat short_way = call_method(q, "slerp", { far, 0.5 });
	const Quat long_way = call_method(q, "slerpni", { far, 0.5 });
	EXPECT_GT(short_way.w, 0.9f);
	EXPECT_LT(long_way.w, 0.5f);
}

TEST(VariantCallQuat, EulerAndAxisAngleChangeTheValueInPlace) {
	Variant q = quat(1, 2, 3, 4);
	// The setters return Null and write into q itself, so what they did has to be read from q.
	EXPECT_EQ(text(call_method(q, "set_euler", { v3(0, 0, 0) })), "Null");
	EXPECT_EQ(text(q), "(0, 0, 0, 1)");
	EXPECT_EQ(text(call_method(q, "get_euler")), "(-0, 0, 0)");

	// Rotations about z, then x, then y, read back within rounding.
	const Vector3 angles(0.3f, -1.2f, 2.5f);
	call_method(q, "set_euler", { angles });
	const Vector3 back = call_method(q, "get_euler");
	EXPECT_TRUE(back.is_equal_approx(angles)) << text(back);
	Basis b;
	b.set_euler(angles);
	// Either sign is accepted, since a quaternion and its negation are the same rotation.
	EXPECT_TRUE(Quat(q).is_equal_approx(b.to_quat()) || Quat(q).is_equal_approx(-b.to_quat())) << text(q);

	// A copy taken before the change keeps the old value.
	Variant copy = q;
	// The axis need not have unit length: its length 2 is divided out, so z comes out as 1. A zero
	// axis gives the zero quaternion, not the identity.
	call_method(q, "set_axis_angle", { v3(0, 0, 2), PI });
	EXPECT_EQ(text(q), "(0, 0, 1, -0)");
	EXPECT_NE(text(copy), text(q));
	call_method(q, "set_axis_angle", { v3(0, 0, 0), 1 });
	EXPECT_EQ(text(q), "(0, 0, 0, 0)");
	// An axis that is not a vector counts as the zero axis.
	q = quat(0, 0, 0, 1);
	call_method(q, "set_axis_angle", { "x", 1 });
	EXPECT_EQ(text(q), "(0, 0, 0, 0)");

	// set_euler is listed as const although it changes q above, so the flag does not promise an
	// unchanged receiver.
	EXPECT_TRUE(Variant::is_builtin_method_const(Variant::QUAT, "set_euler"));
	// Starts as true so that the check below proves the call cleared it. A type of NIL alone would
	// not show that there is no return value.
	bool returns = true;
	EXPECT_EQ(Variant::get_builtin_return_type(Variant::QUAT, "set_axis_angle", &returns), Variant::NIL);
	EXPECT_FALSE(returns);
}

// Touching boxes do not intersect, yet intersection still returns their shared face as a box of
// zero thickness; boxes apart give the zero box. grow moves all faces, so 0.5 turns size 1 into 2.
// get_area multiplies the three sizes and keeps the sign: 2 * -1 * 3 = -6. A box of size (0, 0, 1)
// has no area but does have a surface.
TEST(VariantCallAABB, PointsAndBoxes) {
	run_pure_cases({
			{ UNIT_BOX, "has_point", { v3(1, 1, 1) }, "True" },
			{ UNIT_BOX, "has_point", { v3(1.001f, 0, 0) }, "False" },
			// Strict on the far faces: not even the box itself is enclosed.
			{ UNIT_BOX, "encloses", { UNIT_BOX }, "False" },
			{ UNIT_BOX, "encloses", { box(0, 0, 0, 0.5f, 0.5f, 0.5f) }, "True" },
			{ UNIT_BOX, "encloses", { box(0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f) }, "False" },
			{ UNIT_BOX, "intersects", { box(1, 0, 0, 1, 1, 1) }, "False" },
			{ UNIT_BOX, "intersects", { box(0.5f, 0.5f, 0.5f, 1, 1, 1) }, "True" },
			{ UNIT_BOX, "intersection", { box(1, 0, 0, 1, 1, 1) }, "1, 0, 0 - 0, 1, 1" },
			{ UNIT_BOX, "intersection", { box(2, 0, 0, 1, 1, 1) }, "0, 0, 0 - 0, 0, 0" },
			{ UNIT_BOX, "merge", { box(1, 0, 0, 1, 1, 1) }, "0, 0, 0 - 2, 1, 1" },
			{ UNIT_BOX, "expand", { v3(-1, 0.5f, 3) }, "-1, 0, 0 - 2, 1, 3" },
			{ UNIT_BOX, "grow", { 0.5 }, "-0.5, -0.5, -0.5 - 2, 2, 2" },
			{ box(0, 0, 0, 2, -1, 3), "abs", {}, "0, -1, 0 - 2, 1, 3" },
			{ box(0, 0, 0, 2, -1, 3), "get_area", {}, "-6" },
			{ box(0, 0, 0, 0, 0, 1), "has_no_area", {}, "True" },
			{ box(0, 0, 0, 0, 0, 1), "has_no_surface", {}, "False" },
			{ box(0, 0, 0, 0, -1, 0), "has_no_surface", {}, "True" },
			{ UNIT_BOX, "is_equal_approx", { box(0, 0, 0.000009f, 1, 1, 1) }, "True" },
			{ UNIT_BOX, "is_equal_approx", { box(0, 0, 0, 1, 1, 1.0001f) }, "False" },
	});
}

// A plane cuts the box when some corner is over it and some corner is not, and a corner on the
// plane counts as not over. That is why x = 0 cuts the unit box and x = 1 does not. Segments count
// when they merely touch a corner, or have no length but lie inside.
TEST(VariantCallAABB, PlanesSegmentsAndSupport) {
	run_pure_cases({
			{ UNIT_BOX, "intersects_plane", { plane(1, 0, 0, 0.5f) }, "True" },
			// The far corners lie on the plane and none is over it.
			{ UNIT_BOX, "intersects_plane", { plane(1, 0, 0, 1) }, "False" },
			{ UNIT_BOX, "intersects_plane", { plane(1, 0, 0, 0) }, "True" },
			{ UNIT_BOX, "intersects_segment", { v3(-1, 0.5f, 0.5f), v3(2, 0.5f, 0.5f) }, "True" },
			{ UNIT_BOX, "intersects_segment", { v3(-1, 0.5f, 0.5f), v3(-0.5f, 0.5f, 0.5f) }, "False" },
			{ UNIT_BOX, "intersects_segment", { v3(1, 1, 1), v3(2, 2, 2) }, "True" },
			{ UNIT_BOX, "intersects_segment", { v3(0.5f, 0.5f, 0.5f), v3(0.5f, 0.5f, 0.5f) }, "True" },
			// The support point lies furthest along the direction: the far corner for
			// positive components, the near one otherwise.
			{ UNIT_BOX, "get_support", { v3(1, 1, 1) }, "(1, 1, 1)" },
			{ UNIT_BOX, "get_support", { v3(-1, -1, -1) }, "(0, 0, 0)" },
			{ UNIT_BOX, "get_support", { v3(0, 0, 0) }, "(0, 0, 0)" },
			{ box(1, 2, 3, 4, 5, 6), "get_support", { v3(1, -1, 0) }, "(5, 2, 3)" },
	});
}

// When two sizes tie for longest, the lower axis wins. An endpoint index picks the near or far
// face per axis by its three bits: 5 is binary 101, far in x and z and near in y. A fractional
// index is cut down, so 7.9 means 7.
TEST(VariantCallAABB, AxesAndEndpoints) {
	run_pure_cases({
			{ box(0, 0, 0, 2, 3, 3), "get_longest_axis_index", {}, "1" },
			{ box(0, 0, 0, 2, 3, 3), "get_shortest_axis_index", {}, "0" },
			{ box(0, 0, 0, 3, 3, 2), "get_longest_axis_index", {}, "0" },
			{ box(0, 0, 0, 3, 3, 2), "get_shortest_axis_index", {}, "2" },
			{ box(0, 0, 0, 2, 3, 3), "get_longest_axis", {}, "(0, 1, 0)" },
			{ box(0, 0, 0, 3, 3, 2), "get_shortest_axis", {}, "(0, 0, 1)" },
			{ box(0, 0, 0, 2, 3, 4), "get_longest_axis_size", {}, "4" },
			{ box(0, 0, 0, 2, 3, 4), "get_shortest_axis_size", {}, "2" },
			{ UNIT_BOX, "get_endpoint", { 0 }, "(0, 0, 0)" },
			{ UNIT_BOX, "get_endpoint", { 5 }, "(1, 0, 1)" },
			{ UNIT_BOX, "get_endpoint", { 7.9 }, "(1, 1, 1)" },
	});
	// Indices outside 0 to 7 report and return the zero vector, which is also the valid corner 0
	// of this box, so the report is what tells them apart.
	run_method_cases({
			{ UNIT_BOX, "get_endpoint", { 8 }, "(0, 0, 0)", "0, 0, 0 - 1, 1, 1", "Method failed. Returning: Vector3()" },
			{ UNIT_BOX, "get_endpoint", { -1 }, "(0, 0, 0)", "0, 0, 0 - 1, 1, 1", "Method failed. Returning: Vector3()" },
	});
}

TEST(VariantCallGeometryTable, GeometryTypesHaveAllTheirMethods) {
	struct Count {
		Variant::Type type;
		int methods;
	};
	for (const Count &c : { Count{ Variant::PLANE, 11 }, Count{ Variant::QUAT, 14 }, Count{ Variant::AABB, 22 } }) {
		List<MethodSignature> methods;
		Variant::get_builtin_method_list(c.type, &methods);
		EXPECT_EQ(methods.size(), c.methods) << utf8(Variant::get_type_name(c.type));
	}
	EXPECT_EQ(text(Variant(Variant::get_builtin_default_arguments(Variant::PLANE, "has_point"))), "[0.00001]");
	// The declared type describes a hit; the call can still return Null when the planes share no
	// point.
	EXPECT_EQ(Variant::get_builtin_return_type(Variant::PLANE, "intersect_3"), Variant::VECTOR3);
}
