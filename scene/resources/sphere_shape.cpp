/*
 * Keeps a sphere's radius and the physics server's copy of it in step. Setting the radius stores
 * it, commits it through the base shape and then notifies the owners, while the debug lines are
 * built from the radius on request.
 */
#include "scene/resources/sphere_shape.h"

#include "core/class_db.h"

void SphereShape::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_radius", &SphereShape::set_radius);
	ClassDB::bind_method("get_radius", &SphereShape::get_radius);
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "radius", PROPERTY_HINT_RANGE, "0,4096,0.01"),
			"set_radius", "get_radius");
}

void SphereShape::commit_shape() {
	send_data(radius);
	Shape::commit_shape();
}

// Three great circles. The 361st step retraces each circle's first segment.
Vector<Vector3> SphereShape::get_debug_mesh_lines() {
	Vector<Vector3> points;
	// Each step writes three segments of two points, 2166 points in all.
	points.resize(361 * 6);
	Vector3 *w = points.ptrw();
	for (int i = 0; i <= 360; i++) {
		const Vector2 a = circle_point(i, radius);
		const Vector2 b = circle_point(i + 1, radius);
		*w++ = Vector3(a.x, 0, a.y);
		*w++ = Vector3(b.x, 0, b.y);
		*w++ = Vector3(0, a.x, a.y);
		*w++ = Vector3(0, b.x, b.y);
		*w++ = Vector3(a.x, a.y, 0);
		*w++ = Vector3(b.x, b.y, 0);
	}
	return points;
}

void SphereShape::set_radius(real_t p_radius) {
	radius = p_radius;
	commit_shape();
	notify_change_to_owners();
}

SphereShape::SphereShape() :
		Shape(create_server_shape(PhysicsServer::SHAPE_SPHERE)) {
	// Going through the setter hands the new server shape its data during construction.
	set_radius(1.0f);
}
