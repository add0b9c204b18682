/*
 * Stores a radius, sends it to the 2D physics server on creation and on each change, and answers
 * the editor's drawing, picking and bounds queries from it. The picture is a polygon of 24
 * corners, while picking measures the true distance from the origin.
 */
#include "scene/resources/circle_shape_2d.h"

#include "core/class_db.h"
#include "servers/physics_2d_server.h"

void CircleShape2D::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_radius", &CircleShape2D::set_radius);
	ClassDB::bind_method("get_radius", &CircleShape2D::get_radius);
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "radius", PROPERTY_HINT_RANGE, "0.01,16384,0.5"), "set_radius",
			"get_radius");
}

CircleShape2D::CircleShape2D() :
		Shape2D(_server_shape(&Physics2DServer::circle_shape_create)) {
	_update_shape();
}

void CircleShape2D::_update_shape() {
	_send_data(radius);
}

void CircleShape2D::set_radius(real_t p_radius) {
	radius = p_radius;
	_update_shape();
}

Vector<Vector2> CircleShape2D::get_outline() const {
	Vector<Vector2> points;
	points.resize(24);
	for (int i = 0; i < 24; i++) {
		points.write_access[i] = _ring_direction(i) * radius;
	}
	return points;
}

bool CircleShape2D::edit_hit_test(const Vector2 &p_point, double p_tolerance) const {
	// The comparison is strict: with radius 10 and tolerance 2, a point at distance 11.9 hits and
	// one at 12 does not.
	return double(p_point.length()) < double(radius) + p_tolerance;
}

void CircleShape2D::draw(const RID &p_to_rid, const Color &p_color) {
	_draw_filled(p_to_rid, get_outline(), p_color);
}

Rect2 CircleShape2D::get_edit_rect() const {
	// The corner is minus the radius on both axes and the size is the diameter.
	return Rect2(Vector2(-radius, -radius), Vector2(radius, radius) * 2);
}
