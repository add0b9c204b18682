/*
 * Compresses small generated images to PVRTC and checks size, format and block bytes, then decodes
 * them and compares the pixels with the source. The images come from a colour function called per
 * pixel, and the results are compared as plain byte vectors. The compression and decompression
 * hooks on Image are static, so the fixture must set them before a test calls compress() or
 * decompress().
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "core/class_db.h"
#include "core/image.h"
#include "modules/pvr/image_compress_pvrtc.h"
#include "modules/pvr/pvrtc.h"
#include "tests/test_utils.h"

namespace {

// Copies the bytes out, so the result stays as it was when the image is later compressed or
// decoded in place.
std::vector<uint8_t> bytes_of(const Ref<Image> &p_image) {
	const PoolVector<uint8_t> data = p_image->get_data();
	PoolVector<uint8_t>::Read r = data.read();
	return std::vector<uint8_t>(r.ptr(), r.ptr() + data.size());
}

// Builds an RGBA8 image without mipmaps from p_colour(x, y). The pixels are written between lock()
// and unlock().
template <class F>
Ref<Image> rgba_image(int p_width, int p_height, F p_colour) {
	Ref<Image> image;
	image.create_new();
	image->create(p_width, p_height, false, Image::FORMAT_RGBA8);
	image->lock();
	for (int y = 0; y < p_height; y++) {
		for (int x = 0; x < p_width; x++) {
			image->set_pixel(x, y, p_colour(x, y));
		}
	}
	image->unlock();
	return image;
}

Ref<Image> flat_image(int p_width, int p_height, const Color &p_colour) {
	return rgba_image(p_width, p_height, [&p_colour](int, int) { return p_colour; });
}

class ImageCompressPVRTCTest : public ::testing::Test {
protected:
	static void SetUpTestSuite() {
		ClassDB::register_class<Image>();
		// Both hooks get the 4-bit encoder, which is why a 2-bit request below ends up as
		// FORMAT_PVRTC4.
		Image::_image_compress_pvrtc2_func = compress_image_pvrtc4;
		Image::_image_compress_pvrtc4_func = compress_image_pvrtc4;
		Image::_image_decompress_pvrtc_func = _pvrtc_decompress;
	}
};

TEST_F(ImageCompressPVRTCTest, SizesAndFormats) {
	struct Case {
		const char *name;
		Ref<Image> image;
		Image::CompressMode mode;
		// The expected side of the square, power of two result: 100 x 50 grows to 128 x 128.
		int side;
		Image::Format format;
	} cases[] = {
		{ "100 x 50", flat_image(100, 50, Color(0.2f, 0.4f, 0.6f)), Image::COMPRESS_PVRTC4, 128, Image::FORMAT_PVRTC4 },
		{ "64 x 64", flat_image(64, 64, Color(0.2f, 0.4f, 0.6f)), Image::COMPRESS_PVRTC4, 64, Image::FORMAT_PVRTC4 },
		{ "with alpha", flat_image(16, 16, Color(0.2f, 0.4f, 0.6f, 0.5f)), Image::COMPRESS_PVRTC4, 16, Image::FORMAT_PVRTC4A },
		{ "2-bit request", flat_image(16, 16, Color(0.2f, 0.4f, 0.6f)), Image::COMPRESS_PVRTC2, 16, Image::FORMAT_PVRTC4 },
	};
	for (Case &c : cases) {
		ASSERT_EQ(c.image->compress(c.mode, Image::COMPRESS_SOURCE_GENERIC, 0.7f), OK) << c.name;
		EXPECT_EQ(c.image->get_format(), c.format) << c.name;
		EXPECT_EQ(c.image->get_width(), c.side) << c.name;
		EXPECT_EQ(c.image->get_height(), c.side) << c.name;
		// Four bits per pixel is half a byte: 128 * 128 / 2 = 8192 bytes.
		EXPECT_EQ(bytes_of(c.image).size(), size_t(c.side * c.side / 2)) << c.name;
	}

	// Already compressed data is left alone.
	Ref<Image> dxt;
	dxt.create_new();
	dxt->create(8, 8, false, Image::FORMAT_DXT1);
	compress_image_pvrtc4(dxt.ptr());
	EXPECT_EQ(dxt->get_format(), Image::FORMAT_DXT1);
}

TEST_F(ImageCompressPVRTCTest, FlatImagesRoundTrip) {
	for (const Color &colour : { Color(0, 0, 0), Color(1, 1, 1) }) {
		Ref<Image> image = flat_image(16, 16, colour);
		compress_image_pvrtc4(image.ptr());
		const std::vector<uint8_t> blocks = bytes_of(image);
		// A block is 8 bytes, the modulation word first and the colour word after it; 16 x 16
		// pixels make 16 blocks.
		for (size_t i = 0; i < blocks.size(); i += 8) {
			// No modulation, and colours A and B the same.
			EXPECT_EQ(std::vector<uint8_t>(blocks.begin() + i, blocks.begin() + i + 4), std::vector<uint8_t>(4, 0));
		}
		ASSERT_EQ(image->decompress(), OK);
		// Black and white must return exactly, as the ends of a 5-bit channel widen to exactly 0
		// and 255.
		EXPECT_EQ(bytes_of(image), bytes_of(flat_image(16, 16, colour)));
	}
	const Color colour(0.3f, 0.55f, 0.8f);
	Ref<Image> image = flat_image(32, 32, colour);
	const std::vector<uint8_t> source = bytes_of(image);
	compress_image_pvrtc4(image.ptr());
	ASSERT_EQ(image->decompress(), OK);
	const std::vector<uint8_t> decoded = bytes_of(image);
	ASSERT_EQ(decoded.size(), source.size());
	for (size_t i = 0; i < source.size(); i++) {
		// Colours in between are rounded to the block's coarser channels. Steps of a 5-bit channel
		// are about 255 / 31 = 8.2 apart, hence a tolerance and no exact match.
		EXPECT_LE(std::abs(int(decoded[i]) - int(source[i])), 8) << i;
	}
}

TEST_F(ImageCompressPVRTCTest, GradientsDecodeCloseToTheSource) {
	// Red grows along x, green along y and blue along the diagonal, so each channel changes in its
	// own direction.
	Ref<Image> image = rgba_image(64, 64, [](int x, int y) { return Color(float(x) / 63.0f, float(y) / 63.0f, float(x + y) / 126.0f); });
	const std::vector<uint8_t> source = bytes_of(image);
	compress_image_pvrtc4(image.ptr());
	ASSERT_EQ(image->decompress(), OK);
	const std::vector<uint8_t> decoded = bytes_of(image);
	ASSERT_EQ(decoded.size(), source.size());
	// The edges blend with the far side (the encoder wraps, the decoder clamps): the
	// inside is what must come back.
	double error = 0;
	int count = 0;
	// Leaves out a border of 4 pixels, one block wide, and averages over 56 * 56 * 3 = 9408
	// channel values; alpha is not counted.
	for (int y = 4; y < 60; y++) {
		for (int x = 4; x < 60; x++) {
			for (int c = 0; c < 3; c++) {
				error += std::abs(int(decoded[(y * 64 + x) * 4 + c]) - int(source[(y * 64 + x) * 4 + c]));
				count++;
			}
		}
	}
	EXPECT_LT(error / count, 6.0);
}

TEST_F(ImageCompressPVRTCTest, LevelsUnderOneBlockStayZero) {
	Ref<Image> image = flat_image(8, 8, Color(1, 1, 1));
	image->generate_mipmaps();
	compress_image_pvrtc4(image.ptr());
	ASSERT_EQ(image->get_format(), Image::FORMAT_PVRTC4);
	EXPECT_TRUE(image->has_mipmaps());
	// 8 x 8, 4 x 4, 2 x 2, 1 x 1: 32, 8, 8 and 8 bytes.
	const std::vector<uint8_t> blocks = bytes_of(image);
	ASSERT_EQ(blocks.size(), 56u);
	// The 4 x 4 level starts at byte 32, after the four blocks of the 8 x 8 level, so bytes 36 to
	// 39 are its colour word, 0xfffffffe in little-endian order.
	EXPECT_EQ(std::vector<uint8_t>(blocks.begin() + 36, blocks.begin() + 40), std::vector<uint8_t>({ 0xfe, 0xff, 0xff, 0xff }));
	// The 2 x 2 and 1 x 1 levels still take a whole block each, 16 bytes in all, but are smaller
	// than the 4 x 4 pixels a block covers and stay zero.
	EXPECT_EQ(std::vector<uint8_t>(blocks.begin() + 40, blocks.end()), std::vector<uint8_t>(16, 0));
}

} // namespace
