/*
 * Lays the children over one another inside a style box frame. Measuring, sorting and drawing look
 * up the same style, and measuring and sorting skip the same children, so the requested size fits
 * what is laid out later.
 */
#include "scene/gui/panel_container.h"

#include "scene/resources/style_box.h"

Ref<StyleBox> PanelContainer::_get_panel_style() const {
	if (has_stylebox("panel")) {
		return get_stylebox("panel");
	}
	return get_stylebox("panel", "PanelContainer");
}

Size2 PanelContainer::get_minimum_size() const {
	const bool shown = is_visible_in_tree();
	Size2 minimum;
	for (int i = 0; i < get_child_count(); i++) {
		const Control *c = Object::cast_to<Control>(get_child(i));
		if (!c || c->is_set_as_toplevel() || !child_visible_in_tree(c, shown)) {
			continue;
		}
		const Size2 s = c->get_combined_minimum_size();
		// The children share one rectangle, so the maximum counts, not the sum: 40 x 10 and 20 x
		// 30 need 40 x 30.
		minimum = Size2(MAX(minimum.x, s.x), MAX(minimum.y, s.y));
	}
	const Ref<StyleBox> style = _get_panel_style();
	if (style.is_valid()) {
		minimum += style->get_minimum_size();
	}
	return minimum;
}

void PanelContainer::_notification(int p_what) {
	if (p_what == NOTIFICATION_DRAW) {
		const Ref<StyleBox> style = _get_panel_style();
		if (style.is_valid()) {
			style->draw(get_canvas_item(), Rect2(Point2(), get_size()));
		}
		return;
	}
	if (p_what != NOTIFICATION_SORT_CHILDREN) {
		return;
	}
	const Ref<StyleBox> style = _get_panel_style();
	Size2 size = get_size();
	Point2 offset;
	if (style.is_valid()) {
		// A size of 100 x 50 with a frame of 10 x 6 leaves 90 x 44 for each child.
		size -= style->get_minimum_size();
		offset += style->get_offset();
	}
	const bool shown = is_visible_in_tree();
	for (int i = 0; i < get_child_count(); i++) {
		Control *c = Object::cast_to<Control>(get_child(i));
		if (c && !c->is_set_as_toplevel() && child_visible_in_tree(c, shown)) {
			fit_child_in_rect(c, Rect2(offset, size));
		}
	}
}
