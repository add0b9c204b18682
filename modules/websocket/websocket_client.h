/*
 * Declares the abstract client: it keeps the TLS options and the URL entry point, and leaves
 * connecting, disconnecting and the remote address to a subclass. connect_to_url ends in
 * connect_to_host, so both ways of connecting meet there.
 */
#ifndef ZARVO_WEBSOCKET_CLIENT_H
#define ZARVO_WEBSOCKET_CLIENT_H

// One outgoing WebSocket connection ("ws://" plain, "wss://" through TLS). Plain mode
// emits the client signals; multiplayer mode makes it a client of the relay.

#include "core/crypto/crypto.h"
#include "modules/websocket/websocket_multiplayer_peer.h"

class WebSocketClient : public WebSocketMultiplayerPeer {
	ZARVO_CLASS(WebSocketClient, WebSocketMultiplayerPeer);

public:
	// Factory for the concrete client, set by register_websocket_classes(); create() returns null
	// while it is unset.
	inline static WebSocketClient *(*_create)() = nullptr;
	static WebSocketClient *create();
	static Object *(*create_hook)();

protected:
	// Verification is on unless switched off. Its setter, unlike that of the certificate, does not
	// check the connection status.
	bool verify_ssl = true;
	Ref<X509Certificate> trusted_ssl_certificate;

	static void register_methods();
	String _get_connected_host_text() const { return String(get_connected_host()); }

public:
	Error connect_to_url(String p_url, const Vector<String> &p_protocols = Vector<String>(), bool p_multiplayer = false,
			const Vector<String> &p_custom_headers = Vector<String>());

	void set_verify_ssl_enabled(bool p_verify_ssl) { verify_ssl = p_verify_ssl; }
	bool is_verify_ssl_enabled() const { return verify_ssl; }
	Ref<X509Certificate> get_trusted_ssl_certificate() const { return trusted_ssl_certificate; }
	void set_trusted_ssl_certificate(Ref<X509Certificate> p_cert);

	// Makes the base class send everything through peer 1 and obey system messages instead of
	// relaying.
	bool is_server() const override { return false; }

	virtual Error connect_to_host(String p_host, String p_path, uint16_t p_port, bool p_ssl,
			const Vector<String> &p_protocols = Vector<String>(), const Vector<String> &p_custom_headers = Vector<String>()) = 0;
	// 1000 is the WebSocket close code for a normal closure.
	virtual void disconnect_from_host(int p_code = 1000, String p_reason = String()) = 0;
	virtual IP_Address get_connected_host() const = 0;
	virtual uint16_t get_connected_port() const = 0;

	WebSocketClient() {}
};

#endif // ZARVO_WEBSOCKET_CLIENT_H
