/*
 * Copies a node's transform, or a chosen mix of its position, rotation and scale, into another
 * Node2D named by a path. update_cache turns the path into an object id on entering the tree or
 * when the path is set; push_to_remote looks that id up again on every transform notification and
 * after each setter, then writes to the target. For a part that is switched off, the target's own
 * value is read beforehand and used in place of this node's.
 */
#include "scene/2d/remote_transform_2d.h"

#include "core/class_db.h"
#include "core/math/math_funcs.h"

namespace {

// A node path restricted to nodes of the classes in the hint string.
const PropertyHint HINT_NODE_PATH_VALID_TYPES = PROPERTY_HINT_NODE_PATH_VALID_TYPES;

// p_xform with its axes turned to p_angle, each axis keeping its length and the basis
// its handedness.
Transform2D with_rotation(const Transform2D &p_xform, float p_angle) {
	const Vector2 scale = p_xform.get_scale();
	const float c = Math::cos(p_angle);
	const float s = Math::sin(p_angle);
	Transform2D out = p_xform;
	// The first axis is the unit vector at p_angle, the second is that vector turned a quarter
	// turn, and each is stretched by its own scale. An angle of 90 degrees with scale (2, 3) gives
	// (0, 2) and (-3, 0). The origin stays as it was copied from p_xform.
	out.elements[0] = Vector2(c, s) * scale.x;
	out.elements[1] = Vector2(-s, c) * scale.y;
	return out;
}

} // namespace

RemoteTransform2D::RemoteTransform2D() {
	// Transform notifications have to be asked for; without them a moved node would push nothing.
	set_notify_transform(true);
}

void RemoteTransform2D::update_cache() {
	// Cleared first, so that the early return below leaves 0, which push_to_remote takes to mean
	// no target.
	remote_id = 0;
	Node *node = get_node_or_null(remote_path);
	// Driving itself, an ancestor or a descendant would feed its own transform back.
	if (!node || node == this || node->is_a_parent_of(this) || is_a_parent_of(node)) {
		return;
	}
	remote_id = node->get_instance_id();
}

void RemoteTransform2D::push_to_remote() {
	if (!is_inside_tree() || remote_id == 0) {
		return;
	}
	// The cast also turns away a node that resolved from the path but is not a Node2D and so has
	// no 2D transform to write.
	Node2D *target = Object::cast_to<Node2D>(ObjectDB::get_instance(remote_id));
	if (!target || !target->is_inside_tree()) {
		return;
	}
	const bool all = update_position && update_rotation && update_scale;
	Transform2D theirs = use_global_coordinates ? target->get_global_transform() : target->get_transform();
	Transform2D ours = use_global_coordinates ? get_global_transform() : get_transform();
	if (!all) {
		if (!update_position) {
			// The whole transform is written in one call further down, so a part that is not
			// copied must already hold the target's value by then.
			ours.elements[2] = theirs.elements[2];
		}
		if (!update_rotation) {
			ours = with_rotation(ours, theirs.get_rotation());
		}
	}
	// Read before the transform is written, since that write replaces the target's scale and the
	// old one is needed to restore it.
	const Vector2 own_scale = target->get_scale();
	if (use_global_coordinates) {
		target->set_global_transform(ours);
	} else {
		target->set_transform(ours);
	}
	if (all) {
		return;
	}
	// Written last and on its own, so a target keeps its scale exactly when it is not copied.
	if (update_scale) {
		target->set_scale(use_global_coordinates ? get_global_scale() : get_scale());
	} else {
		target->set_scale(own_scale);
	}
}

void RemoteTransform2D::_notification(int p_what) {
	if (p_what == NOTIFICATION_ENTER_TREE) {
		update_cache();
	} else if (p_what == NOTIFICATION_TRANSFORM_CHANGED) {
		push_to_remote();
	}
}

void RemoteTransform2D::set_remote_node(const NodePath &p_path) {
	remote_path = p_path;
	// Outside the tree the path is only stored; NOTIFICATION_ENTER_TREE resolves it later.
	if (is_inside_tree()) {
		update_cache();
		push_to_remote();
	}
}

void RemoteTransform2D::set_use_global_coordinates(bool p_enable) {
	use_global_coordinates = p_enable;
	push_to_remote();
}

void RemoteTransform2D::set_update_position(bool p_update) {
	update_position = p_update;
	push_to_remote();
}

void RemoteTransform2D::set_update_rotation(bool p_update) {
	update_rotation = p_update;
	push_to_remote();
}

void RemoteTransform2D::set_update_scale(bool p_update) {
	update_scale = p_update;
	push_to_remote();
}

void RemoteTransform2D::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_remote_node", &RemoteTransform2D::set_remote_node);
	ClassDB::bind_method("get_remote_node", &RemoteTransform2D::get_remote_node);
	ClassDB::bind_method("force_update_cache", &RemoteTransform2D::force_update_cache);
	ClassDB::bind_method("set_use_global_coordinates", &RemoteTransform2D::set_use_global_coordinates);
	ClassDB::bind_method("get_use_global_coordinates", &RemoteTransform2D::get_use_global_coordinates);
	ClassDB::bind_method("set_update_position", &RemoteTransform2D::set_update_position);
	ClassDB::bind_method("get_update_position", &RemoteTransform2D::get_update_position);
	ClassDB::bind_method("set_update_rotation", &RemoteTransform2D::set_update_rotation);
	ClassDB::bind_method("get_update_rotation", &RemoteTransform2D::get_update_rotation);
	ClassDB::bind_method("set_update_scale", &RemoteTransform2D::set_update_scale);
	ClassDB::bind_method("get_update_scale", &RemoteTransform2D::get_update_scale);

	ClassDB::add_property(cls, PropertyInfo(Variant::NODE_PATH, "remote_path", HINT_NODE_PATH_VALID_TYPES, "Node2D"),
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
