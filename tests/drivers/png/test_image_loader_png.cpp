/*
 * Checks the engine's PNG code against libpng and zlib, which serve as the reference. Files are
 * built in memory in three ways: by libpng's simplified writer, by its row writer, and by hand,
 * chunk by chunk, for unusual layouts and faults. To compare whole files, decode_simplified and
 * decode_engine each turn the same bytes into a Decoded, and the two must be equal, failures
 * included. Other tests cover tagged lossless blocks, the checksum routines, refused lengths and
 * the file loader with its hooks. Generated bytes come from fixed seeds, so every run sees the
 * same files.
 */
#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>

#include "core/class_db.h"
#include "core/io/file_access_memory.h"
#include "drivers/png/image_loader_png.h"
#include "drivers/png/png_driver_common.h"
#include "tests/core/io/image_file_checks.h"
#include "tests/test_utils.h"

namespace {

// Calls libpng's simplified writer twice: with a null buffer it only works out the size, then it
// fills a buffer of that size. Rows are taken as packed without gaps, so p_pixels must hold
// exactly width times height pixels of p_format.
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
	// The second call stores the number of bytes it really wrote, and the buffer is trimmed to
	// that.
	out.resize(size);
	return out;
}

// The tag goes in without a terminating zero. "PNG " with its space gives the four bytes the
// unpacker looks for, while "PNG" alone makes a block that is too short for a tag.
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
	// The read access has to live until the copy is made. The returned vector then no longer
	// depends on the image.
	PoolVector<uint8_t>::Read r = data.read();
	return std::vector<uint8_t>(r.ptr(), r.ptr() + data.size());
}

// libpng's simplified reader into the file's own channels, called directly. Null format
// and no bytes when it fails.
struct Decoded {
	bool ok = false;
	uint32_t width = 0, height = 0, format = 0;
	std::vector<uint8_t> bytes;
	// A failed decode leaves every field at its default, so two failures are equal whatever stage
	// they stopped at.
	bool operator==(const Decoded &p_other) const {
		return ok == p_other.ok && width == p_other.width && height == p_other.height && format == p_other.format &&
				bytes == p_other.bytes;
	}
};

Decoded decode_simplified(const std::vector<uint8_t> &p_file) {
	Decoded out;
	png_image png;
	memset(&png, 0, sizeof(png));
	png.version = PNG_IMAGE_VERSION;
	if (!png_image_begin_read_from_memory(&png, p_file.data(), p_file.size())) {
		return out;
	}
	// Only the colour and alpha flags of the file decide the target, which always has 8-bit
	// samples: a palette file without transparency becomes RGB, a grey one with a transparent key
	// becomes grey with alpha.
	const bool color = png.format & PNG_FORMAT_FLAG_COLOR;
	const bool alpha = png.format & PNG_FORMAT_FLAG_ALPHA;
	png.format = color ? (alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB) : (alpha ? PNG_FORMAT_GA : PNG_FORMAT_GRAY);
	// Images from memory take 16-bit samples without gamma information as sRGB values.
	png.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
	// The size macro reads the format field, so this has to come after the format was chosen.
	out.bytes.resize(PNG_IMAGE_SIZE(png));
	if (!png_image_finish_read(&png, nullptr, out.bytes.data(), 0, nullptr)) {
		// out already holds a sized buffer here. A fresh object is returned so that the failure
		// compares equal to any other.
		return Decoded();
	}
	out.ok = true;
	out.width = png.width;
	out.height = png.height;
	out.format = png.format;
	return out;
}

Decoded decode_engine(const std::vector<uint8_t> &p_file) {
	Decoded out;
	// Takes up the reports of files that fail. Here only success or failure matters, not the
	// wording.
	ReportCapture capture;
	const Ref<Image> image = load_mem_png(p_file.data(), int(p_file.size()));
	if (image.is_null()) {
		return out;
	}
	out.ok = true;
	out.width = uint32_t(image->get_width());
	out.height = uint32_t(image->get_height());
	// The two lists match position by position, translating the engine's format into libpng's so
	// that both decoders fill the same field.
	const uint32_t formats[] = { PNG_FORMAT_GRAY, PNG_FORMAT_GA, PNG_FORMAT_RGB, PNG_FORMAT_RGBA };
	const Image::Format ours[] = { Image::FORMAT_L8, Image::FORMAT_LA8, Image::FORMAT_RGB8, Image::FORMAT_RGBA8 };
	for (int i = 0; i < 4; i++) {
		if (image->get_format() == ours[i]) {
			out.format = formats[i];
		}
	}
	out.bytes = bytes_of(image);
	return out;
}

// A file written through libpng's row writer, with the chunks the simplified writer
// never makes.
struct Written {
	// Members without a default come first, because the tables below fill them by position and
	// leave out the rest.
	int width, height, depth, color_type;
	bool interlaced;
	double gamma; // 0: no gAMA chunk
	bool transparent_key;
	bool text;
	int filters = 0; // a PNG_FILTER_… mask; 0 for libpng's choice
	size_t idat_size = 0; // the largest IDAT chunk; 0 for libpng's
	bool extras = false; // background, physical size and time chunks
	int colour_chunk = 0; // 1 sRGB, 2 cHRM, 3 sBIT
};

// libpng passes back the pointer given to png_set_write_fn, which is the output vector, and may
// call this many times for one file.
void write_to_vector(png_structp p_png, png_bytep p_data, size_t p_length) {
	std::vector<uint8_t> *out = static_cast<std::vector<uint8_t> *>(png_get_io_ptr(p_png));
	out->insert(out->end(), p_data, p_data + p_length);
}

// There is nothing to flush, but a null here would make libpng use its default, which treats the
// io pointer as a FILE.
void flush_nothing(png_structp) {}

// Writes one file with the chosen features; equal arguments give equal bytes. All settings are
// made before png_write_info, since that call writes the chunks that stand ahead of the pixel
// data.
std::vector<uint8_t> write_png(const Written &p_w, uint32_t p_seed) {
	std::vector<uint8_t> out;
	png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
	png_infop info = png_create_info_struct(png);
	// libpng reports errors by jumping back to this point. The empty result marks the failure, and
	// the test using these files asserts that none is empty.
	if (setjmp(png_jmpbuf(png))) {
		png_destroy_write_struct(&png, &info);
		return {};
	}
	png_set_write_fn(png, &out, write_to_vector, flush_nothing);
	png_set_IHDR(png, info, uint32_t(p_w.width), uint32_t(p_w.height), p_w.depth, p_w.color_type,
			p_w.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
	// Four entries only, so the pixel loop below has to keep palette indices within 0 to 3.
	png_color palette[4] = { { 0, 0, 0 }, { 255, 0, 0 }, { 10, 200, 30 }, { 255, 255, 255 } };
	if (p_w.color_type == PNG_COLOR_TYPE_PALETTE) {
		png_set_PLTE(png, info, palette, 4);
	}
	if (p_w.gamma > 0) {
		png_set_gAMA(png, info, p_w.gamma);
	}
	// Fields for grey and for RGB are both filled; libpng writes those that suit the file's colour
	// type.
	png_color_16 key = {};
	key.gray = 3;
	key.red = 7;
	key.green = 9;
	key.blue = 11;
	if (p_w.transparent_key) {
		png_set_tRNS(png, info, nullptr, 0, &key);
	}
	png_text note = {};
	// Arrays rather than literals, because png_text holds pointers to non-const char.
	char keyword[] = "Comment";
	char words[] = "drawn for a test";
	note.compression = PNG_TEXT_COMPRESSION_zTXt;
	note.key = keyword;
	note.text = words;
	if (p_w.text) {
		png_set_text(png, info, &note, 1);
	}
	if (p_w.filters) {
		png_set_filter(png, PNG_FILTER_TYPE_BASE, p_w.filters);
	}
	if (p_w.idat_size) {
		// Limits how much each IDAT chunk holds, so a small value spreads one stream over many
		// chunks.
		png_set_compression_buffer_size(png, p_w.idat_size);
	}
	png_color_16 background = {};
	background.index = 1;
	background.gray = 5;
	background.red = 1;
	background.green = 2;
	background.blue = 3;
	png_time when = { 2020, 1, 2, 3, 4, 5 };
	if (p_w.extras) {
		png_set_bKGD(png, info, &background);
		png_set_pHYs(png, info, 2835, 2835, PNG_RESOLUTION_METER);
		png_set_tIME(png, info, &when);
	}
	png_color_8 significant = { 5, 6, 5, 4, 8 };
	switch (p_w.colour_chunk) {
		case 1: png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL); break;
		case 2: png_set_cHRM(png, info, 0.3127, 0.329, 0.64, 0.33, 0.3, 0.6, 0.15, 0.06); break;
		case 3: png_set_sBIT(png, info, &significant); break;
		default: break;
	}
	png_write_info(png, info);
	// Grey and palette files keep one sample per pixel.
	int channels = 1;
	switch (p_w.color_type) {
		case PNG_COLOR_TYPE_GRAY_ALPHA: channels = 2; break;
		case PNG_COLOR_TYPE_RGB: channels = 3; break;
		case PNG_COLOR_TYPE_RGB_ALPHA: channels = 4; break;
		default: break;
	}
	// Rounds up to whole bytes: 9 pixels of 4 bits are 36 bits, and (36 + 7) / 8 gives 5 bytes.
	const size_t row_bytes = (size_t(p_w.width) * channels * p_w.depth + 7) / 8;
	std::vector<uint8_t> pixels(row_bytes * size_t(p_w.height));
	uint32_t seed = p_seed;
	for (size_t i = 0; i < pixels.size(); i++) {
		seed = seed * 1103515245u + 12345u;
		// Runs and repeats, so that the filters and the compressor have work.
		pixels[i] = (i >= row_bytes && (seed >> 16) % 4 == 0) ? pixels[i - row_bytes] : uint8_t(seed >> 20);
		if (p_w.color_type == PNG_COLOR_TYPE_PALETTE) {
			// An 8-bit pixel is a single index, cut to 0 to 3. At 4 bits a byte holds two indices,
			// and 0x33 cuts each half to the same range.
			pixels[i] &= p_w.depth == 8 ? 3 : 0x33;
		}
	}
	std::vector<png_bytep> rows;
	for (int y = 0; y < p_w.height; y++) {
		// These pointers lead into pixels, which must not be resized before the image is written.
		rows.push_back(pixels.data() + size_t(y) * row_bytes);
	}
	// Takes the whole image at once and runs the seven passes itself when the file is interlaced.
	png_write_image(png, rows.data());
	png_write_end(png, info);
	png_destroy_write_struct(&png, &info);
	return out;
}

// PNG stores lengths with the highest byte first: 0, 0, 1, 2 reads as 258. Four bytes must be
// present from p_at on, as nothing is checked here.
uint32_t big_endian_of(const std::vector<uint8_t> &p_bytes, size_t p_at) {
	return uint32_t(p_bytes[p_at]) << 24 | uint32_t(p_bytes[p_at + 1]) << 16 | uint32_t(p_bytes[p_at + 2]) << 8 | p_bytes[p_at + 3];
}

// A whole chunk: length, type, data and checksum.
std::vector<uint8_t> chunk_bytes(const char *p_type, const std::vector<uint8_t> &p_data) {
	std::vector<uint8_t> out;
	const uint32_t length = uint32_t(p_data.size());
	out.insert(out.end(), { uint8_t(length >> 24), uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length) });
	// Exactly four characters are copied, so p_type must have at least that many.
	out.insert(out.end(), p_type, p_type + 4);
	out.insert(out.end(), p_data.begin(), p_data.end());
	// The checksum covers type and data but not the length field, so it starts at byte 4 and runs
	// over length + 4 bytes.
	const uLong crc = crc32(0, out.data() + 4, uInt(length + 4));
	out.insert(out.end(), { uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc) });
	return out;
}

// The offset of the first IDAT chunk's data.
size_t idat_data(const std::vector<uint8_t> &p_file) {
	// The walk begins behind the 8-byte signature.
	size_t at = 8;
	while (at + 8 <= p_file.size()) {
		const uint32_t length = uint32_t(p_file[at]) << 24 | uint32_t(p_file[at + 1]) << 16 | uint32_t(p_file[at + 2]) << 8 | p_file[at + 3];
		if (memcmp(&p_file[at + 4], "IDAT", 4) == 0) {
			return at + 8;
		}
		// Every chunk has 12 bytes besides its data: 4 of length, 4 of type and 4 of checksum.
		at += 12 + length;
	}
	// Means that no IDAT was found. It cannot be mistaken for an offset, since the earliest
	// possible one is 16.
	return 0;
}

// The file with its IDAT data joined and cut again at the given offsets from its end,
// largest first
// (so that the Adler-32 trailer can be split or sit alone), empty chunks where two
// offsets are equal.
std::vector<uint8_t> rechunked(const std::vector<uint8_t> &p_file, const std::vector<size_t> &p_cuts_from_end) {
	std::vector<uint8_t> head, data, tail;
	size_t at = 8;
	head.insert(head.end(), p_file.begin(), p_file.begin() + 8);
	while (at + 12 <= p_file.size()) {
		const uint32_t length = big_endian_of(p_file, at);
		const bool idat = memcmp(&p_file[at + 4], "IDAT", 4) == 0;
		if (idat) {
			data.insert(data.end(), p_file.begin() + long(at + 8), p_file.begin() + long(at + 8 + length));
		} else {
			// Other chunks go to the head until some IDAT data has been seen, and to the tail from
			// then on, so they keep their side of the pixel data.
			std::vector<uint8_t> &into = data.empty() ? head : tail;
			into.insert(into.end(), p_file.begin() + long(at), p_file.begin() + long(at + 12 + length));
		}
		at += 12 + length;
	}
	std::vector<uint8_t> out = head;
	size_t from = 0;
	std::vector<size_t> cuts;
	for (size_t cut : p_cuts_from_end) {
		// Turns an offset from the end into one from the start. With 100 bytes of data, cuts of 4
		// and 4 become 96 and 96, giving parts of 96, 0 and 4 bytes. No cut may exceed the data
		// size.
		cuts.push_back(data.size() - cut);
	}
	// Closes the last part. Without any cuts this is the only one, and all data ends up in a
	// single chunk.
	cuts.push_back(data.size());
	for (size_t to : cuts) {
		const std::vector<uint8_t> part = chunk_bytes("IDAT", std::vector<uint8_t>(data.begin() + long(from), data.begin() + long(to)));
		out.insert(out.end(), part.begin(), part.end());
		from = to;
	}
	out.insert(out.end(), tail.begin(), tail.end());
	return out;
}

// Registers Image ahead of each test, since the decoders under test create objects of that class.
class PngUnpackerTest : public ::testing::Test {
protected:
	void SetUp() override { ClassDB::register_class<Image>(); }
};

TEST_F(PngUnpackerTest, DecodesTheFilesOwnChannels) {
	std::vector<uint8_t> rgba;
	// The 24 values run from 0 to 23 * 11 = 253, so they fit a byte without wrapping and are all
	// different. A swapped channel or row would show.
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
		// Each format takes as many of the shared bytes as it needs: 6 for grey, 12 for grey with
		// alpha, 24 for RGBA.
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
	// Bytes 16 to 19 are the width in IHDR, after the signature, the chunk length and the type.
	// They now read 0x5000, which is 20480.
	wide[16] = 0;
	wide[17] = 0;
	wide[18] = 0x50;
	wide[19] = 0x00;
	// IHDR's checksum covers 4 bytes of type and 13 of data from offset 12, and is stored at 29.
	// Left as it was, it would get the file refused for its checksum and not for its width.
	const uLong crc = crc32(0, wide.data() + 12, 17);
	for (int i = 0; i < 4; i++) {
		wide[29 + i] = uint8_t(crc >> (24 - 8 * i));
	}
	std::vector<uint8_t> cut(good.begin(), good.begin() + long(good.size() / 2));
	// Each row names the check that has to stop it. The first two fail on the block itself, the
	// others inside the PNG reader, which the unpacker reports as err.
	const struct {
		const char *name;
		PoolVector<uint8_t> bytes;
		const char *condition;
	} cases[] = {
		{ "three bytes", block("PNG", {}), "Condition \"len < 4\" is true. Returned: Ref<Image>()" },
		{ "other tag", block("WEBP", good), "Condition \"r[0] != 'P' || r[1] != 'N' || r[2] != 'G' || r[3] != ' '\" is true. Returned: Ref<Image>()" },
		{ "tag only", block("PNG ", {}), "Condition \"err\" is true. Returned: Ref<Image>()" },
		{ "not a PNG", block("PNG ", { 1, 2, 3, 4, 5, 6, 7, 8, 9 }), "Condition \"err\" is true. Returned: Ref<Image>()" },
		{ "cut short", block("PNG ", cut), "Condition \"err\" is true. Returned: Ref<Image>()" },
		{ "too wide", block("PNG ", wide), "Condition \"err\" is true. Returned: Ref<Image>()" },
	};
	for (const auto &c : cases) {
		ReportCapture capture;
		EXPECT_TRUE(lossless_unpack_png(c.bytes).is_null()) << c.name;
		// Looks for the condition among all reports, because the reader underneath may add some of
		// its own.
		EXPECT_TRUE(capture.has_condition(c.condition)) << c.name;
	}
}

TEST_F(PngUnpackerTest, IsTheImageHooksLosslessUnpacker) {
	register_png_unpacker();
	// The hook is a static member of Image, so what is installed here outlasts the test.
	EXPECT_EQ(Image::lossless_unpacker, &lossless_unpack_png);
}

// Common files are read by zlib alone, the rest by libpng's simplified reader: the pixels,
// sizes and formats are the simplified reader's for every kind of file, and a file either
// path cannot read fails the same way, whole or damaged.
TEST_F(PngUnpackerTest, PlainReaderGivesTheSimplifiedReadersResults) {
	std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
	// The two linear formats make the writer produce 16-bit files, which the engine must bring
	// down to 8 bits just as libpng does.
	const uint32_t simple_formats[] = { PNG_FORMAT_GRAY, PNG_FORMAT_GA, PNG_FORMAT_RGB, PNG_FORMAT_RGBA, PNG_FORMAT_BGRA,
		PNG_FORMAT_RGBA | PNG_FORMAT_FLAG_LINEAR, PNG_FORMAT_GRAY | PNG_FORMAT_FLAG_LINEAR };
	// The last two: more rows than the reader inflates at once, and rows too long for its
	// own buffer.
	const int sizes[][2] = { { 1, 1 }, { 3, 2 }, { 17, 5 }, { 64, 33 }, { 97, 61 }, { 2100, 3 } };
	uint32_t seed = 7;
	for (uint32_t format : simple_formats) {
		for (const auto &size : sizes) {
			// The pixel size is in bytes, so linear formats get two for each sample.
			const size_t count = size_t(size[0]) * size[1] * PNG_IMAGE_PIXEL_SIZE(format);
			std::vector<uint8_t> pixels(count);
			for (size_t i = 0; i < count; i++) {
				seed = seed * 1103515245u + 12345u;
				// About a third of the bytes repeat the one four places back, which gives the
				// compressor matches to find; the rest are pseudo-random.
				pixels[i] = (i > 4 && (seed >> 16) % 3 == 0) ? pixels[i - 4] : uint8_t(seed >> 20);
			}
			files.push_back({ "simplified " + std::to_string(format) + " " + std::to_string(size[0]), encode_png(size[0], size[1], format, pixels) });
		}
	}
	// The rows go from a plain 8-bit file through interlacing, gamma, transparent keys, text,
	// palettes and other depths, then through single filters, small IDAT chunks and extra chunks.
	// A failing file's name carries its index in this table.
	const Written written[] = {
		{ 9, 7, 8, PNG_COLOR_TYPE_RGB_ALPHA, false, 0, false, false },
		{ 9, 7, 8, PNG_COLOR_TYPE_RGB_ALPHA, true, 0, false, false },
		{ 9, 7, 8, PNG_COLOR_TYPE_RGB_ALPHA, false, 1 / 2.2, false, false },
		{ 9, 7, 8, PNG_COLOR_TYPE_RGB, false, 1.0, false, false },
		{ 9, 7, 8, PNG_COLOR_TYPE_GRAY_ALPHA, false, 0.45455, false, false },
		{ 9, 7, 8, PNG_COLOR_TYPE_RGB, false, 0, true, false },
		{ 9, 7, 8, PNG_COLOR_TYPE_GRAY, false, 0, true, false },
		{ 9, 7, 8, PNG_COLOR_TYPE_RGB_ALPHA, false, 0, false, true },
		{ 9, 7, 8, PNG_COLOR_TYPE_GRAY, false, 0, false, true },
		{ 9, 7, 8, PNG_COLOR_TYPE_PALETTE, false, 0, false, false },
		{ 9, 7, 4, PNG_COLOR_TYPE_PALETTE, false, 0, false, false },
		{ 9, 7, 4, PNG_COLOR_TYPE_GRAY, false, 0, false, false },
		{ 9, 7, 1, PNG_COLOR_TYPE_GRAY, true, 0, false, false },
		{ 9, 7, 16, PNG_COLOR_TYPE_RGB_ALPHA, false, 0, false, false },
		{ 9, 7, 16, PNG_COLOR_TYPE_GRAY, false, 0, true, false },
		{ 13, 9, 8, PNG_COLOR_TYPE_RGB_ALPHA, false, 0, false, false, PNG_FILTER_NONE },
		{ 13, 9, 8, PNG_COLOR_TYPE_RGB_ALPHA, false, 0, false, false, PNG_FILTER_SUB },
		{ 13, 9, 8, PNG_COLOR_TYPE_RGB_ALPHA, false, 0, false, false, PNG_FILTER_UP },
		{ 13, 9, 8, PNG_COLOR_TYPE_RGB_ALPHA, false, 0, false, false, PNG_FILTER_AVG },
		{ 13, 9, 8, PNG_COLOR_TYPE_RGB_ALPHA, false, 0, false, false, PNG_FILTER_PAETH },
		{ 13, 9, 8, PNG_COLOR_TYPE_RGB, false, 0, false, false, PNG_FILTER_PAETH },
		{ 13, 9, 8, PNG_COLOR_TYPE_RGB, false, 0, false, false, PNG_FILTER_AVG },
		{ 13, 9, 8, PNG_COLOR_TYPE_GRAY_ALPHA, false, 0, false, false, PNG_FILTER_PAETH },
		{ 13, 9, 8, PNG_COLOR_TYPE_GRAY_ALPHA, false, 0, false, false, PNG_FILTER_SUB },
		{ 13, 9, 8, PNG_COLOR_TYPE_GRAY, false, 0, false, false, PNG_FILTER_PAETH },
		{ 13, 9, 8, PNG_COLOR_TYPE_GRAY, false, 0, false, false, PNG_FILTER_AVG },
		{ 40, 30, 8, PNG_COLOR_TYPE_RGB_ALPHA, false, 0, false, false, 0, 64 },
		{ 40, 30, 8, PNG_COLOR_TYPE_GRAY, false, 0, false, false, PNG_FILTER_UP, 6 },
		{ 97, 61, 8, PNG_COLOR_TYPE_RGB_ALPHA, false, 0, false, false, 0, 1000 },
		{ 97, 61, 8, PNG_COLOR_TYPE_RGB, false, 0, false, false, PNG_FILTER_PAETH },
		{ 2100, 3, 8, PNG_COLOR_TYPE_RGB_ALPHA, false, 0, false, false, PNG_FILTER_AVG, 3000 },
		{ 9, 7, 8, PNG_COLOR_TYPE_RGB_ALPHA, false, 0, false, true, 0, 0, true },
		{ 9, 7, 8, PNG_COLOR_TYPE_RGB, false, 0, false, false, 0, 0, false, 1 },
		{ 9, 7, 8, PNG_COLOR_TYPE_RGB, false, 0, false, false, 0, 0, false, 2 },
		{ 9, 7, 8, PNG_COLOR_TYPE_RGB, false, 0, false, false, 0, 0, false, 3 },
	};
	for (size_t i = 0; i < sizeof(written) / sizeof(written[0]); i++) {
		// The seed differs from file to file, so no two rows get the same pixels by having the
		// same settings.
		files.push_back({ "written " + std::to_string(i), write_png(written[i], uint32_t(i) + 1) });
	}
	// Files laid out as no writer makes them: a chunk between two IDAT chunks, bytes after
	// IEND, an empty IDAT after the data, a text chunk whose checksum is wrong.
	{
		// Chunks of at most 64 bytes make sure that there are several IDAT chunks, so that
		// something can be put between the first two.
		const std::vector<uint8_t> split = write_png({ 40, 30, 8, PNG_COLOR_TYPE_RGB_ALPHA, false, 0, false, false, 0, 64 }, 99);
		// Steps back over type and length, to the point where the first IDAT chunk begins.
		const size_t first = idat_data(split) - 8;
		// Start of the chunk that follows: 12 bytes of framing plus the data length read from the
		// file.
		const size_t second = first + 12 + big_endian_of(split, first);
		const std::vector<uint8_t> text = chunk_bytes("tEXt", { 'a', 0, 'b' });
		std::vector<uint8_t> between = split;
		between.insert(between.begin() + long(second), text.begin(), text.end());
		files.push_back({ "chunk between IDAT chunks", between });
		std::vector<uint8_t> trailing = split;
		trailing.insert(trailing.end(), { 1, 2, 3 });
		files.push_back({ "bytes after IEND", trailing });
		std::vector<uint8_t> empty_after = split;
		const std::vector<uint8_t> empty = chunk_bytes("IDAT", {});
		// IEND carries no data and so takes the last 12 bytes; the empty chunk goes in right
		// before it.
		empty_after.insert(empty_after.end() - 12, empty.begin(), empty.end());
		files.push_back({ "empty IDAT after the data", empty_after });
		std::vector<uint8_t> wrong_text = split;
		std::vector<uint8_t> bad = text;
		// Changes one bit in the last checksum byte and leaves the text itself as it was.
		bad[bad.size() - 1] ^= 1;
		wrong_text.insert(wrong_text.begin() + long(first), bad.begin(), bad.end());
		files.push_back({ "text checksum wrong", wrong_text });
		std::vector<uint8_t> good_text = split;
		good_text.insert(good_text.begin() + long(first), text.begin(), text.end());
		files.push_back({ "text before the data", good_text });
		std::vector<uint8_t> profile = split;
		const std::vector<uint8_t> icc = chunk_bytes("iCCP", { 'p', 0, 0, 0x78, 0x9c, 3, 0, 0, 0, 0, 1 });
		profile.insert(profile.begin() + long(first), icc.begin(), icc.end());
		files.push_back({ "colour profile", profile });
		// A chunk type that is not four letters: refused before the data, passed over after.
		const std::vector<uint8_t> odd = chunk_bytes("a1b2", { 1 });
		std::vector<uint8_t> odd_before = split;
		odd_before.insert(odd_before.begin() + long(first), odd.begin(), odd.end());
		files.push_back({ "odd chunk type before the data", odd_before });
		std::vector<uint8_t> odd_after = split;
		odd_after.insert(odd_after.end() - 12, odd.begin(), odd.end());
		files.push_back({ "odd chunk type after the data", odd_after });
		// The stream's header and its trailer split over chunks, alone, and around empty ones.
		const std::vector<std::pair<const char *, std::vector<size_t>>> layouts = {
			{ "trailer split 2 and 2", { 2 } },
			{ "trailer split 1, 1, 2", { 3, 2 } },
			{ "trailer alone", { 4 } },
			{ "trailer and an empty chunk", { 4, 4 } },
			{ "last data byte with the trailer", { 5 } },
			{ "empty chunk inside the trailer", { 2, 2 } },
		};
		for (const auto &layout : layouts) {
			files.push_back({ layout.first, rechunked(split, layout.second) });
		}
		// Cuts 39 down to 1 byte from the end, largest first as rechunked needs them, so each of
		// the last 39 bytes gets its own chunk.
		std::vector<size_t> all;
		for (size_t i = 39; i >= 1; i--) {
			all.push_back(i);
		}
		// Joined into one chunk, the data length is the length of the whole stream. A cut at
		// data_size - 1 from the end then leaves one byte in the first chunk and splits the
		// two-byte stream header.
		const std::vector<uint8_t> joined = rechunked(split, {});
		const size_t data_size = big_endian_of(joined, idat_data(joined) - 8);
		files.push_back({ "header split", rechunked(split, { data_size - 1 }) });
		files.push_back({ "last 39 bytes one a chunk", rechunked(split, all) });
	}

	for (const auto &file : files) {
		SCOPED_TRACE(file.first);
		ASSERT_FALSE(file.second.empty());
		const Decoded plain = decode_simplified(file.second);
		// Two failures compare equal, so every file must decode in libpng except the two it is
		// known to refuse. Otherwise the comparison below could pass without comparing pixels.
		ASSERT_TRUE(plain.ok || file.first == "chunk between IDAT chunks" || file.first == "odd chunk type before the data") << file.first;
		EXPECT_TRUE(decode_engine(file.second) == plain);
		// Damaged: cut short at several places, and a byte of the pixel data changed with
		// the chunk's checksum made to match, so that the damage reaches the decompressor.
		for (size_t cut : { size_t(0), size_t(7), size_t(33), file.second.size() / 2, file.second.size() - 13, file.second.size() - 1 }) {
			// For a file that ends with IEND, 33 bytes stop right after IHDR (8 + 25), and size -
			// 13 drops IEND together with the last byte before it.
			const std::vector<uint8_t> shorter(file.second.begin(), file.second.begin() + long(cut));
			EXPECT_TRUE(decode_engine(shorter) == decode_simplified(shorter)) << cut;
		}
		const size_t data = idat_data(file.second);
		ASSERT_GT(data, 0u);
		const uint32_t length = uint32_t(file.second[data - 8]) << 24 | uint32_t(file.second[data - 7]) << 16 |
				uint32_t(file.second[data - 6]) << 8 | file.second[data - 5];
		// Positions within the first IDAT chunk: its two opening bytes, the middle and the last
		// byte.
		for (uint32_t at : { 0u, 1u, length / 2, length - 1 }) {
			std::vector<uint8_t> damaged = file.second;
			damaged[data + at] ^= 0x5a;
			// Starts at the chunk type, 4 bytes before the data. Without a matching checksum the
			// chunk would be rejected before its data was decompressed.
			const uLong crc = crc32(0, damaged.data() + data - 4, length + 4);
			for (int k = 0; k < 4; k++) {
				damaged[data + length + size_t(k)] = uint8_t(crc >> (24 - 8 * k));
			}
			EXPECT_TRUE(decode_engine(damaged) == decode_simplified(damaged)) << at;
		}
	}
}

// A chunk before the pixel data that claims far more bytes than the file has: libpng
// would take and clear all it claims before failing, so the file is refused at once.
TEST_F(PngUnpackerTest, RefusesAChunkClaimingMoreThanTheFile) {
	// 3 by 3 RGBA pixels take the 36 bytes given.
	const std::vector<uint8_t> good = encode_png(3, 3, PNG_FORMAT_RGBA, std::vector<uint8_t>(36, 9));
	const size_t first = idat_data(good) - 8;
	// Keeps only what stands before the pixel data; the text chunk is then the last thing in the
	// file.
	std::vector<uint8_t> claim(good.begin(), good.begin() + long(first));
	const std::vector<uint8_t> text = chunk_bytes("tEXt", { 'C', 0, 's' });
	claim.insert(claim.end(), text.begin(), text.end());
	// The text chunk now claims 1.5 GB.
	claim[first] = 0x5b;
	Ref<Image> target;
	target.create_new();
	ReportCapture capture;
	// One report and an empty target show that the claimed length is held against the bytes left
	// before anything is read for it.
	EXPECT_EQ(png_to_image(claim.data(), claim.size(), false, target), ERR_FILE_CORRUPT);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().message, "The PNG file ends inside a chunk.");
	EXPECT_TRUE(target->is_empty());
	// The same chunk after the pixel data is never read, as libpng never reads it.
	std::vector<uint8_t> after(good.begin(), good.end() - 12);
	after.insert(after.end(), text.begin(), text.end());
	// good without its 12 bytes of IEND ends at this offset, so this is the top byte of the text
	// chunk's length, as in the case above.
	after[good.size() - 12] = 0x5b;
	EXPECT_TRUE(decode_engine(after) == decode_simplified(after));
	// Asked separately, because the equality above would also hold if both readers failed.
	EXPECT_TRUE(decode_engine(after).ok);
}

} // namespace

// The Adler-32 sum the plain reader checks streams with, against zlib's over lengths on
// both sides of the 16- and 32-byte vector groups and of the reduction runs, bytes at
// their largest.
TEST_F(PngUnpackerTest, AdlerSumIsZlibs) {
	// Room for three full runs of 5552 bytes, the most zlib adds up before reducing its sums, and
	// a tail of 100.
	std::vector<uint8_t> bytes(3 * 5552 + 100);
	uint32_t seed = 3;
	for (uint8_t &b : bytes) {
		seed = seed * 1103515245u + 12345u;
		b = uint8_t(seed >> 20);
	}
	// Bytes of 255 make the sums grow fastest, so a reduction that came too late would overflow
	// here first.
	const std::vector<uint8_t> full(bytes.size(), 255);
	const std::vector<uint8_t> *const sets[] = { &bytes, &full };
	for (const std::vector<uint8_t> *data : sets) {
		for (size_t size : { size_t(0), size_t(1), size_t(15), size_t(16), size_t(17), size_t(31), size_t(63), size_t(64), size_t(65), size_t(96 + 17),
					 size_t(5536), size_t(5537), size_t(5551), size_t(5552), size_t(5553), size_t(5568), size_t(11104 + 31), data->size() }) {
			// 1 is the sum of no bytes. 0xfff0fff0 has both halves at 65520, the largest value
			// below the modulus 65521, and so starts closest to overflow. The third has a low half
			// of zero.
			for (uint32_t start : { 1u, 0xfff0fff0u, 0x00010000u }) {
				EXPECT_EQ(deflate_adler32(start, data->data(), size), uint32_t(adler32(start, data->data(), uInt(size)))) << size << " " << start;
			}
		}
	}
}

// The CRC-32 chunks are checked with, against zlib's over lengths below, at and past the
// folded path's 64 bytes, with tails of every size, from every alignment, bytes at their
// largest and continuing a sum.
TEST_F(PngUnpackerTest, ChunkCrcIsZlibs) {
	// Larger than the longest fixed size plus the largest offset, 65548 + 15, so no read passes
	// the end.
	std::vector<uint8_t> bytes(70000);
	uint32_t seed = 7;
	for (uint8_t &b : bytes) {
		seed = seed * 1103515245u + 12345u;
		b = uint8_t(seed >> 20);
	}
	const std::vector<uint8_t> full(bytes.size(), 255);
	const std::vector<uint8_t> *const sets[] = { &bytes, &full };
	for (const std::vector<uint8_t> *data : sets) {
		// Starts at 0, 5, 10 and 15 bytes into the buffer, which shifts the address within a
		// 16-byte group.
		for (size_t offset = 0; offset < 16; offset += 5) {
			std::vector<size_t> sizes;
			// Every length up to 200 passes the 64-byte mark several times with each possible
			// remainder.
			for (size_t size = 0; size <= 200; size++) {
				sizes.push_back(size);
			}
			// The last size shrinks with the offset, so it ends exactly at the end of the buffer.
			for (size_t size : { size_t(1023), size_t(4096), size_t(65535 + 13), data->size() - offset }) {
				sizes.push_back(size);
			}
			for (size_t size : sizes) {
				// 0 begins a new sum; the other two stand for sums carried over from earlier data.
				for (uint32_t start : { 0u, 0xffffffffu, 0x12345678u }) {
					const uint8_t *at = data->data() + offset;
					// An assertion, so the first mismatch ends the test instead of repeating
					// itself through thousands of combinations.
					ASSERT_EQ(png_crc32(start, at, size), uint32_t(crc32_z(start, at, size))) << size << " " << offset << " " << start;
				}
			}
		}
	}
}

namespace {

// A PNG whose data is a zlib stream of stored blocks of the given lengths (the last takes
// what is left), made by hand so that every field can be broken: rows of random bytes
// under random filters.
struct StoredFile {
	// Width and height are each written as a single byte below, so both must stay under 256.
	int width = 5, height = 4, channels = 4;
	// Together they may not exceed the size of the rows, and each has to fit the 16-bit length
	// field of a stored block.
	std::vector<size_t> blocks; // lengths before the last
	bool last_is_final = true;
	// Counts the remainder block too: with one length given, 0 is that block and 1 the remainder.
	int flip_check_of = -1; // block whose length check is wrong
	uint8_t header_padding = 0; // bits above the block type, which readers pass over
	int length_change = 0; // bytes added to (or taken from) the rows
	bool wrong_sum = false;
	bool byte_after_sum = false;
	bool bad_filter = false;
	bool rest_deflated = false; // the last part a compressed block
	bool split_chunk = false; // the stream in two IDAT chunks
};

// Builds from the inside out: rows, blocks, sum, chunks. Each fault is put in at its own layer and
// everything around it is computed afterwards, so the chunk checksums stay right and the reader
// gets as far as the fault.
std::vector<uint8_t> stored_png(const StoredFile &p_f, uint32_t p_seed) {
	// One byte more than the pixels need, for the filter type that opens each row: 5 pixels of 4
	// bytes give 21.
	const size_t row_size = size_t(p_f.width) * p_f.channels + 1;
	std::vector<uint8_t> raw;
	uint32_t seed = p_seed;
	for (int y = 0; y < p_f.height; y++) {
		seed = seed * 1103515245u + 12345u;
		// Filter types run from 0 to 4, so the remainder by 5 always names a valid one.
		raw.push_back(uint8_t((seed >> 16) % 5));
		for (size_t i = 1; i < row_size; i++) {
			seed = seed * 1103515245u + 12345u;
			raw.push_back(uint8_t(seed >> 20));
		}
	}
	if (p_f.bad_filter) {
		// 5 is the first value that is no filter type. It goes to the start of a middle row, row 3
		// of 7, so that good rows come before it.
		raw[row_size * (p_f.height / 2)] = 5;
	}
	// Done before the blocks are cut and the sum is taken, so both describe the changed data and
	// the length is the only thing wrong.
	if (p_f.length_change > 0) {
		raw.insert(raw.end(), size_t(p_f.length_change), 7);
	} else {
		raw.resize(raw.size() - size_t(-p_f.length_change));
	}
	std::vector<uint8_t> stream = { 0x78, 0x01 };
	size_t at = 0;
	std::vector<size_t> lengths = p_f.blocks;
	size_t given = 0;
	for (size_t length : lengths) {
		given += length;
	}
	// The subtraction is unsigned and would wrap if the given blocks were longer than the rows.
	// With 259 bytes and one block of 50, 209 remain.
	const size_t rest = raw.size() - given;
	if (!p_f.rest_deflated) {
		lengths.push_back(rest);
	}
	for (size_t b = 0; b < lengths.size(); b++) {
		// When a compressed part follows, none of the stored blocks may be marked as the last one.
		const bool last = b + 1 == lengths.size() && !p_f.rest_deflated;
		const size_t length = lengths[b];
		// A stored block repeats its length with all 16 bits inverted: 20, or 0x0014, gives
		// 0xffeb. The fault flips the lowest bit of that.
		const size_t check = (length ^ 0xffff) ^ (int(b) == p_f.flip_check_of ? 1 : 0);
		// The lowest bit marks the final block and the next two, left at zero, say that it is
		// stored. Length and check follow with the low byte first, unlike the fields of PNG
		// itself.
		stream.insert(stream.end(), { uint8_t((last && p_f.last_is_final ? 1 : 0) | p_f.header_padding), uint8_t(length), uint8_t(length >> 8),
											uint8_t(check), uint8_t(check >> 8) });
		stream.insert(stream.end(), raw.begin() + long(at), raw.begin() + long(at + length));
		at += length;
	}
	if (p_f.rest_deflated) {
		z_stream z;
		memset(&z, 0, sizeof(z));
		// Negative window bits ask zlib for bare deflate data. The stream already has its header,
		// and its sum is added below.
		deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
		// Random bytes hardly shrink, so some room beyond the input size is left for one deflate
		// call to finish.
		std::vector<uint8_t> out(rest + 64);
		z.next_in = raw.data() + at;
		z.avail_in = uInt(rest);
		z.next_out = out.data();
		z.avail_out = uInt(out.size());
		deflate(&z, Z_FINISH);
		out.resize(out.size() - z.avail_out);
		deflateEnd(&z);
		stream.insert(stream.end(), out.begin(), out.end());
	}
	// Taken over the uncompressed rows, starting from 1, and stored with the highest byte first.
	const uint32_t sum = uint32_t(adler32(1, raw.data(), uInt(raw.size()))) ^ (p_f.wrong_sum ? 1 : 0);
	stream.insert(stream.end(), { uint8_t(sum >> 24), uint8_t(sum >> 16), uint8_t(sum >> 8), uint8_t(sum) });
	if (p_f.byte_after_sum) {
		stream.push_back(0);
	}

	// PNG's colour types: 6 is RGBA, 2 RGB, 4 grey with alpha, 0 grey.
	const uint8_t colour = p_f.channels == 4 ? 6 : p_f.channels == 3 ? 2 : p_f.channels == 2 ? 4 : 0;
	std::vector<uint8_t> header = { 0, 0, 0, uint8_t(p_f.width), 0, 0, 0, uint8_t(p_f.height), 8, colour, 0, 0, 0 };
	std::vector<uint8_t> file = { 137, 80, 78, 71, 13, 10, 26, 10 };
	const std::vector<uint8_t> ihdr = chunk_bytes("IHDR", header);
	file.insert(file.end(), ihdr.begin(), ihdr.end());
	// Halves the finished stream wherever that falls, without regard to block borders.
	const size_t cut = p_f.split_chunk ? stream.size() / 2 : stream.size();
	const std::vector<uint8_t> first = chunk_bytes("IDAT", std::vector<uint8_t>(stream.begin(), stream.begin() + long(cut)));
	file.insert(file.end(), first.begin(), first.end());
	if (p_f.split_chunk) {
		const std::vector<uint8_t> second = chunk_bytes("IDAT", std::vector<uint8_t>(stream.begin() + long(cut), stream.end()));
		file.insert(file.end(), second.begin(), second.end());
	}
	const std::vector<uint8_t> iend = chunk_bytes("IEND", {});
	file.insert(file.end(), iend.begin(), iend.end());
	return file;
}

} // namespace

// Streams of stored blocks are copied without zlib: sound ones give zlib's pixels, rows
// split between blocks of every length included, and every fault or unusual form gives
// what libpng's reader gives (which passes over data after the rows).
TEST_F(PngUnpackerTest, StoredStreamsGiveTheSimplifiedReadersResults) {
	struct Case {
		const char *name;
		StoredFile file;
		bool decodes;
	};
	// Every case starts from the same 9 by 7 RGBA file and changes only what its name says.
	auto with = [](auto p_change) {
		StoredFile f;
		f.width = 9;
		f.height = 7;
		p_change(f);
		return f;
	};
	// 37 bytes, filter byte included, so the RGBA rows take 7 * 37 = 259 in all.
	const size_t row = 9 * 4 + 1;
	// In "rows split everywhere" the given lengths add up to 196 and leave 63 for the last block.
	// Too few bytes must fail, while bytes beyond the rows are passed over.
	const Case cases[] = {
		{ "one block", with([](StoredFile &) {}), true },
		{ "grey, one block", with([](StoredFile &f) { f.channels = 1; }), true },
		{ "rgb, rows split", with([](StoredFile &f) { f.channels = 3; f.blocks = { 1, 29, 28, 30 }; }), true },
		{ "rows split everywhere", with([&](StoredFile &f) { f.blocks = { 1, 7, row - 1, row, row + 1, 2 * row, 0, 3 }; }), true },
		{ "an empty block", with([&](StoredFile &f) { f.blocks = { row, 0 }; }), true },
		{ "header padding bits", with([](StoredFile &f) { f.header_padding = 0xf8; f.blocks = { 50 }; }), true },
		{ "deflated rest", with([&](StoredFile &f) { f.blocks = { row + 3 }; f.rest_deflated = true; }), true },
		{ "two chunks", with([&](StoredFile &f) { f.blocks = { 40, 40 }; f.split_chunk = true; }), true },
		{ "wrong length check", with([](StoredFile &f) { f.blocks = { 20 }; f.flip_check_of = 0; }), false },
		{ "wrong last length check", with([](StoredFile &f) { f.blocks = { 20 }; f.flip_check_of = 1; }), false },
		{ "no final block", with([](StoredFile &f) { f.last_is_final = false; }), false },
		{ "wrong sum", with([](StoredFile &f) { f.wrong_sum = true; }), false },
		{ "byte after the sum, passed over", with([](StoredFile &f) { f.byte_after_sum = true; }), true },
		{ "a byte short", with([](StoredFile &f) { f.length_change = -1; }), false },
		{ "a row short", with([&](StoredFile &f) { f.length_change = -int(row); }), false },
		{ "a byte over, passed over", with([](StoredFile &f) { f.length_change = 1; }), true },
		{ "a row over, passed over", with([&](StoredFile &f) { f.length_change = int(row); f.blocks = { 100 }; }), true },
		{ "bad filter", with([](StoredFile &f) { f.bad_filter = true; }), false },
	};
	uint32_t seed = 11;
	for (const Case &c : cases) {
		// Each case gets a seed of its own, and so other pixels and filters.
		const std::vector<uint8_t> file = stored_png(c.file, seed++);
		const Decoded expected = decode_simplified(file);
		const Decoded engine = decode_engine(file);
		EXPECT_TRUE(engine == expected) << c.name;
		// Equality alone would accept two failures, so the table also fixes which files have to
		// decode.
		EXPECT_EQ(engine.ok, c.decodes) << c.name;
	}
}

namespace {

// A file that says it is longer than what it gives.
class ShortFile : public FileAccessMemory {
public:
	// The length reported to the loader. Reads still come from FileAccessMemory and end where the
	// real bytes do.
	uint64_t claimed = 0;
	uint64_t get_len() const override { return claimed; }
};

class PngLoaderTest : public ::testing::Test {
protected:
	void SetUp() override { ClassDB::register_class<Image>(); }
};

TEST_F(PngLoaderTest, LoadsFilesAtTheirSizeWhateverTheScaleAndClosesThem) {
	TempDir dir;
	// 5 by 3 RGB pixels take 45 bytes.
	const std::vector<uint8_t> rgb = encode_png(5, 3, PNG_FORMAT_RGB, std::vector<uint8_t>(45, 77));
	dir.write("a.png", as_string(rgb));
	ImageLoaderPNG loader;
	List<String> extensions;
	loader.get_recognized_extensions(&extensions);
	ASSERT_EQ(extensions.size(), 1);
	EXPECT_EQ(extensions.front()->get(), "png");
	// PNG pixels have a fixed size, so the image must come out as 5 by 3 whatever scale is passed.
	for (float scale : { 1.0f, 0.25f, 4.0f }) {
		Ref<Image> image;
		image.create_new();
		// Opened again for each scale, because load_image closes the file it is given. The object
		// still belongs to the caller and is released below.
		FileAccess *f = FileAccess::open(String::utf8((dir / "a.png").c_str()), FileAccess::READ);
		ASSERT_NE(f, nullptr);
		EXPECT_EQ(loader.load_image(image, f, false, scale), OK);
		EXPECT_FALSE(f->is_open());
		free_object(f);
		EXPECT_EQ(image->get_size(), Vector2(5, 3));
		EXPECT_EQ(image->get_format(), Image::FORMAT_RGB8);
	}
}

// libpng is told the bytes there are: a file that delivers fewer than it claims is corrupt,
// and a negative count from memory is refused rather than read without a bound.
TEST_F(PngLoaderTest, ShortReadsAndNegativeCountsAreRefused) {
	const std::vector<uint8_t> good = encode_png(4, 4, PNG_FORMAT_GA, std::vector<uint8_t>(32, 5));
	ImageLoaderPNG loader;
	ShortFile file;
	// Holds 20 bytes fewer than it will claim, so a read of the claimed length comes up short.
	file.open_custom(good.data(), good.size() - 20);
	file.claimed = good.size();
	Ref<Image> image;
	image.create_new();
	{
		ReportCapture capture;
		EXPECT_EQ(loader.load_image(image, &file, false, 1.0f), ERR_FILE_CORRUPT);
		EXPECT_TRUE(image->is_empty());
	}
	{
		ReportCapture capture;
		// As an unsigned size, -1 would become a huge count and the reader would run past the
		// buffer.
		EXPECT_TRUE(load_mem_png(good.data(), -1).is_null());
		EXPECT_TRUE(capture.has_condition("Condition \"err\" is true. Returned: Ref<Image>()"));
	}
	// The same bytes load with their true count, so the refusals above come from the lengths
	// alone.
	EXPECT_TRUE(load_mem_png(good.data(), int(good.size())).is_valid());
}

// The loader's constructor installs the memory loader and the unpacker; the packer is
// there but not installed. Packed and unpacked, the four formats keep format and pixels.
TEST_F(PngLoaderTest, LosslessPackRoundTripsAndIsNotInstalled) {
	const Image::PackFunc packer_before = Image::lossless_packer;
	// Both hooks are cleared first, so that finding them set can only be the constructor's work
	// and not left over from another test.
	Image::_png_mem_loader_func = nullptr;
	Image::lossless_unpacker = nullptr;
	{
		ImageLoaderPNG loader;
		EXPECT_EQ(Image::_png_mem_loader_func, &load_mem_png);
		EXPECT_EQ(Image::lossless_unpacker, &lossless_unpack_png);
		// The packer is compared with its earlier value instead of null, as it only has to be left
		// alone.
		EXPECT_EQ(Image::lossless_packer, packer_before);
	}
	const Image::Format formats[] = { Image::FORMAT_L8, Image::FORMAT_LA8, Image::FORMAT_RGB8, Image::FORMAT_RGBA8 };
	for (Image::Format format : formats) {
		Ref<Image> image;
		image.create_new();
		image->create(6, 5, false, format);
		PoolVector<uint8_t> data = image->get_data();
		for (int i = 0; i < data.size(); i++) {
			// 29 is odd, so the 120 bytes of the largest image, 6 by 5 RGBA, all differ and any
			// that moved would show.
			data.set(i, uint8_t(i * 29 + 3));
		}
		// Creates the image a second time, now from the filled bytes, since they were written to a
		// separate array.
		image->create(6, 5, false, format, data);
		const PoolVector<uint8_t> packed = lossless_pack_png(image);
		// More than the tag alone; it also makes sure that the four bytes read next are there.
		ASSERT_GT(packed.size(), 4);
		EXPECT_EQ(std::string(reinterpret_cast<const char *>(packed.read().ptr()), 4), "PNG ");
		const Ref<Image> back = lossless_unpack_png(packed);
		ASSERT_TRUE(back.is_valid());
		EXPECT_EQ(back->get_format(), format);
		EXPECT_EQ(bytes_of(back), bytes_of(image));
	}
	ReportCapture capture;
	// A null image is reported and gives an empty array.
	EXPECT_EQ(lossless_pack_png(Ref<Image>()).size(), 0);
	EXPECT_TRUE(capture.has_condition("Method failed. Returning: PoolVector<uint8_t>()"));
}

} // namespace
