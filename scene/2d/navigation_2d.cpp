/*
 * Joins navigation polygons that share an edge and searches the resulting graph for routes. Adding
 * or moving an entry goes through _navpoly_link, which snaps vertices to a grid and pairs edges
 * with equal end points in edge_connections. _navpoly_unlink undoes this and has to run before an
 * entry is moved or erased, because neighbours hold raw pointers to its polygons. get_simple_path
 * finds the polygons for both ends, runs a best-first search that keeps its state in the polygons,
 * and follows the predecessor edges back from the end to form the path.
 */
#include "scene/2d/navigation_2d.h"

#include <algorithm>
#include <cmath>

#include "core/class_db.h"
#include "core/math/geometry.h"

namespace {

// The sign tells which way the three points turn, and zero means they are in line. The funnel in
// get_simple_path rests on these signs, so the argument order matters.
float cross_at(const Vector2 &p_a, const Vector2 &p_b, const Vector2 &p_c) {
	return (p_a - p_c).cross(p_b - p_c);
}

// Inclusive, so that points on a fan diagonal or on an edge belong to the polygon; a
// triangle without area contains nothing.
bool triangle_contains(const Vector2 &p_a, const Vector2 &p_b, const Vector2 &p_c, const Vector2 &p_point) {
	const float c0 = (p_a - p_point).cross(p_b - p_point);
	const float c1 = (p_b - p_point).cross(p_c - p_point);
	const float c2 = (p_c - p_point).cross(p_a - p_point);
	if (c0 == 0 && c1 == 0 && c2 == 0) {
		return false;
	}
	// Three products of one sign put the point inside, whichever way the triangle winds. For (0,
	// 0), (4, 0), (0, 4) and the point (1, 1) they are 4, 8 and 4.
	return (c0 >= 0 && c1 >= 0 && c2 >= 0) || (c0 <= 0 && c1 <= 0 && c2 <= 0);
}

// Grid coordinates must fit a 32-bit integer once floored.
bool fits_grid(float p_value) {
	// The bounds stay below 2^31 because 2147483647 is not representable as a float and would
	// round up to 2^31, which overflows the cast in to_grid.
	return std::isfinite(p_value) && p_value > -2147483520.0f && p_value < 2147483520.0f;
}

} // namespace

// Orders the two ends so that an edge has the same key in both directions. Neighbours with the
// same winding walk their shared edge in opposite directions and would otherwise not meet in the
// map.
Navigation2D::GridEdgeKey::GridEdgeKey(const GridPoint &p_a, const GridPoint &p_b) {
	a = p_a.key();
	b = p_b.key();
	if (a > b) {
		std::swap(a, b);
	}
}

Navigation2D::GridPoint Navigation2D::to_grid(const Vector2 &p_point) const {
	GridPoint p;
	// Floor, unlike a plain cast, keeps cells equally wide around zero: with a cell size of 1,
	// -0.5 goes to cell -1 and 0.5 to cell 0.
	p.x = int32_t(Math::floor(p_point.x / cell_size));
	p.y = int32_t(Math::floor(p_point.y / cell_size));
	return p;
}

// Gives the lowest corner of the cell, not the point that was snapped. With a cell size of 0.5, x
// = 1.3 becomes grid coordinate 2 and comes back as 1.0.
Vector2 Navigation2D::grid_vertex(const GridPoint &p_point) const {
	return Vector2(float(p_point.x) * cell_size, float(p_point.y) * cell_size);
}

bool Navigation2D::polygon_contains(const Polygon &p_polygon, const Vector2 &p_point) const {
	if (!in_box(p_polygon, p_point)) {
		return false;
	}
	const int n = int(p_polygon.edges.size());
	// Tests the triangle fan around vertex 0. A polygon with fewer than three edges forms no
	// triangle and contains nothing.
	for (int i = 2; i < n; i++) {
		if (triangle_contains(p_polygon.edges[0].vertex, p_polygon.edges[i - 1].vertex, p_polygon.edges[i].vertex,
					p_point)) {
			return true;
		}
	}
	return false;
}

Vector2 Navigation2D::closest_on_edge(const Polygon &p_polygon, int p_edge, const Vector2 &p_point) const {
	const int n = int(p_polygon.edges.size());
	const Vector2 segment[2] = { p_polygon.edges[p_edge].vertex, p_polygon.edges[p_edge + 1 == n ? 0 : p_edge + 1].vertex };
	return Geometry::get_closest_point_to_segment_2d(p_point, segment);
}

// Besides returning the key, stores the closest point and distance on each connected edge, which
// the search reads when it expands the polygon. Without a connected edge the key is at least 1e30
// for a non-negative cost, and push_key then leaves the polygon out of the heap.
float Navigation2D::open_key(Polygon &p_polygon) const {
	float step = 1e30f;
	for (int i = 0; i < int(p_polygon.edges.size()); i++) {
		PolygonEdge &edge = p_polygon.edges[size_t(i)];
		if (edge.connected) {
			edge.closest = closest_on_edge(p_polygon, i, p_polygon.entry);
			edge.closest_distance = p_polygon.entry.distance_to(edge.closest);
			step = MIN(step, edge.closest_distance);
		}
	}
	return p_polygon.cost + step;
}

int Navigation2D::polygon_total() const {
	int total = 0;
	for (const auto &E : navpoly_map) {
		total += int(E.second.polygons.size());
	}
	return total;
}

void Navigation2D::_navpoly_link(int p_id) {
	ERR_FAIL_COND(!navpoly_map.has(p_id));
	NavPolyEntry &nm = navpoly_map[p_id];
	ERR_FAIL_COND(nm.linked);

	const PoolVector2Array vertices = nm.navpoly->get_vertices();
	const int vertex_count = vertices.size();
	if (vertex_count == 0) {
		// Marked as linked although it has no polygons, so that a later _navpoly_unlink passes its
		// check.
		nm.linked = true;
		return;
	}

	for (int i = 0; i < nm.navpoly->get_polygon_count(); i++) {
		const Vector<int> &indices = nm.navpoly->polygon_indices(i);
		const int n = indices.size();
		nm.polygons.push_back(Polygon());
		// Connections keep the address of p, so the container must not move its elements when
		// later polygons are added.
		Polygon &p = nm.polygons.back();
		p.edges.resize(size_t(n));

		bool valid = true;
		float sum = 0.0f;
		for (int j = 0; j < n; j++) {
			const int idx = indices[j];
			if (idx < 0 || idx >= vertex_count) {
				valid = false;
				break;
			}
			const Vector2 ep = nm.xform.xform(vertices[idx]);
			// A vertex off the grid has no grid point to join or search by.
			if (!fits_grid(ep.x / cell_size) || !fits_grid(ep.y / cell_size)) {
				valid = false;
				break;
			}
			p.edges[size_t(j)].point = to_grid(ep);
			p.edges[size_t(j)].vertex = grid_vertex(p.edges[size_t(j)].point);
			const int next_idx = indices[(j + 1) % n];
			if (next_idx < 0 || next_idx >= vertex_count) {
				valid = false;
				break;
			}
			const Vector2 next = nm.xform.xform(vertices[next_idx]);
			// Shoelace sum over the unsnapped vertices. The square (0, 0), (1, 0), (1, 1), (0, 1)
			// gives -2, so it counts as not clockwise; the path funnel uses this to tell the left
			// end of an edge from the right.
			sum += (next.x - ep.x) * (next.y + ep.y);
		}
		p.clockwise = sum > 0;
		if (valid && n > 0) {
			p.box_min = p.edges[0].vertex;
			p.box_max = p.edges[0].vertex;
			for (int j = 1; j < n; j++) {
				const Vector2 &v = p.edges[size_t(j)].vertex;
				p.box_min = Vector2(MIN(p.box_min.x, v.x), MIN(p.box_min.y, v.y));
				p.box_max = Vector2(MAX(p.box_max.x, v.x), MAX(p.box_max.y, v.y));
			}
		}

		if (!valid) {
			// Dropped before its edges are registered, so no connection can point to it. This has
			// to precede ERR_CONTINUE, which leaves the iteration.
			nm.polygons.pop_back();
			ERR_CONTINUE(!valid);
		}

		for (int j = 0; j < n; j++) {
			const GridEdgeKey key(p.edges[size_t(j)].point, p.edges[size_t((j + 1) % n)].point);
			auto found = edge_connections.find(key);
			if (found == edge_connections.end()) {
				EdgeConnection c;
				c.first = &p;
				c.first_edge = j;
				edge_connections.emplace(key, c);
			} else if (found->second.second) {
				EdgeConnection &c = found->second;
				// Two polygons already share this edge, so a further one queues up unconnected.
				// The stored list position lets _navpoly_unlink remove it without searching.
				PendingEdge pending;
				pending.polygon = &p;
				pending.edge = j;
				PolygonEdge &edge = p.edges[size_t(j)];
				edge.waiting_position = c.waiting.insert(c.waiting.end(), pending);
				edge.waiting = true;
			} else {
				EdgeConnection &c = found->second;
				c.second = &p;
				c.second_edge = j;
				// Both sides record each other together with the edge index on the far side, which
				// is what lets the search step back through prev_edge.
				c.first->edges[size_t(c.first_edge)].connected = &p;
				c.first->edges[size_t(c.first_edge)].connected_edge = j;
				p.edges[size_t(j)].connected = c.first;
				p.edges[size_t(j)].connected_edge = c.first_edge;
			}
		}
	}
	nm.linked = true;
}

// Takes each edge out of its connection by the stored grid points, so the result does not depend
// on the entry's current transform. An edge is either waiting, one of a connected pair, or the
// sole user of its key.
void Navigation2D::_navpoly_unlink(int p_id) {
	ERR_FAIL_COND(!navpoly_map.has(p_id));
	NavPolyEntry &nm = navpoly_map[p_id];
	ERR_FAIL_COND(!nm.linked);

	for (Polygon &p : nm.polygons) {
		const int n = int(p.edges.size());
		for (int i = 0; i < n; i++) {
			const GridEdgeKey key(p.edges[size_t(i)].point, p.edges[size_t((i + 1) % n)].point);
			auto found = edge_connections.find(key);
			const bool C = found != edge_connections.end();
			ERR_CONTINUE(!C);
			EdgeConnection &c = found->second;
			PolygonEdge &edge = p.edges[size_t(i)];
			if (edge.waiting) {
				c.waiting.erase(edge.waiting_position);
				edge.waiting = false;
			} else if (c.second) {
				c.first->edges[size_t(c.first_edge)].connected = nullptr;
				c.first->edges[size_t(c.first_edge)].connected_edge = -1;
				c.second->edges[size_t(c.second_edge)].connected = nullptr;
				c.second->edges[size_t(c.second_edge)].connected_edge = -1;
				// The remaining polygon moves into the first slot, since second may be empty but
				// first may not. If A and B are connected while C waits, removing A leaves B first
				// and then connects it to C.
				if (c.first == &p) {
					c.first = c.second;
					c.first_edge = c.second_edge;
				}
				c.second = nullptr;
				c.second_edge = -1;
				if (!c.waiting.empty()) {
					// The edge that has waited longest takes the free place and leaves the waiting
					// state, so its list position is not used again.
					const PendingEdge promoted = c.waiting.front();
					c.waiting.pop_front();
					c.second = promoted.polygon;
					c.second_edge = promoted.edge;
					c.first->edges[size_t(c.first_edge)].connected = promoted.polygon;
					c.first->edges[size_t(c.first_edge)].connected_edge = promoted.edge;
					PolygonEdge &promoted_edge = promoted.polygon->edges[size_t(promoted.edge)];
					promoted_edge.connected = c.first;
					promoted_edge.connected_edge = c.first_edge;
					promoted_edge.waiting = false;
				}
			} else {
				edge_connections.erase(found);
			}
		}
	}
	nm.polygons.clear();
	nm.linked = false;
}

int Navigation2D::navpoly_add(const Ref<NavigationPolygon> &p_mesh, const Transform2D &p_xform, Object *p_owner) {
	ERR_FAIL_COND_V(p_mesh.is_null(), -1);
	const int id = last_id++;
	NavPolyEntry &nm = navpoly_map[id];
	// The owner is kept as an instance id, with 0 for none, and is resolved again when queried.
	nm.owner = p_owner ? p_owner->get_instance_id() : 0;
	nm.xform = p_xform;
	nm.navpoly = p_mesh;
	_navpoly_link(id);
	return id;
}

void Navigation2D::navpoly_set_transform(int p_id, const Transform2D &p_xform) {
	ERR_FAIL_COND(!navpoly_map.has(p_id));
	NavPolyEntry &nm = navpoly_map[p_id];
	if (nm.xform == p_xform) {
		return;
	}
	// Linking refuses an entry that is still linked, and the polygons have to be rebuilt because
	// their vertices are stored already transformed.
	_navpoly_unlink(p_id);
	nm.xform = p_xform;
	_navpoly_link(p_id);
}

void Navigation2D::navpoly_remove(int p_id) {
	ERR_FAIL_COND(!navpoly_map.has(p_id));
	_navpoly_unlink(p_id);
	navpoly_map.erase(p_id);
}

PoolVector2Array Navigation2D::get_simple_path(const Vector2 &p_start, const Vector2 &p_end, bool p_optimize) {
	Polygon *begin_poly = nullptr;
	Polygon *end_poly = nullptr;
	Vector2 begin_point;
	Vector2 end_point;
	// A distance of 0 means the point lies inside a polygon; the large start value means nothing
	// has been found yet.
	float begin_d = 1e20f;
	float end_d = 1e20f;

	for (auto &E : navpoly_map) {
		if (!E.second.linked) {
			continue;
		}
		for (Polygon &p : E.second.polygons) {
			// A point outside the polygon's bounding box is in none of its triangles.
			const bool test_begin = begin_d > 0 && in_box(p, p_start);
			const bool test_end = end_d > 0 && in_box(p, p_end);
			if (test_begin || test_end) {
				const int n = int(p.edges.size());
				for (int i = 2; i < n; i++) {
					const Vector2 &a = p.edges[0].vertex;
					const Vector2 &b = p.edges[size_t(i - 1)].vertex;
					const Vector2 &c = p.edges[size_t(i)].vertex;
					if (test_begin && begin_d > 0 && triangle_contains(a, b, c, p_start)) {
						begin_poly = &p;
						begin_point = p_start;
						begin_d = 0;
						if (end_d == 0) {
							break;
						}
					}
					if (test_end && end_d > 0 && triangle_contains(a, b, c, p_end)) {
						end_poly = &p;
						end_point = p_end;
						end_d = 0;
						if (begin_d == 0) {
							break;
						}
					}
				}
			}
			// Clears what an earlier query left behind. The outer loops therefore visit every
			// linked polygon even after both ends are located.
			p.prev_edge = -1;
			p.in_open = false;
		}
	}

	// An end outside all polygons is moved to the nearest edge point. An end already located has
	// distance 0 and is skipped, and on equal distances the first edge found stays.
	if (begin_d || end_d) {
		for (auto &E : navpoly_map) {
			if (!E.second.linked) {
				continue;
			}
			for (Polygon &p : E.second.polygons) {
				const int n = int(p.edges.size());
				for (int i = 0; i < n; i++) {
					if (begin_d > 0) {
						const Vector2 spoint = closest_on_edge(p, i, p_start);
						const float d = spoint.distance_to(p_start);
						if (d < begin_d) {
							begin_poly = &p;
							begin_point = spoint;
							begin_d = d;
						}
					}
					if (end_d > 0) {
						const Vector2 spoint = closest_on_edge(p, i, p_end);
						const float d = spoint.distance_to(p_end);
						if (d < end_d) {
							end_poly = &p;
							end_point = spoint;
							end_d = d;
						}
					}
				}
			}
		}
	}

	if (!begin_poly || !end_poly) {
		return PoolVector2Array();
	}
	if (begin_poly == end_poly) {
		PoolVector2Array path;
		path.push_back(begin_point);
		path.push_back(end_point);
		return path;
	}

	// The open list is kept as a heap of (key, position in the list) with stale entries
	// skipped: the least key wins and, among equal keys, the element added first, as a
	// scan of the list in order would choose. A polygon's key is its cost plus the
	// distance from its entry point to its nearest connected edge; it changes only when
	// the polygon is entered anew, and then it is pushed again. Keys that are not below
	// 1e30 (or not a number) are never the least and stay out of the heap.
	struct OpenEntry {
		float key;
		uint32_t seq;
		// The entry is valid while this equals the polygon's open_version.
		uint32_t version;
		Polygon *polygon;
		bool operator<(const OpenEntry &p_other) const {
			// std::push_heap keeps the greatest on top: "greater" means chosen later.
			return key != p_other.key ? key > p_other.key : seq > p_other.seq;
		}
	};
	struct SeqLink {
		uint32_t seq;
		int next;
	};
	std::vector<OpenEntry> heap;
	std::vector<SeqLink> later_copies;
	uint32_t next_seq = 0;
	auto push_key = [&](Polygon *p_polygon) {
		// Raised even if the new key is then rejected, so that older heap entries of this polygon
		// become stale either way.
		p_polygon->open_version++;
		const float key = open_key(*p_polygon);
		if (key < 1e30f) {
			heap.push_back({ key, p_polygon->open_seq, p_polygon->open_version, p_polygon });
			std::push_heap(heap.begin(), heap.end());
		}
	};
	auto append = [&](Polygon *p_polygon) {
		const uint32_t seq = next_seq++;
		if (!p_polygon->in_open) {
			p_polygon->in_open = true;
			p_polygon->open_seq = seq;
			p_polygon->open_next = -1;
			p_polygon->open_tail = -1;
			push_key(p_polygon);
			return;
		}
		// The begin polygon's edges can list one neighbour twice: the list then holds it
		// twice, and the later copy stays after the first is expanded.
		later_copies.push_back({ seq, -1 });
		const int index = int(later_copies.size()) - 1;
		if (p_polygon->open_tail < 0) {
			p_polygon->open_next = index;
		} else {
			later_copies[size_t(p_polygon->open_tail)].next = index;
		}
		p_polygon->open_tail = index;
	};
	// Takes out the earliest copy of an expanded polygon. If a later copy exists, the polygon
	// stays open under that copy's sequence number and is pushed again; otherwise it is closed.
	auto remove_first = [&](Polygon *p_polygon) {
		if (p_polygon->open_next < 0) {
			p_polygon->in_open = false;
			return;
		}
		const SeqLink link = later_copies[size_t(p_polygon->open_next)];
		if (p_polygon->open_tail == p_polygon->open_next) {
			p_polygon->open_tail = -1;
		}
		p_polygon->open_seq = link.seq;
		p_polygon->open_next = link.next;
		push_key(p_polygon);
	};

	bool found_route = false;
	begin_poly->entry = p_start;
	for (int i = 0; i < int(begin_poly->edges.size()); i++) {
		PolygonEdge &edge = begin_poly->edges[size_t(i)];
		if (!edge.connected) {
			continue;
		}
		Polygon *next = edge.connected;
		// An index into next's own edges, not those of the begin polygon: following connected from
		// that edge leads back to where the search came from.
		next->prev_edge = edge.connected_edge;
		next->entry = closest_on_edge(*begin_poly, i, begin_poly->entry);
		next->cost = begin_poly->entry.distance_to(next->entry);
		// A second shared edge has just overwritten the entry point and cost, so the key has to be
		// computed again before the extra copy is appended.
		if (next->in_open) {
			push_key(next);
		}
		append(next);
		if (next == end_poly) {
			found_route = true;
		}
	}

	while (!found_route) {
		// Outdated entries are not searched for when a key changes; they are discarded here once
		// they reach the top.
		while (!heap.empty() &&
				(!heap.front().polygon->in_open || heap.front().version != heap.front().polygon->open_version)) {
			std::pop_heap(heap.begin(), heap.end());
			heap.pop_back();
		}
		// An empty list, or one without a finite least element (only non-finite or
		// enormous coordinates give those), ends the search without a route.
		if (heap.empty()) {
			return PoolVector2Array();
		}
		Polygon *q = heap.front().polygon;
		std::pop_heap(heap.begin(), heap.end());
		heap.pop_back();

		// q's entry point is the one its key was last computed from: the closest points
		// of its edges are at hand.
		for (int i = 0; i < int(q->edges.size()); i++) {
			PolygonEdge &edge = q->edges[size_t(i)];
			if (!edge.connected) {
				continue;
			}
			const Vector2 entry = edge.closest;
			const float distance = edge.closest_distance + q->cost;
			Polygon *next = edge.connected;
			// -1 marks a polygon not entered yet. If q has cost 4 and its edge lies 1.5 away, the
			// neighbour gets cost 5.5.
			if (next->prev_edge == -1) {
				next->prev_edge = edge.connected_edge;
				next->cost = distance;
				next->entry = entry;
				append(next);
				// The search stops when the end polygon is first entered, without waiting for it
				// to have the least key.
				if (next == end_poly) {
					found_route = true;
					break;
				}
			} else if (distance < next->cost) {
				// A cheaper way in replaces the old one. An open polygon also gets a new key,
				// while a closed one keeps the new values without being reopened.
				next->prev_edge = edge.connected_edge;
				next->cost = distance;
				next->entry = entry;
				if (next->in_open) {
					push_key(next);
				}
			}
		}
		if (!found_route) {
			remove_first(q);
		}
	}

	// The predecessor chain leads back to the begin polygon; the bound keeps malformed
	// chains from looping.
	const int64_t total = polygon_total() + 2;
	// With three polygons the total is 5 and the walk may take 100 steps. 64-bit arithmetic keeps
	// the product from overflowing an int.
	int64_t guard = total * total * 4;

	Vector<Vector2> path;
	if (p_optimize) {
		// The funnel runs from the end to the begin polygon, so corners are collected in reverse.
		// All three points start at the end point, which makes the first portal accepted on both
		// sides.
		Vector2 apex_point = end_point;
		Vector2 portal_left = apex_point;
		Vector2 portal_right = apex_point;
		Polygon *left_poly = end_poly;
		Polygon *right_poly = end_poly;
		Polygon *p = end_poly;

		while (p && guard-- > 0) {
			Vector2 left;
			Vector2 right;
			if (p == begin_poly) {
				left = begin_point;
				right = begin_point;
			} else {
				if (p->prev_edge < 0) {
					break;
				}
				const int prev = p->prev_edge;
				const int prev_n = (p->prev_edge + 1) % int(p->edges.size());
				left = p->edges[size_t(prev)].vertex;
				right = p->edges[size_t(prev_n)].vertex;
				if (p->clockwise) {
					std::swap(left, right);
				}
			}

			bool skip = false;
			// The first test asks whether the new point narrows the funnel, the second whether it
			// stays short of the right side. With apex (0, 0), portal_left (1, 1) and portal_right
			// (-1, 1), a left of (0, 1) gives 1 and 1 and is accepted; (-2, 1) gives 3 and -1, so
			// (-1, 1) becomes a corner.
			if (cross_at(apex_point, portal_left, left) >= 0) {
				if (portal_left.is_equal_approx(apex_point) || cross_at(apex_point, left, portal_right) > 0) {
					left_poly = p;
					portal_left = left;
				} else {
					apex_point = portal_right;
					portal_left = apex_point;
					if (path.empty() || !path[path.size() - 1].is_equal_approx(apex_point)) {
						path.push_back(apex_point);
					}
					// Scanning resumes from the polygon where the right side was last set, because
					// portals passed since then were judged from the old apex. skip keeps the
					// right side from being tested with the outdated portal.
					p = right_poly;
					left_poly = p;
					skip = true;
				}
			}
			if (!skip && cross_at(apex_point, portal_right, right) <= 0) {
				if (portal_right.is_equal_approx(apex_point) || cross_at(apex_point, right, portal_left) < 0) {
					right_poly = p;
					portal_right = right;
				} else {
					apex_point = portal_left;
					portal_right = apex_point;
					if (path.empty() || !path[path.size() - 1].is_equal_approx(apex_point)) {
						path.push_back(apex_point);
					}
					p = left_poly;
					right_poly = p;
				}
			}

			// Reached with the begin polygon when neither side produced another corner, so the
			// begin point is in direct reach of the apex.
			if (p == begin_poly || p->prev_edge < 0) {
				break;
			}
			p = p->edges[size_t(p->prev_edge)].connected;
		}
	} else {
		Polygon *p = end_poly;
		// Without optimizing, the path goes through the midpoint of each crossed edge, again from
		// end to begin.
		while (p && p != begin_poly && p->prev_edge >= 0 && guard-- > 0) {
			const int prev = p->prev_edge;
			const int prev_n = (p->prev_edge + 1) % int(p->edges.size());
			const Vector2 &a = p->edges[size_t(prev)].vertex;
			const Vector2 &b = p->edges[size_t(prev_n)].vertex;
			path.push_back(Vector2((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f));
			p = p->edges[size_t(prev)].connected;
		}
	}

	// A last corner that nearly equals the begin point is replaced by it, which avoids two almost
	// identical points in the path.
	if (!path.empty() && path[path.size() - 1].is_equal_approx(begin_point)) {
		path.set(path.size() - 1, begin_point);
	} else {
		path.push_back(begin_point);
	}
	path.invert();
	// The size check protects a path that holds just the begin point, so the result has at least
	// two points even when both ends coincide.
	if (path.size() > 1 && path[path.size() - 1].is_equal_approx(end_point)) {
		path.set(path.size() - 1, end_point);
	} else {
		path.push_back(end_point);
	}

	PoolVector2Array out;
	out.resize(path.size());
	{
		PoolVector2Array::Write w = out.write();
		for (int i = 0; i < path.size(); i++) {
			w[i] = path[i];
		}
	}
	return out;
}

// A point inside a polygon is returned unchanged. All polygons are tested for that before any edge
// is measured, so an edge close by cannot win over a containing polygon.
Vector2 Navigation2D::get_closest_point(const Vector2 &p_point) {
	Vector2 closest_point;
	float closest_dist = 1e20f;
	for (auto &E : navpoly_map) {
		for (Polygon &p : E.second.polygons) {
			if (polygon_contains(p, p_point)) {
				return p_point;
			}
		}
	}
	for (auto &E : navpoly_map) {
		for (Polygon &p : E.second.polygons) {
			for (int i = 0; i < int(p.edges.size()); i++) {
				const Vector2 spoint = closest_on_edge(p, i, p_point);
				// Squared distances order the same way without a root. The start limit of 1e20
				// therefore corresponds to a distance of 1e10.
				const float d = spoint.distance_squared_to(p_point);
				if (d < closest_dist) {
					closest_dist = d;
					closest_point = spoint;
				}
			}
		}
	}
	return closest_point;
}

// Picks the polygon by the same two passes as get_closest_point, but keeps the owner id of its
// entry instead of the point.
Object *Navigation2D::get_closest_point_owner(const Vector2 &p_point) {
	for (auto &E : navpoly_map) {
		for (Polygon &p : E.second.polygons) {
			if (polygon_contains(p, p_point)) {
				return ObjectDB::get_instance(E.second.owner);
			}
		}
	}
	ObjectID owner = 0;
	float closest_dist = 1e20f;
	for (auto &E : navpoly_map) {
		for (Polygon &p : E.second.polygons) {
			for (int i = 0; i < int(p.edges.size()); i++) {
				const float d = closest_on_edge(p, i, p_point).distance_squared_to(p_point);
				if (d < closest_dist) {
					closest_dist = d;
					owner = E.second.owner;
				}
			}
		}
	}
	// The registry does not keep owners alive: a freed one is found missing.
	return ObjectDB::get_instance(owner);
}

void Navigation2D::register_methods() {
	// The trailing arguments are defaults for the last parameter: no owner here, and an optimized
	// path for get_simple_path. The cast gives the null literal an object pointer type.
	ClassDB::bind_method("navpoly_add", &Navigation2D::navpoly_add, static_cast<Object *>(nullptr));
	ClassDB::bind_method("navpoly_set_transform", &Navigation2D::navpoly_set_transform);
	ClassDB::bind_method("navpoly_remove", &Navigation2D::navpoly_remove);
	ClassDB::bind_method("get_simple_path", &Navigation2D::get_simple_path, true);
	ClassDB::bind_method("get_closest_point", &Navigation2D::get_closest_point);
	ClassDB::bind_method("get_closest_point_owner", &Navigation2D::get_closest_point_owner);
}
