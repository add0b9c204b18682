#ifndef ZARVO_LINE_SHAPE_2D_H
#define ZARVO_LINE_SHAPE_2D_H

// The straight line through normal × d, perpendicular to the normal (which is kept as
// given, not normalised). Its server data is the array [normal, d].

#include "scene/resources/shape_2d.h"

class LineShape2D : public Shape2D {
	ZARVO_CLASS(LineShape2D, Shape2D);

	Vector2 normal = Vector2(0, -1);
	real_t d = 0;

	void _update_shape();
	// The picture's two strokes: the long one along the line, then the normal's.
	void _get_strokes(Vector2 r_long[2], Vector2 r_normal[2]) const;

protected:
	static void register_methods();

public:
	void set_normal(const Vector2 &p_normal);
	Vector2 get_normal() const { return normal; }
	void set_d(real_t p_d);
	real_t get_d() const { return d; }

	bool edit_hit_test(const Vector2 &p_point, double p_tolerance) const override;
	void draw(const RID &p_to_rid, const Color &p_color) override;
	Rect2 get_edit_rect() const override;

	LineShape2D();
};

#endif // ZARVO_LINE_SHAPE_2D_H
