#ifndef ZARVO_ARVR_NODES_H
#define ZARVO_ARVR_NODES_H

// The scene side of XR: the origin of the tracked space, the head camera under it, and
// nodes that follow controller and anchor trackers every frame.

#include "core/math/plane.h"
#include "scene/3d/camera.h"
#include "scene/3d/spatial.h"
#include "scene/resources/mesh.h"

class ARVROrigin;

// A camera under an ARVROrigin, placed at the head pose by the origin every frame.
class ARVRCamera : public Camera {
	ZARVO_CLASS(ARVRCamera, Camera);

protected:
	void _notification(int p_what);

public:
	String get_configuration_warning() const override;

	// The projections come from the primary XR interface; without one, the camera's own.
	Vector3 project_local_ray_normal(const Point2 &p_pos) const override;
	Point2 unproject_position(const Vector3 &p_pos) const override;
	Vector3 project_position(const Point2 &p_point, float p_z_depth) const override;
	Vector<Plane> get_frustum() const override;

	ARVRCamera() = default;
	~ARVRCamera() override = default;
};

// Follows the controller tracker of its id and turns the buttons of the tracker's joypad
// into signals.
class ARVRController : public Spatial {
	ZARVO_CLASS(ARVRController, Spatial);

	int controller_id = 1;
	bool is_active = true;
	int button_states = 0;
	Ref<Mesh> mesh;

protected:
	static void register_methods();
	void _notification(int p_what);

public:
	void set_controller_id(int p_controller_id) { controller_id = p_controller_id; }
	int get_controller_id() const { return controller_id; }
	String get_controller_name() const;
	int get_joystick_id() const;
	int is_button_pressed(int p_button) const;
	float get_joystick_axis(int p_axis) const;
	bool get_is_active() const { return is_active; }
	int get_hand() const;
	real_t get_rumble() const;
	void set_rumble(real_t p_rumble);
	Ref<Mesh> get_mesh() const { return mesh; }
	int get_button_states() const { return button_states; }

	String get_configuration_warning() const override;

	ARVRController() = default;
	~ARVRController() override = default;
};

// Follows the anchor tracker of its id: a tracked real-world plane with a size.
class ARVRAnchor : public Spatial {
	ZARVO_CLASS(ARVRAnchor, Spatial);

	int anchor_id = 1;
	bool is_active = true;
	Vector3 size;
	Ref<Mesh> mesh;

protected:
	static void register_methods();
	void _notification(int p_what);

public:
	void set_anchor_id(int p_anchor_id) { anchor_id = p_anchor_id; }
	int get_anchor_id() const { return anchor_id; }
	String get_anchor_name() const;
	bool get_is_active() const { return is_active; }
	Vector3 get_size() const { return size; }
	Plane get_plane() const;
	Ref<Mesh> get_mesh() const { return mesh; }

	String get_configuration_warning() const override;

	ARVRAnchor() = default;
	~ARVRAnchor() override = default;
};

// The origin of the tracked space in the world. It writes the XR server's world origin
// every frame, moves its tracked camera to the head pose, and passes every notification
// it gets on to the initialized interfaces.
class ARVROrigin : public Spatial {
	ZARVO_CLASS(ARVROrigin, Spatial);

	ARVRCamera *tracked_camera = nullptr;

protected:
	static void register_methods();
	void _notification(int p_what);

public:
	// Set and cleared by ARVRCamera children entering and leaving the tree.
	void set_tracked_camera(ARVRCamera *p_tracked_camera) { tracked_camera = p_tracked_camera; }
	ARVRCamera *get_tracked_camera() const { return tracked_camera; }
	void clear_tracked_camera_if(ARVRCamera *p_tracked_camera);

	real_t get_world_scale() const;
	void set_world_scale(real_t p_world_scale);

	String get_configuration_warning() const override;

	ARVROrigin() = default;
	~ARVROrigin() override = default;
};

#endif // ZARVO_ARVR_NODES_H
