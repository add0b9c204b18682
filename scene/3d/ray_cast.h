#ifndef ZARVO_RAY_CAST_H
#define ZARVO_RAY_CAST_H

// A ray from the node's origin to a point in its own coordinates, cast into its world's
// physics space once per physics frame while enabled. It keeps the nearest hit until the
// next cast and can ignore chosen objects, by default the body it hangs from.

#include "core/object_id.h"
#include "core/rid.h"
#include "core/set.h"
#include "scene/3d/spatial.h"

class RayCast : public Spatial {
	ZARVO_CLASS(RayCast, Spatial);

	bool enabled = false;
	bool colliding = false;
	ObjectID collider_id = 0;
	int collider_shape = 0;
	Vector3 collision_point;
	Vector3 collision_normal;
	Vector3 cast_to = Vector3(0, -1, 0);
	Set<RID> exceptions;
	uint32_t collision_mask = 1;
	bool exclude_parent_body = true;
	bool collide_with_areas = false;
	bool collide_with_bodies = true;
	// The parent body this node added to the exceptions on entering, taken out again on
	// leaving so that a ray moved to another body stops ignoring the first.
	RID parent_exception;

	void _update_raycast_state();
	void _update_parent_exception();

protected:
	static void register_methods();
	void _notification(int p_what);

public:
	void set_enabled(bool p_enabled);
	bool is_enabled() const { return enabled; }
	void set_cast_to(const Vector3 &p_point) { cast_to = p_point; }
	Vector3 get_cast_to() const { return cast_to; }

	bool is_colliding() const { return colliding; }
	void force_raycast_update() { _update_raycast_state(); }
	Object *get_collider() const;
	int get_collider_shape() const { return collider_shape; }
	Vector3 get_collision_point() const { return collision_point; }
	Vector3 get_collision_normal() const { return collision_normal; }

	void add_exception_rid(const RID &p_rid) { exceptions.insert(p_rid); }
	void add_exception(const Object *p_object);
	void remove_exception_rid(const RID &p_rid) { exceptions.erase(p_rid); }
	void remove_exception(const Object *p_object);
	void clear_exceptions() { exceptions.clear(); }
	const Set<RID> &get_exceptions() const { return exceptions; }

	void set_collision_mask(uint32_t p_mask) { collision_mask = p_mask; }
	uint32_t get_collision_mask() const { return collision_mask; }
	void set_collision_mask_bit(int p_bit, bool p_value);
	bool get_collision_mask_bit(int p_bit) const;

	void set_exclude_parent_body(bool p_exclude);
	bool get_exclude_parent_body() const { return exclude_parent_body; }
	void set_collide_with_areas(bool p_enable) { collide_with_areas = p_enable; }
	bool is_collide_with_areas_enabled() const { return collide_with_areas; }
	void set_collide_with_bodies(bool p_enable) { collide_with_bodies = p_enable; }
	bool is_collide_with_bodies_enabled() const { return collide_with_bodies; }
};

#endif // ZARVO_RAY_CAST_H
