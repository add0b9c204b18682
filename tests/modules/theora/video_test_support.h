#ifndef ZARVO_TESTS_VIDEO_TEST_SUPPORT_H
#define ZARVO_TESTS_VIDEO_TEST_SUPPORT_H

// Shared by the video stream tests: files made by ffmpeg and vpxenc in a scratch folder,
// their decodes by ffmpeg as oracles, a visual server on the dummy back end for the
// playbacks' textures, and a mix callback that records what it is offered.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "scene/resources/video_stream.h"
#include "support/yuv_to_rgba.h"
#include "tests/modules/audio_stream_test_support.h"
#include "tests/modules/dds/texture_file_test_support.h"

namespace video_test {

inline const std::string &scratch_dir() {
	static const std::string dir = [] {
		std::string d = testing::TempDir() + "/zarvo_video_" + std::to_string(getpid());
		std::string cmd = "mkdir -p '" + d + "'";
		EXPECT_EQ(system(cmd.c_str()), 0);
		return d;
	}();
	return dir;
}

// Removes the scratch folder once the tests of the process are done.
class ScratchCleanup : public ::testing::Environment {
public:
	void TearDown() override {
		const std::string cmd = "rm -rf '" + scratch_dir() + "'";
		EXPECT_EQ(system(cmd.c_str()), 0);
	}
};

inline const ::testing::Environment *const scratch_cleanup = ::testing::AddGlobalTestEnvironment(new ScratchCleanup);

// Runs a tool with its output silenced; true on exit status 0.
inline bool run_quiet(const std::string &p_command) {
	return system((p_command + " > /dev/null 2>&1").c_str()) == 0;
}

// A file in the scratch folder made once per process by the command, in which "OUT"
// stands for the file's path.
inline std::string made_file(const std::string &p_name, const std::string &p_command) {
	const std::string path = scratch_dir() + "/" + p_name;
	FILE *f = fopen(path.c_str(), "rb");
	if (f) {
		fclose(f);
		return path;
	}
	std::string cmd = p_command;
	for (size_t at = cmd.find("OUT"); at != std::string::npos; at = cmd.find("OUT", at + path.size())) {
		cmd.replace(at, 3, "'" + path + "'");
	}
	EXPECT_TRUE(run_quiet(cmd)) << cmd;
	return path;
}

// The first p_bytes bytes of a file, as a new file.
inline std::string truncated_copy(const std::string &p_path, const std::string &p_name, size_t p_bytes) {
	std::vector<uint8_t> bytes = audio_stream_test::read_file(p_path);
	bytes.resize(std::min(bytes.size(), p_bytes));
	const std::string path = scratch_dir() + "/" + p_name;
	FILE *f = fopen(path.c_str(), "wb");
	EXPECT_NE(f, nullptr);
	if (f) {
		fwrite(bytes.data(), 1, bytes.size(), f);
		fclose(f);
	}
	return path;
}

// ffmpeg's decode of the video track as planar 4:2:0 pictures (or another pixel format).
inline std::vector<uint8_t> ffmpeg_planes(const std::string &p_path, const char *p_pix_fmt = "yuv420p") {
	std::vector<uint8_t> out;
	EXPECT_TRUE(audio_stream_test::run_tool(
			std::string("ffmpeg -v error -i '") + p_path + "' -map 0:v:0 -f rawvideo -pix_fmt " + p_pix_fmt + " -", out));
	return out;
}

// ffmpeg's decode of audio track p_track as interleaved 32-bit floats, by the decoder
// named (ffmpeg's own without one).
inline std::vector<float> ffmpeg_audio(const std::string &p_path, int p_track, const char *p_decoder = nullptr) {
	std::vector<uint8_t> raw;
	const std::string decoder = p_decoder ? std::string(" -c:a ") + p_decoder : std::string();
	EXPECT_TRUE(audio_stream_test::run_tool(std::string("ffmpeg -v error") + decoder + " -i '" + p_path + "' -map 0:a:" + std::to_string(p_track) +
					" -f f32le -",
			raw));
	std::vector<float> out(raw.size() / 4);
	memcpy(out.data(), raw.data(), out.size() * 4);
	return out;
}

// RGBA of picture p_index of a 4:2:0 decode of p_width x p_height.
inline std::vector<uint8_t> rgba_of_420(const std::vector<uint8_t> &p_planes, int p_index, int p_width, int p_height) {
	const int cw = (p_width + 1) / 2, ch = (p_height + 1) / 2;
	const size_t frame = size_t(p_width) * p_height + size_t(2) * cw * ch;
	std::vector<uint8_t> out(size_t(p_width) * p_height * 4);
	if (p_planes.size() < frame * (p_index + 1)) {
		ADD_FAILURE() << "the decode has no picture " << p_index;
		return out;
	}
	const uint8_t *y = p_planes.data() + frame * p_index;
	const uint8_t *u = y + size_t(p_width) * p_height;
	const uint8_t *v = u + size_t(cw) * ch;
	yuv420_to_rgba8(out.data(), y, u, v, p_width, p_height, p_width, cw, p_width * 4);
	return out;
}

inline std::vector<uint8_t> texture_pixels(const Ref<Texture> &p_texture) {
	if (p_texture.is_null()) {
		return {};
	}
	Ref<Image> image = p_texture->get_data();
	if (image.is_null()) {
		return {};
	}
	return image_bytes(image);
}

// Records every offer; takes at most `room` frames in all (negative: everything).
struct AudioSink {
	std::vector<float> samples;
	std::vector<int> offers;
	int channels = 2;
	long room = -1;

	static int take(void *p_self, const float *p_data, int p_frames) {
		AudioSink *self = static_cast<AudioSink *>(p_self);
		self->offers.push_back(p_frames);
		int n = p_frames;
		if (self->room >= 0 && n > self->room) {
			n = int(self->room);
		}
		if (self->room >= 0) {
			self->room -= n;
		}
		self->samples.insert(self->samples.end(), p_data, p_data + size_t(n) * self->channels);
		return n;
	}
};

// Plays to the end with steps of p_delta seconds, at most p_steps of them; the steps taken.
inline int play_through(const Ref<VideoStreamPlayback> &p_playback, float p_delta, int p_steps) {
	int steps = 0;
	while (p_playback->is_playing() && steps < p_steps) {
		p_playback->update(p_delta);
		steps++;
	}
	return steps;
}

class VideoTest : public TextureFileTest {
protected:
	static void SetUpTestSuite() {
		TextureFileTest::SetUpTestSuite();
		if (!ClassDB::class_exists("VideoStream")) {
			ClassDB::register_virtual_class<VideoStream>();
			ClassDB::register_virtual_class<VideoStreamPlayback>();
		}
	}
};

} // namespace video_test

#endif // ZARVO_TESTS_VIDEO_TEST_SUPPORT_H
