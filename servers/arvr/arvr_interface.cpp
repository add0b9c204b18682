/*
 * Implements the parts of an XR device driver that do not depend on the device: being the primary
 * interface, switching on and off through a property, and the script bindings. The primary flag is
 * not stored here; it is derived by comparing this object with the one the XR server holds, so the
 * server stays the single source of truth. The initialized state likewise belongs to the driver,
 * reached through its virtual methods.
 */
#include "servers/arvr/arvr_interface.h"

#include "core/class_db.h"
#include "servers/arvr_server.h"

// Answers false, with an error, when there is no XR server.
bool ARVRInterface::is_primary() {
	ARVRServer *arvr_server = ARVRServer::get_singleton();
	ERR_FAIL_NULL_V(arvr_server, false);
	return arvr_server->get_primary_interface() == this;
}

// Turning the flag off on an interface that is not primary changes nothing, so it cannot displace
// another one that is.
void ARVRInterface::set_is_primary(bool p_enable) {
	ARVRServer *arvr_server = ARVRServer::get_singleton();
	ERR_FAIL_NULL(arvr_server);
	if (p_enable) {
		// A driver has to be initialized before it can become primary; otherwise the call fails
		// and the server's current primary stays as it was.
		ERR_FAIL_COND(!is_initialized());
		arvr_server->set_primary_interface(Ref<ARVRInterface>(this));
	} else {
		// The server's own reference: this may run from a destructor, where a new one
		// would free the interface a second time.
		if (arvr_server->get_primary_interface() == this) {
			arvr_server->clear_primary_interface_if(arvr_server->get_primary_interface());
		}
	}
}

// Acts only on a change: setting true twice calls initialize() once. The result of initialize() is
// dropped, so a caller learns of a failed start by reading is_initialized() afterwards.
void ARVRInterface::set_is_initialized(bool p_initialized) {
	const bool initialized = is_initialized();
	if (p_initialized && !initialized) {
		initialize();
	} else if (!p_initialized && initialized) {
		uninitialize();
	}
}

// Methods are bound before the properties because each property refers to its setter and getter by
// the bound names, which must match exactly.
void ARVRInterface::register_methods() {
	const StringName cls = get_class_static();
	// Bound to the wrapper that converts the name, so scripts receive a String instead of a
	// StringName.
	ClassDB::bind_method("get_name", &ARVRInterface::_get_name_string);
	ClassDB::bind_method("get_capabilities", &ARVRInterface::get_capabilities);
	ClassDB::bind_method("is_primary", &ARVRInterface::is_primary);
	ClassDB::bind_method("set_is_primary", &ARVRInterface::set_is_primary);
	ClassDB::bind_method("is_initialized", &ARVRInterface::is_initialized);
	ClassDB::bind_method("set_is_initialized", &ARVRInterface::set_is_initialized);
	ClassDB::bind_method("initialize", &ARVRInterface::_initialize);
	ClassDB::bind_method("uninitialize", &ARVRInterface::uninitialize);
	ClassDB::bind_method("get_tracking_status", &ARVRInterface::get_tracking_status);
	ClassDB::bind_method("get_render_targetsize", &ARVRInterface::get_render_targetsize);
	ClassDB::bind_method("is_stereo", &ARVRInterface::is_stereo);
	ClassDB::bind_method("get_anchor_detection_is_enabled", &ARVRInterface::get_anchor_detection_is_enabled);
	ClassDB::bind_method("set_anchor_detection_is_enabled", &ARVRInterface::set_anchor_detection_is_enabled);
	ClassDB::bind_method("get_camera_feed_id", &ARVRInterface::get_camera_feed_id);

	// Each group is added ahead of the properties whose names carry its prefix.
	ClassDB::add_property_group(cls, "Interface", "interface_");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "interface_is_primary"), "set_is_primary", "is_primary");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "interface_is_initialized"), "set_is_initialized", "is_initialized");
	ClassDB::add_property_group(cls, "AR", "ar_");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "ar_is_anchor_detection_enabled"), "set_anchor_detection_is_enabled",
			"get_anchor_detection_is_enabled");

	// Capabilities are bits that a driver combines in the int it returns: stereo with external
	// output is 2 | 8 = 10. Test them with a mask, not with equality. The eyes and tracking states
	// below are plain consecutive values from 0.
	ClassDB::bind_integer_constant(cls, "Capabilities", "ARVR_NONE", ARVR_NONE);
	ClassDB::bind_integer_constant(cls, "Capabilities", "ARVR_MONO", ARVR_MONO);
	ClassDB::bind_integer_constant(cls, "Capabilities", "ARVR_STEREO", ARVR_STEREO);
	ClassDB::bind_integer_constant(cls, "Capabilities", "ARVR_AR", ARVR_AR);
	ClassDB::bind_integer_constant(cls, "Capabilities", "ARVR_EXTERNAL", ARVR_EXTERNAL);
	ClassDB::bind_integer_constant(cls, "Eyes", "EYE_MONO", EYE_MONO);
	ClassDB::bind_integer_constant(cls, "Eyes", "EYE_LEFT", EYE_LEFT);
	ClassDB::bind_integer_constant(cls, "Eyes", "EYE_RIGHT", EYE_RIGHT);
	ClassDB::bind_integer_constant(cls, "Tracking_status", "ARVR_NORMAL_TRACKING", ARVR_NORMAL_TRACKING);
	ClassDB::bind_integer_constant(cls, "Tracking_status", "ARVR_EXCESSIVE_MOTION", ARVR_EXCESSIVE_MOTION);
	ClassDB::bind_integer_constant(cls, "Tracking_status", "ARVR_INSUFFICIENT_FEATURES", ARVR_INSUFFICIENT_FEATURES);
	// The state a tracker-less base starts with; scripts read it as 3 until the driver sets
	// tracking_state.
	ClassDB::bind_integer_constant(cls, "Tracking_status", "ARVR_UNKNOWN_TRACKING", ARVR_UNKNOWN_TRACKING);
	ClassDB::bind_integer_constant(cls, "Tracking_status", "ARVR_NOT_TRACKING", ARVR_NOT_TRACKING);
}
