/*
 * Finds neighbouring rectangles through a hashed grid of cells and reports when they start and
 * stop overlapping. move and set_static drive the work: _enter_grid and _exit_grid put an element
 * into cell bins or the large list, _pair_attempt and _unpair_attempt count the reasons two
 * elements are neighbours, and _check_overlaps compares the rectangles of neighbours and calls
 * back on a change. A new element reports nothing until move gives it a rectangle other than
 * Rect2(), the value that stands for being out of the grid. Queries walk the same bins and stamp
 * elements with the shared pass counter, so one met in several cells is tested once.
 */
#include "servers/physics_2d/broad_phase_2d_hash_grid.h"

#include <cmath>

#include "core/error_macros.h"
#include "core/hashfuncs.h"
#include "core/math/math_funcs.h"
#include "core/object.h"
#include "core/project_settings.h"
#include "servers/physics_2d/collision_object_2d_sw.h"

// Cell coordinates stay well inside int32, so a range's end + 1 and the packed keys
// never wrap.
static constexpr real_t MAX_CELL_COORD = real_t(1 << 30);

// One direction is enough: layer 1 against mask 1 passes even if the other side's mask is 0.
// Swapping the two sides gives the same answer, so a pair can be released from either partner.
static _FORCE_INLINE_ bool _test_layers(uint32_t p_layer_a, uint32_t p_mask_a, uint32_t p_layer_b, uint32_t p_mask_b) {
	return (p_layer_a & p_mask_b) || (p_layer_b & p_mask_a);
}


// Strict, and false for NaN: rectangles that only touch do not overlap.
static _FORCE_INLINE_ bool _overlaps(const Rect2 &p_a, const Rect2 &p_b) {
	return p_a.position.x < p_b.position.x + p_b.size.x && p_b.position.x < p_a.position.x + p_a.size.x &&
			p_a.position.y < p_b.position.y + p_b.size.y && p_b.position.y < p_a.position.y + p_a.size.y;
}

// Floor, not truncation, keeps cells equal in size across the origin: with cells of 128, x = 127
// is in cell 0, 128 in cell 1 and -1 in cell -1.
Vector2 BroadPhase2DHashGrid::_cell_of(const Vector2 &p_point) const {
	return (p_point / real_t(cell_size)).floor();
}

// False means the cells must not be walked. When a coordinate is out of range, r_range is left
// unset, so callers may use it only after a true result.
bool BroadPhase2DHashGrid::_cell_range(const Rect2 &p_rect, CellRange &r_range) const {
	Vector2 from = _cell_of(p_rect.position);
	Vector2 to = _cell_of(p_rect.position + p_rect.size);
	// Written to fail on NaN.
	for (int i = 0; i < 2; i++) {
		if (!(Math::abs(from[i]) <= MAX_CELL_COORD) || !(Math::abs(to[i]) <= MAX_CELL_COORD)) {
			return false;
		}
	}
	r_range.from_x = int32_t(from.x);
	r_range.from_y = int32_t(from.y);
	r_range.to_x = int32_t(to.x);
	r_range.to_y = int32_t(to.y);
	// Both ends count: with cells of 128, a width from 0 to 256 covers cells 0 to 2, so 3. A
	// negative size gives 0 cells instead of a negative count. With coordinates capped at 2^30 the
	// product stays below 2^63.
	int64_t w = MAX(int64_t(r_range.to_x) - r_range.from_x + 1, int64_t(0));
	int64_t h = MAX(int64_t(r_range.to_y) - r_range.from_y + 1, int64_t(0));
	return w * h <= MAX_WALK_CELLS;
}

// Entering and leaving must reach the same answer for the same rectangle, or counts would be taken
// back from the wrong place. This holds because cell_size and the threshold are set only in the
// constructor.
bool BroadPhase2DHashGrid::_is_large(const Rect2 &p_rect) const {
	CellRange range;
	if (!_cell_range(p_rect, range)) {
		return true;
	}
	// This measures area in cells, not cells touched, so a long thin rectangle stays in the grid.
	// The two factors raise the area by about 2.5%: with cells of 128 and a threshold of 512, 2880
	// x 2880 is 22.5 x 22.5 = 506.25 cells, counted as about 519 and therefore large.
	real_t w = p_rect.size.x / real_t(cell_size) * 1.0123981f;
	real_t h = p_rect.size.y / real_t(cell_size) * 1.0123981f;
	return w * h > real_t(large_object_min_surface);
}

// Different cells can share a bucket, so the chain is searched by full key. Null means that no
// element is in the cell, since _exit_grid frees a bin once both its sets are empty.
BroadPhase2DHashGrid::PosBin *BroadPhase2DHashGrid::_find_bin(const PosKey &p_key) const {
	uint32_t idx = hash_one_uint64(p_key.key) % hash_table_size;
	PosBin *pb = hash_table[idx];
	while (pb) {
		if (pb->key == p_key) {
			return pb;
		}
		pb = pb->next;
	}
	return nullptr;
}

// Adds one reason for the two to be neighbours. Elements of one owner never pair, which also
// covers an element meeting itself in a bin. No callback runs here; _check_overlaps decides on
// that later.
void BroadPhase2DHashGrid::_pair_attempt(Element *p_elem, Element *p_with) {
	if (p_elem->owner == p_with->owner) {
		return;
	}
	if (!_test_layers(p_elem->grid_layer, p_elem->grid_mask, p_with->grid_layer, p_with->grid_mask)) {
		return;
	}
	// Callers leave out static couples beforehand, so this only triggers when flags and sets
	// disagree, and then no record is made.
	ERR_FAIL_COND(p_elem->_static && p_with->_static);

	Map<Element *, PairData *>::Element *E = p_elem->paired.find(p_with);
	if (!E) {
		// The record starts with rc at 1, which already counts this reason. Both partners hold the
		// same pointer, so it must be freed once and erased from both maps.
		PairData *pd = new_object<PairData>();
		p_elem->paired[p_with] = pd;
		p_with->paired[p_elem] = pd;
	} else {
		E->value()->rc++;
	}
}

// Takes back one reason, and must run with the layer copies that were in place when it was added;
// otherwise the test above the lookup would skip a counted pair or look for one never made.
void BroadPhase2DHashGrid::_unpair_attempt(Element *p_elem, Element *p_with) {
	if (p_elem->owner == p_with->owner) {
		return;
	}
	if (!_test_layers(p_elem->grid_layer, p_elem->grid_mask, p_with->grid_layer, p_with->grid_mask)) {
		return;
	}

	Map<Element *, PairData *>::Element *E = p_elem->paired.find(p_with);
	ERR_FAIL_COND(!E);

	E->value()->rc--;
	// With the last reason gone the rectangles are no longer compared, so an overlap still marked
	// as colliding has to be ended here. Two elements sharing three cells get here only after the
	// third release.
	if (E->value()->rc == 0) {
		if (E->value()->colliding && unpair_callback) {
			unpair_callback(p_elem->owner, p_elem->subindex, p_with->owner, p_with->subindex, E->value()->ud, unpair_userdata);
		}
		free_object(E->value());
		p_elem->paired.erase(E);
		p_with->paired.erase(p_elem);
	}
}

// Looks only at existing records, so the grid changes must be finished and aabb up to date before
// the call. Callbacks run inside this walk over paired, so they must not alter it.
void BroadPhase2DHashGrid::_check_overlaps(Element *p_elem) {
	for (Map<Element *, PairData *>::Element *E = p_elem->paired.front(); E; E = E->next()) {
		Element *other = E->key();
		// The current layers decide the overlap; the copies only decide the pairing. An
		// element out of the grid touches nothing, though its empty rectangle lies inside
		// any rectangle around the origin.
		bool in_grid = p_elem->aabb != Rect2() && other->aabb != Rect2();
		bool pair_ok = in_grid && _overlaps(p_elem->aabb, other->aabb) && p_elem->owner->test_collision_mask(other->owner);
		PairData *pd = E->value();

		if (pair_ok && !pd->colliding) {
			if (pair_callback) {
				pd->ud = pair_callback(p_elem->owner, p_elem->subindex, other->owner, other->subindex, pair_userdata);
			}
			pd->colliding = true;
		} else if (!pair_ok && pd->colliding) {
			if (unpair_callback) {
				unpair_callback(p_elem->owner, p_elem->subindex, other->owner, other->subindex, pd->ud, unpair_userdata);
				pd->ud = nullptr;
			}
			pd->colliding = false;
		}
	}
}

// p_force_enter counts the pairs of a cell again even if the element was already in it. A layer
// change needs this, because the reasons counted under the old layers are all taken back by the
// forced exit that follows.
void BroadPhase2DHashGrid::_enter_grid(Element *p_elem, const Rect2 &p_rect, bool p_static, bool p_force_enter) {
	if (_is_large(p_rect)) {
		for (Map<ID, Element>::Element *E = element_map.front(); E; E = E->next()) {
			Element *elem = &E->value();
			if (elem->self == p_elem->self) {
				continue;
			}
			// Two static elements never pair, and _pair_attempt would raise an error for them.
			if (p_elem->_static && elem->_static) {
				continue;
			}
			_pair_attempt(p_elem, elem);
		}
		// A move from one large rectangle to another takes this count from 1 to 2, and the exit
		// brings it back to 1, so the element stays listed throughout.
		large_elements[p_elem]++;
		return;
	}

	CellRange range;
	// The result can be ignored: _is_large has just returned false, which it does only if this
	// same range could be walked.
	_cell_range(p_rect, range);
	for (int32_t i = range.from_x; i <= range.to_x; i++) {
		for (int32_t j = range.from_y; j <= range.to_y; j++) {
			PosKey pk = PosKey::make(i, j);
			PosBin *pb = _find_bin(pk);
			if (!pb) {
				uint32_t idx = hash_one_uint64(pk.key) % hash_table_size;
				pb = new_object<PosBin>();
				pb->key = pk;
				pb->next = hash_table[idx];
				hash_table[idx] = pb;
			}

			bool entered = p_force_enter;
			// A count of 1 means the element has just come in. Moving from cells 0..1 to 1..2,
			// cell 1 goes to 2 here and back to 1 in _exit_grid, so its pairs are untouched; only
			// cell 2 pairs and only cell 0 unpairs.
			int &count = p_static ? pb->static_object_set[p_elem] : pb->object_set[p_elem];
			count++;
			if (count == 1) {
				entered = true;
			}
			if (!entered) {
				continue;
			}
			for (Map<Element *, int>::Element *E = pb->object_set.front(); E; E = E->next()) {
				_pair_attempt(p_elem, E->key());
			}
			if (!p_static) {
				// A static element never pairs with another through a cell.
				for (Map<Element *, int>::Element *E = pb->static_object_set.front(); E; E = E->next()) {
					_pair_attempt(p_elem, E->key());
				}
			}
		}
	}

	// Large elements are in no bin, so each call adds one reason per large element however many
	// cells were entered. The loop at the end of _exit_grid takes it back.
	for (Map<Element *, int>::Element *E = large_elements.front(); E; E = E->next()) {
		Element *elem = E->key();
		if (p_elem->_static && elem->_static) {
			continue;
		}
		if (elem == p_elem) {
			continue;
		}
		_pair_attempt(p_elem, elem);
	}
}

// Mirror of _enter_grid: p_rect and p_static must be the values the element entered with, so that
// the same bins and the same set are found.
void BroadPhase2DHashGrid::_exit_grid(Element *p_elem, const Rect2 &p_rect, bool p_static, bool p_force_exit) {
	if (_is_large(p_rect)) {
		// The next partner is taken first: the call may erase the current one.
		Map<Element *, PairData *>::Element *E = p_elem->paired.front();
		while (E) {
			Map<Element *, PairData *>::Element *next = E->next();
			_unpair_attempt(p_elem, E->key());
			E = next;
		}
		Map<Element *, int>::Element *L = large_elements.find(p_elem);
		if (L) {
			L->value()--;
			if (L->value() == 0) {
				large_elements.erase(L);
			}
		}
		return;
	}

	CellRange range;
	_cell_range(p_rect, range);
	for (int32_t i = range.from_x; i <= range.to_x; i++) {
		for (int32_t j = range.from_y; j <= range.to_y; j++) {
			PosKey pk = PosKey::make(i, j);
			uint32_t idx = hash_one_uint64(pk.key) % hash_table_size;
			PosBin *pb = hash_table[idx];
			while (pb) {
				if (pb->key == pk) {
					break;
				}
				pb = pb->next;
			}
			ERR_CONTINUE(!pb);

			// p_force_exit releases the pairs of a cell even if the element stays in it, matching
			// the second count that a forced enter made there.
			bool exited = p_force_exit;
			Map<Element *, int> &set = p_static ? pb->static_object_set : pb->object_set;
			Map<Element *, int>::Element *C = set.find(p_elem);
			if (C) {
				C->value()--;
				if (C->value() == 0) {
					set.erase(C);
					exited = true;
				}
			}

			if (exited) {
				// The walk is over the bin's sets, which _unpair_attempt does not change; it only
				// erases from the paired maps.
				for (Map<Element *, int>::Element *E = pb->object_set.front(); E; E = E->next()) {
					_unpair_attempt(p_elem, E->key());
				}
				if (!p_static) {
					for (Map<Element *, int>::Element *E = pb->static_object_set.front(); E; E = E->next()) {
						_unpair_attempt(p_elem, E->key());
					}
				}
			}

			// An empty bin is unlinked and freed so that the chains hold occupied cells only. This
			// comes after the releases above, which still read its sets.
			if (pb->object_set.size() == 0 && pb->static_object_set.size() == 0) {
				if (hash_table[idx] == pb) {
					hash_table[idx] = pb->next;
				} else {
					PosBin *px = hash_table[idx];
					while (px) {
						if (px->next == pb) {
							px->next = pb->next;
							break;
						}
						px = px->next;
					}
					ERR_CONTINUE(!px);
				}
				free_object(pb);
			}
		}
	}

	for (Map<Element *, int>::Element *E = large_elements.front(); E; E = E->next()) {
		Element *elem = E->key();
		if (p_elem->_static && elem->_static) {
			continue;
		}
		if (elem == p_elem) {
			continue;
		}
		_unpair_attempt(p_elem, elem);
	}
}

BroadPhase2DHashGrid::ID BroadPhase2DHashGrid::create(CollisionObject2DSW *p_object, int p_subindex, const Rect2 &p_aabb,
		bool p_static) {
	// The element starts outside the grid: move and set_static place it.
	(void)p_aabb;
	(void)p_static;
	// Raised before use, so the first id is 1 and 0 stays free to mean no element.
	current++;

	Element e;
	e.owner = p_object;
	e._static = false;
	e.grid_mask = p_object->get_collision_mask();
	e.grid_layer = p_object->get_collision_layer();
	e.subindex = p_subindex;
	e.self = current;
	e.pass = 0;
	// Bins, large_elements and partners point at the copy stored in the map, so its address must
	// not change while the element exists.
	element_map[current] = e;
	return current;
}

// Passing Rect2() takes the element out of the grid, so an empty rectangle at the origin cannot be
// placed as a real position. The layer copies are refreshed here, so a changed owner layer reaches
// the pairing at the next move, even one to the same rectangle.
void BroadPhase2DHashGrid::move(ID p_id, const Rect2 &p_aabb) {
	Map<ID, Element>::Element *E = element_map.find(p_id);
	ERR_FAIL_COND(!E);

	Element &e = E->value();
	bool layer_changed = e.grid_mask != e.owner->get_collision_mask() || e.grid_layer != e.owner->get_collision_layer();

	if (p_aabb != e.aabb || layer_changed) {
		uint32_t old_mask = e.grid_mask;
		uint32_t old_layer = e.grid_layer;
		// The new cells are entered before the old ones are left, so pairs kept through a
		// shared cell are neither released nor made again.
		if (p_aabb != Rect2()) {
			e.grid_mask = e.owner->get_collision_mask();
			e.grid_layer = e.owner->get_collision_layer();
			_enter_grid(&e, p_aabb, e._static, layer_changed);
		}
		if (e.aabb != Rect2()) {
			// Left under the layers it entered with.
			e.grid_mask = old_mask;
			e.grid_layer = old_layer;
			_exit_grid(&e, e.aabb, e._static, layer_changed);
			e.grid_mask = e.owner->get_collision_mask();
			e.grid_layer = e.owner->get_collision_layer();
		}
		// Stored only now, because the exit needed the old rectangle and _check_overlaps needs the
		// new one. That check runs even if nothing moved, as the owner's own collision test may
		// answer differently.
		e.aabb = p_aabb;
	}
	_check_overlaps(&e);
}

// Unlike move, this leaves before it enters, since static and other elements are kept in separate
// sets. A partner that still overlaps can therefore get an unpair followed by a new pair.
void BroadPhase2DHashGrid::set_static(ID p_id, bool p_static) {
	Map<ID, Element>::Element *E = element_map.find(p_id);
	ERR_FAIL_COND(!E);

	Element &e = E->value();
	if (e._static == p_static) {
		return;
	}
	if (e.aabb != Rect2()) {
		_exit_grid(&e, e.aabb, e._static, false);
	}
	// Switched between exit and enter: the exit must skip static couples by the old flag, the
	// enter by the new one.
	e._static = p_static;
	if (e.aabb != Rect2()) {
		_enter_grid(&e, e.aabb, e._static, false);
		_check_overlaps(&e);
	}
}

// Overlaps in progress are reported as ended while the element is still in the map, so the
// callback gets the owner and subindex of both sides.
void BroadPhase2DHashGrid::remove(ID p_id) {
	Map<ID, Element>::Element *E = element_map.find(p_id);
	ERR_FAIL_COND(!E);

	Element *e = &E->value();
	if (e->aabb != Rect2()) {
		_exit_grid(e, e->aabb, e->_static, false);
	}
	// A pair with a large element can keep references the exit does not take back (one
	// per side, or with an element that never was in the grid): the partners must not
	// keep a record pointing at the removed element.
	Map<Element *, PairData *>::Element *P = e->paired.front();
	while (P) {
		Map<Element *, PairData *>::Element *next = P->next();
		Element *other = P->key();
		PairData *pd = P->value();
		if (pd->colliding && unpair_callback) {
			unpair_callback(e->owner, e->subindex, other->owner, other->subindex, pd->ud, unpair_userdata);
		}
		other->paired.erase(e);
		free_object(pd);
		P = next;
	}
	e->paired.clear();
	// Must come last, as e points into this map entry.
	element_map.erase(E);
}

// An unknown id raises an error and yields null; is_static then gives false and get_subindex -1.
CollisionObject2DSW *BroadPhase2DHashGrid::get_object(ID p_id) const {
	const Map<ID, Element>::Element *E = element_map.find(p_id);
	ERR_FAIL_COND_V(!E, nullptr);
	return E->value().owner;
}

bool BroadPhase2DHashGrid::is_static(ID p_id) const {
	const Map<ID, Element>::Element *E = element_map.find(p_id);
	ERR_FAIL_COND_V(!E, false);
	return E->value()._static;
}

int BroadPhase2DHashGrid::get_subindex(ID p_id) const {
	const Map<ID, Element>::Element *E = element_map.find(p_id);
	ERR_FAIL_COND_V(!E, -1);
	return E->value().subindex;
}

// Counts partners, not reasons: one neighbour sharing four cells adds 1.
int BroadPhase2DHashGrid::get_pair_record_count(ID p_id) const {
	const Map<ID, Element>::Element *E = element_map.find(p_id);
	ERR_FAIL_COND_V(!E, 0);
	return E->value().paired.size();
}

// p_test raises r_index when it stores a hit, so the limit is checked before each call and a full
// result array is never written past its end.
template <class F>
void BroadPhase2DHashGrid::_cull_cell(const PosKey &p_key, F &p_test, int &r_index, int p_max_results) {
	PosBin *pb = _find_bin(p_key);
	if (!pb) {
		return;
	}
	for (Map<Element *, int>::Element *E = pb->object_set.front(); E && r_index < p_max_results; E = E->next()) {
		p_test(E->key(), r_index);
	}
	for (Map<Element *, int>::Element *E = pb->static_object_set.front(); E && r_index < p_max_results; E = E->next()) {
		p_test(E->key(), r_index);
	}
}

// Fallback for queries whose cells cannot be walked. It costs one test per element and skips those
// out of the grid.
template <class F>
void BroadPhase2DHashGrid::_cull_all(F &p_test, int &r_index, int p_max_results) {
	for (Map<ID, Element>::Element *E = element_map.front(); E && r_index < p_max_results; E = E->next()) {
		if (E->value().aabb != Rect2()) {
			p_test(&E->value(), r_index);
		}
	}
}

int BroadPhase2DHashGrid::cull_segment(const Vector2 &p_from, const Vector2 &p_to, CollisionObject2DSW **p_results,
		int p_max_results, int *p_result_indices) {
	// A new number makes every earlier stamp stale. Elements start at 0 and the counter at 1, so a
	// fresh element never looks visited.
	pass++;

	Vector2 dir = (p_to - p_from);
	if (dir == Vector2()) {
		return 0;
	}

	// The segment test's first rejection, inline: most elements of a visited cell lie
	// beyond the segment's extent.
	Vector2 seg_min(MIN(p_from.x, p_to.x), MIN(p_from.y, p_to.y));
	Vector2 seg_max(MAX(p_from.x, p_to.x), MAX(p_from.y, p_to.y));
	// With a NaN or infinite end the minimum and maximum cannot be relied on, so the quick
	// rejection is skipped and intersects_segment decides alone.
	bool finite = std::isfinite(p_from.x) && std::isfinite(p_from.y) && std::isfinite(p_to.x) && std::isfinite(p_to.y);

	int index = 0;
	auto test = [&](Element *p_elem, int &r_index) {
		if (p_elem->pass == pass) {
			return;
		}
		p_elem->pass = pass;
		const Rect2 &r = p_elem->aabb;
		if (finite && (seg_min.x > r.position.x + r.size.x || seg_max.x < r.position.x || seg_min.y > r.position.y + r.size.y ||
							  seg_max.y < r.position.y)) {
			return;
		}
		if (!r.intersects_segment(p_from, p_to)) {
			return;
		}
		p_results[r_index] = p_elem->owner;
		p_result_indices[r_index] = p_elem->subindex;
		r_index++;
	};

	// A segment whose cells cannot be walked is tested against every element.
	CellRange range_from, range_to;
	// An empty rectangle at each end gives that end's single cell, and checks that its coordinates
	// fit the int32 casts further down.
	bool walkable = _cell_range(Rect2(p_from, Vector2()), range_from) && _cell_range(Rect2(p_to, Vector2()), range_to);
	if (walkable) {
		int64_t dx = int64_t(range_to.from_x) - range_from.from_x;
		int64_t dy = int64_t(range_to.from_y) - range_from.from_y;
		// The distance in steps, as the walk changes one axis at a time: from cell (0, 0) to (3,
		// 2) it takes 5.
		walkable = (dx < 0 ? -dx : dx) + (dy < 0 ? -dy : dy) <= MAX_WALK_CELLS;
	}
	if (!walkable) {
		_cull_all(test, index, p_max_results);
		return index;
	}

	// With a unit direction, max and delta are distances along the segment, so the two axes can be
	// compared.
	dir = dir.normalized();
	// Avoids dividing by zero. The tiny value puts the next crossing on this axis so far away that
	// the other axis is stepped first.
	if (dir.x == 0.0f) {
		dir.x = 0.000001f;
	}
	if (dir.y == 0.0f) {
		dir.y = 0.000001f;
	}
	Vector2 delta = dir.abs();
	delta.x = cell_size / delta.x;
	delta.y = cell_size / delta.y;

	Vector2 from_cell = _cell_of(p_from);
	Vector2 to_cell = _cell_of(p_to);
	int32_t pos_x = int32_t(from_cell.x);
	int32_t pos_y = int32_t(from_cell.y);
	int32_t end_x = int32_t(to_cell.x);
	int32_t end_y = int32_t(to_cell.y);

	int32_t step_x = dir.x < 0 ? -1 : 1;
	int32_t step_y = dir.y < 0 ? -1 : 1;

	// Distance to the first cell border on each axis. The product is made in double because a cell
	// index near 2^30 times cell_size would overflow an int.
	Vector2 max;
	if (step_x > 0) {
		max.x = real_t((double(pos_x + 1) * cell_size - double(p_from.x)) / double(dir.x));
	} else {
		max.x = real_t((double(pos_x) * cell_size - double(p_from.x)) / double(dir.x));
	}
	if (step_y > 0) {
		max.y = real_t((double(pos_y + 1) * cell_size - double(p_from.y)) / double(dir.y));
	} else {
		max.y = real_t((double(pos_y) * cell_size - double(p_from.y)) / double(dir.y));
	}

	_cull_cell(PosKey::make(pos_x, pos_y), test, index, p_max_results);

	bool reached_x = false;
	bool reached_y = false;
	while (true) {
		// Crosses the nearer border. From (10, 10) to (300, 10) with cells of 128, max.x starts at
		// 118 and max.y near 1.18e8, so x steps at 118 and 246 through cells 1 and 2, and the walk
		// ends there.
		if (max.x < max.y) {
			max.x += delta.x;
			pos_x += step_x;
		} else {
			max.y += delta.y;
			pos_y += step_y;
		}

		// Compared with >= and <=, not equality, so an axis that rounding carries past its end
		// cell still counts as arrived.
		if (step_x > 0) {
			if (pos_x >= end_x) {
				reached_x = true;
			}
		} else if (pos_x <= end_x) {
			reached_x = true;
		}
		if (step_y > 0) {
			if (pos_y >= end_y) {
				reached_y = true;
			}
		} else if (pos_y <= end_y) {
			reached_y = true;
		}

		_cull_cell(PosKey::make(pos_x, pos_y), test, index, p_max_results);

		if (reached_x && reached_y) {
			break;
		}
	}

	// Large elements are in no bin, so the walk cannot have met them.
	for (Map<Element *, int>::Element *E = large_elements.front(); E && index < p_max_results; E = E->next()) {
		test(E->key(), index);
	}
	return index;
}

// Uses the same strict test as pairing, so elements that only touch p_aabb are left out. Once the
// results are full, the remaining cells add nothing.
int BroadPhase2DHashGrid::cull_aabb(const Rect2 &p_aabb, CollisionObject2DSW **p_results, int p_max_results,
		int *p_result_indices) {
	pass++;

	int index = 0;
	auto test = [&](Element *p_elem, int &r_index) {
		if (p_elem->pass == pass) {
			return;
		}
		p_elem->pass = pass;
		if (!_overlaps(p_aabb, p_elem->aabb)) {
			return;
		}
		p_results[r_index] = p_elem->owner;
		p_result_indices[r_index] = p_elem->subindex;
		r_index++;
	};

	CellRange range;
	if (!_cell_range(p_aabb, range)) {
		_cull_all(test, index, p_max_results);
		return index;
	}

	for (int32_t i = range.from_x; i <= range.to_x; i++) {
		for (int32_t j = range.from_y; j <= range.to_y; j++) {
			_cull_cell(PosKey::make(i, j), test, index, p_max_results);
		}
	}

	for (Map<Element *, int>::Element *E = large_elements.front(); E && index < p_max_results; E = E->next()) {
		test(E->key(), index);
	}
	return index;
}

// Null turns the reports off. Overlaps already marked as colliding are not reported again to a new
// callback.
void BroadPhase2DHashGrid::set_pair_callback(PairCallback p_pair_callback, void *p_userdata) {
	pair_callback = p_pair_callback;
	pair_userdata = p_userdata;
}

void BroadPhase2DHashGrid::set_unpair_callback(UnpairCallback p_unpair_callback, void *p_userdata) {
	unpair_callback = p_unpair_callback;
	unpair_userdata = p_userdata;
}

// Fits BroadPhase2DSW::CreateFunction, so it can be assigned to create_func.
BroadPhase2DSW *BroadPhase2DHashGrid::_create() {
	return new_object<BroadPhase2DHashGrid>();
}

// Without project settings the default is returned, so the grid can be built on its own. The hint
// only describes the range; the constructor still has to check the value.
static Variant _define_int_setting(const char *p_name, int p_default, const char *p_hint) {
	ProjectSettings *settings = ProjectSettings::get_singleton();
	if (!settings) {
		return p_default;
	}
	Variant value = settings->define_setting_default(p_name, p_default);
	settings->set_custom_property_info(p_name, PropertyInfo(Variant::INT, p_name, PROPERTY_HINT_RANGE, p_hint));
	return value;
}

BroadPhase2DHashGrid::BroadPhase2DHashGrid() {
	uint32_t requested = uint32_t(int64_t(_define_int_setting("physics/2d/bp_hash_table_size", 4096, "0,8192,1,or_greater")));
	hash_table_size = larger_prime(requested);
	if (hash_table_size == 0) {
		// No prime lies above the request, and the largest one would take gigabytes of
		// bucket heads: the default table serves instead.
		WARN_PRINT("\"physics/2d/bp_hash_table_size\" is beyond the largest table; 4096 is used.");
		hash_table_size = larger_prime(4096);
	}
	// The loop below must clear every bucket, because a null head is what ends a chain.
	hash_table = new_array<PosBin *>(hash_table_size);
	for (uint32_t i = 0; i < hash_table_size; i++) {
		hash_table[i] = nullptr;
	}

	cell_size = _define_int_setting("physics/2d/cell_size", 128, "0,512,1,or_greater");
	if (cell_size <= 0) {
		// Cells of no size would divide by zero.
		WARN_PRINT("\"physics/2d/cell_size\" must be above 0; 1 is used.");
		cell_size = 1;
	}
	// At 0, every rectangle with a positive area is large and the cells go unused by it.
	large_object_min_surface = _define_int_setting("physics/2d/large_object_surface_threshold_in_cells", 512,
			"0,1024,1,or_greater");

	pass = 1;
	current = 0;
}

// Frees bins and pair records without calling unpair_callback, so user data of overlaps still in
// progress is not handed back.
BroadPhase2DHashGrid::~BroadPhase2DHashGrid() {
	for (uint32_t i = 0; i < hash_table_size; i++) {
		while (hash_table[i]) {
			PosBin *pb = hash_table[i];
			hash_table[i] = pb->next;
			free_object(pb);
		}
	}
	free_array(hash_table);

	// Each record is shared by its two partners: the first to see it frees it.
	for (Map<ID, Element>::Element *E = element_map.front(); E; E = E->next()) {
		Element *e = &E->value();
		for (Map<Element *, PairData *>::Element *P = e->paired.front(); P; P = P->next()) {
			P->key()->paired.erase(e);
			free_object(P->value());
		}
		e->paired.clear();
	}
}
