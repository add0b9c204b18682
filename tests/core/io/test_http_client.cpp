/*
 * Drives the HTTP client against scripted byte streams and, for connecting, TLS and early endings,
 * against real loopback sockets. A scripted test hands the client a stream, sends a request, feeds
 * the response bytes and polls until the head is read; only then can the body be taken piece by
 * piece. The checks follow the client's status through that cycle, back to connected when a
 * response is complete or to an error when it is malformed. Host names go to a resolver made for
 * each test, which can hold its queries so that a test sees the client while it waits.
 */
#include "core/io/http_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "core/class_db.h"
#include "drivers/unix/net_socket_posix.h"
#include "tests/core/io/http_outside_support.h"
#include "tests/core/io/http_test_support.h"
#include "tests/test_utils.h"

namespace {

// Answers "good.host" with the loopback address, or holds every query until the gate
// opens; every other name fails.
class LoopbackIP : public IP {
	ZARVO_CLASS(LoopbackIP, IP);

public:
	// Atomic because the test changes it while a query is running on the resolver's own thread.
	std::atomic<bool> hold{ false };

	IP_Address _resolve_hostname(const String &p_hostname, Type p_type) override {
		(void)p_type;
		while (hold) {
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
		// An empty address stands for a failed lookup.
		return p_hostname == "good.host" ? IP_Address(String("127.0.0.1")) : IP_Address();
	}
	void get_local_interfaces(Map<String, Interface_Info> *r_interfaces) const override { (void)r_interfaces; }
};

class HTTPEnvironment : public ::testing::Environment {
public:
	void SetUp() override {
		HTTPClient::register_class_entry();
		ScriptedStream::register_class_entry();
		ScriptedTLSStream::register_class_entry();
		LoopbackIP::register_class_entry();
		StreamPeerTCP::register_class_entry();
		TCP_Server::register_class_entry();
		// The tests that connect need a real socket implementation; the scripted streams do
		// without one.
		NetSocketPosix::make_default();
	}
};

const ::testing::Environment *const http_environment = ::testing::AddGlobalTestEnvironment(new HTTPEnvironment);

// Every test has a resolver of its own (the client asks it for host names) and real
// sockets for the few that connect on the loopback.
class HTTPClientTest : public ::testing::Test {
protected:
	// Stays null when the set-up skips the test, which is why TearDown checks it.
	LoopbackIP *ip = nullptr;
	void SetUp() override {
		if (IP::get_singleton()) {
			GTEST_SKIP() << "a platform resolver is installed";
		}
		ip = new_object<LoopbackIP>();
	}
	void TearDown() override {
		if (ip) {
			// The gate opens before the resolver is freed. A query still looping on it would
			// otherwise never finish.
			ip->hold = false;
			free_object(ip);
		}
	}
};

// Whole request heads are compared byte for byte, so this line has to change together with the
// text the client sends.
const std::string USER_AGENT = "User-Agent: ZarvoEngine/3.4.beta.official (Server)\r\n";

// A client talking to a scripted server, as if connected to p_host:p_port.
struct Scripted {
	// Just one of the two streams below is created, depending on p_tls, and server() picks the
	// script of that one.
	Ref<HTTPClient> client;
	Ref<ScriptedStream> stream;
	Ref<ScriptedTLSStream> tls;

	explicit Scripted(const char *p_host = "example.com", int p_port = 80, bool p_tls = false) {
		client.create_new();
		if (p_tls) {
			// Has to come before connecting, since a TLS connection is refused while no backend is
			// installed.
			ScriptedTLSStream::install(true);
		}
		{
			// The address is not served; only the host, port and TLS flag are kept.
			ReportCapture quiet;
			client->connect_to_host(p_host, p_port, p_tls);
		}
		if (p_tls) {
			tls.create_new();
			// Replaces whatever connecting had begun and makes the client count as connected, so a
			// request can follow at once. After a TLS connect only a TLS stream is accepted here.
			client->set_connection(tls);
			ScriptedTLSStream::install(false);
		} else {
			stream.create_new();
			client->set_connection(stream);
		}
	}
	ByteScript &server() { return tls.is_valid() ? tls->script : stream->script; }

	// Polls until the response head is read, at most a bounded number of times.
	void read_head() {
		// The bound turns a head that never completes into a failed check instead of an endless
		// loop. It is large because a script may deliver a single byte per read.
		for (int i = 0; i < 100000 && client->get_status() == HTTPClient::STATUS_REQUESTING; i++) {
			client->poll();
		}
	}
	std::string body_chunk() {
		const PoolByteArray piece = client->read_response_body_chunk();
		PoolByteArray::Read r = piece.read();
		// Uses the array's size rather than a terminator, so 0 bytes in a body survive.
		return std::string(reinterpret_cast<const char *>(r.ptr()), size_t(piece.size()));
	}
	// Sends a GET and feeds p_response; returns after the head.
	void get(const std::string &p_response, HTTPClient::Method p_method = HTTPClient::METHOD_GET) {
		// A failed assertion here leaves only this helper; the calling test continues.
		ASSERT_EQ(client->request(p_method, "/", Vector<String>()), OK);
		server().feed(p_response);
		read_head();
	}
};

Vector<String> lines(std::initializer_list<const char *> p_lines) {
	Vector<String> v;
	for (const char *l : p_lines) {
		v.push_back(String(l));
	}
	return v;
}

// Whether a report's text holds p_text (the condition with its "Returned:" tail).
bool reported(const ReportCapture &p_capture, const std::string &p_text) {
	for (const ReportCapture::Report &r : p_capture.reports) {
		// A part of the text is enough, so callers can leave out the "Returned:" tail and its
		// value.
		if (r.condition.find(p_text) != std::string::npos) {
			return true;
		}
	}
	return false;
}

PoolByteArray bytes(const std::string &p_text) {
	PoolByteArray a;
	for (char c : p_text) {
		a.push_back(uint8_t(c));
	}
	return a;
}

} // namespace

// Compares complete requests. The caller's own headers come first, then the client's Host, length,
// agent and accept lines, each left out when the caller has already given it or it does not apply.
TEST_F(HTTPClientTest, RequestHeadIsBuiltInOrderAndSentInOneWrite) {
	struct Case {
		const char *name;
		const char *host;
		int port;
		bool tls;
		Vector<String> headers;
		std::string body; // sent with request_raw when raw is set
		bool raw;
		std::string expected;
	};
	// What follows Host, or the length line, in every case that does not set these headers itself.
	const std::string tail = USER_AGENT + "Accept: */*\r\n\r\n";
	// The port is named in Host unless it is the usual one for the scheme: 80 is left out without
	// TLS but written with it, where 443 is the silent one. Header names match in any case, but
	// only as a whole, so "X-Host" does not suppress Host. The length counts encoded bytes, which
	// makes the single accented letter 2.
	const Case cases[] = {
		{ "plain on 80", "example.com", 80, false, {}, "", false, "GET / HTTP/1.1\r\nHost: example.com\r\n" + tail },
		{ "plain on 8080", "example.com", 8080, false, {}, "", false,
				"GET / HTTP/1.1\r\nHost: example.com:8080\r\n" + tail },
		{ "TLS on 443", "example.com", 443, true, {}, "", false, "GET / HTTP/1.1\r\nHost: example.com\r\n" + tail },
		{ "TLS on 80", "example.com", 80, true, {}, "", false, "GET / HTTP/1.1\r\nHost: example.com:80\r\n" + tail },
		{ "lower-case host header replaces ours", "example.com", 80, false, lines({ "host: other" }), "", false,
				"GET / HTTP/1.1\r\nhost: other\r\n" + tail },
		{ "a name holding the word further in does not", "example.com", 80, false, lines({ "X-Host: other" }), "",
				false, "GET / HTTP/1.1\r\nX-Host: other\r\nHost: example.com\r\n" + tail },
		{ "caller agent and accept replace ours", "example.com", 80, false,
				lines({ "user-agent: me", "ACCEPT: text/plain" }), "", false,
				"GET / HTTP/1.1\r\nuser-agent: me\r\nACCEPT: text/plain\r\nHost: example.com\r\n\r\n" },
		{ "two-byte character counts two", "example.com", 80, false, {}, "\xc3\xa9", false,
				"GET / HTTP/1.1\r\nHost: example.com\r\nContent-Length: 2\r\n" + tail + "\xc3\xa9" },
		{ "empty raw body has no length", "example.com", 80, false, {}, "", true,
				"GET / HTTP/1.1\r\nHost: example.com\r\n" + tail },
		{ "raw body follows the head", "example.com", 80, false, {}, std::string("a\0b", 3), true,
				"GET / HTTP/1.1\r\nHost: example.com\r\nContent-Length: 3\r\n" + tail + std::string("a\0b", 3) },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Scripted s(c.host, c.port, c.tls);
		const std::string &body = c.body;
		Error err;
		if (c.raw) {
			err = s.client->request_raw(HTTPClient::METHOD_GET, "/", c.headers, bytes(body));
		} else {
			String text;
			// Reading stops at the first 0 byte, so a body that contains one can only be sent
			// through the raw call.
			text.parse_utf8(body.c_str());
			err = s.client->request(HTTPClient::METHOD_GET, "/", c.headers, text);
		}
		ASSERT_EQ(err, OK);
		// Head and body must leave together in a single write.
		ASSERT_EQ(s.server().writes.size(), 1u);
		EXPECT_EQ(s.server().writes[0], c.expected);
		EXPECT_EQ(s.client->get_status(), HTTPClient::STATUS_REQUESTING);
	}
}

// Checks the URL rule alone first, then that a refused request leaves the connection as it was.
TEST_F(HTTPClientTest, RequestRefusals) {
	struct Case {
		HTTPClient::Method method;
		const char *url;
		bool accepted;
	} cases[] = {
		{ HTTPClient::METHOD_GET, "/a", true },
		{ HTTPClient::METHOD_GET, "http://x/a", true },
		{ HTTPClient::METHOD_GET, "https://x/a", true },
		{ HTTPClient::METHOD_GET, "a/b", false },
		{ HTTPClient::METHOD_GET, "ftp://x/a", false },
		{ HTTPClient::METHOD_GET, "HTTP://x/a", false },
		{ HTTPClient::METHOD_GET, "*", false },
		{ HTTPClient::METHOD_OPTIONS, "*", true },
		{ HTTPClient::METHOD_OPTIONS, "x", false },
		{ HTTPClient::METHOD_CONNECT, "host:443", true },
		{ HTTPClient::METHOD_CONNECT, ":443", false },
		{ HTTPClient::METHOD_CONNECT, "host:", false },
		{ HTTPClient::METHOD_CONNECT, "host", false },
	};
	// Ordinary methods take a path starting with "/" or a full URL with a lower-case scheme.
	// OPTIONS also takes "*", and CONNECT needs a host and a port with a colon between them,
	// neither of them empty.
	for (const auto &c : cases) {
		SCOPED_TRACE(c.url);
		EXPECT_EQ(HTTPClient::_check_request_url(c.method, c.url), c.accepted);
	}

	Scripted s;
	ReportCapture capture;
	// The number names no request method, and it is refused before anything is built.
	EXPECT_EQ(s.client->request(HTTPClient::Method(9), "/", Vector<String>()), ERR_INVALID_PARAMETER);
	EXPECT_EQ(s.client->request(HTTPClient::METHOD_GET, "a", Vector<String>()), ERR_INVALID_PARAMETER);
	EXPECT_TRUE(reported(capture, "!_check_request_url(p_method, p_url)"));
	// Line breaks in the URL or a header line would let the caller's text add header
	// lines, or a second request, of its own.
	EXPECT_EQ(s.client->request(HTTPClient::METHOD_GET, "/a\r\nX-Evil: 1", Vector<String>()), ERR_INVALID_PARAMETER);
	EXPECT_EQ(s.client->request(HTTPClient::METHOD_GET, "/", lines({ "X-A: 1\nX-Evil: 1" })), ERR_INVALID_PARAMETER);
	EXPECT_EQ(s.client->request(HTTPClient::METHOD_GET, "/", lines({ "X-A: \x01" })), ERR_INVALID_PARAMETER);
	// None of the refusals above sent a byte, and the client is still ready for a proper request.
	EXPECT_TRUE(s.server().writes.empty());
	EXPECT_EQ(s.client->get_status(), HTTPClient::STATUS_CONNECTED);

	Ref<HTTPClient> idle;
	// Never connected, so both sending and polling must fail.
	idle.create_new();
	EXPECT_EQ(idle->request(HTTPClient::METHOD_GET, "/", Vector<String>()), ERR_INVALID_PARAMETER);
	EXPECT_TRUE(reported(capture, "status != STATUS_CONNECTED"));
	EXPECT_EQ(idle->poll(), ERR_UNCONFIGURED);
}

// The head alone settles whether a body follows and how its end is found: by length, by chunks or
// by the closing of the connection.
TEST_F(HTTPClientTest, ResponseHeadDecidesTheBody) {
	struct Case {
		const char *name;
		std::string response;
		HTTPClient::Method method;
		HTTPClient::Status status;
		int code;
		bool chunked;
		int body_length;
	};
	// A body length of -1 means that none is known, as for chunked bodies and those that run until
	// the close. Answers 101, 204 and 304 go straight back to connected, while a HEAD answer still
	// enters the body state with length 0. Heads that cannot be used leave response code 0 and a
	// connection error.
	const Case cases[] = {
		{ "CRLF head with length", "HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\n", HTTPClient::METHOD_GET,
				HTTPClient::STATUS_BODY, 404, false, 3 },
		{ "bare LF head", "HTTP/1.1 201 Created\nContent-Length: 0\n\n", HTTPClient::METHOD_GET,
				HTTPClient::STATUS_BODY, 201, false, 0 },
		{ "no status line reads as 200", "Content-Length: 1\r\n\r\n", HTTPClient::METHOD_GET, HTTPClient::STATUS_BODY,
				200, false, 1 },
		{ "chunked in any case", "HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n", HTTPClient::METHOD_GET,
				HTTPClient::STATUS_BODY, 200, true, -1 },
		{ "header name in upper case", "HTTP/1.1 200 OK\r\nTRANSFER-ENCODING: chunked\r\n\r\n",
				HTTPClient::METHOD_GET, HTTPClient::STATUS_BODY, 200, true, -1 },
		{ "no length, connection close: until close", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n",
				HTTPClient::METHOD_GET, HTTPClient::STATUS_BODY, 200, false, -1 },
		{ "no length, keep-alive: still until close", "HTTP/1.1 200 OK\r\n\r\n", HTTPClient::METHOD_GET,
				HTTPClient::STATUS_BODY, 200, false, -1 },
		{ "204 has no body", "HTTP/1.1 204 No Content\r\n\r\n", HTTPClient::METHOD_GET, HTTPClient::STATUS_CONNECTED,
				204, false, -1 },
		{ "304 has no body", "HTTP/1.1 304 Not Modified\r\n\r\n", HTTPClient::METHOD_GET,
				HTTPClient::STATUS_CONNECTED, 304, false, -1 },
		{ "HEAD with a length", "HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n", HTTPClient::METHOD_HEAD,
				HTTPClient::STATUS_BODY, 200, false, 0 },
		{ "HEAD naming chunked coding", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n",
				HTTPClient::METHOD_HEAD, HTTPClient::STATUS_BODY, 200, false, 0 },
		{ "negative length", "HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n", HTTPClient::METHOD_GET,
				HTTPClient::STATUS_CONNECTION_ERROR, 0, false, -1 },
		{ "garbage length", "HTTP/1.1 200 OK\r\nContent-Length: 12abc\r\n\r\n", HTTPClient::METHOD_GET,
				HTTPClient::STATUS_CONNECTION_ERROR, 0, false, -1 },
		{ "length beyond 32 bits", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\n", HTTPClient::METHOD_GET,
				HTTPClient::STATUS_CONNECTION_ERROR, 0, false, -1 },
		{ "head over 64 KiB", "HTTP/1.1 200 OK\r\nX: " + std::string(70000, 'a') + "\r\n\r\n",
				HTTPClient::METHOD_GET, HTTPClient::STATUS_CONNECTION_ERROR, 0, false, -1 },
		// Interim heads are passed over for the final one; 101 is final.
		{ "100 Continue, then the answer", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n",
				HTTPClient::METHOD_GET, HTTPClient::STATUS_BODY, 200, false, 2 },
		{ "two interim heads", "HTTP/1.1 102 Processing\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\n"
							   "HTTP/1.1 404 Not Found\r\nContent-Length: 1\r\n\r\n",
				HTTPClient::METHOD_GET, HTTPClient::STATUS_BODY, 404, false, 1 },
		{ "101 Switching Protocols", "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n\r\n",
				HTTPClient::METHOD_GET, HTTPClient::STATUS_CONNECTED, 101, false, -1 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Scripted s;
		ReportCapture quiet;
		// The whole response is fed at once, so reading past the head of an interim answer finds
		// the next head waiting.
		s.get(c.response, c.method);
		EXPECT_EQ(s.client->get_status(), c.status);
		EXPECT_EQ(s.client->get_response_code(), c.code);
		// After an error the other values carry no meaning, so they are left unchecked.
		if (c.status != HTTPClient::STATUS_CONNECTION_ERROR) {
			EXPECT_EQ(s.client->is_response_chunked(), c.chunked);
			EXPECT_EQ(s.client->get_response_body_length(), c.body_length);
		}
		// Picks out the case with two interim heads: the Link line of the 103 answer must be gone
		// and only Content-Length left.
		if (c.code == 404 && c.body_length == 1) {
			List<String> headers;
			s.client->get_response_headers(&headers);
			EXPECT_EQ(headers.size(), 1) << "the interim heads' lines are not kept";
		}
	}
}

TEST_F(HTTPClientTest, HeaderListAndDictionaryAreHandedOverOnce) {
	Scripted s;
	s.get("HTTP/1.1 200 OK\r\nX-A: 1\r\n  Set: one \r\nnocolon\r\nSet: two\r\nContent-Length: 0\r\n\r\n");
	ASSERT_TRUE(s.client->has_response());
	// A second client with the same response, because the headers can be fetched only once, in one
	// form or the other.
	Scripted t;
	t.get("HTTP/1.1 200 OK\r\nX-A: 1\r\n  Set: one \r\nnocolon\r\nSet: two\r\nContent-Length: 0\r\n\r\n");

	List<String> headers;
	ASSERT_EQ(s.client->get_response_headers(&headers), OK);
	std::vector<std::string> got;
	for (const List<String>::Element *E = headers.front(); E; E = E->next()) {
		got.push_back(E->get().utf8().get_data());
	}
	// Surrounding spaces are trimmed, and the list keeps order, repeated names and even the line
	// without a colon.
	EXPECT_EQ(got, (std::vector<std::string>{ "X-A: 1", "Set: one", "nocolon", "Set: two", "Content-Length: 0" }));
	EXPECT_FALSE(s.client->has_response());
	// Once the list has been handed over, the dictionary form finds nothing left.
	EXPECT_EQ(s.client->get_response_headers_as_dictionary().size(), 0);

	const Dictionary d = t.client->get_response_headers_as_dictionary();
	// Five lines become three keys: the one without a colon is dropped and the two "Set" lines
	// share a key. The later value wins but keeps the place of the first, as the key at index 1
	// shows.
	EXPECT_EQ(d.size(), 3);
	EXPECT_EQ(String(d.get("Set")), "two");
	EXPECT_EQ(String(d.keys()[1]), "Set");
	EXPECT_FALSE(t.client->has_response());
}

TEST_F(HTTPClientTest, ChunkedBodyReturnsWholeChunksThenEndsAtTheEmptyTrailer) {
	Scripted s;
	// Sizes are hexadecimal, so "A" announces the ten digits.
	s.get("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\nA\r\n0123456789\r\n0\r\nX-T: 1\r\n\r\n");
	ASSERT_EQ(s.client->get_status(), HTTPClient::STATUS_BODY);
	EXPECT_EQ(s.body_chunk(), "hello");
	EXPECT_EQ(s.body_chunk(), "0123456789");
	EXPECT_EQ(s.body_chunk(), ""); // the zero chunk's size line
	// The zero size does not finish the body. The trailer has to be read first, or its bytes would
	// be taken for the next response.
	EXPECT_EQ(s.client->get_status(), HTTPClient::STATUS_BODY);
	EXPECT_EQ(s.body_chunk(), ""); // trailer line, then the empty line
	EXPECT_EQ(s.client->get_status(), HTTPClient::STATUS_CONNECTED);

	// The same body one byte per read: nothing is returned before a chunk is whole.
	Scripted slow;
	slow.server().chunk = 1;
	slow.get("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
	slow.server().feed("5\r\nhel");
	std::string all;
	// Twenty calls are more than the 6 bytes fed so far need. Two letters of the chunk are still
	// missing, so each call must come back empty.
	for (int i = 0; i < 20; i++) {
		const std::string piece = slow.body_chunk();
		EXPECT_TRUE(piece.empty() || piece == "hello");
		all += piece;
	}
	EXPECT_EQ(all, "");
	slow.server().feed("lo\r\n0\r\n\r\n");
	for (int i = 0; i < 20 && slow.client->get_status() == HTTPClient::STATUS_BODY; i++) {
		all += slow.body_chunk();
	}
	EXPECT_EQ(all, "hello");
	EXPECT_EQ(slow.client->get_status(), HTTPClient::STATUS_CONNECTED);
}

// A body given up part way (the owner closes, as a cancelled download does) leaves
// bytes of a size line, a chunk or a trailer half read; the next chunked response on the
// client must be read from its own first byte.
TEST_F(HTTPClientTest, AChunkedBodyAfterOneClosedPartWayReadsWhole) {
	// Each cut stops in a different reading state: a size line without its line end, 3 of 16 chunk
	// bytes, and a trailer line just begun.
	const struct {
		const char *name;
		const char *cut;
	} cases[] = {
		{ "inside a size line", "1" },
		{ "inside a chunk", "10\r\nabc" },
		{ "inside the trailer", "0\r\nX-T" },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		Scripted s;
		s.get(std::string("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n") + c.cut);
		for (int i = 0; i < 3; i++) {
			EXPECT_EQ(s.body_chunk(), "");
		}
		// Makes sure the client has taken in every byte, so that anything left over is in its own
		// buffers and not in the script.
		ASSERT_TRUE(s.server().incoming.empty());
		s.client->close();

		// A new stream, as after a reconnect. If the "1" of the first case were kept, the "5"
		// below would read as "15", a chunk of 21 bytes, and "hello" would never be returned.
		s.stream.create_new();
		s.client->set_connection(s.stream);
		ReportCapture capture;
		s.get("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n");
		EXPECT_EQ(s.body_chunk(), "hello");
		EXPECT_EQ(s.body_chunk(), "");
		EXPECT_EQ(s.body_chunk(), "");
		EXPECT_EQ(s.client->get_status(), HTTPClient::STATUS_CONNECTED);
		EXPECT_TRUE(capture.reports.empty());
	}
}

// A loopback server gives each answer and ends the connection; the body is read until
// the reader stops, waiting on the socket or not. Only the end of a whole body may leave
// the client connected or, for a body that runs until close, disconnected.
TEST_F(HTTPClientTest, AnAnswerEndedEarlyLeavesAConnectionError) {
	for (const EndedAnswer &a : ended_answers()) {
		// Each answer runs in both modes and must give the same pieces, final status and reports.
		for (bool blocking : { false, true }) {
			SCOPED_TRACE(std::string(a.name) + (blocking ? ", blocking" : ""));
			RogueServer rogue({ { a.bytes, false, false, a.reset } });
			ASSERT_NE(rogue.port, 0);
			Ref<HTTPClient> client;
			client.create_new();
			client->set_blocking_mode(blocking);
			ASSERT_EQ(client->connect_to_host("127.0.0.1", rogue.port), OK);
			ASSERT_TRUE(http_test::poll_while(client, HTTPClient::STATUS_CONNECTING));
			// Starts after the connection is made, so only reports from the request and the
			// reading are counted.
			ReportCapture capture;
			EXPECT_EQ(http_test::fetch(client, HTTPClient::METHOD_GET, "/"), a.pieces);
			EXPECT_EQ(client->get_status(), a.end);
			EXPECT_EQ(capture.reports.size(), a.report ? 1u : 0u);
			for (const ReportCapture::Report &r : capture.reports) {
				EXPECT_TRUE(a.report && r.condition.find(a.report) != std::string::npos) << r.condition;
			}
		}
	}
}

TEST_F(HTTPClientTest, MalformedChunksEndInConnectionError) {
	struct Case {
		const char *name;
		std::string body;
		const char *message; // null: accepted
	} cases[] = {
		{ "upper-case hex", "aB\r\n", nullptr },
		{ "largest chunk", "1000000\r\n", nullptr },
		{ "extension", "5;x=1\r\nhello\r\n", "HTTP Chunk len not in hex!!" },
		{ "one byte too big", "1000001\r\n", "HTTP Chunk too big!! >16mb" },
		{ "long size line", std::string(31, '0') + "1\r\n", "HTTP Invalid chunk hex len" },
		{ "bad terminator", "3\r\nabcXY", "HTTP Invalid chunk terminator (not \\r\\n)" },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		Scripted s;
		s.get("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + c.body);
		ReportCapture capture;
		// Three calls are enough to take in the size line, the data and its terminator; the loop
		// stops as soon as an error ends the body.
		for (int i = 0; i < 3 && s.client->get_status() == HTTPClient::STATUS_BODY; i++) {
			s.body_chunk();
		}
		if (c.message) {
			EXPECT_EQ(s.client->get_status(), HTTPClient::STATUS_CONNECTION_ERROR);
			// One report only: the error state stops further reading of the same bad bytes.
			ASSERT_EQ(capture.reports.size(), 1u);
			EXPECT_EQ(capture.reports[0].condition, c.message);
			// The connection is left open for the owner to close.
			EXPECT_TRUE(s.client->get_connection().is_valid());
		} else {
			// The accepted sizes have no data behind them yet, so the client keeps waiting in the
			// body state.
			EXPECT_EQ(s.client->get_status(), HTTPClient::STATUS_BODY);
			EXPECT_TRUE(capture.reports.empty());
		}
	}
}

TEST_F(HTTPClientTest, LengthAndUntilCloseBodies) {
	Scripted s;
	const std::string body(100000, 'x');
	// The next response is fed together with the body, to show that reading stops exactly at the
	// announced length.
	s.get("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + body + "HTTP/1.1 204 No Content\r\n\r\n");
	std::string got = s.body_chunk();
	// One call returns at most the read chunk size, 65536 bytes by default; the second brings the
	// remaining 34464.
	EXPECT_EQ(got.size(), 65536u);
	EXPECT_EQ(s.client->get_status(), HTTPClient::STATUS_BODY);
	got += s.body_chunk();
	EXPECT_EQ(got, body);
	EXPECT_EQ(s.client->get_status(), HTTPClient::STATUS_CONNECTED);
	// The next response on the connection starts right after the body.
	s.get("");
	// The empty feed above added nothing. This head had been waiting in the script since the first
	// response.
	EXPECT_EQ(s.client->get_response_code(), 204);

	// No length on a kept-alive connection: the body runs until the server closes.
	Scripted c;
	c.get("HTTP/1.1 200 OK\r\n\r\nuntil the end");
	EXPECT_EQ(c.body_chunk(), "until the end");
	// Without a length the client cannot know the body is complete until the stream ends.
	EXPECT_EQ(c.client->get_status(), HTTPClient::STATUS_BODY);
	c.server().eof = true;
	EXPECT_EQ(c.body_chunk(), "");
	EXPECT_EQ(c.client->get_status(), HTTPClient::STATUS_DISCONNECTED);

	// A HEAD response announces a length but has no body.
	Scripted h;
	h.get("HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n", HTTPClient::METHOD_HEAD);
	EXPECT_EQ(h.client->get_response_body_length(), 0);
	// One empty read is still needed to leave the body state, even with nothing to read.
	EXPECT_EQ(h.body_chunk(), "");
	EXPECT_EQ(h.client->get_status(), HTTPClient::STATUS_CONNECTED);

	// The same for a HEAD response that names chunked coding; the next response follows.
	Scripted hc;
	hc.get("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nHTTP/1.1 204 No Content\r\n\r\n",
			HTTPClient::METHOD_HEAD);
	EXPECT_EQ(hc.body_chunk(), "");
	EXPECT_EQ(hc.client->get_status(), HTTPClient::STATUS_CONNECTED);
	// The 204 must be read as a head. Had the client expected chunks after the HEAD answer, it
	// would have used these bytes up as a size line.
	hc.get("");
	EXPECT_EQ(hc.client->get_response_code(), 204);

	ReportCapture capture;
	// The body ended earlier, so another read is an error that is reported and returns nothing.
	EXPECT_EQ(h.body_chunk(), "");
	EXPECT_TRUE(reported(capture, "status != STATUS_BODY"));
}

TEST_F(HTTPClientTest, BlockingModeWaitsForWholePieces) {
	Scripted s;
	s.client->set_blocking_mode(true);
	s.server().chunk = 3;
	// Sent directly instead of through the helper, whose polling loop would hide a poll that
	// returned before the head was whole.
	ASSERT_EQ(s.client->request(HTTPClient::METHOD_GET, "/", Vector<String>()), OK);
	s.server().feed("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n8\r\n12345678\r\n0\r\n\r\n");
	// One poll reads the whole head, one call a whole chunk.
	EXPECT_EQ(s.client->poll(), OK);
	EXPECT_EQ(s.client->get_status(), HTTPClient::STATUS_BODY);
	EXPECT_EQ(s.body_chunk(), "12345678");

	Scripted c;
	c.client->set_blocking_mode(true);
	c.server().chunk = 2;
	// Already set before the bytes are fed. The script hands out what it holds first and ends only
	// after that.
	c.server().eof = true;
	c.get("HTTP/1.0 200 OK\r\n\r\nabcde");
	// The end of the stream ends the piece with the bytes that came before it.
	EXPECT_EQ(c.body_chunk(), "abcde");
	// The same call that returns the bytes also notices the end, while the non-blocking case above
	// needed a further read.
	EXPECT_EQ(c.client->get_status(), HTTPClient::STATUS_DISCONNECTED);
}

TEST_F(HTTPClientTest, ConnectToHostPrefixesAndHostLength) {
	// Holds every lookup, so that clients given a name stay visibly in the resolving state.
	ip->hold = true;
	struct Case {
		const char *host;
		int port;
		Error result;
		HTTPClient::Status status;
	} cases[] = {
		{ "http://abc", -1, ERR_INVALID_PARAMETER, HTTPClient::STATUS_DISCONNECTED },
		{ "http://abcd", -1, OK, HTTPClient::STATUS_RESOLVING },
		{ "HTTP://good.host", 8080, OK, HTTPClient::STATUS_RESOLVING },
		{ "127.0.0.1", -1, OK, HTTPClient::STATUS_CONNECTING },
		{ "bad\r\nhost", -1, ERR_INVALID_PARAMETER, HTTPClient::STATUS_DISCONNECTED },
		{ "https://good.host", -1, ERR_UNAVAILABLE, HTTPClient::STATUS_CANT_CONNECT },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.host);
		Ref<HTTPClient> client;
		client.create_new();
		ReportCapture quiet;
		EXPECT_EQ(client->connect_to_host(c.host, c.port), c.result);
		EXPECT_EQ(client->get_status(), c.status);
	}

	// The prefix is cut, the rest keeps its case; the Host line shows what is left.
	{
		Ref<HTTPClient> client;
		client.create_new();
		ASSERT_EQ(client->connect_to_host("HTTP://Good.Host", 8080), OK);
		Ref<ScriptedStream> stream;
		stream.create_new();
		client->set_connection(stream);
		ASSERT_EQ(client->request(HTTPClient::METHOD_GET, "/", Vector<String>()), OK);
		// The 38 characters are 16 for the request line and 22 for the Host line, line ends
		// included.
		EXPECT_EQ(stream->script.writes[0].substr(0, 38), "GET / HTTP/1.1\r\nHost: Good.Host:8080\r\n");
	}

	// A client destroyed while its query waits gives the resolver slot back.
	IP::ResolverID id;
	{
		Ref<HTTPClient> client;
		client.create_new();
		ASSERT_EQ(client->connect_to_host("good.host"), OK);
		id = IP::ResolverID(0);
		// Looks for the slot in use. The clients of the loop above are gone and have returned
		// theirs, so it belongs to this one.
		while (id < IP::RESOLVER_MAX_QUERIES && ip->get_resolve_item_status(id) == IP::RESOLVER_STATUS_NONE) {
			id++;
		}
		ASSERT_LT(id, IP::RESOLVER_MAX_QUERIES);
	}
	{
		ReportCapture quiet;
		EXPECT_EQ(ip->get_resolve_item_status(id), IP::RESOLVER_STATUS_NONE);
	}

	// Resolution failures repeat until the owner reconnects.
	ip->hold = false;
	{
		Ref<HTTPClient> client;
		client.create_new();
		ASSERT_EQ(client->connect_to_host("unknown.host"), OK);
		Error err = OK;
		// Leaves the resolver's thread about two seconds to answer, and stops as soon as the state
		// changes.
		for (int i = 0; i < 2000 && client->get_status() == HTTPClient::STATUS_RESOLVING; i++) {
			err = client->poll();
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
		EXPECT_EQ(err, ERR_CANT_RESOLVE);
		EXPECT_EQ(client->get_status(), HTTPClient::STATUS_CANT_RESOLVE);
		EXPECT_EQ(client->poll(), ERR_CANT_RESOLVE);
		EXPECT_EQ(client->poll(), ERR_CANT_RESOLVE);
	}
}

// The client makes its TLS stream itself while being polled, so the outcome wanted is placed in
// static fields beforehand and what it passed on is read from others afterwards.
TEST_F(HTTPClientTest, TLSHandshakeThroughTheBackend) {
	struct Case {
		const char *name;
		StreamPeerSSL::Status handshake;
		Error connect_result;
		HTTPClient::Status status;
		Error result;
	} cases[] = {
		{ "handshake done", StreamPeerSSL::STATUS_CONNECTED, OK, HTTPClient::STATUS_CONNECTED, OK },
		{ "still shaking hands", StreamPeerSSL::STATUS_HANDSHAKING, OK, HTTPClient::STATUS_CONNECTING, OK },
		{ "name mismatch", StreamPeerSSL::STATUS_ERROR_HOSTNAME_MISMATCH, OK, HTTPClient::STATUS_SSL_HANDSHAKE_ERROR,
				ERR_CANT_CONNECT },
		{ "connect refused", StreamPeerSSL::STATUS_CONNECTED, FAILED, HTTPClient::STATUS_SSL_HANDSHAKE_ERROR,
				ERR_CANT_CONNECT },
	};
	// A loopback listener stands in for the server; the TLS layer is scripted.
	Ref<TCP_Server> server;
	server.create_new();
	uint16_t port = 0;
	// Takes the first free port from 42100 to 42199. Listening happens in the loop condition, so
	// the body stays empty.
	for (port = 42100; port < 42200 && server->listen(port, IP_Address(String("127.0.0.1"))) != OK; port++) {
	}
	if (!server->is_listening()) {
		GTEST_SKIP() << "no loopback port free";
	}
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		ScriptedTLSStream::install(true);
		ScriptedTLSStream::next_status = c.handshake;
		ScriptedTLSStream::next_connect_result = c.connect_result;
		Ref<HTTPClient> client;
		client.create_new();
		ASSERT_EQ(client->connect_to_host("https://127.0.0.1", port), OK);
		Error err = OK;
		for (int i = 0; i < 2000 && client->get_status() == HTTPClient::STATUS_CONNECTING; i++) {
			err = client->poll();
			// Stops at the poll that created the TLS stream. The unfinished handshake would
			// otherwise keep the loop going through all its rounds, and err has to be the result
			// of this very poll.
			if (ScriptedTLSStream::last_made) {
				break;
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
		ASSERT_NE(ScriptedTLSStream::last_made, nullptr);
		// Certificate checking must be on although the test never asked for it, and the host name
		// reaches the TLS layer without its scheme.
		EXPECT_TRUE(ScriptedTLSStream::last_validate);
		EXPECT_EQ(ScriptedTLSStream::last_host, "127.0.0.1");
		EXPECT_EQ(client->get_status(), c.status);
		EXPECT_EQ(err, c.result);
		// The fields are static, so a value left here would end the next case's loop before its
		// own stream was made.
		ScriptedTLSStream::last_made = nullptr;
		ScriptedTLSStream::last_host = String();
		ScriptedTLSStream::install(false);
		// Empties the listener's queue, so that connections of this case do not pile up for the
		// following ones.
		for (Ref<StreamPeerTCP> accepted = server->take_connection(); accepted.is_valid();
				accepted = server->take_connection()) {
		}
	}
	server->stop();
}

TEST_F(HTTPClientTest, SetConnectionAndPollTestTheGivenStream) {
	Ref<HTTPClient> client;
	client.create_new();
	ReportCapture capture;
	client->set_connection(Ref<StreamPeer>());
	EXPECT_TRUE(reported(capture, "p_connection.is_null()"));

	Ref<ScriptedStream> stream;
	stream.create_new();
	client->set_connection(stream);
	EXPECT_EQ(client->get_status(), HTTPClient::STATUS_CONNECTED);
	// A handed-over stream keeps the client connected, though its own TCP peer is closed.
	EXPECT_EQ(client->poll(), OK);
	EXPECT_EQ(client->get_status(), HTTPClient::STATUS_CONNECTED);

	// A handed-over TCP peer that is not connected is a broken connection.
	Ref<StreamPeerTCP> tcp;
	tcp.create_new();
	client->set_connection(tcp);
	// This peer was never connected. Unlike the scripted stream, a TCP peer has a connection state
	// that the poll can test.
	EXPECT_EQ(client->poll(), ERR_CONNECTION_ERROR);
	EXPECT_EQ(client->get_status(), HTTPClient::STATUS_CONNECTION_ERROR);

	// After a TLS connect, only a TLS stream is taken.
	ScriptedTLSStream::install(true);
	{
		ReportCapture quiet;
		// Whether the address answers does not matter; the call is there to make the client expect
		// TLS.
		client->connect_to_host("https://127.0.0.1", 1);
	}
	ScriptedTLSStream::install(false);
	client->set_connection(stream);
	EXPECT_TRUE(reported(capture, "Object::cast_to<StreamPeerSSL>(p_connection.ptr())"));
	// The plain stream was refused, and the client must not have adopted it all the same.
	EXPECT_NE(client->get_connection(), Ref<StreamPeer>(stream));
}

TEST_F(HTTPClientTest, ReadChunkSizeBoundsAndQueryString) {
	Ref<HTTPClient> client;
	client.create_new();
	ReportCapture capture;
	const struct {
		int size;
		int kept;
	} sizes[] = { { 255, 65536 }, { 256, 256 }, { 16777217, 256 }, { 16777216, 16777216 }, { -1, 16777216 } };
	// The order of the rows matters, because a refused size keeps the one before it: 255 leaves
	// the default 65536, and 16777217 leaves the 256 just set. Both bounds, 256 and 16777216, are
	// themselves allowed.
	for (const auto &s : sizes) {
		client->set_read_chunk_size(s.size);
		EXPECT_EQ(client->get_read_chunk_size(), s.kept) << s.size;
	}
	EXPECT_TRUE(reported(capture, "p_size < 256 || p_size > (1 << 24)"));

	Dictionary d;
	d["a b"] = 1;
	Array list;
	list.push_back("x");
	list.push_back("y");
	// An array repeats its key once per element, and the null value below gives the key alone,
	// without "=".
	d["list"] = list;
	d["flag"] = Variant();
	d[String::utf8("\xc3\xa9&=")] = "v/w";
	// Keys and values are encoded separately as UTF-8 bytes, so an "&" or "=" inside a key cannot
	// be taken for a separator.
	EXPECT_EQ(client->query_string_from_dict(d), "a%20b=1&list=x&list=y&flag&%C3%A9%26%3D=v%2Fw");
	EXPECT_EQ(client->query_string_from_dict(Dictionary()), "");
}
