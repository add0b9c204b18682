// The named constants of the value types (Vector2.ZERO, Vector3.AXIS_X, Color.red ...).

#include "core/variant_call.h"

#include <cmath>

#include "core/color.h"
#include "core/error_macros.h"
#include "core/list.h"
#include "core/map.h"
#include "core/math/basis.h"
#include "core/math/plane.h"
#include "core/math/quat.h"
#include "core/math/transform.h"
#include "core/math/transform_2d.h"
#include "core/math/vector2.h"
#include "core/math/vector3.h"
#include "core/os/memory.h"

// Keeps a table of named constants for each value type and answers lookups by type and name.
// create_builtin_constant_tables must run before anything is added; register_builtin_constants
// then fills the tables through the two add functions, and destroy_builtin_constant_tables frees
// them. All of these share one static pointer: while it is null, adding reports an error and the
// lookups simply find nothing. Whole-number constants are held apart from the other values and are
// searched first.
#define VARIANT_CALL_FILE "core/variant_call"

// A name found in int_constants hides the same name in value_constants when the value is fetched,
// and a name in both maps would be listed twice.
struct BuiltinConstantTable {
	Map<StringName, int32_t> int_constants;
	Map<StringName, Variant> value_constants;
};

// Indexed directly by Variant::Type, so a type without constants just has two empty maps.
struct BuiltinConstantTables {
	BuiltinConstantTable tables[Variant::VARIANT_MAX];
};

static BuiltinConstantTables *builtin_constant_tables = nullptr;

void create_builtin_constant_tables() {
	// A second call without a destroy in between is refused; overwriting the pointer would lose
	// the first allocation.
	ERR_FAIL_COND(builtin_constant_tables);
	builtin_constant_tables = new_object<BuiltinConstantTables>();
}

void destroy_builtin_constant_tables() {
	if (builtin_constant_tables) {
		free_object(builtin_constant_tables);
		// Resetting the pointer makes a repeated destroy harmless, turns the lookups back to
		// finding nothing, and lets the tables be created again.
		builtin_constant_tables = nullptr;
	}
}

void add_builtin_value_constant(Variant::Type p_type, const StringName &p_name, const Variant &p_value) {
	ERR_FAIL_NULL(builtin_constant_tables);
	ERR_FAIL_INDEX(p_type, Variant::VARIANT_MAX);
	// Assigning through the map's index means that adding a name a second time replaces its value.
	builtin_constant_tables->tables[p_type].value_constants[p_name] = p_value;
}

void add_builtin_int_constant(Variant::Type p_type, const StringName &p_name, int32_t p_value) {
	ERR_FAIL_NULL(builtin_constant_tables);
	ERR_FAIL_INDEX(p_type, Variant::VARIANT_MAX);
	builtin_constant_tables->tables[p_type].int_constants[p_name] = p_value;
}

// Adapter with the signature the colour walk calls back. The first parameter is the caller's
// context pointer, which is not needed because the tables are static.
static void add_color_constant(void *, const String &p_name, const Color &p_color) {
	add_builtin_value_constant(Variant::COLOR, StringName(p_name), p_color);
}

void register_builtin_constants() {
	Color::for_each_named_color(add_color_constant, nullptr);

	const float inf = INFINITY;

	add_builtin_int_constant(Variant::VECTOR3, "AXIS_X", Vector3::AXIS_X);
	add_builtin_int_constant(Variant::VECTOR3, "AXIS_Y", Vector3::AXIS_Y);
	add_builtin_int_constant(Variant::VECTOR3, "AXIS_Z", Vector3::AXIS_Z);
	add_builtin_value_constant(Variant::VECTOR3, "ZERO", Vector3(0, 0, 0));
	add_builtin_value_constant(Variant::VECTOR3, "ONE", Vector3(1, 1, 1));
	add_builtin_value_constant(Variant::VECTOR3, "INF", Vector3(inf, inf, inf));
	add_builtin_value_constant(Variant::VECTOR3, "LEFT", Vector3(-1, 0, 0));
	add_builtin_value_constant(Variant::VECTOR3, "RIGHT", Vector3(1, 0, 0));
	add_builtin_value_constant(Variant::VECTOR3, "UP", Vector3(0, 1, 0));
	add_builtin_value_constant(Variant::VECTOR3, "DOWN", Vector3(0, -1, 0));
	// Forward is negative z in space, and BACK is its opposite.
	add_builtin_value_constant(Variant::VECTOR3, "FORWARD", Vector3(0, 0, -1));
	add_builtin_value_constant(Variant::VECTOR3, "BACK", Vector3(0, 0, 1));

	add_builtin_int_constant(Variant::VECTOR2, "AXIS_X", Vector2::AXIS_X);
	add_builtin_int_constant(Variant::VECTOR2, "AXIS_Y", Vector2::AXIS_Y);
	add_builtin_value_constant(Variant::VECTOR2, "ZERO", Vector2(0, 0));
	add_builtin_value_constant(Variant::VECTOR2, "ONE", Vector2(1, 1));
	add_builtin_value_constant(Variant::VECTOR2, "INF", Vector2(inf, inf));
	add_builtin_value_constant(Variant::VECTOR2, "LEFT", Vector2(-1, 0));
	add_builtin_value_constant(Variant::VECTOR2, "RIGHT", Vector2(1, 0));
	// Up is negative y in the plane, where y grows downward; the Vector3 constant of the same name
	// has positive y.
	add_builtin_value_constant(Variant::VECTOR2, "UP", Vector2(0, -1));
	add_builtin_value_constant(Variant::VECTOR2, "DOWN", Vector2(0, 1));

	add_builtin_value_constant(Variant::TRANSFORM2D, "IDENTITY", Transform2D(1, 0, 0, 1, 0, 0));
	add_builtin_value_constant(Variant::TRANSFORM2D, "FLIP_X", Transform2D(-1, 0, 0, 1, 0, 0));
	add_builtin_value_constant(Variant::TRANSFORM2D, "FLIP_Y", Transform2D(1, 0, 0, -1, 0, 0));

	// These four are used for both the Transform and the Basis constants, so the two sets agree.
	// Each flip negates one diagonal entry: flip_x takes (1, 2, 3) to (-1, 2, 3).
	const Basis identity(1, 0, 0, 0, 1, 0, 0, 0, 1);
	const Basis flip_x(-1, 0, 0, 0, 1, 0, 0, 0, 1);
	const Basis flip_y(1, 0, 0, 0, -1, 0, 0, 0, 1);
	const Basis flip_z(1, 0, 0, 0, 1, 0, 0, 0, -1);

	add_builtin_value_constant(Variant::TRANSFORM, "IDENTITY", Transform(identity, Vector3()));
	add_builtin_value_constant(Variant::TRANSFORM, "FLIP_X", Transform(flip_x, Vector3()));
	add_builtin_value_constant(Variant::TRANSFORM, "FLIP_Y", Transform(flip_y, Vector3()));
	add_builtin_value_constant(Variant::TRANSFORM, "FLIP_Z", Transform(flip_z, Vector3()));

	add_builtin_value_constant(Variant::BASIS, "IDENTITY", identity);
	add_builtin_value_constant(Variant::BASIS, "FLIP_X", flip_x);
	add_builtin_value_constant(Variant::BASIS, "FLIP_Y", flip_y);
	add_builtin_value_constant(Variant::BASIS, "FLIP_Z", flip_z);

	// Each plane passes through the origin, and its normal is the axis missing from its name:
	// PLANE_YZ has the normal (1, 0, 0).
	add_builtin_value_constant(Variant::PLANE, "PLANE_YZ", Plane(1, 0, 0, 0));
	add_builtin_value_constant(Variant::PLANE, "PLANE_XZ", Plane(0, 1, 0, 0));
	add_builtin_value_constant(Variant::PLANE, "PLANE_XY", Plane(0, 0, 1, 0));

	add_builtin_value_constant(Variant::QUAT, "IDENTITY", Quat(0, 0, 0, 1));
}

// ---- Lookups ----

void Variant::get_constants_for_type(Type p_type, List<StringName> *p_constants) {
	ERR_FAIL_NULL(p_constants);
	ERR_FAIL_INDEX_AT(VARIANT_CALL_FILE, __LINE__, p_type, Variant::VARIANT_MAX);
	if (!builtin_constant_tables) {
		return;
	}
	const BuiltinConstantTable &table = builtin_constant_tables->tables[p_type];
	// Names are appended to the caller's list, which is not cleared first: the whole-number
	// constants, then the others.
	for (const Map<StringName, int32_t>::Element *e = table.int_constants.front(); e; e = e->next()) {
		p_constants->push_back(e->key());
	}
	for (const Map<StringName, Variant>::Element *e = table.value_constants.front(); e; e = e->next()) {
		p_constants->push_back(e->key());
	}
}

bool Variant::has_constant(Type p_type, const StringName &p_name) {
	ERR_FAIL_INDEX_V_AT(VARIANT_CALL_FILE, __LINE__, p_type, Variant::VARIANT_MAX, false);
	if (!builtin_constant_tables) {
		return false;
	}
	const BuiltinConstantTable &table = builtin_constant_tables->tables[p_type];
	return table.int_constants.has(p_name) || table.value_constants.has(p_name);
}

Variant Variant::get_constant_value(Type p_type, const StringName &p_name, bool *r_valid) {
	// Cleared before any check, so every failing exit below leaves it false. The pointer may be
	// null when the caller does not care.
	if (r_valid) {
		*r_valid = false;
	}
	// A type out of range gives 0, while a missing name or missing tables give -1. Either number
	// could also be a real constant, so only r_valid tells a failure from a result.
	ERR_FAIL_INDEX_V_AT(VARIANT_CALL_FILE, __LINE__, p_type, Variant::VARIANT_MAX, 0);
	if (!builtin_constant_tables) {
		return -1;
	}
	const BuiltinConstantTable &table = builtin_constant_tables->tables[p_type];
	const Map<StringName, int32_t>::Element *int_constant = table.int_constants.find(p_name);
	if (int_constant) {
		if (r_valid) {
			*r_valid = true;
		}
		return int64_t(int_constant->value());
	}
	const Map<StringName, Variant>::Element *value_constant = table.value_constants.find(p_name);
	if (value_constant) {
		if (r_valid) {
			*r_valid = true;
		}
		return value_constant->value();
	}
	return -1;
}
