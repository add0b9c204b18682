/*
 * Turns a list of points into physics shapes inside one shape owner of the parent collision
 * object. Being parented opens the owner, builds the shapes and sends the settings; being
 * unparented removes the owner with its shapes. New points or a new build mode rebuild all the
 * shapes, while the transform, the disabled flag and the one-way settings are updated in place.
 * Without a collision object as direct parent, values are only stored and take effect at the next
 * parenting.
 */
#include "scene/2d/collision_polygon_2d.h"

#include "core/class_db.h"
#include "core/math/geometry.h"
#include "scene/2d/collision_object_2d.h"
#include "scene/resources/concave_polygon_shape_2d.h"
#include "scene/resources/convex_polygon_shape_2d.h"

CollisionPolygon2D::CollisionPolygon2D() {
	set_notify_local_transform(true);
}

// Needs a parent, which callers check. The old shapes go first, so too few points leave the owner
// empty and not with its former outline. Added shapes do not receive the one-way settings, so each
// caller follows with _update_in_shape_owner.
void CollisionPolygon2D::_build_shapes() {
	parent->shape_owner_clear_shapes(owner_id);
	const int n = polygon.size();
	if (build_mode != BUILD_SOLIDS) {
		if (n < 2) {
			return;
		}
		// The closed outline: the last segment runs from the last point back to the first.
		PoolVector2Array segments;
		segments.resize(n * 2);
		{
			// The inner scope ends the write access before the array is handed to the shape.
			PoolVector2Array::Write w = segments.write();
			for (int i = 0; i < n; i++) {
				w[(i << 1) + 0] = polygon[i];
				// Each segment takes two entries. Points A, B, C give A B, B C, C A, where the
				// modulo turns index 3 back into 0. Two points give the same line in both
				// directions.
				w[(i << 1) + 1] = polygon[(i + 1) % n];
			}
		}
		Ref<ConcavePolygonShape2D> concave;
		concave.create_new();
		concave->set_segments(segments);
		parent->shape_owner_add_shape(owner_id, concave);
		return;
	}
	// Fewer than three points enclose no area.
	if (n < 3) {
		return;
	}
	// A concave polygon can yield several parts, so one owner may hold many shapes. If no parts
	// come back, the owner stays empty.
	const Vector<Vector<Vector2>> parts = Geometry::decompose_polygon_in_convex(polygon);
	for (int i = 0; i < parts.size(); i++) {
		Ref<ConvexPolygonShape2D> convex;
		convex.create_new();
		convex->set_points(parts[i]);
		parent->shape_owner_add_shape(owner_id, convex);
	}
}

// The local transform is the right one here, since the owner's shapes are placed relative to the
// parent. A plain move stops after it and skips the other settings.
void CollisionPolygon2D::_update_in_shape_owner(bool p_xform_only) {
	parent->shape_owner_set_transform(owner_id, get_transform());
	if (p_xform_only) {
		return;
	}
	parent->shape_owner_set_disabled(owner_id, disabled);
	parent->shape_owner_set_one_way_collision(owner_id, one_way_collision);
	parent->shape_owner_set_one_way_collision_margin(owner_id, one_way_collision_margin);
}

void CollisionPolygon2D::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_PARENTED:
			// The cast gives null for any other kind of parent, and the other cases and the
			// setters then leave the physics side alone.
			parent = Object::cast_to<CollisionObject2D>(get_parent());
			if (parent) {
				owner_id = parent->create_shape_owner(this);
				_build_shapes();
				_update_in_shape_owner();
			}
			break;
		case NOTIFICATION_ENTER_TREE:
			if (parent) {
				// The shapes have existed since parenting, so only the settings are sent again.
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
			owner_id = 0;
			// Cleared so that later setter calls cannot reach the former parent.
			parent = nullptr;
			break;
	}
}

void CollisionPolygon2D::set_polygon(const PoolVector2Array &p_polygon) {
	polygon.resize(p_polygon.size());
	{
		PoolVector2Array::Read r = p_polygon.read();
		for (int i = 0; i < p_polygon.size(); i++) {
			polygon.write_access[i] = r[i];
		}
	}
	if (parent) {
		_build_shapes();
		_update_in_shape_owner();
	}
	update();
}

PoolVector2Array CollisionPolygon2D::get_polygon() const {
	PoolVector2Array ret;
	ret.resize(polygon.size());
	PoolVector2Array::Write w = ret.write();
	for (int i = 0; i < polygon.size(); i++) {
		w[i] = polygon[i];
	}
	return ret;
}

void CollisionPolygon2D::set_build_mode(int p_mode) {
	// Lets only 0 and 1 through to the cast, so build_mode always holds a declared value.
	ERR_FAIL_INDEX((int)p_mode, 2);
	build_mode = BuildMode(p_mode);
	if (parent) {
		_build_shapes();
		_update_in_shape_owner();
	}
	update();
}

void CollisionPolygon2D::set_disabled(bool p_disabled) {
	disabled = p_disabled;
	update();
	if (parent) {
		parent->shape_owner_set_disabled(owner_id, p_disabled);
	}
}

void CollisionPolygon2D::set_one_way_collision(bool p_enable) {
	one_way_collision = p_enable;
	update();
	if (parent) {
		parent->shape_owner_set_one_way_collision(owner_id, p_enable);
	}
}

void CollisionPolygon2D::set_one_way_collision_margin(float p_margin) {
	one_way_collision_margin = p_margin;
	if (parent) {
		parent->shape_owner_set_one_way_collision_margin(owner_id, p_margin);
	}
}

String CollisionPolygon2D::get_configuration_warning() const {
	String warning = Node2D::get_configuration_warning();
	const bool no_parent = !Object::cast_to<CollisionObject2D>(get_parent());
	const bool empty = polygon.empty();
	// Solids need three points, segments two. An empty polygon counts under its own condition, so
	// these two are never met together.
	const bool too_few = !empty && polygon.size() < (build_mode == BUILD_SOLIDS ? 3 : 2);
	// One separator per condition met; the headless runtime carries no editor texts.
	for (bool met : { no_parent, empty, too_few }) {
		if (met && !warning.empty()) {
			warning += "\n\n";
		}
	}
	return warning;
}

void CollisionPolygon2D::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_polygon", &CollisionPolygon2D::set_polygon);
	ClassDB::bind_method("get_polygon", &CollisionPolygon2D::get_polygon);
	ClassDB::bind_method("set_build_mode", &CollisionPolygon2D::set_build_mode);
	ClassDB::bind_method("get_build_mode", &CollisionPolygon2D::get_build_mode);
	ClassDB::bind_method("set_disabled", &CollisionPolygon2D::set_disabled);
	ClassDB::bind_method("is_disabled", &CollisionPolygon2D::is_disabled);
	ClassDB::bind_method("set_one_way_collision", &CollisionPolygon2D::set_one_way_collision);
	ClassDB::bind_method("is_one_way_collision_enabled", &CollisionPolygon2D::is_one_way_collision_enabled);
	ClassDB::bind_method("set_one_way_collision_margin", &CollisionPolygon2D::set_one_way_collision_margin);
	ClassDB::bind_method("get_one_way_collision_margin", &CollisionPolygon2D::get_one_way_collision_margin);

	// The hint lists the names in the order of the enum values: Solids is 0, Segments is 1.
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "build_mode", PROPERTY_HINT_ENUM, "Solids,Segments"),
			"set_build_mode", "get_build_mode");
	ClassDB::add_property(cls, PropertyInfo(Variant::POOL_VECTOR2_ARRAY, "polygon"), "set_polygon", "get_polygon");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "disabled"), "set_disabled", "is_disabled");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "one_way_collision"), "set_one_way_collision",
			"is_one_way_collision_enabled");
	// The range of 0 to 128 is only a hint; the setter stores whatever it is given.
	ClassDB::add_property(cls,
			PropertyInfo(Variant::REAL, "one_way_collision_margin", PROPERTY_HINT_RANGE, "0,128,0.1"),
			"set_one_way_collision_margin", "get_one_way_collision_margin");
	ClassDB::bind_integer_constant(cls, StringName(), "BUILD_SOLIDS", BUILD_SOLIDS);
	ClassDB::bind_integer_constant(cls, StringName(), "BUILD_SEGMENTS", BUILD_SEGMENTS);
}
