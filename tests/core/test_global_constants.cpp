/*
 * Pins the table of global constants that scripts see: its size, the order of its entries, and
 * their agreement with the engine's own enums. The table is empty until
 * register_global_constants() runs, and unregister_global_constants() empties it again. The
 * fixture pairs those calls around a test, so tests do not inherit a filled table from one
 * another.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "core/error_list.h"
#include "core/global_constants.h"
#include "core/object.h"
#include "core/variant.h"
#include "tests/test_utils.h"

namespace {

// Fills the table for one test and empties it again, as registration and teardown do.
class GlobalConstantsTest : public ::testing::Test {
protected:
	void SetUp() override { register_global_constants(); }
	void TearDown() override { unregister_global_constants(); }

	// Searches from the start and returns the position of the first match by text, or -1 if the
	// name is absent, which the letter check at the end relies on.
	static int index_of(const char *p_name) {
		for (int i = 0; i < global_constant_count(); i++) {
			if (strcmp(global_constant_name(i), p_name) == 0) {
				return i;
			}
		}
		return -1;
	}
};

} // namespace

// Uses a plain TEST because the fixture would have filled the table before the first check could
// see it empty.
TEST(GlobalConstants, EmptyBeforeRegistrationAndAfterTeardown) {
	EXPECT_EQ(global_constant_count(), 0);
	register_global_constants();
	EXPECT_EQ(global_constant_count(), 519);
	unregister_global_constants();
	EXPECT_EQ(global_constant_count(), 0);
}

TEST_F(GlobalConstantsTest, OrderIsPinned) {
	ASSERT_EQ(global_constant_count(), 519);
	struct Case {
		int position;
		const char *name;
		int value;
	};
	// Many entries sit at the edges of a group, so an insertion or removal shows up as a shift.
	// One extra constant before position 16, for example, would leave SPKEY at 17, where
	// KEY_ESCAPE is expected. From KEY_ESCAPE at 17 to KEY_F16 at 59, position and value both
	// advance by 42.
	const Case cases[] = {
		{ 0, "MARGIN_LEFT", 0 },
		{ 7, "CORNER_BOTTOM_LEFT", 3 },
		{ 8, "VERTICAL", 1 }, // vertical before horizontal
		{ 9, "HORIZONTAL", 0 },
		{ 16, "SPKEY", 16777216 },
		{ 17, "KEY_ESCAPE", 16777217 },
		{ 59, "KEY_F16", 16777259 },
		{ 60, "KEY_KP_MULTIPLY", 16777216 + 0x81 },
		{ 74, "KEY_KP_9", 16777216 + 0x8F },
		{ 75, "KEY_SUPER_L", 16777216 + 0x2C },
		{ 83, "KEY_BACK", 16777216 + 0x40 },
		{ 122, "KEY_LAUNCHF", 16777216 + 0x67 },
		{ 123, "KEY_UNKNOWN", 33554431 },
		{ 124, "KEY_SPACE", 32 },
		{ 157, "KEY_A", 65 },
		{ 257, "KEY_DIVISION", 247 },
		{ 258, "KEY_YDIAERESIS", 255 },
		{ 259, "KEY_CODE_MASK", 33554431 },
		{ 260, "KEY_MODIFIER_MASK", -16777216 },
		{ 261, "KEY_MASK_SHIFT", 33554432 },
		{ 267, "KEY_MASK_GROUP_SWITCH", 1073741824 },
		{ 268, "BUTTON_LEFT", 1 },
		{ 281, "BUTTON_MASK_XBUTTON2", 256 },
		{ 282, "JOY_INVALID_OPTION", -1 },
		{ 305, "JOY_BUTTON_MAX", 22 },
		{ 363, "JOY_OPENVR_TOUCHPADY", 1 },
		{ 364, "MIDI_MESSAGE_NOTE_OFF", 8 },
		{ 370, "MIDI_MESSAGE_PITCH_BEND", 14 },
		{ 371, "OK", 0 },
		{ 419, "ERR_PRINTER_ON_FIRE", 48 },
		{ 420, "PROPERTY_HINT_NONE", 0 },
		{ 426, "PROPERTY_HINT_KEY_ACCEL", 7 },
		{ 441, "PROPERTY_HINT_IMAGE_COMPRESS_LOSSLESS", 22 },
		{ 442, "PROPERTY_USAGE_STORAGE", 1 },
		{ 451, "PROPERTY_USAGE_NO_INSTANCE_STATE", 2048 },
		{ 456, "PROPERTY_USAGE_NOEDITOR", 5 },
		{ 457, "METHOD_FLAG_NORMAL", 1 },
		{ 464, "METHOD_FLAGS_DEFAULT", 1 },
		{ 465, "TYPE_NIL", 0 },
		{ 492, "TYPE_MAX", 27 },
		{ 493, "OP_EQUAL", 0 },
		{ 518, "OP_MAX", 25 },
	};
	for (const Case &c : cases) {
		// Adds the position to any failure message, since the checks in the loop share the same
		// source lines.
		SCOPED_TRACE(c.position);
		EXPECT_STREQ(global_constant_name(c.position), c.name);
		EXPECT_EQ(global_constant_value(c.position), c.value);
	}
}

TEST_F(GlobalConstantsTest, NamesAreUniqueAndValuesMatchTheEngine) {
	std::set<std::string> names;
	for (int i = 0; i < global_constant_count(); i++) {
		names.insert(global_constant_name(i));
	}
	// The set drops duplicates, so reaching the full count means that no name occurs twice. Values
	// may repeat: KEY_UNKNOWN and KEY_CODE_MASK are both 33554431.
	EXPECT_EQ(names.size(), 519u);

	// The two names must be aliases, and the next check fixes the shared value at 1 << 28.
	EXPECT_EQ(global_constant_value(index_of("KEY_MASK_CMD")), global_constant_value(index_of("KEY_MASK_CTRL")));
	EXPECT_EQ(global_constant_value(index_of("KEY_MASK_CTRL")), 268435456);
	// The tables scripts see must agree with the ones native code uses.
	EXPECT_EQ(global_constant_value(index_of("ERR_BUSY")), ERR_BUSY);
	EXPECT_EQ(global_constant_value(index_of("ERR_PRINTER_ON_FIRE")), ERR_PRINTER_ON_FIRE);
	EXPECT_EQ(global_constant_value(index_of("TYPE_OBJECT")), Variant::OBJECT);
	EXPECT_EQ(global_constant_value(index_of("TYPE_MAX")), Variant::VARIANT_MAX);
	EXPECT_EQ(global_constant_value(index_of("OP_IN")), Variant::OP_IN);
	EXPECT_EQ(global_constant_value(index_of("OP_MAX")), Variant::OP_MAX);
	EXPECT_EQ(global_constant_value(index_of("PROPERTY_USAGE_CATEGORY")), PROPERTY_USAGE_CATEGORY);
	EXPECT_EQ(global_constant_value(index_of("PROPERTY_USAGE_DEFAULT")), PROPERTY_USAGE_DEFAULT);

	// Hint 6 and the usage bits 512 and 1024 have no constant.
	for (int i = 420; i <= 441; i++) {
		// Positions 420 to 441 are the hint constants, as pinned in the order test. They are 22
		// entries with values running from 0 to 22, which leaves room for one gap. These bounds
		// must move with the table.
		EXPECT_NE(global_constant_value(i), 6) << global_constant_name(i);
	}
	for (int i = 442; i <= 456; i++) {
		// Compares whole values and does not test bits, so it rules out a constant for the single
		// flag, not a combination that contains it.
		EXPECT_NE(global_constant_value(i), 512) << global_constant_name(i);
		EXPECT_NE(global_constant_value(i), 1024) << global_constant_name(i);
	}
	// No constants for lower-case letters.
	EXPECT_EQ(index_of("KEY_a"), -1);
}

TEST_F(GlobalConstantsTest, BadIndexIsReported) {
	ReportCapture capture;
	// Valid positions are 0 to 518, so -1 and 519 are the nearest bad ones on either side. A value
	// of 0 is also legitimate, as for OK, so only the report tells failure apart.
	EXPECT_EQ(global_constant_name(-1), nullptr);
	EXPECT_EQ(global_constant_value(519), 0);
	EXPECT_EQ(capture.count(), 2u);
	// A second registration would double the table; it is refused.
	register_global_constants();
	EXPECT_EQ(global_constant_count(), 519);
	// The refusal adds a third report to the two from the bad positions, and the fixture can still
	// empty the table normally.
	EXPECT_EQ(capture.count(), 3u);
}
