// Arbitrary bytes as the stream of an open WebSocket connection (after its handshake),
// read by a server's or a client's peer, and in relay mode handed to the server's relay
// beside a second connection. Every input must end in a close, a report or a drained
// stream: no crash, no hang, no read past an input ring, nothing leaked, and no packet
// larger than the input buffer.
//
// Input: byte 0: bit 0 server side (expects masked frames), bit 1 relay mode, bits 2-4
// the input buffer shift less 4, bit 5 close locally once the input is read, bits 6-7
// the read size of the stream (1, 7, 64 or 4096 bytes); byte 1: the input packet shift
// (low three bits); the rest is the stream.

#include <cstdint>

#include "modules/websocket/wsl_peer.h"
#include "modules/websocket/wsl_server.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_websocket_setup.h"

using namespace fuzz_websocket;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	setup_engine();
	return 0;
}

namespace {

// A server whose map holds the connection under test (id 2) and a second one (id 3).
class FuzzRelayServer : public WSLServer {
public:
	void set_relay(bool p_enabled) { _is_multiplayer = p_enabled; }
	void add(int p_id, Ref<WSLPeer> p_peer) { _peer_map[p_id] = p_peer; }
	void drop_all() { _peer_map.clear(); }
	int queued() const { return int(_incoming_packets.size()); }
};

// The owner of a client-side connection: reads every packet as it comes.
class FuzzClientOwner : public WSLOwner {
public:
	Ref<WSLPeer> peer;
	int in_buf = 0;
	void _on_peer_packet(int32_t) override {
		const uint8_t *data = nullptr;
		int size = 0;
		while (peer->get_packet(&data, size) == OK) {
			FUZZ_CHECK(size < (1 << in_buf));
		}
	}
	void _on_close_request(int32_t, int, const String &) override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size < 2) {
		return 0;
	}
	const bool server_side = p_data[0] & 1;
	const bool relay = (p_data[0] >> 1) & 1;
	const int in_buf = 4 + ((p_data[0] >> 2) & 7);
	const bool close_locally = (p_data[0] >> 5) & 1;
	static const int chunks[] = { 1, 7, 64, 4096 };
	const int chunk = chunks[p_data[0] >> 6];
	const int in_pkt = p_data[1] & 7;

	Ref<FuzzInputStream> stream;
	stream.create_new();
	stream->set_input(p_data + 2, p_size - 2, chunk, true);
	Ref<Crypto> random = Ref<Crypto>(Crypto::create());

	Ref<FuzzRelayServer> server;
	server.create_new();
	server->set_relay(relay);
	FuzzClientOwner client_owner;
	client_owner.in_buf = in_buf;
	WSLOwner *owner = server_side ? static_cast<WSLOwner *>(server.ptr()) : &client_owner;

	Ref<WSLPeer> peer = Ref<WSLPeer>(static_cast<WSLPeer *>(WSLPeer::create()));
	peer->make_context(WSLPeer::new_record(owner, server_side, 2, stream, Ref<StreamPeerTCP>(), random), in_buf, in_pkt, in_buf, in_pkt);
	FUZZ_CHECK(peer->is_connected_to_host());
	client_owner.peer = peer;

	Ref<FuzzInputStream> other_stream;
	other_stream.create_new();
	other_stream->set_input(nullptr, 0, 1, true);
	Ref<WSLPeer> other = Ref<WSLPeer>(static_cast<WSLPeer *>(WSLPeer::create()));
	other->make_context(WSLPeer::new_record(server.ptr(), true, 3, other_stream, Ref<StreamPeerTCP>(), random), in_buf, in_pkt, in_buf, in_pkt);
	server->add(2, peer);
	server->add(3, other);

	// Every poll reads at least one byte while input is left, so this ends it.
	bool closed = false;
	for (size_t polls = 0; polls < p_size + 4 && peer->is_connected_to_host(); polls++) {
		peer->poll();
		FUZZ_CHECK(peer->get_available_packet_count() < (1 << in_pkt));
		if (server_side && !relay) {
			const uint8_t *data = nullptr;
			int size = 0;
			while (peer->is_connected_to_host() && peer->get_packet(&data, size) == OK) {
				FUZZ_CHECK(size < (1 << in_buf));
			}
		}
		if (stream->exhausted() && !closed && close_locally && peer->is_connected_to_host()) {
			peer->close(1000, "fuzz");
			closed = true;
		}
		if (stream->exhausted() && polls > 2 && !close_locally) {
			break;
		}
	}
	if (peer->is_connected_to_host()) {
		peer->close_immediately();
	}
	FUZZ_CHECK(!peer->is_connected_to_host());
	while (server->queued() > 0) {
		const uint8_t *data = nullptr;
		int size = 0;
		FUZZ_CHECK(server->get_packet(&data, size) == OK);
	}
	server->drop_all();
	return 0;
}
