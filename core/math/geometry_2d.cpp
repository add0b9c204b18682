// Plain 2D routines of the geometry helpers: hulls, segment crossings, point in polygon
// and the closest point of a segment.

#include "core/math/geometry.h"
#include "core/sort_array.h"

namespace {

struct PointOrder {
	bool operator()(const Vector2 &p_a, const Vector2 &p_b) const {
		return p_a.x == p_b.x ? (p_a.y < p_b.y) : (p_a.x < p_b.x);
	}
};

// Twice the signed area of the triangle, positive for a left turn at a. For (0,0), (2,0), (2,2) it
// is 2 * 2 - 0 * 2 = 4.
real_t hull_cross(const Vector2 &p_o, const Vector2 &p_a, const Vector2 &p_b) {
	return (p_a.x - p_o.x) * (p_b.y - p_o.y) - (p_a.y - p_o.y) * (p_b.x - p_o.x);
}

} // namespace

Vector<Point2> Geometry::convex_hull_2d(Vector<Point2> p_points) {
	int n = p_points.size();
	int k = 0;
	Vector<Point2> hull;
	// Room for both chains: the lower takes at most n points and the upper at most n - 1, so the
	// writes below stay in range.
	hull.resize(2 * n);
	if (n > 0) {
		IntroSorter<Vector2, PointOrder> sorter;
		sorter.sort(p_points.ptrw(), n);
	}
	// The lower chain, then the upper one.
	for (int i = 0; i < n; ++i) {
		// Pops a point where the chain turns right or runs straight: with (0,0), (1,0), (2,0), the
		// middle one goes.
		while (k >= 2 && hull_cross(hull[k - 2], hull[k - 1], p_points[i]) <= 0) {
			k--;
		}
		hull.write_access[k++] = p_points[i];
	}
	// The upper chain walks back from the second-last sorted point. t stops the popping once only
	// the finished lower chain is left, and the scan ends at the smallest point, which closes the
	// hull.
	for (int i = n - 2, t = k + 1; i >= 0; i--) {
		while (k >= t && hull_cross(hull[k - 2], hull[k - 1], p_points[i]) <= 0) {
			k--;
		}
		hull.write_access[k++] = p_points[i];
	}
	hull.resize(k);
	return hull;
}

bool Geometry::segment_intersects_segment_2d(const Vector2 &p_from_a, const Vector2 &p_to_a, const Vector2 &p_from_b,
		const Vector2 &p_to_b, Vector2 *r_result) {
	Vector2 B = p_to_a - p_from_a;
	Vector2 C = p_from_b - p_from_a;
	Vector2 D = p_to_b - p_from_a;
	real_t ABlen = B.dot(B);
	if (ABlen <= 0) {
		return false;
	}
	Vector2 Bn = B / ABlen;
	// Dividing by the squared length rotates and scales at once, so AB runs from (0,0) to (1,0)
	// and x reads as the fraction along it. For AB (0,0)-(4,0) and PQ (1,-1)-(3,1), C becomes
	// (0.25,-0.25) and D (0.75,0.25).
	C = Vector2(C.x * Bn.x + C.y * Bn.y, C.y * Bn.x - C.x * Bn.y);
	D = Vector2(D.x * Bn.x + D.y * Bn.y, D.y * Bn.x - D.x * Bn.y);
	// The test is half-open, with y = 0 on the upper side. A parallel segment leaves here, before
	// the division by D.y - C.y could divide by zero.
	if ((C.y < 0 && D.y < 0) || (C.y >= 0 && D.y >= 0)) {
		return false;
	}
	// Where PQ meets y = 0. In the example, 0.75 + (-0.5) * 0.25 / 0.5 = 0.5, which is the point
	// (2,0).
	real_t ABpos = D.x + (C.x - D.x) * D.y / (D.y - C.y);
	// Beyond either end of the first segment.
	if (ABpos < 0 || ABpos > 1) {
		return false;
	}
	if (r_result) {
		*r_result = p_from_a + B * ABpos;
	}
	return true;
}

bool Geometry::is_point_in_polygon(const Vector2 &p_point, const Vector<Vector2> &p_polygon) {
	int c = p_polygon.size();
	if (c < 3) {
		return false;
	}
	const Vector2 *p = p_polygon.ptr();
	Vector2 further_away(-1e20f, -1e20f);
	Vector2 further_away_opposite(1e20f, 1e20f);
	// The box size also scales the step outward: for a box from (0,0) to (2,2) the far point is
	// (4.442626, 5.024624).
	for (int i = 0; i < c; i++) {
		further_away.x = MAX(p[i].x, further_away.x);
		further_away.y = MAX(p[i].y, further_away.y);
		further_away_opposite.x = MIN(p[i].x, further_away_opposite.x);
		further_away_opposite.y = MIN(p[i].y, further_away_opposite.y);
	}
	// Make point outside that won't intersect with points in segment from p_point.
	further_away += (further_away - further_away_opposite) * Vector2(1.221313f, 1.512312f);
	int intersections = 0;
	for (int i = 0; i < c; i++) {
		const Vector2 &v1 = p[i];
		const Vector2 &v2 = p[(i + 1) % c];
		if (segment_intersects_segment_2d(v1, v2, p_point, further_away)) {
			intersections++;
		}
	}
	return (intersections & 1);
}

Vector2 Geometry::get_closest_point_to_segment_2d(const Vector2 &p_point, const Vector2 *p_segment) {
	Vector2 p = p_point - p_segment[0];
	Vector2 n = p_segment[1] - p_segment[0];
	real_t l2 = n.length_squared();
	if (double(l2) < 1e-20) {
		return p_segment[0]; // Both points are the same, just give any.
	}
	// The projection as a fraction of the segment: for (0,0)-(4,0) and the point (1,3), d = 4 / 16
	// = 0.25, giving (1,0).
	real_t d = n.dot(p) / l2;
	if (d <= 0.0f) {
		return p_segment[0]; // Before first point.
	} else if (d >= 1.0f) {
		return p_segment[1]; // After first point.
	}
	return p_segment[0] + n * d; // Inside.
}

namespace {

struct DelaunayEdge {
	int edge[2] = { 0, 0 };
	bool bad = false;
};

// Computes the circumcentre from the squared lengths of the corners, then compares squared
// distances. A point exactly on the circle counts as contained. For (0,0), (2,0), (0,2) the
// quotients are (2,2), halved to the centre (1,1), with r = 2.
bool circum_circle_contains(const Vector<Vector2> &p_vertices, const Geometry::DelaunayTriangle &p_triangle, int p_vertex) {
	Vector2 p1 = p_vertices[p_triangle.points[0]];
	Vector2 p2 = p_vertices[p_triangle.points[1]];
	Vector2 p3 = p_vertices[p_triangle.points[2]];

	real_t ab = p1.x * p1.x + p1.y * p1.y;
	real_t cd = p2.x * p2.x + p2.y * p2.y;
	real_t ef = p3.x * p3.x + p3.y * p3.y;

	Vector2 circum(
			(ab * (p3.y - p2.y) + cd * (p1.y - p3.y) + ef * (p2.y - p1.y)) /
					(p1.x * (p3.y - p2.y) + p2.x * (p1.y - p3.y) + p3.x * (p2.y - p1.y)),
			(ab * (p3.x - p2.x) + cd * (p1.x - p3.x) + ef * (p2.x - p1.x)) /
					(p1.y * (p3.x - p2.x) + p2.y * (p1.x - p3.x) + p3.y * (p2.x - p1.x)));
	circum *= 0.5f;
	real_t r = p1.distance_squared_to(circum);
	real_t d = p_vertices[p_vertex].distance_squared_to(circum);
	return d <= r;
}

// Compares positions rather than indices, and in both directions, because neighbouring triangles
// may list a shared edge either way round.
bool edge_compare(const Vector<Vector2> &p_vertices, const DelaunayEdge &p_a, const DelaunayEdge &p_b) {
	if (p_vertices[p_a.edge[0]].is_equal_approx(p_vertices[p_b.edge[0]]) &&
			p_vertices[p_a.edge[1]].is_equal_approx(p_vertices[p_b.edge[1]])) {
		return true;
	}
	if (p_vertices[p_a.edge[0]].is_equal_approx(p_vertices[p_b.edge[1]]) &&
			p_vertices[p_a.edge[1]].is_equal_approx(p_vertices[p_b.edge[0]])) {
		return true;
	}
	return false;
}

} // namespace

Vector<Geometry::DelaunayTriangle> Geometry::triangulate_delaunay_2d(const Vector<Vector2> &p_points) {
	Vector<Vector2> points = p_points;
	Vector<DelaunayTriangle> triangles;
	int point_count = points.size();

	Vector2 position;
	Vector2 size;
	for (int i = 0; i < point_count; i++) {
		if (i == 0) {
			position = points[i];
			continue;
		}
		Vector2 begin(MIN(position.x, points[i].x), MIN(position.y, points[i].y));
		Vector2 end(MAX(position.x + size.x, points[i].x), MAX(position.y + size.y, points[i].y));
		position = begin;
		size = end - begin;
	}
	real_t delta_max = MAX(size.x, size.y);
	Vector2 center = position + size * 0.5f;

	// These corners get the indices from point_count up, which is how the last loop recognises
	// them. For points spanning (0,0) to (10,10) they are (-195,-5), (5,205) and (205,-5).
	points.push_back(Vector2(center.x - 20 * delta_max, center.y - delta_max));
	points.push_back(Vector2(center.x, center.y + 20 * delta_max));
	points.push_back(Vector2(center.x + 20 * delta_max, center.y - delta_max));

	DelaunayTriangle enclosing;
	enclosing.points[0] = point_count;
	enclosing.points[1] = point_count + 1;
	enclosing.points[2] = point_count + 2;
	triangles.push_back(enclosing);

	for (int i = 0; i < point_count; i++) {
		Vector<DelaunayEdge> polygon;
		for (int j = 0; j < triangles.size(); j++) {
			// A triangle whose circle holds the new point must go, so its edges are collected
			// before the removal below.
			if (circum_circle_contains(points, triangles[j], i)) {
				triangles.write_access[j].bad = true;
				for (int k = 0; k < 3; k++) {
					DelaunayEdge e;
					e.edge[0] = triangles[j].points[k];
					e.edge[1] = triangles[j].points[(k + 1) % 3];
					polygon.push_back(e);
				}
			}
		}
		for (int j = 0; j < triangles.size(); j++) {
			if (triangles[j].bad) {
				triangles.remove(j);
				j--;
			}
		}
		// An edge listed twice lies between two removed triangles. The unmarked edges form the
		// border of the gap, and each of them becomes a triangle with the new point.
		for (int j = 0; j < polygon.size(); j++) {
			for (int k = j + 1; k < polygon.size(); k++) {
				if (edge_compare(points, polygon[j], polygon[k])) {
					polygon.write_access[j].bad = true;
					polygon.write_access[k].bad = true;
				}
			}
		}
		for (int j = 0; j < polygon.size(); j++) {
			if (polygon[j].bad) {
				continue;
			}
			DelaunayTriangle t;
			t.points[0] = polygon[j].edge[0];
			t.points[1] = polygon[j].edge[1];
			t.points[2] = i;
			triangles.push_back(t);
		}
	}

	for (int i = 0; i < triangles.size(); i++) {
		bool invalid = false;
		for (int j = 0; j < 3; j++) {
			if (triangles[i].points[j] >= point_count) {
				invalid = true;
				break;
			}
		}
		if (invalid) {
			triangles.remove(i);
			i--;
		}
	}
	return triangles;
}
