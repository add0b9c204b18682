// The MP3 buffer reader and its frame scan: trailing tags, the ID3v2 tag in front, the
// first frame's format, lame's files decoded gaplessly against mpg123, seeking, a format
// change, the reservoir after a jump, unclipped output and a file cut short.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "support/minimp3/mp3_layer3.h"
#include "support/minimp3/mp3_reader.h"
#include "tests/support/minimp3/mp3_test_files.h"

namespace {

using namespace mp3_test_files;

// A reader that releases itself; the structure is large, so it lives on the heap.
struct Reader {
	std::vector<uint8_t> bytes;
	Mp3StreamReader *r = new Mp3StreamReader();
	int opened = 0;
	explicit Reader(std::vector<uint8_t> p_bytes) :
			bytes(std::move(p_bytes)) {
		opened = open_mp3_reader(r, bytes.data(), bytes.size());
	}
	~Reader() {
		release_mp3_reader(r);
		delete r;
	}
	// Everything it hands out from where it is, a few samples at a time as a playback
	// asks.
	std::vector<float> read_all(int p_wanted) {
		std::vector<float> out;
		const float *samples = nullptr;
		int got;
		while ((got = read_mp3_samples(r, p_wanted, &samples)) > 0) {
			out.insert(out.end(), samples, samples + got);
		}
		return out;
	}
};

double rms_difference(const float *p_a, const float *p_b, size_t p_count) {
	double sum = 0.0;
	for (size_t i = 0; i < p_count; i++) {
		const double d = double(p_a[i]) - double(p_b[i]);
		sum += d * d;
	}
	return p_count ? std::sqrt(sum / double(p_count)) : 0.0;
}

const uint8_t MPEG1_LAYER2[4] = { 0xFF, 0xFD, 0x90, 0x04 }; // 160 kbit/s, 44.1 kHz
const int LAYER2_FRAME = 522;

std::vector<uint8_t> layer2_frames(int p_count) {
	std::vector<uint8_t> out;
	for (int i = 0; i < p_count; i++) {
		const size_t at = out.size();
		out.resize(at + LAYER2_FRAME, 0);
		memcpy(out.data() + at, MPEG1_LAYER2, 4);
	}
	return out;
}

TEST(Mp3TrailingTags, TrimsId3v1TagPlusAndApe) {
	auto buffer = [](size_t p_audio, const std::vector<std::pair<const char *, size_t>> &p_blocks) {
		std::vector<uint8_t> out(p_audio, 0x11);
		for (const auto &block : p_blocks) {
			const size_t at = out.size();
			out.resize(at + block.second, 0x22);
			memcpy(out.data() + at, block.first, strlen(block.first));
		}
		return out;
	};
	std::vector<uint8_t> ape_claims_too_much = buffer(40, { { "APETAGEX", 32 } });
	const uint32_t too_much = 1000;
	memcpy(ape_claims_too_much.data() + ape_claims_too_much.size() - 20, &too_much, 4);
	std::vector<uint8_t> ape = buffer(500, { { "APETAGEX", 32 } });
	const uint32_t items = 100;
	memcpy(ape.data() + ape.size() - 20, &items, 4);
	std::vector<uint8_t> ape_then_tags = ape;
	const std::vector<uint8_t> tags = buffer(0, { { "TAG+", 227 }, { "TAG", 128 } });
	ape_then_tags.insert(ape_then_tags.end(), tags.begin(), tags.end());
	const struct {
		const char *what;
		std::vector<uint8_t> bytes;
		uint64_t size;
	} cases[] = {
		{ "nothing", buffer(300, {}), 300 },
		{ "ID3v1", buffer(300, { { "TAG", 128 } }), 300 },
		{ "ID3v1 alone", buffer(0, { { "TAG", 128 } }), 0 },
		{ "TAG+ and ID3v1", buffer(300, { { "TAG+", 227 }, { "TAG", 128 } }), 300 },
		// 226 bytes before the ID3v1 tag: no room for "TAG+".
		{ "TAG+ cut", buffer(0, { { "AG+", 226 }, { "TAG", 128 } }), 226 },
		{ "APEv2 items and footer", ape, 500 + 32 - 100 - 32 },
		{ "APEv2 claiming more than there is", ape_claims_too_much, 40 },
		{ "APEv2 before TAG+ and ID3v1", ape_then_tags, 500 + 32 - 100 - 32 },
		{ "APETAGEX at 32 bytes only", buffer(0, { { "APETAGEX", 32 } }), 32 },
	};
	for (const auto &c : cases) {
		uint64_t size = c.bytes.size();
		trim_trailing_tags(c.bytes.data(), &size);
		EXPECT_EQ(size, c.size) << c.what;
	}
}

// An ID3v2 tag is skipped when its header is well formed; a size past the end skips
// everything; a header with a size byte of 0x80 or a low flag bit is no tag, and the
// frames are searched from the start.
TEST(Mp3FrameScan, SkipsOnlyWellFormedId3v2Tags) {
	auto tagged = [](uint8_t p_flags, uint8_t p_size_byte, int p_tag_frames) {
		const uint32_t size = uint32_t(p_tag_frames * LAYER2_FRAME);
		std::vector<uint8_t> out = { 'I', 'D', '3', 4, 0, p_flags, 0, uint8_t(size >> 14 & 0x7F), uint8_t(size >> 7 & 0x7F), uint8_t(size & 0x7F) };
		out[6] = p_size_byte;
		const std::vector<uint8_t> frames = layer2_frames(p_tag_frames + 3);
		out.insert(out.end(), frames.begin(), frames.end());
		return out;
	};
	const struct {
		const char *what;
		std::vector<uint8_t> bytes;
		uint64_t frames;
	} cases[] = {
		{ "a tag of two frames' bytes", tagged(0, 0, 2), 3 },
		{ "a tag claiming more than the buffer", tagged(0, 0x7F, 2), 0 },
		{ "a size byte of 0x80", tagged(0, 0x80, 2), 5 },
		{ "a low flag bit", tagged(0x01, 0, 2), 5 },
		{ "a footer flag", tagged(0x10, 0, 2), 3 },
	};
	for (const auto &c : cases) {
		Reader reader(c.bytes);
		EXPECT_EQ(reader.opened, 0) << c.what;
		// The footer flag adds 10 bytes to the tag: the first frame after it is then
		// found 10 bytes late, which the search passes over to the next.
		const uint64_t want = strcmp(c.what, "a footer flag") == 0 ? 2 : c.frames;
		EXPECT_EQ(reader.r->index_count, want) << c.what;
		EXPECT_EQ(reader.r->first_frame.layer, want ? 2 : 0) << c.what;
	}
}

// The first frame gives the stream's format: MPEG-2 at rate index 1 is 24 kHz.
TEST(Mp3FrameScan, FirstFrameGivesTheFormat) {
	const uint8_t header[4] = { 0xFF, 0xF3, 0x84, 0xC4 }; // MPEG-2 Layer III, 64 kbit/s, rate index 1, mono
	const int length = mp3_frame_length(header, 0);
	std::vector<uint8_t> bytes;
	for (int i = 0; i < 4; i++) {
		const size_t at = bytes.size();
		bytes.resize(at + size_t(length), 0);
		memcpy(bytes.data() + at, header, 4);
	}
	Reader reader(bytes);
	EXPECT_EQ(reader.r->first_frame.sample_rate, 24000);
	EXPECT_EQ(reader.r->first_frame.channel_count, 1);
	EXPECT_EQ(reader.r->first_frame.layer, 3);
	EXPECT_EQ(reader.r->index_count, 4u);
}

// lame's files decode to exactly the samples mpg123 gives, its Info frame's delay and
// padding trimmed; the index, built at the first seek, holds every frame mpg123 counts.
TEST(Mp3Reader, DecodesLameFilesGaplesslyAsMpg123) {
	const struct {
		const char *name;
		int channels;
		int rate;
		uint64_t total; // interleaved
		bool gapless;
	} cases[] = { { "mono_1s.mp3", 1, 44100, 44100, true }, { "stereo_22k.mp3", 2, 22050, 44100, true },
		{ "mono_8k.mp3", 1, 8000, 8000, true }, { "free_format.mp3", 1, 44100, 44100, true },
		{ "mono_no_info.mp3", 1, 44100, 40 * 1152, false } };
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		Reader reader(bytes(c.name));
		ASSERT_EQ(reader.opened, c.gapless ? MP3_READER_SCAN_ENDED : 0);
		EXPECT_EQ(reader.r->first_frame.channel_count, c.channels);
		EXPECT_EQ(reader.r->first_frame.sample_rate, c.rate);
		EXPECT_EQ(reader.r->total_samples, c.total);
		EXPECT_EQ(reader.r->has_vbr_header, c.gapless ? 1 : 0);
		ASSERT_EQ(seek_mp3_reader(reader.r, 0), 0);
		const std::vector<float> got = reader.read_all(c.channels);
		const std::vector<float> want = mpg123_decode(path(c.name));
		ASSERT_EQ(got.size(), c.total);
		ASSERT_EQ(want.size(), c.total);
		EXPECT_LT(rms_difference(got.data(), want.data(), got.size()), 1e-4);

		ASSERT_EQ(seek_mp3_reader(reader.r, 2), 0);
		EXPECT_EQ(reader.r->index_count, uint64_t(mpg123_frame_count(path(c.name))));
	}
}

// A seek lands on its sample, at 0.5 s, back at the start and on the last sample; past
// the end there is nothing; the reservoir is refilled from the frames before the target.
TEST(Mp3Reader, SeeksLandOnTheirSample) {
	for (const char *name : { "mono_1s.mp3", "stereo_22k.mp3", "mono_no_info.mp3" }) {
		SCOPED_TRACE(name);
		Reader reader(bytes(name));
		const int channels = reader.r->first_frame.channel_count;
		const std::vector<float> want = mpg123_decode(path(name));
		const uint64_t half = uint64_t(reader.r->first_frame.sample_rate / 2) * uint64_t(channels);
		for (uint64_t target : { half, uint64_t(0), half + 2 * uint64_t(channels), uint64_t(want.size()) - uint64_t(channels) }) {
			ASSERT_EQ(seek_mp3_reader(reader.r, target), 0);
			const std::vector<float> got = reader.read_all(channels);
			ASSERT_EQ(got.size(), want.size() - target) << target;
			EXPECT_LT(rms_difference(got.data(), want.data() + target, got.size()), 1e-4) << target;
		}
		ASSERT_EQ(seek_mp3_reader(reader.r, want.size() + 1000), 0);
		EXPECT_TRUE(reader.read_all(channels).empty());
	}
}

// A frame whose main data reach back before what the decoder has seen yields nothing but
// feeds the reservoir, and the next frame decodes in full.
TEST(Mp3Reader, FrameReachingBackPastTheReservoirYieldsNothing) {
	Reader reader(bytes("mono_no_info.mp3"));
	ASSERT_GT(reader.r->index_count, 20u);
	for (uint64_t i = 10; i + 1 < reader.r->index_count; i++) {
		const uint8_t *frame = reader.bytes.data() + reader.r->index[i].byte_offset;
		Mp3BitReader bits;
		mp3_bits_init(&bits, frame + 4, 413);
		Mp3SideInfo side;
		ASSERT_TRUE(parse_mp3_side_info(frame, &bits, &side));
		if (side.main_data_begin == 0) {
			continue;
		}
		reset_mp3_decoder(&reader.r->decoder);
		const int size = int(reader.bytes.size() - reader.r->index[i].byte_offset);
		Mp3FrameInfo info;
		EXPECT_EQ(decode_mp3_frame(&reader.r->decoder, frame, size, reader.r->decoded, &info), 0);
		EXPECT_EQ(reader.r->decoder.last_header[0], 0xFF);
		EXPECT_EQ(decode_mp3_frame(&reader.r->decoder, frame + info.consumed_bytes, size - info.consumed_bytes, reader.r->decoded, &info), 1152);
		return;
	}
	FAIL() << "no frame reaches back into the reservoir";
}

// MPEG-1 frames give 1152 samples per channel, MPEG-2 frames 576 (1152 floats of
// stereo); a source beyond full scale decodes beyond ±1.0.
TEST(Mp3Reader, FrameSizesAndUnclippedOutput) {
	const struct {
		const char *name;
		int samples;
		int channels;
	} cases[] = { { "mono_no_info.mp3", 1152, 1 }, { "stereo_22k.mp3", 576, 2 }, { "mono_8k.mp3", 576, 1 } };
	for (const auto &c : cases) {
		Reader reader(bytes(c.name));
		seek_mp3_reader(reader.r, 0);
		const float *samples = nullptr;
		ASSERT_GT(read_mp3_samples(reader.r, 1, &samples), 0) << c.name;
		EXPECT_EQ(reader.r->buffered, c.samples * c.channels) << c.name;
	}

	Reader loud(bytes("loud.mp3"));
	seek_mp3_reader(loud.r, 0);
	float peak = 0.0f;
	for (float v : loud.read_all(1)) {
		peak = std::max(peak, std::fabs(v));
	}
	EXPECT_GT(peak, 1.05f);
}

// A file that goes on at another rate stops with -5 where the rate changes (its last
// frame before the change, followed by no frame like it, is passed over by the sync); a
// seek clears the error.
TEST(Mp3Reader, FormatChangeStopsReading) {
	std::vector<uint8_t> joined = bytes("mono_no_info.mp3");
	const std::vector<uint8_t> other = bytes("mono_8k.mp3");
	joined.insert(joined.end(), other.begin(), other.end());
	Reader reader(joined);
	ASSERT_EQ(seek_mp3_reader(reader.r, 0), 0);
	EXPECT_EQ(reader.read_all(1).size(), 39u * 1152u);
	EXPECT_EQ(reader.r->read_error, MP3_READER_FORMAT_CHANGED);
	ASSERT_EQ(seek_mp3_reader(reader.r, 100), 0);
	EXPECT_EQ(reader.r->read_error, 0);
	EXPECT_EQ(reader.read_all(1).size(), 39u * 1152u - 100u);
}

// Cut in the middle, a gapless file gives what its whole frames hold and ends.
TEST(Mp3Reader, TruncatedFileEnds) {
	std::vector<uint8_t> whole = bytes("mono_1s.mp3");
	whole.resize(whole.size() / 2 + 100);
	Reader reader(whole);
	ASSERT_EQ(reader.r->exact_total, 44100u);
	ASSERT_EQ(seek_mp3_reader(reader.r, 0), 0);
	const std::vector<float> got = reader.read_all(1);
	EXPECT_GT(got.size(), 15000u);
	EXPECT_LT(got.size(), 30000u);
	const std::vector<float> want = mpg123_decode(path("mono_1s.mp3"));
	EXPECT_LT(rms_difference(got.data(), want.data(), got.size()), 1e-4);
	const float *samples = nullptr;
	EXPECT_EQ(read_mp3_samples(reader.r, 1, &samples), 0);
}

// The tags around a file change neither where its audio is nor what it decodes to.
TEST(Mp3Reader, TagsChangeNothing) {
	const std::vector<uint8_t> plain = bytes("mono_1s.mp3");
	Reader untagged(plain);
	seek_mp3_reader(untagged.r, 2);
	const uint64_t last = untagged.r->index[untagged.r->index_count - 1].byte_offset;
	Reader tagged(with_tags(plain, plain.size() - last));
	EXPECT_EQ(tagged.r->total_samples, 44100u);
	seek_mp3_reader(tagged.r, 2);
	EXPECT_EQ(tagged.r->index_count, untagged.r->index_count);
	seek_mp3_reader(untagged.r, 0);
	seek_mp3_reader(tagged.r, 0);
	const std::vector<float> want = untagged.read_all(1);
	const std::vector<float> got = tagged.read_all(1);
	ASSERT_EQ(got.size(), want.size());
	EXPECT_EQ(memcmp(got.data(), want.data(), got.size() * sizeof(float)), 0);
}

} // namespace
