/*
 * Declares a delay effect as a pair: the effect object holds the parameters, and each instance it
 * makes holds the sound history of one stream. An instance reads the parameters through its base
 * reference, while setters may change them between calls. The two classes are friends, because the
 * effect fills in the instance's private buffers and the instance reads the effect's private
 * values.
 */
#ifndef ZARVO_AUDIO_EFFECT_DELAY_H
#define ZARVO_AUDIO_EFFECT_DELAY_H

#include <cstdint>
#include <vector>

#include "servers/audio/audio_effect.h"

// The instance refers to the effect before the effect's class is defined.
class AudioEffectDelay;

class AudioEffectDelayInstance : public AudioEffectInstance {
	ZARVO_CLASS(AudioEffectDelayInstance, AudioEffectInstance);
	friend class AudioEffectDelay;

	Ref<AudioEffectDelay> base;
	// Past input, a power of two addressed through the mask.
	std::vector<AudioFrame> ring;
	// Counts frames without being reduced to the ring length; the mask is applied at each access.
	uint32_t write_index = 0;
	// Ring length minus 1, set together with the ring in instance().
	uint32_t ring_mask = 0;
	// Same length; its period is the feedback delay, not its length.
	std::vector<AudioFrame> feedback_line;
	// Slot read and then overwritten by the next frame. It must stay below the length of
	// feedback_line.
	uint32_t feedback_index = 0;
	// Last output of the feedback low-pass, left and right. It survives between runs, so the
	// filter continues without a step.
	AudioFrame lowpass_memory;

	// The effect's parameters as one call reads them, once at its start, for all the
	// runs it is cut into.
	struct Settings {
		// process fills these fields by position, so their order is part of the contract.
		float dry;
		bool tap_1_active;
		float tap_1_delay_ms;
		float tap_1_level;
		float tap_1_pan;
		bool tap_2_active;
		float tap_2_delay_ms;
		float tap_2_level;
		float tap_2_pan;
		bool feedback_active;
		float feedback_delay_ms;
		float feedback_level;
		float feedback_lowpass;
	};

	void process_block(const Settings &p_settings, const AudioFrame *p_src, AudioFrame *p_dst, int p_frame_count);

public:
	void process(const AudioFrame *p_src, AudioFrame *p_dst, int p_frame_count) override;
};

// Two fixed echoes and one recirculating, low-passed one.
class AudioEffectDelay : public AudioEffect {
	ZARVO_CLASS(AudioEffectDelay, AudioEffect);
	friend class AudioEffectDelayInstance;

	// With these defaults the input passes at full level, followed by an echo at 250 ms and a
	// weaker one at 500 ms, panned to opposite sides; the feedback loop is off.
	AudioShared<float> dry = 1.0f;
	AudioShared<bool> tap_1_active = true;
	AudioShared<float> tap_1_delay_ms = 250.0f;
	AudioShared<float> tap_1_level = -6.0f;
	AudioShared<float> tap_1_pan = 0.2f;
	AudioShared<bool> tap_2_active = true;
	AudioShared<float> tap_2_delay_ms = 500.0f;
	AudioShared<float> tap_2_level = -12.0f;
	AudioShared<float> tap_2_pan = -0.4f;
	AudioShared<bool> feedback_active = false;
	AudioShared<float> feedback_delay_ms = 340.0f;
	AudioShared<float> feedback_level = -6.0f;
	AudioShared<float> feedback_lowpass = 16000.0f;

protected:
	static void register_methods();

public:
	Ref<AudioEffectInstance> instance() override;

	void set_dry(float p_dry);
	float get_dry() const;
	void set_tap1_active(bool p_active);
	bool is_tap1_active() const;
	void set_tap1_delay_ms(float p_delay_ms);
	float get_tap1_delay_ms() const;
	void set_tap1_level_db(float p_level_db);
	float get_tap1_level_db() const;
	void set_tap1_pan(float p_pan);
	float get_tap1_pan() const;
	void set_tap2_active(bool p_active);
	bool is_tap2_active() const;
	void set_tap2_delay_ms(float p_delay_ms);
	float get_tap2_delay_ms() const;
	void set_tap2_level_db(float p_level_db);
	float get_tap2_level_db() const;
	void set_tap2_pan(float p_pan);
	float get_tap2_pan() const;
	void set_feedback_active(bool p_active);
	bool is_feedback_active() const;
	void set_feedback_delay_ms(float p_delay_ms);
	float get_feedback_delay_ms() const;
	void set_feedback_level_db(float p_level_db);
	float get_feedback_level_db() const;
	void set_feedback_lowpass(float p_lowpass);
	float get_feedback_lowpass() const;
};

#endif // ZARVO_AUDIO_EFFECT_DELAY_H
