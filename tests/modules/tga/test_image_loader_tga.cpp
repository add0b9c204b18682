/*
 * Checks the TGA loader with files built byte by byte and with files written by ImageMagick and
 * PIL. Tga turns a handful of header fields and its id, map and pixel bytes into a file image; the
 * fixture's load writes that to disk and runs the loader on it. The tests then compare the RGBA8
 * bytes of the resulting image, or the error code and the reported conditions. A separate test
 * goes through the loader function that Image holds as a static pointer, so it needs an
 * ImageLoaderTGA to have been constructed first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/class_db.h"
#include "drivers/png/image_loader_png.h"
#include "modules/tga/image_loader_tga.h"
#include "tests/core/io/image_file_checks.h"
#include "tests/test_utils.h"

namespace {

// The defaults describe an uncompressed true-colour picture of one 24-bit pixel, so a case sets
// only the fields it is about. Nothing ties the fields to the data: a width of 2 with three pixel
// bytes is written as it stands, which is how the short files below are made.
struct Tga {
	uint8_t type = 2;
	uint8_t map_type = 0;
	uint16_t map_length = 0;
	uint8_t map_depth = 0;
	uint16_t width = 1, height = 1;
	uint8_t depth = 24;
	// Bit 0x20 means the top row is stored first, bit 0x10 that each row runs right to left. With
	// 0 the rows are bottom-up and left to right.
	uint8_t descriptor = 0;
	std::vector<uint8_t> id, map, pixels;

	std::vector<uint8_t> bytes() const {
		// The header takes 18 bytes, its 16-bit fields low byte first: a width of 16385 (0x4001)
		// becomes 0x01, 0x40. The identification length has a single byte, so id must stay within
		// 255 bytes.
		std::vector<uint8_t> out = { uint8_t(id.size()), map_type, type, 0, 0, uint8_t(map_length), uint8_t(map_length >> 8), map_depth, 0, 0, 0, 0,
			uint8_t(width), uint8_t(width >> 8), uint8_t(height), uint8_t(height >> 8), depth, descriptor };
		// The order is fixed by the format: a reader finds the pixels by stepping over the
		// identification field and then the map.
		out.insert(out.end(), id.begin(), id.end());
		out.insert(out.end(), map.begin(), map.end());
		out.insert(out.end(), pixels.begin(), pixels.end());
		return out;
	}
};

class TgaLoaderTest : public ::testing::Test {
protected:
	void SetUp() override { ClassDB::register_class<Image>(); }

	// A new image for each load, so that pixels left by an earlier case cannot pass for the result
	// of this one.
	static Ref<Image> fresh() {
		Ref<Image> image;
		image.create_new();
		return image;
	}

	// The file through the loader, from a file on disk.
	static Error load(const std::vector<uint8_t> &p_file, Ref<Image> p_image) {
		// The folder object lives until the loader has returned, because the return expression is
		// evaluated before the locals are destroyed.
		TempDir dir;
		dir.write("x.tga", as_string(p_file));
		ImageLoaderTGA loader;
		return load_image_file(loader, dir / "x.tga", p_image);
	}
};

// The 21-byte file: one blue, green, red pixel.
TEST_F(TgaLoaderTest, TheSmallestTrueColourFileLoads) {
	// 18 header bytes, then the pixel. Width and height are 1, 0x18 is 24 bits, and the stored 30,
	// 20, 10 comes out as red 10, green 20, blue 30 with an alpha of 255 filled in.
	const std::vector<uint8_t> file = { 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0x18, 0, 30, 20, 10 };
	ASSERT_EQ(file.size(), 21u);
	Ref<Image> image = fresh();
	ASSERT_EQ(load(file, image), OK);
	EXPECT_EQ(image->get_format(), Image::FORMAT_RGBA8);
	EXPECT_FALSE(image->has_mipmaps());
	EXPECT_EQ(image_bytes(image), (std::vector<uint8_t>{ 10, 20, 30, 255 }));
}

// Row and column order, the depths and kinds, and run-length packets.
TEST_F(TgaLoaderTest, LayoutsDepthsAndPackets) {
	// Index 0 gives 3, 2, 1 as RGB, index 1 gives 6, 5, 4 and index 2 gives 9, 8, 7.
	const std::vector<uint8_t> map = { 1, 2, 3, 4, 5, 6, 7, 8, 9 }; // B, G, R entries
	struct Case {
		const char *name;
		Tga file;
		// Expected pixels with the top row first and each row left to right, whatever order the
		// file stores them in.
		std::vector<uint8_t> rgba;
	};
	auto tga = [](auto p_change) {
		Tga t;
		p_change(t);
		return t;
	};
	// In the packet cases the top bit of the leading byte marks a run and the low seven bits hold
	// the count less one: 0x82 repeats one pixel three times, 0x00 is one raw pixel, 0x03 four raw
	// pixels. In the three-row case the 0x81 run covers the second and third stored rows, so a
	// packet may cross a row end; bottom-up, those two become the top rows.
	const Case cases[] = {
		{ "bottom-up: the last stored row on top", tga([](Tga &t) { t.width = 1; t.height = 2; t.pixels = { 1, 2, 3, 4, 5, 6 }; }),
				{ 6, 5, 4, 255, 3, 2, 1, 255 } },
		{ "top-down", tga([](Tga &t) { t.height = 2; t.descriptor = 0x20; t.pixels = { 1, 2, 3, 4, 5, 6 }; }),
				{ 3, 2, 1, 255, 6, 5, 4, 255 } },
		{ "right to left", tga([](Tga &t) { t.width = 2; t.descriptor = 0x30; t.pixels = { 1, 2, 3, 4, 5, 6 }; }),
				{ 6, 5, 4, 255, 3, 2, 1, 255 } },
		{ "32 bits keep alpha", tga([](Tga &t) { t.depth = 32; t.pixels = { 1, 2, 3, 77 }; }), { 3, 2, 1, 77 } },
		{ "grey", tga([](Tga &t) { t.type = 3; t.depth = 8; t.width = 2; t.pixels = { 9, 200 }; }), { 9, 9, 9, 255, 200, 200, 200, 255 } },
		{ "colour-mapped", tga([&](Tga &t) { t.type = 1; t.map_type = 1; t.map_length = 3; t.map_depth = 24; t.map = map; t.depth = 8; t.width = 3; t.pixels = { 2, 0, 1 }; }),
				{ 9, 8, 7, 255, 3, 2, 1, 255, 6, 5, 4, 255 } },
		{ "colour-mapped, 24-bit pixels ignore the map",
				tga([&](Tga &t) { t.type = 1; t.map_type = 1; t.map_length = 3; t.map_depth = 24; t.map = map; t.pixels = { 10, 20, 30 }; }), { 30, 20, 10, 255 } },
		{ "an index past the map is black", tga([&](Tga &t) { t.type = 1; t.map_type = 1; t.map_length = 3; t.map_depth = 24; t.map = map; t.depth = 8; t.pixels = { 200 }; }),
				{ 0, 0, 0, 255 } },
		{ "identification field skipped", tga([](Tga &t) { t.id = { 'a', 'b', 'c' }; t.pixels = { 1, 2, 3 }; }), { 3, 2, 1, 255 } },
		{ "runs and raw packets", tga([](Tga &t) { t.type = 10; t.width = 4; t.descriptor = 0x20; t.pixels = { 0x82, 1, 2, 3, 0x00, 7, 8, 9 }; }),
				{ 3, 2, 1, 255, 3, 2, 1, 255, 3, 2, 1, 255, 9, 8, 7, 255 } },
		{ "32-bit packets, bottom-up, right to left",
				tga([](Tga &t) { t.type = 10; t.depth = 32; t.width = 2; t.height = 2; t.descriptor = 0x10; t.pixels = { 0x03, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 }; }),
				{ 15, 14, 13, 16, 11, 10, 9, 12, 7, 6, 5, 8, 3, 2, 1, 4 } },
		{ "32-bit runs, three rows", tga([](Tga &t) { t.type = 10; t.depth = 32; t.width = 1; t.height = 3; t.pixels = { 0x80, 1, 2, 3, 4, 0x81, 5, 6, 7, 8 }; }),
				{ 7, 6, 5, 8, 7, 6, 5, 8, 3, 2, 1, 4 } },
		{ "grey runs", tga([](Tga &t) { t.type = 11; t.depth = 8; t.width = 3; t.pixels = { 0x82, 40 }; }), { 40, 40, 40, 255, 40, 40, 40, 255, 40, 40, 40, 255 } },
		{ "mapped runs", tga([&](Tga &t) { t.type = 9; t.map_type = 1; t.map_length = 3; t.map_depth = 24; t.map = map; t.depth = 8; t.width = 2; t.pixels = { 0x81, 1 }; }),
				{ 6, 5, 4, 255, 6, 5, 4, 255 } },
	};
	for (const Case &c : cases) {
		Ref<Image> image = fresh();
		// A failed load ends the test here, since there would be no pixels worth comparing.
		ASSERT_EQ(load(c.file.bytes(), image), OK) << c.name;
		EXPECT_EQ(image_bytes(image), c.rgba) << c.name;
	}
}

// Refused layouts, short data, packets past the image or the data, and sizes past the
// limits: each an error, the image left as it was.
TEST_F(TgaLoaderTest, BadFilesGiveTheirErrors) {
	struct Case {
		const char *name;
		std::vector<uint8_t> file;
		Error error;
	};
	// Starts from a file that would load, its one pixel present, so that each case fails for what
	// it changes. Unlike the helper of the layout test it returns the finished bytes.
	auto tga = [](auto p_change) {
		Tga t;
		t.pixels = { 1, 2, 3 };
		p_change(t);
		return t.bytes();
	};
	// Refused header layouts give FAILED, data that does not fit the header ERR_PARSE_ERROR. "Cut
	// short" needs 2 x 3 = 6 bytes and has 3; 0x81 asks for two pixels in an image of one; 0x80
	// fills one pixel of three. The two oversized files also lack most of their data, yet must
	// give the range error.
	const Case cases[] = {
		{ "no image data", tga([](Tga &t) { t.type = 0; }), FAILED },
		{ "true colour with a map", tga([](Tga &t) { t.map_type = 1; }), FAILED },
		{ "mapped without a map type", tga([](Tga &t) { t.type = 1; t.map_depth = 24; }), FAILED },
		{ "mapped, 257 entries", tga([](Tga &t) { t.type = 1; t.map_type = 1; t.map_depth = 24; t.map_length = 257; }), FAILED },
		{ "mapped, 16-bit entries", tga([](Tga &t) { t.type = 1; t.map_type = 1; t.map_depth = 16; t.map_length = 1; }), FAILED },
		{ "15 bits", tga([](Tga &t) { t.depth = 15; }), FAILED },
		{ "16 bits", tga([](Tga &t) { t.depth = 16; }), FAILED },
		{ "no width", tga([](Tga &t) { t.width = 0; }), FAILED },
		{ "cut short", tga([](Tga &t) { t.width = 2; }), ERR_PARSE_ERROR },
		{ "a run past the image", tga([](Tga &t) { t.type = 10; t.pixels = { 0x81, 1, 2, 3 }; }), ERR_PARSE_ERROR },
		{ "a raw packet past the data", tga([](Tga &t) { t.type = 10; t.width = 3; t.pixels = { 0x02, 1, 2, 3 }; }), ERR_PARSE_ERROR },
		{ "a run without its pixel", tga([](Tga &t) { t.type = 10; t.width = 3; t.pixels = { 0x82, 1 }; }), ERR_PARSE_ERROR },
		{ "packets end early", tga([](Tga &t) { t.type = 10; t.width = 3; t.pixels = { 0x80, 1, 2, 3 }; }), ERR_PARSE_ERROR },
		{ "8-bit true colour has no map", tga([](Tga &t) { t.depth = 8; t.map_depth = 24; }), ERR_INVALID_DATA },
		{ "wider than an image", tga([](Tga &t) { t.width = 16385; }), ERR_PARAMETER_RANGE_ERROR },
		{ "taller than an image, run-length", tga([](Tga &t) { t.type = 10; t.height = 65535; t.width = 65535; }), ERR_PARAMETER_RANGE_ERROR },
	};
	for (const Case &c : cases) {
		Ref<Image> image = fresh();
		// A successful load leaves RGBA8, so a format that is still L8 afterwards shows that the
		// loader did not replace the image.
		image->create(1, 1, false, Image::FORMAT_L8);
		ReportCapture capture;
		EXPECT_EQ(load(c.file, image), c.error) << c.name;
		EXPECT_EQ(image->get_format(), Image::FORMAT_L8) << c.name;
	}
	ReportCapture capture;
	Ref<Image> image = fresh();
	// No bytes at all and 17 bytes, one short of the header, share an error code; the reported
	// condition tells which check refused the file.
	EXPECT_EQ(load({}, image), ERR_FILE_CORRUPT);
	EXPECT_TRUE(capture.has_condition("Condition \"src_image_len == 0\" is true. Returned: ERR_FILE_CORRUPT"));
	EXPECT_EQ(load(std::vector<uint8_t>(17, 0), image), ERR_FILE_CORRUPT);
	EXPECT_TRUE(capture.has_condition("Condition \"src_image_len < (int64_t)sizeof(tga_header_s)\" is true. Returned: ERR_FILE_CORRUPT"));
}

// The memory loader runs the same steps; its constructor installs it.
TEST_F(TgaLoaderTest, MemoryLoaderIsImagesHook) {
	// Cleared first, so that the pointer found below can only come from the constructor that runs
	// next.
	Image::_tga_mem_loader_func = nullptr;
	ImageLoaderTGA loader;
	EXPECT_EQ(Image::_tga_mem_loader_func, &_tga_mem_loader_func);
	const std::vector<uint8_t> file = { 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0x18, 0, 30, 20, 10 };
	PoolVector<uint8_t> bytes;
	for (uint8_t b : file) {
		bytes.push_back(b);
	}
	Ref<Image> image = fresh();
	ASSERT_EQ(image->load_tga_from_buffer(bytes), OK);
	EXPECT_EQ(image_bytes(image), (std::vector<uint8_t>{ 10, 20, 30, 255 }));
	ReportCapture capture;
	// 17 bytes of a valid file stop one byte before the header ends. This function has no error
	// code to return, so failure shows as a null reference.
	EXPECT_TRUE(_tga_mem_loader_func(file.data(), 17).is_null());
	EXPECT_TRUE(capture.has_condition("Condition \"load_error\" is true. Returned: Ref<Image>()"));
}

// Files of ImageMagick and python3-pil (run-length encoded, colour-mapped, grey, with
// alpha; ImageMagick's stored top-down, PIL's bottom-up) hold the pixels of the PNG they
// were made from. ImageMagick 6 stores rows top-down whatever the descriptor says, so its
// files say so (-orient TopLeft).
TEST_F(TgaLoaderTest, ImageMagickAndPilFilesEqualTheirPngTwins) {
	TempDir dir;
	// The PNG files are the lossless references. few.png is written from the palette picture after
	// its reduction to six colours, so mapped files can match it exactly. Red steps by 20 per
	// column, so no two successive pixels of twin.png are equal and its run-length files have no
	// run longer than one pixel.
	run_pil(dir, R"(
c = Image.new('RGB', (13, 7))
c.putdata([((x * 20) % 256, (y * 30) % 256, 50 if (x + y) % 3 else 200) for y in range(7) for x in range(13)])
c.save('twin.png')
p = c.convert('P', palette=Image.ADAPTIVE, colors=6)
p.convert('RGB').save('few.png')
c.convert('L').save('grey.png')
a = Image.new('RGBA', (9, 5))
a.putdata([(x * 25, y * 50, 90, (x * 30 + y * 7) % 256) for y in range(5) for x in range(9)])
a.save('alpha.png')
c.save('pil_plain.tga')
c.save('pil_rle.tga', compression='tga_rle')
p.save('pil_mapped.tga')
a.save('pil_alpha_rle.tga', compression='tga_rle')
)");
	// Each command writes the TGA file of its row. PIL's files already exist after the script, so
	// their rows run "true", which does nothing and succeeds.
	const struct {
		const char *command;
		const char *tga;
		const char *twin;
	} cases[] = {
		{ "/usr/bin/convert twin.png -orient TopLeft -compress None plain.tga", "plain.tga", "twin.png" },
		{ "/usr/bin/convert twin.png -orient TopLeft -compress RLE rle.tga", "rle.tga", "twin.png" },
		{ "/usr/bin/convert few.png -orient TopLeft -type Palette -compress None mapped.tga", "mapped.tga", "few.png" },
		{ "/usr/bin/convert few.png -orient TopLeft -type Palette -compress RLE mapped_rle.tga", "mapped_rle.tga", "few.png" },
		{ "/usr/bin/convert grey.png -orient TopLeft -type Grayscale grey.tga", "grey.tga", "grey.png" },
		{ "/usr/bin/convert alpha.png -orient TopLeft -compress RLE alpha.tga", "alpha.tga", "alpha.png" },
		{ "true", "pil_plain.tga", "twin.png" },
		{ "true", "pil_rle.tga", "twin.png" },
		{ "true", "pil_mapped.tga", "few.png" },
		{ "true", "pil_alpha_rle.tga", "alpha.png" },
	};
	ImageLoaderTGA loader;
	ImageLoaderPNG png_loader;
	for (const auto &c : cases) {
		run_tool(dir, c.command);
		Ref<Image> tga = fresh();
		ASSERT_EQ(load_image_file(loader, dir / c.tga, tga), OK) << c.tga;
		Ref<Image> twin = fresh();
		ASSERT_EQ(load_image_file(png_loader, dir / c.twin, twin), OK) << c.twin;
		// The TGA loader gives RGBA8 for every kind of file, whereas the PNG loader's format can
		// differ, as with grey.png; the bytes compare only in a common format.
		twin->convert(Image::FORMAT_RGBA8);
		EXPECT_EQ(image_bytes(tga), image_bytes(twin)) << c.tga;
	}
}

} // namespace
