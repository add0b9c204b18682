#ifndef ZARVO_ZVSCRIPT_TOKENIZER_H
#define ZARVO_ZVSCRIPT_TOKENIZER_H

// The token stream of the script language. The parser reads tokens only through the
// abstract ZVScriptTokenizer, with a small window of lookahead and lookbehind; the text
// tokenizer scans source text on demand into a ring of recent tokens; the buffer tokenizer
// serves a compiled token stream, the tokens of a source scanned once and stored.
//
// The numbers of the token kinds are part of the compiled token stream format: they
// never change.

#include "core/string_name.h"
#include "core/ustring.h"
#include "core/variant.h"
#include "modules/zvscript/zvscript_functions.h"

class ZVScriptTokenizer {
public:
	enum Token : int32_t {
		TK_EMPTY,
		TK_IDENTIFIER,
		TK_CONSTANT,
		TK_SELF,
		TK_BUILT_IN_TYPE,
		TK_BUILT_IN_FUNC,
		TK_IN,
		TK_EQUAL,
		TK_NOT_EQUAL,
		TK_LESS,
		TK_LESS_EQUAL, // 10
		TK_GREATER,
		TK_GREATER_EQUAL,
		TK_AND,
		TK_OR,
		TK_NOT,
		TK_ADD,
		TK_SUB,
		TK_MUL,
		TK_DIV,
		TK_MOD, // 20
		TK_SHIFT_LEFT,
		TK_SHIFT_RIGHT,
		TK_ASSIGN,
		TK_ASSIGN_ADD,
		TK_ASSIGN_SUB,
		TK_ASSIGN_MUL,
		TK_ASSIGN_DIV,
		TK_ASSIGN_MOD,
		TK_ASSIGN_SHIFT_LEFT,
		TK_ASSIGN_SHIFT_RIGHT, // 30
		TK_ASSIGN_BIT_AND,
		TK_ASSIGN_BIT_OR,
		TK_ASSIGN_BIT_XOR,
		TK_BIT_AND,
		TK_BIT_OR,
		TK_BIT_XOR,
		TK_BIT_NOT,
		TK_IF,
		TK_ELIF,
		TK_ELSE, // 40
		TK_FOR,
		TK_WHILE,
		TK_BREAK,
		TK_CONTINUE,
		TK_PASS,
		TK_RETURN,
		TK_MATCH,
		TK_FUNC,
		TK_CLASS,
		TK_CLASS_NAME, // 50
		TK_EXTENDS,
		TK_IS,
		TK_ONREADY,
		TK_TOOL,
		TK_STATIC,
		TK_EXPORT,
		TK_SETGET,
		TK_CONST,
		TK_VAR,
		TK_AS, // 60
		TK_VOID,
		TK_ENUM,
		TK_PRELOAD,
		TK_ASSERT,
		TK_YIELD,
		TK_SIGNAL,
		TK_BREAKPOINT,
		TK_REMOTE,
		TK_SYNC,
		TK_MASTER, // 70
		TK_SLAVE,
		TK_PUPPET,
		TK_REMOTESYNC,
		TK_MASTERSYNC,
		TK_PUPPETSYNC,
		TK_BRACKET_OPEN,
		TK_BRACKET_CLOSE,
		TK_BRACE_OPEN,
		TK_BRACE_CLOSE,
		TK_PAREN_OPEN, // 80
		TK_PAREN_CLOSE,
		TK_COMMA,
		TK_SEMICOLON,
		TK_PERIOD,
		TK_QUESTION_MARK,
		TK_COLON,
		TK_DOLLAR,
		TK_ARROW,
		TK_NEWLINE,
		TK_PI, // 90
		TK_TAU,
		TK_WILDCARD,
		TK_INF,
		TK_NAN,
		TK_ERROR,
		TK_EOF,
		TK_CURSOR,
		TK_MAX
	};

	// The name of a token kind as error messages print it; "<error>" and a report for a
	// number that is no kind.
	static const char *get_token_name(Token p_token);

	// The source text of the current token, so that keywords can stand where a name is
	// expected; reported and empty for a token that has no single spelling.
	StringName get_token_literal(int p_offset = 0) const;
	// Whether the token may stand where a name is expected. With p_variable_safe only the
	// words that can never begin a statement or an expression qualify.
	bool is_token_literal(int p_offset = 0, bool p_variable_safe = false) const;

	virtual const Variant &get_token_constant(int p_offset = 0) const = 0;
	virtual Token get_token(int p_offset = 0) const = 0;
	virtual StringName get_token_identifier(int p_offset = 0) const = 0;
	virtual ZVScriptFunctions::Function get_token_built_in_func(int p_offset = 0) const = 0;
	virtual Variant::Type get_token_type(int p_offset = 0) const = 0;
	virtual int get_token_line(int p_offset = 0) const = 0;
	virtual int get_token_column(int p_offset = 0) const = 0;
	// For a TK_NEWLINE: the indentation of the line that follows, and how much of it is tabs.
	virtual int get_token_line_indent(int p_offset = 0) const = 0;
	virtual int get_token_line_tab_indent(int p_offset = 0) const = 0;
	virtual String get_token_error(int p_offset = 0) const = 0;
	virtual void advance(int p_amount = 1) = 0;

	virtual ~ZVScriptTokenizer() {}
};

// Scans source text a few tokens ahead of the reader. Offsets from -3 to 3 of the current
// token are readable.
class ZVScriptTokenizerText : public ZVScriptTokenizer {
	enum {
		MAX_LOOKAHEAD = 4,
		TK_RB_SIZE = MAX_LOOKAHEAD * 2 + 1
	};

	struct TokenEntry {
		Token type = TK_EMPTY;
		StringName identifier;
		// The constant's value, an error's message, or a newline's (width, tabs) as a Vector2.
		Variant constant;
		int built_in = 0; // a type id or a built-in function id
		int line = 0;
		int column = 0;
	};

	void _make_token(Token p_type);
	void _make_newline(int p_indentation = 0, int p_tabs = 0);
	void _make_identifier(const StringName &p_identifier);
	void _make_built_in_func(ZVScriptFunctions::Function p_func);
	void _make_constant(const Variant &p_constant);
	void _make_type(Variant::Type p_type);
	void _make_error(const String &p_error);

	String code;
	int code_length = 0;
	int position = 0;
	const CharType *code_chars = nullptr;
	int line = 0;
	int column = 0;
	TokenEntry tk_rb[TK_RB_SIZE];
	int tk_rb_head = 0;
	String last_error;
	bool error_flag = false;

	// Names seen recently, so that a name written again is not built and interned again.
	enum {
		NAME_CACHE_SIZE = 64
	};
	struct NameCacheEntry {
		String text;
		StringName name;
	};
	NameCacheEntry name_cache[NAME_CACHE_SIZE];
	StringName _intern_name(const CharType *p_chars, int p_length);

	void _advance(); // scans one token into the ring
	void _scan_string(bool p_node_path);
	void _scan_number();
	void _scan_identifier();
	// The ring slot of a readable offset; -1 (reported) for one outside the window.
	int _slot(int p_offset, const char *&r_fail) const;

public:
	void set_code(const String &p_code);

	const Variant &get_token_constant(int p_offset = 0) const override;
	Token get_token(int p_offset = 0) const override;
	StringName get_token_identifier(int p_offset = 0) const override;
	ZVScriptFunctions::Function get_token_built_in_func(int p_offset = 0) const override;
	Variant::Type get_token_type(int p_offset = 0) const override;
	int get_token_line(int p_offset = 0) const override;
	int get_token_column(int p_offset = 0) const override;
	int get_token_line_indent(int p_offset = 0) const override;
	int get_token_line_tab_indent(int p_offset = 0) const override;
	String get_token_error(int p_offset = 0) const override;
	void advance(int p_amount = 1) override;
};

// Serves the tokens of a compiled token stream ("ZVSC"): the scan of a source stored with
// its names and constants pooled. A stream holds tokens only; it is parsed and checked
// like source text and never runs as code. Columns and tab counts are not stored.
class ZVScriptTokenizerBuffer : public ZVScriptTokenizer {
public:
	enum {
		FORMAT_VERSION = 13,
		HEADER_SIZE = 24,
		// Every byte of a stored name is combined with this, so names do not read as text.
		NAME_SCRAMBLE = 0x5A,
		TOKEN_BYTE_MASK = 0x80,
		TOKEN_BITS = 8,
		TOKEN_MASK = (1 << TOKEN_BITS) - 1,
	};

private:
	Vector<StringName> identifiers;
	Vector<Variant> constants;
	// The line table sorted by token index: the first token of each line and its line word.
	Vector<uint32_t> line_tokens;
	Vector<uint32_t> line_words;
	Vector<uint32_t> tokens;
	// The line word of every token, found once at load: the parser asks for lines often.
	Vector<uint32_t> token_lines;
	Variant nil;
	int token = 0;

	// The line word of the token at p_index (its line entry, or the first entry before it).
	uint32_t _line_word(int p_index) const;

public:
	// The stream of a source text; empty when the text does not scan or a constant cannot
	// be stored.
	static Vector<uint8_t> parse_code_string(const String &p_code);
	// Loads a stream. Every count and length is checked against the bytes left before
	// anything is allocated, and the last token must be the end; ERR_INVALID_DATA (or the
	// value decoder's error) otherwise.
	Error set_code_buffer(const Vector<uint8_t> &p_buffer);

	const Variant &get_token_constant(int p_offset = 0) const override;
	Token get_token(int p_offset = 0) const override;
	StringName get_token_identifier(int p_offset = 0) const override;
	ZVScriptFunctions::Function get_token_built_in_func(int p_offset = 0) const override;
	Variant::Type get_token_type(int p_offset = 0) const override;
	int get_token_line(int p_offset = 0) const override;
	int get_token_column(int p_offset = 0) const override;
	int get_token_line_indent(int p_offset = 0) const override;
	int get_token_line_tab_indent(int p_offset = 0) const override;
	String get_token_error(int p_offset = 0) const override;
	void advance(int p_amount = 1) override;

	int get_token_count() const { return tokens.size(); }
};

#endif // ZARVO_ZVSCRIPT_TOKENIZER_H
