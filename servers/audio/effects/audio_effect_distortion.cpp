/*
 * Splits the signal with a one-pole low-pass, bends the lower band with the curve chosen by mode,
 * and adds the upper band back untouched. process derives the constants of every curve once per
 * call and then runs over the samples of both sides in one loop. The only state kept between calls
 * is the filter memory, one value per side, which instance() starts at silence.
 */
#include "servers/audio/effects/audio_effect_distortion.h"

#include <cmath>

#include "core/class_db.h"
#include "servers/audio/effects/effect_math.h"

void AudioEffectDistortionInstance::process(const AudioFrame *p_src, AudioFrame *p_dst, int p_frame_count) {
	const float mix_rate = effect_math::mix_rate();
	const float drive = base->drive;
	// A split at 16000 Hz and a rate of 48000 Hz gives about 0.123; the lower the split, the
	// closer to 1 and the less reaches the curve.
	const float lpf_c = expf(float(-6.283185307179586 * double(base->keep_hf_hz) / double(mix_rate)));
	const float lpf_ic = 1.0f - lpf_c;
	const float pre = db_to_linear(base->pre_gain);
	const float post = db_to_linear(base->post_gain);
	// Runs from 0.001 at drive 0 to about 999 at drive 1. The added 0.001 keeps the arctangent in
	// the next line from being 0 and then dividing by it.
	const float atan_mult = float(std::pow(10.0, 3.0 * double(drive * drive)) - 1.0 + 0.001);
	// Scales the curve so that an input of 1 comes out as 1 / (8 * drive + 1): 1 at drive 0, about
	// 0.11 at drive 1.
	const float atan_div = float(1.0 / ((double(8.0f * drive) + 1.0) * double(atanf(atan_mult))));
	// Steps per unit of amplitude: 65536 at drive 0, only 4 at drive 1.
	const float lofi_mult = powf(2.0f, float((1.0 - double(drive)) * 14.0 + 2.0));
	// Stays just above 0 at drive 1. With an exponent of exactly 0, powf would turn silence into
	// 1.
	const float clip_exp = float(1.0001 - double(drive));
	// The extra 0.00001 avoids a division by zero at drive 1, where the result is about 200000. At
	// drive 0 it is 0 and the curve is a straight line.
	const float shape_k = float(double(2.0f * drive) / (1.00001 - double(drive)));

	// Must come before the first elements are addressed, as an empty call may have none.
	if (p_frame_count <= 0) {
		return;
	}
	// Frames are walked as a flat run of floats, which relies on AudioFrame being exactly l
	// followed by r. Index 5 is the right side of frame 2.
	const float *src = &p_src[0].l;
	float *dst = &p_dst[0].l;
	const int mode = base->mode;
	for (int i = 0; i < p_frame_count * 2; i++) {
		const float s = src[i];
		const int side = i & 1;
		float a = lpf_c * h[side] + lpf_ic * s;
		a = effect_math::flush_tiny(a);
		h[side] = a;
		// The upper band is the remainder, so both bands add up to the input again when the curve
		// and gains change nothing.
		const float high = s - a;
		const float x = a * pre;
		float y;
		switch (mode) {
			case AudioEffectDistortion::MODE_CLIP: {
				const float sign = x < 0.0f ? -1.0f : 1.0f;
				// The power works on the magnitude and the sign is put back. At drive 0.5 an input
				// of 0.25 becomes about 0.5.
				y = sign * powf(fabsf(x), clip_exp);
				if (y > 1.0f) {
					y = 1.0f;
				} else if (y < -1.0f) {
					y = -1.0f;
				}
			} break;
			case AudioEffectDistortion::MODE_ATAN: {
				y = atanf(x * atan_mult) * atan_div;
			} break;
			case AudioEffectDistortion::MODE_LOFI: {
				// Rounds to the nearest step. At drive 1 an input of 0.3 gives floor(1.7) / 4 =
				// 0.25.
				y = floorf(x * lofi_mult + 0.5f) / lofi_mult;
			} break;
			case AudioEffectDistortion::MODE_OVERDRIVE: {
				// This curve ignores drive; only pre_gain pushes it. It is lopsided: 1 gives about
				// 0.66, -1 about -0.95.
				const double u = double(x) * 0.686306;
				const double e = std::exp(-0.75 * std::sqrt(std::fabs(u)));
				const float uf = float(u);
				y = (expf(uf) - expf(float(-u * (1.0 + e)))) / (expf(-uf) + expf(uf));
			} break;
			case AudioEffectDistortion::MODE_WAVESHAPE: {
				// An input of 1 stays 1 at any drive from 0 to 1, while smaller ones are lifted:
				// at drive 0.5, 0.5 becomes about 0.75.
				y = float((double(shape_k) + 1.0) * double(x) / (double(shape_k) * std::fabs(double(x)) + 1.0));
			} break;
			// A stored mode outside the five leaves the band unshaped, with both gains still
			// applied.
			default: {
				y = x;
			}
		}
		dst[i] = y * post + high;
	}
}

Ref<AudioEffectInstance> AudioEffectDistortion::instance() {
	Ref<AudioEffectDistortionInstance> ins;
	ins.create_new();
	ins->base = Ref<AudioEffectDistortion>(this);
	ins->h[0] = 0.0f;
	ins->h[1] = 0.0f;
	return ins;
}

void AudioEffectDistortion::set_mode(Mode p_mode) {
	mode = p_mode;
}

AudioEffectDistortion::Mode AudioEffectDistortion::get_mode() const {
	return Mode(mode.get());
}

void AudioEffectDistortion::set_pre_gain(float p_pre_gain) {
	pre_gain = p_pre_gain;
}

float AudioEffectDistortion::get_pre_gain() const {
	return pre_gain;
}

void AudioEffectDistortion::set_keep_hf_hz(float p_keep_hf_hz) {
	keep_hf_hz = p_keep_hf_hz;
}

float AudioEffectDistortion::get_keep_hf_hz() const {
	return keep_hf_hz;
}

void AudioEffectDistortion::set_drive(float p_drive) {
	drive = p_drive;
}

float AudioEffectDistortion::get_drive() const {
	return drive;
}

void AudioEffectDistortion::set_post_gain(float p_post_gain) {
	post_gain = p_post_gain;
}

float AudioEffectDistortion::get_post_gain() const {
	return post_gain;
}

void AudioEffectDistortion::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_mode", &AudioEffectDistortion::set_mode);
	ClassDB::bind_method("get_mode", &AudioEffectDistortion::get_mode);
	ClassDB::bind_method("set_pre_gain", &AudioEffectDistortion::set_pre_gain);
	ClassDB::bind_method("get_pre_gain", &AudioEffectDistortion::get_pre_gain);
	ClassDB::bind_method("set_keep_hf_hz", &AudioEffectDistortion::set_keep_hf_hz);
	ClassDB::bind_method("get_keep_hf_hz", &AudioEffectDistortion::get_keep_hf_hz);
	ClassDB::bind_method("set_drive", &AudioEffectDistortion::set_drive);
	ClassDB::bind_method("get_drive", &AudioEffectDistortion::get_drive);
	ClassDB::bind_method("set_post_gain", &AudioEffectDistortion::set_post_gain);
	ClassDB::bind_method("get_post_gain", &AudioEffectDistortion::get_post_gain);
	// The names in the hint stand for the values 0 to 4, so they must follow the order of the Mode
	// enum.
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "mode", PROPERTY_HINT_ENUM, "Clip,ATan,LoFi,Overdrive,WaveShape"),
			"set_mode", "get_mode");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "pre_gain", PROPERTY_HINT_RANGE, "-60,60,0.01"), "set_pre_gain",
			"get_pre_gain");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "keep_hf_hz", PROPERTY_HINT_RANGE, "1,20500,1"), "set_keep_hf_hz",
			"get_keep_hf_hz");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "drive", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_drive", "get_drive");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "post_gain", PROPERTY_HINT_RANGE, "-80,24,0.01"), "set_post_gain",
			"get_post_gain");
	const StringName mode_enum = "Mode";
	ClassDB::bind_integer_constant(cls, mode_enum, "MODE_CLIP", MODE_CLIP);
	ClassDB::bind_integer_constant(cls, mode_enum, "MODE_ATAN", MODE_ATAN);
	ClassDB::bind_integer_constant(cls, mode_enum, "MODE_LOFI", MODE_LOFI);
	ClassDB::bind_integer_constant(cls, mode_enum, "MODE_OVERDRIVE", MODE_OVERDRIVE);
	ClassDB::bind_integer_constant(cls, mode_enum, "MODE_WAVESHAPE", MODE_WAVESHAPE);
}
