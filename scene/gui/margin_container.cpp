#include "scene/gui/margin_container.h"

Size2 MarginContainer::get_minimum_size() const {
	const int left = get_constant(margin_names[0]);
	const int top = get_constant(margin_names[1]);
	const int right = get_constant(margin_names[2]);
	const int bottom = get_constant(margin_names[3]);

	const Size2 largest = get_largest_child_minimum();
	// Summed wide: a theme may give any two constants.
	return Size2(float(int64_t(left) + right) + largest.x, float(int64_t(top) + bottom) + largest.y);
}

void MarginContainer::_notification(int p_what) {
	if (p_what == NOTIFICATION_THEME_CHANGED) {
		minimum_size_changed();
		return;
	}
	if (p_what != NOTIFICATION_SORT_CHILDREN) {
		return;
	}
	const int left = get_constant(margin_names[0]);
	const int top = get_constant(margin_names[1]);
	const int right = get_constant(margin_names[2]);
	const int bottom = get_constant(margin_names[3]);
	const Size2 size = get_size();
	const int w = to_int(size.x - left - right);
	const int h = to_int(size.y - top - bottom);

	// Hidden children are fitted too, so they are in place when shown.
	for (int i = 0; i < get_child_count(); i++) {
		Control *c = Object::cast_to<Control>(get_child(i));
		if (c && !c->is_set_as_toplevel()) {
			fit_child_in_rect(c, Rect2(left, top, w, h));
		}
	}
}
