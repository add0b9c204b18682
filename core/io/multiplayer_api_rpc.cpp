// The wire protocol of the multiplayer layer (remote calls, remote sets, path
// announcements and confirmations) and the calls and sets that nodes start.

#include <cstring>

#include "core/io/marshalls.h"
#include "core/io/multiplayer_api.h"
#include "core/reference.h"
#include "core/script_language.h"

// The path that leads from p_from to p_to, both absolute: ".." for each name of p_from
// past their common start, then the rest of p_to; "." when they are the same node.
// Empty when either is not absolute.
static NodePath relative_path(const NodePath &p_from, const NodePath &p_to) {
	ERR_FAIL_COND_V(!p_from.is_absolute(), NodePath());
	ERR_FAIL_COND_V(!p_to.is_absolute(), NodePath());
	const int from_count = p_from.get_name_count();
	const int to_count = p_to.get_name_count();
	int common = 0;
	// From /root/Game to /root/Game/Player/Gun two names match and the result is "Player/Gun"; to
	// /root/Menu only one matches and the result is "../Menu".
	while (common < from_count && common < to_count && p_from.get_name(common) == p_to.get_name(common)) {
		common++;
	}
	Vector<StringName> names;
	for (int i = common; i < from_count; i++) {
		names.push_back(StringName(".."));
	}
	for (int i = common; i < to_count; i++) {
		names.push_back(p_to.get_name(i));
	}
	// The same node leaves no names at all. It gets "." because _send_rpc takes an empty path as a
	// failure.
	if (names.empty()) {
		names.push_back(StringName("."));
	}
	return NodePath(names, Vector<StringName>(), false);
}

// Paths from a packet lead to the root node or below it: an absolute path, or one that
// climbs with "..", would let a peer reach any node of the tree.
static bool path_stays_below_root(const NodePath &p_path) {
	if (p_path.is_absolute()) {
		return false;
	}
	const StringName up("..");
	// A ".." in any position counts, so "A/../B" is refused although it would end below the root.
	// The "." that relative_path gives for the root itself passes.
	for (int i = 0; i < p_path.get_name_count(); i++) {
		if (p_path.get_name(i) == up) {
			return false;
		}
	}
	return true;
}

// Callers pass the rest of the packet, so p_len also counts the zero byte that append_utf8 writes
// after the text.
static NodePath path_from_packet(const uint8_t *p_text, int p_len) {
	String text;
	text.parse_utf8(reinterpret_cast<const char *>(p_text), p_len);
	return NodePath(text);
}

// Writes the text and its zero byte at p_at: "hit" at 5 fills bytes 5 to 8. The buffer is grown
// when needed but never shortened, so with the reused packet_cache the caller must track where the
// packet ends.
static void append_utf8(Vector<uint8_t> &r_buffer, int p_at, const ByteString &p_text) {
	const int len = p_text.length() + 1;
	if (r_buffer.size() < p_at + len) {
		r_buffer.resize(p_at + len);
	}
	memcpy(&r_buffer.ptrw()[p_at], p_text.get_data(), size_t(len));
}

// Reads the four bytes after the command byte. With the top bit set, the other 31 bits are the
// offset of a full path in this packet; otherwise they are a number the sender announced earlier.
// _process_packet has already made sure of six bytes and a root node. Null means the packet is to
// be dropped.
Object *MultiplayerAPI::_process_get_node(int p_from, const uint8_t *p_packet, int p_packet_len) {
	Object *root_node = _get_root();
	const uint32_t target = decode_uint32(&p_packet[1]);
	Object *node = nullptr;

	// 0x80000014 means that the path text starts at byte 20 and runs to the end of the packet.
	if (target & 0x80000000) {
		// The full path follows the arguments.
		const int ofs = int(target & 0x7FFFFFFF);
		ERR_FAIL_COND_V(ofs >= p_packet_len, nullptr);

		const NodePath np = path_from_packet(&p_packet[ofs], p_packet_len - ofs);
		if (!path_stays_below_root(np)) {
			ERR_PRINT("Refused a remote path that leaves the root node: " + String(np) + ".");
			return nullptr;
		}
		node = node_access.get_node(root_node, np);
		if (!node) {
			ERR_PRINT("Failed to get path from RPC: " + String(np) + ".");
		}
	} else {
		const int id = int(target);
		// Numbers are kept per sender, as each side counts its own from 1: number 1 from two peers
		// can stand for two different nodes.
		const Map<int, Map<int, NodePath>>::Element *E = path_get_cache.find(p_from);
		ERR_FAIL_COND_V(!E, nullptr);
		const Map<int, NodePath>::Element *F = E->get().find(id);
		ERR_FAIL_COND_V(!F, nullptr);

		const NodePath &np = F->get();
		node = node_access.get_node(root_node, np);
		if (!node) {
			ERR_PRINT("Failed to get cached path from RPC: " + String(np) + ".");
		}
	}
	return node;
}

// Decides on the receiving side whether p_from may trigger something with this mode. Master modes
// need this side to be the node's master, whoever sends. Puppet modes need the opposite, and the
// sender must be the master: with master 1, peer 3 accepts the call from 1 but not from 2. An
// unknown mode counts as disabled.
bool MultiplayerAPI::_can_receive(Object *p_node, int p_mode, int p_from) const {
	switch (p_mode) {
		case RPC_MODE_REMOTE:
		case RPC_MODE_REMOTESYNC:
			return true;
		case RPC_MODE_MASTER:
		case RPC_MODE_MASTERSYNC:
			return node_access.is_network_master(p_node);
		case RPC_MODE_PUPPET:
		case RPC_MODE_PUPPETSYNC:
			return !node_access.is_network_master(p_node) && p_from == node_access.get_network_master(p_node);
		case RPC_MODE_DISABLED:
		default:
			return false;
	}
}

// The objects decoding made for a call's arguments that nothing counts references to:
// nobody else owns them, so they are freed once the call is over.
static void collect_owned_objects(const Variant &p_value, Vector<ObjectID> &r_ids) {
	switch (p_value.get_type()) {
		case Variant::OBJECT: {
			Object *object = p_value;
			if (object && !Object::cast_to<Reference>(object)) {
				// An object found twice in the arguments is listed twice. That does no harm, since
				// free_owned_objects looks each id up again and finds nothing the second time.
				r_ids.push_back(object->get_instance_id());
			}
		} break;
		case Variant::ARRAY: {
			const Array array = p_value;
			for (int i = 0; i < array.size(); i++) {
				collect_owned_objects(array[i], r_ids);
			}
		} break;
		case Variant::DICTIONARY: {
			const Dictionary dict = p_value;
			const Array keys = dict.keys();
			for (int i = 0; i < keys.size(); i++) {
				// Keys can be objects or containers as well as values, so both are searched.
				collect_owned_objects(keys[i], r_ids);
				collect_owned_objects(dict.get(keys[i], Variant()), r_ids);
			}
		} break;
		default:
			break;
	}
}

// By id: the call may have freed one itself.
static void free_owned_objects(const Vector<ObjectID> &p_ids) {
	for (int i = 0; i < p_ids.size(); i++) {
		Object *object = ObjectDB::get_instance(p_ids[i]);
		if (object) {
			free_object(object);
		}
	}
}

// Checks the mode first, so nothing is decoded for a caller who may not call. Then it decodes the
// arguments one after another, calls the method and frees the uncounted objects made for the call.
// A method called this way must therefore not keep a pointer to such an argument.
void MultiplayerAPI::_process_rpc(Object *p_node, const StringName &p_name, int p_from, const uint8_t *p_packet,
		int p_packet_len, int p_offset) {
	ERR_FAIL_COND(p_offset >= p_packet_len);

	int mode = RPC_MODE_DISABLED;
	bool has_mode = node_access.get_rpc_method_mode(p_node, p_name, &mode);
	// The script is asked when the node's own table has no entry for the method. If neither knows
	// a mode, the call is refused.
	if (!has_mode && p_node->get_script_instance()) {
		mode = p_node->get_script_instance()->get_rpc_mode(p_name);
		has_mode = true;
	}
	const bool can_call = has_mode && _can_receive(p_node, mode, p_from);
	ERR_FAIL_COND(!can_call);

	const int argc = p_packet[p_offset];
	Vector<Variant> args;
	Vector<const Variant *> argp;
	// Sized once, before the loop: argp collects pointers into args, and a later resize could move
	// the values away from under them.
	args.resize(argc);
	argp.resize(argc);

	p_offset++;
	const bool objects = _objects_allowed();
	Vector<ObjectID> owned;
	for (int i = 0; i < argc; i++) {
		// The count byte may promise more arguments than the packet holds. The objects of the
		// earlier arguments are freed first, because the macro returns.
		if (p_offset >= p_packet_len) {
			free_owned_objects(owned);
			ERR_FAIL_COND(p_offset >= p_packet_len);
		}
		int vlen;
		// The length passed covers all that is left, which can include a full path after the last
		// argument; vlen tells where the next value starts. p_allow_script keeps its default of
		// false, so decoded objects get no script.
		const Error err = decode_variant(args.ptrw()[i], &p_packet[p_offset], p_packet_len - p_offset, &vlen, objects);
		if (err != OK) {
			free_owned_objects(owned);
			ERR_FAIL_COND(err != OK);
		}
		// Without this permission objects arrive as EncodedObjectAsID, which is a Reference, so
		// there is nothing to free by hand.
		if (objects) {
			collect_owned_objects(args[i], owned);
		}
		argp.ptrw()[i] = &args[i];
		p_offset += vlen;
	}

	Variant::CallError ce;
	p_node->call(p_name, const_cast<const Variant **>(argp.ptr()), argc, ce);
	if (ce.error != Variant::CallError::CALL_OK) {
		ERR_PRINT("RPC - " + Variant::describe_call_error(p_node, p_name, const_cast<const Variant **>(argp.ptr()), argc, ce));
	}
	free_owned_objects(owned);
}

// Follows the same order as _process_rpc: mode, permission, then decoding. There is no count byte,
// since a set carries exactly one value.
void MultiplayerAPI::_process_rset(Object *p_node, const StringName &p_name, int p_from, const uint8_t *p_packet,
		int p_packet_len, int p_offset) {
	ERR_FAIL_COND(p_offset >= p_packet_len);

	int mode = RPC_MODE_DISABLED;
	bool has_mode = node_access.get_rpc_property_mode(p_node, p_name, &mode);
	if (!has_mode && p_node->get_script_instance()) {
		mode = p_node->get_script_instance()->get_rset_mode(p_name);
		has_mode = true;
	}
	const bool can_call = has_mode && _can_receive(p_node, mode, p_from);
	ERR_FAIL_COND(!can_call);

	Variant value;
	// The length taken is not asked for, as the bytes after the value can be the full path, which
	// _process_get_node has already read.
	const Error err = decode_variant(value, &p_packet[p_offset], p_packet_len - p_offset, nullptr, _objects_allowed());
	ERR_FAIL_COND(err != OK);

	bool valid;
	p_node->set(p_name, value, &valid);
	if (!valid) {
		ERR_PRINT("Error setting remote property '" + String(p_name) + "', not found in object of type " +
				p_node->get_class() + ".");
	}
}

// Stores the number under its sender and answers with the path. Until that answer arrives, the
// sender keeps adding the full path to its packets, so a dropped announcement costs bytes but
// loses no calls.
void MultiplayerAPI::_process_simplify_path(int p_from, const uint8_t *p_packet, int p_packet_len) {
	ERR_FAIL_COND(p_packet_len < 5);
	const int id = int(decode_uint32(&p_packet[1]));
	const NodePath path = path_from_packet(&p_packet[5], p_packet_len - 5);

	Map<int, NodePath> &paths = path_get_cache[p_from];
	// A number already known may be announced again even when the table is full: it replaces its
	// entry and adds none.
	ERR_FAIL_COND_MSG(!paths.has(id) && paths.size() >= MAX_RECEIVED_PATHS_PER_PEER,
			"Peer " + String::from_int64(p_from) + " announced more than " +
					String::from_int64(MAX_RECEIVED_PATHS_PER_PEER) + " paths; the announcement is dropped.");
	paths[id] = path;

	// Confirm the path with the text as parsed here.
	const ByteString pname = String(path).utf8();
	Vector<uint8_t> packet;
	packet.resize(1);
	packet.ptrw()[0] = NETWORK_COMMAND_CONFIRM_PATH;
	append_utf8(packet, 1, pname);

	network_peer->set_transfer_mode(NetworkedMultiplayerPeer::TRANSFER_MODE_RELIABLE);
	network_peer->set_target_peer(p_from);
	network_peer->put_packet(packet.ptr(), packet.size());
}

void MultiplayerAPI::_process_confirm_path(int p_from, const uint8_t *p_packet, int p_packet_len) {
	ERR_FAIL_COND(p_packet_len < 2);
	const NodePath path = path_from_packet(&p_packet[1], p_packet_len - 1);

	PathSentCache *psc = path_send_cache.getptr(path);
	// A path this side has not sent since the last clear has no entry, so its confirmation is
	// refused. The same goes for a peer to which this path was not announced.
	ERR_FAIL_COND(!psc);

	Map<int, bool>::Element *E = psc->confirmed_peers.find(p_from);
	ERR_FAIL_COND(!E);
	E->get() = true;
}

// Builds the packet once in packet_cache as command byte, node number, name and values, then
// chooses per peer how the node is named. Encoding errors return before anything is sent. rpcp and
// rsetp have already dealt with the local half.
void MultiplayerAPI::_send_rpc(Object *p_from, int p_to, bool p_unreliable, bool p_set, const StringName &p_name,
		const Variant **p_arg, int p_argcount) {
	ERR_FAIL_COND(network_peer.is_null());
	ERR_FAIL_COND(network_peer->get_connection_status() == NetworkedMultiplayerPeer::CONNECTION_CONNECTING);
	ERR_FAIL_COND(network_peer->get_connection_status() == NetworkedMultiplayerPeer::CONNECTION_DISCONNECTED);
	// The count travels in one byte.
	ERR_FAIL_COND(p_argcount > 255);

	// For a negative target the excluded peer must be connected too: -5 looks for peer 5. Both
	// branches return; the inner check just gives a call to the own id a message of its own.
	if (p_to != 0 && !connected_peers.has(p_to < 0 ? -p_to : p_to)) {
		ERR_FAIL_COND(p_to == network_peer->get_unique_id());
		ERR_FAIL();
	}

	// Wire paths start at the root node; without one there is nothing to name the node by.
	Object *root_node = _get_root();
	ERR_FAIL_COND(root_node == nullptr);
	const NodePath from_path = relative_path(node_access.get_path(root_node), node_access.get_path(p_from));
	ERR_FAIL_COND(from_path.is_empty());

	PathSentCache *psc = path_send_cache.getptr(from_path);
	if (!psc) {
		// The entry is copied into the map, so psc is fetched again to point at the stored one,
		// whose confirmed_peers changes below.
		PathSentCache entry;
		entry.id = last_send_cache_id++;
		path_send_cache[from_path] = entry;
		psc = path_send_cache.getptr(from_path);
	}

	const bool objects = _objects_allowed();
	int ofs = 0;
	// Resizing can move the buffer, so ptrw() is called anew after each make_room instead of
	// keeping a pointer.
	const auto make_room = [this](int p_size) {
		if (packet_cache.size() < p_size) {
			packet_cache.resize(p_size);
		}
	};

	make_room(1 + 4);
	packet_cache.ptrw()[0] = p_set ? NETWORK_COMMAND_REMOTE_SET : NETWORK_COMMAND_REMOTE_CALL;
	ofs += 1;
	encode_uint32(uint32_t(psc->id), &packet_cache.ptrw()[1]);
	ofs += 4;

	const ByteString name = String(p_name).utf8();
	append_utf8(packet_cache, ofs, name);
	ofs += name.length() + 1;

	if (p_set) {
		int len;
		// The first pass with a null buffer measures the value, the second writes it into exactly
		// that much room.
		Error err = encode_variant(*p_arg[0], nullptr, 0, len, objects);
		ERR_FAIL_COND(err != OK);
		make_room(ofs + len);
		encode_variant(*p_arg[0], &packet_cache.ptrw()[ofs], len, len, objects);
		ofs += len;
	} else {
		make_room(ofs + 1);
		packet_cache.ptrw()[ofs] = uint8_t(p_argcount);
		ofs += 1;
		for (int i = 0; i < p_argcount; i++) {
			int len;
			Error err = encode_variant(*p_arg[i], nullptr, 0, len, objects);
			ERR_FAIL_COND(err != OK);
			make_room(ofs + len);
			encode_variant(*p_arg[i], &packet_cache.ptrw()[ofs], len, len, objects);
			ofs += len;
		}
	}

	// The peers this packet goes to, ascending.
	Vector<int> selected;
	for (const Set<int>::Element *E = connected_peers.front(); E; E = E->next()) {
		const int peer = E->get();
		// With peers 2, 3 and 5 connected, 0 selects all three, 3 selects only peer 3, and -3
		// selects 2 and 5.
		if ((p_to < 0 && peer != -p_to) || p_to == 0 || peer == p_to) {
			selected.push_back(peer);
		}
	}

	// Announce the path to each peer that has not been told of it yet.
	const ByteString pname = String(from_path).utf8();
	bool has_all_peers = true;
	for (int i = 0; i < selected.size(); i++) {
		const int peer = selected[i];
		Map<int, bool>::Element *F = psc->confirmed_peers.find(peer);
		// No entry means the peer was not told, false that it was told but has not confirmed, true
		// that it has confirmed. The entry is made right after the announcement, so a peer is told
		// once.
		if (!F) {
			Vector<uint8_t> packet;
			packet.resize(5);
			packet.ptrw()[0] = NETWORK_COMMAND_SIMPLIFY_PATH;
			encode_uint32(uint32_t(psc->id), &packet.ptrw()[1]);
			append_utf8(packet, 5, pname);

			network_peer->set_target_peer(peer);
			network_peer->set_transfer_mode(NetworkedMultiplayerPeer::TRANSFER_MODE_RELIABLE);
			network_peer->put_packet(packet.ptr(), packet.size());

			psc->confirmed_peers.insert(peer, false);
			// The confirmation can only come in with a later poll, so this call still has to carry
			// the full path for the peer.
			has_all_peers = false;
		} else if (!F->get()) {
			has_all_peers = false;
		}
	}

	// Set after the announcements, which switched the peer to reliable. An unreliable call may
	// overtake its announcement, but the number is used alone only once it is confirmed.
	network_peer->set_transfer_mode(p_unreliable ? NetworkedMultiplayerPeer::TRANSFER_MODE_UNRELIABLE
												 : NetworkedMultiplayerPeer::TRANSFER_MODE_RELIABLE);

	if (has_all_peers) {
		// One packet; the transport fans it out.
		network_peer->set_target_peer(p_to);
		network_peer->put_packet(packet_cache.ptr(), ofs);
		return;
	}

	// Some peer still needs the full path: one packet per peer.
	append_utf8(packet_cache, ofs, pname);
	// The path text now stands behind the values, so the rest of the packet is the same for all
	// peers and only bytes 1 to 4 and the length differ. With ofs 20 and the path "Player", a
	// confirmed peer gets 20 bytes with the number, another gets 27 bytes with 0x80000014. Both
	// branches write bytes 1 to 4, since the previous peer may have needed the other form.
	for (int i = 0; i < selected.size(); i++) {
		const int peer = selected[i];
		const Map<int, bool>::Element *F = psc->confirmed_peers.find(peer);
		ERR_CONTINUE(!F);
		network_peer->set_target_peer(peer);
		if (F->get()) {
			encode_uint32(uint32_t(psc->id), &packet_cache.ptrw()[1]);
			network_peer->put_packet(packet_cache.ptr(), ofs);
		} else {
			encode_uint32(0x80000000 | uint32_t(ofs), &packet_cache.ptrw()[1]);
			network_peer->put_packet(packet_cache.ptr(), ofs + pname.length() + 1);
		}
	}
}

// The local half of a call or set with this mode: whether it also runs here, and whether
// the send to the other peers is skipped.
static void local_decision(int p_mode, bool p_master, bool &r_local, bool &r_skip) {
	// Cleared here because rpcp and rsetp pass the same variables for the node's table and then
	// for the script.
	r_local = false;
	r_skip = false;
	switch (p_mode) {
		case MultiplayerAPI::RPC_MODE_MASTER:
			r_local = p_master;
			// On the master the call has reached its one receiver, so sending it would serve
			// nobody.
			r_skip = p_master;
			break;
		case MultiplayerAPI::RPC_MODE_PUPPET:
			r_local = !p_master;
			break;
		case MultiplayerAPI::RPC_MODE_REMOTESYNC:
		case MultiplayerAPI::RPC_MODE_PUPPETSYNC:
			r_local = true;
			break;
		case MultiplayerAPI::RPC_MODE_MASTERSYNC:
			r_local = true;
			r_skip = p_master;
			break;
		// Plain remote and disabled modes do not run here but are still sent; the receiver judges
		// them with its own mode in _can_receive.
		default:
			break;
	}
}

// The checks shared by remote calls and sets, reported under the caller's name; false
// when one fails.
static bool check_remote_target(const char *p_function, int p_line, const Ref<NetworkedMultiplayerPeer> &network_peer,
		const Object *p_node) {
	// Comes first, since the status check below uses the peer. Line and function are the caller's,
	// so the message points at rpcp or rsetp.
	if (!network_peer.is_valid()) {
		report_error(p_function, __FILE__, p_line, "Condition \"!network_peer.is_valid()\" is true.");
		return false;
	}
	if (!MultiplayerAPI::node_access.is_inside_tree(p_node)) {
		report_error(p_function, __FILE__, p_line, "Condition \"!p_node->is_inside_tree()\" is true.");
		return false;
	}
	if (network_peer->get_connection_status() != NetworkedMultiplayerPeer::CONNECTION_CONNECTED) {
		report_error(p_function, __FILE__, p_line,
				"Condition \"network_peer->get_connection_status() != NetworkedMultiplayerPeer::CONNECTION_CONNECTED\" is true.");
		return false;
	}
	return true;
}

// Decides first, then sends, then runs the local half. Sending before the local call means that
// the method cannot alter the arguments or free the node before they are encoded.
void MultiplayerAPI::rpcp(Object *p_node, int p_peer_id, bool p_unreliable, const StringName &p_method,
		const Variant **p_arg, int p_argcount) {
	if (!check_remote_target(FUNCTION_STR, __LINE__, network_peer, p_node)) {
		return;
	}

	const int node_id = network_peer->get_unique_id();
	bool skip_rpc = node_id == p_peer_id;
	bool call_local_native = false;
	bool call_local_script = false;
	const bool is_master = node_access.is_network_master(p_node);

	// True when the target covers this side. With own id 1 that holds for 0, 1 and -5, but not for
	// 5 or -1.
	if (p_peer_id == 0 || p_peer_id == node_id || (p_peer_id < 0 && p_peer_id != -node_id)) {
		int mode;
		bool local = false;
		bool skip = false;
		if (node_access.get_rpc_method_mode(p_node, p_method, &mode)) {
			local_decision(mode, is_master, local, skip);
			call_local_native = local;
			skip_rpc = skip_rpc || skip;
		}
		// The script is asked when the node's table does not lead to a local call, so the method
		// runs here at most once. A skip from either is kept.
		if (!call_local_native && p_node->get_script_instance()) {
			local_decision(p_node->get_script_instance()->get_rpc_mode(p_method), is_master, local, skip);
			call_local_script = local;
			skip_rpc = skip_rpc || skip;
		}
	}

	if (!skip_rpc) {
		_send_rpc(p_node, p_peer_id, p_unreliable, false, p_method, p_arg, p_argcount);
	}

	if (call_local_native) {
		// rpcp can be called from a method that a packet started; putting the old value back lets
		// that method still see its real sender. During the local call this side counts as the
		// sender.
		const int temp_id = rpc_sender_id;
		rpc_sender_id = get_network_unique_id();
		Variant::CallError ce;
		p_node->call(p_method, p_arg, p_argcount, ce);
		rpc_sender_id = temp_id;
		if (ce.error != Variant::CallError::CALL_OK) {
			const String error = Variant::describe_call_error(p_node, p_method, p_arg, p_argcount, ce);
			ERR_PRINT("rpc() aborted in local call:  - " + error + ".");
			return;
		}
	}

	if (call_local_script) {
		const int temp_id = rpc_sender_id;
		rpc_sender_id = get_network_unique_id();
		Variant::CallError ce;
		ce.error = Variant::CallError::CALL_OK;
		p_node->get_script_instance()->call(p_method, p_arg, p_argcount, ce);
		rpc_sender_id = temp_id;
		if (ce.error != Variant::CallError::CALL_OK) {
			const String error = Variant::describe_call_error(p_node, p_method, p_arg, p_argcount, ce);
			ERR_PRINT("rpc() aborted in script local call:  - " + error + ".");
			return;
		}
	}

	// A mode that skips the send also runs the call here, so this reports a call to the own id
	// that no mode allows to run locally.
	ERR_FAIL_COND(skip_rpc && !(call_local_native || call_local_script));
}

// Unlike rpcp, sets the local value before sending, and a local set that fails stops the send as
// well.
void MultiplayerAPI::rsetp(Object *p_node, int p_peer_id, bool p_unreliable, const StringName &p_property,
		const Variant &p_value) {
	if (!check_remote_target(FUNCTION_STR, __LINE__, network_peer, p_node)) {
		return;
	}

	const int node_id = network_peer->get_unique_id();
	const bool is_master = node_access.is_network_master(p_node);
	bool skip_rset = node_id == p_peer_id;
	bool set_local = false;
	// _send_rpc takes an array of value pointers; this is an array of one.
	const Variant *vptr = &p_value;

	if (p_peer_id == 0 || p_peer_id == node_id || (p_peer_id < 0 && p_peer_id != -node_id)) {
		// The node's own table first, then the script; the first that sets locally decides.
		int mode = RPC_MODE_DISABLED;
		bool local = false;
		bool skip = false;
		bool by_script = false;
		if (node_access.get_rpc_property_mode(p_node, p_property, &mode)) {
			local_decision(mode, is_master, local, skip);
		}
		if (!local && p_node->get_script_instance()) {
			local_decision(p_node->get_script_instance()->get_rset_mode(p_property), is_master, local, skip);
			by_script = local;
		}
		if (local) {
			set_local = true;
			const int temp_id = rpc_sender_id;
			rpc_sender_id = get_network_unique_id();
			bool valid = false;
			if (by_script) {
				valid = p_node->get_script_instance()->set(p_property, p_value);
			} else {
				p_node->set(p_property, p_value, &valid);
			}
			rpc_sender_id = temp_id;
			if (!valid) {
				ERR_PRINT(String(by_script ? "rset() aborted in local script set, property not found:  - "
										   : "rset() aborted in local set, property not found:  - ") +
						String(p_property) + ".");
				return;
			}
			// Done here when the mode keeps the set on the master or the target was this side
			// itself.
			if (skip || skip_rset) {
				return;
			}
		} else if (skip_rset) {
			// set_local is still false on this branch, so this reports and returns: the set was
			// meant for this side, but no mode lets it run here.
			ERR_FAIL_COND(!set_local);
		}
	}

	_send_rpc(p_node, p_peer_id, p_unreliable, true, p_property, &vptr, 1);
}
