#ifndef ZARVO_BODY_DIRECT_STATE_SW_H
#define ZARVO_BODY_DIRECT_STATE_SW_H

// A direct body state of the built-in server (which state a thread gets:
// servers/direct_body_states.h). It reads and writes the body it was last pointed at; a body that is freed takes itself out, and every call on a state that
// points at no body is reported and answers the empty value. Every call that reads or
// changes the body holds the servers' lock: a body's callback runs with the lock let go,
// and another thread's call for the same body (an impulse, a new transform, a step) may
// run meanwhile.

#include "servers/direct_body_states.h"
#include "servers/physics/body_sw.h"
#include "servers/physics_server.h"

class PhysicsDirectBodyStateSW : public PhysicsDirectBodyState {
	ZARVO_CLASS(PhysicsDirectBodyStateSW, PhysicsDirectBodyState);

public:
	BodySW *body = nullptr;
	real_t step = 0;

	Vector3 get_total_gravity() const override;
	real_t get_total_angular_damp() const override;
	real_t get_total_linear_damp() const override;

	Vector3 get_center_of_mass() const override;
	Basis get_principal_inertia_axes() const override;
	real_t get_inverse_mass() const override;
	Vector3 get_inverse_inertia() const override;
	Basis get_inverse_inertia_tensor() const override;

	void set_linear_velocity(const Vector3 &p_velocity) override;
	Vector3 get_linear_velocity() const override;
	void set_angular_velocity(const Vector3 &p_velocity) override;
	Vector3 get_angular_velocity() const override;

	void set_transform(const Transform &p_transform) override;
	Transform get_transform() const override;

	void add_central_force(const Vector3 &p_force) override;
	void add_force(const Vector3 &p_force, const Vector3 &p_position) override;
	void add_torque(const Vector3 &p_torque) override;
	void apply_central_impulse(const Vector3 &p_impulse) override;
	void apply_impulse(const Vector3 &p_position, const Vector3 &p_impulse) override;
	void apply_torque_impulse(const Vector3 &p_impulse) override;

	void set_sleep_state(bool p_sleep) override;
	bool is_sleeping() const override;

	int get_contact_count() const override;
	Vector3 get_contact_local_position(int p_contact_idx) const override;
	Vector3 get_contact_local_normal(int p_contact_idx) const override;
	real_t get_contact_impulse(int p_contact_idx) const override;
	int get_contact_local_shape(int p_contact_idx) const override;
	RID get_contact_collider(int p_contact_idx) const override;
	Vector3 get_contact_collider_position(int p_contact_idx) const override;
	ObjectID get_contact_collider_id(int p_contact_idx) const override;
	int get_contact_collider_shape(int p_contact_idx) const override;
	Vector3 get_contact_collider_velocity_at_position(int p_contact_idx) const override;

	real_t get_step() const override;

	PhysicsDirectSpaceState *get_space_state() override;

	void set_step_length(real_t p_step) { step = p_step; }

	PhysicsDirectBodyStateSW();
	~PhysicsDirectBodyStateSW() override;
};

#endif // ZARVO_BODY_DIRECT_STATE_SW_H
