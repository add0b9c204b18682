/*
 * Turns the text of an expression into a tree of nodes. parse() resets the state and calls
 * _parse_expression, which pulls tokens from _get_token, collects operands and operators in a flat
 * chain and has _reduce_chain fold it by priority; brackets, arguments and indices recurse into
 * _parse_expression. The reading methods share str_ofs, the read position, and look ahead by
 * saving and restoring it. The first error sets error_set, and the callers unwind with null
 * pointers. Nodes belong to the list headed by nodes, not to the tree, so an abandoned parse frees
 * nothing on its way out.
 */
#include "core/math/expression.h"

#include "core/class_db.h"
#include "core/error_macros.h"
#include "core/math/expression_nodes.h"
#include "core/math/math_defs.h"

// Puts the new node at the head of the nodes list, which owns it. Pointers between nodes are plain
// references, so a node that never gets a parent is still freed by _free_nodes.
template <class T>
T *Expression::alloc_node() {
	T *node = new_object<T>();
	node->next = nodes;
	nodes = node;
	return node;
}

void Expression::_free_nodes() {
	// One node at a time: a destructor never reaches the rest of the list, so a long
	// list cannot exhaust the stack.
	while (nodes) {
		// Read before the node is freed, as next lives inside it.
		ENode *next = nodes->next;
		free_object(nodes);
		nodes = next;
	}
	root = nullptr;
}

Expression::~Expression() {
	_free_nodes();
}

// The first message wins. An inner failure can make outer levels report their own, and those must
// not replace the real cause.
void Expression::_set_error(const String &p_err) {
	if (error_set) {
		return;
	}
	error_str = p_err;
	error_set = true;
}

// ---- Tokens ----

static bool is_digit(CharType c) {
	return c >= '0' && c <= '9';
}

static bool is_name_start(CharType c) {
	return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// Indexed by the BuiltinFunc value, so the order here must follow the enum. Each name is also a
// reserved word: _get_token matches it before it falls back to an identifier.
static const char *const func_names[Expression::FUNC_MAX] = {
	"sin", "cos", "tan", "sinh", "cosh", "tanh", "asin", "acos", "atan", "atan2", "sqrt", "fmod", "fposmod",
	"posmod", "floor", "ceil", "round", "abs", "sign", "pow", "log", "exp", "is_nan", "is_inf", "ease", "decimals",
	"step_decimals", "stepify", "lerp", "lerp_angle", "inverse_lerp", "range_lerp", "smoothstep", "move_toward",
	"dectime", "randomize", "randi", "randf", "rand_range", "seed", "rand_seed", "deg2rad", "rad2deg", "linear2db",
	"db2linear", "polar2cartesian", "cartesian2polar", "wrapi", "wrapf", "max", "min", "clamp", "nearest_po2",
	"weakref", "funcref", "convert", "typeof", "type_exists", "char", "ord", "str", "print", "printerr", "printraw",
	"var2str", "str2var", "var2bytes", "bytes2var", "color_named"
};

// _parse_expression reads the flag when it meets the function's name, so it must be set before
// parse() to affect a text.
void Expression::set_builtin_disabled(BuiltinFunc p_func, bool p_disabled) {
	ERR_FAIL_INDEX(p_func, FUNC_MAX);
	disabled_builtins[p_func] = p_disabled;
}

bool Expression::is_builtin_disabled(BuiltinFunc p_func) const {
	ERR_FAIL_INDEX_V(p_func, FUNC_MAX, false);
	return disabled_builtins[p_func];
}

String Expression::get_func_name(int p_func) {
	ERR_FAIL_INDEX_V(p_func, FUNC_MAX, String());
	return func_names[p_func];
}

// These are exact counts, since the parser refuses any other number: max takes two values, not a
// list. A new function without a case here falls to the default and accepts no arguments.
int Expression::builtin_argument_count(int p_func) {
	switch (p_func) {
		case MATH_RANDOMIZE:
		case MATH_RAND:
		case MATH_RANDF:
			return 0;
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
		case MATH_DECIMALS:
		case MATH_STEP_DECIMALS:
		case MATH_SEED:
		case MATH_RANDSEED:
		case MATH_DEG2RAD:
		case MATH_RAD2DEG:
		case MATH_LINEAR2DB:
		case MATH_DB2LINEAR:
		case LOGIC_NEAREST_PO2:
		case OBJ_WEAKREF:
		case TYPE_OF:
		case TYPE_EXISTS:
		case TEXT_CHAR:
		case TEXT_ORD:
		case TEXT_STR:
		case TEXT_PRINT:
		case TEXT_PRINTERR:
		case TEXT_PRINTRAW:
		case VAR_TO_STR:
		case STR_TO_VAR:
			return 1;
		case MATH_ATAN2:
		case MATH_FMOD:
		case MATH_FPOSMOD:
		case MATH_POSMOD:
		case MATH_POW:
		case MATH_EASE:
		case MATH_STEPIFY:
		case MATH_RANDOM:
		case MATH_POLAR2CARTESIAN:
		case MATH_CARTESIAN2POLAR:
		case LOGIC_MAX:
		case LOGIC_MIN:
		case FUNC_FUNCREF:
		case TYPE_CONVERT:
		case VAR_TO_BYTES:
		case BYTES_TO_VAR:
		case COLORN:
			return 2;
		case MATH_LERP:
		case MATH_LERP_ANGLE:
		case MATH_INVERSE_LERP:
		case MATH_SMOOTHSTEP:
		case MATH_MOVE_TOWARD:
		case MATH_DECTIME:
		case MATH_WRAP:
		case MATH_WRAPF:
		case LOGIC_CLAMP:
			return 3;
		case MATH_RANGE_LERP:
			return 5;
		default:
			return 0;
	}
}

// Reads up to the closing p_quote; the opening one is already taken. The other kind of quote is an
// ordinary character inside the string. A zero character counts as the end of the text.
Error Expression::_read_string(CharType p_quote, Token &r_token) {
	String str;
	while (true) {
		CharType ch = str_ofs < expression.length() ? expression[str_ofs++] : 0;
		if (ch == 0) {
			_set_error("Unterminated String");
			r_token.type = TK_ERROR;
			return ERR_PARSE_ERROR;
		}
		if (ch == p_quote) {
			break;
		}
		if (ch == '\\') {
			CharType next = str_ofs < expression.length() ? expression[str_ofs++] : 0;
			if (next == 0) {
				_set_error("Unterminated String");
				r_token.type = TK_ERROR;
				return ERR_PARSE_ERROR;
			}
			CharType res = 0;
			switch (next) {
				case 'b':
					res = 8;
					break;
				case 't':
					res = 9;
					break;
				case 'n':
					res = 10;
					break;
				case 'f':
					res = 12;
					break;
				case 'r':
					res = 13;
					break;
				case 'u': {
					for (int j = 0; j < 4; j++) {
						CharType c = str_ofs < expression.length() ? expression[str_ofs++] : 0;
						if (c == 0) {
							_set_error("Unterminated String");
							r_token.type = TK_ERROR;
							return ERR_PARSE_ERROR;
						}
						CharType v;
						if (c >= '0' && c <= '9') {
							v = c - '0';
						} else if (c >= 'a' && c <= 'f') {
							v = c - 'a' + 10;
						} else if (c >= 'A' && c <= 'F') {
							v = c - 'A' + 10;
						} else {
							_set_error("Malformed hex constant in string");
							r_token.type = TK_ERROR;
							return ERR_PARSE_ERROR;
						}
						res = (res << 4) | v;
					}
				} break;
				// Any other escaped character stands for itself; this covers the backslash and
				// both quotes.
				default:
					res = next;
					break;
			}
			str += res;
		} else {
			str += ch;
		}
	}
	r_token.type = TK_CONSTANT;
	r_token.value = str;
	return OK;
}

// A small state machine that goes from integer to decimals to exponent and never back. p_first is
// a digit, or a point with a digit after it. Only a lowercase e opens an exponent. A second point
// ends the number, so 1.2.3 reads as 1.2 and then .3, which parse() refuses as text left over.
Error Expression::_read_number(CharType p_first, Token &r_token) {
	enum { READING_INT, READING_DEC, READING_EXP, READING_DONE };
	String num;
	int reading = READING_INT;
	bool is_float = false;
	bool exp_sign = false;
	bool exp_beg = false;
	CharType c = p_first;
	// The first character is already taken; each further one is looked at first and
	// taken only when it belongs to the number.
	while (true) {
		switch (reading) {
			case READING_INT:
				if (is_digit(c)) {
					// Part of the integer.
				} else if (c == '.') {
					reading = READING_DEC;
					is_float = true;
				} else if (c == 'e') {
					reading = READING_EXP;
					is_float = true;
				} else {
					reading = READING_DONE;
				}
				break;
			case READING_DEC:
				if (is_digit(c)) {
				} else if (c == 'e') {
					reading = READING_EXP;
				} else {
					reading = READING_DONE;
				}
				break;
			case READING_EXP:
				if (is_digit(c)) {
					// Once a digit is seen, a sign no longer belongs to the exponent: in 1e5-2 the
					// minus ends the number and becomes an operator.
					exp_beg = true;
				} else if ((c == '-' || c == '+') && !exp_sign && !exp_beg) {
					if (c == '-') {
						is_float = true;
					}
					exp_sign = true;
				} else {
					reading = READING_DONE;
				}
				break;
		}
		if (reading == READING_DONE) {
			break;
		}
		num += c;
		// Leaves reading short of READING_DONE, so the step back below is skipped: at the end of
		// the text there is no extra character to return.
		if (str_ofs >= expression.length()) {
			break;
		}
		c = expression[str_ofs];
		str_ofs++;
	}
	// The character that ended the number starts the next token.
	if (reading == READING_DONE) {
		// In the text 12+3 the plus has been taken to end the 12, leaving str_ofs at 3; this puts
		// it back to 2, on the plus.
		str_ofs--;
	}
	r_token.type = TK_CONSTANT;
	if (is_float) {
		r_token.value = num.to_double();
	} else {
		r_token.value = num.to_int64();
	}
	return OK;
}

// Takes one token at str_ofs and moves past it; callers that only look ahead save str_ofs and
// restore it. A blank leaves just the switch and goes round the loop. A failure is both recorded
// and returned, and the parser relies on error_set, not on the return value.
Error Expression::_get_token(Token &r_token) {
	while (true) {
		CharType cchar = str_ofs < expression.length() ? expression[str_ofs++] : 0;
		switch (cchar) {
			case 0:
				r_token.type = TK_EOF;
				// Reading the end again gives the end again.
				str_ofs = expression.length();
				return OK;
			case '{':
				r_token.type = TK_CURLY_BRACKET_OPEN;
				return OK;
			case '}':
				r_token.type = TK_CURLY_BRACKET_CLOSE;
				return OK;
			case '[':
				r_token.type = TK_BRACKET_OPEN;
				return OK;
			case ']':
				r_token.type = TK_BRACKET_CLOSE;
				return OK;
			case '(':
				r_token.type = TK_PARENTHESIS_OPEN;
				return OK;
			case ')':
				r_token.type = TK_PARENTHESIS_CLOSE;
				return OK;
			case ',':
				r_token.type = TK_COMMA;
				return OK;
			case ':':
				r_token.type = TK_COLON;
				return OK;
			case '$': {
				r_token.type = TK_INPUT;
				if (str_ofs >= expression.length() || !is_digit(expression[str_ofs])) {
					_set_error("Expected number after '$'");
					r_token.type = TK_ERROR;
					return ERR_PARSE_ERROR;
				}
				// Held in 64 bits and checked after each digit, so the loop stops as soon as it
				// passes INT32_MAX and the sum itself cannot overflow.
				int64_t index = 0;
				while (str_ofs < expression.length() && is_digit(expression[str_ofs])) {
					index = index * 10 + (expression[str_ofs] - '0');
					str_ofs++;
					// A 32-bit index: larger numbers are refused rather than wrapped.
					if (index > INT32_MAX) {
						_set_error("Input number too large after '$'");
						r_token.type = TK_ERROR;
						return ERR_PARSE_ERROR;
					}
				}
				r_token.value = int(index);
				return OK;
			}
			case '=': {
				CharType next = str_ofs < expression.length() ? expression[str_ofs++] : 0;
				if (next == '=') {
					r_token.type = TK_OP_EQUAL;
					return OK;
				}
				_set_error("Expected '='");
				r_token.type = TK_ERROR;
				return ERR_PARSE_ERROR;
			}
			case '!':
				if (str_ofs < expression.length() && expression[str_ofs] == '=') {
					str_ofs++;
					r_token.type = TK_OP_NOT_EQUAL;
				} else {
					r_token.type = TK_OP_NOT;
				}
				return OK;
			case '>':
				if (str_ofs < expression.length() && expression[str_ofs] == '=') {
					str_ofs++;
					r_token.type = TK_OP_GREATER_EQUAL;
				} else if (str_ofs < expression.length() && expression[str_ofs] == '>') {
					str_ofs++;
					r_token.type = TK_OP_SHIFT_RIGHT;
				} else {
					r_token.type = TK_OP_GREATER;
				}
				return OK;
			case '<':
				if (str_ofs < expression.length() && expression[str_ofs] == '=') {
					str_ofs++;
					r_token.type = TK_OP_LESS_EQUAL;
				} else if (str_ofs < expression.length() && expression[str_ofs] == '<') {
					str_ofs++;
					r_token.type = TK_OP_SHIFT_LEFT;
				} else {
					r_token.type = TK_OP_LESS;
				}
				return OK;
			case '+':
				r_token.type = TK_OP_ADD;
				return OK;
			case '-':
				r_token.type = TK_OP_SUB;
				return OK;
			case '/':
				r_token.type = TK_OP_DIV;
				return OK;
			case '*':
				r_token.type = TK_OP_MUL;
				return OK;
			case '%':
				r_token.type = TK_OP_MOD;
				return OK;
			case '&':
				if (str_ofs < expression.length() && expression[str_ofs] == '&') {
					str_ofs++;
					r_token.type = TK_OP_AND;
				} else {
					r_token.type = TK_OP_BIT_AND;
				}
				return OK;
			case '|':
				if (str_ofs < expression.length() && expression[str_ofs] == '|') {
					str_ofs++;
					r_token.type = TK_OP_OR;
				} else {
					r_token.type = TK_OP_BIT_OR;
				}
				return OK;
			case '^':
				r_token.type = TK_OP_BIT_XOR;
				return OK;
			case '~':
				r_token.type = TK_OP_BIT_INVERT;
				return OK;
			case '\'':
			case '"':
				return _read_string(cchar, r_token);
			default: {
				if (cchar >= 1 && cchar <= 32) {
					break; // Blanks and control characters separate tokens.
				}
				// A point followed by a digit starts a number such as .5; otherwise it is member
				// access.
				if (cchar == '.' && (str_ofs >= expression.length() || !is_digit(expression[str_ofs]))) {
					r_token.type = TK_PERIOD;
					return OK;
				}
				if (is_digit(cchar) || cchar == '.') {
					return _read_number(cchar, r_token);
				}
				if (is_name_start(cchar)) {
					String id;
					id += cchar;
					while (str_ofs < expression.length() &&
							(is_name_start(expression[str_ofs]) || is_digit(expression[str_ofs]))) {
						id += expression[str_ofs];
						str_ofs++;
					}
					if (id == "in") {
						r_token.type = TK_OP_IN;
					} else if (id == "null") {
						r_token.type = TK_CONSTANT;
						r_token.value = Variant();
					} else if (id == "true") {
						r_token.type = TK_CONSTANT;
						r_token.value = true;
					} else if (id == "false") {
						r_token.type = TK_CONSTANT;
						r_token.value = false;
					} else if (id == "PI") {
						r_token.type = TK_CONSTANT;
						r_token.value = Math_PI;
					} else if (id == "TAU") {
						r_token.type = TK_CONSTANT;
						r_token.value = Math_TAU;
					} else if (id == "INF") {
						r_token.type = TK_CONSTANT;
						r_token.value = double(INFINITY);
					} else if (id == "NAN") {
						r_token.type = TK_CONSTANT;
						r_token.value = double(NAN);
					} else if (id == "not") {
						r_token.type = TK_OP_NOT;
					} else if (id == "or") {
						r_token.type = TK_OP_OR;
					} else if (id == "and") {
						r_token.type = TK_OP_AND;
					} else if (id == "self") {
						r_token.type = TK_SELF;
					} else {
						// Type names are tried first, then function names, and only the rest are
						// identifiers. An input that shares one of these names, or a keyword
						// above, can therefore be reached only by number, as in $0.
						for (int i = 0; i < Variant::VARIANT_MAX; i++) {
							if (id == Variant::get_type_name(Variant::Type(i))) {
								r_token.type = TK_BASIC_TYPE;
								r_token.value = i;
								return OK;
							}
						}
						for (int i = 0; i < FUNC_MAX; i++) {
							if (id == func_names[i]) {
								r_token.type = TK_BUILTIN_FUNC;
								r_token.value = i;
								return OK;
							}
						}
						r_token.type = TK_IDENTIFIER;
						r_token.value = id;
					}
					return OK;
				}
				_set_error("Unexpected character.");
				r_token.type = TK_ERROR;
				return ERR_PARSE_ERROR;
			}
		}
	}
}

// ---- Parsing ----

int expression_operator_priority(Variant::Operator p_op, bool &r_unary) {
	// A lower number binds tighter. The bitwise operators come before comparisons, so a & b == c
	// means (a & b) == c; not comes after them, so not a == b means not (a == b).
	r_unary = false;
	switch (p_op) {
		case Variant::OP_BIT_NEGATE:
			r_unary = true;
			return 0;
		case Variant::OP_NEGATE:
			r_unary = true;
			return 1;
		case Variant::OP_MULTIPLY:
		case Variant::OP_DIVIDE:
		case Variant::OP_MODULE:
			return 2;
		case Variant::OP_ADD:
		case Variant::OP_SUBTRACT:
			return 3;
		case Variant::OP_SHIFT_LEFT:
		case Variant::OP_SHIFT_RIGHT:
			return 4;
		case Variant::OP_BIT_AND:
			return 5;
		case Variant::OP_BIT_XOR:
			return 6;
		case Variant::OP_BIT_OR:
			return 7;
		case Variant::OP_LESS:
		case Variant::OP_LESS_EQUAL:
		case Variant::OP_GREATER:
		case Variant::OP_GREATER_EQUAL:
		case Variant::OP_EQUAL:
		case Variant::OP_NOT_EQUAL:
			return 8;
		case Variant::OP_IN:
			return 10;
		case Variant::OP_NOT:
			r_unary = true;
			return 11;
		case Variant::OP_AND:
			return 12;
		case Variant::OP_OR:
			return 13;
		default:
			return -1;
	}
}

// The operator of a token in operator position, or OP_MAX for any other token.
static Variant::Operator token_operator(int p_token) {
	// The numbers are values of the token type, so renumbering those means changing this table.
	// The prefix-only operators are listed too: in "a not b" the not enters the chain, and
	// _reduce_chain then reports the error.
	static const struct {
		int token;
		Variant::Operator op;
	} table[] = {
		{ 14 /* in */, Variant::OP_IN },
		{ 15, Variant::OP_EQUAL },
		{ 16, Variant::OP_NOT_EQUAL },
		{ 17, Variant::OP_LESS },
		{ 18, Variant::OP_LESS_EQUAL },
		{ 19, Variant::OP_GREATER },
		{ 20, Variant::OP_GREATER_EQUAL },
		{ 21, Variant::OP_AND },
		{ 22, Variant::OP_OR },
		{ 23, Variant::OP_NOT },
		{ 24, Variant::OP_ADD },
		{ 25, Variant::OP_SUBTRACT },
		{ 26, Variant::OP_MULTIPLY },
		{ 27, Variant::OP_DIVIDE },
		{ 28, Variant::OP_MODULE },
		{ 29, Variant::OP_SHIFT_LEFT },
		{ 30, Variant::OP_SHIFT_RIGHT },
		{ 31, Variant::OP_BIT_AND },
		{ 32, Variant::OP_BIT_OR },
		{ 33, Variant::OP_BIT_XOR },
		{ 34, Variant::OP_BIT_NEGATE },
	};
	for (const auto &entry : table) {
		if (entry.token == p_token) {
			return entry.op;
		}
	}
	return Variant::OP_MAX;
}

// Reads comma-separated expressions up to and including p_close; the opening token is already
// taken. An empty list and a trailing comma are both accepted. False means an element failed and
// the error is set.
bool Expression::_parse_list(int p_close, const char *p_error, Vector<ENode *> &r_list) {
	while (true) {
		int cofs = str_ofs;
		Token tk;
		_get_token(tk);
		if (tk.type == p_close) {
			return true;
		}
		str_ofs = cofs;
		ENode *element = _parse_expression();
		if (!element) {
			return false;
		}
		r_list.push_back(element);
		cofs = str_ofs;
		_get_token(tk);
		if (tk.type == TK_COMMA) {
			// Another element, or a trailing comma before the closing token.
		} else if (tk.type == p_close) {
			// Given back so that the check at the top of the loop takes it and returns.
			str_ofs = cofs;
		} else {
			// The loop goes round once more. Either _parse_expression sees error_set after its
			// first token and returns null, or the closing token comes next and this returns true
			// with the error set, which the caller catches at its next error_set check.
			_set_error(p_error);
		}
	}
}

// Keeps the parse's recursion counted, however it leaves.
struct DepthGuard {
	int &depth;
	explicit DepthGuard(int &p_depth) :
			depth(p_depth) { depth++; }
	~DepthGuard() { depth--; }
};

// Parses one expression and stops in front of the first token that cannot continue it, leaving
// that token to the caller. The chain holds any prefix operators, an operand, then an operator and
// so on, so it ends with an operand when it reaches _reduce_chain. Null is returned only with the
// error set.
Expression::ENode *Expression::_parse_expression() {
	DepthGuard guard(depth);
	// Bounds the native stack, since each nested bracket, argument or index is another call.
	if (depth > MAX_DEPTH) {
		_set_error("Expression nested too deeply.");
		return nullptr;
	}

	Vector<ChainItem> expression_chain;

	while (true) {
		// An operand, with the prefix operators before it.
		ENode *expr = nullptr;
		while (true) {
			// Checked for each operand and each prefix operator, so a run of minus signs is
			// bounded too. _reduce_chain scans the whole chain for every operator it folds, so its
			// work grows with the square of the length.
			if (expression_chain.size() > MAX_CHAIN_ITEMS) {
				_set_error("Expression too long.");
				return nullptr;
			}
			Token tk;
			_get_token(tk);
			if (error_set) {
				return nullptr;
			}
			bool prefix = false;
			switch (tk.type) {
				case TK_CURLY_BRACKET_OPEN: {
					// dict is flat, with keys and values alternating: {1: 2, 3: 4} becomes 1, 2,
					// 3, 4. Keys are full expressions, so a bare name is looked up, not taken as
					// text.
					DictionaryNode *dn = alloc_node<DictionaryNode>();
					while (true) {
						int cofs = str_ofs;
						_get_token(tk);
						if (tk.type == TK_CURLY_BRACKET_CLOSE) {
							break;
						}
						str_ofs = cofs;
						ENode *key = _parse_expression();
						if (!key) {
							return nullptr;
						}
						dn->dict.push_back(key);
						_get_token(tk);
						if (tk.type != TK_COLON) {
							_set_error("Expected ':'");
							return nullptr;
						}
						ENode *value = _parse_expression();
						if (!value) {
							return nullptr;
						}
						dn->dict.push_back(value);
						cofs = str_ofs;
						_get_token(tk);
						if (tk.type == TK_COMMA) {
							// Next entry.
						} else if (tk.type == TK_CURLY_BRACKET_CLOSE) {
							str_ofs = cofs;
						} else {
							_set_error("Expected ',' or '}'");
						}
					}
					dn->height = max_height(dn->dict) + 1;
					expr = dn;
				} break;
				case TK_BRACKET_OPEN: {
					ArrayNode *an = alloc_node<ArrayNode>();
					if (!_parse_list(TK_BRACKET_CLOSE, "Expected ',' or ']'", an->array)) {
						return nullptr;
					}
					an->height = max_height(an->array) + 1;
					expr = an;
				} break;
				case TK_PARENTHESIS_OPEN: {
					// Parentheses make no node of their own. The inner expression becomes one
					// operand of this chain, which is enough to keep (1 + 2) * 3 grouped.
					ENode *e = _parse_expression();
					if (error_set) {
						return nullptr;
					}
					_get_token(tk);
					if (tk.type != TK_PARENTHESIS_CLOSE) {
						_set_error("Expected ')'");
						return nullptr;
					}
					expr = e;
				} break;
				case TK_IDENTIFIER: {
					// Copied out before tk is reused for the look-ahead.
					String identifier = tk.value;
					int cofs = str_ofs;
					_get_token(tk);
					if (tk.type == TK_PARENTHESIS_OPEN) {
						// A bare name before a parenthesis is a method of self, even if an input
						// has the same name.
						CallNode *func_call = alloc_node<CallNode>();
						func_call->method = identifier;
						func_call->base = alloc_node<SelfNode>();
						if (!_parse_list(TK_PARENTHESIS_CLOSE, "Expected ',' or ')'", func_call->arguments)) {
							return nullptr;
						}
						func_call->height = max_height(func_call->arguments) + 1;
						expr = func_call;
					} else {
						str_ofs = cofs;
						int input_index = -1;
						// Inputs hide members of self with the same name. With duplicate input
						// names the first one is found.
						for (int i = 0; i < input_names.size(); i++) {
							if (input_names[i] == identifier) {
								input_index = i;
								break;
							}
						}
						if (input_index != -1) {
							InputNode *input = alloc_node<InputNode>();
							input->index = input_index;
							expr = input;
						} else {
							NamedIndexNode *index = alloc_node<NamedIndexNode>();
							index->base = alloc_node<SelfNode>();
							index->name = identifier;
							index->height = 2;
							expr = index;
						}
					}
				} break;
				case TK_INPUT: {
					InputNode *input = alloc_node<InputNode>();
					// The number is not compared with input_names, so an input that was given no
					// name can still be referred to.
					input->index = tk.value;
					expr = input;
				} break;
				case TK_SELF: {
					expr = alloc_node<SelfNode>();
				} break;
				case TK_CONSTANT: {
					ConstantNode *constant = alloc_node<ConstantNode>();
					constant->value = tk.value;
					expr = constant;
				} break;
				case TK_BASIC_TYPE: {
					Variant::Type bt = Variant::Type(int(tk.value));
					_get_token(tk);
					if (tk.type != TK_PARENTHESIS_OPEN) {
						_set_error("Expected '('");
						return nullptr;
					}
					ConstructorNode *constructor = alloc_node<ConstructorNode>();
					constructor->data_type = bt;
					if (!_parse_list(TK_PARENTHESIS_CLOSE, "Expected ',' or ')'", constructor->arguments)) {
						return nullptr;
					}
					constructor->height = max_height(constructor->arguments) + 1;
					expr = constructor;
				} break;
				case TK_BUILTIN_FUNC: {
					int func = tk.value;
					// Refused while parsing, so no node is made for a disabled function.
					if (disabled_builtins[func]) {
						_set_error("Builtin func '" + get_func_name(func) + "' is not available.");
						return nullptr;
					}
					_get_token(tk);
					if (tk.type != TK_PARENTHESIS_OPEN) {
						_set_error("Expected '('");
						return nullptr;
					}
					BuiltinFuncNode *bifunc = alloc_node<BuiltinFuncNode>();
					bifunc->func = func;
					if (!_parse_list(TK_PARENTHESIS_CLOSE, "Expected ',' or ')'", bifunc->arguments)) {
						return nullptr;
					}
					bifunc->height = max_height(bifunc->arguments) + 1;
					int expected_args = builtin_argument_count(func);
					if (bifunc->arguments.size() != expected_args) {
						// There is no return here: the next token read below is followed by an
						// error_set check, which ends the parse.
						_set_error("Builtin func '" + get_func_name(func) + "' expects " + String::from_int64(expected_args) + " arguments.");
					}
					expr = bifunc;
				} break;
				case TK_OP_SUB:
				case TK_OP_NOT:
				case TK_OP_BIT_INVERT: {
					// In operand position a minus is a negation; after an operand the same token
					// becomes a subtraction through token_operator. The operator joins the chain
					// and the loop looks for the operand again, so - - a is accepted.
					ChainItem e;
					e.is_op = true;
					e.op = tk.type == TK_OP_SUB ? Variant::OP_NEGATE : (tk.type == TK_OP_NOT ? Variant::OP_NOT : Variant::OP_BIT_NEGATE);
					expression_chain.push_back(e);
					prefix = true;
				} break;
				default: {
					_set_error("Expected expression.");
					return nullptr;
				}
			}
			if (!prefix) {
				break;
			}
		}

		// Indexing, member access and method calls after the operand.
		while (true) {
			// These bind tighter than any operator, because they wrap the operand before it enters
			// the chain: -a.b negates a.b. Each round makes the previous result the base of the
			// next node.
			int cofs = str_ofs;
			Token tk;
			_get_token(tk);
			if (error_set) {
				return nullptr;
			}
			if (tk.type == TK_BRACKET_OPEN) {
				IndexNode *index = alloc_node<IndexNode>();
				index->base = expr;
				ENode *what = _parse_expression();
				if (!what) {
					return nullptr;
				}
				index->index = what;
				_get_token(tk);
				if (tk.type != TK_BRACKET_CLOSE) {
					_set_error("Expected ']' at end of index.");
					return nullptr;
				}
				index->height = MAX(expr->height, what->height) + 1;
				expr = index;
			} else if (tk.type == TK_PERIOD) {
				_get_token(tk);
				if (tk.type != TK_IDENTIFIER) {
					_set_error("Expected identifier after '.'");
					return nullptr;
				}
				StringName identifier = String(tk.value);
				int cofs2 = str_ofs;
				_get_token(tk);
				if (tk.type == TK_PARENTHESIS_OPEN) {
					CallNode *func_call = alloc_node<CallNode>();
					func_call->method = identifier;
					func_call->base = expr;
					if (!_parse_list(TK_PARENTHESIS_CLOSE, "Expected ',' or ')'", func_call->arguments)) {
						return nullptr;
					}
					func_call->height = MAX(expr->height, max_height(func_call->arguments)) + 1;
					expr = func_call;
				} else {
					str_ofs = cofs2;
					NamedIndexNode *index = alloc_node<NamedIndexNode>();
					index->base = expr;
					index->name = identifier;
					index->height = expr->height + 1;
					expr = index;
				}
			} else {
				str_ofs = cofs;
				break;
			}
			// Suffixes deepen the tree without recursion here, so depth does not count them but
			// height does. For a.b.c, where a is a member of self, the heights are 2, 3 and 4.
			if (expr->height > MAX_DEPTH) {
				_set_error("Expression nested too deeply.");
				return nullptr;
			}
		}
		// Covers an operand with no suffix, which never reaches the check inside the loop.
		if (expr->height > MAX_DEPTH) {
			_set_error("Expression nested too deeply.");
			return nullptr;
		}

		ChainItem e;
		e.node = expr;
		expression_chain.push_back(e);

		// An operator, or the end of this expression.
		int cofs = str_ofs;
		Token tk;
		_get_token(tk);
		if (error_set) {
			return nullptr;
		}
		Variant::Operator op = token_operator(tk.type);
		if (op == Variant::OP_MAX) {
			// A closing bracket, a comma, a colon or the end of the text is for the caller to
			// judge.
			str_ofs = cofs;
			break;
		}
		ChainItem o;
		o.is_op = true;
		o.op = op;
		expression_chain.push_back(o);
	}

	return _reduce_chain(expression_chain);
}

// Folds the chain in place until one node is left, each time taking the operator with the lowest
// priority number. 1 - 2 * 3 + 4 becomes 1 - (2 * 3) + 4, then (1 - (2 * 3)) + 4, then a single
// node. The chain must hold at least one item.
Expression::ENode *Expression::_reduce_chain(Vector<ChainItem> &p_chain) {
	while (p_chain.size() > 1) {
		int next_op = -1;
		int min_priority = 0xFFFFF;
		bool is_unary = false;
		for (int i = 0; i < p_chain.size(); i++) {
			if (!p_chain[i].is_op) {
				continue;
			}
			bool unary = false;
			int priority = expression_operator_priority(p_chain[i].op, unary);
			// Strictly less, so the leftmost of equal operators goes first: 8 - 3 - 2 is (8 - 3) -
			// 2 = 3.
			if (priority < min_priority) {
				min_priority = priority;
				next_op = i;
				is_unary = unary;
			}
		}

		if (next_op == -1) {
			// Two operands side by side, left when a unary-only operator stood between
			// them ("a not b"): an ordinary error in the text.
			_set_error("Expected an operator between two operands.");
			return nullptr;
		}

		if (is_unary) {
			// Skips further prefix operators to find the operand. In "- not a" the minus is
			// chosen, but the not has to be applied before it.
			int expr_pos = next_op;
			while (p_chain[expr_pos].is_op) {
				expr_pos++;
				if (expr_pos == p_chain.size()) {
					// A prefix operator at the end of the chain has no operand.
					_set_error("Unexpected end of expression...");
					return nullptr;
				}
			}
			// Innermost first: from the operator next to the operand back to the chosen one.
			for (int i = expr_pos - 1; i >= next_op; i--) {
				OperatorNode *op = alloc_node<OperatorNode>();
				op->op = p_chain[i].op;
				op->nodes[0] = p_chain[i + 1].node;
				op->nodes[1] = nullptr;
				op->height = op->nodes[0]->height + 1;
				if (op->height > MAX_DEPTH) {
					_set_error("Expression nested too deeply.");
					return nullptr;
				}
				// The new node takes the operator's place and the operand after it is removed.
				// Going backwards keeps the lower indices valid, and the next round finds this
				// node at i + 1: [-, not, a] becomes [-, (not a)], then one node.
				ChainItem &item = p_chain.write_access[i];
				item.is_op = false;
				item.node = op;
				p_chain.remove(i + 1);
			}
		} else {
			if (next_op < 1 || next_op >= p_chain.size() - 1) {
				_set_error("Unexpected end of expression...");
				return nullptr;
			}
			// Reached when a loose prefix operator follows a tighter binary one: in "2 * not a"
			// the * (priority 2) is chosen before the not (11), so the text needs parentheses.
			if (p_chain[next_op + 1].is_op) {
				_set_error("Unexpected two consecutive operators.");
				return nullptr;
			}
			OperatorNode *op = alloc_node<OperatorNode>();
			op->op = p_chain[next_op].op;
			op->nodes[0] = p_chain[next_op - 1].node;
			op->nodes[1] = p_chain[next_op + 1].node;
			op->height = MAX(op->nodes[0]->height, op->nodes[1]->height) + 1;
			if (op->height > MAX_DEPTH) {
				_set_error("Expression nested too deeply.");
				return nullptr;
			}
			p_chain.write_access[next_op - 1].node = op;
			// Removing the same index twice drops the operator and then the right operand, which
			// has moved into its place.
			p_chain.remove(next_op);
			p_chain.remove(next_op);
		}
	}
	return p_chain[0].node;
}

Error Expression::parse(const String &p_expression, const Vector<String> &p_input_names) {
	// Parsing frees the current tree, so it is refused while an execution is under way, and the
	// old tree stays intact.
	ERR_FAIL_COND_V(executing > 0, ERR_BUSY);
	_free_nodes();
	error_str = String();
	error_set = false;
	str_ofs = 0;
	depth = 0;
	input_names = p_input_names;
	expression = p_expression;

	root = _parse_expression();
	if (!error_set) {
		// The whole text must be one expression: "12 34" is not 12.
		Token tk;
		_get_token(tk);
		if (!error_set && tk.type != TK_EOF) {
			_set_error("Expected end of expression.");
		}
	}
	if (error_set) {
		// Drops the nodes of the partial tree and clears root; error_str keeps the message.
		_free_nodes();
		return ERR_INVALID_PARAMETER;
	}
	return OK;
}

Error Expression::_parse_bind(const String &p_expression, const PoolVector<String> &p_input_names) {
	Vector<String> names;
	for (int i = 0; i < p_input_names.size(); i++) {
		names.push_back(p_input_names[i]);
	}
	return parse(p_expression, names);
}
