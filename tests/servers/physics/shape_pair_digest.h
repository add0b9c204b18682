#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/math/vector3.h"

// A running hash (FNV-1a) of every bit the narrow-phase routines give, with the count of
// calls that found the shapes touching. The digest tests record one per pair of shape
// kinds from the plain routines; a faster routine must give the same bits.
struct ShapePairDigest {
	uint64_t hash = 1469598103934665603ull;
	int collided = 0;
	void add(const void *p_data, size_t p_size) {
		const unsigned char *bytes = static_cast<const unsigned char *>(p_data);
		for (size_t i = 0; i < p_size; i++) {
			hash = (hash ^ bytes[i]) * 1099511628211ull;
		}
	}
};

// A contact callback that folds both points into the ShapePairDigest it is given.
inline void digest_shape_pair_contact(const Vector3 &p_a, const Vector3 &p_b, void *p_userdata) {
	ShapePairDigest &d = *static_cast<ShapePairDigest *>(p_userdata);
	const real_t v[6] = { p_a.x, p_a.y, p_a.z, p_b.x, p_b.y, p_b.z };
	d.add(v, sizeof(v));
}

// Set to print the digests a run gives instead of only checking them.
inline bool print_shape_pair_digests() {
	return std::getenv("ZARVO_PRINT_SAT_DIGESTS") != nullptr;
}
