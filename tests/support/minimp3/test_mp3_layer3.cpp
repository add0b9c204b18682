// Layer III side information and the bit reservoir, on frames written bit by bit: what
// makes a frame unusable (and costs sync), what MPEG-1 and MPEG-2 read, and the main data
// a frame takes from the reservoir and leaves in it.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "support/minimp3/mp3_layer3.h"

namespace {

class BitWriter {
public:
	std::vector<uint8_t> bytes;
	int bits = 0;
	void put(uint32_t p_value, int p_count) {
		for (int i = p_count - 1; i >= 0; i--) {
			if (bits % 8 == 0) {
				bytes.push_back(0);
			}
			bytes.back() |= uint8_t(((p_value >> i) & 1) << (7 - bits % 8));
			bits++;
		}
	}
};

struct Granule {
	int part2_3_length = 100;
	int big_values = 10;
	int block_type = -1; // -1: no window switching
	int mixed = 0;
	int scalefac_compress = 3;
};

// A frame with the given header, main_data_begin and granules; its body after the side
// information is filled with p_fill.
std::vector<uint8_t> layer3_frame(const uint8_t (&p_header)[4], int p_main_data_begin, const std::vector<Granule> &p_granules,
		uint32_t p_private = 0, uint8_t p_fill = 0xA5) {
	const bool mpeg1 = p_header[1] & 0x08;
	const bool mono = (p_header[3] & 0xC0) == 0xC0;
	BitWriter w;
	for (int i = 0; i < 4; i++) {
		w.put(p_header[i], 8);
	}
	if (mpeg1) {
		w.put(uint32_t(p_main_data_begin), 9);
		w.put(p_private, mono ? 5 : 3);
		w.put(0xF, 4); // every scale factor group shared with granule 0
		if (!mono) {
			w.put(0xF, 4);
		}
	} else {
		w.put(uint32_t(p_main_data_begin), 8);
		w.put(p_private, mono ? 1 : 2);
	}
	for (const Granule &g : p_granules) {
		w.put(uint32_t(g.part2_3_length), 12);
		w.put(uint32_t(g.big_values), 9);
		w.put(150, 8);
		w.put(uint32_t(g.scalefac_compress), mpeg1 ? 4 : 9);
		if (g.block_type >= 0) {
			w.put(1, 1);
			w.put(uint32_t(g.block_type), 2);
			w.put(uint32_t(g.mixed), 1);
			w.put(1, 5);
			w.put(2, 5);
			w.put(5, 9); // subblock gains
		} else {
			w.put(0, 1);
			w.put(1, 5);
			w.put(2, 5);
			w.put(3, 5);
			w.put(6, 4);
			w.put(2, 3);
		}
		if (mpeg1) {
			w.put(1, 1);
		}
		w.put(0, 2);
	}
	const int length = mp3_frame_length(p_header, 0) + mp3_frame_padding(p_header);
	std::vector<uint8_t> frame = w.bytes;
	frame.resize(size_t(length), p_fill);
	return frame;
}

const uint8_t MPEG1_MONO[4] = { 0xFF, 0xFB, 0x90, 0xC4 }; // 128 kbit/s, 44.1 kHz, 417 bytes
const uint8_t MPEG1_STEREO[4] = { 0xFF, 0xFB, 0x90, 0x04 };
const uint8_t MPEG2_MONO[4] = { 0xFF, 0xF3, 0x80, 0xC4 }; // 64 kbit/s, 22.05 kHz, 208 bytes

bool parse(const std::vector<uint8_t> &p_frame, Mp3SideInfo &r_side) {
	Mp3BitReader bits;
	mp3_bits_init(&bits, p_frame.data() + 4, int(p_frame.size()) - 4);
	return parse_mp3_side_info(p_frame.data(), &bits, &r_side);
}

// Decodes p_frame on its own after p_decoder's state; the frame follows itself so that
// the steady path takes it.
int feed(Mp3Decoder &p_decoder, const std::vector<uint8_t> &p_frame) {
	std::vector<uint8_t> two = p_frame;
	two.insert(two.end(), p_frame.begin(), p_frame.begin() + 4);
	Mp3FrameInfo info;
	float pcm[MP3_MAX_FRAME_SAMPLES];
	return decode_mp3_frame(&p_decoder, two.data(), int(two.size()), pcm, &info);
}

TEST(Mp3SideInfo, UnusableFramesCostSync) {
	const struct {
		const char *what;
		std::vector<Granule> granules;
		int main_data_begin;
		bool usable;
	} cases[] = {
		{ "big_values 288", { { 100, 288 }, { 100, 10 } }, 0, true },
		{ "big_values 289", { { 100, 289 }, { 100, 10 } }, 0, false },
		{ "window switching, type 0", { { 100, 10, 0 }, { 100, 10 } }, 0, false },
		{ "start and short blocks", { { 100, 10, 1 }, { 100, 10, 2 } }, 0, true },
		// 396 bytes of main data in the frame, 3168 bits.
		{ "part 2/3 filling the frame", { { 1584, 10 }, { 1584, 10 } }, 0, true },
		{ "part 2/3 past the frame", { { 1584, 10 }, { 1585, 10 } }, 0, false },
		{ "part 2/3 reaching into the reservoir", { { 1584, 10 }, { 1585, 10 } }, 1, true },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		const std::vector<uint8_t> frame = layer3_frame(MPEG1_MONO, c.main_data_begin, c.granules);
		Mp3SideInfo side;
		EXPECT_EQ(parse(frame, side), c.usable);

		Mp3Decoder decoder;
		memset(&decoder, 0, sizeof(decoder));
		feed(decoder, frame);
		EXPECT_EQ(decoder.last_header[0] == 0xFF, c.usable);
		if (!c.usable) {
			// Nothing of the frame went into the reservoir.
			EXPECT_EQ(decoder.reservoir_bytes, 0);
		}
	}
	// Side information cut off by the frame's end.
	std::vector<uint8_t> frame = layer3_frame(MPEG1_MONO, 0, { {}, {} });
	Mp3SideInfo side;
	Mp3BitReader bits;
	mp3_bits_init(&bits, frame.data() + 4, 10);
	EXPECT_FALSE(parse_mp3_side_info(frame.data(), &bits, &side));
}

TEST(Mp3SideInfo, ReadsWhatEachVersionCarries) {
	Mp3SideInfo side;
	Granule shortg;
	shortg.block_type = 2;
	Granule mixed;
	mixed.block_type = 2;
	mixed.mixed = 1;
	ASSERT_TRUE(parse(layer3_frame(MPEG1_STEREO, 37, { {}, shortg, {}, {} }), side));
	EXPECT_EQ(side.main_data_begin, 37);
	EXPECT_EQ(side.granules, 2);
	EXPECT_EQ(side.channels, 2);
	EXPECT_EQ(side.granule[0].long_band_count, 22);
	EXPECT_EQ(side.granule[0].region_band_counts[0], 6);
	EXPECT_EQ(side.granule[0].region_band_counts[1], 2);
	EXPECT_EQ(side.granule[0].region_band_counts[2], 255);
	EXPECT_EQ(side.granule[0].table_select[2], 3);
	EXPECT_EQ(side.granule[0].preflag, 1);
	EXPECT_EQ(side.granule[1].block_type, 2);
	EXPECT_EQ(side.granule[1].long_band_count, 0);
	EXPECT_EQ(side.granule[1].short_band_count, 39);
	EXPECT_EQ(side.granule[1].region_band_counts[0], 8);
	EXPECT_EQ(side.granule[1].subblock_gain[2], 5);
	// Granule 0 reads all its scale factors; a short block in granule 0 of channel 1
	// makes granule 1 of that channel read all of its own too.
	EXPECT_EQ(side.granule[0].scfsi, 0);
	EXPECT_EQ(side.granule[2].scfsi, 15);
	EXPECT_EQ(side.granule[3].scfsi, 0);

	// Private bits change nothing.
	Mp3SideInfo with_private;
	ASSERT_TRUE(parse(layer3_frame(MPEG1_STEREO, 37, { {}, shortg, {}, {} }, 7), with_private));
	EXPECT_EQ(memcmp(&side, &with_private, sizeof(side)), 0);

	// MPEG-2: one granule, 9-bit scalefac_compress, preflag from it, mixed blocks with 6
	// long bands.
	Granule big;
	big.scalefac_compress = 500;
	ASSERT_TRUE(parse(layer3_frame(MPEG2_MONO, 200, { big }), side));
	EXPECT_EQ(side.granules, 1);
	EXPECT_EQ(side.main_data_begin, 200);
	EXPECT_EQ(side.granule[0].scalefac_compress, 500);
	EXPECT_EQ(side.granule[0].preflag, 1);
	big.scalefac_compress = 499;
	ASSERT_TRUE(parse(layer3_frame(MPEG2_MONO, 0, { big }), side));
	EXPECT_EQ(side.granule[0].preflag, 0);
	ASSERT_TRUE(parse(layer3_frame(MPEG2_MONO, 0, { mixed }), side));
	EXPECT_EQ(side.granule[0].long_band_count, 6);
	EXPECT_EQ(side.granule[0].short_band_count, 30);
	EXPECT_EQ(side.granule[0].region_band_counts[0], 7);
}

// A frame that reaches back further than the reservoir holds still fills it; the next
// frame then takes what it reaches back for, and what its granules leave is kept, at most
// the last 511 bytes.
TEST(Mp3Reservoir, FillsFromEveryFrameAndKeepsWhatIsLeft) {
	Mp3Decoder decoder;
	memset(&decoder, 0, sizeof(decoder));
	// 417 - 4 - 17 = 396 bytes of main data in each frame.
	const std::vector<uint8_t> first = layer3_frame(MPEG1_MONO, 100, { { 800 }, { 800 } }, 0, 0x11);
	EXPECT_EQ(feed(decoder, first), 0);
	EXPECT_EQ(decoder.last_header[0], 0xFF);
	ASSERT_EQ(decoder.reservoir_bytes, 396);
	EXPECT_EQ(decoder.reservoir[0], 0x11);

	// Reaches back 100 bytes: 496 bytes of main data, 200 of them used by its granules.
	const std::vector<uint8_t> second = layer3_frame(MPEG1_MONO, 100, { { 800 }, { 801 } }, 0, 0x22);
	feed(decoder, second);
	ASSERT_EQ(decoder.reservoir_bytes, 496 - 201);
	EXPECT_EQ(decoder.reservoir[0], 0x22);

	// Nothing used: the reservoir keeps its last 511 bytes.
	const std::vector<uint8_t> third = layer3_frame(MPEG1_MONO, 295, { { 0 }, { 0 } }, 0, 0x33);
	feed(decoder, third);
	ASSERT_EQ(decoder.reservoir_bytes, 511);
	EXPECT_EQ(decoder.reservoir[510], 0x33);
	EXPECT_EQ(decoder.reservoir[510 - 396], 0x22);
}

} // namespace
