#ifndef ZARVO_AREA_SW_H
#define ZARVO_AREA_SW_H

// A 3D collision object that never collides: it changes gravity and damping for the
// bodies inside it, by its override mode and priority, and reports what enters and
// leaves it. Every space owns one with no shapes, its default area, which holds the
// space's own gravity and damping. The area pairs feed the overlap bookkeeping; the
// server's query flush delivers it, one call per (object, object shape, area shape)
// with the net change since the last flush.

#include "core/map.h"
#include "core/set.h"
#include "core/string_name.h"
#include "core/variant.h"
#include "servers/physics/collision_object_sw.h"
#include "servers/physics/space_sw.h"
#include "servers/physics_server.h"
#include "servers/physics/constraint_sw.h"

class BodySW;

class AreaSW : public CollisionObjectSW {
public:
	// One pending report slot; the instance id takes no part in the order.
	struct MonitorKey {
		RID rid;
		ObjectID instance_id = 0;
		uint32_t object_shape = 0;
		uint32_t area_shape = 0;

		bool operator<(const MonitorKey &p_key) const {
			if (rid == p_key.rid) {
				if (object_shape == p_key.object_shape) {
					return area_shape < p_key.area_shape;
				}
				return object_shape < p_key.object_shape;
			}
			return rid < p_key.rid;
		}
	};

private:
	PhysicsServer::AreaSpaceOverrideMode space_override_mode = PhysicsServer::AREA_SPACE_OVERRIDE_DISABLED;
	real_t gravity = 9.80665;
	Vector3 gravity_vector = Vector3(0, -1, 0);
	bool gravity_is_point = false;
	real_t gravity_distance_scale = 0;
	real_t point_attenuation = 1;
	real_t linear_damp = 0.1;
	real_t angular_damp = 0.1;
	int priority = 0;
	bool monitorable = false;

	ObjectID monitor_callback_id = 0;
	StringName monitor_callback_method;
	ObjectID area_monitor_callback_id = 0;
	StringName area_monitor_callback_method;

	IntrusiveList<AreaSW> monitor_query_list;
	IntrusiveList<AreaSW> moved_list;

	// Net entries minus exits since the last report.
	Map<MonitorKey, int> monitored_bodies;
	Map<MonitorKey, int> monitored_areas;

	ConstraintSetSW constraints;

	void _remove_broad_phase_entries();
	void _queue_monitor_update();
	void _count_query(Map<MonitorKey, int> &r_map, CollisionObjectSW *p_object, uint32_t p_object_shape,
			uint32_t p_area_shape, int p_change);
	// False when the receiver is gone: the monitor is then off and its reports dropped.
	static bool _deliver(ObjectID &r_id, const StringName &p_method, Map<MonitorKey, int> &r_map);

protected:
	void shapes_changed() override;

public:
	void set_monitor_callback(ObjectID p_id, const StringName &p_method);
	_FORCE_INLINE_ bool has_monitor_callback() const { return monitor_callback_id != 0; }
	void set_area_monitor_callback(ObjectID p_id, const StringName &p_method);
	_FORCE_INLINE_ bool has_area_monitor_callback() const { return area_monitor_callback_id != 0; }

	void set_param(PhysicsServer::AreaParameter p_param, const Variant &p_value);
	Variant get_param(PhysicsServer::AreaParameter p_param) const;

	void set_space_override_mode(PhysicsServer::AreaSpaceOverrideMode p_mode);
	PhysicsServer::AreaSpaceOverrideMode get_space_override_mode() const { return space_override_mode; }

	_FORCE_INLINE_ real_t get_gravity() const { return gravity; }
	_FORCE_INLINE_ Vector3 get_gravity_vector() const { return gravity_vector; }
	_FORCE_INLINE_ bool is_gravity_point() const { return gravity_is_point; }
	_FORCE_INLINE_ real_t get_gravity_distance_scale() const { return gravity_distance_scale; }
	_FORCE_INLINE_ real_t get_point_attenuation() const { return point_attenuation; }
	_FORCE_INLINE_ real_t get_linear_damp() const { return linear_damp; }
	_FORCE_INLINE_ real_t get_angular_damp() const { return angular_damp; }
	_FORCE_INLINE_ void set_priority(int p_priority) { priority = p_priority; }
	_FORCE_INLINE_ int get_priority() const { return priority; }

	_FORCE_INLINE_ void add_constraint(ConstraintSW *p_constraint) { constraints.insert(p_constraint); }
	_FORCE_INLINE_ void remove_constraint(ConstraintSW *p_constraint) { constraints.erase(p_constraint); }
	_FORCE_INLINE_ const ConstraintSetSW &get_constraints() const { return constraints; }
	_FORCE_INLINE_ void clear_constraints() { constraints.clear(); }
	// Every pair of this area is looked at again in the next step, whether or not its
	// objects move then: after the area moved, a new pair began, or a body stopped.
	void queue_overlap_check();

	void add_body_to_query(BodySW *p_body, uint32_t p_body_shape, uint32_t p_area_shape);
	void remove_body_from_query(BodySW *p_body, uint32_t p_body_shape, uint32_t p_area_shape);
	void add_area_to_query(AreaSW *p_area, uint32_t p_area_shape, uint32_t p_self_shape);
	void remove_area_from_query(AreaSW *p_area, uint32_t p_area_shape, uint32_t p_self_shape);
	_FORCE_INLINE_ const Map<MonitorKey, int> &get_monitored_bodies() const { return monitored_bodies; }
	_FORCE_INLINE_ const Map<MonitorKey, int> &get_monitored_areas() const { return monitored_areas; }
	// Delivers the pending reports: body reports first, then area reports.
	void call_queries();

	void set_monitorable(bool p_monitorable);
	_FORCE_INLINE_ bool is_monitorable() const { return monitorable; }

	void set_transform(const Transform &p_transform);

	void set_space(SpaceSW *p_space) override;

	AreaSW();
	AreaSW(const AreaSW &) = delete;
	AreaSW &operator=(const AreaSW &) = delete;
	~AreaSW() override;
};

#endif // ZARVO_AREA_SW_H
