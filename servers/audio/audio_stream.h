#ifndef ZARVO_AUDIO_STREAM_H
#define ZARVO_AUDIO_STREAM_H

#include "core/resource.h"
#include "core/set.h"
#include "servers/audio/audio_frame.h"
#include "servers/audio/audio_shared.h"

class AudioStreamPlayback;

// A sound that can be heard. It never plays itself: every listener gets a playback of
// its own, so one stream can play in several places at once.
class AudioStream : public Resource {
	ZARVO_CLASS(AudioStream, Resource);

protected:
	static void register_methods();

public:
	// Every stream is saved under its family's name, so one kind can stand in for another.
	String get_saved_class() const override { return "AudioStream"; }
	// A new, stopped playback on every call.
	virtual Ref<AudioStreamPlayback> instance_playback() = 0;
	virtual String get_stream_name() const = 0;
	// Seconds; 0 without a fixed length.
	virtual float get_length() const = 0;
};

// One playing instance of a stream: position, loop and decoder state. The mixing thread
// mixes, starts and stops it with the server lock held; any other thread asks it
// anything only under that lock (servers/audio/audio_shared.h).
class AudioStreamPlayback : public Reference {
	ZARVO_CLASS(AudioStreamPlayback, Reference);

public:
	virtual void start(float p_from_pos = 0.0f) = 0;
	virtual void stop() = 0;
	virtual bool is_playing() const = 0;
	virtual int get_loop_count() const = 0;
	virtual float get_playback_position() const = 0;
	virtual void seek(float p_time) = 0;
	// Writes exactly p_frames frames at the server's mix rate, overwriting p_buffer;
	// silence where there is nothing to play.
	virtual void mix(AudioFrame *p_buffer, float p_rate_scale, int p_frames) = 0;
};

// A playback that produces frames at a rate of its own and is resampled to the mix rate
// by a 4-point polynomial, pulling its source in blocks of 256 frames.
class AudioStreamPlaybackResampled : public AudioStreamPlayback {
	ZARVO_CLASS(AudioStreamPlaybackResampled, AudioStreamPlayback);

public:
	enum {
		FP_BITS = 16,
		FP_LEN = (1 << FP_BITS),
		FP_MASK = FP_LEN - 1,
		INTERNAL_BUFFER_FRAMES = 256,
		HISTORY_FRAMES = 4,
	};

	// A step beyond 1024 source frames per output frame is held to it: the refill
	// loop stays bounded whatever the rates.
	static const uint64_t MAX_INCREMENT = uint64_t(1) << 26;

	// The step for the given rates, in 1/65536 source frames per output frame; 0 when
	// it is not finite or not positive, which mixes silence.
	static uint64_t compute_increment(float p_stream_rate, float p_rate_scale, float p_target_rate, float p_global_scale);

private:
	AudioFrame internal_buffer[INTERNAL_BUFFER_FRAMES + HISTORY_FRAMES];
	uint64_t mix_offset = 0;

	void refill();

protected:
	void begin_resample();
	// Writes exactly p_frames frames at the stream's own rate.
	virtual void _mix_internal(AudioFrame *p_buffer, int p_frames) = 0;
	virtual float get_stream_sampling_rate() = 0;

public:
	void mix(AudioFrame *p_buffer, float p_rate_scale, int p_frames) override;
	// The interpolation loop itself, at a given step, for callers that fix the rates.
	void mix_with_increment(AudioFrame *p_buffer, uint64_t p_increment, int p_frames);
};

class AudioStreamPlaybackRandomPitch;

// Plays another stream at a pitch drawn at random on every start, between 1/random_pitch
// and random_pitch.
class AudioStreamRandomPitch : public AudioStream {
	ZARVO_CLASS(AudioStreamRandomPitch, AudioStream);
	friend class AudioStreamPlaybackRandomPitch;

	Set<AudioStreamPlaybackRandomPitch *> playbacks;
	Ref<AudioStream> audio_stream;
	float random_pitch = 1.1f;

protected:
	static void register_methods();

public:
	void set_audio_stream(const Ref<AudioStream> &p_audio_stream);
	Ref<AudioStream> get_audio_stream() const;
	void set_random_pitch(float p_pitch);
	float get_random_pitch() const;

	Ref<AudioStreamPlayback> instance_playback() override;
	String get_stream_name() const override;
	float get_length() const override;

	AudioStreamRandomPitch();
	~AudioStreamRandomPitch() override;
};

class AudioStreamPlaybackRandomPitch : public AudioStreamPlayback {
	ZARVO_CLASS(AudioStreamPlaybackRandomPitch, AudioStreamPlayback);
	friend class AudioStreamRandomPitch;

	Ref<AudioStreamRandomPitch> random_pitch_stream;
	Ref<AudioStreamPlayback> inner_playback;
	Ref<AudioStreamPlayback> playing;
	float pitch_scale = 1.0f;

public:
	void start(float p_from_pos = 0.0f) override;
	void stop() override;
	bool is_playing() const override;
	int get_loop_count() const override;
	float get_playback_position() const override;
	void seek(float p_time) override;
	void mix(AudioFrame *p_buffer, float p_rate_scale, int p_frames) override;

	float get_pitch_scale() const { return pitch_scale; }

	~AudioStreamPlaybackRandomPitch() override;
};

class AudioStreamPlaybackMicrophone;

// Plays what the driver captures. The headless driver cannot capture, so its playbacks
// never become active and mix silence.
class AudioStreamMicrophone : public AudioStream {
	ZARVO_CLASS(AudioStreamMicrophone, AudioStream);
	friend class AudioStreamPlaybackMicrophone;

	Set<AudioStreamPlaybackMicrophone *> playbacks;

public:
	Ref<AudioStreamPlayback> instance_playback() override;
	String get_stream_name() const override { return "Microphone"; }
	float get_length() const override { return 0.0f; }
};

class AudioStreamPlaybackMicrophone : public AudioStreamPlaybackResampled {
	ZARVO_CLASS(AudioStreamPlaybackMicrophone, AudioStreamPlaybackResampled);
	friend class AudioStreamMicrophone;

	bool active = false;
	unsigned int read_position = 0;
	Ref<AudioStreamMicrophone> microphone;

protected:
	void _mix_internal(AudioFrame *p_buffer, int p_frames) override;
	float get_stream_sampling_rate() override;

public:
	void start(float p_from_pos = 0.0f) override;
	void stop() override;
	bool is_playing() const override { return active; }
	int get_loop_count() const override { return 0; }
	float get_playback_position() const override { return 0.0f; }
	void seek(float p_time) override { (void)p_time; }

	~AudioStreamPlaybackMicrophone() override;
};

#endif // ZARVO_AUDIO_STREAM_H
