/*
 * Decodes baseline and progressive Huffman-coded JPEG into lines of grey bytes or RGBA pixels. The
 * constructor reads up to the frame header, begin_decoding() makes the buffers and opens the first
 * scan, and each decode() call then yields one line. A plain sequential picture is entropy-decoded
 * one MCU row at a time; a progressive one, or one whose components come in separate scans, is
 * first gathered whole into coefficient buffers. Both ways then pass through transform_mcu() into
 * sample_buf, from which produce_line() converts. Errors leave through stop_decoding(), which
 * jumps to the latest setjmp, so every entry point must set its own.
 */
#include "support/jpgd/jpgd.h"

#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#define JPGD_HAVE_SSE2 1
#else
#define JPGD_HAVE_SSE2 0
#endif

namespace jpgd {

namespace {

// Zigzag position to natural (row-major) index.
const uint8_t ZAG[64] = { 0, 1, 8, 16, 9, 2, 3, 10, 17, 24, 32, 25, 18, 11, 4, 5, 12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6, 7, 14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63 };

// The bit of each zigzag position in a block's mask of written positions: a lookup keeps
// the shift count register free for the bit reader's shifts.
struct position_bits {
	uint64_t bit[64];
	constexpr position_bits() :
			bit() {
		for (int i = 0; i < 64; i++) {
			bit[i] = uint64_t(1) << i;
		}
	}
};
constexpr position_bits POSITION_BIT;

// Without branches: the sign of a coefficient is as likely one way as the other, so a
// branch on it would be mispredicted half the time. A size of 0 comes with a value of 0.
inline int extend(uint32_t p_value, int p_size) {
	const int v = int(p_value);
	const int limit = (1 << p_size) >> 1;
	return v + ((1 - (1 << p_size)) & ((v - limit) >> 31));
}

inline uint8_t clamp255(int p_v) {
	return p_v < 0 ? 0 : (p_v > 255 ? 255 : uint8_t(p_v));
}

// Keeps the low 16 bits, so an out-of-range product wraps instead of saturating: 40000 becomes
// -25536.
inline int16_t trunc16(int p_v) {
	return int16_t(uint16_t(uint32_t(p_v)));
}

// The colour tables by their index: Cr to red, Cb to blue, Cr to green, Cb to green.
enum { CR_TO_R, CB_TO_B, CR_TO_G, CB_TO_G };

// How a line's chroma columns reach its pixels: one column a pixel; one column for two
// pixels; or two pixels between three columns, 3 to 1 towards their own.
enum chroma_mode { CHROMA_OWN, CHROMA_REPEAT, CHROMA_FILTER };

// Sample values from -384 to 639 clamped to 0..255, by the value plus 384: a luminance
// sample plus any table entry lies within. A lookup, where a test would be mispredicted at
// every saturated edge.
struct clamp_table {
	uint8_t value[1024];
	constexpr clamp_table() :
			value() {
		for (int i = 0; i < 1024; i++) {
			value[i] = i < 384 ? 0 : (i > 384 + 255 ? 255 : uint8_t(i - 384));
		}
	}
};
constexpr clamp_table CLAMP;

// Writes one opaque RGBA pixel. The pointer is moved by the luminance once, so each channel costs
// one table index: luminance 200 with Cr 228 gives 200 + 140 = 340 for red, which reads as 255.
// The two green entries are still in 16 fractional bits, and are shifted only after they are added
// so that they round once.
inline void convert_pixel(uint8_t *p_px, int p_y, int p_cb, int p_cr, const int (*p_t)[256]) {
	const uint8_t *clamp = CLAMP.value + 384 + p_y;
	p_px[0] = clamp[p_t[CR_TO_R][p_cr]];
	p_px[1] = clamp[(p_t[CR_TO_G][p_cr] + p_t[CB_TO_G][p_cb]) >> 16];
	p_px[2] = clamp[p_t[CB_TO_B][p_cb]];
	p_px[3] = 255;
}

// One line, eight pixels (one luminance block) at a time, two pixels at a step. p_y is the
// line's row in the first luminance block; the row's blocks lie one (CHROMA_OWN) or two to
// an MCU of p_mcu_bytes. p_cb and p_cr are the vertically combined chroma columns (for the
// filter, with a copy before the first and after the last); each chroma value is its sum
// rounded and shifted right by SHIFT.
template <int MODE, int SHIFT>
void convert_line(const uint8_t *p_y, size_t p_mcu_bytes, int p_blocks, const uint16_t *p_cb, const uint16_t *p_cr, const int (*p_t)[256], uint8_t *p_out) {
	const int hs = MODE == CHROMA_OWN ? 1 : 2;
	const int round = SHIFT ? 1 << (SHIFT - 1) : 0;
	for (int i = 0; i < p_blocks; i++) {
		// With two luminance blocks across an MCU, block 3 is the second block of MCU 1. The
		// chroma blocks of each MCU lie between, which is why the step is the whole MCU and not 64
		// bytes.
		const uint8_t *y = p_y + size_t(i / hs) * p_mcu_bytes + size_t(i % hs) * 64;
		uint8_t *px = p_out + size_t(i) * 32;
		for (int t = 0; t < 4; t++, px += 8) {
			int cb0, cb1, cr0, cr1;
			if (MODE == CHROMA_OWN) {
				const int x = i * 8 + t * 2;
				cb0 = (p_cb[x] + round) >> SHIFT;
				cb1 = (p_cb[x + 1] + round) >> SHIFT;
				cr0 = (p_cr[x] + round) >> SHIFT;
				cr1 = (p_cr[x + 1] + round) >> SHIFT;
			} else if (MODE == CHROMA_REPEAT) {
				const int j = i * 4 + t;
				cb0 = cb1 = p_cb[j];
				cr0 = cr1 = p_cr[j];
			} else {
				const int j = i * 4 + t;
				// The own column weighs 3 and the neighbour on the pixel's side 1. For columns 100
				// and 200 and a shift of 2, the two pixels between them become (200 + 300 + 2) >>
				// 2 = 125 and (100 + 600 + 2) >> 2 = 175. A shift of 4 also takes out the vertical
				// weights, which sum to 4.
				const int cb = p_cb[j] * 3 + round, cr = p_cr[j] * 3 + round;
				cb0 = (p_cb[j - 1] + cb) >> SHIFT;
				cb1 = (p_cb[j + 1] + cb) >> SHIFT;
				cr0 = (p_cr[j - 1] + cr) >> SHIFT;
				cr1 = (p_cr[j + 1] + cr) >> SHIFT;
			}
			convert_pixel(px, y[t * 2], cb0, cr0, p_t);
			convert_pixel(px + 4, y[t * 2 + 1], cb1, cr1, p_t);
		}
	}
}

} // namespace

// Copies the next bytes of the memory block and moves the offset on. The end is reported only when
// more was asked for than is left: a request that exactly empties the source returns without it,
// and the following call returns 0 with the end set.
int jpeg_decoder_mem_stream::read(uint8_t *p_buf, int p_max_bytes, bool *p_eof) {
	*p_eof = false;
	if (!source) {
		return -1;
	}
	if (p_max_bytes < 0) {
		return -1;
	}
	uint32_t remaining = size - offset;
	uint32_t count = uint32_t(p_max_bytes);
	if (count > remaining) {
		*p_eof = true;
		count = remaining;
	}
	memcpy(p_buf, source + offset, count);
	offset += count;
	return int(count);
}

// ---------------------------------------------------------------- inverse DCT

namespace {

// The 1-D accurate integer transform at 13 fractional bits; p_in and p_out step by p_stride.
// In 64 bits: the 16-bit inputs times the factors, summed over a row and then over a
// column, pass the 32-bit range for extreme blocks.
inline void idct_1d(const int64_t *p_in, int p_stride, int64_t *p_out) {
	int64_t z2 = p_in[2 * p_stride], z3 = p_in[6 * p_stride];
	int64_t z1 = (z2 + z3) * 4433;
	int64_t tmp2 = z1 + z3 * -15137;
	int64_t tmp3 = z1 + z2 * 6270;
	// The factor 8192 is 1.0 at 13 fractional bits, which brings the unmultiplied terms to the
	// scale of the products they are added to.
	int64_t tmp0 = (p_in[0] + p_in[4 * p_stride]) * 8192;
	int64_t tmp1 = (p_in[0] - p_in[4 * p_stride]) * 8192;
	int64_t tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3, tmp11 = tmp1 + tmp2, tmp12 = tmp1 - tmp2;

	int64_t o0 = p_in[7 * p_stride], o1 = p_in[5 * p_stride], o2 = p_in[3 * p_stride], o3 = p_in[1 * p_stride];
	int64_t y1 = o0 + o3, y2 = o1 + o2, y3 = o0 + o2, y4 = o1 + o3;
	int64_t z5 = (y3 + y4) * 9633;
	o0 *= 2446;
	o1 *= 16819;
	o2 *= 25172;
	o3 *= 12299;
	y1 *= -7373;
	y2 *= -20995;
	y3 *= -16069;
	y4 *= -3196;
	y3 += z5;
	y4 += z5;
	o0 += y1 + y3;
	o1 += y2 + y4;
	o2 += y2 + y3;
	o3 += y1 + y4;
	// The results always go side by side into p_out[0..7]; p_stride steps the input alone. The
	// column pass relies on this when it scatters out[] itself.
	p_out[0] = tmp10 + o3;
	p_out[7] = tmp10 - o3;
	p_out[1] = tmp11 + o2;
	p_out[6] = tmp11 - o2;
	p_out[2] = tmp12 + o1;
	p_out[5] = tmp12 - o1;
	p_out[3] = tmp13 + o0;
	p_out[4] = tmp13 - o0;
}

// AP-922 row factors: [row pair][coefficient k][output j], for outputs 0..3.
const int16_t ROW_FACTORS[4][8][4] = {
	{ { 16384, 16384, 16384, 16384 }, { 22725, 19266, 12873, 4520 }, { 21407, 8867, -8867, -21407 }, { 19266, -4520, -22725, -12873 }, { 16384, -16384, -16384, 16384 }, { 12873, -22725, 4520, 19266 }, { 8867, -21407, 21407, -8867 }, { 4520, -12873, 19266, -22725 } },
	{ { 22725, 22725, 22725, 22725 }, { 31521, 26722, 17855, 6270 }, { 29692, 12299, -12299, -29692 }, { 26722, -6270, -31521, -17855 }, { 22725, -22725, -22725, 22725 }, { 17855, -31521, 6270, 26722 }, { 12299, -29692, 29692, -12299 }, { 6270, -17855, 26722, -31521 } },
	{ { 21407, 21407, 21407, 21407 }, { 29692, 25172, 16819, 5906 }, { 27969, 11585, -11585, -27969 }, { 25172, -5906, -29692, -16819 }, { 21407, -21407, -21407, 21407 }, { 16819, -29692, 5906, 25172 }, { 11585, -27969, 27969, -11585 }, { 5906, -16819, 25172, -29692 } },
	{ { 19266, 19266, 19266, 19266 }, { 26722, 22654, 15137, 5315 }, { 25172, 10426, -10426, -25172 }, { 22654, -5315, -26722, -15137 }, { 19266, -19266, -19266, 19266 }, { 15137, -26722, 5315, 22654 }, { 10426, -25172, 25172, -10426 }, { 5315, -15137, 22654, -26722 } },
};
// Input row r uses the factors of its pair.
const int ROW_PAIR[8] = { 0, 1, 2, 3, 0, 3, 2, 1 };

} // namespace

void idct_scalar(const int16_t *p_coefs, uint8_t *p_out, int p_count) {
	(void)p_count; // zero inputs change no result; the row test below skips empty rows
	int64_t ws[64];
	int64_t in[8], out[8];
	for (int r = 0; r < 8; r++) {
		const int16_t *row = p_coefs + r * 8;
		bool ac = false;
		for (int c = 1; c < 8; c++) {
			ac = ac || row[c] != 0;
		}
		// A row with only its first coefficient is flat. Times 4 is what the full path would give,
		// 8192 / 2048, so the shortcut leaves the same two fractional bits in ws.
		if (!ac) {
			for (int c = 0; c < 8; c++) {
				ws[r * 8 + c] = row[0] * 4;
			}
			continue;
		}
		for (int c = 0; c < 8; c++) {
			in[c] = row[c];
		}
		idct_1d(in, 1, out);
		for (int c = 0; c < 8; c++) {
			ws[r * 8 + c] = (out[c] + 1024) >> 11;
		}
	}
	for (int c = 0; c < 8; c++) {
		idct_1d(ws + c, 8, out);
		for (int r = 0; r < 8; r++) {
			// The shift of 18 removes 13 bits of this pass, 2 kept by the row pass and 3 for the
			// division by 8 of a two-dimensional transform. The constant is 128 << 18, the shift
			// back to unsigned samples, plus 1 << 17 for rounding. A lone DC of 80 gives 320 *
			// 8192, and ends as 138.
			p_out[r * 8 + c] = clamp255(int((out[r] + 33685504) >> 18));
		}
	}
}

#if JPGD_HAVE_SSE2
namespace {

// The row factors laid out for _mm_madd_epi16, which multiplies neighbouring 16-bit pairs and adds
// each pair: the factors of two coefficients are interleaved, so that one instruction yields their
// part of four outputs.
struct sse2_row_tables {
	__m128i t[4][4]; // per pair: (k0,k2), (k4,k6), (k1,k3), (k5,k7), each for outputs 0..3
	sse2_row_tables() {
		static const int PAIRS[4][2] = { { 0, 2 }, { 4, 6 }, { 1, 3 }, { 5, 7 } };
		for (int p = 0; p < 4; p++) {
			for (int q = 0; q < 4; q++) {
				alignas(16) int16_t v[8];
				for (int j = 0; j < 4; j++) {
					v[j * 2] = ROW_FACTORS[p][PAIRS[q][0]][j];
					v[j * 2 + 1] = ROW_FACTORS[p][PAIRS[q][1]][j];
				}
				t[p][q] = _mm_load_si128(reinterpret_cast<const __m128i *>(v));
			}
		}
	}
};

inline __m128i row_stage(const int16_t *p_row, const __m128i *p_t) {
	__m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p_row));
	x = _mm_shufflelo_epi16(x, _MM_SHUFFLE(3, 1, 2, 0));
	x = _mm_shufflehi_epi16(x, _MM_SHUFFLE(3, 1, 2, 0));
	// 32-bit lanes now hold (x0,x2), (x1,x3), (x4,x6), (x5,x7).
	__m128i e = _mm_add_epi32(_mm_madd_epi16(_mm_shuffle_epi32(x, 0x00), p_t[0]), _mm_madd_epi16(_mm_shuffle_epi32(x, 0xAA), p_t[1]));
	__m128i o = _mm_add_epi32(_mm_madd_epi16(_mm_shuffle_epi32(x, 0x55), p_t[2]), _mm_madd_epi16(_mm_shuffle_epi32(x, 0xFF), p_t[3]));
	e = _mm_add_epi32(e, _mm_set1_epi32(2048));
	// Even coefficients contribute equally to outputs j and 7 - j and odd ones with opposite
	// signs, so the sum gives outputs 0..3 and the difference 7..4. The shuffle below turns the
	// latter round before both halves are packed with saturation.
	__m128i lo = _mm_srai_epi32(_mm_add_epi32(e, o), 12);
	__m128i hi = _mm_srai_epi32(_mm_sub_epi32(e, o), 12);
	hi = _mm_shuffle_epi32(hi, _MM_SHUFFLE(0, 1, 2, 3));
	return _mm_packs_epi32(lo, hi);
}

// The high half of the 32-bit product, that is p_x * p_k / 65536, rounded down.
inline __m128i mulk(__m128i p_x, int p_k) {
	return _mm_mulhi_epi16(p_x, _mm_set1_epi16(int16_t(p_k)));
}

} // namespace

// The row pass runs on each row with the factors of its pair, then the column pass handles all
// eight columns at once in 16-bit lanes. Additions saturate, so extreme blocks stick at the limits
// instead of wrapping round.
void idct_sse2(const int16_t *p_coefs, uint8_t *p_out) {
	// Built on the first call and shared by later ones; nothing writes to it afterwards.
	static const sse2_row_tables tables;
	__m128i r[8];
	for (int i = 0; i < 8; i++) {
		r[i] = row_stage(p_coefs + i * 8, tables.t[ROW_PAIR[i]]);
	}
	const __m128i one = _mm_set1_epi16(1);
	__m128i tp17 = _mm_adds_epi16(r[1], mulk(r[7], 13036));
	__m128i tm17 = _mm_subs_epi16(mulk(r[1], 13036), r[7]);
	// The wanted factor, 43790 / 65536 or about 0.668, does not fit a signed 16-bit number, so
	// 65536 is taken off it and the input added back: 1000 gives 1000 - 332 = 668. The factor
	// -19195 further down works the same way, for about 0.707.
	__m128i u3 = _mm_adds_epi16(r[3], mulk(r[3], -21746));
	__m128i u5 = _mm_adds_epi16(r[5], mulk(r[5], -21746));
	__m128i tp35 = _mm_adds_epi16(r[3], u5);
	__m128i tm35 = _mm_subs_epi16(r[5], u3);
	__m128i tp26 = _mm_adds_epi16(r[2], mulk(r[6], 27146));
	__m128i tm26 = _mm_subs_epi16(mulk(r[2], 27146), r[6]);
	__m128i tp04 = _mm_adds_epi16(r[0], r[4]);
	__m128i tm04 = _mm_subs_epi16(r[0], r[4]);
	__m128i b0 = _mm_adds_epi16(_mm_adds_epi16(tp17, tp35), one);
	__m128i b3 = _mm_adds_epi16(tm17, tm35);
	__m128i d = _mm_subs_epi16(tp17, tp35);
	__m128i e = _mm_adds_epi16(_mm_subs_epi16(tm17, tm35), one);
	__m128i s = _mm_adds_epi16(d, e);
	__m128i t = _mm_subs_epi16(d, e);
	__m128i b1 = _mm_or_si128(_mm_adds_epi16(s, mulk(s, -19195)), one);
	__m128i b2 = _mm_or_si128(_mm_adds_epi16(t, mulk(t, -19195)), one);
	// The values carry five fractional bits here, so 16 is one half for the shift by 5 at the end.
	__m128i a0 = _mm_adds_epi16(_mm_adds_epi16(tp04, tp26), _mm_set1_epi16(16));
	__m128i a1 = _mm_adds_epi16(_mm_adds_epi16(tm04, tm26), _mm_set1_epi16(16));
	__m128i a2 = _mm_adds_epi16(_mm_subs_epi16(tm04, tm26), _mm_set1_epi16(15));
	__m128i a3 = _mm_adds_epi16(_mm_subs_epi16(tp04, tp26), _mm_set1_epi16(15));
	__m128i rows[8] = { _mm_adds_epi16(a0, b0), _mm_adds_epi16(a1, b1), _mm_adds_epi16(a2, b2), _mm_adds_epi16(a3, b3),
		_mm_subs_epi16(a3, b3), _mm_subs_epi16(a2, b2), _mm_subs_epi16(a1, b1), _mm_subs_epi16(a0, b0) };
	const __m128i bias = _mm_set1_epi16(128);
	for (int i = 0; i < 8; i += 2) {
		// The level shift of 128 is added after the scaling, and the unsigned pack then clamps to
		// 0..255. A lone DC of 80 leaves the row pass as 320, so its samples are 10 + 128 = 138,
		// as in the scalar transform.
		__m128i x0 = _mm_add_epi16(_mm_srai_epi16(rows[i], 5), bias);
		__m128i x1 = _mm_add_epi16(_mm_srai_epi16(rows[i + 1], 5), bias);
		_mm_storeu_si128(reinterpret_cast<__m128i *>(p_out + i * 8), _mm_packus_epi16(x0, x1));
	}
}
#else
void idct_sse2(const int16_t *p_coefs, uint8_t *p_out) {
	// Without SSE2 the same entry point gives the scalar result, so callers need no conditional
	// code; the count is ignored by the scalar transform.
	idct_scalar(p_coefs, p_out, 64);
}
#endif

// p_count is one more than the last zigzag position that may be non-zero. It may be too high but
// not too low: at 1 or less, all coefficients but the first are ignored.
void inverse_dct(const int16_t *p_coefs, uint8_t *p_out, int p_count, bool p_use_simd) {
	if (p_count <= 1) {
		// A block with only a DC is flat at an eighth of it: 80 gives (84 >> 3) + 128 = 138 for
		// all 64 samples.
		memset(p_out, clamp255(((p_coefs[0] + 4) >> 3) + 128), 64);
	} else if (p_use_simd) {
		idct_sse2(p_coefs, p_out);
	} else {
		idct_scalar(p_coefs, p_out, p_count);
	}
}

// ---------------------------------------------------------------- memory and failure

void *jpeg_decoder::alloc(size_t p_size, bool p_zero) {
	// Takes memory from the first pool block with room, or from a new block put at the head of the
	// list. It never returns null, because failure goes through stop_decoding(), so callers do not
	// test the result. Pieces cannot be given back one by one; the whole pool goes at once.
	if (p_size == 0) {
		p_size = 1;
	}
	// Keeps the roundings below from overflowing size_t.
	if (p_size > SIZE_MAX / 2) {
		stop_decoding(JPEG_ERR_OUT_OF_MEMORY);
	}
	// Every block starts on 8 bytes: the pool also holds records with pointers in them.
	p_size = (p_size + 7) & ~size_t(7);
	void *ret = nullptr;
	for (pool_block *b = pool; b; b = b->next) {
		if (b->used + p_size <= b->capacity) {
			ret = reinterpret_cast<uint8_t *>(b + 1) + b->used;
			b->used += p_size;
			break;
		}
	}
	if (!ret) {
		// Capacity is a multiple of 2048 and at least 32512, so small requests share a block: 17
		// bytes take 24 of one, while 40000 bytes get a block of 40960. The 32 bytes added in
		// malloc make room for the header, which the data follows directly.
		size_t capacity = (p_size + 2047) & ~size_t(2047);
		if (capacity < 32512) {
			capacity = 32512;
		}
		pool_block *b = static_cast<pool_block *>(malloc(capacity + 32));
		if (!b) {
			stop_decoding(JPEG_ERR_OUT_OF_MEMORY);
		}
		b->next = pool;
		b->used = p_size;
		b->capacity = capacity;
		pool = b;
		ret = b + 1;
	}
	if (p_zero) {
		memset(ret, 0, p_size);
	}
	return ret;
}

// Asks for 15 bytes more and rounds the address up to a multiple of 16. The result may thus lie
// inside its piece, which is harmless as pieces are never freed singly.
void *jpeg_decoder::alloc_aligned(size_t p_size, bool p_zero) {
	if (p_size > SIZE_MAX / 2) {
		stop_decoding(JPEG_ERR_OUT_OF_MEMORY);
	}
	uintptr_t p = reinterpret_cast<uintptr_t>(alloc(p_size + 15, p_zero));
	return reinterpret_cast<void *>((p + 15) & ~uintptr_t(15));
}

// Ends the life of every pointer that alloc() and alloc_aligned() handed out.
void jpeg_decoder::free_all_blocks() {
	while (pool) {
		pool_block *n = pool->next;
		free(pool);
		pool = n;
	}
}

// Records the error, drops all memory and jumps to the latest setjmp; it does not return. That is
// why callers go on without a return or break after it. The jump runs no destructors, so functions
// between the setjmp and here must not hold objects that need one.
void jpeg_decoder::stop_decoding(int p_status) {
	status = p_status;
	stream = nullptr;
	free_all_blocks();
	for (int i = 0; i < 8; i++) {
		// These pointers went with the pool. They are cleared because the table readers and
		// start_scan() take a non-null pointer to mean that the memory exists.
		huff_num[i] = huff_val[i] = nullptr;
		huff_tabs[i] = nullptr;
	}
	for (int i = 0; i < 4; i++) {
		quant[i] = nullptr;
		dc_coeffs[i] = ac_coeffs[i] = nullptr;
	}
	longjmp(jmp_state, p_status);
}

// ---------------------------------------------------------------- input

void jpeg_decoder::refill_input() {
	// Called when the buffer is empty. Reading starts 64 bytes into in_buf, which leaves room for
	// push_back_byte() even just after a refill, when the bytes to return came from the previous
	// fill.
	in_buf_left = 0;
	in_buf_ofs = in_buf + 64;
	if (!eof_flag) {
		// A stream may deliver less than was asked for, so it is read until the buffer is full or
		// the end is reported. A negative count, or one larger than the request, ends decoding.
		do {
			int n = stream ? stream->read(in_buf_ofs + in_buf_left, IN_BUF_SIZE - in_buf_left, &eof_flag) : -1;
			if (n < 0 || n > IN_BUF_SIZE - in_buf_left) {
				stop_decoding(JPEG_ERR_STREAM_READ);
			}
			in_buf_left += n;
		} while (in_buf_left < IN_BUF_SIZE && !eof_flag);
		total_bytes_read += in_buf_left;
	}
	// End-of-image markers follow the data without being counted in in_buf_left, so that a look
	// past the last byte meets a marker and not old contents.
	for (int i = 0; i < 64; i++) {
		in_buf_ofs[in_buf_left + i * 2] = 0xFF;
		in_buf_ofs[in_buf_left + i * 2 + 1] = 0xD9;
	}
}

// Past the end of the input it hands out 0xFF and 0xD9 by turns without end, so the marker search
// comes to an end-of-image marker in a truncated file. p_invented tells such bytes from real ones.
int jpeg_decoder::next_byte(bool *p_invented) {
	if (p_invented) {
		*p_invented = false;
	}
	if (in_buf_left == 0) {
		refill_input();
		if (in_buf_left == 0) {
			if (p_invented) {
				*p_invented = true;
			}
			int t = tem_flag;
			tem_flag ^= 1;
			return t ? 0xD9 : 0xFF;
		}
	}
	in_buf_left--;
	return *in_buf_ofs++;
}

void jpeg_decoder::push_back_byte(uint8_t p_byte) {
	if (in_buf_ofs <= in_buf) {
		stop_decoding(JPEG_ERR_CORRUPT); // never happens: at most four bytes go back at once
	}
	*--in_buf_ofs = p_byte;
	in_buf_left++;
}

// Undoes byte stuffing: 0xFF 0x00 stands for a data byte of 0xFF. Before any other second byte
// both are put back and 0xFF is returned, so the reader never passes a marker: it gets 0xFF over
// and over, and the marker is still there for handle_restart() or the next header.
int jpeg_decoder::next_entropy_byte() {
	int c = next_byte();
	if (c != 0xFF) {
		return c;
	}
	bool invented;
	int n = next_byte(&invented);
	if (invented) {
		push_back_byte(0xFF);
		return 0xFF;
	}
	if (n == 0x00) {
		return 0xFF;
	}
	// The later byte goes back first, as each push is placed in front of the one before.
	push_back_byte(uint8_t(n));
	push_back_byte(0xFF);
	return 0xFF;
}

// Takes p_n bits, at most 16, from the top of bit_buf. Between calls the buffer holds 16 +
// bits_left valid bits with bits_left in 1..16, so 16 bits can always be taken at once. It reads
// raw bytes, as headers need; entropy-coded data has its own reader, which removes the stuffing.
uint32_t jpeg_decoder::read_bits(int p_n) {
	// A shift by 32 would be undefined.
	if (p_n == 0) {
		return 0;
	}
	uint32_t r = bit_buf >> (32 - p_n);
	int old = bits_left;
	bits_left -= p_n;
	if (bits_left > 0) {
		bit_buf <<= p_n;
	} else {
		// Only the old bits_left bits are shifted out first, which frees the low half for two new
		// bytes; the rest of p_n follows after they are in. With 3 left and 8 wanted: shift by 3,
		// load 16 bits, shift by 5, and 11 are left.
		bit_buf = old == 32 ? 0 : bit_buf << old;
		uint32_t c1 = uint32_t(next_byte()), c2 = uint32_t(next_byte());
		bit_buf |= (c1 << 8) | c2;
		bit_buf <<= -bits_left;
		bits_left += 16;
	}
	return r;
}

uint32_t jpeg_decoder::next_two_entropy_bytes_slow() {
	const uint32_t c1 = uint32_t(next_entropy_byte());
	const uint32_t c2 = uint32_t(next_entropy_byte());
	return (c1 << 8) | c2;
}

// Drops what is in the bit buffer and loads 32 new bits with the raw reader, the first read
// pushing out the upper half and the second the lower. It is used after a scan, when the input
// stands at the marker that ended it.
void jpeg_decoder::reprime_bits() {
	bits_left = 16;
	read_bits(16);
	read_bits(16);
}

// ---------------------------------------------------------------- construction

jpeg_decoder::jpeg_decoder(jpeg_decoder_stream *p_stream, uint32_t p_flags) {
	memset(in_buf, 0, sizeof(in_buf));
	memset(&jmp_state, 0, sizeof(jmp_state));
	stream = p_stream;
	flags = p_flags;
	// A failure below lands here with status already set, and the object is left built but
	// unusable: begin_decoding() then returns JPEG_FAILED.
	if (setjmp(jmp_state)) {
		return;
	}
	refill_input();
	bits_left = 16;
	bit_buf = 0;
	read_bits(16);
	read_bits(16);
	for (int i = 0; i < MAX_BLOCKS_PER_MCU; i++) {
		mcu_block_max_zag[i] = 64;
	}
	has_sse2 = JPGD_HAVE_SSE2 != 0;
	find_start_of_image();
}

jpeg_decoder::~jpeg_decoder() {
	free_all_blocks();
}

// ---------------------------------------------------------------- markers and headers

void jpeg_decoder::find_start_of_image() {
	uint32_t last = read_bits(8);
	uint32_t cur = read_bits(8);
	// Without the start marker in the first two bytes, up to 4095 more are searched for it. There
	// the byte after it must be 0xFF, the start of another marker, since 0xFF 0xD8 may turn up by
	// chance in foreign data.
	if (!(last == 0xFF && cur == 0xD8)) {
		bool found = false;
		for (int step = 0; step < 4095; step++) {
			last = cur;
			cur = read_bits(8);
			if (last == 0xFF) {
				if (cur == 0xD8) {
					if ((bit_buf >> 24) != 0xFF) {
						stop_decoding(JPEG_ERR_NOT_JPEG);
					}
					found = true;
					break;
				} else if (cur == 0xD9) {
					stop_decoding(JPEG_ERR_NOT_JPEG);
				}
			}
		}
		if (!found) {
			stop_decoding(JPEG_ERR_NOT_JPEG);
		}
	}
	int m = read_markers();
	if (m == 0xC0 || m == 0xC1) {
		read_frame_header();
	} else if (m == 0xC2) {
		progressive = 1;
		read_frame_header();
	} else if (m == 0xC9) {
		stop_decoding(JPEG_ERR_ARITHMETIC);
	} else {
		stop_decoding(JPEG_ERR_UNSUPPORTED_FRAME);
	}
}

// Skips to the next 0xFF, passes any fill bytes of 0xFF and returns the code after them; 0xFF 0x00
// is data, so the search goes on. It ends on truncated input because next_byte() then supplies an
// end marker.
int jpeg_decoder::find_next_marker() {
	for (;;) {
		int c;
		do {
			c = int(read_bits(8));
		} while (c != 0xFF);
		do {
			c = int(read_bits(8));
		} while (c == 0xFF);
		if (c != 0) {
			return c;
		}
	}
}

// Handles table and restart-interval segments itself, skips those it has no use for, and returns
// at the first frame, scan, start or end marker, with the input just after it. Tables may
// therefore stand before the frame or between scans.
int jpeg_decoder::read_markers() {
	for (;;) {
		int c = find_next_marker();
		switch (c) {
			case 0xC0:
			case 0xC1:
			case 0xC2:
			case 0xC3:
			case 0xC5:
			case 0xC6:
			case 0xC7:
			case 0xC9:
			case 0xCA:
			case 0xCB:
			case 0xCD:
			case 0xCE:
			case 0xCF:
			case 0xD8:
			case 0xD9:
			case 0xDA:
				return c;
			case 0xC4:
				read_huffman_tables();
				break;
			case 0xCC:
				stop_decoding(JPEG_ERR_ARITHMETIC);
			case 0xDB:
				read_quant_tables();
				break;
			case 0xDD:
				read_restart_interval();
				break;
			case 0xC8:
			case 0xD0:
			case 0xD1:
			case 0xD2:
			case 0xD3:
			case 0xD4:
			case 0xD5:
			case 0xD6:
			case 0xD7:
			case 0x01:
				stop_decoding(JPEG_ERR_UNEXPECTED_MARKER);
			default:
				skip_segment();
				break;
		}
	}
}

// Checks the sizes, sampling factors and table numbers that later code uses for divisions and
// indexes. Component counts of 0, 2 and 4 pass here and are refused in setup_frame().
void jpeg_decoder::read_frame_header() {
	int length = int(read_bits(16));
	if (read_bits(8) != 8) {
		stop_decoding(JPEG_ERR_PRECISION);
	}
	image_y_size = int(read_bits(16));
	if (image_y_size < 1 || image_y_size > 32768) {
		stop_decoding(JPEG_ERR_HEIGHT);
	}
	image_x_size = int(read_bits(16));
	if (image_x_size < 1 || image_x_size > 32768) {
		stop_decoding(JPEG_ERR_WIDTH);
	}
	int count = int(read_bits(8));
	if (count > 4) {
		stop_decoding(JPEG_ERR_COMPONENT_COUNT);
	}
	comps_in_frame = count;
	if (length != 8 + 3 * count) {
		stop_decoding(JPEG_ERR_FRAME_LENGTH);
	}
	for (int i = 0; i < count; i++) {
		comp_ident[i] = int(read_bits(8));
		comp_h_samp[i] = int(read_bits(4));
		comp_v_samp[i] = int(read_bits(4));
		if (comp_h_samp[i] < 1 || comp_h_samp[i] > 2 || comp_v_samp[i] < 1 || comp_v_samp[i] > 2) {
			stop_decoding(JPEG_ERR_SAMPLING);
		}
		comp_quant[i] = int(read_bits(8));
		if (comp_quant[i] > 3) {
			stop_decoding(JPEG_ERR_CORRUPT);
		}
	}
}

// One segment may hold several tables, each of 17 + sum bytes, and they must fill its length
// exactly. Counts and values are only stored here; start_scan() builds the lookup tables from
// them.
void jpeg_decoder::read_huffman_tables() {
	int length = int(read_bits(16));
	if (length < 2) {
		stop_decoding(JPEG_ERR_HUFF_SEGMENT);
	}
	int remaining = length - 2;
	while (remaining) {
		int index = int(read_bits(8));
		uint8_t counts[17];
		counts[0] = 0;
		int sum = 0;
		for (int i = 1; i <= 16; i++) {
			counts[i] = uint8_t(read_bits(8));
			sum += counts[i];
		}
		if (sum > 255) {
			stop_decoding(JPEG_ERR_HUFF_COUNTS);
		}
		uint8_t values[256];
		bool seen[256] = {};
		for (int i = 0; i < sum; i++) {
			values[i] = uint8_t(read_bits(8));
			// Code lengths are later looked up by symbol, so a symbol may have only one code.
			if (seen[values[i]]) {
				stop_decoding(JPEG_ERR_HUFF_COUNTS);
			}
			seen[values[i]] = true;
		}
		if (remaining < 17 + sum) {
			stop_decoding(JPEG_ERR_HUFF_SEGMENT);
		}
		remaining -= 17 + sum;
		// DC tables use slots from 0 and AC tables from 4: index byte 0x11, AC table 1, is slot 5.
		int slot = (index & 0x0F) + ((index & 0x10) ? 4 : 0);
		if (slot > 7) {
			stop_decoding(JPEG_ERR_HUFF_INDEX);
		}
		// A table sent again overwrites the old one in place, as the pool cannot take single
		// pieces back.
		if (!huff_num[slot]) {
			huff_num[slot] = static_cast<uint8_t *>(alloc(17));
		}
		if (!huff_val[slot]) {
			huff_val[slot] = static_cast<uint8_t *>(alloc(256));
		}
		memcpy(huff_num[slot], counts, 17);
		memcpy(huff_val[slot], values, size_t(sum));
	}
}

void jpeg_decoder::read_quant_tables() {
	int length = int(read_bits(16));
	if (length < 2) {
		stop_decoding(JPEG_ERR_QUANT_SEGMENT);
	}
	int remaining = length - 2;
	while (remaining) {
		int n = int(read_bits(8));
		int prec = n >> 4;
		n &= 0x0F;
		if (n >= 4) {
			stop_decoding(JPEG_ERR_QUANT_INDEX);
		}
		if (!quant[n]) {
			quant[n] = static_cast<int16_t *>(alloc(64 * sizeof(int16_t)));
		}
		for (int i = 0; i < 64; i++) {
			uint32_t v = read_bits(8);
			if (prec) {
				v = (v << 8) | read_bits(8);
			}
			// Kept in the zigzag order of the file, so users pair q[k] with the coefficient at
			// ZAG[k].
			quant[n][i] = int16_t(uint16_t(v));
		}
		int need = prec ? 129 : 65;
		if (remaining < need) {
			stop_decoding(JPEG_ERR_QUANT_LENGTH);
		}
		remaining -= need;
	}
}

// An interval of 0 turns restarts off.
void jpeg_decoder::read_restart_interval() {
	if (read_bits(16) != 4) {
		stop_decoding(JPEG_ERR_RESTART_LENGTH);
	}
	restart_interval = int(read_bits(16));
}

void jpeg_decoder::skip_segment() {
	int length = int(read_bits(16));
	if (length < 2) {
		stop_decoding(JPEG_ERR_SEGMENT_LENGTH);
	}
	// The length counts its own two bytes, which have been read.
	for (int i = 0; i < length - 2; i++) {
		read_bits(8);
	}
}

// Reads markers up to the next scan header and prepares everything its entropy-coded data needs.
// It returns false at the end of the image, or when the scan's blocks do not fit an MCU of this
// frame. setup_frame() must have run, because the block limit comes from there.
bool jpeg_decoder::start_scan() {
	int m = read_markers();
	if (m == 0xD9) {
		return false;
	}
	if (m != 0xDA) {
		stop_decoding(JPEG_ERR_UNEXPECTED_MARKER);
	}
	int length = int(read_bits(16));
	int n = int(read_bits(8));
	if (length != 6 + 2 * n || n < 1 || n > 4) {
		stop_decoding(JPEG_ERR_SCAN_LENGTH);
	}
	comps_in_scan = n;
	for (int i = 0; i < n; i++) {
		int id = int(read_bits(8));
		int tables = int(read_bits(8));
		int ci = 0;
		while (ci < comps_in_frame && comp_ident[ci] != id) {
			ci++;
		}
		if (ci >= comps_in_frame) {
			stop_decoding(JPEG_ERR_SCAN_COMPONENT);
		}
		comp_list[i] = ci;
		comp_dc_tab[ci] = tables >> 4;
		comp_ac_tab[ci] = (tables & 0x0F) + 4;
		if (comp_dc_tab[ci] >= 8 || comp_ac_tab[ci] >= 8) {
			stop_decoding(JPEG_ERR_CORRUPT);
		}
	}
	spectral_start = int(read_bits(8));
	spectral_end = int(read_bits(8));
	successive_high = int(read_bits(4));
	successive_low = int(read_bits(4));
	// A sequential scan carries whole blocks whatever its header says.
	if (!progressive) {
		spectral_start = 0;
		spectral_end = 63;
	}
	for (int i = length - 6 - 2 * n; i > 0; i--) {
		read_bits(8);
	}
	if (!order_mcu_blocks()) {
		return false;
	}
	for (int i = 0; i < n; i++) {
		int ci = comp_list[i];
		// A scan needs only the tables it will use: no DC table if it starts after coefficient 0,
		// no AC table if it ends there.
		if ((spectral_start == 0 && !huff_num[comp_dc_tab[ci]]) || (spectral_end > 0 && !huff_num[comp_ac_tab[ci]])) {
			stop_decoding(JPEG_ERR_NO_HUFF_TABLE);
		}
	}
	// Rebuilt for every scan, since the markers before it may have replaced a table.
	for (int i = 0; i < 8; i++) {
		if (huff_num[i]) {
			if (!huff_tabs[i]) {
				huff_tabs[i] = static_cast<huffman_table *>(alloc(sizeof(huffman_table)));
			}
			build_huffman_table(i, huff_tabs[i]);
		}
	}
	for (int i = 0; i < n; i++) {
		if (!quant[comp_quant[comp_list[i]]]) {
			stop_decoding(JPEG_ERR_NO_QUANT_TABLE);
		}
	}
	for (int i = 0; i < 4; i++) {
		last_dc_val[i] = 0;
	}
	eob_run = 0;
	if (restart_interval) {
		restarts_left = restart_interval;
		next_restart_num = 0;
	}
	// Hand the bytes the header reader already took back to the entropy reader.
	if (bits_left == 16) {
		// The raw reader has taken up to four bytes of scan data, in which 0xFF 0x00 was not yet
		// undone. They go back last byte first, four or three or two of them by the bits still
		// valid, and are then read again by the entropy reader.
		push_back_byte(uint8_t(bit_buf));
	}
	if (bits_left >= 8) {
		push_back_byte(uint8_t(bit_buf >> 8));
	}
	push_back_byte(uint8_t(bit_buf >> 16));
	push_back_byte(uint8_t(bit_buf >> 24));
	bits_left = 16;
	bit_buf = 0;
	read_entropy_bits(16);
	read_entropy_bits(16);
	return true;
}

// Lays out the MCU of the current scan: how many there are, and in mcu_org which component each
// block belongs to. False means the blocks exceed what mcu_coefficients was made for.
bool jpeg_decoder::order_mcu_blocks() {
	int hmax = 0, vmax = 0;
	for (int i = 0; i < comps_in_frame; i++) {
		hmax = comp_h_samp[i] > hmax ? comp_h_samp[i] : hmax;
		vmax = comp_v_samp[i] > vmax ? comp_v_samp[i] : vmax;
	}
	if (hmax == 0 || vmax == 0) {
		return false;
	}
	for (int i = 0; i < comps_in_frame; i++) {
		// The component's own size, rounded up, in blocks. For a width of 17 with factors 2 and 1,
		// luminance has 17 samples or 3 blocks, and chroma 9 samples or 2 blocks.
		comp_h_blocks[i] = ((image_x_size * comp_h_samp[i] + hmax - 1) / hmax + 7) / 8;
		comp_v_blocks[i] = ((image_y_size * comp_v_samp[i] + vmax - 1) / vmax + 7) / 8;
	}
	if (comps_in_scan == 1) {
		// In a scan of one component an MCU is a single block, and blocks that hold only padding
		// are left out. The luminance of a 17-pixel line is then 3 blocks, where an interleaved
		// scan has 2 MCUs of 2 blocks across.
		int c = comp_list[0];
		mcus_per_row = comp_h_blocks[c];
		mcus_per_col = comp_v_blocks[c];
		blocks_per_mcu = 1;
		mcu_org[0] = c;
		return frame_max_blocks_per_mcu >= 1 && c < 4;
	}
	mcus_per_row = ((image_x_size + 7) / 8 + hmax - 1) / hmax;
	mcus_per_col = ((image_y_size + 7) / 8 + vmax - 1) / vmax;
	blocks_per_mcu = 0;
	for (int i = 0; i < comps_in_scan; i++) {
		int c = comp_list[i];
		int nb = comp_h_samp[c] * comp_v_samp[c];
		if (blocks_per_mcu + nb > frame_max_blocks_per_mcu || blocks_per_mcu + nb > MAX_BLOCKS_PER_MCU) {
			return false;
		}
		while (nb--) {
			mcu_org[blocks_per_mcu++] = c;
		}
	}
	return true;
}

// Finds the restart marker, which the entropy reader has left in the input, and resets all that
// must not carry over: DC predictions, the end-of-band run and the bit buffer. At most 1536 bytes
// are searched, both loops together, and the marker's number must be the expected one of the cycle
// 0..7.
void jpeg_decoder::handle_restart() {
	int budget = 1536;
	int c;
	do {
		if (--budget < 0) {
			stop_decoding(JPEG_ERR_RESTART_MARKER);
		}
		c = next_byte();
	} while (c != 0xFF);
	do {
		if (--budget < 0) {
			stop_decoding(JPEG_ERR_RESTART_MARKER);
		}
		c = next_byte();
	} while (c == 0xFF);
	if (c != 0xD0 + next_restart_num) {
		stop_decoding(JPEG_ERR_RESTART_MARKER);
	}
	for (int i = 0; i < 4; i++) {
		last_dc_val[i] = 0;
	}
	eob_run = 0;
	restarts_left = restart_interval;
	next_restart_num = (next_restart_num + 1) & 7;
	bits_left = 16;
	read_entropy_bits(16);
	read_entropy_bits(16);
}

// Reads on past the scan's end to the next marker that read_markers() returns; with buffered scans
// this has been done already. The bytes still unread in the buffer are then taken off the count,
// leaving what the picture used.
void jpeg_decoder::finish_image() {
	if (!buffered) {
		reprime_bits();
		read_markers();
	}
	total_bytes_read -= in_buf_left;
}

// Chooses the layout from the sampling factors and makes all buffers for output. Only one
// component, or three with chroma at 1x1, is accepted; luminance may be 1 or 2 each way, so the
// largest MCU has 4 + 2 blocks.
void jpeg_decoder::setup_frame() {
	if (comps_in_frame == 1) {
		if (comp_h_samp[0] != 1 || comp_v_samp[0] != 1) {
			stop_decoding(JPEG_ERR_SAMPLING);
		}
		layout = LAYOUT_GREY;
		max_mcu_x_size = max_mcu_y_size = 8;
		frame_max_blocks_per_mcu = 1;
	} else if (comps_in_frame == 3) {
		if (comp_h_samp[1] != 1 || comp_v_samp[1] != 1 || comp_h_samp[2] != 1 || comp_v_samp[2] != 1) {
			stop_decoding(JPEG_ERR_SAMPLING);
		}
		static const int LAYOUTS[2][2] = { { LAYOUT_H1V1, LAYOUT_H1V2 }, { LAYOUT_H2V1, LAYOUT_H2V2 } };
		layout = LAYOUTS[comp_h_samp[0] - 1][comp_v_samp[0] - 1];
		max_mcu_x_size = comp_h_samp[0] * 8;
		max_mcu_y_size = comp_v_samp[0] * 8;
		frame_max_blocks_per_mcu = comp_h_samp[0] * comp_v_samp[0] + 2;
	} else {
		stop_decoding(JPEG_ERR_COLOR_LAYOUT);
	}
	// Refused before any image-sized buffer is made: the header allows 32768 x 32768.
	if (image_x_size > MAX_DECODED_SIZE) {
		stop_decoding(JPEG_ERR_WIDTH);
	}
	if (image_y_size > MAX_DECODED_SIZE) {
		stop_decoding(JPEG_ERR_HEIGHT);
	}
	frame_mcus_per_row = (image_x_size + max_mcu_x_size - 1) / max_mcu_x_size;
	frame_mcus_per_col = (image_y_size + max_mcu_y_size - 1) / max_mcu_y_size;
	dest_bytes_per_pixel = layout == LAYOUT_GREY ? 1 : 4;
	dest_bytes_per_scan_line = image_x_size * dest_bytes_per_pixel;
	// Rounded up to 16 pixels because lines are written in whole blocks of 8: 20 pixels of RGBA
	// make a line of 128 bytes, of which 80 are picture.
	real_dest_bytes_per_scan_line = ((image_x_size + 15) & ~15) * dest_bytes_per_pixel;
	max_blocks_per_row = frame_mcus_per_row * frame_max_blocks_per_mcu;
	if (max_blocks_per_row > MAX_BLOCKS_PER_ROW) {
		stop_decoding(JPEG_ERR_CORRUPT);
	}
	// One line past the image's padded width too: the filters may read there.
	scan_line_0 = static_cast<uint8_t *>(alloc(size_t(real_dest_bytes_per_scan_line)));
	scan_line_1 = nullptr;
	mcu_coefficients = static_cast<int16_t *>(alloc_aligned(size_t(frame_max_blocks_per_mcu) * 128, true));
	for (int i = 0; i < MAX_BLOCKS_PER_MCU; i++) {
		mcu_block_max_zag[i] = 64;
	}
	sample_buf = static_cast<uint8_t *>(alloc_aligned(size_t(max_blocks_per_row) * 64, true));
	sample_buf_prev = static_cast<uint8_t *>(alloc_aligned(size_t(max_blocks_per_row) * 64, true));
	// The chroma columns of the row's blocks, with one more on each side for the filter.
	chroma_row_len = frame_mcus_per_row * 8 + 2;
	// Two rows, Cb and then Cr, in 16 bits because the vertical weights raise a sample to as much
	// as 4 * 255.
	chroma_row = static_cast<uint16_t *>(alloc(size_t(chroma_row_len) * 2 * sizeof(uint16_t), true));
	total_lines_left = image_y_size;
	mcu_lines_left = 0;
	build_color_tables();
}

// Prepares the picture for decode(); calling it again once ready does nothing.
int jpeg_decoder::begin_decoding() {
	if (ready) {
		return JPEG_OK;
	}
	if (status) {
		return JPEG_FAILED;
	}
	// Set anew because the constructor has returned, and jumping into a function that has returned
	// is undefined.
	if (setjmp(jmp_state)) {
		return JPEG_FAILED;
	}
	setup_frame();
	if (progressive) {
		buffered = true;
		read_all_scans();
	} else {
		if (!start_scan()) {
			stop_decoding(JPEG_ERR_UNEXPECTED_MARKER);
		}
		// All scans have to be held as coefficients here, as a row can only be converted when each
		// component's part of it is known.
		if (comps_in_scan < comps_in_frame) {
			// Each scan carries only some of the components: all of them are read first.
			buffered = true;
			read_all_scans();
		}
	}
	ready = true;
	return JPEG_OK;
}

// ---------------------------------------------------------------- Huffman and sequential

void jpeg_decoder::build_huffman_table(int p_slot, huffman_table *p_table) {
	// Assigns canonical codes, counting up within a length and doubling on each step to the next:
	// one code of 2 bits and two of 3 become 00, 010 and 011. Codes up to 8 bits go into direct
	// tables by the next input byte, longer ones into a tree below that byte's entry.
	const uint8_t *counts = huff_num[p_slot];
	const uint8_t *values = huff_val[p_slot];
	uint8_t sizes[257];
	uint32_t codes[257];
	int n = 0;
	for (int l = 1; l <= 16; l++) {
		for (int i = 0; i < counts[l]; i++) {
			sizes[n++] = uint8_t(l);
		}
	}
	sizes[n] = 0;
	uint32_t code = 0;
	int si = sizes[0];
	for (int p = 0; sizes[p];) {
		while (sizes[p] == si) {
			codes[p++] = code++;
		}
		code <<= 1;
		si++;
	}
	memset(p_table, 0, sizeof(huffman_table));
	int next_free = -1;
	for (int p = 0; p < n; p++) {
		int s = values[p];
		int l = sizes[p];
		uint32_t c = codes[p];
		p_table->code_size[s] = uint8_t(l);
		if (l <= 8) {
			uint32_t base = c << (8 - l);
			// A short code owns every byte that begins with it, 2^(8 - l) of them. An index past
			// 255 means the counts ask for more codes than exist.
			for (uint32_t j = 0; j < (1u << (8 - l)); j++) {
				uint32_t idx = base + j;
				if (idx > 255) {
					stop_decoding(JPEG_ERR_CORRUPT);
				}
				p_table->look_up[idx] = s;
				int e = s & 15;
				// If the value bits also fit in the byte, the entry holds them too and one lookup
				// does both. Symbol 2 with code 010 at index 01011000 has extra bits 11, so its
				// entry is the symbol, the length 5, the flag 0x8000 and the value 3 from bit 16
				// up.
				if (e && l + e <= 8) {
					int extra = int((idx >> (8 - l - e)) & ((1u << e) - 1));
					p_table->look_up2[idx] = s | ((l + e) << 8) | 0x8000 | (extra << 16);
				} else {
					p_table->look_up2[idx] = s | (l << 8);
				}
			}
		} else {
			uint32_t idx = c >> (l - 8);
			if (idx > 255) {
				stop_decoding(JPEG_ERR_CORRUPT);
			}
			int node = p_table->look_up[idx];
			if (node == 0) {
				// Tree nodes are negative odd numbers, to be told from symbols. The child for a
				// bit is at -(node + bit), so node -1 owns tree[1] and tree[0], node -3 owns
				// tree[3] and tree[2], and each new node takes 2 off next_free.
				node = next_free;
				p_table->look_up[idx] = p_table->look_up2[idx] = node;
				next_free -= 2;
			} else if (node > 0) {
				stop_decoding(JPEG_ERR_CORRUPT); // a shorter code already owns this prefix
			}
			// The first 8 bits chose the entry and the last bit places the symbol, so only those
			// between make inner nodes: one for a 10-bit code.
			for (int b = l - 9; b > 0; b--) {
				int child = -(node + int((c >> b) & 1));
				if (child > 511) {
					stop_decoding(JPEG_ERR_CORRUPT);
				}
				if (p_table->tree[child] == 0) {
					p_table->tree[child] = next_free;
					next_free -= 2;
				} else if (p_table->tree[child] > 0) {
					stop_decoding(JPEG_ERR_CORRUPT);
				}
				node = p_table->tree[child];
			}
			int child = -(node + int(c & 1));
			if (child > 511) {
				stop_decoding(JPEG_ERR_CORRUPT);
			}
			p_table->tree[child] = s;
		}
	}
}

// Codes longer than eight bits: the walk down the tree from the first byte's node, taking
// the code's bits; the symbol at its end.
int jpeg_decoder::walk_huffman_tree(huffman_table *p_table, int p_node) {
	int e = p_node;
	// Bit 23 is the ninth bit of the buffer, the first after the byte that was looked up. The bits
	// are only looked at during the walk and are taken afterwards, when their number is known.
	int ofs = 23, steps = 0;
	do {
		if (ofs < 0) {
			stop_decoding(JPEG_ERR_CORRUPT);
		}
		int idx = -(e + int((bit_buf >> ofs) & 1));
		if (idx > 511) {
			stop_decoding(JPEG_ERR_CORRUPT);
		}
		e = p_table->tree[idx];
		ofs--;
		steps++;
	} while (e < 0);
	read_entropy_bits(8);
	read_entropy_bits(steps);
	return e;
}

// For progressive scans, where the low four bits of a symbol do not always count value bits to
// follow; the caller reads those itself.
int jpeg_decoder::decode_symbol_plain(huffman_table *p_table) {
	const int r = p_table->look_up[bit_buf >> 24];
	if (r < 0) {
		return walk_huffman_tree(p_table, r);
	}
	read_entropy_bits(p_table->code_size[r]);
	return r;
}

int jpeg_decoder::decode_symbol_tree(huffman_table *p_table, int p_node, int *p_extra) {
	const int e = walk_huffman_tree(p_table, p_node);
	*p_extra = int(read_entropy_bits(e & 15));
	return e;
}

// The symbol and its extra bits, reading from the given bit buffer and count.
inline __attribute__((always_inline)) int jpeg_decoder::decode_symbol_from(uint32_t &r_buf, int &r_left, huffman_table *p_table, int *p_extra) {
	const int e = p_table->look_up2[r_buf >> 24];
	if (e < 0) {
		// The tree walk works on the members, so a caller's local copy is stored first and fetched
		// again after it.
		bit_buf = r_buf;
		bits_left = r_left;
		const int s = decode_symbol_tree(p_table, e, p_extra);
		r_buf = bit_buf;
		r_left = bits_left;
		return s;
	}
	if (e & 0x8000) {
		take_entropy_bits(r_buf, r_left, (e >> 8) & 0x0F);
		*p_extra = (e >> 16) & 0xFFFF;
		return e & 0xFF;
	}
	int l = (e >> 8) & 0x1F, n = e & 0x0F;
	// Code and value come out in one read while they fit in 16 bits, the most that are sure to be
	// in the buffer; the low n bits are the value. An 8-bit code with 10 value bits takes two
	// reads.
	if (l + n <= 16) {
		*p_extra = int(take_entropy_bits(r_buf, r_left, l + n) & ((1u << n) - 1));
	} else {
		take_entropy_bits(r_buf, r_left, l);
		*p_extra = int(take_entropy_bits(r_buf, r_left, n));
	}
	return e & 0xFF;
}

int jpeg_decoder::decode_symbol(huffman_table *p_table, int *p_extra) {
	return decode_symbol_from(bit_buf, bits_left, p_table, p_extra);
}

void jpeg_decoder::transform_mcu(int p_mcu) {
	// Checked before writing, as sample_buf holds max_blocks_per_row blocks and no more.
	if (int64_t(p_mcu) * blocks_per_mcu >= max_blocks_per_row) {
		stop_decoding(JPEG_ERR_CORRUPT);
	}
	const bool simd = !(flags & FLAG_NO_SIMD) && has_sse2;
	uint8_t *out = sample_buf + size_t(p_mcu) * blocks_per_mcu * 64;
	for (int b = 0; b < blocks_per_mcu; b++) {
		inverse_dct(mcu_coefficients + b * 64, out + b * 64, mcu_block_max_zag[b], simd);
	}
}

// Decodes one MCU row straight from the input to samples: symbols, dequantisation and transform
// for each MCU in turn, with no coefficients kept. It serves sequential pictures whose first scan
// has all components.
void jpeg_decoder::decode_mcu_row() {
	// The bit buffer lives in registers for the row: the coefficient stores could otherwise
	// alias it, and each symbol would wait for it to come back from memory.
	uint32_t bb = bit_buf;
	int bl = bits_left;
	for (int m = 0; m < mcus_per_row; m++) {
		if (restart_interval && restarts_left == 0) {
			// handle_restart() replaces the bit buffer through the members, so the local copy is
			// stored and reloaded around it.
			bit_buf = bb;
			bits_left = bl;
			handle_restart();
			bb = bit_buf;
			bl = bits_left;
		}
		for (int b = 0; b < blocks_per_mcu; b++) {
			int c = mcu_org[b];
			int16_t *p = mcu_coefficients + b * 64;
			if (comp_quant[c] > 3 || !huff_tabs[comp_dc_tab[c]] || !quant[comp_quant[c]]) {
				stop_decoding(JPEG_ERR_CORRUPT);
			}
			const int16_t *q = quant[comp_quant[c]];
			int r;
			int s = decode_symbol_from(bb, bl, huff_tabs[comp_dc_tab[c]], &r);
			if (s > 15) {
				stop_decoding(JPEG_ERR_CORRUPT);
			}
			// The DC is coded as the difference from the component's previous block, and the sum
			// is kept without the quantiser factor.
			last_dc_val[c] += extend(uint32_t(r), s);
			p[0] = trunc16(last_dc_val[c] * q[0]);
			// The AC slot cannot change inside a block: testing it once tests every symbol.
			huffman_table *const ac = huff_tabs[comp_ac_tab[c]];
			if (!ac) {
				stop_decoding(JPEG_ERR_CORRUPT);
			}
			// The positions this block writes, one bit each: of those the slot's previous
			// block wrote, only the ones left unwritten are cleared afterwards.
			uint64_t written = 0;
			int k = 1;
			for (; k < 64;) {
				int extra;
				int sym = decode_symbol_from(bb, bl, ac, &extra);
				int run = sym >> 4, size = sym & 15;
				if (size) {
					// The high half of the symbol is the number of zeros to skip. Symbol 0x23 at k
					// = 1 skips two, reads 3 value bits for position 3, which is natural index 16,
					// and goes on at 4.
					k += run;
					if (k > 63) {
						stop_decoding(JPEG_ERR_CORRUPT);
					}
					p[ZAG[k]] = trunc16(extend(uint32_t(extra), size) * q[k]);
					written |= POSITION_BIT.bit[k];
					k++;
				} else if (run == 15) {
					// Symbol 0xF0 stands for 16 zeros, which from a position above 48 would run
					// past the end of the block.
					if (k > 48) {
						stop_decoding(JPEG_ERR_CORRUPT);
					}
					k += 16;
				} else {
					break;
				}
			}
			// Clearing the lowest set bit each time visits just the stale positions. Without this,
			// coefficients of the previous MCU would show up in this one.
			for (uint64_t stale = mcu_block_written[b] & ~written; stale; stale &= stale - 1) {
				p[ZAG[__builtin_ctzll(stale)]] = 0;
			}
			mcu_block_written[b] = written;
			// One past the last position reached, so a block whose first AC symbol ends it gives 1
			// and takes the flat path of inverse_dct().
			mcu_block_max_zag[b] = k;
		}
		transform_mcu(m);
		restarts_left--;
	}
	bit_buf = bb;
	bits_left = bl;
	if (mcu_rows_decoded + 1 >= frame_mcus_per_col) {
		finish_image();
	}
	mcu_lines_left = max_mcu_y_size;
}

// ---------------------------------------------------------------- coefficient buffers

coefficient_buffer *jpeg_decoder::make_coefficient_buffer(int p_across, int p_down, int p_w, int p_h) {
	coefficient_buffer *cb = static_cast<coefficient_buffer *>(alloc(sizeof(coefficient_buffer)));
	cb->blocks_across = p_across;
	cb->blocks_down = p_down;
	cb->block_width = p_w;
	cb->block_height = p_h;
	cb->block_bytes = p_w * p_h * 2;
	cb->data = static_cast<int16_t *>(alloc(size_t(p_across) * size_t(p_down) * size_t(cb->block_bytes), true));
	return cb;
}

// All access to the coefficient buffers passes this bounds check, so a scan cannot write outside
// the frame's blocks. The pointer lasts as long as the pool.
int16_t *jpeg_decoder::coefficient_block(coefficient_buffer *p_buf, int p_x, int p_y) {
	if (!p_buf || p_x < 0 || p_y < 0 || p_x >= p_buf->blocks_across || p_y >= p_buf->blocks_down) {
		stop_decoding(JPEG_ERR_CORRUPT);
	}
	return p_buf->data + (size_t(p_y) * size_t(p_buf->blocks_across) + size_t(p_x)) * size_t(p_buf->block_width * p_buf->block_height);
}

// Decodes every scan up to the end of the image into one DC and one AC buffer per component,
// cleared at first so that whatever no scan sends stays 0.
void jpeg_decoder::read_all_scans() {
	for (int c = 0; c < comps_in_frame; c++) {
		int across = frame_mcus_per_row * comp_h_samp[c], down = frame_mcus_per_col * comp_v_samp[c];
		dc_coeffs[c] = make_coefficient_buffer(across, down, 1, 1);
		ac_coeffs[c] = make_coefficient_buffer(across, down, 8, 8);
	}
	// The first sequential scan's header has already been read.
	bool have_scan = !progressive;
	for (int scans = 1;; scans++) {
		if (!have_scan && !start_scan()) {
			break;
		}
		have_scan = false;
		if (progressive) {
			// DC and AC come in separate progressive scans: one starting at 0 must end there, and
			// one with AC coefficients may have only one component.
			if (spectral_end > 63 || spectral_start > spectral_end || (spectral_start > 0 && comps_in_scan != 1) || (spectral_start == 0 && spectral_end != 0)) {
				stop_decoding(JPEG_ERR_SPECTRAL);
			}
			// A refinement scan adds exactly one bit of precision below those already sent.
			if (successive_high != 0 && successive_low != successive_high - 1) {
				stop_decoding(JPEG_ERR_APPROXIMATION);
			}
			if (spectral_start == 0) {
				decode_scan(successive_high == 0 ? &jpeg_decoder::decode_dc_first : &jpeg_decoder::decode_dc_refine);
			} else {
				decode_scan(successive_high == 0 ? &jpeg_decoder::decode_ac_first : &jpeg_decoder::decode_ac_refine);
			}
		} else {
			decode_scan(&jpeg_decoder::decode_block_sequential);
		}
		reprime_bits();
		// Bounds the work, as a tiny scan can still cost a pass over all blocks.
		if (scans > 1000) {
			stop_decoding(JPEG_ERR_TOO_MANY_SCANS);
		}
	}
	// The last scan may have held one component, so the layout is set again to full MCUs, the form
	// in which load_mcu_row() and produce_line() use the blocks.
	comps_in_scan = comps_in_frame;
	for (int c = 0; c < comps_in_frame; c++) {
		comp_list[c] = c;
	}
	if (!order_mcu_blocks()) {
		stop_decoding(JPEG_ERR_CORRUPT);
	}
}

// Calls p_decoder for every block of the scan in coded order with its place in the component. With
// 2x2 sampling, an MCU visits offsets (0,0), (1,0), (0,1), (1,1), and then the column moves on by
// 2; a scan of one component goes block by block whatever the sampling.
void jpeg_decoder::decode_scan(block_decoder p_decoder) {
	int block_row[4] = {};
	for (int my = 0; my < mcus_per_col; my++) {
		int block_col[4] = {};
		for (int mx = 0; mx < mcus_per_row; mx++) {
			if (restart_interval && restarts_left == 0) {
				handle_restart();
			}
			int ox = 0, oy = 0;
			for (int b = 0; b < blocks_per_mcu; b++) {
				int c = mcu_org[b];
				(this->*p_decoder)(c, block_col[c] + ox, block_row[c] + oy);
				if (comps_in_scan == 1) {
					block_col[c]++;
				} else if (++ox == comp_h_samp[c]) {
					ox = 0;
					if (++oy == comp_v_samp[c]) {
						oy = 0;
						block_col[c] += comp_h_samp[c];
					}
				}
			}
			restarts_left--;
		}
		if (comps_in_scan == 1) {
			block_row[comp_list[0]]++;
		} else {
			for (int i = 0; i < comps_in_scan; i++) {
				block_row[comp_list[i]] += comp_v_samp[comp_list[i]];
			}
		}
	}
}

void jpeg_decoder::decode_dc_first(int p_comp, int p_x, int p_y) {
	int16_t *dc = coefficient_block(dc_coeffs[p_comp], p_x, p_y);
	huffman_table *t = huff_tabs[comp_dc_tab[p_comp]];
	if (!t) {
		stop_decoding(JPEG_ERR_CORRUPT);
	}
	int s = decode_symbol_plain(t);
	int d = 0;
	if (s) {
		if (s > 15) {
			stop_decoding(JPEG_ERR_CORRUPT);
		}
		d = extend(read_entropy_bits(s), s);
	}
	last_dc_val[p_comp] += d;
	// The prediction is kept at the scan's reduced precision and only the stored value is scaled
	// up: -3 with a shift of 1 is stored as -6. The shift is done unsigned, for negative values.
	dc[0] = trunc16(int(uint32_t(last_dc_val[p_comp]) << successive_low));
}

void jpeg_decoder::decode_dc_refine(int p_comp, int p_x, int p_y) {
	if (read_entropy_bits(1)) {
		int16_t *dc = coefficient_block(dc_coeffs[p_comp], p_x, p_y);
		// The bit is simply set, for negative values too, since the DC is reduced as a two's
		// complement number: -6 with bit 0 set is -5.
		dc[0] = trunc16(dc[0] | (1 << successive_low));
	}
}

void jpeg_decoder::decode_ac_first(int p_comp, int p_x, int p_y) {
	// An earlier block announced that this one has nothing in the band, so no bits are read.
	if (eob_run) {
		eob_run--;
		return;
	}
	int16_t *p = coefficient_block(ac_coeffs[p_comp], p_x, p_y);
	for (int k = spectral_start; k <= spectral_end; k++) {
		huffman_table *t = huff_tabs[comp_ac_tab[p_comp]];
		if (!t) {
			stop_decoding(JPEG_ERR_CORRUPT);
		}
		int s = decode_symbol_plain(t);
		int r = s >> 4;
		s &= 15;
		if (s) {
			k += r;
			if (k > 63) {
				stop_decoding(JPEG_ERR_CORRUPT);
			}
			int v = extend(read_entropy_bits(s), s);
			p[ZAG[k]] = trunc16(int(uint32_t(v) << successive_low));
		} else if (r == 15) {
			// Together with the loop's own step this passes 16 positions.
			k += 15;
			if (k > 63) {
				stop_decoding(JPEG_ERR_CORRUPT);
			}
		} else {
			// The run covers 2^r blocks plus r further bits, less this one, which ends here: r = 3
			// with bits 5 leaves 12 blocks to skip.
			eob_run = (1 << r) - 1;
			if (r) {
				eob_run += int(read_entropy_bits(r));
			}
			break;
		}
	}
}

void jpeg_decoder::decode_ac_refine(int p_comp, int p_x, int p_y) {
	// The bit being added, as a step away from zero for positive and for negative coefficients.
	const int p1 = 1 << successive_low;
	const int m1 = int(uint32_t(-1) << successive_low);
	int16_t *p = coefficient_block(ac_coeffs[p_comp], p_x, p_y);
	if (spectral_end > 63) {
		stop_decoding(JPEG_ERR_CORRUPT);
	}
	int k = spectral_start;
	// Reads one correction bit for a coefficient that is already non-zero and, if it is set, makes
	// its magnitude larger: with p1 = 2, 8 becomes 10 and -8 becomes -10.
	auto refine = [&](int16_t *p_coef) {
		if (read_entropy_bits(1) && (*p_coef & p1) == 0) {
			*p_coef = trunc16(*p_coef >= 0 ? *p_coef + p1 : *p_coef + m1);
		}
	};
	if (eob_run == 0) {
		for (; k <= spectral_end; k++) {
			huffman_table *t = huff_tabs[comp_ac_tab[p_comp]];
			if (!t) {
				stop_decoding(JPEG_ERR_CORRUPT);
			}
			int s = decode_symbol_plain(t);
			int r = s >> 4;
			s &= 15;
			int value = 0;
			if (s) {
				// A coefficient that appears in this scan has just this one bit of magnitude, so
				// the only valid size is 1, followed by its sign.
				if (s != 1) {
					stop_decoding(JPEG_ERR_CORRUPT);
				}
				value = read_entropy_bits(1) ? p1 : m1;
			} else if (r != 15) {
				// Unlike in the first scan, this block is counted too: the rest of its band still
				// has correction bits, read below before the run is lowered.
				eob_run = 1 << r;
				if (r) {
					eob_run += int(read_entropy_bits(r));
				}
				break;
			}
			// The run counts only coefficients that are still zero; non-zero ones on the way take
			// a correction bit each. The loop stops at the zero where the new value goes, or for a
			// run of 15 without a value at the sixteenth zero, which the outer loop then steps
			// over.
			do {
				int16_t *z = p + ZAG[k & 63];
				if (*z != 0) {
					refine(z);
				} else {
					if (r == 0) {
						break;
					}
					r--;
				}
				k++;
			} while (k <= spectral_end);
			if (value && k < 64) {
				p[ZAG[k]] = trunc16(value);
			}
		}
	}
	if (eob_run > 0) {
		for (; k <= spectral_end; k++) {
			int16_t *z = p + ZAG[k & 63];
			if (*z != 0) {
				refine(z);
			}
		}
		eob_run--;
	}
}

// Reads the same coding as decode_mcu_row(), but stores the coefficients without the quantiser
// factors, which load_mcu_row() applies later.
void jpeg_decoder::decode_block_sequential(int p_comp, int p_x, int p_y) {
	int16_t *dc = coefficient_block(dc_coeffs[p_comp], p_x, p_y);
	int16_t *p = coefficient_block(ac_coeffs[p_comp], p_x, p_y);
	huffman_table *dt = huff_tabs[comp_dc_tab[p_comp]];
	if (!dt) {
		stop_decoding(JPEG_ERR_CORRUPT);
	}
	int r;
	int s = decode_symbol(dt, &r);
	if (s > 15) {
		stop_decoding(JPEG_ERR_CORRUPT);
	}
	last_dc_val[p_comp] += extend(uint32_t(r), s);
	dc[0] = trunc16(last_dc_val[p_comp]);
	memset(p, 0, 128);
	for (int k = 1; k < 64;) {
		huffman_table *ac = huff_tabs[comp_ac_tab[p_comp]];
		if (!ac) {
			stop_decoding(JPEG_ERR_CORRUPT);
		}
		int extra;
		int sym = decode_symbol(ac, &extra);
		int run = sym >> 4, size = sym & 15;
		if (size) {
			k += run;
			if (k > 63) {
				stop_decoding(JPEG_ERR_CORRUPT);
			}
			p[ZAG[k]] = trunc16(extend(uint32_t(extra), size));
			k++;
		} else if (run == 15) {
			if (k > 48) {
				stop_decoding(JPEG_ERR_CORRUPT);
			}
			k += 16;
		} else {
			break;
		}
	}
}

// The counterpart of decode_mcu_row() for buffered pictures: it joins the stored DC and AC of each
// block, dequantises them and transforms the row. It copies whole blocks, so nothing of the
// previous MCU is left to clear.
void jpeg_decoder::load_mcu_row() {
	int block_col[4] = {};
	for (int m = 0; m < mcus_per_row; m++) {
		int ox = 0, oy = 0;
		for (int b = 0; b < blocks_per_mcu; b++) {
			int c = mcu_org[b];
			if (comp_quant[c] > 3 || !quant[comp_quant[c]]) {
				stop_decoding(JPEG_ERR_CORRUPT);
			}
			const int16_t *q = quant[comp_quant[c]];
			int x = block_col[c] + ox, y = block_y_mcu[c] + oy;
			const int16_t *ac = coefficient_block(ac_coeffs[c], x, y);
			const int16_t *dc = coefficient_block(dc_coeffs[c], x, y);
			int16_t *p = mcu_coefficients + b * 64;
			memcpy(p, ac, 128);
			p[0] = dc[0];
			int count = 1;
			// Searched from the end to find how much of the block is in use; with no AC
			// coefficient the count stays 1, and the block is filled flat.
			for (int k = 63; k >= 1; k--) {
				if (p[ZAG[k]]) {
					count = k + 1;
					break;
				}
			}
			mcu_block_max_zag[b] = count;
			for (int k = count - 1; k >= 0; k--) {
				if (p[ZAG[k]]) {
					p[ZAG[k]] = trunc16(p[ZAG[k]] * q[k]);
				}
			}
			if (comps_in_scan == 1) {
				block_col[c]++;
			} else if (++ox == comp_h_samp[c]) {
				ox = 0;
				if (++oy == comp_v_samp[c]) {
					oy = 0;
					block_col[c] += comp_h_samp[c];
				}
			}
		}
		transform_mcu(m);
	}
	if (comps_in_scan == 1) {
		block_y_mcu[comp_list[0]]++;
	} else {
		for (int i = 0; i < comps_in_scan; i++) {
			block_y_mcu[comp_list[i]] += comp_v_samp[comp_list[i]];
		}
	}
	if (mcu_rows_decoded + 1 >= frame_mcus_per_col) {
		finish_image();
	}
	mcu_lines_left = max_mcu_y_size;
}

// ---------------------------------------------------------------- colour and lines

void jpeg_decoder::build_color_tables() {
	// The usual JPEG YCbCr factors times 65536, with chroma centred on 128. Red and blue are
	// rounded to whole steps here: Cr 228 adds 140 to red. The green parts keep their fraction,
	// and the half for rounding is in one of them only, as they are added before the shift.
	for (int i = 0; i < 256; i++) {
		int k = i - 128;
		color_tables[CR_TO_R][i] = (91881 * k + 32768) >> 16;
		color_tables[CB_TO_B][i] = (116130 * k + 32768) >> 16;
		color_tables[CR_TO_G][i] = -46802 * k;
		color_tables[CB_TO_G][i] = -22554 * k + 32768;
	}
}

void jpeg_decoder::decode_next_row() {
	if (layout == LAYOUT_H1V2 || layout == LAYOUT_H2V2) {
		// With half-height chroma, lines at the edge of an MCU row mix chroma of two rows, so the
		// older samples are kept by swapping buffers; the next row is then decoded over the
		// oldest.
		uint8_t *t = sample_buf;
		sample_buf = sample_buf_prev;
		sample_buf_prev = t;
		sample_buf_prev_valid = mcu_rows_decoded > 0;
	}
	if (buffered) {
		load_mcu_row();
	} else {
		decode_mcu_row();
	}
	mcu_rows_decoded++;
}

// The samples of one MCU row: the current one, or the one before it when kept.
const uint8_t *jpeg_decoder::block_rows(int p_mcu_row) const {
	if (p_mcu_row == mcu_rows_decoded - 1 || !sample_buf_prev_valid) {
		return sample_buf;
	}
	return sample_buf_prev;
}

// Converts picture line p_y into scan_line_0. The MCU rows that hold the line and its chroma
// neighbours must be in the two sample buffers, which decode() sees to.
void jpeg_decoder::produce_line(int p_y) {
	const int w = image_x_size;
	const int bpm = blocks_per_mcu;
	const int mh = max_mcu_y_size;
	uint8_t *out = scan_line_0;
	const int ymr = p_y / mh, yr = p_y % mh;
	const uint8_t *ybuf = block_rows(ymr);
	if (layout == LAYOUT_GREY) {
		for (int m = 0; m < frame_mcus_per_row; m++) {
			memcpy(out + m * 8, ybuf + size_t(m) * 64 + (yr & 7) * 8, 8);
		}
		return;
	}
	const bool box = (flags & FLAG_BOX_CHROMA) != 0;
	const int hs = comp_h_samp[0], vs = comp_v_samp[0];
	// The chroma blocks are the last two of each MCU, after all its luminance blocks.
	const int cb_block = bpm - 2, cr_block = bpm - 1;
	const int last_x = ((w + 1) >> 1) - 1;
	const int last_y = ((image_y_size + 1) >> 1) - 1;
	int cy0 = p_y, cy1 = p_y, wy0 = 1, wy1 = 0;
	if (vs == 2) {
		if (box) {
			cy0 = cy1 = p_y >> 1;
		} else {
			int base = (p_y - 1) >> 1;
			cy0 = base < 0 ? 0 : base;
			cy1 = base + 1 > last_y ? last_y : base + 1;
			wy0 = (p_y & 1) ? 3 : 1;
			wy1 = 4 - wy0;
		}
	}
	// The chroma rows combined vertically first (weights wy0, wy1), per chroma column; a
	// chroma column's eight samples lie side by side in its MCU's block. Every column of the
	// row's blocks is combined, so that whole luminance blocks can be converted below: the
	// line's padding holds the pixels past the width. Index 0 stands for column -1.
	uint16_t *vcb = chroma_row, *vcr = chroma_row + chroma_row_len;
	const uint8_t *b0 = block_rows(cy0 >> 3), *b1 = block_rows(cy1 >> 3);
	const size_t r0 = size_t(cy0 & 7) * 8, r1 = size_t(cy1 & 7) * 8;
	const size_t mcu_bytes = size_t(bpm) * 64;
	const size_t cb_ofs = size_t(cb_block) * 64, cr_ofs = size_t(cr_block) * 64;
	for (int m = 0; m < frame_mcus_per_row; m++) {
		const size_t mo = size_t(m) * mcu_bytes;
		const uint8_t *cb0 = b0 + mo + cb_ofs + r0, *cb1 = b1 + mo + cb_ofs + r1;
		const uint8_t *cr0 = b0 + mo + cr_ofs + r0, *cr1 = b1 + mo + cr_ofs + r1;
		uint16_t *dcb = vcb + 1 + m * 8, *dcr = vcr + 1 + m * 8;
		for (int j = 0; j < 8; j++) {
			dcb[j] = uint16_t(cb0[j] * wy0 + cb1[j] * wy1);
			dcr[j] = uint16_t(cr0[j] * wy0 + cr1[j] * wy1);
		}
	}
	const bool vfiltered = vs == 2 && !box;
	const size_t y_row = size_t(yr >> 3) * size_t(hs) * 64 + size_t(yr & 7) * 8;
	const uint8_t *y = ybuf + y_row;
	const int luma_blocks = (w + 7) >> 3;
	if (hs == 1) {
		if (vfiltered) {
			convert_line<CHROMA_OWN, 2>(y, mcu_bytes, luma_blocks, vcb + 1, vcr + 1, color_tables, out);
		} else {
			convert_line<CHROMA_OWN, 0>(y, mcu_bytes, luma_blocks, vcb + 1, vcr + 1, color_tables, out);
		}
	} else if (box) {
		convert_line<CHROMA_REPEAT, 0>(y, mcu_bytes, luma_blocks, vcb + 1, vcr + 1, color_tables, out);
	} else {
		// Pixel x mixes chroma columns (x - 1) >> 1 and the one after it, the first clamped
		// to 0 and the second to the last column: the copies before the first column and
		// after the last stand for the clamped neighbours, so the pairs need no tests.
		vcb[0] = vcb[1];
		vcr[0] = vcr[1];
		vcb[last_x + 2] = vcb[last_x + 1];
		vcr[last_x + 2] = vcr[last_x + 1];
		if (vfiltered) {
			convert_line<CHROMA_FILTER, 4>(y, mcu_bytes, luma_blocks, vcb + 1, vcr + 1, color_tables, out);
		} else {
			convert_line<CHROMA_FILTER, 2>(y, mcu_bytes, luma_blocks, vcb + 1, vcr + 1, color_tables, out);
		}
	}
}

// Holds the setjmp for row decoding in a frame that stays alive until the row is done. decode()
// just sees false, and its own local variables are not touched by the jump.
bool jpeg_decoder::run_row_step() {
	if (setjmp(jmp_state)) {
		return false;
	}
	decode_next_row();
	return true;
}

// Gives the next line, then JPEG_DONE when none are left. The line is in a buffer that the next
// call overwrites, and its length includes the padding to 16 pixels.
int jpeg_decoder::decode(const void **p_line, uint32_t *p_len) {
	if (status || !ready) {
		return JPEG_FAILED;
	}
	if (total_lines_left == 0) {
		return JPEG_DONE;
	}
	const bool vfilter = !(flags & FLAG_BOX_CHROMA) && (layout == LAYOUT_H1V2 || layout == LAYOUT_H2V2);
	bool early = false;
	bool need = false;
	if (vfilter) {
		// With filtered half-height chroma, the next MCU row is decoded one line early, at the
		// last line of the current row, since that line mixes in its first chroma row. The
		// picture's last line needs no row after it.
		need = total_lines_left == image_y_size || (mcu_lines_left == 1 && total_lines_left > 1);
		early = total_lines_left != image_y_size;
	} else {
		need = mcu_lines_left == 0;
	}
	if (need && !run_row_step()) {
		return JPEG_FAILED;
	}
	produce_line(image_y_size - total_lines_left);
	// A row decoded early has just set mcu_lines_left to its full height, while the line now given
	// still belongs to the row before. Counting it would bring each later row in one line too
	// soon.
	if (!(need && early)) {
		mcu_lines_left--;
	}
	total_lines_left--;
	*p_line = scan_line_0;
	*p_len = uint32_t(real_dest_bytes_per_scan_line);
	return JPEG_OK;
}

} // namespace jpgd
