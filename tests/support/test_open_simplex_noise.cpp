// The OpenSimplex evaluators: seeding, the reference values of each dimension, hashing of
// the low lattice bits, and region boundaries.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/open_simplex_noise.h"

namespace {

std::vector<int> first_entries(int64_t p_seed, int p_count) {
	SimplexContext context;
	EXPECT_EQ(simplex_seed(p_seed, &context), 0);
	return std::vector<int>(context.permutation, context.permutation + p_count);
}

} // namespace

TEST(OpenSimplexEvaluators, SeedsGivePermutationsFromAnUnsignedGenerator) {
	EXPECT_EQ(first_entries(0, 8), (std::vector<int>{ 234, 66, 26, 18, 34, 10, 62, 136 }));
	EXPECT_EQ(first_entries(1, 8), (std::vector<int>{ 35, 246, 210, 65, 169, 98, 248, 71 }));
	// -1 starts from the state with every bit set; a signed remainder would differ here.
	EXPECT_EQ(first_entries(-1, 8), (std::vector<int>{ 72, 13, 28, 180, 1, 208, 131, 11 }));
	for (int64_t seed : { int64_t(0), int64_t(7), int64_t(-123456789), INT64_MAX, INT64_MIN }) {
		SimplexContext context;
		simplex_seed(seed, &context);
		std::vector<bool> seen(256, false);
		for (int i = 0; i < 256; i++) {
			ASSERT_GE(context.permutation[i], 0);
			ASSERT_LT(context.permutation[i], 256);
			EXPECT_FALSE(seen[size_t(context.permutation[i])]) << seed;
			seen[size_t(context.permutation[i])] = true;
			EXPECT_EQ(context.gradient_index_3d[i], (context.permutation[i] % 24) * 3);
		}
	}
}

TEST(OpenSimplexEvaluators, ReferenceValuesOfEachDimension) {
	SimplexContext context;
	simplex_seed(0, &context);
	EXPECT_NEAR(simplex_noise_2d(&context, 0.5, 0.25), 0.4123794757952, 1e-12);
	EXPECT_NEAR(simplex_noise_3d(&context, 0.5, 0.25, -1.75), 0.0423397677054, 1e-12);
	EXPECT_NEAR(simplex_noise_4d(&context, 0.5, 0.25, -1.75, 3), -0.1557009535793, 1e-12);
	// The gradient operations are the dot product with the hashed vertex's gradient.
	const double g3 = simplex_gradient_3d(&context, 3, -2, 9, 1, 0, 0);
	EXPECT_TRUE(g3 == 11 || g3 == -11 || g3 == 4 || g3 == -4);
	const double g4 = simplex_gradient_4d(&context, 3, -2, 9, 1, 0.5, 0.25, 0.125, 0.0625);
	EXPECT_NE(g4, 0.0);
}

// Only the low 8 bits of a lattice coordinate are hashed: 256 lattice steps along the
// first stretched axis (in input space, 256 plus 256 squish on that axis and 256 squish on
// the others) give the same value up to rounding.
TEST(OpenSimplexEvaluators, LatticeHashesRepeatEvery256Steps) {
	SimplexContext context;
	simplex_seed(12345, &context);
	const double s2 = 256 * 0.366025403784439;
	const double s3 = 256 / 3.0;
	const double s4 = 256 * 0.309016994374947;
	const double points[][4] = { { 0.3, 1.7, -2.2, 5.1 }, { 10.25, -3.5, 0.75, 2.0 }, { -7.9, 4.4, 3.3, -0.6 } };
	for (const auto &p : points) {
		EXPECT_NEAR(simplex_noise_2d(&context, p[0], p[1]), simplex_noise_2d(&context, p[0] + 256 + s2, p[1] + s2), 1e-9);
		EXPECT_NEAR(simplex_noise_3d(&context, p[0], p[1], p[2]),
				simplex_noise_3d(&context, p[0] + 256 + s3, p[1] + s3, p[2] + s3), 1e-9);
		EXPECT_NEAR(simplex_noise_4d(&context, p[0], p[1], p[2], p[3]),
				simplex_noise_4d(&context, p[0] + 256 + s4, p[1] + s4, p[2] + s4, p[3] + s4), 1e-9);
	}
}

// Values stay within the normalised range and vary continuously across region borders:
// nearby points along a line through every region give nearby values.
TEST(OpenSimplexEvaluators, ValuesAreBoundedAndContinuous) {
	SimplexContext context;
	simplex_seed(99, &context);
	double previous[3] = { simplex_noise_2d(&context, 0, 0), simplex_noise_3d(&context, 0, 0, 0),
		simplex_noise_4d(&context, 0, 0, 0, 0) };
	for (int i = 1; i < 20000; i++) {
		const double t = i * 0.001;
		const double values[3] = { simplex_noise_2d(&context, t, t * 0.37), simplex_noise_3d(&context, t, t * 0.37, -t * 0.61),
			simplex_noise_4d(&context, t, t * 0.37, -t * 0.61, t * 0.23) };
		for (int d = 0; d < 3; d++) {
			ASSERT_TRUE(std::isfinite(values[d]));
			EXPECT_LE(std::fabs(values[d]), 1.0);
			EXPECT_LT(std::fabs(values[d] - previous[d]), 0.05) << "dimension " << d + 2 << " at " << t;
			previous[d] = values[d];
		}
	}
}

// Points with no lattice cell in 32 bits (not finite, or too far out) give some bounded
// value rather than an undefined conversion.
TEST(OpenSimplexEvaluators, PointsWithoutALatticeCellGiveABoundedValue) {
	SimplexContext context;
	simplex_seed(0, &context);
	const double far = 1e17;
	const double points[][4] = {
		{ NAN, NAN, NAN, NAN },
		{ INFINITY, 0, 0, 0 },
		{ 0, -INFINITY, 0, 0 },
		{ far, 0, 0, 0 },
		{ 0, 0, -far, 0 },
		{ far, -far, far, -far },
		{ 0.5, 0.25, -1.75, NAN },
	};
	for (const auto &p : points) {
		SCOPED_TRACE(p[0]);
		for (const double v : { simplex_noise_2d(&context, p[0], p[1]), simplex_noise_3d(&context, p[0], p[1], p[2]),
					 simplex_noise_4d(&context, p[0], p[1], p[2], p[3]) }) {
			EXPECT_TRUE(std::isfinite(v));
			EXPECT_LE(std::fabs(v), 1.0);
		}
	}
}

// Cells at both ends of the 32-bit range: the vertices around them (one step below, up to
// two above) hash as 256 steps further in, as everywhere else.
TEST(OpenSimplexEvaluators, CellsAtTheEdgeOfTheIntRangeHashLikeAnyOther) {
	SimplexContext context;
	simplex_seed(3, &context);
	// On x + y (+ z + w) = 0 the stretch is 0, so these floor to INT32_MAX and INT32_MIN.
	const double x = 2147483647.5;
	const double in = x - 256;
	EXPECT_NEAR(simplex_noise_2d(&context, x, -x), simplex_noise_2d(&context, in, -in), 1e-5);
	EXPECT_NEAR(simplex_noise_3d(&context, x, -x, 0.0), simplex_noise_3d(&context, in, -in, 0.0), 1e-5);
	EXPECT_NEAR(simplex_noise_3d(&context, 0.25, x, -x - 0.25), simplex_noise_3d(&context, 0.25, in, -in - 0.25), 1e-5);
	EXPECT_NEAR(simplex_noise_4d(&context, x, -x, 0.25, -0.25), simplex_noise_4d(&context, in, -in, 0.25, -0.25), 1e-5);
	EXPECT_NEAR(simplex_noise_4d(&context, 0.75, -0.75, -x, x), simplex_noise_4d(&context, 0.75, -0.75, -in, in), 1e-5);
}
