#include "scene/3d/navigation.h"

#include <algorithm>
#include <cmath>

#include "core/class_db.h"
#include "core/error_macros.h"

// ---- Keys ----

static bool cell_index(float p_value, int32_t p_max, int32_t &r_cell) {
	const float cell = std::floor(p_value / Navigation::CELL_SIZE);
	// Also refuses NaN: converting a value outside int32, or beyond the field's bits,
	// would wrap onto some unrelated cell.
	if (!(cell >= float(-p_max - 1) && cell <= float(p_max))) {
		return false;
	}
	r_cell = int32_t(cell);
	return true;
}

bool Navigation::to_point_key(const Vector3 &p_point, PointKey &r_key) {
	int32_t cx, cy, cz;
	if (!cell_index(p_point.x, CELL_MAX_XZ, cx) || !cell_index(p_point.y, CELL_MAX_Y, cy) ||
			!cell_index(p_point.z, CELL_MAX_XZ, cz)) {
		return false;
	}
	r_key = (uint64_t(uint32_t(cx)) & 0x1FFFFF) | ((uint64_t(uint32_t(cy)) & 0x3FFFFF) << 21) |
			((uint64_t(uint32_t(cz)) & 0x1FFFFF) << 43);
	return true;
}

static int32_t sign_extend(uint64_t p_bits, int p_width) {
	const uint64_t sign = uint64_t(1) << (p_width - 1);
	return int32_t(int64_t((p_bits ^ sign)) - int64_t(sign));
}

Vector3 Navigation::from_point_key(PointKey p_key) {
	const int32_t cx = sign_extend(p_key & 0x1FFFFF, 21);
	const int32_t cy = sign_extend((p_key >> 21) & 0x3FFFFF, 22);
	const int32_t cz = sign_extend((p_key >> 43) & 0x1FFFFF, 21);
	return Vector3(float(cx) * CELL_SIZE, float(cy) * CELL_SIZE, float(cz) * CELL_SIZE);
}

// ---- Registration ----

int Navigation::navmesh_add(const Ref<NavigationMesh> &p_mesh, const Transform &p_xform, Object *p_owner) {
	const int id = next_id++;
	MeshRecord &nm = navmesh_map[id];
	nm.owner = p_owner ? p_owner->get_instance_id() : ObjectID(0);
	nm.transform = p_xform;
	nm.navmesh = p_mesh;
	_navmesh_link(id);
	return id;
}

void Navigation::navmesh_set_transform(int p_id, const Transform &p_xform) {
	ERR_FAIL_COND(!navmesh_map.has(p_id));
	MeshRecord &nm = navmesh_map[p_id];
	if (nm.transform == p_xform) {
		return;
	}
	_navmesh_unlink(p_id);
	nm.transform = p_xform;
	_navmesh_link(p_id);
}

void Navigation::navmesh_remove(int p_id) {
	ERR_FAIL_COND(!navmesh_map.has(p_id));
	_navmesh_unlink(p_id);
	navmesh_map.erase(p_id);
}

void Navigation::_navmesh_link(int p_id) {
	ERR_FAIL_COND(!navmesh_map.has(p_id));
	MeshRecord &nm = navmesh_map[p_id];
	ERR_FAIL_COND(nm.linked);
	ERR_FAIL_COND(nm.navmesh.is_null());

	const PoolVector3Array vertices = nm.navmesh->get_vertices();
	const int vertex_count = vertices.size();
	if (vertex_count == 0) {
		return;
	}
	PoolVector3Array::Read r = vertices.read();
	std::vector<Vector3> exact;

	for (int i = 0; i < nm.navmesh->get_polygon_count(); i++) {
		nm.polygons.emplace_back();
		NavPolygon &p = nm.polygons.back();

		const PoolIntArray indices = nm.navmesh->get_polygon(i);
		const int n = indices.size();
		p.edges.resize(n);
		p.points.resize(n);

		PoolIntArray::Read ir = indices.read();
		bool valid = true;
		bool in_range = true;
		float winding = 0;
		exact.resize(n);
		for (int j = 0; j < n; j++) {
			const int idx = ir[j];
			if (idx < 0 || idx >= vertex_count) {
				valid = false;
				break;
			}
			exact[j] = nm.transform.xform(r[idx]);
			if (!to_point_key(exact[j], p.edges[j].key)) {
				in_range = false;
				break;
			}
			p.points[j] = from_point_key(p.edges[j].key);
			// From the exact positions: snapping could flatten a thin polygon's turn.
			if (j >= 2) {
				winding += up.dot((exact[j - 1] - exact[j - 2]).cross(exact[j] - exact[j - 2]));
			}
		}
		p.positive_winding = winding > 0;

		if (!valid || !in_range) {
			nm.polygons.pop_back();
		}
		ERR_CONTINUE(!valid);
		ERR_CONTINUE_MSG(!in_range, "A vertex is not finite or lies outside the grid the keys can hold (about "
									"±10485.76 in x and z, ±20971.52 in y): its polygon is left out.");

		for (int j = 0; j < n; j++) {
			const EdgeId id(p.edges[j].key, p.edges[(j + 1) % n].key);
			auto link = edge_links.lower_bound(id);
			if (link == edge_links.end() || id < link->first) {
				EdgeLink &fresh = edge_links.emplace_hint(link, id, EdgeLink())->second;
				fresh.first = &p;
				fresh.first_edge = j;
			} else if (link->second.second) {
				EdgeLink &l = link->second;
				l.waiting_list.push_back(WaitingEdge{ &p, j });
				p.edges[j].waiting = std::prev(l.waiting_list.end());
				p.edges[j].has_waiting = true;
			} else {
				EdgeLink &l = link->second;
				l.second = &p;
				l.second_edge = j;
				l.first->edges[l.first_edge].neighbor = &p;
				l.first->edges[l.first_edge].neighbor_edge = j;
				p.edges[j].neighbor = l.first;
				p.edges[j].neighbor_edge = l.first_edge;
			}
		}
	}

	nm.linked = true;
}

void Navigation::_navmesh_unlink(int p_id) {
	ERR_FAIL_COND(!navmesh_map.has(p_id));
	MeshRecord &nm = navmesh_map[p_id];
	ERR_FAIL_COND(!nm.linked);

	for (NavPolygon &p : nm.polygons) {
		const int n = int(p.edges.size());
		for (int i = 0; i < n; i++) {
			const EdgeId id(p.edges[i].key, p.edges[(i + 1) % n].key);
			auto C = edge_links.find(id);
			ERR_CONTINUE(C == edge_links.end());
			EdgeLink &l = C->second;
			PolygonEdge &edge = p.edges[i];

			if (edge.has_waiting) {
				l.waiting_list.erase(edge.waiting);
				edge.has_waiting = false;
			} else if (l.second) {
				l.first->edges[l.first_edge].neighbor = nullptr;
				l.first->edges[l.first_edge].neighbor_edge = -1;
				l.second->edges[l.second_edge].neighbor = nullptr;
				l.second->edges[l.second_edge].neighbor_edge = -1;
				if (l.first == &p) {
					l.first = l.second;
					l.first_edge = l.second_edge;
				}
				l.second = nullptr;
				l.second_edge = -1;
				if (!l.waiting_list.empty()) {
					const WaitingEdge w = l.waiting_list.front();
					l.waiting_list.pop_front();
					l.second = w.polygon;
					l.second_edge = w.edge;
					PolygonEdge &a = l.first->edges[l.first_edge];
					PolygonEdge &b = w.polygon->edges[w.edge];
					a.neighbor = w.polygon;
					a.neighbor_edge = w.edge;
					b.neighbor = l.first;
					b.neighbor_edge = l.first_edge;
					b.has_waiting = false;
				}
			} else {
				edge_links.erase(C);
			}
		}
	}

	nm.polygons.clear();
	nm.linked = false;
}

// ---- Introspection ----

bool Navigation::is_navmesh_linked(int p_id) const {
	auto found = navmesh_map.find(p_id);
	return found != navmesh_map.end() && found->second.linked;
}

int Navigation::get_navmesh_polygon_count(int p_id) const {
	auto found = navmesh_map.find(p_id);
	return found == navmesh_map.end() ? 0 : int(found->second.polygons.size());
}

void Navigation::get_polygon_neighbor(int p_id, int p_polygon, int p_edge, int &r_mesh, int &r_polygon) const {
	r_mesh = -1;
	r_polygon = -1;
	auto found = navmesh_map.find(p_id);
	if (found == navmesh_map.end() || p_polygon < 0 || p_polygon >= int(found->second.polygons.size())) {
		return;
	}
	const NavPolygon &p = *std::next(found->second.polygons.begin(), p_polygon);
	if (p_edge < 0 || p_edge >= int(p.edges.size()) || !p.edges[p_edge].neighbor) {
		return;
	}
	const NavPolygon *target = p.edges[p_edge].neighbor;
	for (const auto &entry : navmesh_map) {
		int index = 0;
		for (const NavPolygon &q : entry.second.polygons) {
			if (&q == target) {
				r_mesh = entry.first;
				r_polygon = index;
				return;
			}
			index++;
		}
	}
}

bool Navigation::get_polygon_positive_winding(int p_id, int p_polygon) const {
	auto found = navmesh_map.find(p_id);
	if (found == navmesh_map.end() || p_polygon < 0 || p_polygon >= int(found->second.polygons.size())) {
		return false;
	}
	return std::next(found->second.polygons.begin(), p_polygon)->positive_winding;
}

void Navigation::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("navmesh_add", &Navigation::navmesh_add, Variant());
	ClassDB::bind_method("navmesh_set_transform", &Navigation::navmesh_set_transform);
	ClassDB::bind_method("navmesh_remove", &Navigation::navmesh_remove);
	ClassDB::bind_method("get_simple_path", &Navigation::get_simple_path, true);
	ClassDB::bind_method("get_closest_point_to_segment", &Navigation::get_closest_point_to_segment, false);
	ClassDB::bind_method("get_closest_point", &Navigation::get_closest_point);
	ClassDB::bind_method("get_closest_point_normal", &Navigation::get_closest_point_normal);
	ClassDB::bind_method("get_closest_point_owner", &Navigation::get_closest_point_owner);
	ClassDB::bind_method("set_up_vector", &Navigation::set_up_vector);
	ClassDB::bind_method("get_up_vector", &Navigation::get_up_vector);
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR3, "up_vector"), "set_up_vector", "get_up_vector");
}
