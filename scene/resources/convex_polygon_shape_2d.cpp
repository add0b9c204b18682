/*
 * Stores polygon corners and sends them to the 2D physics server in the winding it expects.
 * Corners come either directly or as the hull of a cloud, and both ways end in the same setter.
 * Picking, drawing and bounds use the stored list, not the possibly reversed copy.
 */
#include "scene/resources/convex_polygon_shape_2d.h"

#include "core/class_db.h"
#include "core/math/geometry.h"
#include "servers/physics_2d_server.h"

void ConvexPolygonShape2D::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_point_cloud", &ConvexPolygonShape2D::set_point_cloud);
	ClassDB::bind_method("set_points", &ConvexPolygonShape2D::set_points);
	ClassDB::bind_method("get_points", &ConvexPolygonShape2D::get_points);
	ClassDB::add_property(cls, PropertyInfo(Variant::POOL_VECTOR2_ARRAY, "points"), "set_points", "get_points");
}

ConvexPolygonShape2D::ConvexPolygonShape2D() :
		Shape2D(_server_shape(&Physics2DServer::convex_polygon_shape_create)) {}

void ConvexPolygonShape2D::_update_shape() {
	// The reversal below works on this copy, so get_points still returns the caller's order.
	Vector<Vector2> final_points = points;
	const int n = final_points.size();
	if (n > 2) {
		// The server takes (dy, -dx) of each edge as its outward normal, which holds for
		// one winding only: a list wound the other way is sent reversed.
		real_t sum = 0;
		// The last turn has i == n, and i % n wraps to corner 0 to close the ring.
		for (int i = 1; i <= n; i++) {
			const Vector2 &cur = final_points[i % n];
			const Vector2 &prev = final_points[i - 1];
			sum += (cur.x - prev.x) * (cur.y + prev.y);
		}
		// The sum is twice the signed area. The square (0,0), (1,0), (1,1), (0,1) gives -2 and is
		// sent as it is; listed backwards it gives +2 and is turned.
		if (sum > 0) {
			final_points.invert();
		}
	}
	_send_data(final_points);
}

void ConvexPolygonShape2D::set_point_cloud(const Vector<Vector2> &p_points) {
	Vector<Vector2> hull = Geometry::convex_hull_2d(p_points);
	// A refused cloud leaves the earlier points in place, here and on the server.
	ERR_FAIL_COND(hull.size() < 3);
	set_points(hull);
}

void ConvexPolygonShape2D::set_points(const Vector<Vector2> &p_points) {
	points = p_points;
	_update_shape();
}

bool ConvexPolygonShape2D::edit_hit_test(const Vector2 &p_point, double p_tolerance) const {
	(void)p_tolerance;
	return Geometry::is_point_in_polygon(p_point, points);
}

void ConvexPolygonShape2D::draw(const RID &p_to_rid, const Color &p_color) {
	if (points.size() < 3) {
		return;
	}
	_draw_filled(p_to_rid, points, p_color);
}

Rect2 ConvexPolygonShape2D::get_edit_rect() const {
	return _bounds_of(points);
}
