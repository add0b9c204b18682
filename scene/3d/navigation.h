#ifndef ZARVO_NAVIGATION_H
#define ZARVO_NAVIGATION_H

// Collects navigation meshes, each placed with a transform, and joins their polygons into
// one graph: two polygons become neighbours when they carry the same edge once their
// vertices are snapped to a 0.01 grid. The graph answers nearest-point and path queries.
// Everything happens on the calling thread; the path search writes scratch state into
// the shared polygon records, so one Navigation is used from one thread at a time.

#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <vector>

#include "core/math/face3.h"
#include "core/object_id.h"
#include "core/vector.h"
#include "scene/3d/spatial.h"
#include "scene/resources/navigation_mesh.h"

class Navigation : public Spatial {
	ZARVO_CLASS(Navigation, Spatial);

public:
	// A vertex snapped to the grid: the cell indices in x (bits 0-20), y (21-42) and z
	// (43-63).
	typedef uint64_t PointKey;

	// The two ends of an edge, lower key first, so both directions give the same id.
	struct EdgeId {
		PointKey low = 0;
		PointKey high = 0;

		EdgeId() {}
		EdgeId(PointKey p_a, PointKey p_b) :
				low(p_a < p_b ? p_a : p_b), high(p_a < p_b ? p_b : p_a) {}
		bool operator<(const EdgeId &p_other) const {
			return low != p_other.low ? low < p_other.low : high < p_other.high;
		}
	};

	// The grid step, and the cell indices its keys can hold: beyond them keys would wrap
	// and join unrelated vertices.
	static constexpr float CELL_SIZE = 0.01f;
	static constexpr int32_t CELL_MAX_XZ = (1 << 20) - 1;
	static constexpr int32_t CELL_MAX_Y = (1 << 21) - 1;

	// Whether p_point snaps to a cell the keys can hold (finite and inside the range);
	// r_key is written only then.
	static bool to_point_key(const Vector3 &p_point, PointKey &r_key);
	// The minimum corner of the key's cell.
	static Vector3 from_point_key(PointKey p_key);

private:
	struct NavPolygon;
	struct MeshRecord;

	struct WaitingEdge {
		NavPolygon *polygon = nullptr;
		int edge = -1;
	};
	typedef std::list<WaitingEdge> WaitingList;

	struct PolygonEdge {
		PointKey key = 0;
		NavPolygon *neighbor = nullptr;
		int neighbor_edge = -1;
		// This edge's element in its EdgeLink's waiting list, when has_waiting.
		WaitingList::iterator waiting;
		bool has_waiting = false;
	};

	struct NavPolygon {
		MeshRecord *record = nullptr;
		// Where its edges and snapped vertices start in the record's arrays.
		int first = 0;
		int edge_count = 0;
		// Scratch of the path search.
		Vector3 entry_point;
		float path_cost = 0;
		int came_from_edge = 0;
		bool positive_winding = false;
		// The search's open elements of this polygon, and the stamp its queued costs carry.
		int open_head = -1;
		int open_version = 0;

		PolygonEdge &edge(int p_index) const;
		// Vertex i: the minimum corner of the cell of edge i's key.
		const Vector3 &point(int p_index) const;
	};

	struct EdgeLink {
		NavPolygon *first = nullptr;
		int first_edge = -1;
		NavPolygon *second = nullptr;
		int second_edge = -1;
		// Further polygons carrying the edge while first and second are taken, oldest first.
		WaitingList waiting_list;
	};

	struct MeshRecord {
		// Kept by id, not by pointer, so an owner freed without removing its mesh reads
		// back as null instead of a dangling pointer.
		ObjectID owner = 0;
		Transform transform;
		bool linked = false;
		Ref<NavigationMesh> navmesh;
		// A deque: polygons keep their addresses while edges and links point at them.
		std::deque<NavPolygon> polygons;
		// The polygons' edges and snapped vertices, side by side in polygon order, so the
		// scans of the queries walk memory in order.
		std::vector<PolygonEdge> edges;
		std::vector<Vector3> points;
		// Each polygon's fan (vertex 0, vertex k, vertex k + 1), in polygon order: what
		// every nearest-point scan walks.
		std::vector<Face3> faces;
	};

	struct MeshMap : std::map<int, MeshRecord> {
		bool has(int p_id) const { return count(p_id) != 0; }
	};

	// Walked by ascending id by every query.
	MeshMap navmesh_map;
	std::map<EdgeId, EdgeLink> edge_links;
	int next_id = 1;
	Vector3 up = Vector3(0, 1, 0);

	void _navmesh_link(int p_id);
	void _navmesh_unlink(int p_id);
	void _clip_path(Vector<Vector3> &path, NavPolygon *from_poly, const Vector3 &p_to_point, NavPolygon *p_to_poly);

	// Calls p_visit(record, face) for each fan triangle of each polygon of each linked
	// mesh, in scan order.
	template <class F>
	void _for_each_triangle(F p_visit) const;
	// The triangle nearest to p_point; false when there is none.
	bool _closest(const Vector3 &p_point, Vector3 *r_point, Vector3 *r_normal, ObjectID *r_owner) const;

protected:
	static void register_methods();

public:
	int navmesh_add(const Ref<NavigationMesh> &p_mesh, const Transform &p_xform, Object *p_owner = nullptr);
	void navmesh_set_transform(int p_id, const Transform &p_xform);
	void navmesh_remove(int p_id);

	Vector<Vector3> get_simple_path(const Vector3 &p_start, const Vector3 &p_end, bool p_optimize = true);
	Vector3 get_closest_point_to_segment(const Vector3 &p_from, const Vector3 &p_to, bool p_use_collision = false) const;
	Vector3 get_closest_point(const Vector3 &p_point) const;
	Vector3 get_closest_point_normal(const Vector3 &p_point) const;
	Object *get_closest_point_owner(const Vector3 &p_point) const;

	void set_up_vector(const Vector3 &p_up) { up = p_up; }
	Vector3 get_up_vector() const { return up; }

	// For tests and tools: how a registered mesh stands in the graph.
	bool is_navmesh_linked(int p_id) const;
	int get_navmesh_polygon_count(int p_id) const;
	int get_edge_link_count() const { return int(edge_links.size()); }
	// The neighbour over edge p_edge of polygon p_polygon of mesh p_id, as (mesh id,
	// polygon index), or (-1, -1) when there is none.
	void get_polygon_neighbor(int p_id, int p_polygon, int p_edge, int &r_mesh, int &r_polygon) const;
	bool get_polygon_positive_winding(int p_id, int p_polygon) const;

	Navigation() {}
};

inline Navigation::PolygonEdge &Navigation::NavPolygon::edge(int p_index) const {
	return record->edges[first + p_index];
}

inline const Vector3 &Navigation::NavPolygon::point(int p_index) const {
	return record->points[first + p_index];
}

#endif // ZARVO_NAVIGATION_H
