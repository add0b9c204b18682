/*
 * Checks WebP unpacking, packing and file loading. The unpacker tests encode small pictures with
 * libwebp, put a tag in front with block() and compare what _webp_lossy_unpack returns byte for
 * byte. The loader tests read files through ImageLoaderWEBP, take cwebp, dwebp and PIL as the
 * reference, and send packed images back through the unpacker. Refusals are matched by the exact
 * text of the reported condition, so rewording a check in the module fails the test here; a
 * ReportCapture has to exist before the call it observes.
 */
#include <gtest/gtest.h>

#include <webp/encode.h>

#include <cstring>
#include <vector>

#include "core/class_db.h"
#include "modules/webp/image_loader_webp.h"
#include "tests/core/io/image_file_checks.h"
#include "tests/test_utils.h"

namespace {

// The tag goes in without its terminating zero, so "WEBP" takes exactly four bytes. With p_size 0
// the second loop never reads p_bytes, which may then be null.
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
	// The read access stays open until the vector has copied the bytes.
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
		// Alpha bytes sit at i = 4k + 3 and come to 52k + 46 modulo 256: 46, 98, 150 and so on.
		// None is 0, which matters because libwebp's simple lossless encoder may change the colour
		// under fully transparent pixels.
		rgba.push_back(uint8_t(i * 13 + 7));
	}
	std::vector<uint8_t> rgb;
	for (size_t i = 0; i < rgba.size(); i++) {
		// Dropping each fourth byte leaves the same 15 pixels as 45 bytes, hence the row stride of
		// 5 * 3 below.
		if (i % 4 != 3) {
			rgb.push_back(rgba[i]);
		}
	}
	uint8_t *out = nullptr;
	size_t size = WebPEncodeLosslessRGBA(rgba.data(), 5, 3, 5 * 4, &out);
	Ref<Image> image = _webp_lossy_unpack(block("WEBP", out, size));
	// block() has copied the stream, so libwebp's buffer can go before the checks, and out is free
	// for the second encode.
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
	// Losing only the last three bytes leaves the header readable, so the refusal comes from the
	// decode and not from the header check that the junk case meets.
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
		// A new capture for each case, so a report from an earlier one cannot satisfy this check.
		ReportCapture capture;
		EXPECT_TRUE(_webp_lossy_unpack(c.bytes).is_null()) << c.name;
		EXPECT_TRUE(capture.has_condition(c.condition)) << c.name;
	}
}

TEST_F(WebpUnpackerTest, IsTheImageHooksLossyUnpacker) {
	register_webp_types();
	// The hooks are static members of Image, so they are read between registering and
	// unregistering. EXPECT, unlike ASSERT, lets the test go on to unregister after a mismatch.
	EXPECT_EQ(Image::lossy_unpacker, &_webp_lossy_unpack);
	EXPECT_EQ(Image::_webp_mem_loader_func, &_webp_mem_loader_func);
	unregister_webp_types();
}

class WebpLoaderTest : public ::testing::Test {
protected:
	void SetUp() override { ClassDB::register_class<Image>(); }

	// Gives an image that exists but holds no pixels: the target for a load, and later the empty
	// input that the packer refuses.
	static Ref<Image> fresh() {
		Ref<Image> image;
		image.create_new();
		return image;
	}
};

// Fixtures from cwebp over PNGs that python3-pil drew: lossless RGBA loads exactly as the
// PNG, lossy RGB exactly as dwebp decodes it.
TEST_F(WebpLoaderTest, FilesFromCwebpLoadAsTheReferenceDecoderReadsThem) {
	TempDir dir;
	run_pil(dir, R"(
a = Image.new('RGBA', (23, 11))
a.putdata([((x * 11) % 256, (y * 23) % 256, (x * y) % 256, (x * 40 + y) % 256) for y in range(11) for x in range(23)])
a.save('rgba.png')
c = Image.new('RGB', (37, 19))
c.putdata([((x * 7) % 256, (y * 13) % 256, (x + y) % 256) for y in range(19) for x in range(37)])
c.save('rgb.png')
)");
	// The pixel at x = 19, y = 8 has alpha (760 + 8) % 256 = 0 but colour (209, 184, 152). Without
	// -exact, cwebp may alter such hidden colours and the comparison with the PNG would fail.
	run_tool(dir, "cwebp -quiet -lossless -exact rgba.png -o lossless.webp");
	run_tool(dir, "cwebp -quiet -q 70 rgb.png -o lossy.webp");
	run_tool(dir, "dwebp -quiet lossy.webp -pam -o lossy.pam");
	ImageLoaderWEBP loader;

	Ref<Image> lossless = fresh();
	ASSERT_EQ(load_image_file(loader, dir / "lossless.webp", lossless), OK);
	EXPECT_EQ(lossless->get_format(), Image::FORMAT_RGBA8);
	EXPECT_EQ(image_bytes(lossless), pil_pixels(dir, "rgba.png", "RGBA"));

	Ref<Image> lossy = fresh();
	ASSERT_EQ(load_image_file(loader, dir / "lossy.webp", lossy), OK);
	EXPECT_EQ(lossy->get_format(), Image::FORMAT_RGB8);
	EXPECT_EQ(lossy->get_size(), Vector2(37, 19));
	// dwebp's PAM: a text header up to ENDHDR, then RGBA rows.
	const std::string pam = dir.read("lossy.pam");
	const size_t end = pam.find("ENDHDR\n");
	ASSERT_NE(end, std::string::npos);
	std::vector<uint8_t> rgb;
	// Seven is the length of "ENDHDR\n". Each group of four gives up its alpha byte, since the
	// loader's image is RGB8: 37 * 19 pixels make 2109 bytes.
	for (size_t i = end + 7; i + 3 < pam.size(); i += 4) {
		rgb.insert(rgb.end(), { uint8_t(pam[i]), uint8_t(pam[i + 1]), uint8_t(pam[i + 2]) });
	}
	EXPECT_EQ(image_bytes(lossy), rgb);
}

TEST_F(WebpLoaderTest, EmptyAndForeignFilesAreCorrupt) {
	TempDir dir;
	dir.write("empty.webp", "");
	dir.write("text.webp", "not a picture at all");
	ImageLoaderWEBP loader;
	List<String> extensions;
	loader.get_recognized_extensions(&extensions);
	// Asserted, so front() is not followed on an empty list.
	ASSERT_EQ(extensions.size(), 1);
	EXPECT_EQ(extensions.front()->get(), "webp");
	const struct {
		const char *name;
		const char *condition;
	} cases[] = {
		{ "empty.webp", "Condition \"src_image_len == 0\" is true. Returned: ERR_FILE_CORRUPT" },
		{ "text.webp", "Method failed. Returning: ERR_FILE_CORRUPT" },
	};
	for (const auto &c : cases) {
		Ref<Image> image = fresh();
		ReportCapture capture;
		EXPECT_EQ(load_image_file(loader, dir / c.name, image), ERR_FILE_CORRUPT) << c.name;
		EXPECT_TRUE(capture.has_condition(c.condition)) << c.name;
		// A failed load must also leave the target without pixels.
		EXPECT_TRUE(image->is_empty());
	}
	ReportCapture capture;
	const uint8_t junk[] = { 1, 2, 3 };
	EXPECT_TRUE(_webp_mem_loader_func(junk, sizeof(junk)).is_null());
	EXPECT_TRUE(capture.has_condition("Condition \"err\" is true. Returned: Ref<Image>()"));
	// The junk would not decode either, so ERR_INVALID_PARAMETER shows that the null image is
	// noticed before the data is judged.
	EXPECT_EQ(webp_load_image_from_buffer(nullptr, junk, 3), ERR_INVALID_PARAMETER);
	EXPECT_TRUE(capture.has_condition("Parameter \"p_image\" is null."));
}

// The packer picks the channels by alpha on a copy and clamps its quality to 0 to 100.
TEST_F(WebpLoaderTest, LossyPackingFollowsAlphaAndClampsTheQuality) {
	Ref<Image> opaque = fresh();
	opaque->create(16, 8, false, Image::FORMAT_RGBA8);
	opaque->fill(Color(0.9f, 0.3f, 0.1f, 1.0f));
	const PoolVector<uint8_t> packed = _webp_lossy_pack(opaque, 0.8f);
	ASSERT_GT(packed.size(), 4);
	// The length is given because no zero ends the tag. The temporary from read() lasts until the
	// whole expression is done, so the pointer holds while the string copies.
	EXPECT_EQ(std::string(reinterpret_cast<const char *>(packed.read().ptr()), 4), "WEBP");
	const Ref<Image> back = _webp_lossy_unpack(packed);
	ASSERT_TRUE(back.is_valid());
	EXPECT_EQ(back->get_format(), Image::FORMAT_RGB8);
	EXPECT_EQ(opaque->get_format(), Image::FORMAT_RGBA8);

	Ref<Image> translucent = fresh();
	// Two channels go in and four come back: the alpha of 0.5 selects RGBA8, whatever the source
	// format was.
	translucent->create(16, 8, false, Image::FORMAT_LA8);
	translucent->fill(Color(0.5f, 0.5f, 0.5f, 0.5f));
	const Ref<Image> back_alpha = _webp_lossy_unpack(_webp_lossy_pack(translucent, 0.5f));
	ASSERT_TRUE(back_alpha.is_valid());
	EXPECT_EQ(back_alpha->get_format(), Image::FORMAT_RGBA8);

	auto same = [&](float p_a, float p_b) {
		const PoolVector<uint8_t> a = _webp_lossy_pack(opaque, p_a);
		const PoolVector<uint8_t> b = _webp_lossy_pack(opaque, p_b);
		// Sizes are compared first, so memcmp cannot run past the shorter buffer.
		return a.size() == b.size() && memcmp(a.read().ptr(), b.read().ptr(), size_t(a.size())) == 0;
	};
	EXPECT_TRUE(same(1.5f, 1.0f));
	EXPECT_TRUE(same(-3.0f, 0.0f));
	// Guards the two checks above, which would also pass if the packer ignored the quality
	// altogether.
	EXPECT_FALSE(same(0.0f, 1.0f));

	ReportCapture capture;
	// The reference is valid and the image empty, so this meets the second half of the condition.
	EXPECT_EQ(_webp_lossy_pack(fresh(), 0.5f).size(), 0);
	EXPECT_TRUE(capture.has_condition("Condition \"p_image.is_null() || p_image->is_empty()\" is true. Returned: PoolVector<uint8_t>()"));
}

} // namespace
