#ifndef ZARVO_IMAGE_CODEC_H
#define ZARVO_IMAGE_CODEC_H

// The pixel codec of the uncompressed image formats: one pixel read as a colour or
// written from one, and the half-float and shared-exponent words. Used by the image
// operations that work on colours and by the mipmap kernels; everything here is exact to
// the bit, so that results are the same on every machine.

#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/color.h"
#include "core/image.h"

// The source name the image operations report under.
#define IMAGE_SOURCE "core/image"

namespace image_codec {

inline uint16_t load16(const uint8_t *p) {
	return uint16_t(p[0] | (p[1] << 8));
}

inline void store16(uint8_t *p, uint16_t v) {
	p[0] = uint8_t(v);
	p[1] = uint8_t(v >> 8);
}

inline uint32_t load32(const uint8_t *p) {
	return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

inline void store32(uint8_t *p, uint32_t v) {
	p[0] = uint8_t(v);
	p[1] = uint8_t(v >> 8);
	p[2] = uint8_t(v >> 16);
	p[3] = uint8_t(v >> 24);
}

inline float loadf(const uint8_t *p) {
	const uint32_t bits = load32(p);
	float f;
	memcpy(&f, &bits, 4);
	return f;
}

inline void storef(uint8_t *p, float f) {
	uint32_t bits;
	memcpy(&bits, &f, 4);
	store32(p, bits);
}

// X / max, divided in double and rounded to float.
inline float unit(uint32_t p_value, double p_max) {
	return float(double(p_value) / p_max);
}

// c × max truncated toward zero, clamped to 0..max. A NaN has no place on the scale and
// is stored as 0 (converting it to an integer would be undefined).
inline uint32_t quantise(float p_channel, int p_max) {
	const double v = double(p_channel) * p_max;
	if (!(v >= 0.0)) {
		return 0;
	}
	if (v > p_max) {
		return uint32_t(p_max);
	}
	return uint32_t(v);
}

inline float decode_half(uint16_t p_half) {
	const uint32_t s = uint32_t(p_half >> 15) << 31;
	const uint32_t e = (p_half >> 10) & 0x1f;
	uint32_t m = p_half & 0x3ff;
	uint32_t bits;
	if (e == 0) {
		if (m == 0) {
			bits = s;
		} else {
			// A subnormal half is a normal float: shift the mantissa up to its leading 1.
			int k = 0;
			m <<= 1;
			while (!(m & 0x400)) {
				m <<= 1;
				k++;
			}
			bits = s | (uint32_t(112 - k) << 23) | ((m & 0x3ff) << 13);
		}
	} else if (e == 31) {
		bits = s | 0x7f800000u | (m << 13);
	} else {
		bits = s + ((uint32_t((p_half & 0x7fff) + 0x1c000)) << 13);
	}
	float f;
	memcpy(&f, &bits, 4);
	return f;
}

inline uint16_t encode_half(float p_value) {
	uint32_t bits;
	memcpy(&bits, &p_value, 4);
	const uint32_t s = bits >> 31;
	const uint32_t e = (bits >> 23) & 0xff;
	const uint32_t m = bits & 0x7fffff;
	if (e >= 143) {
		if (e == 255 && m != 0) {
			return uint16_t((s << 15) | 0x7fff);
		}
		return uint16_t((s << 15) | 0x7c00);
	}
	if (e <= 112) {
		// No half subnormals are made: the smallest magnitudes become +0.
		return 0;
	}
	return uint16_t((s << 15) | ((e - 112) << 10) | (m >> 13));
}

inline Color decode_rgbe9995(uint32_t p_word) {
	const uint32_t r = p_word & 0x1ff;
	const uint32_t g = (p_word >> 9) & 0x1ff;
	const uint32_t b = (p_word >> 18) & 0x1ff;
	const int e = int(p_word >> 27);
	const float scale = float(pow(2.0, double(e - 15 - 9)));
	return Color(float(r) * scale, float(g) * scale, float(b) * scale, 1.0f);
}

inline uint32_t encode_rgbe9995(float p_r, float p_g, float p_b) {
	const float max_value = 65408.0f;
	// A NaN channel is stored as 0: it has no magnitude to share an exponent with.
	auto clamp_channel = [max_value](float c) {
		if (c > max_value) {
			c = max_value;
		}
		if (!(c >= 0.0f)) {
			c = 0.0f;
		}
		return c;
	};
	const float cr = clamp_channel(p_r);
	const float cg = clamp_channel(p_g);
	const float cb = clamp_channel(p_b);
	const float cmax = MAX(cr, MAX(cg, cb));

	const double l = floor(double(logf(cmax)) / 0.6931471805599453);
	const float expp = l < -16.0 ? 0.0f : float(l + 1.0 + 15.0);
	const float smax = floorf(cmax / powf(2.0f, expp - 15.0f - 9.0f) + 0.5f);
	const float exps = (smax >= 0.0f && smax < 512.0f) ? expp : expp + 1.0f;
	const float step = powf(2.0f, exps - 15.0f - 9.0f);
	const uint32_t sr = uint32_t(int(floorf(cr / step + 0.5f)));
	const uint32_t sg = uint32_t(int(floorf(cg / step + 0.5f)));
	const uint32_t sb = uint32_t(int(floorf(cb / step + 0.5f)));
	return (sr & 0x1ff) | ((sg & 0x1ff) << 9) | ((sb & 0x1ff) << 18) | ((uint32_t(int(exps)) & 0x1f) << 27);
}

inline float luminance(const Color &p_color) {
	return MAX(MAX(p_color.r, p_color.g), p_color.b);
}

// One pixel of an uncompressed format (0 to 16) as a colour.
inline Color read_pixel(Image::Format p_format, const uint8_t *p) {
	switch (p_format) {
		case Image::FORMAT_L8: {
			const float l = unit(p[0], 255.0);
			return Color(l, l, l, 1.0f);
		}
		case Image::FORMAT_LA8: {
			const float l = unit(p[0], 255.0);
			return Color(l, l, l, unit(p[1], 255.0));
		}
		case Image::FORMAT_R8:
			return Color(unit(p[0], 255.0), 0.0f, 0.0f, 1.0f);
		case Image::FORMAT_RG8:
			return Color(unit(p[0], 255.0), unit(p[1], 255.0), 0.0f, 1.0f);
		case Image::FORMAT_RGB8:
			return Color(unit(p[0], 255.0), unit(p[1], 255.0), unit(p[2], 255.0), 1.0f);
		case Image::FORMAT_RGBA8:
			return Color(unit(p[0], 255.0), unit(p[1], 255.0), unit(p[2], 255.0), unit(p[3], 255.0));
		case Image::FORMAT_RGBA4444: {
			const uint16_t w = load16(p);
			return Color(unit((w >> 12) & 0xf, 15.0), unit((w >> 8) & 0xf, 15.0), unit((w >> 4) & 0xf, 15.0), unit(w & 0xf, 15.0));
		}
		case Image::FORMAT_RGBA5551: {
			const uint16_t w = load16(p);
			return Color(unit((w >> 11) & 0x1f, 31.0), unit((w >> 6) & 0x1f, 31.0), unit((w >> 1) & 0x1f, 31.0), float(w & 1));
		}
		case Image::FORMAT_RF:
			return Color(loadf(p), 0.0f, 0.0f, 1.0f);
		case Image::FORMAT_RGF:
			return Color(loadf(p), loadf(p + 4), 0.0f, 1.0f);
		case Image::FORMAT_RGBF:
			return Color(loadf(p), loadf(p + 4), loadf(p + 8), 1.0f);
		case Image::FORMAT_RGBAF:
			return Color(loadf(p), loadf(p + 4), loadf(p + 8), loadf(p + 12));
		case Image::FORMAT_RH:
			return Color(decode_half(load16(p)), 0.0f, 0.0f, 1.0f);
		case Image::FORMAT_RGH:
			return Color(decode_half(load16(p)), decode_half(load16(p + 2)), 0.0f, 1.0f);
		case Image::FORMAT_RGBH:
			return Color(decode_half(load16(p)), decode_half(load16(p + 2)), decode_half(load16(p + 4)), 1.0f);
		case Image::FORMAT_RGBAH:
			return Color(decode_half(load16(p)), decode_half(load16(p + 2)), decode_half(load16(p + 4)), decode_half(load16(p + 6)));
		case Image::FORMAT_RGBE9995:
			return decode_rgbe9995(load32(p));
		default:
			return Color();
	}
}

// One colour written into a pixel of an uncompressed format (0 to 16).
inline void write_pixel(Image::Format p_format, uint8_t *p, const Color &c) {
	switch (p_format) {
		case Image::FORMAT_L8:
			p[0] = uint8_t(quantise(luminance(c), 255));
			break;
		case Image::FORMAT_LA8:
			p[0] = uint8_t(quantise(luminance(c), 255));
			p[1] = uint8_t(quantise(c.a, 255));
			break;
		case Image::FORMAT_R8:
			p[0] = uint8_t(quantise(c.r, 255));
			break;
		case Image::FORMAT_RG8:
			p[0] = uint8_t(quantise(c.r, 255));
			p[1] = uint8_t(quantise(c.g, 255));
			break;
		case Image::FORMAT_RGB8:
			p[0] = uint8_t(quantise(c.r, 255));
			p[1] = uint8_t(quantise(c.g, 255));
			p[2] = uint8_t(quantise(c.b, 255));
			break;
		case Image::FORMAT_RGBA8:
			p[0] = uint8_t(quantise(c.r, 255));
			p[1] = uint8_t(quantise(c.g, 255));
			p[2] = uint8_t(quantise(c.b, 255));
			p[3] = uint8_t(quantise(c.a, 255));
			break;
		case Image::FORMAT_RGBA4444:
			store16(p, uint16_t((quantise(c.r, 15) << 12) | (quantise(c.g, 15) << 8) | (quantise(c.b, 15) << 4) | quantise(c.a, 15)));
			break;
		case Image::FORMAT_RGBA5551:
			store16(p, uint16_t((quantise(c.r, 31) << 11) | (quantise(c.g, 31) << 6) | (quantise(c.b, 31) << 1) | (c.a > 0.5f ? 1 : 0)));
			break;
		case Image::FORMAT_RF:
			storef(p, c.r);
			break;
		case Image::FORMAT_RGF:
			storef(p, c.r);
			storef(p + 4, c.g);
			break;
		case Image::FORMAT_RGBF:
			storef(p, c.r);
			storef(p + 4, c.g);
			storef(p + 8, c.b);
			break;
		case Image::FORMAT_RGBAF:
			storef(p, c.r);
			storef(p + 4, c.g);
			storef(p + 8, c.b);
			storef(p + 12, c.a);
			break;
		case Image::FORMAT_RH:
			store16(p, encode_half(c.r));
			break;
		case Image::FORMAT_RGH:
			store16(p, encode_half(c.r));
			store16(p + 2, encode_half(c.g));
			break;
		case Image::FORMAT_RGBH:
			store16(p, encode_half(c.r));
			store16(p + 2, encode_half(c.g));
			store16(p + 4, encode_half(c.b));
			break;
		case Image::FORMAT_RGBAH:
			store16(p, encode_half(c.r));
			store16(p + 2, encode_half(c.g));
			store16(p + 4, encode_half(c.b));
			store16(p + 6, encode_half(c.a));
			break;
		case Image::FORMAT_RGBE9995:
			store32(p, encode_rgbe9995(c.r, c.g, c.b));
			break;
		default:
			break;
	}
}

} // namespace image_codec

#endif // ZARVO_IMAGE_CODEC_H
