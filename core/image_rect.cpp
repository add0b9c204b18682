// Rectangle operations of Image: blits, blends, fill and get_rect. They work on the base
// level; a mipmapped image gets its chain rebuilt after a change.

#include <cmath>
#include <cstring>

#include "core/image.h"
#include "core/image_codec.h"

#define IMAGE_FAIL_COND(m_cond) ERR_FAIL_COND_AT(IMAGE_SOURCE, __LINE__, m_cond)

namespace {

// A float as an int: truncated toward zero, held inside the int range first, since
// outside it the conversion is undefined. Callers refuse non-finite values beforehand.
int to_int(float p_value) {
	const double v = CLAMP(double(p_value), -2147483648.0, 2147483647.0);
	return int(int64_t(v));
}

bool is_finite_point(const Vector2 &p_point) {
	return std::isfinite(p_point.x) && std::isfinite(p_point.y);
}

bool is_finite_rect(const Rect2 &p_rect) {
	return is_finite_point(p_rect.position) && is_finite_point(p_rect.size);
}

// A size cut so that the rectangle's end fits an int: far script values are held in the
// int range, and no rectangle here reaches further than 16384. Sizes below 0 are empty.
int fit(int p_position, int p_size) {
	if (p_size <= 0) {
		return 0;
	}
	return int(MIN(int64_t(p_size), int64_t(INT32_MAX) - MAX(p_position, 0)));
}

bool has_no_area(const Rect2i &p_rect) {
	return p_rect.width <= 0 || p_rect.height <= 0;
}

// Where a rectangle of the source lands: r_dst in this image and r_src, the matching
// start in the source. False when no source pixel is in the rectangle.
bool place(const Rect2 &p_src_rect, const Vector2 &p_dest, int p_src_width, int p_src_height, int p_width, int p_height, Rect2i &r_dst, int &r_src_x, int &r_src_y) {
	const int rx = to_int(p_src_rect.position.x);
	const int ry = to_int(p_src_rect.position.y);
	const Rect2i requested(rx, ry, fit(rx, to_int(p_src_rect.size.x)), fit(ry, to_int(p_src_rect.size.y)));
	const Rect2i kept = Rect2i(0, 0, p_src_width, p_src_height).clip_rect(requested);
	if (has_no_area(kept)) {
		return false;
	}
	// Cut-off parts left of or above the source move the copied pixels right or down.
	const int ux = to_int(p_dest.x - MIN(0.0f, p_src_rect.position.x));
	const int uy = to_int(p_dest.y - MIN(0.0f, p_src_rect.position.y));
	const Rect2i unclipped(ux, uy, fit(ux, kept.width), fit(uy, kept.height));
	r_dst = Rect2i(0, 0, p_width, p_height).clip_rect(unclipped);
	// Summed wide: a far destination point lies far from the clipped one. When something
	// lands, the source start is inside the source.
	r_src_x = int(int64_t(kept.x) + (int64_t(r_dst.x) - unclipped.x));
	r_src_y = int(int64_t(kept.y) + (int64_t(r_dst.y) - unclipped.y));
	if (has_no_area(r_dst)) {
		r_src_x = r_src_y = 0;
	}
	return true;
}

// Source over destination, in single precision, each product left to right.
Color blend(const Color &p_dst, const Color &p_src) {
	const float sa = p_src.a;
	const float da = p_dst.a;
	const float k = 1.0f - sa;
	const float oa = k * da + sa;
	if (oa == 0.0f) {
		return Color(0, 0, 0, 0);
	}
	return Color((p_dst.r * da * k + p_src.r * sa) / oa, (p_dst.g * da * k + p_src.g * sa) / oa, (p_dst.b * da * k + p_src.b * sa) / oa, oa);
}

} // namespace

// The placement of the blits and blends, the refusal of values that name no pixel.
#define IMAGE_CHECK_RECT(m_rect, m_dest) IMAGE_FAIL_COND(!is_finite_rect(m_rect) || !is_finite_point(m_dest))

void Image::blit_rect(const Ref<Image> &p_src, const Rect2 &p_src_rect, const Point2 &p_dest) {
	IMAGE_FAIL_COND(p_src.is_null());
	const int dsize = data.size();
	const int srcdsize = p_src->data.size();
	IMAGE_FAIL_COND(dsize == 0);
	IMAGE_FAIL_COND(srcdsize == 0);
	IMAGE_FAIL_COND(format != p_src->format);
	IMAGE_FAIL_COND(!_can_modify(format));
	IMAGE_CHECK_RECT(p_src_rect, p_dest);

	Rect2i dst;
	int sx = 0, sy = 0;
	if (!place(p_src_rect, p_dest, p_src->width, p_src->height, width, height, dst, sx, sy)) {
		return;
	}
	{
		PoolVector<uint8_t>::Write w = data.write();
		PoolVector<uint8_t>::Read r = p_src->data.read();
		if (!w.ptr() || !r.ptr()) {
			return;
		}
		const size_t pixel = size_t(bytes_per_pixel(format));
		const size_t src_stride = size_t(p_src->width) * pixel;
		const size_t dst_stride = size_t(width) * pixel;
		const size_t run = size_t(MAX(dst.width, 0)) * pixel;
		// Row by row, front to back: a source overlapping its own destination repeats
		// pixels already written, as a pixel-by-pixel copy would.
		for (int row = 0; row < dst.height; row++) {
			uint8_t *to = w.ptr() + size_t(dst.y + row) * dst_stride + size_t(dst.x) * pixel;
			const uint8_t *from = r.ptr() + size_t(sy + row) * src_stride + size_t(sx) * pixel;
			if (to == from) {
				continue;
			}
			if (from < to && to < from + run) {
				for (size_t i = 0; i < run; i++) {
					to[i] = from[i];
				}
			} else {
				memmove(to, from, run);
			}
		}
	}
	if (!has_no_area(dst)) {
		_regenerate_mipmaps();
	}
}

void Image::blit_rect_mask(const Ref<Image> &p_src, const Ref<Image> &p_mask, const Rect2 &p_src_rect, const Point2 &p_dest) {
	IMAGE_FAIL_COND(p_src.is_null());
	IMAGE_FAIL_COND(p_mask.is_null());
	const int dsize = data.size();
	const int srcdsize = p_src->data.size();
	const int maskdsize = p_mask->data.size();
	IMAGE_FAIL_COND(dsize == 0);
	IMAGE_FAIL_COND(srcdsize == 0);
	IMAGE_FAIL_COND(maskdsize == 0);
	IMAGE_FAIL_COND(p_src->width != p_mask->width);
	IMAGE_FAIL_COND(p_src->height != p_mask->height);
	IMAGE_FAIL_COND(format != p_src->format);
	IMAGE_FAIL_COND(!_can_modify(format));
	// A block-compressed mask has no alpha to read: every pixel would report.
	IMAGE_FAIL_COND(!_can_modify(p_mask->format));
	IMAGE_CHECK_RECT(p_src_rect, p_dest);

	Rect2i dst;
	int sx = 0, sy = 0;
	if (!place(p_src_rect, p_dest, p_src->width, p_src->height, width, height, dst, sx, sy)) {
		return;
	}
	{
		PoolVector<uint8_t>::Write w = data.write();
		PoolVector<uint8_t>::Read r = p_src->data.read();
		PoolVector<uint8_t>::Read m = p_mask->data.read();
		if (!w.ptr() || !r.ptr() || !m.ptr()) {
			return;
		}
		const Format mask_format = p_mask->format;
		const size_t mask_pixel = size_t(bytes_per_pixel(mask_format));
		const size_t pixel = size_t(bytes_per_pixel(format));
		for (int row = 0; row < dst.height; row++) {
			for (int col = 0; col < dst.width; col++) {
				const size_t src_index = size_t(sy + row) * size_t(p_src->width) + size_t(sx + col);
				if (image_codec::read_pixel(mask_format, m.ptr() + src_index * mask_pixel).a == 0.0f) {
					continue;
				}
				uint8_t *to = w.ptr() + (size_t(dst.y + row) * size_t(width) + size_t(dst.x + col)) * pixel;
				const uint8_t *from = r.ptr() + src_index * pixel;
				for (size_t i = 0; i < pixel; i++) {
					to[i] = from[i];
				}
			}
		}
	}
	if (!has_no_area(dst)) {
		_regenerate_mipmaps();
	}
}

void Image::_blend_rect(const Ref<Image> &p_src, const Image *p_mask, const Rect2 &p_src_rect, const Point2 &p_dest) {
	Rect2i dst;
	int sx = 0, sy = 0;
	if (!place(p_src_rect, p_dest, p_src->width, p_src->height, width, height, dst, sx, sy)) {
		return;
	}
	{
		// Written through the caller's pixel lock when there is one; the source and the
		// mask are only read, and keep their buffers unshared and their lock state.
		PoolVector<uint8_t>::Write w;
		uint8_t *out = write_lock.ptr();
		if (!out) {
			w = data.write();
			out = w.ptr();
		}
		PoolVector<uint8_t>::Read r = p_src->data.read();
		PoolVector<uint8_t>::Read m;
		if (p_mask) {
			m = p_mask->data.read();
		}
		if (!out || !r.ptr() || (p_mask && !m.ptr())) {
			return;
		}
		// The source may be this image: read it where it is written.
		const uint8_t *in = p_src.ptr() == this ? out : r.ptr();
		const size_t pixel = size_t(bytes_per_pixel(format));
		const size_t mask_pixel = p_mask ? size_t(bytes_per_pixel(p_mask->format)) : 0;
		for (int row = 0; row < dst.height; row++) {
			for (int col = 0; col < dst.width; col++) {
				const size_t src_index = size_t(sy + row) * size_t(p_src->width) + size_t(sx + col);
				if (p_mask && image_codec::read_pixel(p_mask->format, m.ptr() + src_index * mask_pixel).a == 0.0f) {
					continue;
				}
				const Color s = image_codec::read_pixel(format, in + src_index * pixel);
				if (s.a == 0.0f) {
					continue;
				}
				uint8_t *to = out + (size_t(dst.y + row) * size_t(width) + size_t(dst.x + col)) * pixel;
				image_codec::write_pixel(format, to, blend(image_codec::read_pixel(format, to), s));
			}
		}
	}
	if (!has_no_area(dst)) {
		_regenerate_mipmaps();
	}
}

void Image::blend_rect(const Ref<Image> &p_src, const Rect2 &p_src_rect, const Point2 &p_dest) {
	IMAGE_FAIL_COND(p_src.is_null());
	const int dsize = data.size();
	const int srcdsize = p_src->data.size();
	IMAGE_FAIL_COND(dsize == 0);
	IMAGE_FAIL_COND(srcdsize == 0);
	IMAGE_FAIL_COND(format != p_src->format);
	// Block-compressed pixels cannot be read as colours: refused once, not per pixel.
	IMAGE_FAIL_COND(!_can_modify(format));
	IMAGE_CHECK_RECT(p_src_rect, p_dest);
	_blend_rect(p_src, nullptr, p_src_rect, p_dest);
}

void Image::blend_rect_mask(const Ref<Image> &p_src, const Ref<Image> &p_mask, const Rect2 &p_src_rect, const Point2 &p_dest) {
	IMAGE_FAIL_COND(p_src.is_null());
	IMAGE_FAIL_COND(p_mask.is_null());
	const int dsize = data.size();
	const int srcdsize = p_src->data.size();
	const int maskdsize = p_mask->data.size();
	IMAGE_FAIL_COND(dsize == 0);
	IMAGE_FAIL_COND(srcdsize == 0);
	IMAGE_FAIL_COND(maskdsize == 0);
	IMAGE_FAIL_COND(p_src->width != p_mask->width);
	IMAGE_FAIL_COND(p_src->height != p_mask->height);
	IMAGE_FAIL_COND(format != p_src->format);
	IMAGE_FAIL_COND(!_can_modify(format));
	IMAGE_FAIL_COND(!_can_modify(p_mask->format));
	IMAGE_CHECK_RECT(p_src_rect, p_dest);
	_blend_rect(p_src, p_mask.ptr(), p_src_rect, p_dest);
}

void Image::fill(const Color &p_color) {
	IMAGE_FAIL_COND(!_can_modify(format));
	IMAGE_FAIL_COND(data.size() == 0);
	{
		PoolVector<uint8_t>::Write w;
		uint8_t *out = write_lock.ptr();
		if (!out) {
			w = data.write();
			out = w.ptr();
		}
		if (!out) {
			return;
		}
		// The colour is converted once, at pixel (0, 0), and its bytes repeated.
		image_codec::write_pixel(format, out, p_color);
		const size_t pixel = size_t(bytes_per_pixel(format));
		const size_t total = size_t(width) * size_t(height) * pixel;
		size_t done = pixel;
		while (done < total) {
			const size_t step = MIN(done, total - done);
			memcpy(out + done, out, step);
			done += step;
		}
	}
	_regenerate_mipmaps();
}

Ref<Image> Image::get_rect(const Rect2 &p_area) const {
	Ref<Image> img;
	img.create_new();
	ERR_FAIL_COND_V_AT(IMAGE_SOURCE, __LINE__, !is_finite_rect(p_area), img);
	img->create(to_int(p_area.size.x), to_int(p_area.size.y), mipmaps, format);
	img->blit_rect(_shared_handle(), p_area, Point2(0, 0));
	return img;
}
