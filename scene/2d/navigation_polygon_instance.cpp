/*
 * Keeps a navigation polygon's registration in step with this node's place in the tree, its
 * enabled flag and its resource. Entering the tree finds the navigation and remembers its id;
 * later changes go through that id to register, move or remove the entry. A nav_id of -1 means
 * that nothing is registered, and a navigation_id of 0 that no navigation was found or the node is
 * outside the tree.
 */
#include "scene/2d/navigation_polygon_instance.h"

#include "core/class_db.h"
#include "scene/2d/navigation_2d.h"
#include "scene/scene_string_names.h"

// Asks for NOTIFICATION_TRANSFORM_CHANGED, on which _notification relies to move the registered
// polygon.
NavigationPolygonInstance::NavigationPolygonInstance() {
	set_notify_transform(true);
}

// Looked up afresh on each call, so callers must test the result for null even after a successful
// registration.
Navigation2D *NavigationPolygonInstance::navigation() const {
	return Object::cast_to<Navigation2D>(ObjectDB::get_instance(navigation_id));
}

// The walk starts at this node and ends at the first parent that is not a Node2D, so a
// Navigation2D above such a parent is not found. This also gives get_relative_transform_to_parent
// the unbroken Node2D chain it needs.
Navigation2D *NavigationPolygonInstance::find_navigation() const {
	const Node2D *c = this;
	while (c) {
		if (Navigation2D *nav = Object::cast_to<Navigation2D>(const_cast<Node2D *>(c))) {
			return nav;
		}
		c = Object::cast_to<Node2D>(c->get_parent());
	}
	return nullptr;
}

// Overwrites nav_id, so an earlier registration must be removed first or its id would be lost.
void NavigationPolygonInstance::register_polygon(Navigation2D *p_navigation) {
	nav_id = p_navigation->navpoly_add(navpoly, get_relative_transform_to_parent(p_navigation), this);
}

void NavigationPolygonInstance::unregister_polygon() {
	if (Navigation2D *nav = navigation()) {
		nav->navpoly_remove(nav_id);
	}
	// Cleared even when the navigation is already gone, since the id has no meaning without it.
	nav_id = -1;
}

void NavigationPolygonInstance::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			Navigation2D *nav = find_navigation();
			// Remembered even if the node is disabled or has no polygon yet, so that set_enabled
			// and set_navigation_polygon can register later without another search.
			navigation_id = nav ? nav->get_instance_id() : 0;
			if (nav && enabled && navpoly.is_valid()) {
				register_polygon(nav);
			}
		} break;
		case NOTIFICATION_EXIT_TREE:
			if (navigation() && nav_id != -1) {
				unregister_polygon();
			}
			// Both ids are reset whether or not the navigation still exists, so nothing stale is
			// carried into the next tree.
			nav_id = -1;
			navigation_id = 0;
			break;
		case NOTIFICATION_TRANSFORM_CHANGED:
			if (Navigation2D *nav = navigation()) {
				if (nav_id != -1) {
					nav->navpoly_set_transform(nav_id, get_relative_transform_to_parent(nav));
				}
			}
			break;
	}
}

void NavigationPolygonInstance::set_enabled(bool p_enabled) {
	if (enabled == p_enabled) {
		return;
	}
	enabled = p_enabled;
	// Outside the tree only the flag changes; NOTIFICATION_ENTER_TREE reads it when deciding
	// whether to register.
	if (!is_inside_tree()) {
		return;
	}
	if (!enabled) {
		if (nav_id != -1) {
			unregister_polygon();
		}
	} else if (Navigation2D *nav = navigation()) {
		if (navpoly.is_valid()) {
			register_polygon(nav);
		}
	}
}

void NavigationPolygonInstance::set_navigation_polygon(const Ref<NavigationPolygon> &p_navpoly) {
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	if (p_navpoly == navpoly) {
		return;
	}
	// The old polygon leaves the graph and its signal is disconnected before navpoly is replaced,
	// because the reference to it is needed for the disconnect. A null replacement leaves the node
	// unregistered.
	if (navigation() && nav_id != -1) {
		unregister_polygon();
	}
	if (navpoly.is_valid()) {
		navpoly->disconnect(sn->changed, this, "_navpoly_changed");
	}
	navpoly = p_navpoly;
	if (navpoly.is_valid()) {
		navpoly->connect(sn->changed, this, "_navpoly_changed");
	}
	if (Navigation2D *nav = navigation()) {
		if (navpoly.is_valid() && enabled) {
			register_polygon(nav);
		}
	}
}

String NavigationPolygonInstance::get_configuration_warning() const {
	if (!is_inside_tree() || !is_visible_in_tree()) {
		return String();
	}
	String warning = Node2D::get_configuration_warning();
	if (navpoly.is_null() && !warning.empty()) {
		warning += "\n\n";
	}
	if (!find_navigation() && !warning.empty()) {
		warning += "\n\n";
	}
	return warning;
}

void NavigationPolygonInstance::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_navigation_polygon", &NavigationPolygonInstance::set_navigation_polygon);
	ClassDB::bind_method("get_navigation_polygon", &NavigationPolygonInstance::get_navigation_polygon);
	ClassDB::bind_method("set_enabled", &NavigationPolygonInstance::set_enabled);
	ClassDB::bind_method("is_enabled", &NavigationPolygonInstance::is_enabled);
	// The signal connection in set_navigation_polygon names this method by string, so the two
	// names must match.
	ClassDB::bind_method("_navpoly_changed", &NavigationPolygonInstance::_navpoly_changed);
	ClassDB::add_property(cls,
			PropertyInfo(Variant::OBJECT, "navpoly", PROPERTY_HINT_RESOURCE_TYPE, "NavigationPolygon"),
			"set_navigation_polygon", "get_navigation_polygon");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "enabled"), "set_enabled", "is_enabled");
}
