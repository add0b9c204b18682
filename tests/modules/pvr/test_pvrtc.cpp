#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/class_db.h"
#include "core/image.h"
#include "modules/pvr/pvrtc.h"
#include "tests/test_utils.h"

namespace {

// Blocks whose modulation and colour words are the same everywhere.
std::vector<uint8_t> uniform_blocks(int p_count, uint32_t p_modulation, uint32_t p_colour) {
	std::vector<uint8_t> data;
	for (int i = 0; i < p_count; i++) {
		for (uint32_t word : { p_modulation, p_colour }) {
			for (int k = 0; k < 4; k++) {
				data.push_back(uint8_t(word >> (8 * k)));
			}
		}
	}
	return data;
}

std::vector<uint8_t> decode(const std::vector<uint8_t> &p_data, bool p_2bit, int p_width, int p_height) {
	std::vector<uint8_t> pixels(size_t(p_width) * p_height * 4, 0xcd);
	pvrtc_decode_blocks(p_data.data(), p_data.size(), p_2bit, p_width, p_height, pixels.data());
	return pixels;
}

// Colour A opaque black, colour B opaque white.
const uint32_t BLACK_TO_WHITE = 0xffff8000;
const uint32_t ALL_WHITE = 0xfffffffe;

TEST(PVRTCTwiddle, InterleavesUpToTheSmallerSideAndAppendsTheRest) {
	struct Case {
		uint32_t height, width, y, x, expected;
	} cases[] = {
		{ 4, 4, 1, 2, 9 },
		{ 8, 8, 3, 5, 39 },
		{ 2, 8, 1, 5, 11 },
		{ 8, 2, 5, 1, 11 },
		{ 1, 1, 0, 0, 0 },
		// Sides of 2^30 and 2^31: 30 bits interleaved fill the word; the longer side's
		// bit 30 has no room and is not shifted past it.
		{ 0x40000000u, 0x80000000u, 0, 0x40000000u, 0 },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(twiddle_uv(c.height, c.width, c.y, c.x), c.expected) << c.height << "x" << c.width << " " << c.y << "," << c.x;
	}
	struct Refusal {
		uint32_t height, width, y, x;
		const char *condition;
	} refusals[] = {
		{ 4, 4, 4, 0, "Condition \"p_y >= p_height\" is true. Returned: 0" },
		{ 4, 4, 0, 4, "Condition \"p_x >= p_width\" is true. Returned: 0" },
		{ 3, 4, 1, 1, "Condition \"!is_po2(p_height)\" is true. Returned: 0" },
		{ 4, 6, 0, 0, "Condition \"!is_po2(p_width)\" is true. Returned: 0" },
	};
	for (const Refusal &r : refusals) {
		ReportCapture capture;
		EXPECT_EQ(twiddle_uv(r.height, r.width, r.y, r.x), 0u);
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, r.condition);
		EXPECT_EQ(capture.last().function, "twiddle_uv");
	}
}

TEST(PVRTCInterpolate, WeightsAndWidening) {
	const int full[4] = { 31, 31, 31, 15 };
	const int zero[4] = { 0, 0, 0, 0 };
	for (bool two_bit : { false, true }) {
		for (int y = 0; y < 4; y++) {
			for (int x = 0; x < 8; x++) {
				int result[4] = {};
				interpolate_colors(full, full, full, full, two_bit, x, y, result);
				EXPECT_EQ(result[0], 255);
				EXPECT_EQ(result[3], 255);
			}
		}
	}
	int result[4] = {};
	interpolate_colors(zero, zero, full, full, false, 0, 2, result);
	EXPECT_EQ(std::vector<int>(result, result + 4), std::vector<int>({ 0, 0, 0, 0 }));
	interpolate_colors(zero, zero, full, full, false, 0, 1, result);
	EXPECT_EQ(std::vector<int>(result, result + 4), std::vector<int>({ 191, 191, 191, 191 }));

	// Out of range colours are reported and leave the partial result.
	const int wide[4] = { 100, 0, 0, 0 };
	ReportCapture capture;
	interpolate_colors(wide, wide, wide, wide, false, 0, 0, result);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Condition \"r_result[k] >= 256\" is true.");
	EXPECT_EQ(capture.last().function, "interpolate_colors");
	EXPECT_EQ(result[0], 800);
}

TEST(PVRTCDecode, ColoursModesAndEdges) {
	// Every colour bit set: white whatever the modulation.
	std::vector<uint8_t> white = decode(uniform_blocks(16, 0x1b2c3d4e, ALL_WHITE), false, 16, 16);
	EXPECT_EQ(white, std::vector<uint8_t>(16 * 16 * 4, 255));

	// Punch-through: values of 2 give weight 4 and no alpha.
	std::vector<uint8_t> punched = decode(uniform_blocks(4, 0xaaaaaaaa, BLACK_TO_WHITE | 1), false, 8, 8);
	for (int i = 0; i < 64; i++) {
		EXPECT_EQ(std::vector<uint8_t>(punched.begin() + i * 4, punched.begin() + i * 4 + 4), std::vector<uint8_t>({ 127, 127, 127, 0 }));
	}

	// Left blocks black, right blocks white: the neighbourhood comes from the clamped
	// position, the weights from the pixel's own, and the right edge keeps the last block.
	std::vector<uint8_t> split;
	for (int i = 0; i < 4; i++) {
		// Twiddled: blocks 0 and 1 are the left column, 2 and 3 the right one.
		const std::vector<uint8_t> block = uniform_blocks(1, 0, i < 2 ? 0x80008000 : 0xfffffffe);
		split.insert(split.end(), block.begin(), block.end());
	}
	std::vector<uint8_t> split_pixels = decode(split, false, 8, 8);
	const int expected_row[8] = { 127, 191, 0, 63, 127, 191, 255, 255 };
	for (int y = 0; y < 8; y++) {
		for (int x = 0; x < 8; x++) {
			EXPECT_EQ(split_pixels[(y * 8 + x) * 4], expected_row[x]) << x << "," << y;
		}
	}

	// Two bits per pixel: 16 x 8 is 2 x 2 blocks of 8 x 4. In mode 1 the pixels that hold
	// no value take the mean of their four neighbours.
	EXPECT_EQ(decode(uniform_blocks(4, 0xffffffff, BLACK_TO_WHITE), true, 16, 8), std::vector<uint8_t>(16 * 8 * 4, 255));
	EXPECT_EQ(decode(uniform_blocks(4, 0xffffffff, BLACK_TO_WHITE | 1), true, 16, 8), std::vector<uint8_t>(16 * 8 * 4, 255));
	std::vector<uint8_t> dark = decode(uniform_blocks(4, 0, BLACK_TO_WHITE), true, 16, 8);
	for (int i = 0; i < 16 * 8; i++) {
		EXPECT_EQ(dark[i * 4], 0);
		EXPECT_EQ(dark[i * 4 + 3], 255);
	}
}

// Images under 2 x 2 blocks decode from a zero-padded copy of their data, never past it.
TEST(PVRTCDecode, SmallImagesReadOnlyTheirData) {
	const std::vector<uint8_t> one_block = uniform_blocks(1, 0x55555555, BLACK_TO_WHITE);
	std::vector<uint8_t> padded = one_block;
	padded.resize(32, 0);
	EXPECT_EQ(decode(one_block, false, 4, 4), decode(padded, false, 4, 4));
	const std::vector<uint8_t> two_blocks = uniform_blocks(2, 0x55555555, BLACK_TO_WHITE);
	padded = two_blocks;
	padded.resize(32, 0);
	EXPECT_EQ(decode(two_blocks, true, 8, 8), decode(padded, true, 8, 8));
	EXPECT_EQ(decode(std::vector<uint8_t>(), false, 1, 1), decode(std::vector<uint8_t>(32, 0), false, 1, 1));

	// 11 pixels wide is 2 blocks, but the last pixels' neighbourhood starts at a third,
	// past the array: the index function refuses it and the first block stands in.
	{
		ReportCapture capture;
		std::vector<uint8_t> blocks = uniform_blocks(4, 0, 0x80008000);
		const std::vector<uint8_t> white = uniform_blocks(1, 0, ALL_WHITE);
		std::copy(white.begin(), white.end(), blocks.begin());
		const std::vector<uint8_t> pixels = decode(blocks, false, 11, 8);
		EXPECT_TRUE(capture.has_condition("Condition \"p_x >= p_width\" is true. Returned: 0"));
		// Row 2 takes the top blocks alone, and x 10 the left one of its pair alone: the
		// stand-in, white, where its neighbour at x 9 is black.
		EXPECT_EQ(pixels[(2 * 11 + 10) * 4], 255);
		EXPECT_EQ(pixels[(2 * 11 + 9) * 4], 0);
	}

	// Block counts that are no powers of two read the first block, reported once.
	ReportCapture capture;
	const std::vector<uint8_t> odd = decode(uniform_blocks(9, 0, ALL_WHITE), false, 12, 12);
	EXPECT_EQ(odd, std::vector<uint8_t>(12 * 12 * 4, 255));
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Condition \"!is_po2(p_height)\" is true. Returned: 0");
}

TEST(PVRTCDecompress, TheHookMakesRgba8AndRebuildsMipmaps) {
	ClassDB::register_class<Image>();
	Ref<Image> dxt;
	dxt.create_new();
	dxt->create(4, 4, false, Image::FORMAT_DXT1);
	{
		ReportCapture capture;
		_pvrtc_decompress(dxt.ptr());
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition,
				"Condition \"p_img->get_format() != Image::FORMAT_PVRTC2 && p_img->get_format() != Image::FORMAT_PVRTC2A && "
				"p_img->get_format() != Image::FORMAT_PVRTC4 && p_img->get_format() != Image::FORMAT_PVRTC4A\" is true.");
		EXPECT_EQ(capture.last().function, "_pvrtc_decompress");
	}
	EXPECT_EQ(dxt->get_format(), Image::FORMAT_DXT1);

	int levels = 0;
	const int size = Image::data_size_with_mipmaps(8, 8, Image::FORMAT_PVRTC4, levels, -1);
	const std::vector<uint8_t> blocks = uniform_blocks(size / 8, 0, ALL_WHITE);
	PoolVector<uint8_t> data;
	data.resize(size);
	{
		PoolVector<uint8_t>::Write w = data.write();
		memcpy(w.ptr(), blocks.data(), size_t(size));
	}
	Ref<Image> pvrtc;
	pvrtc.create_new();
	pvrtc->create(8, 8, true, Image::FORMAT_PVRTC4, data);
	ASSERT_FALSE(pvrtc->is_empty());
	Image::_image_decompress_pvrtc_func = _pvrtc_decompress;
	ASSERT_EQ(pvrtc->decompress(), OK);
	EXPECT_EQ(pvrtc->get_format(), Image::FORMAT_RGBA8);
	EXPECT_EQ(pvrtc->get_width(), 8);
	EXPECT_TRUE(pvrtc->has_mipmaps());
	const PoolVector<uint8_t> out = pvrtc->get_data();
	EXPECT_EQ(out.size(), Image::data_size_with_mipmaps(8, 8, Image::FORMAT_RGBA8, levels, -1));
	PoolVector<uint8_t>::Read r = out.read();
	for (int i = 0; i < out.size(); i++) {
		ASSERT_EQ(r[i], 255) << i;
	}
}

} // namespace
