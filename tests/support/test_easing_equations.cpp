/*
 * Checks the easing functions in easing::table, which is indexed by transition, then by ease, and
 * called with time t, begin value b, change c and duration d. The first test runs a numpy script
 * and compares the table with each value it prints, the printed row and column picking the entry.
 * The other tests need no script: they use values worked out from the formulas, the ends and
 * midpoints of the curves, and their symmetry under a negative change. The script's rows and
 * columns, the name arrays and the easing constants must therefore keep one common order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "support/easing_equations.h"
#include "tests/core/python_runner.h"

using easing::table;

namespace {

// Indexed by transition constant, in the order of the script's rows list. A name left out would
// still compile and leave a null pointer at the end, which name_of would hand to std::string.
const char *const FAMILY[easing::TRANSITION_COUNT] = { "linear", "sine", "quint", "quart", "quad", "expo", "elastic",
	"cubic", "circ", "bounce", "back" };
// Same order as the script's cols list: i, o, io, then out_in.
const char *const DIRECTION[easing::EASE_COUNT] = { "in", "out", "in-out", "out-in" };

// Labels a failure; row 1, column 2 gives "sine in-out". Both indices must already be in range.
std::string name_of(int p_trans, int p_ease) {
	return std::string(FAMILY[p_trans]) + " " + DIRECTION[p_ease];
}

// An independent evaluation of the same formulas with numpy: 32-bit steps as float32
// scalars, powers and the sums around them in float64, sines and cosines rounded from
// double. It prints "row column k value" for t = k * 0.05, b = 0, c = 1, d = 1.
const char *const REFERENCE = R"PY(
import numpy as np
F = np.float32
D = np.float64

def pw(x, n):
    return D(np.power(D(x), D(n)))
def sinf(x):
    return F(np.sin(D(F(x))))
def cosf(x):
    return F(np.cos(D(F(x))))
def sqrtf(x):
    return F(np.sqrt(F(x)))

HP = F(1.5707964); PI = F(3.1415927); TAU = F(6.2831855)
one = F(1); two = F(2); half = F(0.5)

def lin(t, b, c, d): return c * t / d + b

def sine_in(t, b, c, d): return -c * cosf(t / d * HP) + c + b
def sine_out(t, b, c, d): return c * sinf(t / d * HP) + b
def sine_io(t, b, c, d): return -c / two * (cosf(PI * t / d) - one) + b

def poly(n):
    def i(t, b, c, d): return F(D(c) * pw(t / d, n) + D(b))
    def o(t, b, c, d):
        if n % 2: return F(D(c) * (pw(t / d - one, n) + 1.0) + D(b))
        return F(D(-c) * (pw(t / d - one, n) - 1.0) + D(b))
    def io(t, b, c, d):
        u = t / d * two if n != 3 else t / (d * half)
        if u < one: return F(D(c / two) * pw(u, n) + D(b))
        if n % 2: return F(D(c / two) * (pw(u - two, n) + 2.0) + D(b))
        return F(D(-c / two) * (pw(u - two, n) - 2.0) + D(b))
    return i, o, io

quint = poly(5); quart = poly(4); cubic = poly(3)

def quad_in(t, b, c, d): return F(D(c) * pw(t / d, 2) + D(b))
def quad_out(t, b, c, d):
    u = t / d
    return -c * u * (u - two) + b
def quad_io(t, b, c, d):
    u = t / d * two
    if u < one: return F(D(c / two) * pw(u, 2) + D(b))
    return -c / two * ((u - one) * (u - F(3)) - one) + b

def expo_in(t, b, c, d):
    if t == 0: return b
    return F(D(c) * pw(2, F(10) * (t / d - one)) + D(b) - D(c) * 0.001)
def expo_out(t, b, c, d):
    if t == d: return b + c
    return F(D(c) * 1.001 * (1.0 - pw(2, t * F(-10) / d)) + D(b))
def expo_io(t, b, c, d):
    if t == 0: return b
    if t == d: return b + c
    u = t / d * two
    if u < one: return F(D(c / two) * pw(2, F(10) * (u - one)) + D(b) - D(c) * 0.0005)
    return F(D(c / two) * 1.0005 * (2.0 - pw(2, F(-10) * (u - one))) + D(b))

def el_in(t, b, c, d):
    if t == 0: return b
    u = t / d
    if u == one: return b + c
    p = d * F(0.3); s = p / F(4); v = u - one
    a = F(D(c) * pw(2, F(10) * v))
    return b - a * sinf((v * d - s) * TAU / p)
def el_out(t, b, c, d):
    if t == 0: return b
    u = t / d
    if u == one: return b + c
    p = d * F(0.3); s = p / F(4)
    return F(D(b) + D(c) * pw(2, F(-10) * u) * D(sinf((u * d - s) * TAU / p)) + D(c))
def el_io(t, b, c, d):
    if t == 0: return b
    u = t / (d * half)
    if u == two: return b + c
    p = d * (F(0.3) * F(1.5)); s = p / F(4); v = u - one
    if u < one:
        a = F(D(c) * pw(2, F(10) * v))
        return F(-0.5) * a * sinf((v * d - s) * TAU / p) + b
    a = F(D(c) * pw(2, F(-10) * v))
    return a * sinf((v * d - s) * TAU / p) * half + c + b

def circ_in(t, b, c, d): return -c * (sqrtf(F(1.0 - pw(t / d, 2))) - one) + b
def circ_out(t, b, c, d): return c * sqrtf(F(1.0 - pw(t / d - one, 2))) + b
def circ_io(t, b, c, d):
    u = t / (d * half)
    if u < one: return -c / two * (sqrtf(F(1.0 - pw(u, 2))) - one) + b
    return c / two * (sqrtf(F(1.0 - pw(u - two, 2))) + one) + b

def bo_out(t, b, c, d):
    u = t / d
    if u < F(1 / 2.75): return F(D(c) * (7.5625 * pw(u, 2)) + D(b))
    if u < F(2 / 2.75):
        v = u - F(1.5 / 2.75); return F(D(c) * (7.5625 * pw(v, 2) + 0.75) + D(b))
    if D(u) < 2.5 / 2.75:
        v = u - F(2.25 / 2.75); return F(D(c) * (7.5625 * pw(v, 2) + 0.9375) + D(b))
    v = u - F(2.625 / 2.75); return F(D(c) * (7.5625 * pw(v, 2) + 0.984375) + D(b))
def bo_in(t, b, c, d): return c - bo_out(d - t, F(0), c, d) + b
def bo_io(t, b, c, d):
    if t < half * d: return bo_in(t * two, b, c / two, d)
    return bo_out(t * two - d, b + c / two, c / two, d)

S = F(1.70158); S1 = F(2.70158); T = F(1.70158) * F(1.525); T1 = T + one
def back_in(t, b, c, d):
    u = t / d
    return F(D(c) * pw(u, 2) * D(S1 * u - S) + D(b))
def back_out(t, b, c, d):
    u = t / d - one
    return F(D(c) * (pw(u, 2) * D(S1 * u + S) + 1.0) + D(b))
def back_io(t, b, c, d):
    u = t / (d * half)
    if u < one: return F(D(c / two) * (pw(u, 2) * D(T1 * u - T)) + D(b))
    v = u - two
    return F(D(c / two) * (pw(v, 2) * D(T1 * v + T) + 2.0) + D(b))

def out_in(o, i):
    def f(t, b, c, d):
        if t < half * d: return o(t * two, b, c / two, d)
        return i(t * two - d, b + c / two, c / two, d)
    return f

rows = [(lin, lin, lin), (sine_in, sine_out, sine_io), quint, quart, (quad_in, quad_out, quad_io),
        (expo_in, expo_out, expo_io), (el_in, el_out, el_io), cubic, (circ_in, circ_out, circ_io),
        (bo_in, bo_out, bo_io), (back_in, back_out, back_io)]
for r, (i, o, io) in enumerate(rows):
    cols = [i, o, io, lin if r == 0 else out_in(o, i)]
    for e, f in enumerate(cols):
        for k in range(21):
            t = F(k) * F(0.05)
            v = f(t, F(0), F(1), F(1))
            assert type(v) == np.float32, (r, e, type(v))
            print(r, e, k, repr(float(v)))
)PY";

TEST(EasingEquations, MatchAnIndependentEvaluationOfTheFormulas) {
	std::string output;
	// Without a reference there is nothing to compare, so a script that cannot run fails the test
	// here.
	ASSERT_TRUE(run_python(REFERENCE, std::string(), output)) << "python3 with numpy is needed";
	std::istringstream lines(output);
	int row, column, k;
	double expected;
	int checked = 0;
	// Reading stops at the end of the output or at the first token that does not parse, such as a
	// nan. Neither is an error by itself; the count after the loop tells the two apart.
	while (lines >> row >> column >> k >> expected) {
		// The indices come from text, so they are checked before they reach the table; a bad one
		// ends the test.
		ASSERT_TRUE(row >= 0 && row < easing::TRANSITION_COUNT && column >= 0 && column < easing::EASE_COUNT);
		// Multiplied in 32 bits just as the script does with F(k) * F(0.05), so both sides start
		// from the same float. At k = 20 the product rounds to exactly 1, which reaches the
		// branches for t == d.
		const float t = float(k) * 0.05f;
		const float got = table[row][column](t, 0.0f, 1.0f, 1.0f);
		// Floats just below 1 lie about 6e-8 apart, so for results of ordinary size this tolerance
		// accepts only the identical float. The script prints with repr, which loses no digits on
		// the way.
		EXPECT_NEAR(double(got), expected, 1e-12) << name_of(row, column) << " at t = " << t;
		checked++;
	}
	// 11 transitions, 4 eases and 21 steps make 924 lines; output that broke off early is caught
	// here.
	EXPECT_EQ(checked, easing::TRANSITION_COUNT * easing::EASE_COUNT * 21);
}

TEST(EasingEquations, EveryEntryIsFilledAndStartsAtTheBeginValue) {
	for (int trans = 0; trans < easing::TRANSITION_COUNT; trans++) {
		for (int ease = 0; ease < easing::EASE_COUNT; ease++) {
			// Asserted before the call below, which would otherwise go through a null pointer.
			ASSERT_NE(table[trans][ease], nullptr) << name_of(trans, ease);
			// Not compared exactly, since some curves reach b only through rounded constants:
			// bounce in, for one, starts at c minus the end of bounce out.
			EXPECT_NEAR(table[trans][ease](0, 3, 5, 2), 3.0f, 1e-5) << name_of(trans, ease);
		}
	}
	for (int ease = 0; ease < easing::EASE_COUNT; ease++) {
		// The linear row has no separate shapes, so all four eases give 10 * 0.5 / 1 + 0 = 5,
		// exact in a float.
		EXPECT_EQ(table[easing::TRANSITION_LINEAR][ease](0.5f, 0, 10, 1), 5.0f);
	}
}

// Values at known points on a curve of b = 0, c = 1, d = 1, rounded as the shapes'
// descriptions give them.
TEST(EasingEquations, FixedPoints) {
	struct Case {
		int trans;
		int ease;
		float t;
		double value;
	};
	// Bounce out, for example: 0.5 lies between 1/2.75 and 2/2.75, so the second arc applies,
	// 7.5625 * (0.5 - 1.5/2.75)^2 + 0.75 = 0.015625 + 0.75. Quad out-in at 0.25 is quad out at 0.5
	// over half the change: 0.75 * 0.5 = 0.375.
	const Case cases[] = {
		{ easing::TRANSITION_SINE, easing::EASE_IN, 0.5f, 0.292893 },
		{ easing::TRANSITION_BACK, easing::EASE_IN, 0.5f, -0.087698 },
		{ easing::TRANSITION_BOUNCE, easing::EASE_OUT, 0.5f, 0.765625 },
		{ easing::TRANSITION_ELASTIC, easing::EASE_OUT, 0.5f, 1.015625 },
		{ easing::TRANSITION_EXPO, easing::EASE_IN, 0.5f, 0.030250 },
		{ easing::TRANSITION_EXPO, easing::EASE_OUT, 0.5f, 0.969719 },
		{ easing::TRANSITION_QUAD, easing::EASE_OUT_IN, 0.25f, 0.375 },
	};
	for (const Case &c : cases) {
		// Half a unit in the sixth decimal, the most that rounding to six places can move a value.
		EXPECT_NEAR(table[c.trans][c.ease](c.t, 0, 1, 1), c.value, 5e-7) << name_of(c.trans, c.ease);
	}
}

TEST(EasingEquations, EndsAndMidpoints) {
	// The curve runs from 2 to 8 with its midpoint at 5. With b not 0 and d not 1, a formula that
	// drops either of them shows up.
	const float b = 2, c = 6, d = 4;
	for (int trans = 0; trans < easing::TRANSITION_COUNT; trans++) {
		// The in half of an out-in curve starts at its begin value, the midpoint.
		EXPECT_NEAR(table[trans][easing::EASE_OUT_IN](d / 2, b, c, d), b + c / 2, 1e-5) << FAMILY[trans];
		// Expo in ends at 7.994 and expo out-in at 7.997, far outside 1e-5, so its ends are
		// checked separately below. The midpoint check above still covers it.
		if (trans == easing::TRANSITION_EXPO) {
			continue;
		}
		for (int ease = 0; ease < easing::EASE_COUNT; ease++) {
			EXPECT_NEAR(table[trans][ease](d, b, c, d), b + c, 1e-5) << name_of(trans, ease);
		}
	}
	for (int trans : { easing::TRANSITION_QUAD, easing::TRANSITION_CUBIC, easing::TRANSITION_QUART, easing::TRANSITION_QUINT }) {
		// At d / 2 the scaled time is exactly 1, which takes the second branch; cubic gives 3 *
		// ((-1)^3 + 2) + 2 = 5. Small whole numbers keep this exact.
		EXPECT_EQ(table[trans][easing::EASE_IN_OUT](d / 2, b, c, d), b + c / 2) << FAMILY[trans];
	}

	// Expo never reaches its end on its own: in stops a thousandth short and starts just
	// below b; out is exact at d through its special case.
	const easing::Equation *expo = table[easing::TRANSITION_EXPO];
	EXPECT_FLOAT_EQ(expo[easing::EASE_IN](d, b, c, d), b + 0.999f * c);
	// A time of 0 would return b through its special case, so a tiny one is used: 6 *
	// (0.0009765625 - 0.001) is about -0.00014.
	EXPECT_FLOAT_EQ(expo[easing::EASE_IN](1e-6f, b, c, d), float(c * (std::pow(2.0, -10.0) - 0.001) + b));
	EXPECT_LT(expo[easing::EASE_IN](1e-6f, b, c, d), b);
	EXPECT_EQ(expo[easing::EASE_OUT](d, b, c, d), b + c);
	EXPECT_EQ(expo[easing::EASE_IN_OUT](d, b, c, d), b + c);
	// The second half is expo in over half the change, from 5: 5 + 0.999 * 3 = 7.997.
	EXPECT_FLOAT_EQ(expo[easing::EASE_OUT_IN](d, b, c, d), b + 0.9995f * c);

	// Elastic is exact at both ends and overshoots in between.
	for (int ease : { easing::EASE_IN, easing::EASE_OUT, easing::EASE_IN_OUT }) {
		// Exact only because both ends are special cases; the bare formula for elastic in would
		// start near 1.997.
		EXPECT_EQ(table[easing::TRANSITION_ELASTIC][ease](0, b, c, d), b);
		EXPECT_EQ(table[easing::TRANSITION_ELASTIC][ease](d, b, c, d), b + c);
	}
	// Halfway, the curve is at 2 + 6 * 1.015625 = 8.09375, already past its end of 8.
	EXPECT_GT(table[easing::TRANSITION_ELASTIC][easing::EASE_OUT](d / 2, b, c, d), b + c);
}

TEST(EasingEquations, ANegativeChangeMirrorsEveryCurveAboutTheBeginValue) {
	const float b = 1, c = 3, d = 2;
	for (int trans = 0; trans < easing::TRANSITION_COUNT; trans++) {
		for (int ease = 0; ease < easing::EASE_COUNT; ease++) {
			// Two times in the first half, the midpoint itself and one in the second half, so the
			// in-out and out-in curves are tried on both sides of their switch.
			for (float t : { 0.3f, 0.9f, 1.0f, 1.7f }) {
				const float up = table[trans][ease](t, b, c, d) - b;
				const float down = table[trans][ease](t, b, -c, d) - b;
				// Each offset from b is proportional to c, so changing the sign of c only flips
				// it. The tolerance covers adding b and taking it off again, which rounds
				// differently near 4 and near -2.
				EXPECT_NEAR(down, -up, 2e-6) << name_of(trans, ease) << " at t = " << t;
			}
		}
	}
}

} // namespace
