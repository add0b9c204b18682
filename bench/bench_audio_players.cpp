/*
 * Times the scene's audio players and the sample playback. A scene object brings up settings,
 * driver, server and tree in that order, and each timed iteration then pushes one block through
 * the server by hand or pulls blocks straight from a playback. Players only produce sound once
 * they are in the tree and playing, and the 3D player also needs a tree iteration before each mix
 * step. All material is a generated, looping 16-bit signal, so it lasts for any number of
 * iterations.
 */
#include <benchmark/benchmark.h>

#include <vector>

#include <samplerate.h>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/os/memory.h"
#include "core/pool_vector.h"
#include "core/project_settings.h"
#include "core/string_name.h"
#include "scene/3d/audio_stream_player_3d.h"
#include "scene/3d/camera.h"
#include "scene/audio/audio_stream_player.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/resources/audio_stream_sample.h"
#include "scene/resources/world.h"
#include "scene/scene_string_names.h"
#include "servers/audio_server.h"

// The players' hot paths against references in the same run:
// - one mix step of 100 sample players on one bus against the real time it covers,
//   1,024 frames at 44.1 kHz (23.2 ms): the counter "of_real_time" is the fraction;
// - one step of a 3D player heard by 4 listeners (the physics step's outputs and the mix
//   step with its filters), against the same real time;
// - a 16-bit stereo sample at 22,050 Hz played into 44,100 against libsamplerate's linear
//   converter on the same signal, in 1,024-frame output blocks.
// Run with --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true for
// interleaved medians.

namespace {

const int BLOCK = 1024;

class BenchPlayerDriver : public AudioDriver {
	Mutex mutex;

public:
	const char *get_name() const override { return "Bench"; }
	Error init() override { return OK; }
	void start() override {}
	// Equal to the rate that real_time_counter() divides by, and to the rate of the samples the
	// player benches use, so those play at their own speed.
	int get_mix_rate() const override { return 44100; }
	AudioServer::SpeakerMode get_speaker_mode() const override { return AudioServer::SPEAKER_MODE_STEREO; }
	void lock() override { mutex.lock(); }
	void unlock() override { mutex.unlock(); }
	void finish() override {}
	void run(int p_frames, int32_t *p_out) {
		lock();
		process_output(p_frames, p_out);
		unlock();
	}
};

// The name tables come before the class registrations, and base classes before the classes derived
// from them, for example Spatial before Camera. A class added here should keep that order.
struct EngineSetup {
	EngineSetup() {
		StringName::setup();
		CoreNameTable::create();
		SceneStringNames::create();
		PoolAllocationTable::create();
		ClassDB::register_class<Object>();
		ClassDB::register_class<Node>();
		ClassDB::register_class<AudioServer>();
		ClassDB::register_virtual_class<AudioStream>();
		ClassDB::register_virtual_class<AudioStreamPlayback>();
		ClassDB::register_class<AudioStreamSample>();
		ClassDB::register_virtual_class<AudioStreamPlaybackSample>();
		ClassDB::register_class<AudioStreamPlayer>();
		ClassDB::register_class<World>();
		ClassDB::register_class<Spatial>();
		ClassDB::register_class<SpatialVelocityTracker>();
		ClassDB::register_class<Camera>();
		ClassDB::register_class<AudioStreamPlayer3D>();
		Node::init_node_hrcr();
	}
};

void ensure_engine() {
	static EngineSetup setup;
}

// A stereo 16-bit signal: two sines.
std::vector<int16_t> signal_values(int p_frames) {
	std::vector<int16_t> v(size_t(p_frames) * 2);
	for (int i = 0; i < p_frames; i++) {
		// The peaks of 16,000 and 12,000 lie well inside the 16-bit range, so the conversion can't
		// overflow.
		v[size_t(i) * 2] = int16_t(16000.0 * std::sin(i * 0.0627));
		v[size_t(i) * 2 + 1] = int16_t(12000.0 * std::sin(i * 0.0311));
	}
	return v;
}

// p_frames counts stereo frames, and the loop end is the index of the last one.
Ref<AudioStreamSample> looped_sample(int p_rate, int p_frames) {
	const std::vector<int16_t> values = signal_values(p_frames);
	Ref<AudioStreamSample> s;
	s.create_new();
	s->set_format(AudioStreamSample::FORMAT_16_BITS);
	s->set_stereo(true);
	s->set_mix_rate(p_rate);
	s->set_loop_mode(AudioStreamSample::LOOP_FORWARD);
	s->set_loop_end(p_frames - 1);
	PoolByteArray bytes;
	// Two bytes for each value: 44,100 frames are 88,200 values and 176,400 bytes.
	bytes.resize(int(values.size() * 2));
	{
		// The inner scope ends the write access before the array is passed on to the sample.
		PoolByteArray::Write w = bytes.write();
		memcpy(w.ptr(), values.data(), values.size() * 2);
	}
	s->set_data(bytes);
	return s;
}

// A started server and a running tree, torn down in reverse.
struct Scene {
	ProjectSettings *settings = nullptr;
	BenchPlayerDriver driver;
	AudioServer *server = nullptr;
	SceneTree *tree = nullptr;
	std::vector<int32_t> out = std::vector<int32_t>(BLOCK * 2);

	// The order matters: names and classes must exist before any object is made, and the driver
	// must be the singleton by the time the server is initialised.
	Scene() {
		ensure_engine();
		settings = new_object<ProjectSettings>();
		driver.set_singleton();
		server = new_object<AudioServer>();
		server->init();
		tree = new_object<SceneTree>();
		tree->post_initialize();
		tree->init();
	}
	~Scene() {
		tree->finish();
		free_object(tree);
		server->finish();
		free_object(server);
		free_object(settings);
	}
	// Produces one BLOCK into out, which holds two values per frame, on the calling thread.
	void mix_step() { driver.run(BLOCK, out.data()); }
};

void real_time_counter(benchmark::State &state) {
	// The numerator is the seconds of audio produced. kIsRate divides it by the measured time and
	// kInvert turns the result over: 1,000 steps cover 23.2 s, so if they take 0.5 s the counter
	// shows about 0.022. Lower is better, and 1 would mean no headroom.
	state.counters["of_real_time"] = benchmark::Counter(double(state.iterations()) * double(BLOCK) / 44100.0,
			benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_MixStep100SamplePlayers(benchmark::State &state) {
	Scene scene;
	Ref<AudioStreamSample> sample = looped_sample(44100, 44100);
	for (int i = 0; i < 100; i++) {
		AudioStreamPlayer *p = new_object<AudioStreamPlayer>();
		p->set_stream(sample);
		// -40 dB is a factor of 0.01, so the hundred players together add up to about the level of
		// one at full volume.
		p->set_volume_db(-40.0f);
		scene.tree->get_root()->add_child(p);
		// Start positions run from 0 to 0.99 s, all inside the one-second sample, so the players
		// read different places.
		p->play(float(i) * 0.01f);
	}
	// The first step after play() runs untimed, so one-off work at the start stays out of the
	// measure.
	scene.mix_step();
	for (auto _ : state) {
		scene.mix_step();
		benchmark::DoNotOptimize(scene.out.data());
	}
	real_time_counter(state);
}
BENCHMARK(BM_MixStep100SamplePlayers);

void BM_Player3DFourListenersOneStep(benchmark::State &state) {
	Scene scene;
	Ref<World> world;
	world.create_new();
	Viewport *root = scene.tree->get_root();
	root->set_world(world);
	// Four viewports share one world, each with its own camera as the listening point, at x = 0,
	// 3, 6 and 9. The player therefore has a different distance and direction for each.
	for (int i = 0; i < 4; i++) {
		Viewport *vp = new_object<Viewport>();
		vp->set_world(world);
		vp->set_as_audio_listener(true);
		root->add_child(vp);
		Camera *cam = new_object<Camera>();
		vp->add_child(cam);
		cam->set_translation(Vector3(float(i) * 3.0f, 0.0f, float(i)));
	}
	AudioStreamPlayer3D *player = new_object<AudioStreamPlayer3D>();
	player->set_stream(looped_sample(44100, 44100));
	root->add_child(player);
	player->play();
	// A tree iteration has to precede the mix, since it works out the outputs that the mix step
	// then plays. This first pair is untimed.
	scene.tree->iteration(1.0f / 60.0f);
	scene.mix_step();
	float x = 0.0f;
	for (auto _ : state) {
		// A moving source: new outputs every step, filters gliding.
		x += 0.01f;
		player->set_translation(Vector3(x, 0.0f, -5.0f));
		scene.tree->iteration(1.0f / 60.0f);
		scene.mix_step();
		benchmark::DoNotOptimize(scene.out.data());
	}
	real_time_counter(state);
	scene.tree->finish();
	world.unref();
}
BENCHMARK(BM_Player3DFourListenersOneStep);

// One second of source. The 43 output blocks are 44,032 frames and use about 22,016 source frames;
// the 8 extra frames that the benches add leave a margin for a converter that looks ahead.
const int UPSAMPLE_SOURCE_FRAMES = 22050;
const int UPSAMPLE_BLOCKS = 43; // one second of output

void BM_Sample22050To44100Engine(benchmark::State &state) {
	// No mix step runs here. The scene supplies the class registrations and a server whose driver
	// reports 44,100.
	Scene scene;
	Ref<AudioStreamSample> sample = looped_sample(22050, UPSAMPLE_SOURCE_FRAMES + 8);
	Ref<AudioStreamPlayback> playback = sample->instance_playback();
	// Started once: later iterations carry on from the last position and pass through the loop
	// point, while the reference begins at the first frame each time.
	playback->start(0.0f);
	std::vector<AudioFrame> out(BLOCK);
	for (auto _ : state) {
		for (int b = 0; b < UPSAMPLE_BLOCKS; b++) {
			playback->mix(out.data(), 1.0f, BLOCK);
		}
		benchmark::DoNotOptimize(out.data());
	}
	state.SetItemsProcessed(state.iterations() * UPSAMPLE_BLOCKS * BLOCK);
}
BENCHMARK(BM_Sample22050To44100Engine);

void BM_Sample22050To44100LibsamplerateLinear(benchmark::State &state) {
	// The same values as floats, as libsamplerate takes them.
	const std::vector<int16_t> values = signal_values(UPSAMPLE_SOURCE_FRAMES + 8);
	std::vector<float> in(values.size());
	// The length is in values, not frames. The function scales 16-bit values to floats between -1
	// and 1.
	src_short_to_float_array(values.data(), in.data(), int(values.size()));
	std::vector<float> out(BLOCK * 2);
	for (auto _ : state) {
		int err = 0;
		SRC_STATE *src = src_new(SRC_LINEAR, 2, &err);
		long in_pos = 0;
		for (int b = 0; b < UPSAMPLE_BLOCKS; b++) {
			SRC_DATA data = {};
			data.data_in = in.data() + in_pos * 2;
			// Offers everything that is left; at a ratio of 2 the converter takes about 512 frames
			// for each block and reports the exact number in input_frames_used.
			data.input_frames = long(in.size() / 2) - in_pos;
			data.data_out = out.data();
			data.output_frames = BLOCK;
			data.src_ratio = 2.0;
			src_process(src, &data);
			in_pos += data.input_frames_used;
		}
		src_delete(src);
		benchmark::DoNotOptimize(out.data());
	}
	state.SetItemsProcessed(state.iterations() * UPSAMPLE_BLOCKS * BLOCK);
}
BENCHMARK(BM_Sample22050To44100LibsamplerateLinear);

} // namespace
