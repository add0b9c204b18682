#ifndef ZARVO_SAT_2D_LANES_H
#define ZARVO_SAT_2D_LANES_H

// The unit axes of the 2D separating-axis routines, computed for a whole list at once
// with the one-axis arithmetic (the same products, sums and correctly rounded square root
// and divisions), so that every entry holds the bits the one-axis code would.

#include <cstring>
#include <type_traits>

#include "core/math/vector2.h"

template <class Direction>
_FORCE_INLINE_ void sat_2d_lanes_units(real_t *r_x, real_t *r_y, int p_count, const Direction &p_direction) {
	for (int i = 0; i < p_count; i++) {
		const Vector2 v = p_direction(i).normalized();
		r_x[i] = v.x;
		r_y[i] = v.y;
	}
}

_FORCE_INLINE_ void sat_2d_lanes_normalize_all(real_t *p_x, real_t *p_y, int p_count) {
	for (int i = 0; i < p_count; i++) {
		Vector2 v = Vector2(p_x[i], p_y[i]).normalized();
		p_x[i] = v.x;
		p_y[i] = v.y;
	}
}

#endif // ZARVO_SAT_2D_LANES_H
