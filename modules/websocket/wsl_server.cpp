/*
 * Runs a WebSocket server from one repeatedly called poll step. A connection taken from the TCP
 * listener waits as a pending peer, whose do_handshake resumes on later polls until it succeeds,
 * fails or times out; success gives it an id and a WSLPeer in the shared peer map. Each poll
 * serves the connected peers first, then the pending ones, then takes new connections, so a new
 * connection gets its first handshake step in the next poll. Signals are emitted from inside these
 * walks and handlers may call back into the server, so the walks run over copies.
 */
#include "modules/websocket/wsl_server.h"

#include <algorithm>
#include <cstring>

#include "core/class_db.h"
#include "core/os/os.h"

// ---- PendingPeer ----

WSLServer::PendingPeer::PendingPeer() {
	// The parser is handed this buffer without a length; zeroing leaves zero bytes behind the last
	// one received as long as the request is shorter than the buffer.
	memset(request_head, 0, sizeof(request_head));
}

// Checks the complete request head and picks the subprotocol, leaving client_key and
// chosen_protocol for the answer that do_handshake builds. False makes the handshake fail without
// an answer being sent.
bool WSLServer::PendingPeer::_parse_request(const Vector<String> &p_protocols) {
	websocket_handshake::Head head;
	const websocket_handshake::HeadResult result = websocket_handshake::parse_head(reinterpret_cast<const char *>(request_head), head);
	const int len = head.line_count;
	ERR_FAIL_COND_V(len < 4, false);
	const Vector<String> &req = head.first_line;
	// Method, target and version; the target is not looked at.
	ERR_FAIL_COND_V(req.size() < 3, false);
	ERR_FAIL_COND_V(req[0] != "GET" || req[2] != "HTTP/1.1", false);
	// Malformed header lines are reported only after the request line has passed, so a request
	// that has both faults is refused for its request line.
	if (result == websocket_handshake::HEAD_BAD_HEADER) {
		WS_FAIL_TEXT_V("header.size() != 2", false);
	}
	const websocket_handshake::HeaderMap &headers = head.headers;
	ERR_FAIL_COND_V(!headers.has("upgrade") || headers["upgrade"].to_lower() != "websocket", false);
	ERR_FAIL_COND_V(!headers.has("sec-websocket-version") || headers["sec-websocket-version"].to_lower() != "13", false);
	ERR_FAIL_COND_V(!headers.has("sec-websocket-key"), false);
	ERR_FAIL_COND_V(!headers.has("connection"), false);
	client_key = headers["sec-websocket-key"];
	if (headers.has("sec-websocket-protocol")) {
		// The client's order decides.
		const Vector<String> wanted = headers["sec-websocket-protocol"].split(",");
		// The first name in the client's list that the server also offers wins: with "chat, log"
		// from the client and log, chat offered here, chat is chosen. A client that names
		// protocols of which none is offered is refused, also when the server offers none at all.
		for (int i = 0; i < wanted.size(); i++) {
			const String protocol = wanted[i].strip_edges();
			for (int j = 0; j < p_protocols.size(); j++) {
				if (p_protocols[j] == protocol) {
					chosen_protocol = protocol;
					return true;
				}
			}
		}
		return false;
	}
	// A client that names no protocol is accepted only by a server that offers none.
	return p_protocols.size() == 0;
}

// Does as much of the handshake as the stream allows without waiting. ERR_BUSY means call again in
// a later poll, OK means the whole answer has been handed to the stream, and other results end the
// connection. Progress is kept in req_pos, request_done and response_pos.
Error WSLServer::PendingPeer::do_handshake(const Vector<String> &p_protocols) {
	const uint32_t now = uint32_t(OS::get_singleton()->get_ticks_msec());
	// The unsigned difference stays right when the millisecond counter wraps: accepted at
	// 0xFFFFFF00 and now 0x10 gives 0x110, which is 272 ms. Exactly 1000 ms is still in time.
	if (uint32_t(now - accepted_msec) > HANDSHAKE_TIMEOUT_MSEC) {
		return ERR_TIMEOUT;
	}
	if (tls) {
		Ref<StreamPeerSSL> ssl = handshake_stream;
		if (ssl.is_null()) {
			return FAILED;
		}
		ssl->poll();
		const StreamPeerSSL::Status status = ssl->get_status();
		if (status == StreamPeerSSL::STATUS_HANDSHAKING) {
			return ERR_BUSY;
		}
		if (status != StreamPeerSSL::STATUS_CONNECTED) {
			return FAILED;
		}
	}
	// Reads one byte at a time so that nothing beyond the end of the head is taken: what follows
	// belongs to the WebSocket connection, which goes on reading from the same stream. Once the
	// answer is built, request_done skips this loop.
	while (!request_done) {
		static_assert(websocket_handshake::HEAD_SIZE == 4096, "the report names the size");
		ERR_FAIL_COND_V(req_pos >= 4096, ERR_OUT_OF_MEMORY);
		int read = 0;
		if (handshake_stream->get_partial_data(&request_head[req_pos], 1, read) != OK) {
			return FAILED;
		}
		if (read == 0) {
			return ERR_BUSY;
		}
		if (websocket_handshake::head_ends_at(request_head, req_pos)) {
			if (!_parse_request(p_protocols)) {
				return FAILED;
			}
			String response = "HTTP/1.1 101 Switching Protocols\r\n";
			response += "Upgrade: websocket\r\n";
			response += "Connection: Upgrade\r\n";
			response += "Sec-WebSocket-Accept: " + websocket_handshake::compute_key_response(client_key) + "\r\n";
			if (!chosen_protocol.empty()) {
				response += "Sec-WebSocket-Protocol: " + chosen_protocol + "\r\n";
			}
			response += "\r\n";
			response_bytes = response.utf8();
			request_done = true;
			break;
		}
		req_pos++;
	}
	// The stream may take only part of the answer. If 100 of 150 bytes go out, response_pos
	// becomes 100, the result is ERR_BUSY and the next call sends the remaining 50.
	if (response_pos < response_bytes.length()) {
		int sent = 0;
		const Error err = handshake_stream->put_partial_data(reinterpret_cast<const uint8_t *>(response_bytes.get_data()) + response_pos,
				response_bytes.length() - response_pos, sent);
		if (err != OK) {
			return err;
		}
		response_pos += sent;
	}
	return response_pos < response_bytes.length() ? ERR_BUSY : OK;
}

// ---- Server ----

WebSocketServer *WSLServer::create() {
	WSLServer *server = new_object<WSLServer>();
	server->post_initialize();
	return server;
}

WSLServer::WSLServer() {
	_shifts = websocket_limits::shifts_from_settings("websocket_server");
	_server.create_new();
}

// Peers that scripts still hold would outlive the server, while their records point to it as their
// owner, so they are closed first.
WSLServer::~WSLServer() {
	stop();
}

int WSLServer::get_max_packet_size() const {
	return (1 << _shifts.out_buffer) - PROTO_SIZE;
}

NetworkedMultiplayerPeer::ConnectionStatus WSLServer::get_connection_status() const {
	return is_listening() ? CONNECTION_CONNECTED : CONNECTION_DISCONNECTED;
}

Error WSLServer::set_buffers(int p_in_buffer, int p_in_packets, int p_out_buffer, int p_out_packets) {
	// Refused while listening: poll reads these shifts whenever a handshake ends, so peers
	// accepted during one listening run share the same limits.
	ERR_FAIL_COND_V(_server->is_listening(), FAILED);
	return websocket_limits::shifts_from_arguments(p_in_buffer, p_in_packets, p_out_buffer, p_out_packets, _shifts);
}

Ref<WebSocketPeer> WSLServer::get_peer(int p_id) const {
	WS_FAIL_COND_NULL_REF(!has_peer(p_id), WebSocketPeer);
	return _peer_map.find(p_id)->second;
}

Error WSLServer::listen(int p_port, const Vector<String> &p_protocols, bool p_multiplayer) {
	ERR_FAIL_COND_V(is_listening(), ERR_ALREADY_IN_USE);
	_is_multiplayer = p_multiplayer;
	_offered_protocols.clear();
	for (int i = 0; i < p_protocols.size(); i++) {
		// Stripped like the names in a client's list, since the two are compared for exact
		// equality.
		_offered_protocols.push_back(p_protocols[i].strip_edges());
	}
	return _server->listen(uint16_t(p_port), bind_ip);
}

// Connected peers are closed without notify_disconnected, and poll no longer finds them in the map
// to report them. Pending peers are simply dropped.
void WSLServer::stop() {
	_server->stop();
	// Taken out first: a closing peer must not find the map half walked.
	std::map<int32_t, Ref<WebSocketPeer>> peers;
	peers.swap(_peer_map);
	for (auto &entry : peers) {
		Ref<WSLPeer> peer = entry.second;
		if (peer.is_valid()) {
			peer->close_immediately();
		}
	}
	_pending_peers.clear();
	_offered_protocols.clear();
}

bool WSLServer::is_listening() const {
	return _server->is_listening();
}

bool WSLServer::has_peer(int p_id) const {
	return _peer_map.count(p_id) != 0;
}

IP_Address WSLServer::get_peer_address(int p_peer_id) const {
	ERR_FAIL_COND_V(!has_peer(p_peer_id), IP_Address());
	return _peer_map.find(p_peer_id)->second->get_connected_host();
}

int WSLServer::get_peer_port(int p_peer_id) const {
	ERR_FAIL_COND_V(!has_peer(p_peer_id), 0);
	return _peer_map.find(p_peer_id)->second->get_connected_port();
}

// Only starts the close. The peer stays in the map until a poll finds it disconnected, reports
// that and removes it.
void WSLServer::disconnect_peer(int p_peer_id, int p_code, String p_reason) {
	ERR_FAIL_COND(!has_peer(p_peer_id));
	_peer_map.find(p_peer_id)->second->close(p_code, p_reason);
}

int32_t WSLServer::make_peer_id() const {
	// A multiply-by-33 hash modulo 2^32: with the seed 5381, a first value of 10 gives 5381 * 33 +
	// 10 = 177583.
	const auto step = [](uint32_t p_value, uint32_t p_prev) -> uint32_t { return p_prev * 33 + p_value; };
	OS *os = OS::get_singleton();
	const uint32_t path_hash = os->get_user_data_dir().hash();
	int32_t id = 0;
	// 0 is nobody and 1 the server; an id in use would merge two clients.
	while (id == 0 || id == 1 || _peer_map.count(id) != 0) {
		uint32_t local = 0;
		uint32_t h = step(uint32_t(os->get_ticks_usec()), 5381);
		h = step(uint32_t(os->get_unix_time()), h);
		h = step(path_hash, h);
		h = step(uint32_t(uintptr_t(this)), h);
		h = step(uint32_t(uintptr_t(&local)), h);
		// Clearing the top bit keeps the id positive. If the id is taken the loop hashes again,
		// and the clock readings are what changes the result.
		id = int32_t(h & 0x7FFFFFFF);
	}
	return id;
}

void WSLServer::poll() {
	// Peers, in id order. Handlers may stop the server or drop peers: the walk goes over
	// a copy of the ids and looks each one up again.
	std::vector<int32_t> ids;
	ids.reserve(_peer_map.size());
	for (const auto &entry : _peer_map) {
		ids.push_back(entry.first);
	}
	std::vector<int32_t> closed;
	for (int32_t id : ids) {
		auto it = _peer_map.find(id);
		if (it == _peer_map.end()) {
			continue;
		}
		// This reference keeps the peer alive through its own poll, even if a handler removes it
		// from the map.
		Ref<WSLPeer> peer = it->second;
		peer->poll();
		// A handler may have stopped the server or replaced the map meanwhile: only a
		// peer still in it is reported.
		it = _peer_map.find(id);
		if (it == _peer_map.end() || it->second != peer) {
			continue;
		}
		if (!peer->is_connected_to_host()) {
			// Reported while the peer is still in the map, so a handler can look it up by id. The
			// close counts as clean if a close code was received from the other side.
			notify_disconnected(id, peer->received_close_code != -1);
			closed.push_back(id);
		}
	}
	for (int32_t id : closed) {
		_peer_map.erase(id);
	}

	// Pending peers, in acceptance order.
	const std::vector<Ref<PendingPeer>> pending = _pending_peers;
	// Plain pointers suffice, because the copied list above holds a reference to each of these
	// peers until poll returns.
	std::vector<PendingPeer *> finished;
	for (const Ref<PendingPeer> &pending_peer : pending) {
		const Error err = pending_peer->do_handshake(_offered_protocols);
		if (err == ERR_BUSY) {
			continue;
		}
		finished.push_back(pending_peer.ptr());
		if (err != OK) {
			continue;
		}
		const int32_t id = make_peer_id();
		// The record gets no random generator: under the WebSocket protocol only clients mask
		// their frames.
		WSLPeer::PeerRecord *record =
				WSLPeer::new_record(this, true, id, pending_peer->handshake_stream, pending_peer->tcp_stream, Ref<Crypto>());
		Ref<WSLPeer> peer = Ref<WSLPeer>(static_cast<WSLPeer *>(WSLPeer::create()));
		peer->make_context(record, _shifts.in_buffer, _shifts.in_packets, _shifts.out_buffer, _shifts.out_packets);
		if (!peer->is_connected_to_host()) {
			continue;
		}
		peer->set_no_delay(true);
		// Entered before the signal, so that a handler can already use the id to fetch the peer or
		// send to it.
		_peer_map[id] = peer;
		notify_connected(id, pending_peer->chosen_protocol);
	}
	// Filters the current list, not the copy: a handler may have stopped the server and emptied
	// it, and those peers must not come back.
	if (!finished.empty()) {
		std::vector<Ref<PendingPeer>> kept;
		for (const Ref<PendingPeer> &pending_peer : _pending_peers) {
			if (std::find(finished.begin(), finished.end(), pending_peer.ptr()) == finished.end()) {
				kept.push_back(pending_peer);
			}
		}
		_pending_peers.swap(kept);
	}

	// New connections.
	if (!_server->is_listening()) {
		return;
	}
	while (_server->is_connection_available()) {
		Ref<StreamPeerTCP> conn = _server->take_connection();
		if (conn.is_null()) {
			break;
		}
		// The connection is taken and dropped rather than left waiting in the listener's queue.
		if (is_refusing_new_connections()) {
			continue;
		}
		if (int(_pending_peers.size()) >= MAX_PENDING_PEERS) {
			ERR_PRINT("Too many WebSocket handshakes pending (" + String::num(MAX_PENDING_PEERS) + "): a new connection is closed.");
			continue;
		}
		Ref<PendingPeer> pending_peer;
		pending_peer.create_new();
		if (private_key.is_valid() && ssl_certificate.is_valid()) {
			StreamPeerSSL *created = StreamPeerSSL::create();
			if (!created) {
				// Serving plain text where TLS was set up would hand the client's data over
				// unprotected.
				ERR_PRINT("No TLS implementation: a connection to the TLS server is closed.");
				continue;
			}
			Ref<StreamPeerSSL> ssl = Ref<StreamPeerSSL>(created);
			// A blocking TLS handshake would hold up poll and with it the other peers.
			// do_handshake drives it step by step and learns the outcome from the stream's status.
			ssl->set_blocking_handshake_enabled(false);
			ssl->accept_stream(conn, private_key, ssl_certificate, ca_chain);
			pending_peer->handshake_stream = ssl;
			pending_peer->tls = true;
		} else {
			pending_peer->handshake_stream = conn;
		}
		pending_peer->tcp_stream = conn;
		pending_peer->accepted_msec = uint32_t(OS::get_singleton()->get_ticks_msec());
		_pending_peers.push_back(pending_peer);
	}
}

void WSLServer::notify_connected(int32_t p_peer_id, const String &p_protocol) {
	if (_is_multiplayer) {
		_announce_new_peer(p_peer_id);
		emit_signal("peer_connected", p_peer_id);
	} else {
		emit_signal("client_connected", p_peer_id, p_protocol);
	}
}

void WSLServer::notify_disconnected(int32_t p_peer_id, bool p_was_clean) {
	if (_is_multiplayer) {
		_announce_removed_peer(p_peer_id);
		emit_signal("peer_disconnected", p_peer_id);
	} else {
		emit_signal("client_disconnected", p_peer_id, p_was_clean);
	}
}

// Called from within a peer's poll. Outside multiplayer mode only the signal goes out, and the
// handler fetches the packet from the peer.
void WSLServer::_on_peer_packet(int32_t p_peer_id) {
	if (_is_multiplayer) {
		auto it = _peer_map.find(p_peer_id);
		_process_multiplayer(it == _peer_map.end() ? Ref<WebSocketPeer>() : it->second, p_peer_id);
	} else {
		emit_signal("data_received", p_peer_id);
	}
}

void WSLServer::_on_close_request(int32_t p_peer_id, int p_code, const String &p_reason) {
	emit_signal("client_close_request", p_peer_id, p_code, p_reason);
}
