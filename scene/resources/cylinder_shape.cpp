/*
 * Keeps a cylinder's radius and height in step with its physics server shape: each setter stores
 * its value, has commit_shape send both sizes, and only then tells the owners, so that they react
 * to data already sent.
 */
#include "scene/resources/cylinder_shape.h"

#include "core/class_db.h"
#include "core/dictionary.h"

void CylinderShape::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_radius", &CylinderShape::set_radius);
	ClassDB::bind_method("get_radius", &CylinderShape::get_radius);
	ClassDB::bind_method("set_height", &CylinderShape::set_height);
	ClassDB::bind_method("get_height", &CylinderShape::get_height);
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "radius", PROPERTY_HINT_RANGE, "0.01,4096,0.01"),
			"set_radius", "get_radius");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "height", PROPERTY_HINT_RANGE, "0.01,4096,0.01"),
			"set_height", "get_height");
}

void CylinderShape::commit_shape() {
	Dictionary d;
	d["radius"] = radius;
	d["height"] = height;
	send_data(d);
	Shape::commit_shape();
}

// Both rings and four side lines.
Vector<Vector3> CylinderShape::get_debug_mesh_lines() {
	const real_t h = height * 0.5f;
	Vector<Vector3> points;
	// Each of the 360 steps writes four points, and steps 0, 90, 180 and 270 add two for a side
	// line: 1440 + 8 = 1448, exactly the number written through w.
	points.resize(360 * 4 + 4 * 2);
	Vector3 *w = points.ptrw();
	for (int i = 0; i < 360; i++) {
		const Vector2 a = circle_point(i, radius);
		const Vector2 b = circle_point(i + 1, radius);
		*w++ = Vector3(a.x, h, a.y);
		*w++ = Vector3(b.x, h, b.y);
		*w++ = Vector3(a.x, -h, a.y);
		*w++ = Vector3(b.x, -h, b.y);
		if (i % 90 == 0) {
			*w++ = Vector3(a.x, h, a.y);
			*w++ = Vector3(a.x, -h, a.y);
		}
	}
	return points;
}

void CylinderShape::set_radius(real_t p_radius) {
	radius = p_radius;
	commit_shape();
	notify_change_to_owners();
}

void CylinderShape::set_height(real_t p_height) {
	height = p_height;
	commit_shape();
	notify_change_to_owners();
}

CylinderShape::CylinderShape() :
		Shape(create_server_shape(PhysicsServer::SHAPE_CYLINDER)) {
	// Sends the default radius 1 and height 2, so the server shape has its data before a setter is
	// called.
	commit_shape();
}
