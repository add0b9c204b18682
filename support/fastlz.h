#ifndef ZARVO_FASTLZ_H
#define ZARVO_FASTLZ_H

// FastLZ: a byte-oriented LZ77 block codec with one hash probe per position and no entropy
// stage. Two levels share one instruction format; byte 0 of a block carries the level in
// its top three bits (0 = level 1, 1 = level 2). Level 1 reaches back 8192 bytes and codes
// long matches in 262-byte chunks; level 2 adds run detection, far matches up to 73727
// bytes back and unbounded match lengths.
//
// Self-contained: no engine headers, no allocation, no state between calls.

#include <cstdint>

// Compress p_length bytes. The output must hold at least max(66, n + n * 6 / 100) bytes;
// the compressors never check it. Returns the compressed size (0 for empty input).
int fastlz_compress_level1(const uint8_t *p_input, int p_length, uint8_t *p_output);
int fastlz_compress_level2(const uint8_t *p_input, int p_length, uint8_t *p_output);

// Decodes one block into at most p_capacity bytes. Returns the number of bytes produced,
// or 0 for an empty or malformed block or one that would not fit.
int fastlz_decompress(const uint8_t *p_input, int p_length, uint8_t *p_output, int p_capacity);

// The decoder's match copy: forward, so that a source overlapping the destination repeats
// the last (p_dst - p_src) bytes.
void fastlz_copy_match(uint8_t *p_dst, const uint8_t *p_src, uint32_t p_count);

#endif // ZARVO_FASTLZ_H
