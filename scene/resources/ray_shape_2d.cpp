/*
 * Keeps a 2D ray's length and slope flag, sends them to the physics server and draws the ray as a
 * line with an arrow head. The constructor and both setters end in _update_shape, which sends both
 * values each time. Drawing and the edit rectangle work from the stored length alone and share the
 * head's half width.
 */
#include "scene/resources/ray_shape_2d.h"

#include "core/class_db.h"
#include "core/dictionary.h"
#include "servers/physics_2d_server.h"
#include "servers/visual_server.h"

namespace {

// Half the arrow head's width, and the margin of the edit rectangle: 4 × √0.5.
constexpr real_t HEAD_HALF_WIDTH = 2.828427f;

} // namespace

void RayShape2D::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_length", &RayShape2D::set_length);
	ClassDB::bind_method("get_length", &RayShape2D::get_length);
	ClassDB::bind_method("set_slips_on_slope", &RayShape2D::set_slips_on_slope);
	ClassDB::bind_method("get_slips_on_slope", &RayShape2D::get_slips_on_slope);
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "length"), "set_length", "get_length");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "slips_on_slope"), "set_slips_on_slope", "get_slips_on_slope");
}

RayShape2D::RayShape2D() :
		Shape2D(_server_shape(&Physics2DServer::ray_shape_create)) {
	_update_shape();
}

void RayShape2D::_update_shape() {
	Dictionary d;
	d["length"] = length;
	d["slips_on_slope"] = slips_on_slope;
	_send_data(d);
}

void RayShape2D::set_length(real_t p_length) {
	length = p_length;
	_update_shape();
}

void RayShape2D::set_slips_on_slope(bool p_active) {
	slips_on_slope = p_active;
	_update_shape();
}

void RayShape2D::draw(const RID &p_to_rid, const Color &p_color) {
	VisualServer *vs = VisualServer::get_singleton();
	ERR_FAIL_NULL(vs);
	const Vector2 tip(0, length);
	vs->canvas_item_add_line(p_to_rid, Vector2(), tip, p_color, 3.0f, false);
	// The head points towards +y whatever the sign of the length.
	Vector<Vector2> points;
	points.push_back(tip + Vector2(0, 4));
	points.push_back(tip + Vector2(HEAD_HALF_WIDTH, 0));
	points.push_back(tip + Vector2(-HEAD_HALF_WIDTH, 0));
	Vector<Color> colors;
	// One colour for each of the three points, so that both lists have the same length.
	for (int i = 0; i < 3; i++) {
		colors.push_back(p_color);
	}
	vs->canvas_item_add_primitive(p_to_rid, points, colors, Vector<Vector2>(), RID(), 1.0f, RID());
}

Rect2 RayShape2D::get_edit_rect() const {
	// A negative length puts the tip below zero, so the ends are ordered first. With length -20,
	// low is -20 and high is 0, and the rectangle starts at y = -22.83 with a height of about
	// 25.66.
	const real_t low = MIN(real_t(0), length);
	const real_t high = MAX(real_t(0), length);
	return Rect2(-HEAD_HALF_WIDTH, low - HEAD_HALF_WIDTH, HEAD_HALF_WIDTH * 2, (high - low) + HEAD_HALF_WIDTH * 2);
}
