#ifndef ZARVO_BASIS_H
#define ZARVO_BASIS_H

// A 3x3 matrix of 32-bit floats stored row by row: elements[i][j] is row i, column j.
// Applying it to a vector gives (row 0 · v, row 1 · v, row 2 · v); its columns are the
// images of the unit axes, so the x, y and z axes and the scale are read from columns.

#include "core/math/quat.h"
#include "core/math/vector3.h"

class String;

class Basis {
public:
	Vector3 elements[3];

	_FORCE_INLINE_ const Vector3 &operator[](int p_row) const { return elements[p_row]; }
	_FORCE_INLINE_ Vector3 &operator[](int p_row) { return elements[p_row]; }

	// Column p_axis: the image of that unit axis.
	_FORCE_INLINE_ Vector3 get_axis(int p_axis) const {
		return Vector3(elements[0][p_axis], elements[1][p_axis], elements[2][p_axis]);
	}
	_FORCE_INLINE_ void set_axis(int p_axis, const Vector3 &p_value) {
		elements[0][p_axis] = p_value.x;
		elements[1][p_axis] = p_value.y;
		elements[2][p_axis] = p_value.z;
	}

	_FORCE_INLINE_ Vector3 xform(const Vector3 &p_vector) const {
		return Vector3(elements[0].dot(p_vector), elements[1].dot(p_vector), elements[2].dot(p_vector));
	}

	// The transposed basis applied: (column 0 · v, column 1 · v, column 2 · v), the inverse
	// of xform for an orthonormal basis only.
	_FORCE_INLINE_ real_t tdotx(const Vector3 &p_v) const {
		return elements[0][0] * p_v[0] + elements[1][0] * p_v[1] + elements[2][0] * p_v[2];
	}
	_FORCE_INLINE_ real_t tdoty(const Vector3 &p_v) const {
		return elements[0][1] * p_v[0] + elements[1][1] * p_v[1] + elements[2][1] * p_v[2];
	}
	_FORCE_INLINE_ real_t tdotz(const Vector3 &p_v) const {
		return elements[0][2] * p_v[0] + elements[1][2] * p_v[1] + elements[2][2] * p_v[2];
	}
	_FORCE_INLINE_ Vector3 xform_inv(const Vector3 &p_vector) const {
		return Vector3(tdotx(p_vector), tdoty(p_vector), tdotz(p_vector));
	}

	real_t determinant() const;
	void transpose();
	Basis transposed() const {
		Basis b = *this;
		b.transpose();
		return b;
	}

	// In place; a singular matrix gives infinities and NaNs, not an error.
	void invert();
	Basis inverse() const {
		Basis b = *this;
		b.invert();
		return b;
	}

	// Rotation of p_angle radians about p_axis, which must already be of unit length.
	void set_axis_angle(const Vector3 &p_axis, real_t p_angle);
	// Ry(y) · Rx(x) · Rz(z).
	void set_euler(const Vector3 &p_euler);
	Vector3 get_euler() const;
	// set_euler, then column j multiplied by p_scale[j].
	void set_euler_scale(const Vector3 &p_euler, const Vector3 &p_scale);

	// R(axis, angle) · this; this is unchanged.
	Basis rotated(const Vector3 &p_axis, real_t p_angle) const;

	// Multiplies row i by p_scale[i] in place.
	void scale(const Vector3 &p_scale);
	Basis scaled(const Vector3 &p_scale) const {
		Basis b = *this;
		b.scale(p_scale);
		return b;
	}
	// Column lengths, all negated when the determinant is negative.
	Vector3 get_scale() const;

	// Gram-Schmidt over the columns x, y, z; a column that collapses becomes zero.
	void orthonormalize();
	Basis orthonormalized() const {
		Basis b = *this;
		b.orthonormalize();
		return b;
	}

	// The rotation part, with any scale or mirroring taken out.
	Quat get_rotation_quat() const;
	Vector3 get_rotation() const;

	// The rotation of q, divided by its squared length so that any non-zero q works.
	void set_from_quat(const Quat &p_quat);
	// Assumes a pure rotation.
	Quat to_quat() const;
	// set_from_quat, then column j multiplied by p_scale[j].
	void set_quat_scale(const Quat &p_quat, const Vector3 &p_scale);
	static Basis compose_rotation_scale(const Quat &p_rotation, const Vector3 &p_scale) {
		Basis b;
		b.set_quat_scale(p_rotation, p_scale);
		return b;
	}
	// The index (0 to 23) of this basis, snapped to -1, 0 and 1, among the axis-aligned
	// rotations; 0 when it is none of them.
	int get_orthogonal_index() const;
	// Sets this basis to rotation p_index (0 to 23) of the same table; an index outside it
	// is reported and leaves the basis unchanged.
	void set_orthogonal_index(int p_index);

	// The axis and angle of a pure rotation. A basis too close to symmetric to read an
	// axis from is a half turn (angle pi about the axis its diagonal gives) or, near the
	// identity, the angle 0 about (0, 1, 0).
	void get_axis_angle(Vector3 &r_axis, real_t &r_angle) const;

	// Diagonalises a symmetric basis in place by Jacobi rotations, stopping once the
	// squared off-diagonal norm is at most 1e-10 or after 1024 rotations, and returns
	// the product of the rotations r applied (this = r · old · r transposed).
	Basis diagonalize();

	// The rotation interpolated through quaternions, the length of each row linearly.
	Basis slerp(const Basis &p_to, real_t p_weight) const;

	void operator*=(const Basis &p_matrix);
	Basis operator*(const Basis &p_matrix) const;

	bool operator==(const Basis &p_matrix) const;
	bool operator!=(const Basis &p_matrix) const { return !(*this == p_matrix); }
	bool is_equal_approx(const Basis &p_basis) const;

	_FORCE_INLINE_ void set(real_t p_xx, real_t p_xy, real_t p_xz, real_t p_yx, real_t p_yy, real_t p_yz, real_t p_zx,
			real_t p_zy, real_t p_zz) {
		elements[0] = Vector3(p_xx, p_xy, p_xz);
		elements[1] = Vector3(p_yx, p_yy, p_yz);
		elements[2] = Vector3(p_zx, p_zy, p_zz);
	}

	// The nine elements row by row, joined by ", ".
	operator String() const;

	constexpr Basis() :
			elements{ Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1) } {}
	// Row by row.
	constexpr Basis(real_t p_xx, real_t p_xy, real_t p_xz, real_t p_yx, real_t p_yy, real_t p_yz, real_t p_zx,
			real_t p_zy, real_t p_zz) :
			elements{ Vector3(p_xx, p_xy, p_xz), Vector3(p_yx, p_yy, p_yz), Vector3(p_zx, p_zy, p_zz) } {}
	constexpr Basis(const Vector3 &p_row0, const Vector3 &p_row1, const Vector3 &p_row2) :
			elements{ p_row0, p_row1, p_row2 } {}
	Basis(const Vector3 &p_axis, real_t p_angle) { set_axis_angle(p_axis, p_angle); }
	explicit Basis(const Quat &p_quat) { set_from_quat(p_quat); }
};

#endif // ZARVO_BASIS_H
