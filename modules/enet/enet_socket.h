#ifndef ZARVO_ENET_SOCKET_H
#define ZARVO_ENET_SOCKET_H

// ENet's platform layer, written on the engine's sockets. ENet's protocol core calls the
// enet_socket_*, enet_address_*, enet_time_* and enet_initialize functions of this
// module in place of its own (the executable's definitions win over the library's), so
// every datagram goes through NetSocket, and a host's socket can later be swapped for a
// DTLS one without ENet noticing. ENet's socket handle is an int: it indexes a table of
// socket objects, and an upgrade replaces the object under the same handle.

#include <enet/enet.h>

#include "core/crypto/crypto.h"
#include "core/io/dtls_server.h"
#include "core/io/net_socket.h"
#include "core/io/packet_peer_dtls.h"
#include "core/io/packet_peer_udp.h"
#include "core/map.h"

class ENetZarvoSocket {
public:
	virtual Error bind(IP_Address p_ip, uint16_t p_port) = 0;
	virtual Error sendto(const uint8_t *p_buffer, int p_len, int &r_sent, IP_Address p_ip, uint16_t p_port) = 0;
	virtual Error recvfrom(uint8_t *p_buffer, int p_len, int &r_read, IP_Address &r_ip, uint16_t &r_port) = 0;
	// 0 applied, -1 not supported.
	virtual int set_socket_option(ENetSocketOption p_option, int p_value) = 0;
	virtual void close() = 0;
	virtual void set_refuse_new_connections(bool p_refuse) { (void)p_refuse; }
	virtual ~ENetZarvoSocket() {}
};

class ENetUDP : public ENetZarvoSocket {
	Ref<NetSocket> sock;
	IP_Address address;
	uint16_t port = 0;
	bool bound = false;
	bool non_blocking = false;

public:
	Error bind(IP_Address p_ip, uint16_t p_port) override;
	Error sendto(const uint8_t *p_buffer, int p_len, int &r_sent, IP_Address p_ip, uint16_t p_port) override;
	Error recvfrom(uint8_t *p_buffer, int p_len, int &r_read, IP_Address &r_ip, uint16_t &r_port) override;
	int set_socket_option(ENetSocketOption p_option, int p_value) override;
	void close() override;
	// Waits up to p_timeout_ms for a datagram; used only by ENet's blocking service.
	bool wait_readable(int p_timeout_ms) const;

	bool is_bound() const { return bound; }
	IP_Address get_address() const { return address; }
	uint16_t get_port() const { return port; }

	ENetUDP();
	~ENetUDP() override;
};

class ENetDTLSClient : public ENetZarvoSocket {
	bool connected = false;
	Ref<PacketPeerUDP> udp;
	Ref<PacketPeerDTLS> dtls;
	bool verify = true;
	String for_hostname;
	Ref<X509Certificate> cert;

public:
	Error bind(IP_Address p_ip, uint16_t p_port) override;
	Error sendto(const uint8_t *p_buffer, int p_len, int &r_sent, IP_Address p_ip, uint16_t p_port) override;
	Error recvfrom(uint8_t *p_buffer, int p_len, int &r_read, IP_Address &r_ip, uint16_t &r_port) override;
	int set_socket_option(ENetSocketOption p_option, int p_value) override;
	void close() override;

	// False without a DTLS back end: no session could ever start.
	bool has_dtls() const { return dtls.is_valid(); }

	ENetDTLSClient(ENetUDP *p_base, Ref<X509Certificate> p_cert, bool p_verify, const String &p_for_hostname);
	~ENetDTLSClient() override;
};

class ENetDTLSServer : public ENetZarvoSocket {
	struct Entry {
		Ref<PacketPeerDTLS> peer;
		uint64_t last_active_msec = 0;
	};
	Ref<DTLSServer> dtls_server;
	Ref<UDPServer> udp_server;
	// Ordered by key text ("address:port"), which is the order datagrams are served in.
	Map<String, Entry> peers;
	// Every remote end gets an entry from its first accepted hello: a cap keeps senders
	// that never finish a session from growing the map without end.
	int max_peers = 0;
	Error setup_error = OK;

	void _make_room();

public:
	Error bind(IP_Address p_ip, uint16_t p_port) override;
	Error sendto(const uint8_t *p_buffer, int p_len, int &r_sent, IP_Address p_ip, uint16_t p_port) override;
	Error recvfrom(uint8_t *p_buffer, int p_len, int &r_read, IP_Address &r_ip, uint16_t &r_port) override;
	int set_socket_option(ENetSocketOption p_option, int p_value) override;
	void close() override;
	void set_refuse_new_connections(bool p_refuse) override;

	Error get_setup_error() const { return setup_error; }
	int get_peer_count() const { return peers.size(); }
	int get_max_peers() const { return max_peers; }

	static String make_key(const IP_Address &p_ip, uint16_t p_port);

	ENetDTLSServer(ENetUDP *p_base, Ref<CryptoKey> p_key, Ref<X509Certificate> p_cert, int p_max_peers);
	~ENetDTLSServer() override;
};

// The socket object behind an ENet handle; null for a handle that is not in the table.
ENetZarvoSocket *enet_zarvo_socket(ENetSocket p_socket);

void enet_host_refuse_new_connections(ENetHost *p_host, bool p_refuse);
// Both give the DTLS setup's result; the host keeps its socket handle either way.
// p_max_peers bounds the server's per-address DTLS sessions.
Error enet_host_upgrade_to_dtls_server(ENetHost *p_host, Ref<CryptoKey> p_key, Ref<X509Certificate> p_cert, int p_max_peers);
Error enet_host_upgrade_to_dtls_client(ENetHost *p_host, Ref<X509Certificate> p_cert, bool p_verify, const String &p_for_hostname);

// ENet's IPv4 address record and the engine's address.
IP_Address enet_address_to_ip(const ENetAddress &p_address);
// False when the address has no IPv4 form, which the record cannot hold.
bool enet_address_from_ip(const IP_Address &p_ip, uint16_t p_port, ENetAddress &r_address);

#endif // ZARVO_ENET_SOCKET_H
