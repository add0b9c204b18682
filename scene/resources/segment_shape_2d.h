#ifndef ZARVO_SEGMENT_SHAPE_2D_H
#define ZARVO_SEGMENT_SHAPE_2D_H

// A segment from a to b. Its server data is a Rect2 holding the two end points (position
// a, size b), not a rectangle.

#include "scene/resources/shape_2d.h"

class SegmentShape2D : public Shape2D {
	ZARVO_CLASS(SegmentShape2D, Shape2D);

	Vector2 a;
	Vector2 b = Vector2(0, 10);

	void _update_shape();

protected:
	static void register_methods();

public:
	void set_a(const Vector2 &p_a);
	Vector2 get_a() const { return a; }
	void set_b(const Vector2 &p_b);
	Vector2 get_b() const { return b; }

	bool edit_hit_test(const Vector2 &p_point, double p_tolerance) const override;
	void draw(const RID &p_to_rid, const Color &p_color) override;
	Rect2 get_edit_rect() const override;

	SegmentShape2D();
};

#endif // ZARVO_SEGMENT_SHAPE_2D_H
