#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "core/color.h"
#include "core/math/aabb.h"
#include "core/math/basis.h"
#include "core/math/plane.h"
#include "core/math/quat.h"
#include "core/math/rect2.h"
#include "core/math/transform.h"
#include "core/math/transform_2d.h"
#include "core/node_path.h"
#include "tests/core/variant_test_helpers.h"

namespace {

struct InterpCase {
	Variant a;
	Variant b;
	float c;
	Variant expected;
};

Variant blend(const Variant &p_a, const Variant &p_b, float p_c) {
	Variant out = "stale";
	Variant::interpolate(p_a, p_b, p_c, out);
	return out;
}

} // namespace

TEST(VariantInterp, CasesByType) {
	Dictionary dict;
	const std::vector<InterpCase> cases = {
		// Ints: the sum truncated toward zero.
		{ 0, 10, 0.25f, 2 },
		{ 0, 10, -0.25f, -2 },
		{ 5, -5, 0.25f, 2 },
		{ 10, 0, 1.0f, 0 },
		{ 3, 3, 0.7f, 3 },
		// Mixed numbers give a float, from 32-bit arithmetic; anything else mixed gives a.
		{ 1, 2.0, 0.5f, 1.5 },
		{ 1.0, 3, 0.25f, 1.5 },
		{ 1, "s", 0.5f, 1 },
		{ "s", 1, 0.5f, "s" },
		// Floats keep single precision.
		{ 0.1, 0.2, 0.5f, 0.15000000596046448 },
		{ 0.0, 1.0, 2.0f, 2.0 },
		// Typewriter strings.
		{ "", "abcdefgh", 0.5f, "abcd" },
		{ "abc", "xyz", 0.5f, "ayz" },
		{ "abcd", "", 1.5f, "" },
		{ "abcd", "", 0.5f, "ab" },
		{ "ab", "wxyz", 1.0f, "abyz" },
		{ "ab", "wx", 2.0f, "ax" },
		{ "", "abcd", 2.0f, "abcd    " },
		// Components in 32-bit floats.
		{ Vector2(0, 0), Vector2(2, 4), 0.5f, Vector2(1, 2) },
		{ Vector3(0, 0, 0), Vector3(2, 4, 6), 1.5f, Vector3(3, 6, 9) },
		{ Rect2(0, 0, 2, 2), Rect2(2, 2, 4, 4), 0.5f, Rect2(1, 1, 3, 3) },
		{ ::AABB(Vector3(), Vector3(2, 2, 2)), ::AABB(Vector3(2, 2, 2), Vector3(4, 4, 4)), 0.5f, ::AABB(Vector3(1, 1, 1), Vector3(3, 3, 3)) },
		{ Color(0, 0, 0, 0), Color(1, 0.5, 0.25, 1), 0.5f, Color(0.5, 0.25, 0.125, 0.5) },
		// Rotations and transforms through their own interpolation.
		{ Quat(), Quat(), 0.5f, Quat() },
		{ Transform2D(), Transform2D(1, 0, 0, 1, 4, 2), 0.5f, Transform2D(1, 0, 0, 1, 2, 1) },
		{ Transform(), Transform(Basis(), Vector3(2, 4, 6)), 0.5f, Transform(Basis(), Vector3(1, 2, 3)) },
		{ Basis(), Basis(), 0.3f, Basis() },
		// Pooled arrays element by element.
		{ make_pool<int>({ 0, 10 }), make_pool<int>({ 10, 20 }), 0.5f, make_pool<int>({ 5, 15 }) },
		{ make_pool<real_t>({ 0, 1 }), make_pool<real_t>({ 1, 3 }), 0.5f, make_pool<real_t>({ 0.5, 2 }) },
		{ make_pool<Vector2>({ Vector2() }), make_pool<Vector2>({ Vector2(2, 2) }), 0.5f, make_pool<Vector2>({ Vector2(1, 1) }) },
		{ make_pool<Vector3>({ Vector3() }), make_pool<Vector3>({ Vector3(2, 2, 2) }), 0.25f, make_pool<Vector3>({ Vector3(0.5, 0.5, 0.5) }) },
		{ make_pool<Color>({ Color(0, 0, 0, 0) }), make_pool<Color>({ Color(1, 1, 1, 1) }), 0.5f, make_pool<Color>({ Color(0.5, 0.5, 0.5, 0.5) }) },
		{ make_pool<int>({ 1 }), make_pool<int>({ 1, 2 }), 0.5f, make_pool<int>({ 1 }) },
		{ PoolIntArray(), PoolIntArray(), 0.5f, PoolIntArray() },
		// Types without values in between give the first value.
		{ Variant(), Variant(), 0.5f, Variant() },
		{ true, false, 0.9f, true },
		{ Plane(Vector3(0, 1, 0), 1), Plane(Vector3(1, 0, 0), 2), 0.5f, Plane(Vector3(0, 1, 0), 1) },
		{ NodePath("a"), NodePath("b"), 0.5f, NodePath("a") },
		{ make_pool<uint8_t>({ 0 }), make_pool<uint8_t>({ 255 }), 0.5f, make_pool<uint8_t>({ 0 }) },
		{ make_pool<String>({ "a" }), make_pool<String>({ "b" }), 0.5f, make_pool<String>({ "a" }) },
		{ make_array({ 1 }), make_array({ 2 }), 0.5f, make_array({ 1 }) },
		// Two dictionaries give the first as well, not whatever the destination held.
		{ dict, Dictionary(), 0.5f, dict },
	};

	for (size_t i = 0; i < cases.size(); i++) {
		const InterpCase &c = cases[i];
		SCOPED_TRACE(::testing::Message() << "case " << i << ": " << text(c.a) << " to " << text(c.b) << " by " << c.c);
		EXPECT_TRUE(SameValue(blend(c.a, c.b, c.c), c.expected));
	}
}

// 64-bit ints blend in 64-bit arithmetic: values beyond 2^31 (or 2^53) come back right
// and a sum beyond the int range stops at its end instead of wrapping.
TEST(VariantInterp, WideIntegers) {
	const int64_t big = int64_t(1) << 40;
	EXPECT_TRUE(SameValue(blend(0, big, 0.5f), big / 2));
	EXPECT_TRUE(SameValue(blend(int64_t(3000000000LL), int64_t(3000000010LL), 0.5f), int64_t(3000000005LL)));
	const int64_t odd = (int64_t(1) << 60) + 1;
	EXPECT_TRUE(SameValue(blend(odd, odd, 0.3f), odd));
	EXPECT_TRUE(SameValue(blend(odd, odd + 10, 0.0f), odd));
	EXPECT_TRUE(SameValue(blend(int64_t(INT64_MIN), int64_t(INT64_MAX), 0.5f), 0));
	EXPECT_TRUE(SameValue(blend(0, int64_t(INT64_MAX), 4.0f), int64_t(INT64_MAX)));
	EXPECT_TRUE(SameValue(blend(0, int64_t(INT64_MAX), -4.0f), int64_t(INT64_MIN)));
	EXPECT_TRUE(SameValue(blend(7, 9, std::numeric_limits<float>::quiet_NaN()), 7));
	// Pooled ints stay within 32 bits.
	EXPECT_TRUE(SameValue(blend(make_pool<int>({ 0 }), make_pool<int>({ INT32_MAX }), 3.0f), make_pool<int>({ INT32_MAX })));
}

// Results that are the first value share its storage; blended pooled arrays are new.
TEST(VariantInterp, SharingOfResults) {
	PoolRealArray a = make_pool<real_t>({ 1, 2 });
	PoolRealArray b = make_pool<real_t>({ 1, 2, 3 });
	Variant out;
	Variant::interpolate(a, b, 0.5f, out);
	PoolRealArray result = out;
	EXPECT_EQ(result.read().ptr(), a.read().ptr());

	PoolRealArray same_size = make_pool<real_t>({ 3, 4 });
	Variant::interpolate(a, same_size, 0.5f, out);
	result = out;
	EXPECT_NE(result.read().ptr(), a.read().ptr());
	EXPECT_EQ(a.read()[0], 1.0f);

	Array first = make_array({ 1 });
	Variant::interpolate(first, make_array({ 2 }), 0.5f, out);
	Array shared = out;
	shared.push_back(5);
	EXPECT_EQ(first.size(), 2);
}
