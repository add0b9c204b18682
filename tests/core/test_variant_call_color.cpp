/*
 * Runs built-in value methods through Variant's by-name dispatch and compares what comes back as
 * text. A row for run_pure_cases holds a receiver, a method name, the arguments and the expected
 * result; run_method_cases adds the receiver's text after the call and the expected error report.
 * Where text would hide a type, an exact float or a warning, a test uses call_method and inspects
 * the value. The last test walks the method tables of all Variant types, so adding a built-in
 * method means updating its numbers.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/color.h"
#include "core/node_path.h"
#include "core/rid.h"
#include "tests/core/variant_call_test_support.h"

// Color, NodePath and RID methods called by name, as a script calls them.

namespace {

Variant color(float p_r, float p_g, float p_b, float p_a = 1.0f) {
	return Color(p_r, p_g, p_b, p_a);
}

} // namespace

// The method name gives the field order from the highest bits down: red in argb32 is 0xFFFF0000,
// or 4294901760, and in rgba32 0xFF0000FF, or 4278190335. The 64-bit forms use 16 bits per
// component and read as signed, so red in argb64, 0xFFFFFFFF00000000, is -4294967296. NaN packs as
// 0.
TEST(VariantCallColor, PackedForms) {
	const Variant white = color(1, 1, 1);
	const Variant red = color(1, 0, 0);
	run_pure_cases({
			// 32-bit forms are unsigned; 64-bit forms are the raw bits.
			{ white, "to_rgba32", {}, "4294967295" },
			{ white, "to_rgba64", {}, "-1" },
			{ red, "to_argb32", {}, "4294901760" },
			{ red, "to_abgr32", {}, "4278190335" },
			{ red, "to_rgba32", {}, "4278190335" },
			{ red, "to_argb64", {}, "-4294967296" },
			{ red, "to_abgr64", {}, "-281474976645121" },
			{ color(0, 0, 1, 0), "to_rgba64", {}, "4294901760" },
			// 0.5 scales to 127.5, which rounds half away from zero.
			{ color(0.5f, 0, 0, 0), "to_rgba32", {}, "2147483648" },
			// Components outside 0..1 clamp; they never spill into the neighbouring field.
			{ color(1.5f, -0.1f, 0, 0), "to_rgba32", {}, "4278190080" },
			{ color(0, 2, 0, -3), "to_argb32", {}, "65280" },
			{ color(0, NAN, 0, 1), "to_rgba32", {}, "255" },
			{ color(0, 0, 7, 0), "to_abgr64", {}, "281470681743360" },
	});
}

// Alpha is written first, and leaving the argument out means true. Rounding matches the packed
// forms: 0.1 scales to 25.5 and gives 1a.
TEST(VariantCallColor, Html) {
	run_pure_cases({
			{ color(1, 0.5f, 0), "to_html", { false }, "ff8000" },
			{ color(1, 0.5f, 0), "to_html", { true }, "ffff8000" },
			{ color(1, 0.5f, 0), "to_html", {}, "ffff8000" },
			{ color(1.5f, -0.1f, 0.2f, 0.1f), "to_html", {}, "1aff0033" },
			{ color(1e10f, NAN, 0, 1), "to_html", { false }, "ff0000" },
	});
}

// contrasted adds a half and wraps above one, so 0.75 becomes 0.25, but -0.75 becomes -0.25 and
// stays negative. Nothing clamps here: lightened by -1 takes 0.2 to 0.2 - 0.8 = -0.6, and a weight
// of 2 extrapolates. In blend the receiver is the bottom colour; if both alphas are zero the
// result is zero throughout.
TEST(VariantCallColor, Adjustments) {
	run_pure_cases({
			{ color(0.5f, 0.75f, 1, 0.3f), "contrasted", {}, "0,0.25,0.5,0.3" },
			{ color(-0.75f, 0, 0), "contrasted", {}, "-0.25,0.5,0.5,1" },
			{ color(0.2f, 0.4f, 1, 0.5f), "inverted", {}, "0.8,0.6,0,0.5" },
			{ color(0.2f, 0.4f, 0.6f), "lightened", { 1 }, "1,1,1,1" },
			{ color(0.2f, 0.4f, 0.6f), "darkened", { 1 }, "0,0,0,1" },
			{ color(0.2f, 0.4f, 0.6f), "lightened", { -1 }, "-0.6,-0.2,0.2,1" },
			{ color(0, 0, 0, 0), "linear_interpolate", { color(1, 1, 1, 1), 2 }, "2,2,2,2" },
			// Composition: an opaque top colour hides the bottom one, a clear one shows it.
			{ color(0.2f, 0.4f, 0.6f, 0.5f), "blend", { color(1, 0, 0, 1) }, "1,0,0,1" },
			{ color(0.2f, 0.4f, 0.6f, 0), "blend", { color(1, 0, 0, 0) }, "0,0,0,0" },
			{ color(0.2f, 0.4f, 0.6f, 0.5f), "blend", { color(1, 0, 0, 0) }, "0.2,0.4,0.6,0.5" },
			{ color(0, 0, 0, 1), "blend", { color(1, 1, 1, 0.5f) }, "0.5,0.5,0.5,1" },
			// A Color argument may be HTML text or 0xRRGGBBAA.
			{ color(0, 0, 0, 0), "blend", { "#ff0000" }, "1,0,0,1" },
			{ color(0, 0, 0, 0), "blend", { 0x00FF00FF }, "0,1,0,1" },
			{ color(1, 0, 0), "is_equal_approx", { color(1.000009f, 0, 0) }, "True" },
			{ color(1, 0, 0), "is_equal_approx", { color(1, 0.00002f, 0) }, "False" },
	});
}

// The receiver contributes nothing, not even its alpha: an omitted fourth argument gives 1, not
// 0.4. Hue is counted in turns, so 2.25 acts as 0.25.
TEST(VariantCallColor, FromHsv) {
	const Variant any = color(0.1f, 0.2f, 0.3f, 0.4f);
	run_pure_cases({
			{ any, "from_hsv", { 0.5, 1, 1 }, "0,1,1,1" },
			{ any, "from_hsv", { 1, 1, 1 }, "1,0,0,1" },
			{ any, "from_hsv", { 0.3, 0, 0.4, 0.5 }, "0.4,0.4,0.4,0.5" },
			// A negative hue is the same turn as its positive remainder.
			{ any, "from_hsv", { -0.25, 1, 1 }, "0.5,0,1,1" },
			{ any, "from_hsv", { -1.75, 1, 1 }, "0.5,1,0,1" },
			{ any, "from_hsv", { 0.75, 1, 1 }, "0.5,0,1,1" },
			{ any, "from_hsv", { 2.25, 1, 0.5 }, "0.25,0.5,0,1" },
	});
	Variant nan_hue = any;
	// With a NaN hue just the alpha is pinned down; the other components are left open.
	const Color c = call_method(nan_hue, "from_hsv", { NAN, 1, 1 });
	EXPECT_EQ(c.a, 1.0f);
}

TEST(VariantCallColor, GrayWarnsOnce) {
	// The capture has to exist before the first call, or the one-time warning would go unseen.
	ReportCapture capture;
	Variant c = color(0.3f, 0.6f, 0.9f);
	EXPECT_FLOAT_EQ(float(double(call_method(c, "gray"))), 0.6f);
	// The expected mean is summed in float and then widened, because the comparison is exact and a
	// sum in double could differ in the last digits.
	EXPECT_EQ(double(call_method(c, "gray")), double((0.3f + 0.6f + 0.9f) / 3.0f));
	// Another test may have made the first call of the process.
	ASSERT_LE(capture.count(), 1u);
	if (capture.count() == 1u) {
		EXPECT_EQ(capture.last().function, "gray");
		EXPECT_EQ(capture.last().condition, "This method has been deprecated and will be removed in the future.");
		EXPECT_EQ(capture.last().message,
				"'Color.gray()' is deprecated and will be removed in a future version. Use 'Color.v' for a better "
				"grayscale approximation.");
	}
}

// The leading slash makes the path absolute; root and a are names, b and c subnames. The property
// path joins the names with a slash into one first subname, leaving no names and three subnames.
TEST(VariantCallNodePath, Parts) {
	const Variant path = NodePath("/root/a:b:c");
	run_pure_cases({
			{ path, "is_absolute", {}, "True" },
			{ path, "is_empty", {}, "False" },
			{ path, "get_name_count", {}, "2" },
			{ path, "get_subname_count", {}, "2" },
			{ path, "get_name", { 1 }, "a" },
			{ path, "get_subname", { 0 }, "b" },
			{ path, "get_concatenated_subnames", {}, "b:c" },
			{ path, "get_as_property_path", {}, ":root/a:b:c" },
			{ NodePath("x"), "get_as_property_path", {}, ":x" },
			{ NodePath(":p"), "get_as_property_path", {}, ":p" },
	});
	Variant self = path;
	const Variant property = call_method(self, "get_as_property_path");
	EXPECT_EQ(property.get_type(), Variant::NODE_PATH);
	const NodePath p = property;
	EXPECT_FALSE(p.is_absolute());
	EXPECT_EQ(p.get_name_count(), 0);
	EXPECT_EQ(p.get_subname_count(), 3);
	EXPECT_EQ(String(p.get_subname(0)), String("root/a"));
	// Names come back to the caller as plain strings.
	EXPECT_EQ(call_method(self, "get_name", { 0 }).get_type(), Variant::STRING);
}

TEST(VariantCallNodePath, EmptyPathsAndBadIndices) {
	const Variant empty = NodePath();
	const Variant path = NodePath("a:b:c");
	run_pure_cases({
			{ empty, "is_empty", {}, "True" },
			{ empty, "is_absolute", {}, "False" },
			{ empty, "get_name_count", {}, "0" },
			{ empty, "get_subname_count", {}, "0" },
			{ empty, "get_as_property_path", {}, "" },
	});
	// A bad index returns an empty string, reports, and leaves the path unchanged. An empty path
	// fails on its missing data before any index is looked at.
	run_method_cases({
			{ empty, "get_name", { 0 }, "", "", "Condition \"!data\" is true. Returned: StringName()" },
			{ empty, "get_subname", { 0 }, "", "", "Condition \"!data\" is true. Returned: StringName()" },
			{ empty, "get_concatenated_subnames", {}, "", "", "Condition \"!data\" is true. Returned: StringName()" },
			{ path, "get_subname", { -1 }, "", "a:b:c", "Index p_idx = -1 is out of bounds (data->subpath.size() = 2)." },
			{ path, "get_subname", { 2 }, "", "a:b:c", "Index p_idx = 2 is out of bounds (data->subpath.size() = 2)." },
			{ path, "get_name", { 1 }, "", "a:b:c", "Index p_idx = 1 is out of bounds (data->path.size() = 1)." },
	});
}

TEST(VariantCallRID, Id) {
	run_pure_cases({ { RID(), "get_id", {}, "0" } });
	// Comes before make_rid, whose ids must be above 0, the id of a null RID.
	RID_OwnerBase::init_rid();
	RID_Owner<RID_Data> owner;
	RID_Data data;
	Variant value = owner.make_rid(&data);
	EXPECT_GT(data.get_id(), 0u);
	EXPECT_EQ(call_method(value, "get_id").operator int64_t(), int64_t(data.get_id()));
	// The owner holds a pointer to data, which is destroyed before the owner, so the handle is
	// released here first.
	owner.free(value);
}

TEST(VariantCallColorTable, AllValueTypesHaveTheirMethods) {
	struct Count {
		Variant::Type type;
		int methods;
	};
	const Count counts[] = {
		{ Variant::STRING, 83 }, { Variant::VECTOR2, 33 }, { Variant::RECT2, 13 }, { Variant::VECTOR3, 33 },
		{ Variant::TRANSFORM2D, 15 }, { Variant::PLANE, 11 }, { Variant::QUAT, 14 }, { Variant::AABB, 22 },
		{ Variant::BASIS, 17 }, { Variant::TRANSFORM, 11 }, { Variant::COLOR, 16 }, { Variant::NODE_PATH, 8 },
		{ Variant::_RID, 1 }, { Variant::DICTIONARY, 11 }, { Variant::ARRAY, 31 }, { Variant::POOL_BYTE_ARRAY, 16 },
		{ Variant::POOL_INT_ARRAY, 10 }, { Variant::POOL_REAL_ARRAY, 10 }, { Variant::POOL_STRING_ARRAY, 11 },
		{ Variant::POOL_VECTOR2_ARRAY, 10 }, { Variant::POOL_VECTOR3_ARRAY, 10 }, { Variant::POOL_COLOR_ARRAY, 10 },
	};
	int total = 0;
	int with_defaults = 0;
	int not_const = 0;
	for (int type = 0; type < Variant::VARIANT_MAX; type++) {
		List<MethodSignature> methods;
		Variant::get_builtin_method_list(Variant::Type(type), &methods);
		// A type missing from the table is expected to have no methods at all.
		int expected = 0;
		for (const Count &c : counts) {
			if (c.type == type) {
				expected = c.methods;
			}
		}
		EXPECT_EQ(methods.size(), expected) << utf8(Variant::get_type_name(Variant::Type(type)));
		total += methods.size();
		for (const List<MethodSignature>::Element *e = methods.front(); e; e = e->next()) {
			// The negated tests add 0 or 1, so these count methods, not arguments.
			with_defaults += !e->get().default_arguments.empty();
			not_const += !(e->get().flags & METHOD_FLAG_CONST);
		}
	}
	// This is the sum of the table above, so the two change together.
	EXPECT_EQ(total, 396);
	EXPECT_EQ(with_defaults, 28);
	EXPECT_EQ(not_const, 17);
	EXPECT_EQ(text(Variant(Variant::get_builtin_default_arguments(Variant::COLOR, "from_hsv"))), "[1]");
	EXPECT_EQ(text(Variant(Variant::get_builtin_default_arguments(Variant::COLOR, "to_html"))), "[True]");
}
