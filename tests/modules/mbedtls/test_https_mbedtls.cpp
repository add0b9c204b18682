// The HTTP client over the Mbed TLS peer against openssl's own TLS server (loopback,
// bounded): a file read through it, verification passing for a trusted certificate of
// the right name, and refusing it under another name. Against the engine's own server
// side on a thread: answers the server ends in every common way, read whole by the
// client in both loop orders, by the request node and by a bare TLS peer, and the
// certificates a client must refuse.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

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
	// One request, run frame by frame until it completes (at most about ten seconds);
	// p_each_frame runs after every frame.
	void fetch(const String &p_url, bool p_verify, const std::function<void()> &p_each_frame = {}) {
		done.count = 0;
		EXPECT_EQ(http->request(p_url, Vector<String>(), p_verify), OK);
		for (int i = 0; i < 20000 && done.count == 0; i++) {
			tree->idle(0.001f);
			queue->flush();
			if (p_each_frame) {
				p_each_frame();
			}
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

namespace {

// One answer from the engine's own server side, on a thread of its own, over TLS or plain
// TCP: it takes one connection on 127.0.0.1, reads the request head, writes the answer's
// head and body in two writes (two TLS records, as most servers send them) and ends the
// connection as asked. Every wait is bounded, and the destructor ends one under way.
class AnswerServer {
public:
	enum Ending {
		// The TLS close notification, then the TCP close.
		END_NOTIFY,
		// The TCP close alone, as many small servers and gateways end.
		END_BARE,
		// Open until the client goes.
		END_KEEP_OPEN,
	};
	struct Setup {
		// No key: plain TCP.
		Ref<CryptoKey> key;
		Ref<X509Certificate> cert;
		std::string head;
		std::string body;
		Ending ending = END_NOTIFY;
		// The close waits for release().
		bool hold = false;
	};

	// 0 when no port could be had.
	int port = 0;
	std::atomic<bool> answered{ false };
	std::atomic<bool> ended{ false };

	explicit AnswerServer(const Setup &p_setup) :
			setup(p_setup) {
		listener.create_new();
		for (int attempt = 0; attempt < 10 && !listener->is_listening(); attempt++) {
			port = mbedtls_test::pick_port();
			listener->listen(uint16_t(port), IP_Address("127.0.0.1"));
		}
		if (!listener->is_listening()) {
			port = 0;
			return;
		}
		thread = std::thread([this] { _serve(); });
	}
	~AnswerServer() {
		stop = true;
		if (thread.joinable()) {
			thread.join();
		}
		listener->stop();
	}
	AnswerServer(const AnswerServer &) = delete;
	AnswerServer &operator=(const AnswerServer &) = delete;

	void release() { released = true; }

private:
	Setup setup;
	Ref<TCP_Server> listener;
	std::thread thread;
	std::atomic<bool> stop{ false };
	std::atomic<bool> released{ false };

	// Whether p_ready came true within ten seconds; false at once once the server stops.
	bool _until(const std::function<bool()> &p_ready) {
		for (int i = 0; i < 10000 && !stop; i++) {
			if (p_ready()) {
				return true;
			}
			usleep(1000);
		}
		return false;
	}
	static bool _put(const Ref<StreamPeer> &p_peer, const std::string &p_bytes) {
		return p_peer->put_data(reinterpret_cast<const uint8_t *>(p_bytes.data()), int(p_bytes.size())) == OK;
	}
	void _serve() {
		Ref<StreamPeerTCP> tcp;
		if (_until([&] { return listener->is_connection_available(); })) {
			tcp = listener->take_connection();
		}
		if (tcp.is_valid()) {
			tcp->set_no_delay(true);
			_answer(tcp);
			tcp->disconnect_from_host();
		}
		ended = true;
	}
	void _answer(const Ref<StreamPeerTCP> &p_tcp) {
		Ref<StreamPeerSSL> tls;
		Ref<StreamPeer> peer = p_tcp;
		if (setup.key.is_valid()) {
			tls = Ref<StreamPeerSSL>(StreamPeerSSL::create());
			tls->set_blocking_handshake_enabled(false);
			if (tls->accept_stream(p_tcp, setup.key, setup.cert) != OK) {
				return;
			}
			peer = tls;
		}
		// A client that refuses the certificate ends the handshake inside these reads.
		std::string request;
		bool failed = false;
		_until([&] {
			uint8_t buffer[512];
			int got = 0;
			failed = peer->get_partial_data(buffer, sizeof(buffer), got) != OK;
			request.append(reinterpret_cast<const char *>(buffer), size_t(got));
			return failed || request.find("\r\n\r\n") != std::string::npos;
		});
		if (!failed && request.find("\r\n\r\n") != std::string::npos && _put(peer, setup.head) &&
				_put(peer, setup.body)) {
			answered = true;
			_end(p_tcp, tls);
		}
		if (tls.is_valid()) {
			tls->disconnect_from_stream();
		}
	}
	void _end(const Ref<StreamPeerTCP> &p_tcp, const Ref<StreamPeerSSL> &p_tls) {
		if (setup.ending == END_KEEP_OPEN) {
			_until([&] {
				if (p_tls.is_valid()) {
					p_tls->poll();
					return p_tls->get_status() != StreamPeerSSL::STATUS_CONNECTED;
				}
				return p_tcp->get_status() != StreamPeerTCP::STATUS_CONNECTED;
			});
			return;
		}
		if (setup.hold) {
			_until([&] { return released.load(); });
		}
		// The notification goes out only while the TCP connection stands: closing that
		// first ends the connection without one.
		if (setup.ending == END_NOTIFY && p_tls.is_valid()) {
			p_tls->disconnect_from_stream();
		}
		p_tcp->disconnect_from_host();
	}
};

// Answers a server writes before it ends the connection (or keeps it open), and how a
// client must find them.
struct ClosedAnswer {
	std::string name;
	std::string head;
	std::string body;
	AnswerServer::Ending ending;
	// What the body pieces add up to.
	std::string pieces;
	// The answer is whole over TLS: the only kind that may end as a success.
	bool whole;
	// The same over plain TCP, which has no close notification: there a body until the
	// close is whole at the close.
	bool whole_over_tcp;
	// Where a whole answer leaves the client.
	HTTPClient::Status end;
};

std::vector<ClosedAnswer> closed_answers() {
	const std::string body = "hello world";
	const HTTPClient::Status connected = HTTPClient::STATUS_CONNECTED;
	std::vector<ClosedAnswer> rows;
	for (AnswerServer::Ending ending : { AnswerServer::END_NOTIFY, AnswerServer::END_BARE }) {
		const std::string how = ending == AnswerServer::END_NOTIFY ? ", closed with the TLS notification" : ", closed without it";
		rows.push_back({ "HTTP/1.0" + how, "HTTP/1.0 200 OK\r\nContent-Length: 11\r\n\r\n", body, ending, body, true, true,
				connected });
		rows.push_back({ "Connection: close" + how, "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 11\r\n\r\n",
				body, ending, body, true, true, connected });
		rows.push_back({ "chunked" + how, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n",
				"5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n", ending, body, true, true, connected });
		// Without the notification nothing tells this body's end from a connection cut by
		// someone on the way.
		rows.push_back({ "until the close" + how, "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n", body, ending, body,
				ending == AnswerServer::END_NOTIFY, true, HTTPClient::STATUS_DISCONNECTED });
		rows.push_back({ "a length cut short" + how,
				"HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 20\r\n\r\n", body, ending, body, false, false,
				connected });
	}
	rows.push_back({ "kept open", "HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\n", body, AnswerServer::END_KEEP_OPEN,
			body, true, true, connected });
	return rows;
}

// Waits (at most ten seconds) for p_ready.
bool wait_for(const std::function<bool()> &p_ready) {
	for (int i = 0; i < 10000 && !p_ready(); i++) {
		usleep(1000);
	}
	return p_ready();
}

// The keys and certificates of the fixtures, one for "localhost" that expired long ago,
// and a trusted set holding the first and the expired one, so that a refusal of the
// expired one comes from its dates alone.
class HTTPSClosedAnswerTest : public HTTPRequestTLSTest {
protected:
	IP *ip = nullptr;
	Ref<CryptoKey> key;
	Ref<X509Certificate> cert;
	Ref<CryptoKey> other_key;
	Ref<X509Certificate> other_cert;
	Ref<X509Certificate> expired_cert;

	void SetUp() override {
		HTTPRequestTLSTest::SetUp();
		using namespace mbedtls_test;
		key = load_key(fixtures().key_pem);
		cert = load_cert(fixtures().cert_pem);
		other_key = load_key(fixtures().other_key_pem);
		other_cert = load_cert(fixtures().other_cert_pem);
		Ref<Crypto> crypto = Ref<Crypto>(Crypto::create());
		expired_cert = crypto->generate_self_signed_certificate(key, "CN=localhost,O=Zarvo expired,C=IT",
				"20100101000000", "20110101000000");
		const std::string dir = temp_dir();
		ASSERT_EQ(expired_cert->save(str(dir + "expired.crt")), OK);
		write_text(dir + "trusted.crt", fixtures().cert_pem + read_text(dir + "expired.crt"));
		// As "network/ssl/certificates" names a project's own authority at start.
		Crypto::load_default_certificates(str(dir + "trusted.crt"));
		ip = new_object<LocalNamesIP>();
	}
	void TearDown() override {
		free_object(ip);
		HTTPRequestTLSTest::TearDown();
	}

	AnswerServer::Setup setup(const ClosedAnswer &p_answer, bool p_hold, bool p_tls = true) const {
		AnswerServer::Setup s;
		if (p_tls) {
			s.key = key;
			s.cert = cert;
		}
		s.head = p_answer.head;
		s.body = p_answer.body;
		s.ending = p_answer.ending;
		s.hold = p_hold;
		return s;
	}
};

const char *timing_name(const ClosedAnswer &p_answer, bool p_hold) {
	if (p_answer.ending == AnswerServer::END_KEEP_OPEN) {
		return "";
	}
	return p_hold ? ", closed once the body is read" : ", closed before it is read";
}

// Reads the body the client has the head of, polling before or after each read as asked;
// with p_hold the server's close is let go once every piece has come. The client's status
// afterwards tells how the answer ended.
std::string read_body(const Ref<HTTPClient> &p_client, AnswerServer &p_server, const ClosedAnswer &p_answer, bool p_hold,
		bool p_poll_first) {
	std::string body;
	for (int i = 0; i < 10000 && p_client->get_status() == HTTPClient::STATUS_BODY; i++) {
		if (p_poll_first) {
			p_client->poll();
			if (p_client->get_status() != HTTPClient::STATUS_BODY) {
				break;
			}
		}
		const PoolByteArray piece = p_client->read_response_body_chunk();
		body += mbedtls_test::std_bytes(piece);
		if (p_hold && body.size() >= p_answer.pieces.size()) {
			p_server.release();
		}
		if (!p_poll_first && p_client->get_status() == HTTPClient::STATUS_BODY) {
			p_client->poll();
		}
		if (piece.size() == 0) {
			usleep(1000);
		}
	}
	return body;
}

} // namespace

// Every answer of the table read with the client in both loop orders, with the server's
// close before the body is read (the peer then holds decrypted bytes the server has
// closed behind) and after it (the close then comes to a client still in the body);
// plain TCP runs beside as the control.
TEST_F(HTTPSClosedAnswerTest, HTTPClientReadsWholeAnswersInBothLoopOrders) {
	for (const ClosedAnswer &a : closed_answers()) {
		for (bool tls : { true, false }) {
			// Plain TCP has one close of its own.
			if (!tls && a.ending == AnswerServer::END_NOTIFY) {
				continue;
			}
			const bool whole = tls ? a.whole : a.whole_over_tcp;
			for (bool hold : { false, true }) {
				if (hold && a.ending == AnswerServer::END_KEEP_OPEN) {
					continue;
				}
				for (bool poll_first : { true, false }) {
					SCOPED_TRACE(a.name + timing_name(a, hold) + (tls ? ", TLS" : ", plain TCP") +
							(poll_first ? ", poll then read" : ", read then poll"));
					AnswerServer server(setup(a, hold, tls));
					ASSERT_NE(server.port, 0);
					Ref<HTTPClient> client;
					client.create_new();
					ASSERT_EQ(client->connect_to_host("localhost", server.port, tls, true), OK);
					ASSERT_TRUE(poll_while(client, HTTPClient::STATUS_RESOLVING));
					ASSERT_TRUE(poll_while(client, HTTPClient::STATUS_CONNECTING));
					ASSERT_EQ(client->get_status(), HTTPClient::STATUS_CONNECTED);
					ASSERT_EQ(client->request(HTTPClient::METHOD_GET, "/", Vector<String>()), OK);
					ASSERT_TRUE(poll_while(client, HTTPClient::STATUS_REQUESTING));
					ASSERT_EQ(client->get_status(), HTTPClient::STATUS_BODY);
					EXPECT_EQ(client->get_response_code(), 200);
					if (!hold) {
						ASSERT_TRUE(wait_for([&] {
							return a.ending == AnswerServer::END_KEEP_OPEN ? server.answered.load() : server.ended.load();
						}));
					}
					ReportCapture quiet;
					EXPECT_EQ(read_body(client, server, a, hold, poll_first), a.pieces);
					if (whole) {
						EXPECT_EQ(client->get_status(), a.end);
					} else {
						// Either the reader or a poll finds the connection gone first; neither
						// may take the answer as complete.
						EXPECT_TRUE(client->get_status() == HTTPClient::STATUS_DISCONNECTED ||
								client->get_status() == HTTPClient::STATUS_CONNECTION_ERROR)
								<< client->get_status();
					}
					client->close();
				}
			}
		}
	}
}

// The node drives the same table from idle frames and from its worker, into memory and
// into a file that holds a good copy beforehand: whole answers succeed and replace it,
// the others fail and leave it.
TEST_F(HTTPSClosedAnswerTest, HTTPRequestReadsWholeAnswersWithAndWithoutAWorker) {
	const std::string target = mbedtls_test::temp_dir() + "update.bin";
	const std::string good = "good copy";
	RequestScene scene;
	for (const ClosedAnswer &a : closed_answers()) {
		for (bool hold : { false, true }) {
			if (hold && a.ending == AnswerServer::END_KEEP_OPEN) {
				continue;
			}
			for (bool threads : { false, true }) {
				for (bool download : { false, true }) {
					SCOPED_TRACE(a.name + timing_name(a, hold) + (threads ? ", worker" : ", idle frames") +
							(download ? ", download" : ", memory"));
					std::ofstream(target, std::ios::binary) << good;
					scene.http->set_use_threads(threads);
					scene.http->set_download_file(download ? mbedtls_test::str(target) : String());
					AnswerServer server(setup(a, hold));
					ASSERT_NE(server.port, 0);
					const String url = mbedtls_test::str("https://localhost:" + std::to_string(server.port) + "/");
					{
						ReportCapture quiet;
						// A worker's blocking read keeps its piece until the close comes, so
						// for it the close is let go a moment after the answer instead.
						int frames_since_answer = 0;
						scene.fetch(url, true, [&] {
							frames_since_answer += server.answered ? 1 : 0;
							const bool read = scene.http->get_downloaded_bytes() >= int64_t(a.pieces.size());
							if (hold && (read || (threads && frames_since_answer > 40))) {
								server.release();
							}
						});
					}
					if (a.whole) {
						EXPECT_EQ(scene.done.result, HTTPRequest::RESULT_SUCCESS);
						EXPECT_EQ(scene.done.code, 200);
					} else {
						EXPECT_TRUE(scene.done.result == HTTPRequest::RESULT_CONNECTION_ERROR ||
								scene.done.result == HTTPRequest::RESULT_CANT_CONNECT)
								<< scene.done.result;
					}
					EXPECT_EQ(scene.done.body, a.whole && !download ? a.pieces : "");
					EXPECT_EQ(mbedtls_test::read_text(target), a.whole && download ? a.pieces : good);
					EXPECT_NE(access((target + ".tmp").c_str(), F_OK), 0);
				}
			}
		}
	}
}

// A script's own TLS peer: every byte the server sent before its close is read, in both
// loop orders, and only then does the peer report itself disconnected.
TEST_F(HTTPSClosedAnswerTest, TLSPeerKeepsWhatItDecryptedReadableAfterTheClose) {
	for (const ClosedAnswer &a : closed_answers()) {
		const bool open = a.ending == AnswerServer::END_KEEP_OPEN;
		const std::string sent = a.head + a.body;
		for (bool hold : { false, true }) {
			if (hold && open) {
				continue;
			}
			for (bool poll_first : { true, false }) {
				SCOPED_TRACE(a.name + timing_name(a, hold) + (poll_first ? ", poll then read" : ", read then poll"));
				AnswerServer server(setup(a, hold));
				ASSERT_NE(server.port, 0);
				Ref<StreamPeerTCP> tcp;
				tcp.create_new();
				ASSERT_EQ(tcp->connect_to_host(IP_Address("127.0.0.1"), uint16_t(server.port)), OK);
				ASSERT_TRUE(wait_for([&] { return tcp->get_status() != StreamPeerTCP::STATUS_CONNECTING; }));
				tcp->set_no_delay(true);
				Ref<StreamPeerSSL> peer = Ref<StreamPeerSSL>(StreamPeerSSL::create());
				ASSERT_EQ(peer->connect_to_stream(tcp, true, "localhost"), OK);
				const std::string request = "GET / HTTP/1.1\r\nHost: localhost\r\n\r\n";
				ASSERT_EQ(peer->put_data(reinterpret_cast<const uint8_t *>(request.data()), int(request.size())), OK);
				if (!hold) {
					ASSERT_TRUE(wait_for([&] { return open ? server.answered.load() : server.ended.load(); }));
				}
				ReportCapture quiet;
				std::string got;
				for (int i = 0; i < 10000 && !(open && got.size() == sent.size()); i++) {
					if (poll_first) {
						peer->poll();
						if (peer->get_status() != StreamPeerSSL::STATUS_CONNECTED) {
							break;
						}
					}
					uint8_t buffer[256];
					int n = 0;
					const Error err = peer->get_partial_data(buffer, sizeof(buffer), n);
					got.append(reinterpret_cast<const char *>(buffer), size_t(n));
					if (err != OK) {
						break;
					}
					if (hold && got.size() >= sent.size()) {
						server.release();
					}
					if (!poll_first) {
						peer->poll();
						if (peer->get_status() != StreamPeerSSL::STATUS_CONNECTED) {
							break;
						}
					}
					if (n == 0) {
						usleep(1000);
					}
				}
				EXPECT_EQ(got, sent);
				EXPECT_EQ(peer->get_status(), open ? StreamPeerSSL::STATUS_CONNECTED : StreamPeerSSL::STATUS_DISCONNECTED);
				peer->disconnect_from_stream();
			}
		}
	}
}

// What the client must refuse stays refused, with a handshake error and nothing read: a
// certificate for another name, the address instead of the name, a certificate whose
// dates have passed and one nobody vouches for.
TEST_F(HTTPSClosedAnswerTest, RefusedCertificatesStayRefused) {
	struct Case {
		const char *name;
		const char *host;
		Ref<CryptoKey> key;
		Ref<X509Certificate> cert;
	};
	const Case cases[] = {
		{ "another name", "wrong.name", key, cert },
		{ "the address", "127.0.0.1", key, cert },
		{ "expired", "localhost", key, expired_cert },
		{ "self-signed and not trusted", "localhost", other_key, other_cert },
	};
	const ClosedAnswer answer = closed_answers().front();
	RequestScene scene;
	const char *const clients[] = { ", client", ", TLS peer", ", idle frames", ", worker" };
	for (const Case &c : cases) {
		for (int client = 0; client < 4; client++) {
			SCOPED_TRACE(std::string(c.name) + clients[client]);
			AnswerServer::Setup s = setup(answer, false);
			s.key = c.key;
			s.cert = c.cert;
			AnswerServer server(s);
			ASSERT_NE(server.port, 0);
			ReportCapture quiet;
			if (client == 0) {
				Ref<HTTPClient> http;
				http.create_new();
				ASSERT_EQ(http->connect_to_host(c.host, server.port, true, true), OK);
				ASSERT_TRUE(poll_while(http, HTTPClient::STATUS_RESOLVING));
				ASSERT_TRUE(poll_while(http, HTTPClient::STATUS_CONNECTING));
				EXPECT_EQ(http->get_status(), HTTPClient::STATUS_SSL_HANDSHAKE_ERROR);
			} else if (client == 1) {
				Ref<StreamPeerTCP> tcp;
				tcp.create_new();
				ASSERT_EQ(tcp->connect_to_host(IP_Address("127.0.0.1"), uint16_t(server.port)), OK);
				ASSERT_TRUE(wait_for([&] { return tcp->get_status() != StreamPeerTCP::STATUS_CONNECTING; }));
				Ref<StreamPeerSSL> peer = Ref<StreamPeerSSL>(StreamPeerSSL::create());
				EXPECT_EQ(peer->connect_to_stream(tcp, true, c.host), FAILED);
				EXPECT_EQ(peer->get_status(), StreamPeerSSL::STATUS_ERROR_HOSTNAME_MISMATCH);
				tcp->disconnect_from_host();
			} else {
				scene.http->set_use_threads(client == 3);
				scene.fetch(mbedtls_test::str(std::string("https://") + c.host + ":" + std::to_string(server.port) + "/"), true);
				EXPECT_EQ(scene.done.result, HTTPRequest::RESULT_SSL_HANDSHAKE_ERROR);
				EXPECT_EQ(scene.done.code, 0);
				EXPECT_EQ(scene.done.body, "");
			}
			EXPECT_TRUE(wait_for([&] { return server.ended.load(); }));
			EXPECT_FALSE(server.answered);
		}
	}
}
