#ifndef ZARVO_AUDIO_DRIVER_DUMMY_H
#define ZARVO_AUDIO_DRIVER_DUMMY_H

#include <atomic>

#include "core/os/mutex.h"
#include "core/os/thread.h"
#include "servers/audio_server.h"

// The headless runtime's audio driver: its thread asks the server for a block of output
// at the pace of the mix rate and throws the samples away, so buses, effects and meters
// see real mixing without a device.
class AudioDriverDummy : public AudioDriver {
	Thread thread;
	Mutex mutex;

	int32_t *output_samples = nullptr;
	// Whether the server has filled output_samples since it was allocated.
	bool output_written = false;
	unsigned int driver_buffer_frames = 0;
	unsigned int mix_rate = 0;
	AudioServer::SpeakerMode speaker_mode = AudioServer::SPEAKER_MODE_STEREO;
	int output_channels = 2;

	std::atomic<bool> active{ false };
	std::atomic<bool> thread_exited{ false };
	std::atomic<bool> exit_requested{ false };

	static void thread_func(void *p_udata);

public:
	// Mix rates and latencies outside these ranges are held to them (with a warning):
	// a rate of 0 or a latency of hours would divide by zero, spin or overflow.
	static const int MIN_MIX_RATE = 8000;
	static const int MAX_MIX_RATE = 192000;
	static const int MIN_LATENCY_MS = 1;
	static const int MAX_LATENCY_MS = 1000;

	// The process-wide instance, built before main.
	static AudioDriverDummy *get_instance();

	// The power of two nearest to latency x rate / 1000 frames, a tie going up; 0 when
	// that is below one frame.
	static unsigned int buffer_frames_for(unsigned int p_latency_ms, unsigned int p_mix_rate);

	const char *get_name() const override { return "Dummy"; }
	Error init() override;
	void start() override;
	int get_mix_rate() const override { return int(mix_rate); }
	AudioServer::SpeakerMode get_speaker_mode() const override { return speaker_mode; }
	void lock() override;
	void unlock() override;
	void finish() override;

	unsigned int get_buffer_frames() const { return driver_buffer_frames; }
	bool is_active() const { return active; }
	bool has_thread_exited() const { return thread_exited; }

	AudioDriverDummy() {}
	~AudioDriverDummy() override;
};

#endif // ZARVO_AUDIO_DRIVER_DUMMY_H
