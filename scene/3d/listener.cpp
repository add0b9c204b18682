#include "scene/3d/listener.h"

#include "core/class_db.h"
#include "scene/main/viewport.h"

void Listener::make_current() {
	ERR_FAIL_COND(!is_inside_tree());
	get_viewport()->_listener_set(this);
}

void Listener::clear_current() {
	if (is_current()) {
		get_viewport()->_listener_set(nullptr);
	}
}

bool Listener::is_current() const {
	return is_inside_tree() && get_viewport() && get_viewport()->get_listener() == this;
}

void Listener::_notification(int p_what) {
	// The viewport must not keep a listener that left its tree.
	if (p_what == NOTIFICATION_EXIT_TREE) {
		clear_current();
	}
}

void Listener::register_methods() {
	ClassDB::bind_method("make_current", &Listener::make_current);
	ClassDB::bind_method("clear_current", &Listener::clear_current);
	ClassDB::bind_method("is_current", &Listener::is_current);
}
