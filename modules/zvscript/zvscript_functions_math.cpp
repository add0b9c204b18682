// The math and random-number built-ins.

#include "modules/zvscript/zvscript_functions.h"

#include <atomic>
#include <cmath>

#include "core/array.h"
#include "core/color.h"
#include "core/error_macros.h"
#include "core/math/math_funcs.h"
#include "core/math/vector2.h"
#include "core/math/vector3.h"
#include "core/os/mutex.h"

namespace {

// Script threads share the one process-wide generator: its steps are taken one at a
// time so the sequence stays the one a single thread would see.
Mutex &random_lock() {
	// A static inside the function is constructed on first use, and the language makes that
	// construction thread-safe, so the lock is ready whichever thread asks first.
	static Mutex lock;
	return lock;
}

// Set by the first "decimals" call and not cleared again, so the deprecation warning appears once
// per process.
std::atomic<bool> decimals_warned(false);

constexpr double PI_64 = 3.141592653589793;
// One full turn in radians, the period MATH_LERP_ANGLE reduces by.
constexpr double TAU_64 = 6.283185307179586;

// Gives a remainder with the sign of the divisor. For -1.5 and 4, fmod returns -1.5 and adding 4
// makes 2.5; for 1.5 and -4 the result is -2.5. Adding 0.0 at the end turns a negative zero into a
// plain zero.
double fposmod(double p_a, double p_b) {
	double r = std::fmod(p_a, p_b);
	if ((r < 0 && p_b > 0) || (r > 0 && p_b < 0)) {
		r += p_b;
	}
	return r + 0.0;
}

// The truncated remainder with the two divisions that trap refused: a zero divisor and
// the smallest integer by -1 give 0.
int64_t safe_remainder(int64_t p_a, int64_t p_b) {
	// Every integer divides by -1 without a remainder, so returning 0 is exact there and also
	// avoids the overflow of the smallest integer. For a zero divisor, 0 is a convention;
	// MATH_POSMOD refuses that case before it gets here.
	if (p_b == 0 || p_b == -1) {
		return 0;
	}
	return p_a % p_b;
}

} // namespace

bool ZVScriptFunctions::call_math_function(Function p_func, const Variant **p_args, int p_arg_count, Variant &r_ret,
		Variant::CallError &r_error) {
	// This first switch does two jobs: it sets the argument count and filters out functions of
	// other families by returning false, so call() can try the next one. A new math function needs
	// an entry here and a body in the second switch.
	int expected = -1;
	switch (p_func) {
		case MATH_RANDOMIZE:
		case MATH_RAND:
		case MATH_RANDF:
			expected = 0;
			break;
		case MATH_SIN:
		case MATH_COS:
		case MATH_TAN:
		case MATH_SINH:
		case MATH_COSH:
		case MATH_TANH:
		case MATH_ASIN:
		case MATH_ACOS:
		case MATH_ATAN:
		case MATH_SQRT:
		case MATH_FLOOR:
		case MATH_CEIL:
		case MATH_ROUND:
		case MATH_ABS:
		case MATH_SIGN:
		case MATH_LOG:
		case MATH_EXP:
		case MATH_ISNAN:
		case MATH_ISINF:
		case MATH_ISZEROAPPROX:
		case MATH_DECIMALS:
		case MATH_STEP_DECIMALS:
		case MATH_SEED:
		case MATH_RANDSEED:
		case MATH_DEG2RAD:
		case MATH_RAD2DEG:
		case MATH_LINEAR2DB:
		case MATH_DB2LINEAR:
		case LOGIC_NEAREST_PO2:
			expected = 1;
			break;
		case MATH_ATAN2:
		case MATH_FMOD:
		case MATH_FPOSMOD:
		case MATH_POSMOD:
		case MATH_POW:
		case MATH_ISEQUALAPPROX:
		case MATH_EASE:
		case MATH_STEPIFY:
		case MATH_RANDOM:
		case MATH_POLAR2CARTESIAN:
		case MATH_CARTESIAN2POLAR:
		case LOGIC_MAX:
		case LOGIC_MIN:
			expected = 2;
			break;
		case MATH_LERP:
		case MATH_LERP_ANGLE:
		case MATH_INVERSE_LERP:
		case MATH_SMOOTHSTEP:
		case MATH_MOVE_TOWARD:
		case MATH_DECTIME:
		case MATH_WRAP:
		case MATH_WRAPF:
		case LOGIC_CLAMP:
			expected = 3;
			break;
		case MATH_RANGE_LERP:
			expected = 5;
			break;
		default:
			return false;
	}

	// A call written with another count is refused before any argument is read.
	if (p_arg_count != expected) {
		r_error.error = p_arg_count < expected ? Variant::CallError::CALL_TOO_FEW_ARGUMENTS :
												 Variant::CallError::CALL_TOO_MANY_ARGUMENTS;
		r_error.detail = expected;
		r_ret = Variant();
		return true;
	}

	// These readers convert an argument at each use, to 64-bit float, 32-bit float or 64-bit
	// integer. They do not check the index, so a body may only use indexes below the count set
	// above.
	auto d = [p_args](int p_index) { return double(*p_args[p_index]); };
	auto f = [p_args](int p_index) { return float(*p_args[p_index]); };
	auto l = [p_args](int p_index) { return int64_t(*p_args[p_index]); };

	switch (p_func) {
		case MATH_SIN:
			r_ret = std::sin(d(0));
			break;
		case MATH_COS:
			r_ret = std::cos(d(0));
			break;
		case MATH_TAN:
			r_ret = std::tan(d(0));
			break;
		case MATH_SINH:
			r_ret = std::sinh(d(0));
			break;
		case MATH_COSH:
			r_ret = std::cosh(d(0));
			break;
		case MATH_TANH:
			r_ret = std::tanh(d(0));
			break;
		case MATH_ASIN:
			r_ret = std::asin(d(0));
			break;
		case MATH_ACOS:
			r_ret = std::acos(d(0));
			break;
		case MATH_ATAN:
			r_ret = std::atan(d(0));
			break;
		case MATH_ATAN2:
			r_ret = std::atan2(d(0), d(1));
			break;
		case MATH_SQRT:
			r_ret = std::sqrt(d(0));
			break;
		case MATH_FMOD:
			r_ret = std::fmod(d(0), d(1));
			break;
		case MATH_FPOSMOD:
			r_ret = fposmod(d(0), d(1));
			break;
		case MATH_POSMOD: {
			const int64_t a = l(0);
			const int64_t b = l(1);
			if (b == 0) {
				// A remainder by zero has no value: the divisor is refused, so a folded call
				// is a parse error and a run-time one is reported.
				r_error.error = Variant::CallError::CALL_INVALID_ARGUMENT;
				r_error.detail = 1;
				r_error.expected_type = Variant::INT;
				r_ret = int64_t(0);
				break;
			}
			int64_t r = safe_remainder(a, b);
			// C++ remainders take the sign of the dividend, so a result whose sign differs from
			// the divisor's is shifted by one divisor. For -7 and 3 the remainder is -1 and
			// becomes 2; for 7 and -3 it is 1 and becomes -2. The signs differ, so the sum cannot
			// overflow.
			if ((r < 0 && b > 0) || (r > 0 && b < 0)) {
				r += b;
			}
			r_ret = r;
		} break;
		case MATH_FLOOR:
			r_ret = std::floor(d(0));
			break;
		case MATH_CEIL:
			r_ret = std::ceil(d(0));
			break;
		case MATH_ROUND:
			r_ret = std::round(d(0));
			break;
		case MATH_ABS:
		case MATH_SIGN: {
			// Integers and reals keep their own type in the result. Other types, including bool
			// and numeric strings, are refused and not converted.
			const Variant::Type type = p_args[0]->get_type();
			if (type == Variant::INT) {
				const int64_t i = l(0);
				if (p_func == MATH_ABS) {
					// The smallest integer is its own absolute value: computed without overflow.
					r_ret = i < 0 ? int64_t(0 - uint64_t(i)) : i;
				} else {
					r_ret = int64_t(i < 0 ? -1 : (i > 0 ? 1 : 0));
				}
			} else if (type == Variant::REAL) {
				const double x = d(0);
				if (p_func == MATH_ABS) {
					r_ret = std::fabs(x);
				} else {
					// NaN fails both comparisons and therefore gives 0.0.
					r_ret = x < 0 ? -1.0 : (x > 0 ? 1.0 : 0.0);
				}
			} else {
				r_error.error = Variant::CallError::CALL_INVALID_ARGUMENT;
				r_error.detail = 0;
				r_error.expected_type = Variant::REAL;
				r_ret = Variant();
			}
		} break;
		case MATH_POW:
			r_ret = std::pow(d(0), d(1));
			break;
		case MATH_LOG:
			r_ret = std::log(d(0));
			break;
		case MATH_EXP:
			r_ret = std::exp(d(0));
			break;
		case MATH_ISNAN:
			r_ret = bool(std::isnan(d(0)));
			break;
		case MATH_ISINF:
			r_ret = bool(std::isinf(d(0)));
			break;
		case MATH_ISEQUALAPPROX: {
			const float a = f(0);
			const float b = f(1);
			// The exact test comes first because two equal infinities would otherwise subtract to
			// NaN and compare as different.
			if (a == b) {
				r_ret = true;
				break;
			}
			// The tolerance grows with the first argument and has a floor of 0.00001. Around 1000
			// it is about 0.01, so 1000 and 1000.005 count as equal. The second argument plays no
			// part, so swapping the two can change a borderline answer.
			float tolerance = float(double(std::fabs(a)) * 0.00001);
			if (tolerance < 0.00001f) {
				tolerance = 0.00001f;
			}
			r_ret = std::fabs(a - b) < tolerance;
		} break;
		case MATH_ISZEROAPPROX:
			r_ret = double(std::fabs(f(0))) < 0.00001;
			break;
		case MATH_EASE:
			r_ret = Math::ease(d(0), d(1));
			break;
		case MATH_DECIMALS:
		case MATH_STEP_DECIMALS: {
			r_ret = int64_t(Math::step_decimals(d(0)));
			// The function is tested before the exchange, so calling "step_decimals" does not use
			// up the single warning. exchange returns the former value, which is false for just
			// one caller.
			if (p_func == MATH_DECIMALS && !decimals_warned.exchange(true)) {
				// Scripts are also parsed on loader threads: the flag is taken atomically, once.
				report_error("call", "modules/zvscript/zvscript_functions", __LINE__,
						"This method has been deprecated and will be removed in the future.",
						"ZVScript method 'decimals' is deprecated and has been renamed to 'step_decimals', please update your code accordingly.",
						ERR_KIND_WARNING);
			}
		} break;
		case MATH_STEPIFY:
			r_ret = Math::stepify(d(0), d(1));
			break;
		case MATH_LERP: {
			const Variant &from = *p_args[0];
			const Variant &to = *p_args[1];
			// Vectors and colors blend with the 32-bit weight, plain numbers with the 64-bit one.
			// The weight is not clamped: from 0 to 10 with 1.5 gives 15. Both ends must share a
			// vector or color type; a mixed pair falls through to the number branch.
			const double weight = d(2);
			const float w = float(weight);
			if (from.get_type() == Variant::VECTOR3 && to.get_type() == Variant::VECTOR3) {
				const Vector3 a = from;
				const Vector3 b = to;
				r_ret = Vector3(a.x + w * (b.x - a.x), a.y + w * (b.y - a.y), a.z + w * (b.z - a.z));
			} else if (from.get_type() == Variant::COLOR && to.get_type() == Variant::COLOR) {
				const Color a = from;
				const Color b = to;
				r_ret = Color(a.r + w * (b.r - a.r), a.g + w * (b.g - a.g), a.b + w * (b.b - a.b), a.a + w * (b.a - a.a));
			} else if (from.get_type() == Variant::VECTOR2 && to.get_type() == Variant::VECTOR2) {
				const Vector2 a = from;
				const Vector2 b = to;
				r_ret = Vector2(a.x + w * (b.x - a.x), a.y + w * (b.y - a.y));
			} else {
				const double a = d(0);
				const double b = d(1);
				r_ret = (b - a) * weight + a;
			}
		} break;
		case MATH_LERP_ANGLE: {
			const double from = d(0);
			// Finds the shorter way round. In degrees, from 10 to 350 the difference is 340;
			// doubled it is 680, which leaves 320 after a full turn, and 320 - 340 = -20. The
			// blend then moves 20 degrees back instead of 340 forward. The result is not reduced
			// to a single turn.
			const double difference = std::fmod(d(1) - from, TAU_64);
			const double distance = std::fmod(2.0 * difference, TAU_64) - difference;
			r_ret = distance * d(2) + from;
		} break;
		case MATH_INVERSE_LERP:
			// Tells how far the third argument lies between the first two: 10, 20, 15 gives 0.5.
			// Equal bounds divide by zero and give an infinity or NaN, with no error set.
			r_ret = (d(2) - d(0)) / (d(1) - d(0));
			break;
		case MATH_RANGE_LERP:
			// The position in the input range (arguments 1 and 2) is applied to the output range
			// (arguments 3 and 4). For 5 in 0 to 10 mapped to 0 to 100, that is 0.5 * 100 + 0 =
			// 50. Values outside the input range extrapolate.
			r_ret = ((d(0) - d(1)) / (d(2) - d(1))) * (d(4) - d(3)) + d(3);
			break;
		case MATH_SMOOTHSTEP: {
			const double from = d(0);
			const double to = d(1);
			const double weight = d(2);
			double tolerance = std::fabs(from) * 0.00001;
			if (tolerance < 0.00001) {
				tolerance = 0.00001;
			}
			// Bounds that nearly coincide return the first bound, which keeps the division below
			// away from a divisor near zero.
			if (from == to || std::fabs(from - to) < tolerance) {
				r_ret = from;
				break;
			}
			const double x = (weight - from) / (to - from);
			if (x < 0) {
				r_ret = 0.0;
			} else if (x > 1) {
				r_ret = 1.0;
			} else {
				// The curve 3x^2 - 2x^3 is flat at both ends: x = 0.25 gives 2.5 * 0.0625 =
				// 0.15625, and x = 0.5 gives 0.5.
				r_ret = (3.0 - 2.0 * x) * x * x;
			}
		} break;
		case MATH_MOVE_TOWARD: {
			const double from = d(0);
			const double to = d(1);
			const double delta = d(2);
			// A step that would reach or pass the target lands exactly on it. From 5 to 1 with 3
			// the distance is 4, so the result is 2; with 6 it is 1. A negative step moves away
			// from the target.
			if (delta < std::fabs(to - from)) {
				r_ret = (to - from) >= 0 ? from + delta : from - delta;
			} else {
				r_ret = to;
			}
		} break;
		case MATH_DECTIME: {
			const double value = d(0);
			// The sign is set aside so the magnitude shrinks toward zero for both signs and stops
			// there. For 5, 2, 0.5 the result is 4; for -5 it is -4.
			const double s = value < 0 ? -1.0 : 1.0;
			const double v = std::fabs(value) - d(2) * d(1);
			r_ret = v < 0 ? 0.0 * s : v * s;
		} break;
		case MATH_RANDOMIZE: {
			MutexLock lock(random_lock());
			Math::randomize();
			r_ret = Variant();
		} break;
		case MATH_RAND: {
			MutexLock lock(random_lock());
			r_ret = int64_t(Math::rand());
		} break;
		case MATH_RANDF: {
			uint32_t value;
			{
				MutexLock lock(random_lock());
				value = Math::rand();
			}
			// The factor is 1 / 2^32, which maps the 32-bit number onto 0 to 1. Both ends can
			// occur, since the largest values round up to 2^32 when converted to float. The lock
			// covers only the generator step, not this arithmetic.
			r_ret = double(float(value) * 2.3283064365386963e-10f);
		} break;
		case MATH_RANDOM: {
			MutexLock lock(random_lock());
			r_ret = Math::random_range(d(0), d(1));
		} break;
		case MATH_SEED: {
			MutexLock lock(random_lock());
			Math::seed(uint64_t(*p_args[0]));
			r_ret = Variant();
		} break;
		case MATH_RANDSEED: {
			// The generator state here is a local copy of the argument, not the shared one, so no
			// lock is taken. The second element of the result is the state after the step, which a
			// script passes back in to continue the sequence.
			uint64_t seed = uint64_t(*p_args[0]);
			// The number is kept as a signed 32-bit value, so the first element can be negative.
			const int32_t out = int32_t(Math::rand_seeded(&seed));
			Array reta;
			reta.push_back(int64_t(out));
			reta.push_back(int64_t(seed));
			r_ret = reta;
		} break;
		case MATH_DEG2RAD:
			r_ret = (d(0) * PI_64) / 180.0;
			break;
		case MATH_RAD2DEG:
			r_ret = (d(0) * 180.0) / PI_64;
			break;
		case MATH_LINEAR2DB:
			// The factor is 20 / ln(10), so 10 becomes 20 dB and 1 becomes 0 dB. Zero gives
			// negative infinity and a negative value gives NaN.
			r_ret = std::log(d(0)) * 8.685889638065037;
			break;
		case MATH_DB2LINEAR:
			// The factor ln(10) / 20 is the inverse of the one used for linear to decibels, so 20
			// dB becomes 10.
			r_ret = std::exp(d(0) * 0.11512925464970228);
			break;
		case MATH_POLAR2CARTESIAN: {
			const double r = d(0);
			const double th = d(1);
			r_ret = Vector2(float(r * std::cos(th)), float(r * std::sin(th)));
		} break;
		case MATH_CARTESIAN2POLAR: {
			const double x = d(0);
			const double y = d(1);
			r_ret = Vector2(float(std::sqrt(x * x + y * y)), float(std::atan2(y, x)));
		} break;
		case MATH_WRAP: {
			const int64_t value = l(0);
			const int64_t min = l(1);
			const int64_t max = l(2);
			// In unsigned arithmetic the differences wrap instead of overflowing.
			const int64_t range = int64_t(uint64_t(max) - uint64_t(min));
			if (range == 0) {
				r_ret = min;
				break;
			}
			const int64_t offset = int64_t(uint64_t(value) - uint64_t(min));
			// The maximum is exclusive. For 7 in 2 to 5 the range is 3 and the offset 5, so inner
			// is 2, wrapped is (2 + 3) % 3 = 2, and the result is 4. Adding the range before the
			// second remainder brings negative offsets into place: -1 in 0 to 5 gives inner -1,
			// then 4.
			const int64_t inner = safe_remainder(offset, range);
			const int64_t wrapped = safe_remainder(int64_t(uint64_t(inner) + uint64_t(range)), range);
			r_ret = int64_t(uint64_t(min) + uint64_t(wrapped));
		} break;
		case MATH_WRAPF: {
			const double value = d(0);
			const double min = d(1);
			const double range = d(2) - min;
			// A range close to zero returns the minimum instead of dividing by it. Otherwise floor
			// counts whole ranges, also below the minimum: -1 in 0 to 5 gives -1 - 5 * -1 = 4.
			r_ret = std::fabs(range) < 0.00001 ? min : value - (range * std::floor((value - min) / range));
		} break;
		case LOGIC_MAX:
		case LOGIC_MIN: {
			// Two integers are compared as integers, which keeps values above 2^53 exact. If
			// either is not an integer, both are read as reals and the result is a real: the
			// larger of 2 and 3.5 is 3.5, and of 4 and 3.5 it is 4.0.
			if (p_args[0]->get_type() == Variant::INT && p_args[1]->get_type() == Variant::INT) {
				const int64_t a = l(0);
				const int64_t b = l(1);
				r_ret = p_func == LOGIC_MAX ? (a > b ? a : b) : (a < b ? a : b);
			} else {
				const double a = d(0);
				const double b = d(1);
				r_ret = p_func == LOGIC_MAX ? (a > b ? a : b) : (a < b ? a : b);
			}
		} break;
		case LOGIC_CLAMP: {
			if (p_args[0]->get_type() == Variant::INT && p_args[1]->get_type() == Variant::INT &&
					p_args[2]->get_type() == Variant::INT) {
				const int64_t v = l(0);
				const int64_t lo = l(1);
				const int64_t hi = l(2);
				// The lower bound is tested first, which decides the outcome when the bounds are
				// swapped: with 10 and 0, the value 5 gives 10 and the value 20 gives 0.
				r_ret = v < lo ? lo : (v > hi ? hi : v);
			} else {
				const double v = d(0);
				const double lo = d(1);
				const double hi = d(2);
				r_ret = v < lo ? lo : (v > hi ? hi : v);
			}
		} break;
		case LOGIC_NEAREST_PO2: {
			uint32_t n = uint32_t(uint64_t(l(0)));
			if (n == 0) {
				r_ret = int64_t(0);
				break;
			}
			// Subtracting one first makes an exact power map to itself. The shifts then copy the
			// highest set bit into every lower place and the increment carries to the next power:
			// 5 becomes 4, then 7, then 8, while 8 becomes 7 and returns to 8. Only the low 32
			// bits are used, and a value above 2^31 wraps to 0.
			n--;
			n |= n >> 1;
			n |= n >> 2;
			n |= n >> 4;
			n |= n >> 8;
			n |= n >> 16;
			n++;
			r_ret = int64_t(n);
		} break;
		default:
			return false;
	}
	return true;
}
