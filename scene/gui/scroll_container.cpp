/*
 * Scrolls its child controls with two bars that it creates as children of its own. Input, setters
 * and focus changes write only to the bars; their value signal brings the new offset back and
 * queues a sort, which places the content and measures its size. The sort then requests a redraw,
 * and drawing sets the bars' limits, pages and visibility from that measurement, so the two passes
 * depend on each other in this order. Touch drags add a dead zone and inertia, stepped by the
 * internal physics process. The bars are fetched through their handles each time, since a script
 * may have freed one.
 */
#include "scene/gui/scroll_container.h"

#include <cmath>

#include "core/class_db.h"
#include "core/os/input_event.h"
#include "core/os/os.h"
#include "core/project_settings.h"
#include "scene/gui/gui_int.h"
#include "scene/gui/scroll_bar.h"
#include "scene/main/viewport.h"
#include "scene/resources/style_box.h"

namespace {

const char *const DEADZONE_SETTING = "gui/common/default_scroll_deadzone";

// A missing style takes no room.
Size2 style_min(const Ref<StyleBox> &p_style) {
	return p_style.is_valid() ? p_style->get_minimum_size() : Size2();
}

// One axis of a coasting step: the new position kept within [p_lo, p_hi], and whether
// it had to be kept there.
bool clamp_axis(float &r_pos, float p_lo, float p_hi) {
	bool done = false;
	if (r_pos < p_lo) {
		r_pos = p_lo;
		done = true;
	}
	if (r_pos > p_hi) {
		r_pos = p_hi;
		done = true;
	}
	return done;
}

// The friction of one axis: true when its speed has run out.
bool slow_down(float &r_speed, float p_loss) {
	// The loss is taken from the magnitude and the sign put back: a speed of -300 with a loss of
	// 20 becomes -280. A speed that lands exactly on 0 still returns false and runs out on the
	// next step.
	const float s = std::fabs(r_speed) - p_loss;
	if (s < 0) {
		r_speed = 0;
		return true;
	}
	r_speed = r_speed < 0 ? -s : s;
	return false;
}

} // namespace

ScrollContainer::ScrollContainer() {
	HScrollBar *h_scroll = new_object<HScrollBar>();
	h_scroll->set_name("_h_scroll");
	add_child(h_scroll);
	// Every change of a bar, whether from a drag, a setter or a script, reaches the layout through
	// this signal.
	h_scroll->connect("value_changed", this, "_scroll_moved");
	h_scroll_part = h_scroll;

	VScrollBar *v_scroll = new_object<VScrollBar>();
	v_scroll->set_name("_v_scroll");
	add_child(v_scroll);
	v_scroll->connect("value_changed", this, "_scroll_moved");
	v_scroll_part = v_scroll;

	const ProjectSettings *settings = ProjectSettings::get_singleton();
	// The project's default is read once here, so changing the setting later does not affect
	// containers that already exist.
	if (settings && settings->has_setting(DEADZONE_SETTING)) {
		scroll_deadzone = int32_t(settings->get(DEADZONE_SETTING));
	}
	// Content is placed partly outside the container while scrolled and would be drawn there
	// without clipping.
	set_clip_contents(true);
}

// Decides what is laid out, measured and counted. The bars are children too and must be left out,
// or they would be scrolled along with the content. Visibility is not tested, so a hidden control
// still counts.
bool ScrollContainer::_is_content(Node *p_child) const {
	const Control *c = Object::cast_to<Control>(p_child);
	return c && !c->is_set_as_toplevel() && !h_scroll_part.is(p_child) && !v_scroll_part.is(p_child);
}

// Places each content child for the current offset and records the largest minimum size per axis.
// Children are laid over one another, not in a row, so sizes are not added up.
void ScrollContainer::_layout() {
	const Ref<StyleBox> bg = get_stylebox(bg_name);
	Size2 avail = get_size() - style_min(bg);
	const Point2 ofs = bg.is_valid() ? bg->get_offset() : Point2();
	content_min_size = Size2();
	const HScrollBar *h_scroll = h_scroll_part.get();
	const VScrollBar *v_scroll = v_scroll_part.get();
	// The loop below relies on these two flags and never on the bar pointers, so a bar freed by a
	// child's script does no harm there.
	const bool h_shown = bar_shown(h_scroll);
	const bool v_shown = bar_shown(v_scroll);
	// A bar that was moved to another parent takes no room here, even while it is shown.
	if (h_shown && h_scroll->get_parent() == this) {
		avail.y -= h_scroll->get_minimum_size().y;
	}
	if (v_shown && v_scroll->get_parent() == this) {
		avail.x -= v_scroll->get_minimum_size().x;
	}

	// Fitting a child runs its notifications, and what a script does there may remove
	// children: the count is read again on every round.
	for (int i = 0; i < get_child_count(); i++) {
		Node *child = get_child(i);
		if (!_is_content(child)) {
			continue;
		}
		Control *c = static_cast<Control *>(child);
		const Size2 m = c->get_combined_minimum_size();
		content_min_size.x = MAX(content_min_size.x, m.x);
		content_min_size.y = MAX(content_min_size.y, m.y);
		// Starts from the scrolled place at minimum size: an offset of 30 puts the child at -30.
		// The cases below replace this where an axis does not scroll.
		Rect2 r(-scroll_offset, m);
		const bool h_expand = c->get_h_size_flags() & SIZE_EXPAND;
		const bool v_expand = c->get_v_size_flags() & SIZE_EXPAND;
		// A disabled axis is never shifted. An expanding child fills the available width but is
		// not pressed below its minimum: 300 available and a minimum of 200 give 300, while a
		// minimum of 400 stays 400.
		if (!scroll_horizontal_enabled) {
			r.position.x = 0;
			if (h_expand) {
				r.size.x = MAX(avail.x, m.x);
			}
		} else if (!h_shown && h_expand) {
			// Scrolling is enabled but the bar is hidden, so an expanding child fills the view
			// just as on a disabled axis.
			r.position.x = 0;
			r.size.x = MAX(avail.x, m.x);
		}
		if (!scroll_vertical_enabled) {
			r.position.y = 0;
			if (v_expand) {
				r.size.y = MAX(avail.y, m.y);
			}
		} else if (!v_shown && v_expand) {
			r.position.y = 0;
			r.size.y = MAX(avail.y, m.y);
		}
		// Added last, because the positions above are relative to the inside of the background's
		// margins.
		r.position += ofs;
		fit_child_in_rect(c, r);
	}
	// Drawing is what refreshes the bars, so the new content size has no effect on them without
	// this.
	update();
}

// Runs while drawing and uses the content size left by the last _layout(). A hidden bar still gets
// its maximum and page, but its axis offset is forced to 0.
void ScrollContainer::_refresh_bars() {
	const Size2 avail = get_size() - style_min(get_stylebox(bg_name));
	HScrollBar *h_scroll = h_scroll_part.get();
	VScrollBar *v_scroll = v_scroll_part.get();
	// An axis whose bar was freed shows its content from the start, as if it fit.
	const Size2 hmin = scroll_horizontal_enabled && h_scroll ? h_scroll->get_combined_minimum_size() : Size2();
	const Size2 vmin = scroll_vertical_enabled && v_scroll ? v_scroll->get_combined_minimum_size() : Size2();
	// A bar is needed only when the content is larger than the view: 500 of content in 200 shows
	// it, while an exact fit hides it.
	const bool hide_v = !v_scroll || !scroll_vertical_enabled || avail.y >= content_min_size.y;
	const bool hide_h = !h_scroll || !scroll_horizontal_enabled || avail.x >= content_min_size.x;

	if (!v_scroll) {
		scroll_offset.y = 0;
	} else if (hide_v) {
		v_scroll->set_max(content_min_size.y);
		v_scroll->set_page(avail.y);
		v_scroll->hide();
		scroll_offset.y = 0;
	} else {
		v_scroll->set_max(content_min_size.y);
		v_scroll->show();
		// The page is the part really visible. With 200 available and a horizontal bar 12 high, it
		// is 188.
		v_scroll->set_page(hide_h ? avail.y : avail.y - hmin.y);
		// Read after the maximum and page are set, because changing those may move the value.
		scroll_offset.y = float(v_scroll->get_value());
	}

	if (!h_scroll) {
		scroll_offset.x = 0;
	} else if (hide_h) {
		h_scroll->set_max(content_min_size.x);
		h_scroll->set_page(avail.x);
		h_scroll->hide();
		scroll_offset.x = 0;
	} else {
		h_scroll->set_max(content_min_size.x);
		h_scroll->show();
		h_scroll->set_page(hide_v ? avail.x : avail.x - vmin.x);
		scroll_offset.x = float(h_scroll->get_value());
	}

	// The bars never overlap in the corner.
	if (h_scroll) {
		// With a vertical bar 12 wide the margin is -12, which ends this bar where the other
		// begins.
		h_scroll->set_anchor_and_margin(MARGIN_RIGHT, ANCHOR_END, hide_v ? 0 : -vmin.x, true);
	}
	if (v_scroll) {
		v_scroll->set_anchor_and_margin(MARGIN_BOTTOM, ANCHOR_END, hide_h ? 0 : -hmin.y, true);
	}
}

void ScrollContainer::_update_scrollbar_position() {
	// Drawn above the content, the vertical bar last.
	if (HScrollBar *h_scroll = h_scroll_part.get()) {
		// Attached to the bottom edge and as thick as its minimum size: a height of 12 puts the
		// top margin at -12. The right margin set here is the full width; _refresh_bars() shortens
		// it when both bars are shown.
		const Size2 hmin = h_scroll->get_combined_minimum_size();
		h_scroll->set_anchor_and_margin(MARGIN_LEFT, ANCHOR_BEGIN, 0, true);
		h_scroll->set_anchor_and_margin(MARGIN_RIGHT, ANCHOR_END, 0, true);
		h_scroll->set_anchor_and_margin(MARGIN_TOP, ANCHOR_END, -hmin.y, true);
		h_scroll->set_anchor_and_margin(MARGIN_BOTTOM, ANCHOR_END, 0, true);
		h_scroll->raise();
	}
	if (VScrollBar *v_scroll = v_scroll_part.get()) {
		const Size2 vmin = v_scroll->get_combined_minimum_size();
		v_scroll->set_anchor_and_margin(MARGIN_LEFT, ANCHOR_END, -vmin.x, true);
		v_scroll->set_anchor_and_margin(MARGIN_RIGHT, ANCHOR_END, 0, true);
		v_scroll->set_anchor_and_margin(MARGIN_TOP, ANCHOR_BEGIN, 0, true);
		v_scroll->set_anchor_and_margin(MARGIN_BOTTOM, ANCHOR_END, 0, true);
		v_scroll->raise();
	}
}

// Only an axis that cannot scroll must hold its content; a scrolling one asks for none of it. With
// vertical scrolling off, children 40 and 60 high and a shown horizontal bar of 12 ask for a
// height of 72, plus the background's margins.
Size2 ScrollContainer::get_minimum_size() const {
	Size2 size;
	for (int i = 0; i < get_child_count(); i++) {
		Node *child = get_child(i);
		if (!_is_content(child)) {
			continue;
		}
		const Size2 m = static_cast<Control *>(child)->get_combined_minimum_size();
		if (!scroll_horizontal_enabled) {
			size.x = MAX(size.x, m.x);
		}
		if (!scroll_vertical_enabled) {
			size.y = MAX(size.y, m.y);
		}
	}
	const HScrollBar *h_scroll = h_scroll_part.get();
	const VScrollBar *v_scroll = v_scroll_part.get();
	if (bar_shown(h_scroll)) {
		size.y += h_scroll->get_minimum_size().y;
	}
	if (bar_shown(v_scroll)) {
		size.x += v_scroll->get_minimum_size().x;
	}
	return size + style_min(get_stylebox(bg_name));
}

// Both bars share this handler, and the argument does not tell which one moved, so both values are
// read again.
void ScrollContainer::_scroll_moved(float p_ignored) {
	(void)p_ignored;
	scroll_offset = Vector2(float(bar_value(h_scroll_part.get())), float(bar_value(v_scroll_part.get())));
	queue_sort();
	update();
}

void ScrollContainer::_gui_input(const Ref<InputEvent> &p_event) {
	ERR_FAIL_COND(p_event.is_null());
	HScrollBar *h_scroll = h_scroll_part.get();
	VScrollBar *v_scroll = v_scroll_part.get();
	const double prev_h = bar_value(h_scroll);
	const double prev_v = bar_value(v_scroll);
	// Compares with the values from before the event. It is accepted only when a bar really moved,
	// so a wheel turn at the end of the range is left for others to handle.
	const auto moved = [&]() { return bar_value(h_scroll) != prev_h || bar_value(v_scroll) != prev_v; };

	if (const InputEventMouseButton *b = Object::cast_to<InputEventMouseButton>(p_event.ptr())) {
		const int button = b->get_button_index();
		if (b->is_pressed()) {
			const double factor = b->get_factor();
			// An eighth of a page for each full wheel step: a page of 200 with a factor of 1 moves
			// 25.
			const double h_step = h_scroll ? h_scroll->get_page() * factor / 8 : 0.0;
			const double v_step = v_scroll ? v_scroll->get_page() * factor / 8 : 0.0;
			const bool h_on = h_scroll && h_scroll->is_visible();
			const bool v_on = v_scroll && v_scroll->is_visible();
			if (button == 4 || button == 5) {
				const double sign = button == 4 ? -1 : 1;
				// The wheel scrolls vertically while the vertical bar is visible, and horizontally
				// when only the horizontal bar is or when shift is held.
				if (h_on && (!v_on || b->get_shift())) {
					h_scroll->set_value(h_scroll->get_value() + sign * h_step);
				} else if (v_on) {
					v_scroll->set_value(v_scroll->get_value() + sign * v_step);
				}
			} else if ((button == 6 || button == 7) && bar_shown(h_scroll)) {
				h_scroll->set_value(h_scroll->get_value() + (button == 6 ? -h_step : h_step));
			}
		}
		// Checked here as well as at the end, because the return below would skip the later check.
		if (moved()) {
			accept_event();
		}
		const OS *os = OS::get_singleton();
		if (!os || !os->has_touchscreen_ui_hint() || button != 1) {
			return;
		}
		_touch_button(b->is_pressed());
	} else if (const InputEventPanGesture *pg = Object::cast_to<InputEventPanGesture>(p_event.ptr())) {
		if (bar_shown(h_scroll)) {
			h_scroll->set_value(h_scroll->get_value() + h_scroll->get_page() * double(pg->get_delta().x) / 8);
		}
		if (bar_shown(v_scroll)) {
			v_scroll->set_value(v_scroll->get_value() + v_scroll->get_page() * double(pg->get_delta().y) / 8);
		}
	} else if (const InputEventMouseMotion *mm = Object::cast_to<InputEventMouseMotion>(p_event.ptr())) {
		if (touch_dragging && !touch_coasting) {
			_touch_motion(mm->get_relative());
		}
	}

	if (moved()) {
		accept_event();
	}
}

void ScrollContainer::_touch_button(bool p_pressed) {
	if (p_pressed) {
		// Touching again while the content still coasts closes the earlier drag first, so its end
		// is announced before a new one can start.
		if (touch_dragging) {
			end_touch_drag();
		}
		drag_velocity = Vector2();
		drag_accumulated = Vector2();
		sampled_accumulated = Vector2();
		// The drag is measured from the bar values at the press, not from the latest ones.
		drag_origin = Vector2(float(bar_value(h_scroll_part.get())), float(bar_value(v_scroll_part.get())));
		touch_dragging = true;
		touch_coasting = false;
		past_deadzone = false;
		motion_idle_time = 0;
		set_physics_process_internal(true);
	} else if (touch_dragging) {
		// Without speed there is nothing to coast. Otherwise touch_dragging stays true, because
		// the physics notification steps the inertia only while it is set.
		if (drag_velocity == Vector2()) {
			end_touch_drag();
		} else {
			touch_coasting = true;
		}
	}
}

void ScrollContainer::_touch_motion(const Vector2 &p_relative) {
	drag_accumulated -= p_relative;
	if (!past_deadzone) {
		const float dz = float(scroll_deadzone);
		// Only enabled axes can leave the dead zone, and the distance must exceed it: with 0, the
		// first real motion is enough. With a dead zone of 10, motions of -6 and -6 add up to 6
		// and then 12; the second one starts the scroll, and the content moves by just its 6.
		if ((scroll_horizontal_enabled && std::fabs(drag_accumulated.x) > dz) ||
				(scroll_vertical_enabled && std::fabs(drag_accumulated.y) > dz)) {
			propagate_notification(NOTIFICATION_SCROLL_BEGIN);
			emit_signal("scroll_started");
			past_deadzone = true;
			// The motion spent inside the dead zone does not move the content.
			drag_accumulated = -p_relative;
		} else {
			return;
		}
	}
	if (scroll_horizontal_enabled) {
		set_bar_value(h_scroll_part.get(), drag_origin.x + drag_accumulated.x);
	} else {
		// Dropped so that motion across a disabled axis does not pile up over the drag.
		drag_accumulated.x = 0;
	}
	if (scroll_vertical_enabled) {
		set_bar_value(v_scroll_part.get(), drag_origin.y + drag_accumulated.y);
	} else {
		drag_accumulated.y = 0;
	}
	motion_idle_time = 0;
}

// While the finger is down this measures speed; after the release it moves the bars and applies
// friction until both axes are done.
void ScrollContainer::_inertia_step(float p_delta) {
	if (!touch_coasting) {
		// A step without time has no speed to measure.
		if (p_delta > 0 && (motion_idle_time == 0 || double(motion_idle_time) > 0.1)) {
			// A motion of 8 in 0.02 seconds gives 400. After more than 0.1 seconds without motion
			// the difference is 0, which clears the speed, so letting go after a rest does not
			// fling the content.
			drag_velocity = (drag_accumulated - sampled_accumulated) / p_delta;
			sampled_accumulated = drag_accumulated;
		}
		motion_idle_time += p_delta;
		return;
	}
	HScrollBar *h_scroll = h_scroll_part.get();
	VScrollBar *v_scroll = v_scroll_part.get();
	Vector2 p = Vector2(float(bar_value(h_scroll)), float(bar_value(v_scroll))) + drag_velocity * p_delta;
	// Each bar's own limits, so that a range that does not start at 0 coasts into it; an
	// axis without its bar has nowhere to coast.
	bool h_done = !h_scroll ||
			clamp_axis(p.x, float(h_scroll->get_min()), float(h_scroll->get_max() - h_scroll->get_page()));
	bool v_done = !v_scroll ||
			clamp_axis(p.y, float(v_scroll->get_min()), float(v_scroll->get_max() - v_scroll->get_page()));
	// The value was advanced for both axes, but a disabled one must not be written back.
	if (scroll_horizontal_enabled) {
		set_bar_value(h_scroll, p.x);
	}
	if (scroll_vertical_enabled) {
		set_bar_value(v_scroll, p.y);
	}
	const float loss = DRAG_FRICTION * p_delta;
	// The friction call comes first on purpose: with h_done first, || would skip it for an axis
	// already at its limit, which would then keep its speed.
	h_done = slow_down(drag_velocity.x, loss) || h_done;
	v_done = slow_down(drag_velocity.y, loss) || v_done;
	// One axis may stop early while the other coasts on; the stopped one keeps reporting that it
	// is done.
	if (h_done && v_done) {
		end_touch_drag();
	}
}

// Can be called at any time, with or without a drag. The end signal and notification are sent only
// if the drag had left its dead zone, so each matches an earlier start.
void ScrollContainer::end_touch_drag() {
	set_physics_process_internal(false);
	touch_dragging = false;
	touch_coasting = false;
	drag_velocity = Vector2();
	drag_accumulated = Vector2();
	drag_origin = Vector2();
	sampled_accumulated = Vector2();
	if (past_deadzone) {
		emit_signal("scroll_ended");
		propagate_notification(NOTIFICATION_SCROLL_END);
		past_deadzone = false;
	}
}

void ScrollContainer::_ensure_focused_visible(Control *p_control) {
	if (!follow_focus) {
		return;
	}
	// The viewport reports focus changes anywhere in it, including controls outside this
	// container.
	if (!is_a_parent_of(p_control)) {
		return;
	}
	const Rect2 G = get_global_rect();
	const Rect2 O = p_control->get_global_rect();
	HScrollBar *h_scroll = h_scroll_part.get();
	VScrollBar *v_scroll = v_scroll_part.get();
	// A visible bar covers part of the view, so the control has to end before it.
	const float right = v_scroll && v_scroll->is_visible() ? v_scroll->get_size().x : 0.0f;
	const float bottom = h_scroll && h_scroll->is_visible() ? h_scroll->get_size().y : 0.0f;

	// Finds the top edge the view would need. With the view at 100 and 200 high, and a control at
	// 350 and 30 high, the choice is between 100 and 180; 180 wins and the bar moves by 80, which
	// puts the control's end at the view's end. A control above the view gives its own top. One
	// taller than the view is aligned by its end.
	const double ty = MAX(MIN(O.position.y, G.position.y), O.position.y + O.size.y - G.size.y + bottom);
	set_bar_value(v_scroll, std::trunc(ty - G.position.y + std::trunc(bar_value(v_scroll))));
	// A running drag would otherwise write its own position over this one at the next motion or
	// step.
	end_touch_drag();
	// The first bar's signal may have freed the second.
	h_scroll = h_scroll_part.get();
	const double tx = MAX(MIN(O.position.x, G.position.x), O.position.x + O.size.x - G.size.x + right);
	set_bar_value(h_scroll, std::trunc(tx - G.position.x + std::trunc(bar_value(h_scroll))));
	end_touch_drag();
}

void ScrollContainer::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE:
		case NOTIFICATION_THEME_CHANGED: {
			// Raising the bars changes the order of the children, so it waits until the
			// notification is over.
			call_deferred("_update_scrollbar_position");
		} break;
		case NOTIFICATION_READY: {
			get_viewport()->connect("gui_focus_changed", this, "_ensure_focused_visible");
		} break;
		case NOTIFICATION_SORT_CHILDREN: {
			_layout();
		} break;
		case NOTIFICATION_DRAW: {
			const Ref<StyleBox> bg = get_stylebox(bg_name);
			if (bg.is_valid()) {
				draw_style_box(bg, Rect2(Point2(), get_size()));
			}
			_refresh_bars();
		} break;
		case NOTIFICATION_INTERNAL_PHYSICS_PROCESS: {
			// Stays true while coasting, so this covers both measuring the speed and the inertia.
			if (touch_dragging) {
				_inertia_step(get_physics_process_delta_time());
			}
		} break;
		default:
			break;
	}
}

void ScrollContainer::set_enable_h_scroll(bool p_enable) {
	if (scroll_horizontal_enabled == p_enable) {
		return;
	}
	scroll_horizontal_enabled = p_enable;
	// The minimum size depends on which axes scroll, so the parent must ask for it again; the sort
	// then places the children by the new rule.
	minimum_size_changed();
	queue_sort();
}

void ScrollContainer::set_enable_v_scroll(bool p_enable) {
	if (scroll_vertical_enabled == p_enable) {
		return;
	}
	scroll_vertical_enabled = p_enable;
	minimum_size_changed();
	queue_sort();
}

// Ends any drag, whose next motion would otherwise set the bar back from its own origin. The
// vertical setter does the same.
void ScrollContainer::set_h_scroll(int p_pos) {
	set_bar_value(h_scroll_part.get(), double(p_pos));
	end_touch_drag();
}

int ScrollContainer::get_h_scroll() const {
	return gui_int(bar_value(h_scroll_part.get()));
}

void ScrollContainer::set_v_scroll(int p_pos) {
	set_bar_value(v_scroll_part.get(), double(p_pos));
	end_touch_drag();
}

int ScrollContainer::get_v_scroll() const {
	return gui_int(bar_value(v_scroll_part.get()));
}

String ScrollContainer::get_configuration_warning() const {
	String warning = Control::get_configuration_warning();
	int found = 0;
	for (int i = 0; i < get_child_count(); i++) {
		// Uses the same test as the layout, so the bars and top-level controls do not count.
		if (_is_content(get_child(i))) {
			found++;
		}
	}
	if (found != 1 && !warning.empty()) {
		// The container's own note follows the separator; it is empty in this runtime.
		warning += "\n\n";
	}
	return warning;
}

void ScrollContainer::register_methods() {
	const StringName cls = get_class_static();
	// Signals and deferred calls find _scroll_moved, _update_scrollbar_position and
	// _ensure_focused_visible by these strings, so a rename must change both places.
	ClassDB::bind_method("_scroll_moved", &ScrollContainer::_scroll_moved);
	ClassDB::bind_method("_gui_input", &ScrollContainer::_gui_input);
	ClassDB::bind_method("set_enable_h_scroll", &ScrollContainer::set_enable_h_scroll);
	ClassDB::bind_method("is_h_scroll_enabled", &ScrollContainer::is_h_scroll_enabled);
	ClassDB::bind_method("set_enable_v_scroll", &ScrollContainer::set_enable_v_scroll);
	ClassDB::bind_method("is_v_scroll_enabled", &ScrollContainer::is_v_scroll_enabled);
	ClassDB::bind_method("_update_scrollbar_position", &ScrollContainer::_update_scrollbar_position);
	ClassDB::bind_method("_ensure_focused_visible", &ScrollContainer::_ensure_focused_visible);
	ClassDB::bind_method("set_h_scroll", &ScrollContainer::set_h_scroll);
	ClassDB::bind_method("get_h_scroll", &ScrollContainer::get_h_scroll);
	ClassDB::bind_method("set_v_scroll", &ScrollContainer::set_v_scroll);
	ClassDB::bind_method("get_v_scroll", &ScrollContainer::get_v_scroll);
	ClassDB::bind_method("set_deadzone", &ScrollContainer::set_deadzone);
	ClassDB::bind_method("get_deadzone", &ScrollContainer::get_deadzone);
	ClassDB::bind_method("set_follow_focus", &ScrollContainer::set_follow_focus);
	ClassDB::bind_method("is_following_focus", &ScrollContainer::is_following_focus);
	ClassDB::bind_method("get_h_scrollbar", &ScrollContainer::get_h_scrollbar);
	ClassDB::bind_method("get_v_scrollbar", &ScrollContainer::get_v_scrollbar);

	ClassDB::add_signal(cls, MethodSignature("scroll_started"));
	ClassDB::add_signal(cls, MethodSignature("scroll_ended"));

	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "follow_focus"), "set_follow_focus", "is_following_focus");
	// Groups the properties added after it that start with this prefix; follow_focus comes earlier
	// and stays outside.
	ClassDB::add_property_group(cls, "Scroll", "scroll_");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "scroll_horizontal_enabled"), "set_enable_h_scroll",
			"is_h_scroll_enabled");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "scroll_horizontal"), "set_h_scroll", "get_h_scroll");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "scroll_vertical_enabled"), "set_enable_v_scroll",
			"is_v_scroll_enabled");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "scroll_vertical"), "set_v_scroll", "get_v_scroll");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "scroll_deadzone"), "set_deadzone", "get_deadzone");

	if (ProjectSettings *settings = ProjectSettings::get_singleton()) {
		// Supplies the value the constructor looks for. With 0, a touch scrolls from its first
		// real motion.
		settings->define_setting_default(DEADZONE_SETTING, 0);
	}
}

// Null once the bar has been freed, so callers have to check, as the code here does.
HScrollBar *ScrollContainer::get_h_scrollbar() const {
	return h_scroll_part.get();
}

VScrollBar *ScrollContainer::get_v_scrollbar() const {
	return v_scroll_part.get();
}
