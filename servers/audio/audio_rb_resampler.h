#ifndef ZARVO_AUDIO_RB_RESAMPLER_H
#define ZARVO_AUDIO_RB_RESAMPLER_H

#include <atomic>
#include <cstdint>

#include "core/error_list.h"
#include "servers/audio/audio_frame.h"

// Carries audio from a producer that writes in bursts at its own rate to the mixing
// thread, which reads one block per step at the mix rate: a lock-free ring of
// interleaved float frames, one writer and one reader, read by linear interpolation at a
// fixed-point step of 13 fraction bits.
class AudioRBResampler {
public:
	enum {
		MIX_FRAC_BITS = 13,
		MIX_FRAC_LEN = (1 << MIX_FRAC_BITS),
		MIX_FRAC_MASK = MIX_FRAC_LEN - 1,
	};

	// Rates outside this range are refused: the step and the ring size stay in range.
	static const int MAX_RATE = 384000;

private:
	uint32_t rb_bits = 0;
	uint32_t rb_len = 0;
	uint32_t rb_mask = 0;
	uint32_t channels = 0;
	uint32_t src_mix_rate = 0;
	uint32_t target_mix_rate = 0;

	// Each side writes only its own position and reads the other's.
	std::atomic<int> rb_read_pos{ 0 };
	std::atomic<int> rb_write_pos{ 0 };

	// The reader's position in the ring, frames times 8192 plus a fraction. 64 bits, so
	// the wrap mask of a large ring cannot overflow it.
	uint64_t offset = 0;

	float *read_buf = nullptr;
	float *rb = nullptr;

	uint32_t get_increment() const;

public:
	Error setup(int p_channels, int p_src_mix_rate, int p_target_mix_rate, int p_buffer_msec);
	void release();
	void flush();
	bool is_ready() const { return rb != nullptr; }

	int get_reader_space() const;
	int get_writer_space() const;
	float *get_write_buffer() { return read_buf; }
	void write(uint32_t p_frames);

	int get_channel_count() const { return int(channels); }
	uint32_t get_ring_length() const { return rb_len; }
	int get_num_of_ready_frames() const;
	bool mix(AudioFrame *p_dest, int p_frames);
	uint32_t resample(AudioFrame *p_dest, uint32_t p_todo, uint32_t p_increment);

	AudioRBResampler() {}
	~AudioRBResampler();
	AudioRBResampler(const AudioRBResampler &) = delete;
	AudioRBResampler &operator=(const AudioRBResampler &) = delete;
};

#endif // ZARVO_AUDIO_RB_RESAMPLER_H
