#ifndef ZARVO_AUDIO_STREAM_OGG_VORBIS_H
#define ZARVO_AUDIO_STREAM_OGG_VORBIS_H

// An Ogg Vorbis file held whole in memory, and its playbacks: each opens a decoder of its
// own on the shared bytes, inside one work area of the size the stream measured, so
// decoding never allocates on the mixing thread.

#include "core/pool_arrays.h"
#include "servers/audio/audio_data_block.h"
#include "servers/audio/audio_stream.h"

struct stb_vorbis;
class AudioStreamOGGVorbis;

class AudioStreamPlaybackOGGVorbis : public AudioStreamPlaybackResampled {
	ZARVO_CLASS(AudioStreamPlaybackOGGVorbis, AudioStreamPlaybackResampled);
	friend class AudioStreamOGGVorbis;

	stb_vorbis *ogg_stream = nullptr;
	char *decoder_memory = nullptr;
	int decoder_memory_size = 0;
	// The bytes this decoder reads, held for as long as it lives, and what they hold: the
	// stream may take other data meanwhile.
	AudioDataBlock data;
	int channel_count = 1;
	float sample_rate = 1.0f;
	float length = 0.0f;
	uint32_t frames_decoded = 0;
	bool active = false;
	int loop_count = 0;
	Ref<AudioStreamOGGVorbis> stream;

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

	~AudioStreamPlaybackOGGVorbis() override;
};

class AudioStreamOGGVorbis : public AudioStream {
	ZARVO_CLASS(AudioStreamOGGVorbis, AudioStream);
	friend class AudioStreamPlaybackOGGVorbis;

public:
	// The most working memory a decoder may have. stb_vorbis needs some hundred kilobytes
	// for ordinary files; a file that claims more is refused rather than probed for up to
	// half a gigabyte on every load and then taken again by every playback.
	static constexpr uint32_t DECODER_MEMORY_BUDGET = 32u << 20;

private:
	AudioDataBlock data;
	uint32_t decoder_memory_size = 0;
	float sample_rate = 1.0f;
	int channel_count = 1;
	float length = 0.0f;
	bool loop = false;
	float loop_offset = 0.0f;
	uint32_t decoder_memory_budget = DECODER_MEMORY_BUDGET;

protected:
	static void register_methods();

public:
	static void register_base_extension();
	String base_extension() const override { return "oggstr"; }

	// Loads p_bytes when a decoder opens on them within the budget of working memory
	// (found by doubling from 1 KiB); otherwise reports and keeps what it had.
	void set_data(const PoolVector<uint8_t> &p_bytes);
	// A smaller budget for this stream's later loads, for tests.
	void set_decoder_memory_budget(uint32_t p_bytes) { decoder_memory_budget = p_bytes; }
	PoolVector<uint8_t> get_data() const;
	void set_loop(bool p_enable);
	bool has_loop() const;
	void set_loop_offset(float p_seconds);
	float get_loop_offset() const;

	int get_channel_count() const { return channel_count; }
	float get_sample_rate() const { return sample_rate; }
	uint32_t get_decoder_memory_size() const { return decoder_memory_size; }
	// The shared block, for tests: a copy adds a holder.
	const AudioDataBlock &get_data_block() const { return data; }

	Ref<AudioStreamPlayback> instance_playback() override;
	String get_stream_name() const override;
	float get_length() const override;
};

#endif // ZARVO_AUDIO_STREAM_OGG_VORBIS_H
