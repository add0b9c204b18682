/*
 * Publishes the DTLS peer to scripts and passes creation on to the function held in _create. That
 * pointer is read at each creation, so one installed after start-up still takes effect.
 */
#include "core/io/packet_peer_dtls.h"

#include "core/class_db.h"

// The registry's creation functions: whatever the backend makes.
Object *(*PacketPeerDTLS::create_hook)() = []() -> Object * { return PacketPeerDTLS::create(); };

PacketPeerDTLS *PacketPeerDTLS::create() {
	return _create ? _create() : nullptr;
}

void PacketPeerDTLS::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("poll", &PacketPeerDTLS::poll);
	// The defaults fill the last three arguments, as in the C++ declaration, so a script may pass
	// the UDP peer alone.
	ClassDB::bind_method("connect_to_peer", &PacketPeerDTLS::connect_to_peer, true, String(), Variant());
	ClassDB::bind_method("get_status", &PacketPeerDTLS::get_status);
	ClassDB::bind_method("disconnect_from_peer", &PacketPeerDTLS::disconnect_from_peer);

	// The values follow the enum's order, from 0 to 4.
	ClassDB::bind_integer_constant(cls, "Status", "STATUS_DISCONNECTED", STATUS_DISCONNECTED);
	ClassDB::bind_integer_constant(cls, "Status", "STATUS_HANDSHAKING", STATUS_HANDSHAKING);
	ClassDB::bind_integer_constant(cls, "Status", "STATUS_CONNECTED", STATUS_CONNECTED);
	ClassDB::bind_integer_constant(cls, "Status", "STATUS_ERROR", STATUS_ERROR);
	ClassDB::bind_integer_constant(cls, "Status", "STATUS_ERROR_HOSTNAME_MISMATCH", STATUS_ERROR_HOSTNAME_MISMATCH);
}
