#include "scene/3d/collision_shape.h"

#include "core/class_db.h"
#include "scene/3d/collision_object.h"
#include "scene/3d/physics_body.h"
#include "scene/resources/mesh.h"

CollisionShape::CollisionShape() {
	// The owner follows the node's local transform, so the node must hear of each change.
	set_notify_local_transform(true);
}

CollisionShape::~CollisionShape() {
	if (shape.is_valid()) {
		shape->remove_owner(this);
	}
}

void CollisionShape::_update_in_shape_owner(bool p_xform_only) {
	parent->shape_owner_set_transform(owner_id, get_transform());
	if (p_xform_only) {
		return;
	}
	parent->shape_owner_set_disabled(owner_id, disabled);
}

void CollisionShape::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_PARENTED: {
			parent = Object::cast_to<CollisionObject>(get_parent());
			if (parent) {
				owner_id = parent->create_shape_owner(this);
				if (shape.is_valid()) {
					parent->shape_owner_add_shape(owner_id, shape);
				}
				_update_in_shape_owner();
			}
		} break;
		case NOTIFICATION_ENTER_TREE: {
			if (parent) {
				_update_in_shape_owner();
			}
		} break;
		case NOTIFICATION_LOCAL_TRANSFORM_CHANGED: {
			if (parent) {
				_update_in_shape_owner(true);
			}
		} break;
		case NOTIFICATION_UNPARENTED: {
			if (parent) {
				parent->remove_shape_owner(owner_id);
			}
			owner_id = 0;
			parent = nullptr;
		} break;
		default:
			break;
	}
}

void CollisionShape::set_shape(const Ref<Shape> &p_shape) {
	if (p_shape == shape) {
		return;
	}
	if (shape.is_valid()) {
		shape->remove_owner(this);
	}
	shape = p_shape;
	if (shape.is_valid()) {
		shape->add_owner(this);
	}
	if (parent) {
		parent->shape_owner_clear_shapes(owner_id);
		if (shape.is_valid()) {
			parent->shape_owner_add_shape(owner_id, shape);
		}
	}
	if (is_inside_tree() && parent) {
		_update_in_shape_owner(true);
	}
}

void CollisionShape::set_disabled(bool p_disabled) {
	disabled = p_disabled;
	if (parent) {
		parent->shape_owner_set_disabled(owner_id, p_disabled);
	}
}

void CollisionShape::make_convex_from_brothers() {
	Node *p = get_parent();
	if (!p) {
		return;
	}
	// Mesh instances are asked by name, so this node does not depend on their class.
	for (int i = 0; i < p->get_child_count(); i++) {
		Node *n = p->get_child(i);
		if (!n->is_class("MeshInstance")) {
			continue;
		}
		const Ref<Mesh> mesh = Ref<Mesh>(Object::cast_to<Mesh>(n->call("get_mesh").operator Object *()));
		if (mesh.is_valid()) {
			const Ref<Shape> convex = mesh->create_convex_shape();
			set_shape(convex);
		}
	}
}

String CollisionShape::get_configuration_warning() const {
	String warning = Spatial::get_configuration_warning();
	// Each condition's note is empty in a headless run: only its separator shows.
	const auto note = [&warning]() {
		if (warning != String()) {
			warning += "\n\n";
		}
	};
	if (!Object::cast_to<CollisionObject>(get_parent())) {
		note();
	}
	if (shape.is_valid()) {
		if (shape->is_class("PlaneShape")) {
			note();
		}
		const RigidBody *body = Object::cast_to<RigidBody>(get_parent());
		if (body && body->get_mode() != RigidBody::MODE_STATIC && shape->is_class("ConcavePolygonShape")) {
			note();
		}
	} else {
		note();
	}
	return warning;
}

void CollisionShape::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("resource_changed", &CollisionShape::resource_changed);
	ClassDB::bind_method("set_shape", &CollisionShape::set_shape);
	ClassDB::bind_method("get_shape", &CollisionShape::get_shape);
	ClassDB::bind_method("set_disabled", &CollisionShape::set_disabled);
	ClassDB::bind_method("is_disabled", &CollisionShape::is_disabled);
	ClassDB::bind_method("make_convex_from_brothers", &CollisionShape::make_convex_from_brothers);
	ClassDB::set_method_flags(cls, "make_convex_from_brothers", METHOD_FLAG_NORMAL | METHOD_FLAG_EDITOR);
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "shape", PROPERTY_HINT_RESOURCE_TYPE, "Shape"), "set_shape",
			"get_shape");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "disabled"), "set_disabled", "is_disabled");
}
