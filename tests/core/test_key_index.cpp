// The strict readers of the index component of stored keys.
#include <gtest/gtest.h>

#include "core/key_index.h"
#include "core/ustring.h"

namespace {

// One input text with what both readers must make of it. Where a flag is false, the number beside
// it is a filler that the loop doesn't compare.
struct IndexCase {
	const char *text;
	bool index_ok; // parse_key_index with a limit of 256
	int index;
	bool integer_ok; // parse_key_integer
	int integer;
};

} // namespace

TEST(KeyIndex, OnlyDecimalDigitsWithinTheLimitAreIndices) {
	const IndexCase cases[] = {
		{ "0", true, 0, true, 0 },
		{ "7", true, 7, true, 7 },
		{ "007", true, 7, true, 7 },
		{ "255", true, 255, true, 255 },
		{ "256", false, 0, true, 256 },
		{ "", false, 0, false, 0 },
		{ "-", false, 0, false, 0 },
		{ "-3", false, 0, true, -3 },
		{ "-0", false, 0, true, 0 },
		{ "--3", false, 0, false, 0 },
		{ "+3", false, 0, false, 0 },
		{ " 3", false, 0, false, 0 },
		{ "3 ", false, 0, false, 0 },
		{ "3x", false, 0, false, 0 },
		{ "x3", false, 0, false, 0 },
		{ "0x10", false, 0, false, 0 },
		{ "1.5", false, 0, false, 0 },
		{ "\xd9\xa3", false, 0, false, 0 }, // ARABIC-INDIC DIGIT THREE: no decimal digit here
		{ "2147483646", false, 0, true, 2147483646 },
		{ "2147483647", false, 0, false, 0 },
		{ "-2147483646", false, 0, true, -2147483646 },
		{ "99999999999999999999999", false, 0, false, 0 },
	};
	for (const IndexCase &c : cases) {
		String text;
		text.parse_utf8(c.text);
		// No row expects -99, so an output still holding it shows that a refusing reader wrote
		// nothing. For "256" the index stays -99 while the integer becomes 256.
		int index = -99;
		EXPECT_EQ(parse_key_index(text, 256, index), c.index_ok) << c.text;
		EXPECT_EQ(index, c.index_ok ? c.index : -99) << c.text;
		int integer = -99;
		EXPECT_EQ(parse_key_integer(text, integer), c.integer_ok) << c.text;
		EXPECT_EQ(integer, c.integer_ok ? c.integer : -99) << c.text;
	}
	// The limit is exclusive, as "256" fails under 256, so a limit of 0 leaves no valid index and
	// even "0" is refused with the output untouched.
	int index = -99;
	EXPECT_FALSE(parse_key_index("0", 0, index));
	EXPECT_EQ(index, -99);
}
