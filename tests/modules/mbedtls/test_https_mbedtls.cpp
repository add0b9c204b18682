// The HTTP client over the Mbed TLS peer against openssl's own TLS server (loopback,
// bounded): a file read through it, verification passing for a trusted certificate of
// the right name, and refusing it under another name.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>

#include "core/class_db.h"
#include "core/crypto/crypto.h"
#include "core/io/http_client.h"
#include "core/io/stream_peer_ssl.h"
#include "core/message_queue.h"
#include "core/project_settings.h"
#include "drivers/unix/net_socket_posix.h"
#include "scene/main/http_request.h"
#include "tests/scene/main/http_request_completion.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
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
		RequestCompletion::register_class_entry();
		NetSocketPosix::make_default();
	}
};

// A certificate for "localhost" made in a fresh directory, and openssl's TLS server
// serving that directory's files with it on a free loopback port.
struct OpenSSLFileServer {
	std::string dir;
	int port = 0;
	pid_t pid = -1;

	bool start(const char *p_tag) {
		dir = testing::TempDir() + "/zarvo_" + p_tag + "_" + std::to_string(getpid());
		if (system(("mkdir -p " + dir).c_str()) != 0) {
			return false;
		}
		const std::string make_cert = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost "
									  "-addext subjectAltName=DNS:localhost -keyout " +
				dir + "/key.pem -out " + dir + "/cert.pem > /dev/null 2>&1";
		if (system(make_cert.c_str()) != 0) {
			return false;
		}
		std::ofstream(dir + "/page.txt", std::ios::binary) << "served over TLS\n";
		port = free_port();
		pid = fork();
		if (pid == 0) {
			if (chdir(dir.c_str()) != 0) {
				_exit(127);
			}
			freopen("/dev/null", "w", stdout);
			freopen("/dev/null", "w", stderr);
			const std::string accept = std::to_string(port);
			execlp("openssl", "openssl", "s_server", "-quiet", "-WWW", "-accept", accept.c_str(), "-cert", "cert.pem",
					"-key", "key.pem", static_cast<char *>(nullptr));
			_exit(127);
		}
		return pid > 0;
	}
	~OpenSSLFileServer() {
		if (pid > 0) {
			kill(pid, SIGTERM);
			waitpid(pid, nullptr, 0);
		}
		if (!dir.empty()) {
			(void)system(("rm -rf " + dir).c_str());
		}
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
	OpenSSLFileServer server;
	ASSERT_TRUE(server.start("https"));
	const int port = server.port;
	// The project's trusted set names the server's own certificate, as
	// "network/ssl/certificates" does at start.
	Crypto::load_default_certificates(String((server.dir + "/cert.pem").c_str()));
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
}

namespace {

// A scene tree holding one HTTPRequest, its completion connected.
struct RequestScene {
	ProjectSettings *settings = new_object<ProjectSettings>();
	MessageQueue *queue = new_object<MessageQueue>();
	SceneTree *tree = nullptr;
	HTTPRequest *http = nullptr;
	RequestCompletion done;

	RequestScene() {
		Node::init_node_hrcr();
		tree = new_object<SceneTree>();
		tree->post_initialize();
		tree->init();
		http = new_object<HTTPRequest>();
		http->post_initialize();
		tree->get_root()->add_child(http);
		http->connect("request_completed", &done, "on_done");
	}
	~RequestScene() {
		tree->finish();
		free_object(tree);
		queue->flush();
		free_object(queue);
		free_object(settings);
	}
	// One request, run frame by frame until it completes (at most about ten seconds).
	void fetch(const String &p_url, bool p_verify) {
		done.count = 0;
		EXPECT_EQ(http->request(p_url, Vector<String>(), p_verify), OK);
		for (int i = 0; i < 20000 && done.count == 0; i++) {
			tree->idle(0.001f);
			queue->flush();
			std::this_thread::sleep_for(std::chrono::microseconds(500));
		}
		EXPECT_EQ(done.count, 1);
	}
};

class HTTPRequestTLSTest : public mbedtls_test::MbedTLSTest {
protected:
	// The tree and the node set up their classes and shared names on first use: one
	// request to a closed port takes that out of the test's count of live blocks.
	static void SetUpTestSuite() {
		RequestScene warm;
		ReportCapture quiet;
		warm.fetch("http://127.0.0.1:1/", false);
	}
};

} // namespace

// The node over TLS: a server whose certificate nobody trusts is refused while
// verification is on (the handshake error, no body) and read with it off.
TEST_F(HTTPRequestTLSTest, VerifiesTheServerUnlessToldNotTo) {
	ASSERT_TRUE(StreamPeerSSL::is_available());
	OpenSSLFileServer server;
	ASSERT_TRUE(server.start("https_request"));
	// The trusted set holds a certificate of its own, not the server's.
	const std::string make_other = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost -keyout " +
			server.dir + "/other_key.pem -out " + server.dir + "/other.pem > /dev/null 2>&1";
	ASSERT_EQ(system(make_other.c_str()), 0);
	Crypto::load_default_certificates(String((server.dir + "/other.pem").c_str()));
	IP *ip = new_object<LocalNamesIP>();
	{
		RequestScene scene;
		const String url = String(("https://localhost:" + std::to_string(server.port) + "/page.txt").c_str());
		// The server needs a moment to listen: unverified reads are tried until one connects.
		for (int attempt = 0; attempt < 50; attempt++) {
			scene.fetch(url, false);
			if (scene.done.result != HTTPRequest::RESULT_CANT_CONNECT) {
				break;
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(100));
		}
		EXPECT_EQ(scene.done.result, HTTPRequest::RESULT_SUCCESS);
		EXPECT_EQ(scene.done.code, 200);
		EXPECT_EQ(scene.done.body, "served over TLS\n");
		{
			ReportCapture quiet;
			scene.fetch(url, true);
		}
		EXPECT_EQ(scene.done.result, HTTPRequest::RESULT_SSL_HANDSHAKE_ERROR);
		EXPECT_EQ(scene.done.body, "");
	}
	free_object(ip);
}
