#ifndef ZARVO_TRANSFORM_H
#define ZARVO_TRANSFORM_H

// A 3D affine transform: basis then origin, 12 floats. A point p maps to
// basis.xform(p) + origin.

#include "core/math/aabb.h"
#include "core/math/basis.h"
#include "core/math/plane.h"

class String;

class Transform {
public:
	Basis basis;
	Vector3 origin;

	_FORCE_INLINE_ Vector3 xform(const Vector3 &p_vector) const { return basis.xform(p_vector) + origin; }
	// The transposed basis applied to p_vector - origin: the inverse of xform for an
	// orthonormal basis only.
	_FORCE_INLINE_ Vector3 xform_inv(const Vector3 &p_vector) const { return basis.xform_inv(p_vector - origin); }
	// The plane through the mapped points: its normal goes through the inverse transpose
	// of the map, so a non-uniform scale keeps the mapped points on it. A map that flattens
	// the plane to a line or a point gives the all-zero plane.
	Plane xform(const Plane &p_plane) const;
	Plane xform_inv(const Plane &p_plane) const;
	// The smallest box holding the mapped box.
	AABB xform(const AABB &p_aabb) const;
	AABB xform_inv(const AABB &p_aabb) const;

	// The inverse for an orthonormal basis: the basis transposed.
	void invert();
	Transform inverse() const {
		Transform t = *this;
		t.invert();
		return t;
	}
	// In place; a singular basis gives infinities and NaNs, not an error.
	void affine_invert();
	Transform affine_inverse() const {
		Transform t = *this;
		t.affine_invert();
		return t;
	}

	Transform orthonormalized() const {
		Transform t = *this;
		t.basis.orthonormalize();
		return t;
	}
	// Rotation and scaling about the parent's origin, translation along the own axes.
	Transform rotated(const Vector3 &p_axis, real_t p_phi) const;
	Transform scaled(const Vector3 &p_scale) const;
	Transform translated(const Vector3 &p_offset) const;
	// The same origin, its -z axis towards p_target, its y axis in the plane of p_up.
	Transform looking_at(const Vector3 &p_target, const Vector3 &p_up) const;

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
