#ifndef ZARVO_AUDIO_EFFECT_PITCH_SHIFT_H
#define ZARVO_AUDIO_EFFECT_PITCH_SHIFT_H

#include <cstdint>

#include "servers/audio/audio_effect.h"

// The in-place radix-2 complex transform over p_size complex values, real and imaginary
// parts interleaved; p_sign -1 is forward, +1 inverse. Neither direction scales, so a
// forward and an inverse transform in a row multiply the data by p_size.
void fft_in_place(float *p_buffer, int p_size, int p_sign);

// A short-time Fourier phase vocoder for one channel: Hann-windowed frames, each bin's
// true frequency from its phase advance, moved to bin trunc(k * scale).
class SpectralPitchShifter {
	friend struct SpectralPitchShifterTestAccess;

public:
	enum {
		MAX_FRAME_LENGTH = 8192,
	};

private:
	float in_fifo[MAX_FRAME_LENGTH];
	float out_fifo[MAX_FRAME_LENGTH];
	float fft_workspace[2 * MAX_FRAME_LENGTH];
	float last_phase[MAX_FRAME_LENGTH / 2 + 1];
	// Each bin's running synthesis phase, kept in [0, 2*pi).
	float sum_phase[MAX_FRAME_LENGTH / 2 + 1];
	float output_accumulator[2 * MAX_FRAME_LENGTH];
	float ana_freq[MAX_FRAME_LENGTH];
	float ana_magn[MAX_FRAME_LENGTH];
	float syn_freq[MAX_FRAME_LENGTH];
	float syn_magn[MAX_FRAME_LENGTH];
	// Each bin's analysis phase, between the loop that takes it and the one that uses it.
	double bin_phase[MAX_FRAME_LENGTH / 2 + 1];
	// Each bin's synthesis cosine and sine, likewise.
	double bin_cos[MAX_FRAME_LENGTH / 2 + 1];
	double bin_sin[MAX_FRAME_LENGTH / 2 + 1];
	int64_t rover = 0;
	// The offset the position was last set from; the position moves with it.
	int64_t rover_offset = 0;
	// The Hann window of the frame length it was computed for, in double precision.
	double window[MAX_FRAME_LENGTH];
	int window_length = 0;
	// The bin each analysis bin moves to (-1 for none) at the scale and half length they
	// were computed for.
	int32_t bin_target[MAX_FRAME_LENGTH / 2 + 1];
	int64_t target_half = -1;
	uint32_t target_scale_bits = 0;

public:
	// p_num_samples samples, read and written two floats apart (one side of stereo frames).
	// p_fft_frame_size is a power of two of at most MAX_FRAME_LENGTH; p_osamp lies in
	// 1..p_fft_frame_size.
	void pitch_shift(float p_pitch_shift, int64_t p_num_samples, int64_t p_fft_frame_size, int64_t p_osamp, float p_sample_rate,
			const float *p_indata, float *p_outdata);

	SpectralPitchShifter();
};

class AudioEffectPitchShift;

class AudioEffectPitchShiftInstance : public AudioEffectInstance {
	ZARVO_CLASS(AudioEffectPitchShiftInstance, AudioEffectInstance);
	friend class AudioEffectPitchShift;

	Ref<AudioEffectPitchShift> base;
	int fft_size = 2048;
	SpectralPitchShifter shift_l;
	SpectralPitchShifter shift_r;

public:
	void process(const AudioFrame *p_src, AudioFrame *p_dst, int p_frame_count) override;
};

class AudioEffectPitchShift : public AudioEffect {
	ZARVO_CLASS(AudioEffectPitchShift, AudioEffect);
	friend class AudioEffectPitchShiftInstance;

public:
	enum FFT_Size : int32_t {
		FFT_SIZE_256,
		FFT_SIZE_512,
		FFT_SIZE_1024,
		FFT_SIZE_2048,
		FFT_SIZE_4096,
		FFT_SIZE_MAX
	};

	// The frame length of a size selector (2048 for one out of range).
	static int get_fft_frame_length(int p_size);
	// The six FFT_SIZE_ constants, which the spectrum analyzer offers too.
	static void bind_fft_size_constants(const StringName &p_class);

private:
	AudioShared<float> pitch_scale = 1.0f;
	AudioShared<int> oversampling = 4;
	// Read only when an instance is made.
	FFT_Size fft_size = FFT_SIZE_2048;

protected:
	static void register_methods();

public:
	Ref<AudioEffectInstance> instance() override;

	void set_pitch_scale(float p_pitch_scale);
	float get_pitch_scale() const;
	void set_oversampling(int p_oversampling);
	int get_oversampling() const;
	void set_fft_size(FFT_Size p_fft_size);
	FFT_Size get_fft_size() const;
};

#endif // ZARVO_AUDIO_EFFECT_PITCH_SHIFT_H
