#ifndef ZARVO_AUDIO_STREAM_SAMPLE_H
#define ZARVO_AUDIO_STREAM_SAMPLE_H

// Sound held whole in memory: 8- or 16-bit signed PCM or IMA ADPCM, mono or stereo, with
// an optional loop, and its playback, which steps a 13-bit fixed-point position through
// the data at the ratio of the sample's rate to the mix rate.

#include "core/pool_arrays.h"
#include "servers/audio/audio_stream.h"

class AudioServer;
class AudioStreamSample;

class AudioStreamPlaybackSample : public AudioStreamPlayback {
	ZARVO_CLASS(AudioStreamPlaybackSample, AudioStreamPlayback);
	friend class AudioStreamSample;

public:
	enum {
		MIX_FRAC_BITS = 13,
		MIX_FRAC_LEN = (1 << MIX_FRAC_BITS),
		MIX_FRAC_MASK = MIX_FRAC_LEN - 1,
	};

	struct ImaAdpcmState {
		int16_t step_index = 0;
		int32_t predictor = 0;
		int16_t loop_step_index = 0;
		int32_t loop_predictor = 0;
		int32_t last_nibble = -1;
		int32_t loop_pos = 0x7FFFFFFF;
	};

private:
	ImaAdpcmState ima_adpcm[2];
	int64_t offset = 0;
	int sign = 1;
	bool active = false;
	Ref<AudioStreamSample> sample;

	template <class Depth, bool is_stereo, bool is_ima_adpcm>
	void do_resample(const void *p_src, AudioFrame *p_dst, int64_t &r_offset, int32_t p_increment, uint32_t p_amount,
			uint32_t p_data_bytes);

public:
	void start(float p_from_pos = 0.0f) override;
	void stop() override;
	bool is_playing() const override;
	int get_loop_count() const override;
	float get_playback_position() const override;
	void seek(float p_time) override;
	void mix(AudioFrame *p_buffer, float p_rate_scale, int p_frames) override;

	// The raw position, for whoever needs it exactly.
	int64_t get_offset() const { return offset; }
};

class AudioStreamSample : public AudioStream {
	ZARVO_CLASS(AudioStreamSample, AudioStream);
	friend class AudioStreamPlaybackSample;

public:
	enum Format : int32_t {
		FORMAT_8_BITS,
		FORMAT_16_BITS,
		FORMAT_IMA_ADPCM
	};

	enum LoopMode : int32_t {
		LOOP_DISABLED,
		LOOP_FORWARD,
		LOOP_PING_PONG,
		LOOP_BACKWARD
	};

	// Zero bytes in front of and behind the data: interpolation and decoding read up to
	// two frames past the last one.
	static const int DATA_PAD = 16;

private:
	Format format = FORMAT_8_BITS;
	LoopMode loop_mode = LOOP_DISABLED;
	bool stereo = false;
	int loop_begin = 0;
	int loop_end = 0;
	int mix_rate = 44100;
	void *data = nullptr;
	uint32_t data_bytes = 0;
	// The server whose block allocator handed out data; blocks made while no server
	// existed come from the engine allocator itself.
	AudioServer *data_owner = nullptr;

	void free_data();

protected:
	static void register_methods();

public:
	static void register_base_extension();

	void set_format(Format p_format);
	Format get_format() const { return format; }
	void set_loop_mode(LoopMode p_loop_mode);
	LoopMode get_loop_mode() const { return loop_mode; }
	void set_loop_begin(int p_frame);
	int get_loop_begin() const { return loop_begin; }
	void set_loop_end(int p_frame);
	int get_loop_end() const { return loop_end; }
	void set_mix_rate(int p_hz);
	int get_mix_rate() const { return mix_rate; }
	void set_stereo(bool p_enable);
	bool is_stereo() const { return stereo; }

	void set_data(const PoolByteArray &p_data);
	PoolByteArray get_data() const;
	// Frames of the data as the format and channel count count them; 0 for a format
	// that is none of the three.
	int64_t get_frame_count() const;

	Error save_to_wav(const String &p_path);

	Ref<AudioStreamPlayback> instance_playback() override;
	String get_stream_name() const override;
	float get_length() const override;

	AudioStreamSample() {}
	~AudioStreamSample() override;
};

#endif // ZARVO_AUDIO_STREAM_SAMPLE_H
