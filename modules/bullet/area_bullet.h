#ifndef ZARVO_AREA_BULLET_H
#define ZARVO_AREA_BULLET_H

#include "core/string_name.h"
#include "core/variant.h"
#include "modules/bullet/collision_object_bullet.h"
#include "servers/physics_server.h"

class btGhostObject;

// A region of shapes that collides with nothing but records what overlaps it, tells its
// monitors when something enters or leaves, and can override gravity and damping for
// the bodies inside.
class AreaBullet : public RigidCollisionObjectBullet {
public:
	enum OverlapState : int32_t {
		OVERLAP_DIRTY = 0,
		OVERLAP_INSIDE = 1,
		OVERLAP_ENTERED = 2,
		OVERLAP_EXITED = 3,
	};

	struct OverlapRecord {
		CollisionObjectBullet *object = nullptr;
		OverlapState state = OVERLAP_DIRTY;
	};

	struct MonitorCallback {
		ObjectID id = 0;
		StringName method;
	};

	// Bit of the ghost's second user index the space reads to test overlaps at all.
	static const int MONITORING_FLAG = 1;

private:
	Variant event_args[5];
	const Variant *event_arg_pointers[5];
	btGhostObject *ghost = nullptr;
	Vector<OverlapRecord> overlaps;
	bool monitorable = true;
	PhysicsServer::AreaSpaceOverrideMode override_mode = PhysicsServer::AREA_SPACE_OVERRIDE_DISABLED;
	bool gravity_is_point = false;
	real_t gravity_distance_scale = 0;
	real_t gravity_point_attenuation = 1;
	Vector3 gravity_vector = Vector3(0, -1, 0);
	real_t gravity = 10;
	real_t linear_damp = 0.1f;
	real_t angular_damp = 0.1f;
	int priority = 0;
	bool overlaps_changed = false;
	MonitorCallback monitor_callbacks[2];

	void send_event(CollisionObjectBullet *p_object, PhysicsServer::AreaBodyStatus p_status);
	void add_to_space();
	void remove_from_space();

public:
	AreaBullet();
	~AreaBullet() override;

	btGhostObject *get_ghost() const { return ghost; }

	void set_monitorable(bool p_monitorable) { monitorable = p_monitorable; }
	bool is_monitorable() const { return monitorable; }
	void set_space_override_mode(PhysicsServer::AreaSpaceOverrideMode p_mode) { override_mode = p_mode; }
	PhysicsServer::AreaSpaceOverrideMode get_space_override_mode() const { return override_mode; }
	bool is_gravity_point() const { return gravity_is_point; }
	real_t get_gravity_distance_scale() const { return gravity_distance_scale; }
	Vector3 get_gravity_vector() const { return gravity_vector; }
	real_t get_gravity() const { return gravity; }
	real_t get_linear_damp() const { return linear_damp; }
	real_t get_angular_damp() const { return angular_damp; }
	int get_priority() const { return priority; }

	void set_param(PhysicsServer::AreaParameter p_param, const Variant &p_value);
	Variant get_param(PhysicsServer::AreaParameter p_param) const;

	// p_index is the other object's kind: 0 areas, 1 bodies.
	void set_monitor_callback(int p_index, ObjectID p_id, const StringName &p_method);
	bool is_monitoring() const;

	const Vector<OverlapRecord> &get_overlaps() const { return overlaps; }
	bool has_overlaps_changed() const { return overlaps_changed; }

	// The space's overlap check: every entry not just entered becomes dirty, each object
	// found is confirmed or appended, and what stays dirty has left.
	void mark_all_dirty();
	void mark_overlapping(CollisionObjectBullet *p_object);
	void mark_remaining_exited();
	bool has_overlap_with(const CollisionObjectBullet *p_object) const;

	// Empties the list, telling each object it left, but no monitor.
	void clear_overlaps();
	// Drops p_object's entry without telling anyone: it is being destroyed.
	void forget_overlap(CollisionObjectBullet *p_object);

	void on_collision_filters_changed() override;
	void reload_in_space() override;
	void set_space(SpaceBullet *p_space) override;
	void on_contact_pass_start() override {}
	void on_contact_pass_end() override { transform_changed = false; }
	void dispatch_callbacks() override;
	void main_shape_changed() override;
};

#endif // ZARVO_AREA_BULLET_H
