#ifndef ZARVO_STREAM_PEER_MBEDTLS_H
#define ZARVO_STREAM_PEER_MBEDTLS_H

#include "core/io/stream_peer_ssl.h"
#include "modules/mbedtls/ssl_context_mbedtls.h"

// TLS over another stream peer on Mbed TLS. The library moves its records through the
// base in the base's partial, non-blocking form; the blocking operations wait on the
// base's socket when it has one.
class StreamPeerMbedTLS : public StreamPeerSSL {
	Status status = STATUS_DISCONNECTED;
	Ref<StreamPeer> base;
	Ref<SSLContextMbedTLS> ssl_ctx;

	static int bio_send(void *ctx, const unsigned char *buf, size_t len);
	static int bio_recv(void *ctx, unsigned char *buf, size_t len);

	// Waits for the base to become readable or writable as the library asked.
	void _wait_base(int p_want);
	Error _do_handshake();

public:
	static StreamPeerSSL *create();

	void poll() override;
	Error accept_stream(Ref<StreamPeer> p_base, Ref<CryptoKey> p_key, Ref<X509Certificate> p_cert,
			Ref<X509Certificate> p_ca_chain = Ref<X509Certificate>()) override;
	Error connect_to_stream(Ref<StreamPeer> p_base, bool p_validate_certs = true, const String &p_for_hostname = String(),
			Ref<X509Certificate> p_valid_cert = Ref<X509Certificate>()) override;
	Status get_status() const override { return status; }
	void disconnect_from_stream() override;

	Error put_data(const uint8_t *p_data, int p_bytes) override;
	Error put_partial_data(const uint8_t *p_data, int p_bytes, int &r_sent) override;
	Error get_data(uint8_t *p_buffer, int p_bytes) override;
	Error get_partial_data(uint8_t *p_buffer, int p_bytes, int &r_received) override;
	int get_available_bytes() const override;

	StreamPeerMbedTLS();
	~StreamPeerMbedTLS();
};

#endif // ZARVO_STREAM_PEER_MBEDTLS_H
