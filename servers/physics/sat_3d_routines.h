#ifndef ZARVO_SAT_3D_ROUTINES_H
#define ZARVO_SAT_3D_ROUTINES_H

// What the separating-axis routines of the 3D solver share: the contact generators,
// support placement, the axis batches and the lane projectors. The rows of the pair
// table are compiled apart (collision_solver_sat_*.cpp), each including this once;
// everything here is inline or a template, so each row has its own copy to inline.

#include "servers/physics/collision_solver_sat.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <typeinfo>
#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "core/error_macros.h"
#include "core/sort_array.h"
#include "servers/physics/gjk_epa.h"

#define SAT_SOURCE "servers/physics/collision_solver_sat"

namespace {

// ---- Contact generators ----

struct FeaturePlane {
	Vector3 normal;
	real_t d = 0;
	FeaturePlane(const Vector3 &p_0, const Vector3 &p_1, const Vector3 &p_2) {
		normal = (p_0 - p_2).cross(p_0 - p_1).normalized();
		d = normal.dot(p_0);
	}
	_FORCE_INLINE_ real_t distance(const Vector3 &p_x) const { return normal.dot(p_x) - d; }
	_FORCE_INLINE_ Vector3 project(const Vector3 &p_x) const { return p_x - normal * distance(p_x); }
};

// For a float x, x < below_1e5 is the same test as (double)x < 1e-5, and x < below_1e20 as
// (double)x < 1e-20, NaN included: each bound is the smallest float not below its double,
// so no float lies between them. The float compare spares the widening on the way.
constexpr float below_1e5 = 0x1.4f8b5ap-17f;
constexpr float below_1e20 = 0x1.79ca12p-67f;
static_assert(double(below_1e5) >= 0.00001 && double(0x1.4f8b58p-17f) < 0.00001, "below_1e5 bounds 1e-5 from above");
static_assert(double(below_1e20) >= 1e-20 && double(0x1.79ca10p-67f) < 1e-20, "below_1e20 bounds 1e-20 from above");

// Closest point to p_x on the line through the edge, not clamped to the edge.
inline Vector3 closest_on_line(const Vector3 &p_e0, const Vector3 &p_e1, const Vector3 &p_x) {
	const Vector3 e = p_e1 - p_e0;
	const real_t l2 = e.dot(e);
	if (l2 < below_1e20) {
		return p_e0;
	}
	return p_e0 + e * ((p_x - p_e0).dot(e) / l2);
}

// Reports a pair unless the point on A lies in front of the point on B along the normal.
_FORCE_INLINE_ void report_penetrating(ContactCollector *p_collector, const Vector3 &p_a, const Vector3 &p_b) {
	const Vector3 &n = p_collector->normal;
	if (p_a.dot(n) >= p_b.dot(n)) {
		return;
	}
	p_collector->report(p_a, p_b);
}

inline void generate_contacts_point_point(const Vector3 *p_a, int, const Vector3 *p_b, int, ContactCollector *p_collector) {
	p_collector->report(p_a[0], p_b[0]);
}

inline void generate_contacts_point_edge(const Vector3 *p_a, int, const Vector3 *p_b, int, ContactCollector *p_collector) {
	p_collector->report(p_a[0], closest_on_line(p_b[0], p_b[1], p_a[0]));
}

inline void generate_contacts_point_face(const Vector3 *p_a, int, const Vector3 *p_b, int, ContactCollector *p_collector) {
	const FeaturePlane plane(p_b[0], p_b[1], p_b[2]);
	p_collector->report(p_a[0], plane.project(p_a[0]));
}

inline void generate_contacts_point_circle(const Vector3 *p_a, int, const Vector3 *p_b, int, ContactCollector *p_collector) {
	const FeaturePlane plane(p_b[0], p_b[1], p_b[2]);
	p_collector->report(p_a[0], plane.project(p_a[0]));
}

inline void generate_contacts_edge_edge(const Vector3 *p_a, int, const Vector3 *p_b, int, ContactCollector *p_collector) {
	const Vector3 rel_A = p_a[1] - p_a[0];
	const Vector3 rel_B = p_b[1] - p_b[0];
	const Vector3 n = rel_A.cross(rel_B).cross(rel_B);
	const real_t den = n.dot(rel_A);
	if (std::fabs(den) < below_1e5) {
		// Parallel edges: the two middle projections bound their common stretch.
		const Vector3 axis = rel_A.normalized();
		const Vector3 base_A = p_a[0] - axis * axis.dot(p_a[0]);
		const Vector3 base_B = p_b[0] - axis * axis.dot(p_b[0]);
		real_t dvec[4] = { axis.dot(p_a[0]), axis.dot(p_a[1]), axis.dot(p_b[0]), axis.dot(p_b[1]) };
		IntroSorter<real_t> sorter;
		sorter.sort(dvec, 4);
		for (int i = 1; i <= 2; i++) {
			p_collector->report(base_A + axis * dvec[i], base_B + axis * dvec[i]);
		}
		return;
	}
	real_t t = (n.dot(p_b[0]) - n.dot(p_a[0])) / den;
	if (t < 0) {
		t = 0;
	} else if (t > 1) {
		t = 1;
	}
	const Vector3 c_A = p_a[0] + rel_A * t;
	p_collector->report(c_A, closest_on_line(p_b[0], p_b[1], c_A));
}

inline void generate_contacts_face_face(const Vector3 *p_a, int p_count_a, const Vector3 *p_b, int p_count_b, ContactCollector *p_collector) {
	static const int max_clip = 32;
	Vector3 clip_buffer[max_clip * 2];
	Vector3 *clip_src = &clip_buffer[0];
	Vector3 *clip_dst = &clip_buffer[max_clip];
	int src_count = MIN(p_count_a, max_clip);
	for (int i = 0; i < src_count; i++) {
		clip_src[i] = p_a[i];
	}
	const FeaturePlane plane_B(p_b[0], p_b[1], p_b[2]);
	const Vector3 &n = plane_B.normal;

	for (int i = 0; i < p_count_b; i++) {
		const Vector3 &e0 = p_b[i];
		const Vector3 &e1 = p_b[(i + 1) % p_count_b];
		const Vector3 c = (e0 - e1).cross(n).normalized();
		const real_t offset = c.dot(e0);
		int dst_idx = 0;
		for (int k = 0; k < src_count; k++) {
			const Vector3 &p = clip_src[k];
			const Vector3 &q = clip_src[(k + 1) % src_count];
			const real_t dist0 = c.dot(p) - offset;
			const real_t dist1 = c.dot(q) - offset;
			if (dist0 <= 0) {
				ERR_FAIL_COND_AT(SAT_SOURCE, __LINE__, dst_idx >= max_clip);
				clip_dst[dst_idx++] = p;
			}
			if (dist0 * dist1 < 0) {
				if (src_count == 2 && k >= 1) {
					continue; // A segment crosses once.
				}
				ERR_FAIL_COND_AT(SAT_SOURCE, __LINE__, dst_idx >= max_clip);
				clip_dst[dst_idx++] = p + (q - p) * (-dist0 / c.dot(q - p));
			}
		}
		Vector3 *tmp = clip_src;
		clip_src = clip_dst;
		clip_dst = tmp;
		src_count = dst_idx;
	}

	for (int i = 0; i < src_count; i++) {
		report_penetrating(p_collector, clip_src[i], plane_B.project(clip_src[i]));
	}
}

struct CircleFeature {
	Vector3 centre;
	Vector3 line1;
	Vector3 line2;
	real_t radius;
	Vector3 normal;
	explicit CircleFeature(const Vector3 *p_points) {
		centre = p_points[0];
		line1 = p_points[1] - centre;
		line2 = p_points[2] - centre;
		radius = line1.length();
		normal = line1.cross(line2).normalized();
	}
	_FORCE_INLINE_ Vector3 project(const Vector3 &p_x) const { return p_x - normal * (normal.dot(p_x) - normal.dot(centre)); }
};

_FORCE_INLINE_ bool roots_equal(real_t p_a, real_t p_b) {
	if (p_a == p_b) {
		return true;
	}
	real_t tolerance = 0.00001f * std::fabs(p_a);
	if (tolerance < 0.00001f) {
		tolerance = 0.00001f;
	}
	return std::fabs(p_a - p_b) < tolerance;
}

inline void generate_contacts_edge_circle(const Vector3 *p_a, int, const Vector3 *p_b, int, ContactCollector *p_collector) {
	static const int max_clip = 2;
	Vector3 contact_points[max_clip];
	int num_points = 0;
	const CircleFeature circle(p_b);
	const real_t r2 = circle.radius * circle.radius;

	const Vector3 edge0 = circle.project(p_a[0]);
	const Vector3 edge1 = circle.project(p_a[1]);
	if (r2 >= (edge0 - circle.centre).length_squared()) {
		contact_points[num_points++] = p_a[0];
	}
	if (r2 >= (edge1 - circle.centre).length_squared()) {
		contact_points[num_points++] = p_a[1];
	}
	if (num_points < 2) {
		const Vector3 dir = edge1 - edge0;
		const Vector3 rel = edge0 - circle.centre;
		const real_t b = 2.0f * rel.dot(dir);
		const real_t a = dir.length_squared();
		const real_t c = rel.length_squared() - r2;
		const real_t disc = (real_t)((double)(b * b) - 4.0 * (double)a * (double)c);
		if (disc >= 0) {
			const real_t sqrt_disc = std::sqrt(disc);
			const real_t t1 = (real_t)((double)(-b - sqrt_disc) / (2.0 * (double)a));
			const real_t t2 = (real_t)((double)(sqrt_disc - b) / (2.0 * (double)a));
			if (t1 > 0 && t1 < 1) {
				contact_points[num_points++] = p_a[0] + (p_a[1] - p_a[0]) * t1;
			}
			if (t2 > 0 && t2 < 1 && !roots_equal(t1, t2)) {
				ERR_FAIL_COND_AT(SAT_SOURCE, __LINE__, num_points >= max_clip);
				contact_points[num_points++] = p_a[0] + (p_a[1] - p_a[0]) * t2;
			}
		}
	}
	for (int i = 0; i < num_points; i++) {
		report_penetrating(p_collector, contact_points[i], circle.project(contact_points[i]));
	}
}

inline void generate_contacts_face_circle(const Vector3 *p_a, int p_count_a, const Vector3 *p_b, int, ContactCollector *p_collector) {
	static const int max_clip = 32;
	Vector3 contact_points[max_clip];
	int num_points = 0;
	const CircleFeature circle(p_b);

	// The circle as an octagon, clipped against the face.
	static const int circle_segments = 8;
	Vector3 circle_points[circle_segments];
	const real_t step = (real_t)(2.0 * Math_PI / circle_segments);
	for (int k = 0; k < circle_segments; k++) {
		const real_t ak = step * (real_t)k;
		circle_points[k] = circle.centre + circle.line1 * (real_t)std::cos(ak) + circle.line2 * (real_t)std::sin(ak);
	}
	generate_contacts_face_face(p_a, p_count_a, circle_points, circle_segments, p_collector);

	// The face's outline where it lies on the circle plane's side, cut at the plane.
	const real_t d = circle.normal.dot(circle.centre);
	for (int i = 0; i < p_count_a; i++) {
		const Vector3 &e0 = p_a[i];
		const Vector3 &e1 = p_a[(i + 1) % p_count_a];
		const real_t dist0 = circle.normal.dot(e0) - d;
		const real_t dist1 = circle.normal.dot(e1) - d;
		if (dist0 * d >= 0) {
			ERR_FAIL_COND_AT(SAT_SOURCE, __LINE__, num_points >= max_clip);
			contact_points[num_points++] = e0;
		}
		if (dist0 * dist1 < 0) {
			ERR_FAIL_COND_AT(SAT_SOURCE, __LINE__, num_points >= max_clip);
			contact_points[num_points++] = e0 + (e1 - e0) * (-dist0 / circle.normal.dot(e1 - e0));
		}
	}
	for (int i = 0; i < num_points; i++) {
		report_penetrating(p_collector, contact_points[i], circle.project(contact_points[i]));
	}
}

inline void generate_contacts_circle_circle(const Vector3 *p_a, int, const Vector3 *p_b, int, ContactCollector *p_collector) {
	const CircleFeature circle_A(p_a);
	const CircleFeature circle_B(p_b);
	const real_t r_A = circle_A.radius;
	const real_t r_B = circle_B.radius;
	const Vector3 &n_A = circle_A.normal;

	const Vector3 rel = circle_B.centre - circle_A.centre;
	const real_t h = n_A.dot(rel);
	const Vector3 proj = rel - n_A * h; // B's centre offset within A's plane.
	const real_t dist = proj.length();

	Vector3 contact_points[4];
	int num_points = 0;
	if (!(std::fabs((double)dist) < 0.00001) && dist > r_A - r_B && dist > r_B - r_A) {
		// The circles cross, seen in A's plane.
		const real_t quotient = (r_A * r_A - r_B * r_B) / (dist * dist);
		const real_t q = (real_t)(((double)quotient + 1.0) * 0.5);
		const real_t u = r_A * r_A - dist * dist * q * q;
		const real_t r = u > 0 ? (real_t)std::sqrt((double)u) : 0;
		const Vector3 dir = proj / dist;
		const Vector3 perp = n_A.cross(dir) * r;
		const Vector3 mid = circle_A.centre + dir * q * dist;
		contact_points[num_points++] = mid + perp;
		contact_points[num_points++] = mid - perp;
		contact_points[num_points++] = circle_A.centre + dir * r_A;
		contact_points[num_points++] = circle_B.centre - n_A * h - dir * r_B;
	} else {
		static const real_t circle_cos[3] = { 1.0f, -0.5f, -0.5f };
		static const real_t circle_sin[3] = { 0.0f, 0.8660254f, -0.8660254f };
		for (int i = 0; i < 3; i++) {
			if (r_A < r_B) {
				contact_points[num_points++] = circle_A.centre + circle_A.line1 * circle_cos[i] + circle_A.line2 * circle_sin[i];
			} else {
				contact_points[num_points++] =
						circle_B.centre + circle_B.line1 * circle_cos[i] + circle_B.line2 * circle_sin[i] - n_A * h;
			}
		}
	}
	for (int i = 0; i < num_points; i++) {
		report_penetrating(p_collector, contact_points[i], circle_B.project(contact_points[i]));
	}
}

typedef void (*GenerateContactsFunc)(const Vector3 *, int, const Vector3 *, int, ContactCollector *);

const GenerateContactsFunc generate_contacts_table[4][4] = {
	{ generate_contacts_point_point, generate_contacts_point_edge, generate_contacts_point_face, generate_contacts_point_circle },
	{ nullptr, generate_contacts_edge_edge, generate_contacts_face_face, generate_contacts_edge_circle },
	{ nullptr, nullptr, generate_contacts_face_face, generate_contacts_face_circle },
	{ nullptr, nullptr, nullptr, generate_contacts_circle_circle },
};

} // namespace

namespace {

#if !defined(__SSE2__)
// A box's support points, just written in its own frame, placed in the world as
// Transform::xform places them and then moved by p_shift (p_sign 1: added, -1:
// subtracted, 0: not moved).
template <int p_sign>
_FORCE_INLINE_ void place_box_supports(const Transform &p_transform, const Vector3 &p_shift, Vector3 *r_points, int p_count) {
	for (int i = 0; i < p_count; i++) {
		r_points[i] = p_transform.xform(r_points[i]);
		if (p_sign > 0) {
			r_points[i] += p_shift;
		} else if (p_sign < 0) {
			r_points[i] -= p_shift;
		}
	}
}
#endif

#if defined(__SSE2__)
// The bounds of BoxShapeSW::get_supports_in_line's tests, in float: for |f|, f a float,
// (double)|f| > 0.9998 exactly when |f| > box_face_bound, and (double)|f| < 0.0002
// exactly when |f| < box_edge_bound.
const real_t box_face_bound = [] {
	real_t f = (real_t)0.9998;
	while ((double)f > 0.9998) {
		f = std::nextafter(f, (real_t)0);
	}
	while ((double)std::nextafter(f, (real_t)1) <= 0.9998) {
		f = std::nextafter(f, (real_t)1);
	}
	return f;
}();
const real_t box_edge_bound = [] {
	real_t f = (real_t)0.0002;
	while ((double)f < 0.0002) {
		f = std::nextafter(f, (real_t)1);
	}
	while ((double)std::nextafter(f, (real_t)0) >= 0.0002) {
		f = std::nextafter(f, (real_t)0);
	}
	return f;
}();

// f(std::integral_constant<int, p_value>) for p_value below 1 << p_bits, chosen bit by
// bit by branches: what f computes waits only for the branches to be taken, not for
// p_value, when they are foreseen.
template <int p_bits, int p_known = 0, class F>
_FORCE_INLINE_ void box_branch(int p_value, const F &p_f) {
	if constexpr (p_bits == 0) {
		p_f(std::integral_constant<int, p_known>());
	} else if (p_value & (1 << (p_bits - 1))) {
		box_branch<p_bits - 1, p_known | (1 << (p_bits - 1))>(p_value, p_f);
	} else {
		box_branch<p_bits - 1, p_known>(p_value, p_f);
	}
}

// The sign bits get_supports_in_line gives corner p_k of the face on axis p_axis (far:
// the face along -axis), lanes as bits.
constexpr int box_face_corner_negative(int p_axis, bool p_far, int p_k) {
	const int a = (p_axis + 1) % 3;
	const int b = (p_axis + 2) % 3;
	const int q = p_far ? 3 - p_k : p_k;
	const bool negative_a = q == 0 || q == 3;
	const bool negative_b = q == 2 || q == 3;
	return (p_far ? 1 << p_axis : 0) | (negative_a != p_far ? 1 << a : 0) | (negative_b != p_far ? 1 << b : 0);
}

// Lane 0 of p_a . p_b over lanes 0-2, as Vector3::dot sums them.
_FORCE_INLINE_ __m128 box_dot(__m128 p_a, __m128 p_b) {
	const __m128 m = _mm_mul_ps(p_a, p_b);
	return _mm_add_ss(_mm_add_ss(m, _mm_shuffle_ps(m, m, _MM_SHUFFLE(1, 1, 1, 1))), _mm_movehl_ps(m, m));
}

// p_u x p_v in lanes 0-2, as Vector3::cross.
_FORCE_INLINE_ __m128 box_cross(__m128 p_u, __m128 p_v) {
	const __m128 u_yzx = _mm_shuffle_ps(p_u, p_u, _MM_SHUFFLE(3, 0, 2, 1));
	const __m128 u_zxy = _mm_shuffle_ps(p_u, p_u, _MM_SHUFFLE(3, 1, 0, 2));
	const __m128 v_yzx = _mm_shuffle_ps(p_v, p_v, _MM_SHUFFLE(3, 0, 2, 1));
	const __m128 v_zxy = _mm_shuffle_ps(p_v, p_v, _MM_SHUFFLE(3, 1, 0, 2));
	return _mm_sub_ps(_mm_mul_ps(u_yzx, v_zxy), _mm_mul_ps(u_zxy, v_yzx));
}

// Lane p_lane of p_v in every lane.
_FORCE_INLINE_ __m128 box_splat(__m128 p_v, int p_lane) {
	switch (p_lane) {
		case 0:
			return _mm_shuffle_ps(p_v, p_v, _MM_SHUFFLE(0, 0, 0, 0));
		case 1:
			return _mm_shuffle_ps(p_v, p_v, _MM_SHUFFLE(1, 1, 1, 1));
		default:
			return _mm_shuffle_ps(p_v, p_v, _MM_SHUFFLE(2, 2, 2, 2));
	}
}

_FORCE_INLINE_ void box_store(__m128 p_v, Vector3 &r_point) {
	_mm_storel_pi(reinterpret_cast<__m64 *>(&r_point.x), p_v);
	_mm_store_ss(&r_point.z, _mm_movehl_ps(p_v, p_v));
}

// One box's support feature along the world direction p_direction, placed in the world and
// moved by p_shift (p_sign 1: added, -1: subtracted, 0: not moved): get_supports_in_line
// on basis.xform_inv(direction).normalized() with room for four points, then
// Transform::xform, each step in lanes with the same float operations in the same order.
// Lane 3 of every vector is never read.
template <int p_sign>
struct BoxSupportLanes {
	__m128 point[4];
	int count;
	SupportKind kind;

	_FORCE_INLINE_ BoxSupportLanes(const Transform &p_transform, const Vector3 &p_half, __m128 p_direction, __m128 p_shift) {
		const Basis &b = p_transform.basis;
		const __m128 row0 = _mm_loadu_ps(&b.elements[0].x);
		const __m128 row1 = _mm_loadu_ps(&b.elements[1].x);
		const __m128 q = _mm_loadu_ps(&b.elements[1].z);
		const __m128 row2 = _mm_shuffle_ps(q, q, _MM_SHUFFLE(0, 3, 2, 1));
		// Basis::xform_inv: lane i is e[0][i] * x + e[1][i] * y + e[2][i] * z.
		const __m128 local = _mm_add_ps(_mm_add_ps(_mm_mul_ps(row0, box_splat(p_direction, 0)), _mm_mul_ps(row1, box_splat(p_direction, 1))),
				_mm_mul_ps(row2, box_splat(p_direction, 2)));
		place(p_transform, p_half, local, p_shift);
	}

private:
	// local is the direction in the box's frame; its squared length and root are taken here.
	_FORCE_INLINE_ void place(const Transform &p_transform, const Vector3 &p_half, __m128 local, __m128 p_shift) {
		const __m128 l = box_dot(local, local);
		const __m128 root = _mm_sqrt_ss(l);
		const Basis &b = p_transform.basis;
		const __m128 row0 = _mm_loadu_ps(&b.elements[0].x);
		const __m128 row1 = _mm_loadu_ps(&b.elements[1].x);
		const __m128 q = _mm_loadu_ps(&b.elements[1].z);
		const __m128 row2 = _mm_shuffle_ps(q, q, _MM_SHUFFLE(0, 3, 2, 1));
		// Vector3::normalize: zero stays zero, else a division by the root.
		const __m128 zero = _mm_setzero_ps();
		const __m128 null = _mm_cmpeq_ss(l, zero);
		const __m128 n = _mm_andnot_ps(_mm_shuffle_ps(null, null, _MM_SHUFFLE(0, 0, 0, 0)),
				_mm_div_ps(local, _mm_shuffle_ps(root, root, _MM_SHUFFLE(0, 0, 0, 0))));
		const __m128 sign = _mm_set1_ps(-0.0f);
		const __m128 magnitude = _mm_andnot_ps(sign, n);
		const __m128 h = _mm_setr_ps(p_half.x, p_half.y, p_half.z, 0);
		// Transform::xform of a corner: lane r is (row r . corner) + origin r, then the
		// shift. A corner's coordinate k is h k or -h k, so each column's product with either
		// is made here, waiting on no division, and a corner only sums three of them.
		__m128 part[3][2];
		{
			const __m128 t0 = _mm_unpacklo_ps(row0, row1); // e00 e10 e01 e11
			const __m128 t1 = _mm_unpackhi_ps(row0, row1); // e02 e12 . .
			const __m128 column[3] = {
				_mm_movelh_ps(t0, row2), // e00 e10 e20 e21
				_mm_shuffle_ps(t0, row2, _MM_SHUFFLE(3, 1, 3, 2)), // e01 e11 e21 .
				_mm_shuffle_ps(t1, row2, _MM_SHUFFLE(3, 2, 1, 0)), // e02 e12 e22 .
			};
			const __m128 minus_h = _mm_xor_ps(h, sign);
			for (int k = 0; k < 3; k++) {
				part[k][0] = _mm_mul_ps(column[k], box_splat(h, k));
				part[k][1] = _mm_mul_ps(column[k], box_splat(minus_h, k));
			}
		}
		const __m128 origin = _mm_setr_ps(p_transform.origin.x, p_transform.origin.y, p_transform.origin.z, 0);
		// The corner with -h k in the lanes k of p_negative's bits (h k in the others),
		// placed: the products of the corner's coordinates, summed in xform's order.
		const auto corner = [&](auto p_negative) __attribute__((always_inline)) {
			constexpr int negative_bits = decltype(p_negative)::value;
			__m128 w = _mm_add_ps(part[0][negative_bits & 1], part[1][(negative_bits >> 1) & 1]);
			w = _mm_add_ps(_mm_add_ps(w, part[2][(negative_bits >> 2) & 1]), origin);
			if (p_sign > 0) {
				w = _mm_add_ps(w, p_shift);
			} else if (p_sign < 0) {
				w = _mm_sub_ps(w, p_shift);
			}
			return w;
		};
		const int negative = _mm_movemask_ps(_mm_cmplt_ps(n, zero)) & 7;
		const int face = _mm_movemask_ps(_mm_cmpgt_ps(magnitude, _mm_set1_ps(box_face_bound))) & 7;
		// The feature is chosen by branches and its corners made from the products above,
		// so that they wait on no division.
		if (face) {
			const int i = __builtin_ctz(face);
			box_branch<3>(i * 2 + ((negative >> i) & 1), [&](auto p_code) __attribute__((always_inline)) {
				constexpr int axis = decltype(p_code)::value / 2 % 3;
				constexpr bool far = decltype(p_code)::value & 1;
				point[0] = corner(std::integral_constant<int, box_face_corner_negative(axis, far, 0)>());
				point[1] = corner(std::integral_constant<int, box_face_corner_negative(axis, far, 1)>());
				point[2] = corner(std::integral_constant<int, box_face_corner_negative(axis, far, 2)>());
				point[3] = corner(std::integral_constant<int, box_face_corner_negative(axis, far, 3)>());
			});
			count = 4;
			kind = SUPPORT_FACE;
		} else {
			const int edge = _mm_movemask_ps(_mm_cmplt_ps(magnitude, _mm_set1_ps(box_edge_bound))) & 7;
			if (edge) {
				// The edge along axis i on the direction's side of the other two.
				const int i = __builtin_ctz(edge);
				box_branch<5>(i * 8 + (negative & ~(1 << i)), [&](auto p_code) __attribute__((always_inline)) {
					constexpr int axis = decltype(p_code)::value / 8 % 3;
					constexpr int signs = decltype(p_code)::value & 7;
					point[0] = corner(std::integral_constant<int, signs>());
					point[1] = corner(std::integral_constant<int, signs | (1 << axis)>());
				});
				count = 2;
				kind = SUPPORT_EDGE;
			} else {
				box_branch<3>(negative, [&](auto p_code) __attribute__((always_inline)) { point[0] = corner(p_code); });
				count = 1;
				kind = SUPPORT_POINT;
			}
		}
	}

public:
	// Each point read by a fixed index, so that the points can stay in registers.
	_FORCE_INLINE_ void store(Vector3 *r_points) const {
		for (int k = 0; k < 4; k++) {
			if (k >= count) {
				break;
			}
			box_store(point[k], r_points[k]);
		}
	}
};
#endif

// SeparatingAxisTest::generate_contacts for a box pair, step for step, given the test's
// best axis: both boxes' supports in line and the generator named by the two kinds
// called directly (two edges in lanes, unless parallel). A box's feature has at most four
// points and the generators read none past its count.
template <bool with_margin>
_FORCE_INLINE_ void generate_box_box_contacts_in_line(const Vector3 best_axis, const BoxShapeSW *p_box_A, const Transform &p_transform_A, const BoxShapeSW *p_box_B,
		const Transform &p_transform_B, ContactCollector *p_collector, real_t p_margin_A, real_t p_margin_B) {
	if (!p_collector->wants_points(best_axis)) {
		return;
	}
#if defined(__SSE2__)
	const __m128 axis = _mm_setr_ps(best_axis.x, best_axis.y, best_axis.z, 0);
	const __m128 shift_A = with_margin ? _mm_mul_ps(axis, _mm_set1_ps(p_margin_A)) : _mm_setzero_ps();
	const __m128 shift_B = with_margin ? _mm_mul_ps(axis, _mm_set1_ps(p_margin_B)) : _mm_setzero_ps();
	typedef BoxSupportLanes<with_margin ? -1 : 0> SupportA;
	typedef BoxSupportLanes<with_margin ? 1 : 0> SupportB;
	const SupportA support_A(p_transform_A, p_box_A->get_half_extents(), _mm_xor_ps(axis, _mm_set1_ps(-0.0f)), shift_A);
	const SupportB support_B(p_transform_B, p_box_B->get_half_extents(), axis, shift_B);
	p_collector->normal = best_axis;
	if (p_collector->previous_axis) {
		*p_collector->previous_axis = best_axis;
	}
	if (support_A.kind == SUPPORT_EDGE && support_B.kind == SUPPORT_EDGE) {
		// generate_contacts_edge_edge in lanes, unless the edges are parallel.
		const __m128 a0 = support_A.point[0];
		const __m128 b0 = support_B.point[0];
		const __m128 rel_A = _mm_sub_ps(support_A.point[1], a0);
		const __m128 rel_B = _mm_sub_ps(support_B.point[1], b0);
		const __m128 n = box_cross(box_cross(rel_A, rel_B), rel_B);
		const real_t den = _mm_cvtss_f32(box_dot(n, rel_A));
		if (!(std::fabs(den) < below_1e5)) {
			const real_t t = (_mm_cvtss_f32(box_dot(n, b0)) - _mm_cvtss_f32(box_dot(n, a0))) / den;
			// t below 0 becomes 0, else above 1 becomes 1, by selects: max_ss(0, t) keeps t
			// unless 0 > t (so -0 and NaN stay), min_ss(1, t) keeps t unless 1 < t.
			const __m128 clamped = _mm_min_ss(_mm_set_ss(1), _mm_max_ss(_mm_setzero_ps(), _mm_set_ss(t)));
			// closest_on_line(b0, b1, c_A): its edge is rel_B, bit for bit.
			const __m128 c_A = _mm_add_ps(a0, _mm_mul_ps(rel_A, _mm_shuffle_ps(clamped, clamped, _MM_SHUFFLE(0, 0, 0, 0))));
			const real_t l2 = _mm_cvtss_f32(box_dot(rel_B, rel_B));
			__m128 c_B = b0;
			if (!(l2 < below_1e20)) {
				c_B = _mm_add_ps(b0, _mm_mul_ps(rel_B, _mm_set1_ps(_mm_cvtss_f32(box_dot(_mm_sub_ps(c_A, b0), rel_B)) / l2)));
			}
			Vector3 point_A, point_B;
			box_store(c_A, point_A);
			box_store(c_B, point_B);
			p_collector->report(point_A, point_B);
			p_collector->collided = true;
			return;
		}
	}
	static const int max_supports = 4;
	alignas(Vector3) unsigned char storage_A[max_supports * sizeof(Vector3)];
	alignas(Vector3) unsigned char storage_B[max_supports * sizeof(Vector3)];
	Vector3 *supports_A = reinterpret_cast<Vector3 *>(storage_A);
	Vector3 *supports_B = reinterpret_cast<Vector3 *>(storage_B);
	support_A.store(supports_A);
	support_B.store(supports_B);
	int count_A = support_A.count;
	int count_B = support_B.count;
	SupportKind kind_A = support_A.kind;
	SupportKind kind_B = support_B.kind;
#else
	static const int max_supports = 4;
	alignas(Vector3) unsigned char storage_A[max_supports * sizeof(Vector3)];
	alignas(Vector3) unsigned char storage_B[max_supports * sizeof(Vector3)];
	Vector3 *supports_A = reinterpret_cast<Vector3 *>(storage_A);
	Vector3 *supports_B = reinterpret_cast<Vector3 *>(storage_B);
	int count_A = 0;
	int count_B = 0;
	SupportKind kind_A = SUPPORT_POINT;
	SupportKind kind_B = SUPPORT_POINT;
	p_box_A->get_supports_in_line(p_transform_A.basis.xform_inv(-best_axis).normalized(), max_supports, supports_A, count_A, kind_A);
	place_box_supports<with_margin ? -1 : 0>(p_transform_A, best_axis * p_margin_A, supports_A, count_A);
	p_box_B->get_supports_in_line(p_transform_B.basis.xform_inv(best_axis).normalized(), max_supports, supports_B, count_B, kind_B);
	place_box_supports<with_margin ? 1 : 0>(p_transform_B, best_axis * p_margin_B, supports_B, count_B);

	p_collector->normal = best_axis;
	if (p_collector->previous_axis) {
		*p_collector->previous_axis = best_axis;
	}
#endif
	if (kind_A > kind_B) {
		p_collector->swap = !p_collector->swap;
		p_collector->normal = -p_collector->normal;
		SWAP(supports_A, supports_B);
		SWAP(count_A, count_B);
		SWAP(kind_A, kind_B);
	}
	switch (kind_A * 3 + kind_B) {
		case SUPPORT_POINT * 3 + SUPPORT_POINT:
			generate_contacts_point_point(supports_A, count_A, supports_B, count_B, p_collector);
			break;
		case SUPPORT_POINT * 3 + SUPPORT_EDGE:
			generate_contacts_point_edge(supports_A, count_A, supports_B, count_B, p_collector);
			break;
		case SUPPORT_POINT * 3 + SUPPORT_FACE:
			generate_contacts_point_face(supports_A, count_A, supports_B, count_B, p_collector);
			break;
		case SUPPORT_EDGE * 3 + SUPPORT_EDGE:
			generate_contacts_edge_edge(supports_A, count_A, supports_B, count_B, p_collector);
			break;
		default: // An edge or a face against a face.
			generate_contacts_face_face(supports_A, count_A, supports_B, count_B, p_collector);
			break;
	}
	p_collector->collided = true;
}

// The same, called: the other box pair paths share one copy.
template <bool with_margin>
void generate_box_box_contacts(const Vector3 best_axis, const BoxShapeSW *p_box_A, const Transform &p_transform_A, const BoxShapeSW *p_box_B,
		const Transform &p_transform_B, ContactCollector *p_collector, real_t p_margin_A, real_t p_margin_B) {
	generate_box_box_contacts_in_line<with_margin>(best_axis, p_box_A, p_transform_A, p_box_B, p_transform_B, p_collector, p_margin_A, p_margin_B);
}

// ---- Shared axis builders ----

_FORCE_INLINE_ Vector3 rim_axis(const Vector3 &p_w, const Vector3 &p_u) {
	return p_w.cross(p_u).cross(p_u);
}

// The world normal of a local plane, as the plane transform places it.
_FORCE_INLINE_ Vector3 world_face_normal(const Transform &p_transform, const Plane &p_plane) {
	const Vector3 q = p_plane.normal * p_plane.d;
	return p_transform.xform(q + p_plane.normal) - p_transform.xform(q);
}

#if defined(__SSE2__)
// Eight candidates stored by coordinate from lane p_first, as test_axes8 takes them.
template <int size>
_FORCE_INLINE_ void load_axes8(const real_t (&p_xyz)[3][size], int p_first, __m128 *r_axes) {
	for (int h = 0; h < 2; h++) {
		for (int c = 0; c < 3; c++) {
			// Lane by lane: a vector load of four separate stores would wait for them all.
			const real_t *q = p_xyz[c] + p_first + h * 4;
			r_axes[h * 3 + c] = p_first + h * 4 < size ? _mm_setr_ps(q[0], q[1], q[2], q[3]) : _mm_setzero_ps();
		}
	}
}

// Candidates gathered eight at a time for test_axes_normalized8, in the order added.
template <class T>
class AxisBatch8 {
	T &test;
	const SplatHullPoints &points_A;
	const SplatHullPoints &points_B;
	alignas(16) real_t xyz[3][8];
	int count = 0;
	int limit = 4; // The first candidates four at a time: pairs found apart mostly are there.

public:
	AxisBatch8(T &p_test, const SplatHullPoints &p_A, const SplatHullPoints &p_B) :
			test(p_test), points_A(p_A), points_B(p_B) {}

	// False when the shapes are found apart (on this axis or one gathered before it).
	_FORCE_INLINE_ bool add(const Vector3 &p_axis) {
		xyz[0][count] = p_axis.x;
		xyz[1][count] = p_axis.y;
		xyz[2][count] = p_axis.z;
		return ++count < limit || flush();
	}
	// Tests what is gathered; false when it separates the shapes.
	bool flush() {
		if (count == 0) {
			return true;
		}
		for (int i = count; i < 8; i++) {
			xyz[0][i] = xyz[1][i] = xyz[2][i] = 0; // Computed, never tested.
		}
		__m128 axes[6];
		load_axes8(xyz, 0, axes);
		const int lanes = count;
		count = 0;
		limit = 8;
		return lanes <= 4 ? test.template test_axes_normalized8<1>(axes, lanes, points_A, points_B) :
							test.test_axes_normalized8(axes, lanes, points_A, points_B);
	}
};

// Four unit axes' dot products with one vector, lane by lane: (x a + y b) + z c, the
// order Vector3::dot sums in.
_FORCE_INLINE_ __m128 lanes_dot(__m128 x, __m128 y, __m128 z, real_t a, real_t b, real_t c) {
	return _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, _mm_set1_ps(a)), _mm_mul_ps(y, _mm_set1_ps(b))), _mm_mul_ps(z, _mm_set1_ps(c)));
}

// A box's range along four unit axes, each lane as BoxShapeSW::project_range.
_FORCE_INLINE_ void box_range_lanes(const Transform &p_transform, const Vector3 &p_half, __m128 x, __m128 y, __m128 z, __m128 &r_min,
		__m128 &r_max) {
	const __m128 sign = _mm_set1_ps(-0.0f);
	const Basis &b = p_transform.basis;
	__m128 length = _mm_setzero_ps();
	for (int k = 0; k < 3; k++) {
		const __m128 local = lanes_dot(x, y, z, b.elements[0][k], b.elements[1][k], b.elements[2][k]);
		const __m128 part = _mm_mul_ps(_mm_andnot_ps(sign, local), _mm_set1_ps(p_half[k]));
		length = k == 0 ? part : _mm_add_ps(length, part);
	}
	const __m128 distance = lanes_dot(x, y, z, p_transform.origin.x, p_transform.origin.y, p_transform.origin.z);
	r_min = _mm_sub_ps(distance, length);
	r_max = _mm_add_ps(distance, length);
}

// Both boxes' ranges along eight unit axes.
struct BoxPairProjector {
	const Transform &transform_A;
	const Transform &transform_B;
	const Vector3 half_A;
	const Vector3 half_B;

	_FORCE_INLINE_ void operator()(const __m128 *p_axes, __m128 *r_ranges, int p_halves) const {
		for (int s = 0; s < 2; s++) {
			for (int h = 0; h < p_halves; h++) {
				box_range_lanes(s ? transform_B : transform_A, s ? half_B : half_A, p_axes[h * 3], p_axes[h * 3 + 1], p_axes[h * 3 + 2],
						r_ranges[s * 4 + h], r_ranges[s * 4 + 2 + h]);
			}
		}
	}
};

// A sphere's range (A) and a box's (B) along four unit axes, the sphere's in each lane as
// SphereShapeSW::project_range: the centre's projection widened by the radius times the
// length of the axis in the sphere's frame.
struct SphereBoxProjector {
	const Transform &transform_A;
	const real_t radius;
	const Transform &transform_B;
	const Vector3 half_B;

	_FORCE_INLINE_ void operator()(const __m128 *p_axes, __m128 *r_ranges, int) const {
		const __m128 x = p_axes[0];
		const __m128 y = p_axes[1];
		const __m128 z = p_axes[2];
		const Transform &t = transform_A;
		const __m128 d = lanes_dot(x, y, z, t.origin.x, t.origin.y, t.origin.z);
		__m128 local[3];
		for (int k = 0; k < 3; k++) {
			local[k] = lanes_dot(x, y, z, t.basis.elements[0][k], t.basis.elements[1][k], t.basis.elements[2][k]);
		}
		const __m128 scale = _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(local[0], local[0]), _mm_mul_ps(local[1], local[1])), _mm_mul_ps(local[2], local[2])));
		const __m128 reach = _mm_mul_ps(_mm_set1_ps(radius), scale);
		r_ranges[0] = _mm_sub_ps(d, reach);
		r_ranges[2] = _mm_add_ps(d, reach);
		box_range_lanes(transform_B, half_B, x, y, z, r_ranges[4], r_ranges[6]);
	}
};

// A capsule's range along four unit axes, each lane as CapsuleShapeSW::project_range: the
// axis in the capsule's frame normalised (zero kept zero), the rim point on the side of
// it and its mirror placed back in the world, then projected.
_FORCE_INLINE_ void capsule_range_lanes(const Transform &p_transform, real_t p_height, real_t p_radius, __m128 x, __m128 y, __m128 z,
		__m128 &r_min, __m128 &r_max) {
	const __m128 sign = _mm_set1_ps(-0.0f);
	const __m128 radius = _mm_set1_ps(p_radius);
	const __m128 height = _mm_set1_ps(p_height);
	const Basis &b = p_transform.basis;
	__m128 local[3];
	for (int k = 0; k < 3; k++) {
		local[k] = lanes_dot(x, y, z, b.elements[0][k], b.elements[1][k], b.elements[2][k]);
	}
	const __m128 l = _mm_add_ps(_mm_add_ps(_mm_mul_ps(local[0], local[0]), _mm_mul_ps(local[1], local[1])), _mm_mul_ps(local[2], local[2]));
	const __m128 zero = _mm_cmpeq_ps(l, _mm_setzero_ps());
	const __m128 root = _mm_sqrt_ps(l);
	for (int k = 0; k < 3; k++) {
		local[k] = _mm_andnot_ps(zero, _mm_div_ps(local[k], root));
	}
	const __m128 up = _mm_cmpgt_ps(local[2], _mm_setzero_ps());
	const __m128 signed_height = _mm_or_ps(_mm_and_ps(up, height), _mm_andnot_ps(up, _mm_xor_ps(height, sign)));
	const __m128 n[3] = { _mm_mul_ps(local[0], radius), _mm_mul_ps(local[1], radius),
		_mm_add_ps(_mm_mul_ps(local[2], radius), _mm_mul_ps(signed_height, _mm_set1_ps(0.5f))) };
	__m128 d[2];
	for (int side = 0; side < 2; side++) {
		__m128 v[3];
		for (int k = 0; k < 3; k++) {
			v[k] = side ? _mm_xor_ps(n[k], sign) : n[k];
		}
		__m128 w[3];
		for (int r = 0; r < 3; r++) {
			w[r] = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(b.elements[r][0]), v[0]), _mm_mul_ps(_mm_set1_ps(b.elements[r][1]), v[1])),
									  _mm_mul_ps(_mm_set1_ps(b.elements[r][2]), v[2])),
					_mm_set1_ps(p_transform.origin[r]));
		}
		d[side] = _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, w[0]), _mm_mul_ps(y, w[1])), _mm_mul_ps(z, w[2]));
	}
	r_max = d[0]; // The rim point on the axis' side.
	r_min = d[1]; // Its mirror.
}

// Both capsules' ranges along eight unit axes (four when p_halves is 1).
struct CapsulePairProjector {
	const Transform &transform_A;
	const Transform &transform_B;
	const CapsuleShapeSW &capsule_A;
	const CapsuleShapeSW &capsule_B;

	_FORCE_INLINE_ void operator()(const __m128 *p_axes, __m128 *r_ranges, int p_halves) const {
		for (int s = 0; s < 2; s++) {
			const CapsuleShapeSW &capsule = s ? capsule_B : capsule_A;
			for (int h = 0; h < p_halves; h++) {
				capsule_range_lanes(s ? transform_B : transform_A, capsule.get_height(), capsule.get_radius(), p_axes[h * 3],
						p_axes[h * 3 + 1], p_axes[h * 3 + 2], r_ranges[s * 4 + h], r_ranges[s * 4 + 2 + h]);
			}
		}
	}
};
#endif

// The box corner on the side of p_point along each of the transform's axes (zero counts +).
inline Vector3 box_corner_facing(const Transform &p_transform, const Vector3 &p_half_extents, const Vector3 &p_point) {
	const Vector3 rel = p_point - p_transform.origin;
	Vector3 corner;
	for (int k = 0; k < 3; k++) {
		corner[k] = rel.dot(p_transform.basis.get_axis(k)) < 0 ? -p_half_extents[k] : p_half_extents[k];
	}
	return p_transform.xform(corner);
}

// Corner k: bit 2 the x sign, bit 1 y, bit 0 z; clear bits are negative.
_FORCE_INLINE_ Vector3 box_corner(const Transform &p_transform, const Vector3 &p_half_extents, int p_k) {
	return p_transform.xform(Vector3((p_k & 4) ? p_half_extents.x : -p_half_extents.x, (p_k & 2) ? p_half_extents.y : -p_half_extents.y,
			(p_k & 1) ? p_half_extents.z : -p_half_extents.z));
}

template <class T>
_FORCE_INLINE_ bool test_face_axes(T &p_test, const Transform &p_transform) {
	for (int i = 0; i < 3; i++) {
		if (!p_test.test_axis_normalized(p_transform.basis.get_axis(i))) {
			return false;
		}
	}
	return true;
}

// A witness pair of the penetration solver as one more candidate: only when it can beat
// the best depth by more than 0.001. A witness axis that separates changes nothing.
template <class ShapeA, class ShapeB, bool with_margin>
void test_witness_axis(const Vector3 &p_point_A, const Vector3 &p_point_B, void *p_userdata) {
	SeparatingAxisTest<ShapeA, ShapeB, with_margin> *test = static_cast<SeparatingAxisTest<ShapeA, ShapeB, with_margin> *>(p_userdata);
	Vector3 axis = p_point_B - p_point_A;
	const real_t depth = axis.length();
	if (!((double)(real_t)(test->get_best_depth() - depth) > 0.001)) {
		return;
	}
	if (depth == 0) {
		return;
	}
	axis = Vector3(axis.x / depth, axis.y / depth, axis.z / depth);
	test->test_axis(axis);
}

// The fixed axes of a pair with a round side, then, unless the two shape axes are
// parallel, the general solver's witness axis; contacts when nothing separated them.
template <class ShapeA, class ShapeB, bool with_margin>
void fixed_axes_then_witness_axis(SeparatingAxisTest<ShapeA, ShapeB, with_margin> &r_test, const Vector3 *p_axes, int p_count,
		const Vector3 &p_axis_A, const Vector3 &p_axis_B, real_t p_margin_A, real_t p_margin_B) {
	for (int i = 0; i < p_count; i++) {
		if (!r_test.test_axis_normalized(p_axes[i])) {
			return;
		}
	}
	const real_t k = std::fabs(rim_axis(p_axis_A, p_axis_B).dot(p_axis_A));
	if (!((double)k < 0.00001)) {
		// Crossed axes: the fixed axes miss the rim against the side; ask the general solver.
		int32_t status = PENETRATION_SEPARATED;
		if (!gjk_epa_penetration_fallback(r_test.get_shape_A(), r_test.get_transform_A(), r_test.get_shape_B(), r_test.get_transform_B(),
					test_witness_axis<ShapeA, ShapeB, with_margin>, &r_test, p_margin_A, p_margin_B, &status)) {
			// A solver that gave up has proved nothing: the fixed axes' answer stands then.
			if (status != PENETRATION_GJK_FAILED) {
				return;
			}
		}
	}
	r_test.generate_contacts();
}

} // namespace

#if defined(__SSE2__)
// A cylinder's range along four unit axes, each lane as CylinderShapeSW::project_range:
// its unit axis (column 1 normalised, p_axis), the direction's length in its frame, the
// end caps' reach (only that when the direction lies along the axis beyond one), else
// the caps' and the rim's reach summed in double.
_FORCE_INLINE_ void cylinder_range_lanes(const Transform &p_transform, real_t p_height, real_t p_radius, const Vector3 &p_axis, __m128 x,
		__m128 y, __m128 z, __m128 &r_min, __m128 &r_max) {
	const Basis &b = p_transform.basis;
	const __m128 sign = _mm_set1_ps(-0.0f);
	const __m128 axis_dot = lanes_dot(x, y, z, p_axis.x, p_axis.y, p_axis.z);
	__m128 local[3];
	for (int k = 0; k < 3; k++) {
		local[k] = lanes_dot(x, y, z, b.elements[0][k], b.elements[1][k], b.elements[2][k]);
	}
	const __m128 scale = _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(local[0], local[0]), _mm_mul_ps(local[1], local[1])), _mm_mul_ps(local[2], local[2])));
	const __m128 half = _mm_set1_ps(0.5f);
	const __m128 caps = _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(p_height), scale), half);
	const __m128 along = _mm_andnot_ps(sign, _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(_mm_set1_ps(p_height), scale), axis_dot), half));
	const __m128 rim = _mm_mul_ps(_mm_mul_ps(scale, _mm_set1_ps(p_radius)), _mm_sqrt_ps(_mm_sub_ps(_mm_set1_ps(1.0f), _mm_mul_ps(axis_dot, axis_dot))));
	const __m128 sum = _mm_movelh_ps(_mm_cvtpd_ps(_mm_add_pd(_mm_cvtps_pd(along), _mm_cvtps_pd(rim))),
			_mm_cvtpd_ps(_mm_add_pd(_mm_cvtps_pd(_mm_movehl_ps(along, along)), _mm_cvtps_pd(_mm_movehl_ps(rim, rim)))));
	const __m128 beyond = _mm_cmpgt_ps(_mm_andnot_ps(sign, axis_dot), _mm_set1_ps(1.0f));
	const __m128 length = _mm_or_ps(_mm_and_ps(beyond, caps), _mm_andnot_ps(beyond, sum));
	const __m128 distance = lanes_dot(x, y, z, p_transform.origin.x, p_transform.origin.y, p_transform.origin.z);
	r_min = _mm_sub_ps(distance, length);
	r_max = _mm_add_ps(distance, length);
}

// A capsule's range (A) and a cylinder's (B) along eight unit axes (four when p_halves is 1).
struct CapsuleCylinderProjector {
	const Transform &transform_A;
	const CapsuleShapeSW &capsule_A;
	const Transform &transform_B;
	const CylinderShapeSW &cylinder_B;
	const Vector3 axis_B; // Column 1 of B, normalised.

	_FORCE_INLINE_ void operator()(const __m128 *p_axes, __m128 *r_ranges, int p_halves) const {
		for (int h = 0; h < p_halves; h++) {
			const __m128 x = p_axes[h * 3];
			const __m128 y = p_axes[h * 3 + 1];
			const __m128 z = p_axes[h * 3 + 2];
			capsule_range_lanes(transform_A, capsule_A.get_height(), capsule_A.get_radius(), x, y, z, r_ranges[h], r_ranges[2 + h]);
			cylinder_range_lanes(transform_B, cylinder_B.get_height(), cylinder_B.get_radius(), axis_B, x, y, z, r_ranges[4 + h], r_ranges[6 + h]);
		}
	}
};

// A box's range (A) and a cylinder's (B) along eight unit axes (four when p_halves is 1).
struct BoxCylinderProjector {
	const Transform &transform_A;
	const Vector3 half_A;
	const Transform &transform_B;
	const real_t height;
	const real_t radius;
	const Vector3 cylinder_axis; // Column 1 of B, normalised.

	_FORCE_INLINE_ void operator()(const __m128 *p_axes, __m128 *r_ranges, int p_halves) const {
		for (int h = 0; h < p_halves; h++) {
			const __m128 x = p_axes[h * 3];
			const __m128 y = p_axes[h * 3 + 1];
			const __m128 z = p_axes[h * 3 + 2];
			box_range_lanes(transform_A, half_A, x, y, z, r_ranges[h], r_ranges[2 + h]);
			cylinder_range_lanes(transform_B, height, radius, cylinder_axis, x, y, z, r_ranges[4 + h], r_ranges[6 + h]);
		}
	}
};

// Two cylinders' ranges along four unit axes.
struct CylinderPairProjector {
	const Transform &transform_A;
	const CylinderShapeSW &cylinder_A;
	const Vector3 axis_A; // Column 1 of A, normalised.
	const Transform &transform_B;
	const CylinderShapeSW &cylinder_B;
	const Vector3 axis_B;

	_FORCE_INLINE_ void operator()(const __m128 *p_axes, __m128 *r_ranges, int) const {
		cylinder_range_lanes(transform_A, cylinder_A.get_height(), cylinder_A.get_radius(), axis_A, p_axes[0], p_axes[1], p_axes[2], r_ranges[0], r_ranges[2]);
		cylinder_range_lanes(transform_B, cylinder_B.get_height(), cylinder_B.get_radius(), axis_B, p_axes[0], p_axes[1], p_axes[2], r_ranges[4], r_ranges[6]);
	}
};

// Whether the candidate, normalised, separates the shapes as test_axis would find it,
// worked out in lanes for a routine that tests it again in its place. Only a candidate
// whose float steps settle that as test_axis does can answer yes: one tested on the up
// axis, or whose width or sum does not halve exactly in float, answers no. A separating
// candidate ends the test whatever its place, and nothing is written here.
template <class ShapeA, class ShapeB, bool with_margin, class Projector>
_FORCE_INLINE_ bool lane_separates(const SeparatingAxisTest<ShapeA, ShapeB, with_margin> &, const Vector3 &p_axis, const Projector &p_project, real_t p_margin_A, real_t p_margin_B) {
	const __m128 sign = _mm_set1_ps(-0.0f);
	const __m128 zero = _mm_setzero_ps();
	const __m128 x = _mm_set1_ps(p_axis.x);
	const __m128 y = _mm_set1_ps(p_axis.y);
	const __m128 z = _mm_set1_ps(p_axis.z);
	// As test_axes8 and Vector3::normalize: (x*x + y*y) + z*z, a division by its root, zero kept zero.
	const __m128 l = _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)), _mm_mul_ps(z, z));
	const __m128 nonzero = _mm_cmpneq_ps(l, zero);
	const __m128 root = _mm_sqrt_ps(l);
	const __m128 axes[3] = { _mm_and_ps(nonzero, _mm_div_ps(x, root)), _mm_and_ps(nonzero, _mm_div_ps(y, root)),
		_mm_and_ps(nonzero, _mm_div_ps(z, root)) };
	const __m128 tiny = _mm_set1_ps(SeparatingAxisTest<ShapeA, ShapeB, with_margin>::degenerate_bound());
	const __m128 small = _mm_and_ps(_mm_and_ps(_mm_cmple_ps(_mm_andnot_ps(sign, axes[0]), tiny), _mm_cmple_ps(_mm_andnot_ps(sign, axes[1]), tiny)),
			_mm_cmple_ps(_mm_andnot_ps(sign, axes[2]), tiny));
	__m128 ranges[8];
	p_project(axes, ranges, 1);
	__m128 min_A = ranges[0], max_A = ranges[2], min_B = ranges[4], max_B = ranges[6];
	if (with_margin) {
		min_A = _mm_sub_ps(min_A, _mm_set1_ps(p_margin_A));
		max_A = _mm_add_ps(max_A, _mm_set1_ps(p_margin_A));
		min_B = _mm_sub_ps(min_B, _mm_set1_ps(p_margin_B));
		max_B = _mm_add_ps(max_B, _mm_set1_ps(p_margin_B));
	}
	const __m128 width = _mm_sub_ps(max_A, min_A);
	const __m128 sum = _mm_add_ps(max_A, min_A);
	const __m128 half = _mm_mul_ps(width, _mm_set1_ps(0.5f));
	const __m128 centre = _mm_mul_ps(sum, _mm_set1_ps(0.5f));
	const __m128 exact = _mm_and_ps(_mm_cmpeq_ps(_mm_add_ps(half, half), width), _mm_cmpeq_ps(_mm_add_ps(centre, centre), sum));
	const __m128 lo = _mm_sub_ps(_mm_sub_ps(min_B, half), centre);
	const __m128 hi = _mm_sub_ps(_mm_add_ps(max_B, half), centre);
	const __m128 separated = _mm_or_ps(_mm_cmpgt_ps(lo, zero), _mm_cmplt_ps(hi, zero));
	return _mm_movemask_ps(_mm_andnot_ps(small, _mm_and_ps(exact, separated))) & 1;
}

// Up to eight candidates gathered in order and tested as one group; lanes marked as
// cross products are left out when nearly zero, as test_cross_axis leaves them out.
template <class Test, class Projector>
class LaneBatch8 {
	Test &test;
	const Projector &project;
	alignas(16) real_t xyz[3][8];
	int count = 0;
	int cross = 0;

public:
	LaneBatch8(Test &p_test, const Projector &p_project) :
			test(p_test), project(p_project) {}

	// False when the shapes are found apart (on this axis or one gathered before it).
	_FORCE_INLINE_ bool add(const Vector3 &p_axis, bool p_cross = false) {
		xyz[0][count] = p_axis.x;
		xyz[1][count] = p_axis.y;
		xyz[2][count] = p_axis.z;
		cross |= int(p_cross) << count;
		return ++count < 8 || flush();
	}
	// Tests what is gathered; false when it separates the shapes.
	bool flush() {
		if (count == 0) {
			return true;
		}
		for (int i = count; i < 8; i++) {
			xyz[0][i] = xyz[1][i] = xyz[2][i] = 0; // Computed, never tested.
		}
		__m128 axes[6];
		load_axes8(xyz, 0, axes);
		const int lanes = count;
		const int cross_lanes = cross;
		count = 0;
		cross = 0;
		return lanes <= 4 ? test.template test_axes8<1>(axes, lanes, cross_lanes, project) : test.test_axes8(axes, lanes, cross_lanes, project);
	}
};
#endif

#define ZARVO_SAT_INSTANTIATE(m_name)                                                                                       \
	template void collide_##m_name<false>(const ShapeSW *, const Transform &, const ShapeSW *, const Transform &, ContactCollector *, \
			real_t, real_t);                                                                                                \
	template void collide_##m_name<true>(const ShapeSW *, const Transform &, const ShapeSW *, const Transform &, ContactCollector *, \
			real_t, real_t);

#endif // ZARVO_SAT_3D_ROUTINES_H
