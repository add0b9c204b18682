/*
 * Declares the limiter as an effect that owns the settings and an instance that reads them through
 * a Ref while processing.
 */
#ifndef ZARVO_AUDIO_EFFECT_LIMITER_H
#define ZARVO_AUDIO_EFFECT_LIMITER_H

#include "servers/audio/audio_effect.h"

class AudioEffectLimiter;

// Has no members besides the Ref, as the limiter needs no history between samples.
class AudioEffectLimiterInstance : public AudioEffectInstance {
	ZARVO_CLASS(AudioEffectLimiterInstance, AudioEffectInstance);
	friend class AudioEffectLimiter;

	Ref<AudioEffectLimiter> base;

public:
	void process(const AudioFrame *p_src, AudioFrame *p_dst, int p_frame_count) override;
};

// Keeps every sample under the ceiling, sample by sample: no look-ahead, no memory.
class AudioEffectLimiter : public AudioEffect {
	ZARVO_CLASS(AudioEffectLimiter, AudioEffect);
	friend class AudioEffectLimiterInstance;

	// In decibels. Lowering it makes the sound louder, since the makeup gain is the ceiling minus
	// the threshold.
	AudioShared<float> threshold = 0.0f;
	// In decibels relative to full scale, so the default of -0.1 is a linear peak of about 0.989.
	AudioShared<float> ceiling = -0.1f;
	AudioShared<float> soft_clip = 2.0f;
	AudioShared<float> soft_clip_ratio = 10.0f;

protected:
	static void register_methods();

public:
	Ref<AudioEffectInstance> instance() override;

	void set_threshold_db(float p_threshold);
	float get_threshold_db() const;
	void set_ceiling_db(float p_ceiling);
	float get_ceiling_db() const;
	void set_soft_clip_db(float p_soft_clip);
	float get_soft_clip_db() const;
	void set_soft_clip_ratio(float p_soft_clip);
	float get_soft_clip_ratio() const;
};

#endif // ZARVO_AUDIO_EFFECT_LIMITER_H
