/*
 * Finds which 2D visibility notifiers each viewport sees by means of a grid of integer cells, and
 * builds the world that owns this index with its canvas and physics space. A notifier is counted
 * into the cells its rectangle touches, or kept in an overflow map when there are too many of
 * them. A pass, run only after a change, looks through the cells of each viewport's rectangle,
 * stamps the notifiers found, and calls enter for new ones and exit for those with an old stamp.
 * Cells are recomputed from the stored rectangle when counting out, so it must be the one last
 * counted in.
 */
#include "scene/resources/world_2d.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/class_db.h"
#include "core/math/saturating_int.h"
#include "core/project_settings.h"
#include "servers/physics_2d_server.h"
#include "servers/visual_server.h"

// ---- NotifierIndex2D ----

uint64_t NotifierIndex2D::CellRange::count() const {
	// An inverted range, as a negative size can give, covers no cells. Both ends are inclusive:
	// columns -1 to 2 in a single row count as 4.
	if (ex < bx || ey < by) {
		return 0;
	}
	const uint64_t w = uint64_t(ex - bx) + 1;
	const uint64_t h = uint64_t(ey - by) + 1;
	// Both are at most 2^32: only the full square overflows, and saturates.
	return (w > UINT64_MAX / h) ? UINT64_MAX : w * h;
}

NotifierIndex2D::NotifierIndex2D(int p_cell_size) {
	if (p_cell_size <= 0) {
		// A zero size would divide by zero and a negative one mirror the grid.
		ERR_PRINT("The 2D cell size \"world/2d/cell_size\" must be positive; using 1.");
		p_cell_size = 1;
	}
	cell_size = p_cell_size;
}

int32_t NotifierIndex2D::to_int(float p_value) {
	// A plain cast of a float outside the integer range is undefined in C++, and rectangles may be
	// that large.
	return saturating_int32(p_value);
}

// Integer division truncates toward zero, so with a cell size of 100 an x of -150 with width 400
// gives columns -1 to 2, and column 0 reaches from -99 to 99. Notifiers and viewports both go
// through here, so overlapping rectangles share a cell. The reverse does not hold: a viewport
// ending at 250 sees a notifier starting at 290, as both touch column 2.
NotifierIndex2D::CellRange NotifierIndex2D::cell_range(const Rect2 &p_rect) const {
	const float end_x = p_rect.position.x + p_rect.size.x;
	const float end_y = p_rect.position.y + p_rect.size.y;
	CellRange r;
	r.bx = to_int(p_rect.position.x) / cell_size;
	r.by = to_int(p_rect.position.y) / cell_size;
	r.ex = to_int(end_x) / cell_size;
	r.ey = to_int(end_y) / cell_size;
	return r;
}

void NotifierIndex2D::_notifier_update_cells(Notifier *p_notifier, const CellRange &p_range, bool p_add) {
	// The counters are 64 bits wide because a saturated range can end at the largest 32-bit value,
	// which a 32-bit counter could never pass.
	for (int64_t i = p_range.bx; i <= p_range.ex; i++) {
		for (int64_t j = p_range.by; j <= p_range.ey; j++) {
			const uint64_t key = cell_key(int32_t(i), int32_t(j));
			IndexCell *E = cells.getptr(key);
			if (p_add) {
				if (!E) {
					E = &cells[key];
				}
				uint32_t at = 0;
				// Each cell's list stays in ascending address order without duplicates; the merge
				// in _find_in depends on it.
				while (at < E->size() && (*E)[at].notifier < p_notifier) {
					at++;
				}
				if (at < E->size() && (*E)[at].notifier == p_notifier) {
					(*E)[at].count++;
				} else {
					// The new entry is appended only to make room, then the tail moves up by one.
					// Inserting B into A, C goes through A, C, B and A, C, C to A, B, C.
					E->push_back(CellEntry{ p_notifier, 1 });
					for (uint32_t k = E->size() - 1; k > at; k--) {
						(*E)[k] = (*E)[k - 1];
					}
					(*E)[at] = CellEntry{ p_notifier, 1 };
				}
			} else {
				// A missing cell is reported and skipped, and the remaining cells are still
				// counted out.
				ERR_CONTINUE(!E);
				for (uint32_t at = 0; at < E->size(); at++) {
					if ((*E)[at].notifier != p_notifier) {
						continue;
					}
					// The count is 2 while a move has counted the new rectangle in but not yet the
					// old one out, so the entry goes only at zero.
					if (--(*E)[at].count == 0) {
						E->remove(at);
						// Empty cells are dropped, so the walk over all cells costs only as much
						// as the occupied ones.
						if (E->empty()) {
							cells.erase(key);
						}
					}
					// Also needed for memory: once the cell is erased, E points to nothing and the
					// loop condition must not read it.
					break;
				}
			}
		}
	}
}

void NotifierIndex2D::_count_in(Notifier *p_notifier, const Rect2 &p_rect) {
	const CellRange range = cell_range(p_rect);
	// The limit bounds the work and memory one huge notifier can cost. The same test in _count_out
	// decides where it is looked for again.
	if (range.count() > MAX_NOTIFIER_CELLS) {
		overflow.insert(p_notifier, range);
		return;
	}
	_notifier_update_cells(p_notifier, range, true);
}

void NotifierIndex2D::_count_out(Notifier *p_notifier, const Rect2 &p_rect) {
	const CellRange range = cell_range(p_rect);
	if (range.count() > MAX_NOTIFIER_CELLS) {
		return; // Its overflow entry is replaced or erased by the caller.
	}
	_notifier_update_cells(p_notifier, range, false);
}

void NotifierIndex2D::_notifier_add(Notifier *p_notifier, const Rect2 &p_rect) {
	ERR_FAIL_COND(notifiers.has(p_notifier));
	notifiers.insert(p_notifier, p_rect);
	_count_in(p_notifier, p_rect);
	dirty = true;
}

void NotifierIndex2D::_notifier_update(Notifier *p_notifier, const Rect2 &p_rect) {
	Map<Notifier *, Rect2>::Element *E = notifiers.find(p_notifier);
	ERR_FAIL_COND(!E);
	const Rect2 old = E->get();
	if (old.position.x == p_rect.position.x && old.position.y == p_rect.position.y && old.size.x == p_rect.size.x &&
			old.size.y == p_rect.size.y) {
		return;
	}
	// Four moves are possible: within the grid, within the overflow map, and from either one to
	// the other.
	const CellRange from = cell_range(old), to = cell_range(p_rect);
	// Most moves stay within the same cells: counting in and out again would leave every
	// count as it was.
	if (from.bx != to.bx || from.by != to.by || from.ex != to.ex || from.ey != to.ey) {
		// Read before _count_in, which may itself put the notifier into the overflow map.
		const bool was_overflow = overflow.has(p_notifier);
		// In before out: the cells both rectangles cover go 1, 2, 1 and are never re-created.
		_count_in(p_notifier, p_rect);
		_count_out(p_notifier, old);
		// Only a move from the overflow map to the grid leaves a stale entry. Between two
		// oversized ranges, _count_in has already stored the new one.
		if (was_overflow && to.count() <= MAX_NOTIFIER_CELLS) {
			overflow.erase(p_notifier);
		}
	}
	// Stored even when the cells are the same, as the next update compares with it and counts out
	// from it.
	E->get() = p_rect;
	dirty = true;
}

void NotifierIndex2D::_notifier_remove(Notifier *p_notifier) {
	Map<Notifier *, Rect2>::Element *E = notifiers.find(p_notifier);
	ERR_FAIL_COND(!E);
	// Comes before the map erase, because the stored rectangle says which cells to count out.
	_count_out(p_notifier, E->get());
	overflow.erase(p_notifier);
	notifiers.erase(E);

	// Every viewport forgets the notifier before the first exit call, so viewport_sees answers
	// false in all of them.
	Vector<Viewport *> seen_by;
	for (Map<Viewport *, ViewportEntry>::Element *V = viewports.front(); V; V = V->next()) {
		if (V->get().notifiers.erase(p_notifier)) {
			seen_by.push_back(V->key());
		}
	}
	for (int i = 0; i < seen_by.size(); i++) {
		p_notifier->_exit_viewport(seen_by[i]);
	}
	dirty = true;
}

void NotifierIndex2D::_add_viewport(Viewport *p_viewport, const Rect2 &p_rect) {
	ERR_FAIL_COND(viewports.has(p_viewport));
	ViewportEntry entry;
	entry.rect = p_rect;
	viewports.insert(p_viewport, entry);
	dirty = true;
}

void NotifierIndex2D::_update_viewport(Viewport *p_viewport, const Rect2 &p_rect) {
	Map<Viewport *, ViewportEntry>::Element *E = viewports.find(p_viewport);
	ERR_FAIL_COND(!E);
	// An unchanged rectangle causes no pass, so this can be called every frame.
	const Rect2 &old = E->get().rect;
	if (old.position.x != p_rect.position.x || old.position.y != p_rect.position.y || old.size.x != p_rect.size.x ||
			old.size.y != p_rect.size.y) {
		E->get().rect = p_rect;
		dirty = true;
	}
}

void NotifierIndex2D::_remove_viewport(Viewport *p_viewport) {
	ERR_FAIL_COND(!viewports.has(p_viewport));
	Map<Viewport *, ViewportEntry>::Element *E = viewports.find(p_viewport);
	// The list is copied so that the calls do not run during the map walk. The viewport's entry is
	// erased only afterwards, so viewport_sees still answers true inside them.
	Vector<Notifier *> seen;
	for (Map<Notifier *, uint64_t>::Element *N = E->get().notifiers.front(); N; N = N->next()) {
		seen.push_back(N->key());
	}
	for (int i = 0; i < seen.size(); i++) {
		seen[i]->_exit_viewport(p_viewport);
	}
	viewports.erase(p_viewport);
}

namespace {

// An overflow notifier placed where the grid walk would first have found it.
struct OverflowHit {
	uint64_t position;
	NotifierIndex2D::Notifier *notifier;
	bool operator<(const OverflowHit &p_other) const {
		return position != p_other.position ? position < p_other.position : notifier < p_other.notifier;
	}
};

// The smallest value of [p_from, p_to] when compared as unsigned 32-bit numbers.
int64_t first_unsigned(int64_t p_from, int64_t p_to) {
	// From -3 to 5 the answer is 0, because negative values become the largest unsigned ones. From
	// -3 to -1 it is -3, which is 0xFFFFFFFD and below the other two.
	return (p_from < 0 && p_to >= 0) ? 0 : p_from;
}

} // namespace

void NotifierIndex2D::_find_in(ViewportEntry &p_entry, Vector<Notifier *> &r_added) {
	const CellRange range = cell_range(p_entry.rect);
	// These are steps between cells, not cells: columns 0 to 3 and rows 0 to 2 give 3 * 2 = 6
	// steps for 12 cells.
	const int64_t steps = (range.ex - range.bx) * (range.ey - range.by);
	// The grid-step product alone would let a one-cell-tall range of four billion cells
	// take the position-by-position walk, so the covered count is bounded too.
	const bool walk_all = uint64_t(steps) > WALK_ALL_CELLS_ABOVE || range.count() > MAX_NOTIFIER_CELLS;

	// Overflow notifiers are merged into the walk at the first cell that would hold them,
	// so the calls come in the same order as if they were counted in the grid.
	std::vector<OverflowHit> hits;
	for (Map<Notifier *, CellRange>::Element *O = overflow.front(); O; O = O->next()) {
		const CellRange &r = O->get();
		if (!r.overlaps(range)) {
			continue;
		}
		// The overlap of both ranges, since cells outside the viewport's range are not visited.
		const int64_t x0 = std::max(r.bx, range.bx), x1 = std::min(r.ex, range.ex);
		const int64_t y0 = std::max(r.by, range.by), y1 = std::min(r.ey, range.ey);
		uint64_t position;
		if (walk_all) {
			// The walk over all cells goes by sorted key, with y in the high half and x in the low
			// half, both unsigned. The position is therefore the smallest key in the overlap.
			position = cell_key(int32_t(first_unsigned(x0, x1)), int32_t(first_unsigned(y0, y1)));
		} else {
			// This walk goes column by column, so the x offset takes the high half. With the
			// viewport's range starting at (-2, -1) and an overlap starting at (-2, 0), the
			// position is 1, the second cell visited.
			position = (uint64_t(x0 - range.bx) << 32) | uint64_t(y0 - range.by);
		}
		hits.push_back({ position, O->key() });
	}
	std::sort(hits.begin(), hits.end());
	size_t next_hit = 0;

	const uint64_t pass = pass_number;
	auto visit = [&](Notifier *p_notifier) {
		// A notifier in several cells is visited several times, but the first visit puts it into
		// the map, so it is added once.
		Map<Notifier *, uint64_t>::Element *N = p_entry.notifiers.find(p_notifier);
		if (N) {
			N->get() = pass;
		} else {
			p_entry.notifiers.insert(p_notifier, pass);
			r_added.push_back(p_notifier);
		}
	};
	// One cell's notifiers and the overflow hits at its position, by address.
	auto visit_cell = [&](const IndexCell *p_cell, uint64_t p_position) {
		const uint32_t size = p_cell ? p_cell->size() : 0;
		uint32_t k = 0;
		// Merges two lists sorted by address. Each call uses up all hits at its position, which is
		// what lets the loops around it move on.
		while (k < size || (next_hit < hits.size() && hits[next_hit].position == p_position)) {
			const bool take_hit = next_hit < hits.size() && hits[next_hit].position == p_position &&
					(k == size || hits[next_hit].notifier < (*p_cell)[k].notifier);
			if (take_hit) {
				visit(hits[next_hit++].notifier);
			} else {
				visit((*p_cell)[k++].notifier);
			}
		}
	};

	if (walk_all) {
		std::vector<uint64_t> keys;
		for (const uint64_t *K = cells.next(nullptr); K; K = cells.next(K)) {
			// Going through a signed 32-bit value restores negative coordinates from the key.
			const int64_t x = int32_t(uint32_t(*K));
			const int64_t y = int32_t(uint32_t(*K >> 32));
			if (x >= range.bx && x <= range.ex && y >= range.by && y <= range.ey) {
				keys.push_back(*K);
			}
		}
		std::sort(keys.begin(), keys.end());
		for (uint64_t key : keys) {
			// Hits whose first cell holds no counted notifier have no key of their own, so they
			// are visited between the keys.
			while (next_hit < hits.size() && hits[next_hit].position < key) {
				visit_cell(nullptr, hits[next_hit].position);
			}
			visit_cell(cells.getptr(key), key);
		}
		// What remains lies beyond the last occupied cell in range, or no cell was occupied at
		// all.
		while (next_hit < hits.size()) {
			visit_cell(nullptr, hits[next_hit].position);
		}
	} else {
		for (int64_t i = range.bx; i <= range.ex; i++) {
			for (int64_t j = range.by; j <= range.ey; j++) {
				const IndexCell *C = cells.getptr(cell_key(int32_t(i), int32_t(j)));
				// Must match the formula used for the hits, or an overflow notifier would be
				// passed over.
				const uint64_t position = (uint64_t(i - range.bx) << 32) | uint64_t(j - range.by);
				if (C || (next_hit < hits.size() && hits[next_hit].position == position)) {
					visit_cell(C, position);
				}
			}
		}
	}
}

void NotifierIndex2D::_update_pass() {
	if (!dirty) {
		return;
	}
	for (Map<Viewport *, ViewportEntry>::Element *E = viewports.front(); E; E = E->next()) {
		// Raised before the search, so that stamps from the viewport's earlier passes count as
		// old.
		pass_number++;
		Vector<Notifier *> added;
		_find_in(E->get(), added);
		Vector<Notifier *> removed;
		for (Map<Notifier *, uint64_t>::Element *N = E->get().notifiers.front(); N; N = N->next()) {
			if (N->get() != pass_number) {
				removed.push_back(N->key());
			}
		}
		// The calls start only after the stamps are compared, newcomers first. A leaver is erased
		// before its own call.
		Viewport *viewport = E->key();
		for (int i = 0; i < added.size(); i++) {
			added[i]->_enter_viewport(viewport);
		}
		for (int i = 0; i < removed.size(); i++) {
			E->get().notifiers.erase(removed[i]);
			removed[i]->_exit_viewport(viewport);
		}
	}
	dirty = false;
}

// A notifier in the overflow map is in no cell, so the answer for it is 0 everywhere.
int NotifierIndex2D::get_cell_notifier_count(int32_t p_x, int32_t p_y, Notifier *p_notifier) const {
	const IndexCell *C = cells.getptr(cell_key(p_x, p_y));
	for (uint32_t i = 0; C && i < C->size(); i++) {
		if ((*C)[i].notifier == p_notifier) {
			return (*C)[i].count;
		}
	}
	return 0;
}

bool NotifierIndex2D::viewport_sees(Viewport *p_viewport, Notifier *p_notifier) const {
	const Map<Viewport *, ViewportEntry>::Element *E = viewports.find(p_viewport);
	return E && E->get().notifiers.has(p_notifier);
}

Rect2 NotifierIndex2D::get_viewport_rect(Viewport *p_viewport) const {
	const Map<Viewport *, ViewportEntry>::Element *E = viewports.find(p_viewport);
	return E ? E->get().rect : Rect2();
}

// ---- World2D ----

void World2D::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("get_canvas", &World2D::get_canvas);
	ClassDB::bind_method("get_space", &World2D::get_space);
	ClassDB::bind_method("get_direct_space_state", &World2D::_get_direct_space_state_bind);
	ClassDB::add_property(cls, PropertyInfo(Variant::_RID, "canvas", PROPERTY_HINT_NONE, "", 0), StringName(), "get_canvas");
	ClassDB::add_property(cls, PropertyInfo(Variant::_RID, "space", PROPERTY_HINT_NONE, "", 0), StringName(), "get_space");
	ClassDB::add_property(cls,
			PropertyInfo(Variant::OBJECT, "direct_space_state", PROPERTY_HINT_RESOURCE_TYPE, "Physics2DDirectSpaceState", 0),
			StringName(), "get_direct_space_state");
}

Physics2DDirectSpaceState *World2D::get_direct_space_state() const {
	// Loaded once into a local, so the null test and the returned pointer agree even if the
	// override changes meanwhile. Without an override the server is asked on each call, and the
	// built-in object is the last resort.
	Physics2DDirectSpaceState *state = state_override.load(std::memory_order_acquire);
	if (!state) {
		Physics2DServer *physics = Physics2DServer::get_singleton();
		if (physics && space.is_valid()) {
			state = physics->space_get_direct_state(space);
		}
	}
	return state ? state : const_cast<Physics2DDirectSpaceState *>(&default_space_state);
}

Object *World2D::_get_direct_space_state_bind() const {
	return get_direct_space_state();
}

void World2D::_add_viewport(Viewport *p_viewport, const Rect2 &p_rect) {
	// A viewport added twice still reaches the index, which reports it and keeps the first
	// rectangle.
	if (!index->has_viewport(p_viewport)) {
		viewports.insert(p_viewport);
	}
	index->_add_viewport(p_viewport, p_rect);
}

void World2D::_remove_viewport(Viewport *p_viewport) {
	// The index goes first, so the viewport is still in the set while its notifiers get their exit
	// calls.
	index->_remove_viewport(p_viewport);
	viewports.erase(p_viewport);
}

World2D::World2D() {
	if (VisualServer *vs = VisualServer::get_singleton()) {
		canvas = vs->canvas_create();
	}
	ProjectSettings *settings = ProjectSettings::get_singleton();
	if (Physics2DServer *physics = Physics2DServer::get_singleton()) {
		space = physics->space_create();
		physics->space_set_active(space, true);
		if (settings) {
			physics->area_set_param(space, Physics2DServer::AREA_PARAM_GRAVITY,
					settings->define_setting_default("physics/2d/default_gravity", 98));
			physics->area_set_param(space, Physics2DServer::AREA_PARAM_GRAVITY_VECTOR,
					settings->define_setting_default("physics/2d/default_gravity_vector", Vector2(0, 1)));
			const char *const damps[2] = { "physics/2d/default_linear_damp", "physics/2d/default_angular_damp" };
			const Physics2DServer::AreaParameter params[2] = { Physics2DServer::AREA_PARAM_LINEAR_DAMP,
				Physics2DServer::AREA_PARAM_ANGULAR_DAMP };
			// Unlike the 3D world, the two dampings have different defaults: 0.1 for linear and
			// 1.0 for angular.
			const double defaults[2] = { 0.1, 1.0 };
			for (int i = 0; i < 2; i++) {
				physics->area_set_param(space, params[i], settings->define_setting_default(damps[i], defaults[i]));
				settings->set_custom_property_info(damps[i],
						PropertyInfo(Variant::REAL, damps[i], PROPERTY_HINT_RANGE, "-1,100,0.001,or_greater"));
			}
		}
	}
	// Used as it is when there are no project settings. A setting of 0 or less is replaced by 1 in
	// the index constructor.
	int cell_size = 100;
	if (settings) {
		cell_size = int(settings->define_setting_default("world/2d/cell_size", 100));
	}
	index = new_object<NotifierIndex2D>(cell_size);
}

World2D::~World2D() {
	// An invalid RID means the server was missing at construction; the second test covers one that
	// went away since.
	if (canvas.is_valid() && VisualServer::get_singleton()) {
		VisualServer::get_singleton()->free(canvas);
	}
	if (space.is_valid() && Physics2DServer::get_singleton()) {
		Physics2DServer::get_singleton()->free_rid(space);
	}
	// Dropped without telling any notifier or viewport: they outlive the world only
	// when they already left it.
	free_object(index);
}
