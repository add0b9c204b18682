#include "servers/audio/audio_driver_dummy.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "core/os/memory.h"
#include "core/os/os.h"
#include "core/project_settings.h"
#include "core/static_init.h"

static AudioDriverDummy dummy_driver ZARVO_STATIC_INIT(STATIC_INIT_DUMMY_AUDIO_DRIVER);

AudioDriverDummy *AudioDriverDummy::get_instance() {
	return &dummy_driver;
}

unsigned int AudioDriverDummy::buffer_frames_for(unsigned int p_latency_ms, unsigned int p_mix_rate) {
	const uint32_t x = uint32_t(p_latency_ms * p_mix_rate) / 1000u;
	if (x == 0) {
		return 0;
	}
	uint32_t nx = 1;
	while (nx < x) {
		nx <<= 1;
	}
	const uint32_t px = (nx == x) ? x : nx >> 1;
	return (nx - x > x - px) ? px : nx;
}

static int held_setting(const char *p_name, int p_default, int p_min, int p_max) {
	ProjectSettings *settings = ProjectSettings::get_singleton();
	int value = p_default;
	if (settings && settings->has_setting(p_name)) {
		value = int(settings->get_setting(p_name));
	}
	if (value < p_min || value > p_max) {
		const int held = value < p_min ? p_min : p_max;
		WARN_PRINT(String("\"") + p_name + "\" of " + String::num(value) + " is outside " + String::num(p_min) + " to " +
				String::num(p_max) + "; using " + String::num(held) + ".");
		value = held;
	}
	return value;
}

Error AudioDriverDummy::init() {
	if (thread.is_started()) {
		// Started again: the old thread ends first, one thread per driver.
		exit_requested = true;
		thread.wait_to_finish();
	}
	active = false;
	thread_exited = false;
	exit_requested = false;
	if (output_samples) {
		std::free(output_samples);
		output_samples = nullptr;
	}
	output_written = false;

	mix_rate = unsigned(held_setting("audio/mix_rate", 44100, MIN_MIX_RATE, MAX_MIX_RATE));
	speaker_mode = AudioServer::SPEAKER_MODE_STEREO;
	output_channels = 2;
	const int latency = held_setting("audio/output_latency", 15, MIN_LATENCY_MS, MAX_LATENCY_MS);
	driver_buffer_frames = buffer_frames_for(unsigned(latency), mix_rate);

	if (driver_buffer_frames) {
		// From the system heap: the samples are thrown away and never reach the engine.
		output_samples = static_cast<int32_t *>(std::malloc(sizeof(int32_t) * size_t(driver_buffer_frames) * size_t(output_channels)));
		if (!output_samples) {
			ERR_PRINT("Condition \"!mem\" is true. Returned: failptr");
		}
	}

	thread.start(&AudioDriverDummy::thread_func, this);
	return OK;
}

// Paced by deadlines from the thread's start, not by a fixed sleep after each
// callback: while the mix keeps up, the time a callback takes does not add up, so mixing
// keeps the mix rate's pace over any stretch of time.
//
// A callback that ends after its deadline does not start the next one at once. The server
// lock is not fair: a thread that takes it back straight after letting it go keeps the
// game's threads (every player getter, every bus call) waiting for as long as the mix is
// behind, so the game would stall with it. Instead the time that cannot be made up is
// dropped, as a device that underruns drops it, and the next deadline is a whole period
// from the late callback's end; the game's threads have that turn to take the lock. So a
// mix slower than real time slows the sound, never the game, and finish waits for one
// callback at most.
void AudioDriverDummy::thread_func(void *p_udata) {
	AudioDriverDummy *ad = static_cast<AudioDriverDummy *>(p_udata);
	typedef std::chrono::steady_clock Clock;
	const uint64_t frames = ad->driver_buffer_frames;
	const uint64_t rate = ad->mix_rate ? ad->mix_rate : 1;
	// The period of one callback when there are frames; otherwise a short idle turn.
	const std::chrono::microseconds idle(1000);
	// Deadlines are base + turns periods, counted in frames so that no rounding adds up.
	Clock::time_point base = Clock::now();
	uint64_t turns = 0;
	auto deadline_of = [&]() { return base + std::chrono::microseconds((turns * frames * 1000000u) / rate); };

	while (!ad->exit_requested) {
		if (ad->active && ad->output_samples) {
			ad->lock();
			// Nothing reads or writes the samples but the server: from the second call on,
			// the buffer holds what it last wrote.
			ad->process_output(int(ad->driver_buffer_frames), ad->output_samples, ad->output_written);
			ad->output_written = true;
			ad->unlock();
		}
		turns++;
		const Clock::time_point now = Clock::now();
		Clock::time_point deadline;
		if (frames) {
			deadline = deadline_of();
			if (deadline < now) {
				// Late (a mix slower than real time, or the process was stopped): a whole
				// period from now, and the pace counts on from there.
				base = now;
				turns = 1;
				deadline = deadline_of();
			}
		} else {
			deadline = now + idle;
		}
		// Sleeps in short slices so that finish is not held up by a long period. The clock
		// is read once before the first slice and once after each.
		Clock::time_point t = now;
		while (!ad->exit_requested && t < deadline) {
			const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - t);
			std::this_thread::sleep_for(left < std::chrono::microseconds(50000) ? left : std::chrono::microseconds(50000));
			t = Clock::now();
		}
	}
	ad->thread_exited = true;
}

void AudioDriverDummy::start() {
	active = true;
}

void AudioDriverDummy::lock() {
	mutex.lock();
}

void AudioDriverDummy::unlock() {
	mutex.unlock();
}

void AudioDriverDummy::finish() {
	exit_requested = true;
	if (thread.is_started()) {
		thread.wait_to_finish();
	}
	active = false;
	if (output_samples) {
		std::free(output_samples);
		output_samples = nullptr;
	}
}

AudioDriverDummy::~AudioDriverDummy() {
	if (thread.is_started()) {
		exit_requested = true;
		thread.wait_to_finish();
	}
	if (output_samples) {
		std::free(output_samples);
		output_samples = nullptr;
	}
}
