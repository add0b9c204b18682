/*
 * Tracks what is inside a physics area and reports changes to one receiver for bodies and one for
 * areas. Pairs add 1 to or take 1 from a count for each combination of shapes as overlaps start
 * and end; a change queues the area in its space, and call_queries later turns each non-zero count
 * into one script call. A new receiver, or a switch between overriding and not, first takes the
 * area's shapes out of the broad phase, so that pairs end under the settings they began with.
 */
#include "servers/physics/area_sw.h"

#include "core/object.h"
#include "servers/physics/body_sw.h"
#include "servers/physics/broad_phase_sw.h"
#include "servers/server_lock.h"

void AreaSW::queue_overlap_check() {
	// The area has a single node for this list, so it is queued once however often it moves before
	// the space empties the list.
	if (get_space() && !moved_list.in_list()) {
		get_space()->area_add_to_moved_list(&moved_list);
	}
}

void AreaSW::shapes_changed() {
	queue_overlap_check();
}

void AreaSW::_remove_broad_phase_entries() {
	if (!get_space()) {
		return;
	}
	BroadPhaseSW *broad_phase = get_space()->get_broadphase();
	for (int i = 0; i < get_shape_count(); i++) {
		// Id 0 marks a shape with no broad-phase entry; clearing the id after the removal keeps a
		// later call from removing the same entry twice.
		if (get_shape_broad_phase_id(i) != 0) {
			broad_phase->remove(get_shape_broad_phase_id(i));
			_clear_shape_broad_phase_id(i);
		}
	}
}

void AreaSW::set_transform(const Transform &p_transform) {
	queue_overlap_check();
	_set_transform(p_transform);
	_set_inv_transform(p_transform.affine_inverse());
}

void AreaSW::set_space(SpaceSW *p_space) {
	// Both nodes must leave the old space's lists while get_space() still returns that space,
	// which move_to_space changes below.
	if (get_space()) {
		if (monitor_query_list.in_list()) {
			get_space()->area_remove_from_monitor_query_list(&monitor_query_list);
		}
		if (moved_list.in_list()) {
			get_space()->area_remove_from_moved_list(&moved_list);
		}
	} else {
		// Left a space with removal reports queued there: those wait in that space's list
		// and are dropped here, before the area could be queued in another.
		monitor_query_list.remove_from_list();
	}
	monitored_bodies.clear();
	monitored_areas.clear();
	// The pairs destroyed while leaving queue the removal of everything that was inside;
	// they reach the receivers at the old space's next flush.
	move_to_space(p_space);
}

void AreaSW::_queue_monitor_update() {
	ERR_FAIL_COND(!get_space());
	if (!monitor_query_list.in_list()) {
		get_space()->area_add_to_monitor_query_list(&monitor_query_list);
	}
}

void AreaSW::_count_query(Map<MonitorKey, int> &r_map, CollisionObjectSW *p_object, uint32_t p_object_shape,
		uint32_t p_area_shape, int p_change) {
	// The key is filled with the RID and instance id, not a pointer, so a removal can still be
	// reported after the object is gone.
	MonitorKey key;
	key.rid = p_object->get_self();
	key.instance_id = p_object->get_instance_id();
	key.object_shape = p_object_shape;
	key.area_shape = p_area_shape;
	typename Map<MonitorKey, int>::Element *E = r_map.find(key);
	if (!E) {
		E = r_map.insert(key, 0);
	}
	// A shape that enters and leaves before the flush ends at 1 - 1 = 0, and _deliver drops it
	// without a call.
	E->get() += p_change;
	_queue_monitor_update();
}

void AreaSW::add_body_to_query(BodySW *p_body, uint32_t p_body_shape, uint32_t p_area_shape) {
	_count_query(monitored_bodies, p_body, p_body_shape, p_area_shape, 1);
}

void AreaSW::remove_body_from_query(BodySW *p_body, uint32_t p_body_shape, uint32_t p_area_shape) {
	_count_query(monitored_bodies, p_body, p_body_shape, p_area_shape, -1);
}

void AreaSW::add_area_to_query(AreaSW *p_area, uint32_t p_area_shape, uint32_t p_self_shape) {
	_count_query(monitored_areas, p_area, p_area_shape, p_self_shape, 1);
}

void AreaSW::remove_area_from_query(AreaSW *p_area, uint32_t p_area_shape, uint32_t p_self_shape) {
	_count_query(monitored_areas, p_area, p_area_shape, p_self_shape, -1);
}

// Empties the map into script calls, and returns false if the receiver is gone. r_id refers to the
// area's own field, so setting it to 0 here switches that callback off until another is set.
bool AreaSW::_deliver(ObjectID &r_id, const StringName &p_method, Map<MonitorKey, int> &r_map) {
	Object *receiver = ObjectDB::get_instance(r_id);
	if (!receiver) {
		r_map.clear();
		r_id = 0;
		return false;
	}
	while (typename Map<MonitorKey, int>::Element *E = r_map.front()) {
		const int count = E->get();
		if (count == 0) {
			r_map.erase(E);
			continue;
		}
		const Variant status = int(count > 0 ? PhysicsServer::AREA_BODY_ADDED : PhysicsServer::AREA_BODY_REMOVED);
		const Variant rid = E->key().rid;
		const Variant instance_id = int64_t(E->key().instance_id);
		const Variant object_shape = int64_t(E->key().object_shape);
		const Variant area_shape = int64_t(E->key().area_shape);
		// Erased before the call, with its values already copied into Variants: the script may
		// change the map, so E could not be relied on afterwards. For the same reason the loop
		// takes the front anew each time.
		r_map.erase(E);
		const Variant *args[5] = { &status, &rid, &instance_id, &object_shape, &area_shape };
		Variant::CallError error;
		ServerLock::call_unlocked(receiver, p_method, args, 5, error);
		// The receiver's script may have freed it.
		receiver = ObjectDB::get_instance(r_id);
		if (!receiver) {
			r_map.clear();
			r_id = 0;
			return false;
		}
	}
	return true;
}

void AreaSW::call_queries() {
	if (monitor_callback_id != 0 && !monitored_bodies.empty()) {
		if (!_deliver(monitor_callback_id, monitor_callback_method, monitored_bodies)) {
			return;
		}
	}
	if (area_monitor_callback_id != 0 && !monitored_areas.empty()) {
		_deliver(area_monitor_callback_id, area_monitor_callback_method, monitored_areas);
	}
}

void AreaSW::set_space_override_mode(PhysicsServer::AreaSpaceOverrideMode p_mode) {
	const bool do_override = p_mode != PhysicsServer::AREA_SPACE_OVERRIDE_DISABLED;
	// Between two overriding modes the same bodies list the area, so the pairs are kept and only
	// the mode is stored.
	if (do_override == (space_override_mode != PhysicsServer::AREA_SPACE_OVERRIDE_DISABLED)) {
		space_override_mode = p_mode;
		return;
	}
	// Entering or leaving the disabled mode changes which bodies list the area: the
	// pairs are rebuilt under the new mode.
	_remove_broad_phase_entries();
	// Stored only after the old pairs have ended: a colliding pair calls the body's remove_area
	// only while the area still overrides, so storing the disabled mode first would leave the area
	// in the body's list.
	space_override_mode = p_mode;
	shape_changed();
}

void AreaSW::set_param(PhysicsServer::AreaParameter p_param, const Variant &p_value) {
	switch (p_param) {
		case PhysicsServer::AREA_PARAM_GRAVITY:
			gravity = p_value;
			break;
		case PhysicsServer::AREA_PARAM_GRAVITY_VECTOR:
			gravity_vector = p_value;
			break;
		case PhysicsServer::AREA_PARAM_GRAVITY_IS_POINT:
			gravity_is_point = p_value;
			break;
		case PhysicsServer::AREA_PARAM_GRAVITY_DISTANCE_SCALE:
			gravity_distance_scale = p_value;
			break;
		case PhysicsServer::AREA_PARAM_GRAVITY_POINT_ATTENUATION:
			point_attenuation = p_value;
			break;
		case PhysicsServer::AREA_PARAM_LINEAR_DAMP:
			linear_damp = p_value;
			break;
		case PhysicsServer::AREA_PARAM_ANGULAR_DAMP:
			angular_damp = p_value;
			break;
		case PhysicsServer::AREA_PARAM_PRIORITY:
			priority = int(int64_t(p_value));
			break;
	}
}

Variant AreaSW::get_param(PhysicsServer::AreaParameter p_param) const {
	switch (p_param) {
		case PhysicsServer::AREA_PARAM_GRAVITY:
			return gravity;
		case PhysicsServer::AREA_PARAM_GRAVITY_VECTOR:
			return gravity_vector;
		case PhysicsServer::AREA_PARAM_GRAVITY_IS_POINT:
			return gravity_is_point;
		case PhysicsServer::AREA_PARAM_GRAVITY_DISTANCE_SCALE:
			return gravity_distance_scale;
		case PhysicsServer::AREA_PARAM_GRAVITY_POINT_ATTENUATION:
			return point_attenuation;
		case PhysicsServer::AREA_PARAM_LINEAR_DAMP:
			return linear_damp;
		case PhysicsServer::AREA_PARAM_ANGULAR_DAMP:
			return angular_damp;
		case PhysicsServer::AREA_PARAM_PRIORITY:
			return priority;
	}
	return Variant();
}

void AreaSW::set_monitor_callback(ObjectID p_id, const StringName &p_method) {
	if (p_id == monitor_callback_id) {
		monitor_callback_method = p_method;
		return;
	}
	// The old pairs end while the old receiver is still set, and the clears below throw away the
	// removals they count. The rebuilt pairs start as not colliding, so what is already inside
	// reaches the new receiver as added.
	_remove_broad_phase_entries();
	monitor_callback_id = p_id;
	monitor_callback_method = p_method;
	monitored_bodies.clear();
	monitored_areas.clear();
	shape_changed();
	queue_overlap_check();
}

void AreaSW::set_area_monitor_callback(ObjectID p_id, const StringName &p_method) {
	if (p_id == area_monitor_callback_id) {
		area_monitor_callback_method = p_method;
		return;
	}
	_remove_broad_phase_entries();
	area_monitor_callback_id = p_id;
	area_monitor_callback_method = p_method;
	monitored_bodies.clear();
	monitored_areas.clear();
	shape_changed();
	queue_overlap_check();
}

void AreaSW::set_monitorable(bool p_monitorable) {
	if (monitorable == p_monitorable) {
		return;
	}
	monitorable = p_monitorable;
	// The static flag is the inverse of monitorable; the constructor starts every area as static.
	_set_static(!monitorable);
}

AreaSW::AreaSW() :
		CollisionObjectSW(TYPE_AREA),
		monitor_query_list(this),
		moved_list(this) {
	_set_static(true);
}

AreaSW::~AreaSW() {
	constraints.clear();
	monitored_areas.clear();
	monitored_bodies.clear();
	// The nodes live inside the area, so one left in a space's list would point into freed memory.
	moved_list.remove_from_list();
	monitor_query_list.remove_from_list();
}
