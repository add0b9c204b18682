/*
 * Holds the expected signature of each listed built-in method in one table and compares it with
 * what Variant reports about itself. The test walks the rows, asks Variant for the argument types,
 * defaults, return type and const flag of each, and counts the rows of each type on the way. A
 * second pass compares those counts with the length of Variant's own method list. The first pass
 * finds rows that are wrong or have no method, the second finds methods that have no row. No
 * method is called here; just the registration is examined.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/list.h"
#include "core/variant_call.h"
#include "tests/core/variant_call_test_support.h"

// Every method of the math types, Color, NodePath and RID as registered: argument types,
// defaults, return type and the returns flag. All of them are registered const.

namespace {

// One expected registration. The rows are filled by position, so a new field or a change of order
// means editing the whole table. Signatures are kept as text, which lets a mismatch print in a
// readable form and lets a row be compared without building vectors of types or values.
struct Row {
	Variant::Type type;
	// Together with the type this forms the key of the lookup. The same name may appear under
	// several types with different signatures: slerp takes "Vector2,float" on Vector2 and
	// "Quat,float" on Quat.
	const char *name;
	// Must match the output of type_names character for character: the order of the parameters, no
	// space after a comma, and "" for a method without arguments. "Nil" can stand here too, as for
	// xform on Transform2D and Transform.
	const char *arguments; // type names, comma-separated
	// Holds values for the last arguments only, not one for each. Rect2.intersects takes
	// "Rect2,bool" with "[False]", which belongs to the bool, and Color.from_hsv takes four floats
	// with "[1]", which belongs to the fourth. "[]" means that every argument has to be given.
	const char *defaults; // text form of the default vector
	const char *return_type; // "Nil" with returns set: a result of any type
	// Needed because the type name alone is ambiguous: Quat.set_euler and Transform2D.xform both
	// say "Nil", but the first returns nothing and the second returns a value.
	bool returns;
};

// The order of the rows does not matter to the test, and the grouping is for the reader. Each
// method needs exactly one row: a missing row leaves the count for its type too low, a repeated
// one makes it too high. Registering a new method on one of these types therefore means adding its
// row here, and changing a default or an argument type means changing the row with it.
const Row rows[] = {
		// Vector2
		{ Variant::VECTOR2, "angle", "", "[]", "float", true },
		{ Variant::VECTOR2, "angle_to", "Vector2", "[]", "float", true },
		{ Variant::VECTOR2, "angle_to_point", "Vector2", "[]", "float", true },
		{ Variant::VECTOR2, "direction_to", "Vector2", "[]", "Vector2", true },
		{ Variant::VECTOR2, "distance_to", "Vector2", "[]", "float", true },
		{ Variant::VECTOR2, "distance_squared_to", "Vector2", "[]", "float", true },
		{ Variant::VECTOR2, "length", "", "[]", "float", true },
		{ Variant::VECTOR2, "length_squared", "", "[]", "float", true },
		{ Variant::VECTOR2, "normalized", "", "[]", "Vector2", true },
		{ Variant::VECTOR2, "is_normalized", "", "[]", "bool", true },
		{ Variant::VECTOR2, "is_equal_approx", "Vector2", "[]", "bool", true },
		{ Variant::VECTOR2, "posmod", "float", "[]", "Vector2", true },
		{ Variant::VECTOR2, "posmodv", "Vector2", "[]", "Vector2", true },
		{ Variant::VECTOR2, "project", "Vector2", "[]", "Vector2", true },
		{ Variant::VECTOR2, "linear_interpolate", "Vector2,float", "[]", "Vector2", true },
		{ Variant::VECTOR2, "slerp", "Vector2,float", "[]", "Vector2", true },
		{ Variant::VECTOR2, "cubic_interpolate", "Vector2,Vector2,Vector2,float", "[]", "Vector2", true },
		{ Variant::VECTOR2, "move_toward", "Vector2,float", "[]", "Vector2", true },
		{ Variant::VECTOR2, "rotated", "float", "[]", "Vector2", true },
		{ Variant::VECTOR2, "tangent", "", "[]", "Vector2", true },
		{ Variant::VECTOR2, "floor", "", "[]", "Vector2", true },
		{ Variant::VECTOR2, "ceil", "", "[]", "Vector2", true },
		{ Variant::VECTOR2, "round", "", "[]", "Vector2", true },
		{ Variant::VECTOR2, "snapped", "Vector2", "[]", "Vector2", true },
		{ Variant::VECTOR2, "aspect", "", "[]", "float", true },
		{ Variant::VECTOR2, "dot", "Vector2", "[]", "float", true },
		{ Variant::VECTOR2, "slide", "Vector2", "[]", "Vector2", true },
		{ Variant::VECTOR2, "bounce", "Vector2", "[]", "Vector2", true },
		{ Variant::VECTOR2, "reflect", "Vector2", "[]", "Vector2", true },
		{ Variant::VECTOR2, "cross", "Vector2", "[]", "float", true },
		{ Variant::VECTOR2, "abs", "", "[]", "Vector2", true },
		{ Variant::VECTOR2, "clamped", "float", "[]", "Vector2", true },
		{ Variant::VECTOR2, "sign", "", "[]", "Vector2", true },
		// Rect2
		{ Variant::RECT2, "get_area", "", "[]", "float", true },
		{ Variant::RECT2, "has_no_area", "", "[]", "bool", true },
		{ Variant::RECT2, "has_point", "Vector2", "[]", "bool", true },
		{ Variant::RECT2, "is_equal_approx", "Rect2", "[]", "bool", true },
		{ Variant::RECT2, "intersects", "Rect2,bool", "[False]", "bool", true },
		{ Variant::RECT2, "encloses", "Rect2", "[]", "bool", true },
		{ Variant::RECT2, "clip", "Rect2", "[]", "Rect2", true },
		{ Variant::RECT2, "merge", "Rect2", "[]", "Rect2", true },
		{ Variant::RECT2, "expand", "Vector2", "[]", "Rect2", true },
		{ Variant::RECT2, "grow", "float", "[]", "Rect2", true },
		{ Variant::RECT2, "grow_margin", "int,float", "[]", "Rect2", true },
		{ Variant::RECT2, "grow_individual", "float,float,float,float", "[]", "Rect2", true },
		{ Variant::RECT2, "abs", "", "[]", "Rect2", true },
		// Vector3
		{ Variant::VECTOR3, "min_axis", "", "[]", "int", true },
		{ Variant::VECTOR3, "max_axis", "", "[]", "int", true },
		{ Variant::VECTOR3, "angle_to", "Vector3", "[]", "float", true },
		{ Variant::VECTOR3, "direction_to", "Vector3", "[]", "Vector3", true },
		{ Variant::VECTOR3, "distance_to", "Vector3", "[]", "float", true },
		{ Variant::VECTOR3, "distance_squared_to", "Vector3", "[]", "float", true },
		{ Variant::VECTOR3, "length", "", "[]", "float", true },
		{ Variant::VECTOR3, "length_squared", "", "[]", "float", true },
		{ Variant::VECTOR3, "normalized", "", "[]", "Vector3", true },
		{ Variant::VECTOR3, "is_normalized", "", "[]", "bool", true },
		{ Variant::VECTOR3, "is_equal_approx", "Vector3", "[]", "bool", true },
		{ Variant::VECTOR3, "inverse", "", "[]", "Vector3", true },
		{ Variant::VECTOR3, "snapped", "Vector3", "[]", "Vector3", true },
		{ Variant::VECTOR3, "rotated", "Vector3,float", "[]", "Vector3", true },
		{ Variant::VECTOR3, "linear_interpolate", "Vector3,float", "[]", "Vector3", true },
		{ Variant::VECTOR3, "slerp", "Vector3,float", "[]", "Vector3", true },
		{ Variant::VECTOR3, "cubic_interpolate", "Vector3,Vector3,Vector3,float", "[]", "Vector3", true },
		{ Variant::VECTOR3, "move_toward", "Vector3,float", "[]", "Vector3", true },
		{ Variant::VECTOR3, "dot", "Vector3", "[]", "float", true },
		{ Variant::VECTOR3, "cross", "Vector3", "[]", "Vector3", true },
		{ Variant::VECTOR3, "outer", "Vector3", "[]", "Basis", true },
		{ Variant::VECTOR3, "to_diagonal_matrix", "", "[]", "Basis", true },
		{ Variant::VECTOR3, "abs", "", "[]", "Vector3", true },
		{ Variant::VECTOR3, "floor", "", "[]", "Vector3", true },
		{ Variant::VECTOR3, "ceil", "", "[]", "Vector3", true },
		{ Variant::VECTOR3, "round", "", "[]", "Vector3", true },
		{ Variant::VECTOR3, "posmod", "float", "[]", "Vector3", true },
		{ Variant::VECTOR3, "posmodv", "Vector3", "[]", "Vector3", true },
		{ Variant::VECTOR3, "project", "Vector3", "[]", "Vector3", true },
		{ Variant::VECTOR3, "slide", "Vector3", "[]", "Vector3", true },
		{ Variant::VECTOR3, "bounce", "Vector3", "[]", "Vector3", true },
		{ Variant::VECTOR3, "reflect", "Vector3", "[]", "Vector3", true },
		{ Variant::VECTOR3, "sign", "", "[]", "Vector3", true },
		// AABB
		{ Variant::AABB, "abs", "", "[]", "AABB", true },
		{ Variant::AABB, "get_area", "", "[]", "float", true },
		{ Variant::AABB, "has_no_area", "", "[]", "bool", true },
		{ Variant::AABB, "has_no_surface", "", "[]", "bool", true },
		{ Variant::AABB, "has_point", "Vector3", "[]", "bool", true },
		{ Variant::AABB, "is_equal_approx", "AABB", "[]", "bool", true },
		{ Variant::AABB, "intersects", "AABB", "[]", "bool", true },
		{ Variant::AABB, "encloses", "AABB", "[]", "bool", true },
		{ Variant::AABB, "intersects_plane", "Plane", "[]", "bool", true },
		{ Variant::AABB, "intersects_segment", "Vector3,Vector3", "[]", "bool", true },
		{ Variant::AABB, "intersection", "AABB", "[]", "AABB", true },
		{ Variant::AABB, "merge", "AABB", "[]", "AABB", true },
		{ Variant::AABB, "expand", "Vector3", "[]", "AABB", true },
		{ Variant::AABB, "grow", "float", "[]", "AABB", true },
		{ Variant::AABB, "get_support", "Vector3", "[]", "Vector3", true },
		{ Variant::AABB, "get_longest_axis", "", "[]", "Vector3", true },
		{ Variant::AABB, "get_longest_axis_index", "", "[]", "int", true },
		{ Variant::AABB, "get_longest_axis_size", "", "[]", "float", true },
		{ Variant::AABB, "get_shortest_axis", "", "[]", "Vector3", true },
		{ Variant::AABB, "get_shortest_axis_index", "", "[]", "int", true },
		{ Variant::AABB, "get_shortest_axis_size", "", "[]", "float", true },
		{ Variant::AABB, "get_endpoint", "int", "[]", "Vector3", true },
		// Plane
		{ Variant::PLANE, "normalized", "", "[]", "Plane", true },
		{ Variant::PLANE, "center", "", "[]", "Vector3", true },
		{ Variant::PLANE, "get_any_point", "", "[]", "Vector3", true },
		{ Variant::PLANE, "is_equal_approx", "Plane", "[]", "bool", true },
		{ Variant::PLANE, "is_point_over", "Vector3", "[]", "bool", true },
		{ Variant::PLANE, "distance_to", "Vector3", "[]", "float", true },
		{ Variant::PLANE, "has_point", "Vector3,float", "[0.00001]", "bool", true },
		{ Variant::PLANE, "project", "Vector3", "[]", "Vector3", true },
		{ Variant::PLANE, "intersect_3", "Plane,Plane", "[]", "Vector3", true },
		{ Variant::PLANE, "intersects_ray", "Vector3,Vector3", "[]", "Vector3", true },
		{ Variant::PLANE, "intersects_segment", "Vector3,Vector3", "[]", "Vector3", true },
		// Quat
		{ Variant::QUAT, "length", "", "[]", "float", true },
		{ Variant::QUAT, "length_squared", "", "[]", "float", true },
		{ Variant::QUAT, "normalized", "", "[]", "Quat", true },
		{ Variant::QUAT, "is_normalized", "", "[]", "bool", true },
		{ Variant::QUAT, "is_equal_approx", "Quat", "[]", "bool", true },
		{ Variant::QUAT, "inverse", "", "[]", "Quat", true },
		{ Variant::QUAT, "dot", "Quat", "[]", "float", true },
		{ Variant::QUAT, "xform", "Vector3", "[]", "Vector3", true },
		{ Variant::QUAT, "slerp", "Quat,float", "[]", "Quat", true },
		{ Variant::QUAT, "slerpni", "Quat,float", "[]", "Quat", true },
		{ Variant::QUAT, "cubic_slerp", "Quat,Quat,Quat,float", "[]", "Quat", true },
		{ Variant::QUAT, "get_euler", "", "[]", "Vector3", true },
		{ Variant::QUAT, "set_euler", "Vector3", "[]", "Nil", false },
		{ Variant::QUAT, "set_axis_angle", "Vector3,float", "[]", "Nil", false },
		// Transform2D
		{ Variant::TRANSFORM2D, "inverse", "", "[]", "Transform2D", true },
		{ Variant::TRANSFORM2D, "affine_inverse", "", "[]", "Transform2D", true },
		{ Variant::TRANSFORM2D, "get_rotation", "", "[]", "float", true },
		{ Variant::TRANSFORM2D, "get_origin", "", "[]", "Vector2", true },
		{ Variant::TRANSFORM2D, "get_scale", "", "[]", "Vector2", true },
		{ Variant::TRANSFORM2D, "orthonormalized", "", "[]", "Transform2D", true },
		{ Variant::TRANSFORM2D, "rotated", "float", "[]", "Transform2D", true },
		{ Variant::TRANSFORM2D, "scaled", "Vector2", "[]", "Transform2D", true },
		{ Variant::TRANSFORM2D, "translated", "Vector2", "[]", "Transform2D", true },
		{ Variant::TRANSFORM2D, "xform", "Nil", "[]", "Nil", true },
		{ Variant::TRANSFORM2D, "xform_inv", "Nil", "[]", "Nil", true },
		{ Variant::TRANSFORM2D, "basis_xform", "Vector2", "[]", "Vector2", true },
		{ Variant::TRANSFORM2D, "basis_xform_inv", "Vector2", "[]", "Vector2", true },
		{ Variant::TRANSFORM2D, "interpolate_with", "Transform2D,float", "[]", "Transform2D", true },
		{ Variant::TRANSFORM2D, "is_equal_approx", "Transform2D", "[]", "bool", true },
		// Color
		{ Variant::COLOR, "to_argb32", "", "[]", "int", true },
		{ Variant::COLOR, "to_abgr32", "", "[]", "int", true },
		{ Variant::COLOR, "to_rgba32", "", "[]", "int", true },
		{ Variant::COLOR, "to_argb64", "", "[]", "int", true },
		{ Variant::COLOR, "to_abgr64", "", "[]", "int", true },
		{ Variant::COLOR, "to_rgba64", "", "[]", "int", true },
		{ Variant::COLOR, "gray", "", "[]", "float", true },
		{ Variant::COLOR, "inverted", "", "[]", "Color", true },
		{ Variant::COLOR, "contrasted", "", "[]", "Color", true },
		{ Variant::COLOR, "linear_interpolate", "Color,float", "[]", "Color", true },
		{ Variant::COLOR, "blend", "Color", "[]", "Color", true },
		{ Variant::COLOR, "lightened", "float", "[]", "Color", true },
		{ Variant::COLOR, "darkened", "float", "[]", "Color", true },
		{ Variant::COLOR, "to_html", "bool", "[True]", "String", true },
		{ Variant::COLOR, "from_hsv", "float,float,float,float", "[1]", "Color", true },
		{ Variant::COLOR, "is_equal_approx", "Color", "[]", "bool", true },
		// NodePath
		{ Variant::NODE_PATH, "is_empty", "", "[]", "bool", true },
		{ Variant::NODE_PATH, "get_as_property_path", "", "[]", "NodePath", true },
		{ Variant::NODE_PATH, "get_concatenated_subnames", "", "[]", "String", true },
		{ Variant::NODE_PATH, "get_subname", "int", "[]", "String", true },
		{ Variant::NODE_PATH, "get_subname_count", "", "[]", "int", true },
		{ Variant::NODE_PATH, "get_name", "int", "[]", "String", true },
		{ Variant::NODE_PATH, "get_name_count", "", "[]", "int", true },
		{ Variant::NODE_PATH, "is_absolute", "", "[]", "bool", true },
		// RID
		{ Variant::_RID, "get_id", "", "[]", "int", true },
		// Basis
		{ Variant::BASIS, "inverse", "", "[]", "Basis", true },
		{ Variant::BASIS, "transposed", "", "[]", "Basis", true },
		{ Variant::BASIS, "orthonormalized", "", "[]", "Basis", true },
		{ Variant::BASIS, "determinant", "", "[]", "float", true },
		{ Variant::BASIS, "rotated", "Vector3,float", "[]", "Basis", true },
		{ Variant::BASIS, "scaled", "Vector3", "[]", "Basis", true },
		{ Variant::BASIS, "get_scale", "", "[]", "Vector3", true },
		{ Variant::BASIS, "get_euler", "", "[]", "Vector3", true },
		{ Variant::BASIS, "tdotx", "Vector3", "[]", "float", true },
		{ Variant::BASIS, "tdoty", "Vector3", "[]", "float", true },
		{ Variant::BASIS, "tdotz", "Vector3", "[]", "float", true },
		{ Variant::BASIS, "xform", "Vector3", "[]", "Vector3", true },
		{ Variant::BASIS, "xform_inv", "Vector3", "[]", "Vector3", true },
		{ Variant::BASIS, "get_orthogonal_index", "", "[]", "int", true },
		{ Variant::BASIS, "slerp", "Basis,float", "[]", "Basis", true },
		{ Variant::BASIS, "is_equal_approx", "Basis,float", "[0.00001]", "bool", true },
		{ Variant::BASIS, "get_rotation_quat", "", "[]", "Quat", true },
		// Transform
		{ Variant::TRANSFORM, "inverse", "", "[]", "Transform", true },
		{ Variant::TRANSFORM, "affine_inverse", "", "[]", "Transform", true },
		{ Variant::TRANSFORM, "orthonormalized", "", "[]", "Transform", true },
		{ Variant::TRANSFORM, "rotated", "Vector3,float", "[]", "Transform", true },
		{ Variant::TRANSFORM, "scaled", "Vector3", "[]", "Transform", true },
		{ Variant::TRANSFORM, "translated", "Vector3", "[]", "Transform", true },
		{ Variant::TRANSFORM, "looking_at", "Vector3,Vector3", "[]", "Transform", true },
		{ Variant::TRANSFORM, "interpolate_with", "Transform,float", "[]", "Transform", true },
		{ Variant::TRANSFORM, "is_equal_approx", "Transform", "[]", "bool", true },
		{ Variant::TRANSFORM, "xform", "Nil", "[]", "Nil", true },
		{ Variant::TRANSFORM, "xform_inv", "Nil", "[]", "Nil", true },
};

// Turns a list of argument types into the form used in the table: Vector2 followed by float gives
// "Vector2,float", and an empty list gives "", which is what rows without arguments hold.
std::string type_names(const Vector<Variant::Type> &p_types) {
	std::string out;
	for (int i = 0; i < p_types.size(); i++) {
		// The comma goes in front of each name but the first, so none is left at the end. The name
		// passes through utf8() to become a std::string, which is what makes the + join text here.
		out += (i ? "," : "") + utf8(Variant::get_type_name(p_types[i]));
	}
	return out;
}

} // namespace

TEST(VariantCallRowsTable, MathColorNodePathAndRidRows) {
	// Indexed by the type's number and zeroed by the braces. A zero left after the first loop
	// means that the table has no row for that type.
	int per_type[Variant::VARIANT_MAX] = {};
	for (const Row &row : rows) {
		// Names the row in each failure message, as in "Vector2.angle". Without it a mismatch
		// would show two signatures but not the method they belong to, since all rows share the
		// same few checks.
		SCOPED_TRACE(utf8(Variant::get_type_name(row.type)) + "." + row.name);
		// Counts rows, not methods found, so the figure is what the table claims for the type. The
		// second loop holds it against what Variant lists.
		per_type[row.type]++;
		// Fatal, unlike the checks after it: the questions below make sense only for a method that
		// exists. The first unknown name ends the whole test, so later rows and the count
		// comparison are not reached until it is put right.
		ASSERT_TRUE(Variant::has_builtin_method(row.type, row.name));
		// One side is a std::string, so this compares characters and not pointers. A wrong type, a
		// wrong order and a missing argument all show up as a difference in the text.
		EXPECT_EQ(type_names(Variant::get_builtin_argument_types(row.type, row.name)), row.arguments);
		// The defaults arrive as a vector of values and are wrapped in a Variant to get the
		// bracketed text of an array. Comparing text means that the printed form matters: the
		// tolerance of Plane.has_point has to print as 0.00001.
		EXPECT_EQ(text(Variant(Variant::get_builtin_default_arguments(row.type, row.name))), row.defaults);
		// Starts as the opposite of the expected value, so a call that never writes the flag
		// fails. For Quat.set_euler the row says false, the variable starts as true, and just a
		// real write can make it match.
		bool returns = !row.returns;
		// This call also fills in returns through the pointer, so it has to run before the check
		// of the flag below.
		EXPECT_EQ(utf8(Variant::get_type_name(Variant::get_builtin_return_type(row.type, row.name, &returns))),
				row.return_type);
		EXPECT_EQ(returns, row.returns);
		// There is no column for this, as the same answer is expected of each row. That includes
		// Quat.set_euler and Quat.set_axis_angle, whose names suggest a change to the value, so
		// the flag cannot be worked out from a name.
		EXPECT_TRUE(Variant::is_builtin_method_const(row.type, row.name));
	}
	// No method beyond the rows.
	for (int type = 0; type < Variant::VARIANT_MAX; type++) {
		// Types without a row are passed over, not expected to be empty. A type can therefore have
		// built-in methods and no rows here, as the pool arrays do, without failing this test. The
		// first row added for a type switches on the full count for it.
		if (per_type[type]) {
			// Created anew for each type, so its size is the count for that type alone.
			List<MethodSignature> methods;
			Variant::get_builtin_method_list(Variant::Type(type), &methods);
			// The first loop has shown that each row names a method that exists. If the names
			// within a type are distinct, equal counts then mean that the table and the
			// registration hold the same set. RID has one row, so its list must have one entry;
			// NodePath has eight and Transform eleven. The message adds the type name because the
			// trace set in the first loop no longer applies, and the check is not fatal, so each
			// type that is out of step is reported in one run.
			EXPECT_EQ(methods.size(), per_type[type]) << utf8(Variant::get_type_name(Variant::Type(type)));
		}
	}
}
