#ifndef ZARVO_EXPRESSION_H
#define ZARVO_EXPRESSION_H

// A one-line expression language over dynamic values: parse a text once, execute it
// many times with different inputs and an optional base object. Operators, indexing,
// member access, method calls and constructors are those of Variant; 69 built-in
// functions come on top.
//
// The text may come from a user (a typed number, a console): parsing limits nesting and
// the length of operator chains, so that no text can exhaust the stack or take
// quadratic time without bound, and the node list is freed without recursion. The
// built-ins that decode values (str2var, bytes2var) build objects only when the owner of
// the expression allows it with set_allow_objects: the text itself cannot ask for it.

#include <bitset>

#include "core/pool_arrays.h"
#include "core/reference.h"
#include "core/ustring.h"
#include "core/variant.h"
#include "core/vector.h"

// The binding rank of an operator in expression text, 0 binding tightest (~, then unary
// -, then * / %, ...); -1 for one no expression reduces. r_unary: it takes one operand.
// Shared by every parser of the engine's expression text.
int expression_operator_priority(Variant::Operator p_op, bool &r_unary);

class Expression : public Reference {
	ZARVO_CLASS(Expression, Reference);

public:
	enum BuiltinFunc {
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
		MATH_POSMOD,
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
		MATH_STEP_DECIMALS,
		MATH_STEPIFY,
		MATH_LERP,
		MATH_LERP_ANGLE,
		MATH_INVERSE_LERP,
		MATH_RANGE_LERP,
		MATH_SMOOTHSTEP,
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
		TEXT_ORD,
		TEXT_STR,
		TEXT_PRINT,
		TEXT_PRINTERR,
		TEXT_PRINTRAW,
		VAR_TO_STR,
		STR_TO_VAR,
		VAR_TO_BYTES,
		BYTES_TO_VAR,
		COLORN,
		FUNC_MAX
	};

	// Deeper nesting (brackets, calls, prefix operators, operator chains) is a parse
	// error rather than a stack overflow in the parser or the evaluator.
	static constexpr int MAX_DEPTH = 256;
	// Items of one operator chain; the reduction is quadratic in their number.
	static constexpr int MAX_CHAIN_ITEMS = 2048;
	// Runs of one expression inside itself, through its base instance.
	static constexpr int MAX_REENTRY = 4;

	static int builtin_argument_count(int p_func);
	static String get_func_name(int p_func);
	static void call_builtin(int p_func, const Variant **p_inputs, Variant *r_return, Variant::CallError &r_error,
			String &r_error_str, bool p_allow_objects = false);

	Error parse(const String &p_expression, const Vector<String> &p_input_names = Vector<String>());
	Variant execute(const Array &p_inputs, Object *p_base = nullptr, bool p_show_error = true);
	bool has_execute_failed() const { return execution_failed; }
	String get_error_text() const { return error_str; }

	// Whether str2var and bytes2var may build objects (never by default). Only the
	// native owner of the expression decides this.
	void set_allow_objects(bool p_allow) { allow_objects = p_allow; }
	bool is_allowing_objects() const { return allow_objects; }
	// Built-ins the owner refuses (a field that evaluates typed text wants no printing
	// and no references to methods): a call of one fails to parse.
	void set_builtin_disabled(BuiltinFunc p_func, bool p_disabled);
	bool is_builtin_disabled(BuiltinFunc p_func) const;

	Expression() {}
	~Expression() override;

	struct ENode;
	struct ChainItem;

private:
	enum TokenType {
		TK_CURLY_BRACKET_OPEN,
		TK_CURLY_BRACKET_CLOSE,
		TK_BRACKET_OPEN,
		TK_BRACKET_CLOSE,
		TK_PARENTHESIS_OPEN,
		TK_PARENTHESIS_CLOSE,
		TK_IDENTIFIER,
		TK_BUILTIN_FUNC,
		TK_SELF,
		TK_CONSTANT,
		TK_BASIC_TYPE,
		TK_COLON,
		TK_COMMA,
		TK_PERIOD,
		TK_OP_IN,
		TK_OP_EQUAL,
		TK_OP_NOT_EQUAL,
		TK_OP_LESS,
		TK_OP_LESS_EQUAL,
		TK_OP_GREATER,
		TK_OP_GREATER_EQUAL,
		TK_OP_AND,
		TK_OP_OR,
		TK_OP_NOT,
		TK_OP_ADD,
		TK_OP_SUB,
		TK_OP_MUL,
		TK_OP_DIV,
		TK_OP_MOD,
		TK_OP_SHIFT_LEFT,
		TK_OP_SHIFT_RIGHT,
		TK_OP_BIT_AND,
		TK_OP_BIT_OR,
		TK_OP_BIT_XOR,
		TK_OP_BIT_INVERT,
		TK_INPUT,
		TK_EOF,
		TK_ERROR,
		TK_MAX
	};

	struct Token {
		TokenType type = TK_EOF;
		Variant value;
	};

	String error_str;
	bool error_set = true;
	String expression;
	int str_ofs = 0;
	ENode *root = nullptr;
	ENode *nodes = nullptr;
	Vector<String> input_names;
	bool execution_failed = false;
	bool allow_objects = false;
	std::bitset<FUNC_MAX> disabled_builtins;
	// Runs of execute under way on this object. A call out of the expression (to the
	// base instance) that parses this object again would free the tree under the
	// evaluation, and one that executes it again could recurse without end.
	int executing = 0;
	// Nesting of the parse under way.
	int depth = 0;

	void _set_error(const String &p_err);
	Error _get_token(Token &r_token);
	Error _read_string(CharType p_quote, Token &r_token);
	Error _read_number(CharType p_first, Token &r_token);

	template <class T>
	T *alloc_node();
	ENode *_parse_expression();
	bool _parse_list(int p_close, const char *p_error, Vector<ENode *> &r_list);
	ENode *_reduce_chain(Vector<ChainItem> &p_chain);
	void _free_nodes();

	bool _execute(const Array &p_inputs, Object *p_instance, ENode *p_node, Variant &r_ret, String &r_error_str);

protected:
	static void register_methods();

	// The script-facing form of parse, with the names as a pooled string array.
	Error _parse_bind(const String &p_expression, const PoolVector<String> &p_input_names);
};

#endif // ZARVO_EXPRESSION_H
