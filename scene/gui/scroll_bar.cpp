/*
 * Draws the bar and turns clicks, wheel steps, actions and touch drags into new range values. The
 * length helpers work along the orientation and are shared by drawing, hit testing and dragging,
 * so a change to one of them shifts all three. Movement over time runs in the internal physics
 * step, where a glide takes precedence over a touch drag or its coasting. Touch input comes from
 * another control, which is connected on entering the tree and released when either side leaves
 * it.
 */
#include "scene/gui/scroll_bar.h"

#include <cmath>

#include "core/class_db.h"
#include "core/os/input_event.h"
#include "core/os/os.h"
#include "scene/resources/style_box.h"
#include "scene/resources/texture.h"
#include "scene/scene_string_names.h"

namespace {

// Without an OS singleton this is false, and a press on the drag node then starts no touch drag.
bool touchscreen_hint() {
	const OS *os = OS::get_singleton();
	return os && os->has_touchscreen_ui_hint();
}

} // namespace

ScrollBar::ScrollBar(int p_orientation) :
		orientation(p_orientation) {
	// While custom_step is negative, _button_step() returns this step, so the end buttons and
	// arrow actions move by 0 until a step or custom step is set.
	set_step(0);
}

HScrollBar::HScrollBar() :
		ScrollBar(0) {
	set_v_size_flags(0);
}

VScrollBar::VScrollBar() :
		ScrollBar(1) {
	set_h_size_flags(0);
}

float ScrollBar::_decrement_length() const {
	return _along(icon_size(get_icon("decrement")));
}

float ScrollBar::_increment_length() const {
	return _along(icon_size(get_icon("increment")));
}

// Measured from the plain "grabber" style even while the highlighted or pressed one is drawn, so
// the length does not change with the pointer.
float ScrollBar::_grabber_min_length() const {
	const Ref<StyleBox> grabber = get_stylebox("grabber");
	return _along(style_minimum(grabber)) + _along(style_center(grabber));
}

// The travel left once buttons, background margins and the smallest grabber are taken off. A 200
// long bar with 16 long buttons, margins of 4 in total and a smallest grabber of 8 leaves 156. The
// result is negative when the bar is too short, which callers that divide by it must check.
float ScrollBar::_area_size() const {
	if (orientation != 0 && orientation != 1) {
		return 0;
	}
	return _bar_length() - _along(style_minimum(get_stylebox("scroll"))) - _increment_length() - _decrement_length() -
			_grabber_min_length();
}

// The page's share of the travel is added to the smallest length: with an area of 156, a smallest
// grabber of 8 and a page of 25 in a range of 100, this gives 8 + 0.25 * 156 = 47. An empty range
// returns 0 before the division, and no click can then land on the grabber.
float ScrollBar::_grabber_length() const {
	const float r = float(get_max() - get_min());
	if (r <= 0) {
		return 0;
	}
	const float p = get_page() > 0 ? float(get_page()) : 0.0f;
	return _grabber_min_length() + p / r * _area_size();
}

// With the numbers above, a ratio of 0.75 gives 117. The grabber then ends at 117 + 47 = 164,
// which is the area plus the smallest grabber, the very end of its track.
float ScrollBar::_grabber_offset() const {
	return float(_area_size() * get_as_ratio());
}

// Lengths add up along the bar, while across it the thicker of the increment icon and the
// background decides.
Size2 ScrollBar::get_minimum_size() const {
	const Size2 inc = icon_size(get_icon("increment"));
	const Size2 dec = icon_size(get_icon("decrement"));
	const Ref<StyleBox> bg = get_stylebox("scroll");
	const Size2 bg_min = style_minimum(bg);
	const Size2 bg_center = style_center(bg);
	if (orientation == 1) {
		return Size2(MAX(inc.x, bg_min.x + bg_center.x), inc.y + dec.y + bg_min.y + _grabber_min_length());
	}
	return Size2(inc.x + dec.x + bg_min.x + _grabber_min_length(), MAX(inc.y, bg_min.y + bg_center.y));
}

void ScrollBar::_page(bool p_down) {
	// A click during a glide counts from where the glide is heading, so two quick clicks with a
	// page of 10 from 0 end at 20 and not at 10 plus the distance covered so far.
	const double base = gliding ? glide_target : get_value();
	const double t = p_down ? base + get_page() : base - get_page();
	// Paging stays inside the bar whatever its allow flags say.
	glide_target = t < get_min() ? get_min() : MIN(t, get_max() - get_page());
	if (glide_enabled) {
		gliding = true;
		set_physics_process_internal(true);
	} else {
		set_value(glide_target);
	}
}

void ScrollBar::_gui_input(const Ref<InputEvent> &p_event) {
	ERR_FAIL_COND(p_event.is_null());
	const InputEventMouseMotion *mm = Object::cast_to<InputEventMouseMotion>(p_event.ptr());
	// Plain hovering is the one kind of event that does not emit the signal. It goes out before
	// the value changes, so a listener still reads the old one.
	if (!mm || grab_active) {
		emit_signal("scrolling");
	}

	if (const InputEventMouseButton *b = Object::cast_to<InputEventMouseButton>(p_event.ptr())) {
		accept_event();
		const int button = b->get_button_index();
		if (b->is_pressed() && button == 5) {
			set_value(get_value() + get_page() * 0.25);
		} else if (b->is_pressed() && button == 4) {
			set_value(get_value() - get_page() * 0.25);
		}
		// Other buttons stop here and never reach the hit test or the actions further down.
		if (button != 1) {
			return;
		}
		if (b->is_pressed()) {
			float pos = _along(b->get_position());
			const float dec = _decrement_length();
			// The end buttons are tested first, since the track positions below are only
			// meaningful between them.
			if (pos < dec) {
				set_value(get_value() - _button_step());
				return;
			}
			if (pos > _bar_length() - _increment_length()) {
				set_value(get_value() + _button_step());
				return;
			}
			// From here pos counts from the end of the decrement button. With a 16 long button, an
			// offset of 40 and a grabber of 47, a click at 70 becomes 54, then 14, and so hits the
			// grabber.
			pos -= dec;
			const float offset = _grabber_offset();
			if (pos < offset) {
				_page(false);
				return;
			}
			pos -= offset;
			if (pos < _grabber_length()) {
				grab_active = true;
				// Both the pointer position and the ratio are kept, so the drag is computed from
				// the click and the grabber does not jump to the pointer.
				grab_offset_at_click = offset + pos;
				grab_ratio_at_click = float(get_as_ratio());
				update();
			} else {
				_page(true);
			}
		} else {
			grab_active = false;
			update();
		}
	} else if (mm) {
		accept_event();
		const float pos = _along(mm->get_position());
		if (grab_active) {
			const float area = _area_size();
			// A bar no longer than its buttons and its smallest grabber has no travel.
			if (area > 0) {
				// Continuing the click at 70, which stored 54, a move to 109 gives 109 - 16 - 54 =
				// 39. Over an area of 156 that adds 0.25 to the ratio held at the click.
				set_as_ratio(grab_ratio_at_click + (pos - _decrement_length() - grab_offset_at_click) / area);
			}
		} else {
			int part = HOVER_TRACK;
			if (pos < _decrement_length()) {
				part = HOVER_DECREMENT;
			} else if (pos > _bar_length() - _increment_length()) {
				part = HOVER_INCREMENT;
			}
			// Redraws only when the pointer crosses into another part, not on each motion.
			if (part != hover_part) {
				hover_part = part;
				update();
			}
		}
	}

	// Actions work on press alone; a release must not step a second time.
	if (!p_event->is_pressed()) {
		return;
	}
	// The first matching action wins, even when the orientation then ignores it.
	if (p_event->is_action("ui_left")) {
		if (orientation == 0) {
			set_value(get_value() - _button_step());
		}
	} else if (p_event->is_action("ui_right")) {
		if (orientation == 0) {
			set_value(get_value() + _button_step());
		}
	} else if (p_event->is_action("ui_up")) {
		if (orientation == 1) {
			set_value(get_value() - _button_step());
		}
	} else if (p_event->is_action("ui_down")) {
		if (orientation == 1) {
			set_value(get_value() + _button_step());
		}
	} else if (p_event->is_action("ui_home")) {
		// Home and end apply to both orientations, unlike the arrow actions.
		set_value(get_min());
	} else if (p_event->is_action("ui_end")) {
		set_value(get_max());
	}
}

void ScrollBar::_glide_step(float p_delta) {
	// Also guards the division by fabs(d) below, which would be 0 / 0 once the target is reached.
	if (glide_target == get_value()) {
		gliding = false;
		set_physics_process_internal(false);
		return;
	}
	const double d = glide_target - get_value();
	const double v = (d / std::fabs(d)) * GLIDE_SPEED * p_delta;
	// A step that would reach or pass the target lands on it exactly. At 0.02 seconds a step is 10
	// units, so a distance of 25 is covered as 10, 10 and 5.
	if (std::fabs(v) >= std::fabs(d)) {
		set_value(glide_target);
		gliding = false;
		set_physics_process_internal(false);
	} else {
		set_value(get_value() + v);
	}
}

void ScrollBar::_stop_touch() {
	set_physics_process_internal(false);
	touch_active = false;
	coasting = false;
}

// Moves by the current speed first and slows down afterwards: at 300 units per second, a step of
// 0.02 seconds moves 6 units and leaves a speed of 280. Reaching a limit or running out of speed
// ends the touch.
void ScrollBar::_coast_step(float p_delta) {
	const int axis = orientation == 0 ? 0 : 1;
	float q = float(get_value()) + coast_speed[axis] * p_delta;
	bool stop = false;
	// The bar's own limits, so that a range that does not start at 0 coasts into it.
	const float lo = float(get_min());
	const float hi = float(get_max() - get_page());
	if (q < lo) {
		q = lo;
		stop = true;
	} else if (q > hi) {
		q = hi;
		stop = true;
	}
	set_value(q);
	const float s = std::fabs(coast_speed[axis]) - COAST_FRICTION * p_delta;
	if (s < 0) {
		stop = true;
	} else {
		coast_speed[axis] = coast_speed[axis] < 0 ? -s : s;
	}
	if (stop) {
		_stop_touch();
	}
}

void ScrollBar::_notification(int p_what) {
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	switch (p_what) {
		case NOTIFICATION_DRAW: {
			const Ref<Texture> decr = get_icon(hover_part == HOVER_DECREMENT ? "decrement_highlight" : "decrement");
			const Ref<Texture> incr = get_icon(hover_part == HOVER_INCREMENT ? "increment_highlight" : "increment");
			const Ref<StyleBox> bg = get_stylebox(has_focus() ? "scroll_focus" : "scroll");
			const Ref<StyleBox> grabber =
					get_stylebox(grab_active ? "grabber_pressed" : (hover_part == HOVER_TRACK ? "grabber_highlight" : "grabber"));
			const Size2 size = get_size();
			const Size2 dec = icon_size(decr);
			const Size2 inc = icon_size(incr);
			if (decr.is_valid()) {
				draw_texture(decr, Point2());
			}
			// The track fills what the two button icons leave free between them.
			Point2 track_at;
			Size2 track_size;
			if (orientation == 0) {
				track_at = Point2(dec.x, 0);
				track_size = Size2(size.x - dec.x - inc.x, size.y);
			} else {
				track_at = Point2(0, dec.y);
				track_size = Size2(size.x, size.y - dec.y - inc.y);
			}
			if (bg.is_valid()) {
				draw_style_box(bg, Rect2(track_at, track_size));
			}
			if (incr.is_valid()) {
				draw_texture(incr, orientation == 0 ? Point2(track_at.x + track_size.x, 0) : Point2(0, track_at.y + track_size.y));
			}
			Rect2 grab;
			if (orientation == 0) {
				// The offset counts from the start of the grabber's travel, so the button and the
				// background's leading margin are added to place it in the control.
				grab = Rect2(_grabber_offset() + dec.x + style_margin(bg, MARGIN_LEFT), 0, _grabber_length(), size.y);
			} else {
				grab = Rect2(0, _grabber_offset() + dec.y + style_margin(bg, MARGIN_TOP), size.x, _grabber_length());
			}
			if (grabber.is_valid()) {
				draw_style_box(grabber, grab);
			}
		} break;
		case NOTIFICATION_ENTER_TREE: {
			if (!drag_node_location.is_empty() && has_node(drag_node_location)) {
				drag_node = Object::cast_to<Control>(get_node(drag_node_location));
			}
			if (drag_node) {
				drag_node->connect(sn->gui_input, this, "_drag_node_input");
				// One shot, so this connection is gone once it has fired; that is why leaving the
				// tree checks it before disconnecting.
				drag_node->connect(sn->tree_exiting, this, "_drag_node_exit", Vector<Variant>(), CONNECT_ONESHOT);
			}
		} break;
		case NOTIFICATION_EXIT_TREE: {
			if (drag_node) {
				_disconnect_drag_node();
				if (drag_node->is_connected(sn->tree_exiting, this, "_drag_node_exit")) {
					drag_node->disconnect(sn->tree_exiting, this, "_drag_node_exit");
				}
			}
			// Cleared so that the next entry looks the path up again instead of keeping a pointer
			// to a control that may be gone.
			drag_node = nullptr;
		} break;
		case NOTIFICATION_INTERNAL_PHYSICS_PROCESS: {
			const float delta = is_inside_tree() ? get_physics_process_delta_time() : 0.0f;
			if (gliding) {
				_glide_step(delta);
			} else if (touch_active) {
				if (coasting) {
					_coast_step(delta);
				} else if (delta > 0 && (touch_idle_time == 0 || double(touch_idle_time) > 0.1)) {
					// A step without time has no speed to measure.
					coast_speed = (touch_offset - touch_sampled_offset) / delta;
					// The speed is sampled on the first step after a motion, and again once the
					// finger has rested for over 0.1 seconds. Moving 12 units in 0.02 seconds
					// gives 600; a rest gives 0, so a later release does not coast. Shorter pauses
					// keep the last speed.
					touch_sampled_offset = touch_offset;
				}
				// Checked again because _coast_step() may just have ended the touch.
				if (touch_active && !coasting) {
					touch_idle_time += delta;
				}
			}
		} break;
		case NOTIFICATION_MOUSE_EXIT: {
			hover_part = HOVER_NONE;
			update();
		} break;
		default:
			break;
	}
}

// Checks the connection first, so it can be called from both the drag node's exit and the bar's
// own.
void ScrollBar::_disconnect_drag_node() {
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	if (drag_node && drag_node->is_connected(sn->gui_input, this, "_drag_node_input")) {
		drag_node->disconnect(sn->gui_input, this, "_drag_node_input");
	}
}

void ScrollBar::_drag_node_exit() {
	_disconnect_drag_node();
	drag_node = nullptr;
}

void ScrollBar::_drag_node_input(const Ref<InputEvent> &p_event) {
	if (!drag_node_allowed || p_event.is_null()) {
		return;
	}
	if (const InputEventMouseButton *b = Object::cast_to<InputEventMouseButton>(p_event.ptr())) {
		if (b->get_button_index() != 1) {
			return;
		}
		if (b->is_pressed()) {
			coast_speed = Vector2();
			touch_offset = Vector2();
			touch_sampled_offset = Vector2();
			// Only the component along the bar is filled; the motion handler reads that same one
			// back.
			touch_start = orientation == 0 ? Vector2(float(get_value()), 0) : Vector2(0, float(get_value()));
			touch_active = touchscreen_hint();
			coasting = false;
			touch_idle_time = 0;
			if (touch_active) {
				set_physics_process_internal(true);
			}
		} else if (touch_active) {
			// A tap released before any speed was sampled ends at once; otherwise physics
			// processing stays on and carries the coast.
			if (coast_speed == Vector2()) {
				_stop_touch();
			} else {
				coasting = true;
			}
		}
		return;
	}
	if (const InputEventMouseMotion *mm = Object::cast_to<InputEventMouseMotion>(p_event.ptr())) {
		if (touch_active && !coasting) {
			// Subtracted because the content follows the finger: a motion of -5 raises the value
			// by 5. The value is rebuilt from the start plus the whole drag, so rounding in the
			// range does not add up.
			touch_offset -= mm->get_relative();
			const Vector2 pos = touch_start + touch_offset;
			set_value(orientation == 0 ? pos.x : pos.y);
			touch_idle_time = 0;
		}
	}
}

void ScrollBar::register_methods() {
	const StringName cls = get_class_static();
	// The drag node handlers are connected by these names, so the strings here and in
	// _notification() must stay the same.
	ClassDB::bind_method("_gui_input", &ScrollBar::_gui_input);
	ClassDB::bind_method("set_custom_step", &ScrollBar::set_custom_step);
	ClassDB::bind_method("get_custom_step", &ScrollBar::get_custom_step);
	ClassDB::bind_method("_drag_node_input", &ScrollBar::_drag_node_input);
	ClassDB::bind_method("_drag_node_exit", &ScrollBar::_drag_node_exit);
	ClassDB::add_signal(cls, MethodSignature("scrolling"));
	// The lower end of -1 lets the editor select the range's own step again.
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "custom_step", PROPERTY_HINT_RANGE, "-1,4096"), "set_custom_step",
			"get_custom_step");
}
