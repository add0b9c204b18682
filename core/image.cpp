/*
 * Works out how an image's bytes are laid out, and guards how its buffer is created, shared,
 * stored and touched pixel by pixel. Size arithmetic goes from the per-format facts to one level
 * and then to the chain of levels; creation_refused uses it to reject bad sides, formats and sizes
 * before create changes a field. Copied images share one buffer, and lock is the step that takes
 * write access to it. Pixels are read and written only between lock and unlock, and a locked image
 * refuses create and copy_internals_from.
 */
#include "core/image.h"

#include <cmath>
#include <cstring>

#include "core/dictionary.h"
#include "core/image_codec.h"
#include "core/variant.h"

// Reports name the image code as one source, whichever file holds the operation.
#define IMAGE_FAIL_COND(m_cond) ERR_FAIL_COND_AT(IMAGE_SOURCE, __LINE__, m_cond)
#define IMAGE_FAIL_COND_V(m_cond, m_retval) ERR_FAIL_COND_V_AT(IMAGE_SOURCE, __LINE__, m_cond, m_retval)

// Indexed by Format, so the order has to follow the enum entry for entry. _get_data stores these
// texts and _set_data looks them up again, so changing one makes images saved under the old text
// fail to load.
const char *Image::format_display_names[Image::FORMAT_MAX] = {
	"Lum8",
	"LumAlpha8",
	"Red8",
	"RedGreen",
	"RGB8",
	"RGBA8",
	"RGBA4444",
	"RGBA5551",
	"RFloat",
	"RGFloat",
	"RGBFloat",
	"RGBAFloat",
	"RHalf",
	"RGHalf",
	"RGBHalf",
	"RGBAHalf",
	"RGBE9995",
	"DXT1 RGB8",
	"DXT3 RGBA8",
	"DXT5 RGBA8",
	"RGTC Red8",
	"RGTC RedGreen8",
	"BPTC_RGBA",
	"BPTC_RGBF",
	"BPTC_RGBFU",
	"PVRTC2",
	"PVRTC2A",
	"PVRTC4",
	"PVRTC4A",
	"ETC",
	"ETC2_R11",
	"ETC2_R11S",
	"ETC2_RG11",
	"ETC2_RG11S",
	"ETC2_RGB8",
	"ETC2_RGBA8",
	"ETC2_RGB8A1",
};

// ---- Per-format facts ----

int Image::bytes_per_pixel(Format p_format) {
	// RGB8 at 10 × 6 takes 10 * 6 * 3 = 180 bytes. The unsigned comparison in the default case
	// turns a negative format into a large number, so values on both sides of the enum give 0.
	switch (p_format) {
		case FORMAT_L8:
		case FORMAT_R8:
			return 1;
		case FORMAT_LA8:
		case FORMAT_RG8:
		case FORMAT_RGBA4444:
		case FORMAT_RGBA5551:
		case FORMAT_RH:
			return 2;
		case FORMAT_RGB8:
			return 3;
		case FORMAT_RGBA8:
		case FORMAT_RF:
		case FORMAT_RGH:
		case FORMAT_RGBE9995:
			return 4;
		case FORMAT_RGBH:
			return 6;
		case FORMAT_RGF:
		case FORMAT_RGBAH:
			return 8;
		case FORMAT_RGBF:
			return 12;
		case FORMAT_RGBAF:
			return 16;
		default:
			// Block formats count one byte per pixel, shifted by pixel_size_shift.
			return unsigned(p_format) < FORMAT_MAX ? 1 : 0;
	}
}

int Image::pixel_size_shift(Format p_format) {
	// The shift divides the one byte per pixel of the block formats: 1 leaves 4 bits a pixel, 2
	// leaves 2 bits. A 4 × 4 DXT1 block is 16 >> 1 = 8 bytes, while a DXT5 block stays at 16.
	switch (p_format) {
		case FORMAT_DXT1:
		case FORMAT_RGTC_R:
		case FORMAT_PVRTC4:
		case FORMAT_PVRTC4A:
		case FORMAT_ETC:
		case FORMAT_ETC2_R11:
		case FORMAT_ETC2_R11S:
		case FORMAT_ETC2_RGB8:
		case FORMAT_ETC2_RGB8A1:
			return 1;
		case FORMAT_PVRTC2:
		case FORMAT_PVRTC2A:
			return 2;
		default:
			return 0;
	}
}

int Image::block_edge(Format p_format) {
	// Relies on the enum order: everything after RGBE9995 counts as a block format. A plain format
	// added past it would be rounded to 4 × 4 blocks here and refused by get_pixel and set_pixel.
	return (p_format > FORMAT_RGBE9995 && p_format < FORMAT_MAX) ? 4 : 1;
}

void Image::min_level_size(Format p_format, int &r_width, int &r_height) {
	// PVRTC has to be tested before the general block case, which would claim it with 4 × 4. Its
	// smallest level is 32 bytes either way: 16 * 8 >> 2 or 8 * 8 >> 1.
	if (p_format == FORMAT_PVRTC2 || p_format == FORMAT_PVRTC2A) {
		r_width = 16;
		r_height = 8;
	} else if (p_format == FORMAT_PVRTC4 || p_format == FORMAT_PVRTC4A) {
		r_width = 8;
		r_height = 8;
	} else if (p_format > FORMAT_RGBE9995 && p_format < FORMAT_MAX) {
		r_width = 4;
		r_height = 4;
	} else {
		r_width = 1;
		r_height = 1;
	}
}

String Image::get_format_name(Format p_format) {
	ERR_FAIL_INDEX_V_AT(IMAGE_SOURCE, __LINE__, p_format, FORMAT_MAX, String());
	return format_display_names[p_format];
}

// ---- Sizes and level layout ----

static int64_t round_to_block(int64_t p_side, int p_edge) {
	// With an edge of 4, a side of 5 leaves a rest of 1 and grows by 3 to 8. With an edge of 1 the
	// rest is 0 and the side is kept.
	const int64_t rest = p_side % p_edge;
	return rest == 0 ? p_side : p_side + (p_edge - rest);
}

int64_t Image::level_data_size_64(int p_width, int p_height, Format p_format) {
	const int edge = block_edge(p_format);
	// DXT1 at 10 × 6 rounds up to 12 * 8 = 96 pixels, and 96 * 1 >> 1 gives 48 bytes.
	const int64_t pixels = round_to_block(p_width, edge) * round_to_block(p_height, edge);
	return (pixels * bytes_per_pixel(p_format)) >> pixel_size_shift(p_format);
}

int64_t Image::data_size_with_mipmaps_64(int p_width, int p_height, Format p_format, int &r_level_count, int p_last_level) {
	int64_t size = 0;
	int w = p_width;
	int h = p_height;
	int level = 0;
	while (true) {
		size += level_data_size_64(w, h, p_format);
		// A given p_last_level ends the loop at that index, even when this repeats 1 × 1 levels;
		// with -1 the 1 × 1 level is the last. RGBA8 at 4 × 2 adds 32 + 8 + 4 = 44 bytes and ends
		// at level 2.
		if (p_last_level >= 0 ? level == p_last_level : (w == 1 && h == 1)) {
			break;
		}
		// A non-positive side would never reach 1×1.
		if (p_last_level < 0 && (w < 1 || h < 1)) {
			break;
		}
		// The shorter side waits at 1 while the longer goes on halving: 8 × 2 runs through 4 × 1
		// and 2 × 1 to 1 × 1.
		w = MAX(1, w >> 1);
		h = MAX(1, h >> 1);
		level++;
	}
	// This is an index, not a number of levels: a lone base level gives 0.
	r_level_count = level;
	return size;
}

int Image::level_data_size(int p_width, int p_height, Format p_format) {
	const int64_t size = level_data_size_64(p_width, p_height, p_format);
	return size > INT32_MAX ? -1 : int(size);
}

int Image::data_size_with_mipmaps(int p_width, int p_height, Format p_format, int &r_level_count, int p_last_level) {
	const int64_t size = data_size_with_mipmaps_64(p_width, p_height, p_format, r_level_count, p_last_level);
	return size > INT32_MAX ? -1 : int(size);
}

int Image::get_mipmap_count() const {
	if (!mipmaps) {
		return 0;
	}
	int count = 0;
	// The byte total is dropped and the last index kept, so the base level is not counted: 16 × 16
	// gives 4.
	data_size_with_mipmaps_64(width, height, format, count, -1);
	return count;
}

void Image::mipmap_level_layout(int p_mipmap, int &r_offset, int &r_size, int &r_width, int &r_height) const {
	int min_w = 1;
	int min_h = 1;
	min_level_size(format, min_w, min_h);
	int64_t offset = 0;
	int w = width;
	int h = height;
	// Sides stop shrinking at the format's minimum instead of 1. DXT1 at 8 × 8 keeps 4 × 4 from
	// level 1 on, so level 3 starts at 32 + 8 + 8 = 48 and takes 8 bytes. The index is not checked
	// here, so the caller must pass one inside the chain.
	for (int i = 0; i < p_mipmap; i++) {
		offset += level_data_size_64(w, h, format);
		w = MAX(w >> 1, min_w);
		h = MAX(h >> 1, min_h);
	}
	r_offset = int(offset);
	r_size = int(level_data_size_64(w, h, format));
	r_width = w;
	r_height = h;
}

void Image::mipmap_level_span(int p_mipmap, int &r_offset, int &r_size) const {
	int w = 0;
	int h = 0;
	mipmap_level_layout(p_mipmap, r_offset, r_size, w, h);
}

int Image::get_mipmap_offset(int p_mipmap) const {
	// The count leaves out the base level, hence the + 1. Without mipmaps only index 0 passes.
	ERR_FAIL_INDEX_V_AT(IMAGE_SOURCE, __LINE__, p_mipmap, get_mipmap_count() + 1, -1);
	int offset = 0;
	int size = 0;
	mipmap_level_span(p_mipmap, offset, size);
	return offset;
}

// ---- Creation, copies and the stored form ----

Image::Image(int p_width, int p_height, bool p_use_mipmaps, Format p_format) {
	// Set before create runs, so the flag keeps the requested value even when create refuses and
	// the sides stay 0.
	mipmaps = p_use_mipmaps;
	create(p_width, p_height, p_use_mipmaps, p_format);
}

Image::Image(int p_width, int p_height, bool p_use_mipmaps, Format p_format, const PoolVector<uint8_t> &p_data) {
	mipmaps = p_use_mipmaps;
	create(p_width, p_height, p_use_mipmaps, p_format, p_data);
}

Image::~Image() {
	// Members are destroyed in reverse order of declaration, data before write_lock, so the access
	// is released here while its buffer's owner still exists.
	write_lock.release();
}

// The largest byte count of an image's buffer.
static const int64_t MAX_DATA_SIZE = INT32_MAX;

// The checks both forms of create share, in their order, reported under the name of
// the operation ("create") with the bare condition. The byte size is worked out in 64
// bits, so that the widest formats at the largest sides are refused before anything is
// allocated instead of wrapping around.
static bool creation_refused(int p_width, int p_height, bool p_use_mipmaps, Image::Format p_format, int &r_size) {
// The return leaves creation_refused itself, so a later check can rely on the earlier ones: the
// size is only worked out for sides and a format already known to be in range.
#define CREATE_REFUSE(m_cond, m_text)                                                      \
	if (m_cond) {                                                                         \
		report_error("create", IMAGE_SOURCE, __LINE__, "Condition \"" m_text "\" is true."); \
		return true;                                                                      \
	}
	CREATE_REFUSE(p_width <= 0, "p_width <= 0");
	CREATE_REFUSE(p_height <= 0, "p_height <= 0");
	CREATE_REFUSE(p_width > Image::MAX_WIDTH, "p_width > MAX_WIDTH");
	CREATE_REFUSE(p_height > Image::MAX_HEIGHT, "p_height > MAX_HEIGHT");
	CREATE_REFUSE(p_format < 0 || p_format >= Image::FORMAT_MAX, "p_format < 0 || p_format >= FORMAT_MAX");
	int level_count = 0;
	const int64_t size = Image::data_size_with_mipmaps_64(p_width, p_height, p_format, level_count, p_use_mipmaps ? -1 : 0);
	// RGF at 16384 × 16384 comes to 2^28 * 8 = 2^31 bytes, one more than the limit, and is
	// refused; RGBA8 at the same sides needs 2^30 and passes.
	CREATE_REFUSE(size > MAX_DATA_SIZE, "size > MAX_DATA_SIZE");
#undef CREATE_REFUSE
	r_size = int(size);
	return false;
}

void Image::create(int p_width, int p_height, bool p_use_mipmaps, Format p_format) {
	int size = 0;
	if (creation_refused(p_width, p_height, p_use_mipmaps, p_format, size)) {
		return;
	}
	IMAGE_FAIL_COND(write_lock.ptr());
	// A fresh buffer (a new vector's bytes start zeroed), then installed: a refused
	// allocation leaves the image and whoever shares its old buffer as they were.
	PoolVector<uint8_t> fresh;
	if (fresh.resize(size) != OK) {
		return;
	}
	data = fresh;
	width = p_width;
	height = p_height;
	mipmaps = p_use_mipmaps;
	format = p_format;
}

void Image::create(int p_width, int p_height, bool p_use_mipmaps, Format p_format, const PoolVector<uint8_t> &p_data) {
	int size = 0;
	if (creation_refused(p_width, p_height, p_use_mipmaps, p_format, size)) {
		return;
	}
	// The match has to be exact, mipmaps included: RGB8 at 2 × 2 needs 12 bytes without them and
	// 12 + 3 = 15 with them.
	IMAGE_FAIL_COND(p_data.size() != size);
	// A live pixel lock would go on pointing into the buffer this image lets go of.
	IMAGE_FAIL_COND(write_lock.ptr());
	height = p_height;
	width = p_width;
	format = p_format;
	data = p_data;
	mipmaps = p_use_mipmaps;
}

bool Image::_create_unfilled(int p_width, int p_height, Format p_format) {
	int size = 0;
	// Unlike create, this does not look at write_lock, so the caller must hold no pixel lock on
	// this image.
	if (creation_refused(p_width, p_height, false, p_format, size)) {
		return false;
	}
	PoolVector<uint8_t> fresh;
	if (fresh.resize(size) != OK) {
		return false;
	}
	data = fresh;
	width = p_width;
	height = p_height;
	mipmaps = false;
	format = p_format;
	return true;
}

void Image::_copy_internals_from(const Image &p_image) {
	// The buffer is shared, not duplicated; the images part when one of them asks for write
	// access. The lock is not carried over.
	format = p_image.format;
	width = p_image.width;
	height = p_image.height;
	mipmaps = p_image.mipmaps;
	data = p_image.data;
}

void Image::copy_internals_from(const Ref<Image> &p_image) {
	IMAGE_FAIL_COND(p_image.is_null());
	IMAGE_FAIL_COND(write_lock.ptr());
	_copy_internals_from(*p_image);
}

Ref<Resource> Image::duplicate(bool p_subresources) const {
	(void)p_subresources;
	Ref<Image> copy;
	copy.create_new();
	copy->_copy_internals_from(*this);
	return copy;
}

Dictionary Image::_get_data() const {
	Dictionary d;
	d["width"] = width;
	d["height"] = height;
	d["format"] = get_format_name(format);
	d["mipmaps"] = mipmaps;
	d["data"] = data;
	return d;
}

void Image::_set_data(const Dictionary &p_data) {
	IMAGE_FAIL_COND(!p_data.has("width"));
	IMAGE_FAIL_COND(!p_data.has("height"));
	IMAGE_FAIL_COND(!p_data.has("format"));
	IMAGE_FAIL_COND(!p_data.has("mipmaps"));
	IMAGE_FAIL_COND(!p_data.has("data"));

	const int dwidth = int(p_data.get("width"));
	const int dheight = int(p_data.get("height"));
	const String dformat = String(p_data.get("format"));
	const bool dmipmaps = !p_data.get("mipmaps").is_zero();
	const PoolVector<uint8_t> ddata = PoolVector<uint8_t>(p_data.get("data"));

	// FORMAT_MAX stands for "not found" and stays in place when no name matches.
	Format ddformat = FORMAT_MAX;
	for (int i = 0; i < FORMAT_MAX; i++) {
		if (dformat == format_display_names[i]) {
			ddformat = Format(i);
			break;
		}
	}
	IMAGE_FAIL_COND(ddformat == FORMAT_MAX);
	// Sides, byte count and pixel lock are checked in create, so stored data that fails there
	// leaves the image unchanged.
	create(dwidth, dheight, dmipmaps, ddformat, ddata);
}

// ---- Pixel access ----

void Image::lock() {
	IMAGE_FAIL_COND(data.size() == 0);
	// The write access gives the image a private copy first; when none can be had the
	// pool has reported it, and the image stays unlocked rather than write into bytes
	// that others share.
	PoolVector<uint8_t>::Write w = data.write();
	if (!w.ptr()) {
		return;
	}
	// Kept in the member so that the access outlasts this call.
	write_lock = w;
}

void Image::unlock() {
	write_lock.release();
}

Color Image::get_pixel(int p_x, int p_y) const {
	// The unsigned cast refuses negative formats together with the block formats, whose pixels
	// have no address of their own.
	if (unlikely(unsigned(format) > FORMAT_RGBE9995)) {
		report_error(FUNCTION_STR, IMAGE_SOURCE, __LINE__, "Method failed. Returning: Color()");
		return Color();
	}
	// Scripts pass any coordinates: nothing outside the base level, and nothing without
	// the lock, is ever read.
	IMAGE_FAIL_COND_V(!write_lock.ptr(), Color());
	ERR_FAIL_INDEX_V_AT(IMAGE_SOURCE, __LINE__, p_x, width, Color());
	ERR_FAIL_INDEX_V_AT(IMAGE_SOURCE, __LINE__, p_y, height, Color());
	// At the largest sides the index reaches 2^28 - 1, which fits an int; the byte offset is then
	// formed in size_t. In RGB8 of width 10, pixel (3, 2) is index 23 and starts at byte 69.
	const uint32_t ofs = uint32_t(p_y * width + p_x);
	return image_codec::read_pixel(format, write_lock.ptr() + size_t(ofs) * bytes_per_pixel(format));
}

void Image::set_pixel(int p_x, int p_y, const Color &p_color) {
	if (unlikely(unsigned(format) > FORMAT_RGBE9995)) {
		report_error(FUNCTION_STR, IMAGE_SOURCE, __LINE__, "Method failed.");
		return;
	}
	IMAGE_FAIL_COND(!write_lock.ptr());
	ERR_FAIL_INDEX_AT(IMAGE_SOURCE, __LINE__, p_x, width);
	ERR_FAIL_INDEX_AT(IMAGE_SOURCE, __LINE__, p_y, height);
	const uint32_t ofs = uint32_t(p_y * width + p_x);
	// Only the base level changes; smaller levels keep their old contents until they are generated
	// again.
	image_codec::write_pixel(format, write_lock.ptr() + size_t(ofs) * bytes_per_pixel(format), p_color);
}

// A coordinate that does not truncate to an int (not finite, or beyond its range) names
// no pixel; truncating it would be undefined.
static bool truncates_to_int(float p_value) {
	// NaN fails both comparisons. The upper bound is 2^31 because a float cannot hold 2^31 - 1.
	return p_value > -2147483648.0f && p_value < 2147483648.0f;
}

Color Image::get_pixelv(const Vector2 &p_point) const {
	IMAGE_FAIL_COND_V(!truncates_to_int(p_point.x) || !truncates_to_int(p_point.y), Color());
	// Truncation goes towards zero, so 2.9 names column 2 and -0.5 names column 0, while -1.0 is
	// refused by get_pixel.
	return get_pixel(int(p_point.x), int(p_point.y));
}

void Image::set_pixelv(const Vector2 &p_point, const Color &p_color) {
	IMAGE_FAIL_COND(!truncates_to_int(p_point.x) || !truncates_to_int(p_point.y));
	set_pixel(int(p_point.x), int(p_point.y), p_color);
}

float Image::decode_half(uint16_t p_half) {
	return image_codec::decode_half(p_half);
}

uint16_t Image::encode_half(float p_value) {
	return image_codec::encode_half(p_value);
}

Color Image::decode_rgbe9995(uint32_t p_word) {
	return image_codec::decode_rgbe9995(p_word);
}

uint32_t Image::encode_rgbe9995(float p_r, float p_g, float p_b) {
	return image_codec::encode_rgbe9995(p_r, p_g, p_b);
}
