/*
 * Keeps the settings a WebSocket server needs before it listens, and registers its methods,
 * properties and signals with ClassDB. The setters refuse a change while is_listening() is true,
 * so address, key and certificates stay as they were when listening began. Listening itself and
 * the handling of clients are left to the implementation that create() makes through the _create
 * pointer.
 */
#include "modules/websocket/websocket_server.h"

#include "core/class_db.h"

Object *(*WebSocketServer::create_hook)() = []() -> Object * { return WebSocketServer::create(); };

WebSocketServer *WebSocketServer::create() {
	return _create ? _create() : nullptr;
}

WebSocketServer::WebSocketServer() {
	// A WSLClient starts its sessions with 0 here instead.
	_peer_id = 1;
	bind_ip = IP_Address("*");
}

void WebSocketServer::set_bind_ip(const IP_Address &p_bind_ip) {
	ERR_FAIL_COND(is_listening());
	// The wildcard passes too, so a caller can return to the default. Anything else that is not a
	// valid address leaves bind_ip as it was.
	ERR_FAIL_COND(!p_bind_ip.is_valid() && !p_bind_ip.is_wildcard());
	bind_ip = p_bind_ip;
}

void WebSocketServer::_set_bind_ip_text(const String &p_text) {
	set_bind_ip(IP_Address(p_text));
}

void WebSocketServer::set_private_key(Ref<CryptoKey> p_key) {
	// Listening is the one thing checked: a null key is accepted and takes the old one away.
	ERR_FAIL_COND(is_listening());
	private_key = p_key;
}

void WebSocketServer::set_ssl_certificate(Ref<X509Certificate> p_cert) {
	ERR_FAIL_COND(is_listening());
	ssl_certificate = p_cert;
}

void WebSocketServer::set_ca_chain(Ref<X509Certificate> p_ca_chain) {
	ERR_FAIL_COND(is_listening());
	ca_chain = p_ca_chain;
}

void WebSocketServer::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("is_listening", &WebSocketServer::is_listening);
	// The defaults fill the last two arguments, so a call with a port alone asks for no protocols
	// and no multiplayer.
	ClassDB::bind_method("listen", &WebSocketServer::listen, PoolStringArray(), false);
	ClassDB::bind_method("stop", &WebSocketServer::stop);
	ClassDB::bind_method("has_peer", &WebSocketServer::has_peer);
	ClassDB::bind_method("get_peer_address", &WebSocketServer::_get_peer_address_text);
	ClassDB::bind_method("get_peer_port", &WebSocketServer::get_peer_port);
	ClassDB::bind_method("disconnect_peer", &WebSocketServer::disconnect_peer, 1000, String());
	ClassDB::bind_method("get_bind_ip", &WebSocketServer::_get_bind_ip_text);
	ClassDB::bind_method("set_bind_ip", &WebSocketServer::_set_bind_ip_text);
	ClassDB::bind_method("get_private_key", &WebSocketServer::get_private_key);
	ClassDB::bind_method("set_private_key", &WebSocketServer::set_private_key);
	ClassDB::bind_method("get_ssl_certificate", &WebSocketServer::get_ssl_certificate);
	ClassDB::bind_method("set_ssl_certificate", &WebSocketServer::set_ssl_certificate);
	ClassDB::bind_method("get_ca_chain", &WebSocketServer::get_ca_chain);
	ClassDB::bind_method("set_ca_chain", &WebSocketServer::set_ca_chain);

	// The names refer to the text versions bound above, hence the STRING type.
	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "bind_ip"), "set_bind_ip", "get_bind_ip");
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "private_key", PROPERTY_HINT_RESOURCE_TYPE, "CryptoKey", 0),
			"set_private_key", "get_private_key");
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "ssl_certificate", PROPERTY_HINT_RESOURCE_TYPE, "X509Certificate", 0),
			"set_ssl_certificate", "get_ssl_certificate");
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "ca_chain", PROPERTY_HINT_RESOURCE_TYPE, "X509Certificate", 0),
			"set_ca_chain", "get_ca_chain");

	// These signals start with the client's id, since one server has many connections; the signals
	// of WSLClient carry none.
	ClassDB::add_signal(cls, MethodSignature("client_close_request", PropertyInfo(Variant::INT, "id"), PropertyInfo(Variant::INT, "code"), PropertyInfo(Variant::STRING, "reason")));
	ClassDB::add_signal(cls, MethodSignature("client_disconnected", PropertyInfo(Variant::INT, "id"), PropertyInfo(Variant::BOOL, "was_clean_close")));
	ClassDB::add_signal(cls, MethodSignature("client_connected", PropertyInfo(Variant::INT, "id"), PropertyInfo(Variant::STRING, "protocol")));
	ClassDB::add_signal(cls, MethodSignature("data_received", PropertyInfo(Variant::INT, "id")));
}
