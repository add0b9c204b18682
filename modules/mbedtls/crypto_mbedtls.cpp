/*
 * Implements keys, certificates, HMAC and public-key operations on top of mbedTLS. Key and
 * certificate objects each wrap one library context, set up in the constructor and released in the
 * destructor, and the crypto service works directly on those contexts. Each service object has its
 * own random generator, which must be seeded before the object is handed out. The default trusted
 * roots are shared by the whole process under a mutex, and come either from a file at once or from
 * the compressed bundle on first request. An HMAC runs in the order start, update, finish.
 */
#include "modules/mbedtls/crypto_mbedtls.h"

#include <mbedtls/ecdsa.h>
#include <mbedtls/oid.h>
#include <mbedtls/pem.h>
#include <mbedtls/platform_util.h>
#include <mbedtls/x509_csr.h>
#include <zlib.h>

#include "core/os/file_access.h"
#include "core/os/memory.h"
#include "core/os/mutex.h"

// The compressed bundle of trusted roots, made from the system's list at build time.
#include "modules/mbedtls/certs_compressed.gen.h"

// The PEM writer copies both markers as they stand, so their line breaks belong to them.
#define PEM_BEGIN_CRT "-----BEGIN CERTIFICATE-----\n"
#define PEM_END_CRT "-----END CERTIFICATE-----\n"

// A checked failure whose report names the result in the words of the interface, for
// results the plain macros cannot spell (handles, the generic array type).
#define FAIL_IF_AS(m_cond, m_text, m_ret_text, m_ret)                                                          \
	if (unlikely(m_cond)) {                                                                                   \
		report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"" m_text "\" is true. Returned: " m_ret_text); \
		return m_ret;                                                                                         \
	} else                                                                                                    \
		((void)0)
// The array form returns an empty PoolByteArray and the handle form an empty m_type; only the text
// of the report differs from what the code really returns.
#define FAIL_BYTES_IF(m_cond, m_text) FAIL_IF_AS(m_cond, m_text, "Vector<uint8_t>()", PoolByteArray())
#define FAIL_NULL_IF(m_cond, m_text, m_type) FAIL_IF_AS(m_cond, m_text, "nullptr", m_type())
// Needs a local array named out, which it empties so that no partly written result reaches the
// caller. The condition is evaluated twice on failure, so it must have no side effects.
#define FAIL_OUT_IF(m_cond)                     \
	if (unlikely(m_cond)) {                     \
		out.resize(0);                          \
		ERR_FAIL_COND_V(m_cond, out);           \
	} else                                      \
		((void)0)

// The whole file in a buffer one byte longer, the last byte 0 (PEM parsing needs it).
static bool read_file_terminated(const String &p_path, PoolByteArray &r_buffer) {
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ);
	if (!f) {
		return false;
	}
	const uint64_t len = f->get_len();
	// The limit leaves room for the extra byte: the longest file accepted has INT32_MAX - 1 bytes
	// and fills a buffer of exactly INT32_MAX, where one byte more would overflow the int.
	if (len >= uint64_t(INT32_MAX)) {
		free_object(f);
		return false;
	}
	r_buffer.resize(int(len) + 1);
	PoolByteArray::Write w = r_buffer.write();
	f->get_buffer(w.ptr(), len);
	w[int(len)] = 0;
	f->close();
	free_object(f);
	return true;
}

// ---- Keys ----

CryptoKeyMbedTLS::CryptoKeyMbedTLS() {
	// An initialised but empty context may be passed to mbedtls_pk_free, so a key object that
	// never loaded anything can still be destroyed.
	mbedtls_pk_init(&pkey);
}

CryptoKeyMbedTLS::~CryptoKeyMbedTLS() {
	mbedtls_pk_free(&pkey);
}

CryptoKey *CryptoKeyMbedTLS::create() {
	CryptoKeyMbedTLS *key = new_object<CryptoKeyMbedTLS>();
	key->post_initialize();
	return key;
}

// Expects p_buf to end in a 0 byte that p_len counts. The data is tried as it is first, which
// suits PEM, and then without that last byte.
Error CryptoKeyMbedTLS::_parse(const uint8_t *p_buf, size_t p_len, bool p_public_only) {
	// Into a fresh context, so that a failed load keeps the key already held and a
	// second load replaces it.
	mbedtls_pk_context parsed;
	mbedtls_pk_init(&parsed);
	int ret;
	if (p_public_only) {
		ret = mbedtls_pk_parse_public_key(&parsed, p_buf, p_len);
	} else {
		ret = mbedtls_pk_parse_key(&parsed, p_buf, p_len, nullptr, 0);
	}
	// A DER key of 1190 bytes arrives here as 1191, fails, and is tried again as 1190. With p_len
	// 1 there is nothing but the terminator, so no second attempt is made.
	if (ret && p_len > 1 && p_buf[p_len - 1] == 0) {
		// Not PEM: a DER key is parsed without the terminator, which its length check
		// would refuse.
		mbedtls_pk_free(&parsed);
		mbedtls_pk_init(&parsed);
		if (p_public_only) {
			ret = mbedtls_pk_parse_public_key(&parsed, p_buf, p_len - 1);
		} else {
			ret = mbedtls_pk_parse_key(&parsed, p_buf, p_len - 1, nullptr, 0);
		}
	}
	if (ret) {
		mbedtls_pk_free(&parsed);
		return FAILED;
	}
	mbedtls_pk_free(&pkey);
	// A plain struct copy hands over the pointers inside: from here on pkey owns them, and parsed
	// must not be freed. The old key has to be released first, or its memory would be lost.
	pkey = parsed;
	public_only = p_public_only;
	return OK;
}

// Writes the key as zero-terminated PEM text and returns true on success. A buffer that is too
// small counts as failure. The callers wipe the buffer in both cases, since it may hold private
// key text.
bool CryptoKeyMbedTLS::_write(uint8_t *r_buf, size_t p_size, bool p_public_only) {
	memset(r_buf, 0, p_size);
	int ret;
	if (p_public_only) {
		ret = mbedtls_pk_write_pubkey_pem(&pkey, r_buf, p_size);
	} else {
		ret = mbedtls_pk_write_key_pem(&pkey, r_buf, p_size);
	}
	return ret == 0;
}

Error CryptoKeyMbedTLS::load(const String &p_path, bool p_public_only) {
	ERR_FAIL_COND_V(locks, ERR_ALREADY_IN_USE);
	PoolByteArray buffer;
	const bool f = read_file_terminated(p_path, buffer);
	ERR_FAIL_COND_V(!f, ERR_INVALID_PARAMETER);
	PoolByteArray::Write w = buffer.write();
	const Error ret = _parse(w.ptr(), size_t(buffer.size()), p_public_only);
	// The file may hold a private key: nothing of it stays in memory.
	mbedtls_platform_zeroize(w.ptr(), size_t(buffer.size()));
	ERR_FAIL_COND_V(ret, FAILED);
	return OK;
}

Error CryptoKeyMbedTLS::load_from_string(const String &p_string_key, bool p_public_only) {
	// A context that holds the key reads it directly: it must not change under it.
	ERR_FAIL_COND_V(locks, ERR_ALREADY_IN_USE);
	ByteString text = p_string_key.utf8();
	// The added one counts the terminating 0, which PEM parsing needs and which _parse leaves out
	// of its DER attempt.
	const Error ret = _parse(reinterpret_cast<const uint8_t *>(text.get_data()), size_t(text.length()) + 1, p_public_only);
	// The wipe covers the UTF-8 form made above; p_string_key is not touched.
	if (text.length() > 0) {
		mbedtls_platform_zeroize(const_cast<char *>(text.get_data()), size_t(text.length()));
	}
	ERR_FAIL_COND_V(ret, FAILED);
	return OK;
}

Error CryptoKeyMbedTLS::save(const String &p_path, bool p_public_only) {
	FileAccess *f = FileAccess::open(p_path, FileAccess::WRITE);
	ERR_FAIL_COND_V(!f, ERR_INVALID_PARAMETER);

	const size_t size = 16000;
	uint8_t *w = static_cast<uint8_t *>(Memory::alloc_static(size));
	// Reached with w null when the allocation failed and with w set when the encoding did, hence
	// the separate test before wiping.
	if (!w || !_write(w, size, p_public_only)) {
		f->close();
		free_object(f);
		if (w) {
			mbedtls_platform_zeroize(w, size);
			Memory::free_static(w);
		}
		ERR_FAIL_V(FAILED);
	}
	// The text starts at the front of the buffer and ends at its first 0, so strlen gives the
	// bytes to store without the terminator.
	const size_t len = strlen(reinterpret_cast<const char *>(w));
	f->store_buffer(w, len);
	f->close();
	free_object(f);
	mbedtls_platform_zeroize(w, size);
	Memory::free_static(w);
	return OK;
}

// Works like save, but returns the PEM text; an empty string means failure.
String CryptoKeyMbedTLS::save_to_string(bool p_public_only) {
	const size_t size = 16000;
	uint8_t *w = static_cast<uint8_t *>(Memory::alloc_static(size));
	if (!w) {
		ERR_FAIL_V("");
	}
	if (!_write(w, size, p_public_only)) {
		mbedtls_platform_zeroize(w, size);
		Memory::free_static(w);
		ERR_FAIL_V("");
	}
	// The string has to be made before the wipe, which clears the very bytes it is read from.
	String s = String::utf8(reinterpret_cast<const char *>(w));
	mbedtls_platform_zeroize(w, size);
	Memory::free_static(w);
	return s;
}

// ---- Certificates ----

X509CertificateMbedTLS::X509CertificateMbedTLS() {
	mbedtls_x509_crt_init(&cert);
}

X509CertificateMbedTLS::~X509CertificateMbedTLS() {
	mbedtls_x509_crt_free(&cert);
}

X509Certificate *X509CertificateMbedTLS::create() {
	X509CertificateMbedTLS *cert = new_object<X509CertificateMbedTLS>();
	cert->post_initialize();
	return cert;
}

// The first certificate is part of this object, so an empty chain still has one node; its raw
// length of 0 tells it apart. A fresh object gives 0, and a loaded bundle of three gives 3.
int X509CertificateMbedTLS::get_chain_length() const {
	int count = 0;
	for (const mbedtls_x509_crt *c = &cert; c && c->raw.len; c = c->next) {
		count++;
	}
	return count;
}

Error X509CertificateMbedTLS::load(const String &p_path) {
	ERR_FAIL_COND_V(locks, ERR_ALREADY_IN_USE);
	PoolByteArray buffer;
	const bool f = read_file_terminated(p_path, buffer);
	ERR_FAIL_COND_V(!f, ERR_INVALID_PARAMETER);
	PoolByteArray::Read r = buffer.read();
	// mbedTLS appends to the chain, so a second load adds to the first. For a PEM bundle the
	// result is the number of certificates that failed to parse, so any non-zero value is a
	// failure here. Those that did parse stay in the chain, which is why load_default_certificates
	// drops the whole object.
	const int ret = mbedtls_x509_crt_parse(&cert, r.ptr(), size_t(buffer.size()));
	ERR_FAIL_COND_V(ret, FAILED);
	return OK;
}

// The length must include the terminating 0 when the buffer holds PEM text, because the library
// recognises PEM by it; DER data is passed with its exact length.
Error X509CertificateMbedTLS::load_from_memory(const uint8_t *p_buffer, int p_len) {
	ERR_FAIL_COND_V(locks, ERR_ALREADY_IN_USE);
	ERR_FAIL_COND_V(!p_buffer || p_len <= 0, FAILED);
	const int ret = mbedtls_x509_crt_parse(&cert, p_buffer, size_t(p_len));
	ERR_FAIL_COND_V(ret, FAILED);
	return OK;
}

Error X509CertificateMbedTLS::save(const String &p_path) {
	FileAccess *f = FileAccess::open(p_path, FileAccess::WRITE);
	ERR_FAIL_COND_V(!f, ERR_INVALID_PARAMETER);

	// Every certificate of the chain becomes a PEM block of its own, in chain order. The test of
	// the raw length keeps an empty chain from being written as a block.
	for (mbedtls_x509_crt *crt = &cert; crt && crt->raw.len; crt = crt->next) {
		// This bounds one certificate, not the chain. A certificate of 3000 bytes needs 4000
		// base64 characters plus line breaks and markers, 4117 in all, so the writer refuses it
		// and the save ends with FAILED.
		unsigned char w[4096];
		size_t wrote = 0;
		const int ret = mbedtls_pem_write_buffer(PEM_BEGIN_CRT, PEM_END_CRT, crt->raw.p, crt->raw.len, w, sizeof(w), &wrote);
		if (ret != 0 || wrote == 0) {
			f->close();
			free_object(f);
			ERR_FAIL_V(FAILED);
		}
		// The written count includes the terminating 0.
		f->store_buffer(w, wrote - 1);
	}
	f->close();
	free_object(f);
	return OK;
}

// ---- HMAC ----

HMACContext *HMACContextMbedTLS::create() {
	HMACContextMbedTLS *ctx = new_object<HMACContextMbedTLS>();
	ctx->post_initialize();
	return ctx;
}

// MD5 is known to md_type_from_hashtype but is refused for HMAC by this list.
bool HMACContextMbedTLS::is_md_type_allowed(mbedtls_md_type_t p_md_type) {
	return p_md_type == MBEDTLS_MD_SHA1 || p_md_type == MBEDTLS_MD_SHA256;
}

Error HMACContextMbedTLS::start(HashingContext::HashType p_hash_type, PoolByteArray p_key) {
	// A context that exists marks a calculation in progress; finish has to end it before the next
	// start.
	ERR_FAIL_COND_V(ctx != nullptr, ERR_FILE_ALREADY_IN_USE);
	ERR_FAIL_COND_V(p_key.empty(), ERR_INVALID_PARAMETER);

	hash_type = p_hash_type;
	// Also sets hash_len, from which finish sizes its result: 20 bytes for SHA-1, 32 for SHA-256.
	const mbedtls_md_type_t ht = CryptoMbedTLS::md_type_from_hashtype(p_hash_type, hash_len);
	const bool allowed = is_md_type_allowed(ht);
	ERR_FAIL_COND_V(!allowed, ERR_INVALID_PARAMETER);

	ctx = static_cast<mbedtls_md_context_t *>(Memory::alloc_static(sizeof(mbedtls_md_context_t)));
	ERR_FAIL_COND_V(!ctx, ERR_OUT_OF_MEMORY);
	mbedtls_md_init(ctx);
	// The final 1 asks for the extra buffers HMAC needs; without them mbedtls_md_hmac_starts would
	// fail.
	int ret = mbedtls_md_setup(ctx, mbedtls_md_info_from_type(ht), 1);
	if (ret == 0) {
		PoolByteArray::Read r = p_key.read();
		ret = mbedtls_md_hmac_starts(ctx, r.ptr(), size_t(p_key.size()));
	}
	return ret ? FAILED : OK;
}

// May be called repeatedly between start and finish. The pieces count as one message, so "ab"
// followed by "c" gives the same result as "abc". An empty piece is refused.
Error HMACContextMbedTLS::update(PoolByteArray p_data) {
	ERR_FAIL_COND_V(ctx == nullptr, ERR_INVALID_DATA);
	ERR_FAIL_COND_V(p_data.empty(), ERR_INVALID_PARAMETER);
	PoolByteArray::Read r = p_data.read();
	const int ret = mbedtls_md_hmac_update(ctx, r.ptr(), size_t(p_data.size()));
	return ret ? FAILED : OK;
}

PoolByteArray HMACContextMbedTLS::finish() {
	ERR_FAIL_COND_V(ctx == nullptr, PoolByteArray());
	ERR_FAIL_COND_V(hash_len == 0, PoolByteArray());
	PoolByteArray out;
	// Sized before _free_ctx runs, because that sets hash_len back to 0.
	out.resize(hash_len);
	int ret;
	{
		PoolByteArray::Write w = out.write();
		ret = mbedtls_md_hmac_finish(ctx, w.ptr());
	}
	// The context goes even when the calculation failed, so that start can be called again.
	_free_ctx();
	ERR_FAIL_COND_V(ret, PoolByteArray());
	return out;
}

// Can be called more than once: after finish has freed the context, the destructor finds a null
// pointer and only clears the length.
void HMACContextMbedTLS::_free_ctx() {
	if (ctx) {
		// Frees and wipes the keyed state.
		mbedtls_md_free(ctx);
		Memory::free_static(ctx);
		ctx = nullptr;
	}
	hash_len = 0;
}

HMACContextMbedTLS::~HMACContextMbedTLS() {
	_free_ctx();
}

// ---- Crypto service ----

X509CertificateMbedTLS *CryptoMbedTLS::default_certs = nullptr;
// True while default_certs points to an object whose built-in roots have not been parsed yet. Like
// the pointer, it is read and written only with default_certs_mutex held.
bool CryptoMbedTLS::default_certs_undecoded = false;
Mutex CryptoMbedTLS::default_certs_mutex;

CryptoMbedTLS::CryptoMbedTLS() {
	mbedtls_ctr_drbg_init(&ctr_drbg);
	mbedtls_entropy_init(&entropy);
	// The generator keeps the pointer to entropy and draws on it again when it reseeds, so entropy
	// must live as long as ctr_drbg does.
	const int ret = mbedtls_ctr_drbg_seed(&ctr_drbg, mbedtls_entropy_func, &entropy, nullptr, 0);
	if (ret != 0) {
		report_error("CryptoMbedTLS", __FILE__, __LINE__,
				String(" failed\n  ! mbedtls_ctr_drbg_seed returned an error") + String::from_int64(ret));
		return;
	}
	// Set only after the seeding has worked; create() tests it before giving the object away.
	seeded = true;
}

CryptoMbedTLS::~CryptoMbedTLS() {
	// Freed in the reverse order of use: the generator still refers to the entropy source.
	mbedtls_ctr_drbg_free(&ctr_drbg);
	mbedtls_entropy_free(&entropy);
}

Crypto *CryptoMbedTLS::create() {
	CryptoMbedTLS *crypto = new_object<CryptoMbedTLS>();
	crypto->post_initialize();
	// A generator without seed gives predictable keys and bytes: such an object is never
	// handed out.
	if (!crypto->seeded) {
		free_object(crypto);
		ERR_FAIL_V(nullptr);
	}
	return crypto;
}

// The built-in roots into p_certs: the inflated stream holds each certificate in binary
// form after its length in four bytes.
static Error parse_builtin_certificates(X509CertificateMbedTLS *p_certs) {
	PoolByteArray out;
	out.resize(_certs_uncompressed_size);
	PoolByteArray::Write w = out.write();
	// Goes in as the room available and comes back as the bytes produced. Both must equal the
	// recorded size, so a bundle of another length is refused.
	uLongf out_len = uLongf(_certs_uncompressed_size);
	const int zret = uncompress(w.ptr(), &out_len, _certs_compressed, uLong(_certs_compressed_size));
	if (zret != Z_OK || out_len != uLongf(_certs_uncompressed_size)) {
		return ERR_FILE_CORRUPT;
	}
	const uint8_t *p = w.ptr();
	size_t left = size_t(_certs_uncompressed_size);
	int count = 0;
	while (left > 0) {
		if (left < 4) {
			return ERR_FILE_CORRUPT;
		}
		// The length has its most significant byte first: 00 00 04 D2 means 1234 bytes.
		const size_t len = (size_t(p[0]) << 24) | (size_t(p[1]) << 16) | (size_t(p[2]) << 8) | size_t(p[3]);
		p += 4;
		left -= 4;
		// The length is checked against the bytes left before the parser sees it, so a bad one
		// cannot make it read past the buffer. The DER parser copies what it needs, so the
		// certificates stay valid after out is released.
		if (len == 0 || len > left || mbedtls_x509_crt_parse_der(p_certs->get_cert(), p, len) != 0) {
			return ERR_FILE_CORRUPT;
		}
		p += len;
		left -= len;
		count++;
	}
	// A stream can end neatly between two certificates and still be incomplete, so the number
	// parsed has to match as well.
	return count == _certs_count ? OK : ERR_FILE_CORRUPT;
}

void CryptoMbedTLS::load_default_certificates(String p_path) {
	MutexLock lock(default_certs_mutex);
	// The roots can be set only once; free_default_certificates must run before another list is
	// loaded.
	ERR_FAIL_COND(default_certs != nullptr);

	X509CertificateMbedTLS *certs = new_object<X509CertificateMbedTLS>();
	certs->post_initialize();
	if (p_path.empty()) {
		// The built-in roots are decoded when first asked for: most runs never open a
		// secure connection, and decoding them all costs more than the rest of start-up.
		default_certs = certs;
		default_certs_undecoded = true;
		return;
	}
	if (certs->load(p_path) != OK) {
		// A chain of which only a part parsed would be trusted as if it were the whole
		// list: none is kept, and TLS clients that name no roots are refused.
		free_object(certs);
		ERR_FAIL_MSG("Cannot load the default trusted certificates from '" + p_path + "'.");
	}
	default_certs = certs;
}

// Returns the shared roots, or null when there are none. The object stays owned by this class, so
// the pointer is good only until free_default_certificates. The lock is held through the decoding,
// so a second thread waits and then gets the complete list.
X509CertificateMbedTLS *CryptoMbedTLS::get_default_certificates() {
	MutexLock lock(default_certs_mutex);
	if (default_certs_undecoded) {
		// Cleared before the attempt, so a failed decoding is not repeated: later calls simply
		// return null.
		default_certs_undecoded = false;
		if (parse_builtin_certificates(default_certs) != OK) {
			// As for a bad file: nothing of a part is trusted.
			free_object(default_certs);
			default_certs = nullptr;
			ERR_FAIL_V_MSG(nullptr, "Cannot load the default trusted certificates from '<built-in bundle>'.");
		}
	}
	return default_certs;
}

void CryptoMbedTLS::free_default_certificates() {
	MutexLock lock(default_certs_mutex);
	if (default_certs) {
		free_object(default_certs);
		default_certs = nullptr;
	}
	// A flag left set would make the next get_default_certificates parse into a null object.
	default_certs_undecoded = false;
}

// Gives the library's digest type and puts the digest length in bytes into r_size. An unknown type
// is reported and yields MBEDTLS_MD_NONE with length 0.
mbedtls_md_type_t CryptoMbedTLS::md_type_from_hashtype(HashingContext::HashType p_hash_type, int &r_size) {
	switch (p_hash_type) {
		case HashingContext::HASH_MD5:
			r_size = 16;
			return MBEDTLS_MD_MD5;
		case HashingContext::HASH_SHA1:
			r_size = 20;
			return MBEDTLS_MD_SHA1;
		case HashingContext::HASH_SHA256:
			r_size = 32;
			return MBEDTLS_MD_SHA256;
	}
	r_size = 0;
	ERR_FAIL_V(MBEDTLS_MD_NONE);
}

PoolByteArray CryptoMbedTLS::generate_random_bytes(int p_bytes) {
	PoolByteArray out;
	if (p_bytes <= 0 || out.resize(p_bytes) != OK) {
		return PoolByteArray();
	}
	PoolByteArray::Write w = out.write();
	// The generator gives at most MBEDTLS_CTR_DRBG_MAX_REQUEST bytes a request.
	int done = 0;
	while (done < p_bytes) {
		// With a limit of 1024, a request for 2500 bytes is served as 1024, 1024 and 452.
		const int chunk = MIN(p_bytes - done, MBEDTLS_CTR_DRBG_MAX_REQUEST);
		const int ret = mbedtls_ctr_drbg_random(&ctr_drbg, w.ptr() + done, size_t(chunk));
		ERR_FAIL_COND_V(ret != 0, PoolByteArray());
		done += chunk;
	}
	return out;
}

// The library takes p_bytes as the modulus size in bits: 2048 makes a 2048-bit key, whose
// signatures are 256 bytes long.
Ref<CryptoKey> CryptoMbedTLS::generate_rsa(int p_bytes) {
	Ref<CryptoKeyMbedTLS> out = Ref<CryptoKeyMbedTLS>(static_cast<CryptoKeyMbedTLS *>(CryptoKeyMbedTLS::create()));
	// The setup allocates the RSA part of the context, which mbedtls_pk_rsa then gives access to,
	// so it must come before the key generation. On failure the local reference goes and takes the
	// half-made key with it.
	int ret = mbedtls_pk_setup(&(out->pkey), mbedtls_pk_info_from_type(MBEDTLS_PK_RSA));
	FAIL_NULL_IF(ret != 0, "ret != 0", Ref<CryptoKey>);
	ret = mbedtls_rsa_gen_key(mbedtls_pk_rsa(out->pkey), mbedtls_ctr_drbg_random, &ctr_drbg, p_bytes, 65537);
	FAIL_NULL_IF(ret != 0, "ret != 0", Ref<CryptoKey>);
	out->public_only = false;
	return out;
}

// Checks the form only, as in 20300101000000; whether such a date exists is not examined.
static bool is_validity_text(const String &p_text) {
	if (p_text.length() != 14) {
		return false;
	}
	for (int i = 0; i < 14; i++) {
		if (p_text[i] < '0' || p_text[i] > '9') {
			return false;
		}
	}
	return true;
}

Ref<X509Certificate> CryptoMbedTLS::generate_self_signed_certificate(Ref<CryptoKey> p_key, String p_issuer_name,
		String p_not_before, String p_not_after) {
	Ref<CryptoKeyMbedTLS> key = p_key;
	FAIL_NULL_IF(key.is_null(), "key.is_null()", Ref<X509Certificate>);
	// A certificate without a valid name or period is of no use to anyone: refused here
	// rather than written with whatever the writer holds.
	if (!is_validity_text(p_not_before) || !is_validity_text(p_not_after)) {
		ERR_PRINT("Validity times must be 14 digits, YYYYMMDDhhmmss.");
		return Ref<X509Certificate>();
	}

	mbedtls_x509write_cert crt;
	mbedtls_x509write_crt_init(&crt);

	// The same key as subject and issuer is what makes the certificate self-signed. The writer
	// keeps only pointers to it, so key must stay alive until the PEM text is written.
	mbedtls_x509write_crt_set_subject_key(&crt, &(key->pkey));
	mbedtls_x509write_crt_set_issuer_key(&crt, &(key->pkey));
	const ByteString name = p_issuer_name.utf8();
	// The name has to be a list of attributes such as "CN=example,O=example"; the library rejects
	// text it cannot split that way. Subject and issuer receive the same name.
	if (mbedtls_x509write_crt_set_subject_name(&crt, name.get_data()) != 0 ||
			mbedtls_x509write_crt_set_issuer_name(&crt, name.get_data()) != 0) {
		mbedtls_x509write_crt_free(&crt);
		ERR_PRINT("Invalid issuer name '" + p_issuer_name + "'.");
		return Ref<X509Certificate>();
	}
	mbedtls_x509write_crt_set_version(&crt, MBEDTLS_X509_CRT_VERSION_3);
	mbedtls_x509write_crt_set_md_alg(&crt, MBEDTLS_MD_SHA256);

	uint8_t rand_serial[20];
	mbedtls_ctr_drbg_random(&ctr_drbg, rand_serial, 20);
	mbedtls_mpi serial;
	mbedtls_mpi_init(&serial);
	if (mbedtls_mpi_read_binary(&serial, rand_serial, 20)) {
		mbedtls_mpi_free(&serial);
		mbedtls_x509write_crt_free(&crt);
		FAIL_NULL_IF(true, "mbedtls_mpi_read_binary(&serial, rand_serial, 20)", Ref<X509Certificate>);
	}
	mbedtls_x509write_crt_set_serial(&crt, &serial);

	const ByteString before = p_not_before.utf8();
	const ByteString after = p_not_after.utf8();
	mbedtls_x509write_crt_set_validity(&crt, before.get_data(), after.get_data());
	// Basic constraints, not critical: a CA with path length 0. Written out because the
	// library's helper marks the extension critical whenever cA is set.
	static const unsigned char basic_constraints[] = { 0x30, 0x06, 0x01, 0x01, 0xFF, 0x02, 0x01, 0x00 };
	mbedtls_x509write_crt_set_extension(&crt, MBEDTLS_OID_BASIC_CONSTRAINTS, MBEDTLS_OID_SIZE(MBEDTLS_OID_BASIC_CONSTRAINTS), 0,
			basic_constraints, sizeof(basic_constraints));

	unsigned char buf[4096];
	memset(buf, 0, 4096);
	const int ret = mbedtls_x509write_crt_pem(&crt, buf, 4096, mbedtls_ctr_drbg_random, &ctr_drbg);
	// Both are released before the result is looked at, so success and failure need no separate
	// clean-up.
	mbedtls_mpi_free(&serial);
	mbedtls_x509write_crt_free(&crt);
	FAIL_NULL_IF(ret != 0, "ret != 0", Ref<X509Certificate>);

	Ref<X509CertificateMbedTLS> out = Ref<X509CertificateMbedTLS>(static_cast<X509CertificateMbedTLS *>(X509CertificateMbedTLS::create()));
	// The PEM text is read back through the normal loader; the added one counts its terminating 0,
	// without which it would not be taken for PEM.
	out->load_from_memory(buf, int(strlen(reinterpret_cast<const char *>(buf))) + 1);
	return out;
}

// Largest signature the key can make: RSA signatures are as long as the modulus,
// ECDSA ones are DER pairs of curve-sized integers.
static size_t signature_size(mbedtls_pk_context *p_pk) {
	if (mbedtls_pk_can_do(p_pk, MBEDTLS_PK_ECKEY)) {
		return size_t(MBEDTLS_ECDSA_MAX_SIG_LEN(mbedtls_pk_get_bitlen(p_pk)));
	}
	// A 2048-bit RSA key gives 256. A key object that holds nothing has length 0, raised to 1 so
	// that the buffer is not empty.
	return MAX(mbedtls_pk_get_len(p_pk), size_t(1));
}

// Takes a finished digest, not the message: p_hash must have exactly the length of its type, 32
// bytes for SHA-256. A key loaded as public only is refused, because signing needs the private
// part.
PoolByteArray CryptoMbedTLS::sign(HashingContext::HashType p_hash_type, PoolByteArray p_hash, Ref<CryptoKey> p_key) {
	int size;
	const mbedtls_md_type_t type = md_type_from_hashtype(p_hash_type, size);
	FAIL_BYTES_IF(type == MBEDTLS_MD_NONE, "type == MBEDTLS_MD_NONE");
	FAIL_BYTES_IF(p_hash.size() != size, "p_hash.size() != size");
	Ref<CryptoKeyMbedTLS> key = p_key;
	FAIL_BYTES_IF(!key.is_valid(), "!key.is_valid()");
	FAIL_BYTES_IF(key->is_public_only(), "key->is_public_only()");

	PoolByteArray out;
	out.resize(int(signature_size(&key->pkey)));
	size_t sig_size = 0;
	int ret;
	{
		PoolByteArray::Write w = out.write();
		PoolByteArray::Read r = p_hash.read();
		ret = mbedtls_pk_sign(&(key->pkey), type, r.ptr(), size_t(size), w.ptr(), &sig_size, mbedtls_ctr_drbg_random, &ctr_drbg);
	}
	FAIL_OUT_IF(ret);
	// The buffer had the largest possible size; ECDSA signatures vary in length and are often
	// shorter, so it is cut to the bytes written.
	out.resize(int(sig_size));
	return out;
}

// False stands for unusable arguments as well as for a signature that does not match; only the
// former are reported. A public key is enough here.
bool CryptoMbedTLS::verify(HashingContext::HashType p_hash_type, PoolByteArray p_hash, PoolByteArray p_signature, Ref<CryptoKey> p_key) {
	int size;
	const mbedtls_md_type_t type = md_type_from_hashtype(p_hash_type, size);
	ERR_FAIL_COND_V(type == MBEDTLS_MD_NONE, false);
	ERR_FAIL_COND_V(p_hash.size() != size, false);
	Ref<CryptoKeyMbedTLS> key = p_key;
	ERR_FAIL_COND_V(!key.is_valid(), false);
	PoolByteArray::Read h = p_hash.read();
	PoolByteArray::Read s = p_signature.read();
	return mbedtls_pk_verify(&(key->pkey), type, h.ptr(), size_t(size), s.ptr(), size_t(p_signature.size())) == 0;
}

// Uses the public part of the key, so a public-only key is accepted, unlike in decrypt.
PoolByteArray CryptoMbedTLS::encrypt(Ref<CryptoKey> p_key, PoolByteArray p_plaintext) {
	Ref<CryptoKeyMbedTLS> key = p_key;
	FAIL_BYTES_IF(!key.is_valid(), "!key.is_valid()");
	// An RSA result is as long as the modulus: 1024 bytes cover keys up to 8192 bits, and larger
	// keys raise the capacity to their own length.
	const size_t capacity = MAX(size_t(1024), mbedtls_pk_get_len(&key->pkey));
	PoolByteArray out;
	out.resize(int(capacity));
	size_t out_size = 0;
	int ret;
	{
		PoolByteArray::Write w = out.write();
		PoolByteArray::Read r = p_plaintext.read();
		ret = mbedtls_pk_encrypt(&(key->pkey), r.ptr(), size_t(p_plaintext.size()), w.ptr(), &out_size, capacity,
				mbedtls_ctr_drbg_random, &ctr_drbg);
	}
	FAIL_OUT_IF(ret);
	out.resize(int(out_size));
	return out;
}

PoolByteArray CryptoMbedTLS::decrypt(Ref<CryptoKey> p_key, PoolByteArray p_ciphertext) {
	Ref<CryptoKeyMbedTLS> key = p_key;
	FAIL_BYTES_IF(!key.is_valid(), "!key.is_valid()");
	FAIL_BYTES_IF(key->is_public_only(), "key->is_public_only()");
	// The decrypted text is shorter than the modulus, so 2048 bytes are enough for RSA keys up to
	// 16384 bits. The library is told the capacity and fails rather than write beyond it.
	const size_t capacity = 2048;
	PoolByteArray out;
	out.resize(int(capacity));
	size_t out_size = 0;
	int ret;
	{
		PoolByteArray::Write w = out.write();
		PoolByteArray::Read r = p_ciphertext.read();
		ret = mbedtls_pk_decrypt(&(key->pkey), r.ptr(), size_t(p_ciphertext.size()), w.ptr(), &out_size, capacity,
				mbedtls_ctr_drbg_random, &ctr_drbg);
	}
	FAIL_OUT_IF(ret);
	// Cut to the real length of the text; the rest of the buffer is not part of the result.
	out.resize(int(out_size));
	return out;
}
