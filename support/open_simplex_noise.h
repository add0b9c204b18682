#ifndef ZARVO_OPEN_SIMPLEX_NOISE_H
#define ZARVO_OPEN_SIMPLEX_NOISE_H

// OpenSimplex noise (the first, 2014 form): coherent gradient noise over a stretched
// simplectic honeycomb in 2, 3 and 4 dimensions, each lattice vertex adding
// (2 - |d|^2)^4 times the dot product of a hashed gradient with the offset d from it.
// Self-contained: no allocation, no engine calls; the evaluators only read the context,
// so any number of threads may evaluate one context at once.

#include <cstdint>

struct SimplexContext {
	int16_t permutation[256];
	// For each lattice hash, the byte offset of its 3D gradient: (permutation[i] mod 24) * 3.
	int16_t gradient_index_3d[256];
};

// Fills the context from a 64-bit linear congruential generator started at the seed
// (taken as its two's-complement unsigned value). Always returns 0.
int simplex_seed(int64_t p_seed, SimplexContext *r_context);

double simplex_noise_2d(const SimplexContext *p_context, double p_x, double p_y);
double simplex_noise_3d(const SimplexContext *p_context, double p_x, double p_y, double p_z);
double simplex_noise_4d(const SimplexContext *p_context, double p_x, double p_y, double p_z, double p_w);

// The dot product of the gradient hashed from a lattice vertex with the offset from it.
double simplex_gradient_3d(const SimplexContext *p_context, int32_t p_xsv, int32_t p_ysv, int32_t p_zsv, double p_dx,
		double p_dy, double p_dz);
double simplex_gradient_4d(const SimplexContext *p_context, int32_t p_xsv, int32_t p_ysv, int32_t p_zsv, int32_t p_wsv,
		double p_dx, double p_dy, double p_dz, double p_dw);

#endif // ZARVO_OPEN_SIMPLEX_NOISE_H
