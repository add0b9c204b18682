/*
 * Keeps at most one registration of the node's mesh standing in a Navigation, with nav_id as the
 * only record of it. The tree notifications, set_navigation_mesh() and set_enabled() each take
 * down or put up that registration, and all of them go through _register() to create one. The
 * cached navigation pointer is valid between entering and leaving the tree, and nav_id is reset
 * before that pointer is cleared.
 */
#include "scene/3d/navigation_mesh_instance.h"

#include "core/class_db.h"
#include "scene/3d/navigation.h"

NavigationMeshInstance::NavigationMeshInstance() {
	// The node is told of its moves only after asking for it; without this the registered mesh
	// would stay where it was first placed.
	set_notify_transform(true);
}

NavigationMeshInstance::~NavigationMeshInstance() {
	// Pairs with the add_owner() in set_navigation_mesh(), so the mesh does not keep a pointer to
	// a destroyed node.
	if (navmesh.is_valid()) {
		navmesh->remove_owner(this);
	}
}

Navigation *NavigationMeshInstance::_find_navigation() const {
	Spatial *c = const_cast<NavigationMeshInstance *>(this);
	while (c) {
		if (Navigation *nav = Object::cast_to<Navigation>(c)) {
			return nav;
		}
		c = c->get_parent_spatial();
	}
	return nullptr;
}

// Callers must have checked navigation, enabled and navmesh, and nav_id must be -1: an id
// overwritten here could no longer be removed.
void NavigationMeshInstance::_register() {
	nav_id = navigation->navmesh_add(navmesh, get_relative_transform(navigation), this);
}

void NavigationMeshInstance::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			navigation = _find_navigation();
			if (navigation && enabled && navmesh.is_valid()) {
				_register();
			}
		} break;
		case NOTIFICATION_TRANSFORM_CHANGED: {
			// Moves made while unregistered need no record, since _register() reads the transform
			// afresh.
			if (navigation && nav_id != -1) {
				navigation->navmesh_set_transform(nav_id, get_relative_transform(navigation));
			}
		} break;
		case NOTIFICATION_EXIT_TREE: {
			if (navigation && nav_id != -1) {
				navigation->navmesh_remove(nav_id);
				nav_id = -1;
			}
			navigation = nullptr;
		} break;
		default:
			break;
	}
}

void NavigationMeshInstance::set_navigation_mesh(const Ref<NavigationMesh> &p_navmesh) {
	if (p_navmesh == navmesh) {
		return;
	}
	// Goes before the swap, so that the old mesh's registration never outlives its place in this
	// node.
	if (navigation && nav_id != -1) {
		navigation->navmesh_remove(nav_id);
		nav_id = -1;
	}
	if (navmesh.is_valid()) {
		navmesh->remove_owner(this);
	}
	navmesh = p_navmesh;
	if (navmesh.is_valid()) {
		navmesh->add_owner(this);
	}
	if (navigation && navmesh.is_valid() && enabled) {
		_register();
	}
}

void NavigationMeshInstance::set_enabled(bool p_enabled) {
	if (enabled == p_enabled) {
		return;
	}
	enabled = p_enabled;
	// Outside the tree the flag alone changes; NOTIFICATION_ENTER_TREE reads it later.
	if (!is_inside_tree()) {
		return;
	}
	if (!enabled) {
		// An id other than -1 implies a non-null navigation, so the pointer needs no test here.
		if (nav_id != -1) {
			navigation->navmesh_remove(nav_id);
			nav_id = -1;
		}
	} else if (navigation && navmesh.is_valid()) {
		_register();
	}
}

String NavigationMeshInstance::get_configuration_warning() const {
	if (!is_visible_in_tree() || !is_inside_tree()) {
		return String();
	}
	String warning = Node::get_configuration_warning();
	// The explanatory texts are empty in this runtime: only the separator remains.
	if (navmesh.is_null() || !_find_navigation()) {
		if (warning != String()) {
			warning += "\n\n";
		}
	}
	return warning;
}

void NavigationMeshInstance::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_navigation_mesh", &NavigationMeshInstance::set_navigation_mesh);
	ClassDB::bind_method("get_navigation_mesh", &NavigationMeshInstance::get_navigation_mesh);
	ClassDB::bind_method("set_enabled", &NavigationMeshInstance::set_enabled);
	ClassDB::bind_method("is_enabled", &NavigationMeshInstance::is_enabled);
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "navmesh", PROPERTY_HINT_RESOURCE_TYPE, "NavigationMesh"),
			"set_navigation_mesh", "get_navigation_mesh");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "enabled"), "set_enabled", "is_enabled");
}
