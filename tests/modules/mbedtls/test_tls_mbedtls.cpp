/*
 * Exercises TLS streams and DTLS packet peers over real loopback sockets, some against each other
 * and some against openssl programs run as child processes. A test first brings up the transport,
 * lays a TLS or DTLS peer over it, and steps that peer until its status leaves the handshaking
 * state. Two peers driven from one thread need blocking handshakes turned off and must be stepped
 * in turn, while a blocking handshake needs something outside its own thread to answer it or end
 * it. Refusals are judged by the returned error and often also by the reports that a ReportCapture
 * gathers while it is in scope. The fixtures hold two key and certificate pairs, so trust is made
 * to fail by giving one side the other pair.
 */
#include "modules/mbedtls/stream_peer_mbedtls.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include <pthread.h>
#include <time.h>

#include "core/io/packet_peer_udp.h"
#include "core/io/stream_peer_tcp.h"
#include "modules/mbedtls/packet_peer_mbed_dtls.h"
#include "modules/mbedtls/ssl_context_mbedtls.h"
#include "tests/modules/mbedtls/mbedtls_test_utils.h"

using namespace mbedtls_test;

namespace {

// The three fixtures add nothing to MbedTLSTest; their names only group the tests, so that one
// group can be run by a filter.
class TLSContextTest : public MbedTLSTest {};
class TLSPeerTest : public MbedTLSTest {};
class DTLSPeerTest : public MbedTLSTest {};

// Runs p_step until it answers true, for at most p_timeout_ms.
bool until(const std::function<bool()> &p_step, int p_timeout_ms = 10000) {
	// The limit counts rounds of one millisecond's sleep, not elapsed time, so a slow step
	// stretches the wait beyond p_timeout_ms. The step is not tried again after the last sleep,
	// and a limit of 0 answers false without running it at all.
	for (int waited = 0; waited < p_timeout_ms; waited++) {
		if (p_step()) {
			return true;
		}
		usleep(1000);
	}
	return false;
}

// A connected pair of TCP peers on the loopback.
struct TcpPair {
	// Kept for as long as the pair lives, although only open() uses it.
	Ref<TCP_Server> server;
	Ref<StreamPeerTCP> client;
	Ref<StreamPeerTCP> accepted;

	// Answers false as soon as one stage fails, so the peers may be used only after it answered
	// true. In particular, accepted stays null until the listener has handed over a connection.
	bool open() {
		server.create_new();
		client.create_new();
		int port = 0;
		// A picked port may turn out to be unusable by the time it is listened on, so up to ten
		// are tried. After the loop, port holds the one that worked, provided the server is
		// listening.
		for (int attempt = 0; attempt < 10 && !server->is_listening(); attempt++) {
			port = pick_port();
			server->listen(uint16_t(port), IP_Address("127.0.0.1"));
		}
		if (!server->is_listening() || client->connect_to_host(IP_Address("127.0.0.1"), uint16_t(port)) != OK) {
			return false;
		}
		if (!until([&]() { return server->is_connection_available(); })) {
			return false;
		}
		accepted = server->take_connection();
		// Both ends are waited for, because a connection the listener has accepted does not prove
		// that the client's side has noticed it yet.
		return until([&]() { return client->get_status() == StreamPeerTCP::STATUS_CONNECTED && accepted->get_status() == StreamPeerTCP::STATUS_CONNECTED; });
	}
};

// Connects a TCP peer to an outside server that is still starting up.
Ref<StreamPeerTCP> connect_when_up(int p_port) {
	// Each attempt uses a fresh peer, so nothing of a refused connection is carried over. The
	// pauses alone add up to 200 × 20 ms, about 4 seconds, and each attempt may wait some 2
	// seconds more. When all attempts fail the result is a null reference, which callers must
	// check.
	for (int attempt = 0; attempt < 200; attempt++) {
		Ref<StreamPeerTCP> tcp;
		tcp.create_new();
		if (tcp->connect_to_host(IP_Address("127.0.0.1"), uint16_t(p_port)) == OK) {
			// The answer of until is ignored on purpose: leaving the connecting state can also
			// mean an error, so the status below decides.
			until([&]() { return tcp->get_status() != StreamPeerTCP::STATUS_CONNECTING; }, 2000);
			if (tcp->get_status() == StreamPeerTCP::STATUS_CONNECTED) {
				return tcp;
			}
		}
		usleep(20000);
	}
	return Ref<StreamPeerTCP>();
}

// The key and certificate files of one of the fixture pairs.
struct Files {
	std::string dir, key, cert;
	// Writes the pair into a folder from temp_dir(), whose name must end with a separator since
	// the file names are simply appended. With p_other true it is the second pair, which a client
	// trusting only the first one rejects.
	explicit Files(bool p_other = false) {
		dir = temp_dir();
		key = dir + "server.key";
		cert = dir + "server.crt";
		write_text(key, p_other ? fixtures().other_key_pem : fixtures().key_pem);
		write_text(cert, p_other ? fixtures().other_cert_pem : fixtures().cert_pem);
	}
};

// openssl s_server for one connection on a port it got. Over TLS it answers each line
// reversed; over DTLS it sends p_input's text and closes.
struct OpensslServer {
	Background process;
	// Meaningful only after start() has answered true; a failed start leaves the last port tried.
	int port = 0;
	bool start(const Files &p_files, bool p_dtls = false, const std::string &p_input = std::string()) {
		// A port some other program holds makes it stop at once: another port then.
		for (int attempt = 0; attempt < 5; attempt++) {
			port = pick_port();
			// With -naccept 1 the program leaves after a single connection, which is why tests can
			// wait for its exit code once they have disconnected. The paths go into the command
			// unquoted, so they must hold no spaces.
			if (!process.start("openssl s_server -naccept 1 " + std::string(p_dtls ? "-dtls1_2 " : "-rev ") +
								"-accept 127.0.0.1:" + std::to_string(port) + " -key " + p_files.key + " -cert " + p_files.cert,
						p_input)) {
				return false;
			}
			// It says so once its socket is bound; a datagram sent before would be refused.
			bool ended = false;
			if (until([&]() {
					// The "|| ended" keeps an exit once seen from being forgotten if a later call
					// answers -1 again. An early exit also stops the wait, and the !ended test
					// below then tells it from a server that is ready.
					ended = process.wait(0) != -1 || ended;
					return ended || process.output().find("ACCEPT") != std::string::npos;
				}) &&
					!ended) {
				return true;
			}
			// Reached when the program left early or did not report readiness in time; it is
			// stopped before the same Background object is started again on another port.
			process.stop();
		}
		return false;
	}
};

// A UDP peer whose sends can be made to find the socket busy.
class BusyUDP : public PacketPeerUDP {
public:
	// Affects sending only. Receiving still goes to the real socket, so a connection can be set up
	// first and then made busy.
	bool busy = false;
	Error put_packet(const uint8_t *p_buffer, int p_size) override {
		return busy ? ERR_BUSY : PacketPeerUDP::put_packet(p_buffer, p_size);
	}
};

Ref<StreamPeerSSL> new_tls() {
	return Ref<StreamPeerSSL>(StreamPeerSSL::create());
}

// Gathers what arrives in pieces of up to 256 bytes until at least p_want bytes are there. The
// result can be longer, since the last piece is kept whole, or shorter after an error or a
// timeout, so callers compare the text itself.
std::string read_some(const Ref<StreamPeer> &p_peer, size_t p_want, const std::function<void()> &p_pump = {}) {
	std::string got;
	until([&]() {
		if (p_pump) {
			p_pump();
		}
		uint8_t buf[256];
		int n = 0;
		// An error ends the wait by answering true, and what was read before it is still returned.
		if (p_peer->get_partial_data(buf, sizeof(buf), n) != OK) {
			return true;
		}
		got.append(reinterpret_cast<char *>(buf), size_t(n));
		return got.size() >= p_want;
	});
	return got;
}

} // namespace

TEST_F(TLSContextTest, SetupRulesAndReports) {
	Ref<SSLContextMbedTLS> ctx;
	ctx.create_new();
	Ref<CryptoKeyMbedTLS> key = load_key(fixtures().key_pem);
	Ref<X509CertificateMbedTLS> cert = load_cert(fixtures().cert_pem);
	ReportCapture capture;
	EXPECT_EQ(ctx->get_context(), nullptr);
	EXPECT_TRUE(capture.has_condition("Condition \"!inited\" is true. Returned: nullptr"));
	// Clearing a context that was not set up must be harmless; the setups below use the same
	// object.
	ctx->clear();
	EXPECT_EQ(ctx->init_server(MBEDTLS_SSL_TRANSPORT_STREAM, Ref<CryptoKeyMbedTLS>(), cert), ERR_INVALID_PARAMETER);
	EXPECT_TRUE(capture.has_condition("Condition \"!p_pkey.is_valid()\" is true. Returned: ERR_INVALID_PARAMETER"));
	EXPECT_EQ(ctx->init_server(MBEDTLS_SSL_TRANSPORT_STREAM, key, Ref<X509CertificateMbedTLS>()), ERR_INVALID_PARAMETER);

	// A datagram server needs a cookie context that is set up.
	EXPECT_EQ(ctx->init_server(MBEDTLS_SSL_TRANSPORT_DATAGRAM, key, cert), ERR_BUG);
	EXPECT_TRUE(capture.has_condition("Method failed. Returning: ERR_BUG"));
	EXPECT_FALSE(ctx->is_inited());
	Ref<CookieContextMbedTLS> cookies;
	cookies.create_new();
	// Being given a cookie context is not enough: until its own setup() has succeeded the result
	// is the same ERR_BUG as with none.
	EXPECT_EQ(ctx->init_server(MBEDTLS_SSL_TRANSPORT_DATAGRAM, key, cert, cookies), ERR_BUG);
	ASSERT_EQ(cookies->setup(), OK);
	EXPECT_EQ(cookies->setup(), ERR_ALREADY_IN_USE);
	EXPECT_TRUE(capture.has_condition("Condition \"inited\" is true. Returned: ERR_ALREADY_IN_USE"));
	// This succeeds on the object that was refused four times above, which shows that a refused
	// setup leaves nothing behind that blocks the next one.
	ASSERT_EQ(ctx->init_server(MBEDTLS_SSL_TRANSPORT_DATAGRAM, key, cert, cookies), OK);
	// Remembered to show that the refused second setup leaves the working context in place instead
	// of clearing or replacing it.
	mbedtls_ssl_context *first = ctx->get_context();
	EXPECT_EQ(ctx->init_client(MBEDTLS_SSL_TRANSPORT_STREAM, MBEDTLS_SSL_VERIFY_NONE, cert), ERR_ALREADY_IN_USE);
	EXPECT_TRUE(ctx->is_inited());
	EXPECT_EQ(ctx->get_context(), first);
	// The context must be cleared before it can be set up in another role, otherwise the answer
	// would be ERR_ALREADY_IN_USE again. The second call checks that clearing twice does no harm.
	ctx->clear();
	ctx->clear();
	// No trusted roots given and none loaded.
	EXPECT_EQ(ctx->init_client(MBEDTLS_SSL_TRANSPORT_STREAM, MBEDTLS_SSL_VERIFY_REQUIRED, Ref<X509CertificateMbedTLS>()), ERR_UNCONFIGURED);
	EXPECT_FALSE(ctx->is_inited());
	Crypto::load_default_certificates("");
	// The same request as before, again with a null certificate, now succeeds because the default
	// certificates have been loaded in between.
	EXPECT_EQ(ctx->init_client(MBEDTLS_SSL_TRANSPORT_STREAM, MBEDTLS_SSL_VERIFY_REQUIRED, Ref<X509CertificateMbedTLS>()), OK);
}

#if !defined(__SANITIZE_ADDRESS__)
namespace {

// Runs in a child process: the connection cannot get its buffers, and the context says
// so and stays cleared. Prints the outcome and the reports for the parent to match.
void setup_without_memory(Ref<X509Certificate> p_cert) {
	// This child leaves with _exit, and without memory it could not remove its fixtures'
	// folders; the certificate is already loaded.
	remove_temp_dirs();
	Ref<SSLContextMbedTLS> ctx;
	ctx.create_new();
	Ref<X509CertificateMbedTLS> cert = p_cert;
	std::vector<void *> held;
	// Reserved before memory is limited, because growing the vector later would itself need
	// memory. There is room for 4,194,304 pointers, enough for 4 GiB in blocks of 1 KiB, and the
	// loop below stops at that capacity so push_back does not reallocate.
	held.reserve(1 << 22);
	if (!limit_address_space(0)) {
		// An exit code other than the expected 0, so a limit that could not be set fails the test
		// instead of passing unnoticed.
		_exit(2);
	}
	// Every byte the heap can still give, taken in small blocks; every other one given
	// back, so small requests succeed and the connection's large buffers do not.
	while (held.size() < held.capacity()) {
		void *block = malloc(1024);
		if (!block) {
			break;
		}
		held.push_back(block);
	}
	// Blocks 0, 2, 4 and so on are freed while 1, 3, 5 stay held. The held neighbours keep the
	// holes from merging, so the free space stays in pieces of about 1 KiB.
	for (size_t i = 0; i < held.size(); i += 2) {
		free(held[i]);
	}
	std::string outcome;
	{
		ReportCapture capture;
		const Error err = ctx->init_client(MBEDTLS_SSL_TRANSPORT_STREAM, MBEDTLS_SSL_VERIFY_REQUIRED, cert);
		// The expected line begins "FAILED cleared|Method failed. Returning: FAILED": the result,
		// the state after it, then each reported condition behind a bar.
		outcome = std::string(err == FAILED ? "FAILED" : "not FAILED") + (ctx->is_inited() ? " inited" : " cleared");
		for (const ReportCapture::Report &r : capture.reports) {
			outcome += "|" + r.condition;
		}
	}
	// Written to stderr because that is the stream a gtest exit test matches against its pattern.
	fprintf(stderr, "%s\n", outcome.c_str());
	fflush(stderr);
	// Leaves without running destructors or exit handlers, which might need memory. It does not
	// flush stdio buffers either, hence the explicit flush before it.
	_exit(0);
}

} // namespace
#endif

TEST_F(TLSContextTest, AConnectionWithoutItsBuffersFailsAndStaysCleared) {
#if defined(__SANITIZE_ADDRESS__)
	GTEST_SKIP() << "the address sanitizer's allocator keeps freed memory away from new requests";
#else
	Ref<X509Certificate> cert = load_cert(fixtures().cert_pem);
	// The memory limit and the exhausted heap stay in the child process. Both the exit code and
	// the text must match; the bar is escaped because it would otherwise mean "or" in the pattern.
	EXPECT_EXIT(setup_without_memory(cert), ::testing::ExitedWithCode(0), "FAILED cleared\\|Method failed\\. Returning: FAILED");
#endif
}

TEST_F(TLSPeerTest, NewPeerStateAndRefusals) {
	Ref<StreamPeerSSL> tls = new_tls();
	ASSERT_TRUE(tls.is_valid());
	EXPECT_EQ(tls->get_class(), "StreamPeerSSL");
	EXPECT_EQ(tls->get_status(), StreamPeerSSL::STATUS_DISCONNECTED);
	EXPECT_TRUE(tls->is_blocking_handshake_enabled());
	ReportCapture capture;
	// Polling an unconnected peer returns nothing, so the report is the only sign that it was
	// refused.
	tls->poll();
	EXPECT_TRUE(capture.has_condition("Condition \"status != STATUS_CONNECTED && status != STATUS_HANDSHAKING\" is true."));
	EXPECT_EQ(tls->get_available_bytes(), 0);
	EXPECT_TRUE(capture.has_condition("Condition \"status != STATUS_CONNECTED\" is true. Returned: 0"));
	uint8_t buf[4];
	int n = 0;
	EXPECT_EQ(tls->get_partial_data(buf, 4, n), ERR_UNCONFIGURED);
	EXPECT_EQ(tls->put_data(buf, 4), ERR_UNCONFIGURED);
	EXPECT_EQ(tls->connect_to_stream(Ref<StreamPeer>()), ERR_INVALID_PARAMETER);
	EXPECT_TRUE(capture.has_condition("Condition \"p_base.is_null()\" is true. Returned: ERR_INVALID_PARAMETER"));

	Ref<StreamPeerBuffer> buffer;
	buffer.create_new();
	// Verifying without a name to check against is refused.
	EXPECT_EQ(tls->connect_to_stream(buffer, true, ""), ERR_INVALID_PARAMETER);
	// No trusted roots named and none loaded.
	EXPECT_EQ(tls->connect_to_stream(buffer, true, "localhost"), ERR_UNCONFIGURED);
	// The refused attempts must leave the peer as new, not in an error state.
	EXPECT_EQ(tls->get_status(), StreamPeerSSL::STATUS_DISCONNECTED);
	EXPECT_EQ(tls->accept_stream(buffer, Ref<CryptoKey>(), Ref<X509Certificate>()), ERR_INVALID_PARAMETER);
}

TEST_F(TLSPeerTest, OurClientAndServerExchangeAndClose) {
	TcpPair tcp;
	ASSERT_TRUE(tcp.open());
	Ref<StreamPeerSSL> server = new_tls();
	Ref<StreamPeerSSL> client = new_tls();
	// Both peers run in this one thread. A blocking handshake on either would wait for an answer
	// that the other has no chance to give.
	server->set_blocking_handshake_enabled(false);
	client->set_blocking_handshake_enabled(false);
	ASSERT_EQ(server->accept_stream(tcp.accepted, load_key(fixtures().key_pem), load_cert(fixtures().cert_pem)), OK);
	// Connected at once: the handshake finishes inside the first reads.
	EXPECT_EQ(server->get_status(), StreamPeerSSL::STATUS_CONNECTED);
	// Starts at -1 so that the 0 expected below must have been written by the call.
	int n = -1;
	uint8_t buf[16];
	EXPECT_EQ(server->get_partial_data(buf, sizeof(buf), n), OK);
	EXPECT_EQ(n, 0);

	ASSERT_EQ(client->connect_to_stream(tcp.client, true, "localhost", load_cert(fixtures().cert_pem)), OK);
	EXPECT_EQ(client->get_status(), StreamPeerSSL::STATUS_HANDSHAKING);
	// Each round steps both sides: the client by poll(), the server by a read, since its handshake
	// advances inside reads. The loop ends on failure as well as success, so the status is
	// asserted afterwards.
	ASSERT_TRUE(until([&]() {
		client->poll();
		server->get_partial_data(buf, sizeof(buf), n);
		return client->get_status() != StreamPeerSSL::STATUS_HANDSHAKING;
	}));
	ASSERT_EQ(client->get_status(), StreamPeerSSL::STATUS_CONNECTED);

	int sent = -1;
	// Empty writes and reads must succeed, report 0 bytes and leave the connection up; a zero
	// count must not be taken for the end of the stream.
	EXPECT_EQ(client->put_partial_data(buf, 0, sent), OK);
	EXPECT_EQ(sent, 0);
	EXPECT_EQ(client->get_partial_data(buf, 0, n), OK);
	EXPECT_EQ(n, 0);
	EXPECT_EQ(client->get_status(), StreamPeerSSL::STATUS_CONNECTED);
	ASSERT_EQ(client->put_data(reinterpret_cast<const uint8_t *>("ping"), 4), OK);
	EXPECT_EQ(read_some(server, 4), "ping");
	ASSERT_EQ(server->put_data(reinterpret_cast<const uint8_t *>("pong!"), 5), OK);
	uint8_t reply[5];
	// The blocking read waits on the socket for the record.
	ASSERT_EQ(client->get_data(reply, 5), OK);
	EXPECT_EQ(std::string(reinterpret_cast<char *>(reply), 5), "pong!");

	// The close notification ends the other side normally.
	server->disconnect_from_stream();
	EXPECT_EQ(server->get_status(), StreamPeerSSL::STATUS_DISCONNECTED);
	Error err = OK;
	// Reads answer OK with no data until the notification has arrived, so the first other answer
	// is the one to judge.
	ASSERT_TRUE(until([&]() {
		err = client->get_partial_data(buf, sizeof(buf), n);
		return err != OK;
	}));
	EXPECT_EQ(err, ERR_FILE_EOF);
	EXPECT_EQ(client->get_status(), StreamPeerSSL::STATUS_DISCONNECTED);
}

TEST_F(TLSPeerTest, AWrongNameOrUntrustedCertificateFails) {
	struct Case {
		const char *name;
		const char *host;
		bool other_ca;
	};
	// Each case has one thing wrong: the first trusts the right certificate but asks for another
	// name, the second asks for the right name but trusts the other pair's certificate.
	const Case cases[] = {
		{ "wrong host name", "otherhost", false },
		{ "untrusted certificate", "localhost", true },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		TcpPair tcp;
		ASSERT_TRUE(tcp.open());
		Ref<StreamPeerSSL> server = new_tls();
		Ref<StreamPeerSSL> client = new_tls();
		server->set_blocking_handshake_enabled(false);
		client->set_blocking_handshake_enabled(false);
		ASSERT_EQ(server->accept_stream(tcp.accepted, load_key(fixtures().key_pem), load_cert(fixtures().cert_pem)), OK);
		ASSERT_EQ(client->connect_to_stream(tcp.client, true, c.host,
						  load_cert(c.other_ca ? fixtures().other_cert_pem : fixtures().cert_pem)),
				OK);
		ReportCapture capture;
		uint8_t buf[16];
		int n = 0;
		ASSERT_TRUE(until([&]() {
			client->poll();
			// The server may drop its connection once the client gives up, and reading from a peer
			// that is not connected is refused.
			if (server->get_status() == StreamPeerSSL::STATUS_CONNECTED) {
				server->get_partial_data(buf, sizeof(buf), n);
			}
			return client->get_status() != StreamPeerSSL::STATUS_HANDSHAKING;
		}));
		// A handshake that fails in a later poll() ends in STATUS_ERROR. One that fails inside
		// connect_to_stream ends in STATUS_ERROR_HOSTNAME_MISMATCH, as the blocking tests below
		// expect.
		EXPECT_EQ(client->get_status(), StreamPeerSSL::STATUS_ERROR);
		EXPECT_EQ(capture.last().function, "_do_handshake");
		// Position 0 means that the text begins with these words; the details after them are left
		// open.
		EXPECT_EQ(capture.last().condition.find("TLS handshake error: "), 0u);
	}
}

TEST_F(TLSPeerTest, ABlockingHandshakeWaitsOnTheSocketWithoutSpinning) {
	// A server that accepts and never answers: the client's blocking handshake waits
	// until the connection ends, using next to no processor time meanwhile.
	TcpPair tcp;
	ASSERT_TRUE(tcp.open());
	Ref<StreamPeerSSL> client = new_tls();
	Ref<X509Certificate> cert = load_cert(fixtures().cert_pem);
	ReportCapture capture;
	Error result = OK;
	// The thread writes result and steps the client, so the main thread looks at both only after
	// join().
	std::thread handshake([&]() { result = client->connect_to_stream(tcp.client, true, "localhost", cert); });
	clockid_t clock;
	ASSERT_EQ(pthread_getcpuclockid(handshake.native_handle(), &clock), 0);
	usleep(500000);
	timespec used;
	// Read while the handshake is still waiting: the clock belongs to that thread and can no
	// longer be relied on once the thread has ended.
	clock_gettime(clock, &used);
	tcp.accepted->disconnect_from_host();
	handshake.join();
	// For example, 0 s and 12,000,000 ns give 12 ms and pass, while a loop that kept asking the
	// socket would use close to the full 500 ms.
	EXPECT_LT(used.tv_sec * 1000 + used.tv_nsec / 1000000, 100) << "milliseconds of processor time in half a second";
	EXPECT_EQ(result, FAILED);
	// The name was not at fault here, the connection just ended. This status stands for any
	// failure inside connect_to_stream's handshake that these tests provoke.
	EXPECT_EQ(client->get_status(), StreamPeerSSL::STATUS_ERROR_HOSTNAME_MISMATCH);
}

TEST_F(TLSPeerTest, OpensslServerWithBlockingClient) {
	Files files;
	OpensslServer server;
	ASSERT_TRUE(server.start(files));
	Ref<StreamPeerTCP> tcp = connect_when_up(server.port);
	ASSERT_TRUE(tcp.is_valid());
	Ref<StreamPeerSSL> client = new_tls();
	// Blocking is the default for a new peer, so the handshake is finished when this returns and
	// the status can be checked without polling.
	ASSERT_EQ(client->connect_to_stream(tcp, true, "localhost", load_cert(fixtures().cert_pem)), OK);
	ASSERT_EQ(client->get_status(), StreamPeerSSL::STATUS_CONNECTED);
	ASSERT_EQ(client->put_data(reinterpret_cast<const uint8_t *>("hello\n"), 6), OK);
	// The server reverses the text of the line and keeps the newline at the end: "hello" comes
	// back as "olleh".
	EXPECT_EQ(read_some(client, 6), "olleh\n");
	client->disconnect_from_stream();
	EXPECT_EQ(server.process.wait(5000), 0);
}

TEST_F(TLSPeerTest, BlockingClientAgainstAWrongNameFailsAtOnce) {
	Files files;
	OpensslServer server;
	ASSERT_TRUE(server.start(files));
	Ref<StreamPeerTCP> tcp = connect_when_up(server.port);
	ASSERT_TRUE(tcp.is_valid());
	Ref<StreamPeerSSL> client = new_tls();
	ReportCapture capture;
	EXPECT_EQ(client->connect_to_stream(tcp, true, "otherhost", load_cert(fixtures().cert_pem)), FAILED);
	EXPECT_EQ(client->get_status(), StreamPeerSSL::STATUS_ERROR_HOSTNAME_MISMATCH);
}

TEST_F(TLSPeerTest, DefaultCertificatesFromAFileAreTrusted) {
	// As a project naming its own bundle in its settings: the client names no roots.
	Files ours;
	// This pair is not part of the default certificates loaded below, so a server using it must be
	// refused.
	Files theirs(true);
	Crypto::load_default_certificates(str(ours.cert));
	ASSERT_NE(CryptoMbedTLS::get_default_certificates(), nullptr);
	for (bool trusted : { true, false }) {
		SCOPED_TRACE(trusted ? "trusted" : "another");
		OpensslServer server;
		ASSERT_TRUE(server.start(trusted ? ours : theirs));
		Ref<StreamPeerTCP> tcp = connect_when_up(server.port);
		ASSERT_TRUE(tcp.is_valid());
		Ref<StreamPeerSSL> client = new_tls();
		ReportCapture capture;
		// No certificate is passed, so the defaults decide: the first round meets the server whose
		// certificate was loaded, the second one the other pair.
		EXPECT_EQ(client->connect_to_stream(tcp, true, "localhost"), trusted ? OK : FAILED);
		EXPECT_EQ(client->get_status(), trusted ? StreamPeerSSL::STATUS_CONNECTED : StreamPeerSSL::STATUS_ERROR_HOSTNAME_MISMATCH);
		client->disconnect_from_stream();
	}
}

TEST_F(TLSPeerTest, OpensslClientAgainstOurBlockingServer) {
	Files files;
	Ref<TCP_Server> listener;
	listener.create_new();
	int port = 0;
	for (int attempt = 0; attempt < 10 && !listener->is_listening(); attempt++) {
		port = pick_port();
		listener->listen(uint16_t(port), IP_Address("127.0.0.1"));
	}
	ASSERT_TRUE(listener->is_listening());
	// Becomes the client's standard input, so this line is what the server is expected to read.
	write_text(files.dir + "in", "hello\n");
	Background client;
	// -verify_return_error makes openssl give up on a certificate it cannot verify, so the exit
	// code 0 expected below also vouches for the certificate our server presents. -quiet keeps
	// session details out of the output and keeps the client running after its input ends, so it
	// can still receive the reply.
	ASSERT_TRUE(client.start("openssl s_client -quiet -verify_return_error -verify_hostname localhost -CAfile " + files.cert +
					" -connect 127.0.0.1:" + std::to_string(port),
			files.dir + "in"));
	ASSERT_TRUE(until([&]() { return listener->is_connection_available(); }));
	Ref<StreamPeerTCP> tcp = listener->take_connection();
	Ref<StreamPeerSSL> server = new_tls();
	// A blocking handshake is possible in this thread because the other side is a separate
	// process.
	ASSERT_EQ(server->accept_stream(tcp, load_key(fixtures().key_pem), load_cert(fixtures().cert_pem)), OK);
	uint8_t line[6];
	ASSERT_EQ(server->get_data(line, 6), OK);
	EXPECT_EQ(std::string(reinterpret_cast<char *>(line), 6), "hello\n");
	ASSERT_EQ(server->put_data(reinterpret_cast<const uint8_t *>("world\n"), 6), OK);
	server->disconnect_from_stream();
	EXPECT_EQ(client.wait(5000), 0);
	EXPECT_EQ(client.output(), "world\n");
}

TEST_F(DTLSPeerTest, StateRulesAndServerRefusals) {
	Ref<PacketPeerDTLS> dtls = Ref<PacketPeerDTLS>(PacketPeerDTLS::create());
	ASSERT_TRUE(dtls.is_valid());
	EXPECT_EQ(dtls->get_class(), "PacketPeerDTLS");
	EXPECT_EQ(dtls->get_max_packet_size(), 488);
	Ref<PacketPeerUDP> udp;
	udp.create_new();
	ReportCapture capture;
	// The UDP peer has no destination yet, which is refused before the name or the certificates
	// matter.
	EXPECT_EQ(dtls->connect_to_peer(udp, true, "localhost"), ERR_INVALID_PARAMETER);
	EXPECT_TRUE(capture.has_condition(
			"Condition \"!p_base.is_valid() || !p_base->is_connected_to_host()\" is true. Returned: ERR_INVALID_PARAMETER"));
	EXPECT_EQ(dtls->get_status(), PacketPeerDTLS::STATUS_DISCONNECTED);
	// A socket that takes the hellos and never answers.
	Ref<PacketPeerUDP> silent;
	silent.create_new();
	int port = 0;
	for (int attempt = 0; attempt < 10 && !silent->is_listening(); attempt++) {
		port = pick_port();
		silent->listen(uint16_t(port), IP_Address("127.0.0.1"));
	}
	ASSERT_TRUE(silent->is_listening());
	ASSERT_EQ(udp->connect_to_host(IP_Address("127.0.0.1"), uint16_t(port)), OK);
	EXPECT_EQ(dtls->connect_to_peer(udp, true, ""), ERR_INVALID_PARAMETER);
	EXPECT_EQ(dtls->get_available_packet_count(), 0);
	EXPECT_TRUE(capture.has_condition("Condition \"status != STATUS_CONNECTED\" is true. Returned: 0"));
	EXPECT_EQ(dtls->put_packet(reinterpret_cast<const uint8_t *>("x"), 1), ERR_UNCONFIGURED);
	dtls->disconnect_from_peer();

	// Nobody answers yet: the client keeps handshaking, and data is refused meanwhile.
	ASSERT_EQ(dtls->connect_to_peer(udp, false, "", load_cert(fixtures().cert_pem)), OK);
	EXPECT_EQ(dtls->get_status(), PacketPeerDTLS::STATUS_HANDSHAKING);
	// A second connect is refused and must not disturb the handshake already running, as the
	// unchanged status shows.
	EXPECT_EQ(dtls->connect_to_peer(udp, false, "", load_cert(fixtures().cert_pem)), ERR_ALREADY_IN_USE);
	EXPECT_EQ(dtls->get_status(), PacketPeerDTLS::STATUS_HANDSHAKING);
	const uint8_t *packet = nullptr;
	int size = 0;
	EXPECT_EQ(dtls->get_packet(&packet, size), ERR_UNCONFIGURED);
	dtls->disconnect_from_peer();
	EXPECT_EQ(dtls->get_status(), PacketPeerDTLS::STATUS_DISCONNECTED);
	// Disconnecting a peer that is already disconnected must be harmless.
	dtls->disconnect_from_peer();

	Ref<DTLSServer> server = Ref<DTLSServer>(DTLSServer::create());
	ASSERT_TRUE(server.is_valid());
	EXPECT_EQ(server->get_class(), "DTLSServer");
	// A refused connection still yields a valid peer object, not a null reference, so callers have
	// to look at its status to learn the outcome.
	Ref<PacketPeerDTLS> none = server->take_connection(Ref<PacketPeerUDP>());
	ASSERT_TRUE(none.is_valid());
	EXPECT_EQ(none->get_status(), PacketPeerDTLS::STATUS_DISCONNECTED);
	EXPECT_TRUE(capture.has_condition("Condition \"!p_udp_peer.is_valid()\" is true. Returned: out"));
	// Before setup no key is held: the peer is refused by its context.
	Ref<PacketPeerDTLS> early = server->take_connection(udp);
	EXPECT_EQ(early->get_status(), PacketPeerDTLS::STATUS_DISCONNECTED);
	ASSERT_EQ(server->setup(load_key(fixtures().key_pem), load_cert(fixtures().cert_pem)), OK);
	// The refusal comes from the cookie context, which is already set up and cannot be set up
	// twice.
	EXPECT_EQ(server->setup(load_key(fixtures().key_pem), load_cert(fixtures().cert_pem)), ERR_ALREADY_IN_USE);
	EXPECT_TRUE(capture.has_condition("Condition \"_cookies->setup() != OK\" is true. Returned: ERR_ALREADY_IN_USE"));
}

TEST_F(DTLSPeerTest, OurClientAgainstOpensslServer) {
	Files files;
	write_text(files.dir + "in", "world\n");
	OpensslServer server;
	ASSERT_TRUE(server.start(files, true, files.dir + "in"));
	Ref<BusyUDP> udp;
	udp.create_new();
	ASSERT_EQ(udp->connect_to_host(IP_Address("127.0.0.1"), uint16_t(server.port)), OK);
	Ref<PacketPeerDTLS> dtls = Ref<PacketPeerDTLS>(PacketPeerDTLS::create());
	ASSERT_EQ(dtls->connect_to_peer(udp, true, "localhost", load_cert(fixtures().cert_pem)), OK);
	ASSERT_TRUE(until([&]() {
		dtls->poll();
		return dtls->get_status() != PacketPeerDTLS::STATUS_HANDSHAKING;
	}, 15000));
	ASSERT_EQ(dtls->get_status(), PacketPeerDTLS::STATUS_CONNECTED);
	std::string got;
	ASSERT_TRUE(until([&]() {
		dtls->poll();
		// The status is checked first because asking an unconnected peer for its packet count is
		// reported as an error, and the server may already have closed.
		if (dtls->get_status() == PacketPeerDTLS::STATUS_CONNECTED && dtls->get_available_packet_count() > 0) {
			const uint8_t *packet = nullptr;
			int size = 0;
			EXPECT_EQ(dtls->get_packet(&packet, size), OK);
			got.append(reinterpret_cast<const char *>(packet), size_t(size));
		}
		return got.size() >= 6;
	}));
	EXPECT_EQ(got, "world\n");
	// A packet the socket cannot take now is not taken: the caller learns it.
	udp->busy = true;
	EXPECT_EQ(dtls->put_packet(reinterpret_cast<const uint8_t *>("x"), 1), ERR_BUSY);
	EXPECT_EQ(dtls->get_status(), PacketPeerDTLS::STATUS_CONNECTED);
	// Restored before disconnecting, so that closing the connection can send through the socket
	// again.
	udp->busy = false;
	dtls->disconnect_from_peer();
	EXPECT_EQ(dtls->get_status(), PacketPeerDTLS::STATUS_DISCONNECTED);
	EXPECT_EQ(server.process.wait(5000), 0);
}

TEST_F(DTLSPeerTest, AWrongNameFailsOnTheFirstStepOrLater) {
	Files files;
	write_text(files.dir + "in", "x\n");
	OpensslServer server;
	ASSERT_TRUE(server.start(files, true, files.dir + "in"));
	Ref<BusyUDP> udp;
	udp.create_new();
	ASSERT_EQ(udp->connect_to_host(IP_Address("127.0.0.1"), uint16_t(server.port)), OK);
	Ref<PacketPeerDTLS> dtls = Ref<PacketPeerDTLS>(PacketPeerDTLS::create());
	ReportCapture capture;
	// The first step already fails when the server's answer is there in time.
	const Error first = dtls->connect_to_peer(udp, true, "otherhost", load_cert(fixtures().cert_pem));
	// Which branch runs depends on timing. If the server's answer came during connect_to_peer,
	// that call fails itself with the hostname status; otherwise a later poll() fails with
	// STATUS_ERROR. Both are right, and both must report the handshake error.
	if (first == OK) {
		ASSERT_TRUE(until([&]() {
			dtls->poll();
			return dtls->get_status() != PacketPeerDTLS::STATUS_HANDSHAKING;
		}, 15000));
		EXPECT_EQ(dtls->get_status(), PacketPeerDTLS::STATUS_ERROR);
	} else {
		EXPECT_EQ(first, FAILED);
		EXPECT_EQ(dtls->get_status(), PacketPeerDTLS::STATUS_ERROR_HOSTNAME_MISMATCH);
	}
	// Makes sure there is a report before the last one is looked at.
	ASSERT_GT(capture.count(), 0u);
	EXPECT_EQ(capture.last().condition.find("TLS handshake error: "), 0u);
}

TEST_F(DTLSPeerTest, OpensslClientAgainstOurServerWithTheCookieRound) {
	Files files;
	Ref<UDPServer> listener;
	listener.create_new();
	int port = 0;
	for (int attempt = 0; attempt < 10 && !listener->is_listening(); attempt++) {
		port = pick_port();
		listener->listen(uint16_t(port), IP_Address("127.0.0.1"));
	}
	ASSERT_TRUE(listener->is_listening());
	Ref<DTLSServer> server = Ref<DTLSServer>(DTLSServer::create());
	ASSERT_EQ(server->setup(load_key(fixtures().key_pem), load_cert(fixtures().cert_pem)), OK);

	write_text(files.dir + "in", "hello\n");
	Background client;
	ASSERT_TRUE(client.start("openssl s_client -dtls1_2 -quiet -verify_return_error -verify_hostname localhost -CAfile " +
					files.cert + " -connect 127.0.0.1:" + std::to_string(port),
			files.dir + "in"));
	std::vector<int> first_statuses;
	Ref<PacketPeerDTLS> peer;
	ReportCapture capture;
	std::string got;
	bool replied = false;
	ASSERT_TRUE(until([&]() {
		listener->poll();
		if (listener->is_connection_available()) {
			// Each new connection from the listener goes through the DTLS server, and its status
			// right after that is recorded. Only a peer still handshaking is kept; one that ended
			// at the cookie challenge is dropped here.
			Ref<PacketPeerDTLS> taken = server->take_connection(listener->take_connection());
			first_statuses.push_back(taken->get_status());
			if (taken->get_status() == PacketPeerDTLS::STATUS_HANDSHAKING) {
				peer = taken;
			}
		}
		if (peer.is_null()) {
			return false;
		}
		peer->poll();
		// Takes all waiting packets in one round, checking the status each time because a read may
		// end the connection.
		while (peer->get_status() == PacketPeerDTLS::STATUS_CONNECTED && peer->get_available_packet_count() > 0) {
			const uint8_t *packet = nullptr;
			int size = 0;
			peer->get_packet(&packet, size);
			got.append(reinterpret_cast<const char *>(packet), size_t(size));
		}
		if (!replied && got.size() >= 6) {
			EXPECT_EQ(peer->put_packet(reinterpret_cast<const uint8_t *>("world\n"), 6), OK);
			replied = true;
			return true;
		}
		// Also stops when the kept peer has failed or closed, so a broken connection shows up in
		// the text check below instead of running into the time limit.
		return peer->get_status() != PacketPeerDTLS::STATUS_HANDSHAKING && peer->get_status() != PacketPeerDTLS::STATUS_CONNECTED;
	}, 15000));
	EXPECT_EQ(got, "hello\n");
	// The first hello came without a cookie: that peer ended, silently, after the
	// challenge; the second hello made the peer that connected.
	ASSERT_GE(first_statuses.size(), 2u);
	EXPECT_EQ(first_statuses[0], PacketPeerDTLS::STATUS_ERROR);
	// The cookie challenge is a normal part of connecting and must not be reported. The message
	// after << is built only when the check fails, so last() is asked only when a report exists.
	EXPECT_EQ(capture.count(), 0u) << capture.last().condition;
	usleep(200000);
	// The peer cannot be null here, since the loop above answers true only after one was kept.
	// Closing it lets the openssl client end, and its exit code and output are then checked.
	peer->disconnect_from_peer();
	EXPECT_EQ(client.wait(5000), 0);
	EXPECT_EQ(client.output(), "world\n");
}
