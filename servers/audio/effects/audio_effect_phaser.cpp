/*
 * Sweeps a chain of six all-pass stages per channel with a sine oscillator and adds the result to
 * the dry input, so frequencies whose phase the chain has turned around partly cancel. Each frame
 * advances the oscillator, derives one coefficient from it for all twelve stages, then runs left
 * and right through their own chains. The oscillator phase, the stage memories and the last chain
 * outputs live in the instance and carry over between blocks, so the sweep goes on without a jump.
 */
#include "servers/audio/effects/audio_effect_phaser.h"

#include <cmath>

#include "core/class_db.h"
#include "servers/audio/effects/effect_math.h"

void AudioEffectPhaserInstance::process(const AudioFrame *p_src, AudioFrame *p_dst, int p_frame_count) {
	const float sampling_rate = effect_math::mix_rate();
	const double nyquist = double(sampling_rate) * 0.5;
	// The range is expressed as a fraction of half the mix rate: at 48000 Hz, 440 Hz becomes about
	// 0.0183.
	const float dmin = float(double(base->range_min) / nyquist);
	const float dmax = float(double(base->range_max) / nyquist);
	// Radians per frame. A rate of 0.5 Hz at 48000 Hz takes 96000 frames, or two seconds, for a
	// full sweep.
	const float increment = float(double(base->rate / sampling_rate) * 6.283185307179586);
	if (p_frame_count <= 0) {
		return;
	}
	const float span = dmax - dmin;
	const float fb = base->feedback;
	const float dp = base->depth;

	for (int i = 0; i < p_frame_count; i++) {
		phase += increment;
		// A rate so high that one frame spans several periods is reduced at once, so the
		// wrap below stays one subtraction however large the increment.
		if (double(phase) >= 2.0 * 6.283185307179586) {
			phase = float(std::fmod(double(phase), 6.283185307179586));
		}
		while (double(phase) >= 6.283185307179586) {
			phase = float(double(phase) - 6.283185307179586);
		}

		// Maps the sine from -1..1 to 0..1 and then onto dmin..dmax, so phase 0 lies in the middle
		// of the range. If the minimum is above the maximum, span is negative and the sweep just
		// runs the other way.
		const float d = ((1.0f + sinf(phase)) * 0.5f) * span + dmin;
		// A higher d gives a smaller coefficient: 0.0183 gives about 0.964, and 0.0667 (1600 Hz at
		// 48000 Hz) gives 0.875.
		const float a = (1.0f - d) / (1.0f + d);
		for (int c = 0; c < 2; c++) {
			for (int j = 0; j < 6; j++) {
				allpass[c][j].a = a;
			}
		}

		// Feeds back the chain's output from the previous frame, so h.l must be read here before
		// it is replaced below.
		float x = h.l * fb + p_src[i].l;
		for (int j = 0; j < 6; j++) {
			x = allpass[0][j].update(x);
		}
		// Saved before depth is applied, so depth changes only the mix and not the feedback loop.
		h.l = x;
		p_dst[i].l = x * dp + p_src[i].l;

		x = h.r * fb + p_src[i].r;
		for (int j = 0; j < 6; j++) {
			x = allpass[1][j].update(x);
		}
		h.r = x;
		p_dst[i].r = x * dp + p_src[i].r;
	}
}

Ref<AudioEffectInstance> AudioEffectPhaser::instance() {
	Ref<AudioEffectPhaserInstance> ins;
	ins.create_new();
	ins->base = Ref<AudioEffectPhaser>(this);
	// Only phase and h are set here; the all-pass stages start at zero through their member
	// initialisers.
	ins->phase = 0.0f;
	ins->h = AudioFrame();
	return ins;
}

void AudioEffectPhaser::set_range_min_hz(float p_hz) {
	range_min = p_hz;
}

float AudioEffectPhaser::get_range_min_hz() const {
	return range_min;
}

void AudioEffectPhaser::set_range_max_hz(float p_hz) {
	range_max = p_hz;
}

float AudioEffectPhaser::get_range_max_hz() const {
	return range_max;
}

void AudioEffectPhaser::set_rate_hz(float p_hz) {
	rate = p_hz;
}

float AudioEffectPhaser::get_rate_hz() const {
	return rate;
}

// Stored unclamped. The stages pass all frequencies at unit gain, so this is the gain of the loop,
// which dies away only while its size stays below 1.
void AudioEffectPhaser::set_feedback(float p_fbk) {
	feedback = p_fbk;
}

float AudioEffectPhaser::get_feedback() const {
	return feedback;
}

void AudioEffectPhaser::set_depth(float p_depth) {
	depth = p_depth;
}

float AudioEffectPhaser::get_depth() const {
	return depth;
}

void AudioEffectPhaser::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_range_min_hz", &AudioEffectPhaser::set_range_min_hz);
	ClassDB::bind_method("get_range_min_hz", &AudioEffectPhaser::get_range_min_hz);
	ClassDB::bind_method("set_range_max_hz", &AudioEffectPhaser::set_range_max_hz);
	ClassDB::bind_method("get_range_max_hz", &AudioEffectPhaser::get_range_max_hz);
	ClassDB::bind_method("set_rate_hz", &AudioEffectPhaser::set_rate_hz);
	ClassDB::bind_method("get_rate_hz", &AudioEffectPhaser::get_rate_hz);
	ClassDB::bind_method("set_feedback", &AudioEffectPhaser::set_feedback);
	ClassDB::bind_method("get_feedback", &AudioEffectPhaser::get_feedback);
	ClassDB::bind_method("set_depth", &AudioEffectPhaser::set_depth);
	ClassDB::bind_method("get_depth", &AudioEffectPhaser::get_depth);

	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "range_min_hz", PROPERTY_HINT_RANGE, "10,10000"), "set_range_min_hz",
			"get_range_min_hz");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "range_max_hz", PROPERTY_HINT_RANGE, "10,10000"), "set_range_max_hz",
			"get_range_max_hz");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "rate_hz", PROPERTY_HINT_RANGE, "0.01,20"), "set_rate_hz", "get_rate_hz");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "feedback", PROPERTY_HINT_RANGE, "0.1,0.9,0.1"), "set_feedback",
			"get_feedback");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "depth", PROPERTY_HINT_RANGE, "0.1,4,0.1"), "set_depth", "get_depth");
}
