/*
 * Creates keys, certificates, HMAC contexts and the crypto service through function pointers that
 * a backend installs, exposes their methods to scripts, and implements what needs no backend code
 * of its own: a one-shot HMAC, an equality test, and the resource loader and saver. The loader
 * picks the class by file extension and the saver by the resource's actual type; both leave
 * parsing and writing to that object's virtual load and save. The creation pointers are shared
 * static state, and while one is null the matching create returns null.
 */
#include "core/crypto/crypto.h"

#include "core/class_db.h"

// The registry's creation functions: whatever the backend makes.
Object *(*CryptoKey::create_hook)() = []() -> Object * { return CryptoKey::create(); };
// The lambda reaches _create only when it is called, so a backend installed after static
// initialisation is still found.
Object *(*X509Certificate::create_hook)() = []() -> Object * { return X509Certificate::create(); };
Object *(*HMACContext::create_hook)() = []() -> Object * { return HMACContext::create(); };
Object *(*Crypto::create_hook)() = []() -> Object * { return Crypto::create(); };

// ---- Creation ----

CryptoKey *CryptoKey::create() {
	// Gives null without reporting an error, unlike the HMACContext and Crypto versions; the
	// resource loader tests for null and turns it into ERR_UNAVAILABLE.
	return _create ? _create() : nullptr;
}

X509Certificate *X509Certificate::create() {
	return _create ? _create() : nullptr;
}

HMACContext *HMACContext::create() {
	if (_create) {
		return _create();
	}
	ERR_FAIL_V(nullptr);
}

Crypto *Crypto::create() {
	if (_create) {
		return _create();
	}
	ERR_FAIL_V(nullptr);
}

void Crypto::load_default_certificates(String p_path) {
	if (_load_default_certificates) {
		_load_default_certificates(p_path);
	}
}

// ---- Registration ----

void CryptoKey::register_methods() {
	ClassDB::bind_method("save", &CryptoKey::save, false);
	ClassDB::bind_method("load", &CryptoKey::load, false);
	ClassDB::bind_method("is_public_only", &CryptoKey::is_public_only);
	ClassDB::bind_method("save_to_string", &CryptoKey::save_to_string, false);
	ClassDB::bind_method("load_from_string", &CryptoKey::load_from_string, false);
}

void X509Certificate::register_methods() {
	ClassDB::bind_method("save", &X509Certificate::save);
	ClassDB::bind_method("load", &X509Certificate::load);
}

void HMACContext::register_methods() {
	ClassDB::bind_method("start", &HMACContext::start);
	ClassDB::bind_method("update", &HMACContext::update);
	ClassDB::bind_method("finish", &HMACContext::finish);
}

void Crypto::register_methods() {
	ClassDB::bind_method("generate_random_bytes", &Crypto::generate_random_bytes);
	ClassDB::bind_method("generate_rsa", &Crypto::generate_rsa);
	// The three strings are defaults for p_issuer_name, p_not_before and p_not_after, so a script
	// need pass only the key.
	ClassDB::bind_method("generate_self_signed_certificate", &Crypto::generate_self_signed_certificate,
			String("CN=myserver,O=myorganisation,C=IT"), String("20140101000000"), String("20340101000000"));
	ClassDB::bind_method("sign", &Crypto::sign);
	ClassDB::bind_method("verify", &Crypto::verify);
	ClassDB::bind_method("encrypt", &Crypto::encrypt);
	ClassDB::bind_method("decrypt", &Crypto::decrypt);
	ClassDB::bind_method("hmac_digest", &Crypto::hmac_digest);
	ClassDB::bind_method("constant_time_compare", &Crypto::constant_time_compare);
}

// ---- Service routines every backend shares ----

PoolByteArray Crypto::hmac_digest(HashingContext::HashType p_hash_type, PoolByteArray p_key, PoolByteArray p_msg) {
	// The Ref owns the new context and releases it on every return below. The key must go in
	// through start before update, and finish yields the digest.
	Ref<HMACContext> ctx = Ref<HMACContext>(HMACContext::create());
	ERR_FAIL_COND_V(ctx.is_null(), PoolByteArray());
	Error err = ctx->start(p_hash_type, p_key);
	ERR_FAIL_COND_V(err != OK, PoolByteArray());
	err = ctx->update(p_msg);
	ERR_FAIL_COND_V(err != OK, PoolByteArray());
	return ctx->finish();
}

bool Crypto::constant_time_compare(PoolByteArray p_trusted, PoolByteArray p_received) {
	const int size = p_trusted.size();
	// Settled before any byte is read, so the loop can index both arrays with one bound.
	if (size != p_received.size()) {
		return false;
	}
	if (size == 0) {
		return true;
	}
	PoolByteArray::Read t = p_trusted.read();
	PoolByteArray::Read r = p_received.read();
	// Every byte is looked at, so the time says nothing about where they differ.
	uint8_t v = 0;
	for (int i = 0; i < size; i++) {
		// A difference sets bits in v that later equal bytes cannot clear: 0x41 against 0x43
		// leaves 0x02.
		v |= t[i] ^ r[i];
	}
	return v == 0;
}

// ---- Resource formats ----

Ref<Resource> ResourceFormatLoaderCrypto::load(const String &p_path, const String &p_original_path, Error *r_error) {
	(void)p_original_path;
	const String ext = p_path.get_extension().to_lower();
	Error err = ERR_FILE_UNRECOGNIZED;
	Ref<Resource> result;
	if (ext == "crt") {
		Ref<X509Certificate> cert = Ref<X509Certificate>(X509Certificate::create());
		if (cert.is_valid()) {
			err = cert->load(p_path);
			// Stored even when load failed, so that a null result below means only that no object
			// could be created, and err tells the rest.
			result = cert;
		}
	} else if (ext == "key" || ext == "pub") {
		Ref<CryptoKey> key = Ref<CryptoKey>(CryptoKey::create());
		if (key.is_valid()) {
			err = key->load(p_path, ext == "pub");
			result = key;
		}
	} else {
		return Ref<Resource>();
	}
	// Written before the parse check, so the caller learns the error code even when no resource
	// comes back. A null result replaces the preset in err with ERR_UNAVAILABLE.
	if (r_error) {
		*r_error = result.is_valid() ? err : ERR_UNAVAILABLE;
	}
	// A file that does not parse gives no resource: an empty key or chain is of no use
	// and would only fail later, far from the cause.
	ERR_FAIL_COND_V_MSG(result.is_valid() && err != OK, Ref<Resource>(), "Cannot load crypto resource '" + p_path + "'.");
	return result;
}

void ResourceFormatLoaderCrypto::get_recognized_extensions(List<String> *p_extensions) const {
	p_extensions->push_back("crt");
	p_extensions->push_back("key");
	p_extensions->push_back("pub");
}

bool ResourceFormatLoaderCrypto::handles_type(const String &p_type) const {
	return p_type == "X509Certificate" || p_type == "CryptoKey";
}

String ResourceFormatLoaderCrypto::get_resource_type(const String &p_path) const {
	const String ext = p_path.get_extension().to_lower();
	if (ext == "crt") {
		return "X509Certificate";
	}
	if (ext == "key" || ext == "pub") {
		return "CryptoKey";
	}
	return String();
}

Error ResourceFormatSaverCrypto::save(const String &p_path, const Ref<Resource> &p_resource, uint32_t p_flags) {
	(void)p_flags;
	Error err;
	// Assigning to a Ref of another class casts, leaving it null when the type does not match; the
	// tests below rely on this to choose the branch.
	Ref<X509Certificate> cert = p_resource;
	Ref<CryptoKey> key = p_resource;
	if (cert.is_valid()) {
		err = cert->save(p_path);
	} else if (key.is_valid()) {
		// The path decides what is written: a whole key saved under "pub" asks for its public half
		// only.
		err = key->save(p_path, p_path.get_extension().to_lower() == "pub");
	} else {
		ERR_FAIL_V(ERR_INVALID_PARAMETER);
	}
	ERR_FAIL_COND_V(err != OK, err);
	return OK;
}

void ResourceFormatSaverCrypto::get_recognized_extensions(const Ref<Resource> &p_resource, List<String> *p_extensions) const {
	const X509Certificate *cert = Object::cast_to<X509Certificate>(p_resource.ptr());
	const CryptoKey *key = Object::cast_to<CryptoKey>(p_resource.ptr());
	if (cert) {
		p_extensions->push_back("crt");
	}
	if (key) {
		// A public-only key has no private half to write, so it offers just "pub"; a whole key
		// offers both, "key" first.
		if (!key->is_public_only()) {
			p_extensions->push_back("key");
		}
		p_extensions->push_back("pub");
	}
}

bool ResourceFormatSaverCrypto::recognize(const Ref<Resource> &p_resource) const {
	return Object::cast_to<X509Certificate>(p_resource.ptr()) || Object::cast_to<CryptoKey>(p_resource.ptr());
}
