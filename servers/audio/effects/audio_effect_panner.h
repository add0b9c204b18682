/*
 * Declares the panner effect, which holds the pan position, and its instance, which reads it
 * through a Ref.
 */
#ifndef ZARVO_AUDIO_EFFECT_PANNER_H
#define ZARVO_AUDIO_EFFECT_PANNER_H

#include "servers/audio/audio_effect.h"

class AudioEffectPanner;

class AudioEffectPannerInstance : public AudioEffectInstance {
	ZARVO_CLASS(AudioEffectPannerInstance, AudioEffectInstance);
	friend class AudioEffectPanner;

	Ref<AudioEffectPanner> base;

public:
	void process(const AudioFrame *p_src, AudioFrame *p_dst, int p_frame_count) override;
};

// Moves the stereo image by mixing the side it leaves into the other.
class AudioEffectPanner : public AudioEffect {
	ZARVO_CLASS(AudioEffectPanner, AudioEffect);
	friend class AudioEffectPannerInstance;

	// From -1 (all left) through 0 (unchanged) to 1 (all right). At either end the full-level
	// sides add up, so the sum can exceed full scale.
	AudioShared<float> pan = 0.0f;

protected:
	static void register_methods();

public:
	Ref<AudioEffectInstance> instance() override;
	void set_pan(float p_pan);
	float get_pan() const;
};

#endif // ZARVO_AUDIO_EFFECT_PANNER_H
