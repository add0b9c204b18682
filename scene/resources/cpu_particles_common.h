#ifndef ZARVO_CPU_PARTICLES_COMMON_H
#define ZARVO_CPU_PARTICLES_COMMON_H

// What the 2D and 3D CPU particle nodes compute the same way: their random sources, the
// hue rotation, the colour packing of the instance buffer, the restart schedule of one
// record within the emission cycle, and the number of steps a frame runs.

#include <cstdint>

#include "core/color.h"
#include "core/math/math_funcs.h"
#include "core/reference.h"
#include "core/sort_array.h"
#include "core/vector.h"

class Curve;
class StringName;

namespace CPUParticlesCommon {

// A uniform draw from the process-wide generator: its 32 bits scaled by 2^-32.
inline float randf() {
	return float(Math::rand()) * (1.0f / 4294967296.0f);
}

inline float lerpf(float p_a, float p_b, float p_t) {
	return p_a + (p_b - p_a) * p_t;
}

inline Color modulated(const Color &p_a, const Color &p_b) {
	return Color(p_a.r * p_b.r, p_a.g * p_b.g, p_a.b * p_b.b, p_a.a * p_b.a);
}

// One step of the Park-Miller minimal standard generator in Schrage's form (no 32-bit
// overflow); the value is the low 16 bits of the new state over 65535.
float rand_from_seed(uint32_t &p_seed);
// Spreads a cycle and record number into 32 well-mixed bits for the randomness ratio.
uint32_t phase_hash(uint32_t p_x);
// A colour as the four bytes r, g, b, a (each clamped to 0..255 and truncated) in the
// storage of one float.
float pack_color(const Color &p_color);
// The red, green and blue of p_color rotated in hue by the angle whose cosine and sine
// are given; alpha is kept.
Color hue_rotated(const Color &p_color, float p_cos, float p_sin);

// Where record p_index of p_count lies in the emission cycle and whether the step from
// p_prev to p_time (of length p_delta) restarts it. r_local_delta is the part of the step
// the record lives through when it restarts: the whole step unless fractional delta is on.
struct CycleState {
	float prev;
	float time;
	float delta;
	float lifetime;
	float randomness;
	float explosiveness;
	bool fractional;
	int cycle_count;
};
bool restarts(const CycleState &p_cycle, int p_index, int p_count, float p_age, float p_life_span,
		float &r_local_delta);

// The simulation steps of one frame: pre-processing on the first frame of a run, then
// either one step of the frame's delta or, with a fixed rate, as many whole steps as the
// clamped delta and the carried remainder hold. p_step is called with each step's length;
// the result is the number of steps run. A time so large (or a rate so high) that taking
// one frame off it leaves it as it was in single precision would never run out: the steps
// end there instead of going on for ever.
template <class Step>
int run_frame_steps(float p_delta, bool p_first_frame, float p_pre_process_time, int p_fixed_fps,
		float &r_step_remainder, Step p_step) {
	int steps = 0;
	if (p_first_frame && p_pre_process_time > 0.0f) {
		const float frame_time = p_fixed_fps > 0 ? float(1.0 / p_fixed_fps) : 0.033333335f;
		float remaining = p_pre_process_time;
		// The first step always runs: a time shorter than one frame still gives one.
		do {
			p_step(frame_time);
			steps++;
			const float left = remaining - frame_time;
			if (left == remaining) {
				break;
			}
			remaining = left;
		} while (remaining >= 0.0f);
	}
	if (p_fixed_fps > 0) {
		const float frame_time = float(1.0 / p_fixed_fps);
		float delta = p_delta;
		if (delta > 0.1f) {
			delta = 0.1f;
		} else if (delta <= 0.0f) {
			delta = 0.001f;
		}
		float remaining = delta + r_step_remainder;
		while (remaining >= frame_time) {
			p_step(frame_time);
			steps++;
			const float left = remaining - frame_time;
			if (left == remaining) {
				remaining = 0.0f;
				break;
			}
			remaining = left;
		}
		r_step_remainder = remaining;
	} else {
		p_step(p_delta);
		steps++;
	}
	return steps;
}

// The twelve parameters both nodes number alike, from initial velocity 0 to animation
// offset 11.
constexpr int PARAM_COUNT = 12;
constexpr int PARAM_INITIAL_LINEAR_VELOCITY = 0;
constexpr int PARAM_HUE_VARIATION = 9;

// A fresh curve (no points, range still 0..1) attached to a parameter with a natural
// range gets two points at height 1 and that range; any other curve is left alone.
void prepare_param_curve(int p_param, const Ref<Curve> &p_curve);

// The per-parameter property groups (with the colour group before the hue) and the
// parameter and flag constants, registered for p_class with its own setters and getters.
void register_param_properties(const StringName &p_class);
void bind_param_and_flag_constants(const StringName &p_class);

// A particle's age beside its index. The lifetime order sorts these: the sort compares
// the same ages, in the same steps, as a sort of indices comparing the particles' ages,
// so it gives the same order, but it reads one compact array instead of every record.
struct AgeIndex {
	float age;
	int index;
};

struct OlderFirst {
	bool operator()(const AgeIndex &p_a, const AgeIndex &p_b) const { return p_a.age > p_b.age; }
};

// Writes the indices 0 … p_count − 1 into p_order, oldest particle first; r_keys is the
// caller's scratch, kept to spare an allocation per frame.
template <class TParticle>
void sort_oldest_first(const TParticle *p_particles, int p_count, Vector<AgeIndex> &r_keys, int *p_order) {
	r_keys.resize(p_count);
	AgeIndex *keys = r_keys.ptrw();
	for (int i = 0; i < p_count; i++) {
		keys[i].age = p_particles[i].age;
		keys[i].index = i;
	}
	IntroSorter<AgeIndex, OlderFirst> sorter;
	sorter.sort(keys, p_count);
	for (int i = 0; i < p_count; i++) {
		p_order[i] = keys[i].index;
	}
}

} // namespace CPUParticlesCommon

#endif // ZARVO_CPU_PARTICLES_COMMON_H
