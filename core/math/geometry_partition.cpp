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

bool is_reflex(const Vector2 &p1, const Vector2 &p2, const Vector2 &p3) {
	real_t tmp = (p3.y - p1.y) * (p2.x - p1.x) - (p3.x - p1.x) * (p2.y - p1.y);
	return tmp < 0;
}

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

struct EarVertex {
	bool active = false;
	bool convex = false;
	bool is_ear = false;
	Vector2 p;
	real_t angle = 0;
	int previous = 0;
	int next = 0;
};

void update_vertex(int p_v, Vector<EarVertex> &r_vertices) {
	EarVertex &v = r_vertices.write_access[p_v];
	const EarVertex &v1 = r_vertices[v.previous];
	const EarVertex &v3 = r_vertices[v.next];
	v.convex = is_convex(v1.p, v.p, v3.p);
	Vector2 vec1 = (v1.p - v.p).normalized();
	Vector2 vec3 = (v3.p - v.p).normalized();
	v.angle = vec1.x * vec3.x + vec1.y * vec3.y;
	if (!v.convex) {
		v.is_ear = false;
		return;
	}
	v.is_ear = true;
	for (int i = 0; i < r_vertices.size(); i++) {
		const Vector2 &q = r_vertices[i].p;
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

			Vector2 p1 = poly1[(i11 + k1 - 1) % k1];
			Vector2 p2 = poly1[i11];
			Vector2 p3 = poly2[(i22 + 1) % k2];
			if (!is_convex(p1, p2, p3)) {
				continue;
			}
			p1 = poly2[(i21 + k2 - 1) % k2];
			p2 = poly1[i12];
			p3 = poly1[(i12 + 1) % k1];
			if (!is_convex(p1, p2, p3)) {
				continue;
			}

			Poly merged;
			for (int j = i12; j != i11; j = (j + 1) % k1) {
				merged.push_back(poly1[j]);
			}
			for (int j = i22; j != i21; j = (j + 1) % k2) {
				merged.push_back(poly2[j]);
			}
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

} // namespace

Vector<Vector<Vector2>> Geometry::decompose_polygon_in_convex(Vector<Vector2> p_polygon) {
	Poly poly = p_polygon;
	set_orientation(poly, 1);
	Vector<Poly> parts;
	if (!convex_partition_hm(poly, parts)) {
		ERR_PRINT("Convex decomposing failed!");
		return Vector<Vector<Vector2>>();
	}
	return parts;
}
