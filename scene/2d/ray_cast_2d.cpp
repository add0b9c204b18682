/*
 * Casts a ray during the internal physics step and stores the outcome for the getters to read
 * until the next cast. Entering and leaving the tree, together with set_enabled, decide whether
 * that step runs. The exclusion set is shared between the caller's own exceptions and the
 * automatic one for the parent body, and each cast passes it to the physics space with the mask
 * and the area and body switches.
 */
#include "scene/2d/ray_cast_2d.h"

#include "core/class_db.h"
#include "scene/2d/collision_object_2d.h"
#include "scene/resources/world_2d.h"
#include "servers/physics_2d_server.h"

void RayCast2D::set_enabled(bool p_enabled) {
	enabled = p_enabled;
	update();
	// Outside the tree only the flag is kept; entering the tree starts processing from it.
	if (is_inside_tree()) {
		set_physics_process_internal(p_enabled);
	}
	// No further frame would refresh the result, so is_colliding must stop reporting the last hit.
	if (!p_enabled) {
		collided = false;
	}
}

// The collider is remembered by id, so one freed after the cast gives null instead of a dangling
// pointer.
Object *RayCast2D::get_collider() const {
	return collider_id ? ObjectDB::get_instance(collider_id) : nullptr;
}

// Objects other than a CollisionObject2D are ignored without an error. Exclusions form a set, so
// adding the same one twice leaves one entry and a single removal clears it.
void RayCast2D::add_exception(const Object *p_object) {
	ERR_FAIL_NULL(p_object);
	const CollisionObject2D *co = Object::cast_to<CollisionObject2D>(p_object);
	if (co) {
		exclusions.insert(co->get_rid());
	}
}

void RayCast2D::remove_exception(const Object *p_object) {
	ERR_FAIL_NULL(p_object);
	const CollisionObject2D *co = Object::cast_to<CollisionObject2D>(p_object);
	if (co) {
		exclusions.erase(co->get_rid());
	}
}

void RayCast2D::set_collision_mask_bit(int p_bit, bool p_value) {
	// The bit number is reduced to 0..31, which keeps the shift defined: 33 addresses bit 1.
	const uint32_t m = uint32_t(1) << (uint32_t(p_bit) & 31u);
	collision_mask = p_value ? (collision_mask | m) : (collision_mask & ~m);
}

bool RayCast2D::get_collision_mask_bit(int p_bit) const {
	return (collision_mask & (uint32_t(1) << (uint32_t(p_bit) & 31u))) != 0;
}

void RayCast2D::set_exclude_parent_body(bool p_exclude) {
	if (exclude_parent_body == p_exclude) {
		return;
	}
	exclude_parent_body = p_exclude;
	// The parent is looked up only inside the tree; before that the flag is enough, because
	// entering the tree applies it.
	if (!is_inside_tree()) {
		return;
	}
	const CollisionObject2D *parent = Object::cast_to<CollisionObject2D>(get_parent());
	if (parent) {
		if (exclude_parent_body) {
			exclusions.insert(parent->get_rid());
		} else {
			// The set does not record who added an entry, so this also removes a parent that was
			// added through add_exception.
			exclusions.erase(parent->get_rid());
		}
	}
}

// Called on each internal physics step while enabled, and directly by force_raycast_update, which
// does not test enabled, so a disabled ray can still be cast on demand. Without a world or a space
// state it returns early and the previous result stays.
void RayCast2D::_update_raycast_state() {
	Ref<World2D> w2d = get_world_2d();
	ERR_FAIL_COND(w2d.is_null());
	Physics2DDirectSpaceState *dss = Physics2DServer::get_singleton()->space_get_direct_state(w2d->get_space());
	ERR_FAIL_COND(!dss);

	const Transform2D gt = get_global_transform();
	Vector2 to = cast_to;
	if (to == Vector2()) {
		to = Vector2(0, 0.01f); // Never a ray of zero length.
	}
	Physics2DDirectSpaceState::RayResult rr;
	// Both ends are in global coordinates. An unrotated, unscaled node at (100, 100) with cast_to
	// (0, 50) casts from (100, 100) to (100, 150).
	if (dss->intersect_ray(gt.get_origin(), gt.xform(to), rr, exclusions, collision_mask, collide_with_bodies,
				collide_with_areas)) {
		collided = true;
		collider_id = rr.collider_id;
		collision_point = rr.position;
		collision_normal = rr.normal;
		collider_shape_index = rr.shape;
	} else {
		// The point and normal are not reset on a miss and still describe the last hit, so check
		// is_colliding before reading them.
		collided = false;
		collider_id = 0;
		collider_shape_index = 0;
	}
}

void RayCast2D::_notification(int p_what) {
	switch (p_what) {
		// Applies what was set while outside the tree: the processing state and the exclusion of
		// the parent, which is known only now.
		case NOTIFICATION_ENTER_TREE: {
			set_physics_process_internal(enabled);
			const CollisionObject2D *parent = Object::cast_to<CollisionObject2D>(get_parent());
			if (parent) {
				if (exclude_parent_body) {
					exclusions.insert(parent->get_rid());
				} else {
					exclusions.erase(parent->get_rid());
				}
			}
		} break;
		case NOTIFICATION_EXIT_TREE:
			if (enabled) {
				set_physics_process_internal(false);
			}
			break;
		case NOTIFICATION_INTERNAL_PHYSICS_PROCESS:
			if (enabled) {
				_update_raycast_state();
			}
			break;
	}
}

// Accessors are referred to by name in the properties, so renaming a bound method means changing
// its property line too.
void RayCast2D::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_enabled", &RayCast2D::set_enabled);
	ClassDB::bind_method("is_enabled", &RayCast2D::is_enabled);
	ClassDB::bind_method("set_cast_to", &RayCast2D::set_cast_to);
	ClassDB::bind_method("get_cast_to", &RayCast2D::get_cast_to);
	ClassDB::bind_method("is_colliding", &RayCast2D::is_colliding);
	ClassDB::bind_method("force_raycast_update", &RayCast2D::force_raycast_update);
	ClassDB::bind_method("get_collider", &RayCast2D::get_collider);
	ClassDB::bind_method("get_collider_shape", &RayCast2D::get_collider_shape);
	ClassDB::bind_method("get_collision_point", &RayCast2D::get_collision_point);
	ClassDB::bind_method("get_collision_normal", &RayCast2D::get_collision_normal);
	ClassDB::bind_method("add_exception_rid", &RayCast2D::add_exception_rid);
	ClassDB::bind_method("add_exception", &RayCast2D::add_exception);
	ClassDB::bind_method("remove_exception_rid", &RayCast2D::remove_exception_rid);
	ClassDB::bind_method("remove_exception", &RayCast2D::remove_exception);
	ClassDB::bind_method("clear_exceptions", &RayCast2D::clear_exceptions);
	ClassDB::bind_method("set_collision_mask", &RayCast2D::set_collision_mask);
	ClassDB::bind_method("get_collision_mask", &RayCast2D::get_collision_mask);
	ClassDB::bind_method("set_collision_mask_bit", &RayCast2D::set_collision_mask_bit);
	ClassDB::bind_method("get_collision_mask_bit", &RayCast2D::get_collision_mask_bit);
	ClassDB::bind_method("set_exclude_parent_body", &RayCast2D::set_exclude_parent_body);
	ClassDB::bind_method("get_exclude_parent_body", &RayCast2D::get_exclude_parent_body);
	ClassDB::bind_method("set_collide_with_areas", &RayCast2D::set_collide_with_areas);
	ClassDB::bind_method("is_collide_with_areas_enabled", &RayCast2D::is_collide_with_areas_enabled);
	ClassDB::bind_method("set_collide_with_bodies", &RayCast2D::set_collide_with_bodies);
	ClassDB::bind_method("is_collide_with_bodies_enabled", &RayCast2D::is_collide_with_bodies_enabled);

	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "enabled"), "set_enabled", "is_enabled");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "exclude_parent"), "set_exclude_parent_body",
			"get_exclude_parent_body");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "cast_to"), "set_cast_to", "get_cast_to");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "collision_mask", PROPERTY_HINT_LAYERS_2D_PHYSICS),
			"set_collision_mask", "get_collision_mask");
	ClassDB::add_property_group(cls, "Collide With", "collide_with");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "collide_with_areas", PROPERTY_HINT_LAYERS_3D_PHYSICS),
			"set_collide_with_areas", "is_collide_with_areas_enabled");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "collide_with_bodies", PROPERTY_HINT_LAYERS_3D_PHYSICS),
			"set_collide_with_bodies", "is_collide_with_bodies_enabled");
}
