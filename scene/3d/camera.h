#ifndef ZARVO_CAMERA_H
#define ZARVO_CAMERA_H

// The point a viewport sees its 3D world from. Without a renderer a camera only places
// the view: it is in its world's camera registry while in a tree, and it can track its
// own velocity for Doppler effects.

#include "scene/3d/spatial.h"
#include "scene/3d/spatial_velocity_tracker.h"

class Camera : public Spatial {
	ZARVO_CLASS(Camera, Spatial);

public:
	enum DopplerTracking : int32_t {
		DOPPLER_TRACKING_DISABLED,
		DOPPLER_TRACKING_IDLE_STEP,
		DOPPLER_TRACKING_PHYSICS_STEP
	};

private:
	DopplerTracking doppler_tracking = DOPPLER_TRACKING_DISABLED;
	Ref<SpatialVelocityTracker> velocity_tracker;
	Ref<World> registered_world;

protected:
	static void register_methods();
	void _notification(int p_what);

public:
	void set_doppler_tracking(DopplerTracking p_tracking);
	DopplerTracking get_doppler_tracking() const { return doppler_tracking; }
	// Zero while tracking is off.
	Vector3 get_doppler_tracked_velocity() const;

	Camera();
	~Camera() override;
};

#endif // ZARVO_CAMERA_H
