#include "core/math/transform.h"

#include "core/math/math_text.h"
#include "core/ustring.h"

// A plane under the linear map p_linear followed by a move: the mapped point n · d stays
// on it, and the normal goes through the cofactor matrix, which is the inverse transpose
// scaled by the determinant. Its sign is taken out so that the side a point lies on is
// kept; a flattening map (determinant 0) still gives the plane it maps onto.
static Plane map_plane(const Basis &p_linear, const Vector3 &p_point, const Vector3 &p_normal) {
	const Basis &m = p_linear;
	const Basis cofactors(
			m[1][1] * m[2][2] - m[1][2] * m[2][1], m[1][2] * m[2][0] - m[1][0] * m[2][2], m[1][0] * m[2][1] - m[1][1] * m[2][0],
			m[0][2] * m[2][1] - m[0][1] * m[2][2], m[0][0] * m[2][2] - m[0][2] * m[2][0], m[0][1] * m[2][0] - m[0][0] * m[2][1],
			m[0][1] * m[1][2] - m[0][2] * m[1][1], m[0][2] * m[1][0] - m[0][0] * m[1][2], m[0][0] * m[1][1] - m[0][1] * m[1][0]);
	Vector3 normal = cofactors.xform(p_normal);
	if (m.determinant() < 0) {
		normal = -normal;
	}
	normal.normalize();
	if (normal == Vector3()) {
		return Plane();
	}
	return Plane(normal, normal.dot(p_point));
}

Plane Transform::xform(const Plane &p_plane) const {
	return map_plane(basis, xform(p_plane.normal * p_plane.d), p_plane.normal);
}

Plane Transform::xform_inv(const Plane &p_plane) const {
	return map_plane(basis.transposed(), xform_inv(p_plane.normal * p_plane.d), p_plane.normal);
}

AABB Transform::xform(const AABB &p_aabb) const {
	// Per axis, the smallest and largest sums over the basis row: the box of the eight
	// mapped corners without mapping them one by one.
	const Vector3 min = p_aabb.position;
	const Vector3 max = p_aabb.position + p_aabb.size;
	Vector3 tmin, tmax;
	for (int i = 0; i < 3; i++) {
		tmin[i] = tmax[i] = origin[i];
		for (int j = 0; j < 3; j++) {
			const real_t e = basis[i][j] * min[j];
			const real_t f = basis[i][j] * max[j];
			if (e < f) {
				tmin[i] += e;
				tmax[i] += f;
			} else {
				tmin[i] += f;
				tmax[i] += e;
			}
		}
	}
	return AABB(tmin, tmax - tmin);
}

AABB Transform::xform_inv(const AABB &p_aabb) const {
	const Vector3 &p = p_aabb.position;
	const Vector3 &s = p_aabb.size;
	const Vector3 vertices[8] = {
		Vector3(p.x + s.x, p.y + s.y, p.z + s.z),
		Vector3(p.x + s.x, p.y + s.y, p.z),
		Vector3(p.x + s.x, p.y, p.z + s.z),
		Vector3(p.x + s.x, p.y, p.z),
		Vector3(p.x, p.y + s.y, p.z + s.z),
		Vector3(p.x, p.y + s.y, p.z),
		Vector3(p.x, p.y, p.z + s.z),
		Vector3(p.x, p.y, p.z),
	};
	AABB result;
	result.position = xform_inv(vertices[0]);
	for (int i = 1; i < 8; i++) {
		result.expand_to(xform_inv(vertices[i]));
	}
	return result;
}

void Transform::invert() {
	basis.transpose();
	origin = basis.xform(-origin);
}

Transform Transform::rotated(const Vector3 &p_axis, real_t p_phi) const {
	return Transform(Basis(p_axis, p_phi), Vector3()) * (*this);
}

Transform Transform::scaled(const Vector3 &p_scale) const {
	Transform t = *this;
	t.basis.scale(p_scale);
	t.origin = t.origin * p_scale;
	return t;
}

Transform Transform::translated(const Vector3 &p_offset) const {
	Transform t = *this;
	t.origin = basis.xform(p_offset) + origin;
	return t;
}

Transform Transform::looking_at(const Vector3 &p_target, const Vector3 &p_up) const {
	Vector3 z = origin - p_target;
	z.normalize();
	Vector3 x = p_up.cross(z);
	Vector3 y = z.cross(x);
	x.normalize();
	y.normalize();

	Transform t;
	t.basis.set_axis(0, x);
	t.basis.set_axis(1, y);
	t.basis.set_axis(2, z);
	t.origin = origin;
	return t;
}

void Transform::affine_invert() {
	basis.invert();
	origin = basis.xform(-origin);
}

Transform Transform::interpolate_with(const Transform &p_transform, real_t p_c) const {
	Vector3 src_scale = basis.get_scale();
	Quat src_rot = basis.get_rotation_quat();
	Vector3 src_loc = origin;

	Vector3 dst_scale = p_transform.basis.get_scale();
	Quat dst_rot = p_transform.basis.get_rotation_quat();
	Vector3 dst_loc = p_transform.origin;

	Transform interp;
	interp.basis.set_quat_scale(src_rot.slerp(dst_rot, p_c).normalized(), src_scale.linear_interpolate(dst_scale, p_c));
	interp.origin = src_loc.linear_interpolate(dst_loc, p_c);
	return interp;
}

void Transform::operator*=(const Transform &p_transform) {
	// The origin first, while the basis is still the old one.
	origin = xform(p_transform.origin);
	basis *= p_transform.basis;
}

bool Transform::operator==(const Transform &p_transform) const {
	return basis == p_transform.basis && origin == p_transform.origin;
}

bool Transform::is_equal_approx(const Transform &p_transform) const {
	return basis.is_equal_approx(p_transform.basis) && origin.is_equal_approx(p_transform.origin);
}

Transform::operator String() const {
	return String(basis) + " - " + String(origin);
}
