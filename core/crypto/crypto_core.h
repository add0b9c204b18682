#ifndef ZARVO_CRYPTO_CORE_H
#define ZARVO_CRYPTO_CORE_H

// The engine core's plain digest routines, thin wrappers over Mbed TLS that keep the
// library's types out of the rest of the engine. Every routine that can fail returns OK
// or FAILED and reports nothing: the callers decide what a failure means to them.

#include "core/typedefs.h"

class String;

class CryptoCore {
public:
	// A running MD5 digest (RFC 1321), 16 bytes. Order of use: construct, start, any
	// number of update calls, finish. A context is used by one thread at a time.
	class MD5Context {
		void *ctx = nullptr; // The library's state, wiped before it is freed.

	public:
		MD5Context();
		~MD5Context();
		MD5Context(const MD5Context &) = delete;
		MD5Context &operator=(const MD5Context &) = delete;

		Error start();
		Error update(const uint8_t *p_src, size_t p_len);
		Error finish(unsigned char r_hash[16]);
	};

	// A running SHA-1 digest (FIPS 180-4), 20 bytes.
	class SHA1Context {
		void *ctx = nullptr;

	public:
		SHA1Context();
		~SHA1Context();
		SHA1Context(const SHA1Context &) = delete;
		SHA1Context &operator=(const SHA1Context &) = delete;

		Error start();
		Error update(const uint8_t *p_src, size_t p_len);
		Error finish(unsigned char r_hash[20]);
	};

	// A running SHA-256 digest (FIPS 180-4, never its SHA-224 variant), 32 bytes.
	class SHA256Context {
		void *ctx = nullptr;

	public:
		SHA256Context();
		~SHA256Context();
		SHA256Context(const SHA256Context &) = delete;
		SHA256Context &operator=(const SHA256Context &) = delete;

		Error start();
		Error update(const uint8_t *p_src, size_t p_len);
		Error finish(unsigned char r_hash[32]);
	};

	// The AES block cipher (FIPS-197) with a 128-, 192- or 256-bit key: one 16-byte block
	// at a time (ECB; source and destination may be the same block), or a run of whole
	// blocks in CBC mode whose chaining value carries over from call to call. The key
	// schedule is wiped before the context is freed.
	class AESContext {
		void *ctx = nullptr;

	public:
		AESContext();
		~AESContext();
		AESContext(const AESContext &) = delete;
		AESContext &operator=(const AESContext &) = delete;

		Error set_encrypt_key(const uint8_t *p_key, size_t p_bits);
		Error set_decrypt_key(const uint8_t *p_key, size_t p_bits);
		Error encrypt_ecb(const uint8_t p_src[16], uint8_t r_dst[16]);
		Error decrypt_ecb(const uint8_t p_src[16], uint8_t r_dst[16]);
		// p_length must be a multiple of 16; r_iv is read and replaced by the last
		// ciphertext block of the run.
		Error encrypt_cbc(size_t p_length, uint8_t r_iv[16], const uint8_t *p_src, uint8_t *r_dst);
		Error decrypt_cbc(size_t p_length, uint8_t r_iv[16], const uint8_t *p_src, uint8_t *r_dst);
	};

	// One-shot digests of a whole input; the temporary state is wiped before returning.
	static Error md5(const uint8_t *p_src, int p_src_len, unsigned char r_hash[16]);
	static Error sha1(const uint8_t *p_src, int p_src_len, unsigned char r_hash[20]);
	static Error sha256(const uint8_t *p_src, int p_src_len, unsigned char r_hash[32]);

	// Base64 (RFC 4648 standard alphabet, "=" padding, no line breaks). b64_encode and
	// b64_decode fail when the output is smaller than the result needs; no terminator
	// is written.
	static Error b64_encode(uint8_t *r_dst, int p_dst_len, size_t *r_len, const uint8_t *p_src, int p_src_len);
	static Error b64_decode(uint8_t *r_dst, int p_dst_len, size_t *r_len, const uint8_t *p_src, int p_src_len);
	// The Base64 text of the bytes; empty for no bytes or when encoding fails.
	static String b64_encode_str(const uint8_t *p_src, int p_src_len);
};

#endif // ZARVO_CRYPTO_CORE_H
