#ifndef ZARVO_CONVEX_POLYGON_SHAPE_2D_H
#define ZARVO_CONVEX_POLYGON_SHAPE_2D_H

// A convex polygon given by its corners. The corners are kept in the caller's order; the
// server gets them turned so that its edge normals point outwards. Nothing is sent at
// creation: the server shape has no data until points are set.

#include "scene/resources/shape_2d.h"

class ConvexPolygonShape2D : public Shape2D {
	ZARVO_CLASS(ConvexPolygonShape2D, Shape2D);

	Vector<Vector2> points;

	void _update_shape();

protected:
	static void register_methods();

public:
	// The closed convex hull of the cloud (its last entry repeats its first); a hull of
	// fewer than 3 entries is refused.
	void set_point_cloud(const Vector<Vector2> &p_points);
	// Stored and sent unchecked.
	void set_points(const Vector<Vector2> &p_points);
	Vector<Vector2> get_points() const { return points; }

	bool edit_hit_test(const Vector2 &p_point, double p_tolerance) const override;
	void draw(const RID &p_to_rid, const Color &p_color) override;
	Rect2 get_edit_rect() const override;

	ConvexPolygonShape2D();
};

#endif // ZARVO_CONVEX_POLYGON_SHAPE_2D_H
