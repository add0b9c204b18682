#ifndef ZARVO_CAPSULE_SHAPE_H
#define ZARVO_CAPSULE_SHAPE_H

// A capsule along Z: end rings at z = ±height/2 and hemispherical caps of the radius
// beyond them.

#include "scene/resources/shape.h"

class CapsuleShape : public Shape {
	ZARVO_CLASS(CapsuleShape, Shape);

	real_t radius = 1.0f;
	real_t height = 1.0f;

protected:
	static void register_methods();

public:
	void commit_shape() override;
	Vector<Vector3> get_debug_mesh_lines() override;

	void set_radius(real_t p_radius);
	real_t get_radius() const { return radius; }
	void set_height(real_t p_height);
	real_t get_height() const { return height; }

	CapsuleShape();
};

#endif // ZARVO_CAPSULE_SHAPE_H
