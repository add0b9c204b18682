#include "drivers/png/image_loader_png.h"

#include <png.h>

#include <zlib.h>

#include <cstring>
#include <memory>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define PNG_X86_DISPATCH 1
#endif

#include "core/error_macros.h"

#if defined(PNG_X86_DISPATCH)
namespace {

// The Adler-32 sum over whole groups of 32 bytes, as the 16-byte loop below takes it: the
// plain sum from sums of absolute differences, the weighted one (32 for the first byte of
// a group down to 1 for the last) from byte products added in pairs and then in fours.
__attribute__((target("avx2"))) uint32_t adler32_wide(uint32_t p_adler, const uint8_t *p_data, size_t p_size) {
	const size_t run = 5536; // 173 groups: below zlib's NMAX, a multiple of 32
	const uint32_t base = 65521;
	uint32_t s1 = p_adler & 0xffff;
	uint32_t s2 = p_adler >> 16;
	const __m256i zero = _mm256_setzero_si256();
	const __m256i ones = _mm256_set1_epi16(1);
	const __m256i weights = _mm256_setr_epi8(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12,
			11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
	while (p_size >= 32) {
		const size_t groups = (p_size < run ? p_size : run) / 32;
		p_size -= groups * 32;
		__m256i sum = zero, sum_before = zero, weighted = zero;
		for (size_t g = 0; g < groups; g++, p_data += 32) {
			const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p_data));
			sum_before = _mm256_add_epi32(sum_before, sum);
			sum = _mm256_add_epi32(sum, _mm256_sad_epu8(bytes, zero));
			weighted = _mm256_add_epi32(weighted, _mm256_madd_epi16(_mm256_maddubs_epi16(bytes, weights), ones));
		}
		uint32_t lanes[3][8];
		_mm256_storeu_si256(reinterpret_cast<__m256i *>(lanes[0]), sum);
		_mm256_storeu_si256(reinterpret_cast<__m256i *>(lanes[1]), sum_before);
		_mm256_storeu_si256(reinterpret_cast<__m256i *>(lanes[2]), weighted);
		uint64_t totals[3] = {};
		for (int i = 0; i < 3; i++) {
			for (int j = 0; j < 8; j++) {
				totals[i] += lanes[i][j];
			}
		}
		s2 = uint32_t((s2 + uint64_t(s1) * (groups * 32) + 32 * totals[1] + totals[2]) % base);
		s1 = uint32_t((s1 + totals[0]) % base);
	}
	return s2 << 16 | s1;
}

bool adler_wide_supported() {
	static const bool supported = __builtin_cpu_supports("avx2");
	return supported;
}

} // namespace
#endif

uint32_t deflate_adler32(uint32_t p_adler, const uint8_t *p_data, size_t p_size) {
#if defined(PNG_X86_DISPATCH)
	if (p_size >= 64 && adler_wide_supported()) {
		const size_t whole = p_size & ~size_t(31);
		p_adler = adler32_wide(p_adler, p_data, whole);
		p_data += whole;
		p_size -= whole;
	}
#endif
	// The largest run of bytes whose sums stay below 2^32 before reducing (zlib's NMAX),
	// a multiple of 16.
	const size_t run = 5552;
	const uint32_t base = 65521;
	uint32_t s1 = p_adler & 0xffff;
	uint32_t s2 = p_adler >> 16;
#if defined(__SSE2__)
	// Sixteen bytes at a time: the plain sum from the sums of absolute differences with
	// zero, the weighted one (16 for the first byte down to 1 for the last) from 16-bit
	// products, and the running sum before each group, counted 16 times at the end.
	const __m128i zero = _mm_setzero_si128();
	const __m128i first_weights = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
	const __m128i last_weights = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
	while (p_size >= 16) {
		const size_t groups = (p_size < run ? p_size : run) / 16;
		p_size -= groups * 16;
		__m128i sum = zero, sum_before = zero, weighted = zero;
		for (size_t g = 0; g < groups; g++, p_data += 16) {
			const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p_data));
			sum_before = _mm_add_epi32(sum_before, sum);
			sum = _mm_add_epi32(sum, _mm_sad_epu8(bytes, zero));
			weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpacklo_epi8(bytes, zero), first_weights));
			weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpackhi_epi8(bytes, zero), last_weights));
		}
		uint32_t lanes[3][4];
		_mm_storeu_si128(reinterpret_cast<__m128i *>(lanes[0]), sum);
		_mm_storeu_si128(reinterpret_cast<__m128i *>(lanes[1]), sum_before);
		_mm_storeu_si128(reinterpret_cast<__m128i *>(lanes[2]), weighted);
		uint64_t totals[3];
		for (int i = 0; i < 3; i++) {
			totals[i] = uint64_t(lanes[i][0]) + lanes[i][1] + lanes[i][2] + lanes[i][3];
		}
		s2 = uint32_t((s2 + uint64_t(s1) * (groups * 16) + 16 * totals[1] + totals[2]) % base);
		s1 = uint32_t((s1 + totals[0]) % base);
	}
#endif
	while (p_size > 0) {
		const size_t n = p_size < run ? p_size : run;
		for (size_t i = 0; i < n; i++) {
			s1 += p_data[i];
			s2 += s1;
		}
		p_data += n;
		p_size -= n;
		s1 %= base;
		s2 %= base;
	}
	return s2 << 16 | s1;
}

#if defined(PNG_X86_DISPATCH)
namespace {

// The CRC-32 of whole 16-byte groups, at least four of them, by carry-less multiplication:
// four 128-bit lanes folded forward 64 bytes at a time, folded into one, reduced to 64 bits
// and then by Barrett reduction to the 32-bit remainder. The constants are powers of x
// modulo the (bit-reflected) polynomial 0x1db710641, as in Intel's "Fast CRC Computation
// for Generic Polynomials Using PCLMULQDQ". Takes and gives the register value, without
// the inversions before and after.
__attribute__((target("pclmul,sse4.1"))) uint32_t crc32_folded(uint32_t p_crc, const uint8_t *p_data, size_t p_size) {
	const __m128i k1k2 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
	const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
	const __m128i k5k0 = _mm_set_epi64x(0, 0x0163cd6124);
	const __m128i poly = _mm_set_epi64x(0x01f7011641, 0x01db710641);
	const __m128i low_words = _mm_setr_epi32(~0, 0, ~0, 0);

	__m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p_data + 0x00));
	__m128i x2 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p_data + 0x10));
	__m128i x3 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p_data + 0x20));
	__m128i x4 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p_data + 0x30));
	x1 = _mm_xor_si128(x1, _mm_cvtsi32_si128(int(p_crc)));
	p_data += 64;
	p_size -= 64;

	while (p_size >= 64) {
		const __m128i x5 = _mm_clmulepi64_si128(x1, k1k2, 0x00);
		const __m128i x6 = _mm_clmulepi64_si128(x2, k1k2, 0x00);
		const __m128i x7 = _mm_clmulepi64_si128(x3, k1k2, 0x00);
		const __m128i x8 = _mm_clmulepi64_si128(x4, k1k2, 0x00);
		x1 = _mm_clmulepi64_si128(x1, k1k2, 0x11);
		x2 = _mm_clmulepi64_si128(x2, k1k2, 0x11);
		x3 = _mm_clmulepi64_si128(x3, k1k2, 0x11);
		x4 = _mm_clmulepi64_si128(x4, k1k2, 0x11);
		x1 = _mm_xor_si128(_mm_xor_si128(x1, x5), _mm_loadu_si128(reinterpret_cast<const __m128i *>(p_data + 0x00)));
		x2 = _mm_xor_si128(_mm_xor_si128(x2, x6), _mm_loadu_si128(reinterpret_cast<const __m128i *>(p_data + 0x10)));
		x3 = _mm_xor_si128(_mm_xor_si128(x3, x7), _mm_loadu_si128(reinterpret_cast<const __m128i *>(p_data + 0x20)));
		x4 = _mm_xor_si128(_mm_xor_si128(x4, x8), _mm_loadu_si128(reinterpret_cast<const __m128i *>(p_data + 0x30)));
		p_data += 64;
		p_size -= 64;
	}

	// Four lanes into one, then the remaining groups of 16 into it.
	const __m128i lanes[3] = { x2, x3, x4 };
	for (const __m128i &lane : lanes) {
		const __m128i low = _mm_clmulepi64_si128(x1, k3k4, 0x00);
		x1 = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x1, k3k4, 0x11), lane), low);
	}
	while (p_size >= 16) {
		const __m128i low = _mm_clmulepi64_si128(x1, k3k4, 0x00);
		x1 = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x1, k3k4, 0x11), _mm_loadu_si128(reinterpret_cast<const __m128i *>(p_data))), low);
		p_data += 16;
		p_size -= 16;
	}

	// 128 bits to 64.
	__m128i x = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, k3k4, 0x10));
	x = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x, low_words), k5k0, 0x00), _mm_srli_si128(x, 4));

	// Barrett reduction to 32 bits.
	__m128i t = _mm_clmulepi64_si128(_mm_and_si128(x, low_words), poly, 0x10);
	t = _mm_clmulepi64_si128(_mm_and_si128(t, low_words), poly, 0x00);
	return uint32_t(_mm_extract_epi32(_mm_xor_si128(x, t), 1));
}

bool crc_folding_supported() {
	static const bool supported = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
	return supported;
}

} // namespace
#endif

uint32_t png_crc32(uint32_t p_crc, const uint8_t *p_data, size_t p_size) {
#if defined(PNG_X86_DISPATCH)
	if (p_size >= 64 && crc_folding_supported()) {
		const size_t folded = p_size & ~size_t(15);
		p_crc = ~crc32_folded(~p_crc, p_data, folded);
		p_data += folded;
		p_size -= folded;
	}
#endif
	return p_size ? uint32_t(crc32_z(p_crc, p_data, p_size)) : p_crc;
}

namespace {

// The common files (8 bits a channel, grey or colour, with or without alpha, not
// interlaced, no palette) that carry none of the chunks that change how their pixels
// read (transparency key, gamma, chromaticities, colour profile, sRGB intent, significant
// bits) hold their pixels as stored: these are inflated here by zlib in one call and
// unfiltered straight into the image, instead of libpng's row-by-row inflating. Every
// check is strict: any other file, and any file with a fault (a checksum, a length, a
// filter, data short or left over), goes to libpng's simplified reader, which gives the
// results and reports it always has.

bool has_signature(const uint8_t *p_file, size_t p_size) {
	static const uint8_t signature[8] = { 137, 80, 78, 71, 13, 10, 26, 10 };
	return p_size >= 8 && memcmp(p_file, signature, 8) == 0;
}

uint32_t big_endian(const uint8_t *p_bytes) {
	return uint32_t(p_bytes[0]) << 24 | uint32_t(p_bytes[1]) << 16 | uint32_t(p_bytes[2]) << 8 | uint32_t(p_bytes[3]);
}

struct Chunk {
	uint32_t length = 0;
	const uint8_t *type = nullptr;
	const uint8_t *data = nullptr;
};

// The chunk at r_at, its checksum verified unless it was before; false at the end or on a
// fault.
bool next_chunk(const uint8_t *p_file, size_t p_size, size_t &r_at, Chunk &r_chunk, bool p_verify = true) {
	if (p_size - r_at < 12) {
		return false;
	}
	r_chunk.length = big_endian(p_file + r_at);
	if (r_chunk.length > 0x7fffffffu || r_chunk.length > p_size - r_at - 12) {
		return false;
	}
	r_chunk.type = p_file + r_at + 4;
	r_chunk.data = p_file + r_at + 8;
	if (p_verify && png_crc32(0, r_chunk.type, r_chunk.length + 4) != big_endian(r_chunk.data + r_chunk.length)) {
		return false;
	}
	r_at += 12 + size_t(r_chunk.length);
	return true;
}

bool is_type(const Chunk &p_chunk, const char *p_type) {
	return memcmp(p_chunk.type, p_type, 4) == 0;
}

// libpng refuses a chunk whose type is not four ASCII letters.
bool type_is_letters(const Chunk &p_chunk) {
	for (int i = 0; i < 4; i++) {
		const uint8_t c = p_chunk.type[i] | 0x20;
		if (c < 'a' || c > 'z') {
			return false;
		}
	}
	return true;
}

// Ancillary chunks (first letter lower case) other than these leave the pixels as they are
// and libpng's simplified reader passes over them.
bool changes_pixels(const Chunk &p_chunk) {
	static const char *const types[] = { "tRNS", "gAMA", "cHRM", "iCCP", "sRGB", "sBIT" };
	for (const char *type : types) {
		if (is_type(p_chunk, type)) {
			return true;
		}
	}
	return false;
}

uint8_t paeth(int p_left, int p_up, int p_up_left) {
	const int p = p_left + p_up - p_up_left;
	const int to_left = p > p_left ? p - p_left : p_left - p;
	const int to_up = p > p_up ? p - p_up : p_up - p;
	const int to_up_left = p > p_up_left ? p - p_up_left : p_up_left - p;
	if (to_left <= to_up && to_left <= to_up_left) {
		return uint8_t(p_left);
	}
	return uint8_t(to_up <= to_up_left ? p_up : p_up_left);
}

// One filtered row into pixels; p_prior is the row above, or null on the first row.
bool unfilter_row(uint8_t p_filter, const uint8_t *p_in, const uint8_t *p_prior, uint8_t *p_out, size_t p_stride, size_t p_bpp) {
	switch (p_filter) {
		case 0:
			memcpy(p_out, p_in, p_stride);
			return true;
		case 1:
			for (size_t i = 0; i < p_stride; i++) {
				p_out[i] = uint8_t(p_in[i] + (i >= p_bpp ? p_out[i - p_bpp] : 0));
			}
			return true;
		case 2:
			for (size_t i = 0; i < p_stride; i++) {
				p_out[i] = uint8_t(p_in[i] + (p_prior ? p_prior[i] : 0));
			}
			return true;
		case 3:
			for (size_t i = 0; i < p_stride; i++) {
				const int left = i >= p_bpp ? p_out[i - p_bpp] : 0;
				const int up = p_prior ? p_prior[i] : 0;
				p_out[i] = uint8_t(p_in[i] + ((left + up) >> 1));
			}
			return true;
		case 4:
			for (size_t i = 0; i < p_stride; i++) {
				const int left = i >= p_bpp ? p_out[i - p_bpp] : 0;
				const int up = p_prior ? p_prior[i] : 0;
				const int up_left = (p_prior && i >= p_bpp) ? p_prior[i - p_bpp] : 0;
				p_out[i] = uint8_t(p_in[i] + paeth(left, up, up_left));
			}
			return true;
		default:
			return false;
	}
}

// A stream in one chunk made only of stored blocks (the form of data kept uncompressed)
// is copied row by row without zlib, to exactly the bytes zlib would give. Every block's
// lengths, the Adler-32 trailer as the chunk's last four bytes, no IDAT after it and exactly
// p_height rows are checked; anything else, or any fault, gives false and leaves the stream
// to zlib, which then decides as it always has. p_stream is the stream after its header.
bool copy_stored_rows(const uint8_t *p_stream, size_t p_stream_size, bool p_more_data, uint8_t *p_pixels, size_t p_stride,
		uint32_t p_height, size_t p_bpp) {
	if (p_more_data) {
		return false;
	}
	const size_t row_size = p_stride + 1;
	std::unique_ptr<uint8_t[]> row_buffer; // a row split between blocks, made when one is
	size_t row_fill = 0;
	uint32_t row = 0;
	uint32_t adler = 1;
	size_t at = 0;
	bool final_block = false;
	while (!final_block) {
		if (p_stream_size - at < 5) {
			return false;
		}
		const uint8_t header = p_stream[at];
		if ((header & 6) != 0) {
			return false; // compressed: zlib's
		}
		final_block = (header & 1) != 0;
		const size_t length = size_t(p_stream[at + 1]) | size_t(p_stream[at + 2]) << 8;
		const size_t check = size_t(p_stream[at + 3]) | size_t(p_stream[at + 4]) << 8;
		if ((length ^ 0xffff) != check || p_stream_size - at - 5 < length) {
			return false;
		}
		const uint8_t *in = p_stream + at + 5;
		at += 5 + length;
		adler = deflate_adler32(adler, in, length);
		size_t left = length;
		while (left > 0) {
			if (row == p_height) {
				return false; // more bytes than rows
			}
			uint8_t *out = p_pixels + size_t(row) * p_stride;
			const uint8_t *prior = row > 0 ? out - p_stride : nullptr;
			if (row_fill == 0 && left >= row_size) {
				if (!unfilter_row(in[0], in + 1, prior, out, p_stride, p_bpp)) {
					return false;
				}
				in += row_size;
				left -= row_size;
				row++;
				continue;
			}
			if (!row_buffer) {
				row_buffer.reset(new (std::nothrow) uint8_t[row_size]);
				if (!row_buffer) {
					return false;
				}
			}
			const size_t take = left < row_size - row_fill ? left : row_size - row_fill;
			memcpy(row_buffer.get() + row_fill, in, take);
			row_fill += take;
			in += take;
			left -= take;
			if (row_fill == row_size) {
				if (!unfilter_row(row_buffer[0], row_buffer.get() + 1, prior, out, p_stride, p_bpp)) {
					return false;
				}
				row_fill = 0;
				row++;
			}
		}
	}
	return row == p_height && row_fill == 0 && p_stream_size - at == 4 && adler == big_endian(p_stream + at);
}

// Inflates the IDAT chunks from p_at on (their checksums already verified) and unfilters
// the rows into p_pixels as they come: the stream must hold exactly p_height rows of a
// filter byte and p_stride bytes, and end with the last of the chunks. zlib inflates the
// raw deflate data with the window the stream's header names, a few rows at a time into a
// small buffer that stays in the cache, and the header and the Adler-32 trailer are
// checked here as zlib would check them, the sum taken as the rows come out instead of
// inside every inflate call.
bool inflate_rows(const uint8_t *p_file, size_t p_size, size_t p_at, uint8_t *p_pixels, size_t p_stride, uint32_t p_height, size_t p_bpp) {
	const size_t row_size = p_stride + 1;
	const uint64_t total = uint64_t(row_size) * p_height;
	if (total > 0xffffffffu) {
		return false;
	}
	Chunk chunk;
	size_t at = p_at;
	// A header split over chunks, a preset dictionary or an unknown method is left to libpng.
	if (!next_chunk(p_file, p_size, at, chunk, false) || !is_type(chunk, "IDAT") || chunk.length < 2) {
		return false;
	}
	const uint8_t cmf = chunk.data[0], flg = chunk.data[1];
	if ((uint32_t(cmf) << 8 | flg) % 31 != 0 || (cmf & 15) != Z_DEFLATED || (cmf >> 4) > 7 || (flg & 0x20) != 0) {
		return false;
	}
	{
		size_t after = at;
		Chunk next;
		const bool more_data = next_chunk(p_file, p_size, after, next, false) && is_type(next, "IDAT");
		if (copy_stored_rows(chunk.data + 2, chunk.length - 2, more_data, p_pixels, p_stride, p_height, p_bpp)) {
			return true;
		}
	}
	// Rows are inflated into this buffer, which holds at least two.
	uint8_t local[16384];
	std::unique_ptr<uint8_t[]> heap;
	uint8_t *buffer = local;
	size_t capacity = sizeof(local);
	if (row_size > capacity / 2) {
		capacity = row_size * 2;
		heap.reset(new (std::nothrow) uint8_t[capacity]);
		if (!heap) {
			return false;
		}
		buffer = heap.get();
	}
	z_stream stream;
	memset(&stream, 0, sizeof(stream));
	if (inflateInit2(&stream, -int((cmf >> 4) + 8)) != Z_OK) {
		return false;
	}
	uint64_t remaining = total; // bytes the stream must still give
	size_t held = 0; // bytes of a row not yet complete, at the start of the buffer
	uint32_t row = 0;
	uint32_t adler = 1;
	bool deflated = false;
	uint8_t trailer[4];
	int trailer_size = 0;
	bool sound = true;
	const uint8_t *in = chunk.data + 2;
	size_t in_size = chunk.length - 2;
	for (;;) {
		// Anything after the trailer, even an empty chunk, is left to libpng to judge.
		if (trailer_size == 4) {
			sound = false;
			break;
		}
		stream.next_in = const_cast<Bytef *>(in);
		stream.avail_in = uInt(in_size);
		while (sound && !deflated && stream.avail_in > 0) {
			// Never more than the rows still to come: a stream that gives more fails on
			// the next call, which has no room left.
			const size_t room = size_t(remaining < capacity - held ? remaining : capacity - held);
			stream.next_out = buffer + held;
			stream.avail_out = uInt(room);
			const int result = inflate(&stream, Z_NO_FLUSH);
			const size_t got = room - stream.avail_out;
			adler = deflate_adler32(adler, buffer + held, got);
			held += got;
			remaining -= got;
			if (result == Z_STREAM_END) {
				deflated = true;
				sound = remaining == 0;
			} else if (result != Z_OK) {
				sound = false;
			}
			size_t used = 0;
			for (; sound && held - used >= row_size; used += row_size, row++) {
				const uint8_t *filtered = buffer + used;
				uint8_t *out = p_pixels + size_t(row) * p_stride;
				sound = unfilter_row(filtered[0], filtered + 1, row > 0 ? out - p_stride : nullptr, out, p_stride, p_bpp);
			}
			if (used > 0) {
				memmove(buffer, buffer + used, held - used);
				held -= used;
			}
		}
		if (!sound) {
			break;
		}
		if (deflated) {
			if (stream.avail_in > uInt(4 - trailer_size)) {
				sound = false;
				break;
			}
			memcpy(trailer + trailer_size, stream.next_in, stream.avail_in);
			trailer_size += int(stream.avail_in);
		}
		if (!next_chunk(p_file, p_size, at, chunk, false) || !is_type(chunk, "IDAT")) {
			break;
		}
		in = chunk.data;
		in_size = chunk.length;
	}
	inflateEnd(&stream);
	return sound && deflated && row == p_height && trailer_size == 4 && adler == big_endian(trailer);
}

// The image of a common file, or null to leave the file to libpng.
Ref<Image> decode_common(const uint8_t *p_file, size_t p_size) {
	if (!has_signature(p_file, p_size)) {
		return Ref<Image>();
	}
	size_t at = 8;
	Chunk header;
	if (!next_chunk(p_file, p_size, at, header) || !is_type(header, "IHDR") || header.length != 13) {
		return Ref<Image>();
	}
	const uint32_t width = big_endian(header.data);
	const uint32_t height = big_endian(header.data + 4);
	const uint8_t depth = header.data[8], color_type = header.data[9];
	// Sizes past the limit are refused by the simplified reader with its report.
	if (width < 1 || width > uint32_t(Image::MAX_WIDTH) || height < 1 || height > uint32_t(Image::MAX_HEIGHT) || depth != 8 ||
			header.data[10] != 0 || header.data[11] != 0 || header.data[12] != 0) {
		return Ref<Image>();
	}
	int channels = 0;
	Image::Format format = Image::FORMAT_L8;
	switch (color_type) {
		case 0:
			channels = 1;
			format = Image::FORMAT_L8;
			break;
		case 4:
			channels = 2;
			format = Image::FORMAT_LA8;
			break;
		case 2:
			channels = 3;
			format = Image::FORMAT_RGB8;
			break;
		case 6:
			channels = 4;
			format = Image::FORMAT_RGBA8;
			break;
		default:
			return Ref<Image>();
	}

	// The chunks: passable ancillary ones, one run of IDAT, then IEND as the file's end.
	size_t data_at = 0;
	bool data_done = false;
	for (;;) {
		const size_t chunk_at = at;
		Chunk chunk;
		if (!next_chunk(p_file, p_size, at, chunk)) {
			return Ref<Image>();
		}
		if (is_type(chunk, "IDAT")) {
			if (data_done) {
				return Ref<Image>();
			}
			if (data_at == 0) {
				data_at = chunk_at;
			}
			continue;
		}
		if (data_at != 0) {
			data_done = true;
		}
		if (is_type(chunk, "IEND")) {
			if (chunk.length != 0 || data_at == 0 || at != p_size) {
				return Ref<Image>();
			}
			break;
		}
		if (!type_is_letters(chunk) || !(chunk.type[0] & 0x20) || changes_pixels(chunk)) {
			return Ref<Image>();
		}
	}

	const size_t stride = size_t(width) * size_t(channels);
	PoolVector<uint8_t> pixels;
	// Every row is written, or the pixels are dropped.
	if (pixels.resize_uninitialized(int(stride * height)) != OK) {
		return Ref<Image>();
	}
	{
		PoolVector<uint8_t>::Write w = pixels.write();
		if (!w.ptr() || !inflate_rows(p_file, p_size, data_at, w.ptr(), stride, height, size_t(channels))) {
			return Ref<Image>();
		}
	}
	Ref<Image> image;
	image.create_new();
	image->create(int(width), int(height), false, format, pixels);
	return image;
}

// libpng takes each chunk before the image data whole, allocating what its length
// claims before finding the file shorter: a few bytes could make it take and clear a
// gigabyte. Such a file can only fail, so it is refused before libpng sees it.
bool header_chunk_runs_past_end(const uint8_t *p_file, size_t p_size) {
	if (!has_signature(p_file, p_size)) {
		return false;
	}
	size_t at = 8;
	while (p_size >= at && p_size - at >= 8) {
		const uint32_t length = big_endian(p_file + at);
		if (memcmp(p_file + at + 4, "IDAT", 4) == 0) {
			return false;
		}
		if (length > p_size - at - 8 || p_size - at - 8 - length < 4) {
			return true;
		}
		at += 12 + size_t(length);
	}
	return false;
}

} // namespace

Ref<Image> png_decode_memory(const uint8_t *p_data, size_t p_size) {
	const Ref<Image> common = decode_common(p_data, p_size);
	if (common.is_valid()) {
		return common;
	}
	if (header_chunk_runs_past_end(p_data, p_size)) {
		ERR_FAIL_V_MSG(Ref<Image>(), "The PNG file ends inside a chunk.");
	}
	png_image png;
	memset(&png, 0, sizeof(png));
	png.version = PNG_IMAGE_VERSION;
	if (!png_image_begin_read_from_memory(&png, p_data, p_size)) {
		ERR_FAIL_V_MSG(Ref<Image>(), png.message);
	}
	// Checked before the pixels are allocated: a header may claim any size.
	if (png.width < 1 || png.width > uint32_t(Image::MAX_WIDTH) || png.height < 1 || png.height > uint32_t(Image::MAX_HEIGHT)) {
		png_image_free(&png);
		ERR_FAIL_V_MSG(Ref<Image>(), "The PNG image is larger than an image can be.");
	}

	const bool color = png.format & PNG_FORMAT_FLAG_COLOR;
	const bool alpha = png.format & PNG_FORMAT_FLAG_ALPHA;
	Image::Format format;
	if (color) {
		png.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
		format = alpha ? Image::FORMAT_RGBA8 : Image::FORMAT_RGB8;
	} else {
		png.format = alpha ? PNG_FORMAT_GA : PNG_FORMAT_GRAY;
		format = alpha ? Image::FORMAT_LA8 : Image::FORMAT_L8;
	}

	const size_t size = PNG_IMAGE_SIZE(png);
	PoolVector<uint8_t> data;
	// A finished read has written every row; a failed one drops them.
	if (data.resize_uninitialized(int(size)) != OK) {
		png_image_free(&png);
		ERR_FAIL_V(Ref<Image>());
	}
	{
		PoolVector<uint8_t>::Write w = data.write();
		if (!png_image_finish_read(&png, nullptr, w.ptr(), 0, nullptr)) {
			ERR_FAIL_V_MSG(Ref<Image>(), png.message);
		}
	}
	Ref<Image> image;
	image.create_new();
	image->create(int(png.width), int(png.height), false, format, data);
	return image;
}

Ref<Image> lossless_unpack_png(const PoolVector<uint8_t> &p_data) {
	const int len = p_data.size();
	ERR_FAIL_COND_V(len < 4, Ref<Image>());
	PoolVector<uint8_t>::Read r = p_data.read();
	ERR_FAIL_COND_V(r[0] != 'P' || r[1] != 'N' || r[2] != 'G' || r[3] != ' ', Ref<Image>());
	return png_decode_memory(r.ptr() + 4, size_t(len - 4));
}

static Ref<Image> png_memory_loader(const uint8_t *p_data, int p_size) {
	return p_size > 0 ? png_decode_memory(p_data, size_t(p_size)) : Ref<Image>();
}

void register_png_memory_loader() {
	Image::_png_mem_loader_func = png_memory_loader;
}

void register_png_unpacker() {
	Image::lossless_unpacker = lossless_unpack_png;
}
