#include "scene/3d/spatial_velocity_tracker.h"

#include "core/class_db.h"
#include "core/engine.h"
#include "core/os/os.h"

uint64_t SpatialVelocityTracker::current_frame() const {
	Engine *engine = Engine::get_singleton();
	if (!engine) {
		return 0;
	}
	return physics_step ? engine->get_physics_frames() : engine->get_idle_frames();
}

double SpatialVelocityTracker::current_time() const {
	if (physics_step) {
		Engine *engine = Engine::get_singleton();
		const int ips = engine ? engine->get_iterations_per_second() : 60;
		return double(current_frame()) / double(ips > 0 ? ips : 60);
	}
	return OS::get_singleton() ? double(OS::get_singleton()->get_ticks_usec()) / 1000000.0 : 0.0;
}

void SpatialVelocityTracker::reset(const Vector3 &p_new_pos) {
	PositionHistory ph;
	ph.frame = current_frame();
	ph.time = current_time();
	ph.position = p_new_pos;
	position_history[0] = ph;
	position_history_len = 1;
}

void SpatialVelocityTracker::update_position(const Vector3 &p_position) {
	PositionHistory ph;
	ph.frame = current_frame();
	ph.time = current_time();
	ph.position = p_position;
	if (position_history_len == 0 || position_history[0].frame != ph.frame) {
		for (int i = 3; i > 0; i--) {
			position_history[i] = position_history[i - 1];
		}
		if (position_history_len < 4) {
			position_history_len++;
		}
	}
	position_history[0] = ph;
}

Vector3 SpatialVelocityTracker::get_tracked_linear_velocity() const {
	Vector3 distance;
	double elapsed = 0.0;
	for (int i = 1; i < position_history_len; i++) {
		distance += position_history[i - 1].position - position_history[i].position;
		elapsed += position_history[i - 1].time - position_history[i].time;
	}
	if (!(elapsed > 0.0)) {
		return Vector3();
	}
	return distance / real_t(elapsed);
}

void SpatialVelocityTracker::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_track_physics_step", &SpatialVelocityTracker::set_track_physics_step);
	ClassDB::bind_method("is_tracking_physics_step", &SpatialVelocityTracker::is_tracking_physics_step);
	ClassDB::bind_method("update_position", &SpatialVelocityTracker::update_position);
	ClassDB::bind_method("get_tracked_linear_velocity", &SpatialVelocityTracker::get_tracked_linear_velocity);
	ClassDB::bind_method("reset", &SpatialVelocityTracker::reset);
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "track_physics_step"), "set_track_physics_step",
			"is_tracking_physics_step");
}
