#ifndef ZARVO_STREAM_PEER_TCP_H
#define ZARVO_STREAM_PEER_TCP_H

#include "core/io/ip_address.h"
#include "core/io/net_socket.h"
#include "core/io/stream_peer.h"

// A TCP connection on the platform's socket. connect_to_host starts a non-blocking
// connect; get_status polls it, and a connect still pending after
// "network/limits/tcp/connect_timeout_seconds" becomes an error. The blocking transfers
// fail without touching the buffer when the peer is not connected, and a connection the
// other side closed disconnects the peer.
class StreamPeerTCP : public StreamPeer {
	ZARVO_CLASS(StreamPeerTCP, StreamPeer);

public:
	enum Status {
		STATUS_NONE,
		STATUS_CONNECTING,
		STATUS_CONNECTED,
		STATUS_ERROR,
	};

private:
	Ref<NetSocket> _sock;
	uint64_t timeout = 0; // Milliseconds of the monotonic clock.
	Status status = STATUS_NONE;
	IP_Address peer_host;
	uint16_t peer_port = 0;

	Error _poll_connection();
	Error write(const uint8_t *p_data, int p_bytes, int &r_sent, bool p_block);
	Error read(uint8_t *p_buffer, int p_bytes, int &r_received, bool p_block);

public:
	Error connect_to_host(const IP_Address &p_host, uint16_t p_port);
	Status get_status();
	void disconnect_from_host();
	void set_no_delay(bool p_enabled);
	IP_Address get_connected_host() const { return peer_host; }
	uint16_t get_connected_port() const { return peer_port; }

	virtual Error put_data(const uint8_t *p_data, int p_bytes) override;
	virtual Error put_partial_data(const uint8_t *p_data, int p_bytes, int &r_sent) override;
	virtual Error get_data(uint8_t *p_buffer, int p_bytes) override;
	virtual Error get_partial_data(uint8_t *p_buffer, int p_bytes, int &r_received) override;
	virtual int get_available_bytes() const override;

	StreamPeerTCP();
	virtual ~StreamPeerTCP();
};

#endif // ZARVO_STREAM_PEER_TCP_H
