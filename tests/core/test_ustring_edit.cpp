/*
 * Checks the editing calls of the string class: cutting, inserting, replacing, splitting,
 * trimming, changing case, padding numbers and escaping, with the MD5 digest and the append of a
 * byte string. Results are turned into UTF-8 std::string values and compared with literals, mostly
 * from tables of cases. Where a call has nothing to change, several tests compare ptr() values to
 * show that the input's buffer is passed on and not copied. Extreme positions and counts check
 * that sums past the int range do no harm.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ustring.h"
#include "core/vector.h"
#include "tests/test_utils.h"

namespace {

// Stops at the first zero byte, as it builds from a C string. This works for an empty string
// because get_data() does not return null, which std::string could not take.
std::string text_of(const String &p_str) {
	return std::string(p_str.utf8().get_data());
}

// Keeps empty pieces as "" entries, so a dropped or added piece changes the comparison.
std::vector<std::string> pieces_of(const Vector<String> &p_pieces) {
	std::vector<std::string> out;
	for (const String &s : p_pieces) {
		out.push_back(text_of(s));
	}
	return out;
}

typedef std::vector<std::string> Pieces;

} // namespace

// A count of -1 means the rest of the text, while -5 gives nothing. A start below 0 or past the
// end gives nothing, and a count that is too large is cut: 3 with 99 leaves "lo".
TEST(StringEdit, SubstrLeftRight) {
	const String hello("hello");
	struct Case {
		int from;
		int count;
		const char *expected;
	} substr_cases[] = {
		{ 2, -1, "llo" },
		{ 5, 1, "" },
		{ 1, 0, "" },
		{ -1, 2, "" },
		{ 1, -5, "" },
		{ 1, 3, "ell" },
		{ 3, 99, "lo" },
		// Starts so far out that "the rest" would not fit in an int.
		{ INT32_MIN, -1, "" },
		{ INT32_MIN, 3, "" },
		{ INT32_MAX, -1, "" },
	};
	for (const Case &c : substr_cases) {
		EXPECT_EQ(text_of(hello.substr(c.from, c.count)), c.expected) << c.from << " " << c.count;
	}
	EXPECT_EQ(String().substr(0, 3).ptr(), nullptr);

	EXPECT_EQ(text_of(hello.right(2)), "llo"); // a start position, not a count
	EXPECT_EQ(text_of(hello.right(5)), "");
	// Here the number is a count: left(2) and right(2) together give the whole text back.
	EXPECT_EQ(text_of(hello.left(2)), "he");
	EXPECT_EQ(text_of(hello.left(0)), "");
	EXPECT_EQ(text_of(String().right(0)), "");

	// Results equal to the input share its buffer.
	EXPECT_EQ(hello.substr(0, 99).ptr(), hello.ptr());
	EXPECT_EQ(hello.substr(0, -1).ptr(), hello.ptr());
	EXPECT_EQ(hello.left(99).ptr(), hello.ptr());
	EXPECT_EQ(hello.right(0).ptr(), hello.ptr());
	// A start before the text is taken as 0 here, whereas substr() gives an empty result for it.
	EXPECT_EQ(hello.right(-3).ptr(), hello.ptr());
}

// insert() returns a new string, erase() changes its own. A position past the end appends, and a
// negative one hands back the input unchanged.
TEST(StringEdit, InsertAndErase) {
	const String hello("hello");
	EXPECT_EQ(text_of(hello.insert(99, "x")), "hellox");
	EXPECT_EQ(text_of(hello.insert(0, "x")), "xhello");
	EXPECT_EQ(text_of(hello.insert(2, "XY")), "heXYllo");
	EXPECT_EQ(hello.insert(-1, "x").ptr(), hello.ptr());
	EXPECT_EQ(text_of(String().insert(0, "x")), "x");

	String s("hello");
	s.erase(1, 3);
	EXPECT_EQ(text_of(s), "ho");
	s = "hello";
	// Only two characters are left after position 3, so the count of 10 is cut to 2.
	s.erase(3, 10);
	EXPECT_EQ(text_of(s), "hel");
	s = "hello";
	s.erase(0, 0);
	EXPECT_EQ(text_of(s), "hello");
	EXPECT_EQ(text_of(hello), "hello");

	// Counts that would wrap around the integer range when added to the position.
	s = "hello";
	s.erase(2, 2147483647);
	EXPECT_EQ(text_of(s), "he");
	EXPECT_EQ(text_of(hello.substr(3, 2147483647)), "lo");

	// A negative count erases nothing, wherever it starts: the string never grows.
	const struct {
		int pos;
		int chars;
	} negative[] = { { 3, -1 }, { 0, -5 }, { 5, -2 }, { 1953789067, -1953789045 }, { -4, -1 } };
	for (const auto &c : negative) {
		s = "hello";
		s.erase(c.pos, c.chars);
		EXPECT_EQ(text_of(s), "hello") << c.pos << ", " << c.chars;
	}
}

// In "aaa" the key "aa" matches at 0 and the search goes on at 2, where a single "a" is left, so
// the result is "ba". The once form stops after the first match.
TEST(StringEdit, Replace) {
	struct Case {
		const char *text;
		const char *key;
		const char *with;
		const char *all;
		const char *once;
	} cases[] = {
		{ "a.b.c", ".", "::", "a::b::c", "a::b.c" },
		{ "aaa", "aa", "b", "ba", "ba" }, // left to right, without overlaps
		{ "abc", "b", "bb", "abbc", "abbc" }, // replaced text is not searched again
		{ "abc", "x", "y", "abc", "abc" },
		{ "abc", "", "y", "abc", "abc" }, // an empty key is never found
		{ "abc", "abc", "", "", "" },
		{ "", "a", "b", "", "" },
	};
	for (const Case &c : cases) {
		const String text(c.text);
		EXPECT_EQ(text_of(text.replace(String(c.key), String(c.with))), c.all) << c.text;
		// The overload for 8-bit literals has to agree with the one that takes strings.
		EXPECT_EQ(text_of(text.replace(c.key, c.with)), c.all) << c.text;
		EXPECT_EQ(text_of(text.replace_once(String(c.key), String(c.with))), c.once) << c.text;
	}
	const String unchanged("abc");
	EXPECT_EQ(unchanged.replace("x", "y").ptr(), unchanged.ptr());
	EXPECT_EQ(unchanged.replace_once("x", "y").ptr(), unchanged.ptr());
	// 8-bit keys widen signed, like all 8-bit text.
	EXPECT_EQ(text_of(String("a\xE9").replace("\xE9", "e")), "ae");
}

// Both directions return the pieces in text order and differ only in where a limit applies.
// "a,b,c,d" with two cuts gives "a", "b", "c,d" from the left and "a,b", "c", "d" from the right.
// An empty delimiter leaves the text whole.
TEST(StringEdit, Split) {
	struct Case {
		const char *text;
		const char *delimiter;
		// Without empty pieces an empty text gives no piece at all; with them it gives one empty
		// piece.
		bool allow_empty;
		// The largest number of cuts, not of pieces; 0 sets no limit.
		int maxsplit;
		Pieces split;
		Pieces rsplit;
	} cases[] = {
		{ "a,,b", ",", true, 0, { "a", "", "b" }, { "a", "", "b" } },
		{ "a,,b", ",", false, 0, { "a", "b" }, { "a", "b" } },
		{ "a,,b", ",", true, 1, { "a", ",b" }, { "a,", "b" } },
		{ "a,b,c,d", ",", true, 2, { "a", "b", "c,d" }, { "a,b", "c", "d" } },
		{ "abc", "", true, 0, { "abc" }, { "abc" } },
		{ "", ",", false, 0, {}, {} },
		{ "", ",", true, 0, { "" }, { "" } },
		{ ",a,", ",", true, 0, { "", "a", "" }, { "", "a", "" } },
		{ ",a,", ",", false, 0, { "a" }, { "a" } },
		{ "a::b", "::", true, 0, { "a", "b" }, { "a", "b" } },
		{ "abc", "abcd", true, 0, { "abc" }, { "abc" } },
	};
	for (const Case &c : cases) {
		const String text(c.text);
		EXPECT_EQ(pieces_of(text.split(c.delimiter, c.allow_empty, c.maxsplit)), c.split) << c.text << " " << c.maxsplit;
		EXPECT_EQ(pieces_of(text.rsplit(c.delimiter, c.allow_empty, c.maxsplit)), c.rsplit) << c.text << " " << c.maxsplit;
	}
	// A run of blanks counts as one separator, and blanks at the edges add no empty pieces. The
	// extra brackets keep the macro from splitting its arguments at the comma in the list.
	EXPECT_EQ(pieces_of(String(" a  b ").split_spaces()), (Pieces{ "a", "b" }));
	EXPECT_EQ(pieces_of(String("\ta\t\tb\n").split_spaces()), (Pieces{ "a", "b" }));
	EXPECT_EQ(pieces_of(String("word").split_spaces()), (Pieces{ "word" }));
	EXPECT_EQ(pieces_of(String(" \t ").split_spaces()), (Pieces{}));
	EXPECT_EQ(pieces_of(String().split_spaces()), (Pieces{}));
}

// Fields count from 0, and an index outside them gives an empty string, as does an empty
// delimiter.
TEST(StringEdit, Fields) {
	EXPECT_EQ(text_of(String("abc").field_at(",", 0)), "abc");
	EXPECT_EQ(text_of(String("abc").field_at(",", 5)), "abc"); // no delimiter: every field is the whole
	EXPECT_EQ(text_of(String("a,b").field_at(",", 1)), "b");
	EXPECT_EQ(text_of(String("a,b").field_at(",", 2)), "");
	EXPECT_EQ(text_of(String("a,b").field_at(",", -1)), "");
	EXPECT_EQ(text_of(String("a,b").field_at("", 0)), "");
	EXPECT_EQ(text_of(String("a::b::c").field_at("::", 2)), "c");
	EXPECT_EQ(text_of(String().field_at(",", 0)), "");

	EXPECT_EQ(text_of(String("a/b/c").field_at_char('/', 0)), "a");
	EXPECT_EQ(text_of(String("a/b/c").field_at_char('/', 2)), "c");
	EXPECT_EQ(text_of(String("a/b/c").field_at_char('/', 3)), "");
	// A delimiter at the very start has an empty field before it, so "a" would be field 1.
	EXPECT_EQ(text_of(String("/a").field_at_char('/', 0)), "");
	EXPECT_EQ(text_of(String("a").field_at_char('/', -1)), "");

	// One more than the number of delimiters, so ",," has three fields. An empty text or an empty
	// delimiter gives 0, not 1.
	EXPECT_EQ(String("a,b,c").count_fields(","), 3);
	EXPECT_EQ(String("abc").count_fields(","), 1);
	EXPECT_EQ(String(",,").count_fields(","), 3);
	EXPECT_EQ(String().count_fields(","), 0);
	EXPECT_EQ(String("abc").count_fields(""), 0);
}

TEST(StringEdit, StripEdgesAndLower) {
	EXPECT_EQ(text_of(String(" \t\n ").strip_edges()), "");
	// The first flag trims the start and the second the end.
	EXPECT_EQ(text_of(String(" x ").strip_edges(true, false)), "x ");
	EXPECT_EQ(text_of(String(" x ").strip_edges(false, true)), " x");
	EXPECT_EQ(text_of(String(" x ").strip_edges()), "x");
	const String x("x");
	EXPECT_EQ(x.strip_edges().ptr(), x.ptr());
	// Every control character counts as a blank.
	const CharType controls[] = { 1, 'a', 31, 0 };
	EXPECT_EQ(text_of(String(controls).strip_edges()), "a");

	EXPECT_EQ(text_of(String("MiXeD 123").to_lower()), "mixed 123");
	// Lowering works on decoded characters: C3 89 is C9, whose small letter E9 is encoded as C3
	// A9.
	EXPECT_EQ(String::utf8("\xC3\x89").to_lower(), String::utf8("\xC3\xA9"));
	const String lower("already lower");
	EXPECT_EQ(lower.to_lower().ptr(), lower.ptr());
}

// In a run of capitals only the last one, before a small letter, starts a new word: "XMLParser"
// splits into "xml" and "parser". A digit also starts one, but what follows it stays attached:
// "2d", "1b". capitalize() additionally turns underscores into blanks and shrinks runs of
// separators, which the snake form keeps.
TEST(StringEdit, IdentifierCase) {
	struct Case {
		const char *text;
		const char *snake;
		const char *capitalized;
	} cases[] = {
		{ "camelCase", "camel_case", "Camel Case" },
		{ "XMLParser", "xml_parser", "Xml Parser" },
		{ "Node2D", "node_2d", "Node 2d" },
		{ "camelCaseName", "camel_case_name", "Camel Case Name" },
		{ "my__var", "my__var", "My Var" },
		{ "  spaced  out ", "  spaced  out ", "Spaced Out" },
		{ "a1b", "a_1b", "A 1b" },
		{ "", "", "" },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(text_of(String(c.text).camel_to_snake_case(true)), c.snake) << c.text;
		EXPECT_EQ(text_of(String(c.text).capitalize()), c.capitalized) << c.text;
	}
	// With false the underscore is still set, but the capitals stay.
	EXPECT_EQ(text_of(String("camelCase").camel_to_snake_case(false)), "camel_Case");
}

// Works on the text, not on a number, so digits are cut or zeros added without any rounding.
// Asking for 0 decimals removes the point as well.
TEST(StringEdit, NumberPadding) {
	EXPECT_EQ(text_of(String("3.14159").pad_decimals(2)), "3.14"); // cut, not rounded
	EXPECT_EQ(text_of(String("3.999").pad_decimals(1)), "3.9");
	EXPECT_EQ(text_of(String("3").pad_decimals(2)), "3.00");
	EXPECT_EQ(text_of(String("3.9").pad_decimals(0)), "3");
	EXPECT_EQ(text_of(String("3").pad_decimals(0)), "3");
	EXPECT_EQ(text_of(String("3.5").pad_decimals(3)), "3.500");

	// Zeros go in front of the first digit, after a sign or other prefix, until the part before
	// the point has the given width: "5" becomes "005". With no digit before the point, as in
	// ".5", nothing is added.
	EXPECT_EQ(text_of(String("-5.5").pad_zeros(3)), "-005.5");
	EXPECT_EQ(text_of(String(".5").pad_zeros(3)), ".5");
	EXPECT_EQ(text_of(String("42").pad_zeros(5)), "00042");
	EXPECT_EQ(text_of(String("12345").pad_zeros(3)), "12345");
	EXPECT_EQ(text_of(String("abc").pad_zeros(3)), "abc");
	EXPECT_EQ(text_of(String("x7.5").pad_zeros(3)), "x007.5");

	// Long paddings are built at once.
	EXPECT_EQ(String("1").pad_zeros(100000).length(), 100000);
	// The "1", the point and 100000 zeros.
	EXPECT_EQ(String("1").pad_decimals(100000).length(), 100002);

	// A padding longer than any text can hold is refused with a report; the zeros are
	// left out.
	{
		ReportCapture capture;
		// The point is already added when the zeros are refused, so it stays in the result.
		EXPECT_EQ(text_of(String("3").pad_decimals(INT32_MAX)), "3.");
		EXPECT_TRUE(capture.has_condition("Condition \"p_count > MAX_COUNT\" is true. Returned: s"));
		EXPECT_EQ(text_of(String("7").pad_zeros(INT32_MAX)), "7");
		EXPECT_EQ(text_of(String("1.5").pad_decimals(INT32_MAX)), "1.5");
	}
}

// Each character is escaped once: the backslash put before an "n" for a line break must not be
// doubled in turn, and the "&" of "&lt;" must not become "&amp;".
TEST(StringEdit, Escaping) {
	EXPECT_EQ(text_of(String("\\n").c_escape()), "\\\\n"); // a backslash and "n" stay two characters
	EXPECT_EQ(text_of(String("a\nb\t\"'?\a\b\f\r\v").c_escape()), "a\\nb\\t\\\"\\'\\?\\a\\b\\f\\r\\v");
	EXPECT_EQ(text_of(String("<a href=\"x\">&'</a>").xml_escape()), "&lt;a href=\"x\"&gt;&amp;'&lt;/a&gt;");
	// Quotation marks and apostrophes are replaced only on request; the line above leaves both as
	// they are.
	EXPECT_EQ(text_of(String("\"&'").xml_escape(true)), "&quot;&amp;&apos;");
	EXPECT_EQ(text_of(String("a.b:c@d/e\"f").validate_node_name()), "abcdef");
	EXPECT_EQ(text_of(String::invalid_node_name_characters), ". : @ / \"");
}

TEST(StringEdit, Md5Buffer) {
	struct Case {
		String text;
		const char *hex;
	} cases[] = {
		{ String(), "d41d8cd98f00b204e9800998ecf8427e" },
		{ String("abc"), "900150983cd24fb0d6963f7d28e17f72" },
		{ String("The quick brown fox jumps over the lazy dog"), "9e107d9d372bb6826bd81d3542a419d6" },
		// The digest is of the UTF-8 bytes: "é" is C3 A9.
		{ String::chr(0xE9), "66ddcd97cfdeabb2f6fb8a999b4bc76f" },
	};
	for (const Case &c : cases) {
		const Vector<uint8_t> digest = c.text.md5_buffer();
		ASSERT_EQ(digest.size(), 16);
		std::string hex;
		for (uint8_t b : digest) {
			// Two hex digits and the terminator.
			char pair[3];
			// The width of two keeps leading zeros: the byte 4 must give "04", or the digest text
			// would come out too short.
			snprintf(pair, sizeof(pair), "%02x", b);
			hex += pair;
		}
		EXPECT_EQ(hex, c.hex) << text_of(c.text);
	}
}

TEST(StringEdit, CharacterRangeConstructor) {
	const CharType chars[] = { 'a', 'b', 0, 'c', 0 };
	EXPECT_EQ(text_of(String(chars, 2)), "ab");
	EXPECT_EQ(text_of(String(chars, 4)), "ab"); // a 0 ends the copy
	EXPECT_EQ(text_of(String(chars, -1)), "ab"); // a negative length reads to the first 0
	EXPECT_EQ(String(chars, 0).ptr(), nullptr);
	EXPECT_EQ(String(static_cast<const CharType *>(nullptr), 3).ptr(), nullptr);
	// The range starts on a 0, so nothing is copied despite the count of 2.
	EXPECT_EQ(String(chars + 2, 2).ptr(), nullptr);
}

TEST(StringEdit, ByteStringAppend) {
	ByteString b;
	b += 'a';
	// The first append to an empty byte string has to make room for the terminator too.
	EXPECT_EQ(b.size(), 2);
	EXPECT_STREQ(b.get_data(), "a");
	b += 'b';
	const ByteString shared = b;
	// The buffer has a second owner now, so this append must go to a new one, while the earlier
	// "ab" stays with shared.
	b += 'c';
	EXPECT_STREQ(b.get_data(), "abc");
	EXPECT_STREQ(shared.get_data(), "ab");
	EXPECT_EQ(b.length(), 3);
}
