/*
 * Turns a BGRA bitmap into 8-byte PVRTC blocks of 4 x 4 pixels in two passes. The first reduces
 * each block to a packed colour word and the same two colours at 8 bits. The second needs all of
 * those results at once, because a pixel blends colours from up to four blocks and neighbours wrap
 * round the bitmap's edges. It picks a 2-bit modulation per pixel, then stores modulation and
 * colour word at the block's Morton index.
 */
#include "support/pvrtc/pvrtc_encoder.h"

#include <cstring>
#include <vector>

namespace pvrtc {

BgraBitmap::BgraBitmap(int p_width, int p_height) :
		width(p_width), height(p_height) {
	const size_t size = size_t(p_width > 0 ? p_width : 0) * size_t(p_height > 0 ? p_height : 0) * 4;
	// At least one byte is allocated even when a side is zero or negative.
	pixels = new uint8_t[size ? size : 1];
	memset(pixels, 0, size ? size : 1);
}

BgraBitmap::~BgraBitmap() {
	delete[] pixels;
}

namespace {

// Channel indices in a BGRA pixel.
enum {
	B = 0,
	G = 1,
	R = 2,
	A = 3,
};

int quantise_down(int p_value, int p_max) {
	return p_value * p_max / 255;
}

// Rounds up where quantise_down rounds down, so the expanded pair encloses the block's values: 100
// with p_max 31 gives 12 and 13, which expand to 98 and 106.
int quantise_up(int p_value, int p_max) {
	return (p_value * p_max + 254) / 255;
}

int expand(int p_value, int p_max) {
	return p_value * 255 / p_max;
}

struct BlockColours {
	uint32_t word;
	// The two colours brought back to 8 bits, BGRA.
	int a[4];
	int b[4];
};

// Bits of y in the even positions and of x in the odd ones.
uint32_t morton(uint32_t p_y, uint32_t p_x) {
	uint32_t result = 0;
	for (int bit = 0; bit < 16; bit++) {
		result |= ((p_y >> bit) & 1) << (2 * bit);
		result |= ((p_x >> bit) & 1) << (2 * bit + 1);
	}
	return result;
}

BlockColours block_colours(const BgraBitmap &p_bitmap, int p_bx, int p_by) {
	int lo[4] = { 255, 255, 255, 255 };
	int hi[4] = { 0, 0, 0, 0 };
	for (int py = 0; py < 4; py++) {
		const uint8_t *row = p_bitmap.pixels + (size_t(p_by * 4 + py) * p_bitmap.width + p_bx * 4) * 4;
		for (int px = 0; px < 4; px++) {
			for (int c = 0; c < 4; c++) {
				const int v = row[px * 4 + c];
				lo[c] = v < lo[c] ? v : lo[c];
				hi[c] = v > hi[c] ? v : hi[c];
			}
		}
	}
	BlockColours colours;
	uint32_t word = 0;
	// The opaque layout trades the alpha field for wider colour fields. Rounding down reaches 7
	// only at alpha 255; otherwise a is at most 6 and bit 15 stays clear.
	if (quantise_down(lo[A], 7) == 7) {
		const int r = quantise_down(lo[R], 31);
		const int g = quantise_down(lo[G], 31);
		const int b = quantise_down(lo[B], 15);
		word |= 0x8000 | (r << 10) | (g << 5) | (b << 1);
		colours.a[R] = expand(r, 31);
		colours.a[G] = expand(g, 31);
		colours.a[B] = expand(b, 15);
		colours.a[A] = 255;
	} else {
		const int a = quantise_down(lo[A], 7);
		const int r = quantise_down(lo[R], 15);
		const int g = quantise_down(lo[G], 15);
		const int b = quantise_down(lo[B], 7);
		word |= (a << 12) | (r << 8) | (g << 4) | (b << 1);
		colours.a[R] = expand(r, 15);
		colours.a[G] = expand(g, 15);
		colours.a[B] = expand(b, 7);
		colours.a[A] = expand(a, 7);
	}
	// Rounding up reaches 7 from alpha 219 on, so colour B can be opaque while colour A is not.
	if (quantise_up(hi[A], 7) == 7) {
		const uint32_t r = quantise_up(hi[R], 31);
		const uint32_t g = quantise_up(hi[G], 31);
		const uint32_t b = quantise_up(hi[B], 31);
		word |= 0x80000000u | (r << 26) | (g << 21) | (b << 16);
		colours.b[R] = expand(int(r), 31);
		colours.b[G] = expand(int(g), 31);
		colours.b[B] = expand(int(b), 31);
		colours.b[A] = 255;
	} else {
		const uint32_t a = quantise_up(hi[A], 7);
		const uint32_t r = quantise_up(hi[R], 15);
		const uint32_t g = quantise_up(hi[G], 15);
		const uint32_t b = quantise_up(hi[B], 15);
		word |= (a << 28) | (r << 24) | (g << 20) | (b << 16);
		colours.b[R] = expand(int(r), 15);
		colours.b[G] = expand(int(g), 15);
		colours.b[B] = expand(int(b), 15);
		colours.b[A] = expand(int(a), 7);
	}
	colours.word = word;
	return colours;
}

// The two blocks a pixel at p_p (0 to 3) inside its block blends along one axis, as
// offsets from its block, and their weights in quarters.
struct AxisBlend {
	int first;
	int weight_first;
	int weight_second;
};

// Weights sum to 4 on each axis. Pixel 2 takes its own block alone, pixels 0 and 1 mix in the
// previous block and pixel 3 the next.
const AxisBlend axis_blend[4] = {
	{ -1, 2, 2 },
	{ -1, 1, 3 },
	{ 0, 4, 0 },
	{ 0, 3, 1 },
};

} // namespace

void encode_rgba4(const BgraBitmap &p_bitmap, uint8_t *r_blocks) {
	const int n = p_bitmap.width / 4;
	std::vector<BlockColours> colours(size_t(n) * n);
	for (int by = 0; by < n; by++) {
		for (int bx = 0; bx < n; bx++) {
			colours[size_t(by) * n + bx] = block_colours(p_bitmap, bx, by);
		}
	}
	for (int by = 0; by < n; by++) {
		for (int bx = 0; bx < n; bx++) {
			uint32_t modulation = 0;
			for (int py = 0; py < 4; py++) {
				const AxisBlend &vertical = axis_blend[py];
				// Adding n keeps the operand of % non-negative when first is -1, so block row 0
				// blends with row n - 1.
				const int row0 = (by + vertical.first + n) % n;
				const int row1 = (row0 + 1) % n;
				const uint8_t *pixel_row = p_bitmap.pixels + (size_t(by * 4 + py) * p_bitmap.width + bx * 4) * 4;
				for (int px = 0; px < 4; px++) {
					const AxisBlend &horizontal = axis_blend[px];
					const int col0 = (bx + horizontal.first + n) % n;
					const int col1 = (col0 + 1) % n;
					const BlockColours *blocks[4] = {
						&colours[size_t(row0) * n + col0],
						&colours[size_t(row0) * n + col1],
						&colours[size_t(row1) * n + col0],
						&colours[size_t(row1) * n + col1],
					};
					const int weights[4] = {
						horizontal.weight_first * vertical.weight_first,
						horizontal.weight_second * vertical.weight_first,
						horizontal.weight_first * vertical.weight_second,
						horizontal.weight_second * vertical.weight_second,
					};
					int dot = 0;
					int len = 0;
					for (int c = 0; c < 4; c++) {
						int a = 0;
						int b = 0;
						for (int k = 0; k < 4; k++) {
							a += weights[k] * blocks[k]->a[c];
							b += weights[k] * blocks[k]->b[c];
						}
						const int d = b - a;
						// a and b carry the weights' total of 16, so the pixel is scaled to match.
						const int p = 16 * pixel_row[px * 4 + c] - a;
						dot += p * d;
						len += d * d;
					}
					// dot / len is the pixel's place from A (0) to B (1). The cuts at 3/16, 8/16
					// and 13/16 are the midpoints between the PVRTC steps 0, 3/8, 5/8 and 1.
					// Multiplying out avoids a division, so equal colours (len 0) give 0.
					const int value = int(3 * len < 16 * dot) + int(8 * len < 16 * dot) + int(13 * len < 16 * dot);
					modulation |= uint32_t(value) << (2 * (4 * py + px));
				}
			}
			// Block column 1, row 2 has Morton index 6 and starts at byte 48.
			uint8_t *block = r_blocks + size_t(morton(uint32_t(by), uint32_t(bx))) * 8;
			const uint32_t word = colours[size_t(by) * n + bx].word;
			for (int i = 0; i < 4; i++) {
				// Shifting bytes out fixes little-endian order whatever the host's.
				block[i] = uint8_t(modulation >> (8 * i));
				block[4 + i] = uint8_t(word >> (8 * i));
			}
		}
	}
}

} // namespace pvrtc
