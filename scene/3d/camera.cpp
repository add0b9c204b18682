#include "scene/3d/camera.h"

#include "core/class_db.h"
#include "scene/resources/world.h"

void Camera::set_doppler_tracking(DopplerTracking p_tracking) {
	if (doppler_tracking == p_tracking) {
		return;
	}
	doppler_tracking = p_tracking;
	if (p_tracking != DOPPLER_TRACKING_DISABLED) {
		velocity_tracker->set_track_physics_step(p_tracking == DOPPLER_TRACKING_PHYSICS_STEP);
		set_notify_transform(true);
		if (is_inside_tree()) {
			velocity_tracker->reset(get_global_transform().origin);
		}
	} else {
		set_notify_transform(false);
	}
}

Vector3 Camera::get_doppler_tracked_velocity() const {
	if (doppler_tracking == DOPPLER_TRACKING_DISABLED) {
		return Vector3();
	}
	return velocity_tracker->get_tracked_linear_velocity();
}

void Camera::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			registered_world = get_world();
			if (registered_world.is_valid()) {
				registered_world->_register_camera(this);
			}
			if (doppler_tracking != DOPPLER_TRACKING_DISABLED) {
				velocity_tracker->reset(get_global_transform().origin);
			}
		} break;
		case NOTIFICATION_EXIT_TREE: {
			if (registered_world.is_valid()) {
				registered_world->_remove_camera(this);
				registered_world.unref();
			}
		} break;
		case NOTIFICATION_TRANSFORM_CHANGED: {
			if (doppler_tracking != DOPPLER_TRACKING_DISABLED) {
				velocity_tracker->update_position(get_global_transform().origin);
			}
		} break;
		default:
			break;
	}
}

void Camera::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_doppler_tracking", &Camera::set_doppler_tracking);
	ClassDB::bind_method("get_doppler_tracking", &Camera::get_doppler_tracking);
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "doppler_tracking", PROPERTY_HINT_ENUM, "Disabled,Idle,Physics"),
			"set_doppler_tracking", "get_doppler_tracking");
	ClassDB::bind_integer_constant(cls, StringName(), "DOPPLER_TRACKING_DISABLED", DOPPLER_TRACKING_DISABLED);
	ClassDB::bind_integer_constant(cls, StringName(), "DOPPLER_TRACKING_IDLE_STEP", DOPPLER_TRACKING_IDLE_STEP);
	ClassDB::bind_integer_constant(cls, StringName(), "DOPPLER_TRACKING_PHYSICS_STEP", DOPPLER_TRACKING_PHYSICS_STEP);
}

Camera::Camera() {
	velocity_tracker.create_new();
}

Camera::~Camera() {
}
