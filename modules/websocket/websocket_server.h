/*
 * Splits a WebSocket server in two: the address, key and certificates are stored here, while
 * listening, stopping and the calls for a single client are pure virtual. Settings have to be in
 * place before listen(), because their setters refuse changes while is_listening() is true. The
 * protected text helpers stand in for the typed address methods where ClassDB binds them.
 */
#ifndef ZARVO_WEBSOCKET_SERVER_H
#define ZARVO_WEBSOCKET_SERVER_H

// A listening WebSocket endpoint with one connection per client, served through TLS when
// a key and a certificate are set. The server is peer 1 of the relay.

#include "core/crypto/crypto.h"
#include "modules/websocket/websocket_multiplayer_peer.h"

class WebSocketServer : public WebSocketMultiplayerPeer {
	ZARVO_CLASS(WebSocketServer, WebSocketMultiplayerPeer);

public:
	// Has to be set before create() can return anything but null.
	inline static WebSocketServer *(*_create)() = nullptr;
	static WebSocketServer *create();
	static Object *(*create_hook)();

protected:
	// The wildcard from construction on; set_bind_ip lets in only a valid address or the wildcard.
	IP_Address bind_ip;
	Ref<CryptoKey> private_key;
	Ref<X509Certificate> ssl_certificate;
	Ref<X509Certificate> ca_chain;

	static void register_methods();
	String _get_peer_address_text(int p_peer_id) const { return String(get_peer_address(p_peer_id)); }
	String _get_bind_ip_text() const { return String(bind_ip); }
	void _set_bind_ip_text(const String &p_text);

public:
	bool is_server() const override { return true; }

	IP_Address get_bind_ip() const { return bind_ip; }
	void set_bind_ip(const IP_Address &p_bind_ip);
	Ref<CryptoKey> get_private_key() const { return private_key; }
	void set_private_key(Ref<CryptoKey> p_key);
	Ref<X509Certificate> get_ssl_certificate() const { return ssl_certificate; }
	void set_ssl_certificate(Ref<X509Certificate> p_cert);
	Ref<X509Certificate> get_ca_chain() const { return ca_chain; }
	void set_ca_chain(Ref<X509Certificate> p_ca_chain);

	virtual Error listen(int p_port, const Vector<String> &p_protocols = Vector<String>(), bool p_multiplayer = false) = 0;
	virtual void stop() = 0;
	virtual bool is_listening() const = 0;
	virtual bool has_peer(int p_id) const = 0;
	virtual IP_Address get_peer_address(int p_peer_id) const = 0;
	virtual int get_peer_port(int p_peer_id) const = 0;
	virtual void disconnect_peer(int p_peer_id, int p_code = 1000, String p_reason = String()) = 0;

	WebSocketServer();
};

#endif // ZARVO_WEBSOCKET_SERVER_H
