#include <gtest/gtest.h>

#include <cmath>

#include "core/math/basis.h"
#include "core/math/transform.h"
#include "core/math/transform_2d.h"
#include "core/pool_arrays.h"
#include "tests/core/variant_call_test_support.h"

// Transform2D, Basis and Transform methods called by name, as a script calls them.

namespace {

const double PI = 3.14159265358979323846;

Variant v2(float p_x, float p_y) {
	return Vector2(p_x, p_y);
}

Variant v3(float p_x, float p_y, float p_z) {
	return Vector3(p_x, p_y, p_z);
}

Variant t2d(float p_xx, float p_xy, float p_yx, float p_yy, float p_ox, float p_oy) {
	return Transform2D(p_xx, p_xy, p_yx, p_yy, p_ox, p_oy);
}

Variant basis(float p_xx, float p_xy, float p_xz, float p_yx, float p_yy, float p_yz, float p_zx, float p_zy,
		float p_zz) {
	return Basis(p_xx, p_xy, p_xz, p_yx, p_yy, p_yz, p_zx, p_zy, p_zz);
}

Variant transform(const Basis &p_basis, const Vector3 &p_origin) {
	return Transform(p_basis, p_origin);
}

bool all_finite(const Basis &p_basis) {
	for (int i = 0; i < 3; i++) {
		for (int j = 0; j < 3; j++) {
			if (!std::isfinite(p_basis[i][j])) {
				return false;
			}
		}
	}
	return true;
}

} // namespace

TEST(VariantCallTransform2D, InversesAndParts) {
	const Variant identity = Transform2D();
	const Variant scaled = t2d(2, 0, 0, 3, 1, 1);
	run_pure_cases({
			{ identity, "inverse", {}, "((1, 0), (0, 1), (-0, -0))" },
			{ identity, "affine_inverse", {}, "((1, -0), (-0, 1), (0, 0))" },
			{ identity, "get_rotation", {}, "0" },
			{ identity, "get_scale", {}, "(1, 1)" },
			{ scaled, "get_origin", {}, "(1, 1)" },
			// inverse only transposes; affine_inverse divides by the determinant.
			{ scaled, "inverse", {}, "((2, 0), (0, 3), (-2, -3))" },
			{ scaled, "affine_inverse", {}, "((0.5, -0), (-0, 0.333333), (-0.5, -0.333333))" },
			{ scaled, "xform_inv", { v2(2, 3) }, "(2, 6)" },
			// The sign of a mirrored basis always goes on y.
			{ t2d(1, 0, 0, -1, 0, 0), "get_scale", {}, "(1, -1)" },
			{ t2d(-1, 0, 0, 1, 0, 0), "get_scale", {}, "(1, -1)" },
			{ t2d(1, 2, 2, 4, 0, 0), "affine_inverse", {}, "((inf, -inf), (-inf, inf), (-nan, -nan))" },
			// A zero x axis stays zero; only y is normalized.
			{ t2d(0, 0, 0, 5, 1, 2), "orthonormalized", {}, "((0, 0), (0, 1), (1, 2))" },
			{ t2d(2, 0, 1, 1, 0, 0), "orthonormalized", {}, "((1, 0), (0, 1), (0, 0))" },
			{ t2d(1000, 0, 0, 1, 0, 0), "is_equal_approx", { t2d(1000.009f, 0, 0, 1, 0, 0) }, "True" },
			{ t2d(1, 0, 0, 1, 0, 0), "is_equal_approx", { t2d(1, 0, 0, 1, 0.00001f, 0) }, "False" },
	});
	// xform of the affine inverse undoes xform; xform of the plain inverse does not.
	Variant t = scaled;
	const Vector2 p = call_method(t, "xform", { v2(5, 7) });
	Variant affine = call_method(t, "affine_inverse");
	Variant plain = call_method(t, "inverse");
	EXPECT_TRUE(Vector2(call_method(affine, "xform", { p })).is_equal_approx(Vector2(5, 7)));
	EXPECT_FALSE(Vector2(call_method(plain, "xform", { p })).is_equal_approx(Vector2(5, 7)));
}

TEST(VariantCallTransform2D, BuildingTransforms) {
	run_pure_cases({
			{ t2d(1, 0, 0, 1, 1, 0), "rotated", { PI / 2 }, "((-0, 1), (-1, -0), (-0, 1))" },
			// The origin goes through a zero translation: -0 becomes +0.
			{ t2d(1, 0, 0, 1, 0, 0), "rotated", { PI }, "((-1, -0), (0, -1), (0, 0))" },
			{ t2d(1, 2, 3, 4, 5, 6), "scaled", { v2(2, 10) }, "((2, 20), (6, 40), (10, 60))" },
			{ t2d(2, 0, 0, 3, 1, 1), "translated", { v2(1, 1) }, "((2, 0), (0, 3), (3, 4))" },
	});
}

TEST(VariantCallTransform2D, MappingByType) {
	const Variant move = t2d(1, 0, 0, 1, 10, 20);
	const Variant quarter = t2d(0, 1, -1, 0, 0, 0);
	PoolVector2Array points;
	points.push_back(Vector2(1, 2));
	points.push_back(Vector2(-1, 0));
	const Variant pool = points;
	run_pure_cases({
			{ move, "xform", { v2(1, 2) }, "(11, 22)" },
			{ move, "xform_inv", { v2(11, 22) }, "(1, 2)" },
			{ move, "xform", { pool }, "[(11, 22), (9, 20)]" },
			{ move, "xform_inv", { pool }, "[(-9, -18), (-11, -20)]" },
			{ move, "xform", { PoolVector2Array() }, "[]" },
			// A quarter turn: the mapped rectangle is the box of the turned corners.
			{ quarter, "xform", { Rect2(0, 0, 2, 1) }, "(-1, 0, 1, 2)" },
			{ quarter, "xform_inv", { Rect2(-1, 0, 1, 2) }, "(0, 0, 2, 1)" },
			// A negative size is mapped corner by corner and comes out non-negative.
			{ move, "xform", { Rect2(0, 0, -2, -1) }, "(8, 19, 2, 1)" },
			{ move, "xform", { 5 }, "Null" },
			{ move, "xform", { v3(1, 2, 3) }, "Null" },
			{ move, "xform_inv", { Transform2D() }, "Null" },
			{ quarter, "basis_xform", { v2(1, 0) }, "(0, 1)" },
			{ quarter, "basis_xform_inv", { v2(0, 1) }, "(1, 0)" },
			{ quarter, "basis_xform", { v3(1, 0, 0) }, "Null" },
			{ quarter, "basis_xform_inv", { "1, 0" }, "Null" },
	});
	// The argument array is not changed by the mapping.
	EXPECT_EQ(shown(pool), "[(1, 2), (-1, 0)]");
}

TEST(VariantCallTransform2D, Interpolation) {
	// Rotated by 90 degrees with scale (2, 1): the interpolation with itself rebuilds it
	// from angle, scale and origin.
	const Variant t = t2d(0, 2, -1, 0, 3, 4);
	Variant self = t;
	for (double w : { 0.0, 0.5, 1.0 }) {
		const Transform2D r = call_method(self, "interpolate_with", { t, w });
		EXPECT_TRUE(r.is_equal_approx(Transform2D(0, 2, -1, 0, 3, 4))) << text(r);
	}
	// Two unscaled transforms 90 degrees apart meet at 45 degrees halfway.
	Variant from = Transform2D();
	const Transform2D half = call_method(from, "interpolate_with", { t2d(0, 1, -1, 0, 2, 0), 0.5 });
	EXPECT_NEAR(half.get_rotation(), PI / 4, 1e-6);
	EXPECT_TRUE(half.get_origin().is_equal_approx(Vector2(1, 0)));
	// One degree apart: the normalized linear blend.
	const Transform2D near = call_method(from, "interpolate_with", { Transform2D(float(PI / 180), Vector2()), 0.5 });
	EXPECT_NEAR(near.get_rotation(), PI / 360, 1e-6);
}

TEST(VariantCallBasis, Matrices) {
	const Variant identity = Basis();
	run_pure_cases({
			{ basis(1, 2, 3, 4, 5, 6, 7, 8, 10), "determinant", {}, "-3" },
			{ basis(1, 2, 3, 4, 5, 6, 7, 8, 9), "transposed", {}, "((1, 4, 7), (2, 5, 8), (3, 6, 9))" },
			{ basis(2, 0, 0, 0, 4, 0, 0, 0, 8), "inverse", {}, "((0.5, 0, 0), (0, 0.25, 0), (0, 0, 0.125))" },
			{ basis(1, 2, 3, 4, 5, 6, 7, 8, 9), "scaled", { v3(1, 0, 2) }, "((1, 2, 3), (0, 0, 0), (14, 16, 18))" },
			// All three scale components carry the sign of a mirrored basis.
			{ basis(-1, 0, 0, 0, 1, 0, 0, 0, 1), "get_scale", {}, "(-1, -1, -1)" },
			{ basis(2, 0, 0, 0, 3, 0, 0, 0, 4), "get_scale", {}, "(2, 3, 4)" },
			{ basis(1, 2, 3, 4, 5, 6, 7, 8, 9), "tdotx", { v3(1, 1, 1) }, "12" },
			{ basis(1, 2, 3, 4, 5, 6, 7, 8, 9), "tdoty", { v3(1, 1, 1) }, "15" },
			{ basis(1, 2, 3, 4, 5, 6, 7, 8, 9), "tdotz", { v3(1, 1, 1) }, "18" },
			{ basis(1, 2, 3, 4, 5, 6, 7, 8, 9), "xform", { v3(1, 0, 0) }, "(1, 4, 7)" },
			{ basis(1, 2, 3, 4, 5, 6, 7, 8, 9), "xform_inv", { v3(1, 0, 0) }, "(1, 2, 3)" },
			{ basis(3, 0, 0, 1, 2, 0, 0, 0, 0), "orthonormalized", {},
					"((0.948683, -0.316228, 0), (0.316228, 0.948683, 0), (0, 0, 0))" },
			{ identity, "get_euler", {}, "(-0, 0, 0)" },
			// A non-unit axis is used as it is, giving a matrix that is no rotation.
			{ identity, "rotated", { v3(0, 0, 2), PI / 2 }, "((-0, -2, 0), (2, -0, 0), (0, 0, 4))" },
			{ identity, "get_rotation_quat", {}, "(0, 0, 0, 1)" },
	});
	// A zero row: the inverse is not finite, and nothing is reported.
	Variant singular = basis(1, 0, 0, 0, 0, 0, 0, 0, 1);
	ReportCapture capture;
	EXPECT_FALSE(all_finite(call_method(singular, "inverse")));
	EXPECT_EQ(capture.count(), 0u);
}

TEST(VariantCallBasis, EulerAnglesAndOrthogonalIndex) {
	Variant about_x = Basis(Vector3(1, 0, 0), 0.5f);
	const Vector3 euler = call_method(about_x, "get_euler");
	// The pure rotation about x goes through atan2: y and z are exactly 0.
	EXPECT_FLOAT_EQ(euler.x, 0.5f);
	EXPECT_EQ(euler.y, 0.0f);
	EXPECT_EQ(euler.z, 0.0f);
	Variant up = basis(1, 0, 0, 0, 0, -1, 0, 1, 0);
	EXPECT_EQ(Vector3(call_method(up, "get_euler")).x, 1.5707964f);

	run_pure_cases({
			{ Basis(), "get_orthogonal_index", {}, "0" },
			{ basis(1, 0, 0, 0, -1, 0, 0, 0, -1), "get_orthogonal_index", {}, "8" },
			{ basis(0.6f, 0, 0, 0, 0.6f, 0, 0, 0, 0.6f), "get_orthogonal_index", {}, "0" },
			{ basis(0, 0, 0.6f, 0.6f, 0, 0, 0, 0.6f, 0), "get_orthogonal_index", {}, "5" },
			{ basis(0, -1, 0, 0, 0, -1, 1, 0, 0), "get_orthogonal_index", {}, "23" },
			// A reflection is in no table entry; 0.5 snaps to 0, which leaves entry 1.
			{ basis(-1, 0, 0, 0, 1, 0, 0, 0, 1), "get_orthogonal_index", {}, "0" },
			{ basis(0.5f, -1, 0, 1, 0, 0, 0, 0, 1), "get_orthogonal_index", {}, "1" },
			{ basis(0, -1, 0, 1, 0, 0, 0, 0, NAN), "get_orthogonal_index", {}, "0" },
	});
}

TEST(VariantCallBasis, InterpolationAndApproximateEquality) {
	// The same rotation with scales 1 and 3 on row 0 meet at length 2.
	Variant a = Basis();
	const Basis halfway = call_method(a, "slerp", { basis(3, 0, 0, 0, 1, 0, 0, 0, 1), 0.5 });
	EXPECT_FLOAT_EQ(halfway[0].length(), 2.0f);
	EXPECT_FLOAT_EQ(halfway[1].length(), 1.0f);

	run_pure_cases({
			{ Basis(), "is_equal_approx", { basis(1, 0, 0, 0, 1, 0, 0, 0, 1.000009f) }, "True" },
			// The epsilon argument has no effect.
			{ Basis(), "is_equal_approx", { basis(1, 0, 0, 0, 1.1f, 0, 0, 0, 1), 10 }, "False" },
			{ Basis(), "is_equal_approx", { basis(1, 0, 0, 0, 1, 0, 0, 0, 1.0001f), 0.1 }, "False" },
	});
}

TEST(VariantCallTransform, InversesAndBuilding) {
	const Variant scaled = transform(Basis(2, 0, 0, 0, 2, 0, 0, 0, 2), Vector3(1, 2, 3));
	const Variant moved = transform(Basis(), Vector3(1, 2, 3));
	run_pure_cases({
			{ moved, "inverse", {}, "1, 0, 0, 0, 1, 0, 0, 0, 1 - -1, -2, -3" },
			{ scaled, "inverse", {}, "2, 0, 0, 0, 2, 0, 0, 0, 2 - -2, -4, -6" },
			{ scaled, "affine_inverse", {}, "0.5, 0, 0, 0, 0.5, 0, 0, 0, 0.5 - -0.5, -1, -1.5" },
			{ scaled, "orthonormalized", {}, "1, 0, 0, 0, 1, 0, 0, 0, 1 - 1, 2, 3" },
			{ moved, "scaled", { v3(2, 3, 4) }, "2, 0, 0, 0, 3, 0, 0, 0, 4 - 2, 6, 12" },
			{ scaled, "translated", { v3(1, 0, 0) }, "2, 0, 0, 0, 2, 0, 0, 0, 2 - 3, 2, 3" },
			{ moved, "rotated", { v3(0, 0, 1), PI }, "-1, 0, 0, -0, -1, 0, 0, 0, 1 - -1, -2, 3" },
			// The -z axis points at the target.
			{ moved, "looking_at", { v3(1, 2, -5), v3(0, 1, 0) }, "1, 0, 0, 0, 1, 0, 0, 0, 1 - 1, 2, 3" },
			// Degenerate: a target at the origin gives a zero basis and keeps the origin.
			{ moved, "looking_at", { v3(1, 2, 3), v3(0, 1, 0) }, "0, 0, 0, 0, 0, 0, 0, 0, 0 - 1, 2, 3" },
			{ moved, "is_equal_approx", { transform(Basis(), Vector3(1, 2, 3.000009f)) }, "True" },
			{ moved, "is_equal_approx", { transform(Basis(), Vector3(1, 2, 3.0001f)) }, "False" },
	});
	Variant singular = transform(Basis(1, 0, 0, 0, 0, 0, 0, 0, 1), Vector3(1, 1, 1));
	EXPECT_FALSE(all_finite(Transform(call_method(singular, "affine_inverse")).basis));
}

TEST(VariantCallTransform, Interpolation) {
	Variant from = transform(Basis(), Vector3());
	const Transform to(Basis(Vector3(0, 1, 0), float(PI / 2)).scaled(Vector3(3, 3, 3)), Vector3(2, 4, 6));
	const Transform half = call_method(from, "interpolate_with", { to, 0.5 });
	EXPECT_TRUE(half.origin.is_equal_approx(Vector3(1, 2, 3)));
	EXPECT_TRUE(half.basis.get_scale().is_equal_approx(Vector3(2, 2, 2))) << text(half);
	EXPECT_NEAR(half.basis.get_euler().y, PI / 4, 1e-6);
}

TEST(VariantCallTransform, MappingByType) {
	const Variant move = transform(Basis(), Vector3(0, 0, 5));
	const Variant stretch = transform(Basis(2, 0, 0, 0, 1, 0, 0, 0, 1), Vector3());
	const float h = float(std::sqrt(0.5));
	PoolVector3Array points;
	points.push_back(Vector3(1, 2, 3));
	run_pure_cases({
			{ move, "xform", { v3(1, 2, 3) }, "(1, 2, 8)" },
			{ move, "xform_inv", { v3(1, 2, 8) }, "(1, 2, 3)" },
			{ move, "xform", { Variant(points) }, "[(1, 2, 8)]" },
			{ move, "xform_inv", { Variant(points) }, "[(1, 2, -2)]" },
			{ move, "xform", { Plane(0, 0, 1, 0) }, "0, 0, 1, 5" },
			{ move, "xform_inv", { Plane(0, 0, 1, 5) }, "0, 0, 1, 0" },
			// Under a non-uniform scale the mapped points stay on the mapped plane: its
			// normal is not the mapped normal.
			{ stretch, "xform", { Plane(h, h, 0, 0) }, "0.447214, 0.894427, 0, 0" },
			{ stretch, "xform", { Plane(1, 0, 0, 1) }, "1, 0, 0, 2" },
			// xform_inv maps by the transposed basis, which for a scale is the scale itself.
			{ stretch, "xform_inv", { Plane(1, 0, 0, 2) }, "1, 0, 0, 4" },
			{ move, "xform", { Plane() }, "0, 0, 0, 0" },
			{ move, "xform", { AABB(Vector3(1, 1, 1), Vector3(1, 2, 3)) }, "1, 1, 6 - 1, 2, 3" },
			{ stretch, "xform_inv", { AABB(Vector3(0, 0, 0), Vector3(2, 1, 1)) }, "0, 0, 0 - 4, 1, 1" },
			{ move, "xform", { v2(1, 2) }, "Null" },
			{ move, "xform", { Quat() }, "Null" },
			{ move, "xform_inv", { 3 }, "Null" },
	});

	// A mapped plane holds the mapped points of the plane, whatever the basis.
	const Transform skew(Basis(2, 1, 0, 0, 3, 0, 1, 0, 0.5f), Vector3(1, -2, 3));
	const Plane p(Vector3(1, 2, 2) / 3, 4);
	Variant skew_value = skew;
	const Plane mapped = call_method(skew_value, "xform", { p });
	const Vector3 on_plane[3] = { p.normal * p.d, p.normal * p.d + Vector3(2, -1, 0), p.normal * p.d + Vector3(0, 1, -1) };
	for (const Vector3 &q : on_plane) {
		EXPECT_NEAR(mapped.distance_to(skew.xform(q)), 0, 1e-4) << text(Variant(q));
	}
	// The side a point lies on is kept.
	EXPECT_GT(mapped.distance_to(skew.xform(p.normal * (p.d + 1))), 0);
	const Plane back = call_method(skew_value, "xform_inv", { mapped });
	EXPECT_NEAR(back.distance_to(skew.xform_inv(skew.xform(p.normal * p.d))), 0, 1e-4);

	// A box turned by 45 degrees about z is enclosed by the mapped box.
	const Variant turn = transform(Basis(Vector3(0, 0, 1), float(PI / 4)), Vector3());
	Variant turn_value = turn;
	const AABB b = call_method(turn_value, "xform", { AABB(Vector3(), Vector3(1, 1, 1)) });
	EXPECT_TRUE(b.is_equal_approx(AABB(Vector3(-h, 0, 0), Vector3(2 * h, 2 * h, 1)))) << text(Variant(b));
}

TEST(VariantCallTransformTable, TransformTypesHaveAllTheirMethods) {
	struct Count {
		Variant::Type type;
		int methods;
	};
	for (const Count &c : { Count{ Variant::TRANSFORM2D, 15 }, Count{ Variant::BASIS, 17 },
				 Count{ Variant::TRANSFORM, 11 } }) {
		List<MethodSignature> methods;
		Variant::get_builtin_method_list(c.type, &methods);
		EXPECT_EQ(methods.size(), c.methods) << utf8(Variant::get_type_name(c.type));
	}
	bool returns = false;
	EXPECT_EQ(Variant::get_builtin_return_type(Variant::TRANSFORM, "xform", &returns), Variant::NIL);
	EXPECT_TRUE(returns);
	EXPECT_EQ(Variant::get_builtin_argument_types(Variant::TRANSFORM2D, "xform")[0], Variant::NIL);
	EXPECT_EQ(Variant::get_builtin_default_arguments(Variant::BASIS, "is_equal_approx").size(), 1);
}
