#ifndef ZARVO_AUDIO_STREAM_TEST_SUPPORT_H
#define ZARVO_AUDIO_STREAM_TEST_SUPPORT_H

// What the tests of the compressed audio streams share: their fixtures, the outside
// decoders run as oracles, a direct pull of a playback's frames at the stream's own rate,
// and the started server whose allocator holds the blocks.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/class_db.h"
#include "core/pool_arrays.h"
#include "servers/audio/audio_stream.h"
#include "tests/servers/audio/audio_test_support.h"

namespace audio_stream_test {

inline std::string fixture_path(const std::string &p_name) {
	return std::string(ZARVO_AUDIO_STREAM_FIXTURES) + "/" + p_name;
}

inline std::vector<uint8_t> read_file(const std::string &p_path) {
	std::ifstream in(p_path, std::ios::binary);
	return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline PoolVector<uint8_t> pool_of(const std::vector<uint8_t> &p_bytes) {
	PoolVector<uint8_t> out;
	out.resize(int(p_bytes.size()));
	PoolVector<uint8_t>::Write w = out.write();
	for (size_t i = 0; i < p_bytes.size(); i++) {
		w[int(i)] = p_bytes[i];
	}
	return out;
}

inline PoolVector<uint8_t> fixture(const std::string &p_name) {
	return pool_of(read_file(fixture_path(p_name)));
}

// The standard output of a shell command, and whether it exited with 0.
inline bool run_tool(const std::string &p_command, std::vector<uint8_t> &r_out) {
	r_out.clear();
	FILE *pipe = popen(p_command.c_str(), "r");
	if (!pipe) {
		return false;
	}
	char chunk[65536];
	size_t got;
	while ((got = fread(chunk, 1, sizeof(chunk), pipe)) > 0) {
		r_out.insert(r_out.end(), chunk, chunk + got);
	}
	return pclose(pipe) == 0;
}

// Reaches the protected per-frame step, as the resampling base calls it.
struct MixAccess : AudioStreamPlaybackResampled {
	static void pull(AudioStreamPlaybackResampled *p_playback, AudioFrame *p_buffer, int p_frames) {
		void (AudioStreamPlaybackResampled::*step)(AudioFrame *, int) = &MixAccess::_mix_internal;
		(p_playback->*step)(p_buffer, p_frames);
	}
	static float rate(AudioStreamPlaybackResampled *p_playback) {
		float (AudioStreamPlaybackResampled::*get)() = &MixAccess::get_stream_sampling_rate;
		return (p_playback->*get)();
	}
};

// p_frames frames of p_playback at the stream's rate, in blocks of p_block; silence once
// it stops, as the resampling base fills then.
inline std::vector<AudioFrame> pull_frames(const Ref<AudioStreamPlayback> &p_playback, int p_frames, int p_block = 256) {
	AudioStreamPlaybackResampled *resampled = Object::cast_to<AudioStreamPlaybackResampled>(p_playback.ptr());
	std::vector<AudioFrame> out(size_t(p_frames), AudioFrame(7, 7));
	for (int done = 0; done < p_frames; done += p_block) {
		const int n = p_frames - done < p_block ? p_frames - done : p_block;
		if (p_playback->is_playing()) {
			MixAccess::pull(resampled, out.data() + done, n);
		} else {
			for (int i = 0; i < n; i++) {
				out[size_t(done + i)] = AudioFrame(0, 0);
			}
		}
	}
	return out;
}

// Root mean square of the difference of two runs of samples.
inline double rms_difference(const float *p_a, const float *p_b, size_t p_count) {
	double sum = 0.0;
	for (size_t i = 0; i < p_count; i++) {
		const double d = double(p_a[i]) - double(p_b[i]);
		sum += d * d;
	}
	return p_count ? std::sqrt(sum / double(p_count)) : 0.0;
}

} // namespace audio_stream_test

// A started server on a manual driver, whose allocator the streams' blocks come from. It
// leaves the class defaults alone: other set-ups of this executable probed them before
// the first test counted its blocks.
class AudioStreamServerFixture : public ::testing::Test {
protected:
	ProjectSettings *settings = nullptr;
	ManualAudioDriver driver;
	AudioServer *server = nullptr;

	void SetUp() override {
		settings = new_object<ProjectSettings>();
		driver.set_singleton();
		server = new_object<AudioServer>();
		server->init();
	}

	void TearDown() override {
		server->finish();
		free_object(server);
		free_object(settings);
	}
};

#endif // ZARVO_AUDIO_STREAM_TEST_SUPPORT_H
