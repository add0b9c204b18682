#ifndef ZARVO_STREAM_PEER_SSL_H
#define ZARVO_STREAM_PEER_SSL_H

#include "core/crypto/crypto.h"
#include "core/io/stream_peer.h"

// A TLS stream over another stream peer, whatever library implements it. Scripts see
// this interface; the crypto backend supplies the class that does the work.
class StreamPeerSSL : public StreamPeer {
	ZARVO_CLASS(StreamPeerSSL, StreamPeer);

protected:
	static void register_methods();

	bool blocking_handshake = true;

public:
	// The backend's creation function, installed while its module is registered.
	inline static StreamPeerSSL *(*_create)() = nullptr;
	// A new peer of the backend; null without one.
	static StreamPeerSSL *create();
	static Object *(*create_hook)();
	// Whether a TLS backend is registered.
	static bool is_available() { return _create != nullptr; }

	enum Status : int {
		STATUS_DISCONNECTED,
		STATUS_HANDSHAKING,
		STATUS_CONNECTED,
		STATUS_ERROR,
		STATUS_ERROR_HOSTNAME_MISMATCH
	};

	virtual void poll() = 0;
	virtual Error accept_stream(Ref<StreamPeer> p_base, Ref<CryptoKey> p_key, Ref<X509Certificate> p_cert,
			Ref<X509Certificate> p_ca_chain = Ref<X509Certificate>()) = 0;
	virtual Error connect_to_stream(Ref<StreamPeer> p_base, bool p_validate_certs = true, const String &p_for_hostname = String(),
			Ref<X509Certificate> p_valid_cert = Ref<X509Certificate>()) = 0;
	virtual Status get_status() const = 0;
	virtual void disconnect_from_stream() = 0;

	void set_blocking_handshake_enabled(bool p_enabled) { blocking_handshake = p_enabled; }
	bool is_blocking_handshake_enabled() const { return blocking_handshake; }

	StreamPeerSSL() {}
};

#endif // ZARVO_STREAM_PEER_SSL_H
