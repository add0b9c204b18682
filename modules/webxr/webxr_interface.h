#ifndef ZARVO_WEBXR_INTERFACE_H
#define ZARVO_WEBXR_INTERFACE_H

// The script face of an XR interface that drives a browser's XR session: session modes,
// features, reference spaces, and the session, input and visibility events as signals.
// Abstract: a platform with a browser session supplies the subclass.

#include "core/pool_arrays.h"
#include "servers/arvr/arvr_interface.h"
#include "servers/arvr/arvr_positional_tracker.h"

class WebXRInterface : public ARVRInterface {
	ZARVO_CLASS(WebXRInterface, ARVRInterface);

protected:
	static void register_methods();

public:
	// The answer arrives through the "session_supported" signal.
	virtual void is_session_supported(const String &p_session_mode) = 0;
	virtual void set_session_mode(const String &p_session_mode) = 0;
	virtual String get_session_mode() const = 0;
	virtual void set_required_features(const String &p_required_features) = 0;
	virtual String get_required_features() const = 0;
	virtual void set_optional_features(const String &p_optional_features) = 0;
	virtual String get_optional_features() const = 0;
	virtual void set_requested_reference_space_types(const String &p_requested_reference_space_types) = 0;
	virtual String get_requested_reference_space_types() const = 0;
	// The reference space type the session really uses.
	virtual String get_reference_space_type() const = 0;
	virtual Ref<ARVRPositionalTracker> get_controller(int p_controller_id) const = 0;
	virtual String get_visibility_state() const = 0;
	// The points of the play area's boundary.
	virtual PoolVector3Array get_bounds_geometry() const = 0;
};

#endif // ZARVO_WEBXR_INTERFACE_H
