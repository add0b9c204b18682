/*
 * Turns transform notifications into writes on a remote Spatial. _update_cache resolves the path
 * to an instance id, and _update_remote looks that id up again on each push, so a target freed in
 * the meantime ends in an early return and not in a dangling pointer. The path is resolved on
 * entering the tree, when it is set inside the tree, or through force_update_cache; a node that
 * appears at the path later is not noticed by itself.
 */
#include "scene/3d/remote_transform.h"

#include "core/class_db.h"

RemoteTransform::RemoteTransform() {
	// Without this opt-in NOTIFICATION_TRANSFORM_CHANGED is not delivered, and moving this node
	// would not reach the target.
	set_notify_transform(true);
}

void RemoteTransform::_update_cache() {
	// Cleared first, so that the early return below leaves 0, which _update_remote and
	// _notification take as having no target.
	cache = 0;
	Node *node = get_node_or_null(remote_path);
	// Driving itself or its own line would feed the change back into this node.
	if (!node || node == this || node->is_a_parent_of(this) || is_a_parent_of(node)) {
		return;
	}
	cache = node->get_instance_id();
}

void RemoteTransform::_update_remote() {
	if (!cache) {
		return;
	}
	// The cast also filters out a target that is a Node but no Spatial: _update_cache accepts such
	// a node, and it is dropped here.
	Spatial *n = Object::cast_to<Spatial>(ObjectDB::get_instance(cache));
	if (!n || !n->is_inside_tree()) {
		return;
	}
	const bool all = update_remote_position && update_remote_rotation && update_remote_scale;
	if (use_global_coordinates) {
		// With the three parts on, one assignment does the work and also carries shear, which
		// separate rotation and scale calls would lose.
		if (all) {
			n->set_global_transform(get_global_transform());
			return;
		}
		const Transform our = get_global_transform();
		if (update_remote_rotation) {
			n->set_rotation(our.basis.get_rotation());
		}
		if (update_remote_scale) {
			n->set_scale(our.basis.get_scale());
		}
		if (update_remote_position) {
			// Read after the rotation and scale writes above, so that putting the transform back
			// replaces the origin and keeps what they set.
			Transform n_trans = n->get_global_transform();
			n_trans.origin = our.origin;
			n->set_global_transform(n_trans);
		}
	} else {
		if (all) {
			n->set_transform(get_transform());
			return;
		}
		const Transform our = get_transform();
		if (update_remote_rotation) {
			n->set_rotation(our.basis.get_rotation());
		}
		if (update_remote_scale) {
			n->set_scale(our.basis.get_scale());
		}
		if (update_remote_position) {
			// The same read-back in parent space: an origin of (1, 0, 0) below our parent puts the
			// target at (1, 0, 0) below its own parent.
			Transform n_trans = n->get_transform();
			n_trans.origin = our.origin;
			n->set_transform(n_trans);
		}
	}
}

void RemoteTransform::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			_update_cache();
		} break;
		case NOTIFICATION_TRANSFORM_CHANGED: {
			if (is_inside_tree() && cache) {
				_update_remote();
			}
		} break;
		default:
			break;
	}
}

void RemoteTransform::set_remote_node(const NodePath &p_remote_node) {
	remote_path = p_remote_node;
	// Outside the tree the path is just stored; NOTIFICATION_ENTER_TREE resolves it later.
	if (is_inside_tree()) {
		_update_cache();
		_update_remote();
	}
}

void RemoteTransform::set_update_position(bool p_update) {
	update_remote_position = p_update;
	if (is_inside_tree()) {
		_update_remote();
	}
}

void RemoteTransform::set_update_rotation(bool p_update) {
	update_remote_rotation = p_update;
	if (is_inside_tree()) {
		_update_remote();
	}
}

void RemoteTransform::set_update_scale(bool p_update) {
	update_remote_scale = p_update;
	if (is_inside_tree()) {
		_update_remote();
	}
}

String RemoteTransform::get_configuration_warning() const {
	String warning = Node::get_configuration_warning();
	if (!Object::cast_to<Spatial>(get_node_or_null(remote_path))) {
		if (warning != String()) {
			warning += "\n\n";
		}
	}
	return warning;
}

void RemoteTransform::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_remote_node", &RemoteTransform::set_remote_node);
	ClassDB::bind_method("get_remote_node", &RemoteTransform::get_remote_node);
	ClassDB::bind_method("force_update_cache", &RemoteTransform::force_update_cache);
	ClassDB::bind_method("set_use_global_coordinates", &RemoteTransform::set_use_global_coordinates);
	ClassDB::bind_method("get_use_global_coordinates", &RemoteTransform::get_use_global_coordinates);
	ClassDB::bind_method("set_update_position", &RemoteTransform::set_update_position);
	ClassDB::bind_method("get_update_position", &RemoteTransform::get_update_position);
	ClassDB::bind_method("set_update_rotation", &RemoteTransform::set_update_rotation);
	ClassDB::bind_method("get_update_rotation", &RemoteTransform::get_update_rotation);
	ClassDB::bind_method("set_update_scale", &RemoteTransform::set_update_scale);
	ClassDB::bind_method("get_update_scale", &RemoteTransform::get_update_scale);

	// 35: a node path limited to nodes of the classes the hint string names.
	ClassDB::add_property(cls, PropertyInfo(Variant::NODE_PATH, "remote_path", PROPERTY_HINT_NONE, "Spatial"),
			"set_remote_node", "get_remote_node");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "use_global_coordinates"), "set_use_global_coordinates",
			"get_use_global_coordinates");
	ClassDB::add_property_group(cls, "Update", "update_");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "update_position"), "set_update_position",
			"get_update_position");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "update_rotation"), "set_update_rotation",
			"get_update_rotation");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "update_scale"), "set_update_scale", "get_update_scale");
}
