/*
 * Links 2D collision shape resources to the 2D physics server and supplies the helpers their kinds
 * share. A kind passes a freshly created server handle to the constructor and sends its data
 * through one function that also announces the change; the destructor frees the handle. Collision
 * queries pass both handles and transforms to the server, either for a plain yes or no or with a
 * buffer for contact points. The drawing and geometry helpers are static and work only on their
 * arguments and the visual server.
 */
#include "scene/resources/shape_2d.h"

#include "core/class_db.h"
#include "core/error_macros.h"
#include "core/math/geometry.h"
#include "core/math/math_funcs.h"
#include "core/project_settings.h"
#include "servers/physics_2d_server.h"
#include "servers/visual_server.h"

namespace {

// What the contact queries hand the server: room for this many pairs.
constexpr int MAX_CONTACT_PAIRS = 16;

// Returns a flat array in which each contact takes two neighbouring entries: a count of 3 gives 6
// points, with pair n at 2n and 2n + 1. No server and no collision both give an empty array.
Array contacts_of(RID p_a, const Transform2D &p_xform_a, const Vector2 &p_motion_a, RID p_b,
		const Transform2D &p_xform_b, const Vector2 &p_motion_b) {
	// Two points per pair, so 16 pairs need 32 entries; the server is told the number of pairs,
	// not of points.
	Vector2 buffer[MAX_CONTACT_PAIRS * 2];
	int count = 0;
	Array result;
	Physics2DServer *server = Physics2DServer::get_singleton();
	if (!server || !server->shape_collide(p_a, p_xform_a, p_motion_a, p_b, p_xform_b, p_motion_b, buffer,
				MAX_CONTACT_PAIRS, count)) {
		return result;
	}
	// The server never claims more than it was given room for; a count outside that would
	// read past the buffer.
	const int points = CLAMP(count, 0, MAX_CONTACT_PAIRS) * 2;
	result.resize(points);
	for (int i = 0; i < points; i++) {
		result[i] = buffer[i];
	}
	return result;
}

} // namespace

void Shape2D::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_custom_solver_bias", &Shape2D::set_custom_solver_bias);
	ClassDB::bind_method("get_custom_solver_bias", &Shape2D::get_custom_solver_bias);
	ClassDB::bind_method("collide", &Shape2D::collide);
	ClassDB::bind_method("collide_with_motion", &Shape2D::collide_with_motion);
	ClassDB::bind_method("collide_and_get_contacts", &Shape2D::collide_and_get_contacts);
	ClassDB::bind_method("collide_with_motion_and_get_contacts", &Shape2D::collide_with_motion_and_get_contacts);
	ClassDB::bind_method("draw", &Shape2D::draw);

	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "custom_solver_bias", PROPERTY_HINT_RANGE, "0,1,0.001"),
			"set_custom_solver_bias", "get_custom_solver_bias");
}

// p_create is a pointer to a member function of the server, so each kind names its own creation
// call while the null check stays in one place.
RID Shape2D::_server_shape(RID (Physics2DServer::*p_create)()) {
	// Without a server (a tool that runs none) the shape has no handle and holds nothing.
	Physics2DServer *server = Physics2DServer::get_singleton();
	return server ? (server->*p_create)() : RID();
}

Shape2D::Shape2D(const RID &p_rid) :
		shape(p_rid) {}

Shape2D::~Shape2D() {
	Physics2DServer *server = Physics2DServer::get_singleton();
	if (server && shape.is_valid()) {
		server->free_rid(shape);
	}
}

void Shape2D::_send_data(const Variant &p_data) {
	if (Physics2DServer *server = Physics2DServer::get_singleton()) {
		server->shape_set_data(get_rid(), p_data);
	}
	// Outside the server check, so listeners hear of the change even when no server runs.
	emit_changed();
}

bool Shape2D::is_collision_outline_enabled() {
	ProjectSettings *settings = ProjectSettings::get_singleton();
	// With no project settings to ask, outlines are drawn.
	if (!settings) {
		return true;
	}
	return bool(settings->define_setting_default("debug/shapes/collision/draw_2d_outlines", true));
}

bool Shape2D::edit_hit_test(const Vector2 &p_point, double p_tolerance) const {
	(void)p_tolerance;
	const Rect2 r = get_edit_rect();
	// Half-open on both axes: for a rectangle at (0, 0) of size (10, 10), x = 0 hits and x = 10
	// does not. A rectangle without area therefore never hits, and a kind that keeps the default
	// edit rectangle cannot be picked this way.
	return p_point.x >= r.position.x && p_point.y >= r.position.y && p_point.x < r.position.x + r.size.x &&
			p_point.y < r.position.y + r.size.y;
}

void Shape2D::draw(const RID &p_to_rid, const Color &p_color) {
	(void)p_to_rid;
	(void)p_color;
}

Rect2 Shape2D::get_edit_rect() const {
	return Rect2();
}

void Shape2D::set_custom_solver_bias(real_t p_bias) {
	// Kept here as well, because the getter reads this field and never asks the server.
	custom_bias = p_bias;
	if (Physics2DServer *server = Physics2DServer::get_singleton()) {
		server->shape_set_custom_solver_bias(get_rid(), p_bias);
	}
}

bool Shape2D::collide_with_motion(const Transform2D &p_local_xform, const Vector2 &p_local_motion,
		const Ref<Shape2D> &p_shape, const Transform2D &p_shape_xform, const Vector2 &p_shape_motion) {
	// Checked before the other shape's handle is read through the reference.
	ERR_FAIL_COND_V(p_shape.is_null(), false);
	int count = 0;
	Physics2DServer *server = Physics2DServer::get_singleton();
	// A null buffer with room for 0 pairs asks only whether the shapes meet; count is there to
	// satisfy the call and is not read.
	return server && server->shape_collide(get_rid(), p_local_xform, p_local_motion, p_shape->get_rid(),
			p_shape_xform, p_shape_motion, nullptr, 0, count);
}

bool Shape2D::collide(const Transform2D &p_local_xform, const Ref<Shape2D> &p_shape, const Transform2D &p_shape_xform) {
	ERR_FAIL_COND_V(p_shape.is_null(), false);
	int count = 0;
	Physics2DServer *server = Physics2DServer::get_singleton();
	// Zero motion for both shapes tests them where they stand.
	return server && server->shape_collide(get_rid(), p_local_xform, Vector2(), p_shape->get_rid(),
			p_shape_xform, Vector2(), nullptr, 0, count);
}

Array Shape2D::collide_with_motion_and_get_contacts(const Transform2D &p_local_xform, const Vector2 &p_local_motion,
		const Ref<Shape2D> &p_shape, const Transform2D &p_shape_xform, const Vector2 &p_shape_motion) {
	ERR_FAIL_COND_V(p_shape.is_null(), Array());
	return contacts_of(get_rid(), p_local_xform, p_local_motion, p_shape->get_rid(), p_shape_xform, p_shape_motion);
}

Array Shape2D::collide_and_get_contacts(const Transform2D &p_local_xform, const Ref<Shape2D> &p_shape,
		const Transform2D &p_shape_xform) {
	ERR_FAIL_COND_V(p_shape.is_null(), Array());
	return contacts_of(get_rid(), p_local_xform, Vector2(), p_shape->get_rid(), p_shape_xform, Vector2());
}

Vector2 Shape2D::_ring_direction(int p_index) {
	// Index 0 is returned directly, so the ring's first point does not depend on the rounding of
	// the trigonometric functions.
	if (p_index == 0) {
		return Vector2(1, 0);
	}
	// Each index adds 15 degrees: index 6 gives 6 × 2π / 24 = π/2, which is about (0, 1).
	const double angle = p_index * Math_PI * 2.0 / 24.0;
	return Vector2(float(Math::cos(angle)), float(Math::sin(angle)));
}

void Shape2D::_draw_filled(const RID &p_to_rid, const Vector<Vector2> &p_points, const Color &p_color) {
	VisualServer *vs = VisualServer::get_singleton();
	ERR_FAIL_NULL(vs);
	Vector<Color> colors;
	// A single colour entry stands for the whole polygon and outline.
	colors.push_back(p_color);
	vs->canvas_item_add_polygon(p_to_rid, p_points, colors, Vector<Vector2>(), RID(), RID(), false);
	if (is_collision_outline_enabled()) {
		vs->canvas_item_add_polyline(p_to_rid, p_points, colors, 1.0f, true);
		// The polyline runs from the first point to the last and stays open, so this line closes
		// it. Indexing the last and first points requires p_points to hold at least one.
		vs->canvas_item_add_line(p_to_rid, p_points[p_points.size() - 1], p_points[0], p_color, 1.0f, true);
	}
}

bool Shape2D::_segment_within(const Vector2 &p_point, const Vector2 &p_from, const Vector2 &p_to, double p_tolerance) {
	const Vector2 segment[2] = { p_from, p_to };
	const Vector2 closest = Geometry::get_closest_point_to_segment_2d(p_point, segment);
	// Strictly greater: a point exactly at the tolerance misses, and a tolerance of 0 never hits,
	// even on the segment itself.
	return p_tolerance > double(p_point.distance_to(closest));
}

Rect2 Shape2D::_bounds_of(const Vector<Vector2> &p_points) {
	Rect2 rect;
	for (int i = 0; i < p_points.size(); i++) {
		if (i == 0) {
			// Starting at the first point keeps the origin out of the bounds: (5, 5) and (8, 9)
			// give position (5, 5) and size (3, 4), where growing from an empty rectangle would
			// stretch it back to (0, 0).
			rect.position = p_points[i];
		} else {
			rect.expand_to(p_points[i]);
		}
	}
	return rect;
}
