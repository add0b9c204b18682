#include "core/io/networked_multiplayer_peer.h"

#include "core/class_db.h"

void NetworkedMultiplayerPeer::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_integer_constant(cls, "ConnectionStatus", "CONNECTION_DISCONNECTED", CONNECTION_DISCONNECTED);
	ClassDB::bind_integer_constant(cls, "ConnectionStatus", "CONNECTION_CONNECTING", CONNECTION_CONNECTING);
	ClassDB::bind_integer_constant(cls, "ConnectionStatus", "CONNECTION_CONNECTED", CONNECTION_CONNECTED);
}
