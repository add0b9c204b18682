/*
 * Handlers on a log object turn each signal into one line of text, so a test can check order and
 * arguments by comparing strings. The fixture creates clients and servers, connects a log to them
 * on request, and keeps both until TearDown, which stops the servers, drops the references and
 * then frees the logs. A test drives its endpoints with pump, whose condition can read the log
 * they write to. The log class must be registered with ClassDB before its handlers can be
 * connected by name.
 */
#ifndef ZARVO_WEBSOCKET_TEST_SUPPORT_H
#define ZARVO_WEBSOCKET_TEST_SUPPORT_H

// What the WebSocket tests share: a log of every signal the classes emit, a bounded loop
// that polls until a condition holds, a server on a free loopback port, and byte helpers.

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/class_db.h"
#include "core/os/os.h"
#include "modules/websocket/register_types.h"
#include "modules/websocket/wsl_client.h"
#include "modules/websocket/wsl_server.h"
#include "tests/modules/mbedtls/mbedtls_test_utils.h"
#include "tests/test_utils.h"

namespace websocket_test {

// Records signals as "client_connected 5 chat", "data_received", "peer_packet 1", ...
class WebSocketSignalLog : public Object {
	ZARVO_CLASS(WebSocketSignalLog, Object);

public:
	// In order of arrival, one entry per signal; several objects may share one log, which then
	// shows how their signals interleave.
	std::vector<std::string> events;
	// Runs inside the handler of the named event (its first word), once.
	std::string hook_event;
	std::function<void()> hook;

	void add(const std::string &p_event) {
		events.push_back(p_event);
		// The match is a prefix test: "peer_packet" fires on "peer_packet 1", and "peer_packet 1"
		// would also fire on "peer_packet 12". The event is already stored, so the hook finds it
		// at the end of the list.
		if (hook && p_event.compare(0, hook_event.size(), hook_event) == 0) {
			std::function<void()> run = hook;
			// Cleared before the call, so signals raised by the hook do not start it again.
			// Running the local copy also lets the hook install a new one without destroying the
			// function being executed.
			hook = nullptr;
			run();
		}
	}
	static std::string s(const String &p_text) { return mbedtls_test::std_str(p_text); }

	void on_data_received_client() { add("data_received"); }
	void on_data_received_server(int p_id) { add("data_received " + std::to_string(p_id)); }
	// The separator is added even when the protocol is empty, so an exact match then needs the
	// trailing space.
	void on_connection_established(const String &p_protocol) { add("connection_established " + s(p_protocol)); }
	void on_server_close_request(int p_code, const String &p_reason) {
		add("server_close_request " + std::to_string(p_code) + " " + s(p_reason));
	}
	void on_connection_closed(bool p_clean) { add(std::string("connection_closed ") + (p_clean ? "clean" : "unclean")); }
	void on_connection_error() { add("connection_error"); }
	void on_client_connected(int p_id, const String &p_protocol) { add("client_connected " + std::to_string(p_id) + " " + s(p_protocol)); }
	void on_client_disconnected(int p_id, bool p_clean) {
		add("client_disconnected " + std::to_string(p_id) + (p_clean ? " clean" : " unclean"));
	}
	void on_client_close_request(int p_id, int p_code, const String &p_reason) {
		add("client_close_request " + std::to_string(p_id) + " " + std::to_string(p_code) + " " + s(p_reason));
	}
	void on_peer_connected(int p_id) { add("peer_connected " + std::to_string(p_id)); }
	void on_peer_disconnected(int p_id) { add("peer_disconnected " + std::to_string(p_id)); }
	void on_peer_packet(int p_id) { add("peer_packet " + std::to_string(p_id)); }
	void on_connection_succeeded() { add("connection_succeeded"); }
	void on_connection_failed() { add("connection_failed"); }

	void watch_client(WebSocketClient *p_client) {
		p_client->connect("data_received", this, "on_data_received_client");
		p_client->connect("connection_established", this, "on_connection_established");
		p_client->connect("server_close_request", this, "on_server_close_request");
		p_client->connect("connection_closed", this, "on_connection_closed");
		p_client->connect("connection_error", this, "on_connection_error");
		watch_multiplayer(p_client);
	}
	void watch_server(WebSocketServer *p_server) {
		p_server->connect("data_received", this, "on_data_received_server");
		p_server->connect("client_connected", this, "on_client_connected");
		p_server->connect("client_disconnected", this, "on_client_disconnected");
		p_server->connect("client_close_request", this, "on_client_close_request");
		watch_multiplayer(p_server);
	}
	// Called by both watchers, so one log receives the low-level connection signals and the
	// multiplayer ones in a single sequence.
	void watch_multiplayer(WebSocketMultiplayerPeer *p_peer) {
		p_peer->connect("peer_connected", this, "on_peer_connected");
		p_peer->connect("peer_disconnected", this, "on_peer_disconnected");
		p_peer->connect("peer_packet", this, "on_peer_packet");
		p_peer->connect("connection_succeeded", this, "on_connection_succeeded");
		p_peer->connect("connection_failed", this, "on_connection_failed");
	}
	// Compares the whole line, arguments included: "client_connected 5" does not find
	// "client_connected 5 chat".
	bool has(const std::string &p_event) const {
		for (const std::string &e : events) {
			if (e == p_event) {
				return true;
			}
		}
		return false;
	}
	// For events whose trailing arguments do not matter. End the prefix with a space where an id
	// could continue, since "peer_packet 1" also accepts "peer_packet 12".
	bool has_prefix(const std::string &p_prefix) const {
		for (const std::string &e : events) {
			if (e.compare(0, p_prefix.size(), p_prefix) == 0) {
				return true;
			}
		}
		return false;
	}

	// The connect calls refer to handlers by these strings, so a new handler needs its entry here
	// as well as in a watch method, spelled the same in both.
	static void register_methods() {
		ClassDB::bind_method("on_data_received_client", &WebSocketSignalLog::on_data_received_client);
		ClassDB::bind_method("on_data_received_server", &WebSocketSignalLog::on_data_received_server);
		ClassDB::bind_method("on_connection_established", &WebSocketSignalLog::on_connection_established);
		ClassDB::bind_method("on_server_close_request", &WebSocketSignalLog::on_server_close_request);
		ClassDB::bind_method("on_connection_closed", &WebSocketSignalLog::on_connection_closed);
		ClassDB::bind_method("on_connection_error", &WebSocketSignalLog::on_connection_error);
		ClassDB::bind_method("on_client_connected", &WebSocketSignalLog::on_client_connected);
		ClassDB::bind_method("on_client_disconnected", &WebSocketSignalLog::on_client_disconnected);
		ClassDB::bind_method("on_client_close_request", &WebSocketSignalLog::on_client_close_request);
		ClassDB::bind_method("on_peer_connected", &WebSocketSignalLog::on_peer_connected);
		ClassDB::bind_method("on_peer_disconnected", &WebSocketSignalLog::on_peer_disconnected);
		ClassDB::bind_method("on_peer_packet", &WebSocketSignalLog::on_peer_packet);
		ClassDB::bind_method("on_connection_succeeded", &WebSocketSignalLog::on_connection_succeeded);
		ClassDB::bind_method("on_connection_failed", &WebSocketSignalLog::on_connection_failed);
	}
};

// The module's classes and the log, registered once for the test program.
class WebSocketClasses : public ::testing::Environment {
public:
	void SetUp() override {
		register_websocket_classes();
		ClassDB::register_class<WebSocketSignalLog>();
	}
};

// Every test gets the TLS backend (the key generator lives there) and frees its logs.
class WebSocketTestBase : public mbedtls_test::MbedTLSTest {
protected:
	// Owned through raw pointers, as the log derives from Object and is not reference counted;
	// TearDown frees them.
	std::vector<WebSocketSignalLog *> logs;
	// Holds a reference to each endpoint, so it outlives the test body even when the test drops
	// its own, and is released at a known point in TearDown.
	std::vector<Ref<WebSocketMultiplayerPeer>> endpoints;

	WebSocketSignalLog *make_log() {
		WebSocketSignalLog *log = new_object<WebSocketSignalLog>();
		logs.push_back(log);
		return log;
	}
	Ref<WSLClient> make_client(WebSocketSignalLog **r_log = nullptr) {
		Ref<WSLClient> client = Ref<WSLClient>(static_cast<WSLClient *>(WSLClient::create()));
		// A log is made only when the caller passes a place for it. The pointer handed back stays
		// owned by the fixture, so the test must not free it.
		if (r_log) {
			*r_log = make_log();
			(*r_log)->watch_client(client.ptr());
		}
		endpoints.push_back(client);
		return client;
	}
	Ref<WSLServer> make_server(WebSocketSignalLog **r_log = nullptr) {
		Ref<WSLServer> server = Ref<WSLServer>(static_cast<WSLServer *>(WSLServer::create()));
		if (r_log) {
			*r_log = make_log();
			(*r_log)->watch_server(server.ptr());
		}
		endpoints.push_back(server);
		return server;
	}
	// Listens on a free loopback port; the port, or 0.
	int listen_on_free_port(WSLServer *p_server, const Vector<String> &p_protocols = Vector<String>(), bool p_multiplayer = false) {
		p_server->set_bind_ip(IP_Address("127.0.0.1"));
		// A port that was free when picked can be taken before listen runs, so a failure leads to
		// another pick, up to eight times.
		for (int attempt = 0; attempt < 8; attempt++) {
			const int port = mbedtls_test::pick_port();
			// Lives for one attempt and holds what a failed listen reports, since a failure here
			// is expected and retried.
			ReportCapture quiet;
			if (p_server->listen(port, p_protocols, p_multiplayer) == OK) {
				return port;
			}
		}
		return 0;
	}

	// A plain TCP listener on a free loopback port, for a raw peer of the test's own; the
	// port, or 0.
	static int listen_raw_on_free_port(TCP_Server *p_listener) {
		for (int attempt = 0; attempt < 8; attempt++) {
			const int candidate = mbedtls_test::pick_port();
			if (p_listener->listen(uint16_t(candidate), IP_Address("127.0.0.1")) == OK) {
				return candidate;
			}
		}
		return 0;
	}

	void TearDown() override {
		for (Ref<WebSocketMultiplayerPeer> &endpoint : endpoints) {
			// The conversion gives an invalid reference for a client, so only servers are stopped
			// here.
			Ref<WSLServer> server = endpoint;
			if (server.is_valid()) {
				server->stop();
			}
		}
		// The endpoints go before the logs: one that signals while stopping or being destroyed
		// must still find its handler object alive.
		endpoints.clear();
		for (WebSocketSignalLog *log : logs) {
			free_object(log);
		}
		logs.clear();
		// The base fixture comes last, so no endpoint held here is still alive when the TLS setup
		// is undone.
		mbedtls_test::MbedTLSTest::TearDown();
	}
};

// Polls every endpoint until p_done holds or p_timeout_ms pass.
inline bool pump(std::initializer_list<WebSocketMultiplayerPeer *> p_endpoints, const std::function<bool()> &p_done,
		int p_timeout_ms = 3000) {
	const uint64_t start = OS::get_singleton()->get_ticks_msec();
	// Compares elapsed time, not a deadline. A timeout of 0 returns false without a single poll,
	// and a negative one turns into a huge unsigned value.
	while (OS::get_singleton()->get_ticks_msec() - start < uint64_t(p_timeout_ms)) {
		// Each round polls all endpoints before the condition is checked, so both sides of a
		// connection advance even if the first poll already satisfied it.
		for (WebSocketMultiplayerPeer *endpoint : p_endpoints) {
			endpoint->poll();
		}
		// With an empty function the loop polls for the full time and returns false, which serves
		// to let time pass or to show that nothing happens.
		if (p_done && p_done()) {
			return true;
		}
		// Half a millisecond between rounds keeps the wait from spinning; the default 3000 ms
		// allows at most about 6000 rounds.
		usleep(500);
	}
	return false;
}

inline std::vector<uint8_t> bytes_of(const std::string &p_text) {
	// Copies by the string's length, so embedded zero bytes are kept and no terminator is added.
	return std::vector<uint8_t>(p_text.begin(), p_text.end());
}

inline std::string hex(const uint8_t *p_data, int p_size) {
	static const char digits[] = "0123456789abcdef";
	std::string out;
	for (int i = 0; i < p_size; i++) {
		if (i > 0) {
			out += ' ';
		}
		// High half first: the bytes 0x81 and 0x05 give "81 05". A size of 0 gives an empty
		// string.
		out += digits[p_data[i] >> 4];
		out += digits[p_data[i] & 15];
	}
	return out;
}

inline Vector<String> strings(std::initializer_list<const char *> p_items) {
	Vector<String> out;
	for (const char *item : p_items) {
		out.push_back(String(item));
	}
	return out;
}

} // namespace websocket_test

#endif // ZARVO_WEBSOCKET_TEST_SUPPORT_H
