/*
 * Keeps a 3D ray's length and slope flag and hands both to the physics server as one dictionary.
 * Each setter stores its value, sends the whole dictionary again through commit_shape and then
 * notifies the owners, so they hear of a change after the new data has gone out.
 */
#include "scene/resources/ray_shape.h"

#include "core/class_db.h"
#include "core/dictionary.h"

void RayShape::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_length", &RayShape::set_length);
	ClassDB::bind_method("get_length", &RayShape::get_length);
	ClassDB::bind_method("set_slips_on_slope", &RayShape::set_slips_on_slope);
	ClassDB::bind_method("get_slips_on_slope", &RayShape::get_slips_on_slope);
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "length", PROPERTY_HINT_RANGE, "0,4096,0.01"),
			"set_length", "get_length");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "slips_on_slope"), "set_slips_on_slope", "get_slips_on_slope");
}

void RayShape::commit_shape() {
	Dictionary d;
	d["length"] = length;
	d["slips_on_slope"] = slips_on_slope;
	send_data(d);
	Shape::commit_shape();
}

Vector<Vector3> RayShape::get_debug_mesh_lines() {
	Vector<Vector3> points;
	points.push_back(Vector3());
	points.push_back(Vector3(0, 0, length));
	return points;
}

void RayShape::set_length(real_t p_length) {
	length = p_length;
	commit_shape();
	notify_change_to_owners();
}

void RayShape::set_slips_on_slope(bool p_active) {
	slips_on_slope = p_active;
	commit_shape();
	notify_change_to_owners();
}

RayShape::RayShape() :
		Shape(create_server_shape(PhysicsServer::SHAPE_RAY)) {
	// The members get their defaults only after the Shape base is built, so the first send has to
	// wait for this body.
	commit_shape();
	notify_change_to_owners();
}
