#ifndef ZARVO_SPATIAL_VELOCITY_TRACKER_H
#define ZARVO_SPATIAL_VELOCITY_TRACKER_H

// Estimates the velocity of something that moves by sampling its position, at most once
// per frame, and dividing the distance covered by the time it took.

#include "core/math/vector3.h"
#include "core/reference.h"

class SpatialVelocityTracker : public Reference {
	ZARVO_CLASS(SpatialVelocityTracker, Reference);

	struct PositionHistory {
		uint64_t frame = 0;
		// Seconds since the first sample; physics frames count one physics step each.
		double time = 0.0;
		Vector3 position;
	};

	bool physics_step = false;
	PositionHistory position_history[4];
	int position_history_len = 0;

	uint64_t current_frame() const;
	double current_time() const;

protected:
	static void register_methods();

public:
	void reset(const Vector3 &p_new_pos);
	void set_track_physics_step(bool p_track_physics_step) { physics_step = p_track_physics_step; }
	bool is_tracking_physics_step() const { return physics_step; }
	// Replaces the newest sample when it was taken in the same frame.
	void update_position(const Vector3 &p_position);
	Vector3 get_tracked_linear_velocity() const;
};

#endif // ZARVO_SPATIAL_VELOCITY_TRACKER_H
