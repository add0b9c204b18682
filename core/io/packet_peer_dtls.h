#ifndef ZARVO_PACKET_PEER_DTLS_H
#define ZARVO_PACKET_PEER_DTLS_H

#include "core/crypto/crypto.h"
#include "core/io/packet_peer_udp.h"

// DTLS over a UDP packet peer, whatever library implements it. Scripts see this
// interface; the crypto backend supplies the class that does the work.
class PacketPeerDTLS : public PacketPeer {
	ZARVO_CLASS(PacketPeerDTLS, PacketPeer);

protected:
	static void register_methods();

public:
	inline static PacketPeerDTLS *(*_create)() = nullptr;
	// A new peer of the backend; null without one.
	static PacketPeerDTLS *create();
	static Object *(*create_hook)();

	enum Status : int {
		STATUS_DISCONNECTED,
		STATUS_HANDSHAKING,
		STATUS_CONNECTED,
		STATUS_ERROR,
		STATUS_ERROR_HOSTNAME_MISMATCH
	};

	virtual void poll() = 0;
	virtual Error connect_to_peer(Ref<PacketPeerUDP> p_base, bool p_validate_certs = true, const String &p_for_hostname = String(),
			Ref<X509Certificate> p_ca_certs = Ref<X509Certificate>()) = 0;
	virtual void disconnect_from_peer() = 0;
	virtual Status get_status() const = 0;

	PacketPeerDTLS() {}
};

#endif // ZARVO_PACKET_PEER_DTLS_H
