/*
 * Wraps one Bullet rigid body for the physics server and offers a locked view of it through the
 * direct body state. Mode, mass, shape and space are tied together: the mode decides flags and
 * mass, the inertia needs the built shape, and a change ends in reload_in_space. Area, damping and
 * gravity changes mark space_override_dirty, and dispatch_callbacks works out the totals later.
 * Contacts are added after on_contact_pass_start, which swaps two trace lists so that a pass can
 * be compared with the one before.
 */
#include "modules/bullet/rigid_body_bullet.h"

#include <BulletCollision/CollisionShapes/btCollisionShape.h>
#include <BulletCollision/CollisionShapes/btConvexShape.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

#include "core/error_macros.h"
#include "modules/bullet/area_bullet.h"
#include "modules/bullet/bullet_physics_server.h"
#include "modules/bullet/bullet_types_converter.h"
#include "modules/bullet/space_bullet.h"
#include "servers/server_lock.h"

// Bullet's activation states.
static const int ACTIVE_TAG_STATE = 1;
static const int ISLAND_SLEEPING_STATE = 2;
// Only a request: Bullet puts the body to sleep later, together with its island, so is_active
// still answers true in this state.
static const int WANTS_DEACTIVATION_STATE = 3;
// Bullet's setActivationState does not leave this state or the next one; only forceActivationState
// does. That is why mode and can-sleep changes use the forcing call.
static const int DISABLE_DEACTIVATION_STATE = 4;
static const int DISABLE_SIMULATION_STATE = 5;

// ---------------------------------------------------------------------------------------
// The direct body state

// A state whose body was freed answers nothing rather than read freed memory.
#define BODY_OR_RETURN(m_value) ERR_FAIL_COND_V_MSG(!body, m_value, "The direct state points at no body.")
#define BODY_OR_FAIL() ERR_FAIL_COND_MSG(!body, "The direct state points at no body.")

// The gravity is the acceleration last given to Bullet, with the areas and the body's gravity
// scale already worked in. As in the methods below, the lock is taken before the body is tested,
// so that the test and the read it guards stay together.
Vector3 BulletPhysicsDirectBodyState::get_total_gravity() const {
	ServerLock lock;
	BODY_OR_RETURN(Vector3());
	return from_bullet(body->get_bt_body()->getGravity());
}

real_t BulletPhysicsDirectBodyState::get_total_angular_damp() const {
	ServerLock lock;
	BODY_OR_RETURN(0);
	return body->get_bt_body()->getAngularDamping();
}

real_t BulletPhysicsDirectBodyState::get_total_linear_damp() const {
	ServerLock lock;
	BODY_OR_RETURN(0);
	return body->get_bt_body()->getLinearDamping();
}

Vector3 BulletPhysicsDirectBodyState::get_center_of_mass() const {
	ServerLock lock;
	BODY_OR_RETURN(Vector3());
	return from_bullet(body->get_bt_body()->getCenterOfMassPosition());
}

real_t BulletPhysicsDirectBodyState::get_inverse_mass() const {
	ServerLock lock;
	BODY_OR_RETURN(0);
	return body->get_bt_body()->getInvMass();
}

// The inertia comes from the built shape: a pending build is done first.
Vector3 BulletPhysicsDirectBodyState::get_inverse_inertia() const {
	ServerLock lock;
	BODY_OR_RETURN(Vector3());
	body->flush_shapes();
	return from_bullet(body->get_bt_body()->getInvInertiaDiagLocal());
}

Basis BulletPhysicsDirectBodyState::get_inverse_inertia_tensor() const {
	ServerLock lock;
	BODY_OR_RETURN(Basis());
	// The world-space tensor depends on the shape too, so pending builds are finished here as
	// well.
	body->flush_shapes();
	return from_bullet(body->get_bt_body()->getInvInertiaTensorWorld());
}

void BulletPhysicsDirectBodyState::set_linear_velocity(const Vector3 &p_velocity) {
	ServerLock lock;
	BODY_OR_FAIL();
	body->set_linear_velocity(p_velocity);
}

Vector3 BulletPhysicsDirectBodyState::get_linear_velocity() const {
	ServerLock lock;
	BODY_OR_RETURN(Vector3());
	return body->get_linear_velocity();
}

void BulletPhysicsDirectBodyState::set_angular_velocity(const Vector3 &p_velocity) {
	ServerLock lock;
	BODY_OR_FAIL();
	body->set_angular_velocity(p_velocity);
}

Vector3 BulletPhysicsDirectBodyState::get_angular_velocity() const {
	ServerLock lock;
	BODY_OR_RETURN(Vector3());
	return body->get_angular_velocity();
}

void BulletPhysicsDirectBodyState::set_transform(const Transform &p_transform) {
	ServerLock lock;
	BODY_OR_FAIL();
	body->set_transform(p_transform);
}

Transform BulletPhysicsDirectBodyState::get_transform() const {
	ServerLock lock;
	BODY_OR_RETURN(Transform());
	return body->get_transform();
}

void BulletPhysicsDirectBodyState::add_central_force(const Vector3 &p_force) {
	ServerLock lock;
	BODY_OR_FAIL();
	body->apply_central_force(p_force);
}

void BulletPhysicsDirectBodyState::add_force(const Vector3 &p_force, const Vector3 &p_position) {
	ServerLock lock;
	BODY_OR_FAIL();
	body->apply_force(p_force, p_position);
}

void BulletPhysicsDirectBodyState::add_torque(const Vector3 &p_torque) {
	ServerLock lock;
	BODY_OR_FAIL();
	body->apply_torque(p_torque);
}

void BulletPhysicsDirectBodyState::apply_central_impulse(const Vector3 &p_impulse) {
	ServerLock lock;
	BODY_OR_FAIL();
	body->apply_central_impulse(p_impulse);
}

void BulletPhysicsDirectBodyState::apply_impulse(const Vector3 &p_position, const Vector3 &p_impulse) {
	ServerLock lock;
	BODY_OR_FAIL();
	body->apply_impulse(p_position, p_impulse);
}

void BulletPhysicsDirectBodyState::apply_torque_impulse(const Vector3 &p_impulse) {
	ServerLock lock;
	BODY_OR_FAIL();
	body->apply_torque_impulse(p_impulse);
}

// Putting to sleep is a request that set_activation may pass over, for example for a body that is
// not allowed to sleep. is_sleeping may therefore still answer false right after it.
void BulletPhysicsDirectBodyState::set_sleep_state(bool p_sleep) {
	ServerLock lock;
	BODY_OR_FAIL();
	body->set_activation(!p_sleep);
}

bool BulletPhysicsDirectBodyState::is_sleeping() const {
	ServerLock lock;
	BODY_OR_RETURN(false);
	// Static and kinematic bodies are given the disabled-simulation state by apply_mass, so they
	// read as sleeping here.
	return !body->is_active();
}

int BulletPhysicsDirectBodyState::get_contact_count() const {
	ServerLock lock;
	BODY_OR_RETURN(0);
	return body->get_contact_count();
}

// Each getter answers its default for an index outside the contacts of the last pass:
// the records past the count hold an earlier pass's contacts.
#define CONTACT_OR(m_default)                                                   \
	const RigidBodyBullet::ContactRecord *c = body->get_contact(p_contact_idx); \
	if (!c) {                                                                   \
		return m_default;                                                       \
	}

Vector3 BulletPhysicsDirectBodyState::get_contact_local_position(int p_contact_idx) const {
	ServerLock lock;
	CONTACT_OR(Vector3());
	return c->local_position;
}

Vector3 BulletPhysicsDirectBodyState::get_contact_local_normal(int p_contact_idx) const {
	ServerLock lock;
	CONTACT_OR(Vector3());
	return c->normal;
}

real_t BulletPhysicsDirectBodyState::get_contact_impulse(int p_contact_idx) const {
	ServerLock lock;
	CONTACT_OR(0);
	return c->impulse;
}

int BulletPhysicsDirectBodyState::get_contact_local_shape(int p_contact_idx) const {
	ServerLock lock;
	CONTACT_OR(0);
	return c->local_shape;
}

RID BulletPhysicsDirectBodyState::get_contact_collider(int p_contact_idx) const {
	ServerLock lock;
	BODY_OR_RETURN(RID());
	CONTACT_OR(RID());
	return c->other_body->get_self();
}

Vector3 BulletPhysicsDirectBodyState::get_contact_collider_position(int p_contact_idx) const {
	ServerLock lock;
	CONTACT_OR(Vector3());
	return c->world_position;
}

ObjectID BulletPhysicsDirectBodyState::get_contact_collider_id(int p_contact_idx) const {
	ServerLock lock;
	BODY_OR_RETURN(ObjectID());
	CONTACT_OR(0);
	return c->other_body->get_instance_id();
}

int BulletPhysicsDirectBodyState::get_contact_collider_shape(int p_contact_idx) const {
	ServerLock lock;
	CONTACT_OR(0);
	return c->other_shape;
}

Vector3 BulletPhysicsDirectBodyState::get_contact_collider_velocity_at_position(int p_contact_idx) const {
	ServerLock lock;
	BODY_OR_RETURN(Vector3());
	CONTACT_OR(Vector3());
	return from_bullet(c->other_body->get_bt_body()->getVelocityInLocalPoint(to_bullet(c->local_position)));
}

#undef CONTACT_OR

real_t BulletPhysicsDirectBodyState::get_step() const {
	ServerLock lock;
	return step_delta;
}

PhysicsDirectSpaceState *BulletPhysicsDirectBodyState::get_space_state() {
	ServerLock lock;
	BODY_OR_RETURN(nullptr);
	SpaceBullet *space = body->get_space();
	// A body outside any space has no space state to give, so callers must be ready for null.
	return space ? space->get_direct_state() : nullptr;
}

// ---------------------------------------------------------------------------------------
// Motion state and kinematic shapes

void ZarvoMotionState::setWorldTransform(const btTransform &p_transform) {
	current_transform = p_transform;
	owner->notify_transform_changed();
}

// The set owns its built shapes. They are freed before the array is cleared, and the new array has
// one entry for each of the owner's shape slots.
void KinematicShapeSet::delete_shapes(int p_new_size) {
	for (int i = shapes.size() - 1; i >= 0; i--) {
		delete shapes[i].shape;
	}
	shapes.clear();
	shapes.resize(p_new_size);
}

// Builds a separate copy of each enabled shape with the safe margin added. Entries match the
// owner's slots by index, so a disabled or unsupported slot keeps its place without a built shape,
// and code walking the set must allow for that.
void KinematicShapeSet::copy_all_owner_shapes() {
	const Vector<RigidCollisionObjectBullet::ShapeSlot> &slots = owner->get_shape_slots();
	const int n = slots.size();
	delete_shapes(n);
	const btVector3 body_scale = to_bullet(owner->get_body_scale());
	KinematicShape *out = shapes.ptrw();
	for (int i = n - 1; i >= 0; i--) {
		const RigidCollisionObjectBullet::ShapeSlot &slot = slots[i];
		if (!slot.enabled) {
			continue;
		}
		out[i].transform = slot.transform;
		// Only the offset is scaled here; the shape's own size gets the body scale and the slot
		// scale in the build call below.
		out[i].transform.getOrigin() *= body_scale;
		switch (slot.shape->get_type()) {
			case PhysicsServer::SHAPE_RAY:
			case PhysicsServer::SHAPE_SPHERE:
			case PhysicsServer::SHAPE_BOX:
			case PhysicsServer::SHAPE_CAPSULE:
			case PhysicsServer::SHAPE_CYLINDER:
			case PhysicsServer::SHAPE_CONVEX_POLYGON:
				// The cast holds because the cases above are limited to shape types that Bullet
				// builds as convex shapes.
				out[i].shape = static_cast<btConvexShape *>(slot.shape->build_bullet_shape(body_scale * slot.scale, safe_margin));
				break;
			default:
				WARN_PRINT("This shape is not supported to be kinematic!");
				break;
		}
	}
}

// ---------------------------------------------------------------------------------------
// The body

RigidBodyBullet::RigidBodyBullet() :
		RigidCollisionObjectBullet(KIND_RIGID_BODY) {
	// The motion state comes first because Bullet's body constructor already reads its starting
	// transform from it.
	motion_state = new ZarvoMotionState(this);
	btRigidBody::btRigidBodyConstructionInfo info(mass, motion_state, nullptr, btVector3(0, 0, 0));
	bt_body = new btRigidBody(info);
	bt_object = bt_body;
	// Bullet's own start threshold would read as CCD on.
	set_ccd_enabled(false);
	// This needs bt_body, and it applies the CCD setting again from what Bullet holds. CCD must
	// therefore have been switched off before this call, or it would be carried on as enabled.
	rebuild_shapes();
	setup_bullet_object(bt_body);
	set_mode(PhysicsServer::BODY_MODE_RIGID);
	apply_axis_locks();
	bt_body->setSleepingThresholds(0.2f, 0.2f);
}

RigidBodyBullet::~RigidBodyBullet() {
	// No direct state keeps reading a freed body.
	DirectBodyStates<BulletPhysicsDirectBodyState>::forget(this);
	// Bullet's body is detached first so that it never holds a pointer to the deleted motion
	// state.
	bt_body->setMotionState(nullptr);
	delete motion_state;
	motion_state = nullptr;
	delete force_integration_callback;
	force_integration_callback = nullptr;
	delete kinematic_shape_set;
	kinematic_shape_set = nullptr;
}

// Called without Bullet's force argument, this has no effect on static and kinematic bodies.
void RigidBodyBullet::wake() {
	bt_body->activate();
}

// A body that merely wants to be deactivated still counts as active. Kinematic bodies never do, so
// dispatch_callbacks tests for them separately.
bool RigidBodyBullet::is_active() const {
	const int state = bt_body->getActivationState();
	return state != ISLAND_SLEEPING_STATE && state != DISABLE_SIMULATION_STATE;
}

// The mode is stored before the locks and the mass are applied, because both helpers read it, and
// apply_mass returns early when mass and mode disagree. Whatever the mode, the body ends up with
// no velocity. An unknown mode leaves the stored one in place.
void RigidBodyBullet::set_mode(PhysicsServer::BodyMode p_mode) {
	// The force callback waits until the motion state reports a transform again through
	// notify_transform_changed.
	can_integrate_forces = false;
	// The kinematic shapes, and the safe margin held with them, last only as long as the kinematic
	// mode. A body that becomes kinematic again starts with a fresh set.
	if (kinematic_shape_set) {
		delete kinematic_shape_set;
		kinematic_shape_set = nullptr;
	}
	switch (p_mode) {
		case PhysicsServer::BODY_MODE_KINEMATIC:
			mode = p_mode;
			apply_axis_locks();
			apply_mass(0);
			kinematic_shape_set = new KinematicShapeSet(this);
			break;
		case PhysicsServer::BODY_MODE_STATIC:
			mode = p_mode;
			apply_axis_locks();
			apply_mass(0);
			break;
		case PhysicsServer::BODY_MODE_RIGID:
		case PhysicsServer::BODY_MODE_CHARACTER:
			mode = p_mode;
			apply_axis_locks();
			// A mass of 0 would make Bullet treat the body as static.
			apply_mass(mass != 0 ? mass : 1);
			space_override_dirty = true;
			break;
		default:
			break;
	}
	bt_body->setLinearVelocity(btVector3(0, 0, 0));
	bt_body->setAngularVelocity(btVector3(0, 0, 0));
}

// Applies a mass together with the flags and activation state that fit the mode. A non-zero mass
// is taken only in the rigid and character modes, and 0 only in the static and kinematic ones;
// otherwise nothing is changed. Setting the mass of a static body thus only stores it, and
// set_mode applies it when the body becomes rigid.
void RigidBodyBullet::apply_mass(real_t p_mass) {
	flush_shapes(); // The inertia comes from the built shape.
	btVector3 inertia(0, 0, 0);
	// The three mode flags are cleared together so that none survives a mode change; all other
	// flags are kept.
	const int flags = bt_body->getCollisionFlags() & ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_CHARACTER_OBJECT);
	if (p_mass != 0) {
		if (mode != PhysicsServer::BODY_MODE_RIGID && mode != PhysicsServer::BODY_MODE_CHARACTER) {
			return;
		}
		is_static = false;
		if (main_shape) {
			main_shape->calculateLocalInertia(p_mass, inertia);
		}
		bt_body->setCollisionFlags(mode == PhysicsServer::BODY_MODE_RIGID ? flags : flags | btCollisionObject::CF_CHARACTER_OBJECT);
		// A body that may not sleep gets the state that keeps Bullet from ever deactivating it.
		bt_body->forceActivationState(can_sleep ? ACTIVE_TAG_STATE : DISABLE_DEACTIVATION_STATE);
	} else {
		if (mode != PhysicsServer::BODY_MODE_STATIC && mode != PhysicsServer::BODY_MODE_KINEMATIC) {
			return;
		}
		is_static = true;
		if (mode == PhysicsServer::BODY_MODE_STATIC) {
			bt_body->setCollisionFlags(flags | btCollisionObject::CF_STATIC_OBJECT);
		} else {
			bt_body->setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
			// Bullet reads a kinematic body's position from its motion state, so the body's
			// present transform is handed over there to keep it where it stands.
			set_bullet_transform(bt_body->getWorldTransform());
		}
		bt_body->forceActivationState(DISABLE_SIMULATION_STATE);
	}
	bt_body->setMassProps(p_mass, inertia);
	bt_body->updateInertiaTensor();
	// Bullet sorts bodies into moving and static ones when they are added, so the change takes
	// full hold only after the body is taken out and put back.
	reload_in_space();
}

// Bits 1, 2 and 4 lock movement along x, y and z; bits 8, 16 and 32 lock rotation about them. With
// locked_axes at 17, which is 1 + 16, the linear factor is (0, 1, 1) and the angular one (1, 0,
// 1). A character never rotates, whatever its locks, so this must run again whenever the mode
// changes.
void RigidBodyBullet::apply_axis_locks() {
	btVector3 linear(1, 1, 1);
	btVector3 angular(1, 1, 1);
	for (int i = 0; i < 3; i++) {
		if (locked_axes & (1 << i)) {
			linear[i] = 0;
		}
		if (locked_axes & (8 << i)) {
			angular[i] = 0;
		}
	}
	if (mode == PhysicsServer::BODY_MODE_CHARACTER) {
		angular = btVector3(0, 0, 0);
	}
	bt_body->setLinearFactor(linear);
	bt_body->setAngularFactor(angular);
}

void RigidBodyBullet::set_axis_lock(PhysicsServer::BodyAxis p_axis, bool p_lock) {
	if (p_lock) {
		locked_axes |= p_axis;
	} else {
		locked_axes &= ~p_axis;
	}
	apply_axis_locks();
}

void RigidBodyBullet::set_ccd_enabled(bool p_enabled) {
	flush_shapes(); // The swept sphere follows the built shape.
	if (p_enabled) {
		// Bullet sweeps a body only when its movement in a step exceeds the threshold, so this
		// tiny value covers practically any movement.
		bt_body->setCcdMotionThreshold(1e-7f);
		// The fallback radius is used only while the body has no shape.
		btScalar radius = 1.0f;
		if (bt_body->getCollisionShape()) {
			btVector3 center;
			bt_body->getCollisionShape()->getBoundingSphere(center, radius);
		}
		// The swept sphere is a fifth of the bounding sphere: a radius of 0.5 gives 0.1.
		bt_body->setCcdSweptSphereRadius(radius * 0.2f);
	} else {
		bt_body->setCcdMotionThreshold(10000);
		bt_body->setCcdSweptSphereRadius(0);
	}
}

// No flag is kept: the state is told from the threshold. Disabling writes 10000 and enabling
// writes a value near 0, so the bound of 9998 lies well clear of both. A change to either value
// must keep them on opposite sides of it.
bool RigidBodyBullet::is_ccd_enabled() const {
	return bt_body->getCcdMotionThreshold() < 9998;
}

void RigidBodyBullet::set_linear_velocity(const Vector3 &p_velocity) {
	// A zero velocity is written without waking, so stopping a sleeping body does not disturb its
	// sleep. The force and impulse methods below treat a zero vector in the same way.
	if (p_velocity != Vector3()) {
		wake();
	}
	bt_body->setLinearVelocity(to_bullet(p_velocity));
}

Vector3 RigidBodyBullet::get_linear_velocity() const {
	return from_bullet(bt_body->getLinearVelocity());
}

void RigidBodyBullet::set_angular_velocity(const Vector3 &p_velocity) {
	if (p_velocity != Vector3()) {
		wake();
	}
	bt_body->setAngularVelocity(to_bullet(p_velocity));
}

Vector3 RigidBodyBullet::get_angular_velocity() const {
	return from_bullet(bt_body->getAngularVelocity());
}

void RigidBodyBullet::apply_central_force(const Vector3 &p_force) {
	if (p_force != Vector3()) {
		wake();
	}
	bt_body->applyCentralForce(to_bullet(p_force));
}

void RigidBodyBullet::apply_force(const Vector3 &p_force, const Vector3 &p_position) {
	if (p_force != Vector3()) {
		wake();
	}
	// Bullet takes the position as an offset from the centre of mass, in world axes.
	bt_body->applyForce(to_bullet(p_force), to_bullet(p_position));
}

void RigidBodyBullet::apply_torque(const Vector3 &p_torque) {
	if (p_torque != Vector3()) {
		wake();
	}
	bt_body->applyTorque(to_bullet(p_torque));
}

void RigidBodyBullet::apply_central_impulse(const Vector3 &p_impulse) {
	if (p_impulse != Vector3()) {
		wake();
	}
	bt_body->applyCentralImpulse(to_bullet(p_impulse));
}

void RigidBodyBullet::apply_impulse(const Vector3 &p_position, const Vector3 &p_impulse) {
	if (p_impulse != Vector3()) {
		wake();
	}
	// The server's order is position and then impulse, while Bullet's is impulse and then
	// position, so the two are swapped here.
	bt_body->applyImpulse(to_bullet(p_impulse), to_bullet(p_position));
}

void RigidBodyBullet::apply_torque_impulse(const Vector3 &p_impulse) {
	if (p_impulse != Vector3()) {
		wake();
	}
	bt_body->applyTorqueImpulse(to_bullet(p_impulse));
}

void RigidBodyBullet::set_applied_force(const Vector3 &p_force) {
	if (p_force != Vector3()) {
		wake();
	}
	// Bullet clears force and torque together, so the torque is saved and applied again. Applying
	// it runs it through the angular factor a second time, which changes nothing while the locks
	// stay the same, as the factors are 0 or 1.
	const btVector3 torque = bt_body->getTotalTorque();
	bt_body->clearForces();
	bt_body->applyTorque(torque);
	bt_body->applyCentralForce(to_bullet(p_force));
}

Vector3 RigidBodyBullet::get_applied_force() const {
	return from_bullet(bt_body->getTotalForce());
}

void RigidBodyBullet::set_applied_torque(const Vector3 &p_torque) {
	if (p_torque != Vector3()) {
		wake();
	}
	// The mirror of set_applied_force: here the force is the part that has to survive the
	// clearing.
	const btVector3 force = bt_body->getTotalForce();
	bt_body->clearForces();
	bt_body->applyCentralForce(force);
	bt_body->applyTorque(to_bullet(p_torque));
}

Vector3 RigidBodyBullet::get_applied_torque() const {
	return from_bullet(bt_body->getTotalTorque());
}

// Replaces only the part of the velocity along the given direction. With a velocity of (3, 4, 0)
// and an argument of (0, 10, 0), the 4 along y is taken out and the result is (3, 10, 0). A zero
// argument has no direction, so the velocity stays as it was.
void RigidBodyBullet::set_axis_velocity(const Vector3 &p_velocity) {
	const Vector3 axis = p_velocity == Vector3() ? Vector3() : p_velocity.normalized();
	Vector3 velocity = get_linear_velocity();
	velocity -= axis * axis.dot(velocity);
	velocity += p_velocity;
	set_linear_velocity(velocity);
}

void RigidBodyBullet::set_activation(bool p_active) {
	if (p_active) {
		wake();
		return;
	}
	const int state = bt_body->getActivationState();
	// A body that may not sleep, or one that is not simulated at all, keeps its state; for any
	// other, Bullet decides when the sleep begins.
	if (state != DISABLE_DEACTIVATION_STATE && state != DISABLE_SIMULATION_STATE) {
		bt_body->setActivationState(WANTS_DEACTIVATION_STATE);
	}
}

// The old callback is deleted first, so a new one always replaces it, and an id of 0 just removes
// it. This can run from inside the callback itself, which is why dispatch_callbacks works on its
// own copies of the method and user data.
void RigidBodyBullet::set_force_integration_callback(ObjectID p_id, const StringName &p_method, const Variant &p_user_data) {
	delete force_integration_callback;
	force_integration_callback = nullptr;
	if (p_id != 0) {
		force_integration_callback = new ForceIntegrationCallback;
		force_integration_callback->id = p_id;
		force_integration_callback->method = p_method;
		force_integration_callback->user_data = p_user_data;
	}
}

// Has an effect only in kinematic mode. The margin is built into the copied shapes, so they must
// all be built again when it changes.
void RigidBodyBullet::set_kinematic_safe_margin(real_t p_margin) {
	if (kinematic_shape_set) {
		kinematic_shape_set->safe_margin = p_margin;
		kinematic_shape_set->copy_all_owner_shapes();
	}
}

real_t RigidBodyBullet::get_kinematic_safe_margin() const {
	return kinematic_shape_set ? kinematic_shape_set->safe_margin : 0;
}

void RigidBodyBullet::set_param(PhysicsServer::BodyParameter p_param, real_t p_value) {
	switch (p_param) {
		case PhysicsServer::BODY_PARAM_BOUNCE:
			bt_body->setRestitution(p_value);
			break;
		case PhysicsServer::BODY_PARAM_FRICTION:
			bt_body->setFriction(p_value);
			break;
		case PhysicsServer::BODY_PARAM_MASS:
			ERR_FAIL_COND(p_value < 0);
			// The requested mass is stored even if the present mode does not let apply_mass use
			// it, so a later set_mode can pick it up.
			mass = p_value;
			apply_mass(p_value);
			break;
		case PhysicsServer::BODY_PARAM_GRAVITY_SCALE:
			gravity_scale = p_value;
			// Gravity scale and damping are combined with the areas and the space, so they reach
			// Bullet only at the next dispatch_callbacks.
			space_override_dirty = true;
			break;
		case PhysicsServer::BODY_PARAM_LINEAR_DAMP:
			linear_damp = p_value;
			space_override_dirty = true;
			break;
		case PhysicsServer::BODY_PARAM_ANGULAR_DAMP:
			angular_damp = p_value;
			space_override_dirty = true;
			break;
		default:
			WARN_PRINT("Parameter " + String::from_int64(p_param) + " not supported by bullet. Value: " + String::from_int64(int64_t(p_value)));
			break;
	}
}

real_t RigidBodyBullet::get_param(PhysicsServer::BodyParameter p_param) const {
	switch (p_param) {
		case PhysicsServer::BODY_PARAM_BOUNCE:
			return bt_body->getRestitution();
		case PhysicsServer::BODY_PARAM_FRICTION:
			return bt_body->getFriction();
		case PhysicsServer::BODY_PARAM_MASS: {
			// Answers the mass that Bullet is using, not the stored one. A static or kinematic
			// body therefore gives 0, and the test for 0 avoids a division by zero; an inverse of
			// 0.5 gives 2.
			const btScalar inverse = bt_body->getInvMass();
			return inverse == 0 ? 0 : 1 / inverse;
		}
		case PhysicsServer::BODY_PARAM_GRAVITY_SCALE:
			return gravity_scale;
		case PhysicsServer::BODY_PARAM_LINEAR_DAMP:
			return linear_damp;
		case PhysicsServer::BODY_PARAM_ANGULAR_DAMP:
			return angular_damp;
		default:
			WARN_PRINT("Parameter " + String::from_int64(p_param) + " not supported by bullet");
			return 0;
	}
}

void RigidBodyBullet::set_state(PhysicsServer::BodyState p_state, const Variant &p_value) {
	switch (p_state) {
		case PhysicsServer::BODY_STATE_TRANSFORM:
			set_transform(p_value);
			break;
		case PhysicsServer::BODY_STATE_LINEAR_VELOCITY:
			set_linear_velocity(p_value);
			break;
		case PhysicsServer::BODY_STATE_ANGULAR_VELOCITY:
			set_angular_velocity(p_value);
			break;
		case PhysicsServer::BODY_STATE_SLEEPING:
			set_activation(!bool(p_value));
			break;
		case PhysicsServer::BODY_STATE_CAN_SLEEP:
			can_sleep = p_value;
			// Forced, because the plain setter could not bring the body out of the state that
			// forbids sleeping.
			bt_body->forceActivationState(can_sleep ? ACTIVE_TAG_STATE : DISABLE_DEACTIVATION_STATE);
			break;
		default:
			break;
	}
}

Variant RigidBodyBullet::get_state(PhysicsServer::BodyState p_state) const {
	switch (p_state) {
		case PhysicsServer::BODY_STATE_TRANSFORM:
			return get_transform();
		case PhysicsServer::BODY_STATE_LINEAR_VELOCITY:
			return get_linear_velocity();
		case PhysicsServer::BODY_STATE_ANGULAR_VELOCITY:
			return get_angular_velocity();
		case PhysicsServer::BODY_STATE_SLEEPING:
			return !is_active();
		case PhysicsServer::BODY_STATE_CAN_SLEEP:
			return can_sleep;
		default:
			WARN_PRINT("This state " + String::from_int64(p_state) + " is not supported by Bullet");
			return Variant();
	}
}

void RigidBodyBullet::set_max_collisions_detection(int p_maxCollisionsDetection) {
	ERR_FAIL_COND_MSG(0 > p_maxCollisionsDetection, "A body cannot report a negative number of contacts.");
	const int old_size = contacts.size();
	// The records and both trace lists must all take the new count before anything
	// changes: the contact loops index them up to it.
	if (contacts.resize(p_maxCollisionsDetection) != OK || contact_traces_a.resize(p_maxCollisionsDetection) != OK ||
			contact_traces_b.resize(p_maxCollisionsDetection) != OK) {
		// One or two of the lists may already have the new size, so all three are put back to the
		// old one.
		contacts.resize(old_size);
		contact_traces_a.resize(old_size);
		contact_traces_b.resize(old_size);
		ERR_FAIL_MSG("More reported contacts than a body's contact lists can hold: the count stays " +
				String::from_int64(max_collisions_detection) + ".");
	}
	max_collisions_detection = p_maxCollisionsDetection;
	ContactRecord *records = contacts.ptrw();
	for (int i = old_size; i < p_maxCollisionsDetection; i++) {
		records[i] = ContactRecord();
	}
	// The contacts of the current pass are dropped. The previous count is cut to the new size so
	// that was_in_contact_with does not read past the shortened trace list.
	contact_count = 0;
	previous_contact_count = MIN(previous_contact_count, p_maxCollisionsDetection);
}

const RigidBodyBullet::ContactRecord *RigidBodyBullet::get_contact(int p_index) const {
	// Records past the count are an earlier pass's: they are not answered.
	ERR_FAIL_INDEX_V(p_index, contact_count, nullptr);
	return &contacts[p_index];
}

// Fills the next free record and notes the other body at the same index in the current trace list.
// Answers false once the limit is reached, and at the default of no room nothing is stored, so
// callers can stop offering contacts.
bool RigidBodyBullet::add_contact(RigidBodyBullet *p_other, const Vector3 &p_world_position, const Vector3 &p_local_position, const Vector3 &p_normal, real_t p_impulse, int p_other_shape, int p_local_shape) {
	if (contact_count >= max_collisions_detection) {
		return false;
	}
	ContactRecord &record = contacts.ptrw()[contact_count];
	record.other_body = p_other;
	record.other_shape = p_other_shape;
	record.local_shape = p_local_shape;
	record.local_position = p_local_position;
	record.world_position = p_world_position;
	record.normal = p_normal;
	record.impulse = p_impulse;
	current_traces->ptrw()[contact_count] = p_other;
	contact_count++;
	return true;
}

// Looks only at the pass before the current one, and only at the contacts it recorded: a touch
// that found no room in the list is not known here.
bool RigidBodyBullet::was_in_contact_with(const RigidBodyBullet *p_other) const {
	for (int i = previous_contact_count - 1; i >= 0; i--) {
		if ((*previous_traces)[i] == p_other) {
			return true;
		}
	}
	return false;
}

// Must run before the pass's first add_contact. The finished pass becomes the previous one by
// swapping the two list pointers, without copying, and the older list is then overwritten from
// index 0.
void RigidBodyBullet::on_contact_pass_start() {
	previous_contact_count = contact_count;
	contact_count = 0;
	Vector<RigidBodyBullet *> *swap = previous_traces;
	previous_traces = current_traces;
	current_traces = swap;
}

void RigidBodyBullet::on_contact_pass_end() {
	// This replaces the flag outright: after the pass only an active body that is neither static
	// nor kinematic is marked as moved.
	transform_changed = is_active() && !(bt_body->getCollisionFlags() & (btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT));
}

void RigidBodyBullet::on_collision_filters_changed() {
	if (space) {
		btBroadphaseProxy *proxy = bt_body->getBroadphaseProxy();
		if (proxy) {
			// The proxy holds its own copy of the layer and mask. They are written before the
			// refresh, because Bullet makes the new proxy from the values in the old one and so
			// drops pairs formed under the old filter.
			proxy->m_collisionFilterGroup = collision_layer;
			proxy->m_collisionFilterMask = collision_mask;
			space->get_dynamics_world()->refreshBroadphaseProxy(bt_body);
		}
	}
	wake();
}

// Expects a space: both callers test for one first. The call used must agree with is_static, which
// apply_mass may have changed since the body was added; in a discrete dynamics world either call
// takes a rigid body out.
void RigidBodyBullet::remove_from_world() {
	space->flush_pending_shapes();
	btDiscreteDynamicsWorld *world = space->get_dynamics_world();
	if (is_static) {
		world->removeCollisionObject(bt_body);
	} else {
		world->removeRigidBody(bt_body);
	}
}

void RigidBodyBullet::add_to_world() {
	space->flush_pending_shapes();
	btDiscreteDynamicsWorld *world = space->get_dynamics_world();
	if (is_static) {
		// Static and kinematic bodies are added as plain collision objects, which keeps them off
		// Bullet's list of bodies to integrate.
		world->addCollisionObject(bt_body, collision_layer, collision_mask);
	} else {
		world->addRigidBody(bt_body, collision_layer, collision_mask);
		// Bullet gives a body the world's gravity when it is added, so the body's own total has to
		// be worked out and set again.
		space_override_dirty = true;
	}
}

void RigidBodyBullet::reload_in_space() {
	if (!space) {
		return;
	}
	remove_from_world();
	// A body without a shape is left out of the world, although it still belongs to the space.
	if (main_shape) {
		add_to_world();
	}
}

// Leaves the old space completely before entering the new one; null just takes the body out. Each
// removal has to go through the old space's world, so the pointer is changed only after the
// constraints and the body are gone from it.
void RigidBodyBullet::set_space(SpaceBullet *p_space) {
	if (space) {
		can_integrate_forces = false;
		space_override_dirty = false;
		if (bt_body->getNumConstraintRefs() > 0) {
			report_error("remove_rigid_body_constraints", __FILE__, __LINE__, "A body connected to joints was removed.");
			// Removing a constraint also removes its reference from both bodies, so the list
			// shrinks and index 0 is always the next one. The constraints themselves are not
			// deleted here.
			while (bt_body->getNumConstraintRefs() > 0) {
				space->get_dynamics_world()->removeConstraint(bt_body->getConstraintRef(0));
			}
		}
		remove_from_world();
	}
	// Left while the old space is still set and entered again once the new one is, so that waiting
	// for a shape build follows the body.
	leave_pending_list();
	space = p_space;
	if (space) {
		add_to_world();
	}
	enter_pending_list();
}

// Keeps the areas sorted by rising priority, with the used entries at the front. With priorities 1
// and 3 present, an area of priority 2 moves the 3 up one place and takes its slot; an equal
// priority goes after those already there.
void RigidBodyBullet::on_enter_area(AreaBullet *p_area) {
	areas_inside_count++;
	// The count stays below MAX_AREAS_INSIDE. An area that finds no room is not recorded, and
	// on_exit_area later finds no entry for it and returns.
	if (areas_inside_count >= MAX_AREAS_INSIDE) {
		areas_inside_count--;
		return;
	}
	for (int i = 0; i < areas_inside_count; i++) {
		if (!areas_inside[i]) {
			areas_inside[i] = p_area;
			break;
		}
		if (areas_inside[i]->get_priority() > p_area->get_priority()) {
			for (int j = areas_inside_count - 1; j > i; j--) {
				areas_inside[j] = areas_inside[j - 1];
			}
			areas_inside[i] = p_area;
			break;
		}
	}
	if (p_area->get_space_override_mode() != PhysicsServer::AREA_SPACE_OVERRIDE_DISABLED) {
		space_override_dirty = true;
	}
	if (p_area->is_gravity_point()) {
		countGravityPointSpaces++;
		ERR_FAIL_COND(countGravityPointSpaces <= 0);
	}
}

void RigidBodyBullet::on_exit_area(AreaBullet *p_area) {
	RigidCollisionObjectBullet::on_exit_area(p_area);
	int at = -1;
	for (int i = 0; i < areas_inside_count; i++) {
		if (areas_inside[i] == p_area) {
			at = i;
			break;
		}
	}
	if (at == -1) {
		return;
	}
	for (int i = at; i < areas_inside_count - 1; i++) {
		areas_inside[i] = areas_inside[i + 1];
	}
	if (p_area->is_gravity_point()) {
		countGravityPointSpaces--;
		ERR_FAIL_COND(countGravityPointSpaces < 0);
	}
	areas_inside_count--;
	// The slot freed at the end is set to null because on_enter_area takes the first null slot as
	// the end of the list.
	areas_inside[areas_inside_count] = nullptr;
	if (p_area->get_space_override_mode() != PhysicsServer::AREA_SPACE_OVERRIDE_DISABLED) {
		space_override_dirty = true;
	}
}

// Keeps the count of point-gravity areas right when an area changes kind while the body is inside
// it. Areas the body is not in are ignored. A count above 0 makes dispatch_callbacks recompute on
// every call.
void RigidBodyBullet::on_area_gravity_point_changed(AreaBullet *p_area, bool p_is_point) {
	for (int i = 0; i < areas_inside_count; i++) {
		if (areas_inside[i] == p_area) {
			countGravityPointSpaces += p_is_point ? 1 : -1;
			space_override_dirty = true;
			return;
		}
	}
}

// Works from the highest priority down. The combining modes add to the totals and the replacing
// ones overwrite what was gathered so far; two of the modes also stop the walk, which shuts out
// lower areas and the space's defaults. With a body damping of 0.1, one COMBINE area of 0.2 and a
// space damping of 0.1, the total is 0.4; a lone REPLACE area of 0.5 gives 0.5.
void RigidBodyBullet::recompute_space_overrides() {
	Vector3 gravity;
	// A negative damping on the body counts as 0, leaving the areas and the space to decide.
	real_t linear = MAX(real_t(0), linear_damp);
	real_t angular = MAX(real_t(0), angular_damp);
	bool stopped = false;
	for (int i = areas_inside_count - 1; i >= 0 && !stopped; i--) {
		const AreaBullet *area = areas_inside[i];
		if (!area || area->get_space_override_mode() == PhysicsServer::AREA_SPACE_OVERRIDE_DISABLED) {
			continue;
		}
		Vector3 g;
		if (area->is_gravity_point()) {
			const Vector3 d = area->get_transform().xform(area->get_gravity_vector()) - get_transform().origin;
			const real_t r = d.length();
			// Only the direction towards the point is kept. At the point itself there is none, so
			// the pull is zero and no division by zero takes place.
			g = r == 0 ? Vector3() : d / r;
			if (area->get_gravity_distance_scale() > 0) {
				// The pull fades with the square of the scaled distance plus 1. At a distance of
				// 10 with a scale of 0.1, f is 2, so a gravity of 9.8 becomes 2.45; at the point
				// itself f is 1.
				const real_t f = r * area->get_gravity_distance_scale() + 1;
				g *= area->get_gravity() / (f * f);
			} else {
				g *= area->get_gravity();
			}
		} else {
			g = area->get_gravity_vector() * area->get_gravity();
		}
		switch (area->get_space_override_mode()) {
			case PhysicsServer::AREA_SPACE_OVERRIDE_COMBINE:
				gravity += g;
				linear += area->get_linear_damp();
				angular += area->get_angular_damp();
				break;
			case PhysicsServer::AREA_SPACE_OVERRIDE_COMBINE_REPLACE:
				gravity += g;
				linear += area->get_linear_damp();
				angular += area->get_angular_damp();
				stopped = true;
				break;
			case PhysicsServer::AREA_SPACE_OVERRIDE_REPLACE:
				gravity = g;
				linear = area->get_linear_damp();
				angular = area->get_angular_damp();
				stopped = true;
				break;
			case PhysicsServer::AREA_SPACE_OVERRIDE_REPLACE_COMBINE:
				gravity = g;
				linear = area->get_linear_damp();
				angular = area->get_angular_damp();
				break;
			default:
				break;
		}
	}
	if (!stopped && space) {
		gravity += space->get_gravity_direction() * space->get_gravity_magnitude();
		linear += space->get_linear_damp();
		angular += space->get_angular_damp();
	}
	// Bullet takes an acceleration here and multiplies it by the mass itself.
	bt_body->setGravity(to_bullet(gravity * gravity_scale));
	bt_body->setDamping(linear, angular);
}

void RigidBodyBullet::dispatch_callbacks() {
	// Having been active at the last call is enough, so the callback also runs once after the body
	// falls asleep and can see the final state.
	const bool moving = (bt_body->getCollisionFlags() & btCollisionObject::CF_KINEMATIC_OBJECT) || is_active() || was_active;
	if (moving && force_integration_callback && can_integrate_forces) {
		if (omit_force_integration) {
			bt_body->clearForces();
		}
		BulletPhysicsServer *server = get_physics_server();
		Object *receiver = ObjectDB::get_instance(force_integration_callback->id);
		if (!receiver) {
			// The receiving object no longer exists, so the callback is dropped and is not looked
			// up again.
			set_force_integration_callback(0, StringName());
		} else if (server && server->is_initialized()) {
			const Variant state_variant(server->get_direct_body_states().point(this));
			const Variant *args[2] = { &state_variant, &force_integration_callback->user_data };
			Variant::CallError error;
			// The callback may replace itself: the method is kept for the call.
			const StringName method = force_integration_callback->method;
			const Variant user_data = force_integration_callback->user_data;
			args[1] = &user_data;
			// The user data is passed as a second argument only when there is some, so a method
			// without it takes the state alone.
			ServerLock::call_unlocked(receiver, method, args, user_data.get_type() == Variant::NIL ? 1 : 2, error);
		}
	}
	if (space_override_dirty || countGravityPointSpaces > 0) {
		// Cleared before the work, and for static bodies too, which have no use for gravity or
		// damping. set_mode marks the totals again when the body becomes rigid.
		space_override_dirty = false;
		if (mode != PhysicsServer::BODY_MODE_STATIC) {
			recompute_space_overrides();
		}
	}
	// Setting a velocity in Bullet does not apply the axis factors, so locked axes are cleared
	// here. With x locked, (3, 4, 5) becomes (0, 4, 5). This comes after the callback so that
	// velocities set there are covered too.
	bt_body->setLinearVelocity(bt_body->getLinearVelocity() * bt_body->getLinearFactor());
	bt_body->setAngularVelocity(bt_body->getAngularVelocity() * bt_body->getAngularFactor());
	was_active = is_active();
}

void RigidBodyBullet::set_bullet_transform(const btTransform &p_transform) {
	if (mode == PhysicsServer::BODY_MODE_KINEMATIC) {
		if (space && space->get_delta_time() != 0) {
			// Moving a kinematic body this way gives it a matching velocity, so that bodies it
			// touches are pushed or carried. A move of 0.1 in a step of 1/60 gives 6. It has to be
			// worked out before the base class stores the new transform, and a step time of 0 is
			// skipped to avoid dividing by it.
			bt_body->setLinearVelocity((p_transform.getOrigin() - bt_body->getWorldTransform().getOrigin()) * (1 / space->get_delta_time()));
		}
		motion_state->move_kinematic(p_transform);
	} else {
		motion_state->setWorldTransform(p_transform);
	}
	RigidCollisionObjectBullet::set_bullet_transform(p_transform);
}

btTransform RigidBodyBullet::get_bullet_transform() const {
	// Here static covers kinematic bodies as well. Bullet does not report these through the motion
	// state, so the body's own transform is read; moving bodies answer the transform Bullet last
	// reported.
	if (is_static) {
		return bt_body->getWorldTransform();
	}
	return motion_state->current_transform;
}

// Called by the motion state. It also lets the force callback run, which set_mode and leaving a
// space hold back.
void RigidBodyBullet::notify_transform_changed() {
	transform_changed = true;
	can_integrate_forces = true;
}

void RigidBodyBullet::rebuild_shapes() {
	// The base class goes first, as everything below uses the main shape it builds.
	RigidCollisionObjectBullet::rebuild_shapes();
	const btScalar inverse = bt_body->getInvMass();
	// The mass is taken back from Bullet, so a static or kinematic body stays at 0 through the
	// rebuild.
	const btScalar m = inverse == 0 ? 0 : 1 / inverse;
	if (main_shape) {
		btVector3 inertia(0, 0, 0);
		// Bullet's empty shape does not support the inertia calculation, so its inertia is left at
		// zero.
		if (main_shape->getShapeType() != EMPTY_SHAPE_PROXYTYPE) {
			main_shape->calculateLocalInertia(m, inertia);
		}
		bt_body->setMassProps(m, inertia);
	}
	bt_body->updateInertiaTensor();
	if (kinematic_shape_set) {
		kinematic_shape_set->copy_all_owner_shapes();
	}
	// Sets the same state again, so that the swept sphere is measured from the new shape.
	set_ccd_enabled(is_ccd_enabled());
	reload_in_space();
}

// Gives Bullet's body the new main shape. If there is none, the error is reported and the body
// keeps the shape it had. The CCD radius is renewed only after the shape is set, since it is
// measured from the shape the body holds.
void RigidBodyBullet::main_shape_changed() {
	if (!main_shape) {
		report_error(FUNCTION_STR, __FILE__, __LINE__, "FATAL: Condition \"!get_main_shape()\" is true.");
		return;
	}
	bt_body->setCollisionShape(main_shape);
	set_ccd_enabled(is_ccd_enabled());
}
