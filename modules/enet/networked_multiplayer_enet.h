/*
 * Declares a peer that is either the server or one client of an ENet session and shows both
 * through the engine's packet interface. poll takes events from the host and hands each to a
 * handler, which updates peer_map, emits signals or queues data in incoming_packets. get_packet
 * takes from that queue, while put_packet hands its packet straight to ENet. The target peer,
 * transfer mode and transfer channel are kept between calls and read by put_packet, so set them
 * before sending. Without calls to poll nothing arrives and no peer is seen to come or go.
 */
#ifndef ZARVO_NETWORKED_MULTIPLAYER_ENET_H
#define ZARVO_NETWORKED_MULTIPLAYER_ENET_H

// The multiplayer transport over ENet. A server (peer 1) takes up to 4095 clients, each
// with a random 31-bit id sent as its connect data; it relays their packets (an 8-byte
// header: u32 source, i32 target, little-endian) and tells them who comes and goes with
// 8-byte system messages on channel 0. Clients talk to the server only.

#include <enet/enet.h>

#include <vector>

#include "core/crypto/crypto.h"
#include "core/io/networked_multiplayer_peer.h"
#include "core/list.h"
#include "core/map.h"

class NetworkedMultiplayerENet : public NetworkedMultiplayerPeer {
	ZARVO_CLASS(NetworkedMultiplayerENet, NetworkedMultiplayerPeer);

public:
	// Both ends must use the same mode, as the packets written here do not say which one was used.
	enum CompressionMode : int {
		COMPRESS_NONE,
		COMPRESS_RANGE_CODER,
		COMPRESS_FASTLZ,
		COMPRESS_ZLIB,
		COMPRESS_ZSTD,
	};

	// The first u32 of a system message; the second is the id of the client it concerns.
	enum {
		SYSMSG_PEER_JOINED = 0,
		SYSMSG_PEER_LEFT = 1,
	};

	// put_packet picks one of the two default channels by transfer mode. The last value is a
	// count, the starting channel_count, and not a channel of its own.
	enum {
		SYSCH_CONFIG = 0,
		SYSCH_DEFAULT_RELIABLE = 1,
		SYSCH_DEFAULT_UNRELIABLE = 2,
		SYSCH_MAX = 3,
	};

	// ENet numbers channels with 8 bits.
	static constexpr int MAX_CHANNELS = 255;
	static constexpr int MAX_CLIENTS = 4095;

private:
	// Copies are shallow: the packet, header included, is destroyed once, by whoever holds it
	// last.
	struct Packet {
		ENetPacket *packet = nullptr;
		int from = 0;
		int channel = -1;
	};

	bool active = false;
	bool server = false;
	uint32_t unique_id = 0;
	// 0 addresses everyone, a positive id that peer alone, and a negative one everyone but that
	// peer: -5 skips peer 5.
	int target_peer = 0;
	TransferMode transfer_mode = TRANSFER_MODE_RELIABLE;
	// Zero or less leaves the choice of channel to the transfer mode.
	int transfer_channel = -1;
	int channel_count = SYSCH_MAX;
	bool always_ordered = false;
	// Filled by poll and read by the _on_ handlers, which therefore make sense only when called
	// from it.
	ENetEvent event;
	ENetHost *host = nullptr;
	bool refuse_connections = false;
	bool server_relay = true;
	ConnectionStatus connection_status = CONNECTION_DISCONNECTED;
	// The server maps each client id to its connection. A client maps 1 to the server and the ids
	// of other clients to null, so check a value before using it.
	Map<int, ENetPeer *> peer_map;
	CompressionMode compression_mode = COMPRESS_NONE;
	List<Packet> incoming_packets;
	// Keeps the bytes last returned by get_packet alive.
	Packet current_packet;
	// Scratch buffers for the compressor; they grow when a datagram needs more and are then
	// reused.
	std::vector<uint8_t> src_compressor_mem;
	std::vector<uint8_t> dst_compressor_mem;
	ENetCompressor enet_compressor;
	IP_Address bind_ip;
	bool dtls_enabled = false;
	Ref<CryptoKey> dtls_key;
	Ref<X509Certificate> dtls_cert;
	bool dtls_verify = true;

	uint32_t _gen_unique_id() const;
	void _pop_current_packet();
	void _setup_compressor();
	void _send_system_message(ENetPeer *p_peer, uint32_t p_message, uint32_t p_id);
	void _tell_others(int p_except, uint32_t p_message, uint32_t p_id);
	void _release_id(ENetPeer *p_peer);
	// Makes the host and its socket; OK or the error to return.
	Error _create_host(const ENetAddress *p_address, int p_peer_count, int p_in_bandwidth, int p_out_bandwidth);
	void _destroy_host();

	void _on_connect();
	// True when poll must return at once (the session closed).
	bool _on_disconnect();
	void _on_receive();
	void _relay(ENetPacket *p_packet, int p_source, int p_except, int p_channel);

	// ENet calls plain function pointers, so these are static and find their object through
	// p_context.
	static size_t enet_compress(void *p_context, const ENetBuffer *p_in_buffers, size_t p_in_buffer_count, size_t p_in_limit,
			uint8_t *p_out_data, size_t p_out_limit);
	static size_t enet_decompress(void *p_context, const uint8_t *p_in_data, size_t p_in_limit, uint8_t *p_out_data, size_t p_out_limit);
	static void enet_compressor_destroy(void *p_context);

	void _set_bind_ip(const String &p_ip);
	String _get_peer_address_text(int p_peer_id) const;

protected:
	static void register_methods();

public:
	int get_available_packet_count() const override;
	// The returned buffer points into current_packet and lasts until the next get_packet or poll.
	Error get_packet(const uint8_t **r_buffer, int &r_buffer_size) override;
	Error put_packet(const uint8_t *p_buffer, int p_buffer_size) override;
	int get_max_packet_size() const override;
	void set_transfer_mode(TransferMode p_mode) override;
	TransferMode get_transfer_mode() const override;
	void set_target_peer(int p_peer) override;
	int get_packet_peer() const override;
	bool is_server() const override;
	void poll() override;
	int get_unique_id() const override;
	void set_refuse_new_connections(bool p_enable) override;
	bool is_refusing_new_connections() const override;
	ConnectionStatus get_connection_status() const override;
	virtual IP_Address get_peer_address(int p_peer_id) const;
	virtual int get_peer_port(int p_peer_id) const;

	Error create_server(int p_port, int p_max_clients = 32, int p_in_bandwidth = 0, int p_out_bandwidth = 0);
	Error create_client(const String &p_address, int p_port, int p_in_bandwidth = 0, int p_out_bandwidth = 0, int p_client_port = 0);
	void close_connection(uint32_t wait_usec = 100);
	void disconnect_peer(int p_peer, bool now = false);

	void set_peer_timeout(int p_peer_id, int p_timeout_limit, int p_timeout_min, int p_timeout_max);
	// Tells about the packet get_packet would return next; get_last_packet_channel tells about the
	// one it returned last.
	int get_packet_channel() const;
	int get_last_packet_channel() const;

	void set_compression_mode(CompressionMode p_mode);
	CompressionMode get_compression_mode() const { return compression_mode; }
	void set_bind_ip(const IP_Address &p_ip);
	void set_dtls_enabled(bool p_enabled);
	bool is_dtls_enabled() const { return dtls_enabled; }
	void set_dtls_verify_enabled(bool p_enabled);
	bool is_dtls_verify_enabled() const { return dtls_verify; }
	void set_dtls_key(Ref<CryptoKey> p_key);
	void set_dtls_certificate(Ref<X509Certificate> p_cert);
	void set_server_relay_enabled(bool p_enabled);
	bool is_server_relay_enabled() const { return server_relay; }
	void set_channel_count(int p_channel);
	int get_channel_count() const { return channel_count; }
	void set_transfer_channel(int p_channel);
	int get_transfer_channel() const { return transfer_channel; }
	void set_always_ordered(bool p_ordered);
	bool is_always_ordered() const { return always_ordered; }

	// For tests and tools: the session's ENet host, null while inactive.
	ENetHost *get_host() const { return host; }

	NetworkedMultiplayerENet();
	~NetworkedMultiplayerENet() override;
};

#endif // ZARVO_NETWORKED_MULTIPLAYER_ENET_H
