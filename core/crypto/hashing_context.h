#ifndef ZARVO_HASHING_CONTEXT_H
#define ZARVO_HASHING_CONTEXT_H

#include "core/pool_arrays.h"
#include "core/reference.h"

// An MD5, SHA-1 or SHA-256 digest of data fed in chunks: start, any number of update
// calls, finish. After finish the object can be started again.
class HashingContext : public Reference {
	ZARVO_CLASS(HashingContext, Reference);

public:
	// Scripts may pass any number: the fixed type keeps every value representable.
	enum HashType : int {
		HASH_MD5,
		HASH_SHA1,
		HASH_SHA256
	};

private:
	void *ctx = nullptr; // The crypto-core context of the kind in type; null when idle.
	HashType type = HASH_MD5;

	void _delete_ctx();

protected:
	static void register_methods();

public:
	Error start(HashType p_type);
	Error update(PoolByteArray p_chunk);
	PoolByteArray finish();

	HashingContext() {}
	~HashingContext();
};

#endif // ZARVO_HASHING_CONTEXT_H
