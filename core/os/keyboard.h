#ifndef ZARVO_KEYBOARD_H
#define ZARVO_KEYBOARD_H

// Key codes and their names. A key code is an unsigned 32-bit value: the low 25 bits are
// the key (a Latin-1 code point, or SPKEY plus a number for keys without a character) and
// the bits above them are the modifiers held with it.

#include "core/typedefs.h"

class String;

enum {
	SPKEY = 1 << 24,
};

enum KeyList {
	KEY_ESCAPE = SPKEY | 0x01,
	KEY_TAB = SPKEY | 0x02,
	KEY_ENTER = SPKEY | 0x05,
	KEY_KP_ENTER = SPKEY | 0x06,
	KEY_HOME = SPKEY | 0x0D,
	KEY_END = SPKEY | 0x0E,
	KEY_LEFT = SPKEY | 0x0F,
	KEY_UP = SPKEY | 0x10,
	KEY_RIGHT = SPKEY | 0x11,
	KEY_DOWN = SPKEY | 0x12,
	KEY_PAGEUP = SPKEY | 0x13,
	KEY_PAGEDOWN = SPKEY | 0x14,
	KEY_SHIFT = SPKEY | 0x15,
	KEY_CONTROL = SPKEY | 0x16,
	KEY_META = SPKEY | 0x17,
	KEY_ALT = SPKEY | 0x18,
	KEY_UNKNOWN = 0x1FFFFFF,
	KEY_SPACE = 0x20,
};

enum KeyModifierMask : uint32_t {
	KEY_CODE_MASK = 0x1FFFFFF,
	KEY_MODIFIER_MASK = 0xFF000000u,
	KEY_MASK_SHIFT = 1 << 25,
	KEY_MASK_ALT = 1 << 26,
	KEY_MASK_META = 1 << 27,
	KEY_MASK_CTRL = 1 << 28,
	KEY_MASK_CMD = KEY_MASK_CTRL,
	KEY_MASK_KPAD = 1 << 29,
	KEY_MASK_GROUP_SWITCH = 1 << 30,
};

// The named keys, in the table's fixed order (the first entry is "Escape").
struct KeyName {
	uint32_t code;
	const char *name;
};
int keycode_name_count();
const KeyName &keycode_name_at(int p_index);

// The table's name of a key (modifier bits ignored), or an empty string.
String keycode_get_name(uint32_t p_code);
// The code of the first table entry whose name equals p_name ignoring case, or 0.
uint32_t find_keycode(const String &p_name);
// "Shift+", "Alt+", "Control+", "Meta+" for the modifier bits that are set, in that order,
// then the key's table name, or the character itself when the table has none (nothing for
// code 0).
String key_code_to_text(uint32_t p_code);

#endif // ZARVO_KEYBOARD_H
