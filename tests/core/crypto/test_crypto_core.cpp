/*
 * Checks two layers of digest, AES and Base64 code: the raw CryptoCore calls, which take pointers
 * and lengths, and the HashingContext and AESContext objects, which take PoolByteArray and report
 * refused calls. Small helpers turn hex text into bytes and back, so results are compared as
 * lower-case hex. Most expected values are fixed vectors; one test instead has Python compute the
 * same results and compares the text. The object tests reuse one context through start, update and
 * finish, and wrap refused calls in a ReportCapture to check the reported condition.
 */
#include "core/crypto/crypto_core.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/crypto/aes_context.h"
#include "core/crypto/hashing_context.h"
#include "tests/core/python_runner.h"
#include "tests/test_utils.h"

namespace {

// Reads two digits per byte, so "2b7e" gives 0x2b then 0x7e. The bound i + 1 < size drops a lone
// last digit, and std::stoi throws if a pair does not start with a hex digit.
std::vector<uint8_t> from_hex(const std::string &p_hex) {
	std::vector<uint8_t> out;
	for (size_t i = 0; i + 1 < p_hex.size(); i += 2) {
		out.push_back(uint8_t(std::stoi(p_hex.substr(i, 2), nullptr, 16)));
	}
	return out;
}

// Writes the high half of each byte first and always two digits, so 0x0a becomes "0a". The digits
// are lower case because the expected strings, and Python's hex output, are compared character by
// character.
std::string to_hex(const uint8_t *p_data, size_t p_len) {
	static const char digits[] = "0123456789abcdef";
	std::string out;
	for (size_t i = 0; i < p_len; i++) {
		out += digits[p_data[i] >> 4];
		out += digits[p_data[i] & 15];
	}
	return out;
}

// The Read stays in scope until the string is built, because the pointer handed on comes from it.
std::string to_hex(const PoolByteArray &p_data) {
	PoolByteArray::Read r = p_data.read();
	return to_hex(r.ptr(), size_t(p_data.size()));
}

// The array gets its full size before the Write is taken, since the loop assigns by index and does
// not append. An empty vector gives an empty array.
PoolByteArray bytes(const std::vector<uint8_t> &p_data) {
	PoolByteArray out;
	out.resize(int(p_data.size()));
	PoolByteArray::Write w = out.write();
	for (size_t i = 0; i < p_data.size(); i++) {
		w[int(i)] = p_data[i];
	}
	return out;
}

// Copies by the string's length, so zero bytes inside the text are kept. A literal such as "abc"
// arrives here through std::string and loses its terminating zero.
PoolByteArray bytes(const std::string &p_text) {
	return bytes(std::vector<uint8_t>(p_text.begin(), p_text.end()));
}

// Borrows the string's storage, so the pointer is good only while the string lives. With a
// literal, as in u8("Zm9v"), the temporary string lasts until the end of the full expression,
// which covers the call it is passed to.
const uint8_t *u8(const std::string &p_text) {
	return reinterpret_cast<const uint8_t *>(p_text.data());
}

class CryptoCoreEnvironment : public ::testing::Environment {
public:
	// Registry records are made once for the run, before any test counts blocks.
	void SetUp() override {
		HashingContext::register_class_entry();
		AESContext::register_class_entry();
	}
};

// Runs as a static initialiser, before the tests start. GoogleTest takes ownership of the
// environment and deletes it, so nothing here may free it.
const ::testing::Environment *const crypto_core_environment =
		::testing::AddGlobalTestEnvironment(new CryptoCoreEnvironment);

// One message with its three digests in lower-case hex. The HashingContext test picks the "abc"
// row by index 1, so new rows belong after it.
struct DigestCase {
	std::string message;
	const char *md5;
	const char *sha1;
	const char *sha256;
};

// RFC 1321 and FIPS 180-4 test messages.
const DigestCase digest_cases[] = {
	{ "", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709",
			"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855" },
	{ "abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d",
			"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad" },
	{ "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "8215ef0796a20bcaaae116d3876c664a",
			"84983e441c3bd26ebaae4aa1f95129e5e54670f1", "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1" },
};

} // namespace

TEST(CryptoCore, OneShotAndPiecewiseDigestsGiveThePublishedValues) {
	for (const DigestCase &c : digest_cases) {
		SCOPED_TRACE(c.message);
		const int n = int(c.message.size());
		uint8_t md5[16], sha1[20], sha256[32];
		ASSERT_EQ(CryptoCore::md5(u8(c.message), n, md5), OK);
		ASSERT_EQ(CryptoCore::sha1(u8(c.message), n, sha1), OK);
		ASSERT_EQ(CryptoCore::sha256(u8(c.message), n, sha256), OK);
		EXPECT_EQ(to_hex(md5, 16), c.md5);
		EXPECT_EQ(to_hex(sha1, 20), c.sha1);
		EXPECT_EQ(to_hex(sha256, 32), c.sha256);

		// In chunks of 1, 0 (no change), then the rest.
		CryptoCore::MD5Context m;
		CryptoCore::SHA1Context s1;
		CryptoCore::SHA256Context s2;
		ASSERT_EQ(m.start(), OK);
		ASSERT_EQ(s1.start(), OK);
		ASSERT_EQ(s2.start(), OK);
		// MIN keeps the empty message in range. "abc" gives the offset and length pairs {0,1},
		// {1,0}, {1,2}, while "" gives {0,0} three times, so updates of no bytes must succeed too.
		const size_t first = MIN(size_t(1), c.message.size());
		const std::pair<size_t, size_t> chunks[] = { { 0, first }, { first, 0 }, { first, c.message.size() - first } };
		for (const auto &chunk : chunks) {
			EXPECT_EQ(m.update(u8(c.message) + chunk.first, chunk.second), OK);
			EXPECT_EQ(s1.update(u8(c.message) + chunk.first, chunk.second), OK);
			EXPECT_EQ(s2.update(u8(c.message) + chunk.first, chunk.second), OK);
		}
		ASSERT_EQ(m.finish(md5), OK);
		ASSERT_EQ(s1.finish(sha1), OK);
		ASSERT_EQ(s2.finish(sha256), OK);
		EXPECT_EQ(to_hex(md5, 16), c.md5);
		EXPECT_EQ(to_hex(sha1, 20), c.sha1);
		EXPECT_EQ(to_hex(sha256, 32), c.sha256);
	}
}

TEST(CryptoCore, AesBlocksMatchFips197AndRoundTrip) {
	const std::vector<uint8_t> plain = from_hex("00112233445566778899aabbccddeeff");
	struct Case {
		size_t bits;
		const char *cipher;
	};
	const Case cases[] = {
		{ 128, "69c4e0d86a7b0430d8cdb78070b4c55a" },
		{ 192, "dda97ca4864cdfe06eaf70a0ec0d7191" },
		{ 256, "8ea2b7ca516745bfeafc49904b496089" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.bits);
		std::vector<uint8_t> key;
		// The key is the bytes 00, 01, 02 and so on: 16 of them ending in 0f for 128 bits, 32
		// ending in 1f for 256.
		for (size_t i = 0; i < c.bits / 8; i++) {
			key.push_back(uint8_t(i));
		}
		CryptoCore::AESContext enc;
		ASSERT_EQ(enc.set_encrypt_key(key.data(), c.bits), OK);
		uint8_t out[16];
		ASSERT_EQ(enc.encrypt_ecb(plain.data(), out), OK);
		EXPECT_EQ(to_hex(out, 16), c.cipher);
		// In place gives the same block.
		uint8_t same[16];
		memcpy(same, plain.data(), 16);
		ASSERT_EQ(enc.encrypt_ecb(same, same), OK);
		EXPECT_EQ(to_hex(same, 16), c.cipher);

		// Decryption uses a context of its own with a key set for that direction. It runs in place
		// on the ciphertext left in out, which must turn back into the plain block.
		CryptoCore::AESContext dec;
		ASSERT_EQ(dec.set_decrypt_key(key.data(), c.bits), OK);
		ASSERT_EQ(dec.decrypt_ecb(out, out), OK);
		EXPECT_EQ(to_hex(out, 16), to_hex(plain.data(), 16));
	}
	CryptoCore::AESContext bad;
	// The buffer is as long as the largest AES key, so only the bit count of 100 can be the reason
	// for the refusal.
	const uint8_t key[32] = {};
	EXPECT_EQ(bad.set_encrypt_key(key, 100), FAILED);
	EXPECT_EQ(bad.set_decrypt_key(key, 100), FAILED);
}

TEST(CryptoCore, CbcRunsChainAcrossCallsAndRefuseOddLengths) {
	const std::vector<uint8_t> key = from_hex("2b7e151628aed2a6abf7158809cf4f3c");
	const std::vector<uint8_t> plain = from_hex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
												"30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
	const std::string cipher = "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
							   "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7";
	CryptoCore::AESContext enc;
	ASSERT_EQ(enc.set_encrypt_key(key.data(), 128), OK);
	std::vector<uint8_t> iv = from_hex("000102030405060708090a0b0c0d0e0f");
	uint8_t out[64];
	// The fill gives out a known content, so that the 0xAA check after the refused call shows the
	// first byte was left alone.
	memset(out, 0xAA, sizeof(out));
	// A length that is no multiple of 16 writes nothing and keeps the chaining value.
	EXPECT_EQ(enc.encrypt_cbc(17, iv.data(), plain.data(), out), FAILED);
	EXPECT_EQ(out[0], 0xAA);
	EXPECT_EQ(to_hex(iv.data(), 16), "000102030405060708090a0b0c0d0e0f");
	// Zero is a multiple of 16, so an empty run succeeds and, having no cipher block to chain
	// from, leaves iv as it was.
	EXPECT_EQ(enc.encrypt_cbc(0, iv.data(), plain.data(), out), OK);
	EXPECT_EQ(to_hex(iv.data(), 16), "000102030405060708090a0b0c0d0e0f");

	// The first call leaves its last cipher block in iv and the second continues from it. Both
	// must use the same iv buffer, or the third block would not match the single 64-byte result.
	ASSERT_EQ(enc.encrypt_cbc(32, iv.data(), plain.data(), out), OK);
	ASSERT_EQ(enc.encrypt_cbc(32, iv.data(), plain.data() + 32, out + 32), OK);
	EXPECT_EQ(to_hex(out, 64), cipher);
	// The 64 bytes are 128 hex digits, 32 per block, so position 96 starts the fourth and last
	// block, which is the chaining value left behind.
	EXPECT_EQ(to_hex(iv.data(), 16), cipher.substr(96));

	CryptoCore::AESContext dec;
	ASSERT_EQ(dec.set_decrypt_key(key.data(), 128), OK);
	// Encryption has moved iv on to the last cipher block, so it must be set back to the starting
	// vector before decrypting.
	iv = from_hex("000102030405060708090a0b0c0d0e0f");
	uint8_t back[64];
	ASSERT_EQ(dec.decrypt_cbc(64, iv.data(), out, back), OK);
	EXPECT_EQ(to_hex(back, 64), to_hex(plain.data(), 64));
	EXPECT_EQ(to_hex(iv.data(), 16), cipher.substr(96));
}

TEST(CryptoCore, Base64EncodesAndDecodesAtTheEdges) {
	EXPECT_EQ(CryptoCore::b64_encode_str(nullptr, 0), String());
	struct Case {
		std::string data;
		const char *text;
	};
	const Case cases[] = {
		{ "f", "Zg==" },
		{ "fo", "Zm8=" },
		{ "foo", "Zm9v" },
		{ "foobar", "Zm9vYmFy" },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(CryptoCore::b64_encode_str(u8(c.data), int(c.data.size())), String(c.text)) << c.data;
	}
	// 100 bytes make 34 groups of three, the last one padded, and 34 * 4 = 136 characters. The
	// search for a newline checks that long output is not wrapped into lines.
	const std::string hundred(100, 'x');
	const String long_text = CryptoCore::b64_encode_str(u8(hundred), 100);
	EXPECT_EQ(long_text.length(), 136);
	EXPECT_EQ(long_text.find("\n"), -1);

	uint8_t out[8];
	// Starts at a value no decode here can give, so the zero below must have been written by the
	// call.
	size_t len = 99;
	EXPECT_EQ(CryptoCore::b64_decode(out, sizeof(out), &len, u8(""), 0), OK);
	EXPECT_EQ(len, 0u);
	// The asterisk is outside the Base64 alphabet.
	EXPECT_EQ(CryptoCore::b64_decode(out, sizeof(out), &len, u8("Zm*v"), 4), FAILED);
	// Three decoded bytes do not fit in two.
	EXPECT_EQ(CryptoCore::b64_decode(out, 2, &len, u8("Zm9v"), 4), FAILED);
	// A buffer of exactly the decoded size is enough; no spare byte for a terminator is needed.
	EXPECT_EQ(CryptoCore::b64_decode(out, 3, &len, u8("Zm9v"), 4), OK);
	EXPECT_EQ(len, 3u);
	EXPECT_EQ(std::string(reinterpret_cast<char *>(out), 3), "foo");
	EXPECT_EQ(CryptoCore::b64_decode(out, sizeof(out), &len, u8("Zg=="), 4), OK);
	EXPECT_EQ(len, 1u);
}

TEST(CryptoCore, PythonAgreesOnDigestsBase64AndAes) {
	// A message long enough to span several blocks, with every byte value.
	std::string message;
	for (int i = 0; i < 1000; i++) {
		// Since 7 is odd, the first 256 steps give 256 different bytes: i = 0 gives 3, i = 36
		// gives 255, and i = 37 wraps to 6.
		message += char((i * 7 + 3) & 0xFF);
	}
	uint8_t md5[16], sha1[20], sha256[32];
	ASSERT_EQ(CryptoCore::md5(u8(message), int(message.size()), md5), OK);
	ASSERT_EQ(CryptoCore::sha1(u8(message), int(message.size()), sha1), OK);
	ASSERT_EQ(CryptoCore::sha256(u8(message), int(message.size()), sha256), OK);
	const String b64 = CryptoCore::b64_encode_str(u8(message), int(message.size()));

	const std::vector<uint8_t> key = from_hex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
	std::vector<uint8_t> iv = from_hex("f0e1d2c3b4a5968778695a4b3c2d1e0f");
	CryptoCore::AESContext aes;
	ASSERT_EQ(aes.set_encrypt_key(key.data(), 256), OK);
	// 992 is 62 blocks of 16, the most that fit in the 1000-byte message, as CBC here takes whole
	// blocks only.
	std::vector<uint8_t> cbc(992);
	ASSERT_EQ(aes.encrypt_cbc(992, iv.data(), u8(message), cbc.data()), OK);
	uint8_t ecb[16];
	ASSERT_EQ(aes.encrypt_ecb(u8(message), ecb), OK);

	// The key and iv are written out again in the script and must stay equal to those above, as
	// must the 992 and 16 byte slices. It reads stdin through its buffer to get raw bytes, not
	// decoded text.
	const std::string script = R"(
import sys, hashlib, base64
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
data = sys.stdin.buffer.read()
key = bytes.fromhex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4")
iv = bytes.fromhex("f0e1d2c3b4a5968778695a4b3c2d1e0f")
cbc = Cipher(algorithms.AES(key), modes.CBC(iv)).encryptor()
ecb = Cipher(algorithms.AES(key), modes.ECB()).encryptor()
print(hashlib.md5(data).hexdigest())
print(hashlib.sha1(data).hexdigest())
print(hashlib.sha256(data).hexdigest())
print(base64.b64encode(data).decode())
print((cbc.update(data[:992]) + cbc.finalize()).hex())
print((ecb.update(data[:16]) + ecb.finalize()).hex())
)";
	std::string output;
	ASSERT_TRUE(run_python(script, message, output));
	// Six lines in the order the script prints them, each ended by the newline that print adds. A
	// change to one side needs the same change on the other.
	const std::string expected = to_hex(md5, 16) + "\n" + to_hex(sha1, 20) + "\n" + to_hex(sha256, 32) + "\n" +
			std::string(b64.utf8().get_data()) + "\n" + to_hex(cbc.data(), cbc.size()) + "\n" + to_hex(ecb, 16) + "\n";
	EXPECT_EQ(output, expected);
}

TEST(HashingContext, ChunksStatesAndRefusals) {
	Ref<HashingContext> ctx;
	ctx.create_new();
	{
		// Nothing has been started, so update and finish are refused. The unknown kind 7 is
		// refused as well and leaves the context idle, since the next start succeeds.
		ReportCapture capture;
		EXPECT_EQ(ctx->update(bytes("abc")), ERR_UNCONFIGURED);
		EXPECT_TRUE(capture.has_condition("Condition \"ctx == nullptr\" is true. Returned: ERR_UNCONFIGURED"));
		EXPECT_EQ(ctx->finish().size(), 0);
		EXPECT_TRUE(capture.has_condition("Condition \"ctx == nullptr\" is true. Returned: PoolByteArray()"));
		EXPECT_EQ(ctx->start(HashingContext::HashType(7)), ERR_UNAVAILABLE);
		EXPECT_TRUE(capture.has_condition("Condition \"ctx == nullptr\" is true. Returned: ERR_UNAVAILABLE"));
	}
	ASSERT_EQ(ctx->start(HashingContext::HASH_SHA256), OK);
	{
		// Neither refusal may disturb the running SHA-256. An empty chunk is an error here, unlike
		// in CryptoCore, where an update of no bytes returns OK.
		ReportCapture capture;
		EXPECT_EQ(ctx->start(HashingContext::HASH_MD5), ERR_ALREADY_IN_USE);
		EXPECT_EQ(ctx->update(PoolByteArray()), FAILED);
		EXPECT_TRUE(capture.has_condition("Condition \"len == 0\" is true. Returned: FAILED"));
	}
	// Still running the first digest, fed in two chunks.
	EXPECT_EQ(ctx->update(bytes("a")), OK);
	EXPECT_EQ(ctx->update(bytes("bc")), OK);
	EXPECT_EQ(to_hex(ctx->finish()), digest_cases[1].sha256);
	{
		// The finish above returned the context to idle, so a second one gives an empty array and
		// exactly one report.
		ReportCapture capture;
		EXPECT_EQ(ctx->finish().size(), 0);
		EXPECT_EQ(capture.count(), 1u);
	}
	// Reusable with another kind.
	ASSERT_EQ(ctx->start(HashingContext::HASH_MD5), OK);
	EXPECT_EQ(ctx->update(bytes("abc")), OK);
	EXPECT_EQ(to_hex(ctx->finish()), digest_cases[1].md5);
	ASSERT_EQ(ctx->start(HashingContext::HASH_SHA1), OK);
	EXPECT_EQ(ctx->update(bytes("abc")), OK);
	EXPECT_EQ(to_hex(ctx->finish()), digest_cases[1].sha1);
	// Released while running: the destructor frees the state (the leak check sees it).
	ASSERT_EQ(ctx->start(HashingContext::HASH_SHA1), OK);
}

TEST(AESContext, EcbAndCbcOverPiecesWithTheirRefusals) {
	const PoolByteArray key = bytes(from_hex("2b7e151628aed2a6abf7158809cf4f3c"));
	const PoolByteArray iv = bytes(from_hex("000102030405060708090a0b0c0d0e0f"));
	const std::string plain_hex = "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
								  "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";
	const std::string cbc_hex = "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
								"73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7";
	const std::vector<uint8_t> plain = from_hex(plain_hex);

	Ref<AESContext> aes;
	aes.create_new();
	ASSERT_EQ(aes->start(AESContext::MODE_ECB_ENCRYPT, key), OK);
	EXPECT_EQ(to_hex(aes->update(bytes(std::vector<uint8_t>(plain.begin(), plain.begin() + 16)))),
			"3ad77bb40d7a3660a89ecaf32466ef97");
	{
		ReportCapture capture;
		// ECB has no chaining value to hand out, so the call is refused even though the context is
		// started.
		EXPECT_EQ(aes->get_iv_state().size(), 0);
		EXPECT_TRUE(capture.has_condition(
				"Condition \"mode != MODE_CBC_ENCRYPT && mode != MODE_CBC_DECRYPT\" is true. Returned: PoolByteArray()"));
		EXPECT_EQ(aes->start(AESContext::MODE_ECB_ENCRYPT, key), ERR_ALREADY_IN_USE);
		// 17 bytes are refused and the context stays started.
		EXPECT_EQ(aes->update(bytes(std::string(17, 'x'))).size(), 0);
		EXPECT_TRUE(capture.has_condition("Condition \"len % 16\" is true. Returned: PoolByteArray()"));
	}
	// A full block still goes through, which shows the refused calls above did not end the run.
	EXPECT_EQ(aes->update(bytes(std::string(16, 'x'))).size(), 16);
	EXPECT_EQ(aes->update(PoolByteArray()).size(), 0);
	// Needed before each new start, which otherwise returns ERR_ALREADY_IN_USE.
	aes->finish();

	// CBC in one call and in four.
	ASSERT_EQ(aes->start(AESContext::MODE_CBC_ENCRYPT, key, iv), OK);
	EXPECT_EQ(to_hex(aes->update(bytes(plain))), cbc_hex);
	EXPECT_EQ(to_hex(aes->get_iv_state()), cbc_hex.substr(96));
	aes->finish();
	ASSERT_EQ(aes->start(AESContext::MODE_CBC_ENCRYPT, key, iv), OK);
	std::string chunks;
	// Block i covers bytes i * 16 up to i * 16 + 16, so the last one is 48 to 64. The context
	// carries the chaining value between calls, hence the joined text equals the single-call
	// result.
	for (int i = 0; i < 4; i++) {
		chunks += to_hex(aes->update(bytes(std::vector<uint8_t>(plain.begin() + i * 16, plain.begin() + i * 16 + 16))));
	}
	EXPECT_EQ(chunks, cbc_hex);
	EXPECT_EQ(to_hex(aes->get_iv_state()), cbc_hex.substr(96));
	aes->finish();

	// Decryption split over two calls.
	const std::vector<uint8_t> cipher = from_hex(cbc_hex);
	ASSERT_EQ(aes->start(AESContext::MODE_CBC_DECRYPT, key, iv), OK);
	// The third block decrypts correctly only if the context kept the second cipher block from
	// this call.
	std::string back = to_hex(aes->update(bytes(std::vector<uint8_t>(cipher.begin(), cipher.begin() + 32))));
	back += to_hex(aes->update(bytes(std::vector<uint8_t>(cipher.begin() + 32, cipher.end()))));
	EXPECT_EQ(back, plain_hex);
	aes->finish();

	// Declared outside a block, so it collects the reports of every refusal down to the end of the
	// test.
	ReportCapture capture;
	// After finish the mode is out of range, so even a whole block is refused.
	EXPECT_EQ(aes->update(bytes(std::string(16, 'x'))).size(), 0);
	EXPECT_TRUE(capture.has_condition("Condition \"mode < 0 || mode >= MODE_MAX\" is true. Returned: PoolByteArray()"));
	// 24 bytes are a 192-bit key, which CryptoCore accepts but this class does not.
	EXPECT_EQ(aes->start(AESContext::MODE_ECB_ENCRYPT, bytes(std::string(24, 'k'))), ERR_INVALID_PARAMETER);
	EXPECT_TRUE(capture.has_condition("Condition \"key_bits != 128 && key_bits != 256\" is true. Returned: ERR_INVALID_PARAMETER"));
	EXPECT_EQ(aes->start(AESContext::MODE_ECB_ENCRYPT, PoolByteArray()), ERR_INVALID_PARAMETER);
	EXPECT_EQ(aes->start(AESContext::Mode(4), key), ERR_INVALID_PARAMETER);
	EXPECT_TRUE(capture.has_condition("Condition \"p_mode < 0 || p_mode >= MODE_MAX\" is true. Returned: ERR_INVALID_PARAMETER"));
	const PoolByteArray short_iv = bytes(std::string(15, 'i'));
	// CBC needs a vector of exactly 16 bytes. The refused starts leave the context idle, so the
	// ECB start below does not find it in use.
	EXPECT_EQ(aes->start(AESContext::MODE_CBC_DECRYPT, key, short_iv), ERR_INVALID_PARAMETER);
	EXPECT_TRUE(capture.has_condition("Condition \"p_iv.size() != 16\" is true. Returned: ERR_INVALID_PARAMETER"));
	// ECB ignores the vector.
	EXPECT_EQ(aes->start(AESContext::MODE_ECB_DECRYPT, key, short_iv), OK);
	aes->finish();
}
