#ifndef ZARVO_SCROLL_CONTAINER_H
#define ZARVO_SCROLL_CONTAINER_H

// Shows children larger than itself through its own rectangle, moved by two scroll bars
// it owns: the wheel (and its horizontal buttons, and shift), pan gestures and, on a
// touchscreen interface, drags past a dead zone that coast on after the release. It can
// keep a newly focused descendant in view.

#include "scene/gui/container.h"
#include "scene/main/node_part.h"

class HScrollBar;
class VScrollBar;

class ScrollContainer : public Container {
	ZARVO_CLASS(ScrollContainer, Container);

	NodePart<HScrollBar> h_scroll_part;
	NodePart<VScrollBar> v_scroll_part;
	Size2 content_min_size;
	Vector2 scroll_offset;
	Vector2 drag_velocity;
	Vector2 drag_accumulated;
	Vector2 drag_origin;
	Vector2 sampled_accumulated;
	float motion_idle_time = 0;
	bool touch_dragging = false;
	bool touch_coasting = false;
	bool past_deadzone = false;
	bool scroll_horizontal_enabled = true;
	bool scroll_vertical_enabled = true;
	int32_t scroll_deadzone = 0;
	bool follow_focus = false;
	// Read by every pass, every draw and every minimum size.
	const StringName bg_name = "bg";

	// A child the container scrolls: a control, not top level, not one of the bars.
	bool _is_content(Node *p_child) const;
	void _layout();
	void _refresh_bars();
	void _inertia_step(float p_delta);
	void _touch_button(bool p_pressed);
	void _touch_motion(const Vector2 &p_relative);

protected:
	static void register_methods();
	void _notification(int p_what);

public:
	enum {
		DRAG_FRICTION = 1000, // scroll units per second squared
	};

	void _gui_input(const Ref<InputEvent> &p_event);
	void _scroll_moved(float p_ignored);
	void _update_scrollbar_position();
	void _ensure_focused_visible(Control *p_control);
	void end_touch_drag();

	void set_enable_h_scroll(bool p_enable);
	bool is_h_scroll_enabled() const { return scroll_horizontal_enabled; }
	void set_enable_v_scroll(bool p_enable);
	bool is_v_scroll_enabled() const { return scroll_vertical_enabled; }
	void set_h_scroll(int p_pos);
	int get_h_scroll() const;
	void set_v_scroll(int p_pos);
	int get_v_scroll() const;
	void set_deadzone(int p_deadzone) { scroll_deadzone = p_deadzone; }
	int get_deadzone() const { return scroll_deadzone; }
	void set_follow_focus(bool p_follow) { follow_focus = p_follow; }
	bool is_following_focus() const { return follow_focus; }
	HScrollBar *get_h_scrollbar() const;
	VScrollBar *get_v_scrollbar() const;

	bool is_touch_dragging() const { return touch_dragging; }
	bool is_touch_coasting() const { return touch_coasting; }
	Vector2 get_drag_velocity() const { return drag_velocity; }
	Size2 get_content_minimum_size() const { return content_min_size; }

	String get_configuration_warning() const override;
	Size2 get_minimum_size() const override;
	bool clips_input() const override { return true; }

	ScrollContainer();
};

#endif // ZARVO_SCROLL_CONTAINER_H
