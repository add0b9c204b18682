#ifndef ZARVO_AUDIO_STREAM_GENERATOR_H
#define ZARVO_AUDIO_STREAM_GENERATOR_H

#include <atomic>
#include <cstdint>
#include <vector>

#include "core/math/vector2.h"
#include "core/pool_arrays.h"
#include "servers/audio/audio_stream.h"

class AudioStreamGeneratorPlayback;

// A stream whose frames scripts write while it plays, at a rate of their own.
class AudioStreamGenerator : public AudioStream {
	ZARVO_CLASS(AudioStreamGenerator, AudioStream);
	friend class AudioStreamGeneratorPlayback;

	float mix_rate = 44100.0f;
	float buffer_len = 0.5f;

protected:
	static void register_methods();

public:
	// The most frames a playback's ring is sized for: the hints' maxima, 192,000 Hz for
	// 10 s.
	static const int64_t MAX_BUFFER_FRAMES = 1920000;

	void set_mix_rate(float p_mix_rate);
	float get_mix_rate() const;
	void set_buffer_length(float p_seconds);
	float get_buffer_length() const;

	Ref<AudioStreamPlayback> instance_playback() override;
	String get_stream_name() const override { return "UserFeed"; }
	float get_length() const override { return 0.0f; }
};

// The ring between the script that pushes and the mixer that takes: one producer, one
// consumer, each publishing its position (release) after the frames it covers and
// reading the other's (acquire) before them.
class AudioStreamGeneratorPlayback : public AudioStreamPlaybackResampled {
	ZARVO_CLASS(AudioStreamGeneratorPlayback, AudioStreamPlaybackResampled);
	friend class AudioStreamGenerator;

	std::vector<AudioFrame> buffer = std::vector<AudioFrame>(1);
	uint32_t buffer_mask = 0;
	std::atomic<uint32_t> read_pos{ 0 };
	std::atomic<uint32_t> write_pos{ 0 };
	std::atomic<int> skips{ 0 };
	std::atomic<bool> active{ false };
	// Written by the mixer, read by scripts.
	std::atomic<float> mixed_time{ 0.0f };
	AudioStreamGenerator *generator = nullptr;

	int frames_waiting() const;

protected:
	static void register_methods();
	void _mix_internal(AudioFrame *p_buffer, int p_frames) override;
	float get_stream_sampling_rate() override;

public:
	bool push_frame(const Vector2 &p_frame);
	bool can_push_buffer(int p_frames) const;
	bool push_buffer(const PoolVector2Array &p_frames);
	// The room left, in frames.
	int get_frames_available() const;
	int get_skips() const;
	void clear_buffer();

	void start(float p_from_pos = 0.0f) override;
	void stop() override;
	bool is_playing() const override;
	int get_loop_count() const override { return 0; }
	float get_playback_position() const override;
	void seek(float p_time) override { (void)p_time; }
};

#endif // ZARVO_AUDIO_STREAM_GENERATOR_H
