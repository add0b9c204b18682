/*
 * Keeps the two sizes of an upright capsule, sends them to the 2D physics server as one vector,
 * and derives the editor picture, hit test and bounds from them. The constructor and both setters
 * go through the same update, so each stored size is sent at once. Drawing and hit testing share
 * one outline computed on demand, so they agree with each other.
 */
#include "scene/resources/capsule_shape_2d.h"

#include "core/class_db.h"
#include "core/math/geometry.h"
#include "servers/physics_2d_server.h"

void CapsuleShape2D::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_radius", &CapsuleShape2D::set_radius);
	ClassDB::bind_method("get_radius", &CapsuleShape2D::get_radius);
	ClassDB::bind_method("set_height", &CapsuleShape2D::set_height);
	ClassDB::bind_method("get_height", &CapsuleShape2D::get_height);
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "radius"), "set_radius", "get_radius");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "height"), "set_height", "get_height");
}

CapsuleShape2D::CapsuleShape2D() :
		Shape2D(_server_shape(&Physics2DServer::capsule_shape_create)) {
	_update_shape();
}

void CapsuleShape2D::_update_shape() {
	_send_data(Vector2(radius, height));
}

void CapsuleShape2D::set_radius(real_t p_radius) {
	radius = p_radius;
	_update_shape();
}

void CapsuleShape2D::set_height(real_t p_height) {
	// Only the height is clamped; a negative radius is stored as it comes.
	height = p_height < 0 ? 0 : p_height;
	_update_shape();
}

Vector<Vector2> CapsuleShape2D::get_outline() const {
	Vector<Vector2> points;
	points.resize(26);
	int k = 0;
	for (int i = 0; i < 24; i++) {
		const Vector2 dir = _ring_direction(i);
		// Steps 7 to 18 belong to the cap around -height / 2, the rest to the one around +height /
		// 2. With height 20 and radius 10, step 6 gives (10, 10) and then (10, -10), which is the
		// side at +radius. The two extra points bring 24 up to 26.
		const real_t ofs = float((i >= 7 && i <= 18) ? -double(height) * 0.5 : double(height) * 0.5);
		points.write_access[k++] = Vector2(dir.y * radius, dir.x * radius + ofs);
		// The straight sides: the same angle on the other cap.
		if (i == 6 || i == 18) {
			points.write_access[k++] = Vector2(dir.y * radius, dir.x * radius - ofs);
		}
	}
	return points;
}

bool CapsuleShape2D::edit_hit_test(const Vector2 &p_point, double p_tolerance) const {
	(void)p_tolerance;
	// The tolerance plays no part: a point just outside the outline misses.
	return Geometry::is_point_in_polygon(p_point, get_outline());
}

void CapsuleShape2D::draw(const RID &p_to_rid, const Color &p_color) {
	_draw_filled(p_to_rid, get_outline(), p_color);
}

Rect2 CapsuleShape2D::get_edit_rect() const {
	// Height 20 and radius 10 give half = 20, a rectangle from (-10, -20) of size 20 by 40.
	const real_t half = float(double(height) * 0.5 + double(radius));
	return Rect2(Vector2(-radius, -half), Vector2(radius * 2, half * 2));
}
