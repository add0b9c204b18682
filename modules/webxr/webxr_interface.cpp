/*
 * Publishes the abstract WebXR interface to scripts: its methods, the properties built on them and
 * the signals that report session, input and visibility events. Nothing here talks to a browser;
 * the bound methods are virtual, so a script's call lands in the platform's subclass, and that
 * subclass has to emit the signals declared here.
 */
#include "modules/webxr/webxr_interface.h"

#include "core/class_db.h"

void WebXRInterface::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("is_session_supported", &WebXRInterface::is_session_supported);
	ClassDB::bind_method("set_session_mode", &WebXRInterface::set_session_mode);
	ClassDB::bind_method("get_session_mode", &WebXRInterface::get_session_mode);
	ClassDB::bind_method("set_required_features", &WebXRInterface::set_required_features);
	ClassDB::bind_method("get_required_features", &WebXRInterface::get_required_features);
	ClassDB::bind_method("set_optional_features", &WebXRInterface::set_optional_features);
	ClassDB::bind_method("get_optional_features", &WebXRInterface::get_optional_features);
	ClassDB::bind_method("get_reference_space_type", &WebXRInterface::get_reference_space_type);
	ClassDB::bind_method("set_requested_reference_space_types", &WebXRInterface::set_requested_reference_space_types);
	ClassDB::bind_method("get_requested_reference_space_types", &WebXRInterface::get_requested_reference_space_types);
	ClassDB::bind_method("get_controller", &WebXRInterface::get_controller);
	ClassDB::bind_method("get_visibility_state", &WebXRInterface::get_visibility_state);
	ClassDB::bind_method("get_bounds_geometry", &WebXRInterface::get_bounds_geometry);

	// Properties refer to their accessors by name, so these strings must stay equal to the names
	// bound above.
	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "session_mode"), "set_session_mode", "get_session_mode");
	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "required_features"), "set_required_features", "get_required_features");
	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "optional_features"), "set_optional_features", "get_optional_features");
	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "requested_reference_space_types"), "set_requested_reference_space_types",
			"get_requested_reference_space_types");
	// An empty setter name makes the property read-only. The session decides this value; scripts
	// state their wishes through requested_reference_space_types.
	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "reference_space_type"), "", "get_reference_space_type");
	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "visibility_state"), "", "get_visibility_state");
	ClassDB::add_property(cls, PropertyInfo(Variant::POOL_VECTOR3_ARRAY, "bounds_geometry"), "", "get_bounds_geometry");

	// Answers is_session_supported. The mode is carried along so that a handler can tell which
	// question is being answered.
	ClassDB::add_signal(cls, MethodSignature("session_supported", PropertyInfo(Variant::STRING, "session_mode"),
										   PropertyInfo(Variant::BOOL, "supported")));
	ClassDB::add_signal(cls, MethodSignature("session_started"));
	ClassDB::add_signal(cls, MethodSignature("session_ended"));
	ClassDB::add_signal(cls, MethodSignature("session_failed", PropertyInfo(Variant::STRING, "message")));
	// Six input events with the same signature, told apart by name; the argument says which
	// controller caused them and suits get_controller.
	static const char *const input_signals[] = { "selectstart", "select", "selectend", "squeezestart", "squeeze", "squeezeend" };
	for (const char *signal : input_signals) {
		ClassDB::add_signal(cls, MethodSignature(signal, PropertyInfo(Variant::INT, "controller_id")));
	}
	// Carries no value: a handler reads the new state from the visibility_state property.
	ClassDB::add_signal(cls, MethodSignature("visibility_state_changed"));
	ClassDB::add_signal(cls, MethodSignature("reference_space_reset"));
}
