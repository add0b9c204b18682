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

#define ZARVO_SAT_INSTANTIATE(m_name)                                                                                       \
	template void collide_##m_name<false>(const ShapeSW *, const Transform &, const ShapeSW *, const Transform &, ContactCollector *, \
			real_t, real_t);                                                                                                \
	template void collide_##m_name<true>(const ShapeSW *, const Transform &, const ShapeSW *, const Transform &, ContactCollector *, \
			real_t, real_t);

#endif // ZARVO_SAT_3D_ROUTINES_H
