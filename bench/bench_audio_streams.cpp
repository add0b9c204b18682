/*
 * Times the decoding of Ogg Vorbis and MP3 and MP3 seeking, through the engine's playbacks and
 * through stb_vorbis and libmpg123. The test sound is made with command-line tools when a bench
 * first asks for it and then shared; if that fails, the file's bytes stay empty and the bench is
 * skipped with an error. Engine benches call engine() before creating a stream, then pull
 * 256-frame blocks directly from the playback's decoding step, without resampling. The decoding
 * benches report frames per iteration, which shows whether both sides did the same work.
 */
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
#include "modules/minimp3/audio_stream_mp3.h"
#include "modules/stb_vorbis/audio_stream_ogg_vorbis.h"
#include "scene/scene_string_names.h"
#include "servers/audio_server.h"

#define STB_VORBIS_HEADER_ONLY
#include <mpg123.h>
#include <stb/stb_vorbis.h>

// The compressed streams' decoding against their references in the same run, on the same
// file: 60 s of 44.1 kHz stereo (tones over quiet noise, made by sox), encoded by oggenc at
// quality 5, decoded whole through a playback (256 frames per step, as the resampling base
// asks for them) against stb_vorbis's own float loop. The same minute encoded by lame at
// 192 kbit/s is decoded through an MP3 playback against libmpg123 decoding it to float
// on its own, and 1,000 seeks (each followed by one 256-frame block) into ten minutes of
// it through a playback run against mpg123_seek on the library's full frame index. Run with
// --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true for interleaved
// medians.

namespace {

// Gives the server a mix rate and speaker mode and nothing more. As start() does nothing, no
// thread competes with the measured decoding.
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

// Returns an empty vector if the file can't be opened, which callers treat the same as a failed
// encoding.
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
	// After a failure the vector is still empty, so the next caller tries the encoding again.
	if (bytes.empty()) {
		// A writable array, because mkdtemp replaces the XXXXXX in place with the name it chose.
		char dir[] = "/tmp/bench_audio_streams.XXXXXX";
		if (!mkdtemp(dir)) {
			return bytes;
		}
		const std::string d = dir;
		// sox synthesises two tones and noise as three channels, and remix puts the noise under
		// both tones. The && lets oggenc run only if sox succeeded.
		const std::string command = "sox -n -r 44100 -c 2 -b 16 " + d + "/m.wav synth 60 sine 220-880 sine 330 pinknoise gain -12 remix 1,3 2,3 2>/dev/null"
																		" && oggenc -Q -q 5 -o " +
				d + "/m.ogg " + d + "/m.wav";
		if (system(command.c_str()) == 0) {
			bytes = read_file(d + "/m.ogg");
		}
		// Runs after a failure too. The encoded bytes are in memory by now, so nothing needs the
		// directory any longer.
		system(("rm -rf " + d).c_str());
	}
	return bytes;
}

// The sound encoded by lame at 192 kbit/s, p_seconds long, kept on disk for the library's
// own file reader until the run ends.
struct Mp3File {
	std::string path;
	std::vector<uint8_t> bytes;
	explicit Mp3File(int p_seconds) {
		char dir[] = "/tmp/bench_audio_streams_mp3.XXXXXX";
		if (!mkdtemp(dir)) {
			return;
		}
		const std::string d = dir;
		// Set before the encoding starts, so the destructor also removes the directory of an
		// encoding that failed. An empty path means that no directory was made.
		path = d + "/m.mp3";
		// Piped: ten minutes of WAV would take 100 MB of disk for nothing.
		const std::string command = "sox -n -r 44100 -c 2 -b 16 -t wav - synth " + std::to_string(p_seconds) +
				" sine 220-880 sine 330 pinknoise gain -12 remix 1,3 2,3 2>/dev/null | lame --quiet -b 192 - " + path;
		if (system(command.c_str()) == 0) {
			bytes = read_file(path);
		}
	}
	~Mp3File() {
		if (!path.empty()) {
			// Cuts the path at its last slash, which leaves the temporary directory, and removes
			// it with its content.
			system(("rm -rf " + path.substr(0, path.rfind('/'))).c_str());
		}
	}
};

// The static is encoded on the first call, and its destructor deletes the directory when the
// process exits. The returned reference stays valid for the whole run.
const Mp3File &mp3_minute() {
	static Mp3File file(60);
	return file;
}

const Mp3File &mp3_ten_minutes() {
	static Mp3File file(600);
	return file;
}

// Reaches the protected _mix_internal() of a playback. A derived class may form a pointer to the
// member through its own name, and the pointer's type then belongs to the base, so it works on any
// resampled playback. The call is still virtual and lands in the decoder's own override. No
// MixAccess object is ever made.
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

	// Name tables first, then classes with bases ahead of derived ones, then the driver as
	// singleton, and only then the server, whose init() comes last.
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
		ClassDB::register_class<AudioStreamMP3>();
		ClassDB::register_virtual_class<AudioStreamPlaybackMP3>();
		settings = new_object<ProjectSettings>();
		driver.set_singleton();
		server = new_object<AudioServer>();
		server->init();
	}
};

// One engine for the whole process, built by the first bench that calls this. The reference
// benches don't need it.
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
	// Handing over the data happens once, outside the loop; creating and starting a playback is
	// part of every iteration, like the reference's open call.
	stream->set_data(pool_of(file));
	AudioFrame buffer[256];
	int64_t frames = 0;
	for (auto _ : state) {
		Ref<AudioStreamPlayback> playback = stream->instance_playback();
		playback->start(0.0f);
		AudioStreamPlaybackResampled *resampled = Object::cast_to<AudioStreamPlaybackResampled>(playback.ptr());
		// The playback's own end stops the loop, so the stream must not be set to loop here.
		while (playback->is_playing()) {
			MixAccess::pull(resampled, buffer, 256);
			// Counts full blocks, including a last one that is only partly filled. A minute is
			// 2,646,000 frames, or 10,335.94 blocks, so 10,336 blocks would show as 2,646,016
			// frames.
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
	// 512 floats are 256 stereo frames, the same step as the playback's.
	float buffer[512];
	int64_t frames = 0;
	for (auto _ : state) {
		int error = 0;
		stb_vorbis *v = stb_vorbis_open_memory(file.data(), int(file.size()), &error, nullptr);
		int got;
		// The last argument counts floats, while the return value counts frames per channel; 0
		// marks the end of the data.
		while ((got = stb_vorbis_get_samples_float_interleaved(v, 2, buffer, 512)) > 0) {
			frames += got;
		}
		stb_vorbis_close(v);
		benchmark::DoNotOptimize(buffer[0]);
	}
	state.counters["frames"] = benchmark::Counter(double(frames) / double(state.iterations()));
}
BENCHMARK(BM_VorbisReferenceStbLoop)->Unit(benchmark::kMillisecond);

void BM_Mp3Playback(benchmark::State &state) {
	engine();
	const std::vector<uint8_t> &file = mp3_minute().bytes;
	if (file.empty()) {
		state.SkipWithError("sox or lame failed");
		return;
	}
	Ref<AudioStreamMP3> stream;
	stream.create_new();
	stream->set_data(pool_of(file));
	AudioFrame buffer[256];
	int64_t frames = 0;
	for (auto _ : state) {
		Ref<AudioStreamPlayback> playback = stream->instance_playback();
		playback->start(0.0f);
		AudioStreamPlaybackResampled *resampled = Object::cast_to<AudioStreamPlaybackResampled>(playback.ptr());
		while (playback->is_playing()) {
			// Same block size and same end condition as the Vorbis bench, so the two playbacks can
			// be compared with each other as well.
			MixAccess::pull(resampled, buffer, 256);
			frames += 256;
		}
		benchmark::DoNotOptimize(buffer[0]);
	}
	state.counters["frames"] = benchmark::Counter(double(frames) / double(state.iterations()));
}
BENCHMARK(BM_Mp3Playback)->Unit(benchmark::kMillisecond);

// A handle giving 32-bit float at 44.1 kHz stereo.
mpg123_handle *float_handle() {
	mpg123_init();
	mpg123_handle *handle = mpg123_new(nullptr, nullptr);
	mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_FORCE_FLOAT, 0.0);
	// Clears the set of output formats the library may choose from, so the one allowed next is the
	// only one left. Without this it could pick another rate or channel count to suit the file.
	// The caller owns the handle and must delete it.
	mpg123_format_none(handle);
	mpg123_format(handle, 44100, MPG123_STEREO, MPG123_ENC_FLOAT_32);
	return handle;
}

void BM_Mp3ReferenceMpg123(benchmark::State &state) {
	const std::vector<uint8_t> &file = mp3_minute().bytes;
	if (file.empty()) {
		state.SkipWithError("sox or lame failed");
		return;
	}
	int64_t frames = 0;
	for (auto _ : state) {
		mpg123_handle *handle = float_handle();
		mpg123_open_feed(handle);
		// The whole file goes in at once from memory, so no disk access is timed, just as with the
		// playback.
		mpg123_feed(handle, file.data(), file.size());
		off_t number = 0;
		unsigned char *audio = nullptr;
		size_t bytes = 0;
		int result;
		// MPG123_NEW_FORMAT only announces the format and must not end the loop. Once the input is
		// used up the library asks for more, which is neither of the two codes, and decoding
		// stops.
		while ((result = mpg123_decode_frame(handle, &number, &audio, &bytes)) == MPG123_OK || result == MPG123_NEW_FORMAT) {
			// A stereo frame of floats is 8 bytes.
			frames += int64_t(bytes / (2 * sizeof(float)));
			benchmark::DoNotOptimize(audio);
		}
		mpg123_delete(handle);
	}
	state.counters["frames"] = benchmark::Counter(double(frames) / double(state.iterations()));
}
BENCHMARK(BM_Mp3ReferenceMpg123)->Unit(benchmark::kMillisecond);

// The seek targets, spread over the ten minutes by a fixed sequence.
std::vector<float> seek_targets() {
	std::vector<float> out;
	uint32_t x = 12345;
	for (int i = 0; i < 1000; i++) {
		// Unsigned arithmetic wraps modulo 2^32 by definition, so the sequence is the same on
		// every run and for both seek benches.
		x = x * 1664525u + 1013904223u;
		// The upper 24 bits fit a float exactly and give a fraction from 0 up to 1. Scaled by 599,
		// the targets stay about a second short of the end: x = 0x80000000 gives 0.5 and so 299.5
		// s.
		out.push_back(float(x >> 8) / float(1 << 24) * 599.0f);
	}
	return out;
}

void BM_Mp3Seeks(benchmark::State &state) {
	engine();
	const std::vector<uint8_t> &file = mp3_ten_minutes().bytes;
	if (file.empty()) {
		state.SkipWithError("sox or lame failed");
		return;
	}
	Ref<AudioStreamMP3> stream;
	stream.create_new();
	stream->set_data(pool_of(file));
	Ref<AudioStreamPlayback> playback = stream->instance_playback();
	// The index is built at the first seek, outside the measure.
	playback->start(1.0f);
	AudioStreamPlaybackResampled *resampled = Object::cast_to<AudioStreamPlaybackResampled>(playback.ptr());
	const std::vector<float> targets = seek_targets();
	AudioFrame buffer[256];
	for (auto _ : state) {
		for (float t : targets) {
			// The pull makes the seek do its work: a decoder that only noted the new position
			// would otherwise look free.
			playback->seek(t);
			MixAccess::pull(resampled, buffer, 256);
		}
		benchmark::DoNotOptimize(buffer[0]);
	}
	state.counters["seeks"] = benchmark::Counter(double(targets.size()));
}
BENCHMARK(BM_Mp3Seeks)->Unit(benchmark::kMillisecond);

void BM_Mp3SeeksReferenceMpg123(benchmark::State &state) {
	const Mp3File &file = mp3_ten_minutes();
	if (file.bytes.empty()) {
		state.SkipWithError("sox or lame failed");
		return;
	}
	mpg123_handle *handle = float_handle();
	// Reads from the path, not from memory, which is why Mp3File keeps its file on disk.
	mpg123_open(handle, file.path.c_str());
	// Its full frame index, outside the measure.
	mpg123_scan(handle);
	const std::vector<float> targets = seek_targets();
	float buffer[512];
	for (auto _ : state) {
		for (float t : targets) {
			// mpg123 seeks by frame, so 299.5 s becomes 13,207,950.
			mpg123_seek(handle, off_t(t * 44100.0f), SEEK_SET);
			size_t done = 0;
			// The size is in bytes: 2,048 bytes are 256 stereo float frames, as much as one pull
			// above.
			mpg123_read(handle, reinterpret_cast<unsigned char *>(buffer), sizeof(buffer), &done);
		}
		benchmark::DoNotOptimize(buffer[0]);
	}
	mpg123_delete(handle);
	state.counters["seeks"] = benchmark::Counter(double(targets.size()));
}
BENCHMARK(BM_Mp3SeeksReferenceMpg123)->Unit(benchmark::kMillisecond);

} // namespace
