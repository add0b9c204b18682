/*
 * Packs vertices into grid keys and maintains the edge map through which polygons of all
 * registered meshes find their neighbours. Adding a mesh creates its record and links it: every
 * polygon edge looks up its entry in edge_links and becomes its first carrier, its second, or a
 * waiting one. Unlinking undoes this from the keys stored in the edges and promotes waiting
 * carriers, so moving a mesh is an unlink followed by a fresh link. The lookups at the end only
 * read the resulting records.
 */
#include "scene/3d/navigation.h"

#include <algorithm>
#include <cmath>

#include "core/class_db.h"
#include "core/error_macros.h"

// ---- Keys ----

static bool cell_index(float p_value, int32_t p_max, int32_t &r_cell) {
	// Floor, not truncation, keeps cells equally wide across zero: 0.019 falls in cell 1 and
	// -0.005 in cell -1.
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
	// Going through uint32_t keeps the two's complement bits of a negative cell, and the mask cuts
	// them to the field's width so they cannot spill into the next field: cell -1 in x is stored
	// as 0x1FFFFF.
	r_key = (uint64_t(uint32_t(cx)) & 0x1FFFFF) | ((uint64_t(uint32_t(cy)) & 0x3FFFFF) << 21) |
			((uint64_t(uint32_t(cz)) & 0x1FFFFF) << 43);
	return true;
}

// Restores the sign of a field of p_width bits by flipping its top bit and subtracting that bit's
// value. With 21 bits, 0x1FFFFF becomes 0x0FFFFF, and 1048575 - 1048576 gives -1.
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
	// Ids only count up, so a removed id is not handed out again. The record and its id exist even
	// when linking stops early, as for a null mesh.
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
	// Unlinking comes first because linking refuses a linked record and appends to its arrays. The
	// relinked polygons are new objects and queue behind the other carriers of their edges.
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
	// A mesh without vertices stays unlinked, with no error; one with vertices but no polygons
	// still counts as linked.
	if (vertex_count == 0) {
		return;
	}
	PoolVector3Array::Read r = vertices.read();
	std::vector<Vector3> exact;

	// Room for every polygon up front, so the arrays are not copied as they grow.
	size_t index_total = 0;
	size_t face_total = 0;
	for (int i = 0; i < nm.navmesh->get_polygon_count(); i++) {
		const int n = nm.navmesh->get_polygon_indices(i).size();
		index_total += size_t(n);
		face_total += n > 2 ? size_t(n - 2) : 0;
	}
	nm.edges.reserve(index_total);
	nm.points.reserve(index_total);
	nm.faces.reserve(face_total);

	for (int i = 0; i < nm.navmesh->get_polygon_count(); i++) {
		nm.polygons.emplace_back();
		NavPolygon &p = nm.polygons.back();
		// Record and first must be set before edge() or point() is used, since both index the
		// record's arrays through them.
		p.record = &nm;
		p.first = int(nm.edges.size());

		const Vector<int> &indices = nm.navmesh->get_polygon_indices(i);
		const int n = indices.size();
		p.edge_count = n;
		nm.edges.resize(p.first + n);
		nm.points.resize(p.first + n);

		bool valid = true;
		bool in_range = true;
		float winding = 0;
		exact.resize(n);
		for (int j = 0; j < n; j++) {
			const int idx = indices[j];
			if (idx < 0 || idx >= vertex_count) {
				valid = false;
				break;
			}
			exact[j] = nm.transform.xform(r[idx]);
			PointKey &key = p.edge(j).key;
			if (!to_point_key(exact[j], key)) {
				in_range = false;
				break;
			}
			nm.points[p.first + j] = from_point_key(key);
			// From the exact positions: snapping could flatten a thin polygon's turn.
			if (j >= 2) {
				winding += up.dot((exact[j - 1] - exact[j - 2]).cross(exact[j] - exact[j - 2]));
			}
		}
		// Sums the turns of consecutive vertex triples along the up vector held at link time. With
		// up (0, 1, 0), the triangle (0,0,0), (0,0,1), (1,0,0) gives 1, so positive; a sum of 0
		// counts as not positive.
		p.positive_winding = winding > 0;

		// Nothing has entered edge_links yet, so trimming the arrays and dropping the last polygon
		// fully undoes a refused one.
		if (!valid || !in_range) {
			nm.edges.resize(p.first);
			nm.points.resize(p.first);
			nm.polygons.pop_back();
		}
		ERR_CONTINUE(!valid);
		ERR_CONTINUE_MSG(!in_range, "A vertex is not finite or lies outside the grid the keys can hold (about "
									"±10485.76 in x and z, ±20971.52 in y): its polygon is left out.");

		// A quad gives (0, 1, 2) and (0, 2, 3); fewer than three vertices give no face, matching
		// the n - 2 reserved above.
		for (int k = 1; k + 1 < n; k++) {
			nm.faces.push_back(Face3(p.point(0), p.point(k), p.point(k + 1)));
		}

		for (int j = 0; j < n; j++) {
			const EdgeId id(p.edge(j).key, p.edge((j + 1) % n).key);
			// One search serves both as lookup and as insertion hint: lower_bound yields the first
			// id not below this one, so it is a match unless id is still less.
			auto link = edge_links.lower_bound(id);
			if (link == edge_links.end() || id < link->first) {
				EdgeLink &fresh = edge_links.emplace_hint(link, id, EdgeLink())->second;
				fresh.first = &p;
				fresh.first_edge = j;
			} else if (link->second.second) {
				EdgeLink &l = link->second;
				l.waiting_list.push_back(WaitingEdge{ &p, j });
				// List iterators survive other insertions and erasures, so unlinking can drop this
				// element without a search.
				p.edge(j).waiting = std::prev(l.waiting_list.end());
				p.edge(j).has_waiting = true;
			} else {
				EdgeLink &l = link->second;
				l.second = &p;
				l.second_edge = j;
				PolygonEdge &a = l.first->edge(l.first_edge);
				a.neighbor = &p;
				a.neighbor_edge = j;
				p.edge(j).neighbor = l.first;
				p.edge(j).neighbor_edge = l.first_edge;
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
		const int n = p.edge_count;
		for (int i = 0; i < n; i++) {
			const EdgeId id(p.edge(i).key, p.edge((i + 1) % n).key);
			auto found = edge_links.find(id);
			EdgeLink *C = found == edge_links.end() ? nullptr : &found->second;
			ERR_CONTINUE(!C);
			EdgeLink &l = *C;
			PolygonEdge &edge = p.edge(i);

			// A waiting edge has no neighbour, so leaving the queue is enough.
			if (edge.has_waiting) {
				l.waiting_list.erase(edge.waiting);
				edge.has_waiting = false;
			} else if (l.second) {
				PolygonEdge &first = l.first->edge(l.first_edge);
				first.neighbor = nullptr;
				first.neighbor_edge = -1;
				PolygonEdge &second = l.second->edge(l.second_edge);
				second.neighbor = nullptr;
				second.neighbor_edge = -1;
				// The survivor moves into first, so a link never has a second without a first.
				if (l.first == &p) {
					l.first = l.second;
					l.first_edge = l.second_edge;
				}
				l.second = nullptr;
				l.second_edge = -1;
				// The oldest waiting edge takes the free place at once. With A and B joined and C
				// waiting, removing A leaves B as first, joined to C.
				if (!l.waiting_list.empty()) {
					const WaitingEdge w = l.waiting_list.front();
					l.waiting_list.pop_front();
					l.second = w.polygon;
					l.second_edge = w.edge;
					PolygonEdge &a = l.first->edge(l.first_edge);
					PolygonEdge &b = w.polygon->edge(w.edge);
					a.neighbor = w.polygon;
					a.neighbor_edge = w.edge;
					b.neighbor = l.first;
					b.neighbor_edge = l.first_edge;
					b.has_waiting = false;
				}
			} else {
				// This polygon was the only carrier: nothing can be waiting while second is empty.
				edge_links.erase(found);
			}
		}
	}

	// Cleared only after the whole walk, which reads the keys; by now no link or neighbour points
	// at these polygons.
	nm.polygons.clear();
	nm.edges.clear();
	nm.points.clear();
	nm.faces.clear();
	nm.linked = false;
}

// ---- Introspection ----

bool Navigation::is_navmesh_linked(int p_id) const {
	auto found = navmesh_map.find(p_id);
	return found != navmesh_map.end() && found->second.linked;
}

// Counts kept polygons only. If the middle one of three was refused, the resource's polygon 2 has
// index 1 here.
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
	const NavPolygon &p = found->second.polygons[p_polygon];
	if (p_edge < 0 || p_edge >= p.edge_count || !p.edge(p_edge).neighbor) {
		return;
	}
	const NavPolygon *target = p.edge(p_edge).neighbor;
	// A polygon knows its record but neither its id nor its index, so every mesh is scanned for
	// its address.
	for (const auto &entry : navmesh_map) {
		const std::deque<NavPolygon> &list = entry.second.polygons;
		for (size_t index = 0; index < list.size(); index++) {
			if (&list[index] == target) {
				r_mesh = entry.first;
				r_polygon = int(index);
				return;
			}
		}
	}
}

// False also stands for an unknown mesh or polygon index.
bool Navigation::get_polygon_positive_winding(int p_id, int p_polygon) const {
	auto found = navmesh_map.find(p_id);
	if (found == navmesh_map.end() || p_polygon < 0 || p_polygon >= int(found->second.polygons.size())) {
		return false;
	}
	return found->second.polygons[p_polygon].positive_winding;
}

void Navigation::register_methods() {
	const StringName cls = get_class_static();
	// The extra values here and below repeat the default arguments of the class declaration;
	// change both together.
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
