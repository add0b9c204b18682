#include <gtest/gtest.h>

#include <zlib.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/class_db.h"
#include "drivers/png/png_driver_common.h"
#include "tests/core/io/image_file_checks.h"
#include "tests/test_utils.h"

namespace {

void put_be32(std::vector<uint8_t> &p_out, uint32_t p_value) {
	p_out.insert(p_out.end(), { uint8_t(p_value >> 24), uint8_t(p_value >> 16), uint8_t(p_value >> 8), uint8_t(p_value) });
}

void put_chunk(std::vector<uint8_t> &p_out, const char *p_type, const std::vector<uint8_t> &p_data) {
	put_be32(p_out, uint32_t(p_data.size()));
	const size_t start = p_out.size();
	p_out.insert(p_out.end(), p_type, p_type + 4);
	p_out.insert(p_out.end(), p_data.begin(), p_data.end());
	put_be32(p_out, uint32_t(crc32(0, p_out.data() + start, uInt(p_data.size() + 4))));
}

// A PNG of one row per entry of p_rows (filter 0 added), no chunks but IHDR, IDAT, IEND.
std::vector<uint8_t> raw_png(uint32_t p_width, uint32_t p_height, uint8_t p_depth, uint8_t p_colour, const std::vector<uint8_t> &p_rows) {
	std::vector<uint8_t> file = { 137, 80, 78, 71, 13, 10, 26, 10 };
	std::vector<uint8_t> header;
	put_be32(header, p_width);
	put_be32(header, p_height);
	header.insert(header.end(), { p_depth, p_colour, 0, 0, 0 });
	put_chunk(file, "IHDR", header);
	uLongf size = compressBound(uLong(p_rows.size()));
	std::vector<uint8_t> packed(size);
	compress(packed.data(), &size, p_rows.data(), uLong(p_rows.size()));
	packed.resize(size);
	put_chunk(file, "IDAT", packed);
	put_chunk(file, "IEND", {});
	return file;
}

class PngCodecTest : public ::testing::Test {
protected:
	void SetUp() override { ClassDB::register_class<Image>(); }

	static Ref<Image> fresh() {
		Ref<Image> image;
		image.create_new();
		return image;
	}

	static Ref<Image> filled(int p_width, int p_height, Image::Format p_format) {
		Ref<Image> image = fresh();
		image->create(p_width, p_height, false, p_format);
		PoolVector<uint8_t> data = image->get_data();
		{
			PoolVector<uint8_t>::Write w = data.write();
			for (int i = 0; i < data.size(); i++) {
				w[i] = uint8_t(i * 37 + 11);
			}
		}
		image->create(p_width, p_height, false, p_format, data);
		return image;
	}
};

// 16-bit samples without a gamma chunk are narrowed as sRGB values, or, when asked for,
// taken as linear light and encoded to sRGB; alpha is narrowed plainly either way.
TEST_F(PngCodecTest, SixteenBitSamplesNarrowAsSrgbUnlessForcedLinear) {
	// Two RGBA pixels: (0x8080, 0x4040, 0xffff, opaque), (0, 0, 0, alpha 0x8080).
	const std::vector<uint8_t> row = { 0, 0x80, 0x80, 0x40, 0x40, 0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0, 0, 0, 0x80, 0x80 };
	const std::vector<uint8_t> file = raw_png(2, 1, 16, 6, row);

	Ref<Image> srgb = fresh();
	ASSERT_EQ(png_to_image(file.data(), file.size(), false, srgb), OK);
	EXPECT_EQ(srgb->get_format(), Image::FORMAT_RGBA8);
	EXPECT_EQ(image_bytes(srgb), (std::vector<uint8_t>{ 0x80, 0x40, 0xff, 0xff, 0, 0, 0, 0x80 }));

	Ref<Image> linear = fresh();
	ASSERT_EQ(png_to_image(file.data(), file.size(), true, linear), OK);
	EXPECT_EQ(linear->get_format(), Image::FORMAT_RGBA8);
	const std::vector<uint8_t> got = image_bytes(linear);
	ASSERT_EQ(got.size(), 8u);
	// libpng encodes linear light to 8 bits with its 2.2 power curve.
	auto encode = [](double p_linear) { return std::pow(p_linear, 1 / 2.2) * 255; };
	EXPECT_NEAR(got[0], encode(0x8080 / 65535.0), 1.0);
	EXPECT_NEAR(got[1], encode(0x4040 / 65535.0), 1.0);
	EXPECT_EQ(got[2], 0xff);
	EXPECT_EQ(got[3], 0xff);
	EXPECT_EQ(got[7], 0x80);
}

// Fixtures from python3-pil: palettes expand to RGB (RGBA with a tRNS chunk), grey with a
// tRNS chunk gains an alpha channel; the pixels are PIL's.
TEST_F(PngCodecTest, PaletteAndTransparencyFilesExpandAsPilReadsThem) {
	TempDir dir;
	run_pil(dir, R"(
p = Image.new('P', (5, 3))
p.putpalette([0, 0, 0, 250, 10, 20, 30, 200, 40, 7, 8, 9])
p.putdata([0, 1, 2, 3, 1, 2, 3, 0, 0, 1, 2, 3, 3, 2, 1])
p.save('palette.png')
p.info['transparency'] = bytes([255, 128, 0, 255])
p.save('palette_trns.png', transparency=bytes([255, 128, 0, 255]))
g = Image.new('L', (4, 2))
g.putdata([0, 9, 200, 9, 255, 9, 3, 4])
g.save('grey_trns.png', transparency=9)
)");
	const struct {
		const char *name;
		Image::Format format;
		const char *pil_mode;
	} cases[] = {
		{ "palette.png", Image::FORMAT_RGB8, "RGB" },
		{ "palette_trns.png", Image::FORMAT_RGBA8, "RGBA" },
		{ "grey_trns.png", Image::FORMAT_LA8, "LA" },
	};
	for (const auto &c : cases) {
		const std::string bytes = dir.read(c.name);
		ASSERT_FALSE(bytes.empty()) << c.name;
		Ref<Image> image = fresh();
		ASSERT_EQ(png_to_image(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), false, image), OK) << c.name;
		EXPECT_EQ(image->get_format(), c.format) << c.name;
		EXPECT_EQ(image_bytes(image), pil_pixels(dir, c.name, c.pil_mode)) << c.name;
	}
}

// Sizes are refused before any pixel is allocated, with an error, and the target is left
// as it was: past the limits, and none at all; so is a file that is not a PNG.
TEST_F(PngCodecTest, RefusedFilesLeaveTheImageAsItWas) {
	const std::vector<uint8_t> wide = raw_png(16385, 1, 8, 0, std::vector<uint8_t>(16386, 0));
	const std::vector<uint8_t> tall = raw_png(1, 20000, 1, 0, std::vector<uint8_t>(40000, 0));
	const std::vector<uint8_t> empty = raw_png(0, 1, 8, 0, { 0 });
	const std::vector<uint8_t> not_png = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 };
	const struct {
		const char *name;
		const std::vector<uint8_t> *file;
		Error error;
	} cases[] = {
		{ "wide", &wide, ERR_PARAMETER_RANGE_ERROR },
		{ "tall", &tall, ERR_PARAMETER_RANGE_ERROR },
		{ "no width", &empty, ERR_FILE_CORRUPT },
		{ "not a PNG", &not_png, ERR_FILE_CORRUPT },
	};
	for (const auto &c : cases) {
		Ref<Image> image = filled(2, 2, Image::FORMAT_L8);
		const std::vector<uint8_t> before = image_bytes(image);
		ReportCapture capture;
		EXPECT_EQ(png_to_image(c.file->data(), c.file->size(), false, image), c.error) << c.name;
		EXPECT_GE(capture.count(), 1u) << c.name;
		EXPECT_EQ(image->get_width(), 2) << c.name;
		EXPECT_EQ(image_bytes(image), before) << c.name;
	}
	ReportCapture capture;
	Ref<Image> image = fresh();
	EXPECT_EQ(png_to_image(nullptr, 0, false, image), ERR_FILE_CORRUPT);
	EXPECT_TRUE(capture.has_condition("Condition \"!success\" is true. Returned: ERR_FILE_CORRUPT"));
	bool libpng_words = false;
	for (const auto &report : capture.reports) {
		libpng_words = libpng_words || (report.function == "check_error" && report.kind == ERR_KIND_WARNING &&
												   report.condition.find("invalid argument") != std::string::npos);
	}
	EXPECT_TRUE(libpng_words);
}

// The four formats are written as they are and read back the same; every other format is
// converted on a copy by its alpha (RGBA4444, RGBA5551 and the float formats among them):
// opaque ones as RGB (colour type 2), others as RGBA (6). The caller's image keeps its
// format.
TEST_F(PngCodecTest, WritesFourFormatsAsTheyAreAndConvertsTheRestOnACopy) {
	const Image::Format kept[] = { Image::FORMAT_L8, Image::FORMAT_LA8, Image::FORMAT_RGB8, Image::FORMAT_RGBA8 };
	for (Image::Format format : kept) {
		const Ref<Image> image = filled(7, 5, format);
		PoolVector<uint8_t> buffer;
		ASSERT_EQ(image_to_png(image, buffer), OK);
		Ref<Image> back = fresh();
		PoolVector<uint8_t>::Read r = buffer.read();
		ASSERT_EQ(png_to_image(r.ptr(), size_t(buffer.size()), false, back), OK);
		EXPECT_EQ(back->get_format(), format);
		EXPECT_EQ(image_bytes(back), image_bytes(image));
	}
	const Image::Format converted[] = { Image::FORMAT_RGBA4444, Image::FORMAT_RGBA5551, Image::FORMAT_RGBAF, Image::FORMAT_RGBAH, Image::FORMAT_RGBE9995 };
	for (Image::Format format : converted) {
		for (float alpha : { 1.0f, 0.5f }) {
			Ref<Image> image = fresh();
			image->create(3, 2, false, format);
			image->fill(Color(0.2f, 0.4f, 0.6f, alpha));
			const bool keeps_alpha = alpha < 1.0f && image->detect_alpha() != Image::ALPHA_NONE;
			PoolVector<uint8_t> buffer;
			ASSERT_EQ(image_to_png(image, buffer), OK) << format;
			ASSERT_GT(buffer.size(), 26);
			EXPECT_EQ(buffer.read()[25], keeps_alpha ? 6 : 2) << format << " " << alpha;
			EXPECT_EQ(image->get_format(), format);
		}
	}
}

// Appended after what the buffer holds, ending at the IEND chunk.
TEST_F(PngCodecTest, AppendsAfterTheBuffersBytesAndEndsAtIend) {
	PoolVector<uint8_t> buffer;
	for (uint8_t b : { 9, 8, 7, 6 }) {
		buffer.push_back(b);
	}
	ASSERT_EQ(image_to_png(filled(40, 30, Image::FORMAT_RGBA8), buffer), OK);
	std::vector<uint8_t> bytes(buffer.size());
	memcpy(bytes.data(), buffer.read().ptr(), bytes.size());
	EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4), (std::vector<uint8_t>{ 9, 8, 7, 6 }));
	EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 4, bytes.begin() + 12), (std::vector<uint8_t>{ 137, 80, 78, 71, 13, 10, 26, 10 }));
	const std::vector<uint8_t> iend = { 0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xae, 0x42, 0x60, 0x82 };
	EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 12, bytes.end()), iend);
}

Image::DecompressFunc saved_bc_decompressor;

void decompress_to_grey(Image *p_image) {
	p_image->create(p_image->get_width(), p_image->get_height(), false, Image::FORMAT_L8);
}

// A compressed image is written decompressed, its copy only; one that nothing can
// decompress is refused.
TEST_F(PngCodecTest, CompressedImagesAreDecompressedOnACopyOrRefused) {
	saved_bc_decompressor = Image::_image_decompress_bc_func;
	Ref<Image> dxt = fresh();
	{
		PoolVector<uint8_t> blocks;
		blocks.resize(8);
		dxt->create(4, 4, false, Image::FORMAT_DXT1, blocks);
	}
	ASSERT_TRUE(dxt->is_compressed());

	Image::_image_decompress_bc_func = nullptr;
	{
		ReportCapture capture;
		PoolVector<uint8_t> buffer;
		EXPECT_EQ(image_to_png(dxt, buffer), FAILED);
		EXPECT_TRUE(capture.has_condition("Condition \"source_image->is_compressed()\" is true. Returned: FAILED"));
	}
	Image::_image_decompress_bc_func = decompress_to_grey;
	PoolVector<uint8_t> buffer;
	EXPECT_EQ(image_to_png(dxt, buffer), OK);
	EXPECT_EQ(buffer.read()[25], 0); // colour type: grey
	EXPECT_EQ(dxt->get_format(), Image::FORMAT_DXT1);
	Image::_image_decompress_bc_func = saved_bc_decompressor;
}

// libpng's own reader (pngcheck) passes what the encoder writes, and PIL reads its pixels.
TEST_F(PngCodecTest, WrittenFilesPassPngcheckAndReadBackInPil) {
	TempDir dir;
	const Ref<Image> image = filled(33, 17, Image::FORMAT_RGBA8);
	PoolVector<uint8_t> buffer;
	ASSERT_EQ(image_to_png(image, buffer), OK);
	std::vector<uint8_t> bytes(buffer.size());
	memcpy(bytes.data(), buffer.read().ptr(), bytes.size());
	dir.write("out.png", as_string(bytes));
	run_tool(dir, "pngcheck out.png");
	EXPECT_EQ(pil_pixels(dir, "out.png", "RGBA"), image_bytes(image));
}

} // namespace
