/*
 * Finds routes between two points inside an outlined region, and answers inside, nearest-point and
 * crossing queries about the outline. setup or _set_data fills the corners, their links, the edges
 * and the far point of the inside test, and the queries then read that state. find_path pulls
 * outside ends onto the outline, tries the straight line, and otherwise runs an A*-like search
 * over the linked corners. That search keeps its working values in the shared corner records and
 * wipes them with _clear_search, so two searches on one finder must not overlap.
 */
#include "scene/resources/polygon_path_finder.h"

#include <cstdio>

#include "core/array.h"
#include "core/class_db.h"
#include "core/error_macros.h"
#include "core/math/geometry.h"
#include "core/math/math_funcs.h"
#include "core/pool_arrays.h"

void PolygonPathFinder::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("setup", &PolygonPathFinder::setup);
	ClassDB::bind_method("find_path", &PolygonPathFinder::find_path);
	ClassDB::bind_method("get_intersections", &PolygonPathFinder::get_intersections);
	ClassDB::bind_method("get_closest_point", &PolygonPathFinder::get_closest_point);
	ClassDB::bind_method("is_point_inside", &PolygonPathFinder::is_point_inside);
	ClassDB::bind_method("set_point_penalty", &PolygonPathFinder::set_point_penalty);
	ClassDB::bind_method("get_point_penalty", &PolygonPathFinder::get_point_penalty);
	ClassDB::bind_method("get_bounds", &PolygonPathFinder::get_bounds);
	ClassDB::bind_method("_set_data", &PolygonPathFinder::_set_data);
	ClassDB::bind_method("_get_data", &PolygonPathFinder::_get_data);
	ClassDB::add_property(cls,
			PropertyInfo(Variant::DICTIONARY, "data", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL),
			"_set_data", "_get_data");
}

bool PolygonPathFinder::_is_point_inside(const Vector2 &p_point) const {
	// Even-odd rule: the segment from the point to outside_point crosses the outline an odd number
	// of times when the point is inside. In a square with a square hole, a point in the hole
	// crosses two edges and counts as outside. Without edges the count stays 0, so nothing is
	// inside.
	int crosses = 0;
	for (const Set<Edge>::Element *e = edges.front(); e; e = e->next()) {
		const Edge &edge = e->get();
		if (Geometry::segment_intersects_segment_2d(points[edge.points[0]].pos, points[edge.points[1]].pos, p_point,
					outside_point)) {
			crosses++;
		}
	}
	return crosses & 1;
}

void PolygonPathFinder::setup(const Vector<Vector2> &p_points, const Vector<int> &p_connections) {
	ERR_FAIL_COND(p_connections.size() & 1);

	// Cleared before the resize, because resizing alone would keep the surviving corners together
	// with the links of the previous outline.
	points.clear();
	edges.clear();

	const int point_count = p_points.size();
	// The last two slots belong to find_path. Corner indices therefore run to size - 3, and loops
	// over corners stop at points.size() - 2.
	points.resize(point_count + 2);
	bounds = Rect2();

	for (int i = 0; i < point_count; i++) {
		Point &point = points.write_access[i];
		point.pos = p_points[i];
		point.penalty = 0;
		if (i == 0) {
			outside_point = point.pos;
			// The box starts at the first corner; growing the empty rectangle instead would pull
			// the origin into the bounds.
			bounds.position = point.pos;
		} else {
			outside_point.x = MAX(outside_point.x, point.pos.x);
			outside_point.y = MAX(outside_point.y, point.pos.y);
			bounds.expand_to(point.pos);
		}
	}

	// Beyond the largest corner by an irregular amount, so that the rays of the inside
	// test are unlikely to pass exactly through a corner.
	const float u = float(Math::rand()) * (1.0f / 4294967296.0f);
	outside_point.x = float(double(outside_point.x) + (double(u) * 10.2039 + 20.451));
	const float v = float(Math::rand()) * (1.0f / 4294967296.0f);
	outside_point.y = float(double(outside_point.y) + (double(v) * 12.5412 + 21.193));

	for (int i = 0; i < p_connections.size(); i += 2) {
		const int c0 = p_connections[i];
		const int c1 = p_connections[i + 1];
		// Edge stores the smaller index first, so the pairs 3,1 and 1,3 become one set entry. Both
		// ends are range-checked before either corner is written.
		const Edge e(c0, c1);
		ERR_FAIL_INDEX(e.points[0], point_count);
		ERR_FAIL_INDEX(e.points[1], point_count);
		// Links are kept in both directions, here and in the visibility pass below, because the
		// search follows them from whichever end it reaches first.
		points.write_access[c0].connections.insert(c1);
		points.write_access[c1].connections.insert(c0);
		edges.insert(e);
	}

	// Corners see each other when the middle of the line between them is inside and no
	// edge not ending at either of them crosses it.
	for (int i = 0; i < point_count; i++) {
		for (int j = i + 1; j < point_count; j++) {
			// Neighbours on the outline are linked already, and the middle of their edge lies on
			// the border, where the inside test decides nothing useful.
			if (edges.has(Edge(i, j))) {
				continue;
			}
			const Vector2 a = points[i].pos;
			const Vector2 b = points[j].pos;
			// The middle is tested because a line between two corners can run wholly outside,
			// across a notch or through a hole, without crossing an edge. Each half is scaled
			// before the addition so that the sum of two large coordinates can't overflow.
			if (!_is_point_inside(a * 0.5f + b * 0.5f)) {
				continue;
			}
			bool valid = true;
			for (const Set<Edge>::Element *e = edges.front(); e; e = e->next()) {
				const Edge &edge = e->get();
				// Edges ending at i or j touch the line at the shared corner, and counting that
				// contact would block every pair.
				if (edge.points[0] == i || edge.points[1] == i || edge.points[0] == j || edge.points[1] == j) {
					continue;
				}
				if (Geometry::segment_intersects_segment_2d(points[edge.points[0]].pos, points[edge.points[1]].pos, a, b)) {
					valid = false;
					break;
				}
			}
			if (valid) {
				points.write_access[i].connections.insert(j);
				points.write_access[j].connections.insert(i);
			}
		}
	}
}

Vector2 PolygonPathFinder::_closest_on_outline(const Vector2 &p_point, Edge *r_edge) const {
	float best = 1e20f;
	Vector2 closest;
	for (const Set<Edge>::Element *e = edges.front(); e; e = e->next()) {
		const Edge &edge = e->get();
		const Vector2 segment[2] = { points[edge.points[0]].pos, points[edge.points[1]].pos };
		const Vector2 q = Geometry::get_closest_point_to_segment_2d(p_point, segment);
		const float d = p_point.distance_squared_to(q);
		// The strict comparison keeps the first edge on a tie. For a point nearest to a corner
		// shared by edges 2,3 and 3,4, the result is edge 2,3.
		if (d < best) {
			best = d;
			closest = q;
			*r_edge = edge;
		}
	}
	return closest;
}

bool PolygonPathFinder::_crosses_outline(const Vector2 &p_from, const Vector2 &p_to, const Edge &p_skip_a,
		const Edge &p_skip_b) const {
	for (const Set<Edge>::Element *e = edges.front(); e; e = e->next()) {
		const Edge &edge = e->get();
		// Only the exact edges passed in are skipped. An edge of -1,-1 matches nothing, since
		// corner indices start at 0.
		if ((edge.points[0] == p_skip_a.points[0] && edge.points[1] == p_skip_a.points[1]) ||
				(edge.points[0] == p_skip_b.points[0] && edge.points[1] == p_skip_b.points[1])) {
			continue;
		}
		if (Geometry::segment_intersects_segment_2d(points[edge.points[0]].pos, points[edge.points[1]].pos, p_from, p_to)) {
			return true;
		}
	}
	return false;
}

// Returns the points from start to end, both included, or an empty path when the corners give no
// route. It isn't const because the search writes to the point records.
Vector<Vector2> PolygonPathFinder::find_path(const Vector2 &p_from, const Vector2 &p_to) {
	Vector<Vector2> path;

	// Ends outside the region move to the closest outline point, and the edge they land
	// on must not count as blocking them.
	Vector2 from = p_from;
	// Stays -1,-1 for an end that is already inside, so no edge is ignored on its behalf.
	Edge ignore_from_edge(-1, -1);
	if (!_is_point_inside(from)) {
		from = _closest_on_outline(from, &ignore_from_edge);
	}
	Vector2 to = p_to;
	Edge ignore_to_edge(-1, -1);
	if (!_is_point_inside(to)) {
		to = _closest_on_outline(to, &ignore_to_edge);
	}

	// The direct case returns before the working slots are touched, so it has nothing to clean up.
	if (!_crosses_outline(from, to, ignore_from_edge, ignore_to_edge)) {
		path.push_back(from);
		path.push_back(to);
		return path;
	}

	// Reached only with edges, so the corners and both slots exist.
	const int aidx = points.size() - 2;
	const int bidx = points.size() - 1;
	Point *w = points.ptrw();
	w[aidx].pos = from;
	w[bidx].pos = to;
	w[aidx].distance = 0;
	w[bidx].distance = 0;
	w[aidx].prev = -1;
	w[bidx].prev = -1;
	w[aidx].penalty = 0;
	w[bidx].penalty = 0;

	for (int i = 0; i < points.size() - 2; i++) {
		bool from_ok = true;
		bool to_ok = true;
		w[i].prev = -1;
		w[i].distance = 0;

		if (!_is_point_inside(from * 0.5f + w[i].pos * 0.5f)) {
			from_ok = false;
		}
		if (!_is_point_inside(to * 0.5f + w[i].pos * 0.5f)) {
			to_ok = false;
		}

		for (const Set<Edge>::Element *e = edges.front(); e && (from_ok || to_ok); e = e->next()) {
			const Edge &edge = e->get();
			if (edge.points[0] == i || edge.points[1] == i) {
				continue;
			}
			const Vector2 a = w[edge.points[0]].pos;
			const Vector2 b = w[edge.points[1]].pos;
			// This skip is wider than the one in _crosses_outline: edges that merely share a
			// corner with the landing edge are ignored too. An end that landed on corner 3 by way
			// of edge 2,3 also lies on edge 3,4, which would otherwise block every line leaving
			// it.
			if (from_ok && !edge.has_end_of(ignore_from_edge) &&
					Geometry::segment_intersects_segment_2d(a, b, from, w[i].pos)) {
				from_ok = false;
			}
			if (to_ok && !edge.has_end_of(ignore_to_edge) && Geometry::segment_intersects_segment_2d(a, b, to, w[i].pos)) {
				to_ok = false;
			}
		}

		if (from_ok) {
			w[i].connections.insert(aidx);
			w[aidx].connections.insert(i);
		}
		if (to_ok) {
			w[i].connections.insert(bidx);
			w[bidx].connections.insert(i);
		}
	}

	Set<int> open_list;
	w[aidx].distance = 0;
	// The start is its own predecessor, which marks it as reached: with its distance of 0 it is
	// neither improved nor put on the open list.
	w[aidx].prev = aidx;
	for (const Set<int>::Element *e = w[aidx].connections.front(); e; e = e->next()) {
		const int c = e->get();
		open_list.insert(c);
		w[c].distance = from.distance_to(w[c].pos);
		w[c].prev = aidx;
	}

	bool found_route = false;
	while (true) {
		// Penalties steer the choice only; the stored distances stay true lengths.
		float least_cost = 1e30f;
		int least_cost_point = -1;
		for (const Set<int>::Element *e = open_list.front(); e; e = e->next()) {
			const int q = e->get();
			// The score is the straight distance to the end, plus the length so far, plus the
			// penalty. A corner with 3 to go after 4 scores 7 and beats one with 2 to go after 4
			// and a penalty of 5, which scores 11. Equal scores go to the lower index.
			const float cost = w[q].pos.distance_to(to) + w[q].distance + w[q].penalty;
			if (cost < least_cost) {
				least_cost_point = q;
				least_cost = cost;
			}
		}
		// No open point scoring below the start value (huge penalties, non-finite
		// positions) is the same dead end as no open point at all.
		if (least_cost_point == -1) {
			fputs("open list empty\n", stdout);
			fflush(stdout);
			break;
		}

		const int p = least_cost_point;
		for (const Set<int>::Element *e = w[p].connections.front(); e; e = e->next()) {
			const int c = e->get();
			const float distance = w[p].pos.distance_to(w[c].pos) + w[p].distance;
			// A set prev means the point was reached before, whether it is still open or already
			// expanded. A shorter way replaces its length and predecessor, but does not put an
			// expanded point back on the list.
			if (w[c].prev != -1) {
				if (distance < w[c].distance) {
					w[c].distance = distance;
					w[c].prev = p;
				}
			} else {
				w[c].distance = distance;
				w[c].prev = p;
				open_list.insert(c);
				// The search stops when the end is first reached, without waiting for it to become
				// the cheapest open point.
				if (c == bidx) {
					found_route = true;
					break;
				}
			}
		}
		if (found_route) {
			break;
		}
		// Removed after its links are walked; its own prev is set, so none of them can have
		// inserted it again.
		open_list.erase(p);
	}

	if (found_route) {
		path.push_back(w[bidx].pos);
		int at = bidx;
		// Every step moves to a point reached earlier, so the walk ends at the start slot;
		// the bound only guards against a chain that non-finite distances bent into a loop.
		for (int steps = 0; at != aidx && steps < points.size(); steps++) {
			at = w[at].prev;
			path.push_back(w[at].pos);
		}
		if (at != aidx) {
			path.clear();
		}
		path.invert();
	}

	// Needed after a failed search as well. Links to the working slots left behind would mislead
	// the next search, and _get_data would save indices that _set_data refuses.
	_clear_search(aidx, bidx);
	return path;
}

void PolygonPathFinder::_clear_search(int p_start, int p_end) {
	Point *w = points.ptrw();
	for (int i = 0; i < points.size() - 2; i++) {
		w[i].connections.erase(p_start);
		w[i].connections.erase(p_end);
		w[i].prev = -1;
		w[i].distance = 0;
	}
	w[p_start].connections.clear();
	w[p_start].prev = -1;
	w[p_start].distance = 0;
	w[p_end].connections.clear();
	w[p_end].prev = -1;
	w[p_end].distance = 0;
}

Vector<Vector2> PolygonPathFinder::get_intersections(const Vector2 &p_from, const Vector2 &p_to) const {
	Vector<Vector2> inters;
	for (const Set<Edge>::Element *e = edges.front(); e; e = e->next()) {
		const Edge &edge = e->get();
		Vector2 r;
		if (Geometry::segment_intersects_segment_2d(points[edge.points[0]].pos, points[edge.points[1]].pos, p_from, p_to,
					&r)) {
			// Crossings come in edge order, not by distance from p_from.
			inters.push_back(r);
		}
	}
	return inters;
}

Vector2 PolygonPathFinder::get_closest_point(const Vector2 &p_point) const {
	// In double, so that the start value is exact and only "nothing closer" matches it.
	double closest_dist = 1e20;
	Vector2 closest_point;
	for (const Set<Edge>::Element *e = edges.front(); e; e = e->next()) {
		const Edge &edge = e->get();
		const Vector2 segment[2] = { points[edge.points[0]].pos, points[edge.points[1]].pos };
		const Vector2 q = Geometry::get_closest_point_to_segment_2d(p_point, segment);
		const float d = p_point.distance_squared_to(q);
		// Inside points are measured to the outline as well, so the result lies on the border even
		// when p_point is in the region.
		if (d < closest_dist) {
			closest_dist = d;
			closest_point = q;
		}
	}
	ERR_FAIL_COND_V(closest_dist == 1e20, Vector2());
	return closest_point;
}

void PolygonPathFinder::set_point_penalty(int p_point, float p_penalty) {
	// The two working slots are out of range here. Before any setup the limit is -2, which refuses
	// every index.
	ERR_FAIL_INDEX(p_point, points.size() - 2);
	points.write_access[p_point].penalty = p_penalty;
}

float PolygonPathFinder::get_point_penalty(int p_point) const {
	ERR_FAIL_INDEX_V(p_point, points.size() - 2, 0);
	return points[p_point].penalty;
}

Dictionary PolygonPathFinder::_get_data() const {
	Dictionary dc;
	// A finder that was never filled has no working slots to subtract and saves as zero corners.
	const int n = points.empty() ? 0 : points.size() - 2;
	PoolVector2Array p;
	PoolRealArray penalties;
	Array connections;
	p.resize(n);
	penalties.resize(n);
	{
		PoolVector2Array::Write pw = p.write();
		PoolRealArray::Write penw = penalties.write();
		for (int i = 0; i < n; i++) {
			pw[i] = points[i].pos;
			penw[i] = points[i].penalty;
			PoolIntArray c;
			// The saved links include those found by the visibility pass, so loading doesn't have
			// to repeat it.
			c.resize(points[i].connections.size());
			PoolIntArray::Write cw = c.write();
			int idx = 0;
			for (const Set<int>::Element *e = points[i].connections.front(); e; e = e->next()) {
				cw[idx++] = e->get();
			}
			connections.push_back(c);
		}
	}
	PoolIntArray ind;
	ind.resize(edges.size() * 2);
	{
		PoolIntArray::Write iw = ind.write();
		int idx = 0;
		for (const Set<Edge>::Element *e = edges.front(); e; e = e->next()) {
			iw[idx++] = e->get().points[0];
			iw[idx++] = e->get().points[1];
		}
	}
	dc["bounds"] = bounds;
	dc["points"] = p;
	dc["penalties"] = penalties;
	dc["connections"] = connections;
	dc["segments"] = ind;
	return dc;
}

void PolygonPathFinder::_set_data(const Dictionary &p_data) {
	ERR_FAIL_COND(!p_data.has("points"));
	ERR_FAIL_COND(!p_data.has("connections"));
	ERR_FAIL_COND(!p_data.has("segments"));
	ERR_FAIL_COND(!p_data.has("bounds"));

	const PoolVector2Array p = p_data.get("points");
	const Array c = p_data.get("connections");
	// Entry i of the connections belongs to corner i, so the two lists must have the same length.
	ERR_FAIL_COND(c.size() != p.size());
	const int point_count = p.size();

	// Every later query indexes the corners with these, so a dictionary naming a corner
	// that does not exist is refused whole, before anything changes.
	Vector<PoolIntArray> connection_lists;
	connection_lists.resize(point_count);
	for (int i = 0; i < point_count; i++) {
		const PoolIntArray list = c[i];
		PoolIntArray::Read r = list.read();
		for (int j = 0; j < list.size(); j++) {
			const int connection = r[j];
			ERR_FAIL_INDEX(connection, point_count);
		}
		connection_lists.write_access[i] = list;
	}
	const PoolIntArray segs = p_data.get("segments");
	{
		PoolIntArray::Read r = segs.read();
		for (int j = 0; j < segs.size(); j++) {
			const int segment_point = r[j];
			ERR_FAIL_INDEX(segment_point, point_count);
		}
	}

	// A load replaces the finder, as setup does: nothing of an earlier outline stays.
	points.clear();
	edges.clear();
	points.resize(point_count + 2);
	{
		PoolVector2Array::Read pr = p.read();
		for (int i = 0; i < point_count; i++) {
			points.write_access[i].pos = pr[i];
			PoolIntArray::Read cr = connection_lists[i].read();
			for (int j = 0; j < connection_lists[i].size(); j++) {
				points.write_access[i].connections.insert(cr[j]);
			}
		}
	}

	if (p_data.has("penalties")) {
		const PoolRealArray penalties = p_data.get("penalties");
		// Penalties are optional: when they are missing or of another length, the corners keep the
		// default of 0.
		if (penalties.size() == point_count) {
			PoolRealArray::Read pr = penalties.read();
			for (int i = 0; i < point_count; i++) {
				points.write_access[i].penalty = pr[i];
			}
		}
	}

	const int sc = segs.size();
	ERR_FAIL_COND(sc & 1);
	{
		PoolIntArray::Read r = segs.read();
		for (int i = 0; i < sc; i += 2) {
			edges.insert(Edge(r[i], r[i + 1]));
		}
	}
	bounds = p_data.get("bounds");
	// The outside point is not saved; beyond the loaded bounds serves as well as the
	// one setup drew.
	outside_point = bounds.position + bounds.size + Vector2(20.451f, 21.193f);
}
