/*
 * Builds projection matrices and reads view geometry back out of them. The setters write the 16
 * floats; the queries derive near, far, field of view and corners from the matrix alone, adding or
 * subtracting its last row and one other row to get a clipping plane. get_endpoints builds on
 * get_frustum_planes and intersects three planes per corner. The view looks along negative z, so a
 * plane at z = -3 has distance 3.
 */
#include "core/math/camera_matrix.h"

#include <cmath>

#include "core/error_macros.h"
#include "core/math/transform.h"
#include "core/vector.h"

// Reports name this unit by its path without extension, as logs and tools know it.
#define CAMERA_MATRIX_FILE "core/math/camera_matrix"

void CameraMatrix::set_identity() {
	for (int i = 0; i < 4; i++) {
		for (int j = 0; j < 4; j++) {
			matrix[i][j] = (i == j) ? 1 : 0;
		}
	}
}

void CameraMatrix::set_zero() {
	for (int i = 0; i < 4; i++) {
		for (int j = 0; j < 4; j++) {
			matrix[i][j] = 0;
		}
	}
}

void CameraMatrix::set_frustum(real_t p_left, real_t p_right, real_t p_bottom, real_t p_top, real_t p_near, real_t p_far) {
	// Equal bounds are refused along with inverted ones, because the divisions below are by these
	// three differences. The checks come before the first write to the matrix.
	ERR_FAIL_COND_AT(CAMERA_MATRIX_FILE, __LINE__, p_right <= p_left);
	ERR_FAIL_COND_AT(CAMERA_MATRIX_FILE, __LINE__, p_top <= p_bottom);
	ERR_FAIL_COND_AT(CAMERA_MATRIX_FILE, __LINE__, p_far <= p_near);

	real_t *te = &matrix[0][0];
	real_t x = 2 * p_near / (p_right - p_left);
	real_t y = 2 * p_near / (p_top - p_bottom);

	real_t a = (p_right + p_left) / (p_right - p_left);
	real_t b = (p_top + p_bottom) / (p_top - p_bottom);
	// c and d send z = -near to -1 and z = -far to 1 after the division by w, which is -z. With
	// near 1 and far 3 they are -2 and -3: z = -1 gives (2 - 3) / 1 = -1, and z = -3 gives (6 - 3)
	// / 3 = 1.
	real_t c = -(p_far + p_near) / (p_far - p_near);
	real_t d = (p_far * -2 * p_near) / (p_far - p_near);

	te[0] = x;
	te[1] = 0;
	te[2] = 0;
	te[3] = 0;
	te[4] = 0;
	te[5] = y;
	te[6] = 0;
	te[7] = 0;
	te[8] = a;
	te[9] = b;
	te[10] = c;
	te[11] = -1;
	te[12] = 0;
	te[13] = 0;
	te[14] = d;
	te[15] = 0;
}

void CameraMatrix::set_perspective(real_t p_fovy_degrees, real_t p_aspect, real_t p_z_near, real_t p_z_far, bool p_flip_fov) {
	if (p_flip_fov) {
		// Turns the horizontal angle into the vertical one used below: tan(v / 2) = tan(h / 2) /
		// aspect. 90 degrees at aspect 2 gives 2 · atan(0.5), about 53.13.
		real_t half_radians = real_t(double(p_fovy_degrees) * Math_PI / 180.0);
		p_fovy_degrees = real_t(::atan((1.0 / double(p_aspect)) * ::tan(double(half_radians) * 0.5)) * 2.0 * 180.0 / Math_PI);
	}
	real_t radians = real_t(double(p_fovy_degrees) * 0.5 * Math_PI / 180.0);
	real_t delta_z = p_z_far - p_z_near;
	real_t sine = Math::sin(radians);
	// These are the divisors below. Returning before set_identity keeps the previous matrix, and
	// nothing is reported.
	if ((delta_z == 0) || (sine == 0) || (p_aspect == 0)) {
		return;
	}
	real_t cotangent = Math::cos(radians) / sine;
	set_identity();
	matrix[0][0] = cotangent / p_aspect;
	matrix[1][1] = cotangent;
	matrix[2][2] = -(p_z_far + p_z_near) / delta_z;
	matrix[2][3] = -1;
	matrix[3][2] = -2 * p_z_near * p_z_far / delta_z;
	matrix[3][3] = 0;
}

void CameraMatrix::set_orthogonal(real_t p_left, real_t p_right, real_t p_bottom, real_t p_top, real_t p_znear, real_t p_zfar) {
	set_identity();
	matrix[0][0] = 2.0f / (p_right - p_left);
	matrix[3][0] = -((p_right + p_left) / (p_right - p_left));
	matrix[1][1] = 2.0f / (p_top - p_bottom);
	matrix[3][1] = -((p_top + p_bottom) / (p_top - p_bottom));
	matrix[2][2] = -2.0f / (p_zfar - p_znear);
	matrix[3][2] = -((p_zfar + p_znear) / (p_zfar - p_znear));
	matrix[3][3] = 1.0f;
}

void CameraMatrix::set_orthogonal(real_t p_size, real_t p_aspect, real_t p_znear, real_t p_zfar, bool p_flip_fov) {
	if (!p_flip_fov) {
		// From here p_size is the width in both cases, and the height is the width over the
		// aspect. Size 10 at aspect 2 gives 20 by 10, or 10 by 5 with p_flip_fov.
		p_size *= p_aspect;
	}
	set_orthogonal(-p_size / 2, +p_size / 2, -p_size / p_aspect / 2, +p_size / p_aspect / 2, p_znear, p_zfar);
}

Vector2 CameraMatrix::get_near_half_extents() const {
	const real_t *m = &matrix[0][0];
	Plane near_plane(m[3] + m[2], m[7] + m[6], m[11] + m[10], -m[15] - m[14]);
	near_plane.normalize();
	Plane right_plane(m[3] - m[0], m[7] - m[4], m[11] - m[8], -m[15] + m[12]);
	right_plane.normalize();
	Plane top_plane(m[3] - m[1], m[7] - m[5], m[11] - m[9], -m[15] + m[13]);
	top_plane.normalize();
	Vector3 res;
	near_plane.intersect_3(right_plane, top_plane, &res);
	return Vector2(res.x, res.y);
}

real_t CameraMatrix::get_z_far() const {
	const real_t *m = &matrix[0][0];
	Plane new_plane = Plane(m[3] - m[2], m[7] - m[6], m[11] - m[10], m[15] - m[14]);

	// Only the normal is flipped: n · p + d = 0 becomes -n · p = d, the form a Plane uses, so d is
	// the distance once normalized. With near 1 and far 3 the normal ends as (0, 0, -1) and d as
	// 3.
	new_plane.normal = -new_plane.normal;
	new_plane.normalize();

	return new_plane.d;
}

real_t CameraMatrix::get_z_near() const {
	const real_t *m = &matrix[0][0];
	const Vector3 n(m[3] + m[2], m[7] + m[6], m[11] + m[10]);
	const real_t len = n.length();
	if (len == 0) {
		return 0;
	}
	return (-m[15] - m[14]) / len;
}

real_t CameraMatrix::get_fov() const {
	const real_t *m = &matrix[0][0];
	Plane right_plane(m[3] - m[0], m[7] - m[4], m[11] - m[8], -m[15] + m[12]);
	right_plane.normalize();
	// Degrees in double precision, each half-angle rounded to float before it is added.
	const double to_degrees = 180.0 / 3.141592653589793;
	const real_t right = real_t(std::acos(double(std::fabs(right_plane.normal.x))) * to_degrees);
	// A centred frustum has equal half-angles, so one is doubled. With an offset on either axis
	// the left plane is measured too.
	if (m[8] == 0 && m[9] == 0) {
		return right * 2;
	}
	Plane left_plane(m[3] + m[0], m[7] + m[4], m[11] + m[8], m[15] + m[12]);
	left_plane.normalize();
	return real_t(std::acos(double(std::fabs(left_plane.normal.x))) * to_degrees) + right;
}

Vector<Plane> CameraMatrix::get_frustum_planes(const Transform &p_transform) const {
	// Each plane is the sum or difference of the last row and one other row; rows are
	// read with a stride of 4 through the column-major storage.
	const real_t *m = &matrix[0][0];

	// The entries must stay in the order of the Planes enum, because get_endpoints picks planes by
	// those constants.
	static const struct {
		int row;
		real_t sign;
	} plane_rows[6] = {
		{ 2, 1 }, // near: R3 + R2
		{ 2, -1 }, // far: R3 - R2
		{ 0, 1 }, // left: R3 + R0
		{ 1, -1 }, // top: R3 - R1
		{ 0, -1 }, // right: R3 - R0
		{ 1, 1 }, // bottom: R3 + R1
	};

	Vector<Plane> planes;
	for (int i = 0; i < 6; i++) {
		int r = plane_rows[i].row;
		real_t sign = plane_rows[i].sign;
		Plane new_plane;
		if (sign > 0) {
			new_plane = Plane(m[3] + m[r], m[7] + m[4 + r], m[11] + m[8 + r], m[15] + m[12 + r]);
		} else {
			new_plane = Plane(m[3] - m[r], m[7] - m[4 + r], m[11] - m[8 + r], m[15] - m[12 + r]);
		}
		new_plane.normal = -new_plane.normal;
		new_plane.normalize();
		planes.push_back(p_transform.xform(new_plane));
	}
	return planes;
}

bool CameraMatrix::get_endpoints(const Transform &p_transform, Vector3 *r_8points) const {
	ERR_FAIL_NULL_V(r_8points, false);
	// The identity transform keeps the planes in the matrix's own space; each finished corner is
	// transformed below instead.
	Vector<Plane> planes = get_frustum_planes(Transform());
	// Only an allocation failure, already reported, leaves fewer than six.
	ERR_FAIL_COND_V(planes.size() != 6, false);

	// far-left-top, far-left-bottom, far-right-top, far-right-bottom, then the same four
	// on the near plane.
	static const int intersections[8][3] = {
		{ PLANE_FAR, PLANE_LEFT, PLANE_TOP },
		{ PLANE_FAR, PLANE_LEFT, PLANE_BOTTOM },
		{ PLANE_FAR, PLANE_RIGHT, PLANE_TOP },
		{ PLANE_FAR, PLANE_RIGHT, PLANE_BOTTOM },
		{ PLANE_NEAR, PLANE_LEFT, PLANE_TOP },
		{ PLANE_NEAR, PLANE_LEFT, PLANE_BOTTOM },
		{ PLANE_NEAR, PLANE_RIGHT, PLANE_TOP },
		{ PLANE_NEAR, PLANE_RIGHT, PLANE_BOTTOM },
	};

	for (int i = 0; i < 8; i++) {
		Vector3 point;
		bool res = planes[intersections[i][0]].intersect_3(planes[intersections[i][1]], planes[intersections[i][2]], &point);
		ERR_FAIL_COND_V_AT(CAMERA_MATRIX_FILE, 281, !res, false);
		r_8points[i] = p_transform.xform(point);
	}

	return true;
}

CameraMatrix::CameraMatrix() {
	set_identity();
}
