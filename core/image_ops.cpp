// Whole-image operations of Image: format conversion, the mipmap chain and halving,
// crop and flips, and the alpha queries.

#include <cmath>
#include <cstring>

#include "core/image.h"
#include "core/image_codec.h"

#define IMAGE_FAIL_COND(m_cond) ERR_FAIL_COND_AT(IMAGE_SOURCE, __LINE__, m_cond)
#define IMAGE_FAIL_COND_V(m_cond, m_retval) ERR_FAIL_COND_V_AT(IMAGE_SOURCE, __LINE__, m_cond, m_retval)

using namespace image_codec;

// The largest byte count of an image's buffer.
static const int64_t MAX_DATA_SIZE = INT32_MAX;

// ---- Conversion ----

namespace {

// The byte formats (L8 to RGBA8) convert among themselves by moving bytes: a source
// pixel becomes a byte colour, and the target takes what it stores of it.
//
// The conversion works in one buffer: each pixel is read whole before it is written, and
// the pixels go first to last when they shrink (a pixel's new bytes never reach past its
// old ones) and last to first when they grow (its new bytes never reach back into an
// earlier pixel's old ones). p_src and p_dst are the same buffer, or apart.
template <int SRC, int DST>
void convert_pixel(const uint8_t *s, uint8_t *d) {
	uint32_t r = 0, g = 0, b = 0, a = 255;
	switch (SRC) {
		case Image::FORMAT_L8:
			r = g = b = s[0];
			break;
		case Image::FORMAT_LA8:
			r = g = b = s[0];
			a = s[1];
			break;
		case Image::FORMAT_R8:
			r = s[0];
			break;
		case Image::FORMAT_RG8:
			r = s[0];
			g = s[1];
			break;
		case Image::FORMAT_RGB8:
			r = s[0];
			g = s[1];
			b = s[2];
			break;
		case Image::FORMAT_RGBA8:
			r = s[0];
			g = s[1];
			b = s[2];
			a = s[3];
			break;
	}
	switch (DST) {
		case Image::FORMAT_L8:
			d[0] = uint8_t((r + g + b) / 3);
			break;
		case Image::FORMAT_LA8:
			d[0] = uint8_t((r + g + b) / 3);
			d[1] = uint8_t(a);
			break;
		case Image::FORMAT_R8:
			d[0] = uint8_t(r);
			break;
		case Image::FORMAT_RG8:
			d[0] = uint8_t(r);
			d[1] = uint8_t(g);
			break;
		case Image::FORMAT_RGB8:
			d[0] = uint8_t(r);
			d[1] = uint8_t(g);
			d[2] = uint8_t(b);
			break;
		case Image::FORMAT_RGBA8:
			d[0] = uint8_t(r);
			d[1] = uint8_t(g);
			d[2] = uint8_t(b);
			d[3] = uint8_t(a);
			break;
	}
}

template <int SRC, int DST>
void convert_bytes(const uint8_t *p_src, uint8_t *p_dst, int p_pixels) {
	constexpr int src_size[6] = { 1, 2, 1, 2, 3, 4 };
	constexpr int dst_size[6] = { 1, 2, 1, 2, 3, 4 };
	if (dst_size[DST] <= src_size[SRC]) {
		for (int i = 0; i < p_pixels; i++) {
			convert_pixel<SRC, DST>(p_src + size_t(i) * src_size[SRC], p_dst + size_t(i) * dst_size[DST]);
		}
	} else {
		for (int i = p_pixels - 1; i >= 0; i--) {
			convert_pixel<SRC, DST>(p_src + size_t(i) * src_size[SRC], p_dst + size_t(i) * dst_size[DST]);
		}
	}
}

typedef void (*ByteConvertFunc)(const uint8_t *, uint8_t *, int);

template <int SRC>
ByteConvertFunc byte_converter_to(int p_dst) {
	switch (p_dst) {
		case 0:
			return convert_bytes<SRC, 0>;
		case 1:
			return convert_bytes<SRC, 1>;
		case 2:
			return convert_bytes<SRC, 2>;
		case 3:
			return convert_bytes<SRC, 3>;
		case 4:
			return convert_bytes<SRC, 4>;
		default:
			return convert_bytes<SRC, 5>;
	}
}

ByteConvertFunc byte_converter(int p_src, int p_dst) {
	switch (p_src) {
		case 0:
			return byte_converter_to<0>(p_dst);
		case 1:
			return byte_converter_to<1>(p_dst);
		case 2:
			return byte_converter_to<2>(p_dst);
		case 3:
			return byte_converter_to<3>(p_dst);
		case 4:
			return byte_converter_to<4>(p_dst);
		default:
			return byte_converter_to<5>(p_dst);
	}
}

} // namespace

// The byte formats convert in the image's own buffer, which grows or shrinks to the new
// base level: no second buffer of the whole image is made and filled.
void Image::_convert_bytes_in_place(Format p_new_format) {
	const int pixels = width * height;
	const int src_size = bytes_per_pixel(format);
	const int dst_size = bytes_per_pixel(p_new_format);
	const int new_size = pixels * dst_size; // never above the RGBA8 size of the same image
	{
		// A buffer that other holders share is copied first, so that they keep what they
		// see and no access of theirs stands in the way of the resize.
		PoolVector<uint8_t>::Write w = data.write();
		if (!w.ptr()) {
			return;
		}
	}
	const ByteConvertFunc converter = byte_converter(format, p_new_format);
	if (dst_size > src_size && data.resize(new_size) != OK) {
		return; // Reported by the allocator: the image stays as it was.
	}
	{
		PoolVector<uint8_t>::Write w = data.write();
		converter(w.ptr(), w.ptr(), pixels);
	}
	if (dst_size <= src_size) {
		data.resize(new_size); // A shrink always succeeds.
	}
	format = p_new_format;
	mipmaps = false;
}

void Image::convert(Format p_new_format) {
	if (data.size() == 0) {
		return;
	}
	if (p_new_format == format) {
		return;
	}
	IMAGE_FAIL_COND(write_lock.ptr());
	if (!_can_modify(format) || !_can_modify(p_new_format)) {
		report_error(FUNCTION_STR, IMAGE_SOURCE, __LINE__, "Method failed.");
		return;
	}

	const bool had_mipmaps = mipmaps;

	if (format <= FORMAT_RGBA8 && p_new_format <= FORMAT_RGBA8) {
		_convert_bytes_in_place(p_new_format);
		if (had_mipmaps) {
			generate_mipmaps(false);
		}
		return;
	}

	// The temporary's every byte is written below, so it is not cleared first.
	Image converted;
	if (!converted._create_unfilled(width, height, p_new_format)) {
		return;
	}

	// Every other pair goes through colours, column by column.
	{
		PoolVector<uint8_t>::Read r = data.read();
		PoolVector<uint8_t>::Write w = converted.data.write();
		if (!w.ptr()) {
			return;
		}
		const int src_size = bytes_per_pixel(format);
		const int dst_size = bytes_per_pixel(p_new_format);
		for (int x = 0; x < width; x++) {
			for (int y = 0; y < height; y++) {
				const size_t i = size_t(y) * size_t(width) + size_t(x);
				write_pixel(p_new_format, w.ptr() + i * dst_size, read_pixel(format, r.ptr() + i * src_size));
			}
		}
	}
	if (had_mipmaps) {
		converted.generate_mipmaps(false);
	}
	_copy_internals_from(converted);
}

// ---- Mipmaps ----

namespace {

void box_mean_u8(uint8_t &r, const uint8_t &a, const uint8_t &b, const uint8_t &c, const uint8_t &d) {
	r = uint8_t((uint32_t(a) + b + c + d + 2) >> 2);
}

void box_mean_float(float &r, const float &a, const float &b, const float &c, const float &d) {
	r = (((a + b) + c) + d) * 0.25f;
}

// Halves and RGBE words sit in the buffer as little-endian bytes; the kernels read them
// through these one-word views.
struct Half {
	uint8_t bytes[2];
};

struct Word {
	uint8_t bytes[4];
};

void box_mean_half(Half &r, const Half &a, const Half &b, const Half &c, const Half &d) {
	const float sum = ((decode_half(load16(a.bytes)) + decode_half(load16(b.bytes))) + decode_half(load16(c.bytes))) + decode_half(load16(d.bytes));
	store16(r.bytes, encode_half(sum * 0.25f));
}

void box_mean_rgbe9995(Word &r, const Word &a, const Word &b, const Word &c, const Word &d) {
	const Color ca = decode_rgbe9995(load32(a.bytes));
	const Color cb = decode_rgbe9995(load32(b.bytes));
	const Color cc = decode_rgbe9995(load32(c.bytes));
	const Color cd = decode_rgbe9995(load32(d.bytes));
	const float red = (((ca.r + cb.r) + cc.r) + cd.r) * 0.25f;
	const float green = (((ca.g + cb.g) + cc.g) + cd.g) * 0.25f;
	const float blue = (((ca.b + cb.b) + cc.b) + cd.b) * 0.25f;
	store32(r.bytes, encode_rgbe9995(red, green, blue));
}

void unit_normal_u8(uint8_t *p) {
	float v[3];
	for (int i = 0; i < 3; i++) {
		v[i] = unit(p[i], 255.0) * 2.0f - 1.0f;
	}
	const float l = sqrtf((v[0] * v[0] + v[1] * v[1]) + v[2] * v[2]);
	for (int i = 0; i < 3; i++) {
		p[i] = uint8_t(((v[i] / l) + 1.0f) * 0.5f * 255.0f);
	}
}

void unit_normal_float(float *p) {
	const float s = (p[0] * p[0] + p[1] * p[1]) + p[2] * p[2];
	if (s == 0.0f) {
		p[0] = p[1] = p[2] = 0.0f;
		return;
	}
	const float l = sqrtf(s);
	p[0] /= l;
	p[1] /= l;
	p[2] /= l;
}

void unit_normal_half(Half *p) {
	float v[3] = { decode_half(load16(p[0].bytes)), decode_half(load16(p[1].bytes)), decode_half(load16(p[2].bytes)) };
	unit_normal_float(v);
	for (int i = 0; i < 3; i++) {
		store16(p[i].bytes, encode_half(v[i]));
	}
}

template <class C>
void no_normal(C *) {}

// One level from the one above: each pixel the 2×2 box average. A side of 1 reads its
// only column (row) twice; an odd side leaves its last column (row) out.
template <class C, int K, void (*AVERAGE)(C &, const C &, const C &, const C &, const C &), void (*NORMALIZE)(C *)>
void halve_level(const C *p_src, C *p_dst, uint32_t p_width, uint32_t p_height) {
	const uint32_t dw = MAX(p_width >> 1, 1u);
	const uint32_t dh = MAX(p_height >> 1, 1u);
	const size_t right = p_width == 1 ? 0 : K;
	const size_t down = p_height == 1 ? 0 : size_t(p_width) * K;
	C *dst = p_dst;
	for (uint32_t y = 0; y < dh; y++) {
		const C *upper = p_src + size_t(y) * 2 * down;
		const C *lower = upper + down;
		for (uint32_t x = 0; x < dw; x++) {
			const C *a = upper + size_t(x) * 2 * right;
			const C *b = a + right;
			const C *c = lower + size_t(x) * 2 * right;
			const C *d = c + right;
			for (int j = 0; j < K; j++) {
				AVERAGE(dst[j], a[j], b[j], c[j], d[j]);
			}
			NORMALIZE(dst);
			dst += K;
		}
	}
}

typedef void (*HalveFunc)(const uint8_t *, uint8_t *, uint32_t, uint32_t);

template <class C, int K, void (*AVERAGE)(C &, const C &, const C &, const C &, const C &), void (*NORMALIZE)(C *)>
void halve_bytes(const uint8_t *p_src, uint8_t *p_dst, uint32_t p_width, uint32_t p_height) {
	halve_level<C, K, AVERAGE, NORMALIZE>(reinterpret_cast<const C *>(p_src), reinterpret_cast<C *>(p_dst), p_width, p_height);
}

// The kernel of a format, or null for the formats without one.
HalveFunc kernel_for(Image::Format p_format, bool p_renormalize) {
	switch (p_format) {
		case Image::FORMAT_L8:
		case Image::FORMAT_R8:
			return halve_bytes<uint8_t, 1, box_mean_u8, no_normal<uint8_t>>;
		case Image::FORMAT_LA8:
		case Image::FORMAT_RG8:
			return halve_bytes<uint8_t, 2, box_mean_u8, no_normal<uint8_t>>;
		case Image::FORMAT_RGB8:
			return p_renormalize ? halve_bytes<uint8_t, 3, box_mean_u8, unit_normal_u8> : halve_bytes<uint8_t, 3, box_mean_u8, no_normal<uint8_t>>;
		case Image::FORMAT_RGBA8:
			return p_renormalize ? halve_bytes<uint8_t, 4, box_mean_u8, unit_normal_u8> : halve_bytes<uint8_t, 4, box_mean_u8, no_normal<uint8_t>>;
		case Image::FORMAT_RF:
			return halve_bytes<float, 1, box_mean_float, no_normal<float>>;
		case Image::FORMAT_RGF:
			return halve_bytes<float, 2, box_mean_float, no_normal<float>>;
		case Image::FORMAT_RGBF:
			return p_renormalize ? halve_bytes<float, 3, box_mean_float, unit_normal_float> : halve_bytes<float, 3, box_mean_float, no_normal<float>>;
		case Image::FORMAT_RGBAF:
			return p_renormalize ? halve_bytes<float, 4, box_mean_float, unit_normal_float> : halve_bytes<float, 4, box_mean_float, no_normal<float>>;
		case Image::FORMAT_RH:
			return halve_bytes<Half, 1, box_mean_half, no_normal<Half>>;
		case Image::FORMAT_RGH:
			return halve_bytes<Half, 2, box_mean_half, no_normal<Half>>;
		case Image::FORMAT_RGBH:
			return p_renormalize ? halve_bytes<Half, 3, box_mean_half, unit_normal_half> : halve_bytes<Half, 3, box_mean_half, no_normal<Half>>;
		case Image::FORMAT_RGBAH:
			return p_renormalize ? halve_bytes<Half, 4, box_mean_half, unit_normal_half> : halve_bytes<Half, 4, box_mean_half, no_normal<Half>>;
		case Image::FORMAT_RGBE9995:
			return halve_bytes<Word, 1, box_mean_rgbe9995, no_normal<Word>>;
		default:
			return nullptr;
	}
}

} // namespace

Error Image::generate_mipmaps(bool p_renormalize) {
	IMAGE_FAIL_COND_V(!_can_modify(format), ERR_UNAVAILABLE);
	IMAGE_FAIL_COND_V(format == FORMAT_RGBA4444 || format == FORMAT_RGBA5551, ERR_UNAVAILABLE);
	IMAGE_FAIL_COND_V(width == 0 || height == 0, ERR_UNCONFIGURED);

	int levels = 0;
	const int64_t size = data_size_with_mipmaps_64(width, height, format, levels, -1);
	// The chain of the widest formats at the largest sides does not fit a byte count.
	IMAGE_FAIL_COND_V(size > MAX_DATA_SIZE, ERR_OUT_OF_MEMORY);
	// A refused resize (a live access, no memory) has been reported by the buffer; no
	// level may then be written, since the buffer has not grown.
	const Error err = data.resize(int(size));
	if (err != OK) {
		return err;
	}
	PoolVector<uint8_t>::Write w = data.write();
	if (!w.ptr()) {
		return ERR_OUT_OF_MEMORY;
	}
	_write_levels(w.ptr(), levels, p_renormalize);
	mipmaps = true;
	return OK;
}

void Image::_write_levels(uint8_t *p_buffer, int p_levels, bool p_renormalize) {
	const HalveFunc halve = kernel_for(format, p_renormalize);
	if (!halve) {
		return;
	}
	int prev_offset = 0;
	int prev_width = width;
	int prev_height = height;
	for (int i = 1; i <= p_levels; i++) {
		int offset = 0;
		int level_size = 0;
		int level_width = 0;
		int level_height = 0;
		mipmap_level_layout(i, offset, level_size, level_width, level_height);
		halve(p_buffer + prev_offset, p_buffer + offset, uint32_t(prev_width), uint32_t(prev_height));
		prev_offset = offset;
		prev_width = level_width;
		prev_height = level_height;
	}
}

void Image::_regenerate_mipmaps(bool p_renormalize) {
	if (!mipmaps || data.size() == 0 || !kernel_for(format, p_renormalize)) {
		return;
	}
	// The chain is already there: rewrite it in place, through the pixel lock when the
	// image holds one (the buffer cannot be resized under it).
	if (write_lock.ptr()) {
		_write_levels(write_lock.ptr(), get_mipmap_count(), p_renormalize);
		return;
	}
	generate_mipmaps(p_renormalize);
}

void Image::clear_mipmaps() {
	if (!mipmaps || data.size() == 0) {
		return;
	}
	// A buffer that refuses to shrink (an access on it is alive) has reported it; the
	// chain then stays, and with it the flag.
	if (data.resize(level_data_size(width, height, format)) != OK) {
		return;
	}
	mipmaps = false;
}

void Image::shrink_x2() {
	IMAGE_FAIL_COND(data.size() == 0);
	// The pixel lock would go on pointing into the buffer given up here.
	IMAGE_FAIL_COND(write_lock.ptr());

	PoolVector<uint8_t> new_img;
	if (mipmaps) {
		// A 1×1 image has no level 1: the offset query reports that and nothing is read.
		const int offset = get_mipmap_offset(1);
		if (offset < 0) {
			return;
		}
		// Small PVRTC levels are counted at their minimum size, so level 1 can lie past
		// the end of the buffer.
		const int remaining = MAX(data.size() - offset, 0);
		new_img.resize(remaining);
		IMAGE_FAIL_COND(new_img.size() == 0);
		{
			PoolVector<uint8_t>::Read r = data.read();
			PoolVector<uint8_t>::Write w = new_img.write();
			if (!w.ptr()) {
				return;
			}
			memcpy(w.ptr(), r.ptr() + offset, size_t(remaining));
		}
		width = MAX(width / 2, 1);
		height = MAX(height / 2, 1);
		data = new_img;
		return;
	}

	IMAGE_FAIL_COND(!_can_modify(format));
	IMAGE_FAIL_COND(format == FORMAT_RGBA4444 || format == FORMAT_RGBA5551);
	new_img.resize((width / 2) * (height / 2) * bytes_per_pixel(format));
	IMAGE_FAIL_COND(new_img.size() == 0);
	{
		PoolVector<uint8_t>::Read r = data.read();
		PoolVector<uint8_t>::Write w = new_img.write();
		if (!w.ptr()) {
			return;
		}
		kernel_for(format, false)(r.ptr(), w.ptr(), uint32_t(width), uint32_t(height));
	}
	width /= 2;
	height /= 2;
	data = new_img;
}

// ---- Crop and flip ----

void Image::crop_from_point(int p_x, int p_y, int p_width, int p_height) {
	IMAGE_FAIL_COND(!_can_modify(format));
	IMAGE_FAIL_COND(p_width <= 0);
	IMAGE_FAIL_COND(p_height <= 0);
	// Summed wide: a far position must not wrap around below the limit.
	if (int64_t(p_x) + p_width > MAX_WIDTH) {
		report_error(FUNCTION_STR, IMAGE_SOURCE, __LINE__, "Condition \"p_x + p_width > MAX_WIDTH\" is true.");
		return;
	}
	if (int64_t(p_y) + p_height > MAX_HEIGHT) {
		report_error(FUNCTION_STR, IMAGE_SOURCE, __LINE__, "Condition \"p_y + p_height > MAX_HEIGHT\" is true.");
		return;
	}
	IMAGE_FAIL_COND(p_x < 0);
	IMAGE_FAIL_COND(p_y < 0);
	IMAGE_FAIL_COND(write_lock.ptr());
	if (p_x == 0 && p_y == 0 && p_width == width && p_height == height) {
		return;
	}

	Image cropped(p_width, p_height, false, format);
	if (cropped.is_empty()) {
		return;
	}
	{
		PoolVector<uint8_t>::Read r = data.read();
		PoolVector<uint8_t>::Write w = cropped.data.write();
		if (!w.ptr()) {
			return;
		}
		const size_t pixel = size_t(bytes_per_pixel(format));
		// The part of each new row that lies over the source; the rest stays zero.
		const int run = r.ptr() ? CLAMP(width - p_x, 0, p_width) : 0;
		for (int y = 0; y < p_height && run > 0; y++) {
			const int sy = p_y + y;
			if (sy >= height) {
				break;
			}
			memcpy(w.ptr() + size_t(y) * p_width * pixel, r.ptr() + (size_t(sy) * width + p_x) * pixel, size_t(run) * pixel);
		}
	}
	if (mipmaps) {
		cropped.generate_mipmaps(false);
	}
	_copy_internals_from(cropped);
}

void Image::crop(int p_width, int p_height) {
	crop_from_point(0, 0, p_width, p_height);
}

// Swaps whole pixels between mirrored places; a pixel is at most 16 bytes. The size is
// fixed per instance so that the copies compile to plain moves.
template <int SIZE>
static void swap_pixel(uint8_t *p_a, uint8_t *p_b) {
	uint8_t t[SIZE];
	memcpy(t, p_a, SIZE);
	memcpy(p_a, p_b, SIZE);
	memcpy(p_b, t, SIZE);
}

template <int SIZE>
static void mirror_rows(uint8_t *p, int p_width, int p_height) {
	for (int y = 0; y < p_height; y++) {
		uint8_t *row = p + size_t(y) * p_width * SIZE;
		for (int x = 0; x < p_width / 2; x++) {
			swap_pixel<SIZE>(row + size_t(x) * SIZE, row + size_t(p_width - 1 - x) * SIZE);
		}
	}
}

static void mirror_rows(uint8_t *p, int p_width, int p_height, int p_pixel) {
	switch (p_pixel) {
		case 1:
			mirror_rows<1>(p, p_width, p_height);
			break;
		case 2:
			mirror_rows<2>(p, p_width, p_height);
			break;
		case 3:
			mirror_rows<3>(p, p_width, p_height);
			break;
		case 4:
			mirror_rows<4>(p, p_width, p_height);
			break;
		case 6:
			mirror_rows<6>(p, p_width, p_height);
			break;
		case 8:
			mirror_rows<8>(p, p_width, p_height);
			break;
		case 12:
			mirror_rows<12>(p, p_width, p_height);
			break;
		default:
			mirror_rows<16>(p, p_width, p_height);
			break;
	}
}

// Swaps whole rows: top with bottom, through a bounded stack buffer.
static void swap_rows(uint8_t *p_a, uint8_t *p_b, size_t p_bytes) {
	uint8_t t[4096];
	for (size_t done = 0; done < p_bytes; done += sizeof(t)) {
		const size_t n = MIN(sizeof(t), p_bytes - done);
		memcpy(t, p_a + done, n);
		memcpy(p_a + done, p_b + done, n);
		memcpy(p_b + done, t, n);
	}
}

// What both flips do around their swap: the chain is cut to the base level before and
// rebuilt from the flipped base after. The image stays as it was when the base cannot be
// made private or the chain cannot be cut (both have been reported).
template <class SWAP>
static void flip_base_level(Image *p_image, PoolVector<uint8_t> &p_data, bool &r_mipmaps, SWAP p_swap) {
	const bool had_mipmaps = r_mipmaps;
	{
		PoolVector<uint8_t>::Write probe = p_data.write();
		if (!probe.ptr()) {
			return;
		}
	}
	if (had_mipmaps) {
		p_image->clear_mipmaps();
		if (r_mipmaps) {
			return;
		}
	}
	{
		PoolVector<uint8_t>::Write w = p_data.write();
		if (!w.ptr()) {
			return;
		}
		p_swap(w.ptr());
	}
	if (had_mipmaps) {
		p_image->generate_mipmaps(false);
	}
}

void Image::flip_x() {
	IMAGE_FAIL_COND(!_can_modify(format));
	const int pixel = bytes_per_pixel(format);
	const int w = width;
	const int h = height;
	flip_base_level(this, data, mipmaps, [pixel, w, h](uint8_t *p) { mirror_rows(p, w, h, pixel); });
}

void Image::flip_y() {
	IMAGE_FAIL_COND(!_can_modify(format));
	const int pixel = bytes_per_pixel(format);
	const int w = width;
	const int h = height;
	// Swapping pixel (x, y) with (x, h - 1 - y) for every x is swapping the two rows.
	flip_base_level(this, data, mipmaps, [pixel, w, h](uint8_t *p) {
		const size_t row = size_t(w) * pixel;
		for (int y = 0; y < h / 2; y++) {
			swap_rows(p + size_t(y) * row, p + size_t(h - 1 - y) * row, row);
		}
	});
}

// ---- Alpha ----

namespace {

bool carries_pixel_alpha(Image::Format p_format) {
	switch (p_format) {
		case Image::FORMAT_LA8:
		case Image::FORMAT_RGBA8:
		case Image::FORMAT_RGBA4444:
		case Image::FORMAT_RGBA5551:
		case Image::FORMAT_RGBAF:
		case Image::FORMAT_RGBAH:
			return true;
		default:
			return false;
	}
}

bool block_alpha_blends(Image::Format p_format) {
	return p_format == Image::FORMAT_DXT3 || p_format == Image::FORMAT_DXT5 || p_format == Image::FORMAT_PVRTC2A || p_format == Image::FORMAT_PVRTC4A;
}

// Block formats that hold an alpha channel the queries do not decode.
bool block_alpha_unread(Image::Format p_format) {
	return p_format == Image::FORMAT_BPTC_RGBA || p_format == Image::FORMAT_ETC2_RGBA8 || p_format == Image::FORMAT_ETC2_RGB8A1;
}

// The alpha of one pixel on the byte scale of the thresholds: the stored byte for the
// 8-bit formats, the alpha as get_pixel reads it brought to 0..255 for the others.
uint32_t alpha_byte(Image::Format p_format, const uint8_t *p) {
	switch (p_format) {
		case Image::FORMAT_LA8:
			return p[1];
		case Image::FORMAT_RGBA8:
			return p[3];
		default:
			return quantise(read_pixel(p_format, p).a, 255);
	}
}

} // namespace

Image::AlphaMode Image::detect_alpha() const {
	if (data.size() == 0) {
		return ALPHA_NONE;
	}
	if (block_alpha_blends(format)) {
		return ALPHA_BLEND;
	}
	if (!carries_pixel_alpha(format)) {
		return ALPHA_NONE;
	}
	const int pixel = bytes_per_pixel(format);
	const int count = width * height;
	PoolVector<uint8_t>::Read r = data.read();
	bool cleared = false;
	for (int i = 0; i < count; i++) {
		const uint32_t a = alpha_byte(format, r.ptr() + size_t(i) * pixel);
		if (a <= 1) {
			cleared = true;
		} else if (a <= 253) {
			return ALPHA_BLEND;
		}
	}
	return cleared ? ALPHA_BIT : ALPHA_NONE;
}

Image::DetectChannels Image::get_detected_channels() const {
	IMAGE_FAIL_COND_V(data.size() == 0, DETECTED_RGBA);
	// Block formats hold no pixels to look at.
	IMAGE_FAIL_COND_V(is_compressed(), DETECTED_RGBA);
	const int pixel = bytes_per_pixel(format);
	PoolVector<uint8_t>::Read r = data.read();
	bool red = false;
	bool green = false;
	bool blue = false;
	bool alpha = false;
	bool coloured = false;
	for (int x = 0; x < width; x++) {
		for (int y = 0; y < height; y++) {
			const Color c = image_codec::read_pixel(format, r.ptr() + (size_t(y) * width + x) * pixel);
			red = red || double(c.r) > 0.001;
			green = green || double(c.g) > 0.001;
			blue = blue || double(c.b) > 0.001;
			alpha = alpha || double(c.a) < 0.999;
			coloured = coloured || c.r != c.g || c.r != c.b || c.g != c.b;
		}
		// A coloured image with alpha is RGBA whatever the rest holds.
		if (coloured && alpha) {
			return DETECTED_RGBA;
		}
	}
	if (!coloured && !alpha) {
		return DETECTED_L;
	}
	if (alpha && !coloured) {
		return DETECTED_LA;
	}
	if (red && !green && !blue && !alpha) {
		return DETECTED_R;
	}
	if (red && green && !blue && !alpha) {
		return DETECTED_RG;
	}
	if (red && green && blue && !alpha) {
		return DETECTED_RGB;
	}
	return DETECTED_RGBA;
}

bool Image::is_invisible() const {
	// Without an alpha channel every pixel shows.
	if (!carries_pixel_alpha(format) && !block_alpha_blends(format) && !block_alpha_unread(format)) {
		return false;
	}
	if (data.size() == 0) {
		return true;
	}
	if (block_alpha_blends(format)) {
		return false;
	}
	if (block_alpha_unread(format)) {
		return true;
	}
	const int pixel = bytes_per_pixel(format);
	const int count = width * height;
	PoolVector<uint8_t>::Read r = data.read();
	for (int i = 0; i < count; i++) {
		if (alpha_byte(format, r.ptr() + size_t(i) * pixel) != 0) {
			return false;
		}
	}
	return true;
}

Rect2 Image::get_used_rect() const {
	if (!carries_pixel_alpha(format)) {
		return Rect2(0, 0, float(width), float(height));
	}
	if (data.size() == 0) {
		return Rect2();
	}
	// Read through a read access of its own, so the caller's lock stays as it was.
	const int pixel = bytes_per_pixel(format);
	PoolVector<uint8_t>::Read r = data.read();
	int min_x = width;
	int min_y = height;
	int max_x = -1;
	int max_y = -1;
	for (int y = 0; y < height; y++) {
		for (int x = 0; x < width; x++) {
			const Color c = read_pixel(format, r.ptr() + (size_t(y) * width + x) * pixel);
			if (!(c.a > 0.0f)) {
				continue;
			}
			min_x = MIN(min_x, x);
			min_y = MIN(min_y, y);
			max_x = MAX(max_x, x);
			max_y = MAX(max_y, y);
		}
	}
	if (max_x < 0) {
		return Rect2();
	}
	return Rect2(float(min_x), float(min_y), float(max_x - min_x + 1), float(max_y - min_y + 1));
}
