#include "modules/pvr/pvrtc.h"

#include <cstring>
#include <vector>

#include "core/error_macros.h"
#include "core/image.h"

namespace {

bool is_po2(uint32_t p_n) {
	return (p_n & (p_n - 1)) == 0;
}

inline uint32_t load32(const uint8_t *p) {
	return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

const int standard_weights[4] = { 0, 3, 5, 8 };
const int punch_through_weights[4] = { 0, 4, 4, 8 };

// Eight 16-bit channels: colour A's red, green, blue and alpha, then colour B's. Every
// value the decoder forms fits 16 bits, so both colours of a pixel are worked out at once.
typedef int16_t Lanes __attribute__((vector_size(16)));

inline Lanes swap_colours(const Lanes &p_lanes) {
#ifdef __clang__
	return __builtin_shufflevector(p_lanes, p_lanes, 4, 5, 6, 7, 0, 1, 2, 3);
#else
	return __builtin_shuffle(p_lanes, Lanes{ 4, 5, 6, 7, 0, 1, 2, 3 });
#endif
}

inline Lanes splat(int p_value) {
	const int16_t v = int16_t(p_value);
	return Lanes{ v, v, v, v, v, v, v, v };
}

const Lanes COLOUR_LANES = { -1, -1, -1, 0, -1, -1, -1, 0 };
const Lanes ALPHA_LANES = { 0, 0, 0, -1, 0, 0, 0, -1 };

// One block, unpacked: its two colours, its modulation values by pixel (row by row, as
// many columns as the block is wide) and its mode.
struct UnpackedBlock {
	Lanes colours;
	uint8_t values[32];
	bool mode;
};

void unpack_block(const uint8_t *p_block, bool p_2bit, UnpackedBlock &r_block) {
	const uint32_t modulation = load32(p_block);
	const uint32_t colour = load32(p_block + 4);
	r_block.mode = colour & 1;
	int16_t a[4];
	int16_t b[4];

	if (colour & 0x8000) {
		const int blue = (colour >> 1) & 15;
		a[0] = int16_t((colour >> 10) & 31);
		a[1] = int16_t((colour >> 5) & 31);
		a[2] = int16_t((blue << 1) | (blue >> 3));
		a[3] = 15;
	} else {
		const int red = (colour >> 8) & 15;
		const int green = (colour >> 4) & 15;
		const int blue = (colour >> 1) & 7;
		a[0] = int16_t(red * 2 + (red >> 3));
		a[1] = int16_t(green * 2 + (green >> 3));
		a[2] = int16_t(blue * 4 + (blue >> 1));
		a[3] = int16_t(((colour >> 12) & 7) * 2);
	}
	if (colour & 0x80000000u) {
		b[0] = int16_t((colour >> 26) & 31);
		b[1] = int16_t((colour >> 21) & 31);
		b[2] = int16_t((colour >> 16) & 31);
		b[3] = 15;
	} else {
		const int red = (colour >> 24) & 15;
		const int green = (colour >> 20) & 15;
		const int blue = (colour >> 16) & 15;
		b[0] = int16_t(red * 2 + (red >> 3));
		b[1] = int16_t(green * 2 + (green >> 3));
		b[2] = int16_t(blue * 2 + (blue >> 3));
		b[3] = int16_t(((colour >> 28) & 7) * 2);
	}
	r_block.colours = Lanes{ a[0], a[1], a[2], a[3], b[0], b[1], b[2], b[3] };

	if (!p_2bit) {
		for (int i = 0; i < 16; i++) {
			r_block.values[i] = (modulation >> (2 * i)) & 3;
		}
	} else if (!r_block.mode) {
		for (int i = 0; i < 32; i++) {
			r_block.values[i] = ((modulation >> i) & 1) ? 3 : 0;
		}
	} else {
		// Only the pixels on the even squares of the checkerboard are stored; the others
		// are blended from their neighbours when decoded.
		memset(r_block.values, 0, sizeof(r_block.values));
		int bit = 0;
		for (int py = 0; py < 4; py++) {
			for (int px = 0; px < 8; px++) {
				if (((px + py) & 1) == 0) {
					r_block.values[py * 8 + px] = (modulation >> bit) & 3;
					bit += 2;
				}
			}
		}
	}
}

// The neighbourhood of four blocks as one table of 8 rows and twice a block's width of
// columns: the top blocks in rows 0 to 3, the left blocks in the first columns.
struct Neighbourhood {
	const UnpackedBlock *blocks[4]; // P, Q, R, S
	int block_width;

	const UnpackedBlock &block_at(int p_row, int p_col) const {
		return *blocks[(p_row >= 4 ? 2 : 0) + (p_col >= block_width ? 1 : 0)];
	}
	int value(int p_row, int p_col) const {
		return block_at(p_row, p_col).values[(p_row & 3) * block_width + (p_col % block_width)];
	}
};

// The blend of the four block colours around a pixel, in two steps that give exactly
// t1 × 4 + v × (t2 − t1) with t1 = P × scale + u × (Q − P) and t2 = R × scale + u × (S − R):
// first down each column of blocks (4 × top + v × (bottom − top)), then across
// (scale × left + u × (right − left)). The decoder does the first step once per row of
// pixels and block column; every value stays within 16 bits.
int vertical_weight(int p_y) {
	return ((p_y & 3) | ((~p_y & 2) << 1)) - 2;
}

int horizontal_weight(int p_x, bool p_2bit) {
	return p_2bit ? ((p_x & 7) | ((~p_x & 4) << 1)) - 4 : ((p_x & 3) | ((~p_x & 2) << 1)) - 2;
}

inline Lanes blend_column(const Lanes &p_top, const Lanes &p_bottom, int p_v) {
	return p_top * splat(4) + (p_bottom - p_top) * splat(p_v);
}

inline Lanes blend_row(const Lanes &p_left, const Lanes &p_right, int p_u, bool p_2bit) {
	return p_left * splat(p_2bit ? 8 : 4) + (p_right - p_left) * splat(p_u);
}

// To 8-bit precision: red, green and blue one shift further than alpha.
inline Lanes reduce(const Lanes &p_colours, bool p_2bit) {
	const int shift = p_2bit ? 2 : 1;
	return ((p_colours >> shift) & COLOUR_LANES) | ((p_colours >> (shift - 1)) & ALPHA_LANES);
}

// Widened to the full 0 to 255: 5-bit channels copy their top bits down, alpha its top 4.
inline Lanes widen(const Lanes &p_colours) {
	return p_colours + (((p_colours >> 5) & COLOUR_LANES) | ((p_colours >> 4) & ALPHA_LANES));
}

} // namespace

uint32_t twiddle_uv(uint32_t p_height, uint32_t p_width, uint32_t p_y, uint32_t p_x) {
	ERR_FAIL_COND_V(p_y >= p_height, 0);
	ERR_FAIL_COND_V(p_x >= p_width, 0);
	ERR_FAIL_COND_V(!is_po2(p_height), 0);
	ERR_FAIL_COND_V(!is_po2(p_width), 0);

	uint32_t min_dimension;
	uint32_t max_value;
	if (p_height < p_width) {
		min_dimension = p_height;
		max_value = p_x;
	} else {
		min_dimension = p_width;
		max_value = p_y;
	}
	uint32_t twiddled = 0;
	uint32_t src_bit = 1;
	uint32_t dst_bit = 1;
	int shift_count = 0;
	while (src_bit < min_dimension) {
		if (p_y & src_bit) {
			twiddled |= dst_bit;
		}
		if (p_x & src_bit) {
			twiddled |= dst_bit << 1;
		}
		src_bit <<= 1;
		dst_bit <<= 2;
		shift_count++;
	}
	// Past 16 interleaved bits the longer side's remaining bits have no room left.
	if (shift_count >= 16) {
		return twiddled;
	}
	max_value >>= shift_count;
	return twiddled | (max_value << (2 * shift_count));
}

void interpolate_colors(const int p_p[4], const int p_q[4], const int p_r[4], const int p_s[4], bool p_2bit, int p_x, int p_y, int r_result[4]) {
	// The colours go in the first four lanes; the others stay 0.
	Lanes corners[4] = {};
	const int *const colours[4] = { p_p, p_q, p_r, p_s };
	for (int c = 0; c < 4; c++) {
		for (int k = 0; k < 4; k++) {
			corners[c][k] = int16_t(colours[c][k]);
		}
	}
	const int v = vertical_weight(p_y);
	const Lanes blended = blend_row(blend_column(corners[0], corners[2], v), blend_column(corners[1], corners[3], v), horizontal_weight(p_x, p_2bit), p_2bit);
	const Lanes reduced = reduce(blended, p_2bit);
	for (int k = 0; k < 4; k++) {
		r_result[k] = reduced[k];
	}
	for (int k = 0; k < 4; k++) {
		ERR_FAIL_COND(r_result[k] >= 256);
	}
	const Lanes widened = widen(reduced);
	for (int k = 0; k < 4; k++) {
		r_result[k] = widened[k];
	}
	for (int k = 0; k < 4; k++) {
		ERR_FAIL_COND(r_result[k] >= 256);
	}
}

void pvrtc_decode_blocks(const uint8_t *p_blocks, uint64_t p_size, bool p_2bit, int p_width, int p_height, uint8_t *r_pixels) {
	if (p_width < 1 || p_height < 1) {
		return;
	}
	const int block_pixel_width = p_2bit ? 8 : 4;
	const uint32_t block_width = MAX(2, p_width / block_pixel_width);
	const uint32_t block_height = MAX(2, p_height / 4);

	// Data short of the block array (images under 2 x 2 blocks) is read from a zero-padded
	// copy.
	const uint64_t needed = uint64_t(block_width) * block_height * 8;
	std::vector<uint8_t> padded;
	if (p_size < needed) {
		padded.assign(needed, 0);
		if (p_size) {
			memcpy(padded.data(), p_blocks, p_size);
		}
		p_blocks = padded.data();
	}

	// Sides of blocks that are no powers of two have no twiddled order: the index function
	// reports that once and every block reads as the first.
	const bool twiddled = is_po2(block_width) && is_po2(block_height);
	if (!twiddled) {
		twiddle_uv(block_height, block_width, 0, 0);
	}

	// The two rows of blocks the current pixel row blends, unpacked once for the rows
	// that share them. A side that is no multiple of the block size can put the last
	// pixels' neighbourhood one block past the array: that block is out of the index
	// function's range, which reports it and gives the first block.
	const uint32_t last_bx = MAX(block_width - 1, uint32_t(CLAMP(p_width - 1 - block_pixel_width / 2, 0, p_width - 1) / block_pixel_width));
	std::vector<UnpackedBlock> upper(last_bx + 1);
	std::vector<UnpackedBlock> lower(last_bx + 1);
	// Both colours of each block column blended down to the current pixel row.
	std::vector<Lanes> columns(last_bx + 1);
	int unpacked_rows[2] = { -1, -1 };

	// Unpacked colours are always in range (5 bits, alpha 4), so the results stay within a
	// byte and need none of the checks interpolate_colors makes.
	for (int y = 0; y < p_height; y++) {
		const int by = CLAMP(y - 2, 0, p_height - 1) / 4;
		const int by1 = MIN(by + 1, int(block_height) - 1);
		if (unpacked_rows[0] != by || unpacked_rows[1] != by1) {
			// Moving down one row of blocks, the lower row becomes the upper one.
			const bool keep_upper = unpacked_rows[1] == by;
			if (keep_upper) {
				upper.swap(lower);
			}
			for (uint32_t bx = 0; bx <= last_bx; bx++) {
				if (!keep_upper) {
					const uint32_t top = twiddled ? twiddle_uv(block_height, block_width, by, bx) : 0;
					unpack_block(p_blocks + uint64_t(top) * 8, p_2bit, upper[bx]);
				}
				const uint32_t bottom = twiddled ? twiddle_uv(block_height, block_width, by1, bx) : 0;
				unpack_block(p_blocks + uint64_t(bottom) * 8, p_2bit, lower[bx]);
			}
			unpacked_rows[0] = by;
			unpacked_rows[1] = by1;
		}
		const int v = vertical_weight(y);
		for (uint32_t bx = 0; bx <= last_bx; bx++) {
			columns[bx] = blend_column(upper[bx].colours, lower[bx].colours, v);
		}

		const int ty = (y & 3) | ((~y & 2) << 1);
		const int value_row = (ty & 3) * block_pixel_width;
		const std::vector<UnpackedBlock> &row_blocks = ty >= 4 ? lower : upper;
		uint8_t *out = r_pixels + size_t(y) * p_width * 4;
		for (int x = 0; x < p_width; x++) {
			const int bx = CLAMP(x - block_pixel_width / 2, 0, p_width - 1) / block_pixel_width;
			const int bx1 = MIN(bx + 1, int(block_width) - 1);

			const Lanes colour = widen(reduce(blend_row(columns[bx], columns[bx1], horizontal_weight(x, p_2bit), p_2bit), p_2bit));

			const int tx = p_2bit ? ((x & 7) | ((~x & 4) << 1)) : ((x & 3) | ((~x & 2) << 1));
			const UnpackedBlock &block = row_blocks[tx >= block_pixel_width ? bx1 : bx];
			const int m = block.values[value_row + (tx & (block_pixel_width - 1))];
			int weight;
			bool punch_through = false;
			if (!p_2bit) {
				if (!block.mode) {
					weight = standard_weights[m];
				} else {
					weight = punch_through_weights[m];
					punch_through = m == 2;
				}
			} else if (!block.mode || ((tx ^ ty) & 1) == 0) {
				weight = standard_weights[m];
			} else {
				const Neighbourhood n = { { &upper[bx], &upper[bx1], &lower[bx], &lower[bx1] }, block_pixel_width };
				weight = (standard_weights[n.value(ty - 1, tx)] + standard_weights[n.value(ty + 1, tx)] +
								 standard_weights[n.value(ty, tx - 1)] + standard_weights[n.value(ty, tx + 1)] + 2) /
						4;
			}
			// Lanes 0 to 3: A × 8 + w × (B − A), then down by 3.
			const Lanes pixel = (colour * splat(8) + (swap_colours(colour) - colour) * splat(weight)) >> 3;
			for (int k = 0; k < 4; k++) {
				out[x * 4 + k] = uint8_t(pixel[k]);
			}
			if (punch_through) {
				out[x * 4 + 3] = 0;
			}
		}
	}
}

void _pvrtc_decompress(Image *p_img) {
	ERR_FAIL_COND(p_img->get_format() != Image::FORMAT_PVRTC2 && p_img->get_format() != Image::FORMAT_PVRTC2A && p_img->get_format() != Image::FORMAT_PVRTC4 && p_img->get_format() != Image::FORMAT_PVRTC4A);
	const bool is_2bit = p_img->get_format() == Image::FORMAT_PVRTC2 || p_img->get_format() == Image::FORMAT_PVRTC2A;
	const int width = p_img->get_width();
	const int height = p_img->get_height();
	if (p_img->is_empty()) {
		return;
	}

	PoolVector<uint8_t> output;
	if (output.resize(width * height * 4) != OK) {
		return;
	}
	{
		const PoolVector<uint8_t> data = p_img->get_data();
		PoolVector<uint8_t>::Read r = data.read();
		PoolVector<uint8_t>::Write w = output.write();
		pvrtc_decode_blocks(r.ptr(), uint64_t(data.size()), is_2bit, width, height, w.ptr());
	}
	const bool had_mipmaps = p_img->has_mipmaps();
	p_img->create(width, height, false, Image::FORMAT_RGBA8, output);
	if (had_mipmaps) {
		p_img->generate_mipmaps();
	}
}
