/*
 * Forwards each call on a peer connection to a table of function pointers that a native library
 * supplies. Creation makes the engine object first and then hands it to the default library; a
 * library binds an object by passing it to webrtc_attach_peer_connection_interface, which stores
 * the table. Every operation checks for a table, then calls it with the table's own context as
 * first argument. The default library only matters at creation: objects already bound keep their
 * table when the default is replaced.
 */
#include "modules/webrtc/webrtc_peer_connection_zvnative.h"

#include "core/error_macros.h"
#include "core/object.h"
#include "modules/webrtc/webrtc_data_channel.h"
#include "modules/webrtc/webrtc_library.h"

// Both failures still return the object, only unbound, so a caller can't tell success from the
// pointer; get_native_interface() tells whether a table was attached.
WebRTCPeerConnection *WebRTCPeerConnectionZVNative::_create() {
	WebRTCPeerConnectionZVNative *obj = new_object<WebRTCPeerConnectionZVNative>();
	ERR_FAIL_COND_V(!default_library, obj);
	int32_t err = default_library->make_peer_connection(obj);
	ERR_FAIL_COND_V(err != OK, obj);
	return obj;
}

WebRTCPeerConnectionZVNative::~WebRTCPeerConnectionZVNative() {
	// close() keeps the table, so after an explicit close() the library's close runs a second time
	// here with the same context.
	if (interface) {
		interface->close(interface->context);
	}
}

WebRTCPeerConnection::ConnectionState WebRTCPeerConnectionZVNative::get_connection_state() const {
	ERR_FAIL_COND_V(interface == nullptr, STATE_DISCONNECTED);
	// The library's number is cast without a range check, so the values of ConnectionState are
	// part of the contract with it and must not be renumbered. The same goes for the Error values
	// below.
	return ConnectionState(interface->get_connection_state(interface->context));
}

Error WebRTCPeerConnectionZVNative::initialize(const Dictionary &p_configuration) {
	ERR_FAIL_COND_V(interface == nullptr, ERR_UNCONFIGURED);
	// The dictionary goes across by address, not as a copy made here; it is the caller's object,
	// borrowed for the length of the call.
	return Error(interface->initialize(interface->context, &p_configuration));
}

Ref<WebRTCDataChannel> WebRTCPeerConnectionZVNative::create_data_channel(const String &p_label, const Dictionary &p_options) {
	if (unlikely(interface == nullptr)) {
		report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"interface == nullptr\" is true. Returned: nullptr");
		return Ref<WebRTCDataChannel>();
	}
	// The UTF-8 text is a temporary that dies at the end of this statement, so the library has to
	// copy whatever part of the label it keeps. The descriptions and candidates below are passed
	// the same way.
	void *result = interface->create_data_channel(interface->context, p_label.utf8().get_data(), &p_options);
	// A null result is an ordinary refusal and is passed on without an error report, unlike the
	// two checks further down.
	if (!result) {
		return Ref<WebRTCDataChannel>();
	}
	// The address comes from the library: it must be a live engine object of the right
	// class before anything of it is touched.
	Object *object = static_cast<Object *>(result);
	ERR_FAIL_COND_V(!ObjectDB::instance_validate(object), Ref<WebRTCDataChannel>());
	WebRTCDataChannel *channel = Object::cast_to<WebRTCDataChannel>(object);
	ERR_FAIL_COND_V(!channel, Ref<WebRTCDataChannel>());
	return Ref<WebRTCDataChannel>(channel);
}

Error WebRTCPeerConnectionZVNative::create_offer() {
	ERR_FAIL_COND_V(interface == nullptr, ERR_UNCONFIGURED);
	return Error(interface->create_offer(interface->context));
}

Error WebRTCPeerConnectionZVNative::set_remote_description(const String &p_type, const String &p_sdp) {
	ERR_FAIL_COND_V(interface == nullptr, ERR_UNCONFIGURED);
	return Error(interface->set_remote_description(interface->context, p_type.utf8().get_data(), p_sdp.utf8().get_data()));
}

Error WebRTCPeerConnectionZVNative::set_local_description(const String &p_type, const String &p_sdp) {
	ERR_FAIL_COND_V(interface == nullptr, ERR_UNCONFIGURED);
	return Error(interface->set_local_description(interface->context, p_type.utf8().get_data(), p_sdp.utf8().get_data()));
}

Error WebRTCPeerConnectionZVNative::add_ice_candidate(const String &p_media, int p_index, const String &p_name) {
	ERR_FAIL_COND_V(interface == nullptr, ERR_UNCONFIGURED);
	return Error(interface->add_ice_candidate(interface->context, p_media.utf8().get_data(), p_index, p_name.utf8().get_data()));
}

Error WebRTCPeerConnectionZVNative::poll() {
	ERR_FAIL_COND_V(interface == nullptr, ERR_UNCONFIGURED);
	return Error(interface->poll(interface->context));
}

void WebRTCPeerConnectionZVNative::close() {
	ERR_FAIL_COND(interface == nullptr);
	interface->close(interface->context);
}

// Passing null removes the default, after which _create() gives unbound objects. The record is
// kept by address and must outlive its time as default. Installing the current record again also
// runs its on_replaced().
int32_t webrtc_install_default_library(const WebRTCLibraryRecord *p_record) {
	const WebRTCLibraryRecord *old = WebRTCPeerConnection::default_library;
	if (old) {
		// Cleared first, so that a replaced library that looks at the default sees none.
		WebRTCPeerConnection::default_library = nullptr;
		old->on_replaced();
	}
	WebRTCPeerConnection::default_library = p_record;
	return OK;
}

// Entry point for the library, which knows the object only as an untyped address. The table is
// stored by pointer, so it must stay alive as long as the object can use it; null unbinds the
// object.
void webrtc_attach_peer_connection_interface(void *p_object, const WebRTCPeerConnectionInterface *p_interface) {
	Object *object = static_cast<Object *>(p_object);
	ERR_FAIL_COND(!ObjectDB::instance_validate(object));
	WebRTCPeerConnectionZVNative *bridge = Object::cast_to<WebRTCPeerConnectionZVNative>(object);
	ERR_FAIL_COND(!bridge);
	bridge->set_native_interface(p_interface);
}
