/*
 * Implements the built-in function node of visual scripts. One table row for each BuiltinFunc
 * value gives the function's name, node path, argument ports and output type; the port queries and
 * the registration read it, while evaluate computes results through one of three helpers chosen by
 * that value. At run time create_instance stores the chosen function in a node instance, whose
 * step hands the inputs to evaluate and places the results on the output ports. Table rows,
 * constant names and node creators are all indexed by the same number, so their orders must agree.
 */
#include "modules/visual_script/visual_script_builtin_funcs.h"

#include <cfloat>
#include <cmath>
#include <utility>

#include "core/class_db.h"
#include "core/color.h"
#include "core/func_ref.h"
#include "core/io/marshalls.h"
#include "core/math/math_funcs.h"
#include "core/os/memory.h"
#include "core/os/os.h"
#include "core/print_string.h"
#include "core/translation.h"
#include "core/variant_parser.h"
#include "modules/visual_script/visual_script_language.h"

typedef VisualScriptBuiltinFunc VSB;

namespace {

struct Port {
	const char *name;
	Variant::Type type;
};

// One catalogue row. Five argument slots are enough for range_lerp, the function with the most
// ports; slots beyond argument_count are zero-filled and carry no port name.
struct FuncInfo {
	const char *name;
	const char *path; // after "functions/built_in/"
	int argument_count;
	Port arguments[5];
	Variant::Type output; // NIL also for the functions without an output port
};

constexpr Variant::Type R = Variant::REAL;
constexpr Variant::Type I = Variant::INT;
// On an argument port this stands for a value of any type.
constexpr Variant::Type ANY = Variant::NIL;

// Row n describes the function with value n, so a row out of place would give one function the
// ports of another. Name and path are separate because some differ: randi has the path "rand" and
// rand_range has "random".
const FuncInfo func_table[VSB::FUNC_MAX] = {
	{ "sin", "sin", 1, { { "s", R } }, R },
	{ "cos", "cos", 1, { { "s", R } }, R },
	{ "tan", "tan", 1, { { "s", R } }, R },
	{ "sinh", "sinh", 1, { { "s", R } }, R },
	{ "cosh", "cosh", 1, { { "s", R } }, R },
	{ "tanh", "tanh", 1, { { "s", R } }, R },
	{ "asin", "asin", 1, { { "s", R } }, R },
	{ "acos", "acos", 1, { { "s", R } }, R },
	{ "atan", "atan", 1, { { "s", R } }, R },
	{ "atan2", "atan2", 2, { { "y", R }, { "x", R } }, R },
	{ "sqrt", "sqrt", 1, { { "s", R } }, R },
	{ "fmod", "fmod", 2, { { "a", R }, { "b", R } }, R },
	{ "fposmod", "fposmod", 2, { { "a", R }, { "b", R } }, R },
	{ "floor", "floor", 1, { { "s", R } }, R },
	{ "ceil", "ceil", 1, { { "s", R } }, R },
	{ "round", "round", 1, { { "s", R } }, R },
	{ "abs", "abs", 1, { { "s", R } }, ANY },
	{ "sign", "sign", 1, { { "s", R } }, ANY },
	{ "pow", "pow", 2, { { "base", R }, { "exp", R } }, R },
	{ "log", "log", 1, { { "s", R } }, R },
	{ "exp", "exp", 1, { { "s", R } }, R },
	{ "is_nan", "isnan", 1, { { "s", R } }, Variant::BOOL },
	{ "is_inf", "isinf", 1, { { "s", R } }, Variant::BOOL },
	{ "ease", "ease", 2, { { "s", R }, { "curve", R } }, R },
	{ "decimals", "decimals", 1, { { "step", R } }, I },
	{ "stepify", "stepify", 2, { { "s", R }, { "steps", R } }, R },
	{ "lerp", "lerp", 3, { { "from", R }, { "to", R }, { "weight", R } }, R },
	{ "inverse_lerp", "inverse_lerp", 3, { { "from", R }, { "to", R }, { "weight", R } }, R },
	{ "range_lerp", "range_lerp", 5, { { "value", R }, { "istart", R }, { "istop", R }, { "ostart", R }, { "ostop", R } }, R },
	{ "move_toward", "move_toward", 3, { { "from", R }, { "to", R }, { "delta", R } }, R },
	{ "dectime", "dectime", 3, { { "value", R }, { "amount", R }, { "step", R } }, R },
	{ "randomize", "randomize", 0, {}, ANY },
	{ "randi", "rand", 0, {}, I },
	{ "randf", "randf", 0, {}, R },
	{ "rand_range", "random", 2, { { "from", R }, { "to", R } }, R },
	{ "seed", "seed", 1, { { "seed", I } }, ANY },
	{ "rand_seed", "randseed", 1, { { "seed", I } }, I },
	{ "deg2rad", "deg2rad", 1, { { "deg", R } }, R },
	{ "rad2deg", "rad2deg", 1, { { "rad", R } }, R },
	{ "linear2db", "linear2db", 1, { { "nrg", R } }, R },
	{ "db2linear", "db2linear", 1, { { "db", R } }, R },
	{ "polar2cartesian", "polar2cartesian", 2, { { "r", R }, { "th", R } }, Variant::VECTOR2 },
	{ "cartesian2polar", "cartesian2polar", 2, { { "x", R }, { "y", R } }, Variant::VECTOR2 },
	{ "wrapi", "wrapi", 3, { { "value", I }, { "min", I }, { "max", I } }, I },
	{ "wrapf", "wrapf", 3, { { "value", R }, { "min", R }, { "max", R } }, R },
	{ "max", "max", 2, { { "a", R }, { "b", R } }, ANY },
	{ "min", "min", 2, { { "a", R }, { "b", R } }, ANY },
	{ "clamp", "clamp", 3, { { "value", R }, { "min", R }, { "max", R } }, ANY },
	{ "nearest_po2", "nearest_po2", 1, { { "value", I } }, ANY },
	{ "weakref", "weakref", 1, { { "source", Variant::OBJECT } }, Variant::OBJECT },
	{ "funcref", "funcref", 2, { { "instance", Variant::OBJECT }, { "funcname", Variant::STRING } }, Variant::OBJECT },
	{ "convert", "convert", 2, { { "what", ANY }, { "type", Variant::STRING } }, ANY },
	{ "typeof", "typeof", 1, { { "what", ANY } }, I },
	{ "type_exists", "type_exists", 1, { { "type", Variant::STRING } }, Variant::BOOL },
	{ "char", "char", 1, { { "ascii", I } }, Variant::STRING },
	{ "str", "str", 1, { { "value", ANY } }, Variant::STRING },
	{ "print", "print", 1, { { "value", ANY } }, ANY },
	{ "printerr", "printerr", 1, { { "value", ANY } }, ANY },
	{ "printraw", "printraw", 1, { { "value", ANY } }, ANY },
	{ "var2str", "var2str", 1, { { "var", ANY } }, Variant::STRING },
	{ "str2var", "str2var", 1, { { "string", Variant::STRING } }, ANY },
	{ "var2bytes", "var2bytes", 2, { { "var", ANY }, { "full_objects", Variant::BOOL } }, Variant::POOL_BYTE_ARRAY },
	{ "bytes2var", "bytes2var", 2, { { "bytes", Variant::POOL_BYTE_ARRAY }, { "allow_objects", Variant::BOOL } }, ANY },
	{ "color_named", "color_named", 2, { { "name", Variant::STRING }, { "alpha", R } }, Variant::COLOR },
	{ "smoothstep", "smoothstep", 3, { { "from", R }, { "to", R }, { "weight", R } }, R },
	{ "posmod", "posmod", 2, { { "a", I }, { "b", I } }, I },
	{ "lerp_angle", "lerp_angle", 3, { { "from", R }, { "to", R }, { "weight", R } }, R },
	{ "ord", "ord", 1, { { "character", Variant::STRING } }, I },
};

// Takes a plain int so that a value outside the enum can be tested before it is used as a table
// index.
bool in_catalogue(int p_func) {
	return p_func >= 0 && p_func < VSB::FUNC_MAX;
}

// The functions that act only by their side effect are the ones in the sequence flow.
bool is_sequenced(VSB::BuiltinFunc p_func) {
	return p_func == VSB::MATH_RANDOMIZE || p_func == VSB::TEXT_PRINT || p_func == VSB::TEXT_PRINTERR ||
			p_func == VSB::TEXT_PRINTRAW;
}

// The table cannot answer this, because its NIL output stands both for no output, as with print,
// and for an output of any type, as with convert.
int output_count(VSB::BuiltinFunc p_func) {
	switch (p_func) {
		case VSB::MATH_RANDOMIZE:
		case VSB::MATH_SEED:
		case VSB::TEXT_PRINT:
		case VSB::TEXT_PRINTERR:
		case VSB::TEXT_PRINTRAW:
			return 0;
		// The number drawn and the seed that follows it.
		case VSB::MATH_RANDSEED:
			return 2;
		default:
			return 1;
	}
}

constexpr double PI_64 = 3.141592653589793;
constexpr double TAU_64 = 6.283185307179586;

// Marks argument p_index, counted from 0, as the one refused. The caller still has to leave by
// itself.
void invalid_argument(Variant::CallError &r_error, int p_index, Variant::Type p_expected) {
	r_error.error = Variant::CallError::CALL_INVALID_ARGUMENT;
	r_error.detail = p_index;
	r_error.expected_type = p_expected;
}

// Booleans do not count as numbers here, although a Variant can hold them.
bool is_number(const Variant &p_value) {
	return p_value.get_type() == Variant::INT || p_value.get_type() == Variant::REAL;
}

// The truncated remainder without the two divisions that trap: a zero divisor gives 0
// (callers refuse it first), and any value by -1 is 0 as it is in arithmetic.
int64_t remainder(int64_t p_a, int64_t p_b) {
	if (p_b == 0 || p_b == -1) {
		return 0;
	}
	// The sign follows the dividend: -7 by 3 gives -1. Callers that want the divisor's sign
	// correct it themselves.
	return p_a % p_b;
}

// Every argument numeric, checked in port order; false after marking the first that is not.
bool numeric_arguments(const Variant **p_inputs, int p_count, Variant::CallError &r_error) {
	for (int i = 0; i < p_count; i++) {
		if (!is_number(*p_inputs[i])) {
			// REAL is named as the expected type even where the port is declared INT, since either
			// kind of number is accepted.
			invalid_argument(r_error, i, Variant::REAL);
			return false;
		}
	}
	return true;
}

// Lowers the value by one, copies its highest set bit into every lower place and adds one. For 5
// that is 4, then 6, then 7, and the result is 8; the first step lets 8 stay 8 instead of becoming
// 16.
uint32_t nearest_power_of_2(uint32_t p_value) {
	if (p_value == 0) {
		return 0;
	}
	p_value--;
	p_value |= p_value >> 1;
	p_value |= p_value >> 2;
	p_value |= p_value >> 4;
	p_value |= p_value >> 8;
	p_value |= p_value >> 16;
	return p_value + 1; // past 2^31 the sum wraps to 0
}

// abs, sign, max, min and clamp keep integers when every argument is one; otherwise
// they compute in single precision.
void evaluate_typed_logic(VSB::BuiltinFunc p_func, const Variant **p_inputs, Variant *r_return,
		Variant::CallError &r_error) {
	const int count = func_table[p_func].argument_count;
	// One real argument is enough to move the whole call to the single-precision branch, so max of
	// 3 and 2.5 gives 3.0, not the integer 3.
	bool all_ints = true;
	for (int i = 0; i < count; i++) {
		all_ints = all_ints && p_inputs[i]->get_type() == Variant::INT;
	}
	if (all_ints) {
		const int64_t a = *p_inputs[0];
		switch (p_func) {
			// The negation runs in unsigned arithmetic because negating the smallest signed value
			// would overflow.
			case VSB::MATH_ABS:
				// The smallest integer is its own absolute value.
				*r_return = a < 0 ? int64_t(0 - uint64_t(a)) : a;
				return;
			case VSB::MATH_SIGN:
				*r_return = int64_t(a < 0 ? -1 : (a > 0 ? 1 : 0));
				return;
			case VSB::LOGIC_MAX: {
				const int64_t b = *p_inputs[1];
				*r_return = a < b ? b : a;
			}
				return;
			case VSB::LOGIC_MIN: {
				const int64_t b = *p_inputs[1];
				*r_return = a > b ? b : a;
			}
				return;
			// Only clamp is left. The lower bound is tested first, so value 5 with min 10 and max
			// 0 gives 10.
			default: {
				const int64_t min = *p_inputs[1];
				const int64_t max = *p_inputs[2];
				*r_return = a < min ? min : (a > max ? max : a);
			}
				return;
		}
	}
	if (!numeric_arguments(p_inputs, count, r_error)) {
		return;
	}
	// Single precision holds integers exactly only up to 2^24: max of 16777217 and 0.5 comes out
	// as 16777216.0.
	const float a = *p_inputs[0];
	switch (p_func) {
		case VSB::MATH_ABS:
			*r_return = double(std::fabs(a));
			return;
		case VSB::MATH_SIGN:
			*r_return = a < 0 ? -1.0 : (a > 0 ? 1.0 : 0.0);
			return;
		case VSB::LOGIC_MAX: {
			const float b = *p_inputs[1];
			*r_return = double(a > b ? a : b);
		}
			return;
		case VSB::LOGIC_MIN: {
			const float b = *p_inputs[1];
			*r_return = double(a < b ? a : b);
		}
			return;
		// The same order of tests as in the integer clamp, so a value below min gives min whatever
		// max is.
		default: {
			const float min = *p_inputs[1];
			const float max = *p_inputs[2];
			*r_return = double(min > a ? min : (max < a ? max : a));
		}
			return;
	}
}

// Computes the functions whose arguments must all be numbers. After a refused argument it returns
// without touching *r_return. For functions without arguments the check passes at once and
// p_inputs is not read.
void evaluate_number(VSB::BuiltinFunc p_func, const Variant **p_inputs, Variant *r_return, Variant::CallError &r_error) {
	if (!numeric_arguments(p_inputs, func_table[p_func].argument_count, r_error)) {
		return;
	}
	auto d = [p_inputs](int p_index) { return double(*p_inputs[p_index]); };
	// The integer functions read their arguments through this one, because a double cannot hold
	// every integer beyond 2^53.
	auto l = [p_inputs](int p_index) { return int64_t(*p_inputs[p_index]); };
	switch (p_func) {
		case VSB::MATH_SIN:
			*r_return = std::sin(d(0));
			break;
		case VSB::MATH_COS:
			*r_return = std::cos(d(0));
			break;
		case VSB::MATH_TAN:
			*r_return = std::tan(d(0));
			break;
		case VSB::MATH_SINH:
			*r_return = std::sinh(d(0));
			break;
		case VSB::MATH_COSH:
			*r_return = std::cosh(d(0));
			break;
		case VSB::MATH_TANH:
			*r_return = std::tanh(d(0));
			break;
		case VSB::MATH_ASIN:
			*r_return = std::asin(d(0));
			break;
		case VSB::MATH_ACOS:
			*r_return = std::acos(d(0));
			break;
		case VSB::MATH_ATAN:
			*r_return = std::atan(d(0));
			break;
		case VSB::MATH_ATAN2:
			*r_return = std::atan2(d(0), d(1));
			break;
		case VSB::MATH_SQRT:
			*r_return = std::sqrt(d(0));
			break;
		case VSB::MATH_FMOD:
			*r_return = std::fmod(d(0), d(1));
			break;
		case VSB::MATH_FPOSMOD: {
			// The remainder takes the sign of the divisor: -1 by 3 has the remainder -1, which
			// becomes 2, and 1 by -3 becomes -2.
			const double b = d(1);
			double v = std::fmod(d(0), b);
			if ((v < 0 && b > 0) || (v > 0 && b < 0)) {
				v += b;
			}
			*r_return = v + 0.0; // never a negative zero
		} break;
		case VSB::MATH_FLOOR:
			*r_return = std::floor(d(0));
			break;
		case VSB::MATH_CEIL:
			*r_return = std::ceil(d(0));
			break;
		case VSB::MATH_ROUND:
			*r_return = std::round(d(0));
			break;
		case VSB::MATH_POW:
			*r_return = std::pow(d(0), d(1));
			break;
		case VSB::MATH_LOG:
			*r_return = std::log(d(0));
			break;
		case VSB::MATH_EXP:
			*r_return = std::exp(d(0));
			break;
		case VSB::MATH_ISNAN:
			*r_return = bool(std::isnan(d(0)));
			break;
		// True for both infinities and false for NaN, since a comparison with NaN fails.
		case VSB::MATH_ISINF:
			*r_return = std::fabs(d(0)) > DBL_MAX;
			break;
		case VSB::MATH_EASE:
			*r_return = Math::ease(d(0), d(1));
			break;
		case VSB::MATH_DECIMALS:
			*r_return = int64_t(Math::step_decimals(d(0)));
			break;
		case VSB::MATH_STEPIFY:
			*r_return = Math::stepify(d(0), d(1));
			break;
		// The weight is not limited to 0 to 1: from 0 to 10 with weight 1.5 gives 15.
		case VSB::MATH_LERP:
			*r_return = d(0) + d(2) * (d(1) - d(0));
			break;
		// The third input is the value to locate, though its port is called weight: from 10 to 20,
		// the value 15 gives 0.5.
		case VSB::MATH_INVERSE_LERP:
			*r_return = (d(2) - d(0)) / (d(1) - d(0));
			break;
		// Locates the value in the first range and takes the same share of the second: 5 in 0 to
		// 10, mapped to 100 to 200, gives 150.
		case VSB::MATH_RANGE_LERP:
			*r_return = (d(0) - d(1)) / (d(2) - d(1)) * (d(4) - d(3)) + d(3);
			break;
		// Stops at the target instead of passing it: from 8 towards 10 with delta 3 gives 10. A
		// negative delta moves away, so from 0 towards 10 with delta -2 gives -2.
		case VSB::MATH_MOVE_TOWARD: {
			const double from = d(0);
			const double distance = d(1) - from;
			const double delta = d(2);
			*r_return = delta >= std::fabs(distance) ? d(1) : from + delta * (distance < 0 ? -1.0 : 1.0);
		} break;
		// Shrinks the magnitude by amount times step and keeps the sign: -5 with amount 2 and step
		// 1 gives -3. A reduction larger than the magnitude ends at zero and does not cross it.
		case VSB::MATH_DECTIME: {
			const double value = d(0);
			const double sign = value < 0 ? -1.0 : 1.0;
			const double rest = std::fabs(value) - d(2) * d(1);
			*r_return = rest >= 0 ? rest * sign : 0.0 * sign;
		} break;
		// Writes no result, in keeping with its output count of 0.
		case VSB::MATH_RANDOMIZE:
			Math::randomize();
			break;
		case VSB::MATH_RAND:
			*r_return = int64_t(Math::rand());
			break;
		// The factor is 2 to the power -32, so a draw of 2147483648 gives 0.5.
		case VSB::MATH_RANDF:
			*r_return = double(float(Math::rand()) * 0x1p-32f);
			break;
		case VSB::MATH_RANDOM:
			*r_return = Math::random_range(d(0), d(1));
			break;
		case VSB::MATH_SEED:
			Math::seed(uint64_t(*p_inputs[0]));
			break;
		// Works on a local copy of the seed, whose address is passed so that the call can advance
		// it. Number and seed travel as one array because evaluate has a single result; step
		// splits it onto the two ports.
		case VSB::MATH_RANDSEED: {
			uint64_t seed = uint64_t(*p_inputs[0]);
			// The narrowing to 32 signed bits means the number may be negative.
			const int32_t number = int32_t(Math::rand_seeded(&seed));
			Array pair;
			pair.push_back(int64_t(number));
			pair.push_back(int64_t(seed));
			*r_return = pair;
		} break;
		case VSB::MATH_DEG2RAD:
			*r_return = d(0) * PI_64 / 180.0;
			break;
		case VSB::MATH_RAD2DEG:
			*r_return = d(0) * 180.0 / PI_64;
			break;
		// An input of 10 gives 20. The factor in db2linear is the reciprocal of this one, so it
		// turns 20 back into 10.
		case VSB::MATH_LINEAR2DB:
			*r_return = std::log(d(0)) * 8.685889638065037;
			break;
		case VSB::MATH_DB2LINEAR:
			*r_return = std::exp(d(0) * 0.11512925464970228);
			break;
		case VSB::MATH_POLAR2CARTESIAN: {
			const double r = d(0);
			const double th = d(1);
			*r_return = Vector2(float(r * std::cos(th)), float(r * std::sin(th)));
		} break;
		// The vector carries the radius in x and the angle in radians in y: the point (0, 2) gives
		// about (2, 1.5708).
		case VSB::MATH_CARTESIAN2POLAR: {
			const double x = d(0);
			const double y = d(1);
			*r_return = Vector2(float(std::sqrt(x * x + y * y)), float(std::atan2(y, x)));
		} break;
		// Brings the value into the range from min up to but not including max: 7 in 2 to 5 gives
		// 4.
		case VSB::MATH_WRAP: {
			const int64_t value = l(0);
			const int64_t min = l(1);
			// Differences in unsigned arithmetic: they wrap where signed ones would overflow.
			const int64_t range = int64_t(uint64_t(l(2)) - uint64_t(min));
			// With min equal to max there is nothing to wrap within, and min is the answer.
			if (range == 0) {
				*r_return = min;
				break;
			}
			// The first remainder can be negative, so the range is added and a second remainder
			// taken. For -1 in 0 to 5 the steps are -1, then 4, then 4.
			const int64_t inner = remainder(int64_t(uint64_t(value) - uint64_t(min)), range);
			const int64_t wrapped = remainder(int64_t(uint64_t(inner) + uint64_t(range)), range);
			*r_return = int64_t(uint64_t(min) + uint64_t(wrapped));
		} break;
		// Subtracts as many whole ranges as floor counts: in 0 to 360, 370 gives 10 and -10 gives
		// 350. A range narrower than 0.00001 answers min, which also avoids the division by zero.
		case VSB::MATH_WRAPF: {
			const double value = d(0);
			const double min = d(1);
			const double range = d(2) - min;
			*r_return = std::fabs(range) < 0.00001 ? min : value - range * std::floor((value - min) / range);
		} break;
		// Only the low 32 bits count: 4294967301 is treated as 5 and gives 8.
		case VSB::LOGIC_NEAREST_PO2:
			*r_return = int64_t(nearest_power_of_2(uint32_t(uint64_t(l(0)))));
			break;
		// The third input is the position between from and to, though its port is called weight. A
		// quarter of the way, s is 0.25 and the result 2.5 * 0.0625 = 0.15625.
		case VSB::MATH_SMOOTHSTEP: {
			const double from = d(0);
			const double to = d(1);
			// The tolerance grows with from: it is 0.00001 at 0 and 10 at 1000000. Ends closer
			// together than that count as equal and from is returned, before the division by their
			// difference.
			const double tolerance = std::fmax(0.00001, std::fabs(from) * 0.00001);
			if (from == to || std::fabs(from - to) < tolerance) {
				*r_return = from;
				break;
			}
			double s = (d(2) - from) / (to - from);
			// Positions outside the two ends are held at 0 or 1 before the curve is applied.
			s = s < 0 ? 0.0 : (s > 1 ? 1.0 : s);
			*r_return = (3.0 - (s + s)) * (s * s);
		} break;
		case VSB::MATH_POSMOD: {
			const int64_t a = l(0);
			const int64_t b = l(1);
			if (b == 0) {
				// A remainder by zero has no value: the divisor is refused.
				invalid_argument(r_error, 1, Variant::INT);
				*r_return = int64_t(0);
				break;
			}
			// As in fposmod, the result takes the divisor's sign: -7 by 3 goes from -1 to 2, and 7
			// by -3 from 1 to -2.
			int64_t v = remainder(a, b);
			if ((v < 0 && b > 0) || (v > 0 && b < 0)) {
				v += b;
			}
			*r_return = v;
		} break;
		// Turns the shorter way round. From 0 to 4.712 the difference is 4.712; doubled and
		// reduced by a full turn it is 3.142, and less the difference it leaves -1.571, a quarter
		// turn backwards.
		case VSB::MATH_LERP_ANGLE: {
			const double from = d(0);
			const double difference = std::fmod(d(1) - from, TAU_64);
			const double distance = std::fmod(2.0 * difference, TAU_64) - difference;
			*r_return = from + distance * d(2);
		} break;
		default:
			break;
	}
}

// Computes the functions that take objects, text, bytes or values of any type, each checking its
// own arguments as needed. Every function sent here has at least one argument, so reading
// p_inputs[0] up front is in order.
void evaluate_value(VSB::BuiltinFunc p_func, const Variant **p_inputs, Variant *r_return, Variant::CallError &r_error,
		String &r_error_str) {
	const Variant &a = *p_inputs[0];
	switch (p_func) {
		case VSB::OBJ_WEAKREF: {
			if (a.get_type() != Variant::OBJECT) {
				invalid_argument(r_error, 0, Variant::OBJECT);
				return;
			}
			Object *target = a.get_validated_object();
			// *r_return keeps whatever the caller put there.
			if (!target) {
				return; // no object, no result
			}
			Ref<WeakRef> weak;
			weak.create_new();
			weak->set_obj(target);
			*r_return = weak;
		} break;
		case VSB::FUNC_FUNCREF: {
			if (a.get_type() != Variant::OBJECT) {
				invalid_argument(r_error, 0, Variant::OBJECT);
				return;
			}
			// A node path is accepted as a function name as well as a string. Both arguments are
			// checked before the reference object is made.
			const Variant::Type name_type = p_inputs[1]->get_type();
			if (name_type != Variant::STRING && name_type != Variant::NODE_PATH) {
				invalid_argument(r_error, 1, Variant::STRING);
				return;
			}
			Ref<FuncRef> ref;
			ref.create_new();
			ref->set_instance(a.get_validated_object());
			ref->set_function(StringName(*p_inputs[1]));
			*r_return = ref;
		} break;
		case VSB::TYPE_CONVERT: {
			if (!is_number(*p_inputs[1])) {
				invalid_argument(r_error, 1, Variant::REAL);
				return;
			}
			const int type = int32_t(*p_inputs[1]);
			// The number must name an existing Variant type before it is cast to the enum below.
			if (type < 0 || type >= Variant::VARIANT_MAX) {
				r_error_str = tool_tr("Invalid type argument to convert(), use TYPE_* constants.");
				invalid_argument(r_error, 0, Variant::INT);
				return;
			}
			*r_return = Variant::construct(Variant::Type(type), p_inputs, 1, r_error);
		} break;
		case VSB::TYPE_OF:
			*r_return = int64_t(a.get_type());
			break;
		case VSB::TYPE_EXISTS:
			*r_return = ClassDB::class_exists(StringName(a));
			break;
		case VSB::TEXT_CHAR: {
			const int code = a;
			*r_return = code == 0 ? String() : String::chr(CharType(code));
		} break;
		case VSB::TEXT_STR:
			*r_return = String(a);
			break;
		case VSB::TEXT_PRINT:
			output_line(String(a));
			break;
		case VSB::TEXT_PRINTERR:
			print_error(String(a));
			break;
		case VSB::TEXT_PRINTRAW:
			// Without an OS singleton the text is dropped. It is passed as an argument to "%s", so
			// percent signs in it are printed as they are.
			if (OS::get_singleton()) {
				OS::get_singleton()->print("%s", String(a).utf8().get_data());
			}
			break;
		case VSB::VAR_TO_STR: {
			String text;
			VariantTextWriter::write_to_string(a, text);
			*r_return = text;
		} break;
		case VSB::STR_TO_VAR: {
			if (a.get_type() != Variant::STRING) {
				invalid_argument(r_error, 0, Variant::STRING);
				return;
			}
			VariantParser::StreamString stream(a);
			String message;
			int line = 1;
			// Text never builds objects: a value read from a file or a peer must not run
			// a constructor of its choosing.
			const Error err = VariantParser::parse(&stream, *r_return, message, line, false, false);
			// A failed parse sets the error and also replaces the result with a message giving the
			// line, so a caller must look at r_error to tell that message from a parsed string.
			if (err != OK) {
				invalid_argument(r_error, 0, Variant::STRING);
				*r_return = "Parse error at line " + String::from_int64(line) + ": " + message;
			}
		} break;
		// Encodes twice: the first call has no buffer and only finds the length, the second fills
		// an array of exactly that size. Values that cannot be encoded are caught by the first
		// call.
		case VSB::VAR_TO_BYTES: {
			if (p_inputs[1]->get_type() != Variant::BOOL) {
				invalid_argument(r_error, 1, Variant::BOOL);
				return;
			}
			const bool full_objects = *p_inputs[1];
			int length = 0;
			if (encode_variant(a, nullptr, 0, length, full_objects) != OK) {
				invalid_argument(r_error, 0, Variant::NIL);
				r_error_str = "Unexpected error encoding variable to bytes, likely unserializable type found (Object or RID).";
				return;
			}
			PoolVector<uint8_t> bytes;
			bytes.resize(length);
			{
				// The inner block ends the write access before the array is handed to the result.
				PoolVector<uint8_t>::Write w = bytes.write();
				encode_variant(a, w.ptr(), length, length, full_objects);
			}
			*r_return = bytes;
		} break;
		case VSB::BYTES_TO_VAR: {
			if (a.get_type() != Variant::POOL_BYTE_ARRAY) {
				invalid_argument(r_error, 0, Variant::POOL_BYTE_ARRAY);
				return;
			}
			if (p_inputs[1]->get_type() != Variant::BOOL) {
				invalid_argument(r_error, 1, Variant::BOOL);
				return;
			}
			const PoolVector<uint8_t> bytes = a;
			// Decoding goes into a local value, so a failure partway does not reach *r_return.
			Variant value;
			Error err;
			{
				PoolVector<uint8_t>::Read r = bytes.read();
				// Objects only when asked for, and never with a script attached by the bytes.
				err = decode_variant(value, r.ptr(), bytes.size(), nullptr, bool(*p_inputs[1]), false);
			}
			if (err != OK) {
				r_error_str = tool_tr("Not enough bytes for decoding bytes, or invalid format.");
				invalid_argument(r_error, 0, Variant::POOL_BYTE_ARRAY);
				return;
			}
			*r_return = value;
		} break;
		case VSB::COLORN: {
			if (!is_number(*p_inputs[1])) {
				invalid_argument(r_error, 1, Variant::REAL);
				return;
			}
			Color color = Color::named(String(a));
			// The alpha argument replaces whatever alpha the named colour came with.
			color.a = float(*p_inputs[1]);
			*r_return = color;
		} break;
		case VSB::TEXT_ORD: {
			if (a.get_type() != Variant::STRING) {
				invalid_argument(r_error, 0, Variant::STRING);
				return;
			}
			const String text = a;
			// Exactly one character is required; with more or fewer the argument is marked as
			// refused and the result holds an explanation instead of a code.
			if (text.length() != 1) {
				invalid_argument(r_error, 0, Variant::STRING);
				*r_return = "Expected a string of length 1 (a character).";
				return;
			}
			*r_return = int64_t(text[0]);
		} break;
		default:
			break;
	}
}

} // namespace

// Sends each function to the helper that handles its kind of argument. A value outside the
// catalogue does nothing at all. The numeric helpers write r_error only on a refusal, so callers
// must pass it in with no error set.
void VisualScriptBuiltinFunc::evaluate(BuiltinFunc p_func, const Variant **p_inputs, Variant *r_return,
		Variant::CallError &r_error, String &r_error_str) {
	switch (p_func) {
		case MATH_ABS:
		case MATH_SIGN:
		case LOGIC_MAX:
		case LOGIC_MIN:
		case LOGIC_CLAMP:
			evaluate_typed_logic(p_func, p_inputs, r_return, r_error);
			return;
		default:
			break;
	}
	// Relies on the order of the enum: the numeric functions form two unbroken runs, and the rest
	// of the catalogue goes to evaluate_value. A function placed inside a run must therefore
	// accept only numbers.
	if ((p_func >= MATH_SIN && p_func <= LOGIC_NEAREST_PO2) || (p_func >= MATH_SMOOTHSTEP && p_func <= MATH_LERP_ANGLE)) {
		evaluate_number(p_func, p_inputs, r_return, r_error);
	} else if (in_catalogue(p_func)) {
		evaluate_value(p_func, p_inputs, r_return, r_error, r_error_str);
	}
}

String VisualScriptBuiltinFunc::get_func_name(BuiltinFunc p_func) {
	ERR_FAIL_INDEX_V(p_func, FUNC_MAX, String());
	return func_table[p_func].name;
}

// Outside the catalogue the count is 0 without an error, unlike the name and path queries, which
// report one.
int VisualScriptBuiltinFunc::get_function_argument_count(BuiltinFunc p_func) {
	return in_catalogue(p_func) ? func_table[p_func].argument_count : 0;
}

String VisualScriptBuiltinFunc::get_func_path(BuiltinFunc p_func) {
	ERR_FAIL_INDEX_V(p_func, FUNC_MAX, String());
	return String("functions/built_in/") + func_table[p_func].path;
}

void VisualScriptBuiltinFunc::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_func", &VisualScriptBuiltinFunc::set_func);
	ClassDB::bind_method("get_func", &VisualScriptBuiltinFunc::get_func);
	String names;
	// The enum hint numbers its entries by position, so the names are joined in table order to
	// make entry n select function n.
	for (int i = 0; i < FUNC_MAX; i++) {
		if (i > 0) {
			names += ",";
		}
		names += func_table[i].name;
	}
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "function", PROPERTY_HINT_ENUM, names), "set_func", "get_func");

	// Indexed like the table. The array has FUNC_MAX slots, so a surplus name does not compile,
	// but a missing one leaves a null pointer at the end.
	static const char *const constants[FUNC_MAX] = { "MATH_SIN", "MATH_COS", "MATH_TAN", "MATH_SINH", "MATH_COSH",
		"MATH_TANH", "MATH_ASIN", "MATH_ACOS", "MATH_ATAN", "MATH_ATAN2", "MATH_SQRT", "MATH_FMOD", "MATH_FPOSMOD",
		"MATH_FLOOR", "MATH_CEIL", "MATH_ROUND", "MATH_ABS", "MATH_SIGN", "MATH_POW", "MATH_LOG", "MATH_EXP",
		"MATH_ISNAN", "MATH_ISINF", "MATH_EASE", "MATH_DECIMALS", "MATH_STEPIFY", "MATH_LERP", "MATH_INVERSE_LERP",
		"MATH_RANGE_LERP", "MATH_MOVE_TOWARD", "MATH_DECTIME", "MATH_RANDOMIZE", "MATH_RAND", "MATH_RANDF",
		"MATH_RANDOM", "MATH_SEED", "MATH_RANDSEED", "MATH_DEG2RAD", "MATH_RAD2DEG", "MATH_LINEAR2DB",
		"MATH_DB2LINEAR", "MATH_POLAR2CARTESIAN", "MATH_CARTESIAN2POLAR", "MATH_WRAP", "MATH_WRAPF", "LOGIC_MAX",
		"LOGIC_MIN", "LOGIC_CLAMP", "LOGIC_NEAREST_PO2", "OBJ_WEAKREF", "FUNC_FUNCREF", "TYPE_CONVERT", "TYPE_OF",
		"TYPE_EXISTS", "TEXT_CHAR", "TEXT_STR", "TEXT_PRINT", "TEXT_PRINTERR", "TEXT_PRINTRAW", "VAR_TO_STR",
		"STR_TO_VAR", "VAR_TO_BYTES", "BYTES_TO_VAR", "COLORN", "MATH_SMOOTHSTEP", "MATH_POSMOD", "MATH_LERP_ANGLE",
		"TEXT_ORD" };
	for (int i = 0; i < FUNC_MAX; i++) {
		ClassDB::bind_integer_constant(cls, StringName(), constants[i], i);
	}
	ClassDB::bind_integer_constant(cls, StringName(), "FUNC_MAX", FUNC_MAX);
}

// A function in the sequence flow has one way in and one way out; the others have neither.
int VisualScriptBuiltinFunc::get_output_sequence_port_count() const {
	return has_input_sequence_port() ? 1 : 0;
}

bool VisualScriptBuiltinFunc::has_input_sequence_port() const {
	return is_sequenced(func);
}

String VisualScriptBuiltinFunc::get_output_sequence_port_text(int p_port) const {
	(void)p_port;
	return String();
}

int VisualScriptBuiltinFunc::get_input_value_port_count() const {
	return get_function_argument_count(func);
}

int VisualScriptBuiltinFunc::get_output_value_port_count() const {
	return in_catalogue(func) ? output_count(func) : 0;
}

PropertyInfo VisualScriptBuiltinFunc::get_input_value_port_info(int p_idx) const {
	const int count = get_function_argument_count(func);
	// Covers both a function without arguments and a value outside the catalogue. It also keeps
	// count - 1 below from becoming -1.
	if (count == 0) {
		return PropertyInfo();
	}
	// Asked past the last port, the last port answers.
	const int idx = p_idx < 0 ? 0 : (p_idx >= count ? count - 1 : p_idx);
	const Port &port = func_table[func].arguments[idx];
	return PropertyInfo(port.type, port.name);
}

PropertyInfo VisualScriptBuiltinFunc::get_output_value_port_info(int p_idx) const {
	if (!in_catalogue(func)) {
		return PropertyInfo();
	}
	// The table has room for one output type only, so the two ports of rand_seed are described
	// here. Every index other than 0 answers as the seed port.
	if (func == MATH_RANDSEED) {
		return PropertyInfo(Variant::INT, p_idx == 0 ? "rnd" : "seed");
	}
	return PropertyInfo(func_table[func].output, "");
}

VisualScriptNodeInstance *VisualScriptBuiltinFunc::create_instance(VisualScriptInstance *p_instance) {
	VisualScriptNodeInstanceBuiltinFunc *instance = make_node_instance<VisualScriptNodeInstanceBuiltinFunc>(p_instance);
	instance->node = this;
	instance->instance = p_instance;
	// The instance keeps its own copy, so a later set_func on the node does not change what an
	// existing instance computes.
	instance->func = func;
	return instance;
}

void VisualScriptBuiltinFunc::set_func(int p_which) {
	// An index out of range is refused and the former function stays, without an announcement.
	ERR_FAIL_INDEX(p_which, FUNC_MAX);
	// Assigned before the announcement, so that listeners asking for port counts are answered for
	// the new function.
	func = BuiltinFunc(p_which);
	// Announced on every call, also when the function stays.
	ports_changed_notify();
}

// Runs the function once. The number of output ports decides where the result goes, so that
// p_outputs is never read beyond the ports the node declares.
int VisualScriptNodeInstanceBuiltinFunc::step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode,
		Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str) {
	(void)p_start_mode;
	(void)p_working_mem;
	switch (output_count(func)) {
		case 1:
			VisualScriptBuiltinFunc::evaluate(func, p_inputs, p_outputs[0], r_error, r_error_str);
			break;
		case 2: {
			// The seed's draw and the advanced seed, each to its own port.
			Variant pair;
			VisualScriptBuiltinFunc::evaluate(func, p_inputs, &pair, r_error, r_error_str);
			// After a refused argument the pair is still empty, and both outputs are left as they
			// were.
			if (pair.get_type() == Variant::ARRAY) {
				const Array values = pair;
				*p_outputs[0] = values[0];
				*p_outputs[1] = values[1];
			}
		} break;
		default: {
			// No output port, so no slot to hand: the functions write nothing anyway.
			Variant scratch;
			VisualScriptBuiltinFunc::evaluate(func, p_inputs, &scratch, r_error, r_error_str);
		} break;
	}
	return 0;
}

// ---- Node paths ----

namespace {

// The creator callback receives only a string, so the function it stands for is fixed as a
// template argument, giving each value a plain function pointer of its own.
template <int FUNC>
Ref<VisualScriptNode> new_builtin_func_node(const String &p_type) {
	(void)p_type;
	Ref<VisualScriptBuiltinFunc> node;
	node.create_new();
	node->init_func(VisualScriptBuiltinFunc::BuiltinFunc(FUNC));
	return node;
}

// Expands a list of values into an array of their creators. With the list 0, 1, 2 and so on, entry
// n creates the node for function n.
template <int... FUNCS>
struct Creators {
	static constexpr VisualScriptNodeRegisterFunc table[sizeof...(FUNCS)] = { &new_builtin_func_node<FUNCS>... };
};

// Exists to deduce the list of numbers from the integer sequence its caller passes.
template <int... N>
constexpr const VisualScriptNodeRegisterFunc *creator_table(std::integer_sequence<int, N...>) {
	return Creators<N...>::table;
}

} // namespace

// Registers a creator for each function under its node path. A null argument means the language
// singleton; if there is none either, the call reports an error and registers nothing.
void register_builtin_function_nodes(VisualScriptLanguage *p_language) {
	VisualScriptLanguage *language = p_language ? p_language : VisualScriptLanguage::get_singleton();
	ERR_FAIL_COND(!language);
	const VisualScriptNodeRegisterFunc *creators = creator_table(std::make_integer_sequence<int, VSB::FUNC_MAX>());
	// Value order, with four functions offered beside their kin.
	for (int i = 0; i < VSB::FUNC_MAX; i++) {
		// Skipped at their own place because each is registered right after its relative below. A
		// value added to this test needs a matching follower branch, or it is not registered at
		// all.
		if (i == VSB::MATH_SMOOTHSTEP || i == VSB::MATH_POSMOD || i == VSB::MATH_LERP_ANGLE || i == VSB::TEXT_ORD) {
			continue;
		}
		const VSB::BuiltinFunc func = VSB::BuiltinFunc(i);
		language->add_register_func(VSB::get_func_path(func), creators[i]);
		// The function to register directly after this one, or -1 for none. posmod, for instance,
		// follows fposmod and so comes before floor.
		int follower = -1;
		if (i == VSB::MATH_FPOSMOD) {
			follower = VSB::MATH_POSMOD;
		} else if (i == VSB::MATH_LERP) {
			follower = VSB::MATH_LERP_ANGLE;
		} else if (i == VSB::MATH_RANGE_LERP) {
			follower = VSB::MATH_SMOOTHSTEP;
		} else if (i == VSB::TEXT_CHAR) {
			follower = VSB::TEXT_ORD;
		}
		if (follower >= 0) {
			language->add_register_func(VSB::get_func_path(VSB::BuiltinFunc(follower)), creators[follower]);
		}
	}
}
