/*
 * Runs math methods by name on Variant values and compares what comes back. A table row holds the
 * value, the method name, the arguments and the expected result as text, and run_pure_cases works
 * through the rows. Results that need a numeric tolerance, exact bits or a sign check go through
 * call_method instead. The last test asks the method tables for counts, flags, defaults and types,
 * so a method added to one of these types needs a change there too.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/math/rect2.h"
#include "core/math/vector2.h"
#include "core/math/vector3.h"
#include "tests/core/variant_call_test_support.h"

// Vector2, Rect2 and Vector3 methods called by name, as a script calls them.

namespace {

// Kept in double, because rows pass it as a script real; expected values narrow it to float where
// the method computes in 32 bits.
const double PI = 3.14159265358979323846;

Variant v2(float p_x, float p_y) {
	return Vector2(p_x, p_y);
}

Variant v3(float p_x, float p_y, float p_z) {
	return Vector3(p_x, p_y, p_z);
}

Variant rect(float p_x, float p_y, float p_w, float p_h) {
	return Rect2(p_x, p_y, p_w, p_h);
}

// The type check comes first because the cast would also turn an integer result into a float and
// hide a wrong return type. The narrowing lets EXPECT_FLOAT_EQ compare at 32-bit precision.
float as_float(const Variant &p_value) {
	EXPECT_EQ(p_value.get_type(), Variant::REAL);
	return float(double(p_value));
}

} // namespace

TEST(VariantCallVector2, Measures) {
	// The approximate rows fit a tolerance of 0.00001 times the component, but at least 0.00001.
	// At 1000 the limit is 0.01, so a gap of 0.009 passes; at 1 a gap of 0.00002 fails; at 0 the
	// lower bound still lets 0.000009 pass. NaN compares unequal even to itself.
	run_pure_cases({
			{ v2(3, 4), "length", {}, "5" },
			{ v2(3, 4), "length_squared", {}, "25" },
			{ v2(1, 1), "distance_to", { v2(4, 5) }, "5" },
			{ v2(1, 1), "distance_squared_to", { v2(4, 5) }, "25" },
			{ v2(2, 4), "aspect", {}, "0.5" },
			{ v2(1, 2), "dot", { v2(3, 4) }, "11" },
			{ v2(1, 2), "cross", { v2(3, 4) }, "-2" },
			// A Vector3 argument gives its x and y; anything else counts as (0, 0).
			{ v2(1, 2), "dot", { v3(3, 4, 100) }, "11" },
			{ v2(1, 2), "dot", { Variant() }, "0" },
			{ v2(0.6f, 0.8f), "is_normalized", {}, "True" },
			{ v2(1, 0.0004f), "is_normalized", {}, "True" },
			{ v2(1, 1), "is_normalized", {}, "False" },
			// The tolerance scales with the value's own component, not the argument's.
			{ v2(1000, 0), "is_equal_approx", { v2(1000.009f, 0) }, "True" },
			{ v2(1, 0), "is_equal_approx", { v2(1.00002f, 0) }, "False" },
			{ v2(0, 0), "is_equal_approx", { v2(0.000009f, 0) }, "True" },
			{ v2(NAN, 0), "is_equal_approx", { v2(NAN, 0) }, "False" },
	});

	// The angle is that of the value minus the argument: (0, 0) - (1, 0) = (-1, 0), which points
	// at PI. Subtracting the other way round would give 0.
	Variant origin = v2(0, 0);
	EXPECT_FLOAT_EQ(as_float(call_method(origin, "angle_to_point", { v2(1, 0) })), float(PI));
	Variant x = v2(1, 0);
	// The 2D angle is signed: the cross product is 1 * -1 - 0 * 0 = -1 and the dot product is 0,
	// so the turn is -PI / 2.
	EXPECT_FLOAT_EQ(as_float(call_method(x, "angle_to", { v2(0, -1) })), float(-PI / 2));
	Variant diagonal = v2(1, 1);
	EXPECT_FLOAT_EQ(as_float(call_method(diagonal, "angle")), float(PI / 4));
	// The 32-bit result widened unchanged, not recomputed in double.
	Variant third = v2(1, 3);
	// An exact comparison on purpose: 1.0f / 3.0f widened to double differs from 1.0 / 3.0, so a
	// tolerance would hide a change of precision.
	EXPECT_EQ(double(call_method(third, "aspect")), double(1.0f / 3.0f));
}

TEST(VariantCallVector2, DirectionsAndInterpolation) {
	// Weights and distances are not limited: weight 1.5 goes past the target, and a move of -1
	// backs away from it, while a move of 10 over a distance of 5 stops on the target. Projecting
	// onto a zero vector divides 0 by 0 and gives NaN. For (1, 1) and normal (1, 0), reflect is 2
	// * dot * normal - value = (1, -1), bounce is its negative, and slide removes the part along
	// the normal.
	run_pure_cases({
			{ v2(0, 0), "normalized", {}, "(0, 0)" },
			{ v2(3, 4), "normalized", {}, "(0.6, 0.8)" },
			{ v2(2, 2), "direction_to", { v2(2, 2) }, "(0, 0)" },
			{ v2(0, 0), "direction_to", { v2(0, 5) }, "(0, 1)" },
			{ v2(1, 1), "project", { v2(2, 0) }, "(1, 0)" },
			{ v2(1, 1), "project", { Variant() }, "(-nan, -nan)" },
			{ v2(0, 0), "linear_interpolate", { v2(10, 20), 1.5 }, "(15, 30)" },
			// slerp turns the value and keeps its own length.
			{ v2(2, 0), "slerp", { v2(0, 1), 0.5 }, "(1.414214, 1.414214)" },
			{ v2(1, 0), "cubic_interpolate", { v2(2, 0), v2(0, 0), v2(3, 0), 0.5 }, "(1.5, 0)" },
			{ v2(0, 0), "move_toward", { v2(3, 4), 10 }, "(3, 4)" },
			{ v2(0, 0), "move_toward", { v2(3, 4), 1 }, "(0.6, 0.8)" },
			{ v2(0, 0), "move_toward", { v2(3, 4), -1 }, "(-0.6, -0.8)" },
			{ v2(1, 0), "rotated", { PI / 2 }, "(-0, 1)" },
			{ v2(1, 2), "tangent", {}, "(2, -1)" },
			{ v2(3, 4), "clamped", { 5 }, "(3, 4)" },
			{ v2(3, 4), "clamped", { 1 }, "(0.6, 0.8)" },
			{ v2(0, 0), "clamped", { 1 }, "(0, 0)" },
			{ v2(1, 1), "reflect", { v2(1, 0) }, "(1, -1)" },
			{ v2(1, 1), "bounce", { v2(1, 0) }, "(-1, 1)" },
			{ v2(1, 1), "slide", { v2(1, 0) }, "(0, 1)" },
	});
}

TEST(VariantCallVector2, Rounding) {
	// round takes halves away from zero, so -2.5 gives -3, while snapped computes floor(-2.5 / 1 +
	// 0.5) = -2. posmod gives a result with the sign of the modulus: -1.5 by 1 leaves -0.5, then 1
	// is added for 0.5. sign has no zero result: what is not below zero, NaN included, gives 1.
	run_pure_cases({
			{ v2(-2.5f, 2.5f), "round", {}, "(-3, 3)" },
			{ v2(-0.5f, 1.5f), "floor", {}, "(-1, 1)" },
			{ v2(-0.5f, 1.5f), "ceil", {}, "(-0, 2)" },
			// Snapping goes halfway up, unlike round; a zero step leaves the component.
			{ v2(2.5f, 7), "snapped", { v2(1, 0) }, "(3, 7)" },
			{ v2(-2.5f, 0), "snapped", { v2(1, 1) }, "(-2, 0)" },
			{ v2(0.34f, 7.9f), "snapped", { v2(0.25f, 2) }, "(0.25, 8)" },
			{ v2(-1.5f, 1.5f), "posmod", { 1 }, "(0.5, 0.5)" },
			{ v2(-1.5f, 1.5f), "posmod", { -1 }, "(-0.5, -0.5)" },
			{ v2(-1.5f, 1.5f), "posmod", { 0 }, "(-nan, -nan)" },
			{ v2(-1, 7), "posmodv", { v2(3, 4) }, "(2, 3)" },
			{ v2(-3, 0), "abs", {}, "(3, 0)" },
			{ v2(-0.5f, 0), "sign", {}, "(-1, 1)" },
			{ v2(NAN, -0.0f), "sign", {}, "(1, 1)" },
	});
	// posmod adds +0.0 at the end, so a zero remainder is never negative.
	Variant negative = v2(-3, -0.0f);
	// The signs are read with signbit because -0.0 == 0.0 holds, so an equality check would pass
	// for either zero.
	const Vector2 m = call_method(negative, "posmod", { 3 });
	EXPECT_FALSE(std::signbit(m.x));
	EXPECT_FALSE(std::signbit(m.y));
}

TEST(VariantCallRect2, Queries) {
	// The near edges belong to the rectangle and the far edges do not: (0, 0) is inside, (10, 5)
	// is outside. Negative sizes are used as they stand: (10, 10, -4, -6) spans x 6 to 10 and y 4
	// to 10, yet does not contain (8, 8), and an area can be negative. encloses accepts an equal
	// rectangle.
	run_pure_cases({
			{ rect(0, 0, 10, 10), "has_point", { v2(0, 0) }, "True" },
			{ rect(0, 0, 10, 10), "has_point", { v2(10, 5) }, "False" },
			{ rect(0, 0, 10, 10), "has_point", { v2(5, 10) }, "False" },
			{ rect(10, 10, -4, -6), "has_point", { v2(8, 8) }, "False" },
			{ rect(10, 10, -4, -6), "has_no_area", {}, "True" },
			{ rect(0, 0, 3, -2), "get_area", {}, "-6" },
			{ rect(0, 0, 2, 2), "intersects", { rect(2, 0, 2, 2) }, "False" },
			{ rect(0, 0, 2, 2), "intersects", { rect(2, 0, 2, 2), true }, "True" },
			{ rect(0, 0, 2, 2), "intersects", { rect(1, 1, 2, 2) }, "True" },
			{ rect(0, 0, 2, 2), "encloses", { rect(0, 0, 2, 2) }, "True" },
			{ rect(0, 0, 2, 2), "encloses", { rect(1, 1, 2, 2) }, "False" },
			{ rect(1000, 0, 1, 1), "is_equal_approx", { rect(1000.009f, 0, 1, 1) }, "True" },
			{ rect(0, 0, 1, 1), "is_equal_approx", { rect(0, 0, 1, 1.0001f) }, "False" },
	});
}

TEST(VariantCallRect2, Combinations) {
	// Margins are numbered 0 left, 1 top, 2 right, 3 bottom; growing left by 2 moves x to -2 and
	// widens 1 to 3, and the number 7 changes nothing. Growing by -1 takes 2 off each side length,
	// so a unit square ends at size -1 instead of stopping at 0. abs moves the corner as well: 10
	// - 4 = 6 and 10 - 6 = 4.
	run_pure_cases({
			// Touching rectangles do not intersect, so clip gives the all-zero rectangle.
			{ rect(0, 0, 2, 2), "clip", { rect(2, 0, 2, 2) }, "(0, 0, 0, 0)" },
			{ rect(0, 0, 2, 2), "clip", { rect(1, 1, 5, 5) }, "(1, 1, 1, 1)" },
			{ rect(0, 0, 2, 2), "merge", { rect(2, 0, 2, 2) }, "(0, 0, 4, 2)" },
			{ rect(0, 0, 2, 2), "expand", { v2(-1, 5) }, "(-1, 0, 3, 5)" },
			{ rect(0, 0, 1, 1), "grow", { -1 }, "(1, 1, -1, -1)" },
			{ rect(0, 0, 1, 1), "grow_margin", { 0, 2 }, "(-2, 0, 3, 1)" },
			{ rect(0, 0, 1, 1), "grow_margin", { 1, 2 }, "(0, -2, 1, 3)" },
			{ rect(0, 0, 1, 1), "grow_margin", { 2, 2 }, "(0, 0, 3, 1)" },
			{ rect(0, 0, 1, 1), "grow_margin", { 3, 2 }, "(0, 0, 1, 3)" },
			{ rect(0, 0, 1, 1), "grow_margin", { 7, 5 }, "(0, 0, 1, 1)" },
			{ rect(0, 0, 1, 1), "grow_individual", { 1, 2, 3, 4 }, "(-1, -2, 5, 7)" },
			{ rect(10, 10, -4, -6), "abs", {}, "(6, 4, 4, 6)" },
			// The default border flag, and a non-rectangle argument as the zero rectangle.
			{ rect(5, 5, 1, 1), "intersects", { "not a rectangle" }, "False" },
	});
}

TEST(VariantCallVector3, Measures) {
	// Ties between axes resolve in opposite ways: min_axis takes the later axis and max_axis the
	// earlier one. So (1, 1, 1) gives 2 and 0, and (1, 2, 2) has its maximum at 1.
	run_pure_cases({
			{ v3(1, 1, 1), "min_axis", {}, "2" },
			{ v3(1, 1, 1), "max_axis", {}, "0" },
			{ v3(1, 1, 2), "min_axis", {}, "1" },
			{ v3(3, 3, 1), "max_axis", {}, "0" },
			{ v3(1, 2, 2), "max_axis", {}, "1" },
			{ v3(2, 3, 6), "length", {}, "7" },
			{ v3(2, 3, 6), "length_squared", {}, "49" },
			{ v3(1, 1, 1), "distance_to", { v3(3, 4, 7) }, "7" },
			{ v3(1, 1, 1), "distance_squared_to", { v3(3, 4, 7) }, "49" },
			// A Vector2 argument counts as (x, y, 0).
			{ v3(1, 1, 5), "dot", { v2(1, 1) }, "2" },
			{ v3(1, 0, 0), "cross", { v3(0, 1, 0) }, "(0, 0, 1)" },
			{ v3(0, 0, 1), "is_normalized", {}, "True" },
			{ v3(0, 0, 0), "is_normalized", {}, "False" },
			{ v3(1000, 1, 1), "is_equal_approx", { v3(1000.009f, 1, 1) }, "True" },
			{ v3(1, 1, 1), "is_equal_approx", { v3(1, 1, 1.00002f) }, "False" },
	});
	Variant x = v3(1, 0, 0);
	// Unlike the Vector2 method, this angle has no sign: the same pair of directions gives PI / 2
	// here and -PI / 2 there.
	EXPECT_FLOAT_EQ(as_float(call_method(x, "angle_to", { v3(0, -1, 0) })), float(PI / 2));
}

TEST(VariantCallVector3, Arithmetic) {
	// A zero step in snapped leaves its component alone, which is why a Vector2 step keeps z at
	// 5.5. inverse divides component by component, so a zero becomes inf. outer multiplies the
	// argument by one component of the value per row: 1, 0, 0 gives one filled row and two zero
	// rows.
	run_pure_cases({
			{ v3(0, 0, 0), "normalized", {}, "(0, 0, 0)" },
			{ v3(0, 3, 4), "normalized", {}, "(0, 0.6, 0.8)" },
			{ v3(1, 2, 3), "direction_to", { v3(1, 2, 3) }, "(0, 0, 0)" },
			{ v3(0, 2, -4), "inverse", {}, "(inf, 0.5, -0.25)" },
			{ v3(1.2f, 3.7f, 5.5f), "snapped", { v3(1, 1, 0) }, "(1, 4, 5.5)" },
			{ v3(1.2f, 3.7f, 5.5f), "snapped", { v2(1, 1) }, "(1, 4, 5.5)" },
			{ v3(-1, 4, -0.0f), "posmod", { 3 }, "(2, 1, 0)" },
			// A Vector2 modulus gives z a modulus of 0.
			{ v3(-1, 4, 1), "posmodv", { v2(3, 3) }, "(2, 1, -nan)" },
			{ v3(-2.5f, 2.5f, -0.2f), "round", {}, "(-3, 3, -0)" },
			{ v3(-2.5f, 2.5f, -0.2f), "floor", {}, "(-3, 2, -1)" },
			{ v3(-2.5f, 2.5f, -0.2f), "ceil", {}, "(-2, 3, -0)" },
			{ v3(-2.5f, 2.5f, -0.2f), "abs", {}, "(2.5, 2.5, 0.2)" },
			{ v3(-2.5f, 0, -0.0f), "sign", {}, "(-1, 1, 1)" },
			{ v3(1, 1, 0), "reflect", { v3(0, 1, 0) }, "(-1, 1, 0)" },
			{ v3(1, 1, 0), "bounce", { v3(0, 1, 0) }, "(1, -1, -0)" },
			{ v3(1, 1, 7), "slide", { v3(0, 0, 1) }, "(1, 1, 0)" },
			{ v3(1, 1, 7), "project", { v3(0, 0, 2) }, "(0, 0, 7)" },
			{ v3(1, 1, 7), "project", { v3(0, 0, 0) }, "(-nan, -nan, -nan)" },
			{ v3(0, 0, 0), "linear_interpolate", { v3(2, 4, 8), -0.5 }, "(-1, -2, -4)" },
			{ v3(1, 0, 0), "cubic_interpolate", { v3(2, 0, 0), v3(0, 0, 0), v3(3, 0, 0), 0.5 }, "(1.5, 0, 0)" },
			{ v3(0, 0, 0), "move_toward", { v3(0, 3, 4), 1 }, "(0, 0.6, 0.8)" },
			{ v3(0, 0, 0), "move_toward", { v3(0, 3, 4), 5 }, "(0, 3, 4)" },
			{ v3(1, 0, 0), "outer", { v3(1, 2, 3) }, "((1, 2, 3), (0, 0, 0), (0, 0, 0))" },
			{ v3(2, 3, 4), "to_diagonal_matrix", {}, "((2, 0, 0), (0, 3, 0), (0, 0, 4))" },
	});
}

TEST(VariantCallVector3, Rotations) {
	// PI / 2 rounded to 32 bits lies slightly above the true value, so its cosine is a tiny
	// negative number that prints as -0. The expected texts rely on that.
	run_pure_cases({
			{ v3(1, 0, 0), "rotated", { v3(0, 0, 1), PI / 2 }, "(-0, 1, 0)" },
			// A zero axis gives cos(phi) times the identity.
			{ v3(2, 4, 6), "rotated", { v3(0, 0, 0), PI / 3 }, "(1, 2, 3)" },
			{ v3(1, 0, 0), "slerp", { v3(0, 2, 0), 0.5 }, "(0.707107, 0.707107, 0)" },
			{ v3(1, 0, 0), "slerp", { v3(1, 0, 0), 0.7 }, "(1, 0, 0)" },
			// Opposite vectors have no rotation axis: the result passes through zero.
			{ v3(1, 0, 0), "slerp", { v3(-1, 0, 0), 0.5 }, "(-0, 0, 0)" },
	});
}

TEST(VariantCallVectorTable, VectorTypesHaveAllTheirMethods) {
	struct Count {
		Variant::Type type;
		int methods;
	};
	for (const Count &c : { Count{ Variant::VECTOR2, 33 }, Count{ Variant::RECT2, 13 }, Count{ Variant::VECTOR3, 33 } }) {
		// A fresh list for each type, so that its size counts the methods of that type alone.
		List<MethodSignature> methods;
		Variant::get_builtin_method_list(c.type, &methods);
		EXPECT_EQ(methods.size(), c.methods) << utf8(Variant::get_type_name(c.type));
		for (const List<MethodSignature>::Element *e = methods.front(); e; e = e->next()) {
			EXPECT_TRUE(e->get().flags & METHOD_FLAG_CONST) << utf8(String(e->get().name));
		}
	}
	// This default is what the one-argument intersects calls above depend on: rectangles that
	// merely touch do not count.
	EXPECT_EQ(text(Variant(Variant::get_builtin_default_arguments(Variant::RECT2, "intersects"))), "[False]");
	EXPECT_EQ(Variant::get_builtin_return_type(Variant::VECTOR3, "outer"), Variant::BASIS);
	EXPECT_EQ(Variant::get_builtin_return_type(Variant::VECTOR3, "max_axis"), Variant::INT);
	EXPECT_EQ(Variant::get_builtin_argument_types(Variant::VECTOR2, "cubic_interpolate").size(), 4);
}
