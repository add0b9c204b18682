// Arbitrary ENet traffic into the ENet multiplayer peer's service loops, over 127.0.0.1:
// a stock ENet host connects to a server session (beside one of our clients) with
// connect data from the input, and another stock host serves one of our clients; both
// then send packets whose channel and bytes come from the input. Every packet must be
// queued, relayed or dropped with a report: no crash, no hang, nothing leaked. The same
// bytes also go through the peer's decompressor, which must give 0 or a length within
// the output.
//
// Input: byte 0 picks the compression mode of the decompressor check (low two bits) and
// whether the server relays (bit 2); bytes 1-4 are the connect data (little-endian);
// then records of a direction byte (even: to the server, odd: to our client), a channel
// byte and a length byte before that many bytes.

#include <unistd.h>

#include <cstring>
#include <vector>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/os/memory.h"
#include "core/pool_vector.h"
#include "core/print_string.h"
#include "core/string_name.h"
#include "modules/enet/networked_multiplayer_enet.h"
#include "platform/headless/os_server.h"
#include "tests/fuzz/fuzz_check.h"

static OS_Server *fuzz_os = nullptr;
static int base_port = 0;

static void release_engine() {
	ClassDB::cleanup();
	CoreNameTable::release();
	StringName::cleanup();
	PoolAllocationTable::cleanup();
	fuzz_os->finalize_core();
	free_object(fuzz_os);
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	print_errors_flag = false;
	fuzz_os = new_object<OS_Server>();
	fuzz_os->initialize_core();
	StringName::setup();
	PoolAllocationTable::create();
	CoreNameTable::create();
	ClassDB::class_exists("Object");
	ClassDB::register_class<NetworkedMultiplayerENet>();
	atexit(release_engine);
	base_port = 41000 + int(getpid() % 4000) * 2;
	return 0;
}

namespace {

ENetAddress loopback(int p_port) {
	ENetAddress address;
	enet_address_set_host_ip(&address, "127.0.0.1");
	address.port = enet_uint16(p_port);
	return address;
}

// Services a stock host, keeping its one peer once connected.
void service_raw(ENetHost *p_host, ENetPeer **r_peer) {
	ENetEvent event;
	while (enet_host_service(p_host, &event, 0) > 0) {
		if (event.type == ENET_EVENT_TYPE_CONNECT) {
			*r_peer = event.peer;
		} else if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
			*r_peer = nullptr;
		} else if (event.type == ENET_EVENT_TYPE_RECEIVE) {
			enet_packet_destroy(event.packet);
		}
	}
}

void drain(NetworkedMultiplayerENet *p_peer) {
	if (p_peer->get_connection_status() == NetworkedMultiplayerPeer::CONNECTION_DISCONNECTED) {
		return;
	}
	p_peer->poll();
	while (p_peer->get_available_packet_count() > 0) {
		const uint8_t *buffer = nullptr;
		int size = 0;
		FUZZ_CHECK(p_peer->get_packet(&buffer, size) == OK);
		FUZZ_CHECK(size >= 0);
	}
}

void pump(NetworkedMultiplayerENet *p_server, NetworkedMultiplayerENet *p_a, NetworkedMultiplayerENet *p_b, ENetHost *p_raw_client,
		ENetPeer **r_to_server, ENetHost *p_raw_server, ENetPeer **r_to_client, int p_rounds) {
	for (int i = 0; i < p_rounds; i++) {
		service_raw(p_raw_client, r_to_server);
		service_raw(p_raw_server, r_to_client);
		drain(p_server);
		drain(p_a);
		drain(p_b);
		usleep(200);
	}
}

void check_decompressor(int p_mode, const uint8_t *p_bytes, size_t p_size) {
	Ref<NetworkedMultiplayerENet> peer;
	peer.create_new();
	peer->set_compression_mode(NetworkedMultiplayerENet::CompressionMode(NetworkedMultiplayerENet::COMPRESS_FASTLZ + p_mode % 3));
	if (peer->create_server(0) != OK) {
		return;
	}
	ENetCompressor &compressor = peer->get_host()->compressor;
	FUZZ_CHECK(compressor.decompress != nullptr);
	std::vector<uint8_t> out(p_size * 3 + 1);
	const size_t got = compressor.decompress(compressor.context, p_bytes, p_size, out.data(), out.size());
	FUZZ_CHECK(got <= out.size());
	peer->close_connection(0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size < 5 || p_size > 4096) {
		return 0;
	}
	const uint64_t blocks_before = Memory::get_live_blocks();
	{
		const int flags = p_data[0];
		const uint32_t connect_data = uint32_t(p_data[1]) | (uint32_t(p_data[2]) << 8) | (uint32_t(p_data[3]) << 16) | (uint32_t(p_data[4]) << 24);
		check_decompressor(flags & 3, p_data + 5, p_size - 5);

		Ref<NetworkedMultiplayerENet> server, a, b;
		server.create_new();
		a.create_new();
		b.create_new();
		server->set_server_relay_enabled(!(flags & 4));
		const int port = base_port;
		if (server->create_server(port, 8) != OK) {
			return 0; // The port is someone else's: nothing to check.
		}
		a->create_client("127.0.0.1", port);
		ENetAddress raw_server_address = loopback(port + 1);
		ENetHost *raw_server = enet_host_create(&raw_server_address, 2, 3, 0, 0);
		ENetHost *raw_client = enet_host_create(nullptr, 1, 3, 0, 0);
		FUZZ_CHECK(raw_client != nullptr);
		ENetPeer *to_server = nullptr, *to_client = nullptr;
		if (raw_server) {
			b->create_client("127.0.0.1", port + 1);
			const ENetAddress server_address = loopback(port);
			enet_host_connect(raw_client, &server_address, 3, connect_data);
			for (int i = 0; i < 200 && (!to_server || !to_client); i++) {
				pump(server.ptr(), a.ptr(), b.ptr(), raw_client, &to_server, raw_server, &to_client, 1);
			}

			size_t pos = 5;
			while (pos + 3 <= p_size) {
				const bool to_our_client = p_data[pos] & 1;
				const int channel = p_data[pos + 1] % 3;
				const size_t length = p_data[pos + 2];
				pos += 3;
				const size_t take = length < p_size - pos ? length : p_size - pos;
				ENetPeer *peer = to_our_client ? to_client : to_server;
				if (peer) {
					ENetPacket *packet = enet_packet_create(p_data + pos, take, ENET_PACKET_FLAG_RELIABLE);
					if (enet_peer_send(peer, enet_uint8(channel), packet) < 0) {
						enet_packet_destroy(packet);
					}
				}
				pos += take;
			}
			enet_host_flush(raw_client);
			enet_host_flush(raw_server);
			pump(server.ptr(), a.ptr(), b.ptr(), raw_client, &to_server, raw_server, &to_client, 20);
		}

		for (NetworkedMultiplayerENet *peer : { server.ptr(), a.ptr(), b.ptr() }) {
			if (peer->get_connection_status() != NetworkedMultiplayerPeer::CONNECTION_DISCONNECTED) {
				peer->close_connection(0);
			}
		}
		enet_host_destroy(raw_client);
		if (raw_server) {
			enet_host_destroy(raw_server);
		}
	}
	FUZZ_CHECK(Memory::get_live_blocks() == blocks_before);
	return 0;
}
