#ifndef ZARVO_COLLISION_OBJECT_2D_H
#define ZARVO_COLLISION_OBJECT_2D_H

// The 2D node that owns one physics-server body or area and mirrors itself into it: its
// global transform, the space of its world while in the tree, layer and mask, the canvas
// it is drawn in and whether the pointer can pick it. The server object keeps one flat,
// indexed list of shapes; the node groups that list into shape owners, one per source of
// shapes (a shape node, a polygon node or a script), each with one transform, disabled
// flag and one-way settings for all of its shapes.

#include "core/map.h"
#include "core/rid.h"
#include "scene/2d/node_2d.h"
#include "scene/resources/shape_2d.h"

class InputEvent;

class CollisionObject2D : public Node2D {
	ZARVO_CLASS(CollisionObject2D, Node2D);

	bool area = false;
	RID rid;
	uint32_t collision_layer = 1;
	uint32_t collision_mask = 1;
	bool pickable = true;

	struct ShapeOwner {
		// The creator by id: a freed creator is never reached through its owner.
		ObjectID owner_id = 0;
		Transform2D transform;
		struct Shape {
			Ref<Shape2D> shape;
			int index = 0;
		};
		Vector<Shape> shapes;
		bool disabled = false;
		bool one_way_collision = false;
		float one_way_collision_margin = 0.0f;
	};

	int total_subshapes = 0;
	Map<uint32_t, ShapeOwner> shapes;
	bool suppress_transform_push = false;

	void _push_transform();
	void _send_space(RID p_space);

protected:
	static void register_methods();
	void _notification(int p_what);

	CollisionObject2D(RID p_rid, bool p_area);

public:
	RID get_rid() const { return rid; }

	void set_collision_layer(uint32_t p_layer);
	uint32_t get_collision_layer() const { return collision_layer; }
	void set_collision_mask(uint32_t p_mask);
	uint32_t get_collision_mask() const { return collision_mask; }
	// Only the low five bits of the bit number count: 33 is bit 1, -1 is bit 31.
	void set_collision_layer_bit(int p_bit, bool p_value);
	bool get_collision_layer_bit(int p_bit) const;
	void set_collision_mask_bit(int p_bit, bool p_value);
	bool get_collision_mask_bit(int p_bit) const;

	void set_pickable(bool p_enabled);
	bool is_pickable() const { return pickable; }

	uint32_t create_shape_owner(Object *p_owner);
	void remove_shape_owner(uint32_t owner);
	void get_shape_owners(List<uint32_t> *r_owners) const;
	Array _get_shape_owners() const;

	void shape_owner_set_transform(uint32_t p_owner, const Transform2D &p_transform);
	Transform2D shape_owner_get_transform(uint32_t p_owner) const;
	// Null when the creator no longer exists.
	Object *shape_owner_get_owner(uint32_t p_owner) const;
	void shape_owner_set_disabled(uint32_t p_owner, bool p_disabled);
	bool is_shape_owner_disabled(uint32_t p_owner) const;
	void shape_owner_set_one_way_collision(uint32_t p_owner, bool p_enable);
	bool is_shape_owner_one_way_collision_enabled(uint32_t p_owner) const;
	void shape_owner_set_one_way_collision_margin(uint32_t p_owner, float p_margin);
	float get_shape_owner_one_way_collision_margin(uint32_t p_owner) const;

	void shape_owner_add_shape(uint32_t p_owner, const Ref<Shape2D> &p_shape);
	int shape_owner_get_shape_count(uint32_t p_owner) const;
	Ref<Shape2D> shape_owner_get_shape(uint32_t p_owner, int p_shape) const;
	int shape_owner_get_shape_index(uint32_t p_owner, int p_shape) const;
	void shape_owner_remove_shape(uint32_t p_owner, int p_shape);
	void shape_owner_clear_shapes(uint32_t p_owner);
	uint32_t shape_find_owner(int p_shape_index) const;
	int get_total_subshapes() const { return total_subshapes; }

	void set_suppress_transform_push(bool p_suppress) { suppress_transform_push = p_suppress; }
	bool is_transform_push_suppressed() const { return suppress_transform_push; }
	// Sends pickable and visible-in-tree together; meant for nodes inside the tree.
	void refresh_server_pickable();

	// What the viewport's physics picking calls.
	void _input_event(Node *p_viewport, const Ref<InputEvent> &p_input_event, int p_shape);
	void _mouse_enter();
	void _mouse_exit();

	String get_configuration_warning() const override;

	~CollisionObject2D() override;
};

#endif // ZARVO_COLLISION_OBJECT_2D_H
