#include <cmath>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "core/math/float_select.h"

namespace {

bool same_bits(float p_a, float p_b) {
	return memcmp(&p_a, &p_b, sizeof(float)) == 0;
}

} // namespace

// The selects answer as MIN, MAX and CLAMP bit for bit over the values where a select may
// differ from a comparison: signed zeros, NaNs on either side, infinities, ties.
TEST(FloatSelect, AnswersAsTheTemplatesBitForBit) {
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const float inf = std::numeric_limits<float>::infinity();
	const float values[] = { 0.0f, -0.0f, 1.0f, -1.0f, 0.5f, -2.5f, 1e-40f, -1e-40f, inf, -inf, nan, -nan, 3e38f };
	for (float a : values) {
		for (float b : values) {
			SCOPED_TRACE(::testing::Message() << a << " " << b);
			EXPECT_TRUE(same_bits(select_max(a, b), MAX(a, b)));
			EXPECT_TRUE(same_bits(select_min(a, b), MIN(a, b)));
		}
	}
	const float limits[] = { 0.0f, -0.0f, 0.25f, 1.0f, 1e-40f, inf, nan };
	for (float v : values) {
		for (float limit : limits) {
			SCOPED_TRACE(::testing::Message() << v << " within " << limit);
			EXPECT_TRUE(same_bits(select_clamp_symmetric(v, limit), CLAMP(v, -limit, limit)));
		}
	}
}
