#ifndef ZARVO_NODE_2D_H
#define ZARVO_NODE_2D_H

// A canvas item with a position, a rotation, a scale and a z index of its own. A
// transform set whole is kept as it is and decomposed only when a component is next
// read or changed, so nodes driven by whole transforms pay no trigonometry.

#include "scene/2d/canvas_item.h"

class Node2D : public CanvasItem {
	ZARVO_CLASS(Node2D, CanvasItem);

	Vector2 position;
	float rotation = 0;
	Vector2 scale = Vector2(1, 1);
	int z_index = 0;
	bool z_as_relative = true;
	bool xform_dirty = false;
	// The rotation and scale the basis was last composed from, bit for bit: a change that
	// keeps both (a move) keeps the basis and takes no trigonometry. Cleared by a matrix
	// set whole.
	bool basis_composed = false;
	float composed_rotation = 0;
	Vector2 composed_scale;

	void _set_scale_unchecked(const Vector2 &p_scale);

protected:
	static void register_methods();
	void update_transform();
	void update_xform_values();

public:
	Node2D();

	void set_position(const Vector2 &p_position);
	Vector2 get_position() const;
	void set_rotation(float p_radians);
	float get_rotation() const;
	void set_rotation_degrees(float p_degrees);
	float get_rotation_degrees() const;
	void set_scale(const Vector2 &p_scale);
	Vector2 get_scale() const;

	void rotate(float p_radians);
	void move_x(float p_delta, bool p_scaled = false);
	void move_y(float p_delta, bool p_scaled = false);
	void translate(const Vector2 &p_offset);
	void global_translate(const Vector2 &p_offset);
	void apply_scale(const Vector2 &p_ratio);

	void set_global_position(const Vector2 &p_position);
	Vector2 get_global_position() const;
	void set_global_rotation(float p_radians);
	float get_global_rotation() const;
	void set_global_rotation_degrees(float p_degrees);
	float get_global_rotation_degrees() const;
	void set_global_scale(const Vector2 &p_scale);
	Vector2 get_global_scale() const;

	void set_transform(const Transform2D &p_transform);
	// Final: the canvas item reads the stored matrix directly.
	Transform2D get_transform() const final { return local_transform_matrix(); }
	void set_global_transform(const Transform2D &p_transform);

	void look_at(const Vector2 &p_point);
	float get_angle_to(const Vector2 &p_point) const;
	Vector2 to_local(const Vector2 &p_global) const;
	Vector2 to_global(const Vector2 &p_local) const;

	void set_z_index(int p_z);
	int get_z_index() const { return z_index; }
	void set_z_as_relative(bool p_enabled);
	bool is_z_relative() const { return z_as_relative; }

	Transform2D get_relative_transform_to_parent(const Node *p_parent) const;
};

#endif // ZARVO_NODE_2D_H
