#ifndef ZARVO_WSL_SERVER_H
#define ZARVO_WSL_SERVER_H

// The WebSocket server: accepts TCP connections (through TLS when a key and a certificate
// are set), keeps each as a pending peer until its opening request is read, checked and
// answered within a second of acceptance, then gives it an id and a WSLPeer.

#include <vector>

#include "core/io/stream_peer_ssl.h"
#include "core/io/stream_peer_tcp.h"
#include "modules/websocket/websocket_handshake.h"
#include "modules/websocket/websocket_limits.h"
#include "modules/websocket/websocket_server.h"
#include "modules/websocket/wsl_peer.h"

class WSLServer : public WebSocketServer, public WSLOwner {
public:
	// Connections whose handshake has not ended, at most; newer ones are closed at once.
	static constexpr int MAX_PENDING_PEERS = 128;
	// The time a connection has from acceptance for TLS, request and answer.
	static constexpr uint32_t HANDSHAKE_TIMEOUT_MSEC = 1000;

	class PendingPeer : public Reference {
		bool _parse_request(const Vector<String> &p_protocols);

	public:
		Ref<StreamPeerTCP> tcp_stream;
		Ref<StreamPeer> handshake_stream;
		bool tls = false;
		uint32_t accepted_msec = 0;
		uint8_t request_head[websocket_handshake::HEAD_SIZE];
		int req_pos = 0;
		String client_key;
		String chosen_protocol;
		bool request_done = false;
		ByteString response_bytes;
		int response_pos = 0;

		Error do_handshake(const Vector<String> &p_protocols);

		PendingPeer();
	};

private:
	websocket_limits::BufferShifts _shifts;
	Ref<TCP_Server> _server;
	std::vector<Ref<PendingPeer>> _pending_peers;
	Vector<String> _offered_protocols;

	int32_t make_peer_id() const;

	void notify_connected(int32_t p_peer_id, const String &p_protocol);
	void notify_disconnected(int32_t p_peer_id, bool p_was_clean);

public:
	void _on_peer_packet(int32_t p_peer_id) override;
	void _on_close_request(int32_t p_peer_id, int p_code, const String &p_reason) override;

	static WebSocketServer *create();

	int get_max_packet_size() const override;
	void poll() override;
	ConnectionStatus get_connection_status() const override;
	Error set_buffers(int p_in_buffer, int p_in_packets, int p_out_buffer, int p_out_packets) override;
	Ref<WebSocketPeer> get_peer(int p_peer_id) const override;
	Error listen(int p_port, const Vector<String> &p_protocols = Vector<String>(), bool p_multiplayer = false) override;
	void stop() override;
	bool is_listening() const override;
	bool has_peer(int p_id) const override;
	IP_Address get_peer_address(int p_peer_id) const override;
	int get_peer_port(int p_peer_id) const override;
	void disconnect_peer(int p_peer_id, int p_code = 1000, String p_reason = String()) override;

	int get_pending_peer_count() const { return int(_pending_peers.size()); }
	const websocket_limits::BufferShifts &get_shifts() const { return _shifts; }

	WSLServer();
	~WSLServer() override;
};

#endif // ZARVO_WSL_SERVER_H
