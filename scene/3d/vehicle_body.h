#ifndef ZARVO_VEHICLE_BODY_H
#define ZARVO_VEHICLE_BODY_H

// A ray-cast vehicle. The chassis is the one body the server simulates; each wheel is a
// ray along its suspension, cast once per physics step, from whose hit the body works out
// the spring and damper force and the tyre's drive, brake and side grip, and applies them
// to itself as impulses. The wheel nodes are then posed at the simulated wheel, so that
// what hangs below them turns, steers and bounces.

#include <vector>

#include "core/rid.h"
#include "core/set.h"
#include "core/vector.h"
#include "scene/3d/physics_body.h"

class VehicleBody;

class VehicleWheel : public Spatial {
	ZARVO_CLASS(VehicleWheel, Spatial);

	friend class VehicleBody;

	Transform simulated_transform;
	bool use_as_traction = false;
	bool use_as_steering = false;

	// The body-space frame, taken when the wheel enters the tree under its body.
	Vector3 local_mount;
	Vector3 local_direction;
	Vector3 local_axle;

	real_t wheel_rest_length = 0.15f;
	real_t suspension_travel = 500.0f; // centimetres
	real_t wheel_radius = 0.5f;
	real_t suspension_stiffness = 5.88f;
	real_t damping_compression = 0.83f;
	real_t damping_relaxation = 0.88f;
	real_t wheel_friction_slip = 10.5f;
	real_t suspension_max_force = 6000.0f;
	real_t steering = 0;
	real_t spin_angle = 0;
	real_t spin_step = 0;
	real_t rpm = 0;
	real_t wheel_roll_influence = 0.1f;
	real_t engine_force = 0;
	real_t brake = 0;

	// What the body's step computed in the last step it simulated this wheel.
	real_t contact_factor = 1.0f;
	real_t suspension_speed = 0;
	real_t suspension_force = 0;
	real_t skid_info = 0;
	Vector3 contact_normal;
	Vector3 contact_point;
	real_t spring_length = 0;
	Vector3 world_mount;
	Vector3 world_direction;
	Vector3 world_axle;
	bool in_contact = false;
	// Held by id: the ground may be freed between two steps.
	ObjectID ground_body = 0;

	VehicleBody *_parent_body() const;

protected:
	static void register_methods();
	void _notification(int p_what);

public:
	void set_radius(real_t p_radius) { wheel_radius = p_radius; }
	real_t get_radius() const { return wheel_radius; }
	void set_suspension_rest_length(real_t p_length) { wheel_rest_length = p_length; }
	real_t get_suspension_rest_length() const { return wheel_rest_length; }
	void set_suspension_travel(real_t p_length);
	real_t get_suspension_travel() const;
	void set_suspension_stiffness(real_t p_value) { suspension_stiffness = p_value; }
	real_t get_suspension_stiffness() const { return suspension_stiffness; }
	void set_suspension_max_force(real_t p_value) { suspension_max_force = p_value; }
	real_t get_suspension_max_force() const { return suspension_max_force; }
	void set_damping_compression(real_t p_value) { damping_compression = p_value; }
	real_t get_damping_compression() const { return damping_compression; }
	void set_damping_relaxation(real_t p_value) { damping_relaxation = p_value; }
	real_t get_damping_relaxation() const { return damping_relaxation; }
	void set_use_as_traction(bool p_enable) { use_as_traction = p_enable; }
	bool is_used_as_traction() const { return use_as_traction; }
	void set_use_as_steering(bool p_enable) { use_as_steering = p_enable; }
	bool is_used_as_steering() const { return use_as_steering; }
	void set_friction_slip(real_t p_value) { wheel_friction_slip = p_value; }
	real_t get_friction_slip() const { return wheel_friction_slip; }
	bool is_in_contact() const { return in_contact; }
	void set_roll_influence(real_t p_value) { wheel_roll_influence = p_value; }
	real_t get_roll_influence() const { return wheel_roll_influence; }
	real_t get_skidinfo() const { return skid_info; }
	real_t get_rpm() const { return rpm; }
	void set_engine_force(real_t p_value) { engine_force = p_value; }
	real_t get_engine_force() const { return engine_force; }
	void set_brake(real_t p_value) { brake = p_value; }
	real_t get_brake() const { return brake; }
	void set_steering(real_t p_value) { steering = p_value; }
	real_t get_steering() const { return steering; }

	// Simulation state, for tests and tools.
	real_t get_spring_length() const { return spring_length; }
	real_t get_suspension_force() const { return suspension_force; }
	real_t get_contact_factor() const { return contact_factor; }
	real_t get_suspension_speed() const { return suspension_speed; }
	real_t get_spin_step() const { return spin_step; }
	real_t get_spin_angle() const { return spin_angle; }
	Vector3 get_contact_normal() const { return contact_normal; }
	Vector3 get_contact_point() const { return contact_point; }
	Vector3 get_world_direction() const { return world_direction; }
	Vector3 get_local_direction() const { return local_direction; }
	Vector3 get_local_axle() const { return local_axle; }
	Vector3 get_local_mount() const { return local_mount; }
	Transform get_simulated_transform() const { return simulated_transform; }
	ObjectID get_ground_body_id() const { return ground_body; }

	String get_configuration_warning() const override;
};

class VehicleBody : public RigidBody {
	ZARVO_CLASS(VehicleBody, RigidBody);

	friend class VehicleWheel;

	real_t engine_force = 0;
	real_t brake = 0;
	real_t steering = 0;
	Set<RID> ray_exclusions;
	// Per wheel, in the order of wheel_list; kept from step to step so that a step with
	// an unchanged wheel count allocates nothing.
	std::vector<Vector3> traction_directions;
	std::vector<Vector3> lateral_directions;
	std::vector<real_t> traction_impulses;
	std::vector<real_t> lateral_impulses;
	// Each wheel's ground for one friction solve, looked up once by its id.
	std::vector<PhysicsBody *> ground_bodies;
	// Not owned: a wheel leaves this list before it leaves the tree.
	Vector<VehicleWheel *> wheel_list;

	PhysicsDirectBodyState *state = nullptr;

	Vector3 _velocity_at(const Vector3 &p_offset) const;
	void _refresh_wheel_frame(VehicleWheel &p_wheel);
	void _pose_wheel(VehicleWheel &p_wheel);
	void _probe_ground(VehicleWheel &p_wheel);
	void _solve_friction(real_t p_step);
	real_t _solve_lateral_impulse(const Vector3 &p_point, PhysicsBody *p_ground, const Vector3 &p_direction,
			real_t p_roll_influence);
	real_t _brake_impulse(const Vector3 &p_point, PhysicsBody *p_ground, const Vector3 &p_direction, real_t p_bound);

protected:
	static void register_methods();

public:
	void set_engine_force(real_t p_force);
	real_t get_engine_force() const { return engine_force; }
	void set_brake(real_t p_brake);
	real_t get_brake() const { return brake; }
	void set_steering(real_t p_steering);
	real_t get_steering() const { return steering; }

	int get_wheel_count() const { return wheel_list.size(); }
	VehicleWheel *get_wheel(int p_index) const { return wheel_list[p_index]; }

	void _direct_state_changed(Object *p_state) override;

	VehicleBody();
};

#endif // ZARVO_VEHICLE_BODY_H
