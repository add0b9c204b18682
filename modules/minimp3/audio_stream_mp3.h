#ifndef ZARVO_AUDIO_STREAM_MP3_H
#define ZARVO_AUDIO_STREAM_MP3_H

// An MP3 file held whole in memory, and its playbacks: each reads the shared bytes with a
// reader and a decoder handle of its own, so that playbacks of one stream never share
// decoding state.

#include "core/pool_arrays.h"
#include "servers/audio/audio_data_block.h"
#include "servers/audio/audio_stream.h"

struct Mp3StreamReader;
class AudioStreamMP3;

class AudioStreamPlaybackMP3 : public AudioStreamPlaybackResampled {
	ZARVO_CLASS(AudioStreamPlaybackMP3, AudioStreamPlaybackResampled);
	friend class AudioStreamMP3;

	Mp3StreamReader *reader = nullptr;
	// The bytes the reader reads, held for as long as it lives, and what they hold: the
	// stream may take other data meanwhile.
	AudioDataBlock data;
	int channel_count = 1;
	float sample_rate = 1.0f;
	float length = 0.0f;
	int32_t mixed_frames = 0;
	bool active = false;
	int loop_count = 0;
	Ref<AudioStreamMP3> stream;

protected:
	void _mix_internal(AudioFrame *p_buffer, int p_frames) override;
	float get_stream_sampling_rate() override;

public:
	void start(float p_from_pos = 0.0f) override;
	void stop() override;
	bool is_playing() const override;
	int get_loop_count() const override;
	float get_playback_position() const override;
	void seek(float p_time) override;

	~AudioStreamPlaybackMP3() override;
};

class AudioStreamMP3 : public AudioStream {
	ZARVO_CLASS(AudioStreamMP3, AudioStream);
	friend class AudioStreamPlaybackMP3;

	AudioDataBlock data;
	float sample_rate = 1.0f;
	int channel_count = 1;
	float length = 0.0f;
	bool loop = false;
	float loop_offset = 0.0f;

protected:
	static void register_methods();

public:
	static void register_base_extension();
	String base_extension() const override { return "mp3str"; }

	// Loads p_bytes when they hold at least one MP3 frame; otherwise reports and keeps
	// what it had.
	void set_data(const PoolVector<uint8_t> &p_bytes);
	PoolVector<uint8_t> get_data() const;
	void set_loop(bool p_enable);
	bool has_loop() const;
	void set_loop_offset(float p_seconds);
	float get_loop_offset() const;

	int get_channel_count() const { return channel_count; }
	float get_sample_rate() const { return sample_rate; }
	// The shared block, for tests: a copy adds a holder.
	const AudioDataBlock &get_data_block() const { return data; }

	Ref<AudioStreamPlayback> instance_playback() override;
	String get_stream_name() const override;
	float get_length() const override;
};

#endif // ZARVO_AUDIO_STREAM_MP3_H
