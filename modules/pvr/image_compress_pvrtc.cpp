/*
 * Encodes a duplicate of the image level by level and overwrites p_img only in the last statement,
 * so every early return leaves the original as it was.
 */
#include "modules/pvr/image_compress_pvrtc.h"

#include "core/image.h"
#include "support/pvrtc/pvrtc_encoder.h"

static bool is_po2(int p_n) {
	// Clearing the lowest set bit leaves 0 only for a power of two: 8 & 7 is 0, 12 & 11 is 8. Zero
	// would pass that test too, hence the first condition.
	return p_n > 0 && (p_n & (p_n - 1)) == 0;
}

void compress_image_pvrtc4(Image *p_img) {
	// Only pixels can be encoded.
	if (p_img->is_empty() || p_img->is_compressed()) {
		return;
	}
	Ref<Image> img = p_img->duplicate();
	bool make_mipmaps = false;
	if (!is_po2(img->get_width()) || !is_po2(img->get_height()) || img->get_width() != img->get_height()) {
		// Noted before the resize, which may drop the mipmaps; they are then rebuilt below from
		// the converted pixels.
		make_mipmaps = img->has_mipmaps();
		img->resize_to_po2(true, Image::INTERPOLATE_BILINEAR);
	}
	img->convert(Image::FORMAT_RGBA8);
	if (make_mipmaps && !img->has_mipmaps()) {
		img->generate_mipmaps();
	}
	// The resize or the conversion may have been refused (a side past the limit).
	if (img->get_format() != Image::FORMAT_RGBA8 || img->get_width() != img->get_height() || !is_po2(img->get_width())) {
		return;
	}

	const bool use_alpha = !img->is_empty() && img->detect_alpha() != Image::ALPHA_NONE;
	const Image::Format format = use_alpha ? Image::FORMAT_PVRTC4A : Image::FORMAT_PVRTC4;
	Ref<Image> new_img;
	new_img.create_new();
	new_img->create(img->get_width(), img->get_height(), img->has_mipmaps(), format);
	if (new_img->is_empty()) {
		return;
	}

	PoolVector<uint8_t> data = new_img->get_data();
	{
		const PoolVector<uint8_t> source = img->get_data();
		PoolVector<uint8_t>::Read r = source.read();
		PoolVector<uint8_t>::Write w = data.write();
		const int levels = new_img->get_mipmap_count();
		for (int i = 0; i <= levels; i++) {
			int ofs = 0;
			int size = 0;
			int level_w = 0;
			int level_h = 0;
			img->mipmap_level_layout(i, ofs, size, level_w, level_h);
			// Levels under one block stay zero.
			if (level_w < 4) {
				continue;
			}
			pvrtc::BgraBitmap bitmap(level_w, level_h);
			const uint8_t *src = r.ptr() + ofs;
			for (int p = 0; p < level_w * level_h; p++) {
				// Source bytes run red, green, blue, alpha; the bitmap takes blue first, so red
				// and blue trade places.
				bitmap.pixels[p * 4 + 0] = src[p * 4 + 2];
				bitmap.pixels[p * 4 + 1] = src[p * 4 + 1];
				bitmap.pixels[p * 4 + 2] = src[p * 4 + 0];
				bitmap.pixels[p * 4 + 3] = src[p * 4 + 3];
			}
			int dst_ofs = 0;
			int dst_size = 0;
			int dst_w = 0;
			int dst_h = 0;
			new_img->mipmap_level_layout(i, dst_ofs, dst_size, dst_w, dst_h);
			// Four bits a pixel: an 8 x 8 level takes 32 bytes. A level that would run past the
			// array ends the loop.
			if (int64_t(dst_ofs) + int64_t(level_w) * level_h / 2 > data.size()) {
				break;
			}
			pvrtc::encode_rgba4(bitmap, w.ptr() + dst_ofs);
		}
	}
	p_img->create(new_img->get_width(), new_img->get_height(), new_img->has_mipmaps(), format, data);
}
