/*
 * Declares the bodies as nodes that keep their settings in members, so the getters written inline
 * here answer from the node without a server call. A kinematic move reports each contact in a
 * plain SlideCollision2D record; C++ code reads the records directly, while scripts get the same
 * data wrapped in a reference-counted KinematicCollision2D. The rigid body's contact tracking
 * lives in a separately allocated ContactMonitor, which maps each touching object's id to the
 * shape pairs in contact.
 */
#ifndef ZARVO_PHYSICS_BODY_2D_H
#define ZARVO_PHYSICS_BODY_2D_H

// The 2D bodies. PhysicsBody2D is the body form of the collision object with collision
// exceptions; StaticBody2D holds constant velocities and a surface material;
// KinematicBody2D moves by asking the server to test motions and slides along what it
// meets; RigidBody2D is simulated by the server and takes its state back once per step,
// turning the contacts the server reports into signals when its contact monitor is on.

#include "core/vector.h"
#include "scene/2d/collision_object_2d.h"
#include "scene/resources/physics_material.h"
#include "servers/physics_2d_server.h"

class PhysicsBody2D : public CollisionObject2D {
	ZARVO_CLASS(PhysicsBody2D, CollisionObject2D);

protected:
	static void register_methods();
	// Protected, so only a derived class can create a body, and it has to name the server mode it
	// starts in.
	explicit PhysicsBody2D(Physics2DServer::BodyMode p_mode);

public:
	void _set_layers(uint32_t p_layers);
	uint32_t _get_layers() const;
	Array get_collision_exceptions();
	void add_collision_exception_with(Node *p_node);
	void remove_collision_exception_with(Node *p_node);
};

class StaticBody2D : public PhysicsBody2D {
	ZARVO_CLASS(StaticBody2D, PhysicsBody2D);

	Vector2 constant_linear_velocity;
	real_t constant_angular_velocity = 0;
	// Starts as a null reference, so readers must check it first. While set, it keeps the material
	// alive.
	Ref<PhysicsMaterial> physics_material_override;

protected:
	static void register_methods();

public:
	void set_constant_linear_velocity(const Vector2 &p_vel);
	Vector2 get_constant_linear_velocity() const { return constant_linear_velocity; }
	void set_constant_angular_velocity(real_t p_vel);
	real_t get_constant_angular_velocity() const { return constant_angular_velocity; }

	void set_friction(real_t p_friction);
	real_t get_friction() const;
	void set_bounce(real_t p_bounce);
	real_t get_bounce() const;
	void set_physics_material_override(const Ref<PhysicsMaterial> &p_material);
	Ref<PhysicsMaterial> get_physics_material_override() const { return physics_material_override; }
	void _reload_physics_characteristics();

	StaticBody2D();
};

class KinematicBody2D;

// One contact of a kinematic body, as the body records it.
struct SlideCollision2D {
	Vector2 position;
	Vector2 normal;
	Vector2 collider_velocity;
	// An id and not a pointer, so a record can outlive its collider without dangling. A fresh
	// record holds 0.
	ObjectID collider_id = 0;
	RID collider_rid;
	int collider_shape_index = 0;
	Variant collider_metadata;
	Vector2 remainder;
	Vector2 travel;
	int local_shape_index = 0;
};

// A contact handed to scripts; the body reuses these objects.
class KinematicCollision2D : public Reference {
	ZARVO_CLASS(KinematicCollision2D, Reference);

	// The wrapper has no setters; friendship is what lets the body write the owner and the record.
	friend class KinematicBody2D;
	// Plain: the body clears it when it goes.
	KinematicBody2D *owner = nullptr;
	// Held by value, so the inline getters need neither the body nor the collider to still exist.
	SlideCollision2D collision;

protected:
	static void register_methods();

public:
	Vector2 get_position() const { return collision.position; }
	Vector2 get_normal() const { return collision.normal; }
	Vector2 get_travel() const { return collision.travel; }
	Vector2 get_remainder() const { return collision.remainder; }
	Object *get_local_shape() const;
	// The record holds ids and indexes, not objects, so this and the two shape getters cannot be
	// answered by returning a field and need a lookup.
	Object *get_collider() const;
	ObjectID get_collider_id() const { return collision.collider_id; }
	Object *get_collider_shape() const;
	int get_collider_shape_index() const { return collision.collider_shape_index; }
	Vector2 get_collider_velocity() const { return collision.collider_velocity; }
	Variant get_collider_metadata() const { return collision.collider_metadata; }
};

class KinematicBody2D : public PhysicsBody2D {
	ZARVO_CLASS(KinematicBody2D, PhysicsBody2D);

	float safe_margin = 0.08f;
	Vector2 floor_normal;
	Vector2 floor_velocity;
	RID floor_body;
	// Three independent flags, so a body in a corner can be on the floor and on a wall at once.
	// The getters only return what is stored here; they make no fresh test.
	bool on_floor = false;
	bool on_ceiling = false;
	bool on_wall = false;
	bool sync_to_physics = false;
	Vector<SlideCollision2D> slide_collisions;
	// Kept apart from the plain records, so C++ code can use get_slide_collision_record without a
	// wrapper object being involved.
	Vector<Ref<KinematicCollision2D>> slide_collision_cache;
	Ref<KinematicCollision2D> motion_collision_cache;
	Transform2D synced_transform;

	// Hands the contact back as a wrapper object, where move_and_collide fills a record and
	// returns a bool.
	Ref<KinematicCollision2D> _move(const Vector2 &p_motion, bool p_infinite_inertia, bool p_exclude_raycast_shapes,
			bool p_test_only);
	// Handles one contact of a slide pass; true when the slide ends at once on a slope.
	bool _slide_contact(const SlideCollision2D &p_record, const Vector2 &p_up, const Vector2 &p_direction,
			bool p_stop_on_slope, float p_floor_max_angle, Vector2 &r_motion, Vector2 &r_velocity);

protected:
	static void register_methods();
	void _notification(int p_what);

public:
	// The internal form: fills r_record, true on a contact.
	bool move_and_collide(const Vector2 &p_motion, bool p_infinite_inertia, SlideCollision2D &r_record,
			bool p_exclude_raycast_shapes = true, bool p_test_only = false);
	// move_and_collide leaves ray shapes out by default (p_exclude_raycast_shapes is true), so
	// they are dealt with by this separate call.
	bool separate_ray_shapes(bool p_infinite_inertia, SlideCollision2D &r_record);
	// The start transform is a parameter, so a motion can be tried from a place where the body is
	// not.
	bool test_move(const Transform2D &p_from, const Vector2 &p_motion, bool p_infinite_inertia = true);

	// Takes a velocity where move_and_collide takes a motion, so the two arguments are not
	// interchangeable. The input is const, so the caller gets the velocity after sliding only
	// through the return value. The angle is in radians: the default 0.785398 is 45 degrees, so a
	// slope of 30 degrees (0.5236) is below the limit and one of 60 (1.0472) is above it.
	Vector2 move_and_slide(const Vector2 &p_linear_velocity, const Vector2 &p_up_direction = Vector2(),
			bool p_stop_on_slope = false, int p_max_slides = 4, float p_floor_max_angle = 0.785398f,
			bool p_infinite_inertia = true);
	Vector2 move_and_slide_with_snap(const Vector2 &p_linear_velocity, const Vector2 &p_snap,
			const Vector2 &p_up_direction = Vector2(), bool p_stop_on_slope = false, int p_max_slides = 4,
			float p_floor_max_angle = 0.785398f, bool p_infinite_inertia = true);

	bool is_on_floor() const { return on_floor; }
	bool is_on_wall() const { return on_wall; }
	bool is_on_ceiling() const { return on_ceiling; }
	Vector2 get_floor_normal() const { return floor_normal; }
	Vector2 get_floor_velocity() const { return floor_velocity; }
	RID get_floor_body() const { return floor_body; }

	// Only stores the value; nothing is sent to the server at this point.
	void set_safe_margin(float p_margin) { safe_margin = p_margin; }
	float get_safe_margin() const { return safe_margin; }

	int get_slide_count() const { return slide_collisions.size(); }
	// The index must be from 0 to get_slide_count() - 1. The reference points into
	// slide_collisions, so copy the record if it has to survive another slide.
	const SlideCollision2D &get_slide_collision_record(int p_index) const { return slide_collisions[p_index]; }
	Ref<KinematicCollision2D> _get_slide_collision(int p_bounce);

	void set_sync_to_physics(bool p_enable);
	bool is_sync_to_physics_enabled() const { return sync_to_physics; }
	void _direct_state_changed(Object *p_state);

	KinematicBody2D();
	// Scripts can still hold the reference-counted wrappers at this point, so their owner pointers
	// must be cleared or they would point at a freed body.
	~KinematicBody2D() override;
};

class RigidBody2D : public PhysicsBody2D {
	ZARVO_CLASS(RigidBody2D, PhysicsBody2D);

public:
	enum Mode : int {
		MODE_RIGID,
		MODE_STATIC,
		MODE_CHARACTER,
		MODE_KINEMATIC,
	};

	enum CCDMode : int {
		CCD_MODE_DISABLED,
		CCD_MODE_CAST_RAY,
		CCD_MODE_CAST_SHAPE,
	};

	// The server keeps no more reported contacts than this for one body.
	static constexpr int MAX_CONTACTS_REPORTED = 4096;

private:
	bool can_sleep = true;
	// Null until set, so code that uses it has to test it first.
	Physics2DDirectBodyState *state = nullptr;
	Mode mode = MODE_RIGID;
	real_t mass = 1;
	Ref<PhysicsMaterial> physics_material_override;
	real_t gravity_scale = 1;
	real_t linear_damp = -1;
	real_t angular_damp = -1;
	// These velocities and the sleeping flag are copies of what the server simulates, so between
	// steps the getters return the last copy, not a live value.
	Vector2 linear_velocity;
	real_t angular_velocity = 0;
	bool sleeping = false;
	// Separate from the contact monitor and 0 by default, so turning the monitor on is not enough:
	// this must also be above 0 for contacts to be reported.
	int max_contacts_reported = 0;
	bool custom_integrator = false;
	CCDMode ccd_mode = CCD_MODE_DISABLED;

	struct ShapePair {
		int body_shape = 0;
		int local_shape = 0;
		// Left out of both operators, so it can be changed in place without upsetting the sorted
		// list, and a freshly built pair still matches a tagged one.
		bool tagged = false;
		bool operator<(const ShapePair &p_sp) const {
			// Orders by the other body's shape first, then by the local one: (1, 5) comes before
			// (2, 0), which comes before (2, 3).
			if (body_shape == p_sp.body_shape) {
				return local_shape < p_sp.local_shape;
			}
			return body_shape < p_sp.body_shape;
		}
		bool operator==(const ShapePair &p_sp) const {
			return body_shape == p_sp.body_shape && local_shape == p_sp.local_shape;
		}
		ShapePair() {}
		ShapePair(int p_bs, int p_ls) :
				body_shape(p_bs), local_shape(p_ls) {}
	};
	// One entry per touching body, however many shapes touch. If local shapes 0 and 1 both meet
	// its shape 3, the entry holds the pairs (3, 0) and (3, 1).
	struct TrackedBody {
		RID rid;
		bool in_scene = false;
		Vector<ShapePair> shapes; // Sorted, no duplicates.
	};
	struct ContactMonitor {
		bool locked = false;
		Map<ObjectID, TrackedBody> body_map;
	};
	// Doubles as the on/off state: is_contact_monitor_enabled tests only this pointer, so it must
	// be null whenever monitoring is off, and code must check it before using body_map.
	ContactMonitor *contact_monitor = nullptr;

	// The shape arguments follow the order of the ShapePair constructor, the other body's first.
	// Both are plain ints, so swapping them would compile and record the wrong pair.
	void _body_inout(int p_status, const RID &p_body, ObjectID p_instance, int p_body_shape, int p_local_shape);
	static real_t _default_gravity();

protected:
	static void register_methods();

public:
	void set_mode(Mode p_mode);
	Mode get_mode() const { return mode; }

	void set_mass(real_t p_mass);
	real_t get_mass() const { return mass; }
	// Unlike mass, inertia has no member here, so it cannot be answered from a stored copy.
	real_t get_inertia() const;
	void set_inertia(real_t p_inertia);
	// No member holds a weight; it follows from mass and gravity. With a gravity of 10, a weight
	// of 20 means a mass of 2.
	void set_weight(real_t p_weight);
	real_t get_weight() const;

	void set_friction(real_t p_friction);
	real_t get_friction() const;
	void set_bounce(real_t p_bounce);
	real_t get_bounce() const;
	void set_physics_material_override(const Ref<PhysicsMaterial> &p_material);
	Ref<PhysicsMaterial> get_physics_material_override() const { return physics_material_override; }
	void _reload_physics_characteristics();

	void set_gravity_scale(real_t p_scale);
	real_t get_gravity_scale() const { return gravity_scale; }
	void set_linear_damp(real_t p_damp);
	real_t get_linear_damp() const { return linear_damp; }
	void set_angular_damp(real_t p_damp);
	real_t get_angular_damp() const { return angular_damp; }

	void set_linear_velocity(const Vector2 &p_velocity);
	Vector2 get_linear_velocity() const { return linear_velocity; }
	void set_axis_velocity(const Vector2 &p_axis);
	void set_angular_velocity(real_t p_velocity);
	real_t get_angular_velocity() const { return angular_velocity; }

	void set_use_custom_integrator(bool p_enable);
	bool is_using_custom_integrator() { return custom_integrator; }
	void set_sleeping(bool p_sleeping);
	bool is_sleeping() const { return sleeping; }
	void set_can_sleep(bool p_active);
	bool is_able_to_sleep() const { return can_sleep; }

	void set_contact_monitor(bool p_enabled);
	bool is_contact_monitor_enabled() const { return contact_monitor != nullptr; }
	void set_max_contacts_reported(int p_amount);
	int get_max_contacts_reported() const { return max_contacts_reported; }
	void set_continuous_collision_detection_mode(CCDMode p_mode);
	CCDMode get_continuous_collision_detection_mode() const { return ccd_mode; }

	void apply_central_impulse(const Vector2 &p_impulse);
	// The offset comes first, as in add_force. Both arguments are Vector2, so a swapped call
	// compiles without complaint.
	void apply_impulse(const Vector2 &p_offset, const Vector2 &p_impulse);
	void apply_torque_impulse(real_t p_torque);
	void set_applied_force(const Vector2 &p_force);
	Vector2 get_applied_force() const;
	void set_applied_torque(real_t p_torque);
	real_t get_applied_torque() const;
	void add_central_force(const Vector2 &p_force);
	void add_force(const Vector2 &p_offset, const Vector2 &p_force);
	void add_torque(real_t p_torque);

	// p_result defaults to a null reference, so a caller who wants only the yes or no can leave it
	// out; it must be checked before it is filled.
	bool test_motion(const Vector2 &p_motion, bool p_infinite_inertia = true, float p_margin = 0.08f,
			const Ref<Physics2DTestMotionResult> &p_result = Ref<Physics2DTestMotionResult>());
	Array get_colliding_bodies() const;

	void _direct_state_changed(Object *p_state);
	// Both tree callbacks receive the id that is the key of body_map, so an entry can be found
	// without touching the node itself.
	void _body_enter_tree(ObjectID p_id);
	void _body_exit_tree(ObjectID p_id);

	String get_configuration_warning() const override;

	RigidBody2D();
	// contact_monitor is a private raw pointer that nothing outside can free, so a body destroyed
	// while monitoring is on would leak it unless it is deleted here.
	~RigidBody2D() override;
};

#endif // ZARVO_PHYSICS_BODY_2D_H
