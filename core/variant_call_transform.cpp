// The built-in methods of Transform2D, Basis and Transform. All are const and return new
// values. xform and xform_inv of the transforms map whatever value they are given by its
// own type, and give Nil for a type they cannot map.

#include "core/variant_call_wrappers.h"

#include "core/math/basis.h"
#include "core/math/transform.h"
#include "core/math/transform_2d.h"
#include "core/pool_arrays.h"

namespace {

// A new array of the mapped elements; the argument array is left as it is.
template <class T, class F>
PoolVector<T> map_pool(const PoolVector<T> &p_source, F p_map) {
	PoolVector<T> mapped;
	const int size = p_source.size();
	// An empty source needs no access to either array, and a failed resize ends here before
	// anything is read.
	if (size == 0 || mapped.resize(size) != OK) {
		return mapped;
	}
	// Both accesses stay open for the whole loop, so p_map must not try to change either array.
	typename PoolVector<T>::Read r = p_source.read();
	typename PoolVector<T>::Write w = mapped.write();
	if (!r.ptr() || !w.ptr()) {
		// Without access to both arrays nothing can be mapped. A fresh empty array is returned
		// because mapped already has its full size but no meaningful elements.
		return PoolVector<T>();
	}
	for (int i = 0; i < size; i++) {
		// Element i of the result comes from element i of the source, so order and count are kept,
		// duplicates included.
		w[i] = p_map(r[i]);
	}
	return mapped;
}

// The direction is a template argument, so the xform and xform_inv wrappers share one switch and
// cannot come to differ in the types they take. A new type needs one case here, and both methods
// then accept it.
template <bool Inverse>
Variant xform_2d(const Transform2D &p_transform, const Variant &p_value) {
	switch (p_value.get_type()) {
		case Variant::VECTOR2: {
			// The case label has already fixed the type, so this conversion just takes out the
			// stored vector.
			const Vector2 v = p_value;
			return Inverse ? p_transform.xform_inv(v) : p_transform.xform(v);
		}
		case Variant::RECT2: {
			const Rect2 r = p_value;
			return Inverse ? p_transform.xform_inv(r) : p_transform.xform(r);
		}
		case Variant::POOL_VECTOR2_ARRAY: {
			// The lambda captures the transform by reference, which holds because map_pool calls
			// it only before returning. The result is again a Vector2 array of the same length.
			return map_pool<Vector2>(VariantPayload<Variant::POOL_VECTOR2_ARRAY>::get(p_value),
					[&](const Vector2 &p_v) { return Inverse ? p_transform.xform_inv(p_v) : p_transform.xform(p_v); });
		}
		default:
			return Variant();
	}
}

// The counterpart of xform_2d for three dimensions, with the same choice of direction at compile
// time. It maps a Vector3, a Plane, an AABB or an array of Vector3; a Vector2 falls to the default
// and gives Nil.
template <bool Inverse>
Variant xform_3d(const Transform &p_transform, const Variant &p_value) {
	switch (p_value.get_type()) {
		case Variant::VECTOR3: {
			const Vector3 v = p_value;
			return Inverse ? p_transform.xform_inv(v) : p_transform.xform(v);
		}
		case Variant::PLANE: {
			const Plane p = p_value;
			return Inverse ? p_transform.xform_inv(p) : p_transform.xform(p);
		}
		case Variant::AABB: {
			// The leading "::" names the global class, as distinct from the enumerator
			// Variant::AABB in the case label.
			const ::AABB b = p_value;
			return Inverse ? p_transform.xform_inv(b) : p_transform.xform(b);
		}
		case Variant::POOL_VECTOR3_ARRAY: {
			return map_pool<Vector3>(VariantPayload<Variant::POOL_VECTOR3_ARRAY>::get(p_value),
					[&](const Vector3 &p_v) { return Inverse ? p_transform.xform_inv(p_v) : p_transform.xform(p_v); });
		}
		default:
			return Variant();
	}
}

} // namespace

// ---- Transform2D ----

ZV_CALL(Transform2D, TRANSFORM2D, inverse, self.inverse())
ZV_CALL(Transform2D, TRANSFORM2D, affine_inverse, self.affine_inverse())
ZV_CALL(Transform2D, TRANSFORM2D, get_rotation, self.get_rotation())
ZV_CALL(Transform2D, TRANSFORM2D, get_origin, self.get_origin())
ZV_CALL(Transform2D, TRANSFORM2D, get_scale, self.get_scale())
ZV_CALL(Transform2D, TRANSFORM2D, orthonormalized, self.orthonormalized())
ZV_CALL(Transform2D, TRANSFORM2D, rotated, self.rotated(ARG_REAL(0)))
ZV_CALL(Transform2D, TRANSFORM2D, scaled, self.scaled(ARG_VECTOR2(0)))
ZV_CALL(Transform2D, TRANSFORM2D, translated, self.translated(ARG_VECTOR2(0)))
ZV_CALL(Transform2D, TRANSFORM2D, xform, xform_2d<false>(self, *p_args[0]))
ZV_CALL(Transform2D, TRANSFORM2D, xform_inv, xform_2d<true>(self, *p_args[0]))
ZV_CALL(Transform2D, TRANSFORM2D, interpolate_with, self.interpolate_with(ARG_TRANSFORM2D(0), ARG_REAL(1)))
ZV_CALL(Transform2D, TRANSFORM2D, is_equal_approx, self.is_equal_approx(ARG_TRANSFORM2D(0)))

// Only a Vector2 is mapped; any other value, a Vector3 included, gives Nil.
static void _call_Transform2D_basis_xform(Variant &r_ret, Variant &p_self, const Variant **p_args) {
	// For any other type r_ret is not written at all, so the Nil result depends on r_ret being Nil
	// when the call starts. This differs from xform, which assigns an empty Variant itself.
	if (p_args[0]->get_type() == Variant::VECTOR2) {
		r_ret = VariantPayload<Variant::TRANSFORM2D>::get(p_self).basis_xform(*p_args[0]);
	}
}

static void _call_Transform2D_basis_xform_inv(Variant &r_ret, Variant &p_self, const Variant **p_args) {
	// The type test must come first, as the argument is converted to a Vector2 without a further
	// check. As in basis_xform, r_ret is left alone for other types.
	if (p_args[0]->get_type() == Variant::VECTOR2) {
		r_ret = VariantPayload<Variant::TRANSFORM2D>::get(p_self).basis_xform_inv(*p_args[0]);
	}
}

// ---- Basis ----

ZV_CALL(Basis, BASIS, inverse, self.inverse())
ZV_CALL(Basis, BASIS, transposed, self.transposed())
ZV_CALL(Basis, BASIS, orthonormalized, self.orthonormalized())
ZV_CALL(Basis, BASIS, determinant, self.determinant())
ZV_CALL(Basis, BASIS, rotated, self.rotated(ARG_VECTOR3(0), ARG_REAL(1)))
ZV_CALL(Basis, BASIS, scaled, self.scaled(ARG_VECTOR3(0)))
ZV_CALL(Basis, BASIS, get_scale, self.get_scale())
ZV_CALL(Basis, BASIS, get_euler, self.get_euler())
ZV_CALL(Basis, BASIS, tdotx, self.tdotx(ARG_VECTOR3(0)))
ZV_CALL(Basis, BASIS, tdoty, self.tdoty(ARG_VECTOR3(0)))
ZV_CALL(Basis, BASIS, tdotz, self.tdotz(ARG_VECTOR3(0)))
ZV_CALL(Basis, BASIS, xform, self.xform(ARG_VECTOR3(0)))
ZV_CALL(Basis, BASIS, xform_inv, self.xform_inv(ARG_VECTOR3(0)))
ZV_CALL(Basis, BASIS, get_orthogonal_index, self.get_orthogonal_index())
ZV_CALL(Basis, BASIS, slerp, self.slerp(ARG_BASIS(0), ARG_REAL(1)))
// The epsilon argument is registered but has no effect: the tolerance is the fixed
// relative one of every is_equal_approx.
ZV_CALL(Basis, BASIS, is_equal_approx, self.is_equal_approx(ARG_BASIS(0)))
ZV_CALL(Basis, BASIS, get_rotation_quat, self.get_rotation_quat())

// ---- Transform ----

ZV_CALL(Transform, TRANSFORM, inverse, self.inverse())
ZV_CALL(Transform, TRANSFORM, affine_inverse, self.affine_inverse())
ZV_CALL(Transform, TRANSFORM, orthonormalized, self.orthonormalized())
ZV_CALL(Transform, TRANSFORM, rotated, self.rotated(ARG_VECTOR3(0), ARG_REAL(1)))
ZV_CALL(Transform, TRANSFORM, scaled, self.scaled(ARG_VECTOR3(0)))
ZV_CALL(Transform, TRANSFORM, translated, self.translated(ARG_VECTOR3(0)))
ZV_CALL(Transform, TRANSFORM, looking_at, self.looking_at(ARG_VECTOR3(0), ARG_VECTOR3(1)))
ZV_CALL(Transform, TRANSFORM, interpolate_with, self.interpolate_with(ARG_TRANSFORM(0), ARG_REAL(1)))
ZV_CALL(Transform, TRANSFORM, is_equal_approx, self.is_equal_approx(ARG_TRANSFORM(0)))
ZV_CALL(Transform, TRANSFORM, xform, xform_3d<false>(self, *p_args[0]))
ZV_CALL(Transform, TRANSFORM, xform_inv, xform_3d<true>(self, *p_args[0]))

void register_transform2d_methods() {
	const Variant::Type T = Variant::TRANSFORM2D;
	const Variant::Type V2 = Variant::VECTOR2;
	const Variant::Type NIL = Variant::NIL;
	const Vector<Variant> none;
	// NIL as the declared type stands for a value of more than one possible type. xform needs it
	// for its argument, and for its return type too, since a Rect2 gives a Rect2 and an array
	// gives an array.
	const BuiltinArg v_any("v", NIL);
	const BuiltinArg v_vector("v", V2);

// The registered name and the wrapper's name both come from m_name, so they cannot drift apart,
// and a name without a wrapper does not compile. The "##" before __VA_ARGS__ removes the comma
// when a method has no arguments.
#define ZV_ADD(m_ret, m_name, ...) \
	add_builtin_method(true, T, m_ret, true, #m_name, _call_Transform2D_##m_name, none, ##__VA_ARGS__)
	ZV_ADD(T, inverse);
	ZV_ADD(T, affine_inverse);
	ZV_ADD(Variant::REAL, get_rotation);
	ZV_ADD(V2, get_origin);
	ZV_ADD(V2, get_scale);
	ZV_ADD(T, orthonormalized);
	ZV_ADD(T, rotated, BuiltinArg("phi", Variant::REAL));
	ZV_ADD(T, scaled, BuiltinArg("scale", V2));
	ZV_ADD(T, translated, BuiltinArg("offset", V2));
	ZV_ADD(NIL, xform, v_any);
	ZV_ADD(NIL, xform_inv, v_any);
	// Declared with a Vector2 on both sides, unlike xform, because the wrapper maps no other type.
	ZV_ADD(V2, basis_xform, v_vector);
	ZV_ADD(V2, basis_xform_inv, v_vector);
	// The order of the descriptions has to follow the indexes in the wrapper, which reads the
	// transform from argument 0 and the weight from argument 1.
	ZV_ADD(T, interpolate_with, BuiltinArg("transform", T), BuiltinArg("weight", Variant::REAL));
	ZV_ADD(Variant::BOOL, is_equal_approx, BuiltinArg("transform", T));
#undef ZV_ADD
}

void register_basis_methods() {
	const Variant::Type B = Variant::BASIS;
	const Variant::Type V3 = Variant::VECTOR3;
	const Variant::Type REAL = Variant::REAL;
	const Vector<Variant> none;
	// Shared by the three tdot methods, just as v below is shared by xform and xform_inv.
	const BuiltinArg with("with", V3);
	const BuiltinArg v("v", V3);

// Unlike the ZV_ADD of the two transform classes, this one takes the defaults as a parameter,
// because is_equal_approx has one. The macro is undefined at the end of each function, so the same
// name can be built on another type and wrapper prefix.
#define ZV_ADD(m_ret, m_name, m_defaults, ...) \
	add_builtin_method(true, B, m_ret, true, #m_name, _call_Basis_##m_name, m_defaults, ##__VA_ARGS__)
	ZV_ADD(B, inverse, none);
	ZV_ADD(B, transposed, none);
	ZV_ADD(B, orthonormalized, none);
	ZV_ADD(REAL, determinant, none);
	ZV_ADD(B, rotated, none, BuiltinArg("axis", V3), BuiltinArg("phi", REAL));
	ZV_ADD(B, scaled, none, BuiltinArg("scale", V3));
	ZV_ADD(V3, get_scale, none);
	ZV_ADD(V3, get_euler, none);
	ZV_ADD(REAL, tdotx, none, with);
	ZV_ADD(REAL, tdoty, none, with);
	ZV_ADD(REAL, tdotz, none, with);
	// A basis maps only a Vector3, so argument and result have a definite type here, where the
	// transforms declare NIL.
	ZV_ADD(V3, xform, none, v);
	ZV_ADD(V3, xform_inv, none, v);
	ZV_ADD(Variant::INT, get_orthogonal_index, none);
	ZV_ADD(B, slerp, none, BuiltinArg("to", B), BuiltinArg("weight", REAL));
	// The single default belongs to epsilon, so a call may pass b alone. The wrapper reads only
	// argument 0, and epsilon stays in the list so that calls with two arguments are still
	// accepted.
	ZV_ADD(Variant::BOOL, is_equal_approx, make_variant_vector(CMP_EPSILON), BuiltinArg("b", B),
			BuiltinArg("epsilon", REAL));
	ZV_ADD(Variant::QUAT, get_rotation_quat, none);
#undef ZV_ADD
}

void register_transform_methods() {
	const Variant::Type T = Variant::TRANSFORM;
	const Variant::Type V3 = Variant::VECTOR3;
	const Variant::Type REAL = Variant::REAL;
	const Variant::Type NIL = Variant::NIL;
	const Vector<Variant> none;
	// As for Transform2D, NIL leaves the type open; xform_3d decides by the value it is given.
	const BuiltinArg v_any("v", NIL);

#define ZV_ADD(m_ret, m_name, ...) \
	add_builtin_method(true, T, m_ret, true, #m_name, _call_Transform_##m_name, none, ##__VA_ARGS__)
	ZV_ADD(T, inverse);
	ZV_ADD(T, affine_inverse);
	ZV_ADD(T, orthonormalized);
	// The axis is argument 0 and the angle argument 1, the order in which the wrapper reads them.
	// Swapping the descriptions would still compile but would declare the wrong types.
	ZV_ADD(T, rotated, BuiltinArg("axis", V3), BuiltinArg("phi", REAL));
	ZV_ADD(T, scaled, BuiltinArg("scale", V3));
	ZV_ADD(T, translated, BuiltinArg("offset", V3));
	// Both arguments are Vector3, so exchanging them would not show up as a type error: the
	// wrapper passes argument 0 on as the target and argument 1 as the up direction.
	ZV_ADD(T, looking_at, BuiltinArg("target", V3), BuiltinArg("up", V3));
	ZV_ADD(T, interpolate_with, BuiltinArg("transform", T), BuiltinArg("weight", REAL));
	ZV_ADD(Variant::BOOL, is_equal_approx, BuiltinArg("transform", T));
	// The declared return type stays open because it follows the argument: a Plane gives a Plane,
	// an AABB an AABB, and a type that cannot be mapped gives Nil.
	ZV_ADD(NIL, xform, v_any);
	ZV_ADD(NIL, xform_inv, v_any);
#undef ZV_ADD
}
