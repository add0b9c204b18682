#ifndef ZARVO_RAY_SHAPE_2D_H
#define ZARVO_RAY_SHAPE_2D_H

// A ray from the origin to (0, length). Its server data is the dictionary {"length",
// "slips_on_slope"}; the base edit hit test serves it.

#include "scene/resources/shape_2d.h"

class RayShape2D : public Shape2D {
	ZARVO_CLASS(RayShape2D, Shape2D);

	real_t length = 20;
	bool slips_on_slope = false;

	void _update_shape();

protected:
	static void register_methods();

public:
	void set_length(real_t p_length);
	real_t get_length() const { return length; }
	void set_slips_on_slope(bool p_active);
	bool get_slips_on_slope() const { return slips_on_slope; }

	void draw(const RID &p_to_rid, const Color &p_color) override;
	Rect2 get_edit_rect() const override;

	RayShape2D();
};

#endif // ZARVO_RAY_SHAPE_2D_H
