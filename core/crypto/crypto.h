#ifndef ZARVO_CRYPTO_H
#define ZARVO_CRYPTO_H

#include "core/resource.h"

// The key and certificate resources that scripts hand to TLS and DTLS. The crypto
// backend implements them; the engine core knows only their interface.
class CryptoKey : public Resource {
	ZARVO_CLASS(CryptoKey, Resource);

public:
	virtual Error load(const String &p_path) = 0;
	virtual Error save(const String &p_path) = 0;

	CryptoKey() {}
};

class X509Certificate : public Resource {
	ZARVO_CLASS(X509Certificate, Resource);

protected:
	static void register_methods();

public:
	virtual Error load(const String &p_path) = 0;
	virtual Error load_from_memory(const uint8_t *p_buffer, int p_len) = 0;
	virtual Error save(const String &p_path) = 0;

	X509Certificate() {}
};

#endif // ZARVO_CRYPTO_H
