/*
 * Declares the DTLS connection and the server that makes such connections from UDP peers. The
 * server keeps the key, certificate and cookie context and lends them to each peer it accepts,
 * while each peer owns its library context, timer and receive buffer.
 */
#ifndef ZARVO_PACKET_PEER_MBED_DTLS_H
#define ZARVO_PACKET_PEER_MBED_DTLS_H

#include <mbedtls/timing.h>

#include "core/io/dtls_server.h"
#include "core/io/packet_peer_dtls.h"
#include "modules/mbedtls/ssl_context_mbedtls.h"

// One DTLS connection over a UDP packet peer on Mbed TLS. Nothing runs in the
// background: poll advances the handshake and notices a closed connection.
class PacketPeerMbedDTLS : public PacketPeerDTLS {
	// Larger than the 16384 bytes of plaintext a DTLS record may hold, so one get_packet call
	// takes a whole record.
	static const int PACKET_BUFFER_SIZE = 65536;

	uint8_t packet_buffer[PACKET_BUFFER_SIZE];
	Status status = STATUS_DISCONNECTED;
	Ref<PacketPeerUDP> base;
	Ref<SSLContextMbedTLS> ssl_ctx;
	// The library keeps a pointer to this, and to the peer itself, while a connection is set up.
	mbedtls_timing_delay_context timer;

	static int bio_send(void *ctx, const unsigned char *buf, size_t len);
	static int bio_recv(void *ctx, unsigned char *buf, size_t len);

	void _cleanup();
	Error _do_handshake();

public:
	static PacketPeerDTLS *create();

	void poll() override;
	Error connect_to_peer(Ref<PacketPeerUDP> p_base, bool p_validate_certs = true, const String &p_for_hostname = String(),
			Ref<X509Certificate> p_ca_certs = Ref<X509Certificate>()) override;
	void disconnect_from_peer() override;
	Status get_status() const override { return status; }
	Error accept_peer(Ref<PacketPeerUDP> p_base, Ref<CryptoKey> p_key, Ref<X509Certificate> p_cert,
			Ref<X509Certificate> p_ca_chain, Ref<CookieContextMbedTLS> p_cookies);

	int get_available_packet_count() const override;
	Error get_packet(const uint8_t **r_buffer, int &r_buffer_size) override;
	Error put_packet(const uint8_t *p_buffer, int p_buffer_size) override;
	int get_max_packet_size() const override { return 488; }

	PacketPeerMbedDTLS();
	~PacketPeerMbedDTLS();
};

class DTLSServerMbedTLS : public DTLSServer {
	Ref<CryptoKey> server_key;
	Ref<X509Certificate> server_certificate;
	Ref<X509Certificate> server_chain;
	// Shared by all peers of the server: the cookie that one peer hands out is checked by the
	// next, so it must outlive both.
	Ref<CookieContextMbedTLS> _cookies;

public:
	static DTLSServer *create();

	Error setup(Ref<CryptoKey> p_key, Ref<X509Certificate> p_cert, Ref<X509Certificate> p_ca_chain = Ref<X509Certificate>()) override;
	void stop() override;
	Ref<PacketPeerDTLS> take_connection(Ref<PacketPeerUDP> p_peer) override;

	DTLSServerMbedTLS();
	~DTLSServerMbedTLS();
};

#endif // ZARVO_PACKET_PEER_MBED_DTLS_H
