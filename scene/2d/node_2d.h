#ifndef ZARVO_NODE_2D_H
#define ZARVO_NODE_2D_H

// A canvas item with a position, a rotation and a scale of its own.

#include "scene/2d/canvas_item.h"

class Node2D : public CanvasItem {
	ZARVO_CLASS(Node2D, CanvasItem);

	Transform2D transform;

protected:
	static void register_methods();

public:
	void set_transform(const Transform2D &p_transform) { transform = p_transform; }
	Transform2D get_transform() const override { return transform; }
	void set_position(const Vector2 &p_position) { transform.set_origin(p_position); }
	Vector2 get_position() const { return transform.get_origin(); }
	void set_global_position(const Vector2 &p_position);
	Vector2 get_global_position() const { return get_global_transform().get_origin(); }
};

#endif // ZARVO_NODE_2D_H
