#ifndef ZARVO_HQ2X_H
#define ZARVO_HQ2X_H

// The hq2x pixel-art scaler: every pixel of an RGBA8 picture becomes a 2×2 block, each
// new pixel the source pixel or a fixed blend of it with one or two neighbours, chosen
// from which neighbours differ visibly from it. Straight edges stay sharp and diagonal
// ones are smoothed. Self-contained: it reports nothing.

#include <cstdint>

// p_src holds p_width × p_height pixels of four bytes (red, green, blue, alpha), rows top
// to bottom; p_dst receives 2·p_width × 2·p_height pixels, every one written. It works
// with three rows of the picture at a time, about 40 bytes a column besides; false, with
// p_dst untouched, when those cannot be had.
bool hq2x_resize(const uint8_t *p_src, uint32_t p_width, uint32_t p_height, uint8_t *p_dst);

// Whether two RGBA8 pixels differ visibly by luma, chroma or alpha.
bool hq2x_differ(const uint8_t *p_a, const uint8_t *p_b);

#endif // ZARVO_HQ2X_H
