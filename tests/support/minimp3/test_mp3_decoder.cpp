// The MP3 frame decoder's headers and synchronisation: the header rules by table, frames
// found after garbage, steady decoding across headers that may differ, what breaks it,
// free format, and frame counts of lame's files against mpg123's.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/minimp3/mp3_decoder.h"

namespace {

std::vector<uint8_t> read_file(const std::string &p_path) {
	std::ifstream in(p_path, std::ios::binary);
	return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string fixture_path(const char *p_name) {
	return std::string(ZARVO_AUDIO_STREAM_FIXTURES) + "/" + p_name;
}

// A frame of the given header, its length from the header (or p_free_length), its body
// zeros.
void append_frame(std::vector<uint8_t> &r_bytes, const uint8_t (&p_header)[4], int p_free_length = 0) {
	const int length = mp3_frame_length(p_header, p_free_length) + mp3_frame_padding(p_header);
	const size_t at = r_bytes.size();
	r_bytes.resize(at + size_t(length), 0);
	memcpy(r_bytes.data() + at, p_header, 4);
}

std::vector<uint8_t> frames(const uint8_t (&p_header)[4], int p_count) {
	std::vector<uint8_t> bytes;
	for (int i = 0; i < p_count; i++) {
		append_frame(bytes, p_header);
	}
	return bytes;
}

const uint8_t MPEG1_L3[4] = { 0xFF, 0xFB, 0x90, 0x64 }; // 128 kbit/s, 44.1 kHz, joint stereo

TEST(Mp3FrameHeaders, RulesByTable) {
	const struct {
		uint8_t header[4];
		bool valid;
		int rate, bitrate, samples, length, padding;
	} cases[] = {
		{ { 0xFF, 0xFB, 0x90, 0x64 }, true, 44100, 128, 1152, 417, 0 },
		{ { 0xFF, 0xFA, 0x92, 0x64 }, true, 44100, 128, 1152, 417, 1 }, // CRC, padding
		{ { 0xFF, 0xFB, 0x94, 0xC0 }, true, 48000, 128, 1152, 384, 0 },
		{ { 0xFF, 0xFB, 0xE8, 0x00 }, true, 32000, 320, 1152, 1440, 0 },
		{ { 0xFF, 0xF3, 0x44, 0xC0 }, true, 24000, 32, 576, 96, 0 }, // MPEG-2
		{ { 0xFF, 0xF3, 0x80, 0x00 }, true, 22050, 64, 576, 208, 0 },
		{ { 0xFF, 0xE3, 0x18, 0xC0 }, true, 8000, 8, 576, 72, 0 }, // MPEG-2.5
		{ { 0xFF, 0xE3, 0x14, 0xC0 }, true, 12000, 8, 576, 48, 0 },
		{ { 0xFF, 0xFF, 0x92, 0x00 }, true, 44100, 288, 384, 312, 4 }, // Layer I
		{ { 0xFF, 0xFD, 0x90, 0x00 }, true, 44100, 160, 1152, 522, 0 }, // Layer II
		{ { 0xFF, 0xF5, 0x90, 0x00 }, true, 22050, 80, 1152, 522, 0 }, // MPEG-2 Layer II
		{ { 0xFF, 0xE5, 0x90, 0x00 }, false, 0, 0, 0, 0, 0 }, // MPEG-2.5 has Layer III only
		{ { 0xFF, 0xF9, 0x90, 0x00 }, false, 0, 0, 0, 0, 0 }, // layer code 0
		{ { 0xFF, 0xFB, 0xF0, 0x00 }, false, 0, 0, 0, 0, 0 }, // bit rate index 15
		{ { 0xFF, 0xFB, 0x9C, 0x00 }, false, 0, 0, 0, 0, 0 }, // sample rate index 3
		{ { 0xFE, 0xFB, 0x90, 0x00 }, false, 0, 0, 0, 0, 0 },
		{ { 0xFF, 0xEB, 0x90, 0x00 }, false, 0, 0, 0, 0, 0 }, // the reserved version
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(testing::Message() << std::hex << int(c.header[1]) << " " << int(c.header[2]));
		EXPECT_EQ(mp3_header_is_valid(c.header), c.valid);
		if (!c.valid) {
			continue;
		}
		EXPECT_EQ(mp3_sample_rate(c.header), c.rate);
		EXPECT_EQ(mp3_bitrate(c.header), c.bitrate);
		EXPECT_EQ(mp3_frame_sample_count(c.header), c.samples);
		EXPECT_EQ(mp3_frame_length(c.header, 0), c.length);
		EXPECT_EQ(mp3_frame_padding(c.header), c.padding);
	}
	const uint8_t free_format[4] = { 0xFF, 0xFB, 0x00, 0x00 };
	EXPECT_EQ(mp3_bitrate(free_format), 0);
	EXPECT_EQ(mp3_frame_length(free_format, 0), 0);
	EXPECT_EQ(mp3_frame_length(free_format, 777), 777);

	// Protection, bit rate, padding and mode may differ; version, layer, rate may not.
	const uint8_t same[][4] = { { 0xFF, 0xFA, 0x90, 0x64 }, { 0xFF, 0xFB, 0xA2, 0xC0 } };
	const uint8_t other[][4] = { { 0xFF, 0xF3, 0x90, 0x64 }, { 0xFF, 0xFD, 0x90, 0x64 }, { 0xFF, 0xFB, 0x94, 0x64 },
		{ 0xFF, 0xFB, 0x00, 0x64 } };
	for (const auto &h : same) {
		EXPECT_TRUE(mp3_headers_match(MPEG1_L3, h));
	}
	for (const auto &h : other) {
		EXPECT_FALSE(mp3_headers_match(MPEG1_L3, h));
	}
}

TEST(Mp3FrameSync, FindsFramesAfterGarbageAndAcceptsALoneFrame) {
	Mp3Decoder decoder;
	memset(&decoder, 0, sizeof(decoder));
	Mp3FrameInfo info;

	std::vector<uint8_t> one = frames(MPEG1_L3, 1);
	EXPECT_EQ(decode_mp3_frame(&decoder, one.data(), int(one.size()), nullptr, &info), 1152);
	EXPECT_EQ(info.consumed_bytes, 417);
	EXPECT_EQ(info.skipped_bytes, 0);
	EXPECT_EQ(decoder.last_header[0], 0xFF);

	// Garbage, a false header among it, then frames.
	std::vector<uint8_t> bytes(37, 0x11);
	bytes[5] = 0xFF;
	bytes[6] = 0xFB;
	bytes[7] = 0x90;
	const std::vector<uint8_t> tail = frames(MPEG1_L3, 12);
	bytes.insert(bytes.end(), tail.begin(), tail.end());
	reset_mp3_decoder(&decoder);
	EXPECT_EQ(decode_mp3_frame(&decoder, bytes.data(), int(bytes.size()), nullptr, &info), 1152);
	EXPECT_EQ(info.skipped_bytes, 37);
	EXPECT_EQ(info.consumed_bytes, 37 + 417);
	EXPECT_EQ(info.sample_rate, 44100);
	EXPECT_EQ(info.channel_count, 2);
	EXPECT_EQ(info.layer, 3);
	EXPECT_EQ(info.bitrate, 128);

	// Only garbage: all of it may go.
	std::vector<uint8_t> junk(300, 0xFF);
	reset_mp3_decoder(&decoder);
	EXPECT_EQ(decode_mp3_frame(&decoder, junk.data(), int(junk.size()), nullptr, &info), 0);
	EXPECT_EQ(info.consumed_bytes, 300);
	int length = -1;
	int32_t free_length = 0;
	EXPECT_EQ(find_mp3_frame(junk.data(), 3, &free_length, &length), 3);
	EXPECT_EQ(length, 0);
}

// Steady decoding keeps sync across headers that differ in protection, bit rate or
// padding; a frame whose follower has another sample rate is passed over.
TEST(Mp3FrameSync, KeepsSyncAcrossCompatibleHeadersOnly) {
	const uint8_t variants[][4] = { { 0xFF, 0xFB, 0x90, 0x64 }, { 0xFF, 0xFA, 0x90, 0x64 }, { 0xFF, 0xFB, 0xA0, 0xC0 },
		{ 0xFF, 0xFB, 0x92, 0x64 } };
	std::vector<uint8_t> bytes;
	for (int i = 0; i < 16; i++) {
		append_frame(bytes, variants[i % 4]);
	}
	Mp3Decoder decoder;
	memset(&decoder, 0, sizeof(decoder));
	decoder.reservoir_bytes = 77; // cleared by the first synchronisation only
	int at = 0;
	for (int i = 0; i < 16; i++) {
		Mp3FrameInfo info;
		ASSERT_EQ(decode_mp3_frame(&decoder, bytes.data() + at, int(bytes.size()) - at, nullptr, &info), 1152) << i;
		ASSERT_EQ(info.skipped_bytes, 0) << i;
		ASSERT_EQ(info.consumed_bytes, mp3_frame_length(variants[i % 4], 0) + mp3_frame_padding(variants[i % 4])) << i;
		if (i == 0) {
			decoder.reservoir_bytes = 5;
		}
		ASSERT_EQ(decoder.reservoir_bytes, 5) << i; // the fast path keeps the state
		at += info.consumed_bytes;
	}

	const uint8_t at_48k[4] = { 0xFF, 0xFB, 0x94, 0x64 };
	std::vector<uint8_t> changed = frames(MPEG1_L3, 1);
	const std::vector<uint8_t> rest = frames(at_48k, 4);
	changed.insert(changed.end(), rest.begin(), rest.end());
	int length = 0;
	int32_t free_length = 0;
	EXPECT_EQ(find_mp3_frame(changed.data(), int(changed.size()), &free_length, &length), 417);
	EXPECT_EQ(length, 384);

	// Fewer than 5 bytes never take the fast path: the state is dropped.
	Mp3FrameInfo info;
	EXPECT_EQ(decode_mp3_frame(&decoder, bytes.data(), 4, nullptr, &info), 0);
	EXPECT_EQ(info.consumed_bytes, 4);
	EXPECT_NE(decoder.last_header[0], 0xFF);
}

// Layers I and II are measured and decode to nothing.
TEST(Mp3FrameSync, MeasuresLayersOneAndTwoWithoutSamples) {
	const uint8_t layer1[4] = { 0xFF, 0xFF, 0x92, 0x00 };
	const uint8_t layer2[4] = { 0xFF, 0xFD, 0x90, 0xC0 };
	for (const auto *h : { &layer1, &layer2 }) {
		const std::vector<uint8_t> bytes = frames(*h, 3);
		Mp3Decoder decoder;
		memset(&decoder, 0, sizeof(decoder));
		Mp3FrameInfo info;
		float pcm[MP3_MAX_FRAME_SAMPLES];
		EXPECT_EQ(decode_mp3_frame(&decoder, bytes.data(), int(bytes.size()), pcm, &info), 0);
		EXPECT_EQ(info.consumed_bytes, int(bytes.size() / 3));
		EXPECT_EQ(info.layer, (*h)[1] == 0xFF ? 1 : 2);
		reset_mp3_decoder(&decoder);
		EXPECT_EQ(decode_mp3_frame(&decoder, bytes.data(), int(bytes.size()), nullptr, &info), (*h)[1] == 0xFF ? 384 : 1152);
	}
}

// A free-format stream: the first frame's length is found by searching ahead, and later
// frames reuse it.
TEST(Mp3FrameSync, FindsAndKeepsTheFreeFormatLength) {
	const uint8_t free_header[4] = { 0xFF, 0xFB, 0x00, 0xC4 };
	std::vector<uint8_t> bytes;
	for (int i = 0; i < 6; i++) {
		append_frame(bytes, free_header, 1000);
	}
	Mp3Decoder decoder;
	memset(&decoder, 0, sizeof(decoder));
	int at = 0;
	for (int i = 0; i < 6; i++) {
		Mp3FrameInfo info;
		ASSERT_EQ(decode_mp3_frame(&decoder, bytes.data() + at, int(bytes.size()) - at, nullptr, &info), 1152) << i;
		ASSERT_EQ(info.consumed_bytes, 1000) << i;
		ASSERT_EQ(info.bitrate, 0);
		ASSERT_EQ(decoder.free_format_length, 1000) << i;
		at += 1000;
	}
	// Frames 2400 bytes apart are past the search.
	std::vector<uint8_t> far;
	for (int i = 0; i < 4; i++) {
		append_frame(far, free_header, 2400);
	}
	int length = 0;
	int32_t free_length = 0;
	EXPECT_EQ(find_mp3_frame(far.data(), int(far.size()), &free_length, &length), int(far.size()));
	EXPECT_EQ(free_length, 0);
}

// lame's files: every frame found, with its rate and channels, as many as mpg123 counts
// and lame's Info frame (a valid frame that carries no audio) where its frames have
// room for one.
TEST(Mp3FrameSync, CountsTheFramesMpg123Decodes) {
	const struct {
		const char *name;
		int rate, channels;
	} cases[] = { { "sine_mono_1s.mp3", 44100, 1 }, { "sine_stereo_22k.mp3", 22050, 2 }, { "sine_mono_8k.mp3", 8000, 1 },
		{ "freeformat.mp3", 44100, 1 } };
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		const std::vector<uint8_t> bytes = read_file(fixture_path(c.name));
		ASSERT_FALSE(bytes.empty());
		Mp3Decoder decoder;
		memset(&decoder, 0, sizeof(decoder));
		int at = 0;
		int count = 0;
		while (at < int(bytes.size())) {
			Mp3FrameInfo info;
			const int samples = decode_mp3_frame(&decoder, bytes.data() + at, int(bytes.size()) - at, nullptr, &info);
			if (info.consumed_bytes == 0) {
				break;
			}
			at += info.consumed_bytes;
			if (samples) {
				ASSERT_EQ(info.sample_rate, c.rate);
				ASSERT_EQ(info.channel_count, c.channels);
				count++;
			}
		}
		std::string out;
		FILE *pipe = popen(("mpg123 -t -v '" + fixture_path(c.name) + "' 2>&1").c_str(), "r");
		ASSERT_NE(pipe, nullptr);
		char chunk[4096];
		size_t got;
		while ((got = fread(chunk, 1, sizeof(chunk), pipe)) > 0) {
			out.append(chunk, got);
		}
		pclose(pipe);
		// Its progress lines read "> done+left"; the first gives the total.
		const size_t mark = out.find("> ");
		ASSERT_NE(mark, std::string::npos) << out;
		int done = -1, left = -1;
		ASSERT_EQ(sscanf(out.c_str() + mark, "> %d+%d", &done, &left), 2) << out;
		const int first_frame = mp3_frame_length(bytes.data(), decoder.free_format_length);
		const std::string head(bytes.begin(), bytes.begin() + first_frame);
		const bool has_info = head.find("Info") != std::string::npos || head.find("Xing") != std::string::npos;
		EXPECT_EQ(count, done + left + (has_info ? 1 : 0));
	}
}

} // namespace
