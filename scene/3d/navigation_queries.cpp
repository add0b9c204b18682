// The queries of the navigation graph: nearest points, and paths found best-first over
// polygons and straightened by a funnel. Every scan goes by mesh id, then polygon, then
// triangle or edge, and a candidate wins only when strictly nearer, so the earliest one
// wins a tie.

#include <algorithm>
#include <queue>
#include <vector>

#include "core/error_macros.h"
#include "core/math/face3.h"
#include "core/math/geometry.h"
#include "scene/3d/navigation.h"

static const float BEST_START = 1e20f;
static const float COST_START = 1e30f;

template <class F>
void Navigation::_for_each_triangle(F p_visit) const {
	for (const auto &entry : navmesh_map) {
		const MeshRecord &nm = entry.second;
		if (!nm.linked) {
			continue;
		}
		for (const Face3 &f : nm.faces) {
			p_visit(nm, f);
		}
	}
}

bool Navigation::_closest(const Vector3 &p_point, Vector3 *r_point, Vector3 *r_normal, ObjectID *r_owner) const {
	float best = BEST_START;
	bool found = false;
	_for_each_triangle([&](const MeshRecord &p_nm, const Face3 &p_face) {
		const Vector3 c = p_face.get_closest_point_to(p_point);
		const float d = p_point.distance_to(c);
		if (d < best) {
			best = d;
			found = true;
			if (r_point) {
				*r_point = c;
			}
			if (r_normal) {
				*r_normal = p_face.get_plane().normal;
			}
			if (r_owner) {
				*r_owner = p_nm.owner;
			}
		}
	});
	return found;
}

Vector3 Navigation::get_closest_point(const Vector3 &p_point) const {
	Vector3 point;
	_closest(p_point, &point, nullptr, nullptr);
	return point;
}

Vector3 Navigation::get_closest_point_normal(const Vector3 &p_point) const {
	Vector3 normal;
	_closest(p_point, nullptr, &normal, nullptr);
	return normal;
}

Object *Navigation::get_closest_point_owner(const Vector3 &p_point) const {
	ObjectID owner = 0;
	if (!_closest(p_point, nullptr, nullptr, &owner) || !owner) {
		return nullptr;
	}
	// Null once the owner is gone.
	return ObjectDB::get_instance(owner);
}

Vector3 Navigation::get_closest_point_to_segment(const Vector3 &p_from, const Vector3 &p_to, bool p_use_collision) const {
	float best = BEST_START;
	Vector3 result;
	bool hit = p_use_collision;
	for (const auto &entry : navmesh_map) {
		const MeshRecord &nm = entry.second;
		if (!nm.linked) {
			continue;
		}
		const Face3 *face = nm.faces.data();
		for (const NavPolygon &p : nm.polygons) {
			const int n = p.edge_count;
			for (int k = 2; k < n; k++) {
				Vector3 inters;
				// Triangle (vertex 0, vertex k - 1, vertex k).
				if ((face++)->intersects_segment(p_from, p_to, &inters)) {
					const float d = inters.distance_to(p_from);
					// The first pierce point wins over any edge point found so far.
					if (!hit) {
						result = inters;
						best = d;
						hit = true;
					} else if (d < best) {
						result = inters;
						best = d;
					}
				}
			}
			if (hit) {
				continue;
			}
			for (int i = 0; i < n; i++) {
				Vector3 a, b;
				Geometry::get_closest_points_between_segments(p_from, p_to, p.point(i), p.point((i + 1) % n), a, b);
				const float d = a.distance_to(b);
				if (d < best) {
					best = d;
					result = b;
				}
			}
		}
	}
	return result;
}

// Paths are built from the end backwards.
static void reverse_path(Vector<Vector3> &r_path) {
	Vector3 *p = r_path.ptrw();
	std::reverse(p, p + r_path.size());
}

// s(a, b, c): which side of the line from a to b the point c lies on, seen along up.
static inline float side(const Vector3 &p_up, const Vector3 &p_a, const Vector3 &p_b, const Vector3 &p_c) {
	return p_up.dot((p_a - p_c).cross(p_a - p_b));
}

Vector<Vector3> Navigation::get_simple_path(const Vector3 &p_start, const Vector3 &p_end, bool p_optimize) {
	if (navmesh_map.empty()) {
		return Vector<Vector3>();
	}

	NavPolygon *begin_poly = nullptr;
	NavPolygon *end_poly = nullptr;
	Vector3 begin_point, end_point;
	float begin_best = BEST_START;
	float end_best = BEST_START;
	for (auto &entry : navmesh_map) {
		MeshRecord &nm = entry.second;
		if (!nm.linked) {
			continue;
		}
		const Face3 *face = nm.faces.data();
		for (NavPolygon &p : nm.polygons) {
			p.came_from_edge = -1;
			p.open_head = -1;
			for (int k = 1; k + 1 < p.edge_count; k++) {
				const Face3 &f = *face++;
				const Vector3 cs = f.get_closest_point_to(p_start);
				const float ds = cs.distance_to(p_start);
				if (ds < begin_best) {
					begin_best = ds;
					begin_poly = &p;
					begin_point = cs;
				}
				const Vector3 ce = f.get_closest_point_to(p_end);
				const float de = ce.distance_to(p_end);
				if (de < end_best) {
					end_best = de;
					end_poly = &p;
					end_point = ce;
				}
			}
		}
	}

	if (!begin_poly || !end_poly) {
		return Vector<Vector3>();
	}
	if (begin_poly == end_poly) {
		Vector<Vector3> path;
		path.push_back(begin_point);
		path.push_back(end_point);
		return path;
	}

	begin_poly->entry_point = p_start;

	// The open list: elements appended at the back, the least cost picked, the earliest
	// element of equal costs first. A polygon may stand in it more than once; nothing is
	// ever closed, so a polygon already expanded can still be improved by a cheaper entry.
	// The picks come from a heap on (cost, position); a polygon whose cost changes queues
	// its live elements again under a new stamp, and entries with an old stamp or of a
	// removed element are dropped when they surface.
	struct OpenElement {
		NavPolygon *polygon;
		int next_of_polygon;
		bool live;
	};
	struct Queued {
		float cost;
		int position;
		int version;
		bool operator<(const Queued &p_other) const {
			// Reversed: std::priority_queue keeps the greatest on top.
			return cost != p_other.cost ? cost > p_other.cost : position > p_other.position;
		}
	};
	std::vector<OpenElement> elements;
	std::priority_queue<Queued> queue;
	const Vector3 goal = end_point;
	auto cost_of = [&goal](const NavPolygon *p_polygon) {
		const float cost = p_polygon->path_cost + p_polygon->entry_point.distance_to(goal);
		// A scan from 1e30 that replaces only on a smaller cost keeps the front element
		// when none is below 1e30: those costs all rank as 1e30, by position.
		return cost < COST_START ? cost : COST_START;
	};
	auto append = [&](NavPolygon *p_polygon) {
		const int position = int(elements.size());
		elements.push_back(OpenElement{ p_polygon, p_polygon->open_head, true });
		p_polygon->open_head = position;
		queue.push(Queued{ cost_of(p_polygon), position, p_polygon->open_version });
	};
	auto requeue = [&](NavPolygon *p_polygon) {
		p_polygon->open_version++;
		const float cost = cost_of(p_polygon);
		for (int e = p_polygon->open_head; e != -1; e = elements[e].next_of_polygon) {
			if (elements[e].live) {
				queue.push(Queued{ cost, e, p_polygon->open_version });
			}
		}
	};

	const int begin_edges = begin_poly->edge_count;
	for (int i = 0; i < begin_edges; i++) {
		const PolygonEdge &edge = begin_poly->edge(i);
		if (!edge.neighbor) {
			continue;
		}
		NavPolygon *N = edge.neighbor;
		const Vector3 segment[2] = { begin_poly->point(i), begin_poly->point((i + 1) % begin_edges) };
		const Vector3 e = Geometry::get_closest_point_to_segment(begin_poly->entry_point, segment);
		N->came_from_edge = edge.neighbor_edge;
		N->path_cost = begin_point.distance_to(e);
		N->entry_point = e;
		requeue(N);
		append(N);
	}

	bool found_route = false;
	while (!queue.empty()) {
		const Queued top = queue.top();
		queue.pop();
		OpenElement &picked = elements[top.position];
		if (!picked.live || top.version != picked.polygon->open_version) {
			continue;
		}
		NavPolygon *P = picked.polygon;
		if (P == end_poly) {
			found_route = true;
			break;
		}
		const int n = P->edge_count;
		for (int i = 0; i < n; i++) {
			const PolygonEdge &edge = P->edge(i);
			if (!edge.neighbor) {
				continue;
			}
			NavPolygon *N = edge.neighbor;
			const Vector3 segment[2] = { P->point(i), P->point((i + 1) % n) };
			const Vector3 e = Geometry::get_closest_point_to_segment(P->entry_point, segment);
			const float cost = P->path_cost + P->entry_point.distance_to(e);
			if (N->came_from_edge == -1) {
				N->came_from_edge = edge.neighbor_edge;
				N->path_cost = cost;
				N->entry_point = e;
				requeue(N);
				append(N);
			} else if (cost < N->path_cost) {
				N->came_from_edge = edge.neighbor_edge;
				N->path_cost = cost;
				N->entry_point = e;
				requeue(N);
			}
		}
		// Looked up again: appending may have moved the elements.
		elements[top.position].live = false;
	}
	if (!found_route) {
		return Vector<Vector3>();
	}

	Vector<Vector3> path;
	if (!p_optimize) {
		path.push_back(end_point);
		for (NavPolygon *p = end_poly; p != begin_poly; p = p->edge(p->came_from_edge).neighbor) {
			path.push_back(p->entry_point);
		}
		path.push_back(begin_point);
		reverse_path(path);
		return path;
	}

	// The funnel, walked from the end back to the begin polygon.
	Vector3 apex_point = end_point;
	Vector3 portal_left = apex_point;
	Vector3 portal_right = apex_point;
	NavPolygon *left_poly = end_poly;
	NavPolygon *right_poly = end_poly;
	NavPolygon *apex_poly = end_poly;
	path.push_back(end_point);

	NavPolygon *P = end_poly;
	while (P) {
		Vector3 L, R;
		if (P == begin_poly) {
			L = begin_point;
			R = begin_point;
		} else {
			const int edge_count = P->edge_count;
			ERR_FAIL_COND_V(edge_count == 0, Vector<Vector3>());
			const int pe = P->came_from_edge;
			L = P->point(pe);
			R = P->point((pe + 1) % edge_count);
			if (P->positive_winding) {
				std::swap(L, R);
			}
		}

		bool skip = false;
		if (side(up, apex_point, portal_left, L) >= 0) {
			if (portal_left == apex_point || side(up, apex_point, L, portal_right) > 0) {
				left_poly = P;
				portal_left = L;
			} else {
				_clip_path(path, apex_poly, portal_right, right_poly);
				apex_point = portal_right;
				P = right_poly;
				left_poly = P;
				apex_poly = P;
				portal_left = apex_point;
				portal_right = apex_point;
				path.push_back(apex_point);
				skip = true;
			}
		}
		if (!skip && side(up, apex_point, portal_right, R) <= 0) {
			if (portal_right == apex_point || side(up, apex_point, R, portal_left) < 0) {
				right_poly = P;
				portal_right = R;
			} else {
				_clip_path(path, apex_poly, portal_left, left_poly);
				apex_point = portal_left;
				P = left_poly;
				right_poly = P;
				apex_poly = P;
				portal_right = apex_point;
				portal_left = apex_point;
				path.push_back(apex_point);
			}
		}

		if (P == begin_poly) {
			break;
		}
		P = P->edge(P->came_from_edge).neighbor;
	}

	if (path[path.size() - 1] != begin_point) {
		path.push_back(begin_point);
	}
	reverse_path(path);
	return path;
}

void Navigation::_clip_path(Vector<Vector3> &path, NavPolygon *from_poly, const Vector3 &p_to_point,
		NavPolygon *p_to_poly) {
	const Vector3 from = path[path.size() - 1];
	if (double(from.distance_to(p_to_point)) < 1e-5) {
		return;
	}
	Vector3 normal = (from - p_to_point).cross(up);
	if (normal == Vector3()) {
		return;
	}
	normal.normalize();
	const Plane cut_plane(normal, normal.dot(from));

	while (from_poly != p_to_poly) {
		const int edge_count = from_poly->edge_count;
		ERR_FAIL_COND(edge_count == 0);
		const int pe = from_poly->came_from_edge;
		// Always set along a chain; checked so that a broken chain cannot read outside.
		ERR_FAIL_INDEX(pe, edge_count);
		const Vector3 a = from_poly->point(pe);
		const Vector3 b = from_poly->point((pe + 1) % edge_count);

		from_poly = from_poly->edge(pe).neighbor;
		ERR_FAIL_COND(!from_poly);

		Vector3 inters;
		if (double(a.distance_to(b)) > 1e-5 && cut_plane.intersects_segment(a, b, &inters) &&
				double(inters.distance_to(p_to_point)) > 1e-5 &&
				double(inters.distance_to(path[path.size() - 1])) > 1e-5) {
			path.push_back(inters);
		}
	}
}
