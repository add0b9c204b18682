#ifndef ZARVO_MBEDTLS_TEST_UTILS_H
#define ZARVO_MBEDTLS_TEST_UTILS_H

// What the crypto backend's tests share: the backend installed around each test, a
// folder of its own for files, RSA keys and certificates made once per test program, on first use, and the
// openssl tool for outside checks (loopback only, every run bounded by a timeout).

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/crypto/crypto.h"
#include "core/io/dtls_server.h"
#include "core/io/packet_peer_dtls.h"
#include "core/io/stream_peer_ssl.h"
#include "core/io/stream_peer_tcp.h"
#include "modules/mbedtls/crypto_mbedtls.h"
#include "modules/mbedtls/register_types.h"
#include "tests/test_utils.h"

namespace mbedtls_test {

// The PEM texts of one 2048-bit key pair (the size both TLS libraries require) and of a certificate for "localhost" signed with it, and
// of a second, unrelated pair and certificate, made once for the run.
struct Fixtures {
	std::string key_pem;
	std::string cert_pem;
	std::string other_key_pem;
	std::string other_cert_pem;
};
const Fixtures &fixtures();

// A fresh folder under the test temporary folder, with a trailing slash.
std::string temp_dir();
// Removes the directories temp_dir made in this process; they also go at a normal exit,
// so only a child that leaves with _exit needs to call it.
void remove_temp_dirs();
std::string read_text(const std::string &p_path);
void write_text(const std::string &p_path, const std::string &p_text);

// Runs a shell command under a time limit; the exit status, standard output in r_output.
int run(const std::string &p_command, std::string *r_output = nullptr, int p_timeout_s = 30);

// A child process in the background (for openssl s_server and s_client), killed when
// the object goes if it has not ended by then. Output goes to a file.
class Background {
	pid_t pid = -1;

public:
	std::string output_path;
	// p_input: a file for standard input, or empty for /dev/null.
	bool start(const std::string &p_command, const std::string &p_input = std::string());
	// Waits at most p_timeout_ms for the child to end; its exit status or -1.
	int wait(int p_timeout_ms);
	std::string output() const { return read_text(output_path); }
	// Ends the child if it still runs.
	void stop();
	~Background() { stop(); }
};

// A loopback port that this process alone is likely to use.
int pick_port();

// Sets the backend up for a test and takes it down after, so its default certificates
// never outlive the test.
class MbedTLSTest : public ::testing::Test {
protected:
	void SetUp() override { register_mbedtls_types(); }
	void TearDown() override { unregister_mbedtls_types(); }

	Ref<CryptoKey> load_key(const std::string &p_pem, bool p_public_only = false);
	Ref<X509Certificate> load_cert(const std::string &p_pem);
};

String str(const std::string &p_text);
std::string std_str(const String &p_text);
PoolByteArray bytes(const std::string &p_text);
std::string std_bytes(const PoolByteArray &p_bytes);

} // namespace mbedtls_test

#endif // ZARVO_MBEDTLS_TEST_UTILS_H
