#include "core/math/aabb.h"

#include "core/math/math_text.h"
#include "core/ustring.h"

bool AABB::intersects_segment(const Vector3 &p_from, const Vector3 &p_to, Vector3 *r_clip, Vector3 *r_normal) const {
	real_t min = 0, max = 1;
	int axis = 0;
	real_t sign = 0;

	for (int i = 0; i < 3; i++) {
		real_t seg_from = p_from[i];
		real_t seg_to = p_to[i];
		real_t box_begin = position[i];
		real_t box_end = box_begin + size[i];
		real_t cmin, cmax;
		real_t csign;

		if (seg_from < seg_to) {
			if (seg_from > box_end || seg_to < box_begin) {
				return false;
			}
			real_t length = seg_to - seg_from;
			cmin = (seg_from < box_begin) ? ((box_begin - seg_from) / length) : 0;
			cmax = (seg_to > box_end) ? ((box_end - seg_from) / length) : 1;
			csign = -1.0f;
		} else {
			// Also the axis on which the segment does not move: the conditions above then
			// keep every division away from a zero length.
			if (seg_to > box_end || seg_from < box_begin) {
				return false;
			}
			real_t length = seg_to - seg_from;
			cmin = (seg_from > box_end) ? (box_end - seg_from) / length : 0;
			cmax = (seg_to < box_begin) ? (box_begin - seg_from) / length : 1;
			csign = 1.0f;
		}

		// Strictly greater: on a tie the earlier axis keeps the entry face.
		if (cmin > min) {
			min = cmin;
			axis = i;
			sign = csign;
		}
		if (cmax < max) {
			max = cmax;
		}
		if (max < min) {
			return false;
		}
	}

	Vector3 rel = p_to - p_from;

	if (r_normal) {
		Vector3 normal;
		normal[axis] = sign;
		*r_normal = normal;
	}

	if (r_clip) {
		*r_clip = p_from + rel * min;
	}

	return true;
}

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
			if (c1 > c2) {
				SWAP(c1, c2);
			}
			near = MAX(near, c1);
			far = MIN(far, c2);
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
