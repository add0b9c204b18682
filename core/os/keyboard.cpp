#include "core/os/keyboard.h"

#include "core/ustring.h"

static const KeyName key_names[] = {
#include "core/os/keyboard_names.inc"
};

static constexpr int KEY_NAME_COUNT = int(sizeof(key_names) / sizeof(key_names[0]));

int keycode_name_count() {
	return KEY_NAME_COUNT;
}

const KeyName &keycode_name_at(int p_index) {
	return key_names[p_index];
}

String keycode_get_name(uint32_t p_code) {
	const uint32_t code = p_code & KEY_CODE_MASK;
	for (int i = 0; i < KEY_NAME_COUNT; i++) {
		if (key_names[i].code == code) {
			return String(key_names[i].name);
		}
	}
	return String();
}

uint32_t find_keycode(const String &p_name) {
	for (int i = 0; i < KEY_NAME_COUNT; i++) {
		if (p_name.nocasecmp_to(String(key_names[i].name)) == 0) {
			return key_names[i].code;
		}
	}
	return 0;
}

String key_code_to_text(uint32_t p_code) {
	String text;
	if (p_code & KEY_MASK_SHIFT) {
		text += keycode_get_name(KEY_SHIFT) + "+";
	}
	if (p_code & KEY_MASK_ALT) {
		text += keycode_get_name(KEY_ALT) + "+";
	}
	if (p_code & KEY_MASK_CTRL) {
		text += keycode_get_name(KEY_CONTROL) + "+";
	}
	if (p_code & KEY_MASK_META) {
		text += keycode_get_name(KEY_META) + "+";
	}
	const String name = keycode_get_name(p_code);
	if (!name.empty()) {
		return text + name;
	}
	const uint32_t code = p_code & KEY_CODE_MASK;
	if (code != 0) {
		text += String::chr(CharType(code));
	}
	return text;
}
