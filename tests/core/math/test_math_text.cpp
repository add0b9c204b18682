/*
 * Checks the text form of real numbers and of the math value types built from them. Each result
 * passes through one helper that turns the engine's String into a std::string, which gtest
 * compares by content and prints on failure. The first test fixes how a single number is written;
 * the second fixes the order of the components and the separators between them.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <limits>
#include <string>

#include "core/math/aabb.h"
#include "core/math/math_text.h"
#include "core/math/transform.h"
#include "core/math/vector2.h"
#include "core/ustring.h"

static std::string text(const String &p_str) {
	return std::string(p_str.utf8().get_data());
}

TEST(MathText, NumbersHaveSixDecimalsAndNoTrailingZeros) {
	struct Case {
		double value;
		const char *expected;
	} cases[] = {
		{ 1.5, "1.5" },
		{ 2, "2" },
		{ 100, "100" },
		{ -40, "-40" },
		{ 0.1234567, "0.123457" },
		{ 0.0000001, "0" },
		{ 0, "0" },
		// A negative value that rounds to zero keeps its sign.
		{ -0.0000001, "-0" },
		{ double(0.1f), "0.1" },
		{ 0.1 + 0.2, "0.3" },
		{ 1e30f, "1000000015047466219876688855040" },
		{ std::numeric_limits<double>::infinity(), "inf" },
		{ -std::numeric_limits<double>::infinity(), "-inf" },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(text(math_real_text(c.value)), c.expected) << c.value;
	}
	// The sign printed for a NaN depends on the platform, so both spellings are accepted.
	std::string nan = text(math_real_text(std::numeric_limits<double>::quiet_NaN()));
	EXPECT_TRUE(nan == "nan" || nan == "-nan") << nan;

	// Large values are written in full, never cut short by a fixed buffer.
	EXPECT_EQ(text(math_real_text(FLT_MAX)), "340282346638528859811704183484516925440");
	// DBL_MAX is about 1.7976e308, which takes 309 digits; the minus sign makes 310 characters.
	std::string huge = text(math_real_text(-DBL_MAX));
	EXPECT_EQ(huge.size(), 310u);
	EXPECT_EQ(huge.substr(0, 6), "-17976");
}

TEST(MathText, ValueTypesJoinTheirComponents) {
	// Unequal entries across the diagonal make a swap of rows and columns show up in the text.
	Basis b(1.5f, 0, -2, 0.25f, 1, 0, 0, 0.1f, 1);
	struct Case {
		String text;
		const char *expected;
	} cases[] = {
		{ String(Vector2(1.5f, -2)), "1.5, -2" },
		{ String(Vector3(1, 2.5f, 0)), "1, 2.5, 0" },
		{ String(Basis()), "1, 0, 0, 0, 1, 0, 0, 0, 1" },
		{ String(b), "1.5, 0, -2, 0.25, 1, 0, 0, 0.1, 1" },
		{ String(Transform()), "1, 0, 0, 0, 1, 0, 0, 0, 1 - 0, 0, 0" },
		{ String(Transform(b, Vector3(7, -8, 0.5f))), "1.5, 0, -2, 0.25, 1, 0, 0, 0.1, 1 - 7, -8, 0.5" },
		{ String(Quat()), "0, 0, 0, 1" },
		{ String(Quat(0.5f, -0.5f, 0.0000001f, 0.70710678f)), "0.5, -0.5, 0, 0.707107" },
		{ String(Plane(Vector3(0, 1, 0), 2.5f)), "0, 1, 0, 2.5" },
		{ String(AABB(Vector3(1, 2, 3), Vector3(4, 5, 6))), "1, 2, 3 - 4, 5, 6" },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(text(c.text), c.expected);
	}
}
