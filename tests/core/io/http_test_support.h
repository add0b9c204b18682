#ifndef ZARVO_TESTS_HTTP_TEST_SUPPORT_H
#define ZARVO_TESTS_HTTP_TEST_SUPPORT_H

// Streams for driving the HTTP client without a network: the server's bytes come from a
// queue (at most `chunk` bytes a read), an end of stream can follow them, and every
// write is recorded on its own.

#include <deque>
#include <string>
#include <vector>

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

#endif // ZARVO_TESTS_HTTP_TEST_SUPPORT_H
