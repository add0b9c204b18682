#include "support/hq2x.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Y, U and V as whole numbers: each sum in double in the order written, then single
// precision, then the nearest integer with halves to even.
int to_whole(double p_sum) {
	// Adding and taking away 1.5 · 2²³ leaves the nearest integer, halves to even, as
	// nearbyint does in the default rounding mode: exact for every |sum| below 2²², and
	// these stay under 256. Without the call into the maths library.
	const float magic = 12582912.0f;
	return int((float(p_sum) + magic) - magic);
}

// Every product of a weight and a byte, made once: the same doubles the multiplications
// give, so the sums below are unchanged.
struct Products {
	double y_r[256] = {}, y_g[256] = {}, y_b[256] = {};
	double u_r[256] = {}, u_g[256] = {}, u_b[256] = {};
	double v_r[256] = {}, v_g[256] = {}, v_b[256] = {};
	constexpr Products() {
		for (int i = 0; i < 256; i++) {
			const double x = i;
			y_r[i] = 0.299 * x;
			y_g[i] = 0.587 * x;
			y_b[i] = 0.114 * x;
			u_r[i] = -0.169 * x;
			u_g[i] = 0.331 * x;
			u_b[i] = 0.5 * x;
			v_r[i] = 0.5 * x;
			v_g[i] = 0.419 * x;
			v_b[i] = 0.081 * x;
		}
	}
};
constexpr Products PRODUCTS;

void yuv(const uint8_t *p, int &r_y, int &r_u, int &r_v) {
	const Products &t = PRODUCTS;
	r_y = to_whole((t.y_r[p[0]] + t.y_g[p[1]]) + t.y_b[p[2]]);
	r_u = to_whole((t.u_r[p[0]] - t.u_g[p[1]]) + t.u_b[p[2]]);
	r_v = to_whole((t.v_r[p[0]] - t.v_g[p[1]]) - t.v_b[p[2]]);
}

// The rule letter for the top-left new pixel: row the low four pattern bits (w1 w2 w3
// w4), column the high four (w6 w7 w8 w9).
const char *const RULES[16] = {
	"aaaaaaaaaaaaaaaa",
	"aaaaaaaaaaaaaaaa",
	"bbbbbbbbbbbbbbbb",
	"dkdkdddddddddddd",
	"aaaaaaaaaaaaaaaa",
	"aaaaaaaaaaaaaaaa",
	"bbbbbbbbbbbbbbbb",
	"dkdkdddkdddddddd",
	"cccccccccccccccc",
	"eeeeleleeeeeeeee",
	"ngmhghfhnhmhhhhf",
	"ggjgggggggjjgggg",
	"cccccccccccccccc",
	"eeeelelleeeeeeee",
	"mfhfhhffmhhfhfff",
	"jgiiggiijgiijgii",
};

// For each corner, the neighbourhood index (0 to 8, w1 to w9) that each name of the
// mirrored neighbourhood stands for: the corner is turned into the top-left one.
constexpr int MIRROR[4][9] = {
	{ 0, 1, 2, 3, 4, 5, 6, 7, 8 }, // top left as it is
	{ 2, 1, 0, 5, 4, 3, 8, 7, 6 }, // top right: left and right exchanged
	{ 6, 7, 8, 3, 4, 5, 0, 1, 2 }, // bottom left: top and bottom exchanged
	{ 8, 7, 6, 5, 4, 3, 2, 1, 0 }, // bottom right: both
};

// Pattern bit of each neighbourhood index; the centre has none.
constexpr int PATTERN_BIT[9] = { 0, 1, 2, 3, -1, 4, 5, 6, 7 };

// A pixel with its luma, chroma and alpha, worked out once however often it is compared.
struct Yuv {
	int y, u, v, a;
};

Yuv yuv_of(const uint8_t *p) {
	Yuv out;
	yuv(p, out.y, out.u, out.v);
	out.a = p[3];
	return out;
}

// hq2x_differ on values already worked out; equal bytes give equal values, so never differ.
bool yuv_differ(const Yuv &p_a, const Yuv &p_b) {
	return std::abs(p_a.y - p_b.y) > 48 || std::abs(p_a.u - p_b.u) > 7 || std::abs(p_a.v - p_b.v) > 6 || std::abs(p_a.a - p_b.a) > 80;
}

// One bit for each unordered pair of neighbourhood indices, the same for (a, b) and (b, a).
struct PairBits {
	int bit[9][9] = {};
	constexpr PairBits() {
		int next = 0;
		for (int a = 0; a < 9; a++) {
			for (int b = a; b < 9; b++) {
				bit[a][b] = bit[b][a] = next++;
			}
		}
	}
};
constexpr PairBits PAIR_BITS;
const auto &PAIR_BIT = PAIR_BITS.bit;

struct Block {
	const uint8_t *w[9];
	Yuv yuv[9]; // each worked out when a comparison first needs it
	int known_yuv = 0; // bit k: yuv[k] is set
	int differs = 0; // bit k: neighbour k differs from the centre
	// Pairs of neighbours compared with each other, once at most: bit PAIR_BIT[a][b] of
	// known_pairs says the pair is compared, the same bit of differing_pairs the answer.
	uint64_t known_pairs = 0;
	uint64_t differing_pairs = 0;

	const Yuv &value(int p_k) {
		if (!(known_yuv & (1 << p_k))) {
			yuv[p_k] = yuv_of(w[p_k]);
			known_yuv |= 1 << p_k;
		}
		return yuv[p_k];
	}

	bool pair_differs(int p_a, int p_b) {
		const uint64_t bit = uint64_t(1) << PAIR_BIT[p_a][p_b];
		if (!(known_pairs & bit)) {
			known_pairs |= bit;
			if (memcmp(w[p_a], w[p_b], 4) != 0 && yuv_differ(value(p_a), value(p_b))) {
				differing_pairs |= bit;
			}
		}
		return differing_pairs & bit;
	}
};

// out = Σ weight × pixel / denominator per byte, rounded down.
void blend(uint8_t *p_out, int p_denominator, int p_count, const int *p_weights, const uint8_t *const *p_pixels) {
	for (int c = 0; c < 4; c++) {
		int sum = 0;
		for (int k = 0; k < p_count; k++) {
			sum += p_weights[k] * p_pixels[k][c];
		}
		p_out[c] = uint8_t(sum / p_denominator);
	}
}

void blend2(uint8_t *p_out, int p_denominator, int p_w5, const uint8_t *p_c, int p_wa, const uint8_t *p_a) {
	const int weights[2] = { p_w5, p_wa };
	const uint8_t *pixels[2] = { p_c, p_a };
	blend(p_out, p_denominator, 2, weights, pixels);
}

void blend3(uint8_t *p_out, int p_denominator, int p_w5, const uint8_t *p_c, int p_wa, const uint8_t *p_a, int p_wb, const uint8_t *p_b) {
	const int weights[3] = { p_w5, p_wa, p_wb };
	const uint8_t *pixels[3] = { p_c, p_a, p_b };
	blend(p_out, p_denominator, 3, weights, pixels);
}

// The pattern of each corner for each set of neighbours that differ from the centre (bit
// k for neighbourhood index k), read through the corner's mirroring.
struct CornerPatterns {
	uint8_t pattern[4][512] = {};
	constexpr CornerPatterns() {
		for (int c = 0; c < 4; c++) {
			for (int differs = 0; differs < 512; differs++) {
				int bits = 0;
				for (int k = 0; k < 9; k++) {
					if (k != 4 && (differs & (1 << MIRROR[c][k]))) {
						bits |= 1 << PATTERN_BIT[k];
					}
				}
				pattern[c][differs] = uint8_t(bits);
			}
		}
	}
};
constexpr CornerPatterns CORNER_PATTERNS;

void corner(Block &p_block, int p_corner, uint8_t *p_out) {
	const int *m = MIRROR[p_corner];
	const int pattern = CORNER_PATTERNS.pattern[p_corner][p_block.differs];
	// Mirrored names: n1 = w[m[0]] and so on; the centre stays.
	const uint8_t *c = p_block.w[4];
	const uint8_t *n1 = p_block.w[m[0]], *n2 = p_block.w[m[1]], *n4 = p_block.w[m[3]];
	auto differ = [&](int p_a, int p_b) { return p_block.pair_differs(m[p_a - 1], m[p_b - 1]); };
	switch (RULES[pattern & 15][pattern >> 4]) {
		case 'a':
			blend3(p_out, 4, 2, c, 1, n2, 1, n4);
			break;
		case 'b':
			blend3(p_out, 4, 2, c, 1, n1, 1, n4);
			break;
		case 'c':
			blend3(p_out, 4, 2, c, 1, n1, 1, n2);
			break;
		case 'd':
			blend2(p_out, 4, 3, c, 1, n4);
			break;
		case 'e':
			blend2(p_out, 4, 3, c, 1, n2);
			break;
		case 'f':
			blend2(p_out, 4, 3, c, 1, n1);
			break;
		case 'g':
			if (differ(2, 4)) {
				memcpy(p_out, c, 4);
			} else {
				blend3(p_out, 4, 2, c, 1, n2, 1, n4);
			}
			break;
		case 'h':
			if (differ(2, 4)) {
				blend2(p_out, 4, 3, c, 1, n1);
			} else {
				blend3(p_out, 8, 6, c, 1, n2, 1, n4);
			}
			break;
		case 'i':
			if (differ(2, 4)) {
				memcpy(p_out, c, 4);
			} else {
				blend3(p_out, 16, 14, c, 1, n2, 1, n4);
			}
			break;
		case 'j':
			if (differ(2, 4)) {
				memcpy(p_out, c, 4);
			} else {
				blend3(p_out, 8, 2, c, 3, n2, 3, n4);
			}
			break;
		case 'k':
			if (differ(2, 6)) {
				blend2(p_out, 4, 3, c, 1, n4);
			} else {
				blend3(p_out, 8, 5, c, 2, n2, 1, n4);
			}
			break;
		case 'l':
			if (differ(4, 8)) {
				blend2(p_out, 4, 3, c, 1, n2);
			} else {
				blend3(p_out, 8, 5, c, 2, n4, 1, n2);
			}
			break;
		case 'm':
			if (differ(2, 4)) {
				blend2(p_out, 4, 3, c, 1, n1);
			} else {
				blend3(p_out, 8, 2, c, 3, n2, 3, n4);
			}
			break;
		default: // 'n'
			if (differ(2, 4)) {
				blend2(p_out, 4, 3, c, 1, n1);
			} else {
				blend3(p_out, 4, 2, c, 1, n2, 1, n4);
			}
			break;
	}
}

} // namespace

bool hq2x_differ(const uint8_t *p_a, const uint8_t *p_b) {
	return yuv_differ(yuv_of(p_a), yuv_of(p_b));
}

void hq2x_resize(const uint8_t *p_src, uint32_t p_width, uint32_t p_height, uint8_t *p_dst) {
	const size_t stride = size_t(p_width) * 4;
	const size_t out_stride = stride * 2;
	for (uint32_t y = 0; y < p_height; y++) {
		// Outside the picture the nearest row or column stands in.
		const uint8_t *rows[3] = {
			p_src + size_t(y > 0 ? y - 1 : y) * stride,
			p_src + size_t(y) * stride,
			p_src + size_t(y + 1 < p_height ? y + 1 : y) * stride,
		};
		uint8_t *out_top = p_dst + size_t(y) * 2 * out_stride;
		uint8_t *out_bottom = out_top + out_stride;
		for (uint32_t x = 0; x < p_width; x++) {
			const size_t columns[3] = {
				size_t(x > 0 ? x - 1 : x) * 4,
				size_t(x) * 4,
				size_t(x + 1 < p_width ? x + 1 : x) * 4,
			};
			// Inside a flat area every rule blends the centre with copies of itself: the
			// four new pixels are the centre, as the blends below would give.
			const uint8_t *centre = rows[1] + columns[1];
			if (memcmp(rows[0] + columns[0], centre, 4) == 0 && memcmp(rows[0] + columns[1], centre, 4) == 0 &&
					memcmp(rows[0] + columns[2], centre, 4) == 0 && memcmp(rows[1] + columns[0], centre, 4) == 0 &&
					memcmp(rows[1] + columns[2], centre, 4) == 0 && memcmp(rows[2] + columns[0], centre, 4) == 0 &&
					memcmp(rows[2] + columns[1], centre, 4) == 0 && memcmp(rows[2] + columns[2], centre, 4) == 0) {
				memcpy(out_top + size_t(x) * 8, centre, 4);
				memcpy(out_top + size_t(x) * 8 + 4, centre, 4);
				memcpy(out_bottom + size_t(x) * 8, centre, 4);
				memcpy(out_bottom + size_t(x) * 8 + 4, centre, 4);
				continue;
			}
			Block block;
			for (int k = 0; k < 9; k++) {
				block.w[k] = rows[k / 3] + columns[k % 3];
			}
			for (int k = 0; k < 9; k++) {
				if (k != 4 && memcmp(block.w[k], block.w[4], 4) != 0 && yuv_differ(block.value(4), block.value(k))) {
					block.differs |= 1 << k;
				}
			}
			corner(block, 0, out_top + size_t(x) * 8);
			corner(block, 1, out_top + size_t(x) * 8 + 4);
			corner(block, 2, out_bottom + size_t(x) * 8);
			corner(block, 3, out_bottom + size_t(x) * 8 + 4);
		}
	}
}
