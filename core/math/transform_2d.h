#ifndef ZARVO_TRANSFORM_2D_H
#define ZARVO_TRANSFORM_2D_H

// A 2D affine transform: three Vector2, the x axis, the y axis and the origin, in that
// order (elements[0] = (e00, e01), elements[1] = (e10, e11)). A point p maps to
// x axis · p.x + y axis · p.y + origin; the two axes are the basis.

#include "core/math/rect2.h"
#include "core/math/vector2.h"

class String;

struct Transform2D {
	Vector2 elements[3];

	_FORCE_INLINE_ const Vector2 &operator[](int p_idx) const { return elements[p_idx]; }
	_FORCE_INLINE_ Vector2 &operator[](int p_idx) { return elements[p_idx]; }

	_FORCE_INLINE_ Vector2 get_axis(int p_axis) const { return elements[p_axis]; }
	_FORCE_INLINE_ void set_axis(int p_axis, const Vector2 &p_vec) { elements[p_axis] = p_vec; }
	_FORCE_INLINE_ const Vector2 &get_origin() const { return elements[2]; }
	_FORCE_INLINE_ void set_origin(const Vector2 &p_origin) { elements[2] = p_origin; }

	_FORCE_INLINE_ Vector2 basis_xform(const Vector2 &p_vec) const {
		return Vector2(elements[0].x * p_vec.x + elements[1].x * p_vec.y, elements[0].y * p_vec.x + elements[1].y * p_vec.y);
	}
	_FORCE_INLINE_ Vector2 xform(const Vector2 &p_vec) const { return basis_xform(p_vec) + elements[2]; }

	// The transposed basis applied: (x axis · v, y axis · v).
	_FORCE_INLINE_ Vector2 basis_xform_inv(const Vector2 &p_vec) const {
		return Vector2(elements[0].dot(p_vec), elements[1].dot(p_vec));
	}
	// The inverse of xform for an orthonormal basis only.
	_FORCE_INLINE_ Vector2 xform_inv(const Vector2 &p_vec) const { return basis_xform_inv(p_vec - elements[2]); }
	// The smallest rectangle holding the mapped corners. In line: every shape's box is
	// made with it each step.
	_FORCE_INLINE_ Rect2 xform(const Rect2 &p_rect) const {
		const Vector2 x = elements[0] * p_rect.size.x;
		const Vector2 y = elements[1] * p_rect.size.y;
		const Vector2 position = xform(p_rect.position);

		Rect2 r;
		r.position = position;
		r.expand_to(position + x);
		r.expand_to(position + y);
		r.expand_to(position + x + y);
		return r;
	}
	Rect2 xform_inv(const Rect2 &p_rect) const;

	_FORCE_INLINE_ real_t basis_determinant() const {
		return elements[0].x * elements[1].y - elements[0].y * elements[1].x;
	}

	// In place; a singular basis gives infinities and NaNs, not an error. The 2D
	// collision tests call this for every shape pair, so it stays branch-free.
	void invert_affine();
	Transform2D affine_inverse() const {
		Transform2D t = *this;
		t.invert_affine();
		return t;
	}

	// The inverse for a basis without scale or shear: the basis transposed.
	void invert();
	Transform2D inverse() const {
		Transform2D t = *this;
		t.invert();
		return t;
	}
	// Gram-Schmidt on the axes; the origin stays.
	Transform2D orthonormalized() const;
	// Rotation, scaling about the parent's origin, and translation along the own axes.
	Transform2D rotated(real_t p_phi) const;
	Transform2D scaled(const Vector2 &p_scale) const;
	Transform2D translated(const Vector2 &p_offset) const;

	// The angle of the x axis.
	real_t get_rotation() const { return Math::atan2(elements[0].y, elements[0].x); }
	void set_rotation_and_origin(real_t p_rot, const Vector2 &p_origin);
	// (length of the x axis, length of the y axis negated when the basis mirrors).
	Vector2 get_scale() const;

	// Rotation, scale and origin interpolated separately; each axis keeps its own scale.
	Transform2D interpolate_with(const Transform2D &p_transform, real_t p_c) const;

	// this = this · other: the result maps by other first, then by the old this.
	// In line: the physics queries take a product for every candidate they test.
	void operator*=(const Transform2D &p_transform) {
		elements[2] = xform(p_transform.elements[2]);

		// Both new axes come from the basis before either is replaced.
		Vector2 x = basis_xform(p_transform.elements[0]);
		Vector2 y = basis_xform(p_transform.elements[1]);
		elements[0] = x;
		elements[1] = y;
	}
	Transform2D operator*(const Transform2D &p_transform) const {
		Transform2D t = *this;
		t *= p_transform;
		return t;
	}

	bool operator==(const Transform2D &p_transform) const;
	bool operator!=(const Transform2D &p_transform) const { return !(*this == p_transform); }
	bool is_equal_approx(const Transform2D &p_transform) const;

	constexpr Transform2D() :
			elements{ Vector2(1, 0), Vector2(0, 1), Vector2() } {}
	constexpr Transform2D(real_t p_xx, real_t p_xy, real_t p_yx, real_t p_yy, real_t p_ox, real_t p_oy) :
			elements{ Vector2(p_xx, p_xy), Vector2(p_yx, p_yy), Vector2(p_ox, p_oy) } {}
	Transform2D(real_t p_rot, const Vector2 &p_origin) { set_rotation_and_origin(p_rot, p_origin); }
};

#endif // ZARVO_TRANSFORM_2D_H
