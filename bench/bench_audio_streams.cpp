#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/os/memory.h"
#include "core/pool_vector.h"
#include "core/project_settings.h"
#include "core/string_name.h"
#include "modules/stb_vorbis/audio_stream_ogg_vorbis.h"
#include "scene/scene_string_names.h"
#include "servers/audio_server.h"

#define STB_VORBIS_HEADER_ONLY
#include <stb/stb_vorbis.h>

// The compressed streams' decoding against their references in the same run, on the same
// file: 60 s of 44.1 kHz stereo (tones over quiet noise, made by sox), encoded by oggenc at
// quality 5, decoded whole through a playback (256 frames per step, as the resampling base
// asks for them) against stb_vorbis's own float loop. Run with
// --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true for interleaved
// medians.

namespace {

class BenchStreamDriver : public AudioDriver {
	Mutex mutex;

public:
	const char *get_name() const override { return "Bench"; }
	Error init() override { return OK; }
	void start() override {}
	int get_mix_rate() const override { return 44100; }
	AudioServer::SpeakerMode get_speaker_mode() const override { return AudioServer::SPEAKER_MODE_STEREO; }
	void lock() override { mutex.lock(); }
	void unlock() override { mutex.unlock(); }
	void finish() override {}
};

std::vector<uint8_t> read_file(const std::string &p_path) {
	std::vector<uint8_t> out;
	FILE *f = fopen(p_path.c_str(), "rb");
	if (!f) {
		return out;
	}
	char chunk[65536];
	size_t got;
	while ((got = fread(chunk, 1, sizeof(chunk), f)) > 0) {
		out.insert(out.end(), chunk, chunk + got);
	}
	fclose(f);
	return out;
}

// The minute of music-like sound, encoded once per run.
const std::vector<uint8_t> &vorbis_file() {
	static std::vector<uint8_t> bytes;
	if (bytes.empty()) {
		char dir[] = "/tmp/bench_audio_streams.XXXXXX";
		if (!mkdtemp(dir)) {
			return bytes;
		}
		const std::string d = dir;
		const std::string command = "sox -n -r 44100 -c 2 -b 16 " + d + "/m.wav synth 60 sine 220-880 sine 330 pinknoise gain -12 remix 1,3 2,3 2>/dev/null"
				" && oggenc -Q -q 5 -o " + d + "/m.ogg " + d + "/m.wav";
		if (system(command.c_str()) == 0) {
			bytes = read_file(d + "/m.ogg");
		}
		system(("rm -rf " + d).c_str());
	}
	return bytes;
}

struct MixAccess : AudioStreamPlaybackResampled {
	static void pull(AudioStreamPlaybackResampled *p_playback, AudioFrame *p_buffer, int p_frames) {
		void (AudioStreamPlaybackResampled::*step)(AudioFrame *, int) = &MixAccess::_mix_internal;
		(p_playback->*step)(p_buffer, p_frames);
	}
};

struct Engine {
	ProjectSettings *settings = nullptr;
	BenchStreamDriver driver;
	AudioServer *server = nullptr;

	Engine() {
		StringName::setup();
		CoreNameTable::create();
		SceneStringNames::create();
		PoolAllocationTable::create();
		ClassDB::register_class<Object>();
		ClassDB::register_class<AudioServer>();
		ClassDB::register_virtual_class<AudioStream>();
		ClassDB::register_virtual_class<AudioStreamPlayback>();
		ClassDB::register_virtual_class<AudioStreamPlaybackResampled>();
		ClassDB::register_class<AudioStreamOGGVorbis>();
		ClassDB::register_virtual_class<AudioStreamPlaybackOGGVorbis>();
		settings = new_object<ProjectSettings>();
		driver.set_singleton();
		server = new_object<AudioServer>();
		server->init();
	}
};

Engine &engine() {
	static Engine e;
	return e;
}

PoolByteArray pool_of(const std::vector<uint8_t> &p_bytes) {
	PoolByteArray out;
	out.resize(int(p_bytes.size()));
	PoolByteArray::Write w = out.write();
	memcpy(w.ptr(), p_bytes.data(), p_bytes.size());
	return out;
}

void BM_VorbisPlayback(benchmark::State &state) {
	engine();
	const std::vector<uint8_t> &file = vorbis_file();
	if (file.empty()) {
		state.SkipWithError("sox or oggenc failed");
		return;
	}
	Ref<AudioStreamOGGVorbis> stream;
	stream.create_new();
	stream->set_data(pool_of(file));
	AudioFrame buffer[256];
	int64_t frames = 0;
	for (auto _ : state) {
		Ref<AudioStreamPlayback> playback = stream->instance_playback();
		playback->start(0.0f);
		AudioStreamPlaybackResampled *resampled = Object::cast_to<AudioStreamPlaybackResampled>(playback.ptr());
		while (playback->is_playing()) {
			MixAccess::pull(resampled, buffer, 256);
			frames += 256;
		}
		benchmark::DoNotOptimize(buffer[0]);
	}
	state.counters["frames"] = benchmark::Counter(double(frames) / double(state.iterations()));
}
BENCHMARK(BM_VorbisPlayback)->Unit(benchmark::kMillisecond);

void BM_VorbisReferenceStbLoop(benchmark::State &state) {
	const std::vector<uint8_t> &file = vorbis_file();
	if (file.empty()) {
		state.SkipWithError("sox or oggenc failed");
		return;
	}
	float buffer[512];
	int64_t frames = 0;
	for (auto _ : state) {
		int error = 0;
		stb_vorbis *v = stb_vorbis_open_memory(file.data(), int(file.size()), &error, nullptr);
		int got;
		while ((got = stb_vorbis_get_samples_float_interleaved(v, 2, buffer, 512)) > 0) {
			frames += got;
		}
		stb_vorbis_close(v);
		benchmark::DoNotOptimize(buffer[0]);
	}
	state.counters["frames"] = benchmark::Counter(double(frames) / double(state.iterations()));
}
BENCHMARK(BM_VorbisReferenceStbLoop)->Unit(benchmark::kMillisecond);

} // namespace
