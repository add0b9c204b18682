/*
 * Opens controls as modal popups, places them and reports their closing. The popup_centered
 * variants and popup() work out bounds and lead to show_popup(), which shows the control, sizes
 * it, moves it into the viewport, passes the focus on and marks it open. Hiding it or leaving the
 * tree ends in _close_once(), which uses that mark to report a closing once. PopupPanel and
 * PopupDialog add a drawn frame, and PopupPanel also fits its children into it.
 */
#include "scene/gui/popup.h"

#include "core/class_db.h"
#include "core/math/math_funcs.h"
#include "scene/resources/style_box.h"

Popup::Popup() {
	// Its position is then independent of the parent's, as the placement code below expects.
	set_as_toplevel(true);
	hide();
}

void Popup::_close_once() {
	if (!popup_open) {
		return;
	}
	// Cleared before anyone is told, so a handler that hides the popup again does not cause a
	// second report.
	popup_open = false;
	notification(NOTIFICATION_POPUP_HIDE);
	emit_signal("popup_hide");
}

void Popup::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE:
			// A popup saved as visible in a scene starts hidden; it is opened through
			// show_popup().
			if (is_visible()) {
				hide();
			}
			break;
		case NOTIFICATION_EXIT_TREE:
			// Leaving the tree while open counts as a closing. If a visibility change reports it
			// too, the second call finds the mark cleared.
			_close_once();
			break;
		case NOTIFICATION_VISIBILITY_CHANGED:
			if (!is_visible_in_tree()) {
				_close_once();
			}
			break;
		default:
			break;
	}
}

void Popup::show_popup(const Rect2 &p_bounds, bool p_recenter) {
	// Sent while the popup is still hidden, so handlers can fill it before it is measured and
	// placed.
	emit_signal("about_to_show");
	show_modal(exclusive);
	// A refused modal show leaves the popup hidden and off the stack: going on would
	// report a post-popup and an open state that no closing ever ends.
	if (!is_on_modal_stack()) {
		return;
	}
	if (p_bounds.size.x > 0 && p_bounds.size.y > 0) {
		set_size(p_bounds.size);
		// Read back because the minimum size can make the popup larger than requested.
		const Size2 size = get_size();
		Point2 position = p_bounds.position;
		if (p_recenter && size != p_bounds.size) {
			// Asked for 100 x 50 but grown to 140 x 60, the popup moves 20 to the left and 5 up,
			// which keeps its centre in place.
			position.x -= Math::floor((size.x - p_bounds.size.x) * 0.5f);
			position.y -= Math::floor((size.y - p_bounds.size.y) * 0.5f);
		}
		set_position(position);
	}
	// Comes after the size and position are final, since it corrects both kinds of bounds, given
	// or kept.
	fit_to_viewport();
	Control *focus = find_next_valid_focus();
	if (focus) {
		focus->grab_focus();
	}
	post_popup();
	notification(NOTIFICATION_POST_POPUP);
	popup_open = true;
}

void Popup::popup(const Rect2 &p_bounds) {
	show_popup(p_bounds, false);
}

void Popup::fit_to_viewport() {
	Point2 p = get_global_transform().get_origin();
	const Size2 scale = get_scale();
	// The space taken on screen includes the scale: a width of 300 at scale 2 needs 600.
	const Size2 s(get_size().x * scale.x, get_size().y * scale.y);
	const Point2 o = get_viewport_transform().get_origin();
	const Size2 view = get_viewport_rect().size;
	// The far edge is corrected before the near one, so the near one wins: a popup 1000 wide in a
	// view of 800 first goes to -200, then to 0.
	if (p.x + s.x > view.x - o.x) {
		p.x = view.x - o.x - s.x;
	}
	if (p.x < 0) {
		p.x = 0;
	}
	if (p.y + s.y > view.y - o.y) {
		p.y = view.y - o.y - s.y;
	}
	if (p.y < 0) {
		p.y = 0;
	}
	if (p != get_position()) {
		set_global_position(p);
	}
}

void Popup::popup_centered(const Size2 &p_size) {
	const Size2 view = get_viewport_rect().size;
	// A zero size stands for the popup's current size.
	const Size2 s = (p_size.x != 0 || p_size.y != 0) ? p_size : get_size();
	const Size2 scale = get_scale();
	// In a view of 1000 x 600, a 300 x 200 popup at scale 1 goes to (350, 200). Rounding down
	// keeps it on whole pixels.
	const Point2 position(Math::floor((view.x - s.x * scale.x) * 0.5f), Math::floor((view.y - s.y * scale.y) * 0.5f));
	show_popup(Rect2(position, s), true);
}

void Popup::popup_centered_ratio(float p_ratio) {
	const Size2 view = get_viewport_rect().size;
	// With a ratio of 0.75, a view of 1024 x 600 gives a popup of 768 x 450.
	const Size2 s(Math::floor(view.x * p_ratio), Math::floor(view.y * p_ratio));
	const Size2 scale = get_scale();
	const Point2 position(Math::floor((view.x - s.x * scale.x) * 0.5f), Math::floor((view.y - s.y * scale.y) * 0.5f));
	show_popup(Rect2(position, s), true);
}

void Popup::popup_centered_clamped(const Size2 &p_size, float p_fallback_ratio) {
	const Size2 view = get_viewport_rect().size;
	// Each axis is limited on its own: 900 x 300 in a view of 1000 x 600 at ratio 0.75 becomes 750
	// x 300.
	popup_centered(Size2(MIN(p_size.x, view.x * p_fallback_ratio), MIN(p_size.y, view.y * p_fallback_ratio)));
}

void Popup::popup_centered_minsize(const Size2 &p_minsize) {
	if (p_minsize != get_custom_minimum_size()) {
		set_custom_minimum_size(p_minsize);
		minimum_size_changed();
	}
	fit_to_viewport();
	popup_centered(Size2());
}

void Popup::set_as_minsize() {
	Size2 need;
	for (int i = 0; i < get_child_count(); i++) {
		const Control *c = Object::cast_to<Control>(get_child(i));
		if (!c || !c->is_visible()) {
			continue;
		}
		const Size2 m = c->get_combined_minimum_size();
		const float w = m.x + (1 - c->get_anchor(MARGIN_LEFT)) * c->get_margin(MARGIN_LEFT) +
				c->get_anchor(MARGIN_RIGHT) * c->get_margin(MARGIN_RIGHT);
		const float h = m.y + (1 - c->get_anchor(MARGIN_TOP)) * c->get_margin(MARGIN_TOP) +
				c->get_anchor(MARGIN_BOTTOM) * c->get_margin(MARGIN_BOTTOM);
		// The largest need on each axis counts, as the children are not stacked. Without visible
		// children the size asked for is zero.
		need = Size2(MAX(need.x, w), MAX(need.y, h));
	}
	set_size(need);
}

String Popup::get_configuration_warning() const {
	String warning = Control::get_configuration_warning();
	if (is_visible_in_tree() && !warning.empty()) {
		warning += "\n\n";
	}
	return warning;
}

void Popup::register_methods() {
	const StringName cls = get_class_static();
	// The default arguments repeat those in the header, so scripts and C++ callers open popups
	// alike.
	ClassDB::bind_method("popup", &Popup::popup, Rect2());
	ClassDB::bind_method("popup_centered", &Popup::popup_centered, Size2());
	ClassDB::bind_method("popup_centered_ratio", &Popup::popup_centered_ratio, 0.75f);
	ClassDB::bind_method("popup_centered_minsize", &Popup::popup_centered_minsize, Size2());
	ClassDB::bind_method("popup_centered_clamped", &Popup::popup_centered_clamped, Size2(), 0.75f);
	ClassDB::bind_method("set_as_minsize", &Popup::set_as_minsize);
	ClassDB::bind_method("set_exclusive", &Popup::set_exclusive);
	ClassDB::bind_method("is_exclusive", &Popup::is_exclusive);
	ClassDB::add_property_group(cls, "Popup", "popup_");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "popup_exclusive"), "set_exclusive", "is_exclusive");
	ClassDB::add_signal(cls, MethodSignature("about_to_show"));
	ClassDB::add_signal(cls, MethodSignature("popup_hide"));
	ClassDB::bind_integer_constant(cls, "", "NOTIFICATION_POST_POPUP", NOTIFICATION_POST_POPUP);
	ClassDB::bind_integer_constant(cls, "", "NOTIFICATION_POPUP_HIDE", NOTIFICATION_POPUP_HIDE);
}

// ---- PopupPanel ----

Size2 PopupPanel::get_minimum_size() const {
	Size2 minimum;
	for (int i = 0; i < get_child_count(); i++) {
		const Control *c = Object::cast_to<Control>(get_child(i));
		// The same children are skipped in _fit_children(), so what is measured here is what gets
		// placed there.
		if (!c || c->is_set_as_toplevel()) {
			continue;
		}
		const Size2 s = c->get_combined_minimum_size();
		minimum = Size2(MAX(minimum.x, s.x), MAX(minimum.y, s.y));
	}
	const Ref<StyleBox> style = get_stylebox("panel");
	if (style.is_valid()) {
		minimum += style->get_minimum_size();
	}
	return minimum;
}

void PopupPanel::_fit_children() {
	const Ref<StyleBox> style = get_stylebox("panel");
	const Point2 offset = style.is_valid() ? style->get_offset() : Point2();
	const Size2 frame = style.is_valid() ? style->get_minimum_size() : Size2();
	for (int i = 0; i < get_child_count(); i++) {
		Control *c = Object::cast_to<Control>(get_child(i));
		if (!c || c->is_set_as_toplevel()) {
			continue;
		}
		c->set_position(offset);
		// With an offset of (4, 4) and a frame of 8 x 8, a 200 x 100 panel gives each child 192 x
		// 92 at (4, 4).
		c->set_size(get_size() - frame);
	}
}

void PopupPanel::_notification(int p_what) {
	// The children get fixed sizes, so they have to be fitted again whenever the panel's size
	// changes.
	if (p_what == NOTIFICATION_READY || p_what == NOTIFICATION_RESIZED) {
		_fit_children();
	} else if (p_what == NOTIFICATION_DRAW) {
		const Ref<StyleBox> style = get_stylebox("panel");
		if (style.is_valid()) {
			style->draw(get_canvas_item(), Rect2(Point2(), get_size()));
		}
	}
}

void PopupDialog::_notification(int p_what) {
	if (p_what == NOTIFICATION_DRAW) {
		// Looked up at each draw, so a changed theme shows at the next redraw.
		const Ref<StyleBox> style = get_stylebox("panel");
		if (style.is_valid()) {
			style->draw(get_canvas_item(), Rect2(Point2(), get_size()));
		}
	}
}
