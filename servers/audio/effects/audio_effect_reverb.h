/*
 * Declares a reverb as a shared settings object and the per-use state made from it. The effect
 * stores the settings and creates instances; an instance refers back to its effect, reads the
 * settings in process and passes them to its two processors. The processors own the delay lines
 * and do the filtering, so two instances of one effect share settings but never a tail.
 */
#ifndef ZARVO_AUDIO_EFFECT_REVERB_H
#define ZARVO_AUDIO_EFFECT_REVERB_H

#include <cstdint>
#include <vector>

#include "servers/audio/audio_effect.h"

// One channel's room: an echoing predelay, an optional high-pass, eight damped combs in
// parallel and four all-passes in series, mixed with the untouched input.
class ReverbProcessor {
public:
	// Also the size of the instance's scratch arrays, so one chunk fits in each of them.
	enum {
		INPUT_BUFFER_MAX_SIZE = 1024,
	};

private:
	enum {
		MAX_COMBS = 8,
		MAX_ALLPASS = 4,
	};

	static const float comb_tunings[MAX_COMBS];
	static const float allpass_tunings[MAX_ALLPASS];

	// size is the allocated length, full spread included; process may use less of it. damp_h is
	// the low-pass memory, kept between blocks.
	struct Comb {
		int size = 0;
		std::vector<float> buffer;
		float feedback = 0.0f;
		float damp = 0.0f;
		float damp_h = 0.0f;
		int pos = 0;
		int extra_spread_frames = 0;
	};

	// Needs no coefficients of its own, as process uses a fixed gain of 0.7.
	struct AllPass {
		int size = 0;
		std::vector<float> buffer;
		int pos = 0;
		int extra_spread_frames = 0;
	};

	Comb comb[MAX_COMBS];
	AllPass allpass[MAX_ALLPASS];
	std::vector<float> input_buffer;
	std::vector<float> echo_buffer;
	int echo_buffer_size = 0;
	int echo_buffer_pos = 0;

	// The high-pass filter's last input and last output, carried over so that blocks join without
	// a step.
	float hpf_h1 = 0.0f;
	float hpf_h2 = 0.0f;

	float room_size = 0.8f;
	float damp = 0.5f;
	float wet = 0.0f;
	float dry = 1.0f;
	float mix_rate = 44100.0f;
	// In seconds, the longest extra delay; extra_spread is the share of it in use, from 0 to 1.
	float extra_spread_base = 0.0f;
	float extra_spread = 1.0f;
	float predelay = 150.0f;
	float predelay_fb = 0.4f;
	float hpf = 0.0f;

	// Zeroes the delay lines and restarts their positions, which cuts off a sounding tail.
	void rebuild_lines();
	void update_coefficients();

public:
	void set_room_size(float p_size);
	void set_damp(float p_damp);
	void set_wet(float p_wet);
	void set_dry(float p_dry);
	void set_predelay(float p_predelay);
	void set_predelay_feedback(float p_predelay_fb);
	void set_highpass(float p_frq);
	void set_mix_rate(float p_mix_rate);
	void set_extra_spread(float p_spread);
	void set_extra_spread_base(float p_sec);

	// p_frames at most INPUT_BUFFER_MAX_SIZE.
	void process(const float *p_src, float *p_dst, int p_frames);

	// The allocated length, which does not shrink with a lower spread.
	int get_comb_size(int p_index) const { return comb[p_index].size; }
	int get_allpass_size(int p_index) const { return allpass[p_index].size; }
	int get_predelay_size() const { return echo_buffer_size; }

	ReverbProcessor();
};

class AudioEffectReverb;

class AudioEffectReverbInstance : public AudioEffectInstance {
	ZARVO_CLASS(AudioEffectReverbInstance, AudioEffectInstance);
	friend class AudioEffectReverb;

	Ref<AudioEffectReverb> base;
	// One pair serves both sides, since process finishes the left before it loads the right.
	float tmp_src[ReverbProcessor::INPUT_BUFFER_MAX_SIZE];
	float tmp_dst[ReverbProcessor::INPUT_BUFFER_MAX_SIZE];
	// Index 0 is the left side, 1 the right.
	ReverbProcessor reverb[2];

public:
	void process(const AudioFrame *p_src, AudioFrame *p_dst, int p_frame_count) override;
	// The index is not checked and must be 0 or 1.
	const ReverbProcessor &get_processor(int p_channel) const { return reverb[p_channel]; }
};

class AudioEffectReverb : public AudioEffect {
	ZARVO_CLASS(AudioEffectReverb, AudioEffect);
	friend class AudioEffectReverbInstance;

	// The instance copies these at the start of process, so a change made during a call is heard
	// from a later one.
	AudioShared<float> predelay = 150.0f;
	AudioShared<float> predelay_fb = 0.4f;
	AudioShared<float> hpf = 0.0f;
	AudioShared<float> room_size = 0.8f;
	AudioShared<float> damping = 0.5f;
	AudioShared<float> spread = 1.0f;
	AudioShared<float> dry = 1.0f;
	AudioShared<float> wet = 0.5f;

protected:
	static void register_methods();

public:
	Ref<AudioEffectInstance> instance() override;

	void set_predelay_msec(float p_msec);
	float get_predelay_msec() const;
	void set_predelay_feedback(float p_feedback);
	float get_predelay_feedback() const;
	void set_room_size(float p_size);
	float get_room_size() const;
	void set_damping(float p_damping);
	float get_damping() const;
	void set_spread(float p_spread);
	float get_spread() const;
	void set_dry(float p_dry);
	float get_dry() const;
	void set_wet(float p_wet);
	float get_wet() const;
	void set_hpf(float p_hpf);
	float get_hpf() const;
};

#endif // ZARVO_AUDIO_EFFECT_REVERB_H
