#ifndef ZARVO_MAIN_TIMER_SYNC_H
#define ZARVO_MAIN_TIMER_SYNC_H

#include "core/typedefs.h"

// What one frame does: the frame time reported to the main loop, how many fixed physics
// steps to run, and how far into the next step the game time stands (0 to 1).
struct FrameAdvance {
	float frame_time = 0.0f;
	int32_t physics_steps = 0;
	float interpolation_fraction = 0.0f;
};

// Turns the wall-clock time between two frames into fixed physics steps. A twelve-frame
// history of step counts says what is typical; a frame's count stays in the typical range
// while the jitter fix allows it, and the reported frame time is bent by at most the
// jitter fix times one physics step. The difference from the measured time is carried
// into the next frame, so over many frames game time follows the wall clock.
//
// The arithmetic mixes float and double exactly as written in advance: runs on other
// machines must give the same step counts, so no step may be simplified.
// Main thread only.
class FrameTimeSync {
public:
	static constexpr int STEP_HISTORY = 12;

private:
	uint64_t previous_ticks_usec = 0;
	uint64_t current_ticks_usec = 0;
	float time_accumulator = 0.0f;
	float clock_deficit = 0.0f;
	// Element i: the physics steps done over the last i + 1 frames.
	int32_t step_history[STEP_HISTORY];
	// Element i: the typical value of step_history[i]; the history is typical when it
	// equals this or this plus one.
	int32_t typical_steps[STEP_HISTORY];
	int32_t forced_fps = 0;

	int32_t plan_steps(float p_physics_step, int32_t p_ips, float p_frame_time);
	// How many of the leading history entries are consistent, with the bounds of the
	// average steps per frame they allow.
	int32_t consistent_step_bounds(float &r_min_avg, float &r_max_avg) const;
	float get_jitter_fix() const;

public:
	// Both clock stamps take the value, so the first frame measures from here.
	void start(uint64_t p_ticks_usec);
	void set_ticks(uint64_t p_ticks_usec);
	// -1: no forced rate. A rate of 0 or below -1 is refused with a report and treated
	// as none, since it has no frame time.
	void set_fixed_fps(int32_t p_fps);
	FrameAdvance advance(float p_physics_step, int32_t p_ips);

	float get_time_accumulator() const { return time_accumulator; }
	float get_clock_deficit() const { return clock_deficit; }
	int32_t get_step_history(int p_index) const;
	int32_t get_typical_steps(int p_index) const;

	FrameTimeSync();
};

#endif // ZARVO_MAIN_TIMER_SYNC_H
