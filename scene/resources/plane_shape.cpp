#include "scene/resources/plane_shape.h"

#include "core/class_db.h"
#include "core/math/math_funcs.h"

void PlaneShape::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_plane", &PlaneShape::set_plane);
	ClassDB::bind_method("get_plane", &PlaneShape::get_plane);
	ClassDB::add_property(cls, PropertyInfo(Variant::PLANE, "plane"), "set_plane", "get_plane");
}

void PlaneShape::commit_shape() {
	send_data(plane);
	Shape::commit_shape();
}

// A 20 by 20 square in the plane around the normal scaled by d, and a normal line of
// length 3. The normal is used as stored, not renormalized.
Vector<Vector3> PlaneShape::get_debug_mesh_lines() {
	const Vector3 n = plane.normal;
	const Vector3 c = n * plane.d;
	Vector3 p(1, 0, 0);
	if (Math::abs(n.dot(p)) > 0.99f) {
		p = Vector3(0, 1, 0);
	}
	const Vector3 u = (p - n * n.dot(p)).normalized();
	const Vector3 w = n.cross(u).normalized();
	const Vector3 c0 = c + u * 10 + w * 10;
	const Vector3 c1 = c + u * 10 - w * 10;
	const Vector3 c2 = c - u * 10 - w * 10;
	const Vector3 c3 = c - u * 10 + w * 10;

	Vector<Vector3> points;
	for (const Vector3 &v : { c0, c1, c1, c2, c2, c3, c3, c0, c, c + n * 3 }) {
		points.push_back(v);
	}
	return points;
}

void PlaneShape::set_plane(const Plane &p_plane) {
	plane = p_plane;
	commit_shape();
	notify_change_to_owners();
}

PlaneShape::PlaneShape() :
		Shape(create_server_shape(PhysicsServer::SHAPE_PLANE)) {
	set_plane(Plane(0, 1, 0, 0));
}
