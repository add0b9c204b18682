/*
 * Turns a stream of positions into a velocity by dividing the distance covered by the time it
 * took. Samples sit newest first in a four-slot array, each with a stamp in physics steps or
 * microseconds, depending on the mode. update_position adds or replaces the newest sample, and
 * get_tracked_linear_velocity walks back from it through the last 0.2 seconds.
 */
#include "scene/3d/spatial_velocity_tracker.h"

#include "core/class_db.h"
#include "core/engine.h"

uint64_t SpatialVelocityTracker::current_stamp() const {
	Engine *engine = Engine::get_singleton();
	if (!engine) {
		return 0;
	}
	return physics_step ? engine->get_physics_frames() : engine->get_frame_ticks();
}

float SpatialVelocityTracker::stamp_seconds(uint64_t p_from, uint64_t p_to) const {
	if (physics_step) {
		Engine *engine = Engine::get_singleton();
		const int ips = engine ? engine->get_iterations_per_second() : 60;
		// The stamps are unsigned, so p_from must not be the later one. At 60 steps per second, 3
		// steps make 0.05 seconds.
		return float(p_to - p_from) / float(ips);
	}
	return float(double(p_to - p_from) / 1000000.0);
}

void SpatialVelocityTracker::reset(const Vector3 &p_new_pos) {
	position_history[0].frame = current_stamp();
	position_history[0].position = p_new_pos;
	position_history_len = 1;
}

void SpatialVelocityTracker::update_position(const Vector3 &p_position) {
	const uint64_t stamp = current_stamp();
	if (position_history_len == 0 || position_history[0].frame != stamp) {
		position_history_len = MIN(4, position_history_len + 1);
		// Runs from the back so that no sample is overwritten before it has moved; once four are
		// held, the oldest drops out.
		for (int i = position_history_len - 1; i > 0; i--) {
			position_history[i] = position_history[i - 1];
		}
	}
	position_history[0].frame = stamp;
	position_history[0].position = p_position;
}

Vector3 SpatialVelocityTracker::get_tracked_linear_velocity() const {
	if (position_history_len == 0) {
		return Vector3();
	}
	// The age of the newest sample counts against the window too, so an object without updates for
	// more than 0.2 seconds reads as still.
	const float base_time = stamp_seconds(position_history[0].frame, current_stamp());
	if (position_history_len < 2) {
		return Vector3();
	}
	const float window = 0.2f;
	Vector3 distance;
	float elapsed = 0.0f;
	for (int i = 0; i < position_history_len - 1; i++) {
		const float delta = stamp_seconds(position_history[i + 1].frame, position_history[i].frame);
		const Vector3 step = position_history[i].position - position_history[i + 1].position;
		if (base_time + elapsed + delta > window) {
			break;
		}
		distance += step;
		elapsed += delta;
	}
	if (elapsed == 0.0f) {
		return Vector3();
	}
	return distance / elapsed;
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
