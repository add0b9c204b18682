/*
 * Answers questions about the built-in functions from their ids alone, without running one. Names
 * come from a table indexed by id, foldability from a switch listing the ids that qualify, and the
 * description is built afresh on each request. The queries change no shared state, so they can be
 * made in any order.
 */
#include "modules/zvscript/zvscript_functions.h"

#include "core/error_macros.h"

// Position is the only link to the Function enum: entry 10, "sqrt", belongs to MATH_SQRT, and
// entry 38, "randi", to MATH_RAND. A string missing from the middle would still compile, shifting
// every later name by one and leaving a null last entry.
static const char *const func_names[ZVScriptFunctions::FUNC_MAX] = {
	"sin",
	"cos",
	"tan",
	"sinh",
	"cosh",
	"tanh",
	"asin",
	"acos",
	"atan",
	"atan2",
	"sqrt",
	"fmod",
	"fposmod",
	"posmod",
	"floor",
	"ceil",
	"round",
	"abs",
	"sign",
	"pow",
	"log",
	"exp",
	"is_nan",
	"is_inf",
	"is_equal_approx",
	"is_zero_approx",
	"ease",
	"decimals",
	"step_decimals",
	"stepify",
	"lerp",
	"lerp_angle",
	"inverse_lerp",
	"range_lerp",
	"smoothstep",
	"move_toward",
	"dectime",
	"randomize",
	"randi",
	"randf",
	"rand_range",
	"seed",
	"rand_seed",
	"deg2rad",
	"rad2deg",
	"linear2db",
	"db2linear",
	"polar2cartesian",
	"cartesian2polar",
	"wrapi",
	"wrapf",
	"max",
	"min",
	"clamp",
	"nearest_po2",
	"weakref",
	"funcref",
	"convert",
	"typeof",
	"type_exists",
	"char",
	"ord",
	"str",
	"print",
	"printt",
	"prints",
	"printerr",
	"printraw",
	"print_debug",
	"push_error",
	"push_warning",
	"var2str",
	"str2var",
	"var2bytes",
	"bytes2var",
	"range",
	"load",
	"inst2dict",
	"dict2inst",
	"validate_json",
	"parse_json",
	"to_json",
	"hash",
	"Color8",
	"ColorN",
	"print_stack",
	"get_stack",
	"instance_from_id",
	"len",
	"is_instance_valid",
};

// The text is static, so callers must not free it. FUNC_MAX itself (90) fails the index check.
const char *ZVScriptFunctions::get_func_name(Function p_func) {
	ERR_FAIL_INDEX_V(p_func, FUNC_MAX, "");
	return func_names[p_func];
}

// An allow-list: an id not named here, such as a newly added one, falls to default and is left for
// run time.
bool ZVScriptFunctions::is_constant_foldable(Function p_func) {
	switch (p_func) {
		case MATH_SIN:
		case MATH_COS:
		case MATH_TAN:
		case MATH_SINH:
		case MATH_COSH:
		case MATH_TANH:
		case MATH_ASIN:
		case MATH_ACOS:
		case MATH_ATAN:
		case MATH_ATAN2:
		case MATH_SQRT:
		case MATH_FMOD:
		case MATH_FPOSMOD:
		case MATH_POSMOD:
		case MATH_FLOOR:
		case MATH_CEIL:
		case MATH_ROUND:
		case MATH_ABS:
		case MATH_SIGN:
		case MATH_POW:
		case MATH_LOG:
		case MATH_EXP:
		case MATH_ISNAN:
		case MATH_ISINF:
		case MATH_EASE:
		case MATH_DECIMALS:
		case MATH_STEP_DECIMALS:
		case MATH_STEPIFY:
		case MATH_LERP:
		case MATH_INVERSE_LERP:
		case MATH_RANGE_LERP:
		case MATH_SMOOTHSTEP:
		case MATH_MOVE_TOWARD:
		case MATH_DECTIME:
		case MATH_DEG2RAD:
		case MATH_RAD2DEG:
		case MATH_LINEAR2DB:
		case MATH_DB2LINEAR:
		case MATH_POLAR2CARTESIAN:
		case MATH_CARTESIAN2POLAR:
		case MATH_WRAP:
		case MATH_WRAPF:
		case LOGIC_MAX:
		case LOGIC_MIN:
		case LOGIC_CLAMP:
		case LOGIC_NEAREST_PO2:
		case TYPE_CONVERT:
		case TYPE_OF:
		case TYPE_EXISTS:
		case TEXT_CHAR:
		case TEXT_ORD:
		case TEXT_STR:
		case COLOR8:
		case LEN:
			return true;
		// Also reached by MATH_ISEQUALAPPROX, MATH_ISZEROAPPROX and MATH_LERP_ANGLE, besides
		// random numbers, printing and loading.
		default:
			return false;
	}
}

MethodSignature ZVScriptFunctions::get_func_description(Function p_func) {
	(void)p_func;
	MethodSignature signature;
	signature.return_info.type = Variant::NIL;
	// With type NIL, this flag marks the result as a value of any type rather than no value.
	signature.return_info.usage = PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_NIL_IS_VARIANT;
	signature.flags = METHOD_FLAG_NORMAL;
	signature.id = 0;
	return signature;
}
