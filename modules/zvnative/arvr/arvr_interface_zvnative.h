#ifndef ZARVO_ARVR_INTERFACE_ZVNATIVE_H
#define ZARVO_ARVR_INTERFACE_ZVNATIVE_H

// An XR interface whose every operation a native library's record answers (see
// zarvo_arvr_interface). Unbound, each operation reports and answers a neutral value.
// The XR rows of the API table, through which such a library registers interfaces and
// feeds its controllers to the XR server and to Input as joypads, live here too.

#include "modules/zvnative/zarvo_native_api.h"
#include "servers/arvr/arvr_interface.h"

class ARVRInterfaceZVNative : public ARVRInterface {
	ZARVO_CLASS(ARVRInterfaceZVNative, ARVRInterface);

	const zarvo_arvr_interface *record = nullptr;
	void *interface_data = nullptr;

	bool has_version(uint32_t p_minor) const;

protected:
	static void register_methods();

public:
	// Replaces the bound record: the old one's data is destroyed first.
	void set_interface(const zarvo_arvr_interface *p_record);
	const zarvo_arvr_interface *get_record() const { return record; }

	StringName get_name() const override;
	int get_capabilities() const override;
	bool is_initialized() const override;
	bool initialize() override;
	void uninitialize() override;
	bool get_anchor_detection_is_enabled() const override;
	void set_anchor_detection_is_enabled(bool p_enable) override;
	int get_camera_feed_id() override;
	Size2 get_render_targetsize() override;
	bool is_stereo() override;
	Transform get_transform_for_eye(Eyes p_eye, const Transform &p_cam_transform) override;
	CameraMatrix get_projection_for_eye(Eyes p_eye, real_t p_aspect, real_t p_z_near, real_t p_z_far) override;
	unsigned int get_external_texture_for_eye(Eyes p_eye) override;
	unsigned int get_external_depth_for_eye(Eyes p_eye) override;
	void commit_for_eye(Eyes p_eye, RID p_render_target, const Rect2 &p_screen_rect) override;
	void process() override;
	void interface_notification(int p_what) override;

	ARVRInterfaceZVNative();
	~ARVRInterfaceZVNative() override;
};

// The part of the screen an eye's image goes to: the left or right half of p_rect for
// those eyes, the whole of it otherwise.
Rect2 arvr_zvnative_eye_rect(int p_eye, const Rect2 &p_rect);

namespace zvn_rows {
void zarvo_arvr_register_interface(const zarvo_arvr_interface *p_interface);
zarvo_real zarvo_arvr_get_worldscale();
zarvo_transform zarvo_arvr_get_reference_frame();
void zarvo_arvr_blit_to_screen(int p_eye, const zarvo_rid *p_render_target, const zarvo_rect2 *p_rect);
uint32_t zarvo_arvr_get_texid(const zarvo_rid *p_render_target);
zarvo_int zarvo_arvr_add_controller(const char *p_device_name, zarvo_int p_hand, zarvo_bool p_tracks_orientation,
		zarvo_bool p_tracks_position);
void zarvo_arvr_remove_controller(zarvo_int p_controller_id);
void zarvo_arvr_set_controller_transform(zarvo_int p_controller_id, const zarvo_transform *p_transform,
		zarvo_bool p_tracks_orientation, zarvo_bool p_tracks_position);
void zarvo_arvr_set_controller_button(zarvo_int p_controller_id, zarvo_int p_button, zarvo_bool p_is_pressed);
void zarvo_arvr_set_controller_axis(zarvo_int p_controller_id, zarvo_int p_axis, zarvo_real p_value,
		zarvo_bool p_can_be_negative);
zarvo_real zarvo_arvr_get_controller_rumble(zarvo_int p_controller_id);
void zarvo_arvr_set_interface(zarvo_object *p_interface, const zarvo_arvr_interface *p_record);
uint32_t zarvo_arvr_get_depthid(const zarvo_rid *p_render_target);
} // namespace zvn_rows

#endif // ZARVO_ARVR_INTERFACE_ZVNATIVE_H
