/*
 * Gathers up to max_pairs contact pairs for a query, refusing those that valid_dir and valid_depth
 * rule out and, once full, giving up the shallowest pair for a deeper one.
 */
#include "servers/physics_2d/contact_collector_2d_sw.h"

void collect_contact_pair(const Vector2 &p_point_A, const Vector2 &p_point_B, void *p_userdata) {
	ContactCollector *cinfo = static_cast<ContactCollector *>(p_userdata);
	if (cinfo->max_pairs == 0) {
		return;
	}

	Vector2 rel_dir = p_point_A - p_point_B;
	real_t rel_length2 = rel_dir.length_squared();
	if (cinfo->valid_dir != Vector2()) {
		if (cinfo->valid_depth < 1e21) {
			if (rel_length2 > cinfo->valid_depth * cinfo->valid_depth) {
				cinfo->invalid_by_dir++;
				return;
			}
			// Points that nearly coincide skip the direction test, as so short a difference gives
			// no dependable direction. A larger gap must point along valid_dir, not across or
			// against it.
			if (rel_length2 > 0.00001f && cinfo->valid_dir.dot(rel_dir.normalized()) < 0.00001f) {
				cinfo->invalid_by_dir++;
				return;
			}
		} else if (rel_length2 > 0 && cinfo->valid_dir.dot(rel_dir.normalized()) < 0.00001f) {
			return;
		}
	}

	// pairs needs room for 2 * max_pairs points: pair 3 sits at 6 and 7, A's point first.
	if (cinfo->amount < cinfo->max_pairs) {
		cinfo->pairs[cinfo->amount * 2 + 0] = p_point_A;
		cinfo->pairs[cinfo->amount * 2 + 1] = p_point_B;
		cinfo->amount++;
		cinfo->passed++;
		return;
	}

	// Full: the closest stored pair gives way to one at least as far apart.
	int min_depth_idx = 0;
	real_t min_depth = 1e20;
	for (int i = 0; i < cinfo->amount; i++) {
		real_t d = cinfo->pairs[i * 2 + 0].distance_squared_to(cinfo->pairs[i * 2 + 1]);
		if (d < min_depth) {
			min_depth = d;
			min_depth_idx = i;
		}
	}
	if (rel_length2 < min_depth) {
		return;
	}
	cinfo->pairs[min_depth_idx * 2 + 0] = p_point_A;
	cinfo->pairs[min_depth_idx * 2 + 1] = p_point_B;
	cinfo->passed++;
}
