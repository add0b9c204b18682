#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "servers/physics/collision_solver_sat.h"
#include "servers/physics/shape_sw.h"

// The range step of the separating-axis test (B's interval seen from A's centre) takes
// float steps when halving is exact and double steps otherwise. Both must give the bits
// of the all-double form, for every float: numbers near the limits, denormals, zeros of
// both signs, infinities, NaN with payloads, and random bit patterns.

namespace {

uint32_t bits_of(real_t p_value) {
	uint32_t b;
	std::memcpy(&b, &p_value, sizeof(b));
	return b;
}

real_t from_bits(uint32_t p_bits) {
	real_t v;
	std::memcpy(&v, &p_bits, sizeof(v));
	return v;
}

// The plain form: half and centre in double, each step rounded to float.
void plain_centre_range(real_t p_min_A, real_t p_max_A, real_t &r_min_B, real_t &r_max_B) {
	const double half = (double)(real_t)(p_max_A - p_min_A) * 0.5;
	const double centre = (double)(real_t)(p_max_A + p_min_A) * 0.5;
	r_min_B = (real_t)((double)(real_t)((double)r_min_B - half) - centre);
	r_max_B = (real_t)((double)(real_t)((double)r_max_B + half) - centre);
}

typedef SeparatingAxisTest<BoxShapeSW, BoxShapeSW, false> BoxPairTest;

std::vector<real_t> range_values() {
	const real_t inf = std::numeric_limits<real_t>::infinity();
	const real_t max = std::numeric_limits<real_t>::max();
	const real_t min_normal = std::numeric_limits<real_t>::min();
	const real_t denorm = std::numeric_limits<real_t>::denorm_min();
	std::vector<real_t> values = { 0.0f, -0.0f, 1.0f, -1.0f, 0.5f, 1.5f, 3.0f, -2.25f, 1e-3f, 1e7f, 16777217.0f, 0.1f, -0.3f,
		max, -max, max * 0.5f, std::nextafter(max, 0.0f), inf, -inf, min_normal, -min_normal, 2 * min_normal, 3 * min_normal,
		std::nextafter(min_normal, 0.0f), denorm, -denorm, 3 * denorm, 2 * denorm, from_bits(0x7fc00000u), from_bits(0xffc12345u),
		from_bits(0x7fa00001u), 1e-30f, 1e30f, 3.4e38f };
	return values;
}

TEST(SatRangeSteps, FloatStepsGiveTheDoubleBits) {
	std::vector<real_t> values = range_values();
	std::mt19937 rng(62);
	std::vector<real_t> random_values;
	for (int i = 0; i < 200; i++) {
		random_values.push_back(from_bits(rng()));
		// Ordinary overlapping ranges, where ties and near-cancellation occur.
		random_values.push_back(std::ldexp((real_t)(rng() % 4096) - 2048, -int(rng() % 12)));
	}
	int cases = 0;
	const auto check = [&](real_t a, real_t b, real_t c, real_t d) {
		real_t lo = c, hi = d, plain_lo = c, plain_hi = d;
		BoxPairTest::centre_range(a, b, lo, hi);
		plain_centre_range(a, b, plain_lo, plain_hi);
		// Where two NaN meet, which one a sum keeps follows the operand order the compiler
		// picks (unoptimised builds pick apart); then only a NaN is asked for.
		const int nans = std::isnan(b - a) + std::isnan(b + a);
		if (nans + std::isnan(c) >= 2 && std::isnan(lo) && std::isnan(plain_lo)) {
			lo = plain_lo;
		}
		if (nans + std::isnan(d) >= 2 && std::isnan(hi) && std::isnan(plain_hi)) {
			hi = plain_hi;
		}
		ASSERT_EQ(bits_of(lo), bits_of(plain_lo)) << a << " " << b << " " << c << " " << d;
		ASSERT_EQ(bits_of(hi), bits_of(plain_hi)) << a << " " << b << " " << c << " " << d;
		cases++;
	};
	for (real_t a : values) {
		for (real_t b : values) {
			for (real_t c : values) {
				check(a, b, c, -c);
				check(a, b, c, std::fabs(c) * 1.25f);
				check(a, b, -c, c);
			}
		}
	}
	for (size_t i = 0; i + 3 < random_values.size(); i++) {
		for (size_t j = 0; j < 8; j++) {
			const size_t r = (i + j * 37) % random_values.size();
			check(random_values[i], random_values[i + 1], random_values[r], random_values[i + 3]);
			check(-random_values[r], random_values[i + 2], random_values[i], random_values[i + 1]);
		}
	}
	EXPECT_GT(cases, 100000);
}

} // namespace
