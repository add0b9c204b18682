#ifndef ZARVO_AUDIO_POSITIONAL_PLAYBACK_H
#define ZARVO_AUDIO_POSITIONAL_PLAYBACK_H

// What the 2D and 3D players share: the stream and its playback, the requests the main
// thread records and the mixing thread carries out, and the hand-over of a play request
// through the physics step. A play takes effect in two hops: the next physics step turns
// it into a seek request, the next mix step starts the playback there. A stop is
// immediate, without a fade.

#include <atomic>
#include <vector>

#include "servers/audio/audio_stream.h"

struct AudioPositionalPlayback {
	enum {
		FADE_FRAMES = 128,
	};

	Ref<AudioStreamPlayback> playback;
	Ref<AudioStream> stream;
	std::vector<AudioFrame> block_buffer;

	// Exchanged between the main and the mixing thread without the lock.
	std::atomic<float> seek_request{ -1.0f };
	std::atomic<bool> mixing{ false };
	std::atomic<float> play_request{ -1.0f };
	std::atomic<float> pitch_scale{ 1.0f };
	std::atomic<bool> stream_paused{ false };
	std::atomic<bool> resume_ramp_pending{ false };
	std::atomic<bool> pause_ramp_pending{ false };
	StringName bus;

	// Under the server lock; a pending play request survives.
	void set_stream(const Ref<AudioStream> &p_stream);
	void set_pitch_scale(float p_pitch_scale);
	void set_bus(const StringName &p_bus);
	StringName get_bus() const;
	void set_stream_paused(bool p_pause);

	// Records the request; false without a playback.
	bool request_play(float p_from_pos);
	void seek(float p_seconds);
	// Clears mixing and any pending play; false without a playback.
	bool stop();
	bool is_playing() const;
	float get_playback_position() const;

	// The physics step's part after the outputs: moves a play request on. True when the
	// player stopped mixing and must say "finished".
	bool take_play_request();

	// The mix step's start: false when there is nothing to mix. Otherwise starts a pending
	// seek (r_started) and gives the block length, short while fading out for a pause.
	bool begin_mix(int *r_frames, bool *r_started);
	// The mix step's end: notes a playback that ended and clears the one-step flags.
	void end_mix();
};

#endif // ZARVO_AUDIO_POSITIONAL_PLAYBACK_H
