#ifndef ZARVO_CONVEX_POLYGON_SHAPE_H
#define ZARVO_CONVEX_POLYGON_SHAPE_H

// The convex hull of a point cloud. The server builds the hull it collides with; the
// debug outline draws the edges of the hull built here.

#include "core/pool_arrays.h"
#include "scene/resources/shape.h"

class ConvexPolygonShape : public Shape {
	ZARVO_CLASS(ConvexPolygonShape, Shape);

	PoolVector3Array points;

protected:
	static void register_methods();

public:
	void commit_shape() override;
	Vector<Vector3> get_debug_mesh_lines() override;

	void set_points(const PoolVector3Array &p_points);
	PoolVector3Array get_points() const { return points; }

	ConvexPolygonShape();
};

#endif // ZARVO_CONVEX_POLYGON_SHAPE_H
