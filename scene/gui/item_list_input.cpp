// The input side of the item list: clicks, the wheel and pan gestures, the navigation
// actions, the typed search, the hit test and the tooltips.

#include <climits>
#include <cmath>

#include "core/os/input_event.h"
#include "scene/gui/gui_int.h"
#include "scene/gui/item_list.h"
#include "scene/gui/scroll_bar.h"
#include "scene/resources/style_box.h"

namespace {

// The clock is kept as 32 bits; a difference taken in the same width stays right across
// the wrap at 2^32 milliseconds.
uint32_t elapsed_msec(uint64_t p_now, uint64_t p_then) {
	return uint32_t(p_now) - uint32_t(p_then);
}

} // namespace

Vector2 ItemList::_content_point(const Vector2 &p_position) const {
	const Ref<StyleBox> bg = get_stylebox("bg");
	Vector2 point = p_position - (bg.is_valid() ? bg->get_offset() : Vector2());
	point.y += float(bar_value(scroll_bar_part.get()));
	return point;
}

bool ItemList::_search_is_recent() const {
	return int64_t(elapsed_msec(_get_ticks_msec(), search_time_msec)) < search_interval_setting() * 2;
}

void ItemList::_move_current(int p_to) {
	const bool moved = _set_current(p_to);
	ensure_current_is_visible();
	if (moved && select_mode == SELECT_SINGLE) {
		emit_signal("item_selected", current);
	}
	accept_event();
}

void ItemList::_search(CharType p_char) {
	const uint64_t now = uint32_t(_get_ticks_msec());
	const int64_t interval = search_interval_setting();
	if (int64_t(elapsed_msec(now, search_time_msec)) > interval) {
		search_string = String();
	}
	search_time_msec = now;
	const String typed = String::chr(p_char);
	if (search_string != typed) {
		search_string += typed;
	}

	// From the item after the current one, wrapping once, never testing the current item.
	// After remove_item the current number may lie past the end, and then the wrap is
	// what ends the search.
	const int count = items.size();
	bool wrapped = false;
	for (int i = current + 1;; i++) {
		if (i >= count) {
			if (wrapped || current == 0 || current == -1) {
				break;
			}
			wrapped = true;
			i = 0;
		}
		if (i == current) {
			break;
		}
		if (items[i].text.findn(search_string) == 0) {
			const bool moved = _set_current(i);
			ensure_current_is_visible();
			if (moved && select_mode == SELECT_SINGLE) {
				emit_signal("item_selected", current);
			}
			break;
		}
	}
}

bool ItemList::_mouse_press(const Ref<InputEvent> &p_event) {
	const InputEventMouseButton *mb = Object::cast_to<InputEventMouseButton>(p_event.ptr());
	const int button = mb->get_button_index();
	search_string = String();
	const Vector2 point = _content_point(mb->get_position());
	int hit = -1;
	const Item *all = items.ptr();
	const int count = items.size();
	const int last_column = current_columns - 1;
	for (int i = 0, column = 0; i < count; i++, column = column == last_column ? 0 : column + 1) {
		Rect2 rc = all[i].rect_cache;
		if (column == last_column) {
			rc.size.width = get_size().width; // the last column reaches the right edge
		}
		if (rc.has_point(point)) {
			hit = i;
			break;
		}
	}

	if (hit < 0) {
		if (button == BUTTON_RIGHT) {
			emit_signal("rmb_clicked", mb->get_position());
			return true;
		}
		emit_signal("nothing_selected");
		return false;
	}

	const int i = hit;
	if (select_mode == SELECT_MULTI && items[i].selected && mb->get_command()) {
		unselect(i);
		emit_signal("multi_selected", i, false);
		return true;
	}
	if (select_mode == SELECT_MULTI && mb->get_shift() && current >= 0 && current < items.size() && current != i) {
		const int from = MIN(i, current);
		const int to = MAX(i, current);
		for (int j = from; j <= to; j++) {
			// A member that stays unselected (disabled or not selectable) is not reported.
			if (_select(j, false)) {
				emit_signal("multi_selected", j, true);
			}
		}
		if (button == BUTTON_RIGHT) {
			emit_signal("item_rmb_selected", i, get_local_mouse_position());
		}
		return true;
	}
	const bool usable = items[i].selectable && !items[i].disabled;
	if (!mb->is_doubleclick() && !mb->get_command() && select_mode == SELECT_MULTI && usable && items[i].selected &&
			button == BUTTON_LEFT) {
		// The single selection waits for the release, unless the mouse moves first.
		defer_select_single = i;
		return true;
	}
	if (items[i].selected && button == BUTTON_RIGHT) {
		emit_signal("item_rmb_selected", i, get_local_mouse_position());
		return true;
	}

	const bool was_selected = items[i].selected;
	_select(i, select_mode == SELECT_SINGLE || !mb->get_command());
	// A refused item (disabled or not selectable) is not reported as chosen.
	if (usable && (!was_selected || allow_reselect)) {
		if (select_mode == SELECT_SINGLE) {
			emit_signal("item_selected", i);
		} else {
			emit_signal("multi_selected", i, true);
		}
	}
	if (button == BUTTON_RIGHT) {
		emit_signal("item_rmb_selected", i, get_local_mouse_position());
	} else if (mb->is_doubleclick()) {
		emit_signal("item_activated", i);
	}
	return true;
}

// The keys and actions of a pressed event; true when the event was fully handled.
bool ItemList::_action(const Ref<InputEvent> &p_event) {
	const int count = items.size();
	// Rows and pages in 64 bits: max_columns, and so the column count, may be very large.
	const int64_t columns = current_columns;
	if (p_event->is_action(action_names[ACTION_UP])) {
		if (!search_string.empty() && _search_is_recent()) {
			// Backwards from the item before the current one, which after remove_item may
			// lie past the end: the search starts at the last item then.
			for (int i = MIN(current, count) - 1; i >= 0; i--) {
				if (items[i].text.begins_with(search_string)) {
					_move_current(i);
					return true;
				}
			}
			accept_event();
			return true;
		}
		if (current >= current_columns) {
			_move_current(current - current_columns);
		}
	} else if (p_event->is_action(action_names[ACTION_DOWN])) {
		if (!search_string.empty() && _search_is_recent()) {
			for (int i = current + 1; i < count; i++) {
				if (items[i].text.begins_with(search_string)) {
					_move_current(i);
					return true;
				}
			}
			accept_event();
			return true;
		}
		if (int64_t(current) < int64_t(count) - columns) {
			_move_current(int(current + columns));
		}
	} else if (p_event->is_action(action_names[ACTION_PAGE_UP])) {
		search_string = String();
		for (int64_t k = 4; k > 0; k--) {
			if (int64_t(current) - k * columns >= 0) {
				_move_current(int(current - k * columns));
				break;
			}
		}
	} else if (p_event->is_action(action_names[ACTION_PAGE_DOWN])) {
		search_string = String();
		for (int64_t k = 4; k > 0; k--) {
			if (int64_t(current) + k * columns < int64_t(count)) {
				_move_current(int(current + k * columns));
				break;
			}
		}
	} else if (p_event->is_action(action_names[ACTION_LEFT])) {
		search_string = String();
		if (current % current_columns != 0) {
			_move_current(current - 1);
		}
	} else if (p_event->is_action(action_names[ACTION_RIGHT])) {
		search_string = String();
		if (current % current_columns != current_columns - 1 && current + 1 < count) {
			_move_current(current + 1);
		}
	} else if (p_event->is_action(action_names[ACTION_CANCEL])) {
		search_string = String();
	} else if (p_event->is_action(action_names[ACTION_SELECT]) && select_mode == SELECT_MULTI) {
		if (current >= 0 && current < count) {
			const Item &item = items[current];
			if (item.selectable && !item.disabled && !item.selected) {
				select(current, false);
				emit_signal("multi_selected", current, true);
			} else if (item.selected) {
				unselect(current);
				emit_signal("multi_selected", current, false);
			}
		}
	} else if (p_event->is_action(action_names[ACTION_ACCEPT])) {
		search_string = String();
		if (current >= 0 && current < count) {
			emit_signal("item_activated", current);
		}
	} else if (const InputEventKey *k = Object::cast_to<InputEventKey>(p_event.ptr())) {
		if (k->get_unicode() != 0) {
			_search(CharType(k->get_unicode()));
		}
	}
	return false;
}

void ItemList::_gui_input(const Ref<InputEvent> &p_event) {
	ERR_FAIL_COND(p_event.is_null());
	const double scroll_before = bar_value(scroll_bar_part.get());
	const InputEventMouseButton *mb = Object::cast_to<InputEventMouseButton>(p_event.ptr());

	if (defer_select_single >= 0) {
		if (Object::cast_to<InputEventMouseMotion>(p_event.ptr())) {
			defer_select_single = -1;
			return;
		}
		if (mb && mb->get_button_index() == BUTTON_LEFT && !mb->is_pressed()) {
			const int deferred = defer_select_single;
			defer_select_single = -1;
			// The item may have been disabled since the press: then nothing is reported.
			if (_select(deferred, true)) {
				emit_signal("multi_selected", deferred, true);
			}
			return;
		}
	}

	if (mb && mb->is_pressed() &&
			(mb->get_button_index() == BUTTON_LEFT || (allow_rmb_select && mb->get_button_index() == BUTTON_RIGHT))) {
		if (_mouse_press(p_event)) {
			return;
		}
	}

	if (mb && mb->is_pressed()) {
		VScrollBar *scroll_bar = scroll_bar_part.get();
		const double step = double(mb->get_factor()) * bar_page(scroll_bar) * 0.125;
		if (mb->get_button_index() == BUTTON_WHEEL_UP) {
			set_bar_value(scroll_bar, bar_value(scroll_bar) - step);
		} else if (mb->get_button_index() == BUTTON_WHEEL_DOWN) {
			set_bar_value(scroll_bar, bar_value(scroll_bar) + step);
		}
	}

	if (p_event->is_pressed() && items.size() > 0) {
		if (_action(p_event)) {
			return;
		}
	}

	if (const InputEventPanGesture *pan = Object::cast_to<InputEventPanGesture>(p_event.ptr())) {
		VScrollBar *scroll_bar = scroll_bar_part.get();
		set_bar_value(scroll_bar, bar_value(scroll_bar) + double(pan->get_delta().y) * bar_page(scroll_bar) * 0.125);
	}

	if (bar_value(scroll_bar_part.get()) != scroll_before) {
		accept_event();
	}
}

int ItemList::get_item_at_position(const Point2 &p_pos, bool p_exact) const {
	const Vector2 point = _content_point(p_pos);
	int closest = -1;
	int closest_distance = INT_MAX;
	const Item *all = items.ptr();
	const int count = items.size();
	const float width = get_size().width;
	// The column counted along rather than by a division per item.
	const int last_column = current_columns - 1;
	for (int i = 0, column = 0; i < count; i++, column = column == last_column ? 0 : column + 1) {
		Rect2 rc = all[i].rect_cache;
		if (column == last_column) {
			rc.size.width = width - rc.position.x;
		}
		if (rc.has_point(point)) {
			return i;
		}
		if (p_exact) {
			continue;
		}
		// The nearest side the point lies outside of.
		float distance = INFINITY;
		const Vector2 end = rc.position + rc.size;
		if (point.x < rc.position.x) {
			distance = MIN(distance, rc.position.x - point.x);
		}
		if (point.y < rc.position.y) {
			distance = MIN(distance, rc.position.y - point.y);
		}
		if (point.x >= end.x) {
			distance = MIN(distance, point.x - end.x);
		}
		if (point.y >= end.y) {
			distance = MIN(distance, point.y - end.y);
		}
		if (distance < float(closest_distance)) {
			closest = i;
			closest_distance = gui_int(distance);
		}
	}
	return closest;
}

String ItemList::get_tooltip(const Point2 &p_pos) const {
	const int i = get_item_at_position(p_pos, true);
	if (i == -1) {
		return Control::get_tooltip(p_pos);
	}
	const Item &item = items[i];
	if (!item.tooltip_enabled) {
		return String();
	}
	if (!item.tooltip.empty()) {
		return item.tooltip;
	}
	if (item.text.empty()) {
		return Control::get_tooltip(p_pos);
	}
	return item.text;
}
