/*
 * Places children at their combined minimum size whenever a sort is notified. The use_top_left
 * switch affects both the reported minimum size and the placing, so changing it announces the one
 * and queues the other.
 */
#include "scene/gui/center_container.h"

#include "core/class_db.h"

void CenterContainer::set_use_top_left(bool p_enable) {
	if (use_top_left == p_enable) {
		return;
	}
	use_top_left = p_enable;
	minimum_size_changed();
	queue_sort();
}

Size2 CenterContainer::get_minimum_size() const {
	if (use_top_left) {
		// The children hang around the origin and claim no room.
		return Size2();
	}
	return get_largest_child_minimum();
}

void CenterContainer::_notification(int p_what) {
	if (p_what != NOTIFICATION_SORT_CHILDREN) {
		return;
	}
	const Size2 size = get_size();
	// Hidden children are placed too, so they are in place when shown.
	for (int i = 0; i < get_child_count(); i++) {
		Control *c = Object::cast_to<Control>(get_child(i));
		if (!c || c->is_set_as_toplevel()) {
			continue;
		}
		const Size2 m = c->get_combined_minimum_size();
		// Positions are rounded down to whole pixels: a child 50 wide in a width of 101 starts at
		// 25, and one 25 wide around the origin starts at -13. A child larger than the container
		// gets a negative start and sticks out on both sides.
		const Point2 at = use_top_left ? Point2(std::floor(-m.x * 0.5f), std::floor(-m.y * 0.5f))
									   : Point2(std::floor((size.x - m.x) * 0.5f), std::floor((size.y - m.y) * 0.5f));
		fit_child_in_rect(c, Rect2(at, m));
	}
}

void CenterContainer::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_use_top_left", &CenterContainer::set_use_top_left);
	ClassDB::bind_method("is_using_top_left", &CenterContainer::is_using_top_left);
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "use_top_left"), "set_use_top_left", "is_using_top_left");
}
