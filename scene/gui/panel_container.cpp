#include "scene/gui/panel_container.h"

Size2 PanelContainer::get_minimum_size() const {
	Size2 minimum;
	for (int i = 0; i < get_child_count(); i++) {
		const Control *c = Object::cast_to<Control>(get_child(i));
		if (!c || !c->is_visible() || c->is_set_as_toplevel()) {
			continue;
		}
		const Size2 s = c->get_combined_minimum_size();
		minimum = Size2(MAX(minimum.x, s.x), MAX(minimum.y, s.y));
	}
	return minimum;
}

void PanelContainer::_notification(int p_what) {
	if (p_what != NOTIFICATION_SORT_CHILDREN) {
		return;
	}
	for (int i = 0; i < get_child_count(); i++) {
		Control *c = Object::cast_to<Control>(get_child(i));
		if (c && c->is_visible_in_tree() && !c->is_set_as_toplevel()) {
			fit_child_in_rect(c, Rect2(Point2(), get_size()));
		}
	}
}
