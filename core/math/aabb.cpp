/*
 * Works out overlap, containment and derived boxes for an axis-aligned box held as a corner and a
 * size. Nearly all of it goes axis by axis: the far corner is computed as position + size, the
 * axes are compared or combined independently, and new boxes are turned back into corner and size.
 * Of the methods here, only expand_to changes its own box. The comparisons take position as the
 * lower corner, so a box with a negative size has to go through abs first.
 */
#include "core/math/aabb.h"

#include "core/error_macros.h"
#include "core/math/math_text.h"
#include "core/math/plane.h"
#include "core/math/segment_slabs.h"
#include "core/ustring.h"

bool AABB::intersects_segment(const Vector3 &p_from, const Vector3 &p_to, Vector3 *r_clip, Vector3 *r_normal) const {
	real_t min;
	int axis;
	real_t sign;
	if (!clip_segment_to_slabs<3>(p_from, p_to, position, size, min, axis, sign)) {
		return false;
	}
	if (r_normal) {
		Vector3 normal;
		normal[axis] = sign;
		*r_normal = normal;
	}
	// min is a fraction of the segment: from x = 0 to x = 10, a min of 0.25 puts the entry point
	// at x = 2.5.
	if (r_clip) {
		*r_clip = p_from + (p_to - p_from) * min;
	}
	return true;
}

// Intersects the three per-axis intervals of the ray parameter, measured in multiples of p_dir,
// which therefore need not be of unit length. With a box from 0 to 1, an origin at x = -1 and a
// direction of x = 2, the x interval is 0.5 to 1.
bool AABB::intersects_ray(const Vector3 &p_from, const Vector3 &p_dir) const {
	Vector3 end = position + size;
	real_t near = -1e20f;
	real_t far = 1e20f;

	for (int i = 0; i < 3; i++) {
		if (p_dir[i] == 0) {
			// Parallel to this slab: the origin must lie within it.
			if ((p_from[i] < position[i]) || (p_from[i] > end[i])) {
				return false;
			}
		} else {
			real_t c1 = (position[i] - p_from[i]) / p_dir[i];
			real_t c2 = (end[i] - p_from[i]) / p_dir[i];
			// A negative direction component meets the far face first.
			if (c1 > c2) {
				SWAP(c1, c2);
			}
			near = MAX(near, c1);
			far = MIN(far, c2);
			// An empty interval is a miss, and far < 0 puts the whole box behind the origin. A
			// negative near alone is no miss: the origin is then inside.
			if (near > far || far < 0) {
				return false;
			}
		}
	}

	return true;
}

AABB::operator String() const {
	return String() + String(position) + " - " + String(size);
}

bool AABB::has_point(const Vector3 &p_point) const {
	const Vector3 end = get_end();
	if (p_point.x < position.x || p_point.y < position.y || p_point.z < position.z) {
		return false;
	}
	if (p_point.x > end.x || p_point.y > end.y || p_point.z > end.z) {
		return false;
	}
	return true;
}

bool AABB::is_equal_approx(const AABB &p_aabb) const {
	return position.is_equal_approx(p_aabb.position) && size.is_equal_approx(p_aabb.size);
}

bool AABB::intersects(const AABB &p_aabb) const {
	const Vector3 end = get_end();
	const Vector3 other_end = p_aabb.get_end();
	for (int i = 0; i < 3; i++) {
		if (position[i] >= other_end[i] || end[i] <= p_aabb.position[i]) {
			return false;
		}
	}
	return true;
}

bool AABB::encloses(const AABB &p_aabb) const {
	const Vector3 end = get_end();
	const Vector3 other_end = p_aabb.get_end();
	return position.x <= p_aabb.position.x && end.x > other_end.x && position.y <= p_aabb.position.y &&
			end.y > other_end.y && position.z <= p_aabb.position.z && end.z > other_end.z;
}

bool AABB::intersects_plane(const Plane &p_plane) const {
	const Vector3 end = get_end();
	bool over = false;
	bool under = false;
	for (int i = 0; i < 8; i++) {
		const Vector3 corner((i & 4) ? end.x : position.x, (i & 2) ? end.y : position.y, (i & 1) ? end.z : position.z);
		if (p_plane.distance_to(corner) > 0) {
			over = true;
		} else {
			// A corner exactly on the plane counts as under, so a box resting on the plane's upper
			// side intersects it, while one touching it from below does not.
			under = true;
		}
	}
	return over && under;
}

AABB AABB::intersection(const AABB &p_aabb) const {
	const Vector3 end = get_end();
	const Vector3 other_end = p_aabb.get_end();
	for (int i = 0; i < 3; i++) {
		// Strict, unlike intersects: spans 0 to 1 and 1 to 2 pass and give position 1, size 0.
		if (position[i] > other_end[i] || end[i] < p_aabb.position[i]) {
			return AABB();
		}
	}
	Vector3 min, max;
	for (int i = 0; i < 3; i++) {
		min[i] = MAX(position[i], p_aabb.position[i]);
		max[i] = MIN(end[i], other_end[i]);
	}
	return AABB(min, max - min);
}

// An all-zero box is not neutral here: merging it with a span of 5 to 6 gives 0 to 6.
AABB AABB::merge(const AABB &p_aabb) const {
	const Vector3 end = get_end();
	const Vector3 other_end = p_aabb.get_end();
	Vector3 min, max;
	for (int i = 0; i < 3; i++) {
		min[i] = MIN(position[i], p_aabb.position[i]);
		max[i] = MAX(end[i], other_end[i]);
	}
	return AABB(min, max - min);
}

void AABB::expand_to(const Vector3 &p_vector) {
	Vector3 begin = position;
	Vector3 end = position + size;
	for (int i = 0; i < 3; i++) {
		if (p_vector[i] < begin[i]) {
			begin[i] = p_vector[i];
		}
		if (p_vector[i] > end[i]) {
			end[i] = p_vector[i];
		}
	}
	position = begin;
	size = end - begin;
}

AABB AABB::grow(real_t p_by) const {
	AABB b;
	b.position = position - Vector3(p_by, p_by, p_by);
	for (int i = 0; i < 3; i++) {
		// Both sides move, hence twice p_by; a negative p_by shrinks the box and can drive the
		// size below zero.
		b.size[i] = real_t(double(size[i]) + 2.0 * double(p_by));
	}
	return b;
}

Vector3 AABB::get_support(const Vector3 &p_dir) const {
	const Vector3 half = size * 0.5f;
	const Vector3 center = position + half;
	Vector3 support;
	for (int i = 0; i < 3; i++) {
		support[i] = p_dir[i] > 0 ? center[i] + half[i] : center[i] - half[i];
	}
	return support;
}

int AABB::get_longest_axis_index() const {
	int axis = 0;
	real_t longest = size.x;
	if (size.y > longest) {
		axis = 1;
		longest = size.y;
	}
	if (size.z > longest) {
		axis = 2;
	}
	return axis;
}

Vector3 AABB::get_longest_axis() const {
	Vector3 axis;
	axis[get_longest_axis_index()] = 1;
	return axis;
}

real_t AABB::get_longest_axis_size() const {
	return size[get_longest_axis_index()];
}

int AABB::get_shortest_axis_index() const {
	int axis = 0;
	real_t shortest = size.x;
	if (size.y < shortest) {
		axis = 1;
		shortest = size.y;
	}
	if (size.z < shortest) {
		axis = 2;
	}
	return axis;
}

Vector3 AABB::get_shortest_axis() const {
	Vector3 axis;
	axis[get_shortest_axis_index()] = 1;
	return axis;
}

real_t AABB::get_shortest_axis_size() const {
	return size[get_shortest_axis_index()];
}

Vector3 AABB::get_endpoint(int p_point) const {
	if (p_point < 0 || p_point > 7) {
		ERR_FAIL_V(Vector3());
	}
	const Vector3 end = get_end();
	return Vector3((p_point & 4) ? end.x : position.x, (p_point & 2) ? end.y : position.y,
			(p_point & 1) ? end.z : position.z);
}

// Moves the corner back by each negative size: position 5, size -3 becomes position 2, size 3.
AABB AABB::abs() const {
	return AABB(position + Vector3(MIN(size.x, 0.0f), MIN(size.y, 0.0f), MIN(size.z, 0.0f)), size.abs());
}
