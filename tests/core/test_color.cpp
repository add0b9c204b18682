/*
 * Checks how colours are built from HTML hex text and from names, how they compare, and how they
 * print. The table-driven tests send each row through one exact component comparison, and a report
 * capture created inside the loop keeps one row's error count out of the next. Failed parses and
 * lookups are expected to give opaque black plus a single report, so the capture is what tells a
 * failure from a genuine black.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/color.h"
#include "core/ustring.h"
#include "tests/test_utils.h"

namespace {

// Copies the bytes while the temporary returned by utf8() is still alive, so the result can
// outlast it.
std::string text_of(const String &p_str) {
	return std::string(p_str.utf8().get_data());
}

// Compares exactly, with no tolerance, so expected values must be rounded to float the same way as
// the parsed ones. The label identifies the table row, since a failure is located in this helper
// and not in the calling test.
void expect_color(const Color &p_color, float p_r, float p_g, float p_b, float p_a, const char *p_what) {
	EXPECT_EQ(p_color.r, p_r) << p_what;
	EXPECT_EQ(p_color.g, p_g) << p_what;
	EXPECT_EQ(p_color.b, p_b) << p_what;
	EXPECT_EQ(p_color.a, p_a) << p_what;
}

} // namespace

TEST(Color, DefaultIsOpaqueBlack) {
	const Color c;
	expect_color(c, 0, 0, 0, 1, "default");
	EXPECT_EQ(sizeof(Color), 4 * sizeof(float));
	EXPECT_TRUE(Color(1, 0.5f, 0) == Color(1, 0.5f, 0, 1));
	EXPECT_TRUE(Color(1, 0, 0) != Color(1, 0, 0, 0.5f));
	// NaN differs from itself, so this holds only if equality compares floats and not raw bytes.
	const Color nan_color(NAN, 0, 0);
	EXPECT_FALSE(nan_color == nan_color);
}

TEST(Color, HtmlNotation) {
	// The division is done in double and then narrowed once to float. Hex 80 is 128, and a
	// short-form 8 becomes 88, which is 136.
	const float c128 = float(128 / 255.0);
	const float c136 = float(136 / 255.0);
	struct Case {
		const char *text;
		float r, g, b, a;
	} cases[] = {
		{ "#ff8000", 1, c128, 0, 1 },
		{ "ff8000", 1, c128, 0, 1 },
		{ "#FF8000", 1, c128, 0, 1 },
		{ "#80ff0000", 1, 0, 0, c128 }, // eight digits: the alpha pair comes first
		{ "#f80", 1, c136, 0, 1 }, // short forms double each digit
		{ "#8f80", 1, c136, 0, c136 },
		{ "000000", 0, 0, 0, 1 },
		{ "#00000000", 0, 0, 0, 0 },
	};
	for (const Case &c : cases) {
		ReportCapture capture;
		expect_color(Color::html(c.text), c.r, c.g, c.b, c.a, c.text);
		EXPECT_EQ(capture.count(), 0u) << c.text;
	}
	EXPECT_TRUE(Color::html("#f80") == Color::html("#ff8800"));
	EXPECT_TRUE(Color::html("#8f80") == Color::html("#88ff8800"));

	ReportCapture capture;
	expect_color(Color::html(""), 0, 0, 0, 1, "empty");
	EXPECT_EQ(capture.count(), 0u); // the empty text is not an error
}

// The variable named in the condition shows which pair failed: in "#ff-12345" alpha ff parses,
// then "-1" fails as red. A lone "#" is an error, although empty text is not.
TEST(Color, HtmlErrors) {
	struct Case {
		const char *text;
		const char *condition;
	} cases[] = {
		{ "#12345", "Method failed. Returning: Color()" },
		{ "#", "Method failed. Returning: Color()" },
		{ "#1234567", "Method failed. Returning: Color()" },
		{ "#12345g", "Condition \"b < 0\" is true. Returned: Color()" },
		{ "#g12345", "Condition \"r < 0\" is true. Returned: Color()" },
		{ "#12g345", "Condition \"g < 0\" is true. Returned: Color()" },
		{ "#zz123456", "Condition \"a < 0\" is true. Returned: Color()" },
		{ "#ff-12345", "Condition \"r < 0\" is true. Returned: Color()" },
		{ "xyz", "Condition \"r < 0\" is true. Returned: Color()" },
	};
	for (const Case &c : cases) {
		ReportCapture capture;
		expect_color(Color::html(c.text), 0, 0, 0, 1, c.text);
		// Stops here if nothing was reported, because the checks below read the last report.
		ASSERT_EQ(capture.count(), 1u) << c.text;
		EXPECT_EQ(capture.last().condition, c.condition) << c.text;
		EXPECT_EQ(capture.last().function, "html");
		EXPECT_EQ(capture.last().file, "core/color.cpp");
	}
}

TEST(Color, ParseHexByte) {
	EXPECT_EQ(parse_hex_byte("ff", 0), 255);
	EXPECT_EQ(parse_hex_byte("0A", 0), 10);
	EXPECT_EQ(parse_hex_byte("x7f", 1), 127);
	EXPECT_EQ(parse_hex_byte("f", 0), -1); // the second digit lies beyond the end
	EXPECT_EQ(parse_hex_byte("fg", 0), -1);
	EXPECT_EQ(parse_hex_byte("ff", 1), -1);
	// Valid bytes span 0 to 255, so -1 cannot be mistaken for a result.
	EXPECT_EQ(parse_hex_byte("ff", -1), -1);
}

// Lookup ignores case, spaces and the punctuation shown.
TEST(Color, NamedColors) {
	struct Case {
		const char *name;
		float r, g, b, a;
	} cases[] = {
		{ "Dark Sea-Green", 0.56f, 0.74f, 0.56f, 1 },
		{ "darkseagreen", 0.56f, 0.74f, 0.56f, 1 },
		{ "DARK_SEA_GREEN", 0.56f, 0.74f, 0.56f, 1 },
		{ "dark.sea'green", 0.56f, 0.74f, 0.56f, 1 },
		{ "gray", 0.75f, 0.75f, 0.75f, 1 },
		{ "webgray", 0.5f, 0.5f, 0.5f, 1 },
		{ "green", 0, 1, 0, 1 },
		{ "webgreen", 0, 0.5f, 0, 1 },
		{ "transparent", 1, 1, 1, 0 },
		{ "aliceblue", 0.94f, 0.97f, 1, 1 },
		{ "yellowgreen", 0.6f, 0.8f, 0.2f, 1 },
		{ "Rebecca Purple", 0.4f, 0.2f, 0.6f, 1 },
	};
	for (const Case &c : cases) {
		ReportCapture capture;
		expect_color(Color::named(c.name), c.r, c.g, c.b, c.a, c.name);
		EXPECT_EQ(capture.count(), 0u) << c.name;
	}
}

// Unlike html(), named() reports an empty string.
TEST(Color, UnknownNameReports) {
	const char *names[] = { "no such colour", "", "grey" };
	for (const char *name : names) {
		ReportCapture capture;
		expect_color(Color::named(name), 0, 0, 0, 1, name);
		ASSERT_EQ(capture.count(), 1u) << name;
		EXPECT_EQ(capture.last().condition, "Parameter \"color\" is null.");
		EXPECT_EQ(capture.last().function, "named");
		EXPECT_EQ(capture.last().file, "core/color.cpp");
	}
}

TEST(Color, TextForm) {
	EXPECT_EQ(text_of(Color(1, 0.5f, 0, 1).to_string()), "1, 0.5, 0, 1");
	EXPECT_EQ(text_of(Color().to_string()), "0, 0, 0, 1");
	EXPECT_EQ(text_of(String(Color(0.25f, 0.125f, -1, 0))), "0.25, 0.125, -1, 0");
	// Six decimals, so a component that is not a short binary fraction is rounded.
	EXPECT_EQ(text_of(Color::html("#808080").to_string()), "0.501961, 0.501961, 0.501961, 1");
}
