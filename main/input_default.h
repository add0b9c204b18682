#ifndef ZARVO_INPUT_DEFAULT_H
#define ZARVO_INPUT_DEFAULT_H

#include "core/os/input.h"
#include "core/vector.h"

class MainLoop;

// The input implementation of the platforms. Devices and event tracking come with input
// handling; what exists now is what the platform and setup touch: the main loop that
// receives the events, the two emulation switches, the mouse mode and cursor, and the
// joypad mappings taken from the environment, kept as their text.
class InputDefault : public Input {
	ZARVO_CLASS(InputDefault, Input);

	MainLoop *main_loop = nullptr;
	bool emulate_touch_from_mouse = false;
	bool emulate_mouse_from_touch = false;
	MouseMode mouse_mode = MOUSE_MODE_VISIBLE;
	uint64_t created_usec = 0;
	Vector<String> joypad_mappings;

public:
	void set_main_loop(MainLoop *p_main_loop) { main_loop = p_main_loop; }
	MainLoop *get_main_loop() const { return main_loop; }

	void set_emulate_touch_from_mouse(bool p_emulate) { emulate_touch_from_mouse = p_emulate; }
	bool is_emulating_touch_from_mouse() const { return emulate_touch_from_mouse; }
	void set_emulate_mouse_from_touch(bool p_emulate) { emulate_mouse_from_touch = p_emulate; }
	bool is_emulating_mouse_from_touch() const { return emulate_mouse_from_touch; }

	void set_mouse_mode(MouseMode p_mode) override;
	MouseMode get_mouse_mode() const override { return mouse_mode; }
	void set_custom_mouse_cursor(const Ref<Resource> &p_cursor, CursorShape p_shape = CURSOR_ARROW,
			const Vector2 &p_hotspot = Vector2()) override;

	// Keeps one joypad mapping line; an empty line is ignored.
	void parse_mapping(const String &p_mapping);
	int get_joypad_mapping_count() const { return joypad_mappings.size(); }
	String get_joypad_mapping(int p_index) const;
	// The monotonic time at construction, in microseconds.
	uint64_t get_creation_usec() const { return created_usec; }

	// Reads the mappings listed in the environment variable "SDL_GAMECONTROLLERCONFIG",
	// one per line.
	InputDefault();
};

#endif // ZARVO_INPUT_DEFAULT_H
