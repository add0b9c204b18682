/*
 * Feeds bitmaps to ImageLoaderBMP and compares the resulting pixels, or the error and its report,
 * with what is expected. For the table-driven tests a case changes fields of a Bmp, bytes() lays
 * them out as a file, and load() writes that to a temporary directory and reads it back through
 * the loader. The memory hook gets such bytes directly, while the last test compares files written
 * by outside tools with PNG copies, so it needs ImageMagick, Python and PIL installed. Expected
 * pixels are RGBA8 with the top row first, whereas Bmp::pixels holds rows in stored order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/class_db.h"
#include "drivers/png/image_loader_png.h"
#include "modules/bmp/image_loader_bmp.h"
#include "tests/core/io/image_file_checks.h"
#include "tests/test_utils.h"

namespace {

// Low byte first, as bitmap headers are stored: 0x4d42 becomes 42 4d, the letters BM. The casts
// are required, since a braced list refuses to narrow a uint32_t.
void put16(std::vector<uint8_t> &p_out, uint32_t p_value) {
	p_out.insert(p_out.end(), { uint8_t(p_value), uint8_t(p_value >> 8) });
}

void put32(std::vector<uint8_t> &p_out, uint32_t p_value) {
	p_out.insert(p_out.end(), { uint8_t(p_value), uint8_t(p_value >> 8), uint8_t(p_value >> 16), uint8_t(p_value >> 24) });
}

// The defaults describe a valid 24-bit, 1x1 bitmap once pixels holds its four bytes, so a case
// states just what differs. Nothing here is checked or derived from other fields: a case can
// contradict itself on purpose, and one that should load has to supply matching padding and table.
struct Bmp {
	uint32_t width = 1;
	// Signed, because a negative height marks rows stored from the top down.
	int32_t height = 1;
	uint16_t bits = 24;
	uint32_t compression = 0;
	// Goes into the header alone; the table written is whatever table holds. That lets a case
	// declare 16 colours and still store 256.
	uint32_t colours_used = 0;
	uint16_t planes = 1;
	uint32_t header_size = 40;
	std::vector<uint8_t> table; // B, G, R, 0 entries
	std::vector<uint8_t> pixels; // rows as stored, padded
	// Signed and 64 bits wide, so a case can also declare less than was written: -10 on a 58-byte
	// file declares 48, which lies before the pixel offset of 54.
	int64_t file_size_change = 0; // added to the declared file size

	// Writes the 14-byte file header, the info header, the table and the pixels, in that order.
	// The put calls must keep their order, since a field's position comes from what was written
	// before it.
	std::vector<uint8_t> bytes() const {
		std::vector<uint8_t> out;
		// Where the pixels start: 54 without a table, 54 + 1024 = 1078 with 256 entries, 138 with
		// a 124-byte info header. It must agree with the resize below, or the declared offset
		// would miss the pixels.
		const uint32_t offset = 14 + (header_size > 40 ? header_size : 40) + uint32_t(table.size());
		put16(out, 0x4d42);
		put32(out, uint32_t(int64_t(offset + pixels.size()) + file_size_change));
		put32(out, 0);
		put32(out, offset);
		put32(out, header_size);
		put32(out, width);
		put32(out, uint32_t(height));
		put16(out, planes);
		put16(out, bits);
		put32(out, compression);
		put32(out, 0);
		put32(out, 2835);
		put32(out, 2835);
		put32(out, colours_used);
		put32(out, 0);
		// A header declared shorter than the fields written keeps them all.
		out.resize(14 + (header_size > 40 ? header_size : 40), 0);
		out.insert(out.end(), table.begin(), table.end());
		out.insert(out.end(), pixels.begin(), pixels.end());
		return out;
	}
};

class BmpLoaderTest : public ::testing::Test {
protected:
	void SetUp() override { ClassDB::register_class<Image>(); }

	static Ref<Image> fresh() {
		Ref<Image> image;
		image.create_new();
		return image;
	}

	// Takes the Ref by value, yet the caller sees the result, because both handles refer to one
	// Image. The directory object lives until the load has returned.
	static Error load(const std::vector<uint8_t> &p_file, Ref<Image> p_image) {
		TempDir dir;
		dir.write("x.bmp", as_string(p_file));
		ImageLoaderBMP loader;
		return load_image_file(loader, dir / "x.bmp", p_image);
	}

	// Blue rises, green rises at half the rate and red falls, so blue and red differ in every
	// entry and swapped channels show up. Needs at least two entries, as the step divides by
	// p_entries - 1. Entry 3 of 16 has v = 51 and is stored as 51, 25, 204, 0.
	static std::vector<uint8_t> grey_table(int p_entries) {
		std::vector<uint8_t> table;
		for (int i = 0; i < p_entries; i++) {
			const uint8_t v = uint8_t(i * 255 / (p_entries - 1));
			table.insert(table.end(), { v, uint8_t(v / 2), uint8_t(255 - v), 0 });
		}
		return table;
	}
};

// Stored rows bottom-up (or top-down for a negative height), padded to four bytes; the
// depths give their colours; the table always has 1 << bits entries.
TEST_F(BmpLoaderTest, DepthsOrdersAndTables) {
	struct Case {
		const char *name;
		Bmp file;
		std::vector<uint8_t> rgba;
	};
	// Returns the Bmp itself; the loop below turns it into bytes.
	auto bmp = [](auto p_change) {
		Bmp b;
		p_change(b);
		return b;
	};
	const std::vector<uint8_t> t2 = grey_table(2), t16 = grey_table(16), t256 = grey_table(256);
	// The RGBA pixel expected for a table index: the stored B, G, R order is reversed and the
	// entry's zero fourth byte gives way to an opaque 255. Index 3 of t16 gives 204, 25, 51, 255.
	auto colour = [](const std::vector<uint8_t> &p_table, int p_index) {
		return std::vector<uint8_t>{ p_table[p_index * 4 + 2], p_table[p_index * 4 + 1], p_table[p_index * 4], 255 };
	};
	auto join = [](std::initializer_list<std::vector<uint8_t>> p_parts) {
		std::vector<uint8_t> out;
		for (const auto &part : p_parts) {
			out.insert(out.end(), part.begin(), part.end());
		}
		return out;
	};
	// Pixels are in stored order and the expected bytes in display order. In the first case the
	// stored bottom row is blue, white plus two padding bytes, yet it comes second in rgba. For
	// one bit, 0xa0 is 10100000, hence indices 1, 0, 1 and five zeros; for four bits, 0x3c gives
	// indices 3 and 12.
	const Case cases[] = {
		{ "2x2, 24 bits: bottom row blue, white; top row red, green",
				bmp([](Bmp &b) { b.width = 2; b.height = 2; b.pixels = { 255, 0, 0, 255, 255, 255, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0 }; }),
				{ 255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255 } },
		{ "top-down", bmp([](Bmp &b) { b.height = -2; b.pixels = { 1, 2, 3, 0, 4, 5, 6, 0 }; }), { 3, 2, 1, 255, 6, 5, 4, 255 } },
		{ "32 bits keep the fourth byte as alpha", bmp([](Bmp &b) { b.bits = 32; b.pixels = { 0x10, 0x20, 0x30, 0x00 }; }), { 0x30, 0x20, 0x10, 0 } },
		{ "bit fields at 32 bits are B, G, R, A", bmp([](Bmp &b) { b.bits = 32; b.compression = 3; b.pixels = { 1, 2, 3, 4 }; }), { 3, 2, 1, 4 } },
		{ "1 bit, most significant first", bmp([&](Bmp &b) { b.bits = 1; b.width = 8; b.table = t2; b.pixels = { 0xa0, 0, 0, 0 }; }),
				join({ colour(t2, 1), colour(t2, 0), colour(t2, 1), colour(t2, 0), colour(t2, 0), colour(t2, 0), colour(t2, 0), colour(t2, 0) }) },
		{ "1 bit, a height not divisible by 8", bmp([&](Bmp &b) { b.bits = 1; b.width = 8; b.height = 3; b.table = t2; b.pixels = { 0x80, 0, 0, 0, 0, 0, 0, 0, 0xff, 0, 0, 0 }; }),
				join({ colour(t2, 1), colour(t2, 1), colour(t2, 1), colour(t2, 1), colour(t2, 1), colour(t2, 1), colour(t2, 1), colour(t2, 1),
						colour(t2, 0), colour(t2, 0), colour(t2, 0), colour(t2, 0), colour(t2, 0), colour(t2, 0), colour(t2, 0), colour(t2, 0),
						colour(t2, 1), colour(t2, 0), colour(t2, 0), colour(t2, 0), colour(t2, 0), colour(t2, 0), colour(t2, 0), colour(t2, 0) }) },
		{ "4 bits, high nibble first, an odd height", bmp([&](Bmp &b) { b.bits = 4; b.width = 2; b.height = 1; b.table = t16; b.pixels = { 0x3c, 0, 0, 0 }; }),
				join({ colour(t16, 3), colour(t16, 12) }) },
		{ "8 bits, colours used 16 still reads 256 entries",
				bmp([&](Bmp &b) { b.bits = 8; b.width = 3; b.colours_used = 16; b.table = t256; b.pixels = { 0, 200, 255, 0 }; }),
				join({ colour(t256, 0), colour(t256, 200), colour(t256, 255) }) },
		{ "a larger info header", bmp([](Bmp &b) { b.header_size = 124; b.pixels = { 1, 2, 3, 0 }; }), { 3, 2, 1, 255 } },
		{ "a declared size past the file's end", bmp([](Bmp &b) { b.pixels = { 1, 2, 3, 0 }; b.file_size_change = 1000; }), { 3, 2, 1, 255 } },
	};
	for (const Case &c : cases) {
		Ref<Image> image = fresh();
		// Stops at a failed load, since the checks after it would read an image that was not
		// filled.
		ASSERT_EQ(load(c.file.bytes(), image), OK) << c.name;
		EXPECT_EQ(image->get_format(), Image::FORMAT_RGBA8) << c.name;
		EXPECT_EQ(image_bytes(image), c.rgba) << c.name;
	}
}

// Each refusal with its error and report, the image left as it was.
TEST_F(BmpLoaderTest, BadFilesGiveTheirErrors) {
	struct Case {
		const char *name;
		std::vector<uint8_t> file;
		Error error;
		const char *condition; // null: no report at all
	};
	// The pixels are set before the change runs, so a case can replace them. Unlike the helper of
	// the previous test, this one returns finished bytes, which lets cases cut or patch a file by
	// hand.
	auto bmp = [](auto p_change) {
		Bmp b;
		b.pixels = { 1, 2, 3, 0 };
		p_change(b);
		return b.bytes();
	};
	// 54 header bytes and one padded row of four, 58 in all. Its first 54 bytes are therefore
	// complete headers with no pixel data.
	const std::vector<uint8_t> plain = bmp([](Bmp &) {});
	std::vector<uint8_t> wrong_signature = plain;
	wrong_signature[1] = 0x41;
	// A 1-pixel, 24-bit row takes 3 bytes padded to 4. Three rows need 12 bytes where 4 exist; in
	// the declared-size case both rows are in the file, but 8 bytes are needed and the header
	// admits 4. With no pixel bytes, the declared size is 54 + 2 - 2 = 54, exactly the offset,
	// although the file has 56. INT32_MIN has no positive counterpart in 32 bits, so it cannot
	// simply be negated.
	const Case cases[] = {
		{ "54 bytes", std::vector<uint8_t>(plain.begin(), plain.begin() + 54), ERR_INVALID_DATA, nullptr },
		{ "signature BA", wrong_signature, ERR_INVALID_DATA, nullptr },
		{ "small info header", bmp([](Bmp &b) { b.header_size = 12; }), ERR_FILE_CORRUPT,
				"Condition \"bmp_header.bmp_info_header.bmp_header_size < BITMAP_INFO_HEADER_MIN_SIZE\" is true. Returned: ERR_FILE_CORRUPT" },
		{ "two planes", bmp([](Bmp &b) { b.planes = 2; }), ERR_FILE_CORRUPT,
				"Condition \"bmp_header.bmp_info_header.bmp_planes != 1\" is true. Returned: ERR_FILE_CORRUPT" },
		{ "RLE8", bmp([](Bmp &b) { b.bits = 8; b.compression = 1; }), ERR_UNAVAILABLE, "Method failed. Returning: ERR_UNAVAILABLE" },
		{ "RLE4", bmp([](Bmp &b) { b.bits = 4; b.compression = 2; }), ERR_UNAVAILABLE, "Method failed. Returning: ERR_UNAVAILABLE" },
		{ "16 bits", bmp([](Bmp &b) { b.bits = 16; }), ERR_UNAVAILABLE, "Method failed. Returning: ERR_UNAVAILABLE" },
		{ "2 bits", bmp([](Bmp &b) { b.bits = 2; }), ERR_UNAVAILABLE, "Method failed. Returning: ERR_UNAVAILABLE" },
		{ "1 bit, 12 wide", bmp([](Bmp &b) { b.bits = 1; b.width = 12; }), ERR_UNAVAILABLE, "Condition \"width % 8 != 0\" is true. Returned: ERR_UNAVAILABLE" },
		{ "4 bits, 3 wide", bmp([](Bmp &b) { b.bits = 4; b.width = 3; }), ERR_UNAVAILABLE, "Condition \"width % 2 != 0\" is true. Returned: ERR_UNAVAILABLE" },
		{ "no width", bmp([](Bmp &b) { b.width = 0; }), ERR_BUG, "Condition \"data_len == 0\" is true. Returned: ERR_BUG" },
		{ "rows past the data", bmp([](Bmp &b) { b.height = 3; }), ERR_FILE_CORRUPT, "Condition \"height * stride > p_buffer_size\" is true. Returned: ERR_FILE_CORRUPT" },
		{ "rows past the declared size", bmp([](Bmp &b) { b.pixels = { 1, 2, 3, 0, 4, 5, 6, 0 }; b.height = 2; b.file_size_change = -4; }), ERR_FILE_CORRUPT,
				"Condition \"height * stride > p_buffer_size\" is true. Returned: ERR_FILE_CORRUPT" },
		{ "a huge size", bmp([](Bmp &b) { b.width = 0x40000000; b.height = 0x40000000; }), ERR_PARAMETER_RANGE_ERROR, "" },
		{ "the most negative height", bmp([](Bmp &b) { b.height = INT32_MIN; }), ERR_PARAMETER_RANGE_ERROR, "" },
		{ "no pixel bytes", bmp([](Bmp &b) { b.pixels = { 1, 2 }; b.file_size_change = -2; }), FAILED, nullptr },
		{ "offset past the declared size", bmp([](Bmp &b) { b.file_size_change = -10; }), ERR_INVALID_PARAMETER, nullptr },
	};
	for (const Case &c : cases) {
		Ref<Image> image = fresh();
		// Gives the image a format other than the RGBA8 of a successful load, so a refusal that
		// still replaced it would show in the format check.
		image->create(1, 1, false, Image::FORMAT_L8);
		// Made anew for each case and before the load, so that the counts below concern this file
		// alone.
		ReportCapture capture;
		EXPECT_EQ(load(c.file, image), c.error) << c.name;
		EXPECT_EQ(image->get_format(), Image::FORMAT_L8) << c.name;
		// Three expectations: null wants silence, a text wants that very condition reported, and
		// an empty text wants at least one report whatever its wording.
		if (!c.condition) {
			EXPECT_EQ(capture.count(), 0u) << c.name;
		} else if (*c.condition) {
			EXPECT_TRUE(capture.has_condition(c.condition)) << c.name;
		} else {
			EXPECT_GE(capture.count(), 1u) << c.name;
		}
	}
}

// Constructing a loader installs the function through which Image decodes bitmaps from memory;
// both that route and a direct call are tried.
TEST_F(BmpLoaderTest, MemoryLoaderIsImagesHook) {
	// Loaders constructed by earlier tests in the same process may have set the hook already.
	// Clearing it first makes the check below prove that this constructor does it.
	Image::_bmp_mem_loader_func = nullptr;
	ImageLoaderBMP loader;
	EXPECT_EQ(Image::_bmp_mem_loader_func, &_bmp_mem_loader_func);
	Bmp b;
	b.pixels = { 1, 2, 3, 0 };
	const std::vector<uint8_t> file = b.bytes();
	PoolVector<uint8_t> bytes;
	for (uint8_t v : file) {
		bytes.push_back(v);
	}
	Ref<Image> image = fresh();
	ASSERT_EQ(image->load_bmp_from_buffer(bytes), OK);
	EXPECT_EQ(image_bytes(image), (std::vector<uint8_t>{ 3, 2, 1, 255 }));
	ReportCapture capture;
	// 30 bytes end inside the 54 bytes of headers, so the load fails and the caller gets a null
	// Ref along with a report.
	EXPECT_TRUE(_bmp_mem_loader_func(file.data(), 30).is_null());
	EXPECT_TRUE(capture.has_condition("Condition \"load_error\" is true. Returned: Ref<Image>()"));
}

// ImageMagick's and PIL's bitmaps (24 and 32 bits, 8-, 4- and 1-bit palettes, bottom-up
// and top-down) hold the pixels of their PNG twins.
TEST_F(BmpLoaderTest, ImageMagickAndPilFilesEqualTheirPngTwins) {
	TempDir dir;
	run_pil(dir, R"(
c = Image.new('RGB', (16, 6))
c.putdata([((x * 16) % 256, (y * 40) % 256, 50 if (x + y) % 3 else 200) for y in range(6) for x in range(16)])
c.save('twin.png')
c.save('pil24.bmp')
p = c.convert('P', palette=Image.ADAPTIVE, colors=12)
p.convert('RGB').save('few.png')
p.save('pil8.bmp')
m = c.convert('P', palette=Image.ADAPTIVE, colors=40)
m.convert('RGB').save('many.png')
b = c.convert('1')
b.convert('RGB').save('mono.png')
b.save('pil1.bmp')
)");
	// The order matters: top.bmp is made from im24.bmp, which an earlier entry writes. The command
	// true does nothing, for files the PIL script has already saved. Reduced-colour bitmaps are
	// paired with a PNG of the same reduced picture, since twin.png holds colours they have lost;
	// 12 colours fit a 4-bit palette, 40 need 8 bits.
	const struct {
		const char *command;
		const char *bmp;
		const char *twin;
		int bits;
	} cases[] = {
		{ "/usr/bin/convert twin.png BMP3:im24.bmp", "im24.bmp", "twin.png", 24 },
		{ "/usr/bin/convert twin.png -define bmp:format=bmp4 -alpha on BMP:im32.bmp", "im32.bmp", "twin.png", 32 },
		{ "/usr/bin/convert many.png -type Palette -compress None BMP3:im8.bmp", "im8.bmp", "many.png", 8 },
		{ "/usr/bin/convert few.png -type Palette -compress None BMP3:im4.bmp", "im4.bmp", "few.png", 4 },
		{ "/usr/bin/convert mono.png -type Bilevel BMP3:im1.bmp", "im1.bmp", "mono.png", 1 },
		// ImageMagick 6 writes no top-down files: its 24-bit one with the rows turned over
		// and the height negated is one.
		{ "/usr/bin/python3 -c \"import struct; b = open('im24.bmp', 'rb').read(); o, = struct.unpack_from('<I', b, 10); "
		  "h, = struct.unpack_from('<i', b, 22); s = (len(b) - o) // h; rows = [b[o + i * s:o + (i + 1) * s] for i in range(h)]; "
		  "open('top.bmp', 'wb').write(b[:22] + struct.pack('<i', -h) + b[26:o] + b''.join(reversed(rows)))\"",
				"top.bmp", "twin.png", 24 },
		{ "true", "pil24.bmp", "twin.png", 24 },
		{ "true", "pil8.bmp", "few.png", 8 },
		{ "true", "pil1.bmp", "mono.png", 1 },
	};
	ImageLoaderBMP loader;
	ImageLoaderPNG png_loader;
	for (const auto &c : cases) {
		run_tool(dir, c.command);
		Ref<Image> bmp = fresh();
		ASSERT_EQ(load_image_file(loader, dir / c.bmp, bmp), OK) << c.bmp;
		// Byte 28 is the low byte of the bit depth: 14 bytes of file header, then size, width,
		// height and planes take 14 more. Without this check a tool that picked another depth
		// would leave the intended one untested.
		EXPECT_EQ(uint8_t(dir.read(c.bmp)[28]), c.bits) << c.bmp;
		Ref<Image> twin = fresh();
		ASSERT_EQ(load_image_file(png_loader, dir / c.twin, twin), OK) << c.twin;
		// The bitmap loader yields RGBA8, so the twin must have the same layout before the bytes
		// can be compared; its opaque pixels then carry an alpha of 255.
		twin->convert(Image::FORMAT_RGBA8);
		EXPECT_EQ(image_bytes(bmp), image_bytes(twin)) << c.bmp;
	}
}

} // namespace
