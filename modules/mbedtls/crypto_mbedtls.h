#ifndef ZARVO_CRYPTO_MBEDTLS_H
#define ZARVO_CRYPTO_MBEDTLS_H

#include <mbedtls/ctr_drbg.h>
#include <mbedtls/entropy.h>
#include <mbedtls/md.h>
#include <mbedtls/pk.h>
#include <mbedtls/x509_crt.h>

#include "core/crypto/crypto.h"
#include "core/os/mutex.h"

class CryptoMbedTLS;
class SSLContextMbedTLS;

// The classes below report the names of their interfaces: scripts only ever see those.

class CryptoKeyMbedTLS : public CryptoKey {
	mbedtls_pk_context pkey;
	int locks = 0; // TLS and DTLS contexts that use the key now.
	bool public_only = true;

	friend class CryptoMbedTLS;
	friend class SSLContextMbedTLS;

	Error _parse(const uint8_t *p_buf, size_t p_len, bool p_public_only);
	// The PEM text into a zero-filled buffer of p_size bytes; false when it does not fit.
	bool _write(uint8_t *r_buf, size_t p_size, bool p_public_only);

public:
	static CryptoKey *create();

	Error load(const String &p_path, bool p_public_only = false) override;
	Error save(const String &p_path, bool p_public_only = false) override;
	String save_to_string(bool p_public_only = false) override;
	Error load_from_string(const String &p_string_key, bool p_public_only = false) override;
	bool is_public_only() const override { return public_only; }

	mbedtls_pk_context *get_pkey() { return &pkey; }
	void lock() { locks++; }
	void unlock() { locks--; }

	CryptoKeyMbedTLS();
	~CryptoKeyMbedTLS();
};

class X509CertificateMbedTLS : public X509Certificate {
	mbedtls_x509_crt cert;
	int locks = 0;

	friend class SSLContextMbedTLS;

public:
	static X509Certificate *create();

	Error load(const String &p_path) override;
	Error load_from_memory(const uint8_t *p_buffer, int p_len) override;
	Error save(const String &p_path) override;

	mbedtls_x509_crt *get_cert() { return &cert; }
	// How many certificates the chain holds.
	int get_chain_length() const;
	void lock() { locks++; }
	void unlock() { locks--; }

	X509CertificateMbedTLS();
	~X509CertificateMbedTLS();
};

class HMACContextMbedTLS : public HMACContext {
	HashingContext::HashType hash_type = HashingContext::HASH_MD5;
	int hash_len = 0;
	mbedtls_md_context_t *ctx = nullptr;

	void _free_ctx();

public:
	static HMACContext *create();
	static bool is_md_type_allowed(mbedtls_md_type_t p_md_type);

	Error start(HashingContext::HashType p_hash_type, PoolByteArray p_key) override;
	Error update(PoolByteArray p_data) override;
	PoolByteArray finish() override;

	HMACContextMbedTLS() {}
	~HMACContextMbedTLS();
};

class CryptoMbedTLS : public Crypto {
	mbedtls_entropy_context entropy;
	mbedtls_ctr_drbg_context ctr_drbg;
	bool seeded = false;

	static X509CertificateMbedTLS *default_certs;
	// The built-in roots are loaded but not decoded yet (default_certs holds an empty chain).
	static bool default_certs_undecoded;
	static Mutex default_certs_mutex;

public:
	static Crypto *create();
	static void load_default_certificates(String p_path);
	static void free_default_certificates();
	// The trusted roots of TLS clients that name none, the built-in ones decoded on the first
	// call; null when none are loaded (or the built-in ones fail to decode, reported then).
	static X509CertificateMbedTLS *get_default_certificates();
	// The library's digest for a hash kind and its size; MBEDTLS_MD_NONE (reported) and 0
	// for any other kind.
	static mbedtls_md_type_t md_type_from_hashtype(HashingContext::HashType p_hash_type, int &r_size);

	PoolByteArray generate_random_bytes(int p_bytes) override;
	Ref<CryptoKey> generate_rsa(int p_bytes) override;
	Ref<X509Certificate> generate_self_signed_certificate(Ref<CryptoKey> p_key, String p_issuer_name,
			String p_not_before, String p_not_after) override;
	PoolByteArray sign(HashingContext::HashType p_hash_type, PoolByteArray p_hash, Ref<CryptoKey> p_key) override;
	bool verify(HashingContext::HashType p_hash_type, PoolByteArray p_hash, PoolByteArray p_signature,
			Ref<CryptoKey> p_key) override;
	PoolByteArray encrypt(Ref<CryptoKey> p_key, PoolByteArray p_plaintext) override;
	PoolByteArray decrypt(Ref<CryptoKey> p_key, PoolByteArray p_ciphertext) override;

	CryptoMbedTLS();
	~CryptoMbedTLS();
};

#endif // ZARVO_CRYPTO_MBEDTLS_H
