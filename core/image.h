#ifndef ZARVO_IMAGE_H
#define ZARVO_IMAGE_H

// A picture in memory: a width and a height, one of 37 pixel formats, and one shared byte
// buffer holding the base level and, with the mipmap flag, every smaller level after it,
// down to 1×1. Formats up to RGBE9995 are plain pixels that the operations here read and
// write; the later ones are GPU block encodings that only the codec hooks look inside.

#include "core/color.h"
#include "core/math/rect2.h"
#include "core/math/vector2.h"
#include "core/pool_vector.h"
#include "core/resource.h"

class Dictionary;

class Image : public Resource {
	ZARVO_CLASS(Image, Resource);

public:
	enum {
		MAX_WIDTH = 16384,
		MAX_HEIGHT = 16384,
	};

	// Fixed underlying types: scripts and files pass any int, which must stay a valid value
	// to be checked.
	enum Format : int {
		FORMAT_L8,
		FORMAT_LA8,
		FORMAT_R8,
		FORMAT_RG8,
		FORMAT_RGB8,
		FORMAT_RGBA8,
		FORMAT_RGBA4444,
		FORMAT_RGBA5551,
		FORMAT_RF,
		FORMAT_RGF,
		FORMAT_RGBF,
		FORMAT_RGBAF,
		FORMAT_RH,
		FORMAT_RGH,
		FORMAT_RGBH,
		FORMAT_RGBAH,
		FORMAT_RGBE9995,
		FORMAT_DXT1,
		FORMAT_DXT3,
		FORMAT_DXT5,
		FORMAT_RGTC_R,
		FORMAT_RGTC_RG,
		FORMAT_BPTC_RGBA,
		FORMAT_BPTC_RGBF,
		FORMAT_BPTC_RGBFU,
		FORMAT_PVRTC2,
		FORMAT_PVRTC2A,
		FORMAT_PVRTC4,
		FORMAT_PVRTC4A,
		FORMAT_ETC,
		FORMAT_ETC2_R11,
		FORMAT_ETC2_R11S,
		FORMAT_ETC2_RG11,
		FORMAT_ETC2_RG11S,
		FORMAT_ETC2_RGB8,
		FORMAT_ETC2_RGBA8,
		FORMAT_ETC2_RGB8A1,
		FORMAT_MAX
	};

	enum Interpolation : int {
		INTERPOLATE_NEAREST,
		INTERPOLATE_BILINEAR,
		INTERPOLATE_CUBIC,
		INTERPOLATE_TRILINEAR,
		INTERPOLATE_LANCZOS,
	};

	enum AlphaMode : int {
		ALPHA_NONE,
		ALPHA_BIT,
		ALPHA_BLEND
	};

	enum CompressMode : int {
		COMPRESS_S3TC,
		COMPRESS_PVRTC2,
		COMPRESS_PVRTC4,
		COMPRESS_ETC,
		COMPRESS_ETC2,
		COMPRESS_BPTC,
	};

	enum CompressSource : int {
		COMPRESS_SOURCE_GENERIC,
		COMPRESS_SOURCE_SRGB,
		COMPRESS_SOURCE_NORMAL,
	};

	// The channels an image really uses, as the block compressors choose their format.
	enum DetectChannels : int {
		DETECTED_L,
		DETECTED_LA,
		DETECTED_R,
		DETECTED_RG,
		DETECTED_RGB,
		DETECTED_RGBA,
	};

	static const char *format_display_names[FORMAT_MAX];

	// The codec hook table: process-wide, null until the codecs that provide them install
	// them at start-up, never cleared afterwards.
	typedef Ref<Image> (*MemLoaderFunc)(const uint8_t *p_data, int p_size);
	typedef Error (*SavePNGFunc)(const String &p_path, const Ref<Image> &p_image);
	typedef PoolVector<uint8_t> (*SavePNGBufferFunc)(const Ref<Image> &p_image);
	typedef void (*CompressFunc)(Image *p_image, CompressSource p_source, float p_lossy_quality);
	typedef void (*CompressPVRTCFunc)(Image *p_image);
	typedef void (*DecompressFunc)(Image *p_image);
	// Packed image data as resources and textures store it.
	typedef Ref<Image> (*UnpackFunc)(const PoolVector<uint8_t> &p_data);
	typedef PoolVector<uint8_t> (*PackFunc)(const Ref<Image> &p_image);

	static MemLoaderFunc _png_mem_loader_func;
	static MemLoaderFunc _jpg_mem_loader_func;
	static MemLoaderFunc _webp_mem_loader_func;
	static MemLoaderFunc _tga_mem_loader_func;
	static MemLoaderFunc _bmp_mem_loader_func;
	static SavePNGFunc _png_saver_func;
	static SavePNGBufferFunc _png_buffer_saver_func;
	static CompressFunc _image_compress_bc_func;
	static CompressPVRTCFunc _image_compress_pvrtc2_func;
	static CompressPVRTCFunc _image_compress_pvrtc4_func;
	static CompressFunc _image_compress_etc1_func;
	static CompressFunc _image_compress_etc2_func;
	static CompressFunc _image_compress_bptc_func;
	static DecompressFunc _image_decompress_bc_func;
	static DecompressFunc _image_decompress_pvrtc_func;
	static UnpackFunc lossless_unpacker;
	static PackFunc lossless_packer;
	static UnpackFunc lossy_unpacker;

private:
	// Between lock and unlock: the write access get_pixel and set_pixel go through.
	PoolVector<uint8_t>::Write write_lock;
	Format format = FORMAT_L8;
	PoolVector<uint8_t> data;
	int width = 0;
	int height = 0;
	bool mipmaps = false;

	void _copy_internals_from(const Image &p_image);
	// Writes levels 1 to p_levels of the chain into p_buffer from the base level.
	void _write_levels(uint8_t *p_buffer, int p_levels, bool p_renormalize);
	// Rebuilds the levels of an image with mipmaps after its base level has changed.
	void _regenerate_mipmaps(bool p_renormalize = false);
	// A new handle on an image sharing this one's buffer.
	Ref<Image> _shared_handle() const;
	void _blend_rect(const Ref<Image> &p_src, const Image *p_mask, const Rect2 &p_src_rect, const Point2 &p_dest);
	// An image of the given sides and format without mipmaps whose bytes are left for the
	// caller to write; false, with a report, when it cannot be made.
	bool _create_unfilled(int p_width, int p_height, Format p_format);
	// Converts between byte formats (L8 to RGBA8) in this image's own buffer; the result
	// has no mipmaps.
	void _convert_bytes_in_place(Format p_new_format);

public:
	static void register_methods();

	// Per-format facts; a value outside the formats gives the answers of FORMAT_MAX.
	static int bytes_per_pixel(Format p_format);
	static int pixel_size_shift(Format p_format);
	static int block_edge(Format p_format);
	static void min_level_size(Format p_format, int &r_width, int &r_height);
	static bool _can_modify(Format p_format) { return unsigned(p_format) <= FORMAT_RGBE9995; }
	static String get_format_name(Format p_format);

	// Byte sizes of one level and of levels 0 to p_last_level (-1: the whole chain down to
	// 1×1, whose last index goes to r_level_count). Sizes are worked out in 64 bits; the
	// 32-bit forms give -1 for a size that does not fit a 32-bit count.
	static int64_t level_data_size_64(int p_width, int p_height, Format p_format);
	static int64_t data_size_with_mipmaps_64(int p_width, int p_height, Format p_format, int &r_level_count, int p_last_level = -1);
	static int level_data_size(int p_width, int p_height, Format p_format);
	static int data_size_with_mipmaps(int p_width, int p_height, Format p_format, int &r_level_count, int p_last_level = -1);

	int get_mipmap_count() const;
	int get_mipmap_offset(int p_mipmap) const;
	void mipmap_level_span(int p_mipmap, int &r_offset, int &r_size) const;
	void mipmap_level_layout(int p_mipmap, int &r_offset, int &r_size, int &r_width, int &r_height) const;

	// Creation. A refused call reports and leaves the image as it was.
	void create(int p_width, int p_height, bool p_use_mipmaps, Format p_format);
	void create(int p_width, int p_height, bool p_use_mipmaps, Format p_format, const PoolVector<uint8_t> &p_data);

	void copy_internals_from(const Ref<Image> &p_image);
	Ref<Resource> duplicate(bool p_subresources = false) const override;

	Dictionary _get_data() const;
	void _set_data(const Dictionary &p_data);

	PoolVector<uint8_t> get_data() const { return data; }
	bool is_empty() const { return data.size() == 0; }
	bool is_compressed() const { return format > FORMAT_RGBE9995; }
	int get_width() const { return width; }
	int get_height() const { return height; }
	Format get_format() const { return format; }
	bool has_mipmaps() const { return mipmaps; }
	Vector2 get_size() const { return Vector2(float(width), float(height)); }
	bool is_locked() const { return write_lock.ptr() != nullptr; }

	// Pixel access, between lock and unlock, on the base level.
	void lock();
	void unlock();
	Color get_pixel(int p_x, int p_y) const;
	void set_pixel(int p_x, int p_y, const Color &p_color);
	Color get_pixelv(const Vector2 &p_point) const;
	void set_pixelv(const Vector2 &p_point, const Color &p_color);

	static float decode_half(uint16_t p_half);
	static uint16_t encode_half(float p_value);
	static Color decode_rgbe9995(uint32_t p_word);
	static uint32_t encode_rgbe9995(float p_r, float p_g, float p_b);

	void convert(Format p_new_format);

	void resize(int p_width, int p_height, Interpolation p_interpolation = INTERPOLATE_BILINEAR);
	void resize_to_po2(bool p_square = false, Interpolation p_interpolation = INTERPOLATE_BILINEAR);
	// Doubles both sides with the hq2x pixel-art scaler.
	void expand_x2_hq2x();

	Error generate_mipmaps(bool p_renormalize = false);
	void clear_mipmaps();
	void shrink_x2();

	void crop_from_point(int p_x, int p_y, int p_width, int p_height);
	void crop(int p_width, int p_height);
	void flip_x();
	void flip_y();

	// Rectangles of a source land with their top-left corner on p_dest, clipped to both
	// images; the source may be this image.
	void blit_rect(const Ref<Image> &p_src, const Rect2 &p_src_rect, const Point2 &p_dest);
	void blit_rect_mask(const Ref<Image> &p_src, const Ref<Image> &p_mask, const Rect2 &p_src_rect, const Point2 &p_dest);
	void blend_rect(const Ref<Image> &p_src, const Rect2 &p_src_rect, const Point2 &p_dest);
	void blend_rect_mask(const Ref<Image> &p_src, const Ref<Image> &p_mask, const Rect2 &p_src_rect, const Point2 &p_dest);
	void fill(const Color &p_color);
	Ref<Image> get_rect(const Rect2 &p_area) const;

	void srgb_to_linear();
	void premultiply_alpha();
	void fix_alpha_edges();
	void bumpmap_to_normalmap(float p_bump_scale = 1.0f);
	void normalmap_to_xy();
	Ref<Image> rgbe_to_srgb() const;

	// Codecs, through the hook table and the image loaders.
	Error load(const String &p_path);
	Error _load_from_buffer(const PoolVector<uint8_t> &p_array, MemLoaderFunc p_loader);
	Error load_png_from_buffer(const PoolVector<uint8_t> &p_array);
	Error load_jpg_from_buffer(const PoolVector<uint8_t> &p_array);
	Error load_webp_from_buffer(const PoolVector<uint8_t> &p_array);
	Error load_tga_from_buffer(const PoolVector<uint8_t> &p_array);
	Error load_bmp_from_buffer(const PoolVector<uint8_t> &p_array);
	Error save_png(const String &p_path) const;
	PoolVector<uint8_t> save_png_to_buffer() const;
	Error save_exr(const String &p_path, bool p_grayscale) const;
	Error compress(CompressMode p_mode, CompressSource p_source, float p_lossy_quality);
	Error decompress();

	AlphaMode detect_alpha() const;
	// Which channels hold anything: red, green or blue above 0.001, alpha below 0.999, and
	// whether any pixel is coloured (its red, green and blue not all equal).
	DetectChannels get_detected_channels() const;
	bool is_invisible() const;
	Rect2 get_used_rect() const;

	Image() = default;
	Image(int p_width, int p_height, bool p_use_mipmaps, Format p_format);
	Image(int p_width, int p_height, bool p_use_mipmaps, Format p_format, const PoolVector<uint8_t> &p_data);
	// From p_size bytes of built-in PNG or JPEG data; an empty image when neither decodes.
	Image(const uint8_t *p_data, int p_size);
	~Image() override;
};

#endif // ZARVO_IMAGE_H
