// The built-in functions of expressions and the evaluation of the node tree.

#include <cmath>

#include "core/array.h"
#include "core/class_db.h"
#include "core/color.h"
#include "core/dictionary.h"
#include "core/error_macros.h"
#include "core/func_ref.h"
#include "core/io/marshalls.h"
#include "core/math/expression.h"
#include "core/math/expression_nodes.h"
#include "core/math/math_funcs.h"
#include "core/math/random_pcg.h"
#include "core/os/os.h"
#include "core/print_string.h"
#include "core/variant_parser.h"

// The runtime loads no editor translations: messages for tools are the text itself.
static String tool_translated(const char *p_text) {
	return String(p_text);
}

// Only these two types count as numbers. A BOOL or a STRING is refused even where Variant could
// convert it, so sin("1") is an error rather than a guess.
static bool is_int_or_real(const Variant &p_v) {
	return p_v.get_type() == Variant::INT || p_v.get_type() == Variant::REAL;
}

// Expands to a return from the enclosing function, so it fits only a void function with p_inputs
// and r_error in scope. It names REAL as the expected type even where the function goes on to use
// integers, because an INT is accepted as well.
#define VALIDATE_ARG_NUM(m_arg)                                         \
	if (!is_int_or_real(*p_inputs[m_arg])) {                                   \
		r_error.error = Variant::CallError::CALL_INVALID_ARGUMENT;     \
		r_error.detail = m_arg;                                       \
		r_error.expected_type = Variant::REAL;                               \
		return;                                                         \
	}

// The do/while wrapper makes this a single statement that can stand in an if body. It leaves the
// function at once, so set r_error_str before it when the caller should get a text.
#define FAIL_ARG(m_arg, m_type)                                     \
	do {                                                            \
		r_error.error = Variant::CallError::CALL_INVALID_ARGUMENT; \
		r_error.detail = m_arg;                                   \
		r_error.expected_type = m_type;                                  \
		return;                                                     \
	} while (0)

// There is no argument count to check against: p_inputs must hold at least as many values as the
// chosen function reads. Failure is reported through r_error, and r_error_str is filled only by
// the cases that have more to say than the argument and its expected type.
void Expression::call_builtin(int p_func, const Variant **p_inputs, Variant *r_return, Variant::CallError &r_error,
		String &r_error_str, bool p_allow_objects) {
	// The cases write r_error only when something goes wrong, so success has to be set first;
	// _execute tests this field after the call.
	r_error.error = Variant::CallError::CALL_OK;
	// The numeric cases check argument types, not domains. sqrt(-1) gives NaN and log(0) gives
	// minus infinity, both with CALL_OK, as the C library defines them.
	switch (p_func) {
		case MATH_SIN:
			VALIDATE_ARG_NUM(0);
			*r_return = ::sin(double(*p_inputs[0]));
			break;
		case MATH_COS:
			VALIDATE_ARG_NUM(0);
			*r_return = ::cos(double(*p_inputs[0]));
			break;
		case MATH_TAN:
			VALIDATE_ARG_NUM(0);
			*r_return = ::tan(double(*p_inputs[0]));
			break;
		case MATH_SINH:
			VALIDATE_ARG_NUM(0);
			*r_return = ::sinh(double(*p_inputs[0]));
			break;
		case MATH_COSH:
			VALIDATE_ARG_NUM(0);
			*r_return = ::cosh(double(*p_inputs[0]));
			break;
		case MATH_TANH:
			VALIDATE_ARG_NUM(0);
			*r_return = ::tanh(double(*p_inputs[0]));
			break;
		case MATH_ASIN:
			VALIDATE_ARG_NUM(0);
			*r_return = ::asin(double(*p_inputs[0]));
			break;
		case MATH_ACOS:
			VALIDATE_ARG_NUM(0);
			*r_return = ::acos(double(*p_inputs[0]));
			break;
		case MATH_ATAN:
			VALIDATE_ARG_NUM(0);
			*r_return = ::atan(double(*p_inputs[0]));
			break;
		case MATH_ATAN2:
			VALIDATE_ARG_NUM(0);
			VALIDATE_ARG_NUM(1);
			*r_return = ::atan2(double(*p_inputs[0]), double(*p_inputs[1]));
			break;
		case MATH_SQRT:
			VALIDATE_ARG_NUM(0);
			*r_return = ::sqrt(double(*p_inputs[0]));
			break;
		case MATH_FMOD:
			VALIDATE_ARG_NUM(0);
			VALIDATE_ARG_NUM(1);
			*r_return = ::fmod(double(*p_inputs[0]), double(*p_inputs[1]));
			break;
		case MATH_FPOSMOD: {
			VALIDATE_ARG_NUM(0);
			VALIDATE_ARG_NUM(1);
			double a = *p_inputs[0];
			double b = *p_inputs[1];
			double r = ::fmod(a, b);
			// fmod takes the sign of a; one addition of b moves the remainder to the sign of b.
			// With a = -7 and b = 3, fmod gives -1 and the result is 2; with 7 and -3 it gives 1
			// and the result is -2. For -3 and 3 the remainder is -0.0, which the final + 0.0
			// turns into plain 0.0.
			if ((r < 0 && b > 0) || (r > 0 && b < 0)) {
				r += b;
			}
			*r_return = r + 0.0;
		} break;
		case MATH_POSMOD: {
			VALIDATE_ARG_NUM(0);
			VALIDATE_ARG_NUM(1);
			// Reals are cut toward zero first, and then both operands are narrowed to 32 bits, so
			// the checks below look at the narrowed values and not at the arguments as passed.
			int32_t a = int32_t(int64_t(*p_inputs[0]));
			int32_t b = int32_t(int64_t(*p_inputs[1]));
			// The remainder is undefined for these; the call fails instead of trapping.
			if (b == 0) {
				r_error_str = tool_translated("Division by zero in posmod().");
				FAIL_ARG(1, Variant::INT);
			}
			// This pair succeeds with 0, the exact remainder. It needs its own branch because the
			// quotient 2147483648 does not fit in 32 bits, which makes a % b undefined in C++.
			if (a == INT32_MIN && b == -1) {
				*r_return = 0;
				break;
			}
			int32_t r = a % b;
			// % truncates toward zero, so -7 % 3 is -1; adding b gives 2. A zero remainder is left
			// alone.
			if ((r < 0 && b > 0) || (r > 0 && b < 0)) {
				r += b;
			}
			*r_return = r;
		} break;
		case MATH_FLOOR:
			VALIDATE_ARG_NUM(0);
			*r_return = ::floor(double(*p_inputs[0]));
			break;
		case MATH_CEIL:
			VALIDATE_ARG_NUM(0);
			*r_return = ::ceil(double(*p_inputs[0]));
			break;
		case MATH_ROUND:
			VALIDATE_ARG_NUM(0);
			*r_return = ::round(double(*p_inputs[0]));
			break;
		case MATH_ABS:
			// An INT stays an INT over the full 64 bits. A REAL passes through a 32-bit float, so
			// about seven significant digits survive.
			if (p_inputs[0]->get_type() == Variant::INT) {
				int64_t i = *p_inputs[0];
				// The magnitude of the smallest integer does not fit: it stays as it is.
				*r_return = i == INT64_MIN ? i : (i < 0 ? -i : i);
			} else if (p_inputs[0]->get_type() == Variant::REAL) {
				*r_return = ::fabsf(float(double(*p_inputs[0])));
			} else {
				FAIL_ARG(0, Variant::REAL);
			}
			break;
		case MATH_SIGN:
			if (p_inputs[0]->get_type() == Variant::INT) {
				int64_t i = *p_inputs[0];
				*r_return = i < 0 ? -1 : (i > 0 ? +1 : 0);
			} else if (p_inputs[0]->get_type() == Variant::REAL) {
				// NaN fails both comparisons below and so yields 0.0. The result keeps the type of
				// the argument: INT for an INT, REAL for a REAL.
				float r = float(double(*p_inputs[0]));
				*r_return = r < 0.0f ? -1.0 : (r > 0.0f ? +1.0 : 0.0);
			} else {
				FAIL_ARG(0, Variant::REAL);
			}
			break;
		case MATH_POW:
			VALIDATE_ARG_NUM(0);
			VALIDATE_ARG_NUM(1);
			*r_return = ::pow(double(*p_inputs[0]), double(*p_inputs[1]));
			break;
		case MATH_LOG:
			VALIDATE_ARG_NUM(0);
			*r_return = ::log(double(*p_inputs[0]));
			break;
		case MATH_EXP:
			VALIDATE_ARG_NUM(0);
			*r_return = ::exp(double(*p_inputs[0]));
			break;
		case MATH_ISNAN:
			VALIDATE_ARG_NUM(0);
			*r_return = bool(std::isnan(double(*p_inputs[0])));
			break;
		case MATH_ISINF:
			VALIDATE_ARG_NUM(0);
			*r_return = bool(std::isinf(double(*p_inputs[0])));
			break;
		case MATH_EASE:
			VALIDATE_ARG_NUM(0);
			VALIDATE_ARG_NUM(1);
			*r_return = Math::ease(double(*p_inputs[0]), double(*p_inputs[1]));
			break;
		case MATH_DECIMALS:
		case MATH_STEP_DECIMALS:
			VALIDATE_ARG_NUM(0);
			*r_return = Math::step_decimals(double(*p_inputs[0]));
			break;
		case MATH_STEPIFY:
			VALIDATE_ARG_NUM(0);
			VALIDATE_ARG_NUM(1);
			*r_return = Math::stepify(double(*p_inputs[0]), double(*p_inputs[1]));
			break;
		case MATH_LERP: {
			VALIDATE_ARG_NUM(0);
			VALIDATE_ARG_NUM(1);
			VALIDATE_ARG_NUM(2);
			// The weight is not clamped: lerp(10, 20, 1.5) extrapolates to 25.
			double from = *p_inputs[0];
			double to = *p_inputs[1];
			*r_return = from + (to - from) * double(*p_inputs[2]);
		} break;
		case MATH_LERP_ANGLE: {
			VALIDATE_ARG_NUM(0);
			VALIDATE_ARG_NUM(1);
			VALIDATE_ARG_NUM(2);
			double from = *p_inputs[0];
			double to = *p_inputs[1];
			// These two lines find the signed shortest way round the circle. From 0 to 3/2 pi,
			// difference is 3/2 pi; doubled and reduced by a full turn it is pi, and subtracting
			// difference leaves -1/2 pi, a quarter turn backwards. The result is not wrapped, so
			// it can leave the range of the inputs.
			double difference = ::fmod(to - from, Math_TAU);
			double distance = ::fmod(2.0 * difference, Math_TAU) - difference;
			*r_return = from + distance * double(*p_inputs[2]);
		} break;
		case MATH_INVERSE_LERP: {
			VALIDATE_ARG_NUM(0);
			VALIDATE_ARG_NUM(1);
			VALIDATE_ARG_NUM(2);
			// The order is from, to, value: inverse_lerp(10, 20, 15) is 0.5. Equal bounds divide
			// by zero, which gives an infinity or NaN and not a failed call.
			double from = *p_inputs[0];
			double to = *p_inputs[1];
			*r_return = (double(*p_inputs[2]) - from) / (to - from);
		} break;
		case MATH_RANGE_LERP: {
			// The loop index ends up in r_error.detail, so the error names the first argument that
			// is not a number.
			for (int i = 0; i < 5; i++) {
				VALIDATE_ARG_NUM(i);
			}
			// Normalizes the value over the input range, then scales it to the output range: 5 in
			// 0..10 mapped to 0..100 gives 50. Values outside the input range are extrapolated,
			// and an empty input range divides by zero in floating point.
			double value = *p_inputs[0];
			double istart = *p_inputs[1];
			double istop = *p_inputs[2];
			double ostart = *p_inputs[3];
			double ostop = *p_inputs[4];
			*r_return = (value - istart) / (istop - istart) * (ostop - ostart) + ostart;
		} break;
		case MATH_SMOOTHSTEP: {
			VALIDATE_ARG_NUM(0);
			VALIDATE_ARG_NUM(1);
			VALIDATE_ARG_NUM(2);
			double from = *p_inputs[0];
			double to = *p_inputs[1];
			double x = *p_inputs[2];
			// The tolerance grows with from but never drops below 0.00001: for from = 1000 it is
			// 0.01. Bounds closer than that count as equal and return from, which keeps the
			// division below away from a zero span.
			double tolerance = MAX(0.00001, ::fabs(from) * 0.00001);
			if (from == to || ::fabs(from - to) < tolerance) {
				*r_return = from;
				break;
			}
			// The position is clamped to 0..1 before the cubic, which would otherwise bend back
			// outside that range. For smoothstep(0, 10, 2.5), s is 0.25 and the result is 0.0625 *
			// 2.5 = 0.15625.
			double s = (x - from) / (to - from);
			s = s < 0.0 ? 0.0 : (s > 1.0 ? 1.0 : s);
			*r_return = s * s * (3.0 - 2.0 * s);
		} break;
		case MATH_MOVE_TOWARD: {
			VALIDATE_ARG_NUM(0);
			VALIDATE_ARG_NUM(1);
			VALIDATE_ARG_NUM(2);
			double from = *p_inputs[0];
			double to = *p_inputs[1];
			double delta = *p_inputs[2];
			// Landing exactly on the target when it is within reach prevents overshoot: from 5
			// toward 6 by 3 gives 6, toward 10 gives 8. A negative delta fails this test and moves
			// away from the target.
			if (::fabs(to - from) <= delta) {
				*r_return = to;
			} else {
				*r_return = to < from ? from - delta : from + delta;
			}
		} break;
		case MATH_DECTIME: {
			VALIDATE_ARG_NUM(0);
			VALIDATE_ARG_NUM(1);
			VALIDATE_ARG_NUM(2);
			double value = *p_inputs[0];
			// The decrease is the product of the second and third arguments, taken from the
			// magnitude; the sign comes back at the end. A value of -5 with 2 and 0.5 becomes -4.
			// Stopping at 0 keeps a large decrease from crossing to the other sign.
			double v = ::fabs(value) - double(*p_inputs[1]) * double(*p_inputs[2]);
			if (v < 0) {
				v = 0;
			}
			*r_return = value < 0 ? -v : v;
		} break;
		case MATH_RANDOMIZE:
			Math::randomize();
			*r_return = Variant();
			break;
		case MATH_RAND:
			*r_return = Math::rand();
			break;
		// The factor is 2 to the power -32, which scales a 32-bit draw to 0..1. The draw is
		// rounded to float first, so one close enough to 2^32 rounds up to it and gives exactly
		// 1.0.
		case MATH_RANDF:
			*r_return = double(float(Math::rand()) * (1.0f / 4294967296.0f));
			break;
		case MATH_RANDOM:
			VALIDATE_ARG_NUM(0);
			VALIDATE_ARG_NUM(1);
			*r_return = Math::random_range(double(*p_inputs[0]), double(*p_inputs[1]));
			break;
		case MATH_SEED: {
			VALIDATE_ARG_NUM(0);
			Math::seed(uint64_t(*p_inputs[0]));
			*r_return = Variant();
		} break;
		case MATH_RANDSEED: {
			VALIDATE_ARG_NUM(0);
			// rand_seeded gets the seed by address, and the returned array holds the draw first
			// and then the seed as that call left it. The draw is cast to a signed 32-bit integer,
			// so it can be negative.
			uint64_t seed = *p_inputs[0];
			int32_t value = int32_t(Math::rand_seeded(&seed));
			Array reta;
			reta.push_back(value);
			reta.push_back(int64_t(seed));
			*r_return = reta;
		} break;
		case MATH_DEG2RAD:
			VALIDATE_ARG_NUM(0);
			*r_return = double(*p_inputs[0]) * Math_PI / 180.0;
			break;
		case MATH_RAD2DEG:
			VALIDATE_ARG_NUM(0);
			*r_return = double(*p_inputs[0]) * 180.0 / Math_PI;
			break;
		// The factor here and the one in MATH_DB2LINEAR are reciprocals, so the two functions undo
		// each other up to rounding: 10 becomes 20, and 20 becomes 10 again. An input of 0 gives
		// minus infinity.
		case MATH_LINEAR2DB:
			VALIDATE_ARG_NUM(0);
			*r_return = ::log(double(*p_inputs[0])) * 8.6858896380650365530225783783321;
			break;
		case MATH_DB2LINEAR:
			VALIDATE_ARG_NUM(0);
			*r_return = ::exp(double(*p_inputs[0]) * 0.11512925464970228420089957273422);
			break;
		case MATH_POLAR2CARTESIAN: {
			VALIDATE_ARG_NUM(0);
			VALIDATE_ARG_NUM(1);
			double r = *p_inputs[0];
			double th = *p_inputs[1];
			*r_return = Vector2(float(r * ::cos(th)), float(r * ::sin(th)));
		} break;
		// The result carries the radius in x and the angle in radians in y, the same order in
		// which MATH_POLAR2CARTESIAN takes its arguments. For (0, 2) it is (2, pi / 2).
		case MATH_CARTESIAN2POLAR: {
			VALIDATE_ARG_NUM(0);
			VALIDATE_ARG_NUM(1);
			double x = *p_inputs[0];
			double y = *p_inputs[1];
			*r_return = Vector2(float(::sqrt(x * x + y * y)), float(::atan2(y, x)));
		} break;
		case MATH_WRAP: {
			VALIDATE_ARG_NUM(0);
			VALIDATE_ARG_NUM(1);
			VALIDATE_ARG_NUM(2);
			int64_t value = *p_inputs[0];
			int64_t min = *p_inputs[1];
			int64_t max = *p_inputs[2];
			// Equal bounds are settled first, because the span would be 0 and offset % range below
			// undefined.
			if (max == min) {
				*r_return = min;
				break;
			}
			// Spans and differences that do not fit in 64 bits fail the call rather than
			// wrap into a wrong result.
			int64_t range;
			int64_t offset;
			int64_t sum;
			// The order of the three checks matters: the last operand uses range and offset, which
			// the first two compute, and || stops at the first overflow. Adding range makes a
			// negative remainder positive before the second %: for value -1 in 0..5, offset %
			// range is -1, sum is 4 and the result is 4. The upper bound is exclusive, so 5 wraps
			// to 0.
			if (__builtin_sub_overflow(max, min, &range) || __builtin_sub_overflow(value, min, &offset) ||
					__builtin_add_overflow(range, offset % range, &sum)) {
				r_error_str = tool_translated("Integer overflow in wrapi().");
				FAIL_ARG(0, Variant::INT);
			}
			int64_t result = sum % range;
			if (__builtin_add_overflow(min, result, &result)) {
				r_error_str = tool_translated("Integer overflow in wrapi().");
				FAIL_ARG(0, Variant::INT);
			}
			*r_return = result;
		} break;
		case MATH_WRAPF: {
			VALIDATE_ARG_NUM(0);
			VALIDATE_ARG_NUM(1);
			VALIDATE_ARG_NUM(2);
			double value = *p_inputs[0];
			double min = *p_inputs[1];
			double max = *p_inputs[2];
			// Subtracts whole spans, rounding down so that values below min work too: for -0.5 in
			// 0..2, floor(-0.25) is -1 and the result is 1.5. A span under 0.00001 returns min
			// instead of dividing by almost nothing.
			double range = max - min;
			*r_return = ::fabs(range) < 0.00001 ? min : value - (range * ::floor((value - min) / range));
		} break;
		case LOGIC_MAX:
		case LOGIC_MIN: {
			bool is_max = p_func == LOGIC_MAX;
			// Two INTs are compared exactly in 64 bits. As soon as one argument is REAL, both are
			// narrowed to float and the result is REAL, so max(16777217, 0.0) gives 16777216.0.
			if (p_inputs[0]->get_type() == Variant::INT && p_inputs[1]->get_type() == Variant::INT) {
				int64_t a = *p_inputs[0];
				int64_t b = *p_inputs[1];
				*r_return = is_max ? MAX(a, b) : MIN(a, b);
			} else {
				if (!is_int_or_real(*p_inputs[0])) {
					FAIL_ARG(0, Variant::REAL);
				}
				VALIDATE_ARG_NUM(1);
				float a = float(double(*p_inputs[0]));
				float b = float(double(*p_inputs[1]));
				*r_return = is_max ? MAX(a, b) : MIN(a, b);
			}
		} break;
		case LOGIC_CLAMP: {
			// The exact integer path needs all three arguments to be INT; one REAL moves the whole
			// call to float. In both paths the lower bound is tested first and wins when the
			// bounds are reversed: clamp(5, 10, 0) gives 10.
			if (p_inputs[0]->get_type() == Variant::INT && p_inputs[1]->get_type() == Variant::INT &&
					p_inputs[2]->get_type() == Variant::INT) {
				int64_t a = *p_inputs[0];
				int64_t b = *p_inputs[1];
				int64_t c = *p_inputs[2];
				*r_return = a < b ? b : (a > c ? c : a);
			} else {
				if (!is_int_or_real(*p_inputs[0])) {
					FAIL_ARG(0, Variant::REAL);
				}
				VALIDATE_ARG_NUM(1);
				VALIDATE_ARG_NUM(2);
				float a = float(double(*p_inputs[0]));
				float b = float(double(*p_inputs[1]));
				float c = float(double(*p_inputs[2]));
				*r_return = a < b ? b : (a > c ? c : a);
			}
		} break;
		case LOGIC_NEAREST_PO2: {
			VALIDATE_ARG_NUM(0);
			uint32_t x = uint32_t(int64_t(*p_inputs[0]));
			if (x == 0) {
				*r_return = 0;
				break;
			}
			// Decrementing first lets an exact power of two map to itself. The shifts then copy
			// the highest set bit into every lower position, and adding 1 carries to the next
			// power: 5 becomes 4, then 7, then 8, while 8 becomes 7, stays 7 and returns 8. Above
			// 2^31 the final addition wraps to 0 in 32 bits.
			--x;
			x |= x >> 1;
			x |= x >> 2;
			x |= x >> 4;
			x |= x >> 8;
			x |= x >> 16;
			*r_return = int64_t(uint32_t(x + 1));
		} break;
		case OBJ_WEAKREF: {
			if (p_inputs[0]->get_type() != Variant::OBJECT) {
				FAIL_ARG(0, Variant::OBJECT);
			}
			Object *obj = p_inputs[0]->get_validated_object();
			// An object value with no live object behind it is a normal result, nil, whereas a
			// value of another type fails the call.
			if (!obj) {
				*r_return = Variant();
				break;
			}
			Ref<WeakRef> wref;
			wref.create_new();
			wref->set_obj(obj);
			*r_return = Variant(wref.ptr());
		} break;
		case FUNC_FUNCREF: {
			if (p_inputs[0]->get_type() != Variant::OBJECT) {
				FAIL_ARG(0, Variant::OBJECT);
			}
			if (p_inputs[1]->get_type() != Variant::STRING && p_inputs[1]->get_type() != Variant::NODE_PATH) {
				FAIL_ARG(1, Variant::STRING);
			}
			Ref<FuncRef> fr;
			fr.create_new();
			fr->set_instance(p_inputs[0]->get_validated_object());
			// A NODE_PATH is accepted as a name through its string form. Whether the instance has
			// such a method is not tested here.
			fr->set_function(StringName(String(*p_inputs[1])));
			*r_return = Variant(fr.ptr());
		} break;
		case TYPE_CONVERT: {
			VALIDATE_ARG_NUM(1);
			int type = int(int64_t(*p_inputs[1]));
			// The range has to be checked before the cast to Variant::Type. After it, construct
			// gets only the first argument and writes r_error itself, so a conversion that fails
			// is reported without a text in r_error_str.
			if (type < 0 || type >= Variant::VARIANT_MAX) {
				r_error_str = tool_translated("Invalid type argument to convert(), use TYPE_* constants.");
				FAIL_ARG(0, Variant::INT);
			}
			*r_return = Variant::construct(Variant::Type(type), p_inputs, 1, r_error, true);
		} break;
		case TYPE_OF:
			*r_return = int(p_inputs[0]->get_type());
			break;
		case TYPE_EXISTS:
			*r_return = ClassDB::class_exists(StringName(String(*p_inputs[0])));
			break;
		case TEXT_CHAR: {
			// The second element ends the string. A code of 0 therefore gives an empty string and
			// not a string holding a zero character.
			CharType result[2] = { CharType(int32_t(int64_t(*p_inputs[0]))), 0 };
			*r_return = String(result);
		} break;
		case TEXT_ORD: {
			if (p_inputs[0]->get_type() != Variant::STRING) {
				FAIL_ARG(0, Variant::STRING);
			}
			String str = *p_inputs[0];
			// Both an empty string and a longer one fail; the first character is not silently
			// picked from "ab".
			if (str.length() != 1) {
				r_error_str = tool_translated("Expected a string of length 1 (a character).");
				FAIL_ARG(0, Variant::STRING);
			}
			*r_return = int64_t(str.get(0));
		} break;
		case TEXT_STR:
			*r_return = String(*p_inputs[0]);
			break;
		case TEXT_PRINT:
			output_line(String(*p_inputs[0]));
			*r_return = Variant();
			break;
		case TEXT_PRINTERR:
			print_error(String(*p_inputs[0]));
			*r_return = Variant();
			break;
		case TEXT_PRINTRAW: {
			OS *os = OS::get_singleton();
			if (os) {
				// The text is passed as an argument to a fixed format, so a percent sign in it is
				// printed as it is. The temporary UTF-8 buffer lives until the end of this
				// statement, long enough for the call. Without an OS singleton nothing is printed
				// and the call still succeeds.
				os->print("%s", String(*p_inputs[0]).utf8().get_data());
			}
			*r_return = Variant();
		} break;
		case VAR_TO_STR: {
			String vars;
			VariantTextWriter::write_to_string(*p_inputs[0], vars);
			*r_return = vars;
		} break;
		case STR_TO_VAR: {
			if (p_inputs[0]->get_type() != Variant::STRING) {
				FAIL_ARG(0, Variant::STRING);
			}
			VariantParser::StreamString ss;
			ss.s = *p_inputs[0];
			String errs;
			int line = 0;
			// Objects only when the owner allows them: the text cannot ask for it.
			Error err = VariantParser::parse(&ss, *r_return, errs, line, p_allow_objects);
			if (err != OK) {
				// The parser's message and line go into r_return, and r_error_str stays untouched.
				// A direct caller that wants the details has to read the return value of the
				// failed call.
				r_error.error = Variant::CallError::CALL_INVALID_ARGUMENT;
				r_error.detail = 0;
				r_error.expected_type = Variant::STRING;
				*r_return = "Parse error at line " + String::from_int64(line) + ": " + errs;
				return;
			}
		} break;
		case VAR_TO_BYTES: {
			bool full_objects = p_inputs[1]->truth_value();
			int len = 0;
			// The first pass has no buffer and only measures: it sets len, the array is resized to
			// that, and a second pass writes the bytes. Both passes need the same value and the
			// same full_objects, or the measured length would not fit.
			Error err = encode_variant(*p_inputs[0], nullptr, 0, len, full_objects);
			if (err != OK) {
				r_error_str = "Unexpected error encoding variable to bytes, likely unserializable type found (Object or RID).";
				FAIL_ARG(0, Variant::NIL);
			}
			PoolByteArray barr;
			if (barr.resize(len) != OK) {
				FAIL_ARG(0, Variant::NIL);
			}
			{
				// The inner block ends the write access before barr is handed to r_return.
				PoolByteArray::Write w = barr.write();
				encode_variant(*p_inputs[0], w.ptr(), len, len, full_objects);
			}
			*r_return = barr;
		} break;
		case BYTES_TO_VAR: {
			if (p_inputs[0]->get_type() != Variant::POOL_BYTE_ARRAY) {
				FAIL_ARG(0, Variant::POOL_BYTE_ARRAY);
			}
			PoolByteArray varr = *p_inputs[0];
			// The text asks for objects; the owner decides whether it may have them.
			bool allow = p_allow_objects && p_inputs[1]->truth_value();
			Variant ret;
			{
				// Decoding goes into a local value, so a failed call leaves r_return as it was.
				// The read access ends with this block, on the failing path as well as on the
				// normal one.
				PoolByteArray::Read r = varr.read();
				Error err = decode_variant(ret, r.ptr(), varr.size(), nullptr, allow);
				if (err != OK) {
					r_error_str = tool_translated("Not enough bytes for decoding bytes, or invalid format.");
					FAIL_ARG(0, Variant::POOL_BYTE_ARRAY);
				}
			}
			*r_return = ret;
		} break;
		case COLORN: {
			VALIDATE_ARG_NUM(1);
			Color color = Color::named(String(*p_inputs[0]));
			// The alpha argument replaces the alpha of the named color instead of scaling it. The
			// function returns the color's string form, not a Color value.
			color.a = float(double(*p_inputs[1]));
			*r_return = String(color);
		} break;
		default: {
			// Any number outside the handled cases, FUNC_MAX included, ends up here, and r_return
			// is left alone.
			r_error.error = Variant::CallError::CALL_INVALID_METHOD;
		} break;
	}
}

// ---- Evaluation ----

bool Expression::_execute(const Array &p_inputs, Object *p_instance, ENode *p_node, Variant &r_ret, String &r_error_str) {
	// A return of true means failure, and each caller passes it straight up, so evaluation stops
	// at the first error and the text set at the failing node reaches execute unchanged.
	switch (p_node->type) {
		case ENode::TYPE_INPUT: {
			const InputNode *in = static_cast<const InputNode *>(p_node);
			// The check runs when the node is evaluated, so an input array that is too short fails
			// only if the expression reads a missing entry. Surplus inputs are ignored.
			if (in->index < 0 || in->index >= p_inputs.size()) {
				r_error_str = vformat(tool_translated("Invalid input %d (not passed) in expression"), in->index);
				return true;
			}
			r_ret = p_inputs[in->index];
		} break;
		case ENode::TYPE_CONSTANT: {
			r_ret = static_cast<const ConstantNode *>(p_node)->value;
		} break;
		case ENode::TYPE_SELF: {
			if (!p_instance) {
				r_error_str = tool_translated("self can't be used because instance is null (not passed)");
				return true;
			}
			r_ret = p_instance;
		} break;
		case ENode::TYPE_OPERATOR: {
			const OperatorNode *op = static_cast<const OperatorNode *>(p_node);
			Variant a;
			if (_execute(p_inputs, p_instance, op->nodes[0], a, r_error_str)) {
				return true;
			}
			Variant b;
			// A unary operator has no second node; b then stays nil and is passed along. Where
			// there are two operands, both are evaluated before the operator is applied, so "and"
			// and "or" do not short-circuit: in "false and f()" a call to f still happens, and an
			// error in it still fails the expression.
			if (op->nodes[1] && _execute(p_inputs, p_instance, op->nodes[1], b, r_error_str)) {
				return true;
			}
			bool valid = true;
			Variant::apply_operator(op->op, a, b, r_ret, valid);
			if (!valid) {
				r_error_str = vformat(tool_translated("Invalid operands to operator %s, %s and %s."),
						Variant::get_operator_name(op->op), Variant::get_type_name(a.get_type()),
						Variant::get_type_name(b.get_type()));
				return true;
			}
		} break;
		case ENode::TYPE_INDEX: {
			const IndexNode *index = static_cast<const IndexNode *>(p_node);
			Variant base;
			if (_execute(p_inputs, p_instance, index->base, base, r_error_str)) {
				return true;
			}
			Variant idx;
			// The base is evaluated before the index, which is visible when both contain method
			// calls with side effects.
			if (_execute(p_inputs, p_instance, index->index, idx, r_error_str)) {
				return true;
			}
			bool valid = false;
			r_ret = base.get(idx, &valid);
			if (!valid) {
				r_error_str = vformat(tool_translated("Invalid index of type %s for base type %s"),
						Variant::get_type_name(idx.get_type()), Variant::get_type_name(base.get_type()));
				return true;
			}
		} break;
		case ENode::TYPE_NAMED_INDEX: {
			const NamedIndexNode *index = static_cast<const NamedIndexNode *>(p_node);
			Variant base;
			if (_execute(p_inputs, p_instance, index->base, base, r_error_str)) {
				return true;
			}
			bool valid = false;
			r_ret = base.get_named(index->name, &valid);
			if (!valid) {
				r_error_str = vformat(tool_translated("Invalid named index '%s' for base type %s"), String(index->name),
						Variant::get_type_name(base.get_type()));
				return true;
			}
		} break;
		case ENode::TYPE_ARRAY: {
			const ArrayNode *array = static_cast<const ArrayNode *>(p_node);
			// A new array is built on every run, with elements evaluated from left to right. An
			// error in one element abandons the array before r_ret is set.
			Array arr;
			arr.resize(array->array.size());
			for (int i = 0; i < array->array.size(); i++) {
				Variant value;
				if (_execute(p_inputs, p_instance, array->array[i], value, r_error_str)) {
					return true;
				}
				arr[i] = value;
			}
			r_ret = arr;
		} break;
		case ENode::TYPE_DICTIONARY: {
			const DictionaryNode *dictionary = static_cast<const DictionaryNode *>(p_node);
			Dictionary d;
			// The list is flat, with keys at even positions and their values right after them:
			// four entries make two pairs. When a key repeats, the later value replaces the
			// earlier one, so {"a": 1, "a": 2} holds 2.
			for (int i = 0; i + 1 < dictionary->dict.size(); i += 2) {
				Variant key;
				if (_execute(p_inputs, p_instance, dictionary->dict[i + 0], key, r_error_str)) {
					return true;
				}
				Variant value;
				if (_execute(p_inputs, p_instance, dictionary->dict[i + 1], value, r_error_str)) {
					return true;
				}
				d[key] = value;
			}
			r_ret = d;
		} break;
		// The three kinds share the evaluation of arguments and differ only in what is invoked at
		// the end. For a method call the base is evaluated before the arguments.
		case ENode::TYPE_CONSTRUCTOR:
		case ENode::TYPE_BUILTIN_FUNC:
		case ENode::TYPE_CALL: {
			const Vector<ENode *> *argument_nodes;
			Variant base;
			if (p_node->type == ENode::TYPE_CONSTRUCTOR) {
				argument_nodes = &static_cast<const ConstructorNode *>(p_node)->arguments;
			} else if (p_node->type == ENode::TYPE_BUILTIN_FUNC) {
				argument_nodes = &static_cast<const BuiltinFuncNode *>(p_node)->arguments;
			} else {
				const CallNode *call = static_cast<const CallNode *>(p_node);
				if (_execute(p_inputs, p_instance, call->base, base, r_error_str)) {
					return true;
				}
				argument_nodes = &call->arguments;
			}
			int argc = argument_nodes->size();
			// arr owns the argument values and argp only points into it. arr must stay alive and
			// unchanged until the call below has returned.
			Vector<Variant> arr;
			Vector<const Variant *> argp;
			arr.resize(argc);
			argp.resize(argc);
			for (int i = 0; i < argc; i++) {
				Variant value;
				if (_execute(p_inputs, p_instance, (*argument_nodes)[i], value, r_error_str)) {
					return true;
				}
				arr.write_access[i] = value;
			}
			// The pointers are taken in a second loop, after the last write to arr, so that no
			// later write can move the elements they refer to.
			for (int i = 0; i < argc; i++) {
				argp.write_access[i] = &arr[i];
			}
			const Variant **args = argc ? argp.ptrw() : nullptr;
			Variant::CallError ce;
			if (p_node->type == ENode::TYPE_CONSTRUCTOR) {
				const ConstructorNode *constructor = static_cast<const ConstructorNode *>(p_node);
				r_ret = Variant::construct(constructor->data_type, args, argc, ce, true);
				if (ce.error != Variant::CallError::CALL_OK) {
					r_error_str = vformat(tool_translated("Invalid arguments to construct '%s'"),
							Variant::get_type_name(constructor->data_type));
					return true;
				}
			} else if (p_node->type == ENode::TYPE_BUILTIN_FUNC) {
				const BuiltinFuncNode *bifunc = static_cast<const BuiltinFuncNode *>(p_node);
				// argc is not passed on, so the node must already hold as many arguments as the
				// function reads. The permission to build objects comes from the member set by the
				// owner, not from the node.
				call_builtin(bifunc->func, args, &r_ret, ce, r_error_str, allow_objects);
				if (ce.error != Variant::CallError::CALL_OK) {
					// r_error_str is empty when the function reported only a bad argument, as for
					// sin("x"); the message is then just this prefix.
					r_error_str = "Builtin Call Failed. " + r_error_str;
					return true;
				}
			} else {
				const CallNode *call = static_cast<const CallNode *>(p_node);
				// This can run code that comes back to this same object and executes it again; the
				// executing counter in execute is what bounds that.
				r_ret = base.call_returning(call->method, args, argc, ce);
				if (ce.error != Variant::CallError::CALL_OK) {
					r_error_str = vformat(tool_translated("On call to '%s':"), String(call->method));
					return true;
				}
			}
		} break;
	}
	return false;
}

Variant Expression::execute(const Array &p_inputs, Object *p_base, bool p_show_error) {
	// error_set starts out true, so an object that was never parsed stops here before the null
	// root is read. This guard and the next return before execution_failed is reset, so
	// has_execute_failed still describes an earlier run after them.
	ERR_FAIL_COND_V(error_set, Variant());
	// With a limit of 4, the runs that find 0 to 3 others under way go ahead, and a fifth nested
	// one is refused.
	ERR_FAIL_COND_V(executing >= MAX_REENTRY, Variant());
	execution_failed = false;
	Variant output;
	String error_txt;
	// The counter covers the whole walk of the tree. _execute reports errors by its return value,
	// so the decrement is reached on failure too; a return added between the two would leave the
	// count raised and eventually block the object.
	executing++;
	bool err = _execute(p_inputs, p_base, root, output, error_txt);
	executing--;
	if (err) {
		execution_failed = true;
		// The text is replaced only on failure, and a successful run does not clear it. Check
		// has_execute_failed before relying on get_error_text.
		error_str = error_txt;
		// The condition is p_show_error itself: when it is true, this returns nil. When it is
		// false, control falls through and returns output, which can hold what the failing node
		// left there, such as the parser message of str2var. Callers that silence errors must
		// therefore test has_execute_failed and not the returned value.
		ERR_FAIL_COND_V(p_show_error, Variant());
	}
	return output;
}

void Expression::register_methods() {
	// Scripts reach parse through _parse_bind, which takes the names as a pooled string array. The
	// trailing values are defaults for the last parameters and must keep their order and types:
	// for execute, no inputs, no base and errors shown. set_allow_objects and set_builtin_disabled
	// are not bound here, in keeping with the rule that the native owner decides on them.
	ClassDB::bind_method("parse", &Expression::_parse_bind, PoolVector<String>());
	ClassDB::bind_method("execute", &Expression::execute, Array(), static_cast<Object *>(nullptr), true);
	ClassDB::bind_method("has_execute_failed", &Expression::has_execute_failed);
	ClassDB::bind_method("get_error_text", &Expression::get_error_text);
}
