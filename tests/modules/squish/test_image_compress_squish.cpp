/*
 * Compresses small generated images through the squish module and compares the results with direct
 * libsquish calls or known pixels. The tests follow the path of an image: its channels and source
 * choose a block format, the quality chooses the fit, each mipmap level becomes its own run of
 * blocks, and decompression brings back RGBA8. Compression and decompression change the image in
 * place, so the tests use bytes_of() to keep the bytes they need from before each step. The suite
 * set-up registers the classes and the module before the first test runs.
 */
#include <gtest/gtest.h>

#include <squish.h>
#include <vector>

#include "core/class_db.h"
#include "core/image.h"
#include "modules/squish/image_compress_squish.h"
#include "tests/test_utils.h"

namespace {

// Returns a separate copy, which stays as it is when the image is compressed later. The Read
// object has to live until the copy is made, because r.ptr() points into the data it holds.
std::vector<uint8_t> bytes_of(const Ref<Image> &p_image) {
	const PoolVector<uint8_t> data = p_image->get_data();
	PoolVector<uint8_t>::Read r = data.read();
	return std::vector<uint8_t>(r.ptr(), r.ptr() + data.size());
}

// An RGBA8 image whose pixel (x, y) is p_colour(x, y).
template <class F>
Ref<Image> rgba_image(int p_width, int p_height, bool p_mipmaps, F p_colour) {
	// Pixels are written between lock() and unlock(), and the mipmaps are generated last because
	// the smaller levels are derived from the finished base level.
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
	if (p_mipmaps) {
		image->generate_mipmaps();
	}
	return image;
}

// In a 4 x 4 image the values run from 0 to 3 * 17 + 3 * 40 = 171 and no two pixels are equal, so
// a block has real differences for the fits to approximate.
Ref<Image> grey_image(int p_width, int p_height, bool p_mipmaps = false) {
	return rgba_image(p_width, p_height, p_mipmaps, [](int x, int y) {
		const float v = float(x * 17 + y * 40) / 255.0f;
		return Color(v, v, v, 1.0f);
	});
}

class ImageCompressSquishTest : public ::testing::Test {
protected:
	static void SetUpTestSuite() {
		ClassDB::register_class<Image>();
		register_squish_types();
	}
};

// For a generic source the detected channels decide: one pixel with alpha is enough for DXT5, and
// red alone gives RGTC_R. The source can override them: the same red image becomes DXT1 as sRGB,
// and a grey one becomes RGTC_RG as a normal map.
TEST_F(ImageCompressSquishTest, TheChannelsChooseTheFormat) {
	struct Case {
		const char *name;
		Ref<Image> image;
		Image::CompressSource source;
		Image::Format expected;
	} cases[] = {
		{ "grey", grey_image(4, 4), Image::COMPRESS_SOURCE_GENERIC, Image::FORMAT_DXT1 },
		{ "grey with one half-transparent pixel", rgba_image(4, 4, false, [](int x, int y) { return Color(0.5f, 0.5f, 0.5f, x == 1 && y == 2 ? 0.5f : 1.0f); }), Image::COMPRESS_SOURCE_GENERIC, Image::FORMAT_DXT5 },
		{ "red", rgba_image(4, 4, false, [](int x, int) { return Color(float(x) / 4.0f, 0, 0); }), Image::COMPRESS_SOURCE_GENERIC, Image::FORMAT_RGTC_R },
		{ "red as sRGB", rgba_image(4, 4, false, [](int x, int) { return Color(float(x) / 4.0f, 0, 0); }), Image::COMPRESS_SOURCE_SRGB, Image::FORMAT_DXT1 },
		{ "red and green", rgba_image(4, 4, false, [](int x, int y) { return Color(float(x) / 4.0f, float(y) / 4.0f, 0); }), Image::COMPRESS_SOURCE_GENERIC, Image::FORMAT_RGTC_RG },
		{ "colours", rgba_image(4, 4, false, [](int x, int y) { return Color(0.2f, float(x) / 4.0f, float(y) / 4.0f); }), Image::COMPRESS_SOURCE_GENERIC, Image::FORMAT_DXT1 },
		{ "grey as a normal map", grey_image(4, 4), Image::COMPRESS_SOURCE_NORMAL, Image::FORMAT_RGTC_RG },
		// Layered textures take the class from the format: RGBA8 is RGBA.
		{ "grey, layered", grey_image(4, 4), COMPRESS_SOURCE_LAYERED, Image::FORMAT_DXT5 },
	};
	for (Case &c : cases) {
		ASSERT_EQ(c.image->compress(Image::COMPRESS_S3TC, c.source, 0.7f), OK) << c.name;
		EXPECT_EQ(c.image->get_format(), c.expected) << c.name;
		EXPECT_EQ(c.image->get_width(), 4) << c.name;
	}

	Ref<Image> l8;
	l8.create_new();
	l8->create(4, 4, false, Image::FORMAT_L8);
	// L8 has no alpha, so the layered source gives DXT1 here, where the opaque RGBA8 image above
	// gave DXT5.
	image_compress_squish(l8.ptr(), COMPRESS_SOURCE_LAYERED, 0.7f);
	EXPECT_EQ(l8->get_format(), Image::FORMAT_DXT1);

	// Formats that are not compressed pass through silently: format and bytes stay the same and
	// nothing is reported.
	for (Image::Format format : { Image::FORMAT_RGBAF, Image::FORMAT_RGBA4444 }) {
		Ref<Image> image;
		image.create_new();
		image->create(4, 4, false, format);
		const std::vector<uint8_t> before = bytes_of(image);
		ReportCapture capture;
		image_compress_squish(image.ptr(), Image::COMPRESS_SOURCE_GENERIC, 0.7f);
		EXPECT_EQ(image->get_format(), format);
		EXPECT_EQ(bytes_of(image), before);
		EXPECT_EQ(capture.count(), 0u);
	}
}

// The cases fix the bounds: 0.75 still belongs to the range fit, 0.8 gets the cluster fit, and
// values above 0.85 get the iterative one.
TEST_F(ImageCompressSquishTest, QualityChoosesTheFitAsLibsquishDoes) {
	const Ref<Image> source = grey_image(4, 4);
	const std::vector<uint8_t> pixels = bytes_of(source);
	struct Case {
		float quality;
		int fit;
	} cases[] = {
		{ 0.7f, squish::kColourRangeFit },
		{ 0.75f, squish::kColourRangeFit },
		{ 0.8f, squish::kColourClusterFit },
		// 0.85f is 0.85000002 and so above 0.85.
		{ 0.85f, squish::kColourIterativeClusterFit },
		{ 1.0f, squish::kColourIterativeClusterFit },
	};
	for (const Case &c : cases) {
		// A 4 x 4 image is one DXT1 block of 8 bytes.
		std::vector<uint8_t> expected(8);
		squish::CompressImage(pixels.data(), 4, 4, expected.data(), squish::kDxt1 | c.fit);
		// Each quality starts from a fresh duplicate, since compressing the source itself would
		// leave blocks instead of pixels for the next case.
		Ref<Image> image = source->duplicate();
		image_compress_squish(image.ptr(), Image::COMPRESS_SOURCE_GENERIC, c.quality);
		EXPECT_EQ(bytes_of(image), expected) << c.quality;
	}
	// The fits differ on this image, so the table above tells them apart.
	std::vector<uint8_t> range(8), iterative(8);
	squish::CompressImage(pixels.data(), 4, 4, range.data(), squish::kDxt1 | squish::kColourRangeFit);
	squish::CompressImage(pixels.data(), 4, 4, iterative.data(), squish::kDxt1 | squish::kColourIterativeClusterFit);
	EXPECT_NE(range, iterative);
}

TEST_F(ImageCompressSquishTest, EveryLevelIsCompressedAndDecompressed) {
	// Levels 6 x 6, 3 x 3 and 1 x 1: 4, 1 and 1 blocks.
	Ref<Image> six = grey_image(6, 6, true);
	image_compress_squish(six.ptr(), Image::COMPRESS_SOURCE_GENERIC, 0.7f);
	ASSERT_EQ(six->get_format(), Image::FORMAT_DXT1);
	EXPECT_TRUE(six->has_mipmaps());
	const std::vector<uint8_t> blocks = bytes_of(six);
	ASSERT_EQ(blocks.size(), 48u);
	// The first image now holds blocks, so the pixels come from a second, identical one.
	const std::vector<uint8_t> pixels = bytes_of(grey_image(6, 6, true));
	std::vector<uint8_t> expected(16);
	// The 3 x 3 level starts after 36 pixels, at byte 144, and the 1 x 1 level after 45, at byte
	// 180. Their blocks follow the four of the base level, at bytes 32 and 40. Reading from a
	// wrong level offset would change these last 16 bytes.
	squish::CompressImage(pixels.data() + 6 * 6 * 4, 3, 3, expected.data(), squish::kDxt1 | squish::kColourRangeFit);
	squish::CompressImage(pixels.data() + (36 + 9) * 4, 1, 1, expected.data() + 8, squish::kDxt1 | squish::kColourRangeFit);
	EXPECT_EQ(std::vector<uint8_t>(blocks.begin() + 32, blocks.end()), expected);

	// An 8 x 2 DXT1 chain: 8 x 2, 4 x 1, 2 x 1, 1 x 1.
	Ref<Image> flat = rgba_image(8, 2, true, [](int x, int) { return Color(float(x) / 8.0f, 0.5f, 0.25f); });
	const std::vector<uint8_t> flat_pixels = bytes_of(flat);
	image_compress_squish(flat.ptr(), Image::COMPRESS_SOURCE_GENERIC, 0.7f);
	ASSERT_EQ(flat->get_format(), Image::FORMAT_DXT1);
	// The blocks are saved before decompress() replaces them, because libsquish decodes the same
	// blocks below to give the expected pixels.
	const std::vector<uint8_t> flat_blocks = bytes_of(flat);
	ASSERT_EQ(flat->decompress(), OK);
	EXPECT_EQ(flat->get_format(), Image::FORMAT_RGBA8);
	EXPECT_TRUE(flat->has_mipmaps());
	const std::vector<uint8_t> decoded = bytes_of(flat);
	ASSERT_EQ(decoded.size(), flat_pixels.size());
	// Block offsets, pixel offsets and pixel counts of the levels.
	const int offsets[4][3] = { { 0, 0, 8 * 2 }, { 16, 16, 4 }, { 24, 20, 2 }, { 32, 22, 1 } };
	const int sides[4][2] = { { 8, 2 }, { 4, 1 }, { 2, 1 }, { 1, 1 } };
	for (int level = 0; level < 4; level++) {
		// A level smaller than 4 x 4 still takes a whole block, so block and pixel offsets grow
		// apart. Level 1 has its block at byte 16 and its 4 pixels at bytes 64 to 79 of the
		// decoded data; level 2 has its block at byte 24 and its pixels from byte 80.
		std::vector<uint8_t> expected_level(size_t(offsets[level][2]) * 4);
		squish::DecompressImage(expected_level.data(), sides[level][0], sides[level][1], flat_blocks.data() + offsets[level][0], squish::kDxt1);
		EXPECT_EQ(std::vector<uint8_t>(decoded.begin() + offsets[level][1] * 4, decoded.begin() + (offsets[level][1] + offsets[level][2]) * 4), expected_level) << level;
	}

	// Sides of 5 and 3 are not multiples of 4; the size must come back unpadded, with the mipmaps
	// kept.
	Ref<Image> rg = rgba_image(5, 3, true, [](int x, int y) { return Color(float(x) / 5.0f, float(y) / 3.0f, 0); });
	image_compress_squish(rg.ptr(), Image::COMPRESS_SOURCE_GENERIC, 0.7f);
	ASSERT_EQ(rg->get_format(), Image::FORMAT_RGTC_RG);
	image_decompress_squish(rg.ptr());
	EXPECT_EQ(rg->get_format(), Image::FORMAT_RGBA8);
	EXPECT_EQ(rg->get_width(), 5);
	EXPECT_EQ(rg->get_height(), 3);
	EXPECT_TRUE(rg->has_mipmaps());

	// The channels come back where they were: libsquish's own BC4 and BC5 decoding reads
	// the blocks as DXT colour.
	for (int channels : { 1, 2 }) {
		// One solid colour lets the 8-bit end values of an RGTC block hold 100 and 30 exactly, so
		// the comparison needs no tolerance. Channels that the format does not store come back as
		// 0, and alpha as 255.
		Ref<Image> image = rgba_image(6, 5, false, [channels](int, int) { return Color(100.0f / 255.0f, channels == 2 ? 30.0f / 255.0f : 0.0f, 0); });
		image_compress_squish(image.ptr(), Image::COMPRESS_SOURCE_GENERIC, 0.7f);
		ASSERT_EQ(image->get_format(), channels == 1 ? Image::FORMAT_RGTC_R : Image::FORMAT_RGTC_RG);
		image_decompress_squish(image.ptr());
		const std::vector<uint8_t> pixels = bytes_of(image);
		ASSERT_EQ(pixels.size(), 6u * 5 * 4);
		for (size_t i = 0; i < pixels.size(); i += 4) {
			EXPECT_EQ(std::vector<uint8_t>(pixels.begin() + i, pixels.begin() + i + 4), std::vector<uint8_t>({ 100, uint8_t(channels == 2 ? 30 : 0), 0, 255 })) << channels << " " << i;
		}
	}

	Ref<Image> etc;
	etc.create_new();
	etc->create(4, 4, false, Image::FORMAT_ETC);
	ReportCapture capture;
	// ETC is not decoded here: the call reports a failure and leaves the image in its format.
	image_decompress_squish(etc.ptr());
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Method failed.");
	EXPECT_EQ(capture.last().function, "image_decompress_squish");
	EXPECT_EQ(etc->get_format(), Image::FORMAT_ETC);
}

TEST_F(ImageCompressSquishTest, ChannelDetection) {
	struct Case {
		const char *name;
		Color pixel;
		Image::DetectChannels expected;
	} cases[] = {
		{ "grey", Color(0.5f, 0.5f, 0.5f), Image::DETECTED_L },
		{ "grey with alpha", Color(0.5f, 0.5f, 0.5f, 0.998f), Image::DETECTED_LA },
		{ "red", Color(0.5f, 0, 0), Image::DETECTED_R },
		{ "red and green", Color(0.5f, 0.2f, 0), Image::DETECTED_RG },
		{ "colour", Color(0.5f, 0.2f, 0.1f), Image::DETECTED_RGB },
		// Green alone is no class of its own.
		{ "green", Color(0, 0.5f, 0), Image::DETECTED_RGBA },
		{ "red with alpha", Color(0.5f, 0, 0, 0.5f), Image::DETECTED_RGBA },
	};
	for (const Case &c : cases) {
		// The tested pixel is the last of the six and the others are opaque black, which adds no
		// channel. The result rests on that pixel, and a scan that stopped early would miss it.
		Ref<Image> image = rgba_image(3, 2, false, [&c](int x, int y) { return x == 2 && y == 1 ? c.pixel : Color(0, 0, 0); });
		EXPECT_EQ(image->get_detected_channels(), c.expected) << c.name;
	}
	// One step of 8 bits is above the 0.001 threshold; alpha 254 is below 0.999.
	Ref<Image> faint = rgba_image(1, 1, false, [](int, int) { return Color(1.0f / 255.0f, 0, 0, 254.0f / 255.0f); });
	// Both limits count in this result: without the red step the pixel would be grey with alpha,
	// and without the alpha step it would be plain red.
	EXPECT_EQ(faint->get_detected_channels(), Image::DETECTED_RGBA);

	Ref<Image> empty;
	empty.create_new();
	ReportCapture capture;
	// An image that was never given data reports the condition and falls back to RGBA, the class
	// that drops no channel.
	EXPECT_EQ(empty->get_detected_channels(), Image::DETECTED_RGBA);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Condition \"data.size() == 0\" is true. Returned: DETECTED_RGBA");
	EXPECT_EQ(capture.last().function, "get_detected_channels");
	EXPECT_EQ(capture.last().file, "core/image");
}

} // namespace
