/*
 * Casts a segment through the world's physics space and keeps the result in fields that the
 * getters read. The internal physics notification runs the cast while the ray is enabled, and
 * force_raycast_update runs it at once in either state. The target, mask and area/body switches
 * are just stored and take effect at the next cast. Entries added by callers and the parent body's
 * own entry share one exception set; parent_exception remembers the latter so that it can be
 * withdrawn.
 */
#include "scene/3d/ray_cast.h"

#include "core/class_db.h"
#include "scene/3d/collision_object.h"
#include "scene/resources/world.h"
#include "servers/physics_server.h"

// Without a world or a direct space state this reports an error and returns, leaving the previous
// result in place.
void RayCast::_update_raycast_state() {
	const Ref<World> w3d = get_world();
	ERR_FAIL_COND(w3d.is_null());
	PhysicsDirectSpaceState *dss = PhysicsServer::get_singleton()->space_get_direct_state(w3d->get_space());
	ERR_FAIL_COND(!dss);

	// The target is local, so the node's rotation and scale move the far end: from an unrotated,
	// unscaled node at (0, 5, 0), the default (0, -1, 0) ends at (0, 4, 0).
	const Transform gt = get_global_transform();
	// A zero ray would find nothing; a hundredth of a unit up keeps it a segment.
	const Vector3 to = cast_to == Vector3() ? Vector3(0, 0.01f, 0) : cast_to;
	PhysicsDirectSpaceState::RayResult hit;
	if (dss->intersect_ray(gt.origin, gt.xform(to), hit, exceptions, collision_mask, collide_with_bodies,
				collide_with_areas, false)) {
		colliding = true;
		collider_id = hit.collider_id;
		collision_point = hit.position;
		collision_normal = hit.normal;
		collider_shape = hit.shape;
	} else {
		// The last hit's point and normal stay readable after a miss.
		colliding = false;
		collider_id = 0;
		collider_shape = 0;
	}
}

// Withdraws its earlier entry first, so it can run again on entering the tree or on a change of
// the setting without leaving an outdated RID behind.
void RayCast::_update_parent_exception() {
	if (parent_exception.is_valid()) {
		exceptions.erase(parent_exception);
		parent_exception = RID();
	}
	const CollisionObject *parent = Object::cast_to<CollisionObject>(get_parent());
	if (!parent) {
		return;
	}
	if (exclude_parent_body) {
		exceptions.insert(parent->get_rid());
		parent_exception = parent->get_rid();
	} else {
		// Also takes out the parent's RID if a caller added it by hand.
		exceptions.erase(parent->get_rid());
	}
}

void RayCast::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			set_physics_process_internal(enabled);
			_update_parent_exception();
		} break;
		case NOTIFICATION_EXIT_TREE: {
			// The enabled flag itself is kept, so entering the tree again resumes the casts.
			if (enabled) {
				set_physics_process_internal(false);
			}
			if (parent_exception.is_valid()) {
				exceptions.erase(parent_exception);
				parent_exception = RID();
			}
		} break;
		case NOTIFICATION_INTERNAL_PHYSICS_PROCESS: {
			if (enabled) {
				_update_raycast_state();
			}
		} break;
		default:
			break;
	}
}

void RayCast::set_enabled(bool p_enabled) {
	enabled = p_enabled;
	if (is_inside_tree()) {
		set_physics_process_internal(p_enabled);
	}
	// No further frame will refresh the result, so the hit flag is cleared here. The collider id,
	// shape, point and normal keep their last values.
	if (!p_enabled) {
		colliding = false;
	}
}

// The id is looked up at each call instead of keeping a pointer, because the collider may be freed
// between casts. A zero id, as set after a miss, gives null.
Object *RayCast::get_collider() const {
	return collider_id ? ObjectDB::get_instance(collider_id) : nullptr;
}

void RayCast::add_exception(const Object *p_object) {
	ERR_FAIL_NULL(p_object);
	const CollisionObject *co = Object::cast_to<CollisionObject>(p_object);
	if (co) {
		add_exception_rid(co->get_rid());
	}
}

// Removing the parent body this way also drops its automatic entry, until _update_parent_exception
// next runs and inserts it again.
void RayCast::remove_exception(const Object *p_object) {
	ERR_FAIL_NULL(p_object);
	const CollisionObject *co = Object::cast_to<CollisionObject>(p_object);
	if (co) {
		remove_exception_rid(co->get_rid());
	}
}

void RayCast::set_collision_mask_bit(int p_bit, bool p_value) {
	collision_mask = CollisionObject::with_bit(collision_mask, p_bit, p_value);
}

bool RayCast::get_collision_mask_bit(int p_bit) const {
	return CollisionObject::has_bit(collision_mask, p_bit);
}

// Outside the tree just the flag is stored; NOTIFICATION_ENTER_TREE applies it once there is a
// parent to look at.
void RayCast::set_exclude_parent_body(bool p_exclude) {
	if (exclude_parent_body == p_exclude) {
		return;
	}
	exclude_parent_body = p_exclude;
	if (is_inside_tree()) {
		_update_parent_exception();
	}
}

void RayCast::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_enabled", &RayCast::set_enabled);
	ClassDB::bind_method("is_enabled", &RayCast::is_enabled);
	ClassDB::bind_method("set_cast_to", &RayCast::set_cast_to);
	ClassDB::bind_method("get_cast_to", &RayCast::get_cast_to);
	ClassDB::bind_method("is_colliding", &RayCast::is_colliding);
	ClassDB::bind_method("force_raycast_update", &RayCast::force_raycast_update);
	ClassDB::bind_method("get_collider", &RayCast::get_collider);
	ClassDB::bind_method("get_collider_shape", &RayCast::get_collider_shape);
	ClassDB::bind_method("get_collision_point", &RayCast::get_collision_point);
	ClassDB::bind_method("get_collision_normal", &RayCast::get_collision_normal);
	ClassDB::bind_method("add_exception_rid", &RayCast::add_exception_rid);
	ClassDB::bind_method("add_exception", &RayCast::add_exception);
	ClassDB::bind_method("remove_exception_rid", &RayCast::remove_exception_rid);
	ClassDB::bind_method("remove_exception", &RayCast::remove_exception);
	ClassDB::bind_method("clear_exceptions", &RayCast::clear_exceptions);
	ClassDB::bind_method("set_collision_mask", &RayCast::set_collision_mask);
	ClassDB::bind_method("get_collision_mask", &RayCast::get_collision_mask);
	ClassDB::bind_method("set_collision_mask_bit", &RayCast::set_collision_mask_bit);
	ClassDB::bind_method("get_collision_mask_bit", &RayCast::get_collision_mask_bit);
	ClassDB::bind_method("set_exclude_parent_body", &RayCast::set_exclude_parent_body);
	ClassDB::bind_method("get_exclude_parent_body", &RayCast::get_exclude_parent_body);
	ClassDB::bind_method("set_collide_with_areas", &RayCast::set_collide_with_areas);
	ClassDB::bind_method("is_collide_with_areas_enabled", &RayCast::is_collide_with_areas_enabled);
	ClassDB::bind_method("set_collide_with_bodies", &RayCast::set_collide_with_bodies);
	ClassDB::bind_method("is_collide_with_bodies_enabled", &RayCast::is_collide_with_bodies_enabled);

	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "enabled"), "set_enabled", "is_enabled");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "exclude_parent"), "set_exclude_parent_body",
			"get_exclude_parent_body");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR3, "cast_to"), "set_cast_to", "get_cast_to");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "collision_mask", PROPERTY_HINT_LAYERS_3D_PHYSICS),
			"set_collision_mask", "get_collision_mask");
	// Has to come before the two properties below, whose names carry the prefix that places them
	// in this group.
	ClassDB::add_property_group(cls, "Collide With", "collide_with");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "collide_with_areas", PROPERTY_HINT_LAYERS_3D_PHYSICS),
			"set_collide_with_areas", "is_collide_with_areas_enabled");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "collide_with_bodies", PROPERTY_HINT_LAYERS_3D_PHYSICS),
			"set_collide_with_bodies", "is_collide_with_bodies_enabled");
}
