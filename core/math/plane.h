#ifndef ZARVO_PLANE_H
#define ZARVO_PLANE_H

// A plane: normal (Vector3) then d, 16 bytes. The points p with normal · p = d lie on
// it; for a unit normal d is the signed distance of the plane from the origin.

#include "core/math/vector3.h"

class String;

class Plane {
public:
	Vector3 normal;
	real_t d;

	_FORCE_INLINE_ real_t distance_to(const Vector3 &p_point) const { return normal.dot(p_point) - d; }

	// Divides normal and d by the normal's length; a zero normal makes the whole plane 0.
	void normalize();
	Plane normalized() const {
		Plane p = *this;
		p.normalize();
		return p;
	}

	// Whether this plane and two others meet in exactly one point. The point is written
	// only then, and only when r_result is given.
	bool intersect_3(const Plane &p_plane1, const Plane &p_plane2, Vector3 *r_result = nullptr) const;
	// Whether the segment crosses the plane (end points included, with a small margin).
	// r_intersection is written on success. A segment parallel to the plane never
	// crosses it, even when it lies in it.
	bool intersects_segment(const Vector3 &p_begin, const Vector3 &p_end, Vector3 *r_intersection) const;

	// The point n · d, on the plane when the normal has unit length.
	_FORCE_INLINE_ Vector3 center() const { return normal * d; }
	_FORCE_INLINE_ Vector3 get_any_point() const { return normal * d; }
	// A point on the plane is not over it.
	_FORCE_INLINE_ bool is_point_over(const Vector3 &p_point) const { return normal.dot(p_point) > d; }
	// Within p_epsilon of the plane, bounds included.
	bool has_point(const Vector3 &p_point, real_t p_epsilon = CMP_EPSILON) const;
	// The foot of p_point on the plane for a unit normal.
	Vector3 project(const Vector3 &p_point) const;
	bool is_equal_approx(const Plane &p_plane) const;
	// Whether the ray from p_from along p_dir meets the plane ahead of its start (with a
	// small margin behind it); r_intersection is written on success. A parallel ray never
	// meets it.
	bool intersects_ray(const Vector3 &p_from, const Vector3 &p_dir, Vector3 *r_intersection) const;

	_FORCE_INLINE_ bool operator==(const Plane &p_plane) const { return normal == p_plane.normal && d == p_plane.d; }
	_FORCE_INLINE_ bool operator!=(const Plane &p_plane) const { return normal != p_plane.normal || d != p_plane.d; }

	// The normal text, ", ", then d.
	operator String() const;

	constexpr Plane() :
			d(0) {}
	constexpr Plane(real_t p_a, real_t p_b, real_t p_c, real_t p_d) :
			normal(p_a, p_b, p_c), d(p_d) {}
	constexpr Plane(const Vector3 &p_normal, real_t p_d) :
			normal(p_normal), d(p_d) {}
};

#endif // ZARVO_PLANE_H
