#ifndef ZARVO_CAPSULE_SHAPE_2D_H
#define ZARVO_CAPSULE_SHAPE_2D_H

// A capsule standing along the y axis: half-circle caps centred on (0, ±height / 2), so
// its full length is height + 2 × radius. Its server data is (radius, height).

#include "scene/resources/shape_2d.h"

class CapsuleShape2D : public Shape2D {
	ZARVO_CLASS(CapsuleShape2D, Shape2D);

	real_t height = 20;
	real_t radius = 10;

	void _update_shape();

protected:
	static void register_methods();

public:
	void set_radius(real_t p_radius);
	real_t get_radius() const { return radius; }
	// A negative height is stored (and sent) as 0.
	void set_height(real_t p_height);
	real_t get_height() const { return height; }

	// The 26 points of the picture and of the hit test: the cap around (0, +height / 2)
	// from 0° to 90°, the side at +radius, the other cap, the side at -radius, the first
	// cap again.
	Vector<Vector2> get_outline() const;

	bool edit_hit_test(const Vector2 &p_point, double p_tolerance) const override;
	void draw(const RID &p_to_rid, const Color &p_color) override;
	Rect2 get_edit_rect() const override;

	CapsuleShape2D();
};

#endif // ZARVO_CAPSULE_SHAPE_2D_H
