/*
 * Connects the abstract WebSocket classes to their WSL implementations and registers them, setting
 * the factories first so that no class is registered while its create() would still give null.
 */
#include "modules/websocket/register_types.h"

#include "core/class_db.h"
#include "modules/websocket/wsl_client.h"
#include "modules/websocket/wsl_peer.h"
#include "modules/websocket/wsl_server.h"

void register_websocket_classes() {
	WebSocketPeer::_create = &WSLPeer::create;
	WebSocketClient::_create = &WSLClient::create;
	WebSocketServer::_create = &WSLServer::create;

	// This one has no factory of its own, being only the shared base of client and server.
	ClassDB::register_virtual_class<WebSocketMultiplayerPeer>();
	ClassDB::register_custom_instance_class<WebSocketServer>();
	ClassDB::register_custom_instance_class<WebSocketClient>();
	ClassDB::register_custom_instance_class<WebSocketPeer>();
}
