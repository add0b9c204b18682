/*
 * Works on polygons, segments, planes and rectangles, and keeps no state between calls. Ear
 * clipping reads the sign of the polygon's area to choose its walking direction. Offsets and
 * booleans share one route: points are checked and scaled to integers, handed to the polygon
 * clipper, and brought back path by path through a callback that fills the caller's list. The
 * segment tests write their optional outputs only on a hit. The plane builders return
 * outward-facing planes around the origin, in the form the corner search expects. Atlas packing
 * validates its sizes first, then tries several widths and keeps the squarest result.
 */
#include "core/math/geometry.h"

#include <cmath>
#include <vector>

#include "core/error_macros.h"
#include "core/math/polygon_clipper.h"
#include "core/sort_array.h"

// Shoelace sum over each edge from the previous vertex to the current one, so the closing edge is
// included. The result is signed: the unit square (0,0), (1,0), (1,1), (0,1) gives 1, and the
// reverse order gives -1.
real_t Geometry::polygon_area(const Vector<Vector2> &p_polygon) {
	const int c = p_polygon.size();
	// With no points this tests index -1 against size 0 and crashes, so callers must pass at least
	// one vertex.
	CRASH_BAD_INDEX(c - 1, c);
	const Vector2 *p = p_polygon.ptr();
	real_t sum = 0;
	for (int i = 0; i < c; i++) {
		const Vector2 &v1 = p[(i + c - 1) % c];
		const Vector2 &v2 = p[i];
		sum += (v1.x * v2.y - v2.x * v1.y);
	}
	return sum * 0.5f;
}

// Fewer than three points enclose nothing and give 0, which also keeps an empty polygon away from
// the crash check in polygon_area.
real_t Geometry::polygon_signed_area(const Vector<Vector2> &p_polygon) {
	if (p_polygon.size() < 3) {
		return 0;
	}
	return polygon_area(p_polygon);
}

// ---- Ear clipping ----

static bool is_inside_triangle(real_t Ax, real_t Ay, real_t Bx, real_t By, real_t Cx, real_t Cy, real_t Px, real_t Py,
		bool p_relaxed) {
	// The sides are taken in the order B to C, C to A, A to B. For a counter-clockwise triangle a
	// point inside lies to the left of all three, so the three cross products below are positive
	// together.
	real_t ax = Cx - Bx, ay = Cy - By;
	real_t bx = Ax - Cx, by = Ay - Cy;
	real_t cx = Bx - Ax, cy = By - Ay;
	real_t apx = Px - Ax, apy = Py - Ay;
	real_t bpx = Px - Bx, bpy = Py - By;
	real_t cpx = Px - Cx, cpy = Py - Cy;

	real_t a_cross_bp = ax * bpy - ay * bpx;
	real_t c_cross_ap = cx * apy - cy * apx;
	real_t b_cross_cp = bx * cpy - by * cpx;

	// The relaxed test leaves out the border, so points lying on an edge or coinciding with a
	// corner no longer block an ear. The strict test counts them as inside.
	if (p_relaxed) {
		return a_cross_bp > 0.0f && b_cross_cp > 0.0f && c_cross_ap > 0.0f;
	}
	return a_cross_bp >= 0.0f && b_cross_cp >= 0.0f && c_cross_ap >= 0.0f;
}

// Tells whether the corner at v, between its neighbours u and w, can be cut off as an ear. The
// three are positions in V, not indices into the contour; V maps them, and only its first n
// entries are looked at.
static bool snip(const Vector<Vector2> &p_contour, int u, int v, int w, int n, const Vector<int> &V, bool p_relaxed) {
	const Vector2 &a = p_contour[V[u]];
	const Vector2 &b = p_contour[V[v]];
	const Vector2 &c = p_contour[V[w]];
	// The value compared is twice the signed area of the corner. The strict pass demands a clearly
	// convex corner, while the relaxed one also takes flat corners and those bent inwards by no
	// more than rounding.
	const real_t threshold = p_relaxed ? -0.00001f : 0.00001f;
	if (threshold > (((b.x - a.x) * (c.y - a.y)) - ((b.y - a.y) * (c.x - a.x)))) {
		return false;
	}
	for (int p = 0; p < n; p++) {
		// Corners are skipped by position, not by coordinates: another vertex at the same place as
		// a corner is still tested, and blocks the ear in the strict pass.
		if (p == u || p == v || p == w) {
			continue;
		}
		const Vector2 &q = p_contour[V[p]];
		if (is_inside_triangle(a.x, a.y, b.x, b.y, c.x, c.y, q.x, q.y, p_relaxed)) {
			return false;
		}
	}
	return true;
}

// Appends index triples into p_polygon without clearing r_triangles first; a simple polygon of n
// points gives n - 2 triangles. When false is returned after the search has begun, the ears
// already cut stay in the list.
bool Geometry::triangulate_polygon(const Vector<Vector2> &p_polygon, Vector<int> &r_triangles) {
	const int n = p_polygon.size();
	if (n < 3) {
		return false;
	}
	Vector<int> V;
	V.resize(n);
	// V runs counter-clockwise whatever the order of the input.
	if (polygon_signed_area(p_polygon) > 0.0f) {
		for (int v = 0; v < n; v++) {
			V.write_access[v] = v;
		}
	} else {
		for (int v = 0; v < n; v++) {
			V.write_access[v] = (n - 1) - v;
		}
	}

	bool relaxed = false;
	int nv = n;
	// Consecutive rejections since the start or the last accepted ear.
	int count = 2 * nv;
	// Each turn tests the corner after the last one tried. For a counter-clockwise square V is 0,
	// 1, 2, 3 and the first test is (3, 0, 1); cutting 0 leaves 1, 2, 3, which gives the last
	// triangle.
	for (int v = nv - 1; nv > 2;) {
		if (0 >= (count--)) {
			if (relaxed) {
				// Even the relaxed pass found no ear: a bad (self-intersecting) polygon.
				return false;
			}
			// Degenerate or collinear corners: accept zero-area ears from now on.
			relaxed = true;
			// Cutting an ear may turn a rejected corner into a valid one, so the budget is
			// refilled to two full rounds of the remaining vertices here and after each ear.
			count = 2 * nv;
		}
		int u = v;
		if (nv <= u) {
			u = 0;
		}
		v = u + 1;
		if (nv <= v) {
			v = 0;
		}
		int w = v + 1;
		if (nv <= w) {
			w = 0;
		}
		if (snip(p_polygon, u, v, w, nv, V, relaxed)) {
			r_triangles.push_back(V[u]);
			r_triangles.push_back(V[v]);
			r_triangles.push_back(V[w]);
			// Removal shifts the later entries down, so v now names the vertex after the removed
			// one, or one past the end, which the wrap of u handles on the next turn.
			V.remove(v);
			nv--;
			count = 2 * nv;
		}
	}
	return true;
}

// ---- Offsets and booleans ----

// Whether a world coordinate converts to a Clipper integer with a defined value.
static bool is_clipper_coordinate(double p_value) {
	// The finite test comes first in the rule because NaN and infinity have no integer value; the
	// bound then applies to either sign.
	return std::isfinite(p_value) && std::fabs(p_value) <= Geometry::CLIPPER_MAX_COORDINATE;
}

// The path's points as (x, y) pairs of Clipper integers.
static bool to_clipper_path(const Vector<Point2> &p_path, std::vector<int64_t> &r_xy) {
	r_xy.reserve(2 * size_t(p_path.size()));
	for (int i = 0; i < p_path.size(); i++) {
		const Point2 &point = p_path[i];
		if (!is_clipper_coordinate(point.x) || !is_clipper_coordinate(point.y)) {
			return false;
		}
		// The scaling is done in double before the cast, which drops what is left of the fraction
		// towards zero. A failed path leaves r_xy partly filled, and the callers then discard it.
		r_xy.push_back(int64_t(double(point.x) * Geometry::CLIPPER_SCALE));
		r_xy.push_back(int64_t(double(point.y) * Geometry::CLIPPER_SCALE));
	}
	return true;
}

// The clipper's sink: appends one result path, scaled back to world units.
static void append_clipper_path(void *p_polypaths, const int64_t *p_xy, size_t p_count) {
	// p_count is a number of points, so p_xy holds twice as many integers. p_polypaths must be the
	// address of a Vector<Vector<Point2>>, as both callers below pass, since the cast cannot check
	// it.
	Vector<Point2> polypath;
	polypath.resize(int(p_count));
	for (size_t j = 0; j < p_count; j++) {
		polypath.write_access[int(j)] = Point2(float(p_xy[2 * j]) / float(Geometry::CLIPPER_SCALE),
				float(p_xy[2 * j + 1]) / float(Geometry::CLIPPER_SCALE));
	}
	static_cast<Vector<Vector<Point2>> *>(p_polypaths)->push_back(polypath);
}

// Accepts only the line end types; END_POLYGON would treat the points as a closed area, so it is
// refused with an empty result before offset_path is reached.
Vector<Vector<Point2>> Geometry::offset_polyline_2d(const Vector<Point2> &p_polygon, real_t p_delta,
		PolyJoinType p_join_type, PolyEndType p_end_type) {
	ERR_FAIL_COND_V(p_end_type == END_POLYGON, Vector<Vector<Point2>>());
	return offset_path(p_polygon, p_delta, p_join_type, p_end_type);
}

// Translates the join and end types to the clipper's constants; values without a case fall back to
// a square join and a closed polygon.
Vector<Vector<Point2>> Geometry::offset_path(const Vector<Point2> &p_path, real_t p_delta, PolyJoinType p_join_type,
		PolyEndType p_end_type) {
	int join = POLYGON_CLIPPER_JOIN_SQUARE;
	switch (p_join_type) {
		case JOIN_ROUND:
			join = POLYGON_CLIPPER_JOIN_ROUND;
			break;
		case JOIN_MITER:
			join = POLYGON_CLIPPER_JOIN_MITER;
			break;
		default:
			join = POLYGON_CLIPPER_JOIN_SQUARE;
			break;
	}
	int end = POLYGON_CLIPPER_END_CLOSED_POLYGON;
	switch (p_end_type) {
		case END_JOINED:
			end = POLYGON_CLIPPER_END_CLOSED_LINE;
			break;
		case END_BUTT:
			end = POLYGON_CLIPPER_END_OPEN_BUTT;
			break;
		case END_SQUARE:
			end = POLYGON_CLIPPER_END_OPEN_SQUARE;
			break;
		case END_ROUND:
			end = POLYGON_CLIPPER_END_OPEN_ROUND;
			break;
		default:
			end = POLYGON_CLIPPER_END_CLOSED_POLYGON;
			break;
	}

	// The distance is scaled by the same factor as the points, so it has to meet the same limit as
	// a coordinate.
	ERR_FAIL_COND_V_MSG(!is_clipper_coordinate(p_delta), Vector<Vector<Point2>>(), "The offset is not finite or too large.");
	std::vector<int64_t> path;
	ERR_FAIL_COND_V_MSG(!to_clipper_path(p_path, path), Vector<Vector<Point2>>(),
			"A point is not finite or too large to offset.");

	Vector<Vector<Point2>> polypaths;
	// The path is a flat list of pairs, hence the halved size. Lengths are passed in scaled units,
	// to match the integer points.
	const int result = polygon_clipper_offset(path.data(), path.size() / 2, join, end, 2.0, 0.25 * CLIPPER_SCALE,
			double(p_delta) * CLIPPER_SCALE, append_clipper_path, &polypaths);
	// A failure returns a fresh empty list, so paths the callback had already appended are not
	// handed out as a partial result.
	ERR_FAIL_COND_V_MSG(result != POLYGON_CLIPPER_OK, Vector<Vector<Point2>>(), "The offsetter ran out of memory.");
	return polypaths;
}

// An operation without a case becomes a union. Only the first path can be open; the flag says
// nothing about the second.
Vector<Vector<Point2>> Geometry::polypath_boolean(int p_op, const Vector<Point2> &p_polypath_a,
		const Vector<Point2> &p_polypath_b, bool p_is_a_open) {
	int op = POLYGON_CLIPPER_UNION;
	switch (p_op) {
		case OPERATION_DIFFERENCE:
			op = POLYGON_CLIPPER_DIFFERENCE;
			break;
		case OPERATION_INTERSECTION:
			op = POLYGON_CLIPPER_INTERSECTION;
			break;
		case OPERATION_XOR:
			op = POLYGON_CLIPPER_XOR;
			break;
		default:
			op = POLYGON_CLIPPER_UNION;
			break;
	}
	std::vector<int64_t> path_a;
	std::vector<int64_t> path_b;
	// Both paths are converted before the clipper runs, so one bad point in either gives an empty
	// result.
	ERR_FAIL_COND_V_MSG(!to_clipper_path(p_polypath_a, path_a) || !to_clipper_path(p_polypath_b, path_b),
			Vector<Vector<Point2>>(), "A point is not finite or too large for a polygon operation.");

	Vector<Vector<Point2>> polypaths;
	const int result = polygon_clipper_boolean(op, path_a.data(), path_a.size() / 2, p_is_a_open, path_b.data(),
			path_b.size() / 2, append_clipper_path, &polypaths);
	ERR_FAIL_COND_V_MSG(result != POLYGON_CLIPPER_OK, Vector<Vector<Point2>>(), "The polygon operation ran out of memory.");
	return polypaths;
}

// ---- Clipping by a plane ----

void Geometry::get_closest_points_between_segments(const Vector3 &p_p1, const Vector3 &p_p2, const Vector3 &p_q1,
		const Vector3 &p_q2, Vector3 &r_ps, Vector3 &r_qt) {
	// With r = p1 - q1, the gap between the two lines is r + d1·a - d2·b. Requiring it to be
	// perpendicular to both directions gives two linear equations, solved here for a and then b;
	// each is then limited to 0..1 on its own.
	const Vector3 d1 = p_p2 - p_p1;
	const Vector3 d2 = p_q2 - p_q1;
	const Vector3 r = p_p1 - p_q1;
	const real_t d21 = d2.dot(d1);
	const real_t d22 = d2.dot(d2);
	const real_t mua_raw = (r.dot(d2) * d21 - r.dot(d1) * d22) / (d1.dot(d1) * d22 - d21 * d21);
	// From the unclamped parameter of the first segment.
	const real_t mub_raw = (r.dot(d2) + mua_raw * d21) / d22;
	const real_t mua = mua_raw < 0 ? real_t(0) : (mua_raw > 1 ? real_t(1) : mua_raw);
	const real_t mub = mub_raw < 0 ? real_t(0) : (mub_raw > 1 ? real_t(1) : mub_raw);
	r_ps = p_p1 + d1 * mua;
	r_qt = p_q1 + d2 * mub;
}

// p_segment must point to two vertices. The point is projected onto the line as a fraction of its
// length: for (0,0,0) to (4,0,0) and the point (1,2,0), d is 4 / 16 = 0.25, giving (1,0,0).
Vector3 Geometry::get_closest_point_to_segment(const Vector3 &p_point, const Vector3 *p_segment) {
	const Vector3 p = p_point - p_segment[0];
	const Vector3 n = p_segment[1] - p_segment[0];
	const real_t l2 = n.length_squared();
	// A segment this short counts as a single point, which also keeps the division by l2 away from
	// zero.
	if (double(l2) < 1e-20) {
		return p_segment[0];
	}
	const real_t d = n.dot(p) / l2;
	if (d <= 0.0f) {
		return p_segment[0];
	}
	if (d >= 1.0f) {
		return p_segment[1];
	}
	return p_segment[0] + n * d;
}

// Reports where the segment enters the sphere. From (-5,0,0) to (5,0,0) with radius 2 at the
// origin, t is 5 at the closest approach, w is 4, and t drops to 3, giving (-2,0,0) with the
// normal pointing outwards.
bool Geometry::segment_intersects_sphere(const Vector3 &p_from, const Vector3 &p_to, const Vector3 &p_sphere_pos,
		real_t p_sphere_radius, Vector3 *r_res, Vector3 *r_norm) {
	Vector3 sphere_dir = p_to - p_from;
	const real_t len = sphere_dir.length();
	if (double(len) < 1e-5) {
		return false;
	}
	sphere_dir = sphere_dir / len;
	real_t t = (p_sphere_pos - p_from).dot(sphere_dir);
	const real_t q = (p_from + sphere_dir * t - p_sphere_pos).length();
	if (q >= p_sphere_radius) {
		return false;
	}
	// By Pythagoras this is the square of half the chord. When it is nearly zero the line only
	// grazes the sphere, and the point of closest approach is kept.
	const real_t w = p_sphere_radius * p_sphere_radius - q * q;
	if (double(w) >= 1e-5) {
		t -= Math::sqrt(w);
	}
	// t is a distance here, not a fraction, as the direction was normalised. A start well inside
	// the sphere puts the entry behind it and counts as a miss.
	if (t < 0 || t > len) {
		return false;
	}
	const Vector3 res = p_from + sphere_dir * t;
	if (r_res) {
		*r_res = res;
	}
	if (r_norm) {
		*r_norm = (res - p_sphere_pos).normalized();
	}
	return true;
}

// The cylinder is centred on the origin and p_height is its full length. The segment keeps a
// constant distance along side, so the problem reduces to a segment against a rectangle in the
// plane of tangent and axis.
bool Geometry::segment_intersects_cylinder(const Vector3 &p_from, const Vector3 &p_to, real_t p_height, real_t p_radius,
		Vector3 *r_res, Vector3 *r_norm, int p_cylinder_axis) {
	const Vector3 rel = p_to - p_from;
	const real_t rel_l = rel.length();
	if (double(rel_l) < 1e-5) {
		return false;
	}
	const Vector3 dir = rel / rel_l;
	Vector3 axis;
	axis[p_cylinder_axis] = 1;
	Vector3 side = dir.cross(axis);
	const real_t side_l = side.length();
	if (double(side_l) < 1e-5) {
		// Parallel to the axis: any side axis will do.
		side = Vector3();
		side[(p_cylinder_axis + 1) % 3] = 1;
	} else {
		side = side / side_l;
	}
	const real_t dist = side.dot(p_from);
	if (dist >= p_radius) {
		return false;
	}
	// The distance is signed and the test above catches only the positive side; a line too far out
	// on the negative side makes w2 negative and is rejected below. With radius 5 and distance 3,
	// w2 is 16 and the rectangle's half-width 4.
	const real_t w2 = p_radius * p_radius - dist * dist;
	if (double(w2) < 1e-5) {
		return false;
	}
	// In the plane of the axis and the segment the cylinder is a box.
	const real_t size[2] = { Math::sqrt(w2), p_height * 0.5f };
	const Vector3 tangent = side.cross(axis).normalized();
	const real_t from2[2] = { tangent.dot(p_from), p_from[p_cylinder_axis] };
	const real_t to2[2] = { tangent.dot(p_to), p_to[p_cylinder_axis] };
	real_t min = 0, max = 1;
	int axis_hit = -1;
	// Narrows the stretch min..max of the segment that lies inside the rectangle, one direction at
	// a time. For radius 2 and a segment crossing the axis from 4 to -4, the first direction
	// leaves 0.25..0.75.
	for (int i = 0; i < 2; i++) {
		const real_t seg_from = from2[i];
		const real_t seg_to = to2[i];
		const real_t box_begin = -size[i];
		const real_t box_end = size[i];
		real_t cmin, cmax;
		if (seg_from < seg_to) {
			if (seg_from > box_end || seg_to < box_begin) {
				return false;
			}
			const real_t length = seg_to - seg_from;
			cmin = (seg_from < box_begin) ? ((box_begin - seg_from) / length) : 0;
			cmax = (seg_to > box_end) ? ((box_end - seg_from) / length) : 1;
		} else {
			// Equal ends come here too. Once past this rejection they lie within the box, so
			// neither division by the zero length is evaluated.
			if (seg_to > box_end || seg_from < box_begin) {
				return false;
			}
			const real_t length = seg_to - seg_from;
			cmin = (seg_from > box_end) ? (box_end - seg_from) / length : 0;
			cmax = (seg_to < box_begin) ? (box_begin - seg_from) / length : 1;
		}
		if (cmin > min) {
			min = cmin;
			// Remembers which pair of sides was entered last, as that is the surface hit: 0 for
			// the round wall, 1 for a cap. It stays -1 when the segment starts inside.
			axis_hit = i;
		}
		if (cmax < max) {
			max = cmax;
		}
		if (max < min) {
			return false;
		}
	}
	const Vector3 result = p_from + rel * min;
	Vector3 res_normal = result;
	// On the wall, dropping the axis component leaves the radial direction. On a cap, only the
	// axis component is kept, and its sign tells the two caps apart. Both rely on the cylinder
	// being centred on the origin.
	if (axis_hit == 0) {
		res_normal[p_cylinder_axis] = 0;
	} else {
		res_normal[(p_cylinder_axis + 1) % 3] = 0;
		res_normal[(p_cylinder_axis + 2) % 3] = 0;
	}
	res_normal.normalize();
	if (r_res) {
		*r_res = result;
	}
	if (r_norm) {
		*r_norm = res_normal;
	}
	return true;
}

// The Möller–Trumbore test, hitting the triangle from either side. u and v are the weights of p_v1
// and p_v2 at the crossing, and t is the fraction of the segment.
bool Geometry::segment_intersects_triangle(const Vector3 &p_from, const Vector3 &p_to, const Vector3 &p_v0,
		const Vector3 &p_v1, const Vector3 &p_v2, Vector3 *r_res) {
	const Vector3 rel = p_to - p_from;
	const Vector3 e1 = p_v1 - p_v0;
	const Vector3 e2 = p_v2 - p_v0;
	const Vector3 h = rel.cross(e2);
	const real_t a = e1.dot(h);
	// a is near zero when the segment runs parallel to the triangle's plane or the triangle has no
	// area; the inverse below needs it clear of zero.
	if (std::fabs(double(a)) < 0.00001) {
		return false;
	}
	const real_t f = 1.0f / a;
	const Vector3 s = p_from - p_v0;
	const real_t u = f * s.dot(h);
	if (u < 0.0f || u > 1.0f) {
		return false;
	}
	const Vector3 q = s.cross(e1);
	const real_t v = f * rel.dot(q);
	if (v < 0.0f || u + v > 1.0f) {
		return false;
	}
	const real_t t = f * e2.dot(q);
	// A triangle touched by the very start of the segment is no hit, while one touched by its end
	// is.
	if (double(t) > 0.00001 && t <= 1.0f) {
		if (r_res) {
			*r_res = p_from + rel * t;
		}
		return true;
	}
	return false;
}

// Keeps the part of the polygon on the negative side of the plane, walking the edges in order so
// that the winding is preserved. Vertices within CMP_EPSILON of the plane count as lying on it and
// are kept whenever the polygon is cut.
Vector<Vector3> Geometry::clip_polygon(const Vector<Vector3> &p_polygon, const Plane &p_plane) {
	enum LocationCache {
		LOC_INSIDE = 1,
		LOC_BOUNDARY = 0,
		LOC_OUTSIDE = -1
	};
	if (p_polygon.size() == 0) {
		return p_polygon;
	}
	// One class per vertex; on the heap, as the polygon may be of any size.
	Vector<int> location_cache;
	location_cache.resize(p_polygon.size());
	int inside_count = 0;
	int outside_count = 0;
	for (int a = 0; a < p_polygon.size(); a++) {
		real_t dist = p_plane.distance_to(p_polygon[a]);
		if (double(dist) < -CMP_EPSILON) {
			location_cache.write_access[a] = LOC_INSIDE;
			inside_count++;
		} else if (double(dist) > CMP_EPSILON) {
			location_cache.write_access[a] = LOC_OUTSIDE;
			outside_count++;
		} else {
			location_cache.write_access[a] = LOC_BOUNDARY;
		}
	}
	// Tested before the inside count, so a polygon lying wholly in the plane is returned whole
	// rather than emptied.
	if (outside_count == 0) {
		return p_polygon; // No changes.
	}
	if (inside_count == 0) {
		return Vector<Vector3>(); // Empty.
	}

	// Starts at the last vertex, so the closing edge is examined along with the first vertex.
	long previous = p_polygon.size() - 1;
	Vector<Vector3> clipped;
	for (int index = 0; index < p_polygon.size(); index++) {
		int loc = location_cache[index];
		if (loc == LOC_OUTSIDE) {
			// A boundary vertex needs no crossing point, as it is one itself. With v1 at distance
			// -1 and v2 at 3, den is -4 and dist becomes -0.25, which moves v1 a quarter of the
			// way to v2.
			if (location_cache[previous] == LOC_INSIDE) {
				const Vector3 &v1 = p_polygon[previous];
				const Vector3 &v2 = p_polygon[index];
				Vector3 segment = v1 - v2;
				real_t den = p_plane.normal.dot(segment);
				real_t dist = p_plane.distance_to(v1) / den;
				dist = -dist;
				clipped.push_back(v1 + segment * dist);
			}
		} else {
			const Vector3 &v1 = p_polygon[index];
			// The crossing is pushed before the vertex to keep the order. v1 is again the inside
			// end, so an edge gives the same point whichever way it is walked.
			if ((loc == LOC_INSIDE) && (location_cache[previous] == LOC_OUTSIDE)) {
				const Vector3 &v2 = p_polygon[previous];
				Vector3 segment = v1 - v2;
				real_t den = p_plane.normal.dot(segment);
				real_t dist = p_plane.distance_to(v1) / den;
				dist = -dist;
				clipped.push_back(v1 + segment * dist);
			}
			clipped.push_back(v1);
		}
		previous = index;
	}
	return clipped;
}

// ---- Convex volumes ----

Vector<Vector3> Geometry::convex_corner_points(const Plane *p_planes, int p_plane_count) {
	Vector<Vector3> points;
	for (int i = 0; i < p_plane_count - 2; i++) {
		for (int j = i + 1; j < p_plane_count - 1; j++) {
			for (int k = j + 1; k < p_plane_count; k++) {
				Vector3 n0 = p_planes[i].normal;
				real_t triple = n0.dot(p_planes[j].normal.cross(p_planes[k].normal));
				// The triple product nears zero when the normals lie in one plane, as with two
				// parallel planes, so there is no single common point. The negated comparison
				// rejects NaN as well.
				if (!(Math::abs(triple) >= real_t(CMP_EPSILON))) {
					continue;
				}
				Vector3 convex_shape_point;
				if (!p_planes[i].intersect_3(p_planes[j], p_planes[k], &convex_shape_point)) {
					continue;
				}
				bool excluded = false;
				for (int n = 0; n < p_plane_count; n++) {
					// The three planes that made the point are left out, so that rounding in the
					// intersection cannot exclude it.
					if (n != i && n != j && n != k && p_planes[n].distance_to(convex_shape_point) > real_t(CMP_EPSILON)) {
						excluded = true;
						break;
					}
				}
				if (!excluded) {
					points.push_back(convex_shape_point);
				}
			}
		}
	}
	return points;
}

// ---- Plane builders ----

PoolVector<Plane> Geometry::build_cylinder_planes(real_t p_radius, real_t p_height, int p_sides, int p_axis) {
	PoolVector<Plane> planes;
	ERR_FAIL_INDEX_V(p_axis, 3, planes);
	// Widened to 64 bits so that adding the two caps cannot overflow.
	ERR_FAIL_COND_V(int64_t(p_sides) + 2 > MAX_PLANES, planes);
	Vector3 axis;
	axis[p_axis] = 1.0;
	Vector3 axis_neg;
	axis_neg[(p_axis + 1) % 3] = 1.0;
	axis_neg[(p_axis + 2) % 3] = 1.0;
	axis_neg[p_axis] = -1.0;

	// Sized once: growing the list a plane at a time costs time in the square of its size.
	const int sides = MAX(p_sides, 0);
	if (planes.resize(sides + 2) != OK) {
		return PoolVector<Plane>();
	}
	PoolVector<Plane>::Write w = planes.write();
	for (int i = 0; i < sides; i++) {
		Vector3 normal;
		double angle = (double(i) * Math_TAU) / double(p_sides);
		// The side normals circle the axis in the two following directions, wrapping modulo 3: for
		// axis 2 the cosine goes to x and the sine to y.
		normal[(p_axis + 1) % 3] = float(::cos(angle));
		normal[(p_axis + 2) % 3] = float(::sin(angle));
		w[i] = Plane(normal, p_radius);
	}
	w[sides] = Plane(axis, p_height * 0.5f);
	w[sides + 1] = Plane(-axis, p_height * 0.5f);
	return planes;
}

// p_height is the distance between the centres of the two round ends, so the tips lie at half of
// it plus the radius. Eight sides and four latitudes give 8 · 9 = 72 planes.
PoolVector<Plane> Geometry::build_capsule_planes(real_t p_radius, real_t p_height, int p_sides, int p_lats, int p_axis) {
	PoolVector<Plane> planes;
	ERR_FAIL_INDEX_V(p_axis, 3, planes);
	// sides * (1 + 2 * lats) planes, computed so that no count can overflow.
	ERR_FAIL_COND_V(p_sides > 0 && p_lats > 0 && (int64_t(p_lats) * 2 + 1 > MAX_PLANES / int64_t(p_sides)), planes);
	ERR_FAIL_COND_V(int64_t(p_sides) > MAX_PLANES, planes);

	Vector3 axis;
	axis[p_axis] = 1.0;
	Vector3 axis_neg;
	// Multiplying by this vector flips only the axis component, mirroring a plane of the upper end
	// to the lower one.
	axis_neg[(p_axis + 1) % 3] = 1.0;
	axis_neg[(p_axis + 2) % 3] = 1.0;
	axis_neg[p_axis] = -1.0;

	// Sized once, as the cylinder's.
	const int sides = MAX(p_sides, 0);
	const int lats = MAX(p_lats, 0);
	// Without a side there is no plane, whatever the latitudes; with sides, both counts
	// are within the check above.
	if (planes.resize(sides == 0 ? 0 : int(int64_t(sides) * (1 + 2 * int64_t(lats)))) != OK) {
		return PoolVector<Plane>();
	}
	PoolVector<Plane>::Write w = planes.write();
	int at = 0;
	for (int i = 0; i < sides; i++) {
		Vector3 normal;
		double angle = (double(i) * Math_TAU) / double(p_sides);
		normal[(p_axis + 1) % 3] = float(::cos(angle));
		normal[(p_axis + 2) % 3] = float(::sin(angle));
		w[at++] = Plane(normal, p_radius);
		for (int j = 1; j <= lats; j++) {
			// The blend leans the side normal towards the axis step by step; at the last latitude
			// it reaches the axis, so each side contributes its own copy of the end planes.
			Vector3 angle_vec = normal.linear_interpolate(axis, float(j) / float(p_lats)).normalized();
			Vector3 pos = axis * p_height * 0.5f + angle_vec * p_radius;
			w[at++] = Plane(angle_vec, angle_vec.dot(pos));
			w[at++] = Plane(angle_vec * axis_neg, (angle_vec * axis_neg).dot(pos * axis_neg));
		}
	}
	return planes;
}

// ---- Atlas packing ----

namespace {

// One rectangle during packing; idx is its place in the input, needed because sorting moves it.
struct AtlasWorkRect {
	int w = 0;
	int h = 0;
	int x = 0;
	int y = 0;
	int idx = 0;
	// Reversed on purpose, so that sorting puts the widest rectangle first.
	bool operator<(const AtlasWorkRect &p_r) const { return w > p_r.w; }
};

// One candidate layout. The maxima are the extents really covered, which may be less than the
// width tried.
struct AtlasWorkResult {
	Vector<AtlasWorkRect> result;
	int max_w = 0;
	int max_h = 0;
};

} // namespace

namespace {

struct AtlasRect {
	int width = 0;
	int height = 0;
};

// The checks on the sizes, in input order; r_valid stays false after the first that fails.
void check_atlas_sizes(const Vector<Size2> &p_sizes, bool &r_valid) {
	r_valid = false;
	for (int i = 0; i < p_sizes.size(); i++) {
		// Sizes out of the integer range (or NaN) would truncate to no defined value;
		// no candidate width holds a rectangle wider than 4096 anyway.
		ERR_FAIL_COND_MSG(!(p_sizes[i].width < 4097.0f), "A rectangle is wider than the largest atlas.");
		ERR_FAIL_COND_MSG(!(p_sizes[i].height <= float(Geometry::MAX_ATLAS_HEIGHT)), "A rectangle is too high for an atlas.");
	}
	r_valid = true;
}

// Runs after truncation to integers, so a side of 0.9 has become 0 and is refused here, as is an
// empty list.
void check_atlas_rects(const Vector<AtlasRect> &p_rects, bool &r_valid) {
	r_valid = false;
	ERR_FAIL_COND(p_rects.size() == 0);
	for (int i = 0; i < p_rects.size(); i++) {
		ERR_FAIL_COND(p_rects[i].width <= 0);
		ERR_FAIL_COND(p_rects[i].height <= 0);
	}
	r_valid = true;
}

} // namespace

// On failure r_result and r_size are left untouched, since they are written only after a layout
// has been chosen.
bool Geometry::make_atlas(const Vector<Size2> &p_sizes, Vector<Point2> &r_result, Size2 &r_size) {
	bool valid = false;
	check_atlas_sizes(p_sizes, valid);
	if (!valid) {
		return false;
	}
	Vector<AtlasRect> rects;
	rects.resize(p_sizes.size());
	for (int i = 0; i < p_sizes.size(); i++) {
		// Anything at or below -1 is set to -1 rather than cast, so that a huge negative size
		// still reaches the check for positive sides.
		rects.write_access[i].width = p_sizes[i].width > -1.0f ? int(p_sizes[i].width) : -1;
		rects.write_access[i].height = p_sizes[i].height > -1.0f ? int(p_sizes[i].height) : -1;
	}
	check_atlas_rects(rects, valid);
	if (!valid) {
		return false;
	}
	Vector<AtlasWorkRect> wrects;
	wrects.resize(rects.size());
	int64_t total_height = 0;
	for (int i = 0; i < rects.size(); i++) {
		AtlasWorkRect &r = wrects.write_access[i];
		r.w = rects[i].width;
		r.h = rects[i].height;
		r.idx = i;
		total_height += r.h;
	}
	// Every stack of rectangles stays within the 32-bit heights of the map.
	ERR_FAIL_COND_V(total_height > INT32_MAX, false);

	wrects.sort();
	int widest = wrects[0].w;

	Vector<AtlasWorkResult> results;
	// Tries the powers of two from 1 to 4096 that hold the widest rectangle.
	for (int i = 0; i <= 12; i++) {
		int w = 1 << i;
		if (w < widest) {
			continue;
		}
		// The height already filled in each pixel column; a rectangle rests on the highest column
		// beneath it.
		Vector<int> hmax;
		hmax.resize(w);
		for (int j = 0; j < w; j++) {
			hmax.write_access[j] = 0;
		}
		int ofs = 0;
		int limit_h = 0;
		int max_w = 0;
		int max_h = 0;
		for (int j = 0; j < wrects.size(); j++) {
			AtlasWorkRect &r = wrects.write_access[j];
			if (ofs + r.w > w) {
				ofs = 0;
			}
			int from_y = 0;
			for (int k = 0; k < r.w; k++) {
				if (hmax[ofs + k] > from_y) {
					from_y = hmax[ofs + k];
				}
			}
			r.x = ofs;
			r.y = from_y;
			int end_h = from_y + r.h;
			int end_w = ofs + r.w;
			if (ofs == 0) {
				limit_h = end_h;
			}
			for (int k = 0; k < r.w; k++) {
				hmax.write_access[ofs + k] = end_h;
			}
			// The offset moves on only after the first rectangle of a row or one rising above it;
			// otherwise the next stacks in the same place. At width 8, squares of side 4, 2, 2
			// land at (0,0), (4,0) and (4,2).
			if (end_h > limit_h || ofs == 0) {
				ofs += r.w;
			}
			max_h = MAX(max_h, end_h);
			max_w = MAX(max_w, end_w);
		}
		AtlasWorkResult result;
		// Copied because the next candidate overwrites the positions in wrects.
		result.result = wrects;
		result.max_h = max_h;
		result.max_w = max_w;
		results.push_back(result);
	}

	// Kept for safety: the width check above leaves at least the 4096 candidate.
	ERR_FAIL_COND_V(results.size() == 0, false);

	int best = -1;
	real_t best_aspect = 1e20f;
	for (int i = 0; i < results.size(); i++) {
		real_t h = real_t(next_power_of_2(uint32_t(results[i].max_h)));
		real_t w = real_t(next_power_of_2(uint32_t(results[i].max_w)));
		real_t aspect = h > w ? h / w : w / h;
		// Extents are rounded up to powers of two before comparing. The strict comparison keeps
		// the narrowest candidate on a tie: squares of side 4, 2, 2 cover 4×6 at width 4 and 6×4
		// at width 8, both ratio 2, so 4×6 wins.
		if (aspect < best_aspect) {
			best = i;
			best_aspect = aspect;
		}
	}

	r_result.resize(rects.size());
	for (int i = 0; i < rects.size(); i++) {
		const AtlasWorkRect &r = results[best].result[i];
		// The layout is in sorted order; idx puts each position back in the caller's order.
		r_result.write_access[r.idx] = Point2(r.x, r.y);
	}
	r_size = Size2(results[best].max_w, results[best].max_h);
	return true;
}
