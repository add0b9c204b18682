#ifndef ZARVO_AABB_H
#define ZARVO_AABB_H

// An axis-aligned box: position (the minimum corner) then size, both Vector3, 24 bytes.
// The box spans position to position + size.

#include "core/math/vector3.h"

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
