#ifndef ZARVO_WORLD_2D_H
#define ZARVO_WORLD_2D_H

// The 2D world the viewports of a canvas share: a canvas in the visual server, a 2D
// physics space, and an index that tells each visibility notifier which of the world's
// viewports see it.
//
// The index buckets notifiers into a uniform grid of square cells so that a viewport only
// looks at the cells its rectangle covers. A cell's coordinate is the truncation toward
// zero of the canvas coordinate divided by the cell size, so cell 0 spans (-s, s) and a
// rectangle covers the cells from its near to its far edge, both included.

#include <atomic>

#include "core/hash_map.h"
#include "core/local_vector.h"
#include "core/map.h"
#include "core/math/rect2.h"
#include "core/resource.h"
#include "core/set.h"
#include "servers/physics_2d_direct_space_state.h"

class Viewport;

// What the index calls on a 2D visibility notifier. Calls come synchronously from inside
// the index's pass, a notifier's removal and a viewport's removal.
class VisibilityNotifier2DBase {
public:
	virtual void _enter_viewport(Viewport *p_viewport) = 0;
	virtual void _exit_viewport(Viewport *p_viewport) = 0;

protected:
	~VisibilityNotifier2DBase() = default;
};

class NotifierIndex2D {
public:
	typedef VisibilityNotifier2DBase Notifier;

	// A cell range, both ends included. Wide enough for the saturated extremes.
	struct CellRange {
		int64_t bx = 0, by = 0, ex = 0, ey = 0;
		// Grid positions covered, 0 for an inverted range.
		uint64_t count() const;
		bool overlaps(const CellRange &p_other) const {
			return bx <= p_other.ex && p_other.bx <= ex && by <= p_other.ey && p_other.by <= ey;
		}
	};

	// A notifier covering more grid positions than this is kept outside the grid and
	// tested against each viewport by its cell range, so one huge rectangle cannot fill
	// memory with cells.
	static const uint64_t MAX_NOTIFIER_CELLS = 65536;
	// Above this many grid steps a viewport walks the existing cells instead of looking
	// each grid position up.
	static const uint64_t WALK_ALL_CELLS_ABOVE = 10000;

	explicit NotifierIndex2D(int p_cell_size);

	int get_cell_size() const { return cell_size; }
	CellRange cell_range(const Rect2 &p_rect) const;
	// Float to cell coordinate: truncation toward zero, saturated at the 32-bit limits,
	// NaN as 0.
	static int32_t to_int(float p_value);
	static uint64_t cell_key(int32_t p_x, int32_t p_y) { return (uint64_t(uint32_t(p_y)) << 32) | uint32_t(p_x); }

	void _notifier_add(Notifier *p_notifier, const Rect2 &p_rect);
	void _notifier_update(Notifier *p_notifier, const Rect2 &p_rect);
	void _notifier_remove(Notifier *p_notifier);
	void _add_viewport(Viewport *p_viewport, const Rect2 &p_rect);
	void _update_viewport(Viewport *p_viewport, const Rect2 &p_rect);
	void _remove_viewport(Viewport *p_viewport);
	void _update_pass();

	// For tests and tools.
	bool is_dirty() const { return dirty; }
	uint64_t get_pass_number() const { return pass_number; }
	int get_cell_count() const { return cells.size(); }
	// How many times p_notifier is counted in cell (p_x, p_y); 0 when not.
	int get_cell_notifier_count(int32_t p_x, int32_t p_y, Notifier *p_notifier) const;
	bool is_in_overflow(Notifier *p_notifier) const { return overflow.has(p_notifier); }
	bool viewport_sees(Viewport *p_viewport, Notifier *p_notifier) const;
	bool has_viewport(Viewport *p_viewport) const { return viewports.has(p_viewport); }
	// The rectangle a registered viewport was last given; empty for another.
	Rect2 get_viewport_rect(Viewport *p_viewport) const;

private:
	// The notifiers counted in one cell, by address, each with how many times it is
	// counted there (2 for a moment while it moves). A sorted array: a cell holds few.
	struct CellEntry {
		Notifier *notifier;
		int32_t count;
	};
	typedef LocalArray<CellEntry> IndexCell;
	struct ViewportEntry {
		Map<Notifier *, uint64_t> notifiers;
		Rect2 rect;
	};

	// By key; the walk over all cells sorts the keys it uses, as moving notifiers look
	// cells up far more often than that walk needs them in order.
	HashMap<uint64_t, IndexCell> cells;
	int32_t cell_size;
	Map<Notifier *, Rect2> notifiers;
	Map<Notifier *, CellRange> overflow;
	Map<Viewport *, ViewportEntry> viewports;
	bool dirty = false;
	uint64_t pass_number = 0;

	void _count_in(Notifier *p_notifier, const Rect2 &p_rect);
	void _count_out(Notifier *p_notifier, const Rect2 &p_rect);
	void _notifier_update_cells(Notifier *p_notifier, const CellRange &p_range, bool p_add);
	void _find_in(ViewportEntry &p_entry, Vector<Notifier *> &r_added);
};

class World2D : public Resource {
	ZARVO_CLASS(World2D, Resource);

	RID canvas;
	RID space;
	NotifierIndex2D *index = nullptr;
	// The viewports registered with the index, for readers that only need the set.
	Set<Viewport *> viewports;
	Physics2DDirectSpaceState default_space_state;
	// A query object that answers in place of the server's (a stand-in a test puts there);
	// null while the server answers.
	std::atomic<Physics2DDirectSpaceState *> state_override{ nullptr };

protected:
	static void register_methods();

public:
	RID get_canvas() const { return canvas; }
	RID get_space() const { return space; }
	// The query object of the world's space, asked of the physics server at each call:
	// a server that runs on a thread of its own hands it out only between its sync and
	// its end of sync, so an answer kept from another moment (the constructor's, a
	// loading thread's) would stay refused. Where the server gives none (no server, or a
	// refusal it has reported) the one that finds nothing stands in.
	Physics2DDirectSpaceState *get_direct_space_state() const;
	// A state set here answers in place of the server's; null goes back to the server's.
	void set_direct_space_state(Physics2DDirectSpaceState *p_state) { state_override = p_state; }
	Object *_get_direct_space_state_bind() const;

	// The index operations of notifiers and viewports.
	void _notifier_add(VisibilityNotifier2DBase *p_notifier, const Rect2 &p_rect) { index->_notifier_add(p_notifier, p_rect); }
	void _notifier_update(VisibilityNotifier2DBase *p_notifier, const Rect2 &p_rect) { index->_notifier_update(p_notifier, p_rect); }
	void _notifier_remove(VisibilityNotifier2DBase *p_notifier) { index->_notifier_remove(p_notifier); }
	void _add_viewport(Viewport *p_viewport, const Rect2 &p_rect);
	void _update_viewport(Viewport *p_viewport, const Rect2 &p_rect) { index->_update_viewport(p_viewport, p_rect); }
	void _remove_viewport(Viewport *p_viewport);
	void _update_pass() { index->_update_pass(); }

	// The viewports that use the world while they are in a tree, by address.
	const Set<Viewport *> &get_viewports() const { return viewports; }
	const NotifierIndex2D &get_index() const { return *index; }

	World2D();
	~World2D() override;
};

#endif // ZARVO_WORLD_2D_H
