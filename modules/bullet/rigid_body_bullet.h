/*
 * Joins a server body to Bullet: a wrapper around btRigidBody, the motion state through which
 * Bullet exchanges transforms with it, the grown shape copies of a kinematic body, and a state
 * object through which callbacks read and change one body. The state object, the motion state and
 * the shape set all reach the wrapper by plain pointer, so none of them keeps it alive and it must
 * outlast their use of it. The wrapper itself keeps the contact records, the tracked areas and the
 * force-integration callback, and its getters hand out counts and single entries from them.
 */
#ifndef ZARVO_RIGID_BODY_BULLET_H
#define ZARVO_RIGID_BODY_BULLET_H

#include <LinearMath/btMotionState.h>

#include "core/string_name.h"
#include "core/variant.h"
#include "modules/bullet/collision_object_bullet.h"
#include "servers/direct_body_states.h"
#include "servers/physics_server.h"

class btConvexShape;
class btRigidBody;
class RigidBodyBullet;

// A state the server hands to force-integration callbacks and to body_get_direct_state,
// pointed at one body at a time (which state a thread gets: servers/direct_body_states.h).
// Every call that reads or changes
// the body holds the servers' lock: a body's callback runs with the lock let go, and
// another thread's call for the same body (an impulse, a new transform, a step) may run
// meanwhile.
class BulletPhysicsDirectBodyState : public PhysicsDirectBodyState {
	ZARVO_CLASS(BulletPhysicsDirectBodyState, PhysicsDirectBodyState);

public:
	RigidBodyBullet *body = nullptr;
	real_t step_delta = 0;

	Vector3 get_total_gravity() const override;
	real_t get_total_angular_damp() const override;
	real_t get_total_linear_damp() const override;
	Vector3 get_center_of_mass() const override;
	// The axes are reported as the identity, so they coincide with the body's own axes whatever
	// shapes it has.
	Basis get_principal_inertia_axes() const override { return Basis(); }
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
	// The position comes first here but second in add_force. Both arguments are Vector3, so a
	// swapped call still compiles. RigidBodyBullet keeps the same two orders in apply_impulse and
	// apply_force.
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
	void integrate_forces() override {}
	PhysicsDirectSpaceState *get_space_state() override;

	void set_step_length(real_t p_step) { step_delta = p_step; }

	// Construction and destruction report to the same DirectBodyStates registry. The two calls
	// must stay paired, or the registry would keep a pointer to a destroyed state.
	BulletPhysicsDirectBodyState() { DirectBodyStates<BulletPhysicsDirectBodyState>::made(this); }
	~BulletPhysicsDirectBodyState() override { DirectBodyStates<BulletPhysicsDirectBodyState>::gone(this); }
};

// Bullet reads a body's start transform and a kinematic body's target from here, and
// reports a moving body's new transform here.
class ZarvoMotionState : public btMotionState {
public:
	// getWorldTransform hands out this transform and not current_transform, so a pose meant for
	// Bullet to read has to be written here.
	btTransform kinematic_transform = btTransform::getIdentity();
	btTransform current_transform = btTransform::getIdentity();
	RigidBodyBullet *owner;

	explicit ZarvoMotionState(RigidBodyBullet *p_owner) :
			owner(p_owner) {}
	void getWorldTransform(btTransform &r_transform) const override { r_transform = kinematic_transform; }
	// Bullet calls this when it synchronises motion states, for bodies that are neither static nor
	// kinematic. The transform may be interpolated between substeps, so it can differ slightly
	// from the body's own world transform.
	void setWorldTransform(const btTransform &p_transform) override;
	// This only stores the target; Bullet sees it at its next getWorldTransform call. For a
	// kinematic body Bullet derives the velocity from the change between steps: 0.1 units over a
	// step of 0.02 s becomes 5 units per second.
	void move_kinematic(const btTransform &p_transform) { kinematic_transform = p_transform; }
};

// The convex copies of a kinematic body's shapes, grown by a safe margin.
struct KinematicShapeSet {
	struct KinematicShape {
		btConvexShape *shape = nullptr;
		btTransform transform = btTransform::getIdentity();
	};
	RigidBodyBullet *owner;
	real_t safe_margin = 0.001f;
	Vector<KinematicShape> shapes;

	explicit KinematicShapeSet(RigidBodyBullet *p_owner) :
			owner(p_owner) {}
	// The set frees its copies by shrinking to size 0. A memberwise copy of the set would hold the
	// same raw shape pointers and free them again, so pass it by pointer.
	~KinematicShapeSet() { delete_shapes(0); }
	void delete_shapes(int p_new_size);
	void copy_all_owner_shapes();
};

class RigidBodyBullet : public RigidCollisionObjectBullet {
public:
	struct ContactRecord {
		RigidBodyBullet *other_body = nullptr;
		int other_shape = 0;
		int local_shape = 0;
		Vector3 local_position;
		Vector3 world_position;
		Vector3 normal;
		real_t impulse = 0;
	};

	struct ForceIntegrationCallback {
		// The target is held by id and not by pointer, so this record neither keeps the object
		// alive nor dangles when it is destroyed.
		ObjectID id = 0;
		StringName method;
		Variant user_data;
	};

	// This is the fixed size of areas_inside, so areas_inside_count must stay between 0 and 10.
	static const int MAX_AREAS_INSIDE = 10;

private:
	KinematicShapeSet *kinematic_shape_set = nullptr;
	PhysicsServer::BodyMode mode = PhysicsServer::BODY_MODE_RIGID;
	ZarvoMotionState *motion_state = nullptr;
	btRigidBody *bt_body = nullptr;
	// One bit per locked axis, 0 meaning that the body is free on all of them. is_axis_locked
	// tests it with a mask.
	uint16_t locked_axes = 0;
	real_t mass = 1;
	real_t gravity_scale = 1;
	real_t linear_damp = 0;
	real_t angular_damp = 0;
	bool can_sleep = true;
	bool omit_force_integration = false;
	bool can_integrate_forces = false;
	Vector<ContactRecord> contacts;
	Vector<RigidBodyBullet *> contact_traces_a;
	Vector<RigidBodyBullet *> contact_traces_b;
	// The two pointers name the roles of the two vectors, so the lists can trade places by
	// swapping pointers without copying elements. They point into this same object, so a
	// memberwise copy of a body would refer to the original's vectors.
	Vector<RigidBodyBullet *> *previous_traces = &contact_traces_a;
	Vector<RigidBodyBullet *> *current_traces = &contact_traces_b;
	int max_collisions_detection = 0;
	// get_contact_count reports this number and not contacts.size(), so the two may differ and
	// readers should go by the count.
	int contact_count = 0;
	int previous_contact_count = 0;
	// Only the entries below areas_inside_count are meaningful; get_area_inside does not hand out
	// the others.
	AreaBullet *areas_inside[MAX_AREAS_INSIDE] = {};
	int areas_inside_count = 0;
	int countGravityPointSpaces = 0;
	bool space_override_dirty = false;
	bool was_active = true;
	ForceIntegrationCallback *force_integration_callback = nullptr;

	void apply_mass(real_t p_mass);
	void apply_axis_locks();
	void wake();
	void remove_from_world();
	void add_to_world();
	void recompute_space_overrides();

public:
	RigidBodyBullet();
	~RigidBodyBullet() override;

	btRigidBody *get_bt_body() const { return bt_body; }
	KinematicShapeSet *get_kinematic_shape_set() const { return kinematic_shape_set; }

	void set_mode(PhysicsServer::BodyMode p_mode);
	PhysicsServer::BodyMode get_mode() const { return mode; }

	void set_param(PhysicsServer::BodyParameter p_param, real_t p_value);
	real_t get_param(PhysicsServer::BodyParameter p_param) const;
	void set_state(PhysicsServer::BodyState p_state, const Variant &p_value);
	Variant get_state(PhysicsServer::BodyState p_state) const;

	void set_ccd_enabled(bool p_enabled);
	bool is_ccd_enabled() const;

	void set_axis_lock(PhysicsServer::BodyAxis p_axis, bool p_lock);
	// A bit test: with locked_axes 5 (binary 101), an axis value of 4 gives true and 2 gives
	// false. A value that combines several bits gives true as soon as one of them is locked.
	bool is_axis_locked(PhysicsServer::BodyAxis p_axis) const { return (locked_axes & p_axis) != 0; }

	void set_linear_velocity(const Vector3 &p_velocity);
	Vector3 get_linear_velocity() const;
	void set_angular_velocity(const Vector3 &p_velocity);
	Vector3 get_angular_velocity() const;
	void apply_central_force(const Vector3 &p_force);
	void apply_force(const Vector3 &p_force, const Vector3 &p_position);
	void apply_torque(const Vector3 &p_torque);
	void apply_central_impulse(const Vector3 &p_impulse);
	void apply_impulse(const Vector3 &p_position, const Vector3 &p_impulse);
	void apply_torque_impulse(const Vector3 &p_impulse);
	void set_applied_force(const Vector3 &p_force);
	Vector3 get_applied_force() const;
	void set_applied_torque(const Vector3 &p_torque);
	Vector3 get_applied_torque() const;
	void set_axis_velocity(const Vector3 &p_velocity);
	void set_activation(bool p_active);
	bool is_active() const;

	void set_omit_force_integration(bool p_omit) { omit_force_integration = p_omit; }
	bool is_omitting_force_integration() const { return omit_force_integration; }
	void set_force_integration_callback(ObjectID p_id, const StringName &p_method, const Variant &p_user_data = Variant());

	void set_kinematic_safe_margin(real_t p_margin);
	real_t get_kinematic_safe_margin() const;

	void set_max_collisions_detection(int p_max);
	int get_max_collisions_detection() const { return max_collisions_detection; }
	int get_contact_count() const { return contact_count; }
	// Contact i of the last pass, i checked against the contacts recorded in it.
	const ContactRecord *get_contact(int p_index) const;
	// The argument order differs from the field order of ContactRecord: the world position comes
	// before the local one here. Positions and shape indices share their types, so a mix-up
	// compiles without complaint.
	bool add_contact(RigidBodyBullet *p_other, const Vector3 &p_world_position, const Vector3 &p_local_position, const Vector3 &p_normal, real_t p_impulse, int p_other_shape, int p_local_shape);
	bool was_in_contact_with(const RigidBodyBullet *p_other) const;

	int get_areas_inside_count() const { return areas_inside_count; }
	// With 3 areas tracked, indices 0 to 2 give an area, while -1 and 3 give null, so a caller
	// with an unchecked index must test the result.
	AreaBullet *get_area_inside(int p_index) const { return (p_index >= 0 && p_index < areas_inside_count) ? areas_inside[p_index] : nullptr; }
	// A tracked area switched point gravity on or off: the count follows it, so that
	// leaving the area later takes back exactly what was added.
	void on_area_gravity_point_changed(AreaBullet *p_area, bool p_is_point);
	int get_gravity_point_area_count() const { return countGravityPointSpaces; }

	void on_collision_filters_changed() override;
	void reload_in_space() override;
	void set_space(SpaceBullet *p_space) override;
	void on_contact_pass_start() override;
	void on_contact_pass_end() override;
	void dispatch_callbacks() override;
	void on_enter_area(AreaBullet *p_area) override;
	void on_exit_area(AreaBullet *p_area) override;
	void set_bullet_transform(const btTransform &p_transform) override;
	btTransform get_bullet_transform() const override;
	void notify_transform_changed() override;
	void rebuild_shapes() override;
	void main_shape_changed() override;
};

#endif // ZARVO_RIGID_BODY_BULLET_H
