/*
 * Inverts, blends and moves 2D affine transforms held as two axis vectors and an origin. invert
 * only transposes the basis, while invert_affine divides by the determinant and so also undoes
 * scale and shear; both replace the basis first and then send the negated origin through the new
 * one. interpolate_with splits two transforms into angle, scale and origin, blends the parts and
 * builds a fresh transform from them.
 */
#include "core/math/transform_2d.h"

void Transform2D::invert_affine() {
	real_t det = basis_determinant();
	real_t idet = 1.0f / det;

	// The 2x2 inverse: swap the diagonal, negate the rest, divide by the determinant. Axes (2, 0)
	// and (0, 4) have determinant 8 and become (0.5, 0) and (0, 0.25); an origin (6, 8) then
	// becomes (-3, -2).
	SWAP(elements[0][0], elements[1][1]);
	elements[0] *= Vector2(idet, -idet);
	elements[1] *= Vector2(-idet, idet);

	elements[2] = basis_xform(-elements[2]);
}

void Transform2D::set_rotation_and_origin(real_t p_rot, const Vector2 &p_origin) {
	real_t cr = Math::cos(p_rot);
	real_t sr = Math::sin(p_rot);
	elements[0] = Vector2(cr, sr);
	elements[1] = Vector2(-sr, cr);
	elements[2] = p_origin;
}

Vector2 Transform2D::get_scale() const {
	// get_rotation reads the x axis alone, so a mirroring has to show up as a negative y scale.
	real_t det_sign = basis_determinant() < 0 ? -1.0f : 1.0f;
	return Vector2(elements[0].length(), det_sign * elements[1].length());
}

Transform2D Transform2D::interpolate_with(const Transform2D &p_transform, real_t p_c) const {
	Vector2 p1 = get_origin();
	Vector2 p2 = p_transform.get_origin();

	real_t r1 = get_rotation();
	real_t r2 = p_transform.get_rotation();

	Vector2 s1 = get_scale();
	Vector2 s2 = p_transform.get_scale();

	Vector2 v1(Math::cos(r1), Math::sin(r1));
	Vector2 v2(Math::cos(r2), Math::sin(r2));

	real_t dot = v1.dot(v2);
	dot = dot < -1.0f ? -1.0f : dot;

	Vector2 v;
	if (dot > 1.0f || double(dot) > 0.9995) {
		// Nearly the same direction: acos is ill-conditioned here, a normalised linear
		// blend is accurate enough.
		v = v1.linear_interpolate(v2, p_c).normalized();
	} else {
		// v3 is the unit vector at right angles to v1 on the side of v2, so the turn takes the
		// shorter way. From 0 to 90 degrees at 0.5, the angle is 45 degrees and v is about (0.707,
		// 0.707).
		real_t angle = Math::acos(dot) * p_c;
		Vector2 v3 = (v2 - v1 * dot).normalized();
		v = v1 * Math::cos(angle) + v3 * Math::sin(angle);
	}

	real_t r = Math::atan2(v.y, v.x);
	Vector2 p = p1.linear_interpolate(p2, p_c);
	Vector2 s = s1.linear_interpolate(s2, p_c);

	// Rebuild as rotation · diag(scale): the x axis carries the x scale and the y axis the
	// y scale, so a rotated, non-uniformly scaled transform comes back undistorted.
	real_t cr = Math::cos(r);
	real_t sr = Math::sin(r);
	Transform2D res;
	res.elements[0] = Vector2(cr, sr) * s.x;
	res.elements[1] = Vector2(-sr, cr) * s.y;
	res.elements[2] = p;
	return res;
}

bool Transform2D::operator==(const Transform2D &p_transform) const {
	for (int i = 0; i < 3; i++) {
		if (elements[i] != p_transform.elements[i]) {
			return false;
		}
	}
	return true;
}

bool Transform2D::is_equal_approx(const Transform2D &p_transform) const {
	return elements[0].is_equal_approx(p_transform.elements[0]) && elements[1].is_equal_approx(p_transform.elements[1]) &&
			elements[2].is_equal_approx(p_transform.elements[2]);
}

void Transform2D::invert() {
	SWAP(elements[0][1], elements[1][0]);
	elements[2] = basis_xform(-elements[2]);
}

Transform2D Transform2D::orthonormalized() const {
	Transform2D t = *this;
	Vector2 x = t.elements[0];
	Vector2 y = t.elements[1];
	x.normalize();
	// Only y gives way: x keeps its direction, and a mirrored basis stays mirrored. Axes (2, 0)
	// and (1, 3) become (1, 0) and (0, 1).
	y = y - x * x.dot(y);
	y.normalize();
	t.elements[0] = x;
	t.elements[1] = y;
	return t;
}

Transform2D Transform2D::rotated(real_t p_phi) const {
	const real_t c = Math::cos(p_phi);
	const real_t s = Math::sin(p_phi);
	Transform2D t;
	for (int i = 0; i < 3; i++) {
		const Vector2 &v = elements[i];
		t.elements[i] = Vector2(c * v.x - s * v.y, s * v.x + c * v.y);
	}
	// The origin goes through the full product, whose zero translation turns -0 into +0.
	t.elements[2] += Vector2();
	return t;
}

Transform2D Transform2D::scaled(const Vector2 &p_scale) const {
	Transform2D t = *this;
	for (int i = 0; i < 3; i++) {
		// Scales along the parent's axes, so a non-uniform scale shears a basis that is rotated by
		// 45 degrees.
		t.elements[i] *= p_scale;
	}
	return t;
}

Transform2D Transform2D::translated(const Vector2 &p_offset) const {
	Transform2D t = *this;
	t.elements[2] = basis_xform(p_offset) + elements[2];
	return t;
}

Rect2 Transform2D::xform_inv(const Rect2 &p_rect) const {
	const Vector2 ends[4] = {
		xform_inv(p_rect.position),
		xform_inv(Vector2(p_rect.position.x, p_rect.position.y + p_rect.size.y)),
		xform_inv(Vector2(p_rect.position.x + p_rect.size.x, p_rect.position.y + p_rect.size.y)),
		xform_inv(Vector2(p_rect.position.x + p_rect.size.x, p_rect.position.y)),
	};
	// Starts at a mapped corner, so that the box grows from the corners alone.
	Rect2 r;
	r.position = ends[0];
	r.expand_to(ends[1]);
	r.expand_to(ends[2]);
	r.expand_to(ends[3]);
	return r;
}
