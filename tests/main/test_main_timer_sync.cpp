#include <gtest/gtest.h>

#include "core/engine.h"
#include "core/os/memory.h"
#include "main/main_timer_sync.h"
#include "tests/test_utils.h"

namespace {

// Drives a FrameTimeSync the way the frame loop does: a clock in microseconds, the
// setters at the start of each frame, then advance.
struct FrameDriver {
	FrameTimeSync sync;
	uint64_t now = 1000000;
	int32_t ips = 60;
	float physics_step = float(1.0 / 60.0);

	explicit FrameDriver(int32_t p_ips = 60) :
			ips(p_ips), physics_step(float(1.0 / double(p_ips))) {
		sync.start(now);
	}

	FrameAdvance frame(uint64_t p_elapsed_usec, int32_t p_fixed_fps = -1) {
		now += p_elapsed_usec;
		sync.set_ticks(now);
		sync.set_fixed_fps(p_fixed_fps);
		return sync.advance(physics_step, ips);
	}
};

} // namespace

TEST(FrameTimeSync, StartsWithATypicalHistory) {
	FrameTimeSync sync;
	for (int i = 0; i < FrameTimeSync::STEP_HISTORY; i++) {
		EXPECT_EQ(sync.get_step_history(i), i);
		EXPECT_EQ(sync.get_typical_steps(i), i);
	}
	EXPECT_EQ(sync.get_time_accumulator(), 0.0f);
	EXPECT_EQ(sync.get_clock_deficit(), 0.0f);
}

TEST(FrameTimeSync, AFrameOfThreeAndAHalfStepsRunsThreeAndLeavesHalf) {
	FrameDriver driver;
	// Just above 3.5 / 60 s: the jitter fix alone decides between 2 and 3 steps here.
	FrameAdvance advance = driver.frame(58334);
	EXPECT_EQ(advance.physics_steps, 3);
	EXPECT_NEAR(advance.interpolation_fraction, 0.5f, 1e-3f);
	EXPECT_NEAR(advance.frame_time, 0.058334f, 1e-6f);
}

TEST(FrameTimeSync, AFrameJustBelowThreeAndAHalfStepsRunsTwo) {
	FrameDriver driver;
	// Three steps would need more than the jitter fix of half a step past the typical one.
	FrameAdvance advance = driver.frame(58333);
	EXPECT_EQ(advance.physics_steps, 2);
	EXPECT_NEAR(advance.frame_time, 0.05f, 1e-6f);
	EXPECT_NEAR(advance.interpolation_fraction, 1.0f, 1e-4f);
}

TEST(FrameTimeSync, FramesOfExactlyOneStepRunOneStepEachAndLeaveNothingOver) {
	FrameDriver driver;
	// A forced rate equal to the tick rate measures exactly one physics step per frame.
	for (int i = 0; i < 30; i++) {
		FrameAdvance advance = driver.frame(16667, 60);
		EXPECT_EQ(advance.physics_steps, 1) << "frame " << i;
		EXPECT_EQ(advance.interpolation_fraction, 0.0f) << "frame " << i;
		EXPECT_EQ(advance.frame_time, driver.physics_step) << "frame " << i;
		EXPECT_EQ(driver.sync.get_time_accumulator(), 0.0f) << "frame " << i;
		EXPECT_EQ(driver.sync.get_clock_deficit(), 0.0f) << "frame " << i;
	}
}

TEST(FrameTimeSync, AStallOfOneSecondPlansFiftyNineStepsAndReportsTheSecond) {
	FrameDriver driver;
	for (int i = 0; i < 5; i++) {
		ASSERT_EQ(driver.frame(16667, 60).physics_steps, 1);
	}
	FrameAdvance advance = driver.frame(1000000);
	EXPECT_EQ(advance.physics_steps, 59);
	EXPECT_NEAR(advance.frame_time, 1.0f, 1e-6f);
}

TEST(FrameTimeSync, AForcedRateIsSmoothedWhileTheHistorySettles) {
	FrameDriver driver;
	const struct {
		float frame_time;
		int32_t steps;
	} expected[] = {
		{ 0.025f, 1 },
		{ 0.0333f, 2 },
		{ 0.0417f, 2 },
		{ 0.0292f, 2 },
		{ 0.0300f, 2 },
	};
	for (const auto &row : expected) {
		// The measured time does not matter with a forced rate.
		FrameAdvance advance = driver.frame(123456, 30);
		EXPECT_NEAR(advance.frame_time, row.frame_time, 1e-4f);
		EXPECT_EQ(advance.physics_steps, row.steps);
	}
}

TEST(FrameTimeSync, OverManyFramesGameTimeFollowsTheClock) {
	FrameDriver driver;
	// An irregular clock: game time handed out plus what is still owed must equal the
	// measured time, within float rounding.
	const uint64_t pattern[] = { 9000, 21000, 17000, 30000, 4000, 16000, 16700, 33000 };
	double reported = 0.0;
	double measured = 0.0;
	for (int i = 0; i < 200; i++) {
		const uint64_t elapsed = pattern[i % 8];
		FrameAdvance advance = driver.frame(elapsed);
		reported += advance.frame_time;
		measured += double(elapsed) / 1000000.0;
		EXPECT_GE(advance.interpolation_fraction, 0.0f);
		EXPECT_LE(advance.interpolation_fraction, 1.0f + 1e-5f);
	}
	EXPECT_NEAR(reported + driver.sync.get_clock_deficit(), measured, 1e-3);
}

TEST(FrameTimeSync, TheJitterFixBoundsHowFarAFrameTimeIsBent) {
	Engine *engine = new_object<Engine>();
	engine->set_physics_jitter_fix(0.0f);
	{
		FrameDriver driver;
		// With no jitter allowance the reported time is the measured one.
		const uint64_t pattern[] = { 15000, 18000, 16000, 17500 };
		for (int i = 0; i < 40; i++) {
			const uint64_t elapsed = pattern[i % 4];
			FrameAdvance advance = driver.frame(elapsed);
			EXPECT_NEAR(advance.frame_time, float(double(elapsed) / 1000000.0), 1e-6f) << "frame " << i;
		}
	}
	free_object(engine);
}

TEST(FrameTimeSync, ARateOfZeroOrBelowIsRefusedAndRunsInRealTime) {
	ReportCapture capture;
	for (int32_t rate : { 0, -2, -60 }) {
		FrameDriver driver;
		FrameAdvance advance = driver.frame(58334, rate);
		EXPECT_EQ(advance.physics_steps, 3) << rate;
		EXPECT_NEAR(advance.frame_time, 0.058334f, 1e-6f) << rate;
	}
	// The frame loop sets the rate every frame: the refusal is reported once.
	EXPECT_EQ(capture.count(), 1u);
}

TEST(FrameTimeSync, HistoryIndexOutsideTheTableIsReported) {
	FrameTimeSync sync;
	ReportCapture capture;
	EXPECT_EQ(sync.get_step_history(12), 0);
	EXPECT_EQ(sync.get_typical_steps(-1), 0);
	EXPECT_EQ(capture.count(), 2u);
}
