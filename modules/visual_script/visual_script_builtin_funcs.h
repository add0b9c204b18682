#ifndef ZARVO_VISUAL_SCRIPT_BUILTIN_FUNCS_H
#define ZARVO_VISUAL_SCRIPT_BUILTIN_FUNCS_H

// The built-in functions of visual scripts: one node class applies any of them to its
// input values. The catalogue (names, argument counts, ports) is one constant table that
// expressions share, and `evaluate` is the one place where the functions are computed.

#include "modules/visual_script/visual_script_node.h"

class VisualScriptLanguage;

class VisualScriptBuiltinFunc : public VisualScriptNode {
	ZARVO_CLASS(VisualScriptBuiltinFunc, VisualScriptNode);

public:
	enum BuiltinFunc : int {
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
		MATH_SQRT,
		MATH_FMOD,
		MATH_FPOSMOD,
		MATH_FLOOR,
		MATH_CEIL,
		MATH_ROUND,
		MATH_ABS,
		MATH_SIGN,
		MATH_POW,
		MATH_LOG,
		MATH_EXP,
		MATH_ISNAN,
		MATH_ISINF,
		MATH_EASE,
		MATH_DECIMALS,
		MATH_STEPIFY,
		MATH_LERP,
		MATH_INVERSE_LERP,
		MATH_RANGE_LERP,
		MATH_MOVE_TOWARD,
		MATH_DECTIME,
		MATH_RANDOMIZE,
		MATH_RAND,
		MATH_RANDF,
		MATH_RANDOM,
		MATH_SEED,
		MATH_RANDSEED,
		MATH_DEG2RAD,
		MATH_RAD2DEG,
		MATH_LINEAR2DB,
		MATH_DB2LINEAR,
		MATH_POLAR2CARTESIAN,
		MATH_CARTESIAN2POLAR,
		MATH_WRAP,
		MATH_WRAPF,
		LOGIC_MAX,
		LOGIC_MIN,
		LOGIC_CLAMP,
		LOGIC_NEAREST_PO2,
		OBJ_WEAKREF,
		FUNC_FUNCREF,
		TYPE_CONVERT,
		TYPE_OF,
		TYPE_EXISTS,
		TEXT_CHAR,
		TEXT_STR,
		TEXT_PRINT,
		TEXT_PRINTERR,
		TEXT_PRINTRAW,
		VAR_TO_STR,
		STR_TO_VAR,
		VAR_TO_BYTES,
		BYTES_TO_VAR,
		COLORN,
		MATH_SMOOTHSTEP,
		MATH_POSMOD,
		MATH_LERP_ANGLE,
		TEXT_ORD,
		FUNC_MAX
	};

private:
	BuiltinFunc func = MATH_SIN;

protected:
	static void register_methods();

public:
	// The function's name as captions and expressions write it; empty (reported) outside
	// the catalogue.
	static String get_func_name(BuiltinFunc p_func);
	static int get_function_argument_count(BuiltinFunc p_func);
	// The path under which the function's node is offered ("functions/built_in/sin").
	static String get_func_path(BuiltinFunc p_func);
	// Applies p_func to its arguments, one per input port. The result is written only on
	// success, except where a failure leaves a message in it; a failure sets r_error
	// (kind 2 with the argument's index and the type it must have, for bad arguments),
	// and a few set a text in r_error_str.
	static void evaluate(BuiltinFunc p_func, const Variant **p_inputs, Variant *r_return, Variant::CallError &r_error,
			String &r_error_str);

	int get_output_sequence_port_count() const override;
	bool has_input_sequence_port() const override;
	String get_output_sequence_port_text(int p_port) const override;
	int get_input_value_port_count() const override;
	int get_output_value_port_count() const override;
	PropertyInfo get_input_value_port_info(int p_idx) const override;
	PropertyInfo get_output_value_port_info(int p_idx) const override;
	String get_caption() const override { return get_func_name(func); }
	String get_category() const override { return "functions"; }
	VisualScriptNodeInstance *create_instance(VisualScriptInstance *p_instance) override;

	void set_func(int p_which);
	int get_func() const { return func; }
	// Sets the function without announcing it, for the node's creators.
	void init_func(BuiltinFunc p_func) { func = p_func; }

	VisualScriptBuiltinFunc() = default;
};

class VisualScriptNodeInstanceBuiltinFunc : public VisualScriptNodeInstance {
public:
	VisualScriptBuiltinFunc *node = nullptr; // not counted
	VisualScriptInstance *instance = nullptr;
	VisualScriptBuiltinFunc::BuiltinFunc func = VisualScriptBuiltinFunc::MATH_SIN;

	int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
			Variant::CallError &r_error, String &r_error_str) override;
};

// Adds the "functions/built_in/" node paths to the language's creators.
// Null stands for the language singleton.
void register_builtin_function_nodes(VisualScriptLanguage *p_language = nullptr);

#endif // ZARVO_VISUAL_SCRIPT_BUILTIN_FUNCS_H
