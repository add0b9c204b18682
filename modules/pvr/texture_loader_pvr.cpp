/*
 * Turns a PVR file into an ImageTexture by reading the header, checking it against the image's
 * computed size and the bytes left in the file, and handing the surface over undecoded. The path
 * overload opens the file and passes it to the stream overload, which depends on reading the
 * header fields strictly in order. Both set r_error to a failure code first, and OK is written
 * only once the texture exists, so an early return needs no error handling of its own.
 */
#include "modules/pvr/texture_loader_pvr.h"

#include "core/image.h"
#include "core/os/file_access.h"
#include "modules/dds/texture_loader_dds.h"
#include "modules/pvr/image_compress_pvrtc.h"
#include "modules/pvr/pvrtc.h"
#include "scene/resources/texture.h"

namespace {

enum {
	PVR_HAS_ALPHA = 0x8000,
};

// The Image format of a pixel type (the low byte of the flags), FORMAT_MAX for none.
Image::Format format_of(uint32_t p_flags) {
	// Only the PVRTC cases look at this bit: flags of 0x8019 give PVRTC4A and 0x0019 give PVRTC4,
	// while the other types settle the format by their low byte alone.
	const bool alpha = p_flags & PVR_HAS_ALPHA;
	switch (p_flags & 0xff) {
		case 0x0C:
		case 0x18:
			return alpha ? Image::FORMAT_PVRTC2A : Image::FORMAT_PVRTC2;
		case 0x0D:
		case 0x19:
			return alpha ? Image::FORMAT_PVRTC4A : Image::FORMAT_PVRTC4;
		case 0x16:
			return Image::FORMAT_L8;
		case 0x17:
			return Image::FORMAT_LA8;
		case 0x20:
		case 0x80:
		case 0x81:
			return Image::FORMAT_DXT1;
		case 0x21:
		case 0x22:
		case 0x82:
		case 0x83:
			return Image::FORMAT_DXT3;
		case 0x23:
		case 0x24:
		case 0x84:
		case 0x85:
			return Image::FORMAT_DXT5;
		case 0x04:
		case 0x15:
			return Image::FORMAT_RGB8;
		case 0x05:
		case 0x12:
			return Image::FORMAT_RGBA8;
		case 0x36:
			return Image::FORMAT_ETC;
		default:
			return Image::FORMAT_MAX;
	}
}

// Frees the file when the scope ends, so each return after the open releases it; a failed open
// leaves null, which is skipped.
struct OpenFile {
	FileAccess *file;
	~OpenFile() {
		if (file) {
			free_object(file);
		}
	}
};

} // namespace

Ref<Resource> ResourceFormatPVR::load(const String &p_path, const String &p_original_path, Error *r_error) {
	(void)p_original_path;
	if (r_error) {
		*r_error = ERR_CANT_OPEN;
	}
	Error err = OK;
	OpenFile f = { FileAccess::open(p_path, FileAccess::READ, &err) };
	if (!f.file) {
		return RES();
	}
	ERR_FAIL_COND_V(err, RES());
	return load(f.file, r_error);
}

Ref<Resource> ResourceFormatPVR::load(FileAccess *f, Error *r_error) {
	if (r_error) {
		*r_error = ERR_FILE_CORRUPT;
	}
	const uint32_t hsize = f->get_32();
	ERR_FAIL_COND_V(hsize != 52, RES());
	const uint32_t height = f->get_32();
	const uint32_t width = f->get_32();
	const uint32_t mipmaps = f->get_32();
	const uint32_t flags = f->get_32();
	const uint32_t surfsize = f->get_32();
	// Six 32-bit fields, 24 bytes, are behind us; skipping 20 reaches the identifier at byte 44,
	// and that plus the surface count ends the header at 52.
	f->seek(f->get_position() + 20); // bit count and the four masks
	// The fifth byte stays zero to terminate the four that are read.
	uint8_t pvrid[5] = { 0, 0, 0, 0, 0 };
	f->get_buffer(pvrid, 4);
	ERR_FAIL_COND_V(String((char *)pvrid) != "PVR!", RES());
	f->get_32(); // number of surfaces

	if (surfsize == 0) {
		report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"data.size() == 0\" is true. Returned: RES()");
		return RES();
	}
	const Image::Format format = format_of(flags);
	if (format == Image::FORMAT_MAX) {
		ERR_FAIL_V(RES());
	}
	// The surface must be what the image takes and what the file holds, before anything is
	// allocated for it.
	int levels = 0;
	// The limits are tested while the sides are still unsigned, before the casts to int. The -1
	// for bad sides can't equal a surface size, so the next check refuses it. The mipmap count
	// matters only as zero or not. A 4 x 4 RGBA8 surface without mipmaps must be exactly 64 bytes.
	const int64_t image_size = (width == 0 || height == 0 || width > Image::MAX_WIDTH || height > Image::MAX_HEIGHT)
			? -1
			: Image::data_size_with_mipmaps_64(int(width), int(height), format, levels, mipmaps ? -1 : 0);
	ERR_FAIL_COND_V(int64_t(surfsize) != image_size, RES());
	const uint64_t position = f->get_position();
	// Position is compared first so that the unsigned subtraction can't wrap.
	ERR_FAIL_COND_V(position > f->get_len() || surfsize > f->get_len() - position, RES());

	PoolVector<uint8_t> data;
	ERR_FAIL_COND_V(data.resize(int(surfsize)) != OK, RES());
	{
		// The block ends the write access before the image is given the data.
		PoolVector<uint8_t>::Write w = data.write();
		ERR_FAIL_COND_V(f->get_buffer(w.ptr(), surfsize) != surfsize, RES());
	}
	const Error err = f->get_error();
	ERR_FAIL_COND_V(err != OK, RES());

	const uint32_t tex_flags = mipmaps ? Texture::FLAGS_DEFAULT : (Texture::FLAG_REPEAT | Texture::FLAG_FILTER);
	Ref<Image> image = Ref<Image>(new_object<Image>(int(width), int(height), mipmaps != 0, format, data));
	if (image->is_empty()) {
		report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"image->empty()\" is true. Returned: RES()");
		return RES();
	}

	Ref<ImageTexture> texture;
	texture.create_new();
	texture->create_from_image(image, tex_flags);
	if (r_error) {
		*r_error = OK;
	}
	return texture;
}

void ResourceFormatPVR::get_recognized_extensions(List<String> *p_extensions) const {
	p_extensions->push_back("pvr");
}

bool ResourceFormatPVR::handles_type(const String &p_type) const {
	return texture_file_handles_type(p_type);
}

String ResourceFormatPVR::get_resource_type(const String &p_path) const {
	return p_path.get_extension().to_lower() == "pvr" ? "Texture" : "";
}

static Ref<ResourceFormatPVR> resource_loader_pvr;

void register_pvr_types() {
	// A repeated call adds no second loader, though it sets the hooks again.
	if (resource_loader_pvr.is_null()) {
		resource_loader_pvr.create_new();
		ResourceLoader::add_resource_format_loader(resource_loader_pvr);
	}
	Image::_image_compress_pvrtc2_func = compress_image_pvrtc4;
	Image::_image_compress_pvrtc4_func = compress_image_pvrtc4;
	Image::_image_decompress_pvrtc_func = _pvrtc_decompress;
}

void unregister_pvr_types() {
	if (resource_loader_pvr.is_valid()) {
		ResourceLoader::remove_resource_format_loader(resource_loader_pvr);
		resource_loader_pvr.unref();
	}
}
