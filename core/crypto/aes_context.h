#ifndef ZARVO_AES_CONTEXT_H
#define ZARVO_AES_CONTEXT_H

#include "core/crypto/crypto_core.h"
#include "core/pool_arrays.h"
#include "core/reference.h"

// Raw AES over whole 16-byte blocks, ECB or CBC, for data that arrives in chunks. No
// padding and no authentication: callers choose their own.
class AESContext : public Reference {
	ZARVO_CLASS(AESContext, Reference);

public:
	// Scripts may pass any number: the fixed type keeps every value representable.
	enum Mode : int {
		MODE_ECB_ENCRYPT,
		MODE_ECB_DECRYPT,
		MODE_CBC_ENCRYPT,
		MODE_CBC_DECRYPT,
		MODE_MAX
	};

private:
	Mode mode = MODE_MAX;
	CryptoCore::AESContext ctx;
	// The chaining value: the start vector, then the last ciphertext block processed.
	PoolByteArray iv;

protected:
	static void register_methods();

public:
	Error start(Mode p_mode, PoolByteArray p_key, PoolByteArray p_iv = PoolByteArray());
	PoolByteArray update(PoolByteArray p_src);
	PoolByteArray get_iv_state();
	void finish();

	AESContext() {}
};

#endif // ZARVO_AES_CONTEXT_H
