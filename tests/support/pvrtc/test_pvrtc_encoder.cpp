#include <gtest/gtest.h>

#include <vector>

#include "support/pvrtc/pvrtc_encoder.h"

namespace {

uint32_t word_at(const std::vector<uint8_t> &p_blocks, size_t p_offset) {
	return uint32_t(p_blocks[p_offset]) | (uint32_t(p_blocks[p_offset + 1]) << 8) | (uint32_t(p_blocks[p_offset + 2]) << 16) |
			(uint32_t(p_blocks[p_offset + 3]) << 24);
}

void set_pixel(pvrtc::BgraBitmap &p_bitmap, int p_x, int p_y, uint8_t p_r, uint8_t p_g, uint8_t p_b, uint8_t p_a) {
	uint8_t *p = p_bitmap.pixels + (size_t(p_y) * p_bitmap.width + p_x) * 4;
	p[0] = p_b;
	p[1] = p_g;
	p[2] = p_r;
	p[3] = p_a;
}

TEST(PVRTCEncoder, ColoursRoundTheMinimaDownAndTheMaximaUp) {
	struct Case {
		uint8_t lo_a, hi_a;
		uint32_t expected_word;
	} cases[] = {
		// Opaque A (5, 5, 4 bits) and opaque B (5, 5, 5 bits): red 100 -> 12, 200 -> 25;
		// green 10 -> 1, 20 -> 3; blue 50 -> 2, 60 -> 8.
		{ 255, 255, 0x8000 | (12 << 10) | (1 << 5) | (2 << 1) | 0x80000000u | (25u << 26) | (3u << 21) | (8u << 16) },
		// Alpha 254 leaves A translucent (3, 4, 4, 3 bits: alpha 6, red 5, green 0, blue 1);
		// a maximum of 219 still makes B opaque.
		{ 254, 219, (6 << 12) | (5 << 8) | (0 << 4) | (1 << 1) | 0x80000000u | (25u << 26) | (3u << 21) | (8u << 16) },
		// Below 219 B is translucent too: alpha 6, red 12, green 2, blue 4.
		{ 100, 218, (2 << 12) | (5 << 8) | (0 << 4) | (1 << 1) | (6u << 28) | (12u << 24) | (2u << 20) | (4u << 16) },
	};
	for (const Case &c : cases) {
		pvrtc::BgraBitmap bitmap(4, 4);
		for (int i = 0; i < 16; i++) {
			set_pixel(bitmap, i % 4, i / 4, 150, 15, 55, uint8_t((c.lo_a + c.hi_a) / 2));
		}
		set_pixel(bitmap, 0, 0, 100, 10, 50, c.lo_a);
		set_pixel(bitmap, 3, 3, 200, 20, 60, c.hi_a);
		std::vector<uint8_t> blocks(8);
		pvrtc::encode_rgba4(bitmap, blocks.data());
		EXPECT_EQ(word_at(blocks, 4), c.expected_word) << int(c.lo_a) << " " << int(c.hi_a);
	}
}

TEST(PVRTCEncoder, BlocksAreTwiddledAndModulationFollowsThePixel) {
	// An 8 x 8 bitmap: black everywhere but the top right block, which is white.
	pvrtc::BgraBitmap bitmap(8, 8);
	for (int y = 0; y < 8; y++) {
		for (int x = 0; x < 8; x++) {
			const uint8_t v = (x >= 4 && y < 4) ? 255 : 0;
			set_pixel(bitmap, x, y, v, v, v, 255);
		}
	}
	std::vector<uint8_t> blocks(32);
	pvrtc::encode_rgba4(bitmap, blocks.data());
	// Block (x 1, y 0) is at index 2 (x in the odd bits).
	EXPECT_EQ(word_at(blocks, 2 * 8 + 4), 0xfffffffeu);
	for (int index : { 0, 1, 3 }) {
		EXPECT_EQ(word_at(blocks, size_t(index) * 8 + 4), 0x80008000u) << index;
		// Flat blocks: A and B are equal, every modulation value 0.
		EXPECT_EQ(word_at(blocks, size_t(index) * 8), 0u) << index;
	}

	// A block from black to white: each pixel's value tells where it lies between the two.
	pvrtc::BgraBitmap ramp(4, 4);
	const uint8_t levels[4] = { 0, 60, 140, 255 };
	for (int y = 0; y < 4; y++) {
		for (int x = 0; x < 4; x++) {
			set_pixel(ramp, x, y, levels[x], levels[x], levels[x], 255);
		}
	}
	std::vector<uint8_t> ramp_block(8);
	pvrtc::encode_rgba4(ramp, ramp_block.data());
	const uint32_t modulation = word_at(ramp_block, 0);
	for (int y = 0; y < 4; y++) {
		for (int x = 0; x < 4; x++) {
			EXPECT_EQ((modulation >> (2 * (4 * y + x))) & 3, uint32_t(x)) << x << "," << y;
		}
	}
}

} // namespace
