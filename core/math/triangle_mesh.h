#ifndef ZARVO_TRIANGLE_MESH_H
#define ZARVO_TRIANGLE_MESH_H

// A triangle soup in indexed form: corners that coincide on a 0.0001 grid share one
// vertex, each triangle keeps its normal and three indices, and a bounding-volume tree
// of median splits along the longest axis covers the triangles (leaves first, inner
// nodes in post-order, the root last).

#include "core/math/aabb.h"
#include "core/math/face3.h"
#include "core/pool_vector.h"
#include "core/reference.h"

class TriangleMesh : public Reference {
	ZARVO_CLASS(TriangleMesh, Reference);

public:
	struct Triangle {
		Vector3 normal;
		int indices[3] = { 0, 0, 0 };
	};

	struct BVH {
		AABB aabb;
		Vector3 center;
		int left = -1;
		int right = -1;
		int face = -1;
	};

private:
	PoolVector<Triangle> triangles;
	PoolVector<Vector3> vertices;
	PoolVector<BVH> bvh;
	int max_depth = 0;
	bool valid = false;

	int _create_bvh(BVH *p_nodes, BVH **p_bvh, int p_from, int p_size, int p_depth, int &r_max_alloc);

public:
	bool is_valid() const { return valid; }
	// Three corners per triangle; a count of 0 or not a multiple of 3 is reported and
	// leaves the mesh invalid.
	void create(const PoolVector<Vector3> &p_faces);
	// One face per triangle at its snapped corners; empty while not valid.
	PoolVector<Face3> get_faces() const;

	const PoolVector<Triangle> &get_triangles() const { return triangles; }
	const PoolVector<Vector3> &get_vertices() const { return vertices; }
	const PoolVector<BVH> &get_nodes() const { return bvh; }
	int get_depth() const { return max_depth; }

	TriangleMesh() {}
};

#endif // ZARVO_TRIANGLE_MESH_H
