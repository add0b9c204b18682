#ifndef ZARVO_SCROLL_BAR_H
#define ZARVO_SCROLL_BAR_H

// A range shown as a bar: a decrement button, a track with a grabber as long as the page
// and an increment button. Clicks step and page (optionally gliding), the grabber drags,
// the wheel moves a quarter page, the arrow actions step, and touch drags made on another
// control can scroll the bar with inertia.

#include "scene/gui/range.h"

class ScrollBar : public Range {
	ZARVO_CLASS(ScrollBar, Range);

public:
	enum HoverPart : int32_t {
		HOVER_NONE,
		HOVER_DECREMENT,
		HOVER_TRACK,
		HOVER_INCREMENT,
	};

private:
	int orientation = 0;
	float custom_step = -1.0f;
	int hover_part = HOVER_NONE;
	bool grab_active = false;
	float grab_offset_at_click = 0;
	float grab_ratio_at_click = 0;

	Control *drag_node = nullptr;
	NodePath drag_node_location;
	bool drag_node_allowed = true;
	Vector2 coast_speed;
	Vector2 touch_offset;
	Vector2 touch_start;
	Vector2 touch_sampled_offset;
	float touch_idle_time = 0;
	bool touch_active = false;
	bool coasting = false;

	bool gliding = false;
	double glide_target = 0.0;
	bool glide_enabled = false;

	// Lengths along the orientation.
	float _along(const Size2 &p_size) const { return orientation == 0 ? p_size.x : p_size.y; }
	float _bar_length() const { return _along(get_size()); }
	float _decrement_length() const;
	float _increment_length() const;
	float _grabber_min_length() const;
	float _area_size() const;
	float _grabber_length() const;
	float _grabber_offset() const;
	double _button_step() const { return custom_step >= 0 ? double(custom_step) : get_step(); }

	void _page(bool p_down);
	void _glide_step(float p_delta);
	void _coast_step(float p_delta);
	void _stop_touch();
	void _disconnect_drag_node();

protected:
	static void register_methods();
	void _notification(int p_what);

public:
	enum {
		GLIDE_SPEED = 500, // range units per second
		COAST_FRICTION = 1000, // range units per second squared
	};

	void _gui_input(const Ref<InputEvent> &p_event);
	void _drag_node_input(const Ref<InputEvent> &p_event);
	void _drag_node_exit();

	int get_orientation() const { return orientation; }
	void set_custom_step(float p_step) { custom_step = p_step; }
	float get_custom_step() const { return custom_step; }
	void set_glide_enabled(bool p_enable) { glide_enabled = p_enable; }
	bool is_glide_enabled() const { return glide_enabled; }
	bool is_gliding() const { return gliding; }
	double get_glide_target() const { return glide_target; }
	bool is_grabbing() const { return grab_active; }
	int get_hover_part() const { return hover_part; }
	bool is_touch_active() const { return touch_active; }
	bool is_coasting() const { return coasting; }
	// Where the control whose touch drags scroll this bar is looked up on entering the tree.
	void set_drag_node(const NodePath &p_path) { drag_node_location = p_path; }
	NodePath get_drag_node() const { return drag_node_location; }
	void set_drag_node_enabled(bool p_enable) { drag_node_allowed = p_enable; }

	Size2 get_minimum_size() const override;

	explicit ScrollBar(int p_orientation = 0);
};

class HScrollBar : public ScrollBar {
	ZARVO_CLASS(HScrollBar, ScrollBar);

public:
	HScrollBar();
};

class VScrollBar : public ScrollBar {
	ZARVO_CLASS(VScrollBar, ScrollBar);

public:
	VScrollBar();
};

// For controls whose own bar a script may have freed: a missing bar reads 0, is not
// shown and takes no value, so that axis simply no longer scrolls.
inline double bar_value(const ScrollBar *p_bar) {
	return p_bar ? p_bar->get_value() : 0.0;
}

inline double bar_page(const ScrollBar *p_bar) {
	return p_bar ? p_bar->get_page() : 0.0;
}

inline void set_bar_value(ScrollBar *p_bar, double p_value) {
	if (p_bar) {
		p_bar->set_value(p_value);
	}
}

inline bool bar_visible(const ScrollBar *p_bar) {
	return p_bar && p_bar->is_visible();
}

inline bool bar_shown(const ScrollBar *p_bar) {
	return p_bar && p_bar->is_visible_in_tree();
}

#endif // ZARVO_SCROLL_BAR_H
