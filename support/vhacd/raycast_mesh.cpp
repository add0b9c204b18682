#include "support/vhacd/raycast_mesh.h"

#include "support/vhacd/hull_mesh.h"

#include <cmath>
#include <cstring>

namespace RAYCAST_MESH {

using VHACD::Vec3d;

MyRaycastMesh::MyRaycastMesh(uint32_t p_vertex_count, const float *p_vertices, uint32_t p_triangle_count, const uint32_t *p_indices) :
		vertex_count(p_vertex_count), triangle_count(p_triangle_count) {
	vertices = new double[size_t(p_vertex_count) * 3];
	for (size_t i = 0; i < size_t(p_vertex_count) * 3; i++) {
		vertices[i] = double(p_vertices[i]);
	}
	indices = new uint32_t[size_t(p_triangle_count) * 3];
	if (p_triangle_count) {
		std::memcpy(indices, p_indices, sizeof(uint32_t) * 3 * size_t(p_triangle_count));
	}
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
}

MyRaycastMesh::~MyRaycastMesh() {
	delete[] vertices;
	delete[] indices;
}

void MyRaycastMesh::release() {
	delete this;
}

bool MyRaycastMesh::raycast(const double *p_from, const double *p_to, const double *p_closest_to, double *p_hit, double *p_distance) {
	const Vec3d from(p_from[0], p_from[1], p_from[2]);
	const Vec3d closest(p_closest_to[0], p_closest_to[1], p_closest_to[2]);
	Vec3d dir = Vec3d(p_to[0], p_to[1], p_to[2]) - from;
	const double length = std::sqrt(dir.dot(dir));
	if (length < double(1e-10f)) {
		return false;
	}
	dir = dir * (1.0 / length);
	double nearest = length;
	bool kept = false;
	for (uint32_t i = 0; i < triangle_count; i++) {
		const uint32_t *t = indices + size_t(i) * 3;
		const double *a = vertices + size_t(t[0]) * 3;
		const double *b = vertices + size_t(t[1]) * 3;
		const double *c = vertices + size_t(t[2]) * 3;
		const Vec3d p1(a[0], a[1], a[2]);
		const Vec3d e1 = Vec3d(b[0], b[1], b[2]) - p1;
		const Vec3d e2 = Vec3d(c[0], c[1], c[2]) - p1;
		// Moller-Trumbore; a near-zero determinant is a triangle seen edge-on.
		const Vec3d h = dir.cross(e2);
		const double det = e1.dot(h);
		if (det > -1e-5 && det < 1e-5) {
			continue;
		}
		const double f = 1.0 / det;
		const Vec3d s = from - p1;
		const double u = f * s.dot(h);
		if (u < 0.0 || u > 1.0) {
			continue;
		}
		const Vec3d q = s.cross(e1);
		const double v = f * dir.dot(q);
		if (v < 0.0 || u + v > 1.0) {
			continue;
		}
		const double t_hit = f * e2.dot(q);
		if (!(t_hit > 0.0)) {
			continue;
		}
		const Vec3d point = from + dir * t_hit;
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
	}
	return kept;
}

} // namespace RAYCAST_MESH
