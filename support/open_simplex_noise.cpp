/*
 * Evaluates OpenSimplex gradient noise in two, three and four dimensions from tables shuffled by a
 * seed. simplex_seed must fill a context first; the evaluators then just read it, so equal
 * contexts and coordinates give equal results. An evaluator skews the point onto a cubic lattice,
 * splits it into a cell and fractions, and uses the sum of the fractions to pick the region of the
 * cell that holds it. It adds the attenuated gradients of that region's vertices and of one to
 * three extra vertices chosen by closeness, then divides by a fixed norm. Lattice coordinates pick
 * gradients while displacements weigh them, so the two must be changed together.
 */
#include "support/open_simplex_noise.h"

#include "core/math/saturating_int.h"

namespace {

// STRETCH skews input space onto the lattice and SQUISH undoes it, so each pair must stay exact
// inverses: in N dimensions (1 + N * STRETCH) * (1 + N * SQUISH) is 1. In 3D that is 0.5 * 2.
const double STRETCH_2D = -0.211324865405187; // (1 / sqrt(2 + 1) - 1) / 2
const double SQUISH_2D = 0.366025403784439; // (sqrt(2 + 1) - 1) / 2
const double STRETCH_3D = -1.0 / 6.0;
const double SQUISH_3D = 1.0 / 3.0;
const double STRETCH_4D = -0.138196601125011; // (1 / sqrt(4 + 1) - 1) / 4
const double SQUISH_4D = 0.309016994374947; // (sqrt(4 + 1) - 1) / 4
// The raw sums are linear in the gradient vectors, so rescaling a gradient table means rescaling
// its divisor by the same factor.
const double NORM_2D = 47.0;
const double NORM_3D = 103.0;
const double NORM_4D = 30.0;

// Eight (x, y) pairs stored flat. gradient_2d masks its hash to an even number from 0 to 14, so
// index + 1 stays inside the table.
const int8_t GRADIENTS_2D[16] = {
	5, 2, 2, 5,
	-5, 2, -2, 5,
	5, -2, 2, -5,
	-5, -2, -2, -5,
};

// Twenty-four (x, y, z) triples stored flat. simplex_seed precomputes start offsets that are
// multiples of 3 from 0 to 69, so the table length and the % 24 there must change together.
const int8_t GRADIENTS_3D[72] = {
	-11, 4, 4, -4, 11, 4, -4, 4, 11,
	11, 4, 4, 4, 11, 4, 4, 4, 11,
	-11, -4, 4, -4, -11, 4, -4, -4, 11,
	11, -4, 4, 4, -11, 4, 4, -4, 11,
	-11, 4, -4, -4, 11, -4, -4, 4, -11,
	11, 4, -4, 4, 11, -4, 4, 4, -11,
	-11, -4, -4, -4, -11, -4, -4, -4, -11,
	11, -4, -4, 4, -11, -4, 4, -4, -11,
};

// Vector 4s + p: 3 in component p, 1 in the others, component i negative when bit i of s
// is set.
struct Gradients4D {
	// 16 sign patterns times 4 positions times 4 components; the last one written is (15 * 4 + 3)
	// * 4 + 3 = 255.
	int8_t values[256];
	// The empty initialiser of values is needed because, before C++20, a constexpr constructor
	// must initialise every member.
	constexpr Gradients4D() :
			values() {
		for (int s = 0; s < 16; s++) {
			for (int p = 0; p < 4; p++) {
				for (int i = 0; i < 4; i++) {
					const int8_t magnitude = i == p ? 3 : 1;
					// For s = 5 and p = 1 the vector starts at (5 * 4 + 1) * 4 = 84 and reads (-1,
					// 3, -1, 1), as bits 0 and 2 of s are set. Negation promotes to int, hence the
					// cast back.
					values[(s * 4 + p) * 4 + i] = (s >> i) & 1 ? int8_t(-magnitude) : magnitude;
				}
			}
		}
	}
};
// Being constexpr, the table is built at compile time and does not depend on the order in which
// static objects are initialised.
constexpr Gradients4D GRADIENTS_4D;

// Truncate toward zero, then step down for negative fractions. A coordinate beyond the
// 32-bit range has no lattice cell: it is held at the range's end (NaN at 0) instead of
// overflowing.
inline int32_t fast_floor(double p_x) {
	const int32_t truncated = saturating_int32(p_x);
	// -2.3 truncates to -2 and, being below it, steps down to -3, while -2.0 stays at -2. The
	// INT32_MIN test keeps a value held at the lower end from being decremented past it.
	return p_x < truncated && truncated > INT32_MIN ? truncated - 1 : truncated;
}

// The cell's lattice coordinate as the hash sees it. Only its low 8 bits are hashed, so
// the traversal steps from it (-1 to +2) give the same gradients as from the coordinate
// itself, and cannot overflow for a cell at the edge of the 32-bit range.
inline int32_t hashed_lattice(int32_t p_cell) {
	// Cell -1 becomes 255; a step of +1 gives 256, which the hash masks to 0, just as it would
	// mask -1 + 1.
	return p_cell & 0xFF;
}

// Hashes the lattice point one axis at a time through the permutation and returns the dot product
// of the chosen gradient with the displacement. Attenuation is left to simplex_noise_2d.
inline double gradient_2d(const SimplexContext *p_context, int32_t p_xsv, int32_t p_ysv, double p_dx, double p_dy) {
	const int16_t *perm = p_context->permutation;
	// y is added before the mask, so negative and large steps wrap within the 256 entries. The
	// final 0x0E keeps bits 1 to 3 of the entry, one of eight pairs, already as an even offset.
	const int index = perm[(perm[p_xsv & 0xFF] + p_ysv) & 0xFF] & 0x0E;
	return GRADIENTS_2D[index] * p_dx + GRADIENTS_2D[index + 1] * p_dy;
}

// Contribution of one vertex: (2 - d²)⁴ times the gradient dot product, where d is the distance
// from the vertex in input space. The lattice coordinates and the displacement must describe the
// same vertex; nothing here checks that.
inline double attenuated_3d(const SimplexContext *p_context, int32_t p_xsv, int32_t p_ysv, int32_t p_zsv, double p_dx,
		double p_dy, double p_dz) {
	double attn = 2 - p_dx * p_dx - p_dy * p_dy - p_dz * p_dz;
	// Vertices at a squared distance of 2 or more add nothing and skip the hash. A NaN
	// displacement fails this comparison too and gives 0.
	if (attn > 0) {
		// Squared here and again in the return for the fourth power: a displacement of (0.5, 0.5,
		// 0.5) gives 1.25, then 1.5625, then about 2.441. The high power makes the contribution
		// fade smoothly to zero at the cutoff.
		attn *= attn;
		return attn * attn * simplex_gradient_3d(p_context, p_xsv, p_ysv, p_zsv, p_dx, p_dy, p_dz);
	}
	return 0;
}

// Four-dimensional counterpart of attenuated_3d, with the same cutoff and the same fourth power.
inline double attenuated_4d(const SimplexContext *p_context, int32_t p_xsv, int32_t p_ysv, int32_t p_zsv, int32_t p_wsv,
		double p_dx, double p_dy, double p_dz, double p_dw) {
	double attn = 2 - p_dx * p_dx - p_dy * p_dy - p_dz * p_dz - p_dw * p_dw;
	if (attn > 0) {
		attn *= attn;
		return attn * attn * simplex_gradient_4d(p_context, p_xsv, p_ysv, p_zsv, p_wsv, p_dx, p_dy, p_dz, p_dw);
	}
	return 0;
}

// The six vertices with two ones, which both rectified regions of 4D visit, added one by
// one to the running sum (the order of the additions is part of the result).
inline void add_two_ones_4d(const SimplexContext *p_context, int32_t p_xsb, int32_t p_ysb, int32_t p_zsb, int32_t p_wsb,
		double p_dx0, double p_dy0, double p_dz0, double p_dw0, double &r_value) {
	// These vertices have a coordinate sum of 2, so each axis loses two squish units, including
	// the axes whose coordinate is 0. The displacements passed in must still be relative to (0, 0,
	// 0, 0); the callers leave them unshifted for that reason.
	const double SQ2 = 2 * SQUISH_4D;
	r_value += attenuated_4d(p_context, p_xsb + 1, p_ysb + 1, p_zsb + 0, p_wsb + 0, p_dx0 - 1 - SQ2, p_dy0 - 1 - SQ2,
			p_dz0 - 0 - SQ2, p_dw0 - 0 - SQ2);
	r_value += attenuated_4d(p_context, p_xsb + 1, p_ysb + 0, p_zsb + 1, p_wsb + 0, p_dx0 - 1 - SQ2, p_dy0 - 0 - SQ2,
			p_dz0 - 1 - SQ2, p_dw0 - 0 - SQ2);
	r_value += attenuated_4d(p_context, p_xsb + 1, p_ysb + 0, p_zsb + 0, p_wsb + 1, p_dx0 - 1 - SQ2, p_dy0 - 0 - SQ2,
			p_dz0 - 0 - SQ2, p_dw0 - 1 - SQ2);
	r_value += attenuated_4d(p_context, p_xsb + 0, p_ysb + 1, p_zsb + 1, p_wsb + 0, p_dx0 - 0 - SQ2, p_dy0 - 1 - SQ2,
			p_dz0 - 1 - SQ2, p_dw0 - 0 - SQ2);
	r_value += attenuated_4d(p_context, p_xsb + 0, p_ysb + 1, p_zsb + 0, p_wsb + 1, p_dx0 - 0 - SQ2, p_dy0 - 1 - SQ2,
			p_dz0 - 0 - SQ2, p_dw0 - 1 - SQ2);
	r_value += attenuated_4d(p_context, p_xsb + 0, p_ysb + 0, p_zsb + 1, p_wsb + 1, p_dx0 - 0 - SQ2, p_dy0 - 0 - SQ2,
			p_dz0 - 1 - SQ2, p_dw0 - 1 - SQ2);
}

// Two extra vertices of the second rectified region: the vertex with three ones named by
// p_c, with each of its ones raised to two in turn.
inline void three_ones_extras_4d(int p_c, int32_t p_xsb, int32_t p_ysb, int32_t p_zsb, int32_t p_wsb, double p_dx0,
		double p_dy0, double p_dz0, double p_dw0, int32_t &r_xsv0, int32_t &r_ysv0, int32_t &r_zsv0, int32_t &r_wsv0,
		double &r_dx0, double &r_dy0, double &r_dz0, double &r_dw0, int32_t &r_xsv1, int32_t &r_ysv1, int32_t &r_zsv1,
		int32_t &r_wsv1, double &r_dx1, double &r_dy1, double &r_dz1, double &r_dw1) {
	// Callers pass a p_c with exactly two bits set. For 0x05 the results are (2, 0, 1, 0) and (1,
	// 0, 2, 0); the coordinate sum is 3 in both, which is why every axis is offset by three squish
	// units.
	const double SQ3 = 3 * SQUISH_4D;
	// The lowest set bit raises the first result and the other set bit raises the second. x is the
	// lowest bit, so when set it goes to the first.
	if ((p_c & 0x01) != 0) {
		r_xsv0 = p_xsb + 2;
		r_xsv1 = p_xsb + 1;
		r_dx0 = p_dx0 - 2 - SQ3;
		r_dx1 = p_dx0 - 1 - SQ3;
	} else {
		r_xsv0 = r_xsv1 = p_xsb;
		r_dx0 = r_dx1 = p_dx0 - SQ3;
	}
	if ((p_c & 0x02) != 0) {
		r_ysv0 = r_ysv1 = p_ysb + 1;
		r_dy0 = r_dy1 = p_dy0 - 1 - SQ3;
		// With x clear, y is the lower of the two set bits and raises the first result; otherwise
		// x has taken that one and y raises the second.
		if ((p_c & 0x01) == 0) {
			r_ysv0 += 1;
			r_dy0 -= 1;
		} else {
			r_ysv1 += 1;
			r_dy1 -= 1;
		}
	} else {
		r_ysv0 = r_ysv1 = p_ysb;
		r_dy0 = r_dy1 = p_dy0 - SQ3;
	}
	if ((p_c & 0x04) != 0) {
		r_zsv0 = r_zsv1 = p_zsb + 1;
		r_dz0 = r_dz1 = p_dz0 - 1 - SQ3;
		// The same routing for z: it raises the first result when neither x nor y is set.
		if ((p_c & 0x03) == 0) {
			r_zsv0 += 1;
			r_dz0 -= 1;
		} else {
			r_zsv1 += 1;
			r_dz1 -= 1;
		}
	} else {
		r_zsv0 = r_zsv1 = p_zsb;
		r_dz0 = r_dz1 = p_dz0 - SQ3;
	}
	// w is the highest bit, so when set it is the second of the two and raises the second result.
	if ((p_c & 0x08) != 0) {
		r_wsv0 = p_wsb + 1;
		r_wsv1 = p_wsb + 2;
		r_dw0 = p_dw0 - 1 - SQ3;
		r_dw1 = p_dw0 - 2 - SQ3;
	} else {
		r_wsv0 = r_wsv1 = p_wsb;
		r_dw0 = r_dw1 = p_dw0 - SQ3;
	}
}

} // namespace

// Rebuilds both tables of the context from the seed, overwriting what they held, and returns 0.
// The same seed gives the same tables. r_context must point to a writable context.
int simplex_seed(int64_t p_seed, SimplexContext *r_context) {
	// The pool of values not yet drawn. At step i of the shuffle they occupy entries 0 to i.
	int16_t source[256];
	for (int i = 0; i < 256; i++) {
		source[i] = int16_t(i);
	}
	// Unsigned throughout: a state with its top bit set is a large number, not a negative one.
	uint64_t state = uint64_t(p_seed);
	const uint64_t multiplier = UINT64_C(6364136223846793005);
	const uint64_t increment = UINT64_C(1442695040888963407);
	// The generator is advanced three times before the first draw. These steps are part of the
	// sequence, so adding or dropping one changes the tables a seed produces. Unsigned arithmetic
	// wraps modulo 2^64 by definition.
	state = state * multiplier + increment;
	state = state * multiplier + increment;
	state = state * multiplier + increment;
	// Runs downward so that i + 1 is the number of values still in the pool, which is also the
	// modulus of the draw.
	for (int i = 255; i >= 0; i--) {
		state = state * multiplier + increment;
		// The remainder of an unsigned value lies between 0 and i, so r indexes a value still in
		// the pool.
		const int r = int((state + 31) % uint64_t(i + 1));
		r_context->permutation[i] = source[r];
		// Depends on the permutation entry stored just before. An entry of 100 gives 100 % 24 = 4
		// and the offset 12, the start of the fifth triple in GRADIENTS_3D.
		r_context->gradient_index_3d[i] = int16_t((r_context->permutation[i] % 24) * 3);
		// Fills the hole left by the draw with the last value of the shrinking pool, so each
		// number from 0 to 255 is used once and permutation stays a permutation. When r equals i
		// this changes nothing.
		source[r] = source[i];
	}
	return 0;
}

// Hashes the lattice point in the order x, y, z and returns the gradient's dot product with the
// displacement, without attenuation. Changing the axis order would assign different gradients to
// the same seed.
double simplex_gradient_3d(const SimplexContext *p_context, int32_t p_xsv, int32_t p_ysv, int32_t p_zsv, double p_dx,
		double p_dy, double p_dz) {
	const int16_t *perm = p_context->permutation;
	// The last lookup goes to gradient_index_3d instead of the permutation, which yields a ready
	// offset into the triples and saves a remainder per vertex.
	const int index = p_context->gradient_index_3d[(perm[(perm[p_xsv & 0xFF] + p_ysv) & 0xFF] + p_zsv) & 0xFF];
	return GRADIENTS_3D[index] * p_dx + GRADIENTS_3D[index + 1] * p_dy + GRADIENTS_3D[index + 2] * p_dz;
}

// Hashes in the order x, y, z, w and returns the unattenuated dot product, like the 3D version but
// with a mask in place of a second table.
double simplex_gradient_4d(const SimplexContext *p_context, int32_t p_xsv, int32_t p_ysv, int32_t p_zsv, int32_t p_wsv,
		double p_dx, double p_dy, double p_dz, double p_dw) {
	const int16_t *perm = p_context->permutation;
	// 0xFC clears the low two bits, leaving a multiple of 4 from 0 to 252, the start of one of 64
	// vectors. An entry of 87 becomes 84, the vector (-1, 3, -1, 1).
	const int index = perm[(perm[(perm[(perm[p_xsv & 0xFF] + p_ysv) & 0xFF] + p_zsv) & 0xFF] + p_wsv) & 0xFF] & 0xFC;
	const int8_t *g = GRADIENTS_4D.values;
	return g[index] * p_dx + g[index + 1] * p_dy + g[index + 2] * p_dz + g[index + 3] * p_dw;
}

// Adds four contributions: (1, 0), (0, 1), the corner of the triangle that holds the point, and
// one extra vertex. For (0.5, 0.2) the skewed fractions are about (0.352, 0.052), so the point is
// in the triangle at (0, 0) and the extra vertex is (1, -1).
double simplex_noise_2d(const SimplexContext *p_context, double p_x, double p_y) {
	// The same offset goes on every axis, which shifts the point along the main diagonal and turns
	// the simplex grid into unit squares.
	const double stretch_offset = (p_x + p_y) * STRETCH_2D;
	const double xs = p_x + stretch_offset;
	const double ys = p_y + stretch_offset;
	const int32_t x_cell = fast_floor(xs);
	const int32_t y_cell = fast_floor(ys);
	// Added in 64 bits: cells at the edge of the range would overflow an int sum.
	const double squish_offset = double(int64_t(x_cell) + y_cell) * SQUISH_2D;
	// The cell's origin taken back to input space. Distances are measured there, whereas the
	// fractions used to choose a region are measured in skewed space.
	const double xb = x_cell + squish_offset;
	const double yb = y_cell + squish_offset;
	// For coordinates within the 32-bit range the fractions run from 0 to 1.
	const double xins = xs - x_cell;
	const double yins = ys - y_cell;
	// Hashed coordinates are kept apart from x_cell and y_cell, because the displacement and the
	// fractions need the full cell value. They are not const, as the (1, 1) triangle moves them.
	int32_t xsb = hashed_lattice(x_cell);
	int32_t ysb = hashed_lattice(y_cell);
	const double in_sum = xins + yins;
	double dx0 = p_x - xb;
	double dy0 = p_y - yb;
	double dx_ext, dy_ext;
	int32_t xsv_ext, ysv_ext;
	double value = 0;

	// (1, 0)
	const double dx1 = dx0 - 1 - SQUISH_2D;
	// A step of +1 along x lowers dx by 1 and also lowers every axis by one squish unit. In
	// general a vertex loses its own coordinate on each axis plus the sum of its coordinates times
	// SQUISH.
	const double dy1 = dy0 - 0 - SQUISH_2D;
	double attn1 = 2 - dx1 * dx1 - dy1 * dy1;
	if (attn1 > 0) {
		attn1 *= attn1;
		value += attn1 * attn1 * gradient_2d(p_context, xsb + 1, ysb + 0, dx1, dy1);
	}
	// (0, 1)
	const double dx2 = dx0 - 0 - SQUISH_2D;
	const double dy2 = dy0 - 1 - SQUISH_2D;
	double attn2 = 2 - dx2 * dx2 - dy2 * dy2;
	if (attn2 > 0) {
		attn2 *= attn2;
		value += attn2 * attn2 * gradient_2d(p_context, xsb + 0, ysb + 1, dx2, dy2);
	}

	if (in_sum <= 1) { // The triangle at (0, 0).
		// zins scores closeness to (0, 0) as xins does for (1, 0) and yins for (0, 1). The three
		// sum to 1 and the larger score is the closer vertex.
		const double zins = 1 - in_sum;
		// True when (0, 0) is among the two closest vertices. The extra vertex is then the closer
		// unit vertex with -1 on the other axis; otherwise it is (1, 1), across the long edge.
		if (zins > xins || zins > yins) {
			if (xins > yins) {
				// The coordinates of (1, -1) sum to 0, so its displacement needs no squish term.
				xsv_ext = xsb + 1;
				ysv_ext = ysb - 1;
				dx_ext = dx0 - 1;
				dy_ext = dy0 + 1;
			} else {
				xsv_ext = xsb - 1;
				ysv_ext = ysb + 1;
				dx_ext = dx0 + 1;
				dy_ext = dy0 - 1;
			}
		} else {
			xsv_ext = xsb + 1;
			ysv_ext = ysb + 1;
			dx_ext = dx0 - 1 - 2 * SQUISH_2D;
			dy_ext = dy0 - 1 - 2 * SQUISH_2D;
		}
	} else { // The triangle at (1, 1).
		// Here the scores are mirrored and the smaller one is closer: 2 - in_sum falls to 0 at (1,
		// 1), a small yins means near (1, 0) and a small xins means near (0, 1).
		const double zins = 2 - in_sum;
		if (zins < xins || zins < yins) {
			if (xins > yins) {
				// Both (2, 0) and (0, 2) have a coordinate sum of 2, hence two squish units on
				// each axis, even the one whose coordinate is 0.
				xsv_ext = xsb + 2;
				ysv_ext = ysb + 0;
				dx_ext = dx0 - 2 - 2 * SQUISH_2D;
				dy_ext = dy0 + 0 - 2 * SQUISH_2D;
			} else {
				xsv_ext = xsb + 0;
				ysv_ext = ysb + 2;
				dx_ext = dx0 + 0 - 2 * SQUISH_2D;
				dy_ext = dy0 - 2 - 2 * SQUISH_2D;
			}
		} else {
			// (1, 1) is the farthest of the three, so the extra vertex lies on the other side of
			// the diagonal, at (0, 0).
			dx_ext = dx0;
			dy_ext = dy0;
			xsv_ext = xsb;
			ysv_ext = ysb;
		}
		// Moves the base to (1, 1) so that the shared code below adds that corner. This has to
		// follow the choice of the extra vertex, which is expressed relative to (0, 0).
		xsb += 1;
		ysb += 1;
		dx0 = dx0 - 1 - 2 * SQUISH_2D;
		dy0 = dy0 - 1 - 2 * SQUISH_2D;
	}

	// (0, 0) or (1, 1)
	double attn0 = 2 - dx0 * dx0 - dy0 * dy0;
	if (attn0 > 0) {
		attn0 *= attn0;
		value += attn0 * attn0 * gradient_2d(p_context, xsb, ysb, dx0, dy0);
	}
	// The extra vertex is the best candidate outside the triangle but may still lie beyond the
	// cutoff, in which case it adds nothing.
	double attn_ext = 2 - dx_ext * dx_ext - dy_ext * dy_ext;
	if (attn_ext > 0) {
		attn_ext *= attn_ext;
		value += attn_ext * attn_ext * gradient_2d(p_context, xsv_ext, ysv_ext, dx_ext, dy_ext);
	}
	return value / NORM_2D;
}

// Splits the cell by the sum of the fractions into a tetrahedron at each end and an octahedron
// between them. The tetrahedra add four vertices and the octahedron six, and two extra vertices
// follow in each case.
double simplex_noise_3d(const SimplexContext *p_context, double p_x, double p_y, double p_z) {
	// Throughout, the displacement to vertex (i, j, k) is d0 minus its coordinate on that axis
	// minus (i + j + k) * SQ. The multiple of SQ in a line therefore tells the coordinate sum of
	// its vertex.
	const double SQ = SQUISH_3D;
	const double stretch_offset = (p_x + p_y + p_z) * STRETCH_3D;
	const double xs = p_x + stretch_offset;
	const double ys = p_y + stretch_offset;
	const double zs = p_z + stretch_offset;
	const int32_t x_cell = fast_floor(xs);
	const int32_t y_cell = fast_floor(ys);
	const int32_t z_cell = fast_floor(zs);
	// Added in 64 bits: cells at the edge of the range would overflow an int sum.
	const double squish_offset = double(int64_t(x_cell) + y_cell + z_cell) * SQ;
	const double xb = x_cell + squish_offset;
	const double yb = y_cell + squish_offset;
	const double zb = z_cell + squish_offset;
	const double xins = xs - x_cell;
	const double yins = ys - y_cell;
	const double zins = zs - z_cell;
	const int32_t xsb = hashed_lattice(x_cell);
	const int32_t ysb = hashed_lattice(y_cell);
	const int32_t zsb = hashed_lattice(z_cell);
	const double in_sum = xins + yins + zins;
	double dx0 = p_x - xb;
	double dy0 = p_y - yb;
	double dz0 = p_z - zb;
	// No defaults are set: every path below must assign lattice coordinates and displacements for
	// both extra vertices, since they are read unconditionally at the end.
	double dx_ext0, dy_ext0, dz_ext0;
	double dx_ext1, dy_ext1, dz_ext1;
	int32_t xsv_ext0, ysv_ext0, zsv_ext0;
	int32_t xsv_ext1, ysv_ext1, zsv_ext1;
	double value = 0;

	if (in_sum <= 1) { // The tetrahedron at (0, 0, 0).
		// The two closest of (1, 0, 0), (0, 1, 0) and (0, 0, 1).
		int a_point = 0x01;
		// Points are bit masks of the axes whose coordinate is 1: 0x01 for x, 0x02 for y, 0x04 for
		// z. In this region a larger score means a closer vertex.
		double a_score = xins;
		int b_point = 0x02;
		double b_score = yins;
		// z replaces the lower of the two scores, if it beats it. With fractions (0.1, 0.3, 0.2) a
		// holds x at 0.1 and loses to z, leaving y and z.
		if (a_score >= b_score && zins > b_score) {
			b_score = zins;
			b_point = 0x04;
		} else if (a_score < b_score && zins > a_score) {
			a_score = zins;
			a_point = 0x04;
		}
		// The score of (0, 0, 0); together with the three fractions it sums to 1.
		const double wins = 1 - in_sum;
		if (wins > a_score || wins > b_score) { // (0, 0, 0) is one of the closest two.
			// c is the closest unit vertex, a single bit. The extras keep its 1 and put -1 on each
			// of the other two axes in turn: 0x01 gives (1, -1, 0) and (1, 0, -1). Their
			// coordinates sum to 0, so no squish term appears.
			const int c = b_score > a_score ? b_point : a_point;
			if ((c & 0x01) == 0) {
				xsv_ext0 = xsb - 1;
				xsv_ext1 = xsb;
				dx_ext0 = dx0 + 1;
				dx_ext1 = dx0;
			} else {
				xsv_ext0 = xsv_ext1 = xsb + 1;
				dx_ext0 = dx_ext1 = dx0 - 1;
			}
			if ((c & 0x02) == 0) {
				ysv_ext0 = ysv_ext1 = ysb;
				dy_ext0 = dy_ext1 = dy0;
				// Sends the -1 on y to the extra vertex that has not already received one on x, so
				// the two extras stay distinct.
				if ((c & 0x01) == 0) {
					ysv_ext1 -= 1;
					dy_ext1 += 1;
				} else {
					ysv_ext0 -= 1;
					dy_ext0 += 1;
				}
			} else {
				ysv_ext0 = ysv_ext1 = ysb + 1;
				dy_ext0 = dy_ext1 = dy0 - 1;
			}
			if ((c & 0x04) == 0) {
				zsv_ext0 = zsb;
				zsv_ext1 = zsb - 1;
				dz_ext0 = dz0;
				dz_ext1 = dz0 + 1;
			} else {
				zsv_ext0 = zsv_ext1 = zsb + 1;
				dz_ext0 = dz_ext1 = dz0 - 1;
			}
		} else { // The extra vertices follow from the closest two.
			// c has two bits set. For 0x03 the extras are (1, 1, 0), with two squish units, and
			// (1, 1, -1), with one.
			const int c = a_point | b_point;
			if ((c & 0x01) == 0) {
				xsv_ext0 = xsb;
				xsv_ext1 = xsb - 1;
				dx_ext0 = dx0 - 2 * SQ;
				dx_ext1 = dx0 + 1 - SQ;
			} else {
				xsv_ext0 = xsv_ext1 = xsb + 1;
				dx_ext0 = dx0 - 1 - 2 * SQ;
				dx_ext1 = dx0 - 1 - SQ;
			}
			if ((c & 0x02) == 0) {
				ysv_ext0 = ysb;
				ysv_ext1 = ysb - 1;
				dy_ext0 = dy0 - 2 * SQ;
				dy_ext1 = dy0 + 1 - SQ;
			} else {
				ysv_ext0 = ysv_ext1 = ysb + 1;
				dy_ext0 = dy0 - 1 - 2 * SQ;
				dy_ext1 = dy0 - 1 - SQ;
			}
			if ((c & 0x04) == 0) {
				zsv_ext0 = zsb;
				zsv_ext1 = zsb - 1;
				dz_ext0 = dz0 - 2 * SQ;
				dz_ext1 = dz0 + 1 - SQ;
			} else {
				zsv_ext0 = zsv_ext1 = zsb + 1;
				dz_ext0 = dz0 - 1 - 2 * SQ;
				dz_ext1 = dz0 - 1 - SQ;
			}
		}
		value += attenuated_3d(p_context, xsb + 0, ysb + 0, zsb + 0, dx0, dy0, dz0);
		const double dx1 = dx0 - 1 - SQ;
		const double dy1 = dy0 - 0 - SQ;
		const double dz1 = dz0 - 0 - SQ;
		value += attenuated_3d(p_context, xsb + 1, ysb + 0, zsb + 0, dx1, dy1, dz1);
		const double dx2 = dx0 - 0 - SQ;
		const double dy2 = dy0 - 1 - SQ;
		// A displacement is reused when both the coordinate on that axis and the coordinate sum
		// match: z is 0 in (1, 0, 0) and in (0, 1, 0), and both sum to 1.
		const double dz2 = dz1;
		value += attenuated_3d(p_context, xsb + 0, ysb + 1, zsb + 0, dx2, dy2, dz2);
		const double dx3 = dx2;
		const double dy3 = dy1;
		const double dz3 = dz0 - 1 - SQ;
		value += attenuated_3d(p_context, xsb + 0, ysb + 0, zsb + 1, dx3, dy3, dz3);
	} else if (in_sum >= 2) { // The tetrahedron at (1, 1, 1).
		// The two closest of (1, 1, 0), (1, 0, 1) and (0, 1, 1).
		int a_point = 0x06;
		// Each two-ones vertex is scored by the fraction of the axis it lacks: 0x06 is (0, 1, 1),
		// which is near when xins is small. The smaller score wins here, so the comparisons are
		// reversed from the first tetrahedron.
		double a_score = xins;
		int b_point = 0x05;
		double b_score = yins;
		if (a_score <= b_score && zins < b_score) {
			b_score = zins;
			b_point = 0x03;
		} else if (a_score > b_score && zins < a_score) {
			a_score = zins;
			a_point = 0x03;
		}
		// Falls to 0 at (1, 1, 1), which puts that vertex on the same smaller-is-closer scale.
		const double wins = 3 - in_sum;
		if (wins < a_score || wins < b_score) { // (1, 1, 1) is one of the closest two.
			// c is the closest two-ones vertex, and each extra raises one of its ones to 2. For
			// 0x03 they are (2, 1, 0) and (1, 2, 0), both summing to 3.
			const int c = b_score < a_score ? b_point : a_point;
			if ((c & 0x01) != 0) {
				xsv_ext0 = xsb + 2;
				xsv_ext1 = xsb + 1;
				dx_ext0 = dx0 - 2 - 3 * SQ;
				dx_ext1 = dx0 - 1 - 3 * SQ;
			} else {
				xsv_ext0 = xsv_ext1 = xsb;
				dx_ext0 = dx_ext1 = dx0 - 3 * SQ;
			}
			if ((c & 0x02) != 0) {
				ysv_ext0 = ysv_ext1 = ysb + 1;
				dy_ext0 = dy_ext1 = dy0 - 1 - 3 * SQ;
				// Raises y in the extra vertex that x did not raise.
				if ((c & 0x01) != 0) {
					ysv_ext1 += 1;
					dy_ext1 -= 1;
				} else {
					ysv_ext0 += 1;
					dy_ext0 -= 1;
				}
			} else {
				ysv_ext0 = ysv_ext1 = ysb;
				dy_ext0 = dy_ext1 = dy0 - 3 * SQ;
			}
			if ((c & 0x04) != 0) {
				zsv_ext0 = zsb + 1;
				zsv_ext1 = zsb + 2;
				dz_ext0 = dz0 - 1 - 3 * SQ;
				dz_ext1 = dz0 - 2 - 3 * SQ;
			} else {
				zsv_ext0 = zsv_ext1 = zsb;
				dz_ext0 = dz_ext1 = dz0 - 3 * SQ;
			}
		} else {
			// Two different two-ones vertices share exactly one axis. For 0x06 and 0x05 it is z,
			// and the extras are (0, 0, 1) and (0, 0, 2), with one and two squish units.
			const int c = a_point & b_point;
			if ((c & 0x01) != 0) {
				xsv_ext0 = xsb + 1;
				xsv_ext1 = xsb + 2;
				dx_ext0 = dx0 - 1 - SQ;
				dx_ext1 = dx0 - 2 - 2 * SQ;
			} else {
				xsv_ext0 = xsv_ext1 = xsb;
				dx_ext0 = dx0 - SQ;
				dx_ext1 = dx0 - 2 * SQ;
			}
			if ((c & 0x02) != 0) {
				ysv_ext0 = ysb + 1;
				ysv_ext1 = ysb + 2;
				dy_ext0 = dy0 - 1 - SQ;
				dy_ext1 = dy0 - 2 - 2 * SQ;
			} else {
				ysv_ext0 = ysv_ext1 = ysb;
				dy_ext0 = dy0 - SQ;
				dy_ext1 = dy0 - 2 * SQ;
			}
			if ((c & 0x04) != 0) {
				zsv_ext0 = zsb + 1;
				zsv_ext1 = zsb + 2;
				dz_ext0 = dz0 - 1 - SQ;
				dz_ext1 = dz0 - 2 - 2 * SQ;
			} else {
				zsv_ext0 = zsv_ext1 = zsb;
				dz_ext0 = dz0 - SQ;
				dz_ext1 = dz0 - 2 * SQ;
			}
		}
		const double dx3 = dx0 - 1 - 2 * SQ;
		const double dy3 = dy0 - 1 - 2 * SQ;
		const double dz3 = dz0 - 0 - 2 * SQ;
		value += attenuated_3d(p_context, xsb + 1, ysb + 1, zsb + 0, dx3, dy3, dz3);
		const double dx2 = dx3;
		const double dy2 = dy0 - 0 - 2 * SQ;
		const double dz2 = dz0 - 1 - 2 * SQ;
		value += attenuated_3d(p_context, xsb + 1, ysb + 0, zsb + 1, dx2, dy2, dz2);
		const double dx1 = dx0 - 0 - 2 * SQ;
		const double dy1 = dy3;
		const double dz1 = dz2;
		value += attenuated_3d(p_context, xsb + 0, ysb + 1, zsb + 1, dx1, dy1, dz1);
		// The base displacement is turned into that of (1, 1, 1) last, because the extras and the
		// three vertices above are derived from its old value. The lattice base is not moved, so
		// the call still adds 1 to each axis.
		dx0 = dx0 - 1 - 3 * SQ;
		dy0 = dy0 - 1 - 3 * SQ;
		dz0 = dz0 - 1 - 3 * SQ;
		value += attenuated_3d(p_context, xsb + 1, ysb + 1, zsb + 1, dx0, dy0, dz0);
	} else { // The octahedron between.
		// The six vertices form three opposite pairs, each a unit vertex against the two-ones
		// vertex with the remaining axes. A score says how far the point leans towards the winner
		// of its pair, larger being closer, and the further flag marks a two-ones winner.
		double a_score;
		int a_point;
		bool a_further;
		double b_score;
		int b_point;
		bool b_further;
		// (0, 0, 1) against (1, 1, 0).
		const double p1 = xins + yins;
		// Take fractions (0.8, 0.5, 0.1). The first pair gives (1, 1, 0) at 0.3 and the second (0,
		// 1, 0) at 0.1. The third gives (1, 0, 0) at 0.4, which replaces the second. With one
		// winner on each side, the extras become (1, 1, -1) and (2, 0, 0).
		if (p1 > 1) {
			a_score = p1 - 1;
			a_point = 0x03;
			a_further = true;
		} else {
			a_score = 1 - p1;
			a_point = 0x04;
			a_further = false;
		}
		// (0, 1, 0) against (1, 0, 1).
		const double p2 = xins + zins;
		if (p2 > 1) {
			b_score = p2 - 1;
			b_point = 0x05;
			b_further = true;
		} else {
			b_score = 1 - p2;
			b_point = 0x02;
			b_further = false;
		}
		// The closer of (1, 0, 0) and (0, 1, 1) replaces the further of the two, if closer.
		const double p3 = yins + zins;
		if (p3 > 1) {
			const double score = p3 - 1;
			// The lower of a and b is the one that can be replaced. On a tie a gives way, which
			// fixes the outcome for points lying on a boundary.
			if (a_score <= b_score && a_score < score) {
				a_score = score;
				a_point = 0x06;
				a_further = true;
			} else if (a_score > b_score && b_score < score) {
				b_score = score;
				b_point = 0x06;
				b_further = true;
			}
		} else {
			const double score = 1 - p3;
			if (a_score <= b_score && a_score < score) {
				a_score = score;
				a_point = 0x01;
				a_further = false;
			} else if (a_score > b_score && b_score < score) {
				b_score = score;
				b_point = 0x01;
				b_further = false;
			}
		}
		if (a_further == b_further) {
			if (a_further) { // Both on the (1, 1, 1) side: one extra vertex is (1, 1, 1).
				dx_ext0 = dx0 - 1 - 3 * SQ;
				dy_ext0 = dy0 - 1 - 3 * SQ;
				dz_ext0 = dz0 - 1 - 3 * SQ;
				xsv_ext0 = xsb + 1;
				ysv_ext0 = ysb + 1;
				zsv_ext0 = zsb + 1;
				// The winners come from different pairs, so two two-ones winners share exactly one
				// axis, and the second extra vertex has 2 there and 0 elsewhere.
				const int c = a_point & b_point;
				if ((c & 0x01) != 0) {
					dx_ext1 = dx0 - 2 - 2 * SQ;
					dy_ext1 = dy0 - 2 * SQ;
					dz_ext1 = dz0 - 2 * SQ;
					xsv_ext1 = xsb + 2;
					ysv_ext1 = ysb;
					zsv_ext1 = zsb;
				} else if ((c & 0x02) != 0) {
					dx_ext1 = dx0 - 2 * SQ;
					dy_ext1 = dy0 - 2 - 2 * SQ;
					dz_ext1 = dz0 - 2 * SQ;
					xsv_ext1 = xsb;
					ysv_ext1 = ysb + 2;
					zsv_ext1 = zsb;
				} else {
					dx_ext1 = dx0 - 2 * SQ;
					dy_ext1 = dy0 - 2 * SQ;
					dz_ext1 = dz0 - 2 - 2 * SQ;
					xsv_ext1 = xsb;
					ysv_ext1 = ysb;
					zsv_ext1 = zsb + 2;
				}
			} else { // Both on the (0, 0, 0) side: one extra vertex is (0, 0, 0).
				dx_ext0 = dx0;
				dy_ext0 = dy0;
				dz_ext0 = dz0;
				xsv_ext0 = xsb;
				ysv_ext0 = ysb;
				zsv_ext0 = zsb;
				// Two unit winners set two bits. The axis left clear gets -1 and the others 1, a
				// coordinate sum of 1.
				const int c = a_point | b_point;
				if ((c & 0x01) == 0) {
					dx_ext1 = dx0 + 1 - SQ;
					dy_ext1 = dy0 - 1 - SQ;
					dz_ext1 = dz0 - 1 - SQ;
					xsv_ext1 = xsb - 1;
					ysv_ext1 = ysb + 1;
					zsv_ext1 = zsb + 1;
				} else if ((c & 0x02) == 0) {
					dx_ext1 = dx0 - 1 - SQ;
					dy_ext1 = dy0 + 1 - SQ;
					dz_ext1 = dz0 - 1 - SQ;
					xsv_ext1 = xsb + 1;
					ysv_ext1 = ysb - 1;
					zsv_ext1 = zsb + 1;
				} else {
					dx_ext1 = dx0 - 1 - SQ;
					dy_ext1 = dy0 - 1 - SQ;
					dz_ext1 = dz0 + 1 - SQ;
					xsv_ext1 = xsb + 1;
					ysv_ext1 = ysb + 1;
					zsv_ext1 = zsb - 1;
				}
			}
		} else { // One on each side.
			// c1 is the winner with two ones and c2 the one with a single one, whichever of a and
			// b they were.
			const int c1 = a_further ? a_point : b_point;
			const int c2 = a_further ? b_point : a_point;
			// A permutation of (1, 1, -1).
			if ((c1 & 0x01) == 0) {
				dx_ext0 = dx0 + 1 - SQ;
				dy_ext0 = dy0 - 1 - SQ;
				dz_ext0 = dz0 - 1 - SQ;
				xsv_ext0 = xsb - 1;
				ysv_ext0 = ysb + 1;
				zsv_ext0 = zsb + 1;
			} else if ((c1 & 0x02) == 0) {
				dx_ext0 = dx0 - 1 - SQ;
				dy_ext0 = dy0 + 1 - SQ;
				dz_ext0 = dz0 - 1 - SQ;
				xsv_ext0 = xsb + 1;
				ysv_ext0 = ysb - 1;
				zsv_ext0 = zsb + 1;
			} else {
				dx_ext0 = dx0 - 1 - SQ;
				dy_ext0 = dy0 - 1 - SQ;
				dz_ext0 = dz0 + 1 - SQ;
				xsv_ext0 = xsb + 1;
				ysv_ext0 = ysb + 1;
				zsv_ext0 = zsb - 1;
			}
			// A permutation of (0, 0, 2).
			dx_ext1 = dx0 - 2 * SQ;
			dy_ext1 = dy0 - 2 * SQ;
			dz_ext1 = dz0 - 2 * SQ;
			xsv_ext1 = xsb;
			ysv_ext1 = ysb;
			zsv_ext1 = zsb;
			// c2 has one bit set, so the last branch means z. The 2 * SQ already subtracted above
			// matches the sum of a vertex with a single 2.
			if ((c2 & 0x01) != 0) {
				dx_ext1 -= 2;
				xsv_ext1 += 2;
			} else if ((c2 & 0x02) != 0) {
				dy_ext1 -= 2;
				ysv_ext1 += 2;
			} else {
				dz_ext1 -= 2;
				zsv_ext1 += 2;
			}
		}
		// The octahedron's own vertices are the three unit and three two-ones vertices. (0, 0, 0)
		// and (1, 1, 1) take part here just as extra vertices, when both winners are on their
		// side.
		const double dx1 = dx0 - 1 - SQ;
		const double dy1 = dy0 - 0 - SQ;
		const double dz1 = dz0 - 0 - SQ;
		value += attenuated_3d(p_context, xsb + 1, ysb + 0, zsb + 0, dx1, dy1, dz1);
		const double dx2 = dx0 - 0 - SQ;
		const double dy2 = dy0 - 1 - SQ;
		const double dz2 = dz1;
		value += attenuated_3d(p_context, xsb + 0, ysb + 1, zsb + 0, dx2, dy2, dz2);
		const double dx3 = dx2;
		const double dy3 = dy1;
		const double dz3 = dz0 - 1 - SQ;
		value += attenuated_3d(p_context, xsb + 0, ysb + 0, zsb + 1, dx3, dy3, dz3);
		const double dx4 = dx0 - 1 - 2 * SQ;
		const double dy4 = dy0 - 1 - 2 * SQ;
		const double dz4 = dz0 - 0 - 2 * SQ;
		value += attenuated_3d(p_context, xsb + 1, ysb + 1, zsb + 0, dx4, dy4, dz4);
		const double dx5 = dx4;
		const double dy5 = dy0 - 0 - 2 * SQ;
		const double dz5 = dz0 - 1 - 2 * SQ;
		value += attenuated_3d(p_context, xsb + 1, ysb + 0, zsb + 1, dx5, dy5, dz5);
		const double dx6 = dx0 - 0 - 2 * SQ;
		const double dy6 = dy4;
		const double dz6 = dz5;
		value += attenuated_3d(p_context, xsb + 0, ysb + 1, zsb + 1, dx6, dy6, dz6);
	}

	// The extras are added last in every region. Floating-point addition is not associative, so
	// reordering these sums can alter the last bits of the result.
	value += attenuated_3d(p_context, xsv_ext0, ysv_ext0, zsv_ext0, dx_ext0, dy_ext0, dz_ext0);
	value += attenuated_3d(p_context, xsv_ext1, ysv_ext1, zsv_ext1, dx_ext1, dy_ext1, dz_ext1);
	return value / NORM_3D;
}

// Follows the 3D scheme with three extra vertices and four regions, divided where the sum of the
// fractions is 1, 2 and 3. The end regions add five vertices of their own and the two middle ones
// add ten.
double simplex_noise_4d(const SimplexContext *p_context, double p_x, double p_y, double p_z, double p_w) {
	// As in 3D, the factor before SQ in a displacement equals the coordinate sum of its vertex.
	// Changing a lattice coordinate alone would pair a gradient with the wrong distance.
	const double SQ = SQUISH_4D;
	const double stretch_offset = (p_x + p_y + p_z + p_w) * STRETCH_4D;
	const double xs = p_x + stretch_offset;
	const double ys = p_y + stretch_offset;
	const double zs = p_z + stretch_offset;
	const double ws = p_w + stretch_offset;
	const int32_t x_cell = fast_floor(xs);
	const int32_t y_cell = fast_floor(ys);
	const int32_t z_cell = fast_floor(zs);
	const int32_t w_cell = fast_floor(ws);
	// Added in 64 bits: cells at the edge of the range would overflow an int sum.
	const double squish_offset = double(int64_t(x_cell) + y_cell + z_cell + w_cell) * SQ;
	const double xb = x_cell + squish_offset;
	const double yb = y_cell + squish_offset;
	const double zb = z_cell + squish_offset;
	const double wb = w_cell + squish_offset;
	const double xins = xs - x_cell;
	const double yins = ys - y_cell;
	const double zins = zs - z_cell;
	const double wins = ws - w_cell;
	const int32_t xsb = hashed_lattice(x_cell);
	const int32_t ysb = hashed_lattice(y_cell);
	const int32_t zsb = hashed_lattice(z_cell);
	const int32_t wsb = hashed_lattice(w_cell);
	const double in_sum = xins + yins + zins + wins;
	double dx0 = p_x - xb;
	double dy0 = p_y - yb;
	double dz0 = p_z - zb;
	double dw0 = p_w - wb;
	// All three sets must be assigned on every path below; the sums at the end read them without
	// any default.
	double dx_ext0, dy_ext0, dz_ext0, dw_ext0;
	double dx_ext1, dy_ext1, dz_ext1, dw_ext1;
	double dx_ext2, dy_ext2, dz_ext2, dw_ext2;
	int32_t xsv_ext0, ysv_ext0, zsv_ext0, wsv_ext0;
	int32_t xsv_ext1, ysv_ext1, zsv_ext1, wsv_ext1;
	int32_t xsv_ext2, ysv_ext2, zsv_ext2, wsv_ext2;
	double value = 0;

	if (in_sum <= 1) { // The pentachoron at (0, 0, 0, 0).
		// The masks gain 0x08 for w. Scores in this region are the fractions themselves, and the
		// larger is closer.
		int a_point = 0x01;
		double a_score = xins;
		int b_point = 0x02;
		double b_score = yins;
		if (a_score >= b_score && zins > b_score) {
			b_score = zins;
			b_point = 0x04;
		} else if (a_score < b_score && zins > a_score) {
			a_score = zins;
			a_point = 0x04;
		}
		// The z test above has already left the best two of x, y and z, so comparing w with the
		// lower of them completes the best two of four.
		if (a_score >= b_score && wins > b_score) {
			b_score = wins;
			b_point = 0x08;
		} else if (a_score < b_score && wins > a_score) {
			a_score = wins;
			a_point = 0x08;
		}
		// The score of (0, 0, 0, 0); the five scores sum to 1.
		const double uins = 1 - in_sum;
		if (uins > a_score || uins > b_score) { // (0, 0, 0, 0) is one of the closest two.
			// c is the closest unit vertex. Each extra puts -1 on one of its three clear axes:
			// 0x01 gives (1, -1, 0, 0), (1, 0, -1, 0) and (1, 0, 0, -1). The sums are 0, so there
			// is no squish term.
			const int c = b_score > a_score ? b_point : a_point;
			if ((c & 0x01) == 0) {
				xsv_ext0 = xsb - 1;
				xsv_ext1 = xsv_ext2 = xsb;
				dx_ext0 = dx0 + 1;
				dx_ext1 = dx_ext2 = dx0;
			} else {
				xsv_ext0 = xsv_ext1 = xsv_ext2 = xsb + 1;
				dx_ext0 = dx_ext1 = dx_ext2 = dx0 - 1;
			}
			if ((c & 0x02) == 0) {
				ysv_ext0 = ysv_ext1 = ysv_ext2 = ysb;
				dy_ext0 = dy_ext1 = dy_ext2 = dy0;
				// The clear axes are handed out in the order x, y, z, w to extras 0, 1 and 2. When
				// x is set, y is the first clear axis and takes extra 0; otherwise x has used that
				// one.
				if ((c & 0x01) == 0x01) {
					ysv_ext0 -= 1;
					dy_ext0 += 1;
				} else {
					ysv_ext1 -= 1;
					dy_ext1 += 1;
				}
			} else {
				ysv_ext0 = ysv_ext1 = ysv_ext2 = ysb + 1;
				dy_ext0 = dy_ext1 = dy_ext2 = dy0 - 1;
			}
			if ((c & 0x04) == 0) {
				zsv_ext0 = zsv_ext1 = zsv_ext2 = zsb;
				dz_ext0 = dz_ext1 = dz_ext2 = dz0;
				if ((c & 0x03) != 0) {
					if ((c & 0x03) == 0x03) {
						zsv_ext0 -= 1;
						dz_ext0 += 1;
					} else {
						zsv_ext1 -= 1;
						dz_ext1 += 1;
					}
				} else {
					zsv_ext2 -= 1;
					dz_ext2 += 1;
				}
			} else {
				zsv_ext0 = zsv_ext1 = zsv_ext2 = zsb + 1;
				dz_ext0 = dz_ext1 = dz_ext2 = dz0 - 1;
			}
			if ((c & 0x08) == 0) {
				wsv_ext0 = wsv_ext1 = wsb;
				wsv_ext2 = wsb - 1;
				dw_ext0 = dw_ext1 = dw0;
				dw_ext2 = dw0 + 1;
			} else {
				wsv_ext0 = wsv_ext1 = wsv_ext2 = wsb + 1;
				dw_ext0 = dw_ext1 = dw_ext2 = dw0 - 1;
			}
		} else {
			// c has two bits set. Extra 0 is that two-ones vertex, and extras 1 and 2 add -1 on
			// one clear axis each: 0x05 gives (1, 0, 1, 0), (1, -1, 1, 0) and (1, 0, 1, -1).
			const int c = a_point | b_point;
			if ((c & 0x01) == 0) {
				xsv_ext0 = xsv_ext2 = xsb;
				xsv_ext1 = xsb - 1;
				dx_ext0 = dx0 - 2 * SQ;
				dx_ext1 = dx0 + 1 - SQ;
				dx_ext2 = dx0 - SQ;
			} else {
				xsv_ext0 = xsv_ext1 = xsv_ext2 = xsb + 1;
				dx_ext0 = dx0 - 1 - 2 * SQ;
				dx_ext1 = dx_ext2 = dx0 - 1 - SQ;
			}
			if ((c & 0x02) == 0) {
				ysv_ext0 = ysv_ext1 = ysv_ext2 = ysb;
				dy_ext0 = dy0 - 2 * SQ;
				dy_ext1 = dy_ext2 = dy0 - SQ;
				if ((c & 0x01) == 0x01) {
					ysv_ext1 -= 1;
					dy_ext1 += 1;
				} else {
					ysv_ext2 -= 1;
					dy_ext2 += 1;
				}
			} else {
				ysv_ext0 = ysv_ext1 = ysv_ext2 = ysb + 1;
				dy_ext0 = dy0 - 1 - 2 * SQ;
				dy_ext1 = dy_ext2 = dy0 - 1 - SQ;
			}
			if ((c & 0x04) == 0) {
				zsv_ext0 = zsv_ext1 = zsv_ext2 = zsb;
				dz_ext0 = dz0 - 2 * SQ;
				dz_ext1 = dz_ext2 = dz0 - SQ;
				// With x and y both set, z is the first clear axis and goes to extra 1. Otherwise
				// x or y has taken that one and z goes to extra 2.
				if ((c & 0x03) == 0x03) {
					zsv_ext1 -= 1;
					dz_ext1 += 1;
				} else {
					zsv_ext2 -= 1;
					dz_ext2 += 1;
				}
			} else {
				zsv_ext0 = zsv_ext1 = zsv_ext2 = zsb + 1;
				dz_ext0 = dz0 - 1 - 2 * SQ;
				dz_ext1 = dz_ext2 = dz0 - 1 - SQ;
			}
			if ((c & 0x08) == 0) {
				wsv_ext0 = wsv_ext1 = wsb;
				wsv_ext2 = wsb - 1;
				dw_ext0 = dw0 - 2 * SQ;
				dw_ext1 = dw0 - SQ;
				dw_ext2 = dw0 + 1 - SQ;
			} else {
				wsv_ext0 = wsv_ext1 = wsv_ext2 = wsb + 1;
				dw_ext0 = dw0 - 1 - 2 * SQ;
				dw_ext1 = dw_ext2 = dw0 - 1 - SQ;
			}
		}
		value += attenuated_4d(p_context, xsb + 0, ysb + 0, zsb + 0, wsb + 0, dx0, dy0, dz0, dw0);
		const double dx1 = dx0 - 1 - SQ;
		const double dy1 = dy0 - 0 - SQ;
		const double dz1 = dz0 - 0 - SQ;
		const double dw1 = dw0 - 0 - SQ;
		value += attenuated_4d(p_context, xsb + 1, ysb + 0, zsb + 0, wsb + 0, dx1, dy1, dz1, dw1);
		const double dx2 = dx0 - 0 - SQ;
		const double dy2 = dy0 - 1 - SQ;
		const double dz2 = dz1;
		const double dw2 = dw1;
		value += attenuated_4d(p_context, xsb + 0, ysb + 1, zsb + 0, wsb + 0, dx2, dy2, dz2, dw2);
		const double dx3 = dx2;
		const double dy3 = dy1;
		const double dz3 = dz0 - 1 - SQ;
		const double dw3 = dw1;
		value += attenuated_4d(p_context, xsb + 0, ysb + 0, zsb + 1, wsb + 0, dx3, dy3, dz3, dw3);
		const double dx4 = dx2;
		const double dy4 = dy1;
		const double dz4 = dz1;
		const double dw4 = dw0 - 1 - SQ;
		value += attenuated_4d(p_context, xsb + 0, ysb + 0, zsb + 0, wsb + 1, dx4, dy4, dz4, dw4);
	} else if (in_sum >= 3) { // The pentachoron at (1, 1, 1, 1).
		// Each mask lacks one axis and is scored by that axis's fraction, 0x0E by xins. As at the
		// far end in 3D, the smaller score is closer.
		int a_point = 0x0E;
		double a_score = xins;
		int b_point = 0x0D;
		double b_score = yins;
		if (a_score <= b_score && zins < b_score) {
			b_score = zins;
			b_point = 0x0B;
		} else if (a_score > b_score && zins < a_score) {
			a_score = zins;
			a_point = 0x0B;
		}
		if (a_score <= b_score && wins < b_score) {
			b_score = wins;
			b_point = 0x07;
		} else if (a_score > b_score && wins < a_score) {
			a_score = wins;
			a_point = 0x07;
		}
		// The score of (1, 1, 1, 1), which is 0 at that vertex.
		const double uins = 4 - in_sum;
		if (uins < a_score || uins < b_score) { // (1, 1, 1, 1) is one of the closest two.
			// c is the closest three-ones vertex. Each extra raises one of its ones to 2: 0x07
			// gives (2, 1, 1, 0), (1, 2, 1, 0) and (1, 1, 2, 0), all summing to 4.
			const int c = b_score < a_score ? b_point : a_point;
			if ((c & 0x01) != 0) {
				xsv_ext0 = xsb + 2;
				xsv_ext1 = xsv_ext2 = xsb + 1;
				dx_ext0 = dx0 - 2 - 4 * SQ;
				dx_ext1 = dx_ext2 = dx0 - 1 - 4 * SQ;
			} else {
				xsv_ext0 = xsv_ext1 = xsv_ext2 = xsb;
				dx_ext0 = dx_ext1 = dx_ext2 = dx0 - 4 * SQ;
			}
			if ((c & 0x02) != 0) {
				ysv_ext0 = ysv_ext1 = ysv_ext2 = ysb + 1;
				dy_ext0 = dy_ext1 = dy_ext2 = dy0 - 1 - 4 * SQ;
				if ((c & 0x01) != 0) {
					ysv_ext1 += 1;
					dy_ext1 -= 1;
				} else {
					ysv_ext0 += 1;
					dy_ext0 -= 1;
				}
			} else {
				ysv_ext0 = ysv_ext1 = ysv_ext2 = ysb;
				dy_ext0 = dy_ext1 = dy_ext2 = dy0 - 4 * SQ;
			}
			if ((c & 0x04) != 0) {
				zsv_ext0 = zsv_ext1 = zsv_ext2 = zsb + 1;
				dz_ext0 = dz_ext1 = dz_ext2 = dz0 - 1 - 4 * SQ;
				// The set axes are dealt in order to extras 0, 1 and 2, so z goes to the extra
				// numbered by how many of x and y are set.
				if ((c & 0x03) != 0x03) {
					if ((c & 0x03) == 0) {
						zsv_ext0 += 1;
						dz_ext0 -= 1;
					} else {
						zsv_ext1 += 1;
						dz_ext1 -= 1;
					}
				} else {
					zsv_ext2 += 1;
					dz_ext2 -= 1;
				}
			} else {
				zsv_ext0 = zsv_ext1 = zsv_ext2 = zsb;
				dz_ext0 = dz_ext1 = dz_ext2 = dz0 - 4 * SQ;
			}
			if ((c & 0x08) != 0) {
				wsv_ext0 = wsv_ext1 = wsb + 1;
				wsv_ext2 = wsb + 2;
				dw_ext0 = dw_ext1 = dw0 - 1 - 4 * SQ;
				dw_ext2 = dw0 - 2 - 4 * SQ;
			} else {
				wsv_ext0 = wsv_ext1 = wsv_ext2 = wsb;
				dw_ext0 = dw_ext1 = dw_ext2 = dw0 - 4 * SQ;
			}
		} else {
			// Two different three-ones vertices share two axes. For 0x03 the extras are (1, 1, 0,
			// 0) with two squish units, then (2, 1, 0, 0) and (1, 2, 0, 0) with three.
			const int c = a_point & b_point;
			if ((c & 0x01) != 0) {
				xsv_ext0 = xsv_ext2 = xsb + 1;
				xsv_ext1 = xsb + 2;
				dx_ext0 = dx0 - 1 - 2 * SQ;
				dx_ext1 = dx0 - 2 - 3 * SQ;
				dx_ext2 = dx0 - 1 - 3 * SQ;
			} else {
				xsv_ext0 = xsv_ext1 = xsv_ext2 = xsb;
				dx_ext0 = dx0 - 2 * SQ;
				dx_ext1 = dx_ext2 = dx0 - 3 * SQ;
			}
			if ((c & 0x02) != 0) {
				ysv_ext0 = ysv_ext1 = ysv_ext2 = ysb + 1;
				dy_ext0 = dy0 - 1 - 2 * SQ;
				dy_ext1 = dy_ext2 = dy0 - 1 - 3 * SQ;
				// Extra 1 raises the lower shared axis and extra 2 the higher. x set means y is
				// the higher one.
				if ((c & 0x01) != 0) {
					ysv_ext2 += 1;
					dy_ext2 -= 1;
				} else {
					ysv_ext1 += 1;
					dy_ext1 -= 1;
				}
			} else {
				ysv_ext0 = ysv_ext1 = ysv_ext2 = ysb;
				dy_ext0 = dy0 - 2 * SQ;
				dy_ext1 = dy_ext2 = dy0 - 3 * SQ;
			}
			if ((c & 0x04) != 0) {
				zsv_ext0 = zsv_ext1 = zsv_ext2 = zsb + 1;
				dz_ext0 = dz0 - 1 - 2 * SQ;
				dz_ext1 = dz_ext2 = dz0 - 1 - 3 * SQ;
				if ((c & 0x03) != 0) {
					zsv_ext2 += 1;
					dz_ext2 -= 1;
				} else {
					zsv_ext1 += 1;
					dz_ext1 -= 1;
				}
			} else {
				zsv_ext0 = zsv_ext1 = zsv_ext2 = zsb;
				dz_ext0 = dz0 - 2 * SQ;
				dz_ext1 = dz_ext2 = dz0 - 3 * SQ;
			}
			if ((c & 0x08) != 0) {
				wsv_ext0 = wsv_ext1 = wsb + 1;
				wsv_ext2 = wsb + 2;
				dw_ext0 = dw0 - 1 - 2 * SQ;
				dw_ext1 = dw0 - 1 - 3 * SQ;
				dw_ext2 = dw0 - 2 - 3 * SQ;
			} else {
				wsv_ext0 = wsv_ext1 = wsv_ext2 = wsb;
				dw_ext0 = dw0 - 2 * SQ;
				dw_ext1 = dw_ext2 = dw0 - 3 * SQ;
			}
		}
		const double dx4 = dx0 - 1 - 3 * SQ;
		const double dy4 = dy0 - 1 - 3 * SQ;
		const double dz4 = dz0 - 1 - 3 * SQ;
		const double dw4 = dw0 - 3 * SQ;
		value += attenuated_4d(p_context, xsb + 1, ysb + 1, zsb + 1, wsb + 0, dx4, dy4, dz4, dw4);
		const double dx3 = dx4;
		const double dy3 = dy4;
		const double dz3 = dz0 - 3 * SQ;
		const double dw3 = dw0 - 1 - 3 * SQ;
		value += attenuated_4d(p_context, xsb + 1, ysb + 1, zsb + 0, wsb + 1, dx3, dy3, dz3, dw3);
		const double dx2 = dx4;
		const double dy2 = dy0 - 3 * SQ;
		const double dz2 = dz4;
		const double dw2 = dw3;
		value += attenuated_4d(p_context, xsb + 1, ysb + 0, zsb + 1, wsb + 1, dx2, dy2, dz2, dw2);
		const double dx1 = dx0 - 3 * SQ;
		const double dz1 = dz4;
		const double dy1 = dy4;
		const double dw1 = dw3;
		value += attenuated_4d(p_context, xsb + 0, ysb + 1, zsb + 1, wsb + 1, dx1, dy1, dz1, dw1);
		// Done last because the extras and the four vertices above use displacements relative to
		// (0, 0, 0, 0).
		dx0 = dx0 - 1 - 4 * SQ;
		dy0 = dy0 - 1 - 4 * SQ;
		dz0 = dz0 - 1 - 4 * SQ;
		dw0 = dw0 - 1 - 4 * SQ;
		value += attenuated_4d(p_context, xsb + 1, ysb + 1, zsb + 1, wsb + 1, dx0, dy0, dz0, dw0);
	} else if (in_sum <= 2) { // The first rectified region.
		// The six two-ones vertices form three opposite pairs, scored by the sum of the fractions
		// on their two axes, larger being closer. The bigger flags start true for two-ones
		// candidates and turn false when a unit vertex takes that slot.
		double a_score;
		int a_point;
		bool a_bigger = true;
		double b_score;
		int b_point;
		bool b_bigger = true;
		// (1, 1, 0, 0) against (0, 0, 1, 1).
		if (xins + yins > zins + wins) {
			a_score = xins + yins;
			a_point = 0x03;
		} else {
			a_score = zins + wins;
			a_point = 0x0C;
		}
		// (1, 0, 1, 0) against (0, 1, 0, 1).
		if (xins + zins > yins + wins) {
			b_score = xins + zins;
			b_point = 0x05;
		} else {
			b_score = yins + wins;
			b_point = 0x0A;
		}
		// The closer of (1, 0, 0, 1) and (0, 1, 1, 0) replaces the further of a and b, if closer.
		if (xins + wins > yins + zins) {
			const double score = xins + wins;
			// The lower of the two scores is the one at risk, so a and b end up as the best two of
			// the three pair winners.
			if (a_score >= b_score && score > b_score) {
				b_score = score;
				b_point = 0x09;
			} else if (a_score < b_score && score > a_score) {
				a_score = score;
				a_point = 0x09;
			}
		} else {
			const double score = yins + zins;
			if (a_score >= b_score && score > b_score) {
				b_score = score;
				b_point = 0x06;
			} else if (a_score < b_score && score > a_score) {
				a_score = score;
				a_point = 0x06;
			}
		}
		// Whether a unit vertex is closer still.
		const double unit_scores[4] = { 2 - in_sum + xins, 2 - in_sum + yins, 2 - in_sum + zins, 2 - in_sum + wins };
		// Take fractions (0.8, 0.3, 0.2, 0.1), with sum 1.4. The pairs leave a = 0x03 at 1.1 and b
		// = 0x05 at 1.0. The unit vertex on x scores 0.6 + 0.8 = 1.4 and replaces b; the others
		// score at most 0.9 and lose. Each test must see the scores as updated by the earlier
		// ones.
		for (int i = 0; i < 4; i++) {
			const double p = unit_scores[i];
			if (a_score >= b_score && p > b_score) {
				b_score = p;
				b_point = 1 << i;
				b_bigger = false;
			} else if (a_score < b_score && p > a_score) {
				a_score = p;
				a_point = 1 << i;
				a_bigger = false;
			}
		}
		if (a_bigger == b_bigger) {
			if (a_bigger) { // Both on the bigger side.
				// The two vertices come from different pairs and so share exactly one axis: c1 has
				// three bits and c2 one. For 0x03 and 0x05 the extras are (1, 1, 1, 0), (1, 1, 1,
				// -1) and (2, 0, 0, 0), with sums of 3, 2 and 2.
				const int c1 = a_point | b_point;
				const int c2 = a_point & b_point;
				if ((c1 & 0x01) == 0) {
					xsv_ext0 = xsb;
					xsv_ext1 = xsb - 1;
					dx_ext0 = dx0 - 3 * SQ;
					dx_ext1 = dx0 + 1 - 2 * SQ;
				} else {
					xsv_ext0 = xsv_ext1 = xsb + 1;
					dx_ext0 = dx0 - 1 - 3 * SQ;
					dx_ext1 = dx0 - 1 - 2 * SQ;
				}
				if ((c1 & 0x02) == 0) {
					ysv_ext0 = ysb;
					ysv_ext1 = ysb - 1;
					dy_ext0 = dy0 - 3 * SQ;
					dy_ext1 = dy0 + 1 - 2 * SQ;
				} else {
					ysv_ext0 = ysv_ext1 = ysb + 1;
					dy_ext0 = dy0 - 1 - 3 * SQ;
					dy_ext1 = dy0 - 1 - 2 * SQ;
				}
				if ((c1 & 0x04) == 0) {
					zsv_ext0 = zsb;
					zsv_ext1 = zsb - 1;
					dz_ext0 = dz0 - 3 * SQ;
					dz_ext1 = dz0 + 1 - 2 * SQ;
				} else {
					zsv_ext0 = zsv_ext1 = zsb + 1;
					dz_ext0 = dz0 - 1 - 3 * SQ;
					dz_ext1 = dz0 - 1 - 2 * SQ;
				}
				if ((c1 & 0x08) == 0) {
					wsv_ext0 = wsb;
					wsv_ext1 = wsb - 1;
					dw_ext0 = dw0 - 3 * SQ;
					dw_ext1 = dw0 + 1 - 2 * SQ;
				} else {
					wsv_ext0 = wsv_ext1 = wsb + 1;
					dw_ext0 = dw0 - 1 - 3 * SQ;
					dw_ext1 = dw0 - 1 - 2 * SQ;
				}
				// A permutation of (0, 0, 0, 2) from the shared axis.
				xsv_ext2 = xsb;
				ysv_ext2 = ysb;
				zsv_ext2 = zsb;
				wsv_ext2 = wsb;
				dx_ext2 = dx0 - 2 * SQ;
				dy_ext2 = dy0 - 2 * SQ;
				dz_ext2 = dz0 - 2 * SQ;
				dw_ext2 = dw0 - 2 * SQ;
				// One bit of c2 is set, so reaching the last branch means the shared axis is w.
				if ((c2 & 0x01) != 0) {
					xsv_ext2 += 2;
					dx_ext2 -= 2;
				} else if ((c2 & 0x02) != 0) {
					ysv_ext2 += 2;
					dy_ext2 -= 2;
				} else if ((c2 & 0x04) != 0) {
					zsv_ext2 += 2;
					dz_ext2 -= 2;
				} else {
					wsv_ext2 += 2;
					dw_ext2 -= 2;
				}
			} else { // Both on the smaller side: one extra vertex is (0, 0, 0, 0).
				xsv_ext2 = xsb;
				ysv_ext2 = ysb;
				zsv_ext2 = zsb;
				wsv_ext2 = wsb;
				dx_ext2 = dx0;
				dy_ext2 = dy0;
				dz_ext2 = dz0;
				dw_ext2 = dw0;
				// Two different unit vertices set two bits. Extras 0 and 1 keep both ones and put
				// -1 on one clear axis each: 0x03 gives (1, 1, -1, 0) and (1, 1, 0, -1), each
				// summing to 1.
				const int c = a_point | b_point;
				if ((c & 0x01) == 0) {
					xsv_ext0 = xsb - 1;
					xsv_ext1 = xsb;
					dx_ext0 = dx0 + 1 - SQ;
					dx_ext1 = dx0 - SQ;
				} else {
					xsv_ext0 = xsv_ext1 = xsb + 1;
					dx_ext0 = dx_ext1 = dx0 - 1 - SQ;
				}
				if ((c & 0x02) == 0) {
					ysv_ext0 = ysv_ext1 = ysb;
					dy_ext0 = dy_ext1 = dy0 - SQ;
					// The first clear axis goes to extra 0 and the second to extra 1, so y goes to
					// extra 0 when x is set.
					if ((c & 0x01) == 0x01) {
						ysv_ext0 -= 1;
						dy_ext0 += 1;
					} else {
						ysv_ext1 -= 1;
						dy_ext1 += 1;
					}
				} else {
					ysv_ext0 = ysv_ext1 = ysb + 1;
					dy_ext0 = dy_ext1 = dy0 - 1 - SQ;
				}
				if ((c & 0x04) == 0) {
					zsv_ext0 = zsv_ext1 = zsb;
					dz_ext0 = dz_ext1 = dz0 - SQ;
					if ((c & 0x03) == 0x03) {
						zsv_ext0 -= 1;
						dz_ext0 += 1;
					} else {
						zsv_ext1 -= 1;
						dz_ext1 += 1;
					}
				} else {
					zsv_ext0 = zsv_ext1 = zsb + 1;
					dz_ext0 = dz_ext1 = dz0 - 1 - SQ;
				}
				if ((c & 0x08) == 0) {
					wsv_ext0 = wsb;
					wsv_ext1 = wsb - 1;
					dw_ext0 = dw0 - SQ;
					dw_ext1 = dw0 + 1 - SQ;
				} else {
					wsv_ext0 = wsv_ext1 = wsb + 1;
					dw_ext0 = dw_ext1 = dw0 - 1 - SQ;
				}
			}
		} else { // One on each side.
			// Sorts the winners by kind: c1 is the two-ones vertex and c2 the unit vertex.
			const int c1 = a_bigger ? a_point : b_point;
			const int c2 = a_bigger ? b_point : a_point;
			// The bigger-side vertex with each 0 replaced by -1, twice.
			if ((c1 & 0x01) == 0) {
				// Each extra gets one -1, not both: for c1 = 0x03 they are (1, 1, -1, 0) and (1,
				// 1, 0, -1), so the sum is 1 and a single squish unit applies.
				xsv_ext0 = xsb - 1;
				xsv_ext1 = xsb;
				dx_ext0 = dx0 + 1 - SQ;
				dx_ext1 = dx0 - SQ;
			} else {
				xsv_ext0 = xsv_ext1 = xsb + 1;
				dx_ext0 = dx_ext1 = dx0 - 1 - SQ;
			}
			if ((c1 & 0x02) == 0) {
				ysv_ext0 = ysv_ext1 = ysb;
				dy_ext0 = dy_ext1 = dy0 - SQ;
				if ((c1 & 0x01) == 0x01) {
					ysv_ext0 -= 1;
					dy_ext0 += 1;
				} else {
					ysv_ext1 -= 1;
					dy_ext1 += 1;
				}
			} else {
				ysv_ext0 = ysv_ext1 = ysb + 1;
				dy_ext0 = dy_ext1 = dy0 - 1 - SQ;
			}
			if ((c1 & 0x04) == 0) {
				zsv_ext0 = zsv_ext1 = zsb;
				dz_ext0 = dz_ext1 = dz0 - SQ;
				if ((c1 & 0x03) == 0x03) {
					zsv_ext0 -= 1;
					dz_ext0 += 1;
				} else {
					zsv_ext1 -= 1;
					dz_ext1 += 1;
				}
			} else {
				zsv_ext0 = zsv_ext1 = zsb + 1;
				dz_ext0 = dz_ext1 = dz0 - 1 - SQ;
			}
			if ((c1 & 0x08) == 0) {
				wsv_ext0 = wsb;
				wsv_ext1 = wsb - 1;
				dw_ext0 = dw0 - SQ;
				dw_ext1 = dw0 + 1 - SQ;
			} else {
				wsv_ext0 = wsv_ext1 = wsb + 1;
				dw_ext0 = dw_ext1 = dw0 - 1 - SQ;
			}
			// A permutation of (0, 0, 0, 2) from the smaller-side vertex.
			xsv_ext2 = xsb;
			ysv_ext2 = ysb;
			zsv_ext2 = zsb;
			wsv_ext2 = wsb;
			dx_ext2 = dx0 - 2 * SQ;
			dy_ext2 = dy0 - 2 * SQ;
			dz_ext2 = dz0 - 2 * SQ;
			dw_ext2 = dw0 - 2 * SQ;
			// c2 has a single bit. With c2 = 0x01 the vertex is (2, 0, 0, 0), whose sum of 2 is
			// already accounted for in the displacements above.
			if ((c2 & 0x01) != 0) {
				xsv_ext2 += 2;
				dx_ext2 -= 2;
			} else if ((c2 & 0x02) != 0) {
				ysv_ext2 += 2;
				dy_ext2 -= 2;
			} else if ((c2 & 0x04) != 0) {
				zsv_ext2 += 2;
				dz_ext2 -= 2;
			} else {
				wsv_ext2 += 2;
				dw_ext2 -= 2;
			}
		}
		// The region's own vertices are the four unit vertices, added here, and the six two-ones
		// vertices added by the helper after them.
		const double dx1 = dx0 - 1 - SQ;
		const double dy1 = dy0 - 0 - SQ;
		const double dz1 = dz0 - 0 - SQ;
		const double dw1 = dw0 - 0 - SQ;
		value += attenuated_4d(p_context, xsb + 1, ysb + 0, zsb + 0, wsb + 0, dx1, dy1, dz1, dw1);
		const double dx2 = dx0 - 0 - SQ;
		const double dy2 = dy0 - 1 - SQ;
		const double dz2 = dz1;
		const double dw2 = dw1;
		value += attenuated_4d(p_context, xsb + 0, ysb + 1, zsb + 0, wsb + 0, dx2, dy2, dz2, dw2);
		const double dx3 = dx2;
		const double dy3 = dy1;
		const double dz3 = dz0 - 1 - SQ;
		const double dw3 = dw1;
		value += attenuated_4d(p_context, xsb + 0, ysb + 0, zsb + 1, wsb + 0, dx3, dy3, dz3, dw3);
		const double dx4 = dx2;
		const double dy4 = dy1;
		const double dz4 = dz1;
		const double dw4 = dw0 - 1 - SQ;
		value += attenuated_4d(p_context, xsb + 0, ysb + 0, zsb + 0, wsb + 1, dx4, dy4, dz4, dw4);
		add_two_ones_4d(p_context, xsb, ysb, zsb, wsb, dx0, dy0, dz0, dw0, value);
	} else { // The second rectified region.
		// Mirrors the first rectified region with (1, 1, 1, 1) in the role of the origin. A
		// two-ones vertex is scored by the fractions on the axes it lacks, so a small xins + yins
		// favours 0x0C, and the smaller score is closer.
		double a_score;
		int a_point;
		bool a_bigger = true;
		double b_score;
		int b_point;
		bool b_bigger = true;
		// (0, 0, 1, 1) against (1, 1, 0, 0).
		if (xins + yins < zins + wins) {
			a_score = xins + yins;
			a_point = 0x0C;
		} else {
			a_score = zins + wins;
			a_point = 0x03;
		}
		// (0, 1, 0, 1) against (1, 0, 1, 0).
		if (xins + zins < yins + wins) {
			b_score = xins + zins;
			b_point = 0x0A;
		} else {
			b_score = yins + wins;
			b_point = 0x05;
		}
		// The closer of (0, 1, 1, 0) and (1, 0, 0, 1) replaces the further of a and b, if closer.
		if (xins + wins < yins + zins) {
			const double score = xins + wins;
			// The larger score is now the one that gives way, the reverse of the first rectified
			// region.
			if (a_score <= b_score && score < b_score) {
				b_score = score;
				b_point = 0x06;
			} else if (a_score > b_score && score < a_score) {
				a_score = score;
				a_point = 0x06;
			}
		} else {
			const double score = yins + zins;
			if (a_score <= b_score && score < b_score) {
				b_score = score;
				b_point = 0x09;
			} else if (a_score > b_score && score < a_score) {
				a_score = score;
				a_point = 0x09;
			}
		}
		// Whether a vertex with three ones is closer still.
		const double triple_scores[4] = { 3 - in_sum + xins, 3 - in_sum + yins, 3 - in_sum + zins, 3 - in_sum + wins };
		// Take fractions (0.9, 0.8, 0.7, 0.2), with sum 2.6. The pairs leave a = 0x03 at 0.9 and b
		// = 0x05 at 1.0. The vertex lacking w scores 0.4 + 0.2 = 0.6 and replaces b, so the extras
		// are (2, 1, 0, 0), (1, 2, 0, 0) and (1, 1, 1, -1).
		for (int i = 0; i < 4; i++) {
			const double p = triple_scores[i];
			// Clears one of the four axis bits, naming the three-ones vertex without axis i: i = 0
			// gives 0x0E.
			const int point = 0x0F & ~(1 << i);
			if (a_score <= b_score && p < b_score) {
				b_score = p;
				b_point = point;
				b_bigger = false;
			} else if (a_score > b_score && p < a_score) {
				a_score = p;
				a_point = point;
				a_bigger = false;
			}
		}
		if (a_bigger == b_bigger) {
			if (a_bigger) { // Both on the bigger side.
				// The shared axis comes from the AND and the single omitted axis from the OR. For
				// 0x03 and 0x05 these are x and w, giving (1, 0, 0, 0), (2, 0, 0, 0) and (1, 1, 1,
				// -1).
				const int c1 = a_point & b_point;
				const int c2 = a_point | b_point;
				// Permutations of (0, 0, 0, 1) and (0, 0, 0, 2) from the shared axis.
				xsv_ext0 = xsv_ext1 = xsb;
				ysv_ext0 = ysv_ext1 = ysb;
				zsv_ext0 = zsv_ext1 = zsb;
				wsv_ext0 = wsv_ext1 = wsb;
				dx_ext0 = dx0 - SQ;
				dy_ext0 = dy0 - SQ;
				dz_ext0 = dz0 - SQ;
				dw_ext0 = dw0 - SQ;
				dx_ext1 = dx0 - 2 * SQ;
				dy_ext1 = dy0 - 2 * SQ;
				dz_ext1 = dz0 - 2 * SQ;
				dw_ext1 = dw0 - 2 * SQ;
				if ((c1 & 0x01) != 0) {
					xsv_ext0 += 1;
					dx_ext0 -= 1;
					xsv_ext1 += 2;
					dx_ext1 -= 2;
				} else if ((c1 & 0x02) != 0) {
					ysv_ext0 += 1;
					dy_ext0 -= 1;
					ysv_ext1 += 2;
					dy_ext1 -= 2;
				} else if ((c1 & 0x04) != 0) {
					zsv_ext0 += 1;
					dz_ext0 -= 1;
					zsv_ext1 += 2;
					dz_ext1 -= 2;
				} else {
					wsv_ext0 += 1;
					dw_ext0 -= 1;
					wsv_ext1 += 2;
					dw_ext1 -= 2;
				}
				// A permutation of (1, 1, 1, -1) from the omitted axis.
				xsv_ext2 = xsb + 1;
				ysv_ext2 = ysb + 1;
				zsv_ext2 = zsb + 1;
				wsv_ext2 = wsb + 1;
				dx_ext2 = dx0 - 1 - 2 * SQ;
				dy_ext2 = dy0 - 1 - 2 * SQ;
				dz_ext2 = dz0 - 1 - 2 * SQ;
				dw_ext2 = dw0 - 1 - 2 * SQ;
				// Exactly one axis is clear in c2. Subtracting 2 takes its coordinate from 1 to
				// -1, and the vertex then sums to 2, matching the two squish units above.
				if ((c2 & 0x01) == 0) {
					xsv_ext2 -= 2;
					dx_ext2 += 2;
				} else if ((c2 & 0x02) == 0) {
					ysv_ext2 -= 2;
					dy_ext2 += 2;
				} else if ((c2 & 0x04) == 0) {
					zsv_ext2 -= 2;
					dz_ext2 += 2;
				} else {
					wsv_ext2 -= 2;
					dw_ext2 += 2;
				}
			} else { // Both on the smaller side: one extra vertex is (1, 1, 1, 1).
				xsv_ext2 = xsb + 1;
				ysv_ext2 = ysb + 1;
				zsv_ext2 = zsb + 1;
				wsv_ext2 = wsb + 1;
				dx_ext2 = dx0 - 1 - 4 * SQ;
				dy_ext2 = dy0 - 1 - 4 * SQ;
				dz_ext2 = dz0 - 1 - 4 * SQ;
				dw_ext2 = dw0 - 1 - 4 * SQ;
				// Two different three-ones vertices share two axes, which is the two-bit mask the
				// helper expects. It fills extras 0 and 1; extra 2 is set above.
				const int c = a_point & b_point;
				three_ones_extras_4d(c, xsb, ysb, zsb, wsb, dx0, dy0, dz0, dw0, xsv_ext0, ysv_ext0, zsv_ext0, wsv_ext0,
						dx_ext0, dy_ext0, dz_ext0, dw_ext0, xsv_ext1, ysv_ext1, zsv_ext1, wsv_ext1, dx_ext1, dy_ext1,
						dz_ext1, dw_ext1);
			}
		} else { // One on each side.
			// c1 is the two-ones vertex, passed to the helper as its mask, and c2 the three-ones
			// vertex, whose one clear bit selects the axis that gets -1.
			const int c1 = a_bigger ? a_point : b_point;
			const int c2 = a_bigger ? b_point : a_point;
			// The bigger-side vertex with each 1 replaced by 2, twice.
			three_ones_extras_4d(c1, xsb, ysb, zsb, wsb, dx0, dy0, dz0, dw0, xsv_ext0, ysv_ext0, zsv_ext0, wsv_ext0,
					dx_ext0, dy_ext0, dz_ext0, dw_ext0, xsv_ext1, ysv_ext1, zsv_ext1, wsv_ext1, dx_ext1, dy_ext1, dz_ext1,
					dw_ext1);
			// A permutation of (1, 1, 1, -1) from the smaller-side vertex.
			xsv_ext2 = xsb + 1;
			ysv_ext2 = ysb + 1;
			zsv_ext2 = zsb + 1;
			wsv_ext2 = wsb + 1;
			dx_ext2 = dx0 - 1 - 2 * SQ;
			dy_ext2 = dy0 - 1 - 2 * SQ;
			dz_ext2 = dz0 - 1 - 2 * SQ;
			dw_ext2 = dw0 - 1 - 2 * SQ;
			if ((c2 & 0x01) == 0) {
				xsv_ext2 -= 2;
				dx_ext2 += 2;
			} else if ((c2 & 0x02) == 0) {
				ysv_ext2 -= 2;
				dy_ext2 += 2;
			} else if ((c2 & 0x04) == 0) {
				zsv_ext2 -= 2;
				dz_ext2 += 2;
			} else {
				wsv_ext2 -= 2;
				dw_ext2 += 2;
			}
		}
		// The region's own vertices are the four with three ones, added here, and the six two-ones
		// vertices. The base displacement stays unshifted because add_two_ones_4d needs it
		// relative to (0, 0, 0, 0).
		const double dx4 = dx0 - 1 - 3 * SQ;
		const double dy4 = dy0 - 1 - 3 * SQ;
		const double dz4 = dz0 - 1 - 3 * SQ;
		const double dw4 = dw0 - 3 * SQ;
		value += attenuated_4d(p_context, xsb + 1, ysb + 1, zsb + 1, wsb + 0, dx4, dy4, dz4, dw4);
		const double dx3 = dx4;
		const double dy3 = dy4;
		const double dz3 = dz0 - 3 * SQ;
		const double dw3 = dw0 - 1 - 3 * SQ;
		value += attenuated_4d(p_context, xsb + 1, ysb + 1, zsb + 0, wsb + 1, dx3, dy3, dz3, dw3);
		const double dx2 = dx4;
		const double dy2 = dy0 - 3 * SQ;
		const double dz2 = dz4;
		const double dw2 = dw3;
		value += attenuated_4d(p_context, xsb + 1, ysb + 0, zsb + 1, wsb + 1, dx2, dy2, dz2, dw2);
		const double dx1 = dx0 - 3 * SQ;
		const double dz1 = dz4;
		const double dy1 = dy4;
		const double dw1 = dw3;
		value += attenuated_4d(p_context, xsb + 0, ysb + 1, zsb + 1, wsb + 1, dx1, dy1, dz1, dw1);
		add_two_ones_4d(p_context, xsb, ysb, zsb, wsb, dx0, dy0, dz0, dw0, value);
	}

	// Extras beyond the cutoff add 0 here, so the choices above need no distance test of their
	// own.
	value += attenuated_4d(p_context, xsv_ext0, ysv_ext0, zsv_ext0, wsv_ext0, dx_ext0, dy_ext0, dz_ext0, dw_ext0);
	value += attenuated_4d(p_context, xsv_ext1, ysv_ext1, zsv_ext1, wsv_ext1, dx_ext1, dy_ext1, dz_ext1, dw_ext1);
	value += attenuated_4d(p_context, xsv_ext2, ysv_ext2, zsv_ext2, wsv_ext2, dx_ext2, dy_ext2, dz_ext2, dw_ext2);
	return value / NORM_4D;
}
