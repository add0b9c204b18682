#ifndef ZARVO_AUDIO_EFFECT_DISTORTION_H
#define ZARVO_AUDIO_EFFECT_DISTORTION_H

#include <cstdint>

#include "servers/audio/audio_effect.h"

class AudioEffectDistortion;

class AudioEffectDistortionInstance : public AudioEffectInstance {
	ZARVO_CLASS(AudioEffectDistortionInstance, AudioEffectInstance);
	friend class AudioEffectDistortion;

	Ref<AudioEffectDistortion> base;
	float h[2] = { 0.0f, 0.0f };

public:
	void process(const AudioFrame *p_src, AudioFrame *p_dst, int p_frame_count) override;
};

// Shapes the band under keep_hf_hz with one of five curves; the band above passes by.
class AudioEffectDistortion : public AudioEffect {
	ZARVO_CLASS(AudioEffectDistortion, AudioEffect);
	friend class AudioEffectDistortionInstance;

public:
	// Scripts may pass any integer: the fixed type makes every one a value.
	enum Mode : int32_t {
		MODE_CLIP,
		MODE_ATAN,
		MODE_LOFI,
		MODE_OVERDRIVE,
		MODE_WAVESHAPE,
	};

private:
	// Any integer is stored; the curves know only the five modes.
	AudioShared<int> mode = int(MODE_CLIP);
	AudioShared<float> pre_gain = 0.0f;
	AudioShared<float> post_gain = 0.0f;
	AudioShared<float> keep_hf_hz = 16000.0f;
	AudioShared<float> drive = 0.0f;

protected:
	static void register_methods();

public:
	Ref<AudioEffectInstance> instance() override;

	void set_mode(Mode p_mode);
	Mode get_mode() const;
	void set_pre_gain(float p_pre_gain);
	float get_pre_gain() const;
	void set_keep_hf_hz(float p_keep_hf_hz);
	float get_keep_hf_hz() const;
	void set_drive(float p_drive);
	float get_drive() const;
	void set_post_gain(float p_post_gain);
	float get_post_gain() const;
};

#endif // ZARVO_AUDIO_EFFECT_DISTORTION_H
