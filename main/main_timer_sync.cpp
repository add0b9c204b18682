/*
 * Turns measured time into whole physics steps plus a smoothed frame time, so that small timing
 * noise doesn't make the step count flicker. After start(), each frame calls set_ticks() and then
 * advance(), which plans the steps from the accumulated time and the recent step history. It then
 * bends the frame time to fit that plan. Two leftovers carry over between frames: time not yet
 * simulated in time_accumulator, and the gap between real and reported time in clock_deficit.
 */
#include "main/main_timer_sync.h"

#include <cmath>

#include "core/engine.h"
#include "core/error_macros.h"

FrameTimeSync::FrameTimeSync() {
	// Element i of both arrays is i, so the empty history already counts as typical.
	for (int i = 0; i < STEP_HISTORY; i++) {
		step_history[i] = i;
		typical_steps[i] = i;
	}
}

// Measured in physics steps, not seconds: 0.5 lets a plan deviate by half a step.
float FrameTimeSync::get_jitter_fix() const {
	const Engine *engine = Engine::get_singleton();
	return engine ? engine->get_physics_jitter_fix() : 0.5f;
}

// Equal ticks make the time before this call count as zero in the next advance().
void FrameTimeSync::start(uint64_t p_ticks_usec) {
	previous_ticks_usec = p_ticks_usec;
	current_ticks_usec = p_ticks_usec;
}

void FrameTimeSync::set_ticks(uint64_t p_ticks_usec) {
	current_ticks_usec = p_ticks_usec;
}

void FrameTimeSync::set_fixed_fps(int32_t p_fps) {
	// A forced rate of 0 would be a division by zero, and a negative one a negative frame
	// time that runs the game clock backwards.
	if (p_fps == 0 || p_fps < -1) {
		ERR_PRINT_ONCE("A forced frame rate must be positive; running in real time.");
		forced_fps = -1;
		return;
	}
	forced_fps = p_fps;
}

int32_t FrameTimeSync::get_step_history(int p_index) const {
	ERR_FAIL_INDEX_V(p_index, STEP_HISTORY, 0);
	return step_history[p_index];
}

int32_t FrameTimeSync::get_typical_steps(int p_index) const {
	ERR_FAIL_INDEX_V(p_index, STEP_HISTORY, 0);
	return typical_steps[p_index];
}

// Consumes p_frame_time and returns the steps to run. p_physics_step must be the inverse of p_ips,
// since one counts the steps and the other pays for them. The accumulator may end up negative
// here; advance() corrects that.
int32_t FrameTimeSync::plan_steps(float p_physics_step, int32_t p_ips, float p_frame_time) {
	time_accumulator += p_frame_time;
	const float product = time_accumulator * float(p_ips);
	int32_t steps = int32_t(std::floor(product));

	int32_t min_typical = typical_steps[0];
	int32_t max_typical = min_typical + 1;
	bool update_typical = false;

	// The steps still needed to stay typical over i + 2 frames narrow the allowed range.
	for (int i = 0; i < STEP_HISTORY - 1; i++) {
		// step_history[i] sums the last i + 1 frames, and typical_steps[i] is the lower of the two
		// sums accepted for them. With 1 typical over two frames and 0 steps run last frame, this
		// frame needs 1 or 2.
		const int32_t left = typical_steps[i + 1] - step_history[i];
		if (left > max_typical || left + 1 < min_typical) {
			update_typical = true;
			break;
		}
		if (left > min_typical) {
			min_typical = left;
		}
		if (left + 1 < max_typical) {
			max_typical = left + 1;
		}
	}

	const float jitter_fix = get_jitter_fix();
	// On a fresh history the range is exactly 1 step. A product of 0.9 floors to 0, but with a
	// jitter fix of 0.5 it may reach floor(1.4) = 1, so 1 step runs.
	if (steps < min_typical) {
		const int32_t max_possible = int32_t(std::floor(product + jitter_fix));
		if (max_possible < min_typical) {
			steps = max_possible;
			update_typical = true;
		} else {
			steps = min_typical;
		}
	} else if (steps > max_typical) {
		const int32_t min_possible = int32_t(std::floor(product - jitter_fix));
		if (min_possible > max_typical) {
			steps = min_possible;
			update_typical = true;
		} else {
			steps = max_typical;
		}
	}

	time_accumulator -= float(steps) * p_physics_step;

	// Runs from the oldest entry down, so each sum is extended from a value not yet overwritten.
	for (int i = STEP_HISTORY - 2; i >= 0; i--) {
		step_history[i + 1] = step_history[i] + steps;
	}
	step_history[0] = steps;

	if (update_typical) {
		for (int i = STEP_HISTORY - 1; i >= 0; i--) {
			// Moves the pair of accepted sums just far enough to include the new one: for a sum of
			// 5, a typical 3 becomes 4 and a typical 6 becomes 5.
			if (typical_steps[i] > step_history[i]) {
				typical_steps[i] = step_history[i];
			} else if (typical_steps[i] < step_history[i] - 1) {
				typical_steps[i] = step_history[i] - 1;
			}
		}
	}

	return steps;
}

// Intersects the average steps per frame allowed by ever longer spans and returns how many frames
// agree. A fresh history gives 0 to 1, then 1/2 to 1, then 2/3 to 1. On a contradiction the bounds
// keep the last agreeing range.
int32_t FrameTimeSync::consistent_step_bounds(float &r_min_avg, float &r_max_avg) const {
	r_min_avg = float(typical_steps[0]);
	r_max_avg = r_min_avg + 1.0f;
	for (int i = 1; i < STEP_HISTORY; i++) {
		const float cur_min = float(typical_steps[i]) / float(i + 1);
		if (cur_min > r_max_avg) {
			return i;
		}
		if (cur_min > r_min_avg) {
			r_min_avg = cur_min;
		}
		const float cur_max = float(typical_steps[i] + 1) / float(i + 1);
		if (cur_max < r_min_avg) {
			return i;
		}
		if (cur_max < r_max_avg) {
			r_max_avg = cur_max;
		}
	}
	return STEP_HISTORY;
}

// Sets p_value to p_low when below it, else to p_high when above it: the lower bound
// wins when the two cross.
static float clamp_low_first(float p_value, float p_low, float p_high) {
	if (p_value < p_low) {
		return p_low;
	}
	if (p_value > p_high) {
		return p_high;
	}
	return p_value;
}

FrameAdvance FrameTimeSync::advance(float p_physics_step, int32_t p_ips) {
	float measured = float(double(current_ticks_usec - previous_ticks_usec) / 1000000.0);
	previous_ticks_usec = current_ticks_usec;

	if (forced_fps != -1) {
		measured = float(1.0 / double(forced_fps));
	}

	// Repays what earlier frames added or withheld, so smoothing doesn't make game time drift from
	// the clock.
	const float requested = measured + clock_deficit;

	FrameAdvance result;
	result.physics_steps = plan_steps(p_physics_step, p_ips, requested);
	result.frame_time = requested;

	// Equals the time of the planned steps minus the old accumulator, so frame_time - offset is
	// the new accumulator. With a step of 0.02, a fresh start and 0.018 measured, one step runs
	// and offset is 0.02; the frame time is raised to 0.02 and the deficit becomes -0.002.
	const double offset = double(requested - time_accumulator);

	float min_avg;
	float max_avg;
	if (consistent_step_bounds(min_avg, max_avg) > 3) {
		result.frame_time = clamp_low_first(result.frame_time, min_avg * p_physics_step, max_avg * p_physics_step);
	}

	const float max_deviation = get_jitter_fix() * p_physics_step;
	// The later clamp wins, so the accumulator's range below takes precedence over this jitter
	// limit.
	result.frame_time = clamp_low_first(result.frame_time, requested - max_deviation, requested + max_deviation);

	// Keeps the accumulator between 0 and one physics step.
	result.frame_time = clamp_low_first(result.frame_time, float(offset), float(offset + double(p_physics_step)));

	time_accumulator = float(double(result.frame_time) - offset);
	clock_deficit = requested - result.frame_time;
	result.interpolation_fraction = time_accumulator / p_physics_step;
	return result;
}
