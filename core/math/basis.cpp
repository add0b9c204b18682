#include "core/math/basis.h"

#include "core/math/math_text.h"
#include "core/ustring.h"

#define cofac(row1, col1, row2, col2) \
	(elements[row1][col1] * elements[row2][col2] - elements[row1][col2] * elements[row2][col1])

real_t Basis::determinant() const {
	return elements[0][0] * (elements[1][1] * elements[2][2] - elements[1][2] * elements[2][1]) -
			elements[1][0] * (elements[0][1] * elements[2][2] - elements[0][2] * elements[2][1]) +
			elements[2][0] * (elements[0][1] * elements[1][2] - elements[0][2] * elements[1][1]);
}

void Basis::invert() {
	real_t co[3] = {
		cofac(1, 1, 2, 2), cofac(1, 2, 2, 0), cofac(1, 0, 2, 1)
	};
	real_t det = elements[0][0] * co[0] + elements[0][1] * co[1] + elements[0][2] * co[2];
	// No check for det == 0: callers that can meet a singular matrix test it themselves,
	// and the hot paths should not pay for the branch.
	real_t s = 1.0f / det;

	set(co[0] * s, cofac(0, 2, 2, 1) * s, cofac(0, 1, 1, 2) * s,
			co[1] * s, cofac(0, 0, 2, 2) * s, cofac(0, 2, 1, 0) * s,
			co[2] * s, cofac(0, 1, 2, 0) * s, cofac(0, 0, 1, 1) * s);
}

#undef cofac

void Basis::operator*=(const Basis &p_matrix) {
	*this = *this * p_matrix;
}

Basis Basis::operator*(const Basis &p_matrix) const {
	Basis r;
	for (int i = 0; i < 3; i++) {
		for (int j = 0; j < 3; j++) {
			r.elements[i][j] = elements[i][0] * p_matrix.elements[0][j] + elements[i][1] * p_matrix.elements[1][j] +
					elements[i][2] * p_matrix.elements[2][j];
		}
	}
	return r;
}

bool Basis::operator==(const Basis &p_matrix) const {
	for (int i = 0; i < 3; i++) {
		for (int j = 0; j < 3; j++) {
			if (elements[i][j] != p_matrix.elements[i][j]) {
				return false;
			}
		}
	}
	return true;
}

bool Basis::is_equal_approx(const Basis &p_basis) const {
	return elements[0].is_equal_approx(p_basis.elements[0]) && elements[1].is_equal_approx(p_basis.elements[1]) &&
			elements[2].is_equal_approx(p_basis.elements[2]);
}

void Basis::set_axis_angle(const Vector3 &p_axis, real_t p_angle) {
	real_t s = Math::sin(p_angle);
	real_t c = Math::cos(p_angle);
	Vector3 axis_sq(p_axis.x * p_axis.x, p_axis.y * p_axis.y, p_axis.z * p_axis.z);

	// The diagonal is summed in double and rounded once, which keeps a rotation about a
	// unit axis exactly 1 on that axis.
	elements[0][0] = real_t(double(axis_sq.x) + double(c) * (1.0 - double(axis_sq.x)));
	elements[1][1] = real_t(double(axis_sq.y) + double(c) * (1.0 - double(axis_sq.y)));
	elements[2][2] = real_t(double(axis_sq.z) + double(c) * (1.0 - double(axis_sq.z)));

	real_t t = 1 - c;

	real_t xyzt = p_axis.x * p_axis.y * t;
	real_t zyxs = p_axis.z * s;
	elements[0][1] = xyzt - zyxs;
	elements[1][0] = xyzt + zyxs;

	xyzt = p_axis.x * p_axis.z * t;
	zyxs = p_axis.y * s;
	elements[0][2] = xyzt + zyxs;
	elements[2][0] = xyzt - zyxs;

	xyzt = p_axis.y * p_axis.z * t;
	zyxs = p_axis.x * s;
	elements[1][2] = xyzt - zyxs;
	elements[2][1] = xyzt + zyxs;
}

void Basis::set_euler(const Vector3 &p_euler) {
	real_t c, s;

	c = Math::cos(p_euler.x);
	s = Math::sin(p_euler.x);
	Basis xmat(1.0f, 0.0f, 0.0f, 0.0f, c, -s, 0.0f, s, c);

	c = Math::cos(p_euler.y);
	s = Math::sin(p_euler.y);
	Basis ymat(c, 0.0f, s, 0.0f, 1.0f, 0.0f, -s, 0.0f, c);

	c = Math::cos(p_euler.z);
	s = Math::sin(p_euler.z);
	Basis zmat(c, -s, 0.0f, s, c, 0.0f, 0.0f, 0.0f, 1.0f);

	// Full products, zeros included, so that a non-finite angle spreads to every element
	// it touches instead of leaving some of them looking valid.
	*this = ymat * xmat * zmat;
}

Vector3 Basis::get_euler() const {
	// Decomposes the YXZ product of set_euler:
	// rot =  cy*cz+sy*sx*sz    cz*sy*sx-cy*sz        cx*sy
	//        cx*sz             cx*cz                 -sx
	//        cy*sx*sz-cz*sy    cy*cz*sx+sy*sz        cy*cx
	Vector3 euler;
	double m12 = elements[1][2];

	if (m12 < (1 - UNIT_EPSILON)) {
		if (m12 > -(1 - UNIT_EPSILON)) {
			// A pure rotation about x: asin loses precision near the poles, atan2 does not.
			if (elements[1][0] == 0 && elements[0][1] == 0 && elements[0][2] == 0 && elements[2][0] == 0 &&
					elements[0][0] == 1) {
				euler.x = Math::atan2(-elements[1][2], elements[1][1]);
				euler.y = 0;
				euler.z = 0;
			} else {
				euler.x = Math::asin(-elements[1][2]);
				euler.y = Math::atan2(elements[0][2], elements[2][2]);
				euler.z = Math::atan2(elements[1][0], elements[1][1]);
			}
		} else {
			// Gimbal lock at x = +pi/2: only y - z is defined; z is taken as 0.
			euler.x = real_t(Math_PI * 0.5);
			euler.y = Math::atan2(elements[0][1], elements[0][0]);
			euler.z = 0;
		}
	} else {
		// Gimbal lock at x = -pi/2.
		euler.x = real_t(-Math_PI * 0.5);
		euler.y = -Math::atan2(elements[0][1], elements[0][0]);
		euler.z = 0;
	}
	return euler;
}

void Basis::set_euler_scale(const Vector3 &p_euler, const Vector3 &p_scale) {
	set_euler(p_euler);
	for (int i = 0; i < 3; i++) {
		for (int j = 0; j < 3; j++) {
			elements[i][j] *= p_scale[j];
		}
	}
}

Basis Basis::rotated(const Vector3 &p_axis, real_t p_angle) const {
	return Basis(p_axis, p_angle) * (*this);
}

void Basis::scale(const Vector3 &p_scale) {
	elements[0] *= p_scale.x;
	elements[1] *= p_scale.y;
	elements[2] *= p_scale.z;
}

Vector3 Basis::get_scale() const {
	// A mirrored basis cannot be told apart from one rotated by pi about some axis with
	// one scale negated; reporting all three negative is the convention callers expect.
	real_t det_sign = determinant() < 0 ? -1.0f : 1.0f;
	return Vector3(
				   Vector3(elements[0][0], elements[1][0], elements[2][0]).length(),
				   Vector3(elements[0][1], elements[1][1], elements[2][1]).length(),
				   Vector3(elements[0][2], elements[1][2], elements[2][2]).length()) *
			det_sign;
}

void Basis::orthonormalize() {
	Vector3 x = get_axis(0);
	Vector3 y = get_axis(1);
	Vector3 z = get_axis(2);

	x.normalize();
	y = (y - x * (x.dot(y)));
	y.normalize();
	z = (z - x * (x.dot(z)) - y * (y.dot(z)));
	z.normalize();

	set_axis(0, x);
	set_axis(1, y);
	set_axis(2, z);
}

Quat Basis::get_rotation_quat() const {
	Basis m = orthonormalized();
	if (m.determinant() < 0) {
		// A mirrored basis: negate it whole to get the nearest proper rotation.
		m.scale(Vector3(-1, -1, -1));
	}
	return m.to_quat();
}

Vector3 Basis::get_rotation() const {
	Basis m = orthonormalized();
	if (m.determinant() < 0) {
		m.scale(Vector3(-1, -1, -1));
	}
	return m.get_euler();
}

void Basis::set_from_quat(const Quat &p_quat) {
	real_t d = p_quat.length_squared();
	real_t s = 2.0f / d;
	real_t xs = p_quat.x * s, ys = p_quat.y * s, zs = p_quat.z * s;
	real_t wx = p_quat.w * xs, wy = p_quat.w * ys, wz = p_quat.w * zs;
	real_t xx = p_quat.x * xs, xy = p_quat.x * ys, xz = p_quat.x * zs;
	real_t yy = p_quat.y * ys, yz = p_quat.y * zs, zz = p_quat.z * zs;
	set(1.0f - (yy + zz), xy - wz, xz + wy,
			xy + wz, 1.0f - (xx + zz), yz - wx,
			xz - wy, yz + wx, 1.0f - (xx + yy));
}

Quat Basis::to_quat() const {
	real_t trace = elements[0][0] + elements[1][1] + elements[2][2];
	real_t temp[4];

	if (trace > 0.0f) {
		real_t s = real_t(Math::sqrt(double(trace) + 1.0));
		temp[3] = s * 0.5f;
		s = 0.5f / s;

		temp[0] = (elements[2][1] - elements[1][2]) * s;
		temp[1] = (elements[0][2] - elements[2][0]) * s;
		temp[2] = (elements[1][0] - elements[0][1]) * s;
	} else {
		// Work from the largest diagonal element, where the square root is best
		// conditioned.
		int i = elements[0][0] < elements[1][1] ? (elements[1][1] < elements[2][2] ? 2 : 1)
												: (elements[0][0] < elements[2][2] ? 2 : 0);
		int j = (i + 1) % 3;
		int k = (i + 2) % 3;

		real_t s = real_t(Math::sqrt(double(elements[i][i] - elements[j][j] - elements[k][k]) + 1.0));
		temp[i] = s * 0.5f;
		s = 0.5f / s;

		temp[3] = (elements[k][j] - elements[j][k]) * s;
		temp[j] = (elements[j][i] + elements[i][j]) * s;
		temp[k] = (elements[k][i] + elements[i][k]) * s;
	}

	return Quat(temp[0], temp[1], temp[2], temp[3]);
}

void Basis::set_quat_scale(const Quat &p_quat, const Vector3 &p_scale) {
	set_from_quat(p_quat);
	for (int i = 0; i < 3; i++) {
		for (int j = 0; j < 3; j++) {
			elements[i][j] *= p_scale[j];
		}
	}
}

Basis::operator String() const {
	String mtx;
	for (int i = 0; i < 3; i++) {
		for (int j = 0; j < 3; j++) {
			if (i != 0 || j != 0) {
				mtx += ", ";
			}
			mtx += math_real_text(elements[i][j]);
		}
	}
	return mtx;
}

void Basis::transpose() {
	SWAP(elements[0][1], elements[1][0]);
	SWAP(elements[0][2], elements[2][0]);
	SWAP(elements[1][2], elements[2][1]);
}

Basis Basis::slerp(const Basis &p_to, real_t p_weight) const {
	const Quat from = to_quat();
	const Quat to = p_to.to_quat();
	Basis b(from.slerp(to, p_weight));
	for (int i = 0; i < 3; i++) {
		const real_t length = elements[i].length();
		b.elements[i] *= (p_to.elements[i].length() - length) * p_weight + length;
	}
	return b;
}

// The 24 rotations whose elements are all -1, 0 or 1, row by row. Cell orientations are
// stored as indices into this table, so its order never changes.
static const Basis orthogonal_bases[24] = {
	Basis(1, 0, 0, 0, 1, 0, 0, 0, 1),
	Basis(0, -1, 0, 1, 0, 0, 0, 0, 1),
	Basis(-1, 0, 0, 0, -1, 0, 0, 0, 1),
	Basis(0, 1, 0, -1, 0, 0, 0, 0, 1),
	Basis(1, 0, 0, 0, 0, -1, 0, 1, 0),
	Basis(0, 0, 1, 1, 0, 0, 0, 1, 0),
	Basis(-1, 0, 0, 0, 0, 1, 0, 1, 0),
	Basis(0, 0, -1, -1, 0, 0, 0, 1, 0),
	Basis(1, 0, 0, 0, -1, 0, 0, 0, -1),
	Basis(0, 1, 0, 1, 0, 0, 0, 0, -1),
	Basis(-1, 0, 0, 0, 1, 0, 0, 0, -1),
	Basis(0, -1, 0, -1, 0, 0, 0, 0, -1),
	Basis(1, 0, 0, 0, 0, 1, 0, -1, 0),
	Basis(0, 0, -1, 1, 0, 0, 0, -1, 0),
	Basis(-1, 0, 0, 0, 0, -1, 0, -1, 0),
	Basis(0, 0, 1, -1, 0, 0, 0, -1, 0),
	Basis(0, 0, 1, 0, 1, 0, -1, 0, 0),
	Basis(0, -1, 0, 0, 0, 1, -1, 0, 0),
	Basis(0, 0, -1, 0, -1, 0, -1, 0, 0),
	Basis(0, 1, 0, 0, 0, -1, -1, 0, 0),
	Basis(0, 0, 1, 0, -1, 0, 1, 0, 0),
	Basis(0, 1, 0, 0, 0, 1, 1, 0, 0),
	Basis(0, 0, -1, 0, 1, 0, 1, 0, 0),
	Basis(0, -1, 0, 0, 0, -1, 1, 0, 0),
};

int Basis::get_orthogonal_index() const {
	Basis snapped;
	for (int i = 0; i < 3; i++) {
		for (int j = 0; j < 3; j++) {
			const real_t v = elements[i][j];
			// NaN is neither above nor below and snaps to 0.
			snapped.elements[i][j] = v > 0.5f ? 1.0f : (v < -0.5f ? -1.0f : 0.0f);
		}
	}
	for (int i = 0; i < 24; i++) {
		if (orthogonal_bases[i] == snapped) {
			return i;
		}
	}
	return 0;
}

void Basis::set_orthogonal_index(int p_index) {
	ERR_FAIL_INDEX(p_index, 24);
	*this = orthogonal_bases[p_index];
}

void Basis::get_axis_angle(Vector3 &r_axis, real_t &r_angle) const {
	const real_t epsilon = 0.01; // Margin to tell a symmetric basis apart.
	const real_t epsilon2 = 0.1; // Margin to tell the identity from a half turn.
	const Vector3 *m = elements;
	if (Math::abs(m[0][1] - m[1][0]) < epsilon && Math::abs(m[0][2] - m[2][0]) < epsilon &&
			Math::abs(m[1][2] - m[2][1]) < epsilon) {
		if (Math::abs(m[0][1] + m[1][0]) < epsilon2 && Math::abs(m[0][2] + m[2][0]) < epsilon2 &&
				Math::abs(m[1][2] + m[2][1]) < epsilon2 && Math::abs(m[0][0] + m[1][1] + m[2][2] - 3) < epsilon2) {
			r_axis = Vector3(0, 1, 0);
			r_angle = 0;
			return;
		}
		// A half turn: the axis comes from the largest diagonal term.
		r_angle = real_t(Math_PI);
		const real_t xx = (m[0][0] + 1) / 2;
		const real_t yy = (m[1][1] + 1) / 2;
		const real_t zz = (m[2][2] + 1) / 2;
		const real_t xy = (m[0][1] + m[1][0]) / 4;
		const real_t xz = (m[0][2] + m[2][0]) / 4;
		const real_t yz = (m[1][2] + m[2][1]) / 4;
		const real_t half = real_t(0.7071067690849304);
		real_t x, y, z;
		if (xx > yy && xx > zz) {
			if (xx < epsilon) {
				x = 0;
				y = half;
				z = half;
			} else {
				x = Math::sqrt(xx);
				y = xy / x;
				z = xz / x;
			}
		} else if (yy > zz) {
			if (yy < epsilon) {
				x = half;
				y = 0;
				z = half;
			} else {
				y = Math::sqrt(yy);
				x = xy / y;
				z = yz / y;
			}
		} else {
			if (zz < epsilon) {
				x = half;
				y = half;
				z = 0;
			} else {
				z = Math::sqrt(zz);
				x = xz / z;
				y = yz / z;
			}
		}
		r_axis = Vector3(x, y, z);
		return;
	}
	const Vector3 anti(m[2][1] - m[1][2], m[0][2] - m[2][0], m[1][0] - m[0][1]);
	const real_t s = anti.length();
	// The trace of a rotation rounded past 3 or -1 would put the cosine outside the
	// domain of acos and answer NaN.
	r_angle = Math::acos(CLAMP((m[0][0] + m[1][1] + m[2][2] - 1) / 2, real_t(-1), real_t(1)));
	r_axis = anti / s;
}

Basis Basis::diagonalize() {
	const int max_rotations = 1024;
	real_t off_norm_2 = elements[0][1] * elements[0][1] + elements[0][2] * elements[0][2] + elements[1][2] * elements[1][2];
	Basis accumulated;
	for (int rotations = 0; double(off_norm_2) > 1e-10 && rotations < max_rotations; rotations++) {
		const real_t el01_2 = elements[0][1] * elements[0][1];
		const real_t el02_2 = elements[0][2] * elements[0][2];
		const real_t el12_2 = elements[1][2] * elements[1][2];
		// The pivot is the off-diagonal element with the largest square.
		int i, j;
		if (el01_2 > el02_2) {
			if (el12_2 > el01_2) {
				i = 1;
				j = 2;
			} else {
				i = 0;
				j = 1;
			}
		} else {
			if (el12_2 > el02_2) {
				i = 1;
				j = 2;
			} else {
				i = 0;
				j = 2;
			}
		}
		real_t angle;
		const real_t tolerance = MAX(real_t(1e-5) * Math::abs(elements[j][j]), real_t(1e-5));
		if (Math::abs(elements[j][j] - elements[i][i]) < tolerance) {
			angle = real_t(Math_PI / 4);
		} else {
			angle = real_t(0.5) * Math::atan(2 * elements[i][j] / (elements[j][j] - elements[i][i]));
		}
		Basis rot;
		rot.elements[i][i] = rot.elements[j][j] = Math::cos(angle);
		rot.elements[j][i] = Math::sin(angle);
		rot.elements[i][j] = -rot.elements[j][i];
		off_norm_2 -= elements[i][j] * elements[i][j];
		*this = rot * *this * rot.transposed();
		accumulated = rot * accumulated;
	}
	return accumulated;
}
