#ifndef ZARVO_GEOMETRY_H
#define ZARVO_GEOMETRY_H

// Static helpers on polygons and convex solids: triangulation by ear clipping, convex
// decomposition, offsets and booleans through Clipper, clipping by a plane, plane lists
// for cylinders and capsules, and atlas packing.
//
// Offsets and booleans run on integer coordinates (world units times 100000).
// Coordinates that are not finite or that would not fit the integer range are refused
// with a report instead of being converted with undefined results.

#include "core/math/plane.h"
#include "core/math/vector2.h"
#include "core/math/vector3.h"
#include "core/pool_vector.h"
#include "core/vector.h"

class Geometry {
public:
	enum PolyBooleanOperation : int {
		OPERATION_UNION,
		OPERATION_DIFFERENCE,
		OPERATION_INTERSECTION,
		OPERATION_XOR
	};
	enum PolyJoinType : int {
		JOIN_SQUARE,
		JOIN_ROUND,
		JOIN_MITER
	};
	enum PolyEndType : int {
		END_POLYGON,
		END_JOINED,
		END_BUTT,
		END_SQUARE,
		END_ROUND
	};

	// One integer unit of the offsetter is 1 / CLIPPER_SCALE world units.
	static constexpr double CLIPPER_SCALE = 100000.0;
	// World coordinates (and offset distances) of larger magnitude are refused.
	static constexpr double CLIPPER_MAX_COORDINATE = 1e12;

	// Half of the sum of x_prev * y - y_prev * x, from the last point as the first prev:
	// positive for counter-clockwise polygons.
	static real_t polygon_signed_area(const Vector<Vector2> &p_polygon);
	// The same sum over every point, the first one's previous point being the last; the
	// caller passes at least one point (an empty polygon is a bad index).
	static real_t polygon_area(const Vector<Vector2> &p_polygon);

	// The convex hull by monotone chain, from the smallest point (by x, then y) and
	// closed by that point again; collinear and repeated points are left out.
	static Vector<Point2> convex_hull_2d(Vector<Point2> p_points);
	// Whether segment AB meets segment PQ; the point is written only when r_result is given.
	static bool segment_intersects_segment_2d(const Vector2 &p_from_a, const Vector2 &p_to_a, const Vector2 &p_from_b,
			const Vector2 &p_to_b, Vector2 *r_result = nullptr);
	// By the parity of crossings towards a point beyond the polygon's bounding box.
	static bool is_point_in_polygon(const Vector2 &p_point, const Vector<Vector2> &p_polygon);
	static Vector2 get_closest_point_to_segment_2d(const Vector2 &p_point, const Vector2 *p_segment);

	struct DelaunayTriangle {
		int points[3] = { 0, 0, 0 };
		bool bad = false;
	};
	// Bowyer-Watson insertion from one large enclosing triangle; triangles touching it
	// are dropped at the end. The order of triangles and corners is fixed.
	static Vector<DelaunayTriangle> triangulate_delaunay_2d(const Vector<Vector2> &p_points);

	// Appends three indices per triangle; false (the output to be discarded) for fewer
	// than three points or a polygon that even the relaxed pass cannot clip.
	static bool triangulate_polygon(const Vector<Vector2> &p_polygon, Vector<int> &r_triangles);
	// A polygon of the partitioner: outer polygons run counter-clockwise, holes clockwise.
	struct PartitionPolygon {
		Vector<Vector2> points;
		bool is_hole = false;
	};
	// Joins every hole to the outer polygon around it by two coincident bridge edges and
	// appends the resulting simple polygons to r_out. False, with r_out untouched, when
	// a hole has no visible outer vertex (it lies outside every outer polygon). Holes
	// without vertices are dropped.
	static bool remove_holes(const Vector<PartitionPolygon> &p_in, Vector<PartitionPolygon> &r_out);
	// Splits one hole-free counter-clockwise polygon into convex parts appended to r_parts
	// (Hertel-Mehlhorn); false when it cannot be clipped into triangles.
	static bool partition_convex(const Vector<Vector2> &p_polygon, Vector<Vector<Vector2>> &r_parts);
	// Reverses p_polygon when its shoelace winding is not p_orientation (1 counter-clockwise,
	// -1 clockwise); a polygon without area is left as it is.
	static void set_partition_orientation(Vector<Vector2> &r_polygon, int p_orientation);

	// Counter-clockwise convex parts; empty, with a report, on failure.
	static Vector<Vector<Vector2>> decompose_polygon_in_convex(Vector<Vector2> p_polygon);

	static Vector<Vector<Point2>> offset_polygon_2d(const Vector<Point2> &p_polygon, real_t p_delta, PolyJoinType p_join_type) {
		return offset_path(p_polygon, p_delta, p_join_type, END_POLYGON);
	}
	static Vector<Vector<Point2>> offset_polyline_2d(const Vector<Point2> &p_polygon, real_t p_delta, PolyJoinType p_join_type,
			PolyEndType p_end_type);
	static Vector<Vector<Point2>> offset_path(const Vector<Point2> &p_path, real_t p_delta, PolyJoinType p_join_type,
			PolyEndType p_end_type);
	static Vector<Vector<Point2>> polypath_boolean(int p_op, const Vector<Point2> &p_polypath_a,
			const Vector<Point2> &p_polypath_b, bool p_is_a_open = false);

	// The part of the polygon on the negative side of the plane (vertices within 0.00001
	// of it stay).
	// The point of segment AB nearest to p_point; A for a segment too short to project on.
	static Vector3 get_closest_point_to_segment(const Vector3 &p_point, const Vector3 *p_segment);
	// The points of segments (p_p1, p_p2) and (p_q1, p_q2) nearest to each other, each
	// parameter clamped to [0, 1]. Parallel or degenerate segments give NaN points, which
	// every later distance comparison refuses.
	static void get_closest_points_between_segments(const Vector3 &p_p1, const Vector3 &p_p2, const Vector3 &p_q1,
			const Vector3 &p_q2, Vector3 &r_ps, Vector3 &r_qt);
	// The entry point of the segment into the ball and the outward normal there. A segment
	// that starts inside does not hit.
	static bool segment_intersects_sphere(const Vector3 &p_from, const Vector3 &p_to, const Vector3 &p_sphere_pos,
			real_t p_sphere_radius, Vector3 *r_res = nullptr, Vector3 *r_norm = nullptr);
	// Against the solid cylinder of height p_height (centred) and radius p_radius around the
	// coordinate axis p_cylinder_axis (0 x, 1 y, 2 z). A segment starting inside hits at its
	// start.
	static bool segment_intersects_cylinder(const Vector3 &p_from, const Vector3 &p_to, real_t p_height, real_t p_radius,
			Vector3 *r_res = nullptr, Vector3 *r_norm = nullptr, int p_cylinder_axis = 2);
	// Hits on the edges and at p_to count; hits at p_from (or within 1e-5 of it along the
	// segment) do not.
	static bool segment_intersects_triangle(const Vector3 &p_from, const Vector3 &p_to, const Vector3 &p_v0,
			const Vector3 &p_v1, const Vector3 &p_v2, Vector3 *r_res = nullptr);

	static Vector<Vector3> clip_polygon(const Vector<Vector3> &p_polygon, const Plane &p_plane);

	// The corners of the convex volume the planes bound: the meeting point of every
	// triple of planes that meet in one point, kept when no other plane has it more
	// than 0.00001 above.
	static Vector<Vector3> convex_corner_points(const Plane *p_planes, int p_plane_count);

	// Lists longer than this are refused (reported, empty) rather than built from
	// unchecked counts.
	static constexpr int64_t MAX_PLANES = 1 << 20;
	static PoolVector<Plane> build_cylinder_planes(real_t p_radius, real_t p_height, int p_sides, int p_axis = 2);
	static PoolVector<Plane> build_capsule_planes(real_t p_radius, real_t p_height, int p_sides, int p_lats, int p_axis = 2);

	// Sizes must be positive and at most 4096 wide; heights are limited so that no sum
	// of them can overflow. False (reported) on bad input, with nothing written.
	static constexpr int MAX_ATLAS_HEIGHT = 1 << 20;
	static bool make_atlas(const Vector<Size2> &p_sizes, Vector<Point2> &r_result, Size2 &r_size);
};

#endif // ZARVO_GEOMETRY_H
