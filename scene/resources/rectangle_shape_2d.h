#ifndef ZARVO_RECTANGLE_SHAPE_2D_H
#define ZARVO_RECTANGLE_SHAPE_2D_H

// A rectangle centred on the origin, reaching its extents to each side. Its server data
// is the extents; the base edit hit test serves it.

#include "scene/resources/shape_2d.h"

class RectangleShape2D : public Shape2D {
	ZARVO_CLASS(RectangleShape2D, Shape2D);

	Vector2 extents = Vector2(10, 10);

	void _update_shape();

protected:
	static void register_methods();

public:
	void set_extents(const Vector2 &p_extents);
	Vector2 get_extents() const { return extents; }

	void draw(const RID &p_to_rid, const Color &p_color) override;
	Rect2 get_edit_rect() const override;

	RectangleShape2D();
};

#endif // ZARVO_RECTANGLE_SHAPE_2D_H
