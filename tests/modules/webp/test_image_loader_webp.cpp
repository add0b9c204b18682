#include <gtest/gtest.h>

#include <webp/encode.h>

#include <cstring>
#include <vector>

#include "core/class_db.h"
#include "modules/webp/image_loader_webp.h"
#include "tests/test_utils.h"

namespace {

PoolVector<uint8_t> block(const char *p_tag, const uint8_t *p_bytes, size_t p_size) {
	PoolVector<uint8_t> b;
	for (size_t i = 0; i < strlen(p_tag); i++) {
		b.push_back(uint8_t(p_tag[i]));
	}
	for (size_t i = 0; i < p_size; i++) {
		b.push_back(p_bytes[i]);
	}
	return b;
}

std::vector<uint8_t> bytes_of(const Ref<Image> &p_image) {
	const PoolVector<uint8_t> data = p_image->get_data();
	PoolVector<uint8_t>::Read r = data.read();
	return std::vector<uint8_t>(r.ptr(), r.ptr() + data.size());
}

class WebpUnpackerTest : public ::testing::Test {
protected:
	void SetUp() override { ClassDB::register_class<Image>(); }
};

// Lossless streams decode to exactly the pixels encoded: RGBA8 with alpha, RGB8 without.
TEST_F(WebpUnpackerTest, LosslessStreamsGiveBackTheirPixels) {
	std::vector<uint8_t> rgba;
	for (int i = 0; i < 5 * 3 * 4; i++) {
		rgba.push_back(uint8_t(i * 13 + 7));
	}
	std::vector<uint8_t> rgb;
	for (size_t i = 0; i < rgba.size(); i++) {
		if (i % 4 != 3) {
			rgb.push_back(rgba[i]);
		}
	}
	uint8_t *out = nullptr;
	size_t size = WebPEncodeLosslessRGBA(rgba.data(), 5, 3, 5 * 4, &out);
	Ref<Image> image = _webp_lossy_unpack(block("WEBP", out, size));
	WebPFree(out);
	ASSERT_TRUE(image.is_valid());
	EXPECT_EQ(image->get_format(), Image::FORMAT_RGBA8);
	EXPECT_EQ(image->get_size(), Vector2(5, 3));
	EXPECT_EQ(bytes_of(image), rgba);

	size = WebPEncodeLosslessRGB(rgb.data(), 5, 3, 5 * 3, &out);
	image = _webp_lossy_unpack(block("WEBP", out, size));
	WebPFree(out);
	ASSERT_TRUE(image.is_valid());
	EXPECT_EQ(image->get_format(), Image::FORMAT_RGB8);
	EXPECT_FALSE(image->has_mipmaps());
	EXPECT_EQ(bytes_of(image), rgb);
}

TEST_F(WebpUnpackerTest, RefusesShortWrongAndBrokenBlocks) {
	const uint8_t pixel[4] = { 1, 2, 3, 4 };
	uint8_t *out = nullptr;
	const size_t size = WebPEncodeLosslessRGBA(pixel, 1, 1, 4, &out);
	std::vector<uint8_t> good(out, out + size);
	WebPFree(out);
	std::vector<uint8_t> broken = good;
	broken.resize(broken.size() - 3);
	const uint8_t junk[8] = { 'R', 'I', 'F', 'F', 0, 0, 0, 0 };
	const struct {
		const char *name;
		PoolVector<uint8_t> bytes;
		const char *condition;
	} cases[] = {
		{ "tag only", block("WEBP", nullptr, 0), "Condition \"size <= 0\" is true. Returned: Ref<Image>()" },
		{ "other tag", block("PNG ", good.data(), good.size()), "Condition \"r[0] != 'W' || r[1] != 'E' || r[2] != 'B' || r[3] != 'P'\" is true. Returned: Ref<Image>()" },
		{ "no header", block("WEBP", junk, sizeof(junk)), "Method failed. Returning: Ref<Image>()" },
		{ "cut short", block("WEBP", broken.data(), broken.size()), "Condition \"errdec\" is true. Returned: Ref<Image>()" },
	};
	for (const auto &c : cases) {
		ReportCapture capture;
		EXPECT_TRUE(_webp_lossy_unpack(c.bytes).is_null()) << c.name;
		EXPECT_TRUE(capture.has_condition(c.condition)) << c.name;
	}
}

TEST_F(WebpUnpackerTest, IsTheImageHooksLossyUnpacker) {
	register_webp_types();
	EXPECT_EQ(Image::lossy_unpacker, &_webp_lossy_unpack);
}

} // namespace
