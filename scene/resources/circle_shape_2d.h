#ifndef ZARVO_CIRCLE_SHAPE_2D_H
#define ZARVO_CIRCLE_SHAPE_2D_H

// A circle centred on the origin. Its server data is the radius.

#include "scene/resources/shape_2d.h"

class CircleShape2D : public Shape2D {
	ZARVO_CLASS(CircleShape2D, Shape2D);

	real_t radius = 10;

	void _update_shape();

protected:
	static void register_methods();

public:
	// Stored as given, zero and negative values too.
	void set_radius(real_t p_radius);
	real_t get_radius() const { return radius; }

	// The 24 points of the picture and of nothing else.
	Vector<Vector2> get_outline() const;

	bool edit_hit_test(const Vector2 &p_point, double p_tolerance) const override;
	void draw(const RID &p_to_rid, const Color &p_color) override;
	Rect2 get_edit_rect() const override;

	CircleShape2D();
};

#endif // ZARVO_CIRCLE_SHAPE_2D_H
