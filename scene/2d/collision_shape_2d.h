#ifndef ZARVO_COLLISION_SHAPE_2D_H
#define ZARVO_COLLISION_SHAPE_2D_H

// Gives its parent collision object one shape: while it is a direct child of a
// CollisionObject2D it owns one shape owner there, whose transform is the node's own and
// whose disabled and one-way settings are the node's.

#include "scene/2d/node_2d.h"
#include "scene/resources/shape_2d.h"

class CollisionObject2D;

class CollisionShape2D : public Node2D {
	ZARVO_CLASS(CollisionShape2D, Node2D);

	Ref<Shape2D> shape;
	uint32_t owner_id = 0;
	CollisionObject2D *parent = nullptr;
	bool disabled = false;
	bool one_way_collision = false;
	float one_way_collision_margin = 1.0f;

	void _update_in_shape_owner(bool p_xform_only = false);

protected:
	static void register_methods();
	void _notification(int p_what);

public:
	void set_shape(const Ref<Shape2D> &p_shape);
	Ref<Shape2D> get_shape() const { return shape; }
	void set_disabled(bool p_disabled);
	bool is_disabled() const { return disabled; }
	void set_one_way_collision(bool p_enable);
	bool is_one_way_collision_enabled() const { return one_way_collision; }
	void set_one_way_collision_margin(float p_margin);
	float get_one_way_collision_margin() const { return one_way_collision_margin; }
	void _shape_changed() { update(); }

	uint32_t get_owner_id() const { return owner_id; }
	virtual bool edit_hit_test(const Vector2 &p_point, double p_tolerance) const;
	String get_configuration_warning() const override;

	CollisionShape2D();
};

#endif // ZARVO_COLLISION_SHAPE_2D_H
