/*
 * Wraps the Mbed TLS digests, AES and Base64 so that the header needs none of the library's types.
 * Each context class holds the library's state behind an untyped pointer: the constructor
 * allocates and initialises it, the other methods cast it back and pass the call on, and the
 * destructor releases it. If allocation fails the pointer stays null and later calls return
 * FAILED. Digests need start, then updates, then finish; AES needs a key set for the wanted
 * direction before any data. The one-shot digests and Base64 helpers keep no state between calls.
 */
#include "core/crypto/crypto_core.h"

#include <mbedtls/aes.h>
#include <mbedtls/base64.h>
#include <mbedtls/md5.h>
#include <mbedtls/sha1.h>
#include <mbedtls/sha256.h>
#include <mbedtls/version.h>

#include "core/os/memory.h"
#include "core/pool_vector.h"
#include "core/ustring.h"

// Mbed TLS 3 renamed the status-returning routines to the plain names; both forms return
// 0 on success.
#if MBEDTLS_VERSION_MAJOR >= 3
#define ZARVO_MD5_STARTS mbedtls_md5_starts
#define ZARVO_MD5_UPDATE mbedtls_md5_update
#define ZARVO_MD5_FINISH mbedtls_md5_finish
#define ZARVO_MD5 mbedtls_md5
#define ZARVO_SHA1_STARTS mbedtls_sha1_starts
#define ZARVO_SHA1_UPDATE mbedtls_sha1_update
#define ZARVO_SHA1_FINISH mbedtls_sha1_finish
#define ZARVO_SHA1 mbedtls_sha1
#define ZARVO_SHA256_STARTS mbedtls_sha256_starts
#define ZARVO_SHA256_UPDATE mbedtls_sha256_update
#define ZARVO_SHA256_FINISH mbedtls_sha256_finish
#define ZARVO_SHA256 mbedtls_sha256
#else
// In Mbed TLS 2 the plain names return nothing, so status could not test them; the _ret forms
// return the code.
#define ZARVO_MD5_STARTS mbedtls_md5_starts_ret
#define ZARVO_MD5_UPDATE mbedtls_md5_update_ret
#define ZARVO_MD5_FINISH mbedtls_md5_finish_ret
#define ZARVO_MD5 mbedtls_md5_ret
#define ZARVO_SHA1_STARTS mbedtls_sha1_starts_ret
#define ZARVO_SHA1_UPDATE mbedtls_sha1_update_ret
#define ZARVO_SHA1_FINISH mbedtls_sha1_finish_ret
#define ZARVO_SHA1 mbedtls_sha1_ret
#define ZARVO_SHA256_STARTS mbedtls_sha256_starts_ret
#define ZARVO_SHA256_UPDATE mbedtls_sha256_update_ret
#define ZARVO_SHA256_FINISH mbedtls_sha256_finish_ret
#define ZARVO_SHA256 mbedtls_sha256_ret
#endif

// Folds every nonzero library code into FAILED, so the particular cause is lost at this point.
static _FORCE_INLINE_ Error status(int p_ret) {
	return p_ret == 0 ? OK : FAILED;
}

// ---- MD5 ----

CryptoCore::MD5Context::MD5Context() {
	// A constructor cannot return an error, so a null ctx records the failed allocation until
	// start or another call reports it.
	ctx = Memory::alloc_static(sizeof(mbedtls_md5_context));
	if (ctx) {
		mbedtls_md5_init(static_cast<mbedtls_md5_context *>(ctx));
	}
}

CryptoCore::MD5Context::~MD5Context() {
	// The library's free must run while the memory is still held, because it wipes the state in
	// place. A null ctx was never initialised and is skipped.
	if (ctx) {
		mbedtls_md5_free(static_cast<mbedtls_md5_context *>(ctx));
	}
	Memory::free_static(ctx);
}

Error CryptoCore::MD5Context::start() {
	if (!ctx) {
		return FAILED;
	}
	return status(ZARVO_MD5_STARTS(static_cast<mbedtls_md5_context *>(ctx)));
}

Error CryptoCore::MD5Context::update(const uint8_t *p_src, size_t p_len) {
	if (!ctx) {
		return FAILED;
	}
	// An empty chunk leaves the digest unchanged, so it succeeds without reaching the library, and
	// p_src is not looked at.
	if (p_len == 0) {
		return OK;
	}
	return status(ZARVO_MD5_UPDATE(static_cast<mbedtls_md5_context *>(ctx), p_src, p_len));
}

Error CryptoCore::MD5Context::finish(unsigned char r_hash[16]) {
	if (!ctx) {
		return FAILED;
	}
	// The size in the parameter is not enforced, since r_hash is a plain pointer: the caller must
	// provide room for 16 bytes.
	return status(ZARVO_MD5_FINISH(static_cast<mbedtls_md5_context *>(ctx), r_hash));
}

// ---- SHA-1 ----

CryptoCore::SHA1Context::SHA1Context() {
	ctx = Memory::alloc_static(sizeof(mbedtls_sha1_context));
	if (ctx) {
		mbedtls_sha1_init(static_cast<mbedtls_sha1_context *>(ctx));
	}
}

CryptoCore::SHA1Context::~SHA1Context() {
	if (ctx) {
		mbedtls_sha1_free(static_cast<mbedtls_sha1_context *>(ctx));
	}
	Memory::free_static(ctx);
}

Error CryptoCore::SHA1Context::start() {
	if (!ctx) {
		return FAILED;
	}
	return status(ZARVO_SHA1_STARTS(static_cast<mbedtls_sha1_context *>(ctx)));
}

Error CryptoCore::SHA1Context::update(const uint8_t *p_src, size_t p_len) {
	if (!ctx) {
		return FAILED;
	}
	if (p_len == 0) {
		return OK;
	}
	return status(ZARVO_SHA1_UPDATE(static_cast<mbedtls_sha1_context *>(ctx), p_src, p_len));
}

Error CryptoCore::SHA1Context::finish(unsigned char r_hash[20]) {
	if (!ctx) {
		return FAILED;
	}
	return status(ZARVO_SHA1_FINISH(static_cast<mbedtls_sha1_context *>(ctx), r_hash));
}

// ---- SHA-256 ----

CryptoCore::SHA256Context::SHA256Context() {
	ctx = Memory::alloc_static(sizeof(mbedtls_sha256_context));
	if (ctx) {
		mbedtls_sha256_init(static_cast<mbedtls_sha256_context *>(ctx));
	}
}

CryptoCore::SHA256Context::~SHA256Context() {
	if (ctx) {
		mbedtls_sha256_free(static_cast<mbedtls_sha256_context *>(ctx));
	}
	Memory::free_static(ctx);
}

Error CryptoCore::SHA256Context::start() {
	if (!ctx) {
		return FAILED;
	}
	// The final 0 selects SHA-256; a 1 would select SHA-224, whose digest is shorter.
	return status(ZARVO_SHA256_STARTS(static_cast<mbedtls_sha256_context *>(ctx), 0));
}

Error CryptoCore::SHA256Context::update(const uint8_t *p_src, size_t p_len) {
	if (!ctx) {
		return FAILED;
	}
	if (p_len == 0) {
		return OK;
	}
	return status(ZARVO_SHA256_UPDATE(static_cast<mbedtls_sha256_context *>(ctx), p_src, p_len));
}

Error CryptoCore::SHA256Context::finish(unsigned char r_hash[32]) {
	if (!ctx) {
		return FAILED;
	}
	return status(ZARVO_SHA256_FINISH(static_cast<mbedtls_sha256_context *>(ctx), r_hash));
}

// ---- AES ----

CryptoCore::AESContext::AESContext() {
	ctx = Memory::alloc_static(sizeof(mbedtls_aes_context));
	if (ctx) {
		mbedtls_aes_init(static_cast<mbedtls_aes_context *>(ctx));
	}
}

CryptoCore::AESContext::~AESContext() {
	if (ctx) {
		mbedtls_aes_free(static_cast<mbedtls_aes_context *>(ctx));
	}
	Memory::free_static(ctx);
}

Error CryptoCore::AESContext::set_encrypt_key(const uint8_t *p_key, size_t p_bits) {
	if (!ctx) {
		return FAILED;
	}
	// Expands the key into round keys kept in ctx, replacing any earlier schedule. The size is in
	// bits, so a 16-byte key is 128; sizes the library does not support come back as FAILED.
	return status(mbedtls_aes_setkey_enc(static_cast<mbedtls_aes_context *>(ctx), p_key, unsigned(p_bits)));
}

Error CryptoCore::AESContext::set_decrypt_key(const uint8_t *p_key, size_t p_bits) {
	if (!ctx) {
		return FAILED;
	}
	// Takes the place of an encryption schedule in the same ctx, so one context serves one
	// direction at a time.
	return status(mbedtls_aes_setkey_dec(static_cast<mbedtls_aes_context *>(ctx), p_key, unsigned(p_bits)));
}

Error CryptoCore::AESContext::encrypt_ecb(const uint8_t p_src[16], uint8_t r_dst[16]) {
	if (!ctx) {
		return FAILED;
	}
	// Relies on set_encrypt_key having been called last: nothing here checks which schedule is
	// loaded.
	return status(mbedtls_aes_crypt_ecb(static_cast<mbedtls_aes_context *>(ctx), MBEDTLS_AES_ENCRYPT, p_src, r_dst));
}

Error CryptoCore::AESContext::decrypt_ecb(const uint8_t p_src[16], uint8_t r_dst[16]) {
	if (!ctx) {
		return FAILED;
	}
	return status(mbedtls_aes_crypt_ecb(static_cast<mbedtls_aes_context *>(ctx), MBEDTLS_AES_DECRYPT, p_src, r_dst));
}

Error CryptoCore::AESContext::encrypt_cbc(size_t p_length, uint8_t r_iv[16], const uint8_t *p_src, uint8_t *r_dst) {
	if (!ctx) {
		return FAILED;
	}
	// After 48 bytes r_iv holds bytes 32 to 47 of the output, ready for the next call. A length
	// that is not a multiple of 16 is refused by the library and gives FAILED.
	return status(mbedtls_aes_crypt_cbc(static_cast<mbedtls_aes_context *>(ctx), MBEDTLS_AES_ENCRYPT, p_length, r_iv, p_src, r_dst));
}

Error CryptoCore::AESContext::decrypt_cbc(size_t p_length, uint8_t r_iv[16], const uint8_t *p_src, uint8_t *r_dst) {
	if (!ctx) {
		return FAILED;
	}
	// Here the next chaining value comes from the input: after 32 bytes r_iv holds bytes 16 to 31
	// of p_src as they were before decryption.
	return status(mbedtls_aes_crypt_cbc(static_cast<mbedtls_aes_context *>(ctx), MBEDTLS_AES_DECRYPT, p_length, r_iv, p_src, r_dst));
}

// ---- One-shot digests ----

Error CryptoCore::md5(const uint8_t *p_src, int p_src_len, unsigned char r_hash[16]) {
	// Tested before the cast, because -1 as size_t becomes a huge length and the library would
	// read far past the input.
	if (p_src_len < 0) {
		return FAILED;
	}
	return status(ZARVO_MD5(p_src, size_t(p_src_len), r_hash));
}

Error CryptoCore::sha1(const uint8_t *p_src, int p_src_len, unsigned char r_hash[20]) {
	if (p_src_len < 0) {
		return FAILED;
	}
	return status(ZARVO_SHA1(p_src, size_t(p_src_len), r_hash));
}

Error CryptoCore::sha256(const uint8_t *p_src, int p_src_len, unsigned char r_hash[32]) {
	if (p_src_len < 0) {
		return FAILED;
	}
	return status(ZARVO_SHA256(p_src, size_t(p_src_len), r_hash, 0));
}

// ---- Base64 ----

Error CryptoCore::b64_encode(uint8_t *r_dst, int p_dst_len, size_t *r_len, const uint8_t *p_src, int p_src_len) {
	// The library stores the output length through r_len, so a null one is refused along with
	// negative sizes.
	if (p_dst_len < 0 || p_src_len < 0 || !r_len) {
		return FAILED;
	}
	return status(mbedtls_base64_encode(r_dst, size_t(p_dst_len), r_len, p_src, size_t(p_src_len)));
}

Error CryptoCore::b64_decode(uint8_t *r_dst, int p_dst_len, size_t *r_len, const uint8_t *p_src, int p_src_len) {
	if (p_dst_len < 0 || p_src_len < 0 || !r_len) {
		return FAILED;
	}
	return status(mbedtls_base64_decode(r_dst, size_t(p_dst_len), r_len, p_src, size_t(p_src_len)));
}

String CryptoCore::b64_encode_str(const uint8_t *p_src, int p_src_len) {
	if (p_src_len <= 0 || !p_src) {
		return String();
	}
	// Four characters for every three bytes begun, and the terminator.
	const int64_t size = int64_t(p_src_len / 3) * 4 + 5;
	// For 4 bytes, 4 / 3 is 1 and the size is 9: eight characters and the terminator. For 3 bytes
	// it is also 9, four more than needed. The sum is done in 64 bits because it can pass the int
	// range, which resize could not take.
	if (size > INT32_MAX) {
		return String();
	}
	PoolVector<uint8_t> buffer;
	if (buffer.resize(int(size)) != OK) {
		return String();
	}
	PoolVector<uint8_t>::Write w = buffer.write();
	if (!w.ptr()) {
		return String();
	}
	size_t length = 0;
	if (mbedtls_base64_encode(w.ptr(), size_t(size), &length, p_src, size_t(p_src_len)) != 0) {
		return String();
	}
	// The String constructor reads up to a zero byte, so the text must end exactly at length,
	// which can fall short of the buffer's end.
	w[length] = 0;
	return String(reinterpret_cast<const char *>(w.ptr()));
}
