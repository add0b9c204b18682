/*
 * Tests the reading and writing of values as text: the tokenizer, the value parser built on it,
 * the tag and assignment reader, and the two writer outputs, String and UTF-8 bytes. Small helpers
 * wrap each entry point, so a test hands over text and gets back the value, error code, message
 * and line count in one struct. Text takes two routes into the parser, as characters through
 * StreamString or as raw bytes through ByteStream, and several tests run both. The object tests
 * rely on a test class that a global environment registers before the first test and releases
 * after the last. Writer tests compare exact text or parse it again and compare the values, which
 * ties the two halves together.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/array.h"
#include "core/object.h"
#include "core/class_db.h"
#include "core/color.h"
#include "core/dictionary.h"
#include "core/node_path.h"
#include "core/os/file_access.h"
#include "core/pool_vector.h"
#include "core/resource.h"
#include "core/variant.h"
#include "core/variant_parser.h"
#include "core/object_class_gate.h"
#include "core/os/input_event.h"
#include "drivers/unix/file_access_unix.h"
#include "tests/core/os/temp_dir.h"
#include "tests/core/variant_samples.h"
#include "tests/test_utils.h"

using namespace value_samples;

namespace {

// Goes through UTF-8 so that gtest can compare and print engine strings. The result ends at the
// first NUL, because it is built from a C string.
std::string str(const String &p_text) {
	return std::string(p_text.utf8().get_data());
}

// The raw bytes of a UTF-8 file, as a file stream delivers them.
struct ByteStream : public VariantParser::Stream {
	std::string bytes;
	size_t pos = 0;
	// Set by a read past the end, not by reading the last byte, so a stream that has just handed
	// out its final byte does not yet report its end.
	bool eof = false;

	// At the end it returns 0 and sets eof. A NUL byte inside the data also comes back as 0, but
	// leaves eof false and moves pos on, so the two cases can be told apart through is_eof().
	CharType get_char() override {
		if (pos >= bytes.size()) {
			eof = true;
			return 0;
		}
		// The cast through uint8_t keeps bytes above 0x7F positive. Where char is signed, 0xE2 is
		// -30 and would widen to a huge character code instead of 226.
		return CharType((uint8_t)bytes[pos++]);
	}
	// Tells the parser that the characters it gets are single bytes, so that it joins those of a
	// string into whole characters.
	bool is_utf8() const override { return true; }
	bool is_eof() const override { return eof; }

	explicit ByteStream(const std::string &p_bytes) :
			bytes(p_bytes) {}
};

// Everything one parse call gives back. The value means something when err is OK; message stays
// empty for plain end of input.
struct Parsed {
	Error err = OK;
	Variant value;
	std::string message;
	int line = 0;
};

// Runs one parse over characters that are already decoded. Both permissions default to false, so a
// test must ask for objects and for scripts separately.
Parsed parse_text(const String &p_text, bool p_allow_objects = false, bool p_allow_script = false) {
	VariantParser::StreamString stream(p_text);
	Parsed p;
	String err_text;
	p.err = VariantParser::parse(&stream, p.value, err_text, p.line, p_allow_objects, p_allow_script);
	p.message = str(err_text);
	return p;
}

// The same as parse_text but over raw bytes, which also exercises the decoding of UTF-8. It passes
// no permissions and so gets the parser's own defaults.
Parsed parse_bytes(const std::string &p_bytes) {
	ByteStream stream(p_bytes);
	Parsed p;
	String err_text;
	p.err = VariantParser::parse(&stream, p.value, err_text, p.line);
	p.message = str(err_text);
	return p;
}

String write(const Variant &p_value) {
	String out;
	// EXPECT rather than ASSERT, since a function that returns a value cannot use ASSERT. A failed
	// write marks the test as failed and still returns the text made so far.
	EXPECT_EQ(VariantTextWriter::write_to_string(p_value, out), OK);
	return out;
}

struct Scanned {
	VariantParser::TokenKind kind;
	Variant value;
};

// Reads tokens until the end, an error or the cap, and keeps the token that stopped it. A clean
// scan of n tokens therefore returns n + 1 entries, the last one TOKEN_EOF.
std::vector<Scanned> scan(const String &p_text, Error *r_err = nullptr, int *r_line = nullptr) {
	VariantParser::StreamString stream(p_text);
	std::vector<Scanned> out;
	int line = 0;
	while (true) {
		VariantParser::Token token;
		String err_text;
		// The same line variable goes into every call, so the tokenizer adds to it and the caller
		// gets the total for the whole text.
		const Error err = VariantParser::get_token(&stream, token, line, err_text);
		if (r_err) {
			*r_err = err;
		}
		out.push_back({ token.type, token.value });
		// The size limit stops the loop after 51 tokens, so a tokenizer that fails to reach its
		// end makes the test fail instead of hanging it.
		if (err != OK || token.type == VariantParser::TOKEN_EOF || out.size() > 50) {
			break;
		}
	}
	if (r_line) {
		*r_line = line;
	}
	return out;
}

// The int64_t parameter gives every integer literal the same type before it becomes a Variant, so
// 5 and INT64_MAX both end up as the integer kind in the tables below.
Variant int_value(int64_t p_value) {
	return Variant(p_value);
}

} // namespace

// ==== Tokenizer ====

TEST(VariantParserTokens, NumbersAndPunctuation) {
	typedef VariantParser V;
	struct Case {
		const char *text;
		std::vector<Scanned> tokens;
	};
	// A minus belongs to the number after it, so "5-3" is 5 and then -3, with no subtraction. An
	// exponent needs a small e: "1E5" is the integer 1 followed by the identifier E5. In "1e+-5"
	// the exponent has no digits, which leaves the real 1.0, and the second sign starts a new
	// number, -5. In "--5" the first minus stands alone and reads as the integer 0.
	const Case cases[] = {
		{ "1E5", { { V::TOKEN_NUMBER, int_value(1) }, { V::TOKEN_IDENTIFIER, String("E5") } } },
		{ "1e5", { { V::TOKEN_NUMBER, 100000.0 } } },
		{ ".5", { { V::TOKEN_PERIOD, Variant() }, { V::TOKEN_NUMBER, int_value(5) } } },
		{ "-.5", { { V::TOKEN_NUMBER, -0.5 } } },
		{ "1.", { { V::TOKEN_NUMBER, 1.0 } } },
		{ "1.2.3", { { V::TOKEN_NUMBER, 1.2 }, { V::TOKEN_PERIOD, Variant() }, { V::TOKEN_NUMBER, int_value(3) } } },
		{ "--5", { { V::TOKEN_NUMBER, int_value(0) }, { V::TOKEN_NUMBER, int_value(-5) } } },
		{ "5-3", { { V::TOKEN_NUMBER, int_value(5) }, { V::TOKEN_NUMBER, int_value(-3) } } },
		{ "1e+-5", { { V::TOKEN_NUMBER, 1.0 }, { V::TOKEN_NUMBER, int_value(-5) } } },
		{ "-inf", { { V::TOKEN_NUMBER, -std::numeric_limits<double>::infinity() } } },
		{ "9223372036854775807", { { V::TOKEN_NUMBER, int_value(INT64_MAX) } } },
		{ "-9223372036854775808", { { V::TOKEN_NUMBER, int_value(INT64_MIN) } } },
		{ "0.1", { { V::TOKEN_NUMBER, 0.1 } } },
		{ "{}[]():,.=", { { V::TOKEN_BRACE_OPEN, Variant() }, { V::TOKEN_BRACE_CLOSE, Variant() }, { V::TOKEN_BRACKET_OPEN, Variant() }, { V::TOKEN_BRACKET_CLOSE, Variant() }, { V::TOKEN_PAREN_OPEN, Variant() }, { V::TOKEN_PAREN_CLOSE, Variant() }, { V::TOKEN_COLON, Variant() }, { V::TOKEN_COMMA, Variant() }, { V::TOKEN_PERIOD, Variant() }, { V::TOKEN_EQUAL, Variant() } } },
		{ "_a1 b", { { V::TOKEN_IDENTIFIER, String("_a1") }, { V::TOKEN_IDENTIFIER, String("b") } } },
		{ "#ff0000 ", { { V::TOKEN_COLOR, Color(1, 0, 0, 1) } } },
		// A colour that ends the input is still read.
		{ "#00ff00", { { V::TOKEN_COLOR, Color(0, 1, 0, 1) } } },
		{ "; note\n7", { { V::TOKEN_NUMBER, int_value(7) } } },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.text);
		Error err = OK;
		std::vector<Scanned> got = scan(c.text, &err);
		EXPECT_EQ(err, OK);
		// ASSERT, because the loop below indexes got by the expected tokens. The extra entry is
		// the closing TOKEN_EOF.
		ASSERT_EQ(got.size(), c.tokens.size() + 1);
		EXPECT_EQ(got.back().kind, V::TOKEN_EOF);
		for (size_t i = 0; i < c.tokens.size(); i++) {
			EXPECT_EQ(got[i].kind, c.tokens[i].kind) << i;
			// A NIL in the table stands for a token without a value of interest, such as
			// punctuation, so its kind alone is compared.
			if (c.tokens[i].value.get_type() != Variant::NIL) {
				// The type is compared on its own because it is part of the syntax: "1." must give
				// a real 1.0, while "1" gives an integer.
				EXPECT_EQ(got[i].value.get_type(), c.tokens[i].value.get_type()) << i;
				EXPECT_TRUE(got[i].value.deep_equal(c.tokens[i].value)) << i << ": " << str(got[i].value);
			}
		}
	}
}

TEST(VariantParserTokens, ScanningErrors) {
	struct Case {
		const char *text;
		const char *message;
	};
	const Case cases[] = {
		{ "!", "Unexpected character." },
		{ "\"abc", "Unterminated String" },
		{ "\"abc\\", "Unterminated String" },
		{ "\"\\u12", "Unterminated String" },
		{ "\"\\u12g4\"", "Malformed hex constant in string" },
		{ "-abc", "Unexpected character." },
	};
	for (const Case &c : cases) {
		VariantParser::StreamString stream{ String(c.text) };
		VariantParser::Token token;
		String err_text;
		int line = 0;
		EXPECT_EQ(VariantParser::get_token(&stream, token, line, err_text), ERR_PARSE_ERROR) << c.text;
		EXPECT_EQ(token.type, VariantParser::TOKEN_ERROR) << c.text;
		EXPECT_EQ(str(err_text), c.message) << c.text;
	}
	// Characters above 127 start no token.
	String accented;
	// 0xE9 is a letter, yet identifiers outside quotes take no such characters. Inside a string
	// the same character is accepted.
	accented += CharType(0xE9);
	Error err = OK;
	scan(accented, &err);
	EXPECT_EQ(err, ERR_PARSE_ERROR);
}

TEST(VariantParserTokens, LinesAndEndOfInput) {
	int line = 0;
	Error err = OK;
	// The four newlines are the one after the carriage return, the one that ends the comment, the
	// one inside the quotes and the last one. The three entries are the number 1, the string and
	// TOKEN_EOF.
	std::vector<Scanned> got = scan("\r\n1 ; c\n\"a\nb\"\n", &err, &line);
	EXPECT_EQ(err, OK);
	EXPECT_EQ(line, 4) << "newlines between tokens, ending a comment and inside a string; carriage returns not";
	ASSERT_EQ(got.size(), 3u);
	EXPECT_EQ(str(got[1].value), "a\nb");

	// A NUL ends the token stream; inside a string it leaves the string unterminated.
	{
		// The length is given because a std::string built from the bare literal would stop at the
		// NUL and lose the 6 behind it.
		ByteStream bytes(std::string("5 \0 6", 5));
		VariantParser::Token token;
		String err_text;
		ASSERT_EQ(VariantParser::get_token(&bytes, token, line, err_text), OK);
		EXPECT_EQ(token.type, VariantParser::TOKEN_NUMBER);
		// The stream still holds bytes here and its eof flag is false. The token kind comes from
		// the 0 character itself, so the 6 is not reached.
		ASSERT_EQ(VariantParser::get_token(&bytes, token, line, err_text), OK);
		EXPECT_EQ(token.type, VariantParser::TOKEN_EOF);
	}
	EXPECT_EQ(parse_bytes(std::string("\"a\0b\"", 5)).message, "Unterminated String");

	// Braces are needed: with parentheses around String() this line would declare a function named
	// empty instead of a stream.
	VariantParser::StreamString empty{ String() };
	VariantParser::Token token;
	String err_text;
	EXPECT_EQ(VariantParser::get_token(&empty, token, line, err_text), OK);
	EXPECT_EQ(token.type, VariantParser::TOKEN_EOF);
	EXPECT_TRUE(empty.is_eof());
	// The StreamString end: one 0 at the end, then is_eof.
	VariantParser::StreamString s{ String("x") };
	EXPECT_EQ(s.get_char(), CharType('x'));
	// The last character has been read, but the end shows only after a further read. A caller that
	// tests is_eof() before get_char() must therefore still expect a 0.
	EXPECT_FALSE(s.is_eof());
	EXPECT_EQ(s.get_char(), 0);
	EXPECT_TRUE(s.is_eof());
	// Reading on after the end is allowed and keeps giving 0.
	EXPECT_EQ(s.get_char(), 0);
}

TEST(VariantParserTokens, EscapesAndUtf8) {
	// The known escapes turn into their characters. An unknown one drops the backslash and keeps
	// the letter, so \q becomes q.
	Parsed p = parse_text("\"a\\tb\\nc\\\"d\\\\e\\'f\\qg\\b\\f\\r\"");
	ASSERT_EQ(p.err, OK);
	EXPECT_EQ(str(p.value), "a\tb\nc\"d\\e'fqg\b\f\r");

	// A \u escape means the same character from a file as from a string.
	const String euro = String::chr(0x20AC);
	p = parse_text("\"\\u20ac\"");
	ASSERT_EQ(p.err, OK);
	EXPECT_EQ(String(p.value), euro);
	// An escape and raw bytes share one string here. The escape gives 0x20AC at once, while E2 82
	// AC must be joined to reach the same character, and joining the bytes must not disturb the
	// escaped one. The hex digits are capitals this time, small letters above.
	p = parse_bytes("\"\\u20AC and \xe2\x82\xac\"");
	ASSERT_EQ(p.err, OK);
	EXPECT_EQ(String(p.value), euro + " and " + euro);
	// The two UTF-8 bytes of an accented letter become one character.
	p = parse_bytes("\"\xc3\xa9\"");
	ASSERT_EQ(p.err, OK);
	EXPECT_EQ(String(p.value), String::chr(0xE9));
	// Invalid UTF-8 keeps one character per byte.
	{
		ReportCapture capture;
		// The A is spelled \x41 because a plain A after \xff would be taken as a further hex digit
		// of that escape. The capture takes the report that the bad byte causes.
		p = parse_bytes("\"\xff\x41\"");
	}
	ASSERT_EQ(p.err, OK);
	// ASSERT guards the index below. The length 2 shows that the bad byte 0xFF did not swallow the
	// A after it.
	ASSERT_EQ(String(p.value).length(), 2);
	EXPECT_EQ(String(p.value)[0], 0xFF);
}

// ==== Parser ====

TEST(VariantParserValues, Forms) {
	struct Case {
		const char *text;
		Variant expected;
	};
	const float inf = std::numeric_limits<float>::infinity();
	Array arr;
	arr.push_back(int_value(1));
	arr.push_back(String("two"));
	Dictionary dict;
	// The text for this case gives "a" twice, first 1 and then 2. The later value replaces the
	// earlier one, so two entries are expected and not three.
	dict[Variant(String("a"))] = int_value(2);
	dict[Variant(int_value(1))] = Vector2(1, 2);
	Transform2D m;
	// The six numbers fill the elements pairwise in order: 1 and 2 go to elements[0], 3 and 4 to
	// elements[1], 5 and 6 to elements[2].
	m.elements[0] = Vector2(1, 2);
	m.elements[1] = Vector2(3, 4);
	m.elements[2] = Vector2(5, 6);
	Basis b;
	b.elements[0] = Vector3(1, 2, 3);
	b.elements[1] = Vector3(4, 5, 6);
	b.elements[2] = Vector3(7, 8, 9);
	// The first nine numbers fill the basis one elements entry at a time, and the last three, 10,
	// 11 and 12, become the vector that follows it.
	Transform t(b, Vector3(10, 11, 12));
	// Numbers in the integer arrays are cut and wrapped, not refused: 3.9 becomes 3, 4294967297 is
	// 2^32 + 1 and becomes 1, and in a byte array 256 becomes 0 and -1 becomes 255. Numbers left
	// over after the last full group are dropped, so 1, 2, 3 gives one Vector2, and three numbers
	// give no Color. Older names such as Matrix32 and IntArray give the same types as the newer
	// ones, and RID( 7 ) reads as a plain integer.
	const Case cases[] = {
		{ "true", true },
		{ "false", false },
		{ "null", Variant() },
		{ "nil", Variant() },
		{ "inf", std::numeric_limits<double>::infinity() },
		{ "-inf", -std::numeric_limits<double>::infinity() },
		{ "\"s\"", String("s") },
		{ "12", int_value(12) },
		{ "RID( 7 )", int_value(7) },
		{ "[ 1, \"two\", ]", arr },
		{ "[1,\"two\"]", arr },
		{ "{ \"a\": 1, 1: Vector2( 1, 2 ), \"a\": 2, }", dict },
		{ "Vector2( -1e3, 2 )", Vector2(-1000, 2) },
		{ "Vector2( inf, -inf )", Vector2(inf, -inf) },
		{ "Rect2( 1, 2, 3, 4 )", Rect2(1, 2, 3, 4) },
		{ "Vector3( 1, 2, 3 )", Vector3(1, 2, 3) },
		{ "Transform2D( 1, 2, 3, 4, 5, 6 )", m },
		{ "Matrix32( 1, 2, 3, 4, 5, 6 )", m },
		{ "Plane( 1, 2, 3, 4 )", Plane(1, 2, 3, 4) },
		{ "Quat( 1, 2, 3, 4 )", Quat(1, 2, 3, 4) },
		{ "AABB( 1, 2, 3, 4, 5, 6 )", AABB(Vector3(1, 2, 3), Vector3(4, 5, 6)) },
		{ "Rect3( 1, 2, 3, 4, 5, 6 )", AABB(Vector3(1, 2, 3), Vector3(4, 5, 6)) },
		{ "Basis( 1, 2, 3, 4, 5, 6, 7, 8, 9 )", b },
		{ "Matrix3( 1, 2, 3, 4, 5, 6, 7, 8, 9 )", b },
		{ "Transform( 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 )", t },
		{ "Color( 1, 0.5, 0, 1 )", Color(1, 0.5f, 0, 1) },
		{ "NodePath(\"a/b:c\")", NodePath(String("a/b:c")) },
		{ "PoolIntArray(  )", PoolVector<int>() },
		{ "PoolIntArray( 1, -2, 3.9 )", sample_pool<int>({ 1, -2, 3 }) },
		{ "IntArray( 4294967297 )", sample_pool<int>({ 1 }) },
		{ "PoolByteArray( 256, -1, 3.9 )", sample_pool<uint8_t>({ 0, 255, 3 }) },
		{ "ByteArray( )", PoolVector<uint8_t>() },
		{ "PoolRealArray( 0.5, nan )", sample_pool<float>({ 0.5f, std::nanf("") }) },
		{ "FloatArray( 1 )", sample_pool<float>({ 1 }) },
		{ "PoolStringArray( \"a\", )", sample_pool<String>({ String("a") }) },
		{ "StringArray( )", PoolVector<String>() },
		{ "PoolVector2Array( 1, 2, 3 )", sample_pool<Vector2>({ Vector2(1, 2) }) },
		{ "Vector2Array( )", PoolVector<Vector2>() },
		{ "PoolVector3Array( 1, 2, 3, 4 )", sample_pool<Vector3>({ Vector3(1, 2, 3) }) },
		{ "Vector3Array( )", PoolVector<Vector3>() },
		{ "PoolColorArray( 1, 2, 3 )", PoolVector<Color>() },
		{ "ColorArray( 1, 0, 0, 1 )", sample_pool<Color>({ Color(1, 0, 0, 1) }) },
		{ "InputEvent( NONE )", Variant((Object *)nullptr) },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.text);
		Parsed p = parse_text(c.text);
		ASSERT_EQ(p.err, OK) << p.message;
		EXPECT_EQ(p.value.get_type(), c.expected.get_type());
		// One case holds a nan, which is unequal to itself under ==, so the values are compared
		// with same_value.
		EXPECT_TRUE(same_value(p.value, c.expected)) << str(write(p.value));
	}
	// Big integers stay 64-bit as plain numbers but go through floats in constructors.
	EXPECT_EQ(int64_t(parse_text("16777217").value), 16777217);
	// 16777217 is 2^24 + 1, the first whole number a 32-bit float cannot hold. It rounds to
	// 16777216 here, while the plain number above keeps its last digit.
	EXPECT_EQ(Vector2(parse_text("Vector2( 16777217, 0 )").value).x, 16777216.0f);
	// nan is the quiet NaN with a clear sign bit.
	const double nan = double(parse_text("nan").value);
	uint64_t bits;
	// The bits are copied out because no comparison of the values could tell one NaN from another.
	memcpy(&bits, &nan, sizeof(bits));
	EXPECT_EQ(bits, 0x7FF8000000000000ull);
}

TEST(VariantParserValues, ErrorsAndCodes) {
	struct Case {
		const char *text;
		Error err;
		const char *message;
	};
	// The code depends on where the text stops. Nothing but blanks and comments is ERR_FILE_EOF
	// with no message. "[ 1" stops after a complete element and is ERR_FILE_CORRUPT, but "[ 1, "
	// stops where a value must begin and is ERR_PARSE_ERROR. In "Vector2( 1; 2 )" the semicolon
	// starts a comment, so the parser meets the end of the text instead of a comma. A trailing
	// comma, accepted in arrays, is refused in "Vector2( 1, )".
	const Case cases[] = {
		{ "", ERR_FILE_EOF, "" },
		{ "   ; only a comment", ERR_FILE_EOF, "" },
		{ "]", ERR_PARSE_ERROR, "Expected value, got ']'." },
		{ ",", ERR_PARSE_ERROR, "Expected value, got ','." },
		{ "[ , 1 ]", ERR_PARSE_ERROR, "Expected value, got ','." },
		{ "[ 1 2 ]", ERR_PARSE_ERROR, "Expected ','" },
		{ "[ 1", ERR_FILE_CORRUPT, "Unexpected End of File while parsing array" },
		{ "[ 1, ", ERR_PARSE_ERROR, "Expected value, got EOF." },
		{ "[ \"abc ]", ERR_PARSE_ERROR, "Unterminated String" },
		{ "{ 1: 2 3 }", ERR_PARSE_ERROR, "Expected '}' or ','" },
		{ "{ 1 2 }", ERR_PARSE_ERROR, "Expected ':'" },
		{ "{ 1: 2", ERR_FILE_CORRUPT, "Unexpected End of File while parsing dictionary" },
		{ "TRUE", ERR_PARSE_ERROR, "Unexpected identifier: 'TRUE'." },
		{ "Null", ERR_PARSE_ERROR, "Unexpected identifier: 'Null'." },
		{ "Vector2 1, 2 )", ERR_PARSE_ERROR, "Expected '(' in constructor" },
		{ "Vector2(  )", ERR_PARSE_ERROR, "Expected 2 arguments for constructor" },
		{ "Vector2( 1, )", ERR_PARSE_ERROR, "Expected float in constructor" },
		{ "Vector2( 1; 2 )", ERR_PARSE_ERROR, "Expected ',' or ')' in constructor" },
		{ "Vector2( \"1\", 2 )", ERR_PARSE_ERROR, "Expected float in constructor" },
		{ "Vector3( 1, 2 )", ERR_PARSE_ERROR, "Expected 3 arguments for constructor" },
		{ "Quat( 1, 2 )", ERR_PARSE_ERROR, "Expected 4 arguments for constructor" },
		{ "AABB( 1, 2 )", ERR_PARSE_ERROR, "Expected 6 arguments for constructor" },
		{ "Basis( 1, 2 )", ERR_PARSE_ERROR, "Expected 9 arguments for constructor" },
		{ "Transform( 1, 2 )", ERR_PARSE_ERROR, "Expected 12 arguments for constructor" },
		{ "PoolIntArray( inf )", ERR_PARSE_ERROR, "Expected float in constructor" },
		{ "PoolStringArray \"a\" )", ERR_PARSE_ERROR, "Expected '('" },
		{ "PoolStringArray( 1 )", ERR_PARSE_ERROR, "Expected string" },
		{ "PoolStringArray( \"a\" \"b\" )", ERR_PARSE_ERROR, "Expected ',' or ')'" },
		{ "NodePath \"a\" )", ERR_PARSE_ERROR, "Expected '('" },
		{ "NodePath( a )", ERR_PARSE_ERROR, "Expected string as argument for NodePath()" },
		{ "NodePath( \"a\" ", ERR_PARSE_ERROR, "Expected ')'" },
		{ "RID( \"a\" )", ERR_PARSE_ERROR, "Expected number as argument" },
		{ "RID( 1 ", ERR_PARSE_ERROR, "Expected ')'" },
		{ "InputEvent( MOUSE, 65 )", ERR_PARSE_ERROR, "Invalid input event type." },
		{ "InputEvent( KEY, 65 S )", ERR_PARSE_ERROR, "Expected ')' or modifier flags." },
		{ "InputEvent( KEY, \"a\" )", ERR_PARSE_ERROR, "Expected string or integer for keycode" },
		{ "InputEvent( KEY, 65, 1 )", ERR_PARSE_ERROR, "Expected identifier with modifier flas" },
		{ "InputEvent( JAXIS, 1 )", ERR_PARSE_ERROR, "Expected ',' after axis index" },
		{ "InputEvent( JAXIS, 1, a )", ERR_PARSE_ERROR, "Expected axis sign" },
		{ "InputEvent( JAXIS, 1, 0.5 ", ERR_PARSE_ERROR, "Expected ')' for jaxis" },
		{ "InputEvent( MBUTTON, x )", ERR_PARSE_ERROR, "Expected button index" },
		{ "InputEvent( JBUTTON 1 )", ERR_PARSE_ERROR, "Expected ','" },
		{ "InputEvent( 1 )", ERR_PARSE_ERROR, "Expected identifier" },
		{ "InputEvent NONE", ERR_PARSE_ERROR, "Expected '('" },
	};
	for (const Case &c : cases) {
		// Takes whatever a failing parse reports. The number of reports is not checked here, just
		// the returned code and message.
		ReportCapture capture;
		Parsed p = parse_text(c.text);
		EXPECT_EQ(p.err, c.err) << c.text;
		EXPECT_EQ(p.message, c.message) << c.text;
	}
}

TEST(VariantParserValues, NestingIsLimited) {
	String deep;
	// The <= opens one level more than the limit. Arrays and dictionaries alternate, which shows
	// that both count towards the same depth. Nothing is closed, so the depth check must act
	// before the parser reaches the end of the text, or the message would be a different one.
	for (int i = 0; i <= VariantParser::MAX_NESTING_DEPTH; i++) {
		deep += i % 2 ? "{ 1: " : "[ ";
	}
	Parsed p = parse_text(deep);
	EXPECT_EQ(p.err, ERR_PARSE_ERROR);
	EXPECT_EQ(p.message, "Too many nested values");

	// Just inside the limit is fine.
	String ok;
	// Opens exactly the allowed number of arrays, and the next loop closes them all, so the
	// innermost one is empty and the whole text is complete.
	for (int i = 0; i < VariantParser::MAX_NESTING_DEPTH; i++) {
		ok += "[";
	}
	for (int i = 0; i < VariantParser::MAX_NESTING_DEPTH; i++) {
		ok += "]";
	}
	EXPECT_EQ(parse_text(ok).err, OK);
}

// ==== Objects and resources ====

namespace {

// A small object with stored properties, used wherever a test needs an Object(...) text to build
// or to write.
class NotationProbe : public Reference {
	ZARVO_CLASS(NotationProbe, Reference);

protected:
	// The property names given here are the keys used in the text. The order of the add_property
	// calls matters to the writer tests, which expect number before label.
	static void register_methods() {
		const StringName cls = get_class_static();
		ClassDB::bind_method("set_number", &NotationProbe::set_number);
		ClassDB::bind_method("get_number", &NotationProbe::get_number);
		ClassDB::bind_method("set_label", &NotationProbe::set_label);
		ClassDB::bind_method("get_label", &NotationProbe::get_label);
		ClassDB::add_property(cls, PropertyInfo(Variant::INT, "number"), "set_number", "get_number");
		ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "label"), "set_label", "get_label");
		// Shown in an editor but not stored: never written.
		ClassDB::add_property(cls, PropertyInfo(Variant::INT, "shown", PROPERTY_HINT_NONE, String(), PROPERTY_USAGE_EDITOR),
				"set_number", "get_number");
	}

public:
	int64_t number = 0;
	String label;
	RefPtr attached;

	void set_number(int64_t p_number) { number = p_number; }
	int64_t get_number() const { return number; }
	void set_label(const String &p_label) { label = p_label; }
	String get_label() const { return label; }
};

// True while the test classes are registered. Both TearDown and the exit handler call the release
// function, and this flag lets the first of them do the work and turns the second into a no-op.
bool notation_classes_registered = false;

void release_notation_classes() {
	if (!notation_classes_registered) {
		return;
	}
	// Cleared before the cleanup, so that a later call returns at the top.
	notation_classes_registered = false;
	// The defaults go first, while the class registry they belong to is still filled.
	ClassDB::cleanup_defaults();
	ClassDB::cleanup();
}

// Test classes go into the class registry once, before the first test, so that no test
// is charged with the registry's blocks; the registry is emptied after the last one.
class NotationClasses : public ::testing::Environment {
public:
	void SetUp() override {
		// A death test's child that leaves through exit() never reaches TearDown; the
		// registry is released on the way out so the leak checkers see a clean exit.
		// The registry's statics are built first, so they are destroyed after it runs.
		ClassDB::class_exists("Object");
		notation_classes_registered = true;
		// Registered before any class goes in, so the process has its release on exit from the
		// first registration on. A normal run reaches TearDown earlier, and this handler then
		// finds the flag cleared.
		atexit(release_notation_classes);
		// Base classes are registered before the classes derived from them: Object, then
		// Reference, then the probe.
		ClassDB::register_class<Object>();
		ClassDB::register_class<Reference>();
		ClassDB::register_class<NotationProbe>();
	}
	void TearDown() override { release_notation_classes(); }
};

::testing::Environment *const notation_classes = ::testing::AddGlobalTestEnvironment(new NotationClasses);

} // namespace

// Parses the same text twice, differing in the permission flag alone, so the refusal cannot come
// from the text or from the class.
TEST(VariantParserObjects, RefusedUnlessAllowed) {
	Parsed p = parse_text("Object(NotationProbe,\"number\":5)");
	EXPECT_EQ(p.err, ERR_UNAUTHORIZED);
	EXPECT_EQ(p.message, "Object() of type NotationProbe is not allowed in this text");

	p = parse_text("Object(NotationProbe,\"number\":5)", true);
	ASSERT_EQ(p.err, OK) << p.message;
	// obj is a bare pointer to the object that p.value holds, so p must not be assigned again
	// while obj is in use.
	NotationProbe *obj = Object::cast_to<NotationProbe>(p.value.get_validated_object());
	ASSERT_NE(obj, nullptr);
	EXPECT_EQ(obj->number, 5);
}

TEST(VariantParserObjects, ScriptNeedsItsOwnPermission) {
	// A script is ignored with a warning where the text may not set one; a null script
	// sets nothing and passes silently, as the writer puts one in every object.
	const struct {
		const char *text;
		bool warns;
	} cases[] = {
		{ "Object(NotationProbe,\"script\":null,\"number\":3)", false },
		{ "Object(NotationProbe,\"script\":\"res://evil.zv\",\"number\":3)", true },
		{ "Object(NotationProbe,\"script\":1,\"number\":3)", true },
		{ "Object(NotationProbe,\"script\":Object(NotationProbe,\"script\":null),\"number\":3)", true },
	};
	// The third argument of parse_text stays false, so objects are allowed and scripts are not. In
	// the nested case the inner null script is silent and the outer script, being an object,
	// warns, which makes one report and not two.
	for (const auto &c : cases) {
		ReportCapture capture;
		Parsed p = parse_text(c.text, true);
		ASSERT_EQ(p.err, OK) << c.text << ": " << p.message;
		EXPECT_EQ(capture.count(), c.warns ? 1u : 0u) << c.text;
		EXPECT_EQ(capture.has_condition("Ignoring the \"script\" property of an Object() read from text that may not set scripts."),
				c.warns)
				<< c.text;
		NotationProbe *probe = Object::cast_to<NotationProbe>(p.value.get_validated_object());
		ASSERT_NE(probe, nullptr) << c.text;
		// number stands after script in each text, so finding 3 here proves that an ignored script
		// does not end the reading of the object.
		EXPECT_EQ(probe->number, 3) << c.text;
		EXPECT_TRUE(probe->get_script().is_null()) << c.text;
	}
}

TEST(VariantParserObjects, FormErrors) {
	struct Case {
		const char *text;
		Error err;
		const char *message;
	};
	// An unknown class is reported before the rest of the form is looked at. The comma after the
	// class name is required even when no property follows. As with containers, text that stops
	// after a complete property is ERR_FILE_CORRUPT.
	const Case cases[] = {
		{ "Object NotationProbe", ERR_PARSE_ERROR, "Expected '('" },
		{ "Object( 1 )", ERR_PARSE_ERROR, "Expected identifier with type of object" },
		{ "Object(NoSuchClass,)", ERR_PARSE_ERROR, "Can't instance Object() of type: NoSuchClass" },
		{ "Object(NotationProbe)", ERR_PARSE_ERROR, "Expected ',' after object type" },
		{ "Object(NotationProbe, number: 1)", ERR_PARSE_ERROR, "Expected property name as string" },
		{ "Object(NotationProbe, \"number\" 1)", ERR_PARSE_ERROR, "Expected ':'" },
		{ "Object(NotationProbe, \"number\": 1 \"x\": 2)", ERR_PARSE_ERROR, "Expected ',' or ')'" },
		{ "Object(NotationProbe, \"number\": 1", ERR_FILE_CORRUPT, "Unexpected End of File while parsing Object()" },
	};
	for (const Case &c : cases) {
		ReportCapture capture;
		Parsed p = parse_text(c.text, true);
		EXPECT_EQ(p.err, c.err) << c.text;
		EXPECT_EQ(p.message, c.message) << c.text;
	}
}

namespace {

// The callback receives this through the untyped userdata pointer, so the pointer passed in must
// be a ResourceCalls.
struct ResourceCalls {
	int calls = 0;
};

// Takes over once the parser has read the form's name and opening parenthesis. It must read the id
// and the closing parenthesis itself, and reports a failure through both the return code and
// r_err_str.
Error parse_test_resource(void *p_userdata, VariantParser::Stream *p_stream, Ref<Resource> &r_res, int &r_line, String &r_err_str) {
	static_cast<ResourceCalls *>(p_userdata)->calls++;
	VariantParser::Token token;
	VariantParser::get_token(p_stream, token, r_line, r_err_str);
	// The kind alone is tested, which also covers a failed scan, since that leaves TOKEN_ERROR in
	// the token.
	if (token.type != VariantParser::TOKEN_NUMBER) {
		r_err_str = "Expected id";
		return ERR_PARSE_ERROR;
	}
	VariantParser::get_token(p_stream, token, r_line, r_err_str);
	// The closing parenthesis must be consumed here. Left in the stream, it would be the next
	// token the caller reads, in place of the SubResource that follows in the test.
	if (token.type != VariantParser::TOKEN_PAREN_CLOSE) {
		r_err_str = "Expected ')'";
		return ERR_PARSE_ERROR;
	}
	// Created after the whole form has been checked, so a failing call leaves r_res as it was.
	r_res.create_new();
	r_res->set_path("res://made.tres");
	return OK;
}

} // namespace

TEST(VariantParserObjects, ResourcesOnlyThroughCallbacks) {
	// Without callbacks all three forms are refused with the same code, whether they name a path
	// or an id.
	for (const char *text : { "Resource(\"res://a.tres\")", "ExtResource( 1 )", "SubResource( 2 )" }) {
		Parsed p = parse_text(text);
		EXPECT_EQ(p.err, ERR_UNAUTHORIZED) << text;
		EXPECT_NE(p.message.find("is not allowed in this text"), std::string::npos) << p.message;
	}

	ResourceCalls calls;
	VariantParser::ResourceCallbacks callbacks;
	callbacks.userdata = &calls;
	// Just this one function is set, and the one for SubResource is left out on purpose for the
	// check further down.
	callbacks.ext_resource_func = parse_test_resource;
	VariantParser::StreamString stream{ String("ExtResource( 3 ) SubResource( 4 )") };
	VariantParser::Token token;
	String err_text;
	int line = 0;
	Variant value;
	// parse_value works on a token that has already been read, so each call needs a get_token on
	// the same stream before it.
	VariantParser::get_token(&stream, token, line, err_text);
	ASSERT_EQ(VariantParser::parse_value(token, value, &stream, line, err_text, &callbacks), OK) << str(err_text);
	EXPECT_EQ(calls.calls, 1);
	Resource *res = Object::cast_to<Resource>(value.get_validated_object());
	ASSERT_NE(res, nullptr);
	EXPECT_EQ(str(res->get_path()), "res://made.tres");
	// The callback for the other form is missing: refused, not loaded.
	VariantParser::get_token(&stream, token, line, err_text);
	EXPECT_EQ(VariantParser::parse_value(token, value, &stream, line, err_text, &callbacks), ERR_UNAUTHORIZED);
	// A callback's failure comes back unchanged.
	VariantParser::StreamString bad{ String("ExtResource( x )") };
	VariantParser::get_token(&bad, token, line, err_text);
	EXPECT_EQ(VariantParser::parse_value(token, value, &bad, line, err_text, &callbacks), ERR_PARSE_ERROR);
	EXPECT_EQ(str(err_text), "Expected id");
}

// ==== Writer ====

TEST(VariantTextWriter, Texts) {
	struct Case {
		Variant value;
		const char *text;
	};
	const float inf = std::numeric_limits<float>::infinity();
	Dictionary keys;
	// The keys go in as "s", 1.5, 2 and are expected in the text as 2, 1.5, "s". A writer that
	// kept the order of insertion would fail.
	keys[Variant(String("s"))] = int_value(3);
	keys[Variant(1.5)] = int_value(2);
	keys[Variant(int_value(2))] = int_value(1);
	Array arr;
	arr.push_back(int_value(1));
	arr.push_back(RID());
	arr.push_back(String("x"));
	// A lone real keeps a mark that sets it apart from an integer, so 1.0 is written "1.0", while
	// components inside a constructor may be bare, as in "Vector2( 1, 2.5 )". Components are
	// written with the digits a 32-bit float needs: 1/3 gives 0.33333334. A lone string escapes
	// quotes and backslashes and keeps newlines and tabs as they are, but strings in a
	// PoolStringArray also escape control characters, question marks and single quotes.
	const Case cases[] = {
		{ Variant(), "null" },
		{ true, "true" },
		{ false, "false" },
		{ int_value(-42), "-42" },
		{ int_value(INT64_MIN), "-9223372036854775808" },
		{ 1.0, "1.0" },
		{ 0.5, "0.5" },
		{ -0.0, "-0.0" },
		{ 1000000.0, "1e+06" },
		{ 0.00001, "1e-05" },
		{ 123456789.0, "123456789.0" },
		{ 0.1, "0.1" },
		{ 3.141592653589793, "3.141592653589793" },
		{ std::numeric_limits<double>::infinity(), "inf" },
		{ -std::numeric_limits<double>::infinity(), "-inf" },
		{ std::nan(""), "nan" },
		{ String("a \"q\" \\ b\nc\td"), "\"a \\\"q\\\" \\\\ b\nc\td\"" },
		{ Vector2(1, 2.5f), "Vector2( 1, 2.5 )" },
		{ Vector2(inf, -inf), "Vector2( inf, -inf )" },
		{ Vector2(0.1f, 1.0f / 3.0f), "Vector2( 0.1, 0.33333334 )" },
		{ Rect2(1, 2, 3, 4), "Rect2( 1, 2, 3, 4 )" },
		{ Color(1, 0, 0, 1), "Color( 1, 0, 0, 1 )" },
		{ NodePath(String("a/b:c")), "NodePath(\"a/b:c\")" },
		{ RID(), "null" },
		{ arr, "[ 1, null, \"x\" ]" },
		{ Array(), "[  ]" },
		{ Dictionary(), "{\n}" },
		{ keys, "{\n2: 1,\n1.5: 2,\n\"s\": 3\n}" },
		{ PoolVector<int>(), "PoolIntArray(  )" },
		{ sample_pool<uint8_t>({ 0, 255 }), "PoolByteArray( 0, 255 )" },
		{ sample_pool<int>({ -1, 2 }), "PoolIntArray( -1, 2 )" },
		{ sample_pool<float>({ 0.5f, inf }), "PoolRealArray( 0.5, inf )" },
		{ sample_pool<String>({ String("a\"b"), String::chr(7) + String::chr(11) + "?'" }), "PoolStringArray( \"a\\\"b\", \"\\u0007\\u000b\\?\\'\" )" },
		{ sample_pool<Vector2>({ Vector2(1, 2), Vector2(3, 4) }), "PoolVector2Array( 1, 2, 3, 4 )" },
		{ sample_pool<Color>({ Color(1, 0, 0, 1) }), "PoolColorArray( 1, 0, 0, 1 )" },
		{ Variant((Object *)nullptr), "null" },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(str(write(c.value)), c.text);
	}
}

TEST(VariantTextWriter, ObjectsAndResources) {
	Ref<NotationProbe> obj;
	obj.create_new();
	obj->number = 9;
	obj->label = "a \"b\"";
	{
		// Every stored property, in list order, on one line; "shown" is not stored.
		String out = "[ ";
		// write adds to what out already holds, so the "[ " put there before must still stand in
		// front of the object.
		EXPECT_EQ(VariantTextWriter::write(Variant(obj), out), OK);
		EXPECT_EQ(str(out), "[ Object(NotationProbe,\"number\":9,\"label\":\"a \\\"b\\\"\",\"script\":null)\n");
	}
	{
		// An object inside a container reads back as an object of its own.
		Array arr;
		arr.push_back(Variant(obj));
		arr.push_back(int_value(4));
		String text;
		ASSERT_EQ(VariantTextWriter::write(Variant(arr), text), OK);
		// Starts after the write, so the count below covers the reading alone.
		ReportCapture capture;
		Parsed p = parse_text(text, true);
		ASSERT_EQ(p.err, OK) << p.message;
		// The null "script" the writer put in reads back without a word.
		EXPECT_EQ(capture.count(), 0u);
		const Array back = p.value;
		ASSERT_EQ(back.size(), 2);
		// The temporary Variant is gone after this statement. The array back keeps the object
		// alive for the checks that follow.
		NotationProbe *copy = Object::cast_to<NotationProbe>(Variant(back[0]).get_validated_object());
		ASSERT_NE(copy, nullptr);
		EXPECT_NE(copy, obj.ptr());
		EXPECT_EQ(copy->number, 9);
		EXPECT_EQ(str(copy->label), "a \"b\"");
		EXPECT_EQ(int64_t(back[1]), 4);
		// Reading it back is still refused where objects are not allowed.
		EXPECT_EQ(parse_text(text).err, ERR_UNAUTHORIZED);
	}
	{
		// An object that holds itself through a container has no text.
		Ref<NotationProbe> loop;
		loop.create_new();
		Array inner;
		// inner is stored while empty. Array handles share their contents, so pushing loop into it
		// afterwards also changes the stored one and closes the ring: object, meta entry, array,
		// object.
		loop->set_meta("self", inner);
		inner.push_back(Variant(loop));
		ReportCapture capture;
		String out;
		EXPECT_EQ(VariantTextWriter::write(Variant(loop), out), ERR_INVALID_DATA);
		inner.clear(); // break the cycle so the object is freed
	}

	Ref<Resource> res;
	res.create_new();
	res->set_path("res://a\"b.tres");
	// The path is escaped, so a quote in it cannot end the text early.
	EXPECT_EQ(str(write(Variant(res))), "Resource( \"res://a\\\"b.tres\")");
	Parsed p = parse_text(write(Variant(res)));
	EXPECT_EQ(p.err, ERR_UNAUTHORIZED);

	// A resource encoder has the first word.
	String out;
	// The text the encoder returns takes the place of the Resource( ... ) form. This encoder
	// ignores the resource and its user pointer, which is why nullptr will do.
	VariantTextWriter::write(
			Variant(res), out, [](void *, const Ref<Resource> &) { return String("ExtResource( 1 )"); }, nullptr);
	EXPECT_EQ(str(out), "ExtResource( 1 )");
}

TEST(VariantTextWriter, ValuesThatHoldThemselvesAreRefused) {
	Array self;
	self.push_back(int_value(1));
	// The array holds a handle to itself, not a copy of its earlier contents. Following it would
	// not end, so the writer has to notice that it is already inside this array.
	self.push_back(self);
	ReportCapture capture;
	String out;
	EXPECT_EQ(VariantTextWriter::write(self, out), ERR_INVALID_DATA);
	// One report for the whole write, although the failure passes back out through the outer
	// array.
	EXPECT_EQ(capture.count(), 1u);
	// Breaks the ring. Without it the array would keep a reference to itself and not be freed.
	self.clear();

	Dictionary d;
	d[Variant(String("me"))] = d;
	EXPECT_EQ(VariantTextWriter::write(d, out), ERR_INVALID_DATA);
	d.clear();

	// The same container twice side by side is no cycle.
	Array inner;
	Array twice;
	// The check for cycles must look at the containers that are open on the current path, not at
	// every container met so far, or this harmless sharing would be refused.
	twice.push_back(inner);
	twice.push_back(inner);
	EXPECT_EQ(str(write(twice)), "[ [  ], [  ] ]");
}

// Writes each sample, reads it back and asks for the same value, first from characters and then
// from bytes.
TEST(VariantTextWriter, EveryKindReadsBackUnchanged) {
	const std::vector<Variant> values = variant_samples();
	for (const Variant &v : values) {
		const String text = write(v);
		SCOPED_TRACE(str(text));
		Parsed p = parse_text(text);
		ASSERT_EQ(p.err, OK) << p.message;
		// Both are written as null, so the type they had is lost and there is nothing left to
		// compare.
		if (v.get_type() == Variant::_RID || v.get_type() == Variant::OBJECT) {
			// Neither a server handle nor the null object has a text of its own.
			EXPECT_EQ(p.value.get_type(), Variant::NIL);
			continue;
		}
		EXPECT_TRUE(same_value(p.value, v)) << str(write(p.value));
		// And through a file's bytes.
		Parsed f = parse_bytes(str(text));
		// The byte route decodes UTF-8 itself, so a sample with characters beyond ASCII can fail
		// here even when the character route above passed.
		ASSERT_EQ(f.err, OK) << f.message;
		EXPECT_TRUE(same_value(f.value, v));
	}
}

TEST(VariantTextWriter, CutTextFailsCleanly) {
	// Every proper prefix of every written value gives a value or an error, never more.
	ReportCapture capture;
	const std::vector<Variant> values = variant_samples();
	for (const Variant &v : values) {
		const String text = write(v);
		// Starts at 0, the empty text, and stops one short of the full length.
		for (int cut = 0; cut < text.length(); cut++) {
			Parsed p = parse_text(text.substr(0, cut));
			// Success is allowed, since a shortened text can be complete in itself: 12 is a prefix
			// of 123 and a valid number.
			if (p.err != OK) {
				// A failure must explain itself. The one code that may come without a message is
				// ERR_FILE_EOF, as for the empty prefix.
				EXPECT_FALSE(p.message.empty() && p.err != ERR_FILE_EOF) << str(text.substr(0, cut));
			}
		}
	}
}

TEST(VariantTextWriter, RealsRoundTripExactly) {
	// Doubles spread over the whole range, and floats for the constructor components.
	uint64_t state = 0x9E3779B97F4A7C15ull;
	for (int i = 0; i < 20000; i++) {
		// These shifts are a xorshift generator. With its fixed start the values are the same on
		// each run, so a failure can be repeated. The state must not start at 0, because it would
		// then stay 0.
		state ^= state << 13;
		state ^= state >> 7;
		state ^= state << 17;
		double d;
		memcpy(&d, &state, sizeof(d));
		// A NaN equals nothing, not even itself, so it cannot pass the comparison below.
		// Infinities stay in and compare equal.
		if (std::isnan(d)) {
			continue;
		}
		Parsed p = parse_text(write(d));
		ASSERT_EQ(p.err, OK);
		// Compares with == and no tolerance, so the text must carry enough digits to bring back
		// the very same double.
		ASSERT_EQ(double(p.value), d) << str(write(d));
		float f;
		const uint32_t low = uint32_t(state);
		// The lower 32 bits of the same state serve as the float, which gives it every kind of
		// exponent as well.
		memcpy(&f, &low, sizeof(f));
		if (std::isnan(f)) {
			continue;
		}
		p = parse_text(write(Vector2(f, 0)));
		ASSERT_EQ(p.err, OK);
		ASSERT_EQ(Vector2(p.value).x, f) << str(write(Vector2(f, 0)));
	}
}

// ==== Tags and assignments ====

namespace {

// What one text yields when read to its end or to its first error, flattened to strings that a
// test can compare.
struct FileRead {
	std::vector<std::string> items; // "[tag]" or "key=value text"
	// The code that stopped the reading. It is ERR_FILE_EOF after a text that was read completely,
	// so OK is not what a good run leaves here.
	Error end = OK;
	std::string message;
	// Passed into every call, so it ends as the total number of newlines counted.
	int line = 0;
};

// Calls the reader until it fails. Each call delivers one item, either a tag or an assignment, and
// the items are kept in the order of the text.
FileRead read_file(const String &p_text, bool p_simple_tags) {
	VariantParser::StreamString stream(p_text);
	FileRead out;
	while (true) {
		// Fresh variables on each pass, so that a key left from an earlier assignment cannot make
		// a tag look like another assignment.
		VariantParser::Tag tag;
		String key;
		Variant value;
		String err_text;
		const Error err = VariantParser::parse_tag_or_assignment(&stream, out.line, err_text, tag, key, value, nullptr, p_simple_tags);
		if (err != OK) {
			out.end = err;
			out.message = str(err_text);
			break;
		}
		// The reader reports both kinds through the same arguments, and an empty key is what marks
		// a tag.
		if (key.empty()) {
			std::string item = "[" + str(tag.name);
			// The fields sit in a Map, which walks its keys in sorted order. A tag written with
			// type first and id second therefore comes out as id, then type.
			for (const Map<String, Variant>::Element *e = tag.fields.front(); e; e = e->next()) {
				item += " " + str(e->key()) + "=" + str(write(e->value()));
			}
			out.items.push_back(item + "]");
		} else {
			out.items.push_back(str(key) + "=" + str(write(value)));
		}
	}
	return out;
}

} // namespace

TEST(VariantParserTags, FullTagsAndAssignments) {
	FileRead r = read_file("[sub_resource type=\"Shape\" id=2]\n"
						   "; comment\n"
						   "  a key = 5\n"
						   "\"quoted key = ;[]\" = Vector2( 1, 2 )\n"
						   "x[0]=[ 1 ]\n"
						   "[node.linux:x86 name=\"n\"]\n",
			false);
	EXPECT_EQ(r.end, ERR_FILE_EOF);
	ASSERT_EQ(r.items.size(), 5u);
	EXPECT_EQ(r.items[0], "[sub_resource id=2 type=\"Shape\"]");
	// Blanks outside quotes are dropped from a key, inside it as well as around it, so "a key"
	// becomes akey.
	EXPECT_EQ(r.items[1], "akey=5");
	// Quotes keep everything, including the characters that would otherwise end the key, begin a
	// comment or look like a tag.
	EXPECT_EQ(r.items[2], "quoted key = ;[]=Vector2( 1, 2 )");
	// A bracket in the middle of a key belongs to the key; a tag starts with a bracket where a new
	// item begins.
	EXPECT_EQ(r.items[3], "x[0]=[ 1 ]");
	// Dots and colons join the identifiers of a full tag into one name, and the fields begin after
	// it.
	EXPECT_EQ(r.items[4], "[node.linux:x86 name=\"n\"]");
	EXPECT_EQ(r.line, 6);
}

TEST(VariantParserTags, SimpleTags) {
	FileRead r = read_file("[  application / run.x  ]\nk=1\n[two\nlines]\n", true);
	EXPECT_EQ(r.end, ERR_FILE_EOF);
	ASSERT_EQ(r.items.size(), 3u);
	// A simple tag is taken as raw text up to the closing bracket. The blanks at both ends are
	// trimmed and those around the slash stay.
	EXPECT_EQ(r.items[0], "[application / run.x]");
	EXPECT_EQ(r.items[1], "k=1");
	EXPECT_EQ(r.items[2], "[two\nlines]");
	EXPECT_EQ(r.line, 3) << "the newline inside a simple tag is not counted";
}

TEST(VariantParserTags, Errors) {
	struct Case {
		const char *text;
		bool simple;
		Error err;
		const char *message;
	};
	// An unterminated string at the start of an item comes back with the tokenizer's own message.
	// As the value of k it reaches the value parser as an error token, and the message becomes
	// "Expected value, got ERROR." A dot is accepted within the tag name but not after the first
	// field, so "[tag a=1 .x]" fails.
	const Case cases[] = {
		{ "[ 1 ]", false, ERR_PARSE_ERROR, "Expected identifier (tag name)" },
		{ "[tag a=1", false, ERR_FILE_CORRUPT, "Unexpected End of File while parsing tag: tag" },
		{ "[tag a=1 .x]", false, ERR_PARSE_ERROR, "Expected Identifier" },
		{ "[tag. 1]", false, ERR_PARSE_ERROR, "Expected Identifier" },
		{ "[tag a 1]", false, ERR_PARSE_ERROR, "" },
		{ "[tag a=]", false, ERR_PARSE_ERROR, "Expected value, got ']'." },
		{ "[unclosed", true, ERR_PARSE_ERROR, "Unexpected EOF while parsing simple tag" },
		{ "\"abc", false, ERR_PARSE_ERROR, "Unterminated String" },
		{ "k = \"abc", false, ERR_PARSE_ERROR, "Expected value, got ERROR." },
		{ "k = [ 1", false, ERR_FILE_CORRUPT, "Unexpected End of File while parsing array" },
		{ "; comment without newline", false, ERR_FILE_EOF, "" },
	};
	for (const Case &c : cases) {
		FileRead r = read_file(c.text, c.simple);
		EXPECT_EQ(r.end, c.err) << c.text;
		EXPECT_EQ(r.message, c.message) << c.text;
	}
}

TEST(VariantParserTags, ReadsAFileThroughItsStream) {
	TempDir tmp;
	// The function that creates files is shared by the whole process, so the current one is kept
	// and put back at the end for the tests that follow.
	FileAccess::CreateFunc saved = FileAccess::get_create_func(FileAccess::ACCESS_FILESYSTEM);
	FileAccess::make_default<FileAccessUnix>(FileAccess::ACCESS_FILESYSTEM);
	tmp.write("settings.cfg", "[section]\n"
							  "euro=\"\\u20ac \xe2\x82\xac\"\n"
							  "list=[ 1, Vector2( 0.5, -inf ) ]\n");
	Error err = FAILED;
	FileAccess *f = FileAccess::open(String::utf8((tmp / "settings.cfg").c_str()), FileAccess::READ, &err);
	ASSERT_EQ(err, OK);
	ASSERT_NE(f, nullptr);
	{
		// The inner scope ends the stream before the file it reads from is freed.
		VariantParser::StreamFile stream(f);
		EXPECT_TRUE(stream.is_utf8());
		int line = 0;
		String err_text;
		VariantParser::Tag tag;
		String key;
		Variant value;
		ASSERT_EQ(VariantParser::parse_tag_or_assignment(&stream, line, err_text, tag, key, value, nullptr, true), OK);
		EXPECT_EQ(str(tag.name), "section");
		ASSERT_EQ(VariantParser::parse_tag_or_assignment(&stream, line, err_text, tag, key, value, nullptr, true), OK);
		EXPECT_EQ(str(key), "euro");
		const String euro = String::chr(0x20AC);
		EXPECT_EQ(String(value), euro + " " + euro);
		ASSERT_EQ(VariantParser::parse_tag_or_assignment(&stream, line, err_text, tag, key, value, nullptr, true), OK);
		EXPECT_EQ(str(key), "list");
		EXPECT_EQ(str(write(value)), "[ 1, Vector2( 0.5, -inf ) ]");
		// The last line has already been read, so this call finds nothing more and reports a plain
		// end of file. The line count stays at 3, one for each newline.
		EXPECT_EQ(VariantParser::parse_tag_or_assignment(&stream, line, err_text, tag, key, value, nullptr, true), ERR_FILE_EOF);
		EXPECT_TRUE(stream.is_eof());
		EXPECT_EQ(line, 3);
	}
	free_object(f); // the stream leaves the file to its opener
	FileAccess::set_create_func(FileAccess::ACCESS_FILESYSTEM, saved);
}

TEST(VariantParserInputEvents, LegacyFormsBuildEvents) {
	// Each letter of the last word switches on one modifier: C is control and S is shift. Letters
	// that are absent leave theirs off, as the check on alt shows.
	Parsed p = parse_text("InputEvent( KEY, 65, CS )");
	ASSERT_EQ(p.err, OK);
	Ref<InputEventKey> key = Ref<InputEventKey>::from_variant(p.value);
	ASSERT_TRUE(key.is_valid());
	EXPECT_EQ(key->get_scancode(), 65u);
	EXPECT_TRUE(key->get_control());
	EXPECT_TRUE(key->get_shift());
	EXPECT_FALSE(key->get_alt());

	// A key may be named instead of numbered, and the modifier letters work in lower case too: a
	// is alt and m is the meta key.
	p = parse_text("InputEvent( KEY, escape, am )");
	key = Ref<InputEventKey>::from_variant(p.value);
	ASSERT_TRUE(key.is_valid());
	EXPECT_EQ(key->get_scancode(), 0x1000001u);
	EXPECT_TRUE(key->get_alt());
	EXPECT_TRUE(key->get_metakey());
	EXPECT_FALSE(key->get_control());

	p = parse_text("InputEvent( JBUTTON, 3 )");
	Ref<InputEventJoypadButton> jb = Ref<InputEventJoypadButton>::from_variant(p.value);
	ASSERT_TRUE(jb.is_valid());
	EXPECT_EQ(jb->get_button_index(), 3);

	// The number after the axis index becomes the axis value, here -1.
	p = parse_text("InputEvent( JAXIS, 2, -1 )");
	Ref<InputEventJoypadMotion> jm = Ref<InputEventJoypadMotion>::from_variant(p.value);
	ASSERT_TRUE(jm.is_valid());
	EXPECT_EQ(jm->get_axis(), 2);
	EXPECT_EQ(jm->get_axis_value(), -1.0f);

	p = parse_text("InputEvent( MBUTTON, 2 )");
	Ref<InputEventMouseButton> mb = Ref<InputEventMouseButton>::from_variant(p.value);
	ASSERT_TRUE(mb.is_valid());
	EXPECT_EQ(mb->get_button_index(), 2);
}

TEST(VariantParserInputEvents, GateLetsOnlyItsFamilyThrough) {
	// Objects are allowed in both parses below, so it is the gate, in force while this variable
	// lives, that narrows them down to InputEvent and the classes derived from it.
	ObjectClassGate gate(StringName("InputEvent"));
	Parsed p = parse_text("Object(InputEventKey,\"scancode\":65)", true, false);
	ASSERT_EQ(p.err, OK);
	EXPECT_TRUE(Ref<InputEventKey>::from_variant(p.value).is_valid());
	// Reference is a registered class, so the refusal is about its family and not about an unknown
	// name.
	p = parse_text("Object(Reference,\"x\":1)", true, false);
	EXPECT_EQ(p.err, ERR_UNAUTHORIZED);
}

namespace {

// Takes the length from the object instead of searching for a NUL, so every byte counts in the
// comparison.
std::string utf8_bytes(const VariantTextWriter::Utf8Text &p_text) {
	return std::string(reinterpret_cast<const char *>(p_text.ptr()), p_text.length());
}

// Characters a String holds that have no plain UTF-8 form.
String text_without_plain_utf8() {
	String s = "a";
	// The codes lie around the limits of Unicode: D800 and DFFF are the first and last surrogates,
	// 10FFFF is the highest code point, and 110000 is the first value beyond it. The rest reach up
	// to the full 32 bits, and 1 is a control character.
	for (CharType c : { CharType(0xD800), CharType(0xDFFF), CharType(0x10FFFF), CharType(0x110000), CharType(0x7FFFFFFF),
				 CharType(0x80000000u), CharType(0xFFFFFFFFu), CharType(1) }) {
		s += c;
		// A quote after each odd character makes the writer switch between escaping and plain
		// copying at every step.
		s += "\"";
	}
	return s;
}

} // namespace

TEST(VariantTextWriter, Utf8TextHoldsTheBytesOfTheStringText) {
	// Every kind of value, the resource encoder's text and objects among them: the bytes
	// are those of the String text, encoded.
	std::vector<Variant> values = value_samples::variant_samples();
	values.push_back(text_without_plain_utf8());
	values.push_back(NodePath(text_without_plain_utf8()));
	PoolVector<String> strings;
	strings.push_back(text_without_plain_utf8());
	strings.push_back(String("plain"));
	values.push_back(strings);
	Ref<NotationProbe> obj;
	obj.create_new();
	obj->number = -12;
	obj->label = text_without_plain_utf8();
	values.push_back(Variant(obj));
	Ref<Resource> res;
	res.create_new();
	res->set_path("res://r\xC3\xA9.tres");
	values.push_back(Variant(res));
	Array all;
	for (const Variant &v : values) {
		all.push_back(v);
	}
	// Added after the loop, so this array holds all the values before it but not itself, which
	// would make it a cycle.
	values.push_back(all);
	// The lambda captures nothing and counts its calls through the user pointer, so the same
	// function serves both writers with separate counters.
	const auto encoder = [](void *p_calls, const Ref<Resource> &p_res) {
		(*static_cast<int *>(p_calls))++;
		return p_res->get_path().ends_with(".tres") ? String() : String::utf8("SubResource( \xE2\x82\xAC )");
	};
	for (size_t i = 0; i < values.size(); i++) {
		SCOPED_TRACE(i);
		int string_calls = 0;
		int byte_calls = 0;
		String text = "before ";
		VariantTextWriter::Utf8Text bytes;
		bytes += "before ";
		const Error string_err = VariantTextWriter::write(values[i], text, encoder, &string_calls);
		const Error byte_err = VariantTextWriter::write(values[i], bytes, encoder, &byte_calls);
		// The two codes are compared with each other and not with OK, so a value that cannot be
		// written also has to fail in the same way on both sides.
		EXPECT_EQ(byte_err, string_err);
		// Both writers must ask the encoder equally often, since an encoder may count or number
		// the resources it is shown.
		EXPECT_EQ(byte_calls, string_calls);
		const ByteString encoded = text.utf8();
		EXPECT_EQ(utf8_bytes(bytes), std::string(encoded.get_data(), size_t(encoded.length())));
	}

	// A value that cannot be written fails alike, with the same partial text.
	Array self;
	self.push_back(int_value(1));
	self.push_back(self);
	{
		ReportCapture capture;
		String text;
		VariantTextWriter::Utf8Text bytes;
		EXPECT_EQ(VariantTextWriter::write(self, text), ERR_INVALID_DATA);
		EXPECT_EQ(VariantTextWriter::write(self, bytes), ERR_INVALID_DATA);
		// The text written before the failure is compared too, so both writers must stop at the
		// same point.
		EXPECT_EQ(utf8_bytes(bytes), str(text));
		// One report from each of the two writes.
		EXPECT_EQ(capture.count(), 2u);
	}
	self.clear();
}

TEST(VariantTextWriter, Utf8TextAppendsAsAStringDoes) {
	// C strings widen as a String append widens them: bytes above 0x7F have no encoding.
	String text;
	VariantTextWriter::Utf8Text bytes;
	// The pieces cover plain ASCII, bytes that happen to be valid UTF-8, an empty string and bytes
	// that are not valid UTF-8. In each case the String append sets the expected result.
	for (const char *piece : { "plain ", "caf\xC3\xA9 ", "", "\xFF\x80x" }) {
		text += piece;
		bytes += piece;
	}
	const String wide = text_without_plain_utf8();
	text += wide;
	bytes += wide;
	// Appending an empty string must leave both sides as they are.
	text += String();
	bytes += String();
	// Large enough to grow the buffer several times.
	String many;
	// Makes 50,000 characters that go in with a single append, on top of the text already there.
	for (int i = 0; i < 5000; i++) {
		many += "0123456789";
	}
	text += many;
	bytes += many;
	// One comparison at the end covers all the appends, so bytes damaged while the buffer grew
	// would show up here as well.
	const ByteString encoded = text.utf8();
	EXPECT_EQ(utf8_bytes(bytes), std::string(encoded.get_data(), size_t(encoded.length())));
}
