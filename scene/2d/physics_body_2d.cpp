/*
 * Ties scene nodes to bodies held by Physics2DServer. The PhysicsBody2D constructor creates the
 * body, and later calls address it by RID. Kinematic bodies move when a script asks: the server
 * tests the motion, the node is placed at the result, and contacts are kept as records. Rigid
 * bodies are moved by the server, which calls _direct_state_changed; that copies the state into
 * the node and compares the reported contacts with the tracked ones to emit enter and exit
 * signals. Static and rigid bodies also share the code that sends a surface material.
 */
#include "scene/2d/physics_body_2d.h"

#include <cmath>
#include <vector>

#include "core/class_db.h"
#include "core/engine.h"
#include "core/project_settings.h"
#include "core/script_language.h"
#include "scene/main/scene_tree.h"
#include "scene/resources/physics_material_accessors.h"
#include "scene/scene_string_names.h"

// ---- What the static and the rigid body share: the surface material ----

// Swaps the override material, moving the "changed" connection from the old one to the
// new one. The caller reloads afterwards.
static void install_material_override(Object *p_body, Ref<PhysicsMaterial> &r_slot, const Ref<PhysicsMaterial> &p_material) {
	// The connection goes by name, so this string must match the method that both StaticBody2D and
	// RigidBody2D register with ClassDB.
	const StringName reload("_reload_physics_characteristics");
	const StringName &changed = SceneStringNames::get_singleton()->changed;
	if (r_slot.is_valid() && r_slot->is_connected(changed, p_body, reload)) {
		r_slot->disconnect(changed, p_body, reload);
	}
	// r_slot refers to the body's own field. The old material has to be disconnected before this
	// line, because afterwards the field no longer names it.
	r_slot = p_material;
	if (r_slot.is_valid()) {
		r_slot->connect(changed, p_body, reload);
	}
}

// Bounce first, then friction; the sign carries the absorbent and rough flags.
static void send_material(RID p_body, const Ref<PhysicsMaterial> &p_material) {
	Physics2DServer *ps = Physics2DServer::get_singleton();
	if (p_material.is_null()) {
		// Removing an override therefore sends definite values, and the body does not keep those
		// of the previous material.
		ps->body_set_param(p_body, Physics2DServer::BODY_PARAM_BOUNCE, 0);
		ps->body_set_param(p_body, Physics2DServer::BODY_PARAM_FRICTION, 1);
	} else {
		// An absorbent material with bounce 0.4 is sent as -0.4, and a rough one with friction 0.8
		// as -0.8. A negative value stored in the material itself could not be told apart from a
		// flag.
		ps->body_set_param(p_body, Physics2DServer::BODY_PARAM_BOUNCE,
				p_material->is_absorbent() ? -p_material->get_bounce() : p_material->get_bounce());
		ps->body_set_param(p_body, Physics2DServer::BODY_PARAM_FRICTION,
				p_material->is_rough() ? -p_material->get_friction() : p_material->get_friction());
	}
}

using namespace physics_material_accessors;

// One set of flags per class, so what the accessors note for static bodies is not shared with
// rigid ones.
static DeprecationFlags static_body_deprecations;
static DeprecationFlags rigid_body_deprecations;

// ---- PhysicsBody2D ----

PhysicsBody2D::PhysicsBody2D(Physics2DServer::BodyMode p_mode) :
		CollisionObject2D(Physics2DServer::get_singleton()->body_create(), false) {
	// The RID handed to the base class in the initializer list is already usable here.
	Physics2DServer::get_singleton()->body_set_mode(get_rid(), p_mode);
	set_pickable(false);
}

// Writes the same bits to both the layer and the mask, replacing a mask that was set separately.
void PhysicsBody2D::_set_layers(uint32_t p_layers) {
	set_collision_layer(p_layers);
	set_collision_mask(p_layers);
}

// Reports the layer only; a mask that differs from it does not show up here.
uint32_t PhysicsBody2D::_get_layers() const {
	return get_collision_layer();
}

// The server keeps the exceptions as RIDs. Each is traced back to its scene object through the
// instance id the server stores for that body.
Array PhysicsBody2D::get_collision_exceptions() {
	Physics2DServer *ps = Physics2DServer::get_singleton();
	List<RID> exceptions;
	ps->body_get_collision_exceptions(get_rid(), &exceptions);
	Array ret;
	for (const List<RID>::Element *E = exceptions.front(); E; E = E->next()) {
		Object *obj = ObjectDB::get_instance(ps->body_get_object_instance_id(E->get()));
		// A failed cast still adds an entry, so the array is as long as the server's list and may
		// contain nulls that callers have to check.
		ret.push_back(Variant(static_cast<Object *>(Object::cast_to<PhysicsBody2D>(obj))));
	}
	return ret;
}

// A null node, or one that is not a PhysicsBody2D, is reported as an error and changes nothing.
// The exception is kept by the server under this body's RID; the node has no list of its own.
void PhysicsBody2D::add_collision_exception_with(Node *p_node) {
	ERR_FAIL_NULL(p_node);
	PhysicsBody2D *physics_body = Object::cast_to<PhysicsBody2D>(p_node);
	ERR_FAIL_COND(!physics_body);
	Physics2DServer::get_singleton()->body_add_collision_exception(get_rid(), physics_body->get_rid());
}

void PhysicsBody2D::remove_collision_exception_with(Node *p_node) {
	ERR_FAIL_NULL(p_node);
	PhysicsBody2D *physics_body = Object::cast_to<PhysicsBody2D>(p_node);
	ERR_FAIL_COND(!physics_body);
	Physics2DServer::get_singleton()->body_remove_collision_exception(get_rid(), physics_body->get_rid());
}

void PhysicsBody2D::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("_set_layers", &PhysicsBody2D::_set_layers);
	ClassDB::bind_method("_get_layers", &PhysicsBody2D::_get_layers);
	ClassDB::bind_method("get_collision_exceptions", &PhysicsBody2D::get_collision_exceptions);
	ClassDB::bind_method("add_collision_exception_with", &PhysicsBody2D::add_collision_exception_with);
	ClassDB::bind_method("remove_collision_exception_with", &PhysicsBody2D::remove_collision_exception_with);
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "layers", PROPERTY_HINT_LAYERS_2D_PHYSICS, "", 0),
			"_set_layers", "_get_layers");
}

// ---- StaticBody2D ----

StaticBody2D::StaticBody2D() :
		PhysicsBody2D(Physics2DServer::BODY_MODE_STATIC) {}

// The value is kept twice: in the node for the getter, and in the server as the body's velocity
// state. Both must be written together.
void StaticBody2D::set_constant_linear_velocity(const Vector2 &p_vel) {
	constant_linear_velocity = p_vel;
	Physics2DServer::get_singleton()->body_set_state(get_rid(), Physics2DServer::BODY_STATE_LINEAR_VELOCITY, p_vel);
}

void StaticBody2D::set_constant_angular_velocity(real_t p_vel) {
	constant_angular_velocity = p_vel;
	Physics2DServer::get_singleton()->body_set_state(get_rid(), Physics2DServer::BODY_STATE_ANGULAR_VELOCITY, p_vel);
}

// The friction and bounce properties hold nothing themselves. All four accessors hand over this
// body and the flags of its class to the shared helpers.
void StaticBody2D::set_friction(real_t p_friction) {
	deprecated_set_friction(this, p_friction, static_body_deprecations);
}

real_t StaticBody2D::get_friction() const {
	return deprecated_get_friction(this, static_body_deprecations);
}

void StaticBody2D::set_bounce(real_t p_bounce) {
	deprecated_set_bounce(this, p_bounce, static_body_deprecations);
}

real_t StaticBody2D::get_bounce() const {
	return deprecated_get_bounce(this, static_body_deprecations);
}

// The reload has to follow the swap, as it sends whatever material the field holds at that moment,
// including none.
void StaticBody2D::set_physics_material_override(const Ref<PhysicsMaterial> &p_material) {
	install_material_override(this, physics_material_override, p_material);
	_reload_physics_characteristics();
}

// Runs after a swap and also whenever the current material emits "changed", so edits to a material
// in use reach the server.
void StaticBody2D::_reload_physics_characteristics() {
	send_material(get_rid(), physics_material_override);
}

void StaticBody2D::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_constant_linear_velocity", &StaticBody2D::set_constant_linear_velocity);
	ClassDB::bind_method("set_constant_angular_velocity", &StaticBody2D::set_constant_angular_velocity);
	ClassDB::bind_method("get_constant_linear_velocity", &StaticBody2D::get_constant_linear_velocity);
	ClassDB::bind_method("get_constant_angular_velocity", &StaticBody2D::get_constant_angular_velocity);
	ClassDB::bind_method("set_friction", &StaticBody2D::set_friction);
	ClassDB::bind_method("get_friction", &StaticBody2D::get_friction);
	ClassDB::bind_method("set_bounce", &StaticBody2D::set_bounce);
	ClassDB::bind_method("get_bounce", &StaticBody2D::get_bounce);
	ClassDB::bind_method("set_physics_material_override", &StaticBody2D::set_physics_material_override);
	ClassDB::bind_method("get_physics_material_override", &StaticBody2D::get_physics_material_override);
	ClassDB::bind_method("_reload_physics_characteristics", &StaticBody2D::_reload_physics_characteristics);

	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "constant_linear_velocity"),
			"set_constant_linear_velocity", "get_constant_linear_velocity");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "constant_angular_velocity"),
			"set_constant_angular_velocity", "get_constant_angular_velocity");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "friction", PROPERTY_HINT_RANGE, "0,1,0.01", 0),
			"set_friction", "get_friction");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "bounce", PROPERTY_HINT_RANGE, "0,1,0.01", 0),
			"set_bounce", "get_bounce");
	ClassDB::add_property(cls,
			PropertyInfo(Variant::OBJECT, "physics_material_override", PROPERTY_HINT_RESOURCE_TYPE, "PhysicsMaterial"),
			"set_physics_material_override", "get_physics_material_override");
}

// ---- KinematicCollision2D ----

Object *KinematicCollision2D::get_local_shape() const {
	// The owner becomes null when the body is destroyed, so a record kept by a script answers null
	// here.
	if (!owner) {
		return nullptr;
	}
	// Shapes are grouped under shape owners: the index from the contact is first mapped to its
	// owner's id, and that id to the object that supplied the shape.
	return owner->shape_owner_get_owner(owner->shape_find_owner(collision.local_shape_index));
}

// The record keeps an id, not a pointer, and looks it up on each call, so a collider freed in the
// meantime is not reached through a stale pointer. Id 0 stands for no collider.
Object *KinematicCollision2D::get_collider() const {
	return collision.collider_id ? ObjectDB::get_instance(collision.collider_id) : nullptr;
}

// Gives null when the collider is gone or is not a CollisionObject2D, since only that type can map
// a shape index to its owner.
Object *KinematicCollision2D::get_collider_shape() const {
	CollisionObject2D *collider = Object::cast_to<CollisionObject2D>(get_collider());
	if (!collider) {
		return nullptr;
	}
	return collider->shape_owner_get_owner(collider->shape_find_owner(collision.collider_shape_index));
}

void KinematicCollision2D::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("get_position", &KinematicCollision2D::get_position);
	ClassDB::bind_method("get_normal", &KinematicCollision2D::get_normal);
	ClassDB::bind_method("get_travel", &KinematicCollision2D::get_travel);
	ClassDB::bind_method("get_remainder", &KinematicCollision2D::get_remainder);
	ClassDB::bind_method("get_local_shape", &KinematicCollision2D::get_local_shape);
	ClassDB::bind_method("get_collider", &KinematicCollision2D::get_collider);
	ClassDB::bind_method("get_collider_id", &KinematicCollision2D::get_collider_id);
	ClassDB::bind_method("get_collider_shape", &KinematicCollision2D::get_collider_shape);
	ClassDB::bind_method("get_collider_shape_index", &KinematicCollision2D::get_collider_shape_index);
	ClassDB::bind_method("get_collider_velocity", &KinematicCollision2D::get_collider_velocity);
	ClassDB::bind_method("get_collider_metadata", &KinematicCollision2D::get_collider_metadata);

	// The empty setter name makes these properties read-only: a record describes a contact that
	// has already happened.
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "position"), StringName(), "get_position");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "normal"), StringName(), "get_normal");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "travel"), StringName(), "get_travel");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "remainder"), StringName(), "get_remainder");
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "local_shape"), StringName(), "get_local_shape");
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "collider"), StringName(), "get_collider");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "collider_id"), StringName(), "get_collider_id");
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "collider_shape"), StringName(), "get_collider_shape");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "collider_shape_index"), StringName(),
			"get_collider_shape_index");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "collider_velocity"), StringName(),
			"get_collider_velocity");
	ClassDB::add_property(cls, PropertyInfo(Variant::NIL, "collider_metadata", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NIL_IS_VARIANT),
			StringName(), "get_collider_metadata");
}

// ---- KinematicBody2D ----

KinematicBody2D::KinematicBody2D() :
		PhysicsBody2D(Physics2DServer::BODY_MODE_KINEMATIC) {}

// The records are reference-counted and can outlive the body, while their owner field is a plain
// pointer. Both caches must be cleared here; a further cache of such records would need the same
// treatment.
KinematicBody2D::~KinematicBody2D() {
	// Scripts may keep these records: they must not reach a body that is gone.
	if (motion_collision_cache.is_valid()) {
		motion_collision_cache->owner = nullptr;
	}
	for (int i = 0; i < slide_collision_cache.size(); i++) {
		if (slide_collision_cache[i].is_valid()) {
			slide_collision_cache[i]->owner = nullptr;
		}
	}
}

// Asks the server how far the body can go along p_motion and, unless p_test_only is set, moves the
// node by that much. r_record is filled only on a collision; otherwise it keeps its former
// content, so callers must look at the return value first.
bool KinematicBody2D::move_and_collide(const Vector2 &p_motion, bool p_infinite_inertia, SlideCollision2D &r_record,
		bool p_exclude_raycast_shapes, bool p_test_only) {
	// Only prints the error; the motion is still carried out.
	if (sync_to_physics) {
		ERR_PRINT("Functions move_and_slide and move_and_collide do not work together with 'sync to physics' option. Please read the documentation.");
	}
	Transform2D gt = get_global_transform();
	Physics2DServer::MotionResult result;
	const bool colliding = Physics2DServer::get_singleton()->body_test_motion(get_rid(), gt, p_motion,
			p_infinite_inertia, safe_margin, &result, p_exclude_raycast_shapes);
	if (colliding) {
		r_record.position = result.collision_point;
		r_record.normal = result.collision_normal;
		r_record.collider_velocity = result.collider_velocity;
		r_record.collider_id = result.collider_id;
		r_record.collider_rid = result.collider;
		r_record.collider_shape_index = result.collider_shape;
		r_record.collider_metadata = result.collider_metadata;
		r_record.remainder = result.remainder;
		r_record.travel = result.motion;
		r_record.local_shape_index = result.collision_local_shape;
	}
	if (!p_test_only) {
		// Applies the part of the motion the server allowed, collision or not. Element 2 of the
		// transform is its origin, so rotation and scale stay as they are.
		gt.elements[2] += result.motion;
		set_global_transform(gt);
	}
	return colliding;
}

// The variant scripts call under the name move_and_collide: it returns a record object instead of
// filling a reference. No collision gives a null reference and leaves the cached record as it was.
Ref<KinematicCollision2D> KinematicBody2D::_move(const Vector2 &p_motion, bool p_infinite_inertia,
		bool p_exclude_raycast_shapes, bool p_test_only) {
	SlideCollision2D record;
	if (!move_and_collide(p_motion, p_infinite_inertia, record, p_exclude_raycast_shapes, p_test_only)) {
		return Ref<KinematicCollision2D>();
	}
	// One record object serves all calls. A script that keeps the returned reference will see its
	// content replaced at the next collision, so values needed later have to be copied.
	if (motion_collision_cache.is_null()) {
		motion_collision_cache.create_new();
		motion_collision_cache->owner = this;
	}
	motion_collision_cache->collision = record;
	return motion_collision_cache;
}

// Pushes the body out of what its ray shapes overlap and describes the deepest contact in
// r_record. Returns false, with r_record untouched, when the server reports no contact.
bool KinematicBody2D::separate_ray_shapes(bool p_infinite_inertia, SlideCollision2D &r_record) {
	static constexpr int MAX_SEPARATIONS = 8;
	Transform2D gt = get_global_transform();
	Vector2 recover;
	Physics2DServer::SeparationResult results[MAX_SEPARATIONS];
	const int count = Physics2DServer::get_singleton()->body_test_ray_separation(get_rid(), gt, p_infinite_inertia,
			recover, results, MAX_SEPARATIONS, safe_margin);

	// Strictly deepest: a tie keeps the earlier result.
	int deepest = -1;
	real_t deepest_depth = 0;
	// The first result is taken whatever its depth; a later one replaces it only if deeper. Depths
	// 2, 5, 5 select index 1. The second limit keeps the loop inside the array even for a larger
	// count.
	for (int i = 0; i < count && i < MAX_SEPARATIONS; i++) {
		if (deepest == -1 || results[i].collision_depth > deepest_depth) {
			deepest = i;
			deepest_depth = results[i].collision_depth;
		}
	}

	// The correction is applied even when no contact was reported, before the early return below.
	gt.elements[2] += recover;
	set_global_transform(gt);

	if (deepest == -1) {
		return false;
	}
	const Physics2DServer::SeparationResult &r = results[deepest];
	r_record.collider_id = r.collider_id;
	r_record.collider_metadata = r.collider_metadata;
	r_record.collider_shape_index = r.collider_shape;
	r_record.collider_velocity = r.collider_velocity;
	r_record.position = r.collision_point;
	r_record.normal = r.collision_normal;
	r_record.local_shape_index = r.collision_local_shape;
	r_record.collider_rid = r.collider;
	// The whole correction counts as travel and nothing remains. move_and_slide replaces both
	// values, because there the separation is just one step of a longer motion.
	r_record.travel = recover;
	r_record.remainder = Vector2();
	return true;
}

// Tests from a transform the caller chooses, so the node's own position is neither used nor
// changed. Outside the tree it reports an error and returns false. No result record is requested,
// just the yes or no.
bool KinematicBody2D::test_move(const Transform2D &p_from, const Vector2 &p_motion, bool p_infinite_inertia) {
	ERR_FAIL_COND_V(!is_inside_tree(), false);
	return Physics2DServer::get_singleton()->body_test_motion(get_rid(), p_from, p_motion, p_infinite_inertia,
			safe_margin, nullptr, true);
}

// Whether the angle between the normal and the axis is within the limit: the arc cosine
// of the single-precision dot product, unclamped, compared in double precision.
static bool within_angle(const Vector2 &p_normal, const Vector2 &p_axis, float p_max_angle) {
	const float angle = std::acos(p_normal.dot(p_axis));
	// The 0.01 radians of tolerance admit slopes slightly over the limit. For a limit of 0.785398
	// (45 degrees) the bound is 0.795398: a slope of 45.5 degrees, 0.7941, passes, and one of 46
	// degrees, 0.8029, does not.
	return double(angle) <= double(p_max_angle) + 0.01;
}

// Handles one contact for move_and_slide: records it, classes it as floor, ceiling or wall, and
// bends the remaining motion and the velocity along the surface. A true result means the body has
// come to rest on a slope and the whole slide must end. p_up must be normalized or zero, since the
// angle test takes the arc cosine of a dot product.
bool KinematicBody2D::_slide_contact(const SlideCollision2D &p_record, const Vector2 &p_up, const Vector2 &p_direction,
		bool p_stop_on_slope, float p_floor_max_angle, Vector2 &r_motion, Vector2 &r_velocity) {
	slide_collisions.push_back(p_record);
	r_motion = p_record.remainder;

	// With no up direction there is no floor or ceiling to speak of, so each contact counts as a
	// wall. This is what scripts get when they leave the argument out.
	if (p_up == Vector2()) {
		on_wall = true;
	} else if (within_angle(p_record.normal, p_up, p_floor_max_angle)) {
		on_floor = true;
		// The floor's RID and velocity are kept beyond this call: the next move_and_slide uses
		// them to carry the body along with a moving floor.
		floor_normal = p_record.normal;
		floor_body = p_record.collider_rid;
		floor_velocity = p_record.collider_velocity;
		// The sum is near zero only when the body was moving straight against the up direction, as
		// in a plain fall. Together with a travel below one unit this picks out a body resting on
		// a slope, not one landing from a height or walking.
		if (p_stop_on_slope && double((p_direction + p_up).length()) < 0.01 && p_record.travel.length() < 1.0f) {
			Transform2D gt = get_global_transform();
			// Takes back the part of the travel at right angles to up. With up (0, -1) and travel
			// (0.3, 0.4), the origin loses 0.3 in x and keeps the 0.4 in y, so the body settles
			// without drifting sideways.
			gt.elements[2] -= p_record.travel.slide(p_up);
			set_global_transform(gt);
			return true;
		}
	} else if (within_angle(p_record.normal, -p_up, p_floor_max_angle)) {
		on_ceiling = true;
	} else {
		on_wall = true;
	}

	// Removes the part that points along the normal. With normal (0, -1), a motion of (4, 3)
	// becomes (4, 0). The velocity gets the same treatment, so the returned value no longer drives
	// into the surface.
	r_motion = r_motion.slide(p_record.normal);
	r_velocity = r_velocity.slide(p_record.normal);
	return false;
}

// Moves the body by a velocity per second, sliding along what it hits for up to p_max_slides
// passes. The flags, the floor data and the contact list describe the latest call only. Returns
// the velocity left after the slides, without the floor's share, or zero if the body came to rest
// on a slope.
Vector2 KinematicBody2D::move_and_slide(const Vector2 &p_linear_velocity, const Vector2 &p_up_direction,
		bool p_stop_on_slope, int p_max_slides, float p_floor_max_angle, bool p_infinite_inertia) {
	Vector2 velocity = p_linear_velocity;
	// Taken from the velocity as passed in, not from the slid one, so the test for resting on a
	// slope judges the caller's intent in each pass.
	const Vector2 direction = p_linear_velocity.normalized();
	const Vector2 up = p_up_direction.normalized();

	// The floor's velocity now, not the one stored at the last contact.
	Vector2 floor_speed = floor_velocity;
	// Uses the floor found by the previous call, so this must come before the reset below. If the
	// server has no direct state for that body, the stored velocity is used.
	if (on_floor && floor_body.is_valid()) {
		Physics2DDirectBodyState *bs = Physics2DServer::get_singleton()->body_get_direct_state(floor_body);
		if (bs) {
			floor_speed = bs->get_linear_velocity();
		}
	}

	float delta = 0.0f;
	if (is_inside_tree()) {
		// Picks the time step of the frame the call is made in. Outside the tree delta stays 0, so
		// the motion is zero as well.
		delta = Engine::get_singleton() && Engine::get_singleton()->is_in_physics_frame() ? get_physics_process_delta_time() :
																							get_process_delta_time();
	}
	// With a floor at (10, 0), a velocity of (50, 0) and a delta of 0.1, the motion is (6, 0). The
	// floor's speed goes into the motion alone, so it does not pile up in the velocity from call
	// to call.
	Vector2 motion = (floor_speed + velocity) * delta;

	// Everything about the previous contacts is cleared here, even if no pass runs afterwards.
	on_floor = false;
	on_ceiling = false;
	on_wall = false;
	floor_body = RID();
	slide_collisions.clear();
	floor_normal = Vector2();
	floor_velocity = Vector2();

	// A negative count runs no pass, as 0 does: it would otherwise never count down.
	while (p_max_slides > 0) {
		bool found = false;
		SlideCollision2D record;

		// Ray shapes are left out of this motion test; the separation step that follows deals with
		// them.
		if (move_and_collide(motion, p_infinite_inertia, record, true, false)) {
			found = true;
			if (_slide_contact(record, up, direction, p_stop_on_slope, p_floor_max_angle, motion, velocity)) {
				return Vector2();
			}
		} else {
			// The full motion was possible, so nothing remains for another pass.
			motion = Vector2();
		}

		// The same record: when both steps hit, the separation rewrote it.
		if (separate_ray_shapes(p_infinite_inertia, record)) {
			// The contact handler starts from the record's remainder, so it must be given the
			// motion still to be done; the separation itself reports none. The zero travel keeps
			// the push-out from being taken back as drift on a slope.
			record.remainder = motion;
			record.travel = Vector2();
			found = true;
			if (_slide_contact(record, up, direction, p_stop_on_slope, p_floor_max_angle, motion, velocity)) {
				return Vector2();
			}
		}

		// Ends once nothing was hit or no motion is left. A pass can add two contacts, one from
		// each step, so the default of 4 passes can yield up to 8 records.
		if (!found || motion == Vector2()) {
			break;
		}
		p_max_slides--;
	}
	return velocity;
}

// Runs move_and_slide and then, if the body stood on the floor before, tries to pull it back along
// p_snap so that it does not lift off over bumps or downhill edges. The returned velocity is that
// of the slide; the snap does not alter it.
Vector2 KinematicBody2D::move_and_slide_with_snap(const Vector2 &p_linear_velocity, const Vector2 &p_snap,
		const Vector2 &p_up_direction, bool p_stop_on_slope, int p_max_slides, float p_floor_max_angle,
		bool p_infinite_inertia) {
	const Vector2 up = p_up_direction.normalized();
	// Must be read first, as move_and_slide resets the flag.
	const bool was_on_floor = on_floor;
	const Vector2 result = move_and_slide(p_linear_velocity, up, p_stop_on_slope, p_max_slides, p_floor_max_angle,
			p_infinite_inertia);
	if (!was_on_floor || p_snap == Vector2()) {
		return result;
	}

	Transform2D gt = get_global_transform();
	SlideCollision2D snap;
	// A test only: the node stays put until the contact is judged below. Unlike in the slide, ray
	// shapes take part.
	if (!move_and_collide(p_snap, p_infinite_inertia, snap, false, true)) {
		return result;
	}
	bool apply = true;
	// Without an up direction no angle can be judged, so the snap applies to whichever surface was
	// hit.
	if (up != Vector2()) {
		if (within_angle(snap.normal, up, p_floor_max_angle)) {
			// The slide may have ended in the air and cleared these, so they are set again from
			// the snap contact; the next call then still knows its floor.
			on_floor = true;
			floor_normal = snap.normal;
			floor_body = snap.collider_rid;
			floor_velocity = snap.collider_velocity;
			if (p_stop_on_slope) {
				// Only the part along the up direction: the body does not creep down a slope.
				snap.travel = up * up.dot(snap.travel);
			}
		} else {
			// The surface is too steep to be a floor; pulling the body onto it would make it stick
			// to walls.
			apply = false;
		}
	}
	if (apply) {
		gt.elements[2] += snap.travel;
		set_global_transform(gt);
	}
	return result;
}

// Wraps contact number p_bounce of the latest slide in a record object for scripts. Valid indexes
// run from 0 to the slide count minus 1; others give an error and a null reference.
Ref<KinematicCollision2D> KinematicBody2D::_get_slide_collision(int p_bounce) {
	const Vector<SlideCollision2D> &colliders = slide_collisions;
	ERR_FAIL_INDEX_V(p_bounce, colliders.size(), Ref<KinematicCollision2D>());
	// The cache grows on demand and keeps its record objects across slides. Asking for the same
	// index after a later slide refills the same object, which also changes what a script still
	// holding it sees.
	if (slide_collision_cache.size() < p_bounce + 1) {
		slide_collision_cache.resize(p_bounce + 1);
	}
	if (slide_collision_cache[p_bounce].is_null()) {
		slide_collision_cache.write_access[p_bounce].create_new();
		slide_collision_cache.write_access[p_bounce]->owner = this;
	}
	slide_collision_cache.write_access[p_bounce]->collision = slide_collisions[p_bounce];
	return slide_collision_cache[p_bounce];
}

// When enabled, the server's body leads and the node follows its reports. The callback, the
// suppressed push and the local notification belong together and must be switched as a set, in
// both directions.
void KinematicBody2D::set_sync_to_physics(bool p_enable) {
	if (sync_to_physics == p_enable) {
		return;
	}
	sync_to_physics = p_enable;
	Physics2DServer *ps = Physics2DServer::get_singleton();
	if (p_enable) {
		// The callback is looked up by name, so _direct_state_changed has to stay registered with
		// ClassDB.
		ps->body_set_force_integration_callback(get_rid(), this, StringName("_direct_state_changed"), Variant());
		set_suppress_transform_push(true);
		set_notify_local_transform(true);
	} else {
		ps->body_set_force_integration_callback(get_rid(), nullptr, StringName(), Variant());
		set_suppress_transform_push(false);
		set_notify_local_transform(false);
	}
}

// Called by the server with the body's current state while syncing is on. A call that still
// arrives after syncing was switched off is ignored.
void KinematicBody2D::_direct_state_changed(Object *p_state) {
	if (!sync_to_physics) {
		return;
	}
	Physics2DDirectBodyState *state = Object::cast_to<Physics2DDirectBodyState>(p_state);
	ERR_FAIL_COND(!state);
	// Kept so that a later move by a script can be undone on the node until the server confirms
	// it.
	synced_transform = state->get_transform();
	// Taking the server's transform must not send it back.
	set_notify_local_transform(false);
	set_global_transform(synced_transform);
	set_notify_local_transform(true);
}

void KinematicBody2D::_notification(int p_what) {
	// Contacts from an earlier stay in the tree say nothing about the new place, so they are
	// dropped. The synced transform starts at the node's own, which gives the first script move
	// something to return to.
	if (p_what == NOTIFICATION_ENTER_TREE) {
		synced_transform = get_global_transform();
		floor_body = RID();
		on_floor = false;
		on_ceiling = false;
		on_wall = false;
		slide_collisions.clear();
		floor_velocity = Vector2();
	}
	if (p_what == NOTIFICATION_LOCAL_TRANSFORM_CHANGED) {
		// A script moved the node: the server body moves, the node waits for its report.
		Physics2DServer::get_singleton()->body_set_state(get_rid(), Physics2DServer::BODY_STATE_TRANSFORM,
				get_global_transform());
		// Notification is off during the step back; otherwise this branch would answer its own
		// change and send the old transform to the server.
		set_notify_local_transform(false);
		set_global_transform(synced_transform);
		set_notify_local_transform(true);
	}
}

void KinematicBody2D::register_methods() {
	const StringName cls = get_class_static();
	// Scripts get the wrapper that returns a record. The trailing values are its defaults:
	// infinite inertia on, ray shapes excluded, not a mere test.
	ClassDB::bind_method("move_and_collide", &KinematicBody2D::_move, true, true, false);
	// The defaults are no up direction, no stop on slopes, 4 passes, a floor limit of 0.785398
	// radians (45 degrees) and infinite inertia.
	ClassDB::bind_method("move_and_slide", &KinematicBody2D::move_and_slide, Vector2(0, 0), false, 4, 0.785398f, true);
	ClassDB::bind_method("move_and_slide_with_snap", &KinematicBody2D::move_and_slide_with_snap, Vector2(0, 0), false,
			4, 0.785398f, true);
	ClassDB::bind_method("test_move", &KinematicBody2D::test_move, true);
	ClassDB::bind_method("is_on_floor", &KinematicBody2D::is_on_floor);
	ClassDB::bind_method("is_on_ceiling", &KinematicBody2D::is_on_ceiling);
	ClassDB::bind_method("is_on_wall", &KinematicBody2D::is_on_wall);
	ClassDB::bind_method("get_floor_normal", &KinematicBody2D::get_floor_normal);
	ClassDB::bind_method("get_floor_velocity", &KinematicBody2D::get_floor_velocity);
	ClassDB::bind_method("set_safe_margin", &KinematicBody2D::set_safe_margin);
	ClassDB::bind_method("get_safe_margin", &KinematicBody2D::get_safe_margin);
	ClassDB::bind_method("get_slide_count", &KinematicBody2D::get_slide_count);
	ClassDB::bind_method("get_slide_collision", &KinematicBody2D::_get_slide_collision);
	ClassDB::bind_method("set_sync_to_physics", &KinematicBody2D::set_sync_to_physics);
	ClassDB::bind_method("is_sync_to_physics_enabled", &KinematicBody2D::is_sync_to_physics_enabled);
	ClassDB::bind_method("_direct_state_changed", &KinematicBody2D::_direct_state_changed);

	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "collision/safe_margin", PROPERTY_HINT_RANGE, "0.001,256,0.001"),
			"set_safe_margin", "get_safe_margin");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "motion/sync_to_physics"), "set_sync_to_physics",
			"is_sync_to_physics_enabled");
}

// ---- RigidBody2D ----

namespace {

// A list for one call: a few entries on the stack, more on the heap, so a body with
// thousands of reported contacts cannot exhaust the stack.
template <class T, int N>
class CallLocalList {
	// While the heap vector is empty the entries live here; once it is not, all of them live
	// there. The two are not mixed, which lets the index operator choose by that single test.
	T local[N];
	std::vector<T> heap;
	int count = 0;

public:
	// A capacity above N sizes the heap at once, which spares the later move. With N = 32, a
	// capacity of 40 starts on the heap and one of 10 on the stack. The capacity is a hint, not a
	// limit.
	explicit CallLocalList(int p_capacity) {
		if (p_capacity > N) {
			heap.resize(size_t(p_capacity));
		}
	}
	void push_back(const T &p_value) {
		if (heap.empty()) {
			if (count < N) {
				local[count++] = p_value;
				return;
			}
			// The stack part is full: its N entries are copied over before the new one is
			// appended, so order and indexes stay the same. With N = 32 this happens at the 33rd
			// push.
			heap.assign(local, local + count);
		}
		// A vector sized in advance already contains default elements, so those slots are filled
		// first; count, not the vector's size, tells how many entries are real.
		if (count < int(heap.size())) {
			heap[size_t(count)] = p_value;
		} else {
			heap.push_back(p_value);
		}
		count++;
	}
	int size() const { return count; }
	const T &operator[](int p_index) const { return heap.empty() ? local[p_index] : heap[size_t(p_index)]; }
};

// One shape pair that began or ended touching, copied out of the server state or the tracked map
// so that it stays usable while handlers change either.
struct ContactChange {
	RID rid;
	ObjectID id = 0;
	int body_shape = 0;
	int local_shape = 0;
};

// Bisection in a sorted pair list; r_pos is where the pair is or would go.
template <class P>
bool find_pair(const Vector<P> &p_pairs, const P &p_pair, int &r_pos) {
	// The answer lies in lo to hi, both included. In a list of 4 whose first 3 entries are smaller
	// than the pair, mid is 2, lo becomes 3, mid is 3, hi becomes 3, and r_pos is 3. An empty list
	// gives position 0 and false.
	int lo = 0, hi = p_pairs.size();
	while (lo < hi) {
		const int mid = (lo + hi) / 2;
		if (p_pairs[mid] < p_pair) {
			lo = mid + 1;
		} else {
			hi = mid;
		}
	}
	r_pos = lo;
	return lo < p_pairs.size() && p_pairs[lo] == p_pair;
}

// Indexed directly by the node's Mode value, so the entries must stay in the order of that enum,
// and the bound of 4 in set_mode must match the length.
const Physics2DServer::BodyMode server_mode_of[4] = {
	Physics2DServer::BODY_MODE_RIGID,
	Physics2DServer::BODY_MODE_STATIC,
	Physics2DServer::BODY_MODE_CHARACTER,
	Physics2DServer::BODY_MODE_KINEMATIC,
};

} // namespace

RigidBody2D::RigidBody2D() :
		PhysicsBody2D(Physics2DServer::BODY_MODE_RIGID) {
	// This is how the node learns of its body's motion, sleep state and contacts. The callback
	// goes by name, so the method must stay registered.
	Physics2DServer::get_singleton()->body_set_force_integration_callback(get_rid(), this,
			StringName("_direct_state_changed"), Variant());
}

RigidBody2D::~RigidBody2D() {
	if (contact_monitor) {
		free_object(contact_monitor);
	}
}

void RigidBody2D::set_mode(Mode p_mode) {
	// A mode the server cannot take is not stored either: the node would claim a mode
	// its body does not have.
	ERR_FAIL_INDEX(int(p_mode), 4);
	mode = p_mode;
	Physics2DServer::get_singleton()->body_set_mode(get_rid(), server_mode_of[p_mode]);
}

// Zero and negative masses are refused with an error, and the previous mass stays in force in both
// the node and the server.
void RigidBody2D::set_mass(real_t p_mass) {
	ERR_FAIL_COND(p_mass <= 0);
	mass = p_mass;
	Physics2DServer::get_singleton()->body_set_param(get_rid(), Physics2DServer::BODY_PARAM_MASS, mass);
}

real_t RigidBody2D::get_inertia() const {
	return Physics2DServer::get_singleton()->body_get_param(get_rid(), Physics2DServer::BODY_PARAM_INERTIA);
}

// Zero is accepted, negative values are not. The node keeps no copy; get_inertia asks the server,
// so it can also return a value that was never set here.
void RigidBody2D::set_inertia(real_t p_inertia) {
	ERR_FAIL_COND(p_inertia < 0);
	Physics2DServer::get_singleton()->body_set_param(get_rid(), Physics2DServer::BODY_PARAM_INERTIA, p_inertia);
}

// Reads the project's default gravity, registering 98 as its default; without project settings it
// falls back to the same number. It is read anew on each call, so a changed setting alters the
// weight while the mass stays.
real_t RigidBody2D::_default_gravity() {
	ProjectSettings *settings = ProjectSettings::get_singleton();
	if (!settings) {
		return 98;
	}
	return real_t(settings->define_setting_default("physics/2d/default_gravity", 98));
}

void RigidBody2D::set_weight(real_t p_weight) {
	const real_t gravity = _default_gravity();
	// Without a downward gravity a weight names no mass.
	ERR_FAIL_COND(gravity <= 0);
	// At the default gravity of 98 the divisor is 9.8, so a weight of 49 gives a mass of 5, and
	// get_weight turns 5 back into 49. A weight of zero or less is refused by set_mass.
	set_mass(p_weight / (gravity / 10));
}

real_t RigidBody2D::get_weight() const {
	return mass * (_default_gravity() / 10);
}

void RigidBody2D::set_friction(real_t p_friction) {
	deprecated_set_friction(this, p_friction, rigid_body_deprecations);
}

real_t RigidBody2D::get_friction() const {
	return deprecated_get_friction(this, rigid_body_deprecations);
}

void RigidBody2D::set_bounce(real_t p_bounce) {
	deprecated_set_bounce(this, p_bounce, rigid_body_deprecations);
}

real_t RigidBody2D::get_bounce() const {
	return deprecated_get_bounce(this, rigid_body_deprecations);
}

void RigidBody2D::set_physics_material_override(const Ref<PhysicsMaterial> &p_material) {
	install_material_override(this, physics_material_override, p_material);
	_reload_physics_characteristics();
}

void RigidBody2D::_reload_physics_characteristics() {
	send_material(get_rid(), physics_material_override);
}

void RigidBody2D::set_gravity_scale(real_t p_scale) {
	gravity_scale = p_scale;
	Physics2DServer::get_singleton()->body_set_param(get_rid(), Physics2DServer::BODY_PARAM_GRAVITY_SCALE, p_scale);
}

// Values down to and including -1 are accepted, as for the angular damp; anything lower is refused
// and the old damp stays.
void RigidBody2D::set_linear_damp(real_t p_linear_damp) {
	ERR_FAIL_COND(p_linear_damp < -1);
	linear_damp = p_linear_damp;
	Physics2DServer::get_singleton()->body_set_param(get_rid(), Physics2DServer::BODY_PARAM_LINEAR_DAMP, p_linear_damp);
}

void RigidBody2D::set_angular_damp(real_t p_angular_damp) {
	ERR_FAIL_COND(p_angular_damp < -1);
	angular_damp = p_angular_damp;
	Physics2DServer::get_singleton()->body_set_param(get_rid(), Physics2DServer::BODY_PARAM_ANGULAR_DAMP,
			p_angular_damp);
}

// While the server's callback runs, state is set and the velocity goes straight into it; at other
// times it goes to the server by RID. The node's copy is updated in both cases, so the getter
// answers at once.
void RigidBody2D::set_linear_velocity(const Vector2 &p_velocity) {
	linear_velocity = p_velocity;
	if (state) {
		state->set_linear_velocity(p_velocity);
	} else {
		Physics2DServer::get_singleton()->body_set_state(get_rid(), Physics2DServer::BODY_STATE_LINEAR_VELOCITY,
				p_velocity);
	}
}

void RigidBody2D::set_angular_velocity(real_t p_velocity) {
	angular_velocity = p_velocity;
	if (state) {
		state->set_angular_velocity(p_velocity);
	} else {
		Physics2DServer::get_singleton()->body_set_state(get_rid(), Physics2DServer::BODY_STATE_ANGULAR_VELOCITY,
				p_velocity);
	}
}

// Replaces the velocity along the direction of p_axis and keeps the rest. With velocity (3, 4) and
// p_axis (0, -10), the part along the axis is (0, 4); removing it leaves (3, 0), and the result is
// (3, -10).
void RigidBody2D::set_axis_velocity(const Vector2 &p_axis) {
	const Vector2 v = state ? state->get_linear_velocity() : linear_velocity;
	const Vector2 axis = p_axis.normalized();
	const Vector2 result = v - axis * axis.dot(v) + p_axis;
	linear_velocity = result;
	if (state) {
		state->set_linear_velocity(result);
	} else {
		// The server gets the raw axis, not the result, and works from its own current velocity,
		// which may be newer than the node's copy.
		Physics2DServer::get_singleton()->body_set_axis_velocity(get_rid(), p_axis);
	}
}

void RigidBody2D::set_use_custom_integrator(bool p_enable) {
	if (custom_integrator == p_enable) {
		return;
	}
	custom_integrator = p_enable;
	Physics2DServer::get_singleton()->body_set_omit_force_integration(get_rid(), p_enable);
}

// The node's flag is written first, so a later report that agrees with it emits no
// sleeping_state_changed; that signal is for changes made by the simulation.
void RigidBody2D::set_sleeping(bool p_sleeping) {
	sleeping = p_sleeping;
	Physics2DServer::get_singleton()->body_set_state(get_rid(), Physics2DServer::BODY_STATE_SLEEPING, p_sleeping);
}

void RigidBody2D::set_can_sleep(bool p_active) {
	can_sleep = p_active;
	Physics2DServer::get_singleton()->body_set_state(get_rid(), Physics2DServer::BODY_STATE_CAN_SLEEP, p_active);
}

void RigidBody2D::set_max_contacts_reported(int p_amount) {
	// The server refuses more than it can keep; the node keeps what the server has.
	ERR_FAIL_COND(p_amount < 0 || p_amount > MAX_CONTACTS_REPORTED);
	// This limit also bounds what contact monitoring can see, as that works from the contacts in
	// the reported state.
	max_contacts_reported = p_amount;
	Physics2DServer::get_singleton()->body_set_max_contacts_reported(get_rid(), p_amount);
}

// The value is cast, not mapped, so the node's enum and the server's must use the same numbers.
void RigidBody2D::set_continuous_collision_detection_mode(CCDMode p_mode) {
	ccd_mode = p_mode;
	Physics2DServer::get_singleton()->body_set_continuous_collision_detection_mode(get_rid(),
			Physics2DServer::CCDMode(p_mode));
}

// Impulses, forces and torques go directly to the server. The node's velocity copies are not
// touched and catch up with the next state report.
void RigidBody2D::apply_central_impulse(const Vector2 &p_impulse) {
	Physics2DServer::get_singleton()->body_apply_central_impulse(get_rid(), p_impulse);
}

void RigidBody2D::apply_impulse(const Vector2 &p_offset, const Vector2 &p_impulse) {
	Physics2DServer::get_singleton()->body_apply_impulse(get_rid(), p_offset, p_impulse);
}

void RigidBody2D::apply_torque_impulse(real_t p_torque) {
	Physics2DServer::get_singleton()->body_apply_torque_impulse(get_rid(), p_torque);
}

// The applied force and torque exist only in the server, and the getters read them back from
// there, so values gathered by add_force or add_torque need no bookkeeping here.
void RigidBody2D::set_applied_force(const Vector2 &p_force) {
	Physics2DServer::get_singleton()->body_set_applied_force(get_rid(), p_force);
}

Vector2 RigidBody2D::get_applied_force() const {
	return Physics2DServer::get_singleton()->body_get_applied_force(get_rid());
}

void RigidBody2D::set_applied_torque(real_t p_torque) {
	Physics2DServer::get_singleton()->body_set_applied_torque(get_rid(), p_torque);
}

real_t RigidBody2D::get_applied_torque() const {
	return Physics2DServer::get_singleton()->body_get_applied_torque(get_rid());
}

void RigidBody2D::add_central_force(const Vector2 &p_force) {
	Physics2DServer::get_singleton()->body_add_central_force(get_rid(), p_force);
}

void RigidBody2D::add_force(const Vector2 &p_offset, const Vector2 &p_force) {
	Physics2DServer::get_singleton()->body_add_force(get_rid(), p_offset, p_force);
}

void RigidBody2D::add_torque(real_t p_torque) {
	Physics2DServer::get_singleton()->body_add_torque(get_rid(), p_torque);
}

// Tests a motion from the node's current place without moving it. The result object is optional:
// without one, a null record is passed and only the yes or no comes back.
bool RigidBody2D::test_motion(const Vector2 &p_motion, bool p_infinite_inertia, float p_margin,
		const Ref<Physics2DTestMotionResult> &p_result) {
	Physics2DServer::MotionResult *record = p_result.is_valid() ? p_result->get_result_ptr() : nullptr;
	return Physics2DServer::get_singleton()->body_test_motion(get_rid(), get_global_transform(), p_motion,
			p_infinite_inertia, p_margin, record, true);
}

// The monitor object exists exactly while monitoring is on, and its presence is the flag that
// is_contact_monitor_enabled stands for. Switching off forgets all tracked bodies without emitting
// exit signals.
void RigidBody2D::set_contact_monitor(bool p_enabled) {
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	if (p_enabled == is_contact_monitor_enabled()) {
		return;
	}
	if (p_enabled) {
		contact_monitor = new_object<ContactMonitor>();
		return;
	}
	// Refused while the contact code is using the map; a handler that tries to switch monitoring
	// off at that point gets an error and the monitor stays.
	ERR_FAIL_COND(contact_monitor->locked);
	for (Map<ObjectID, TrackedBody>::Element *E = contact_monitor->body_map.front(); E; E = E->next()) {
		// The map is keyed by id and may list objects that are freed or are not nodes. Signals
		// were connected for nodes only, so the others have nothing to undo.
		Node *node = Object::cast_to<Node>(ObjectDB::get_instance(E->key()));
		if (node) {
			node->disconnect(sn->tree_entered, this, sn->_body_enter_tree);
			node->disconnect(sn->tree_exiting, this, sn->_body_exit_tree);
		}
	}
	free_object(contact_monitor);
	contact_monitor = nullptr;
}

// Lists what the map tracks, including nodes that are out of the tree at the moment. Objects freed
// since the last report are left out. With monitoring off it gives an error and an empty array.
Array RigidBody2D::get_colliding_bodies() const {
	ERR_FAIL_COND_V(!contact_monitor, Array());
	Array ret;
	for (const Map<ObjectID, TrackedBody>::Element *E = contact_monitor->body_map.front(); E; E = E->next()) {
		Object *obj = ObjectDB::get_instance(E->key());
		if (obj) {
			ret.push_back(Variant(obj));
		}
	}
	return ret;
}

// Runs when a tracked node comes back into the tree while its contact is still on record. It
// announces the body and then each of its shape pairs, as if the contact had just begun. The id
// arrives as an argument bound when the signal was connected.
void RigidBody2D::_body_enter_tree(ObjectID p_id) {
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	Node *node = Object::cast_to<Node>(ObjectDB::get_instance(p_id));
	ERR_FAIL_COND(!node);
	ERR_FAIL_COND(!contact_monitor);
	Map<ObjectID, TrackedBody>::Element *E = contact_monitor->body_map.find(p_id);
	ERR_FAIL_COND(!E);
	// An entry already marked as in the scene has been announced, and a second body_entered would
	// break the pairing with body_exited.
	ERR_FAIL_COND(E->get().in_scene);

	contact_monitor->locked = true;
	E->get().in_scene = true;
	const Variant node_v(static_cast<Object *>(node));
	emit_signal(sn->body_entered, node_v);
	// The entry may go while the handlers run: read it again for every pair.
	for (int i = 0;; i++) {
		if (!contact_monitor || !(E = contact_monitor->body_map.find(p_id)) || i >= E->get().shapes.size()) {
			break;
		}
		// Copied, not referenced, because the handlers of the signal below may change the list it
		// comes from.
		const ShapePair sp = E->get().shapes[i];
		emit_signal(sn->body_shape_entered, E->get().rid, node_v, sp.body_shape, sp.local_shape);
	}
	if (contact_monitor) {
		contact_monitor->locked = false;
	}
}

// Runs just before a tracked node leaves the tree. The exit signals go out, but the entry, its
// pairs and its connections stay, so that a return can be announced again.
void RigidBody2D::_body_exit_tree(ObjectID p_id) {
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	Node *node = Object::cast_to<Node>(ObjectDB::get_instance(p_id));
	ERR_FAIL_COND(!node);
	ERR_FAIL_COND(!contact_monitor);
	Map<ObjectID, TrackedBody>::Element *E = contact_monitor->body_map.find(p_id);
	ERR_FAIL_COND(!E);
	ERR_FAIL_COND(!E->get().in_scene);

	// Marked before the signals, so that if the contact ends while the node is away, _body_inout
	// removes the pair without a second round of exit signals.
	E->get().in_scene = false;
	contact_monitor->locked = true;
	const Variant node_v(static_cast<Object *>(node));
	emit_signal(sn->body_exited, node_v);
	for (int i = 0;; i++) {
		if (!contact_monitor || !(E = contact_monitor->body_map.find(p_id)) || i >= E->get().shapes.size()) {
			break;
		}
		const ShapePair sp = E->get().shapes[i];
		emit_signal(sn->body_shape_exited, E->get().rid, node_v, sp.body_shape, sp.local_shape);
	}
	if (contact_monitor) {
		contact_monitor->locked = false;
	}
}

// Applies one contact change to the map and emits what follows from it. Status 1 adds a pair;
// other values remove one. The first pair of an object also brings body_entered, the last one to
// go body_exited, and in both cases the body signal comes before the shape signal.
void RigidBody2D::_body_inout(int p_status, const RID &p_body, ObjectID p_instance, int p_body_shape, int p_local_shape) {
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	const bool body_in = p_status == 1;
	Object *obj = ObjectDB::get_instance(p_instance);
	Node *node = Object::cast_to<Node>(obj);

	ERR_FAIL_COND(!contact_monitor);
	Map<ObjectID, TrackedBody>::Element *E = contact_monitor->body_map.find(p_instance);
	// A pair can only end for an object that is being tracked.
	ERR_FAIL_COND(!body_in && !E);

	const ShapePair pair(p_body_shape, p_local_shape);
	if (body_in) {
		if (!E) {
			E = contact_monitor->body_map.insert(p_instance, TrackedBody());
			E->get().rid = p_body;
			if (node) {
				// A node outside the tree is tracked silently; _body_enter_tree announces it when
				// it arrives.
				E->get().in_scene = node->is_inside_tree();
				Vector<Variant> binds;
				// Several nodes share the two handlers, so the id is bound to the connection to
				// tell which node moved.
				binds.push_back(Variant(p_instance));
				node->connect(sn->tree_entered, this, sn->_body_enter_tree, binds);
				node->connect(sn->tree_exiting, this, sn->_body_exit_tree, binds);
				if (E->get().in_scene) {
					emit_signal(sn->body_entered, Variant(static_cast<Object *>(node)));
				}
			}
		}
		// The pair is kept for every object, so that the entry goes once its last
		// contact ends, also for an object that is not a node.
		E = contact_monitor->body_map.find(p_instance);
		// The lookup is repeated because a body_entered handler may have caused the entry to be
		// removed; the pointer from before the signal can no longer be relied on.
		if (!E) {
			return;
		}
		int pos = 0;
		// Inserting at the found position keeps the list sorted, which the bisection depends on,
		// and a pair already present is not stored twice.
		if (!find_pair(E->get().shapes, pair, pos)) {
			E->get().shapes.insert(pos, pair);
		}
		// Read from the entry again, not remembered from above, because a handler may have taken
		// the node out of the tree.
		if (node && E->get().in_scene) {
			emit_signal(sn->body_shape_entered, p_body, Variant(static_cast<Object *>(node)), p_body_shape,
					p_local_shape);
		}
		return;
	}

	int pos = 0;
	if (find_pair(E->get().shapes, pair, pos)) {
		E->get().shapes.remove(pos);
	}
	if (!node) {
		// A freed object or one that is not a node: forgotten silently with its last pair.
		if (E->get().shapes.empty()) {
			contact_monitor->body_map.erase(E);
		}
		return;
	}
	// Saved now because the entry may be erased below, while both exit signals still depend on it.
	const bool in_scene = E->get().in_scene;
	if (E->get().shapes.empty()) {
		// Undone together with the entry: connections left behind would call the tree handlers for
		// an id that is no longer in the map.
		node->disconnect(sn->tree_entered, this, sn->_body_enter_tree);
		node->disconnect(sn->tree_exiting, this, sn->_body_exit_tree);
		contact_monitor->body_map.erase(E);
		if (in_scene) {
			emit_signal(sn->body_exited, Variant(static_cast<Object *>(node)));
		}
	}
	if (in_scene) {
		emit_signal(sn->body_shape_exited, p_body, Variant(static_cast<Object *>(node)), p_body_shape,
				p_local_shape);
	}
}

// The server's report for this body. It copies transform, velocities and sleep state to the node,
// lets the script adjust the state, and then works out which contacts began or ended. The state
// member is valid only during this call, and the velocity setters use it to choose their route.
void RigidBody2D::_direct_state_changed(Object *p_state) {
	state = Object::cast_to<Physics2DDirectBodyState>(p_state);
	ERR_FAIL_COND(!state);

	// Blocked until the script has run, so that taking over the server's transform does not send
	// it back as a change made by the node.
	set_transform_notify_blocked(true);
	// In kinematic mode the node's own transform leads, so the reported one is not taken over. The
	// velocities are still copied.
	if (mode != MODE_KINEMATIC) {
		set_global_transform(state->get_transform());
	}
	linear_velocity = state->get_linear_velocity();
	angular_velocity = state->get_angular_velocity();
	if (sleeping != state->is_sleeping()) {
		sleeping = state->is_sleeping();
		emit_signal(SceneStringNames::get_singleton()->sleeping_state_changed);
	}
	// Called with the node's fields already up to date. A velocity the script writes directly to
	// the state object appears in the node's copy with the next report, whereas one set through
	// the node's setter appears at once.
	if (get_script_instance()) {
		get_script_instance()->call(StringName("_integrate_forces"), Variant(static_cast<Object *>(state)));
	}
	set_transform_notify_blocked(false);

	if (contact_monitor) {
		contact_monitor->locked = true;

		int rc = 0;
		for (Map<ObjectID, TrackedBody>::Element *E = contact_monitor->body_map.front(); E; E = E->next()) {
			for (int i = 0; i < E->get().shapes.size(); i++) {
				// Clears the marks of the previous report. A pair still untagged after the
				// contacts have been read is one that ended.
				E->get().shapes.write_access[i].tagged = false;
				rc++;
			}
		}

		// Additions cannot outnumber the reported contacts, nor removals the rc tracked pairs, so
		// neither list has to grow beyond its starting capacity.
		CallLocalList<ContactChange, 32> to_add(state->get_contact_count());
		CallLocalList<ContactChange, 32> to_remove(rc);

		for (int i = 0; i < state->get_contact_count(); i++) {
			ContactChange c;
			c.rid = state->get_contact_collider(i);
			c.id = state->get_contact_collider_id(i);
			c.local_shape = state->get_contact_local_shape(i);
			c.body_shape = state->get_contact_collider_shape(i);

			Map<ObjectID, TrackedBody>::Element *E = contact_monitor->body_map.find(c.id);
			if (!E) {
				// The object is not tracked at all yet. The change is only noted here; _body_inout
				// creates the entry later.
				to_add.push_back(c);
				continue;
			}
			int pos = 0;
			if (!find_pair(E->get().shapes, ShapePair(c.body_shape, c.local_shape), pos)) {
				to_add.push_back(c);
			} else {
				// A contact that goes on: tagging it keeps it out of both lists, so it emits no
				// signal.
				E->get().shapes.write_access[pos].tagged = true;
			}
		}

		for (Map<ObjectID, TrackedBody>::Element *E = contact_monitor->body_map.front(); E; E = E->next()) {
			for (int i = 0; i < E->get().shapes.size(); i++) {
				if (!E->get().shapes[i].tagged) {
					ContactChange c;
					c.rid = E->get().rid;
					c.id = E->key();
					c.body_shape = E->get().shapes[i].body_shape;
					c.local_shape = E->get().shapes[i].local_shape;
					// Collected first, because _body_inout erases pairs and entries and runs
					// handlers, any of which would upset this walk through the map. Example: with
					// pairs (0,0) and (1,0) tracked and (1,0) and (2,0) reported, (0,0) goes into
					// this list and (2,0) into the other.
					to_remove.push_back(c);
				}
			}
		}

		// Removals first, then additions, each in list order.
		for (int i = 0; i < to_remove.size() && contact_monitor; i++) {
			const ContactChange &c = to_remove[i];
			_body_inout(0, c.rid, c.id, c.body_shape, c.local_shape);
		}
		for (int i = 0; i < to_add.size() && contact_monitor; i++) {
			const ContactChange &c = to_add[i];
			_body_inout(1, c.rid, c.id, c.body_shape, c.local_shape);
		}
		if (contact_monitor) {
			contact_monitor->locked = false;
		}
	}
	// The state object belongs to the server and must not be used after this call; with null here
	// the velocity setters go back to addressing the server by RID.
	state = nullptr;
}

String RigidBody2D::get_configuration_warning() const {
	String warning = CollisionObject2D::get_configuration_warning();
	const Transform2D t = get_transform();
	if ((mode == MODE_RIGID || mode == MODE_CHARACTER) &&
			(std::fabs(double(t.elements[0].length()) - 1.0) > 0.05 || std::fabs(double(t.elements[1].length()) - 1.0) > 0.05)) {
		if (!warning.empty()) {
			warning += "\n\n";
		}
		// The headless runtime carries no editor texts.
	}
	return warning;
}

void RigidBody2D::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_mode", &RigidBody2D::set_mode);
	ClassDB::bind_method("get_mode", &RigidBody2D::get_mode);
	ClassDB::bind_method("set_mass", &RigidBody2D::set_mass);
	ClassDB::bind_method("get_mass", &RigidBody2D::get_mass);
	ClassDB::bind_method("get_inertia", &RigidBody2D::get_inertia);
	ClassDB::bind_method("set_inertia", &RigidBody2D::set_inertia);
	ClassDB::bind_method("set_weight", &RigidBody2D::set_weight);
	ClassDB::bind_method("get_weight", &RigidBody2D::get_weight);
	ClassDB::bind_method("set_friction", &RigidBody2D::set_friction);
	ClassDB::bind_method("get_friction", &RigidBody2D::get_friction);
	ClassDB::bind_method("set_bounce", &RigidBody2D::set_bounce);
	ClassDB::bind_method("get_bounce", &RigidBody2D::get_bounce);
	ClassDB::bind_method("set_physics_material_override", &RigidBody2D::set_physics_material_override);
	ClassDB::bind_method("get_physics_material_override", &RigidBody2D::get_physics_material_override);
	ClassDB::bind_method("_reload_physics_characteristics", &RigidBody2D::_reload_physics_characteristics);
	ClassDB::bind_method("set_gravity_scale", &RigidBody2D::set_gravity_scale);
	ClassDB::bind_method("get_gravity_scale", &RigidBody2D::get_gravity_scale);
	ClassDB::bind_method("set_linear_damp", &RigidBody2D::set_linear_damp);
	ClassDB::bind_method("get_linear_damp", &RigidBody2D::get_linear_damp);
	ClassDB::bind_method("set_angular_damp", &RigidBody2D::set_angular_damp);
	ClassDB::bind_method("get_angular_damp", &RigidBody2D::get_angular_damp);
	ClassDB::bind_method("set_linear_velocity", &RigidBody2D::set_linear_velocity);
	ClassDB::bind_method("get_linear_velocity", &RigidBody2D::get_linear_velocity);
	ClassDB::bind_method("set_angular_velocity", &RigidBody2D::set_angular_velocity);
	ClassDB::bind_method("get_angular_velocity", &RigidBody2D::get_angular_velocity);
	ClassDB::bind_method("set_max_contacts_reported", &RigidBody2D::set_max_contacts_reported);
	ClassDB::bind_method("get_max_contacts_reported", &RigidBody2D::get_max_contacts_reported);
	ClassDB::bind_method("set_use_custom_integrator", &RigidBody2D::set_use_custom_integrator);
	ClassDB::bind_method("is_using_custom_integrator", &RigidBody2D::is_using_custom_integrator);
	ClassDB::bind_method("set_contact_monitor", &RigidBody2D::set_contact_monitor);
	ClassDB::bind_method("is_contact_monitor_enabled", &RigidBody2D::is_contact_monitor_enabled);
	ClassDB::bind_method("set_continuous_collision_detection_mode",
			&RigidBody2D::set_continuous_collision_detection_mode);
	ClassDB::bind_method("get_continuous_collision_detection_mode",
			&RigidBody2D::get_continuous_collision_detection_mode);
	ClassDB::bind_method("set_axis_velocity", &RigidBody2D::set_axis_velocity);
	ClassDB::bind_method("apply_central_impulse", &RigidBody2D::apply_central_impulse);
	ClassDB::bind_method("apply_impulse", &RigidBody2D::apply_impulse);
	ClassDB::bind_method("apply_torque_impulse", &RigidBody2D::apply_torque_impulse);
	ClassDB::bind_method("set_applied_force", &RigidBody2D::set_applied_force);
	ClassDB::bind_method("get_applied_force", &RigidBody2D::get_applied_force);
	ClassDB::bind_method("set_applied_torque", &RigidBody2D::set_applied_torque);
	ClassDB::bind_method("get_applied_torque", &RigidBody2D::get_applied_torque);
	ClassDB::bind_method("add_central_force", &RigidBody2D::add_central_force);
	ClassDB::bind_method("add_force", &RigidBody2D::add_force);
	ClassDB::bind_method("add_torque", &RigidBody2D::add_torque);
	ClassDB::bind_method("set_sleeping", &RigidBody2D::set_sleeping);
	ClassDB::bind_method("is_sleeping", &RigidBody2D::is_sleeping);
	ClassDB::bind_method("set_can_sleep", &RigidBody2D::set_can_sleep);
	ClassDB::bind_method("is_able_to_sleep", &RigidBody2D::is_able_to_sleep);
	// The defaults for scripts are infinite inertia, a margin of 0.08 and no result object.
	ClassDB::bind_method("test_motion", &RigidBody2D::test_motion, true, 0.08f, Variant());
	// This method and the next two are called by name, from the server or from a tree signal, so
	// renaming one means changing the string at its connection too.
	ClassDB::bind_method("_direct_state_changed", &RigidBody2D::_direct_state_changed);
	ClassDB::bind_method("_body_enter_tree", &RigidBody2D::_body_enter_tree);
	ClassDB::bind_method("_body_exit_tree", &RigidBody2D::_body_exit_tree);
	ClassDB::bind_method("get_colliding_bodies", &RigidBody2D::get_colliding_bodies);

	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "mode", PROPERTY_HINT_ENUM, "Rigid,Static,Character,Kinematic"),
			"set_mode", "get_mode");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "mass", PROPERTY_HINT_EXP_RANGE, "0.01,65535,0.01"),
			"set_mass", "get_mass");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "inertia", PROPERTY_HINT_EXP_RANGE, "0.01,65535,0.01", 0),
			"set_inertia", "get_inertia");
	// Weight is computed from the mass and the default gravity, so it is offered to the editor
	// only; the mass is the value that is kept.
	ClassDB::add_property(cls,
			PropertyInfo(Variant::REAL, "weight", PROPERTY_HINT_EXP_RANGE, "0.01,65535,0.01", PROPERTY_USAGE_EDITOR),
			"set_weight", "get_weight");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "friction", PROPERTY_HINT_RANGE, "0,1,0.01", 0),
			"set_friction", "get_friction");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "bounce", PROPERTY_HINT_RANGE, "0,1,0.01", 0),
			"set_bounce", "get_bounce");
	ClassDB::add_property(cls,
			PropertyInfo(Variant::OBJECT, "physics_material_override", PROPERTY_HINT_RESOURCE_TYPE, "PhysicsMaterial"),
			"set_physics_material_override", "get_physics_material_override");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "gravity_scale", PROPERTY_HINT_RANGE, "-128,128,0.01"),
			"set_gravity_scale", "get_gravity_scale");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "custom_integrator"), "set_use_custom_integrator",
			"is_using_custom_integrator");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "continuous_cd", PROPERTY_HINT_ENUM, "Disabled,Cast Ray,Cast Shape"),
			"set_continuous_collision_detection_mode", "get_continuous_collision_detection_mode");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "contacts_reported", PROPERTY_HINT_RANGE, "0,64,1,or_greater"),
			"set_max_contacts_reported", "get_max_contacts_reported");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "contact_monitor"), "set_contact_monitor",
			"is_contact_monitor_enabled");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "sleeping"), "set_sleeping", "is_sleeping");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "can_sleep"), "set_can_sleep", "is_able_to_sleep");
	// Groups the properties that follow under one heading by their common name prefix; the order
	// of registration therefore matters.
	ClassDB::add_property_group(cls, "Linear", "linear_");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "linear_velocity"), "set_linear_velocity",
			"get_linear_velocity");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "linear_damp", PROPERTY_HINT_RANGE, "-1,100,0.001,or_greater"),
			"set_linear_damp", "get_linear_damp");
	ClassDB::add_property_group(cls, "Angular", "angular_");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "angular_velocity"), "set_angular_velocity",
			"get_angular_velocity");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "angular_damp", PROPERTY_HINT_RANGE, "-1,100,0.001,or_greater"),
			"set_angular_damp", "get_angular_damp");
	ClassDB::add_property_group(cls, "Applied Forces", "applied_");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "applied_force"), "set_applied_force", "get_applied_force");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "applied_torque"), "set_applied_torque", "get_applied_torque");

	const PropertyInfo node_arg(Variant::OBJECT, "body", PROPERTY_HINT_RESOURCE_TYPE, "Node");
	// The order of these arguments must match the emit_signal calls: body RID, node, shape index
	// on the other body, shape index on this one.
	ClassDB::add_signal(cls, MethodSignature("body_shape_entered", PropertyInfo(Variant::_RID, "body_rid"), node_arg, PropertyInfo(Variant::INT, "body_shape"), PropertyInfo(Variant::INT, "local_shape")));
	ClassDB::add_signal(cls, MethodSignature("body_shape_exited", PropertyInfo(Variant::_RID, "body_rid"), node_arg, PropertyInfo(Variant::INT, "body_shape"), PropertyInfo(Variant::INT, "local_shape")));
	ClassDB::add_signal(cls, MethodSignature("body_entered", node_arg));
	ClassDB::add_signal(cls, MethodSignature("body_exited", node_arg));
	ClassDB::add_signal(cls, MethodSignature("sleeping_state_changed"));

	ClassDB::bind_integer_constant(cls, StringName(), "MODE_RIGID", MODE_RIGID);
	ClassDB::bind_integer_constant(cls, StringName(), "MODE_STATIC", MODE_STATIC);
	ClassDB::bind_integer_constant(cls, StringName(), "MODE_CHARACTER", MODE_CHARACTER);
	ClassDB::bind_integer_constant(cls, StringName(), "MODE_KINEMATIC", MODE_KINEMATIC);
	ClassDB::bind_integer_constant(cls, StringName(), "CCD_MODE_DISABLED", CCD_MODE_DISABLED);
	ClassDB::bind_integer_constant(cls, StringName(), "CCD_MODE_CAST_RAY", CCD_MODE_CAST_RAY);
	ClassDB::bind_integer_constant(cls, StringName(), "CCD_MODE_CAST_SHAPE", CCD_MODE_CAST_SHAPE);
}
