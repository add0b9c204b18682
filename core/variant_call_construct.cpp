// Construction of values by type: defaults, conversions, the registered constructors and
// the convertibility table they share.

#include "core/variant_call.h"

#include <cmath>

#include "core/error_macros.h"
#include "core/list.h"
#include "core/object.h"
#include "core/os/memory.h"
#include "core/variant_payload.h"

// The path that construct() and get_constructor_list() hand to the _AT error macros, so that their
// range errors are reported under this name and not under the path of this source.
#define VARIANT_CALL_FILE "core/variant_call"

// One way to build a type from arguments. argument_types and argument_names run in parallel: entry
// i of both describes p_args[i], and argument_count equals the size of either.
struct BuiltinConstructor {
	int32_t argument_count = 0;
	Vector<Variant::Type> argument_types;
	Vector<String> argument_names;
	// Called with the raw argument pointers and no count. construct() has by then checked the
	// number of arguments and that each converts to its declared type, so the functions below
	// convert without any test of their own.
	BuiltinConstructorFunc func = nullptr;
};

// One list per type, indexed by the Variant::Type value. The order within a list is the order of
// registration, and it matters because construct() stops at the first entry with the right
// argument count.
struct BuiltinConstructorLists {
	List<BuiltinConstructor> lists[Variant::VARIANT_MAX];
};

// Null before creation and after destruction. construct() and get_constructor_list() test for
// that: default values, copies and conversions still work without the lists, but
// add_builtin_constructor() fails with an error.
static BuiltinConstructorLists *builtin_constructor_lists = nullptr;

void create_builtin_constructor_lists() {
	// A second call without a destroy in between reports an error and keeps the lists that exist,
	// along with the constructors in them.
	ERR_FAIL_COND(builtin_constructor_lists);
	builtin_constructor_lists = new_object<BuiltinConstructorLists>();
}

void destroy_builtin_constructor_lists() {
	if (builtin_constructor_lists) {
		free_object(builtin_constructor_lists);
		// Resetting the pointer makes a second destroy do nothing and lets the lists be created
		// again.
		builtin_constructor_lists = nullptr;
	}
}

// Adds a constructor of up to four arguments to the list of p_type. The arguments are name and
// type pairs, and the first empty name ends them, so they must be given without gaps.
void add_builtin_constructor(BuiltinConstructorFunc p_func, Variant::Type p_type, const String &p_name1,
		Variant::Type p_type1, const String &p_name2, Variant::Type p_type2, const String &p_name3,
		Variant::Type p_type3, const String &p_name4, Variant::Type p_type4) {
	ERR_FAIL_NULL(builtin_constructor_lists);
	ERR_FAIL_INDEX(p_type, Variant::VARIANT_MAX);

	BuiltinConstructor constructor;
	constructor.func = p_func;
	const String *names[4] = { &p_name1, &p_name2, &p_name3, &p_name4 };
	const Variant::Type types[4] = { p_type1, p_type2, p_type3, p_type4 };
	for (int i = 0; i < 4; i++) {
		// With "x" and "y" given and the third name empty, the loop stops at i = 2 and the
		// constructor takes two arguments. A type that follows an empty name is ignored.
		if (names[i]->empty()) {
			break;
		}
		constructor.argument_names.push_back(*names[i]);
		constructor.argument_types.push_back(types[i]);
	}
	constructor.argument_count = constructor.argument_types.size();
	builtin_constructor_lists->lists[p_type].push_back(constructor);
}

// ---- The registered constructors ----

namespace {

void construct_vector2(Variant &r_ret, const Variant **p_args) {
	r_ret = Vector2(*p_args[0], *p_args[1]);
}

void construct_rect2(Variant &r_ret, const Variant **p_args) {
	// A Variant converts to many types and Rect2 has several constructors. Naming the conversion
	// operator settles which constructor is meant.
	r_ret = Rect2(p_args[0]->operator Vector2(), p_args[1]->operator Vector2());
}

void construct_rect2_f(Variant &r_ret, const Variant **p_args) {
	r_ret = Rect2(float(*p_args[0]), float(*p_args[1]), float(*p_args[2]), float(*p_args[3]));
}

void construct_transform2d(Variant &r_ret, const Variant **p_args) {
	r_ret = Transform2D(float(*p_args[0]), p_args[1]->operator Vector2());
}

void construct_transform2d_axis(Variant &r_ret, const Variant **p_args) {
	Transform2D t;
	// elements holds the x axis, the y axis and the origin in this order, which is also the order
	// of the registered arguments.
	t.elements[0] = *p_args[0];
	t.elements[1] = *p_args[1];
	t.elements[2] = *p_args[2];
	r_ret = t;
}

void construct_vector3(Variant &r_ret, const Variant **p_args) {
	r_ret = Vector3(*p_args[0], *p_args[1], *p_args[2]);
}

void construct_plane(Variant &r_ret, const Variant **p_args) {
	r_ret = Plane(float(*p_args[0]), float(*p_args[1]), float(*p_args[2]), float(*p_args[3]));
}

// Builds the plane through three points. The order of the points decides which side the normal
// faces: (0,0,2), (1,0,2), (0,1,2) give the differences (0,-1,0) and (-1,0,0), whose cross product
// is (0,0,-1). Swapping two points turns the normal round.
void construct_plane_points(Variant &r_ret, const Variant **p_args) {
	const Vector3 v1 = *p_args[0];
	const Vector3 v2 = *p_args[1];
	const Vector3 v3 = *p_args[2];
	// normalize() leaves a zero vector (three points on one line) at zero.
	Vector3 normal = (v1 - v3).cross(v1 - v2);
	normal.normalize();
	// The distance is the normal's dot product with any point on the plane, here v1. In the
	// example above it is -2. A zero normal gives a distance of 0 as well.
	r_ret = Plane(normal, normal.dot(v1));
}

// The normal is handed on as given. It is not brought to unit length here, unlike in
// construct_plane_points().
void construct_plane_normal(Variant &r_ret, const Variant **p_args) {
	r_ret = Plane(p_args[0]->operator Vector3(), float(*p_args[1]));
}

void construct_quat(Variant &r_ret, const Variant **p_args) {
	r_ret = Quat(float(*p_args[0]), float(*p_args[1]), float(*p_args[2]), float(*p_args[3]));
}

// The axis may have any length other than zero, as the length is divided out. Axis (0,0,2) with an
// angle of pi has length 2 and a half-angle sine of 1, so s is 0.5 and the result is about
// (0,0,1,0).
void construct_quat_axis_angle(Variant &r_ret, const Variant **p_args) {
	const Vector3 axis = *p_args[0];
	const float angle = *p_args[1];
	const float length = axis.length();
	// A zero axis has no direction and would lead to a division by zero below. The result is then
	// a quaternion of four zeros, not the identity (0,0,0,1).
	if (length == 0) {
		r_ret = Quat(0, 0, 0, 0);
		return;
	}
	// The half-angle sine and cosine in double precision, each then stored as a float.
	const float sin_angle = float(std::sin(double(angle) * 0.5));
	const float cos_angle = float(std::cos(double(angle) * 0.5));
	// Scales by the sine and brings the axis to unit length in one factor.
	const float s = sin_angle / length;
	r_ret = Quat(axis.x * s, axis.y * s, axis.z * s, cos_angle);
}

// Takes angles in radians. The terms below are the product qy * qx * qz written out, so the turn
// about z applies first, then x, then y. For (pi,0,0) sx is 1 and cx about 0, which gives about
// (1,0,0,0).
void construct_quat_euler(Variant &r_ret, const Variant **p_args) {
	const Vector3 euler = *p_args[0];
	const float half_x = euler.x * 0.5f;
	const float half_y = euler.y * 0.5f;
	const float half_z = euler.z * 0.5f;
	const float sx = std::sin(half_x);
	const float cx = std::cos(half_x);
	const float sy = std::sin(half_y);
	const float cy = std::cos(half_y);
	const float sz = std::sin(half_z);
	const float cz = std::cos(half_z);
	r_ret = Quat(sx * cy * cz + cx * sy * sz, cx * sy * cz - sx * cy * sz, cx * cy * sz - sx * sy * cz,
			cx * cy * cz + sx * sy * sz);
}

void construct_color(Variant &r_ret, const Variant **p_args) {
	r_ret = Color(float(*p_args[0]), float(*p_args[1]), float(*p_args[2]), float(*p_args[3]));
}

void construct_color_rgb(Variant &r_ret, const Variant **p_args) {
	// The form without alpha gives an opaque colour.
	r_ret = Color(float(*p_args[0]), float(*p_args[1]), float(*p_args[2]), 1.0f);
}

void construct_aabb(Variant &r_ret, const Variant **p_args) {
	r_ret = ::AABB(p_args[0]->operator Vector3(), p_args[1]->operator Vector3());
}

void construct_basis_axes(Variant &r_ret, const Variant **p_args) {
	Basis basis;
	basis.set_axis(0, *p_args[0]);
	basis.set_axis(1, *p_args[1]);
	basis.set_axis(2, *p_args[2]);
	r_ret = basis;
}

void construct_basis_axis_angle(Variant &r_ret, const Variant **p_args) {
	r_ret = Basis(p_args[0]->operator Vector3(), float(*p_args[1]));
}

// The first three arguments become the axes of the basis and the fourth the origin, so no part of
// the default Transform is left.
void construct_transform_axes(Variant &r_ret, const Variant **p_args) {
	Transform t;
	t.basis.set_axis(0, *p_args[0]);
	t.basis.set_axis(1, *p_args[1]);
	t.basis.set_axis(2, *p_args[2]);
	t.origin = *p_args[3];
	r_ret = t;
}

void construct_transform(Variant &r_ret, const Variant **p_args) {
	r_ret = Transform(p_args[0]->operator Basis(), p_args[1]->operator Vector3());
}

// The value of a type without arguments.
Variant default_value(Variant::Type p_type) {
	switch (p_type) {
		case Variant::NIL:
			return Variant();
		case Variant::BOOL:
			return false;
		case Variant::INT:
			return int64_t(0);
		case Variant::REAL:
			return 0.0;
		case Variant::STRING:
			return String();
		case Variant::VECTOR2:
			return Vector2();
		case Variant::RECT2:
			return Rect2();
		case Variant::VECTOR3:
			return Vector3();
		case Variant::TRANSFORM2D:
			return Transform2D();
		case Variant::PLANE:
			return Plane();
		case Variant::QUAT:
			return Quat();
		case Variant::AABB:
			return ::AABB();
		case Variant::BASIS:
			return Basis();
		case Variant::TRANSFORM:
			return Transform();
		case Variant::COLOR:
			return Color();
		case Variant::NODE_PATH:
			return NodePath();
		case Variant::_RID:
			return RID();
		case Variant::OBJECT:
			// The cast selects the constructor for an Object pointer, since a bare nullptr does
			// not say which pointer type is meant.
			return Variant(static_cast<Object *>(nullptr));
		case Variant::DICTIONARY:
			return Dictionary();
		case Variant::ARRAY:
			return Array();
		case Variant::POOL_BYTE_ARRAY:
			return PoolByteArray();
		case Variant::POOL_INT_ARRAY:
			return PoolIntArray();
		case Variant::POOL_REAL_ARRAY:
			return PoolRealArray();
		case Variant::POOL_STRING_ARRAY:
			return PoolStringArray();
		case Variant::POOL_VECTOR2_ARRAY:
			return PoolVector2Array();
		case Variant::POOL_VECTOR3_ARRAY:
			return PoolVector3Array();
		case Variant::POOL_COLOR_ARRAY:
			return PoolColorArray();
		default:
			return Variant();
	}
}

// p_value as a value of p_type, through the value conversions.
Variant converted_value(Variant::Type p_type, const Variant &p_value) {
	// With p_strict off, construct() comes here for any pair of types, including those
	// is_convertible() refuses. The result for such a pair is up to the conversion operator of the
	// target type.
	switch (p_type) {
		case Variant::NIL:
			return Variant();
		case Variant::BOOL:
			return p_value.truth_value();
		case Variant::INT:
			return p_value.operator int64_t();
		case Variant::REAL:
			return p_value.operator double();
		case Variant::STRING:
			return p_value.operator String();
		case Variant::VECTOR2:
			return p_value.operator Vector2();
		case Variant::RECT2:
			return p_value.operator Rect2();
		case Variant::VECTOR3:
			return p_value.operator Vector3();
		case Variant::TRANSFORM2D:
			return p_value.operator Transform2D();
		case Variant::PLANE:
			return p_value.operator Plane();
		case Variant::QUAT:
			return p_value.operator Quat();
		case Variant::AABB:
			return p_value.operator ::AABB();
		case Variant::BASIS:
			return p_value.operator Basis();
		case Variant::TRANSFORM:
			return p_value.operator Transform();
		case Variant::COLOR: {
			// Only a string is read as a colour in text form. It has to be caught before the
			// numeric reading below.
			if (p_value.get_type() == Variant::STRING) {
				return Color::html(p_value.operator String());
			}
			// Any other value is read as the number 0xRRGGBBAA.
			const uint32_t v = uint32_t(p_value.operator signed int());
			// v is unsigned, so the top shift brings in zeros and needs no mask, even when the
			// number was negative: -1 gives 255 in all four fields. 0x3366CCFF gives 51, 102, 204
			// and 255, which is the colour (0.2, 0.4, 0.8, 1).
			return Color(float((v >> 24) / 255.0), float(((v >> 16) & 0xFF) / 255.0), float(((v >> 8) & 0xFF) / 255.0),
					float((v & 0xFF) / 255.0));
		}
		case Variant::NODE_PATH:
			return p_value.operator NodePath();
		case Variant::_RID:
			return p_value.operator RID();
		case Variant::OBJECT:
			// No other type can yield an object, so the rest end as a null pointer. Nil takes that
			// way too, being the one other type is_convertible() accepts for OBJECT.
			if (p_value.get_type() == Variant::OBJECT) {
				return p_value;
			}
			return Variant(static_cast<Object *>(nullptr));
		case Variant::DICTIONARY:
			return p_value.operator Dictionary();
		case Variant::ARRAY:
			return p_value.operator Array();
		case Variant::POOL_BYTE_ARRAY:
			return p_value.operator PoolByteArray();
		case Variant::POOL_INT_ARRAY:
			return p_value.operator PoolIntArray();
		case Variant::POOL_REAL_ARRAY:
			return p_value.operator PoolRealArray();
		case Variant::POOL_STRING_ARRAY:
			return p_value.operator PoolStringArray();
		case Variant::POOL_VECTOR2_ARRAY:
			return p_value.operator PoolVector2Array();
		case Variant::POOL_VECTOR3_ARRAY:
			return p_value.operator PoolVector3Array();
		case Variant::POOL_COLOR_ARRAY:
			return p_value.operator PoolColorArray();
		default:
			return Variant();
	}
}

} // namespace

// Needs create_builtin_constructor_lists() to have run. Within one type the argument counts must
// differ, since construct() tries only the first entry of a count: QUAT has 4, 2 and 1, PLANE has
// 4, 3 and 2. A second entry with the same count would be listed but never called.
void register_builtin_constructors() {
	add_builtin_constructor(construct_vector2, Variant::VECTOR2, "x", Variant::REAL, "y", Variant::REAL);

	add_builtin_constructor(construct_rect2, Variant::RECT2, "position", Variant::VECTOR2, "size", Variant::VECTOR2);
	add_builtin_constructor(construct_rect2_f, Variant::RECT2, "x", Variant::REAL, "y", Variant::REAL, "width",
			Variant::REAL, "height", Variant::REAL);

	add_builtin_constructor(construct_transform2d, Variant::TRANSFORM2D, "rotation", Variant::REAL, "position",
			Variant::VECTOR2);
	add_builtin_constructor(construct_transform2d_axis, Variant::TRANSFORM2D, "x_axis", Variant::VECTOR2, "y_axis",
			Variant::VECTOR2, "origin", Variant::VECTOR2);

	add_builtin_constructor(construct_vector3, Variant::VECTOR3, "x", Variant::REAL, "y", Variant::REAL, "z",
			Variant::REAL);

	add_builtin_constructor(construct_plane, Variant::PLANE, "a", Variant::REAL, "b", Variant::REAL, "c", Variant::REAL,
			"d", Variant::REAL);
	add_builtin_constructor(construct_plane_points, Variant::PLANE, "v1", Variant::VECTOR3, "v2", Variant::VECTOR3,
			"v3", Variant::VECTOR3);
	add_builtin_constructor(construct_plane_normal, Variant::PLANE, "normal", Variant::VECTOR3, "d", Variant::REAL);

	add_builtin_constructor(construct_quat, Variant::QUAT, "x", Variant::REAL, "y", Variant::REAL, "z", Variant::REAL,
			"w", Variant::REAL);
	add_builtin_constructor(construct_quat_axis_angle, Variant::QUAT, "axis", Variant::VECTOR3, "angle",
			Variant::REAL);
	// The one registered constructor with a single argument. It is reached by strict calls only: a
	// loose call has already converted its argument, while a strict one falls through because
	// is_convertible() has no entry from VECTOR3 to QUAT.
	add_builtin_constructor(construct_quat_euler, Variant::QUAT, "euler", Variant::VECTOR3);

	add_builtin_constructor(construct_color, Variant::COLOR, "r", Variant::REAL, "g", Variant::REAL, "b", Variant::REAL,
			"a", Variant::REAL);
	add_builtin_constructor(construct_color_rgb, Variant::COLOR, "r", Variant::REAL, "g", Variant::REAL, "b",
			Variant::REAL);

	add_builtin_constructor(construct_aabb, Variant::AABB, "position", Variant::VECTOR3, "size", Variant::VECTOR3);

	add_builtin_constructor(construct_basis_axes, Variant::BASIS, "x_axis", Variant::VECTOR3, "y_axis",
			Variant::VECTOR3, "z_axis", Variant::VECTOR3);
	add_builtin_constructor(construct_basis_axis_angle, Variant::BASIS, "axis", Variant::VECTOR3, "phi",
			Variant::REAL);

	add_builtin_constructor(construct_transform_axes, Variant::TRANSFORM, "x_axis", Variant::VECTOR3, "y_axis",
			Variant::VECTOR3, "z_axis", Variant::VECTOR3, "origin", Variant::VECTOR3);
	add_builtin_constructor(construct_transform, Variant::TRANSFORM, "basis", Variant::BASIS, "origin",
			Variant::VECTOR3);
}

// ---- Construction ----

bool Variant::is_convertible(Type p_from, Type p_to) {
	if (p_from == p_to) {
		return true;
	}
	// Any value can become nil, because converted_value() simply drops it.
	if (p_to == NIL) {
		return true;
	}
	// This comes before the STRING test, so nil does not count as convertible to a string.
	if (p_from == NIL) {
		return p_to == OBJECT;
	}
	// The unsigned casts turn a negative value into a large one, so one comparison covers both
	// ends of the range.
	if (uint32_t(p_to) >= uint32_t(VARIANT_MAX) || uint32_t(p_from) >= uint32_t(VARIANT_MAX)) {
		return false;
	}
	if (p_to == STRING) {
		return p_from != OBJECT;
	}

	// The table is not symmetric: VECTOR3 converts to BASIS but not back. It binds strict calls
	// and the arguments of registered constructors.
	switch (p_to) {
		case BOOL:
			return p_from == INT || p_from == REAL || p_from == STRING;
		case INT:
			return p_from == BOOL || p_from == REAL || p_from == STRING;
		case REAL:
			return p_from == BOOL || p_from == INT || p_from == STRING;
		case TRANSFORM2D:
			return p_from == TRANSFORM;
		case QUAT:
			return p_from == BASIS;
		case BASIS:
			return p_from == QUAT || p_from == VECTOR3;
		case TRANSFORM:
			return p_from == TRANSFORM2D || p_from == QUAT || p_from == BASIS;
		case COLOR:
			// A REAL is refused here, though a loose construct() would still read it as a packed
			// number.
			return p_from == STRING || p_from == INT;
		case NODE_PATH:
			return p_from == STRING;
		case _RID:
			return p_from == OBJECT;
		case ARRAY:
			// Relies on the pooled array types standing together in the enum, from POOL_BYTE_ARRAY
			// to POOL_COLOR_ARRAY.
			return p_from >= POOL_BYTE_ARRAY && p_from <= POOL_COLOR_ARRAY;
		case POOL_BYTE_ARRAY:
		case POOL_INT_ARRAY:
		case POOL_REAL_ARRAY:
		case POOL_STRING_ARRAY:
		case POOL_VECTOR2_ARRAY:
		case POOL_VECTOR3_ARRAY:
		case POOL_COLOR_ARRAY:
			// One pooled array type does not convert straight to another; that takes a step
			// through ARRAY.
			return p_from == ARRAY;
		default:
			return false;
	}
}

// Tries the cheapest way first: the default value for no arguments, a copy for one of the same
// type, then a conversion, and last the registered constructors. On failure the result is nil and
// r_error tells why.
Variant Variant::construct(Type p_type, const Variant **p_args, int p_argcount, CallError &r_error, bool p_strict) {
	// Set ahead of the range check, because the macro returns at once when p_type is out of range.
	// Past it the state goes back to CALL_OK.
	r_error.error = CallError::CALL_INVALID_METHOD;
	ERR_FAIL_INDEX_V_AT(VARIANT_CALL_FILE, __LINE__, p_type, VARIANT_MAX, Variant());

	r_error.error = CallError::CALL_OK;
	if (p_argcount == 0) {
		return default_value(p_type);
	}
	if (p_argcount < 0) {
		r_error.error = CallError::CALL_INVALID_METHOD;
		return Variant();
	}
	if (p_argcount == 1) {
		const Variant &arg = *p_args[0];
		if (arg.type == p_type) {
			return arg;
		}
		// A strict call whose argument does not convert is not yet an error. It goes on to the
		// registered constructors, which may take that type.
		if (!p_strict || is_convertible(arg.type, p_type)) {
			return converted_value(p_type, arg);
		}
	}

	if (builtin_constructor_lists) {
		for (const List<BuiltinConstructor>::Element *e = builtin_constructor_lists->lists[p_type].front(); e;
				e = e->next()) {
			const BuiltinConstructor &constructor = e->get();
			if (constructor.argument_count != p_argcount) {
				continue;
			}
			// Only the first constructor of that count is tried.
			for (int i = 0; i < p_argcount; i++) {
				// Applies to loose calls as well. The first argument that does not fit is
				// reported: a VECTOR2 from a number and an ARRAY fails with detail 1 and expected
				// type REAL.
				if (!is_convertible(p_args[i]->type, constructor.argument_types[i])) {
					r_error.error = CallError::CALL_INVALID_ARGUMENT;
					r_error.detail = i;
					r_error.expected_type = constructor.argument_types[i];
					return Variant();
				}
			}
			Variant ret;
			constructor.func(ret, p_args);
			return ret;
		}
	}

	// No registered constructor takes this number of arguments, as with three arguments for
	// VECTOR2.
	r_error.error = CallError::CALL_INVALID_METHOD;
	return Variant();
}

// Appends to p_list without clearing it: first the registered constructors, then one entry for
// each type that converts. QUAT gets three registered entries and one from BASIS.
void Variant::get_constructor_list(Type p_type, List<MethodSignature> *p_list) {
	ERR_FAIL_NULL(p_list);
	ERR_FAIL_INDEX_AT(VARIANT_CALL_FILE, __LINE__, p_type, VARIANT_MAX);

	const String type_name = get_type_name(p_type);
	if (builtin_constructor_lists) {
		for (const List<BuiltinConstructor>::Element *e = builtin_constructor_lists->lists[p_type].front(); e;
				e = e->next()) {
			const BuiltinConstructor &constructor = e->get();
			MethodSignature signature;
			signature.name = type_name;
			signature.return_info.type = p_type;
			for (int i = 0; i < constructor.argument_count; i++) {
				PropertyInfo argument;
				argument.name = constructor.argument_names[i];
				argument.type = constructor.argument_types[i];
				signature.arguments.push_back(argument);
			}
			p_list->push_back(signature);
		}
	}

	for (int i = 0; i < VARIANT_MAX; i++) {
		// The type itself is left out, although construct() accepts it and returns a copy. The
		// form without arguments is not listed either.
		if (i == p_type || !is_convertible(Type(i), p_type)) {
			continue;
		}
		MethodSignature signature;
		signature.name = type_name;
		signature.return_info.type = p_type;
		PropertyInfo argument;
		argument.name = "from";
		argument.type = Type(i);
		signature.arguments.push_back(argument);
		p_list->push_back(signature);
	}
}
