// The HTTP client against servers that are not the engine's: python3's http.server, a
// python3 socket server that records each request byte for byte and answers with
// crafted replies, and curl as the judge of what a body should be. Loopback only.

#include "core/io/http_client.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "core/class_db.h"
#include "core/io/stream_peer_ssl.h"
#include "drivers/unix/net_socket_posix.h"
#include "tests/core/io/http_outside_support.h"
#include "tests/core/io/python_server.h"
#include "tests/core/python_runner.h"
#include "tests/test_utils.h"

namespace {

using namespace http_test;

// Registers the engine classes and makes the POSIX socket the default once per run, since gtest
// calls an environment's SetUp before the first test and not before each one.
class HTTPOutsideEnvironment : public ::testing::Environment {
public:
	void SetUp() override {
		HTTPClient::register_class_entry();
		StreamPeerTCP::register_class_entry();
		LocalNamesIP::register_class_entry();
		NetSocketPosix::make_default();
	}
};

// This initialiser runs before main, so the environment is in place by the time the tests start.
// gtest takes ownership of the object and deletes it; it must come from new and must not be
// deleted here.
const ::testing::Environment *const http_outside_environment =
		::testing::AddGlobalTestEnvironment(new HTTPOutsideEnvironment);

// Polls until the client leaves CONNECTING. A failed attempt leaves that state too, so the result
// also demands CONNECTED.
bool connect(const Ref<HTTPClient> &p_client, int p_port) {
	if (p_client->connect_to_host("127.0.0.1", p_port) != OK) {
		return false;
	}
	return poll_while(p_client, HTTPClient::STATUS_CONNECTING) &&
			p_client->get_status() == HTTPClient::STATUS_CONNECTED;
}

// A file that can't be opened gives an empty string, not an error, so a comparison with the result
// needs a size check beside it.
std::string read_file(const std::string &p_path) {
	std::ifstream in(p_path, std::ios::binary);
	return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// http.server on HTTP/1.1 (so connections stay open), serving p_dir; POST echoes the body.
const char *const FILE_SERVER = R"PY(
import http.server, sys, os
os.chdir(sys.argv[1])
class Handler(http.server.SimpleHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def log_message(self, *args):
        pass
    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        self.send_response(201)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1])
server.serve_forever()
)PY";

// Takes one connection, reads one request (its head and a Content-Length body), prints
// the request in hex, then sends the reply file in the given pieces with a pause between
// them and closes.
const char *const CRAFTED_SERVER = R"PY(
import socket, sys, time
reply = open(sys.argv[1], "rb").read()
cuts = [int(c) for c in sys.argv[2].split(",") if c] if len(sys.argv) > 2 else []
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen(1)
print(s.getsockname()[1])
c, _ = s.accept()
c.settimeout(10)
data = b""
while b"\r\n\r\n" not in data:
    more = c.recv(65536)
    if not more:
        break
    data += more
head, _, rest = data.partition(b"\r\n\r\n")
length = 0
for line in head.split(b"\r\n")[1:]:
    name, _, value = line.partition(b":")
    if name.strip().lower() == b"content-length":
        length = int(value.strip())
while len(rest) < length:
    rest += c.recv(65536)
start = 0
for cut in cuts + [len(reply)]:
    c.sendall(reply[start:cut])
    start = cut
    time.sleep(0.05)
c.close()
print((head + b"\r\n\r\n" + rest).hex())
)PY";

// Turns two digits into one byte: "504f" gives "PO". The bound i + 1 drops a lone last character,
// such as the newline after the printed hex; a pair such as "zz" makes stoi throw.
std::string from_hex(const std::string &p_hex) {
	std::string out;
	for (size_t i = 0; i + 1 < p_hex.size(); i += 2) {
		out += char(std::stoi(p_hex.substr(i, 2), nullptr, 16));
	}
	return out;
}

class HTTPOutsideTest : public ::testing::Test {
protected:
	// A skip raised in SetUp also keeps the test body from running, so the tests need no check of
	// their own.
	void SetUp() override {
		if (!python_available()) {
			GTEST_SKIP() << "python3 is not installed";
		}
	}
};

} // namespace

TEST_F(HTTPOutsideTest, KeepAliveRequestsAgainstHttpServerMatchCurl) {
	// The process id keeps the directories of runs at the same time apart.
	const std::string dir = testing::TempDir() + "/zarvo_http_" + std::to_string(getpid());
	ASSERT_EQ(system(("mkdir -p " + dir).c_str()), 0);
	std::string big(1 << 20, '\0');
	// A fixed seed gives the same megabyte on each run. The multiplication wraps modulo 2^32, and
	// the top byte is taken because the low bits of such a generator repeat quickly. The first x
	// is 3554416254, which gives the byte 0xD3.
	uint32_t x = 12345;
	for (char &c : big) {
		x = x * 1103515245u + 12345u;
		c = char(x >> 24);
	}
	// The unnamed stream is destroyed at the end of the statement, which flushes and closes the
	// file before the server can read it.
	std::ofstream(dir + "/big.bin", std::ios::binary) << big;
	std::ofstream(dir + "/small.txt", std::ios::binary) << "small body\n";

	PythonServer server;
	ASSERT_TRUE(server.start(FILE_SERVER, { dir }));
	Ref<HTTPClient> client;
	client.create_new();
	ASSERT_TRUE(connect(client, server.port));

	const std::string body = fetch(client, HTTPClient::METHOD_GET, "/big.bin");
	EXPECT_EQ(client->get_response_code(), 200);
	EXPECT_EQ(client->get_status(), HTTPClient::STATUS_CONNECTED);
	const std::string curl_out = dir + "/curl.bin";
	// The client still holds its connection open here, so curl gets its answer only because the
	// server gives each connection a thread. On a timeout curl exits with a nonzero code, which
	// the assertion below catches.
	const std::string command = "curl -s --max-time 20 -o " + curl_out + " http://127.0.0.1:" +
			std::to_string(server.port) + "/big.bin";
	ASSERT_EQ(system(command.c_str()), 0);
	// Compared inside EXPECT_TRUE so that a mismatch doesn't print a megabyte of binary.
	EXPECT_TRUE(body == read_file(curl_out));
	EXPECT_EQ(body.size(), big.size());

	// The same connection carries the next requests.
	EXPECT_EQ(fetch(client, HTTPClient::METHOD_HEAD, "/small.txt"), "");
	// The reply to HEAD announces 11 bytes but sends none. A client that waited for them would
	// stall or take the next reply for this body.
	EXPECT_EQ(client->get_response_code(), 200);
	EXPECT_EQ(client->get_status(), HTTPClient::STATUS_CONNECTED);
	// Four characters but five bytes in UTF-8. The length sent must count bytes: with 4, the echo
	// would lose its "t".
	EXPECT_EQ(fetch(client, HTTPClient::METHOD_POST, "/echo", String::utf8("p\xc3\xa9st")), "p\xc3\xa9st");
	EXPECT_EQ(client->get_response_code(), 201);
	EXPECT_EQ(fetch(client, HTTPClient::METHOD_GET, "/small.txt"), "small body\n");
	// An error page is a reply like the others: once its body is read, the client is CONNECTED and
	// not in an error state.
	fetch(client, HTTPClient::METHOD_GET, "/none");
	EXPECT_EQ(client->get_response_code(), 404);
	EXPECT_EQ(client->get_status(), HTTPClient::STATUS_CONNECTED);
	client->close();
	ASSERT_EQ(system(("rm -rf " + dir).c_str()), 0);
}

TEST_F(HTTPOutsideTest, CraftedRepliesAndTheRequestOnTheWire) {
	// One crafted reply and what the client must make of it. In the first case the cuts 50 and 52
	// fall after "3\r\n" and after "ab", so a chunk arrives in two parts. In the split head, 5, 26
	// and 29 fall after "HTTP/", "Content-L" and "Content-Leng"; the breaks in the literal itself
	// have no effect.
	struct Case {
		const char *name;
		std::string reply;
		std::string cuts; // byte positions the server pauses at
		// What arrived before the end or the failure: five of the ten announced bytes when the
		// server closes early.
		std::string body;
		// CONNECTED when the reply marks its own end, by length or last chunk; DISCONNECTED when
		// only the close ends it or cuts it short.
		HTTPClient::Status end;
		// Holds for the failing cases too, since their status line is sound and only the body goes
		// wrong.
		int code;
	} cases[] = {
		{ "chunks with a trailer", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\nX-Sum: 5\r\n\r\n",
				"50,52", "abcde", HTTPClient::STATUS_CONNECTED, 200 },
		{ "until close, no connection header", "HTTP/1.1 200 OK\r\n\r\nall of it", "", "all of it",
				HTTPClient::STATUS_DISCONNECTED, 200 },
		{ "HTTP/1.0 until close", "HTTP/1.0 203 Fine\r\nConnection: close\r\n\r\nold", "", "old",
				HTTPClient::STATUS_DISCONNECTED, 203 },
		{ "head split in pieces", "HTTP/1.1 200 OK\r\nContent-Le" "ngth: 4\r\n\r" "\n" "body", "5,26,29", "body",
				HTTPClient::STATUS_CONNECTED, 200 },
		{ "bad chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", "", "",
				HTTPClient::STATUS_CONNECTION_ERROR, 200 },
		{ "closed inside the body", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nshort", "", "short",
				HTTPClient::STATUS_DISCONNECTED, 200 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		const std::string reply_path = testing::TempDir() + "/zarvo_reply_" + std::to_string(getpid());
		std::ofstream(reply_path, std::ios::binary) << c.reply;
		// The script accepts a single connection, so each case starts a server of its own.
		PythonServer server;
		ASSERT_TRUE(server.start(CRAFTED_SERVER, { reply_path, c.cuts }));
		Ref<HTTPClient> client;
		client.create_new();
		ASSERT_TRUE(connect(client, server.port));
		ReportCapture quiet;
		Vector<String> headers;
		headers.push_back("X-Test: 1");
		int code = 0;
		const std::string body = fetch(client, HTTPClient::METHOD_POST, "/path?q=1", "data", headers, &code);
		EXPECT_EQ(body, c.body);
		EXPECT_EQ(client->get_status(), c.end);
		EXPECT_EQ(code, c.code);
		client->close();
		// The port was the script's first line; the hex comes after it has closed the connection,
		// so this read follows the whole exchange.
		const std::string request = from_hex(server.read_rest(10000).substr(0, std::string::npos));
		// The caller's header comes before those the client adds, and Host carries the port
		// because it isn't 80. A change to the client's header order or User-Agent has to be made
		// here too.
		const std::string expected = "POST /path?q=1 HTTP/1.1\r\nX-Test: 1\r\nHost: 127.0.0.1:" +
				std::to_string(server.port) +
				"\r\nContent-Length: 4\r\nUser-Agent: ZarvoEngine/3.4.beta.official (Server)\r\nAccept: */*\r\n\r\ndata";
		EXPECT_EQ(request.substr(0, expected.size()), expected);
		remove(reply_path.c_str());
	}
}


