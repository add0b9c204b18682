/*
 * Holds a sparse grid of tiles and builds from it the canvas items, collision shapes, navigation
 * polygons and light occluders that make the tiles visible and solid. tile_map is the lasting
 * record of cells; quadrants group neighbouring cells, own the server objects and can be thrown
 * away and rebuilt from it. set_cell changes the record and marks a quadrant dirty, and
 * update_dirty_quadrants, usually deferred, rebuilds the marked ones. Settings that affect the
 * output clear the quadrants and recreate them, while a move of the node only repositions what
 * exists. Cell positions are limited to 16 bits, and bitmask updates choose subtiles from
 * neighbouring cells.
 */
#include "scene/2d/tile_map.h"

#include "core/class_db.h"
#include "core/math/saturating_int.h"
#include "scene/2d/area_2d.h"
#include "scene/2d/collision_object_2d.h"
#include "scene/2d/light_occluder_2d.h"
#include "scene/2d/navigation_2d.h"
#include "scene/resources/convex_polygon_shape_2d.h"
#include "scene/resources/world_2d.h"
#include "scene/scene_string_names.h"
#include "servers/physics_2d_server.h"
#include "servers/visual_server.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>
#include <vector>

// Binary search for the first key not below p_key, then an insert there. Putting 7 into 2, 5, 9
// narrows to index 2, between 5 and 9. The order matters because update_dirty_quadrants draws
// cells in it and merges neighbours in it. A key already present would be added twice, so callers
// insert only new ones.
static void insert_sorted(Vector<TileMap::CellKey> &r_cells, const TileMap::CellKey &p_key) {
	int lo = 0;
	int hi = r_cells.size();
	while (lo < hi) {
		const int mid = (lo + hi) / 2;
		if (r_cells[mid] < p_key) {
			lo = mid + 1;
		} else {
			hi = mid;
		}
	}
	r_cells.insert(lo, p_key);
}

// A subtile coordinate as the cell stores it, in 16 bits: a float that int cannot hold
// (or not a number) saturates before it is cut, as converting it has no defined result.
static int16_t stored_autotile_coord(real_t p_value) {
	return int16_t(saturating_int32(p_value));
}

// Division that rounds down on both sides of zero, as plain integer division would put cells -15
// to 15 into one quadrant. With a size of 16, cell 15 gives 0, 16 gives 1, -1 gives (-1 - 15) / 16
// = -1, -16 still gives -1 and -17 gives -2.
TileMap::CellKey TileMap::quadrant_key_of(const CellKey &p_cell) const {
	const int q = effective_quadrant_size();
	auto floor_div = [q](int p_v) { return p_v > 0 ? p_v / q : (p_v - (q - 1)) / q; };
	return CellKey(floor_div(p_cell.x), floor_div(p_cell.y));
}

// Where the cells of a quadrant are drawn from, relative to the cell positions: isometric
// cells reach half a cell to the left of their position, custom ones as far as their axes.
Vector2 TileMap::cell_draw_offset() const {
	switch (mode) {
		case MODE_ISOMETRIC:
			return Vector2(real_t(-cell_size[0] * 0.5), 0);
		case MODE_CUSTOM: {
			const Vector2 a = custom_transform.elements[0];
			const Vector2 b = custom_transform.elements[1];
			// The smallest x and y reached by either axis, or 0 when neither goes negative. Axes
			// (32, 16) and (-32, 16) give (-32, 0).
			return Vector2(MIN(real_t(0), MIN(a.x, b.x)), MIN(real_t(0), MIN(a.y, b.y)));
		}
		default:
			return Vector2();
	}
}

// Makes the quadrant and its physics side, but no visuals or shapes: those come from
// update_dirty_quadrants once the quadrant is marked dirty. The caller adds the cells and does the
// marking.
Map<TileMap::CellKey, TileMap::QuadrantData>::Element *TileMap::create_quadrant(const CellKey &p_qk) {
	QuadrantData q;
	q.key = p_qk;
	// Held in 64 bits because a quadrant index times a large quadrant size can exceed an int.
	const int64_t s = effective_quadrant_size();
	q.pos = map_to_world(Vector2(real_t(p_qk.x * s), real_t(p_qk.y * s))) + cell_draw_offset();
	// The tile origin moves the quadrant's own origin. update_dirty_quadrants subtracts q.pos from
	// each cell position again, so this shift by itself does not move the tiles; it changes the
	// point the canvas items are placed at.
	if (tile_origin == TILE_ORIGIN_CENTER) {
		q.pos += Vector2(real_t(cell_size[0] / 2), real_t(cell_size[1] / 2));
	} else if (tile_origin == TILE_ORIGIN_BOTTOM_LEFT) {
		q.pos.y += real_t(cell_size[1]);
	}
	Transform2D xform;
	xform.set_origin(q.pos);

	if (!use_parent) {
		// A map made where no 2D physics runs (a tool that only reads or writes maps) has
		// no bodies.
		if (Physics2DServer *ps = Physics2DServer::get_singleton()) {
			q.body = ps->body_create();
			ps->body_set_mode(q.body, use_kinematic ? Physics2DServer::BODY_MODE_KINEMATIC : Physics2DServer::BODY_MODE_STATIC);
			ps->body_attach_object_instance_id(q.body, get_instance_id());
			ps->body_set_collision_layer(q.body, collision_layer);
			ps->body_set_collision_mask(q.body, collision_mask);
			ps->body_set_param(q.body, Physics2DServer::BODY_PARAM_FRICTION, friction);
			ps->body_set_param(q.body, Physics2DServer::BODY_PARAM_BOUNCE, bounce);
			// Outside the tree there is no global transform or world to use. The body then gets
			// only its local place, and entering the tree rebuilds the quadrant with both.
			if (is_inside_tree()) {
				xform = get_global_transform() * xform;
				Ref<World2D> world = get_world_2d();
				ps->body_set_space(q.body, world.is_valid() ? world->get_space() : RID());
			}
			ps->body_set_state(q.body, Physics2DServer::BODY_STATE_TRANSFORM, xform);
		}
	} else if (parent_collision_object) {
		// With use_parent the shapes go into the parent's collision object under an owner made for
		// this quadrant, so they can be cleared and removed together without touching the parent's
		// other shapes.
		q.shape_owner_id = parent_collision_object->create_shape_owner(this);
	}
	// Draw indices follow the map's order, and a new quadrant can land anywhere in it.
	quadrant_order_dirty = true;
	return quadrant_map.insert(p_qk, q);
}

// The quadrant's navigation polygons leave the navigation node and its occluders are
// freed; the quadrant keeps its items and body.
void TileMap::_free_navigation_and_occluders(QuadrantData &q) {
	// Polygon ids belong to the navigation node, so they can be given back only while that node is
	// known.
	if (navigation_node) {
		for (Map<CellKey, NavPolygonEntry>::Element *E = q.navpoly_ids.front(); E; E = E->next()) {
			navigation_node->navpoly_remove(E->value().id);
		}
		q.navpoly_ids.clear();
	}
	VisualServer *vs = VisualServer::get_singleton();
	for (Map<CellKey, OccluderEntry>::Element *E = q.occluder_instances.front(); E; E = E->next()) {
		vs->free(E->value().id);
	}
	q.occluder_instances.clear();
}

// Releases what the quadrant holds on the servers and then removes it from the map; the cells in
// tile_map stay. The branch on use_parent must match the one create_quadrant took, which is why
// the setting is changed only after the quadrants are cleared.
void TileMap::erase_quadrant(Map<CellKey, QuadrantData>::Element *p_q) {
	QuadrantData &q = p_q->value();
	if (!use_parent) {
		if (q.body.is_valid()) {
			Physics2DServer::get_singleton()->free_rid(q.body);
		}
	} else if (parent_collision_object && q.shape_owner_id != NO_SHAPE_OWNER) {
		parent_collision_object->remove_shape_owner(q.shape_owner_id);
	}
	VisualServer *vs = VisualServer::get_singleton();
	for (List<RID>::Element *E = q.canvas_items.front(); E; E = E->next()) {
		vs->free(E->get());
	}
	q.canvas_items.clear();
	// The dirty list links through the quadrant itself, so the link has to be undone before the
	// map erases the element, or the list would lead into freed memory.
	if (q.dirty_list.in_list()) {
		dirty_quadrant_list.remove(&q.dirty_list);
	}
	_free_navigation_and_occluders(q);
	quadrant_map.erase(p_q);
}

// Empties the quadrant map but not tile_map, so _recreate_quadrants can build everything again
// from the cells.
void TileMap::clear_quadrants() {
	while (quadrant_map.size()) {
		erase_quadrant(quadrant_map.front());
	}
}

void TileMap::mark_quadrant_dirty(Map<CellKey, QuadrantData>::Element *p_q, bool p_update) {
	QuadrantData &q = p_q->value();
	if (!q.dirty_list.in_list()) {
		dirty_quadrant_list.add(&q.dirty_list);
	}
	// One queued update handles the whole dirty list, so further marks only add to the list.
	if (pending_update) {
		return;
	}
	pending_update = true;
	if (!is_inside_tree()) {
		return;
	}
	// _recreate_quadrants passes false, because it runs the update itself right after marking.
	if (p_update) {
		call_deferred("update_dirty_quadrants");
	}
}

void TileMap::set_cell(int p_x, int p_y, int p_tile, bool p_flip_x, bool p_flip_y, bool p_transpose,
		const Vector2 &p_autotile_coord) {
	// Positions and ids that the packed key and record cannot hold are refused rather than
	// wrapped onto some other cell or tile.
	ERR_FAIL_COND(p_x != int16_t(p_x) || p_y != int16_t(p_y));
	// Ids must fit a signed 24-bit field, -8388608 to 8388607. The position test above works
	// alike: 70000 cut to 16 bits is 4464, so it is refused instead of landing on that cell.
	ERR_FAIL_COND(p_tile < -(1 << 23) || p_tile >= (1 << 23));
	const CellKey pk(p_x, p_y);
	const CellKey qk = quadrant_key_of(pk);
	// Erasing. The cell leaves both the record and its quadrant's list, and a quadrant left
	// without cells is removed at once, so no empty bodies or items remain. Erasing a place that
	// holds nothing changes nothing.
	if (p_tile == INVALID_CELL) {
		Map<CellKey, CellData>::Element *E = tile_map.find(pk);
		if (!E) {
			return;
		}
		Map<CellKey, QuadrantData>::Element *Q = quadrant_map.find(qk);
		tile_map.erase(E);
		ERR_FAIL_COND(!Q);
		QuadrantData &q = Q->value();
		q.cells.erase(pk);
		if (q.cells.size() == 0) {
			erase_quadrant(Q);
		} else {
			mark_quadrant_dirty(Q);
		}
		used_size_cache_dirty = true;
		return;
	}

	const int16_t ax = stored_autotile_coord(p_autotile_coord.x);
	const int16_t ay = stored_autotile_coord(p_autotile_coord.y);
	// One walk finds the cell or makes it.
	bool made = false;
	Map<CellKey, CellData>::Element *E = tile_map.find_or_insert(pk, CellData(), made);
	Map<CellKey, QuadrantData>::Element *Q = quadrant_map.find(qk);
	if (made) {
		// Each recorded cell must be listed in the quadrant its position falls in; the first cell
		// there brings the quadrant into being.
		if (!Q) {
			Q = create_quadrant(qk);
		}
		insert_sorted(Q->value().cells, pk);
	} else {
		ERR_FAIL_COND(!Q);
		const CellData &c = E->value();
		// Writing what is already stored ends here, which spares a rebuild of the whole quadrant.
		// The coordinates are compared in their stored 16-bit form, as that is what would be
		// written.
		if (c.id == p_tile && c.flip_h == p_flip_x && c.flip_v == p_flip_y && c.transpose == p_transpose &&
				c.autotile_coord_x == ax && c.autotile_coord_y == ay) {
			return;
		}
	}
	CellData &c = E->value();
	c.id = p_tile;
	c.flip_h = p_flip_x;
	c.flip_v = p_flip_y;
	c.transpose = p_transpose;
	c.autotile_coord_x = ax;
	c.autotile_coord_y = ay;
	mark_quadrant_dirty(Q);
	used_size_cache_dirty = true;
}

// Whether a float coordinate converts to int: one that int cannot hold (or not a number)
// has no conversion at all.
static bool is_int_coordinate(real_t p_value) {
	return p_value > -2147483648.0f && p_value < 2147483648.0f;
}

// A float position as a cell coordinate; one that int cannot hold becomes one that
// set_cell refuses.
static int cell_coordinate(real_t p_value) {
	return is_int_coordinate(p_value) ? int(p_value) : INT_MAX;
}

void TileMap::set_cellv(const Vector2 &p_pos, int p_tile, bool p_flip_x, bool p_flip_y, bool p_transpose) {
	// Fractions are cut toward zero, so (2.7, -0.5) addresses cell (2, 0). world_to_map is the
	// call that rounds down.
	set_cell(cell_coordinate(p_pos.x), cell_coordinate(p_pos.y), p_tile, p_flip_x, p_flip_y, p_transpose);
}

void TileMap::_set_celld(const Vector2 &p_pos, const Dictionary &p_data) {
	// Read with defaults: indexing the caller's dictionary would add the missing keys to it.
	const Variant id = p_data.get("id", Variant(int(INVALID_CELL)));
	const Variant flip_h = p_data.get("flip_h", false);
	const Variant flip_v = p_data.get("flip_y", false);
	const Variant transpose = p_data.get("transpose", false);
	const Variant coord = p_data.get("auto_coord", Vector2());
	const Variant x = real_t(p_pos.x);
	const Variant y = real_t(p_pos.y);
	const Variant *args[7] = { &x, &y, &id, &flip_h, &flip_v, &transpose, &coord };
	Variant::CallError ce;
	// set_cell is reached by its bound name, with the values passed as Variants, rather than by a
	// direct C++ call.
	call("set_cell", args, 7, ce);
}

int TileMap::get_cell(int p_x, int p_y) const {
	const Map<CellKey, CellData>::Element *E = tile_map.find(CellKey(p_x, p_y));
	return E ? E->value().id : int(INVALID_CELL);
}

int TileMap::get_cellv(const Vector2 &p_pos) const {
	// A position outside the int range is answered as an empty cell before any conversion is
	// tried.
	if (!is_int_coordinate(p_pos.x) || !is_int_coordinate(p_pos.y)) {
		return INVALID_CELL;
	}
	return get_cell(int(p_pos.x), int(p_pos.y));
}

bool TileMap::is_cell_x_flipped(int p_x, int p_y) const {
	const Map<CellKey, CellData>::Element *E = tile_map.find(CellKey(p_x, p_y));
	return E && E->value().flip_h;
}

bool TileMap::is_cell_y_flipped(int p_x, int p_y) const {
	const Map<CellKey, CellData>::Element *E = tile_map.find(CellKey(p_x, p_y));
	return E && E->value().flip_v;
}

bool TileMap::is_cell_transposed(int p_x, int p_y) const {
	const Map<CellKey, CellData>::Element *E = tile_map.find(CellKey(p_x, p_y));
	return E && E->value().transpose;
}

Vector2 TileMap::get_cell_autotile_coord(int p_x, int p_y) const {
	const Map<CellKey, CellData>::Element *E = tile_map.find(CellKey(p_x, p_y));
	return E ? Vector2(E->value().autotile_coord_x, E->value().autotile_coord_y) : Vector2();
}

void TileMap::fix_invalid_tiles() {
	ERR_FAIL_COND(tile_set.is_null());
	// The walk goes over a copy because set_cell erases from tile_map, which would remove the
	// element being visited.
	Map<CellKey, CellData> copy = tile_map;
	for (const Map<CellKey, CellData>::Element *E = copy.front(); E; E = E->next()) {
		const int id = get_cell(E->key().x, E->key().y);
		if (!tile_set->has_tile(id)) {
			set_cell(E->key().x, E->key().y, INVALID_CELL);
		}
	}
}

void TileMap::clear() {
	clear_quadrants();
	tile_map.clear();
	used_size_cache_dirty = true;
}

Array TileMap::get_used_cells() const {
	Array a;
	for (const Map<CellKey, CellData>::Element *E = tile_map.front(); E; E = E->next()) {
		a.push_back(Vector2(E->key().x, E->key().y));
	}
	return a;
}

Array TileMap::get_used_cells_by_id(int p_id) const {
	Array a;
	for (const Map<CellKey, CellData>::Element *E = tile_map.front(); E; E = E->next()) {
		if (E->value().id == p_id) {
			a.push_back(Vector2(E->key().x, E->key().y));
		}
	}
	return a;
}

Rect2 TileMap::get_used_rect() {
	// Every change to the set of cells raises the flag, so repeated calls between edits return the
	// cached rectangle.
	if (!used_size_cache_dirty) {
		return used_size_cache;
	}
	if (tile_map.size() == 0) {
		used_size_cache = Rect2();
	} else {
		const CellKey first = tile_map.front()->key();
		used_size_cache = Rect2(first.x, first.y, 0, 0);
		for (const Map<CellKey, CellData>::Element *E = tile_map.front(); E; E = E->next()) {
			used_size_cache.expand_to(Vector2(E->key().x, E->key().y));
		}
		// The expansion covers cell positions only, so the last column and row are added here.
		// Cells (2, 3) and (4, 3) span a size of (2, 0), which becomes (3, 1).
		used_size_cache.size += Vector2(1, 1);
	}
	used_size_cache_dirty = false;
	return used_size_cache;
}

// ---- Coordinates ----

Transform2D TileMap::compute_cell_transform() const {
	Transform2D xform;
	const real_t w = real_t(cell_size[0]);
	const real_t h = real_t(cell_size[1]);
	switch (mode) {
		case MODE_SQUARE:
			xform.elements[0] = Vector2(w, 0);
			xform.elements[1] = Vector2(0, h);
			break;
		case MODE_ISOMETRIC:
			xform.elements[0] = Vector2(w * 0.5f, h * 0.5f);
			xform.elements[1] = Vector2(-w * 0.5f, h * 0.5f);
			break;
		case MODE_CUSTOM:
			xform = custom_transform;
			break;
	}
	return xform;
}

static bool is_odd(int p_v) {
	return (std::abs(p_v) & 1) != 0;
}

// Returns the local position of a cell: origin plus x and y steps along the axes, after cutting
// the input to whole cells. The half offset then shifts every second row or column by half a step.
// With 64x64 square cells and HALF_OFFSET_X, cell (2, 1) lies at (128 + 32, 64). p_ignore_ofs
// leaves that shift out.
Vector2 TileMap::map_to_world(const Vector2 &p_pos, bool p_ignore_ofs) const {
	const Transform2D xf = compute_cell_transform();
	const int xi = cell_coordinate(p_pos.x);
	const int yi = cell_coordinate(p_pos.y);
	Vector2 r = xf.elements[2] + xf.elements[0] * real_t(xi) + xf.elements[1] * real_t(yi);
	if (!p_ignore_ofs) {
		switch (half_offset) {
			case HALF_OFFSET_X:
				if (is_odd(yi)) {
					r += xf.elements[0] * 0.5f;
				}
				break;
			case HALF_OFFSET_NEGATIVE_X:
				if (is_odd(yi)) {
					r += xf.elements[0] * -0.5f;
				}
				break;
			case HALF_OFFSET_Y:
				if (is_odd(xi)) {
					r += xf.elements[1] * 0.5f;
				}
				break;
			case HALF_OFFSET_NEGATIVE_Y:
				if (is_odd(xi)) {
					r += xf.elements[1] * -0.5f;
				}
				break;
			default:
				break;
		}
	}
	return r;
}

// Reverses map_to_world: the inverse of the cell transform yields fractional grid coordinates, the
// half offset is taken back, and rounding down names the cell.
Vector2 TileMap::world_to_map(const Vector2 &p_pos) const {
	const Transform2D xf = compute_cell_transform();
	// The 2x2 part is inverted through its determinant, and the origin is then carried through
	// that inverse with its sign changed.
	const real_t det = xf.elements[0].x * xf.elements[1].y - xf.elements[0].y * xf.elements[1].x;
	const real_t idet = 1.0f / det;
	Transform2D inv;
	inv.elements[0] = Vector2(xf.elements[1].y * idet, -xf.elements[0].y * idet);
	inv.elements[1] = Vector2(-xf.elements[1].x * idet, xf.elements[0].x * idet);
	const Vector2 o = -xf.elements[2];
	inv.elements[2] = Vector2(inv.elements[0].x * o.x + inv.elements[1].x * o.y,
			inv.elements[0].y * o.x + inv.elements[1].y * o.y);
	Vector2 r(inv.elements[0].x * p_pos.x + inv.elements[1].x * p_pos.y + inv.elements[2].x,
			inv.elements[0].y * p_pos.x + inv.elements[1].y * p_pos.y + inv.elements[2].y);
	// A small nudge in grid units, so that a position exactly on a cell's corner that came out as
	// 2.99999 through rounding is still counted as 3.
	r += Vector2(0.00005f, 0.00005f);
	// Oddness is tested on the float itself, which also works for values too large for an int.
	auto odd_floor = [](real_t p_v) {
		const real_t f = std::floor(p_v);
		return std::fmod(std::fabs(f), 2.0f) == 1.0f;
	};
	switch (half_offset) {
		case HALF_OFFSET_X:
			// Whether a row was shifted depends on its own number, so y is examined first and x
			// corrected after. With 64x64 cells, (160, 64) becomes (2.5, 1); row 1 is odd, x drops
			// to 2 and the cell is (2, 1).
			if (odd_floor(r.y)) {
				r.x -= 0.5f;
			}
			break;
		case HALF_OFFSET_NEGATIVE_X:
			if (odd_floor(r.y)) {
				r.x += 0.5f;
			}
			break;
		case HALF_OFFSET_Y:
			if (odd_floor(r.x)) {
				r.y -= 0.5f;
			}
			break;
		case HALF_OFFSET_NEGATIVE_Y:
			if (odd_floor(r.x)) {
				r.y += 0.5f;
			}
			break;
		default:
			break;
	}
	return Vector2(std::floor(r.x), std::floor(r.y));
}

// Applies a cell's transpose and flips to the transform of a shape, navigation polygon or
// occluder, so that it follows the picture. p_offset is the thing's place within the tile and
// p_size the unflipped tile size. Transpose comes first and the flips work on its swapped values;
// another order would give a different orientation for cells that use both.
void TileMap::adjust_cell_transform(Transform2D &r_xform, const CellData &p_cell, const Vector2 &p_offset,
		const Size2 &p_size) const {
	Size2 s = p_size;
	Vector2 offset = p_offset;
	// The older placement rules apply only when textures are not centred. update_dirty_quadrants
	// makes the same choice for the texture, and the two have to agree.
	const bool compat = compatibility_mode && !centered_textures;
	if (compat) {
		if (tile_origin == TILE_ORIGIN_BOTTOM_LEFT) {
			offset.y += cell_size[1];
		} else if (tile_origin == TILE_ORIGIN_CENTER) {
			offset.x += cell_size[0] / 2;
			offset.y += cell_size[1] / 2;
		}
		// Tiles that are not square get the difference of their sides added for certain flag
		// combinations, the same ones the texture code tests. A 16x32 tile with only flip_v set
		// moves by 16 in y.
		if (s.y > s.x) {
			if ((p_cell.flip_h && (p_cell.flip_v || p_cell.transpose)) || (p_cell.flip_v && !p_cell.transpose)) {
				offset.y += s.y - s.x;
			}
		} else if (s.x > s.y) {
			if ((p_cell.flip_v && (p_cell.flip_h || p_cell.transpose)) || (p_cell.flip_h && !p_cell.transpose)) {
				offset.x += s.x - s.y;
			}
		}
	}
	if (p_cell.transpose) {
		// Swapping x and y in both axes and in the offset mirrors across the diagonal. The size is
		// swapped as well, because the flips below measure from the turned tile's far edge.
		std::swap(r_xform.elements[0].x, r_xform.elements[0].y);
		std::swap(r_xform.elements[1].x, r_xform.elements[1].y);
		std::swap(offset.x, offset.y);
		std::swap(s.x, s.y);
	}
	if (p_cell.flip_h) {
		r_xform.elements[0].x = -r_xform.elements[0].x;
		r_xform.elements[1].x = -r_xform.elements[1].x;
		if (!compat || tile_origin == TILE_ORIGIN_TOP_LEFT || tile_origin == TILE_ORIGIN_BOTTOM_LEFT) {
			// Mirroring inside the tile: a shape 4 from the left edge of a 16 wide tile ends up at
			// 12.
			offset.x = s.x - offset.x;
		} else if (tile_origin == TILE_ORIGIN_CENTER) {
			offset.x = s.x - offset.x * 0.5f;
		}
	}
	if (p_cell.flip_v) {
		r_xform.elements[0].y = -r_xform.elements[0].y;
		r_xform.elements[1].y = -r_xform.elements[1].y;
		if (!compat || tile_origin == TILE_ORIGIN_TOP_LEFT) {
			offset.y = s.y - offset.y;
		} else if (tile_origin == TILE_ORIGIN_BOTTOM_LEFT || tile_origin == TILE_ORIGIN_CENTER) {
			offset.y += s.y;
		}
	}
	// Added after the flips, so that the centring itself is not mirrored. It uses the size as
	// swapped by the transpose.
	if (centered_textures) {
		offset.x += real_t(cell_size[0] / 2 - int(s.x * 0.5f));
		offset.y += real_t(cell_size[1] / 2 - int(s.y * 0.5f));
	}
	r_xform.elements[2] += offset;
}

// ---- Stored form ----

PoolIntArray TileMap::_get_tile_data() const {
	PoolIntArray data;
	data.resize(tile_map.size() * 3);
	PoolIntArray::Write w = data.write();
	int idx = 0;
	for (const Map<CellKey, CellData>::Element *E = tile_map.front(); E; E = E->next()) {
		const CellData &c = E->value();
		// Going through uint16_t keeps a negative x from spilling its sign bits over y. Cell (-1,
		// 2) is stored as 0x0002FFFF.
		w[idx++] = int32_t(uint32_t(uint16_t(E->key().x)) | (uint32_t(uint16_t(E->key().y)) << 16));
		// Only 29 bits carry the id: a negative id must not set the flag bits.
		uint32_t word = uint32_t(c.id) & 0x1FFFFFFFu;
		// The three top bits hold the orientation, so id 5 with flip_h is stored as 0x20000005.
		word |= c.flip_h ? (1u << 29) : 0u;
		word |= c.flip_v ? (1u << 30) : 0u;
		word |= c.transpose ? (1u << 31) : 0u;
		w[idx++] = int32_t(word);
		w[idx++] = int32_t(uint32_t(uint16_t(c.autotile_coord_x)) | (uint32_t(uint16_t(c.autotile_coord_y)) << 16));
	}
	return data;
}

// Replaces the whole map with the stored records. The record length follows from format, so that
// property has to be set before the data arrives.
void TileMap::_set_tile_data(const PoolIntArray &p_data) {
	ERR_FAIL_COND(format > FORMAT_2);
	// Records in the earlier format have no subtile coordinate; their cells get (0, 0).
	const int entry = format == FORMAT_2 ? 3 : 2;
	clear_quadrants();
	tile_map.clear();
	used_size_cache_dirty = true;

	// Only whole records are counted: 7 ints in the three-int format make 2 records, which are
	// loaded before the leftover int is reported at the end.
	const int count = p_data.size() / entry;
	PoolIntArray::Read r = p_data.read();
	for (int i = 0; i < count; i++) {
		const uint32_t pos = uint32_t(r[i * entry]);
		const uint32_t v = uint32_t(r[i * entry + 1]);
		Vector2 coord;
		if (entry == 3) {
			const uint32_t a = uint32_t(r[i * entry + 2]);
			coord = Vector2(int16_t(a & 0xFFFF), int16_t(a >> 16));
		}
		// Bits 0-28 hold the id; a negative id was written with its sign bits masked off,
		// so the 29-bit field is sign-extended back.
		int32_t id = int32_t(v << 3) >> 3;
		if (id < -(1 << 23) || id >= (1 << 23)) {
			// A larger field has no cell record to go to.
			ERR_CONTINUE(id < -(1 << 23) || id >= (1 << 23));
		}
		set_cell(int16_t(pos & 0xFFFF), int16_t(pos >> 16), id, (v >> 29) & 1, (v >> 30) & 1, (v >> 31) & 1, coord);
	}
	// Records come whole: a partial tail is dropped, and said so.
	ERR_FAIL_COND(p_data.size() % entry != 0);
}

// Returning true means the property was recognised, even where its value is refused; false passes
// the name on as unknown here.
bool TileMap::_set(const StringName &p_name, const Variant &p_value) {
	if (p_name == "format") {
		if (p_value.get_type() == Variant::INT) {
			const int64_t f = p_value;
			// A version this reader does not know would only be refused at "tile_data".
			ERR_FAIL_COND_V(f < FORMAT_1 || f > FORMAT_2, true);
			format = int(f);
			return true;
		}
	} else if (p_name == "tile_data") {
		if (p_value.is_array()) {
			_set_tile_data(p_value);
			return true;
		}
	}
	return false;
}

bool TileMap::_get(const StringName &p_name, Variant &r_ret) const {
	if (p_name == "format") {
		// Reported as a constant, since _get_tile_data writes three-int records whichever format
		// was loaded.
		r_ret = FORMAT_2;
		return true;
	} else if (p_name == "tile_data") {
		r_ret = _get_tile_data();
		return true;
	}
	return false;
}

void TileMap::_get_property_list(List<PropertyInfo> *p_list) const {
	const uint32_t usage = PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL;
	// Listed ahead of tile_data, because the reader needs the format to split the data into
	// records.
	p_list->push_back(PropertyInfo(Variant::INT, "format", PROPERTY_HINT_NONE, "", usage));
	p_list->push_back(PropertyInfo(Variant::OBJECT, "tile_data", PROPERTY_HINT_NONE, "", usage));
}

// ---- Quadrants ----

void TileMap::_recreate_quadrants() {
	clear_quadrants();
	for (const Map<CellKey, CellData>::Element *E = tile_map.front(); E; E = E->next()) {
		const CellKey qk = quadrant_key_of(E->key());
		Map<CellKey, QuadrantData>::Element *Q = quadrant_map.find(qk);
		if (!Q) {
			Q = create_quadrant(qk);
		}
		insert_sorted(Q->value().cells, E->key());
		mark_quadrant_dirty(Q, false);
	}
	update_dirty_quadrants();
}

// Adds one shape to the quadrant's own body or, with use_parent, to the parent's collision object.
// r_shape_index is the position among this quadrant's shapes; it starts at 0 after the shapes are
// cleared and must grow by one per call to keep matching what was added.
void TileMap::add_cell_shape(int &r_shape_index, QuadrantData &p_q, const Ref<Shape2D> &p_shape,
		const TileSet::ShapeData &p_data, const Transform2D &p_xform, const Vector2 &p_metadata) {
	Physics2DServer *ps = Physics2DServer::get_singleton();
	if (!use_parent) {
		if (p_q.body.is_valid()) {
			ps->body_add_shape(p_q.body, p_shape->get_rid(), p_xform);
			ps->body_set_shape_metadata(p_q.body, r_shape_index, p_metadata);
			ps->body_set_shape_as_one_way_collision(p_q.body, r_shape_index, p_data.one_way_collision,
					p_data.one_way_collision_margin);
		}
	} else if (parent_collision_object && p_q.shape_owner_id != NO_SHAPE_OWNER) {
		Transform2D xform = p_xform;
		// The quadrant's own body already stands at q.pos, but the parent knows nothing of
		// quadrants. The position is therefore added to the shape, and the map's local transform
		// is applied on top to reach the parent's space.
		xform.set_origin(xform.get_origin() + p_q.pos);
		parent_collision_object->shape_owner_add_shape(p_q.shape_owner_id, p_shape);
		// The parent may hold shapes from other owners, so the index within this owner has to be
		// translated to the index in the whole object.
		const int real_index = parent_collision_object->shape_owner_get_shape_index(p_q.shape_owner_id, r_shape_index);
		const RID rid = parent_collision_object->get_rid();
		// Areas receive just the transform; the cell metadata and one-way settings are given to
		// bodies only.
		if (Object::cast_to<Area2D>(parent_collision_object)) {
			ps->area_set_shape_transform(rid, real_index, get_transform() * xform);
		} else {
			ps->body_set_shape_transform(rid, real_index, get_transform() * xform);
			ps->body_set_shape_metadata(rid, real_index, p_metadata);
			ps->body_set_shape_as_one_way_collision(rid, real_index, p_data.one_way_collision,
					p_data.one_way_collision_margin);
		}
	}
	r_shape_index++;
}

// Rebuilds each dirty quadrant from nothing: the old items, shapes, polygons and occluders go
// first, then its cells are walked in key order and contribute theirs. It does nothing unless an
// update is pending, so a deferred call that arrives after a direct one is harmless.
void TileMap::update_dirty_quadrants() {
	if (!pending_update) {
		return;
	}
	if (!is_inside_tree() || tile_set.is_null()) {
		// Outside the tree or without a tile set nothing can be built. The flag is lowered so that
		// a later change can schedule again, while the quadrants remain in the dirty list.
		pending_update = false;
		return;
	}
	VisualServer *vs = VisualServer::get_singleton();
	Physics2DServer *ps = Physics2DServer::get_singleton();
	const Vector2 draw_offset = cell_draw_offset();
	const Transform2D nav_rel = navigation_node ? get_relative_transform_to_parent(navigation_node) : Transform2D();
	const int cell_w = cell_size[0];
	const int cell_h = cell_size[1];
	const bool compat = compatibility_mode && !centered_textures;

	while (!dirty_quadrant_list.empty()) {
		QuadrantData &q = *dirty_quadrant_list.first()->self();

		for (List<RID>::Element *E = q.canvas_items.front(); E; E = E->next()) {
			vs->free(E->get());
		}
		q.canvas_items.clear();
		if (!use_parent) {
			if (q.body.is_valid()) {
				ps->body_clear_shapes(q.body);
			}
		} else if (parent_collision_object && q.shape_owner_id != NO_SHAPE_OWNER) {
			parent_collision_object->shape_owner_clear_shapes(q.shape_owner_id);
		}
		int shape_index = 0;
		_free_navigation_and_occluders(q);

		RID prev_canvas_item;
		Ref<ShaderMaterial> prev_material;
		int prev_z = 0;

		for (int i = 0; i < q.cells.size(); i++) {
			const CellKey k = q.cells[i];
			const Map<CellKey, CellData>::Element *C = tile_map.find(k);
			// Cells without a record, with an id the tile set lacks, or with a tile that has no
			// texture are passed over completely, so they add no shapes, navigation or occluders
			// either.
			if (!C) {
				continue;
			}
			const CellData &c = C->value();
			const int id = c.id;
			if (!tile_set->has_tile(id)) {
				continue;
			}
			const Ref<Texture> tex = tile_set->tile_get_texture(id);
			Vector2 tile_ofs = tile_set->tile_get_texture_offset(id);
			// The cell's position relative to the quadrant origin. q.pos already contains the draw
			// offset, so it is added back here. Canvas items and bodies stand at q.pos, whereas
			// navigation and occluders add q.pos themselves.
			const Vector2 offset = map_to_world(Vector2(k.x, k.y)) - q.pos + draw_offset;
			if (tex.is_null()) {
				continue;
			}
			const TileSet::TileMode tile_mode = tile_set->tile_get_tile_mode(id);
			const bool subtiled = tile_mode == TileSet::AUTO_TILE || tile_mode == TileSet::ATLAS_TILE;
			const Vector2 subtile(c.autotile_coord_x, c.autotile_coord_y);
			const Ref<ShaderMaterial> mat = tile_set->tile_get_material(id);
			int z = tile_set->tile_get_z_index(id);
			if (subtiled) {
				z += tile_set->autotile_get_z_index(id, subtile);
			}

			// Cells that follow each other with the same material and z share one item.
			RID canvas_item;
			if (prev_canvas_item.is_valid() && mat == prev_material && z == prev_z) {
				canvas_item = prev_canvas_item;
			} else {
				canvas_item = vs->canvas_item_create();
				if (mat.is_valid()) {
					vs->canvas_item_set_material(canvas_item, mat->get_rid());
				}
				vs->canvas_item_set_parent(canvas_item, get_canvas_item());
				// The items are children of the map's own canvas item, so they take the map's
				// material from it when it has one or itself uses its parent's.
				vs->canvas_item_set_use_parent_material(canvas_item, get_use_parent_material() || get_material().is_valid());
				Transform2D xform;
				xform.set_origin(q.pos);
				vs->canvas_item_set_transform(canvas_item, xform);
				vs->canvas_item_set_light_mask(canvas_item, get_light_mask());
				vs->canvas_item_set_z_index(canvas_item, z);
				q.canvas_items.push_back(canvas_item);
				prev_canvas_item = canvas_item;
				prev_material = mat;
			}

			Rect2 r = tile_set->tile_get_region(id);
			if (subtiled) {
				const int spacing = tile_set->autotile_get_spacing(id);
				r.size = tile_set->autotile_get_size(id);
				// Subtiles are laid out from the region's corner with the spacing between them. A
				// size of 16 with spacing 1 puts subtile (2, 1) at an extra (34, 17).
				r.position += (r.size + Vector2(spacing, spacing)) * subtile;
			}
			// An empty region stands for the entire texture, and its size then serves as the tile
			// size.
			const bool whole_texture = r == Rect2();
			const Size2 s = whole_texture ? tex->get_size() : r.size;
			Rect2 rect;
			// The corner is rounded down to whole units, and the shapes, polygons and occluders
			// below start from the same rounded position to stay aligned with the picture. They
			// use s, without fp_adjust.
			rect.position = offset.floor();
			rect.size = s + Vector2(fp_adjust, fp_adjust);

			// The same combinations of flags as in adjust_cell_transform, applied here to the
			// texture's offset.
			if (compat) {
				if (rect.size.y > rect.size.x) {
					if ((c.flip_h && (c.flip_v || c.transpose)) || (!c.flip_h && c.flip_v && !c.transpose)) {
						tile_ofs.y += rect.size.y - rect.size.x;
					}
				} else if (rect.size.x > rect.size.y) {
					if ((c.flip_v && (c.flip_h || c.transpose)) || (!c.flip_v && c.flip_h && !c.transpose)) {
						tile_ofs.x += rect.size.x - rect.size.y;
					}
				}
			}
			if (c.transpose) {
				std::swap(tile_ofs.x, tile_ofs.y);
				if (centered_textures) {
					// The transposed picture covers its height horizontally and its width
					// vertically, so each axis is centred with the other side's length.
					rect.position.x += real_t(cell_w / 2) - rect.size.y * 0.5f;
					rect.position.y += real_t(cell_h / 2) - rect.size.x * 0.5f;
				}
			} else if (centered_textures) {
				rect.position.x += real_t(cell_w / 2 - int(rect.size.x * 0.5f));
				rect.position.y += real_t(cell_h / 2 - int(rect.size.y * 0.5f));
			}
			// A negative size mirrors the texture in place, and the tile's texture offset is
			// turned round with it so that it points the same way relative to the picture.
			if (c.flip_h) {
				rect.size.x = -rect.size.x;
				tile_ofs.x = -tile_ofs.x;
			}
			if (c.flip_v) {
				rect.size.y = -rect.size.y;
				tile_ofs.y = -tile_ofs.y;
			}
			rect.position += tile_ofs;
			if (compat) {
				if (tile_origin == TILE_ORIGIN_BOTTOM_LEFT) {
					if (c.transpose) {
						rect.position.x += c.flip_h ? real_t(-cell_w) : real_t(cell_w);
					} else {
						rect.position.y += c.flip_v ? real_t(-cell_h) : real_t(cell_h);
					}
				} else if (tile_origin == TILE_ORIGIN_CENTER) {
					rect.position.x += c.flip_h ? real_t(-(cell_w / 2)) : real_t(cell_w / 2);
					rect.position.y += c.flip_v ? real_t(-(cell_h / 2)) : real_t(cell_h / 2);
				}
			}

			const Color tile_modulate = tile_set->tile_get_modulate(id);
			const Color self = get_self_modulate();
			// The tile's colour and the node's self modulation are multiplied per channel, so 0.5
			// in both gives 0.25.
			const Color modulate(tile_modulate.r * self.r, tile_modulate.g * self.g, tile_modulate.b * self.b,
					tile_modulate.a * self.a);
			const Ref<Texture> normal_map = tile_set->tile_get_normal_map(id);
			if (whole_texture) {
				tex->draw_rect(canvas_item, rect, false, modulate, c.transpose, normal_map);
			} else {
				tex->draw_rect_region(canvas_item, rect, r, modulate, c.transpose, normal_map, clip_uv);
			}

			const Vector<TileSet::ShapeData> shapes = tile_set->tile_get_shapes(id);
			for (int j = 0; j < shapes.size(); j++) {
				const TileSet::ShapeData &sd = shapes[j];
				if (sd.shape.is_null()) {
					continue;
				}
				// In tiles with subtiles a shape belongs to one of them, and only those of the
				// subtile shown are added. A single tile uses all of its shapes.
				if (tile_mode != TileSet::SINGLE_TILE && sd.autotile_coord != subtile) {
					continue;
				}
				Transform2D xform;
				xform.set_origin(offset.floor());
				// The shape's origin goes through the flip logic as an offset, while its rotation
				// and scale are multiplied in afterwards with the origin removed. Leaving the
				// origin in would apply it twice.
				adjust_cell_transform(xform, c, sd.shape_transform.get_origin(), s);
				Transform2D basis = sd.shape_transform;
				basis.set_origin(Vector2());
				xform = xform * basis;
				// The cell coordinate travels with each shape given to a body, so a hit shape can
				// be traced back to its cell.
				const Vector2 metadata(k.x, k.y);
				// A shape may carry a ready list of convex pieces. These are added in its place,
				// each taking its own shape index, and the continue after the loop keeps the whole
				// shape from being added too. Entries that are not convex polygon shapes are
				// ignored.
				if (sd.shape->has_meta("decomposed")) {
					const Variant pieces_v = sd.shape->get_meta("decomposed");
					if (pieces_v.get_type() == Variant::ARRAY) {
						const Array pieces = pieces_v;
						for (int p = 0; p < pieces.size(); p++) {
							Object *o = pieces[p];
							if (ConvexPolygonShape2D *piece = Object::cast_to<ConvexPolygonShape2D>(o)) {
								add_cell_shape(shape_index, q, Ref<Shape2D>(piece), sd, xform, metadata);
							}
						}
						continue;
					}
				}
				add_cell_shape(shape_index, q, sd.shape, sd, xform, metadata);
			}

			if (navigation_node) {
				Ref<NavigationPolygon> navpoly;
				Vector2 npoly_ofs;
				if (subtiled) {
					navpoly = tile_set->autotile_get_navigation_polygon(id, subtile);
				} else {
					navpoly = tile_set->tile_get_navigation_polygon(id);
					npoly_ofs = tile_set->tile_get_navigation_polygon_offset(id);
				}
				if (navpoly.is_valid()) {
					Transform2D xform;
					xform.set_origin(offset.floor() + q.pos);
					adjust_cell_transform(xform, c, npoly_ofs, s);
					NavPolygonEntry np;
					np.id = navigation_node->navpoly_add(navpoly, nav_rel * xform);
					// The transform in the map's own space is kept beside the id, so that
					// sync_quadrant_transforms can move the polygon without rebuilding the
					// quadrant. Occluders do the same below.
					np.xform = xform;
					q.navpoly_ids[k] = np;
				}
			}

			const Ref<OccluderPolygon2D> occluder =
					subtiled ? tile_set->autotile_get_light_occluder(id, subtile) : tile_set->tile_get_light_occluder(id);
			if (occluder.is_valid()) {
				const Vector2 occluder_ofs = tile_set->tile_get_occluder_offset(id);
				Transform2D xform;
				xform.set_origin(offset.floor() + q.pos);
				adjust_cell_transform(xform, c, occluder_ofs, s);
				const RID orid = vs->canvas_light_occluder_create();
				vs->canvas_light_occluder_set_transform(orid, get_global_transform() * xform);
				vs->canvas_light_occluder_set_polygon(orid, occluder->get_rid());
				vs->canvas_light_occluder_attach_to_canvas(orid, get_canvas());
				vs->canvas_light_occluder_set_light_mask(orid, occluder_light_mask);
				OccluderEntry oc;
				oc.id = orid;
				oc.xform = xform;
				q.occluder_instances[k] = oc;
			}
			prev_z = z;
		}

		// Taken off the list only when finished; the loop always looks at the first entry and ends
		// when none is left.
		dirty_quadrant_list.remove(&q.dirty_list);
		quadrant_order_dirty = true;
	}
	pending_update = false;

	// New items have no draw index yet, and inserting a quadrant shifts those after it, so the
	// numbering is done once for the whole map after the loop.
	if (quadrant_order_dirty) {
		// Every quadrant's items are numbered again, from the lowest index up, so that the
		// tiles draw below the node's children.
		int index = INT_MIN;
		for (Map<CellKey, QuadrantData>::Element *Q = quadrant_map.front(); Q; Q = Q->next()) {
			for (List<RID>::Element *E = Q->value().canvas_items.front(); E; E = E->next()) {
				vs->canvas_item_set_draw_index(E->get(), index++);
			}
		}
		quadrant_order_dirty = false;
	}
}

// Moves existing bodies, navigation polygons and occluders after the map has moved. Canvas items
// need nothing, being children of the map's item, and shapes kept in the parent are handled by the
// local transform notification instead.
void TileMap::sync_quadrant_transforms() {
	if (!is_inside_tree()) {
		return;
	}
	const Transform2D global = get_global_transform();
	const Transform2D nav_rel = navigation_node ? get_relative_transform_to_parent(navigation_node) : Transform2D();
	Physics2DServer *ps = Physics2DServer::get_singleton();
	VisualServer *vs = VisualServer::get_singleton();
	for (Map<CellKey, QuadrantData>::Element *Q = quadrant_map.front(); Q; Q = Q->next()) {
		QuadrantData &q = Q->value();
		if (!use_parent && q.body.is_valid()) {
			Transform2D xform;
			xform.set_origin(q.pos);
			ps->body_set_state(q.body, Physics2DServer::BODY_STATE_TRANSFORM, global * xform);
		}
		if (navigation_node) {
			for (Map<CellKey, NavPolygonEntry>::Element *E = q.navpoly_ids.front(); E; E = E->next()) {
				navigation_node->navpoly_set_transform(E->value().id, nav_rel * E->value().xform);
			}
		}
		for (Map<CellKey, OccluderEntry>::Element *E = q.occluder_instances.front(); E; E = E->next()) {
			vs->canvas_light_occluder_set_transform(E->value().id, global * E->value().xform);
		}
	}
}

// The pointer is into the quadrant map, so it is good only until that quadrant is erased or the
// quadrants are rebuilt; null means there is none at this key.
const TileMap::QuadrantData *TileMap::get_quadrant(const CellKey &p_qk) const {
	const Map<CellKey, QuadrantData>::Element *Q = quadrant_map.find(p_qk);
	return Q ? &Q->value() : nullptr;
}

Vector<TileMap::CellKey> TileMap::get_dirty_quadrants() const {
	Vector<CellKey> out;
	for (const IntrusiveList<QuadrantData> *E = dirty_quadrant_list.first(); E; E = E->next()) {
		out.push_back(E->self()->key);
	}
	return out;
}

// ---- Settings ----

// The settings that move tiles: the quadrants are rebuilt around the new value.
#define REBUILDING_SETTER(m_name, m_type, m_field, m_check) \
	void TileMap::m_name(m_type p_value) {                  \
		m_check;                                            \
		clear_quadrants();                                  \
		m_field = p_value;                                  \
		_recreate_quadrants();                              \
		emit_signal("settings_changed");                    \
	}

// The index checks refuse values outside the three modes, five half offsets and three tile origins
// before the present quadrants are touched.
REBUILDING_SETTER(set_mode, Mode, mode, ERR_FAIL_INDEX(int(p_value), 3))
REBUILDING_SETTER(set_half_offset, HalfOffset, half_offset, ERR_FAIL_INDEX(int(p_value), 5))
REBUILDING_SETTER(set_tile_origin, TileOrigin, tile_origin, ERR_FAIL_INDEX(int(p_value), 3))
REBUILDING_SETTER(set_custom_transform, const Transform2D &, custom_transform, (void)0)
REBUILDING_SETTER(set_compatibility_mode, bool, compatibility_mode, (void)0)
REBUILDING_SETTER(set_centered_textures, bool, centered_textures, (void)0)
#undef REBUILDING_SETTER

void TileMap::set_quadrant_size(int p_size) {
	// Cell positions are divided by this size to find their quadrant, so zero must not get
	// through.
	ERR_FAIL_COND(p_size < 1);
	clear_quadrants();
	quadrant_size = p_size;
	_recreate_quadrants();
	emit_signal("settings_changed");
}

void TileMap::set_cell_size(const Vector2 &p_size) {
	ERR_FAIL_COND(p_size.x < 1 || p_size.y < 1);
	// The cell size divides every world position and is kept as integers: NaN, which
	// passes the test above, and sizes past the integer range would wrap.
	ERR_FAIL_COND_MSG(!(p_size.x < 2147483648.0) || !(p_size.y < 2147483648.0),
			"The cell size must be a finite number below 2147483648 on each axis.");
	clear_quadrants();
	// Fractions are dropped, so 16.9 becomes 16.
	cell_size[0] = int(p_size.x);
	cell_size[1] = int(p_size.y);
	_recreate_quadrants();
	emit_signal("settings_changed");
}

void TileMap::set_y_sort_mode(bool p_enable) {
	clear_quadrants();
	y_sort_mode = p_enable;
	VisualServer::get_singleton()->canvas_item_set_sort_children_by_y(get_canvas_item(), y_sort_mode);
	_recreate_quadrants();
	emit_signal("settings_changed");
}

void TileMap::set_show_collision(bool p_value) {
	show_collision = p_value;
	_recreate_quadrants();
}

void TileMap::set_collision_use_kinematic(bool p_use_kinematic) {
	clear_quadrants();
	use_kinematic = p_use_kinematic;
	_recreate_quadrants();
}

void TileMap::set_clip_uv(bool p_enable) {
	if (clip_uv == p_enable) {
		return;
	}
	clear_quadrants();
	clip_uv = p_enable;
	_recreate_quadrants();
}

void TileMap::set_collision_use_parent(bool p_use_parent) {
	if (use_parent == p_use_parent) {
		return;
	}
	// Must run before use_parent changes: erase_quadrant decides by that field whether to free a
	// body or remove a shape owner from the parent.
	clear_quadrants();
	use_parent = p_use_parent;
	// Shapes placed in the parent contain the map's local transform, so local moves matter only in
	// this mode.
	set_notify_local_transform(use_parent);
	parent_collision_object = use_parent && is_inside_tree() ? Object::cast_to<CollisionObject2D>(get_parent()) : nullptr;
	_recreate_quadrants();
}

// Hands every quadrant body that exists to p_apply, with the server that owns it.
template <class QuadrantMap, class F>
static void each_quadrant_body(const QuadrantMap &p_quadrants, F p_apply) {
	Physics2DServer *server = Physics2DServer::get_singleton();
	// Where no physics server runs no quadrant has a body, so p_apply is not called with a null
	// server.
	for (auto *Q = p_quadrants.front(); Q; Q = Q->next()) {
		if (Q->value().body.is_valid()) {
			p_apply(server, Q->value().body);
		}
	}
}

void TileMap::set_collision_layer(uint32_t p_layer) {
	// Stored in either mode. With use_parent there are no bodies to change, and the value takes
	// effect when create_quadrant next makes one. The mask, friction and bounce setters work
	// alike.
	collision_layer = p_layer;
	if (!use_parent) {
		each_quadrant_body(quadrant_map, [this](Physics2DServer *p_server, RID p_body) {
			p_server->body_set_collision_layer(p_body, collision_layer);
		});
	}
}

void TileMap::set_collision_mask(uint32_t p_mask) {
	collision_mask = p_mask;
	if (!use_parent) {
		each_quadrant_body(quadrant_map, [this](Physics2DServer *p_server, RID p_body) {
			p_server->body_set_collision_mask(p_body, collision_mask);
		});
	}
}

void TileMap::set_collision_friction(float p_friction) {
	friction = p_friction;
	if (!use_parent) {
		each_quadrant_body(quadrant_map, [this](Physics2DServer *p_server, RID p_body) {
			p_server->body_set_param(p_body, Physics2DServer::BODY_PARAM_FRICTION, friction);
		});
	}
}

void TileMap::set_collision_bounce(float p_bounce) {
	bounce = p_bounce;
	if (!use_parent) {
		each_quadrant_body(quadrant_map, [this](Physics2DServer *p_server, RID p_body) {
			p_server->body_set_param(p_body, Physics2DServer::BODY_PARAM_BOUNCE, bounce);
		});
	}
}

void TileMap::set_occluder_light_mask(int p_mask) {
	occluder_light_mask = p_mask;
	for (Map<CellKey, QuadrantData>::Element *Q = quadrant_map.front(); Q; Q = Q->next()) {
		for (Map<CellKey, OccluderEntry>::Element *E = Q->value().occluder_instances.front(); E; E = E->next()) {
			VisualServer::get_singleton()->canvas_light_occluder_set_light_mask(E->value().id, occluder_light_mask);
		}
	}
}

void TileMap::set_light_mask(int p_mask) {
	CanvasItem::set_light_mask(p_mask);
	// The quadrants' items have masks of their own, so the new value is handed to each one; items
	// made later read it when they are created.
	for (Map<CellKey, QuadrantData>::Element *Q = quadrant_map.front(); Q; Q = Q->next()) {
		for (List<RID>::Element *E = Q->value().canvas_items.front(); E; E = E->next()) {
			VisualServer::get_singleton()->canvas_item_set_light_mask(E->get(), get_light_mask());
		}
	}
}

void TileMap::set_material(const Ref<Material> &p_material) {
	CanvasItem::set_material(p_material);
	refresh_item_material_states();
}

void TileMap::set_use_parent_material(bool p_use) {
	CanvasItem::set_use_parent_material(p_use);
	refresh_item_material_states();
}

// Repeats for the existing items the choice update_dirty_quadrants makes for new ones, after
// either of the two values it depends on has changed.
void TileMap::refresh_item_material_states() {
	const bool use = get_use_parent_material() || get_material().is_valid();
	for (Map<CellKey, QuadrantData>::Element *Q = quadrant_map.front(); Q; Q = Q->next()) {
		for (List<RID>::Element *E = Q->value().canvas_items.front(); E; E = E->next()) {
			VisualServer::get_singleton()->canvas_item_set_use_parent_material(E->get(), use);
		}
	}
}

void TileMap::set_collision_layer_bit(int p_bit, bool p_value) {
	// The bit number is taken modulo 32, which keeps the shift defined: 35 addresses bit 3.
	const uint32_t m = 1u << (p_bit & 31);
	set_collision_layer(p_value ? (collision_layer | m) : (collision_layer & ~m));
}

void TileMap::set_collision_mask_bit(int p_bit, bool p_value) {
	const uint32_t m = 1u << (p_bit & 31);
	set_collision_mask(p_value ? (collision_mask | m) : (collision_mask & ~m));
}

void TileMap::set_tileset(const Ref<TileSet> &p_tileset) {
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	if (tile_set.is_valid()) {
		// Disconnected before the reference changes, so the old tile set can no longer trigger
		// rebuilds here.
		tile_set->disconnect(sn->changed, this, "_recreate_quadrants");
	}
	clear_quadrants();
	tile_set = p_tileset;
	if (tile_set.is_valid()) {
		tile_set->connect(sn->changed, this, "_recreate_quadrants");
	} else {
		// Removing the tile set discards the cells as well, not just the quadrants; assigning a
		// tile set later starts from an empty map.
		clear();
	}
	_recreate_quadrants();
	emit_signal("settings_changed");
}

void TileMap::validate_property(PropertyInfo &p_property) const {
	Node2D::validate_property(p_property);
	// With the parent doing the colliding, the map's own collision settings leave the editor. The
	// switch itself must stay visible so it can be turned off again.
	if (use_parent && p_property.name != "collision_use_parent" && String(p_property.name).begins_with("collision_")) {
		p_property.usage = PROPERTY_USAGE_NOEDITOR;
	}
}

void TileMap::changed_callback(Object *p_changed, const char *p_prop) {
	(void)p_prop;
	if (tile_set.is_valid() && p_changed == tile_set.ptr()) {
		emit_signal("settings_changed");
	}
}

String TileMap::get_configuration_warning() const {
	String warning = Node2D::get_configuration_warning();
	// Shapes that would join a collision parent without one; the headless runtime
	// carries no editor texts, so only the separator shows it.
	if (use_parent && !parent_collision_object && !warning.empty()) {
		warning += "\n\n";
	}
	return warning;
}

void TileMap::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			// The navigation is looked for up a chain of 2D nodes only, starting at the map.
			navigation_node = nullptr;
			for (Node *n = this; n;) {
				if (Navigation2D *nav = Object::cast_to<Navigation2D>(n)) {
					navigation_node = nav;
					break;
				}
				n = Object::cast_to<Node2D>(n->get_parent());
			}
			if (use_parent) {
				// Quadrants made before the parent was known have no shape owner in it, so they
				// are dropped and made again below.
				clear_quadrants();
				parent_collision_object = Object::cast_to<CollisionObject2D>(get_parent());
			}
			pending_update = true;
			_recreate_quadrants();
			update_dirty_quadrants();
			sync_quadrant_transforms();
			if (!use_parent) {
				Ref<World2D> world = get_world_2d();
				const RID space = world.is_valid() ? world->get_space() : RID();
				for (Map<CellKey, QuadrantData>::Element *Q = quadrant_map.front(); Q; Q = Q->next()) {
					if (Q->value().body.is_valid()) {
						Physics2DServer::get_singleton()->body_set_space(Q->value().body, space);
					}
				}
			}
		} break;
		case NOTIFICATION_EXIT_TREE: {
			// The quadrants, their items and bodies stay (the bodies out of the world);
			// entering again rebuilds every one of them.
			if (!use_parent) {
				each_quadrant_body(quadrant_map,
						[](Physics2DServer *p_server, RID p_body) { p_server->body_set_space(p_body, RID()); });
			}
			for (Map<CellKey, QuadrantData>::Element *Q = quadrant_map.front(); Q; Q = Q->next()) {
				QuadrantData &q = Q->value();
				if (navigation_node) {
					for (Map<CellKey, NavPolygonEntry>::Element *E = q.navpoly_ids.front(); E; E = E->next()) {
						navigation_node->navpoly_remove(E->value().id);
					}
					// Emptied along with the removal, so that erasing the quadrant later does not
					// give the same ids back a second time.
					q.navpoly_ids.clear();
				}
				if (parent_collision_object && q.shape_owner_id != NO_SHAPE_OWNER) {
					parent_collision_object->remove_shape_owner(q.shape_owner_id);
					// Reset so that a later erase does not remove an owner with this number from
					// whatever parent the map has by then.
					q.shape_owner_id = NO_SHAPE_OWNER;
				}
				for (Map<CellKey, OccluderEntry>::Element *E = q.occluder_instances.front(); E; E = E->next()) {
					VisualServer::get_singleton()->free(E->value().id);
				}
				q.occluder_instances.clear();
			}
			// Both pointers hold only for this stay in the tree; entering again looks them up
			// afresh.
			parent_collision_object = nullptr;
			navigation_node = nullptr;
		} break;
		case NOTIFICATION_TRANSFORM_CHANGED:
			sync_quadrant_transforms();
			break;
		case NOTIFICATION_LOCAL_TRANSFORM_CHANGED:
			// Shapes placed in the parent carry the map's local transform.
			if (use_parent) {
				_recreate_quadrants();
			}
			break;
		default:
			break;
	}
}

// ---- Autotiling ----

void TileMap::set_cell_autotile_coord(int p_x, int p_y, const Vector2 &p_coord, bool p_queue) {
	Map<CellKey, CellData>::Element *E = tile_map.find(CellKey(p_x, p_y));
	if (!E) {
		return;
	}
	E->value().autotile_coord_x = stored_autotile_coord(p_coord.x);
	E->value().autotile_coord_y = stored_autotile_coord(p_coord.y);
	Map<CellKey, QuadrantData>::Element *Q = quadrant_map.find(quadrant_key_of(E->key()));
	if (p_queue && Q) {
		mark_quadrant_dirty(Q);
	}
}

// Picks the subtile for one cell from its surroundings. An autotile gathers a bit for each
// neighbour the tile set calls bound and asks for the subtile matching that mask; a single tile
// goes back to (0, 0). Places without a cell are left alone, so callers may pass whole areas.
void TileMap::update_cell_bitmask(int p_x, int p_y) {
	ERR_FAIL_COND(tile_set.is_null());
	if (!tile_map.has(CellKey(p_x, p_y))) {
		return;
	}
	const int id = get_cell(p_x, p_y);
	const TileSet::TileMode tile_mode = tile_set->tile_get_tile_mode(id);
	if (tile_mode == TileSet::AUTO_TILE) {
		auto b = [&](int p_dx, int p_dy) { return tile_set->is_tile_bound(id, get_cell(p_x + p_dx, p_y + p_dy)); };
		const TileSet::BitmaskMode bm = tile_set->autotile_get_bitmask_mode(id);
		uint16_t mask = 0;
		// In these modes a corner counts only when both sides next to it are bound as well. With
		// cells above and to the left but none diagonally, the top left bit stays off. The plain
		// 3x3 mode below looks at the diagonal neighbour alone.
		if (bm == TileSet::BITMASK_2X2 || bm == TileSet::BITMASK_3X3_MINIMAL) {
			if (b(-1, -1) && b(0, -1) && b(-1, 0)) {
				mask |= TileSet::BIND_TOPLEFT;
			}
			if (b(1, -1) && b(0, -1) && b(1, 0)) {
				mask |= TileSet::BIND_TOPRIGHT;
			}
			if (b(-1, 1) && b(0, 1) && b(-1, 0)) {
				mask |= TileSet::BIND_BOTTOMLEFT;
			}
			if (b(1, 1) && b(0, 1) && b(1, 0)) {
				mask |= TileSet::BIND_BOTTOMRIGHT;
			}
		} else if (bm == TileSet::BITMASK_3X3) {
			if (b(-1, -1)) {
				mask |= TileSet::BIND_TOPLEFT;
			}
			if (b(1, -1)) {
				mask |= TileSet::BIND_TOPRIGHT;
			}
			if (b(-1, 1)) {
				mask |= TileSet::BIND_BOTTOMLEFT;
			}
			if (b(1, 1)) {
				mask |= TileSet::BIND_BOTTOMRIGHT;
			}
		}
		if (bm == TileSet::BITMASK_3X3_MINIMAL || bm == TileSet::BITMASK_3X3) {
			if (b(0, -1)) {
				mask |= TileSet::BIND_TOP;
			}
			if (b(-1, 0)) {
				mask |= TileSet::BIND_LEFT;
			}
			// The cell itself is present, so its own bit is set without a test. The 2x2 mode uses
			// neither this bit nor the side bits.
			mask |= TileSet::BIND_CENTER;
			if (b(1, 0)) {
				mask |= TileSet::BIND_RIGHT;
			}
			if (b(0, 1)) {
				mask |= TileSet::BIND_BOTTOM;
			}
		}
		const Vector2 coord = tile_set->autotile_get_subtile_for_bitmask(id, mask, this, Vector2(p_x, p_y));
		set_cell_autotile_coord(p_x, p_y, coord, true);
	} else if (tile_mode == TileSet::SINGLE_TILE) {
		set_cell_autotile_coord(p_x, p_y, Vector2(), false);
	} else if (tile_mode == TileSet::ATLAS_TILE) {
		// The cell's current subtile decides whether it takes part in the random choice.
		const Vector2 current = get_cell_autotile_coord(p_x, p_y);
		if (tile_set->autotile_get_bitmask(id, current) == TileSet::BIND_CENTER) {
			const Vector2 coord = tile_set->atlastile_get_subtile_by_priority(id, this, Vector2(p_x, p_y));
			set_cell_autotile_coord(p_x, p_y, coord, false);
		}
	}
}

void TileMap::update_bitmask_area(const Vector2 &p_pos) {
	// Within the range of int the cells around the position are cut to their 16-bit keys
	// as any coordinate is; past 2^30 (or not a number) there is no such cell, and the
	// loop's counter could never pass its bound.
	if (!(std::abs(p_pos.x) < 1073741824.0f) || !(std::abs(p_pos.y) < 1073741824.0f)) {
		return;
	}
	// Covers the position and its eight neighbours, since changing a cell also changes the masks
	// of the cells around it. For (4, 4) both loops run from 3 to 5.
	for (int x = int(p_pos.x - 1); real_t(x) <= p_pos.x + 1; x++) {
		for (int y = int(p_pos.y - 1); real_t(y) <= p_pos.y + 1; y++) {
			update_cell_bitmask(x, y);
		}
	}
}

void TileMap::update_bitmask_region(const Vector2 &p_start, const Vector2 &p_end) {
	// An empty or reversed region means the whole map. Both arguments default to the same vector
	// in the binding, so a call without arguments arrives here.
	if (p_end.x < p_start.x || p_end.y < p_start.y || p_end == p_start) {
		Array cells = get_used_cells();
		for (int i = 0; i < cells.size(); i++) {
			const Vector2 v = cells[i];
			update_cell_bitmask(int(v.x), int(v.y));
		}
		return;
	}
	// Widened by one cell on each side, because cells just outside the region have neighbours
	// inside it. (0, 0) to (3, 1) becomes (-1, -1) to (4, 2).
	_update_bitmask_cells(p_start.x - 1, p_start.y - 1, p_end.x + 1, p_end.y + 1);
}

// Updates the cells from (p_x0, p_y0) to (p_x1, p_y1), column by column, kept to the
// 16-bit key range (a huge region would otherwise loop for ages, and a bound that is not
// a number would never end it). Where the rectangle holds
// more places than the map has cells, the used cells inside it are walked in the same
// order instead: an empty place changes nothing, and random subtile choices draw in the
// same sequence.
void TileMap::_update_bitmask_cells(real_t p_x0, real_t p_y0, real_t p_x1, real_t p_y1) {
	ERR_FAIL_COND(tile_set.is_null());
	// Written as a negated comparison so that a bound that is not a number also returns here. The
	// remaining tests drop rectangles lying wholly outside the key range.
	if (!(p_x0 <= p_x1 && p_y0 <= p_y1) || p_x0 > real_t(INT16_MAX) || p_y0 > real_t(INT16_MAX) ||
			p_x1 < real_t(INT16_MIN) || p_y1 < real_t(INT16_MIN)) {
		return;
	}
	const int x_start = int(MAX(p_x0, real_t(INT16_MIN)));
	const int y_start = int(MAX(p_y0, real_t(INT16_MIN)));
	const real_t x_end = MIN(p_x1, real_t(INT16_MAX));
	const real_t y_end = MIN(p_y1, real_t(INT16_MAX));
	// Counted in 64 bits, as the full key range holds 65536 x 65536 = 2^32 places.
	const int64_t places = (int64_t(x_end) - x_start + 1) * (int64_t(y_end) - y_start + 1);
	if (places <= int64_t(tile_map.size())) {
		for (int x = x_start; real_t(x) <= x_end; x++) {
			for (int y = y_start; real_t(y) <= y_end; y++) {
				update_cell_bitmask(x, y);
			}
		}
		return;
	}
	std::vector<std::pair<int, int>> inside;
	for (Map<CellKey, CellData>::Element *e = tile_map.front(); e; e = e->next()) {
		const int x = e->key().x;
		const int y = e->key().y;
		if (x >= x_start && real_t(x) <= x_end && y >= y_start && real_t(y) <= y_end) {
			inside.emplace_back(x, y);
		}
	}
	// Pairs compare by x and then y, which gives the same column by column order as the loops
	// above whatever order the map keeps its keys in.
	std::sort(inside.begin(), inside.end());
	for (const std::pair<int, int> &cell : inside) {
		update_cell_bitmask(cell.first, cell.second);
	}
}

// ---- Registration ----

void TileMap::record_property_defaults() {
	// "format" always reads 1, so a map made only to sample defaults would report 1 as the
	// default and savers would leave it out: files without it are read as two-number
	// records, and every saved map would come back scrambled. The version of a map that
	// never had one is 0.
	ClassDB::set_property_default_value(get_class_static(), "format", int(FORMAT_1));
}

void TileMap::register_methods() {
	ClassDB::bind_method("set_tileset", &TileMap::set_tileset);
	ClassDB::bind_method("get_tileset", &TileMap::get_tileset);
	ClassDB::bind_method("set_mode", &TileMap::set_mode);
	ClassDB::bind_method("get_mode", &TileMap::get_mode);
	ClassDB::bind_method("set_half_offset", &TileMap::set_half_offset);
	ClassDB::bind_method("get_half_offset", &TileMap::get_half_offset);
	ClassDB::bind_method("set_custom_transform", &TileMap::set_custom_transform);
	ClassDB::bind_method("get_custom_transform", &TileMap::get_custom_transform);
	ClassDB::bind_method("set_cell_size", &TileMap::set_cell_size);
	ClassDB::bind_method("get_cell_size", &TileMap::get_cell_size);
	ClassDB::bind_method("_set_old_cell_size", &TileMap::_set_old_cell_size);
	ClassDB::bind_method("_get_old_cell_size", &TileMap::_get_old_cell_size);
	ClassDB::bind_method("set_quadrant_size", &TileMap::set_quadrant_size);
	ClassDB::bind_method("get_quadrant_size", &TileMap::get_quadrant_size);
	ClassDB::bind_method("set_tile_origin", &TileMap::set_tile_origin);
	ClassDB::bind_method("get_tile_origin", &TileMap::get_tile_origin);
	ClassDB::bind_method("set_clip_uv", &TileMap::set_clip_uv);
	ClassDB::bind_method("get_clip_uv", &TileMap::get_clip_uv);
	ClassDB::bind_method("set_y_sort_mode", &TileMap::set_y_sort_mode);
	ClassDB::bind_method("is_y_sort_mode_enabled", &TileMap::is_y_sort_mode_enabled);
	ClassDB::bind_method("set_compatibility_mode", &TileMap::set_compatibility_mode);
	ClassDB::bind_method("is_compatibility_mode_enabled", &TileMap::is_compatibility_mode_enabled);
	ClassDB::bind_method("set_centered_textures", &TileMap::set_centered_textures);
	ClassDB::bind_method("is_centered_textures_enabled", &TileMap::is_centered_textures_enabled);
	ClassDB::bind_method("set_show_collision", &TileMap::set_show_collision);
	ClassDB::bind_method("is_show_collision_enabled", &TileMap::is_show_collision_enabled);
	ClassDB::bind_method("set_collision_use_kinematic", &TileMap::set_collision_use_kinematic);
	ClassDB::bind_method("get_collision_use_kinematic", &TileMap::get_collision_use_kinematic);
	ClassDB::bind_method("set_collision_use_parent", &TileMap::set_collision_use_parent);
	ClassDB::bind_method("get_collision_use_parent", &TileMap::get_collision_use_parent);
	ClassDB::bind_method("set_collision_layer", &TileMap::set_collision_layer);
	ClassDB::bind_method("get_collision_layer", &TileMap::get_collision_layer);
	ClassDB::bind_method("set_collision_mask", &TileMap::set_collision_mask);
	ClassDB::bind_method("get_collision_mask", &TileMap::get_collision_mask);
	ClassDB::bind_method("set_collision_layer_bit", &TileMap::set_collision_layer_bit);
	ClassDB::bind_method("get_collision_layer_bit", &TileMap::get_collision_layer_bit);
	ClassDB::bind_method("set_collision_mask_bit", &TileMap::set_collision_mask_bit);
	ClassDB::bind_method("get_collision_mask_bit", &TileMap::get_collision_mask_bit);
	ClassDB::bind_method("set_collision_friction", &TileMap::set_collision_friction);
	ClassDB::bind_method("get_collision_friction", &TileMap::get_collision_friction);
	ClassDB::bind_method("set_collision_bounce", &TileMap::set_collision_bounce);
	ClassDB::bind_method("get_collision_bounce", &TileMap::get_collision_bounce);
	ClassDB::bind_method("set_occluder_light_mask", &TileMap::set_occluder_light_mask);
	ClassDB::bind_method("get_occluder_light_mask", &TileMap::get_occluder_light_mask);
	// The trailing values are defaults for the last parameters, so scripts may leave out the
	// flips, the transpose and the subtile.
	ClassDB::bind_method("set_cell", &TileMap::set_cell, false, false, false, Vector2());
	ClassDB::bind_method("set_cellv", &TileMap::set_cellv, false, false, false);
	ClassDB::bind_method("_set_celld", &TileMap::_set_celld);
	ClassDB::bind_method("get_cell", &TileMap::get_cell);
	ClassDB::bind_method("get_cellv", &TileMap::get_cellv);
	ClassDB::bind_method("is_cell_x_flipped", &TileMap::is_cell_x_flipped);
	ClassDB::bind_method("is_cell_y_flipped", &TileMap::is_cell_y_flipped);
	ClassDB::bind_method("is_cell_transposed", &TileMap::is_cell_transposed);
	ClassDB::bind_method("get_cell_autotile_coord", &TileMap::get_cell_autotile_coord);
	ClassDB::bind_method("fix_invalid_tiles", &TileMap::fix_invalid_tiles);
	ClassDB::bind_method("clear", &TileMap::clear);
	ClassDB::bind_method("get_used_cells", &TileMap::get_used_cells);
	ClassDB::bind_method("get_used_cells_by_id", &TileMap::get_used_cells_by_id);
	ClassDB::bind_method("get_used_rect", &TileMap::get_used_rect);
	ClassDB::bind_method("map_to_world", &TileMap::map_to_world, false);
	ClassDB::bind_method("world_to_map", &TileMap::world_to_map);
	ClassDB::bind_method("_clear_quadrants", &TileMap::clear_quadrants);
	// This name and update_dirty_quadrants have to stay bound: the tile set's signal and the
	// deferred update reach them by string.
	ClassDB::bind_method("_recreate_quadrants", &TileMap::_recreate_quadrants);
	ClassDB::bind_method("update_dirty_quadrants", &TileMap::update_dirty_quadrants);
	ClassDB::bind_method("update_bitmask_area", &TileMap::update_bitmask_area);
	ClassDB::bind_method("update_bitmask_region", &TileMap::update_bitmask_region, Vector2(), Vector2());
	ClassDB::bind_method("_set_tile_data", &TileMap::_set_tile_data);
	ClassDB::bind_method("_get_tile_data", &TileMap::_get_tile_data);

	const StringName cls = get_class_static();
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "mode", PROPERTY_HINT_ENUM, "Square,Isometric,Custom"),
			"set_mode", "get_mode");
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "tile_set", PROPERTY_HINT_RESOURCE_TYPE, "TileSet"),
			"set_tileset", "get_tileset");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "cell_size"), "set_cell_size", "get_cell_size");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "cell_quadrant_size"), "set_quadrant_size",
			"get_quadrant_size");
	ClassDB::add_property(cls, PropertyInfo(Variant::TRANSFORM2D, "cell_custom_transform"), "set_custom_transform",
			"get_custom_transform");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "cell_half_offset"), "set_half_offset", "get_half_offset");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "cell_tile_origin"), "set_tile_origin", "get_tile_origin");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "cell_y_sort"), "set_y_sort_mode", "is_y_sort_mode_enabled");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "compatibility_mode"), "set_compatibility_mode",
			"is_compatibility_mode_enabled");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "centered_textures"), "set_centered_textures",
			"is_centered_textures_enabled");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "cell_clip_uv"), "set_clip_uv", "get_clip_uv");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "show_collision"), "set_show_collision",
			"is_show_collision_enabled");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "collision_use_parent"), "set_collision_use_parent",
			"get_collision_use_parent");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "collision_use_kinematic"), "set_collision_use_kinematic",
			"get_collision_use_kinematic");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "collision_friction"), "set_collision_friction",
			"get_collision_friction");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "collision_bounce"), "set_collision_bounce",
			"get_collision_bounce");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "collision_layer"), "set_collision_layer",
			"get_collision_layer");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "collision_mask"), "set_collision_mask",
			"get_collision_mask");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "occluder_light_mask"), "set_occluder_light_mask",
			"get_occluder_light_mask");
	// The stored properties come from _get_property_list rather than from the registrations above,
	// so the default for format is recorded separately.
	record_property_defaults();
	ClassDB::add_signal(cls, MethodSignature("settings_changed"));

	ClassDB::bind_integer_constant(cls, StringName(), "INVALID_CELL", INVALID_CELL);
	ClassDB::bind_integer_constant(cls, StringName(), "MODE_SQUARE", MODE_SQUARE);
	ClassDB::bind_integer_constant(cls, StringName(), "MODE_ISOMETRIC", MODE_ISOMETRIC);
	ClassDB::bind_integer_constant(cls, StringName(), "MODE_CUSTOM", MODE_CUSTOM);
	ClassDB::bind_integer_constant(cls, StringName(), "HALF_OFFSET_X", HALF_OFFSET_X);
	ClassDB::bind_integer_constant(cls, StringName(), "HALF_OFFSET_Y", HALF_OFFSET_Y);
	ClassDB::bind_integer_constant(cls, StringName(), "HALF_OFFSET_DISABLED", HALF_OFFSET_DISABLED);
	ClassDB::bind_integer_constant(cls, StringName(), "HALF_OFFSET_NEGATIVE_X", HALF_OFFSET_NEGATIVE_X);
	ClassDB::bind_integer_constant(cls, StringName(), "HALF_OFFSET_NEGATIVE_Y", HALF_OFFSET_NEGATIVE_Y);
	ClassDB::bind_integer_constant(cls, StringName(), "TILE_ORIGIN_TOP_LEFT", TILE_ORIGIN_TOP_LEFT);
	ClassDB::bind_integer_constant(cls, StringName(), "TILE_ORIGIN_CENTER", TILE_ORIGIN_CENTER);
	ClassDB::bind_integer_constant(cls, StringName(), "TILE_ORIGIN_BOTTOM_LEFT", TILE_ORIGIN_BOTTOM_LEFT);
}

TileMap::TileMap() {
	set_notify_transform(true);
	// Off to begin with; set_collision_use_parent turns it on when shapes are to live in the
	// parent.
	set_notify_local_transform(false);
}

TileMap::~TileMap() {
	if (tile_set.is_valid()) {
		tile_set->disconnect(SceneStringNames::get_singleton()->changed, this, "_recreate_quadrants");
	}
	// Bodies, canvas items and occluders are server objects that do not go away with the map's
	// memory, so they are released here.
	clear_quadrants();
}
