#ifndef ZARVO_BASE_BUTTON_H
#define ZARVO_BASE_BUTTON_H

// The base of every clickable button. Masked mouse buttons, the "ui_accept" action and a
// keyboard shortcut all drive one press state machine, which emits "button_down",
// "pressed", "toggled" and "button_up" in a fixed order, keeps the toggle state of toggle
// buttons, releases the other members of a button group, and tells the derived classes
// which of five looks to draw. It draws nothing itself.

#include "scene/gui/control.h"

class ButtonGroup;
class ShortCut;

class BaseButton : public Control {
	ZARVO_CLASS(BaseButton, Control);

public:
	enum DrawMode : int32_t {
		DRAW_NORMAL,
		DRAW_PRESSED,
		DRAW_HOVER,
		DRAW_DISABLED,
		DRAW_HOVER_PRESSED,
	};
	enum ActionMode : int32_t {
		ACTION_MODE_BUTTON_PRESS,
		ACTION_MODE_BUTTON_RELEASE,
	};

	// The names the button classes look up on every event and every redraw, made once
	// with the scene types (or on first use without them).
	struct Names;
	static const Names &names();
	static void init_names();
	static void finish_names();

private:
	int32_t button_mask;
	bool toggle_mode = false;
	bool shortcut_in_tooltip = true;
	bool keep_pressed_outside = false;
	FocusMode enabled_focus_mode = FOCUS_ALL;
	ActionMode action_mode = ACTION_MODE_BUTTON_RELEASE;
	Ref<ButtonGroup> button_group;
	// The state last, beside the shortcut (every unhandled event reads both) and the first
	// fields of the derived button (a redraw reads the state with them).
	Ref<ShortCut> shortcut;
	struct Status {
		bool pressed = false;
		bool hovered = false;
		bool press_active = false;
		bool pointer_inside = false;
		bool disabled = false;
	} status;

	static Names *shared_names;

	// Ends every press and hover; the toggle state survives only in toggle mode.
	void _reset_status();
	// Sets every other member of the group unpressed, in the group's order, then tells
	// the group this button was pressed.
	void _release_group_peers();
	void _gui_input_bind(const Ref<InputEvent> &p_event) { _gui_input(p_event); }
	void _unhandled_input_bind(const Ref<InputEvent> &p_event) { _unhandled_input(p_event); }

protected:
	static void register_methods();
	void _notification(int p_what);

	virtual void pressed_hook() {}
	virtual void toggled_hook(bool /*p_pressed*/) {}
	virtual void _gui_input(const Ref<InputEvent> &p_event);
	virtual void _unhandled_input(const Ref<InputEvent> &p_event);
	// After the disabled state changed: looks that depend on it are worked out again.
	virtual void disabled_changed() {}

public:
	String get_tooltip(const Point2 &p_point = Point2()) const override;

	void handle_press_event(const Ref<InputEvent> &p_event);
	void emit_pressed();
	void emit_toggled(bool p_pressed);

	DrawMode get_draw_mode() const {
		if (status.disabled) {
			return DRAW_DISABLED;
		}
		if (!status.press_active) {
			if (status.hovered) {
				return status.pressed ? DRAW_HOVER_PRESSED : DRAW_HOVER;
			}
			return status.pressed ? DRAW_PRESSED : DRAW_NORMAL;
		}
		// While held, the look is the opposite of the toggle state over the button.
		const bool over = status.pointer_inside || keep_pressed_outside;
		return (over != status.pressed) ? DRAW_PRESSED : DRAW_NORMAL;
	}

	void set_pressed(bool p_pressed);
	bool is_pressed() const { return toggle_mode ? status.pressed : status.press_active; }
	bool is_hovered() const { return status.hovered; }
	void set_toggle_mode(bool p_on) { toggle_mode = p_on; }
	bool is_toggle_mode() const { return toggle_mode; }
	void set_shortcut_in_tooltip(bool p_on) { shortcut_in_tooltip = p_on; }
	bool is_shortcut_in_tooltip_enabled() const { return shortcut_in_tooltip; }
	void set_disabled(bool p_disabled);
	bool is_disabled() const { return status.disabled; }
	void set_action_mode(ActionMode p_mode) { action_mode = p_mode; }
	ActionMode get_action_mode() const { return action_mode; }
	void set_button_mask(int p_mask) { button_mask = p_mask; }
	int get_button_mask() const { return button_mask; }
	void set_enabled_focus_mode(FocusMode p_mode);
	FocusMode get_enabled_focus_mode() const { return enabled_focus_mode; }
	void set_keep_pressed_outside(bool p_on) { keep_pressed_outside = p_on; }
	bool is_keep_pressed_outside() const { return keep_pressed_outside; }
	void set_shortcut(const Ref<ShortCut> &p_shortcut);
	Ref<ShortCut> get_shortcut() const;
	void set_button_group(const Ref<ButtonGroup> &p_group);
	Ref<ButtonGroup> get_button_group() const;

	// The flag behind a press, for the classes that show it.
	bool is_press_active() const { return status.press_active; }
	bool is_pointer_inside() const { return status.pointer_inside; }

	BaseButton();
	~BaseButton() override;
};

struct BaseButton::Names {
	// Signals and script methods.
	StringName pressed = "pressed";
	StringName toggled = "toggled";
	StringName button_down = "button_down";
	StringName button_up = "button_up";
	StringName ui_accept = "ui_accept";

	// Theme items.
	StringName normal = "normal";
	StringName hover = "hover";
	StringName pressed_style = "pressed";
	StringName hover_pressed = "hover_pressed";
	StringName disabled = "disabled";
	StringName focus = "focus";
	StringName font = "font";
	StringName font_color = "font_color";
	StringName font_color_hover = "font_color_hover";
	StringName font_color_pressed = "font_color_pressed";
	StringName font_color_hover_pressed = "font_color_hover_pressed";
	StringName font_color_disabled = "font_color_disabled";
	StringName icon_color_normal = "icon_color_normal";
	StringName icon_color_hover = "icon_color_hover";
	StringName icon_color_pressed = "icon_color_pressed";
	StringName icon_color_hover_pressed = "icon_color_hover_pressed";
	StringName icon_color_disabled = "icon_color_disabled";
	StringName hseparation = "hseparation";
	StringName icon = "icon";
	StringName check_vadjust = "check_vadjust";
	StringName underline_spacing = "underline_spacing";
	// The check box icons, "%s%s" of the base name and "" or "_disabled".
	StringName checked[2] = { "checked", "checked_disabled" };
	StringName unchecked[2] = { "unchecked", "unchecked_disabled" };
	StringName radio_checked[2] = { "radio_checked", "radio_checked_disabled" };
	StringName radio_unchecked[2] = { "radio_unchecked", "radio_unchecked_disabled" };
	// The switch icons, enabled and disabled.
	StringName on[2] = { "on", "on_disabled" };
	StringName off[2] = { "off", "off_disabled" };
};

#endif // ZARVO_BASE_BUTTON_H
