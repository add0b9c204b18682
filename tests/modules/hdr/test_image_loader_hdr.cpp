/*
 * Loads Radiance HDR files built byte by byte and compares the stored pixels with expected 32-bit
 * words. The builders join a text header to raw pixel bytes, and the fixture writes the result to
 * disk and loads it into an image. Many expected words come from the loader's own packing
 * function, so that function is checked apart, against literal words and a second implementation
 * of the rule. The last test compares whole pictures with stb_image.
 */
#include <gtest/gtest.h>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_HDR
#include <stb/stb_image.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/class_db.h"
#include "modules/hdr/image_loader_hdr.h"
#include "tests/core/io/image_file_checks.h"
#include "tests/test_utils.h"

namespace {

std::vector<uint8_t> hdr_file(const std::string &p_text, const std::vector<uint8_t> &p_pixels) {
	std::vector<uint8_t> out(p_text.begin(), p_text.end());
	out.insert(out.end(), p_pixels.begin(), p_pixels.end());
	return out;
}

// Height comes first in the text though the width is the first argument: header(8, 2) ends in "-Y
// 2 +X 8". The closing newline separates the text from the pixel bytes that hdr_file appends
// directly behind it.
std::string header(int p_width, int p_height) {
	return "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + std::to_string(p_height) + " +X " + std::to_string(p_width) + "\n";
}

// Pixel n covers bytes 4n to 4n + 3, lowest byte first, so the shifts give the same word on any
// host. There is no bounds check: callers must know the image holds that pixel.
uint32_t word_at(const std::vector<uint8_t> &p_bytes, size_t p_pixel) {
	const uint8_t *b = p_bytes.data() + p_pixel * 4;
	return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

// The three channels a shared-exponent word holds.
void unpack(uint32_t p_word, float r_rgb[3]) {
	// The top five bits are the exponent, and 24 is its bias of 15 plus the 9 mantissa bits. For
	// 0x80010301 the exponent is 16 and the scale 2^-8, so mantissas 257, 129 and 0 give
	// 1.00390625, 0.50390625 and 0.
	const float scale = std::ldexp(1.0f, int(p_word >> 27) - 24);
	for (int c = 0; c < 3; c++) {
		r_rgb[c] = float((p_word >> (9 * c)) & 0x1ff) * scale;
	}
}

class HdrLoaderTest : public ::testing::Test {
protected:
	void SetUp() override { ClassDB::register_class<Image>(); }

	static Ref<Image> fresh() {
		Ref<Image> image;
		image.create_new();
		return image;
	}

	// The caller's Ref and this copy point to one Image, so the loader must fill that object;
	// pixels put into another would not reach the caller.
	static Error load(const std::vector<uint8_t> &p_file, Ref<Image> p_image, bool p_linear = false) {
		TempDir dir;
		dir.write("x.hdr", as_string(p_file));
		ImageLoaderHDR loader;
		return load_image_file(loader, dir / "x.hdr", p_image, p_linear);
	}
};

TEST_F(HdrLoaderTest, OnePixelPacksToItsSharedExponentWord) {
	Ref<Image> image = fresh();
	ASSERT_EQ(load(hdr_file("#?RGBE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 1\n", { 128, 64, 0, 129 }), image), OK);
	EXPECT_EQ(image->get_format(), Image::FORMAT_RGBE9995);
	EXPECT_FALSE(image->has_mipmaps());
	// The bytes mean 128 × 2 / 255 = 1.0039 and 64 × 2 / 255 = 0.50196. The exponent is 0 + 16
	// with steps of 1/256, so the mantissas round from 257.004 to 257 (0x101) and from 128.502 to
	// 129 (0x81). Then 16 << 27 | 129 << 9 | 257 is 0x80010301.
	EXPECT_EQ(word_at(image_bytes(image), 0), 0x80010301u);
	ImageLoaderHDR loader;
	List<String> extensions;
	loader.get_recognized_extensions(&extensions);
	ASSERT_EQ(extensions.size(), 1);
	EXPECT_EQ(extensions.front()->get(), "hdr");
}

// Black is the word 0; the largest value and anything above it is mantissa 511 with
// exponent 31; the linear flag takes each channel through the sRGB curve first.
TEST_F(HdrLoaderTest, PackingLimitsAndTheLinearCurve) {
	EXPECT_EQ(hdr_pack_rgbe9995(0, 0, 0), 0u);
	// At exponent 31 one step is 2^7, and 65408 / 128 is exactly 511, the last 9-bit mantissa.
	// Larger inputs must clamp there, since a carry would need exponent 32, which does not fit in
	// five bits.
	for (float big : { 65408.0f, 70000.0f, 1e30f }) {
		const uint32_t word = hdr_pack_rgbe9995(big, 0, 0);
		EXPECT_EQ(word & 0x1ff, 511u) << big;
		EXPECT_EQ(word >> 27, 31u) << big;
	}
	EXPECT_EQ(hdr_pack_rgbe9995(-5, 0, 0), 0u);

	// 255 × 2^(127 − 128) / 255 = 0.5 in every channel.
	const std::vector<uint8_t> half = hdr_file(header(1, 1), { 255, 255, 255, 127 });
	Ref<Image> linear = fresh();
	ASSERT_EQ(load(half, linear, true), OK);
	const float curved = float(std::pow((0.5 + 0.055) * 0.9478672985781991, 2.4));
	EXPECT_EQ(word_at(image_bytes(linear), 0), hdr_pack_rgbe9995(curved, curved, curved));
	Ref<Image> plain = fresh();
	ASSERT_EQ(load(half, plain), OK);
	EXPECT_EQ(word_at(image_bytes(plain), 0), hdr_pack_rgbe9995(0.5f, 0.5f, 0.5f));
}

// Which scan lines are run-length encoded: only from 8 pixels wide, and only when they
// start 2, 2 and a byte below 128. Runs and literals fill each component in turn.
// The packing as the format's rule writes it, step by step, over values on both sides of
// every power of two in range and a spread between them (the loader takes the logarithm
// only where it can change the exponent).
TEST_F(HdrLoaderTest, PackingFollowsTheSharedExponentRuleExactly) {
	auto reference = [](float p_r, float p_g, float p_b) {
		const float limit = 65408.0f;
		const float r = std::fmax(0.0f, std::fmin(p_r, limit)), g = std::fmax(0.0f, std::fmin(p_g, limit)), b = std::fmax(0.0f, std::fmin(p_b, limit));
		const float m = std::fmax(r, std::fmax(g, b));
		// Floor of the base-2 logarithm of the largest channel, plus 16. For m = 0 the logarithm
		// is minus infinity; fmax turns it into -16 before the cast to int, which could not take
		// an infinity, and black gets exponent 0.
		const int e0 = int(std::fmax(-16.0, std::floor(double(std::log(m)) / 0.6931471805599453)) + 16);
		const int sm = int(std::floor(m / std::pow(2.0f, float(e0 - 24)) + 0.5f));
		// Rounding can lift the largest mantissa to 512, one more than nine bits hold. Just below
		// 1.0 the exponent is 15 and m × 512 rounds to 512, so the exponent becomes 16 and the
		// mantissa is taken again as 256.
		const int e1 = (sm >= 0 && sm < 512) ? e0 : e0 + 1;
		const float scale = std::pow(2.0f, float(e1 - 24));
		const uint32_t mr = uint32_t(std::floor(r / scale + 0.5f)), mg = uint32_t(std::floor(g / scale + 0.5f)), mb = uint32_t(std::floor(b / scale + 0.5f));
		return (mr & 0x1ff) | (mg & 0x1ff) << 9 | (mb & 0x1ff) << 18 | (uint32_t(e1) & 0x1f) << 27;
	};
	std::vector<float> values = { 0.0f, 1e-30f, 1e-7f, 65407.9f, 65408.0f };
	for (int k = -30; k <= 16; k++) {
		const float p = std::ldexp(1.0f, k);
		float below = p, above = p;
		// Forty neighbouring floats on each side of the power of two, where a logarithm rounded
		// the wrong way would pick the wrong exponent and where mantissas round up to 512.
		for (int step = 0; step < 40; step++) {
			below = std::nextafter(below, 0.0f);
			above = std::nextafter(above, 1e30f);
			values.insert(values.end(), { below, above });
		}
		values.push_back(p);
		for (int i = 1; i < 64; i++) {
			values.push_back(p * (1.0f + float(i) / 64.0f));
		}
	}
	uint32_t seed = 9;
	for (float v : values) {
		// The fixed seed makes each run check the same colours. The upper 16 bits over 65536 give
		// a factor below 1, so no channel exceeds v, which sits in red first and in blue second.
		seed = seed * 1103515245u + 12345u;
		const float other = v * float(seed >> 16) / 65536.0f;
		ASSERT_EQ(hdr_pack_rgbe9995(v, other, v / 3), reference(v, other, v / 3)) << v;
		ASSERT_EQ(hdr_pack_rgbe9995(other, v / 7, v), reference(other, v / 7, v)) << v;
	}
}

TEST_F(HdrLoaderTest, FlatAndRunLengthScanLines) {
	// 4 wide: read flat though the line starts 2, 2.
	std::vector<uint8_t> narrow;
	for (int i = 0; i < 4; i++) {
		narrow.insert(narrow.end(), { 2, 2, uint8_t(i), 128 });
	}
	Ref<Image> image = fresh();
	ASSERT_EQ(load(hdr_file(header(4, 1), narrow), image), OK);
	for (int i = 0; i < 4; i++) {
		EXPECT_EQ(word_at(image_bytes(image), size_t(i)), hdr_pack_rgbe9995(2 / 255.0f, 2 / 255.0f, float(i) / 255.0f)) << i;
	}
	// 16 wide, the line starting 2, 2, 0x80: flat.
	std::vector<uint8_t> marked = { 2, 2, 0x80, 128 };
	for (int i = 1; i < 16; i++) {
		marked.insert(marked.end(), { uint8_t(i), 0, 0, 128 });
	}
	ASSERT_EQ(load(hdr_file(header(16, 1), marked), image), OK);
	EXPECT_EQ(word_at(image_bytes(image), 0), hdr_pack_rgbe9995(2 / 255.0f, 2 / 255.0f, 128 / 255.0f));
	EXPECT_EQ(word_at(image_bytes(image), 15), hdr_pack_rgbe9995(15 / 255.0f, 0, 0));
	// 8 wide, two encoded lines: runs, literals and a run of nothing.
	std::vector<uint8_t> encoded = { 2, 2, 0, 8, 0x88, 255, 0x84, 51, 4, 1, 2, 3, 4, 0x88, 0, 0x88, 129 };
	const std::vector<uint8_t> second = { 2, 2, 0, 8, 0, 0x88, 10, 0x88, 20, 0x88, 30, 8, 128, 128, 128, 128, 128, 128, 128, 128 };
	encoded.insert(encoded.end(), second.begin(), second.end());
	ASSERT_EQ(load(hdr_file(header(8, 2), encoded), image), OK);
	const std::vector<uint8_t> words = image_bytes(image);
	for (int i = 0; i < 8; i++) {
		const float g = i < 4 ? 51 : float(i - 3);
		EXPECT_EQ(word_at(words, size_t(i)), hdr_pack_rgbe9995(2.0f, g * 2 / 255.0f, 0)) << i;
		EXPECT_EQ(word_at(words, size_t(8 + i)), hdr_pack_rgbe9995(10 / 255.0f, 20 / 255.0f, 30 / 255.0f)) << i;
	}
}

// Runs and literals longer than the line stay in it, and data that ends early leaves
// zeros and ends: nothing is written outside the image, and loading ends.
TEST_F(HdrLoaderTest, OverlongRunsAndShortDataStayInTheImage) {
	// 0xff asks for 127 copies in a line of 8; the excess must be dropped and green must still
	// start at pixel 0. The second line announces 100 literals and then the data ends.
	const std::vector<uint8_t> runs = { 2, 2, 0, 8, 0xff, 9, 0x88, 9, 0x88, 9, 0x88, 128, 2, 2, 0, 8, 100 };
	Ref<Image> image = fresh();
	ASSERT_EQ(load(hdr_file(header(8, 2), runs), image), OK);
	const std::vector<uint8_t> words = image_bytes(image);
	ASSERT_EQ(words.size(), 64u);
	EXPECT_EQ(word_at(words, 7), hdr_pack_rgbe9995(9 / 255.0f, 9 / 255.0f, 9 / 255.0f));
	EXPECT_EQ(word_at(words, 8), 0u);
	// A flat image cut short.
	ASSERT_EQ(load(hdr_file(header(3, 3), { 1, 2, 3, 128 }), image), OK);
	EXPECT_EQ(image_bytes(image).size(), 36u);
	EXPECT_EQ(word_at(image_bytes(image), 1), 0u);
	// Nothing after the header, in both layouts: every pixel stays 0.
	for (int width : { 3, 8 }) {
		ASSERT_EQ(load(hdr_file(header(width, 2), {}), image), OK) << width;
		const std::vector<uint8_t> none = image_bytes(image);
		EXPECT_EQ(none, std::vector<uint8_t>(size_t(width) * 2 * 4, 0)) << width;
	}
}

TEST_F(HdrLoaderTest, BadHeadersAndSizesGiveTheirErrors) {
	// The cases from +Y on have no FORMAT line and still reach the size checks, so that line is
	// optional while a wrong one is refused. In the last case a 32-bit signed wrap would turn
	// 4000000000 into -294967296, which would count as corrupt and not as out of range.
	const struct {
		const char *name;
		std::string text;
		Error error;
		const char *condition;
	} cases[] = {
		{ "not radiance", "#?PFM\n\n-Y 1 +X 1\n", ERR_FILE_UNRECOGNIZED,
				"Condition \"header != \"#?RADIANCE\" && header != \"#?RGBE\"\" is true. Returned: ERR_FILE_UNRECOGNIZED" },
		{ "xyze", "#?RADIANCE\nFORMAT=32-bit_rle_xyze\n\n-Y 1 +X 1\n", ERR_FILE_UNRECOGNIZED,
				"Condition \"line != \"FORMAT=32-bit_rle_rgbe\"\" is true. Returned: ERR_FILE_UNRECOGNIZED" },
		{ "header never ends", "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n", ERR_FILE_UNRECOGNIZED,
				"Condition \"f->eof_reached()\" is true. Returned: ERR_FILE_UNRECOGNIZED" },
		{ "+Y", "#?RADIANCE\n\n+Y 4 +X 4\n", ERR_FILE_CORRUPT, "Condition \"token != \"-Y\"\" is true. Returned: ERR_FILE_CORRUPT" },
		{ "-X", "#?RADIANCE\n\n-Y 4 -X 4\n", ERR_FILE_CORRUPT, "Condition \"token != \"+X\"\" is true. Returned: ERR_FILE_CORRUPT" },
		{ "no height", "#?RADIANCE\n\n-Y 0 +X 4\n", ERR_FILE_CORRUPT, "Method failed. Returning: ERR_FILE_CORRUPT" },
		{ "negative width", "#?RADIANCE\n\n-Y 2 +X -4\n", ERR_FILE_CORRUPT, "Method failed. Returning: ERR_FILE_CORRUPT" },
		{ "too wide", "#?RADIANCE\n\n-Y 1 +X 16385\n", ERR_PARAMETER_RANGE_ERROR, "Method failed. Returning: ERR_PARAMETER_RANGE_ERROR" },
		{ "huge", "#?RADIANCE\n\n-Y 4000000000 +X 4000000000\n", ERR_PARAMETER_RANGE_ERROR, "Method failed. Returning: ERR_PARAMETER_RANGE_ERROR" },
	};
	for (const auto &c : cases) {
		Ref<Image> image = fresh();
		ReportCapture capture;
		EXPECT_EQ(load(hdr_file(c.text, std::vector<uint8_t>(64, 1)), image), c.error) << c.name;
		EXPECT_TRUE(capture.has_condition(c.condition)) << c.name;
		EXPECT_TRUE(image->is_empty()) << c.name;
	}
	// A run-length line whose length is not the width.
	std::vector<uint8_t> lines = { 2, 2, 1, 44 };
	// The marker's length is 1 × 256 + 44 = 300 against a width of 256. The zeros behind it keep
	// the data from running out, so the length check alone has to raise the error.
	lines.resize(300 * 4, 0);
	ReportCapture capture;
	Ref<Image> image = fresh();
	EXPECT_EQ(load(hdr_file(header(256, 1), lines), image), ERR_FILE_CORRUPT);
	EXPECT_TRUE(capture.has_condition("Condition \"len != width\" is true. Returned: ERR_FILE_CORRUPT"));
}

TEST_F(HdrLoaderTest, UnknownHeaderLinesAreWarnedAboutAndPassedOver) {
	ReportCapture capture;
	Ref<Image> image = fresh();
	ASSERT_EQ(load(hdr_file("#?RADIANCE\n# made by hand\nEXPOSURE=1.0\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 1\n", { 128, 64, 0, 129 }), image), OK);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().kind, ERR_KIND_WARNING);
	EXPECT_EQ(capture.last().condition, "Ignoring unsupported header information in HDR: EXPOSURE=1.0");
	EXPECT_EQ(word_at(image_bytes(image), 0), 0x80010301u);
}

// ImageMagick's files, run-length encoded and flat, against stb_image's reader. stb
// scales mantissas by 1/256 where this format takes 1/255, so its values are compared
// after that factor; the packing keeps 9 bits of the largest channel.
TEST_F(HdrLoaderTest, ImageMagickFilesMatchStbImage) {
	TempDir dir;
	run_pil(dir, R"(
c = Image.new('RGB', (40, 9))
c.putdata([((x * 6) % 256, (y * 28) % 256, (x * y * 3) % 256) for y in range(9) for x in range(40)])
c.save('twin.png')
n = c.resize((5, 3))
n.save('narrow.png')
)");
	run_tool(dir, "/usr/bin/convert twin.png -compress RLE rle.hdr");
	run_tool(dir, "/usr/bin/convert twin.png -compress None flat.hdr");
	run_tool(dir, "/usr/bin/convert narrow.png narrow.hdr");
	for (const char *name : { "rle.hdr", "flat.hdr", "narrow.hdr" }) {
		Ref<Image> image = fresh();
		ImageLoaderHDR loader;
		ReportCapture capture; // ImageMagick's gamma and primaries lines
		ASSERT_EQ(load_image_file(loader, dir / name, image), OK) << name;
		int width, height, channels;
		float *reference = stbi_loadf((dir / name).c_str(), &width, &height, &channels, 3);
		ASSERT_NE(reference, nullptr) << name;
		ASSERT_EQ(image->get_width(), width);
		ASSERT_EQ(image->get_height(), height);
		const std::vector<uint8_t> words = image_bytes(image);
		int checked = 0;
		for (int i = 0; i < width * height; i++) {
			float ours[3];
			unpack(word_at(words, size_t(i)), ours);
			const float *theirs = reference + i * 3;
			const float largest = std::fmax(theirs[0], std::fmax(theirs[1], theirs[2]));
			for (int c = 0; c < 3; c++) {
				// The largest mantissa lies between 256 and 511, so rounding by half a step is at
				// most 1/512 of the largest channel, and the smaller channels share that step. The
				// tiny constant covers black pixels, where the relative bound is 0.
				EXPECT_NEAR(ours[c] * (255.0f / 256.0f), theirs[c], largest * std::ldexp(1.0f, -9) + 1e-30f) << name << " " << i << " " << c;
			}
			checked += largest > 0;
		}
		// Guards against two black pictures agreeing: more than half of the pixels must have a
		// channel above 0.
		EXPECT_GT(checked, width * height / 2) << name;
		stbi_image_free(reference);
	}
}

} // namespace
