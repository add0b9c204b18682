#include "support/hq2x.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Largest differences of Y, U, V and alpha that still count as the same colour.
constexpr int LIMIT_Y = 48, LIMIT_U = 7, LIMIT_V = 6, LIMIT_A = 80;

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
constexpr int RULE_COUNT = 14; // 'a' to 'n'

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

// Bit of each neighbourhood index in a block's set of neighbours that differ from the
// centre; the centre has none.
constexpr int NEIGHBOUR_BIT[9] = { 0, 1, 2, 3, -1, 4, 5, 6, 7 };

// Edge neighbours that meet at a corner of the block: N and W, N and E, W and S, E and S.
// These are the only pairs of neighbours the rules compare with each other.
constexpr int pair_bit(int p_a, int p_b) {
	return (p_a == 1 || p_b == 1) ? ((p_a == 3 || p_b == 3) ? 1 : 2) : ((p_a == 3 || p_b == 3) ? 4 : 8);
}

// One new pixel: (W5 × centre + WA × a + WB × b) / 2^SHIFT per byte, rounded down, with
// W5 + WA + WB = 2^SHIFT. Every rule's weights are kept over 16, the largest 2^SHIFT: the
// quotient is the same, and it is centre + (wa × (a − centre) + wb × (b − centre)) / 16.
struct Blend {
	uint8_t a = 4, b = 4; // neighbourhood indices; the centre when unused
	uint16_t wa = 0, wb = 0; // over 16
};

constexpr Blend blend_of(int p_a, int p_wa, int p_b, int p_wb) {
	Blend out;
	out.a = uint8_t(p_a);
	out.wa = uint16_t(p_wa);
	out.b = uint8_t(p_b);
	out.wb = uint16_t(p_wb);
	return out;
}

// The new pixel of rule p_rule at the top-left corner, in mirrored names (n1 … n9 as
// neighbourhood indices through p_m), given whether the pair the rule asks about differs.
constexpr Blend rule_blend(char p_rule, const int *p_m, int p_pairs) {
	const int n1 = p_m[0], n2 = p_m[1], n4 = p_m[3];
	auto differ = [&](int p_a, int p_b) { return (p_pairs & pair_bit(p_m[p_a - 1], p_m[p_b - 1])) != 0; };
	const Blend copy;
	switch (p_rule) {
		case 'a':
			return blend_of(n2, 4, n4, 4);
		case 'b':
			return blend_of(n1, 4, n4, 4);
		case 'c':
			return blend_of(n1, 4, n2, 4);
		case 'd':
			return blend_of(n4, 4, 4, 0);
		case 'e':
			return blend_of(n2, 4, 4, 0);
		case 'f':
			return blend_of(n1, 4, 4, 0);
		case 'g':
			return differ(2, 4) ? copy : blend_of(n2, 4, n4, 4);
		case 'h':
			return differ(2, 4) ? blend_of(n1, 4, 4, 0) : blend_of(n2, 2, n4, 2);
		case 'i':
			return differ(2, 4) ? copy : blend_of(n2, 1, n4, 1);
		case 'j':
			return differ(2, 4) ? copy : blend_of(n2, 6, n4, 6);
		case 'k':
			return differ(2, 6) ? blend_of(n4, 4, 4, 0) : blend_of(n2, 4, n4, 2);
		case 'l':
			return differ(4, 8) ? blend_of(n2, 4, 4, 0) : blend_of(n4, 4, n2, 2);
		case 'm':
			return differ(2, 4) ? blend_of(n1, 4, 4, 0) : blend_of(n2, 6, n4, 6);
		default: // 'n'
			return differ(2, 4) ? blend_of(n1, 4, 4, 0) : blend_of(n2, 4, n4, 4);
	}
}

// For each corner and set of differing neighbours (NEIGHBOUR_BIT), the rule's row in
// `blend`; there, for each set of differing pairs (pair_bit), the corner's new pixel.
struct CornerTables {
	uint8_t rule[4][256] = {};
	Blend blend[4 * RULE_COUNT][16] = {};
	constexpr CornerTables() {
		for (int c = 0; c < 4; c++) {
			for (int differs = 0; differs < 256; differs++) {
				int pattern = 0;
				for (int k = 0; k < 9; k++) {
					if (k != 4 && (differs & (1 << NEIGHBOUR_BIT[MIRROR[c][k]]))) {
						pattern |= 1 << PATTERN_BIT[k];
					}
				}
				rule[c][differs] = uint8_t(c * RULE_COUNT + (RULES[pattern & 15][pattern >> 4] - 'a'));
			}
			for (int r = 0; r < RULE_COUNT; r++) {
				for (int pairs = 0; pairs < 16; pairs++) {
					blend[c * RULE_COUNT + r][pairs] = rule_blend(char('a' + r), MIRROR[c], pairs);
				}
			}
		}
	}
};
constexpr CornerTables CORNERS;

// The same new pixels as weights of the corner's n1, n2 and n4 (mirrored names), each
// over the four bytes of the pixel: the centre's weight is what is left of 16.
struct LaneWeights {
	int16_t n1[4] = {}, n2[4] = {}, n4[4] = {};
};
struct CornerLanes {
	LaneWeights lanes[4 * RULE_COUNT][16] = {};
	constexpr CornerLanes() {
		for (int c = 0; c < 4; c++) {
			for (int r = 0; r < RULE_COUNT; r++) {
				for (int pairs = 0; pairs < 16; pairs++) {
					const Blend &b = CORNERS.blend[c * RULE_COUNT + r][pairs];
					int w[9] = {};
					w[b.a] += b.wa;
					w[b.b] += b.wb;
					LaneWeights &l = lanes[c * RULE_COUNT + r][pairs];
					for (int k = 0; k < 4; k++) {
						l.n1[k] = int16_t(w[MIRROR[c][0]]);
						l.n2[k] = int16_t(w[MIRROR[c][1]]);
						l.n4[k] = int16_t(w[MIRROR[c][3]]);
					}
				}
			}
		}
	}
};
constexpr CornerLanes LANES;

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

// Working rows are indexed by column + 1: index 0 stands for the column left of the
// picture and index width + 1 for the one right of it, each the nearest pixel over again,
// as are the elements past them, which let whole vectors be read at the ends, and the one
// guard element before index 0.
constexpr size_t GUARD = 2;

// One row of the picture with its values, worked out once however often it is compared.
struct Row {
	uint32_t *pixels = nullptr;
	int16_t *y = nullptr, *u = nullptr, *v = nullptr, *a = nullptr;
	int64_t source = -1; // the first picture row of the run of equal rows it holds
};

// The values of recently seen colours: a picture has few, and every row is made of them.
struct Colours {
	// Zero bytes give zero values, so the cleared table already holds the right values
	// for every key it has.
	uint32_t keys[64] = {};
	int16_t values[64][4] = {};

	const int16_t *find(uint32_t p_pixel) {
		const uint32_t slot = (p_pixel * 2654435761u) >> 26;
		if (keys[slot] != p_pixel) {
			uint8_t bytes[4];
			memcpy(bytes, &p_pixel, 4);
			int y, u, v;
			yuv(bytes, y, u, v);
			keys[slot] = p_pixel;
			values[slot][0] = int16_t(y);
			values[slot][1] = int16_t(u);
			values[slot][2] = int16_t(v);
			values[slot][3] = int16_t(bytes[3]);
		}
		return values[slot];
	}
};

struct Window {
	// Blocks are worked out 16 at a time, from index 1; they read direction bits from
	// index 0 to blocks + 1, which are worked out 8 at a time and read values one index
	// further on both sides.
	size_t blocks = 0, directions_length = 0, length = 0; // length: elements of a row, guard included
	std::unique_ptr<uint8_t[]> memory;
	Row rows[3];
	uint8_t *directions[2] = {}; // rows above and below the centre row
	uint8_t *differs = nullptr, *pairs = nullptr;
	uint32_t *flat = nullptr; // a bit a block, 32 to a word
	Colours colours;

	bool allocate(uint32_t p_width) {
		blocks = (size_t(p_width) + 15) & ~size_t(15);
		directions_length = blocks + 8;
		length = GUARD + directions_length + 1 + 40; // and spare elements for whole vectors
		length = (length + 15) & ~size_t(15); // every array aligned as the first
		// Three rows of pixels and values, two of direction bits, one each of neighbour
		// and pair bits, and the bits of flat blocks.
		const size_t per_row = 3 * (4 + 4 * 2) + 2 + 2 + 1;
		if (length > SIZE_MAX / per_row - 64) {
			return false;
		}
		memory.reset(new (std::nothrow) uint8_t[length * per_row + 64]);
		if (!memory) {
			return false;
		}
		uint8_t *at = memory.get() + ((16 - reinterpret_cast<uintptr_t>(memory.get()) % 16) % 16);
		auto take = [&](size_t p_bytes) {
			uint8_t *out = at;
			at += p_bytes * length;
			return out;
		};
		for (Row &row : rows) {
			row.pixels = reinterpret_cast<uint32_t *>(take(4)) + GUARD;
			row.y = reinterpret_cast<int16_t *>(take(2)) + GUARD;
			row.u = reinterpret_cast<int16_t *>(take(2)) + GUARD;
			row.v = reinterpret_cast<int16_t *>(take(2)) + GUARD;
			row.a = reinterpret_cast<int16_t *>(take(2)) + GUARD;
		}
		for (uint8_t *&d : directions) {
			d = take(1) + GUARD;
		}
		differs = take(1) + GUARD;
		pairs = take(1) + GUARD;
		flat = reinterpret_cast<uint32_t *>(take(1));
		return true;
	}
};

// Fills p_row with picture row p_y and the values of its pixels, from index −1 to
// p_end − 1, a run of one colour at a time.
void load_row(Row &p_row, Colours &p_colours, const uint8_t *p_src, uint32_t p_width, uint32_t p_y, ptrdiff_t p_end, int64_t p_source) {
	uint32_t *px = p_row.pixels;
	memcpy(px + 1, p_src + size_t(p_y) * p_width * 4, size_t(p_width) * 4);
	const ptrdiff_t first = -1;
	px[-2] = px[-1] = px[0] = px[1];
	for (ptrdiff_t i = ptrdiff_t(p_width) + 1; i < p_end + 32; i++) {
		px[i] = px[p_width];
	}
	ptrdiff_t run = first;
	const int16_t *value = p_colours.find(px[first]);
	auto fill = [&](ptrdiff_t p_to) {
		// Whole vectors: what runs past p_to is written over by the next run, or lies in
		// the spare elements at the end.
#if defined(__SSE2__)
		const __m128i y = _mm_set1_epi16(value[0]), u = _mm_set1_epi16(value[1]), v = _mm_set1_epi16(value[2]), a = _mm_set1_epi16(value[3]);
		for (ptrdiff_t i = run; i < p_to; i += 8) {
			_mm_storeu_si128(reinterpret_cast<__m128i *>(p_row.y + i), y);
			_mm_storeu_si128(reinterpret_cast<__m128i *>(p_row.u + i), u);
			_mm_storeu_si128(reinterpret_cast<__m128i *>(p_row.v + i), v);
			_mm_storeu_si128(reinterpret_cast<__m128i *>(p_row.a + i), a);
		}
#else
		for (ptrdiff_t i = run; i < p_to; i++) {
			p_row.y[i] = value[0];
			p_row.u[i] = value[1];
			p_row.v[i] = value[2];
			p_row.a[i] = value[3];
		}
#endif
	};
	for (ptrdiff_t base = first; base < p_end; base += 32) {
		// A bit for each pixel that is not the one before it.
		uint32_t changes = 0;
#if defined(__SSE2__)
		for (int q = 0; q < 8; q++) {
			const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i *>(px + base + 4 * q));
			const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i *>(px + base + 4 * q - 1));
			const uint32_t same = uint32_t(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(here, before))));
			changes |= (~same & 15u) << (4 * q);
		}
#else
		for (int q = 0; q < 32; q++) {
			changes |= px[base + q] != px[base + q - 1] ? 1u << q : 0u;
		}
#endif
		if (base == first) {
			changes &= ~1u;
		}
		if (p_end - base < 32) {
			changes &= (1u << (p_end - base)) - 1;
		}
		while (changes) {
			const ptrdiff_t i = base + __builtin_ctz(changes);
			changes &= changes - 1;
			fill(i);
			run = i;
			value = p_colours.find(px[i]);
		}
	}
	fill(p_end);
	p_row.source = p_source;
}

#if !defined(__SSE2__)
bool values_differ(const Row &p_a, ptrdiff_t p_i, const Row &p_b, ptrdiff_t p_j) {
	return std::abs(p_a.y[p_i] - p_b.y[p_j]) > LIMIT_Y || std::abs(p_a.u[p_i] - p_b.u[p_j]) > LIMIT_U ||
			std::abs(p_a.v[p_i] - p_b.v[p_j]) > LIMIT_V || std::abs(p_a.a[p_i] - p_b.a[p_j]) > LIMIT_A;
}

int compare(const Row &p_a, ptrdiff_t p_i, const Row &p_b, ptrdiff_t p_j, int p_differ, int p_same) {
	if (p_a.pixels[p_i] == p_b.pixels[p_j]) {
		return p_same;
	}
	return values_differ(p_a, p_i, p_b, p_j) ? p_differ : 0;
}
#endif

#if defined(__SSE2__)
// Lanes (16 bits) whose values differ by more than p_limit: with the difference moved up
// by the limit, exactly those lie above twice the limit as unsigned numbers.
inline __m128i beyond(__m128i p_a, __m128i p_b, __m128i p_limit, __m128i p_twice) {
	return _mm_subs_epu16(_mm_add_epi16(_mm_sub_epi16(p_a, p_b), p_limit), p_twice);
}

// Lanes that differ in any of Y, U, V or alpha: all ones, else zero.
inline __m128i lanes_differ(const Row &p_a, ptrdiff_t p_i, const Row &p_b, ptrdiff_t p_j) {
	auto at = [](const int16_t *p, ptrdiff_t i) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i)); };
	const __m128i any = _mm_or_si128(
			_mm_or_si128(beyond(at(p_a.y, p_i), at(p_b.y, p_j), _mm_set1_epi16(LIMIT_Y), _mm_set1_epi16(2 * LIMIT_Y)),
					beyond(at(p_a.u, p_i), at(p_b.u, p_j), _mm_set1_epi16(LIMIT_U), _mm_set1_epi16(2 * LIMIT_U))),
			_mm_or_si128(beyond(at(p_a.v, p_i), at(p_b.v, p_j), _mm_set1_epi16(LIMIT_V), _mm_set1_epi16(2 * LIMIT_V)),
					beyond(at(p_a.a, p_i), at(p_b.a, p_j), _mm_set1_epi16(LIMIT_A), _mm_set1_epi16(2 * LIMIT_A))));
	return _mm_xor_si128(_mm_cmpeq_epi16(any, _mm_setzero_si128()), _mm_set1_epi32(-1));
}

// Lanes (16 bits) whose pixels have the same bytes.
inline __m128i lanes_same(const Row &p_a, ptrdiff_t p_i, const Row &p_b, ptrdiff_t p_j) {
	auto at = [](const uint32_t *p, ptrdiff_t i) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i)); };
	const __m128i low = _mm_cmpeq_epi32(at(p_a.pixels, p_i), at(p_b.pixels, p_j));
	const __m128i high = _mm_cmpeq_epi32(at(p_a.pixels, p_i + 4), at(p_b.pixels, p_j + 4));
	return _mm_packs_epi32(low, high);
}
#endif

// Direction bits of every pixel of p_top against p_bottom, the row below it, and its
// east neighbour, for indices 0 to p_count − 1 (p_count a multiple of 16).
void compare_rows(const Row &p_top, const Row &p_bottom, uint8_t *p_out, size_t p_count) {
#if defined(__SSE2__)
	for (size_t k = 0; k < p_count; k += 8) {
		const ptrdiff_t i = ptrdiff_t(k);
		auto bit = [](__m128i p_mask, int p_bit) { return _mm_and_si128(p_mask, _mm_set1_epi16(int16_t(p_bit))); };
		__m128i bits = _mm_or_si128(_mm_or_si128(bit(lanes_differ(p_top, i, p_top, i + 1), EAST), bit(lanes_differ(p_top, i, p_bottom, i), SOUTH)),
				_mm_or_si128(bit(lanes_differ(p_top, i, p_bottom, i + 1), SOUTH_EAST), bit(lanes_differ(p_top, i, p_bottom, i - 1), SOUTH_WEST)));
		bits = _mm_or_si128(bits, _mm_or_si128(_mm_or_si128(bit(lanes_same(p_top, i, p_top, i + 1), SAME_EAST), bit(lanes_same(p_top, i, p_bottom, i), SAME_SOUTH)), _mm_or_si128(bit(lanes_same(p_top, i, p_bottom, i + 1), SAME_SOUTH_EAST), bit(lanes_same(p_top, i, p_bottom, i - 1), SAME_SOUTH_WEST))));
		_mm_storel_epi64(reinterpret_cast<__m128i *>(p_out + k), _mm_packus_epi16(bits, bits));
	}
#else
	for (size_t k = 0; k < p_count; k++) {
		const ptrdiff_t i = ptrdiff_t(k);
		p_out[k] = uint8_t(compare(p_top, i, p_top, i + 1, EAST, SAME_EAST) | compare(p_top, i, p_bottom, i, SOUTH, SAME_SOUTH) |
				compare(p_top, i, p_bottom, i + 1, SOUTH_EAST, SAME_SOUTH_EAST) | compare(p_top, i, p_bottom, i - 1, SOUTH_WEST, SAME_SOUTH_WEST));
	}
#endif
}

// For the centre row between direction rows p_north (its row above against it) and
// p_centre (it against its row below): the neighbours that differ from each pixel
// (NEIGHBOUR_BIT), the pairs of edge neighbours that differ (pair_bit), and a bit per
// pixel, set where all eight neighbours have its bytes, in p_flat. Indices 1 to p_count.
void block_bits(const uint8_t *p_north, const uint8_t *p_centre, uint8_t *p_differs, uint8_t *p_pairs, uint32_t *p_flat, size_t p_count) {
#if defined(__SSE2__)
	for (size_t k = 0; k < p_count; k += 16) {
		const size_t i = k + 1;
		auto at = [](const uint8_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); };
		const __m128i nw = at(p_north + i - 1), n = at(p_north + i), ne = at(p_north + i + 1);
		const __m128i w = at(p_centre + i - 1), c = at(p_centre + i), e = at(p_centre + i + 1);
		// A byte's bit p_from, moved to bit p_to: masked alone first, it cannot cross into
		// the next byte of the 16-bit lane it is shifted in.
		auto move = [](__m128i p_v, int p_from, int p_to) {
			const __m128i one = _mm_and_si128(p_v, _mm_set1_epi8(char(1 << p_from)));
			if (p_to > p_from) {
				return _mm_slli_epi16(one, p_to - p_from);
			}
			if (p_to < p_from) {
				return _mm_srli_epi16(one, p_from - p_to);
			}
			return one;
		};
		const __m128i differs = _mm_or_si128(
				_mm_or_si128(_mm_or_si128(move(nw, 2, 0), move(n, 1, 1)), _mm_or_si128(move(ne, 3, 2), move(w, 0, 3))),
				_mm_or_si128(_mm_or_si128(move(c, 0, 4), move(c, 3, 5)), _mm_or_si128(move(c, 1, 6), move(c, 2, 7))));
		const __m128i pairs = _mm_or_si128(_mm_or_si128(move(n, 3, 0), move(n, 2, 1)), _mm_or_si128(move(w, 2, 2), move(e, 3, 3)));
		_mm_storeu_si128(reinterpret_cast<__m128i *>(p_differs + i), differs);
		_mm_storeu_si128(reinterpret_cast<__m128i *>(p_pairs + i), pairs);
		const __m128i around = _mm_or_si128(_mm_or_si128(_mm_and_si128(w, _mm_set1_epi8(SAME_EAST)), _mm_and_si128(n, _mm_set1_epi8(SAME_SOUTH))),
				_mm_or_si128(_mm_and_si128(nw, _mm_set1_epi8(char(SAME_SOUTH_EAST))), _mm_and_si128(ne, _mm_set1_epi8(char(SAME_SOUTH_WEST)))));
		const __m128i flat = _mm_cmpeq_epi8(_mm_and_si128(c, around), _mm_set1_epi8(char(0xf0)));
		const uint32_t mask = uint32_t(_mm_movemask_epi8(flat));
		p_flat[k / 32] = (k % 32 == 0) ? mask : (p_flat[k / 32] | mask << 16);
	}
#else
	for (size_t k = 0; k < p_count; k++) {
		const size_t i = k + 1;
		const int nw = p_north[i - 1], n = p_north[i], ne = p_north[i + 1];
		const int w = p_centre[i - 1], c = p_centre[i], e = p_centre[i + 1];
		p_differs[i] = uint8_t(((nw & SOUTH_EAST) ? 1 : 0) | ((n & SOUTH) ? 2 : 0) | ((ne & SOUTH_WEST) ? 4 : 0) | ((w & EAST) ? 8 : 0) |
				((c & EAST) ? 16 : 0) | ((c & SOUTH_WEST) ? 32 : 0) | ((c & SOUTH) ? 64 : 0) | ((c & SOUTH_EAST) ? 128 : 0));
		p_pairs[i] = uint8_t(((n & SOUTH_WEST) ? 1 : 0) | ((n & SOUTH_EAST) ? 2 : 0) | ((w & SOUTH_EAST) ? 4 : 0) | ((e & SOUTH_WEST) ? 8 : 0));
		const int around = (w & SAME_EAST) | (n & SAME_SOUTH) | (nw & SAME_SOUTH_EAST) | (ne & SAME_SOUTH_WEST);
		const uint32_t bit = (c & around) == 0xf0 ? 1u << (k % 32) : 0u;
		p_flat[k / 32] = (k % 32 == 0) ? bit : (p_flat[k / 32] | bit);
	}
#endif
}

// Every pixel of the row as a 2×2 block of itself, as a flat neighbourhood gives.
void double_row(const uint32_t *p_pixels, uint32_t p_width, uint8_t *p_top, uint8_t *p_bottom) {
	uint32_t x = 0;
#if defined(__SSE2__)
	for (; x + 4 <= p_width; x += 4) {
		const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p_pixels + x));
		const __m128i left = _mm_unpacklo_epi32(v, v), right = _mm_unpackhi_epi32(v, v);
		_mm_storeu_si128(reinterpret_cast<__m128i *>(p_top + size_t(x) * 8), left);
		_mm_storeu_si128(reinterpret_cast<__m128i *>(p_top + size_t(x) * 8 + 16), right);
		_mm_storeu_si128(reinterpret_cast<__m128i *>(p_bottom + size_t(x) * 8), left);
		_mm_storeu_si128(reinterpret_cast<__m128i *>(p_bottom + size_t(x) * 8 + 16), right);
	}
#endif
	for (; x < p_width; x++) {
		memcpy(p_top + size_t(x) * 8, p_pixels + x, 4);
		memcpy(p_top + size_t(x) * 8 + 4, p_pixels + x, 4);
		memcpy(p_bottom + size_t(x) * 8, p_pixels + x, 4);
		memcpy(p_bottom + size_t(x) * 8 + 4, p_pixels + x, 4);
	}
}

// The four new pixels of the block at index p_i whose neighbourhood is not flat.
void blend_block(const uint32_t *const *p_neighbours, size_t p_i, int p_differs, int p_pairs, uint8_t *p_top, uint8_t *p_bottom) {
#if defined(__SSE2__)
	const LaneWeights *l[4];
	for (int c = 0; c < 4; c++) {
		l[c] = &LANES.lanes[CORNERS.rule[c][p_differs]][p_pairs];
	}
	const __m128 top = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p_neighbours[0] + p_i)));
	const __m128i mid = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p_neighbours[3] + p_i));
	const __m128 bottom = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p_neighbours[6] + p_i)));
	// Each corner's n1, n2 and n4 side by side: corners top left, top right, bottom left,
	// bottom right.
	const __m128i n1 = _mm_castps_si128(_mm_shuffle_ps(top, bottom, _MM_SHUFFLE(2, 0, 2, 0)));
	const __m128i n2 = _mm_castps_si128(_mm_shuffle_ps(top, bottom, _MM_SHUFFLE(1, 1, 1, 1)));
	const __m128i n4 = _mm_shuffle_epi32(mid, _MM_SHUFFLE(2, 0, 2, 0));
	const __m128i zero = _mm_setzero_si128();
	const __m128i c16 = _mm_unpacklo_epi8(_mm_shuffle_epi32(mid, _MM_SHUFFLE(1, 1, 1, 1)), zero);
	auto weights = [](const int16_t *p_first, const int16_t *p_second) {
		return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p_first)), _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p_second)));
	};
	const __m128i lo = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_sub_epi16(_mm_unpacklo_epi8(n1, zero), c16), weights(l[0]->n1, l[1]->n1)),
												   _mm_mullo_epi16(_mm_sub_epi16(_mm_unpacklo_epi8(n2, zero), c16), weights(l[0]->n2, l[1]->n2))),
			_mm_mullo_epi16(_mm_sub_epi16(_mm_unpacklo_epi8(n4, zero), c16), weights(l[0]->n4, l[1]->n4)));
	const __m128i hi = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_sub_epi16(_mm_unpackhi_epi8(n1, zero), c16), weights(l[2]->n1, l[3]->n1)),
												   _mm_mullo_epi16(_mm_sub_epi16(_mm_unpackhi_epi8(n2, zero), c16), weights(l[2]->n2, l[3]->n2))),
			_mm_mullo_epi16(_mm_sub_epi16(_mm_unpackhi_epi8(n4, zero), c16), weights(l[2]->n4, l[3]->n4)));
	// The sums lie within ±16 · 255; the shift rounds down.
	const __m128i out = _mm_packus_epi16(_mm_add_epi16(_mm_srai_epi16(lo, 4), c16), _mm_add_epi16(_mm_srai_epi16(hi, 4), c16));
	_mm_storel_epi64(reinterpret_cast<__m128i *>(p_top), out);
	_mm_storel_epi64(reinterpret_cast<__m128i *>(p_bottom), _mm_srli_si128(out, 8));
#else
	const Blend *b[4];
	for (int c = 0; c < 4; c++) {
		b[c] = &CORNERS.blend[CORNERS.rule[c][p_differs]][p_pairs];
	}
	const uint32_t centre = p_neighbours[4][p_i];
	uint8_t c[4];
	memcpy(c, &centre, 4);
	uint8_t *outs[4] = { p_top, p_top + 4, p_bottom, p_bottom + 4 };
	for (int k = 0; k < 4; k++) {
		uint8_t pa[4], pb[4];
		memcpy(pa, &p_neighbours[b[k]->a][p_i], 4);
		memcpy(pb, &p_neighbours[b[k]->b][p_i], 4);
		const int wa = b[k]->wa, wb = b[k]->wb, wc = 16 - wa - wb;
		for (int ch = 0; ch < 4; ch++) {
			outs[k][ch] = uint8_t((wc * c[ch] + wa * pa[ch] + wb * pb[ch]) >> 4);
		}
	}
#endif
}

} // namespace

bool hq2x_differ(const uint8_t *p_a, const uint8_t *p_b) {
	int ya, ua, va, yb, ub, vb;
	yuv(p_a, ya, ua, va);
	yuv(p_b, yb, ub, vb);
	return std::abs(ya - yb) > LIMIT_Y || std::abs(ua - ub) > LIMIT_U || std::abs(va - vb) > LIMIT_V || std::abs(int(p_a[3]) - int(p_b[3])) > LIMIT_A;
}

bool hq2x_resize(const uint8_t *p_src, uint32_t p_width, uint32_t p_height, uint8_t *p_dst) {
	// An output that could not be addressed cannot have been given.
	if (uint64_t(p_width) * p_height > SIZE_MAX / 16) {
		return false;
	}
	if (p_width == 0 || p_height == 0) {
		return true;
	}
	Window window;
	if (!window.allocate(p_width)) {
		return false;
	}
	const size_t stride = size_t(p_width) * 4;
	const size_t out_stride = stride * 2;
	const size_t block_count = window.blocks;
	const size_t direction_count = window.directions_length;

	// The first row of each run of equal rows: equal rows give equal values and bits, and
	// three rows the same as the three before give the same new rows.
	auto run_start = [&](int64_t p_y, int64_t p_known_row, int64_t p_known_start) -> int64_t {
		const int64_t y = p_y < 0 ? 0 : (p_y >= int64_t(p_height) ? int64_t(p_height) - 1 : p_y);
		if (y == p_known_row) {
			return p_known_start;
		}
		// Only ever asked for the row after the known one.
		if (memcmp(p_src + size_t(y) * stride, p_src + size_t(p_known_row) * stride, stride) == 0) {
			return p_known_start;
		}
		return y;
	};

	// The window: picture rows y − 1, y and y + 1 (the nearest row standing in outside),
	// as runs; a run shared by two of them is held once.
	Row *window_rows[3];
	auto row_for = [&](int64_t p_start, uint32_t p_y, Row *p_keep_a, Row *p_keep_b) -> Row * {
		for (Row &row : window.rows) {
			if (row.source == p_start) {
				return &row;
			}
		}
		for (Row &row : window.rows) {
			if (&row != p_keep_a && &row != p_keep_b) {
				load_row(row, window.colours, p_src, p_width, p_y, ptrdiff_t(window.directions_length) + 1, p_start);
				return &row;
			}
		}
		return nullptr; // three rows always leave one free
	};

	int64_t starts[3] = { 0, 0, 0 };
	starts[2] = p_height > 1 ? run_start(1, 0, 0) : 0;
	window_rows[0] = row_for(0, 0, nullptr, nullptr);
	window_rows[1] = window_rows[0];
	window_rows[2] = row_for(starts[2], p_height > 1 ? 1 : 0, window_rows[0], nullptr);
	uint8_t *north = window.directions[0], *centre = window.directions[1];
	compare_rows(*window_rows[0], *window_rows[1], north, direction_count);
	compare_rows(*window_rows[1], *window_rows[2], centre, direction_count);
	int64_t done_starts[3] = { -1, -1, -1 };

	for (uint32_t y = 0; y < p_height; y++) {
		uint8_t *out_top = p_dst + size_t(y) * 2 * out_stride;
		uint8_t *out_bottom = out_top + out_stride;
		if (y > 0 && starts[0] == done_starts[0] && starts[1] == done_starts[1] && starts[2] == done_starts[2]) {
			memcpy(out_top, out_top - 2 * out_stride, 2 * out_stride);
		} else {
			const uint32_t *pixels = window_rows[1]->pixels;
			double_row(pixels + 1, p_width, out_top, out_bottom);
			uint32_t *flat = window.flat;
			block_bits(north, centre, window.differs, window.pairs, flat, block_count);
			const uint32_t *neighbours[9];
			for (int k = 0; k < 9; k++) {
				neighbours[k] = window_rows[k / 3]->pixels + (k % 3) - 1;
			}
			for (size_t word = 0; word * 32 < p_width; word++) {
				uint32_t todo = ~flat[word];
				if ((word + 1) * 32 > p_width) {
					todo &= (1u << (p_width - word * 32)) - 1;
				}
				while (todo) {
					const size_t x = word * 32 + size_t(__builtin_ctz(todo));
					todo &= todo - 1;
					blend_block(neighbours, x + 1, window.differs[x + 1], window.pairs[x + 1], out_top + x * 8, out_bottom + x * 8);
				}
			}
			done_starts[0] = starts[0];
			done_starts[1] = starts[1];
			done_starts[2] = starts[2];
		}
		if (y + 1 == p_height) {
			break;
		}
		// Move the window down a row.
		const int64_t next = run_start(int64_t(y) + 2, int64_t(y) + 1, starts[2]);
		const bool same_pair = starts[1] == starts[2] && starts[2] == next;
		starts[0] = starts[1];
		starts[1] = starts[2];
		starts[2] = next;
		window_rows[0] = window_rows[1];
		window_rows[1] = window_rows[2];
		const uint32_t next_y = y + 2 < p_height ? y + 2 : p_height - 1;
		window_rows[2] = row_for(next, next_y, window_rows[0], window_rows[1]);
		uint8_t *const old_north = north;
		north = centre;
		centre = old_north;
		if (same_pair) {
			// The rows below are the rows above over again: so are their bits.
			memcpy(centre, north, direction_count);
		} else {
			compare_rows(*window_rows[1], *window_rows[2], centre, direction_count);
		}
	}
	return true;
}
