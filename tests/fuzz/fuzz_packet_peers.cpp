// Arbitrary bytes as the stream under the packet framing (fed in chunks the input picks)
// and as datagrams through the UDP receive ring, each packet then decoded as a value.
// Any input must give packets and values or clear errors: no crash, no hang, nothing
// leaked.

#include <cstring>

#include "core/class_db.h"
#include "core/io/marshalls.h"
#include "core/io/packet_peer.h"
#include "core/io/packet_peer_udp.h"
#include "core/os/memory.h"
#include "core/pool_vector.h"
#include "core/print_string.h"
#include "core/string_name.h"
#include "drivers/unix/net_socket_posix.h"
#include "tests/fuzz/fuzz_check.h"

// Hands out the input in chunks of a chosen size.
class ChunkStream : public StreamPeer {
	ZARVO_CLASS(ChunkStream, StreamPeer);

public:
	const uint8_t *data = nullptr;
	int size = 0;
	int pos = 0;
	int chunk = 1;

	Error put_data(const uint8_t *, int) override { return OK; }
	Error put_partial_data(const uint8_t *, int p_bytes, int &r_sent) override {
		r_sent = p_bytes;
		return OK;
	}
	Error get_data(uint8_t *, int) override { return ERR_UNAVAILABLE; }
	Error get_partial_data(uint8_t *p_buffer, int p_bytes, int &r_received) override {
		int n = size - pos;
		n = n < chunk ? n : chunk;
		n = n < p_bytes ? n : p_bytes;
		memcpy(p_buffer, data + pos, n > 0 ? n : 0);
		pos += n > 0 ? n : 0;
		r_received = n > 0 ? n : 0;
		return OK;
	}
	int get_available_bytes() const override { return size - pos; }
};

static void release_classes() {
	ClassDB::cleanup();
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	print_errors_flag = false;
	print_lines_flag = false;
	StringName::setup();
	PoolAllocationTable::create();
	ClassDB::class_exists("Object");
	atexit(release_classes);
	NetSocketPosix::make_default();
	ChunkStream::register_class_entry();
	PacketPeerStream::register_class_entry();
	PacketPeerUDP::register_class_entry();
	EncodedObjectAsID::register_class();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size < 2) {
		return 0;
	}
	const uint64_t blocks_before = Memory::get_live_blocks();
	{
		Ref<ChunkStream> stream;
		stream.create_new();
		stream->data = p_data + 2;
		stream->size = int(p_size - 2);
		stream->chunk = 1 + p_data[0] * 64;
		Ref<PacketPeerStream> pps;
		pps.create_new();
		pps->set_input_buffer_max_size(1 << (8 + (p_data[1] & 7)));
		pps->set_stream_peer(stream);
		const bool allow_objects = p_data[1] & 8;
		for (int rounds = 0; rounds < 4 * int(p_size) + 8; rounds++) {
			const int count = pps->get_available_packet_count();
			FUZZ_CHECK(count >= 0);
			Variant v;
			const Error err = pps->get_var(v, allow_objects);
			if (err != OK && stream->pos >= stream->size && count == 0) {
				break;
			}
		}

		// The same bytes as datagrams: chunks of the chosen size, through the ring.
		Ref<PacketPeerUDP> udp;
		udp.create_new();
		const IP_Address from(String("127.0.0.1"));
		// Bound to a port the system picks, so that reads drain nothing but the ring.
		udp->listen(0, from);
		for (int at = 2; at < int(p_size); at += stream->chunk) {
			const int n = int(p_size) - at < stream->chunk ? int(p_size) - at : stream->chunk;
			udp->enqueue_packet(from, 4242, p_data + at, n);
		}
		int packets = udp->get_available_packet_count();
		while (packets-- > 0) {
			Variant v;
			udp->get_var(v, allow_objects);
			FUZZ_CHECK(udp->get_packet_port() == 4242);
		}
		FUZZ_CHECK(udp->get_available_packet_count() == 0);
	}
	FUZZ_CHECK(Memory::get_live_blocks() == blocks_before);
	return 0;
}
