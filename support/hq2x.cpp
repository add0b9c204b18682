#include "support/hq2x.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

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
constexpr const char *RULES[16] = {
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

// Edge neighbours that meet at a corner of the block: N and W, N and E, W and S, E and S.
// These are the only pairs of neighbours the rules compare with each other.
constexpr int pair_bit(int p_a, int p_b) {
	return (p_a == 1 || p_b == 1) ? ((p_a == 3 || p_b == 3) ? 1 : 2) : ((p_a == 3 || p_b == 3) ? 4 : 8);
}

// The neighbourhood of one pixel: the bytes of w1 to w9, which neighbours differ from the
// centre (bit k for index k) and which pairs of edge neighbours differ (pair_bit).
struct Block {
	const uint8_t *w[9];
	int differs = 0;
	int pairs = 0;
};

// out = (W5 × centre + WA × a [+ WB × b]) / 2^SHIFT per byte, rounded down.
template <int SHIFT, int W5, int WA>
void blend2(uint8_t *p_out, const uint8_t *p_c, const uint8_t *p_a) {
	for (int i = 0; i < 4; i++) {
		p_out[i] = uint8_t((W5 * int(p_c[i]) + WA * int(p_a[i])) >> SHIFT);
	}
}

template <int SHIFT, int W5, int WA, int WB>
void blend3(uint8_t *p_out, const uint8_t *p_c, const uint8_t *p_a, const uint8_t *p_b) {
	for (int i = 0; i < 4; i++) {
		p_out[i] = uint8_t((W5 * int(p_c[i]) + WA * int(p_a[i]) + WB * int(p_b[i])) >> SHIFT);
	}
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

// The rule letter of each corner for each set of differing neighbours.
struct CornerRules {
	char rule[4][512] = {};
	constexpr CornerRules() {
		for (int c = 0; c < 4; c++) {
			for (int differs = 0; differs < 512; differs++) {
				const int pattern = CORNER_PATTERNS.pattern[c][differs];
				rule[c][differs] = RULES[pattern & 15][pattern >> 4];
			}
		}
	}
};
constexpr CornerRules CORNER_RULES;

template <int CORNER>
void corner(const Block &p_block, uint8_t *p_out) {
	const int *m = MIRROR[CORNER];
	// Mirrored names: n1 = w[m[0]] and so on; the centre stays.
	const uint8_t *c = p_block.w[4];
	const uint8_t *n1 = p_block.w[m[0]], *n2 = p_block.w[m[1]], *n4 = p_block.w[m[3]];
	auto differ = [&](int p_a, int p_b) { return (p_block.pairs & pair_bit(m[p_a - 1], m[p_b - 1])) != 0; };
	switch (CORNER_RULES.rule[CORNER][p_block.differs]) {
		case 'a':
			blend3<2, 2, 1, 1>(p_out, c, n2, n4);
			break;
		case 'b':
			blend3<2, 2, 1, 1>(p_out, c, n1, n4);
			break;
		case 'c':
			blend3<2, 2, 1, 1>(p_out, c, n1, n2);
			break;
		case 'd':
			blend2<2, 3, 1>(p_out, c, n4);
			break;
		case 'e':
			blend2<2, 3, 1>(p_out, c, n2);
			break;
		case 'f':
			blend2<2, 3, 1>(p_out, c, n1);
			break;
		case 'g':
			if (differ(2, 4)) {
				memcpy(p_out, c, 4);
			} else {
				blend3<2, 2, 1, 1>(p_out, c, n2, n4);
			}
			break;
		case 'h':
			if (differ(2, 4)) {
				blend2<2, 3, 1>(p_out, c, n1);
			} else {
				blend3<3, 6, 1, 1>(p_out, c, n2, n4);
			}
			break;
		case 'i':
			if (differ(2, 4)) {
				memcpy(p_out, c, 4);
			} else {
				blend3<4, 14, 1, 1>(p_out, c, n2, n4);
			}
			break;
		case 'j':
			if (differ(2, 4)) {
				memcpy(p_out, c, 4);
			} else {
				blend3<3, 2, 3, 3>(p_out, c, n2, n4);
			}
			break;
		case 'k':
			if (differ(2, 6)) {
				blend2<2, 3, 1>(p_out, c, n4);
			} else {
				blend3<3, 5, 2, 1>(p_out, c, n2, n4);
			}
			break;
		case 'l':
			if (differ(4, 8)) {
				blend2<2, 3, 1>(p_out, c, n2);
			} else {
				blend3<3, 5, 2, 1>(p_out, c, n4, n2);
			}
			break;
		case 'm':
			if (differ(2, 4)) {
				blend2<2, 3, 1>(p_out, c, n1);
			} else {
				blend3<3, 2, 3, 3>(p_out, c, n2, n4);
			}
			break;
		default: // 'n'
			if (differ(2, 4)) {
				blend2<2, 3, 1>(p_out, c, n1);
			} else {
				blend3<2, 2, 1, 1>(p_out, c, n2, n4);
			}
			break;
	}
}

} // namespace

bool hq2x_differ(const uint8_t *p_a, const uint8_t *p_b) {
	return yuv_differ(yuv_of(p_a), yuv_of(p_b));
}

namespace {

// Bits of a pixel against its neighbours to the east, south, south-east and south-west:
// each pair of adjacent pixels is compared once, whichever blocks see it. The low four
// say the pair differs, the high four that its bytes are the same.
enum Direction {
	EAST = 1,
	SOUTH = 2,
	SOUTH_EAST = 4,
	SOUTH_WEST = 8,
	SAME_EAST = 16,
	SAME_SOUTH = 32,
	SAME_SOUTH_EAST = 64,
	SAME_SOUTH_WEST = 128,
};

// Two pixels differ if their bytes do and their values are far enough apart.
bool pixels_differ(const uint8_t *p_src, const Yuv *p_values, size_t p_a, size_t p_b) {
	return memcmp(p_src + p_a * 4, p_src + p_b * 4, 4) != 0 && yuv_differ(p_values[p_a], p_values[p_b]);
}

// The direction bits of the pair: SAME_… (p_same) for equal bytes, else the difference bit.
int compare_pair(const uint8_t *p_src, const Yuv *p_values, size_t p_a, size_t p_b, int p_differ, int p_same) {
	if (memcmp(p_src + p_a * 4, p_src + p_b * 4, 4) == 0) {
		return p_same;
	}
	return yuv_differ(p_values[p_a], p_values[p_b]) ? p_differ : 0;
}

// Inside a flat area every rule blends the centre with copies of itself: the four new
// pixels are the centre, as the blends would give.
void flat(const uint8_t *p_centre, uint8_t *p_top, uint8_t *p_bottom) {
	memcpy(p_top, p_centre, 4);
	memcpy(p_top + 4, p_centre, 4);
	memcpy(p_bottom, p_centre, 4);
	memcpy(p_bottom + 4, p_centre, 4);
}

} // namespace

bool hq2x_resize(const uint8_t *p_src, uint32_t p_width, uint32_t p_height, uint8_t *p_dst) {
	const size_t width = p_width;
	const size_t stride = width * 4;
	const size_t out_stride = stride * 2;
	const size_t count = width * p_height;
	// The values of every pixel, once, and the comparisons of every adjacent pair, once.
	std::unique_ptr<Yuv[]> values(new (std::nothrow) Yuv[count]);
	std::unique_ptr<uint8_t[]> directions(new (std::nothrow) uint8_t[count]);
	if (!values || !directions) {
		return false;
	}
	for (size_t i = 0; i < count; i++) {
		// Drawn pictures come in runs of one colour.
		values[i] = (i > 0 && memcmp(p_src + i * 4, p_src + i * 4 - 4, 4) == 0) ? values[i - 1] : yuv_of(p_src + i * 4);
	}
	for (uint32_t y = 0; y < p_height; y++) {
		for (uint32_t x = 0; x < p_width; x++) {
			const size_t i = size_t(y) * width + x;
			int bits = 0;
			if (x + 1 < p_width) {
				bits |= compare_pair(p_src, values.get(), i, i + 1, EAST, SAME_EAST);
			}
			if (y + 1 < p_height) {
				bits |= compare_pair(p_src, values.get(), i, i + width, SOUTH, SAME_SOUTH);
				if (x + 1 < p_width) {
					bits |= compare_pair(p_src, values.get(), i, i + width + 1, SOUTH_EAST, SAME_SOUTH_EAST);
				}
				if (x > 0) {
					bits |= compare_pair(p_src, values.get(), i, i + width - 1, SOUTH_WEST, SAME_SOUTH_WEST);
				}
			}
			directions[i] = uint8_t(bits);
		}
	}
	const uint8_t *dir = directions.get();

	for (uint32_t y = 0; y < p_height; y++) {
		// Outside the picture the nearest row or column stands in.
		const size_t row_index[3] = {
			size_t(y > 0 ? y - 1 : y) * width,
			size_t(y) * width,
			size_t(y + 1 < p_height ? y + 1 : y) * width,
		};
		const uint8_t *rows[3] = { p_src + row_index[0] * 4, p_src + row_index[1] * 4, p_src + row_index[2] * 4 };
		const bool inner_row = y > 0 && y + 1 < p_height;
		uint8_t *out_top = p_dst + size_t(y) * 2 * out_stride;
		uint8_t *out_bottom = out_top + out_stride;
		for (uint32_t x = 0; x < p_width; x++) {
			const size_t columns[3] = {
				size_t(x > 0 ? x - 1 : x),
				size_t(x),
				size_t(x + 1 < p_width ? x + 1 : x),
			};
			Block block;
			const uint8_t *centre = rows[1] + columns[1] * 4;
			if (inner_row && x > 0 && x + 1 < p_width) {
				// Every neighbour is a pixel of its own: read the comparisons made above.
				const size_t c = row_index[1] + x, n = c - width, w = c - 1, e = c + 1;
				const int dc = dir[c], dn = dir[n], dw = dir[w], dnw = dir[n - 1], dne = dir[n + 1];
				const int same = SAME_EAST | SAME_SOUTH | SAME_SOUTH_EAST | SAME_SOUTH_WEST;
				if ((dc & same) == same && (dn & SAME_SOUTH) && (dnw & SAME_SOUTH_EAST) && (dne & SAME_SOUTH_WEST) && (dw & SAME_EAST)) {
					flat(centre, out_top + size_t(x) * 8, out_bottom + size_t(x) * 8);
					continue;
				}
				for (int k = 0; k < 9; k++) {
					block.w[k] = rows[k / 3] + columns[k % 3] * 4;
				}
				block.differs = ((dnw & SOUTH_EAST) ? 1 << 0 : 0) | ((dn & SOUTH) ? 1 << 1 : 0) |
						((dne & SOUTH_WEST) ? 1 << 2 : 0) | ((dw & EAST) ? 1 << 3 : 0) | ((dc & EAST) ? 1 << 5 : 0) |
						((dc & SOUTH_WEST) ? 1 << 6 : 0) | ((dc & SOUTH) ? 1 << 7 : 0) | ((dc & SOUTH_EAST) ? 1 << 8 : 0);
				block.pairs = ((dn & SOUTH_WEST) ? pair_bit(1, 3) : 0) | ((dn & SOUTH_EAST) ? pair_bit(1, 5) : 0) |
						((dw & SOUTH_EAST) ? pair_bit(3, 7) : 0) | ((dir[e] & SOUTH_WEST) ? pair_bit(5, 7) : 0);
			} else {
				// On the border a neighbour may be the centre or another neighbour over again.
				bool all_same = true;
				for (int k = 0; k < 9; k++) {
					block.w[k] = rows[k / 3] + columns[k % 3] * 4;
					all_same = all_same && memcmp(block.w[k], centre, 4) == 0;
				}
				if (all_same) {
					flat(centre, out_top + size_t(x) * 8, out_bottom + size_t(x) * 8);
					continue;
				}
				size_t index[9];
				for (int k = 0; k < 9; k++) {
					index[k] = row_index[k / 3] + columns[k % 3];
				}
				for (int k = 0; k < 9; k++) {
					if (k != 4 && pixels_differ(p_src, values.get(), index[4], index[k])) {
						block.differs |= 1 << k;
					}
				}
				const int pair_ends[4][2] = { { 1, 3 }, { 1, 5 }, { 3, 7 }, { 5, 7 } };
				for (const auto &ends : pair_ends) {
					if (pixels_differ(p_src, values.get(), index[ends[0]], index[ends[1]])) {
						block.pairs |= pair_bit(ends[0], ends[1]);
					}
				}
			}
			corner<0>(block, out_top + size_t(x) * 8);
			corner<1>(block, out_top + size_t(x) * 8 + 4);
			corner<2>(block, out_bottom + size_t(x) * 8);
			corner<3>(block, out_bottom + size_t(x) * 8 + 4);
		}
	}
	return true;
}
