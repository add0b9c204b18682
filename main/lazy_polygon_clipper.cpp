// The polygon clipper's functions (core/math/polygon_clipper.h), opened on first use.
//
// Clipper is a C++ class library, and with it would come the shared C++ library, whose
// relocations and pages are the largest part of the dynamic loader's work at every start,
// for the few runs that offset or clip a polygon. The executable links the C++ library
// statically instead and carries the clipper's C interface as a shared object of its own
// bytes, built with the program: the first polygon operation opens it, and it brings in
// Clipper and the shared C++ library then, in their own scope. A failure to open it ends
// the run as a missing library at start would (lazy_libraries.cpp).

#include "core/math/polygon_clipper.h"
#include "main/lazy_libraries.h"

#include "main/polygon_clipper_image.gen.h"

namespace {

// Constant-initialised: a static constructor may already call into it.
EmbeddedLibrary polygon_clipper_library("zarvo-polygon-clipper.so", POLYGON_CLIPPER_IMAGE, sizeof(POLYGON_CLIPPER_IMAGE));

} // namespace

ZARVO_LAZY_FUNCTION(polygon_clipper_library, int, polygon_clipper_offset,
		(const int64_t *p_xy, size_t p_count, int p_join, int p_end, double p_miter_limit, double p_arc_tolerance, double p_delta,
				PolygonClipperSink p_sink, void *p_user),
		(p_xy, p_count, p_join, p_end, p_miter_limit, p_arc_tolerance, p_delta, p_sink, p_user))
ZARVO_LAZY_FUNCTION(polygon_clipper_library, int, polygon_clipper_boolean,
		(int p_operation, const int64_t *p_a_xy, size_t p_a_count, int p_a_is_open, const int64_t *p_b_xy, size_t p_b_count,
				PolygonClipperSink p_sink, void *p_user),
		(p_operation, p_a_xy, p_a_count, p_a_is_open, p_b_xy, p_b_count, p_sink, p_user))
