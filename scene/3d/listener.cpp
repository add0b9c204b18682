/*
 * Settles which listener of a viewport is in use. A node registers with its viewport on entering
 * the world and claims the place if it wants it or is alone; giving up or leaving hands the place
 * to another registered node. Inside the tree the viewport's pointer decides who is current, while
 * the member holds the wish and answers outside the tree.
 */
#include "scene/3d/listener.h"

#include "core/class_db.h"
#include "scene/main/viewport.h"

Listener::Listener() {
	// Asks for NOTIFICATION_TRANSFORM_CHANGED, without which listener_update_hook would not be
	// called.
	set_notify_transform(true);
}

void Listener::make_current() {
	current = true;
	if (!is_inside_tree()) {
		return;
	}
	Viewport *vp = get_viewport();
	if (vp && vp->get_listener() != this) {
		vp->_listener_set(this);
	}
}

void Listener::clear_current() {
	current = false;
	if (!is_inside_tree()) {
		return;
	}
	Viewport *vp = get_viewport();
	if (vp && vp->get_listener() == this) {
		_request_other_current(this);
	}
}

void Listener::_request_other_current(Listener *p_exclude) {
	Viewport *vp = get_viewport();
	// The place is emptied first, because the loop takes a filled place as the sign that a
	// successor was found.
	vp->_listener_set(nullptr);
	for (const Set<Listener *>::Element *E = vp->get_registered_listeners().front(); E; E = E->next()) {
		Listener *l = E->get();
		if (l == p_exclude || !l->is_inside_tree()) {
			continue;
		}
		if (vp->get_listener()) {
			break;
		}
		l->make_current();
	}
}

bool Listener::is_current() const {
	if (!is_inside_tree()) {
		return current;
	}
	const Viewport *vp = get_viewport();
	return vp && vp->get_listener() == this;
}

Transform Listener::get_listener_transform() const {
	return get_global_transform().orthonormalized();
}

void Listener::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_WORLD: {
			Viewport *vp = get_viewport();
			if (!vp) {
				break;
			}
			vp->_listener_add(this);
			// This node was added just above, so a size of 1 means it is alone; it then takes the
			// place even without the wish.
			if (current || vp->get_registered_listeners().size() == 1) {
				make_current();
			}
		} break;
		case NOTIFICATION_TRANSFORM_CHANGED: {
			listener_update_hook();
		} break;
		case NOTIFICATION_EXIT_WORLD: {
			Viewport *vp = get_viewport();
			if (!vp) {
				break;
			}
			// Has to be read before the place is handed on, since is_current asks the viewport
			// while the node is in the tree.
			const bool was_current = is_current();
			current = false;
			if (was_current) {
				_request_other_current(this);
				// Kept so that the node takes its place back when it enters again.
				current = true;
			}
			vp->_listener_remove(this);
			if (vp->get_listener() == this) {
				vp->_listener_set(nullptr);
			}
		} break;
		default:
			break;
	}
}

bool Listener::_set(const StringName &p_name, const Variant &p_value) {
	if (p_name != StringName("current")) {
		return false;
	}
	if (p_value.operator bool()) {
		make_current();
	} else {
		clear_current();
	}
	return true;
}

bool Listener::_get(const StringName &p_name, Variant &r_ret) const {
	if (p_name != StringName("current")) {
		return false;
	}
	r_ret = is_current();
	return true;
}

void Listener::_get_property_list(List<PropertyInfo> *p_list) const {
	p_list->push_back(PropertyInfo(Variant::BOOL, "current"));
}

void Listener::register_methods() {
	ClassDB::bind_method("make_current", &Listener::make_current);
	ClassDB::bind_method("clear_current", &Listener::clear_current);
	ClassDB::bind_method("is_current", &Listener::is_current);
	ClassDB::bind_method("get_listener_transform", &Listener::get_listener_transform);
}
