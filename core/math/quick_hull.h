#ifndef ZARVO_QUICK_HULL_H
#define ZARVO_QUICK_HULL_H

// The convex hull of a point cloud by incremental quick hull: a tetrahedron from extreme
// points, points assigned to the faces they lie outside, then expansion by the farthest
// outside point of a face until none is left; coplanar triangles are merged into
// polygons at the end.

#include "core/error_list.h"
#include "core/math/convex_mesh_data.h"

class QuickHull {
public:
	// OK with the record overwritten. ERR_CANT_CREATE, with the record untouched, for
	// input that spans no volume (empty, one point, collinear or coplanar) and for a
	// hull whose edge bookkeeping came out inconsistent; ERR_BUG when an expansion step
	// finds no outside point.
	static Error build(const Vector<Vector3> &p_points, ConvexMeshData &r_mesh);
};

#endif // ZARVO_QUICK_HULL_H
