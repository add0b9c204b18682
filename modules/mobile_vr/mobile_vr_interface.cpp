/*
 * Turns phone motion sensors into a head orientation and gives a renderer what it needs to draw a
 * side-by-side stereo view. While initialized, process() reads the sensors once per call and
 * updates orientation, which get_transform_for_eye() later combines with the camera and the eye
 * offset. The render size, projection and screen placement come from the viewer's measurements
 * instead, and these must agree for the two images to fuse. interface_lock is held across the
 * sensor update and the per-eye queries, so a query doesn't see orientation halfway through
 * process().
 */
#include "modules/mobile_vr/mobile_vr_interface.h"

#include "core/class_db.h"
#include "core/os/input.h"
#include "core/os/os.h"
#include "servers/arvr_server.h"

// Rounds towards minus infinity, not towards zero: with a power of 100, 1.239 gives 1.23 but
// -1.234 gives -1.24.
real_t MobileVRInterface::floor_decimals(real_t p_value, real_t p_power_of_10) const {
	return Math::floor(p_value * p_power_of_10) / p_power_of_10;
}

Vector3 MobileVRInterface::floor_decimals(const Vector3 &p_vector, real_t p_power_of_10) const {
	return Vector3(floor_decimals(p_vector.x, p_power_of_10), floor_decimals(p_vector.y, p_power_of_10), floor_decimals(p_vector.z, p_power_of_10));
}

Vector3 MobileVRInterface::low_pass(const Vector3 &p_vector, const Vector3 &p_last_vector, real_t p_factor) const {
	return p_vector + (p_last_vector - p_vector) * p_factor;
}

Vector3 MobileVRInterface::scrub(const Vector3 &p_vector, const Vector3 &p_last_vector, real_t p_power_of_10, real_t p_factor) const {
	return low_pass(floor_decimals(p_vector, p_power_of_10), p_last_vector, p_factor);
}

// The orientation that gravity and the magnetic field fix on their own: rows -east, up and
// north.
Basis MobileVRInterface::combine_acc_mag(const Vector3 &p_grav, const Vector3 &p_magneto) const {
	// Gravity points down, so its opposite is up. The first cross product is horizontal, and
	// crossing up with it again gives a third axis at right angles to both, which drops the
	// vertical dip of the magnetic field. The inputs must not be parallel, or no heading can be
	// derived.
	const Vector3 up = -p_grav.normalized();
	const Vector3 magneto_east = up.cross(p_magneto.normalized()).normalized();
	const Vector3 magneto = up.cross(magneto_east).normalized();
	Basis acc_mag_m3;
	acc_mag_m3.elements[0] = -magneto_east;
	acc_mag_m3.elements[1] = up;
	acc_mag_m3.elements[2] = magneto;
	return acc_mag_m3;
}

// One axis of a magnetometer reading, recentred and scaled by the extremes seen so far. Only
// an axis that has a range is rescaled: before the calibration window first moves on every
// range is 0, and the reading passes through as it came.
static real_t rescale_magnetometer_axis(real_t p_value, real_t p_min, real_t p_max) {
	if (p_max - p_min == 0) {
		return p_value;
	}
	const real_t centred = real_t(double(p_value) - (double(p_min) + double(p_max)) * 0.5);
	return real_t(double(centred - p_min) / (double(p_max - p_min) * 2.0 - 1.0));
}

// Expects the caller to hold interface_lock, as process() does. The steps run in order: calibrate
// the magnetometer, filter, choose a gravity source, turn by the gyroscope, then correct against
// gravity or the magnetic field.
void MobileVRInterface::set_position_from_sensors() {
	OS *os = OS::get_singleton();
	const uint64_t ticks = os ? os->get_ticks_usec() : 0;
	// Seconds since the previous update, or since initialize() on the first one; the gyroscope and
	// drift steps scale their angles by it.
	const real_t delta_time = real_t(double(ticks - last_ticks) / 1000000.0);

	Input *input = Input::get_singleton();
	Vector3 acc, gyro, grav, magneto;
	if (input) {
		acc = input->get_accelerometer();
		gyro = input->get_gyroscope();
		grav = input->get_gravity();
		magneto = input->get_magnetometer();
	}

	// The calibration window moves on at every 22nd reading; the running extremes are kept
	// since initialize.
	if (mag_count > 20) {
		mag_current_min = mag_next_min;
		mag_current_max = mag_next_max;
		mag_count = 0;
	} else {
		mag_count++;
	}
	// The raw reading widens the next window before it is rescaled by the current one, so a new
	// extreme has no effect on scaling until the window moves on.
	for (int axis = 0; axis < 3; axis++) {
		if (magneto[axis] > mag_next_max[axis]) {
			mag_next_max[axis] = magneto[axis];
		}
		if (mag_next_min[axis] > magneto[axis]) {
			mag_next_min[axis] = magneto[axis];
		}
		magneto[axis] = rescale_magnetometer_axis(magneto[axis], mag_current_min[axis], mag_current_max[axis]);
	}

	// The first reading after initialize() has no predecessor, so it is taken unfiltered rather
	// than blended with a stale value.
	if (sensor_first) {
		sensor_first = false;
	} else {
		acc = scrub(acc, last_accerometer_data, 100.0f, 0.2f);
		magneto = scrub(magneto, last_magnetometer_data, 1000.0f, 0.3f);
	}
	// The filtered values are stored, not the raw ones, so each older reading fades out gradually
	// over the following calls.
	last_accerometer_data = acc;
	last_magnetometer_data = magneto;

	bool has_grav = false;
	if (grav.length() < 0.1) {
		// Without a gravity sensor the accelerometer stands in for it.
		grav = acc;
		if (grav.length() > 0.1) {
			has_grav = true;
		}
	} else {
		has_grav = true;
	}
	const bool has_magneto = magneto.length() > 0.1;
	// Stays set until the next initialize(): a gyroscope reads near zero while the device rests,
	// and that must not switch tracking back to the magnetometer.
	if (gyro.length() > 0.1) {
		has_gyro = true;
	}

	if (has_gyro) {
		// All three turns use the axes orientation had before this update, since it is replaced
		// only after they are combined. The result goes on the left because those axes are given
		// in the outer space.
		Basis rotate;
		rotate = rotate.rotated(orientation.get_axis(0), gyro.x * delta_time);
		rotate = rotate.rotated(orientation.get_axis(1), gyro.y * delta_time);
		rotate = rotate.rotated(orientation.get_axis(2), gyro.z * delta_time);
		orientation = rotate * orientation;
		tracking_state = ARVR_NORMAL_TRACKING;
	}

	// Used only while no gyroscope has been seen. Each call covers a tenth of the remaining turn,
	// which smooths the noisy sensors: with a steady target, 81% of the gap is left after two
	// calls.
	if (has_magneto && has_grav && !has_gyro) {
		const Basis target = combine_acc_mag(grav, magneto);
		const Quat transform_quat = orientation.to_quat();
		const Quat acc_mag_quat = target.to_quat();
		orientation.set_from_quat(transform_quat.slerp(acc_mag_quat, 0.1f));
		tracking_state = ARVR_NORMAL_TRACKING;
	} else if (has_grav) {
		// Keep down pointing down against the gyroscope's drift.
		const Vector3 transformed_grav = orientation.xform(grav.normalized());
		const Vector3 down(0, -1, 0);
		// Cosine of the angle between measured gravity and straight down. At exactly 1 or -1 the
		// cross product below has no direction to serve as an axis, and rounding beyond them would
		// make acos return NaN.
		const real_t tilt = transformed_grav.dot(down);
		if (tilt > -1.0f && tilt < 1.0f) {
			const Vector3 axis = transformed_grav.cross(down).normalized();
			Basis drift_compensation;
			// Corrects a share of the tilt in proportion to time: with 0.02 seconds between calls,
			// a 10 degree error shrinks by 2 degrees. Only tilt is corrected, as gravity says
			// nothing about heading.
			drift_compensation.set_axis_angle(axis, Math::acos(tilt) * delta_time * 10.0f);
			orientation = drift_compensation * orientation;
		}
	}

	// Repeated products gather rounding errors; this keeps orientation a pure rotation, which
	// to_quat() needs on the next call.
	orientation.orthonormalize();
	last_ticks = ticks;
}

bool MobileVRInterface::initialize() {
	ARVRServer *arvr_server = ARVRServer::get_singleton();
	ERR_FAIL_NULL_V(arvr_server, false);
	// A repeated call keeps the current orientation and calibration instead of starting over.
	if (initialized) {
		return true;
	}
	mag_count = 0;
	has_gyro = false;
	sensor_first = true;
	// Starting the extremes far outside and reversed lets the first reading replace both.
	mag_next_min = Vector3(10000, 10000, 10000);
	mag_next_max = Vector3(-10000, -10000, -10000);
	mag_current_min = Vector3(0, 0, 0);
	mag_current_max = Vector3(0, 0, 0);
	orientation = Basis();
	arvr_server->set_primary_interface(Ref<ARVRInterface>(this));
	last_ticks = OS::get_singleton() ? OS::get_singleton()->get_ticks_usec() : 0;
	initialized = true;
	return true;
}

void MobileVRInterface::uninitialize() {
	if (!initialized) {
		return;
	}
	ARVRServer *arvr_server = ARVRServer::get_singleton();
	// The server's own reference: a new one made here, from the destructor, would free
	// the interface a second time.
	if (arvr_server && arvr_server->get_primary_interface() == this) {
		arvr_server->clear_primary_interface_if(arvr_server->get_primary_interface());
	}
	// From here process() skips the sensors and get_transform_for_eye() returns the camera
	// transform unchanged.
	initialized = false;
}

Size2 MobileVRInterface::get_render_targetsize() {
	MutexLock lock(interface_lock);
	// A 1920 by 1080 window with an oversample of 1.5 gives 1440 by 1620 for each eye.
	const Size2 target_size = OS::get_singleton() ? OS::get_singleton()->get_window_size() : Size2();
	// Each eye has half the width of the screen.
	return Size2(real_t(double(target_size.width) * (double(oversample) * 0.5)), target_size.height * oversample);
}

Transform MobileVRInterface::get_transform_for_eye(Eyes p_eye, const Transform &p_cam_transform) {
	MutexLock lock(interface_lock);
	Transform transform_for_eye;
	ARVRServer *arvr_server = ARVRServer::get_singleton();
	ERR_FAIL_NULL_V(arvr_server, transform_for_eye);
	if (!initialized) {
		return p_cam_transform;
	}
	const real_t world_scale = arvr_server->get_world_scale();
	// Centimetres to metres, half the distance to each side.
	const real_t eye_offset = real_t(double(intraocular_dist) * 0.01 * 0.5 * double(world_scale));
	if (p_eye == EYE_LEFT) {
		transform_for_eye.origin.x = -eye_offset;
	} else if (p_eye == EYE_RIGHT) {
		transform_for_eye.origin.x = eye_offset;
	}
	Transform head;
	head.basis = orientation;
	head.origin = Vector3(0, eye_height * world_scale, 0);
	// Applied from right to left: the eye offset comes first, in head space, so the eyes swing
	// round with the head. An iod of 6 puts each eye 0.03 from the centre at a world scale of 1;
	// the mono eye gets no offset.
	return p_cam_transform * arvr_server->get_reference_frame() * head * transform_for_eye;
}

CameraMatrix MobileVRInterface::get_projection_for_eye(Eyes p_eye, real_t p_aspect, real_t p_z_near, real_t p_z_far) {
	MutexLock lock(interface_lock);
	CameraMatrix eye;
	// A viewer without a lens distance, or a view without an aspect, has no off-axis
	// frustum: the bounds would be infinite or NaN, so it sees the mono view.
	if (p_eye == EYE_MONO || display_to_lens == 0 || p_aspect == 0) {
		eye.set_perspective(60.0f, p_aspect, p_z_near, p_z_far, false);
		return eye;
	}
	// Tangents of the view angles: f1 towards the nose, f2 towards the outer edge, f3 up and down
	// before the aspect is applied. With an iod of 6, a width of 14.5 and a lens distance of 4
	// they are 0.75, 1.0625 and 0.90625.
	real_t f1 = real_t((double(intraocular_dist) * 0.5) / double(display_to_lens));
	real_t f2 = real_t((double(display_width - intraocular_dist) * 0.5) / double(display_to_lens));
	real_t f3 = real_t((double(display_width) * 0.25) / double(display_to_lens));
	// Shares the extra width equally between both sides, so the total grows by exactly the
	// oversample: at 1.5, 1.8125 becomes 2.71875.
	const real_t add = real_t(double(f1 + f2) * (double(oversample) - 1.0) * 0.5);
	f1 += add;
	f2 += add;
	f3 *= oversample;
	f3 /= p_aspect;
	if (p_eye == EYE_LEFT) {
		// Multiplying by the near distance turns the tangents into bounds on the near plane. The
		// right eye mirrors the left, with its wide side on the right.
		eye.set_frustum(-f2 * p_z_near, f1 * p_z_near, -f3 * p_z_near, f3 * p_z_near, p_z_near, p_z_far);
	} else {
		eye.set_frustum(-f1 * p_z_near, f2 * p_z_near, -f3 * p_z_near, f3 * p_z_near, p_z_near, p_z_far);
	}
	return eye;
}

void MobileVRInterface::commit_for_eye(Eyes p_eye, RID p_render_target, const Rect2 &p_screen_rect) {
	MutexLock lock(interface_lock);
	ERR_FAIL_COND(!p_render_target.is_valid());
	ERR_FAIL_COND(p_screen_rect == Rect2());
	Rect2 dest = p_screen_rect;
	Vector2 eye_center;
	dest.size.x *= 0.5f;
	if (p_eye == EYE_LEFT) {
		// Distance from the middle of this half of the screen to the lens centre, as a fraction of
		// the half's width. With an iod of 6 and a width of 14.5 it is 0.625 / 7.25, about 0.086;
		// the right eye gets the negative.
		eye_center.x = real_t(((-double(intraocular_dist) * 0.5) + (double(display_width) * 0.25)) / (double(display_width) * 0.5));
	} else if (p_eye == EYE_RIGHT) {
		// Relies on the width being halved already: for a rectangle 1920 wide the right eye starts
		// at 960.
		dest.position.x = dest.size.x;
		eye_center.x = real_t(((double(intraocular_dist) * 0.5) - (double(display_width) * 0.25)) / (double(display_width) * 0.5));
	}
	// The lens-distortion pass would draw the eye here with k1, k2 and the oversample; the
	// headless back end draws nothing, so the values are only kept for inspection.
	last_dest_rect = dest;
	last_eye_center = eye_center;
}

void MobileVRInterface::process() {
	MutexLock lock(interface_lock);
	if (initialized) {
		set_position_from_sensors();
	}
}

// Notifications change no state here.
void MobileVRInterface::interface_notification(int p_what) {
	MutexLock lock(interface_lock);
	(void)p_what;
}

void MobileVRInterface::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_eye_height", &MobileVRInterface::set_eye_height);
	ClassDB::bind_method("get_eye_height", &MobileVRInterface::get_eye_height);
	ClassDB::bind_method("set_iod", &MobileVRInterface::set_iod);
	ClassDB::bind_method("get_iod", &MobileVRInterface::get_iod);
	ClassDB::bind_method("set_display_width", &MobileVRInterface::set_display_width);
	ClassDB::bind_method("get_display_width", &MobileVRInterface::get_display_width);
	ClassDB::bind_method("set_display_to_lens", &MobileVRInterface::set_display_to_lens);
	ClassDB::bind_method("get_display_to_lens", &MobileVRInterface::get_display_to_lens);
	ClassDB::bind_method("set_oversample", &MobileVRInterface::set_oversample);
	ClassDB::bind_method("get_oversample", &MobileVRInterface::get_oversample);
	ClassDB::bind_method("set_k1", &MobileVRInterface::set_k1);
	ClassDB::bind_method("get_k1", &MobileVRInterface::get_k1);
	ClassDB::bind_method("set_k2", &MobileVRInterface::set_k2);
	ClassDB::bind_method("get_k2", &MobileVRInterface::get_k2);

	// Properties refer to their accessors by the names bound above, so a renamed method must be
	// changed in both places.
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "eye_height", PROPERTY_HINT_RANGE, "0.0,3.0,0.1"), "set_eye_height", "get_eye_height");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "iod", PROPERTY_HINT_RANGE, "4.0,10.0,0.1"), "set_iod", "get_iod");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "display_width", PROPERTY_HINT_RANGE, "5.0,25.0,0.1"), "set_display_width", "get_display_width");
	// get_projection_for_eye() tests for a distance of 0 itself and does not lean on the lower
	// bound given here.
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "display_to_lens", PROPERTY_HINT_RANGE, "5.0,25.0,0.1"), "set_display_to_lens", "get_display_to_lens");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "oversample", PROPERTY_HINT_RANGE, "1.0,2.0,0.1"), "set_oversample", "get_oversample");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "k1", PROPERTY_HINT_RANGE, "0.1,10.0,0.0001"), "set_k1", "get_k1");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "k2", PROPERTY_HINT_RANGE, "0.1,10.0,0.0001"), "set_k2", "get_k2");
}

MobileVRInterface::~MobileVRInterface() {
	if (initialized) {
		uninitialize();
	}
}
