#ifndef ZARVO_SSL_CONTEXT_MBEDTLS_H
#define ZARVO_SSL_CONTEXT_MBEDTLS_H

#include <mbedtls/ctr_drbg.h>
#include <mbedtls/entropy.h>
#include <mbedtls/ssl.h>
#include <mbedtls/ssl_cookie.h>

#include "core/reference.h"
#include "modules/mbedtls/crypto_mbedtls.h"

// What a DTLS server needs to answer first hellos with a stateless cookie: a generator
// and a cookie key drawn from it, so cookies of one server are never valid for another.
// Set up at most once in its life.
class CookieContextMbedTLS : public Reference {
	friend class SSLContextMbedTLS;

	bool inited = false;
	mbedtls_entropy_context entropy;
	mbedtls_ctr_drbg_context ctr_drbg;
	mbedtls_ssl_cookie_ctx cookie_ctx;

public:
	Error setup();
	void clear();
	bool is_inited() const { return inited; }

	CookieContextMbedTLS() {}
	~CookieContextMbedTLS();
};

// Everything one TLS or DTLS connection needs from the library: the generator, the
// connection and its configuration, and the key, certificates and cookie context the
// configuration points into, held (and the key and certificates locked) while it may.
class SSLContextMbedTLS : public Reference {
	bool inited = false;
	Ref<X509CertificateMbedTLS> certs;
	mbedtls_entropy_context entropy;
	mbedtls_ctr_drbg_context ctr_drbg;
	mbedtls_ssl_context ssl;
	mbedtls_ssl_config conf;
	Ref<CookieContextMbedTLS> cookies;
	Ref<CryptoKeyMbedTLS> pkey;

public:
	// The library's error line, on standard output and flushed, outside the logger.
	static void print_mbedtls_error(int p_ret);

	Error _setup(int p_endpoint, int p_transport, int p_authmode);
	Error init_server(int p_transport, Ref<CryptoKeyMbedTLS> p_pkey, Ref<X509CertificateMbedTLS> p_cert,
			Ref<CookieContextMbedTLS> p_cookies = Ref<CookieContextMbedTLS>());
	Error init_client(int p_transport, int p_authmode, Ref<X509CertificateMbedTLS> p_valid_cas);
	void clear();
	bool is_inited() const { return inited; }

	mbedtls_ssl_context *get_context();

	SSLContextMbedTLS() {}
	~SSLContextMbedTLS();
};

#endif // ZARVO_SSL_CONTEXT_MBEDTLS_H
