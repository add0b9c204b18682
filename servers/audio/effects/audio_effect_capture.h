#ifndef ZARVO_AUDIO_EFFECT_CAPTURE_H
#define ZARVO_AUDIO_EFFECT_CAPTURE_H

#include <atomic>
#include <cstdint>
#include <vector>

#include "core/pool_arrays.h"
#include "servers/audio/audio_effect.h"

class AudioEffectCapture;

// Passes the audio through and pushes every block into its effect's ring.
class AudioEffectCaptureInstance : public AudioEffectInstance {
	ZARVO_CLASS(AudioEffectCaptureInstance, AudioEffectInstance);
	friend class AudioEffectCapture;

	Ref<AudioEffectCapture> base;

public:
	void process(const AudioFrame *p_src, AudioFrame *p_dst, int p_frame_count) override;
	bool process_silence() const override { return true; }
};

// Hands a bus's audio to scripts. The ring is single-producer (the mixing thread pushes
// whole blocks) and single-consumer (the script thread pulls): each side publishes its
// position with release ordering after touching the frames, and reads the other's with
// acquire ordering, so neither ever takes a lock.
class AudioEffectCapture : public AudioEffect {
	ZARVO_CLASS(AudioEffectCapture, AudioEffect);
	friend class AudioEffectCaptureInstance;

	std::vector<AudioFrame> buffer = std::vector<AudioFrame>(1);
	std::atomic<uint32_t> buffer_mask{ 0 };
	std::atomic<uint32_t> read_position{ 0 };
	std::atomic<uint32_t> write_position{ 0 };
	std::atomic<uint64_t> discarded_frames{ 0 };
	std::atomic<uint64_t> pushed_frames{ 0 };
	float buffer_length_seconds = 0.1f;
	std::atomic<bool> buffer_initialized{ false };

	// Frames waiting, from the two positions as this side last saw them.
	uint32_t data_left() const;
	// The mixing thread's side: the whole block or nothing.
	void push_block(const AudioFrame *p_frames, int p_frame_count);

protected:
	static void register_methods();

public:
	// The longest ring, in seconds, a capture makes.
	static constexpr float MAX_BUFFER_LENGTH = 10.0f;

	Ref<AudioEffectInstance> instance() override;

	void set_buffer_length(float p_buffer_length_seconds);
	float get_buffer_length() const;

	bool can_get_buffer(int p_frames) const;
	PoolVector2Array get_buffer(int p_frames);
	void clear_buffer();

	int get_frames_available() const;
	int64_t get_discarded_frames() const;
	int get_buffer_length_frames() const;
	int64_t get_pushed_frames() const;
};

#endif // ZARVO_AUDIO_EFFECT_CAPTURE_H
