#ifndef ZARVO_AUDIO_EFFECT_COMPRESSOR_H
#define ZARVO_AUDIO_EFFECT_COMPRESSOR_H

#include "servers/audio/audio_effect.h"

class AudioEffectCompressor;

class AudioEffectCompressorInstance : public AudioEffectInstance {
	ZARVO_CLASS(AudioEffectCompressorInstance, AudioEffectInstance);
	friend class AudioEffectCompressor;

	Ref<AudioEffectCompressor> base;
	float rundb = 0.0f;
	int channel_index = -1;

public:
	// The server tells each instance the bus channel it runs on, so a side chain reads
	// the same channel of its bus.
	void set_current_channel(int p_channel) { channel_index = p_channel; }
	void process(const AudioFrame *p_src, AudioFrame *p_dst, int p_frame_count) override;
};

// Lowers the level above a threshold, detected on its own input or on a named bus.
class AudioEffectCompressor : public AudioEffect {
	ZARVO_CLASS(AudioEffectCompressor, AudioEffect);
	friend class AudioEffectCompressorInstance;

	AudioShared<float> threshold = 0.0f;
	AudioShared<float> ratio = 4.0f;
	AudioShared<float> gain = 0.0f;
	AudioShared<float> attack_us = 20.0f;
	AudioShared<float> release_ms = 250.0f;
	AudioShared<float> mix = 1.0f;
	// A counted name: replaced and read only under the server lock.
	StringName sidechain;

protected:
	static void register_methods();

public:
	void validate_property(PropertyInfo &p_property) const override;
	Ref<AudioEffectInstance> instance() override;

	void set_threshold(float p_threshold);
	float get_threshold() const;
	void set_ratio(float p_ratio);
	float get_ratio() const;
	void set_gain(float p_gain);
	float get_gain() const;
	void set_attack_us(float p_attack_us);
	float get_attack_us() const;
	void set_release_ms(float p_release_ms);
	float get_release_ms() const;
	void set_mix(float p_mix);
	float get_mix() const;
	void set_sidechain(const StringName &p_sidechain);
	StringName get_sidechain() const;
};

#endif // ZARVO_AUDIO_EFFECT_COMPRESSOR_H
