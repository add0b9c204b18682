/*
 * Checks the conversions between String and numbers in both directions: the decimal, hexadecimal,
 * binary and floating-point readers, the validity tests, the splitting into integers, and the
 * output of integers and reals. Most tests walk a local table. Where reports matter, a
 * ReportCapture placed around one row or call tells input that is read quietly from input that is
 * clamped with a report, and expect_overflow_report wants exactly one report in it. Results are
 * turned into standard strings and vectors before they are compared.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/ustring.h"
#include "core/vector.h"
#include "tests/test_utils.h"

namespace {

// The bytes are copied within this expression, so the result does not depend on how long the
// buffer from utf8() lives.
std::string text_of(const String &p_str) {
	return std::string(p_str.utf8().get_data());
}

std::vector<int> ints_of(const Vector<int> &p_vector) {
	return std::vector<int>(p_vector.begin(), p_vector.end());
}

// One expected overflow report of the number readers.
void expect_overflow_report(const ReportCapture &p_capture, const char *p_function, int p_line, const char *p_condition) {
	ASSERT_EQ(p_capture.count(), 1u);
	EXPECT_EQ(p_capture.last().function, p_function);
	EXPECT_EQ(p_capture.last().file, "core/ustring");
	EXPECT_EQ(p_capture.last().line, p_line);
	EXPECT_EQ(p_capture.last().condition, p_condition);
	EXPECT_EQ(p_capture.last().kind, ERR_KIND_ERROR);
}

// The report text is compared whole, including the return expression quoted in it, so these
// strings must match character for character.
const char *const OVERFLOW_32 = "Condition \"overflow\" is true. Returned: sign == 1 ? (2147483647) : (-2147483647-1)";
const char *const OVERFLOW_64 = "Condition \"overflow\" is true. Returned: sign == 1 ? (9223372036854775807L) : (-9223372036854775807L-1)";
const char *const OVERFLOW_CHARS = "Method failed. Returning: sign == 1 ? (9223372036854775807L) : (-9223372036854775807L-1)";

} // namespace

// Characters that are not digits are mostly passed over and the digits run together: "1e5" gives
// 1, then 1 * 10 + 5 = 15. Only the first "." ends the reading.
TEST(StringNumbers, ToIntIsLenient) {
	struct Case {
		const char *text;
		// The smallest int is written as -2147483647 - 1 in the rows because 2147483648 does not
		// fit an int before the minus is applied.
		int expected;
	} cases[] = {
		{ "", 0 },
		{ "12.9", 12 }, // stops at the first "."
		{ ".5", 0 },
		{ "-12", -12 },
		{ "--5", 5 }, // two minus signs read as plus
		{ "5-3", 53 }, // a "-" after a digit is skipped
		{ "0-3", -3 }, // ... but not while the value is still 0
		{ "a1b2", 12 },
		{ "1e5", 15 },
		{ "1,000", 1000 },
		{ "  42  ", 42 },
		{ "2147483647", 2147483647 },
		{ "-2147483648", -2147483647 - 1 },
	};
	for (const Case &c : cases) {
		// A new capture for each row ties a stray report to the text that caused it.
		ReportCapture capture;
		EXPECT_EQ(String(c.text).to_int(), c.expected) << c.text;
		EXPECT_EQ(capture.count(), 0u) << c.text;
	}
}

// The sign chooses the limit that is returned. In "-21474836480" the first ten digits reach
// exactly the smallest int, which is still valid, and only the last 0 overflows.
TEST(StringNumbers, ToIntOverflowReportsAndClamps) {
	struct Case {
		const char *text;
		int expected;
	} cases[] = {
		{ "2147483648", 2147483647 },
		{ "99999999999", 2147483647 },
		{ "-2147483649", -2147483647 - 1 },
		{ "-21474836480", -2147483647 - 1 }, // a digit after the smallest value
	};
	for (const Case &c : cases) {
		ReportCapture capture;
		EXPECT_EQ(String(c.text).to_int(), c.expected) << c.text;
		expect_overflow_report(capture, "to_int", 1836, OVERFLOW_32);
	}
}

TEST(StringNumbers, ToInt64LimitsAndOverflow) {
	{
		ReportCapture capture;
		EXPECT_EQ(String("9223372036854775807").to_int64(), INT64_MAX);
		EXPECT_EQ(String("-9223372036854775808").to_int64(), INT64_MIN);
		EXPECT_EQ(String("12.9").to_int64(), 12);
		EXPECT_EQ(capture.count(), 0u);
	}
	{
		// The two overflowing calls have captures of their own because the helper wants a count of
		// one, and a shared capture would hold two reports by the second check.
		ReportCapture capture;
		EXPECT_EQ(String("9223372036854775808").to_int64(), INT64_MAX);
		expect_overflow_report(capture, "to_int64", 1862, OVERFLOW_64);
	}
	{
		ReportCapture capture;
		EXPECT_EQ(String("-9223372036854775809").to_int64(), INT64_MIN);
		expect_overflow_report(capture, "to_int64", 1862, OVERFLOW_64);
	}
}

// The static reader over bytes is stricter than the member to_int: "12a" ends at the letter, where
// the member would go on to later digits. Blanks are still passed over, so "12 34" reads as 1234.
TEST(StringNumbers, ToIntOfBytes) {
	struct Case {
		const char *text;
		// -1 reads up to the terminator; otherwise at most this many bytes are read, so 2 of "123"
		// gives 12.
		int len;
		int expected;
	} cases[] = {
		{ "12 34", -1, 1234 }, // blanks are skipped
		{ "12a", -1, 12 }, // any other byte ends the number
		{ "1.9", -1, 1 },
		{ "1.9", 3, 1 }, // "." ends it with an explicit length too
		{ ".5", -1, 0 },
		{ "", -1, 0 },
		{ "123", 0, 0 },
		{ "123", 2, 12 },
		{ "--7", -1, 7 },
		{ "-2147483648", -1, -2147483647 - 1 },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(String::to_int(c.text, c.len), c.expected) << c.text << " " << c.len;
	}
	// The cast picks the byte overload, since a bare nullptr would fit the CharType one equally
	// well.
	EXPECT_EQ(String::to_int(static_cast<const char *>(nullptr)), 0);

	ReportCapture capture;
	EXPECT_EQ(String::to_int("2147483648"), 2147483647);
	expect_overflow_report(capture, "to_int", 1891, OVERFLOW_32);
}

// The reader over CharType text gives a 64-bit result. It passes over what stands before the
// number, but once digits have begun the first other character ends them: "x-12y" gives -12 and "1
// 2" gives 1.
TEST(StringNumbers, ToIntOfCharacters) {
	struct Case {
		const char *text;
		int len;
		int64_t expected;
	} cases[] = {
		{ "x-12y", -1, -12 }, // characters before the sign are skipped
		{ "+7", -1, 7 },
		{ "1 2", -1, 1 }, // a blank ends the digits
		{ "-", -1, 0 },
		{ "12345", 3, 123 },
		{ "12345", 0, 0 },
		{ "-9223372036854775808", -1, INT64_MIN },
		{ "9223372036854775807", -1, INT64_MAX },
	};
	for (const Case &c : cases) {
		const String s(c.text);
		EXPECT_EQ(String::to_int(s.c_str(), c.len), c.expected) << c.text;
	}
	const CharType empty = 0;
	EXPECT_EQ(String::to_int(&empty), 0);

	ReportCapture capture;
	EXPECT_EQ(String::to_int(String("9223372036854775808").c_str()), INT64_MAX);
	expect_overflow_report(capture, "to_int", 2203, OVERFLOW_CHARS);
	// The first capture already holds a report, so the negative call needs its own to be counted
	// alone.
	ReportCapture capture_negative;
	EXPECT_EQ(String::to_int(String("-92233720368547758080").c_str()), INT64_MIN);
	expect_overflow_report(capture_negative, "to_int", 2203, OVERFLOW_CHARS);
}

TEST(StringNumbers, HexAndBinary) {
	struct Case {
		const char *text;
		// When set, the text must carry its prefix, so "1A" gives 0; when clear, the digits are
		// read bare.
		bool with_prefix;
		int64_t expected;
	} hex_cases[] = {
		{ "0x1A", true, 26 },
		{ "-0x1a", true, -26 },
		{ "0X1A", true, 0 }, // the prefix is lower case only
		{ "1A", true, 0 },
		{ "0x", true, 0 },
		{ "-0x", true, 0 },
		{ "0x1G", true, 0 }, // one bad digit spoils the whole number
		{ "0x7fffffff", true, 2147483647 },
		{ "-0x80000000", true, -2147483647 - 1 },
		{ "ff", false, 255 },
		{ "-FF", false, -255 },
		{ "", false, 0 },
	};
	for (const Case &c : hex_cases) {
		ReportCapture capture;
		EXPECT_EQ(String(c.text).hex_to_int(c.with_prefix), c.expected) << c.text;
		// Malformed text gives 0 without a report; only overflow is reported.
		EXPECT_EQ(capture.count(), 0u) << c.text;
	}
	const Case hex64_cases[] = {
		{ "0x7fffffffffffffff", true, INT64_MAX },
		{ "-0x8000000000000000", true, INT64_MIN },
		{ "0x80000000", true, INT64_C(0x80000000) },
	};
	for (const Case &c : hex64_cases) {
		EXPECT_EQ(String(c.text).hex_to_int64(c.with_prefix), c.expected) << c.text;
	}
	const Case bin_cases[] = {
		{ "0b101", true, 5 },
		{ "-0b11", true, -3 },
		{ "0b102", true, 0 },
		{ "0xff", true, 0 },
		{ "110", false, 6 },
	};
	for (const Case &c : bin_cases) {
		EXPECT_EQ(String(c.text).bin_to_int64(c.with_prefix), c.expected) << c.text;
	}
	// 2^63 is one past the largest value, so only its negation fits.
	const std::string two_to_63 = "1" + std::string(63, '0');
	EXPECT_EQ(String(("-0b" + two_to_63).c_str()).bin_to_int64(), INT64_MIN);
}

TEST(StringNumbers, HexAndBinaryOverflow) {
	{
		ReportCapture capture;
		EXPECT_EQ(String("0x80000000").hex_to_int(), 2147483647);
		expect_overflow_report(capture, "hex_to_int", 1729, OVERFLOW_32);
	}
	{
		ReportCapture capture;
		// The negative range reaches one further than the positive one: -0x80000000 is still
		// valid, and this is the first value below it.
		EXPECT_EQ(String("-0x80000001").hex_to_int(), -2147483647 - 1);
		expect_overflow_report(capture, "hex_to_int", 1729, OVERFLOW_32);
	}
	{
		ReportCapture capture;
		EXPECT_EQ(String("0x8000000000000000").hex_to_int64(), INT64_MAX);
		expect_overflow_report(capture, "hex_to_int64", 1771, OVERFLOW_64);
	}
	{
		ReportCapture capture;
		const std::string two_to_63 = "0b1" + std::string(63, '0');
		EXPECT_EQ(String(two_to_63.c_str()).bin_to_int64(), INT64_MAX);
		expect_overflow_report(capture, "bin_to_int64", 1813, OVERFLOW_64);
	}
}

// The end pointer is checked along with the value, because it tells a caller where the number
// stopped. "2E2x" uses three characters and leaves the "x"; "  x" uses none, since without digits
// even the skipped blanks are given back.
TEST(StringNumbers, BuiltInStrtod) {
	struct Case {
		const char *text;
		double expected;
		int end; // characters consumed
	} cases[] = {
		{ "1.5", 1.5, 3 },
		{ "-2.5e3", -2500.0, 6 },
		{ "1.5e", 1.5, 3 }, // no exponent digits: the number ends before the "e"
		{ "1.5e+", 1.5, 3 },
		{ "2E2x", 200.0, 3 },
		{ ".5", 0.5, 2 },
		{ "5.", 5.0, 2 },
		{ "1.2.3", 1.2, 3 }, // a second point ends the mantissa
		{ "", 0.0, 0 },
		{ ".", 0.0, 0 }, // no digits: the end is the very start
		{ "  x", 0.0, 0 },
		{ "\t1", 1.0, 2 },
		{ "\n1", 1.0, 2 },
		{ "\r1", 0.0, 0 }, // only space, tab and newline are skipped
		{ "+4", 4.0, 2 },
		{ "1e400", INFINITY, 5 },
	};
	for (const Case &c : cases) {
		ReportCapture capture;
		const String s(c.text);
		const CharType *end = nullptr;
		EXPECT_EQ(String::to_double(s.c_str(), &end), c.expected) << c.text;
		EXPECT_EQ(end - s.c_str(), c.end) << c.text;
		EXPECT_EQ(capture.count(), 0u) << c.text;
	}

	// A lone "-" is a negative zero.
	const double minus_zero = String("-").to_double();
	EXPECT_EQ(minus_zero, 0.0);
	// -0.0 compares equal to 0.0, so only the sign bit shows the difference.
	EXPECT_TRUE(std::signbit(minus_zero));

	// Only the first 18 digits count; the rest only scales them.
	const double expected = (1.0e9 * 123456789 + 12345678) * (10.0 * 1.0e4);
	EXPECT_EQ(String("12345678901234567890123").to_double(), expected);
	EXPECT_EQ(String("trailing").to_double(), 0.0);
	EXPECT_EQ(String("3.25 trailing").to_double(), 3.25);
}

// The warning depends on the size of the exponent, not on the result being infinite: 1e400 also
// gives infinity in the table above, but quietly. A large negative exponent gives the same warning
// and ends at 0.
TEST(StringNumbers, StrtodExponentTooHighWarns) {
	struct Case {
		const char *text;
		double expected;
	} cases[] = {
		{ "1e600", INFINITY },
		{ "1e-600", 0.0 },
		{ "1e99999999999999999999", INFINITY }, // exponent digits that do not fit an int
	};
	for (const Case &c : cases) {
		ReportCapture capture;
		EXPECT_EQ(String(c.text).to_double(), c.expected) << c.text;
		ASSERT_EQ(capture.count(), 1u) << c.text;
		EXPECT_EQ(capture.last().condition, "Exponent too high");
		EXPECT_EQ(capture.last().function, "built_in_strtod");
		EXPECT_EQ(capture.last().file, "core/ustring");
		EXPECT_EQ(capture.last().line, 2115);
		EXPECT_EQ(capture.last().kind, ERR_KIND_WARNING);
	}
}

TEST(StringNumbers, ValidityTests) {
	struct Case {
		const char *text;
		bool integer;
		bool identifier;
		bool hex;
	} cases[] = {
		{ "", false, false, false },
		{ "007", true, false, true },
		{ "+5", true, false, true },
		{ "-5", true, false, true },
		{ "+", false, false, false },
		{ "-", false, false, false },
		{ "1 2", false, false, false },
		{ "_a1", false, true, false },
		{ "1a", false, false, true },
		{ "a-b", false, false, false },
		{ "ff", false, true, true },
		{ "g", false, true, false },
	};
	for (const Case &c : cases) {
		const String s(c.text);
		EXPECT_EQ(s.is_valid_integer(), c.integer) << c.text;
		EXPECT_EQ(s.is_valid_identifier(), c.identifier) << c.text;
		// No prefix is expected here, so plain "1a" counts as hexadecimal.
		EXPECT_EQ(s.is_valid_hex_number(false), c.hex) << c.text;
	}
	EXPECT_TRUE(String("0xff").is_valid_hex_number(true));
	EXPECT_FALSE(String("0Xff").is_valid_hex_number(true));
	EXPECT_TRUE(String("-0x1A").is_valid_hex_number(true));
	EXPECT_TRUE(String("+0x").is_valid_hex_number(true));
	EXPECT_FALSE(String("f").is_valid_hex_number(true));
}

TEST(StringNumbers, SplitInts) {
	EXPECT_EQ(ints_of(String("1,,2").split_ints(",", false)), (std::vector<int>{ 1, 2 }));
	EXPECT_EQ(ints_of(String("1,,2").split_ints(",", true)), (std::vector<int>{ 1, 0, 2 }));
	EXPECT_EQ(ints_of(String("").split_ints(",", false)), (std::vector<int>{}));
	// Empty text is one empty piece, which reads as 0; when empty pieces are dropped, nothing is
	// left.
	EXPECT_EQ(ints_of(String("").split_ints(",", true)), (std::vector<int>{ 0 }));
	EXPECT_EQ(ints_of(String("10::-20").split_ints("::")), (std::vector<int>{ 10, -20 }));

	Vector<String> splitters;
	splitters.push_back(",");
	splitters.push_back(";");
	// Either splitter cuts the text, wherever it comes next.
	EXPECT_EQ(ints_of(String("1,2;3").split_ints_mk(splitters)), (std::vector<int>{ 1, 2, 3 }));
	EXPECT_EQ(ints_of(String("1;;2").split_ints_mk(splitters, false)), (std::vector<int>{ 1, 2 }));

	// An empty splitter is never found, so the walk still ends.
	Vector<String> with_empty;
	with_empty.push_back("");
	with_empty.push_back(",");
	EXPECT_EQ(ints_of(String("1,2").split_ints_mk(with_empty)), (std::vector<int>{ 1, 2 }));
	Vector<String> only_empty;
	only_empty.push_back("");
	EXPECT_EQ(ints_of(String("12").split_ints_mk(only_empty)), (std::vector<int>{ 12 }));
}

// Negative values are written as a minus and their magnitude, not as a bit pattern: -255 in base
// 16 is "-ff". INT64_MIN is the hard case, since its magnitude does not fit an int64_t.
TEST(StringNumbers, IntegersToText) {
	struct Case {
		int64_t value;
		int base;
		bool capitalize;
		const char *expected;
	} cases[] = {
		{ 255, 16, false, "ff" },
		{ 255, 16, true, "FF" },
		{ -255, 16, false, "-ff" },
		{ 0, 10, false, "0" },
		{ 5, 2, false, "101" },
		{ 35, 36, false, "z" },
		{ INT64_MIN, 10, false, "-9223372036854775808" },
		{ INT64_MIN, 16, false, "-8000000000000000" },
		{ INT64_MAX, 10, false, "9223372036854775807" },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(text_of(String::from_integer_base(c.value, c.base, c.capitalize)), c.expected);
	}
	EXPECT_EQ(text_of(String::from_int64(-42)), "-42");
	// The decimal path of its own gives what the general one does, at every digit count
	// and at both ends of the range.
	int64_t power = 1;
	for (int digits = 1; digits <= 19; digits++) {
		// The digit count changes right at a power of ten, so its neighbours on both sides and the
		// negatives are tried: around 100 these are 99, 100, 101, -99 and -100.
		for (int64_t value : { power - 1, power, power + 1, -(power - 1), -power }) {
			const String decimal = String::from_int64(value);
			EXPECT_EQ(text_of(decimal), text_of(String::from_integer_base(value, 10))) << value;
			// The buffer holds the digits and the terminator, nothing more.
			EXPECT_EQ(decimal.size(), String::from_integer_base(value, 10).size()) << value;
			EXPECT_EQ(decimal[decimal.length()], 0) << value;
		}
		// Multiplying once more in the last round would overflow a signed integer, which is
		// undefined.
		power = digits < 19 ? power * 10 : power; // 10^18 is the largest power that fits
	}
	EXPECT_EQ(text_of(String::from_int64(INT64_MIN)), "-9223372036854775808");
	EXPECT_EQ(text_of(String::from_int64(INT64_MAX)), "9223372036854775807");
	EXPECT_EQ(String::from_int64(7).length(), 1);

	// Base 1 would never reach 0 and base 0 would divide by zero.
	ReportCapture capture;
	EXPECT_TRUE(String::from_integer_base(10, 1).empty());
	EXPECT_TRUE(String::from_integer_base(10, 0).empty());
	EXPECT_EQ(capture.count(), 2u);
}

// Zeros at the end of the decimals are trimmed, and the point goes with them when none are left:
// 100.0 with three decimals is "100.000" and becomes "100". With -1 the default precision applies,
// which hides the binary error of 0.1 + 0.2.
TEST(StringNumbers, RealsToText) {
	struct Case {
		double value;
		int decimals;
		const char *expected;
	} cases[] = {
		{ 1.23456, 2, "1.23" },
		{ 100.0, 3, "100" },
		{ 0.5, 0, "0" }, // printf rounds half to even
		{ 1.5, 0, "2" },
		{ 1.5, -1, "1.5" },
		{ 2.0, -1, "2" },
		{ 0.1 + 0.2, -1, "0.3" },
		{ 1.0 / 3.0, 20, "0.3333333333333333" }, // more than 16 decimals behave as 16
		{ 1.0 / 3.0, 12, "0.333333333333" },
		{ -0.0001, 2, "-0" }, // a negative value that rounds to zero keeps its sign
		{ 10.0, -1, "10" }, // zeros before the point stay
		{ INFINITY, -1, "inf" },
		{ -INFINITY, 2, "-inf" },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(text_of(String::num(c.value, c.decimals)), c.expected) << c.value << " " << c.decimals;
	}
	EXPECT_EQ(text_of(String::from_real(1.5)), "1.5");
	// C libraries differ in whether they print the sign of a NaN, so both spellings are accepted.
	const std::string nan_text = text_of(String::num(NAN));
	EXPECT_TRUE(nan_text == "nan" || nan_text == "-nan") << nan_text;
}

TEST(StringNumbers, HugeRealsKeepAllDigits) {
	// Values whose "%lf" text is longer than any small fixed buffer.
	const double values[] = { 1e300, -DBL_MAX, DBL_MAX };
	for (double v : values) {
		// Large enough for the longest case: -DBL_MAX has a sign, 309 digits, a point and at most
		// 16 decimals.
		char reference[1024];
		snprintf(reference, sizeof(reference), "%lf", v);
		std::string expected = reference;
		expected = expected.substr(0, expected.find('.')); // ".000000" is trimmed away
		const std::string text = text_of(String::num(v));
		EXPECT_EQ(text, expected);
		// The shortest value, 1e300, already has 301 digits.
		EXPECT_GT(text.size(), 300u);
	}
	char reference[1024];
	snprintf(reference, sizeof(reference), "%.16lf", -DBL_MAX);
	EXPECT_EQ(text_of(String::num(-DBL_MAX, 16)), std::string(reference).substr(0, std::string(reference).find('.')));
}

// num_general keeps six significant digits, so 1234567 becomes 1.23457e+06, and it keeps the sign
// of a negative zero. real_text_for_notation drops that sign.
TEST(StringNumbers, GeneralAndNotationForms) {
	EXPECT_EQ(text_of(String::num_general(1e20)), "1e+20");
	EXPECT_EQ(text_of(String::num_general(0.5)), "0.5");
	EXPECT_EQ(text_of(String::num_general(-0.0)), "-0");
	EXPECT_EQ(text_of(String::num_general(1234567.0)), "1.23457e+06");
	EXPECT_EQ(text_of(real_text_for_notation(-0.0)), "0");
	EXPECT_EQ(text_of(real_text_for_notation(0.0)), "0");
	EXPECT_EQ(text_of(real_text_for_notation(1e20)), "1e+20");
	EXPECT_EQ(text_of(real_text_for_notation(0.25)), "0.25");
}
