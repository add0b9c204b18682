/*
 * Places one shape resource in the parent collision object, through a shape owner that lasts as
 * long as the two are parent and child. Parenting creates the owner and unparenting removes it; in
 * between, each setter changes the node's own value first and then passes it on. The node also
 * listens to the resource's changed signal and moves that connection when another shape is set.
 */
#include "scene/2d/collision_shape_2d.h"

#include "core/class_db.h"
#include "scene/2d/collision_object_2d.h"
#include "scene/resources/concave_polygon_shape_2d.h"
#include "scene/resources/convex_polygon_shape_2d.h"
#include "scene/scene_string_names.h"

CollisionShape2D::CollisionShape2D() {
	// Only local moves matter here: when the parent moves, it sends its own global transform and
	// the shape's place within it stays the same.
	set_notify_local_transform(true);
}

void CollisionShape2D::_update_in_shape_owner(bool p_xform_only) {
	parent->shape_owner_set_transform(owner_id, get_transform());
	if (p_xform_only) {
		return;
	}
	parent->shape_owner_set_disabled(owner_id, disabled);
	// If the parent is an area, this call and the next return without storing anything.
	parent->shape_owner_set_one_way_collision(owner_id, one_way_collision);
	parent->shape_owner_set_one_way_collision_margin(owner_id, one_way_collision_margin);
}

void CollisionShape2D::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_PARENTED:
			parent = Object::cast_to<CollisionObject2D>(get_parent());
			if (parent) {
				owner_id = parent->create_shape_owner(this);
				// The owner is created even without a shape, so that set_shape can fill it later.
				if (shape.is_valid()) {
					parent->shape_owner_add_shape(owner_id, shape);
				}
				// Must follow the adding of the shape: shape_owner_add_shape passes no one-way
				// settings, and sending them to a still empty owner would not reach the server.
				_update_in_shape_owner();
			}
			break;
		case NOTIFICATION_ENTER_TREE:
			if (parent) {
				_update_in_shape_owner();
			}
			break;
		case NOTIFICATION_LOCAL_TRANSFORM_CHANGED:
			if (parent) {
				_update_in_shape_owner(true);
			}
			break;
		case NOTIFICATION_UNPARENTED:
			if (parent) {
				parent->remove_shape_owner(owner_id);
			}
			// 0 can also be a live owner id, so it is the parent pointer, not this value, that
			// tells whether the node is attached.
			owner_id = 0;
			parent = nullptr;
			break;
	}
}

void CollisionShape2D::set_shape(const Ref<Shape2D> &p_shape) {
	// Besides saving work, this keeps the same shape from being disconnected and connected again.
	if (p_shape == shape) {
		return;
	}
	const StringName &changed = SceneStringNames::get_singleton()->changed;
	const StringName method("_shape_changed");
	if (shape.is_valid()) {
		// Otherwise the old shape would go on notifying this node after it has been replaced.
		shape->disconnect(changed, this, method);
	}
	shape = p_shape;
	update();
	if (parent) {
		// The owner is emptied but not removed, so owner_id stays valid. A null shape simply
		// leaves it empty.
		parent->shape_owner_clear_shapes(owner_id);
		if (shape.is_valid()) {
			parent->shape_owner_add_shape(owner_id, shape);
		}
		_update_in_shape_owner();
	}
	if (shape.is_valid()) {
		shape->connect(changed, this, method);
	}
}

void CollisionShape2D::set_disabled(bool p_disabled) {
	disabled = p_disabled;
	update();
	if (parent) {
		parent->shape_owner_set_disabled(owner_id, p_disabled);
	}
}

void CollisionShape2D::set_one_way_collision(bool p_enable) {
	one_way_collision = p_enable;
	update();
	if (parent) {
		parent->shape_owner_set_one_way_collision(owner_id, p_enable);
	}
}

void CollisionShape2D::set_one_way_collision_margin(float p_margin) {
	one_way_collision_margin = p_margin;
	if (parent) {
		parent->shape_owner_set_one_way_collision_margin(owner_id, p_margin);
	}
}

bool CollisionShape2D::edit_hit_test(const Vector2 &p_point, double p_tolerance) const {
	// The point is passed on unchanged, so it must already be in the shape's own coordinates.
	// Without a shape nothing is hit.
	return shape.is_valid() && shape->edit_hit_test(p_point, p_tolerance);
}

String CollisionShape2D::get_configuration_warning() const {
	String warning = Node2D::get_configuration_warning();
	// One separator per condition met; the headless runtime carries no editor texts.
	const bool conditions[3] = {
		!Object::cast_to<CollisionObject2D>(get_parent()),
		shape.is_null(),
		Object::cast_to<ConvexPolygonShape2D>(shape.ptr()) || Object::cast_to<ConcavePolygonShape2D>(shape.ptr()),
	};
	for (bool met : conditions) {
		if (met && !warning.empty()) {
			warning += "\n\n";
		}
	}
	return warning;
}

void CollisionShape2D::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_shape", &CollisionShape2D::set_shape);
	ClassDB::bind_method("get_shape", &CollisionShape2D::get_shape);
	ClassDB::bind_method("set_disabled", &CollisionShape2D::set_disabled);
	ClassDB::bind_method("is_disabled", &CollisionShape2D::is_disabled);
	ClassDB::bind_method("set_one_way_collision", &CollisionShape2D::set_one_way_collision);
	ClassDB::bind_method("is_one_way_collision_enabled", &CollisionShape2D::is_one_way_collision_enabled);
	ClassDB::bind_method("set_one_way_collision_margin", &CollisionShape2D::set_one_way_collision_margin);
	ClassDB::bind_method("get_one_way_collision_margin", &CollisionShape2D::get_one_way_collision_margin);
	// Bound because set_shape connects the changed signal to this method by name.
	ClassDB::bind_method("_shape_changed", &CollisionShape2D::_shape_changed);

	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "shape", PROPERTY_HINT_RESOURCE_TYPE, "Shape2D"),
			"set_shape", "get_shape");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "disabled"), "set_disabled", "is_disabled");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "one_way_collision"), "set_one_way_collision",
			"is_one_way_collision_enabled");
	ClassDB::add_property(cls,
			PropertyInfo(Variant::REAL, "one_way_collision_margin", PROPERTY_HINT_RANGE, "0,128,0.1"),
			"set_one_way_collision_margin", "get_one_way_collision_margin");
}
