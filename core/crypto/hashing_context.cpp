/*
 * Computes a digest over several calls, keeping the running state behind an untyped pointer. start
 * creates the context for the chosen algorithm, update feeds bytes to it, and finish writes out
 * the digest and returns the object to idle. Since ctx carries no type of its own, type must not
 * change while ctx is set: the casts and the final free rely on it.
 */
#include "core/crypto/hashing_context.h"

#include "core/class_db.h"
#include "core/crypto/crypto_core.h"

Error HashingContext::start(HashType p_type) {
	// Checked before type is written: changing type while a context is live would make later casts
	// pick the wrong class.
	ERR_FAIL_COND_V(ctx != nullptr, ERR_ALREADY_IN_USE);
	type = p_type;
	switch (type) {
		case HASH_MD5: {
			CryptoCore::MD5Context *md5 = new_object<CryptoCore::MD5Context>();
			md5->start();
			ctx = md5;
		} break;
		case HASH_SHA1: {
			CryptoCore::SHA1Context *sha1 = new_object<CryptoCore::SHA1Context>();
			sha1->start();
			ctx = sha1;
		} break;
		case HASH_SHA256: {
			CryptoCore::SHA256Context *sha256 = new_object<CryptoCore::SHA256Context>();
			sha256->start();
			ctx = sha256;
		} break;
		// An unknown number creates nothing, so the null check below returns ERR_UNAVAILABLE and
		// the object stays idle.
		default:
			break;
	}
	ERR_FAIL_COND_V(ctx == nullptr, ERR_UNAVAILABLE);
	return OK;
}

Error HashingContext::update(PoolByteArray p_chunk) {
	ERR_FAIL_COND_V(ctx == nullptr, ERR_UNCONFIGURED);
	const size_t len = size_t(p_chunk.size());
	// An empty chunk is refused, but the context is untouched and the digest can go on.
	ERR_FAIL_COND_V(len == 0, FAILED);
	PoolByteArray::Read r = p_chunk.read();
	switch (type) {
		case HASH_MD5:
			return static_cast<CryptoCore::MD5Context *>(ctx)->update(r.ptr(), len);
		case HASH_SHA1:
			return static_cast<CryptoCore::SHA1Context *>(ctx)->update(r.ptr(), len);
		case HASH_SHA256:
			return static_cast<CryptoCore::SHA256Context *>(ctx)->update(r.ptr(), len);
	}
	return ERR_UNAVAILABLE;
}

PoolByteArray HashingContext::finish() {
	ERR_FAIL_COND_V(ctx == nullptr, PoolByteArray());
	PoolByteArray out;
	Error err = FAILED;
	switch (type) {
		case HASH_MD5: {
			out.resize(16);
			PoolByteArray::Write w = out.write();
			err = static_cast<CryptoCore::MD5Context *>(ctx)->finish(w.ptr());
		} break;
		case HASH_SHA1: {
			out.resize(20);
			PoolByteArray::Write w = out.write();
			err = static_cast<CryptoCore::SHA1Context *>(ctx)->finish(w.ptr());
		} break;
		case HASH_SHA256: {
			out.resize(32);
			PoolByteArray::Write w = out.write();
			err = static_cast<CryptoCore::SHA256Context *>(ctx)->finish(w.ptr());
		} break;
	}
	// Runs even when the digest failed, so the object is idle again either way.
	_delete_ctx();
	ERR_FAIL_COND_V(err != OK, PoolByteArray());
	return out;
}

void HashingContext::_delete_ctx() {
	if (!ctx) {
		return;
	}
	// Freeing needs the concrete type, since a void pointer cannot tell which destructor to run.
	switch (type) {
		case HASH_MD5:
			free_object(static_cast<CryptoCore::MD5Context *>(ctx));
			break;
		case HASH_SHA1:
			free_object(static_cast<CryptoCore::SHA1Context *>(ctx));
			break;
		case HASH_SHA256:
			free_object(static_cast<CryptoCore::SHA256Context *>(ctx));
			break;
	}
	ctx = nullptr;
}

HashingContext::~HashingContext() {
	_delete_ctx();
}

void HashingContext::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("start", &HashingContext::start);
	ClassDB::bind_method("update", &HashingContext::update);
	ClassDB::bind_method("finish", &HashingContext::finish);

	ClassDB::bind_integer_constant(cls, "HashType", "HASH_MD5", HASH_MD5);
	ClassDB::bind_integer_constant(cls, "HashType", "HASH_SHA1", HASH_SHA1);
	ClassDB::bind_integer_constant(cls, "HashType", "HASH_SHA256", HASH_SHA256);
}
