#ifndef ZARVO_CRYPTO_H
#define ZARVO_CRYPTO_H

#include "core/crypto/hashing_context.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/reference.h"
#include "core/resource.h"

// The key, certificate, HMAC and crypto-service classes that scripts see. The crypto
// backend implements them and installs its creation functions at start-up; the engine
// core knows only their interface. Without a backend their creation yields null.

// One asymmetric key (RSA or elliptic curve), the whole pair or only its public half.
class CryptoKey : public Resource {
	ZARVO_CLASS(CryptoKey, Resource);

protected:
	static void register_methods();

public:
	inline static CryptoKey *(*_create)() = nullptr;
	static CryptoKey *create();
	static Object *(*create_hook)();

	virtual Error load(const String &p_path, bool p_public_only = false) = 0;
	virtual Error save(const String &p_path, bool p_public_only = false) = 0;
	virtual String save_to_string(bool p_public_only = false) = 0;
	virtual Error load_from_string(const String &p_string_key, bool p_public_only = false) = 0;
	virtual bool is_public_only() const = 0;

	CryptoKey() {}
};

// A chain of X.509 certificates, in the order they were loaded.
class X509Certificate : public Resource {
	ZARVO_CLASS(X509Certificate, Resource);

protected:
	static void register_methods();

public:
	inline static X509Certificate *(*_create)() = nullptr;
	static X509Certificate *create();
	static Object *(*create_hook)();

	virtual Error load(const String &p_path) = 0;
	// PEM text (with its terminating zero counted in p_len) or one DER certificate.
	virtual Error load_from_memory(const uint8_t *p_buffer, int p_len) = 0;
	virtual Error save(const String &p_path) = 0;

	X509Certificate() {}
};

// A keyed digest (HMAC over SHA-1 or SHA-256) of data that arrives in chunks.
class HMACContext : public Reference {
	ZARVO_CLASS(HMACContext, Reference);

protected:
	static void register_methods();

public:
	inline static HMACContext *(*_create)() = nullptr;
	static HMACContext *create();
	static Object *(*create_hook)();

	virtual Error start(HashingContext::HashType p_hash_type, PoolByteArray p_key) = 0;
	virtual Error update(PoolByteArray p_data) = 0;
	virtual PoolByteArray finish() = 0;

	HMACContext() {}
};

// Random bytes, RSA keys, self-signed certificates, signatures, RSA encryption, HMAC
// digests and a constant-time comparison; also the trusted roots of TLS clients.
class Crypto : public Reference {
	ZARVO_CLASS(Crypto, Reference);

protected:
	static void register_methods();

public:
	inline static Crypto *(*_create)() = nullptr;
	inline static void (*_load_default_certificates)(String p_path) = nullptr;
	static Crypto *create();
	static Object *(*create_hook)();
	// Loads the trusted roots once: from the file when a path is given, else the bundle
	// built into the program. Does nothing without a backend.
	static void load_default_certificates(String p_path);

	virtual PoolByteArray generate_random_bytes(int p_bytes) = 0;
	virtual Ref<CryptoKey> generate_rsa(int p_bytes) = 0;
	virtual Ref<X509Certificate> generate_self_signed_certificate(Ref<CryptoKey> p_key, String p_issuer_name,
			String p_not_before, String p_not_after) = 0;
	virtual PoolByteArray sign(HashingContext::HashType p_hash_type, PoolByteArray p_hash, Ref<CryptoKey> p_key) = 0;
	virtual bool verify(HashingContext::HashType p_hash_type, PoolByteArray p_hash, PoolByteArray p_signature,
			Ref<CryptoKey> p_key) = 0;
	virtual PoolByteArray encrypt(Ref<CryptoKey> p_key, PoolByteArray p_plaintext) = 0;
	virtual PoolByteArray decrypt(Ref<CryptoKey> p_key, PoolByteArray p_ciphertext) = 0;

	PoolByteArray hmac_digest(HashingContext::HashType p_hash_type, PoolByteArray p_key, PoolByteArray p_msg);
	// Whether the arrays are equal, in a time that depends only on their length.
	bool constant_time_compare(PoolByteArray p_trusted, PoolByteArray p_received);

	Crypto() {}
};

// Keys ("key" private, "pub" public) and certificate chains ("crt") as resources.
class ResourceFormatLoaderCrypto : public ResourceFormatLoader {
public:
	Ref<Resource> load(const String &p_path, const String &p_original_path = String(), Error *r_error = nullptr) override;
	void get_recognized_extensions(List<String> *p_extensions) const override;
	bool handles_type(const String &p_type) const override;
	String get_resource_type(const String &p_path) const override;
};

class ResourceFormatSaverCrypto : public ResourceFormatSaver {
public:
	Error save(const String &p_path, const Ref<Resource> &p_resource, uint32_t p_flags = 0) override;
	void get_recognized_extensions(const Ref<Resource> &p_resource, List<String> *p_extensions) const override;
	bool recognize(const Ref<Resource> &p_resource) const override;
};

#endif // ZARVO_CRYPTO_H
