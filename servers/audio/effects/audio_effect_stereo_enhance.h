#ifndef ZARVO_AUDIO_EFFECT_STEREO_ENHANCE_H
#define ZARVO_AUDIO_EFFECT_STEREO_ENHANCE_H

#include <cstdint>
#include <vector>

#include "servers/audio/audio_effect.h"

class AudioEffectStereoEnhance;

class AudioEffectStereoEnhanceInstance : public AudioEffectInstance {
	ZARVO_CLASS(AudioEffectStereoEnhanceInstance, AudioEffectInstance);
	friend class AudioEffectStereoEnhance;

	Ref<AudioEffectStereoEnhance> base;
	// Sized once from the mix rate, a power of two addressed through the mask.
	std::vector<float> delay_ringbuff;
	uint32_t ringbuff_pos = 0;
	uint32_t ringbuff_mask = 0;

public:
	void process(const AudioFrame *p_src, AudioFrame *p_dst, int p_frame_count) override;
};

// Widens or narrows the image, delays the right side or adds a delayed centre in
// opposite phase to the sides.
class AudioEffectStereoEnhance : public AudioEffect {
	ZARVO_CLASS(AudioEffectStereoEnhance, AudioEffect);
	friend class AudioEffectStereoEnhanceInstance;

	AudioShared<float> pan_pullout = 1.0f;
	AudioShared<float> time_pullout = 0.0f;
	AudioShared<float> surround = 0.0f;

protected:
	static void register_methods();

public:
	Ref<AudioEffectInstance> instance() override;

	void set_pan_pullout(float p_amount);
	float get_pan_pullout() const;
	void set_time_pullout(float p_amount);
	float get_time_pullout() const;
	void set_surround(float p_amount);
	float get_surround() const;
};

#endif // ZARVO_AUDIO_EFFECT_STEREO_ENHANCE_H
