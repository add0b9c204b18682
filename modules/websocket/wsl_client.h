#ifndef ZARVO_WSL_CLIENT_H
#define ZARVO_WSL_CLIENT_H

// The WebSocket client: TCP, TLS for "wss://", the opening request and the check of the
// server's answer, then a WSLPeer for the frames. All progress happens in poll.

#include "core/io/stream_peer_ssl.h"
#include "core/io/stream_peer_tcp.h"
#include "modules/websocket/websocket_client.h"
#include "modules/websocket/websocket_handshake.h"
#include "modules/websocket/websocket_limits.h"
#include "modules/websocket/wsl_peer.h"

class WSLClient : public WebSocketClient, public WSLOwner {
	websocket_limits::BufferShifts _shifts;

	Ref<WSLPeer> _peer;
	Ref<StreamPeerTCP> _tcp_stream;
	Ref<StreamPeer> _connection;
	ByteString _request_bytes;
	int _request_sent = 0;
	uint8_t _response_head[websocket_handshake::HEAD_SIZE];
	int _response_pos = 0;
	String _key;
	String _host_name;
	Vector<String> _wanted_protocols;
	bool _tls_wanted = false;
	// The generator of handshake and masking keys, made on first use.
	Ref<Crypto> _random;

	void _do_handshake();
	void _fail_attempt();

	void notify_connected(const String &p_protocol);
	void notify_failed();
	void notify_disconnected(bool p_was_clean);

public:
	void _on_peer_packet(int32_t p_peer_id) override;
	void _on_close_request(int32_t p_peer_id, int p_code, const String &p_reason) override;

	static WebSocketClient *create();

	// Checks a terminated response head against the key sent and the protocols asked
	// for; r_protocol: the one the server chose.
	static bool _verify_headers(const char *p_head, const String &p_key, const Vector<String> &p_wanted_protocols, String &r_protocol);

	int get_max_packet_size() const override;
	void poll() override;
	ConnectionStatus get_connection_status() const override;
	Error set_buffers(int p_in_buffer, int p_in_packets, int p_out_buffer, int p_out_packets) override;
	Ref<WebSocketPeer> get_peer(int p_peer_id) const override;
	Error connect_to_host(String p_host, String p_path, uint16_t p_port, bool p_ssl, const Vector<String> &p_protocols = Vector<String>(),
			const Vector<String> &p_custom_headers = Vector<String>()) override;
	void disconnect_from_host(int p_code = 1000, String p_reason = String()) override;
	IP_Address get_connected_host() const override;
	uint16_t get_connected_port() const override;

	const websocket_limits::BufferShifts &get_shifts() const { return _shifts; }
	// The opening request of the current attempt.
	const ByteString &get_request_bytes() const { return _request_bytes; }

	WSLClient();
	~WSLClient() override;
};

#endif // ZARVO_WSL_CLIENT_H
