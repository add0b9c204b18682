/*
 * Declares a filter effect split in two: the effect object holds the settings, and an instance
 * holds a Ref to that effect plus the biquad sections it runs. The two classes are friends, so
 * each can reach the other's private members without public accessors. The concrete classes at the
 * end add no state of their own. They differ only in the mode passed to the constructor and in
 * whether gain is listed as a property.
 */
#ifndef ZARVO_AUDIO_EFFECT_FILTER_H
#define ZARVO_AUDIO_EFFECT_FILTER_H

#include <cstdint>

#include "servers/audio/audio_biquad_filter.h"
#include "servers/audio/audio_effect.h"

// Needed ahead of its definition because the instance class below names it in a Ref and as a
// friend.
class AudioEffectFilter;

// One to four identical biquad sections per side.
class AudioEffectFilterInstance : public AudioEffectInstance {
	ZARVO_CLASS(AudioEffectFilterInstance, AudioEffectInstance);
	friend class AudioEffectFilter;

	Ref<AudioEffectFilter> base;
	AudioBiquadFilter filter;
	// First index is the side, second the place in the cascade. The 4 must stay in step with the
	// upper limit the section count is clamped to.
	AudioBiquadFilter::Section sections[2][4];

public:
	AudioEffectFilterInstance();
	void process(const AudioFrame *p_src, AudioFrame *p_dst, int p_frame_count) override;
};

class AudioEffectFilter : public AudioEffect {
	ZARVO_CLASS(AudioEffectFilter, AudioEffect);
	friend class AudioEffectFilterInstance;

public:
	// Scripts may pass any integer: the fixed type makes every one a value.
	enum FilterDB : int32_t {
		// The values run from 0 to 3, in order of steepness.
		FILTER_6DB,
		FILTER_12DB,
		FILTER_18DB,
		FILTER_24DB,
	};

protected:
	// Fixed by the class when the effect is made.
	AudioBiquadFilter::Mode mode = AudioBiquadFilter::MODE_LOW_PASS;
	AudioShared<float> cutoff = 2000.0f;
	AudioShared<float> resonance = 0.5f;
	AudioShared<float> gain = 1.0f;
	// Any integer is stored; the cascade clamps it to one to four sections.
	AudioShared<int> db = int(FILTER_6DB);

	static void register_methods();

public:
	Ref<AudioEffectInstance> instance() override;

	void set_cutoff(float p_freq);
	float get_cutoff() const;
	void set_resonance(float p_amount);
	float get_resonance() const;
	void set_gain(float p_amount);
	float get_gain() const;
	// Takes the enum although the member is a plain int, so a script's out-of-range number is held
	// as it came.
	void set_db(FilterDB p_db);
	FilterDB get_db() const;

	AudioEffectFilter() {}
	// Explicit, so that a bare mode is not silently converted into an effect.
	explicit AudioEffectFilter(AudioBiquadFilter::Mode p_mode) :
			mode(p_mode) {}
};

// The responses whose gain does nothing hide it from the property list.
#define ZARVO_FILTER_CLASS(m_class, m_mode, m_hide_gain)                                      \
	class m_class : public AudioEffectFilter {                                                \
		ZARVO_CLASS(m_class, AudioEffectFilter);                                              \
                                                                                              \
	public:                                                                                   \
		void validate_property(PropertyInfo &p_property) const override {                     \
			if (m_hide_gain && p_property.name == "gain") {                                   \
				p_property.usage = 0;                                                         \
			}                                                                                 \
		}                                                                                     \
		m_class() :                                                                           \
				AudioEffectFilter(AudioBiquadFilter::m_mode) {}                               \
	};

// Passing true only sets the usage of "gain" to 0 in the property list. The inherited set_gain and
// get_gain still work on these classes.
ZARVO_FILTER_CLASS(AudioEffectLowPassFilter, MODE_LOW_PASS, true)
ZARVO_FILTER_CLASS(AudioEffectHighPassFilter, MODE_HIGH_PASS, true)
ZARVO_FILTER_CLASS(AudioEffectBandPassFilter, MODE_BAND_PASS, true)
ZARVO_FILTER_CLASS(AudioEffectNotchFilter, MODE_NOTCH, false)
ZARVO_FILTER_CLASS(AudioEffectBandLimitFilter, MODE_BAND_LIMIT, false)
ZARVO_FILTER_CLASS(AudioEffectLowShelfFilter, MODE_LOW_SHELF, false)
ZARVO_FILTER_CLASS(AudioEffectHighShelfFilter, MODE_HIGH_SHELF, false)

#undef ZARVO_FILTER_CLASS

#endif // ZARVO_AUDIO_EFFECT_FILTER_H
