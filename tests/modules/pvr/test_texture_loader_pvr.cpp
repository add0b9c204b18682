/*
 * Feeds PVR files built in memory to ResourceFormatPVR and checks the texture, the error code and
 * the reported condition. pvr_file() writes a header and a patterned surface, and load_texture()
 * passes the bytes through load_bytes() and checks that the error agrees with the result. The
 * first test covers accepted files, the second covers refusals, where the report shows which check
 * stopped the load.
 */
#include <gtest/gtest.h>

#include "modules/pvr/texture_loader_pvr.h"
#include "tests/modules/dds/texture_file_test_support.h"

namespace {

// The header takes 52 bytes, with the height before the width. The surface size sits at bytes 20
// to 23, the id at 44 to 47, and the surface starts at 52. p_header_size changes just the number
// written, not the layout, and p_id must have four readable bytes.
FileBytes pvr_file(uint32_t p_width, uint32_t p_height, uint32_t p_mipmaps, uint32_t p_flags, uint32_t p_surface_size,
		const char *p_id = "PVR!", uint32_t p_header_size = 52) {
	FileBytes f;
	f.u32(p_header_size).u32(p_height).u32(p_width).u32(p_mipmaps).u32(p_flags).u32(p_surface_size);
	f.fill(20, 0);
	f.bytes.insert(f.bytes.end(), p_id, p_id + 4);
	f.u32(1);
	for (uint32_t i = 0; i < p_surface_size; i++) {
		// Neighbouring bytes differ and the pattern repeats after 256 bytes, so a surface read a
		// few bytes off fails the comparison.
		f.u8(uint8_t(i * 13 + 1));
	}
	return f;
}

class TextureLoaderPVRTest : public TextureFileTest {
protected:
	ResourceFormatPVR loader;

	Ref<ImageTexture> load_texture(const FileBytes &p_file, Error *r_error = nullptr) {
		// ERR_BUG is neither of the codes accepted below, so a load that leaves the error unset
		// fails.
		Error err = ERR_BUG;
		Ref<ImageTexture> texture = Ref<ImageTexture>::from_variant(Variant(load_bytes(loader, p_file, "pvr", &err)));
		if (r_error) {
			*r_error = err;
		}
		EXPECT_EQ(err, texture.is_valid() ? OK : ERR_FILE_CORRUPT);
		return texture;
	}
};

TEST_F(TextureLoaderPVRTest, PixelTypesGiveTheirFormats) {
	struct Case {
		uint32_t flags;
		Image::Format format;
	} cases[] = {
		{ 0x8019, Image::FORMAT_PVRTC4A },
		{ 0x0019, Image::FORMAT_PVRTC4 },
		{ 0x800D, Image::FORMAT_PVRTC4A },
		{ 0x0018, Image::FORMAT_PVRTC2 },
		{ 0x800C, Image::FORMAT_PVRTC2A },
		// The alpha bit counts for the PVRTC types alone.
		{ 0x8016, Image::FORMAT_L8 },
		{ 0x0017, Image::FORMAT_LA8 },
		{ 0x0081, Image::FORMAT_DXT1 },
		{ 0x0022, Image::FORMAT_DXT3 },
		{ 0x0085, Image::FORMAT_DXT5 },
		{ 0x0015, Image::FORMAT_RGB8 },
		{ 0x8012, Image::FORMAT_RGBA8 },
		{ 0x0036, Image::FORMAT_ETC },
	};
	for (const Case &c : cases) {
		// The surface size must equal the image size for the format, or the load is refused.
		const int64_t size = Image::level_data_size_64(16, 16, c.format);
		Ref<ImageTexture> texture = load_texture(pvr_file(16, 16, 0, c.flags, uint32_t(size)));
		ASSERT_TRUE(texture.is_valid()) << std::hex << c.flags;
		EXPECT_EQ(texture->get_format(), c.format) << std::hex << c.flags;
		EXPECT_EQ(texture->get_flags(), 6u);
	}

	// The surface is read as it is.
	const FileBytes file = pvr_file(16, 16, 0, 0x12, 1024);
	Ref<ImageTexture> texture = load_texture(file);
	ASSERT_TRUE(texture.is_valid());
	EXPECT_EQ(image_bytes(texture->get_data()), std::vector<uint8_t>(file.bytes.begin() + 52, file.bytes.end()));

	int levels = 0;
	// The chain has 256 + 64 + 16 + 4 + 1 = 341 pixels, 1364 bytes; the 4 in the header matches
	// the levels below 16 x 16.
	const uint32_t chain_size = uint32_t(Image::data_size_with_mipmaps_64(16, 16, Image::FORMAT_RGBA8, levels, -1));
	{
		// The headless server keeps no mipmapped images; it reports the upload.
		ReportCapture capture;
		texture = load_texture(pvr_file(16, 16, 4, 0x12, chain_size));
	}
	ASSERT_TRUE(texture.is_valid());
	EXPECT_EQ(texture->get_flags(), 7u);

	EXPECT_EQ(loader.get_resource_type("res://a.PVR"), "Texture");
	EXPECT_EQ(loader.get_resource_type("res://a.dds"), "");
}

TEST_F(TextureLoaderPVRTest, RefusalsReportInTheirOrder) {
	// The file ends with 1023 bytes after the header, one fewer than the surface size claims.
	FileBytes truncated = pvr_file(16, 16, 0, 0x12, 1024);
	truncated.bytes.pop_back();
	struct Case {
		const char *name;
		FileBytes file;
		const char *condition;
	} cases[] = {
		{ "header 44", pvr_file(16, 16, 0, 0x12, 1024, "PVR!", 44), "Condition \"hsize != 52\" is true. Returned: RES()" },
		{ "PVR\\0", pvr_file(16, 16, 0, 0x12, 1024, "PVR\0"), "Condition \"String((char *)pvrid) != \"PVR!\"\" is true. Returned: RES()" },
		{ "no surface", pvr_file(16, 16, 0, 0x12, 0), "Condition \"data.size() == 0\" is true. Returned: RES()" },
		{ "type 0x11", pvr_file(16, 16, 0, 0x11, 1024), "Method failed. Returning: RES()" },
		// Sizes are held against the image and the file before anything is allocated.
		{ "chain size", pvr_file(16, 16, 4, 0x12, 1024), "Condition \"int64_t(surfsize) != image_size\" is true. Returned: RES()" },
		{ "zero width", pvr_file(0, 16, 0, 0x12, 1024), "Condition \"int64_t(surfsize) != image_size\" is true. Returned: RES()" },
		{ "truncated", truncated, "Condition \"position > f->get_len() || surfsize > f->get_len() - position\" is true. Returned: RES()" },
	};
	for (const Case &c : cases) {
		ReportCapture capture;
		Error err = OK;
		EXPECT_TRUE(load_texture(c.file, &err).is_null()) << c.name;
		EXPECT_EQ(err, ERR_FILE_CORRUPT) << c.name;
		ASSERT_EQ(capture.count(), 1u) << c.name;
		EXPECT_EQ(capture.last().condition, c.condition) << c.name;
		EXPECT_EQ(capture.last().function, "load") << c.name;
	}

	// A surface that claims 1 GB of a short file.
	FileBytes huge = pvr_file(16384, 16384, 0, 0x12, 0);
	huge.bytes[20] = 0;
	huge.bytes[21] = 0;
	huge.bytes[22] = 0;
	huge.bytes[23] = 0x40;
	ReportCapture capture;
	EXPECT_TRUE(load_texture(huge).is_null());
	EXPECT_EQ(capture.last().condition, "Condition \"position > f->get_len() || surfsize > f->get_len() - position\" is true. Returned: RES()");

	Error err = OK;
	// Called directly, since load_texture() expects ERR_FILE_CORRUPT for a null result.
	EXPECT_TRUE(loader.load("/no/such/dir/file.pvr", String(), &err).is_null());
	EXPECT_EQ(err, ERR_CANT_OPEN);
}

} // namespace
