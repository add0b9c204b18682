/*
 * Turns the text of an expression node into a tree and computes that tree each time the node runs.
 * The parser pulls tokens on demand from a shared read offset, gathers operands and operators into
 * a flat list, then folds that list by priority into one root node. Property setters only mark the
 * text as dirty; creating a run-time node triggers the parse, so the tree or the stored error must
 * be settled before the first step. Run-time nodes share the resource's tree and walk it
 * recursively, which is why its depth is limited while it is built.
 */
#include "modules/visual_script/visual_script_expression.h"

#include "core/math/expression.h"

#include <cmath>
#include <limits>

#include "core/dictionary.h"
#include "core/os/memory.h"
#include "core/script_language.h"
#include "modules/visual_script/visual_script_builtin_funcs.h"
#include "modules/visual_script/visual_script_instance.h"
#include "modules/visual_script/visual_script_language.h"
#include "modules/visual_script/visual_script_nodes.h"

typedef VisualScriptExpression VSE;

namespace {

// Holds one level of the parser's recursion.
struct ParseDepthScope {
	int &depth;
	explicit ParseDepthScope(int &p_depth) :
			depth(p_depth) { depth++; }
	// _parse_expression leaves by many early returns; undoing the increment here keeps the counter
	// right on each of them.
	~ParseDepthScope() { depth--; }
};

// The operator a binary-position token stands for; the tokens run in the operators' order.
Variant::Operator token_operator(VSE::TokenType p_token) {
	// Indexed by the token's distance from TK_OP_IN, so a token inserted or moved in the enum
	// needs the same change here. The caller must have checked that the token lies between
	// TK_OP_IN and TK_OP_BIT_INVERT, as nothing here checks it.
	static const Variant::Operator ops[] = {
		Variant::OP_IN,
		Variant::OP_EQUAL,
		Variant::OP_NOT_EQUAL,
		Variant::OP_LESS,
		Variant::OP_LESS_EQUAL,
		Variant::OP_GREATER,
		Variant::OP_GREATER_EQUAL,
		Variant::OP_AND,
		Variant::OP_OR,
		Variant::OP_NOT,
		Variant::OP_ADD,
		Variant::OP_SUBTRACT,
		Variant::OP_MULTIPLY,
		Variant::OP_DIVIDE,
		Variant::OP_MODULE,
		Variant::OP_SHIFT_LEFT,
		Variant::OP_SHIFT_RIGHT,
		Variant::OP_BIT_AND,
		Variant::OP_BIT_OR,
		Variant::OP_BIT_XOR,
		Variant::OP_BIT_NEGATE,
	};
	return ops[p_token - VSE::TK_OP_IN];
}

bool is_hex_digit(CharType c) {
	return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Expects a character that is_hex_digit has accepted. 'b' gives 1 + 10 = 11 and 'F' gives 5 + 10 =
// 15; other characters would give a meaningless number.
int hex_value(CharType c) {
	if (c >= '0' && c <= '9') {
		return c - '0';
	}
	return (c >= 'a' && c <= 'f') ? c - 'a' + 10 : c - 'A' + 10;
}

} // namespace

// ---- Parse state ----

VisualScriptExpression::~VisualScriptExpression() {
	_free_nodes();
}

// Follows the chain_next list instead of the tree, so nodes that a failed parse left without a
// parent are reached too, and freeing needs no recursion. The root is cleared because it would
// otherwise point at a deleted node.
void VisualScriptExpression::_free_nodes() {
	while (nodes) {
		ENode *next = nodes->chain_next;
		delete nodes;
		nodes = next;
	}
	root = nullptr;
}

// Keeps the first error and ignores later ones. A fault deep in the text makes the enclosing
// levels fail in turn, and their vaguer messages must not replace the one that names the cause.
void VisualScriptExpression::_set_error(const String &p_err) {
	if (error_set) {
		return;
	}
	error_str = p_err;
	error_set = true;
}

// Raises the parent's depth to one more than its deepest child so far, and fails the parse above
// MAX_DEPTH. The parser's own recursion count is not enough: a long chain such as a.b.c.d is built
// in a loop at one parser level, yet evaluate recurses once per link. Call it for each child as it
// is attached, when the child's own depth is final.
bool VisualScriptExpression::_nest(ENode *p_parent, ENode *p_child) {
	if (p_child->depth + 1 > p_parent->depth) {
		p_parent->depth = p_child->depth + 1;
	}
	if (p_parent->depth > MAX_DEPTH) {
		_set_error("Expression too deeply nested.");
		return false;
	}
	return true;
}

String VisualScriptExpression::_input_name(int p_index) {
	// a ... z, then aa, ab ... like spreadsheet columns.
	String name;
	int n = p_index + 1;
	while (n > 0) {
		// Stepping down before taking the remainder makes this a numbering without a zero digit.
		// Index 25 gives n = 26, then 25, so "z" and n = 0. Index 26 gives n = 27, then 26, so "a"
		// with n = 1 left over, which adds another "a" in front: "aa".
		n--;
		name = String::chr(CharType('a' + n % 26)) + name;
		n /= 26;
	}
	return name;
}

// Rebuilds the tree only when a property change has marked it stale. After a failure the tree is
// dropped but the flag stays set, so the next call parses again, while error_str and error_set
// remain for step to report.
void VisualScriptExpression::parse_if_needed() {
	if (!expression_dirty) {
		return;
	}
	_free_nodes();
	error_str = String();
	error_set = false;
	str_ofs = 0;
	parse_depth = 0;
	root = _parse_expression();
	if (error_set) {
		_free_nodes();
	} else {
		expression_dirty = false;
	}
}

// ---- Tokenizer ----

Error VisualScriptExpression::_get_token(Token &r_token) {
	const int len = expression.length();
	const CharType *text = expression.c_str();
	auto get_char = [&]() -> CharType {
		if (str_ofs >= len) {
			return 0;
		}
		return text[str_ofs++];
	};
	auto put_back = [&](CharType p_read) {
		// At the end of the text get_char returns 0 without advancing, so there is nothing to step
		// back over. Without this test a number or name that ends the text would have its last
		// character read again.
		if (p_read != 0) {
			str_ofs--;
		}
	};
	auto peek = [&]() -> CharType { return str_ofs < len ? text[str_ofs] : 0; };

	r_token.value = Variant();
	while (true) {
		const CharType cchar = get_char();
		switch (cchar) {
			case 0:
				r_token.type = TK_EOF;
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
			case '.':
				r_token.type = TK_PERIOD;
				return OK;
			case '+':
				r_token.type = TK_OP_ADD;
				return OK;
			case '-':
				r_token.type = TK_OP_SUB;
				return OK;
			case '*':
				r_token.type = TK_OP_MUL;
				return OK;
			case '/':
				r_token.type = TK_OP_DIV;
				return OK;
			case '%':
				r_token.type = TK_OP_MOD;
				return OK;
			case '^':
				r_token.type = TK_OP_BIT_XOR;
				return OK;
			case '~':
				r_token.type = TK_OP_BIT_INVERT;
				return OK;
			case '=':
				// There is no assignment in an expression, so a single '=' is an error instead of
				// a token of its own.
				if (peek() == '=') {
					str_ofs++;
					r_token.type = TK_OP_EQUAL;
					return OK;
				}
				_set_error("Expected '='");
				r_token.type = TK_ERROR;
				return ERR_PARSE_ERROR;
			case '!':
				if (peek() == '=') {
					str_ofs++;
					r_token.type = TK_OP_NOT_EQUAL;
				} else {
					r_token.type = TK_OP_NOT;
				}
				return OK;
			case '<':
				// The two-character operators are tried before the plain one; otherwise "<=" would
				// be read as '<' followed by a stray '='.
				if (peek() == '=') {
					str_ofs++;
					r_token.type = TK_OP_LESS_EQUAL;
				} else if (peek() == '<') {
					str_ofs++;
					r_token.type = TK_OP_SHIFT_LEFT;
				} else {
					r_token.type = TK_OP_LESS;
				}
				return OK;
			case '>':
				if (peek() == '=') {
					str_ofs++;
					r_token.type = TK_OP_GREATER_EQUAL;
				} else if (peek() == '>') {
					str_ofs++;
					r_token.type = TK_OP_SHIFT_RIGHT;
				} else {
					r_token.type = TK_OP_GREATER;
				}
				return OK;
			case '&':
				if (peek() == '&') {
					str_ofs++;
					r_token.type = TK_OP_AND;
				} else {
					r_token.type = TK_OP_BIT_AND;
				}
				return OK;
			case '|':
				if (peek() == '|') {
					str_ofs++;
					r_token.type = TK_OP_OR;
				} else {
					r_token.type = TK_OP_BIT_OR;
				}
				return OK;
			case '"': {
				String str;
				while (true) {
					CharType ch = get_char();
					if (ch == 0) {
						_set_error("Unterminated String");
						r_token.type = TK_ERROR;
						return ERR_PARSE_ERROR;
					}
					if (ch == '"') {
						break;
					}
					// The character after a backslash is consumed here, so an escaped quote goes
					// into the string and does not reach the test above that ends it.
					if (ch == '\\') {
						const CharType next = get_char();
						if (next == 0) {
							_set_error("Unterminated String");
							r_token.type = TK_ERROR;
							return ERR_PARSE_ERROR;
						}
						switch (next) {
							case 'b':
								ch = 8;
								break;
							case 't':
								ch = 9;
								break;
							case 'n':
								ch = 10;
								break;
							case 'f':
								ch = 12;
								break;
							case 'r':
								ch = 13;
								break;
							case 'u': {
								CharType code = 0;
								for (int j = 0; j < 4; j++) {
									const CharType c = get_char();
									if (c == 0) {
										_set_error("Unterminated String");
										r_token.type = TK_ERROR;
										return ERR_PARSE_ERROR;
									}
									if (!is_hex_digit(c)) {
										_set_error("Malformed hex constant in string");
										r_token.type = TK_ERROR;
										return ERR_PARSE_ERROR;
									}
									code = (code << 4) | CharType(hex_value(c));
								}
								ch = code;
							} break;
							default:
								ch = next;
								break;
						}
					}
					str += ch;
				}
				r_token.type = TK_CONSTANT;
				r_token.value = str;
				return OK;
			}
			default:
				break;
		}

		if (cchar >= 1 && cchar <= 32) {
			continue; // blanks and control characters
		}

		// A number has to start with a digit: ".5" begins with a period token, and a leading minus
		// is a separate operator token that the parser turns into a negation.
		if (cchar >= '0' && cchar <= '9') {
			// A small state machine that takes characters as long as they can continue the number.
			// For 1.5e-3 the '.' moves it to READING_DEC, the 'e' to READING_EXP, the '-' is taken
			// as the exponent's sign, and the end of the text finishes it, giving 0.0015.
			enum { READING_INT, READING_DEC, READING_EXP, READING_DONE } reading = READING_INT;
			String num;
			bool is_float = false;
			bool has_exponent = false;
			bool exp_sign = false;
			bool exp_beg = false;
			CharType c = cchar;
			while (true) {
				switch (reading) {
					case READING_INT:
						if (c >= '0' && c <= '9') {
							// stays
						} else if (c == '.') {
							reading = READING_DEC;
							is_float = true;
						} else if (c == 'e') {
							reading = READING_EXP;
							has_exponent = true;
						} else {
							reading = READING_DONE;
						}
						break;
					case READING_DEC:
						if (c >= '0' && c <= '9') {
							// stays
						} else if (c == 'e') {
							reading = READING_EXP;
							has_exponent = true;
						} else {
							reading = READING_DONE;
						}
						break;
					case READING_EXP:
						if (c >= '0' && c <= '9') {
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
					case READING_DONE:
						break;
				}
				if (reading == READING_DONE) {
					break;
				}
				num += c;
				c = get_char();
			}
			// The character that ended the number belongs to the next token.
			put_back(c);
			r_token.type = TK_CONSTANT;
			// A literal with an exponent denotes the real it writes: 1e5 is 100000.0,
			// never the digits read as an integer.
			if (is_float || has_exponent) {
				r_token.value = num.to_double();
			} else {
				r_token.value = num.to_int();
			}
			return OK;
		}

		// Keywords, constants, type names and builtin function names are matched before plain
		// identifiers. An input that carries one of those names therefore cannot be referred to
		// from the text, because its name does not arrive as TK_IDENTIFIER.
		if ((cchar >= 'A' && cchar <= 'Z') || (cchar >= 'a' && cchar <= 'z') || cchar == '_') {
			String id;
			CharType c = cchar;
			while ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_') {
				id += c;
				c = get_char();
			}
			put_back(c);

			r_token.type = TK_CONSTANT;
			if (id == "in") {
				r_token.type = TK_OP_IN;
			} else if (id == "null") {
				r_token.value = Variant();
			} else if (id == "true") {
				r_token.value = true;
			} else if (id == "false") {
				r_token.value = false;
			} else if (id == "PI") {
				r_token.value = 3.141592653589793;
			} else if (id == "TAU") {
				r_token.value = 6.283185307179586;
			} else if (id == "INF") {
				r_token.value = std::numeric_limits<double>::infinity();
			} else if (id == "NAN") {
				r_token.value = std::numeric_limits<double>::quiet_NaN();
			} else if (id == "not") {
				r_token.type = TK_OP_NOT;
			} else if (id == "or") {
				r_token.type = TK_OP_OR;
			} else if (id == "and") {
				r_token.type = TK_OP_AND;
			} else if (id == "self") {
				r_token.type = TK_SELF;
			} else {
				for (int i = 0; i < Variant::VARIANT_MAX; i++) {
					if (id == Variant::get_type_name(i)) {
						r_token.type = TK_BASIC_TYPE;
						// The type travels as its number in the token's value, and the parser
						// casts it back; builtin functions below do the same.
						r_token.value = i;
						return OK;
					}
				}
				for (int i = 0; i < VisualScriptBuiltinFunc::FUNC_MAX; i++) {
					if (id == VisualScriptBuiltinFunc::get_func_name(VisualScriptBuiltinFunc::BuiltinFunc(i))) {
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

// ---- Parser ----

// The elements of "[...]", "{...}" or an argument list up to p_close, which the caller
// has consumed the opening of. For a dictionary every key is followed by ":" and its
// value. False when the parse has failed.
bool VisualScriptExpression::_parse_list(std::vector<ENode *> &r_list, TokenType p_close, const char *p_separator_error,
		ENode *p_owner) {
	// The closing token alone tells a dictionary from the other lists. Its keys and values go into
	// the same vector in turn, so {1: 2, 3: 4} gives four elements with the keys at the even
	// places, the layout evaluate expects.
	const bool pairs = p_close == TK_CURLY_BRACKET_CLOSE;
	Token tk;
	while (true) {
		// Looking for the closing bracket before each element is what accepts an empty list, and
		// also a comma before the bracket, as in [1, 2,]. When it is something else the offset
		// goes back and the token is read again as the start of an element.
		int cofs = str_ofs;
		_get_token(tk);
		if (tk.type == p_close) {
			return true;
		}
		str_ofs = cofs;

		ENode *element = _parse_expression();
		if (!element || !_nest(p_owner, element)) {
			return false;
		}
		r_list.push_back(element);

		if (pairs) {
			_get_token(tk);
			if (tk.type != TK_COLON) {
				_set_error("Expected ':'");
				return false;
			}
			ENode *value = _parse_expression();
			if (!value || !_nest(p_owner, value)) {
				return false;
			}
			r_list.push_back(value);
		}

		cofs = str_ofs;
		_get_token(tk);
		if (tk.type == TK_COMMA) {
			// another element, or the closing bracket
		} else if (tk.type == p_close) {
			// Puts the closing bracket back so that the test at the top of the loop reads it and
			// ends the list in one place.
			str_ofs = cofs;
		} else {
			// The parse reads on: the next attempt to parse anything stops at once.
			_set_error(p_separator_error);
		}
	}
}

// Reads operands and operators in turn into a flat list and hands it to _reduce. Parentheses, list
// elements and indexes call back into this function and come back as finished nodes, so they count
// as single operands outside. Returns null on failure with the error set. Nodes made before a
// failure are not deleted on the way out; parse_if_needed clears them.
VisualScriptExpression::ENode *VisualScriptExpression::_parse_expression() {
	ParseDepthScope scope(parse_depth);
	// Guards the parser's own stack: a long run of opening brackets recurses here before there is
	// a finished node whose depth _nest could check.
	if (parse_depth > MAX_DEPTH) {
		_set_error("Expression too deeply nested.");
		return nullptr;
	}

	std::vector<ParseEntry> expression_list;
	Token tk;

	while (true) {
		// Operand
		_get_token(tk);
		if (error_set) {
			return nullptr;
		}

		ENode *expr = nullptr;
		switch (tk.type) {
			case TK_CURLY_BRACKET_OPEN: {
				DictionaryNode *dn = alloc_node<DictionaryNode>();
				if (!_parse_list(dn->dict, TK_CURLY_BRACKET_CLOSE, "Expected ',' or '}'", dn)) {
					return nullptr;
				}
				expr = dn;
			} break;
			case TK_BRACKET_OPEN: {
				ArrayNode *an = alloc_node<ArrayNode>();
				if (!_parse_list(an->array, TK_BRACKET_CLOSE, "Expected ',' or ']'", an)) {
					return nullptr;
				}
				expr = an;
			} break;
			case TK_PARENTHESIS_OPEN: {
				// The inner expression comes back already reduced, and that is how parentheses
				// override priority: in (a + b) * c the outer list sees one operand, an operator
				// and c.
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
				const String what = tk.value;
				int index = -1;
				// The name is resolved to a position here and the node keeps only the index.
				// Renaming or resizing the inputs therefore has to mark the expression dirty. When
				// two inputs share a name, the first one is used.
				for (int i = 0; i < inputs.size(); i++) {
					if (what == inputs[i].name) {
						index = i;
						break;
					}
				}
				if (index == -1) {
					_set_error("Invalid input identifier '" + what +
							"'. For script variables, use self (locals are for inputs).");
					return nullptr;
				}
				InputNode *input = alloc_node<InputNode>();
				input->index = index;
				expr = input;
			} break;
			case TK_SELF:
				expr = alloc_node<SelfNode>();
				break;
			case TK_CONSTANT: {
				ConstantNode *constant = alloc_node<ConstantNode>();
				constant->value = tk.value;
				expr = constant;
			} break;
			case TK_BASIC_TYPE: {
				// Taken out of the token before the next read, because _get_token resets the
				// value. The builtin function case reads its number early for the same reason.
				const Variant::Type bt = Variant::Type(int(tk.value));
				_get_token(tk);
				if (tk.type != TK_PARENTHESIS_OPEN) {
					_set_error("Expected '('");
					return nullptr;
				}
				// The number of arguments is not checked while parsing; a constructor call that
				// does not fit shows up in evaluate, when Variant::construct reports it.
				ConstructorNode *constructor = alloc_node<ConstructorNode>();
				constructor->data_type = bt;
				if (!_parse_list(constructor->arguments, TK_PARENTHESIS_CLOSE, "Expected ',' or ')'", constructor)) {
					return nullptr;
				}
				expr = constructor;
			} break;
			case TK_BUILTIN_FUNC: {
				const int func = tk.value;
				_get_token(tk);
				if (tk.type != TK_PARENTHESIS_OPEN) {
					_set_error("Expected '('");
					return nullptr;
				}
				BuiltinFuncNode *bifunc = alloc_node<BuiltinFuncNode>();
				bifunc->func = func;
				if (!_parse_list(bifunc->arguments, TK_PARENTHESIS_CLOSE, "Expected ',' or ')'", bifunc)) {
					return nullptr;
				}
				const VisualScriptBuiltinFunc::BuiltinFunc which = VisualScriptBuiltinFunc::BuiltinFunc(func);
				const int expected = VisualScriptBuiltinFunc::get_function_argument_count(which);
				if (int(bifunc->arguments.size()) != expected) {
					_set_error("Builtin func '" + VisualScriptBuiltinFunc::get_func_name(which) + "' expects " +
							String::from_int64(expected) + " arguments.");
				}
				expr = bifunc;
			} break;
			// The tokenizer has one token for '-', and its place decides the meaning. Here an
			// operand is expected, so it is a negation; after an operand, token_operator makes it
			// a subtraction. In a - -b both occur. The loop continues because a prefix operator
			// still needs its operand. There is no such case for '+', so a leading plus is
			// refused.
			case TK_OP_SUB: {
				ParseEntry e;
				e.is_op = true;
				e.op = Variant::OP_NEGATE;
				expression_list.push_back(e);
				continue;
			}
			case TK_OP_NOT: {
				ParseEntry e;
				e.is_op = true;
				e.op = Variant::OP_NOT;
				expression_list.push_back(e);
				continue;
			}
			case TK_OP_BIT_INVERT: {
				ParseEntry e;
				e.is_op = true;
				e.op = Variant::OP_BIT_NEGATE;
				expression_list.push_back(e);
				continue;
			}
			default:
				_set_error("Expected expression.");
				return nullptr;
		}
		if (!expr) {
			return nullptr; // a failed argument count leaves the error set
		}

		// Postfix: indexing, member access and method calls.
		while (true) {
			// Binds tighter than the operators: what follows an operand is wrapped around it
			// before it enters the list, so -a.b negates the member b, not a. Each turn makes the
			// expression so far the base of a new node, which reads a[0].b() from left to right.
			int cofs2 = str_ofs;
			_get_token(tk);
			// Also stops the parse after a builtin call with the wrong number of arguments, since
			// that branch sets the error but still hands on a node.
			if (error_set) {
				return nullptr;
			}
			bool done = false;
			switch (tk.type) {
				case TK_BRACKET_OPEN: {
					IndexNode *index = alloc_node<IndexNode>();
					ENode *what = _parse_expression();
					if (!what) {
						return nullptr;
					}
					index->base = expr;
					index->index = what;
					if (!_nest(index, expr) || !_nest(index, what)) {
						return nullptr;
					}
					_get_token(tk);
					if (tk.type != TK_BRACKET_CLOSE) {
						_set_error("Expected ']' at end of index.");
						return nullptr;
					}
					expr = index;
				} break;
				case TK_PERIOD: {
					_get_token(tk);
					if (tk.type != TK_IDENTIFIER) {
						_set_error("Expected identifier after '.'");
						return nullptr;
					}
					const StringName identifier = String(tk.value);
					// One token of lookahead separates a method call from member access. Anything
					// but '(' is put back for the next turn of the postfix loop.
					const int cofs = str_ofs;
					_get_token(tk);
					if (tk.type == TK_PARENTHESIS_OPEN) {
						CallNode *func_call = alloc_node<CallNode>();
						func_call->method = identifier;
						func_call->base = expr;
						if (!_nest(func_call, expr) ||
								!_parse_list(func_call->arguments, TK_PARENTHESIS_CLOSE, "Expected ',' or ')'", func_call)) {
							return nullptr;
						}
						expr = func_call;
					} else {
						str_ofs = cofs;
						NamedIndexNode *index = alloc_node<NamedIndexNode>();
						index->base = expr;
						index->name = identifier;
						if (!_nest(index, expr)) {
							return nullptr;
						}
						expr = index;
					}
				} break;
				default:
					// Not a postfix, so the token is put back to be read again below as an
					// operator or as the end of the expression.
					str_ofs = cofs2;
					done = true;
					break;
			}
			if (done) {
				break;
			}
		}

		{
			ParseEntry e;
			e.node = expr;
			expression_list.push_back(e);
		}

		// Operator, or the end of this expression.
		int cofs = str_ofs;
		_get_token(tk);
		if (error_set) {
			return nullptr;
		}
		// The range also holds "not" and '~', which cannot join two operands. They pass here, and
		// _reduce refuses the list because the operands stay apart.
		if (tk.type >= TK_OP_IN && tk.type <= TK_OP_BIT_INVERT) {
			ParseEntry e;
			e.is_op = true;
			e.op = token_operator(tk.type);
			expression_list.push_back(e);
		} else {
			// The token that ends this expression, such as ')' , ']' or ',', belongs to whoever
			// called, so it is put back.
			str_ofs = cofs;
			break;
		}
	}

	// The reduction's own faults are reported as this function's.
	bool parser_bug = false;
	ENode *tree = _reduce(expression_list, parser_bug);
	if (parser_bug) {
		ERR_FAIL_V(nullptr);
	}
	return tree;
}

VisualScriptExpression::ENode *VisualScriptExpression::_reduce(std::vector<ParseEntry> &p_list, bool &r_parser_bug) {
	// The list is reduced operator by operator, the tightest priority first and the
	// leftmost among equals. Reducing never makes an operator, so that order is the order
	// of the operators sorted once by (priority, position); entries are unlinked from a
	// doubly linked list instead of erased from the vector, so a long list stays linear.
	const int count = int(p_list.size());
	// A list ends with an operand, because the loop that builds it leaves only after one. A single
	// entry is therefore a finished node.
	if (count == 1) {
		return p_list[0].node;
	}
	constexpr int PRIORITIES = 14;
	std::vector<int> by_priority[PRIORITIES];
	for (int i = 0; i < count; i++) {
		if (!p_list[i].is_op) {
			continue;
		}
		bool unary;
		const int priority = expression_operator_priority(p_list[i].op, unary);
		// The priority is used as an index into by_priority, so PRIORITIES has to grow along with
		// the values that expression_operator_priority can return.
		if (priority < 0 || priority >= PRIORITIES) {
			_set_error("Parser bug, invalid operator in expression: " + String::from_int64(int(p_list[i].op)));
			return nullptr;
		}
		// Entries are visited from left to right, so each group is already in order of position
		// and needs no sorting.
		by_priority[priority].push_back(i);
	}
	std::vector<int> prev(count), next(count);
	for (int i = 0; i < count; i++) {
		prev[i] = i - 1;
		next[i] = i + 1 < count ? i + 1 : -1;
	}
	// Joins the neighbours of an entry and leaves the entry's own links alone. The vector does not
	// move, so the positions stored in by_priority stay valid throughout.
	auto unlink = [&](int p_at) {
		if (prev[p_at] >= 0) {
			next[prev[p_at]] = next[p_at];
		}
		if (next[p_at] >= 0) {
			prev[next[p_at]] = prev[p_at];
		}
	};
	// The first entry is never unlinked: only entries right of an operator are.
	int remaining = count;
	// The nesting limit is checked once the list is reduced: a list the reduction refuses
	// keeps the reduction's own message.
	bool too_deep = false;
	auto nest = [&too_deep](ENode *p_parent, ENode *p_child) {
		if (p_child->depth + 1 > p_parent->depth) {
			p_parent->depth = p_child->depth + 1;
		}
		too_deep = too_deep || p_parent->depth > MAX_DEPTH;
	};

	for (int priority = 0; priority < PRIORITIES; priority++) {
		for (const int at : by_priority[priority]) {
			if (!p_list[at].is_op) {
				continue; // taken by a run of prefix operators reduced before
			}
			bool is_unary;
			expression_operator_priority(p_list[at].op, is_unary);
			if (is_unary) {
				// Steps over a run of prefix operators to the operand behind them. Only prefix
				// operators can follow an operator in the list, so the whole run can be folded at
				// once even when its members differ in priority.
				int expr_pos = at;
				while (p_list[expr_pos].is_op) {
					expr_pos = next[expr_pos];
					if (expr_pos < 0) {
						_set_error("Unexpected end of expression...");
						return nullptr;
					}
				}
				// Innermost first: - - a, not -a and ~-a all nest.
				int i = prev[expr_pos];
				// Folds the run from the operand outwards, and the node takes the operator's slot.
				// For - - a in slots 0 to 2, the first turn puts -a in slot 1 and unlinks slot 2,
				// the second puts the outer negation in slot 0 and unlinks slot 1.
				while (true) {
					OperatorNode *op = alloc_node<OperatorNode>();
					op->op = p_list[i].op;
					op->nodes[0] = p_list[expr_pos].node;
					op->nodes[1] = nullptr;
					nest(op, op->nodes[0]);
					p_list[i].is_op = false;
					p_list[i].node = op;
					unlink(expr_pos);
					remaining--;
					if (i == at) {
						break;
					}
					expr_pos = i;
					i = prev[i];
				}
			} else {
				// The neighbours come from the links, not from at - 1 and at + 1, as those slots
				// may be folded already. For a - b * c in slots 0 to 4, with '*' the tighter one,
				// the product goes into slot 2 and slots 3 and 4 are unlinked; the '-' in slot 1
				// then finds slot 2 on its right and leaves the result in slot 0.
				const int left = prev[at];
				const int right = next[at];
				if (left < 0 || right < 0 || p_list[left].is_op) {
					_set_error("Parser bug...");
					r_parser_bug = true;
					return nullptr;
				}
				if (p_list[right].is_op) {
					// An operator on the right of a binary one: a + not b, reduced first, is
					// refused here.
					_set_error("Unexpected two consecutive operators.");
					return nullptr;
				}
				OperatorNode *op = alloc_node<OperatorNode>();
				op->op = p_list[at].op;
				op->nodes[0] = p_list[left].node;
				op->nodes[1] = p_list[right].node;
				nest(op, op->nodes[0]);
				nest(op, op->nodes[1]);
				// Keeping the result in the left slot makes equal priorities group to the left: in
				// a - b - c the second '-' finds a - b as its left operand.
				p_list[left].node = op;
				unlink(at);
				unlink(right);
				remaining -= 2;
			}
		}
	}
	if (remaining > 1) {
		// Operands side by side with no operator between: a not b.
		_set_error("Yet another parser bug....");
		r_parser_bug = true;
		return nullptr;
	}
	if (too_deep) {
		_set_error("Expression too deeply nested.");
		return nullptr;
	}
	return p_list[0].node;
}

// ---- Properties ----

bool VisualScriptExpression::_set(const StringName &p_name, const Variant &p_value) {
	const String name = p_name;
	if (name == "expression") {
		expression = p_value;
		expression_dirty = true;
		ports_changed_notify();
		return true;
	}
	if (name == "out_type") {
		output_type = Variant::Type(int(p_value));
		expression_dirty = true;
		ports_changed_notify();
		return true;
	}
	if (name == "sequenced") {
		sequenced = p_value;
		ports_changed_notify();
		return true;
	}
	// Has to be tested before the "input_" prefix below, which this name also begins with.
	if (name == "input_count") {
		const int to = p_value;
		// Outside the range the property offers: refused, the inputs stay.
		ERR_FAIL_COND_V(to < 0 || to > MAX_INPUTS, false);
		const int from = inputs.size();
		inputs.resize(to);
		for (int i = from; i < to; i++) {
			ExpressionInput &input = inputs.ptrw()[i];
			input.name = _input_name(i);
			// New inputs copy the type of the last one that existed, or the output type when there
			// was none. Growing from 2 to 4 gives inputs 2 and 3 the type of input 1. Shrinking
			// skips this loop and simply drops the inputs at the end.
			input.type = from == 0 ? output_type : inputs[from - 1].type;
		}
		expression_dirty = true;
		ports_changed_notify();
		return true;
	}
	if (name.begins_with("input_")) {
		// For "input_3/type" the part after '_' is "3/type", and its part before '/' is "3", so
		// the index is 3. The second half of the name, "type", then picks the field.
		const int idx = name.field_at("_", 1).field_at("/", 0).to_int();
		ERR_FAIL_INDEX_V(idx, inputs.size(), false);
		const String what = name.find("/") < 0 ? name : name.field_at("/", 1);
		if (what == "type") {
			inputs.ptrw()[idx].type = Variant::Type(int(p_value));
		} else if (what == "name") {
			inputs.ptrw()[idx].name = p_value;
		} else {
			return false;
		}
		expression_dirty = true;
		ports_changed_notify();
		return true;
	}
	return false;
}

bool VisualScriptExpression::_get(const StringName &p_name, Variant &r_ret) const {
	const String name = p_name;
	if (name == "expression") {
		r_ret = expression;
		return true;
	}
	if (name == "out_type") {
		r_ret = int(output_type);
		return true;
	}
	if (name == "sequenced") {
		r_ret = sequenced;
		return true;
	}
	if (name == "input_count") {
		r_ret = inputs.size();
		return true;
	}
	if (name.begins_with("input_")) {
		const int idx = name.field_at("_", 1).field_at("/", 0).to_int();
		ERR_FAIL_INDEX_V(idx, inputs.size(), false);
		const String what = name.find("/") < 0 ? name : name.field_at("/", 1);
		if (what == "type") {
			r_ret = int(inputs[idx].type);
			return true;
		}
		if (what == "name") {
			r_ret = inputs[idx].name;
			return true;
		}
	}
	return false;
}

// input_count is listed before the inputs' own entries, and the order matters when values are set
// back one by one: _set refuses an index that the inputs have not yet grown to.
void VisualScriptExpression::_get_property_list(List<PropertyInfo> *p_list) const {
	const String types = visual_script_type_list_hint();
	p_list->push_back(PropertyInfo(Variant::STRING, "expression", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR));
	p_list->push_back(PropertyInfo(Variant::INT, "out_type", PROPERTY_HINT_ENUM, types));
	p_list->push_back(PropertyInfo(Variant::INT, "input_count", PROPERTY_HINT_RANGE, "0,64,1"));
	p_list->push_back(PropertyInfo(Variant::BOOL, "sequenced"));
	for (int i = 0; i < inputs.size(); i++) {
		const String prefix = "input_" + String::from_int64(i);
		p_list->push_back(PropertyInfo(Variant::INT, prefix + "/type", PROPERTY_HINT_ENUM, types));
		p_list->push_back(PropertyInfo(Variant::STRING, prefix + "/name"));
	}
}

// ---- Ports ----

String VisualScriptExpression::get_output_sequence_port_text(int p_port) const {
	(void)p_port;
	return String();
}

PropertyInfo VisualScriptExpression::get_input_value_port_info(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, inputs.size(), PropertyInfo());
	return PropertyInfo(inputs[p_idx].type, inputs[p_idx].name);
}

PropertyInfo VisualScriptExpression::get_output_value_port_info(int p_idx) const {
	(void)p_idx;
	return PropertyInfo(output_type, "result");
}

// A failed parse does not stop the node from being made; its step then reports the stored error.
// The instance refers back to this resource instead of copying the tree, so instances of one
// expression share it.
VisualScriptNodeInstance *VisualScriptExpression::create_instance(VisualScriptInstance *p_instance) {
	parse_if_needed();
	VisualScriptNodeInstanceExpression *instance = make_node_instance<VisualScriptNodeInstanceExpression>(p_instance);
	instance->instance = p_instance;
	instance->expression = this;
	return instance;
}

// ---- Evaluation ----

namespace {

// The values of p_nodes, evaluated in order, and pointers to them.
template <class EVAL>
bool evaluate_arguments(const std::vector<VSE::ENode *> &p_nodes, Vector<Variant> &r_values,
		Vector<const Variant *> &r_pointers, EVAL p_eval) {
	const int count = int(p_nodes.size());
	r_values.resize(count);
	r_pointers.resize(count);
	for (int i = 0; i < count; i++) {
		// True means failure here, as in evaluate. The arguments after the failing one are not
		// evaluated, so calls inside them do not run.
		if (p_eval(p_nodes[i], r_values.ptrw()[i])) {
			return true;
		}
	}
	// The addresses are taken in a second pass, when the values are complete. Resizing r_values or
	// writing to it afterwards could move its storage and leave the pointers dangling.
	for (int i = 0; i < count; i++) {
		r_pointers.ptrw()[i] = &r_values[i];
	}
	return false;
}

} // namespace

// Computes p_node into r_ret by recursing into its children, and returns true on failure. A
// failing child ends the walk at once, so its message is the one that survives. Operators and
// indexing describe a failure only in r_error_str and leave r_error alone; step makes up for that.
bool VisualScriptNodeInstanceExpression::evaluate(const Variant **p_inputs, VSE::ENode *p_node, Variant &r_ret,
		String &r_error_str, Variant::CallError &r_error) {
	auto sub = [&](VSE::ENode *p_sub, Variant &r_value) { return evaluate(p_inputs, p_sub, r_value, r_error_str, r_error); };

	switch (p_node->type) {
		case VSE::ENode::TYPE_INPUT: {
			const int index = static_cast<const VSE::InputNode *>(p_node)->index;
			// The shared tree may have been parsed again for more inputs than this run-time
			// node was made with.
			if (index >= input_port_count) {
				r_error_str = "Input " + String::from_int64(index) + " is not an input of this node (it has " +
						String::from_int64(input_port_count) + ").";
				r_error.error = Variant::CallError::CALL_INVALID_METHOD;
				return true;
			}
			r_ret = *p_inputs[index];
		} break;
		case VSE::ENode::TYPE_CONSTANT:
			r_ret = static_cast<const VSE::ConstantNode *>(p_node)->value;
			break;
		case VSE::ENode::TYPE_SELF:
			// With no script instance there is no owner, and self is null.
			r_ret = instance ? Variant(instance->get_owner()) : Variant();
			break;
		case VSE::ENode::TYPE_OPERATOR: {
			const VSE::OperatorNode *op = static_cast<const VSE::OperatorNode *>(p_node);
			Variant a;
			if (sub(op->nodes[0], a)) {
				return true;
			}
			Variant b;
			// A prefix operator has no second node, so b stays null and is passed on as such. For
			// two operands both sides are evaluated before the operator is applied: "and" and "or"
			// do not cut short, and a call on the right runs whatever the left side gave.
			if (op->nodes[1] && sub(op->nodes[1], b)) {
				return true;
			}
			bool valid = true;
			Variant::apply_operator(op->op, a, b, r_ret, valid);
			if (!valid) {
				r_error_str = "Invalid operands to operator " + Variant::get_operator_name(op->op) + ": " +
						Variant::get_type_name(a.get_type()) + " and " + Variant::get_type_name(b.get_type()) + ".";
				return true;
			}
		} break;
		case VSE::ENode::TYPE_INDEX: {
			const VSE::IndexNode *index = static_cast<const VSE::IndexNode *>(p_node);
			Variant base;
			if (sub(index->base, base)) {
				return true;
			}
			Variant key;
			if (sub(index->index, key)) {
				return true;
			}
			bool valid;
			r_ret = base.get(key, &valid);
			if (!valid) {
				r_error_str = "Invalid index of type " + Variant::get_type_name(key.get_type()) + " for base of type " +
						Variant::get_type_name(base.get_type()) + ".";
				return true;
			}
		} break;
		case VSE::ENode::TYPE_NAMED_INDEX: {
			const VSE::NamedIndexNode *index = static_cast<const VSE::NamedIndexNode *>(p_node);
			Variant base;
			if (sub(index->base, base)) {
				return true;
			}
			bool valid;
			r_ret = base.get_named(index->name, &valid);
			if (!valid) {
				r_error_str = "Invalid index '" + String(index->name) + "' for base of type " +
						Variant::get_type_name(base.get_type()) + ".";
				return true;
			}
		} break;
		case VSE::ENode::TYPE_ARRAY: {
			const VSE::ArrayNode *array = static_cast<const VSE::ArrayNode *>(p_node);
			// The array is filled locally and assigned at the end, so a failing element leaves
			// r_ret without a half-built array.
			Array arr;
			arr.resize(int(array->array.size()));
			for (int i = 0; i < int(array->array.size()); i++) {
				Variant value;
				if (sub(array->array[i], value)) {
					return true;
				}
				arr[i] = value;
			}
			r_ret = arr;
		} break;
		case VSE::ENode::TYPE_DICTIONARY: {
			const VSE::DictionaryNode *dictionary = static_cast<const VSE::DictionaryNode *>(p_node);
			Dictionary d;
			// Walks the flat list two at a time, key then value. When a key occurs twice the later
			// value replaces the earlier one, as the entries are assigned in the order written.
			for (int i = 0; i + 1 < int(dictionary->dict.size()); i += 2) {
				Variant key;
				if (sub(dictionary->dict[i], key)) {
					return true;
				}
				Variant value;
				if (sub(dictionary->dict[i + 1], value)) {
					return true;
				}
				d[key] = value;
			}
			r_ret = d;
		} break;
		case VSE::ENode::TYPE_CONSTRUCTOR: {
			const VSE::ConstructorNode *constructor = static_cast<const VSE::ConstructorNode *>(p_node);
			Vector<Variant> values;
			Vector<const Variant *> pointers;
			if (evaluate_arguments(constructor->arguments, values, pointers, sub)) {
				return true;
			}
			r_ret = Variant::construct(constructor->data_type, pointers.ptrw(), values.size(), r_error, true);
			if (r_error.error != Variant::CallError::CALL_OK) {
				r_error_str = "Invalid arguments to construct '" + Variant::get_type_name(constructor->data_type) + "'.";
				return true;
			}
		} break;
		case VSE::ENode::TYPE_BUILTIN_FUNC: {
			const VSE::BuiltinFuncNode *bifunc = static_cast<const VSE::BuiltinFuncNode *>(p_node);
			Vector<Variant> values;
			Vector<const Variant *> pointers;
			if (evaluate_arguments(bifunc->arguments, values, pointers, sub)) {
				return true;
			}
			VisualScriptBuiltinFunc::evaluate(VisualScriptBuiltinFunc::BuiltinFunc(bifunc->func), pointers.ptrw(), &r_ret,
					r_error, r_error_str);
			if (r_error.error != Variant::CallError::CALL_OK) {
				// The function may have written its own explanation into r_error_str, so the
				// prefix is put in front of it instead of replacing it.
				r_error_str = "Builtin Call Failed. " + r_error_str;
				return true;
			}
		} break;
		case VSE::ENode::TYPE_CALL: {
			const VSE::CallNode *call = static_cast<const VSE::CallNode *>(p_node);
			Variant base;
			// The object is evaluated before the arguments, so in a.f().g(b.h()) the call to f
			// runs before the one to h.
			if (sub(call->base, base)) {
				return true;
			}
			Vector<Variant> values;
			Vector<const Variant *> pointers;
			if (evaluate_arguments(call->arguments, values, pointers, sub)) {
				return true;
			}
			r_ret = base.call_returning(call->method, pointers.ptrw(), values.size(), r_error);
			if (r_error.error != Variant::CallError::CALL_OK) {
				r_error_str = "On call to '" + String(call->method) + "':";
				return true;
			}
		} break;
	}
	return false;
}

int VisualScriptNodeInstanceExpression::step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode,
		Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str) {
	(void)p_start_mode;
	(void)p_working_mem;
	// The tree is looked up on each step and not kept in the instance, because a later parse frees
	// the old nodes. If that parse failed, instances made earlier also stop here with its message.
	if (!expression->root || expression->error_set) {
		r_error_str = expression->error_str;
		r_error.error = Variant::CallError::CALL_INVALID_METHOD;
		return 0;
	}
	// Supplies an error code when evaluate failed with only a message; otherwise the failure would
	// look like a success to the caller. A code set by a constructor, builtin function or method
	// call is more exact and is kept.
	if (evaluate(p_inputs, expression->root, *p_outputs[0], r_error_str, r_error) &&
			r_error.error == Variant::CallError::CALL_OK) {
		r_error.error = Variant::CallError::CALL_INVALID_METHOD;
	}
	return 0;
}

// ---- Registration ----

namespace {

Ref<VisualScriptNode> new_expression_node(const String &p_type) {
	(void)p_type;
	Ref<VisualScriptExpression> node;
	node.create_new();
	return node;
}

} // namespace

// A null p_language means the language singleton; with neither present the registration is
// refused. The path given here is the name under which the node can be created, and the factory
// ignores it because it makes a single kind of node.
void register_expression_node(VisualScriptLanguage *p_language) {
	VisualScriptLanguage *language = p_language ? p_language : VisualScriptLanguage::get_singleton();
	ERR_FAIL_COND(!language);
	language->add_register_func("operators/expression", &new_expression_node);
}
