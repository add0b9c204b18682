#include "modules/mbedtls/crypto_mbedtls.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "modules/mbedtls/ssl_context_mbedtls.h"
#include "tests/modules/mbedtls/mbedtls_test_utils.h"

using namespace mbedtls_test;

namespace {

class CryptoKeyTest : public MbedTLSTest {};
class CertificateTest : public MbedTLSTest {};
class CryptoServiceTest : public MbedTLSTest {};
class HMACTest : public MbedTLSTest {};
class CryptoResourceTest : public MbedTLSTest {};
class DefaultCertificatesTest : public MbedTLSTest {};

std::string hex(const PoolByteArray &p_bytes) {
	static const char digits[] = "0123456789abcdef";
	std::string out;
	PoolByteArray::Read r = p_bytes.read();
	for (int i = 0; i < p_bytes.size(); i++) {
		out += digits[r[i] >> 4];
		out += digits[r[i] & 15];
	}
	return out;
}

PoolByteArray sha256(const std::string &p_text) {
	Ref<HashingContext> ctx;
	ctx.create_new();
	ctx->start(HashingContext::HASH_SHA256);
	ctx->update(bytes(p_text));
	return ctx->finish();
}

int count_blocks(const std::string &p_text) {
	int count = 0;
	for (size_t at = p_text.find("-----BEGIN CERTIFICATE-----"); at != std::string::npos;
			at = p_text.find("-----BEGIN CERTIFICATE-----", at + 1)) {
		count++;
	}
	return count;
}

} // namespace

TEST(CryptoHooks, WithoutBackendCreationGivesNull) {
	unregister_mbedtls_types();
	ReportCapture capture;
	EXPECT_EQ(CryptoKey::create(), nullptr);
	EXPECT_EQ(X509Certificate::create(), nullptr);
	EXPECT_EQ(capture.count(), 0u);
	EXPECT_EQ(HMACContext::create(), nullptr);
	EXPECT_EQ(Crypto::create(), nullptr);
	EXPECT_EQ(capture.count(), 2u);
	EXPECT_TRUE(capture.has_condition("Method failed. Returning: nullptr"));
	EXPECT_EQ(StreamPeerSSL::create(), nullptr);
	EXPECT_EQ(PacketPeerDTLS::create(), nullptr);
	EXPECT_EQ(DTLSServer::create(), nullptr);
	Crypto::load_default_certificates(""); // Nothing to load into: does nothing.
	EXPECT_EQ(CryptoMbedTLS::get_default_certificates(), nullptr);
}

TEST_F(CryptoKeyTest, TextFormsRoundTripAndRefusals) {
	Ref<CryptoKey> fresh = Ref<CryptoKey>(CryptoKey::create());
	ASSERT_TRUE(fresh.is_valid());
	EXPECT_EQ(fresh->get_class(), "CryptoKey");
	EXPECT_TRUE(fresh->is_public_only());
	const std::string dir = temp_dir();
	{
		ReportCapture capture;
		// An empty key writes nothing in either form.
		EXPECT_EQ(fresh->save(str(dir + "empty.key")), FAILED);
		EXPECT_EQ(fresh->save(str(dir + "empty.pub"), true), FAILED);
		EXPECT_EQ(read_text(dir + "empty.key"), "");
		EXPECT_EQ(fresh->save_to_string(), String());
		EXPECT_TRUE(capture.has_condition("Method failed. Returning: \"\""));
		EXPECT_EQ(fresh->load(str(dir + "missing.key")), ERR_INVALID_PARAMETER);
		EXPECT_TRUE(capture.has_condition("Condition \"!f\" is true. Returned: ERR_INVALID_PARAMETER"));
	}

	Ref<CryptoKey> key = load_key(fixtures().key_pem);
	EXPECT_FALSE(key->is_public_only());
	// The private text comes back the same, and a key object restored from it is usable.
	EXPECT_EQ(std_str(key->save_to_string()), fixtures().key_pem);
	EXPECT_NE(fixtures().key_pem.find("-----BEGIN RSA PRIVATE KEY-----"), std::string::npos);
	const std::string pub = std_str(key->save_to_string(true));
	EXPECT_EQ(pub.find("-----BEGIN PUBLIC KEY-----"), 0u);

	ASSERT_EQ(key->save(str(dir + "k.pub"), true), OK);
	EXPECT_EQ(read_text(dir + "k.pub"), pub);
	Ref<CryptoKey> public_key = Ref<CryptoKey>(CryptoKey::create());
	{
		ReportCapture capture;
		// A public key is no private key: refused, and the flag stays.
		EXPECT_EQ(public_key->load(str(dir + "k.pub")), FAILED);
		EXPECT_TRUE(capture.has_condition("Condition \"ret\" is true. Returned: FAILED"));
		EXPECT_TRUE(public_key->is_public_only());
	}
	ASSERT_EQ(public_key->load(str(dir + "k.pub"), true), OK);
	EXPECT_TRUE(public_key->is_public_only());
	{
		ReportCapture capture;
		// Only the public half can be written.
		EXPECT_EQ(public_key->save(str(dir + "k2.key")), FAILED);
	}

	// A private key file with the public-only flag: the parse fails and the flag stays.
	ASSERT_EQ(key->save(str(dir + "k.key")), OK);
	Ref<CryptoKey> other = load_key(fixtures().other_key_pem);
	{
		ReportCapture capture;
		EXPECT_EQ(other->load(str(dir + "k.key"), true), FAILED);
		EXPECT_FALSE(other->is_public_only());
		// And a failed load keeps the key held before.
		EXPECT_EQ(std_str(other->save_to_string()), fixtures().other_key_pem);
	}
	// Loading into a key that holds one replaces it.
	ASSERT_EQ(other->load(str(dir + "k.key")), OK);
	EXPECT_EQ(std_str(other->save_to_string()), fixtures().key_pem);
}

TEST_F(CryptoKeyTest, LockedKeysRefuseEveryLoad) {
	Ref<CryptoKeyMbedTLS> key = load_key(fixtures().key_pem);
	Ref<X509CertificateMbedTLS> cert = load_cert(fixtures().cert_pem);
	const std::string dir = temp_dir();
	ASSERT_EQ(key->save(str(dir + "k.key")), OK);
	Ref<SSLContextMbedTLS> ctx;
	ctx.create_new();
	ASSERT_EQ(ctx->init_server(MBEDTLS_SSL_TRANSPORT_STREAM, key, cert), OK);
	{
		ReportCapture capture;
		EXPECT_EQ(key->load(str(dir + "k.key")), ERR_ALREADY_IN_USE);
		EXPECT_TRUE(capture.has_condition("Condition \"locks\" is true. Returned: ERR_ALREADY_IN_USE"));
		// The text form is held to the same rule: the context reads the key directly.
		EXPECT_EQ(key->load_from_string(str(fixtures().other_key_pem)), ERR_ALREADY_IN_USE);
		EXPECT_EQ(cert->load_from_memory(reinterpret_cast<const uint8_t *>(fixtures().cert_pem.c_str()),
						  int(fixtures().cert_pem.size()) + 1),
				ERR_ALREADY_IN_USE);
		// Saving is not affected.
		EXPECT_EQ(key->save(str(dir + "k2.key")), OK);
	}
	ctx->clear();
	EXPECT_EQ(key->load_from_string(str(fixtures().other_key_pem)), OK);
}

TEST_F(CryptoKeyTest, OpensslKeysLoadAndOursSatisfyOpenssl) {
	const std::string dir = temp_dir();
	// RSA in PKCS #1 and PKCS #8, an EC key in SEC 1 and PKCS #8, and a public key in DER.
	ASSERT_EQ(run("openssl genrsa -traditional -out " + dir + "rsa1.pem 1024"), 0);
	ASSERT_EQ(run("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -out " + dir + "rsa8.pem"), 0);
	ASSERT_EQ(run("openssl ecparam -name prime256v1 -genkey -noout -out " + dir + "ec1.pem"), 0);
	ASSERT_EQ(run("openssl pkcs8 -topk8 -nocrypt -in " + dir + "ec1.pem -out " + dir + "ec8.pem"), 0);
	ASSERT_EQ(run("openssl pkey -in " + dir + "ec1.pem -pubout -outform DER -out " + dir + "ec.der"), 0);
	for (const char *name : { "rsa1.pem", "rsa8.pem", "ec1.pem", "ec8.pem" }) {
		SCOPED_TRACE(name);
		Ref<CryptoKey> key = Ref<CryptoKey>(CryptoKey::create());
		ASSERT_EQ(key->load(str(dir + name)), OK);
		EXPECT_FALSE(key->is_public_only());
		// What we write, openssl reads back as the same key.
		ASSERT_EQ(key->save(str(dir + "ours.pem")), OK);
		std::string theirs, ours;
		EXPECT_EQ(run("openssl pkey -in " + dir + name + " -pubout", &theirs), 0);
		EXPECT_EQ(run("openssl pkey -in " + dir + "ours.pem -pubout", &ours), 0);
		EXPECT_EQ(ours, theirs);
		EXPECT_EQ(std_str(key->save_to_string(true)), theirs);
	}
	Ref<CryptoKey> der = Ref<CryptoKey>(CryptoKey::create());
	EXPECT_EQ(der->load(str(dir + "ec.der"), true), OK);
	EXPECT_TRUE(der->is_public_only());
	ASSERT_EQ(run("openssl pkey -in " + dir + "rsa8.pem -outform DER -out " + dir + "rsa.der"), 0);
	EXPECT_EQ(der->load(str(dir + "rsa.der")), OK);
	EXPECT_FALSE(der->is_public_only());
}

TEST_F(CertificateTest, ChainsLoadInOrderSaveAndAppend) {
	const std::string dir = temp_dir();
	const std::string three = fixtures().cert_pem + fixtures().other_cert_pem + fixtures().cert_pem;
	write_text(dir + "three.crt", three);
	Ref<X509CertificateMbedTLS> cert = Ref<X509CertificateMbedTLS>(static_cast<X509CertificateMbedTLS *>(X509Certificate::create()));
	EXPECT_EQ(cert->get_class(), "X509Certificate");
	ASSERT_EQ(cert->load(str(dir + "three.crt")), OK);
	EXPECT_EQ(cert->get_chain_length(), 3);
	ASSERT_EQ(cert->save(str(dir + "saved.crt")), OK);
	EXPECT_EQ(read_text(dir + "saved.crt"), three);

	write_text(dir + "one.crt", fixtures().other_cert_pem);
	ASSERT_EQ(cert->load(str(dir + "one.crt")), OK);
	EXPECT_EQ(cert->get_chain_length(), 4);

	// One DER certificate, made by openssl from our PEM.
	ASSERT_EQ(run("openssl x509 -in " + dir + "one.crt -outform DER -out " + dir + "one.der"), 0);
	Ref<X509CertificateMbedTLS> der = Ref<X509CertificateMbedTLS>(static_cast<X509CertificateMbedTLS *>(X509Certificate::create()));
	ASSERT_EQ(der->load(str(dir + "one.der")), OK);
	EXPECT_EQ(der->get_chain_length(), 1);

	ReportCapture capture;
	EXPECT_EQ(der->load(str(dir + "missing.crt")), ERR_INVALID_PARAMETER);
	// Good blocks before a broken one are kept, but the load fails.
	write_text(dir + "broken.crt", fixtures().cert_pem + "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n");
	EXPECT_EQ(der->load(str(dir + "broken.crt")), FAILED);
	EXPECT_TRUE(capture.has_condition("Condition \"ret\" is true. Returned: FAILED"));
	EXPECT_EQ(der->get_chain_length(), 2);
}

TEST_F(CryptoServiceTest, SelfSignedCertificateFieldsAsOpensslReadsThem) {
	Ref<Crypto> crypto = Ref<Crypto>(Crypto::create());
	ASSERT_TRUE(crypto.is_valid());
	EXPECT_EQ(crypto->get_class(), "Crypto");
	Ref<CryptoKey> key = load_key(fixtures().key_pem);
	Ref<X509Certificate> a = crypto->generate_self_signed_certificate(key, "CN=myserver,O=myorganisation,C=IT",
			"20140101000000", "20340101000000");
	Ref<X509Certificate> b = crypto->generate_self_signed_certificate(key, "CN=myserver,O=myorganisation,C=IT",
			"20140101000000", "20340101000000");
	ASSERT_TRUE(a.is_valid() && b.is_valid());
	const std::string dir = temp_dir();
	ASSERT_EQ(a->save(str(dir + "a.crt")), OK);
	ASSERT_EQ(b->save(str(dir + "b.crt")), OK);

	std::string text;
	ASSERT_EQ(run("openssl x509 -in " + dir + "a.crt -noout -subject -issuer -startdate -enddate -serial -nameopt compat", &text), 0);
	EXPECT_NE(text.find("subject=/CN=myserver/O=myorganisation/C=IT"), std::string::npos) << text;
	EXPECT_NE(text.find("issuer=/CN=myserver/O=myorganisation/C=IT"), std::string::npos) << text;
	EXPECT_NE(text.find("notBefore=Jan  1 00:00:00 2014 GMT"), std::string::npos) << text;
	EXPECT_NE(text.find("notAfter=Jan  1 00:00:00 2034 GMT"), std::string::npos) << text;
	std::string serial_a = text.substr(text.find("serial=") + 7);
	serial_a = serial_a.substr(0, serial_a.find('\n'));
	EXPECT_GE(serial_a.size(), 38u); // 20 bytes, a leading zero nibble dropped at most.
	EXPECT_LE(serial_a.size(), 40u);
	std::string serial_b;
	ASSERT_EQ(run("openssl x509 -in " + dir + "b.crt -noout -serial", &serial_b), 0);
	EXPECT_EQ(serial_b.find(serial_a), std::string::npos);

	std::string ext;
	ASSERT_EQ(run("openssl x509 -in " + dir + "a.crt -noout -ext basicConstraints", &ext), 0);
	EXPECT_NE(ext.find("CA:TRUE, pathlen:0"), std::string::npos) << ext;
	EXPECT_EQ(ext.find("critical"), std::string::npos) << ext;
	// Signed with its own key.
	EXPECT_EQ(run("openssl verify -CAfile " + dir + "a.crt " + dir + "a.crt"), 0);

	ReportCapture capture;
	EXPECT_TRUE(crypto->generate_self_signed_certificate(Ref<CryptoKey>(), "CN=x", "20140101000000", "20340101000000").is_null());
	EXPECT_TRUE(capture.has_condition("Condition \"key.is_null()\" is true. Returned: nullptr"));
	// A public half cannot sign.
	Ref<CryptoKey> pub = load_key(std_str(key->save_to_string(true)), true);
	EXPECT_TRUE(crypto->generate_self_signed_certificate(pub, "CN=x", "20140101000000", "20340101000000").is_null());
	EXPECT_TRUE(capture.has_condition("Condition \"ret != 0\" is true. Returned: nullptr"));
	EXPECT_TRUE(crypto->generate_self_signed_certificate(key, "CN=x", "2014", "20340101000000").is_null());
}

TEST_F(CryptoServiceTest, RandomBytesAndRsaKeys) {
	Ref<Crypto> crypto = Ref<Crypto>(Crypto::create());
	EXPECT_EQ(crypto->generate_random_bytes(0).size(), 0);
	EXPECT_EQ(crypto->generate_random_bytes(-5).size(), 0);
	// Beyond one request of the generator, every byte is filled.
	const PoolByteArray big = crypto->generate_random_bytes(5000);
	ASSERT_EQ(big.size(), 5000);
	const std::string tail = std_bytes(big).substr(4000);
	EXPECT_NE(tail, std::string(1000, '\0'));
	EXPECT_NE(std_bytes(crypto->generate_random_bytes(32)), std_bytes(crypto->generate_random_bytes(32)));

	Ref<CryptoKey> key = crypto->generate_rsa(512);
	ASSERT_TRUE(key.is_valid());
	EXPECT_FALSE(key->is_public_only());
	ReportCapture capture;
	EXPECT_TRUE(crypto->generate_rsa(511).is_null());
	EXPECT_TRUE(crypto->generate_rsa(64).is_null());
	EXPECT_TRUE(capture.has_condition("Condition \"ret != 0\" is true. Returned: nullptr"));
}

TEST_F(CryptoServiceTest, SignVerifyEncryptDecryptWithOpenssl) {
	Ref<Crypto> crypto = Ref<Crypto>(Crypto::create());
	Ref<CryptoKey> key = load_key(fixtures().key_pem);
	Ref<CryptoKey> pub = load_key(std_str(key->save_to_string(true)), true);
	const PoolByteArray digest = sha256("a message");

	const PoolByteArray signature = crypto->sign(HashingContext::HASH_SHA256, digest, key);
	ASSERT_EQ(signature.size(), 256);
	EXPECT_TRUE(crypto->verify(HashingContext::HASH_SHA256, digest, signature, pub));
	EXPECT_FALSE(crypto->verify(HashingContext::HASH_SHA256, sha256("another"), signature, pub));

	const std::string dir = temp_dir();
	write_text(dir + "pub.pem", std_str(pub->save_to_string(true)));
	write_text(dir + "key.pem", fixtures().key_pem);
	write_text(dir + "msg", "a message");
	write_text(dir + "sig", std_bytes(signature));
	EXPECT_EQ(run("openssl dgst -sha256 -verify " + dir + "pub.pem -signature " + dir + "sig " + dir + "msg"), 0);
	// openssl's signature, our verification.
	ASSERT_EQ(run("openssl dgst -sha256 -sign " + dir + "key.pem -out " + dir + "their.sig " + dir + "msg"), 0);
	EXPECT_TRUE(crypto->verify(HashingContext::HASH_SHA256, digest, bytes(read_text(dir + "their.sig")), pub));

	// Encrypted with the public half, decrypted by openssl and by us; openssl's too.
	const PoolByteArray cipher = crypto->encrypt(pub, bytes("short secret"));
	ASSERT_EQ(cipher.size(), 256);
	EXPECT_EQ(std_bytes(crypto->decrypt(key, cipher)), "short secret");
	write_text(dir + "cipher", std_bytes(cipher));
	std::string plain;
	EXPECT_EQ(run("openssl pkeyutl -decrypt -inkey " + dir + "key.pem -in " + dir + "cipher", &plain), 0);
	EXPECT_EQ(plain, "short secret");
	ASSERT_EQ(run("openssl pkeyutl -encrypt -pubin -inkey " + dir + "pub.pem -in " + dir + "msg -out " + dir + "their.cipher"), 0);
	EXPECT_EQ(std_bytes(crypto->decrypt(key, bytes(read_text(dir + "their.cipher")))), "a message");

	ReportCapture capture;
	EXPECT_EQ(crypto->sign(HashingContext::HASH_SHA256, sha256("x").subarray(0, 19), key).size(), 0);
	EXPECT_TRUE(capture.has_condition("Condition \"p_hash.size() != size\" is true. Returned: Vector<uint8_t>()"));
	EXPECT_EQ(crypto->sign(HashingContext::HASH_SHA256, digest, pub).size(), 0);
	EXPECT_TRUE(capture.has_condition("Condition \"key->is_public_only()\" is true. Returned: Vector<uint8_t>()"));
	EXPECT_EQ(crypto->sign(HashingContext::HashType(9), digest, key).size(), 0);
	EXPECT_TRUE(capture.has_condition("Condition \"type == MBEDTLS_MD_NONE\" is true. Returned: Vector<uint8_t>()"));
	EXPECT_FALSE(crypto->verify(HashingContext::HASH_SHA256, digest, signature, Ref<CryptoKey>()));
	EXPECT_TRUE(capture.has_condition("Condition \"!key.is_valid()\" is true. Returned: false"));
	EXPECT_EQ(crypto->decrypt(pub, cipher).size(), 0);
	// Too long for PKCS #1 v1.5 under a 2048-bit key (at most 245 bytes).
	EXPECT_EQ(crypto->encrypt(pub, bytes(std::string(250, 'x'))).size(), 0);
	EXPECT_TRUE(capture.has_condition("Condition \"ret\" is true. Returned: out"));
}

TEST_F(CryptoServiceTest, EcdsaSignaturesFitTheirBuffer) {
	const std::string dir = temp_dir();
	ASSERT_EQ(run("openssl ecparam -name secp521r1 -genkey -noout -out " + dir + "ec.pem"), 0);
	Ref<CryptoKey> key = Ref<CryptoKey>(CryptoKey::create());
	ASSERT_EQ(key->load(str(dir + "ec.pem")), OK);
	Ref<Crypto> crypto = Ref<Crypto>(Crypto::create());
	const PoolByteArray digest = sha256("ec");
	const PoolByteArray signature = crypto->sign(HashingContext::HASH_SHA256, digest, key);
	ASSERT_GT(signature.size(), 0);
	EXPECT_TRUE(crypto->verify(HashingContext::HASH_SHA256, digest, signature, key));
}

TEST_F(CryptoServiceTest, ConstantTimeCompare) {
	Ref<Crypto> crypto = Ref<Crypto>(Crypto::create());
	struct Case {
		std::string a, b;
		bool equal;
	};
	const Case cases[] = {
		{ "", "", true },
		{ "abc", "abc", true },
		{ "abc", "abd", false },
		{ "abc", "ab", false },
		{ "", "a", false },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(crypto->constant_time_compare(bytes(c.a), bytes(c.b)), c.equal) << c.a << " / " << c.b;
	}
}

TEST_F(HMACTest, Rfc4231ValuesChunksAndRefusals) {
	Ref<HMACContext> ctx = Ref<HMACContext>(HMACContext::create());
	ASSERT_TRUE(ctx.is_valid());
	EXPECT_EQ(ctx->get_class(), "HMACContext");
	// RFC 4231 test case 2, the message in two chunks.
	ASSERT_EQ(ctx->start(HashingContext::HASH_SHA256, bytes("Jefe")), OK);
	EXPECT_EQ(ctx->update(bytes("what do ya want ")), OK);
	EXPECT_EQ(ctx->update(bytes("for nothing?")), OK);
	EXPECT_EQ(hex(ctx->finish()), "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
	// Test case 1 through the one-call form.
	Ref<Crypto> crypto = Ref<Crypto>(Crypto::create());
	EXPECT_EQ(hex(crypto->hmac_digest(HashingContext::HASH_SHA256, bytes(std::string(20, '\x0b')), bytes("Hi There"))),
			"b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
	EXPECT_EQ(hex(crypto->hmac_digest(HashingContext::HASH_SHA1, bytes("key"), bytes("The quick brown fox jumps over the lazy dog"))),
			"de7c9b85b8b78aa6bc8a7a36f70a90701c9db4d9");

	ReportCapture capture;
	EXPECT_EQ(ctx->update(bytes("x")), ERR_INVALID_DATA);
	EXPECT_TRUE(capture.has_condition("Condition \"ctx == nullptr\" is true. Returned: ERR_INVALID_DATA"));
	EXPECT_EQ(ctx->start(HashingContext::HASH_MD5, bytes("k")), ERR_INVALID_PARAMETER);
	EXPECT_TRUE(capture.has_condition("Condition \"!allowed\" is true. Returned: ERR_INVALID_PARAMETER"));
	EXPECT_EQ(ctx->finish().size(), 0);
	EXPECT_TRUE(capture.has_condition("Condition \"ctx == nullptr\" is true. Returned: PoolByteArray()"));
	EXPECT_EQ(ctx->start(HashingContext::HASH_SHA1, PoolByteArray()), ERR_INVALID_PARAMETER);
	EXPECT_TRUE(capture.has_condition("Condition \"p_key.empty()\" is true. Returned: ERR_INVALID_PARAMETER"));
	ASSERT_EQ(ctx->start(HashingContext::HASH_SHA1, bytes("k")), OK);
	EXPECT_EQ(ctx->start(HashingContext::HASH_SHA1, bytes("k")), ERR_FILE_ALREADY_IN_USE);
	EXPECT_EQ(ctx->update(PoolByteArray()), ERR_INVALID_PARAMETER);
	EXPECT_EQ(crypto->hmac_digest(HashingContext::HASH_MD5, bytes("k"), bytes("m")).size(), 0);
	EXPECT_TRUE(capture.has_condition("Condition \"err != OK\" is true. Returned: PoolByteArray()"));
	// Released while running: the destructor frees the keyed state.
}

TEST_F(CryptoResourceTest, LoaderAndSaverByExtension) {
	Ref<ResourceFormatLoaderCrypto> loader;
	loader.create_new();
	Ref<ResourceFormatSaverCrypto> saver;
	saver.create_new();
	const std::string dir = temp_dir();
	Ref<CryptoKey> key = load_key(fixtures().key_pem);

	// A full key goes under "pub" as its public half only.
	ASSERT_EQ(saver->save(str(dir + "k.pub"), key), OK);
	EXPECT_EQ(read_text(dir + "k.pub").find("-----BEGIN PUBLIC KEY-----"), 0u);
	ASSERT_EQ(saver->save(str(dir + "k.KEY"), key), OK);
	Ref<CryptoKey> loaded = loader->load(str(dir + "k.KEY"));
	ASSERT_TRUE(loaded.is_valid());
	EXPECT_FALSE(loaded->is_public_only());
	Ref<CryptoKey> loaded_pub = loader->load(str(dir + "k.pub"));
	ASSERT_TRUE(loaded_pub.is_valid());
	EXPECT_TRUE(loaded_pub->is_public_only());

	Ref<X509Certificate> chain = load_cert(fixtures().cert_pem + fixtures().other_cert_pem);
	ASSERT_EQ(saver->save(str(dir + "c.crt"), chain), OK);
	Ref<X509CertificateMbedTLS> back = loader->load(str(dir + "c.crt"));
	ASSERT_TRUE(back.is_valid());
	EXPECT_EQ(back->get_chain_length(), 2);
	EXPECT_EQ(read_text(dir + "c.crt"), fixtures().cert_pem + fixtures().other_cert_pem);

	List<String> exts;
	saver->get_recognized_extensions(key, &exts);
	ASSERT_EQ(exts.size(), 2);
	EXPECT_EQ(exts.front()->get(), "key");
	exts.clear();
	saver->get_recognized_extensions(loaded_pub, &exts);
	ASSERT_EQ(exts.size(), 1);
	EXPECT_EQ(exts.front()->get(), "pub");
	exts.clear();
	saver->get_recognized_extensions(chain, &exts);
	EXPECT_EQ(exts.front()->get(), "crt");
	EXPECT_TRUE(saver->recognize(key));
	EXPECT_FALSE(saver->recognize(Ref<Resource>()));
	EXPECT_EQ(loader->get_resource_type(str(dir + "x.Crt")), "X509Certificate");
	EXPECT_EQ(loader->get_resource_type(str(dir + "x.pub")), "CryptoKey");
	EXPECT_EQ(loader->get_resource_type(str(dir + "x.res")), "");
	EXPECT_TRUE(loader->handles_type("CryptoKey"));
	EXPECT_FALSE(loader->handles_type("Resource"));

	ReportCapture capture;
	// A file that does not load gives no resource, and the error.
	write_text(dir + "bad.key", "not a key");
	Error err = OK;
	EXPECT_TRUE(loader->load(str(dir + "bad.key"), String(), &err).is_null());
	EXPECT_EQ(err, FAILED);
	EXPECT_TRUE(loader->load(str(dir + "missing.crt"), String(), &err).is_null());
	EXPECT_EQ(err, ERR_INVALID_PARAMETER);
	EXPECT_TRUE(loader->load(str(dir + "k.txt")).is_null());
	// The private form of a public-only key cannot be written.
	EXPECT_EQ(saver->save(str(dir + "p.key"), loaded_pub), FAILED);
	EXPECT_TRUE(capture.has_condition("Condition \"err != OK\" is true. Returned: err"));
	Ref<Resource> plain;
	plain.create_new();
	EXPECT_EQ(saver->save(str(dir + "r.crt"), plain), ERR_INVALID_PARAMETER);
	EXPECT_TRUE(capture.has_condition("Method failed. Returning: ERR_INVALID_PARAMETER"));
}

TEST_F(DefaultCertificatesTest, BuiltInBundleLoadsWhole) {
	ASSERT_EQ(CryptoMbedTLS::get_default_certificates(), nullptr);
	Crypto::load_default_certificates("");
	ASSERT_NE(CryptoMbedTLS::get_default_certificates(), nullptr);
	const int expected = count_blocks(read_text("/etc/ssl/certs/ca-certificates.crt"));
	EXPECT_GT(expected, 100);
	EXPECT_EQ(CryptoMbedTLS::get_default_certificates()->get_chain_length(), expected);
	ReportCapture capture;
	Crypto::load_default_certificates("");
	EXPECT_TRUE(capture.has_condition("Condition \"default_certs != nullptr\" is true."));
	EXPECT_EQ(CryptoMbedTLS::get_default_certificates()->get_chain_length(), expected);
}

// The built-in roots are decoded by whichever thread first asks: every thread sees the one
// whole chain.
TEST_F(DefaultCertificatesTest, BuiltInBundleDecodesOnceAcrossThreads) {
	Crypto::load_default_certificates("");
	const int expected = count_blocks(read_text("/etc/ssl/certs/ca-certificates.crt"));
	X509CertificateMbedTLS *seen[4] = {};
	int lengths[4] = {};
	std::vector<std::thread> threads;
	for (int i = 0; i < 4; i++) {
		threads.emplace_back([&, i]() {
			seen[i] = CryptoMbedTLS::get_default_certificates();
			lengths[i] = seen[i] ? seen[i]->get_chain_length() : -1;
		});
	}
	for (std::thread &t : threads) {
		t.join();
	}
	for (int i = 0; i < 4; i++) {
		EXPECT_NE(seen[i], nullptr);
		EXPECT_EQ(seen[i], seen[0]);
		EXPECT_EQ(lengths[i], expected);
	}
}

TEST_F(DefaultCertificatesTest, AFailedLoadLeavesNoneAndClientsUnconfigured) {
	const std::string dir = temp_dir();
	// One good block, then a broken one: nothing of it is trusted.
	write_text(dir + "partial.crt", fixtures().cert_pem + "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n");
	{
		ReportCapture capture;
		Crypto::load_default_certificates(str(dir + "partial.crt"));
		EXPECT_EQ(CryptoMbedTLS::get_default_certificates(), nullptr);
		EXPECT_GE(capture.count(), 2u);
		Ref<SSLContextMbedTLS> ctx;
		ctx.create_new();
		EXPECT_EQ(ctx->init_client(MBEDTLS_SSL_TRANSPORT_STREAM, MBEDTLS_SSL_VERIFY_REQUIRED, Ref<X509CertificateMbedTLS>()),
				ERR_UNCONFIGURED);
		EXPECT_TRUE(capture.has_condition("Method failed. Returning: ERR_UNCONFIGURED"));
		EXPECT_FALSE(ctx->is_inited());
	}
	// A later call may load a good set.
	write_text(dir + "good.crt", fixtures().cert_pem);
	Crypto::load_default_certificates(str(dir + "good.crt"));
	ASSERT_NE(CryptoMbedTLS::get_default_certificates(), nullptr);
	EXPECT_EQ(CryptoMbedTLS::get_default_certificates()->get_chain_length(), 1);
}
