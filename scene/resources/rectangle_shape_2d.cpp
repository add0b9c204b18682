/*
 * Keeps a rectangle's half size, sends it to the physics server and draws it centred on the
 * origin. The constructor and the setter both pass the extents on through _update_shape. Drawing
 * fills the rectangle and adds an outline when collision outlines are enabled.
 */
#include "scene/resources/rectangle_shape_2d.h"

#include "core/class_db.h"
#include "servers/physics_2d_server.h"
#include "servers/visual_server.h"

void RectangleShape2D::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_extents", &RectangleShape2D::set_extents);
	ClassDB::bind_method("get_extents", &RectangleShape2D::get_extents);
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "extents"), "set_extents", "get_extents");
}

RectangleShape2D::RectangleShape2D() :
		Shape2D(_server_shape(&Physics2DServer::rectangle_shape_create)) {
	_update_shape();
}

void RectangleShape2D::_update_shape() {
	_send_data(extents);
}

void RectangleShape2D::set_extents(const Vector2 &p_extents) {
	extents = p_extents;
	_update_shape();
}

void RectangleShape2D::draw(const RID &p_to_rid, const Color &p_color) {
	VisualServer *vs = VisualServer::get_singleton();
	ERR_FAIL_NULL(vs);
	vs->canvas_item_add_rect(p_to_rid, Rect2(-extents, extents * 2.0), p_color);
	if (is_collision_outline_enabled()) {
		Vector<Vector2> points;
		points.push_back(Vector2(-extents.x, -extents.y));
		points.push_back(Vector2(extents.x, -extents.y));
		points.push_back(Vector2(extents.x, extents.y));
		points.push_back(Vector2(-extents.x, extents.y));
		// The first corner again: four sides need five points, as a polyline does not join its
		// ends itself.
		points.push_back(Vector2(-extents.x, -extents.y));
		Vector<Color> colors;
		for (int i = 0; i < points.size(); i++) {
			colors.push_back(p_color);
		}
		vs->canvas_item_add_polyline(p_to_rid, points, colors, 1.0f, true);
	}
}

Rect2 RectangleShape2D::get_edit_rect() const {
	// The corner is -extents and the size twice the extents: (10, 10) gives a rectangle from (-10,
	// -10) of size (20, 20).
	return Rect2(-extents, extents * 2.0);
}
