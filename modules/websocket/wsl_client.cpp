/*
 * Takes a client connection from TCP through optional TLS and the HTTP upgrade to a WSLPeer that
 * carries the frames. connect_to_host checks its arguments, starts TCP and prepares the request;
 * poll() then moves the attempt on until _do_handshake hands the stream to the peer, and from
 * there on drives the peer and watches for its end. _connection tells the stages apart: null when
 * idle, the TCP stream at first, the TLS stream once that exists. disconnect_from_host brings all
 * of this back to idle.
 */
#include "modules/websocket/wsl_client.h"

#include <cstring>
#include <string>

#include "core/io/ip.h"

using websocket_handshake::HEAD_SIZE;

// Text that goes into the request as it is must not end a line or the head: it would add
// lines of its own.
static bool fits_in_header_line(const String &p_text) {
	for (int i = 0; i < p_text.length(); i++) {
		const char32_t c = p_text[i];
		// A path of "/a\r\nX: 1" would otherwise add a header X to the request.
		if (c == '\r' || c == '\n' || c == 0) {
			return false;
		}
	}
	return true;
}

static bool all_fit_in_header_lines(const Vector<String> &p_texts) {
	for (int i = 0; i < p_texts.size(); i++) {
		if (!fits_in_header_line(p_texts[i])) {
			return false;
		}
	}
	return true;
}

WebSocketClient *WSLClient::create() {
	WSLClient *client = new_object<WSLClient>();
	client->post_initialize();
	return client;
}

WSLClient::WSLClient() {
	_shifts = websocket_limits::shifts_from_settings("websocket_client");
	// Made before the reset below, which closes _peer without a null check.
	_peer = Ref<WSLPeer>(static_cast<WSLPeer *>(WSLPeer::create()));
	_tcp_stream.create_new();
	// Also gives _response_head its first zeroes, as the array has no initializer.
	disconnect_from_host();
}

WSLClient::~WSLClient() {
	_peer->close_immediately();
	// If this runs inside the peer's own poll, the call above only marks the record for
	// destruction. Clearing peer_alive then keeps later callbacks from using the record's owner
	// pointer to this object.
	_peer->orphan_record();
	disconnect_from_host();
}

int WSLClient::get_max_packet_size() const {
	// With an out_buffer shift of 16 this is 65536 less PROTO_SIZE.
	return (1 << _shifts.out_buffer) - PROTO_SIZE;
}

Error WSLClient::set_buffers(int p_in_buffer, int p_in_packets, int p_out_buffer, int p_out_packets) {
	// The shifts take effect when make_context sizes the peer's buffers, so they may change only
	// while there is no attempt or session.
	ERR_FAIL_COND_V(_connection.is_valid(), FAILED);
	return websocket_limits::shifts_from_arguments(p_in_buffer, p_in_packets, p_out_buffer, p_out_packets, _shifts);
}

Ref<WebSocketPeer> WSLClient::get_peer(int p_peer_id) const {
	WS_FAIL_COND_NULL_REF(p_peer_id != 1, WebSocketPeer);
	return _peer;
}

NetworkedMultiplayerPeer::ConnectionStatus WSLClient::get_connection_status() const {
	if (_peer->is_connected_to_host()) {
		return CONNECTION_CONNECTED;
	}
	if (_tcp_stream->is_connected_to_host()) {
		return CONNECTION_CONNECTING;
	}
	return CONNECTION_DISCONNECTED;
}

Error WSLClient::connect_to_host(String p_host, String p_path, uint16_t p_port, bool p_ssl, const Vector<String> &p_protocols,
		const Vector<String> &p_custom_headers) {
	ERR_FAIL_COND_V(_connection.is_valid(), ERR_ALREADY_IN_USE);
	ERR_FAIL_COND_V(!fits_in_header_line(p_host) || !fits_in_header_line(p_path), ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V(!all_fit_in_header_lines(p_protocols) || !all_fit_in_header_lines(p_custom_headers), ERR_INVALID_PARAMETER);
	if (_random.is_null()) {
		Crypto *random = Crypto::create();
		if (random) {
			_random = Ref<Crypto>(random);
		}
	}
	// Keys come from the cryptographic generator alone.
	ERR_FAIL_COND_V(_random.is_null(), ERR_UNAVAILABLE);

	// make_context refuses a peer that already has a record, and the last peer may still hold one
	// after its close.
	_peer = Ref<WSLPeer>(static_cast<WSLPeer *>(WSLPeer::create()));

	IP_Address addr;
	if (p_host.is_valid_ip_address()) {
		addr = IP_Address(p_host);
	} else if (IP::get_singleton()) {
		addr = IP::get_singleton()->resolve_hostname(p_host, IP::TYPE_ANY);
	}
	ERR_FAIL_COND_V(!addr.is_valid(), ERR_INVALID_PARAMETER);

	String port = "";
	// Only a port that is not the scheme's default is named: 443 adds nothing with TLS, but ":443"
	// without it.
	if ((p_port != 80 && !p_ssl) || (p_port != 443 && p_ssl)) {
		port = String(":") + String(std::to_string(p_port).c_str());
	}

	const String key = websocket_handshake::make_handshake_key(_random.ptr());
	ERR_FAIL_COND_V(key.empty(), ERR_UNAVAILABLE);

	const Error err = _tcp_stream->connect_to_host(addr, p_port);
	if (err != OK) {
		_tcp_stream->disconnect_from_host();
		// Refusals above are told by the return value alone; a failed TCP start raises the signal
		// as well.
		notify_failed();
		return err;
	}

	// A new connection starts a new session: nothing of the last one's relay survives.
	_peer_map.clear();
	_incoming_packets.clear();
	_peer_id = 0;

	// From here on poll() works on the attempt, and set_buffers and a second connect_to_host are
	// refused.
	_connection = _tcp_stream;
	_tls_wanted = p_ssl;
	_host_name = p_host;
	_wanted_protocols = p_protocols;
	_key = key;

	String request = "GET " + p_path + " HTTP/1.1\r\n";
	request += "Host: " + p_host + port + "\r\n";
	request += "Upgrade: websocket\r\n";
	request += "Connection: Upgrade\r\n";
	request += "Sec-WebSocket-Key: " + _key + "\r\n";
	request += "Sec-WebSocket-Version: 13\r\n";
	if (p_protocols.size() > 0) {
		request += "Sec-WebSocket-Protocol: ";
		for (int i = 0; i < p_protocols.size(); i++) {
			if (i > 0) {
				request += ",";
			}
			request += p_protocols[i];
		}
		request += "\r\n";
	}
	for (int i = 0; i < p_custom_headers.size(); i++) {
		request += p_custom_headers[i] + "\r\n";
	}
	request += "\r\n";
	_request_bytes = request.utf8();
	return OK;
}

void WSLClient::poll() {
	if (_peer->is_connected_to_host()) {
		// A handler may disconnect and connect again, which replaces _peer; this reference keeps
		// the polled peer alive until its poll returns.
		Ref<WSLPeer> peer = _peer;
		peer->poll();
		if (!peer->is_connected_to_host()) {
			// Reset before the signal, so that its handler finds _connection null and can connect
			// again.
			disconnect_from_host();
			notify_disconnected(peer->received_close_code != -1);
		}
		return;
	}

	if (_connection.is_null()) {
		return;
	}

	switch (_tcp_stream->get_status()) {
		case StreamPeerTCP::STATUS_NONE:
		case StreamPeerTCP::STATUS_ERROR:
			_fail_attempt();
			return;
		case StreamPeerTCP::STATUS_CONNECTING:
			return;
		case StreamPeerTCP::STATUS_CONNECTED:
			break;
	}

	if (_tls_wanted) {
		Ref<StreamPeerSSL> ssl;
		// TLS has not begun while _connection is still the TCP stream; later polls take the other
		// branch.
		if (_connection == _tcp_stream) {
			StreamPeerSSL *created = StreamPeerSSL::create();
			if (created) {
				ssl = Ref<StreamPeerSSL>(created);
			}
			ERR_FAIL_COND(ssl.is_null());
			ssl->set_blocking_handshake_enabled(false);
			// TLS gets the host as the caller wrote it, not the resolved address, since
			// certificates are matched by name.
			if (ssl->connect_to_stream(_tcp_stream, verify_ssl, _host_name, trusted_ssl_certificate) != OK) {
				_fail_attempt();
				return;
			}
			_connection = ssl;
		} else {
			ssl = _connection;
			ERR_FAIL_COND(ssl.is_null());
			ssl->poll();
		}
		const StreamPeerSSL::Status status = ssl->get_status();
		if (status == StreamPeerSSL::STATUS_HANDSHAKING) {
			return;
		}
		if (status != StreamPeerSSL::STATUS_CONNECTED) {
			_fail_attempt();
			return;
		}
	}

	_do_handshake();
}

void WSLClient::_fail_attempt() {
	disconnect_from_host();
	notify_failed();
}

void WSLClient::_do_handshake() {
	// The stream may take only a part: if 120 of 200 bytes go out, the next poll sends the other
	// 80 from offset 120.
	if (_request_sent < _request_bytes.length()) {
		int sent = 0;
		const Error err = _connection->put_partial_data(reinterpret_cast<const uint8_t *>(_request_bytes.get_data()) + _request_sent,
				_request_bytes.length() - _request_sent, sent);
		if (err != OK) {
			_fail_attempt();
			return;
		}
		_request_sent += sent;
		return;
	}

	while (true) {
		// Checked before each read, so a head that does not end within HEAD_SIZE bytes fails the
		// attempt instead of running past the array.
		if (_response_pos >= HEAD_SIZE) {
			_fail_attempt();
			ERR_FAIL();
		}
		int read = 0;
		// One byte at a time, because the server's first frames may follow the head directly and
		// must stay in the stream for the peer.
		const Error err = _connection->get_partial_data(&_response_head[_response_pos], 1, read);
		if (err != OK) {
			_fail_attempt();
			return;
		}
		if (read == 0) {
			return;
		}
		if (websocket_handshake::head_ends_at(_response_head, _response_pos)) {
			break;
		}
		_response_pos++;
	}

	String protocol;
	if (!_verify_headers(reinterpret_cast<const char *>(_response_head), _key, _wanted_protocols, protocol)) {
		_fail_attempt();
		ERR_FAIL();
	}

	// With TLS the two streams differ: frames go through _connection, while the address queries
	// and set_no_delay need the TCP stream.
	WSLPeer::PeerRecord *record = WSLPeer::new_record(this, false, 1, _connection, _tcp_stream, _random);
	_peer->make_context(record, _shifts.in_buffer, _shifts.in_packets, _shifts.out_buffer, _shifts.out_packets);
	// On failure make_context has already destroyed the record, so only the attempt is left to
	// end.
	if (!_peer->is_connected_to_host()) {
		_fail_attempt();
		return;
	}
	_peer->set_no_delay(true);
	notify_connected(protocol);
}

bool WSLClient::_verify_headers(const char *p_head, const String &p_key, const Vector<String> &p_wanted_protocols, String &r_protocol) {
	websocket_handshake::Head head;
	const websocket_handshake::HeadResult result = websocket_handshake::parse_head(p_head, head);
	const int len = head.line_count;
	// Fewer lines cannot hold the status line and the three headers required below.
	ERR_FAIL_COND_V(len < 4, false);
	const Vector<String> &req = head.first_line;
	ERR_FAIL_COND_V(req.size() < 2, false);
	// "HTTP/1.1 101 Switching Protocols" passes; the words after the code are not looked at.
	ERR_FAIL_COND_V(req[0] != "HTTP/1.1" || req[1] != "101", false);
	if (result == websocket_handshake::HEAD_BAD_HEADER) {
		WS_FAIL_TEXT_V("header.size() != 2", false);
	}
	// A list of tokens that holds "upgrade" is as good as "Upgrade" alone.
	if (!head.has("connection") || !websocket_handshake::has_token(head.get("connection"), "upgrade")) {
		WS_FAIL_TEXT_V("!headers.has(\"connection\") || headers[\"connection\"].to_lower() != \"upgrade\"", false);
	}
	if (!head.has("upgrade") || head.get("upgrade").to_lower() != "websocket") {
		WS_FAIL_TEXT_V("!headers.has(\"upgrade\") || headers[\"upgrade\"].to_lower() != \"websocket\"", false);
	}
	if (!head.has("sec-websocket-accept") || head.get("sec-websocket-accept") != websocket_handshake::compute_key_response(p_key)) {
		WS_FAIL_TEXT_V("!headers.has(\"sec-websocket-accept\") || headers[\"sec-websocket-accept\"] != "
					   "WSLPeer::compute_key_response(_key)",
				false);
	}
	if (p_wanted_protocols.size() == 0) {
		if (head.has("sec-websocket-protocol")) {
			WS_FAIL_TEXT_V("headers.has(\"sec-websocket-protocol\")", false);
		}
		return true;
	}
	if (!head.has("sec-websocket-protocol")) {
		WS_FAIL_TEXT_V("!headers.has(\"sec-websocket-protocol\")", false);
	}
	r_protocol = head.get("sec-websocket-protocol");
	for (int i = 0; i < p_wanted_protocols.size(); i++) {
		// An exact match: if "chat" was asked for, "Chat" is refused.
		if (p_wanted_protocols[i] == r_protocol) {
			return true;
		}
	}
	return false;
}

void WSLClient::disconnect_from_host(int p_code, String p_reason) {
	// This tries to send the close frame at once. The peer's record has its own references to the
	// streams, so dropping the client's below does not cut it off.
	_peer->close(p_code, p_reason);
	_connection = Ref<StreamPeer>();
	_tcp_stream.create_new();
	_key = String();
	_host_name = String();
	_wanted_protocols.clear();
	_tls_wanted = false;
	_request_bytes = ByteString();
	_request_sent = 0;
	memset(_response_head, 0, sizeof(_response_head));
	_response_pos = 0;
}

IP_Address WSLClient::get_connected_host() const {
	ERR_FAIL_COND_V(!_peer->is_connected_to_host(), IP_Address());
	return _peer->get_connected_host();
}

uint16_t WSLClient::get_connected_port() const {
	ERR_FAIL_COND_V(!_peer->is_connected_to_host(), 0);
	return _peer->get_connected_port();
}

void WSLClient::notify_connected(const String &p_protocol) {
	if (!_is_multiplayer) {
		emit_signal("connection_established", p_protocol);
	}
}

void WSLClient::notify_failed() {
	emit_signal(_is_multiplayer ? "connection_failed" : "connection_error");
}

void WSLClient::notify_disconnected(bool p_was_clean) {
	if (_is_multiplayer) {
		// In multiplayer mode a lost session looks like a failed attempt, and p_was_clean is not
		// passed on.
		emit_signal("connection_failed");
	} else {
		emit_signal("connection_closed", p_was_clean);
	}
}

void WSLClient::_on_peer_packet(int32_t p_peer_id) {
	(void)p_peer_id;
	if (_is_multiplayer) {
		_process_multiplayer(_peer, 1);
	} else {
		// Raised even when the peer's queue could not take the packet, so a handler may find none
		// waiting.
		emit_signal("data_received");
	}
}

// Not called once this side has begun to close: the server's answer to that is no request.
void WSLClient::_on_close_request(int32_t p_peer_id, int p_code, const String &p_reason) {
	(void)p_peer_id;
	emit_signal("server_close_request", p_code, p_reason);
}
