#ifndef ZARVO_CONCAVE_POLYGON_SHAPE_2D_H
#define ZARVO_CONCAVE_POLYGON_SHAPE_2D_H

// A set of free segments, two array entries each. The resource keeps nothing itself:
// the server shape is the one place the segments live, and they are read back from it
// whenever they are needed.

#include "core/pool_arrays.h"
#include "scene/resources/shape_2d.h"

class ConcavePolygonShape2D : public Shape2D {
	ZARVO_CLASS(ConcavePolygonShape2D, Shape2D);

protected:
	static void register_methods();

public:
	// An odd count is refused before it reaches the server.
	void set_segments(const PoolVector2Array &p_segments);
	PoolVector2Array get_segments() const;

	bool edit_hit_test(const Vector2 &p_point, double p_tolerance) const override;
	void draw(const RID &p_to_rid, const Color &p_color) override;
	Rect2 get_edit_rect() const override;

	ConcavePolygonShape2D();
};

#endif // ZARVO_CONCAVE_POLYGON_SHAPE_2D_H
