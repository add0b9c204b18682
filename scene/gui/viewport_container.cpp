/*
 * Keeps the size, update mode and input coordinates of the child viewports in step with this node.
 * Notifications drive resizing, update mode and drawing, while both input callbacks meet in
 * _forward and differ only in the stage it calls. The shrink factor ties these together: sizes are
 * divided by it and drawing stretches the smaller picture back, so event positions have to be
 * divided by it too.
 */
#include "scene/gui/viewport_container.h"

#include "core/class_db.h"
#include "core/os/input_event.h"
#include "scene/main/viewport.h"

ViewportContainer::ViewportContainer() {
	set_process_input(true);
	set_process_unhandled_input(true);
}

// A container of 640 x 360 with a shrink of 2 gives each viewport 320 x 180.
void ViewportContainer::_resize_viewports() {
	const Size2 child_size = get_size() / float(shrink);
	for (int i = 0; i < get_child_count(); i++) {
		if (Viewport *v = Object::cast_to<Viewport>(get_child(i))) {
			v->set_size(child_size);
		}
	}
}

void ViewportContainer::set_stretch(bool p_enable) {
	stretch = p_enable;
	queue_sort();
	update();
}

void ViewportContainer::set_stretch_shrink(int p_shrink) {
	// The factor is a divisor in _resize_viewports and a scale that _forward inverts, so zero must
	// not get in.
	ERR_FAIL_COND(p_shrink < 1);
	if (shrink == p_shrink) {
		return;
	}
	shrink = p_shrink;
	if (!stretch) {
		return;
	}
	_resize_viewports();
	update();
}

// Under stretch the viewports take their size from the container, so it cannot also set the
// minimum. Otherwise each axis takes its own largest: 320 x 200 and 100 x 400 give 320 x 400.
Size2 ViewportContainer::get_minimum_size() const {
	if (stretch) {
		return Size2();
	}
	Size2 minimum;
	for (int i = 0; i < get_child_count(); i++) {
		if (const Viewport *v = Object::cast_to<Viewport>(get_child(i))) {
			minimum = Size2(MAX(minimum.x, v->get_size().x), MAX(minimum.y, v->get_size().y));
		}
	}
	return minimum;
}

void ViewportContainer::_forward(const Ref<InputEvent> &p_event, bool p_unhandled) {
	// For an unrotated, unscaled container at (100, 50) with a shrink of 2, the inverse turns a
	// point at (140, 90) into (40, 40) and then (20, 20).
	Transform2D xform = get_global_transform();
	if (stretch) {
		xform = xform * Transform2D().scaled(Vector2(shrink, shrink));
	}
	const Ref<InputEvent> ev = p_event->xformed_by(xform.affine_inverse());
	for (int i = 0; i < get_child_count(); i++) {
		Viewport *v = Object::cast_to<Viewport>(get_child(i));
		if (!v || v->is_input_disabled()) {
			continue;
		}
		if (p_unhandled) {
			v->unhandled_input(ev);
		} else {
			v->input(ev);
		}
	}
}

void ViewportContainer::_input(const Ref<InputEvent> &p_event) {
	ERR_FAIL_COND(p_event.is_null());
	_forward(p_event, false);
}

void ViewportContainer::_unhandled_input(const Ref<InputEvent> &p_event) {
	ERR_FAIL_COND(p_event.is_null());
	_forward(p_event, true);
}

void ViewportContainer::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_RESIZED: {
			if (stretch) {
				_resize_viewports();
			}
		} break;
		case NOTIFICATION_ENTER_TREE:
		case NOTIFICATION_VISIBILITY_CHANGED: {
			const Viewport::UpdateMode mode = is_visible_in_tree() ? Viewport::UPDATE_ALWAYS : Viewport::UPDATE_DISABLED;
			for (int i = 0; i < get_child_count(); i++) {
				if (Viewport *v = Object::cast_to<Viewport>(get_child(i))) {
					v->set_update_mode(mode);
					// The child shares the tree's flag: handled inside stops the outer routing.
					v->set_handle_input_locally(false);
				}
			}
		} break;
		case NOTIFICATION_DRAW: {
			for (int i = 0; i < get_child_count(); i++) {
				Viewport *v = Object::cast_to<Viewport>(get_child(i));
				if (!v) {
					continue;
				}
				// Under stretch with a shrink above 1 the texture is smaller than this rectangle
				// and is scaled up to fill it.
				const Size2 size = stretch ? get_size() : v->get_size();
				// A negative height: render targets are stored upside down.
				draw_texture_rect(v->get_texture(), Rect2(0, 0, size.x, -size.y), false, Color(1, 1, 1, 1), false);
			}
		} break;
		default:
			break;
	}
}

void ViewportContainer::register_methods() {
	const char *cls = get_class_static();
	ClassDB::bind_method("_input", &ViewportContainer::_input);
	ClassDB::bind_method("_unhandled_input", &ViewportContainer::_unhandled_input);
	ClassDB::bind_method("set_stretch", &ViewportContainer::set_stretch);
	ClassDB::bind_method("is_stretch_enabled", &ViewportContainer::is_stretch_enabled);
	ClassDB::bind_method("set_stretch_shrink", &ViewportContainer::set_stretch_shrink);
	ClassDB::bind_method("get_stretch_shrink", &ViewportContainer::get_stretch_shrink);
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "stretch"), "set_stretch", "is_stretch_enabled");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "stretch_shrink"), "set_stretch_shrink", "get_stretch_shrink");
}
