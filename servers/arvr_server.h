#ifndef ZARVO_ARVR_SERVER_H
#define ZARVO_ARVR_SERVER_H

#include "core/math/camera_matrix.h"
#include "core/math/rect2.h"
#include "core/math/transform.h"
#include "core/reference.h"
#include "core/rid.h"
#include "core/vector.h"

// One XR device as the frame drawing sees it: it reports its render size and whether it
// is stereo, provides the textures of each eye and takes each rendered eye.
class ARVRInterface : public Reference {
	ZARVO_CLASS(ARVRInterface, Reference);

public:
	enum Eyes {
		EYE_MONO,
		EYE_LEFT,
		EYE_RIGHT,
	};

	virtual bool is_initialized() const = 0;
	virtual void process() = 0;
	virtual Size2 get_render_targetsize() = 0;
	virtual bool is_stereo() = 0;
	virtual unsigned int get_external_texture_for_eye(Eyes p_eye) = 0;
	virtual unsigned int get_external_depth_for_eye(Eyes p_eye) = 0;
	virtual void commit_for_eye(Eyes p_eye, RID p_render_target, const Rect2 &p_screen_rect) = 0;
	// The view of one eye: an interface that tracks nothing sees through the world
	// origin with the identity projection.
	virtual CameraMatrix get_projection_for_eye(Eyes p_eye, real_t p_aspect, real_t p_z_near, real_t p_z_far) {
		(void)p_eye;
		(void)p_aspect;
		(void)p_z_near;
		(void)p_z_far;
		return CameraMatrix();
	}
	virtual Transform get_transform_for_eye(Eyes p_eye, const Transform &p_world_origin) {
		(void)p_eye;
		return p_world_origin;
	}
};

// The registry of XR interfaces and trackers. Interfaces come with the XR subsystem; until
// then the server keeps the interfaces added to it, steps them once per drawn frame and
// records the frame timings. It lists no trackers.
class ARVRServer : public Object {
	ZARVO_CLASS(ARVRServer, Object);

	static ARVRServer *singleton;

	Vector<Ref<ARVRInterface>> interfaces;
	Ref<ARVRInterface> primary_interface;
	Transform world_origin;
	uint64_t last_process_usec = 0;
	uint64_t last_commit_usec = 0;
	uint64_t last_frame_usec = 0;

public:
	static ARVRServer *get_singleton() { return singleton; }

	void add_interface(const Ref<ARVRInterface> &p_interface);
	void remove_interface(const Ref<ARVRInterface> &p_interface);
	int get_interface_count() const { return interfaces.size(); }
	int get_tracker_count() const { return 0; }

	Ref<ARVRInterface> get_primary_interface() const { return primary_interface; }
	void set_primary_interface(const Ref<ARVRInterface> &p_interface) { primary_interface = p_interface; }

	// Where the tracking space sits in the world.
	Transform get_world_origin() const { return world_origin; }
	void set_world_origin(const Transform &p_origin) { world_origin = p_origin; }

	// The per-frame step: the tick of this step, then every initialized interface processed.
	void process_interfaces();
	// After an XR viewport was committed: the commit tick and the time since the step.
	void mark_commit();

	uint64_t get_last_process_usec() const { return last_process_usec; }
	uint64_t get_last_commit_usec() const { return last_commit_usec; }
	uint64_t get_last_frame_usec() const { return last_frame_usec; }

	ARVRServer();
	~ARVRServer() override;
};

#endif // ZARVO_ARVR_SERVER_H
