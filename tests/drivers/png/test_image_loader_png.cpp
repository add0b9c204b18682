#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/class_db.h"
#include "drivers/png/image_loader_png.h"
#include "tests/test_utils.h"

namespace {

std::vector<uint8_t> encode_png(int p_width, int p_height, uint32_t p_format, const std::vector<uint8_t> &p_pixels) {
	png_image image;
	memset(&image, 0, sizeof(image));
	image.version = PNG_IMAGE_VERSION;
	image.width = uint32_t(p_width);
	image.height = uint32_t(p_height);
	image.format = p_format;
	png_alloc_size_t size = 0;
	png_image_write_to_memory(&image, nullptr, &size, 0, p_pixels.data(), 0, nullptr);
	std::vector<uint8_t> out(size);
	png_image_write_to_memory(&image, out.data(), &size, 0, p_pixels.data(), 0, nullptr);
	out.resize(size);
	return out;
}

PoolVector<uint8_t> block(const char *p_tag, const std::vector<uint8_t> &p_bytes) {
	PoolVector<uint8_t> b;
	for (size_t i = 0; i < strlen(p_tag); i++) {
		b.push_back(uint8_t(p_tag[i]));
	}
	for (uint8_t c : p_bytes) {
		b.push_back(c);
	}
	return b;
}

std::vector<uint8_t> bytes_of(const Ref<Image> &p_image) {
	const PoolVector<uint8_t> data = p_image->get_data();
	PoolVector<uint8_t>::Read r = data.read();
	return std::vector<uint8_t>(r.ptr(), r.ptr() + data.size());
}

class PngUnpackerTest : public ::testing::Test {
protected:
	void SetUp() override { ClassDB::register_class<Image>(); }
};

TEST_F(PngUnpackerTest, DecodesTheFilesOwnChannels) {
	std::vector<uint8_t> rgba;
	for (int i = 0; i < 3 * 2 * 4; i++) {
		rgba.push_back(uint8_t(i * 11));
	}
	const struct {
		uint32_t png_format;
		int channels;
		Image::Format format;
	} cases[] = {
		{ PNG_FORMAT_GRAY, 1, Image::FORMAT_L8 },
		{ PNG_FORMAT_GA, 2, Image::FORMAT_LA8 },
		{ PNG_FORMAT_RGB, 3, Image::FORMAT_RGB8 },
		{ PNG_FORMAT_RGBA, 4, Image::FORMAT_RGBA8 },
	};
	for (const auto &c : cases) {
		const std::vector<uint8_t> pixels(rgba.begin(), rgba.begin() + 3 * 2 * c.channels);
		const Ref<Image> image = lossless_unpack_png(block("PNG ", encode_png(3, 2, c.png_format, pixels)));
		ASSERT_TRUE(image.is_valid()) << c.channels;
		EXPECT_EQ(image->get_format(), c.format);
		EXPECT_EQ(image->get_size(), Vector2(3, 2));
		EXPECT_FALSE(image->has_mipmaps());
		EXPECT_EQ(bytes_of(image), pixels) << c.channels;
	}
}

TEST_F(PngUnpackerTest, RefusesShortWrongAndBrokenBlocks) {
	const std::vector<uint8_t> good = encode_png(2, 2, PNG_FORMAT_GRAY, { 1, 2, 3, 4 });
	// The same file claiming a width past 16384 (its header checksum fixed up).
	std::vector<uint8_t> wide = good;
	wide[16] = 0;
	wide[17] = 0;
	wide[18] = 0x50;
	wide[19] = 0x00;
	const uLong crc = crc32(0, wide.data() + 12, 17);
	for (int i = 0; i < 4; i++) {
		wide[29 + i] = uint8_t(crc >> (24 - 8 * i));
	}
	std::vector<uint8_t> cut(good.begin(), good.begin() + long(good.size() / 2));
	const struct {
		const char *name;
		PoolVector<uint8_t> bytes;
		const char *condition;
	} cases[] = {
		{ "three bytes", block("PNG", {}), "Condition \"len < 4\" is true. Returned: Ref<Image>()" },
		{ "other tag", block("WEBP", good), "Condition \"r[0] != 'P' || r[1] != 'N' || r[2] != 'G' || r[3] != ' '\" is true. Returned: Ref<Image>()" },
		{ "tag only", block("PNG ", {}), "Method failed. Returning: Ref<Image>()" },
		{ "not a PNG", block("PNG ", { 1, 2, 3, 4, 5, 6, 7, 8, 9 }), "Method failed. Returning: Ref<Image>()" },
		{ "cut short", block("PNG ", cut), "Method failed. Returning: Ref<Image>()" },
		{ "too wide", block("PNG ", wide), "Method failed. Returning: Ref<Image>()" },
	};
	for (const auto &c : cases) {
		ReportCapture capture;
		EXPECT_TRUE(lossless_unpack_png(c.bytes).is_null()) << c.name;
		EXPECT_TRUE(capture.has_condition(c.condition)) << c.name;
	}
}

TEST_F(PngUnpackerTest, IsTheImageHooksLosslessUnpacker) {
	register_png_unpacker();
	EXPECT_EQ(Image::lossless_unpacker, &lossless_unpack_png);
}

} // namespace
