/*
 * Creation and name binding for the abstract peer. Both ways to create one go through the _create
 * pointer, and ClassDB gets the methods and write mode constants that callers use by name.
 */
#include "modules/websocket/websocket_peer.h"

#include "core/class_db.h"

Object *(*WebSocketPeer::create_hook)() = []() -> Object * { return WebSocketPeer::create(); };

WebSocketPeer *WebSocketPeer::create() {
	// Null as long as nothing is installed in _create, so the result needs a check.
	return _create ? _create() : nullptr;
}

void WebSocketPeer::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("get_write_mode", &WebSocketPeer::get_write_mode);
	ClassDB::bind_method("set_write_mode", &WebSocketPeer::set_write_mode);
	ClassDB::bind_method("is_connected_to_host", &WebSocketPeer::is_connected_to_host);
	ClassDB::bind_method("was_string_packet", &WebSocketPeer::was_string_packet);
	ClassDB::bind_method("close", &WebSocketPeer::close, 1000, String());
	// Bound through the text helper: callers by name get a String, not an IP_Address.
	ClassDB::bind_method("get_connected_host", &WebSocketPeer::_get_connected_host_text);
	ClassDB::bind_method("get_connected_port", &WebSocketPeer::get_connected_port);
	ClassDB::bind_method("set_no_delay", &WebSocketPeer::set_no_delay);

	ClassDB::bind_integer_constant(cls, "WriteMode", "WRITE_MODE_TEXT", WRITE_MODE_TEXT);
	ClassDB::bind_integer_constant(cls, "WriteMode", "WRITE_MODE_BINARY", WRITE_MODE_BINARY);
}
