#ifndef ZARVO_AUDIO_EFFECT_SPECTRUM_ANALYZER_H
#define ZARVO_AUDIO_EFFECT_SPECTRUM_ANALYZER_H

#include <atomic>
#include <cstdint>
#include <vector>

#include "core/math/vector2.h"
#include "servers/audio/audio_effect.h"

class AudioEffectSpectrumAnalyzer;

// Passes the audio through and keeps a ring of its recent spectra, which scripts query
// from their own thread without a lock. The mixing thread writes the frame after the
// current one, then the current frame's index, then the capture time; a query reads the
// capture time, the index and then the frame. A query that looks back over (nearly) the
// whole ring may reach the frame being written: it then sums bins of two frames, each
// bin read whole.
class AudioEffectSpectrumAnalyzerInstance : public AudioEffectInstance {
	ZARVO_CLASS(AudioEffectSpectrumAnalyzerInstance, AudioEffectInstance);
	friend class AudioEffectSpectrumAnalyzer;

public:
	enum MagnitudeMode : int32_t {
		MAGNITUDE_AVERAGE,
		MAGNITUDE_MAX,
	};

private:
	// One bin of one frame of the history, for the left and the right side.
	struct Magnitude {
		AudioShared<float> l;
		AudioShared<float> r;
	};

	Ref<AudioEffectSpectrumAnalyzer> base;
	std::vector<std::vector<Magnitude>> fft_history;
	std::vector<float> temporal_fft;
	int temporal_fft_pos = 0;
	int fft_size = 0;
	int fft_count = 0;
	// Written by the mixing thread after the frame it names (release), read by queries
	// before the frame (acquire).
	std::atomic<int> fft_pos{ 0 };
	float mix_rate = 0.0f;
	// Written by the mixing thread at the end of each block (release), read by queries
	// first (acquire).
	std::atomic<uint64_t> last_fft_time{ 0 };

protected:
	static void register_methods();

public:
	void process(const AudioFrame *p_src, AudioFrame *p_dst, int p_frame_count) override;
	Vector2 get_magnitude_for_frequency_range(float p_begin, float p_end, MagnitudeMode p_mode = MAGNITUDE_MAX) const;

	int get_history_frames() const { return fft_count; }
};

class AudioEffectSpectrumAnalyzer : public AudioEffect {
	ZARVO_CLASS(AudioEffectSpectrumAnalyzer, AudioEffect);
	friend class AudioEffectSpectrumAnalyzerInstance;

public:
	enum FFT_Size : int32_t {
		FFT_SIZE_256,
		FFT_SIZE_512,
		FFT_SIZE_1024,
		FFT_SIZE_2048,
		FFT_SIZE_4096,
		FFT_SIZE_MAX
	};

	// The history the ring is sized for is held to these seconds (the property's range
	// at the top, one frame at least at the bottom).
	static constexpr float MAX_BUFFER_LENGTH = 4.0f;

private:
	float buffer_length = 2.0f;
	float tapback_pos = 0.01f;
	FFT_Size fft_size = FFT_SIZE_1024;

protected:
	static void register_methods();

public:
	Ref<AudioEffectInstance> instance() override;

	void set_buffer_length(float p_seconds);
	float get_buffer_length() const;
	void set_tap_back_pos(float p_seconds);
	float get_tap_back_pos() const;
	void set_fft_size(FFT_Size p_fft_size);
	FFT_Size get_fft_size() const;
};

#endif // ZARVO_AUDIO_EFFECT_SPECTRUM_ANALYZER_H
