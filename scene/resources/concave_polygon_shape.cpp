#include "scene/resources/concave_polygon_shape.h"

#include "core/class_db.h"
#include "core/set.h"

namespace {

// An edge with its larger end point first, so both directions give one key.
struct EdgeKey {
	Vector3 a;
	Vector3 b;

	static bool less(const Vector3 &p_l, const Vector3 &p_r) {
		if (p_l.x != p_r.x) {
			return p_l.x < p_r.x;
		}
		if (p_l.y != p_r.y) {
			return p_l.y < p_r.y;
		}
		return p_l.z < p_r.z;
	}

	EdgeKey() = default;
	EdgeKey(const Vector3 &p_a, const Vector3 &p_b) :
			a(p_a), b(p_b) {
		if (less(a, b)) {
			const Vector3 t = a;
			a = b;
			b = t;
		}
	}

	bool operator<(const EdgeKey &p_other) const {
		if (a == p_other.a) {
			return less(b, p_other.b);
		}
		return less(a, p_other.a);
	}
};

} // namespace

void ConcavePolygonShape::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_faces", &ConcavePolygonShape::set_faces);
	ClassDB::bind_method("get_faces", &ConcavePolygonShape::get_faces);
	ClassDB::add_property(cls,
			PropertyInfo(Variant::POOL_VECTOR3_ARRAY, "data", PROPERTY_HINT_NONE, "",
					PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL),
			"set_faces", "get_faces");
}

// Each edge is drawn once, however many triangles share it, in the order of the set.
Vector<Vector3> ConcavePolygonShape::get_debug_mesh_lines() {
	const PoolVector3Array faces = get_faces();
	const int datalen = faces.size();
	ERR_FAIL_COND_V((datalen % 3) != 0, Vector<Vector3>());

	Set<EdgeKey> edges;
	{
		PoolVector3Array::Read r = faces.read();
		for (int t = 0; t < datalen; t += 3) {
			for (int j = 0; j < 3; j++) {
				edges.insert(EdgeKey(r[t + j], r[t + (j + 1) % 3]));
			}
		}
	}
	Vector<Vector3> lines;
	lines.resize(edges.size() * 2);
	Vector3 *w = lines.ptrw();
	for (const Set<EdgeKey>::Element *e = edges.front(); e; e = e->next()) {
		*w++ = e->get().a;
		*w++ = e->get().b;
	}
	return lines;
}

// Like every other setter this announces the change and drops the debug mesh, so the
// outline never shows triangles that were replaced.
void ConcavePolygonShape::set_faces(const PoolVector3Array &p_faces) {
	send_data(p_faces);
	commit_shape();
	notify_change_to_owners();
}

PoolVector3Array ConcavePolygonShape::get_faces() const {
	PhysicsServer *server = PhysicsServer::get_singleton();
	if (!server || !get_rid().is_valid()) {
		return PoolVector3Array();
	}
	return server->shape_get_data(get_rid());
}

// Nothing is sent: the server shape has no faces until the first set_faces.
ConcavePolygonShape::ConcavePolygonShape() :
		Shape(create_server_shape(PhysicsServer::SHAPE_CONCAVE_POLYGON)) {}
