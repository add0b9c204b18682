/*
 * Forwards each call on a direct body state to the BodySW in `body`, mostly unchanged. A typical
 * call takes the lock, checks that there is a body, then reads or writes it, so the check and the
 * use fall under one hold of the lock. Contact getters also check an index into the body's contact
 * list, which BodyPairSW::setup adds to during a step. The step length is the one value kept in
 * the state itself.
 */
#include "servers/physics/body_direct_state_sw.h"

#include "servers/physics/space_sw.h"
#include "servers/server_lock.h"


// Returns from the calling method, so it has to follow the ServerLock line: tested before the
// lock, the pointer could change before it is used.
#define BODY_OR_RETURN(m_value) ERR_FAIL_COND_V_MSG(!body, m_value, "The direct state points at no body.")
#define BODY_OR_FAIL() ERR_FAIL_COND_MSG(!body, "The direct state points at no body.")

Vector3 PhysicsDirectBodyStateSW::get_total_gravity() const {
	ServerLock lock;
	BODY_OR_RETURN(Vector3());
	return body->get_gravity();
}

real_t PhysicsDirectBodyStateSW::get_total_angular_damp() const {
	ServerLock lock;
	BODY_OR_RETURN(0);
	return body->get_total_angular_damp();
}

real_t PhysicsDirectBodyStateSW::get_total_linear_damp() const {
	ServerLock lock;
	BODY_OR_RETURN(0);
	return body->get_total_linear_damp();
}

// An offset from the body's origin along world axes, not a world point: BodyPairSW subtracts it
// from contact points taken relative to that origin. A body at (10, 0, 0) with its centre of mass
// 1 along x answers (1, 0, 0), not (11, 0, 0).
Vector3 PhysicsDirectBodyStateSW::get_center_of_mass() const {
	ServerLock lock;
	BODY_OR_RETURN(Vector3());
	return body->get_center_of_mass();
}

Basis PhysicsDirectBodyStateSW::get_principal_inertia_axes() const {
	ServerLock lock;
	BODY_OR_RETURN(Basis());
	return body->get_principal_inertia_axes();
}

// A 0 is ambiguous: it comes back with no body, and also from a body that impulses do not move.
real_t PhysicsDirectBodyStateSW::get_inverse_mass() const {
	ServerLock lock;
	BODY_OR_RETURN(0);
	return body->get_inv_mass();
}

Vector3 PhysicsDirectBodyStateSW::get_inverse_inertia() const {
	ServerLock lock;
	BODY_OR_RETURN(Vector3());
	return body->get_inv_inertia();
}

// Works in world axes: BodyPairSW applies it to cross products of world-space arms and normals.
Basis PhysicsDirectBodyStateSW::get_inverse_inertia_tensor() const {
	ServerLock lock;
	BODY_OR_RETURN(Basis());
	return body->get_inv_inertia_tensor();
}

void PhysicsDirectBodyStateSW::set_linear_velocity(const Vector3 &p_velocity) {
	ServerLock lock;
	BODY_OR_FAIL();
	body->set_linear_velocity(p_velocity);
}

Vector3 PhysicsDirectBodyStateSW::get_linear_velocity() const {
	ServerLock lock;
	BODY_OR_RETURN(Vector3());
	return body->get_linear_velocity();
}

void PhysicsDirectBodyStateSW::set_angular_velocity(const Vector3 &p_velocity) {
	ServerLock lock;
	BODY_OR_FAIL();
	body->set_angular_velocity(p_velocity);
}

Vector3 PhysicsDirectBodyStateSW::get_angular_velocity() const {
	ServerLock lock;
	BODY_OR_RETURN(Vector3());
	return body->get_angular_velocity();
}

void PhysicsDirectBodyStateSW::set_transform(const Transform &p_transform) {
	ServerLock lock;
	BODY_OR_FAIL();
	body->set_state(PhysicsServer::BODY_STATE_TRANSFORM, p_transform);
}

Transform PhysicsDirectBodyStateSW::get_transform() const {
	ServerLock lock;
	BODY_OR_RETURN(Transform());
	return body->get_transform();
}

void PhysicsDirectBodyStateSW::add_central_force(const Vector3 &p_force) {
	ServerLock lock;
	BODY_OR_FAIL();
	body->add_central_force(p_force);
}

void PhysicsDirectBodyStateSW::add_force(const Vector3 &p_force, const Vector3 &p_position) {
	ServerLock lock;
	BODY_OR_FAIL();
	body->add_force(p_force, p_position);
}

void PhysicsDirectBodyStateSW::add_torque(const Vector3 &p_torque) {
	ServerLock lock;
	BODY_OR_FAIL();
	body->add_torque(p_torque);
}

void PhysicsDirectBodyStateSW::apply_central_impulse(const Vector3 &p_impulse) {
	ServerLock lock;
	BODY_OR_FAIL();
	body->apply_central_impulse(p_impulse);
}

// The position comes first here but second in add_force; both are Vector3, so swapped arguments
// still compile.
void PhysicsDirectBodyStateSW::apply_impulse(const Vector3 &p_position, const Vector3 &p_impulse) {
	ServerLock lock;
	BODY_OR_FAIL();
	body->apply_impulse(p_position, p_impulse);
}

void PhysicsDirectBodyStateSW::apply_torque_impulse(const Vector3 &p_impulse) {
	ServerLock lock;
	BODY_OR_FAIL();
	body->apply_torque_impulse(p_impulse);
}

// Sleeping is the inverse of the body's active flag: true here becomes set_active(false).
void PhysicsDirectBodyStateSW::set_sleep_state(bool p_sleep) {
	ServerLock lock;
	BODY_OR_FAIL();
	body->set_active(!p_sleep);
}

bool PhysicsDirectBodyStateSW::is_sleeping() const {
	ServerLock lock;
	BODY_OR_RETURN(false);
	return !body->is_active();
}

int PhysicsDirectBodyStateSW::get_contact_count() const {
	ServerLock lock;
	BODY_OR_RETURN(0);
	return body->get_contact_count();
}

// Declares `contact` for the line after it, so it needs a scope of its own and cannot be the body
// of an unbraced if. With 4 contacts, indices 0 to 3 pass, while -1 and 4 are reported and return
// m_value. The field is copied into the return value before the lock is released.
#define CONTACT_FIELD(m_value)                                           \
	BODY_OR_RETURN(m_value);                                             \
	ERR_FAIL_INDEX_V(p_contact_idx, body->get_contact_count(), m_value); \
	const BodySW::ContactReport &contact = body->get_contact(p_contact_idx)

Vector3 PhysicsDirectBodyStateSW::get_contact_local_position(int p_contact_idx) const {
	ServerLock lock;
	CONTACT_FIELD(Vector3());
	return contact.local_position;
}

// The pair passes -c.normal to its body A and c.normal to B, each the direction in which the
// normal impulse pushes that body.
Vector3 PhysicsDirectBodyStateSW::get_contact_local_normal(int p_contact_idx) const {
	ServerLock lock;
	CONTACT_FIELD(Vector3());
	return contact.local_normal;
}

real_t PhysicsDirectBodyStateSW::get_contact_impulse(int p_contact_idx) const {
	(void)p_contact_idx;
	// Nothing of the body is read, so there is no lock or index check: an index out of range also
	// gives 0, without an error.
	return 0; // The solver keeps no per-contact impulse to report.
}

// The 0 returned on failure is also the index of the first shape, so check the index against
// get_contact_count() first.
int PhysicsDirectBodyStateSW::get_contact_local_shape(int p_contact_idx) const {
	ServerLock lock;
	CONTACT_FIELD(0);
	return contact.local_shape;
}

RID PhysicsDirectBodyStateSW::get_contact_collider(int p_contact_idx) const {
	ServerLock lock;
	CONTACT_FIELD(RID());
	return contact.collider;
}

Vector3 PhysicsDirectBodyStateSW::get_contact_collider_position(int p_contact_idx) const {
	ServerLock lock;
	CONTACT_FIELD(Vector3());
	return contact.collider_position;
}

ObjectID PhysicsDirectBodyStateSW::get_contact_collider_id(int p_contact_idx) const {
	ServerLock lock;
	CONTACT_FIELD(0);
	return contact.collider_id;
}

int PhysicsDirectBodyStateSW::get_contact_collider_shape(int p_contact_idx) const {
	ServerLock lock;
	CONTACT_FIELD(0);
	return contact.collider_shape;
}

Vector3 PhysicsDirectBodyStateSW::get_contact_collider_velocity_at_position(int p_contact_idx) const {
	ServerLock lock;
	CONTACT_FIELD(Vector3());
	return contact.collider_velocity_at_position;
}

// Needs no body: it answers the last set_step_length() value, or 0 before the first.
real_t PhysicsDirectBodyStateSW::get_step() const {
	ServerLock lock;
	return step;
}

// Null has two causes: no body, which is reported, and a body in no space, which is not.
PhysicsDirectSpaceState *PhysicsDirectBodyStateSW::get_space_state() {
	ServerLock lock;
	BODY_OR_RETURN(nullptr);
	SpaceSW *space = body->get_space();
	return space ? space->get_direct_state() : nullptr;
}

PhysicsDirectBodyStateSW::PhysicsDirectBodyStateSW() {
	DirectBodyStates<PhysicsDirectBodyStateSW>::made(this);
}

// The body is only pointed at, not owned, so it is left alone here; gone() pairs with the
// constructor's made().
PhysicsDirectBodyStateSW::~PhysicsDirectBodyStateSW() {
	DirectBodyStates<PhysicsDirectBodyStateSW>::gone(this);
}
