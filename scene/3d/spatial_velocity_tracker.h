#ifndef ZARVO_SPATIAL_VELOCITY_TRACKER_H
#define ZARVO_SPATIAL_VELOCITY_TRACKER_H

// Estimates the velocity of something that moves from its last few positions, at most one
// a frame (or a physics step); only the last 0.2 seconds of history count.

#include "core/math/vector3.h"
#include "core/reference.h"

class SpatialVelocityTracker : public Reference {
	ZARVO_CLASS(SpatialVelocityTracker, Reference);

	struct PositionHistory {
		// Physics steps run, or the frame's start ticks in microseconds.
		uint64_t frame = 0;
		Vector3 position;
	};

	bool physics_step = false;
	PositionHistory position_history[4];
	int position_history_len = 0;

	uint64_t current_stamp() const;
	// The seconds between two stamps of the current unit.
	float stamp_seconds(uint64_t p_from, uint64_t p_to) const;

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
