/*
 * Carries multiplayer packets by putting a routing header before each payload. On the server a
 * client's message is checked, queued if it concerns the server, and relayed to the other peers it
 * names; on a client it is either queued or, as a system message, updates the own id and the known
 * peers. The queue is emptied with get_packet, and get_packet_peer must be asked before it, since
 * it looks at the next packet. Sends and signals can change the peer map, so loops walk a copy of
 * the ids.
 */
#include "modules/websocket/websocket_multiplayer_peer.h"

#include <cstring>

#include "core/class_db.h"

// Writes byte by byte, so the host's byte order doesn't matter: 0x01020304 becomes 04 03 02 01.
static void encode_u32_le(uint32_t p_value, uint8_t *r_dst) {
	r_dst[0] = uint8_t(p_value);
	r_dst[1] = uint8_t(p_value >> 8);
	r_dst[2] = uint8_t(p_value >> 16);
	r_dst[3] = uint8_t(p_value >> 24);
}

static uint32_t decode_u32_le(const uint8_t *p_src) {
	// Each byte is widened to unsigned before the shift; as a plain int, a top byte of 0x80 or
	// more would be shifted into the sign bit.
	return uint32_t(p_src[0]) | (uint32_t(p_src[1]) << 8) | (uint32_t(p_src[2]) << 16) | (uint32_t(p_src[3]) << 24);
}

WebSocketMultiplayerPeer::~WebSocketMultiplayerPeer() {
	_clear_state();
}

// Drops connections and packets, including the buffer last handed out by get_packet. The mode, the
// own id and the target peer are left as they are.
void WebSocketMultiplayerPeer::_clear_state() {
	_peer_map.clear();
	_current_packet = Packet();
	_incoming_packets.clear();
}

void WebSocketMultiplayerPeer::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_buffers", &WebSocketMultiplayerPeer::set_buffers);
	ClassDB::bind_method("get_peer", &WebSocketMultiplayerPeer::get_peer);
	ClassDB::add_signal(cls, MethodSignature("peer_packet", PropertyInfo(Variant::INT, "peer_source")));
}

int WebSocketMultiplayerPeer::get_available_packet_count() const {
	ERR_FAIL_COND_V(!_is_multiplayer, 0);
	return int(_incoming_packets.size());
}

Error WebSocketMultiplayerPeer::get_packet(const uint8_t **r_buffer, int &r_buffer_size) {
	ERR_FAIL_COND_V(!_is_multiplayer, ERR_UNCONFIGURED);
	// The buffer handed out last goes first, also when nothing follows it.
	r_buffer_size = 0;
	_current_packet = Packet();
	ERR_FAIL_COND_V(_incoming_packets.size() == 0, ERR_UNAVAILABLE);
	// Moved out of the queue into a member, so the returned pointer stays valid until the next
	// get_packet in multiplayer mode or _clear_state. *r_buffer is written only on success.
	_current_packet = std::move(_incoming_packets.front());
	_incoming_packets.pop_front();
	*r_buffer = _current_packet.data.data();
	r_buffer_size = int(_current_packet.data.size());
	return OK;
}

Error WebSocketMultiplayerPeer::put_packet(const uint8_t *p_buffer, int p_buffer_size) {
	ERR_FAIL_COND_V(!_is_multiplayer, ERR_UNCONFIGURED);
	ERR_FAIL_COND_V(p_buffer_size < 0 || (p_buffer_size > 0 && !p_buffer), ERR_INVALID_PARAMETER);
	_build_packet(_out_message, SYS_NONE, get_unique_id(), _target_peer, p_buffer, uint32_t(p_buffer_size));
	if (is_server()) {
		// The server has no connection to itself, so it relays directly, as sender 1. With target
		// 1 nothing is sent or queued and the result is OK.
		return _server_relay(1, _target_peer, _out_message.data(), int(_out_message.size()));
	}
	// A client sends to the server whatever the target is; the header tells the server where to
	// pass it on.
	Ref<WebSocketPeer> server = get_peer(1);
	ERR_FAIL_COND_V(server.is_null(), FAILED);
	return server->put_packet(_out_message.data(), int(_out_message.size()));
}

void WebSocketMultiplayerPeer::set_transfer_mode(TransferMode p_mode) {
	// Every message travels over the connection's ordered, reliable stream.
	(void)p_mode;
}

NetworkedMultiplayerPeer::TransferMode WebSocketMultiplayerPeer::get_transfer_mode() const {
	return TRANSFER_MODE_RELIABLE;
}

// Stays in force for all later packets: a positive id names one peer, 0 everybody, -N everybody
// but N.
void WebSocketMultiplayerPeer::set_target_peer(int p_target_peer) {
	_target_peer = p_target_peer;
}

// Names the sender of the packet that the next get_packet will return, not of the one returned
// last. The fallback 1 is also the server's id, so check the packet count first.
int WebSocketMultiplayerPeer::get_packet_peer() const {
	ERR_FAIL_COND_V(!_is_multiplayer, 1);
	ERR_FAIL_COND_V(_incoming_packets.size() == 0, 1);
	return _incoming_packets.front().source;
}

int WebSocketMultiplayerPeer::get_unique_id() const {
	return _peer_id;
}

void WebSocketMultiplayerPeer::set_refuse_new_connections(bool p_enable) {
	_refusing = p_enable;
}

bool WebSocketMultiplayerPeer::is_refusing_new_connections() const {
	return _refusing;
}

void WebSocketMultiplayerPeer::_build_packet(std::vector<uint8_t> &r_message, uint8_t p_type, int32_t p_from, int32_t p_to,
		const uint8_t *p_payload, uint32_t p_size) {
	// Five payload bytes make a 14-byte message. An empty payload leaves just the header, and the
	// copy is skipped because p_payload may then be null.
	r_message.resize(PROTO_SIZE + size_t(p_size));
	r_message[0] = p_type;
	encode_u32_le(uint32_t(p_from), &r_message[1]);
	encode_u32_le(uint32_t(p_to), &r_message[5]);
	if (p_size > 0) {
		memcpy(&r_message[PROTO_SIZE], p_payload, p_size);
	}
}

void WebSocketMultiplayerPeer::_send_sys(Ref<WebSocketPeer> p_peer, uint8_t p_type, int32_t p_id) {
	ERR_FAIL_COND(!p_peer.is_valid());
	ERR_FAIL_COND(!p_peer->is_connected_to_host());
	uint8_t id[4];
	encode_u32_le(uint32_t(p_id), id);
	// A local buffer, not _out_message: a system message can be sent while _out_message is still
	// being relayed, and must not overwrite it.
	std::vector<uint8_t> message;
	_build_packet(message, p_type, 1, 0, id, 4);
	p_peer->put_packet(message.data(), int(message.size()));
}

Error WebSocketMultiplayerPeer::_server_relay(int32_t p_from, int32_t p_to, const uint8_t *p_message, int p_size) {
	// Addressed to the server itself: a client's message has already been queued by
	// _process_multiplayer, so there is nothing to forward.
	if (p_to == 1) {
		return OK;
	}
	// With sender 3, a target of -5 reaches everybody but 3 and 5. INT32_MIN has no positive
	// counterpart and negating it would overflow, so it is handled like 0.
	if (p_to <= 0) {
		// 0: everybody but the sender; -N: also not peer N. The map may change under a
		// forward (a failed send closes its connection), so the ids are taken first.
		const int32_t excluded = p_to == 0 || p_to == INT32_MIN ? 0 : -p_to;
		for (int32_t id : _ids_except(p_from, excluded)) {
			// Looked up again each time, as an earlier send in this loop may have removed the
			// peer.
			auto it = _peer_map.find(id);
			if (it != _peer_map.end() && it->second.is_valid()) {
				// This reference keeps the peer alive through its own send, even if its map entry
				// is erased meanwhile. Failed sends don't stop the broadcast, which still returns
				// OK.
				Ref<WebSocketPeer> peer = it->second;
				peer->put_packet(p_message, p_size);
			}
		}
		return OK;
	}
	// A single-peer message back to its own sender is refused.
	ERR_FAIL_COND_V(p_to == p_from, FAILED);
	Ref<WebSocketPeer> peer_to = get_peer(p_to);
	ERR_FAIL_COND_V(peer_to.is_null(), FAILED);
	return peer_to->put_packet(p_message, p_size);
}

// p_message points at the header, which is skipped; the payload is copied, so the caller's buffer
// need not outlive the call.
void WebSocketMultiplayerPeer::_queue_packet(int32_t p_from, int32_t p_to, const uint8_t *p_message, uint32_t p_payload_size) {
	Packet packet;
	packet.source = p_from;
	packet.destination = p_to;
	packet.data.assign(p_message + PROTO_SIZE, p_message + PROTO_SIZE + p_payload_size);
	_incoming_packets.push_back(std::move(packet));
	// Emitted after the packet is in the queue, so a handler can fetch it at once.
	emit_signal("peer_packet", p_from);
}

void WebSocketMultiplayerPeer::_process_multiplayer(Ref<WebSocketPeer> p_peer, int32_t p_peer_id) {
	ERR_FAIL_COND(!p_peer.is_valid());

	const uint8_t *in_buffer = nullptr;
	int size = 0;
	const Error err = p_peer->get_packet(&in_buffer, size);
	ERR_FAIL_COND(err != OK);
	// Guarantees that the header reads below stay inside the buffer and that data_size can't go
	// below zero.
	ERR_FAIL_COND(size < PROTO_SIZE);

	const uint8_t type = in_buffer[0];
	const int32_t from = int32_t(decode_u32_le(in_buffer + 1));
	const int32_t to = int32_t(decode_u32_le(in_buffer + 5));
	const uint32_t data_size = uint32_t(size - PROTO_SIZE);

	if (is_server()) {
		// Clients may not send system messages nor speak for another id.
		ERR_FAIL_COND(type != SYS_NONE);
		// The sender written in the header must be the id of the connection it came through.
		ERR_FAIL_COND(from != p_peer_id);
		// -1 is everybody except the server.
		// A "peer_packet" handler may close the connection and with it the buffer the
		// message lies in, so the relay forwards a copy.
		_relay_message.assign(in_buffer, in_buffer + size);
		// A message to 0 or -5 is both queued here and relayed, one to 1 is only queued, and one
		// to 5 or -1 is only relayed.
		if (to == 1 || to == 0 || (to < 0 && to != -1)) {
			_queue_packet(from, to, _relay_message.data(), data_size);
		}
		_server_relay(from, to, _relay_message.data(), size);
		return;
	}

	if (type == SYS_NONE) {
		// The payload is copied before the signal and in_buffer isn't used afterwards, so a client
		// needs no copy of the whole message. The target isn't checked, as the server has done the
		// routing.
		_queue_packet(from, to, in_buffer, data_size);
		return;
	}
	ERR_FAIL_COND(data_size < 4);
	const int32_t id = int32_t(decode_u32_le(in_buffer + PROTO_SIZE));
	switch (type) {
		case SYS_ADD_PEER:
			// Only the id is recorded: the reference stays null because a client reaches other
			// peers through the server.
			_peer_map[id] = Ref<WebSocketPeer>();
			emit_signal("peer_connected", id);
			// The server's own id is what completes the connection. It is sent after the assigned
			// id, so get_unique_id() is already right in the handler.
			if (id == 1) {
				emit_signal("connection_succeeded");
			}
			break;
		case SYS_REMOVE_PEER:
			// Erased before the signal, so a handler no longer finds the peer in the map.
			_peer_map.erase(id);
			emit_signal("peer_disconnected", id);
			break;
		case SYS_ASSIGN_ID:
			_peer_id = id;
			break;
		default:
			ERR_FAIL();
	}
}

std::vector<int32_t> WebSocketMultiplayerPeer::_ids_except(int32_t p_from, int32_t p_excluded) const {
	std::vector<int32_t> ids;
	ids.reserve(_peer_map.size());
	for (const auto &entry : _peer_map) {
		if (entry.first != p_from && entry.first != p_excluded) {
			ids.push_back(entry.first);
		}
	}
	return ids;
}

// The new peer must already be in the map. If 7 joins while 3 is there, 7 is told its id, then of
// 1, then of 3, and 3 is told of 7.
void WebSocketMultiplayerPeer::_announce_new_peer(int32_t p_id) {
	auto it = _peer_map.find(p_id);
	ERR_FAIL_COND(it == _peer_map.end());
	Ref<WebSocketPeer> peer = it->second;
	// The id has to go first, because the next message makes the client announce that it is
	// connected.
	_send_sys(peer, SYS_ASSIGN_ID, p_id);
	_send_sys(peer, SYS_ADD_PEER, 1);
	// Passing the same id twice leaves out just that one.
	for (int32_t id : _ids_except(p_id, p_id)) {
		auto other = _peer_map.find(id);
		if (other == _peer_map.end()) {
			continue;
		}
		_send_sys(other->second, SYS_ADD_PEER, p_id);
		_send_sys(peer, SYS_ADD_PEER, id);
	}
}

// Works whether or not p_id is still in the map, since it is skipped either way.
void WebSocketMultiplayerPeer::_announce_removed_peer(int32_t p_id) {
	for (int32_t id : _ids_except(p_id, p_id)) {
		auto other = _peer_map.find(id);
		if (other != _peer_map.end()) {
			_send_sys(other->second, SYS_REMOVE_PEER, p_id);
		}
	}
}
