/*
 * Solves where a plane meets other planes, segments and rays, and measures points against it. The
 * stored normal is used as it is, so true distances need a unit normal. Each intersection test
 * rejects a near-zero denominator before dividing and writes its result only on success.
 */
#include "core/math/plane.h"

#include "core/math/math_text.h"
#include "core/ustring.h"

void Plane::normalize() {
	real_t l = normal.length();
	if (l == 0) {
		*this = Plane(0, 0, 0, 0);
		return;
	}
	// Dividing both by the same l keeps the same points on the plane: normal (0, 2, 0) with d = 4
	// becomes (0, 1, 0) with d = 2.
	normal /= l;
	d /= l;
}

bool Plane::intersect_3(const Plane &p_plane1, const Plane &p_plane2, Vector3 *r_result) const {
	Vector3 normal0 = normal;
	Vector3 normal1 = p_plane1.normal;
	Vector3 normal2 = p_plane2.normal;

	// The triple product of the normals, which is the divisor in Cramer's rule below.
	real_t denom = normal0.cross(normal1).dot(normal2);

	// Two of the planes (nearly) parallel: no single common point.
	if (Math::abs(double(denom)) < CMP_EPSILON) {
		return false;
	}

	if (r_result) {
		*r_result = ((normal1.cross(normal2) * d) + (normal2.cross(normal0) * p_plane1.d) +
							(normal0.cross(normal1) * p_plane2.d)) /
				denom;
	}
	return true;
}

bool Plane::intersects_segment(const Vector3 &p_begin, const Vector3 &p_end, Vector3 *r_intersection) const {
	Vector3 segment = p_begin - p_end;
	real_t den = normal.dot(segment);

	if (Math::abs(double(den)) < CMP_EPSILON) {
		return false;
	}

	// Fraction of the way from p_begin to p_end: for the plane y = 1 and y running from 3 to -1,
	// (3 - 1) / 4 = 0.5.
	real_t dist = (normal.dot(p_begin) - d) / den;

	// The margin lets a segment that ends exactly on the plane count despite rounding.
	if (dist < -CMP_EPSILON || dist > (1.0 + CMP_EPSILON)) {
		return false;
	}

	if (r_intersection) {
		*r_intersection = p_begin + segment * -dist;
	}
	return true;
}

bool Plane::has_point(const Vector3 &p_point, real_t p_epsilon) const {
	const real_t dist = Math::abs(normal.dot(p_point) - d);
	return dist <= p_epsilon;
}

Vector3 Plane::project(const Vector3 &p_point) const {
	return p_point - normal * distance_to(p_point);
}

bool Plane::is_equal_approx(const Plane &p_plane) const {
	return normal.is_equal_approx(p_plane.normal) && Math::is_equal_approx(d, p_plane.d);
}

bool Plane::intersects_ray(const Vector3 &p_from, const Vector3 &p_dir, Vector3 *r_intersection) const {
	const real_t den = normal.dot(p_dir);
	if (Math::abs(double(den)) < CMP_EPSILON) {
		return false;
	}
	// The ray parameter negated: a hit ahead of p_from gives a negative value.
	const real_t dist = (normal.dot(p_from) - d) / den;
	// The plane lies behind the start of the ray.
	if (double(dist) > CMP_EPSILON) {
		return false;
	}
	if (r_intersection) {
		*r_intersection = p_from + p_dir * -dist;
	}
	return true;
}

Plane::operator String() const {
	return String(normal) + ", " + math_real_text(d);
}
