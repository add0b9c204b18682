#include "modules/mbedtls/stream_peer_mbedtls.h"

#include "core/io/stream_peer_tcp.h"
#include "core/os/os.h"

int StreamPeerMbedTLS::bio_send(void *ctx, const unsigned char *buf, size_t len) {
	if (buf == nullptr || len == 0) {
		return 0;
	}
	StreamPeerMbedTLS *sp = static_cast<StreamPeerMbedTLS *>(ctx);
	ERR_FAIL_COND_V(sp == nullptr, 0);
	if (sp->base.is_null()) {
		return MBEDTLS_ERR_SSL_INTERNAL_ERROR;
	}
	int sent = 0;
	const Error err = sp->base->put_partial_data(buf, int(MIN(len, size_t(INT32_MAX))), sent);
	if (err != OK) {
		return MBEDTLS_ERR_SSL_INTERNAL_ERROR;
	}
	if (sent == 0) {
		return MBEDTLS_ERR_SSL_WANT_WRITE;
	}
	return sent;
}

int StreamPeerMbedTLS::bio_recv(void *ctx, unsigned char *buf, size_t len) {
	if (buf == nullptr || len == 0) {
		return 0;
	}
	StreamPeerMbedTLS *sp = static_cast<StreamPeerMbedTLS *>(ctx);
	ERR_FAIL_COND_V(sp == nullptr, 0);
	if (sp->base.is_null()) {
		return MBEDTLS_ERR_SSL_INTERNAL_ERROR;
	}
	int got = 0;
	const Error err = sp->base->get_partial_data(buf, int(MIN(len, size_t(INT32_MAX))), got);
	if (err != OK) {
		return MBEDTLS_ERR_SSL_INTERNAL_ERROR;
	}
	if (got == 0) {
		return MBEDTLS_ERR_SSL_WANT_READ;
	}
	return got;
}

void StreamPeerMbedTLS::_wait_base(int p_want) {
	StreamPeerTCP *tcp = Object::cast_to<StreamPeerTCP>(base.ptr());
	if (tcp && tcp->get_status() == StreamPeerTCP::STATUS_CONNECTED) {
		// In slices, so a connection that ends while waiting is noticed by the next
		// library call rather than never.
		tcp->wait_socket(p_want == MBEDTLS_ERR_SSL_WANT_WRITE ? NetSocket::POLL_WRITE : NetSocket::POLL_READ, 1000);
		return;
	}
	// A base without a socket to wait on: give the other side time instead of spinning.
	OS::get_singleton()->delay_usec(1000);
}

Error StreamPeerMbedTLS::_do_handshake() {
	while (true) {
		const int ret = mbedtls_ssl_handshake(ssl_ctx->get_context());
		if (ret == 0) {
			status = STATUS_CONNECTED;
			return OK;
		}
		if (ret == MBEDTLS_ERR_SSL_WANT_READ || ret == MBEDTLS_ERR_SSL_WANT_WRITE) {
			if (!blocking_handshake) {
				return OK;
			}
			_wait_base(ret);
			continue;
		}
		ERR_PRINT("TLS handshake error: " + String::from_int64(ret));
		SSLContextMbedTLS::print_mbedtls_error(ret);
		disconnect_from_stream();
		status = STATUS_ERROR;
		return FAILED;
	}
}

Error StreamPeerMbedTLS::connect_to_stream(Ref<StreamPeer> p_base, bool p_validate_certs, const String &p_for_hostname,
		Ref<X509Certificate> p_ca_certs) {
	ERR_FAIL_COND_V(p_base.is_null(), ERR_INVALID_PARAMETER);
	// Verifying a certificate without a name to match would accept any server the roots
	// vouch for.
	ERR_FAIL_COND_V_MSG(p_validate_certs && p_for_hostname.empty(), ERR_INVALID_PARAMETER,
			"A host name is needed to verify the server's certificate.");

	base = p_base;
	const int authmode = p_validate_certs ? MBEDTLS_SSL_VERIFY_REQUIRED : MBEDTLS_SSL_VERIFY_NONE;
	Error err = ssl_ctx->init_client(MBEDTLS_SSL_TRANSPORT_STREAM, authmode, p_ca_certs);
	ERR_FAIL_COND_V(err != OK, err);

	const ByteString host = p_for_hostname.utf8();
	mbedtls_ssl_set_hostname(ssl_ctx->get_context(), host.get_data());
	mbedtls_ssl_set_bio(ssl_ctx->get_context(), this, bio_send, bio_recv, nullptr);

	status = STATUS_HANDSHAKING;
	if (_do_handshake() != OK) {
		status = STATUS_ERROR_HOSTNAME_MISMATCH;
		return FAILED;
	}
	return OK;
}

Error StreamPeerMbedTLS::accept_stream(Ref<StreamPeer> p_base, Ref<CryptoKey> p_key, Ref<X509Certificate> p_cert,
		Ref<X509Certificate> p_ca_chain) {
	(void)p_ca_chain; // Certificates behind the first in p_cert are its chain.
	ERR_FAIL_COND_V(p_base.is_null(), ERR_INVALID_PARAMETER);

	Error err = ssl_ctx->init_server(MBEDTLS_SSL_TRANSPORT_STREAM, p_key, p_cert);
	ERR_FAIL_COND_V(err != OK, err);

	base = p_base;
	mbedtls_ssl_set_bio(ssl_ctx->get_context(), this, bio_send, bio_recv, nullptr);

	status = STATUS_HANDSHAKING;
	if (_do_handshake() != OK) {
		return FAILED;
	}
	// The library finishes a handshake still under way inside the first reads and writes.
	status = STATUS_CONNECTED;
	return OK;
}

Error StreamPeerMbedTLS::put_data(const uint8_t *p_data, int p_bytes) {
	ERR_FAIL_COND_V(status != STATUS_CONNECTED, ERR_UNCONFIGURED);
	while (p_bytes > 0) {
		int sent = 0;
		Error err = put_partial_data(p_data, p_bytes, sent);
		if (err != OK) {
			return err;
		}
		if (sent == 0) {
			_wait_base(MBEDTLS_ERR_SSL_WANT_WRITE);
		}
		p_data += sent;
		p_bytes -= sent;
	}
	return OK;
}

Error StreamPeerMbedTLS::put_partial_data(const uint8_t *p_data, int p_bytes, int &r_sent) {
	ERR_FAIL_COND_V(status != STATUS_CONNECTED, ERR_UNCONFIGURED);
	r_sent = 0;
	if (p_bytes == 0) {
		return OK;
	}
	const int ret = mbedtls_ssl_write(ssl_ctx->get_context(), p_data, size_t(p_bytes));
	if (ret == MBEDTLS_ERR_SSL_WANT_READ || ret == MBEDTLS_ERR_SSL_WANT_WRITE) {
		return OK;
	}
	if (ret == MBEDTLS_ERR_SSL_PEER_CLOSE_NOTIFY) {
		disconnect_from_stream();
		return ERR_FILE_EOF;
	}
	if (ret <= 0) {
		SSLContextMbedTLS::print_mbedtls_error(ret);
		disconnect_from_stream();
		return ERR_CONNECTION_ERROR;
	}
	r_sent = ret;
	return OK;
}

Error StreamPeerMbedTLS::get_data(uint8_t *p_buffer, int p_bytes) {
	ERR_FAIL_COND_V(status != STATUS_CONNECTED, ERR_UNCONFIGURED);
	while (p_bytes > 0) {
		int got = 0;
		Error err = get_partial_data(p_buffer, p_bytes, got);
		if (err != OK) {
			return err;
		}
		if (got == 0) {
			_wait_base(MBEDTLS_ERR_SSL_WANT_READ);
		}
		p_buffer += got;
		p_bytes -= got;
	}
	return OK;
}

Error StreamPeerMbedTLS::get_partial_data(uint8_t *p_buffer, int p_bytes, int &r_received) {
	ERR_FAIL_COND_V(status != STATUS_CONNECTED, ERR_UNCONFIGURED);
	r_received = 0;
	// The library answers an empty read with 0, its sign of a closed connection: nothing
	// to read is no reason to end one.
	if (p_bytes <= 0) {
		return OK;
	}
	const int ret = mbedtls_ssl_read(ssl_ctx->get_context(), p_buffer, size_t(p_bytes));
	if (ret == MBEDTLS_ERR_SSL_WANT_READ || ret == MBEDTLS_ERR_SSL_WANT_WRITE) {
		return OK;
	}
	if (ret == MBEDTLS_ERR_SSL_PEER_CLOSE_NOTIFY) {
		disconnect_from_stream();
		return ERR_FILE_EOF;
	}
	if (ret <= 0) {
		SSLContextMbedTLS::print_mbedtls_error(ret);
		disconnect_from_stream();
		return ERR_CONNECTION_ERROR;
	}
	r_received = ret;
	return OK;
}

void StreamPeerMbedTLS::poll() {
	ERR_FAIL_COND(status != STATUS_CONNECTED && status != STATUS_HANDSHAKING);
	ERR_FAIL_COND(!base.is_valid());

	if (status == STATUS_HANDSHAKING) {
		_do_handshake();
		return;
	}

	const int ret = mbedtls_ssl_read(ssl_ctx->get_context(), nullptr, 0);
	if (ret == MBEDTLS_ERR_SSL_WANT_READ || ret == MBEDTLS_ERR_SSL_WANT_WRITE) {
		// Nothing to do.
	} else if (ret == MBEDTLS_ERR_SSL_PEER_CLOSE_NOTIFY) {
		disconnect_from_stream();
		return;
	} else if (ret < 0) {
		SSLContextMbedTLS::print_mbedtls_error(ret);
		disconnect_from_stream();
		return;
	}

	// What the library has decrypted and not handed out yet stays readable after the TCP
	// connection ends, as bytes left in a closed socket do: a server that closes right
	// after its answer must not lose the answer's end. Once they are read, the next read
	// or poll finds the end and disconnects.
	if (mbedtls_ssl_get_bytes_avail(ssl_ctx->get_context()) > 0) {
		return;
	}
	StreamPeerTCP *tcp = Object::cast_to<StreamPeerTCP>(base.ptr());
	if (tcp && tcp->get_status() != StreamPeerTCP::STATUS_CONNECTED) {
		disconnect_from_stream();
	}
}

int StreamPeerMbedTLS::get_available_bytes() const {
	ERR_FAIL_COND_V(status != STATUS_CONNECTED, 0);
	return int(mbedtls_ssl_get_bytes_avail(ssl_ctx->get_context()));
}

void StreamPeerMbedTLS::disconnect_from_stream() {
	if (status != STATUS_CONNECTED && status != STATUS_HANDSHAKING) {
		return;
	}
	StreamPeerTCP *tcp = Object::cast_to<StreamPeerTCP>(base.ptr());
	if (tcp && tcp->get_status() == StreamPeerTCP::STATUS_CONNECTED) {
		// Best effort: the result does not change the outcome.
		mbedtls_ssl_close_notify(ssl_ctx->get_context());
	}
	ssl_ctx->clear();
	base.unref();
	status = STATUS_DISCONNECTED;
}

StreamPeerSSL *StreamPeerMbedTLS::create() {
	StreamPeerMbedTLS *peer = new_object<StreamPeerMbedTLS>();
	peer->post_initialize();
	return peer;
}

StreamPeerMbedTLS::StreamPeerMbedTLS() {
	ssl_ctx.create_new();
}

StreamPeerMbedTLS::~StreamPeerMbedTLS() {
	disconnect_from_stream();
}
