#ifndef ZARVO_DTLS_SERVER_H
#define ZARVO_DTLS_SERVER_H

#include "core/crypto/crypto.h"
#include "core/io/packet_peer_dtls.h"
#include "core/io/packet_peer_udp.h"

// Turns the UDP peers a UDPServer hands out into server-side DTLS peers, with one key,
// one certificate and one cookie context for them all. It has no socket of its own:
// the owner polls the UDP server and the returned peers.
class DTLSServer : public Reference {
	ZARVO_CLASS(DTLSServer, Reference);

protected:
	static void register_methods();

public:
	inline static DTLSServer *(*_create)() = nullptr;
	// A new server of the backend; null without one.
	static DTLSServer *create();
	static Object *(*create_hook)();

	virtual Error setup(Ref<CryptoKey> p_key, Ref<X509Certificate> p_cert, Ref<X509Certificate> p_ca_chain = Ref<X509Certificate>()) = 0;
	virtual void stop() = 0;
	virtual Ref<PacketPeerDTLS> take_connection(Ref<PacketPeerUDP> p_peer) = 0;

	DTLSServer() {}
};

#endif // ZARVO_DTLS_SERVER_H
