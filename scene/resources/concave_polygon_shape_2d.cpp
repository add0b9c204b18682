/*
 * Treats an array of points as separate segments, two entries each, and passes it to the 2D
 * physics server. Picking, drawing and bounds each fetch the array again, so they follow what the
 * server holds. An empty array is sent on creation, before any segments are set.
 */
#include "scene/resources/concave_polygon_shape_2d.h"

#include "core/class_db.h"
#include "servers/physics_2d_server.h"
#include "servers/visual_server.h"

void ConcavePolygonShape2D::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_segments", &ConcavePolygonShape2D::set_segments);
	ClassDB::bind_method("get_segments", &ConcavePolygonShape2D::get_segments);
	ClassDB::add_property(cls, PropertyInfo(Variant::POOL_VECTOR2_ARRAY, "segments"), "set_segments", "get_segments");
}

ConcavePolygonShape2D::ConcavePolygonShape2D() :
		Shape2D(_server_shape(&Physics2DServer::concave_polygon_shape_create)) {
	_send_data(PoolVector2Array());
}

void ConcavePolygonShape2D::set_segments(const PoolVector2Array &p_segments) {
	// The server would keep its old segments yet the listeners would hear of a change
	// that did not happen.
	const int len = p_segments.size();
	// Three points leave a remainder of 1 and change nothing; an empty array passes and is sent
	// like any other.
	ERR_FAIL_COND(len % 2);
	_send_data(p_segments);
}

PoolVector2Array ConcavePolygonShape2D::get_segments() const {
	Physics2DServer *server = Physics2DServer::get_singleton();
	// With no server the result is converted from a default Variant.
	return server ? server->shape_get_data(get_rid()) : Variant();
}

bool ConcavePolygonShape2D::edit_hit_test(const Vector2 &p_point, double p_tolerance) const {
	const Vector<Vector2> s = Vector<Vector2>(Variant(get_segments()));
	// The loop below reads s[i + 1], so an odd count would run past the end on its last turn.
	if (s.empty() || s.size() % 2) {
		return false;
	}
	for (int i = 0; i < s.size(); i += 2) {
		// The segments enclose no area: a point hits only by lying near one of them, and the first
		// match ends the search.
		if (_segment_within(p_point, s[i], s[i + 1], p_tolerance)) {
			return true;
		}
	}
	return false;
}

void ConcavePolygonShape2D::draw(const RID &p_to_rid, const Color &p_color) {
	VisualServer *vs = VisualServer::get_singleton();
	ERR_FAIL_NULL(vs);
	const Vector<Vector2> s = Vector<Vector2>(Variant(get_segments()));
	if (s.empty() || s.size() % 2) {
		return;
	}
	for (int i = 0; i < s.size(); i += 2) {
		vs->canvas_item_add_line(p_to_rid, s[i], s[i + 1], p_color, 2.0f, false);
	}
}

Rect2 ConcavePolygonShape2D::get_edit_rect() const {
	return _bounds_of(Vector<Vector2>(Variant(get_segments())));
}
