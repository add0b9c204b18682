/*
 * Holds a capsule's radius and height, sends both to the physics server shape as one dictionary,
 * and draws the wireframe. The constructor creates the server shape and commits the default sizes.
 * After that each setter stores its value, commits it, and only then tells the owners, so they
 * hear of a change once the data has been sent. The setters store any number as given.
 */
#include "scene/resources/capsule_shape.h"

#include "core/class_db.h"
#include "core/dictionary.h"

void CapsuleShape::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_radius", &CapsuleShape::set_radius);
	ClassDB::bind_method("get_radius", &CapsuleShape::get_radius);
	ClassDB::bind_method("set_height", &CapsuleShape::set_height);
	ClassDB::bind_method("get_height", &CapsuleShape::get_height);
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "radius", PROPERTY_HINT_RANGE, "0.01,4096,0.01"),
			"set_radius", "get_radius");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "height", PROPERTY_HINT_RANGE, "0.01,4096,0.01"),
			"set_height", "get_height");
}

void CapsuleShape::commit_shape() {
	Dictionary d;
	d["radius"] = radius;
	d["height"] = height;
	send_data(d);
	Shape::commit_shape();
}

// Both rings, four side lines, and the caps as half circles in the YZ and XZ planes:
// the upper ones over the first 180 steps, the lower ones over the rest.
Vector<Vector3> CapsuleShape::get_debug_mesh_lines() {
	const real_t h = height * 0.5f;
	Vector<Vector3> points;
	// Each of the 360 steps writes 8 points, and steps 0, 90, 180 and 270 add 2 more for a side
	// line: 2880 + 8 = 2888. The loop writes through a raw pointer without bounds checks, so this
	// sum must change with it.
	points.resize(360 * 8 + 4 * 2);
	Vector3 *w = points.ptrw();
	for (int i = 0; i < 360; i++) {
		const Vector2 a = circle_point(i, radius);
		const Vector2 b = circle_point(i + 1, radius);
		*w++ = Vector3(a.x, a.y, h);
		*w++ = Vector3(b.x, b.y, h);
		*w++ = Vector3(a.x, a.y, -h);
		*w++ = Vector3(b.x, b.y, -h);
		if (i % 90 == 0) {
			*w++ = Vector3(a.x, a.y, h);
			*w++ = Vector3(a.x, a.y, -h);
		}
		const real_t s = i < 180 ? h : -h;
		*w++ = Vector3(0, a.y, a.x + s);
		*w++ = Vector3(0, b.y, b.x + s);
		*w++ = Vector3(a.y, 0, a.x + s);
		*w++ = Vector3(b.y, 0, b.x + s);
	}
	return points;
}

void CapsuleShape::set_radius(real_t p_radius) {
	radius = p_radius;
	commit_shape();
	notify_change_to_owners();
}

void CapsuleShape::set_height(real_t p_height) {
	height = p_height;
	commit_shape();
	notify_change_to_owners();
}

CapsuleShape::CapsuleShape() :
		Shape(create_server_shape(PhysicsServer::SHAPE_CAPSULE)) {
	// The member initialisers have run by now, so this sends radius 1 and height 1.
	commit_shape();
}
