/*
 * Declares the 3D ray, whose length and slope flag reach the physics server together through
 * commit_shape, while its debug lines are a single segment built from the length.
 */
#ifndef ZARVO_RAY_SHAPE_H
#define ZARVO_RAY_SHAPE_H

// A ray from the origin along +Z.

#include "scene/resources/shape.h"

class RayShape : public Shape {
	ZARVO_CLASS(RayShape, Shape);

	real_t length = 1.0f;
	bool slips_on_slope = false;

protected:
	static void register_methods();

public:
	void commit_shape() override;
	Vector<Vector3> get_debug_mesh_lines() override;

	void set_length(real_t p_length);
	real_t get_length() const { return length; }
	void set_slips_on_slope(bool p_active);
	bool get_slips_on_slope() const { return slips_on_slope; }

	RayShape();
};

#endif // ZARVO_RAY_SHAPE_H
