#ifndef ZARVO_MOBILE_VR_INTERFACE_H
#define ZARVO_MOBILE_VR_INTERFACE_H

// The XR interface of a phone in a two-lens viewer: the left half of the screen shows the
// left eye, the right half the right eye. The head's rotation comes from fusing the phone's
// motion sensors; its height is a setting. Lengths of the viewer are in centimetres.

#include "core/math/basis.h"
#include "servers/arvr/arvr_interface.h"

class MobileVRInterface : public ARVRInterface {
	ZARVO_CLASS(MobileVRInterface, ARVRInterface);

	bool initialized = false;
	Basis orientation;
	real_t eye_height = 1.85f;
	uint64_t last_ticks = 0;

	real_t intraocular_dist = 6.0f;
	real_t display_width = 14.5f;
	real_t display_to_lens = 4.0f;
	real_t oversample = 1.5f;
	real_t k1 = 0.215f;
	real_t k2 = 0.215f;

	int mag_count = 0;
	bool has_gyro = false;
	bool sensor_first = false;
	Vector3 last_accerometer_data;
	Vector3 last_magnetometer_data;
	Vector3 mag_current_min;
	Vector3 mag_current_max;
	Vector3 mag_next_min;
	Vector3 mag_next_max;

	real_t floor_decimals(real_t p_value, real_t p_power_of_10) const;
	Vector3 floor_decimals(const Vector3 &p_vector, real_t p_power_of_10) const;
	Vector3 low_pass(const Vector3 &p_vector, const Vector3 &p_last_vector, real_t p_factor) const;
	Vector3 scrub(const Vector3 &p_vector, const Vector3 &p_last_vector, real_t p_power_of_10, real_t p_factor) const;
	Basis combine_acc_mag(const Vector3 &p_grav, const Vector3 &p_magneto) const;
	void set_position_from_sensors();

protected:
	static void register_methods();

public:
	void set_eye_height(real_t p_eye_height) { eye_height = p_eye_height; }
	real_t get_eye_height() const { return eye_height; }
	void set_iod(real_t p_iod) { intraocular_dist = p_iod; }
	real_t get_iod() const { return intraocular_dist; }
	void set_display_width(real_t p_display_width) { display_width = p_display_width; }
	real_t get_display_width() const { return display_width; }
	void set_display_to_lens(real_t p_display_to_lens) { display_to_lens = p_display_to_lens; }
	real_t get_display_to_lens() const { return display_to_lens; }
	void set_oversample(real_t p_oversample) { oversample = p_oversample; }
	real_t get_oversample() const { return oversample; }
	void set_k1(real_t p_k1) { k1 = p_k1; }
	real_t get_k1() const { return k1; }
	void set_k2(real_t p_k2) { k2 = p_k2; }
	real_t get_k2() const { return k2; }

	// The head's rotation as the fusion left it.
	Basis get_orientation() const { return orientation; }
	// What the last commit handed to the lens pass (the headless back end draws nothing).
	Rect2 last_dest_rect;
	Vector2 last_eye_center;

	StringName get_name() const override { return StringName("Native mobile"); }
	int get_capabilities() const override { return ARVR_STEREO; }
	bool is_initialized() const override { return initialized; }
	bool initialize() override;
	void uninitialize() override;
	Size2 get_render_targetsize() override;
	bool is_stereo() override { return true; }
	Transform get_transform_for_eye(Eyes p_eye, const Transform &p_cam_transform) override;
	CameraMatrix get_projection_for_eye(Eyes p_eye, real_t p_aspect, real_t p_z_near, real_t p_z_far) override;
	void commit_for_eye(Eyes p_eye, RID p_render_target, const Rect2 &p_screen_rect) override;
	void process() override;
	void interface_notification(int p_what) override;

	MobileVRInterface() = default;
	~MobileVRInterface() override;
};

#endif // ZARVO_MOBILE_VR_INTERFACE_H
