/*
 * Finds where a directed segment meets a private copy of a triangle mesh. Both constructors copy
 * the points and indices, then derive_corners_and_edges lays out each triangle's corner and edges
 * in rows, which are what raycast reads. raycast normalises the direction, tests the triangles one
 * after another with triangle_hit and lets its keep lambda choose among the hits. The rows are not
 * refreshed later, so changing vertices or indices would mean deriving them again.
 */
#include "support/vhacd/raycast_mesh.h"

#include "support/vhacd/hull_mesh.h"

#include <cmath>
#include <cstring>

namespace RAYCAST_MESH {

using VHACD::Vec3d;

MyRaycastMesh::MyRaycastMesh(uint32_t p_vertex_count, const float *p_vertices, uint32_t p_triangle_count, const uint32_t *p_indices) :
		vertex_count(p_vertex_count), triangle_count(p_triangle_count) {
	// The product is taken in size_t because three times a uint32_t count can wrap.
	vertices = new double[size_t(p_vertex_count) * 3];
	for (size_t i = 0; i < size_t(p_vertex_count) * 3; i++) {
		vertices[i] = double(p_vertices[i]);
	}
	indices = new uint32_t[size_t(p_triangle_count) * 3];
	if (p_triangle_count) {
		std::memcpy(indices, p_indices, sizeof(uint32_t) * 3 * size_t(p_triangle_count));
	}
	derive_corners_and_edges();
}

MyRaycastMesh::MyRaycastMesh(uint32_t p_vertex_count, const double *p_vertices, uint32_t p_triangle_count, const uint32_t *p_indices) :
		vertex_count(p_vertex_count), triangle_count(p_triangle_count) {
	vertices = new double[size_t(p_vertex_count) * 3];
	if (p_vertex_count) {
		std::memcpy(vertices, p_vertices, sizeof(double) * 3 * size_t(p_vertex_count));
	}
	indices = new uint32_t[size_t(p_triangle_count) * 3];
	if (p_triangle_count) {
		std::memcpy(indices, p_indices, sizeof(uint32_t) * 3 * size_t(p_triangle_count));
	}
	derive_corners_and_edges();
}

void MyRaycastMesh::derive_corners_and_edges() {
	const size_t n = triangle_count;
	corners_and_edges = new double[9 * n];
	for (size_t i = 0; i < n; i++) {
		// Indices are used unchecked here; VHACD::run rejects out-of-range ones before it builds a
		// mesh.
		const double *a = vertices + size_t(indices[3 * i]) * 3;
		const double *b = vertices + size_t(indices[3 * i + 1]) * 3;
		const double *c = vertices + size_t(indices[3 * i + 2]) * 3;
		for (size_t k = 0; k < 3; k++) {
			// With n = 2, triangle 1 keeps the y of its first edge at 4 * 2 + 1 = 9; the row
			// offsets in raycast must match this layout.
			corners_and_edges[k * n + i] = a[k];
			corners_and_edges[(3 + k) * n + i] = b[k] - a[k];
			corners_and_edges[(6 + k) * n + i] = c[k] - a[k];
		}
	}
}

MyRaycastMesh::~MyRaycastMesh() {
	delete[] vertices;
	delete[] indices;
	delete[] corners_and_edges;
}

// Requires an object made with plain new, and leaves the caller's pointer dangling.
void MyRaycastMesh::release() {
	delete this;
}

namespace {

// Moller-Trumbore for one triangle: its parameter t along p_dir, or false when the ray
// misses it. A near-zero determinant is a triangle seen edge-on; a NaN anywhere fails
// the last test.
inline bool triangle_hit(const Vec3d &p_from, const Vec3d &p_dir, const Vec3d &p1, const Vec3d &e1, const Vec3d &e2, double &r_t) {
	const Vec3d h = p_dir.cross(e2);
	const double det = e1.dot(h);
	if (det > -1e-5 && det < 1e-5) {
		return false;
	}
	// Dividing by the signed determinant lets triangles of either winding be hit.
	const double f = 1.0 / det;
	const Vec3d s = p_from - p1;
	const double u = f * s.dot(h);
	if (u < 0.0 || u > 1.0) {
		return false;
	}
	const Vec3d q = s.cross(e1);
	const double v = f * p_dir.dot(q);
	if (v < 0.0 || u + v > 1.0) {
		return false;
	}
	r_t = f * e2.dot(q);
	return r_t > 0.0;
}


} // namespace

bool MyRaycastMesh::raycast(const double *p_from, const double *p_to, const double *p_closest_to, double *p_hit, double *p_distance) {
	const Vec3d from(p_from[0], p_from[1], p_from[2]);
	const Vec3d closest(p_closest_to[0], p_closest_to[1], p_closest_to[2]);
	Vec3d dir = Vec3d(p_to[0], p_to[1], p_to[2]) - from;
	const double length = std::sqrt(dir.dot(dir));
	// The direction is about to be divided by this length; on this exit the outputs stay
	// untouched.
	if (length < double(1e-10f)) {
		return false;
	}
	dir = dir * (1.0 / length);
	// This caps the distance from a hit to p_closest_to, not t. With a length of 5, hits at
	// distances 6, 3, 3 and 2 are in turn refused, kept, refused as a tie, and kept.
	double nearest = length;
	bool kept = false;
	// Hits are kept in triangle order: one nearer to closest_to than every earlier kept
	// hit replaces it, a tie keeps the earlier.
	auto keep = [&](double p_t) {
		const Vec3d point = from + dir * p_t;
		const Vec3d off = point - closest;
		const double d = std::sqrt(off.dot(off));
		if (d < nearest) {
			nearest = d;
			if (p_hit) {
				p_hit[0] = point.x;
				p_hit[1] = point.y;
				p_hit[2] = point.z;
			}
			if (p_distance) {
				*p_distance = d;
			}
			kept = true;
		}
	};
	const size_t n = triangle_count;
	const double *rows = corners_and_edges;
	for (size_t i = 0; i < n; i++) {
		const Vec3d p1(rows[i], rows[n + i], rows[2 * n + i]);
		const Vec3d e1(rows[3 * n + i], rows[4 * n + i], rows[5 * n + i]);
		const Vec3d e2(rows[6 * n + i], rows[7 * n + i], rows[8 * n + i]);
		double t;
		if (triangle_hit(from, dir, p1, e1, e2, t)) {
			keep(t);
		}
	}
	return kept;
}

} // namespace RAYCAST_MESH
