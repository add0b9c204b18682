#ifndef ZARVO_IMAGE_SCALE_H
#define ZARVO_IMAGE_SCALE_H

// The resampling kernels of Image::resize: nearest, bilinear, cubic and Lanczos, each a
// template over the component type and the channel count. They read one whole pixel
// buffer and write every pixel of another; the arithmetic of each is fixed to the
// operation so that results agree to the bit on every machine.

#include <cmath>
#include <cstdint>

#include "core/image_codec.h"
#include "core/math/math_defs.h"
#include "core/os/memory.h"

namespace image_scale {

// How a component is read into arithmetic and written back.
struct U8 {
	typedef uint8_t Stored;
	static constexpr int SIZE = 1;
	static float get(const uint8_t *p) { return float(*p); }
};

struct F32 {
	static constexpr int SIZE = 4;
	static float get(const uint8_t *p) { return image_codec::loadf(p); }
	static void put(uint8_t *p, float v) { image_codec::storef(p, v); }
};

struct F16 {
	static constexpr int SIZE = 2;
	static float get(const uint8_t *p) { return image_codec::decode_half(image_codec::load16(p)); }
	static void put(uint8_t *p, float v) { image_codec::store16(p, image_codec::encode_half(v)); }
};

// A byte from a single-precision sum: nearest integer, ties to even, within 0..255.
inline uint8_t round_to_byte(float p_value) {
	const float r = std::nearbyint(p_value);
	if (!(r > 0.0f)) {
		return 0;
	}
	return r >= 255.0f ? 255 : uint8_t(r);
}

template <class T>
inline void put_rounded(uint8_t *p, float v) {
	T::put(p, v);
}

template <>
inline void put_rounded<U8>(uint8_t *p, float v) {
	*p = round_to_byte(v);
}

template <class T, int CC>
void scale_nearest(const uint8_t *p_src, uint8_t *p_dst, uint32_t p_src_width, uint32_t p_src_height, uint32_t p_dst_width, uint32_t p_dst_height) {
	constexpr int PIXEL = T::SIZE * CC;
	for (uint32_t y = 0; y < p_dst_height; y++) {
		const uint32_t sy = uint32_t((uint64_t(y) * p_src_height) / p_dst_height);
		const uint8_t *src_row = p_src + size_t(sy) * p_src_width * PIXEL;
		uint8_t *dst_row = p_dst + size_t(y) * p_dst_width * PIXEL;
		for (uint32_t x = 0; x < p_dst_width; x++) {
			const uint32_t sx = uint32_t((uint64_t(x) * p_src_width) / p_dst_width);
			memcpy(dst_row + size_t(x) * PIXEL, src_row + size_t(sx) * PIXEL, PIXEL);
		}
	}
}

// Source position of a destination pixel's centre in 1/256 pixel, and the two source
// pixels and the fraction between them.
struct BilinearTap {
	uint32_t low, high, fraction;
};

inline BilinearTap bilinear_tap(uint32_t p_index, uint32_t p_src_size, uint32_t p_dst_size) {
	const uint32_t ofs = uint32_t((double(p_index) + 0.5) * double(p_src_size) * 256.0 / double(p_dst_size));
	BilinearTap tap;
	tap.low = ofs < 128 ? 0 : (ofs - 128) >> 8;
	tap.high = (ofs + 128) >> 8;
	if (tap.high >= p_src_size) {
		tap.high = p_src_size - 1;
	}
	tap.fraction = (ofs + 128) & 255;
	return tap;
}

template <class T, int CC>
struct Bilinear {
	static void mix(const uint8_t *p_tl, const uint8_t *p_tr, const uint8_t *p_bl, const uint8_t *p_br, uint32_t p_fx, uint32_t p_fy, uint8_t *p_out) {
		const float wx = float(p_fx) * 0.00390625f;
		const float wy = float(p_fy) * 0.00390625f;
		for (int c = 0; c < CC; c++) {
			const int o = c * T::SIZE;
			const float tl = T::get(p_tl + o), tr = T::get(p_tr + o);
			const float bl = T::get(p_bl + o), br = T::get(p_br + o);
			const float top = (tr - tl) * wx + tl;
			const float bottom = (br - bl) * wx + bl;
			T::put(p_out + o, (bottom - top) * wy + top);
		}
	}
};

template <int CC>
struct Bilinear<U8, CC> {
	static void mix(const uint8_t *p_tl, const uint8_t *p_tr, const uint8_t *p_bl, const uint8_t *p_br, uint32_t p_fx, uint32_t p_fy, uint8_t *p_out) {
		const int32_t fx = int32_t(p_fx), fy = int32_t(p_fy);
		for (int c = 0; c < CC; c++) {
			const int32_t top = p_tl[c] * 256 + (p_tr[c] - p_tl[c]) * fx;
			const int32_t bottom = p_bl[c] * 256 + (p_br[c] - p_bl[c]) * fx;
			// Arithmetic shifts: the division rounds toward minus infinity.
			const int32_t v = top + (((bottom - top) * fy) >> 8);
			p_out[c] = uint8_t(v >> 8);
		}
	}
};

template <class T, int CC>
void scale_bilinear(const uint8_t *p_src, uint8_t *p_dst, uint32_t p_src_width, uint32_t p_src_height, uint32_t p_dst_width, uint32_t p_dst_height) {
	constexpr int PIXEL = T::SIZE * CC;
	for (uint32_t y = 0; y < p_dst_height; y++) {
		const BilinearTap ty = bilinear_tap(y, p_src_height, p_dst_height);
		const uint8_t *top = p_src + size_t(ty.low) * p_src_width * PIXEL;
		const uint8_t *bottom = p_src + size_t(ty.high) * p_src_width * PIXEL;
		uint8_t *out = p_dst + size_t(y) * p_dst_width * PIXEL;
		for (uint32_t x = 0; x < p_dst_width; x++) {
			const BilinearTap tx = bilinear_tap(x, p_src_width, p_dst_width);
			Bilinear<T, CC>::mix(top + tx.low * PIXEL, top + tx.high * PIXEL, bottom + tx.low * PIXEL, bottom + tx.high * PIXEL, tx.fraction, ty.fraction, out + size_t(x) * PIXEL);
		}
	}
}

inline double cubic_weight(double p_x) {
	const double a = std::fabs(p_x);
	if (a <= 1.0) {
		return (1.5 * a - 2.5) * a * a + 1.0;
	}
	if (a < 2.0) {
		return ((-0.5 * a + 2.5) * a - 4.0) * a + 2.0;
	}
	return 0.0;
}

template <class T, int CC>
void scale_cubic(const uint8_t *p_src, uint8_t *p_dst, uint32_t p_src_width, uint32_t p_src_height, uint32_t p_dst_width, uint32_t p_dst_height) {
	constexpr int PIXEL = T::SIZE * CC;
	const double x_factor = double(p_src_width) / double(p_dst_width);
	const double y_factor = double(p_src_height) / double(p_dst_height);
	const int max_x = int(p_src_width) - 1;
	const int max_y = int(p_src_height) - 1;
	for (uint32_t y = 0; y < p_dst_height; y++) {
		const double oy = double(y) * y_factor - 0.5;
		const int oy1 = int(oy);
		const double dy = oy - oy1;
		double row_weight[4];
		const uint8_t *rows[4];
		for (int n = -1; n <= 2; n++) {
			row_weight[n + 1] = cubic_weight(dy - n);
			rows[n + 1] = p_src + size_t(CLAMP(oy1 + n, 0, max_y)) * p_src_width * PIXEL;
		}
		for (uint32_t x = 0; x < p_dst_width; x++) {
			const double ox = double(x) * x_factor - 0.5;
			const int ox1 = int(ox);
			const double dx = ox - ox1;
			double column_weight[4];
			size_t columns[4];
			for (int m = -1; m <= 2; m++) {
				column_weight[m + 1] = cubic_weight(m - dx);
				columns[m + 1] = size_t(CLAMP(ox1 + m, 0, max_x)) * PIXEL;
			}
			uint8_t *out = p_dst + (size_t(y) * p_dst_width + x) * PIXEL;
			for (int c = 0; c < CC; c++) {
				double sum = 0.0;
				for (int n = 0; n < 4; n++) {
					for (int m = 0; m < 4; m++) {
						sum += double(T::get(rows[n] + columns[m] + c * T::SIZE)) * (row_weight[n] * column_weight[m]);
					}
				}
				put_rounded<T>(out + c * T::SIZE, float(sum));
			}
		}
	}
}

inline float lanczos_weight(float p_x) {
	const double t = double(p_x) * Math_PI;
	float s = t == 0.0 ? 1.0f : float(std::sin(t) / t);
	const double u = double(p_x / 3.0f) * Math_PI;
	if (u != 0.0) {
		s = s * float(std::sin(u) / u);
	}
	return s;
}

// The taps of one pass: for every destination index its first source index, its tap
// count, its weights and their sum, worked out once and used for every line.
struct LanczosPass {
	int reach = 3;
	int *first = nullptr;
	int *count = nullptr;
	float *weights = nullptr; // 2 × reach per destination index
	float *weight_sums = nullptr;

	bool build(uint32_t p_src_size, uint32_t p_dst_size) {
		const float scale = float(p_src_size) / float(p_dst_size);
		float divisor = 1.0f;
		if (scale > 1.0f) {
			reach = int(3.0f * scale);
			divisor = scale;
		}
		first = new_array<int>(p_dst_size);
		count = new_array<int>(p_dst_size);
		weights = new_array<float>(size_t(p_dst_size) * size_t(2 * reach));
		weight_sums = new_array<float>(p_dst_size);
		if (!first || !count || !weights || !weight_sums) {
			return false;
		}
		for (uint32_t i = 0; i < p_dst_size; i++) {
			const float centre = (float(i) + 0.5f) * scale;
			const int c = int(centre);
			const int from = c - reach < 0 ? 0 : c - reach + 1;
			const int to = MIN(c + reach, int(p_src_size) - 1);
			float *w = weights + size_t(i) * size_t(2 * reach);
			float sum = 0.0f;
			for (int j = from; j <= to; j++) {
				const float x = (float(j) + 0.5f - centre) / divisor;
				w[j - from] = std::fabs(x) >= 3.0f ? 0.0f : lanczos_weight(x);
				sum += w[j - from];
			}
			first[i] = from;
			count[i] = to - from + 1;
			weight_sums[i] = sum;
		}
		return true;
	}

	~LanczosPass() {
		if (first) {
			free_array(first);
		}
		if (count) {
			free_array(count);
		}
		if (weights) {
			free_array(weights);
		}
		if (weight_sums) {
			free_array(weight_sums);
		}
	}
};

// Every sum runs over the taps in tap order, per component, in single precision; the
// loops are arranged so that the components of a line are summed side by side.
template <class T, int CC>
void scale_lanczos(const uint8_t *p_src, uint8_t *p_dst, uint32_t p_src_width, uint32_t p_src_height, uint32_t p_dst_width, uint32_t p_dst_height) {
	constexpr int PIXEL = T::SIZE * CC;
	const size_t stride = size_t(p_dst_width) * CC;
	float *buffer = new_array<float>(size_t(p_src_height) * stride);
	if (!buffer) {
		return; // Reported by the allocator; the destination stays as it was.
	}
	{
		// Across: every source row into destination columns.
		LanczosPass pass;
		if (!pass.build(p_src_width, p_dst_width)) {
			free_array(buffer);
			return;
		}
		// Each source row is widened to floats once, not once per tap that reads it.
		float *widened = new_array<float>(size_t(p_src_width) * CC);
		if (!widened) {
			free_array(buffer);
			return;
		}
		for (uint32_t row = 0; row < p_src_height; row++) {
			const uint8_t *src_row = p_src + size_t(row) * p_src_width * PIXEL;
			for (size_t k = 0; k < size_t(p_src_width) * CC; k++) {
				widened[k] = T::get(src_row + k * T::SIZE);
			}
			float *out = buffer + size_t(row) * stride;
			for (uint32_t i = 0; i < p_dst_width; i++) {
				const float *w = pass.weights + size_t(i) * size_t(2 * pass.reach);
				const float *taps = widened + size_t(pass.first[i]) * CC;
				float sum[CC] = {};
				for (int k = 0; k < pass.count[i]; k++) {
					for (int c = 0; c < CC; c++) {
						sum[c] += w[k] * taps[k * CC + c];
					}
				}
				for (int c = 0; c < CC; c++) {
					out[size_t(i) * CC + c] = sum[c] / pass.weight_sums[i];
				}
			}
		}
		free_array(widened);
	}
	{
		// Down: the columns of the intermediate rows into destination rows, one row of
		// sums at a time.
		LanczosPass pass;
		float *sums = new_array<float>(stride);
		if (sums && pass.build(p_src_height, p_dst_height)) {
			for (uint32_t i = 0; i < p_dst_height; i++) {
				const float *w = pass.weights + size_t(i) * size_t(2 * pass.reach);
				const float *taps = buffer + size_t(pass.first[i]) * stride;
				for (size_t k = 0; k < stride; k++) {
					sums[k] = 0.0f;
				}
				for (int t = 0; t < pass.count[i]; t++) {
					const float weight = w[t];
					const float *line = taps + size_t(t) * stride;
					for (size_t k = 0; k < stride; k++) {
						sums[k] += weight * line[k];
					}
				}
				uint8_t *out = p_dst + size_t(i) * p_dst_width * PIXEL;
				const float divisor = pass.weight_sums[i];
				for (size_t k = 0; k < stride; k++) {
					put_rounded<T>(out + k * T::SIZE, sums[k] / divisor);
				}
			}
		}
		if (sums) {
			free_array(sums);
		}
	}
	free_array(buffer);
}

} // namespace image_scale

#endif // ZARVO_IMAGE_SCALE_H
