/*
 * Keeps a graph of weighted points and finds paths through it with the A* algorithm. Each
 * connection is held twice: in the neighbour tables of its two points, which the search walks, and
 * as one segment per pair of ids, which answers connection queries; code that links or unlinks
 * points has to keep both in step. A path query looks up its two ends and calls _build_path, which
 * runs _solve and then follows the predecessor links from the goal back to the start. The cost
 * functions come from the object passed in, so AStar and AStar2D share one search while each
 * consults its own script.
 */
#include "core/math/a_star.h"

#include "core/class_db.h"
#include "core/error_macros.h"
#include "core/script_language.h"

// Method names looked up on an attached script; both classes pass them to _script_cost, so a
// script overrides either class with the same names.
static const char *const ESTIMATE_COST_NAME = "_estimate_cost";
static const char *const COMPUTE_COST_NAME = "_compute_cost";

// ---- The graph ----

int32_t AStar::get_available_point_id() const {
	if (points.size() == 0) {
		// An empty graph answers 1 and leaves last_free_id alone. On a fresh object the next
		// answer after adding point 1 is therefore 0, and once 0 is taken too, it is 2.
		return 1;
	}
	// The last free id, or the first unused id after it. Past the largest id the count
	// goes on from 0, as ids are never negative.
	int32_t id = last_free_id;
	while (points.has(id)) {
		id = id == INT32_MAX ? 0 : id + 1;
	}
	// Remembered so that the next call need not probe the used ids again. Asking does not reserve
	// the id: the same one comes back until a point is added under it.
	last_free_id = id;
	return id;
}

// Adds a point, or moves and reweights the one already stored under the id. An existing point
// keeps its connections and its enabled flag, because its record is updated in place.
void AStar::add_point(int32_t p_id, const Vector3 &p_pos, real_t p_weight_scale) {
	ERR_FAIL_COND(searching);
	ERR_FAIL_COND(p_id < 0);
	// The default estimate is the straight-line distance, and a scale below 1 would let a step
	// cost less than that. Two points 10 apart with a scale of 0.5 would cost 5 against an
	// estimate of 10, and the search could settle on a path that is not the cheapest.
	ERR_FAIL_COND(p_weight_scale < 1);

	AStarPoint *found = nullptr;
	if (points.lookup(p_id, found)) {
		found->pos = p_pos;
		found->weight_scale = p_weight_scale;
		return;
	}
	AStarPoint *pt = new_object<AStarPoint>();
	if (!pt->neighbours.is_valid() || !pt->unlinked_neighbours.is_valid()) {
		free_object(pt);
		ERR_FAIL_MSG("Out of memory for a new point.");
	}
	pt->id = p_id;
	pt->pos = p_pos;
	pt->weight_scale = p_weight_scale;
	// The graph owns the record only once it is in the map, so a failed insert has to free it
	// here.
	if (!points.set(p_id, pt)) {
		free_object(pt);
		ERR_FAIL_MSG("Out of memory for a new point.");
	}
}

Vector3 AStar::get_point_position(int32_t p_id) const {
	AStarPoint *p = nullptr;
	bool p_exists = points.lookup(p_id, p);
	ERR_FAIL_COND_V(!p_exists, Vector3());
	return p->pos;
}

void AStar::set_point_position(int32_t p_id, const Vector3 &p_pos) {
	ERR_FAIL_COND(searching);
	AStarPoint *p = nullptr;
	bool p_exists = points.lookup(p_id, p);
	ERR_FAIL_COND(!p_exists);
	p->pos = p_pos;
}

real_t AStar::get_point_weight_scale(int32_t p_id) const {
	AStarPoint *p = nullptr;
	bool p_exists = points.lookup(p_id, p);
	// No stored point can have scale 0, as both setters demand at least 1, so 0 marks a missing
	// id.
	ERR_FAIL_COND_V(!p_exists, 0);
	return p->weight_scale;
}

void AStar::set_point_weight_scale(int32_t p_id, real_t p_weight_scale) {
	ERR_FAIL_COND(searching);
	AStarPoint *p = nullptr;
	bool p_exists = points.lookup(p_id, p);
	ERR_FAIL_COND(!p_exists);
	ERR_FAIL_COND(p_weight_scale < 1);
	p->weight_scale = p_weight_scale;
}

void AStar::remove_point(int32_t p_id) {
	ERR_FAIL_COND(searching);
	AStarPoint *p = nullptr;
	bool p_exists = points.lookup(p_id, p);
	ERR_FAIL_COND(!p_exists);

	// Every connection touching the point, whichever way it runs, is found from the
	// point itself.
	for (int pass_index = 0; pass_index < 2; pass_index++) {
		// The loop walks the point's own tables and changes only those of its neighbours. They are
		// never the same table, since connect_points refuses to join a point to itself.
		const RobinHoodHashMap<int32_t, AStarPoint *> &table = pass_index == 0 ? p->neighbours : p->unlinked_neighbours;
		for (auto it = table.begin(); it.valid(); it.next()) {
			// Segments compare by key alone, and the key is the same for both orders of the ids,
			// so this finds the segment whichever way it runs.
			segments.erase(Segment(p_id, it.key()));
			it.value()->neighbours.remove(p->id);
			it.value()->unlinked_neighbours.remove(p->id);
		}
	}
	free_object(p);
	points.remove(p_id);
	// Makes the freed id the first candidate: after removing 5 from points 1 to 9,
	// get_available_point_id returns 5.
	last_free_id = p_id;
}

bool AStar::has_point(int32_t p_id) const {
	return points.has(p_id);
}

PoolVector<int> AStar::get_point_connections(int32_t p_id) {
	AStarPoint *p = nullptr;
	bool p_exists = points.lookup(p_id, p);
	ERR_FAIL_COND_V(!p_exists, PoolVector<int>());
	PoolVector<int> result;
	// Only outgoing connections are listed. A point that connects here one way sits in
	// unlinked_neighbours and does not appear.
	for (auto it = p->neighbours.begin(); it.valid(); it.next()) {
		result.push_back(it.key());
	}
	return result;
}

Array AStar::get_points() {
	Array result;
	for (auto it = points.begin(); it.valid(); it.next()) {
		result.push_back(it.key());
	}
	return result;
}

void AStar::set_point_disabled(int32_t p_id, bool p_disabled) {
	ERR_FAIL_COND(searching);
	AStarPoint *p = nullptr;
	bool p_exists = points.lookup(p_id, p);
	ERR_FAIL_COND(!p_exists);
	// Connections stay in place, so enabling the point again restores its routes. The search
	// refuses to enter a disabled point or to end at one, but it does not check the start.
	p->enabled = !p_disabled;
}

bool AStar::is_point_disabled(int32_t p_id) const {
	AStarPoint *p = nullptr;
	bool p_exists = points.lookup(p_id, p);
	ERR_FAIL_COND_V(!p_exists, false);
	return !p->enabled;
}

// Adds a connection to whatever the pair already has; it never takes a direction away. Connecting
// 1 to 2 one way stores FORWARD (1), and connecting 2 to 1 one way later brings BACKWARD (2),
// which merge to BIDIRECTIONAL (3).
void AStar::connect_points(int32_t p_id, int32_t p_with_id, bool p_bidirectional) {
	ERR_FAIL_COND(searching);
	ERR_FAIL_COND(p_id == p_with_id);
	AStarPoint *a = nullptr;
	bool from_exists = points.lookup(p_id, a);
	ERR_FAIL_COND(!from_exists);
	AStarPoint *b = nullptr;
	bool to_exists = points.lookup(p_with_id, b);
	ERR_FAIL_COND(!to_exists);

	a->neighbours.set(b->id, b);
	if (p_bidirectional) {
		b->neighbours.set(a->id, a);
	} else {
		// May be wrong for a moment, when b already connects to a. The merge with the stored
		// segment below then finds both directions and takes the entry out again.
		b->unlinked_neighbours.set(a->id, a);
	}

	Segment s(p_id, p_with_id);
	if (p_bidirectional) {
		s.direction = Segment::BIDIRECTIONAL;
	}
	Set<Segment>::Element *element = segments.find(s);
	if (element) {
		s.direction |= element->get().direction;
		if (s.direction == Segment::BIDIRECTIONAL) {
			// Both ways now: neither point is only an incoming neighbour of the other.
			a->unlinked_neighbours.remove(b->id);
			b->unlinked_neighbours.remove(a->id);
		}
		segments.erase(element);
	}
	segments.insert(s);
}

// Removes the direction from p_id to p_with_id, or both directions. With 1 and 2 joined both ways
// (3), a one-way call for 1 to 2 leaves 3 & ~1 = 2, so only the way from 2 to 1 remains.
void AStar::disconnect_points(int32_t p_id, int32_t p_with_id, bool p_bidirectional) {
	ERR_FAIL_COND(searching);
	AStarPoint *a = nullptr;
	bool a_exists = points.lookup(p_id, a);
	ERR_FAIL_COND(!a_exists);
	AStarPoint *b = nullptr;
	bool b_exists = points.lookup(p_with_id, b);
	ERR_FAIL_COND(!b_exists);

	Segment s(p_id, p_with_id);
	int remove_direction = p_bidirectional ? int(Segment::BIDIRECTIONAL) : int(s.direction);

	Set<Segment>::Element *element = segments.find(s);
	if (!element) {
		return;
	}
	Segment stored = element->get();
	s.direction = uint8_t(stored.direction & ~remove_direction);

	a->neighbours.remove(b->id);
	if (p_bidirectional) {
		b->neighbours.remove(a->id);
		// A two-way pair has no unlinked entries, so only a one-way connection leaves one to clean
		// up, at whichever end it pointed to.
		if (stored.direction != Segment::BIDIRECTIONAL) {
			a->unlinked_neighbours.remove(b->id);
			b->unlinked_neighbours.remove(a->id);
		}
	} else {
		if (s.direction == Segment::NONE) {
			b->unlinked_neighbours.remove(a->id);
		} else {
			// The way from b to a survives, so b becomes a purely incoming neighbour of a. Without
			// this entry, remove_point on a would not find b and would leave b with a pointer to a
			// freed record.
			a->unlinked_neighbours.set(b->id, b);
		}
	}

	segments.erase(element);
	if (s.direction != Segment::NONE) {
		segments.insert(s);
	}
}

bool AStar::are_points_connected(int32_t p_id, int32_t p_with_id, bool p_bidirectional) const {
	Segment s(p_id, p_with_id);
	const Set<Segment>::Element *element = segments.find(s);
	// With p_bidirectional set, a connection in either direction is enough; it does not ask for
	// both. If only 1 to 2 exists, asking for 2 to 1 gives true with the flag and false without it
	// (1 & 2 = 0). Unknown ids simply give false.
	return element != nullptr && (p_bidirectional || (element->get().direction & s.direction) == s.direction);
}

void AStar::reserve_space(int32_t p_num_nodes) {
	ERR_FAIL_COND(searching);
	ERR_FAIL_COND(p_num_nodes <= 0);
	ERR_FAIL_COND((uint32_t)p_num_nodes < points.get_capacity());
	points.reserve(uint32_t(p_num_nodes));
}

void AStar::clear() {
	ERR_FAIL_COND(searching);
	last_free_id = 0;
	for (auto it = points.begin(); it.valid(); it.next()) {
		// The map holds plain pointers, so the records must be freed before the map forgets them.
		free_object(it.value());
	}
	segments.clear();
	points.clear();
}

int32_t AStar::get_closest_point(const Vector3 &p_point, bool p_include_disabled) const {
	// Returned as it is when no point qualifies: an empty graph, only disabled points, or none
	// with a squared distance below 1e20.
	int32_t closest_id = -1;
	real_t closest_dist = 1e20f;
	for (auto it = points.begin(); it.valid(); it.next()) {
		const AStarPoint *pt = it.value();
		if (!p_include_disabled && !pt->enabled) {
			continue;
		}
		Vector3 d = pt->pos - p_point;
		real_t dist = (d.x * d.x + d.y * d.y) + d.z * d.z;
		// Equal distances resolve to the smaller id, whatever the slot order.
		if (dist < closest_dist || (dist == closest_dist && it.key() <= closest_id)) {
			closest_dist = dist;
			closest_id = it.key();
		}
	}
	return closest_id;
}

// Projects the point onto every segment with both ends enabled, whatever its direction, and keeps
// the nearest result. With no such segment the default vector is returned, which a caller cannot
// tell from a real position.
Vector3 AStar::get_closest_position_in_segment(const Vector3 &p_point) const {
	real_t closest_dist = 1e20f;
	Vector3 closest_point;
	for (const Set<Segment>::Element *e = segments.front(); e; e = e->next()) {
		AStarPoint *from_point = nullptr;
		AStarPoint *to_point = nullptr;
		points.lookup(e->get().low_id(), from_point);
		points.lookup(e->get().high_id(), to_point);
		if (!from_point || !to_point || !from_point->enabled || !to_point->enabled) {
			continue;
		}
		Vector3 first = from_point->pos;
		Vector3 n = to_point->pos - first;
		Vector3 candidate;
		real_t l2 = n.length_squared();
		// Ends that practically coincide would make the division by l2 below meaningless, so one
		// of them stands for the whole segment.
		if (double(l2) < 1e-20) {
			candidate = first;
		} else {
			// Position along the segment, 0 at the first end and 1 at the other. For ends (0,0,0)
			// and (10,0,0) and the point (4,3,0), t = 40 / 100 = 0.4, the candidate is (4,0,0) and
			// d is 9.
			real_t t = (p_point - first).dot(n) / l2;
			if (t <= 0.0f) {
				candidate = first;
			} else if (t >= 1.0f) {
				candidate = to_point->pos;
			} else {
				candidate = first + n * t;
			}
		}
		real_t d = p_point.distance_squared_to(candidate);
		if (d < closest_dist) {
			closest_dist = d;
			closest_point = candidate;
		}
	}
	return closest_point;
}

// ---- The search ----

namespace {

// The open list's order: a is worse than b with a larger f score, or with an equal f
// score and a smaller g score.
struct SortPoints {
	_FORCE_INLINE_ bool operator()(const AStarPoint *A, const AStarPoint *B) const {
		if (A->f_score > B->f_score) {
			return true;
		} else if (A->f_score < B->f_score) {
			return false;
		} else {
			return A->g_score < B->g_score;
		}
	}
};

// Moves worse parents down into the hole until p_value fits, then writes it once. What the slot
// p_hole held is overwritten unread. With f scores 3, 5, 4 and a value of 2 for slot 3, first 5
// and then 3 move down, giving 2, 3, 4, 5.
void heap_sift_up(LocalArray<AStarPoint *> &p_heap, uint32_t p_hole, AStarPoint *p_value) {
	SortPoints worse;
	uint32_t hole = p_hole;
	while (hole > 0) {
		uint32_t parent = (hole - 1) / 2;
		if (!worse(p_heap[parent], p_value)) {
			break;
		}
		p_heap[hole] = p_heap[parent];
		hole = parent;
	}
	p_heap[hole] = p_value;
}

// Removes the best point; the heap must not be empty. The hole left at the root sinks to the
// bottom along the better children, and the former last value is then sifted up from there. For f
// scores 1, 3, 2, 7, 4, the 2 moves to the root and 4 fills its slot, giving 2, 3, 4, 7.
void heap_pop(LocalArray<AStarPoint *> &p_heap) {
	SortPoints worse;
	uint32_t n = p_heap.size();
	AStarPoint *value = p_heap[n - 1];
	p_heap[n - 1] = p_heap[0];
	uint32_t len = n - 1;
	uint32_t hole = 0;
	uint32_t child = 2;
	while (child < len) {
		if (worse(p_heap[child], p_heap[child - 1])) {
			child--;
		}
		p_heap[hole] = p_heap[child];
		hole = child;
		child = 2 * (child + 1);
	}
	// Here the hole has a left child but no right one, which the loop above cannot compare. With
	// two points left, child is 2 and slot 1 moves up to the root.
	if (child == len) {
		p_heap[hole] = p_heap[child - 1];
		hole = child - 1;
	}
	heap_sift_up(p_heap, hole, value);
	p_heap.resize(n - 1);
}

} // namespace

// Expects two different points. Closed points are not reopened, so the path is sure to be the
// cheapest only if the estimate never drops by more than the cost of a step. The default distances
// with scales of at least 1 meet this; script costs have to see to it themselves.
template <class C>
bool AStar::_solve(C *p_costs, AStarPoint *p_begin, AStarPoint *p_end) {
	// Makes the marks of earlier searches stale in one step. Records start with marks of 0 and the
	// first search runs as pass 2, so a new point never looks visited.
	pass++;
	if (!p_end->enabled) {
		return false;
	}

	bool found = false;
	searching = true;
	LocalArray<AStarPoint *> open_list;

	p_begin->g_score = 0;
	p_begin->f_score = p_costs->_estimate_cost(p_begin->id, p_end->id);
	open_list.push_back(p_begin);

	while (open_list.size() > 0) {
		AStarPoint *p = open_list[0];
		// The goal counts as reached when it comes to the top, not when first seen, since a
		// cheaper way to it may still turn up until then.
		if (p == p_end) {
			found = true;
			break;
		}
		heap_pop(open_list);
		p->closed_pass = pass;

		for (auto it = p->neighbours.begin(); it.valid(); it.next()) {
			AStarPoint *e = it.value();
			if (!e->enabled || e->closed_pass == pass) {
				continue;
			}
			// The scale belongs to the point entered, so the start's own scale never counts. With
			// a g score of 4, a distance of 3 and a scale of 2, the new g score is 4 + 6 = 10.
			real_t step = p_costs->_compute_cost(p->id, e->id) * e->weight_scale;
			real_t tentative_g_score = p->g_score + step;
			bool new_point = false;
			if (e->open_pass != pass) {
				e->open_pass = pass;
				// Takes the last slot before its scores are set; the sift below puts it in order
				// once they are known.
				open_list.push_back(e);
				new_point = true;
			} else if (tentative_g_score >= e->g_score) {
				continue;
			}
			e->prev_point = p;
			e->g_score = tentative_g_score;
			e->f_score = e->g_score + p_costs->_estimate_cost(e->id, p_end->id);

			if (new_point) {
				heap_sift_up(open_list, open_list.size() - 1, e);
			} else {
				// Records do not store their heap slot, so it is searched for. The search ends
				// because a point opened but not closed in this pass is in the list. A lower g
				// score lowers f for an unchanged estimate, so sifting up is enough.
				uint32_t index = 0;
				while (open_list[index] != e) {
					index++;
				}
				heap_sift_up(open_list, index, e);
			}
		}
	}
	searching = false;
	return found;
}

template <class T, class C, class F>
PoolVector<T> AStar::_build_path(C *p_costs, AStarPoint *p_begin, AStarPoint *p_end, F p_put) {
	PoolVector<T> path;
	// Answered without a search, so a disabled point still yields a path to itself.
	if (p_begin == p_end) {
		path.push_back(p_put(p_begin));
		return path;
	}
	if (!_solve(p_costs, p_begin, p_end)) {
		return path;
	}
	int count = 1;
	for (AStarPoint *p = p_end; p != p_begin; p = p->prev_point) {
		count++;
	}
	// A failed allocation gives the same empty result as a missing path.
	if (path.resize(count) != OK) {
		return PoolVector<T>();
	}
	typename PoolVector<T>::Write w = path.write();
	int index = count - 1;
	// Ends on the index because the start must be written too. The start's own prev_point may be
	// left from another search; it is loaded after the last write but never followed.
	for (AStarPoint *p = p_end; index >= 0; p = p->prev_point) {
		w[index--] = p_put(p);
	}
	return path;
}

PoolVector<Vector3> AStar::get_point_path(int32_t p_from_id, int32_t p_to_id) {
	ERR_FAIL_COND_V(searching, PoolVector<Vector3>());
	AStarPoint *a = nullptr;
	bool from_exists = points.lookup(p_from_id, a);
	ERR_FAIL_COND_V(!from_exists, PoolVector<Vector3>());
	AStarPoint *b = nullptr;
	bool to_exists = points.lookup(p_to_id, b);
	ERR_FAIL_COND_V(!to_exists, PoolVector<Vector3>());
	return _build_path<Vector3>(this, a, b, [](const AStarPoint *p) { return p->pos; });
}

PoolVector<int> AStar::get_id_path(int32_t p_from_id, int32_t p_to_id) {
	ERR_FAIL_COND_V(searching, PoolVector<int>());
	AStarPoint *a = nullptr;
	bool from_exists = points.lookup(p_from_id, a);
	ERR_FAIL_COND_V(!from_exists, PoolVector<int>());
	AStarPoint *b = nullptr;
	bool to_exists = points.lookup(p_to_id, b);
	ERR_FAIL_COND_V(!to_exists, PoolVector<int>());
	return _build_path<int>(this, a, b, [](const AStarPoint *p) { return int(p->id); });
}

// Returns false and leaves r_cost untouched when there is no script or it lacks the method, so
// callers may read the cost only after true.
bool AStar::_script_cost(Object *p_owner, const char *p_method, int32_t p_from, int32_t p_to, real_t &r_cost) {
	ScriptInstance *si = p_owner->get_script_instance();
	// Without a script the name is never built: the common case pays nothing.
	if (!si) {
		return false;
	}
	StringName method = static_string_name(p_method);
	if (!si->has_method(method)) {
		return false;
	}
	r_cost = real_t(si->call(method, Variant(p_from), Variant(p_to)));
	return true;
}

real_t AStar::_estimate_cost(int32_t p_from_id, int32_t p_to_id) {
	real_t cost;
	if (_script_cost(this, ESTIMATE_COST_NAME, p_from_id, p_to_id, cost)) {
		return cost;
	}
	AStarPoint *a = nullptr;
	bool from_exists = points.lookup(p_from_id, a);
	ERR_FAIL_COND_V(!from_exists, 0);
	AStarPoint *b = nullptr;
	bool to_exists = points.lookup(p_to_id, b);
	ERR_FAIL_COND_V(!to_exists, 0);
	return a->pos.distance_to(b->pos);
}

// The script is asked before the ids are looked up. _solve multiplies the result by the weight
// scale, so a script should not apply the scale itself.
real_t AStar::_compute_cost(int32_t p_from_id, int32_t p_to_id) {
	real_t cost;
	if (_script_cost(this, COMPUTE_COST_NAME, p_from_id, p_to_id, cost)) {
		return cost;
	}
	AStarPoint *a = nullptr;
	bool from_exists = points.lookup(p_from_id, a);
	ERR_FAIL_COND_V(!from_exists, 0);
	AStarPoint *b = nullptr;
	bool to_exists = points.lookup(p_to_id, b);
	ERR_FAIL_COND_V(!to_exists, 0);
	return a->pos.distance_to(b->pos);
}

AStar::~AStar() {
	// clear refuses to run while the flag is set, which would leave the records unfreed.
	searching = false;
	clear();
}

// ---- AStar2D ----

Vector2 AStar2D::get_point_position(int32_t p_id) const {
	Vector3 p = astar.get_point_position(p_id);
	return Vector2(p.x, p.y);
}

Vector2 AStar2D::get_closest_position_in_segment(const Vector2 &p_point) const {
	// All points of the 2D class are stored with z = 0, so a query in that plane gives a result in
	// it and dropping z loses nothing.
	Vector3 p = astar.get_closest_position_in_segment(Vector3(p_point.x, p_point.y, 0));
	return Vector2(p.x, p.y);
}

PoolVector<Vector2> AStar2D::get_point_path(int32_t p_from_id, int32_t p_to_id) {
	ERR_FAIL_COND_V(astar.searching, PoolVector<Vector2>());
	AStarPoint *a = nullptr;
	bool from_exists = astar.points.lookup(p_from_id, a);
	ERR_FAIL_COND_V(!from_exists, PoolVector<Vector2>());
	AStarPoint *b = nullptr;
	bool to_exists = astar.points.lookup(p_to_id, b);
	ERR_FAIL_COND_V(!to_exists, PoolVector<Vector2>());
	// Passes this object and not the inner astar, so that the cost functions and script of the
	// AStar2D are the ones used.
	return astar._build_path<Vector2>(this, a, b, [](const AStarPoint *p) { return Vector2(p->pos.x, p->pos.y); });
}

PoolVector<int> AStar2D::get_id_path(int32_t p_from_id, int32_t p_to_id) {
	ERR_FAIL_COND_V(astar.searching, PoolVector<int>());
	AStarPoint *a = nullptr;
	bool from_exists = astar.points.lookup(p_from_id, a);
	ERR_FAIL_COND_V(!from_exists, PoolVector<int>());
	AStarPoint *b = nullptr;
	bool to_exists = astar.points.lookup(p_to_id, b);
	ERR_FAIL_COND_V(!to_exists, PoolVector<int>());
	return astar._build_path<int>(this, a, b, [](const AStarPoint *p) { return int(p->id); });
}

real_t AStar2D::_estimate_cost(int32_t p_from_id, int32_t p_to_id) {
	real_t cost;
	if (AStar::_script_cost(this, ESTIMATE_COST_NAME, p_from_id, p_to_id, cost)) {
		return cost;
	}
	AStarPoint *a = nullptr;
	bool from_exists = astar.points.lookup(p_from_id, a);
	ERR_FAIL_COND_V(!from_exists, 0);
	AStarPoint *b = nullptr;
	bool to_exists = astar.points.lookup(p_to_id, b);
	ERR_FAIL_COND_V(!to_exists, 0);
	return a->pos.distance_to(b->pos);
}

real_t AStar2D::_compute_cost(int32_t p_from_id, int32_t p_to_id) {
	real_t cost;
	if (AStar::_script_cost(this, COMPUTE_COST_NAME, p_from_id, p_to_id, cost)) {
		return cost;
	}
	AStarPoint *a = nullptr;
	bool from_exists = astar.points.lookup(p_from_id, a);
	ERR_FAIL_COND_V(!from_exists, 0);
	AStarPoint *b = nullptr;
	bool to_exists = astar.points.lookup(p_to_id, b);
	ERR_FAIL_COND_V(!to_exists, 0);
	return a->pos.distance_to(b->pos);
}

// ---- Registration ----

template <class T>
static void bind_graph_methods() {
	ClassDB::bind_method("get_available_point_id", &T::get_available_point_id);
	// A member pointer carries no default arguments, so the trailing values here repeat those in
	// the header; change both together.
	ClassDB::bind_method("add_point", &T::add_point, 1.0f);
	ClassDB::bind_method("get_point_position", &T::get_point_position);
	ClassDB::bind_method("set_point_position", &T::set_point_position);
	ClassDB::bind_method("get_point_weight_scale", &T::get_point_weight_scale);
	ClassDB::bind_method("set_point_weight_scale", &T::set_point_weight_scale);
	ClassDB::bind_method("remove_point", &T::remove_point);
	ClassDB::bind_method("has_point", &T::has_point);
	ClassDB::bind_method("get_point_connections", &T::get_point_connections);
	ClassDB::bind_method("get_points", &T::get_points);
	ClassDB::bind_method("set_point_disabled", &T::set_point_disabled, true);
	ClassDB::bind_method("is_point_disabled", &T::is_point_disabled);
	ClassDB::bind_method("connect_points", &T::connect_points, true);
}

template <class T>
static void bind_query_methods() {
	ClassDB::bind_method("get_point_count", &T::get_point_count);
	ClassDB::bind_method("get_point_capacity", &T::get_point_capacity);
	ClassDB::bind_method("reserve_space", &T::reserve_space);
	ClassDB::bind_method("clear", &T::clear);
	ClassDB::bind_method("get_closest_point", &T::get_closest_point, false);
	ClassDB::bind_method("get_closest_position_in_segment", &T::get_closest_position_in_segment);
	ClassDB::bind_method("get_point_path", &T::get_point_path);
	ClassDB::bind_method("get_id_path", &T::get_id_path);
}

void AStar::register_methods() {
	bind_graph_methods<AStar>();
	ClassDB::bind_method("disconnect_points", &AStar::disconnect_points, true);
	ClassDB::bind_method("are_points_connected", &AStar::are_points_connected, true);
	bind_query_methods<AStar>();
}

void AStar2D::register_methods() {
	bind_graph_methods<AStar2D>();
	// Bound apart from the shared lists because the 2D versions take no direction flag and so have
	// no default to pass.
	ClassDB::bind_method("disconnect_points", &AStar2D::disconnect_points);
	ClassDB::bind_method("are_points_connected", &AStar2D::are_points_connected);
	bind_query_methods<AStar2D>();
}
