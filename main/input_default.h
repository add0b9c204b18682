#ifndef ZARVO_INPUT_DEFAULT_H
#define ZARVO_INPUT_DEFAULT_H

#include "core/insertion_ordered_map.h"
#include "core/list.h"
#include "core/map.h"
#include "core/os/input.h"
#include "core/os/input_event.h"
#include "core/os/mutex.h"
#include "core/set.h"
#include "core/vector.h"

class InputEvent;
class MainLoop;

// The input implementation of the platforms: keeps held keys, buttons, joypads and
// actions from the events parsed through it, emulates touches from the mouse and the
// mouse from touches, maps raw joypad input through the mapping database, and passes
// every event on to the main loop.
//
// Every piece of state is guarded by state_lock. Events are handed to the main loop only
// once the lock is released, in the order they were parsed, so that a receiver waiting
// on another thread that needs Input cannot deadlock with it. Events parsed on another
// thread than the main one are sent over to the main thread through the message queue.
class InputDefault : public Input {
	ZARVO_CLASS(InputDefault, Input);

public:
	enum JoyInputKind {
		JOY_KIND_BUTTON,
		JOY_KIND_AXIS,
		JOY_KIND_HAT,
		JOY_KIND_NONE
	};

	enum JoyAxisHalf {
		HALF_NEGATIVE = -1,
		HALF_FULL = 0,
		HALF_POSITIVE = 1
	};

	struct JoyMappingBinding {
		JoyInputKind input_kind = JOY_KIND_NONE;
		int input_index = 0;
		// A JoyAxisHalf for buttons and axes, the direction mask for a hat.
		int input_half = HALF_FULL;
		bool input_inverted = false;
		JoyInputKind output_kind = JOY_KIND_NONE;
		int output_index = 0;
		int output_half = HALF_FULL;
	};

	struct JoyMappingRecord {
		String guid;
		String name;
		Vector<JoyMappingBinding> bindings;
	};

	struct JoyAxisSample {
		// 0 for a source that reports 0..1, anything else for -1..1.
		int range_min = -1;
		float value = 0.0f;
	};

	enum {
		JOY_RAW_BUTTON_COUNT = 35,
	};

	struct MotionSpeedTracker {
		uint64_t last_tick = 0;
		Vector2 speed;
		Vector2 accumulated;
		float accumulated_time = 0.0f;
		float min_reference_frame = 0.1f;
		float max_reference_frame = 0.3f;

		void update(const Vector2 &p_delta);
		void reset();
	};

	struct ActionState {
		uint64_t physics_frame = 0;
		uint64_t idle_frame = 0;
		bool pressed = false;
		float strength = 0.0f;
	};

	struct JoypadRecord {
		StringName name;
		StringName guid;
		bool connected = false;
		bool button_states[JOY_RAW_BUTTON_COUNT] = {};
		float axis_values[JOY_AXIS_MAX] = {};
		int previous_hat = 0;
		int mapping_index = -1;
		int active_hat = 0;
	};

	struct JoyVibration {
		float weak_magnitude = 0.0f;
		float strong_magnitude = 0.0f;
		float duration = 0.0f;
		uint64_t timestamp = 0;
	};

private:
	Mutex state_lock;
	int mouse_button_mask = 0;
	Set<int> pressed_keys;
	Set<int64_t> pressed_joy_buttons;
	Map<int64_t, float> joy_axis_values;
	Vector3 gravity;
	Vector3 accelerometer;
	Vector3 magnetometer;
	Vector3 gyroscope;
	Vector2 mouse_position;
	MainLoop *main_loop = nullptr;
	// In creation order, so that walks over the states are the same in every run.
	InsertionOrderedMap<StringName, ActionState> action_states;
	bool emulate_touch_from_mouse = false;
	bool emulate_mouse_from_touch = false;
	int touch_mouse_index = -1;
	MotionSpeedTracker mouse_speed;
	Map<int, MotionSpeedTracker> touch_speeds;
	Map<int, JoypadRecord> joypads;
	int default_mapping_index = -1;
	CursorShape default_cursor_shape = CURSOR_ARROW;
	Vector<JoyMappingRecord> mappings;
	List<Ref<InputEvent>> pending_events;
	bool use_accumulated_input = true;
	Map<int, JoyVibration> vibrations;

	// Events waiting for the lock to be let go before they reach the main loop, and how
	// deep the holders of the lock are nested.
	List<Ref<InputEvent>> deliveries;
	int lock_depth = 0;

	// Holds state_lock; the outermost one hands the queued deliveries to the main loop
	// after unlocking.
	class StateGuard {
		InputDefault *input;

	public:
		explicit StateGuard(InputDefault *p_input);
		~StateGuard();
		StateGuard(const StateGuard &) = delete;
		StateGuard &operator=(const StateGuard &) = delete;
	};

	void _deliver(const Ref<InputEvent> &p_event);
	void _set_action_state(const StringName &p_action, bool p_pressed, float p_strength);

	void _send_button_event(int p_device, int p_button, bool p_pressed);
	void _send_axis_event(int p_device, int p_axis, float p_value);
	void _joy_mapped_button(int p_device, int p_button, float p_value, float p_raw, int p_range_min);
	JoypadRecord &_get_joypad(int p_device);
	void _parse_mapping_locked(const String &p_mapping);

public:
	// Per-device key of a joypad button or axis. 64 bits, so that no device number a
	// script picks can overflow it or collide with another device. The device is scaled
	// by 2^32 rather than shifted: a negative device (a script may ask for -1) cannot be
	// shifted left, and the product holds the same bits.
	static int64_t device_key(int p_index, int p_device) {
		return int64_t(p_device) * (int64_t(1) << 32) + int64_t(uint32_t(p_index));
	}

	bool is_key_pressed(int p_scancode) const override;
	bool is_mouse_button_pressed(int p_button) const override;
	bool is_joy_button_pressed(int p_device, int p_button) const override;
	bool is_action_pressed(const StringName &p_action) const override;
	bool is_action_just_pressed(const StringName &p_action) const override;
	bool is_action_just_released(const StringName &p_action) const override;
	float get_action_strength(const StringName &p_action) const override;

	float get_joy_axis(int p_device, int p_axis) const override;
	String get_joy_name(int p_idx) override;
	Array get_connected_joypads() override;
	void joy_connection_changed(int p_idx, bool p_connected, String p_name, String p_guid = "") override;
	void add_joy_mapping(String p_mapping, bool p_update_existing = false) override;
	void remove_joy_mapping(String p_guid) override;
	bool is_joy_known(int p_device) override;
	String get_joy_guid(int p_device) const override;
	Vector2 get_joy_vibration_strength(int p_device) override;
	float get_joy_vibration_duration(int p_device) override;
	uint64_t get_joy_vibration_start_usec(int p_device) override;
	void start_joy_vibration(int p_device, float p_weak_magnitude, float p_strong_magnitude, float p_duration = 0) override;
	void stop_joy_vibration(int p_device) override;
	void vibrate_handheld(int p_duration_ms = 500) override;

	Point2 get_mouse_position() const override;
	Point2 get_last_mouse_speed() const override;
	int get_mouse_button_mask() const override;
	void warp_mouse_position(const Vector2 &p_to) override;
	Vector2 wrap_mouse_motion_in_rect(const Ref<InputEventMouseMotion> &p_motion, const Rect2 &p_rect) override;

	Vector3 get_gravity() const override;
	Vector3 get_accelerometer() const override;
	Vector3 get_magnetometer() const override;
	Vector3 get_gyroscope() const override;

	void action_press(const StringName &p_action, float p_strength = 1.f) override;
	void action_release(const StringName &p_action) override;

	bool is_emulating_touch_from_mouse() const override;
	bool is_emulating_mouse_from_touch() const override;
	void set_emulate_touch_from_mouse(bool p_emulate);
	void set_emulate_mouse_from_touch(bool p_emulate);

	CursorShape get_default_cursor_shape() const override;
	void set_default_cursor_shape(CursorShape p_shape = CURSOR_ARROW) override;
	CursorShape get_current_cursor_shape() const override;
	void set_custom_mouse_cursor(const Ref<Resource> &p_cursor, CursorShape p_shape = CURSOR_ARROW,
			const Vector2 &p_hotspot = Vector2()) override;

	String get_joy_button_string(int p_button) override;
	String get_joy_axis_string(int p_axis) override;
	int get_joy_button_index_from_string(String p_button) override;
	int get_joy_axis_index_from_string(String p_axis) override;

	void parse_input_event(const Ref<InputEvent> &p_event) override;
	void accumulate_input_event(const Ref<InputEvent> &p_event) override;
	void flush_pending_events() override;
	void set_use_accumulated_input(bool p_enable) override;
	void release_emulated_touch_mouse() override;

	// Runs the handler; p_is_emulated marks an event made here from another one.
	void process_input_event(const Ref<InputEvent> &p_event, bool p_is_emulated);
	virtual void release_all_pressed();
	void set_main_loop(MainLoop *p_main_loop);
	MainLoop *get_main_loop() const;
	void store_joy_axis_value(int p_device, int p_axis, float p_value);

	// The raw joypad entries of device drivers and bridges.
	void joy_button_input(int p_device, int p_button, bool p_pressed);
	void joy_axis(int p_device, int p_axis, const JoyAxisSample &p_sample);

	// Parses one line of the game-controller mapping format and appends its record.
	void parse_mapping(const String &p_mapping);
	int get_joy_mapping_count() const;
	JoyMappingRecord get_joy_mapping(int p_index) const;
	int get_joy_mapping_index(int p_device) const;

	// Parses the mapping lines of the environment variable "SDL_GAMECONTROLLERCONFIG".
	InputDefault();
	~InputDefault() override;
};

#endif // ZARVO_INPUT_DEFAULT_H
