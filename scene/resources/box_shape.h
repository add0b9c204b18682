#ifndef ZARVO_BOX_SHAPE_H
#define ZARVO_BOX_SHAPE_H

// A box centred on the origin, reaching extents on each axis.

#include "core/math/vector3.h"
#include "scene/resources/shape.h"

class BoxShape : public Shape {
	ZARVO_CLASS(BoxShape, Shape);

	Vector3 extents = Vector3(1, 1, 1);

protected:
	static void register_methods();

public:
	void commit_shape() override;
	Vector<Vector3> get_debug_mesh_lines() override;

	void set_extents(const Vector3 &p_extents);
	Vector3 get_extents() const { return extents; }

	BoxShape();
};

#endif // ZARVO_BOX_SHAPE_H
