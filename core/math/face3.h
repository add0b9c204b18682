#ifndef ZARVO_FACE3_H
#define ZARVO_FACE3_H

// A triangle: three Vector3 vertices P, Q, R, in that order.

#include "core/math/plane.h"

class Face3 {
public:
	Vector3 vertex[3];

	// The plane through the three vertices, its normal along (P - R) × (P - Q); a
	// degenerate triangle gives the zero normal.
	Plane get_plane() const;
	// The point of the triangle (edges and interior) closest to p_point.
	Vector3 get_closest_point_to(const Vector3 &p_point) const;
	// Whether the segment pierces the triangle (Geometry::segment_intersects_triangle);
	// r_intersection is written only then.
	bool intersects_segment(const Vector3 &p_from, const Vector3 &p_to, Vector3 *r_intersection = nullptr) const;

	constexpr Face3() {}
	constexpr Face3(const Vector3 &p_v1, const Vector3 &p_v2, const Vector3 &p_v3) :
			vertex{ p_v1, p_v2, p_v3 } {}
};

#endif // ZARVO_FACE3_H
