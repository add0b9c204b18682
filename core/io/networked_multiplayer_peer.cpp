/*
 * Publishes the interface of the abstract multiplayer peer to the class registry, so that scripts
 * can drive a transport without knowing its class. Methods go in first, then the properties that
 * refer to them by name, then the signals and the constants.
 */
#include "core/io/networked_multiplayer_peer.h"

#include "core/class_db.h"

void NetworkedMultiplayerPeer::register_methods() {
	const StringName cls = get_class_static();
	// The pointers name pure virtual methods, so a call made through the registry lands in the
	// override of the transport at hand.
	ClassDB::bind_method("set_transfer_mode", &NetworkedMultiplayerPeer::set_transfer_mode);
	ClassDB::bind_method("get_transfer_mode", &NetworkedMultiplayerPeer::get_transfer_mode);
	ClassDB::bind_method("set_target_peer", &NetworkedMultiplayerPeer::set_target_peer);
	ClassDB::bind_method("get_packet_peer", &NetworkedMultiplayerPeer::get_packet_peer);
	ClassDB::bind_method("poll", &NetworkedMultiplayerPeer::poll);
	ClassDB::bind_method("get_connection_status", &NetworkedMultiplayerPeer::get_connection_status);
	ClassDB::bind_method("get_unique_id", &NetworkedMultiplayerPeer::get_unique_id);
	ClassDB::bind_method("set_refuse_new_connections", &NetworkedMultiplayerPeer::set_refuse_new_connections);
	ClassDB::bind_method("is_refusing_new_connections", &NetworkedMultiplayerPeer::is_refusing_new_connections);

	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "refuse_new_connections"), "set_refuse_new_connections",
			"is_refusing_new_connections");
	// The hint's labels stand in the order of the enum's values: 0 Unreliable, 1 Unreliable
	// Ordered, 2 Reliable. Reordering either side alone would make a label select another mode.
	ClassDB::add_property(cls,
			PropertyInfo(Variant::INT, "transfer_mode", PROPERTY_HINT_ENUM, "Unreliable,Unreliable Ordered,Reliable"),
			"set_transfer_mode", "get_transfer_mode");

	// Both carry the id of the peer concerned; the three signals after them concern this peer's
	// own link and carry nothing.
	ClassDB::add_signal(cls, MethodSignature("peer_connected", PropertyInfo(Variant::INT, "id")));
	ClassDB::add_signal(cls, MethodSignature("peer_disconnected", PropertyInfo(Variant::INT, "id")));
	ClassDB::add_signal(cls, MethodSignature("server_disconnected"));
	ClassDB::add_signal(cls, MethodSignature("connection_succeeded"));
	ClassDB::add_signal(cls, MethodSignature("connection_failed"));

	ClassDB::bind_integer_constant(cls, "TransferMode", "TRANSFER_MODE_UNRELIABLE", TRANSFER_MODE_UNRELIABLE);
	ClassDB::bind_integer_constant(cls, "TransferMode", "TRANSFER_MODE_UNRELIABLE_ORDERED",
			TRANSFER_MODE_UNRELIABLE_ORDERED);
	ClassDB::bind_integer_constant(cls, "TransferMode", "TRANSFER_MODE_RELIABLE", TRANSFER_MODE_RELIABLE);
	ClassDB::bind_integer_constant(cls, "ConnectionStatus", "CONNECTION_DISCONNECTED", CONNECTION_DISCONNECTED);
	ClassDB::bind_integer_constant(cls, "ConnectionStatus", "CONNECTION_CONNECTING", CONNECTION_CONNECTING);
	ClassDB::bind_integer_constant(cls, "ConnectionStatus", "CONNECTION_CONNECTED", CONNECTION_CONNECTED);
	// The enum name is empty because these two belong to an unnamed enum.
	ClassDB::bind_integer_constant(cls, "", "TARGET_PEER_BROADCAST", TARGET_PEER_BROADCAST);
	ClassDB::bind_integer_constant(cls, "", "TARGET_PEER_SERVER", TARGET_PEER_SERVER);
}
