// The built-in methods of Vector2, Rect2 and Vector3. Every one is const and returns a
// new value; the arguments are converted by the value conversions, so a wrong type counts
// as the zero value of the expected one.

#include "core/variant_call_wrappers.h"

#include "core/math/basis.h"

// ---- Vector2 ----

ZV_CALL(Vector2, VECTOR2, angle, self.angle())
ZV_CALL(Vector2, VECTOR2, angle_to, self.angle_to(ARG_VECTOR2(0)))
ZV_CALL(Vector2, VECTOR2, angle_to_point, self.angle_to_point(ARG_VECTOR2(0)))
ZV_CALL(Vector2, VECTOR2, direction_to, self.direction_to(ARG_VECTOR2(0)))
ZV_CALL(Vector2, VECTOR2, distance_to, self.distance_to(ARG_VECTOR2(0)))
ZV_CALL(Vector2, VECTOR2, distance_squared_to, self.distance_squared_to(ARG_VECTOR2(0)))
ZV_CALL(Vector2, VECTOR2, length, self.length())
ZV_CALL(Vector2, VECTOR2, length_squared, self.length_squared())
ZV_CALL(Vector2, VECTOR2, normalized, self.normalized())
ZV_CALL(Vector2, VECTOR2, is_normalized, self.is_normalized())
ZV_CALL(Vector2, VECTOR2, is_equal_approx, self.is_equal_approx(ARG_VECTOR2(0)))
ZV_CALL(Vector2, VECTOR2, posmod, self.posmod(ARG_REAL(0)))
ZV_CALL(Vector2, VECTOR2, posmodv, self.posmodv(ARG_VECTOR2(0)))
ZV_CALL(Vector2, VECTOR2, project, self.project(ARG_VECTOR2(0)))
ZV_CALL(Vector2, VECTOR2, linear_interpolate, self.linear_interpolate(ARG_VECTOR2(0), ARG_REAL(1)))
ZV_CALL(Vector2, VECTOR2, slerp, self.slerp(ARG_VECTOR2(0), ARG_REAL(1)))
ZV_CALL(Vector2, VECTOR2, cubic_interpolate,
		self.cubic_interpolate(ARG_VECTOR2(0), ARG_VECTOR2(1), ARG_VECTOR2(2), ARG_REAL(3)))
ZV_CALL(Vector2, VECTOR2, move_toward, self.move_toward(ARG_VECTOR2(0), ARG_REAL(1)))
ZV_CALL(Vector2, VECTOR2, rotated, self.rotated(ARG_REAL(0)))
ZV_CALL(Vector2, VECTOR2, tangent, self.tangent())
ZV_CALL(Vector2, VECTOR2, floor, self.floor())
ZV_CALL(Vector2, VECTOR2, ceil, self.ceil())
ZV_CALL(Vector2, VECTOR2, round, self.round())
ZV_CALL(Vector2, VECTOR2, snapped, self.snapped(ARG_VECTOR2(0)))
ZV_CALL(Vector2, VECTOR2, aspect, self.aspect())
ZV_CALL(Vector2, VECTOR2, dot, ARG_VECTOR2(0).dot(self))
ZV_CALL(Vector2, VECTOR2, slide, self.slide(ARG_VECTOR2(0)))
ZV_CALL(Vector2, VECTOR2, bounce, self.bounce(ARG_VECTOR2(0)))
ZV_CALL(Vector2, VECTOR2, reflect, self.reflect(ARG_VECTOR2(0)))
ZV_CALL(Vector2, VECTOR2, cross, self.cross(ARG_VECTOR2(0)))
ZV_CALL(Vector2, VECTOR2, abs, self.abs())
ZV_CALL(Vector2, VECTOR2, clamped, self.clamped(ARG_REAL(0)))
ZV_CALL(Vector2, VECTOR2, sign, self.sign())

// ---- Rect2 ----

ZV_CALL(Rect2, RECT2, get_area, self.get_area())
ZV_CALL(Rect2, RECT2, has_no_area, self.has_no_area())
ZV_CALL(Rect2, RECT2, has_point, self.has_point(ARG_VECTOR2(0)))
ZV_CALL(Rect2, RECT2, is_equal_approx, self.is_equal_approx(ARG_RECT2(0)))
ZV_CALL(Rect2, RECT2, intersects, self.intersects(ARG_RECT2(0), ARG_BOOL(1)))
ZV_CALL(Rect2, RECT2, encloses, self.encloses(ARG_RECT2(0)))
ZV_CALL(Rect2, RECT2, clip, self.clip(ARG_RECT2(0)))
ZV_CALL(Rect2, RECT2, merge, self.merge(ARG_RECT2(0)))
ZV_CALL(Rect2, RECT2, expand, self.expand(ARG_VECTOR2(0)))
ZV_CALL(Rect2, RECT2, grow, self.grow(ARG_REAL(0)))
ZV_CALL(Rect2, RECT2, grow_margin, self.grow_margin(ARG_INT(0), ARG_REAL(1)))
ZV_CALL(Rect2, RECT2, grow_individual, self.grow_individual(ARG_REAL(0), ARG_REAL(1), ARG_REAL(2), ARG_REAL(3)))
ZV_CALL(Rect2, RECT2, abs, self.abs())

// ---- Vector3 ----

ZV_CALL(Vector3, VECTOR3, min_axis, self.min_axis())
ZV_CALL(Vector3, VECTOR3, max_axis, self.max_axis())
ZV_CALL(Vector3, VECTOR3, angle_to, self.angle_to(ARG_VECTOR3(0)))
ZV_CALL(Vector3, VECTOR3, direction_to, self.direction_to(ARG_VECTOR3(0)))
ZV_CALL(Vector3, VECTOR3, distance_to, self.distance_to(ARG_VECTOR3(0)))
ZV_CALL(Vector3, VECTOR3, distance_squared_to, self.distance_squared_to(ARG_VECTOR3(0)))
ZV_CALL(Vector3, VECTOR3, length, self.length())
ZV_CALL(Vector3, VECTOR3, length_squared, self.length_squared())
ZV_CALL(Vector3, VECTOR3, normalized, self.normalized())
ZV_CALL(Vector3, VECTOR3, is_normalized, self.is_normalized())
ZV_CALL(Vector3, VECTOR3, is_equal_approx, self.is_equal_approx(ARG_VECTOR3(0)))
ZV_CALL(Vector3, VECTOR3, inverse, self.inverse())
ZV_CALL(Vector3, VECTOR3, snapped, self.snapped(ARG_VECTOR3(0)))
ZV_CALL(Vector3, VECTOR3, rotated, self.rotated(ARG_VECTOR3(0), ARG_REAL(1)))
ZV_CALL(Vector3, VECTOR3, linear_interpolate, self.linear_interpolate(ARG_VECTOR3(0), ARG_REAL(1)))
ZV_CALL(Vector3, VECTOR3, slerp, self.slerp(ARG_VECTOR3(0), ARG_REAL(1)))
ZV_CALL(Vector3, VECTOR3, cubic_interpolate,
		self.cubic_interpolate(ARG_VECTOR3(0), ARG_VECTOR3(1), ARG_VECTOR3(2), ARG_REAL(3)))
ZV_CALL(Vector3, VECTOR3, move_toward, self.move_toward(ARG_VECTOR3(0), ARG_REAL(1)))
ZV_CALL(Vector3, VECTOR3, dot, self.dot(ARG_VECTOR3(0)))
ZV_CALL(Vector3, VECTOR3, cross, self.cross(ARG_VECTOR3(0)))
ZV_CALL(Vector3, VECTOR3, outer, self.outer(ARG_VECTOR3(0)))
ZV_CALL(Vector3, VECTOR3, to_diagonal_matrix, self.to_diagonal_matrix())
ZV_CALL(Vector3, VECTOR3, abs, self.abs())
ZV_CALL(Vector3, VECTOR3, floor, self.floor())
ZV_CALL(Vector3, VECTOR3, ceil, self.ceil())
ZV_CALL(Vector3, VECTOR3, round, self.round())
ZV_CALL(Vector3, VECTOR3, posmod, self.posmod(ARG_REAL(0)))
ZV_CALL(Vector3, VECTOR3, posmodv, self.posmodv(ARG_VECTOR3(0)))
ZV_CALL(Vector3, VECTOR3, project, self.project(ARG_VECTOR3(0)))
ZV_CALL(Vector3, VECTOR3, slide, self.slide(ARG_VECTOR3(0)))
ZV_CALL(Vector3, VECTOR3, bounce, self.bounce(ARG_VECTOR3(0)))
ZV_CALL(Vector3, VECTOR3, reflect, self.reflect(ARG_VECTOR3(0)))
ZV_CALL(Vector3, VECTOR3, sign, self.sign())

#undef ZV_CALL

void register_vector2_methods() {
	const Variant::Type V2 = Variant::VECTOR2;
	const Variant::Type REAL = Variant::REAL;
	const Variant::Type BOOL = Variant::BOOL;
	// This empty list goes in as the defaults of the Vector2 methods, so none of them declares a
	// default argument.
	const Vector<Variant> none;
	// Descriptors used by several registrations are made once here, the others in place. A
	// descriptor is given only an argument's name and type; which argument a wrapper reads is
	// settled by position. For example, linear_interpolate reads ARG_VECTOR2(0) and ARG_REAL(1),
	// so its registration must list to before weight.
	const BuiltinArg to("to", V2);
	const BuiltinArg b("b", V2);
	const BuiltinArg n("n", V2);
	const BuiltinArg with("with", V2);
	const BuiltinArg weight("weight", REAL);

// The method name is used twice, as text and as the tail of the wrapper's identifier: ZV_ADD(REAL,
// angle) passes "angle" and _call_Vector2_angle, so a name without a matching ZV_CALL above does
// not compile. Neither macro ties m_ret to the type of the wrapper's expression, so the two must
// be kept in step by hand. The ## before __VA_ARGS__ drops the comma when a method takes no
// arguments.
#define ZV_ADD(m_ret, m_name, ...) add_builtin_method(true, V2, m_ret, true, #m_name, _call_Vector2_##m_name, none, ##__VA_ARGS__)
	ZV_ADD(REAL, angle);
	ZV_ADD(REAL, angle_to, to);
	ZV_ADD(REAL, angle_to_point, to);
	ZV_ADD(V2, direction_to, b);
	ZV_ADD(REAL, distance_to, to);
	ZV_ADD(REAL, distance_squared_to, to);
	ZV_ADD(REAL, length);
	ZV_ADD(REAL, length_squared);
	ZV_ADD(V2, normalized);
	ZV_ADD(BOOL, is_normalized);
	ZV_ADD(BOOL, is_equal_approx, BuiltinArg("v", V2));
	ZV_ADD(V2, posmod, BuiltinArg("mod", REAL));
	// The per-component form needs its own name: the wrappers are static functions with one fixed
	// signature, so a second _call_Vector2_posmod would be a redefinition.
	ZV_ADD(V2, posmodv, BuiltinArg("modv", V2));
	ZV_ADD(V2, project, b);
	ZV_ADD(V2, linear_interpolate, to, weight);
	ZV_ADD(V2, slerp, to, weight);
	// The order follows the wrapper's indexes: b is 0, pre_a is 1, post_b is 2 and weight is 3.
	// The first three share one type, so swapping them here would still compile but attach the
	// names to the wrong values.
	ZV_ADD(V2, cubic_interpolate, b, BuiltinArg("pre_a", V2), BuiltinArg("post_b", V2), weight);
	ZV_ADD(V2, move_toward, to, BuiltinArg("delta", REAL));
	ZV_ADD(V2, rotated, BuiltinArg("phi", REAL));
	ZV_ADD(V2, tangent);
	ZV_ADD(V2, floor);
	ZV_ADD(V2, ceil);
	ZV_ADD(V2, round);
	ZV_ADD(V2, snapped, BuiltinArg("by", V2));
	ZV_ADD(REAL, aspect);
	// The wrapper calls dot on the argument with self as operand. The product is the same either
	// way round: (1, 2) and (3, 4) give 3 + 8 = 11.
	ZV_ADD(REAL, dot, with);
	ZV_ADD(V2, slide, n);
	ZV_ADD(V2, bounce, n);
	ZV_ADD(V2, reflect, n);
	// In two dimensions the cross product is a single number, hence REAL here, while the Vector3
	// method of the same name is declared with a V3 result.
	ZV_ADD(REAL, cross, with);
	ZV_ADD(V2, abs);
	ZV_ADD(V2, clamped, BuiltinArg("length", REAL));
	ZV_ADD(V2, sign);
#undef ZV_ADD
}

void register_rect2_methods() {
	const Variant::Type R = Variant::RECT2;
	const Variant::Type REAL = Variant::REAL;
	const Variant::Type BOOL = Variant::BOOL;
	const Vector<Variant> none;
	const BuiltinArg b("b", R);

// Unlike the Vector2 form, this one takes the defaults as a parameter, because intersects has one.
// Methods without defaults must pass none explicitly, or their first descriptor would land in that
// place.
#define ZV_ADD(m_ret, m_name, m_defaults, ...) \
	add_builtin_method(true, R, m_ret, true, #m_name, _call_Rect2_##m_name, m_defaults, ##__VA_ARGS__)
	ZV_ADD(REAL, get_area, none);
	ZV_ADD(BOOL, has_no_area, none);
	// The argument goes through the Vector2 conversion, so a Vector3 is accepted too and loses its
	// z: (1, 2, 3) is tested as the point (1, 2).
	ZV_ADD(BOOL, has_point, none, BuiltinArg("point", Variant::VECTOR2));
	ZV_ADD(BOOL, is_equal_approx, none, BuiltinArg("rect", R));
	// The single default, false, belongs to include_borders. The wrapper reads p_args[1] in every
	// call, so the default must already be in the argument array when the caller leaves it out.
	ZV_ADD(BOOL, intersects, make_variant_vector(false), b, BuiltinArg("include_borders", BOOL));
	ZV_ADD(BOOL, encloses, none, b);
	ZV_ADD(R, clip, none, b);
	ZV_ADD(R, merge, none, b);
	ZV_ADD(R, expand, none, BuiltinArg("to", Variant::VECTOR2));
	ZV_ADD(R, grow, none, BuiltinArg("by", REAL));
	// The margin is read as a 32-bit integer, so a real is truncated toward zero: 1.9 selects
	// margin 1.
	ZV_ADD(R, grow_margin, none, BuiltinArg("margin", Variant::INT), BuiltinArg("by", REAL));
	// All four amounts are REAL and are matched by position only, in the order left, top, right,
	// bottom. A changed order here or in the wrapper would still compile.
	ZV_ADD(R, grow_individual, none, BuiltinArg("left", REAL), BuiltinArg("top", REAL), BuiltinArg("right", REAL),
			BuiltinArg("bottom", REAL));
	ZV_ADD(R, abs, none);
#undef ZV_ADD
}

void register_vector3_methods() {
	const Variant::Type V3 = Variant::VECTOR3;
	const Variant::Type REAL = Variant::REAL;
	const Variant::Type BOOL = Variant::BOOL;
	const Variant::Type INT = Variant::INT;
	const Vector<Variant> none;
	const BuiltinArg to("to", V3);
	const BuiltinArg b("b", V3);
	const BuiltinArg n("n", V3);
	const BuiltinArg weight("weight", REAL);

#define ZV_ADD(m_ret, m_name, ...) add_builtin_method(true, V3, m_ret, true, #m_name, _call_Vector3_##m_name, none, ##__VA_ARGS__)
	// The result is a whole number, not a vector or a component, so this method and max_axis are
	// declared as INT.
	ZV_ADD(INT, min_axis);
	ZV_ADD(INT, max_axis);
	ZV_ADD(REAL, angle_to, to);
	ZV_ADD(V3, direction_to, b);
	// The descriptor is named b here but to in the Vector2 method; the wrapper reads by index, so
	// the difference touches only the declared argument name.
	ZV_ADD(REAL, distance_to, b);
	ZV_ADD(REAL, distance_squared_to, b);
	ZV_ADD(REAL, length);
	ZV_ADD(REAL, length_squared);
	ZV_ADD(V3, normalized);
	ZV_ADD(BOOL, is_normalized);
	ZV_ADD(BOOL, is_equal_approx, BuiltinArg("v", V3));
	ZV_ADD(V3, inverse);
	ZV_ADD(V3, snapped, BuiltinArg("by", V3));
	// Rotation in space needs an axis as well as an angle, so phi is argument 1 here, while the
	// Vector2 method has it as argument 0.
	ZV_ADD(V3, rotated, BuiltinArg("axis", V3), BuiltinArg("phi", REAL));
	ZV_ADD(V3, linear_interpolate, to, weight);
	ZV_ADD(V3, slerp, to, weight);
	ZV_ADD(V3, cubic_interpolate, b, BuiltinArg("pre_a", V3), BuiltinArg("post_b", V3), weight);
	ZV_ADD(V3, move_toward, to, BuiltinArg("delta", REAL));
	ZV_ADD(REAL, dot, b);
	ZV_ADD(V3, cross, b);
	// This method and to_diagonal_matrix give a Basis, which the wrappers assign straight to the
	// returned value; the Basis header is needed for that.
	ZV_ADD(Variant::BASIS, outer, b);
	ZV_ADD(Variant::BASIS, to_diagonal_matrix);
	ZV_ADD(V3, abs);
	ZV_ADD(V3, floor);
	ZV_ADD(V3, ceil);
	ZV_ADD(V3, round);
	ZV_ADD(V3, posmod, BuiltinArg("mod", REAL));
	ZV_ADD(V3, posmodv, BuiltinArg("modv", V3));
	ZV_ADD(V3, project, b);
	ZV_ADD(V3, slide, n);
	ZV_ADD(V3, bounce, n);
	ZV_ADD(V3, reflect, n);
	ZV_ADD(V3, sign);
#undef ZV_ADD
}
