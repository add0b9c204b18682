#ifndef ZARVO_NAVIGATION_2D_H
#define ZARVO_NAVIGATION_2D_H

// A navigation graph over registered navigation polygons. Polygon edges whose ends floor
// to the same pair of grid points are joined, whatever their direction; a third edge on
// a grid edge waits, first come first served, for one of the two to leave. Paths are
// searched over the joined polygons and then pulled tight through the portals.

#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <vector>

#include "scene/2d/navigation_polygon.h"
#include "scene/2d/node_2d.h"

class Navigation2D : public Node2D {
	ZARVO_CLASS(Navigation2D, Node2D);

	struct GridPoint {
		int32_t x = 0;
		int32_t y = 0;
		uint64_t key() const { return uint64_t(uint32_t(x)) | (uint64_t(uint32_t(y)) << 32); }
	};

	struct GridEdgeKey {
		uint64_t a = 0;
		uint64_t b = 0;
		GridEdgeKey(const GridPoint &p_a, const GridPoint &p_b);
		bool operator<(const GridEdgeKey &p_other) const { return a != p_other.a ? a < p_other.a : b < p_other.b; }
	};

	struct Polygon;

	struct PendingEdge {
		Polygon *polygon = nullptr;
		int edge = -1;
	};

	struct PolygonEdge {
		GridPoint point;
		Vector2 vertex; // the grid point's vertex
		// Search scratch: the edge's closest point to the polygon's entry point and its
		// distance, as last computed for the polygon's key.
		Vector2 closest;
		float closest_distance = 0.0f;
		Polygon *connected = nullptr;
		int connected_edge = -1;
		bool waiting = false;
		std::list<PendingEdge>::iterator waiting_position;
	};

	struct Polygon {
		std::vector<PolygonEdge> edges;
		Vector2 entry;
		float cost = 0.0f;
		int prev_edge = -1;
		bool clockwise = false;
		// The closed bounding box of the grid vertices: nothing outside it is contained.
		Vector2 box_min;
		Vector2 box_max;
		// Search scratch for the open list, kept as a heap (see get_simple_path).
		bool in_open = false;
		uint32_t open_seq = 0;
		uint32_t open_version = 0;
		int open_next = -1;
		int open_tail = -1;
	};

	struct EdgeConnection {
		Polygon *first = nullptr;
		int first_edge = -1;
		Polygon *second = nullptr;
		int second_edge = -1;
		std::list<PendingEdge> waiting;
	};

	struct NavPolyEntry {
		ObjectID owner = 0;
		Transform2D xform;
		bool linked = false;
		Ref<NavigationPolygon> navpoly;
		std::deque<Polygon> polygons; // appending keeps the elements in place
	};

	// Registrations in ascending id order.
	struct NavPolyMap : std::map<int, NavPolyEntry> {
		bool has(int p_id) const { return count(p_id) != 0; }
	};

	float cell_size = 1.0f;
	NavPolyMap navpoly_map;
	int last_id = 1;
	std::map<GridEdgeKey, EdgeConnection> edge_connections;

	GridPoint to_grid(const Vector2 &p_point) const;
	Vector2 grid_vertex(const GridPoint &p_point) const;
	bool polygon_contains(const Polygon &p_polygon, const Vector2 &p_point) const;
	static bool in_box(const Polygon &p_polygon, const Vector2 &p_point) {
		return p_point.x >= p_polygon.box_min.x && p_point.x <= p_polygon.box_max.x && p_point.y >= p_polygon.box_min.y &&
				p_point.y <= p_polygon.box_max.y;
	}
	Vector2 closest_on_edge(const Polygon &p_polygon, int p_edge, const Vector2 &p_point) const;
	int polygon_total() const;
	float open_key(Polygon &p_polygon) const;

	void _navpoly_link(int p_id);
	void _navpoly_unlink(int p_id);

protected:
	static void register_methods();

public:
	int navpoly_add(const Ref<NavigationPolygon> &p_mesh, const Transform2D &p_xform, Object *p_owner = nullptr);
	void navpoly_set_transform(int p_id, const Transform2D &p_xform);
	void navpoly_remove(int p_id);

	PoolVector2Array get_simple_path(const Vector2 &p_start, const Vector2 &p_end, bool p_optimize = true);
	Vector2 get_closest_point(const Vector2 &p_point);
	Object *get_closest_point_owner(const Vector2 &p_point);
};

#endif // ZARVO_NAVIGATION_2D_H
