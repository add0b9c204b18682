// The script interface of Image: methods by name only (no argument names), the stored
// form as the one property, and the constants as plain class constants.

#include "core/class_db.h"
#include "core/dictionary.h"
#include "core/image.h"

// Registers methods first, then the stored property that refers to two of them by name, then the
// constants. Scripts depend on the texts given here, not on the C++ names, so a C++ method can be
// renamed freely as long as its text stays.
void Image::register_methods() {
	// Needed by the property and the constants; the bind_method calls take no class name.
	const StringName cls = get_class_static();

	ClassDB::bind_method("get_width", &Image::get_width);
	ClassDB::bind_method("get_height", &Image::get_height);
	ClassDB::bind_method("get_size", &Image::get_size);
	ClassDB::bind_method("has_mipmaps", &Image::has_mipmaps);
	ClassDB::bind_method("get_format", &Image::get_format);
	// Hands out the buffer as a vector value. Changing that vector does not change the image; the
	// bytes have to come back through create_from_data.
	ClassDB::bind_method("get_data", &Image::get_data);
	ClassDB::bind_method("convert", &Image::convert);
	ClassDB::bind_method("get_mipmap_offset", &Image::get_mipmap_offset);
	// The values after the method pointer are script defaults for its last parameters. They are
	// separate from the defaults in the class declaration, so a change to one has to be repeated
	// in the other.
	ClassDB::bind_method("resize_to_po2", &Image::resize_to_po2, false, int(INTERPOLATE_BILINEAR));
	// One default for three parameters: it belongs to the interpolation, and scripts must pass
	// both sides.
	ClassDB::bind_method("resize", &Image::resize, int(INTERPOLATE_BILINEAR));
	ClassDB::bind_method("shrink_x2", &Image::shrink_x2);
	ClassDB::bind_method("expand_x2_hq2x", &Image::expand_x2_hq2x);
	ClassDB::bind_method("crop", &Image::crop);
	ClassDB::bind_method("flip_x", &Image::flip_x);
	ClassDB::bind_method("flip_y", &Image::flip_y);
	ClassDB::bind_method("generate_mipmaps", &Image::generate_mipmaps, false);
	ClassDB::bind_method("clear_mipmaps", &Image::clear_mipmaps);
	// create is overloaded, so its bare address would be ambiguous; the cast picks the form
	// without data.
	ClassDB::bind_method("create", static_cast<void (Image::*)(int, int, bool, Format)>(&Image::create));
	// The overload with data gets a script name of its own. Its vector must have exactly the byte
	// count that the sides, format and mipmap flag call for.
	ClassDB::bind_method("create_from_data", static_cast<void (Image::*)(int, int, bool, Format, const PoolVector<uint8_t> &)>(&Image::create));
	ClassDB::bind_method("is_empty", &Image::is_empty);
	ClassDB::bind_method("load", &Image::load);
	ClassDB::bind_method("save_png", &Image::save_png);
	ClassDB::bind_method("save_png_to_buffer", &Image::save_png_to_buffer);
	// This default exists for scripts alone: in C++ p_grayscale has to be passed.
	ClassDB::bind_method("save_exr", &Image::save_exr, false);
	ClassDB::bind_method("detect_alpha", &Image::detect_alpha);
	ClassDB::bind_method("is_invisible", &Image::is_invisible);
	// No defaults, so scripts pass mode, source and quality each time.
	ClassDB::bind_method("compress", &Image::compress);
	ClassDB::bind_method("decompress", &Image::decompress);
	ClassDB::bind_method("is_compressed", &Image::is_compressed);
	ClassDB::bind_method("fix_alpha_edges", &Image::fix_alpha_edges);
	ClassDB::bind_method("premultiply_alpha", &Image::premultiply_alpha);
	ClassDB::bind_method("srgb_to_linear", &Image::srgb_to_linear);
	ClassDB::bind_method("normalmap_to_xy", &Image::normalmap_to_xy);
	ClassDB::bind_method("rgbe_to_srgb", &Image::rgbe_to_srgb);
	ClassDB::bind_method("bumpmap_to_normalmap", &Image::bumpmap_to_normalmap, 1.0f);
	ClassDB::bind_method("blit_rect", &Image::blit_rect);
	ClassDB::bind_method("blit_rect_mask", &Image::blit_rect_mask);
	ClassDB::bind_method("blend_rect", &Image::blend_rect);
	ClassDB::bind_method("blend_rect_mask", &Image::blend_rect_mask);
	ClassDB::bind_method("fill", &Image::fill);
	ClassDB::bind_method("get_used_rect", &Image::get_used_rect);
	ClassDB::bind_method("get_rect", &Image::get_rect);
	// The script name differs from the C++ one. The call shares the source's buffer and is refused
	// while this image is locked.
	ClassDB::bind_method("copy_from", &Image::copy_internals_from);
	// These two must stay bound under exactly these names, because the "data" property below names
	// them as its setter and getter.
	ClassDB::bind_method("_set_data", &Image::_set_data);
	ClassDB::bind_method("_get_data", &Image::_get_data);
	// Scripts have to call lock before the four pixel methods bound below, reading included, and
	// unlock before create, create_from_data or copy_from, which refuse a locked image.
	ClassDB::bind_method("lock", &Image::lock);
	ClassDB::bind_method("unlock", &Image::unlock);
	ClassDB::bind_method("get_pixelv", &Image::get_pixelv);
	ClassDB::bind_method("get_pixel", &Image::get_pixel);
	ClassDB::bind_method("set_pixelv", &Image::set_pixelv);
	ClassDB::bind_method("set_pixel", &Image::set_pixel);
	// The five buffer loaders are bound one by one; _load_from_buffer is not, as it takes a C++
	// function pointer.
	ClassDB::bind_method("load_png_from_buffer", &Image::load_png_from_buffer);
	ClassDB::bind_method("load_jpg_from_buffer", &Image::load_jpg_from_buffer);
	ClassDB::bind_method("load_webp_from_buffer", &Image::load_webp_from_buffer);
	ClassDB::bind_method("load_tga_from_buffer", &Image::load_tga_from_buffer);
	ClassDB::bind_method("load_bmp_from_buffer", &Image::load_bmp_from_buffer);

	// Stored with the resource, not shown for editing.
	ClassDB::add_property(cls, PropertyInfo(Variant::DICTIONARY, "data", PROPERTY_HINT_NONE, String(), PROPERTY_USAGE_STORAGE), "_set_data", "_get_data");

	// Holds the name as plain text, so the table consists of literals and enum values, and a
	// StringName is made only when a row is registered.
	struct Constant {
		const char *name;
		int32_t value;
	};
	// Values come from the enumerators, so renumbering an enum carries over by itself, but a new
	// enumerator stays unknown to scripts until it gets a row here. The DETECTED_ values have
	// none, and get_detected_channels is not bound either.
	static const Constant constants[] = {
		{ "MAX_WIDTH", MAX_WIDTH },
		{ "MAX_HEIGHT", MAX_HEIGHT },
		{ "FORMAT_L8", FORMAT_L8 },
		{ "FORMAT_LA8", FORMAT_LA8 },
		{ "FORMAT_R8", FORMAT_R8 },
		{ "FORMAT_RG8", FORMAT_RG8 },
		{ "FORMAT_RGB8", FORMAT_RGB8 },
		{ "FORMAT_RGBA8", FORMAT_RGBA8 },
		{ "FORMAT_RGBA4444", FORMAT_RGBA4444 },
		{ "FORMAT_RGBA5551", FORMAT_RGBA5551 },
		{ "FORMAT_RF", FORMAT_RF },
		{ "FORMAT_RGF", FORMAT_RGF },
		{ "FORMAT_RGBF", FORMAT_RGBF },
		{ "FORMAT_RGBAF", FORMAT_RGBAF },
		{ "FORMAT_RH", FORMAT_RH },
		{ "FORMAT_RGH", FORMAT_RGH },
		{ "FORMAT_RGBH", FORMAT_RGBH },
		{ "FORMAT_RGBAH", FORMAT_RGBAH },
		{ "FORMAT_RGBE9995", FORMAT_RGBE9995 },
		{ "FORMAT_DXT1", FORMAT_DXT1 },
		{ "FORMAT_DXT3", FORMAT_DXT3 },
		{ "FORMAT_DXT5", FORMAT_DXT5 },
		{ "FORMAT_RGTC_R", FORMAT_RGTC_R },
		{ "FORMAT_RGTC_RG", FORMAT_RGTC_RG },
		{ "FORMAT_BPTC_RGBA", FORMAT_BPTC_RGBA },
		{ "FORMAT_BPTC_RGBF", FORMAT_BPTC_RGBF },
		{ "FORMAT_BPTC_RGBFU", FORMAT_BPTC_RGBFU },
		{ "FORMAT_PVRTC2", FORMAT_PVRTC2 },
		{ "FORMAT_PVRTC2A", FORMAT_PVRTC2A },
		{ "FORMAT_PVRTC4", FORMAT_PVRTC4 },
		{ "FORMAT_PVRTC4A", FORMAT_PVRTC4A },
		{ "FORMAT_ETC", FORMAT_ETC },
		{ "FORMAT_ETC2_R11", FORMAT_ETC2_R11 },
		{ "FORMAT_ETC2_R11S", FORMAT_ETC2_R11S },
		{ "FORMAT_ETC2_RG11", FORMAT_ETC2_RG11 },
		{ "FORMAT_ETC2_RG11S", FORMAT_ETC2_RG11S },
		{ "FORMAT_ETC2_RGB8", FORMAT_ETC2_RGB8 },
		{ "FORMAT_ETC2_RGBA8", FORMAT_ETC2_RGBA8 },
		{ "FORMAT_ETC2_RGB8A1", FORMAT_ETC2_RGB8A1 },
		{ "FORMAT_MAX", FORMAT_MAX },
		{ "INTERPOLATE_NEAREST", INTERPOLATE_NEAREST },
		{ "INTERPOLATE_BILINEAR", INTERPOLATE_BILINEAR },
		{ "INTERPOLATE_CUBIC", INTERPOLATE_CUBIC },
		{ "INTERPOLATE_TRILINEAR", INTERPOLATE_TRILINEAR },
		{ "INTERPOLATE_LANCZOS", INTERPOLATE_LANCZOS },
		{ "ALPHA_NONE", ALPHA_NONE },
		{ "ALPHA_BIT", ALPHA_BIT },
		{ "ALPHA_BLEND", ALPHA_BLEND },
		{ "COMPRESS_S3TC", COMPRESS_S3TC },
		{ "COMPRESS_PVRTC2", COMPRESS_PVRTC2 },
		{ "COMPRESS_PVRTC4", COMPRESS_PVRTC4 },
		{ "COMPRESS_ETC", COMPRESS_ETC },
		{ "COMPRESS_ETC2", COMPRESS_ETC2 },
		// COMPRESS_BPTC is left out: scripts reach it by its number alone.
		{ "COMPRESS_SOURCE_GENERIC", COMPRESS_SOURCE_GENERIC },
		{ "COMPRESS_SOURCE_SRGB", COMPRESS_SOURCE_SRGB },
		{ "COMPRESS_SOURCE_NORMAL", COMPRESS_SOURCE_NORMAL },
	};
	// A row in the table is enough to publish a constant; nothing in this loop depends on the
	// order or number of rows.
	for (const Constant &c : constants) {
		ClassDB::bind_integer_constant(cls, StringName(), StringName(c.name), c.value);
	}
}
