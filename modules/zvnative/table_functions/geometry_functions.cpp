// The plane, rectangle, box, server handle and transform families. Records are the
// engine's own values used in place; every row computes on the caller's copies.
//
// Choices a library relies on, being the interface: a box's support point is the corner
// against the direction (the engine's own support query gives the one along it), and a
// box encloses another only with a strictly larger maximum, so no box encloses itself.

#include "modules/zvnative/table_functions/table_functions.h"

#include <cmath>

#include "core/error_macros.h"
#include "core/math/aabb.h"
#include "core/math/plane.h"
#include "core/math/quat.h"
#include "core/math/rect2.h"
#include "core/math/transform.h"
#include "core/math/transform_2d.h"
#include "core/resource.h"
#include "core/rid.h"

// The rows below read and write the caller's bytes directly as these engine types. If a size
// differed, they would run past the record or leave part of it unset, so a mismatch stops the
// build.
static_assert(sizeof(Plane) == sizeof(zarvo_plane), "a plane record holds the normal and d");
static_assert(sizeof(Rect2) == sizeof(zarvo_rect2), "a rectangle record holds position and size");
static_assert(sizeof(AABB) == sizeof(zarvo_aabb), "a box record holds position and size");
static_assert(sizeof(Transform) == sizeof(zarvo_transform), "a transform record holds basis and origin");
static_assert(sizeof(Transform2D) == sizeof(zarvo_transform2d), "a 2D transform record holds two axes and the origin");
// A handle record is exactly one pointer wide, because the handle rows store a bare address in it.
static_assert(sizeof(void *) == sizeof(zarvo_rid), "a handle record holds the server record's address");

namespace zvn_rows {

namespace {

// This accessor and those after it give a reference into the caller's record. Nothing is copied,
// so a write through a non-const one changes the caller's value at once.
const Vector2 &vec2(const zarvo_vector2 *p_self) {
	return as<Vector2>(p_self);
}
const Vector3 &vec3(const zarvo_vector3 *p_self) {
	return as<Vector3>(p_self);
}
const Plane &plane(const zarvo_plane *p_self) {
	return as<Plane>(p_self);
}
Plane &plane(zarvo_plane *p_self) {
	return as<Plane>(p_self);
}
const Rect2 &rect(const zarvo_rect2 *p_self) {
	return as<Rect2>(p_self);
}
Rect2 &rect(zarvo_rect2 *p_self) {
	return as<Rect2>(p_self);
}
const AABB &box(const zarvo_aabb *p_self) {
	return as<AABB>(p_self);
}
AABB &box(zarvo_aabb *p_self) {
	return as<AABB>(p_self);
}
const Transform &xf(const zarvo_transform *p_self) {
	return as<Transform>(p_self);
}
Transform &xf(zarvo_transform *p_self) {
	return as<Transform>(p_self);
}
const Transform2D &xf2(const zarvo_transform2d *p_self) {
	return as<Transform2D>(p_self);
}

// The record helpers turn a computed engine value into a record returned by value, leaving the
// inputs of the row untouched.
zarvo_vector2 vector2_record(const Vector2 &p_value) {
	return record_of<zarvo_vector2>(p_value);
}
zarvo_vector3 vector3_record(const Vector3 &p_value) {
	return record_of<zarvo_vector3>(p_value);
}
zarvo_plane plane_record(const Plane &p_value) {
	return record_of<zarvo_plane>(p_value);
}
zarvo_rect2 rect2_record(const Rect2 &p_value) {
	return record_of<zarvo_rect2>(p_value);
}
zarvo_aabb aabb_record(const AABB &p_value) {
	return record_of<zarvo_aabb>(p_value);
}
zarvo_basis basis_record(const Basis &p_value) {
	return record_of<zarvo_basis>(p_value);
}
zarvo_transform transform_record(const Transform &p_value) {
	return record_of<zarvo_transform>(p_value);
}
zarvo_transform2d transform2d_record(const Transform2D &p_value) {
	return record_of<zarvo_transform2d>(p_value);
}

// The zero test avoids a division by zero, which would fill the vector with NaN. looking_at
// depends on this when its directions coincide.
Vector3 unit_or_zero(const Vector3 &p_v) {
	const float l = p_v.length();
	return l == 0.0f ? Vector3() : p_v / l;
}

// The smallest rectangle holding every point given, starting from the first.
Rect2 rect_around(const Vector2 *p_points, int p_count) {
	// Needs at least one point, as the first is read without a check. Starting there and not from
	// an empty rectangle keeps the origin out: (5, 5) and (7, 8) give position (5, 5) and size (2,
	// 3).
	Rect2 r(p_points[0], Vector2());
	for (int i = 1; i < p_count; i++) {
		r = r.expand(p_points[i]);
	}
	return r;
}

// Takes off the origin, then multiplies by the transposed basis. That undoes the transform only
// when the basis is a pure rotation or mirroring. With a basis scaled by 2 and no origin, x = 4
// becomes 8, where a true inverse gives 2; affine_inverse handles scale.
Vector3 xform_inv(const Transform &p_t, const Vector3 &p_v) {
	const Vector3 v = p_v - p_t.origin;
	// basis[row][column]: each output component runs down one column, which is the transposed
	// product without building a second basis.
	return Vector3(p_t.basis[0][0] * v.x + p_t.basis[1][0] * v.y + p_t.basis[2][0] * v.z,
			p_t.basis[0][1] * v.x + p_t.basis[1][1] * v.y + p_t.basis[2][1] * v.z,
			p_t.basis[0][2] * v.x + p_t.basis[1][2] * v.y + p_t.basis[2][2] * v.z);
}

// A plane through the point normal * d moved by p_map: its new normal is the mapped
// normal direction, its new d that normal against the mapped point; a normal that maps to
// nothing gives the all-zero plane.
template <class F>
Plane mapped_plane(const Plane &p_plane, F p_map) {
	// For a unit normal this point lies on the plane. Example: normal (0, 1, 0) with d 2, moved up
	// by 3, maps (0, 2, 0) to (0, 5, 0), the normal stays (0, 1, 0), and the new d is 5.
	const Vector3 point = p_plane.normal * p_plane.d;
	const Vector3 mapped = p_map(point);
	// Mapping both ends and subtracting cancels the translation, so the direction is affected by
	// the basis alone.
	const Vector3 direction = p_map(point + p_plane.normal) - mapped;
	const float l = direction.length();
	if (l == 0.0f) {
		return Plane(0, 0, 0, 0);
	}
	const Vector3 normal = direction / l;
	return Plane(normal, normal.dot(mapped));
}

// Projects the offset from the origin onto each axis, which inverts xform2() only while the axes
// are of unit length and perpendicular.
Vector2 xform2_inv(const Transform2D &p_t, const Vector2 &p_v) {
	const Vector2 v = p_v - p_t.elements[2];
	return Vector2(v.dot(p_t.elements[0]), v.dot(p_t.elements[1]));
}

// elements[0] and elements[1] are the axes and elements[2] the origin. With axes (0, 1) and (-1,
// 0) and origin (10, 0), the point (2, 3) goes to (7, 2), and xform2_inv() brings it back to (2,
// 3).
Vector2 xform2(const Transform2D &p_t, const Vector2 &p_v) {
	return p_t.elements[0] * p_v.x + p_t.elements[1] * p_v.y + p_t.elements[2];
}

} // namespace

// ---- Planes ----

void zarvo_plane_new_with_reals(zarvo_plane *r_dest, zarvo_real p_a, zarvo_real p_b, zarvo_real p_c, zarvo_real p_d) {
	// In this family a plane is the set of points whose dot product with the normal equals d, so d
	// has the sign of the distance along the normal. The four numbers are stored without
	// normalizing.
	new (r_dest->_opaque) Plane(p_a, p_b, p_c, p_d);
}
void zarvo_plane_new_with_vectors(zarvo_plane *r_dest, const zarvo_vector3 *p_v1, const zarvo_vector3 *p_v2,
		const zarvo_vector3 *p_v3) {
	const Vector3 &a = vec3(p_v1);
	// The order of the points decides the side the normal faces. (0, 0, 0), (1, 0, 0), (0, 1, 0)
	// give (0, 0, -1); swapping the last two gives (0, 0, 1).
	Vector3 normal = (a - vec3(p_v3)).cross(a - vec3(p_v2));
	// Three points on one line have a zero cross product. It is left as it is instead of being
	// divided by zero, and the plane ends up all zero.
	if (normal.length_squared() != 0.0f) {
		normal = normal / normal.length();
	}
	new (r_dest->_opaque) Plane(normal, normal.dot(a));
}
void zarvo_plane_new_with_normal(zarvo_plane *r_dest, const zarvo_vector3 *p_normal, zarvo_real p_d) {
	new (r_dest->_opaque) Plane(vec3(p_normal), p_d);
}
zarvo_string zarvo_plane_as_string(const zarvo_plane *p_self) {
	return string_record(String(plane(p_self)));
}
// d is divided along with the normal, so the plane keeps the same points: normal (0, 2, 0) with d
// 4 becomes (0, 1, 0) with d 2.
zarvo_plane zarvo_plane_normalized(const zarvo_plane *p_self) {
	const Plane &p = plane(p_self);
	const float l = p.normal.length();
	if (l == 0.0f) {
		return plane_record(Plane(0, 0, 0, 0));
	}
	return plane_record(Plane(p.normal / l, p.d / l));
}
// For a unit normal this is the point of the plane nearest the origin; get_any_point returns the
// same one.
zarvo_vector3 zarvo_plane_center(const zarvo_plane *p_self) {
	const Plane &p = plane(p_self);
	return vector3_record(p.normal * p.d);
}
zarvo_vector3 zarvo_plane_get_any_point(const zarvo_plane *p_self) {
	const Plane &p = plane(p_self);
	return vector3_record(p.normal * p.d);
}
zarvo_bool zarvo_plane_is_point_over(const zarvo_plane *p_self, const zarvo_vector3 *p_point) {
	const Plane &p = plane(p_self);
	// Strict, so a point exactly on the plane is not over it.
	return p.normal.dot(vec3(p_point)) > p.d;
}
// Signed: positive on the side the normal faces, negative on the other. It is a true distance only
// for a unit normal; a normal of length 2 doubles it.
zarvo_real zarvo_plane_distance_to(const zarvo_plane *p_self, const zarvo_vector3 *p_point) {
	const Plane &p = plane(p_self);
	return p.normal.dot(vec3(p_point)) - p.d;
}
zarvo_bool zarvo_plane_has_point(const zarvo_plane *p_self, const zarvo_vector3 *p_point, zarvo_real p_epsilon) {
	const Plane &p = plane(p_self);
	// The tolerance is inclusive, so an epsilon of 0 still accepts a point that computes to
	// exactly d.
	return std::fabs(p.normal.dot(vec3(p_point)) - p.d) <= p_epsilon;
}
zarvo_vector3 zarvo_plane_project(const zarvo_plane *p_self, const zarvo_vector3 *p_point) {
	const Plane &p = plane(p_self);
	const Vector3 &v = vec3(p_point);
	// Steps back along the normal by the signed distance, which requires a unit normal. With
	// normal (0, 1, 0) and d 2, the point (3, 5, 1) has distance 3 and lands on (3, 2, 1).
	return vector3_record(v - p.normal * (p.normal.dot(v) - p.d));
}
zarvo_bool zarvo_plane_intersect_3(const zarvo_plane *p_self, zarvo_vector3 *r_dest, const zarvo_plane *p_b,
		const zarvo_plane *p_c) {
	const Plane &a = plane(p_self);
	const Plane &b = plane(p_b);
	const Plane &c = plane(p_c);
	// The triple product of the normals is zero when they do not span space, for instance when two
	// planes are parallel, and then no single common point exists. On false r_dest is left
	// unwritten.
	const float denom = a.normal.dot(b.normal.cross(c.normal));
	if (std::fabs(denom) < 1e-5f) {
		return false;
	}
	// Each d is weighted by the cross product of the other two normals. The planes x = 1, y = 2
	// and z = 3 have a triple product of 1 and give (1, 2, 3).
	const Vector3 point = (b.normal.cross(c.normal) * a.d + c.normal.cross(a.normal) * b.d +
								  a.normal.cross(b.normal) * c.d) /
			denom;
	new (r_dest->_opaque) Vector3(point);
	return true;
}
zarvo_bool zarvo_plane_intersects_ray(const zarvo_plane *p_self, zarvo_vector3 *r_dest, const zarvo_vector3 *p_from,
		const zarvo_vector3 *p_dir) {
	const Plane &p = plane(p_self);
	const Vector3 &from = vec3(p_from);
	const Vector3 &dir = vec3(p_dir);
	const float den = p.normal.dot(dir);
	// A ray almost parallel to the plane is a miss, even when it lies within the plane. r_dest is
	// written only on success.
	if (std::fabs(den) < 1e-5f) {
		return false;
	}
	// dist is the negated ray parameter, hence the -dist below. For the plane y = 0, from (0, 5,
	// 0) along (0, -1, 0), den is -1 and dist is -5, so the hit is 5 steps ahead at the origin.
	const float dist = (p.normal.dot(from) - p.d) / den;
	// A positive value means the plane lies behind the start. The small margin still accepts a
	// start that rounding has put just past the plane.
	if (dist > 1e-5f) {
		return false;
	}
	new (r_dest->_opaque) Vector3(from + dir * -dist);
	return true;
}
zarvo_bool zarvo_plane_intersects_segment(const zarvo_plane *p_self, zarvo_vector3 *r_dest, const zarvo_vector3 *p_begin,
		const zarvo_vector3 *p_end) {
	const Plane &p = plane(p_self);
	const Vector3 &begin = vec3(p_begin);
	// Points from the end to the begin, so dist runs from 0 at the begin to 1 at the end. With
	// heights 5 and -3 against the plane y = 1, den is 8, dist is 4 / 8 = 0.5, and the hit is at
	// height 5 - 4 = 1.
	const Vector3 segment = begin - vec3(p_end);
	const float den = p.normal.dot(segment);
	if (std::fabs(den) < 1e-5f) {
		return false;
	}
	const float dist = (p.normal.dot(begin) - p.d) / den;
	// The margin at both ends lets a segment that just touches the plane with an end point count
	// as a hit.
	if (dist < -1e-5f || dist > 1.0f + 1e-5f) {
		return false;
	}
	new (r_dest->_opaque) Vector3(begin + segment * -dist);
	return true;
}
// Changing all four signs keeps the same points but swaps which side counts as over.
zarvo_plane zarvo_plane_operator_negate(const zarvo_plane *p_self) {
	const Plane &p = plane(p_self);
	return plane_record(Plane(-p.normal.x, -p.normal.y, -p.normal.z, -p.d));
}
// Compares exactly, without a tolerance. A plane and its negation cover the same points and still
// compare unequal.
zarvo_bool zarvo_plane_operator_equal(const zarvo_plane *p_self, const zarvo_plane *p_b) {
	const Plane &a = plane(p_self);
	const Plane &b = plane(p_b);
	return a.normal.x == b.normal.x && a.normal.y == b.normal.y && a.normal.z == b.normal.z && a.d == b.d;
}
void zarvo_plane_set_normal(zarvo_plane *p_self, const zarvo_vector3 *p_normal) {
	// d stays as it was and the normal is not made unit length, so the plane turns about the
	// origin at the old d.
	plane(p_self).normal = vec3(p_normal);
}
zarvo_vector3 zarvo_plane_get_normal(const zarvo_plane *p_self) {
	return vector3_record(plane(p_self).normal);
}
zarvo_real zarvo_plane_get_d(const zarvo_plane *p_self) {
	return plane(p_self).d;
}
void zarvo_plane_set_d(zarvo_plane *p_self, zarvo_real p_d) {
	plane(p_self).d = p_d;
}

// ---- Rectangles ----

void zarvo_rect2_new_with_position_and_size(zarvo_rect2 *r_dest, const zarvo_vector2 *p_pos, const zarvo_vector2 *p_size) {
	new (r_dest->_opaque) Rect2(vec2(p_pos), vec2(p_size));
}
void zarvo_rect2_new(zarvo_rect2 *r_dest, zarvo_real p_x, zarvo_real p_y, zarvo_real p_width, zarvo_real p_height) {
	new (r_dest->_opaque) Rect2(p_x, p_y, p_width, p_height);
}
zarvo_real zarvo_rect2_get_area(const zarvo_rect2 *p_self) {
	const Rect2 &r = rect(p_self);
	// Signs are not corrected: a size of (-2, 3) gives -6, and two negative sides give a positive
	// area. The abs row makes the size positive first.
	return r.size.x * r.size.y;
}
namespace {
// True only when the insides overlap. Rectangles that merely share an edge do not intersect: x
// from 0 to 2 and x from 2 to 4 are already apart by the >= test.
bool rects_intersect(const Rect2 &p_a, const Rect2 &p_b) {
	return !(p_a.position.x >= p_b.position.x + p_b.size.x || p_b.position.x >= p_a.position.x + p_a.size.x ||
			p_a.position.y >= p_b.position.y + p_b.size.y || p_b.position.y >= p_a.position.y + p_a.size.y);
}
} // namespace
zarvo_bool zarvo_rect2_intersects(const zarvo_rect2 *p_self, const zarvo_rect2 *p_b) {
	return rects_intersect(rect(p_self), rect(p_b));
}
zarvo_bool zarvo_rect2_encloses(const zarvo_rect2 *p_self, const zarvo_rect2 *p_b) {
	const Rect2 &a = rect(p_self);
	const Rect2 &b = rect(p_b);
	// Edges may coincide, so a rectangle encloses itself, unlike a box.
	return b.position.x >= a.position.x && b.position.y >= a.position.y &&
			b.position.x + b.size.x <= a.position.x + a.size.x && b.position.y + b.size.y <= a.position.y + a.size.y;
}
zarvo_bool zarvo_rect2_has_no_area(const zarvo_rect2 *p_self) {
	const Rect2 &r = rect(p_self);
	// One flat or negative side is enough.
	return r.size.x <= 0.0f || r.size.y <= 0.0f;
}
zarvo_rect2 zarvo_rect2_clip(const zarvo_rect2 *p_self, const zarvo_rect2 *p_b) {
	const Rect2 &a = rect(p_self);
	const Rect2 &b = rect(p_b);
	// Apart or only touching gives the default rectangle, not a flat one at the shared edge. Past
	// this test both sides of the result are positive.
	if (!rects_intersect(a, b)) {
		return rect2_record(Rect2());
	}
	// The overlap starts at the larger minimum and ends at the smaller maximum: (0, 0) size (4, 4)
	// with (2, 1) size (5, 2) runs from (2, 1) to (4, 3), so its size is (2, 2).
	const Vector2 from(MAX(a.position.x, b.position.x), MAX(a.position.y, b.position.y));
	const Vector2 to(MIN(a.position.x + a.size.x, b.position.x + b.size.x), MIN(a.position.y + a.size.y, b.position.y + b.size.y));
	return rect2_record(Rect2(from, to - from));
}
zarvo_rect2 zarvo_rect2_merge(const zarvo_rect2 *p_self, const zarvo_rect2 *p_b) {
	const Rect2 &a = rect(p_self);
	const Rect2 &b = rect(p_b);
	// The result also covers any gap between the two rectangles, and an empty one still pulls the
	// result to its position.
	const Vector2 from(MIN(a.position.x, b.position.x), MIN(a.position.y, b.position.y));
	const Vector2 to(MAX(a.position.x + a.size.x, b.position.x + b.size.x), MAX(a.position.y + a.size.y, b.position.y + b.size.y));
	return rect2_record(Rect2(from, to - from));
}
zarvo_bool zarvo_rect2_has_point(const zarvo_rect2 *p_self, const zarvo_vector2 *p_point) {
	const Rect2 &r = rect(p_self);
	const Vector2 &p = vec2(p_point);
	// The minimum edges belong to the rectangle and the maximum edges do not, so of two rectangles
	// side by side only one holds a point on their common edge.
	return p.x >= r.position.x && p.y >= r.position.y && p.x < r.position.x + r.size.x && p.y < r.position.y + r.size.y;
}
zarvo_rect2 zarvo_rect2_grow(const zarvo_rect2 *p_self, zarvo_real p_by) {
	const Rect2 &r = rect(p_self);
	// The size takes the growth twice because both sides move: position (2, 2) size (4, 4) grown
	// by 1 gives (1, 1) and (6, 6). A negative amount shrinks and can make the size negative, as
	// nothing is clamped.
	return rect2_record(Rect2(r.position.x - p_by, r.position.y - p_by, r.size.x + p_by * 2.0f, r.size.y + p_by * 2.0f));
}
zarvo_rect2 zarvo_rect2_expand(const zarvo_rect2 *p_self, const zarvo_vector2 *p_to) {
	const Rect2 &r = rect(p_self);
	const Vector2 &p = vec2(p_to);
	// A point already inside changes nothing. One outside moves only the edges it lies beyond.
	const Vector2 from(MIN(r.position.x, p.x), MIN(r.position.y, p.y));
	const Vector2 to(MAX(r.position.x + r.size.x, p.x), MAX(r.position.y + r.size.y, p.y));
	return rect2_record(Rect2(from, to - from));
}
// Exact comparison of the four numbers, so two rectangles covering the same area with opposite
// size signs are not equal.
zarvo_bool zarvo_rect2_operator_equal(const zarvo_rect2 *p_self, const zarvo_rect2 *p_b) {
	const Rect2 &a = rect(p_self);
	const Rect2 &b = rect(p_b);
	return a.position.x == b.position.x && a.position.y == b.position.y && a.size.x == b.size.x && a.size.y == b.size.y;
}
zarvo_vector2 zarvo_rect2_get_position(const zarvo_rect2 *p_self) {
	return vector2_record(rect(p_self).position);
}
zarvo_vector2 zarvo_rect2_get_size(const zarvo_rect2 *p_self) {
	return vector2_record(rect(p_self).size);
}
void zarvo_rect2_set_position(zarvo_rect2 *p_self, const zarvo_vector2 *p_pos) {
	rect(p_self).position = vec2(p_pos);
}
void zarvo_rect2_set_size(zarvo_rect2 *p_self, const zarvo_vector2 *p_size) {
	rect(p_self).size = vec2(p_size);
}
zarvo_rect2 zarvo_rect2_grow_individual(const zarvo_rect2 *p_self, zarvo_real p_left, zarvo_real p_top, zarvo_real p_right,
		zarvo_real p_bottom) {
	const Rect2 &r = rect(p_self);
	// Only the left and top amounts move the position, but the size takes both amounts of its
	// axis, which keeps the opposite edge in place apart from its own growth.
	return rect2_record(Rect2(r.position.x - p_left, r.position.y - p_top, r.size.x + p_left + p_right,
			r.size.y + p_top + p_bottom));
}
zarvo_rect2 zarvo_rect2_grow_margin(const zarvo_rect2 *p_self, zarvo_int p_margin, zarvo_real p_by) {
	Rect2 r = rect(p_self);
	// 0 and 1 move the minimum edge in x and y, so the position shifts and the size makes up for
	// it; 2 and 3 move the maximum edge and need only the size. Another number returns the
	// rectangle unchanged.
	switch (p_margin) {
		case 0:
			r.position.x -= p_by;
			r.size.x += p_by;
			break;
		case 1:
			r.position.y -= p_by;
			r.size.y += p_by;
			break;
		case 2:
			r.size.x += p_by;
			break;
		case 3:
			r.size.y += p_by;
			break;
		default:
			break;
	}
	return rect2_record(r);
}
zarvo_rect2 zarvo_rect2_abs(const zarvo_rect2 *p_self) {
	const Rect2 &r = rect(p_self);
	// A negative side moves the position to the true minimum: position (5, 5) with size (-3, 2)
	// becomes (2, 5) with size (3, 2).
	return rect2_record(Rect2(r.position.x + MIN(r.size.x, 0.0f), r.position.y + MIN(r.size.y, 0.0f), std::fabs(r.size.x),
			std::fabs(r.size.y)));
}

// ---- Boxes ----

void zarvo_aabb_new(zarvo_aabb *r_dest, const zarvo_vector3 *p_pos, const zarvo_vector3 *p_size) {
	new (r_dest->_opaque) AABB(vec3(p_pos), vec3(p_size));
}
zarvo_vector3 zarvo_aabb_get_position(const zarvo_aabb *p_self) {
	return vector3_record(box(p_self).position);
}
void zarvo_aabb_set_position(zarvo_aabb *p_self, const zarvo_vector3 *p_pos) {
	box(p_self).position = vec3(p_pos);
}
zarvo_vector3 zarvo_aabb_get_size(const zarvo_aabb *p_self) {
	return vector3_record(box(p_self).size);
}
void zarvo_aabb_set_size(zarvo_aabb *p_self, const zarvo_vector3 *p_size) {
	box(p_self).size = vec3(p_size);
}
zarvo_string zarvo_aabb_as_string(const zarvo_aabb *p_self) {
	return string_record(String(box(p_self)));
}
// The product of all three sides, that is, the volume.
zarvo_real zarvo_aabb_get_area(const zarvo_aabb *p_self) {
	const Vector3 &s = box(p_self).size;
	return s.x * s.y * s.z;
}
zarvo_bool zarvo_aabb_has_no_area(const zarvo_aabb *p_self) {
	const Vector3 &s = box(p_self).size;
	// One flat axis is enough here, while has_no_surface needs all three. A size of (2, 3, 0) has
	// no area but does have a surface.
	return s.x <= 0.0f || s.y <= 0.0f || s.z <= 0.0f;
}
zarvo_bool zarvo_aabb_has_no_surface(const zarvo_aabb *p_self) {
	const Vector3 &s = box(p_self).size;
	return s.x <= 0.0f && s.y <= 0.0f && s.z <= 0.0f;
}
zarvo_bool zarvo_aabb_intersects(const zarvo_aabb *p_self, const zarvo_aabb *p_with) {
	const AABB &a = box(p_self);
	const AABB &b = box(p_with);
	for (int i = 0; i < 3; i++) {
		// One axis on which the boxes are apart settles it. Touching faces count as apart.
		if (a.position[i] >= b.position[i] + b.size[i] || b.position[i] >= a.position[i] + a.size[i]) {
			return false;
		}
	}
	return true;
}
zarvo_bool zarvo_aabb_encloses(const zarvo_aabb *p_self, const zarvo_aabb *p_with) {
	return box(p_self).encloses(box(p_with));
}
zarvo_aabb zarvo_aabb_merge(const zarvo_aabb *p_self, const zarvo_aabb *p_with) {
	const AABB &a = box(p_self);
	const AABB &b = box(p_with);
	Vector3 from, to;
	for (int i = 0; i < 3; i++) {
		// Works on the two extreme corners axis by axis; the size is taken from their difference
		// at the end.
		from[i] = MIN(a.position[i], b.position[i]);
		to[i] = MAX(a.position[i] + a.size[i], b.position[i] + b.size[i]);
	}
	return aabb_record(AABB(from, to - from));
}
zarvo_aabb zarvo_aabb_intersection(const zarvo_aabb *p_self, const zarvo_aabb *p_with) {
	const AABB &a = box(p_self);
	const AABB &b = box(p_with);
	Vector3 from, to;
	for (int i = 0; i < 3; i++) {
		const float a_max = a.position[i] + a.size[i];
		const float b_max = b.position[i] + b.size[i];
		// Strict, unlike the intersects row: boxes that only touch give a flat box. With x from 0
		// to 2 and from 2 to 5 the result starts at 2 with size 0 on that axis, while truly
		// separate boxes give AABB().
		if (a.position[i] > b_max || b.position[i] > a_max) {
			return aabb_record(AABB());
		}
		from[i] = MAX(a.position[i], b.position[i]);
		to[i] = MIN(a_max, b_max);
	}
	return aabb_record(AABB(from, to - from));
}
zarvo_bool zarvo_aabb_intersects_plane(const zarvo_aabb *p_self, const zarvo_plane *p_plane) {
	const AABB &b = box(p_self);
	const Plane &p = plane(p_plane);
	bool over = false;
	bool under = false;
	for (int i = 0; i < 8; i++) {
		// The bits of i pick a corner: 4 takes the maximum in x, 2 in y and 1 in z. So 5 is
		// maximum x, minimum y, maximum z.
		const Vector3 corner((i & 4) ? b.position.x + b.size.x : b.position.x, (i & 2) ? b.position.y + b.size.y : b.position.y,
				(i & 1) ? b.position.z + b.size.z : b.position.z);
		// A corner exactly on the plane counts as under. A box standing on the plane with the rest
		// above it therefore intersects, while one hanging below with only its top face on the
		// plane does not.
		if (p.normal.dot(corner) - p.d > 0.0f) {
			over = true;
		} else {
			under = true;
		}
	}
	return over && under;
}
zarvo_bool zarvo_aabb_intersects_segment(const zarvo_aabb *p_self, const zarvo_vector3 *p_from, const zarvo_vector3 *p_to) {
	return box(p_self).intersects_segment(vec3(p_from), vec3(p_to));
}
zarvo_bool zarvo_aabb_has_point(const zarvo_aabb *p_self, const zarvo_vector3 *p_point) {
	const AABB &b = box(p_self);
	const Vector3 &p = vec3(p_point);
	for (int i = 0; i < 3; i++) {
		// All faces belong to the box, the maximum ones too, unlike a rectangle, whose far edges
		// are outside.
		if (p[i] < b.position[i] || p[i] > b.position[i] + b.size[i]) {
			return false;
		}
	}
	return true;
}
zarvo_vector3 zarvo_aabb_get_support(const zarvo_aabb *p_self, const zarvo_vector3 *p_dir) {
	const AABB &b = box(p_self);
	const Vector3 &dir = vec3(p_dir);
	const Vector3 half = b.size * 0.5f;
	const Vector3 center = b.position + half;
	Vector3 support;
	for (int i = 0; i < 3; i++) {
		// A positive direction takes the minimum side of the axis; a negative or zero one takes
		// the maximum side. A box at the origin with size (2, 2, 2) and direction (1, 0, -1) gives
		// (0, 2, 2).
		support[i] = center[i] + (dir[i] > 0.0f ? -half[i] : half[i]);
	}
	return vector3_record(support);
}
namespace {
// On ties the lower axis wins, because z and y must be strictly longer to be chosen: a cube
// answers 0, and (1, 3, 3) answers 1.
int longest_axis(const Vector3 &p_size) {
	if (p_size.z > MAX(p_size.x, p_size.y)) {
		return 2;
	}
	return p_size.x < p_size.y ? 1 : 0;
}
// Ties go to the lower axis here too, so a cube has axis 0 as both its longest and its shortest.
int shortest_axis(const Vector3 &p_size) {
	if (p_size.z < MIN(p_size.x, p_size.y)) {
		return 2;
	}
	return p_size.x > p_size.y ? 1 : 0;
}
Vector3 unit_axis(int p_axis) {
	Vector3 v;
	// p_axis must be 0, 1 or 2, which is all that the two functions above return.
	v[p_axis] = 1.0f;
	return v;
}
} // namespace
zarvo_vector3 zarvo_aabb_get_longest_axis(const zarvo_aabb *p_self) {
	return vector3_record(unit_axis(longest_axis(box(p_self).size)));
}
zarvo_int zarvo_aabb_get_longest_axis_index(const zarvo_aabb *p_self) {
	return longest_axis(box(p_self).size);
}
zarvo_real zarvo_aabb_get_longest_axis_size(const zarvo_aabb *p_self) {
	const Vector3 &s = box(p_self).size;
	return s[longest_axis(s)];
}
zarvo_vector3 zarvo_aabb_get_shortest_axis(const zarvo_aabb *p_self) {
	return vector3_record(unit_axis(shortest_axis(box(p_self).size)));
}
zarvo_int zarvo_aabb_get_shortest_axis_index(const zarvo_aabb *p_self) {
	return shortest_axis(box(p_self).size);
}
zarvo_real zarvo_aabb_get_shortest_axis_size(const zarvo_aabb *p_self) {
	const Vector3 &s = box(p_self).size;
	return s[shortest_axis(s)];
}
zarvo_aabb zarvo_aabb_expand(const zarvo_aabb *p_self, const zarvo_vector3 *p_to) {
	const AABB &b = box(p_self);
	const Vector3 &p = vec3(p_to);
	Vector3 from, to;
	for (int i = 0; i < 3; i++) {
		// A point inside leaves the box as it is; a point outside moves only the faces it lies
		// beyond.
		from[i] = MIN(b.position[i], p[i]);
		to[i] = MAX(b.position[i] + b.size[i], p[i]);
	}
	return aabb_record(AABB(from, to - from));
}
zarvo_aabb zarvo_aabb_grow(const zarvo_aabb *p_self, zarvo_real p_by) {
	const AABB &b = box(p_self);
	// The position moves by p_by and the size grows by twice that, so the center stays put. A
	// negative amount shrinks the box without any clamp at zero.
	return aabb_record(AABB(b.position - Vector3(p_by, p_by, p_by), b.size + Vector3(p_by, p_by, p_by) * 2.0f));
}
zarvo_vector3 zarvo_aabb_get_endpoint(const zarvo_aabb *p_self, zarvo_int p_idx) {
	// The cast covers negative indices with the same test, since -1 becomes 4294967295.
	if (uint32_t(p_idx) > 7) {
		report_error("get_endpoint", "./core/math/aabb.h", 207, "Method failed. Returning: Vector3()");
		return vector3_record(Vector3());
	}
	const AABB &b = box(p_self);
	// Same bit order as the corners in the plane test: index 0 is the position itself, 7 the
	// opposite corner, and 6 has maximum x and y with minimum z.
	return vector3_record(Vector3((p_idx & 4) ? b.position.x + b.size.x : b.position.x,
			(p_idx & 2) ? b.position.y + b.size.y : b.position.y, (p_idx & 1) ? b.position.z + b.size.z : b.position.z));
}
zarvo_bool zarvo_aabb_operator_equal(const zarvo_aabb *p_self, const zarvo_aabb *p_b) {
	const AABB &a = box(p_self);
	const AABB &b = box(p_b);
	return a.position.x == b.position.x && a.position.y == b.position.y && a.position.z == b.position.z &&
			a.size.x == b.size.x && a.size.y == b.size.y && a.size.z == b.size.z;
}

// ---- Server handles ----
// A handle record is the address of the server's record, not owned.

void zarvo_rid_new(zarvo_rid *r_dest) {
	// A null address is the empty handle.
	new (r_dest->_opaque) const void *(nullptr);
}
// The id of a live record; a stale or made-up address is never read and gives 0.
zarvo_int zarvo_rid_get_id(const zarvo_rid *p_self) {
	return zarvo_int(RID_OwnerBase::find_handle(as<const void *>(p_self)).get_id());
}
void zarvo_rid_new_with_resource(zarvo_rid *r_dest, const zarvo_object *p_from) {
	// A null object, or one that is not a resource, gives the same empty handle as zarvo_rid_new,
	// not an error.
	const Resource *resource = p_from ? Object::cast_to<Resource>(static_cast<const Object *>(p_from)) : nullptr;
	const void *address = resource ? resource->get_rid().get_data() : nullptr;
	new (r_dest->_opaque) const void *(address);
}
zarvo_bool zarvo_rid_operator_equal(const zarvo_rid *p_self, const zarvo_rid *p_b) {
	// Compares only the stored addresses and reads no server record, so it works on stale handles
	// too; two empty handles are equal.
	return as<const void *>(p_self) == as<const void *>(p_b);
}
zarvo_bool zarvo_rid_operator_less(const zarvo_rid *p_self, const zarvo_rid *p_b) {
	// Compared as integers because the language leaves the order of unrelated pointers
	// unspecified. The order is usable for sorting and says nothing about the age of the records.
	return uintptr_t(as<const void *>(p_self)) < uintptr_t(as<const void *>(p_b));
}

// ---- 3D transforms ----

void zarvo_transform_new_with_axis_origin(zarvo_transform *r_dest, const zarvo_vector3 *p_x_axis, const zarvo_vector3 *p_y_axis,
		const zarvo_vector3 *p_z_axis, const zarvo_vector3 *p_origin) {
	const Vector3 &x = vec3(p_x_axis);
	const Vector3 &y = vec3(p_y_axis);
	const Vector3 &z = vec3(p_z_axis);
	// The basis takes its numbers row by row while the axes are its columns, so the first row
	// collects the x components of all three axes.
	new (r_dest->_opaque) Transform(Basis(x.x, y.x, z.x, x.y, y.y, z.y, x.z, y.z, z.z), vec3(p_origin));
}
void zarvo_transform_new(zarvo_transform *r_dest, const zarvo_basis *p_basis, const zarvo_vector3 *p_origin) {
	new (r_dest->_opaque) Transform(as<Basis>(p_basis), vec3(p_origin));
}
// The rotation of the quaternion, whatever its length, placed at the origin given.
void zarvo_transform_new_with_quat(zarvo_transform *r_dest, const zarvo_quat *p_quat, const zarvo_vector3 *p_origin) {
	new (r_dest->_opaque) Transform(Basis(as<Quat>(p_quat)), vec3(p_origin));
}
zarvo_basis zarvo_transform_get_basis(const zarvo_transform *p_self) {
	return basis_record(xf(p_self).basis);
}
void zarvo_transform_set_basis(zarvo_transform *p_self, const zarvo_basis *p_v) {
	xf(p_self).basis = as<Basis>(p_v);
}
zarvo_vector3 zarvo_transform_get_origin(const zarvo_transform *p_self) {
	return vector3_record(xf(p_self).origin);
}
void zarvo_transform_set_origin(zarvo_transform *p_self, const zarvo_vector3 *p_v) {
	xf(p_self).origin = vec3(p_v);
}
zarvo_string zarvo_transform_as_string(const zarvo_transform *p_self) {
	return string_record(String(xf(p_self)));
}
zarvo_transform zarvo_transform_inverse(const zarvo_transform *p_self) {
	const Transform &t = xf(p_self);
	// The transpose inverts the basis only when it is a pure rotation or mirroring. A scaled or
	// skewed transform needs affine_inverse.
	const Basis b = t.basis.transposed();
	// The origin must go through the inverted basis before it is negated, so that applying both
	// transforms cancels out. Without rotation, origin (1, 2, 3) simply becomes (-1, -2, -3).
	return transform_record(Transform(b, -b.xform(t.origin)));
}
zarvo_transform zarvo_transform_affine_inverse(const zarvo_transform *p_self) {
	const Transform &t = xf(p_self);
	const Basis &m = t.basis;
	// The determinant, expanded along the first row. It must not be zero, as the next line divides
	// by it: a basis that flattens space has no inverse, and the caller has to rule that out.
	const float det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) + m[0][1] * (m[1][2] * m[2][0] - m[1][0] * m[2][2]) +
			m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
	const float s = 1.0f / det;
	// The matrix of cofactors, transposed and divided by the determinant. For a uniform scale of 2
	// the determinant is 8 and the first entry is 4 / 8 = 0.5.
	const Basis inv((m[1][1] * m[2][2] - m[1][2] * m[2][1]) * s, (m[0][2] * m[2][1] - m[0][1] * m[2][2]) * s,
			(m[0][1] * m[1][2] - m[0][2] * m[1][1]) * s, (m[1][2] * m[2][0] - m[1][0] * m[2][2]) * s,
			(m[0][0] * m[2][2] - m[0][2] * m[2][0]) * s, (m[0][2] * m[1][0] - m[0][0] * m[1][2]) * s,
			(m[1][0] * m[2][1] - m[1][1] * m[2][0]) * s, (m[0][1] * m[2][0] - m[0][0] * m[2][1]) * s,
			(m[0][0] * m[1][1] - m[0][1] * m[1][0]) * s);
	return transform_record(Transform(inv, -inv.xform(t.origin)));
}
zarvo_transform zarvo_transform_orthonormalized(const zarvo_transform *p_self) {
	const Transform &t = xf(p_self);
	// Scale and skew are removed from the basis; the origin stays as it was.
	return transform_record(Transform(t.basis.orthonormalized(), t.origin));
}
zarvo_transform zarvo_transform_rotated(const zarvo_transform *p_self, const zarvo_vector3 *p_axis, zarvo_real p_phi) {
	const Transform &t = xf(p_self);
	const Basis r(vec3(p_axis), p_phi);
	// The rotation is applied after the transform, so the origin swings around the parent's origin
	// too: half a turn about z takes origin (1, 0, 0) to (-1, 0, 0).
	return transform_record(Transform(r * t.basis, r.xform(t.origin)));
}
zarvo_transform zarvo_transform_scaled(const zarvo_transform *p_self, const zarvo_vector3 *p_scale) {
	const Transform &t = xf(p_self);
	const Vector3 &s = vec3(p_scale);
	// Scaling the rows applies the scale after the transform, along the parent's axes. The origin
	// has to follow: scale (2, 1, 1) takes origin (3, 4, 5) to (6, 4, 5).
	return transform_record(Transform(Basis(t.basis[0] * s.x, t.basis[1] * s.y, t.basis[2] * s.z),
			Vector3(t.origin.x * s.x, t.origin.y * s.y, t.origin.z * s.z)));
}
zarvo_transform zarvo_transform_translated(const zarvo_transform *p_self, const zarvo_vector3 *p_offset) {
	const Transform &t = xf(p_self);
	// The offset is measured along the transform's own axes, so with a basis scaled by 2 an offset
	// of (1, 0, 0) moves the origin by 2.
	return transform_record(Transform(t.basis, t.origin + t.basis.xform(vec3(p_offset))));
}
zarvo_transform zarvo_transform_looking_at(const zarvo_transform *p_self, const zarvo_vector3 *p_target, const zarvo_vector3 *p_up) {
	const Transform &t = xf(p_self);
	// The z axis points away from the target, so the transform faces it along negative z. From (0,
	// 0, 5) towards the origin with up (0, 1, 0), the axes come out as plain x, y and z.
	const Vector3 z = unit_or_zero(t.origin - vec3(p_target));
	// When up runs along the view direction the cross product is zero, and x and y both become
	// zero vectors, so the caller should choose an up that is not parallel to it.
	const Vector3 x = unit_or_zero(vec3(p_up).cross(z));
	const Vector3 y = unit_or_zero(z.cross(x));
	// Only the origin is taken from the old transform; its rotation and scale are replaced.
	return transform_record(Transform(Basis(x.x, y.x, z.x, x.y, y.y, z.y, x.z, y.z, z.z), t.origin));
}
zarvo_plane zarvo_transform_xform_plane(const zarvo_transform *p_self, const zarvo_plane *p_v) {
	const Transform &t = xf(p_self);
	return plane_record(mapped_plane(plane(p_v), [&t](const Vector3 &p_point) { return t.basis.xform(p_point) + t.origin; }));
}
zarvo_plane zarvo_transform_xform_inv_plane(const zarvo_transform *p_self, const zarvo_plane *p_v) {
	const Transform &t = xf(p_self);
	// Relies on xform_inv(), so the basis has to be free of scale and skew for this to undo
	// xform_plane.
	return plane_record(mapped_plane(plane(p_v), [&t](const Vector3 &p_point) { return xform_inv(t, p_point); }));
}
void zarvo_transform_new_identity(zarvo_transform *r_dest) {
	new (r_dest->_opaque) Transform();
}
zarvo_bool zarvo_transform_operator_equal(const zarvo_transform *p_self, const zarvo_transform *p_b) {
	const Transform &a = xf(p_self);
	const Transform &b = xf(p_b);
	return a.basis == b.basis && a.origin == b.origin;
}
zarvo_transform zarvo_transform_operator_multiply(const zarvo_transform *p_self, const zarvo_transform *p_b) {
	const Transform &a = xf(p_self);
	const Transform &b = xf(p_b);
	// The product applies p_b first and then p_self: the origin of p_b passes through the whole of
	// p_self, and swapping the two generally gives another result.
	return transform_record(Transform(a.basis * b.basis, a.basis.xform(b.origin) + a.origin));
}
zarvo_vector3 zarvo_transform_xform_vector3(const zarvo_transform *p_self, const zarvo_vector3 *p_v) {
	const Transform &t = xf(p_self);
	return vector3_record(t.basis.xform(vec3(p_v)) + t.origin);
}
zarvo_vector3 zarvo_transform_xform_inv_vector3(const zarvo_transform *p_self, const zarvo_vector3 *p_v) {
	return vector3_record(xform_inv(xf(p_self), vec3(p_v)));
}
zarvo_aabb zarvo_transform_xform_aabb(const zarvo_transform *p_self, const zarvo_aabb *p_v) {
	const Transform &t = xf(p_self);
	const AABB &b = box(p_v);
	const Vector3 box_min = b.position;
	const Vector3 box_max = b.position + b.size;
	// Builds the bounds without visiting eight corners: each output axis starts at the origin,
	// then adds the smaller and the larger product of every input axis. With a basis entry of -1
	// and a range from 0 to 2, the products 0 and -2 add -2 to the minimum and 0 to the maximum.
	Vector3 min = t.origin;
	Vector3 max = t.origin;
	for (int i = 0; i < 3; i++) {
		for (int j = 0; j < 3; j++) {
			const float e = t.basis[i][j] * box_min[j];
			const float f = t.basis[i][j] * box_max[j];
			min[i] += MIN(e, f);
			max[i] += MAX(e, f);
		}
	}
	return aabb_record(AABB(min, max - min));
}
zarvo_aabb zarvo_transform_xform_inv_aabb(const zarvo_transform *p_self, const zarvo_aabb *p_v) {
	const Transform &t = xf(p_self);
	const AABB &b = box(p_v);
	// Starts as a point at corner 0, which is why the loop begins at 1. Starting from a default
	// box would stretch the result to include the origin.
	AABB result(xform_inv(t, b.position), Vector3());
	for (int i = 1; i < 8; i++) {
		const Vector3 corner((i & 4) ? b.position.x + b.size.x : b.position.x, (i & 2) ? b.position.y + b.size.y : b.position.y,
				(i & 1) ? b.position.z + b.size.z : b.position.z);
		result.expand_to(xform_inv(t, corner));
	}
	return aabb_record(result);
}

// ---- 2D transforms ----

void zarvo_transform2d_new(zarvo_transform2d *r_dest, zarvo_real p_rot, const zarvo_vector2 *p_pos) {
	const float c = std::cos(p_rot);
	const float s = std::sin(p_rot);
	const Vector2 &o = vec2(p_pos);
	// The numbers go in axis by axis: (c, s) is the x axis and (-s, c) the y axis. A quarter turn
	// gives about (0, 1) and (-1, 0).
	new (r_dest->_opaque) Transform2D(c, s, -s, c, o.x, o.y);
}
void zarvo_transform2d_new_with_axis_origin(zarvo_transform2d *r_dest, const zarvo_vector2 *p_x_axis, const zarvo_vector2 *p_y_axis,
		const zarvo_vector2 *p_origin) {
	Transform2D *t = new (r_dest->_opaque) Transform2D();
	t->elements[0] = vec2(p_x_axis);
	t->elements[1] = vec2(p_y_axis);
	t->elements[2] = vec2(p_origin);
}
zarvo_transform2d zarvo_transform2d_inverse(const zarvo_transform2d *p_self) {
	const Transform2D &t = xf2(p_self);
	Transform2D r;
	// The two axes are transposed, which inverts them only when they are perpendicular and of unit
	// length.
	r.elements[0] = Vector2(t.elements[0].x, t.elements[1].x);
	r.elements[1] = Vector2(t.elements[0].y, t.elements[1].y);
	const Vector2 &o = t.elements[2];
	// Maps the old origin through the inverted axes and negates it, so the axes have to be set
	// before this line.
	r.elements[2] = -(r.elements[0] * o.x + r.elements[1] * o.y);
	return transform2d_record(r);
}
zarvo_transform2d zarvo_transform2d_affine_inverse(const zarvo_transform2d *p_self) {
	const Transform2D &t = xf2(p_self);
	const Vector2 &x = t.elements[0];
	const Vector2 &y = t.elements[1];
	// Must not be zero: axes on one line cannot be inverted, and the next line divides by this
	// value.
	const float det = x.x * y.y - x.y * y.x;
	const float s = 1.0f / det;
	Transform2D r;
	// Axes (2, 0) and (0, 4) have determinant 8 and become (0.5, 0) and (0, 0.25), so scale is
	// undone, unlike in the plain inverse.
	r.elements[0] = Vector2(y.y * s, -x.y * s);
	r.elements[1] = Vector2(-y.x * s, x.x * s);
	const Vector2 &o = t.elements[2];
	r.elements[2] = -(r.elements[0] * o.x + r.elements[1] * o.y);
	return transform2d_record(r);
}
zarvo_real zarvo_transform2d_get_rotation(const zarvo_transform2d *p_self) {
	const Transform2D &t = xf2(p_self);
	// The angle of the x axis alone, in radians; the y axis plays no part, so a mirrored or skewed
	// transform gives the same answer.
	return std::atan2(t.elements[0].y, t.elements[0].x);
}
zarvo_vector2 zarvo_transform2d_get_origin(const zarvo_transform2d *p_self) {
	return vector2_record(xf2(p_self).elements[2]);
}
zarvo_vector2 zarvo_transform2d_get_scale(const zarvo_transform2d *p_self) {
	const Transform2D &t = xf2(p_self);
	const float det = t.elements[0].x * t.elements[1].y - t.elements[0].y * t.elements[1].x;
	// Mirroring is reported as a negative y scale: axes (2, 0) and (0, -3) have determinant -6 and
	// give (2, -3). When the axes are on one line the sign is 0, and the y scale is 0 whatever the
	// length of the y axis.
	const float sign = det < 0.0f ? -1.0f : (det > 0.0f ? 1.0f : 0.0f);
	return vector2_record(Vector2(t.elements[0].length(), sign * t.elements[1].length()));
}
zarvo_transform2d zarvo_transform2d_orthonormalized(const zarvo_transform2d *p_self) {
	Transform2D t = xf2(p_self);
	// x and y refer into the local copy t, so the steps below change the returned transform and
	// not the caller's.
	Vector2 &x = t.elements[0];
	Vector2 &y = t.elements[1];
	const float xl = x.length();
	if (xl != 0.0f) {
		x = x / xl;
	}
	// Takes away the part of y that lies along x, which is right only after x has unit length.
	// Axes (2, 0) and (1, 3) first give x = (1, 0), then y = (0, 3), which is finally shortened to
	// (0, 1).
	y = y - x * x.dot(y);
	const float yl = y.length();
	if (yl != 0.0f) {
		y = y / yl;
	}
	return transform2d_record(t);
}
zarvo_transform2d zarvo_transform2d_rotated(const zarvo_transform2d *p_self, zarvo_real p_phi) {
	Transform2D t = xf2(p_self);
	const float c = std::cos(p_phi);
	const float s = std::sin(p_phi);
	// All three elements are turned, the origin included, so the transform rotates about the
	// parent's origin and not about its own.
	for (int i = 0; i < 3; i++) {
		// Copied first, because both new components need the old x and y.
		const Vector2 v = t.elements[i];
		t.elements[i] = Vector2(c * v.x - s * v.y, s * v.x + c * v.y);
	}
	return transform2d_record(t);
}
zarvo_transform2d zarvo_transform2d_scaled(const zarvo_transform2d *p_self, const zarvo_vector2 *p_scale) {
	Transform2D t = xf2(p_self);
	const Vector2 &s = vec2(p_scale);
	// The origin is scaled with the axes, since the scale is applied after the transform, along
	// the parent's axes.
	for (int i = 0; i < 3; i++) {
		t.elements[i] = Vector2(t.elements[i].x * s.x, t.elements[i].y * s.y);
	}
	return transform2d_record(t);
}
zarvo_transform2d zarvo_transform2d_translated(const zarvo_transform2d *p_self, const zarvo_vector2 *p_offset) {
	Transform2D t = xf2(p_self);
	const Vector2 &o = vec2(p_offset);
	// The offset runs along the transform's own axes, as in the 3D row, so its effect depends on
	// their rotation and length.
	t.elements[2] = t.elements[2] + t.elements[0] * o.x + t.elements[1] * o.y;
	return transform2d_record(t);
}
zarvo_vector2 zarvo_transform2d_xform_vector2(const zarvo_transform2d *p_self, const zarvo_vector2 *p_v) {
	return vector2_record(xform2(xf2(p_self), vec2(p_v)));
}
zarvo_vector2 zarvo_transform2d_xform_inv_vector2(const zarvo_transform2d *p_self, const zarvo_vector2 *p_v) {
	return vector2_record(xform2_inv(xf2(p_self), vec2(p_v)));
}
zarvo_vector2 zarvo_transform2d_basis_xform_vector2(const zarvo_transform2d *p_self, const zarvo_vector2 *p_v) {
	const Transform2D &t = xf2(p_self);
	const Vector2 &v = vec2(p_v);
	// Leaves the origin out, which suits directions and sizes: moving the transform does not
	// change the result.
	return vector2_record(t.elements[0] * v.x + t.elements[1] * v.y);
}
zarvo_vector2 zarvo_transform2d_basis_xform_inv_vector2(const zarvo_transform2d *p_self, const zarvo_vector2 *p_v) {
	const Transform2D &t = xf2(p_self);
	const Vector2 &v = vec2(p_v);
	// The reverse of basis_xform only for perpendicular axes of unit length; with an axis of
	// length 2 the component grows where it should shrink back to match.
	return vector2_record(Vector2(v.dot(t.elements[0]), v.dot(t.elements[1])));
}
zarvo_transform2d zarvo_transform2d_interpolate_with(const zarvo_transform2d *p_self, const zarvo_transform2d *p_m,
		zarvo_real p_c) {
	return transform2d_record(xf2(p_self).interpolate_with(xf2(p_m), p_c));
}
zarvo_bool zarvo_transform2d_operator_equal(const zarvo_transform2d *p_self, const zarvo_transform2d *p_b) {
	const Transform2D &a = xf2(p_self);
	const Transform2D &b = xf2(p_b);
	return a.elements[0] == b.elements[0] && a.elements[1] == b.elements[1] && a.elements[2] == b.elements[2];
}
zarvo_transform2d zarvo_transform2d_operator_multiply(const zarvo_transform2d *p_self, const zarvo_transform2d *p_b) {
	const Transform2D &a = xf2(p_self);
	const Transform2D &b = xf2(p_b);
	Transform2D r;
	// The origin of p_b is a point and goes through the full map, while the axes below are
	// directions and must not pick up the origin of p_self.
	r.elements[2] = xform2(a, b.elements[2]);
	for (int i = 0; i < 2; i++) {
		r.elements[i] = a.elements[0] * b.elements[i].x + a.elements[1] * b.elements[i].y;
	}
	return transform2d_record(r);
}
void zarvo_transform2d_new_identity(zarvo_transform2d *r_dest) {
	new (r_dest->_opaque) Transform2D();
}
zarvo_rect2 zarvo_transform2d_xform_rect2(const zarvo_transform2d *p_self, const zarvo_rect2 *p_v) {
	const Transform2D &t = xf2(p_self);
	const Rect2 &r = rect(p_v);
	// All four corners are needed, as after a rotation any of them may be the extreme one. A unit
	// square turned a quarter has corners (0, 0), (0, 1), (-1, 0) and (-1, 1), so the result is at
	// (-1, 0) with size (1, 1).
	const Vector2 corners[4] = { xform2(t, r.position), xform2(t, r.position + Vector2(r.size.x, 0)),
		xform2(t, r.position + Vector2(0, r.size.y)), xform2(t, r.position + r.size) };
	return rect2_record(rect_around(corners, 4));
}
zarvo_rect2 zarvo_transform2d_xform_inv_rect2(const zarvo_transform2d *p_self, const zarvo_rect2 *p_v) {
	const Transform2D &t = xf2(p_self);
	const Rect2 &r = rect(p_v);
	// Each corner goes back through xform2_inv(), so the axes must be perpendicular and of unit
	// length. Even then, after a rotation the result is the rectangle around the corners, which
	// can be larger than the one first mapped.
	const Vector2 corners[4] = { xform2_inv(t, r.position), xform2_inv(t, r.position + Vector2(r.size.x, 0)),
		xform2_inv(t, r.position + Vector2(0, r.size.y)), xform2_inv(t, r.position + r.size) };
	return rect2_record(rect_around(corners, 4));
}

} // namespace zvn_rows
