/*
 * Checks rounding to a step, easing curves, decimal counting and approximate comparison in Math
 * against tables of inputs and expected results. Each table is walked by a loop of EXPECT checks,
 * so a failing row is reported with its inputs and the remaining rows still run. NaN results are
 * tested apart from the tables, because NaN equals nothing, itself included.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/math/math_funcs.h"

static const double NaN = std::numeric_limits<double>::quiet_NaN();
static const double INF = std::numeric_limits<double>::infinity();

TEST(Math, StepifyRoundsHalvesUpAndIgnoresZeroStep) {
	struct Case {
		// Halves go towards positive infinity, not away from zero: 2.5 by 1 gives 3, but -2.5
		// gives -2.
		double value, step, expected;
	} cases[] = {
		{ 7.3, 0, 7.3 },
		{ 0.26, 0.25, 0.25 },
		{ -0.125, 0.25, 0 },
		{ 2.5, 1, 3 },
		{ -2.5, 1, -2 },
		{ 14, 5, 15 },
		{ -7.6, 0.5, -7.5 },
	};
	for (const Case &c : cases) {
		EXPECT_DOUBLE_EQ(Math::stepify(c.value, c.step), c.expected) << c.value << " by " << c.step;
	}
	EXPECT_TRUE(std::isnan(Math::stepify(NaN, 1)));
	EXPECT_TRUE(std::isnan(Math::stepify(1, NaN)));
}

TEST(Math, EaseBranchesAndClamping) {
	struct Case {
		double x, curve, expected;
	} cases[] = {
		// Curve 0 is flat at 0.
		{ -1, 0, 0 },
		{ 0.3, 0, 0 },
		{ 1, 0, 0 },
		{ 2, 0, 0 },
		// Clamping of x.
		{ -1, 2, 0 },
		{ 2, 2, 1 },
		// Ease in, linear, ease out.
		{ 0.5, 2, 0.25 },
		{ 0.3, 1, 0.3 },
		{ 0.5, 0.5, 0.75 },
		// In-out, symmetric about 0.5.
		{ 0.25, -2, 0.125 },
		{ 0.75, -2, 0.875 },
		{ 0.5, -2, 0.5 },
		{ 0, -2, 0 },
		{ 1, -2, 1 },
	};
	for (const Case &c : cases) {
		EXPECT_DOUBLE_EQ(Math::ease(c.x, c.curve), c.expected) << "x " << c.x << " curve " << c.curve;
	}
	EXPECT_EQ(Math::ease(0.7, NaN), 0.0);
}

TEST(Math, StepDecimals) {
	struct Case {
		double step;
		// The place of the first nonzero digit after the point, not the number of digits: 0.25
		// gives 1, 0.01 gives 2.
		int expected;
	} cases[] = {
		{ 1, 0 },
		{ 0.5, 1 },
		{ 0.25, 1 },
		{ 0.01, 2 },
		{ 0.001, 3 },
		{ 1.5, 1 },
		{ -0.01, 2 },
		{ 0.000000001, 9 },
		{ 0.00000000001, 0 },
		{ 0, 0 },
		// Beyond a 32-bit integer, and non-finite values, have no decimals.
		{ 2147483648.0, 0 },
		{ 2147483648.5, 0 },
		{ -1e300, 0 },
		{ INF, 0 },
		{ NaN, 0 },
		{ 2147483647.25, 1 },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(Math::step_decimals(c.step), c.expected) << c.step;
	}
}

TEST(Math, IsEqualApproxScalesWithTheFirstArgument) {
	struct Case {
		// The tolerance is relative with a lower bound: near 1000 a gap of 0.009 passes and 0.02
		// fails, while near 0 the bound still admits 0.000009. Equal infinities must match
		// although their difference is NaN.
		float a, b;
		bool expected;
	} cases[] = {
		{ 0, 0, true },
		{ 0, 0.000009f, true },
		{ 0.000009f, 0, true },
		{ 0, 0.00002f, false },
		{ 1000, 1000.009f, true },
		{ 1000, 1000.02f, false },
		{ float(INF), float(INF), true },
		{ float(INF), -float(INF), false },
		{ float(NaN), float(NaN), false },
		{ float(NaN), 0, false },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(Math::is_equal_approx(c.a, c.b), c.expected) << c.a << " ~ " << c.b;
	}
	EXPECT_TRUE(Math::is_zero_approx(0.000009f));
	// The float nearest 0.00001 lies just below the double threshold.
	EXPECT_TRUE(Math::is_zero_approx(-0.00001f));
	EXPECT_FALSE(Math::is_zero_approx(-0.0000101f));
	EXPECT_FALSE(Math::is_zero_approx(float(NaN)));
}
