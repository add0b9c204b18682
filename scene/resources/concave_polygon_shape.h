#ifndef ZARVO_CONCAVE_POLYGON_SHAPE_H
#define ZARVO_CONCAVE_POLYGON_SHAPE_H

// A soup of triangles, three points each, for static geometry. The triangles live only in
// the server shape and are read back from there.

#include "core/pool_arrays.h"
#include "scene/resources/shape.h"

class ConcavePolygonShape : public Shape {
	ZARVO_CLASS(ConcavePolygonShape, Shape);

protected:
	static void register_methods();

public:
	Vector<Vector3> get_debug_mesh_lines() override;

	void set_faces(const PoolVector3Array &p_faces);
	PoolVector3Array get_faces() const;

	ConcavePolygonShape();
};

#endif // ZARVO_CONCAVE_POLYGON_SHAPE_H
