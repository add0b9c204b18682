/*
 * Runs DTLS over a UDP packet peer, as the client or the server end of one connection, and makes
 * the server ends for a listening server. connect_to_peer and accept_peer set up the library
 * context, point its input and output at bio_recv and bio_send and start the handshake, which poll
 * carries on until the status is connected. After that put_packet encrypts and sends, poll takes
 * in the next record and get_packet hands it out. A fatal library error or a close ends in
 * _cleanup, which frees the context so that the object can connect again.
 */
#include "modules/mbedtls/packet_peer_mbed_dtls.h"

int PacketPeerMbedDTLS::bio_send(void *ctx, const unsigned char *buf, size_t len) {
	if (buf == nullptr || len == 0) {
		return 0;
	}
	PacketPeerMbedDTLS *sp = static_cast<PacketPeerMbedDTLS *>(ctx);
	ERR_FAIL_COND_V(sp == nullptr, 0);
	if (sp->base.is_null()) {
		return MBEDTLS_ERR_SSL_INTERNAL_ERROR;
	}
	const Error err = sp->base->put_packet(buf, int(MIN(len, size_t(INT32_MAX))));
	// A full socket is no failure for the library: want-write makes it stop and send the record on
	// a later call.
	if (err == ERR_BUSY) {
		return MBEDTLS_ERR_SSL_WANT_WRITE;
	}
	if (err != OK) {
		ERR_FAIL_V(MBEDTLS_ERR_SSL_INTERNAL_ERROR);
	}
	return int(len);
}

int PacketPeerMbedDTLS::bio_recv(void *ctx, unsigned char *buf, size_t len) {
	if (buf == nullptr || len == 0) {
		return 0;
	}
	PacketPeerMbedDTLS *sp = static_cast<PacketPeerMbedDTLS *>(ctx);
	ERR_FAIL_COND_V(sp == nullptr, 0);
	if (sp->base.is_null()) {
		return MBEDTLS_ERR_SSL_INTERNAL_ERROR;
	}
	const int pc = sp->base->get_available_packet_count();
	if (pc < 0) {
		ERR_FAIL_V(MBEDTLS_ERR_SSL_INTERNAL_ERROR);
	}
	// With no datagram waiting, want-read makes the library return at once, so neither the
	// handshake nor a read blocks here; a later poll tries again.
	if (pc == 0) {
		return MBEDTLS_ERR_SSL_WANT_READ;
	}
	const uint8_t *buffer = nullptr;
	int buffer_size = 0;
	if (sp->base->get_packet(&buffer, buffer_size) != OK) {
		return MBEDTLS_ERR_SSL_INTERNAL_ERROR;
	}
	// A longer datagram is cut to what the library offers.
	const size_t copied = MIN(size_t(MAX(buffer_size, 0)), len);
	memcpy(buf, buffer, copied);
	return int(copied);
}

// Leaves STATUS_DISCONNECTED, so a caller that wants to report an error has to set its status
// after this call, not before.
void PacketPeerMbedDTLS::_cleanup() {
	ssl_ctx->clear();
	base.unref();
	status = STATUS_DISCONNECTED;
}

// Takes the handshake as far as the waiting datagrams allow. OK means finished or still waiting,
// and only the status tells which; on failure the context and base are already gone when it
// returns.
Error PacketPeerMbedDTLS::_do_handshake() {
	const int ret = mbedtls_ssl_handshake(ssl_ctx->get_context());
	if (ret == 0) {
		status = STATUS_CONNECTED;
		return OK;
	}
	if (ret == MBEDTLS_ERR_SSL_WANT_READ || ret == MBEDTLS_ERR_SSL_WANT_WRITE) {
		return OK;
	}
	// The cookie round of a first hello is no error, though this peer ends with it.
	if (ret != MBEDTLS_ERR_SSL_HELLO_VERIFY_REQUIRED) {
		ERR_PRINT("TLS handshake error: " + String::from_int64(ret));
		SSLContextMbedTLS::print_mbedtls_error(ret);
	}
	_cleanup();
	status = STATUS_ERROR;
	return FAILED;
}

// OK means that the handshake has started, not that the peer is connected: the caller polls until
// the status changes.
Error PacketPeerMbedDTLS::connect_to_peer(Ref<PacketPeerUDP> p_base, bool p_validate_certs, const String &p_for_hostname,
		Ref<X509Certificate> p_ca_certs) {
	ERR_FAIL_COND_V(!p_base.is_valid() || !p_base->is_connected_to_host(), ERR_INVALID_PARAMETER);
	// Verifying a certificate without a name to match would accept any server the roots
	// vouch for.
	ERR_FAIL_COND_V_MSG(p_validate_certs && p_for_hostname.empty(), ERR_INVALID_PARAMETER,
			"A host name is needed to verify the server's certificate.");

	base = p_base;
	const int authmode = p_validate_certs ? MBEDTLS_SSL_VERIFY_REQUIRED : MBEDTLS_SSL_VERIFY_NONE;
	// Roots are needed even without validation: init_client fails when p_ca_certs is null and no
	// default roots are loaded.
	Error err = ssl_ctx->init_client(MBEDTLS_SSL_TRANSPORT_DATAGRAM, authmode, p_ca_certs);
	ERR_FAIL_COND_V(err != OK, err);

	const ByteString host = p_for_hostname.utf8();
	// Has to be set before the handshake starts, since the name goes out in the first hello and is
	// what the server's certificate is matched against.
	mbedtls_ssl_set_hostname(ssl_ctx->get_context(), host.get_data());
	mbedtls_ssl_set_bio(ssl_ctx->get_context(), this, bio_send, bio_recv, nullptr);
	// DTLS resends lost handshake messages itself and needs these timer callbacks to know when.
	// The library looks at the timer only when called, so resending depends on regular polls.
	mbedtls_ssl_set_timer_cb(ssl_ctx->get_context(), &timer, mbedtls_timing_set_delay, mbedtls_timing_get_delay);

	status = STATUS_HANDSHAKING;
	if (_do_handshake() != OK) {
		status = STATUS_ERROR_HOSTNAME_MISMATCH;
		return FAILED;
	}
	return OK;
}

Error PacketPeerMbedDTLS::accept_peer(Ref<PacketPeerUDP> p_base, Ref<CryptoKey> p_key, Ref<X509Certificate> p_cert,
		Ref<X509Certificate> p_ca_chain, Ref<CookieContextMbedTLS> p_cookies) {
	(void)p_ca_chain; // Certificates behind the first in p_cert are its chain.
	// A null key or certificate and a cookie context that was never set up are refused here,
	// before base is changed.
	Error err = ssl_ctx->init_server(MBEDTLS_SSL_TRANSPORT_DATAGRAM, p_key, p_cert, p_cookies);
	ERR_FAIL_COND_V(err != OK, err);

	base = p_base;
	// A busy send gives ERR_BUSY (want-write to the library) instead of retrying.
	base->set_blocking_mode(false);

	// The reset also drops the client id, so it has to come before the id is set below.
	mbedtls_ssl_session_reset(ssl_ctx->get_context());

	// The cookie binds the client's address and port.
	uint8_t client_id[18];
	const IP_Address addr = base->get_packet_address();
	const uint16_t port = uint16_t(base->get_packet_port());
	memcpy(client_id, addr.get_address_bytes(), 16);
	// Low byte first: port 4433 (0x1151) gives 0x51 in byte 16 and 0x11 in byte 17. The order only
	// has to be the same for each hello of a client, as the id is compared with nothing outside
	// this server.
	client_id[16] = uint8_t(port & 0xFF);
	client_id[17] = uint8_t(port >> 8);
	if (mbedtls_ssl_set_client_transport_id(ssl_ctx->get_context(), client_id, 18) != 0) {
		_cleanup();
		ERR_FAIL_V(FAILED);
	}

	mbedtls_ssl_set_bio(ssl_ctx->get_context(), this, bio_send, bio_recv, nullptr);
	mbedtls_ssl_set_timer_cb(ssl_ctx->get_context(), &timer, mbedtls_timing_set_delay, mbedtls_timing_get_delay);

	status = STATUS_HANDSHAKING;
	// A first hello without a cookie fails here by design. The client repeats it with the cookie,
	// and a new peer that shares the same cookie context accepts it.
	if (_do_handshake() != OK) {
		status = STATUS_ERROR;
		return FAILED;
	}
	return OK;
}

Error PacketPeerMbedDTLS::put_packet(const uint8_t *p_buffer, int p_bytes) {
	ERR_FAIL_COND_V(status != STATUS_CONNECTED, ERR_UNCONFIGURED);
	// An empty packet is dropped and reported as sent.
	if (p_bytes <= 0) {
		return OK;
	}
	const int ret = mbedtls_ssl_write(ssl_ctx->get_context(), p_buffer, size_t(p_bytes));
	if (ret == MBEDTLS_ERR_SSL_WANT_READ || ret == MBEDTLS_ERR_SSL_WANT_WRITE) {
		// The packet did not go out: the caller must know to send it again.
		return ERR_BUSY;
	}
	if (ret < 0) {
		SSLContextMbedTLS::print_mbedtls_error(ret);
		_cleanup();
		return ERR_CONNECTION_ERROR;
	}
	return OK;
}

// OK with r_bytes at 0 means that nothing was waiting, and r_buffer is then left as it was.
// Otherwise r_buffer points into packet_buffer, so the data lasts only until the next call.
Error PacketPeerMbedDTLS::get_packet(const uint8_t **r_buffer, int &r_bytes) {
	ERR_FAIL_COND_V(status != STATUS_CONNECTED, ERR_UNCONFIGURED);
	r_bytes = 0;
	const int ret = mbedtls_ssl_read(ssl_ctx->get_context(), packet_buffer, PACKET_BUFFER_SIZE);
	if (ret == MBEDTLS_ERR_SSL_WANT_READ || ret == MBEDTLS_ERR_SSL_WANT_WRITE) {
		return OK;
	}
	if (ret == MBEDTLS_ERR_SSL_PEER_CLOSE_NOTIFY) {
		disconnect_from_peer();
		return ERR_CONNECTION_ERROR;
	}
	if (ret < 0) {
		_cleanup();
		status = STATUS_ERROR;
		SSLContextMbedTLS::print_mbedtls_error(ret);
		return ERR_CONNECTION_ERROR;
	}
	*r_buffer = packet_buffer;
	r_bytes = ret;
	return OK;
}

// Answers 0 or 1, since the library holds one decrypted record at a time. It reads nothing from
// the socket: a new record shows up here only after poll has taken it in.
int PacketPeerMbedDTLS::get_available_packet_count() const {
	ERR_FAIL_COND_V(status != STATUS_CONNECTED, 0);
	return mbedtls_ssl_get_bytes_avail(ssl_ctx->get_context()) > 0 ? 1 : 0;
}

void PacketPeerMbedDTLS::poll() {
	if (status == STATUS_HANDSHAKING) {
		// The result can be ignored because a failure has already set the status.
		_do_handshake();
		return;
	}
	if (status != STATUS_CONNECTED) {
		return;
	}
	ERR_FAIL_COND(!base.is_valid());

	// A read of no bytes makes the library process the next record, alerts included, yet leaves
	// its data in place for get_packet.
	const int ret = mbedtls_ssl_read(ssl_ctx->get_context(), nullptr, 0);
	if (ret < 0 && ret != MBEDTLS_ERR_SSL_WANT_READ && ret != MBEDTLS_ERR_SSL_WANT_WRITE) {
		if (ret == MBEDTLS_ERR_SSL_PEER_CLOSE_NOTIFY) {
			// A close by the other end is answered with our own notice and ends as disconnected,
			// not as an error.
			disconnect_from_peer();
		} else {
			_cleanup();
			status = STATUS_ERROR;
			SSLContextMbedTLS::print_mbedtls_error(ret);
		}
	}
}

void PacketPeerMbedDTLS::disconnect_from_peer() {
	if (status != STATUS_CONNECTED && status != STATUS_HANDSHAKING) {
		return;
	}
	// Only a finished handshake has a session to close; a peer still shaking hands is just
	// dropped. The notice needs the context and base, so it goes out before _cleanup.
	if (status == STATUS_CONNECTED) {
		int ret = 0;
		do {
			ret = mbedtls_ssl_close_notify(ssl_ctx->get_context());
		} while (ret == MBEDTLS_ERR_SSL_WANT_WRITE);
	}
	_cleanup();
}

PacketPeerDTLS *PacketPeerMbedDTLS::create() {
	PacketPeerMbedDTLS *peer = new_object<PacketPeerMbedDTLS>();
	peer->post_initialize();
	return peer;
}

PacketPeerMbedDTLS::PacketPeerMbedDTLS() {
	memset(&timer, 0, sizeof(timer));
	// Made once and used for each connection in turn, as clearing it allows another setup.
	ssl_ctx.create_new();
}

PacketPeerMbedDTLS::~PacketPeerMbedDTLS() {
	disconnect_from_peer();
}

// ---- Server ----

DTLSServer *DTLSServerMbedTLS::create() {
	DTLSServerMbedTLS *server = new_object<DTLSServerMbedTLS>();
	server->post_initialize();
	return server;
}

DTLSServerMbedTLS::DTLSServerMbedTLS() {
	_cookies.create_new();
}

DTLSServerMbedTLS::~DTLSServerMbedTLS() {
	stop();
}

Error DTLSServerMbedTLS::setup(Ref<CryptoKey> p_key, Ref<X509Certificate> p_cert, Ref<X509Certificate> p_ca_chain) {
	// A server can be set up once only, even after stop, because the cookie context stays marked
	// as used. On failure the key and certificates keep their old values.
	ERR_FAIL_COND_V(_cookies->setup() != OK, ERR_ALREADY_IN_USE);
	server_key = p_key;
	server_certificate = p_cert;
	server_chain = p_ca_chain;
	return OK;
}

void DTLSServerMbedTLS::stop() {
	if (_cookies->is_inited()) {
		_cookies->clear();
	}
}

Ref<PacketPeerDTLS> DTLSServerMbedTLS::take_connection(Ref<PacketPeerUDP> p_udp_peer) {
	// The cast holds because this create is called directly and makes just this type.
	Ref<PacketPeerMbedDTLS> out = Ref<PacketPeerMbedDTLS>(static_cast<PacketPeerMbedDTLS *>(PacketPeerMbedDTLS::create()));
	ERR_FAIL_COND_V(!out.is_valid(), out);
	ERR_FAIL_COND_V(!p_udp_peer.is_valid(), out);
	// The result is not passed on: the caller reads the returned peer's status, which is an error
	// after a cookie round.
	out->accept_peer(p_udp_peer, server_key, server_certificate, server_chain, _cookies);
	return out;
}
