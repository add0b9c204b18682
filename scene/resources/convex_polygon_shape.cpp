/*
 * Keeps a point cloud, sends it to the physics server shape, and builds a hull of its own for the
 * debug lines. Setting points stores them, commits them and then notifies the owners, in that
 * order. The hull is rebuilt on each request for lines and is not stored.
 */
#include "scene/resources/convex_polygon_shape.h"

#include "core/class_db.h"
#include "core/math/quick_hull.h"

void ConvexPolygonShape::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_points", &ConvexPolygonShape::set_points);
	ClassDB::bind_method("get_points", &ConvexPolygonShape::get_points);
	ClassDB::add_property(cls, PropertyInfo(Variant::ARRAY, "points"), "set_points", "get_points");
}

void ConvexPolygonShape::commit_shape() {
	send_data(points);
	Shape::commit_shape();
}

Vector<Vector3> ConvexPolygonShape::get_debug_mesh_lines() {
	Vector<Vector3> lines;
	// A solid hull needs at least four points, so smaller clouds give no lines.
	if (points.size() <= 3) {
		return lines;
	}
	Vector<Vector3> cloud;
	cloud.resize(points.size());
	{
		PoolVector3Array::Read r = points.read();
		for (int i = 0; i < points.size(); i++) {
			cloud.write_access[i] = r[i];
		}
	}
	ConvexMeshData hull;
	// A failed build also gives an empty list instead of partial edges.
	if (QuickHull::build(cloud, hull) != OK) {
		return lines;
	}
	// Two end points per edge: a tetrahedron has 6 edges and so gives 12 points.
	lines.resize(hull.edges.size() * 2);
	Vector3 *w = lines.ptrw();
	for (int i = 0; i < hull.edges.size(); i++) {
		*w++ = hull.vertices[hull.edges[i].a];
		*w++ = hull.vertices[hull.edges[i].b];
	}
	return lines;
}

void ConvexPolygonShape::set_points(const PoolVector3Array &p_points) {
	points = p_points;
	commit_shape();
	notify_change_to_owners();
}

// Nothing is sent: the server shape has no data until the first points arrive.
ConvexPolygonShape::ConvexPolygonShape() :
		Shape(create_server_shape(PhysicsServer::SHAPE_CONVEX_POLYGON)) {}
