/*
 * Offers the physics engine through handles: a call takes the server lock, looks its RID up in the
 * table for that kind of object, reports an error and returns a fallback if nothing is found, and
 * otherwise passes the work to the object. Server calls made from within others take the lock
 * again, so it has to be re-entrant. Between init and finish, step advances the active spaces and
 * flush_queries then delivers the queued body and area callbacks. Shape changes gather in one
 * pending list, which is emptied before steps, impulses, motion tests and frees. The server owns
 * the objects, and free_rid or the destructor unlinks them before destroying them.
 */
#include "servers/physics/physics_server_sw.h"

#include "core/array.h"
#include "core/os/os.h"
#include "core/project_settings.h"
#include "core/script_language.h"
#include "servers/physics/area_sw.h"
#include "servers/physics/body_direct_state_sw.h"
#include "servers/physics/body_sw.h"
#include "servers/physics/broad_phase_bvh.h"
#include "servers/physics/broad_phase_octree.h"
#include "servers/physics/collision_object_sw.h"
#include "servers/physics/constraint_sw.h"
#include "servers/physics/joints/cone_twist_joint_sw.h"
#include "servers/physics/joints/generic_6dof_joint_sw.h"
#include "servers/physics/joints/hinge_joint_sw.h"
#include "servers/physics/joints/pin_joint_sw.h"
#include "servers/physics/joints/slider_joint_sw.h"
#include "servers/physics/shape_sw.h"
#include "servers/physics/space_sw.h"
#include "servers/physics/step_sw.h"
#include "servers/server_lock.h"

// Set by the first server constructed and cleared by that same server's destructor; a second
// server alive at the same time leaves it alone.
PhysicsServerSW *PhysicsServerSW::singleton_sw = nullptr;

// Brings objects with queued shape changes up to date. The head is fetched anew in each round
// instead of following links, so the list may change while shape_changed runs.
void PhysicsServerSW::flush_pending_shape_updates() {
	ServerLock lock;
	while (IntrusiveList<CollisionObjectSW> *first = pending_shape_update_list.first()) {
		first->self()->shape_changed();
		pending_shape_update_list.remove(first);
	}
}

// ---- Shapes ----

RID PhysicsServerSW::shape_create(ShapeType p_shape) {
	ServerLock lock;
	ShapeSW *shape = nullptr;
	switch (p_shape) {
		case SHAPE_PLANE:
			shape = new_object<PlaneShapeSW>();
			break;
		case SHAPE_RAY:
			shape = new_object<RayShapeSW>();
			break;
		case SHAPE_SPHERE:
			shape = new_object<SphereShapeSW>();
			break;
		case SHAPE_BOX:
			shape = new_object<BoxShapeSW>();
			break;
		case SHAPE_CAPSULE:
			shape = new_object<CapsuleShapeSW>();
			break;
		case SHAPE_CYLINDER:
			shape = new_object<CylinderShapeSW>();
			break;
		case SHAPE_CONVEX_POLYGON:
			shape = new_object<ConvexPolygonShapeSW>();
			break;
		case SHAPE_CONCAVE_POLYGON:
			shape = new_object<ConcavePolygonShapeSW>();
			break;
		case SHAPE_HEIGHTMAP:
			shape = new_object<HeightMapShapeSW>();
			break;
		default:
			// Custom shapes, and any value outside the enumeration, have no class here.
			ERR_FAIL_V(RID());
	}
	// The object has to exist before its handle, and is then told it: calls such as body_get_shape
	// answer with the handle the shape itself carries.
	RID id = shape_owner.make_rid(shape);
	shape->set_self(id);
	return id;
}

void PhysicsServerSW::shape_set_data(RID p_shape, const Variant &p_data) {
	ServerLock lock;
	ShapeSW *shape = shape_owner.get(p_shape);
	ERR_FAIL_COND(!shape);
	shape->set_data(p_data);
}

void PhysicsServerSW::shape_set_custom_solver_bias(RID p_shape, real_t p_bias) {
	ServerLock lock;
	ShapeSW *shape = shape_owner.get(p_shape);
	ERR_FAIL_COND(!shape);
	shape->set_custom_bias(p_bias);
}

// A bad handle yields SHAPE_CUSTOM, a type that shape_create refuses to make.
PhysicsServer::ShapeType PhysicsServerSW::shape_get_type(RID p_shape) const {
	ServerLock lock;
	const ShapeSW *shape = shape_owner.get(p_shape);
	ERR_FAIL_COND_V(!shape, SHAPE_CUSTOM);
	return shape->get_type();
}

Variant PhysicsServerSW::shape_get_data(RID p_shape) const {
	ServerLock lock;
	const ShapeSW *shape = shape_owner.get(p_shape);
	ERR_FAIL_COND_V(!shape, Variant());
	// A shape that was created but not given data yet has nothing to return, so this reports an
	// error and gives an empty Variant.
	ERR_FAIL_COND_V(!shape->is_configured(), Variant());
	return shape->get_data();
}

// This server keeps no shape margins: the value is dropped without looking the handle up, and
// shape_get_margin answers 0 for any handle.
void PhysicsServerSW::shape_set_margin(RID p_shape, real_t p_margin) {
	ServerLock lock;
	(void)p_shape;
	(void)p_margin;
}

real_t PhysicsServerSW::shape_get_margin(RID p_shape) const {
	ServerLock lock;
	(void)p_shape;
	return 0.0;
}

real_t PhysicsServerSW::shape_get_custom_solver_bias(RID p_shape) const {
	ServerLock lock;
	const ShapeSW *shape = shape_owner.get(p_shape);
	ERR_FAIL_COND_V(!shape, 0);
	return shape->get_custom_bias();
}

// ---- Spaces ----

RID PhysicsServerSW::space_create() {
	ServerLock lock;
	SpaceSW *space = new_object<SpaceSW>();
	RID id = space_owner.make_rid(space);
	space->set_self(id);
	// The direct state receives pointers to the server's own tables, not copies, so handles made
	// later resolve as well, and the state must not be used after the server is gone.
	space->get_direct_state()->shape_owner = &shape_owner;
	space->get_direct_state()->body_owner = &body_owner;
	space->get_direct_state()->area_owner = &area_owner;
	// Each space gets an area of its own, made as an ordinary area with a handle, so free_rid can
	// later free it like any other. Calls that go through _get_area_or_default reach it by the
	// space's handle.
	RID area_id = area_create();
	AreaSW *area = area_owner.get(area_id);
	ERR_FAIL_COND_V(!area, RID());
	space->set_default_area(area);
	area->set_space(space);
	// Below zero, so that areas with a priority of 0 or more rank above it by number.
	area->set_priority(-1);
	// The fixed partner for joints created without a second body; _joint_bodies fetches it. It has
	// a handle like other bodies and is freed together with the space.
	RID sgb = body_create(BODY_MODE_RIGID, false);
	body_set_space(sgb, id);
	body_set_mode(sgb, BODY_MODE_STATIC);
	space->set_static_global_body(sgb);
	return id;
}

// A new space is not in the set, so it stands still until activated here. Repeating a call changes
// nothing, as the set holds each space once.
void PhysicsServerSW::space_set_active(RID p_space, bool p_active) {
	ServerLock lock;
	SpaceSW *space = space_owner.get(p_space);
	ERR_FAIL_COND(!space);
	if (p_active) {
		active_spaces.insert(space);
	} else {
		active_spaces.erase(space);
	}
}

bool PhysicsServerSW::space_is_active(RID p_space) const {
	ServerLock lock;
	const SpaceSW *space = space_owner.get(p_space);
	ERR_FAIL_COND_V(!space, false);
	return active_spaces.has(space);
}

void PhysicsServerSW::space_set_param(RID p_space, SpaceParameter p_param, real_t p_value) {
	ServerLock lock;
	SpaceSW *space = space_owner.get(p_space);
	ERR_FAIL_COND(!space);
	space->set_param(p_param, p_value);
}

real_t PhysicsServerSW::space_get_param(RID p_space, SpaceParameter p_param) const {
	ServerLock lock;
	const SpaceSW *space = space_owner.get(p_space);
	ERR_FAIL_COND_V(!space, 0);
	return space->get_param(p_param);
}

PhysicsDirectSpaceState *PhysicsServerSW::space_get_direct_state(RID p_space) {
	ServerLock lock;
	SpaceSW *space = space_owner.get(p_space);
	ERR_FAIL_COND_V(!space, nullptr);
	// While the space is locked callers get a null pointer and an error, so the result has to be
	// checked even for a valid handle.
	ERR_FAIL_COND_V(space->is_locked(), nullptr);
	return space->get_direct_state();
}

void PhysicsServerSW::space_set_debug_contacts(RID p_space, int p_max_contacts) {
	ServerLock lock;
	SpaceSW *space = space_owner.get(p_space);
	ERR_FAIL_COND(!space);
	space->set_debug_contacts(p_max_contacts);
}

Vector<Vector3> PhysicsServerSW::space_get_contacts(RID p_space) const {
	ServerLock lock;
	const SpaceSW *space = space_owner.get(p_space);
	ERR_FAIL_COND_V(!space, Vector<Vector3>());
	return space->get_debug_contacts();
}

int PhysicsServerSW::space_get_contact_count(RID p_space) const {
	ServerLock lock;
	const SpaceSW *space = space_owner.get(p_space);
	ERR_FAIL_COND_V(!space, 0);
	return space->get_debug_contact_count();
}

// ---- Areas ----

AreaSW *PhysicsServerSW::_get_area_or_default(RID p_rid) const {
	// A space's handle stands for its default area, which is how space-wide area parameters are
	// set. The parameter and instance id calls use this lookup; the remaining area calls search
	// the area table alone and fail on a space's handle.
	if (SpaceSW *space = space_owner.get(p_rid)) {
		return space->get_default_area();
	}
	return area_owner.get(p_rid);
}

RID PhysicsServerSW::area_create() {
	ServerLock lock;
	AreaSW *area = new_object<AreaSW>();
	RID rid = area_owner.make_rid(area);
	area->set_self(rid);
	return rid;
}

// An empty p_space takes the area out of its space. A handle that is not empty but names no space
// is an error and leaves the area where it was.
void PhysicsServerSW::area_set_space(RID p_area, RID p_space) {
	ServerLock lock;
	AreaSW *area = area_owner.get(p_area);
	ERR_FAIL_COND(!area);
	SpaceSW *space = nullptr;
	if (p_space.is_valid()) {
		space = space_owner.get(p_space);
		ERR_FAIL_COND(!space);
	}
	// Returning early keeps the area's constraints when nothing changes; going on would clear them
	// for no reason.
	if (area->get_space() == space) {
		return;
	}
	// The constraints belong to the old space, so they go before the area enters another.
	area->clear_constraints();
	area->set_space(space);
}

RID PhysicsServerSW::area_get_space(RID p_area) const {
	ServerLock lock;
	const AreaSW *area = area_owner.get(p_area);
	ERR_FAIL_COND_V(!area, RID());
	const SpaceSW *space = area->get_space();
	return space ? space->get_self() : RID();
}

void PhysicsServerSW::area_set_space_override_mode(RID p_area, AreaSpaceOverrideMode p_mode) {
	ServerLock lock;
	AreaSW *area = area_owner.get(p_area);
	ERR_FAIL_COND(!area);
	area->set_space_override_mode(p_mode);
}

PhysicsServer::AreaSpaceOverrideMode PhysicsServerSW::area_get_space_override_mode(RID p_area) const {
	ServerLock lock;
	const AreaSW *area = area_owner.get(p_area);
	ERR_FAIL_COND_V(!area, AREA_SPACE_OVERRIDE_DISABLED);
	return area->get_space_override_mode();
}

void PhysicsServerSW::area_add_shape(RID p_area, RID p_shape, const Transform &p_transform, bool p_disabled) {
	ServerLock lock;
	AreaSW *area = area_owner.get(p_area);
	ERR_FAIL_COND(!area);
	ShapeSW *shape = shape_owner.get(p_shape);
	ERR_FAIL_COND(!shape);
	area->add_shape(shape, p_transform, p_disabled);
}

void PhysicsServerSW::area_set_shape(RID p_area, int p_shape_idx, RID p_shape) {
	ServerLock lock;
	AreaSW *area = area_owner.get(p_area);
	ERR_FAIL_COND(!area);
	ShapeSW *shape = shape_owner.get(p_shape);
	ERR_FAIL_COND(!shape);
	// Replacing a shape demands one that has its data already, whereas area_add_shape accepts a
	// shape that is still unconfigured.
	ERR_FAIL_COND(!shape->is_configured());
	area->set_shape(p_shape_idx, shape);
}

void PhysicsServerSW::area_set_shape_transform(RID p_area, int p_shape_idx, const Transform &p_transform) {
	ServerLock lock;
	AreaSW *area = area_owner.get(p_area);
	ERR_FAIL_COND(!area);
	area->set_shape_transform(p_shape_idx, p_transform);
}

int PhysicsServerSW::area_get_shape_count(RID p_area) const {
	ServerLock lock;
	const AreaSW *area = area_owner.get(p_area);
	// -1 tells a bad handle from an area without shapes, which answers 0.
	ERR_FAIL_COND_V(!area, -1);
	return area->get_shape_count();
}

RID PhysicsServerSW::area_get_shape(RID p_area, int p_shape_idx) const {
	ServerLock lock;
	const AreaSW *area = area_owner.get(p_area);
	ERR_FAIL_COND_V(!area, RID());
	// The index is checked before use, as the caller may hold one from before a shape was removed.
	ERR_FAIL_INDEX_V(p_shape_idx, area->get_shape_count(), RID());
	const ShapeSW *shape = area->get_shape(p_shape_idx);
	ERR_FAIL_COND_V(!shape, RID());
	return shape->get_self();
}

Transform PhysicsServerSW::area_get_shape_transform(RID p_area, int p_shape_idx) const {
	ServerLock lock;
	const AreaSW *area = area_owner.get(p_area);
	ERR_FAIL_COND_V(!area, Transform());
	ERR_FAIL_INDEX_V(p_shape_idx, area->get_shape_count(), Transform());
	return area->get_shape_transform(p_shape_idx);
}

void PhysicsServerSW::area_remove_shape(RID p_area, int p_shape_idx) {
	ServerLock lock;
	AreaSW *area = area_owner.get(p_area);
	ERR_FAIL_COND(!area);
	area->remove_shape(p_shape_idx);
}

void PhysicsServerSW::area_clear_shapes(RID p_area) {
	ServerLock lock;
	AreaSW *area = area_owner.get(p_area);
	ERR_FAIL_COND(!area);
	// Index 0 is valid as long as one shape is left, whereas an index counting up would run past
	// the end of the shrinking list.
	while (area->get_shape_count()) {
		area->remove_shape(0);
	}
}

void PhysicsServerSW::area_set_shape_disabled(RID p_area, int p_shape_idx, bool p_disabled) {
	ServerLock lock;
	AreaSW *area = area_owner.get(p_area);
	ERR_FAIL_COND(!area);
	ERR_FAIL_INDEX(p_shape_idx, area->get_shape_count());
	// Refused while flush_queries is running callbacks, but just for an area that is in a space;
	// one outside may be changed at any time.
	ERR_FAIL_COND(area->get_space() && flushing_queries);
	area->set_shape_as_disabled(p_shape_idx, p_disabled);
}

void PhysicsServerSW::area_attach_object_instance_id(RID p_area, ObjectID p_id) {
	ServerLock lock;
	AreaSW *area = _get_area_or_default(p_area);
	ERR_FAIL_COND(!area);
	area->set_instance_id(p_id);
}

ObjectID PhysicsServerSW::area_get_object_instance_id(RID p_area) const {
	ServerLock lock;
	const AreaSW *area = _get_area_or_default(p_area);
	ERR_FAIL_COND_V(!area, 0);
	return area->get_instance_id();
}

void PhysicsServerSW::area_set_param(RID p_area, AreaParameter p_param, const Variant &p_value) {
	ServerLock lock;
	AreaSW *area = _get_area_or_default(p_area);
	ERR_FAIL_COND(!area);
	area->set_param(p_param, p_value);
}

void PhysicsServerSW::area_set_transform(RID p_area, const Transform &p_transform) {
	ServerLock lock;
	AreaSW *area = area_owner.get(p_area);
	ERR_FAIL_COND(!area);
	area->set_transform(p_transform);
}

Variant PhysicsServerSW::area_get_param(RID p_area, AreaParameter p_param) const {
	ServerLock lock;
	const AreaSW *area = _get_area_or_default(p_area);
	ERR_FAIL_COND_V(!area, Variant());
	return area->get_param(p_param);
}

Transform PhysicsServerSW::area_get_transform(RID p_area) const {
	ServerLock lock;
	const AreaSW *area = area_owner.get(p_area);
	ERR_FAIL_COND_V(!area, Transform());
	return area->get_transform();
}

void PhysicsServerSW::area_set_collision_mask(RID p_area, uint32_t p_mask) {
	ServerLock lock;
	AreaSW *area = area_owner.get(p_area);
	ERR_FAIL_COND(!area);
	area->set_collision_mask(p_mask);
	// Comes after the new mask is stored, so the update works with the new value. The layer setter
	// below keeps the same order.
	area->shape_changed();
}

void PhysicsServerSW::area_set_collision_layer(RID p_area, uint32_t p_layer) {
	ServerLock lock;
	AreaSW *area = area_owner.get(p_area);
	ERR_FAIL_COND(!area);
	area->set_collision_layer(p_layer);
	area->shape_changed();
}

void PhysicsServerSW::area_set_monitorable(RID p_area, bool p_monitorable) {
	ServerLock lock;
	AreaSW *area = area_owner.get(p_area);
	ERR_FAIL_COND(!area);
	// The same restriction as for disabling shapes: not during the callbacks of flush_queries,
	// unless the area is in no space.
	ERR_FAIL_COND(area->get_space() && flushing_queries);
	area->set_monitorable(p_monitorable);
}

void PhysicsServerSW::area_set_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) {
	ServerLock lock;
	AreaSW *area = area_owner.get(p_area);
	ERR_FAIL_COND(!area);
	// The receiver is kept by instance id and not by pointer, so the area holds no address that
	// could go stale when the receiver is destroyed. A null receiver is passed on as id 0.
	area->set_monitor_callback(p_receiver ? p_receiver->get_instance_id() : 0, p_method);
}

void PhysicsServerSW::area_set_area_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) {
	ServerLock lock;
	AreaSW *area = area_owner.get(p_area);
	ERR_FAIL_COND(!area);
	area->set_area_monitor_callback(p_receiver ? p_receiver->get_instance_id() : 0, p_method);
}

void PhysicsServerSW::area_set_ray_pickable(RID p_area, bool p_enable) {
	ServerLock lock;
	AreaSW *area = area_owner.get(p_area);
	ERR_FAIL_COND(!area);
	area->set_ray_pickable(p_enable);
}

bool PhysicsServerSW::area_is_ray_pickable(RID p_area) const {
	ServerLock lock;
	const AreaSW *area = area_owner.get(p_area);
	ERR_FAIL_COND_V(!area, false);
	return area->is_ray_pickable();
}

// ---- Bodies ----

RID PhysicsServerSW::body_create(BodyMode p_mode, bool p_init_sleeping) {
	ServerLock lock;
	BodySW *body = new_object<BodySW>();
	// A fresh body is taken to be rigid already, so the mode is set just when it differs.
	if (p_mode != BODY_MODE_RIGID) {
		body->set_mode(p_mode);
	}
	// Sleep is requested only on demand; with false the body keeps whatever state its constructor
	// gave it.
	if (p_init_sleeping) {
		body->set_state(BODY_STATE_SLEEPING, p_init_sleeping);
	}
	RID rid = body_owner.make_rid(body);
	body->set_self(rid);
	return rid;
}

// Moves a body to another space, or out of any with an empty handle. The joints are copied out of
// the constraint map, the map is cleared, and the joints are put back before the space changes, so
// contacts are dropped and joints survive.
void PhysicsServerSW::body_set_space(RID p_body, RID p_space) {
	ServerLock lock;
	BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	SpaceSW *space = nullptr;
	if (p_space.is_valid()) {
		space = space_owner.get(p_space);
		ERR_FAIL_COND(!space);
	}
	if (body->get_space() == space) {
		return;
	}
	// The pairs of the old space go; the joints stay, as a joint may link bodies of two
	// spaces. A joint the body forgot would not learn that the body is freed.
	Vector<ConstraintSW *> joints;
	// Runs parallel to joints and keeps the side on which the body takes part, 0 for body A and 1
	// for body B. A body that was B in a joint is thus added back with index 1.
	Vector<int> indices;
	for (const ConstraintMapSW::Element *E = body->get_constraint_map().front(); E; E = E->next()) {
		// The map mixes joints with other constraints. A handle lookup alone could find a joint
		// that merely shares the value the constraint carries, so the pointer is compared too
		// before it counts as a joint.
		const JointSW *joint = joint_owner.get(E->key()->get_self());
		if (joint && static_cast<const ConstraintSW *>(joint) == E->key()) {
			joints.push_back(E->key());
			indices.push_back(E->get());
		}
	}
	// Everything worth keeping has been copied by now: clearing during the walk would invalidate
	// the element the loop stands on.
	body->clear_constraint_map();
	for (int i = 0; i < joints.size(); i++) {
		body->add_constraint(joints[i], indices[i]);
	}
	body->set_space(space);
}

RID PhysicsServerSW::body_get_space(RID p_body) const {
	ServerLock lock;
	const BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, RID());
	const SpaceSW *space = body->get_space();
	return space ? space->get_self() : RID();
}

void PhysicsServerSW::body_set_mode(RID p_body, BodyMode p_mode) {
	ServerLock lock;
	BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->set_mode(p_mode);
}

PhysicsServer::BodyMode PhysicsServerSW::body_get_mode(RID p_body) const {
	ServerLock lock;
	const BodySW *body = body_owner.get(p_body);
	// A bad handle answers static, so the result alone does not prove that the body exists.
	ERR_FAIL_COND_V(!body, BODY_MODE_STATIC);
	return body->get_mode();
}

void PhysicsServerSW::body_add_shape(RID p_body, RID p_shape, const Transform &p_transform, bool p_disabled) {
	ServerLock lock;
	BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	ShapeSW *shape = shape_owner.get(p_shape);
	ERR_FAIL_COND(!shape);
	body->add_shape(shape, p_transform, p_disabled);
}

void PhysicsServerSW::body_set_shape(RID p_body, int p_shape_idx, RID p_shape) {
	ServerLock lock;
	BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	ShapeSW *shape = shape_owner.get(p_shape);
	ERR_FAIL_COND(!shape);
	// As for areas, a replacement shape must have its data, while body_add_shape takes one
	// without.
	ERR_FAIL_COND(!shape->is_configured());
	body->set_shape(p_shape_idx, shape);
}

void PhysicsServerSW::body_set_shape_transform(RID p_body, int p_shape_idx, const Transform &p_transform) {
	ServerLock lock;
	BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->set_shape_transform(p_shape_idx, p_transform);
}

int PhysicsServerSW::body_get_shape_count(RID p_body) const {
	ServerLock lock;
	const BodySW *body = body_owner.get(p_body);
	// As with areas, -1 means a bad handle and 0 a body without shapes.
	ERR_FAIL_COND_V(!body, -1);
	return body->get_shape_count();
}

RID PhysicsServerSW::body_get_shape(RID p_body, int p_shape_idx) const {
	ServerLock lock;
	const BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, RID());
	ERR_FAIL_INDEX_V(p_shape_idx, body->get_shape_count(), RID());
	const ShapeSW *shape = body->get_shape(p_shape_idx);
	ERR_FAIL_COND_V(!shape, RID());
	return shape->get_self();
}

Transform PhysicsServerSW::body_get_shape_transform(RID p_body, int p_shape_idx) const {
	ServerLock lock;
	const BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, Transform());
	// On a bad index the caller gets the default transform together with an error, the same result
	// as for a bad handle.
	ERR_FAIL_INDEX_V(p_shape_idx, body->get_shape_count(), Transform());
	return body->get_shape_transform(p_shape_idx);
}

void PhysicsServerSW::body_remove_shape(RID p_body, int p_shape_idx) {
	ServerLock lock;
	BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->remove_shape(p_shape_idx);
}

void PhysicsServerSW::body_clear_shapes(RID p_body) {
	ServerLock lock;
	BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	while (body->get_shape_count()) {
		body->remove_shape(0);
	}
}

void PhysicsServerSW::body_set_shape_disabled(RID p_body, int p_shape_idx, bool p_disabled) {
	ServerLock lock;
	BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	ERR_FAIL_INDEX(p_shape_idx, body->get_shape_count());
	// Disabling a shape of a body that is in a space has to wait until flush_queries has finished
	// its callbacks.
	ERR_FAIL_COND(body->get_space() && flushing_queries);
	body->set_shape_as_disabled(p_shape_idx, p_disabled);
}

void PhysicsServerSW::body_attach_object_instance_id(RID p_body, ObjectID p_id) {
	ServerLock lock;
	BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->set_instance_id(p_id);
}

ObjectID PhysicsServerSW::body_get_object_instance_id(RID p_body) const {
	ServerLock lock;
	const BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, 0);
	return body->get_instance_id();
}

void PhysicsServerSW::body_set_enable_continuous_collision_detection(RID p_body, bool p_enable) {
	ServerLock lock;
	BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->set_continuous_collision_detection(p_enable);
}

bool PhysicsServerSW::body_is_continuous_collision_detection_enabled(RID p_body) const {
	ServerLock lock;
	const BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, false);
	return body->is_continuous_collision_detection_enabled();
}

void PhysicsServerSW::body_set_collision_layer(RID p_body, uint32_t p_layer) {
	ServerLock lock;
	BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->set_collision_layer(p_layer);
	// The layer is stored first, so the update sees it, and waking the body lets the change count
	// for one that was asleep. The mask setter does the same.
	body->shape_changed();
	body->wake_up();
}

uint32_t PhysicsServerSW::body_get_collision_layer(RID p_body) const {
	ServerLock lock;
	const BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, 0);
	return body->get_collision_layer();
}

void PhysicsServerSW::body_set_collision_mask(RID p_body, uint32_t p_mask) {
	ServerLock lock;
	BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->set_collision_mask(p_mask);
	body->shape_changed();
	body->wake_up();
}

uint32_t PhysicsServerSW::body_get_collision_mask(RID p_body) const {
	ServerLock lock;
	const BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, 0);
	return body->get_collision_mask();
}

// User flags are not kept: just the handle is checked, and body_get_user_flags answers 0 for a
// valid body as well.
void PhysicsServerSW::body_set_user_flags(RID p_body, uint32_t p_flags) {
	ServerLock lock;
	(void)p_flags;
	const BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
}

uint32_t PhysicsServerSW::body_get_user_flags(RID p_body) const {
	ServerLock lock;
	const BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, 0);
	return 0;
}

void PhysicsServerSW::body_set_param(RID p_body, BodyParameter p_param, real_t p_value) {
	ServerLock lock;
	BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->set_param(p_param, p_value);
}

real_t PhysicsServerSW::body_get_param(RID p_body, BodyParameter p_param) const {
	ServerLock lock;
	const BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, 0);
	return body->get_param(p_param);
}

void PhysicsServerSW::body_set_kinematic_safe_margin(RID p_body, real_t p_margin) {
	ServerLock lock;
	BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->set_kinematic_margin(p_margin);
}

real_t PhysicsServerSW::body_get_kinematic_safe_margin(RID p_body) const {
	ServerLock lock;
	const BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, 0);
	return body->get_kinematic_margin();
}

// p_variant holds whatever type p_state calls for; the body interprets it, and nothing is
// converted or checked at this level.
void PhysicsServerSW::body_set_state(RID p_body, BodyState p_state, const Variant &p_variant) {
	ServerLock lock;
	BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->set_state(p_state, p_variant);
}

Variant PhysicsServerSW::body_get_state(RID p_body, BodyState p_state) const {
	ServerLock lock;
	const BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, Variant());
	return body->get_state(p_state);
}

void PhysicsServerSW::body_set_applied_force(RID p_body, const Vector3 &p_force) {
	ServerLock lock;
	BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->set_applied_force(p_force);
	// A sleeping body would otherwise not respond to its new force. The force, torque and impulse
	// setters in this group all end this way.
	body->wake_up();
}

Vector3 PhysicsServerSW::body_get_applied_force(RID p_body) const {
	ServerLock lock;
	const BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, Vector3());
	return body->get_applied_force();
}

void PhysicsServerSW::body_set_applied_torque(RID p_body, const Vector3 &p_torque) {
	ServerLock lock;
	BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->set_applied_torque(p_torque);
	body->wake_up();
}

Vector3 PhysicsServerSW::body_get_applied_torque(RID p_body) const {
	ServerLock lock;
	const BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, Vector3());
	return body->get_applied_torque();
}

void PhysicsServerSW::body_add_central_force(RID p_body, const Vector3 &p_force) {
	ServerLock lock;
	BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->add_central_force(p_force);
	body->wake_up();
}

void PhysicsServerSW::body_add_force(RID p_body, const Vector3 &p_force, const Vector3 &p_position) {
	ServerLock lock;
	BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	// Beware of the order: here the force comes before the position, while body_apply_impulse
	// takes the position first. All are Vector3, so swapped arguments compile without a warning.
	body->add_force(p_force, p_position);
	body->wake_up();
}

void PhysicsServerSW::body_add_torque(RID p_body, const Vector3 &p_torque) {
	ServerLock lock;
	BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->add_torque(p_torque);
	body->wake_up();
}

void PhysicsServerSW::body_apply_central_impulse(RID p_body, const Vector3 &p_impulse) {
	ServerLock lock;
	BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	// Queued shape changes are applied first, so that the impulse acts on the body as its shapes
	// now stand and not on a state computed before they changed. The other impulse calls and
	// body_set_axis_velocity do the same.
	flush_pending_shape_updates();
	body->apply_central_impulse(p_impulse);
	body->wake_up();
}

void PhysicsServerSW::body_apply_impulse(RID p_body, const Vector3 &p_position, const Vector3 &p_impulse) {
	ServerLock lock;
	BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	flush_pending_shape_updates();
	// The position is an offset from the body's origin along world axes, the same convention the
	// joints follow when they pass a world pivot minus the origin.
	body->apply_impulse(p_position, p_impulse);
	body->wake_up();
}

void PhysicsServerSW::body_apply_torque_impulse(RID p_body, const Vector3 &p_impulse) {
	ServerLock lock;
	BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	flush_pending_shape_updates();
	body->apply_torque_impulse(p_impulse);
	body->wake_up();
}

// Replaces the velocity along one direction and leaves the rest alone. The direction and the new
// speed both come from p_axis_velocity.
void PhysicsServerSW::body_set_axis_velocity(RID p_body, const Vector3 &p_axis_velocity) {
	ServerLock lock;
	BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	flush_pending_shape_updates();
	Vector3 v = body->get_linear_velocity();
	const Vector3 axis = p_axis_velocity.normalized();
	// Takes out the present part along the axis before the new one is added. A velocity of (3, 4,
	// 0) with p_axis_velocity (10, 0, 0) becomes (0, 4, 0) and then (10, 4, 0).
	v -= axis * axis.dot(v);
	v += p_axis_velocity;
	body->set_linear_velocity(v);
	body->wake_up();
}

void PhysicsServerSW::body_set_axis_lock(RID p_body, BodyAxis p_axis, bool p_lock) {
	ServerLock lock;
	BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->set_axis_lock(p_axis, p_lock);
	body->wake_up();
}

bool PhysicsServerSW::body_is_axis_locked(RID p_body, BodyAxis p_axis) const {
	ServerLock lock;
	const BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, 0);
	return body->is_axis_locked(p_axis);
}

// Records the exception on p_body alone, and p_body_b is passed on without a lookup. For an
// exception known to both bodies call it twice with the handles swapped, as
// joint_disable_collisions_between_bodies does.
void PhysicsServerSW::body_add_collision_exception(RID p_body, RID p_body_b) {
	ServerLock lock;
	BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->add_collision_exception(p_body_b);
	body->wake_up();
}

void PhysicsServerSW::body_remove_collision_exception(RID p_body, RID p_body_b) {
	ServerLock lock;
	BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->remove_collision_exception(p_body_b);
	body->wake_up();
}

void PhysicsServerSW::body_get_collision_exceptions(RID p_body, List<RID> *p_exceptions) {
	ServerLock lock;
	BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	// Appends to the caller's list without clearing it, so entries already in there stay.
	// p_exceptions must not be null when the body has exceptions.
	for (int i = 0; i < body->get_exceptions().size(); i++) {
		p_exceptions->push_back(body->get_exceptions()[i]);
	}
}

void PhysicsServerSW::body_set_max_contacts_reported(RID p_body, int p_contacts) {
	ServerLock lock;
	BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->set_max_contacts_reported(p_contacts);
}

int PhysicsServerSW::body_get_max_contacts_reported(RID p_body) const {
	ServerLock lock;
	const BodySW *body = body_owner.get(p_body);
	// -1 marks a bad handle, since 0 is a sensible setting.
	ERR_FAIL_COND_V(!body, -1);
	return body->get_max_contacts_reported();
}

// The threshold is not stored: the call just checks the handle, and the getter answers 0.
void PhysicsServerSW::body_set_contacts_reported_depth_threshold(RID p_body, real_t p_threshold) {
	ServerLock lock;
	(void)p_threshold;
	const BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
}

real_t PhysicsServerSW::body_get_contacts_reported_depth_threshold(RID p_body) const {
	ServerLock lock;
	const BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, 0);
	return 0;
}

void PhysicsServerSW::body_set_omit_force_integration(RID p_body, bool p_omit) {
	ServerLock lock;
	BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->set_omit_force_integration(p_omit);
}

bool PhysicsServerSW::body_is_omitting_force_integration(RID p_body) const {
	ServerLock lock;
	const BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, false);
	return body->get_omit_force_integration();
}

void PhysicsServerSW::body_set_force_integration_callback(RID p_body, Object *p_receiver, const StringName &p_method,
		const Variant &p_udata) {
	ServerLock lock;
	BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	// As with the area monitors the receiver is remembered by id, 0 for none. p_udata goes along
	// to the body with the callback.
	body->set_force_integration_callback(p_receiver ? p_receiver->get_instance_id() : ObjectID(0), p_method, p_udata);
}

void PhysicsServerSW::body_set_ray_pickable(RID p_body, bool p_enable) {
	ServerLock lock;
	BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND(!body);
	body->set_ray_pickable(p_enable);
}

bool PhysicsServerSW::body_is_ray_pickable(RID p_body) const {
	ServerLock lock;
	const BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, false);
	return body->is_ray_pickable();
}

PhysicsDirectBodyState *PhysicsServerSW::body_get_direct_state(RID p_body) {
	ServerLock lock;
	BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, nullptr);
	// A body in no space has no step to read a state of.
	ERR_FAIL_COND_V(!body->get_space(), nullptr);
	// No state is handed out while the space is locked, so callers have to be ready for null.
	ERR_FAIL_COND_V(body->get_space()->is_locked(), nullptr);
	// direct_states is the server's own: step gives it the current step length and finish clears
	// it, so a returned state should not be kept beyond finish.
	return direct_states.point(body);
}

// Tries a motion from p_from without needing the body to be there. A bad handle, a body in no
// space and a locked space all give false with an error; r_result is then left untouched.
bool PhysicsServerSW::body_test_motion(RID p_body, const Transform &p_from, const Vector3 &p_motion, bool p_infinite_inertia,
		MotionTestResult *r_result, bool p_exclude_raycast_shapes) {
	ServerLock lock;
	(void)p_infinite_inertia; // Every collider is held: the built-in server has no other kind.
	BodySW *body = body_owner.get(p_body);
	ERR_FAIL_COND_V(!body, false);
	ERR_FAIL_COND_V(!body->get_space(), false);
	ERR_FAIL_COND_V(body->get_space()->is_locked(), false);
	// The test has to run against current shapes, so queued changes are applied before it starts.
	flush_pending_shape_updates();
	// The margin is the body's own, set through body_set_kinematic_safe_margin;
	// body_test_ray_separation takes its margin from the caller instead.
	return body->get_space()->body_motion_test(body, p_from, p_motion, body->get_kinematic_margin(), r_result,
			p_exclude_raycast_shapes);
}

int PhysicsServerSW::body_test_ray_separation(RID p_body, const Transform &p_transform, bool p_infinite_inertia,
		Vector3 &r_recover_motion, RaySeparationResult *r_results, int p_result_max, real_t p_margin) {
	ServerLock lock;
	BodySW *body = body_owner.get(p_body);
	// Reported as the motion test reports them; the count returned is 0.
	ERR_FAIL_COND_V(!body, false);
	ERR_FAIL_COND_V(!body->get_space(), false);
	ERR_FAIL_COND_V(body->get_space()->is_locked(), false);
	flush_pending_shape_updates();
	// p_result_max is the caller's promise about the room in r_results, and is handed on as given.
	return body->get_space()->body_ray_separation_test(body, p_transform, p_infinite_inertia, r_recover_motion, r_results,
			p_result_max, p_margin);
}

// ---- Joints ----

PhysicsServer::JointType PhysicsServerSW::joint_get_type(RID p_joint) const {
	ServerLock lock;
	const JointSW *joint = joint_owner.get(p_joint);
	// A bad handle also answers JOINT_PIN, so the error report is what tells it from a real pin
	// joint.
	ERR_FAIL_COND_V(!joint, JOINT_PIN);
	return joint->get_type();
}

void PhysicsServerSW::joint_set_solver_priority(RID p_joint, int p_priority) {
	ServerLock lock;
	JointSW *joint = joint_owner.get(p_joint);
	ERR_FAIL_COND(!joint);
	joint->set_priority(p_priority);
}

int PhysicsServerSW::joint_get_solver_priority(RID p_joint) const {
	ServerLock lock;
	const JointSW *joint = joint_owner.get(p_joint);
	ERR_FAIL_COND_V(!joint, 0);
	return joint->get_priority();
}

// Sets the joint's flag and keeps the exception lists of its two bodies in line with it. Enabling
// collisions removes the exceptions between the two even if they were added by separate calls,
// since the lists do not record who added an entry.
void PhysicsServerSW::joint_disable_collisions_between_bodies(RID p_joint, bool p_disable) {
	ServerLock lock;
	JointSW *joint = joint_owner.get(p_joint);
	ERR_FAIL_COND(!joint);
	// The flag is stored before the bodies are looked at, so a joint that has lost its bodies
	// still reports the value last set.
	joint->disable_collisions_between_bodies(p_disable);
	// A joint that lost a body to free_rid has no pair left to except.
	BodySW *body_a = joint->get_body_a();
	BodySW *body_b = joint->get_body_b();
	if (!body_a || !body_b) {
		return;
	}
	// Through the virtual calls, so that an override sees them.
	const RID rid_a = body_a->get_self();
	const RID rid_b = body_b->get_self();
	if (p_disable) {
		// Each body keeps its own list, so the exception is entered in both directions.
		body_add_collision_exception(rid_a, rid_b);
		body_add_collision_exception(rid_b, rid_a);
	} else {
		body_remove_collision_exception(rid_a, rid_b);
		body_remove_collision_exception(rid_b, rid_a);
	}
}

bool PhysicsServerSW::joint_is_disabled_collisions_between_bodies(RID p_joint) const {
	ServerLock lock;
	const JointSW *joint = joint_owner.get(p_joint);
	ERR_FAIL_COND_V(!joint, true);
	return joint->is_disabled_collisions_between_bodies();
}

// Resolves the two bodies for the joint creators. p_function is the name of the public call, so
// that an error is reported under that name and not this helper's. On false the outputs may be
// partly filled, and the caller must return an empty RID without using them.
bool PhysicsServerSW::_joint_bodies(const char *p_function, RID p_body_A, RID p_body_B, BodySW *&r_body_A, BodySW *&r_body_B) {
	// Body A has no substitute: without it the joint cannot be made.
	r_body_A = body_owner.get(p_body_A);
	if (!r_body_A) {
		report_error(p_function, __FILE__, __LINE__, "Condition \"!body_A\" is true. Returned: RID()");
		return false;
	}
	r_body_B = body_owner.get(p_body_B);
	if (!r_body_B) {
		// No second body: the joint holds body A to its space's static body.
		if (!r_body_A->get_space()) {
			report_error(p_function, __FILE__, __LINE__, "Condition \"!body_A->get_space()\" is true. Returned: RID()");
			return false;
		}
		// Body A must be in a space for this, as the static body is found through it.
		r_body_B = body_owner.get(r_body_A->get_space()->get_static_global_body());
		if (!r_body_B) {
			report_error(p_function, __FILE__, __LINE__, "Condition \"!body_B\" is true. Returned: RID()");
			return false;
		}
	}
	// This also catches a space's static body given as A with no B: the substitute is then that
	// same body. Joined to itself, a body would be entered under both index 0 and index 1 of one
	// map.
	if (r_body_A == r_body_B) {
		report_error(p_function, __FILE__, __LINE__, "Condition \"body_A == body_B\" is true. Returned: RID()");
		return false;
	}
	return true;
}

// Gives a newly built joint its handle. The constructor has already entered it in both bodies'
// maps, where body_set_space and _detach_joints recognise joints by handle, so the handle has to
// be set before the lock is released.
RID PhysicsServerSW::_make_joint(JointSW *p_joint) {
	// Creation adds no exception between the bodies, so the flag says what is true: they
	// keep colliding until collisions are disabled.
	p_joint->disable_collisions_between_bodies(false);
	RID rid = joint_owner.make_rid(p_joint);
	p_joint->set_self(rid);
	return rid;
}

RID PhysicsServerSW::joint_create_pin(RID p_body_A, const Vector3 &p_local_A, RID p_body_B, const Vector3 &p_local_B) {
	ServerLock lock;
	BodySW *body_A;
	BodySW *body_B;
	if (!_joint_bodies("joint_create_pin", p_body_A, p_body_B, body_A, body_B)) {
		return RID();
	}
	// The joint is built only after both bodies have been found, because its constructor uses both
	// pointers right away to register itself.
	return _make_joint(new_object<PinJointSW>(body_A, p_local_A, body_B, p_local_B));
}

// Joints of all kinds share one table, so the type is compared before the static_cast, which
// checks nothing itself. The typed setters and getters below follow the same pattern, with the
// getters returning 0, false or a zero vector on failure.
void PhysicsServerSW::pin_joint_set_param(RID p_joint, PinJointParam p_param, real_t p_value) {
	ServerLock lock;
	JointSW *joint = joint_owner.get(p_joint);
	ERR_FAIL_COND(!joint);
	ERR_FAIL_COND(joint->get_type() != JOINT_PIN);
	static_cast<PinJointSW *>(joint)->set_param(p_param, p_value);
}

real_t PhysicsServerSW::pin_joint_get_param(RID p_joint, PinJointParam p_param) const {
	ServerLock lock;
	const JointSW *joint = joint_owner.get(p_joint);
	ERR_FAIL_COND_V(!joint, 0);
	ERR_FAIL_COND_V(joint->get_type() != JOINT_PIN, 0);
	return static_cast<const PinJointSW *>(joint)->get_param(p_param);
}

void PhysicsServerSW::pin_joint_set_local_a(RID p_joint, const Vector3 &p_A) {
	ServerLock lock;
	JointSW *joint = joint_owner.get(p_joint);
	ERR_FAIL_COND(!joint);
	ERR_FAIL_COND(joint->get_type() != JOINT_PIN);
	// Moves the pivot in body A's local space. The joint works out the world pivot from it in each
	// setup and solve, so nothing else needs refreshing.
	static_cast<PinJointSW *>(joint)->set_local_a(p_A);
}

Vector3 PhysicsServerSW::pin_joint_get_local_a(RID p_joint) const {
	ServerLock lock;
	const JointSW *joint = joint_owner.get(p_joint);
	ERR_FAIL_COND_V(!joint, Vector3());
	ERR_FAIL_COND_V(joint->get_type() != JOINT_PIN, Vector3());
	return static_cast<const PinJointSW *>(joint)->get_local_a();
}

void PhysicsServerSW::pin_joint_set_local_b(RID p_joint, const Vector3 &p_B) {
	ServerLock lock;
	JointSW *joint = joint_owner.get(p_joint);
	ERR_FAIL_COND(!joint);
	ERR_FAIL_COND(joint->get_type() != JOINT_PIN);
	static_cast<PinJointSW *>(joint)->set_local_b(p_B);
}

Vector3 PhysicsServerSW::pin_joint_get_local_b(RID p_joint) const {
	ServerLock lock;
	const JointSW *joint = joint_owner.get(p_joint);
	ERR_FAIL_COND_V(!joint, Vector3());
	ERR_FAIL_COND_V(joint->get_type() != JOINT_PIN, Vector3());
	return static_cast<const PinJointSW *>(joint)->get_local_b();
}

RID PhysicsServerSW::joint_create_hinge(RID p_body_A, const Transform &p_hinge_A, RID p_body_B, const Transform &p_hinge_B) {
	ServerLock lock;
	BodySW *body_A;
	BodySW *body_B;
	if (!_joint_bodies("joint_create_hinge", p_body_A, p_body_B, body_A, body_B)) {
		return RID();
	}
	// The two transforms are the hinge's frames, one for each body, passed after both bodies. The
	// overload below starts from a pivot and an axis per body instead.
	return _make_joint(new_object<HingeJointSW>(body_A, body_B, p_hinge_A, p_hinge_B));
}

RID PhysicsServerSW::joint_create_hinge_simple(RID p_body_A, const Vector3 &p_pivot_A, const Vector3 &p_axis_A, RID p_body_B, const Vector3 &p_pivot_B, const Vector3 &p_axis_B) {
	ServerLock lock;
	BodySW *body_A;
	BodySW *body_B;
	if (!_joint_bodies("joint_create_hinge_simple", p_body_A, p_body_B, body_A, body_B)) {
		return RID();
	}
	// The constructor wants both pivots and then both axes, while this call lists pivot and axis
	// body by body. All four are Vector3, so a wrong order would compile silently.
	return _make_joint(new_object<HingeJointSW>(body_A, body_B, p_pivot_A, p_pivot_B, p_axis_A, p_axis_B));
}

void PhysicsServerSW::hinge_joint_set_param(RID p_joint, HingeJointParam p_param, real_t p_value) {
	ServerLock lock;
	JointSW *joint = joint_owner.get(p_joint);
	ERR_FAIL_COND(!joint);
	ERR_FAIL_COND(joint->get_type() != JOINT_HINGE);
	static_cast<HingeJointSW *>(joint)->set_param(p_param, p_value);
}

real_t PhysicsServerSW::hinge_joint_get_param(RID p_joint, HingeJointParam p_param) const {
	ServerLock lock;
	const JointSW *joint = joint_owner.get(p_joint);
	ERR_FAIL_COND_V(!joint, 0);
	ERR_FAIL_COND_V(joint->get_type() != JOINT_HINGE, 0);
	return static_cast<const HingeJointSW *>(joint)->get_param(p_param);
}

void PhysicsServerSW::hinge_joint_set_flag(RID p_joint, HingeJointFlag p_flag, bool p_value) {
	ServerLock lock;
	JointSW *joint = joint_owner.get(p_joint);
	ERR_FAIL_COND(!joint);
	ERR_FAIL_COND(joint->get_type() != JOINT_HINGE);
	// Flags are on/off switches kept apart from the numeric parameters, with a setter and getter
	// of their own.
	static_cast<HingeJointSW *>(joint)->set_flag(p_flag, p_value);
}

bool PhysicsServerSW::hinge_joint_get_flag(RID p_joint, HingeJointFlag p_flag) const {
	ServerLock lock;
	const JointSW *joint = joint_owner.get(p_joint);
	ERR_FAIL_COND_V(!joint, false);
	ERR_FAIL_COND_V(joint->get_type() != JOINT_HINGE, false);
	return static_cast<const HingeJointSW *>(joint)->get_flag(p_flag);
}

RID PhysicsServerSW::joint_create_slider(RID p_body_A, const Transform &p_local_frame_A, RID p_body_B, const Transform &p_local_frame_B) {
	ServerLock lock;
	BodySW *body_A;
	BodySW *body_B;
	if (!_joint_bodies("joint_create_slider", p_body_A, p_body_B, body_A, body_B)) {
		return RID();
	}
	// Each frame is relative to its own body. The joint slides along the first axis of frame A, so
	// that frame's orientation decides the direction of travel.
	return _make_joint(new_object<SliderJointSW>(body_A, body_B, p_local_frame_A, p_local_frame_B));
}

void PhysicsServerSW::slider_joint_set_param(RID p_joint, SliderJointParam p_param, real_t p_value) {
	ServerLock lock;
	JointSW *joint = joint_owner.get(p_joint);
	ERR_FAIL_COND(!joint);
	ERR_FAIL_COND(joint->get_type() != JOINT_SLIDER);
	static_cast<SliderJointSW *>(joint)->set_param(p_param, p_value);
}

real_t PhysicsServerSW::slider_joint_get_param(RID p_joint, SliderJointParam p_param) const {
	ServerLock lock;
	const JointSW *joint = joint_owner.get(p_joint);
	ERR_FAIL_COND_V(!joint, 0);
	ERR_FAIL_COND_V(joint->get_type() != JOINT_SLIDER, 0);
	return static_cast<const SliderJointSW *>(joint)->get_param(p_param);
}

RID PhysicsServerSW::joint_create_cone_twist(RID p_body_A, const Transform &p_local_frame_A, RID p_body_B, const Transform &p_local_frame_B) {
	ServerLock lock;
	BodySW *body_A;
	BodySW *body_B;
	if (!_joint_bodies("joint_create_cone_twist", p_body_A, p_body_B, body_A, body_B)) {
		return RID();
	}
	// Frames again belong to one body each; with no body B given, p_local_frame_B is relative to
	// the space's static body.
	return _make_joint(new_object<ConeTwistJointSW>(body_A, body_B, p_local_frame_A, p_local_frame_B));
}

void PhysicsServerSW::cone_twist_joint_set_param(RID p_joint, ConeTwistJointParam p_param, real_t p_value) {
	ServerLock lock;
	JointSW *joint = joint_owner.get(p_joint);
	ERR_FAIL_COND(!joint);
	ERR_FAIL_COND(joint->get_type() != JOINT_CONE_TWIST);
	// Reached only for a joint that reports JOINT_CONE_TWIST, which is what makes the downcast
	// valid.
	static_cast<ConeTwistJointSW *>(joint)->set_param(p_param, p_value);
}

real_t PhysicsServerSW::cone_twist_joint_get_param(RID p_joint, ConeTwistJointParam p_param) const {
	ServerLock lock;
	const JointSW *joint = joint_owner.get(p_joint);
	ERR_FAIL_COND_V(!joint, 0);
	ERR_FAIL_COND_V(joint->get_type() != JOINT_CONE_TWIST, 0);
	return static_cast<const ConeTwistJointSW *>(joint)->get_param(p_param);
}

RID PhysicsServerSW::joint_create_generic_6dof(RID p_body_A, const Transform &p_local_frame_A, RID p_body_B, const Transform &p_local_frame_B) {
	ServerLock lock;
	BodySW *body_A;
	BodySW *body_B;
	if (!_joint_bodies("joint_create_generic_6dof", p_body_A, p_body_B, body_A, body_B)) {
		return RID();
	}
	return _make_joint(new_object<Generic6DOFJointSW>(body_A, body_B, p_local_frame_A, p_local_frame_B));
}

void PhysicsServerSW::generic_6dof_joint_set_param(RID p_joint, Vector3::Axis p_axis, G6DOFJointAxisParam p_param, real_t p_value) {
	ServerLock lock;
	JointSW *joint = joint_owner.get(p_joint);
	ERR_FAIL_COND(!joint);
	ERR_FAIL_COND(joint->get_type() != JOINT_6DOF);
	// Parameters are addressed by axis: a call changes one value on one axis, so setting the same
	// limit on all three takes three calls.
	static_cast<Generic6DOFJointSW *>(joint)->set_param(p_axis, p_param, p_value);
}

real_t PhysicsServerSW::generic_6dof_joint_get_param(RID p_joint, Vector3::Axis p_axis, G6DOFJointAxisParam p_param) {
	ServerLock lock;
	const JointSW *joint = joint_owner.get(p_joint);
	ERR_FAIL_COND_V(!joint, 0);
	ERR_FAIL_COND_V(joint->get_type() != JOINT_6DOF, 0);
	return static_cast<const Generic6DOFJointSW *>(joint)->get_param(p_axis, p_param);
}

void PhysicsServerSW::generic_6dof_joint_set_flag(RID p_joint, Vector3::Axis p_axis, G6DOFJointAxisFlag p_flag, bool p_enable) {
	ServerLock lock;
	JointSW *joint = joint_owner.get(p_joint);
	ERR_FAIL_COND(!joint);
	ERR_FAIL_COND(joint->get_type() != JOINT_6DOF);
	// Like the parameters, flags are held for each axis separately.
	static_cast<Generic6DOFJointSW *>(joint)->set_flag(p_axis, p_flag, p_enable);
}

bool PhysicsServerSW::generic_6dof_joint_get_flag(RID p_joint, Vector3::Axis p_axis, G6DOFJointAxisFlag p_flag) {
	ServerLock lock;
	const JointSW *joint = joint_owner.get(p_joint);
	ERR_FAIL_COND_V(!joint, false);
	ERR_FAIL_COND_V(joint->get_type() != JOINT_6DOF, false);
	return static_cast<const Generic6DOFJointSW *>(joint)->get_flag(p_axis, p_flag);
}

// ---- Handles ----

void PhysicsServerSW::_detach_joints(BodySW *p_body) {
	// Once out of its space the body takes part only in joints. Each loses the body and
	// leaves the other's map too, so no island walk reaches it; its handle stays valid
	// until it is freed.
	while (!p_body->get_constraint_map().empty()) {
		// Read anew each round, because both branches below take this entry out of the map; the
		// loop ends only because they do.
		ConstraintSW *constraint = p_body->get_constraint_map().front()->key();
		JointSW *joint = joint_owner.get(constraint->get_self());
		if (joint && static_cast<ConstraintSW *>(joint) == constraint) {
			// Leads through unregister_from_bodies, which removes the joint from both maps, and
			// then clears its body pointers. Later setups return false without touching a body.
			joint->detach_body(p_body);
		} else {
			// A constraint that is no joint is just dropped from this body's map and not
			// destroyed.
			p_body->remove_constraint(constraint);
		}
	}
}

// Frees an object of any kind. The handle is tried against each table in turn, and the object is
// cut loose from everything that points to it before its handle and then its memory go. Freeing a
// space leaves the other bodies and areas in it alive, without a space.
void PhysicsServerSW::free_rid(RID p_rid) {
	ServerLock lock;
	// Queued shape updates run while all the objects involved still exist.
	flush_pending_shape_updates();

	if (ShapeSW *shape = shape_owner.get(p_rid)) {
		// A shape may be used by several bodies and areas. Each owner drops it, which also takes
		// the owner out of this map, so the loop ends when nobody uses the shape any more.
		while (!shape->get_owners().empty()) {
			ShapeOwnerSW *owner = shape->get_owners().front()->key();
			owner->remove_shape(shape);
		}
		shape_owner.free(p_rid);
		free_object(shape);
	} else if (BodySW *body = body_owner.get(p_rid)) {
		// Called on the body directly, not through body_set_space, which would put the joints
		// back. It precedes _detach_joints, which expects the pairs of the space to be gone.
		body->set_space(nullptr);
		_detach_joints(body);
		while (body->get_shape_count()) {
			body->remove_shape(0);
		}
		body_owner.free(p_rid);
		free_object(body);
	} else if (AreaSW *area = area_owner.get(p_rid)) {
		// Leaving the space comes first, so that removing the shapes afterwards concerns the area
		// alone.
		area->set_space(nullptr);
		while (area->get_shape_count()) {
			area->remove_shape(0);
		}
		area_owner.free(p_rid);
		free_object(area);
	} else if (SpaceSW *space = space_owner.get(p_rid)) {
		// set_space(nullptr) takes the object off the space's list, which lets the loop end. The
		// default area and the static body leave here as well, and are freed by handle further
		// down.
		while (!space->get_objects().empty()) {
			CollisionObjectSW *object = space->get_objects().front()->get();
			object->set_space(nullptr);
		}
		// Leaving queued the removal reports of the areas' monitors; with the space gone
		// they have nowhere to be delivered, and the areas must not stay linked to it.
		while (IntrusiveList<AreaSW> *first = space->get_monitor_query_list().first()) {
			space->get_monitor_query_list().remove(first);
		}
		while (IntrusiveList<AreaSW> *first = space->get_moved_area_list().first()) {
			space->get_moved_area_list().remove(first);
		}
		// Must happen before the space is destroyed: step walks this set, and flush_queries
		// consults it after a callback to learn whether the space may still be touched.
		active_spaces.erase(space);
		// Both handles are read from the space, so these calls come before it is freed. Freeing
		// the static body detaches the joints that were tied to the world through it; they keep
		// valid handles but no longer act.
		free_rid(space->get_default_area()->get_self());
		free_rid(space->get_static_global_body());
		space_owner.free(p_rid);
		free_object(space);
	} else if (JointSW *joint = joint_owner.get(p_rid)) {
		// The collision exceptions the joint may have added stay.
		joint->unregister_from_bodies();
		joint_owner.free(p_rid);
		free_object(joint);
	} else {
		// Also reached when a handle is freed twice, as its table no longer knows it.
		report_error("free", __FILE__, __LINE__, "Method failed.");
	}
}

// ---- Life cycle and stepping ----

void PhysicsServerSW::set_active(bool p_active) {
	ServerLock lock;
	// A server made inactive skips step and flush_queries entirely, while calls on handles still
	// work. Queued callbacks stay queued meanwhile.
	active = p_active;
}

void PhysicsServerSW::init() {
	ServerLock lock;
	// The number of iterations handed to the stepper for each space in each step.
	iterations = 8;
	// Holds until the first active step stores its real length.
	last_step = 0.001;
	stepper = new_object<StepSW>();
}

// Advances the active spaces by p_step, then leaves the callbacks for flush_queries. An inactive
// server returns before touching anything, so the counters keep the values of the last active
// step.
void PhysicsServerSW::step(float p_step) {
	ServerLock lock;
	if (!active) {
		return;
	}
	// The simulation must start from current shapes, so queued changes are applied before any
	// space is stepped.
	flush_pending_shape_updates();

	last_step = p_step;
	// Set before the spaces run, so that body states report the length of this step and not of the
	// one before.
	direct_states.set_step(p_step);
	// The counters describe a single step, so they restart at 0 and add up over the active spaces:
	// two spaces with 3 and 2 islands give 5. They are cleared before the stepper check, so a step
	// without init leaves them at 0.
	island_count = 0;
	active_objects = 0;
	collision_pairs = 0;
	ERR_FAIL_COND_MSG(!stepper, "The server steps only between init and finish.");
	for (const Set<const SpaceSW *>::Element *E = active_spaces.front(); E; E = E->next()) {
		// The set stores const pointers, which lets const methods search it; the spaces themselves
		// are not const, so the cast is valid.
		SpaceSW *space = const_cast<SpaceSW *>(E->get());
		stepper->step(space, p_step, iterations);
		island_count += space->get_island_count();
		active_objects += space->get_active_objects();
		collision_pairs += space->get_collision_pairs();
	}
}

// Delivers what the steps have queued: body state callbacks first, then area monitors, one space
// after another. User code runs inside the loops and may free objects or spaces, so each loop
// fetches the head of its list again and checks the space after each call.
void PhysicsServerSW::flush_queries() {
	ServerLock lock;
	if (!active) {
		return;
	}
	// Turned on for the duration of the callbacks; the calls that disable shapes or change
	// monitorable check it. The return above comes earlier, so an inactive server cannot leave it
	// on.
	flushing_queries = true;
	OS *os = OS::get_singleton();
	// Start of the time reported to the profiler at the end; without an OS object both readings
	// are 0 and so is the difference.
	const uint64_t time_beg = os ? os->get_ticks_usec() : 0;

	// A callback may free a space or change which are active: the walk goes over a copy
	// and skips any space that is no longer active when its turn comes.
	Vector<const SpaceSW *> spaces;
	for (const Set<const SpaceSW *>::Element *E = active_spaces.front(); E; E = E->next()) {
		spaces.push_back(E->get());
	}
	for (int i = 0; i < spaces.size(); i++) {
		if (!active_spaces.has(spaces[i])) {
			continue;
		}
		SpaceSW *space = const_cast<SpaceSW *>(spaces[i]);
		IntrusiveList<BodySW>::List &state_query_list = space->get_state_query_list();
		bool freed = false;
		while (IntrusiveList<BodySW> *first = state_query_list.first()) {
			BodySW *body = first->self();
			// Unlinked before the callback runs: the callback may free the body, after which its
			// list entry must not be touched. A body queued again in the meantime is picked up by
			// this same loop.
			state_query_list.remove(first);
			body->call_queries(direct_states);
			// The list lives inside the space, so after a callback the space must be known to be
			// active before the loop looks at the list again. Testing membership compares the
			// pointer and does not follow it.
			if (!active_spaces.has(space)) {
				freed = true; // Or made inactive: its lists wait for its next flush.
				break;
			}
		}
		// The area list belongs to the same space, so it is skipped as well.
		if (freed) {
			continue;
		}
		// The area queued last is at the front, and is flushed first.
		IntrusiveList<AreaSW>::List &monitor_query_list = space->get_monitor_query_list();
		while (IntrusiveList<AreaSW> *first = monitor_query_list.first()) {
			AreaSW *area = first->self();
			// Unlinked before the call for the same reason as the bodies above.
			monitor_query_list.remove(first);
			area->call_queries();
			// Leaving the inner loop is enough here, as nothing after it in this round uses the
			// space.
			if (!active_spaces.has(space)) {
				break;
			}
		}
	}

	// Cleared before the profiling part, which runs no callbacks of bodies or areas.
	flushing_queries = false;

	ScriptDebugger *debugger = ScriptDebugger::get_singleton();
	if (debugger && debugger->is_profiling()) {
		// Sums each phase over the active spaces; the empty braces start the totals at 0.
		uint64_t total_time[SpaceSW::ELAPSED_TIME_MAX] = {};
		// The names are matched to the times by position, so their order has to follow
		// SpaceSW::ElapsedTime. A new phase needs its name at the same index.
		static const char *const time_name[SpaceSW::ELAPSED_TIME_MAX] = { "integrate_forces", "generate_islands",
			"setup_constraints", "solve_constraints", "integrate_velocities" };
		for (const Set<const SpaceSW *>::Element *E = active_spaces.front(); E; E = E->next()) {
			for (int i = 0; i < SpaceSW::ELAPSED_TIME_MAX; i++) {
				total_time[i] += E->get()->get_elapsed_time(SpaceSW::ElapsedTime(i));
			}
		}
		Array values;
		values.resize(SpaceSW::ELAPSED_TIME_MAX * 2);
		for (int i = 0; i < SpaceSW::ELAPSED_TIME_MAX; i++) {
			// Name and time alternate in the flat array: phase 1 has its name at index 2 and its
			// time at index 3.
			values[i * 2 + 0] = String(time_name[i]);
			// Microseconds become seconds: a total of 2500 is reported as 0.0025.
			values[i * 2 + 1] = double(total_time[i]) / 1000000.0;
		}
		// Appended as one more name and time pair, so a reader can go through the whole array two
		// entries at a time.
		values.push_back(String("flush_queries"));
		const uint64_t time_end = os ? os->get_ticks_usec() : 0;
		values.push_back(double(time_end - time_beg) / 1000000.0);
		debugger->add_profiling_frame_data(StringName("physics"), values);
	}
}

// Undoes init. The pointer is cleared after freeing, so a second call is harmless, which the
// destructor relies on when it calls this once more. Spaces and bodies stay until they are freed.
void PhysicsServerSW::finish() {
	ServerLock lock;
	if (stepper) {
		free_object(stepper);
		stepper = nullptr;
	}
	direct_states.clear();
}

bool PhysicsServerSW::is_flushing_queries() const {
	ServerLock lock;
	return flushing_queries;
}

// Answers with the totals of the last step, not with live counts: freeing a body changes nothing
// here until the next step.
int PhysicsServerSW::get_process_info(ProcessInfo p_info) {
	ServerLock lock;
	switch (p_info) {
		case INFO_ACTIVE_OBJECTS:
			return active_objects;
		case INFO_COLLISION_PAIRS:
			return collision_pairs;
		case INFO_ISLAND_COUNT:
			return island_count;
	}
	return 0;
}

uint64_t PhysicsServerSW::get_step_counter() const {
	ServerLock lock;
	// Without a stepper, so before init and after finish, the answer is 0.
	return stepper ? stepper->get_step_counter() : 0;
}

// Chooses the broad phase for the spaces to come and claims the singleton if it is free. Without
// project settings, or without this entry in them, use_bvh keeps its initial value.
PhysicsServerSW::PhysicsServerSW() {
	ProjectSettings *settings = ProjectSettings::get_singleton();
	if (settings && settings->has_setting("physics/3d/zarvo_physics/use_bvh")) {
		// Anything but false or zero chooses the bounding-volume tree.
		use_bvh = !settings->get_setting("physics/3d/zarvo_physics/use_bvh").is_zero();
	}
	// A static hook shared by the whole program, so it has to be set before the first space is
	// created; a later server's choice replaces it.
	BroadPhaseSW::create_function = use_bvh ? create_broad_phase_bvh : create_broad_phase_octree;
	// The first server keeps the place even when others are made afterwards.
	if (!singleton_sw) {
		singleton_sw = this;
	}
}

PhysicsServerSW::~PhysicsServerSW() {
	// What callers left alive goes with the server. Joints go first, out of their
	// bodies' maps; then spaces, emptied of their objects; then bodies and areas, which
	// by then hold shapes only; then the shapes.
	joint_owner.free_all([](JointSW *p_joint) {
		// The bodies are still alive at this point, so the joint can take itself out of their
		// maps; once they were freed its pointers would lead nowhere.
		p_joint->unregister_from_bodies();
		free_object(p_joint);
	});
	space_owner.free_all([](SpaceSW *p_space) {
		while (!p_space->get_objects().empty()) {
			// Objects only leave the space here. That includes its default area and static body,
			// which sit in the ordinary tables and are destroyed with the others below.
			p_space->get_objects().front()->get()->set_space(nullptr);
		}
		free_object(p_space);
	});
	// Serves bodies and areas alike, since both are collision objects and the loop needs nothing
	// but their shapes.
	auto free_collision_object = [](CollisionObjectSW *p_object) {
		while (p_object->get_shape_count()) {
			p_object->remove_shape(0);
		}
		free_object(p_object);
	};
	body_owner.free_all(free_collision_object);
	area_owner.free_all(free_collision_object);
	// Last, because removing a shape from its owner above still needs the shape to exist.
	shape_owner.free_all([](ShapeSW *p_shape) { free_object(p_shape); });
	// Objects still queued outlive the server: they must not find its list.
	while (IntrusiveList<CollisionObjectSW> *first = pending_shape_update_list.first()) {
		// Just unlinked, without running shape_changed: there is no simulation left to bring up to
		// date.
		pending_shape_update_list.remove(first);
	}
	// Releases the stepper if the owner of the server did not call finish itself.
	finish();
	// A server that never became the singleton must not clear the pointer to the one that did.
	if (singleton_sw == this) {
		singleton_sw = nullptr;
	}
}
