#ifndef ZARVO_AABB_H
#define ZARVO_AABB_H

// An axis-aligned box: position (the minimum corner) then size, both Vector3, 24 bytes.
// The box spans position to position + size.

#include "core/math/vector3.h"

class Plane;
class String;

class AABB {
public:
	Vector3 position;
	Vector3 size;

	_FORCE_INLINE_ Vector3 get_end() const { return position + size; }

	// Whether the segment from p_from to p_to touches the box (bounds inclusive). On a
	// hit, r_clip receives the entry point and r_normal the outward normal of the entry
	// face, or zero when the segment starts inside.
	bool intersects_segment(const Vector3 &p_from, const Vector3 &p_to, Vector3 *r_clip = nullptr,
			Vector3 *r_normal = nullptr) const;
	// Whether the ray from p_from along p_dir hits the box; a ray starting inside does.
	bool intersects_ray(const Vector3 &p_from, const Vector3 &p_dir) const;

	_FORCE_INLINE_ real_t get_area() const { return size.x * size.y * size.z; }
	_FORCE_INLINE_ bool has_no_area() const { return size.x <= 0 || size.y <= 0 || size.z <= 0; }
	_FORCE_INLINE_ bool has_no_surface() const { return size.x <= 0 && size.y <= 0 && size.z <= 0; }
	// All six faces belong to the box.
	bool has_point(const Vector3 &p_point) const;
	bool is_equal_approx(const AABB &p_aabb) const;
	// Boxes that only touch do not intersect.
	bool intersects(const AABB &p_aabb) const;
	// Strict on the far faces: a box does not enclose itself. The octree relies on it.
	bool encloses(const AABB &p_aabb) const;
	// Whether the plane has corners strictly over it and corners not over it.
	bool intersects_plane(const Plane &p_plane) const;
	// The common part (zero thickness for boxes that touch), or the all-zero box.
	AABB intersection(const AABB &p_aabb) const;
	AABB merge(const AABB &p_aabb) const;
	// Grown in place to include p_vector; the comparisons are strict.
	void expand_to(const Vector3 &p_vector);
	AABB expand(const Vector3 &p_vector) const {
		AABB b = *this;
		b.expand_to(p_vector);
		return b;
	}
	AABB grow(real_t p_by) const;
	// The corner furthest along p_dir: the far face where a component is positive.
	Vector3 get_support(const Vector3 &p_dir) const;
	// Ties go to the earlier axis.
	int get_longest_axis_index() const;
	Vector3 get_longest_axis() const;
	real_t get_longest_axis_size() const;
	int get_shortest_axis_index() const;
	Vector3 get_shortest_axis() const;
	real_t get_shortest_axis_size() const;
	// Corner 0 to 7: bit 4 takes the end's x, bit 2 its y, bit 1 its z.
	Vector3 get_endpoint(int p_point) const;
	// The same box with a non-negative size.
	AABB abs() const;

	// Exact comparison: NaN components never compare equal.
	bool operator==(const AABB &p_rval) const { return position == p_rval.position && size == p_rval.size; }
	bool operator!=(const AABB &p_rval) const { return position != p_rval.position || size != p_rval.size; }

	// The position text, " - ", then the size text.
	operator String() const;

	constexpr AABB() {}
	constexpr AABB(const Vector3 &p_pos, const Vector3 &p_size) :
			position(p_pos), size(p_size) {}
};

#endif // ZARVO_AABB_H
