/*
 * Declares a chorus as two classes: the effect holds settings that scripts change, and each
 * instance holds the running state of one audio stream. An instance reads its effect through a
 * reference and copies the settings into plain records before mixing, so a change made during a
 * call takes effect at the next one.
 */
#ifndef ZARVO_AUDIO_EFFECT_CHORUS_H
#define ZARVO_AUDIO_EFFECT_CHORUS_H

#include <cstdint>
#include <vector>

#include "servers/audio/audio_effect.h"

class AudioEffectChorus;

class AudioEffectChorusInstance : public AudioEffectInstance {
	ZARVO_CLASS(AudioEffectChorusInstance, AudioEffectInstance);
	friend class AudioEffectChorus;

	// The effect's parameters as one call reads them, once at its start, for all the
	// runs it is cut into.
	struct VoiceSettings {
		float delay;
		float rate;
		float depth;
		float level;
		float cutoff;
		float pan;
	};
	struct Settings {
		float dry;
		float wet;
		int voice_count;
		// A literal 4, because AudioEffectChorus is only declared at this point; process() asserts
		// that it equals MAX_VOICES.
		VoiceSettings voice[4];
	};

	Ref<AudioEffectChorus> base;
	// Recent input, written and read through buffer_mask, which is its length minus one.
	std::vector<AudioFrame> audio_buffer;
	uint32_t buffer_pos = 0;
	uint32_t buffer_mask = 0;
	// Sweep position of each voice, with 65536 to a cycle; whole cycles pile up above the low 16
	// bits and are masked off.
	uint64_t cycles[4] = {};
	// The last low-pass output of each voice, carried over so that the filter does not restart at
	// every run.
	AudioFrame filter_h[4];

	void process_block(const Settings &p_settings, const AudioFrame *p_src, AudioFrame *p_dst, int p_frame_count);

public:
	void process(const AudioFrame *p_src, AudioFrame *p_dst, int p_frame_count) override;
};

// Up to four delayed copies of the signal, each with a swept delay, a level, a low-pass
// and a pan position.
class AudioEffectChorus : public AudioEffect {
	ZARVO_CLASS(AudioEffectChorus, AudioEffect);
	friend class AudioEffectChorusInstance;

public:
	enum {
		MAX_DELAY_MS = 50,
		MAX_DEPTH_MS = 20,
		MAX_WIDTH_MS = 50,
		MAX_VOICES = 4,
		CYCLES_FRAC = 16,
		CYCLES_MASK = (1 << CYCLES_FRAC) - 1,
		MAX_CHANNELS = 4,
		MS_CUTOFF_MAX = 16000,
	};

private:
	struct Voice {
		AudioShared<float> delay;
		AudioShared<float> rate;
		AudioShared<float> depth;
		AudioShared<float> level;
		AudioShared<float> cutoff;
		AudioShared<float> pan;
	};

	// Values follow the field order of Voice. The first two voices are heard by default, panned to
	// opposite sides; the other two have no depth, so their delay stands still until one is set.
	Voice voice[MAX_VOICES] = {
		{ 15.0f, 0.8f, 2.0f, 0.0f, 8000.0f, -0.5f },
		{ 20.0f, 1.2f, 3.0f, 0.0f, 8000.0f, 0.5f },
		{ 12.0f, 1.0f, 0.0f, 0.0f, 16000.0f, 0.0f },
		{ 12.0f, 1.0f, 0.0f, 0.0f, 16000.0f, 0.0f },
	};
	AudioShared<int> voice_count = 2;
	AudioShared<float> wet = 0.5f;
	AudioShared<float> dry = 1.0f;

protected:
	static void register_methods();

public:
	Ref<AudioEffectInstance> instance() override;
	void validate_property(PropertyInfo &p_property) const override;

	void set_voice_count(int p_voices);
	int get_voice_count() const;
	void set_voice_delay_ms(int p_voice, float p_delay_ms);
	float get_voice_delay_ms(int p_voice) const;
	void set_voice_rate_hz(int p_voice, float p_rate_hz);
	float get_voice_rate_hz(int p_voice) const;
	void set_voice_depth_ms(int p_voice, float p_depth_ms);
	float get_voice_depth_ms(int p_voice) const;
	void set_voice_level_db(int p_voice, float p_level_db);
	float get_voice_level_db(int p_voice) const;
	void set_voice_cutoff_hz(int p_voice, float p_cutoff_hz);
	float get_voice_cutoff_hz(int p_voice) const;
	void set_voice_pan(int p_voice, float p_pan);
	float get_voice_pan(int p_voice) const;
	void set_wet(float p_amount);
	float get_wet() const;
	void set_dry(float p_amount);
	float get_dry() const;
};

#endif // ZARVO_AUDIO_EFFECT_CHORUS_H
