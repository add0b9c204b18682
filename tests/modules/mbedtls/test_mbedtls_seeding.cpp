// What the TLS back end does when its random generator cannot be seeded: nothing that
// needs random numbers is handed out. The seeding is made to fail by standing in for the
// library's seeding routine in this test program; otherwise the stand-in forwards to it.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>

#include <mbedtls/ctr_drbg.h>

#include "modules/mbedtls/crypto_mbedtls.h"
#include "modules/mbedtls/ssl_context_mbedtls.h"
#include "tests/modules/mbedtls/mbedtls_test_utils.h"

namespace {

std::atomic<bool> seeding_fails{ false };

} // namespace

extern "C" int mbedtls_ctr_drbg_seed(mbedtls_ctr_drbg_context *p_ctx, int (*p_entropy_func)(void *, unsigned char *, size_t),
		void *p_entropy, const unsigned char *p_custom, size_t p_len) {
	typedef int (*SeedFunc)(mbedtls_ctr_drbg_context *, int (*)(void *, unsigned char *, size_t), void *, const unsigned char *, size_t);
	static const SeedFunc library_seed = reinterpret_cast<SeedFunc>(dlsym(RTLD_NEXT, "mbedtls_ctr_drbg_seed"));
	if (seeding_fails || !library_seed) {
		return MBEDTLS_ERR_CTR_DRBG_ENTROPY_SOURCE_FAILED;
	}
	return library_seed(p_ctx, p_entropy_func, p_entropy, p_custom, p_len);
}

namespace {

class MbedTLSSeedingTest : public mbedtls_test::MbedTLSTest {
protected:
	void TearDown() override {
		seeding_fails = false;
		mbedtls_test::MbedTLSTest::TearDown();
	}
};

} // namespace

TEST_F(MbedTLSSeedingTest, AnUnseededGeneratorIsNeverHandedOut) {
	seeding_fails = true;
	{
		ReportCapture capture;
		EXPECT_EQ(Crypto::create(), nullptr);
		EXPECT_TRUE(capture.has_condition(" failed\n  ! mbedtls_ctr_drbg_seed returned an error" +
				std::to_string(MBEDTLS_ERR_CTR_DRBG_ENTROPY_SOURCE_FAILED)));
		EXPECT_TRUE(capture.has_condition("Method failed. Returning: nullptr"));
	}
	{
		ReportCapture capture;
		Ref<SSLContextMbedTLS> ctx;
		ctx.create_new();
		EXPECT_EQ(ctx->init_client(MBEDTLS_SSL_TRANSPORT_STREAM, MBEDTLS_SSL_VERIFY_NONE, Ref<X509CertificateMbedTLS>()), FAILED);
		EXPECT_FALSE(ctx->is_inited());
		EXPECT_TRUE(capture.has_condition("Method failed. Returning: FAILED"));
		Ref<CookieContextMbedTLS> cookies;
		cookies.create_new();
		EXPECT_EQ(cookies->setup(), FAILED);
	}
	// Seeded again, everything works as before.
	seeding_fails = false;
	Ref<Crypto> crypto = Ref<Crypto>(Crypto::create());
	ASSERT_TRUE(crypto.is_valid());
	EXPECT_EQ(crypto->generate_random_bytes(16).size(), 16);
}
