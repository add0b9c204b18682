#ifndef ZARVO_ZVSCRIPT_FUNCTIONS_H
#define ZARVO_ZVSCRIPT_FUNCTIONS_H

// The built-in functions of the script language: their ids (stored in compiled token
// streams and in bytecode, so the order never changes), their names, which of them the
// parser may evaluate at parse time, and the one entry point through which the
// interpreter and the constant folding call them.

#include "core/object.h"
#include "core/variant.h"

class ZVScript;

class ZVScriptFunctions {
public:
	enum Function : int32_t {
		MATH_SIN,
		MATH_COS,
		MATH_TAN,
		MATH_SINH,
		MATH_COSH,
		MATH_TANH,
		MATH_ASIN,
		MATH_ACOS,
		MATH_ATAN,
		MATH_ATAN2,
		MATH_SQRT, // 10
		MATH_FMOD,
		MATH_FPOSMOD,
		MATH_POSMOD,
		MATH_FLOOR,
		MATH_CEIL,
		MATH_ROUND,
		MATH_ABS,
		MATH_SIGN,
		MATH_POW,
		MATH_LOG, // 20
		MATH_EXP,
		MATH_ISNAN,
		MATH_ISINF,
		MATH_ISEQUALAPPROX,
		MATH_ISZEROAPPROX,
		MATH_EASE,
		MATH_DECIMALS,
		MATH_STEP_DECIMALS,
		MATH_STEPIFY,
		MATH_LERP, // 30
		MATH_LERP_ANGLE,
		MATH_INVERSE_LERP,
		MATH_RANGE_LERP,
		MATH_SMOOTHSTEP,
		MATH_MOVE_TOWARD,
		MATH_DECTIME,
		MATH_RANDOMIZE,
		MATH_RAND,
		MATH_RANDF,
		MATH_RANDOM, // 40
		MATH_SEED,
		MATH_RANDSEED,
		MATH_DEG2RAD,
		MATH_RAD2DEG,
		MATH_LINEAR2DB,
		MATH_DB2LINEAR,
		MATH_POLAR2CARTESIAN,
		MATH_CARTESIAN2POLAR,
		MATH_WRAP,
		MATH_WRAPF, // 50
		LOGIC_MAX,
		LOGIC_MIN,
		LOGIC_CLAMP,
		LOGIC_NEAREST_PO2,
		OBJ_WEAKREF,
		FUNC_FUNCREF,
		TYPE_CONVERT,
		TYPE_OF,
		TYPE_EXISTS,
		TEXT_CHAR, // 60
		TEXT_ORD,
		TEXT_STR,
		TEXT_PRINT,
		TEXT_PRINT_TABBED,
		TEXT_PRINT_SPACED,
		TEXT_PRINTERR,
		TEXT_PRINTRAW,
		TEXT_PRINT_DEBUG,
		PUSH_ERROR,
		PUSH_WARNING, // 70
		VAR_TO_STR,
		STR_TO_VAR,
		VAR_TO_BYTES,
		BYTES_TO_VAR,
		GEN_RANGE,
		RESOURCE_LOAD,
		INST2DICT,
		DICT2INST,
		VALIDATE_JSON,
		PARSE_JSON, // 80
		TO_JSON,
		HASH,
		COLOR8,
		COLORN,
		PRINT_STACK,
		GET_STACK,
		INSTANCE_FROM_ID,
		LEN,
		IS_INSTANCE_VALID,
		FUNC_MAX // 90
	};

	// The name scripts call the function by; an id outside 0..89 is reported and gives "".
	static const char *get_func_name(Function p_func);
	// Whether the parser may call the function at parse time when every argument is a
	// constant: it has no side effect and its result depends on its arguments alone.
	static bool is_constant_foldable(Function p_func);
	// The description the language publishes for a built-in: the same empty record for all.
	static MethodSignature get_func_description(Function p_func);
	// Runs a built-in. The result slot always receives a value; failures are told through
	// r_error only.
	static void call(Function p_func, const Variant **p_args, int p_arg_count, Variant &r_ret,
			Variant::CallError &r_error);

private:
	// The math and random-number family; false for an id outside it.
	static bool call_math_function(Function p_func, const Variant **p_args, int p_arg_count, Variant &r_ret,
			Variant::CallError &r_error);
	// A new instance of a script class, its constructor run without arguments.
	static Variant create_instance(ZVScript *p_script, Variant::CallError &r_error);
	// Resource loading, instance dictionaries and JSON; false for an id outside them.
	static bool call_resource_function(Function p_func, const Variant **p_args, int p_arg_count, Variant &r_ret,
			Variant::CallError &r_error);
};

#endif // ZARVO_ZVSCRIPT_FUNCTIONS_H
