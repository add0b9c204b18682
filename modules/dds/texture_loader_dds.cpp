/*
 * Turns a DDS file into an ImageTexture. The path-taking load opens the file and hands it to the
 * static load, which reads the 128-byte header, picks a row of dds_format_info from the flags,
 * code and channel masks, and checks the sizes before it allocates. The pixel data of all levels
 * then goes into one buffer, is converted there in place when the layout differs from the image's,
 * and becomes an Image and then the texture. The registration functions at the end share one
 * static loader object.
 */
#include "modules/dds/texture_loader_dds.h"

#include <cstdio>

#include "core/class_db.h"
#include "core/image.h"
#include "core/os/file_access.h"
#include "core/print_string.h"
#include "scene/resources/texture.h"

namespace {

// DDS_MAGIC is the text "DDS " with its first character in the lowest byte. DDSD_ bits belong to
// the header's flags, DDPF_ bits to the pixel format's own flags word.
enum {
	DDS_MAGIC = 0x20534444,
	DDSD_PITCH = 0x00000008,
	DDSD_LINEARSIZE = 0x00080000,
	DDSD_MIPMAPCOUNT = 0x00020000,
	DDPF_FOURCC = 0x00000004,
	DDPF_ALPHAPIXELS = 0x00000001,
	DDPF_INDEXED = 0x00000020,
	DDPF_RGB = 0x00000040,
	DDS_HEADER_END = 128,
};

// The first character lands in the lowest byte, the same order as the magic number, so "DXT1"
// gives 0x31545844.
constexpr uint32_t fourcc(const char p_code[5]) {
	return uint32_t(uint8_t(p_code[0])) | (uint32_t(uint8_t(p_code[1])) << 8) | (uint32_t(uint8_t(p_code[2])) << 16) |
			(uint32_t(uint8_t(p_code[3])) << 24);
}

// The values index dds_format_info, and the first six also follow the codes array in
// choose_format. A reordering here must be repeated in both.
enum DDSFormat {
	DDS_DXT1,
	DDS_DXT3,
	DDS_DXT5,
	DDS_ATI1,
	DDS_ATI2,
	DDS_A2XY,
	DDS_BGRA8,
	DDS_BGR8,
	DDS_RGBA8,
	DDS_RGB8,
	DDS_BGR5A1,
	DDS_BGR565,
	DDS_BGR10A2,
	DDS_LUMINANCE,
	DDS_LUMINANCE_ALPHA,
	DDS_MAX
};

struct DDSFormatInfo {
	const char *name;
	bool compressed;
	bool palette;
	// block_size counts bytes in the file: per 4 x 4 block for compressed rows, per pixel for the
	// others. The format field is what the image holds after conversion, which can be wider:
	// BGR565 is stored in 2 bytes and becomes 3 in RGB8.
	uint32_t divisor;
	uint32_t block_size;
	Image::Format format;
};

const DDSFormatInfo dds_format_info[DDS_MAX] = {
	{ "DXT1/BC1", true, false, 4, 8, Image::FORMAT_DXT1 },
	{ "DXT3/BC2", true, false, 4, 16, Image::FORMAT_DXT3 },
	{ "DXT5/BC3", true, false, 4, 16, Image::FORMAT_DXT5 },
	{ "ATI1/BC4", true, false, 4, 8, Image::FORMAT_RGTC_R },
	{ "ATI2/3DC/BC5", true, false, 4, 16, Image::FORMAT_RGTC_RG },
	{ "A2XY/DXN/BC5", true, false, 4, 16, Image::FORMAT_RGTC_RG },
	{ "BGRA8", false, false, 1, 4, Image::FORMAT_RGBA8 },
	{ "BGR8", false, false, 1, 3, Image::FORMAT_RGB8 },
	{ "RGBA8", false, false, 1, 4, Image::FORMAT_RGBA8 },
	{ "RGB8", false, false, 1, 3, Image::FORMAT_RGB8 },
	{ "BGR5A1", false, false, 1, 2, Image::FORMAT_RGBA8 },
	{ "BGR565", false, false, 1, 2, Image::FORMAT_RGB8 },
	{ "BGR10A2", false, false, 1, 4, Image::FORMAT_RGBA8 },
	{ "GRAYSCALE", false, false, 1, 1, Image::FORMAT_L8 },
	{ "GRAYSCALE_ALPHA", false, false, 1, 2, Image::FORMAT_LA8 },
};

struct PixelFormat {
	uint32_t flags = 0;
	uint32_t code = 0;
	uint32_t rgb_bits = 0;
	// The masks apply to the pixel as a little-endian word, so a mask of 0xff means the pixel's
	// first byte in the file.
	uint32_t r = 0;
	uint32_t g = 0;
	uint32_t b = 0;
	uint32_t a = 0;
};

// The table row of a pixel format, or DDS_MAX when no layout matches.
DDSFormat choose_format(const PixelFormat &p) {
	const bool rgb = p.flags & DDPF_RGB;
	const bool alpha = p.flags & DDPF_ALPHAPIXELS;
	// An unknown code does not return here; it falls through to the mask tests below.
	if (p.flags & DDPF_FOURCC) {
		static const uint32_t codes[] = { fourcc("DXT1"), fourcc("DXT3"), fourcc("DXT5"), fourcc("ATI1"), fourcc("ATI2"), fourcc("A2XY") };
		for (int i = 0; i < 6; i++) {
			if (p.code == codes[i]) {
				return DDSFormat(DDS_DXT1 + i);
			}
		}
	}
	// Red under 0xff0000 is the third byte, so the file order is blue, green, red, alpha. The row
	// is named after that byte order.
	if (rgb && alpha && p.rgb_bits == 32 && p.r == 0xff0000 && p.g == 0xff00 && p.b == 0xff && p.a == 0xff000000) {
		return DDS_BGRA8;
	}
	if (rgb && !alpha && p.rgb_bits == 24 && p.r == 0xff0000 && p.g == 0xff00 && p.b == 0xff) {
		return DDS_BGR8;
	}
	if (rgb && alpha && p.rgb_bits == 32 && p.r == 0xff && p.g == 0xff00 && p.b == 0xff0000 && p.a == 0xff000000) {
		return DDS_RGBA8;
	}
	if (rgb && !alpha && p.rgb_bits == 24 && p.r == 0xff && p.g == 0xff00 && p.b == 0xff0000) {
		return DDS_RGB8;
	}
	if (rgb && alpha && p.rgb_bits == 16 && p.r == 0x7c00 && p.g == 0x3e0 && p.b == 0x1f && p.a == 0x8000) {
		return DDS_BGR5A1;
	}
	if (rgb && alpha && p.rgb_bits == 32 && p.r == 0x3ff00000 && p.g == 0xffc00 && p.b == 0x3ff && p.a == 0xc0000000) {
		return DDS_BGR10A2;
	}
	if (rgb && !alpha && p.rgb_bits == 16 && p.r == 0xf800 && p.g == 0x7e0 && p.b == 0x1f) {
		return DDS_BGR565;
	}
	// Luminance is recognized by three equal masks, whether or not the RGB flag is set.
	if (!alpha && p.rgb_bits == 8 && p.r == 0xff && p.g == 0xff && p.b == 0xff) {
		return DDS_LUMINANCE;
	}
	if (alpha && p.rgb_bits == 16 && p.r == 0xff && p.g == 0xff && p.b == 0xff && p.a == 0xff00) {
		return DDS_LUMINANCE_ALPHA;
	}
	// 8-bit palette-indexed files (DDPF_INDEXED) have no layout here either: no Image
	// format holds indices and a palette.
	return DDS_MAX;
}

// The bytes the file holds for level_count levels of the row's layout, from the given top
// level down, each side halved with a floor of 1. Block layouts count whole blocks, so a
// side that is no multiple of 4 takes its last partial block too.
uint64_t stored_size(const DDSFormatInfo &p_info, uint32_t p_width, uint32_t p_height, uint32_t p_level_count) {
	uint64_t size = 0;
	uint64_t w = p_width;
	uint64_t h = p_height;
	for (uint32_t i = 0; i < p_level_count; i++) {
		// A 10 x 6 DXT1 surface takes 3 x 2 blocks of 8 bytes, 48 in all; its next level, 5 x 3,
		// takes 2 x 1 blocks, 16 bytes, so two levels give 64.
		if (p_info.compressed) {
			size += ((w + 3) / 4) * ((h + 3) / 4) * p_info.block_size;
		} else {
			size += w * h * p_info.block_size;
		}
		w = MAX<uint64_t>(1, w >> 1);
		h = MAX<uint64_t>(1, h >> 1);
	}
	return size;
}

// p_pixel is 3 or 4. Green and alpha stay where they are, and a trailing partial pixel is left
// untouched.
void swap_red_blue(uint8_t *p_data, uint64_t p_size, int p_pixel) {
	for (uint64_t i = 0; i + p_pixel <= p_size; i += p_pixel) {
		const uint8_t red = p_data[i + 2];
		p_data[i + 2] = p_data[i];
		p_data[i] = red;
	}
}

// The 16-bit layouts widen in place: from the last pixel to the first, each read before
// any wider pixel is written over it.
void expand_bgr5a1(uint8_t *p_data, uint64_t p_pixels) {
	// The test comes before the decrement, so the unsigned index ends at 0 and a count of 0 does
	// nothing. Pixel i is read from byte 2i and written from byte 4i, which leaves the unread
	// pixels below it intact.
	for (uint64_t i = p_pixels; i-- > 0;) {
		const uint32_t v = uint32_t(p_data[i * 2]) | (uint32_t(p_data[i * 2 + 1]) << 8);
		uint8_t *dst = p_data + i * 4;
		// The five bits move to the top of the byte and the low three stay zero, so full red, 31,
		// becomes 248 and not 255.
		dst[0] = uint8_t(((v >> 10) & 31) << 3);
		dst[1] = uint8_t(((v >> 5) & 31) << 3);
		dst[2] = uint8_t((v & 31) << 3);
		dst[3] = (v & 0x8000) ? 255 : 0;
	}
}

// Walks backward for the same reason as expand_bgr5a1, with 3 output bytes per pixel. Green has
// six bits, so its maximum, 63, becomes 252.
void expand_bgr565(uint8_t *p_data, uint64_t p_pixels) {
	for (uint64_t i = p_pixels; i-- > 0;) {
		const uint32_t v = uint32_t(p_data[i * 2]) | (uint32_t(p_data[i * 2 + 1]) << 8);
		uint8_t *dst = p_data + i * 3;
		dst[0] = uint8_t(((v >> 11) & 31) << 3);
		dst[1] = uint8_t(((v >> 5) & 63) << 2);
		dst[2] = uint8_t((v & 31) << 3);
	}
}

void convert_bgr10a2(uint8_t *p_data, uint64_t p_size) {
	for (uint64_t i = 0; i + 4 <= p_size; i += 4) {
		uint8_t *p = p_data + i;
		// The whole word is gathered before the first byte is overwritten. Each colour then keeps
		// the top eight of its ten bits.
		const uint32_t v = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
		const uint32_t a = (v >> 24) & 0xc0;
		p[0] = uint8_t((v >> 22) & 255);
		p[1] = uint8_t((v >> 12) & 255);
		p[2] = uint8_t((v >> 2) & 255);
		// The two alpha bits give 0, 64, 128 or 192; the last is raised to 255 so that full alpha
		// is fully opaque.
		p[3] = a == 0xc0 ? 255 : uint8_t(a);
	}
}

// Closes and frees the file on every way out.
struct OpenFile {
	FileAccess *file;
	~OpenFile() {
		if (file) {
			free_object(file);
		}
	}
};

} // namespace

bool texture_file_handles_type(const String &p_type) {
	return ClassDB::class_exists(p_type) && ClassDB::is_parent_class(p_type, "Texture");
}

Ref<Resource> ResourceFormatDDS::load(const String &p_path, const String &p_original_path, Error *r_error) {
	(void)p_original_path;
	// The error has two stages: ERR_CANT_OPEN until the file is open, ERR_FILE_CORRUPT from then
	// on. The code that open itself reports is not passed on.
	if (r_error) {
		*r_error = ERR_CANT_OPEN;
	}
	Error err = OK;
	OpenFile f = { FileAccess::open(p_path, FileAccess::READ, &err) };
	if (!f.file) {
		return RES();
	}
	if (r_error) {
		*r_error = ERR_FILE_CORRUPT;
	}
	ERR_FAIL_COND_V(err != OK, RES());
	return load(f.file, r_error);
}

Ref<Resource> ResourceFormatDDS::load(FileAccess *f, Error *r_error) {
	if (r_error) {
		*r_error = ERR_FILE_CORRUPT;
	}
	// The whole header is read before any of it is judged.
	const uint32_t magic = f->get_32();
	const uint32_t hsize = f->get_32();
	const uint32_t flags = f->get_32();
	const uint32_t height = f->get_32();
	const uint32_t width = f->get_32();
	const uint32_t pitch = f->get_32();
	f->get_32(); // depth
	uint32_t mipmaps = f->get_32();
	for (int i = 0; i < 11; i++) {
		f->get_32();
	}
	if (magic != DDS_MAGIC || hsize != 124) {
		ERR_FAIL_V(RES());
	}

	PixelFormat pf;
	f->get_32(); // pixel format size
	pf.flags = f->get_32();
	pf.code = f->get_32();
	pf.rgb_bits = f->get_32();
	pf.r = f->get_32();
	pf.g = f->get_32();
	pf.b = f->get_32();
	pf.a = f->get_32();
	for (int i = 0; i < 5; i++) {
		f->get_32(); // caps 1 to 4 and a reserved word
	}
	// The reads above are 32 words, 128 bytes, so from position 0 the data already starts here.
	// The end-of-file test keeps a short file from looping forever.
	while (f->get_position() < DDS_HEADER_END && !f->eof_reached()) {
		f->get_8();
	}

	const DDSFormat dds_format = choose_format(pf);
	if (dds_format == DDS_MAX) {
		char line[200];
		snprintf(line, sizeof(line), "unrecognized fourcc %x format_flags: %x - rgbbits %i - red_mask %x green mask %x blue mask %x alpha mask %x",
				pf.code, pf.flags, int(pf.rgb_bits), pf.r, pf.g, pf.b, pf.a);
		output_line(line);
		ERR_FAIL_V(RES());
	}
	const DDSFormatInfo &info = dds_format_info[dds_format];

	// A count of 0 under the count flag still means the one surface the file has.
	uint32_t level_count = (flags & DDSD_MIPMAPCOUNT) ? mipmaps : 1;
	if (level_count == 0) {
		level_count = 1;
	}
	if (info.compressed) {
		// For block layouts the pitch field must hold the byte size of the top level alone, not of
		// the chain: 32768 for a 256 x 256 DXT1 file. A file that leaves the field at 0 is
		// refused.
		const uint64_t size = stored_size(info, width, height, 1);
		ERR_FAIL_COND_V(size != pitch, RES());
		ERR_FAIL_COND_V(!(flags & DDSD_LINEARSIZE), RES());
	}

	// What the file holds and what the image will hold must agree before anything is
	// allocated: the sides the image takes, a chain no longer than down to 1 x 1, the
	// image's byte count, and bytes the file really has.
	ERR_FAIL_COND_V(width == 0 || height == 0 || width > Image::MAX_WIDTH || height > Image::MAX_HEIGHT, RES());
	int last_level = 0;
	Image::data_size_with_mipmaps_64(int(width), int(height), info.format, last_level, -1);
	// last_level is an index, hence the + 1: a last level of 8 allows nine levels.
	ERR_FAIL_COND_V(level_count > uint32_t(last_level) + 1, RES());
	const uint64_t size = stored_size(info, width, height, level_count);
	// The buffer is sized for the widened pixels while size stays the byte count to read. A 4 x 4
	// BGR565 surface reads 32 bytes into a buffer of 48.
	uint64_t buffer_size = size;
	if (dds_format == DDS_BGR565) {
		buffer_size = size * 3 / 2;
	} else if (dds_format == DDS_BGR5A1) {
		buffer_size = size * 2;
	}
	int levels = 0;
	const int64_t image_size = Image::data_size_with_mipmaps_64(int(width), int(height), info.format, levels, level_count != 1 ? -1 : 0);
	// The image has either one level or the full chain, so a partial chain fails here: 8 x 8 RGBA8
	// with two levels holds 320 bytes, the full chain 340.
	ERR_FAIL_COND_V(buffer_size != uint64_t(image_size), RES());
	const uint64_t position = f->get_position();
	// The position is tested first so that the subtraction cannot go below zero.
	ERR_FAIL_COND_V(position > f->get_len() || size > f->get_len() - position, RES());

	PoolVector<uint8_t> src_data;
	ERR_FAIL_COND_V(src_data.resize(int(buffer_size)) != OK, RES());
	{
		// The write access ends with this block, before src_data is handed to the image.
		PoolVector<uint8_t>::Write wb = src_data.write();
		uint8_t *data = wb.ptr();
		ERR_FAIL_COND_V(f->get_buffer(data, size) != size, RES());
		// Levels follow each other without gaps, so one pass converts the whole chain. Pixel
		// counts come from buffer_size divided by the output pixel size. Layouts under default
		// already match the image's.
		switch (dds_format) {
			case DDS_BGRA8:
				swap_red_blue(data, buffer_size, 4);
				break;
			case DDS_BGR8:
				swap_red_blue(data, buffer_size, 3);
				break;
			case DDS_BGR5A1:
				expand_bgr5a1(data, buffer_size / 4);
				break;
			case DDS_BGR565:
				expand_bgr565(data, buffer_size / 3);
				break;
			case DDS_BGR10A2:
				convert_bgr10a2(data, buffer_size);
				break;
			default:
				break;
		}
	}

	Ref<Image> image = Ref<Image>(new_object<Image>(int(width), int(height), level_count != 1, info.format, src_data));
	ERR_FAIL_COND_V(image->is_empty(), RES());
	Ref<ImageTexture> texture;
	texture.create_new();
	texture->create_from_image(image, Texture::FLAGS_DEFAULT);
	// Set only here, so every earlier return leaves ERR_FILE_CORRUPT.
	if (r_error) {
		*r_error = OK;
	}
	return texture;
}

void ResourceFormatDDS::get_recognized_extensions(List<String> *p_extensions) const {
	p_extensions->push_back("dds");
}

bool ResourceFormatDDS::handles_type(const String &p_type) const {
	return texture_file_handles_type(p_type);
}

String ResourceFormatDDS::get_resource_type(const String &p_path) const {
	// Judged by the extension alone, in any letter case; the file is not opened.
	return p_path.get_extension().to_lower() == "dds" ? "ImageTexture" : "";
}

static Ref<ResourceFormatDDS> resource_loader_dds;

void register_dds_types() {
	// A repeated call adds no second loader.
	if (resource_loader_dds.is_null()) {
		resource_loader_dds.create_new();
		ResourceLoader::add_resource_format_loader(resource_loader_dds);
	}
}

void unregister_dds_types() {
	if (resource_loader_dds.is_valid()) {
		ResourceLoader::remove_resource_format_loader(resource_loader_dds);
		// Dropping the reference lets a later register_dds_types create and add a new loader.
		resource_loader_dds.unref();
	}
}
