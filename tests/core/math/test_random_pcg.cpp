#include <gtest/gtest.h>

#include "core/math/math_funcs.h"
#include "core/math/random_pcg.h"
#include "tests/test_utils.h"

// The global generator is process-wide: every test that draws from it puts it back to
// its start-up state, which seeding with the default seed reproduces.
class PCG32Global : public ::testing::Test {
protected:
	void TearDown() override { Math::seed(PCG32::DEFAULT_SEED); }
};

TEST(PCG32, DefaultStateIsTheDefaultSeeding) {
	PCG32 fresh;
	EXPECT_EQ(fresh.state, 0xa81d966e14d85c11ULL);
	EXPECT_EQ(fresh.inc, 0x280af6fdeecf029fULL);
	EXPECT_EQ(fresh.current_seed, 0xa7323897838d73dbULL);
	EXPECT_EQ(fresh.current_inc, 0x14057b7ef767814fULL);

	PCG32 seeded;
	seeded.state = 0;
	seeded.seed(PCG32::DEFAULT_SEED);
	EXPECT_EQ(seeded.state, fresh.state);
	EXPECT_EQ(seeded.inc, fresh.inc);
	EXPECT_EQ(seeded.current_seed, fresh.current_seed);
}

TEST(PCG32, MatchesThePublishedReferenceSequence) {
	// The reference generator's demo: seed 42 on stream 54.
	PCG32 rng;
	rng.current_inc = 54;
	rng.seed(42);
	const uint32_t expected[] = { 0xa15c02b7, 0x7b47f409, 0xba1d3330, 0x83d2f293, 0xbfa4784b, 0xcbed606e };
	for (uint32_t e : expected) {
		uint64_t before = rng.state;
		EXPECT_EQ(rng.rand(), e);
		// Every draw records the state it started from as the current seed.
		EXPECT_EQ(rng.current_seed, before);
	}
}

TEST_F(PCG32Global, SeedingReproducesSequencesAndTheStartUpState) {
	PCG32 &global = Math::get_default_rand();
	Math::seed(12345);
	EXPECT_EQ(global.current_seed, 12345u);
	uint32_t first[8];
	for (uint32_t &v : first) {
		v = Math::rand();
	}
	Math::seed(12345);
	for (uint32_t v : first) {
		EXPECT_EQ(Math::rand(), v);
	}

	Math::seed(PCG32::DEFAULT_SEED);
	EXPECT_EQ(global.state, 0xa81d966e14d85c11ULL);
	EXPECT_EQ(global.inc, 0x280af6fdeecf029fULL);
}

TEST_F(PCG32Global, RandSeededIsStatelessAndAdvancesTheCallersSeed) {
	Math::seed(777);
	PCG32 before = Math::get_default_rand();

	uint64_t seed_a = 99, seed_b = 99;
	uint32_t a = Math::rand_seeded(&seed_a);
	uint32_t b = Math::rand_seeded(&seed_b);
	EXPECT_EQ(a, b);
	EXPECT_EQ(seed_a, seed_b);
	EXPECT_NE(seed_a, 99u);

	// One seeding step of a default-stream generator, then the output of that state.
	PCG32 reference;
	reference.seed(99);
	EXPECT_EQ(seed_a, reference.state);
	EXPECT_EQ(a, reference.rand());

	// The global generator is untouched.
	EXPECT_EQ(Math::get_default_rand().state, before.state);
	EXPECT_EQ(Math::get_default_rand().current_seed, before.current_seed);

	ReportCapture capture;
	EXPECT_EQ(Math::rand_seeded(nullptr), 0u);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Parameter \"p_seed\" is null.");
}

TEST_F(PCG32Global, RandomRangeDrawsThreeTimesAndStaysInRange) {
	PCG32 &global = Math::get_default_rand();
	Math::seed(2024);
	for (int i = 0; i < 1000; i++) {
		PCG32 copy = global;
		copy.rand();
		copy.rand();
		uint64_t before_third = copy.state;
		copy.rand();

		double v = Math::random_range(2.0, 3.0);
		EXPECT_GE(v, 2.0);
		EXPECT_LE(v, 3.0);
		if (copy.state == global.state) {
			EXPECT_EQ(global.current_seed, before_third);
		} else {
			ADD_FAILURE() << "random_range did not take exactly three draws";
			break;
		}
	}

	EXPECT_EQ(Math::random_range(5, 5), 5.0);
	for (int i = 0; i < 100; i++) {
		double v = Math::random_range(1, 0);
		EXPECT_GE(v, 0.0);
		EXPECT_LE(v, 1.0);
	}
}

TEST_F(PCG32Global, RandomRangeWithAZeroFirstDrawReturnsFrom) {
	// State 0 outputs 0: the fraction is 0 and no further draw is taken.
	PCG32 &global = Math::get_default_rand();
	global.state = 0;
	EXPECT_EQ(Math::random_range(3, 7), 3.0);
	EXPECT_EQ(global.state, global.inc | 1u);
	EXPECT_EQ(global.current_seed, 0u);
}

TEST_F(PCG32Global, RandomizeMixesClockAndState) {
	PCG32 a, b;
	a.seed(1);
	b.seed(2);
	a.randomize();
	b.randomize();
	// Same stream, different prior states: different new streams even within one tick.
	EXPECT_NE(a.state, b.state);
	EXPECT_EQ(a.inc, PCG32().inc);

	PCG32 &global = Math::get_default_rand();
	uint64_t before = global.state;
	Math::randomize();
	EXPECT_NE(global.state, before);
}
