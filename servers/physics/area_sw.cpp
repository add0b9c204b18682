#include "servers/physics/area_sw.h"

#include "servers/physics/broad_phase_sw.h"

void AreaSW::shapes_changed() {
	if (get_space() && !moved_list.in_list()) {
		get_space()->area_add_to_moved_list(&moved_list);
	}
}

void AreaSW::_remove_broad_phase_entries() {
	if (!get_space()) {
		return;
	}
	BroadPhaseSW *broad_phase = get_space()->get_broadphase();
	for (int i = 0; i < get_shape_count(); i++) {
		if (get_shape_broad_phase_id(i) != 0) {
			broad_phase->remove(get_shape_broad_phase_id(i));
			_clear_shape_broad_phase_id(i);
		}
	}
}

void AreaSW::set_transform(const Transform &p_transform) {
	if (get_space() && !moved_list.in_list()) {
		get_space()->area_add_to_moved_list(&moved_list);
	}
	_set_transform(p_transform);
	_set_inv_transform(p_transform.affine_inverse());
}

void AreaSW::set_space(SpaceSW *p_space) {
	if (get_space()) {
		if (monitor_query_list.in_list()) {
			get_space()->area_remove_from_monitor_query_list(&monitor_query_list);
		}
		if (moved_list.in_list()) {
			get_space()->area_remove_from_moved_list(&moved_list);
		}
	}
	move_to_space(p_space);
}

void AreaSW::set_space_override_mode(PhysicsServer::AreaSpaceOverrideMode p_mode) {
	const bool do_override = p_mode != PhysicsServer::AREA_SPACE_OVERRIDE_DISABLED;
	if (do_override == (space_override_mode != PhysicsServer::AREA_SPACE_OVERRIDE_DISABLED)) {
		space_override_mode = p_mode;
		return;
	}
	// Entering or leaving the disabled mode changes which bodies list the area: the
	// pairs are rebuilt under the new mode.
	_remove_broad_phase_entries();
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
	_remove_broad_phase_entries();
	monitor_callback_id = p_id;
	monitor_callback_method = p_method;
	shape_changed();
	if (get_space() && !moved_list.in_list()) {
		get_space()->area_add_to_moved_list(&moved_list);
	}
}

void AreaSW::set_area_monitor_callback(ObjectID p_id, const StringName &p_method) {
	if (p_id == area_monitor_callback_id) {
		area_monitor_callback_method = p_method;
		return;
	}
	_remove_broad_phase_entries();
	area_monitor_callback_id = p_id;
	area_monitor_callback_method = p_method;
	shape_changed();
	if (get_space() && !moved_list.in_list()) {
		get_space()->area_add_to_moved_list(&moved_list);
	}
}

void AreaSW::set_monitorable(bool p_monitorable) {
	if (monitorable == p_monitorable) {
		return;
	}
	monitorable = p_monitorable;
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
}
