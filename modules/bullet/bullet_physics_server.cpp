/*
 * Turns calls that name physics objects by RID into calls on the Bullet wrapper objects behind
 * them. Handle tables map RIDs to objects of one kind; a typical method takes the server lock,
 * looks the object up, reports an error and returns a default when there is none, and otherwise
 * forwards the call. The create methods hand out the handles, and free_rid detaches and destroys
 * what they stand for. Bodies must be in a space before a joint can link them. The step method
 * advances the spaces listed in active_spaces, and init must have run before body_get_direct_state
 * gives out a state.
 */
#include "modules/bullet/bullet_physics_server.h"

#include "modules/bullet/area_bullet.h"
#include "modules/bullet/cone_twist_joint_bullet.h"
#include "modules/bullet/generic_6dof_joint_bullet.h"
#include "modules/bullet/hinge_joint_bullet.h"
#include "modules/bullet/pin_joint_bullet.h"
#include "modules/bullet/slider_joint_bullet.h"
#include "modules/bullet/soft_body_bullet.h"
#include "scene/3d/soft_body.h"
#include "scene/resources/mesh.h"
#include "modules/bullet/rigid_body_bullet.h"
#include "modules/bullet/shape_bullet.h"
#include "modules/bullet/space_bullet.h"
#include "servers/server_lock.h"

// Returns null for an unknown handle without reporting it, so the caller must check. The lock
// covers just the lookup: the pointer must not be kept beyond the free_rid call that destroys the
// shape.
ShapeBullet *BulletPhysicsServer::get_shape(RID p_shape) const {
	ServerLock lock;
	return shape_handles.get(p_shape);
}

// Like get_shape, this leaves the null check to the caller and gives no ownership away.
SpaceBullet *BulletPhysicsServer::get_space(RID p_space) const {
	ServerLock lock;
	return space_handles.get(p_space);
}

// Finds a joint of whatever kind; a caller that needs a particular class must compare get_type
// before casting, as the joint macros further down do.
JointBullet *BulletPhysicsServer::get_joint(RID p_joint) const {
	ServerLock lock;
	return joint_handles.get(p_joint);
}

// Builds the wrapper first and registers it second, so a type that create_shape_bullet cannot
// build never takes up a handle. The caller then gets an empty RID and an error.
RID BulletPhysicsServer::shape_create(ShapeType p_shape) {
	ServerLock lock;
	ShapeBullet *shape = create_shape_bullet(p_shape);
	if (!shape) {
		ERR_FAIL_V(RID());
	}
	RID rid = shape_handles.make_rid(shape);
	// The shape learns its own RID so that area_get_shape and body_get_shape can turn a shape
	// pointer back into a handle.
	shape->set_self(rid);
	shape->set_physics_server(this);
	return rid;
}

// What p_data must contain depends on the shape's type; it is passed on unread, and only the
// handle is checked here.
void BulletPhysicsServer::shape_set_data(RID p_shape, const Variant &p_data) {
	ServerLock lock;
	ShapeBullet *shape = shape_handles.get(p_shape);
	ERR_FAIL_COND(!shape);
	shape->set_data(p_data);
}

void BulletPhysicsServer::shape_set_custom_solver_bias(RID p_shape, real_t p_bias) {
	ServerLock lock;
	// Bullet has no per-shape solver bias.
	(void)p_shape;
	(void)p_bias;
}

// SHAPE_CUSTOM doubles as the answer for an unknown handle, so that value alone does not prove the
// shape exists.
PhysicsServer::ShapeType BulletPhysicsServer::shape_get_type(RID p_shape) const {
	ServerLock lock;
	ShapeBullet *shape = shape_handles.get(p_shape);
	ERR_FAIL_COND_V(!shape, PhysicsServer::SHAPE_CUSTOM);
	return shape->get_type();
}

Variant BulletPhysicsServer::shape_get_data(RID p_shape) const {
	ServerLock lock;
	ShapeBullet *shape = shape_handles.get(p_shape);
	ERR_FAIL_COND_V(!shape, Variant());
	return shape->get_data();
}

void BulletPhysicsServer::shape_set_margin(RID p_shape, real_t p_margin) {
	ServerLock lock;
	ShapeBullet *shape = shape_handles.get(p_shape);
	ERR_FAIL_COND(!shape);
	// Bullet grows shapes by their margin: a negative one would turn them inside out.
	ERR_FAIL_COND(p_margin < 0);
	// Zero passes the check above and reaches the shape.
	shape->set_margin(p_margin);
}

real_t BulletPhysicsServer::shape_get_margin(RID p_shape) const {
	ServerLock lock;
	ShapeBullet *shape = shape_handles.get(p_shape);
	ERR_FAIL_COND_V(!shape, 0.0);
	return shape->get_margin();
}

// Answers 0 whatever was set, because the setter stores nothing; an unknown handle raises no error
// either.
real_t BulletPhysicsServer::shape_get_custom_solver_bias(RID p_shape) const {
	ServerLock lock;
	(void)p_shape;
	return 0;
}

// Creates the space inactive: step skips it until space_set_active puts it on the list.
RID BulletPhysicsServer::space_create() {
	ServerLock lock;
	SpaceBullet *space = new_object<SpaceBullet>();
	// The world's failure is reported where it happened; a space without one is dropped.
	if (!space->has_world()) {
		// No handle has been made yet, so freeing the object is the whole cleanup. It goes through
		// free_object because it came from new_object; free_rid keeps the same pairing.
		free_object(space);
		return RID();
	}
	RID rid = space_handles.make_rid(space);
	space->set_self(rid);
	space->set_physics_server(this);
	return rid;
}

// Adds the space to active_spaces or takes it off. The early return keeps the list free of
// duplicates: activating a space twice leaves one entry, so it still advances once per step rather
// than twice.
void BulletPhysicsServer::space_set_active(RID p_space, bool p_active) {
	ServerLock lock;
	SpaceBullet *space = space_handles.get(p_space);
	ERR_FAIL_COND(!space);
	// This call takes the server lock again while it is already held here, so the lock has to
	// tolerate nesting on one thread.
	if (space_is_active(p_space) == p_active) {
		return;
	}
	if (p_active) {
		active_spaces.push_back(space);
	} else {
		active_spaces.erase(space);
	}
}

// Membership in active_spaces is the whole state; there is no separate flag on the space to keep
// in agreement. The search is linear in the number of active spaces.
bool BulletPhysicsServer::space_is_active(RID p_space) const {
	ServerLock lock;
	SpaceBullet *space = space_handles.get(p_space);
	ERR_FAIL_COND_V(!space, false);
	return active_spaces.find(space) != -1;
}

void BulletPhysicsServer::space_set_param(RID p_space, SpaceParameter p_param, real_t p_value) {
	ServerLock lock;
	SpaceBullet *space = space_handles.get(p_space);
	ERR_FAIL_COND(!space);
	space->set_param(p_param, p_value);
}

real_t BulletPhysicsServer::space_get_param(RID p_space, SpaceParameter p_param) const {
	ServerLock lock;
	SpaceBullet *space = space_handles.get(p_space);
	ERR_FAIL_COND_V(!space, 0);
	return space->get_param(p_param);
}

// The state belongs to the space, so the pointer must not be used after the space is freed. An
// unknown handle gives null.
PhysicsDirectSpaceState *BulletPhysicsServer::space_get_direct_state(RID p_space) {
	ServerLock lock;
	SpaceBullet *space = space_handles.get(p_space);
	ERR_FAIL_COND_V(!space, nullptr);
	return space->get_direct_state();
}

void BulletPhysicsServer::space_set_debug_contacts(RID p_space, int p_max_contacts) {
	ServerLock lock;
	SpaceBullet *space = space_handles.get(p_space);
	ERR_FAIL_COND(!space);
	space->set_debug_contacts(p_max_contacts);
}

// Returns the points as a vector by value; an unknown space gives an empty one, the same as a
// space with no recorded contacts. Recording is set up through space_set_debug_contacts.
Vector<Vector3> BulletPhysicsServer::space_get_contacts(RID p_space) const {
	ServerLock lock;
	SpaceBullet *space = space_handles.get(p_space);
	ERR_FAIL_COND_V(!space, Vector<Vector3>());
	return space->get_debug_contacts();
}

int BulletPhysicsServer::space_get_contact_count(RID p_space) const {
	ServerLock lock;
	SpaceBullet *space = space_handles.get(p_space);
	ERR_FAIL_COND_V(!space, 0);
	return space->get_debug_contact_count();
}

// Creates an area that is in no space yet. Layer and mask are both 1, the same single bit
// body_create uses, so new areas and new bodies share a layer until told otherwise.
RID BulletPhysicsServer::area_create() {
	ServerLock lock;
	AreaBullet *area = new AreaBullet;
	area->set_collision_layer(1);
	area->set_collision_mask(1);
	RID rid = area_handles.make_rid(area);
	// The handle has to exist before the area can be told its own RID, which is why these two
	// calls follow make_rid.
	area->set_self(rid);
	area->set_physics_server(this);
	return rid;
}

// An empty RID is a request to leave the current space and passes null on. A nonempty RID that
// resolves to no space is an error instead, and the area stays where it was.
void BulletPhysicsServer::area_set_space(RID p_area, RID p_space) {
	ServerLock lock;
	AreaBullet *area = area_handles.get(p_area);
	ERR_FAIL_COND(!area);
	SpaceBullet *space = nullptr;
	if (p_space.is_valid()) {
		space = space_handles.get(p_space);
		ERR_FAIL_COND(!space);
	}
	area->set_space(space);
}

RID BulletPhysicsServer::area_get_space(RID p_area) const {
	ServerLock lock;
	AreaBullet *area = area_handles.get(p_area);
	ERR_FAIL_COND_V(!area, RID());
	// An area outside any space gives the same empty RID as an unknown handle, but without an
	// error.
	return area->get_space() ? area->get_space()->get_self() : RID();
}

// The mode decides how the area's gravity and damping combine with those of the space; it is
// stored on the area and read back by the getter below.
void BulletPhysicsServer::area_set_space_override_mode(RID p_area, AreaSpaceOverrideMode p_mode) {
	ServerLock lock;
	AreaBullet *area = area_handles.get(p_area);
	ERR_FAIL_COND(!area);
	area->set_space_override_mode(p_mode);
}

PhysicsServer::AreaSpaceOverrideMode BulletPhysicsServer::area_get_space_override_mode(RID p_area) const {
	ServerLock lock;
	AreaBullet *area = area_handles.get(p_area);
	ERR_FAIL_COND_V(!area, AREA_SPACE_OVERRIDE_DISABLED);
	return area->get_space_override_mode();
}

// Both handles are resolved before the area is touched, so a bad shape handle leaves its shape
// list unchanged.
void BulletPhysicsServer::area_add_shape(RID p_area, RID p_shape, const Transform &p_transform, bool p_disabled) {
	ServerLock lock;
	AreaBullet *area = area_handles.get(p_area);
	ERR_FAIL_COND(!area);
	ShapeBullet *shape = shape_handles.get(p_shape);
	ERR_FAIL_COND(!shape);
	area->add_shape(shape, p_transform, p_disabled);
}

// Replaces the shape in an existing slot. The two handles are checked here, but the index is
// handed to the area as it came.
void BulletPhysicsServer::area_set_shape(RID p_area, int p_shape_idx, RID p_shape) {
	ServerLock lock;
	AreaBullet *area = area_handles.get(p_area);
	ERR_FAIL_COND(!area);
	ShapeBullet *shape = shape_handles.get(p_shape);
	ERR_FAIL_COND(!shape);
	area->set_shape(p_shape_idx, shape);
}

void BulletPhysicsServer::area_set_shape_transform(RID p_area, int p_shape_idx, const Transform &p_transform) {
	ServerLock lock;
	AreaBullet *area = area_handles.get(p_area);
	ERR_FAIL_COND(!area);
	area->set_shape_transform(p_shape_idx, p_transform);
}

int BulletPhysicsServer::area_get_shape_count(RID p_area) const {
	ServerLock lock;
	AreaBullet *area = area_handles.get(p_area);
	ERR_FAIL_COND_V(!area, 0);
	return area->get_shape_count();
}

RID BulletPhysicsServer::area_get_shape(RID p_area, int p_shape_idx) const {
	ServerLock lock;
	AreaBullet *area = area_handles.get(p_area);
	ERR_FAIL_COND_V(!area, RID());
	// The area may answer null for the slot, which becomes an empty RID rather than a crash on
	// get_self.
	ShapeBullet *shape = area->get_shape(p_shape_idx);
	return shape ? shape->get_self() : RID();
}

Transform BulletPhysicsServer::area_get_shape_transform(RID p_area, int p_shape_idx) const {
	ServerLock lock;
	AreaBullet *area = area_handles.get(p_area);
	ERR_FAIL_COND_V(!area, Transform());
	return area->get_shape_transform(p_shape_idx);
}

void BulletPhysicsServer::area_remove_shape(RID p_area, int p_shape_idx) {
	ServerLock lock;
	AreaBullet *area = area_handles.get(p_area);
	ERR_FAIL_COND(!area);
	// Takes out one slot, not the shape itself: the shape keeps its handle and can still be used
	// by other owners.
	area->remove_shape_full(p_shape_idx);
}

// Empties the list by removing slot 0 as many times as there were shapes at the start. With three
// shapes the loop runs for i = 3, 2, 1, and each removal brings the next shape down to slot 0. An
// empty list runs no pass.
void BulletPhysicsServer::area_clear_shapes(RID p_area) {
	ServerLock lock;
	AreaBullet *area = area_handles.get(p_area);
	ERR_FAIL_COND(!area);
	for (int i = area->get_shape_count(); i > 0; i--) {
		area->remove_shape_full(0);
	}
}

void BulletPhysicsServer::area_set_shape_disabled(RID p_area, int p_shape_idx, bool p_disabled) {
	ServerLock lock;
	AreaBullet *area = area_handles.get(p_area);
	ERR_FAIL_COND(!area);
	area->set_shape_disabled(p_shape_idx, p_disabled);
}

void BulletPhysicsServer::area_attach_object_instance_id(RID p_area, ObjectID p_id) {
	ServerLock lock;
	// A space's RID is accepted in place of an area's but ignored without an error, since a space
	// has no instance ID to hold here.
	if (space_handles.owns(p_area)) {
		return;
	}
	AreaBullet *area = area_handles.get(p_area);
	ERR_FAIL_COND(!area);
	area->set_instance_id(p_id);
}

ObjectID BulletPhysicsServer::area_get_object_instance_id(RID p_area) const {
	ServerLock lock;
	// Matches the setter above: a space answers 0 quietly, while a handle that is neither space
	// nor area answers 0 with an error.
	if (space_handles.owns(p_area)) {
		return 0;
	}
	AreaBullet *area = area_handles.get(p_area);
	ERR_FAIL_COND_V(!area, 0);
	return area->get_instance_id();
}

// Serves two kinds of handle. Given a space's RID it sets the parameter on the space itself, which
// is how a caller changes the defaults that apply outside any area; otherwise the RID must name an
// area.
void BulletPhysicsServer::area_set_param(RID p_area, AreaParameter p_param, const Variant &p_value) {
	ServerLock lock;
	// Asked before the area lookup, because a space's RID would fail that lookup and be reported
	// as an error.
	if (space_handles.owns(p_area)) {
		space_handles.get(p_area)->set_param(p_param, p_value);
		return;
	}
	AreaBullet *area = area_handles.get(p_area);
	ERR_FAIL_COND(!area);
	area->set_param(p_param, p_value);
}

void BulletPhysicsServer::area_set_transform(RID p_area, const Transform &p_transform) {
	ServerLock lock;
	AreaBullet *area = area_handles.get(p_area);
	ERR_FAIL_COND(!area);
	area->set_transform(p_transform);
}

// Reads back through the same two routes as area_set_param, so a value set with a space's RID must
// be read with that RID too.
Variant BulletPhysicsServer::area_get_param(RID p_area, AreaParameter p_param) const {
	ServerLock lock;
	if (space_handles.owns(p_area)) {
		return space_handles.get(p_area)->get_param(p_param);
	}
	AreaBullet *area = area_handles.get(p_area);
	ERR_FAIL_COND_V(!area, Variant());
	return area->get_param(p_param);
}

Transform BulletPhysicsServer::area_get_transform(RID p_area) const {
	ServerLock lock;
	AreaBullet *area = area_handles.get(p_area);
	ERR_FAIL_COND_V(!area, Transform());
	return area->get_transform();
}

void BulletPhysicsServer::area_set_collision_mask(RID p_area, uint32_t p_mask) {
	ServerLock lock;
	AreaBullet *area = area_handles.get(p_area);
	ERR_FAIL_COND(!area);
	area->set_collision_mask(p_mask);
}

void BulletPhysicsServer::area_set_collision_layer(RID p_area, uint32_t p_layer) {
	ServerLock lock;
	AreaBullet *area = area_handles.get(p_area);
	ERR_FAIL_COND(!area);
	area->set_collision_layer(p_layer);
}

// Concerns whether others may notice this area, not whether it notices them; the latter depends on
// the monitor callbacks set below.
void BulletPhysicsServer::area_set_monitorable(RID p_area, bool p_monitorable) {
	ServerLock lock;
	AreaBullet *area = area_handles.get(p_area);
	ERR_FAIL_COND(!area);
	area->set_monitorable(p_monitorable);
}

// Registers who hears about bodies entering and leaving. The kind constant serves as the index
// into the area's two callback slots, bodies in slot 1 and areas in slot 0.
void BulletPhysicsServer::area_set_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) {
	ServerLock lock;
	AreaBullet *area = area_handles.get(p_area);
	ERR_FAIL_COND(!area);
	// The receiver is handed down as an instance ID, not a pointer, so the area does not hold the
	// address of an object that may be destroyed. A null receiver becomes ID 0, the value a fresh
	// callback slot starts with.
	area->set_monitor_callback(CollisionObjectBullet::KIND_RIGID_BODY, p_receiver ? p_receiver->get_instance_id() : 0, p_method);
}

// The counterpart for overlapping areas. It fills the other slot, so setting or clearing one of
// the two callbacks leaves the other in place.
void BulletPhysicsServer::area_set_area_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) {
	ServerLock lock;
	AreaBullet *area = area_handles.get(p_area);
	ERR_FAIL_COND(!area);
	area->set_monitor_callback(CollisionObjectBullet::KIND_AREA, p_receiver ? p_receiver->get_instance_id() : 0, p_method);
}

void BulletPhysicsServer::area_set_ray_pickable(RID p_area, bool p_enable) {
	ServerLock lock;
	AreaBullet *area = area_handles.get(p_area);
	ERR_FAIL_COND(!area);
	area->set_ray_pickable(p_enable);
}

bool BulletPhysicsServer::area_is_ray_pickable(RID p_area) const {
	ServerLock lock;
	AreaBullet *area = area_handles.get(p_area);
	ERR_FAIL_COND_V(!area, false);
	return area->is_ray_pickable();
}

// Creates a body outside any space. Mode, filters and the sleeping state are set before it has a
// handle or a server pointer, so those setters must work without either.
RID BulletPhysicsServer::body_create(BodyMode p_mode, bool p_init_sleeping) {
	ServerLock lock;
	RigidBodyBullet *body = new RigidBodyBullet;
	body->set_mode(p_mode);
	body->set_collision_layer(1);
	body->set_collision_mask(1);
	// Only a request to sleep is passed on; otherwise the body keeps the activity state it was
	// constructed with.
	if (p_init_sleeping) {
		body->set_state(BODY_STATE_SLEEPING, true);
	}
	RID rid = rigid_body_handles.make_rid(body);
	body->set_self(rid);
	body->set_physics_server(this);
	return rid;
}

// Declares a local named body from the caller's p_body and returns from the caller when the lookup
// fails. It is not wrapped in a block, since body must stay visible to the lines after it; for the
// same reason it can appear just once per scope.
#define GET_BODY_OR_FAIL()                                  \
	RigidBodyBullet *body = rigid_body_handles.get(p_body); \
	ERR_FAIL_COND(!body)

// The same lookup for methods that return a value; m_retval is what the caller hands back for an
// unknown body.
#define GET_BODY_OR_FAIL_V(m_retval)                        \
	RigidBodyBullet *body = rigid_body_handles.get(p_body); \
	ERR_FAIL_COND_V(!body, m_retval)

// Moves a body into a space, or out of its present one when p_space is empty. A nonempty handle
// that names no space is an error and leaves the body where it is.
void BulletPhysicsServer::body_set_space(RID p_body, RID p_space) {
	ServerLock lock;
	GET_BODY_OR_FAIL();
	SpaceBullet *space = nullptr;
	if (p_space.is_valid()) {
		space = space_handles.get(p_space);
		ERR_FAIL_COND(!space);
	}
	// Setting the space the body is already in does nothing, so a repeated call does not take the
	// body out and put it back. This also covers an empty RID for a body that has no space.
	if (body->get_space() == space) {
		return;
	}
	body->set_space(space);
}

RID BulletPhysicsServer::body_get_space(RID p_body) const {
	ServerLock lock;
	GET_BODY_OR_FAIL_V(RID());
	return body->get_space() ? body->get_space()->get_self() : RID();
}

void BulletPhysicsServer::body_set_mode(RID p_body, BodyMode p_mode) {
	ServerLock lock;
	GET_BODY_OR_FAIL();
	body->set_mode(p_mode);
}

// An unknown body is reported as static, so the return value alone cannot tell the two apart.
PhysicsServer::BodyMode BulletPhysicsServer::body_get_mode(RID p_body) const {
	ServerLock lock;
	GET_BODY_OR_FAIL_V(BODY_MODE_STATIC);
	return body->get_mode();
}

// As with areas, both lookups come first, so a bad shape handle changes nothing on the body.
void BulletPhysicsServer::body_add_shape(RID p_body, RID p_shape, const Transform &p_transform, bool p_disabled) {
	ServerLock lock;
	GET_BODY_OR_FAIL();
	ShapeBullet *shape = shape_handles.get(p_shape);
	ERR_FAIL_COND(!shape);
	body->add_shape(shape, p_transform, p_disabled);
}

void BulletPhysicsServer::body_set_shape(RID p_body, int p_shape_idx, RID p_shape) {
	ServerLock lock;
	GET_BODY_OR_FAIL();
	ShapeBullet *shape = shape_handles.get(p_shape);
	ERR_FAIL_COND(!shape);
	body->set_shape(p_shape_idx, shape);
}

void BulletPhysicsServer::body_set_shape_transform(RID p_body, int p_shape_idx, const Transform &p_transform) {
	ServerLock lock;
	GET_BODY_OR_FAIL();
	body->set_shape_transform(p_shape_idx, p_transform);
}

int BulletPhysicsServer::body_get_shape_count(RID p_body) const {
	ServerLock lock;
	GET_BODY_OR_FAIL_V(0);
	return body->get_shape_count();
}

// An empty RID stands for an unknown body or for a slot where the body returns no shape; only the
// first is reported here.
RID BulletPhysicsServer::body_get_shape(RID p_body, int p_shape_idx) const {
	ServerLock lock;
	GET_BODY_OR_FAIL_V(RID());
	ShapeBullet *shape = body->get_shape(p_shape_idx);
	return shape ? shape->get_self() : RID();
}

Transform BulletPhysicsServer::body_get_shape_transform(RID p_body, int p_shape_idx) const {
	ServerLock lock;
	GET_BODY_OR_FAIL_V(Transform());
	return body->get_shape_transform(p_shape_idx);
}

void BulletPhysicsServer::body_remove_shape(RID p_body, int p_shape_idx) {
	ServerLock lock;
	GET_BODY_OR_FAIL();
	body->remove_shape_full(p_shape_idx);
}

void BulletPhysicsServer::body_clear_shapes(RID p_body) {
	ServerLock lock;
	GET_BODY_OR_FAIL();
	// Both flags are false here, while free_rid passes true for both because the body is about to
	// be destroyed. This body lives on, so the two calls are not interchangeable.
	body->remove_all_shapes(false, false);
}

void BulletPhysicsServer::body_set_shape_disabled(RID p_body, int p_shape_idx, bool p_disabled) {
	ServerLock lock;
	GET_BODY_OR_FAIL();
	body->set_shape_disabled(p_shape_idx, p_disabled);
}

// Resolves a handle that may name a rigid body or an area, trying bodies first. Soft bodies are
// left out, and get_any_collision_object adds them. Null comes back without an error, so callers
// check for themselves.
CollisionObjectBullet *BulletPhysicsServer::get_collision_object(RID p_rid) const {
	ServerLock lock;
	if (RigidBodyBullet *body = rigid_body_handles.get(p_rid)) {
		return body;
	}
	if (AreaBullet *area = area_handles.get(p_rid)) {
		return area;
	}
	return nullptr;
}

// Despite its name it takes an area's RID as well, because the lookup goes through
// get_collision_object rather than the body table.
void BulletPhysicsServer::body_attach_object_instance_id(RID p_body, ObjectID p_id) {
	ServerLock lock;
	CollisionObjectBullet *body = get_collision_object(p_body);
	ERR_FAIL_COND(!body);
	body->set_instance_id(p_id);
}

// Accepts the same two kinds of handle as the setter. An answer of 0 can also mean that no ID was
// attached.
ObjectID BulletPhysicsServer::body_get_object_instance_id(RID p_body) const {
	ServerLock lock;
	CollisionObjectBullet *body = get_collision_object(p_body);
	ERR_FAIL_COND_V(!body, 0);
	return body->get_instance_id();
}

// Applies to one body at a time; the setting is held by the body and read back through
// is_ccd_enabled.
void BulletPhysicsServer::body_set_enable_continuous_collision_detection(RID p_body, bool p_enable) {
	ServerLock lock;
	GET_BODY_OR_FAIL();
	body->set_ccd_enabled(p_enable);
}

bool BulletPhysicsServer::body_is_continuous_collision_detection_enabled(RID p_body) const {
	ServerLock lock;
	GET_BODY_OR_FAIL_V(false);
	return body->is_ccd_enabled();
}

// Layer and mask are separate bit sets with separate setters: changing one leaves the other as it
// was.
void BulletPhysicsServer::body_set_collision_layer(RID p_body, uint32_t p_layer) {
	ServerLock lock;
	GET_BODY_OR_FAIL();
	body->set_collision_layer(p_layer);
}

uint32_t BulletPhysicsServer::body_get_collision_layer(RID p_body) const {
	ServerLock lock;
	GET_BODY_OR_FAIL_V(0);
	return body->get_collision_layer();
}

void BulletPhysicsServer::body_set_collision_mask(RID p_body, uint32_t p_mask) {
	ServerLock lock;
	GET_BODY_OR_FAIL();
	body->set_collision_mask(p_mask);
}

uint32_t BulletPhysicsServer::body_get_collision_mask(RID p_body) const {
	ServerLock lock;
	GET_BODY_OR_FAIL_V(0);
	return body->get_collision_mask();
}

// The flags are dropped, so the getter below answers 0 whatever was passed here. The handle is not
// looked up, and a bad one raises no error.
void BulletPhysicsServer::body_set_user_flags(RID p_body, uint32_t p_flags) {
	ServerLock lock;
	(void)p_body;
	(void)p_flags;
}

uint32_t BulletPhysicsServer::body_get_user_flags(RID p_body) const {
	ServerLock lock;
	(void)p_body;
	return 0;
}

void BulletPhysicsServer::body_set_param(RID p_body, BodyParameter p_param, real_t p_value) {
	ServerLock lock;
	GET_BODY_OR_FAIL();
	body->set_param(p_param, p_value);
}

real_t BulletPhysicsServer::body_get_param(RID p_body, BodyParameter p_param) const {
	ServerLock lock;
	GET_BODY_OR_FAIL_V(0);
	return body->get_param(p_param);
}

// The margin is stored on the body rather than the space, so bodies in one space can each have
// their own.
void BulletPhysicsServer::body_set_kinematic_safe_margin(RID p_body, real_t p_margin) {
	ServerLock lock;
	GET_BODY_OR_FAIL();
	body->set_kinematic_safe_margin(p_margin);
}

real_t BulletPhysicsServer::body_get_kinematic_safe_margin(RID p_body) const {
	ServerLock lock;
	GET_BODY_OR_FAIL_V(0);
	return body->get_kinematic_safe_margin();
}

// The variant must hold the type that p_state calls for, such as a bool for the sleeping state set
// in body_create. It is passed on unconverted.
void BulletPhysicsServer::body_set_state(RID p_body, BodyState p_state, const Variant &p_variant) {
	ServerLock lock;
	GET_BODY_OR_FAIL();
	body->set_state(p_state, p_variant);
}

// The empty Variant for an unknown body has no type, so a caller that converts it straight away
// gets that type's default.
Variant BulletPhysicsServer::body_get_state(RID p_body, BodyState p_state) const {
	ServerLock lock;
	GET_BODY_OR_FAIL_V(Variant());
	return body->get_state(p_state);
}

void BulletPhysicsServer::body_set_applied_force(RID p_body, const Vector3 &p_force) {
	ServerLock lock;
	GET_BODY_OR_FAIL();
	body->set_applied_force(p_force);
}

Vector3 BulletPhysicsServer::body_get_applied_force(RID p_body) const {
	ServerLock lock;
	GET_BODY_OR_FAIL_V(Vector3());
	return body->get_applied_force();
}

void BulletPhysicsServer::body_set_applied_torque(RID p_body, const Vector3 &p_torque) {
	ServerLock lock;
	GET_BODY_OR_FAIL();
	body->set_applied_torque(p_torque);
}

Vector3 BulletPhysicsServer::body_get_applied_torque(RID p_body) const {
	ServerLock lock;
	GET_BODY_OR_FAIL_V(Vector3());
	return body->get_applied_torque();
}

void BulletPhysicsServer::body_add_central_force(RID p_body, const Vector3 &p_force) {
	ServerLock lock;
	GET_BODY_OR_FAIL();
	body->apply_central_force(p_force);
}

// Takes the force first and the position second, the reverse of body_apply_impulse. Both are
// Vector3, so the compiler will not notice a swap.
void BulletPhysicsServer::body_add_force(RID p_body, const Vector3 &p_force, const Vector3 &p_position) {
	ServerLock lock;
	GET_BODY_OR_FAIL();
	body->apply_force(p_force, p_position);
}

void BulletPhysicsServer::body_add_torque(RID p_body, const Vector3 &p_torque) {
	ServerLock lock;
	GET_BODY_OR_FAIL();
	body->apply_torque(p_torque);
}

void BulletPhysicsServer::body_apply_central_impulse(RID p_body, const Vector3 &p_impulse) {
	ServerLock lock;
	GET_BODY_OR_FAIL();
	body->apply_central_impulse(p_impulse);
}

// Position comes before impulse here, and the body's method takes them in the same order. Swapped
// arguments would compile and push the body from the wrong point.
void BulletPhysicsServer::body_apply_impulse(RID p_body, const Vector3 &p_position, const Vector3 &p_impulse) {
	ServerLock lock;
	GET_BODY_OR_FAIL();
	body->apply_impulse(p_position, p_impulse);
}

void BulletPhysicsServer::body_apply_torque_impulse(RID p_body, const Vector3 &p_impulse) {
	ServerLock lock;
	GET_BODY_OR_FAIL();
	body->apply_torque_impulse(p_impulse);
}

// Hands the whole vector to the body, which works out the axis from it; no axis index is passed.
void BulletPhysicsServer::body_set_axis_velocity(RID p_body, const Vector3 &p_axis_velocity) {
	ServerLock lock;
	GET_BODY_OR_FAIL();
	body->set_axis_velocity(p_axis_velocity);
}

// Locks or frees the axis named by p_axis, and the same value must be used to query it below.
void BulletPhysicsServer::body_set_axis_lock(RID p_body, BodyAxis p_axis, bool p_lock) {
	ServerLock lock;
	GET_BODY_OR_FAIL();
	body->set_axis_lock(p_axis, p_lock);
}

bool BulletPhysicsServer::body_is_axis_locked(RID p_body, BodyAxis p_axis) const {
	ServerLock lock;
	GET_BODY_OR_FAIL_V(0);
	return body->is_axis_locked(p_axis);
}

// Makes p_body ignore another rigid body. Both handles must be in the rigid body table, so an area
// or soft body is refused here, while the soft body version accepts them. The call is made on
// p_body alone, not on the other body.
void BulletPhysicsServer::body_add_collision_exception(RID p_body, RID p_body_b) {
	ServerLock lock;
	GET_BODY_OR_FAIL();
	RigidBodyBullet *other_body = rigid_body_handles.get(p_body_b);
	ERR_FAIL_COND(!other_body);
	body->add_collision_exception(other_body);
}

void BulletPhysicsServer::body_remove_collision_exception(RID p_body, RID p_body_b) {
	ServerLock lock;
	GET_BODY_OR_FAIL();
	RigidBodyBullet *other_body = rigid_body_handles.get(p_body_b);
	ERR_FAIL_COND(!other_body);
	body->remove_collision_exception(other_body);
}

// Appends to the caller's list without clearing it, so entries already there stay. The list
// pointer is not checked and must be valid.
void BulletPhysicsServer::body_get_collision_exceptions(RID p_body, List<RID> *p_exceptions) {
	ServerLock lock;
	GET_BODY_OR_FAIL();
	const Vector<RID> &exceptions = body->get_exceptions();
	for (int i = 0; i < exceptions.size(); i++) {
		p_exceptions->push_back(exceptions[i]);
	}
}

// Sets how many contacts the body may report; the body holds the limit under its own name for it.
void BulletPhysicsServer::body_set_max_contacts_reported(RID p_body, int p_contacts) {
	ServerLock lock;
	GET_BODY_OR_FAIL();
	body->set_max_collisions_detection(p_contacts);
}

int BulletPhysicsServer::body_get_max_contacts_reported(RID p_body) const {
	ServerLock lock;
	GET_BODY_OR_FAIL_V(0);
	return body->get_max_collisions_detection();
}

// The threshold is not stored, which is why the getter below answers 0 for every body.
void BulletPhysicsServer::body_set_contacts_reported_depth_threshold(RID p_body, real_t p_threshold) {
	ServerLock lock;
	(void)p_body;
	(void)p_threshold;
}

real_t BulletPhysicsServer::body_get_contacts_reported_depth_threshold(RID p_body) const {
	ServerLock lock;
	(void)p_body;
	return 0;
}

void BulletPhysicsServer::body_set_omit_force_integration(RID p_body, bool p_omit) {
	ServerLock lock;
	GET_BODY_OR_FAIL();
	body->set_omit_force_integration(p_omit);
}

bool BulletPhysicsServer::body_is_omitting_force_integration(RID p_body) const {
	ServerLock lock;
	GET_BODY_OR_FAIL_V(false);
	return body->is_omitting_force_integration();
}

// Registers a method to be called for the body's force integration, with p_udata as an extra value
// for it. The receiver is passed as an instance ID, and a null receiver becomes ID 0.
void BulletPhysicsServer::body_set_force_integration_callback(RID p_body, Object *p_receiver, const StringName &p_method, const Variant &p_udata) {
	ServerLock lock;
	GET_BODY_OR_FAIL();
	body->set_force_integration_callback(p_receiver ? p_receiver->get_instance_id() : 0, p_method, p_udata);
}

void BulletPhysicsServer::body_set_ray_pickable(RID p_body, bool p_enable) {
	ServerLock lock;
	GET_BODY_OR_FAIL();
	body->set_ray_pickable(p_enable);
}

bool BulletPhysicsServer::body_is_ray_pickable(RID p_body) const {
	ServerLock lock;
	GET_BODY_OR_FAIL_V(false);
	return body->is_ray_pickable();
}

// Returns the state object through which a caller reads and changes the body. An unknown body is
// an error, but asking before init or after finish gives null quietly.
PhysicsDirectBodyState *BulletPhysicsServer::body_get_direct_state(RID p_body) {
	ServerLock lock;
	GET_BODY_OR_FAIL_V(nullptr);
	// Past finish the state table has been cleared, and pointing it at a body again would refill
	// it during shutdown.
	if (!initialized) {
		return nullptr;
	}
	// The state comes from a table the server owns, so the caller must not free it or keep it
	// beyond finish.
	return direct_body_states.point(body);
}

#undef GET_BODY_OR_FAIL
#undef GET_BODY_OR_FAIL_V

// Asks the body's space what would happen if the body moved by p_motion from p_from. The lookup is
// written out because the body macros are undefined by now.
bool BulletPhysicsServer::body_test_motion(RID p_body, const Transform &p_from, const Vector3 &p_motion, bool p_infinite_inertia, MotionTestResult *r_result, bool p_exclude_raycast_shapes) {
	ServerLock lock;
	RigidBodyBullet *body = rigid_body_handles.get(p_body);
	ERR_FAIL_COND_V(!body, false);
	// The test runs against a space's contents, so a body without one has nothing to be tested
	// against. Here false means the test did not run, not that the path is free.
	ERR_FAIL_COND_V(!body->get_space(), false);
	return body->get_space()->test_body_motion(body, p_from, p_motion, p_infinite_inertia, r_result, p_exclude_raycast_shapes);
}

// Returns the number of results, at most what r_results has room for as given by p_result_max. On
// failure it returns 0 and leaves r_recover_motion and r_results untouched.
int BulletPhysicsServer::body_test_ray_separation(RID p_body, const Transform &p_transform, bool p_infinite_inertia, Vector3 &r_recover_motion, RaySeparationResult *r_results, int p_result_max, real_t p_margin) {
	ServerLock lock;
	// The ray shapes carry their own margin.
	(void)p_margin;
	RigidBodyBullet *body = rigid_body_handles.get(p_body);
	ERR_FAIL_COND_V(!body, 0);
	ERR_FAIL_COND_V(!body->get_space(), 0);
	return body->get_space()->test_ray_separation(body, p_transform, p_infinite_inertia, r_recover_motion, r_results, p_result_max);
}

// ---------------------------------------------------------------------------------------
// Soft bodies

namespace {

// The soft body node's mesh buffer, open for writing while the server updates it.
class MeshBufferSink : public SoftBodyVisualSink {
	// Borrowed, not owned: the sink lives for one soft_body_update_visual_server call, and the
	// buffer has to outlive it.
	SoftBodyMeshBuffer *buffer;

public:
	explicit MeshBufferSink(SoftBodyMeshBuffer *p_buffer) :
			buffer(p_buffer) {}
	// Returns -1 for a closed buffer, which sets it apart from an open one with 0 vertices. The
	// write methods below do not repeat the check, so the capacity must be asked for first.
	int get_vertex_capacity() const override {
		ERR_FAIL_COND_V_MSG(!buffer->is_writing(), -1, "The soft body's mesh buffer is not open for writing.");
		return buffer->get_vertex_count();
	}
	// The same index addresses the position and the normal; it must lie below the capacity
	// returned above.
	void write(int p_vertex, const Vector3 &p_position, const Vector3 &p_normal) override {
		buffer->write_vertex(p_vertex, p_position);
		buffer->write_normal(p_vertex, p_normal);
	}
	void set_aabb(const AABB &p_aabb) override { buffer->write_aabb(p_aabb); }
};

} // namespace

// Works like the rigid body macro but looks in the soft body table, so a rigid body's RID fails
// here even though the parameter is also called p_body.
#define GET_SOFT_BODY_OR_FAIL()                                 \
	SoftBodyBullet *body = soft_body_handles.get(p_body); \
	ERR_FAIL_COND(!body)

// The texts name the default as the caller writes it.
#define GET_SOFT_BODY_OR_FAIL_V(m_retval, m_text)                                                   \
	SoftBodyBullet *body = soft_body_handles.get(p_body);                                     \
	if (unlikely(!body)) {                                                                          \
		report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!body\" is true. Returned: " m_text); \
		return m_retval;                                                                            \
	}

RID BulletPhysicsServer::soft_body_create(bool p_init_sleeping) {
	ServerLock lock;
	// Nothing simulates before a mesh is set; a sleeping start has nothing to hold.
	(void)p_init_sleeping;
	// No layer or mask is set here, unlike in body_create, so a new soft body keeps the values its
	// own constructor gives it.
	SoftBodyBullet *body = new SoftBodyBullet;
	RID rid = soft_body_handles.make_rid(body);
	body->set_self(rid);
	body->set_physics_server(this);
	return rid;
}

// Copies the simulated vertices into the node's mesh buffer. The buffer arrives as a plain Object
// and is refused if it is null or of another class.
void BulletPhysicsServer::soft_body_update_visual_server(RID p_body, Object *p_mesh_buffer) {
	ServerLock lock;
	GET_SOFT_BODY_OR_FAIL();
	SoftBodyMeshBuffer *buffer = Object::cast_to<SoftBodyMeshBuffer>(p_mesh_buffer);
	ERR_FAIL_COND(!buffer);
	// Lives on the stack for this one call, so update_visual must not keep a reference to it.
	MeshBufferSink sink(buffer);
	body->update_visual(sink);
}

void BulletPhysicsServer::soft_body_set_space(RID p_body, RID p_space) {
	ServerLock lock;
	GET_SOFT_BODY_OR_FAIL();
	SpaceBullet *space = p_space.is_valid() ? space_handles.get(p_space) : nullptr;
	if (body->get_space() == space) {
		return;
	}
	body->set_space(space);
}

RID BulletPhysicsServer::soft_body_get_space(RID p_body) const {
	ServerLock lock;
	// The second argument must be a string literal, because the macro joins it to the error text
	// at compile time.
	GET_SOFT_BODY_OR_FAIL_V(RID(), "RID()");
	return body->get_space() ? body->get_space()->get_self() : RID();
}

// Takes a general Reference, so the caller need not know the mesh class. Whatever is not a Mesh,
// null included, reaches the body as an empty Ref.
void BulletPhysicsServer::soft_body_set_mesh(RID p_body, const Ref<Reference> &p_mesh) {
	ServerLock lock;
	GET_SOFT_BODY_OR_FAIL();
	Mesh *mesh = Object::cast_to<Mesh>(p_mesh.ptr());
	body->set_soft_mesh(mesh ? Ref<Mesh>(mesh) : Ref<Mesh>());
}

void BulletPhysicsServer::soft_body_set_collision_layer(RID p_body, uint32_t p_layer) {
	ServerLock lock;
	GET_SOFT_BODY_OR_FAIL();
	body->set_collision_layer(p_layer);
}

uint32_t BulletPhysicsServer::soft_body_get_collision_layer(RID p_body) const {
	ServerLock lock;
	GET_SOFT_BODY_OR_FAIL_V(0, "0");
	return body->get_collision_layer();
}

void BulletPhysicsServer::soft_body_set_collision_mask(RID p_body, uint32_t p_mask) {
	ServerLock lock;
	GET_SOFT_BODY_OR_FAIL();
	body->set_collision_mask(p_mask);
}

uint32_t BulletPhysicsServer::soft_body_get_collision_mask(RID p_body) const {
	ServerLock lock;
	GET_SOFT_BODY_OR_FAIL_V(0, "0");
	return body->get_collision_mask();
}

// Widens get_collision_object to soft bodies: rigid bodies, then areas, then soft bodies. It
// returns null without an error when the handle is none of these.
CollisionObjectBullet *BulletPhysicsServer::get_any_collision_object(RID p_rid) const {
	ServerLock lock;
	if (CollisionObjectBullet *object = get_collision_object(p_rid)) {
		return object;
	}
	return soft_body_handles.get(p_rid);
}

// The other object may be a rigid body, an area or a soft body, which is why it is found through
// the wider lookup.
void BulletPhysicsServer::soft_body_add_collision_exception(RID p_body, RID p_body_b) {
	ServerLock lock;
	GET_SOFT_BODY_OR_FAIL();
	CollisionObjectBullet *other_body = get_any_collision_object(p_body_b);
	ERR_FAIL_COND(!other_body);
	body->add_collision_exception(other_body);
}

void BulletPhysicsServer::soft_body_remove_collision_exception(RID p_body, RID p_body_b) {
	ServerLock lock;
	GET_SOFT_BODY_OR_FAIL();
	CollisionObjectBullet *other_body = get_any_collision_object(p_body_b);
	ERR_FAIL_COND(!other_body);
	body->remove_collision_exception(other_body);
}

// Appends like its rigid body counterpart: the caller's list is not emptied first, and exceptions
// of all kinds come back as plain RIDs.
void BulletPhysicsServer::soft_body_get_collision_exceptions(RID p_body, List<RID> *p_exceptions) {
	ServerLock lock;
	GET_SOFT_BODY_OR_FAIL();
	const Vector<RID> &exceptions = body->get_exceptions();
	for (int i = 0; i < exceptions.size(); i++) {
		p_exceptions->push_back(exceptions[i]);
	}
}

// Changes nothing and prints a warning; p_body is not looked up, so a bad handle gives the same
// warning.
void BulletPhysicsServer::soft_body_set_state(RID p_body, BodyState p_state, const Variant &p_variant) {
	ServerLock lock;
	(void)p_body;
	(void)p_state;
	(void)p_variant;
	WARN_PRINT("soft_body_state is not implemented yet in Bullet backend.");
}

// Gives an empty Variant for every state, along with a warning.
Variant BulletPhysicsServer::soft_body_get_state(RID p_body, BodyState p_state) const {
	ServerLock lock;
	(void)p_body;
	(void)p_state;
	WARN_PRINT("soft_body_state is not implemented yet in Bullet backend.");
	return Variant();
}

void BulletPhysicsServer::soft_body_set_transform(RID p_body, const Transform &p_transform) {
	ServerLock lock;
	GET_SOFT_BODY_OR_FAIL();
	body->set_soft_transform(p_transform);
}

// Reads the same node position as soft_body_get_point_global_position, so the two agree for the
// same index.
Vector3 BulletPhysicsServer::soft_body_get_vertex_position(RID p_body, int p_vertex_index) const {
	ServerLock lock;
	GET_SOFT_BODY_OR_FAIL_V(Vector3(), "pos");
	return body->get_node_position(p_vertex_index);
}

void BulletPhysicsServer::soft_body_set_ray_pickable(RID p_body, bool p_enable) {
	ServerLock lock;
	GET_SOFT_BODY_OR_FAIL();
	body->set_ray_pickable(p_enable);
}

bool BulletPhysicsServer::soft_body_is_ray_pickable(RID p_body) const {
	ServerLock lock;
	GET_SOFT_BODY_OR_FAIL_V(false, "false");
	return body->is_ray_pickable();
}

void BulletPhysicsServer::soft_body_set_simulation_precision(RID p_body, int p_simulation_precision) {
	ServerLock lock;
	GET_SOFT_BODY_OR_FAIL();
	body->set_simulation_precision(p_simulation_precision);
}

int BulletPhysicsServer::soft_body_get_simulation_precision(RID p_body) {
	ServerLock lock;
	GET_SOFT_BODY_OR_FAIL_V(0, "0.f");
	return body->get_simulation_precision();
}

// Generates a setter and a getter from one name by token pasting. For total_mass it defines
// soft_body_set_total_mass and soft_body_get_total_mass, which forward to set_total_mass and
// get_total_mass on the body. The name must therefore match the SoftBodyBullet methods letter for
// letter, odd capitals included.
#define SOFT_BODY_PARAMETER(m_name, m_arg)                                        \
	void BulletPhysicsServer::soft_body_set_##m_name(RID p_body, real_t m_arg) { \
		ServerLock lock;                                                          \
		GET_SOFT_BODY_OR_FAIL();                                                  \
		body->set_##m_name(m_arg);                                                \
	}                                                                             \
	real_t BulletPhysicsServer::soft_body_get_##m_name(RID p_body) {             \
		ServerLock lock;                                                          \
		GET_SOFT_BODY_OR_FAIL_V(0, "0.f");                                        \
		return body->get_##m_name();                                              \
	}

// The lookup macros inside are expanded here and not where SOFT_BODY_PARAMETER is defined, so they
// must stay defined until after the last of these lines.
SOFT_BODY_PARAMETER(total_mass, p_total_mass)
SOFT_BODY_PARAMETER(linear_stiffness, p_stiffness)
SOFT_BODY_PARAMETER(areaAngular_stiffness, p_stiffness)
SOFT_BODY_PARAMETER(volume_stiffness, p_stiffness)
SOFT_BODY_PARAMETER(pressure_coefficient, p_pressure_coefficient)
SOFT_BODY_PARAMETER(pose_matching_coefficient, p_pose_matching_coefficient)
SOFT_BODY_PARAMETER(damping_coefficient, p_damping_coefficient)
SOFT_BODY_PARAMETER(drag_coefficient, p_drag_coefficient)

#undef SOFT_BODY_PARAMETER

void BulletPhysicsServer::soft_body_move_point(RID p_body, int p_point_index, const Vector3 &p_global_position) {
	ServerLock lock;
	GET_SOFT_BODY_OR_FAIL();
	// The target is a global position, as read back by soft_body_get_point_global_position, and
	// not an offset from where the point is now.
	body->move_node(p_point_index, p_global_position);
}

Vector3 BulletPhysicsServer::soft_body_get_point_global_position(RID p_body, int p_point_index) {
	ServerLock lock;
	GET_SOFT_BODY_OR_FAIL_V(Vector3(), "Vector3(0., 0., 0.)");
	return body->get_node_position(p_point_index);
}

// Gives the point's rest position, which does not follow the simulation the way
// soft_body_get_point_global_position does.
Vector3 BulletPhysicsServer::soft_body_get_point_offset(RID p_body, int p_point_index) const {
	ServerLock lock;
	GET_SOFT_BODY_OR_FAIL_V(Vector3(), "Vector3()");
	return body->get_vertex_rest_position(p_point_index);
}

void BulletPhysicsServer::soft_body_remove_all_pinned_points(RID p_body) {
	ServerLock lock;
	GET_SOFT_BODY_OR_FAIL();
	body->unpin_all_nodes();
}

// Handles both directions: p_pin as false releases the one point, where
// soft_body_remove_all_pinned_points releases them all.
void BulletPhysicsServer::soft_body_pin_point(RID p_body, int p_point_index, bool p_pin) {
	ServerLock lock;
	GET_SOFT_BODY_OR_FAIL();
	body->pin_node(p_point_index, p_pin);
}

bool BulletPhysicsServer::soft_body_is_point_pinned(RID p_body, int p_point_index) {
	ServerLock lock;
	GET_SOFT_BODY_OR_FAIL_V(false, "0.f");
	return body->is_node_pinned(p_point_index);
}

#undef GET_SOFT_BODY_OR_FAIL
#undef GET_SOFT_BODY_OR_FAIL_V

// An unknown joint is reported as a pin, the same value a real pin joint gives, so the result does
// not prove that the handle is good.
PhysicsServer::JointType BulletPhysicsServer::joint_get_type(RID p_joint) const {
	ServerLock lock;
	JointBullet *joint = joint_handles.get(p_joint);
	ERR_FAIL_COND_V(!joint, JOINT_PIN);
	return joint->get_type();
}

// The priority is not kept, so the getter below answers 0 whatever was set.
void BulletPhysicsServer::joint_set_solver_priority(RID p_joint, int p_priority) {
	ServerLock lock;
	// Bullet solves every constraint alike.
	(void)p_joint;
	(void)p_priority;
}

int BulletPhysicsServer::joint_get_solver_priority(RID p_joint) const {
	ServerLock lock;
	(void)p_joint;
	return 0;
}

// Concerns the two bodies this joint links; their collisions with other objects are not part of
// the request.
void BulletPhysicsServer::joint_disable_collisions_between_bodies(RID p_joint, bool p_disable) {
	ServerLock lock;
	JointBullet *joint = joint_handles.get(p_joint);
	ERR_FAIL_COND(!joint);
	joint->disable_collisions_between_bodies(p_disable);
}

bool BulletPhysicsServer::joint_is_disabled_collisions_between_bodies(RID p_joint) const {
	ServerLock lock;
	JointBullet *joint = joint_handles.get(p_joint);
	ERR_FAIL_COND_V(!joint, false);
	return joint->is_disabled_collisions_between_bodies();
}

// Shared check for the joint_create methods: resolves both bodies and returns false after
// reporting the first rule broken. Body A must exist and be in a space. Body B may be absent, but
// if present it must be a different body in the same space. The caller passes its own name so that
// the error points to the public method and not to this helper.
bool BulletPhysicsServer::joint_bodies(const char *p_function, RID p_body_A, RID p_body_B, RigidBodyBullet *&r_body_A,
		RigidBodyBullet *&r_body_B) const {
	ServerLock lock;
	r_body_A = rigid_body_handles.get(p_body_A);
	if (!r_body_A) {
		report_error(p_function, __FILE__, __LINE__, "Condition \"!body_A\" is true. Returned: RID()");
		return false;
	}
	// add_joint puts the constraint into this body's space without a null check of its own, so a
	// body without one has to be stopped here.
	if (!r_body_A->get_space()) {
		report_error(p_function, __FILE__, __LINE__, "Before create a joint the BodyA must be added to a space!");
		return false;
	}
	// A handle that names no rigid body leaves r_body_B null and is still accepted, so the joint
	// constructors have to cope with a null second body.
	r_body_B = rigid_body_handles.get(p_body_B);
	if (r_body_B) {
		if (!r_body_B->get_space()) {
			report_error(p_function, __FILE__, __LINE__, "Before create a joint the BodyB must be added to a space!");
			return false;
		}
		// A constraint is added to a single Bullet world, so it cannot link bodies simulated in
		// two different ones.
		if (r_body_A->get_space() != r_body_B->get_space()) {
			report_error(p_function, __FILE__, __LINE__, "In order to create a joint the Body_A and Body_B must be in the same space!");
			return false;
		}
		if (r_body_A == r_body_B) {
			report_error(p_function, __FILE__, __LINE__, "Condition \"body_A == body_B\" is true. Returned: RID()");
			return false;
		}
	}
	return true;
}

// Last step of joint creation: adds the joint to body A's space and gives it a handle. Body A must
// have passed joint_bodies. From here on the joint is destroyed through free_rid, so the caller
// keeps no pointer.
RID BulletPhysicsServer::add_joint(JointBullet *p_joint, RigidBodyBullet *p_body_A) {
	ServerLock lock;
	p_body_A->get_space()->add_constraint(p_joint);
	RID rid = joint_handles.make_rid(p_joint);
	p_joint->set_self(rid);
	p_joint->set_physics_server(this);
	return rid;
}

// Looks the joint up and checks its kind; the texts name the kind's constant.
#define GET_JOINT_OR_FAIL(m_class, m_type)                                   \
	JointBullet *joint = joint_handles.get(p_joint);                         \
	ERR_FAIL_COND(!joint);                                                   \
	ERR_FAIL_COND(joint->get_type() != m_type);                              \
	m_class *typed = static_cast<m_class *>(joint)

// The getter form of the macro above. The type is compared before the static_cast, which checks
// nothing itself: without the comparison a hinge's RID given to a pin method would be used as the
// wrong class.
#define GET_JOINT_OR_FAIL_V(m_class, m_type, m_retval)                       \
	JointBullet *joint = joint_handles.get(p_joint);                         \
	ERR_FAIL_COND_V(!joint, m_retval);                                       \
	ERR_FAIL_COND_V(joint->get_type() != m_type, m_retval);                  \
	m_class *typed = static_cast<m_class *>(joint)

// Links two bodies at one point given in each body's own space. A failed check returns an empty
// RID before the joint is allocated, so there is nothing to clean up.
RID BulletPhysicsServer::joint_create_pin(RID p_body_A, const Vector3 &p_local_A, RID p_body_B, const Vector3 &p_local_B) {
	ServerLock lock;
	RigidBodyBullet *body_A, *body_B;
	if (!joint_bodies(FUNCTION_STR, p_body_A, p_body_B, body_A, body_B)) {
		return RID();
	}
	return add_joint(new PinJointBullet(body_A, p_local_A, body_B, p_local_B), body_A);
}

void BulletPhysicsServer::pin_joint_set_param(RID p_joint, PinJointParam p_param, real_t p_value) {
	ServerLock lock;
	GET_JOINT_OR_FAIL(PinJointBullet, JOINT_PIN);
	typed->set_param(p_param, p_value);
}

real_t BulletPhysicsServer::pin_joint_get_param(RID p_joint, PinJointParam p_param) const {
	ServerLock lock;
	GET_JOINT_OR_FAIL_V(PinJointBullet, JOINT_PIN, 0);
	return typed->get_param(p_param);
}

// Moves the anchor on body A of an existing pin joint; the anchor on body B stays and has its own
// setter.
void BulletPhysicsServer::pin_joint_set_local_a(RID p_joint, const Vector3 &p_A) {
	ServerLock lock;
	GET_JOINT_OR_FAIL(PinJointBullet, JOINT_PIN);
	typed->set_pivot_in_a(p_A);
}

Vector3 BulletPhysicsServer::pin_joint_get_local_a(RID p_joint) const {
	ServerLock lock;
	GET_JOINT_OR_FAIL_V(PinJointBullet, JOINT_PIN, Vector3());
	return typed->get_pivot_in_a();
}

void BulletPhysicsServer::pin_joint_set_local_b(RID p_joint, const Vector3 &p_B) {
	ServerLock lock;
	GET_JOINT_OR_FAIL(PinJointBullet, JOINT_PIN);
	typed->set_pivot_in_b(p_B);
}

Vector3 BulletPhysicsServer::pin_joint_get_local_b(RID p_joint) const {
	ServerLock lock;
	GET_JOINT_OR_FAIL_V(PinJointBullet, JOINT_PIN, Vector3());
	return typed->get_pivot_in_b();
}

// Takes a full frame for each body. Note that the joint's constructor wants both bodies first,
// unlike the pin joint, which pairs each body with its anchor.
RID BulletPhysicsServer::joint_create_hinge(RID p_body_A, const Transform &p_hinge_A, RID p_body_B, const Transform &p_hinge_B) {
	ServerLock lock;
	RigidBodyBullet *body_A, *body_B;
	if (!joint_bodies(FUNCTION_STR, p_body_A, p_body_B, body_A, body_B)) {
		return RID();
	}
	return add_joint(new HingeJointBullet(body_A, body_B, p_hinge_A, p_hinge_B), body_A);
}

// Describes the hinge by a point and an axis per body instead of a frame. The public arguments are
// grouped by body, while the constructor takes both pivots and then both axes, so the order
// changes on the way through.
RID BulletPhysicsServer::joint_create_hinge_simple(RID p_body_A, const Vector3 &p_pivot_A, const Vector3 &p_axis_A, RID p_body_B, const Vector3 &p_pivot_B, const Vector3 &p_axis_B) {
	ServerLock lock;
	RigidBodyBullet *body_A, *body_B;
	if (!joint_bodies(FUNCTION_STR, p_body_A, p_body_B, body_A, body_B)) {
		return RID();
	}
	return add_joint(new HingeJointBullet(body_A, body_B, p_pivot_A, p_pivot_B, p_axis_A, p_axis_B), body_A);
}

void BulletPhysicsServer::hinge_joint_set_param(RID p_joint, HingeJointParam p_param, real_t p_value) {
	ServerLock lock;
	GET_JOINT_OR_FAIL(HingeJointBullet, JOINT_HINGE);
	typed->set_param(p_param, p_value);
}

real_t BulletPhysicsServer::hinge_joint_get_param(RID p_joint, HingeJointParam p_param) const {
	ServerLock lock;
	GET_JOINT_OR_FAIL_V(HingeJointBullet, JOINT_HINGE, 0);
	return typed->get_param(p_param);
}

// Flags are on or off switches kept apart from the numeric parameters, with their own enum and
// their own pair of methods.
void BulletPhysicsServer::hinge_joint_set_flag(RID p_joint, HingeJointFlag p_flag, bool p_value) {
	ServerLock lock;
	GET_JOINT_OR_FAIL(HingeJointBullet, JOINT_HINGE);
	typed->set_flag(p_flag, p_value);
}

bool BulletPhysicsServer::hinge_joint_get_flag(RID p_joint, HingeJointFlag p_flag) const {
	ServerLock lock;
	GET_JOINT_OR_FAIL_V(HingeJointBullet, JOINT_HINGE, false);
	return typed->get_flag(p_flag);
}

// The order of the frames matters: the first is local to body A and the second to body B.
RID BulletPhysicsServer::joint_create_slider(RID p_body_A, const Transform &p_local_frame_A, RID p_body_B, const Transform &p_local_frame_B) {
	ServerLock lock;
	RigidBodyBullet *body_A, *body_B;
	if (!joint_bodies(FUNCTION_STR, p_body_A, p_body_B, body_A, body_B)) {
		return RID();
	}
	return add_joint(new SliderJointBullet(body_A, body_B, p_local_frame_A, p_local_frame_B), body_A);
}

void BulletPhysicsServer::slider_joint_set_param(RID p_joint, SliderJointParam p_param, real_t p_value) {
	ServerLock lock;
	GET_JOINT_OR_FAIL(SliderJointBullet, JOINT_SLIDER);
	typed->set_param(p_param, p_value);
}

real_t BulletPhysicsServer::slider_joint_get_param(RID p_joint, SliderJointParam p_param) const {
	ServerLock lock;
	GET_JOINT_OR_FAIL_V(SliderJointBullet, JOINT_SLIDER, 0);
	return typed->get_param(p_param);
}

RID BulletPhysicsServer::joint_create_cone_twist(RID p_body_A, const Transform &p_local_frame_A, RID p_body_B, const Transform &p_local_frame_B) {
	ServerLock lock;
	RigidBodyBullet *body_A, *body_B;
	// A cone twist of a body with itself ties it to nothing; it is refused like the rest.
	if (!joint_bodies(FUNCTION_STR, p_body_A, p_body_B, body_A, body_B)) {
		return RID();
	}
	return add_joint(new ConeTwistJointBullet(body_A, body_B, p_local_frame_A, p_local_frame_B), body_A);
}

// A joint of another kind is refused with an error before the value reaches it, like in the other
// typed setters.
void BulletPhysicsServer::cone_twist_joint_set_param(RID p_joint, ConeTwistJointParam p_param, real_t p_value) {
	ServerLock lock;
	GET_JOINT_OR_FAIL(ConeTwistJointBullet, JOINT_CONE_TWIST);
	typed->set_param(p_param, p_value);
}

real_t BulletPhysicsServer::cone_twist_joint_get_param(RID p_joint, ConeTwistJointParam p_param) const {
	ServerLock lock;
	GET_JOINT_OR_FAIL_V(ConeTwistJointBullet, JOINT_CONE_TWIST, 0.);
	return typed->get_param(p_param);
}

RID BulletPhysicsServer::joint_create_generic_6dof(RID p_body_A, const Transform &p_local_frame_A, RID p_body_B, const Transform &p_local_frame_B) {
	ServerLock lock;
	RigidBodyBullet *body_A, *body_B;
	if (!joint_bodies(FUNCTION_STR, p_body_A, p_body_B, body_A, body_B)) {
		return RID();
	}
	return add_joint(new Generic6DOFJointBullet(body_A, body_B, p_local_frame_A, p_local_frame_B), body_A);
}

// Parameters are held per axis, so setting the same limit on X, Y and Z takes three calls.
void BulletPhysicsServer::generic_6dof_joint_set_param(RID p_joint, Vector3::Axis p_axis, G6DOFJointAxisParam p_param, real_t p_value) {
	ServerLock lock;
	GET_JOINT_OR_FAIL(Generic6DOFJointBullet, JOINT_6DOF);
	typed->set_param(p_axis, p_param, p_value);
}

real_t BulletPhysicsServer::generic_6dof_joint_get_param(RID p_joint, Vector3::Axis p_axis, G6DOFJointAxisParam p_param) {
	ServerLock lock;
	GET_JOINT_OR_FAIL_V(Generic6DOFJointBullet, JOINT_6DOF, 0);
	return typed->get_param(p_axis, p_param);
}

// As with the parameters, the flag applies to the one axis named; the other two keep theirs.
void BulletPhysicsServer::generic_6dof_joint_set_flag(RID p_joint, Vector3::Axis p_axis, G6DOFJointAxisFlag p_flag, bool p_enable) {
	ServerLock lock;
	GET_JOINT_OR_FAIL(Generic6DOFJointBullet, JOINT_6DOF);
	typed->set_flag(p_axis, p_flag, p_enable);
}

bool BulletPhysicsServer::generic_6dof_joint_get_flag(RID p_joint, Vector3::Axis p_axis, G6DOFJointAxisFlag p_flag) {
	ServerLock lock;
	GET_JOINT_OR_FAIL_V(Generic6DOFJointBullet, JOINT_6DOF, false);
	return typed->get_flag(p_axis, p_flag);
}

#undef GET_JOINT_OR_FAIL
#undef GET_JOINT_OR_FAIL_V

// Destroys whatever the handle names, trying the tables in turn. Each branch detaches the object
// first, then frees the handle, then the memory, so an RID never resolves to a destroyed object.
// Shapes and spaces end with free_object, the other kinds with delete, matching how they were
// created.
void BulletPhysicsServer::free_rid(RID p_rid) {
	ServerLock lock;
	if (shape_handles.owns(p_rid)) {
		ShapeBullet *shape = shape_handles.get(p_rid);
		// Every owner drops every slot holding the shape, which takes it off the map.
		Vector<ShapeOwnerBullet *> owners;
		// The owners are copied out before anything is removed, because each removal changes the
		// very map this loop walks.
		for (const Map<ShapeOwnerBullet *, int>::Element *e = shape->get_owners().front(); e; e = e->next()) {
			owners.push_back(e->key());
		}
		for (int i = 0; i < owners.size(); i++) {
			owners[i]->remove_shape_full(shape);
		}
		shape_handles.free(p_rid);
		free_object(shape);
	} else if (rigid_body_handles.owns(p_rid)) {
		RigidBodyBullet *body = rigid_body_handles.get(p_rid);
		// The body leaves its space before its shapes go, so no world is left simulating a body
		// that is being taken apart.
		body->set_space(nullptr);
		body->remove_all_shapes(true, true);
		rigid_body_handles.free(p_rid);
		delete body;
	} else if (area_handles.owns(p_rid)) {
		AreaBullet *area = area_handles.get(p_rid);
		// The same order as for a rigid body: out of the space, then the shapes, then the handle
		// and the memory.
		area->set_space(nullptr);
		area->remove_all_shapes(true, true);
		area_handles.free(p_rid);
		delete area;
	} else if (soft_body_handles.owns(p_rid)) {
		SoftBodyBullet *body = soft_body_handles.get(p_rid);
		body->set_space(nullptr);
		soft_body_handles.free(p_rid);
		delete body;
	} else if (joint_handles.owns(p_rid)) {
		JointBullet *joint = joint_handles.get(p_rid);
		// The space refers to the joint since add_joint, so the joint has to be withdrawn before
		// it is deleted.
		joint->remove_from_space();
		joint_handles.free(p_rid);
		delete joint;
	} else if (space_handles.owns(p_rid)) {
		SpaceBullet *space = space_handles.get(p_rid);
		// Bodies and areas have handles of their own and outlive the space, so they are taken out
		// of it rather than destroyed with it.
		space->remove_all_collision_objects();
		// Must run while the handle still resolves, because space_set_active looks the space up by
		// RID. After the free below that lookup would fail, and the list would keep a pointer to a
		// destroyed space for step to use. An inactive space makes this a no-op.
		space_set_active(p_rid, false);
		space_handles.free(p_rid);
		free_object(space);
	} else {
		// Reached for an empty RID, for one already freed and for one from another server alike;
		// nothing is changed.
		report_error("free", __FILE__, __LINE__, "Method failed.");
	}
}

// Out of line: the states' table frees states of a class this header only names.
BulletPhysicsServer::BulletPhysicsServer() = default;

// Clears the body states even if finish was never called. When it was, the second run finds the
// flag already false and the table already empty.
BulletPhysicsServer::~BulletPhysicsServer() {
	finish();
}

// Opens the way for body_get_direct_state. It creates no spaces or objects.
void BulletPhysicsServer::init() {
	ServerLock lock;
	initialized = true;
}

// Drops the flag before clearing the table, so that body_get_direct_state refuses from then on.
// State pointers handed out earlier must no longer be used.
void BulletPhysicsServer::finish() {
	ServerLock lock;
	initialized = false;
	direct_body_states.clear();
}

// Advances the active spaces by p_step, one after another in the order they were activated. While
// the server is inactive nothing moves, and the step length given to the body states is not
// updated either.
void BulletPhysicsServer::step(float p_step) {
	ServerLock lock;
	if (!active) {
		return;
	}
	// Set before the spaces advance, so that code reading a body state during the step sees this
	// step's length and not the last one's.
	direct_body_states.set_step(p_step);
	// By the list's own length: a small counter beside it could fall out of step.
	for (int i = 0; i < active_spaces.size(); i++) {
		active_spaces[i]->step(p_step);
	}
}

// Answers 0 for every kind of information, since no statistics are gathered here.
int BulletPhysicsServer::get_process_info(ProcessInfo p_info) {
	ServerLock lock;
	(void)p_info;
	return 0;
}
