#ifndef ZARVO_TRANSFORM_H
#define ZARVO_TRANSFORM_H

// A 3D affine transform: basis then origin, 12 floats. A point p maps to
// basis.xform(p) + origin.

#include "core/math/basis.h"
#include "core/math/plane.h"

class String;

class Transform {
public:
	Basis basis;
	Vector3 origin;

	_FORCE_INLINE_ Vector3 xform(const Vector3 &p_vector) const { return basis.xform(p_vector) + origin; }
	// Carries the plane as two transformed points (one on it, one a normal's length off
	// it), so the result is right for any invertible basis without an inverse transpose.
	Plane xform(const Plane &p_plane) const;

	// In place; a singular basis gives infinities and NaNs, not an error.
	void affine_invert();
	Transform affine_inverse() const {
		Transform t = *this;
		t.affine_invert();
		return t;
	}

	// Scale and origin blended linearly, rotation spherically.
	Transform interpolate_with(const Transform &p_transform, real_t p_c) const;

	// this = this · other: the result maps by other first, then by the old this.
	void operator*=(const Transform &p_transform);
	Transform operator*(const Transform &p_transform) const {
		Transform t = *this;
		t *= p_transform;
		return t;
	}

	// Exact comparison of all 12 floats: NaN never compares equal, not even to itself.
	bool operator==(const Transform &p_transform) const;
	bool operator!=(const Transform &p_transform) const { return !(*this == p_transform); }
	bool is_equal_approx(const Transform &p_transform) const;

	// The basis text, " - ", then the origin text.
	operator String() const;

	constexpr Transform() {}
	constexpr Transform(const Basis &p_basis, const Vector3 &p_origin) :
			basis(p_basis), origin(p_origin) {}
	constexpr Transform(real_t p_xx, real_t p_xy, real_t p_xz, real_t p_yx, real_t p_yy, real_t p_yz, real_t p_zx,
			real_t p_zy, real_t p_zz, real_t p_ox, real_t p_oy, real_t p_oz) :
			basis(p_xx, p_xy, p_xz, p_yx, p_yy, p_yz, p_zx, p_zy, p_zz), origin(p_ox, p_oy, p_oz) {}
};

#endif // ZARVO_TRANSFORM_H
