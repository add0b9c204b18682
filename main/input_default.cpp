#include "main/input_default.h"

#include "core/os/os.h"
#include "core/reference.h"

void InputDefault::set_mouse_mode(MouseMode p_mode) {
	ERR_FAIL_INDEX(int(p_mode), 4);
	mouse_mode = p_mode;
}

void InputDefault::set_custom_mouse_cursor(const Ref<Resource> &p_cursor, CursorShape p_shape, const Vector2 &p_hotspot) {
	// A headless platform shows no cursor, so there is nothing to install.
	(void)p_cursor;
	(void)p_hotspot;
	ERR_FAIL_INDEX(int(p_shape), int(CURSOR_MAX));
}

void InputDefault::parse_mapping(const String &p_mapping) {
	if (p_mapping.strip_edges().empty()) {
		return;
	}
	joypad_mappings.push_back(p_mapping);
}

String InputDefault::get_joypad_mapping(int p_index) const {
	ERR_FAIL_INDEX_V(p_index, joypad_mappings.size(), String());
	return joypad_mappings[p_index];
}

InputDefault::InputDefault() {
	OS *os = OS::get_singleton();
	if (!os) {
		return;
	}
	created_usec = os->get_ticks_usec();
	const String env_mapping = os->get_environment("SDL_GAMECONTROLLERCONFIG");
	if (env_mapping.empty()) {
		return;
	}
	const Vector<String> lines = env_mapping.split("\n");
	for (int i = 0; i < lines.size(); i++) {
		if (!lines[i].empty()) {
			parse_mapping(lines[i]);
		}
	}
}
