#ifndef ZARVO_A_STAR_H
#define ZARVO_A_STAR_H

// Path finding on weighted point graphs: AStar in 3D and AStar2D, its 2D form.
//
// Points have non-negative ids, a position, a weight scale (at least 1) that multiplies
// every step into the point, and an enabled flag. Connections run one way or both. The
// search keeps its bookkeeping inside the point records and makes it valid per search by
// a pass counter, so nothing is cleared between searches.
//
// Scripts may replace the two cost functions (_estimate_cost, _compute_cost). While a
// search runs, such a script must not change the graph or start another search on the
// same object: the search holds the point records, so those calls are refused.

#include "core/array.h"
#include "core/local_vector.h"
#include "core/math/robin_hood_hash_map.h"
#include "core/math/vector2.h"
#include "core/math/vector3.h"
#include "core/pool_arrays.h"
#include "core/pool_vector.h"
#include "core/reference.h"
#include "core/set.h"

struct AStarPoint {
	int32_t id = 0;
	Vector3 pos;
	real_t weight_scale = 1;
	bool enabled = true;

	RobinHoodHashMap<int32_t, AStarPoint *> neighbours{ 4u };
	// Points connected towards this one while this one has no connection back.
	RobinHoodHashMap<int32_t, AStarPoint *> unlinked_neighbours{ 4u };

	// Search bookkeeping, valid only for the search whose pass number it carries.
	AStarPoint *prev_point = nullptr;
	real_t g_score = 0;
	real_t f_score = 0;
	uint64_t open_pass = 0;
	uint64_t closed_pass = 0;
};

class AStar : public Reference {
	ZARVO_CLASS(AStar, Reference);

	friend class AStar2D;

	struct Segment {
		// Larger id in the high half, smaller in the low half.
		uint64_t key = 0;
		enum {
			NONE = 0,
			FORWARD = 1, // smaller id to larger
			BACKWARD = 2, // larger id to smaller
			BIDIRECTIONAL = FORWARD | BACKWARD,
		};
		uint8_t direction = NONE;

		bool operator<(const Segment &p_s) const { return key < p_s.key; }

		Segment() {}
		Segment(int32_t p_from, int32_t p_to) {
			uint32_t a = uint32_t(p_from);
			uint32_t b = uint32_t(p_to);
			if (p_from < p_to) {
				key = (uint64_t(b) << 32) | a;
				direction = FORWARD;
			} else {
				key = (uint64_t(a) << 32) | b;
				direction = BACKWARD;
			}
		}
		int32_t low_id() const { return int32_t(uint32_t(key & 0xffffffffu)); }
		int32_t high_id() const { return int32_t(uint32_t(key >> 32)); }
	};

	mutable int32_t last_free_id = 0;
	uint64_t pass = 1;
	RobinHoodHashMap<int32_t, AStarPoint *> points{ 64u };
	Set<Segment> segments;
	// Set while a search runs: the search holds point records that a change of the graph
	// could free or move.
	bool searching = false;

	// The search from p_begin to p_end with the cost functions of p_costs; true when a
	// path was found, left in the predecessor fields.
	template <class C>
	bool _solve(C *p_costs, AStarPoint *p_begin, AStarPoint *p_end);
	// Runs the search and writes each point of the path with p_put(point); an empty
	// result when there is none. T is the element type of the result.
	template <class T, class C, class F>
	PoolVector<T> _build_path(C *p_costs, AStarPoint *p_begin, AStarPoint *p_end, F p_put);

	// Whether a script attached to p_owner replaces a cost function, and its answer.
	static bool _script_cost(Object *p_owner, const char *p_method, int32_t p_from, int32_t p_to, real_t &r_cost);

protected:
	static void register_methods();

public:
	int32_t get_available_point_id() const;

	void add_point(int32_t p_id, const Vector3 &p_pos, real_t p_weight_scale = 1);
	Vector3 get_point_position(int32_t p_id) const;
	void set_point_position(int32_t p_id, const Vector3 &p_pos);
	real_t get_point_weight_scale(int32_t p_id) const;
	void set_point_weight_scale(int32_t p_id, real_t p_weight_scale);
	void remove_point(int32_t p_id);
	bool has_point(int32_t p_id) const;
	PoolVector<int> get_point_connections(int32_t p_id);
	Array get_points();

	void set_point_disabled(int32_t p_id, bool p_disabled = true);
	bool is_point_disabled(int32_t p_id) const;

	void connect_points(int32_t p_id, int32_t p_with_id, bool p_bidirectional = true);
	void disconnect_points(int32_t p_id, int32_t p_with_id, bool p_bidirectional = true);
	bool are_points_connected(int32_t p_id, int32_t p_with_id, bool p_bidirectional = true) const;

	int32_t get_point_count() const { return int32_t(points.size()); }
	int32_t get_point_capacity() const { return int32_t(points.get_capacity()); }
	void reserve_space(int32_t p_num_nodes);
	void clear();

	int32_t get_closest_point(const Vector3 &p_point, bool p_include_disabled = false) const;
	Vector3 get_closest_position_in_segment(const Vector3 &p_point) const;

	PoolVector<Vector3> get_point_path(int32_t p_from_id, int32_t p_to_id);
	PoolVector<int> get_id_path(int32_t p_from_id, int32_t p_to_id);

	// Estimated cost from p_from_id to the goal p_to_id; a script method of the same name
	// replaces it, else the straight-line distance.
	virtual real_t _estimate_cost(int32_t p_from_id, int32_t p_to_id);
	// Cost of one step, before the weight scale of the point entered.
	virtual real_t _compute_cost(int32_t p_from_id, int32_t p_to_id);

	AStar() {}
	~AStar() override;
};

class AStar2D : public Reference {
	ZARVO_CLASS(AStar2D, Reference);

	AStar astar;

protected:
	static void register_methods();

public:
	int32_t get_available_point_id() const { return astar.get_available_point_id(); }

	void add_point(int32_t p_id, const Vector2 &p_pos, real_t p_weight_scale = 1) {
		astar.add_point(p_id, Vector3(p_pos.x, p_pos.y, 0), p_weight_scale);
	}
	Vector2 get_point_position(int32_t p_id) const;
	void set_point_position(int32_t p_id, const Vector2 &p_pos) {
		astar.set_point_position(p_id, Vector3(p_pos.x, p_pos.y, 0));
	}
	real_t get_point_weight_scale(int32_t p_id) const { return astar.get_point_weight_scale(p_id); }
	void set_point_weight_scale(int32_t p_id, real_t p_weight_scale) { astar.set_point_weight_scale(p_id, p_weight_scale); }
	void remove_point(int32_t p_id) { astar.remove_point(p_id); }
	bool has_point(int32_t p_id) const { return astar.has_point(p_id); }
	PoolVector<int> get_point_connections(int32_t p_id) { return astar.get_point_connections(p_id); }
	Array get_points() { return astar.get_points(); }

	void set_point_disabled(int32_t p_id, bool p_disabled = true) { astar.set_point_disabled(p_id, p_disabled); }
	bool is_point_disabled(int32_t p_id) const { return astar.is_point_disabled(p_id); }

	void connect_points(int32_t p_id, int32_t p_with_id, bool p_bidirectional = true) {
		astar.connect_points(p_id, p_with_id, p_bidirectional);
	}
	// Always both directions.
	void disconnect_points(int32_t p_id, int32_t p_with_id) { astar.disconnect_points(p_id, p_with_id, true); }
	// Connected in either direction.
	bool are_points_connected(int32_t p_id, int32_t p_with_id) const { return astar.are_points_connected(p_id, p_with_id, true); }

	int32_t get_point_count() const { return astar.get_point_count(); }
	int32_t get_point_capacity() const { return astar.get_point_capacity(); }
	void reserve_space(int32_t p_num_nodes) { astar.reserve_space(p_num_nodes); }
	void clear() { astar.clear(); }

	int32_t get_closest_point(const Vector2 &p_point, bool p_include_disabled = false) const {
		return astar.get_closest_point(Vector3(p_point.x, p_point.y, 0), p_include_disabled);
	}
	Vector2 get_closest_position_in_segment(const Vector2 &p_point) const;

	PoolVector<Vector2> get_point_path(int32_t p_from_id, int32_t p_to_id);
	PoolVector<int> get_id_path(int32_t p_from_id, int32_t p_to_id);

	virtual real_t _estimate_cost(int32_t p_from_id, int32_t p_to_id);
	virtual real_t _compute_cost(int32_t p_from_id, int32_t p_to_id);

	AStar2D() {}
};

#endif // ZARVO_A_STAR_H
