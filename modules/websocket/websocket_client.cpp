/*
 * Splits a URL into the arguments of connect_to_host, which a subclass implements, and publishes
 * the client's methods, properties and signals to scripts. Instances come from the factory in
 * _create, so creation gives null until one is installed.
 */
#include "modules/websocket/websocket_client.h"

#include "core/class_db.h"

// The lambda looks at _create when it is called, not when it is set up, so the hook may be
// initialized before the factory is installed.
Object *(*WebSocketClient::create_hook)() = []() -> Object * { return WebSocketClient::create(); };

WebSocketClient *WebSocketClient::create() {
	return _create ? _create() : nullptr;
}

Error WebSocketClient::connect_to_url(String p_url, const Vector<String> &p_protocols, bool p_multiplayer,
		const Vector<String> &p_custom_headers) {
	// Set first: it sticks even when the URL is refused.
	_is_multiplayer = p_multiplayer;

	String scheme;
	String host;
	int port = 0;
	String path;
	const Error err = p_url.parse_url(scheme, host, port, path);
	ERR_FAIL_COND_V(err != OK, err);

	// The scheme is compared together with its "://"; whatever else parse_url accepts is connected
	// without TLS.
	const bool ssl = scheme == "wss://";
	if (port == 0) {
		port = ssl ? 443 : 80;
	}
	// An HTTP request line needs a non-empty target.
	if (path.empty()) {
		path = "/";
	}
	return connect_to_host(host, path, uint16_t(port), ssl, p_protocols, p_custom_headers);
}

void WebSocketClient::set_trusted_ssl_certificate(Ref<X509Certificate> p_cert) {
	// The certificate can't change during an attempt or an open connection; the call is then
	// reported and the old one stays.
	ERR_FAIL_COND(get_connection_status() != CONNECTION_DISCONNECTED);
	trusted_ssl_certificate = p_cert;
}

void WebSocketClient::register_methods() {
	const StringName cls = get_class_static();
	// The trailing values are the defaults of the last three parameters, so a script must give
	// only the URL.
	ClassDB::bind_method("connect_to_url", &WebSocketClient::connect_to_url, PoolStringArray(), false, PoolStringArray());
	ClassDB::bind_method("disconnect_from_host", &WebSocketClient::disconnect_from_host, 1000, String());
	// Scripts get the address as text, through the wrapper.
	ClassDB::bind_method("get_connected_host", &WebSocketClient::_get_connected_host_text);
	ClassDB::bind_method("get_connected_port", &WebSocketClient::get_connected_port);
	ClassDB::bind_method("set_verify_ssl_enabled", &WebSocketClient::set_verify_ssl_enabled);
	ClassDB::bind_method("is_verify_ssl_enabled", &WebSocketClient::is_verify_ssl_enabled);
	ClassDB::bind_method("get_trusted_ssl_certificate", &WebSocketClient::get_trusted_ssl_certificate);
	ClassDB::bind_method("set_trusted_ssl_certificate", &WebSocketClient::set_trusted_ssl_certificate);

	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "verify_ssl", PROPERTY_HINT_NONE, "", 0), "set_verify_ssl_enabled",
			"is_verify_ssl_enabled");
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "trusted_ssl_certificate", PROPERTY_HINT_RESOURCE_TYPE, "X509Certificate", 0),
			"set_trusted_ssl_certificate", "get_trusted_ssl_certificate");

	ClassDB::add_signal(cls, MethodSignature("data_received"));
	ClassDB::add_signal(cls, MethodSignature("connection_established", PropertyInfo(Variant::STRING, "protocol")));
	ClassDB::add_signal(cls, MethodSignature("server_close_request", PropertyInfo(Variant::INT, "code"), PropertyInfo(Variant::STRING, "reason")));
	ClassDB::add_signal(cls, MethodSignature("connection_closed", PropertyInfo(Variant::BOOL, "was_clean_close")));
	ClassDB::add_signal(cls, MethodSignature("connection_error"));
}
