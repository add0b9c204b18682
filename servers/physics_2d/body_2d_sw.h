#ifndef ZARVO_BODY_2D_SW_H
#define ZARVO_BODY_2D_SW_H

// The collision object that moves: static, kinematic (moved by its owner), rigid (moved
// by forces and contacts) or character (rigid without rotation). An awake body in a space
// is on the space's active list, which the step integrates; a sleeping one is off it. The
// body knows every constraint it takes part in (with its own index there), so waking and
// island gathering reach its neighbours.

#include "core/local_vector.h"
#include "core/map.h"
#include "core/sorted_vector_set.h"
#include "core/string_name.h"
#include "servers/direct_body_states.h"
#include "servers/physics_2d/collision_object_2d_sw.h"
#include "servers/physics_2d_server.h"
#include "servers/physics_2d/constraint_2d_sw.h"

class Area2DSW;
class Physics2DDirectBodyStateSW;

class Body2DSW : public CollisionObject2DSW {
	// Its contact accessors check indices against the live count.
	friend class Physics2DDirectBodyStateSW;

public:
	// A contact reported to the body's owner through the direct state.
	struct Contact {
		Vector2 local_pos; // On this body, world coordinates.
		Vector2 local_normal; // From the other body towards this one.
		real_t depth = 0;
		int local_shape = 0;
		Vector2 collider_pos;
		int collider_shape = 0;
		ObjectID collider_instance_id = 0;
		RID collider;
		Vector2 collider_velocity_at_pos;
	};

	// The reported-contact list is sized on every step: a larger capacity is refused.
	static constexpr int MAX_CONTACTS_REPORTED = 1 << 12;

	// An area that overrides the space and overlaps the body, with the number of entry
	// overlaps that keep it there. Kept in ascending order of area priority.
	struct AreaRef {
		Area2DSW *area = nullptr;
		int ref_count = 0;

		bool operator==(const AreaRef &p_other) const;
		bool operator<(const AreaRef &p_other) const;
		AreaRef() {}
		AreaRef(Area2DSW *p_area) : area(p_area), ref_count(1) {}
	};

private:
	struct ForceIntegrationCallback {
		ObjectID id = 0;
		StringName method;
		Variant udata;
	};

	Physics2DServer::BodyMode mode = Physics2DServer::BODY_MODE_RIGID;

	Vector2 biased_linear_velocity;
	real_t biased_angular_velocity = 0;

	Vector2 linear_velocity;
	real_t angular_velocity = 0;

	real_t linear_damp = -1;
	real_t angular_damp = -1;
	real_t gravity_scale = 1;

	real_t mass = 1;
	real_t inertia = 0;
	real_t bounce = 0;
	real_t friction = 1;

	real_t _inv_mass = 1;
	real_t _inv_inertia = 0;
	bool user_inertia = false;

	// Kept by the step.
	Vector2 gravity;
	real_t area_linear_damp = 0;
	real_t area_angular_damp = 0;
	real_t still_time = 0;
	uint64_t island_step = 0;
	Body2DSW *island_next = nullptr;
	Body2DSW *island_list_next = nullptr;

	Vector2 applied_force;
	real_t applied_torque = 0;

	IntrusiveList<Body2DSW> active_list;
	IntrusiveList<Body2DSW> inertia_update_list;
	IntrusiveList<Body2DSW> direct_state_query_list;

	SortedVectorSet<RID> exceptions;
	Physics2DServer::CCDMode continuous_cd_mode = Physics2DServer::CCD_MODE_DISABLED;
	bool omit_force_integration = false;
	bool active = true;
	bool can_sleep = true;
	bool first_time_kinematic = false;
	bool first_integration = false;
	Transform2D pending_transform;

	ConstraintMap2DSW constraint_map;
	void _queue_area_overlap_checks();
	Vector<AreaRef> areas;

	Vector<Contact> contacts;
	int contact_count = 0;
	real_t contacts_reported_depth_threshold = 0;

	ForceIntegrationCallback *fi_callback = nullptr;

	// Queues the body for the step's inertia pass.
	void _update_inertia();

protected:
	void shapes_changed() override;

public:
	void set_force_integration_callback(ObjectID p_id, const StringName &p_method, const Variant &p_udata = Variant());
	_FORCE_INLINE_ bool has_force_integration_callback() const { return fi_callback != nullptr; }
	_FORCE_INLINE_ ObjectID get_force_integration_callback_id() const { return fi_callback ? fi_callback->id : 0; }
	_FORCE_INLINE_ StringName get_force_integration_callback_method() const {
		return fi_callback ? fi_callback->method : StringName();
	}
	_FORCE_INLINE_ Variant get_force_integration_callback_udata() const {
		return fi_callback ? fi_callback->udata : Variant();
	}

	_FORCE_INLINE_ void add_constraint(Constraint2DSW *p_constraint, int p_pos) { constraint_map[p_constraint] = p_pos; }
	_FORCE_INLINE_ void remove_constraint(Constraint2DSW *p_constraint) { constraint_map.erase(p_constraint); }
	_FORCE_INLINE_ const ConstraintMap2DSW &get_constraint_map() const { return constraint_map; }
	_FORCE_INLINE_ void clear_constraint_map() { constraint_map.clear(); }

	// Wakes every sleeping rigid body that shares a constraint with this one.
	void wake_neighbours();

	// Resizes the reported-contact list (new records zeroed) and forgets this step's
	// contacts; a kinematic body that reports contacts must stay awake.
	void set_max_contacts_reported(int p_size);
	_FORCE_INLINE_ int get_max_contacts_reported() const { return contacts.size(); }
	_FORCE_INLINE_ int get_contact_count() const { return contact_count; }
	_FORCE_INLINE_ const Contact &get_contact(int p_index) const { return contacts[p_index]; }
	_FORCE_INLINE_ void reset_contact_count() { contact_count = 0; }
	_FORCE_INLINE_ bool can_report_contacts() const { return !contacts.empty(); }
	// Keeps the deepest contacts when the list is full.
	void add_contact(const Vector2 &p_local_pos, const Vector2 &p_local_normal, real_t p_depth, int p_local_shape,
			const Vector2 &p_collider_pos, int p_collider_shape, ObjectID p_collider_instance_id, const RID &p_collider,
			const Vector2 &p_collider_velocity_at_pos);
	_FORCE_INLINE_ void set_contacts_reported_depth_threshold(real_t p_threshold) {
		contacts_reported_depth_threshold = p_threshold;
	}
	_FORCE_INLINE_ real_t get_contacts_reported_depth_threshold() const { return contacts_reported_depth_threshold; }

	// The excepted handle is not looked up: any handle may be stored.
	_FORCE_INLINE_ void add_exception(const RID &p_exception) { exceptions.insert(p_exception); }
	_FORCE_INLINE_ void remove_exception(const RID &p_exception) { exceptions.erase(p_exception); }
	_FORCE_INLINE_ bool has_exception(const RID &p_exception) const { return exceptions.has(p_exception); }
	_FORCE_INLINE_ const SortedVectorSet<RID> &get_exceptions() const { return exceptions; }

	_FORCE_INLINE_ uint64_t get_island_step() const { return island_step; }
	_FORCE_INLINE_ void set_island_step(uint64_t p_step) { island_step = p_step; }
	_FORCE_INLINE_ Body2DSW *get_island_next() const { return island_next; }
	_FORCE_INLINE_ void set_island_next(Body2DSW *p_next) { island_next = p_next; }
	_FORCE_INLINE_ Body2DSW *get_island_list_next() const { return island_list_next; }
	_FORCE_INLINE_ void set_island_list_next(Body2DSW *p_next) { island_list_next = p_next; }

	// One body being walked while gathering an island: the constraint of its map being
	// visited and the index of that constraint's next body to look at (-1: the constraint
	// is not entered yet).
	struct IslandFrame {
		const ConstraintMap2DSW::Element *E;
		int next_body;
	};
	typedef LocalArray<IslandFrame, uint32_t, true> IslandStack;
	// Gathers the island of this body into the two lists: the bodies reached through its
	// constraints, stopping at static and kinematic bodies. Depth first, in the order a
	// recursive walk would take, on an explicit stack so that a long chain of bodies
	// cannot overflow the thread's stack.
	void populate_island(uint64_t p_step, Body2DSW **r_island, Constraint2DSW **r_constraint_island);
	// The same with the caller's stack, kept from one island to the next.
	void populate_island(uint64_t p_step, Body2DSW **r_island, Constraint2DSW **r_constraint_island, IslandStack &r_stack);

	// The overriding areas the body is in (the area pairs keep the list).
	void add_area(Area2DSW *p_area);
	void remove_area(Area2DSW *p_area);
	_FORCE_INLINE_ const Vector<AreaRef> &get_areas() const { return areas; }

	// The step's parts: the mass properties, forces into velocities (gravity and damping
	// from the areas), and velocities into the transform.
	void update_inertias();
	void integrate_forces(real_t p_step);
	void integrate_velocities(real_t p_step);
	// The pose a kinematic body moves to in the next step; the pose after the last step for
	// a body with continuous collision detection.
	_FORCE_INLINE_ const Transform2D &get_new_transform() const { return pending_transform; }
	_FORCE_INLINE_ real_t get_mass() const { return mass; }
	_FORCE_INLINE_ real_t get_inertia() const { return inertia; }
	// The velocity of the body's point at p_offset from its origin, in world axes.
	_FORCE_INLINE_ Vector2 get_velocity_at(const Vector2 &p_offset) const {
		return linear_velocity + Vector2(-angular_velocity * p_offset.y, angular_velocity * p_offset.x);
	}
	_FORCE_INLINE_ Vector2 get_biased_velocity_at(const Vector2 &p_offset) const {
		return biased_linear_velocity +
				Vector2(-biased_angular_velocity * p_offset.y, biased_angular_velocity * p_offset.x);
	}

	_FORCE_INLINE_ IntrusiveList<Body2DSW> *get_active_element() { return &active_list; }
	_FORCE_INLINE_ IntrusiveList<Body2DSW> *get_inertia_update_element() { return &inertia_update_list; }
	_FORCE_INLINE_ IntrusiveList<Body2DSW> *get_direct_state_query_element() { return &direct_state_query_list; }

	_FORCE_INLINE_ void set_omit_force_integration(bool p_omit) { omit_force_integration = p_omit; }
	_FORCE_INLINE_ bool get_omit_force_integration() const { return omit_force_integration; }

	_FORCE_INLINE_ void set_linear_velocity(const Vector2 &p_velocity) { linear_velocity = p_velocity; }
	_FORCE_INLINE_ Vector2 get_linear_velocity() const { return linear_velocity; }
	_FORCE_INLINE_ void set_angular_velocity(real_t p_velocity) { angular_velocity = p_velocity; }
	_FORCE_INLINE_ real_t get_angular_velocity() const { return angular_velocity; }
	_FORCE_INLINE_ void set_biased_linear_velocity(const Vector2 &p_velocity) { biased_linear_velocity = p_velocity; }
	_FORCE_INLINE_ Vector2 get_biased_linear_velocity() const { return biased_linear_velocity; }
	_FORCE_INLINE_ void set_biased_angular_velocity(real_t p_velocity) { biased_angular_velocity = p_velocity; }
	_FORCE_INLINE_ real_t get_biased_angular_velocity() const { return biased_angular_velocity; }

	_FORCE_INLINE_ void apply_central_impulse(const Vector2 &p_impulse) { linear_velocity += p_impulse * _inv_mass; }
	_FORCE_INLINE_ void apply_impulse(const Vector2 &p_offset, const Vector2 &p_impulse) {
		linear_velocity += p_impulse * _inv_mass;
		angular_velocity += _inv_inertia * p_offset.cross(p_impulse);
	}
	_FORCE_INLINE_ void apply_torque_impulse(real_t p_torque) { angular_velocity += _inv_inertia * p_torque; }
	_FORCE_INLINE_ void apply_bias_impulse(const Vector2 &p_pos, const Vector2 &p_j) {
		biased_linear_velocity += p_j * _inv_mass;
		biased_angular_velocity += _inv_inertia * p_pos.cross(p_j);
	}

	// Wakes the body when it is in a space and moved by the solver (rigid or character).
	_FORCE_INLINE_ void wakeup() {
		if (get_space() && (mode == Physics2DServer::BODY_MODE_RIGID || mode == Physics2DServer::BODY_MODE_CHARACTER)) {
			activate();
		}
	}
	void activate();
	void set_active(bool p_active);
	_FORCE_INLINE_ bool is_active() const { return active; }

	_FORCE_INLINE_ void set_can_sleep(bool p_can_sleep) { can_sleep = p_can_sleep; }
	_FORCE_INLINE_ bool can_sleep_now() const { return can_sleep; }
	_FORCE_INLINE_ void set_still_time(real_t p_time) { still_time = p_time; }
	_FORCE_INLINE_ real_t get_still_time() const { return still_time; }

	void set_param(Physics2DServer::BodyParameter p_param, real_t p_value);
	real_t get_param(Physics2DServer::BodyParameter p_param) const;

	void set_mode(Physics2DServer::BodyMode p_mode);
	_FORCE_INLINE_ Physics2DServer::BodyMode get_mode() const { return mode; }

	void set_state(Physics2DServer::BodyState p_state, const Variant &p_variant);
	Variant get_state(Physics2DServer::BodyState p_state) const;

	_FORCE_INLINE_ void set_applied_force(const Vector2 &p_force) { applied_force = p_force; }
	_FORCE_INLINE_ Vector2 get_applied_force() const { return applied_force; }
	_FORCE_INLINE_ void set_applied_torque(real_t p_torque) { applied_torque = p_torque; }
	_FORCE_INLINE_ real_t get_applied_torque() const { return applied_torque; }
	_FORCE_INLINE_ void add_central_force(const Vector2 &p_force) { applied_force += p_force; }
	_FORCE_INLINE_ void add_force(const Vector2 &p_offset, const Vector2 &p_force) {
		applied_force += p_force;
		applied_torque += p_offset.cross(p_force);
	}
	_FORCE_INLINE_ void add_torque(real_t p_torque) { applied_torque += p_torque; }

	_FORCE_INLINE_ void set_continuous_collision_detection_mode(Physics2DServer::CCDMode p_mode) {
		continuous_cd_mode = p_mode;
	}
	_FORCE_INLINE_ Physics2DServer::CCDMode get_continuous_collision_detection_mode() const { return continuous_cd_mode; }

	_FORCE_INLINE_ real_t get_inv_mass() const { return _inv_mass; }
	_FORCE_INLINE_ real_t get_inv_inertia() const { return _inv_inertia; }
	_FORCE_INLINE_ bool is_inertia_set_by_user() const { return user_inertia; }
	_FORCE_INLINE_ real_t get_friction() const { return friction; }
	_FORCE_INLINE_ real_t get_bounce() const { return bounce; }
	_FORCE_INLINE_ real_t get_gravity_scale() const { return gravity_scale; }
	_FORCE_INLINE_ real_t get_linear_damp() const { return linear_damp; }
	_FORCE_INLINE_ real_t get_angular_damp() const { return angular_damp; }
	_FORCE_INLINE_ Vector2 get_gravity() const { return gravity; }
	_FORCE_INLINE_ real_t get_area_linear_damp() const { return area_linear_damp; }
	_FORCE_INLINE_ real_t get_area_angular_damp() const { return area_angular_damp; }
	_FORCE_INLINE_ const Transform2D &get_pending_transform() const { return pending_transform; }
	_FORCE_INLINE_ bool is_first_time_kinematic() const { return first_time_kinematic; }
	_FORCE_INLINE_ bool is_first_integration() const { return first_integration; }

	void set_space(Space2DSW *p_space) override;

	Body2DSW();
	~Body2DSW() override;
};

// A direct state, pointed at a body before it is handed out (which state a thread gets:
// servers/direct_body_states.h). Every call holds the servers' lock: a body's callback runs with the lock let go, and another
// thread's call for the same body may run meanwhile (with the server on a thread of its
// own, an impulse queued from a script runs there while the main thread's callback reads
// the state).
class Physics2DDirectBodyStateSW : public Physics2DDirectBodyState {
	ZARVO_CLASS(Physics2DDirectBodyStateSW, Physics2DDirectBodyState);

public:
	Body2DSW *body = nullptr;
	real_t step = 0;

	Vector2 get_total_gravity() const override;
	real_t get_total_linear_damp() const override;
	real_t get_total_angular_damp() const override;
	real_t get_inverse_mass() const override;
	real_t get_inverse_inertia() const override;
	void set_linear_velocity(const Vector2 &p_velocity) override;
	Vector2 get_linear_velocity() const override;
	void set_angular_velocity(real_t p_velocity) override;
	real_t get_angular_velocity() const override;
	void set_transform(const Transform2D &p_transform) override;
	Transform2D get_transform() const override;
	void add_central_force(const Vector2 &p_force) override;
	void add_force(const Vector2 &p_offset, const Vector2 &p_force) override;
	void add_torque(real_t p_torque) override;
	void apply_central_impulse(const Vector2 &p_impulse) override;
	void apply_torque_impulse(real_t p_torque) override;
	void apply_impulse(const Vector2 &p_offset, const Vector2 &p_impulse) override;
	void set_sleep_state(bool p_sleep) override;
	bool is_sleeping() const override;
	int get_contact_count() const override;
	Vector2 get_contact_local_position(int p_contact_idx) const override;
	Vector2 get_contact_local_normal(int p_contact_idx) const override;
	int get_contact_local_shape(int p_contact_idx) const override;
	RID get_contact_collider(int p_contact_idx) const override;
	Vector2 get_contact_collider_position(int p_contact_idx) const override;
	ObjectID get_contact_collider_id(int p_contact_idx) const override;
	Object *get_contact_collider_object(int p_contact_idx) const override;
	int get_contact_collider_shape(int p_contact_idx) const override;
	Variant get_contact_collider_shape_metadata(int p_contact_idx) const override;
	Vector2 get_contact_collider_velocity_at_position(int p_contact_idx) const override;
	real_t get_step() const override;
	Physics2DDirectSpaceState *get_space_state() override;

	void set_step_length(real_t p_step) { step = p_step; }

	Physics2DDirectBodyStateSW() { DirectBodyStates<Physics2DDirectBodyStateSW>::made(this); }
	~Physics2DDirectBodyStateSW() override { DirectBodyStates<Physics2DDirectBodyStateSW>::gone(this); }
};

#endif // ZARVO_BODY_2D_SW_H
