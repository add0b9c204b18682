/*
 * Runs a multiplayer session over a map of peers, each holding a connection and three data
 * channels. The application calls initialize, then add_peer for each remote side, and then poll
 * regularly. poll drives the connections, drops the broken ones, announces those whose channels
 * are all open, and picks a peer to read from when none is current. get_packet reads from
 * current_packet_peer and moves it on, while put_packet chooses channels by transfer_mode and
 * peers by target_peer.
 */
#include "modules/webrtc/webrtc_multiplayer.h"

#include "core/class_db.h"
#include "core/error_macros.h"
#include "core/list.h"

// The values after the method pointers are script defaults for the last argument and have to match
// the default arguments in the header.
void WebRTCMultiplayer::register_methods() {
	ClassDB::bind_method("initialize", &WebRTCMultiplayer::initialize, false);
	ClassDB::bind_method("add_peer", &WebRTCMultiplayer::add_peer, 1);
	ClassDB::bind_method("remove_peer", &WebRTCMultiplayer::remove_peer);
	ClassDB::bind_method("has_peer", &WebRTCMultiplayer::has_peer);
	ClassDB::bind_method("get_peer", &WebRTCMultiplayer::get_peer);
	ClassDB::bind_method("get_peers", &WebRTCMultiplayer::get_peers);
	ClassDB::bind_method("close", &WebRTCMultiplayer::close);
}

Error WebRTCMultiplayer::initialize(int p_self_id, bool p_server_compatible) {
	ERR_FAIL_COND_V(p_self_id < 0 || p_self_id > ~(1 << 31), ERR_INVALID_PARAMETER);
	unique_id = p_self_id;
	server_compatible = p_server_compatible;
	// A server, or any member of a session without server semantics, counts as connected at once.
	// A client of a server-compatible session stays in CONNECTION_CONNECTING until poll finds the
	// server peer open.
	connection_status = (p_self_id == TARGET_PEER_SERVER || !p_server_compatible) ? CONNECTION_CONNECTED : CONNECTION_CONNECTING;
	return OK;
}

// Takes a connection that is still in STATE_NEW and makes its channels before touching the map. If
// a channel cannot be made, the function returns early and a peer already stored under the id
// stays as it was.
Error WebRTCMultiplayer::add_peer(const Ref<WebRTCPeerConnection> &p_peer, int p_peer_id, int p_unreliable_lifetime) {
	ERR_FAIL_COND_V(p_peer_id < 0 || p_peer_id > ~(1 << 31), ERR_INVALID_PARAMETER);
	// 0 also means "no current peer" and "every peer" as a target: such a peer could never
	// be read from nor sent to alone.
	ERR_FAIL_COND_V(p_peer_id == 0, ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V(p_unreliable_lifetime < 0, ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V(refuse_connections, ERR_UNAUTHORIZED);
	ERR_FAIL_COND_V(!p_peer.is_valid(), ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V(p_peer->get_connection_state() != WebRTCPeerConnection::STATE_NEW, ERR_INVALID_PARAMETER);

	Ref<ConnectedPeer> peer;
	peer.create_new();
	peer->connection = p_peer;

	// One dictionary, changed between the calls: its keys keep the order in which they
	// were first set.
	Dictionary cfg;
	// Negotiated channels are not announced to the remote side: both ends create them with the
	// same id. The ids 1, 2 and 3 are therefore part of the protocol and must agree between all
	// peers.
	cfg["negotiated"] = true;
	cfg["ordered"] = true;

	cfg["id"] = 1;
	peer->channels.set(CH_RELIABLE, p_peer->create_data_channel("reliable", cfg));
	ERR_FAIL_COND_V(!peer->channels[CH_RELIABLE].is_valid(), FAILED);

	cfg["id"] = 2;
	// The reliable channel was created without this key. It stays in cfg, so the unreliable
	// channel gets it as well.
	cfg["maxPacketLifetime"] = p_unreliable_lifetime;
	peer->channels.set(CH_ORDERED, p_peer->create_data_channel("ordered", cfg));
	ERR_FAIL_COND_V(!peer->channels[CH_ORDERED].is_valid(), FAILED);

	cfg["id"] = 3;
	cfg["ordered"] = false;
	peer->channels.set(CH_UNRELIABLE, p_peer->create_data_channel("unreliable", cfg));
	ERR_FAIL_COND_V(!peer->channels[CH_UNRELIABLE].is_valid(), FAILED);

	Map<int, Ref<ConnectedPeer>>::Element *old = peer_map.find(p_peer_id);
	if (old) {
		// The old connection goes; scripts that saw it connect must see it leave.
		Ref<ConnectedPeer> replaced = old->value();
		// The map is updated before the signals go out, so a handler that looks up the id finds
		// the new peer. The local reference keeps the old one alive until _peer_left is done.
		old->value() = peer;
		_peer_left(p_peer_id, *replaced.ptr());
	} else {
		peer_map.insert(p_peer_id, peer);
	}
	return OK;
}

// A peer that poll never marked as connected leaves without a signal. In a server-compatible
// session the loss of the server ends the session: the status turns to disconnected after both
// signals, and put_packet refuses from then on.
void WebRTCMultiplayer::_peer_left(int p_peer_id, ConnectedPeer &p_peer) {
	if (!p_peer.connected) {
		return;
	}
	p_peer.connected = false;
	emit_signal("peer_disconnected", p_peer_id);
	if (server_compatible && p_peer_id == TARGET_PEER_SERVER) {
		emit_signal("server_disconnected");
		connection_status = CONNECTION_DISCONNECTED;
	}
}

void WebRTCMultiplayer::remove_peer(int p_peer_id) {
	ERR_FAIL_COND(!peer_map.has(p_peer_id));
	// This reference keeps the peer alive after the erase. Erasing first means that handlers of
	// the signals no longer find the id in the map.
	Ref<ConnectedPeer> peer = peer_map[p_peer_id];
	peer_map.erase(p_peer_id);
	_peer_left(p_peer_id, *peer.ptr());
}

bool WebRTCMultiplayer::_has_packets(const ConnectedPeer &p_peer) {
	for (int i = 0; i < p_peer.channels.size(); i++) {
		const Ref<WebRTCDataChannel> &ch = p_peer.channels[i];
		if (ch.is_valid() && ch->get_available_packet_count()) {
			return true;
		}
	}
	return false;
}

// Looks for the next peer with a waiting packet, starting after the current one. With ids 1, 4 and
// 9 in the map and 4 current, it tries 9, then 1, then 4 itself, so a lone sender stays current.
// If the current id is 0 or no longer in the map, the search covers the whole map from the front.
// It ends at 0 when nobody has packets.
void WebRTCMultiplayer::_find_next_peer() {
	Map<int, Ref<ConnectedPeer>>::Element *E = peer_map.find(current_packet_peer);
	if (E) {
		for (E = E->next(); E; E = E->next()) {
			if (_has_packets(*E->value().ptr())) {
				current_packet_peer = E->key();
				return;
			}
		}
	}
	// Wrap around, up to and including the current peer.
	for (E = peer_map.front(); E; E = E->next()) {
		if (_has_packets(*E->value().ptr())) {
			current_packet_peer = E->key();
			return;
		}
		if (E->key() == current_packet_peer) {
			break;
		}
	}
	current_packet_peer = 0;
}

void WebRTCMultiplayer::poll() {
	if (peer_map.empty()) {
		return;
	}
	// Changes are collected first and applied after the loop, because remove_peer erases map
	// elements and signal handlers may add or remove peers, either of which would disturb the
	// iteration.
	List<int> remove;
	List<int> add;
	for (Map<int, Ref<ConnectedPeer>>::Element *E = peer_map.front(); E; E = E->next()) {
		ConnectedPeer &peer = *E->value().ptr();
		peer.connection->poll();
		const WebRTCPeerConnection::ConnectionState state = peer.connection->get_connection_state();
		if (state == WebRTCPeerConnection::STATE_NEW || state == WebRTCPeerConnection::STATE_CONNECTING) {
			continue;
		}
		// Disconnected, failed and closed connections all end up here.
		if (state != WebRTCPeerConnection::STATE_CONNECTED) {
			remove.push_back(E->key());
			continue;
		}
		// A peer counts as connected only when all its channels are open. Open, open, connecting
		// gives ready = 2, and the peer waits for a later poll; a single closing or closed channel
		// removes it.
		int ready = 0;
		bool closing = false;
		for (int i = 0; i < peer.channels.size(); i++) {
			const WebRTCDataChannel::ChannelState ch_state = peer.channels[i]->get_ready_state();
			if (ch_state == WebRTCDataChannel::STATE_CONNECTING) {
				continue;
			}
			if (ch_state != WebRTCDataChannel::STATE_OPEN) {
				closing = true;
				break;
			}
			ready++;
		}
		if (closing) {
			remove.push_back(E->key());
		} else if (ready == peer.channels.size() && !peer.connected) {
			// Set before any signal is sent: the server branch below relies on it to find the
			// peers that were held back.
			peer.connected = true;
			add.push_back(E->key());
		}
	}
	// Removals come before additions, so handlers hear of lost peers before new ones.
	for (List<int>::Element *E = remove.front(); E; E = E->next()) {
		remove_peer(E->get());
		if (E->get() == current_packet_peer) {
			// Lets the search at the end of poll choose another peer.
			current_packet_peer = 0;
		}
	}
	for (List<int>::Element *E = add.front(); E; E = E->next()) {
		const int id = E->get();
		// While a client still waits for the server, other peers get no signal here; their
		// connected flag stays set so that they can be announced later.
		if (connection_status == CONNECTION_CONNECTED) {
			emit_signal("peer_connected", id);
		}
		if (server_compatible && id == TARGET_PEER_SERVER) {
			connection_status = CONNECTION_CONNECTED;
			emit_signal("peer_connected", TARGET_PEER_SERVER);
			emit_signal("connection_succeeded");
			// The peers that connected while the server was not yet reached, all at once.
			for (Map<int, Ref<ConnectedPeer>>::Element *F = peer_map.front(); F; F = F->next()) {
				if (F->key() != TARGET_PEER_SERVER && F->value()->connected) {
					emit_signal("peer_connected", F->key());
				}
			}
			// The loop above has already announced the rest. If the list held the server and then
			// 5, going on would announce 5 twice.
			break;
		}
	}
	// A current peer is left alone, so get_packet_peer does not change its answer between polls
	// while a packet waits to be read.
	if (current_packet_peer == 0) {
		_find_next_peer();
	}
}

// Counts the packets of all peers, but gives 0 while no peer is current, even if some have arrived
// since; the next poll selects one.
int WebRTCMultiplayer::get_available_packet_count() const {
	if (current_packet_peer == 0) {
		return 0;
	}
	int count = 0;
	for (const Map<int, Ref<ConnectedPeer>>::Element *E = peer_map.front(); E; E = E->next()) {
		const Vector<Ref<WebRTCDataChannel>> &channels = E->value()->channels;
		for (int i = 0; i < channels.size(); i++) {
			count += channels[i]->get_available_packet_count();
		}
	}
	return count;
}

// Takes one packet from the current peer, trying its channels in the order reliable, ordered,
// unreliable. It then moves to the next peer, so the sender has to be asked for with
// get_packet_peer before this call.
Error WebRTCMultiplayer::get_packet(const uint8_t **r_buffer, int &r_buffer_size) {
	// No peer has the id 0 ("no current peer"): add_peer refuses it.
	const Map<int, Ref<ConnectedPeer>>::Element *E = peer_map.find(current_packet_peer);
	if (!E) {
		_find_next_peer();
		ERR_FAIL_V(ERR_UNAVAILABLE);
	}
	const Vector<Ref<WebRTCDataChannel>> &channels = E->value()->channels;
	for (int i = 0; i < channels.size(); i++) {
		if (channels[i]->get_available_packet_count()) {
			// Held across the search: the search reads the map, not this peer.
			Ref<WebRTCDataChannel> ch = channels[i];
			const Error err = ch->get_packet(r_buffer, r_buffer_size);
			_find_next_peer();
			return err;
		}
	}
	// The current peer had nothing to read; move on so that the next call does not stop at it
	// again.
	_find_next_peer();
	ERR_FAIL_V(ERR_BUG);
}

static int channel_for_mode(NetworkedMultiplayerPeer::TransferMode p_mode) {
	switch (p_mode) {
		case NetworkedMultiplayerPeer::TRANSFER_MODE_UNRELIABLE:
			return WebRTCMultiplayer::CH_UNRELIABLE;
		case NetworkedMultiplayerPeer::TRANSFER_MODE_UNRELIABLE_ORDERED:
			return WebRTCMultiplayer::CH_ORDERED;
		// Any other mode gets the strongest guarantee.
		default:
			return WebRTCMultiplayer::CH_RELIABLE;
	}
}

// A positive target names one peer, 0 means everybody, and a negative one everybody except that
// peer: -4 skips peer 4. Sending is refused only when disconnected, so it also works while
// connecting. For several peers the result is OK whatever the single sends return.
Error WebRTCMultiplayer::put_packet(const uint8_t *p_buffer, int p_buffer_size) {
	ERR_FAIL_COND_V(connection_status == CONNECTION_DISCONNECTED, ERR_UNCONFIGURED);
	const int ch = channel_for_mode(transfer_mode);
	if (target_peer > 0) {
		Map<int, Ref<ConnectedPeer>>::Element *E = peer_map.find(target_peer);
		ERR_FAIL_COND_V(!E, ERR_INVALID_PARAMETER);
		ERR_FAIL_COND_V(E->value()->channels.size() <= ch, ERR_BUG);
		ERR_FAIL_COND_V(!E->value()->channels[ch].is_valid(), ERR_BUG);
		return E->value()->channels[ch]->put_packet(p_buffer, p_buffer_size);
	}
	const int exclude = -target_peer;
	for (Map<int, Ref<ConnectedPeer>>::Element *F = peer_map.front(); F; F = F->next()) {
		if (exclude != 0 && F->key() == exclude) {
			continue;
		}
		ERR_CONTINUE(F->value()->channels.size() <= ch || !F->value()->channels[ch].is_valid());
		F->value()->channels[ch]->put_packet(p_buffer, p_buffer_size);
	}
	return OK;
}

int WebRTCMultiplayer::get_unique_id() const {
	ERR_FAIL_COND_V(connection_status == CONNECTION_DISCONNECTED, 1);
	return unique_id;
}

// The channels keep their CH_ order, so a script can index the array with the same numbers. The
// connected flag is a copy taken at the time of the call.
void WebRTCMultiplayer::_make_peer_dictionary(const ConnectedPeer &p_peer, Dictionary &r_dict) {
	r_dict["connection"] = p_peer.connection;
	r_dict["connected"] = p_peer.connected;
	Array channels;
	for (int i = 0; i < p_peer.channels.size(); i++) {
		channels.push_back(p_peer.channels[i]);
	}
	r_dict["channels"] = channels;
}

Dictionary WebRTCMultiplayer::get_peer(int p_peer_id) const {
	ERR_FAIL_COND_V(!peer_map.has(p_peer_id), Dictionary());
	Dictionary dict;
	_make_peer_dictionary(*peer_map[p_peer_id].ptr(), dict);
	return dict;
}

Dictionary WebRTCMultiplayer::get_peers() const {
	Dictionary peers;
	for (const Map<int, Ref<ConnectedPeer>>::Element *E = peer_map.front(); E; E = E->next()) {
		Dictionary dict;
		_make_peer_dictionary(*E->value().ptr(), dict);
		peers[E->key()] = dict;
	}
	return peers;
}

// Drops the peers without sending signals. The target, transfer mode and refusal setting survive,
// but initialize has to run again before packets can be sent.
void WebRTCMultiplayer::close() {
	peer_map.clear();
	current_packet_peer = 0;
	unique_id = 0;
	connection_status = CONNECTION_DISCONNECTED;
}
