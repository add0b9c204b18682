/*
 * Tests the DDS texture loader by building whole files in memory, loading them through the
 * engine's resource path and comparing image format, bytes, error code and reported condition. A
 * header builder writes the fixed part, each test appends pixel data of a chosen length, and the
 * fixture's helpers turn the result into a texture or an image. The closing test registers the DDS
 * and PVR loaders, looks them up through the resource loader's extension list, checks the hooks
 * set on Image, and unregisters both.
 */
#include <gtest/gtest.h>

#include "modules/dds/texture_loader_dds.h"
#include "modules/pvr/image_compress_pvrtc.h"
#include "modules/pvr/pvrtc.h"
#include "modules/pvr/texture_loader_pvr.h"
#include "tests/modules/dds/texture_file_test_support.h"

namespace {

// Two different flag words share this enum: the first two values go into the header's flags, the
// other three into the pixel format's flags.
enum : uint32_t {
	MIPMAP_COUNT = 0x20000,
	LINEAR_SIZE = 0x80000,
	ALPHA = 0x1,
	FOURCC = 0x4,
	RGB = 0x40,
};

// With a null code, four zero bytes are written in its place, and the bit count and masks describe
// the layout. A code must be four characters long, or every later field shifts.
struct PixelFormat {
	uint32_t flags;
	const char *code;
	uint32_t bits, r, g, b, a;
};

// Writes 128 bytes: the 4-byte magic and a 124-byte header. Height is stored before width, the
// reverse of the parameter order. Passing another header size changes only the number written, not
// the length of the header.
FileBytes dds_header(uint32_t p_flags, uint32_t p_width, uint32_t p_height, uint32_t p_pitch, uint32_t p_mipmaps,
		const PixelFormat &p_format, uint32_t p_header_size = 124) {
	FileBytes f;
	f.text("DDS ").u32(p_header_size).u32(p_flags).u32(p_height).u32(p_width).u32(p_pitch).u32(1).u32(p_mipmaps);
	// The eight words so far take 32 bytes; with these 44 the pixel format starts at byte 76, and
	// the last 20 bytes of fill end the header at 128.
	f.fill(44, 0);
	f.u32(32).u32(p_format.flags);
	if (p_format.code) {
		f.text(p_format.code);
	} else {
		f.u32(0);
	}
	f.u32(p_format.bits).u32(p_format.r).u32(p_format.g).u32(p_format.b).u32(p_format.a);
	f.fill(20, 0);
	return f;
}

const PixelFormat DXT1 = { FOURCC, "DXT1", 0, 0, 0, 0, 0 };

class TextureLoaderDDSTest : public TextureFileTest {
protected:
	ResourceFormatDDS loader;

	Ref<ImageTexture> load_texture(const FileBytes &p_file, Error *r_error = nullptr) {
		// Starts as a value that neither outcome below expects, so a load that never sets the
		// error fails the check.
		Error err = ERR_BUG;
		Ref<ImageTexture> texture = Ref<ImageTexture>::from_variant(Variant(load_bytes(loader, p_file, "dds", &err)));
		if (r_error) {
			*r_error = err;
		}
		// Ties the two results together: a texture comes with OK, and a null one comes with
		// ERR_FILE_CORRUPT and no other error.
		EXPECT_EQ(err, texture.is_valid() ? OK : ERR_FILE_CORRUPT);
		return texture;
	}

	// The image of a texture without mipmaps, as the headless server holds it.
	Ref<Image> load_image(const FileBytes &p_file, Error *r_error = nullptr) {
		Ref<ImageTexture> texture = load_texture(p_file, r_error);
		return texture.is_valid() ? texture->get_data() : Ref<Image>();
	}
};

TEST_F(TextureLoaderDDSTest, ADxt1ChainReadsItsBlocksIntoAMipmappedTexture) {
	// 8 x 8, 4 x 4, 2 x 2 and 1 x 1: 4, 1, 1 and 1 blocks.
	FileBytes file = dds_header(MIPMAP_COUNT | LINEAR_SIZE, 8, 8, 32, 4, DXT1);
	// Seven blocks of 8 bytes make 56. Multiplying by 7 modulo 256 gives each of them a different
	// value, so a shifted or swapped read shows.
	for (int i = 0; i < 56; i++) {
		file.u8(uint8_t(i * 7));
	}
	Ref<ImageTexture> texture;
	{
		// The headless server keeps no mipmapped images; it reports the upload.
		ReportCapture capture;
		texture = load_texture(file);
	}
	ASSERT_TRUE(texture.is_valid());
	EXPECT_EQ(texture->get_format(), Image::FORMAT_DXT1);
	EXPECT_EQ(texture->get_width(), 8);
	EXPECT_EQ(texture->get_flags(), 7u);

	// Without mipmaps the bytes are read as they are.
	FileBytes single = dds_header(LINEAR_SIZE, 8, 8, 32, 0, DXT1);
	// Bytes 128 to 159 are the first level alone: 8 x 8 is four blocks, or 32 bytes, which is also
	// the pitch given in the header.
	single.bytes.insert(single.bytes.end(), file.bytes.begin() + 128, file.bytes.begin() + 160);
	Ref<Image> image = load_image(single);
	ASSERT_TRUE(image.is_valid());
	EXPECT_EQ(image->get_format(), Image::FORMAT_DXT1);
	EXPECT_FALSE(image->has_mipmaps());
	EXPECT_EQ(image_bytes(image), std::vector<uint8_t>(file.bytes.begin() + 128, file.bytes.begin() + 160));

	// The extension matches in upper case too, and an extension of another format gives an empty
	// type.
	EXPECT_EQ(loader.get_resource_type("res://a.DDS"), "ImageTexture");
	EXPECT_EQ(loader.get_resource_type("res://a.png"), "");
	EXPECT_TRUE(loader.handles_type("ImageTexture"));
	EXPECT_TRUE(loader.handles_type("Texture"));
	EXPECT_FALSE(loader.handles_type("Image"));
}

TEST_F(TextureLoaderDDSTest, PartialBlocksAndAZeroMipmapCountLoad) {
	// A 6 x 6 surface covers 2 x 2 blocks.
	FileBytes six = dds_header(LINEAR_SIZE, 6, 6, 32, 0, DXT1);
	// Sizes round up to whole blocks: 6 pixels need 2 blocks each way, so 4 blocks of 8 bytes make
	// 32, where 36 pixels at half a byte would give only 18.
	six.fill(32, 0x55);
	Ref<Image> image = load_image(six);
	ASSERT_TRUE(image.is_valid());
	EXPECT_EQ(image->get_width(), 6);
	EXPECT_EQ(image_bytes(image).size(), 32u);

	// A count of 0 under the count flag is the one surface, without mipmaps.
	FileBytes zero = dds_header(MIPMAP_COUNT | LINEAR_SIZE, 4, 4, 8, 0, DXT1);
	zero.fill(8, 1);
	image = load_image(zero);
	ASSERT_TRUE(image.is_valid());
	EXPECT_FALSE(image->has_mipmaps());

	// Without the count flag the count word is ignored.
	FileBytes ignored = dds_header(LINEAR_SIZE, 4, 4, 8, 3, DXT1);
	ignored.fill(8, 1);
	image = load_image(ignored);
	ASSERT_TRUE(image.is_valid());
	EXPECT_FALSE(image->has_mipmaps());
}

TEST_F(TextureLoaderDDSTest, RefusalsReportInTheirOrder) {
	FileBytes dx10 = dds_header(LINEAR_SIZE, 4, 4, 8, 0, { FOURCC, "DX10", 0, 0, 0, 0, 0 });
	dx10.fill(8, 0);
	FileBytes grey_no_masks = dds_header(0, 4, 4, 0, 0, { 0, nullptr, 8, 0xff, 0, 0, 0 });
	grey_no_masks.fill(16, 0);
	// The pitch of 32 is right for 8 x 8, so this file passes the pitch check and gets as far as
	// the missing flag.
	FileBytes no_linear_size = dds_header(0, 8, 8, 32, 0, DXT1);
	no_linear_size.fill(32, 0);
	struct Case {
		const char *name;
		FileBytes file;
		const char *condition;
	} cases[] = {
		{ "header size 100", dds_header(0, 4, 4, 8, 0, DXT1, 100), "Method failed. Returning: RES()" },
		{ "wrong magic", FileBytes().text("DDs ").fill(124, 0), "Method failed. Returning: RES()" },
		{ "DX10", dx10, "Method failed. Returning: RES()" },
		{ "luminance without G and B masks", grey_no_masks, "Method failed. Returning: RES()" },
		// The pitch is looked at before the linear size flag.
		{ "pitch 64", dds_header(0, 8, 8, 64, 0, DXT1), "Condition \"size != pitch\" is true. Returned: RES()" },
		{ "no linear size", no_linear_size, "Condition \"!(flags & DDSD_LINEARSIZE)\" is true. Returned: RES()" },
	};
	for (const Case &c : cases) {
		ReportCapture capture;
		OutputCapture output;
		Error err = OK;
		EXPECT_TRUE(load_image(c.file, &err).is_null()) << c.name;
		EXPECT_EQ(err, ERR_FILE_CORRUPT) << c.name;
		// An assertion rather than an expectation, because the lines below read the last report
		// and need one to exist.
		ASSERT_EQ(capture.count(), 1u) << c.name;
		EXPECT_EQ(capture.last().condition, c.condition) << c.name;
		EXPECT_EQ(capture.last().function, "load") << c.name;
	}

	OutputCapture output;
	ReportCapture capture;
	load_image(dx10);
	ASSERT_EQ(output.lines.size(), 1u);
	// The code is printed as a little-endian word in hexadecimal: D, X, 1, 0 are the bytes 44 58
	// 31 30, which read back as 30315844.
	EXPECT_EQ(output.lines[0], "unrecognized fourcc 30315844 format_flags: 4 - rgbbits 0 - red_mask 0 green mask 0 blue mask 0 alpha mask 0");

	Error err = OK;
	// Calls the loader directly, since the helpers supply file contents and accept only
	// ERR_FILE_CORRUPT for a failure. A path that cannot be opened has its own error.
	EXPECT_TRUE(loader.load("/no/such/dir/file.dds", String(), &err).is_null());
	EXPECT_EQ(err, ERR_CANT_OPEN);
}

// What the file claims is held against what it has and what the image takes, before any
// buffer is made.
TEST_F(TextureLoaderDDSTest, SizesAreCheckedBeforeTheBufferIsRead) {
	// The four levels need 56 bytes, so this file is one byte short. The next one is too: 5 x 5
	// pixels of three bytes need 75 and it has 74.
	FileBytes short_blocks = dds_header(MIPMAP_COUNT | LINEAR_SIZE, 8, 8, 32, 4, DXT1);
	short_blocks.fill(55, 0);
	FileBytes short_pixels = dds_header(0, 5, 5, 0, 0, { RGB, nullptr, 24, 0xff0000, 0xff00, 0xff, 0 });
	short_pixels.fill(74, 9);
	// Levels 16 x 16, 8 x 8 and 4 x 4 only: the image keeps whole chains.
	FileBytes partial_chain = dds_header(MIPMAP_COUNT | LINEAR_SIZE, 16, 16, 128, 3, DXT1);
	// All three levels are present in full, so the refusal comes from the chain stopping at 4 x 4
	// and not from missing data.
	partial_chain.fill(128 + 32 + 8, 0);
	FileBytes long_chain = dds_header(MIPMAP_COUNT | LINEAR_SIZE, 4, 4, 8, 0xffffffffu, DXT1);
	long_chain.fill(64, 0);
	// Every one of the 16385 bytes is there, which leaves the width as the reason for the refusal.
	FileBytes too_wide = dds_header(0, 16385, 1, 0, 0, { 0, nullptr, 8, 0xff, 0xff, 0xff, 0 });
	too_wide.fill(16385, 0);
	// DXT5 takes 16 bytes for 16 pixels, so the pitch equals width times height and agrees with
	// the size. Only 64 bytes follow the header.
	FileBytes huge = dds_header(LINEAR_SIZE, 16384, 16384, 16384u * 16384u, 0, { FOURCC, "DXT5", 0, 0, 0, 0, 0 });
	huge.fill(64, 0);
	const FileBytes *files[] = { &short_blocks, &short_pixels, &partial_chain, &long_chain, &too_wide, &huge };
	for (const FileBytes *file : files) {
		ReportCapture capture;
		Error err = OK;
		EXPECT_TRUE(load_image(*file, &err).is_null());
		EXPECT_EQ(err, ERR_FILE_CORRUPT);
		EXPECT_EQ(capture.count(), 1u);
	}
}

TEST_F(TextureLoaderDDSTest, PlainLayoutsConvertToImageBytes) {
	// Narrow channels are shifted up without filling the low bits: five bits of 31 become 248 and
	// six bits of 63 become 252. Pixels are little-endian words, so 0xe0, 0x07 is 0x07e0, pure
	// green. In BGR10A2 the ten-bit 0x3ff becomes 255, and alpha 01 becomes 64.
	struct Case {
		const char *name;
		PixelFormat format;
		std::vector<uint8_t> pixels; // two pixels, as stored
		Image::Format image_format;
		std::vector<uint8_t> expected;
	} cases[] = {
		{ "BGRA8", { RGB | ALPHA, nullptr, 32, 0xff0000, 0xff00, 0xff, 0xff000000 }, { 1, 2, 3, 4, 5, 6, 7, 8 }, Image::FORMAT_RGBA8, { 3, 2, 1, 4, 7, 6, 5, 8 } },
		{ "BGR8", { RGB, nullptr, 24, 0xff0000, 0xff00, 0xff, 0 }, { 1, 2, 3, 4, 5, 6 }, Image::FORMAT_RGB8, { 3, 2, 1, 6, 5, 4 } },
		{ "RGBA8", { RGB | ALPHA, nullptr, 32, 0xff, 0xff00, 0xff0000, 0xff000000 }, { 1, 2, 3, 4, 5, 6, 7, 8 }, Image::FORMAT_RGBA8, { 1, 2, 3, 4, 5, 6, 7, 8 } },
		{ "RGB8", { RGB, nullptr, 24, 0xff, 0xff00, 0xff0000, 0 }, { 1, 2, 3, 4, 5, 6 }, Image::FORMAT_RGB8, { 1, 2, 3, 4, 5, 6 } },
		// Widened from the last pixel back: both pixels keep their own values.
		{ "BGR5A1", { RGB | ALPHA, nullptr, 16, 0x7c00, 0x3e0, 0x1f, 0x8000 }, { 0xff, 0xff, 0x1f, 0x00 }, Image::FORMAT_RGBA8, { 248, 248, 248, 255, 0, 0, 248, 0 } },
		{ "BGR565", { RGB, nullptr, 16, 0xf800, 0x7e0, 0x1f, 0 }, { 0xff, 0xff, 0xe0, 0x07 }, Image::FORMAT_RGB8, { 248, 252, 248, 0, 252, 0 } },
		// Alpha bits 01 and 11.
		{ "BGR10A2", { RGB | ALPHA, nullptr, 32, 0x3ff00000, 0xffc00, 0x3ff, 0xc0000000 }, { 0xff, 0x03, 0x00, 0x40, 0x00, 0x00, 0xf0, 0xff }, Image::FORMAT_RGBA8, { 0, 0, 255, 64, 255, 0, 0, 255 } },
		{ "GRAYSCALE", { 0, nullptr, 8, 0xff, 0xff, 0xff, 0 }, { 9, 200 }, Image::FORMAT_L8, { 9, 200 } },
		{ "GRAYSCALE_ALPHA", { ALPHA, nullptr, 16, 0xff, 0xff, 0xff, 0xff00 }, { 9, 1, 200, 2 }, Image::FORMAT_LA8, { 9, 1, 200, 2 } },
	};
	for (const Case &c : cases) {
		// Plain layouts load with no header flags and a pitch of 0; the size follows from the
		// dimensions and the bit count.
		FileBytes file = dds_header(0, 2, 1, 0, 0, c.format);
		file.bytes.insert(file.bytes.end(), c.pixels.begin(), c.pixels.end());
		Ref<Image> image = load_image(file);
		ASSERT_TRUE(image.is_valid()) << c.name;
		EXPECT_EQ(image->get_format(), c.image_format) << c.name;
		EXPECT_EQ(image_bytes(image), c.expected) << c.name;
	}

	// 5 x 5, 2 x 2 and 1 x 1 pixels of three bytes.
	FileBytes chain = dds_header(MIPMAP_COUNT, 5, 5, 0, 3, { RGB, nullptr, 24, 0xff0000, 0xff00, 0xff, 0 });
	// Each level halves and rounds down, giving 25 + 4 + 1 = 30 pixels, or 90 bytes.
	chain.fill(90, 7);
	ReportCapture capture;
	Ref<ImageTexture> texture = load_texture(chain);
	ASSERT_TRUE(texture.is_valid());
	EXPECT_EQ(texture->get_format(), Image::FORMAT_RGB8);
	// With 89 bytes the last level is incomplete, and the whole texture is refused rather than
	// loaded with fewer levels.
	chain.bytes.pop_back();
	EXPECT_TRUE(load_texture(chain).is_null());
}

} // namespace

namespace {

bool texture_extension_known(const char *p_extension) {
	List<String> extensions;
	ResourceLoader::get_recognized_extensions_for_type("Texture", &extensions);
	for (const List<String>::Element *e = extensions.front(); e; e = e->next()) {
		if (e->get() == p_extension) {
			return true;
		}
	}
	return false;
}

} // namespace

// The loaders join the resource loaders at registration and leave at unregistration; the
// Image hooks stay set.
TEST_F(TextureLoaderDDSTest, RegistrationAddsTheLoadersAndInstallsTheHooks) {
	// Needs a process in which the DDS loader is not yet registered; otherwise the later checks
	// would prove nothing about registration.
	EXPECT_FALSE(texture_extension_known("dds"));
	register_dds_types();
	register_pvr_types();
	EXPECT_TRUE(texture_extension_known("dds"));
	EXPECT_TRUE(texture_extension_known("pvr"));
	EXPECT_EQ(Image::_image_decompress_pvrtc_func, &_pvrtc_decompress);
	// Both compression hooks, for two and for four bits, hold the same function.
	EXPECT_EQ(Image::_image_compress_pvrtc2_func, &compress_image_pvrtc4);
	EXPECT_EQ(Image::_image_compress_pvrtc4_func, &compress_image_pvrtc4);
	// Undoes the registrations in reverse order, so that the resource loader no longer lists
	// either extension for tests that run later.
	unregister_pvr_types();
	unregister_dds_types();
	EXPECT_FALSE(texture_extension_known("dds"));
	EXPECT_FALSE(texture_extension_known("pvr"));
	EXPECT_EQ(Image::_image_decompress_pvrtc_func, &_pvrtc_decompress);
}
