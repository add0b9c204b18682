/*
 * Holds named integer constants as one table in a fixed order and answers questions about it by
 * index. Registration fills the table in a single pass, group after group; the readers then give
 * the count, and a name or a value for an index below that count. Unregistration empties the
 * table, after which it can be filled again. All of them share one list without a lock, so filling
 * or emptying it must not overlap with reading on another thread. Values repeat between groups, so
 * a value alone does not lead back to one name.
 */
#include "core/global_constants.h"

#include "core/error_list.h"
#include "core/error_macros.h"
#include "core/vector.h"

namespace {

// One row of the table; its position is the index the readers take.
struct GlobalConstantEntry {
	// Points to static text: never copied or freed.
	const char *name = nullptr;
	// Signed, so a constant that uses bit 31 is negative, as KEY_MODIFIER_MASK shows.
	int32_t value = 0;
};

// Built on the first call and shared by later ones, so the table does not depend on the order in
// which static objects of different source files are set up.
Vector<GlobalConstantEntry> &global_constants() {
	static Vector<GlobalConstantEntry> table;
	return table;
}

// A row that cannot be stored is reported and left out while registration goes on, and the rows
// after it then stand one index lower.
void add(Vector<GlobalConstantEntry> &r_list, const char *p_name, int32_t p_value) {
	GlobalConstantEntry entry;
	entry.name = p_name;
	entry.value = p_value;
	// The answer of push_back is taken as a failure flag: true means the row was not stored.
	ERR_FAIL_COND(r_list.push_back(entry));
}

// Special keys are this bit plus a small number; character keys are their Latin-1 code.
constexpr int32_t SPKEY = 1 << 24;

} // namespace

// The order of the calls sets each constant's index, so a row inserted in the middle moves all
// rows after it. Callers should find a constant by its name and not remember its index.
void register_global_constants() {
	Vector<GlobalConstantEntry> &list = global_constants();
	// A second call without unregister_global_constants in between would append the names again;
	// it is reported and changes nothing.
	ERR_FAIL_COND(list.size() != 0);

	// Margins and corners.
	add(list, "MARGIN_LEFT", 0);
	// Margins run left, top, right, bottom, so opposite sides differ by 2.
	add(list, "MARGIN_TOP", 1);
	add(list, "MARGIN_RIGHT", 2);
	add(list, "MARGIN_BOTTOM", 3);
	// Corners run clockwise from the top left, so 2 is the bottom right and not the bottom left.
	add(list, "CORNER_TOP_LEFT", 0);
	add(list, "CORNER_TOP_RIGHT", 1);
	add(list, "CORNER_BOTTOM_RIGHT", 2);
	add(list, "CORNER_BOTTOM_LEFT", 3);

	// Orientations and alignments.
	add(list, "VERTICAL", 1);
	// Stands second though its value is 0: table order and numeric order are independent.
	add(list, "HORIZONTAL", 0);
	add(list, "HALIGN_LEFT", 0);
	add(list, "HALIGN_CENTER", 1);
	add(list, "HALIGN_RIGHT", 2);
	// The vertical alignments count from 0 again, so VALIGN_TOP equals HALIGN_LEFT and only the
	// place of use tells them apart.
	add(list, "VALIGN_TOP", 0);
	add(list, "VALIGN_CENTER", 1);
	add(list, "VALIGN_BOTTOM", 2);

	// Key codes: special keys carry the SPKEY bit, character keys their Latin-1 code.
	add(list, "SPKEY", SPKEY);
	// SPKEY is 16777216, so this key is 16777217. The bit keeps special keys clear of the Latin-1
	// codes, which end at 255.
	add(list, "KEY_ESCAPE", SPKEY | 0x01);
	add(list, "KEY_TAB", SPKEY | 0x02);
	add(list, "KEY_BACKTAB", SPKEY | 0x03);
	add(list, "KEY_BACKSPACE", SPKEY | 0x04);
	add(list, "KEY_ENTER", SPKEY | 0x05);
	add(list, "KEY_KP_ENTER", SPKEY | 0x06);
	add(list, "KEY_INSERT", SPKEY | 0x07);
	add(list, "KEY_DELETE", SPKEY | 0x08);
	add(list, "KEY_PAUSE", SPKEY | 0x09);
	add(list, "KEY_PRINT", SPKEY | 0x0A);
	add(list, "KEY_SYSREQ", SPKEY | 0x0B);
	add(list, "KEY_CLEAR", SPKEY | 0x0C);
	add(list, "KEY_HOME", SPKEY | 0x0D);
	add(list, "KEY_END", SPKEY | 0x0E);
	add(list, "KEY_LEFT", SPKEY | 0x0F);
	add(list, "KEY_UP", SPKEY | 0x10);
	add(list, "KEY_RIGHT", SPKEY | 0x11);
	add(list, "KEY_DOWN", SPKEY | 0x12);
	add(list, "KEY_PAGEUP", SPKEY | 0x13);
	add(list, "KEY_PAGEDOWN", SPKEY | 0x14);
	add(list, "KEY_SHIFT", SPKEY | 0x15);
	add(list, "KEY_CONTROL", SPKEY | 0x16);
	add(list, "KEY_META", SPKEY | 0x17);
	add(list, "KEY_ALT", SPKEY | 0x18);
	add(list, "KEY_CAPSLOCK", SPKEY | 0x19);
	add(list, "KEY_NUMLOCK", SPKEY | 0x1A);
	add(list, "KEY_SCROLLLOCK", SPKEY | 0x1B);
	// F1 to F16 are consecutive: function key n is SPKEY | (0x1B + n), so F12 is 0x1B + 12 = 0x27.
	add(list, "KEY_F1", SPKEY | 0x1C);
	add(list, "KEY_F2", SPKEY | 0x1D);
	add(list, "KEY_F3", SPKEY | 0x1E);
	add(list, "KEY_F4", SPKEY | 0x1F);
	add(list, "KEY_F5", SPKEY | 0x20);
	add(list, "KEY_F6", SPKEY | 0x21);
	add(list, "KEY_F7", SPKEY | 0x22);
	add(list, "KEY_F8", SPKEY | 0x23);
	add(list, "KEY_F9", SPKEY | 0x24);
	add(list, "KEY_F10", SPKEY | 0x25);
	add(list, "KEY_F11", SPKEY | 0x26);
	add(list, "KEY_F12", SPKEY | 0x27);
	add(list, "KEY_F13", SPKEY | 0x28);
	add(list, "KEY_F14", SPKEY | 0x29);
	add(list, "KEY_F15", SPKEY | 0x2A);
	add(list, "KEY_F16", SPKEY | 0x2B);
	// The keypad keys jump to 0x81 and stand before the keys from 0x2C on, so the list is not
	// sorted by code.
	add(list, "KEY_KP_MULTIPLY", SPKEY | 0x81);
	add(list, "KEY_KP_DIVIDE", SPKEY | 0x82);
	add(list, "KEY_KP_SUBTRACT", SPKEY | 0x83);
	add(list, "KEY_KP_PERIOD", SPKEY | 0x84);
	add(list, "KEY_KP_ADD", SPKEY | 0x85);
	// Keypad digit n is SPKEY | (0x86 + n): 7 gives 0x8D. These codes differ from the KEY_0 to
	// KEY_9 codes, so code that accepts digits has to test both ranges.
	add(list, "KEY_KP_0", SPKEY | 0x86);
	add(list, "KEY_KP_1", SPKEY | 0x87);
	add(list, "KEY_KP_2", SPKEY | 0x88);
	add(list, "KEY_KP_3", SPKEY | 0x89);
	add(list, "KEY_KP_4", SPKEY | 0x8A);
	add(list, "KEY_KP_5", SPKEY | 0x8B);
	add(list, "KEY_KP_6", SPKEY | 0x8C);
	add(list, "KEY_KP_7", SPKEY | 0x8D);
	add(list, "KEY_KP_8", SPKEY | 0x8E);
	add(list, "KEY_KP_9", SPKEY | 0x8F);
	// Takes 0x2C, the number right after KEY_F16, so the run of function keys cannot be continued
	// in sequence.
	add(list, "KEY_SUPER_L", SPKEY | 0x2C);
	add(list, "KEY_SUPER_R", SPKEY | 0x2D);
	add(list, "KEY_MENU", SPKEY | 0x2E);
	add(list, "KEY_HYPER_L", SPKEY | 0x2F);
	add(list, "KEY_HYPER_R", SPKEY | 0x30);
	add(list, "KEY_HELP", SPKEY | 0x31);
	add(list, "KEY_DIRECTION_L", SPKEY | 0x32);
	add(list, "KEY_DIRECTION_R", SPKEY | 0x33);
	// Starts a new block at 0x40; the numbers 0x34 to 0x3F have no constant in this table.
	add(list, "KEY_BACK", SPKEY | 0x40);
	add(list, "KEY_FORWARD", SPKEY | 0x41);
	add(list, "KEY_STOP", SPKEY | 0x42);
	add(list, "KEY_REFRESH", SPKEY | 0x43);
	add(list, "KEY_VOLUMEDOWN", SPKEY | 0x44);
	add(list, "KEY_VOLUMEMUTE", SPKEY | 0x45);
	add(list, "KEY_VOLUMEUP", SPKEY | 0x46);
	add(list, "KEY_BASSBOOST", SPKEY | 0x47);
	add(list, "KEY_BASSUP", SPKEY | 0x48);
	add(list, "KEY_BASSDOWN", SPKEY | 0x49);
	add(list, "KEY_TREBLEUP", SPKEY | 0x4A);
	add(list, "KEY_TREBLEDOWN", SPKEY | 0x4B);
	add(list, "KEY_MEDIAPLAY", SPKEY | 0x4C);
	add(list, "KEY_MEDIASTOP", SPKEY | 0x4D);
	add(list, "KEY_MEDIAPREVIOUS", SPKEY | 0x4E);
	add(list, "KEY_MEDIANEXT", SPKEY | 0x4F);
	add(list, "KEY_MEDIARECORD", SPKEY | 0x50);
	add(list, "KEY_HOMEPAGE", SPKEY | 0x51);
	add(list, "KEY_FAVORITES", SPKEY | 0x52);
	add(list, "KEY_SEARCH", SPKEY | 0x53);
	add(list, "KEY_STANDBY", SPKEY | 0x54);
	add(list, "KEY_OPENURL", SPKEY | 0x55);
	// The sixteen launch keys end in a hexadecimal digit that is added to 0x58: KEY_LAUNCHA is
	// 0x58 + 10 = 0x62 and KEY_LAUNCHF is 0x67.
	add(list, "KEY_LAUNCHMAIL", SPKEY | 0x56);
	add(list, "KEY_LAUNCHMEDIA", SPKEY | 0x57);
	add(list, "KEY_LAUNCH0", SPKEY | 0x58);
	add(list, "KEY_LAUNCH1", SPKEY | 0x59);
	add(list, "KEY_LAUNCH2", SPKEY | 0x5A);
	add(list, "KEY_LAUNCH3", SPKEY | 0x5B);
	add(list, "KEY_LAUNCH4", SPKEY | 0x5C);
	add(list, "KEY_LAUNCH5", SPKEY | 0x5D);
	add(list, "KEY_LAUNCH6", SPKEY | 0x5E);
	add(list, "KEY_LAUNCH7", SPKEY | 0x5F);
	add(list, "KEY_LAUNCH8", SPKEY | 0x60);
	add(list, "KEY_LAUNCH9", SPKEY | 0x61);
	add(list, "KEY_LAUNCHA", SPKEY | 0x62);
	add(list, "KEY_LAUNCHB", SPKEY | 0x63);
	add(list, "KEY_LAUNCHC", SPKEY | 0x64);
	add(list, "KEY_LAUNCHD", SPKEY | 0x65);
	add(list, "KEY_LAUNCHE", SPKEY | 0x66);
	add(list, "KEY_LAUNCHF", SPKEY | 0x67);
	// Has all 25 low bits set, the same value as KEY_CODE_MASK, so masking a key with
	// KEY_CODE_MASK leaves it unchanged.
	add(list, "KEY_UNKNOWN", 0x1FFFFFF);
	// From here on the codes are plain character codes without the SPKEY bit.
	add(list, "KEY_SPACE", 32);
	add(list, "KEY_EXCLAM", 33);
	add(list, "KEY_QUOTEDBL", 34);
	add(list, "KEY_NUMBERSIGN", 35);
	add(list, "KEY_DOLLAR", 36);
	add(list, "KEY_PERCENT", 37);
	add(list, "KEY_AMPERSAND", 38);
	add(list, "KEY_APOSTROPHE", 39);
	add(list, "KEY_PARENLEFT", 40);
	add(list, "KEY_PARENRIGHT", 41);
	add(list, "KEY_ASTERISK", 42);
	add(list, "KEY_PLUS", 43);
	add(list, "KEY_COMMA", 44);
	add(list, "KEY_MINUS", 45);
	add(list, "KEY_PERIOD", 46);
	add(list, "KEY_SLASH", 47);
	// Digit n is 48 + n, the code of its character, so KEY_7 is 55.
	add(list, "KEY_0", 48);
	add(list, "KEY_1", 49);
	add(list, "KEY_2", 50);
	add(list, "KEY_3", 51);
	add(list, "KEY_4", 52);
	add(list, "KEY_5", 53);
	add(list, "KEY_6", 54);
	add(list, "KEY_7", 55);
	add(list, "KEY_8", 56);
	add(list, "KEY_9", 57);
	add(list, "KEY_COLON", 58);
	add(list, "KEY_SEMICOLON", 59);
	add(list, "KEY_LESS", 60);
	add(list, "KEY_EQUAL", 61);
	add(list, "KEY_GREATER", 62);
	add(list, "KEY_QUESTION", 63);
	add(list, "KEY_AT", 64);
	// Letters carry the code of the upper-case character, from 65 for A to 90 for Z, whether or
	// not shift is held; shift has a mask of its own.
	add(list, "KEY_A", 65);
	add(list, "KEY_B", 66);
	add(list, "KEY_C", 67);
	add(list, "KEY_D", 68);
	add(list, "KEY_E", 69);
	add(list, "KEY_F", 70);
	add(list, "KEY_G", 71);
	add(list, "KEY_H", 72);
	add(list, "KEY_I", 73);
	add(list, "KEY_J", 74);
	add(list, "KEY_K", 75);
	add(list, "KEY_L", 76);
	add(list, "KEY_M", 77);
	add(list, "KEY_N", 78);
	add(list, "KEY_O", 79);
	add(list, "KEY_P", 80);
	add(list, "KEY_Q", 81);
	add(list, "KEY_R", 82);
	add(list, "KEY_S", 83);
	add(list, "KEY_T", 84);
	add(list, "KEY_U", 85);
	add(list, "KEY_V", 86);
	add(list, "KEY_W", 87);
	add(list, "KEY_X", 88);
	add(list, "KEY_Y", 89);
	add(list, "KEY_Z", 90);
	add(list, "KEY_BRACKETLEFT", 91);
	add(list, "KEY_BACKSLASH", 92);
	add(list, "KEY_BRACKETRIGHT", 93);
	add(list, "KEY_ASCIICIRCUM", 94);
	add(list, "KEY_UNDERSCORE", 95);
	add(list, "KEY_QUOTELEFT", 96);
	// Codes 97 to 122, the lower-case letters, have no constant, so a lower-case character must be
	// turned to upper case before it is compared with a key.
	add(list, "KEY_BRACELEFT", 123);
	add(list, "KEY_BAR", 124);
	add(list, "KEY_BRACERIGHT", 125);
	add(list, "KEY_ASCIITILDE", 126);
	// Resumes at 160, since 127 to 159 are control codes in Latin-1.
	add(list, "KEY_NOBREAKSPACE", 160);
	add(list, "KEY_EXCLAMDOWN", 161);
	add(list, "KEY_CENT", 162);
	add(list, "KEY_STERLING", 163);
	add(list, "KEY_CURRENCY", 164);
	add(list, "KEY_YEN", 165);
	add(list, "KEY_BROKENBAR", 166);
	add(list, "KEY_SECTION", 167);
	add(list, "KEY_DIAERESIS", 168);
	add(list, "KEY_COPYRIGHT", 169);
	add(list, "KEY_ORDFEMININE", 170);
	add(list, "KEY_GUILLEMOTLEFT", 171);
	add(list, "KEY_NOTSIGN", 172);
	add(list, "KEY_HYPHEN", 173);
	add(list, "KEY_REGISTERED", 174);
	add(list, "KEY_MACRON", 175);
	add(list, "KEY_DEGREE", 176);
	add(list, "KEY_PLUSMINUS", 177);
	add(list, "KEY_TWOSUPERIOR", 178);
	add(list, "KEY_THREESUPERIOR", 179);
	add(list, "KEY_ACUTE", 180);
	add(list, "KEY_MU", 181);
	add(list, "KEY_PARAGRAPH", 182);
	add(list, "KEY_PERIODCENTERED", 183);
	add(list, "KEY_CEDILLA", 184);
	add(list, "KEY_ONESUPERIOR", 185);
	add(list, "KEY_MASCULINE", 186);
	add(list, "KEY_GUILLEMOTRIGHT", 187);
	add(list, "KEY_ONEQUARTER", 188);
	add(list, "KEY_ONEHALF", 189);
	add(list, "KEY_THREEQUARTERS", 190);
	add(list, "KEY_QUESTIONDOWN", 191);
	add(list, "KEY_AGRAVE", 192);
	add(list, "KEY_AACUTE", 193);
	add(list, "KEY_ACIRCUMFLEX", 194);
	add(list, "KEY_ATILDE", 195);
	add(list, "KEY_ADIAERESIS", 196);
	add(list, "KEY_ARING", 197);
	add(list, "KEY_AE", 198);
	add(list, "KEY_CCEDILLA", 199);
	add(list, "KEY_EGRAVE", 200);
	add(list, "KEY_EACUTE", 201);
	add(list, "KEY_ECIRCUMFLEX", 202);
	add(list, "KEY_EDIAERESIS", 203);
	add(list, "KEY_IGRAVE", 204);
	add(list, "KEY_IACUTE", 205);
	add(list, "KEY_ICIRCUMFLEX", 206);
	add(list, "KEY_IDIAERESIS", 207);
	add(list, "KEY_ETH", 208);
	add(list, "KEY_NTILDE", 209);
	add(list, "KEY_OGRAVE", 210);
	add(list, "KEY_OACUTE", 211);
	add(list, "KEY_OCIRCUMFLEX", 212);
	add(list, "KEY_OTILDE", 213);
	add(list, "KEY_ODIAERESIS", 214);
	add(list, "KEY_MULTIPLY", 215);
	add(list, "KEY_OOBLIQUE", 216);
	add(list, "KEY_UGRAVE", 217);
	add(list, "KEY_UACUTE", 218);
	add(list, "KEY_UCIRCUMFLEX", 219);
	add(list, "KEY_UDIAERESIS", 220);
	add(list, "KEY_YACUTE", 221);
	add(list, "KEY_THORN", 222);
	add(list, "KEY_SSHARP", 223);
	// Among the codes from 224 up, only 247 and 255 are listed. The others are lower-case forms of
	// letters already listed between 192 and 222; the capital of 255 lies outside Latin-1.
	add(list, "KEY_DIVISION", 247);
	add(list, "KEY_YDIAERESIS", 255);
	// Covers bits 0 to 24, so it keeps the SPKEY bit: a special key stays special after the
	// modifiers are masked off.
	add(list, "KEY_CODE_MASK", 0x1FFFFFF);
	// Covers bits 24 to 31 and is stored as -16777216, since 0xFF000000 does not fit a positive
	// 32-bit integer. Bit 24, the SPKEY bit, lies in this mask and in KEY_CODE_MASK, so a special
	// key gives a nonzero result here even without a modifier.
	add(list, "KEY_MODIFIER_MASK", int32_t(0xFF000000u));

	// Key modifier masks.
	add(list, "KEY_MASK_SHIFT", 1 << 25);
	// Each modifier is one bit above the key code, so they combine by OR: KEY_MASK_CTRL | KEY_S is
	// 268435456 + 83 = 268435539, and KEY_CODE_MASK brings back 83.
	add(list, "KEY_MASK_ALT", 1 << 26);
	add(list, "KEY_MASK_META", 1 << 27);
	add(list, "KEY_MASK_CTRL", 1 << 28);
	// Shares bit 28 with KEY_MASK_CTRL, so a test for either one matches both.
	add(list, "KEY_MASK_CMD", 1 << 28);
	add(list, "KEY_MASK_KPAD", 1 << 29);
	// The highest single modifier bit in the table; the next, bit 31, would be the sign bit.
	add(list, "KEY_MASK_GROUP_SWITCH", 1 << 30);

	// Mouse buttons and button masks.
	add(list, "BUTTON_LEFT", 1);
	add(list, "BUTTON_RIGHT", 2);
	add(list, "BUTTON_MIDDLE", 3);
	// The extra buttons come after the wheel, which takes the numbers 4 to 7.
	add(list, "BUTTON_XBUTTON1", 8);
	add(list, "BUTTON_XBUTTON2", 9);
	add(list, "BUTTON_WHEEL_UP", 4);
	add(list, "BUTTON_WHEEL_DOWN", 5);
	add(list, "BUTTON_WHEEL_LEFT", 6);
	add(list, "BUTTON_WHEEL_RIGHT", 7);
	// The mask for button n is 1 << (n - 1): the middle button, 3, gives 4, and BUTTON_XBUTTON1,
	// 8, gives 128. By the same rule the wheel buttons would take 8 to 64, which have no
	// constants. A button number must not be used as a mask: BUTTON_MIDDLE, 3, has the bits of
	// left and right.
	add(list, "BUTTON_MASK_LEFT", 1);
	add(list, "BUTTON_MASK_RIGHT", 2);
	add(list, "BUTTON_MASK_MIDDLE", 4);
	add(list, "BUTTON_MASK_XBUTTON1", 128);
	add(list, "BUTTON_MASK_XBUTTON2", 256);

	// Joypad buttons and axes.
	add(list, "JOY_INVALID_OPTION", -1);
	add(list, "JOY_BUTTON_0", 0);
	add(list, "JOY_BUTTON_1", 1);
	add(list, "JOY_BUTTON_2", 2);
	add(list, "JOY_BUTTON_3", 3);
	add(list, "JOY_BUTTON_4", 4);
	add(list, "JOY_BUTTON_5", 5);
	add(list, "JOY_BUTTON_6", 6);
	add(list, "JOY_BUTTON_7", 7);
	add(list, "JOY_BUTTON_8", 8);
	add(list, "JOY_BUTTON_9", 9);
	add(list, "JOY_BUTTON_10", 10);
	add(list, "JOY_BUTTON_11", 11);
	add(list, "JOY_BUTTON_12", 12);
	add(list, "JOY_BUTTON_13", 13);
	add(list, "JOY_BUTTON_14", 14);
	add(list, "JOY_BUTTON_15", 15);
	add(list, "JOY_BUTTON_16", 16);
	add(list, "JOY_BUTTON_17", 17);
	add(list, "JOY_BUTTON_18", 18);
	add(list, "JOY_BUTTON_19", 19);
	add(list, "JOY_BUTTON_20", 20);
	add(list, "JOY_BUTTON_21", 21);
	// One more than the last button, 21, so it serves as a count and as an upper bound, not as a
	// button.
	add(list, "JOY_BUTTON_MAX", 22);
	// The names below are aliases for the numbered buttons, by controller family: JOY_SONY_CIRCLE,
	// JOY_XBOX_B and JOY_DS_A are all button 1.
	add(list, "JOY_SONY_CIRCLE", 1);
	add(list, "JOY_SONY_X", 0);
	add(list, "JOY_SONY_SQUARE", 2);
	add(list, "JOY_SONY_TRIANGLE", 3);
	add(list, "JOY_XBOX_B", 1);
	add(list, "JOY_XBOX_A", 0);
	add(list, "JOY_XBOX_X", 2);
	add(list, "JOY_XBOX_Y", 3);
	// The same letter does not mean the same number across families: JOY_XBOX_A is 0 and JOY_DS_A
	// is 1, while X and Y trade 2 and 3.
	add(list, "JOY_DS_A", 1);
	add(list, "JOY_DS_B", 0);
	add(list, "JOY_DS_X", 3);
	add(list, "JOY_DS_Y", 2);
	add(list, "JOY_VR_GRIP", 2);
	// The pad and the trigger share 14 and 15 with JOY_DPAD_LEFT and JOY_DPAD_RIGHT, so the number
	// alone does not tell which device sent it.
	add(list, "JOY_VR_PAD", 14);
	add(list, "JOY_VR_TRIGGER", 15);
	add(list, "JOY_OCULUS_AX", 7);
	add(list, "JOY_OCULUS_BY", 1);
	add(list, "JOY_OCULUS_MENU", 3);
	add(list, "JOY_OPENVR_MENU", 1);
	add(list, "JOY_SELECT", 10);
	add(list, "JOY_START", 11);
	add(list, "JOY_DPAD_UP", 12);
	add(list, "JOY_DPAD_DOWN", 13);
	add(list, "JOY_DPAD_LEFT", 14);
	add(list, "JOY_DPAD_RIGHT", 15);
	add(list, "JOY_MISC1", 16);
	add(list, "JOY_PADDLE1", 17);
	add(list, "JOY_PADDLE2", 18);
	add(list, "JOY_PADDLE3", 19);
	add(list, "JOY_PADDLE4", 20);
	add(list, "JOY_TOUCHPAD", 21);
	// The left side has the even numbers 4, 6 and 8, the right side the odd ones after them, 5, 7
	// and 9.
	add(list, "JOY_L", 4);
	add(list, "JOY_L2", 6);
	add(list, "JOY_L3", 8);
	add(list, "JOY_R", 5);
	add(list, "JOY_R2", 7);
	add(list, "JOY_R3", 9);
	// Axes are numbered apart from buttons: 0 is both JOY_AXIS_0 and JOY_BUTTON_0, so a value
	// makes sense only together with the kind of input.
	add(list, "JOY_AXIS_0", 0);
	add(list, "JOY_AXIS_1", 1);
	add(list, "JOY_AXIS_2", 2);
	add(list, "JOY_AXIS_3", 3);
	add(list, "JOY_AXIS_4", 4);
	add(list, "JOY_AXIS_5", 5);
	add(list, "JOY_AXIS_6", 6);
	add(list, "JOY_AXIS_7", 7);
	add(list, "JOY_AXIS_8", 8);
	add(list, "JOY_AXIS_9", 9);
	// Count of the axes 0 to 9, as JOY_BUTTON_MAX is for buttons.
	add(list, "JOY_AXIS_MAX", 10);
	add(list, "JOY_ANALOG_LX", 0);
	add(list, "JOY_ANALOG_LY", 1);
	add(list, "JOY_ANALOG_RX", 2);
	add(list, "JOY_ANALOG_RY", 3);
	// An axis index, although JOY_L2 has the same number, 6, as a button.
	add(list, "JOY_ANALOG_L2", 6);
	add(list, "JOY_ANALOG_R2", 7);
	add(list, "JOY_VR_ANALOG_TRIGGER", 2);
	add(list, "JOY_VR_ANALOG_GRIP", 4);
	add(list, "JOY_OPENVR_TOUCHPADX", 0);
	add(list, "JOY_OPENVR_TOUCHPADY", 1);

	// MIDI message types: the status nibbles.
	add(list, "MIDI_MESSAGE_NOTE_OFF", 8);
	// The type is the upper half of a MIDI status byte: 0x93 shifted right by 4 gives 9, note on,
	// and the lower half, 3, is the channel.
	add(list, "MIDI_MESSAGE_NOTE_ON", 9);
	add(list, "MIDI_MESSAGE_AFTERTOUCH", 10);
	add(list, "MIDI_MESSAGE_CONTROL_CHANGE", 11);
	add(list, "MIDI_MESSAGE_PROGRAM_CHANGE", 12);
	add(list, "MIDI_MESSAGE_CHANNEL_PRESSURE", 13);
	add(list, "MIDI_MESSAGE_PITCH_BEND", 14);

	// Error codes.
	add(list, "OK", OK);
	// These values are taken from the names in error_list.h, so they follow any renumbering there,
	// while the groups written as plain numbers have to be changed by hand.
	add(list, "FAILED", FAILED);
	add(list, "ERR_UNAVAILABLE", ERR_UNAVAILABLE);
	add(list, "ERR_UNCONFIGURED", ERR_UNCONFIGURED);
	add(list, "ERR_UNAUTHORIZED", ERR_UNAUTHORIZED);
	add(list, "ERR_PARAMETER_RANGE_ERROR", ERR_PARAMETER_RANGE_ERROR);
	add(list, "ERR_OUT_OF_MEMORY", ERR_OUT_OF_MEMORY);
	add(list, "ERR_FILE_NOT_FOUND", ERR_FILE_NOT_FOUND);
	add(list, "ERR_FILE_BAD_DRIVE", ERR_FILE_BAD_DRIVE);
	add(list, "ERR_FILE_BAD_PATH", ERR_FILE_BAD_PATH);
	add(list, "ERR_FILE_NO_PERMISSION", ERR_FILE_NO_PERMISSION);
	add(list, "ERR_FILE_ALREADY_IN_USE", ERR_FILE_ALREADY_IN_USE);
	add(list, "ERR_FILE_CANT_OPEN", ERR_FILE_CANT_OPEN);
	add(list, "ERR_FILE_CANT_WRITE", ERR_FILE_CANT_WRITE);
	add(list, "ERR_FILE_CANT_READ", ERR_FILE_CANT_READ);
	add(list, "ERR_FILE_UNRECOGNIZED", ERR_FILE_UNRECOGNIZED);
	add(list, "ERR_FILE_CORRUPT", ERR_FILE_CORRUPT);
	add(list, "ERR_FILE_MISSING_DEPENDENCIES", ERR_FILE_MISSING_DEPENDENCIES);
	add(list, "ERR_FILE_EOF", ERR_FILE_EOF);
	add(list, "ERR_CANT_OPEN", ERR_CANT_OPEN);
	add(list, "ERR_CANT_CREATE", ERR_CANT_CREATE);
	add(list, "ERR_QUERY_FAILED", ERR_QUERY_FAILED);
	add(list, "ERR_ALREADY_IN_USE", ERR_ALREADY_IN_USE);
	add(list, "ERR_LOCKED", ERR_LOCKED);
	add(list, "ERR_TIMEOUT", ERR_TIMEOUT);
	add(list, "ERR_CANT_CONNECT", ERR_CANT_CONNECT);
	add(list, "ERR_CANT_RESOLVE", ERR_CANT_RESOLVE);
	add(list, "ERR_CONNECTION_ERROR", ERR_CONNECTION_ERROR);
	add(list, "ERR_CANT_ACQUIRE_RESOURCE", ERR_CANT_ACQUIRE_RESOURCE);
	add(list, "ERR_CANT_FORK", ERR_CANT_FORK);
	add(list, "ERR_INVALID_DATA", ERR_INVALID_DATA);
	add(list, "ERR_INVALID_PARAMETER", ERR_INVALID_PARAMETER);
	add(list, "ERR_ALREADY_EXISTS", ERR_ALREADY_EXISTS);
	add(list, "ERR_DOES_NOT_EXIST", ERR_DOES_NOT_EXIST);
	add(list, "ERR_DATABASE_CANT_READ", ERR_DATABASE_CANT_READ);
	add(list, "ERR_DATABASE_CANT_WRITE", ERR_DATABASE_CANT_WRITE);
	add(list, "ERR_COMPILATION_FAILED", ERR_COMPILATION_FAILED);
	add(list, "ERR_METHOD_NOT_FOUND", ERR_METHOD_NOT_FOUND);
	add(list, "ERR_LINK_FAILED", ERR_LINK_FAILED);
	add(list, "ERR_SCRIPT_FAILED", ERR_SCRIPT_FAILED);
	add(list, "ERR_CYCLIC_LINK", ERR_CYCLIC_LINK);
	add(list, "ERR_INVALID_DECLARATION", ERR_INVALID_DECLARATION);
	add(list, "ERR_DUPLICATE_SYMBOL", ERR_DUPLICATE_SYMBOL);
	add(list, "ERR_PARSE_ERROR", ERR_PARSE_ERROR);
	add(list, "ERR_BUSY", ERR_BUSY);
	add(list, "ERR_SKIP", ERR_SKIP);
	add(list, "ERR_HELP", ERR_HELP);
	add(list, "ERR_BUG", ERR_BUG);
	add(list, "ERR_PRINTER_ON_FIRE", ERR_PRINTER_ON_FIRE);

	// Property hints (hint 6 has no constant).
	add(list, "PROPERTY_HINT_NONE", 0);
	// Hints are numbers, not bits, and cannot be combined: 1 | 2 would read as PROPERTY_HINT_ENUM,
	// 3.
	add(list, "PROPERTY_HINT_RANGE", 1);
	add(list, "PROPERTY_HINT_EXP_RANGE", 2);
	add(list, "PROPERTY_HINT_ENUM", 3);
	add(list, "PROPERTY_HINT_EXP_EASING", 4);
	add(list, "PROPERTY_HINT_LENGTH", 5);
	add(list, "PROPERTY_HINT_KEY_ACCEL", 7);
	add(list, "PROPERTY_HINT_FLAGS", 8);
	add(list, "PROPERTY_HINT_LAYERS_2D_RENDER", 9);
	add(list, "PROPERTY_HINT_LAYERS_2D_PHYSICS", 10);
	add(list, "PROPERTY_HINT_LAYERS_3D_RENDER", 11);
	add(list, "PROPERTY_HINT_LAYERS_3D_PHYSICS", 12);
	add(list, "PROPERTY_HINT_FILE", 13);
	add(list, "PROPERTY_HINT_DIR", 14);
	add(list, "PROPERTY_HINT_GLOBAL_FILE", 15);
	add(list, "PROPERTY_HINT_GLOBAL_DIR", 16);
	add(list, "PROPERTY_HINT_RESOURCE_TYPE", 17);
	add(list, "PROPERTY_HINT_MULTILINE_TEXT", 18);
	add(list, "PROPERTY_HINT_PLACEHOLDER_TEXT", 19);
	add(list, "PROPERTY_HINT_COLOR_NO_ALPHA", 20);
	add(list, "PROPERTY_HINT_IMAGE_COMPRESS_LOSSY", 21);
	add(list, "PROPERTY_HINT_IMAGE_COMPRESS_LOSSLESS", 22);

	// Property usage flags (bits 512 and 1024 have none).
	add(list, "PROPERTY_USAGE_STORAGE", 1);
	// Usage flags are single bits and combine by OR, unlike the hints above.
	add(list, "PROPERTY_USAGE_EDITOR", 2);
	add(list, "PROPERTY_USAGE_NETWORK", 4);
	add(list, "PROPERTY_USAGE_EDITOR_HELPER", 8);
	add(list, "PROPERTY_USAGE_CHECKABLE", 16);
	add(list, "PROPERTY_USAGE_CHECKED", 32);
	add(list, "PROPERTY_USAGE_INTERNATIONALIZED", 64);
	add(list, "PROPERTY_USAGE_GROUP", 128);
	add(list, "PROPERTY_USAGE_CATEGORY", 256);
	add(list, "PROPERTY_USAGE_NO_INSTANCE_STATE", 2048);
	add(list, "PROPERTY_USAGE_RESTART_IF_CHANGED", 4096);
	add(list, "PROPERTY_USAGE_SCRIPT_VARIABLE", 8192);
	// Storage, editor and network together: 1 + 2 + 4.
	add(list, "PROPERTY_USAGE_DEFAULT", 7);
	// The default set plus PROPERTY_USAGE_INTERNATIONALIZED: 7 + 64.
	add(list, "PROPERTY_USAGE_DEFAULT_INTL", 71);
	// The default set without the editor bit: 1 + 4.
	add(list, "PROPERTY_USAGE_NOEDITOR", 5);

	// Method flags.
	add(list, "METHOD_FLAG_NORMAL", 1);
	add(list, "METHOD_FLAG_EDITOR", 2);
	add(list, "METHOD_FLAG_NOSCRIPT", 4);
	add(list, "METHOD_FLAG_CONST", 8);
	add(list, "METHOD_FLAG_REVERSE", 16);
	add(list, "METHOD_FLAG_VIRTUAL", 32);
	add(list, "METHOD_FLAG_FROM_SCRIPT", 64);
	// The same value as METHOD_FLAG_NORMAL, so a method with default flags has that bit alone.
	add(list, "METHOD_FLAGS_DEFAULT", 1);

	// Value types.
	add(list, "TYPE_NIL", 0);
	add(list, "TYPE_BOOL", 1);
	add(list, "TYPE_INT", 2);
	add(list, "TYPE_REAL", 3);
	add(list, "TYPE_STRING", 4);
	add(list, "TYPE_VECTOR2", 5);
	add(list, "TYPE_RECT2", 6);
	add(list, "TYPE_VECTOR3", 7);
	add(list, "TYPE_TRANSFORM2D", 8);
	add(list, "TYPE_PLANE", 9);
	add(list, "TYPE_QUAT", 10);
	add(list, "TYPE_AABB", 11);
	add(list, "TYPE_BASIS", 12);
	add(list, "TYPE_TRANSFORM", 13);
	add(list, "TYPE_COLOR", 14);
	add(list, "TYPE_NODE_PATH", 15);
	add(list, "TYPE_RID", 16);
	add(list, "TYPE_OBJECT", 17);
	add(list, "TYPE_DICTIONARY", 18);
	add(list, "TYPE_ARRAY", 19);
	// The packed array types fill 20 to 26 without a gap, so a range test can find them;
	// TYPE_ARRAY, 19, lies just outside.
	add(list, "TYPE_RAW_ARRAY", 20);
	add(list, "TYPE_INT_ARRAY", 21);
	add(list, "TYPE_REAL_ARRAY", 22);
	add(list, "TYPE_STRING_ARRAY", 23);
	add(list, "TYPE_VECTOR2_ARRAY", 24);
	add(list, "TYPE_VECTOR3_ARRAY", 25);
	add(list, "TYPE_COLOR_ARRAY", 26);
	// Number of types, 0 to 26, and not a type itself.
	add(list, "TYPE_MAX", 27);

	// Value operators.
	add(list, "OP_EQUAL", 0);
	add(list, "OP_NOT_EQUAL", 1);
	add(list, "OP_LESS", 2);
	add(list, "OP_LESS_EQUAL", 3);
	add(list, "OP_GREATER", 4);
	add(list, "OP_GREATER_EQUAL", 5);
	add(list, "OP_ADD", 6);
	add(list, "OP_SUBTRACT", 7);
	add(list, "OP_MULTIPLY", 8);
	add(list, "OP_DIVIDE", 9);
	add(list, "OP_NEGATE", 10);
	add(list, "OP_POSITIVE", 11);
	add(list, "OP_MODULE", 12);
	add(list, "OP_STRING_CONCAT", 13);
	add(list, "OP_SHIFT_LEFT", 14);
	add(list, "OP_SHIFT_RIGHT", 15);
	add(list, "OP_BIT_AND", 16);
	add(list, "OP_BIT_OR", 17);
	add(list, "OP_BIT_XOR", 18);
	add(list, "OP_BIT_NEGATE", 19);
	// The logical operators run in the order of the bitwise ones, each 4 higher: OP_BIT_AND is 16
	// and OP_AND is 20, OP_BIT_NEGATE is 19 and OP_NOT is 23.
	add(list, "OP_AND", 20);
	add(list, "OP_OR", 21);
	add(list, "OP_XOR", 22);
	add(list, "OP_NOT", 23);
	add(list, "OP_IN", 24);
	// Number of operators, 0 to 24, for use as a loop bound.
	add(list, "OP_MAX", 25);
}

// Afterwards the count is 0 and the readers refuse every index, until the constants are registered
// again. Names handed out earlier stay readable, since they point to string literals.
void unregister_global_constants() {
	global_constants().clear();
}

// Valid indexes run from 0 to one below this count; before registration it is 0, so a loop over
// the table does nothing.
int global_constant_count() {
	return global_constants().size();
}

// An index out of range is reported and answered with null, so a caller that has not checked it
// against the count must test the result before reading it.
const char *global_constant_name(int p_idx) {
	const Vector<GlobalConstantEntry> &list = global_constants();
	ERR_FAIL_INDEX_V(p_idx, list.size(), nullptr);
	return list[p_idx].name;
}

// The 0 returned for a bad index is also a real value, that of MARGIN_LEFT among others, so the
// result cannot show the failure: check the index against the count first.
int global_constant_value(int p_idx) {
	const Vector<GlobalConstantEntry> &list = global_constants();
	ERR_FAIL_INDEX_V(p_idx, list.size(), 0);
	return list[p_idx].value;
}
