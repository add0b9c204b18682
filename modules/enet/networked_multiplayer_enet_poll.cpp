/*
 * Runs the live session: events in, packets out. poll drains the host and sends each event to
 * _on_connect, _on_disconnect or _on_receive, which keep peer_map in step with the connections and
 * fill incoming_packets. The server checks every data packet's claimed source and routes it by its
 * target; a client sends everything to peer 1 and learns of other clients through system messages.
 * Signals are emitted in the middle of this work and their handlers may close the session or
 * change the map, so ids are copied and state is checked again after them. A packet belongs to
 * whoever holds it until ENet accepts it or it is destroyed.
 */
#include <cstring>

#include "core/error_macros.h"
#include "modules/enet/enet_socket.h"
#include "modules/enet/networked_multiplayer_enet.h"

// A packet the loop drops is reported as the loop goes on to the next event.
#define ENET_REPORT_DROP(m_cond) report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"" _STR(m_cond) "\" is true. Continuing.")

// Header and system-message fields are little-endian on the wire whatever the machine.
static void encode_u32(uint32_t p_value, uint8_t *r_bytes) {
	// The lowest byte goes first: 0x01020304 is written as 04 03 02 01, and a target of -5 as FB
	// FF FF FF.
	for (int i = 0; i < 4; i++) {
		r_bytes[i] = uint8_t(p_value >> (8 * i));
	}
}

// ENet keeps a packet it refused (a peer not connected yet or any more); nobody else
// holds it then.
static void send_or_free(ENetPeer *p_peer, int p_channel, ENetPacket *p_packet) {
	if (enet_peer_send(p_peer, enet_uint8(p_channel), p_packet) < 0 && p_packet->referenceCount == 0) {
		enet_packet_destroy(p_packet);
	}
}

static uint32_t decode_u32(const uint8_t *p_bytes) {
	// Each byte is widened to unsigned before the shift; as a plain int, a top byte of 128 or more
	// would be shifted into the sign bit.
	return uint32_t(p_bytes[0]) | (uint32_t(p_bytes[1]) << 8) | (uint32_t(p_bytes[2]) << 16) | (uint32_t(p_bytes[3]) << 24);
}

// Ends the life of the buffer handed out by get_packet. With no current packet it does nothing, so
// callers need not check.
void NetworkedMultiplayerENet::_pop_current_packet() {
	if (current_packet.packet) {
		enet_packet_destroy(current_packet.packet);
		current_packet.packet = nullptr;
		current_packet.from = 0;
		current_packet.channel = -1;
	}
}

void NetworkedMultiplayerENet::_release_id(ENetPeer *p_peer) {
	// The id is a heap object hung on the ENet peer. Clearing the pointer makes a second call
	// harmless and marks the peer as not part of the session.
	if (p_peer->data) {
		free_object(static_cast<int *>(p_peer->data));
		p_peer->data = nullptr;
	}
}

void NetworkedMultiplayerENet::_send_system_message(ENetPeer *p_peer, uint32_t p_message, uint32_t p_id) {
	ENetPacket *packet = enet_packet_create(nullptr, 8, ENET_PACKET_FLAG_RELIABLE);
	encode_u32(p_message, &packet->data[0]);
	encode_u32(p_id, &packet->data[4]);
	send_or_free(p_peer, SYSCH_CONFIG, packet);
}

void NetworkedMultiplayerENet::_tell_others(int p_except, uint32_t p_message, uint32_t p_id) {
	for (Map<int, ENetPeer *>::Element *E = peer_map.front(); E; E = E->next()) {
		if (E->key() == p_except) {
			continue;
		}
		_send_system_message(E->get(), p_message, p_id);
	}
}

void NetworkedMultiplayerENet::poll() {
	ERR_FAIL_COND(!active);
	// The buffer from the last get_packet becomes invalid here, even if no event is waiting.
	_pop_current_packet();

	while (true) {
		// A signal handler may have closed the session.
		if (!host || !active) {
			return;
		}
		// A timeout of 0 means that ENet does not wait. The loop goes on until no event is left
		// (0) or the service fails (below 0).
		const int ret = enet_host_service(host, &event, 0);
		if (ret <= 0) {
			return;
		}
		switch (event.type) {
			case ENET_EVENT_TYPE_CONNECT:
				_on_connect();
				break;
			case ENET_EVENT_TYPE_DISCONNECT:
				if (_on_disconnect()) {
					return;
				}
				break;
			case ENET_EVENT_TYPE_RECEIVE:
				_on_receive();
				break;
			default:
				break;
		}
	}
}

void NetworkedMultiplayerENet::_on_connect() {
	if (server) {
		if (refuse_connections) {
			// A reset drops the connection without telling the other side and raises no disconnect
			// event here.
			enet_peer_reset(event.peer);
			return;
		}
		const int32_t data = int32_t(event.data);
		// 0 means everyone and 1 is the server, so client ids start at 2. Read as signed, a value
		// with the top bit set is negative and refused too; negative ids would clash with "all but
		// this peer" targets. An id already in use would replace another client's entry.
		if (data < 2 || peer_map.has(data)) {
			enet_peer_reset(event.peer);
			ENET_REPORT_DROP(true);
			return;
		}
	}
	// On a client, connect data of 0 stands for the server, which gets id 1. On the server 0 was
	// refused above.
	int *id = new_object<int>(event.data == 0 ? 1 : int(event.data));
	event.peer->data = id;
	peer_map[*id] = event.peer;
	// Set before the signals so that a handler can already call put_packet.
	connection_status = CONNECTION_CONNECTED;
	// Copied because a handler may disconnect the peer and free the id.
	const int new_id = *id;
	emit_signal("peer_connected", new_id);
	if (!server) {
		emit_signal("connection_succeeded");
		return;
	}
	if (!server_relay) {
		return;
	}
	// The handler above may have changed the map; the new peer must still be there.
	Map<int, ENetPeer *>::Element *self = peer_map.find(new_id);
	if (!self) {
		return;
	}
	for (Map<int, ENetPeer *>::Element *E = peer_map.front(); E; E = E->next()) {
		if (E->key() == new_id) {
			continue;
		}
		// Both sides are told. If 5 and 9 are present and 7 joins, 7 hears of 5 and of 9, and each
		// of them hears of 7.
		_send_system_message(self->get(), SYSMSG_PEER_JOINED, uint32_t(E->key()));
		_send_system_message(E->get(), SYSMSG_PEER_JOINED, uint32_t(new_id));
	}
}

bool NetworkedMultiplayerENet::_on_disconnect() {
	int *id = static_cast<int *>(event.peer->data);
	if (!id) {
		// It never became a peer of the session.
		if (!server) {
			emit_signal("connection_failed");
		}
		return false;
	}
	if (!server) {
		emit_signal("server_disconnected");
		close_connection();
		return true;
	}
	// Copied because _release_id frees the object before the signal is emitted.
	const int peer_id = *id;
	if (server_relay) {
		// The leaving peer is still in the map at this point, so it has to be skipped by id.
		_tell_others(peer_id, SYSMSG_PEER_LEFT, uint32_t(peer_id));
	}
	// The record goes before the signal so that a handler closing the session finds no
	// peer left to release twice.
	peer_map.erase(peer_id);
	_release_id(event.peer);
	emit_signal("peer_disconnected", peer_id);
	return false;
}

void NetworkedMultiplayerENet::_relay(ENetPacket *p_packet, int p_source, int p_except, int p_channel) {
	for (Map<int, ENetPeer *>::Element *E = peer_map.front(); E; E = E->next()) {
		if (E->key() == p_source || E->key() == p_except) {
			continue;
		}
		// Each receiver gets a packet of its own, so send_or_free can destroy a refused one
		// without touching the rest. p_packet stays with the caller.
		ENetPacket *copy = enet_packet_create(p_packet->data, p_packet->dataLength, p_packet->flags);
		send_or_free(E->get(), p_channel, copy);
	}
}

void NetworkedMultiplayerENet::_on_receive() {
	ENetPacket *packet = event.packet;
	const int channel = event.channelID;
	if (channel == SYSCH_CONFIG) {
		if (event.packet->dataLength < 8) {
			ENET_REPORT_DROP(event.packet->dataLength < 8);
			enet_packet_destroy(packet);
			return;
		}
		if (server) {
			// Clients cannot send system messages.
			ENET_REPORT_DROP(server);
			enet_packet_destroy(packet);
			return;
		}
		// Both fields are read before the packet and its bytes are destroyed.
		const uint32_t msg = decode_u32(&packet->data[0]);
		const int id = int(decode_u32(&packet->data[4]));
		enet_packet_destroy(packet);
		// The server only announces other clients. An entry holding a connection (the
		// server's own) is never replaced or removed by a message: losing it would leak
		// the connection's id record and cut the client off from the server.
		Map<int, ENetPeer *>::Element *E = peer_map.find(id);
		const bool connected = E && E->get();
		switch (msg) {
			case SYSMSG_PEER_JOINED:
				if (connected) {
					ENET_REPORT_DROP(connected);
					break;
				}
				// Null marks a client known only through the server. The entry exists before the
				// signal, so a handler can address the new peer at once.
				peer_map[id] = nullptr;
				emit_signal("peer_connected", id);
				break;
			case SYSMSG_PEER_LEFT:
				if (connected) {
					ENET_REPORT_DROP(connected);
					break;
				}
				peer_map.erase(id);
				emit_signal("peer_disconnected", id);
				break;
			default:
				break;
		}
		return;
	}
	if (channel >= channel_count) {
		ENET_REPORT_DROP(true);
		enet_packet_destroy(packet);
		return;
	}
	// get_packet later takes 8 from the length and relies on this check, as a shorter packet would
	// give a negative size. Exactly 8 bytes is valid and gives an empty packet.
	if (event.packet->dataLength < 8) {
		ENET_REPORT_DROP(event.packet->dataLength < 8);
		enet_packet_destroy(packet);
		return;
	}

	const int source = int(decode_u32(&packet->data[0]));
	const int target = int32_t(decode_u32(&packet->data[4]));
	Packet queued;
	queued.packet = packet;
	queued.from = source;
	queued.channel = channel;

	if (!server) {
		// The server vouches for the source of what it relays.
		incoming_packets.push_back(queued);
		return;
	}

	// Null means that the connection was never given an id by _on_connect.
	const int *id = static_cast<const int *>(event.peer->data);
	if (!id) {
		ENET_REPORT_DROP(!id);
		enet_packet_destroy(packet);
		return;
	}
	// A client may send only under the id it connected with, so receivers can rely on the source
	// of relayed packets.
	if (source != *id) {
		ENET_REPORT_DROP(source != *id);
		enet_packet_destroy(packet);
		return;
	}

	if (target == 1) {
		incoming_packets.push_back(queued);
	} else if (!server_relay) {
		// Clients may reach the server only.
		enet_packet_destroy(packet);
	} else if (target == 0) {
		incoming_packets.push_back(queued);
		// The packet is now owned by the queue, and relaying only copies from it.
		_relay(packet, source, source, channel);
	} else if (target < 0) {
		// A target of -7 sent by 5 goes to everyone except 5 and 7, and the server keeps it as
		// well. With -1 the server is the one left out, so the packet is destroyed, but only after
		// the copies were made from it.
		const int except = -target;
		_relay(packet, source, except, channel);
		if (except == 1) {
			enet_packet_destroy(packet);
		} else {
			incoming_packets.push_back(queued);
		}
	} else {
		Map<int, ENetPeer *>::Element *E = peer_map.find(target);
		if (!E) {
			ENET_REPORT_DROP(!peer_map.has(target));
			enet_packet_destroy(packet);
			return;
		}
		// Forwarded as it came, without a copy.
		send_or_free(E->get(), channel, packet);
	}
}

int NetworkedMultiplayerENet::get_available_packet_count() const {
	return incoming_packets.size();
}

Error NetworkedMultiplayerENet::get_packet(const uint8_t **r_buffer, int &r_buffer_size) {
	ERR_FAIL_COND_V(incoming_packets.size() == 0, ERR_UNAVAILABLE);
	_pop_current_packet();
	// Ownership moves from the queue to current_packet, which is why the list entry is dropped
	// without destroying the packet.
	current_packet = incoming_packets.front()->get();
	incoming_packets.pop_front();
	*r_buffer = current_packet.packet->data + 8;
	// The 8-byte header is hidden from the caller; get_packet_peer gives the source while the
	// packet is still queued.
	r_buffer_size = int(current_packet.packet->dataLength - 8);
	return OK;
}

Error NetworkedMultiplayerENet::put_packet(const uint8_t *p_buffer, int p_buffer_size) {
	ERR_FAIL_COND_V(!active, ERR_UNCONFIGURED);
	ERR_FAIL_COND_V(connection_status != CONNECTION_CONNECTED, ERR_UNCONFIGURED);
	ERR_FAIL_COND_V(p_buffer_size < 0, ERR_INVALID_PARAMETER);

	int packet_flags = 0;
	int channel = SYSCH_DEFAULT_RELIABLE;
	switch (transfer_mode) {
		case TRANSFER_MODE_UNRELIABLE:
			// Without flags ENet still sequences unreliable packets and drops late ones; the
			// unsequenced flag lifts that order, unless always_ordered asks to keep it.
			packet_flags = always_ordered ? 0 : ENET_PACKET_FLAG_UNSEQUENCED;
			channel = SYSCH_DEFAULT_UNRELIABLE;
			break;
		case TRANSFER_MODE_UNRELIABLE_ORDERED:
			channel = SYSCH_DEFAULT_UNRELIABLE;
			break;
		case TRANSFER_MODE_RELIABLE:
			packet_flags = ENET_PACKET_FLAG_RELIABLE;
			channel = SYSCH_DEFAULT_RELIABLE;
			break;
	}
	// An explicit channel replaces only the channel; the flags chosen by the mode stay.
	if (transfer_channel > SYSCH_CONFIG) {
		channel = transfer_channel;
	}

	Map<int, ENetPeer *>::Element *E = nullptr;
	if (target_peer != 0) {
		// A peer to be left out must be known too, so -5 fails when 5 is not in the map.
		E = peer_map.find(target_peer < 0 ? -target_peer : target_peer);
		ERR_FAIL_COND_V(!E, ERR_INVALID_PARAMETER);
	}

	ENetPacket *packet = enet_packet_create(nullptr, size_t(p_buffer_size) + 8, enet_uint32(packet_flags));
	// The header names this peer and the target as set, sign included; the server routes a
	// client's packet by it.
	encode_u32(unique_id, &packet->data[0]);
	encode_u32(uint32_t(target_peer), &packet->data[4]);
	if (p_buffer_size > 0) {
		memcpy(&packet->data[8], p_buffer, size_t(p_buffer_size));
	}

	if (server) {
		if (target_peer == 0) {
			// ENet takes the packet over and frees it if nobody could be sent it.
			enet_host_broadcast(host, enet_uint8(channel), packet);
		} else if (target_peer < 0) {
			const int except = -target_peer;
			for (Map<int, ENetPeer *>::Element *F = peer_map.front(); F; F = F->next()) {
				if (F->key() == except) {
					continue;
				}
				ENetPacket *copy = enet_packet_create(packet->data, packet->dataLength, enet_uint32(packet_flags));
				send_or_free(F->get(), channel, copy);
			}
			// It served only as the source of the copies and was never handed to ENet.
			enet_packet_destroy(packet);
		} else {
			send_or_free(E->get(), channel, packet);
		}
	} else {
		// Whatever the target, a client has one connection; the server reads the header and passes
		// the packet on.
		Map<int, ENetPeer *>::Element *S = peer_map.find(1);
		if (!S) {
			enet_packet_destroy(packet);
			ERR_FAIL_COND_V(!peer_map.has(1), ERR_BUG);
		}
		send_or_free(S->get(), channel, packet);
	}
	// Sends what is queued now instead of at the next poll.
	enet_host_flush(host);
	return OK;
}

// Looks at the head of the queue, so ask before get_packet removes that entry.
int NetworkedMultiplayerENet::get_packet_peer() const {
	ERR_FAIL_COND_V(!active, 1);
	ERR_FAIL_COND_V(incoming_packets.size() == 0, 1);
	return incoming_packets.front()->get().from;
}

int NetworkedMultiplayerENet::get_packet_channel() const {
	ERR_FAIL_COND_V(!active, -1);
	ERR_FAIL_COND_V(incoming_packets.size() == 0, -1);
	return incoming_packets.front()->get().channel;
}

int NetworkedMultiplayerENet::get_last_packet_channel() const {
	ERR_FAIL_COND_V(!active, -1);
	ERR_FAIL_COND_V(!current_packet.packet, -1);
	return current_packet.channel;
}

IP_Address NetworkedMultiplayerENet::get_peer_address(int p_peer_id) const {
	ERR_FAIL_COND_V(!peer_map.has(p_peer_id), IP_Address());
	// A client has an address only for the server; its entries for other clients hold no
	// connection.
	ERR_FAIL_COND_V(!is_server() && p_peer_id != 1, IP_Address());
	ERR_FAIL_COND_V(peer_map[p_peer_id] == __null, IP_Address());
	return enet_address_to_ip(peer_map[p_peer_id]->address);
}

int NetworkedMultiplayerENet::get_peer_port(int p_peer_id) const {
	ERR_FAIL_COND_V(!peer_map.has(p_peer_id), 0);
	ERR_FAIL_COND_V(!is_server() && p_peer_id != 1, 0);
	ERR_FAIL_COND_V(peer_map[p_peer_id] == __null, 0);
	return peer_map[p_peer_id]->address.port;
}

void NetworkedMultiplayerENet::set_peer_timeout(int p_peer_id, int p_timeout_limit, int p_timeout_min, int p_timeout_max) {
	ERR_FAIL_COND(!peer_map.has(p_peer_id));
	ERR_FAIL_COND(!is_server() && p_peer_id != 1);
	ERR_FAIL_COND(peer_map[p_peer_id] == nullptr);
	// The three values must not decrease: 32, 5000, 30000 passes, while 32, 5000, 4000 is refused.
	ERR_FAIL_COND(p_timeout_limit > p_timeout_min || p_timeout_min > p_timeout_max);
	enet_peer_timeout(peer_map[p_peer_id], enet_uint32(p_timeout_limit), enet_uint32(p_timeout_min), enet_uint32(p_timeout_max));
}
