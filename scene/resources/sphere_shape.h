/*
 * Declares a physics shape described by one radius, which the setter stores and commit_shape()
 * passes on to the server's shape.
 */
#ifndef ZARVO_SPHERE_SHAPE_H
#define ZARVO_SPHERE_SHAPE_H

// A sphere centred on the origin.

#include "scene/resources/shape.h"

class SphereShape : public Shape {
	ZARVO_CLASS(SphereShape, Shape);

	real_t radius = 1.0f;

protected:
	static void register_methods();

public:
	void commit_shape() override;
	Vector<Vector3> get_debug_mesh_lines() override;

	void set_radius(real_t p_radius);
	real_t get_radius() const { return radius; }

	SphereShape();
};

#endif // ZARVO_SPHERE_SHAPE_H
