#ifndef ZARVO_PVRTC_H
#define ZARVO_PVRTC_H

// PVRTC texture data (2 or 4 bits per pixel) decoded in software, and the Image's PVRTC
// decompression hook built on it.

#include <cstdint>

class Image;

// The index of block (p_y, p_x) in a twiddled array of p_height rows and p_width columns
// of blocks: the bits of y and x interleaved (y in the even positions) as far as the
// smaller side reaches, the rest of the longer side's coordinate above them. Both sides
// must be powers of two; a bad argument is reported and gives 0.
uint32_t twiddle_uv(uint32_t p_height, uint32_t p_width, uint32_t p_y, uint32_t p_x);

// One pixel's colour blended from the colours of the four blocks around it (P top left,
// Q top right, R bottom left, S bottom right; 5-bit red, green and blue, 4-bit alpha),
// widened to 8 bits per channel.
void interpolate_colors(const int p_p[4], const int p_q[4], const int p_r[4], const int p_s[4], bool p_2bit, int p_x, int p_y, int r_result[4]);

// Decodes the top level of p_size bytes of PVRTC blocks into p_width x p_height RGBA
// pixels. The decoder always looks at 2 x 2 blocks at least: data shorter than the block
// array is read from a zero-padded copy, never past its end.
void pvrtc_decode_blocks(const uint8_t *p_blocks, uint64_t p_size, bool p_2bit, int p_width, int p_height, uint8_t *r_pixels);

// The Image hook: a PVRTC2, PVRTC2A, PVRTC4 or PVRTC4A image becomes RGBA8 from its
// top level, its mipmaps rebuilt from that when it had them.
void _pvrtc_decompress(Image *p_img);

#endif // ZARVO_PVRTC_H
