#include "support/vhacd/raycast_mesh.h"

#include "support/vhacd/hull_mesh.h"

#include <cmath>
#include <cstring>

#if defined(__GNUC__) && defined(__x86_64__)
// Four triangles at a time on processors with AVX, chosen when the program runs; AVX has
// no fused multiply-add, so the roundings stay those of the scalar test.
#include <immintrin.h>
#define ZARVO_RAYCAST_AVX 1
#endif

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
		const double *a = vertices + size_t(indices[3 * i]) * 3;
		const double *b = vertices + size_t(indices[3 * i + 1]) * 3;
		const double *c = vertices + size_t(indices[3 * i + 2]) * 3;
		for (size_t k = 0; k < 3; k++) {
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

#if defined(ZARVO_RAYCAST_AVX)
__attribute__((target("avx"))) inline void cross_avx(const __m256d *p_l, const __m256d *p_r, __m256d *r_out) {
	r_out[0] = _mm256_sub_pd(_mm256_mul_pd(p_l[1], p_r[2]), _mm256_mul_pd(p_l[2], p_r[1]));
	r_out[1] = _mm256_sub_pd(_mm256_mul_pd(p_l[2], p_r[0]), _mm256_mul_pd(p_l[0], p_r[2]));
	r_out[2] = _mm256_sub_pd(_mm256_mul_pd(p_l[0], p_r[1]), _mm256_mul_pd(p_l[1], p_r[0]));
}

__attribute__((target("avx"))) inline __m256d dot_avx(const __m256d *p_l, const __m256d *p_r) {
	return _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(p_l[0], p_r[0]), _mm256_mul_pd(p_l[1], p_r[1])), _mm256_mul_pd(p_l[2], p_r[2]));
}

// The test above for four triangles at once, operation for operation (the same products
// and sums in the same order, so the same roundings; ordered, quiet comparisons, false on
// NaN as the scalar ones). Scans the first triangles of the nine rows of corners and
// edges in fours, calling p_keep for each hit in triangle order, and returns how many it
// scanned (the rest, fewer than four, are left to the scalar test).
template <typename Keep>
__attribute__((target("avx"))) size_t scan_quads_avx(const Vec3d &p_from, const Vec3d &p_dir, const double *p_rows, size_t p_count, Keep &p_keep) {
	const __m256d from[3] = { _mm256_set1_pd(p_from.x), _mm256_set1_pd(p_from.y), _mm256_set1_pd(p_from.z) };
	const __m256d dir[3] = { _mm256_set1_pd(p_dir.x), _mm256_set1_pd(p_dir.y), _mm256_set1_pd(p_dir.z) };
	const __m256d zero = _mm256_setzero_pd(), one = _mm256_set1_pd(1.0);
	const __m256d low = _mm256_set1_pd(-1e-5), high = _mm256_set1_pd(1e-5);
	size_t i = 0;
	for (; i + 3 < p_count; i += 4) {
		__m256d a[3], e1[3], e2[3], h[3], s[3], q[3];
		for (size_t k = 0; k < 3; k++) {
			a[k] = _mm256_loadu_pd(p_rows + k * p_count + i);
			e1[k] = _mm256_loadu_pd(p_rows + (3 + k) * p_count + i);
			e2[k] = _mm256_loadu_pd(p_rows + (6 + k) * p_count + i);
		}
		cross_avx(dir, e2, h);
		const __m256d det = dot_avx(e1, h);
		const __m256d f = _mm256_div_pd(one, det);
		for (int k = 0; k < 3; k++) {
			s[k] = _mm256_sub_pd(from[k], a[k]);
		}
		const __m256d u = _mm256_mul_pd(f, dot_avx(s, h));
		cross_avx(s, e1, q);
		const __m256d v = _mm256_mul_pd(f, dot_avx(dir, q));
		const __m256d t = _mm256_mul_pd(f, dot_avx(e2, q));
		const __m256d edge_on = _mm256_and_pd(_mm256_cmp_pd(det, low, _CMP_GT_OQ), _mm256_cmp_pd(det, high, _CMP_LT_OQ));
		const __m256d outside_u = _mm256_or_pd(_mm256_cmp_pd(u, zero, _CMP_LT_OQ), _mm256_cmp_pd(u, one, _CMP_GT_OQ));
		const __m256d outside_v = _mm256_or_pd(_mm256_cmp_pd(v, zero, _CMP_LT_OQ), _mm256_cmp_pd(_mm256_add_pd(u, v), one, _CMP_GT_OQ));
		const __m256d missed = _mm256_or_pd(edge_on, _mm256_or_pd(outside_u, outside_v));
		const int hits = _mm256_movemask_pd(_mm256_andnot_pd(missed, _mm256_cmp_pd(t, zero, _CMP_GT_OQ)));
		if (hits) {
			double ts[4];
			_mm256_storeu_pd(ts, t);
			for (int lane = 0; lane < 4; lane++) {
				if (hits & (1 << lane)) {
					p_keep(ts[lane]);
				}
			}
		}
	}
	return i;
}

bool has_avx() {
	static const bool avx = __builtin_cpu_supports("avx");
	return avx;
}
#endif

} // namespace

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
	size_t i = 0;
#if defined(ZARVO_RAYCAST_AVX)
	if (has_avx()) {
		i = scan_quads_avx(from, dir, rows, n, keep);
	}
#endif
	for (; i < n; i++) {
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
