/*
 * Pins down the exact text that Variant values turn into, from scalars through nested containers.
 * Values go through text() and the whole result is compared, so a changed space, bracket or digit
 * shows up as a failure. The container tests build shared, cyclic or very deep structures, because
 * the writer remembers which containers it has met and abbreviates them. Tests that build a cycle
 * clear it again before they end.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/color.h"
#include "core/list.h"
#include "core/math/aabb.h"
#include "core/math/basis.h"
#include "core/math/plane.h"
#include "core/math/quat.h"
#include "core/math/rect2.h"
#include "core/math/transform.h"
#include "core/math/transform_2d.h"
#include "core/node_path.h"
#include "core/rid.h"
#include "tests/core/variant_test_support.h"
#include "tests/test_utils.h"

TEST(VariantText, ScalarsAndMathValues) {
	struct Case {
		Variant value;
		const char *expected;
	};
	// Fractions show at most six decimals here: 1.0 / 3.0 gives 0.333333 and 1e-7 drops to 0,
	// while negative zero keeps its sign. A string on its own gets no quotes or escapes.
	const Case cases[] = {
		{ Variant(), "Null" },
		{ true, "True" },
		{ false, "False" },
		{ -7, "-7" },
		{ int64_t(INT64_MIN), "-9223372036854775808" },
		{ 3.0, "3" },
		{ 2.5, "2.5" },
		{ 1.0 / 3.0, "0.333333" },
		{ 1e-7, "0" },
		{ -0.0, "-0" },
		{ 0.1f, "0.1" },
		{ "a, \"quoted\" text", "a, \"quoted\" text" },
		{ Vector2(1, 2), "(1, 2)" },
		{ Rect2(1, 2, 3, 4.5), "(1, 2, 3, 4.5)" },
		{ Vector3(1, 2.5, 0), "(1, 2.5, 0)" },
		{ Transform2D(), "((1, 0), (0, 1), (0, 0))" },
		{ Plane(1, 2, 3, 4), "1, 2, 3, 4" },
		{ Quat(), "(0, 0, 0, 1)" },
		{ AABB(), "0, 0, 0 - 0, 0, 0" },
		{ AABB(Vector3(1, 2, 3), Vector3(4, 5, 6)), "1, 2, 3 - 4, 5, 6" },
		{ Basis(), "((1, 0, 0), (0, 1, 0), (0, 0, 1))" },
		{ Transform(), "1, 0, 0, 0, 1, 0, 0, 0, 1 - 0, 0, 0" },
		{ Color(1, 0.5, 0, 1), "1,0.5,0,1" },
		{ NodePath("/a/b:c"), "/a/b:c" },
		{ RID(), "[RID]" },
		{ Variant(static_cast<Object *>(nullptr)), "[Object:null]" },
	};
	for (const Case &c : cases) {
		// Rows carry no name, so a failure prints the value's type name instead.
		EXPECT_EQ(text(c.value), c.expected) << utf8(Variant::get_type_name(c.value.get_type()));
	}
}

TEST(VariantText, PooledArrays) {
	// Byte and color arrays give only their type name, so filled and empty byte arrays read the
	// same.
	EXPECT_EQ(text(make_pool<uint8_t>({ 1, 2 })), "[PoolByteArray]");
	EXPECT_EQ(text(PoolByteArray()), "[PoolByteArray]");
	EXPECT_EQ(text(PoolIntArray()), "[]");
	EXPECT_EQ(text(make_pool<int>({ 1, -2 })), "[1, -2]");
	EXPECT_EQ(text(make_pool<real_t>({ 0.5f, 2.0f })), "[0.5, 2]");
	EXPECT_EQ(text(make_pool<String>({ "a", "b c" })), "[a, b c]");
	EXPECT_EQ(text(make_pool<Vector2>({ Vector2(1, 2), Vector2(3, 4) })), "[(1, 2), (3, 4)]");
	EXPECT_EQ(text(make_pool<Vector3>({ Vector3(1, 2, 3) })), "[(1, 2, 3)]");
	EXPECT_EQ(text(make_pool<Color>({ Color(1, 0, 0) })), "[PoolColorArray]");
}

TEST(VariantText, ObjectsByTheirOwnText) {
	PlainObject *object = new_object<PlainObject>();
	const Variant v = object;
	EXPECT_EQ(text(v), "[PlainObject:" + std::to_string(object->get_instance_id()) + "]");
	// The variant still refers to the object after this, and its text must report the deletion.
	// The id is read above, while the object is alive.
	free_object(object);
	EXPECT_EQ(text(v), "[Deleted Object]");

	Ref<CountedProbe> counted(new_object<CountedProbe>());
	EXPECT_EQ(text(counted), "[CountedProbe:" + std::to_string(counted->get_instance_id()) + "]");
}

TEST(VariantText, DictionaryPairsSortByKeyText) {
	Dictionary d;
	d["b"] = 1;
	d["a"] = 2;
	d[10] = 3;
	// Keys are ordered as text, so the integer 10 comes before "a" although it was inserted last.
	EXPECT_EQ(text(d), "{10:3, a:2, b:1}");
	EXPECT_EQ(text(Dictionary()), "{}");

	// Equal key texts keep their insertion order while there are at most 16 pairs.
	Dictionary same_text;
	same_text[1] = "int";
	same_text["1"] = "string";
	EXPECT_EQ(text(same_text), "{1:int, 1:string}");

	// More than 16 pairs go through the full sort.
	Dictionary many;
	// Inserted from 't' down to 'a', the reverse of the expected order, so unsorted output cannot
	// pass.
	for (int i = 19; i >= 0; i--) {
		many[String::chr('a' + i)] = i;
	}
	std::string expected = "{";
	for (int i = 0; i < 20; i++) {
		expected += (i ? ", " : "") + std::string(1, char('a' + i)) + ":" + std::to_string(i);
	}
	expected += "}";
	EXPECT_EQ(text(many), expected);
}

TEST(VariantText, ContainersMetAgainAreAbbreviated) {
	// An array that holds itself.
	Array self;
	self.push_back(1);
	self.push_back(Variant());
	self[1] = self;
	EXPECT_EQ(text(self), "[1, [...]]");
	// Undoes the cycle so the array no longer refers to itself when the test ends.
	self[1] = Variant();

	// The same array twice: written in full only the first time.
	const Array one = make_array({ 1 });
	EXPECT_EQ(text(make_array({ one, one })), "[[1], [...]]");

	// All empty containers share the null identity.
	EXPECT_EQ(text(make_array({ Array(), Array() })), "[[], [...]]");
	// The brackets follow the container being abbreviated, not the one met first.
	EXPECT_EQ(text(make_array({ Array(), Dictionary() })), "[[], {...}]");

	// A dictionary that holds itself as a value.
	Dictionary d;
	d["me"] = d;
	EXPECT_EQ(text(d), "{me:{...}}");
	d.clear();

	// The caller's own visited list.
	List<const void *> visited;
	// Listing the id beforehand makes the array count as met, although nothing of it has been
	// written.
	visited.push_back(one.id());
	EXPECT_EQ(utf8(Variant(one).to_string_guarded(visited)), "[...]");
}

// Nesting deeper than the limit is cut off with a report instead of exhausting the stack.
TEST(VariantText, DeepNestingStopsAtTheLimit) {
	const int depth = Variant::MAX_RECURSION_DEPTH + 10;
	Array outer;
	Array level = outer;
	for (int i = 0; i < depth; i++) {
		Array inner = make_array({ i });
		// Array copies share their contents, so filling inner through level on the next pass also
		// extends what outer holds: [[0, [1, [2, ...
		level.push_back(inner);
		level = inner;
	}
	ReportCapture capture;
	const std::string written = text(outer);
	// Each level holds a single nested array, so the limit is reached once and gives one report.
	EXPECT_EQ(capture.count(), 1u);
	EXPECT_NE(written.find("[...]"), std::string::npos);
	EXPECT_EQ(written.substr(0, 7), "[[0, [1");
}
