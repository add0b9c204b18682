#ifndef ZARVO_CYLINDER_SHAPE_H
#define ZARVO_CYLINDER_SHAPE_H

// A cylinder along Y with its end rings at y = ±height/2.

#include "scene/resources/shape.h"

class CylinderShape : public Shape {
	ZARVO_CLASS(CylinderShape, Shape);

	real_t radius = 1.0f;
	real_t height = 2.0f;

protected:
	static void register_methods();

public:
	void commit_shape() override;
	Vector<Vector3> get_debug_mesh_lines() override;

	void set_radius(real_t p_radius);
	real_t get_radius() const { return radius; }
	void set_height(real_t p_height);
	real_t get_height() const { return height; }

	CylinderShape();
};

#endif // ZARVO_CYLINDER_SHAPE_H
