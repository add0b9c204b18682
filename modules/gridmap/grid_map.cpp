/*
 * Keeps a sparse 3D grid of mesh library items and turns it into static bodies, multimeshes and
 * navigation meshes, grouped by octant. cell_map holds the cells: set_cell_item edits it, marks
 * the octant dirty and queues one deferred _update_octants_callback, which rebuilds the dirty
 * octants from the cells. Settings that affect the whole grid go through _rebuild_octants, which
 * places every cell again. A bake merges the meshes of each octant into baked_meshes; while that
 * list has entries, octants build no multimeshes but keep collision and navigation. Server objects
 * are attached when the node enters a world and detached when it leaves.
 */
#include "modules/gridmap/grid_map.h"

#include <algorithm>
#include <cmath>

#include "core/class_db.h"
#include "core/message_queue.h"
#include "scene/3d/navigation.h"
#include "scene/resources/surface_tool.h"
#include "scene/resources/world.h"
#include "servers/physics_server.h"
#include "servers/visual_server.h"

GridMap::GridMap() {
	// The transform notification is what moves the octants' bodies and the instances along with
	// the node.
	set_notify_transform(true);
}

GridMap::~GridMap() {
	if (mesh_library.is_valid()) {
		// Done first, so that a change of the library no longer reaches a node that is being torn
		// down.
		mesh_library->remove_owner(this);
	}
	clear();
	mesh_library.unref();
}

// ---- Coordinates ----

// Coordinates are checked against 2^20 first, the bound the script interface has always
// named; a key holds 16 bits a coordinate, so anything from 2^15 on would alias another cell
// ((65536, 0, 0) landing on (0, 0, 0)) and is refused against that bound. The magnitude is
// taken in 64 bits: negating the smallest int would overflow.
static bool cell_coordinates_in_range(const char *p_function, int p_x, int p_y, int p_z) {
	// Nearly every coordinate fits a key: |c| <= 32767 is one unsigned comparison.
	if (uint32_t(p_x) + 32767u <= 65534u && uint32_t(p_y) + 32767u <= 65534u && uint32_t(p_z) + 32767u <= 65534u) {
		// Adding 32767 shifts the valid range to 0..65534: -32767 gives 0 and 32767 gives 65534.
		// 32768 gives 65535, and -32768 wraps to 4294967295, so both are left to the slow path.
		return true;
	}
	static const char *const expressions[3] = { "(((p_x) < 0) ? (-(p_x)) : (p_x))",
		"(((p_y) < 0) ? (-(p_y)) : (p_y))", "(((p_z) < 0) ? (-(p_z)) : (p_z))" };
	const int64_t magnitudes[3] = { std::llabs(int64_t(p_x)), std::llabs(int64_t(p_y)), std::llabs(int64_t(p_z)) };
	static const struct {
		int64_t size;
		const char *text;
	} bounds[2] = { { 1 << 20, "1 << 20" }, { 1 << 15, "1 << 15" } };
	// All three axes are tried against the larger bound before the smaller one. (40000, 0,
	// 2000000) is therefore reported for z against 2^20, not for x against 2^15.
	for (const auto &bound : bounds) {
		for (int i = 0; i < 3; i++) {
			if (magnitudes[i] >= bound.size) {
				report_index_error(p_function, __FILE__, __LINE__, magnitudes[i], bound.size, expressions[i],
						bound.text);
				return false;
			}
		}
	}
	return true;
}

// Half a cell on each centred axis and nothing on the others; it is added after scaling by the
// cell size.
Vector3 GridMap::_cell_center_offset() const {
	return Vector3(center_x ? cell_size.x * 0.5f : 0.0f, center_y ? cell_size.y * 0.5f : 0.0f,
			center_z ? cell_size.z * 0.5f : 0.0f);
}

// With a cell size of 2, x = 3 gives 7 when x is centred and 6 when it is not.
Vector3 GridMap::map_to_world(int p_x, int p_y, int p_z) const {
	const Vector3 offset = _cell_center_offset();
	return Vector3(float(p_x) * cell_size.x + offset.x, float(p_y) * cell_size.y + offset.y,
			float(p_z) * cell_size.z + offset.z);
}

Vector3 GridMap::world_to_map(const Vector3 &p_world_pos) const {
	// Rounds down rather than towards zero, so cells left of the origin get their own index: with
	// a size of 2, x = -0.5 gives -1, not 0. The centre offset needs no undoing, since a centre at
	// 7 still gives floor(3.5) = 3.
	return Vector3(std::floor(p_world_pos.x / cell_size.x), std::floor(p_world_pos.y / cell_size.y),
			std::floor(p_world_pos.z / cell_size.z));
}

Transform GridMap::_cell_transform(uint64_t p_key, uint32_t p_cell) const {
	Transform xform;
	xform.basis.set_orthogonal_index(_cell_rot(p_cell));
	// Scales all three rows alike, which resizes the item in place. The origin is set afterwards,
	// so the spacing of the cells does not depend on the scale.
	for (int i = 0; i < 3; i++) {
		xform.basis.elements[i] *= cell_scale;
	}
	xform.origin = map_to_world(_key_x(p_key), _key_y(p_key), _key_z(p_key));
	return xform;
}

RID GridMap::_world_scenario() const {
	return is_inside_world() ? get_world()->get_scenario() : RID();
}

// ---- Cells ----

GridMap::Octant *GridMap::_find_octant(uint64_t p_key) {
	// Edits tend to hit the same octant in a row, so the last one found is remembered. Whoever
	// frees an octant must also reset last_octant, or this would return a dangling pointer.
	if (last_octant && last_octant_key == p_key) {
		return last_octant;
	}
	Map<uint64_t, Octant *>::Element *E = octant_map.find(p_key);
	if (!E) {
		return nullptr;
	}
	last_octant = E->get();
	last_octant_key = p_key;
	return last_octant;
}

// A negative item erases the cell; any other places or replaces it. Only the cell data changes at
// once, while shapes, meshes and navigation follow in the queued update.
void GridMap::set_cell_item(int p_x, int p_y, int p_z, int p_item, int p_rot) {
	if (!baked_meshes.empty() && !rebuilding) {
		// Any edit discards a bake: the octants are rebuilt from the cells with multimeshes.
		clear_baked_meshes();
	}
	if (!cell_coordinates_in_range("set_cell_item", p_x, p_y, p_z)) {
		return;
	}
	const uint64_t key = _make_key(p_x, p_y, p_z);
	const uint64_t octantkey = _octant_key(p_x, p_y, p_z);

	if (p_item < 0) {
		Map<uint64_t, uint32_t>::Element *cell = cell_map.find(key);
		if (!cell) {
			// Erasing an empty cell changes nothing and queues no update.
			return;
		}
		Octant *g = _find_octant(octantkey);
		if (unlikely(!g)) {
			report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!octant_map.has(octantkey)\" is true.");
			return;
		}
		// An octant that drops to zero cells stays in the map until the update, which frees it.
		g->cell_count--;
		g->dirty = true;
		const uint32_t listed = g->cells.size();
		if (listed > 0 && g->cells[listed - 1] == key) {
			// Undoing the last placement keeps the list as it was.
			g->cells.resize(listed - 1);
		} else {
			// The key stays in the list as a stale entry, to be weeded out by _order_octant_cells.
			// Searching for it here would make each erase cost a walk of the list.
			g->cells_in_order = false;
		}
		cell_map.erase(cell);
		_queue_octant_update();
		return;
	}

	Octant *g = _find_octant(octantkey);
	if (!g) {
		g = new_object<Octant>();
		PhysicsServer *ps = PhysicsServer::get_singleton();
		g->static_body = ps->body_create(PhysicsServer::BODY_MODE_STATIC, false);
		// Lets the physics server trace the body back to this node.
		ps->body_attach_object_instance_id(g->static_body, get_instance_id());
		ps->body_set_collision_layer(g->static_body, collision_layer);
		ps->body_set_collision_mask(g->static_body, collision_mask);
		// Must come before entering the world, as the two calls below look the octant up by key.
		octant_map.insert(octantkey, g);
		last_octant = g;
		last_octant_key = octantkey;
		if (is_inside_world()) {
			_octant_enter_world(octantkey);
			_octant_transform(octantkey);
		}
	}
	g->dirty = true;
	_queue_octant_update();

	// One walk of the cell map stores the cell and tells whether it is new; a replaced
	// cell is listed in its octant already.
	const int used = cell_map.size();
	// The item takes the low 16 bits and the orientation the five above them: item 5 with
	// orientation 10 is stored as 5 + 10 * 65536 = 655365.
	cell_map.insert(key, uint32_t(p_item & 0xFFFF) | (uint32_t(p_rot & 0x1F) << 16));
	if (cell_map.size() != used) {
		const uint32_t listed = g->cells.size();
		// The list counts as ordered while keys arrive in ascending order. They do so in
		// _rebuild_octants, which walks the sorted cell map, so a full rebuild needs no sort.
		if (listed > 0 && g->cells[listed - 1] >= key) {
			g->cells_in_order = false;
		}
		g->cells.push_back(key);
		g->cell_count++;
		// With 10 cells present, the list is put in order when it reaches 85 entries. The constant
		// keeps small octants from being sorted again and again.
		if (!g->cells_in_order && g->cells.size() > 2 * uint32_t(g->cell_count) + 64) {
			// Cells erased and placed again many times before an update would grow the
			// list without bound; ordering it here keeps it under twice the cells.
			_order_octant_cells(*g);
		}
	}
}

int GridMap::get_cell_item(int p_x, int p_y, int p_z) const {
	if (!cell_coordinates_in_range("get_cell_item", p_x, p_y, p_z)) {
		return INVALID_CELL_ITEM;
	}
	const Map<uint64_t, uint32_t>::Element *cell = cell_map.find(_make_key(p_x, p_y, p_z));
	return cell ? _cell_item(cell->get()) : INVALID_CELL_ITEM;
}

// Returns -1 both for an empty cell and for coordinates out of range.
int GridMap::get_cell_item_orientation(int p_x, int p_y, int p_z) const {
	if (!cell_coordinates_in_range("get_cell_item_orientation", p_x, p_y, p_z)) {
		return -1;
	}
	const Map<uint64_t, uint32_t>::Element *cell = cell_map.find(_make_key(p_x, p_y, p_z));
	return cell ? _cell_rot(cell->get()) : -1;
}

// The cells come in key order, not in the order they were placed.
Array GridMap::get_used_cells() const {
	Array cells;
	cells.resize(cell_map.size());
	int i = 0;
	for (const Map<uint64_t, uint32_t>::Element *E = cell_map.front(); E; E = E->next()) {
		const uint64_t key = E->key();
		cells[i++] = Vector3(float(_key_x(key)), float(_key_y(key)), float(_key_z(key)));
	}
	return cells;
}

void GridMap::clear() {
	// The cells go first, so the rebuild inside clear_baked_meshes finds none to place again.
	_clear_cells_and_octants();
	clear_baked_meshes();
}

// ---- Settings ----

void GridMap::set_cell_size(const Vector3 &p_size) {
	// Also refuses zero and negative sizes; world_to_map divides by these values.
	ERR_FAIL_COND(p_size.x < 0.001 || p_size.y < 0.001 || p_size.z < 0.001);
	cell_size = p_size;
	_rebuild_octants();
	// Emitted after the rebuild, so listeners already find the cells regrouped.
	emit_signal(StringName("cell_size_changed"), cell_size);
}

void GridMap::set_octant_size(int p_size) {
	ERR_FAIL_COND(p_size == 0);
	octant_size = p_size;
	_rebuild_octants();
}

void GridMap::set_cell_scale(float p_scale) {
	cell_scale = p_scale;
	_rebuild_octants();
}

void GridMap::set_center_x(bool p_enable) {
	center_x = p_enable;
	_rebuild_octants();
}

void GridMap::set_center_y(bool p_enable) {
	center_y = p_enable;
	_rebuild_octants();
}

void GridMap::set_center_z(bool p_enable) {
	center_z = p_enable;
	_rebuild_octants();
}

void GridMap::set_mesh_library(const Ref<MeshLibrary> &p_mesh_library) {
	// Registration moves from the old library to the new one, so this node is never left as the
	// owner of a library it no longer uses.
	if (mesh_library.is_valid()) {
		mesh_library->remove_owner(this);
	}
	mesh_library = p_mesh_library;
	if (mesh_library.is_valid()) {
		mesh_library->add_owner(this);
	}
	_rebuild_octants();
}

void GridMap::resource_changed(const Ref<Resource> &) {
	// The call does not say which item changed, so every cell is placed again.
	_rebuild_octants();
}

// ---- Collision filters ----

void GridMap::set_collision_layer(uint32_t p_layer) {
	collision_layer = p_layer;
	_apply_collision_filters();
}

void GridMap::set_collision_mask(uint32_t p_mask) {
	collision_mask = p_mask;
	_apply_collision_filters();
}

// Bits count modulo 32; masking the low five bits is that for negative bits too.
static uint32_t layer_bit(int p_bit) {
	// 33 selects bit 1 and -1 selects bit 31.
	return uint32_t(1) << (uint32_t(p_bit) & 31u);
}

void GridMap::set_collision_layer_bit(int p_bit, bool p_value) {
	set_collision_layer(p_value ? (collision_layer | layer_bit(p_bit)) : (collision_layer & ~layer_bit(p_bit)));
}

bool GridMap::get_collision_layer_bit(int p_bit) const {
	return (collision_layer & layer_bit(p_bit)) != 0;
}

void GridMap::set_collision_mask_bit(int p_bit, bool p_value) {
	set_collision_mask(p_value ? (collision_mask | layer_bit(p_bit)) : (collision_mask & ~layer_bit(p_bit)));
}

bool GridMap::get_collision_mask_bit(int p_bit) const {
	return (collision_mask & layer_bit(p_bit)) != 0;
}

void GridMap::_apply_collision_filters() {
	// The filters go straight to the existing bodies, without marking octants dirty. Octants made
	// later take them from the members in set_cell_item.
	PhysicsServer *ps = PhysicsServer::get_singleton();
	for (Map<uint64_t, Octant *>::Element *E = octant_map.front(); E; E = E->next()) {
		ps->body_set_collision_layer(E->get()->static_body, collision_layer);
		ps->body_set_collision_mask(E->get()->static_body, collision_mask);
	}
}

// ---- Octants ----

void GridMap::_rebuild_octants() {
	// Keeps set_cell_item from discarding the bake. Without it, each rebuild with a bake present
	// would clear that bake, which in turn starts another rebuild.
	rebuilding = true;
	// A copy is needed, because the next call empties cell_map.
	const Map<uint64_t, uint32_t> cells = cell_map;
	_clear_cells_and_octants();
	for (const Map<uint64_t, uint32_t>::Element *E = cells.front(); E; E = E->next()) {
		const uint64_t key = E->key();
		set_cell_item(_key_x(key), _key_y(key), _key_z(key), _cell_item(E->get()), _cell_rot(E->get()));
	}
	rebuilding = false;
}

void GridMap::_clear_cells_and_octants() {
	for (Map<uint64_t, Octant *>::Element *E = octant_map.front(); E; E = E->next()) {
		if (is_inside_world()) {
			// Has to precede the clean-up, which frees the body that this call still uses.
			_octant_exit_world(E->key());
		}
		_octant_clean_up(E->key());
		free_object(E->get());
	}
	octant_map.clear();
	// The octant it pointed to has just been freed.
	last_octant = nullptr;
	cell_map.clear();
}

void GridMap::_octant_enter_world(uint64_t p_key) {
	ERR_FAIL_COND(!octant_map.has(p_key));
	Octant &g = *octant_map[p_key];
	const Transform global = get_global_transform();
	const Ref<World> world = get_world();
	PhysicsServer *ps = PhysicsServer::get_singleton();
	// The body gets its transform before it joins the space, so it never appears there at an old
	// place.
	ps->body_set_state(g.static_body, PhysicsServer::BODY_STATE_TRANSFORM, global);
	ps->body_set_space(g.static_body, world->get_space());
	VisualServer *vs = VisualServer::get_singleton();
	for (int i = 0; i < g.multimeshes.size(); i++) {
		vs->instance_set_scenario(g.multimeshes[i].instance, world->get_scenario());
		vs->instance_set_transform(g.multimeshes[i].instance, global);
	}
	if (navigation && mesh_library.is_valid()) {
		for (Map<uint64_t, OctantNavmesh>::Element *F = g.navmeshes.front(); F; F = F->next()) {
			// An update without a navigation keeps old navmesh entries, so an entry may belong to
			// a cell erased since. One with an id of 0 or more is registered already and must not
			// be added twice.
			const Map<uint64_t, uint32_t>::Element *cell = cell_map.find(F->key());
			if (!cell || F->get().id >= 0) {
				continue;
			}
			const Ref<NavigationMesh> nm = mesh_library->get_item_navmesh(_cell_item(cell->get()));
			if (nm.is_valid()) {
				F->get().id = navigation->navmesh_add(nm, F->get().xform, this);
			}
		}
	}
}

void GridMap::_octant_exit_world(uint64_t p_key) {
	ERR_FAIL_COND(!octant_map.has(p_key));
	Octant &g = *octant_map[p_key];
	PhysicsServer *ps = PhysicsServer::get_singleton();
	ps->body_set_state(g.static_body, PhysicsServer::BODY_STATE_TRANSFORM, get_global_transform());
	ps->body_set_space(g.static_body, RID());
	VisualServer *vs = VisualServer::get_singleton();
	for (int i = 0; i < g.multimeshes.size(); i++) {
		vs->instance_set_scenario(g.multimeshes[i].instance, RID());
	}
	if (navigation) {
		for (Map<uint64_t, OctantNavmesh>::Element *F = g.navmeshes.front(); F; F = F->next()) {
			if (F->get().id >= 0) {
				navigation->navmesh_remove(F->get().id);
				// Marks the entry as unregistered while keeping its transform, so that entering a
				// world again can add it back.
				F->get().id = -1;
			}
		}
	}
}

void GridMap::_octant_transform(uint64_t p_key) {
	ERR_FAIL_COND(!octant_map.has(p_key));
	Octant &g = *octant_map[p_key];
	const Transform global = get_global_transform();
	PhysicsServer::get_singleton()->body_set_state(g.static_body, PhysicsServer::BODY_STATE_TRANSFORM, global);
	VisualServer *vs = VisualServer::get_singleton();
	for (int i = 0; i < g.multimeshes.size(); i++) {
		vs->instance_set_transform(g.multimeshes[i].instance, global);
	}
}

// Frees the body and everything drawn or registered for the octant. The Octant itself and its map
// entry are left to the caller.
void GridMap::_octant_clean_up(uint64_t p_key) {
	ERR_FAIL_COND(!octant_map.has(p_key));
	Octant &g = *octant_map[p_key];
	PhysicsServer::get_singleton()->free_rid(g.static_body);
	_release_octant_objects(g);
}

// Gives back what an update creates, apart from the body, which lasts as long as the octant.
void GridMap::_release_octant_objects(Octant &p_octant) {
	// Without a navigation the entries stay: entering the world registers them again.
	if (navigation) {
		for (Map<uint64_t, OctantNavmesh>::Element *F = p_octant.navmeshes.front(); F; F = F->next()) {
			if (F->get().id >= 0) {
				navigation->navmesh_remove(F->get().id);
			}
		}
		p_octant.navmeshes.clear();
	}
	VisualServer *vs = VisualServer::get_singleton();
	for (int i = 0; i < p_octant.multimeshes.size(); i++) {
		// The instance goes before the multimesh it is based on.
		vs->free(p_octant.multimeshes[i].instance);
		vs->free(p_octant.multimeshes[i].multimesh);
	}
	p_octant.multimeshes.clear();
}

// ---- Octant updates ----

void GridMap::_queue_octant_update() {
	// However many cells change before the message queue runs, one callback handles them all.
	if (update_queued) {
		return;
	}
	MessageQueue::get_singleton()->push_call(get_instance_id(), StringName("_update_octants_callback"), nullptr, 0);
	update_queued = true;
}

void GridMap::_update_octants_callback() {
	// The flag is already down if set_clip ran the update itself after this call had been queued.
	if (!update_queued) {
		return;
	}
	// Emptied octants are collected and removed after the loop, since erasing a map entry during
	// the walk would break the iteration.
	Vector<uint64_t> emptied;
	for (Map<uint64_t, Octant *>::Element *E = octant_map.front(); E; E = E->next()) {
		if (_octant_update(E->key())) {
			emptied.push_back(E->key());
		}
	}
	for (int i = 0; i < emptied.size(); i++) {
		Map<uint64_t, Octant *>::Element *E = octant_map.find(emptied[i]);
		// The cache must not outlive the octant freed below.
		if (E->get() == last_octant) {
			last_octant = nullptr;
		}
		free_object(E->get());
		octant_map.erase(E);
	}
	if (is_inside_tree()) {
		// Instances made by this update do not know yet whether the node is hidden.
		_apply_visibility();
	}
	update_queued = false;
}

void GridMap::_order_octant_cells(Octant &p_octant) const {
	if (p_octant.cells_in_order) {
		return;
	}
	uint64_t *keys = p_octant.cells.ptr();
	const uint32_t listed = p_octant.cells.size();
	// Sorting brings repeated keys together. For 5, 3, 5, 9 with 9 erased, the sorted list is 3,
	// 5, 5, 9 and what remains is 3, 5.
	std::sort(keys, keys + listed);
	uint32_t kept = 0;
	for (uint32_t i = 0; i < listed; i++) {
		// A key erased since it was listed is gone from the cell map; one erased and
		// placed again is listed twice, next to itself once sorted.
		if ((i > 0 && keys[i] == keys[i - 1]) || !cell_map.has(keys[i])) {
			continue;
		}
		// Writes never get ahead of the reading position, so the comparison with the previous key
		// still sees sorted values.
		keys[kept++] = keys[i];
	}
	p_octant.cells.resize(kept);
	p_octant.cells_in_order = true;
}

// Rebuilds everything the octant shows or collides with. True means that it had no cells left and
// its server objects are freed, so the caller must remove it; false means that it stays.
bool GridMap::_octant_update(uint64_t p_key) {
	ERR_FAIL_COND_V(!octant_map.has(p_key), false);
	Octant &g = *octant_map[p_key];
	if (!g.dirty) {
		return false;
	}
	PhysicsServer *ps = PhysicsServer::get_singleton();
	// Nothing is patched in place: shapes, multimeshes and navmeshes are dropped and made again
	// from the cells.
	ps->body_clear_shapes(g.static_body);
	_release_octant_objects(g);
	if (g.cell_count == 0) {
		_octant_clean_up(p_key);
		return true;
	}
	// The loops below need each live key exactly once, or a cell would be drawn and collide twice.
	_order_octant_cells(g);

	// What the library holds for each item met, read once an update (an octant usually
	// shows a few items over many cells), and the cells drawn with each item's mesh, items
	// ascending, cells in key order.
	struct PlacedShape {
		RID shape;
		Transform xform;
	};
	struct ItemParts {
		bool exists = false;
		Ref<Mesh> mesh;
		Vector<PlacedShape> shapes;
		Ref<NavigationMesh> navmesh;
		Transform navmesh_xform;
		Vector<Transform> drawn;
	};
	// An item that the library lacks is recorded too, with exists false, so it is looked up only
	// once.
	Map<int, ItemParts> items;
	const uint64_t *keys = g.cells.ptr();
	for (uint32_t k = 0; k < g.cells.size(); k++) {
		const uint64_t key = keys[k];
		const Map<uint64_t, uint32_t>::Element *C = cell_map.find(key);
		if (unlikely(!C)) {
			report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!cell_map.has(E->get())\" is true. Continuing.");
			continue;
		}
		const uint32_t cell = C->get();
		const int item = _cell_item(cell);
		if (mesh_library.is_null()) {
			// Cells stay stored without a library and get their objects once one is set, as that
			// rebuilds all octants.
			continue;
		}
		Map<int, ItemParts>::Element *parts_element = items.find(item);
		if (!parts_element) {
			ItemParts parts;
			parts.exists = mesh_library->has_item(item);
			if (parts.exists) {
				parts.mesh = mesh_library->get_item_mesh(item);
				const Vector<MeshLibrary::ShapeData> shapes = mesh_library->get_item_shapes(item);
				for (int i = 0; i < shapes.size(); i++) {
					// Shape entries without a shape have no RID to give to the body.
					if (shapes[i].shape.is_valid()) {
						parts.shapes.push_back({ shapes[i].shape->get_rid(), shapes[i].transform });
					}
				}
				parts.navmesh = mesh_library->get_item_navmesh(item);
				parts.navmesh_xform = mesh_library->get_item_navmesh_transform(item);
			}
			parts_element = items.insert(item, parts);
		}
		ItemParts &parts = parts_element->get();
		if (!parts.exists) {
			continue;
		}
		const Transform xform = _cell_transform(key, cell);
		// Under a bake the merged mesh already draws this cell. Shapes and navigation below are
		// still made, because the bake holds only meshes.
		if (baked_meshes.empty() && parts.mesh.is_valid()) {
			parts.drawn.push_back(xform);
		}
		for (int i = 0; i < parts.shapes.size(); i++) {
			// The library's shape transform is relative to the item, so the cell's transform is
			// applied on top of it.
			ps->body_add_shape(g.static_body, parts.shapes[i].shape, xform * parts.shapes[i].xform, false);
		}
		if (parts.navmesh.is_valid()) {
			OctantNavmesh nm;
			nm.xform = xform * parts.navmesh_xform;
			// An id of -1 means not registered; the entry still keeps the transform for
			// _octant_enter_world to use.
			nm.id = navigation ? navigation->navmesh_add(parts.navmesh, nm.xform, this) : -1;
			g.navmeshes[key] = nm;
		}
	}

	if (baked_meshes.empty()) {
		VisualServer *vs = VisualServer::get_singleton();
		// Outside a world there is no scenario to join. The instances are made anyway, and
		// _octant_enter_world places them later.
		const bool placed = is_inside_tree() && is_inside_world();
		const RID scenario = placed ? _world_scenario() : RID();
		const Transform global = placed ? get_global_transform() : Transform();
		// One multimesh per item with a mesh: 100 cells showing 3 such items become 3 multimeshes
		// and 3 instances.
		for (Map<int, ItemParts>::Element *E = items.front(); E; E = E->next()) {
			const Vector<Transform> &xforms = E->get().drawn;
			if (xforms.empty()) {
				continue;
			}
			const RID mm = vs->multimesh_create();
			vs->multimesh_allocate(mm, xforms.size(), VisualServer::MULTIMESH_TRANSFORM_3D,
					VisualServer::MULTIMESH_COLOR_NONE, VisualServer::MULTIMESH_CUSTOM_DATA_NONE);
			vs->multimesh_set_mesh(mm, E->get().mesh->get_rid());
			for (int i = 0; i < xforms.size(); i++) {
				vs->multimesh_instance_set_transform(mm, i, xforms[i]);
			}
			OctantMultimesh entry;
			entry.multimesh = mm;
			entry.instance = vs->instance_create();
			vs->instance_set_base(entry.instance, mm);
			if (placed) {
				vs->instance_set_scenario(entry.instance, scenario);
				vs->instance_set_transform(entry.instance, global);
			}
			g.multimeshes.push_back(entry);
		}
	}
	// Reached only after a full rebuild, so an octant is never marked clean with part of its
	// objects missing.
	g.dirty = false;
	return false;
}

void GridMap::_apply_visibility() {
	if (!is_inside_tree()) {
		return;
	}
	const bool visible = is_visible_in_tree();
	VisualServer *vs = VisualServer::get_singleton();
	for (Map<uint64_t, Octant *>::Element *E = octant_map.front(); E; E = E->next()) {
		// Bodies and navmeshes are untouched: hiding the node affects only what is drawn.
		const Octant &g = *E->get();
		for (int i = 0; i < g.multimeshes.size(); i++) {
			vs->instance_set_visible(g.multimeshes[i].instance, visible);
		}
	}
	for (int i = 0; i < baked_meshes.size(); i++) {
		vs->instance_set_visible(baked_meshes[i].instance, visible);
	}
}

void GridMap::set_clip(bool p_enabled, bool p_clip_above, int p_floor, int p_axis) {
	if (!p_enabled && !clip_enabled) {
		return;
	}
	if (p_enabled && clip_enabled && p_floor == clip_level && p_clip_above == clip_keep_above &&
			p_axis == clip_axis_index) {
		// Repeating the current settings costs nothing; any real change marks every octant dirty.
		return;
	}
	clip_enabled = p_enabled;
	clip_keep_above = p_clip_above;
	clip_level = p_floor;
	clip_axis_index = p_axis;
	for (Map<uint64_t, Octant *>::Element *E = octant_map.front(); E; E = E->next()) {
		E->get()->dirty = true;
	}
	// Raised by hand because the callback returns at once without it. The update then runs now,
	// and a call queued earlier finds the flag down.
	update_queued = true;
	_update_octants_callback();
}

// ---- Meshes and baking ----

Array GridMap::get_meshes() const {
	Array meshes;
	if (mesh_library.is_null()) {
		return meshes;
	}
	for (const Map<uint64_t, uint32_t>::Element *E = cell_map.front(); E; E = E->next()) {
		const int item = _cell_item(E->get());
		if (!mesh_library->has_item(item)) {
			continue;
		}
		const Ref<Mesh> mesh = mesh_library->get_item_mesh(item);
		if (mesh.is_null()) {
			continue;
		}
		meshes.push_back(_cell_transform(E->key(), E->get()));
		meshes.push_back(mesh);
	}
	return meshes;
}

RID GridMap::_add_baked_instance(const Ref<Mesh> &p_mesh) {
	VisualServer *vs = VisualServer::get_singleton();
	const RID instance = vs->instance_create();
	vs->instance_set_base(instance, p_mesh->get_rid());
	vs->instance_attach_object_instance_id(instance, get_instance_id());
	if (is_inside_tree() && is_inside_world()) {
		vs->instance_set_scenario(instance, _world_scenario());
		vs->instance_set_transform(instance, get_global_transform());
	}
	BakedMesh bm;
	// Holding the reference keeps the mesh alive for as long as the instance draws it.
	bm.mesh = p_mesh;
	bm.instance = instance;
	baked_meshes.push_back(bm);
	return instance;
}

// Merges the cells of each octant into one mesh with a surface per material. The vertices get the
// cell transforms, so a baked mesh needs only the node's own transform. Without a library nothing
// happens, and an existing bake is kept.
void GridMap::make_baked_meshes(bool p_gen_lightmap_uv, float p_lightmap_uv_texel_size) {
	if (mesh_library.is_null()) {
		return;
	}
	// A new bake replaces the old one: keeping both would draw every cell twice.
	_free_baked_meshes();

	// Per octant, one surface tool per material, ordered by the material's identity.
	struct MaterialTool {
		Ref<Material> material;
		Ref<SurfaceTool> tool;
	};
	Map<uint64_t, Map<uintptr_t, MaterialTool>> bake;
	for (Map<uint64_t, uint32_t>::Element *E = cell_map.front(); E; E = E->next()) {
		const int item = _cell_item(E->get());
		if (!mesh_library->has_item(item)) {
			continue;
		}
		const Ref<Mesh> mesh = mesh_library->get_item_mesh(item);
		if (mesh.is_null()) {
			continue;
		}
		const uint64_t key = E->key();
		const Transform xform = _cell_transform(key, E->get());
		const uint64_t octantkey = _octant_key(_key_x(key), _key_y(key), _key_z(key));
		Map<uint64_t, Map<uintptr_t, MaterialTool>>::Element *octant = bake.find(octantkey);
		if (!octant) {
			octant = bake.insert(octantkey, Map<uintptr_t, MaterialTool>());
		}
		for (int i = 0; i < mesh->get_surface_count(); i++) {
			if (mesh->surface_get_primitive_type(i) != Mesh::PRIMITIVE_TRIANGLES) {
				// The surface tools are begun for triangles, so surfaces of another primitive type
				// cannot be added to them.
				continue;
			}
			const Ref<Material> material = mesh->surface_get_material(i);
			// Surfaces without a material all have the identity 0 and so share one tool.
			const uintptr_t identity = uintptr_t(material.ptr());
			Map<uintptr_t, MaterialTool>::Element *slot = octant->get().find(identity);
			if (!slot) {
				MaterialTool entry;
				entry.material = material;
				entry.tool.create_new();
				entry.tool->begin(Mesh::PRIMITIVE_TRIANGLES);
				entry.tool->set_material(material);
				slot = octant->get().insert(identity, entry);
			}
			// Applies the cell's transform to the vertices while appending them.
			slot->get().tool->append_from(mesh, i, xform);
		}
	}

	for (Map<uint64_t, Map<uintptr_t, MaterialTool>>::Element *E = bake.front(); E; E = E->next()) {
		Ref<ArrayMesh> mesh;
		mesh.create_new();
		for (Map<uintptr_t, MaterialTool>::Element *F = E->get().front(); F; F = F->next()) {
			// Each commit adds one surface to the same mesh.
			F->get().tool->commit(mesh);
		}
		_add_baked_instance(mesh);
		if (p_gen_lightmap_uv) {
			// Whether unwrapping worked does not change the bake.
			mesh->lightmap_unwrap(get_global_transform(), p_lightmap_uv_texel_size);
		}
	}
	// baked_meshes has its entries by now, so the update queued here leaves the multimeshes out
	// and cells are not drawn both ways.
	_rebuild_octants();
}

// Leaves the octants alone. A caller that does not bake again must rebuild them, or nothing would
// draw the cells.
void GridMap::_free_baked_meshes() {
	VisualServer *vs = VisualServer::get_singleton();
	for (int i = 0; i < baked_meshes.size(); i++) {
		vs->free(baked_meshes[i].instance);
	}
	baked_meshes.clear();
}

void GridMap::clear_baked_meshes() {
	_free_baked_meshes();
	// With the list empty, the octants go back to drawing the cells with multimeshes.
	_rebuild_octants();
}

Array GridMap::get_bake_meshes() {
	if (!use_in_baked_light) {
		return Array();
	}
	if (baked_meshes.empty()) {
		// Bakes on demand, with lightmap coordinates; an existing bake is returned as it is.
		make_baked_meshes(true, 0.1f);
	}
	Array meshes;
	for (int i = 0; i < baked_meshes.size(); i++) {
		meshes.push_back(baked_meshes[i].mesh);
		// The cell transforms are already in the vertices, so each mesh is paired with the
		// identity. Here the mesh comes first, the reverse of get_meshes.
		meshes.push_back(Transform());
	}
	return meshes;
}

// Counts baked meshes, not array elements: index 2 belongs to the mesh at element 4 of
// get_bake_meshes.
RID GridMap::get_bake_mesh_instance(int p_idx) {
	ERR_FAIL_INDEX_V(p_idx, baked_meshes.size(), RID());
	return baked_meshes[p_idx].instance;
}

void GridMap::set_use_in_baked_light(bool p_use) {
	use_in_baked_light = p_use;
}

// ---- The node ----

void GridMap::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_WORLD: {
			navigation = nullptr;
			// The search starts at this node and takes the nearest Navigation above it. It must
			// end before the octants enter the world, as that is when they register their
			// navmeshes.
			for (Spatial *c = this; c; c = c->get_parent_spatial()) {
				if (Navigation *nav = Object::cast_to<Navigation>(c)) {
					navigation = nav;
					break;
				}
			}
			// Stored as the baseline, so that a later notification with the same transform is
			// skipped.
			last_global_transform = get_global_transform();
			for (Map<uint64_t, Octant *>::Element *E = octant_map.front(); E; E = E->next()) {
				_octant_enter_world(E->key());
			}
			VisualServer *vs = VisualServer::get_singleton();
			const RID scenario = _world_scenario();
			for (int i = 0; i < baked_meshes.size(); i++) {
				vs->instance_set_scenario(baked_meshes[i].instance, scenario);
				vs->instance_set_transform(baked_meshes[i].instance, last_global_transform);
			}
		} break;
		case NOTIFICATION_TRANSFORM_CHANGED: {
			const Transform global = get_global_transform();
			if (global == last_global_transform) {
				break;
			}
			for (Map<uint64_t, Octant *>::Element *E = octant_map.front(); E; E = E->next()) {
				_octant_transform(E->key());
			}
			last_global_transform = global;
			VisualServer *vs = VisualServer::get_singleton();
			for (int i = 0; i < baked_meshes.size(); i++) {
				vs->instance_set_transform(baked_meshes[i].instance, global);
			}
		} break;
		case NOTIFICATION_EXIT_WORLD: {
			// The octants leave while navigation is still set; cleared first, their navmeshes
			// would stay registered with it.
			for (Map<uint64_t, Octant *>::Element *E = octant_map.front(); E; E = E->next()) {
				_octant_exit_world(E->key());
			}
			navigation = nullptr;
			VisualServer *vs = VisualServer::get_singleton();
			for (int i = 0; i < baked_meshes.size(); i++) {
				vs->instance_set_scenario(baked_meshes[i].instance, RID());
			}
		} break;
		case NOTIFICATION_VISIBILITY_CHANGED: {
			_apply_visibility();
		} break;
		default:
			break;
	}
}

// ---- Stored properties ----

bool GridMap::_set(const StringName &p_name, const Variant &p_value) {
	const String name = p_name;
	if (name == "data") {
		const Dictionary d = p_value;
		if (d.has("cells")) {
			const PoolIntArray cells = d.get("cells");
			const int amount = cells.size();
			// Three integers describe a cell. A bad length is refused before anything is cleared,
			// so the present cells survive.
			ERR_FAIL_COND_V(amount % 3, false);
			PoolIntArray::Read r = cells.read();
			cell_map.clear();
			for (int i = 0; i < amount / 3; i++) {
				// The first integer is the low half of the key and the second the high half. Going
				// through uint32_t stops a negative first value from filling the high half with
				// ones.
				const uint64_t key = uint64_t(uint32_t(r[i * 3])) | (uint64_t(uint32_t(r[i * 3 + 1])) << 32);
				cell_map.insert(key, uint32_t(r[i * 3 + 2]));
			}
		}
		// cell_map was filled directly, so its octants do not match it until this call places each
		// cell again. A bake loaded earlier survives it.
		_rebuild_octants();
		return true;
	}
	if (name == "baked_meshes") {
		clear_baked_meshes();
		const Array meshes = p_value;
		for (int i = 0; i < meshes.size(); i++) {
			BakedMesh bm;
			if (Mesh *mesh = Object::cast_to<Mesh>(meshes[i].operator Object *())) {
				// Anything that is not a mesh leaves the reference empty, and the check below
				// skips that entry but goes on with the rest.
				bm.mesh = Ref<Mesh>(mesh);
			}
			ERR_CONTINUE(!bm.mesh.is_valid());
			_add_baked_instance(bm.mesh);
		}
		// Now that the list is filled, the octants have to drop their multimeshes.
		_rebuild_octants();
		return true;
	}
	return false;
}

bool GridMap::_get(const StringName &p_name, Variant &r_ret) const {
	const String name = p_name;
	if (name == "data") {
		PoolIntArray cells;
		// Three integers per cell, in the layout that _set reads back.
		cells.resize(cell_map.size() * 3);
		{
			PoolIntArray::Write w = cells.write();
			int i = 0;
			for (const Map<uint64_t, uint32_t>::Element *E = cell_map.front(); E; E = E->next()) {
				// A key with low half 0xFFFF0001 is stored as the negative int -65535; reading it
				// as unsigned restores the same bits.
				w[i++] = int32_t(uint32_t(E->key()));
				w[i++] = int32_t(uint32_t(E->key() >> 32));
				w[i++] = int32_t(E->get());
			}
		}
		Dictionary d;
		d["cells"] = cells;
		r_ret = d;
		return true;
	}
	if (name == "baked_meshes") {
		Array meshes;
		meshes.resize(baked_meshes.size());
		for (int i = 0; i < baked_meshes.size(); i++) {
			meshes[i] = baked_meshes[i].mesh;
		}
		r_ret = meshes;
		return true;
	}
	return false;
}

void GridMap::_get_property_list(List<PropertyInfo> *p_list) const {
	// The bake is saved only if there is one. Both entries are for storage and are served by _get
	// and _set, not by bound setters.
	if (!baked_meshes.empty()) {
		p_list->push_back(PropertyInfo(Variant::ARRAY, "baked_meshes", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_STORAGE));
	}
	p_list->push_back(PropertyInfo(Variant::DICTIONARY, "data", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_STORAGE));
}

void GridMap::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_collision_layer", &GridMap::set_collision_layer);
	ClassDB::bind_method("get_collision_layer", &GridMap::get_collision_layer);
	ClassDB::bind_method("set_collision_mask", &GridMap::set_collision_mask);
	ClassDB::bind_method("get_collision_mask", &GridMap::get_collision_mask);
	ClassDB::bind_method("set_collision_mask_bit", &GridMap::set_collision_mask_bit);
	ClassDB::bind_method("get_collision_mask_bit", &GridMap::get_collision_mask_bit);
	ClassDB::bind_method("set_collision_layer_bit", &GridMap::set_collision_layer_bit);
	ClassDB::bind_method("get_collision_layer_bit", &GridMap::get_collision_layer_bit);
	ClassDB::bind_method("set_mesh_library", &GridMap::set_mesh_library);
	ClassDB::bind_method("get_mesh_library", &GridMap::get_mesh_library);
	ClassDB::bind_method("set_cell_size", &GridMap::set_cell_size);
	ClassDB::bind_method("get_cell_size", &GridMap::get_cell_size);
	ClassDB::bind_method("set_cell_scale", &GridMap::set_cell_scale);
	ClassDB::bind_method("get_cell_scale", &GridMap::get_cell_scale);
	ClassDB::bind_method("set_octant_size", &GridMap::set_octant_size);
	ClassDB::bind_method("get_octant_size", &GridMap::get_octant_size);
	// The trailing value is the default for the last parameter, so scripts may leave out the
	// orientation.
	ClassDB::bind_method("set_cell_item", &GridMap::set_cell_item, 0);
	ClassDB::bind_method("get_cell_item", &GridMap::get_cell_item);
	ClassDB::bind_method("get_cell_item_orientation", &GridMap::get_cell_item_orientation);
	ClassDB::bind_method("world_to_map", &GridMap::world_to_map);
	ClassDB::bind_method("map_to_world", &GridMap::map_to_world);
	// Bound because the message queue calls it by this name; renaming one without the other would
	// stop the updates.
	ClassDB::bind_method("_update_octants_callback", &GridMap::_update_octants_callback);
	ClassDB::bind_method("resource_changed", &GridMap::resource_changed);
	ClassDB::bind_method("set_center_x", &GridMap::set_center_x);
	ClassDB::bind_method("get_center_x", &GridMap::get_center_x);
	ClassDB::bind_method("set_center_y", &GridMap::set_center_y);
	ClassDB::bind_method("get_center_y", &GridMap::get_center_y);
	ClassDB::bind_method("set_center_z", &GridMap::set_center_z);
	ClassDB::bind_method("get_center_z", &GridMap::get_center_z);
	// The defaults fill the last three parameters: clip above true, floor 0 and axis 0.
	ClassDB::bind_method("set_clip", &GridMap::set_clip, true, 0, 0);
	ClassDB::bind_method("clear", &GridMap::clear);
	ClassDB::bind_method("get_used_cells", &GridMap::get_used_cells);
	ClassDB::bind_method("get_meshes", &GridMap::get_meshes);
	ClassDB::bind_method("get_bake_meshes", &GridMap::get_bake_meshes);
	ClassDB::bind_method("get_bake_mesh_instance", &GridMap::get_bake_mesh_instance);
	ClassDB::bind_method("clear_baked_meshes", &GridMap::clear_baked_meshes);
	ClassDB::bind_method("make_baked_meshes", &GridMap::make_baked_meshes, false, 0.1f);
	ClassDB::bind_method("set_use_in_baked_light", &GridMap::set_use_in_baked_light);
	ClassDB::bind_method("get_use_in_baked_light", &GridMap::get_use_in_baked_light);

	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "mesh_library", PROPERTY_HINT_RESOURCE_TYPE, "MeshLibrary"),
			"set_mesh_library", "get_mesh_library");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "use_in_baked_light"), "set_use_in_baked_light",
			"get_use_in_baked_light");
	// The group gathers properties by prefix, which is why octant_size is published as
	// cell_octant_size.
	ClassDB::add_property_group(cls, "Cell", "cell_");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR3, "cell_size"), "set_cell_size", "get_cell_size");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "cell_octant_size", PROPERTY_HINT_RANGE, "1,1024,1"),
			"set_octant_size", "get_octant_size");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "cell_center_x"), "set_center_x", "get_center_x");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "cell_center_y"), "set_center_y", "get_center_y");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "cell_center_z"), "set_center_z", "get_center_z");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "cell_scale"), "set_cell_scale", "get_cell_scale");
	ClassDB::add_property_group(cls, "Collision", "collision_");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "collision_layer", PROPERTY_HINT_LAYERS_3D_PHYSICS),
			"set_collision_layer", "get_collision_layer");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "collision_mask", PROPERTY_HINT_LAYERS_3D_PHYSICS),
			"set_collision_mask", "get_collision_mask");

	ClassDB::bind_integer_constant(cls, StringName(), "INVALID_CELL_ITEM", INVALID_CELL_ITEM);
	ClassDB::add_signal(cls, MethodSignature("cell_size_changed", PropertyInfo(Variant::VECTOR3, "cell_size")));
}
