#include <cmath>
#include <cstring>

#include <gtest/gtest.h>
#include <pcg_random.hpp>

#include "core/class_db.h"
#include "core/math/math_funcs.h"
#include "core/math/random_number_generator.h"

namespace {

Ref<RandomNumberGenerator> new_rng() {
	Ref<RandomNumberGenerator> rng;
	rng.create_new();
	return rng;
}

int64_t as_script_int(uint64_t p_value) {
	int64_t v;
	memcpy(&v, &p_value, sizeof(v));
	return v;
}

} // namespace

// The reference PCG library seeded on our stream gives our sequence, for a new generator
// and for several seeds.
TEST(RandomNumberGenerator, MatchesThePcgLibrary) {
	const uint64_t stream = 1442695040888963407ULL;
	Ref<RandomNumberGenerator> fresh = new_rng();
	pcg32 reference(12047754176567800795ULL, stream);
	for (int i = 0; i < 64; i++) {
		ASSERT_EQ(fresh->randi(), reference()) << i;
	}
	const uint64_t seeds[] = { 0, 1, 42, 0xffffffffffffffffULL, 0x8000000000000000ULL, 123456789012345ULL };
	for (uint64_t seed : seeds) {
		Ref<RandomNumberGenerator> rng = new_rng();
		rng->set_seed(seed);
		pcg32 ref(seed, stream);
		for (int i = 0; i < 32; i++) {
			ASSERT_EQ(rng->randi(), ref()) << seed << " draw " << i;
		}
	}
}

TEST(RandomNumberGenerator, SeedAndStateResumeAStream) {
	Ref<RandomNumberGenerator> a = new_rng();
	Ref<RandomNumberGenerator> b = new_rng();
	for (int i = 0; i < 8; i++) {
		ASSERT_EQ(a->randi(), b->randi());
	}
	a->set_seed(42);
	b->set_seed(42);
	EXPECT_EQ(a->get_seed(), 42u);
	uint64_t before = a->get_state();
	EXPECT_EQ(a->randi(), b->randi());
	// Every draw overwrites the seed with the state it started from.
	EXPECT_EQ(a->get_seed(), before);

	uint64_t saved = a->get_state();
	uint32_t expected[4];
	for (uint32_t &v : expected) {
		v = a->randi();
	}
	a->set_state(saved);
	for (uint32_t v : expected) {
		EXPECT_EQ(a->randi(), v);
	}
}

TEST(RandomNumberGenerator, ScriptsSeeSeedAndStateAsSignedIntegers) {
	Ref<RandomNumberGenerator> rng = new_rng();
	Variant seed = rng->call("get_seed");
	ASSERT_EQ(seed.get_type(), Variant::INT);
	EXPECT_EQ(int64_t(seed), as_script_int(12047754176567800795ULL));
	EXPECT_LT(int64_t(seed), 0);
	EXPECT_EQ(int64_t(rng->get("seed")), int64_t(seed));

	rng->call("set_seed", Variant(int64_t(-1)));
	EXPECT_EQ(rng->get_seed(), 0xffffffffffffffffULL);
	rng->set("state", Variant(int64_t(-2)));
	EXPECT_EQ(rng->get_state(), 0xfffffffffffffffeULL);

	Variant r = rng->call("randi");
	EXPECT_EQ(r.get_type(), Variant::INT);
	EXPECT_GE(int64_t(r), 0);
	EXPECT_LE(int64_t(r), int64_t(UINT32_MAX));

	// randfn's defaults: mean 0, deviation 1.
	Ref<RandomNumberGenerator> twin = new_rng();
	rng->set_seed(7);
	twin->set_seed(7);
	EXPECT_EQ(float(rng->call("randfn")), twin->randfn(0.0f, 1.0f));
}

TEST(RandomNumberGenerator, RandfBuildsTheFloatFromTwoDraws) {
	Ref<RandomNumberGenerator> rng = new_rng();
	for (int i = 0; i < 2000; i++) {
		PCG32 copy;
		copy.state = rng->get_state();
		copy.inc = 0x280af6fdeecf029fULL;
		uint32_t e = copy.rand();
		uint32_t m = copy.rand();
		float expected = ldexpf(float(m | 0x80000001u), -32 - __builtin_clz(e));
		float f = rng->randf();
		ASSERT_EQ(f, expected);
		ASSERT_GE(f, 0.0f);
		ASSERT_LE(f, 1.0f);
	}
}

TEST(RandomNumberGenerator, RandfOfAZeroFirstDrawTakesNoSecondDraw) {
	// A state whose output is 0: every bit that the output mixes is zero.
	Ref<RandomNumberGenerator> rng = new_rng();
	rng->set_state(0);
	uint64_t after_one = 0 * PCG32::MULTIPLIER + 0x280af6fdeecf029fULL;
	EXPECT_EQ(rng->randf(), 0.0f);
	EXPECT_EQ(rng->get_state(), after_one);
}

TEST(RandomNumberGenerator, RandfnRedrawsAZeroSecondValue) {
	// The second uniform value is 0 when its first draw is 0: start one draw before a
	// zero output, so that randfn's second randf meets it.
	Ref<RandomNumberGenerator> rng = new_rng();
	// The state that steps to 0: s * M + inc = 0.
	const uint64_t inc = 0x280af6fdeecf029fULL;
	const uint64_t m_inverse = 13877824140714322085ULL; // M * m_inverse = 1 mod 2^64
	ASSERT_EQ(PCG32::MULTIPLIER * m_inverse, 1u);
	uint64_t before_zero = (0 - inc) * m_inverse;
	// randf's first draw (nonzero) and second draw come before the zero, so step back two.
	uint64_t s1 = (before_zero - inc) * m_inverse;
	uint64_t s0 = (s1 - inc) * m_inverse;
	rng->set_state(s0);
	float v = rng->randfn(0.0f, 1.0f);
	EXPECT_TRUE(std::isfinite(v)) << v;
}

TEST(RandomNumberGenerator, Ranges) {
	Ref<RandomNumberGenerator> rng = new_rng();
	for (int i = 0; i < 500; i++) {
		ASSERT_EQ(rng->randi_range(5, 5), 5);
		int32_t up = rng->randi_range(1, 10);
		int32_t down = rng->randi_range(10, 1);
		ASSERT_TRUE(up >= 1 && up <= 10) << up;
		ASSERT_TRUE(down >= 1 && down <= 10) << down;
		int32_t neg = rng->randi_range(-3, -7);
		ASSERT_TRUE(neg >= -7 && neg <= -3) << neg;
		ASSERT_EQ(rng->randf_range(2.0f, 2.0f), 2.0f);
		float f = rng->randf_range(1.0f, 0.0f);
		ASSERT_TRUE(f >= 0.0f && f <= 1.0f) << f;
	}
	// The same draw in either order of the ends.
	rng = new_rng();
	Ref<RandomNumberGenerator> twin = new_rng();
	for (int i = 0; i < 50; i++) {
		ASSERT_EQ(rng->randi_range(-100, 250), twin->randi_range(250, -100));
	}
}

TEST(RandomNumberGenerator, FullSpanRangeReturnsTheDrawAsSigned) {
	Ref<RandomNumberGenerator> rng = new_rng();
	Ref<RandomNumberGenerator> twin = new_rng();
	for (int i = 0; i < 16; i++) {
		uint32_t d = twin->randi();
		ASSERT_EQ(rng->randi_range(INT32_MIN, INT32_MAX), int32_t(d));
		d = twin->randi();
		ASSERT_EQ(rng->randi_range(INT32_MAX, INT32_MIN), int32_t(d));
	}
}

TEST(RandomNumberGenerator, GlobalFloatDrawHasTheSameBits) {
	Ref<RandomNumberGenerator> rng;
	rng.create_new();
	rng->set_seed(12345);
	Math::seed(12345);
	for (int i = 0; i < 64; i++) {
		const float a = rng->randf();
		const float b = Math::randf();
		EXPECT_EQ(memcmp(&a, &b, sizeof(a)), 0) << i;
	}
}
