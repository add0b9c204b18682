#ifndef ZARVO_MP3_TEST_FILES_H
#define ZARVO_MP3_TEST_FILES_H

// The MP3 files the MP3 tests decode, made once per test run by lame from sox's tones
// into a folder of their own that is removed at exit, and mpg123 as the oracle of what
// they decode to.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace mp3_test_files {

inline std::string shell_output(const std::string &p_command, bool *r_ok = nullptr) {
	std::string out;
	FILE *pipe = popen(p_command.c_str(), "r");
	if (!pipe) {
		if (r_ok) {
			*r_ok = false;
		}
		return out;
	}
	char chunk[65536];
	size_t got;
	while ((got = fread(chunk, 1, sizeof(chunk), pipe)) > 0) {
		out.append(chunk, got);
	}
	const int status = pclose(pipe);
	if (r_ok) {
		*r_ok = status == 0;
	}
	return out;
}

class Folder {
public:
	std::string path;
	bool made = false;
	Folder() {
		char name[] = "/tmp/zarvo_mp3_XXXXXX";
		if (!mkdtemp(name)) {
			return;
		}
		path = name;
		bool ok = false;
		shell_output("sh '" + std::string(ZARVO_AUDIO_STREAM_FIXTURES) + "/make_mp3_test_files.sh' '" + path + "' 2>&1", &ok);
		made = ok;
	}
	~Folder() {
		if (!path.empty()) {
			shell_output("rm -rf '" + path + "'");
		}
	}
};

// The path of a made file ("mono_1s.mp3", "stereo_22k.mp3", "mono_8k.mp3",
// "free_format.mp3", "mono_no_info.mp3", "loud.mp3"); a failed test when the tools could not make them.
inline std::string path(const std::string &p_name) {
	static Folder folder;
	EXPECT_TRUE(folder.made) << "sox and lame could not make the MP3 test files";
	return folder.path + "/" + p_name;
}

inline std::vector<uint8_t> bytes(const std::string &p_name) {
	std::ifstream in(path(p_name), std::ios::binary);
	return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// mpg123's gapless decode of a file, as floats, interleaved.
inline std::vector<float> mpg123_decode(const std::string &p_file) {
	bool ok = false;
	const std::string raw = shell_output("mpg123 -q -e f32 -s '" + p_file + "'", &ok);
	EXPECT_TRUE(ok) << p_file;
	std::vector<float> out(raw.size() / sizeof(float));
	memcpy(out.data(), raw.data(), out.size() * sizeof(float));
	return out;
}

// The frames mpg123 counts in a file: its progress lines read "> done+left".
inline int mpg123_frame_count(const std::string &p_file) {
	const std::string out = shell_output("mpg123 -t -v '" + p_file + "' 2>&1");
	const size_t mark = out.find("> ");
	int done = -1;
	int left = -1;
	if (mark == std::string::npos || sscanf(out.c_str() + mark, "> %d+%d", &done, &left) != 2) {
		ADD_FAILURE() << out;
		return -1;
	}
	return done + left;
}

// The file with an ID3v2 tag in front and, behind, an APEv2 tag, a "TAG+" block and an
// ID3v1 tag. The two large tags hold copies of the file's last frame, which a scan that
// did not skip them would take for audio; the small ones start with its header.
inline std::vector<uint8_t> with_tags(const std::vector<uint8_t> &p_file, size_t p_frame_size) {
	const std::vector<uint8_t> frame(p_file.end() - long(p_frame_size), p_file.end());
	auto frames = [&](size_t p_count) {
		std::vector<uint8_t> out;
		for (size_t i = 0; i < p_count; i++) {
			out.insert(out.end(), frame.begin(), frame.end());
		}
		return out;
	};
	const std::vector<uint8_t> id3_body = frames(3);
	const uint32_t id3_size = uint32_t(id3_body.size());
	std::vector<uint8_t> out = { 'I', 'D', '3', 3, 0, 0, uint8_t(id3_size >> 21 & 0x7F), uint8_t(id3_size >> 14 & 0x7F),
		uint8_t(id3_size >> 7 & 0x7F), uint8_t(id3_size & 0x7F) };
	out.insert(out.end(), id3_body.begin(), id3_body.end());
	out.insert(out.end(), p_file.begin(), p_file.end());

	const std::vector<uint8_t> items = frames(3);
	std::vector<uint8_t> ape(32, 0);
	memcpy(ape.data(), "APETAGEX", 8);
	ape.insert(ape.end(), items.begin(), items.end());
	std::vector<uint8_t> footer(32, 0);
	memcpy(footer.data(), "APETAGEX", 8);
	// The footer's size counts the items and the footer, not the header.
	const uint32_t ape_size = uint32_t(items.size() + 32);
	memcpy(footer.data() + 12, &ape_size, 4);
	ape.insert(ape.end(), footer.begin(), footer.end());
	out.insert(out.end(), ape.begin(), ape.end());

	std::vector<uint8_t> tag_plus(227, 0);
	memcpy(tag_plus.data(), "TAG+", 4);
	memcpy(tag_plus.data() + 4, frame.data(), 4);
	out.insert(out.end(), tag_plus.begin(), tag_plus.end());
	std::vector<uint8_t> tag(128, 0);
	memcpy(tag.data(), "TAG", 3);
	memcpy(tag.data() + 3, frame.data(), 4);
	out.insert(out.end(), tag.begin(), tag.end());
	return out;
}

} // namespace mp3_test_files

#endif // ZARVO_MP3_TEST_FILES_H
