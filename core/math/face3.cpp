#include "core/math/face3.h"

#include "core/math/geometry.h"

Plane Face3::get_plane() const {
	Vector3 n = (vertex[0] - vertex[2]).cross(vertex[0] - vertex[1]);
	if (n.dot(n) == 0) {
		// n may still hold components too small to square; d keeps their product.
		return Plane(Vector3(), n.dot(vertex[0]));
	}
	Vector3 normal = n.normalized();
	return Plane(normal, normal.dot(vertex[0]));
}

static _FORCE_INLINE_ real_t clamp01(real_t p_x) {
	return p_x < 0 ? 0 : (p_x > 1 ? 1 : p_x);
}

Vector3 Face3::get_closest_point_to(const Vector3 &p_point) const {
	// Minimise |P + e0·s + e1·t - p|² over the triangle s, t >= 0, s + t <= 1: the
	// unconstrained minimum (s, t) is scaled by det, and the region of the parameter plane
	// it falls in tells which edge or vertex holds the closest point.
	Vector3 edge0 = vertex[1] - vertex[0];
	Vector3 edge1 = vertex[2] - vertex[0];
	Vector3 v0 = vertex[0] - p_point;

	real_t a = edge0.dot(edge0);
	real_t b = edge0.dot(edge1);
	real_t c = edge1.dot(edge1);
	real_t d = edge0.dot(v0);
	real_t e = edge1.dot(v0);

	real_t det = a * c - b * b;
	real_t s = b * e - c * d;
	real_t t = b * d - a * e;

	if (s + t < det) {
		if (s < 0) {
			if (t < 0) {
				// Beyond vertex P.
				if (d < 0) {
					s = clamp01(-d / a);
					t = 0;
				} else {
					s = 0;
					t = clamp01(-e / c);
				}
			} else {
				// Beyond edge P-R.
				s = 0;
				t = clamp01(-e / c);
			}
		} else if (t < 0) {
			// Beyond edge P-Q.
			s = clamp01(-d / a);
			t = 0;
		} else {
			// Inside.
			real_t inv_det = 1 / det;
			s *= inv_det;
			t *= inv_det;
		}
	} else {
		real_t den = c + (a - 2 * b);
		if (s < 0) {
			// Beyond vertex R.
			real_t tmp0 = b + d;
			real_t tmp1 = c + e;
			if (tmp1 > tmp0) {
				s = clamp01((tmp1 - tmp0) / den);
				t = 1 - s;
			} else {
				s = 0;
				t = clamp01(-e / c);
			}
		} else if (t < 0) {
			// Beyond vertex Q.
			if (a + d > b + e) {
				s = clamp01((e + c - b - d) / den);
				t = 1 - s;
			} else {
				s = clamp01(-d / a);
				t = 0;
			}
		} else {
			// Beyond edge Q-R.
			s = clamp01((e + c - b - d) / den);
			t = 1 - s;
		}
	}

	return vertex[0] + edge0 * s + edge1 * t;
}

bool Face3::intersects_segment(const Vector3 &p_from, const Vector3 &p_to, Vector3 *r_intersection) const {
	return Geometry::segment_intersects_triangle(p_from, p_to, vertex[0], vertex[1], vertex[2], r_intersection);
}
