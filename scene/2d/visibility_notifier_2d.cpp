/*
 * Registers the rectangle with the 2D world in global coordinates, keeps it current while the node
 * is in the tree, and turns the world's reports about viewports into signals. The viewports set
 * links the two levels: its first entry means the screen was entered and its last removal means it
 * was left.
 */
#include "scene/2d/visibility_notifier_2d.h"

#include "core/class_db.h"
#include "scene/main/viewport.h"
#include "scene/scene_string_names.h"

VisibilityNotifier2D::VisibilityNotifier2D() {
	// Asks for the transform notification that _notification() relies on; without it the world
	// would keep an outdated rectangle when the node moves.
	set_notify_transform(true);
}

Rect2 VisibilityNotifier2D::global_rect() const {
	return get_global_transform().xform(rect);
}

void VisibilityNotifier2D::_enter_viewport(Viewport *p_viewport) {
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	ERR_FAIL_COND(viewports.has(p_viewport));
	viewports.insert(p_viewport);
	// With two viewports the size goes 1, then 2, so the screen signal and hook run once while
	// viewport_entered is sent twice. The set is updated first, so handlers already find
	// is_on_screen() true.
	if (viewports.size() == 1) {
		emit_signal(sn->screen_entered);
		screen_enter_hook();
	}
	emit_signal(sn->viewport_entered, p_viewport);
}

void VisibilityNotifier2D::_exit_viewport(Viewport *p_viewport) {
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	ERR_FAIL_COND(!viewports.has(p_viewport));
	viewports.erase(p_viewport);
	emit_signal(sn->viewport_exited, p_viewport);
	// Mirrors the order of entering: the viewport signal comes first, then the screen signal and
	// the hook once the set is empty.
	if (viewports.size() == 0) {
		emit_signal(sn->screen_exited);
		screen_exit_hook();
	}
}

void VisibilityNotifier2D::set_rect(const Rect2 &p_rect) {
	rect = p_rect;
	// Outside the tree the rectangle is only stored; entering the tree hands it to the world.
	if (is_inside_tree()) {
		get_world_2d()->_notifier_update(this, global_rect());
	}
}

void VisibilityNotifier2D::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE:
			get_world_2d()->_notifier_add(this, global_rect());
			break;
		case NOTIFICATION_TRANSFORM_CHANGED:
			// Also sent outside the tree (by a script, by a forced transform update), where
			// there is no world and the rect is read again on entering.
			if (is_inside_tree()) {
				get_world_2d()->_notifier_update(this, global_rect());
			}
			break;
		case NOTIFICATION_EXIT_TREE:
			get_world_2d()->_notifier_remove(this);
			break;
		default:
			break;
	}
}

void VisibilityNotifier2D::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_rect", &VisibilityNotifier2D::set_rect);
	ClassDB::bind_method("get_rect", &VisibilityNotifier2D::get_rect);
	ClassDB::bind_method("is_on_screen", &VisibilityNotifier2D::is_on_screen);
	ClassDB::add_property(cls, PropertyInfo(Variant::RECT2, "rect"), "set_rect", "get_rect");

	const PropertyInfo viewport_arg(Variant::OBJECT, "viewport", PROPERTY_HINT_RESOURCE_TYPE, "Viewport");
	ClassDB::add_signal(cls, MethodSignature("viewport_entered", viewport_arg));
	ClassDB::add_signal(cls, MethodSignature("viewport_exited", viewport_arg));
	ClassDB::add_signal(cls, MethodSignature("screen_entered"));
	ClassDB::add_signal(cls, MethodSignature("screen_exited"));
}
