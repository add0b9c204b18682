#ifndef ZARVO_POLYGON_PATH_FINDER_H
#define ZARVO_POLYGON_PATH_FINDER_H

// Paths inside a region bounded by a polygon outline (holes are further rings of the
// same outline). The corners that see each other through the inside are linked once, in
// setup; each search links its two ends to them through two working slots after the
// corners and unlinks them again. Edges and connections are ordered sets, so every walk,
// and every tie, goes by ascending index.

#include "core/dictionary.h"
#include "core/math/rect2.h"
#include "core/resource.h"
#include "core/set.h"
#include "core/vector.h"

class PolygonPathFinder : public Resource {
	ZARVO_CLASS(PolygonPathFinder, Resource);

	struct Point {
		Vector2 pos;
		Set<int> connections;
		float distance = 0;
		float penalty = 0;
		int prev = -1;
	};

	struct Edge {
		int points[2];

		bool operator<(const Edge &p_edge) const {
			if (points[0] == p_edge.points[0]) {
				return points[1] < p_edge.points[1];
			}
			return points[0] < p_edge.points[0];
		}
		bool has_end_of(const Edge &p_edge) const {
			return points[0] == p_edge.points[0] || points[0] == p_edge.points[1] || points[1] == p_edge.points[0] ||
					points[1] == p_edge.points[1];
		}

		Edge(int p_a = 0, int p_b = 0) {
			points[0] = MIN(p_a, p_b);
			points[1] = MAX(p_a, p_b);
		}
	};

	// The far end of every inside test.
	Vector2 outside_point;
	Rect2 bounds;
	// The corners, then the start and end slots of a search.
	Vector<Point> points;
	Set<Edge> edges;

	bool _is_point_inside(const Vector2 &p_point) const;
	// The outline point closest to p_point, the edge it lies on in r_edge; (0, 0) and
	// r_edge untouched without edges.
	Vector2 _closest_on_outline(const Vector2 &p_point, Edge *r_edge) const;
	bool _crosses_outline(const Vector2 &p_from, const Vector2 &p_to, const Edge &p_skip_a, const Edge &p_skip_b) const;
	void _clear_search(int p_start, int p_end);

protected:
	static void register_methods();

public:
	void setup(const Vector<Vector2> &p_points, const Vector<int> &p_connections);
	Vector<Vector2> find_path(const Vector2 &p_from, const Vector2 &p_to);
	Vector<Vector2> get_intersections(const Vector2 &p_from, const Vector2 &p_to) const;
	Vector2 get_closest_point(const Vector2 &p_point) const;
	bool is_point_inside(const Vector2 &p_point) const { return _is_point_inside(p_point); }
	void set_point_penalty(int p_point, float p_penalty);
	float get_point_penalty(int p_point) const;
	Rect2 get_bounds() const { return bounds; }

	// The saved form: "bounds", "points", "penalties", "connections", "segments".
	void _set_data(const Dictionary &p_data);
	Dictionary _get_data() const;
};

#endif // ZARVO_POLYGON_PATH_FINDER_H
