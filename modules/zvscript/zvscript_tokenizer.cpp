/*
 * Turns ZVScript source text into tokens, kept in a ring buffer that a reader views through
 * offsets from a current token. set_code comes first: it resets the scanner and fills the
 * lookahead; after that, advance scans one new token per step over the oldest slot. _advance
 * chooses by the first character and leaves strings, numbers and names to the _scan_ methods,
 * which store results through the _make_ methods, stamped with the shared line and column. The
 * first error is latched and repeated from then on. The word tables serve both scanning and
 * turning a token back into its text.
 */
#include "modules/zvscript/zvscript_tokenizer.h"

#include <charconv>
#include <cstring>

#include "core/error_macros.h"
#include "core/math/vector2.h"
#include "core/node_path.h"

// Indexed by the Token value, so a new kind needs its text at the matching position. Too many
// entries fail to compile, but a missing one at the end would silently become a null pointer.
static const char *const token_names[ZVScriptTokenizer::TK_MAX] = {
	"Empty",
	"Identifier",
	"Constant",
	"Self",
	"Built-In Type",
	"Built-In Func",
	"In",
	"'=='",
	"'!='",
	"'<'",
	"'<='",
	"'>'",
	"'>='",
	"'and'",
	"'or'",
	"'not'",
	"'+'",
	"'-'",
	"'*'",
	"'/'",
	"'%'",
	"'<<'",
	"'>>'",
	"'='",
	"'+='",
	"'-='",
	"'*='",
	"'/='",
	"'%='",
	"'<<='",
	"'>>='",
	"'&='",
	"'|='",
	"'^='",
	"'&'",
	"'|'",
	"'^'",
	"'~'",
	"if",
	"elif",
	"else",
	"for",
	"while",
	"break",
	"continue",
	"pass",
	"return",
	"match",
	"func",
	"class",
	"class_name",
	"extends",
	"is",
	"onready",
	"tool",
	"static",
	"export",
	"setget",
	"const",
	"var",
	"as",
	"void",
	"enum",
	"preload",
	"assert",
	"yield",
	"signal",
	"breakpoint",
	"rpc",
	"sync",
	"master",
	// The names of the two puppet keywords are crossed: kept as scripts and tools know them.
	"puppet",
	"slave",
	"remotesync",
	"mastersync",
	"puppetsync",
	"'['",
	"']'",
	"'{'",
	"'}'",
	"'('",
	"')'",
	"','",
	"';'",
	"'.'",
	"'?'",
	"':'",
	"'$'",
	"'->'",
	"'\\n'",
	"PI",
	"TAU",
	"_",
	"INF",
	"NAN",
	"Error",
	"EOF",
	"Cursor",
};

struct BuiltInTypeName {
	const char *text;
	Variant::Type type;
};

// Read in both directions: WordTable goes from text to type while scanning, and get_token_literal
// goes from type back to text. A word listed here is scanned as a type and can no longer come out
// as an identifier.
static const BuiltInTypeName builtin_type_names[] = {
	{ "bool", Variant::BOOL },
	{ "int", Variant::INT },
	{ "float", Variant::REAL },
	{ "String", Variant::STRING },
	{ "Vector2", Variant::VECTOR2 },
	{ "Rect2", Variant::RECT2 },
	{ "Transform2D", Variant::TRANSFORM2D },
	{ "Vector3", Variant::VECTOR3 },
	{ "AABB", Variant::AABB },
	{ "Plane", Variant::PLANE },
	{ "Quat", Variant::QUAT },
	{ "Basis", Variant::BASIS },
	{ "Transform", Variant::TRANSFORM },
	{ "Color", Variant::COLOR },
	{ "RID", Variant::_RID },
	{ "Object", Variant::OBJECT },
	{ "NodePath", Variant::NODE_PATH },
	{ "Dictionary", Variant::DICTIONARY },
	{ "Array", Variant::ARRAY },
	{ "PoolByteArray", Variant::POOL_BYTE_ARRAY },
	{ "PoolIntArray", Variant::POOL_INT_ARRAY },
	{ "PoolRealArray", Variant::POOL_REAL_ARRAY },
	{ "PoolStringArray", Variant::POOL_STRING_ARRAY },
	{ "PoolVector2Array", Variant::POOL_VECTOR2_ARRAY },
	{ "PoolVector3Array", Variant::POOL_VECTOR3_ARRAY },
	{ "PoolColorArray", Variant::POOL_COLOR_ARRAY },
};

struct KeywordEntry {
	const char *text;
	ZVScriptTokenizer::Token token;
};

// Also read in both directions. get_token_literal returns the first row whose token matches, so if
// two spellings shared a token, the earlier row would be the one reported.
static const KeywordEntry keyword_list[] = {
	// Operators spelled as words.
	{ "in", ZVScriptTokenizer::TK_IN },
	{ "not", ZVScriptTokenizer::TK_NOT },
	{ "or", ZVScriptTokenizer::TK_OR },
	{ "and", ZVScriptTokenizer::TK_AND },
	// Functions and declarations.
	{ "func", ZVScriptTokenizer::TK_FUNC },
	{ "class", ZVScriptTokenizer::TK_CLASS },
	{ "class_name", ZVScriptTokenizer::TK_CLASS_NAME },
	{ "extends", ZVScriptTokenizer::TK_EXTENDS },
	{ "is", ZVScriptTokenizer::TK_IS },
	{ "onready", ZVScriptTokenizer::TK_ONREADY },
	{ "tool", ZVScriptTokenizer::TK_TOOL },
	{ "static", ZVScriptTokenizer::TK_STATIC },
	{ "export", ZVScriptTokenizer::TK_EXPORT },
	{ "setget", ZVScriptTokenizer::TK_SETGET },
	{ "const", ZVScriptTokenizer::TK_CONST },
	{ "var", ZVScriptTokenizer::TK_VAR },
	{ "as", ZVScriptTokenizer::TK_AS },
	{ "void", ZVScriptTokenizer::TK_VOID },
	{ "enum", ZVScriptTokenizer::TK_ENUM },
	{ "preload", ZVScriptTokenizer::TK_PRELOAD },
	{ "assert", ZVScriptTokenizer::TK_ASSERT },
	{ "yield", ZVScriptTokenizer::TK_YIELD },
	{ "signal", ZVScriptTokenizer::TK_SIGNAL },
	{ "breakpoint", ZVScriptTokenizer::TK_BREAKPOINT },
	{ "remote", ZVScriptTokenizer::TK_REMOTE },
	{ "sync", ZVScriptTokenizer::TK_SYNC },
	{ "master", ZVScriptTokenizer::TK_MASTER },
	{ "slave", ZVScriptTokenizer::TK_SLAVE },
	{ "puppet", ZVScriptTokenizer::TK_PUPPET },
	{ "remotesync", ZVScriptTokenizer::TK_REMOTESYNC },
	{ "mastersync", ZVScriptTokenizer::TK_MASTERSYNC },
	{ "puppetsync", ZVScriptTokenizer::TK_PUPPETSYNC },
	// Control flow.
	{ "if", ZVScriptTokenizer::TK_IF },
	{ "elif", ZVScriptTokenizer::TK_ELIF },
	{ "else", ZVScriptTokenizer::TK_ELSE },
	{ "for", ZVScriptTokenizer::TK_FOR },
	{ "while", ZVScriptTokenizer::TK_WHILE },
	{ "break", ZVScriptTokenizer::TK_BREAK },
	{ "continue", ZVScriptTokenizer::TK_CONTINUE },
	{ "return", ZVScriptTokenizer::TK_RETURN },
	{ "match", ZVScriptTokenizer::TK_MATCH },
	{ "pass", ZVScriptTokenizer::TK_PASS },
	{ "self", ZVScriptTokenizer::TK_SELF },
	{ "PI", ZVScriptTokenizer::TK_PI },
	{ "TAU", ZVScriptTokenizer::TK_TAU },
	{ "_", ZVScriptTokenizer::TK_WILDCARD },
	{ "INF", ZVScriptTokenizer::TK_INF },
	{ "NAN", ZVScriptTokenizer::TK_NAN },
};

// Only the row counts are checked. The same 48 and 26 are written into WordTable::MAX_WORDS, so a
// new row means changing both places; otherwise WordTable::add would write past its array.
static_assert(sizeof(keyword_list) / sizeof(keyword_list[0]) == 48, "every keyword once");
static_assert(sizeof(builtin_type_names) / sizeof(builtin_type_names[0]) == 26, "every named type once");

const char *ZVScriptTokenizer::get_token_name(Token p_token) {
	ERR_FAIL_INDEX_V(p_token, TK_MAX, "<error>");
	return token_names[p_token];
}

// Gives back the word as it is spelled in a script, for tokens that are words. Symbols, numbers,
// strings, errors and line ends match nothing below, and end in the failure report with an empty
// name.
StringName ZVScriptTokenizer::get_token_literal(int p_offset) const {
	const Token token = get_token(p_offset);
	switch (token) {
		case TK_IDENTIFIER:
			return get_token_identifier(p_offset);
		case TK_BUILT_IN_TYPE: {
			const Variant::Type type = get_token_type(p_offset);
			for (const BuiltInTypeName &entry : builtin_type_names) {
				if (entry.type == type) {
					return StringName(entry.text);
				}
			}
		} break;
		case TK_BUILT_IN_FUNC: {
			const ZVScriptFunctions::Function func = get_token_built_in_func(p_offset);
			ERR_FAIL_INDEX_V(func, ZVScriptFunctions::FUNC_MAX, StringName());
			return StringName(ZVScriptFunctions::get_func_name(func));
		}
		case TK_CONSTANT: {
			const Variant &constant = get_token_constant(p_offset);
			// Of the constants, just null and the two booleans are words; a number or a string
			// leaves the switch and fails.
			if (constant.get_type() == Variant::NIL) {
				return StringName("null");
			}
			if (constant.get_type() == Variant::BOOL) {
				return StringName(bool(constant) ? "true" : "false");
			}
		} break;
		case TK_AND:
		case TK_OR:
			break; // also spelled with symbols: no single text
		default: {
			for (const KeywordEntry &entry : keyword_list) {
				if (entry.token == token) {
					return StringName(entry.text);
				}
			}
		} break;
	}
	ERR_FAIL_V(StringName());
}

// Tells whether a keyword or other word token may be read as a plain name. With p_variable_safe
// set, the second group is refused; without it, a word such as "match" or "PI" is accepted too.
bool ZVScriptTokenizer::is_token_literal(int p_offset, bool p_variable_safe) const {
	switch (get_token(p_offset)) {
		// Words that may stand anywhere a name may.
		case TK_IDENTIFIER:
		case TK_ONREADY:
		case TK_TOOL:
		case TK_STATIC:
		case TK_EXPORT:
		case TK_SETGET:
		case TK_SIGNAL:
		case TK_REMOTE:
		case TK_SYNC:
		case TK_MASTER:
		case TK_PUPPET:
		case TK_REMOTESYNC:
		case TK_MASTERSYNC:
		case TK_PUPPETSYNC:
			return true;

		// Words that begin statements or expressions: names only where no statement can start.
		case TK_SELF:
		case TK_BUILT_IN_TYPE:
		case TK_BUILT_IN_FUNC:
		case TK_IN:
		case TK_IF:
		case TK_ELIF:
		case TK_ELSE:
		case TK_FOR:
		case TK_WHILE:
		case TK_BREAK:
		case TK_CONTINUE:
		case TK_PASS:
		case TK_RETURN:
		case TK_MATCH:
		case TK_FUNC:
		case TK_CLASS:
		case TK_EXTENDS:
		case TK_CONST:
		case TK_VAR:
		case TK_ENUM:
		case TK_PRELOAD:
		case TK_ASSERT:
		case TK_YIELD:
		case TK_PI:
		case TK_TAU:
		case TK_WILDCARD:
		case TK_INF:
		case TK_NAN:
		case TK_ERROR:
			return !p_variable_safe;

		case TK_CONSTANT: {
			const Variant::Type type = get_token_constant(p_offset).get_type();
			// null, true and false are stored as constants but written as words, so they pass in
			// both modes, while numbers and strings pass in neither.
			return type == Variant::NIL || type == Variant::BOOL;
		}

		default:
			return false;
	}
}

// ---- Text tokenizer ----

void ZVScriptTokenizerText::_make_token(Token p_type) {
	TokenEntry &tk = tk_rb[tk_rb_head];
	tk.type = p_type;
	tk.line = line;
	tk.column = column;
	tk_rb_head = (tk_rb_head + 1) % TK_RB_SIZE;
}

void ZVScriptTokenizerText::_make_newline(int p_indentation, int p_tabs) {
	TokenEntry &tk = tk_rb[tk_rb_head];
	tk.type = TK_NEWLINE;
	// Both counts share the constant field: x holds all leading blanks, y the tabs among them. Two
	// tabs and two spaces give (4, 2), which get_token_line_indent and get_token_line_tab_indent
	// take apart again.
	tk.constant = Vector2(p_indentation, p_tabs);
	tk.line = line;
	tk.column = column;
	tk_rb_head = (tk_rb_head + 1) % TK_RB_SIZE;
}

void ZVScriptTokenizerText::_make_identifier(const StringName &p_identifier) {
	TokenEntry &tk = tk_rb[tk_rb_head];
	tk.type = TK_IDENTIFIER;
	tk.identifier = p_identifier;
	tk.line = line;
	tk.column = column;
	tk_rb_head = (tk_rb_head + 1) % TK_RB_SIZE;
}

void ZVScriptTokenizerText::_make_built_in_func(ZVScriptFunctions::Function p_func) {
	TokenEntry &tk = tk_rb[tk_rb_head];
	tk.type = TK_BUILT_IN_FUNC;
	tk.built_in = p_func;
	tk.line = line;
	tk.column = column;
	tk_rb_head = (tk_rb_head + 1) % TK_RB_SIZE;
}

void ZVScriptTokenizerText::_make_constant(const Variant &p_constant) {
	TokenEntry &tk = tk_rb[tk_rb_head];
	tk.type = TK_CONSTANT;
	tk.constant = p_constant;
	tk.line = line;
	tk.column = column;
	tk_rb_head = (tk_rb_head + 1) % TK_RB_SIZE;
}

void ZVScriptTokenizerText::_make_type(Variant::Type p_type) {
	TokenEntry &tk = tk_rb[tk_rb_head];
	tk.type = TK_BUILT_IN_TYPE;
	// built_in holds a type id here and a function id in _make_built_in_func; the token kind alone
	// tells which one it is.
	tk.built_in = p_type;
	tk.line = line;
	tk.column = column;
	tk_rb_head = (tk_rb_head + 1) % TK_RB_SIZE;
}

void ZVScriptTokenizerText::_make_error(const String &p_error) {
	// Once set, _advance scans no further and stores this same message again on each call. Tokens
	// already in the ring stay readable, so a reader meets the error only on reaching its place in
	// the stream. set_code clears the flag.
	error_flag = true;
	last_error = p_error;

	TokenEntry &tk = tk_rb[tk_rb_head];
	tk.type = TK_ERROR;
	tk.constant = p_error;
	tk.line = line;
	tk.column = column;
	tk_rb_head = (tk_rb_head + 1) % TK_RB_SIZE;
}

// ASCII only: any other character, the 0xFFFF cursor mark included, ends a name.
static bool _is_text_char(CharType c) {
	return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

static bool _is_number(CharType c) {
	return (c >= '0' && c <= '9');
}

static bool _is_hex(CharType c) {
	return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Needs a character that _is_hex accepts, since whatever is left after the first two tests is
// taken as 'A' to 'F'. For example, 'b' gives 1 + 10 = 11.
static int _hex_value(CharType c) {
	if (c >= '0' && c <= '9') {
		return c - '0';
	}
	if (c >= 'a' && c <= 'f') {
		return c - 'a' + 10;
	}
	return c - 'A' + 10;
}

// Expects position at the opening quote and reads ahead with i, relative to it. position moves
// only on success. The token is made after that move, so a string over several lines carries the
// line of its closing quotes.
void ZVScriptTokenizerText::_scan_string(bool p_node_path) {
	auto getchar = [this](int p_index) -> CharType {
		const int at = position + p_index;
		// Reading past the end gives 0, so the lookahead tests below need no bounds checks of
		// their own and an unclosed string ends in an error.
		return at < code_length ? code_chars[at] : CharType(0);
	};

	enum StringMode {
		STRING_SINGLE_QUOTE,
		STRING_DOUBLE_QUOTE,
		STRING_MULTILINE
	};

	// Three double quotes open a multiline string; single quotes have no such form. An empty
	// string "" is not mistaken for one, because the third character must be a quote as well.
	StringMode mode = STRING_DOUBLE_QUOTE;
	int i = 1;
	if (getchar(0) == '\'') {
		mode = STRING_SINGLE_QUOTE;
	} else if (getchar(1) == '"' && getchar(2) == '"') {
		i += 2;
		mode = STRING_MULTILINE;
	}

	String str;
	while (true) {
		const CharType c = getchar(i);
		if (c == 0) {
			_make_error("Unterminated String");
			return;
		} else if (mode == STRING_DOUBLE_QUOTE && c == '"') {
			break;
		} else if (mode == STRING_SINGLE_QUOTE && c == '\'') {
			break;
		} else if (mode == STRING_MULTILINE && c == '"' && getchar(i + 1) == '"' && getchar(i + 2) == '"') {
			// i is left on the last closing quote in every mode, and the final position++ steps
			// over it. For """ab""" i starts at 3, finds the closing quotes at 5 and stops at 7,
			// so 8 characters are consumed.
			i += 2;
			break;
		} else if (mode != STRING_MULTILINE && c == '\n') {
			_make_error("Unexpected EOL at String.");
			return;
		} else if (c == 0xFFFF) {
			// The completion cursor ends the string so that it is scanned as a token.
			i--;
			// Stepping back cancels the final position++, so the mark itself stays unread and the
			// next _advance turns it into TK_CURSOR.
			break;
		} else if (c == '\\') {
			i++;
			const CharType next = getchar(i);
			if (next == 0) {
				_make_error("Unterminated String");
				return;
			}
			CharType res = 0;
			// Letters map to ASCII control codes as in C, while quotes, slash and backslash stand
			// for themselves. Any other character, an escaped line feed included, is an error.
			switch (next) {
				case 'a':
					res = 7;
					break;
				case 'b':
					res = 8;
					break;
				case 't':
					res = 9;
					break;
				case 'n':
					res = 10;
					break;
				case 'v':
					res = 11;
					break;
				case 'f':
					res = 12;
					break;
				case 'r':
					res = 13;
					break;
				case '\'':
				case '\"':
				case '/':
				case '\\':
					res = next;
					break;
				case 'u': {
					// Four hexadecimal digits give one 16-bit unit.
					auto read_unit = [&](int p_from, int &r_unit) -> bool {
						r_unit = 0;
						for (int j = 0; j < 4; j++) {
							const CharType h = getchar(p_from + j);
							if (h == 0) {
								_make_error("Unterminated String");
								return false;
							}
							if (!_is_hex(h)) {
								_make_error("Malformed hex constant in string");
								return false;
							}
							// Each digit shifts the earlier ones up by four bits: "0041" gives 0,
							// 0, 4 and then 0x41, the letter A.
							r_unit = (r_unit << 4) | _hex_value(h);
						}
						return true;
					};
					int unit = 0;
					if (!read_unit(i + 1, unit)) {
						return;
					}
					// Leaves i on the last digit, as the i++ at the end of the loop steps past it.
					i += 4;
					res = unit;
					// A high surrogate followed by an escaped low surrogate is one character.
					if (unit >= 0xD800 && unit <= 0xDBFF && getchar(i + 1) == '\\' && getchar(i + 2) == 'u') {
						// The second escape is tested before read_unit runs on it, because
						// read_unit would raise an error at once. If its digits are malformed,
						// only the first unit is taken here and the main loop reports the second
						// escape in its turn.
						bool all_hex = true;
						for (int j = 0; j < 4; j++) {
							all_hex = all_hex && _is_hex(getchar(i + 3 + j));
						}
						if (all_hex) {
							int low = 0;
							read_unit(i + 3, low);
							if (low >= 0xDC00 && low <= 0xDFFF) {
								// Each surrogate carries ten bits. D83D and DE00 give 0x10000 +
								// (0x3D << 10) + 0x200 = 0x1F600. If the second unit is not a low
								// surrogate, the first is kept alone and the second is read as an
								// escape of its own.
								res = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
								i += 6;
							}
						}
					}
				} break;
				default:
					_make_error("Invalid escape sequence");
					return;
			}
			str += res;
		} else {
			if (c == '\n') {
				// Line feeds inside a multiline string produce no TK_NEWLINE, so the line count
				// has to be kept up here.
				line++;
				column = 1;
			}
			str += c;
		}
		i++;
	}

	position += i;
	column += i;
	if (p_node_path) {
		_make_constant(NodePath(str));
	} else {
		_make_constant(str);
	}
	position++;
	column++;
}

// Collects the literal into str and checks its form on the way, then converts it by the flags that
// were set. A leading minus is not part of it: _advance has already made that a TK_SUB. The token
// is made after the move, so its column lies just past the literal, whereas names and symbols
// record their first character.
void ZVScriptTokenizerText::_scan_number() {
	auto getchar = [this](int p_index) -> CharType {
		const int at = position + p_index;
		return at < code_length ? code_chars[at] : CharType(0);
	};

	bool period_found = false;
	bool exponent_found = false;
	bool hexa_found = false;
	bool bin_found = false;
	bool sign_found = false;

	String str;
	int i = 0;
	while (true) {
		const CharType c = getchar(i);
		if (c == '.') {
			if (period_found || exponent_found) {
				_make_error("Invalid numeric constant at '.'");
				return;
			} else if (bin_found) {
				_make_error("Invalid binary constant at '.'");
				return;
			} else if (hexa_found) {
				_make_error("Invalid hexadecimal constant at '.'");
				return;
			}
			period_found = true;
		} else if (c == 'x') {
			// The prefix must be exactly "0x" at the start. str leaves out separators but i counts
			// them, so "0_x1" has a str of length 1 and is still refused, because i is 2.
			if (hexa_found || bin_found || str.length() != 1 || !(str[0] == '0') || i != 1) {
				_make_error("Invalid numeric constant at 'x'");
				return;
			}
			hexa_found = true;
		} else if (hexa_found && _is_hex(c)) {
			// A digit of the hexadecimal literal.
		} else if (!hexa_found && c == 'b') {
			if (bin_found || str.length() != 1 || !(str[0] == '0') || i != 1) {
				_make_error("Invalid numeric constant at 'b'");
				return;
			}
			bin_found = true;
		} else if (!hexa_found && c == 'e') {
			if (exponent_found || bin_found) {
				_make_error("Invalid numeric constant at 'e'");
				return;
			}
			exponent_found = true;
		} else if (_is_number(c)) {
			// A decimal digit.
		} else if ((c == '-' || c == '+') && exponent_found) {
			if (sign_found) {
				_make_error("Invalid numeric constant at '-'");
				return;
			}
			sign_found = true;
		} else if (c == '_') {
			i++; // a digit separator: consumed, not kept
			continue;
		} else {
			break;
		}
		str += c;
		i++;
	}

	// The literal must end in a digit, which refuses "1.", "2e" and "0x", while ".5" passes.
	const CharType last = str.length() ? str[str.length() - 1] : CharType(0);
	if (!(_is_number(last) || (hexa_found && _is_hex(last)))) {
		_make_error("Invalid numeric constant: " + str);
		return;
	}

	position += i;
	column += i;

	if (hexa_found) {
		// str still carries its 0x or 0b prefix at this point.
		_make_constant(str.hex_to_int64(true));
	} else if (bin_found) {
		_make_constant(str.bin_to_int64(true));
	} else if (period_found || exponent_found) {
		// The nearest double, exactly as the value notation reads its numbers.
		char buffer[128];
		const int len = str.length();
		double value = 0.0;
		bool parsed = false;
		if (len < int(sizeof(buffer))) {
			for (int j = 0; j < len; j++) {
				buffer[j] = char(str[j]); // the literal is ASCII
			}
			// from_chars ignores the locale and takes an explicit end, so the buffer needs no
			// terminator. The result counts only if the whole literal was consumed. A literal of
			// 128 characters or more, or one out of range such as 1e999, falls back to to_double.
			const std::from_chars_result res = std::from_chars(buffer, buffer + len, value);
			parsed = res.ec == std::errc() && res.ptr == buffer + len;
		}
		if (!parsed) {
			value = str.to_double();
		}
		_make_constant(value);
	} else {
		_make_constant(str.to_int64());
	}
}

namespace {

// Every reserved word, bucketed by length so that a scanned name is compared only with
// the few words of its own length. Filled once, without heap blocks.
struct WordTable {
	enum Kind : uint8_t {
		WORD_CONSTANT,
		WORD_TYPE,
		WORD_FUNC,
		WORD_KEYWORD,
	};
	struct Word {
		const char *text;
		int length;
		Kind kind;
		int value; // 0 null, 1 true, 2 false; a type id; a function id; a token kind
	};
	static constexpr int MAX_LENGTH = 24;
	// Constants, types, functions and keywords, in that order; 26 and 48 are the counts asserted
	// above.
	static constexpr int MAX_WORDS = 3 + 26 + ZVScriptFunctions::FUNC_MAX + 48;

	Word words[MAX_WORDS];
	int count = 0;
	// The words of each length, in the order of the lookup: constants, types, built-ins,
	// keywords.
	int bucket_start[MAX_LENGTH + 2] = {};
	int order[MAX_WORDS];

	// Keeps the pointer, not a copy, so the text must live as long as the table. The order of the
	// calls also sets the priority: of two equal words, find returns the one added first.
	void add(const char *p_text, Kind p_kind, int p_value) {
		words[count++] = { p_text, int(strlen(p_text)), p_kind, p_value };
	}

	WordTable() {
		add("null", WORD_CONSTANT, 0);
		add("true", WORD_CONSTANT, 1);
		add("false", WORD_CONSTANT, 2);
		for (const BuiltInTypeName &entry : builtin_type_names) {
			add(entry.text, WORD_TYPE, entry.type);
		}
		for (int i = 0; i < ZVScriptFunctions::FUNC_MAX; i++) {
			add(ZVScriptFunctions::get_func_name(ZVScriptFunctions::Function(i)), WORD_FUNC, i);
		}
		for (const KeywordEntry &entry : keyword_list) {
			add(entry.text, WORD_KEYWORD, entry.token);
		}
		int at = 0;
		// One pass over the words per length keeps the order of add within a bucket; in that of
		// length 4, "null" and "true" come before "bool", and "func" comes after them. A word
		// longer than MAX_LENGTH would land in no bucket and never be found.
		for (int len = 0; len <= MAX_LENGTH; len++) {
			bucket_start[len] = at;
			for (int i = 0; i < count; i++) {
				if (words[i].length == len) {
					order[at++] = i;
				}
			}
		}
		bucket_start[MAX_LENGTH + 1] = at;
	}

	// Compares by length, since p_chars points into the source and has no terminator after the
	// name. The match is case-sensitive: "Self" is not "self". Returns null for an ordinary name.
	const Word *find(const CharType *p_chars, int p_length) const {
		if (p_length > MAX_LENGTH) {
			return nullptr;
		}
		for (int k = bucket_start[p_length]; k < bucket_start[p_length + 1]; k++) {
			const Word &w = words[order[k]];
			int j = 0;
			while (j < p_length && CharType(w.text[j]) == p_chars[j]) {
				j++;
			}
			if (j == p_length) {
				return &w;
			}
		}
		return nullptr;
	}
};

const WordTable &word_table() {
	// Built on first use; the language makes the initialization of a local static run once, even
	// when several threads arrive together.
	static const WordTable table;
	return table;
}

} // namespace

// Returns the StringName for a piece of source text, keeping recent ones so that a repeated name
// needs neither a new String nor a new StringName. Each slot holds one name, and a different name
// that falls into the same slot replaces it.
StringName ZVScriptTokenizerText::_intern_name(const CharType *p_chars, int p_length) {
	uint32_t hash = 5381;
	for (int i = 0; i < p_length; i++) {
		// Multiplies by 33 and adds the character: "a" gives 5381 * 33 + 97 = 177670, and the
		// remainder by NAME_CACHE_SIZE picks the slot.
		hash = ((hash << 5) + hash) + uint32_t(p_chars[i]);
	}
	NameCacheEntry &entry = name_cache[hash % NAME_CACHE_SIZE];
	// Different names can share a slot, so the full text decides. Comparing lengths first also
	// keeps the loop inside the cached text.
	if (entry.text.length() == p_length) {
		const CharType *cached = entry.text.ptr();
		int j = 0;
		while (j < p_length && cached[j] == p_chars[j]) {
			j++;
		}
		if (j == p_length) {
			return entry.name;
		}
	}
	entry.text = String(p_chars, p_length);
	entry.name = StringName(entry.text);
	return entry.name;
}

// Called at a letter or underscore, so at least one character is taken. The whole run is looked up
// at once: "if" is a keyword but "iffy" a name, and "_" alone is the wildcard but "_x" a name.
void ZVScriptTokenizerText::_scan_identifier() {
	int i = 0;
	while (position + i < code_length && _is_text_char(code_chars[position + i])) {
		i++;
	}

	const WordTable::Word *word = word_table().find(code_chars + position, i);
	if (!word) {
		_make_identifier(_intern_name(code_chars + position, i));
	} else {
		switch (word->kind) {
			case WordTable::WORD_CONSTANT:
				if (word->value == 0) {
					_make_constant(Variant());
				} else {
					_make_constant(word->value == 1);
				}
				break;
			case WordTable::WORD_TYPE:
				_make_type(Variant::Type(word->value));
				break;
			case WordTable::WORD_FUNC:
				_make_built_in_func(ZVScriptFunctions::Function(word->value));
				break;
			case WordTable::WORD_KEYWORD:
				_make_token(Token(word->value));
				break;
		}
	}

	position += i;
	column += i;
}

// Stores exactly one token on every path, which set_code and advance rely on when they count
// tokens by calls. Blanks and joined lines are skipped within the same call.
void ZVScriptTokenizerText::_advance() {
	if (error_flag) {
		// The stream stays at its first error.
		_make_error(last_error);
		return;
	}

	if (position >= code_length) {
		// Further calls at the end keep adding TK_EOF, so the lookahead stays filled however short
		// the code is.
		_make_token(TK_EOF);
		return;
	}

	auto getchar = [this](int p_index) -> CharType {
		const int at = position + p_index;
		return at < code_length ? code_chars[at] : CharType(0);
	};
	auto inc = [this](int p_amount) {
		position += p_amount;
		column += p_amount;
	};

	while (true) {
		const CharType c = getchar(0);
		switch (c) {
			// Also reached when skipped blanks run up to the end of the code, where getchar gives
			// 0.
			case 0:
				_make_token(TK_EOF);
				inc(1);
				return;
			case 0xFFFF:
				_make_token(TK_CURSOR);
				inc(1);
				return;
			case '\t':
			case '\r':
			case ' ':
				inc(1);
				continue;
			// Joins two lines: no TK_NEWLINE is made, and the blanks that open the next line are
			// dropped rather than measured as indentation. Only a line feed, with or without a
			// carriage return before it, may follow the backslash.
			case '\\': {
				inc(1);
				if (getchar(0) == '\r') {
					inc(1);
				}
				if (getchar(0) != '\n') {
					_make_error("Expected newline after '\\'.");
					return;
				}
				inc(1);
				line++;
				while (getchar(0) == ' ' || getchar(0) == '\t') {
					inc(1);
				}
				if (position >= code_length) {
					_make_token(TK_EOF);
					return;
				}
				continue;
			}
			case '#':
			case '\n': {
				if (c == '#') {
					// A comment runs to the line feed, which then ends the line as usual.
					while (getchar(0) != '\n') {
						position++;
						// A comment on the last line, with no line feed after it, ends the code
						// directly and produces no TK_NEWLINE.
						if (getchar(0) == 0) {
							_make_token(TK_EOF);
							return;
						}
					}
				}
				// The counters move before the token is made, so TK_NEWLINE carries the number of
				// the line it opens, with column 1, and that line's indentation. Blank lines and
				// comment lines produce one too. The first line of the code has none before it.
				line++;
				position++;
				column = 1;
				int i = 0;
				int tabs = 0;
				bool space_seen = false;
				while (true) {
					const CharType w = getchar(i);
					if (w == '\t') {
						// Spaces may follow tabs, but a tab after a space is an error.
						if (space_seen) {
							_make_error("Spaces used before tabs on a line");
							return;
						}
						tabs++;
					} else if (w == ' ') {
						space_seen = true;
					} else {
						break;
					}
					i++;
				}
				// The blanks were only measured: position still stands before them, and the next
				// call skips them, which brings column up to date.
				_make_newline(i, tabs);
				return;
			}
			case '/':
				if (getchar(1) == '=') {
					_make_token(TK_ASSIGN_DIV);
					inc(2);
				} else {
					_make_token(TK_DIV);
					inc(1);
				}
				return;
			case '=':
				if (getchar(1) == '=') {
					_make_token(TK_EQUAL);
					inc(2);
				} else {
					_make_token(TK_ASSIGN);
					inc(1);
				}
				return;
			// Longer operators are tried before their prefixes: "<<=" would otherwise come out as
			// "<<" and "=".
			case '<':
				if (getchar(1) == '=') {
					_make_token(TK_LESS_EQUAL);
					inc(2);
				} else if (getchar(1) == '<') {
					if (getchar(2) == '=') {
						_make_token(TK_ASSIGN_SHIFT_LEFT);
						inc(3);
					} else {
						_make_token(TK_SHIFT_LEFT);
						inc(2);
					}
				} else {
					_make_token(TK_LESS);
					inc(1);
				}
				return;
			case '>':
				if (getchar(1) == '=') {
					_make_token(TK_GREATER_EQUAL);
					inc(2);
				} else if (getchar(1) == '>') {
					if (getchar(2) == '=') {
						_make_token(TK_ASSIGN_SHIFT_RIGHT);
						inc(3);
					} else {
						_make_token(TK_SHIFT_RIGHT);
						inc(2);
					}
				} else {
					_make_token(TK_GREATER);
					inc(1);
				}
				return;
			// Gives the same token as the word "not", just as && and || below give those of "and"
			// and "or".
			case '!':
				if (getchar(1) == '=') {
					_make_token(TK_NOT_EQUAL);
					inc(2);
				} else {
					_make_token(TK_NOT);
					inc(1);
				}
				return;
			case '{':
				_make_token(TK_BRACE_OPEN);
				inc(1);
				return;
			case '}':
				_make_token(TK_BRACE_CLOSE);
				inc(1);
				return;
			case '[':
				_make_token(TK_BRACKET_OPEN);
				inc(1);
				return;
			case ']':
				_make_token(TK_BRACKET_CLOSE);
				inc(1);
				return;
			case '(':
				_make_token(TK_PAREN_OPEN);
				inc(1);
				return;
			case ')':
				_make_token(TK_PAREN_CLOSE);
				inc(1);
				return;
			case ',':
				_make_token(TK_COMMA);
				inc(1);
				return;
			case ';':
				_make_token(TK_SEMICOLON);
				inc(1);
				return;
			case '?':
				_make_token(TK_QUESTION_MARK);
				inc(1);
				return;
			case ':':
				_make_token(TK_COLON);
				inc(1);
				return;
			case '$':
				_make_token(TK_DOLLAR);
				inc(1);
				return;
			case '^':
				if (getchar(1) == '=') {
					_make_token(TK_ASSIGN_BIT_XOR);
					inc(2);
				} else {
					_make_token(TK_BIT_XOR);
					inc(1);
				}
				return;
			case '~':
				_make_token(TK_BIT_NOT);
				inc(1);
				return;
			case '&':
				if (getchar(1) == '&') {
					_make_token(TK_AND);
					inc(2);
				} else if (getchar(1) == '=') {
					_make_token(TK_ASSIGN_BIT_AND);
					inc(2);
				} else {
					_make_token(TK_BIT_AND);
					inc(1);
				}
				return;
			case '|':
				if (getchar(1) == '|') {
					_make_token(TK_OR);
					inc(2);
				} else if (getchar(1) == '=') {
					_make_token(TK_ASSIGN_BIT_OR);
					inc(2);
				} else {
					_make_token(TK_BIT_OR);
					inc(1);
				}
				return;
			case '*':
				if (getchar(1) == '=') {
					_make_token(TK_ASSIGN_MUL);
					inc(2);
				} else {
					_make_token(TK_MUL);
					inc(1);
				}
				return;
			case '+':
				if (getchar(1) == '=') {
					_make_token(TK_ASSIGN_ADD);
					inc(2);
				} else {
					_make_token(TK_ADD);
					inc(1);
				}
				return;
			case '-':
				if (getchar(1) == '=') {
					_make_token(TK_ASSIGN_SUB);
					inc(2);
				} else if (getchar(1) == '>') {
					_make_token(TK_ARROW);
					inc(2);
				} else {
					_make_token(TK_SUB);
					inc(1);
				}
				return;
			case '%':
				if (getchar(1) == '=') {
					_make_token(TK_ASSIGN_MOD);
					inc(2);
				} else {
					_make_token(TK_MOD);
					inc(1);
				}
				return;
			case '@':
				if (getchar(1) != '\'' && getchar(1) != '"') {
					_make_error("Unexpected '@'");
					return;
				}
				// Steps over the '@' because _scan_string expects position at the quote. The text
				// becomes a NodePath constant rather than a String.
				inc(1);
				_scan_string(true);
				return;
			case '\'':
			case '"':
				_scan_string(false);
				return;
			default:
				// A period directly before a digit starts a number, so this test has to come
				// before the one for TK_PERIOD.
				if (_is_number(c) || (c == '.' && _is_number(getchar(1)))) {
					_scan_number();
					return;
				}
				if (c == '.') {
					_make_token(TK_PERIOD);
					inc(1);
					return;
				}
				if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_') {
					_scan_identifier();
					return;
				}
				// Letters outside ASCII end up here unless they stand in a string or a comment.
				_make_error("Unknown character");
				return;
		}
	}
}

void ZVScriptTokenizerText::set_code(const String &p_code) {
	code = p_code;
	code_length = p_code.length();
	// Points into the member copy, not into p_code, so it stays valid after the caller's string is
	// gone. code must not be changed without setting this pointer again.
	code_chars = code_length ? code.ptr() : nullptr;
	position = 0;
	line = 1;
	column = 1;
	tk_rb_head = 0;
	error_flag = false;
	last_error = "";
	// After these calls the head stands MAX_LOOKAHEAD + 1 past the first token, the distance that
	// _slot subtracts, so offset 0 is the first token of the code.
	for (int i = 0; i < MAX_LOOKAHEAD + 1; i++) {
		_advance();
	}
}

// Maps an offset from the current token to a ring index; negative offsets look back at tokens
// already passed. Offsets must lie strictly between -MAX_LOOKAHEAD and MAX_LOOKAHEAD; otherwise it
// returns -1 and sets r_fail to the text for the caller's report.
int ZVScriptTokenizerText::_slot(int p_offset, const char *&r_fail) const {
	if (p_offset <= -MAX_LOOKAHEAD) {
		r_fail = "Condition \"p_offset <= -MAX_LOOKAHEAD\" is true.";
		return -1;
	}
	if (p_offset >= MAX_LOOKAHEAD) {
		r_fail = "Condition \"p_offset >= MAX_LOOKAHEAD\" is true.";
		return -1;
	}
	// C++ keeps the sign of the left operand in %, so two ring lengths are added first to make up
	// for the subtraction. With the head at MAX_LOOKAHEAD + 1 and offset 0, the terms cancel and
	// the result is slot 0.
	return (TK_RB_SIZE * 2 + tk_rb_head + p_offset - MAX_LOOKAHEAD - 1) % TK_RB_SIZE;
}

// The offset checks of every accessor: a report with the accessor's name and its fallback.
#define TOKEN_SLOT_OR_FAIL(m_offset, m_retval)                                              \
	const char *fail_condition = nullptr;                                                  \
	const int ofs = _slot(m_offset, fail_condition);                                       \
	if (ofs < 0) {                                                                         \
		report_error(FUNCTION_STR, __FILE__, __LINE__, fail_condition, ERR_KIND_ERROR);    \
		return m_retval;                                                                   \
	}

// Uses the ofs that TOKEN_SLOT_OR_FAIL declares, so it must follow that macro in the same
// function. It guards against reading a field that an earlier token left in the slot.
#define TOKEN_KIND_OR_FAIL(m_kind, m_retval)                                                            \
	if (tk_rb[ofs].type != m_kind) {                                                                   \
		report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"tk_rb[ofs].type != " #m_kind "\" is true."); \
		return m_retval;                                                                               \
	}

// Returns a reference into the ring, so its value changes once advance overwrites the slot; copy
// it to keep it longer. The failure paths need something that outlives the call, so they return
// slot 0's constant, whatever it holds.
const Variant &ZVScriptTokenizerText::get_token_constant(int p_offset) const {
	TOKEN_SLOT_OR_FAIL(p_offset, tk_rb[0].constant);
	TOKEN_KIND_OR_FAIL(TK_CONSTANT, tk_rb[0].constant);
	return tk_rb[ofs].constant;
}

// A bad offset yields TK_ERROR, the same kind as a real scanning error.
ZVScriptTokenizer::Token ZVScriptTokenizerText::get_token(int p_offset) const {
	TOKEN_SLOT_OR_FAIL(p_offset, TK_ERROR);
	return tk_rb[ofs].type;
}

StringName ZVScriptTokenizerText::get_token_identifier(int p_offset) const {
	TOKEN_SLOT_OR_FAIL(p_offset, StringName());
	TOKEN_KIND_OR_FAIL(TK_IDENTIFIER, StringName());
	return tk_rb[ofs].identifier;
}

ZVScriptFunctions::Function ZVScriptTokenizerText::get_token_built_in_func(int p_offset) const {
	// FUNC_MAX is no valid function id, so a caller can tell failure from a real function.
	TOKEN_SLOT_OR_FAIL(p_offset, ZVScriptFunctions::FUNC_MAX);
	TOKEN_KIND_OR_FAIL(TK_BUILT_IN_FUNC, ZVScriptFunctions::FUNC_MAX);
	return ZVScriptFunctions::Function(tk_rb[ofs].built_in);
}

Variant::Type ZVScriptTokenizerText::get_token_type(int p_offset) const {
	TOKEN_SLOT_OR_FAIL(p_offset, Variant::NIL);
	TOKEN_KIND_OR_FAIL(TK_BUILT_IN_TYPE, Variant::NIL);
	return Variant::Type(tk_rb[ofs].built_in);
}

int ZVScriptTokenizerText::get_token_line(int p_offset) const {
	TOKEN_SLOT_OR_FAIL(p_offset, -1);
	return tk_rb[ofs].line;
}

int ZVScriptTokenizerText::get_token_column(int p_offset) const {
	TOKEN_SLOT_OR_FAIL(p_offset, -1);
	return tk_rb[ofs].column;
}

int ZVScriptTokenizerText::get_token_line_indent(int p_offset) const {
	TOKEN_SLOT_OR_FAIL(p_offset, 0);
	TOKEN_KIND_OR_FAIL(TK_NEWLINE, 0);
	return int(Vector2(tk_rb[ofs].constant).x);
}

int ZVScriptTokenizerText::get_token_line_tab_indent(int p_offset) const {
	TOKEN_SLOT_OR_FAIL(p_offset, 0);
	TOKEN_KIND_OR_FAIL(TK_NEWLINE, 0);
	return int(Vector2(tk_rb[ofs].constant).y);
}

String ZVScriptTokenizerText::get_token_error(int p_offset) const {
	TOKEN_SLOT_OR_FAIL(p_offset, String());
	TOKEN_KIND_OR_FAIL(TK_ERROR, String());
	return tk_rb[ofs].constant;
}

// Makes the token at offset p_amount the current one by scanning that many new tokens at the far
// end. There is no way back: zero and negative amounts are refused, and passed tokens are
// reachable only through negative offsets.
void ZVScriptTokenizerText::advance(int p_amount) {
	ERR_FAIL_COND(p_amount <= 0);
	for (int i = 0; i < p_amount; i++) {
		_advance();
	}
}
