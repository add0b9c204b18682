#ifndef ZARVO_CAMERA_MATRIX_H
#define ZARVO_CAMERA_MATRIX_H

// A 4x4 projection matrix stored column by column: matrix[c][r] is column c, row r, so
// float k of the 16 is column k / 4, row k % 4. A point (x, y, z, 1) maps to clip space
// as column 0 · x + column 1 · y + column 2 · z + column 3.

#include "core/math/plane.h"
#include "core/math/vector2.h"

class Transform;
template <class T>
class Vector;

struct CameraMatrix {
	// Frustum plane indices, in the order get_frustum_planes returns them.
	enum Planes {
		PLANE_NEAR,
		PLANE_FAR,
		PLANE_LEFT,
		PLANE_TOP,
		PLANE_RIGHT,
		PLANE_BOTTOM,
	};

	real_t matrix[4][4];

	void set_identity();
	void set_zero();

	// Off-centre perspective projection from the six bounds of the frustum. Inverted
	// bounds are reported and leave the matrix unchanged.
	void set_frustum(real_t p_left, real_t p_right, real_t p_bottom, real_t p_top, real_t p_near, real_t p_far);

	// Perspective from a vertical field of view in degrees (horizontal with p_flip_fov).
	// A zero depth, aspect or field of view leaves the matrix unchanged.
	void set_perspective(real_t p_fovy_degrees, real_t p_aspect, real_t p_z_near, real_t p_z_far, bool p_flip_fov = false);
	// The orthographic box of the six bounds; equal bounds give infinities.
	void set_orthogonal(real_t p_left, real_t p_right, real_t p_bottom, real_t p_top, real_t p_znear, real_t p_zfar);
	// A box p_size high (wide with p_flip_fov) at the aspect given.
	void set_orthogonal(real_t p_size, real_t p_aspect, real_t p_znear, real_t p_zfar, bool p_flip_fov = false);
	// Half width and half height of the view at the near plane; (0, 0) when its planes
	// do not meet in a point.
	Vector2 get_near_half_extents() const;

	// The matrix applied to the homogeneous point (x, y, z, w), given as a plane's normal
	// and d, without the division by w. Inline: the screen queries call it per point.
	Plane xform4(const Plane &p_vec4) const {
		const real_t in[4] = { p_vec4.normal.x, p_vec4.normal.y, p_vec4.normal.z, p_vec4.d };
		real_t out[4];
		for (int r = 0; r < 4; r++) {
			out[r] = matrix[0][r] * in[0] + matrix[1][r] * in[1] + matrix[2][r] * in[2] + matrix[3][r] * in[3];
		}
		return Plane(out[0], out[1], out[2], out[3]);
	}

	// Distance of the far clipping plane.
	real_t get_z_far() const;
	// Distance of the near clipping plane; 0 when the near plane has no normal.
	real_t get_z_near() const;
	// The horizontal field of view in degrees: both half-angles added when the frustum
	// is off-centre.
	real_t get_fov() const;

	// The six frustum planes, normals pointing out, carried into the space of p_transform.
	Vector<Plane> get_frustum_planes(const Transform &p_transform) const;
	// The eight corners of the frustum: far left-top, left-bottom, right-top,
	// right-bottom, then the same on the near plane. False (reported) when the planes do
	// not meet in a corner; the corners found before stay written.
	bool get_endpoints(const Transform &p_transform, Vector3 *r_8points) const;

	CameraMatrix();
};

#endif // ZARVO_CAMERA_MATRIX_H
