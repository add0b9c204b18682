#ifndef ZARVO_AUDIO_EFFECT_EQ_H
#define ZARVO_AUDIO_EFFECT_EQ_H

#include <vector>

#include "core/hash_map.h"
#include "servers/audio/audio_effect.h"
#include "servers/audio/effects/eq.h"

class AudioEffectEQ;

class AudioEffectEQInstance : public AudioEffectInstance {
	ZARVO_CLASS(AudioEffectEQInstance, AudioEffectInstance);
	friend class AudioEffectEQ;

	Ref<AudioEffectEQ> base;
	std::vector<EQBandProcessor> bands[2];
	std::vector<float> gains;

public:
	void process(const AudioFrame *p_src, AudioFrame *p_dst, int p_frame_count) override;
};

// Sums the bands of a fixed set, each with its gain in decibels; there is no dry path.
// The band coefficients are those of the mix rate at construction.
class AudioEffectEQ : public AudioEffect {
	ZARVO_CLASS(AudioEffectEQ, AudioEffect);
	friend class AudioEffectEQInstance;

	EQBandSet eq;
	// One per band, sized when the effect is made.
	std::vector<AudioShared<float>> gain;
	HashMap<StringName, int> prop_band_map;
	std::vector<String> band_names;

protected:
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;

	static void register_methods();

public:
	Ref<AudioEffectInstance> instance() override;
	void set_band_gain_db(int p_band, float p_volume);
	float get_band_gain_db(int p_band) const;
	int get_band_count() const;

	explicit AudioEffectEQ(int p_preset = EQBandSet::BAND_PRESET_6);
};

class AudioEffectEQ6 : public AudioEffectEQ {
	ZARVO_CLASS(AudioEffectEQ6, AudioEffectEQ);

public:
	AudioEffectEQ6() :
			AudioEffectEQ(EQBandSet::BAND_PRESET_6) {}
};

class AudioEffectEQ10 : public AudioEffectEQ {
	ZARVO_CLASS(AudioEffectEQ10, AudioEffectEQ);

public:
	AudioEffectEQ10() :
			AudioEffectEQ(EQBandSet::BAND_PRESET_10) {}
};

class AudioEffectEQ21 : public AudioEffectEQ {
	ZARVO_CLASS(AudioEffectEQ21, AudioEffectEQ);

public:
	AudioEffectEQ21() :
			AudioEffectEQ(EQBandSet::BAND_PRESET_21) {}
};

#endif // ZARVO_AUDIO_EFFECT_EQ_H
