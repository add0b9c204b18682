#ifndef ZARVO_CONTACT_COLLECTOR_2D_SW_H
#define ZARVO_CONTACT_COLLECTOR_2D_SW_H

// The collector the contact queries hand the collision solver: it keeps at most
// max_pairs contact pairs, preferring the farthest apart (the deepest), and can reject
// pairs whose direction from the point on B to the point on A misses valid_dir. The
// caller sets every field (counts 0) before the query and reads the counts after.

#include "core/math/vector2.h"

struct ContactCollector {
	// Required direction of (point A − point B); zero turns the filter off.
	Vector2 valid_dir;
	// Largest distance between the points while the filter is on; 1e21 or more: no limit.
	real_t valid_depth = 0;
	int32_t max_pairs = 0;
	int32_t amount = 0;
	int32_t passed = 0;
	int32_t invalid_by_dir = 0;
	// 2 × max_pairs points, point A then point B of each pair, owned by the caller.
	Vector2 *pairs = nullptr;
};

// The solver's contact callback, with a ContactCollector as its user data.
void collect_contact_pair(const Vector2 &p_point_A, const Vector2 &p_point_B, void *p_userdata);

#endif // ZARVO_CONTACT_COLLECTOR_2D_SW_H
