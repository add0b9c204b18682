/*
 * Pins down how the text tokenizer splits source into tokens and what it reports for text it
 * cannot read. Several tests run a table of sources through scan(), which walks the tokens with
 * describe() and advance() and joins them into one line to compare. Others drive a tokenizer
 * directly to see what that line leaves out: positions, the window of tokens around the current
 * one, misuse of accessors, and the exact bits of real numbers.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/math/vector2.h"
#include "modules/zvscript/zvscript_tokenizer.h"
#include "tests/test_utils.h"

typedef ZVScriptTokenizer TK;

namespace {

std::string str(const String &p_text) {
	return std::string(p_text.utf8().get_data());
}

// The text is passed as a C string, so it ends at the first zero byte.
String from_utf8(const std::string &p_text) {
	String s;
	s.parse_utf8(p_text.c_str());
	return s;
}

// One token as "kind" or "kind:payload", in the order the text yields them.
std::string describe(const ZVScriptTokenizerText &p_tk) {
	const TK::Token t = p_tk.get_token();
	switch (t) {
		case TK::TK_IDENTIFIER:
			return "id:" + str(String(p_tk.get_token_identifier()));
		case TK::TK_CONSTANT: {
			const Variant &v = p_tk.get_token_constant();
			// Reals get a fixed label and the general number format, so 1e5 reads "float:100000"
			// with no trailing ".0".
			if (v.get_type() == Variant::REAL) {
				return "float:" + str(String::num_general(double(v)));
			}
			return str(Variant::get_type_name(v.get_type())) + ":" + str(String(v));
		}
		case TK::TK_BUILT_IN_TYPE:
			return "type:" + str(Variant::get_type_name(p_tk.get_token_type()));
		case TK::TK_BUILT_IN_FUNC:
			return std::string("func:") + ZVScriptFunctions::get_func_name(p_tk.get_token_built_in_func());
		case TK::TK_NEWLINE:
			// Indentation in columns, then how many of those are tabs: a line starting with one
			// tab and two spaces gives "NL3/1".
			return "NL" + std::to_string(p_tk.get_token_line_indent()) + "/" + std::to_string(p_tk.get_token_line_tab_indent());
		case TK::TK_ERROR:
			return "ERROR:" + str(p_tk.get_token_error());
		default:
			return TK::get_token_name(t);
	}
}

std::string scan(const std::string &p_source) {
	ZVScriptTokenizerText tk;
	tk.set_code(from_utf8(p_source));
	std::string out;
	// The limit keeps a tokenizer that never reaches its end from hanging the run. A source with
	// more than 64 tokens would be cut short here without an EOF.
	for (int i = 0; i < 64; i++) {
		if (!out.empty()) {
			out += " ";
		}
		// The token is described before the stop check, so the closing EOF or ERROR is part of the
		// result.
		out += describe(tk);
		if (tk.get_token() == TK::TK_EOF || tk.get_token() == TK::TK_ERROR) {
			break;
		}
		tk.advance();
	}
	return out;
}

} // namespace

TEST(ZVScriptTokenizer, TokenNamesAndTheirBounds) {
	EXPECT_STREQ(TK::get_token_name(TK::TK_CURSOR), "Cursor");
	EXPECT_STREQ(TK::get_token_name(TK::TK_NEWLINE), "'\\n'");
	EXPECT_STREQ(TK::get_token_name(TK::TK_REMOTE), "rpc");
	// The two puppet keywords show each other's name.
	EXPECT_STREQ(TK::get_token_name(TK::TK_SLAVE), "puppet");
	EXPECT_STREQ(TK::get_token_name(TK::TK_PUPPET), "slave");
	EXPECT_STREQ(TK::get_token_name(TK::TK_ASSIGN_BIT_OR), "'|='");
	// Compiled streams store these kind numbers in their token bytes, so adding or moving a kind
	// can change what an existing stream means.
	EXPECT_EQ(int(TK::TK_MAX), 98);

	// 98 is TK_MAX, one past the last kind, and -1 lies below the first. Both must give the
	// fallback name with exactly one report.
	for (int bad : { 98, -1 }) {
		ReportCapture capture;
		EXPECT_STREQ(TK::get_token_name(TK::Token(bad)), "<error>");
		EXPECT_EQ(capture.count(), 1u) << bad;
	}
}

// Words are matched whole and by case: null is a constant but Null is a name, and Color8 is a
// function but color8 is not. A lone underscore is a token of its own, while "_x" and "__" are
// names.
TEST(ZVScriptTokenizer, WordsAreConstantsTypesBuiltInsKeywordsThenNames) {
	struct Case {
		const char *source;
		const char *tokens;
	} cases[] = {
		{ "null true false Null TRUE", "Nil:Null bool:True bool:False id:Null id:TRUE EOF" },
		{ "Transform2D Object PoolColorArray", "type:Transform2D type:Object type:PoolColorArray EOF" },
		{ "print Color8 color8 is_instance_valid", "func:print func:Color8 id:color8 func:is_instance_valid EOF" },
		{ "PI TAU INF NAN _ self", "PI TAU INF NAN _ Self EOF" },
		{ "and or not in is as", "'and' 'or' 'not' In is as EOF" },
		{ "slave puppet remote", "puppet slave rpc EOF" },
		{ "_x x_1 __", "id:_x id:x_1 id:__ EOF" },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(scan(c.source), c.tokens) << c.source;
	}
}

// A shorter operator must not win over a longer one that starts the same way: ">>=" is one token,
// not ">>" and "=". A dot followed by a digit starts a number, so "x.5" is a name and 0.5, while
// "x.y" keeps its dot. "!", "&&" and "||" give the same tokens as the words not, and, or.
TEST(ZVScriptTokenizer, OperatorsTakeTheLongestSpelling) {
	struct Case {
		const char *source;
		const char *tokens;
	} cases[] = {
		{ "a<<=b", "id:a '<<=' id:b EOF" },
		{ "a<<b>>c>>=d", "id:a '<<' id:b '>>' id:c '>>=' id:d EOF" },
		{ "a->b", "id:a '->' id:b EOF" },
		{ "!a != b == c = d", "'not' id:a '!=' id:b '==' id:c '=' id:d EOF" },
		{ "a && b || c & d | e &= f |= g ^ h ^= i ~j", "id:a 'and' id:b 'or' id:c '&' id:d '|' id:e '&=' id:f '|=' id:g '^' id:h '^=' id:i '~' id:j EOF" },
		{ "+= -= *= /= %= <= >=", "'+=' '-=' '*=' '/=' '%=' '<=' '>=' EOF" },
		{ "([{}]),;:?$", "'(' '[' '{' '}' ']' ')' ',' ';' ':' '?' '$' EOF" },
		{ "x.5", "id:x float:0.5 EOF" },
		{ "x.y", "id:x '.' id:y EOF" },
		{ "@", "ERROR:Unexpected '@'" },
		{ "a ` b", "id:a ERROR:Unknown character" },
		{ "a \xC3\xA9", "id:a ERROR:Unknown character" },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(scan(c.source), c.tokens) << c.source;
	}
}

// Underscores between digits are dropped. The letters x and b are refused after digits such as 12
// or 10, while a letter with no numeric role ends the number, so "12abc" is 12 and a name. An e is
// taken as an exponent, which is why "5else" fails as "5e"; in hexadecimal it is a digit, so
// "0x1e-5" is 30, minus, 5. A trailing dot needs something numeric after it: "5." fails but "1.e5"
// is 100000.
TEST(ZVScriptTokenizer, NumberLiterals) {
	struct Case {
		const char *source;
		const char *tokens;
	} cases[] = {
		{ "1_000", "int:1000 EOF" },
		{ "1_", "int:1 EOF" },
		{ "0x_FF 0xff", "int:255 int:255 EOF" },
		{ "0x", "ERROR:Invalid numeric constant: 0x" },
		{ "0b101 0b102", "int:5 int:0 EOF" },
		{ "1e5 1.e5 .5", "float:100000 float:100000 float:0.5 EOF" },
		{ "1e-3 2.5e+2", "float:0.001 float:250 EOF" },
		{ "1e+-5", "ERROR:Invalid numeric constant at '-'" },
		{ "1e--5", "ERROR:Invalid numeric constant at '-'" },
		{ "12x", "ERROR:Invalid numeric constant at 'x'" },
		{ "12abc", "int:12 id:abc EOF" },
		{ "5else", "ERROR:Invalid numeric constant: 5e" },
		{ "5.", "ERROR:Invalid numeric constant: 5." },
		{ "5.foo", "ERROR:Invalid numeric constant: 5." },
		{ "1.2.3", "ERROR:Invalid numeric constant at '.'" },
		{ "0b1.0", "ERROR:Invalid binary constant at '.'" },
		{ "0x1.0", "ERROR:Invalid hexadecimal constant at '.'" },
		{ "10b1", "ERROR:Invalid numeric constant at 'b'" },
		{ "1e5e", "ERROR:Invalid numeric constant at 'e'" },
		{ "0x1e-5", "int:30 '-' int:5 EOF" },
		{ "3-1", "int:3 '-' int:1 EOF" },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(scan(c.source), c.tokens) << c.source;
	}
}

// Twenty nines exceed the largest 64-bit signed integer, so the value stops at that maximum. The
// overflow is reported but is no error token, and the name after it is still read.
TEST(ZVScriptTokenizer, DecimalOverflowClampsAndGoesOn) {
	ReportCapture capture;
	EXPECT_EQ(scan("99999999999999999999 x"), "int:9223372036854775807 id:x EOF");
	EXPECT_GE(capture.count(), 1u);
}

// Plain quotes cannot span lines, but triple quotes can and may hold a single quote mark. A text
// that ends inside an escape counts as unterminated, not as a malformed escape. The surrogate pair
// d83d, de00 joins to 0x10000 + (0x3d << 10) + 0x200 = 0x1F600, which is the four UTF-8 bytes
// expected.
TEST(ZVScriptTokenizer, StringsAndEscapes) {
	struct Case {
		const char *source;
		const char *tokens;
	} cases[] = {
		{ "\"a\\tb\" 'c'", "String:a\tb String:c EOF" },
		{ "\"\\u00e9\"", "String:\xC3\xA9 EOF" },
		{ "\"\\u00E9\"", "String:\xC3\xA9 EOF" },
		// A surrogate pair written as two escapes is one character.
		{ "\"\\ud83d\\ude00\"", "String:\xF0\x9F\x98\x80 EOF" },
		{ "\"\\u00g1\"", "ERROR:Malformed hex constant in string" },
		{ "\"\\u00", "ERROR:Unterminated String" },
		{ "\"\\q\"", "ERROR:Invalid escape sequence" },
		{ "\"a\\\nb\"", "ERROR:Invalid escape sequence" },
		{ "'ab\ncd'", "ERROR:Unexpected EOL at String." },
		{ "\"abc", "ERROR:Unterminated String" },
		{ "\"\"\"a\n\"b\"\"\"", "String:a\n\"b EOF" },
		{ "\"\\\"\\'\\/\\\\\"", "String:\"'/\\ EOF" },
		{ "@\"A/B:c\"", "NodePath:A/B:c EOF" },
		{ "@'x'", "NodePath:x EOF" },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(scan(c.source), c.tokens) << c.source;
	}
}

TEST(ZVScriptTokenizer, LinesColumnsAndIndentation) {
	ZVScriptTokenizerText tk;
	// A newline carries the next line's number and indentation; a tab is one column.
	tk.set_code(from_utf8("a = 'xy'\n\t  b\n"));
	struct Expect {
		TK::Token token;
		int line;
		int column;
	} expected[] = {
		{ TK::TK_IDENTIFIER, 1, 1 },
		{ TK::TK_ASSIGN, 1, 3 },
		{ TK::TK_CONSTANT, 1, 8 }, // a string stands at its closing quote
		{ TK::TK_NEWLINE, 2, 1 },
		{ TK::TK_IDENTIFIER, 2, 4 },
		{ TK::TK_NEWLINE, 3, 1 },
		{ TK::TK_EOF, 3, 1 },
	};
	for (const Expect &e : expected) {
		EXPECT_EQ(tk.get_token(), e.token);
		EXPECT_EQ(tk.get_token_line(), e.line) << TK::get_token_name(e.token);
		EXPECT_EQ(tk.get_token_column(), e.column) << TK::get_token_name(e.token);
		if (e.token == TK::TK_NEWLINE && e.line == 2) {
			// One tab and two spaces count as three columns, one of them a tab, so b stands at
			// column 4.
			EXPECT_EQ(tk.get_token_line_indent(), 3);
			EXPECT_EQ(tk.get_token_line_tab_indent(), 1);
		}
		tk.advance();
	}

	EXPECT_EQ(scan("a\n \tb"), "id:a ERROR:Spaces used before tabs on a line");
	// A number stands just after its last character.
	tk.set_code(from_utf8("123"));
	EXPECT_EQ(tk.get_token_column(), 4);
}

// A comment stops before its line break, so the newline token still comes. A backslash joins lines
// only when the break follows at once, as "\n" or "\r\n"; the join gives no newline token, and the
// next line's leading spaces do not count as indentation.
TEST(ZVScriptTokenizer, CommentsAndLineJoins) {
	EXPECT_EQ(scan("a # note"), "id:a EOF");
	EXPECT_EQ(scan("a # note\nb"), "id:a NL0/0 id:b EOF");
	EXPECT_EQ(scan("a \\\n   b"), "id:a id:b EOF");
	EXPECT_EQ(scan("a \\ b"), "id:a ERROR:Expected newline after '\\'.");
	EXPECT_EQ(scan("a \\\r\nb"), "id:a id:b EOF");

	ZVScriptTokenizerText tk;
	tk.set_code(from_utf8("ab \\\n  c"));
	tk.advance();
	// The joined line counts on, and its columns keep counting from the first line.
	EXPECT_EQ(tk.get_token_line(), 2);
	// The backslash is column 4 and the line break after it takes column 5. Two spaces follow,
	// which leaves c at 8.
	EXPECT_EQ(tk.get_token_column(), 8);
}

TEST(ZVScriptTokenizer, EndsAndTheStuckError) {
	ZVScriptTokenizerText tk;
	tk.set_code(String());
	// The window reaches three tokens either way. Ahead of an empty text every slot is the end;
	// behind the first token the slots are empty.
	for (int i = 0; i < 4; i++) {
		EXPECT_EQ(tk.get_token(i), TK::TK_EOF) << i;
	}
	for (int i = 1; i < 4; i++) {
		EXPECT_EQ(tk.get_token(-i), TK::TK_EMPTY) << i;
	}

	tk.set_code(from_utf8("a \"open"));
	// The name is at offset 0 and the open string at 1. Scanning does not get past an error, so
	// the offsets after it repeat the same error and message.
	for (int i = 1; i < 4; i++) {
		EXPECT_EQ(tk.get_token(i), TK::TK_ERROR);
		EXPECT_EQ(str(tk.get_token_error(i)), "Unterminated String");
	}

	String cursor = from_utf8("ab");
	// This character marks the cursor in the text. It ends the name "ab" and becomes a token of
	// its own.
	cursor += CharType(0xFFFF);
	tk.set_code(cursor);
	EXPECT_EQ(tk.get_token(1), TK::TK_CURSOR);
}

// Offsets run from -3 to 3, and 4 or -4 is reported and answered with an error value. An accessor
// asked for a payload the token does not have also reports, and returns a neutral value: FUNC_MAX
// or an empty name.
TEST(ZVScriptTokenizer, AccessorsOutsideTheWindowOrOfAnotherKind) {
	ZVScriptTokenizerText tk;
	tk.set_code(from_utf8("a 5"));
	{
		ReportCapture capture;
		EXPECT_EQ(tk.get_token(4), TK::TK_ERROR);
		EXPECT_TRUE(capture.has_condition("Condition \"p_offset >= MAX_LOOKAHEAD\" is true."));
		EXPECT_EQ(tk.get_token(-4), TK::TK_ERROR);
		EXPECT_TRUE(capture.has_condition("Condition \"p_offset <= -MAX_LOOKAHEAD\" is true."));
		EXPECT_EQ(tk.get_token_line(4), -1);
	}
	{
		ReportCapture capture;
		EXPECT_EQ(tk.get_token_built_in_func(), ZVScriptFunctions::FUNC_MAX);
		EXPECT_TRUE(capture.has_condition("Condition \"tk_rb[ofs].type != TK_BUILT_IN_FUNC\" is true."));
		EXPECT_EQ(tk.get_token_identifier(1), StringName());
		EXPECT_EQ(capture.count(), 2u);
	}
	{
		ReportCapture capture;
		// Advancing by zero is refused, and the current token stays where it was.
		tk.advance(0);
		EXPECT_TRUE(capture.has_condition("Condition \"p_amount <= 0\" is true."));
		EXPECT_EQ(tk.get_token(), TK::TK_IDENTIFIER);
	}
}

// The variable-safe form is the stricter one: func, Vector2, sin and self pass only the general
// check. Having literal text is a separate matter, since slave and class_name have it but fail
// both checks. The text is the word as written, so slave gives "slave" here although its token
// name is "puppet".
TEST(ZVScriptTokenizer, LiteralTextsOfTokens) {
	struct Case {
		const char *source;
		const char *literal; // nullptr: no literal, reported
		bool literal_any;
		bool literal_variable_safe;
	} cases[] = {
		{ "slave", "slave", false, false },
		{ "puppet", "puppet", true, true },
		{ "remote", "remote", true, true },
		{ "func", "func", true, false },
		{ "true", "true", true, true },
		{ "null", "null", true, true },
		{ "Vector2", "Vector2", true, false },
		{ "sin", "sin", true, false },
		{ "self", "self", true, false },
		{ "x", "x", true, true },
		{ "and", nullptr, false, false },
		{ "5", nullptr, false, false },
		{ "class_name", "class_name", false, false },
	};
	for (const Case &c : cases) {
		ZVScriptTokenizerText tk;
		tk.set_code(from_utf8(c.source));
		EXPECT_EQ(tk.is_token_literal(0, false), c.literal_any) << c.source;
		EXPECT_EQ(tk.is_token_literal(0, true), c.literal_variable_safe) << c.source;
		// The capture starts after the two checks above, so it counts only what
		// get_token_literal() reports.
		ReportCapture capture;
		const StringName literal = tk.get_token_literal();
		if (c.literal) {
			EXPECT_EQ(str(String(literal)), c.literal) << c.source;
			EXPECT_EQ(capture.count(), 0u) << c.source;
		} else {
			EXPECT_EQ(literal, StringName()) << c.source;
			EXPECT_EQ(capture.count(), 1u) << c.source;
		}
	}
}

// Comparing bits shows an error in the last place that printed text could hide. The table includes
// the largest double, the smallest normal one and the smallest above zero. It also has exact ties,
// which go to the even neighbour: 9007199254740993 is 2^53 + 1, halfway between two doubles, and
// reads as 2^53.
TEST(ZVScriptTokenizer, RealLiteralsReadToTheNearestDouble) {
	// The bits python3's float() gives for each literal: the correctly rounded double.
	struct Case {
		const char *literal;
		uint64_t bits;
	} cases[] = {
		{ "0.1", 0x3fb999999999999aULL },
		{ "0.2", 0x3fc999999999999aULL },
		{ "0.3", 0x3fd3333333333333ULL },
		{ "1e-5", 0x3ee4f8b588e368f1ULL },
		{ "2.5e+2", 0x406f400000000000ULL },
		{ "3.14159265358979323846", 0x400921fb54442d18ULL },
		{ "1.7976931348623157e308", 0x7fefffffffffffffULL },
		{ "4.9e-324", 0x0000000000000001ULL },
		{ "2.2250738585072014e-308", 0x0010000000000000ULL },
		{ "123456789012345678901234567890.5", 0x45f8ee90ff6c373eULL },
		{ "0.30000000000000004", 0x3fd3333333333334ULL },
		{ "9007199254740993.0", 0x4340000000000000ULL },
		{ "1.00000000000000011102230246251565404236316680908203125", 0x3ff0000000000000ULL },
		{ "7.3", 0x401d333333333333ULL },
		{ "1e23", 0x44b52d02c7e14af6ULL },
		{ "8.5e-15", 0x3d0323ea98d5cb77ULL },
		{ ".5", 0x3fe0000000000000ULL },
		{ "1.e5", 0x40f86a0000000000ULL },
		{ "6.02214076e23", 0x44dfe185ca57c517ULL },
		{ "0.000001", 0x3eb0c6f7a0b5ed8dULL },
		{ "2.4580338977940384e+16", 0x4355d4ec094f48e8ULL },
		{ "28292897648820.945", 0x42b9bb741d30b4f2ULL },
		{ "8.849005675541006e+16", 0x4373a613cdf0f749ULL },
		{ "304.06339350827017", 0x40730103a8e94cc9ULL },
		{ "0.09419895434327706", 0x3fb81d6c3438c60fULL },
		{ "5.519171348714338e-16", 0x3cc3e2897d51208eULL },
		{ "1_0.2_5", 0x4024800000000000ULL },
	};
	for (const Case &c : cases) {
		ZVScriptTokenizerText tk;
		tk.set_code(from_utf8(c.literal));
		ASSERT_EQ(tk.get_token(), TK::TK_CONSTANT) << c.literal;
		const Variant &v = tk.get_token_constant();
		ASSERT_EQ(v.get_type(), Variant::REAL) << c.literal;
		const double value = v;
		uint64_t bits;
		// Copying the bytes is the defined way to see a double's bit pattern; reading it through a
		// cast pointer would break the aliasing rules.
		memcpy(&bits, &value, sizeof(bits));
		EXPECT_EQ(bits, c.bits) << c.literal;
	}
}
