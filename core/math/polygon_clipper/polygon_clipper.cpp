// The C interface of core/math/polygon_clipper.h over Clipper, in a static library of its
// own that every program links with Clipper.

#include "core/math/polygon_clipper.h"

#include <polyclipping/clipper.hpp>

#include <vector>

namespace {

// The result paths, flattened, before any reaches the sink.
struct FlatPaths {
	// Coordinates of all paths end to end, x then y, while counts holds points per path: paths of
	// 3 and 4 points give 14 integers and counts of 3 and 4.
	std::vector<int64_t> xy;
	std::vector<size_t> counts;
};

ClipperLib::Path to_path(const int64_t *p_xy, size_t p_count) {
	ClipperLib::Path path;
	path.reserve(p_count);
	for (size_t i = 0; i < p_count; i++) {
		path.push_back(ClipperLib::IntPoint(ClipperLib::cInt(p_xy[2 * i]), ClipperLib::cInt(p_xy[2 * i + 1])));
	}
	return path;
}

// Totals the points first so that each vector is reserved once. Reserving can throw, so both
// callers run this inside their try block.
void flatten(const ClipperLib::Paths &p_paths, FlatPaths &r_flat) {
	size_t total = 0;
	for (const ClipperLib::Path &path : p_paths) {
		total += path.size();
	}
	r_flat.xy.reserve(2 * total);
	r_flat.counts.reserve(p_paths.size());
	for (const ClipperLib::Path &path : p_paths) {
		for (const ClipperLib::IntPoint &point : path) {
			r_flat.xy.push_back(int64_t(point.X));
			r_flat.xy.push_back(int64_t(point.Y));
		}
		r_flat.counts.push_back(path.size());
	}
}

// Steps through xy by two integers per point, so after a 3-point path the next one starts 6
// integers on. The sink gets pointers into p_flat, which the callers destroy on return, so it must
// copy what it keeps. An empty result makes no calls.
void deliver(const FlatPaths &p_flat, PolygonClipperSink p_sink, void *p_user) {
	const int64_t *xy = p_flat.xy.data();
	for (size_t count : p_flat.counts) {
		p_sink(p_user, xy, count);
		xy += 2 * count;
	}
}

// Values outside the enum fall back to square joins, just as the two mappings below fall back to a
// closed polygon and to union.
ClipperLib::JoinType join_type(int p_join) {
	switch (p_join) {
		case POLYGON_CLIPPER_JOIN_ROUND:
			return ClipperLib::jtRound;
		case POLYGON_CLIPPER_JOIN_MITER:
			return ClipperLib::jtMiter;
		default:
			return ClipperLib::jtSquare;
	}
}

ClipperLib::EndType end_type(int p_end) {
	switch (p_end) {
		case POLYGON_CLIPPER_END_CLOSED_LINE:
			return ClipperLib::etClosedLine;
		case POLYGON_CLIPPER_END_OPEN_BUTT:
			return ClipperLib::etOpenButt;
		case POLYGON_CLIPPER_END_OPEN_SQUARE:
			return ClipperLib::etOpenSquare;
		case POLYGON_CLIPPER_END_OPEN_ROUND:
			return ClipperLib::etOpenRound;
		default:
			return ClipperLib::etClosedPolygon;
	}
}

ClipperLib::ClipType clip_type(int p_operation) {
	switch (p_operation) {
		case POLYGON_CLIPPER_DIFFERENCE:
			return ClipperLib::ctDifference;
		case POLYGON_CLIPPER_INTERSECTION:
			return ClipperLib::ctIntersection;
		case POLYGON_CLIPPER_XOR:
			return ClipperLib::ctXor;
		default:
			return ClipperLib::ctUnion;
	}
}

} // namespace

int polygon_clipper_offset(const int64_t *p_xy, size_t p_count, int p_join, int p_end, double p_miter_limit,
		double p_arc_tolerance, double p_delta, PolygonClipperSink p_sink, void *p_user) {
	// Declared outside the try block so that the result is still there for delivery once the
	// Clipper objects are gone.
	FlatPaths flat;
	try {
		ClipperLib::ClipperOffset co(p_miter_limit, p_arc_tolerance);
		co.AddPath(to_path(p_xy, p_count), join_type(p_join), end_type(p_end));
		ClipperLib::Paths paths;
		co.Execute(paths, p_delta);
		flatten(paths, flat);
	} catch (...) {
		return POLYGON_CLIPPER_FAILED;
	}
	// Delivery starts only after the last Clipper call and allocation, so a failure is never
	// reported after part of the result has gone out.
	deliver(flat, p_sink, p_user);
	return POLYGON_CLIPPER_OK;
}

int polygon_clipper_boolean(int p_operation, const int64_t *p_a_xy, size_t p_a_count, int p_a_is_open,
		const int64_t *p_b_xy, size_t p_b_count, PolygonClipperSink p_sink, void *p_user) {
	FlatPaths flat;
	try {
		ClipperLib::Clipper clp;
		// Clipper's last argument means closed, hence the negation. Only a subject may be open in
		// Clipper, so the clip path below is always closed.
		clp.AddPath(to_path(p_a_xy, p_a_count), ClipperLib::ptSubject, !p_a_is_open);
		clp.AddPath(to_path(p_b_xy, p_b_count), ClipperLib::ptClip, true);
		ClipperLib::Paths paths;
		if (!p_a_is_open) {
			clp.Execute(clip_type(p_operation), paths, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
		} else {
			// Clipper gives open results only through a PolyTree; its Paths overload refuses open
			// subjects. The fill rule is left at Clipper's default, even-odd, which matches the
			// branch above.
			ClipperLib::PolyTree tree;
			clp.Execute(clip_type(p_operation), tree);
			ClipperLib::OpenPathsFromPolyTree(tree, paths);
		}
		flatten(paths, flat);
	} catch (...) {
		return POLYGON_CLIPPER_FAILED;
	}
	deliver(flat, p_sink, p_user);
	return POLYGON_CLIPPER_OK;
}
