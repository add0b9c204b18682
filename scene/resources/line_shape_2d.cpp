/*
 * Sends a 2D line's normal and distance to the physics server, and draws and hit-tests a finite
 * picture of that endless line. Both setters store their value and resend the pair. One helper
 * works out the two strokes of the picture, and drawing, hit test and bounding rectangle all take
 * them from it, so what is seen, clicked and framed agrees.
 */
#include "scene/resources/line_shape_2d.h"

#include "core/array.h"
#include "core/class_db.h"
#include "servers/physics_2d_server.h"
#include "servers/visual_server.h"

void LineShape2D::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_normal", &LineShape2D::set_normal);
	ClassDB::bind_method("get_normal", &LineShape2D::get_normal);
	ClassDB::bind_method("set_d", &LineShape2D::set_d);
	ClassDB::bind_method("get_d", &LineShape2D::get_d);
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "normal"), "set_normal", "get_normal");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "d"), "set_d", "get_d");
}

LineShape2D::LineShape2D() :
		Shape2D(_server_shape(&Physics2DServer::line_shape_create)) {
	_update_shape();
}

void LineShape2D::_update_shape() {
	Array arr;
	arr.push_back(normal);
	arr.push_back(d);
	_send_data(arr);
}

void LineShape2D::set_normal(const Vector2 &p_normal) {
	normal = p_normal;
	_update_shape();
}

void LineShape2D::set_d(real_t p_d) {
	d = p_d;
	_update_shape();
}

void LineShape2D::_get_strokes(Vector2 r_long[2], Vector2 r_normal[2]) const {
	// Turning the normal a quarter gives the line's direction. With normal (0, -1) and d = 10 the
	// point is (0, -10), the long stroke runs from (100, -10) to (-100, -10) and the short one
	// ends at (0, -40). A normal that is not of unit length scales both strokes.
	const Vector2 point = normal * d;
	r_long[0] = point + Vector2(-100 * normal.y, 100 * normal.x);
	r_long[1] = point + Vector2(100 * normal.y, -100 * normal.x);
	r_normal[0] = point;
	r_normal[1] = point + normal * 30;
}

bool LineShape2D::edit_hit_test(const Vector2 &p_point, double p_tolerance) const {
	Vector2 long_stroke[2];
	Vector2 normal_stroke[2];
	_get_strokes(long_stroke, normal_stroke);
	return _segment_within(p_point, long_stroke[0], long_stroke[1], p_tolerance) ||
			_segment_within(p_point, normal_stroke[0], normal_stroke[1], p_tolerance);
}

void LineShape2D::draw(const RID &p_to_rid, const Color &p_color) {
	VisualServer *vs = VisualServer::get_singleton();
	ERR_FAIL_NULL(vs);
	Vector2 long_stroke[2];
	Vector2 normal_stroke[2];
	_get_strokes(long_stroke, normal_stroke);
	vs->canvas_item_add_line(p_to_rid, long_stroke[0], long_stroke[1], p_color, 3.0f, false);
	vs->canvas_item_add_line(p_to_rid, normal_stroke[0], normal_stroke[1], p_color, 3.0f, false);
}

Rect2 LineShape2D::get_edit_rect() const {
	Vector2 long_stroke[2];
	Vector2 normal_stroke[2];
	_get_strokes(long_stroke, normal_stroke);
	Rect2 rect(long_stroke[0], Vector2());
	rect.expand_to(long_stroke[1]);
	rect.expand_to(normal_stroke[0]);
	rect.expand_to(normal_stroke[1]);
	return rect;
}
