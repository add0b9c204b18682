/*
 * Forwards the area's physics overrides to the physics server and tracks which bodies and areas
 * overlap it. While monitoring, the server reports shape pairs to _body_inout() and _area_inout();
 * both lead to _inout(), which keeps one counted record per object in body_map or area_map and
 * emits the signals. Tracked nodes that enter or leave the tree arrive at _enter_exit_tree(),
 * which repeats the signals from the record. The locked flag is set during a report: monitoring
 * cannot be switched then, and clearing on tree exit waits for _unlock().
 */
#include "scene/3d/area.h"

#include "core/class_db.h"
#include "core/math/saturating_int.h"
#include "scene/audio/audio_stream_player.h"
#include "scene/scene_string_names.h"
#include "servers/physics_server.h"

#include <algorithm>

namespace {

// May return null; the override setters then keep their value in the member only.
PhysicsServer *ps() {
	return PhysicsServer::get_singleton();
}

} // namespace

// Holds what differs between tracking bodies and tracking areas, so the report, tree and clearing
// code is written once. The names are pointers to members of SceneStringNames, so the two
// constants below can be built before that singleton exists.
struct Area::MonitorKind {
	using Name = StringName SceneStringNames::*;

	// Selects the map in _map_of(), and in _inout() decides whether objects that are not nodes are
	// reported.
	bool bodies;
	Name enter_tree_method;
	Name exit_tree_method;
	Name entered;
	Name exited;
	Name shape_entered;
	Name shape_exited;
};

const Area::MonitorKind Area::body_kind = { true, &SceneStringNames::_body_enter_tree, &SceneStringNames::_body_exit_tree,
	&SceneStringNames::body_entered, &SceneStringNames::body_exited, &SceneStringNames::body_shape_entered,
	&SceneStringNames::body_shape_exited };
const Area::MonitorKind Area::area_kind = { false, &SceneStringNames::_area_enter_tree, &SceneStringNames::_area_exit_tree,
	&SceneStringNames::area_entered, &SceneStringNames::area_exited, &SceneStringNames::area_shape_entered,
	&SceneStringNames::area_shape_exited };

// Reads the name at the time of the call, so the singleton has to exist by then.
static const StringName &scene_name(StringName SceneStringNames::*p_field) {
	return SceneStringNames::get_singleton()->*p_field;
}

// Bodies and areas are tracked alike; only the map, the names and the signals differ, and
// areas also report shapes of objects that no longer exist.
Area::Area() :
		CollisionObject(ps() ? ps()->area_create() : RID(), true) {
	// A new server area already holds the other overrides' values.
	set_gravity(9.8f);
	set_gravity_vector(Vector3(0, -1, 0));
	// Goes through the setter so that the server receives the callbacks; the setter does nothing
	// when the member already has the value.
	set_monitoring(true);
	set_monitorable(true);
}

Area::~Area() {}

Area::OverlapTable &Area::_map_of(const MonitorKind &p_kind) {
	return p_kind.bodies ? body_map : area_map;
}

// Binary search for the first pair not less than p_pair, which is also the place to insert it.
// With three pairs and a new one that sorts between the first and second, the range 0..3 tests 1
// and becomes 0..1, then tests 0 and becomes 1..1, so the result is 1 and r_found is false.
uint32_t Area::ShapePairs::_position(const ShapePair &p_pair, bool &r_found) const {
	// A capacity of 0 means the pairs are stored inline; any other value is the size of the
	// allocated block.
	const ShapePair *pairs = capacity ? block : inline_pairs;
	uint32_t low = 0;
	uint32_t high = count;
	while (low < high) {
		const uint32_t middle = low + (high - low) / 2;
		if (pairs[middle] < p_pair) {
			low = middle + 1;
		} else {
			high = middle;
		}
	}
	// Only operator< is used: the pair found is not less than p_pair, so if p_pair is not less
	// than it either, the two are equal.
	r_found = low < count && !(p_pair < pairs[low]);
	return low;
}

void Area::ShapePairs::_free_block() {
	if (capacity) {
		Memory::free_static(block, false);
		// Zero also switches the set back to its inline storage; count is left as it was.
		capacity = 0;
	}
}

// Keeps the pairs sorted and free of duplicates. A pair that is already present counts as success,
// and false means that memory ran out.
bool Area::ShapePairs::add(const ShapePair &p_pair) {
	bool found = false;
	const uint32_t position = _position(p_pair, found);
	if (found) {
		return true;
	}
	const uint32_t room = capacity ? capacity : INLINE_PAIRS;
	if (count == room) {
		// Doubled, so that a record with many pairs grows its block rarely.
		const uint32_t new_capacity = room * 2;
		ShapePair *grown;
		if (capacity) {
			grown = static_cast<ShapePair *>(Memory::realloc_static(block, sizeof(ShapePair) * new_capacity, false));
		} else {
			grown = static_cast<ShapePair *>(Memory::alloc_static(sizeof(ShapePair) * new_capacity, false));
			if (grown) {
				// The first block has to be filled by hand from the inline pairs; later growth
				// leaves the copying to realloc.
				for (uint32_t i = 0; i < count; i++) {
					grown[i] = inline_pairs[i];
				}
			}
		}
		if (!grown) {
			return false; // Reported by the allocator.
		}
		// Block and capacity change only after the allocation succeeded, so a failed one returns
		// with both still describing the old storage.
		block = grown;
		capacity = new_capacity;
	}
	// Fetched after any growth, since the pairs may have moved to a new block.
	ShapePair *pairs = _pairs();
	// Runs from the end so that no pair is overwritten before it is copied. With count 3 and
	// position 1, pair 2 moves to 3 and pair 1 to 2, which frees place 1.
	for (uint32_t i = count; i > position; i--) {
		pairs[i] = pairs[i - 1];
	}
	pairs[position] = p_pair;
	count++;
	return true;
}

// A pair that is not present is ignored. Storage is not given back here, so later additions can
// use it again.
void Area::ShapePairs::remove(const ShapePair &p_pair) {
	bool found = false;
	const uint32_t position = _position(p_pair, found);
	if (!found) {
		return;
	}
	ShapePair *pairs = _pairs();
	// Runs forward, the opposite of add(), because each pair moves down into a place already
	// vacated.
	for (uint32_t i = position + 1; i < count; i++) {
		pairs[i - 1] = pairs[i];
	}
	count--;
}

Area::ShapePairs::ShapePairs(const ShapePairs &p_other) :
		inline_pairs() {
	*this = p_other;
}

// Reuses the present storage when it is large enough; otherwise the block gets exactly the size
// needed, not a doubled one.
Area::ShapePairs &Area::ShapePairs::operator=(const ShapePairs &p_other) {
	if (this == &p_other) {
		return *this;
	}
	// Dropping the old pairs first lets the failure path below return without stale ones.
	count = 0;
	if (p_other.count > (capacity ? capacity : INLINE_PAIRS)) {
		ShapePair *grown = static_cast<ShapePair *>(
				capacity ? Memory::realloc_static(block, sizeof(ShapePair) * p_other.count, false) : Memory::alloc_static(sizeof(ShapePair) * p_other.count, false));
		if (!grown) {
			return *this; // Reported by the allocator; left empty.
		}
		block = grown;
		capacity = p_other.count;
	}
	ShapePair *pairs = _pairs();
	for (uint32_t i = 0; i < p_other.count; i++) {
		pairs[i] = p_other[i];
	}
	count = p_other.count;
	return *this;
}

// Searches linearly from the id's home place and stops at the id or at the first free place, which
// is where insert() may put it. The search ends because insert() keeps a quarter of the index
// free. An index without places gives a default Probe.
Area::OverlapTable::Probe Area::OverlapTable::probe(ObjectID p_id) const {
	Probe p;
	if (index.empty()) {
		return p;
	}
	// The size is 16 or a doubling of it, so size - 1 works as a wrapping mask: with 16 places,
	// the one after 15 is 16 & 15 = 0.
	const uint32_t mask = index.size() - 1;
	for (uint32_t i = _home(p_id);; i = (i + 1) & mask) {
		const IndexEntry &entry = index[i];
		if (entry.record == NO_RECORD || entry.id == p_id) {
			p.at = i;
			p.found = entry.record != NO_RECORD;
			return p;
		}
	}
}

// Doubles the index and places each entry anew under the larger mask. Only the index is rebuilt:
// entries refer to records by slot number, so the records stay where they are.
bool Area::OverlapTable::_grow() {
	const uint32_t old_size = index.size();
	const uint32_t new_size = old_size ? old_size * 2 : 16;
	// Catches the 32-bit wrap: 2147483648 doubled gives 0, which is not larger than the old size.
	ERR_FAIL_COND_V(new_size <= old_size, false);
	LocalArray<IndexEntry, uint32_t, true> old;
	old.reserve(old_size);
	for (uint32_t i = 0; i < old_size; i++) {
		old.push_back(index[i]);
	}
	index.resize(new_size);
	// resize() is checked through the resulting size, as no result of the call is used.
	if (index.size() != new_size) {
		return false;
	}
	for (uint32_t i = 0; i < new_size; i++) {
		index[i].record = NO_RECORD;
	}
	const uint32_t mask = new_size - 1;
	for (uint32_t i = 0; i < old.size(); i++) {
		if (old[i].record == NO_RECORD) {
			continue;
		}
		uint32_t at = _home(old[i].id);
		// Ids are unique in the table, so the first free place will do and no ids need comparing.
		while (index[at].record != NO_RECORD) {
			at = (at + 1) & mask;
		}
		index[at] = old[i];
	}
	return true;
}

// p_probe must come from probe() for the same id, must not have found it, and the table must not
// have changed since. Returns null when the index cannot grow.
Area::OverlapRecord *Area::OverlapTable::insert(ObjectID p_id, const Probe &p_probe) {
	uint32_t at = p_probe.at;
	// At most three quarters full, so that probes stay short.
	if (uint64_t(count + 1) * 4 > uint64_t(index.size()) * 3) {
		// With 16 places the twelfth entry still fits, as 12 * 4 = 48 is not above 48, while the
		// thirteenth gives 52 and doubles the index. With no places yet, 4 is above 0, so the
		// first insert creates the index.
		if (!_grow()) {
			return nullptr;
		}
		at = probe(p_id).at; // the entries moved
	}
	uint32_t slot = 0;
	OverlapRecord *record = records.take(slot);
	index[at] = { p_id, slot };
	count++;
	// Lets code that holds a record pointer across a signal notice that the pointer may be stale.
	changes++;
	// A reused slot still holds its last record; its pair block is kept.
	record->rid = RID();
	record->shape_pair_count = 0;
	record->in_tree = false;
	record->shapes.clear();
	record->node_value = Variant();
	return record;
}

// The probe and the record must come from the same lookup, with no insert or erase in between,
// because both are used as positions.
void Area::OverlapTable::erase(const Probe &p_probe, OverlapRecord *p_record) {
	if (!p_probe.found) {
		return;
	}
	uint32_t hole = p_probe.at;
	changes++;
	// Entries after the hole move back into it unless that would put them before their
	// home, so every entry stays reachable from its home without a gap.
	const uint32_t mask = index.size() - 1;
	for (uint32_t i = (hole + 1) & mask; index[i].record != NO_RECORD; i = (i + 1) & mask) {
		const uint32_t home = _home(index[i].id);
		// Tests whether home lies after the hole and up to i, going around the end if needed. With
		// hole 3 and i 5, home 4 stays and home 3 moves back. With 16 places, hole 14 and i 1,
		// home 15 stays and home 14 moves.
		const bool home_in_gap = hole <= i ? (home > hole && home <= i) : (home > hole || home <= i);
		if (!home_in_gap) {
			index[hole] = index[i];
			hole = i;
		}
	}
	// Only the final hole is marked free; the earlier ones were filled by the entries moved into
	// them.
	index[hole].record = NO_RECORD;
	count--;
	// The node's value goes now: a record in a free slot holds nothing.
	p_record->node_value = Variant();
	// The slot number is the record's distance from the first one, so p_record has to point into
	// records.
	records.free(uint32_t(p_record - &records[0]));
}

void Area::OverlapTable::get_ids(LocalArray<ObjectID> &r_ids) const {
	r_ids.clear();
	r_ids.reserve(count);
	for (uint32_t i = 0; i < index.size(); i++) {
		if (index[i].record != NO_RECORD) {
			r_ids.push_back(index[i].id);
		}
	}
	// Index order depends on where the ids were placed, so sorting gives callers a stable order by
	// id.
	std::sort(r_ids.ptr(), r_ids.ptr() + r_ids.size());
}

// Moves the contents out so that r_records[i] belongs to r_ids[i]. find() succeeds for each id
// because the ids were just read from this same index. The index keeps its size for later use.
void Area::OverlapTable::take_all(LocalArray<ObjectID> &r_ids, LocalArray<OverlapRecord> &r_records) {
	get_ids(r_ids);
	r_records.clear();
	r_records.reserve(r_ids.size());
	for (uint32_t i = 0; i < r_ids.size(); i++) {
		r_records.push_back(*find(r_ids[i]));
	}
	for (uint32_t i = 0; i < index.size(); i++) {
		index[i].record = NO_RECORD;
	}
	count = 0;
	changes++;
	records.clear();
}

void Area::set_space_override_mode(SpaceOverride p_mode) {
	space_override = p_mode;
	if (ps()) {
		// The value is cast without translation, so both enums must number their modes alike.
		ps()->area_set_space_override_mode(get_rid(), PhysicsServer::AreaSpaceOverrideMode(p_mode));
	}
}

void Area::set_gravity_is_point(bool p_enabled) {
	gravity_is_point = p_enabled;
	if (ps()) {
		ps()->area_set_param(get_rid(), PhysicsServer::AREA_PARAM_GRAVITY_IS_POINT, p_enabled);
	}
}

void Area::set_gravity_distance_scale(float p_scale) {
	gravity_distance_scale = p_scale;
	if (ps()) {
		ps()->area_set_param(get_rid(), PhysicsServer::AREA_PARAM_GRAVITY_DISTANCE_SCALE, p_scale);
	}
}

void Area::set_gravity_vector(const Vector3 &p_vec) {
	gravity_vec = p_vec;
	if (ps()) {
		ps()->area_set_param(get_rid(), PhysicsServer::AREA_PARAM_GRAVITY_VECTOR, p_vec);
	}
}

void Area::set_gravity(float p_gravity) {
	gravity = p_gravity;
	if (ps()) {
		ps()->area_set_param(get_rid(), PhysicsServer::AREA_PARAM_GRAVITY, p_gravity);
	}
}

void Area::set_angular_damp(float p_angular_damp) {
	angular_damp = p_angular_damp;
	if (ps()) {
		ps()->area_set_param(get_rid(), PhysicsServer::AREA_PARAM_ANGULAR_DAMP, p_angular_damp);
	}
}

void Area::set_linear_damp(float p_linear_damp) {
	linear_damp = p_linear_damp;
	if (ps()) {
		ps()->area_set_param(get_rid(), PhysicsServer::AREA_PARAM_LINEAR_DAMP, p_linear_damp);
	}
}

void Area::set_priority(float p_priority) {
	// Truncated toward zero; a value beyond the int range (or NaN) saturates instead.
	priority = saturating_int32(p_priority);
	if (ps()) {
		// The server gets the float as passed: 2.7 is stored above as 2 and sent here as 2.7.
		ps()->area_set_param(get_rid(), PhysicsServer::AREA_PARAM_PRIORITY, p_priority);
	}
}

// Ends a report and carries out a clear that _notification() had to put off. The lock is dropped
// first because _clear_monitoring() refuses to run while it is set. If the area is back in the
// tree by now, the records stay.
void Area::_unlock() {
	locked = false;
	if (clear_when_unlocked) {
		clear_when_unlocked = false;
		if (!is_inside_tree()) {
			_clear_monitoring();
		}
	}
}

// Handles one shape pair per call. The first pair of an object creates its record and emits the
// entered signal, the last one erases it and emits the exited signal, and the pairs between only
// change the count. A body touching with two shapes thus gives one body_entered and two
// body_shape_entered. The object's signal goes out before that of its shape, on leaving as well.
void Area::_inout(const MonitorKind &p_kind, int p_status, const RID &p_rid, ObjectID p_instance, int p_other_shape,
		int p_local_shape) {
	const bool added = p_status == PhysicsServer::AREA_BODY_ADDED;
	Object *obj = ObjectDB::get_instance(p_instance);
	// Null both for an object that is gone and for one that is not a Node; the two cases differ
	// only in obj.
	Node *node = Object::cast_to<Node>(obj);
	OverlapTable &map = _map_of(p_kind);
	// One lookup serves the report: an insert or an erase takes the place it found.
	const OverlapTable::Probe probe = map.probe(p_instance);
	OverlapRecord *E = map.record(probe);

	if (!added && !E) {
		return; // Forgotten earlier, for instance when monitoring was cleared.
	}
	// From here on each return has to pass through _unlock(), or the area would stay locked.
	locked = true;
	const ShapePair pair = { p_other_shape, p_local_shape };
	// Made once, and only when a signal needs it: an object's value costs a type check.
	Variant node_v;
	bool node_v_made = false;
	auto node_value = [&]() -> const Variant & {
		if (!node_v_made) {
			// The record's copy, while the record lasts and the node lives.
			if (E && node && E->node_value.get_type() == Variant::OBJECT) {
				node_v = E->node_value;
			} else {
				node_v = Variant(static_cast<Object *>(node));
			}
			node_v_made = true;
		}
		return node_v;
	};
	// Areas report the shapes of objects that are gone; bodies only those of nodes in the tree.
	const bool report_without_node = !p_kind.bodies && !node;

	if (added) {
		if (!E) {
			E = map.insert(p_instance, probe);
			if (!E) {
				_unlock();
				return;
			}
			E->rid = p_rid;
			if (node) {
				const bool in_tree = node->is_inside_tree();
				// A node outside the tree gets a record but no signals yet; they follow from
				// _enter_exit_tree() when it enters.
				E->in_tree = in_tree;
				E->node_value = node_value();
				// insert() does not reset the bind array, so a reused slot usually brings one of
				// the right size and needs no new allocation.
				Vector<Variant> &binds = E->tree_binds;
				if (binds.size() != 1) {
					binds.resize(1);
				}
				// Binds the id and not the node, so the handlers look the node up again when they
				// run.
				binds.write_access[0] = Variant(p_instance);
				node->connect(SceneStringNames::get_singleton()->tree_entered, this, scene_name(p_kind.enter_tree_method), binds);
				node->connect(SceneStringNames::get_singleton()->tree_exiting, this, scene_name(p_kind.exit_tree_method), binds);
				if (in_tree) {
					// If the counter is unchanged after the signal, E still points at the right
					// record and no second lookup is needed.
					const uint32_t changes = map.get_changes();
					emit_signal(scene_name(p_kind.entered), node_value());
					// A handler may have moved the records or dropped this one.
					if (map.get_changes() != changes) {
						E = map.find(p_instance);
					}
				}
			}
		}
		// Stays false when a handler dropped the record, so a node then gets no shape signal.
		bool in_tree = false;
		if (E) {
			E->shape_pair_count++;
			// Pairs are stored for nodes only, since they serve to repeat signals for nodes; the
			// count covers every object.
			if (node) {
				E->shapes.add(pair);
			}
			in_tree = E->in_tree;
		}
		if ((node && in_tree) || report_without_node) {
			emit_signal(scene_name(p_kind.shape_entered), p_rid, node_value(), p_other_shape, p_local_shape);
		}
		_unlock();
		return;
	}

	E->shape_pair_count--;
	if (node) {
		E->shapes.remove(pair);
	}
	// Read before the erase below, after which the record must no longer be used.
	const bool in_tree = E->in_tree;
	if (E->shape_pair_count == 0) {
		if (node) {
			node_value(); // taken from the record before it goes
		}
		// The probe from the top still holds, as no signal was emitted and nothing was inserted on
		// this path. Erasing comes before the signals, so their handlers no longer find the
		// overlap.
		map.erase(probe, E);
		E = nullptr;
		if (node) {
			node->disconnect(SceneStringNames::get_singleton()->tree_entered, this, scene_name(p_kind.enter_tree_method));
			node->disconnect(SceneStringNames::get_singleton()->tree_exiting, this, scene_name(p_kind.exit_tree_method));
			if (in_tree) {
				emit_signal(scene_name(p_kind.exited), node_value());
			}
		}
	}
	if (node && in_tree) {
		emit_signal(scene_name(p_kind.shape_exited), p_rid, node_value(), p_other_shape, p_local_shape);
	} else if (report_without_node) {
		// The object may still exist without being a node; it is passed as it is.
		emit_signal(scene_name(p_kind.shape_exited), p_rid, Variant(obj), p_other_shape, p_local_shape);
	}
	_unlock();
}

void Area::_body_inout(int p_status, const RID &p_body, ObjectID p_instance, int p_body_shape, int p_local_shape) {
	_inout(body_kind, p_status, p_body, p_instance, p_body_shape, p_local_shape);
}

void Area::_area_inout(int p_status, const RID &p_area, ObjectID p_instance, int p_area_shape, int p_local_shape) {
	_inout(area_kind, p_status, p_area, p_instance, p_area_shape, p_local_shape);
}

// Runs when a tracked node enters or leaves the tree while its shapes still overlap. The record
// survives and only in_tree flips; the object's signal is then repeated, followed by one for each
// stored pair.
void Area::_enter_exit_tree(const MonitorKind &p_kind, ObjectID p_id, bool p_enter) {
	Node *node = Object::cast_to<Node>(ObjectDB::get_instance(p_id));
	ERR_FAIL_COND(!node);
	OverlapRecord *E = _map_of(p_kind).find(p_id);
	ERR_FAIL_COND(!E);
	if (p_enter) {
		ERR_FAIL_COND(E->in_tree);
	} else {
		ERR_FAIL_COND(!E->in_tree);
	}
	// Set before the signals, so a report that arrives from a handler already sees the new state.
	E->in_tree = p_enter;
	const RID rid = E->rid;
	// A copy: the handlers may change or erase the record.
	const ShapePairs shapes = E->shapes;
	const Variant node_v(static_cast<Object *>(node));
	emit_signal(scene_name(p_enter ? p_kind.entered : p_kind.exited), node_v);
	for (uint32_t i = 0; i < shapes.size(); i++) {
		emit_signal(scene_name(p_enter ? p_kind.shape_entered : p_kind.shape_exited), rid, node_v, shapes[i].other_shape,
				shapes[i].local_shape);
	}
}

void Area::_body_enter_tree(ObjectID p_id) {
	_enter_exit_tree(body_kind, p_id, true);
}

void Area::_body_exit_tree(ObjectID p_id) {
	_enter_exit_tree(body_kind, p_id, false);
}

void Area::_area_enter_tree(ObjectID p_id) {
	_enter_exit_tree(area_kind, p_id, true);
}

void Area::_area_exit_tree(ObjectID p_id) {
	_enter_exit_tree(area_kind, p_id, false);
}

// Empties one table and emits the exit signals for nodes that were in the tree, each shape pair
// before the object itself, the reverse of the order in _inout(). Nodes outside the tree get no
// signals, since their exit was reported when they left, but their connections are removed all the
// same.
void Area::_clear_kind(const MonitorKind &p_kind) {
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	// Moved out first: handlers of the signals below already see no overlaps.
	LocalArray<ObjectID> ids;
	LocalArray<OverlapRecord> records;
	_map_of(p_kind).take_all(ids, records);
	for (uint32_t i = 0; i < ids.size(); i++) {
		Object *obj = ObjectDB::get_instance(ids[i]);
		Node *node = Object::cast_to<Node>(obj);
		if (!node) {
			continue; // Freed: dropped without signals.
		}
		// Refers to the local list, so handlers that change the table do not disturb this loop.
		const OverlapRecord &record = records[i];
		if (record.in_tree) {
			const Variant node_v(obj);
			for (uint32_t j = 0; j < record.shapes.size(); j++) {
				emit_signal(scene_name(p_kind.shape_exited), record.rid, node_v, record.shapes[j].other_shape,
						record.shapes[j].local_shape);
			}
			emit_signal(scene_name(p_kind.exited), node_v);
		}
		node->disconnect(sn->tree_entered, this, scene_name(p_kind.enter_tree_method));
		node->disconnect(sn->tree_exiting, this, scene_name(p_kind.exit_tree_method));
	}
}

void Area::_clear_monitoring() {
	ERR_FAIL_COND(locked);
	_clear_kind(body_kind);
	_clear_kind(area_kind);
}

// Records do not outlive the area's stay in the tree, though monitoring itself stays switched on.
void Area::_notification(int p_what) {
	if (p_what != NOTIFICATION_EXIT_TREE) {
		return;
	}
	if (locked) {
		// Leaving from one of its own reports: the report still runs on the records, so
		// they go as soon as it returns instead of staying behind.
		clear_when_unlocked = true;
		return;
	}
	_clear_monitoring();
}

// Refused while a report is running, because switching off clears the records that the report
// still works on. Without a server only the flag changes.
void Area::set_monitoring(bool p_enable) {
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	ERR_FAIL_COND(locked);
	if (p_enable == monitoring) {
		return;
	}
	monitoring = p_enable;
	if (!ps()) {
		return;
	}
	if (monitoring) {
		ps()->area_set_monitor_callback(get_rid(), this, sn->_body_inout);
		ps()->area_set_area_monitor_callback(get_rid(), this, sn->_area_inout);
	} else {
		// The callbacks are removed before the records are cleared, so the exit signals are
		// emitted with the server already detached from this area.
		ps()->area_set_monitor_callback(get_rid(), nullptr, StringName());
		ps()->area_set_area_monitor_callback(get_rid(), nullptr, StringName());
		_clear_monitoring();
	}
}

void Area::set_monitorable(bool p_enable) {
	// The query test applies only inside the tree; outside it the condition ends before the server
	// is asked.
	ERR_FAIL_COND(locked || (is_inside_tree() && PhysicsServer::get_singleton()->is_flushing_queries()));
	if (p_enable == monitorable) {
		return;
	}
	monitorable = p_enable;
	if (ps()) {
		ps()->area_set_monitorable(get_rid(), monitorable);
	}
}

// Looks each id up again and leaves out objects that no longer exist, so the array can be shorter
// than the table. Results come in id order and include recorded nodes that are outside the tree at
// the moment.
Array Area::_overlapping(const OverlapTable &p_map) {
	LocalArray<ObjectID> ids;
	p_map.get_ids(ids);
	Array ret;
	for (uint32_t i = 0; i < ids.size(); i++) {
		Object *obj = ObjectDB::get_instance(ids[i]);
		if (obj) {
			ret.push_back(Variant(obj));
		}
	}
	return ret;
}

Array Area::get_overlapping_bodies() const {
	// With monitoring off this reports an error and returns an empty array, so callers cannot
	// mistake it for an ordinary result without overlaps.
	ERR_FAIL_COND_V(!monitoring, Array());
	return _overlapping(body_map);
}

Array Area::get_overlapping_areas() const {
	ERR_FAIL_COND_V(!monitoring, Array());
	return _overlapping(area_map);
}

bool Area::overlaps_body(Node *p_body) const {
	ERR_FAIL_NULL_V(p_body, false);
	// Needs no monitoring test: switching monitoring off empties the table, so the answer is then
	// false.
	return body_map.has(p_body->get_instance_id());
}

bool Area::overlaps_area(Node *p_area) const {
	ERR_FAIL_NULL_V(p_area, false);
	return area_map.has(p_area->get_instance_id());
}

StringName Area::get_audio_bus() const {
	return audio_player_bus_or_master(audio_bus);
}

StringName Area::get_reverb_bus() const {
	return audio_player_bus_or_master(reverb_bus);
}

void Area::validate_property(PropertyInfo &p_property) const {
	if (p_property.name != "audio_bus_name" && p_property.name != "reverb_bus_name") {
		return;
	}
	// The same list of bus names the players offer for their "bus".
	PropertyInfo as_bus = p_property;
	as_bus.name = "bus";
	audio_player_validate_bus_property(as_bus);
	p_property.hint_string = as_bus.hint_string;
}

void Area::register_methods() {
	const StringName cls = get_class_static();
	// These four are bound because _inout() connects them to tree signals by name.
	ClassDB::bind_method("_body_enter_tree", &Area::_body_enter_tree);
	ClassDB::bind_method("_body_exit_tree", &Area::_body_exit_tree);
	ClassDB::bind_method("_area_enter_tree", &Area::_area_enter_tree);
	ClassDB::bind_method("_area_exit_tree", &Area::_area_exit_tree);
	ClassDB::bind_method("set_space_override_mode", &Area::set_space_override_mode);
	ClassDB::bind_method("get_space_override_mode", &Area::get_space_override_mode);
	ClassDB::bind_method("set_gravity_is_point", &Area::set_gravity_is_point);
	ClassDB::bind_method("is_gravity_a_point", &Area::is_gravity_a_point);
	ClassDB::bind_method("set_gravity_distance_scale", &Area::set_gravity_distance_scale);
	ClassDB::bind_method("get_gravity_distance_scale", &Area::get_gravity_distance_scale);
	ClassDB::bind_method("set_gravity_vector", &Area::set_gravity_vector);
	ClassDB::bind_method("get_gravity_vector", &Area::get_gravity_vector);
	ClassDB::bind_method("set_gravity", &Area::set_gravity);
	ClassDB::bind_method("get_gravity", &Area::get_gravity);
	ClassDB::bind_method("set_angular_damp", &Area::set_angular_damp);
	ClassDB::bind_method("get_angular_damp", &Area::get_angular_damp);
	ClassDB::bind_method("set_linear_damp", &Area::set_linear_damp);
	ClassDB::bind_method("get_linear_damp", &Area::get_linear_damp);
	ClassDB::bind_method("set_priority", &Area::set_priority);
	ClassDB::bind_method("get_priority", &Area::get_priority);
	ClassDB::bind_method("set_monitorable", &Area::set_monitorable);
	ClassDB::bind_method("is_monitorable", &Area::is_monitorable);
	ClassDB::bind_method("set_monitoring", &Area::set_monitoring);
	ClassDB::bind_method("is_monitoring", &Area::is_monitoring);
	ClassDB::bind_method("get_overlapping_bodies", &Area::get_overlapping_bodies);
	ClassDB::bind_method("get_overlapping_areas", &Area::get_overlapping_areas);
	ClassDB::bind_method("overlaps_body", &Area::overlaps_body);
	ClassDB::bind_method("overlaps_area", &Area::overlaps_area);
	// The server calls these two by the names that set_monitoring() hands it.
	ClassDB::bind_method("_body_inout", &Area::_body_inout);
	ClassDB::bind_method("_area_inout", &Area::_area_inout);
	ClassDB::bind_method("set_audio_bus_override", &Area::set_audio_bus_override);
	ClassDB::bind_method("is_overriding_audio_bus", &Area::is_overriding_audio_bus);
	ClassDB::bind_method("set_audio_bus", &Area::set_audio_bus);
	ClassDB::bind_method("get_audio_bus", &Area::get_audio_bus);
	ClassDB::bind_method("set_use_reverb_bus", &Area::set_use_reverb_bus);
	ClassDB::bind_method("is_using_reverb_bus", &Area::is_using_reverb_bus);
	ClassDB::bind_method("set_reverb_bus", &Area::set_reverb_bus);
	ClassDB::bind_method("get_reverb_bus", &Area::get_reverb_bus);
	ClassDB::bind_method("set_reverb_amount", &Area::set_reverb_amount);
	ClassDB::bind_method("get_reverb_amount", &Area::get_reverb_amount);
	ClassDB::bind_method("set_reverb_uniformity", &Area::set_reverb_uniformity);
	ClassDB::bind_method("get_reverb_uniformity", &Area::get_reverb_uniformity);

	const PropertyInfo body_arg(Variant::OBJECT, "body", PROPERTY_HINT_RESOURCE_TYPE, "Node");
	const PropertyInfo area_arg(Variant::OBJECT, "area", PROPERTY_HINT_RESOURCE_TYPE, "Area");
	const PropertyInfo local_arg(Variant::INT, "local_shape");
	// The argument order has to match the emit_signal() calls: RID, node, the other object's
	// shape, then the local shape.
	ClassDB::add_signal(cls, MethodSignature("body_shape_entered", PropertyInfo(Variant::_RID, "body_rid"), body_arg, PropertyInfo(Variant::INT, "body_shape"), local_arg));
	ClassDB::add_signal(cls, MethodSignature("body_shape_exited", PropertyInfo(Variant::_RID, "body_rid"), body_arg, PropertyInfo(Variant::INT, "body_shape"), local_arg));
	ClassDB::add_signal(cls, MethodSignature("body_entered", body_arg));
	ClassDB::add_signal(cls, MethodSignature("body_exited", body_arg));
	ClassDB::add_signal(cls, MethodSignature("area_shape_entered", PropertyInfo(Variant::_RID, "area_rid"), area_arg, PropertyInfo(Variant::INT, "area_shape"), local_arg));
	ClassDB::add_signal(cls, MethodSignature("area_shape_exited", PropertyInfo(Variant::_RID, "area_rid"), area_arg, PropertyInfo(Variant::INT, "area_shape"), local_arg));
	ClassDB::add_signal(cls, MethodSignature("area_entered", area_arg));
	ClassDB::add_signal(cls, MethodSignature("area_exited", area_arg));

	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "monitoring"), "set_monitoring", "is_monitoring");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "monitorable"), "set_monitorable", "is_monitorable");
	// The range is a hint for editing; set_priority() does not enforce it.
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "priority", PROPERTY_HINT_RANGE, "0,128,1"), "set_priority",
			"get_priority");
	ClassDB::add_property_group(cls, "Physics Overrides", "");
	// The listed names must follow the numeric order of the SPACE_OVERRIDE constants, because an
	// enum hint maps each name to its position.
	ClassDB::add_property(cls,
			PropertyInfo(Variant::INT, "space_override", PROPERTY_HINT_ENUM,
					"Disabled,Combine,Combine-Replace,Replace,Replace-Combine"),
			"set_space_override_mode", "get_space_override_mode");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "gravity_point"), "set_gravity_is_point",
			"is_gravity_a_point");
	ClassDB::add_property(cls,
			PropertyInfo(Variant::REAL, "gravity_distance_scale", PROPERTY_HINT_EXP_RANGE, "0,1024,0.001,or_greater"),
			"set_gravity_distance_scale", "get_gravity_distance_scale");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR3, "gravity_vec"), "set_gravity_vector", "get_gravity_vector");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "gravity", PROPERTY_HINT_RANGE, "-1024,1024,0.01"),
			"set_gravity", "get_gravity");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "linear_damp", PROPERTY_HINT_RANGE, "0,100,0.001,or_greater"),
			"set_linear_damp", "get_linear_damp");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "angular_damp", PROPERTY_HINT_RANGE, "0,100,0.001,or_greater"),
			"set_angular_damp", "get_angular_damp");
	ClassDB::add_property_group(cls, "Audio Bus", "audio_bus_");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "audio_bus_override"), "set_audio_bus_override",
			"is_overriding_audio_bus");
	// The hint is left blank here because validate_property() fills in the bus names; the reverb
	// bus name below works the same way.
	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "audio_bus_name", PROPERTY_HINT_ENUM, ""), "set_audio_bus",
			"get_audio_bus");
	ClassDB::add_property_group(cls, "Reverb Bus", "reverb_bus_");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "reverb_bus_enable"), "set_use_reverb_bus",
			"is_using_reverb_bus");
	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "reverb_bus_name", PROPERTY_HINT_ENUM, ""), "set_reverb_bus",
			"get_reverb_bus");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "reverb_bus_amount", PROPERTY_HINT_RANGE, "0,1,0.01"),
			"set_reverb_amount", "get_reverb_amount");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "reverb_bus_uniformity", PROPERTY_HINT_RANGE, "0,1,0.01"),
			"set_reverb_uniformity", "get_reverb_uniformity");

	ClassDB::bind_integer_constant(cls, StringName(), "SPACE_OVERRIDE_DISABLED", SPACE_OVERRIDE_DISABLED);
	ClassDB::bind_integer_constant(cls, StringName(), "SPACE_OVERRIDE_COMBINE", SPACE_OVERRIDE_COMBINE);
	ClassDB::bind_integer_constant(cls, StringName(), "SPACE_OVERRIDE_COMBINE_REPLACE", SPACE_OVERRIDE_COMBINE_REPLACE);
	ClassDB::bind_integer_constant(cls, StringName(), "SPACE_OVERRIDE_REPLACE", SPACE_OVERRIDE_REPLACE);
	ClassDB::bind_integer_constant(cls, StringName(), "SPACE_OVERRIDE_REPLACE_COMBINE", SPACE_OVERRIDE_REPLACE_COMBINE);
}
