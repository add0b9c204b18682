/*
 * Checks the two text-filling calls of String: sprintf, which converts values by % directives, and
 * format, which replaces placeholders. The sprintf tests go through printf_of, which packs the
 * values into an Array and returns the text together with the error flag, so that a table row can
 * be checked on both. When sprintf sets the flag, the returned text is the message itself. Tests
 * that provoke reports hold a ReportCapture whose count adds up from call to call, so the order of
 * the calls there matters.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/math/vector2.h"
#include "tests/core/variant_test_support.h"
#include "tests/test_utils.h"

namespace {

struct FormatResult {
	std::string text;
	bool error;
};

FormatResult printf_of(const char *p_format, std::initializer_list<Variant> p_values) {
	bool error = false;
	const String out = String(p_format).sprintf(make_array(p_values), &error);
	return { utf8(out), error };
}

} // namespace

TEST(StringSprintf, Conversions) {
	struct Case {
		const char *format;
		// The list does not own its values: their array lives as long as the local table, so rows
		// must not be copied out of the test.
		std::initializer_list<Variant> values;
		const char *expected;
	};
	// A precision rounds, and a sign counts towards the width: -3.14159 with %08.3f becomes 3.142,
	// and two zeros after the minus fill the eight characters. A * takes its number from the
	// values first, so { 4, 7 } means width 4 and value 7.
	const Case cases[] = {
		{ "%d", { 42 }, "42" },
		{ "%5d", { 42 }, "   42" },
		{ "%-5d", { 42 }, "42   " },
		{ "%05d", { -42 }, "-0042" },
		{ "%+d", { 42 }, "+42" },
		{ "%+5d", { 42 }, "  +42" },
		{ "%-5d", { -42 }, "-42  " },
		{ "%d", { -9223372036854775807LL - 1 }, "-9223372036854775808" },
		{ "%x", { 255 }, "ff" },
		{ "%X", { 255 }, "FF" },
		{ "%o", { 8 }, "10" },
		{ "%d", { 2.9 }, "2" },
		{ "%f", { 1.5 }, "1.500000" },
		{ "%.2f", { 3.14159 }, "3.14" },
		{ "%.0f", { 2.0 }, "2" },
		{ "%08.3f", { -3.14159 }, "-003.142" },
		{ "%+.1f", { 2 }, "+2.0" },
		{ "%7.2f", { -1.5 }, "  -1.50" },
		{ "%-7.2f", { 1.5 }, "1.50   " },
		{ "%*d", { 4, 7 }, "   7" },
		{ "%.*f", { 2, 1.0 }, "1.00" },
		{ "%c", { 65 }, "A" },
		{ "%c", { "Z" }, "Z" },
		{ "%3c", { 66 }, "  B" },
		{ "%s", { Vector2(1, 2) }, "(1, 2)" },
		{ "%5s", { "ab" }, "   ab" },
		{ "%-5s|", { "ab" }, "ab   |" },
		{ "%s and %s", { 1, "two" }, "1 and two" },
		{ "100%% sure", {}, "100% sure" },
		{ "no conversions", {}, "no conversions" },
		{ "%10d", { 1 }, "         1" },
	};
	for (const Case &c : cases) {
		const FormatResult r = printf_of(c.format, c.values);
		EXPECT_FALSE(r.error) << c.format;
		EXPECT_EQ(r.text, c.expected) << c.format;
	}
}

TEST(StringSprintf, MismatchesGiveTheErrorText) {
	struct Case {
		const char *format;
		std::initializer_list<Variant> values;
		const char *message;
	};
	// Text and booleans do not pass for numbers: "1" is refused for %d and true for %f. Too few
	// and too many values are both errors.
	const Case cases[] = {
		{ "%-08.3f", { 1.0 }, "left justification cannot be used with zeros as the padding" },
		{ "%c", { "AB" }, "%c requires number or single-character string" },
		{ "%c", { Vector2() }, "%c requires number or single-character string" },
		{ "%c", { 256 }, "unsigned byte integer is greater than maximum" },
		{ "%c", { -1 }, "unsigned byte integer is lower than maximum" },
		{ "100%", {}, "incomplete format" },
		{ "%q", { 1 }, "unsupported format character" },
		{ "%d %d", { 1 }, "not enough arguments for format string" },
		{ "%d", { 1, 2 }, "not all arguments converted during string formatting" },
		{ "%d", { "1" }, "a number is required" },
		{ "%f", { true }, "a number is required" },
		{ "%*d", { "4", 7 }, "* wants number" },
		{ "%1.2.3f", { 1.0 }, "too many decimal points in format" },
		{ "%s", {}, "not enough arguments for format string" },
	};
	for (const Case &c : cases) {
		const FormatResult r = printf_of(c.format, c.values);
		EXPECT_TRUE(r.error) << c.format;
		EXPECT_EQ(r.text, c.message) << c.format;
	}
}

// A width with more digits than an int holds is not wrapped into a small one: it asks
// for a text longer than any text, which the padding refuses with its report.
TEST(StringSprintf, WidthsBeyondAnIntAreNotWrapped) {
	ReportCapture capture;
	// 4294967299 is 2^32 + 3, so a width wrapped to 32 bits would be 3 and put two blanks before
	// the 5.
	const FormatResult wide = printf_of("%4294967299d|", { 5 });
	// The refused padding is not a format error: the value and the text after it still come out.
	EXPECT_FALSE(wide.error);
	EXPECT_EQ(wide.text, "5|");
	EXPECT_EQ(capture.count(), 1u);
	const FormatResult many = printf_of("%-99999999999999999999s|", { "ab" });
	EXPECT_EQ(many.text, "ab|");
	EXPECT_EQ(capture.count(), 2u);
	EXPECT_EQ(printf_of("%2147483647d", { 5 }).text, "5");
	EXPECT_EQ(capture.count(), 3u);
}

TEST(StringFormat, PlaceholdersFromArraysAndDictionaries) {
	Dictionary named;
	named["a"] = 1;
	named["b"] = 2;
	EXPECT_EQ(utf8(String("{a} {b}").format(named)), "1 2");
	EXPECT_EQ(utf8(String("{0}{1}").format(make_array({ "x", "y" }))), "xy");
	// A pattern without "_" holds no key, so the values are used up in order.
	EXPECT_EQ(utf8(String("{}-{}").format(make_array({ "x", "y" }), "{}")), "x-y");
	// An inner array of two is a key and its value.
	EXPECT_EQ(utf8(String("{name}").format(make_array({ make_array({ "name", "Bob" }) }))), "Bob");
	EXPECT_EQ(utf8(String("{0} {0}").format(make_array({ "again" }))), "again again");
	EXPECT_EQ(utf8(String("([a])").format(named, "[_]")), "(1)");

	// Surrounding double quotes of keys and values are dropped.
	EXPECT_EQ(utf8(String("{0}").format(make_array({ "\"quoted\"" }))), "quoted");
	EXPECT_EQ(utf8(String("{0}|").format(make_array({ "\"" }))), "|");
	EXPECT_EQ(utf8(String("{k}").format(make_array({ make_array({ "\"k\"", "v" }) }))), "v");
}

// Substituted text is never searched again: a value that contains a placeholder stays
// as it is, in one pass over the text.
TEST(StringFormat, SubstitutedTextIsNotExpandedAgain) {
	// A second search would find the inserted {1} and give "b b".
	EXPECT_EQ(utf8(String("{0} {1}").format(make_array({ "{1}", "b" }))), "{1} b");
	Dictionary d;
	d["a"] = "{b}";
	d["b"] = "B";
	EXPECT_EQ(utf8(String("{a}{b}").format(d)), "{b}B");
	// Successive values fill successive occurrences, each once.
	EXPECT_EQ(utf8(String("{}, {}, {}").format(make_array({ "{}", "y" }), "{}")), "{}, y, {}");

	// A value that repeats its own placeholder cannot make the text grow without end.
	Dictionary self;
	self["x"] = "{x}{x}";
	EXPECT_EQ(utf8(String("{x}").format(self)), "{x}{x}");
}

TEST(StringFormat, ReportsBadValues) {
	ReportCapture capture;
	const String original = "{0} {1}";
	// An inner array must be a pair: this one of three is reported and skipped, and "b" still
	// fills {1} by its index.
	EXPECT_EQ(utf8(original.format(make_array({ make_array({ 1, 2, 3 }), "b" }))), "{0} b");
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "STRING.format Inner Array size != 2 ");
	EXPECT_EQ(capture.last().function, "format");
	EXPECT_EQ(capture.last().file, "core/ustring");

	// A value that is neither Array nor Dictionary leaves the text unchanged.
	EXPECT_EQ(utf8(original.format(5)), "{0} {1}");
	ASSERT_EQ(capture.count(), 2u);
	EXPECT_EQ(capture.last().condition, "Invalid type: use Array or Dictionary.");
}
