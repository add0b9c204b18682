/*
 * Places two children side by side or one above the other and lets the mouse move the gap between
 * them. Input and setters do not touch the children: they store an offset or a flag and queue a
 * sort, and the sort notification runs _resort, which works out separator_position and fits both
 * children. Drawing, hit testing and the cursor shape read separator_position, so they follow the
 * last finished pass, not a pending one.
 */
#include "scene/gui/split_container.h"

#include "core/class_db.h"
#include "core/os/input_event.h"
#include "scene/resources/texture.h"

SplitContainer::SplitContainer(bool p_vertical) :
		vertical(p_vertical) {
}

// r_second is set only after r_first, so callers that need both test the second alone. Missing
// children stay null.
void SplitContainer::_get_split_children(Control *&r_first, Control *&r_second) const {
	r_first = nullptr;
	r_second = nullptr;
	const bool shown = is_visible_in_tree();
	for (int i = 0; i < get_child_count(); i++) {
		Control *c = Object::cast_to<Control>(get_child(i));
		if (!c || !c->is_inside_tree() || c->is_set_as_toplevel() || !child_visible_in_tree(c, shown)) {
			continue;
		}
		if (!r_first) {
			r_first = c;
		} else {
			r_second = c;
			return;
		}
	}
}

// The larger of the separation and the grabber's size along the axis: separation 12 with a 20
// pixel grabber gives 20. DRAGGER_HIDDEN still keeps this gap; DRAGGER_HIDDEN_COLLAPSED gives it
// up.
int SplitContainer::_get_thickness() const {
	if (dragger_visibility == DRAGGER_HIDDEN_COLLAPSED) {
		return 0;
	}
	const int sep = get_constant(separation_name);
	const Ref<Texture> grabber = get_icon("grabber");
	const int extent = grabber.is_null() ? 0 : (vertical ? grabber->get_height() : grabber->get_width());
	return MAX(sep, extent);
}

bool SplitContainer::_in_band(float p_along) const {
	// Only the "separation" band reacts, however large the grabber image is.
	const int s = get_constant(separation_name);
	// Both ends are excluded: with the band at 94 and a separation of 12, positions between 94 and
	// 106 react. A separation of 0 leaves nothing to grab.
	return p_along > float(separator_position) && p_along < float(separator_position) + float(s);
}

void SplitContainer::_resort() {
	Control *first;
	Control *second;
	_get_split_children(first, second);
	const Size2 size = get_size();
	if (!first) {
		return;
	}
	if (!second) {
		fit_child_in_rect(first, Rect2(Point2(), size));
		return;
	}

	const int axis_flags_first = vertical ? first->get_v_size_flags() : first->get_h_size_flags();
	const int axis_flags_second = vertical ? second->get_v_size_flags() : second->get_h_size_flags();
	const bool e1 = axis_flags_first & SIZE_EXPAND;
	const bool e2 = axis_flags_second & SIZE_EXPAND;
	const int sep = _get_thickness();
	const Size2 ms1 = first->get_combined_minimum_size();
	const Size2 ms2 = second->get_combined_minimum_size();
	const float m1 = vertical ? ms1.y : ms1.x;
	const float m2 = vertical ? ms2.y : ms2.x;
	const float length = vertical ? size.y : size.x;

	if (e1 && e2) {
		float r1 = first->get_stretch_ratio();
		float r2 = second->get_stretch_ratio();
		// Ratios that sum to nothing (or less) would divide by zero: share equally.
		if (!(r1 + r2 > 0)) {
			r1 = 1;
			r2 = 1;
		}
		// The gap is centred on the ratio point: length 400, ratios 1 and 3 and a gap of 12 give
		// 100 - 6 = 94.
		separator_position = to_int(r1 / (r1 + r2) * length - float(sep / 2));
	} else if (e1) {
		// The second child keeps its minimum and the first takes the rest: 400 - 100 - 12 = 288.
		separator_position = to_int(length - m2 - float(sep));
	} else {
		// Also taken when just the second child expands: the first stays at its minimum size.
		separator_position = to_int(m1);
	}

	if (!collapsed) {
		// Bounds for the offset, relative to the natural position. With length 400, minimums 50
		// and 100, gap 12 and a natural position of 94, lo is -44 and hi is 194, so an offset of
		// 300 counts as 194 and the separator lands on 288.
		const float lo = m1 - float(separator_position);
		const float hi = length - m2 - float(sep) - float(separator_position);
		int32_t c = split_offset;
		// The lower bound first: when both children do not fit, the first keeps its
		// minimum size.
		if (lo > float(split_offset)) {
			c = to_int(lo);
		} else if (float(split_offset) > hi) {
			c = to_int(hi);
		}
		// Summed wide: a huge separation or offset from a scene must not overflow.
		separator_position = to_int(int64_t(separator_position) + c);
		// Unless a clamp was requested, the stored offset keeps its out-of-range value, so a
		// container that shrinks and grows again returns to the same split.
		if (clamp_pending) {
			split_offset = c;
			clamp_pending = false;
		}
	}

	const float p = float(separator_position);
	// Fitting the first child runs its notifications, and what a script does there may
	// free the second: it is placed only while it still exists and is still a child.
	const ObjectID second_id = second->get_instance_id();
	if (vertical) {
		fit_child_in_rect(first, Rect2(0, 0, size.x, p));
	} else {
		fit_child_in_rect(first, Rect2(0, 0, p, size.y));
	}
	second = Object::cast_to<Control>(ObjectDB::get_instance(second_id));
	if (second && second->get_parent() == this) {
		if (vertical) {
			fit_child_in_rect(second, Rect2(0, p + sep, size.x, size.y - (p + sep)));
		} else {
			fit_child_in_rect(second, Rect2(p + sep, 0, size.x - (p + sep), size.y));
		}
	}
	update();
}

// Adds up along the axis and takes the maximum across it: children of 50x20 and 100x30 with a gap
// of 12 need 162x30 when horizontal. The split offset plays no part.
Size2 SplitContainer::get_minimum_size() const {
	Control *first;
	Control *second;
	_get_split_children(first, second);
	const int sep = _get_thickness();
	int64_t along = 0;
	int across = 0;
	Control *children[2] = { first, second };
	for (int i = 0; i < 2; i++) {
		if (!children[i]) {
			break;
		}
		if (i == 1) {
			along += sep;
		}
		const Size2 m = children[i]->get_combined_minimum_size();
		along = to_int((vertical ? m.y : m.x) + float(along));
		across = to_int(MAX(float(across), vertical ? m.x : m.y));
	}
	return vertical ? Size2(float(across), float(along)) : Size2(float(along), float(across));
}

void SplitContainer::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_SORT_CHILDREN: {
			_resort();
		} break;
		case NOTIFICATION_MOUSE_EXIT: {
			mouse_over_dragger = false;
			// Hovering changes the picture only under autohide, so otherwise no redraw is needed.
			if (get_constant("autohide")) {
				update();
			}
		} break;
		case NOTIFICATION_DRAW: {
			Control *first;
			Control *second;
			_get_split_children(first, second);
			if (!second || collapsed) {
				return;
			}
			if (!dragging && !mouse_over_dragger && get_constant("autohide")) {
				return;
			}
			if (dragger_visibility != DRAGGER_VISIBLE) {
				return;
			}
			const int s = get_constant(separation_name);
			const Ref<Texture> tex = get_icon("grabber");
			if (tex.is_null()) {
				return;
			}
			const int tw = tex->get_width();
			const int th = tex->get_height();
			const Size2 size = get_size();
			Point2 at;
			if (vertical) {
				// Centred on the separation band: position 94, separation 12 and an 8 pixel
				// grabber give 96. The 64-bit cast keeps an extreme separation from overflowing
				// the sum.
				at = Point2(float(to_int((size.x - tw) * 0.5f)), float(separator_position + (int64_t(s) - th) / 2));
			} else {
				at = Point2(float(separator_position + (int64_t(s) - tw) / 2), float(to_int((size.y - th) * 0.5f)));
			}
			draw_texture(tex, at);
		} break;
		case NOTIFICATION_THEME_CHANGED: {
			minimum_size_changed();
		} break;
		default:
			break;
	}
}

void SplitContainer::_gui_input(const Ref<InputEvent> &p_event) {
	if (collapsed || dragger_visibility != DRAGGER_VISIBLE) {
		return;
	}
	Control *first;
	Control *second;
	_get_split_children(first, second);
	if (!second) {
		return;
	}

	if (const InputEventMouseButton *mb = Object::cast_to<InputEventMouseButton>(p_event.ptr())) {
		if (mb->get_button_index() != 1) {
			return;
		}
		if (mb->is_pressed()) {
			const float p = vertical ? mb->get_position().y : mb->get_position().x;
			if (_in_band(p)) {
				dragging = true;
				drag_start_position = to_int(p);
				drag_start_offset = split_offset;
			}
		} else {
			// A release anywhere ends the drag.
			dragging = false;
		}
		return;
	}

	if (const InputEventMouseMotion *mm = Object::cast_to<InputEventMouseMotion>(p_event.ptr())) {
		const float p = vertical ? mm->get_position().y : mm->get_position().x;
		const bool over = _in_band(p);
		if (over != mouse_over_dragger) {
			mouse_over_dragger = over;
			if (get_constant("autohide")) {
				update();
			}
		}
		if (dragging) {
			// The offset is kept unclamped here; the pass this queues clamps it and
			// writes it back.
			clamp_pending = true;
			// Counted from the press, not from the previous motion, so clamping in between adds no
			// drift: a press at 100 with offset 20 and the pointer now at 150 give 70.
			split_offset = to_int(p - float(drag_start_position) + float(drag_start_offset));
			queue_sort();
			// Listeners get the offset as it is before the queued pass clamps it.
			emit_signal("dragged", split_offset);
		}
	}
}

Control::CursorShape SplitContainer::get_cursor_shape(const Point2 &p_point) const {
	const CursorShape shape = vertical ? CURSOR_VSPLIT : CURSOR_HSPLIT;
	// During a drag the pointer may leave the band, since the clamp can hold the separator back;
	// the split cursor stays until the release.
	if (dragging) {
		return shape;
	}
	if (!collapsed && dragger_visibility == DRAGGER_VISIBLE) {
		Control *first;
		Control *second;
		_get_split_children(first, second);
		if (second && _in_band(vertical ? p_point.y : p_point.x)) {
			return shape;
		}
	}
	return Control::get_cursor_shape(p_point);
}

void SplitContainer::set_split_offset(int32_t p_offset) {
	if (split_offset == p_offset) {
		return;
	}
	// Stored as given, even out of range; the layout clamps a copy of it.
	split_offset = p_offset;
	queue_sort();
}

// Takes effect on the next pass that is not collapsed and has two children. Until then
// split_offset still reads as the old value.
void SplitContainer::clamp_split_offset() {
	clamp_pending = true;
	queue_sort();
}

void SplitContainer::set_collapsed(bool p_collapsed) {
	if (collapsed == p_collapsed) {
		return;
	}
	collapsed = p_collapsed;
	queue_sort();
}

// Both calls are needed: DRAGGER_HIDDEN_COLLAPSED changes the gap, while DRAGGER_HIDDEN changes
// just the picture.
void SplitContainer::set_dragger_visibility(int32_t p_visibility) {
	dragger_visibility = p_visibility;
	queue_sort();
	update();
}

void SplitContainer::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("_gui_input", &SplitContainer::_gui_input);
	ClassDB::bind_method("set_split_offset", &SplitContainer::set_split_offset);
	ClassDB::bind_method("get_split_offset", &SplitContainer::get_split_offset);
	ClassDB::bind_method("clamp_split_offset", &SplitContainer::clamp_split_offset);
	ClassDB::bind_method("set_collapsed", &SplitContainer::set_collapsed);
	ClassDB::bind_method("is_collapsed", &SplitContainer::is_collapsed);
	ClassDB::bind_method("set_dragger_visibility", &SplitContainer::set_dragger_visibility);
	ClassDB::bind_method("get_dragger_visibility", &SplitContainer::get_dragger_visibility);
	ClassDB::add_signal(cls, MethodSignature("dragged", PropertyInfo(Variant::INT, "offset")));
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "split_offset"), "set_split_offset", "get_split_offset");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "collapsed"), "set_collapsed", "is_collapsed");
	// The names in the hint stand for the enum values by position, so their order must follow
	// DraggerVisibility.
	ClassDB::add_property(cls,
			PropertyInfo(Variant::INT, "dragger_visibility", PROPERTY_HINT_ENUM, "Visible,Hidden,Hidden & Collapsed"),
			"set_dragger_visibility", "get_dragger_visibility");
	ClassDB::bind_integer_constant(cls, StringName(), "DRAGGER_VISIBLE", DRAGGER_VISIBLE);
	ClassDB::bind_integer_constant(cls, StringName(), "DRAGGER_HIDDEN", DRAGGER_HIDDEN);
	ClassDB::bind_integer_constant(cls, StringName(), "DRAGGER_HIDDEN_COLLAPSED", DRAGGER_HIDDEN_COLLAPSED);
}
