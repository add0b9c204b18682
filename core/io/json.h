#ifndef ZARVO_JSON_H
#define ZARVO_JSON_H

// Conversion between JSON text and dynamic values: the one reader and writer that the
// script-facing JSON singleton, the script language's built-ins and JSON-RPC call.
//
// The reader is lenient in a few ways: a trailing comma before "]" or "}", a backslash
// before any character, and numbers in the engine's decimal form (leading zeros, a bare
// "." ending). Every number reads as a 64-bit real. Errors come back to the caller with
// their text and line (counted from 0), never as a report.
//
// The writer prints integers as integers and reals in the shortest form that reads back
// as the same double (an integral real as "3"); NaN and the infinities have no JSON form
// and are written as null with a warning. Strings escape every control character, so
// the output is always valid JSON.

#include "core/local_vector.h"
#include "core/ustring.h"
#include "core/variant.h"

class JSON {
public:
	// Arrays and objects nested deeper than this are refused by the reader and written as
	// null (with a report) by the writer, so that a small input cannot exhaust the stack
	// and an array that holds itself has an end.
	static constexpr int MAX_DEPTH = 512;

	enum TokenType {
		TOKEN_BRACE_OPEN,
		TOKEN_BRACE_CLOSE,
		TOKEN_BRACKET_OPEN,
		TOKEN_BRACKET_CLOSE,
		TOKEN_IDENTIFIER,
		TOKEN_STRING,
		TOKEN_NUMBER,
		TOKEN_COLON,
		TOKEN_COMMA,
		TOKEN_EOF,
		TOKEN_MAX
	};

	// Short texts met again in one parse (keys above all) share one String instead of
	// allocating each time.
	struct TextCache {
		static constexpr int SLOTS = 64;
		static constexpr int MAX_LENGTH = 32;
		// A slot's text with its String::hash and length, so that a miss is told from a
		// hit without reaching into the text, and a key's hash is not worked out again.
		struct Slot {
			uint32_t hash = 0;
			int length = 0;
			Variant text;
		};
		Slot slots[SLOTS];
		// The elements of the arrays being read, innermost last: an array is made once
		// its "]" is reached, at its final size, instead of growing element by element.
		LocalArray<Variant> elements;
	};

	struct Token {
		TokenType type = TOKEN_EOF;
		Variant value;
		// A text the cache holds is left there, not copied into value: copying it out
		// and back in would cost two count changes per text.
		const Variant *shared = nullptr;
		// The String::hash of the shared text.
		uint32_t shared_hash = 0;
		// Set by parse_text for the scanner; none for a scanner called on its own.
		TextCache *texts = nullptr;

		// The value of the token, wherever it is held.
		_FORCE_INLINE_ const Variant &text() const { return shared ? *shared : value; }
	};

	// The kinds' names as error texts show them.
	static const char *tk_name[TOKEN_MAX];

	// One JSON value filling the whole text (trailing blanks allowed). ERR_PARSE_ERROR
	// with r_err_str and r_err_line set otherwise; an empty text gives an empty r_err_str.
	static Error parse_text(const String &p_text, Variant &r_value, String &r_err_str, int &r_err_line);

	// The JSON text of a value; p_level is the indentation level to start at (0 for a
	// whole document). An empty indent writes everything on one line.
	static String write_value(const Variant &p_value, const String &p_indent, int p_level, bool p_sort_keys);

	// The scanner and the value reader that parse_text drives; p_chars must end in a 0
	// at p_len.
	static Error _get_token(const CharType *p_chars, int &r_index, int p_len, Token &r_token, int &r_line, String &r_err_str);
	// The scanner's body, on the caller's locals.
	static Error scan_token(const CharType *p_chars, int &r_index, Token &r_token, int &r_line, String &r_err_str);
	static Error read_value(Variant &r_value, Token &r_token, const CharType *p_chars, int &r_index, int p_len, int &r_line,
			String &r_err_str, int p_depth = 0);
};

#endif // ZARVO_JSON_H
