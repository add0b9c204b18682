/*
 * Changes the stereo width of a signal and then delays one part of it through a ring buffer. Each
 * frame is first scaled around its centre; with surround above zero the delayed centre is added to
 * the left and taken from the right, otherwise just the right side is delayed. The instance holds
 * the ring and its position across calls, and reads the settings from the effect once per call.
 */
#include "servers/audio/effects/audio_effect_stereo_enhance.h"

#include <cmath>

#include "core/class_db.h"
#include "servers/audio/effects/effect_math.h"

void AudioEffectStereoEnhanceInstance::process(const AudioFrame *p_src, AudioFrame *p_dst, int p_frame_count) {
	if (p_frame_count <= 0) {
		return;
	}
	const float intensity = base->pan_pullout;
	const float surround = base->surround;
	// The delay is taken modulo 2^32, as the ring positions wrap; a value that is not a
	// number counts as no delay.
	double frames = std::trunc(double(base->time_pullout) / 1000.0 * double(effect_math::mix_rate()));
	if (!std::isfinite(frames)) {
		frames = 0.0;
	}
	double wrapped = std::fmod(frames, 4294967296.0);
	if (wrapped < 0.0) {
		wrapped += 4294967296.0;
	}
	// 20 ms at 44100 Hz is 882 frames.
	const uint32_t delay_frames = uint32_t(wrapped);
	float *ring = delay_ringbuff.data();

	for (int i = 0; i < p_frame_count; i++) {
		const float l = p_src[i].l;
		const float r = p_src[i].r;
		const float center = (l + r) * 0.5f;
		// Scales the distance from the centre: 1 changes nothing, 0 gives mono, and 2 turns a pair
		// of 1 and 0 into 1.5 and -0.5.
		const float wl = (l - center) * intensity + center;
		const float wr = (r - center) * intensity + center;
		const uint32_t pos = ringbuff_pos + uint32_t(i);

		if (surround > 0.0f) {
			// Stored before the read, so a delay of 0 returns the current frame.
			ring[pos & ringbuff_mask] = (wl + wr) * 0.5f;
			const float m = ring[(pos - delay_frames) & ringbuff_mask] * surround;
			// The opposite signs make the added part cancel when the two sides are summed to mono.
			p_dst[i] = AudioFrame(wl + m, wr - m);
		} else {
			ring[pos & ringbuff_mask] = wr;
			p_dst[i] = AudioFrame(wl, ring[(pos - delay_frames) & ringbuff_mask]);
		}
	}
	// May overflow freely: the ring length is a power of two and divides 2^32, so the masked
	// position runs on without a jump.
	ringbuff_pos += uint32_t(p_frame_count);
}

Ref<AudioEffectInstance> AudioEffectStereoEnhance::instance() {
	Ref<AudioEffectStereoEnhanceInstance> ins;
	ins.create_new();
	ins->base = Ref<AudioEffectStereoEnhance>(this);

	// 52 ms of frames, more than the longest delay offered.
	const float scaled = effect_math::mix_rate() * 0.052f;
	const uint32_t max_frames = scaled > 0.0f && scaled < 2147483648.0f ? uint32_t(int32_t(scaled)) : 0;
	uint32_t length = 1;
	// Stops strictly above max_frames, so the longest delay still differs from the write slot. At
	// 44100 Hz 2293 frames give a length of 4096; a rate of 0 gives a single slot and a mask of 0.
	while (length <= max_frames && length < (1u << 31)) {
		length <<= 1;
	}
	ins->ringbuff_mask = length - 1;
	ins->ringbuff_pos = 0;
	ins->delay_ringbuff.assign(length, 0.0f);
	return ins;
}

void AudioEffectStereoEnhance::set_pan_pullout(float p_amount) {
	pan_pullout = p_amount;
}

float AudioEffectStereoEnhance::get_pan_pullout() const {
	return pan_pullout;
}

// In milliseconds, and published to scripts as time_pullout_ms.
void AudioEffectStereoEnhance::set_time_pullout(float p_amount) {
	time_pullout = p_amount;
}

float AudioEffectStereoEnhance::get_time_pullout() const {
	return time_pullout;
}

void AudioEffectStereoEnhance::set_surround(float p_amount) {
	surround = p_amount;
}

float AudioEffectStereoEnhance::get_surround() const {
	return surround;
}

void AudioEffectStereoEnhance::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_pan_pullout", &AudioEffectStereoEnhance::set_pan_pullout);
	ClassDB::bind_method("get_pan_pullout", &AudioEffectStereoEnhance::get_pan_pullout);
	ClassDB::bind_method("set_time_pullout", &AudioEffectStereoEnhance::set_time_pullout);
	ClassDB::bind_method("get_time_pullout", &AudioEffectStereoEnhance::get_time_pullout);
	ClassDB::bind_method("set_surround", &AudioEffectStereoEnhance::set_surround);
	ClassDB::bind_method("get_surround", &AudioEffectStereoEnhance::get_surround);
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "pan_pullout", PROPERTY_HINT_RANGE, "0,4,0.01"), "set_pan_pullout",
			"get_pan_pullout");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "time_pullout_ms", PROPERTY_HINT_RANGE, "0,50,0.01"),
			"set_time_pullout", "get_time_pullout");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "surround", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_surround",
			"get_surround");
}
