// Outside bytes as keys and certificates (PEM text with its terminator, or DER) and as
// Base64 text. The first byte chooses the reader. Any input must load or fail cleanly:
// no crash, nothing leaked; a key or chain that loads writes back out, and Base64 that
// decodes encodes back to the same bytes.

#include <cstring>
#include <vector>

#include "core/class_db.h"
#include "core/crypto/crypto_core.h"
#include "core/os/memory.h"
#include "core/pool_vector.h"
#include "core/print_string.h"
#include "core/string_name.h"
#include "modules/mbedtls/crypto_mbedtls.h"
#include "modules/mbedtls/register_types.h"
#include "tests/fuzz/fuzz_check.h"

static void release_classes() {
	unregister_mbedtls_types();
	ClassDB::cleanup();
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	print_errors_flag = false;
	print_lines_flag = false;
	StringName::setup();
	PoolAllocationTable::create();
	ClassDB::class_exists("Object");
	atexit(release_classes);
	Resource::register_class_entry();
	CryptoKey::register_class_entry();
	X509Certificate::register_class_entry();
	register_mbedtls_types();
	return 0;
}

static void check_base64(const uint8_t *p_text, int p_len) {
	// Sized as the marshalling helpers size it.
	std::vector<uint8_t> out(size_t(p_len / 4) * 3 + 1);
	size_t len = 0;
	if (CryptoCore::b64_decode(out.data(), int(out.size()), &len, p_text, p_len) != OK) {
		return;
	}
	FUZZ_CHECK(len <= out.size());
	const String again = CryptoCore::b64_encode_str(out.data(), int(len));
	FUZZ_CHECK(len == 0 || again.length() == int((len + 2) / 3 * 4));
	const ByteString text = again.utf8();
	std::vector<uint8_t> back(len + 1);
	size_t back_len = 0;
	FUZZ_CHECK(CryptoCore::b64_decode(back.data(), int(back.size()), &back_len,
					   reinterpret_cast<const uint8_t *>(text.get_data()), text.length()) == OK);
	FUZZ_CHECK(back_len == len && memcmp(back.data(), out.data(), len) == 0);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size < 1 || p_size > 65536) {
		return 0;
	}
	const uint64_t blocks_before = Memory::get_live_blocks();
	{
		const uint8_t mode = p_data[0] % 4;
		const uint8_t *body = p_data + 1;
		const int len = int(p_size - 1);
		if (mode == 0 || mode == 1) {
			// Key text: private, or public only.
			Ref<CryptoKey> key = Ref<CryptoKey>(CryptoKey::create());
			const String text = String::utf8(reinterpret_cast<const char *>(body), len);
			if (key->load_from_string(text, mode == 1) == OK) {
				FUZZ_CHECK(key->is_public_only() == (mode == 1));
				const String pub = key->save_to_string(true);
				FUZZ_CHECK(!pub.empty());
				Ref<CryptoKey> again = Ref<CryptoKey>(CryptoKey::create());
				FUZZ_CHECK(again->load_from_string(pub, true) == OK);
			}
		} else if (mode == 2) {
			// Certificates as given (DER) and as text with its terminator (PEM).
			std::vector<uint8_t> terminated(body, body + len);
			terminated.push_back(0);
			for (int pem = 0; pem < 2; pem++) {
				Ref<X509CertificateMbedTLS> cert = Ref<X509CertificateMbedTLS>(static_cast<X509CertificateMbedTLS *>(X509Certificate::create()));
				const Error err = pem ? cert->load_from_memory(terminated.data(), int(terminated.size()))
									  : cert->load_from_memory(len ? body : nullptr, len);
				FUZZ_CHECK(err == OK || err == FAILED);
				FUZZ_CHECK(err != OK || cert->get_chain_length() > 0);
			}
		} else {
			check_base64(body, len);
		}
	}
	FUZZ_CHECK(Memory::get_live_blocks() == blocks_before);
	return 0;
}
