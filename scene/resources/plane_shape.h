#ifndef ZARVO_PLANE_SHAPE_H
#define ZARVO_PLANE_SHAPE_H

// An infinite plane: the points p with normal · p = d.

#include "core/math/plane.h"
#include "scene/resources/shape.h"

class PlaneShape : public Shape {
	ZARVO_CLASS(PlaneShape, Shape);

	Plane plane = Plane(0, 1, 0, 0);

protected:
	static void register_methods();

public:
	void commit_shape() override;
	Vector<Vector3> get_debug_mesh_lines() override;

	void set_plane(const Plane &p_plane);
	Plane get_plane() const { return plane; }

	PlaneShape();
};

#endif // ZARVO_PLANE_SHAPE_H
