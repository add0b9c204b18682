#ifndef ZARVO_POLYGON_CLIPPER_H
#define ZARVO_POLYGON_CLIPPER_H

// The polygon offsetter and boolean engine (Clipper) behind a C interface of flat integer
// arrays (core/math/polygon_clipper/polygon_clipper.cpp). No C++ object, exception or
// allocation crosses the interface: points go in as (x, y) pairs of 64-bit integers, and
// each result path comes back through the sink, in the order Clipper produced them, once
// the whole operation has succeeded.

#include <stddef.h>
#include <stdint.h>

#define POLYGON_CLIPPER_API extern "C"

enum PolygonClipperJoin {
	POLYGON_CLIPPER_JOIN_SQUARE,
	POLYGON_CLIPPER_JOIN_ROUND,
	POLYGON_CLIPPER_JOIN_MITER,
};

enum PolygonClipperEnd {
	POLYGON_CLIPPER_END_CLOSED_POLYGON,
	POLYGON_CLIPPER_END_CLOSED_LINE,
	POLYGON_CLIPPER_END_OPEN_BUTT,
	POLYGON_CLIPPER_END_OPEN_SQUARE,
	POLYGON_CLIPPER_END_OPEN_ROUND,
};

enum PolygonClipperOperation {
	POLYGON_CLIPPER_UNION,
	POLYGON_CLIPPER_DIFFERENCE,
	POLYGON_CLIPPER_INTERSECTION,
	POLYGON_CLIPPER_XOR,
};

// Whether the operation succeeded. It fails only where Clipper throws (out of memory):
// the sink has then seen nothing.
enum PolygonClipperResult {
	POLYGON_CLIPPER_OK,
	POLYGON_CLIPPER_FAILED,
};

// Receives one result path: p_count points, p_xy holding 2 * p_count integers. It must not
// throw.
typedef void (*PolygonClipperSink)(void *p_user, const int64_t *p_xy, size_t p_count);

// Offsets one path by p_delta (integer units) with Clipper's offsetter.
POLYGON_CLIPPER_API int polygon_clipper_offset(const int64_t *p_xy, size_t p_count, int p_join, int p_end,
		double p_miter_limit, double p_arc_tolerance, double p_delta, PolygonClipperSink p_sink, void *p_user);
// Applies p_operation to subject a and clip b (closed, even-odd filled). An open subject
// gives the open paths of the result.
POLYGON_CLIPPER_API int polygon_clipper_boolean(int p_operation, const int64_t *p_a_xy, size_t p_a_count, int p_a_is_open,
		const int64_t *p_b_xy, size_t p_b_count, PolygonClipperSink p_sink, void *p_user);

#endif // ZARVO_POLYGON_CLIPPER_H
