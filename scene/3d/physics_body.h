#ifndef ZARVO_PHYSICS_BODY_H
#define ZARVO_PHYSICS_BODY_H

// The 3D nodes the physics server simulates as bodies. PhysicsBody creates the server
// body in a chosen mode and holds the collision exceptions; StaticBody stays where the
// scene puts it and hands constant velocities to what touches it; RigidBody is moved by
// the server, copies the body's state back after every step, lets its script integrate
// forces and, with its contact monitor on, signals the bodies it touches. KinematicBody is
// moved by its script through the server's motion tests, sliding along what it meets and
// telling floors from walls and ceilings; its contacts reach scripts as KinematicCollision
// objects that it creates once and refills.

#include "core/map.h"
#include "core/reference.h"
#include "core/vector.h"
#include "scene/3d/collision_object.h"
#include "scene/resources/physics_material.h"
#include "servers/physics_server.h"

// The gravity weights and masses convert by: "physics/3d/default_gravity", made with 9.8
// when the project has none.
real_t physics_default_gravity();

class PhysicsBody : public CollisionObject {
	ZARVO_CLASS(PhysicsBody, CollisionObject);

protected:
	static void register_methods();
	explicit PhysicsBody(PhysicsServer::BodyMode p_mode);

	// The surface of static and rigid bodies: the material's values, or bounce 0 and
	// friction 1 without one, sent bounce first.
	void _reload_surface(const Ref<PhysicsMaterial> &p_material);
	// Replaces r_slot, keeping exactly one "changed" link to p_reload on the new material.
	void _set_surface_material(Ref<PhysicsMaterial> &r_slot, const Ref<PhysicsMaterial> &p_material,
			const StringName &p_reload);

public:
	uint32_t _get_layers() const { return get_collision_layer(); }
	void _set_layers(uint32_t p_mask);

	virtual Vector3 get_linear_velocity() const { return Vector3(); }
	virtual Vector3 get_angular_velocity() const { return Vector3(); }
	virtual real_t get_inverse_mass() const { return 0; }

	Array get_collision_exceptions();
	void add_collision_exception_with(Node *p_node);
	void remove_collision_exception_with(Node *p_node);
};

class StaticBody : public PhysicsBody {
	ZARVO_CLASS(StaticBody, PhysicsBody);

	Vector3 constant_linear_velocity;
	Vector3 constant_angular_velocity;
	Ref<PhysicsMaterial> physics_material_override;

protected:
	static void register_methods();

public:
	void set_friction(real_t p_friction);
	real_t get_friction() const;
	void set_bounce(real_t p_bounce);
	real_t get_bounce() const;
	void set_physics_material_override(const Ref<PhysicsMaterial> &p_physics_material_override);
	Ref<PhysicsMaterial> get_physics_material_override() const { return physics_material_override; }
	void _reload_physics_characteristics();

	void set_constant_linear_velocity(const Vector3 &p_vel);
	void set_constant_angular_velocity(const Vector3 &p_vel);
	Vector3 get_constant_linear_velocity() const { return constant_linear_velocity; }
	Vector3 get_constant_angular_velocity() const { return constant_angular_velocity; }

	StaticBody();
};

class RigidBody : public PhysicsBody {
	ZARVO_CLASS(RigidBody, PhysicsBody);

public:
	enum Mode : int {
		MODE_RIGID,
		MODE_STATIC,
		MODE_CHARACTER,
		MODE_KINEMATIC,
	};

private:
	struct ShapeContact {
		int body_shape = 0;
		int local_shape = 0;
		bool still_touching = false; // scratch mark of one contact update
		bool operator<(const ShapeContact &p_other) const {
			return body_shape == p_other.body_shape ? local_shape < p_other.local_shape : body_shape < p_other.body_shape;
		}
		bool operator==(const ShapeContact &p_other) const {
			return body_shape == p_other.body_shape && local_shape == p_other.local_shape;
		}
	};

	struct MonitoredBody {
		RID body_rid;
		bool in_tree = false;
		Vector<ShapeContact> shapes; // sorted, searched by halving
		int find(const ShapeContact &p_contact) const;
		void insert(const ShapeContact &p_contact);
		void erase(const ShapeContact &p_contact);
	};

	struct ContactMonitor {
		bool locked = false;
		Map<ObjectID, MonitoredBody> bodies;
	};

	bool can_sleep = true;
	PhysicsDirectBodyState *state = nullptr;
	Mode mode = MODE_RIGID;
	real_t mass = 1.0f;
	Ref<PhysicsMaterial> physics_material_override;
	Vector3 linear_velocity;
	Vector3 angular_velocity;
	Basis inverse_inertia_tensor;
	real_t gravity_scale = 1.0f;
	real_t linear_damp = -1.0f;
	real_t angular_damp = -1.0f;
	bool sleeping = false;
	bool ccd = false;
	int max_contacts_reported = 0;
	bool custom_integrator = false;
	ContactMonitor *contact_monitor = nullptr;

	void _body_inout(int p_status, const RID &p_body, ObjectID p_instance, int p_body_shape, int p_local_shape);
	void _update_contacts();
	void _connect_tree_signals(Node *p_node, ObjectID p_id);
	void _disconnect_tree_signals(Node *p_node);

protected:
	static void register_methods();

public:
	void set_mode(Mode p_mode);
	Mode get_mode() const { return mode; }
	void set_mass(real_t p_mass);
	real_t get_mass() const { return mass; }
	real_t get_inverse_mass() const override { return 1.0f / mass; }
	void set_weight(real_t p_weight);
	real_t get_weight() const;

	void set_friction(real_t p_friction);
	real_t get_friction() const;
	void set_bounce(real_t p_bounce);
	real_t get_bounce() const;
	void set_physics_material_override(const Ref<PhysicsMaterial> &p_physics_material_override);
	Ref<PhysicsMaterial> get_physics_material_override() const { return physics_material_override; }
	void _reload_physics_characteristics();

	void set_linear_velocity(const Vector3 &p_velocity);
	Vector3 get_linear_velocity() const override { return linear_velocity; }
	void set_angular_velocity(const Vector3 &p_velocity);
	Vector3 get_angular_velocity() const override { return angular_velocity; }
	Basis get_inverse_inertia_tensor() const { return inverse_inertia_tensor; }

	void set_gravity_scale(real_t p_gravity_scale);
	real_t get_gravity_scale() const { return gravity_scale; }
	void set_linear_damp(real_t p_linear_damp);
	real_t get_linear_damp() const { return linear_damp; }
	void set_angular_damp(real_t p_angular_damp);
	real_t get_angular_damp() const { return angular_damp; }

	void set_max_contacts_reported(int p_amount);
	int get_max_contacts_reported() const { return max_contacts_reported; }
	void set_use_custom_integrator(bool p_enable);
	bool is_using_custom_integrator() const { return custom_integrator; }
	void set_contact_monitor(bool p_enabled);
	bool is_contact_monitor_enabled() const { return contact_monitor != nullptr; }
	void set_use_continuous_collision_detection(bool p_enable);
	bool is_using_continuous_collision_detection() const { return ccd; }

	void set_axis_velocity(const Vector3 &p_axis);
	void add_central_force(const Vector3 &p_force);
	void add_force(const Vector3 &p_force, const Vector3 &p_pos);
	void add_torque(const Vector3 &p_torque);
	void apply_central_impulse(const Vector3 &p_impulse);
	void apply_impulse(const Vector3 &p_pos, const Vector3 &p_impulse);
	void apply_torque_impulse(const Vector3 &p_impulse);

	void set_sleeping(bool p_sleeping);
	bool is_sleeping() const { return sleeping; }
	void set_can_sleep(bool p_active);
	bool is_able_to_sleep() const { return can_sleep; }

	void set_axis_lock(PhysicsServer::BodyAxis p_axis, bool p_lock);
	bool get_axis_lock(PhysicsServer::BodyAxis p_axis) const;

	Array get_colliding_bodies() const;

	// Called by the server after each step with the body's state.
	virtual void _direct_state_changed(Object *p_state);
	void _body_enter_tree(ObjectID p_id);
	void _body_exit_tree(ObjectID p_id);

	String get_configuration_warning() const override;

	RigidBody();
	~RigidBody() override;
};

// One contact of a kinematic motion, copied by value.
struct KinematicCollisionRecord {
	Vector3 position;
	Vector3 normal; // points away from the collider
	Vector3 collider_velocity;
	ObjectID collider_id = 0;
	int32_t collider_shape_index = 0;
	Vector3 remainder;
	Vector3 travel;
	int32_t local_shape_index = 0;
};

class KinematicBody;

// A contact handed to scripts. The body that made it refills it in place; the body is
// not kept alive by it and clears the link when it goes.
class KinematicCollision : public Reference {
	ZARVO_CLASS(KinematicCollision, Reference);

	friend class KinematicBody;
	KinematicBody *owner = nullptr;
	KinematicCollisionRecord record;

protected:
	static void register_methods();

public:
	Vector3 get_position() const { return record.position; }
	Vector3 get_normal() const { return record.normal; }
	Vector3 get_travel() const { return record.travel; }
	Vector3 get_remainder() const { return record.remainder; }
	Object *get_local_shape() const;
	Object *get_collider() const;
	ObjectID get_collider_id() const { return record.collider_id; }
	Object *get_collider_shape() const;
	int get_collider_shape_index() const { return record.collider_shape_index; }
	Vector3 get_collider_velocity() const { return record.collider_velocity; }
	Variant get_collider_metadata() const { return Variant(); }

	const KinematicCollisionRecord &get_record() const { return record; }
	KinematicBody *get_owner_body() const { return owner; }
};

class KinematicBody : public PhysicsBody {
	ZARVO_CLASS(KinematicBody, PhysicsBody);

	uint16_t locked_axes = 0;
	real_t safe_margin = 0.001f;
	Vector3 floor_normal;
	Vector3 floor_velocity;
	bool on_floor = false;
	bool on_ceiling = false;
	bool on_wall = false;
	Vector<KinematicCollisionRecord> slide_collisions;
	Vector<Ref<KinematicCollision>> slide_collision_objects;
	Ref<KinematicCollision> motion_collision;

	Vector3 _lock_linear(const Vector3 &p_v) const;
	// Floor, ceiling or wall for one contact; true when stop on slope ends the slide.
	bool _classify_contact(const KinematicCollisionRecord &p_record, const Vector3 &p_direction, const Vector3 &p_up,
			bool p_stop_on_slope, real_t p_floor_max_angle);
	Ref<KinematicCollision> _move(const Vector3 &p_motion, bool p_infinite_inertia, bool p_exclude_raycast_shapes,
			bool p_test_only);
	Ref<KinematicCollision> _get_slide_collision(int p_bounce);

protected:
	static void register_methods();
	void _notification(int p_what);

public:
	// The motion primitive: true when blocked, with r_collision filled; moves the node by
	// the travel (locked axes zeroed) unless p_test_only.
	bool move_and_collide(const Vector3 &p_motion, bool p_infinite_inertia, KinematicCollisionRecord &r_collision,
			bool p_exclude_raycast_shapes = true, bool p_test_only = false);
	// One pass lifting the body's ray shapes out of what they rest on.
	bool separate_ray_shapes(bool p_infinite_inertia, KinematicCollisionRecord &r_collision);
	Vector3 move_and_slide(const Vector3 &p_linear_velocity, const Vector3 &p_up_direction = Vector3(),
			bool p_stop_on_slope = false, int p_max_slides = 4, real_t p_floor_max_angle = 0.7853982f,
			bool p_infinite_inertia = true);
	Vector3 move_and_slide_with_snap(const Vector3 &p_linear_velocity, const Vector3 &p_snap,
			const Vector3 &p_up_direction = Vector3(), bool p_stop_on_slope = false, int p_max_slides = 4,
			real_t p_floor_max_angle = 0.7853982f, bool p_infinite_inertia = true);
	bool test_move(const Transform &p_from, const Vector3 &p_motion, bool p_infinite_inertia = true);

	bool is_on_floor() const { return on_floor; }
	bool is_on_ceiling() const { return on_ceiling; }
	bool is_on_wall() const { return on_wall; }
	Vector3 get_floor_normal() const { return floor_normal; }
	Vector3 get_floor_velocity() const { return floor_velocity; }

	void set_axis_lock(PhysicsServer::BodyAxis p_axis, bool p_lock);
	bool get_axis_lock(PhysicsServer::BodyAxis p_axis) const;
	void set_safe_margin(real_t p_margin);
	real_t get_safe_margin() const { return safe_margin; }

	int get_slide_count() const { return slide_collisions.size(); }
	KinematicCollisionRecord get_slide_collision_record(int p_bounce) const;
	Ref<KinematicCollision> get_slide_collision(int p_bounce) { return _get_slide_collision(p_bounce); }

	KinematicBody();
	~KinematicBody() override;
};

#endif // ZARVO_PHYSICS_BODY_H
