// Arbitrary bytes as the opening handshake head that a WebSocket server reads from a new
// connection, or that a client reads as the server's answer. Every head must be accepted
// or refused with a report: no crash, no read past the 4096-byte head, nothing leaked;
// an accepted request gets an answer that ends its head.
//
// Input: byte 0 picks the side (bit 0: client), the protocols offered or asked for
// (bits 1-2: none, "a", "a" and "b", "chat") and the read size of the stream (bits 3-5);
// the rest is the head.

#include <cstdint>
#include <cstring>

#include "modules/websocket/websocket_handshake.h"
#include "modules/websocket/wsl_client.h"
#include "modules/websocket/wsl_server.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_websocket_setup.h"

using namespace fuzz_websocket;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	setup_engine();
	return 0;
}

static Vector<String> protocols_for(int p_pick) {
	Vector<String> protocols;
	if (p_pick == 1 || p_pick == 2) {
		protocols.push_back("a");
	}
	if (p_pick == 2) {
		protocols.push_back("b");
	}
	if (p_pick == 3) {
		protocols.push_back("chat");
	}
	return protocols;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size < 1) {
		return 0;
	}
	const uint8_t mode = p_data[0];
	const Vector<String> protocols = protocols_for((mode >> 1) & 3);
	const int chunk = 1 + ((mode >> 3) & 7);
	const uint8_t *head = p_data + 1;
	const size_t head_size = p_size - 1;

	if (mode & 1) {
		// The client reads byte by byte into its fixed buffer until the head ends.
		uint8_t buffer[websocket_handshake::HEAD_SIZE];
		memset(buffer, 0, sizeof(buffer));
		bool ended = false;
		for (size_t i = 0; i < head_size && i < sizeof(buffer); i++) {
			buffer[i] = head[i];
			if (websocket_handshake::head_ends_at(buffer, int(i))) {
				ended = true;
				break;
			}
		}
		if (ended) {
			String protocol;
			const bool accepted = WSLClient::_verify_headers(reinterpret_cast<const char *>(buffer), "dGhlIHNhbXBsZSBub25jZQ==", protocols, protocol);
			if (accepted && protocols.size() > 0) {
				bool known = false;
				for (int i = 0; i < protocols.size(); i++) {
					known = known || protocols[i] == protocol;
				}
				FUZZ_CHECK(known);
			}
		}
		return 0;
	}

	Ref<FuzzInputStream> stream;
	stream.create_new();
	stream->set_input(head, head_size, chunk, false);
	Ref<WSLServer::PendingPeer> pending;
	pending.create_new();
	pending->handshake_stream = stream;
	pending->accepted_msec = uint32_t(OS::get_singleton()->get_ticks_msec());
	Error err = ERR_BUSY;
	// One byte a call at most, so the head and its answer end within this many calls.
	for (int calls = 0; calls < 2 * websocket_handshake::HEAD_SIZE + 8 && err == ERR_BUSY; calls++) {
		err = pending->do_handshake(protocols);
	}
	FUZZ_CHECK(err != ERR_BUSY);
	FUZZ_CHECK(pending->req_pos <= websocket_handshake::HEAD_SIZE);
	if (err == OK) {
		FUZZ_CHECK(pending->request_done);
		const std::string answer(pending->response_bytes.get_data(), pending->response_bytes.length());
		FUZZ_CHECK(answer.compare(0, 34, "HTTP/1.1 101 Switching Protocols\r\n") == 0);
		FUZZ_CHECK(answer.size() >= 4 && answer.compare(answer.size() - 4, 4, "\r\n\r\n") == 0);
		// A chosen protocol is one offered.
		bool offered = pending->chosen_protocol.empty() && protocols.size() == 0;
		for (int i = 0; i < protocols.size(); i++) {
			offered = offered || protocols[i] == pending->chosen_protocol;
		}
		FUZZ_CHECK(offered);
	}
	return 0;
}
