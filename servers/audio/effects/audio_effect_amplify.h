/*
 * Declares a gain effect, which holds the setting, and its instance, which keeps a reference to
 * the effect and applies the setting block by block.
 */
#ifndef ZARVO_AUDIO_EFFECT_AMPLIFY_H
#define ZARVO_AUDIO_EFFECT_AMPLIFY_H

#include "servers/audio/audio_effect.h"

class AudioEffectAmplify;

class AudioEffectAmplifyInstance : public AudioEffectInstance {
	ZARVO_CLASS(AudioEffectAmplifyInstance, AudioEffectInstance);
	friend class AudioEffectAmplify;

	Ref<AudioEffectAmplify> base;
	// The level in decibels that the last block ramped to. It is kept per instance, so instances
	// of one effect ramp independently.
	float mix_volume_db = 0.0f;

public:
	void process(const AudioFrame *p_src, AudioFrame *p_dst, int p_frame_count) override;
};

// A gain in decibels, ramped across each block from the previous block's value.
class AudioEffectAmplify : public AudioEffect {
	ZARVO_CLASS(AudioEffectAmplify, AudioEffect);
	friend class AudioEffectAmplifyInstance;

	AudioShared<float> volume_db = 0.0f;

protected:
	static void register_methods();

public:
	Ref<AudioEffectInstance> instance() override;
	void set_volume_db(float p_volume);
	float get_volume_db() const;
};

#endif // ZARVO_AUDIO_EFFECT_AMPLIFY_H
