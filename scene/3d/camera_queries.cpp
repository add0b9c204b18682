// The geometric queries of Camera: between viewport pixels and world points, rays and
// planes. Each uses the projection of the camera's fields and the viewport's size, kept from
// the last query while none of them changes; the server camera is never asked.

#include <cstring>

#include "core/error_macros.h"
#include "scene/3d/camera.h"
#include "scene/main/viewport.h"

namespace {

// The viewport position the way the viewport shows it: the global canvas transform, then
// the stretch.
_FORCE_INLINE_ Vector2 to_viewport_pixels(const Viewport *p_viewport, const Vector2 &p_pos) {
	return (p_viewport->get_stretch_transform() * p_viewport->get_global_canvas_transform()).xform(p_pos);
}

// A zero-length input comes back as zero instead of dividing into NaNs, so the zero that a failed
// project_local_ray_normal returns passes through project_ray_normal unchanged.
Vector3 normalized_or_zero(const Vector3 &p_v) {
	const real_t length = p_v.length();
	return length == 0 ? Vector3() : p_v / length;
}

// Keys are compared bit for bit: 0 and -0 differ (they can give different results), and a
// NaN never matches anything but the same NaN. The differences of all fields are gathered
// into one word, tested once.
_FORCE_INLINE_ uint32_t bits(float p_value) {
	uint32_t b;
	// Copying the bytes reads the float's representation without the undefined behaviour of a
	// pointer cast.
	memcpy(&b, &p_value, sizeof(b));
	return b;
}

_FORCE_INLINE_ uint32_t bit_difference(float p_a, float p_b) {
	// Zero only for identical bits: 0 against -0 leaves the sign bit set, although == calls them
	// equal.
	return bits(p_a) ^ bits(p_b);
}

_FORCE_INLINE_ uint32_t bit_difference(const Transform &p_a, const Transform &p_b) {
	uint32_t d = 0;
	for (int i = 0; i < 3; i++) {
		for (int j = 0; j < 3; j++) {
			d |= bit_difference(p_a.basis.elements[i][j], p_b.basis.elements[i][j]);
		}
		d |= bit_difference(p_a.origin[i], p_b.origin[i]);
	}
	return d;
}

} // namespace

CameraMatrix Camera::_make_matrix(bool p_orthogonal, const Size2 &p_size, float p_near) const {
	CameraMatrix cm;
	// The queries reject a zero viewport size before they ask for a matrix, since this divides by
	// the height.
	const real_t aspect = p_size.x / p_size.y;
	if (p_orthogonal) {
		cm.set_orthogonal(size, aspect, p_near, far, keep_aspect == KEEP_WIDTH);
	} else {
		cm.set_perspective(fov, aspect, p_near, far, keep_aspect == KEEP_WIDTH);
	}
	return cm;
}

// Inline: every query asks for the matrix, and nearly always finds it kept.
_FORCE_INLINE_ const CameraMatrix &Camera::_matrix(bool p_orthogonal, const Size2 &p_size, float p_near) const {
	const MatrixCache &c = matrix_cache;
	const MatrixKey &k = c.key;
	// Every camera field that _make_matrix reads needs a place in the key, both here and in
	// _rebuild_matrix; with one left out, changing that field would still return the old matrix.
	const uint32_t difference = uint32_t(k.orthogonal != p_orthogonal) | uint32_t(k.keep_aspect != keep_aspect) |
			bit_difference(k.viewport_size.x, p_size.x) | bit_difference(k.viewport_size.y, p_size.y) |
			bit_difference(k.near, p_near) | bit_difference(k.far, far) | bit_difference(k.fov, fov) |
			bit_difference(k.size, size);
	// The flag covers the first call, when the key holds defaults that no matrix was built from.
	if (unlikely(!c.valid || difference != 0)) {
		_rebuild_matrix(p_orthogonal, p_size, p_near);
	}
	// The reference is to the cache itself, so a later call with other values overwrites what the
	// caller holds.
	return c.matrix;
}

void Camera::_rebuild_matrix(bool p_orthogonal, const Size2 &p_size, float p_near) const {
	MatrixCache &c = matrix_cache;
	c.key.orthogonal = p_orthogonal;
	c.key.viewport_size = p_size;
	c.key.near = p_near;
	c.key.far = far;
	c.key.fov = fov;
	c.key.size = size;
	c.key.keep_aspect = keep_aspect;
	c.matrix = _make_matrix(p_orthogonal, p_size, p_near);
	// The half extents belong to the replaced matrix; leaving the flag set would pair them with
	// the new one.
	c.has_half_extents = false;
	c.valid = true;
}

Vector2 Camera::_near_half_extents(bool p_orthogonal, const Size2 &p_size, float p_near) const {
	// This must come before the flag is read, because a rebuild clears it.
	const CameraMatrix &cm = _matrix(p_orthogonal, p_size, p_near);
	if (!matrix_cache.has_half_extents) {
		matrix_cache.near_half_extents = cm.get_near_half_extents();
		matrix_cache.has_half_extents = true;
	}
	return matrix_cache.near_half_extents;
}

Transform Camera::get_camera_transform() const {
	const Transform global = get_global_transform();
	TransformCache &c = transform_cache;
	const uint32_t difference = bit_difference(c.global, global) | bit_difference(c.h_offset, h_offset) |
			bit_difference(c.v_offset, v_offset);
	if (unlikely(!c.valid || difference != 0)) {
		// Orthonormalizing drops the node's scale, so an h_offset of 2 moves the view 2 world
		// units even under a scale of 3, and unproject_position can invert the basis with
		// xform_inv.
		Transform tr = global.orthonormalized();
		tr.origin += tr.basis.get_axis(0) * h_offset + tr.basis.get_axis(1) * v_offset;
		c.global = global;
		c.h_offset = h_offset;
		c.v_offset = v_offset;
		c.camera = tr;
		c.valid = true;
	}
	return c.camera;
}

Vector3 Camera::project_local_ray_normal(const Point2 &p_pos) const {
	ERR_FAIL_COND_V(!is_inside_tree(), Vector3());
	const Viewport *viewport = get_viewport();
	const Size2 viewport_size = viewport->get_size();
	// A zero size would divide into infinities; the query has no answer then.
	ERR_FAIL_COND_V(viewport_size.x == 0 || viewport_size.y == 0, Vector3());
	const Vector2 cpos = to_viewport_pixels(viewport, p_pos);
	if (projection == PROJECTION_ORTHOGONAL) {
		return Vector3(0, 0, -1);
	}
	const Vector2 he = _near_half_extents(false, viewport_size, near);
	// Pixels map to -1..1 across the near plane, with y flipped because pixel rows grow downwards.
	// In an 800x600 viewport, (600, 150) gives 0.5 and 0.5, halfway from the centre to the right
	// and top edges.
	const Vector3 ray(real_t(((cpos.x / viewport_size.x) * 2.0 - 1.0) * he.x),
			real_t(((1.0 - cpos.y / viewport_size.y) * 2.0 - 1.0) * he.y), -near);
	return normalized_or_zero(ray);
}

Vector3 Camera::project_ray_normal(const Point2 &p_pos) const {
	const Vector3 ray = project_local_ray_normal(p_pos);
	// Only the basis applies: a direction turns with the camera but does not move with its origin.
	return normalized_or_zero(get_camera_transform().basis.xform(ray));
}

Vector3 Camera::project_ray_origin(const Point2 &p_pos) const {
	ERR_FAIL_COND_V(!is_inside_tree(), Vector3());
	const Viewport *viewport = get_viewport();
	const Size2 viewport_size = viewport->get_size();
	ERR_FAIL_COND_V(viewport_size.y == 0, Vector3());
	ERR_FAIL_COND_V(viewport_size.x == 0, Vector3());
	if (projection == PROJECTION_PERSPECTIVE) {
		return get_camera_transform().origin;
	}
	const Vector2 cpos = to_viewport_pixels(viewport, p_pos);
	const real_t u = cpos.x / viewport_size.x;
	const real_t v = cpos.y / viewport_size.y;
	const real_t aspect = viewport_size.x / viewport_size.y;
	real_t width;
	real_t height;
	// The kept side measures size and the other follows from the aspect. With size 10 in a
	// 1600x800 viewport, KEEP_WIDTH gives 10x5 and KEEP_HEIGHT gives 20x10.
	if (keep_aspect == KEEP_WIDTH) {
		width = size;
		height = size / aspect;
	} else {
		width = size * aspect;
		height = size;
	}
	const Vector3 local(real_t(u * width - width * 0.5), real_t((1.0 - v) * height - height * 0.5), -near);
	return get_camera_transform().xform(local);
}

Vector3 Camera::project_position(const Point2 &p_point, float p_z_depth) const {
	ERR_FAIL_COND_V(!is_inside_tree(), Vector3());
	// At depth 0 a perspective view shrinks to a point, so the pixel no longer matters; an
	// orthogonal view keeps its full extent there and goes on.
	if (p_z_depth == 0 && projection != PROJECTION_ORTHOGONAL) {
		return get_global_transform().origin;
	}
	const Size2 viewport_size = get_viewport()->get_visible_rect().size;
	ERR_FAIL_COND_V(viewport_size.x == 0 || viewport_size.y == 0, Vector3());
	// The depth stands in for the near distance, which makes the near half extents those of the
	// view at that depth. It is part of the matrix key, so calls with changing depths rebuild the
	// matrix each time.
	const Vector2 he = _near_half_extents(projection == PROJECTION_ORTHOGONAL, viewport_size, p_z_depth);
	const Vector3 local(real_t(((p_point.x / viewport_size.x) * 2.0 - 1.0) * he.x),
			real_t(((1.0 - p_point.y / viewport_size.y) * 2.0 - 1.0) * he.y), -p_z_depth);
	return get_camera_transform().xform(local);
}

Point2 Camera::unproject_position(const Vector3 &p_pos) const {
	ERR_FAIL_COND_V(!is_inside_tree(), Vector2());
	const Size2 viewport_size = get_viewport()->get_visible_rect().size;
	ERR_FAIL_COND_V(viewport_size.x == 0 || viewport_size.y == 0, Vector2());
	const CameraMatrix &cm = _matrix(projection == PROJECTION_ORTHOGONAL, viewport_size, near);
	const Transform tr = get_camera_transform();
	const Vector3 local = tr.basis.xform_inv(p_pos - tr.origin);
	// The plane serves as a four-component vector: the point with w = 1 goes in, and d comes out
	// as the w to divide by.
	const Plane p = cm.xform4(Plane(local, 1));
	// A point in the camera's own plane has no position on the screen.
	ERR_FAIL_COND_V(p.d == 0, Vector2());
	// From -1..1 back to pixels, y flipped: 0.5 across an 800 wide viewport is 0.75 * 800 = 600. A
	// point behind a perspective camera has a negative d and still gets a position, mirrored, so
	// callers need is_position_behind to tell it apart.
	return Vector2(real_t(((p.normal.x / p.d) * 0.5 + 0.5) * viewport_size.x),
			real_t(((-p.normal.y / p.d) * 0.5 + 0.5) * viewport_size.y));
}

bool Camera::is_position_behind(const Vector3 &p_pos) const {
	const Transform t = get_global_transform();
	const Vector3 forward = normalized_or_zero(-t.basis.get_axis(2));
	// The limit is the near distance, not the camera's own plane: with near at 0.1, a point 0.05
	// ahead counts as behind.
	return forward.dot(p_pos - t.origin) < near;
}

Vector<Plane> Camera::get_frustum() const {
	ERR_FAIL_COND_V(!is_inside_world(), Vector<Plane>());
	const Size2 viewport_size = get_viewport()->get_visible_rect().size;
	ERR_FAIL_COND_V(viewport_size.x == 0 || viewport_size.y == 0, Vector<Plane>());
	const CameraMatrix &cm = _matrix(projection != PROJECTION_PERSPECTIVE, viewport_size, near);
	// Passing the camera transform puts the planes in world space.
	return cm.get_frustum_planes(get_camera_transform());
}

Vector<Vector3> Camera::get_near_plane_points() const {
	ERR_FAIL_COND_V(!is_inside_tree(), Vector<Vector3>());
	const Size2 viewport_size = get_viewport()->get_visible_rect().size;
	ERR_FAIL_COND_V(viewport_size.x == 0 || viewport_size.y == 0, Vector<Vector3>());
	const CameraMatrix &cm = _matrix(projection == PROJECTION_ORTHOGONAL, viewport_size, near);
	Vector3 endpoints[8];
	// The identity transform leaves the corners in camera space.
	cm.get_endpoints(Transform(), endpoints);
	Vector<Vector3> points;
	points.push_back(Vector3());
	// The far corners fill the first four entries and the near ones the last four.
	for (int i = 4; i < 8; i++) {
		points.push_back(endpoints[i]);
	}
	return points;
}
