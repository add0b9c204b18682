#ifndef ZARVO_SHAPE_2D_H
#define ZARVO_SHAPE_2D_H

// The base of every 2D collision-shape resource. Each one owns exactly one shape of the
// 2D physics server, created by the kind before the resource is built and freed with it;
// every setter of a kind sends all of its fields to that shape and announces "changed".

#include "core/array.h"
#include "core/color.h"
#include "core/math/rect2.h"
#include "core/math/transform_2d.h"
#include "core/resource.h"
#include "core/variant.h"
#include "core/vector.h"

class Physics2DServer;

class Shape2D : public Resource {
	ZARVO_CLASS(Shape2D, Resource);

	RID shape;
	real_t custom_bias = 0;

protected:
	static void register_methods();

	// p_rid: the server shape the kind created, which this resource now owns.
	explicit Shape2D(const RID &p_rid);
	// A new shape of the server's, made by p_create; none without a server.
	static RID _server_shape(RID (Physics2DServer::*p_create)());

	// The end of every setter: hands the kind's whole data value to the server shape and
	// announces the change. Never compares with what was sent before.
	void _send_data(const Variant &p_data);

	// The 24 directions the round outlines step through, i × 2π / 24 in double
	// precision rounded to 32 bits; direction 0 is exactly (1, 0). x is the cosine.
	static Vector2 _ring_direction(int p_index);
	// The picture of the filled kinds: the polygon, then, with the outline switch on, its
	// closed outline in the same colour.
	static void _draw_filled(const RID &p_to_rid, const Vector<Vector2> &p_points, const Color &p_color);
	// Whether p_tolerance exceeds the distance from p_point to the segment p_from p_to.
	// The bounding rectangle of the points, from the first one on; Rect2() for none.
	static Rect2 _bounds_of(const Vector<Vector2> &p_points);
	static bool _segment_within(const Vector2 &p_point, const Vector2 &p_from, const Vector2 &p_to, double p_tolerance);

public:
	// Whether the filled kinds add an outline to their picture; read at every draw.
	static bool is_collision_outline_enabled();

	// p_point in local coordinates. The base selects the edit rectangle, right and
	// bottom edges excluded; the tolerance is not used.
	virtual bool edit_hit_test(const Vector2 &p_point, double p_tolerance) const;
	// Adds the shape's debugging picture to a canvas item of the visual server.
	virtual void draw(const RID &p_to_rid, const Color &p_color);
	virtual Rect2 get_edit_rect() const;

	void set_custom_solver_bias(real_t p_bias);
	real_t get_custom_solver_bias() const { return custom_bias; }

	bool collide_with_motion(const Transform2D &p_local_xform, const Vector2 &p_local_motion, const Ref<Shape2D> &p_shape,
			const Transform2D &p_shape_xform, const Vector2 &p_shape_motion);
	bool collide(const Transform2D &p_local_xform, const Ref<Shape2D> &p_shape, const Transform2D &p_shape_xform);
	// Pairs of points, the one on this shape first; at most 16 pairs.
	Array collide_with_motion_and_get_contacts(const Transform2D &p_local_xform, const Vector2 &p_local_motion,
			const Ref<Shape2D> &p_shape, const Transform2D &p_shape_xform, const Vector2 &p_shape_motion);
	Array collide_and_get_contacts(const Transform2D &p_local_xform, const Ref<Shape2D> &p_shape,
			const Transform2D &p_shape_xform);

	RID get_rid() const override { return shape; }
	// Files refer to every kind by the base's name.
	String get_saved_class() const override { return "Shape2D"; }

	~Shape2D() override;
};

#endif // ZARVO_SHAPE_2D_H
