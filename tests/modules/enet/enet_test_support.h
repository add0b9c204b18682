#ifndef ZARVO_ENET_TEST_SUPPORT_H
#define ZARVO_ENET_TEST_SUPPORT_H

// What the ENet tests share: a signal log, a loop that polls peers until a condition
// holds (bounded), the stock ENet peer script, and byte helpers.

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/class_db.h"
#include "core/os/os.h"
#include "modules/enet/networked_multiplayer_enet.h"
#include "tests/modules/mbedtls/mbedtls_test_utils.h"
#include "tests/test_utils.h"

namespace enet_test {

// Records the multiplayer peer signals as "peer_connected 5", "connection_succeeded", ...
class ENetSignalLog : public Object {
	ZARVO_CLASS(ENetSignalLog, Object);

public:
	std::vector<std::string> events;

	void on_peer_connected(int p_id) { events.push_back("peer_connected " + std::to_string(p_id)); }
	void on_peer_disconnected(int p_id) { events.push_back("peer_disconnected " + std::to_string(p_id)); }
	void on_connection_succeeded() { events.push_back("connection_succeeded"); }
	void on_connection_failed() { events.push_back("connection_failed"); }
	void on_server_disconnected() { events.push_back("server_disconnected"); }

	void watch(NetworkedMultiplayerENet *p_peer) {
		p_peer->connect("peer_connected", this, "on_peer_connected");
		p_peer->connect("peer_disconnected", this, "on_peer_disconnected");
		p_peer->connect("connection_succeeded", this, "on_connection_succeeded");
		p_peer->connect("connection_failed", this, "on_connection_failed");
		p_peer->connect("server_disconnected", this, "on_server_disconnected");
	}
	bool has(const std::string &p_event) const {
		for (const std::string &e : events) {
			if (e == p_event) {
				return true;
			}
		}
		return false;
	}

	static void register_methods() {
		ClassDB::bind_method("on_peer_connected", &ENetSignalLog::on_peer_connected);
		ClassDB::bind_method("on_peer_disconnected", &ENetSignalLog::on_peer_disconnected);
		ClassDB::bind_method("on_connection_succeeded", &ENetSignalLog::on_connection_succeeded);
		ClassDB::bind_method("on_connection_failed", &ENetSignalLog::on_connection_failed);
		ClassDB::bind_method("on_server_disconnected", &ENetSignalLog::on_server_disconnected);
	}
};

// A server session on a loopback port that no other test program holds; the port, or 0.
inline int create_server_on_free_port(NetworkedMultiplayerENet *p_server, int p_max_clients = 32) {
	for (int attempt = 0; attempt < 8; attempt++) {
		const int port = mbedtls_test::pick_port();
		ReportCapture quiet;
		if (p_server->create_server(port, p_max_clients) == OK) {
			return port;
		}
	}
	return 0;
}

// Polls every peer with a session until p_done holds or p_timeout_ms pass.
inline bool pump(std::initializer_list<NetworkedMultiplayerENet *> p_peers, const std::function<bool()> &p_done, int p_timeout_ms = 3000) {
	const uint64_t start = OS::get_singleton()->get_ticks_msec();
	while (OS::get_singleton()->get_ticks_msec() - start < uint64_t(p_timeout_ms)) {
		for (NetworkedMultiplayerENet *peer : p_peers) {
			if (peer->get_connection_status() != NetworkedMultiplayerPeer::CONNECTION_DISCONNECTED) {
				peer->poll();
			}
		}
		if (p_done && p_done()) {
			return true;
		}
		usleep(1000);
	}
	return false;
}

// Polls for a fixed time (to see that nothing arrives).
inline void pump_for(std::initializer_list<NetworkedMultiplayerENet *> p_peers, int p_ms) {
	pump(p_peers, nullptr, p_ms);
}

// Reads every queued packet as "from:payload".
inline std::vector<std::string> drain(NetworkedMultiplayerENet *p_peer) {
	std::vector<std::string> packets;
	while (p_peer->get_available_packet_count() > 0) {
		const int from = p_peer->get_packet_peer();
		const uint8_t *buffer = nullptr;
		int size = 0;
		if (p_peer->get_packet(&buffer, size) != OK) {
			break;
		}
		packets.push_back(std::to_string(from) + ":" + std::string(reinterpret_cast<const char *>(buffer), size));
	}
	return packets;
}

inline Error send_text(NetworkedMultiplayerENet *p_peer, int p_target, const std::string &p_text) {
	p_peer->set_target_peer(p_target);
	return p_peer->put_packet(reinterpret_cast<const uint8_t *>(p_text.data()), int(p_text.size()));
}

// The stock peer script beside this file, run with Debian's python3 (python3-enet).
inline std::string stock_peer_command() {
	return std::string("/usr/bin/python3 ") + ZARVO_ENET_TESTS_DIR + "/stock_enet_peer.py";
}

inline bool have_stock_enet() {
	return system("/usr/bin/python3 -c 'import enet' >/dev/null 2>&1") == 0;
}

} // namespace enet_test

#endif // ZARVO_ENET_TEST_SUPPORT_H
