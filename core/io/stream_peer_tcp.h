#ifndef ZARVO_STREAM_PEER_TCP_H
#define ZARVO_STREAM_PEER_TCP_H

#include "core/io/ip.h"
#include "core/io/ip_address.h"
#include "core/io/net_socket.h"
#include "core/io/stream_peer.h"

// A TCP connection on the platform's socket, always non-blocking underneath; the
// blocking transfers wait on the socket. connect_to_host starts the attempt, and only
// status queries, reads and writes advance it; one still pending after
// "network/limits/tcp/connect_timeout_seconds" becomes an error. A connection the other
// side closed disconnects the peer.
class StreamPeerTCP : public StreamPeer {
	ZARVO_CLASS(StreamPeerTCP, StreamPeer);

public:
	enum Status : int {
		STATUS_NONE,
		STATUS_CONNECTING,
		STATUS_CONNECTED,
		STATUS_ERROR,
	};

private:
	Ref<NetSocket> _sock;
	uint64_t timeout = 0; // Deadline in milliseconds of the monotonic clock, 64-bit.
	Status status = STATUS_NONE;
	IP_Address peer_host;
	uint16_t peer_port = 0;

	Error _poll_connection();
	Error write(const uint8_t *p_data, int p_bytes, int &r_sent, bool p_block);
	Error read(uint8_t *p_buffer, int p_bytes, int &r_received, bool p_block);

	// Ports outside 0-65535 are refused, never cut to 16 bits.
	Error _connect(const String &p_address, int p_port);
	String _get_connected_host() const { return peer_host; }

protected:
	static void register_methods();

public:
	// Takes a socket a server accepted; the first status query confirms it.
	void adopt_socket(Ref<NetSocket> p_sock, IP_Address p_host, uint16_t p_port);
	Error connect_to_host(const IP_Address &p_host, uint16_t p_port);
	bool is_connected_to_host() const;
	Status get_status();
	void disconnect_from_host();
	void set_no_delay(bool p_enabled);
	// Waits up to p_timeout milliseconds (-1: without limit) for the socket to become
	// readable or writable; ERR_BUSY when the time ran out, FAILED without a socket.
	Error wait(NetSocket::PollType p_type, int p_timeout) const;
	IP_Address get_connected_host() const { return peer_host; }
	uint16_t get_connected_port() const { return peer_port; }
	// Waits until the socket can be read or written, at most p_timeout milliseconds (-1:
	// no limit), for layers above that must block without spinning. FAILED without an
	// open socket.
	Error wait_socket(NetSocket::PollType p_type, int p_timeout) const;

	virtual Error put_data(const uint8_t *p_data, int p_bytes) override;
	virtual Error put_partial_data(const uint8_t *p_data, int p_bytes, int &r_sent) override;
	virtual Error get_data(uint8_t *p_buffer, int p_bytes) override;
	virtual Error get_partial_data(uint8_t *p_buffer, int p_bytes, int &r_received) override;
	virtual int get_available_bytes() const override;

	StreamPeerTCP();
	virtual ~StreamPeerTCP();
};

// Listens on a port and hands out each incoming connection as a StreamPeerTCP.
class TCP_Server : public Reference {
	ZARVO_CLASS(TCP_Server, Reference);

	Ref<NetSocket> _sock;

	Error _listen(int p_port, const String &p_bind_address = "*");

protected:
	static void register_methods();

public:
	Error listen(uint16_t p_port, const IP_Address &p_bind_address = IP_Address::wildcard_address());
	bool is_listening() const;
	bool is_connection_available() const;
	// Null when nothing is pending.
	Ref<StreamPeerTCP> take_connection();
	void stop();

	TCP_Server();
	virtual ~TCP_Server();
};

#endif // ZARVO_STREAM_PEER_TCP_H
