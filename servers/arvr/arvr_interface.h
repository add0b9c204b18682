#ifndef ZARVO_ARVR_INTERFACE_H
#define ZARVO_ARVR_INTERFACE_H

// The base of every XR device driver: what the XR server, the visual server and the XR
// nodes ask of a device. The base itself only adds the primary flag, the initialized flag
// as a property and the tracking status.

#include "core/math/camera_matrix.h"
#include "core/math/rect2.h"
#include "core/math/transform.h"
#include "core/os/mutex.h"
#include "core/reference.h"
#include "core/rid.h"
#include "core/string_name.h"

class ARVRInterface : public Reference {
	ZARVO_CLASS(ARVRInterface, Reference);

public:
	enum Capabilities {
		ARVR_NONE = 0,
		ARVR_MONO = 1,
		ARVR_STEREO = 2,
		ARVR_AR = 4,
		ARVR_EXTERNAL = 8,
	};

	enum Eyes : int {
		EYE_MONO,
		EYE_LEFT,
		EYE_RIGHT,
	};

	enum Tracking_status : int32_t {
		ARVR_NORMAL_TRACKING,
		ARVR_EXCESSIVE_MOTION,
		ARVR_INSUFFICIENT_FEATURES,
		ARVR_UNKNOWN_TRACKING,
		ARVR_NOT_TRACKING,
	};

protected:
	// For the implementation's own use; the base never takes it.
	Mutex interface_lock;
	Tracking_status tracking_state = ARVR_UNKNOWN_TRACKING;

	static void register_methods();

public:
	virtual StringName get_name() const { return StringName("Unknown"); }
	virtual int get_capabilities() const = 0;
	virtual bool is_initialized() const = 0;
	virtual bool initialize() = 0;
	virtual void uninitialize() = 0;
	virtual bool get_anchor_detection_is_enabled() const { return false; }
	virtual void set_anchor_detection_is_enabled(bool p_enable) { (void)p_enable; }
	// 0 names no feed: feed ids start at 1.
	virtual int get_camera_feed_id() { return 0; }
	virtual Size2 get_render_targetsize() = 0;
	virtual bool is_stereo() = 0;
	virtual Transform get_transform_for_eye(Eyes p_eye, const Transform &p_cam_transform) = 0;
	virtual CameraMatrix get_projection_for_eye(Eyes p_eye, real_t p_aspect, real_t p_z_near, real_t p_z_far) = 0;
	virtual unsigned int get_external_texture_for_eye(Eyes p_eye) {
		(void)p_eye;
		return 0;
	}
	virtual unsigned int get_external_depth_for_eye(Eyes p_eye) {
		(void)p_eye;
		return 0;
	}
	virtual void commit_for_eye(Eyes p_eye, RID p_render_target, const Rect2 &p_screen_rect) = 0;
	virtual void process() = 0;
	// A notification of the XR origin node, forwarded by number.
	virtual void interface_notification(int p_what) = 0;

	String _get_name_string() const { return String(get_name()); }
	bool is_primary();
	void set_is_primary(bool p_enable);
	void set_is_initialized(bool p_initialized);
	bool _initialize() { return initialize(); }
	Tracking_status get_tracking_status() const { return tracking_state; }

	ARVRInterface() = default;
	~ARVRInterface() override = default;
};

#endif // ZARVO_ARVR_INTERFACE_H
