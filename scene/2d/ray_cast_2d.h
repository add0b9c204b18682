#ifndef ZARVO_RAY_CAST_2D_H
#define ZARVO_RAY_CAST_2D_H

// Casts one ray into its world's physics space once per physics frame (or when asked)
// and keeps the first hit. The ray runs from the node's global position to cast_to in
// the node's own coordinates, so it turns, scales and moves with the node.

#include "core/set.h"
#include "scene/2d/node_2d.h"

class RayCast2D : public Node2D {
	ZARVO_CLASS(RayCast2D, Node2D);

	bool enabled = false;
	bool collided = false;
	ObjectID collider_id = 0;
	int collider_shape_index = 0;
	Vector2 collision_point;
	Vector2 collision_normal;
	Set<RID> exclusions;
	uint32_t collision_mask = 1;
	bool exclude_parent_body = true;
	Vector2 cast_to = Vector2(0, 50);
	bool collide_with_areas = false;
	bool collide_with_bodies = true;

	void _update_raycast_state();

protected:
	static void register_methods();
	void _notification(int p_what);

public:
	void set_enabled(bool p_enabled);
	bool is_enabled() const { return enabled; }
	void set_cast_to(const Vector2 &p_point) { cast_to = p_point; }
	Vector2 get_cast_to() const { return cast_to; }
	bool is_colliding() const { return collided; }
	void force_raycast_update() { _update_raycast_state(); }
	Object *get_collider() const;
	int get_collider_shape() const { return collider_shape_index; }
	Vector2 get_collision_point() const { return collision_point; }
	Vector2 get_collision_normal() const { return collision_normal; }

	void add_exception_rid(const RID &p_rid) { exclusions.insert(p_rid); }
	void add_exception(const Object *p_object);
	void remove_exception_rid(const RID &p_rid) { exclusions.erase(p_rid); }
	void remove_exception(const Object *p_object);
	void clear_exceptions() { exclusions.clear(); }
	bool has_exception_rid(const RID &p_rid) const { return exclusions.has(p_rid); }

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

#endif // ZARVO_RAY_CAST_2D_H
