/*
 * Keeps a 2D collision segment's two end points in step with its physics server shape, and handles
 * its picking, drawing and bounds in the editor.
 */
#include "scene/resources/segment_shape_2d.h"

#include "core/class_db.h"
#include "servers/physics_2d_server.h"
#include "servers/visual_server.h"

void SegmentShape2D::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_a", &SegmentShape2D::set_a);
	ClassDB::bind_method("get_a", &SegmentShape2D::get_a);
	ClassDB::bind_method("set_b", &SegmentShape2D::set_b);
	ClassDB::bind_method("get_b", &SegmentShape2D::get_b);
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "a"), "set_a", "get_a");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "b"), "set_b", "get_b");
}

SegmentShape2D::SegmentShape2D() :
		Shape2D(_server_shape(&Physics2DServer::segment_shape_create)) {
	// The member defaults are already in place here, so the new server shape starts with (0, 0) to
	// (0, 10).
	_update_shape();
}

void SegmentShape2D::_update_shape() {
	_send_data(Rect2(a, b));
}

void SegmentShape2D::set_a(const Vector2 &p_a) {
	a = p_a;
	_update_shape();
}

void SegmentShape2D::set_b(const Vector2 &p_b) {
	b = p_b;
	_update_shape();
}

// Measures distance to the segment, because an axis-aligned one has a rectangle of zero width or
// height.
bool SegmentShape2D::edit_hit_test(const Vector2 &p_point, double p_tolerance) const {
	return _segment_within(p_point, a, b, p_tolerance);
}

void SegmentShape2D::draw(const RID &p_to_rid, const Color &p_color) {
	VisualServer *vs = VisualServer::get_singleton();
	ERR_FAIL_NULL(vs);
	vs->canvas_item_add_line(p_to_rid, a, b, p_color, 3.0f, false);
}

Rect2 SegmentShape2D::get_edit_rect() const {
	// Growing from a keeps the size non-negative: a (5, 2) and b (1, 8) give position (1, 2), size
	// (4, 6).
	Rect2 rect(a, Vector2());
	rect.expand_to(b);
	return rect;
}
