#ifndef ZARVO_YUV_TO_RGBA_H
#define ZARVO_YUV_TO_RGBA_H

// Converts decoded video pictures (a luma plane and two colour-difference planes of 8-bit
// samples) to RGBA8 with fixed-point BT.601 in the limited range: R, G, B, then alpha 255.
// The colour planes are full size (4:4:4), half width (4:2:2) or half width and height
// (4:2:0); every pixel takes the colour sample that covers it, without interpolation.
// Strides are in bytes and may be negative (rows stored bottom-up). Width and height may
// be odd; the colour plane then has ceil(width / 2) columns (and ceil(height / 2) rows).
//
// Self-contained: no engine headers, no allocation.

#include <cstdint>

void yuv420_to_rgba8(uint8_t *p_dst, const uint8_t *p_y, const uint8_t *p_u, const uint8_t *p_v, int p_width, int p_height,
		int p_y_stride, int p_uv_stride, int p_dst_stride);
void yuv422_to_rgba8(uint8_t *p_dst, const uint8_t *p_y, const uint8_t *p_u, const uint8_t *p_v, int p_width, int p_height,
		int p_y_stride, int p_uv_stride, int p_dst_stride);
void yuv444_to_rgba8(uint8_t *p_dst, const uint8_t *p_y, const uint8_t *p_u, const uint8_t *p_v, int p_width, int p_height,
		int p_y_stride, int p_uv_stride, int p_dst_stride);

#endif // ZARVO_YUV_TO_RGBA_H
