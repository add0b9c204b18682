// Convex decomposition by the Hertel-Mehlhorn method: ear clipping into triangles, then
// removal of every diagonal whose removal keeps both of its ends convex.

#include "core/error_macros.h"
#include "core/math/geometry.h"

namespace {

typedef Vector<Vector2> Poly;

// Whether p2 is a convex corner between p1 and p3 (counter-clockwise).
bool is_convex(const Vector2 &p1, const Vector2 &p2, const Vector2 &p3) {
	real_t tmp = (p3.y - p1.y) * (p2.x - p1.x) - (p3.x - p1.x) * (p2.y - p1.y);
	return tmp > 0;
}

// Not the negation of is_convex: a straight corner is neither, so collinear points alone do not
// send a polygon through triangulation.
bool is_reflex(const Vector2 &p1, const Vector2 &p2, const Vector2 &p3) {
	real_t tmp = (p3.y - p1.y) * (p2.x - p1.x) - (p3.x - p1.x) * (p2.y - p1.y);
	return tmp < 0;
}

// Expects the corners counter-clockwise and rejects a point strictly to the right of an edge. A
// point on an edge counts as inside and therefore blocks an ear.
bool is_inside(const Vector2 &p1, const Vector2 &p2, const Vector2 &p3, const Vector2 &p) {
	if (is_convex(p1, p, p2)) {
		return false;
	}
	if (is_convex(p2, p, p3)) {
		return false;
	}
	if (is_convex(p3, p, p1)) {
		return false;
	}
	return true;
}

int orientation(const Poly &p_poly) {
	real_t area = 0;
	int n = p_poly.size();
	for (int i1 = 0; i1 < n; i1++) {
		int i2 = i1 + 1;
		if (i2 == n) {
			i2 = 0;
		}
		area += p_poly[i1].x * p_poly[i2].y - p_poly[i1].y * p_poly[i2].x;
	}
	if (area > 0) {
		return 1;
	}
	if (area < 0) {
		return -1;
	}
	return 0;
}

void set_orientation(Poly &r_poly, int p_orientation) {
	int current = orientation(r_poly);
	if (current && current != p_orientation) {
		r_poly.invert();
	}
}

// The polygon is a ring linked by indices. Clipping unlinks an entry but leaves it in the array,
// so the other indices stay valid.
struct EarVertex {
	bool active = false;
	bool convex = false;
	bool is_ear = false;
	Vector2 p;
	real_t angle = 0;
	int previous = 0;
	int next = 0;
};

// The results depend on both links, so this must run again for the two neighbours of a clipped
// vertex.
void update_vertex(int p_v, Vector<EarVertex> &r_vertices) {
	EarVertex &v = r_vertices.write_access[p_v];
	const EarVertex &v1 = r_vertices[v.previous];
	const EarVertex &v3 = r_vertices[v.next];
	v.convex = is_convex(v1.p, v.p, v3.p);
	Vector2 vec1 = (v1.p - v.p).normalized();
	Vector2 vec3 = (v3.p - v.p).normalized();
	// The cosine of the corner's angle, so larger means sharper: 0 for a right angle, near 1 for a
	// spike. triangulate_ec clips the largest first.
	v.angle = vec1.x * vec3.x + vec1.y * vec3.y;
	if (!v.convex) {
		v.is_ear = false;
		return;
	}
	v.is_ear = true;
	for (int i = 0; i < r_vertices.size(); i++) {
		const Vector2 &q = r_vertices[i].p;
		// Compared by position because the bridges made by remove_holes repeat vertices, and a
		// copy of a corner would otherwise block the ear.
		if (q == v.p || q == v1.p || q == v3.p) {
			continue;
		}
		if (is_inside(v1.p, v.p, v3.p, q)) {
			v.is_ear = false;
			break;
		}
	}
}

bool triangulate_ec(const Poly &p_poly, Vector<Poly> &r_triangles) {
	int n = p_poly.size();
	if (n < 3) {
		return false;
	}
	if (n == 3) {
		r_triangles.push_back(p_poly);
		return true;
	}
	Vector<EarVertex> vertices;
	vertices.resize(n);
	for (int i = 0; i < n; i++) {
		EarVertex &v = vertices.write_access[i];
		v.active = true;
		v.p = p_poly[i];
		v.next = i == n - 1 ? 0 : i + 1;
		v.previous = i == 0 ? n - 1 : i - 1;
	}
	for (int i = 0; i < n; i++) {
		update_vertex(i, vertices);
	}
	for (int i = 0; i < n - 3; i++) {
		int ear = -1;
		for (int j = 0; j < n; j++) {
			const EarVertex &v = vertices[j];
			if (!v.active || !v.is_ear) {
				continue;
			}
			if (ear == -1 || v.angle > vertices[ear].angle) {
				ear = j;
			}
		}
		// r_triangles may already hold some triangles here; convex_partition_hm collects them in a
		// local list and drops them.
		if (ear == -1) {
			return false;
		}
		EarVertex &e = vertices.write_access[ear];
		Poly triangle;
		triangle.push_back(vertices[e.previous].p);
		triangle.push_back(e.p);
		triangle.push_back(vertices[e.next].p);
		r_triangles.push_back(triangle);
		e.active = false;
		int previous = e.previous;
		int next = e.next;
		vertices.write_access[previous].next = next;
		vertices.write_access[next].previous = previous;
		// Three vertices remain after the last ear and form the final triangle whatever their
		// flags say, so no update is needed.
		if (i == n - 4) {
			break;
		}
		update_vertex(previous, vertices);
		update_vertex(next, vertices);
	}
	for (int i = 0; i < n; i++) {
		if (vertices[i].active) {
			Poly triangle;
			triangle.push_back(vertices[vertices[i].previous].p);
			triangle.push_back(vertices[i].p);
			triangle.push_back(vertices[vertices[i].next].p);
			r_triangles.push_back(triangle);
			break;
		}
	}
	return true;
}

// Needs counter-clockwise input, since in a clockwise polygon the convex corners would read as
// reflex.
bool convex_partition_hm(const Poly &p_poly, Vector<Poly> &r_parts) {
	int n = p_poly.size();
	int reflex = 0;
	for (int i11 = 0; i11 < n; i11++) {
		int i12 = i11 == 0 ? n - 1 : i11 - 1;
		int i13 = i11 == n - 1 ? 0 : i11 + 1;
		if (is_reflex(p_poly[i12], p_poly[i11], p_poly[i13])) {
			reflex = 1;
			break;
		}
	}
	// Already convex: the polygon is its own only part.
	if (!reflex) {
		r_parts.push_back(p_poly);
		return true;
	}

	Vector<Poly> triangles;
	if (!triangulate_ec(p_poly, triangles)) {
		return false;
	}

	for (int i1 = 0; i1 < triangles.size(); i1++) {
		for (int i11 = 0; i11 < triangles[i1].size(); i11++) {
			const Poly &poly1 = triangles[i1];
			int k1 = poly1.size();
			Vector2 d1 = poly1[i11];
			int i12 = (i11 + 1) % k1;
			Vector2 d2 = poly1[i12];

			int found = -1;
			int i21 = 0;
			int i22 = 0;
			// Only later polygons are searched, so removing the match never shifts i1. i21 and i22
			// are declared outside because their values at the match are used below.
			for (int i2 = i1 + 1; i2 < triangles.size() && found == -1; i2++) {
				const Poly &poly2 = triangles[i2];
				for (i21 = 0; i21 < poly2.size(); i21++) {
					i22 = (i21 + 1) % poly2.size();
					if (poly2[i21] == d2 && poly2[i22] == d1) {
						found = i2;
						break;
					}
				}
			}
			if (found == -1) {
				continue;
			}
			const Poly &poly2 = triangles[found];
			int k2 = poly2.size();

			// At d1 the merged corner runs from the vertex before it in poly1 to the vertex after
			// it in poly2. A straight corner keeps its diagonal, as is_convex is strict.
			Vector2 p1 = poly1[(i11 + k1 - 1) % k1];
			Vector2 p2 = poly1[i11];
			Vector2 p3 = poly2[(i22 + 1) % k2];
			if (!is_convex(p1, p2, p3)) {
				continue;
			}
			// The same test at d2, where poly2 gives the vertex before and poly1 the one after.
			p1 = poly2[(i21 + k2 - 1) % k2];
			p2 = poly1[i12];
			p3 = poly1[(i12 + 1) % k1];
			if (!is_convex(p1, p2, p3)) {
				continue;
			}

			// Takes poly1 from d2 up to but without d1, then poly2 from d1 up to but without d2:
			// k1 + k2 - 2 vertices. Triangles (0,0), (4,0), (4,4) and (0,0), (4,4), (0,4) become
			// (0,0), (4,0), (4,4), (0,4).
			Poly merged;
			for (int j = i12; j != i11; j = (j + 1) % k1) {
				merged.push_back(poly1[j]);
			}
			for (int j = i22; j != i21; j = (j + 1) % k2) {
				merged.push_back(poly2[j]);
			}
			// poly1 and poly2 refer into this list, so merged has to be complete before the list
			// changes.
			triangles.remove(found);
			triangles.write_access[i1] = merged;
			// The merged polygon is scanned again from its first edge.
			i11 = -1;
		}
	}
	for (int i = 0; i < triangles.size(); i++) {
		r_parts.push_back(triangles[i]);
	}
	return true;
}

// Whether p lies strictly within the interior angle at p2. A convex corner needs p to the left of
// both edges; at a reflex one, left of either is enough.
bool in_cone(const Vector2 &p1, const Vector2 &p2, const Vector2 &p3, const Vector2 &p) {
	if (is_convex(p1, p2, p3)) {
		return is_convex(p1, p2, p) && is_convex(p2, p3, p);
	}
	return is_convex(p1, p2, p) || is_convex(p2, p3, p);
}

// Touching counts as crossing; segments that share an end point do not cross.
bool segments_cross(const Vector2 &p11, const Vector2 &p12, const Vector2 &p21, const Vector2 &p22) {
	if (p11 == p21 || p11 == p22 || p12 == p21 || p12 == p22) {
		return false;
	}
	Vector2 v1ort(p12.y - p11.y, p11.x - p12.x);
	Vector2 v2ort(p22.y - p21.y, p21.x - p22.x);
	real_t dot11 = (p11 - p21).dot(v2ort);
	real_t dot12 = (p12 - p21).dot(v2ort);
	real_t dot21 = (p21 - p11).dot(v1ort);
	real_t dot22 = (p22 - p11).dot(v1ort);
	// A positive product puts both ends of one segment on the same side of the other's line.
	if (dot11 * dot12 > 0) {
		return false;
	}
	if (dot21 * dot22 > 0) {
		return false;
	}
	return true;
}

// The cosine of the angle to the x axis, 1 for straight right. A zero vector gives 0 instead of a
// division by zero.
real_t normalized_x(const Vector2 &p_v) {
	real_t l = p_v.length();
	return l == 0 ? 0 : p_v.x / l;
}

} // namespace

bool Geometry::remove_holes(const Vector<PartitionPolygon> &p_in, Vector<PartitionPolygon> &r_out) {
	if (p_in.size() == 0) {
		return true;
	}
	bool has_holes = false;
	for (int i = 0; i < p_in.size(); i++) {
		has_holes = has_holes || p_in[i].is_hole;
	}
	if (!has_holes) {
		r_out.append_array(p_in);
		return true;
	}

	Vector<PartitionPolygon> polys = p_in;
	// Each pass that completes a join leaves one hole fewer, and the joined polygon counts as an
	// outer one in the next pass.
	while (true) {
		// The hole vertex with the greatest x.
		int hole = -1;
		int hole_point = 0;
		for (int i = 0; i < polys.size(); i++) {
			if (!polys[i].is_hole) {
				continue;
			}
			if (polys[i].points.size() == 0) {
				// No meaning: nothing to join.
				polys.remove(i);
				i--;
				continue;
			}
			if (hole == -1) {
				hole = i;
				hole_point = 0;
			}
			for (int j = 0; j < polys[i].points.size(); j++) {
				if (polys[i].points[j].x > polys[hole].points[hole_point].x) {
					hole = i;
					hole_point = j;
				}
			}
		}
		if (hole == -1) {
			break;
		}
		const Vector2 holepoint = polys[hole].points[hole_point];

		int poly = -1;
		int poly_point = 0;
		Vector2 best;
		for (int i = 0; i < polys.size(); i++) {
			const PartitionPolygon &pp = polys[i];
			if (pp.is_hole) {
				continue;
			}
			int n = pp.points.size();
			for (int k = 0; k < n; k++) {
				const Vector2 &v = pp.points[k];
				if (!(v.x > holepoint.x)) {
					continue;
				}
				if (!in_cone(pp.points[(k + n - 1) % n], v, pp.points[(k + 1) % n], holepoint)) {
					continue;
				}
				// Prefers the direction closest to the positive x axis: seen from (0,0), (4,1)
				// with 0.97 beats (2,2) with 0.71. The cheap comparison spares worse candidates
				// the visibility scan.
				if (poly != -1 && normalized_x(best - holepoint) > normalized_x(v - holepoint)) {
					continue;
				}
				bool visible = true;
				for (int m = 0; m < polys.size() && visible; m++) {
					const PartitionPolygon &other = polys[m];
					// Holes need no test: holepoint has the greatest x of them all, and v lies
					// further right.
					if (other.is_hole) {
						continue;
					}
					int on = other.points.size();
					for (int e = 0; e < on; e++) {
						if (segments_cross(holepoint, v, other.points[e], other.points[(e + 1) % on])) {
							visible = false;
							break;
						}
					}
				}
				if (visible) {
					poly = i;
					poly_point = k;
					best = v;
				}
			}
		}
		if (poly == -1) {
			return false;
		}

		const PartitionPolygon &q = polys[poly];
		const PartitionPolygon &h = polys[hole];
		PartitionPolygon joined;
		for (int i = 0; i <= poly_point; i++) {
			joined.points.push_back(q.points[i]);
		}
		int hn = h.points.size();
		// Running to hn inclusive repeats the hole's first vertex, and the next loop repeats the
		// outer one; these are the two bridge edges. An outer polygon of 4 vertices with
		// poly_point 1 and a hole of 3 give 2 + 4 + 3 = 9 vertices.
		for (int i = 0; i <= hn; i++) {
			joined.points.push_back(h.points[(hole_point + i) % hn]);
		}
		for (int i = poly_point; i < q.points.size(); i++) {
			joined.points.push_back(q.points[i]);
		}
		// Erase the hole, then the outer polygon, and add the joined one at the end.
		polys.remove(hole);
		// Removing the hole first has moved a later outer polygon down by one.
		polys.remove(poly > hole ? poly - 1 : poly);
		polys.push_back(joined);
	}
	r_out.append_array(polys);
	return true;
}

bool Geometry::partition_convex(const Vector<Vector2> &p_polygon, Vector<Vector<Vector2>> &r_parts) {
	return convex_partition_hm(p_polygon, r_parts);
}

void Geometry::set_partition_orientation(Vector<Vector2> &r_polygon, int p_orientation) {
	set_orientation(r_polygon, p_orientation);
}

Vector<Vector<Vector2>> Geometry::decompose_polygon_in_convex(Vector<Vector2> p_polygon) {
	PartitionPolygon input;
	input.points = p_polygon;
	// Comes first because the corner and ear tests expect the interior on the left of each edge.
	set_orientation(input.points, 1);
	Vector<PartitionPolygon> in;
	in.push_back(input);
	Vector<PartitionPolygon> without_holes;
	Vector<Poly> parts;
	bool ok = remove_holes(in, without_holes);
	// The loop stops at the first failure, and the parts gathered until then are discarded.
	for (int i = 0; ok && i < without_holes.size(); i++) {
		ok = convex_partition_hm(without_holes[i].points, parts);
	}
	if (!ok) {
		ERR_PRINT("Convex decomposing failed!");
		return Vector<Vector<Vector2>>();
	}
	return parts;
}
