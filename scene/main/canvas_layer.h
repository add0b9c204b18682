#ifndef ZARVO_CANVAS_LAYER_H
#define ZARVO_CANVAS_LAYER_H

// A node with a canvas of its own, attached to a viewport as a separate 2D layer with its
// own stacking index and 2D transform. The 2D nodes below it draw on its canvas and take
// its transform as their canvas transform. It attaches to the viewport that contains it,
// or to a custom one; optionally its canvas follows the canvas of the viewport's 2D world.
//
// The transform is the authoritative value; offset, rotation and scale are a decomposition
// of it, recomputed only when one of them is next read or changed.

#include "core/math/transform_2d.h"
#include "core/rid.h"
#include "scene/main/node.h"

class Viewport;

class CanvasLayer : public Node {
	ZARVO_CLASS(CanvasLayer, Node);

	// The decomposition is filled in by the getters, hence mutable.
	mutable bool components_stale = false;
	mutable Vector2 offset;
	mutable Vector2 scale = Vector2(1, 1);
	mutable float rotation = 0.0f;
	int layer = 1;
	Transform2D transform;
	RID canvas;
	// Viewports are held by id: a viewport freed behind the layer's back reads as gone.
	ObjectID custom_viewport_id;
	RID viewport_rid;
	ObjectID attached_viewport_id;
	bool follow_viewport_enable = false;
	float follow_viewport_scale = 1.0f;
	// The draw index the next root item of the layer's canvas takes; reset when a root item
	// joins, after which the root items renumber themselves in their group's order.
	int root_draw_counter = 0;

	void _decompose_if_stale() const;
	void _rebuild_transform();
	void _update_follow_viewport();
	// Attaches the canvas to p_viewport with the current stacking and transform.
	void _attach(Viewport *p_viewport);
	void _detach();

protected:
	static void register_methods();

public:
	void _notification(int p_what);

	void set_layer(int p_layer);
	int get_layer() const { return layer; }
	void set_transform(const Transform2D &p_transform);
	Transform2D get_transform() const { return transform; }
	void set_offset(const Vector2 &p_offset);
	Vector2 get_offset() const;
	void set_rotation(float p_radians);
	float get_rotation() const;
	void set_rotation_degrees(float p_degrees);
	float get_rotation_degrees() const;
	void set_scale(const Vector2 &p_scale);
	Vector2 get_scale() const;
	void set_follow_viewport(bool p_enable);
	bool is_following_viewport() const { return follow_viewport_enable; }
	void set_follow_viewport_scale(float p_ratio);
	float get_follow_viewport_scale() const { return follow_viewport_scale; }
	void set_custom_viewport(Node *p_viewport);
	// Null once the custom viewport has been freed.
	Node *get_custom_viewport() const;
	RID get_canvas() const { return canvas; }
	void reset_root_draw_counter() { root_draw_counter = 0; }
	int take_root_draw_index() { return root_draw_counter++; }
	Viewport *get_attached_viewport() const;

	CanvasLayer();
	~CanvasLayer() override;
};

#endif // ZARVO_CANVAS_LAYER_H
