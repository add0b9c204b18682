#include "core/io/stream_peer_ssl.h"

#include "core/class_db.h"

// The registry's creation functions: whatever the backend makes.
Object *(*StreamPeerSSL::create_hook)() = []() -> Object * { return StreamPeerSSL::create(); };

StreamPeerSSL *StreamPeerSSL::create() {
	return _create ? _create() : nullptr;
}

void StreamPeerSSL::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("poll", &StreamPeerSSL::poll);
	// Key and certificate are required; only the chain has a default.
	ClassDB::bind_method("accept_stream", &StreamPeerSSL::accept_stream, Variant());
	// Certificates are checked unless the caller turns it off, as with every other peer.
	ClassDB::bind_method("connect_to_stream", &StreamPeerSSL::connect_to_stream, true, String(), Variant());
	ClassDB::bind_method("get_status", &StreamPeerSSL::get_status);
	ClassDB::bind_method("disconnect_from_stream", &StreamPeerSSL::disconnect_from_stream);
	ClassDB::bind_method("set_blocking_handshake_enabled", &StreamPeerSSL::set_blocking_handshake_enabled);
	ClassDB::bind_method("is_blocking_handshake_enabled", &StreamPeerSSL::is_blocking_handshake_enabled);
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "blocking_handshake"), "set_blocking_handshake_enabled",
			"is_blocking_handshake_enabled");

	ClassDB::bind_integer_constant(cls, "Status", "STATUS_DISCONNECTED", STATUS_DISCONNECTED);
	ClassDB::bind_integer_constant(cls, "Status", "STATUS_HANDSHAKING", STATUS_HANDSHAKING);
	ClassDB::bind_integer_constant(cls, "Status", "STATUS_CONNECTED", STATUS_CONNECTED);
	ClassDB::bind_integer_constant(cls, "Status", "STATUS_ERROR", STATUS_ERROR);
	ClassDB::bind_integer_constant(cls, "Status", "STATUS_ERROR_HOSTNAME_MISMATCH", STATUS_ERROR_HOSTNAME_MISMATCH);
}
