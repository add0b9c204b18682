#ifndef ZARVO_AREA_2D_SW_H
#define ZARVO_AREA_2D_SW_H

// A region of shapes that collides with nothing: it changes gravity and damping for the
// bodies inside it (when it overrides the space) and reports bodies and areas entering
// and leaving to its monitor callbacks. Every space has a default area, with priority -1,
// that carries the space's own gravity and damping.

#include "core/map.h"
#include "core/set.h"
#include "core/string_name.h"
#include "servers/physics_2d/collision_object_2d_sw.h"
#include "servers/physics_2d_server.h"
#include "servers/physics_2d/constraint_2d_sw.h"


class Area2DSW : public CollisionObject2DSW {
public:
	// One overlap of another object's entry with one of the area's entries. Ordered by
	// the other object's handle, then its entry, then the area's; the instance id takes
	// no part in the order.
	struct MonitorKey {
		RID rid;
		ObjectID instance_id = 0;
		uint32_t body_shape = 0;
		uint32_t area_shape = 0;

		_FORCE_INLINE_ bool operator<(const MonitorKey &p_key) const {
			if (rid == p_key.rid) {
				if (body_shape == p_key.body_shape) {
					return area_shape < p_key.area_shape;
				}
				return body_shape < p_key.body_shape;
			}
			return rid < p_key.rid;
		}
	};

private:
	Physics2DServer::AreaSpaceOverrideMode space_override_mode = Physics2DServer::AREA_SPACE_OVERRIDE_DISABLED;
	real_t gravity = 9.80665f;
	Vector2 gravity_vector = Vector2(0, -1);
	bool gravity_is_point = false;
	real_t gravity_distance_scale = 0;
	real_t point_attenuation = 1;
	real_t linear_damp = 0.1f;
	real_t angular_damp = 1.0f;
	int priority = 0;
	bool monitorable = false;

	ObjectID monitor_callback_id = 0;
	StringName monitor_callback_method;
	ObjectID area_monitor_callback_id = 0;
	StringName area_monitor_callback_method;

	IntrusiveList<Area2DSW> monitor_query_list;
	IntrusiveList<Area2DSW> moved_list;

	// Positive after an entry, negative after an exit, 0 when nothing is to be reported.
	Map<MonitorKey, int> monitored_bodies;
	Map<MonitorKey, int> monitored_areas;

	ConstraintSet2DSW constraints;

	void _set_callback(ObjectID &r_id, StringName &r_method, ObjectID p_id, const StringName &p_method);
	void _count_overlap(Map<MonitorKey, int> &r_monitored, CollisionObject2DSW *p_other, uint32_t p_other_shape,
			uint32_t p_self_shape, int p_delta);

protected:
	void shapes_changed() override;

public:
	// A new receiver clears both monitored maps and re-registers the entries; the same
	// receiver only renames the method.
	void set_monitor_callback(ObjectID p_id, const StringName &p_method);
	_FORCE_INLINE_ bool has_monitor_callback() const { return monitor_callback_id != 0; }
	_FORCE_INLINE_ ObjectID get_monitor_callback_id() const { return monitor_callback_id; }
	_FORCE_INLINE_ const StringName &get_monitor_callback_method() const { return monitor_callback_method; }

	void set_area_monitor_callback(ObjectID p_id, const StringName &p_method);
	_FORCE_INLINE_ bool has_area_monitor_callback() const { return area_monitor_callback_id != 0; }
	_FORCE_INLINE_ ObjectID get_area_monitor_callback_id() const { return area_monitor_callback_id; }
	_FORCE_INLINE_ const StringName &get_area_monitor_callback_method() const { return area_monitor_callback_method; }

	void set_param(Physics2DServer::AreaParameter p_param, const Variant &p_value);
	Variant get_param(Physics2DServer::AreaParameter p_param) const;

	// Shapes re-register only when overriding turns on or off; a change between two
	// overriding modes is stored as it is.
	void set_space_override_mode(Physics2DServer::AreaSpaceOverrideMode p_mode);
	_FORCE_INLINE_ Physics2DServer::AreaSpaceOverrideMode get_space_override_mode() const { return space_override_mode; }

	_FORCE_INLINE_ real_t get_gravity() const { return gravity; }
	_FORCE_INLINE_ Vector2 get_gravity_vector() const { return gravity_vector; }
	_FORCE_INLINE_ bool is_gravity_point() const { return gravity_is_point; }
	_FORCE_INLINE_ real_t get_gravity_distance_scale() const { return gravity_distance_scale; }
	_FORCE_INLINE_ real_t get_point_attenuation() const { return point_attenuation; }
	_FORCE_INLINE_ real_t get_linear_damp() const { return linear_damp; }
	_FORCE_INLINE_ real_t get_angular_damp() const { return angular_damp; }
	_FORCE_INLINE_ void set_priority(int p_priority) { priority = p_priority; }
	_FORCE_INLINE_ int get_priority() const { return priority; }

	_FORCE_INLINE_ void add_constraint(Constraint2DSW *p_constraint) { constraints.insert(p_constraint); }
	_FORCE_INLINE_ void remove_constraint(Constraint2DSW *p_constraint) { constraints.erase(p_constraint); }
	_FORCE_INLINE_ const ConstraintSet2DSW &get_constraints() const { return constraints; }
	_FORCE_INLINE_ void clear_constraints() { constraints.clear(); }

	// Monitorable areas are seen by other areas' monitors, so they must pair with static
	// areas too: the static flag is the negation.
	void set_monitorable(bool p_monitorable);
	_FORCE_INLINE_ bool is_monitorable() const { return monitorable; }

	void set_transform(const Transform2D &p_transform);

	// Counts one entering (+1) or leaving (-1) overlap for the next query flush.
	void add_body_to_query(CollisionObject2DSW *p_body, uint32_t p_body_shape, uint32_t p_area_shape);
	void remove_body_from_query(CollisionObject2DSW *p_body, uint32_t p_body_shape, uint32_t p_area_shape);
	void add_area_to_query(Area2DSW *p_area, uint32_t p_area_shape, uint32_t p_self_shape);
	void remove_area_from_query(Area2DSW *p_area, uint32_t p_area_shape, uint32_t p_self_shape);
	void _queue_monitor_update();

	const Map<MonitorKey, int> &get_monitored_bodies() const { return monitored_bodies; }
	const Map<MonitorKey, int> &get_monitored_areas() const { return monitored_areas; }
	// For the query flush, which erases each entry as it reports it.
	Map<MonitorKey, int> &get_monitored_bodies_w() { return monitored_bodies; }
	Map<MonitorKey, int> &get_monitored_areas_w() { return monitored_areas; }
	// The receiver is gone: no further calls, and nothing left to report to it. The
	// entries stay registered, so overlaps go on counting for the override.
	void forget_monitor_callback() {
		monitor_callback_id = 0;
		monitored_bodies.clear();
	}
	void forget_area_monitor_callback() {
		area_monitor_callback_id = 0;
		monitored_areas.clear();
	}

	_FORCE_INLINE_ IntrusiveList<Area2DSW> *get_monitor_query_element() { return &monitor_query_list; }
	_FORCE_INLINE_ IntrusiveList<Area2DSW> *get_moved_element() { return &moved_list; }
	// Every pair of this area is looked at again in the next step, whether or not its
	// objects move then: after the area moved, a new pair began, or a body stopped.
	void queue_overlap_check();

	void set_space(Space2DSW *p_space) override;

	Area2DSW();
	~Area2DSW() override;
};

#endif // ZARVO_AREA_2D_SW_H
