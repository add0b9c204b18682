/*
 * Keeps a box's half-sizes, sends them to the physics server shape on every change before
 * notifying the owners, and scales the debug wireframe by them.
 */
#include "scene/resources/box_shape.h"

#include "core/class_db.h"

void BoxShape::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_extents", &BoxShape::set_extents);
	ClassDB::bind_method("get_extents", &BoxShape::get_extents);
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR3, "extents"), "set_extents", "get_extents");
}

void BoxShape::commit_shape() {
	send_data(extents);
	Shape::commit_shape();
}

// The twelve edges: the bottom square, the top square, then the four uprights.
Vector<Vector3> BoxShape::get_debug_mesh_lines() {
	// Corner signs, two rows to an edge, so rows must stay in pairs.
	static const signed char signs[24][3] = {
		{ 1, -1, -1 }, { -1, -1, -1 },
		{ 1, -1, 1 }, { 1, -1, -1 },
		{ -1, -1, 1 }, { 1, -1, 1 },
		{ -1, -1, -1 }, { -1, -1, 1 },
		{ -1, 1, -1 }, { 1, 1, -1 },
		{ 1, 1, -1 }, { 1, 1, 1 },
		{ 1, 1, 1 }, { -1, 1, 1 },
		{ -1, 1, 1 }, { -1, 1, -1 },
		{ -1, -1, 1 }, { -1, 1, 1 },
		{ -1, -1, -1 }, { -1, 1, -1 },
		{ 1, -1, -1 }, { 1, 1, -1 },
		{ 1, -1, 1 }, { 1, 1, 1 },
	};
	Vector<Vector3> points;
	points.resize(24);
	Vector3 *w = points.ptrw();
	for (int i = 0; i < 24; i++) {
		// Extents (1, 2, 3) with signs { 1, -1, -1 } give (1, -2, -3); the whole box measures 2 by
		// 4 by 6.
		w[i] = Vector3(extents.x * signs[i][0], extents.y * signs[i][1], extents.z * signs[i][2]);
	}
	return points;
}

void BoxShape::set_extents(const Vector3 &p_extents) {
	// Stored unchecked; an equal value still commits and notifies.
	extents = p_extents;
	commit_shape();
	notify_change_to_owners();
}

BoxShape::BoxShape() :
		Shape(create_server_shape(PhysicsServer::SHAPE_BOX)) {
	// Using the setter also commits the default, a cube 2 units wide.
	set_extents(Vector3(1, 1, 1));
}
