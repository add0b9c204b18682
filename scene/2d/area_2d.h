#ifndef ZARVO_AREA_2D_H
#define ZARVO_AREA_2D_H

// The collision object that owns a physics-server area. It overrides gravity and damping
// for the bodies in its shapes (the server does the physics), turns the server's overlap
// reports into one record per overlapping body or area and into signals, and can send
// the positional audio played inside it to a bus of its own.

#include "scene/2d/collision_object_2d.h"

class Area2D : public CollisionObject2D {
	ZARVO_CLASS(Area2D, CollisionObject2D);

public:
	enum SpaceOverride : int {
		SPACE_OVERRIDE_DISABLED,
		SPACE_OVERRIDE_COMBINE,
		SPACE_OVERRIDE_COMBINE_REPLACE,
		SPACE_OVERRIDE_REPLACE,
		SPACE_OVERRIDE_REPLACE_COMBINE
	};

private:
	SpaceOverride space_override = SPACE_OVERRIDE_DISABLED;
	Vector2 gravity_vec;
	real_t gravity = 0;
	bool gravity_point = false;
	real_t gravity_distance_scale = 0;
	real_t linear_damp = 0.1f;
	real_t angular_damp = 1;
	int priority = 0;
	bool monitoring = false;
	bool monitorable = false;
	bool locked = false;

	struct ShapePair {
		int other_shape = 0;
		int own_shape = 0;
		bool operator<(const ShapePair &p_sp) const {
			if (other_shape == p_sp.other_shape) {
				return own_shape < p_sp.own_shape;
			}
			return other_shape < p_sp.other_shape;
		}
		bool operator==(const ShapePair &p_sp) const {
			return other_shape == p_sp.other_shape && own_shape == p_sp.own_shape;
		}
	};
	struct TrackedObject {
		RID rid;
		int report_count = 0;
		bool in_tree = false;
		Vector<ShapePair> shapes; // Sorted, no duplicates.
	};
	// Which map, signals and tree methods a report or a clearing works on.
	struct MonitorKind;
	static const MonitorKind body_kind;
	static const MonitorKind area_kind;

	Map<ObjectID, TrackedObject> tracked_bodies;
	Map<ObjectID, TrackedObject> tracked_areas;

	bool audio_bus_override = false;
	StringName audio_bus_name;

	Map<ObjectID, TrackedObject> &_map_of(const MonitorKind &p_kind);
	void _inout(const MonitorKind &p_kind, int p_status, const RID &p_rid, ObjectID p_instance, int p_other_shape,
			int p_own_shape);
	void _enter_exit_tree(const MonitorKind &p_kind, ObjectID p_id, bool p_enter);
	void _clear_kind(const MonitorKind &p_kind);
	void _clear_monitoring();
	Array _overlapping(const Map<ObjectID, TrackedObject> &p_map) const;

protected:
	static void register_methods();
	void _notification(int p_what);

public:
	void set_space_override_mode(SpaceOverride p_mode);
	SpaceOverride get_space_override_mode() const { return space_override; }
	void set_gravity_is_point(bool p_enabled);
	bool is_gravity_a_point() const { return gravity_point; }
	void set_gravity_distance_scale(real_t p_scale);
	real_t get_gravity_distance_scale() const { return gravity_distance_scale; }
	void set_gravity_vector(const Vector2 &p_vec);
	Vector2 get_gravity_vector() const { return gravity_vec; }
	void set_gravity(real_t p_gravity);
	real_t get_gravity() const { return gravity; }
	void set_linear_damp(real_t p_linear_damp);
	real_t get_linear_damp() const { return linear_damp; }
	void set_angular_damp(real_t p_angular_damp);
	real_t get_angular_damp() const { return angular_damp; }
	// Kept truncated toward zero; the server gets the value as given.
	void set_priority(real_t p_priority);
	real_t get_priority() const { return real_t(priority); }

	void set_monitoring(bool p_enable);
	bool is_monitoring() const { return monitoring; }
	void set_monitorable(bool p_enable);
	bool is_monitorable() const { return monitorable; }

	Array get_overlapping_bodies() const;
	Array get_overlapping_areas() const;
	bool overlaps_body(Node *p_body) const;
	bool overlaps_area(Node *p_area) const;

	void set_audio_bus_override(bool p_override) { audio_bus_override = p_override; }
	bool is_overriding_audio_bus() const { return audio_bus_override; }
	void set_audio_bus_name(const StringName &p_audio_bus) { audio_bus_name = p_audio_bus; }
	// The name when the audio server has a bus of that name, else "Master".
	StringName get_audio_bus_name() const;

	// The server's reports: ids arrive whole, as the server keeps them.
	void _body_inout(int p_status, const RID &p_body, ObjectID p_instance, int p_body_shape, int p_area_shape);
	void _area_inout(int p_status, const RID &p_area, ObjectID p_instance, int p_area_shape, int p_self_shape);
	void _body_enter_tree(ObjectID p_id);
	void _body_exit_tree(ObjectID p_id);
	void _area_enter_tree(ObjectID p_id);
	void _area_exit_tree(ObjectID p_id);

	void validate_property(PropertyInfo &p_property) const override;

	Area2D();
	~Area2D() override;
};

#endif // ZARVO_AREA_2D_H
