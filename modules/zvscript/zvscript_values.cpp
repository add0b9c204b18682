#include "modules/zvscript/zvscript_values.h"

#include "core/object.h"
#include "core/pool_arrays.h"

bool zvscript_is_convertible(Variant::Type p_from, Variant::Type p_to) {
	if (p_from == p_to || p_to == Variant::NIL) {
		return true;
	}
	if (p_from == Variant::NIL) {
		return p_to == Variant::OBJECT;
	}
	if (p_to == Variant::STRING) {
		return p_from != Variant::OBJECT;
	}
	switch (p_to) {
		case Variant::BOOL:
		case Variant::INT:
		case Variant::REAL:
			return p_from == Variant::BOOL || p_from == Variant::INT || p_from == Variant::REAL || p_from == Variant::STRING;
		case Variant::TRANSFORM2D:
			return p_from == Variant::TRANSFORM;
		case Variant::QUAT:
			return p_from == Variant::BASIS;
		case Variant::BASIS:
			return p_from == Variant::QUAT || p_from == Variant::VECTOR3;
		case Variant::TRANSFORM:
			return p_from == Variant::TRANSFORM2D || p_from == Variant::QUAT || p_from == Variant::BASIS;
		case Variant::COLOR:
			return p_from == Variant::STRING || p_from == Variant::INT;
		case Variant::NODE_PATH:
			return p_from == Variant::STRING;
		case Variant::_RID:
			return p_from == Variant::OBJECT;
		case Variant::ARRAY:
			return p_from >= Variant::POOL_BYTE_ARRAY && p_from <= Variant::POOL_COLOR_ARRAY;
		case Variant::POOL_BYTE_ARRAY:
		case Variant::POOL_INT_ARRAY:
		case Variant::POOL_REAL_ARRAY:
		case Variant::POOL_STRING_ARRAY:
		case Variant::POOL_VECTOR2_ARRAY:
		case Variant::POOL_VECTOR3_ARRAY:
		case Variant::POOL_COLOR_ARRAY:
			return p_from == Variant::ARRAY;
		default:
			return false;
	}
}

// The value of type p_type that the conversions make of p_from (its default for Nil).
static Variant convert_value(Variant::Type p_type, const Variant &p_from) {
	switch (p_type) {
		case Variant::NIL:
			return Variant();
		case Variant::BOOL:
			return bool(p_from);
		case Variant::INT:
			return int64_t(p_from);
		case Variant::REAL:
			return double(p_from);
		case Variant::STRING:
			return String(p_from);
		case Variant::VECTOR2:
			return Vector2(p_from);
		case Variant::RECT2:
			return Rect2(p_from);
		case Variant::VECTOR3:
			return Vector3(p_from);
		case Variant::TRANSFORM2D:
			return Transform2D(p_from);
		case Variant::PLANE:
			return Plane(p_from);
		case Variant::QUAT:
			return Quat(p_from);
		case Variant::AABB:
			return ::AABB(p_from);
		case Variant::BASIS:
			return Basis(p_from);
		case Variant::TRANSFORM:
			return Transform(p_from);
		case Variant::COLOR:
			return Color(p_from);
		case Variant::NODE_PATH:
			return NodePath(p_from);
		case Variant::_RID:
			return RID(p_from);
		case Variant::OBJECT:
			return p_from.get_type() == Variant::OBJECT ? p_from : Variant(static_cast<Object *>(nullptr));
		case Variant::DICTIONARY:
			return Dictionary(p_from);
		case Variant::ARRAY:
			return Array(p_from);
		case Variant::POOL_BYTE_ARRAY:
			return PoolByteArray(p_from);
		case Variant::POOL_INT_ARRAY:
			return PoolIntArray(p_from);
		case Variant::POOL_REAL_ARRAY:
			return PoolRealArray(p_from);
		case Variant::POOL_STRING_ARRAY:
			return PoolStringArray(p_from);
		case Variant::POOL_VECTOR2_ARRAY:
			return PoolVector2Array(p_from);
		case Variant::POOL_VECTOR3_ARRAY:
			return PoolVector3Array(p_from);
		case Variant::POOL_COLOR_ARRAY:
			return PoolColorArray(p_from);
		default:
			return Variant();
	}
}

Variant zvscript_construct(Variant::Type p_type, const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	r_error.error = Variant::CallError::CALL_INVALID_METHOD;
	if (uint32_t(p_type) >= uint32_t(Variant::VARIANT_MAX)) {
		return Variant();
	}
	r_error.error = Variant::CallError::CALL_OK;
	if (p_argcount == 0) {
		return convert_value(p_type, Variant());
	}
	if (p_argcount == 1) {
		if (p_args[0]->get_type() == p_type) {
			return *p_args[0];
		}
		if (zvscript_is_convertible(p_args[0]->get_type(), p_type)) {
			return convert_value(p_type, *p_args[0]);
		}
		r_error.error = Variant::CallError::CALL_INVALID_ARGUMENT;
		r_error.detail = 0;
		r_error.expected_type = p_type;
		return Variant();
	}
	// Constructors from several values come with the method table of the value types.
	r_error.error = Variant::CallError::CALL_INVALID_METHOD;
	return Variant();
}

void zvscript_call_value_method(Variant &p_base, const StringName &p_method, const Variant **p_args, int p_argcount,
		Variant *r_ret, Variant::CallError &r_error) {
	(void)p_base;
	(void)p_method;
	(void)p_args;
	(void)p_argcount;
	(void)r_ret;
	// The methods of the built-in value types come with their method table.
	r_error.error = Variant::CallError::CALL_INVALID_METHOD;
}
