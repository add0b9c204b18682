// Resizing of Image: the kernel is picked once per call from the interpolation and the
// format's component type and channel count; trilinear resizing scales one or two
// mipmap levels and mixes them.

#include <cmath>
#include <cstring>

#include "core/image.h"
#include "core/image_codec.h"
#include "core/image_scale.h"
#include "support/hq2x.h"

#define IMAGE_FAIL_COND(m_cond) ERR_FAIL_COND_AT(IMAGE_SOURCE, __LINE__, m_cond)

using namespace image_scale;

namespace {

const int64_t MAX_DATA_SIZE = INT32_MAX;

typedef void (*ScaleFunc)(const uint8_t *, uint8_t *, uint32_t, uint32_t, uint32_t, uint32_t);

enum ComponentType {
	COMPONENT_NONE,
	COMPONENT_U8,
	COMPONENT_F32,
	COMPONENT_F16,
};

ComponentType component_type(Image::Format p_format) {
	if (p_format <= Image::FORMAT_RGBA8) {
		return COMPONENT_U8;
	}
	if (p_format >= Image::FORMAT_RF && p_format <= Image::FORMAT_RGBAF) {
		return COMPONENT_F32;
	}
	if (p_format >= Image::FORMAT_RH && p_format <= Image::FORMAT_RGBAH) {
		return COMPONENT_F16;
	}
	return COMPONENT_NONE;
}

int component_size(ComponentType p_type) {
	return p_type == COMPONENT_F32 ? 4 : (p_type == COMPONENT_F16 ? 2 : 1);
}

template <class T, int CC>
ScaleFunc kernel_of(Image::Interpolation p_interpolation) {
	switch (p_interpolation) {
		case Image::INTERPOLATE_NEAREST:
			return scale_nearest<T, CC>;
		case Image::INTERPOLATE_CUBIC:
			return scale_cubic<T, CC>;
		case Image::INTERPOLATE_LANCZOS:
			return scale_lanczos<T, CC>;
		default:
			return scale_bilinear<T, CC>;
	}
}

template <class T>
ScaleFunc kernel_of(int p_channels, Image::Interpolation p_interpolation) {
	switch (p_channels) {
		case 1:
			return kernel_of<T, 1>(p_interpolation);
		case 2:
			return kernel_of<T, 2>(p_interpolation);
		case 3:
			return kernel_of<T, 3>(p_interpolation);
		default:
			return kernel_of<T, 4>(p_interpolation);
	}
}

ScaleFunc kernel_for(Image::Format p_format, Image::Interpolation p_interpolation) {
	const ComponentType type = component_type(p_format);
	const int channels = Image::bytes_per_pixel(p_format) / component_size(type);
	switch (type) {
		case COMPONENT_U8:
			return kernel_of<U8>(channels, p_interpolation);
		case COMPONENT_F32:
			return kernel_of<F32>(channels, p_interpolation);
		case COMPONENT_F16:
			return kernel_of<F16>(channels, p_interpolation);
		default:
			return nullptr;
	}
}

// r_second = first weighted a/256 plus r_second weighted (256 − a)/256. Bytes mix in
// integers; wider components mix their values, since mixing their bytes would give no
// mean at all.
void mix_levels(ComponentType p_type, const uint8_t *p_first, uint8_t *r_second, size_t p_bytes, uint32_t p_a) {
	if (p_type == COMPONENT_U8) {
		for (size_t j = 0; j < p_bytes; j++) {
			r_second[j] = uint8_t((p_first[j] * p_a + r_second[j] * (256 - p_a)) >> 8);
		}
		return;
	}
	const float wa = float(p_a) / 256.0f;
	const float wb = float(256 - p_a) / 256.0f;
	if (p_type == COMPONENT_F32) {
		for (size_t j = 0; j < p_bytes; j += 4) {
			image_codec::storef(r_second + j, image_codec::loadf(p_first + j) * wa + image_codec::loadf(r_second + j) * wb);
		}
		return;
	}
	for (size_t j = 0; j < p_bytes; j += 2) {
		const float v = image_codec::decode_half(image_codec::load16(p_first + j)) * wa + image_codec::decode_half(image_codec::load16(r_second + j)) * wb;
		image_codec::store16(r_second + j, image_codec::encode_half(v));
	}
}

} // namespace

void Image::resize(int p_width, int p_height, Interpolation p_interpolation) {
	IMAGE_FAIL_COND(data.size() == 0);
	IMAGE_FAIL_COND(!_can_modify(format));
	IMAGE_FAIL_COND(write_lock.ptr());
	IMAGE_FAIL_COND(p_width <= 0);
	IMAGE_FAIL_COND(p_height <= 0);
	IMAGE_FAIL_COND(p_width > MAX_WIDTH);
	IMAGE_FAIL_COND(p_height > MAX_HEIGHT);

	if (p_width == width && p_height == height) {
		return;
	}

	// These have no kernel: resizing them would give an all-zero picture.
	IMAGE_FAIL_COND(format == FORMAT_RGBA4444 || format == FORMAT_RGBA5551 || format == FORMAT_RGBE9995);
	IMAGE_FAIL_COND(p_interpolation < INTERPOLATE_NEAREST || p_interpolation > INTERPOLATE_LANCZOS);
	// The new picture must fit a byte count, with its chain when it keeps one.
	int levels = 0;
	const int64_t new_size = mipmaps ? data_size_with_mipmaps_64(p_width, p_height, format, levels, -1) : level_data_size_64(p_width, p_height, format);
	IMAGE_FAIL_COND(new_size > MAX_DATA_SIZE);

	const bool had_mipmaps = mipmaps;
	const ComponentType type = component_type(format);

	bool level_aware = false;
	bool mix = false;
	int m1 = 0;
	int m2 = 0;
	float w1 = 1.0f;
	if (p_interpolation == INTERPOLATE_TRILINEAR) {
		const float r = (float(p_width) / float(width) + float(p_height) / float(height)) * 0.5f;
		if (r < 1.0f) {
			const float l = std::log(1.0f / r) / 0.6931472f;
			const int n = get_mipmap_count();
			m1 = CLAMP(int(std::floor(l)), 0, n);
			m2 = CLAMP(int(std::ceil(l)), 0, n);
			w1 = 1.0f - (l - float(m1));
			level_aware = true;
			mix = m1 != m2;
		}
	}

	Image dst;
	// Lanczos may be left without its work arrays and then writes nothing: start from a
	// cleared picture rather than from whatever the allocator handed out.
	if (p_interpolation == INTERPOLATE_LANCZOS) {
		dst.create(p_width, p_height, false, format);
		if (dst.is_empty()) {
			return;
		}
	} else if (!dst._create_unfilled(p_width, p_height, format)) {
		return;
	}
	Image second;
	if (mix && !second._create_unfilled(p_width, p_height, format)) {
		return;
	}

	const ScaleFunc kernel = kernel_for(format, p_interpolation);
	{
		PoolVector<uint8_t>::Read r = data.read();
		PoolVector<uint8_t>::Write w = dst.data.write();
		if (!w.ptr()) {
			return;
		}
		int offset = 0, size = 0, level_width = width, level_height = height;
		if (level_aware) {
			mipmap_level_layout(m1, offset, size, level_width, level_height);
		}
		kernel(r.ptr() + offset, w.ptr(), uint32_t(level_width), uint32_t(level_height), uint32_t(p_width), uint32_t(p_height));
		if (mix) {
			PoolVector<uint8_t>::Write w2 = second.data.write();
			if (!w2.ptr()) {
				return;
			}
			mipmap_level_layout(m2, offset, size, level_width, level_height);
			kernel(r.ptr() + offset, w2.ptr(), uint32_t(level_width), uint32_t(level_height), uint32_t(p_width), uint32_t(p_height));
			float scaled = w1 * 256.0f;
			uint32_t a = uint32_t(uint16_t(scaled));
			if (a > 256) {
				a = 256;
			}
			mix_levels(type, w.ptr(), w2.ptr(), size_t(dst.data.size()), a);
		}
	}
	if (mix) {
		dst._copy_internals_from(second);
	}
	if (had_mipmaps) {
		dst.generate_mipmaps(false);
	}
	_copy_internals_from(dst);
}

void Image::resize_to_po2(bool p_square, Interpolation p_interpolation) {
	IMAGE_FAIL_COND(!_can_modify(format));
	uint32_t w = next_power_of_2(uint32_t(width));
	uint32_t h = next_power_of_2(uint32_t(height));
	if (p_square) {
		w = h = MAX(w, h);
	}
	if (w == uint32_t(width) && h == uint32_t(height)) {
		return;
	}
	resize(int(w), int(h), p_interpolation);
}

void Image::expand_x2_hq2x() {
	IMAGE_FAIL_COND(!_can_modify(format));
	IMAGE_FAIL_COND(write_lock.ptr());
	// The doubled image, in its own format and with its chain when it keeps one, must fit
	// the side limits and a byte count; refused before anything changes.
	IMAGE_FAIL_COND(int64_t(width) * 2 > MAX_WIDTH || int64_t(height) * 2 > MAX_HEIGHT);
	int levels = 0;
	const int64_t new_size = mipmaps ? data_size_with_mipmaps_64(width * 2, height * 2, format, levels, -1) : level_data_size_64(width * 2, height * 2, format);
	IMAGE_FAIL_COND(MAX(new_size, int64_t(width) * height * 16) > MAX_DATA_SIZE);

	const bool used_mipmaps = mipmaps;
	if (used_mipmaps) {
		clear_mipmaps();
	}
	// The scaler works on RGBA8: other formats, floats and HDR included, go through it
	// and are clamped to its range.
	const Format current = format;
	if (current != FORMAT_RGBA8) {
		convert(FORMAT_RGBA8);
	}

	PoolVector<uint8_t> dest;
	{
		PoolVector<uint8_t>::Read r = data.read();
		IMAGE_FAIL_COND(!r.ptr());
		// The scaler writes every byte.
		if (dest.resize_uninitialized(width * height * 16) != OK) {
			return;
		}
		PoolVector<uint8_t>::Write w = dest.write();
		if (!w.ptr()) {
			return;
		}
		IMAGE_FAIL_COND(!hq2x_resize(r.ptr(), uint32_t(width), uint32_t(height), w.ptr()));
	}
	width *= 2;
	height *= 2;
	data = dest;

	if (current != FORMAT_RGBA8) {
		convert(current);
	}
	if (used_mipmaps) {
		generate_mipmaps();
	}
}
