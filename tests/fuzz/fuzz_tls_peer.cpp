// Outside bytes as the other side of TLS and DTLS handshakes: the first byte chooses a
// TLS client, a TLS server (over an in-memory stream whose reads give the input in
// chunks) or a DTLS server (the input as datagrams in the UDP receive ring). Any input
// must end in a status or a clear error: no crash, no hang, nothing leaked.

#include <cstring>

#include "core/class_db.h"
#include "core/io/packet_peer_udp.h"
#include "core/os/memory.h"
#include "core/pool_vector.h"
#include "core/print_string.h"
#include "core/string_name.h"
#include "drivers/unix/net_socket_posix.h"
#include "modules/mbedtls/packet_peer_mbed_dtls.h"
#include "modules/mbedtls/register_types.h"
#include "modules/mbedtls/stream_peer_mbedtls.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

// Reads hand out the input a chunk at a time; writes are taken and dropped.
class InputStream : public StreamPeer {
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
	Error get_data(uint8_t *p_buffer, int p_bytes) override {
		int got = 0;
		return get_partial_data(p_buffer, p_bytes, got) == OK && got == p_bytes ? OK : ERR_FILE_EOF;
	}
	Error get_partial_data(uint8_t *p_buffer, int p_bytes, int &r_received) override {
		int n = size - pos;
		n = n < chunk ? n : chunk;
		n = n < p_bytes ? n : p_bytes;
		if (n > 0) {
			memcpy(p_buffer, data + pos, size_t(n));
			pos += n;
		}
		r_received = n > 0 ? n : 0;
		return OK;
	}
	int get_available_bytes() const override { return size - pos; }
};

Ref<CryptoKey> server_key;
Ref<X509Certificate> server_cert;

void release() {
	server_key.unref();
	server_cert.unref();
	unregister_mbedtls_types();
	ClassDB::cleanup();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	print_errors_flag = false;
	print_lines_flag = false;
	StringName::setup();
	PoolAllocationTable::create();
	ClassDB::class_exists("Object");
	atexit(release);
	NetSocketPosix::make_default();
	Resource::register_class_entry();
	CryptoKey::register_class_entry();
	X509Certificate::register_class_entry();
	Crypto::register_class_entry();
	StreamPeerSSL::register_class_entry();
	PacketPeerDTLS::register_class_entry();
	DTLSServer::register_class_entry();
	PacketPeerUDP::register_class_entry();
	register_mbedtls_types();
	Ref<Crypto> crypto = Ref<Crypto>(Crypto::create());
	server_key = crypto->generate_rsa(1024);
	server_cert = crypto->generate_self_signed_certificate(server_key, "CN=localhost", "20200101000000", "20400101000000");
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size < 2 || p_size > 65536) {
		return 0;
	}
	const uint64_t blocks_before = Memory::get_live_blocks();
	{
		const int mode = p_data[0] % 3;
		const int chunk = 1 + p_data[1] * 8;
		if (mode < 2) {
			Ref<InputStream> stream;
			stream.create_new();
			stream->data = p_data + 2;
			stream->size = int(p_size - 2);
			stream->chunk = chunk;
			Ref<StreamPeerSSL> tls = Ref<StreamPeerSSL>(StreamPeerSSL::create());
			tls->set_blocking_handshake_enabled(false);
			const Error err = mode == 0 ? tls->connect_to_stream(stream, false, String(), server_cert) : tls->accept_stream(stream, server_key, server_cert);
			FUZZ_CHECK(err == OK || err == FAILED);
			// Each step reads at least one byte or ends the connection.
			for (int rounds = 0; rounds < int(p_size) + 8; rounds++) {
				const StreamPeerSSL::Status status = tls->get_status();
				if (status != StreamPeerSSL::STATUS_HANDSHAKING && status != StreamPeerSSL::STATUS_CONNECTED) {
					break;
				}
				if (status == StreamPeerSSL::STATUS_HANDSHAKING) {
					tls->poll();
				} else {
					uint8_t buf[512];
					int got = 0;
					tls->get_partial_data(buf, sizeof(buf), got);
					FUZZ_CHECK(got >= 0 && got <= int(sizeof(buf)));
				}
				if (stream->pos >= stream->size && rounds > 2) {
					break;
				}
			}
			tls->disconnect_from_stream();
		} else {
			Ref<PacketPeerUDP> udp;
			udp.create_new();
			const IP_Address local(String("127.0.0.1"));
			// Bound to a port the system picks; answers go to the discard port.
			udp->listen(0, local);
			udp->set_dest_address(local, 9);
			for (int at = 2; at < int(p_size); at += chunk) {
				const int n = int(p_size) - at < chunk ? int(p_size) - at : chunk;
				udp->enqueue_packet(local, 4242, p_data + at, n);
			}
			Ref<DTLSServer> server = Ref<DTLSServer>(DTLSServer::create());
			server->setup(server_key, server_cert);
			Ref<PacketPeerDTLS> peer = server->take_connection(udp);
			for (int rounds = 0; rounds < 64 && peer->get_status() == PacketPeerDTLS::STATUS_HANDSHAKING; rounds++) {
				peer->poll();
			}
			if (peer->get_status() == PacketPeerDTLS::STATUS_CONNECTED) {
				const uint8_t *packet = nullptr;
				int size = 0;
				peer->get_packet(&packet, size);
			}
			peer->disconnect_from_peer();
		}
	}
	FUZZ_CHECK(Memory::get_live_blocks() == blocks_before);
	return 0;
}
