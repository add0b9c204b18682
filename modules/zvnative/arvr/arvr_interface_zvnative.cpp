/*
 * Connects the engine's AR/VR server with a native library in both directions.
 * ARVRInterfaceZVNative forwards the engine's calls to a record of function pointers supplied by
 * the library, passing back the data pointer that the record's constructor returned. The functions
 * in zvn_rows go the other way: the library calls them to register an interface, draw an eye's
 * image and maintain controllers. A controller is a tracker in the server, usually paired with a
 * joypad slot, and its buttons and axes travel through a joypad feed that must be set beforehand.
 */
#include "modules/zvnative/arvr/arvr_interface_zvnative.h"

#include <atomic>

#include "core/class_db.h"
#include "core/error_macros.h"
#include "core/os/input.h"
#include "core/print_string.h"
#include "modules/zvnative/arvr/arvr_joypad_feed.h"
#include "modules/zvnative/table_functions/records.h"
#include "servers/arvr/arvr_positional_tracker.h"
#include "servers/arvr_server.h"
#include "servers/visual/rasterizer.h"
#include "servers/visual/visual_server_globals.h"
#include "servers/visual_server.h"

#define ARVR_FILE "modules/zvnative/arvr/arvr_interface_zvnative"

using zvn_rows::as;

namespace {

// The operation's report and answer without a record.
#define REQUIRE_RECORD(m_function)                                                                                  \
	if (!record) {                                                                                                  \
		report_error(m_function, ARVR_FILE, __LINE__, "Condition \"interface == nullptr\" is true.");              \
		return;                                                                                                     \
	}
// The value is given twice, as a string literal to be joined to the message and as the expression
// to return. Being a macro, it returns from the calling method and reports that method's line.
#define REQUIRE_RECORD_V(m_function, m_text, m_value)                                                               \
	if (!record) {                                                                                                  \
		report_error(m_function, ARVR_FILE, __LINE__, "Condition \"interface == nullptr\" is true. Returned: " m_text); \
		return m_value;                                                                                             \
	}

// Accepts major versions 1 to 10, so 0 and 11 are refused. Both functions that take a record from
// a library ask this before storing it.
bool major_accepted(const zarvo_arvr_interface *p_record) {
	return p_record->version.major >= 1 && p_record->version.major <= 10;
}

// Set through arvr_zvnative_set_joypad_feed and not owned here, so the feed must outlive its use.
// Each function loads the pointer once and works with that copy, so a change during the call can't
// mix two feeds.
std::atomic<const ARVRJoypadFeed *> joypad_feed{ nullptr };

// Gives a null reference for an unknown id. Callers check first that the server exists.
Ref<ARVRPositionalTracker> controller(int p_id) {
	return ARVRServer::get_singleton()->find_by_type_and_id(ARVRServer::TRACKER_CONTROLLER, p_id);
}

} // namespace

// ---- ARVRInterfaceZVNative ----

ARVRInterfaceZVNative::ARVRInterfaceZVNative() {
	output_verbose("Construct zvnative interface\n");
}

// The order matters: the library is shut down while its data still exists, then the data is
// destroyed through the record that made it. An interface that never got a record skips both.
ARVRInterfaceZVNative::~ARVRInterfaceZVNative() {
	output_verbose("Destruct zvnative interface\n");
	if (record && record->is_initialized(interface_data)) {
		uninitialize();
	}
	if (record) {
		record->destructor(interface_data);
	}
	record = nullptr;
	interface_data = nullptr;
}

void ARVRInterfaceZVNative::register_methods() {
	// A fresh instance has no record, and asking it for its state would report an error. The
	// defaults are therefore stated outright and equal what the getters return without a record.
	ClassDB::set_property_default_value(get_class_static(), "interface_is_initialized", false);
	ClassDB::set_property_default_value(get_class_static(), "ar_is_anchor_detection_enabled", false);
}

// 1.p_minor or later, as the record's version says.
bool ARVRInterfaceZVNative::has_version(uint32_t p_minor) const {
	// has_version(1) is false for a 1.0 record and true for 1.1 and 2.0. Callers make sure that
	// there is a record, and ask this before touching an entry that older records don't have.
	return record->version.major > 1 || (record->version.major == 1 && record->version.minor >= p_minor);
}

// The record is kept by pointer, not copied, so the library must keep it valid for as long as this
// interface uses it. p_record must not be null; both callers check that.
void ARVRInterfaceZVNative::set_interface(const zarvo_arvr_interface *p_record) {
	if (record) {
		// Old data must go through the old record's destructor, before the pointer to that record
		// is overwritten.
		record->destructor(interface_data);
		interface_data = nullptr;
	}
	record = p_record;
	interface_data = record->constructor(this);
}

StringName ARVRInterfaceZVNative::get_name() const {
	REQUIRE_RECORD_V("get_name", "StringName()", StringName());
	// The library returns a string by value in a plain C struct, which has no destructor of its
	// own. The text is read in place as a String, copied into the name and then destroyed by hand;
	// without that last step its memory would leak.
	zarvo_string returned = record->get_name(interface_data);
	String &text = as<String>(&returned);
	const StringName name = text;
	text.~String();
	return name;
}

int ARVRInterfaceZVNative::get_capabilities() const {
	REQUIRE_RECORD_V("get_capabilities", "0", 0);
	return record->get_capabilities(interface_data);
}

bool ARVRInterfaceZVNative::is_initialized() const {
	REQUIRE_RECORD_V("is_initialized", "false", false);
	return record->is_initialized(interface_data);
}

// An interface that starts successfully becomes the primary one only if the server has none, so a
// choice made earlier stands. The result is the library's own answer, with or without a server.
bool ARVRInterfaceZVNative::initialize() {
	REQUIRE_RECORD_V("initialize", "false", false);
	const bool initialized = record->initialize(interface_data);
	ARVRServer *arvr_server = ARVRServer::get_singleton();
	if (initialized && arvr_server && arvr_server->get_primary_interface().is_null()) {
		arvr_server->set_primary_interface(Ref<ARVRInterface>(this));
	}
	return initialized;
}

// The server gives up this interface as its primary one before the library shuts down, so it isn't
// left with a primary interface that has already stopped.
void ARVRInterfaceZVNative::uninitialize() {
	REQUIRE_RECORD("uninitialize");
	if (ARVRServer *arvr_server = ARVRServer::get_singleton()) {
		// Called from the destructor too, when no count is left to take: the server then
		// holds no reference to this interface, so a primary interface is never this one.
		if (get_reference_count() > 0) {
			arvr_server->clear_primary_interface_if(Ref<ARVRInterface>(this));
		}
	}
	record->uninitialize(interface_data);
}

bool ARVRInterfaceZVNative::get_anchor_detection_is_enabled() const {
	REQUIRE_RECORD_V("get_anchor_detection_is_enabled", "false", false);
	return record->get_anchor_detection_is_enabled(interface_data);
}

void ARVRInterfaceZVNative::set_anchor_detection_is_enabled(bool p_enable) {
	REQUIRE_RECORD("set_anchor_detection_is_enabled");
	record->set_anchor_detection_is_enabled(interface_data, p_enable);
}

// This entry exists from version 1.1 on; for a 1.0 record the answer is 0 and the library isn't
// called.
int ARVRInterfaceZVNative::get_camera_feed_id() {
	REQUIRE_RECORD_V("get_camera_feed_id", "0", 0);
	return has_version(1) ? int(record->get_camera_feed_id(interface_data)) : 0;
}

Size2 ARVRInterfaceZVNative::get_render_targetsize() {
	REQUIRE_RECORD_V("get_render_targetsize", "Size2()", Size2());
	zarvo_vector2 size = record->get_render_targetsize(interface_data);
	return as<Vector2>(&size);
}

bool ARVRInterfaceZVNative::is_stereo() {
	REQUIRE_RECORD_V("is_stereo", "false", false);
	return record->is_stereo(interface_data);
}

Transform ARVRInterfaceZVNative::get_transform_for_eye(Eyes p_eye, const Transform &p_cam_transform) {
	REQUIRE_RECORD_V("get_transform_for_eye", "Transform()", Transform());
	// The camera transform is lent to the library without conversion, and the result is read back
	// the same way. Both directions rely on the C struct and Transform having the same memory
	// layout.
	zarvo_transform returned = record->get_transform_for_eye(interface_data, p_eye,
			reinterpret_cast<const zarvo_transform *>(&p_cam_transform));
	return as<Transform>(&returned);
}

CameraMatrix ARVRInterfaceZVNative::get_projection_for_eye(Eyes p_eye, real_t p_aspect, real_t p_z_near, real_t p_z_far) {
	REQUIRE_RECORD_V("get_projection_for_eye", "CameraMatrix()", CameraMatrix());
	// Starts as the identity, so a library that writes nothing still leaves a defined matrix. The
	// library gets a pointer to the first element and fills sixteen consecutive numbers, which the
	// assertion below guards.
	CameraMatrix projection; // the identity
	static_assert(sizeof(projection.matrix) == 16 * sizeof(zarvo_real), "sixteen floats");
	record->get_projection_for_eye(interface_data, &projection.matrix[0][0], p_eye, p_aspect, p_z_near, p_z_far);
	return projection;
}

unsigned int ARVRInterfaceZVNative::get_external_texture_for_eye(Eyes p_eye) {
	REQUIRE_RECORD_V("get_external_texture_for_eye", "0", 0);
	return has_version(1) ? record->get_external_texture_for_eye(interface_data, p_eye) : 0;
}

// Needs version 1.2, one minor version later than the external colour texture above.
unsigned int ARVRInterfaceZVNative::get_external_depth_for_eye(Eyes p_eye) {
	REQUIRE_RECORD_V("get_external_depth_for_eye", "0", 0);
	return has_version(2) ? record->get_external_depth_for_eye(interface_data, p_eye) : 0;
}

void ARVRInterfaceZVNative::commit_for_eye(Eyes p_eye, RID p_render_target, const Rect2 &p_screen_rect) {
	REQUIRE_RECORD("commit_for_eye");
	// The library receives pointers to this local copy and to the caller's rectangle. Both are
	// good only during the call, so it must not keep them.
	const RID target = p_render_target;
	record->commit_for_eye(interface_data, p_eye, reinterpret_cast<const zarvo_rid *>(&target),
			reinterpret_cast<const zarvo_rect2 *>(&p_screen_rect));
}

void ARVRInterfaceZVNative::process() {
	REQUIRE_RECORD("process");
	record->process(interface_data);
}

// Records older than 1.1 have no such entry, and for them the notification is dropped silently.
void ARVRInterfaceZVNative::interface_notification(int p_what) {
	REQUIRE_RECORD("notification");
	if (has_version(1)) {
		record->notification(interface_data, p_what);
	}
}

// Gives each eye its half of the screen. For a rectangle at x = 0 with a width of 1920, the left
// eye gets 0 to 960 and the right eye 960 to 1920. The width is halved before the right half is
// shifted by it. Other eye values, such as mono, keep the whole rectangle.
Rect2 arvr_zvnative_eye_rect(int p_eye, const Rect2 &p_rect) {
	Rect2 rect = p_rect;
	if (p_eye == ARVRInterface::EYE_LEFT) {
		rect.size.x *= 0.5f;
	} else if (p_eye == ARVRInterface::EYE_RIGHT) {
		rect.size.x *= 0.5f;
		rect.position.x += rect.size.x;
	}
	return rect;
}

// ---- Rows ----

namespace zvn_rows {

// Wraps the library's record in a new interface object. The record is checked before its
// constructor runs, and it is set before the interface is added, so the server isn't given an
// interface without a record.
void zarvo_arvr_register_interface(const zarvo_arvr_interface *p_interface) {
	ERR_FAIL_NULL(p_interface);
	if (!major_accepted(p_interface)) {
		report_error("zarvo_arvr_register_interface", ARVR_FILE, __LINE__,
				"Condition \"(p_interface->version.major == 0) || (p_interface->version.major > 10)\" is true.");
		return;
	}
	// The interface would belong to no server: the library learns now rather than never
	// seeing its interface used.
	ARVRServer *arvr_server = ARVRServer::get_singleton();
	ERR_FAIL_NULL(arvr_server);
	Ref<ARVRInterfaceZVNative> interface;
	interface.create_new();
	interface->set_interface(p_interface);
	arvr_server->add_interface(interface);
}

zarvo_real zarvo_arvr_get_worldscale() {
	ARVRServer *arvr_server = ARVRServer::get_singleton();
	// Without a server the scale is 1, which leaves lengths unchanged.
	ERR_FAIL_NULL_V(arvr_server, 1.0f);
	return arvr_server->get_world_scale();
}

zarvo_transform zarvo_arvr_get_reference_frame() {
	ARVRServer *arvr_server = ARVRServer::get_singleton();
	return record_of<zarvo_transform>(arvr_server ? arvr_server->get_reference_frame() : Transform());
}

void zarvo_arvr_blit_to_screen(int p_eye, const zarvo_rid *p_render_target, const zarvo_rect2 *p_rect) {
	ERR_FAIL_NULL(p_render_target);
	ERR_FAIL_NULL(p_rect);
	const Rect2 screen_rect = arvr_zvnative_eye_rect(p_eye, as<Rect2>(p_rect));
	if (VSG::rasterizer) {
		// The current render target is cleared first, so that the blit goes to the screen and not
		// into a target still bound from earlier drawing.
		VSG::rasterizer->set_current_render_target(RID());
		VSG::rasterizer->blit_render_target_to_screen(as<RID>(p_render_target), screen_rect, 0);
	}
}

// Goes from the render target to its texture and from there to the texture's id. The answer is 0
// when the pointer is null or the rendering side isn't there.
uint32_t zarvo_arvr_get_texid(const zarvo_rid *p_render_target) {
	ERR_FAIL_NULL_V(p_render_target, 0);
	if (!VSG::storage || !VisualServer::get_singleton()) {
		return 0;
	}
	const RID texture = VSG::storage->render_target_get_texture(as<RID>(p_render_target));
	return VisualServer::get_singleton()->texture_get_texid(texture);
}

uint32_t zarvo_arvr_get_depthid(const zarvo_rid *p_render_target) {
	ERR_FAIL_NULL_V(p_render_target, 0);
	// The back ends keep no depth texture of a render target that could be named.
	return 0;
}

// Creates a tracker for the controller and pairs it with a free joypad slot. The returned id is
// what the other controller functions expect; 0 means that the server or the input object was
// missing.
zarvo_int zarvo_arvr_add_controller(const char *p_device_name, zarvo_int p_hand, zarvo_bool p_tracks_orientation,
		zarvo_bool p_tracks_position) {
	ARVRServer *arvr_server = ARVRServer::get_singleton();
	ERR_FAIL_NULL_V(arvr_server, 0);
	Input *input = Input::get_singleton();
	ERR_FAIL_NULL_V(input, 0);

	Ref<ARVRPositionalTracker> tracker;
	tracker.create_new();
	const String name = p_device_name ? String(p_device_name) : String();
	tracker->set_name(name);
	tracker->set_type(ARVRServer::TRACKER_CONTROLLER);
	// Only the two known hand values are cast to the enumeration. With any other number the
	// tracker keeps the hand it was created with.
	if (p_hand == ARVRPositionalTracker::TRACKER_LEFT_HAND || p_hand == ARVRPositionalTracker::TRACKER_RIGHT_HAND) {
		tracker->set_hand(ARVRPositionalTracker::TrackerHand(p_hand));
	}

	// Takes the lowest free slot from 0 to 15: with joypads 0, 1 and 3 connected, the controller
	// gets 2. If all sixteen are in use, joy_id stays -1 and the tracker is added without a
	// joypad; its position and orientation can still be set, but button and axis calls for it do
	// nothing.
	const Array connected = input->get_connected_joypads();
	int joy_id = -1;
	for (int i = 0; i < 16 && joy_id == -1; i++) {
		if (!connected.has(i)) {
			joy_id = i;
		}
	}
	if (joy_id != -1) {
		tracker->set_joy_id(joy_id);
		input->joy_connection_changed(joy_id, true, name, "");
	}
	if (p_tracks_orientation) {
		tracker->set_orientation(Basis());
	}
	if (p_tracks_position) {
		tracker->set_position(Vector3());
	}
	arvr_server->add_tracker(tracker);
	return tracker->get_tracker_id();
}

// Reports the joypad as disconnected while the tracker still knows its slot, then clears the slot
// number and removes the tracker. An unknown id is ignored without a report.
void zarvo_arvr_remove_controller(zarvo_int p_controller_id) {
	ARVRServer *arvr_server = ARVRServer::get_singleton();
	ERR_FAIL_NULL(arvr_server);
	Input *input = Input::get_singleton();
	ERR_FAIL_NULL(input);
	Ref<ARVRPositionalTracker> tracker = controller(p_controller_id);
	if (tracker.is_null()) {
		return;
	}
	if (tracker->get_joy_id() != -1) {
		input->joy_connection_changed(tracker->get_joy_id(), false, "", "");
		tracker->set_joy_id(-1);
	}
	arvr_server->remove_tracker(tracker);
}

// Writes only the parts that the flags name; a controller that tracks orientation alone keeps its
// stored position. An unknown id is ignored.
void zarvo_arvr_set_controller_transform(zarvo_int p_controller_id, const zarvo_transform *p_transform,
		zarvo_bool p_tracks_orientation, zarvo_bool p_tracks_position) {
	ARVRServer *arvr_server = ARVRServer::get_singleton();
	ERR_FAIL_NULL(arvr_server);
	ERR_FAIL_NULL(p_transform);
	Ref<ARVRPositionalTracker> tracker = controller(p_controller_id);
	if (tracker.is_null()) {
		return;
	}
	const Transform &transform = as<Transform>(p_transform);
	if (p_tracks_orientation) {
		tracker->set_orientation(transform.basis);
	}
	if (p_tracks_position) {
		// In the library's units, as the tracker keeps them.
		tracker->set_rw_position(transform.origin);
	}
}

// Passes a button state to the joypad paired with the controller. A missing feed or a button
// outside its range is reported, whereas an unknown controller or one without a joypad is skipped
// silently.
void zarvo_arvr_set_controller_button(zarvo_int p_controller_id, zarvo_int p_button, zarvo_bool p_is_pressed) {
	ARVRServer *arvr_server = ARVRServer::get_singleton();
	ERR_FAIL_NULL(arvr_server);
	const ARVRJoypadFeed *input = joypad_feed.load();
	ERR_FAIL_NULL(input);
	// A button indexes the joypad's table of button states.
	ERR_FAIL_INDEX(p_button, input->button_count);
	Ref<ARVRPositionalTracker> tracker = controller(p_controller_id);
	if (tracker.is_null() || tracker->get_joy_id() == -1) {
		return;
	}
	input->button(input->target, tracker->get_joy_id(), p_button, p_is_pressed);
}

void zarvo_arvr_set_controller_axis(zarvo_int p_controller_id, zarvo_int p_axis, zarvo_real p_value,
		zarvo_bool p_can_be_negative) {
	ARVRServer *arvr_server = ARVRServer::get_singleton();
	ERR_FAIL_NULL(arvr_server);
	const ARVRJoypadFeed *input = joypad_feed.load();
	ERR_FAIL_NULL(input);
	Ref<ARVRPositionalTracker> tracker = controller(p_controller_id);
	if (tracker.is_null() || tracker->get_joy_id() == -1) {
		return;
	}
	// The value and p_can_be_negative are passed on as the library gave them; interpreting the
	// axis range is left to the feed.
	input->axis(input->target, tracker->get_joy_id(), p_axis, p_value, p_can_be_negative);
}

zarvo_real zarvo_arvr_get_controller_rumble(zarvo_int p_controller_id) {
	ARVRServer *arvr_server = ARVRServer::get_singleton();
	ERR_FAIL_NULL_V(arvr_server, 0.0f);
	Ref<ARVRPositionalTracker> tracker = controller(p_controller_id);
	// An unknown controller reads as no rumble, without an error report.
	return tracker.is_valid() ? tracker->get_rumble() : 0.0f;
}

// Gives an existing interface object a different record. The object's type and the record's
// version are checked before anything changes, so a refused call leaves the previous record and
// its data in place.
void zarvo_arvr_set_interface(zarvo_object *p_interface, const zarvo_arvr_interface *p_record) {
	ERR_FAIL_NULL(p_record);
	// Written into only when it is one: any other object is refused.
	ARVRInterfaceZVNative *interface = Object::cast_to<ARVRInterfaceZVNative>(static_cast<Object *>(p_interface));
	ERR_FAIL_NULL(interface);
	if (!major_accepted(p_record)) {
		report_error("zarvo_arvr_set_interface", ARVR_FILE, __LINE__,
				"Condition \"(p_zvn_interface->version.major == 0) || (p_zvn_interface->version.major > 10)\" is true.");
		return;
	}
	interface->set_interface(p_record);
}

} // namespace zvn_rows

// Passing null takes the feed away; from then on the button and axis functions report an error and
// return.
void arvr_zvnative_set_joypad_feed(const ARVRJoypadFeed *p_feed) {
	joypad_feed.store(p_feed);
}
