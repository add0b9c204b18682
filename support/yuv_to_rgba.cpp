#include "support/yuv_to_rgba.h"

#include <cstddef>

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

// One output row whose colour row has one sample per two pixels.
inline void half_width_row(uint8_t *p_dst, const uint8_t *p_y, const uint8_t *p_u, const uint8_t *p_v, int p_width) {
	const int pairs = p_width >> 1;
	for (int i = 0; i < pairs; i++) {
		const Chroma c = chroma_terms(p_u[i], p_v[i]);
		put_pixel(p_dst, p_y[0], c);
		put_pixel(p_dst + 4, p_y[1], c);
		p_dst += 8;
		p_y += 2;
	}
	if (p_width & 1) {
		put_pixel(p_dst, p_y[0], chroma_terms(p_u[pairs], p_v[pairs]));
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
		uint8_t *dst = row(p_dst, y, p_dst_stride);
		const uint8_t *luma = row(p_y, y, p_y_stride);
		const uint8_t *u = row(p_u, y, p_uv_stride);
		const uint8_t *v = row(p_v, y, p_uv_stride);
		for (int x = 0; x < p_width; x++) {
			put_pixel(dst + 4 * x, luma[x], chroma_terms(u[x], v[x]));
		}
	}
}
