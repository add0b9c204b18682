/*
 * Sets up and tears down the library state behind a TLS or DTLS connection, and the cookie state
 * that DTLS servers share between connections. init_server and init_client both start with _setup,
 * then add certificates and bind the connection to its configuration last. Any later failure goes
 * through clear, which undoes whatever was done so far.
 */
#include "modules/mbedtls/ssl_context_mbedtls.h"

#include <stdio.h>

// ---- Cookies ----

Error CookieContextMbedTLS::setup() {
	ERR_FAIL_COND_V(inited, ERR_ALREADY_IN_USE);
	mbedtls_ctr_drbg_init(&ctr_drbg);
	mbedtls_entropy_init(&entropy);
	mbedtls_ssl_cookie_init(&cookie_ctx);
	// Raised before the first step that can fail, because clear does nothing without it.
	inited = true;

	int ret = mbedtls_ctr_drbg_seed(&ctr_drbg, mbedtls_entropy_func, &entropy, nullptr, 0);
	if (ret != 0) {
		clear();
		ERR_FAIL_V(FAILED);
	}
	ret = mbedtls_ssl_cookie_setup(&cookie_ctx, mbedtls_ctr_drbg_random, &ctr_drbg);
	if (ret != 0) {
		clear();
		ERR_FAIL_V(FAILED);
	}
	return OK;
}

void CookieContextMbedTLS::clear() {
	if (!inited) {
		return;
	}
	// The free routines wipe; freeing twice is harmless, and the flag stays so a context
	// is never set up a second time.
	mbedtls_ctr_drbg_free(&ctr_drbg);
	mbedtls_entropy_free(&entropy);
	mbedtls_ssl_cookie_free(&cookie_ctx);
}

CookieContextMbedTLS::~CookieContextMbedTLS() {
	clear();
}

// ---- Connection context ----

static void my_debug(void *ctx, int level, const char *file, int line, const char *str) {
	(void)level;
	fprintf(static_cast<FILE *>(ctx), "%s:%04d: %s", file, line, str);
	fflush(static_cast<FILE *>(ctx));
}

void SSLContextMbedTLS::print_mbedtls_error(int p_ret) {
	// Shows the code as the library's headers write it: -26880 prints as -0x6900.
	printf("mbedtls error: returned -0x%x\n\n", unsigned(-p_ret));
	fflush(stdout);
}

Error SSLContextMbedTLS::_setup(int p_endpoint, int p_transport, int p_authmode) {
	ERR_FAIL_COND_V(inited, ERR_ALREADY_IN_USE);

	mbedtls_ssl_init(&ssl);
	mbedtls_ssl_config_init(&conf);
	mbedtls_ctr_drbg_init(&ctr_drbg);
	mbedtls_entropy_init(&entropy);
	// From here on clear can free all four structures, as each has been initialised even if never
	// filled.
	inited = true;

	int ret = mbedtls_ctr_drbg_seed(&ctr_drbg, mbedtls_entropy_func, &entropy, nullptr, 0);
	if (ret != 0) {
		clear();
		ERR_FAIL_V(FAILED);
	}
	ret = mbedtls_ssl_config_defaults(&conf, p_endpoint, p_transport, MBEDTLS_SSL_PRESET_DEFAULT);
	if (ret != 0) {
		clear();
		ERR_FAIL_V(FAILED);
	}
	mbedtls_ssl_conf_authmode(&conf, p_authmode & 3);
	mbedtls_ssl_conf_rng(&conf, mbedtls_ctr_drbg_random, &ctr_drbg);
	// Prints nothing unless the library's debug threshold is raised above its default of 0.
	mbedtls_ssl_conf_dbg(&conf, my_debug, stdout);
	return OK;
}

Error SSLContextMbedTLS::init_server(int p_transport, Ref<CryptoKeyMbedTLS> p_pkey,
		Ref<X509CertificateMbedTLS> p_cert, Ref<CookieContextMbedTLS> p_cookies) {
	ERR_FAIL_COND_V(!p_pkey.is_valid(), ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V(!p_cert.is_valid(), ERR_INVALID_PARAMETER);

	// A server never asks its clients for certificates.
	Error err = _setup(MBEDTLS_SSL_IS_SERVER, p_transport, MBEDTLS_SSL_VERIFY_NONE);
	ERR_FAIL_COND_V(err != OK, err);

	pkey = p_pkey;
	certs = p_cert;
	// Each lock is taken right after its reference is stored, so clear, which unlocks what is
	// stored, keeps the counts even.
	pkey->lock();
	certs->lock();

	// The configuration keeps pointers, not copies, which is why the references are held until
	// clear.
	int ret = mbedtls_ssl_conf_own_cert(&conf, &(certs->cert), &(pkey->pkey));
	if (ret != 0) {
		clear();
		ERR_FAIL_V(ERR_INVALID_PARAMETER);
	}
	if (certs->cert.next) {
		mbedtls_ssl_conf_ca_chain(&conf, certs->cert.next, nullptr);
	}
	if (p_transport == MBEDTLS_SSL_TRANSPORT_DATAGRAM) {
		// Plain TLS passes no cookies; for DTLS they are required, and a missing context is a
		// mistake of the caller.
		if (p_cookies.is_null() || !p_cookies->inited) {
			clear();
			ERR_FAIL_V(ERR_BUG);
		}
		cookies = p_cookies;
		mbedtls_ssl_conf_dtls_cookies(&conf, mbedtls_ssl_cookie_write, mbedtls_ssl_cookie_check, &(cookies->cookie_ctx));
	}
	// A connection the library could not bind to its configuration must not be used.
	ret = mbedtls_ssl_setup(&ssl, &conf);
	if (ret != 0) {
		clear();
		ERR_FAIL_V(FAILED);
	}
	return OK;
}

Error SSLContextMbedTLS::init_client(int p_transport, int p_authmode, Ref<X509CertificateMbedTLS> p_valid_cas) {
	Error err = _setup(MBEDTLS_SSL_IS_CLIENT, p_transport, p_authmode);
	ERR_FAIL_COND_V(err != OK, err);

	mbedtls_x509_crt *cas = nullptr;
	if (p_valid_cas.is_valid()) {
		certs = p_valid_cas;
		certs->lock();
		cas = &(certs->cert);
	} else if (CryptoMbedTLS::get_default_certificates()) {
		// Not stored in certs, so clear has no lock to release for the default roots.
		cas = CryptoMbedTLS::get_default_certificates()->get_cert();
	} else {
		clear();
		ERR_FAIL_V(ERR_UNCONFIGURED);
	}
	mbedtls_ssl_conf_ca_chain(&conf, cas, nullptr);
	const int ret = mbedtls_ssl_setup(&ssl, &conf);
	if (ret != 0) {
		clear();
		ERR_FAIL_V(FAILED);
	}
	return OK;
}

void SSLContextMbedTLS::clear() {
	if (!inited) {
		return;
	}
	// The connection points to the configuration, and that to the certificates, key and cookies,
	// so they are let go in this order. Dropping a reference first could destroy what is still
	// pointed to.
	mbedtls_ssl_free(&ssl);
	mbedtls_ssl_config_free(&conf);
	mbedtls_ctr_drbg_free(&ctr_drbg);
	mbedtls_entropy_free(&entropy);

	if (certs.is_valid()) {
		certs->unlock();
		certs.unref();
	}
	if (pkey.is_valid()) {
		pkey->unlock();
		pkey.unref();
	}
	cookies.unref();
	// Allows a new setup on the same object, unlike the cookie context.
	inited = false;
}

mbedtls_ssl_context *SSLContextMbedTLS::get_context() {
	// Null before a setup and after clear, so callers must fetch it while the connection is set up
	// and not keep it.
	ERR_FAIL_COND_V(!inited, nullptr);
	return &ssl;
}

SSLContextMbedTLS::~SSLContextMbedTLS() {
	clear();
}
