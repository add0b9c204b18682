#ifndef ZARVO_VHACD_RAYCAST_MESH_H
#define ZARVO_VHACD_RAYCAST_MESH_H

// A copy of the input triangle mesh that answers segment queries: the simplification
// snaps hull vertices onto the input surface with it. A linear scan over all triangles,
// no spatial index; each triangle's edges are taken once, when the mesh is built.

#include <cstdint>

namespace VHACD {

class RaycastMesh {
public:
	// p_from, p_to and p_closest_to are three doubles each. Keeps the hit nearest to
	// p_closest_to, and only one nearer to it than the segment is long; p_hit and
	// p_distance (either may be null) are written only for a kept hit.
	virtual bool raycast(const double *p_from, const double *p_to, const double *p_closest_to, double *p_hit, double *p_distance) = 0;
	virtual void release() = 0;
	virtual ~RaycastMesh() {}
};

} // namespace VHACD

namespace RAYCAST_MESH {

class MyRaycastMesh : public VHACD::RaycastMesh {
	uint32_t vertex_count = 0;
	double *vertices = nullptr;
	uint32_t triangle_count = 0;
	uint32_t *indices = nullptr;
	// Per triangle, derived from the two arrays above: its first corner and its two edges
	// from it, as nine rows of triangle_count doubles (x, y, z of the corner, then of each
	// edge), so that the scan reads them in order.
	double *corners_and_edges = nullptr;

	void derive_corners_and_edges();

public:
	// Copies p_vertex_count points (float or double) and p_triangle_count index triples.
	MyRaycastMesh(uint32_t p_vertex_count, const float *p_vertices, uint32_t p_triangle_count, const uint32_t *p_indices);
	MyRaycastMesh(uint32_t p_vertex_count, const double *p_vertices, uint32_t p_triangle_count, const uint32_t *p_indices);
	MyRaycastMesh(const MyRaycastMesh &) = delete;
	MyRaycastMesh &operator=(const MyRaycastMesh &) = delete;
	~MyRaycastMesh() override;

	bool raycast(const double *p_from, const double *p_to, const double *p_closest_to, double *p_hit, double *p_distance) override;
	void release() override;
};

} // namespace RAYCAST_MESH

#endif // ZARVO_VHACD_RAYCAST_MESH_H
