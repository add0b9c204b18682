#ifndef ZARVO_TESTS_HTTP_TEST_SUPPORT_H
#define ZARVO_TESTS_HTTP_TEST_SUPPORT_H

// Streams for driving the HTTP client without a network: the server's bytes come from a
// queue (at most `chunk` bytes a read), an end of stream can follow them, and every
// write is recorded on its own. For what only a real socket shows (a server that stops
// talking while a worker waits on it, or ends an answer early), a misbehaving server on
// the loopback, and a table of answers it ends early.

#include <atomic>
#include <chrono>
#include <deque>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/io/http_client.h"
#include "core/io/stream_peer.h"
#include "core/io/stream_peer_ssl.h"

// The server side of a scripted connection.
struct ByteScript {
	std::deque<uint8_t> incoming;
	std::vector<std::string> writes;
	int chunk = 1 << 30;
	// After the queue runs dry: report the end of the stream instead of "nothing yet".
	bool eof = false;
	int reads = 0;

	void feed(const std::string &p_bytes) { incoming.insert(incoming.end(), p_bytes.begin(), p_bytes.end()); }

	Error put(const uint8_t *p_data, int p_bytes) {
		writes.emplace_back(reinterpret_cast<const char *>(p_data), size_t(p_bytes));
		return OK;
	}
	Error get_partial(uint8_t *p_buffer, int p_bytes, int &r_received) {
		reads++;
		r_received = 0;
		while (r_received < p_bytes && r_received < chunk && !incoming.empty()) {
			p_buffer[r_received++] = incoming.front();
			incoming.pop_front();
		}
		return (r_received == 0 && eof) ? ERR_FILE_EOF : OK;
	}
	std::string all_writes() const {
		std::string all;
		for (const std::string &w : writes) {
			all += w;
		}
		return all;
	}
};

// The stream operations over a ByteScript, for a plain and a TLS stream alike.
#define ZV_SCRIPTED_STREAM_OPS(m_script)                                                      \
	Error put_data(const uint8_t *p_data, int p_bytes) override {                             \
		return m_script.put(p_data, p_bytes);                                                 \
	}                                                                                         \
	Error put_partial_data(const uint8_t *p_data, int p_bytes, int &r_sent) override {        \
		r_sent = p_bytes;                                                                     \
		return m_script.put(p_data, p_bytes);                                                 \
	}                                                                                         \
	Error get_data(uint8_t *p_buffer, int p_bytes) override {                                 \
		int received = 0;                                                                     \
		const Error err = m_script.get_partial(p_buffer, p_bytes, received);                  \
		return err != OK ? err : (received == p_bytes ? OK : ERR_BUSY);                       \
	}                                                                                         \
	Error get_partial_data(uint8_t *p_buffer, int p_bytes, int &r_received) override {        \
		return m_script.get_partial(p_buffer, p_bytes, r_received);                           \
	}                                                                                         \
	int get_available_bytes() const override {                                                \
		return int(m_script.incoming.size());                                                 \
	}

class ScriptedStream : public StreamPeer {
	ZARVO_CLASS(ScriptedStream, StreamPeer);

public:
	ByteScript script;
	ZV_SCRIPTED_STREAM_OPS(script)
};

// A TLS stream as a backend would give it, carrying plain bytes: it records how it was
// asked to connect and then reports whatever handshake state the test sets.
class ScriptedTLSStream : public StreamPeerSSL {
	ZARVO_CLASS(ScriptedTLSStream, StreamPeerSSL);

public:
	ByteScript script;
	Status status = STATUS_CONNECTED;
	Error connect_result = OK;

	// The peer last made and how it was asked to connect (kept beyond its life).
	static inline ScriptedTLSStream *last_made = nullptr;
	static inline bool last_validate = false;
	static inline String last_host;
	static inline Status next_status = STATUS_CONNECTED;
	static inline Error next_connect_result = OK;

	static StreamPeerSSL *make() {
		ScriptedTLSStream *s = new_object<ScriptedTLSStream>();
		s->status = next_status;
		s->connect_result = next_connect_result;
		last_made = s;
		return s;
	}
	// Registers this class as the TLS backend, or none.
	static void install(bool p_enable) { _create = p_enable ? &make : nullptr; }

	void poll() override {}
	Error accept_stream(Ref<StreamPeer>, Ref<CryptoKey>, Ref<X509Certificate>, Ref<X509Certificate>) override {
		return ERR_UNAVAILABLE;
	}
	Error connect_to_stream(Ref<StreamPeer>, bool p_validate, const String &p_host, Ref<X509Certificate>) override {
		last_validate = p_validate;
		last_host = p_host;
		return connect_result;
	}
	Status get_status() const override { return status; }
	void disconnect_from_stream() override { status = STATUS_DISCONNECTED; }
	ZV_SCRIPTED_STREAM_OPS(script)
};

// A server on 127.0.0.1 that takes connections one after another and gives each the
// next reply of its list: it reads the request head, writes the reply's bytes and closes,
// or with `stall` keeps the connection open without another byte until the client goes,
// the stall time is up or the server is destroyed. A `deaf` reply reads nothing at all
// and stalls, so that a client's writes fill the socket's buffers and wait. A `reset`
// reply ends its connection with a reset instead of a close. After its last reply, or
// when no client comes within ten seconds, it stops by itself.
class RogueServer {
public:
	struct Reply {
		std::string bytes;
		bool stall = false;
		bool deaf = false;
		bool reset = false;
	};

	// 0 when no socket could be set up.
	int port = 0;
	// Replies written out whole so far.
	std::atomic<int> sent{ 0 };

	explicit RogueServer(std::vector<Reply> p_replies, int p_stall_seconds = 20) :
			replies(std::move(p_replies)), stall_seconds(p_stall_seconds) {
		listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
		if (listener < 0 || pipe2(wake, O_CLOEXEC) != 0) {
			return;
		}
		// A small receive window, so that a deaf connection's buffers fill with little.
		const int window = 4096;
		setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &window, sizeof(window));
		sockaddr_in addr = {};
		addr.sin_family = AF_INET;
		addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		socklen_t len = sizeof(addr);
		if (bind(listener, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0 || listen(listener, 4) != 0 ||
				getsockname(listener, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
			return;
		}
		port = ntohs(addr.sin_port);
		thread = std::thread([this] { _serve(); });
	}
	// Ends a stall under way, so that nothing outlives the test.
	~RogueServer() {
		if (wake[1] >= 0) {
			const char byte = 0;
			(void)!write(wake[1], &byte, 1);
		}
		if (thread.joinable()) {
			thread.join();
		}
		for (int fd : { listener, wake[0], wake[1] }) {
			if (fd >= 0) {
				close(fd);
			}
		}
	}
	RogueServer(const RogueServer &) = delete;
	RogueServer &operator=(const RogueServer &) = delete;

private:
	std::vector<Reply> replies;
	int stall_seconds;
	int listener = -1;
	int wake[2] = { -1, -1 };
	std::thread thread;

	// Whether p_fd became readable within p_msec; false as soon as the server is stopped
	// (the wake byte is never drained, so every later wait ends at once too).
	bool _wait(int p_fd, int p_msec) {
		pollfd fds[2] = { { p_fd, POLLIN, 0 }, { wake[0], POLLIN, 0 } };
		return poll(fds, 2, p_msec) > 0 && fds[1].revents == 0 && fds[0].revents != 0;
	}
	void _serve() {
		for (const Reply &reply : replies) {
			if (!_wait(listener, 10000)) {
				return;
			}
			const int conn = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
			if (conn < 0) {
				return;
			}
			_answer(conn, reply);
			close(conn);
		}
	}
	void _answer(int p_conn, const Reply &p_reply) {
		if (p_reply.deaf) {
			sent++;
			pollfd stop = { wake[0], POLLIN, 0 };
			poll(&stop, 1, stall_seconds * 1000);
			return;
		}
		std::string head;
		char buffer[1024];
		while (head.find("\r\n\r\n") == std::string::npos) {
			if (!_wait(p_conn, 10000)) {
				return;
			}
			const ssize_t n = recv(p_conn, buffer, sizeof(buffer), 0);
			if (n <= 0) {
				return;
			}
			head.append(buffer, size_t(n));
		}
		const ssize_t n = send(p_conn, p_reply.bytes.data(), p_reply.bytes.size(), MSG_NOSIGNAL);
		if (n != ssize_t(p_reply.bytes.size())) {
			return;
		}
		sent++;
		if (p_reply.reset) {
			// A close that lingers for no time drops the connection with a reset.
			const linger abort = { 1, 0 };
			setsockopt(p_conn, SOL_SOCKET, SO_LINGER, &abort, sizeof(abort));
			return;
		}
		if (!p_reply.stall) {
			return;
		}
		const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(stall_seconds);
		for (;;) {
			const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
			// Whatever the client still sends is read and dropped; its close ends the stall.
			if (left.count() <= 0 || !_wait(p_conn, int(left.count())) || recv(p_conn, buffer, sizeof(buffer), 0) <= 0) {
				return;
			}
		}
	}
};

// Answers a server gives before it ends the connection, with where the client's body
// reader must leave them. A chunked body is whole only with its zero-size chunk and the
// empty line that ends the trailer, so a close anywhere before that is a broken answer;
// a body without length or chunks is whole at the close.
struct EndedAnswer {
	const char *name;
	std::string bytes;
	// The server resets the connection instead of closing it.
	bool reset;
	HTTPClient::Status end;
	// What the body pieces add up to.
	std::string pieces;
	// A text of the one report made on the way, or null for none.
	const char *report;
	// The answer holds its whole body: the only kind that may end as a success.
	bool whole;
};

inline std::vector<EndedAnswer> ended_answers() {
	const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
	const std::string length = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n";
	const char *const cut = "HTTP chunked body cut short";
	const HTTPClient::Status broken = HTTPClient::STATUS_CONNECTION_ERROR;
	return {
		{ "closed after a whole chunk", chunked + "5\r\nabcde\r\n", false, broken, "abcde", cut, false },
		{ "closed inside a chunk", chunked + "10\r\nabc", false, broken, "", cut, false },
		{ "closed inside a size line", chunked + "5\r\nabcde\r\n1", false, broken, "abcde", cut, false },
		{ "closed inside the trailer", chunked + "5\r\nabcde\r\n0\r\nX-T", false, broken, "abcde", cut, false },
		{ "closed after the zero chunk", chunked + "5\r\nabcde\r\n0\r\n", false, broken, "abcde", cut, false },
		{ "closed after a trailer line", chunked + "5\r\nabcde\r\n0\r\nX-T: 1\r\n", false, broken, "abcde", cut,
				false },
		{ "a chunk longer than its size line", chunked + "3\r\nabcde\r\n0\r\n\r\n", false, broken, "",
				"HTTP Invalid chunk terminator (not \\r\\n)", false },
		{ "a length body closed early", length + "abcde", false, HTTPClient::STATUS_DISCONNECTED, "abcde", nullptr,
				false },
		{ "a length body reset early", length + "abc", true, broken, "abc", nullptr, false },
		{ "a whole chunked body", chunked + "5\r\nabcde\r\n0\r\nX-T: 1\r\n\r\n", false, HTTPClient::STATUS_CONNECTED,
				"abcde", nullptr, true },
		{ "a body until close", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nabcde", false,
				HTTPClient::STATUS_DISCONNECTED, "abcde", nullptr, true },
	};
}

#endif // ZARVO_TESTS_HTTP_TEST_SUPPORT_H
