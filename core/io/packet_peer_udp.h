#ifndef ZARVO_PACKET_PEER_UDP_H
#define ZARVO_PACKET_PEER_UDP_H

#include "core/io/ip.h"
#include "core/io/net_socket.h"
#include "core/io/packet_peer.h"
#include "core/list.h"

class UDPServer;

// A UDP endpoint. Received datagrams wait in a byte ring as records (16 address bytes,
// port, size, payload; never a partial record) until taken; each packet operation first
// drains the socket. A peer handed out by a UDPServer shares the server's socket and
// receives only what the server routes to it.
class PacketPeerUDP : public PacketPeer {
	ZARVO_CLASS(PacketPeerUDP, PacketPeer);

	enum {
		PACKET_BUFFER_SIZE = 65536,
		RECORD_HEADER_SIZE = 24,
	};

	RingQueue<uint8_t> rb;
	uint8_t recv_buffer[PACKET_BUFFER_SIZE];
	uint8_t packet_buffer[PACKET_BUFFER_SIZE];
	IP_Address packet_ip;
	int packet_port = 0;
	int queue_count = 0;

	IP_Address peer_addr;
	int peer_port = 0;
	bool connected = false;
	bool blocking = true;
	bool broadcast = false;
	UDPServer *udp_server = nullptr;
	Ref<NetSocket> _sock;

	Error _poll();
	Error _open_for(const IP_Address &p_addr);

	Error _listen(int p_port, const String &p_bind_address = "*", int p_recv_buffer_size = 65536);
	Error _connect_to_host(const String &p_host, int p_port);
	Error _set_dest_address(const String &p_address, int p_port);
	Error _join_multicast_group(const String &p_multi_address, const String &p_if_name);
	Error _leave_multicast_group(const String &p_multi_address, const String &p_if_name);
	String _get_packet_ip() const { return packet_ip; }

protected:
	static void register_methods();

public:
	// Sizes below 0 or from 2^30 are refused: the ring would pass the engine's 32-bit sizes.
	Error listen(uint16_t p_port, const IP_Address &p_bind_address = IP_Address::wildcard_address(), int p_recv_buffer_size = 65536);
	void close();
	Error wait();
	bool is_listening() const;
	Error connect_to_host(const IP_Address &p_host, uint16_t p_port);
	bool is_connected_to_host() const { return connected; }
	IP_Address get_packet_address() const { return packet_ip; }
	int get_packet_port() const { return packet_port; }
	Error set_dest_address(const IP_Address &p_address, uint16_t p_port);
	void set_broadcast_enabled(bool p_enabled);
	void set_blocking_mode(bool p_enable) { blocking = p_enable; }
	Error join_multicast_group(const IP_Address &p_multi_address, const String &p_if_name);
	Error leave_multicast_group(const IP_Address &p_multi_address, const String &p_if_name);

	// One record; ERR_OUT_OF_MEMORY, with nothing stored, when it does not fit.
	Error enqueue_packet(const IP_Address &p_from, uint16_t p_port, const uint8_t *p_buf, int p_size);
	void attach_to_server(Ref<NetSocket> p_sock, const IP_Address &p_addr, uint16_t p_port, UDPServer *p_server);
	void detach_from_server();
	int get_ring_capacity() const { return rb.size(); }

	virtual int get_available_packet_count() const override;
	virtual Error get_packet(const uint8_t **r_buffer, int &r_buffer_size) override;
	virtual Error put_packet(const uint8_t *p_buffer, int p_buffer_size) override;
	virtual int get_max_packet_size() const override { return 512; }

	PacketPeerUDP();
	virtual ~PacketPeerUDP();
};

// Binds one socket and turns each new remote address and port into a PacketPeerUDP that
// shares it; at most max_pending_connections senders wait to be taken.
class UDPServer : public Reference {
	ZARVO_CLASS(UDPServer, Reference);

	struct Peer {
		PacketPeerUDP *peer = nullptr;
		Ref<PacketPeerUDP> owned; // Held only while pending: the server owns those peers.
		IP_Address ip;
		uint16_t port = 0;
		bool operator==(const Peer &p_other) const { return ip == p_other.ip && port == p_other.port; }
	};

	uint8_t recv_buffer[65536];
	List<Peer> peers;
	List<Peer> pending;
	int max_pending_connections = 16;
	Ref<NetSocket> _sock;

	Error _listen(int p_port, const String &p_bind_address = "*");

protected:
	static void register_methods();

public:
	// A taken peer leaves the server's list when it closes.
	void remove_peer(const IP_Address &p_ip, uint16_t p_port);
	Error listen(uint16_t p_port, const IP_Address &p_bind_address = IP_Address::wildcard_address());
	Error poll();
	bool is_listening() const;
	bool is_connection_available() const;
	void set_max_pending_connections(int p_max);
	int get_max_pending_connections() const { return max_pending_connections; }
	int get_pending_count() const { return pending.size(); }
	Ref<PacketPeerUDP> take_connection();
	void stop();

	UDPServer();
	virtual ~UDPServer();
};

#endif // ZARVO_PACKET_PEER_UDP_H
