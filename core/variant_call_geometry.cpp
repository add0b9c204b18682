// The built-in methods of Plane, Quat and AABB. All are const; only set_euler and
// set_axis_angle of Quat change the value they are called on, in its place. A missing
// intersection of a Plane method is Nil, not a zero vector.

#include "core/variant_call_wrappers.h"

#include "core/math/aabb.h"
#include "core/math/plane.h"
#include "core/math/quat.h"

// ---- Plane ----

ZV_CALL(Plane, PLANE, normalized, self.normalized())
ZV_CALL(Plane, PLANE, center, self.center())
ZV_CALL(Plane, PLANE, get_any_point, self.get_any_point())
ZV_CALL(Plane, PLANE, is_equal_approx, self.is_equal_approx(ARG_PLANE(0)))
ZV_CALL(Plane, PLANE, is_point_over, self.is_point_over(ARG_VECTOR3(0)))
ZV_CALL(Plane, PLANE, distance_to, self.distance_to(ARG_VECTOR3(0)))
ZV_CALL(Plane, PLANE, has_point, self.has_point(ARG_VECTOR3(0), ARG_REAL(1)))
ZV_CALL(Plane, PLANE, project, self.project(ARG_VECTOR3(0)))

static void _call_Plane_intersect_3(Variant &r_ret, Variant &p_self, const Variant **p_args) {
	// The bool from intersect_3 decides whether r_ret is written. On a miss it stays as the caller
	// passed it, so it has to arrive as Nil. Two distinct parallel planes among the three share no
	// point, for instance, and a zero vector would then pass for a real position.
	Vector3 result;
	if (VariantPayload<Variant::PLANE>::get(p_self).intersect_3(ARG_PLANE(0), ARG_PLANE(1), &result)) {
		r_ret = result;
	}
}

// Works like intersect_3. The second argument is registered as "dir", a direction, where
// intersects_segment has "end", a point; both are Vector3, so a mix-up would not show in the
// types.
static void _call_Plane_intersects_ray(Variant &r_ret, Variant &p_self, const Variant **p_args) {
	Vector3 result;
	if (VariantPayload<Variant::PLANE>::get(p_self).intersects_ray(ARG_VECTOR3(0), ARG_VECTOR3(1), &result)) {
		r_ret = result;
	}
}

static void _call_Plane_intersects_segment(Variant &r_ret, Variant &p_self, const Variant **p_args) {
	Vector3 result;
	if (VariantPayload<Variant::PLANE>::get(p_self).intersects_segment(ARG_VECTOR3(0), ARG_VECTOR3(1), &result)) {
		r_ret = result;
	}
}

// ---- Quat ----

ZV_CALL(Quat, QUAT, length, self.length())
ZV_CALL(Quat, QUAT, length_squared, self.length_squared())
ZV_CALL(Quat, QUAT, normalized, self.normalized())
ZV_CALL(Quat, QUAT, is_normalized, self.is_normalized())
ZV_CALL(Quat, QUAT, is_equal_approx, self.is_equal_approx(ARG_QUAT(0)))
ZV_CALL(Quat, QUAT, inverse, self.inverse())
ZV_CALL(Quat, QUAT, dot, self.dot(ARG_QUAT(0)))
ZV_CALL(Quat, QUAT, xform, self.xform(ARG_VECTOR3(0)))
ZV_CALL(Quat, QUAT, slerp, self.slerp(ARG_QUAT(0), ARG_REAL(1)))
ZV_CALL(Quat, QUAT, slerpni, self.slerpni(ARG_QUAT(0), ARG_REAL(1)))
ZV_CALL(Quat, QUAT, cubic_slerp, self.cubic_slerp(ARG_QUAT(0), ARG_QUAT(1), ARG_QUAT(2), ARG_REAL(3)))
ZV_CALL(Quat, QUAT, get_euler, self.get_euler())

// Registered const, yet they overwrite the quaternion they are called on.
static void _call_Quat_set_euler(Variant &, Variant &p_self, const Variant **p_args) {
	// getw gives the stored quaternion for writing, where the intersection methods use get to
	// read. Nothing is handed back, which agrees with the NIL return type in
	// register_quat_methods.
	VariantPayload<Variant::QUAT>::getw(p_self).set_euler(ARG_VECTOR3(0));
}

static void _call_Quat_set_axis_angle(Variant &, Variant &p_self, const Variant **p_args) {
	VariantPayload<Variant::QUAT>::getw(p_self).set_axis_angle(ARG_VECTOR3(0), ARG_REAL(1));
}

// ---- AABB ----

ZV_CALL(AABB, AABB, abs, self.abs())
ZV_CALL(AABB, AABB, get_area, self.get_area())
ZV_CALL(AABB, AABB, has_no_area, self.has_no_area())
ZV_CALL(AABB, AABB, has_no_surface, self.has_no_surface())
ZV_CALL(AABB, AABB, has_point, self.has_point(ARG_VECTOR3(0)))
ZV_CALL(AABB, AABB, is_equal_approx, self.is_equal_approx(ARG_AABB(0)))
ZV_CALL(AABB, AABB, intersects, self.intersects(ARG_AABB(0)))
ZV_CALL(AABB, AABB, encloses, self.encloses(ARG_AABB(0)))
ZV_CALL(AABB, AABB, intersects_plane, self.intersects_plane(ARG_PLANE(0)))
ZV_CALL(AABB, AABB, intersects_segment, self.intersects_segment(ARG_VECTOR3(0), ARG_VECTOR3(1)))
ZV_CALL(AABB, AABB, intersection, self.intersection(ARG_AABB(0)))
ZV_CALL(AABB, AABB, merge, self.merge(ARG_AABB(0)))
ZV_CALL(AABB, AABB, expand, self.expand(ARG_VECTOR3(0)))
ZV_CALL(AABB, AABB, grow, self.grow(ARG_REAL(0)))
ZV_CALL(AABB, AABB, get_support, self.get_support(ARG_VECTOR3(0)))
ZV_CALL(AABB, AABB, get_longest_axis, self.get_longest_axis())
ZV_CALL(AABB, AABB, get_longest_axis_index, self.get_longest_axis_index())
ZV_CALL(AABB, AABB, get_longest_axis_size, self.get_longest_axis_size())
ZV_CALL(AABB, AABB, get_shortest_axis, self.get_shortest_axis())
ZV_CALL(AABB, AABB, get_shortest_axis_index, self.get_shortest_axis_index())
ZV_CALL(AABB, AABB, get_shortest_axis_size, self.get_shortest_axis_size())
ZV_CALL(AABB, AABB, get_endpoint, self.get_endpoint(ARG_INT(0)))

void register_plane_methods() {
	const Variant::Type P = Variant::PLANE;
	const Variant::Type V3 = Variant::VECTOR3;
	const Variant::Type BOOL = Variant::BOOL;
	const Vector<Variant> none;
	// One descriptor serves is_point_over, distance_to, has_point and project.
	const BuiltinArg point("point", V3);

// The name is used twice: as the registered text and, pasted after _call_Plane_, as the function
// to run, so an entry without such a function does not compile. Defaults are a macro parameter
// because has_point needs one. The ## before __VA_ARGS__ drops the comma when a method has no
// arguments.
#define ZV_ADD(m_ret, m_name, m_defaults, ...) \
	add_builtin_method(true, P, m_ret, true, #m_name, _call_Plane_##m_name, m_defaults, ##__VA_ARGS__)
	ZV_ADD(P, normalized, none);
	ZV_ADD(V3, center, none);
	ZV_ADD(V3, get_any_point, none);
	ZV_ADD(BOOL, is_equal_approx, none, BuiltinArg("plane", P));
	ZV_ADD(BOOL, is_point_over, none, point);
	ZV_ADD(Variant::REAL, distance_to, none, point);
	// The single default belongs to the last parameter, epsilon. The wrapper reads argument 1
	// without checking a count, so the default must already be in p_args when it runs.
	ZV_ADD(BOOL, has_point, make_variant_vector(CMP_EPSILON), point, BuiltinArg("epsilon", Variant::REAL));
	ZV_ADD(V3, project, none, point);
	// This and the next two entries declare Vector3, yet a miss yields Nil, so callers have to
	// test the result before using it as a vector.
	ZV_ADD(V3, intersect_3, none, BuiltinArg("b", P), BuiltinArg("c", P));
	ZV_ADD(V3, intersects_ray, none, BuiltinArg("from", V3), BuiltinArg("dir", V3));
	ZV_ADD(V3, intersects_segment, none, BuiltinArg("begin", V3), BuiltinArg("end", V3));
#undef ZV_ADD
}

void register_quat_methods() {
	const Variant::Type Q = Variant::QUAT;
	const Variant::Type V3 = Variant::VECTOR3;
	const Variant::Type REAL = Variant::REAL;
	const Variant::Type BOOL = Variant::BOOL;
	const Vector<Variant> none;
	const BuiltinArg weight("weight", REAL);

// The empty defaults and the true after the return type are fixed here. The two setters need false
// in that place, which is why they are registered without the macro.
#define ZV_ADD(m_ret, m_name, ...) add_builtin_method(true, Q, m_ret, true, #m_name, _call_Quat_##m_name, none, ##__VA_ARGS__)
	ZV_ADD(REAL, length);
	ZV_ADD(REAL, length_squared);
	ZV_ADD(Q, normalized);
	ZV_ADD(BOOL, is_normalized);
	ZV_ADD(BOOL, is_equal_approx, BuiltinArg("quat", Q));
	ZV_ADD(Q, inverse);
	ZV_ADD(REAL, dot, BuiltinArg("b", Q));
	ZV_ADD(V3, xform, BuiltinArg("v", V3));
	ZV_ADD(Q, slerp, BuiltinArg("to", Q), weight);
	ZV_ADD(Q, slerpni, BuiltinArg("to", Q), weight);
	// The order has to match the indices in the wrapper: b, pre_a and post_b are arguments 0 to 2,
	// weight is 3. Swapping two of the quaternions would not show in the types, only in the
	// result.
	ZV_ADD(Q, cubic_slerp, BuiltinArg("b", Q), BuiltinArg("pre_a", Q), BuiltinArg("post_b", Q), weight);
	ZV_ADD(V3, get_euler);
#undef ZV_ADD
	// NIL together with false marks a method without a return value.
	add_builtin_method(true, Q, Variant::NIL, false, "set_euler", _call_Quat_set_euler, none, BuiltinArg("euler", V3));
	add_builtin_method(true, Q, Variant::NIL, false, "set_axis_angle", _call_Quat_set_axis_angle, none,
			BuiltinArg("axis", V3), BuiltinArg("angle", REAL));
}

void register_aabb_methods() {
	const Variant::Type A = Variant::AABB;
	const Variant::Type V3 = Variant::VECTOR3;
	const Variant::Type REAL = Variant::REAL;
	const Variant::Type BOOL = Variant::BOOL;
	const Variant::Type INT = Variant::INT;
	const Vector<Variant> none;
	// Used by intersects, encloses, intersection and merge; is_equal_approx also takes a box but
	// names it aabb.
	const BuiltinArg with("with", A);

#define ZV_ADD(m_ret, m_name, ...) add_builtin_method(true, A, m_ret, true, #m_name, _call_AABB_##m_name, none, ##__VA_ARGS__)
	ZV_ADD(A, abs);
	ZV_ADD(REAL, get_area);
	ZV_ADD(BOOL, has_no_area);
	ZV_ADD(BOOL, has_no_surface);
	ZV_ADD(BOOL, has_point, BuiltinArg("point", V3));
	ZV_ADD(BOOL, is_equal_approx, BuiltinArg("aabb", A));
	ZV_ADD(BOOL, intersects, with);
	ZV_ADD(BOOL, encloses, with);
	ZV_ADD(BOOL, intersects_plane, BuiltinArg("plane", Variant::PLANE));
	ZV_ADD(BOOL, intersects_segment, BuiltinArg("from", V3), BuiltinArg("to", V3));
	ZV_ADD(A, intersection, with);
	ZV_ADD(A, merge, with);
	ZV_ADD(A, expand, BuiltinArg("to_point", V3));
	ZV_ADD(A, grow, BuiltinArg("by", REAL));
	ZV_ADD(V3, get_support, BuiltinArg("dir", V3));
	// The longest and the shortest side are each offered in three forms, told apart by return
	// type: the axis as Vector3, its index as INT, its size as REAL.
	ZV_ADD(V3, get_longest_axis);
	ZV_ADD(INT, get_longest_axis_index);
	ZV_ADD(REAL, get_longest_axis_size);
	ZV_ADD(V3, get_shortest_axis);
	ZV_ADD(INT, get_shortest_axis_index);
	ZV_ADD(REAL, get_shortest_axis_size);
	ZV_ADD(V3, get_endpoint, BuiltinArg("idx", INT));
#undef ZV_ADD
}
