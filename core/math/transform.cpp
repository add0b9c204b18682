#include "core/math/transform.h"

#include "core/math/math_text.h"
#include "core/ustring.h"

Plane Transform::xform(const Plane &p_plane) const {
	Vector3 point = p_plane.normal * p_plane.d;
	Vector3 point_dir = point + p_plane.normal;
	point = xform(point);
	point_dir = xform(point_dir);

	Vector3 normal = point_dir - point;
	normal.normalize();
	real_t d = normal.dot(point);

	return Plane(normal, d);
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
