/*
 * Keeps an area's registration in its space, and its unreported overlaps, in step with its
 * settings. Pairs call in when an overlap begins or ends; the calls are summed per pair of
 * entries, and the area queues itself on its space for a later flush. Moving or reshaping puts it
 * on a second queue, which has its pairs looked at again. A new receiver, or an override turned on
 * or off, first ends the pairs under the old setting and then registers the shapes again under the
 * new one. Both queues belong to the current space, so changing space must empty them.
 */
#include "servers/physics_2d/area_2d_sw.h"

#include "servers/physics_2d/space_2d_sw.h"

Area2DSW::Area2DSW() :
		CollisionObject2DSW(TYPE_AREA), monitor_query_list(this), moved_list(this) {
}

Area2DSW::~Area2DSW() {
	constraints.clear();
	monitored_areas.clear();
	monitored_bodies.clear();
	// Both queue links are stored inside the area, so a list still holding one would point into
	// freed memory.
	moved_list.remove_from_list();
	monitor_query_list.remove_from_list();
}

// An area in no space has no list to join. The in_list test keeps it queued once, however many
// moves and shape changes come before the next step.
void Area2DSW::queue_overlap_check() {
	if (get_space() && !moved_list.in_list()) {
		get_space()->get_moved_area_list().add(&moved_list);
	}
}

void Area2DSW::shapes_changed() {
	queue_overlap_check();
}

void Area2DSW::set_transform(const Transform2D &p_transform) {
	queue_overlap_check();
	_set_transform(p_transform);
	// The transform is stored as given, scale included, so its inverse has to be the affine one.
	_set_inv_transform(p_transform.affine_inverse());
}

void Area2DSW::set_space(Space2DSW *p_space) {
	if (get_space()) {
		if (monitor_query_list.in_list()) {
			get_space()->get_monitor_query_list().remove(&monitor_query_list);
		}
		if (moved_list.in_list()) {
			get_space()->get_moved_area_list().remove(&moved_list);
		}
	}
	// Overlaps not yet reported belong to the old space.
	monitored_bodies.clear();
	monitored_areas.clear();
	// Remembered here because get_space() no longer answers the old space once the move is done,
	// and the cleanup below needs it.
	Space2DSW *old_space = get_space();
	move_to_space(p_space);
	if (old_space && old_space != p_space) {
		// Leaving ended the overlapping pairs, which counted their exits and queued the
		// area on the old space again: those belong to the old space too.
		if (monitor_query_list.in_list()) {
			old_space->get_monitor_query_list().remove(&monitor_query_list);
		}
		monitored_bodies.clear();
		monitored_areas.clear();
	}
}

// Shared by the body and the area receiver; r_id and r_method are the fields of whichever one is
// being changed.
void Area2DSW::_set_callback(ObjectID &r_id, StringName &r_method, ObjectID p_id, const StringName &p_method) {
	if (p_id == r_id) {
		r_method = p_method;
		return;
	}
	// The entries leave the broad phase so that every overlap is found again, and
	// reported, for the new receiver.
	_unregister_shapes();
	// Stored only after the pairs have ended, so their exits are counted under the old id. The
	// clears below then drop those exits, and the new receiver is not told of objects leaving that
	// it never saw enter.
	r_id = p_id;
	r_method = p_method;
	monitored_bodies.clear();
	monitored_areas.clear();
	shape_changed();
	queue_overlap_check();
}

void Area2DSW::set_monitor_callback(ObjectID p_id, const StringName &p_method) {
	_set_callback(monitor_callback_id, monitor_callback_method, p_id, p_method);
}

void Area2DSW::set_area_monitor_callback(ObjectID p_id, const StringName &p_method) {
	_set_callback(area_monitor_callback_id, area_monitor_callback_method, p_id, p_method);
}

void Area2DSW::set_space_override_mode(Physics2DServer::AreaSpaceOverrideMode p_mode) {
	const bool do_override = p_mode != Physics2DServer::AREA_SPACE_OVERRIDE_DISABLED;
	const bool overriding = space_override_mode != Physics2DServer::AREA_SPACE_OVERRIDE_DISABLED;
	if (do_override == overriding) {
		// Between two overriding modes the pairs stay, but the step must combine by the
		// new mode, so it is stored.
		space_override_mode = p_mode;
		return;
	}
	// Must run before the new mode is stored: an ending pair takes the area off its body only
	// while the mode still says it overrides. With the mode already disabled, the body would keep
	// its reference to the area.
	_unregister_shapes();
	space_override_mode = p_mode;
	shape_changed();
}

// Bodies read these values through their reference to the area and sort their areas by priority in
// each force integration, so no change here needs the pairs to be made again.
void Area2DSW::set_param(Physics2DServer::AreaParameter p_param, const Variant &p_value) {
	switch (p_param) {
		case Physics2DServer::AREA_PARAM_GRAVITY:
			gravity = p_value;
			break;
		case Physics2DServer::AREA_PARAM_GRAVITY_VECTOR:
			gravity_vector = p_value;
			break;
		case Physics2DServer::AREA_PARAM_GRAVITY_IS_POINT:
			gravity_is_point = p_value;
			break;
		case Physics2DServer::AREA_PARAM_GRAVITY_DISTANCE_SCALE:
			gravity_distance_scale = p_value;
			break;
		case Physics2DServer::AREA_PARAM_GRAVITY_POINT_ATTENUATION:
			point_attenuation = p_value;
			break;
		case Physics2DServer::AREA_PARAM_LINEAR_DAMP:
			linear_damp = p_value;
			break;
		case Physics2DServer::AREA_PARAM_ANGULAR_DAMP:
			angular_damp = p_value;
			break;
		case Physics2DServer::AREA_PARAM_PRIORITY:
			priority = p_value;
			break;
	}
}

Variant Area2DSW::get_param(Physics2DServer::AreaParameter p_param) const {
	switch (p_param) {
		case Physics2DServer::AREA_PARAM_GRAVITY:
			return gravity;
		case Physics2DServer::AREA_PARAM_GRAVITY_VECTOR:
			return gravity_vector;
		case Physics2DServer::AREA_PARAM_GRAVITY_IS_POINT:
			return gravity_is_point;
		case Physics2DServer::AREA_PARAM_GRAVITY_DISTANCE_SCALE:
			return gravity_distance_scale;
		case Physics2DServer::AREA_PARAM_GRAVITY_POINT_ATTENUATION:
			return point_attenuation;
		case Physics2DServer::AREA_PARAM_LINEAR_DAMP:
			return linear_damp;
		case Physics2DServer::AREA_PARAM_ANGULAR_DAMP:
			return angular_damp;
		case Physics2DServer::AREA_PARAM_PRIORITY:
			return priority;
	}
	return Variant();
}

void Area2DSW::set_monitorable(bool p_monitorable) {
	if (monitorable == p_monitorable) {
		return;
	}
	monitorable = p_monitorable;
	_set_static(!monitorable);
}

void Area2DSW::_queue_monitor_update() {
	ERR_FAIL_COND(!get_space());
	if (!monitor_query_list.in_list()) {
		get_space()->get_monitor_query_list().add(&monitor_query_list);
	}
}

// Adds one change to the sum for this pair of entries. An overlap that begins and ends before the
// flush gives 1 - 1 = 0, which means nothing to report; one that only ended stands at -1.
void Area2DSW::_count_overlap(Map<MonitorKey, int> &r_monitored, CollisionObject2DSW *p_other, uint32_t p_other_shape,
		uint32_t p_self_shape, int p_delta) {
	MonitorKey key;
	key.rid = p_other->get_self();
	key.instance_id = p_other->get_instance_id();
	key.body_shape = p_other_shape;
	key.area_shape = p_self_shape;
	r_monitored[key] += p_delta;
	_queue_monitor_update();
}

void Area2DSW::add_body_to_query(CollisionObject2DSW *p_body, uint32_t p_body_shape, uint32_t p_area_shape) {
	_count_overlap(monitored_bodies, p_body, p_body_shape, p_area_shape, 1);
}

void Area2DSW::remove_body_from_query(CollisionObject2DSW *p_body, uint32_t p_body_shape, uint32_t p_area_shape) {
	_count_overlap(monitored_bodies, p_body, p_body_shape, p_area_shape, -1);
}

void Area2DSW::add_area_to_query(Area2DSW *p_area, uint32_t p_area_shape, uint32_t p_self_shape) {
	_count_overlap(monitored_areas, p_area, p_area_shape, p_self_shape, 1);
}

void Area2DSW::remove_area_from_query(Area2DSW *p_area, uint32_t p_area_shape, uint32_t p_self_shape) {
	_count_overlap(monitored_areas, p_area, p_area_shape, p_self_shape, -1);
}
