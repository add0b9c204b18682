// The HTTP client over the Mbed TLS peer against openssl's own TLS server (loopback,
// bounded): a file read through it, verification passing for a trusted certificate of
// the right name, and refusing it under another name.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <string>

#include "core/class_db.h"
#include "core/crypto/crypto.h"
#include "core/io/http_client.h"
#include "core/io/stream_peer_ssl.h"
#include "drivers/unix/net_socket_posix.h"
#include "tests/core/io/http_outside_support.h"
#include "tests/modules/mbedtls/mbedtls_test_utils.h"
#include "tests/test_utils.h"

namespace {

using namespace http_test;

class HTTPSEnvironment : public ::testing::Environment {
public:
	void SetUp() override {
		HTTPClient::register_class_entry();
		LocalNamesIP::register_class_entry();
		NetSocketPosix::make_default();
	}
};

const ::testing::Environment *const https_environment = ::testing::AddGlobalTestEnvironment(new HTTPSEnvironment);

class HTTPSOutsideTest : public mbedtls_test::MbedTLSTest {};

} // namespace

// openssl's own TLS server serving files of a directory, with a certificate made for
// "localhost" and trusted: the client reads a file through it with and without
// verification, and verification refuses it under another name.
TEST_F(HTTPSOutsideTest, HTTPSAgainstOpenSSLServer) {
	ASSERT_TRUE(StreamPeerSSL::is_available());
	const std::string dir = testing::TempDir() + "/zarvo_https_" + std::to_string(getpid());
	ASSERT_EQ(system(("mkdir -p " + dir).c_str()), 0);
	const std::string make_cert = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost "
								  "-addext subjectAltName=DNS:localhost -keyout " +
			dir + "/key.pem -out " + dir + "/cert.pem > /dev/null 2>&1";
	ASSERT_EQ(system(make_cert.c_str()), 0);
	std::ofstream(dir + "/page.txt", std::ios::binary) << "served over TLS\n";
	// The project's trusted set names the server's own certificate, as
	// "network/ssl/certificates" does at start.
	Crypto::load_default_certificates(String((dir + "/cert.pem").c_str()));

	const int port = free_port();
	const pid_t server = fork();
	if (server == 0) {
		if (chdir(dir.c_str()) != 0) {
			_exit(127);
		}
		freopen("/dev/null", "w", stdout);
		freopen("/dev/null", "w", stderr);
		const std::string accept = std::to_string(port);
		execlp("openssl", "openssl", "s_server", "-quiet", "-WWW", "-accept", accept.c_str(), "-cert", "cert.pem", "-key",
				"key.pem", static_cast<char *>(nullptr));
		_exit(127);
	}
	ASSERT_GT(server, 0);
	IP *ip = new_object<LocalNamesIP>();

	const auto open = [&](const char *p_host, bool p_verify, Ref<HTTPClient> &r_client) {
		r_client.create_new();
		// The server needs a moment to listen.
		for (int attempt = 0; attempt < 50; attempt++) {
			EXPECT_EQ(r_client->connect_to_host(p_host, port, true, p_verify), OK);
			for (int i = 0; i < 5000 && (r_client->get_status() == HTTPClient::STATUS_RESOLVING ||
												r_client->get_status() == HTTPClient::STATUS_CONNECTING);
					i++) {
				r_client->poll();
				std::this_thread::sleep_for(std::chrono::milliseconds(1));
			}
			if (r_client->get_status() != HTTPClient::STATUS_CANT_CONNECT) {
				return;
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(100));
		}
	};
	for (bool verify : { false, true }) {
		SCOPED_TRACE(verify ? "verified" : "unverified");
		Ref<HTTPClient> client;
		open("localhost", verify, client);
		ASSERT_EQ(client->get_status(), HTTPClient::STATUS_CONNECTED);
		int code = 0;
		EXPECT_EQ(fetch(client, HTTPClient::METHOD_GET, "/page.txt", String(), Vector<String>(), &code),
				"served over TLS\n");
		EXPECT_EQ(code, 200);
	}
	{
		ReportCapture quiet;
		Ref<HTTPClient> client;
		open("wrong.name", true, client);
		EXPECT_EQ(client->get_status(), HTTPClient::STATUS_SSL_HANDSHAKE_ERROR);
	}
	free_object(ip);
	kill(server, SIGTERM);
	waitpid(server, nullptr, 0);
	ASSERT_EQ(system(("rm -rf " + dir).c_str()), 0);
}
