/*
 * Computes 2D and 3D geometry queries on the arguments it is given and exposes them to ClassDB
 * under string names. The intersection, containment and closest-point queries share a few static
 * helpers: one for 2D crossings, one for projection onto a segment and one for ray against
 * triangle. Misses come back as an empty Variant, an empty pool, false or -1, depending on the
 * return type, so callers must test for them. The polygon, hull, atlas and round-solid calls pass
 * their input to Geometry and repack its vectors as Array, PoolVector or Dictionary. The singleton
 * pointer is the one piece of shared state, and no query depends on an earlier one.
 */
#include "core/bind/core_bind.h"

#include <cmath>

#include "core/class_db.h"
#include "core/error_macros.h"
#include "core/math/geometry.h"
#include "core/math/math_funcs.h"
#include "core/math/saturating_int.h"

// The intersection, containment and closest-point tests are worked out here; polygon
// processing is handed to the Geometry helpers. All arithmetic stays in 32-bit floats.

_Geometry *_Geometry::singleton = nullptr;

// The first instance registers itself. Further instances can exist but do not replace it.
_Geometry::_Geometry() {
	if (!singleton) {
		singleton = this;
	}
}

// Just the registered instance clears the pointer, so destroying a second one leaves the singleton
// in place.
_Geometry::~_Geometry() {
	if (singleton == this) {
		singleton = nullptr;
	}
}

// An absolute tolerance, not scaled to the input. It is compared with lengths, squared lengths and
// determinants alike, so the size of the coordinates affects what counts as degenerate or
// parallel.
static const real_t GEOMETRY_EPSILON = real_t(CMP_EPSILON);

static Array planes_to_array(const PoolVector<Plane> &p_planes) {
	Array ret;
	// One Read is held across the whole loop, so access is acquired once rather than for each
	// element.
	PoolVector<Plane>::Read r = p_planes.read();
	for (int i = 0; i < p_planes.size(); i++) {
		ret.push_back(r[i]);
	}
	return ret;
}

// Extents are half sizes measured from the origin, and the normals point outward. Opposite faces
// share the same distance because the normal is what flips: extents (1, 2, 3) give a box from (-1,
// -2, -3) to (1, 2, 3).
Array _Geometry::build_box_planes(const Vector3 &p_extents) {
	Array planes;
	planes.push_back(Plane(Vector3(1, 0, 0), p_extents.x));
	planes.push_back(Plane(Vector3(-1, 0, 0), p_extents.x));
	planes.push_back(Plane(Vector3(0, 1, 0), p_extents.y));
	planes.push_back(Plane(Vector3(0, -1, 0), p_extents.y));
	planes.push_back(Plane(Vector3(0, 0, 1), p_extents.z));
	planes.push_back(Plane(Vector3(0, 0, -1), p_extents.z));
	return planes;
}

Array _Geometry::build_cylinder_planes(float p_radius, float p_height, int p_sides, int p_axis) {
	return planes_to_array(Geometry::build_cylinder_planes(p_radius, p_height, p_sides, p_axis));
}

Array _Geometry::build_capsule_planes(float p_radius, float p_height, int p_sides, int p_lats, int p_axis) {
	return planes_to_array(Geometry::build_capsule_planes(p_radius, p_height, p_sides, p_lats, p_axis));
}

// Compares squared values, which avoids a square root. A point exactly on the rim counts as
// inside.
bool _Geometry::is_point_in_circle(const Vector2 &p_point, const Vector2 &p_circle_pos, real_t p_circle_radius) {
	return p_point.distance_squared_to(p_circle_pos) <= p_circle_radius * p_circle_radius;
}

// Puts the segment equation into the circle equation and solves a*t*t + b*t + c = 0 for the
// fraction t along the segment. From (-2, 0) to (2, 0) against a unit circle at the origin, a =
// 16, b = -16 and c = 3, so the roots are 0.25 and 0.75 and 0.25 is returned. The result is a
// fraction, not a distance or a point.
real_t _Geometry::segment_intersects_circle(const Vector2 &p_from, const Vector2 &p_to, const Vector2 &p_circle_pos, real_t p_circle_radius) {
	Vector2 line_vec = p_to - p_from;
	Vector2 vec_to_line = p_from - p_circle_pos;

	real_t a = line_vec.dot(line_vec);
	real_t b = real_t(2) * vec_to_line.dot(line_vec);
	real_t c = vec_to_line.dot(vec_to_line) - p_circle_radius * p_circle_radius;

	real_t sqrtterm = b * b - real_t(4) * a * c;
	if (sqrtterm < 0) {
		return -1;
	}
	sqrtterm = Math::sqrt(sqrtterm);
	// With equal end points both a and b are 0, so the roots become NaN, fail both range tests
	// below and end in -1.
	real_t res1 = (-b - sqrtterm) / (real_t(2) * a);
	real_t res2 = (-b + sqrtterm) / (real_t(2) * a);

	if (res1 >= 0 && res1 <= 1) {
		return res1;
	}
	// Reached when the nearer root lies off the segment, for example when the segment starts
	// inside the circle. The exit point is then reported.
	if (res2 >= 0 && res2 <= 1) {
		return res2;
	}
	return -1;
}

// The crossing of segment A with segment B, by mapping B into A's frame.
static bool segment_cross_2d(const Vector2 &p_from_a, const Vector2 &p_to_a, const Vector2 &p_from_b, const Vector2 &p_to_b, Vector2 *r_result) {
	Vector2 B = p_to_a - p_from_a;
	Vector2 C = p_from_b - p_from_a;
	Vector2 D = p_to_b - p_from_a;

	// Squared length of A. Dividing B by it, rather than by the length, scales the mapped frame so
	// that A runs from (0, 0) to (1, 0). A zero-length A has no frame and never crosses anything.
	real_t ABlen = B.dot(B);
	if (ABlen <= 0) {
		return false;
	}
	Vector2 Bn = B / ABlen;
	C = Vector2(C.x * Bn.x + C.y * Bn.y, C.y * Bn.x - C.x * Bn.y);
	D = Vector2(D.x * Bn.x + D.y * Bn.y, D.y * Bn.x - D.x * Bn.y);

	// Zero belongs to the upper side, so an end of B lying on A's line is treated as just above
	// it, and collinear segments report no crossing. Past this test C.y and D.y have different
	// signs, which keeps the divisor below from being zero.
	if ((C.y < 0 && D.y < 0) || (C.y >= 0 && D.y >= 0)) {
		return false;
	}
	// The x where B meets the axis is already the fraction along A. For A from (0, 0) to (2, 0)
	// and B from (0, 1) to (2, -1), C is (0, 0.5) and D is (1, -0.5), giving 0.5 and the point (1,
	// 0).
	real_t ABpos = D.x + (C.x - D.x) * D.y / (D.y - C.y);
	if (ABpos < 0 || ABpos > 1) {
		return false;
	}
	if (r_result) {
		*r_result = p_from_a + B * ABpos;
	}
	return true;
}

Variant _Geometry::segment_intersects_segment_2d(const Vector2 &p_from_a, const Vector2 &p_to_a, const Vector2 &p_from_b, const Vector2 &p_to_b) {
	Vector2 result;
	if (segment_cross_2d(p_from_a, p_to_a, p_from_b, p_to_b, &result)) {
		return result;
	}
	return Variant();
}

Variant _Geometry::line_intersects_line_2d(const Vector2 &p_from_a, const Vector2 &p_dir_a, const Vector2 &p_from_b, const Vector2 &p_dir_b) {
	// Cross product of the two directions, which is near zero for parallel lines. It grows with
	// the lengths of the directions, so very short direction vectors can also fall under the
	// tolerance. Coincident lines return an empty Variant as well.
	real_t denom = p_dir_b.y * p_dir_a.x - p_dir_b.x * p_dir_a.y;
	if (Math::abs(denom) < GEOMETRY_EPSILON) {
		return Variant();
	}
	Vector2 v = p_from_a - p_from_b;
	// Not limited in range, since both lines are infinite. With A from (0, 0) along (1, 0) and B
	// from (3, -1) along (0, 1), denom is 1 and t is 3, so the lines meet at (3, 0).
	real_t t = (p_dir_b.x * v.y - p_dir_b.y * v.x) / denom;
	return p_from_a + p_dir_a * t;
}

// NaN fails both comparisons and is returned unchanged.
static real_t clamp01(real_t p_v) {
	return p_v < 0 ? real_t(0) : (p_v > 1 ? real_t(1) : p_v);
}

// The segments are p1-q1 and p2-q2, unlike the 3D version, which pairs p1-p2 and q1-q2. It finds
// the fractions s and t that minimize the distance, and returns the point on the first segment
// followed by the point on the second.
PoolVector<Vector2> _Geometry::get_closest_points_between_segments_2d(const Vector2 &p1, const Vector2 &q1, const Vector2 &p2, const Vector2 &q2) {
	Vector2 d1 = q1 - p1;
	Vector2 d2 = q2 - p2;
	Vector2 r = p1 - p2;
	real_t a = d1.dot(d1);
	real_t e = d2.dot(d2);
	real_t f = d2.dot(r);
	real_t s = 0;
	real_t t = 0;
	// a and e are squared lengths, so the tolerance applies to the square. Handling the point-like
	// cases first keeps the later divisions by a and e away from zero.
	if (a <= GEOMETRY_EPSILON && e <= GEOMETRY_EPSILON) {
		s = 0;
		t = 0;
	} else if (a <= GEOMETRY_EPSILON) {
		s = 0;
		t = clamp01(f / e);
	} else {
		real_t c = d1.dot(r);
		if (e <= GEOMETRY_EPSILON) {
			t = 0;
			s = clamp01(-c / a);
		} else {
			real_t b = d1.dot(d2);
			real_t denom = a * e - b * b;
			// Parallel segments have no single best s, so the start of the first segment is taken
			// and t is derived from it.
			s = denom != 0 ? clamp01((b * f - c * e) / denom) : real_t(0);
			t = (b * s + f) / e;
			// s was chosen for the unclamped t, so once t is pinned to an end, s has to be solved
			// again for that end point. For (0, 0)-(4, 0) and (6, 1)-(6, 3), t comes out as -0.5,
			// is pinned to 0, and s is recomputed as 1.5 and clamped to 1, giving (4, 0) and (6,
			// 1).
			if (t < 0) {
				t = 0;
				s = clamp01(-c / a);
			} else if (t > 1) {
				t = 1;
				s = clamp01((b - c) / a);
			}
		}
	}
	PoolVector<Vector2> ret;
	ret.push_back(p1 + d1 * s);
	ret.push_back(p2 + d2 * t);
	return ret;
}

PoolVector<Vector3> _Geometry::get_closest_points_between_segments(const Vector3 &p1, const Vector3 &p2, const Vector3 &q1, const Vector3 &q2) {
	// Dot product of the differences m - n and o - p, the building block for all the terms below.
	auto D = [](const Vector3 &m, const Vector3 &n, const Vector3 &o, const Vector3 &p) { return (m - n).dot(o - p); };
	real_t d_qq = D(q2, q1, q2, q1);
	real_t d_pp = D(p2, p1, p2, p1);
	real_t d_qp = D(q2, q1, p2, p1);
	real_t num_a = D(p1, q1, q2, q1) * d_qp - D(p1, q1, p2, p1) * d_qq;
	// Shrinks to zero as the two directions become parallel or when either segment has no length.
	real_t den_a = d_pp * d_qq - d_qp * d_qp;

	PoolVector<Vector3> ret;
	// Parallel or degenerate segments leave the formula without a denominator: the
	// answer falls back to an endpoint of each segment (the closest one on the other
	// segment to it) instead of NaN.
	if (!(Math::abs(den_a) > real_t(1e-20)) || !(Math::abs(d_qq) > real_t(1e-20)) || !std::isfinite(num_a / den_a)) {
		// The limits above are written as negated greater-than tests so that a NaN also ends up in
		// this branch.
		Vector3 a = p1;
		Vector3 b = get_closest_point_to_segment(p1, q1, q2);
		// Projecting b back matters when p1 is not the nearest end. For p from (0, 0, 0) to (2, 0,
		// 0) and q from (5, 1, 0) to (9, 1, 0), b is (5, 1, 0) and a moves from p1 to (2, 0, 0). A
		// point-like first segment keeps p1.
		if (d_pp > real_t(1e-20)) {
			a = get_closest_point_to_segment(b, p1, p2);
		}
		ret.push_back(a);
		ret.push_back(b);
		return ret;
	}
	real_t mua = num_a / den_a;
	real_t mub = (D(p1, q1, q2, q1) + mua * d_qp) / d_qq;
	mua = clamp01(mua);
	mub = clamp01(mub);
	ret.push_back(p1 + (p2 - p1) * mua);
	ret.push_back(q1 + (q2 - q1) * mub);
	return ret;
}

// Projects the point onto the line through p_a and p_b and, if capped, stops at the ends. For a
// segment from (0, 0) to (10, 0) and the point (15, 4), d is 1.5: capped gives (10, 0), uncapped
// gives (15, 0).
template <class V>
static V closest_on_segment(const V &p_point, const V &p_a, const V &p_b, bool p_capped) {
	V p = p_point - p_a;
	V n = p_b - p_a;
	real_t l2 = n.length_squared();
	// A segment without usable length has no direction to project on, so p_a is the answer in both
	// modes.
	if (l2 < real_t(1e-20)) {
		return p_a;
	}
	real_t d = n.dot(p) / l2;
	if (p_capped) {
		// Returning the end points themselves avoids the rounding of p_a + n * d.
		if (d <= 0) {
			return p_a;
		}
		if (d >= 1) {
			return p_b;
		}
	}
	return p_a + n * d;
}

Vector2 _Geometry::get_closest_point_to_segment_2d(const Vector2 &p_point, const Vector2 &p_a, const Vector2 &p_b) {
	return closest_on_segment(p_point, p_a, p_b, true);
}

Vector3 _Geometry::get_closest_point_to_segment(const Vector3 &p_point, const Vector3 &p_a, const Vector3 &p_b) {
	return closest_on_segment(p_point, p_a, p_b, true);
}

Vector2 _Geometry::get_closest_point_to_segment_uncapped_2d(const Vector2 &p_point, const Vector2 &p_a, const Vector2 &p_b) {
	return closest_on_segment(p_point, p_a, p_b, false);
}

Vector3 _Geometry::get_closest_point_to_segment_uncapped(const Vector3 &p_point, const Vector3 &p_a, const Vector3 &p_b) {
	return closest_on_segment(p_point, p_a, p_b, false);
}

// Sorts a direction into one of 26 cells: 24 and 25 for the +Y and -Y poles, and 0 to 23 for three
// latitude bands of eight longitudes. The vector should have unit length, because y is used
// directly as a cosine. (1, 0, 0) gives lat 2 and lon 6, hence 6 + 8 = 14.
int _Geometry::get_uv84_normal_bit(const Vector3 &p_vector) {
	// A component outside -1..1 (or NaN) makes the angles NaN, which count as 0.
	int lat = saturating_int32(Math::floor(Math::acos(p_vector.y) * real_t(4.0 / Math_PI) + real_t(0.5)));
	if (lat == 0) {
		return 24;
	} else if (lat == 4) {
		return 25;
	}
	// Rounding can give 8 at the end of the full turn, which is the same direction as 0, so the
	// remainder folds it back.
	int lon = saturating_int32(Math::floor((real_t(Math_PI) + Math::atan2(p_vector.x, p_vector.z)) * real_t(8.0 / (Math_PI * 2.0)) + real_t(0.5))) % 8;
	return lon + (lat - 1) * 8;
}

// Möller-Trumbore; p_segment limits the hit to the segment's length.
static bool ray_triangle(const Vector3 &p_from, const Vector3 &p_rel, const Vector3 &p_v0, const Vector3 &p_v1, const Vector3 &p_v2, bool p_segment, Vector3 &r_res) {
	Vector3 e1 = p_v1 - p_v0;
	Vector3 e2 = p_v2 - p_v0;
	Vector3 h = p_rel.cross(e2);
	// Near zero when the ray runs parallel to the triangle's plane or the triangle has no area.
	// Taking the absolute value below accepts hits from both faces.
	real_t a = e1.dot(h);
	if (Math::abs(a) < GEOMETRY_EPSILON) {
		return false;
	}
	real_t f = real_t(1) / a;
	Vector3 s = p_from - p_v0;
	// u and v are the weights of p_v1 and p_v2 at the hit point. Both must be at least 0 and their
	// sum at most 1 for the hit to lie in the triangle, edges included.
	real_t u = f * s.dot(h);
	if (u < 0 || u > 1) {
		return false;
	}
	Vector3 q = s.cross(e1);
	real_t v = f * p_rel.dot(q);
	if (v < 0 || u + v > 1) {
		return false;
	}
	// t is measured in lengths of p_rel, so 1 is the end of a segment. From (0.25, 0.25, 1) with
	// p_rel (0, 0, -2), a triangle in the z = 0 plane is hit at t = 0.5. A start lying on the
	// triangle is not a hit, as t must exceed the tolerance.
	real_t t = f * e2.dot(q);
	if (t > GEOMETRY_EPSILON && (!p_segment || t <= 1)) {
		r_res = p_from + p_rel * t;
		return true;
	}
	return false;
}

// The direction need not be normalized, since the hit is rebuilt from the same vector that t was
// measured in.
Variant _Geometry::ray_intersects_triangle(const Vector3 &p_from, const Vector3 &p_dir, const Vector3 &p_v0, const Vector3 &p_v1, const Vector3 &p_v2) {
	Vector3 res;
	if (ray_triangle(p_from, p_dir, p_v0, p_v1, p_v2, false, res)) {
		return res;
	}
	return Variant();
}

Variant _Geometry::segment_intersects_triangle(const Vector3 &p_from, const Vector3 &p_to, const Vector3 &p_v0, const Vector3 &p_v1, const Vector3 &p_v2) {
	Vector3 res;
	if (ray_triangle(p_from, p_to - p_from, p_v0, p_v1, p_v2, true, res)) {
		return res;
	}
	return Variant();
}

// Returns the entry point followed by the outward unit normal there, or nothing. The sphere centre
// is projected onto the segment's line, and the entry lies half a chord before that projection.
// From (0, 0, -5) to (0, 0, 5) with radius 2 at the origin, the projection is at 5 and the entry
// at 3, giving the point (0, 0, -2) and the normal (0, 0, -1).
PoolVector<Vector3> _Geometry::segment_intersects_sphere(const Vector3 &p_from, const Vector3 &p_to, const Vector3 &p_sphere_pos, real_t p_sphere_radius) {
	PoolVector<Vector3> r;
	Vector3 sphere_pos = p_sphere_pos - p_from;
	Vector3 rel = p_to - p_from;
	real_t rel_l = rel.length();
	if (rel_l < GEOMETRY_EPSILON) {
		return r;
	}
	Vector3 normal = rel / rel_l;
	real_t sphere_d = normal.dot(sphere_pos);
	real_t ray_distance = sphere_pos.distance_to(normal * sphere_d);
	if (ray_distance >= p_sphere_radius) {
		return r;
	}
	real_t inters_d2 = p_sphere_radius * p_sphere_radius - ray_distance * ray_distance;
	real_t inters_d = sphere_d;
	// For a nearly tangent line the half chord is negligible, and the projection itself serves as
	// the hit.
	if (inters_d2 >= GEOMETRY_EPSILON) {
		inters_d -= Math::sqrt(inters_d2);
	}
	// Rejects an entry behind the start, which includes segments that begin inside the sphere, and
	// one beyond the end.
	if (inters_d < 0 || inters_d > rel_l) {
		return r;
	}
	Vector3 result = p_from + normal * inters_d;
	r.push_back(result);
	r.push_back((result - p_sphere_pos).normalized());
	return r;
}

// The cylinder stands on the Z axis, centred on the origin. The method cuts it with the plane that
// holds the segment and runs parallel to Z, which turns the cylinder into a rectangle, and then
// clips the segment against that rectangle in 2D.
PoolVector<Vector3> _Geometry::segment_intersects_cylinder(const Vector3 &p_from, const Vector3 &p_to, float p_height, float p_radius) {
	PoolVector<Vector3> r;
	Vector3 rel = p_to - p_from;
	real_t rel_l = rel.length();
	if (rel_l < GEOMETRY_EPSILON) {
		return r;
	}
	Vector3 main_axis = rel / rel_l;
	Vector3 crs = main_axis.cross(Vector3(0, 0, 1));
	real_t crs_l = crs.length();
	// Normal of the cutting plane. A segment parallel to Z leaves the cross product without a
	// direction, and any horizontal vector will do, so X is used.
	Vector3 z_dir = crs_l < GEOMETRY_EPSILON ? Vector3(1, 0, 0) : crs / crs_l;

	real_t dist = z_dir.dot(p_from);
	if (dist >= p_radius) {
		return r;
	}
	// Half the chord squared at this distance from the axis. dist is signed, so a line too far off
	// on the negative side passes the test above and is rejected here, where w2 is negative.
	real_t w2 = p_radius * p_radius - dist * dist;
	if (w2 < GEOMETRY_EPSILON) {
		return r;
	}
	Vector2 size(Math::sqrt(w2), p_height * real_t(0.5));
	Vector3 x_dir = z_dir.cross(Vector3(0, 0, 1)).normalized();

	Vector2 from2(x_dir.dot(p_from), p_from.z);
	Vector2 to2(x_dir.dot(p_to), p_to.z);

	// min and max are fractions along the segment, narrowed by each axis in turn, while axis
	// records which side pair set the entry. With radius 1 and height 2, a segment from (3, 0, 0)
	// to (-3, 0, 0) gets min = 1/3 and max = 2/3 from axis 0, so it enters at (1, 0, 0).
	real_t min = 0;
	real_t max = 1;
	int axis = -1;
	for (int i = 0; i < 2; i++) {
		real_t seg_from = from2[i];
		real_t seg_to = to2[i];
		real_t box_begin = -size[i];
		real_t box_end = size[i];
		real_t cmin;
		real_t cmax;
		if (seg_from < seg_to) {
			if (seg_from > box_end || seg_to < box_begin) {
				return r;
			}
			real_t length = seg_to - seg_from;
			cmin = seg_from < box_begin ? (box_begin - seg_from) / length : real_t(0);
			cmax = seg_to > box_end ? (box_end - seg_from) / length : real_t(1);
		} else {
			if (seg_to > box_end || seg_from < box_begin) {
				return r;
			}
			// Zero when the segment does not move along this axis. The rejection above has then
			// already placed it within the box, so neither division is reached.
			real_t length = seg_to - seg_from;
			cmin = seg_from > box_end ? (box_end - seg_from) / length : real_t(0);
			cmax = seg_to < box_begin ? (box_begin - seg_from) / length : real_t(1);
		}
		if (cmin > min) {
			min = cmin;
			axis = i;
		}
		if (cmax < max) {
			max = cmax;
		}
		// The entry on one axis comes after the exit on the other, so the segment passes the
		// rectangle's corner without touching it.
		if (max < min) {
			return r;
		}
	}

	Vector3 result = p_from + rel * min;
	Vector3 res_normal = result;
	// An entry through the curved side has a radial normal, found by dropping z from the hit
	// point. On a cap, what remains is z, whose sign tells top from bottom.
	if (axis == 0) {
		res_normal.z = 0;
	} else {
		res_normal.x = 0;
		res_normal.y = 0;
	}
	r.push_back(result);
	r.push_back(res_normal.normalized());
	return r;
}

// Plane normals must point outward, as in build_box_planes. The segment enters the solid at the
// furthest plane it crosses inward and leaves at the nearest one it crosses outward. Returns the
// entry point and the normal of the plane crossed.
PoolVector<Vector3> _Geometry::segment_intersects_convex(const Vector3 &p_from, const Vector3 &p_to, const Vector<Plane> &p_planes) {
	PoolVector<Vector3> r;
	Vector3 rel = p_to - p_from;
	real_t rel_l = rel.length();
	if (rel_l < GEOMETRY_EPSILON) {
		return r;
	}
	Vector3 dir = rel / rel_l;
	real_t min = real_t(-1e20);
	real_t max = real_t(1e20);
	int min_index = -1;
	for (int i = 0; i < p_planes.size(); i++) {
		const Plane &p = p_planes[i];
		real_t den = p.normal.dot(dir);
		if (Math::abs(den) <= GEOMETRY_EPSILON) {
			continue;
		}
		// Distance along dir to the plane, in world units because dir is normalized. For a box
		// with extents of 1 and a segment from (-3, 0, 0) to (3, 0, 0), the -X plane gives 2 and
		// the +X plane gives 4, so the entry is at (-1, 0, 0).
		real_t dist = -p.distance_to(p_from) / den;
		if (den > 0) {
			if (dist < max) {
				max = dist;
			}
		} else if (dist > min) {
			min = dist;
			min_index = i;
		}
	}
	// A negative min means the start is already past the entry plane, so a segment beginning
	// inside reports no hit.
	if (max <= min || min < 0 || min > rel_l || min_index == -1) {
		return r;
	}
	r.push_back(p_from + dir * min);
	r.push_back(p_planes[min_index].normal);
	return r;
}

// Seen from s, the three corner pairs must all turn the same way, so either winding order works. A
// zero cross product counts with the negative turn: a point on an edge is outside a triangle with
// positive winding but inside one with negative winding.
bool _Geometry::point_is_inside_triangle(const Vector2 &s, const Vector2 &a, const Vector2 &b, const Vector2 &c) const {
	Vector2 an = a - s;
	Vector2 bn = b - s;
	Vector2 cn = c - s;
	bool orientation = an.cross(bn) > 0;
	if ((bn.cross(cn) > 0) != orientation) {
		return false;
	}
	return (cn.cross(an) > 0) == orientation;
}

// Sums a signed area term for each edge, including the closing one. The sign is positive for
// clockwise order with Y pointing up: (0, 0), (0, 1), (1, 0) sums to 1 and returns true. Fewer
// than three points, or zero area, returns false.
bool _Geometry::is_polygon_clockwise(const Vector<Vector2> &p_polygon) {
	int c = p_polygon.size();
	if (c < 3) {
		return false;
	}
	const Vector2 *p = p_polygon.ptr();
	real_t sum = 0;
	for (int i = 0; i < c; i++) {
		const Vector2 &v1 = p[i];
		const Vector2 &v2 = p[(i + 1) % c];
		sum += (v2.x - v1.x) * (v2.y + v1.y);
	}
	return sum > 0;
}

// Counts how many edges are crossed by a segment from the point to a spot beyond the bounding box.
// An odd count means inside.
bool _Geometry::is_point_in_polygon(const Point2 &p_point, const Vector<Vector2> &p_polygon) {
	int c = p_polygon.size();
	if (c < 3) {
		return false;
	}
	const Vector2 *p = p_polygon.ptr();
	Vector2 further_away(real_t(-1e20), real_t(-1e20));
	Vector2 further_away_opposite(real_t(1e20), real_t(1e20));
	for (int i = 0; i < c; i++) {
		further_away.x = MAX(p[i].x, further_away.x);
		further_away.y = MAX(p[i].y, further_away.y);
		further_away_opposite.x = MIN(p[i].x, further_away_opposite.x);
		further_away_opposite.y = MIN(p[i].y, further_away_opposite.y);
	}
	// Moves the far end past the box's maximum corner in proportion to its size; a unit square
	// gives (2.221313, 2.512312). The unequal factors keep it off the box's diagonal.
	further_away += (further_away - further_away_opposite) * Vector2(real_t(1.221313), real_t(1.512312));

	int intersections = 0;
	for (int i = 0; i < c; i++) {
		const Vector2 &v1 = p[i];
		const Vector2 &v2 = p[(i + 1) % c];
		// The edge goes in as segment A, so a repeated vertex makes a zero-length edge that is
		// never counted. No crossing point is needed, hence the nullptr.
		if (segment_cross_2d(v1, v2, p_point, further_away, nullptr)) {
			++intersections;
		}
	}
	return (intersections & 1);
}

// An empty result means that Geometry could not triangulate the polygon.
PoolVector<int> _Geometry::triangulate_polygon(const Vector<Vector2> &p_polygon) {
	Vector<int> triangles;
	PoolVector<int> ret;
	if (!Geometry::triangulate_polygon(p_polygon, triangles)) {
		return ret;
	}
	for (int i = 0; i < triangles.size(); i++) {
		ret.push_back(triangles[i]);
	}
	return ret;
}

// Flattens the triangles to three consecutive ints each, so triangle i occupies entries 3 * i to 3
// * i + 2.
PoolVector<int> _Geometry::triangulate_delaunay_2d(const Vector<Vector2> &p_points) {
	Vector<Geometry::DelaunayTriangle> tr = Geometry::triangulate_delaunay_2d(p_points);
	PoolVector<int> triangles;
	for (int i = 0; i < tr.size(); i++) {
		for (int j = 0; j < 3; j++) {
			triangles.push_back(tr[i].points[j]);
		}
	}
	return triangles;
}

PoolVector<Vector2> _Geometry::convex_hull_2d(const Vector<Point2> &p_points) {
	Vector<Point2> hull = Geometry::convex_hull_2d(p_points);
	PoolVector<Vector2> ret;
	for (int i = 0; i < hull.size(); i++) {
		ret.push_back(hull[i]);
	}
	return ret;
}

PoolVector<Vector3> _Geometry::clip_polygon(const Vector<Vector3> &p_points, const Plane &p_plane) {
	Vector<Vector3> clipped = Geometry::clip_polygon(p_points, p_plane);
	PoolVector<Vector3> ret;
	for (int i = 0; i < clipped.size(); i++) {
		ret.push_back(clipped[i]);
	}
	return ret;
}

// Each path becomes its own pool inside the Array, so separate outlines stay separate. No paths
// gives an empty Array.
static Array paths_to_array(const Vector<Vector<Point2>> &p_paths) {
	Array ret;
	for (int i = 0; i < p_paths.size(); i++) {
		PoolVector<Vector2> path;
		for (int j = 0; j < p_paths[i].size(); j++) {
			path.push_back(p_paths[i][j]);
		}
		ret.push_back(path);
	}
	return ret;
}

Array _Geometry::merge_polygons_2d(const Vector<Vector2> &p_polygon_a, const Vector<Vector2> &p_polygon_b) {
	return paths_to_array(Geometry::polypath_boolean(Geometry::OPERATION_UNION, p_polygon_a, p_polygon_b));
}

// Operand order matters for a difference: polygon B is taken away from polygon A.
Array _Geometry::clip_polygons_2d(const Vector<Vector2> &p_polygon_a, const Vector<Vector2> &p_polygon_b) {
	return paths_to_array(Geometry::polypath_boolean(Geometry::OPERATION_DIFFERENCE, p_polygon_a, p_polygon_b));
}

Array _Geometry::intersect_polygons_2d(const Vector<Vector2> &p_polygon_a, const Vector<Vector2> &p_polygon_b) {
	return paths_to_array(Geometry::polypath_boolean(Geometry::OPERATION_INTERSECTION, p_polygon_a, p_polygon_b));
}

Array _Geometry::exclude_polygons_2d(const Vector<Vector2> &p_polygon_a, const Vector<Vector2> &p_polygon_b) {
	return paths_to_array(Geometry::polypath_boolean(Geometry::OPERATION_XOR, p_polygon_a, p_polygon_b));
}

// The extra true argument is passed just for the two polyline calls, where the first operand is a
// line rather than a closed outline.
Array _Geometry::clip_polyline_with_polygon_2d(const Vector<Vector2> &p_polyline, const Vector<Vector2> &p_polygon) {
	return paths_to_array(Geometry::polypath_boolean(Geometry::OPERATION_DIFFERENCE, p_polyline, p_polygon, true));
}

Array _Geometry::intersect_polyline_with_polygon_2d(const Vector<Vector2> &p_polyline, const Vector<Vector2> &p_polygon) {
	return paths_to_array(Geometry::polypath_boolean(Geometry::OPERATION_INTERSECTION, p_polyline, p_polygon, true));
}

// p_join_type is cast straight to the enum, so it must be one of the JOIN_ constants bound in
// register_methods.
Array _Geometry::offset_polygon_2d(const Vector<Vector2> &p_polygon, real_t p_delta, int p_join_type) {
	return paths_to_array(Geometry::offset_polygon_2d(p_polygon, p_delta, Geometry::PolyJoinType(p_join_type)));
}

// As with the join type, p_end_type must be one of the bound END_ constants.
Array _Geometry::offset_polyline_2d(const Vector<Vector2> &p_polyline, real_t p_delta, int p_join_type, int p_end_type) {
	return paths_to_array(Geometry::offset_polyline_2d(p_polyline, p_delta, Geometry::PolyJoinType(p_join_type), Geometry::PolyEndType(p_end_type)));
}

// Returns a dictionary with the keys "points" and "size". A rectangle of 10.7 by 5.2 is handed to
// the packer as 10 by 5.
Dictionary _Geometry::make_atlas(const Vector<Size2> &p_rects) {
	Vector<Size2> rects;
	for (int i = 0; i < p_rects.size(); i++) {
		// Whole numbers, truncated toward zero; sizes beyond the int range (or NaN) saturate
		// and are then refused by the packer.
		rects.push_back(Size2(real_t(saturating_int32(p_rects[i].x)), real_t(saturating_int32(p_rects[i].y))));
	}
	Vector<Point2> result;
	Size2 size;
	Geometry::make_atlas(rects, result, size);

	Dictionary ret;
	PoolVector<Vector2> points;
	for (int i = 0; i < result.size(); i++) {
		points.push_back(result[i]);
	}
	ret["points"] = points;
	ret["size"] = size;
	return ret;
}

// The strings are the names callers use, so changing one breaks them even if the C++ method stays
// the same. Values after the method pointer are defaults for the last parameters: the 2 fills
// p_axis in the cylinder and capsule calls.
void _Geometry::register_methods() {
	ClassDB::bind_method("build_box_planes", &_Geometry::build_box_planes);
	ClassDB::bind_method("build_cylinder_planes", &_Geometry::build_cylinder_planes, 2);
	ClassDB::bind_method("build_capsule_planes", &_Geometry::build_capsule_planes, 2);
	ClassDB::bind_method("is_point_in_circle", &_Geometry::is_point_in_circle);
	ClassDB::bind_method("segment_intersects_circle", &_Geometry::segment_intersects_circle);
	ClassDB::bind_method("segment_intersects_segment_2d", &_Geometry::segment_intersects_segment_2d);
	ClassDB::bind_method("line_intersects_line_2d", &_Geometry::line_intersects_line_2d);
	ClassDB::bind_method("get_closest_points_between_segments_2d", &_Geometry::get_closest_points_between_segments_2d);
	ClassDB::bind_method("get_closest_points_between_segments", &_Geometry::get_closest_points_between_segments);
	ClassDB::bind_method("get_closest_point_to_segment_2d", &_Geometry::get_closest_point_to_segment_2d);
	ClassDB::bind_method("get_closest_point_to_segment", &_Geometry::get_closest_point_to_segment);
	ClassDB::bind_method("get_closest_point_to_segment_uncapped_2d", &_Geometry::get_closest_point_to_segment_uncapped_2d);
	ClassDB::bind_method("get_closest_point_to_segment_uncapped", &_Geometry::get_closest_point_to_segment_uncapped);
	ClassDB::bind_method("get_uv84_normal_bit", &_Geometry::get_uv84_normal_bit);
	ClassDB::bind_method("ray_intersects_triangle", &_Geometry::ray_intersects_triangle);
	ClassDB::bind_method("segment_intersects_triangle", &_Geometry::segment_intersects_triangle);
	ClassDB::bind_method("segment_intersects_sphere", &_Geometry::segment_intersects_sphere);
	ClassDB::bind_method("segment_intersects_cylinder", &_Geometry::segment_intersects_cylinder);
	ClassDB::bind_method("segment_intersects_convex", &_Geometry::segment_intersects_convex);
	ClassDB::bind_method("point_is_inside_triangle", &_Geometry::point_is_inside_triangle);
	ClassDB::bind_method("is_polygon_clockwise", &_Geometry::is_polygon_clockwise);
	ClassDB::bind_method("is_point_in_polygon", &_Geometry::is_point_in_polygon);
	ClassDB::bind_method("triangulate_polygon", &_Geometry::triangulate_polygon);
	ClassDB::bind_method("triangulate_delaunay_2d", &_Geometry::triangulate_delaunay_2d);
	ClassDB::bind_method("convex_hull_2d", &_Geometry::convex_hull_2d);
	ClassDB::bind_method("clip_polygon", &_Geometry::clip_polygon);
	ClassDB::bind_method("merge_polygons_2d", &_Geometry::merge_polygons_2d);
	ClassDB::bind_method("clip_polygons_2d", &_Geometry::clip_polygons_2d);
	ClassDB::bind_method("intersect_polygons_2d", &_Geometry::intersect_polygons_2d);
	ClassDB::bind_method("exclude_polygons_2d", &_Geometry::exclude_polygons_2d);
	ClassDB::bind_method("clip_polyline_with_polygon_2d", &_Geometry::clip_polyline_with_polygon_2d);
	ClassDB::bind_method("intersect_polyline_with_polygon_2d", &_Geometry::intersect_polyline_with_polygon_2d);
	ClassDB::bind_method("offset_polygon_2d", &_Geometry::offset_polygon_2d, int(Geometry::JOIN_SQUARE));
	// Two defaults, matched in order to p_join_type and p_end_type.
	ClassDB::bind_method("offset_polyline_2d", &_Geometry::offset_polyline_2d, int(Geometry::JOIN_SQUARE), int(Geometry::END_SQUARE));
	ClassDB::bind_method("make_atlas", &_Geometry::make_atlas);

	// The constants are registered as plain integers to match the int parameters of the offset
	// methods.
	StringName cls = get_class_static();
	ClassDB::bind_integer_constant(cls, StringName(), "OPERATION_UNION", Geometry::OPERATION_UNION);
	ClassDB::bind_integer_constant(cls, StringName(), "OPERATION_DIFFERENCE", Geometry::OPERATION_DIFFERENCE);
	ClassDB::bind_integer_constant(cls, StringName(), "OPERATION_INTERSECTION", Geometry::OPERATION_INTERSECTION);
	ClassDB::bind_integer_constant(cls, StringName(), "OPERATION_XOR", Geometry::OPERATION_XOR);
	ClassDB::bind_integer_constant(cls, StringName(), "JOIN_SQUARE", Geometry::JOIN_SQUARE);
	ClassDB::bind_integer_constant(cls, StringName(), "JOIN_ROUND", Geometry::JOIN_ROUND);
	ClassDB::bind_integer_constant(cls, StringName(), "JOIN_MITER", Geometry::JOIN_MITER);
	ClassDB::bind_integer_constant(cls, StringName(), "END_POLYGON", Geometry::END_POLYGON);
	ClassDB::bind_integer_constant(cls, StringName(), "END_JOINED", Geometry::END_JOINED);
	ClassDB::bind_integer_constant(cls, StringName(), "END_BUTT", Geometry::END_BUTT);
	ClassDB::bind_integer_constant(cls, StringName(), "END_SQUARE", Geometry::END_SQUARE);
	ClassDB::bind_integer_constant(cls, StringName(), "END_ROUND", Geometry::END_ROUND);
}
