/*
 * Moves the camera a fraction of the way to its target at each internal process step, the fraction
 * being speed times frame time. The target is kept as a path and looked up anew at each step, so a
 * node that is gone only pauses the motion. Enabling interpolation switches internal processing
 * on; setting a target alone moves nothing.
 */
#include "scene/3d/interpolated_camera.h"

#include "core/class_db.h"
#include "core/error_macros.h"
#include "scene/main/scene_tree.h"

void InterpolatedCamera::_set_target(const Object *p_target) {
	ERR_FAIL_NULL(p_target);
	// An object that is not a Spatial casts to null and is rejected in set_target, which keeps the
	// old target.
	set_target(Object::cast_to<Spatial>(p_target));
}

void InterpolatedCamera::set_target(const Spatial *p_target) {
	ERR_FAIL_NULL(p_target);
	target = get_path_to(p_target);
}

void InterpolatedCamera::set_interpolation_enabled(bool p_enable) {
	if (enabled == p_enable) {
		return;
	}
	enabled = p_enable;
	set_process_internal(enabled);
}

void InterpolatedCamera::_notification(int p_what) {
	if (p_what != NOTIFICATION_INTERNAL_PROCESS || !enabled) {
		return;
	}
	const Spatial *node = Object::cast_to<Spatial>(get_node_or_null(target));
	if (!node) {
		return;
	}
	// Held to [0, 1]: a long frame or a high speed lands on the target, never past it.
	const float w = CLAMP(speed * (get_tree() ? get_process_delta_time() : 0.0f), 0.0f, 1.0f);
	// Each step covers a share of what is left, so the approach slows down: two steps of weight
	// 0.5 reach 0.5, then 0.75 of the way to a resting target.
	set_global_transform(get_global_transform().interpolate_with(node->get_global_transform(), w));

	const Camera *cam = Object::cast_to<Camera>(node);
	// Lens values blend only between equal modes. A field of view of 70 with a target of 50 and a
	// weight of 0.1 becomes 68.
	if (cam && cam->get_projection() == get_projection()) {
		const float new_near = get_znear() + (cam->get_znear() - get_znear()) * w;
		const float new_far = get_zfar() + (cam->get_zfar() - get_zfar()) * w;
		if (get_projection() == PROJECTION_ORTHOGONAL) {
			set_orthogonal(get_size() + (cam->get_size() - get_size()) * w, new_near, new_far);
		} else {
			set_perspective(get_fov() + (cam->get_fov() - get_fov()) * w, new_near, new_far);
		}
	}
}

void InterpolatedCamera::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_target_path", &InterpolatedCamera::set_target_path);
	ClassDB::bind_method("get_target_path", &InterpolatedCamera::get_target_path);
	ClassDB::bind_method("set_target", &InterpolatedCamera::_set_target);
	ClassDB::bind_method("set_speed", &InterpolatedCamera::set_speed);
	ClassDB::bind_method("get_speed", &InterpolatedCamera::get_speed);
	ClassDB::bind_method("set_interpolation_enabled", &InterpolatedCamera::set_interpolation_enabled);
	ClassDB::bind_method("is_interpolation_enabled", &InterpolatedCamera::is_interpolation_enabled);
	ClassDB::add_property(cls, PropertyInfo(Variant::NODE_PATH, "target"), "set_target_path", "get_target_path");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "speed"), "set_speed", "get_speed");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "enabled"), "set_interpolation_enabled",
			"is_interpolation_enabled");
}
