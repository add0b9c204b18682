/*
 * Holds the state of one physics body and defines inline how impulses and forces change it.
 * Impulses alter the velocities at once, scaled by inverse_mass and inverse_inertia_tensor, while
 * forces are merely summed until integrate_forces uses them. Bias impulses go into a separate pair
 * of velocities that shifts the body for one step without adding to its momentum. Positions given
 * to the impulse calls are offsets from the body's origin in world orientation, the same frame as
 * center_of_mass.
 */
#ifndef ZARVO_BODY_SW_H
#define ZARVO_BODY_SW_H

// A 3D physics body of the built-in server: its mode, mass properties, velocities,
// accumulated forces, sleep state, collision exceptions, the areas overlapping it, the
// constraints it takes part in, its contact reports and its force-integration callback.
// The step drives it through update_mass_properties, integrate_forces,
// integrate_velocities and test_sleep; the server's body operations and the direct
// body state are its only other doors.

#include "core/map.h"
#include "core/string_name.h"
#include "core/variant.h"
#include "servers/direct_body_states.h"
#include "servers/physics/collision_object_sw.h"
#include "servers/physics/space_sw.h"
#include "servers/physics_server.h"
#include "servers/physics/constraint_sw.h"

class AreaSW;
class PhysicsDirectBodyStateSW;

class BodySW : public CollisionObjectSW {
public:
	// One overlapping area and how many times it was added; remove_area drops the entry once the
	// count falls below 1.
	struct AreaEntry {
		AreaSW *area = nullptr;
		int ref_count = 0;

		bool operator==(const AreaEntry &p_other) const;
		// By priority, so a sorted list is walked from the highest.
		bool operator<(const AreaEntry &p_other) const;
	};

	// One slot of the contact buffer. Slots from contact_count on hold leftovers of earlier steps
	// and must not be read as contacts.
	struct ContactReport {
		Vector3 local_position;
		Vector3 local_normal;
		real_t depth = 0;
		int local_shape = 0;
		Vector3 collider_position;
		int collider_shape = 0;
		ObjectID collider_id = 0;
		RID collider;
		Vector3 collider_velocity_at_position;
	};

private:
	PhysicsServer::BodyMode mode = PhysicsServer::BODY_MODE_RIGID;

	Vector3 linear_velocity;
	Vector3 angular_velocity;
	// Position correction for the current step: integrate_velocities adds these to the real
	// velocities when it moves the body, and integrate_forces clears them.
	Vector3 biased_linear_velocity;
	Vector3 biased_angular_velocity;

	real_t mass = 1;
	real_t bounce = 0;
	real_t friction = 1;
	// A negative value means that the damping gathered from the areas applies. Zero is a setting
	// of its own and switches damping off.
	real_t linear_damp = -1;
	real_t angular_damp = -1;
	real_t gravity_scale = 1;

	uint16_t locked_axes = 0;

	// Stored for callers; apart from its setter and getter, no method of this class uses it.
	real_t kinematic_safe_margin = 0.001;
	// Follows from mass and mode, and is 0 for static and kinematic bodies so that impulses do not
	// move them.
	real_t inverse_mass = 1;
	Vector3 inverse_inertia;
	// The local values change with a mass update. The world-oriented ones declared after them are
	// derived in update_world_inertia and have to follow each change of the basis.
	Basis local_principal_inertia_axes;
	Vector3 local_center_of_mass;
	Basis inverse_inertia_tensor;
	Basis principal_inertia_axes;
	Vector3 center_of_mass;

	Vector3 gravity;
	// Time spent below both sleep thresholds without a break; sleep_test adds to it and resets it.
	real_t still_time = 0;

	Vector3 applied_force;
	Vector3 applied_torque;

	real_t total_angular_damp = 0;
	real_t total_linear_damp = 0;

	// The body's entries in three lists of its space. They have to be unlinked before the body
	// changes space, which set_space does.
	IntrusiveList<BodySW> active_list;
	IntrusiveList<BodySW> inertia_update_list;
	IntrusiveList<BodySW> direct_state_query_list;

	// Sorted by RID and free of duplicates, as the binary search in _find_exception needs.
	Vector<RID> exceptions;
	bool omit_force_integration = false;
	// True from the start although a new body is on no list yet; set_space adds it when it enters
	// a space.
	bool active = true;
	// Set on entering a space and cleared by the next integrate_forces, which leaves out forces
	// and damping that one time.
	bool skip_next_force_integration = false;

	bool continuous_cd = false;
	bool can_sleep = true;
	// Set by a switch to kinematic mode, so that the next transform places the body directly
	// instead of giving it a velocity.
	bool first_time_kinematic = false;
	// Where a kinematic body is to be at the end of the step. Bodies of other modes do not follow
	// it.
	Transform new_transform;

	// Maps each constraint to this body's index in that constraint's body array. The body does not
	// free the constraints.
	ConstraintMapSW constraint_map;
	void _queue_area_overlap_checks();

	Vector<AreaEntry> areas;

	// The size is the capacity, while contact_count says how many slots the current step has
	// filled.
	Vector<ContactReport> contacts;
	int contact_count = 0;

	// Keeps the receiver by id and not by pointer, so call_queries can find out that it was freed
	// before calling it.
	struct ForceIntegrationCallback {
		ObjectID id = 0;
		StringName method;
		Variant udata;
	};
	// Owned by the body. While it is null, integrate_velocities does not put the body on the state
	// query list.
	ForceIntegrationCallback *fi_callback = nullptr;

	// A stamp and two links for the code that gathers bodies into islands; this class stores them
	// and makes no decision by them.
	uint64_t island_step = 0;
	BodySW *island_next = nullptr;
	BodySW *island_list_next = nullptr;

	friend class PhysicsDirectBodyStateSW;

	void _queue_inertia_update();
	void _add_area_gravity_and_damping(const AreaSW *p_area);
	int _find_exception(const RID &p_exception) const;

protected:
	void shapes_changed() override;

public:
	void set_force_integration_callback(ObjectID p_id, const StringName &p_method, const Variant &p_udata = Variant());
	bool has_force_integration_callback() const { return fi_callback != nullptr; }
	// Hands the calling thread's direct state of p_states, pointed at this body, to the
	// callback's receiver; a receiver that is gone takes the callback with it.
	void call_queries(DirectBodyStates<PhysicsDirectBodyStateSW> &p_states);

	// An area overlapping once more; a new one goes after the others of its priority.
	void add_area(AreaSW *p_area);
	void remove_area(AreaSW *p_area);
	_FORCE_INLINE_ const Vector<AreaEntry> &get_areas() const { return areas; }

	// A size of 0 reports nothing; the buffer's size is the number of reports kept.
	void set_max_contacts_reported(int p_size);
	_FORCE_INLINE_ int get_max_contacts_reported() const { return contacts.size(); }
	_FORCE_INLINE_ bool can_report_contacts() const { return !contacts.empty(); }
	void add_contact(const Vector3 &p_local_pos, const Vector3 &p_local_normal, real_t p_depth, int p_local_shape,
			const Vector3 &p_collider_pos, int p_collider_shape, ObjectID p_collider_instance_id,
			const RID &p_collider, const Vector3 &p_collider_velocity_at_pos);
	_FORCE_INLINE_ int get_contact_count() const { return contact_count; }
	// p_index has to be below get_contact_count() to name a report of the current step.
	_FORCE_INLINE_ const ContactReport &get_contact(int p_index) const { return contacts[p_index]; }

	void add_collision_exception(const RID &p_exception);
	void remove_collision_exception(const RID &p_exception);
	bool has_collision_exception(const RID &p_exception) const { return _find_exception(p_exception) >= 0; }
	_FORCE_INLINE_ const Vector<RID> &get_exceptions() const { return exceptions; }

	_FORCE_INLINE_ uint64_t get_island_step() const { return island_step; }
	_FORCE_INLINE_ void set_island_step(uint64_t p_step) { island_step = p_step; }
	_FORCE_INLINE_ BodySW *get_island_next() const { return island_next; }
	_FORCE_INLINE_ void set_island_next(BodySW *p_next) { island_next = p_next; }
	_FORCE_INLINE_ BodySW *get_island_list_next() const { return island_list_next; }
	_FORCE_INLINE_ void set_island_list_next(BodySW *p_next) { island_list_next = p_next; }

	// p_pos has to be the body's index in the constraint's array, because wake_neighbours skips
	// that index as its own. Adding a constraint again overwrites the index.
	_FORCE_INLINE_ void add_constraint(ConstraintSW *p_constraint, int p_pos) { constraint_map[p_constraint] = p_pos; }
	_FORCE_INLINE_ void remove_constraint(ConstraintSW *p_constraint) { constraint_map.erase(p_constraint); }
	_FORCE_INLINE_ const ConstraintMapSW &get_constraint_map() const { return constraint_map; }
	_FORCE_INLINE_ void clear_constraint_map() { constraint_map.clear(); }

	_FORCE_INLINE_ void set_omit_force_integration(bool p_omit) { omit_force_integration = p_omit; }
	_FORCE_INLINE_ bool get_omit_force_integration() const { return omit_force_integration; }

	// Unlike set_state, the plain setters and the impulse and force calls here do not wake a
	// sleeping body; a caller who needs that has to call wake_up as well.
	_FORCE_INLINE_ void set_linear_velocity(const Vector3 &p_velocity) { linear_velocity = p_velocity; }
	_FORCE_INLINE_ Vector3 get_linear_velocity() const { return linear_velocity; }
	_FORCE_INLINE_ void set_angular_velocity(const Vector3 &p_velocity) { angular_velocity = p_velocity; }
	_FORCE_INLINE_ Vector3 get_angular_velocity() const { return angular_velocity; }
	_FORCE_INLINE_ const Vector3 &get_biased_linear_velocity() const { return biased_linear_velocity; }
	_FORCE_INLINE_ const Vector3 &get_biased_angular_velocity() const { return biased_angular_velocity; }

	_FORCE_INLINE_ void apply_central_impulse(const Vector3 &p_j) { linear_velocity += p_j * inverse_mass; }
	// The turn comes from the lever arm to the centre of mass: with the centre at the origin, an
	// impulse of (0, 2, 0) at (3, 0, 0) gives an angular impulse of (0, 0, 6).
	_FORCE_INLINE_ void apply_impulse(const Vector3 &p_pos, const Vector3 &p_j) {
		linear_velocity += p_j * inverse_mass;
		angular_velocity += inverse_inertia_tensor.xform((p_pos - center_of_mass).cross(p_j));
	}
	_FORCE_INLINE_ void apply_torque_impulse(const Vector3 &p_j) { angular_velocity += inverse_inertia_tensor.xform(p_j); }
	// p_max_delta_av above 0 caps the length of the angular change; 0 leaves it out.
	// p_max_av above 0 caps the length of the biased angular velocity the change leaves.
	_FORCE_INLINE_ void apply_bias_impulse(const Vector3 &p_pos, const Vector3 &p_j, real_t p_max_delta_av = -1, real_t p_max_av = -1) {
		biased_linear_velocity += p_j * inverse_mass;
		if (p_max_delta_av != 0) {
			Vector3 delta_av = inverse_inertia_tensor.xform((p_pos - center_of_mass).cross(p_j));
			// Shortens the change but keeps its axis: with a cap of 1, a change of length 4
			// becomes one of length 1. The default of -1 sets no cap.
			if (p_max_delta_av > 0 && delta_av.length() > p_max_delta_av) {
				delta_av = delta_av.normalized() * p_max_delta_av;
			}
			biased_angular_velocity += delta_av;
			// This cap looks at the sum of the corrections so far, so many small impulses cannot
			// add up past it the way they could with the cap on a single change.
			if (p_max_av > 0 && biased_angular_velocity.length_squared() > p_max_av * p_max_av) {
				biased_angular_velocity = biased_angular_velocity.normalized() * p_max_av;
			}
		}
	}

	_FORCE_INLINE_ void add_central_force(const Vector3 &p_force) { applied_force += p_force; }
	_FORCE_INLINE_ void add_force(const Vector3 &p_force, const Vector3 &p_pos) {
		applied_force += p_force;
		applied_torque += p_pos.cross(p_force);
	}
	_FORCE_INLINE_ void add_torque(const Vector3 &p_torque) { applied_torque += p_torque; }

	// Replaces the sum gathered so far, including forces that others added since the last
	// integrate_forces.
	_FORCE_INLINE_ void set_applied_force(const Vector3 &p_force) { applied_force = p_force; }
	_FORCE_INLINE_ Vector3 get_applied_force() const { return applied_force; }
	_FORCE_INLINE_ void set_applied_torque(const Vector3 &p_torque) { applied_torque = p_torque; }
	_FORCE_INLINE_ Vector3 get_applied_torque() const { return applied_torque; }

	void set_active(bool p_active);
	_FORCE_INLINE_ bool is_active() const { return active; }
	// Only rigid and character bodies in a space wake.
	_FORCE_INLINE_ void wake_up() {
		if (!get_space() || mode == PhysicsServer::BODY_MODE_STATIC || mode == PhysicsServer::BODY_MODE_KINEMATIC) {
			return;
		}
		set_active(true);
	}
	// Wakes the sleeping rigid bodies this one's constraints tie it to.
	void wake_neighbours();

	void set_param(PhysicsServer::BodyParameter p_param, real_t p_value);
	real_t get_param(PhysicsServer::BodyParameter p_param) const;

	void set_mode(PhysicsServer::BodyMode p_mode);
	PhysicsServer::BodyMode get_mode() const { return mode; }

	void set_state(PhysicsServer::BodyState p_state, const Variant &p_variant);
	Variant get_state(PhysicsServer::BodyState p_state) const;

	void set_space(SpaceSW *p_space) override;

	// The world-oriented centre of mass and inertia from the cached local ones.
	void update_world_inertia();

	_FORCE_INLINE_ real_t get_inv_mass() const { return inverse_mass; }
	_FORCE_INLINE_ Vector3 get_inv_inertia() const { return inverse_inertia; }
	_FORCE_INLINE_ Basis get_inv_inertia_tensor() const { return inverse_inertia_tensor; }
	_FORCE_INLINE_ real_t get_friction() const { return friction; }
	_FORCE_INLINE_ Vector3 get_gravity() const { return gravity; }
	_FORCE_INLINE_ real_t get_bounce() const { return bounce; }
	_FORCE_INLINE_ real_t get_still_time() const { return still_time; }
	_FORCE_INLINE_ Vector3 get_center_of_mass() const { return center_of_mass; }
	_FORCE_INLINE_ Vector3 get_local_center_of_mass() const { return local_center_of_mass; }
	_FORCE_INLINE_ Basis get_principal_inertia_axes() const { return principal_inertia_axes; }
	_FORCE_INLINE_ Basis get_local_principal_inertia_axes() const { return local_principal_inertia_axes; }
	_FORCE_INLINE_ real_t get_total_linear_damp() const { return total_linear_damp; }
	_FORCE_INLINE_ real_t get_total_angular_damp() const { return total_angular_damp; }
	_FORCE_INLINE_ bool is_skipping_next_force_integration() const { return skip_next_force_integration; }
	_FORCE_INLINE_ const Transform &get_kinematic_target() const { return new_transform; }

	void set_axis_lock(PhysicsServer::BodyAxis p_axis, bool p_lock);
	bool is_axis_locked(PhysicsServer::BodyAxis p_axis) const;

	_FORCE_INLINE_ void set_continuous_collision_detection(bool p_enable) { continuous_cd = p_enable; }
	_FORCE_INLINE_ bool is_continuous_collision_detection_enabled() const { return continuous_cd; }

	_FORCE_INLINE_ void set_kinematic_margin(real_t p_margin) { kinematic_safe_margin = p_margin; }
	_FORCE_INLINE_ real_t get_kinematic_margin() const { return kinematic_safe_margin; }

	// The step's share of the body (see the step).
	void update_mass_properties();
	// Has to run before the solver, because it clears the biased velocities and the contact
	// reports that are filled after it. A body that is not static must be in a space, whose
	// default area is read.
	void integrate_forces(real_t p_step);
	void integrate_velocities(real_t p_step);
	// Adds p_step to the still time of a resting rigid body, so a second call in the same step
	// would send it to sleep too early.
	bool sleep_test(real_t p_step);

	_FORCE_INLINE_ IntrusiveList<BodySW> &get_active_list_entry() { return active_list; }
	_FORCE_INLINE_ IntrusiveList<BodySW> &get_state_query_entry() { return direct_state_query_list; }

	BodySW();
	BodySW(const BodySW &) = delete;
	BodySW &operator=(const BodySW &) = delete;
	~BodySW() override;
};

#endif // ZARVO_BODY_SW_H
