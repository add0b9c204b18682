/*
 * Declares the phaser effect with its settings, and the instance that holds the running state of
 * one sweep.
 */
#ifndef ZARVO_AUDIO_EFFECT_PHASER_H
#define ZARVO_AUDIO_EFFECT_PHASER_H

#include "servers/audio/audio_effect.h"

class AudioEffectPhaser;

class AudioEffectPhaserInstance : public AudioEffectInstance {
	ZARVO_CLASS(AudioEffectPhaserInstance, AudioEffectInstance);
	friend class AudioEffectPhaser;

	// One first-order all-pass stage.
	struct AllpassDelay {
		float a = 0.0f;
		float h = 0.0f;

		// The output is formed from the old h, which is then replaced for the next sample, so the
		// two steps cannot be swapped. With a at 0.5 and h at 0, the inputs 1, 0, 0 give -0.5,
		// 0.75, 0.375: the phase is shifted but the total energy stays 1.
		float update(float p_input) {
			const float y = p_input * -a + h;
			h = y * a + p_input;
			return y;
		}
	};

	Ref<AudioEffectPhaser> base;
	// Oscillator position in radians, shared by both channels so that they sweep together.
	float phase = 0.0f;
	// Last output of each channel's chain, kept for the feedback.
	AudioFrame h;
	AllpassDelay allpass[2][6];

public:
	void process(const AudioFrame *p_src, AudioFrame *p_dst, int p_frame_count) override;
};

// Six swept all-pass stages per channel with feedback, added to the input.
class AudioEffectPhaser : public AudioEffect {
	ZARVO_CLASS(AudioEffectPhaser, AudioEffect);
	friend class AudioEffectPhaserInstance;

	AudioShared<float> range_min = 440.0f;
	AudioShared<float> range_max = 1600.0f;
	AudioShared<float> rate = 0.5f;
	AudioShared<float> feedback = 0.7f;
	AudioShared<float> depth = 1.0f;

protected:
	static void register_methods();

public:
	Ref<AudioEffectInstance> instance() override;

	void set_range_min_hz(float p_hz);
	float get_range_min_hz() const;
	void set_range_max_hz(float p_hz);
	float get_range_max_hz() const;
	void set_rate_hz(float p_hz);
	float get_rate_hz() const;
	void set_feedback(float p_fbk);
	float get_feedback() const;
	void set_depth(float p_depth);
	float get_depth() const;
};

#endif // ZARVO_AUDIO_EFFECT_PHASER_H
