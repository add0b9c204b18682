// The dynamic value family: every row performs one of Variant's own operations on the
// caller's record.

#include "modules/zvnative/table_functions/table_functions.h"

#include "core/math/aabb.h"
#include "core/math/basis.h"
#include "core/math/plane.h"
#include "core/math/quat.h"
#include "core/math/rect2.h"
#include "core/math/transform.h"
#include "core/math/transform_2d.h"
#include "core/math/vector2.h"
#include "core/math/vector3.h"
#include "core/color.h"
#include "core/object.h"
#include "core/pool_arrays.h"
#include "core/rid.h"

static_assert(sizeof(Vector2) == sizeof(zarvo_vector2) && sizeof(Vector3) == sizeof(zarvo_vector3) &&
				sizeof(Rect2) == sizeof(zarvo_rect2) && sizeof(Plane) == sizeof(zarvo_plane) &&
				sizeof(Quat) == sizeof(zarvo_quat) && sizeof(Color) == sizeof(zarvo_color) &&
				sizeof(AABB) == sizeof(zarvo_aabb) && sizeof(Basis) == sizeof(zarvo_basis) &&
				sizeof(Transform2D) == sizeof(zarvo_transform2d) && sizeof(Transform) == sizeof(zarvo_transform),
		"math records hold the engine's values of 32-bit floats");
static_assert(sizeof(PoolVector<uint8_t>) == sizeof(zarvo_pool_byte_array), "a pool array record is one pointer");

namespace zvn_rows {

namespace {

Variant &var(zarvo_variant *p_self) {
	return as<Variant>(p_self);
}
const Variant &var(const zarvo_variant *p_self) {
	return as<Variant>(p_self);
}

// Writes Nil first, then the value: a value whose payload is a heap block (2D transform,
// box, basis, 3D transform) is made in full before it replaces the Nil, so a failed
// allocation leaves a record that is still safe to destroy.
template <typename T>
void construct(zarvo_variant *r_dest, const T &p_value) {
	Variant *dest = new (r_dest->_opaque) Variant();
	*dest = Variant(p_value);
}

template <typename R, typename T>
R convert(const zarvo_variant *p_self) {
	return record_of<R>(T(var(p_self)));
}

} // namespace

zarvo_int zarvo_variant_get_type(const zarvo_variant *p_self) {
	return var(p_self).get_type();
}

void zarvo_variant_new_copy(zarvo_variant *r_dest, const zarvo_variant *p_source) {
	new (r_dest->_opaque) Variant(var(p_source));
}

void zarvo_variant_new_nil(zarvo_variant *r_dest) {
	new (r_dest->_opaque) Variant();
}

void zarvo_variant_new_bool(zarvo_variant *r_dest, zarvo_bool p_value) {
	new (r_dest->_opaque) Variant(bool(p_value));
}

void zarvo_variant_new_uint(zarvo_variant *r_dest, uint64_t p_value) {
	new (r_dest->_opaque) Variant(p_value);
}

void zarvo_variant_new_int(zarvo_variant *r_dest, int64_t p_value) {
	new (r_dest->_opaque) Variant(p_value);
}

void zarvo_variant_new_real(zarvo_variant *r_dest, double p_value) {
	new (r_dest->_opaque) Variant(p_value);
}

void zarvo_variant_new_string(zarvo_variant *r_dest, const zarvo_string *p_text) {
	new (r_dest->_opaque) Variant(as<String>(p_text));
}

void zarvo_variant_new_vector2(zarvo_variant *r_dest, const zarvo_vector2 *p_value) {
	construct(r_dest, as<Vector2>(p_value));
}

void zarvo_variant_new_rect2(zarvo_variant *r_dest, const zarvo_rect2 *p_value) {
	construct(r_dest, as<Rect2>(p_value));
}

void zarvo_variant_new_vector3(zarvo_variant *r_dest, const zarvo_vector3 *p_value) {
	construct(r_dest, as<Vector3>(p_value));
}

void zarvo_variant_new_transform2d(zarvo_variant *r_dest, const zarvo_transform2d *p_value) {
	construct(r_dest, as<Transform2D>(p_value));
}

void zarvo_variant_new_plane(zarvo_variant *r_dest, const zarvo_plane *p_value) {
	construct(r_dest, as<Plane>(p_value));
}

void zarvo_variant_new_quat(zarvo_variant *r_dest, const zarvo_quat *p_value) {
	construct(r_dest, as<Quat>(p_value));
}

void zarvo_variant_new_aabb(zarvo_variant *r_dest, const zarvo_aabb *p_value) {
	construct(r_dest, as<AABB>(p_value));
}

void zarvo_variant_new_basis(zarvo_variant *r_dest, const zarvo_basis *p_value) {
	construct(r_dest, as<Basis>(p_value));
}

void zarvo_variant_new_transform(zarvo_variant *r_dest, const zarvo_transform *p_value) {
	construct(r_dest, as<Transform>(p_value));
}

void zarvo_variant_new_color(zarvo_variant *r_dest, const zarvo_color *p_value) {
	construct(r_dest, as<Color>(p_value));
}

void zarvo_variant_new_node_path(zarvo_variant *r_dest, const zarvo_node_path *p_value) {
	construct(r_dest, as<NodePath>(p_value));
}

// A handle record is the address of the server's record. It becomes a handle only while
// some server holds a record there: a stale or made-up address gives the empty handle.
void zarvo_variant_new_rid(zarvo_variant *r_dest, const zarvo_rid *p_value) {
	const void *address = as<const void *>(p_value);
	const RID rid = RID_OwnerBase::find_handle(address);
	if (address && !rid.is_valid()) {
		ERR_PRINT("The handle names no live server record; it is kept as the empty handle.");
	}
	construct(r_dest, rid);
}

// A counted object gains the value's reference; a plain object is only pointed at.
void zarvo_variant_new_object(zarvo_variant *r_dest, const zarvo_object *p_object) {
	new (r_dest->_opaque) Variant(static_cast<const Object *>(p_object));
}

void zarvo_variant_new_dictionary(zarvo_variant *r_dest, const zarvo_dictionary *p_value) {
	construct(r_dest, as<Dictionary>(p_value));
}

void zarvo_variant_new_array(zarvo_variant *r_dest, const zarvo_array *p_value) {
	construct(r_dest, as<Array>(p_value));
}

void zarvo_variant_new_pool_byte_array(zarvo_variant *r_dest, const zarvo_pool_byte_array *p_value) {
	construct(r_dest, as<PoolVector<uint8_t>>(p_value));
}

void zarvo_variant_new_pool_int_array(zarvo_variant *r_dest, const zarvo_pool_int_array *p_value) {
	construct(r_dest, as<PoolVector<int>>(p_value));
}

void zarvo_variant_new_pool_real_array(zarvo_variant *r_dest, const zarvo_pool_real_array *p_value) {
	construct(r_dest, as<PoolVector<real_t>>(p_value));
}

void zarvo_variant_new_pool_string_array(zarvo_variant *r_dest, const zarvo_pool_string_array *p_value) {
	construct(r_dest, as<PoolVector<String>>(p_value));
}

void zarvo_variant_new_pool_vector2_array(zarvo_variant *r_dest, const zarvo_pool_vector2_array *p_value) {
	construct(r_dest, as<PoolVector<Vector2>>(p_value));
}

void zarvo_variant_new_pool_vector3_array(zarvo_variant *r_dest, const zarvo_pool_vector3_array *p_value) {
	construct(r_dest, as<PoolVector<Vector3>>(p_value));
}

void zarvo_variant_new_pool_color_array(zarvo_variant *r_dest, const zarvo_pool_color_array *p_value) {
	construct(r_dest, as<PoolVector<Color>>(p_value));
}

zarvo_bool zarvo_variant_as_bool(const zarvo_variant *p_self) {
	return bool(var(p_self));
}

uint64_t zarvo_variant_as_uint(const zarvo_variant *p_self) {
	return uint64_t(var(p_self));
}

int64_t zarvo_variant_as_int(const zarvo_variant *p_self) {
	return int64_t(var(p_self));
}

double zarvo_variant_as_real(const zarvo_variant *p_self) {
	return double(var(p_self));
}

zarvo_string zarvo_variant_as_string(const zarvo_variant *p_self) {
	return convert<zarvo_string, String>(p_self);
}

zarvo_vector2 zarvo_variant_as_vector2(const zarvo_variant *p_self) {
	return convert<zarvo_vector2, Vector2>(p_self);
}

zarvo_rect2 zarvo_variant_as_rect2(const zarvo_variant *p_self) {
	return convert<zarvo_rect2, Rect2>(p_self);
}

zarvo_vector3 zarvo_variant_as_vector3(const zarvo_variant *p_self) {
	return convert<zarvo_vector3, Vector3>(p_self);
}

zarvo_transform2d zarvo_variant_as_transform2d(const zarvo_variant *p_self) {
	return convert<zarvo_transform2d, Transform2D>(p_self);
}

zarvo_plane zarvo_variant_as_plane(const zarvo_variant *p_self) {
	return convert<zarvo_plane, Plane>(p_self);
}

zarvo_quat zarvo_variant_as_quat(const zarvo_variant *p_self) {
	return convert<zarvo_quat, Quat>(p_self);
}

zarvo_aabb zarvo_variant_as_aabb(const zarvo_variant *p_self) {
	return convert<zarvo_aabb, AABB>(p_self);
}

zarvo_basis zarvo_variant_as_basis(const zarvo_variant *p_self) {
	return convert<zarvo_basis, Basis>(p_self);
}

zarvo_transform zarvo_variant_as_transform(const zarvo_variant *p_self) {
	return convert<zarvo_transform, Transform>(p_self);
}

zarvo_color zarvo_variant_as_color(const zarvo_variant *p_self) {
	return convert<zarvo_color, Color>(p_self);
}

zarvo_node_path zarvo_variant_as_node_path(const zarvo_variant *p_self) {
	return convert<zarvo_node_path, NodePath>(p_self);
}

zarvo_rid zarvo_variant_as_rid(const zarvo_variant *p_self) {
	return record_of<zarvo_rid>(static_cast<const void *>(RID(var(p_self)).get_data()));
}

// The object the value points at; no reference is added.
zarvo_object *zarvo_variant_as_object(const zarvo_variant *p_self) {
	return static_cast<Object *>(var(p_self));
}

zarvo_dictionary zarvo_variant_as_dictionary(const zarvo_variant *p_self) {
	return convert<zarvo_dictionary, Dictionary>(p_self);
}

zarvo_array zarvo_variant_as_array(const zarvo_variant *p_self) {
	return convert<zarvo_array, Array>(p_self);
}

zarvo_pool_byte_array zarvo_variant_as_pool_byte_array(const zarvo_variant *p_self) {
	return convert<zarvo_pool_byte_array, PoolVector<uint8_t>>(p_self);
}

zarvo_pool_int_array zarvo_variant_as_pool_int_array(const zarvo_variant *p_self) {
	return convert<zarvo_pool_int_array, PoolVector<int>>(p_self);
}

zarvo_pool_real_array zarvo_variant_as_pool_real_array(const zarvo_variant *p_self) {
	return convert<zarvo_pool_real_array, PoolVector<real_t>>(p_self);
}

zarvo_pool_string_array zarvo_variant_as_pool_string_array(const zarvo_variant *p_self) {
	return convert<zarvo_pool_string_array, PoolVector<String>>(p_self);
}

zarvo_pool_vector2_array zarvo_variant_as_pool_vector2_array(const zarvo_variant *p_self) {
	return convert<zarvo_pool_vector2_array, PoolVector<Vector2>>(p_self);
}

zarvo_pool_vector3_array zarvo_variant_as_pool_vector3_array(const zarvo_variant *p_self) {
	return convert<zarvo_pool_vector3_array, PoolVector<Vector3>>(p_self);
}

zarvo_pool_color_array zarvo_variant_as_pool_color_array(const zarvo_variant *p_self) {
	return convert<zarvo_pool_color_array, PoolVector<Color>>(p_self);
}

zarvo_variant zarvo_variant_call(zarvo_variant *p_self, const zarvo_string *p_method, const zarvo_variant **p_args, zarvo_int p_argcount, zarvo_variant_call_error *r_error) {
	Variant::CallError error;
	Variant result;
	var(p_self).call(StringName(as<String>(p_method)), reinterpret_cast<const Variant **>(p_args), p_argcount, &result, error);
	if (r_error) {
		as<Variant::CallError>(r_error) = error;
	}
	return record_of<zarvo_variant>(std::move(result));
}

zarvo_bool zarvo_variant_has_method(const zarvo_variant *p_self, const zarvo_string *p_method) {
	const Variant &self = var(p_self);
	const StringName method(as<String>(p_method));
	if (self.get_type() == Variant::OBJECT) {
		const Object *object = static_cast<Object *>(self);
		return object && object->has_method(method);
	}
	return Variant::has_builtin_method(self.get_type(), method);
}

zarvo_bool zarvo_variant_operator_equal(const zarvo_variant *p_self, const zarvo_variant *p_other) {
	return var(p_self) == var(p_other);
}

// Values of different types order by their type numbers.
zarvo_bool zarvo_variant_operator_less(const zarvo_variant *p_self, const zarvo_variant *p_other) {
	return var(p_self) < var(p_other);
}

zarvo_bool zarvo_variant_hash_compare(const zarvo_variant *p_self, const zarvo_variant *p_other) {
	return var(p_self).deep_equal(var(p_other));
}

zarvo_bool zarvo_variant_booleanize(const zarvo_variant *p_self) {
	return var(p_self).truth_value();
}

// The outcome replaces what the result held; the flag tells whether the operator is
// defined for the two types. A number that names no operator is refused before it can
// index the operator tables.
// The operator's display text as this row has always given it: the concatenation
// operator's text ends without its closing parenthesis, and libraries compare against it.
zarvo_string zarvo_variant_get_operator_name(zarvo_int p_op) {
	if (p_op == Variant::OP_STRING_CONCAT) {
		return string_record(String("+ (concatenation"));
	}
	return string_record(Variant::get_operator_name(Variant::Operator(p_op)));
}

void zarvo_variant_evaluate(zarvo_int p_op, const zarvo_variant *p_a, const zarvo_variant *p_b, zarvo_variant *r_result, zarvo_bool *r_valid) {
	if (p_op < 0 || p_op >= Variant::OP_MAX) {
		if (r_valid) {
			*r_valid = false;
		}
		ERR_FAIL_MSG("The operator number " + String::from_int64(p_op) + " names no operator.");
	}
	bool valid = true;
	var(r_result) = Variant::evaluate(Variant::Operator(p_op), var(p_a), var(p_b), &valid);
	if (r_valid) {
		*r_valid = valid;
	}
}

void zarvo_variant_destroy(zarvo_variant *p_self) {
	var(p_self).~Variant();
}

} // namespace zvn_rows
