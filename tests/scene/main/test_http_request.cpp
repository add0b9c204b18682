// HTTPRequest against python3's http.server on loopback: redirect chains and their
// limit, Location handling, body limits announced and chunked, the time limit, the
// download file (checked against curl), the worker drive and the safe forms of
// headers and redirects; against a server of our own that stops talking, the ends of a
// request that must not wait for it.

#include "scene/main/http_request.h"
#include "tests/scene/main/http_request_completion.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "core/class_db.h"
#include "core/io/stream_peer_tcp.h"
#include "core/message_queue.h"
#include "core/project_settings.h"
#include "drivers/unix/net_socket_posix.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "tests/core/io/http_test_support.h"
#include "tests/core/io/python_server.h"
#include "tests/core/python_runner.h"
#include "tests/test_utils.h"

namespace {

// Paths: /r/N redirects N more times (302) to /r/0, which answers "done"; /abs a 301 to
// an absolute URL given by ?to=; /noloc a 302 without Location; /s307 a 307; /len/N an
// N-byte body; /chunk/N N bytes in chunks; /echo the credentials it was sent; /slow
// waits; /many a 302 with several Location lines; /crloc and /lfloc a 302 whose Location
// holds a lone CR or LF before another header; /big/N N bytes of a fixed pattern.
const char *const SERVER = R"PY(
import http.server, sys, time, urllib.parse
class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def log_message(self, *args):
        pass
    def reply(self, code, body=b"", headers=()):
        self.send_response(code)
        for k, v in headers:
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def do_GET(self):
        url = urllib.parse.urlparse(self.path)
        parts = url.path.split("/")
        if parts[1] == "r":
            n = int(parts[2])
            if n == 0:
                return self.reply(200, b"done")
            return self.reply(302, headers=[("Location", "/r/%d" % (n - 1))])
        if parts[1] == "abs":
            return self.reply(301, headers=[("Location", urllib.parse.parse_qs(url.query)["to"][0])])
        if parts[1] == "noloc":
            return self.reply(302, b"here")
        if parts[1] == "s307":
            return self.reply(307, headers=[("Location", "/r/0")])
        if parts[1] == "many":
            self.send_response(302)
            self.send_header("location", "/r/5")
            self.send_header("X-Note", "Location: /r/4")
            self.send_header("LOCATION", "  /r/0  ")
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if parts[1] == "crloc" or parts[1] == "lfloc":
            brk = b"\r" if parts[1] == "crloc" else b"\n"
            self.wfile.write(b"HTTP/1.1 302 Found\r\nLocation: /r/0" + brk + b"X-Injected: 1\r\nContent-Length: 0\r\n\r\n")
            return
        if parts[1] == "len":
            return self.reply(200, b"x" * int(parts[2]))
        if parts[1] == "chunk":
            n = int(parts[2])
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            for i in range(0, n, 10):
                piece = b"y" * min(10, n - i)
                self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
            self.wfile.write(b"0\r\n\r\n")
            return
        if parts[1] == "echo":
            got = "%s|%s" % (self.headers.get("Authorization", ""), self.headers.get("Cookie", ""))
            return self.reply(200, got.encode())
        if parts[1] == "slow":
            time.sleep(3)
            return self.reply(200, b"late")
        if parts[1] == "big":
            n = int(parts[2])
            return self.reply(200, bytes((i * 7 + 3) % 251 for i in range(n)))
        self.reply(404)
class Server(http.server.ThreadingHTTPServer):
    def handle_error(self, request, client_address):
        pass
server = Server(("127.0.0.1", 0), Handler)
print(server.server_address[1])
server.serve_forever()
)PY";

class HTTPRequestEnvironment : public ::testing::Environment {
public:
	void SetUp() override {
		HTTPClient::register_class_entry();
		StreamPeerTCP::register_class_entry();
		RequestCompletion::register_class_entry();
		NetSocketPosix::make_default();
	}
};

const ::testing::Environment *const http_request_environment =
		::testing::AddGlobalTestEnvironment(new HTTPRequestEnvironment);

class HTTPRequestTest : public ::testing::Test {
protected:
	ProjectSettings *settings = nullptr;
	MessageQueue *queue = nullptr;
	SceneTree *tree = nullptr;
	HTTPRequest *http = nullptr;
	RequestCompletion done;
	PythonServer server;
	PythonServer other;

	void SetUp() override {
		if (!python_available()) {
			GTEST_SKIP() << "python3 is not installed";
		}
		ASSERT_TRUE(server.start(SERVER));
		settings = new_object<ProjectSettings>();
		queue = new_object<MessageQueue>();
		tree = new_object<SceneTree>();
		tree->post_initialize();
		tree->init();
		http = new_object<HTTPRequest>();
		http->post_initialize();
		tree->get_root()->add_child(http);
		http->connect("request_completed", &done, "on_done");
	}
	void TearDown() override {
		if (!tree) {
			return;
		}
		tree->finish();
		free_object(tree);
		queue->flush();
		free_object(queue);
		free_object(settings);
	}

	std::string url(const std::string &p_path, int p_port = 0) const {
		return "http://127.0.0.1:" + std::to_string(p_port ? p_port : server.port) + p_path;
	}
	// Runs idle frames until the completion arrives, at most about ten seconds.
	bool run(float p_frame = 0.001f) {
		for (int i = 0; i < 10000 && done.count == 0; i++) {
			tree->idle(p_frame);
			queue->flush();
			std::this_thread::sleep_for(std::chrono::microseconds(500));
		}
		return done.count == 1;
	}
	// Runs idle frames until p_ready holds, at most about five seconds.
	template <typename T>
	bool frames_until(const T &p_ready) {
		for (int i = 0; i < 5000 && !p_ready(); i++) {
			tree->idle(0.001f);
			queue->flush();
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
		return p_ready();
	}
};

std::string rogue_url(const RogueServer &p_server) {
	return "http://127.0.0.1:" + std::to_string(p_server.port) + "/";
}

} // namespace

TEST_F(HTTPRequestTest, RedirectsFollowUpToTheLimit) {
	struct Case {
		const char *path;
		int max_redirects;
		int result;
		int code;
		const char *body;
	};
	const Case cases[] = {
		{ "/r/3", 8, HTTPRequest::RESULT_SUCCESS, 200, "done" },
		{ "/r/8", 8, HTTPRequest::RESULT_SUCCESS, 200, "done" },
		{ "/r/9", 8, HTTPRequest::RESULT_REDIRECT_LIMIT_REACHED, 302, "" },
		{ "/r/1", 0, HTTPRequest::RESULT_REDIRECT_LIMIT_REACHED, 302, "" },
		{ "/r/12", -1, HTTPRequest::RESULT_SUCCESS, 200, "done" },
		{ "/noloc", 8, HTTPRequest::RESULT_SUCCESS, 302, "here" },
		{ "/s307", 8, HTTPRequest::RESULT_SUCCESS, 307, "" },
		{ "/many", 8, HTTPRequest::RESULT_SUCCESS, 200, "done" },
		// A lone CR stays in the value: the Location cannot be used and nothing is sent.
		{ "/crloc", 8, HTTPRequest::RESULT_REQUEST_FAILED, 302, "" },
		// A lone LF ends the header line (as a reader of HTTP may take it), so the
		// Location holds no break and is followed.
		{ "/lfloc", 8, HTTPRequest::RESULT_SUCCESS, 200, "done" },
	};
	for (const Case &k : cases) {
		SCOPED_TRACE(k.path);
		done.count = 0;
		http->set_max_redirects(k.max_redirects);
		ASSERT_EQ(http->request(url(k.path).c_str()), OK);
		ASSERT_TRUE(run());
		EXPECT_EQ(done.result, k.result);
		EXPECT_EQ(done.code, k.code);
		EXPECT_EQ(done.body, k.body);
	}
	// An absolute Location moves the request; one that does not parse fails it.
	done.count = 0;
	ASSERT_EQ(http->request(url("/abs?to=" + url("/r/1")).c_str()), OK);
	ASSERT_TRUE(run());
	EXPECT_EQ(done.body, "done");
	done.count = 0;
	ASSERT_EQ(http->request(url("/abs?to=http://").c_str()), OK);
	ASSERT_TRUE(run());
	EXPECT_EQ(done.result, HTTPRequest::RESULT_REQUEST_FAILED);
}

TEST_F(HTTPRequestTest, BodyLimitsHoldForAnnouncedAndChunkedBodies) {
	struct Case {
		const char *path;
		int limit;
		int result;
		int64_t body_size;
	};
	const Case cases[] = {
		{ "/len/100", 100, HTTPRequest::RESULT_SUCCESS, 100 },
		{ "/len/100", 99, HTTPRequest::RESULT_BODY_SIZE_LIMIT_EXCEEDED, 100 },
		{ "/chunk/100", 100, HTTPRequest::RESULT_SUCCESS, -1 },
		{ "/chunk/100", 99, HTTPRequest::RESULT_BODY_SIZE_LIMIT_EXCEEDED, -1 },
		{ "/len/0", -1, HTTPRequest::RESULT_SUCCESS, -1 },
	};
	for (const Case &k : cases) {
		SCOPED_TRACE(std::string(k.path) + " " + std::to_string(k.limit));
		done.count = 0;
		http->set_body_size_limit(k.limit);
		ASSERT_EQ(http->request(url(k.path).c_str()), OK);
		ASSERT_TRUE(run());
		EXPECT_EQ(done.result, k.result);
		EXPECT_EQ(http->get_body_size(), k.body_size);
	}
	// The announced length is refused before any body byte is read.
	http->set_body_size_limit(99);
	done.count = 0;
	ASSERT_EQ(http->request(url("/len/100").c_str()), OK);
	ASSERT_TRUE(run());
	EXPECT_EQ(http->get_downloaded_bytes(), 0);
}

TEST_F(HTTPRequestTest, StartErrorsAndGuardedSetters) {
	HTTPRequest *loose = new_object<HTTPRequest>();
	loose->post_initialize();
	EXPECT_EQ(loose->get_child_count(), 1);
	EXPECT_EQ(loose->get_http_client_status(), HTTPClient::STATUS_DISCONNECTED);
	{
		ReportCapture errors;
		EXPECT_EQ(loose->request("http://127.0.0.1/"), ERR_UNCONFIGURED);
		EXPECT_EQ(http->request("ftp://127.0.0.1/"), ERR_INVALID_PARAMETER);
		EXPECT_EQ(http->request("127.0.0.1/"), ERR_INVALID_PARAMETER);
		// Line breaks could smuggle a header or a second request onto the wire.
		EXPECT_EQ(http->request(url("/r/0\r\nX: y").c_str()), ERR_INVALID_PARAMETER);
		Vector<String> headers;
		headers.push_back("X-Ok: 1\r\nX-Injected: 1");
		EXPECT_EQ(http->request(url("/r/0").c_str(), headers), ERR_INVALID_PARAMETER);
		http->set_timeout(-1);
		EXPECT_EQ(errors.last().condition, "Condition \"p_timeout < 0\" is true.");
	}
	free_object(loose);

	ASSERT_EQ(http->request(url("/slow").c_str()), OK);
	{
		ReportCapture errors;
		EXPECT_EQ(http->request(url("/r/0").c_str()), ERR_BUSY);
		http->set_body_size_limit(5);
		http->set_use_threads(true);
		http->set_download_file("/tmp/x");
		EXPECT_EQ(errors.last().condition,
				"Condition \"get_http_client_status() != HTTPClient::STATUS_DISCONNECTED\" is true.");
		EXPECT_EQ(errors.count(), 4u);
	}
	EXPECT_EQ(http->get_body_size_limit(), -1);
	EXPECT_FALSE(http->is_using_threads());
	http->cancel_request();
	// Cancelling emits nothing, also not a completion queued before it.
	queue->flush();
	EXPECT_EQ(done.count, 0);
	ASSERT_EQ(http->request(url("/r/0").c_str()), OK);
	ASSERT_TRUE(run());
	EXPECT_EQ(done.body, "done");
}

TEST_F(HTTPRequestTest, TheTimeLimitEndsARequest) {
	http->set_timeout(1);
	ASSERT_EQ(http->request(url("/slow").c_str()), OK);
	ASSERT_TRUE(run(0.05f));
	EXPECT_EQ(done.result, HTTPRequest::RESULT_TIMEOUT);
	EXPECT_EQ(done.code, 0);
}

// Bodies kept in memory come in many small pieces; the signal must carry exactly the
// bytes sent, whether a length was announced or not, and a short body after a long one
// must not keep any of the long one's room.
TEST_F(HTTPRequestTest, MemoryBodiesArriveWholeFromManyPieces) {
	std::string big;
	for (int i = 0; i < 70001; i++) {
		big.push_back(char((i * 7 + 3) % 251));
	}
	struct Case {
		const char *path;
		std::string body;
	};
	const Case cases[] = {
		{ "/big/70001", big },
		{ "/chunk/1003", std::string(1003, 'y') },
		{ "/len/5", "xxxxx" },
		{ "/chunk/7", "yyyyyyy" },
	};
	http->set_download_chunk_size(256);
	for (bool threads : { false, true }) {
		http->set_use_threads(threads);
		for (const Case &k : cases) {
			SCOPED_TRACE(std::string(k.path) + (threads ? " worker" : " main thread"));
			done.count = 0;
			ASSERT_EQ(http->request(url(k.path).c_str()), OK);
			ASSERT_TRUE(run());
			EXPECT_EQ(done.result, HTTPRequest::RESULT_SUCCESS);
			EXPECT_EQ(done.body.size(), k.body.size());
			EXPECT_TRUE(done.body == k.body);
			EXPECT_EQ(http->get_downloaded_bytes(), int64_t(k.body.size()));
		}
	}
}

TEST_F(HTTPRequestTest, DownloadFilesMatchCurlWithAndWithoutAWorker) {
	const std::string dir = testing::TempDir() + "/zarvo_httpreq_" + std::to_string(getpid());
	ASSERT_EQ(system(("mkdir -p " + dir).c_str()), 0);
	const std::string reference = dir + "/curl.bin";
	if (system(("curl -s -o " + reference + " " + url("/big/300000")).c_str()) != 0) {
		GTEST_SKIP() << "curl is not installed";
	}
	for (bool threads : { false, true }) {
		SCOPED_TRACE(threads ? "worker" : "main thread");
		const std::string target = dir + (threads ? "/worker.bin" : "/main.bin");
		done.count = 0;
		http->set_use_threads(threads);
		http->set_download_file(target.c_str());
		ASSERT_EQ(http->request(url("/big/300000").c_str()), OK);
		ASSERT_TRUE(run());
		EXPECT_EQ(done.result, HTTPRequest::RESULT_SUCCESS);
		EXPECT_TRUE(done.body.empty());
		const std::string cmp = "cmp -s " + reference + " " + target;
		EXPECT_EQ(system(cmp.c_str()), 0);
		EXPECT_NE(access((target + ".tmp").c_str(), F_OK), 0);
	}
	ASSERT_EQ(system(("rm -rf " + dir).c_str()), 0);
}

TEST_F(HTTPRequestTest, CredentialsStayWithTheirOrigin) {
	ASSERT_TRUE(other.start(SERVER));
	Vector<String> headers;
	headers.push_back("Authorization: Bearer secret");
	headers.push_back("Cookie: id=1");
	headers.push_back("X-Keep: 1");

	ASSERT_EQ(http->request(url("/abs?to=" + url("/echo")).c_str(), headers), OK);
	ASSERT_TRUE(run());
	EXPECT_EQ(done.body, "Bearer secret|id=1");

	done.count = 0;
	ASSERT_EQ(http->request(url("/abs?to=" + url("/echo", other.port)).c_str(), headers), OK);
	ASSERT_TRUE(run());
	EXPECT_EQ(done.body, "|");
}

// A script that frees the node's timeout timer (it is one of the node's children) leaves
// a node that requests without a time limit, and cancels without touching the timer.
TEST_F(HTTPRequestTest, AFreedTimerLeavesRequestsWithoutATimeLimit) {
	ASSERT_EQ(http->get_child_count(), 1);
	free_object(http->get_child(0));
	http->set_timeout(1);
	ASSERT_EQ(http->request(url("/r/0").c_str()), OK);
	http->cancel_request();
	ASSERT_EQ(http->request(url("/r/0").c_str()), OK);
	ASSERT_TRUE(run());
	EXPECT_EQ(done.result, HTTPRequest::RESULT_SUCCESS);
}

// A server that sends half a response head and then says nothing for 20 seconds holds
// the worker in a blocking read, one that reads nothing holds it in the write of a large
// request body. However the request ends, the main thread waits for the worker only
// until it next looks at the request, not until the server lets go.
TEST_F(HTTPRequestTest, AStalledWorkerLetsGoWhenTheRequestEnds) {
	enum End {
		CANCEL,
		TIMEOUT,
		LEAVE_TREE,
		FREE,
	};
	const struct {
		const char *name;
		End end;
		bool deaf;
	} cases[] = {
		{ "cancel_request", CANCEL, false },
		{ "timeout", TIMEOUT, false },
		{ "leaving the tree", LEAVE_TREE, false },
		{ "freed", FREE, false },
		{ "cancel_request while the body is sent", CANCEL, true },
	};
	// Far more than the loopback's socket buffers hold.
	const String large_body = String(std::string(8 << 20, 'x').c_str());
	for (const auto &k : cases) {
		SCOPED_TRACE(k.name);
		RogueServer::Reply reply;
		reply.bytes = "HTTP/1.1 200 OK\r\nContent-";
		reply.stall = true;
		reply.deaf = k.deaf;
		RogueServer rogue({ reply });
		ASSERT_NE(rogue.port, 0);
		HTTPRequest *node = new_object<HTTPRequest>();
		node->post_initialize();
		tree->get_root()->add_child(node);
		node->connect("request_completed", &done, "on_done");
		node->set_use_threads(true);
		node->set_timeout(k.end == TIMEOUT ? 1 : 0);
		done.count = 0;
		if (k.deaf) {
			ASSERT_EQ(node->request(rogue_url(rogue).c_str(), Vector<String>(), true, HTTPClient::METHOD_POST, large_body),
					OK);
		} else {
			ASSERT_EQ(node->request(rogue_url(rogue).c_str()), OK);
		}
		for (int i = 0; i < 5000 && rogue.sent == 0; i++) {
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
		ASSERT_EQ(rogue.sent, 1);
		// Time for the worker to take the half head (or fill the buffers) and wait.
		std::this_thread::sleep_for(std::chrono::milliseconds(100));

		const auto start = std::chrono::steady_clock::now();
		switch (k.end) {
			case CANCEL:
				node->cancel_request();
				break;
			case TIMEOUT:
				// The timer counts idle time: one second is twenty of these frames.
				EXPECT_TRUE(run(0.05f));
				break;
			case LEAVE_TREE:
				tree->get_root()->remove_child(node);
				break;
			case FREE:
				free_object(node);
				node = nullptr;
				break;
		}
		const std::chrono::duration<double> waited = std::chrono::steady_clock::now() - start;
		// A bound for a hang, not for speed: the server would hold on for 20 seconds.
		EXPECT_LT(waited.count(), 2.0);
		queue->flush();
		if (k.end == TIMEOUT) {
			EXPECT_EQ(done.count, 1);
			EXPECT_EQ(done.result, HTTPRequest::RESULT_TIMEOUT);
			EXPECT_EQ(done.code, 0);
		} else {
			EXPECT_EQ(done.count, 0);
		}
		if (node) {
			EXPECT_EQ(node->get_http_client_status(), HTTPClient::STATUS_DISCONNECTED);
			free_object(node);
		}
	}
}

// A chunked download cancelled inside a chunk has read its size line and part of its
// data; the next chunked answer on the same node is read from its own first byte.
TEST_F(HTTPRequestTest, AChunkedAnswerAfterOneCancelledMidChunkReadsWhole) {
	const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
	for (bool threads : { false, true }) {
		SCOPED_TRACE(threads ? "worker" : "main thread");
		RogueServer rogue({ { head + "10\r\nabc", true }, { head + "5\r\nhello\r\n0\r\n\r\n", false } });
		ASSERT_NE(rogue.port, 0);
		http->set_use_threads(threads);
		done.count = 0;
		ASSERT_EQ(http->request(rogue_url(rogue).c_str()), OK);
		ASSERT_TRUE(frames_until([&] { return rogue.sent == 1; }));
		// Frames (or the worker) take the head, the size line and the three bytes.
		for (int i = 0; i < 100; i++) {
			tree->idle(0.001f);
			queue->flush();
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
		if (!threads) {
			EXPECT_EQ(http->get_http_client_status(), HTTPClient::STATUS_BODY);
		}
		http->cancel_request();
		EXPECT_EQ(done.count, 0);

		ASSERT_EQ(http->request(rogue_url(rogue).c_str()), OK);
		ASSERT_TRUE(run());
		EXPECT_EQ(done.result, HTTPRequest::RESULT_SUCCESS);
		EXPECT_EQ(done.code, 200);
		EXPECT_EQ(done.body, "hello");
	}
}

// Every answer of the table from a server that then ends the connection, kept in memory
// and downloaded over a good copy of the file, from idle frames and from the worker. Only
// a whole body succeeds, and only a success replaces the copy: a game that downloads an
// update must not find a broken one under the file's name on its next run.
TEST_F(HTTPRequestTest, AnAnswerEndedEarlyFailsAndKeepsTheOldFile) {
	const std::string dir = testing::TempDir() + "/zarvo_httpended_" + std::to_string(getpid());
	ASSERT_EQ(system(("mkdir -p " + dir).c_str()), 0);
	const std::string target = dir + "/update.bin";
	const std::string good = "good copy";
	for (const EndedAnswer &a : ended_answers()) {
		int result = HTTPRequest::RESULT_SUCCESS;
		if (a.end == HTTPClient::STATUS_CONNECTION_ERROR) {
			result = HTTPRequest::RESULT_CONNECTION_ERROR;
		} else if (!a.whole) {
			// A length body cut short finds the client disconnected, as a request whose
			// connection went away does.
			result = HTTPRequest::RESULT_CANT_CONNECT;
		}
		for (bool threads : { false, true }) {
			for (bool download : { false, true }) {
				SCOPED_TRACE(std::string(a.name) + (threads ? ", worker" : ", main thread") +
						(download ? ", download" : ", memory"));
				RogueServer rogue({ { a.bytes, false, false, a.reset } });
				ASSERT_NE(rogue.port, 0);
				if (download) {
					std::ofstream(target, std::ios::binary) << good;
				}
				http->set_use_threads(threads);
				http->set_download_file(download ? target.c_str() : "");
				done.count = 0;
				ReportCapture capture;
				ASSERT_EQ(http->request(rogue_url(rogue).c_str()), OK);
				ASSERT_TRUE(run());
				EXPECT_EQ(done.result, result);
				EXPECT_EQ(done.code, a.whole ? 200 : 0);
				EXPECT_EQ(done.body, a.whole && !download ? a.pieces : "");
				if (download) {
					std::ifstream in(target, std::ios::binary);
					const std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
					EXPECT_EQ(kept, a.whole ? a.pieces : good);
					EXPECT_NE(access((target + ".tmp").c_str(), F_OK), 0);
				}
				// Idle frames may find the connection gone before the body reader does, so
				// the reader's report may be missing; no other report may come.
				for (const ReportCapture::Report &r : capture.reports) {
					EXPECT_TRUE(a.report && r.condition.find(a.report) != std::string::npos) << r.condition;
				}
			}
		}
	}
	ASSERT_EQ(system(("rm -rf " + dir).c_str()), 0);
}
