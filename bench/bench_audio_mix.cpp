/*
 * Times the engine's audio mixing and resampling next to libsamplerate and soxr. A driver without
 * a thread lets a bench run the server's mix by hand, while one shared two-sine signal feeds the
 * resamplers, which turn it into 46 blocks of 1,024 frames per iteration and report those frames
 * as items. Benches that need a server set up the engine's names first, make their driver the
 * singleton before the server's init, and finish the server before freeing it. The last bench lets
 * a driver run in real time and compares its frame count with a steady clock.
 */
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

#include <samplerate.h>
#include <soxr.h>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/os/memory.h"
#include "core/project_settings.h"
#include "core/string_name.h"
#include "servers/audio/audio_driver_dummy.h"
#include "servers/audio/audio_rb_resampler.h"
#include "servers/audio/audio_stream.h"
#include "servers/audio_server.h"

// The audio server's hot paths against references in the same run:
// - one mix step (64 callbacks on 4 buses with sends) against the real time it covers,
//   1,024 frames at 44.1 kHz (23.2 ms): the counter "of_real_time" is the fraction;
// - the resampled playback's mix, 44.1 to 48 kHz, against libsamplerate's fastest sinc
//   converter and soxr's quick one, each converting the same stereo signal in 1,024-frame
//   output blocks;
// - the ring-buffer resampler against libsamplerate's linear converter;
// - the dummy driver's pacing over a stretch of wall-clock time (60 s unless
//   ZARVO_BENCH_PACING_SECONDS says otherwise): "drift" is mixed time over wall time - 1.
// Run with --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true for
// interleaved medians.

namespace {

const int BLOCK = 1024;
const int SECONDS_OF_AUDIO = 1;

// start() and finish() do nothing and no thread exists here, so a mix step happens only when a
// bench calls run(), which lets the loop time exactly one block.
class BenchAudioDriver : public AudioDriver {
	Mutex mutex;

public:
	const char *get_name() const override { return "Bench"; }
	Error init() override { return OK; }
	void start() override {}
	int get_mix_rate() const override { return 48000; }
	AudioServer::SpeakerMode get_speaker_mode() const override { return AudioServer::SPEAKER_MODE_STEREO; }
	void lock() override { mutex.lock(); }
	void unlock() override { mutex.unlock(); }
	void finish() override {}
	// Holds the same mutex that lock() and unlock() hand to outside callers while the output is
	// produced. p_out needs room for two values per frame.
	void run(int p_frames, int32_t *p_out) {
		lock();
		process_output(p_frames, p_out);
		unlock();
	}
};

struct EngineSetup {
	EngineSetup() {
		StringName::setup();
		CoreNameTable::create();
		ClassDB::register_class<AudioServer>();
	}
};

// The function's static is built on the first call and kept, so benches that the library calls
// several times, in whatever order, do the setup once.
void ensure_engine() {
	static EngineSetup setup;
}

// A stereo test signal at 44.1 kHz: two sines.
const std::vector<float> &source_signal() {
	static std::vector<float> s;
	if (s.empty()) {
		// One second plus 4,096 spare frames, 48,196 in all. The 47,104 output frames of one
		// iteration need about 47,104 * 44100 / 48000 = 43,277 input frames, so a converter that
		// reads ahead still finds input.
		const int n = 44100 * SECONDS_OF_AUDIO + 4096;
		s.resize(size_t(n) * 2);
		for (int i = 0; i < n; i++) {
			s[size_t(i) * 2] = float(0.5 * std::sin(i * 0.0627));
			s[size_t(i) * 2 + 1] = float(0.4 * std::sin(i * 0.0311));
		}
	}
	return s;
}

// Plays the test signal at 44.1 kHz through the resampling base.
class SignalPlayback : public AudioStreamPlaybackResampled {
	ZARVO_CLASS(SignalPlayback, AudioStreamPlaybackResampled);

	size_t pos = 0;

public:
	void start(float) override {
		pos = 0;
		begin_resample();
	}
	void stop() override {}
	bool is_playing() const override { return true; }
	int get_loop_count() const override { return 0; }
	float get_playback_position() const override { return 0.0f; }
	void seek(float) override {}

protected:
	void _mix_internal(AudioFrame *p_buffer, int p_frames) override {
		const std::vector<float> &s = source_signal();
		const size_t frames = s.size() / 2;
		for (int i = 0; i < p_frames; i++) {
			p_buffer[i] = AudioFrame(s[pos * 2], s[pos * 2 + 1]);
			// Wrapping at the end means the signal never runs out, however many iterations the
			// library chooses.
			pos = (pos + 1) % frames;
		}
	}
	float get_stream_sampling_rate() override { return 44100.0f; }
};

struct Feed {
	AudioServer *server;
	int bus;
	float value;
};

// Writes a whole BLOCK, so the mix buffer must hold at least that many frames. It adds instead of
// storing because 16 callbacks share each bus, and a store would wipe out what the others wrote.
void feed_bus(void *p_userdata) {
	Feed *f = static_cast<Feed *>(p_userdata);
	AudioFrame *buf = f->server->thread_get_channel_mix_buffer(f->bus, 0);
	for (int i = 0; i < BLOCK; i++) {
		buf[i] += AudioFrame(f->value, -f->value);
	}
}

void BM_MixStep64Callbacks4Buses(benchmark::State &state) {
	ensure_engine();
	BenchAudioDriver driver;
	driver.set_singleton();
	AudioServer *server = new_object<AudioServer>();
	server->init();
	server->set_bus_count(4);
	server->set_bus_name(1, "A");
	server->set_bus_name(2, "B");
	server->set_bus_name(3, "C");
	// Bus 2 goes into bus 1 by name, so the step also covers a chain of sends.
	server->set_bus_send(2, "A");
	server->set_bus_volume_db(3, -3.0f);
	// Sized in full beforehand, because the server is given the address of each element; growing
	// the vector later would leave those pointers dangling.
	std::vector<Feed> feeds(64);
	for (int i = 0; i < 64; i++) {
		feeds[size_t(i)] = { server, i % 4, 0.001f * float(i) };
		server->add_mix_callback(&feed_bus, &feeds[size_t(i)]);
	}
	std::vector<int32_t> out(BLOCK * 2);
	for (auto _ : state) {
		driver.run(BLOCK, out.data());
		benchmark::DoNotOptimize(out.data());
	}
	state.counters["of_real_time"] = benchmark::Counter(double(state.iterations()) * double(BLOCK) / 44100.0,
			benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
	// The callbacks point into feeds, so the server goes while that vector still exists.
	server->finish();
	free_object(server);
}
BENCHMARK(BM_MixStep64Callbacks4Buses);

void BM_ResampledMixEngine(benchmark::State &state) {
	ensure_engine();
	// Builds the signal now, so its sines aren't computed inside the first timed iteration.
	source_signal();
	BenchAudioDriver driver;
	driver.set_singleton();
	AudioServer *server = new_object<AudioServer>();
	server->init();
	ClassDB::register_virtual_class<SignalPlayback>();
	Ref<SignalPlayback> playback;
	playback.create_new();
	playback->start(0.0f);
	std::vector<AudioFrame> out(BLOCK);
	// Integer division leaves whole blocks: 48000 / 1024 gives 46. The references use the same
	// count, which keeps items per second comparable.
	const int blocks = 48000 * SECONDS_OF_AUDIO / BLOCK;
	for (auto _ : state) {
		for (int b = 0; b < blocks; b++) {
			// The playback isn't restarted between iterations but goes on from where the last
			// block ended.
			playback->mix(out.data(), 1.0f, BLOCK);
		}
		benchmark::DoNotOptimize(out.data());
	}
	state.SetItemsProcessed(state.iterations() * blocks * BLOCK);
	// Drops the reference while the server still exists.
	playback.unref();
	server->finish();
	free_object(server);
}
BENCHMARK(BM_ResampledMixEngine);

// Each call offers all the input that is left, asks for one block, and moves on by what was
// consumed. Creating and deleting the converter is part of the timed iteration, so every pass
// begins without filter history.
void run_libsamplerate(benchmark::State &state, int p_converter) {
	const std::vector<float> &s = source_signal();
	std::vector<float> out(BLOCK * 2);
	const int blocks = 48000 * SECONDS_OF_AUDIO / BLOCK;
	for (auto _ : state) {
		int err = 0;
		SRC_STATE *src = src_new(p_converter, 2, &err);
		long in_pos = 0;
		for (int b = 0; b < blocks; b++) {
			// The zeroed end_of_input tells libsamplerate that more input will follow, so it
			// doesn't drain its tail.
			SRC_DATA data = {};
			data.data_in = s.data() + in_pos * 2;
			data.input_frames = long(s.size() / 2) - in_pos;
			data.data_out = out.data();
			data.output_frames = BLOCK;
			// libsamplerate takes output rate over input rate, here about 1.088.
			data.src_ratio = 48000.0 / 44100.0;
			src_process(src, &data);
			in_pos += data.input_frames_used;
		}
		src_delete(src);
		benchmark::DoNotOptimize(out.data());
	}
	state.SetItemsProcessed(state.iterations() * blocks * BLOCK);
}

void BM_ResampledMixLibsamplerateSincFastest(benchmark::State &state) {
	run_libsamplerate(state, SRC_SINC_FASTEST);
}
BENCHMARK(BM_ResampledMixLibsamplerateSincFastest);

void BM_ResampledMixSoxrQuick(benchmark::State &state) {
	const std::vector<float> &s = source_signal();
	std::vector<float> out(BLOCK * 2);
	const int blocks = 48000 * SECONDS_OF_AUDIO / BLOCK;
	for (auto _ : state) {
		soxr_error_t err;
		const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
		const soxr_quality_spec_t q = soxr_quality_spec(SOXR_QQ, 0);
		soxr_t soxr = soxr_create(44100, 48000, 2, &err, &io, &q, nullptr);
		size_t in_pos = 0;
		for (int b = 0; b < blocks; b++) {
			size_t done = 0;
			size_t used = 0;
			// Enough input for one block of output, as a pull-driven mixer would hand it.
			const size_t want = 941;
			// 941 is 1024 * 44100 / 48000 = 940.8 rounded up. The position moves by what soxr
			// reports as used, so input it didn't take is offered again in the next round.
			soxr_process(soxr, s.data() + in_pos * 2, want, &used, out.data(), BLOCK, &done);
			in_pos += used;
		}
		soxr_delete(soxr);
		benchmark::DoNotOptimize(out.data());
	}
	state.SetItemsProcessed(state.iterations() * blocks * BLOCK);
}
BENCHMARK(BM_ResampledMixSoxrQuick);

void BM_RBResamplerEngine(benchmark::State &state) {
	const std::vector<float> &s = source_signal();
	AudioRBResampler rb;
	rb.setup(2, 44100, 48000, 500);
	std::vector<AudioFrame> out(BLOCK);
	const int blocks = 48000 * SECONDS_OF_AUDIO / BLOCK;
	for (auto _ : state) {
		rb.flush();
		size_t in_pos = 0;
		for (int b = 0; b < blocks; b++) {
			// The producer keeps a little ahead of the reader, in bursts.
			const int n = MIN(rb.get_writer_space(), 1200);
			float *w = rb.get_write_buffer();
			// n counts frames and the buffer is interleaved, hence two values for each.
			for (int i = 0; i < n * 2; i++) {
				w[i] = s[in_pos * 2 + size_t(i)];
			}
			rb.write(uint32_t(n));
			in_pos += size_t(n);
			// A burst is at most 1,200 frames. Going back to 0 as soon as fewer are left keeps the
			// copy above inside the signal.
			if (in_pos + 1200 > s.size() / 2) {
				in_pos = 0;
			}
			rb.mix(out.data(), BLOCK);
		}
		benchmark::DoNotOptimize(out.data());
	}
	state.SetItemsProcessed(state.iterations() * blocks * BLOCK);
}
BENCHMARK(BM_RBResamplerEngine);

void BM_RBResamplerLibsamplerateLinear(benchmark::State &state) {
	run_libsamplerate(state, SRC_LINEAR);
}
BENCHMARK(BM_RBResamplerLibsamplerateLinear);

// Mixed time against wall time while the dummy driver's thread runs on its own.
void BM_DummyPacing(benchmark::State &state) {
	ensure_engine();
	const char *env = getenv("ZARVO_BENCH_PACING_SECONDS");
	// Text that isn't a number makes atof return 0, and the sleep then ends almost at once.
	const double seconds = env ? atof(env) : 60.0;
	for (auto _ : state) {
		ProjectSettings *settings = new_object<ProjectSettings>();
		AudioDriverDummy driver;
		driver.init();
		driver.set_singleton();
		AudioServer *server = new_object<AudioServer>();
		server->init();
		// The frame count advances on the driver's thread, so both readings are taken under the
		// server's lock.
		server->lock();
		const uint64_t frames_at_start = server->get_mixed_frames();
		server->unlock();
		const auto t0 = std::chrono::steady_clock::now();
		std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
		server->lock();
		const uint64_t frames = server->get_mixed_frames() - frames_at_start;
		server->unlock();
		// The time that really passed, not the time asked for, since sleep_for may sleep longer
		// than told.
		const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
		// At a rate of 48,000, for example, 60 s of wall time should bring 2,880,000 frames;
		// 2,880,288 would give a drift of 0.0001.
		state.counters["drift"] = double(frames) / double(driver.get_mix_rate()) / wall - 1.0;
		server->finish();
		free_object(server);
		free_object(settings);
	}
}
// One iteration already lasts the whole stretch, so the library must not repeat it to fill its own
// minimum time.
BENCHMARK(BM_DummyPacing)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
