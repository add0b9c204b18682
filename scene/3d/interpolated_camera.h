#ifndef ZARVO_INTERPOLATED_CAMERA_H
#define ZARVO_INTERPOLATED_CAMERA_H

// A camera that glides each idle frame towards a target node, and towards its projection
// too when the target is a camera of the same mode.

#include "core/node_path.h"
#include "scene/3d/camera.h"

class InterpolatedCamera : public Camera {
	ZARVO_CLASS(InterpolatedCamera, Camera);

	bool enabled = false;
	float speed = 1;
	NodePath target;

	void _set_target(const Object *p_target);

protected:
	static void register_methods();
	void _notification(int p_what);

public:
	void set_target_path(const NodePath &p_path) { target = p_path; }
	NodePath get_target_path() const { return target; }
	void set_target(const Spatial *p_target);
	void set_speed(float p_speed) { speed = p_speed; }
	float get_speed() const { return speed; }
	void set_interpolation_enabled(bool p_enable);
	bool is_interpolation_enabled() const { return enabled; }

	InterpolatedCamera() = default;
	~InterpolatedCamera() override = default;
};

#endif // ZARVO_INTERPOLATED_CAMERA_H
