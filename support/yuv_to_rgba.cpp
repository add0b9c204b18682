#include "support/yuv_to_rgba.h"

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The integer formulas, with floor division throughout:
//   d = min(Y, 239) - 16
//   R = clamp((1164 d + 500) div 1000 + (1596 (Cr - 128) + 500) div 1000)
//   G = clamp(((2328 d + 500) div 1000 + (-766 (Cb - 128) + 500) div 1000
//              + (-1626 (Cr - 128) + 500) div 1000) div 2)
//   B = clamp((1164 d + 500) div 1000 + (1976 (Cb - 128) + 500) div 1000)
// Green is summed in half steps and halved last. Each term depends on one sample, so the
// terms come from tables built once and a pixel costs lookups, additions and clamps.

namespace {

constexpr int floor_div(int p_num, int p_den) {
	return (p_num >= 0) ? p_num / p_den : -((-p_num + p_den - 1) / p_den);
}

// Sums reach -350..543 (green halved: -175..271); the clamp table covers them with room.
constexpr int CLAMP_BIAS = 512;

struct Tables {
	int16_t luma[256]; // whole-step luma term
	int16_t luma2[256]; // half-step luma term (green)
	int16_t red[256]; // indexed by Cr
	int16_t blue[256]; // indexed by Cb
	int16_t green2[256 * 2]; // Cb terms at [0..255], Cr terms at [256..511], half steps
	uint8_t clamp[CLAMP_BIAS * 2];

	constexpr Tables() :
			luma(), luma2(), red(), blue(), green2(), clamp() {
		for (int i = 0; i < 256; i++) {
			const int d = (i < 239 ? i : 239) - 16;
			luma[i] = int16_t(floor_div(1164 * d + 500, 1000));
			luma2[i] = int16_t(floor_div(2328 * d + 500, 1000));
			const int c = i - 128;
			red[i] = int16_t(floor_div(1596 * c + 500, 1000));
			blue[i] = int16_t(floor_div(1976 * c + 500, 1000));
			green2[i] = int16_t(floor_div(-766 * c + 500, 1000));
			green2[256 + i] = int16_t(floor_div(-1626 * c + 500, 1000));
		}
		for (int i = 0; i < CLAMP_BIAS * 2; i++) {
			const int v = i - CLAMP_BIAS;
			clamp[i] = uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
		}
	}
};

constexpr Tables tables;

// The colour terms of one chroma sample pair.
struct Chroma {
	int red;
	int green2;
	int blue;
};

inline Chroma chroma_terms(uint8_t p_u, uint8_t p_v) {
	return { tables.red[p_v], tables.green2[p_u] + tables.green2[256 + p_v], tables.blue[p_u] };
}

inline void put_pixel(uint8_t *p_dst, uint8_t p_y, const Chroma &p_c) {
	const int l = tables.luma[p_y];
	const int l2 = tables.luma2[p_y];
	p_dst[0] = tables.clamp[CLAMP_BIAS + l + p_c.red];
	// An arithmetic shift floors, as the halving of the green sum must.
	p_dst[1] = tables.clamp[CLAMP_BIAS + ((l2 + p_c.green2) >> 1)];
	p_dst[2] = tables.clamp[CLAMP_BIAS + l + p_c.blue];
	p_dst[3] = 255;
}

#if defined(__SSE2__)
// Sixteen pixels at a time. Each term is a function of one 8-bit sample, and for every
// term there is a multiply-add (x A + B) >> s on 16-bit lanes that equals the table
// entry for every sample value it takes (checked over all of them when the constants
// were chosen, and over every sample triple by the converter's tests). Packing with
// unsigned saturation is the clamp to 0..255.
template <int S>
inline __m128i term8(__m128i p_x, int p_a, int p_b) {
	const __m128i ones = _mm_set1_epi16(1);
	const __m128i coef = _mm_set1_epi32(int32_t(uint32_t(uint16_t(p_a)) | (uint32_t(uint16_t(p_b)) << 16)));
	const __m128i lo = _mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(p_x, ones), coef), S);
	const __m128i hi = _mm_srai_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(p_x, ones), coef), S);
	return _mm_packs_epi32(lo, hi);
}

inline __m128i luma_term(__m128i p_d) {
	return term8<8>(p_d, 298, 126);
}
inline __m128i luma2_term(__m128i p_d) {
	return term8<13>(p_d, 19071, 4061);
}
inline __m128i red_term(__m128i p_c) {
	return term8<14>(p_c, 26149, 8209);
}
inline __m128i blue_term(__m128i p_c) {
	return term8<11>(p_c, 4047, 1019);
}
inline __m128i green2_term(__m128i p_cb, __m128i p_cr) {
	return _mm_add_epi16(term8<13>(p_cb, -6275, 4039), term8<14>(p_cr, -26641, 8167));
}

struct ChromaVec {
	__m128i red, green2, blue;
};

// The colour terms of eight samples.
inline ChromaVec chroma_terms8(const uint8_t *p_u, const uint8_t *p_v) {
	const __m128i zero = _mm_setzero_si128();
	const __m128i bias = _mm_set1_epi16(128);
	const __m128i cb = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p_u)), zero), bias);
	const __m128i cr = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p_v)), zero), bias);
	return { red_term(cr), green2_term(cb, cr), blue_term(cb) };
}

// Sixteen pixels; p_lo and p_hi hold the colour terms of pixels 0-7 and 8-15.
inline void put16(uint8_t *p_dst, const uint8_t *p_y, const ChromaVec &p_lo, const ChromaVec &p_hi) {
	const __m128i zero = _mm_setzero_si128();
	__m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p_y));
	y = _mm_min_epu8(y, _mm_set1_epi8(char(239)));
	const __m128i sixteen = _mm_set1_epi16(16);
	const __m128i d_lo = _mm_sub_epi16(_mm_unpacklo_epi8(y, zero), sixteen);
	const __m128i d_hi = _mm_sub_epi16(_mm_unpackhi_epi8(y, zero), sixteen);
	const __m128i l_lo = luma_term(d_lo), l_hi = luma_term(d_hi);
	const __m128i l2_lo = luma2_term(d_lo), l2_hi = luma2_term(d_hi);
	const __m128i r = _mm_packus_epi16(_mm_add_epi16(l_lo, p_lo.red), _mm_add_epi16(l_hi, p_hi.red));
	const __m128i g = _mm_packus_epi16(_mm_srai_epi16(_mm_add_epi16(l2_lo, p_lo.green2), 1),
			_mm_srai_epi16(_mm_add_epi16(l2_hi, p_hi.green2), 1));
	const __m128i b = _mm_packus_epi16(_mm_add_epi16(l_lo, p_lo.blue), _mm_add_epi16(l_hi, p_hi.blue));
	const __m128i a = _mm_set1_epi8(char(255));
	const __m128i rg_lo = _mm_unpacklo_epi8(r, g), rg_hi = _mm_unpackhi_epi8(r, g);
	const __m128i ba_lo = _mm_unpacklo_epi8(b, a), ba_hi = _mm_unpackhi_epi8(b, a);
	__m128i *out = reinterpret_cast<__m128i *>(p_dst);
	_mm_storeu_si128(out, _mm_unpacklo_epi16(rg_lo, ba_lo));
	_mm_storeu_si128(out + 1, _mm_unpackhi_epi16(rg_lo, ba_lo));
	_mm_storeu_si128(out + 2, _mm_unpacklo_epi16(rg_hi, ba_hi));
	_mm_storeu_si128(out + 3, _mm_unpackhi_epi16(rg_hi, ba_hi));
}

inline ChromaVec doubled_lo(const ChromaVec &p_c) {
	return { _mm_unpacklo_epi16(p_c.red, p_c.red), _mm_unpacklo_epi16(p_c.green2, p_c.green2),
		_mm_unpacklo_epi16(p_c.blue, p_c.blue) };
}
inline ChromaVec doubled_hi(const ChromaVec &p_c) {
	return { _mm_unpackhi_epi16(p_c.red, p_c.red), _mm_unpackhi_epi16(p_c.green2, p_c.green2),
		_mm_unpackhi_epi16(p_c.blue, p_c.blue) };
}
#endif

// One output row whose colour row has one sample per two pixels.
inline void half_width_row(uint8_t *p_dst, const uint8_t *p_y, const uint8_t *p_u, const uint8_t *p_v, int p_width) {
	int x = 0;
#if defined(__SSE2__)
	for (; x + 16 <= p_width; x += 16) {
		const ChromaVec c = chroma_terms8(p_u + (x >> 1), p_v + (x >> 1));
		put16(p_dst + 4 * x, p_y + x, doubled_lo(c), doubled_hi(c));
	}
#endif
	for (; x + 1 < p_width; x += 2) {
		const Chroma c = chroma_terms(p_u[x >> 1], p_v[x >> 1]);
		put_pixel(p_dst + 4 * x, p_y[x], c);
		put_pixel(p_dst + 4 * x + 4, p_y[x + 1], c);
	}
	if (x < p_width) {
		put_pixel(p_dst + 4 * x, p_y[x], chroma_terms(p_u[x >> 1], p_v[x >> 1]));
	}
}

// One output row with a colour sample per pixel.
inline void full_width_row(uint8_t *p_dst, const uint8_t *p_y, const uint8_t *p_u, const uint8_t *p_v, int p_width) {
	int x = 0;
#if defined(__SSE2__)
	for (; x + 16 <= p_width; x += 16) {
		put16(p_dst + 4 * x, p_y + x, chroma_terms8(p_u + x, p_v + x), chroma_terms8(p_u + x + 8, p_v + x + 8));
	}
#endif
	for (; x < p_width; x++) {
		put_pixel(p_dst + 4 * x, p_y[x], chroma_terms(p_u[x], p_v[x]));
	}
}

inline const uint8_t *row(const uint8_t *p_plane, int p_row, int p_stride) {
	return p_plane + ptrdiff_t(p_row) * ptrdiff_t(p_stride);
}

inline uint8_t *row(uint8_t *p_plane, int p_row, int p_stride) {
	return p_plane + ptrdiff_t(p_row) * ptrdiff_t(p_stride);
}

} // namespace

void yuv420_to_rgba8(uint8_t *p_dst, const uint8_t *p_y, const uint8_t *p_u, const uint8_t *p_v, int p_width, int p_height,
		int p_y_stride, int p_uv_stride, int p_dst_stride) {
	if (p_width <= 0 || p_height <= 0) {
		return;
	}
	for (int y = 0; y < p_height; y++) {
		const int cy = y >> 1;
		half_width_row(row(p_dst, y, p_dst_stride), row(p_y, y, p_y_stride), row(p_u, cy, p_uv_stride), row(p_v, cy, p_uv_stride),
				p_width);
	}
}

void yuv422_to_rgba8(uint8_t *p_dst, const uint8_t *p_y, const uint8_t *p_u, const uint8_t *p_v, int p_width, int p_height,
		int p_y_stride, int p_uv_stride, int p_dst_stride) {
	if (p_width <= 0 || p_height <= 0) {
		return;
	}
	for (int y = 0; y < p_height; y++) {
		half_width_row(row(p_dst, y, p_dst_stride), row(p_y, y, p_y_stride), row(p_u, y, p_uv_stride), row(p_v, y, p_uv_stride),
				p_width);
	}
}

void yuv444_to_rgba8(uint8_t *p_dst, const uint8_t *p_y, const uint8_t *p_u, const uint8_t *p_v, int p_width, int p_height,
		int p_y_stride, int p_uv_stride, int p_dst_stride) {
	if (p_width <= 0 || p_height <= 0) {
		return;
	}
	for (int y = 0; y < p_height; y++) {
		full_width_row(row(p_dst, y, p_dst_stride), row(p_y, y, p_y_stride), row(p_u, y, p_uv_stride), row(p_v, y, p_uv_stride),
				p_width);
	}
}
