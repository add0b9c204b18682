/*
 * Moves datagrams between UDP sockets and per-peer queues. A standalone peer has its own socket,
 * which listen, connect_to_host, put_packet or join_multicast_group opens; _poll drains it into
 * the ring through enqueue_packet, and get_packet takes one record out again. A server reads one
 * shared socket in its own poll, sorts datagrams by sender address and port, and pushes them into
 * the matching peer's ring, so the peers it made receive nothing until the server is polled. New
 * senders wait in the pending list until take_connection hands them over. Closing a peer or
 * stopping the server unlinks the two.
 */
#include "core/io/packet_peer_udp.h"

#include <cstring>

#include "core/class_db.h"
#include "core/error_macros.h"

// The wildcard is tested first because it names no family of its own; it yields TYPE_ANY instead
// of falling through to the IPv4 or IPv6 answer.
static IP::Type family_of(const IP_Address &p_addr) {
	if (p_addr.is_wildcard()) {
		return IP::TYPE_ANY;
	}
	return p_addr.is_ipv4() ? IP::TYPE_IPV4 : IP::TYPE_IPV6;
}

// Bit length: the position of the highest set bit plus one, 0 for 0.
static int bit_length(uint32_t p_value) {
	// For 65536, which is 2^16, seventeen shifts empty the value and the result is 17; 65535 gives
	// 16.
	int bits = 0;
	while (p_value) {
		bits++;
		p_value >>= 1;
	}
	return bits;
}

// Exponent the ring is built with and returns to in close, whatever size listen gave it meanwhile.
static constexpr int UDP_RING_PO2 = 16;

PacketPeerUDP::PacketPeerUDP() :
		rb(UDP_RING_PO2),
		_sock(NetSocket::create()) {
}

PacketPeerUDP::~PacketPeerUDP() {
	// For a peer taken from a server this also removes the server's raw pointer to it before the
	// memory goes away.
	close();
}

// Opens the socket in the family of p_addr and applies the kept broadcast setting. Non-blocking
// mode lets _poll end with ERR_BUSY on an empty socket instead of hanging.
Error PacketPeerUDP::_open_for(const IP_Address &p_addr) {
	IP::Type ip_type = family_of(p_addr);
	const Error err = _sock->open(NetSocket::SOCKET_UDP, ip_type);
	if (err != OK) {
		return err;
	}
	_sock->set_blocking_enabled(false);
	_sock->set_broadcasting_enabled(broadcast);
	return OK;
}

Error PacketPeerUDP::listen(uint16_t p_port, const IP_Address &p_bind_address, int p_recv_buffer_size) {
	ERR_FAIL_COND_V(!_sock.is_valid(), ERR_UNAVAILABLE);
	ERR_FAIL_COND_V(_sock->is_open(), ERR_ALREADY_IN_USE);
	ERR_FAIL_COND_V(!p_bind_address.is_valid() && !p_bind_address.is_wildcard(), ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V(p_recv_buffer_size < 0 || p_recv_buffer_size >= (1 << 30), ERR_INVALID_PARAMETER);

	if (_open_for(p_bind_address) != OK) {
		return ERR_CANT_CREATE;
	}
	const Error err = _sock->bind(p_bind_address, p_port);
	if (err != OK) {
		// Closed again so that the next listen is not refused with ERR_ALREADY_IN_USE.
		_sock->close();
		return err;
	}
	// The ring takes an exponent, and the bit length gives one whose power exceeds the requested
	// size: 65536 gives 17, thus 131072 bytes, and the largest accepted size, 2^30 - 1, gives 30.
	rb.resize(bit_length(uint32_t(p_recv_buffer_size)));
	return OK;
}

Error PacketPeerUDP::_listen(int p_port, const String &p_bind_address, int p_recv_buffer_size) {
	// The range is checked while the port is still an int, because the cast to uint16_t would turn
	// 65537 into 1.
	ERR_FAIL_COND_V(p_port < 0 || p_port > 65535, ERR_INVALID_PARAMETER);
	return listen(uint16_t(p_port), IP_Address(p_bind_address), p_recv_buffer_size);
}

// Drops queued packets and the connected state. The destination and the broadcast flag survive, so
// a later put_packet can open the socket again towards the same address.
void PacketPeerUDP::close() {
	if (udp_server) {
		// The server and its other peers still use this socket, so it is swapped for a fresh one
		// rather than closed. Address and port are the key remove_peer searches by.
		udp_server->remove_peer(peer_addr, uint16_t(peer_port));
		udp_server = nullptr;
		_sock = Ref<NetSocket>(NetSocket::create());
	} else if (_sock.is_valid()) {
		_sock->close();
	}
	rb.clear();
	rb.resize(UDP_RING_PO2);
	queue_count = 0;
	connected = false;
}

Error PacketPeerUDP::wait() {
	ERR_FAIL_COND_V(!_sock.is_valid(), ERR_UNAVAILABLE);
	return _sock->poll(NetSocket::POLL_READ, -1);
}

// True for an open socket however it was opened, so also after connect_to_host or put_packet.
bool PacketPeerUDP::is_listening() const {
	return _sock.is_valid() && _sock->is_open();
}

Error PacketPeerUDP::connect_to_host(const IP_Address &p_host, uint16_t p_port) {
	ERR_FAIL_COND_V(udp_server, ERR_LOCKED);
	ERR_FAIL_COND_V(!_sock.is_valid(), ERR_UNAVAILABLE);
	ERR_FAIL_COND_V(!p_host.is_valid(), ERR_INVALID_PARAMETER);

	// A socket that listen has opened is reused, which keeps its bound local port.
	if (!_sock->is_open()) {
		IP::Type ip_type = family_of(p_host);
		Error err = _sock->open(NetSocket::SOCKET_UDP, ip_type);
		ERR_FAIL_COND_V(err != OK, ERR_CANT_OPEN);
		_sock->set_blocking_enabled(false);
	}
	if (_sock->connect_to_host(p_host, p_port) != OK) {
		close();
		ERR_FAIL_V(FAILED);
	}
	// Nothing received before the connection belongs to it: neither what was read into
	// the ring nor what still waits in the socket, which a connected read would hand out
	// as the peer's. What the peer itself sent meanwhile is kept.
	rb.clear();
	queue_count = 0;
	// The socket is non-blocking, so the loop ends with an error once it is empty. recvfrom is
	// used because the sender must be known to tell the peer's datagrams from others.
	while (true) {
		int read = 0;
		IP_Address ip;
		uint16_t port = 0;
		if (_sock->recvfrom(recv_buffer, sizeof(recv_buffer), read, ip, port) != OK) {
			break;
		}
		if (ip == p_host && port == p_port) {
			enqueue_packet(ip, port, recv_buffer, read);
		}
	}
	connected = true;
	peer_addr = p_host;
	peer_port = p_port;
	return OK;
}

Error PacketPeerUDP::_connect_to_host(const String &p_host, int p_port) {
	ERR_FAIL_COND_V(p_port < 0 || p_port > 65535, ERR_INVALID_PARAMETER);
	return connect_to_host(IP_Address(p_host), uint16_t(p_port));
}

Error PacketPeerUDP::set_dest_address(const IP_Address &p_address, uint16_t p_port) {
	ERR_FAIL_COND_V(connected, OK);
	peer_addr = p_address;
	peer_port = p_port;
	return OK;
}

// A literal address is used as it stands; other text goes through the resolver and fails with
// ERR_CANT_RESOLVE when no valid address comes back.
Error PacketPeerUDP::_set_dest_address(const String &p_address, int p_port) {
	ERR_FAIL_COND_V(p_port < 0 || p_port > 65535, ERR_INVALID_PARAMETER);
	IP_Address ip;
	if (p_address.is_valid_ip_address()) {
		ip = IP_Address(p_address);
	} else {
		ERR_FAIL_COND_V(!IP::get_singleton(), ERR_CANT_RESOLVE);
		ip = IP::get_singleton()->resolve_hostname(p_address, IP::TYPE_ANY);
		if (!ip.is_valid()) {
			return ERR_CANT_RESOLVE;
		}
	}
	return set_dest_address(ip, uint16_t(p_port));
}

// The flag is stored even without an open socket, for _open_for to apply later. Peers of a server
// are refused because the option would change the socket they share.
void PacketPeerUDP::set_broadcast_enabled(bool p_enabled) {
	ERR_FAIL_COND(udp_server);
	broadcast = p_enabled;
	if (_sock.is_valid() && _sock->is_open()) {
		_sock->set_broadcasting_enabled(p_enabled);
	}
}

Error PacketPeerUDP::join_multicast_group(const IP_Address &p_multi_address, const String &p_if_name) {
	ERR_FAIL_COND_V(udp_server, ERR_LOCKED);
	ERR_FAIL_COND_V(!_sock.is_valid(), ERR_UNAVAILABLE);
	ERR_FAIL_COND_V(!p_multi_address.is_valid(), ERR_INVALID_PARAMETER);
	if (!_sock->is_open()) {
		// Joining may be the first use of the socket, so it is opened in the family of the group
		// address; leaving requires one that is already open.
		const Error err = _open_for(p_multi_address);
		ERR_FAIL_COND_V(err != OK, err);
	}
	return _sock->join_multicast_group(p_multi_address, p_if_name);
}

Error PacketPeerUDP::leave_multicast_group(const IP_Address &p_multi_address, const String &p_if_name) {
	ERR_FAIL_COND_V(udp_server, ERR_LOCKED);
	ERR_FAIL_COND_V(!_sock.is_valid(), ERR_UNAVAILABLE);
	ERR_FAIL_COND_V(!_sock->is_open(), ERR_UNCONFIGURED);
	return _sock->leave_multicast_group(p_multi_address, p_if_name);
}

Error PacketPeerUDP::_join_multicast_group(const String &p_multi_address, const String &p_if_name) {
	return join_multicast_group(IP_Address(p_multi_address), p_if_name);
}

Error PacketPeerUDP::_leave_multicast_group(const String &p_multi_address, const String &p_if_name) {
	return leave_multicast_group(IP_Address(p_multi_address), p_if_name);
}

Error PacketPeerUDP::enqueue_packet(const IP_Address &p_from, uint16_t p_port, const uint8_t *p_buf, int p_size) {
	// The whole record is checked before its first byte is written, so a refusal leaves no
	// fragment that would shift later reads. A payload of 100 bytes needs 124 free; the sum is
	// taken in 64 bits so that it cannot wrap.
	if (p_size < 0 || int64_t(rb.space_left()) < int64_t(p_size) + RECORD_HEADER_SIZE) {
		return ERR_OUT_OF_MEMORY;
	}
	const int32_t port = p_port;
	const int32_t size = p_size;
	rb.write(p_from.get_address_bytes(), 16);
	rb.write(reinterpret_cast<const uint8_t *>(&port), 4);
	rb.write(reinterpret_cast<const uint8_t *>(&size), 4);
	rb.write(p_buf, p_size);
	queue_count++;
	return OK;
}

// Reads until the socket reports ERR_BUSY, which means drained and counts as success; other errors
// become FAILED.
Error PacketPeerUDP::_poll() {
	ERR_FAIL_COND_V(!_sock.is_valid(), ERR_UNAVAILABLE);
	if (!_sock->is_open()) {
		return FAILED;
	}
	while (true) {
		int read = 0;
		IP_Address ip;
		uint16_t port = 0;
		Error err;
		if (connected) {
			// recv reports no sender, so the address of the connected peer is recorded for the
			// packet.
			err = _sock->recv(recv_buffer, sizeof(recv_buffer), read);
			ip = peer_addr;
			port = uint16_t(peer_port);
		} else {
			err = _sock->recvfrom(recv_buffer, sizeof(recv_buffer), read, ip, port);
		}
		if (err != OK) {
			return err == ERR_BUSY ? OK : FAILED;
		}
		// A datagram that does not fit is dropped; the next may.
		enqueue_packet(ip, port, recv_buffer, read);
	}
}

int PacketPeerUDP::get_available_packet_count() const {
	// Draining the socket is how arrivals become visible, even to a const query.
	PacketPeerUDP *self = const_cast<PacketPeerUDP *>(this);
	ERR_FAIL_COND_V(!_sock.is_valid(), -1);
	if (!_sock->is_open()) {
		return -1;
	}
	// A peer of a server must not read the shared socket, or it would take datagrams meant for the
	// other peers; its queue is filled by UDPServer::poll.
	if (!udp_server && self->_poll() != OK) {
		return -1;
	}
	return queue_count;
}

// Hands out a pointer into packet_buffer, which the next successful call overwrites, so the caller
// has to finish with the data before then.
Error PacketPeerUDP::get_packet(const uint8_t **r_buffer, int &r_buffer_size) {
	ERR_FAIL_COND_V(!_sock.is_valid(), ERR_UNAVAILABLE);
	if (!_sock->is_open()) {
		return FAILED;
	}
	if (!udp_server) {
		const Error err = _poll();
		if (err != OK) {
			return err;
		}
	}
	if (queue_count == 0) {
		return ERR_UNAVAILABLE;
	}
	uint8_t ipv6[16];
	int32_t port = 0;
	int32_t size = 0;
	// Fields come out in the order enqueue_packet wrote them. Payloads are enqueued from receive
	// buffers of 65536 bytes, so the size read here fits packet_buffer.
	rb.read(ipv6, 16);
	rb.read(reinterpret_cast<uint8_t *>(&port), 4);
	rb.read(reinterpret_cast<uint8_t *>(&size), 4);
	rb.read(packet_buffer, size);
	packet_ip.assign_ipv6(ipv6);
	packet_port = port;
	--queue_count;
	*r_buffer = packet_buffer;
	r_buffer_size = size;
	return OK;
}

Error PacketPeerUDP::put_packet(const uint8_t *p_buffer, int p_buffer_size) {
	ERR_FAIL_COND_V(!_sock.is_valid(), ERR_UNAVAILABLE);
	ERR_FAIL_COND_V(!peer_addr.is_valid(), ERR_UNCONFIGURED);
	if (!_sock->is_open()) {
		const Error err = _open_for(peer_addr);
		ERR_FAIL_COND_V(err != OK, err);
	}
	while (true) {
		int sent = 0;
		Error err;
		// A peer of a server counts as connected, but the shared socket is not, so its datagrams
		// need an explicit destination.
		if (connected && !udp_server) {
			err = _sock->send(p_buffer, p_buffer_size, sent);
		} else {
			err = _sock->sendto(p_buffer, p_buffer_size, sent, peer_addr, uint16_t(peer_port));
		}
		if (err == OK) {
			return OK;
		}
		if (err != ERR_BUSY) {
			return FAILED;
		}
		if (!blocking) {
			return ERR_BUSY;
		}
		// Wait for room instead of spinning on the full send queue.
		if (_sock->poll(NetSocket::POLL_WRITE, -1) == FAILED) {
			return FAILED;
		}
	}
}

// Setting connected here, without connecting the socket, makes set_dest_address refuse changes.
// Address and port thus stay equal to the key under which the server lists this peer.
void PacketPeerUDP::attach_to_server(Ref<NetSocket> p_sock, const IP_Address &p_addr, uint16_t p_port, UDPServer *p_server) {
	udp_server = p_server;
	connected = true;
	_sock = p_sock;
	peer_addr = p_addr;
	peer_port = p_port;
	packet_ip = peer_addr;
	packet_port = peer_port;
}

void PacketPeerUDP::detach_from_server() {
	// Cleared before close, which would otherwise call back into the server; the fresh socket
	// likewise keeps close from closing the shared one.
	udp_server = nullptr;
	_sock = Ref<NetSocket>(NetSocket::create());
	close();
}

void PacketPeerUDP::register_methods() {
	ClassDB::bind_method("listen", &PacketPeerUDP::_listen, String("*"), 65536);
	ClassDB::bind_method("close", &PacketPeerUDP::close);
	ClassDB::bind_method("wait", &PacketPeerUDP::wait);
	ClassDB::bind_method("is_listening", &PacketPeerUDP::is_listening);
	ClassDB::bind_method("connect_to_host", &PacketPeerUDP::_connect_to_host);
	ClassDB::bind_method("is_connected_to_host", &PacketPeerUDP::is_connected_to_host);
	ClassDB::bind_method("get_packet_ip", &PacketPeerUDP::_get_packet_ip);
	ClassDB::bind_method("get_packet_port", &PacketPeerUDP::get_packet_port);
	ClassDB::bind_method("set_dest_address", &PacketPeerUDP::_set_dest_address);
	ClassDB::bind_method("set_broadcast_enabled", &PacketPeerUDP::set_broadcast_enabled);
	ClassDB::bind_method("join_multicast_group", &PacketPeerUDP::_join_multicast_group);
	ClassDB::bind_method("leave_multicast_group", &PacketPeerUDP::_leave_multicast_group);
}

// ---- UDPServer ----

UDPServer::UDPServer() :
		_sock(NetSocket::create()) {
}

UDPServer::~UDPServer() {
	stop();
}

void UDPServer::remove_peer(const IP_Address &p_ip, uint16_t p_port) {
	// Peer equality compares address and port alone, so a probe without a peer pointer finds the
	// entry. An unknown address is ignored.
	Peer p;
	p.ip = p_ip;
	p.port = p_port;
	List<Peer>::Element *E = peers.find(p);
	if (E) {
		peers.erase(E);
	}
}

Error UDPServer::listen(uint16_t p_port, const IP_Address &p_bind_address) {
	ERR_FAIL_COND_V(!_sock.is_valid(), ERR_UNAVAILABLE);
	ERR_FAIL_COND_V(_sock->is_open(), ERR_ALREADY_IN_USE);
	ERR_FAIL_COND_V(!p_bind_address.is_valid() && !p_bind_address.is_wildcard(), ERR_INVALID_PARAMETER);

	IP::Type ip_type = family_of(p_bind_address);
	Error err = _sock->open(NetSocket::SOCKET_UDP, ip_type);
	if (err != OK) {
		return ERR_CANT_CREATE;
	}
	_sock->set_blocking_enabled(false);
	// Address reuse has to be set before bind to affect it.
	_sock->set_reuse_address_enabled(true);
	err = _sock->bind(p_bind_address, p_port);
	if (err != OK) {
		stop();
		return err;
	}
	return OK;
}

Error UDPServer::_listen(int p_port, const String &p_bind_address) {
	ERR_FAIL_COND_V(p_port < 0 || p_port > 65535, ERR_INVALID_PARAMETER);
	return listen(uint16_t(p_port), IP_Address(p_bind_address));
}

// Drains the socket, routing each datagram to a taken peer, else to a pending one, else to a new
// pending peer. A datagram that does not fit in its peer's ring is lost without an error here.
Error UDPServer::poll() {
	ERR_FAIL_COND_V(!_sock.is_valid(), ERR_UNAVAILABLE);
	if (!_sock->is_open()) {
		return ERR_UNCONFIGURED;
	}
	while (true) {
		int read = 0;
		Peer p;
		const Error err = _sock->recvfrom(recv_buffer, sizeof(recv_buffer), read, p.ip, p.port);
		if (err != OK) {
			return err == ERR_BUSY ? OK : FAILED;
		}
		List<Peer>::Element *E = peers.find(p);
		if (!E) {
			E = pending.find(p);
		}
		if (E) {
			E->get().peer->enqueue_packet(p.ip, p.port, recv_buffer, read);
			continue;
		}
		// Senders already pending were served above, so the limit affects new addresses alone:
		// with 16 waiting, a datagram from a seventeenth is discarded.
		if (pending.size() >= max_pending_connections) {
			continue; // Too many senders waiting: dropped.
		}
		Ref<PacketPeerUDP> peer;
		peer.create_new();
		peer->attach_to_server(_sock, p.ip, p.port, this);
		peer->enqueue_packet(p.ip, p.port, recv_buffer, read);
		// The plain pointer keeps routing possible after take_connection has released the owning
		// reference.
		p.peer = peer.ptr();
		p.owned = peer;
		pending.push_back(p);
	}
}

bool UDPServer::is_listening() const {
	ERR_FAIL_COND_V(!_sock.is_valid(), false);
	return _sock->is_open();
}

bool UDPServer::is_connection_available() const {
	ERR_FAIL_COND_V(!_sock.is_valid(), false);
	if (!_sock->is_open()) {
		return false;
	}
	return pending.size() > 0;
}

void UDPServer::set_max_pending_connections(int p_max) {
	ERR_FAIL_COND(p_max < 0);
	max_pending_connections = p_max;
	while (pending.size() > max_pending_connections) {
		// Lowering the limit drops the newest senders first. The reference is copied out before
		// the erase so that the peer is still alive to be detached.
		Ref<PacketPeerUDP> peer = pending.back()->get().owned;
		pending.erase(pending.back());
		peer->detach_from_server();
	}
}

Ref<PacketPeerUDP> UDPServer::take_connection() {
	Ref<PacketPeerUDP> conn;
	if (!is_connection_available()) {
		return conn;
	}
	// The oldest sender goes first. Its entry is copied before the pop and moves to the taken list
	// without ownership, so the peer lives as long as the caller keeps it.
	Peer peer = pending.front()->get();
	pending.pop_front();
	conn = peer.owned;
	peer.owned.unref(); // Taken peers belong to the caller.
	peers.push_back(peer);
	return conn;
}

void UDPServer::stop() {
	if (_sock.is_valid()) {
		_sock->close();
	}
	// Detaching removes each taken peer from the list itself.
	while (peers.size()) {
		PacketPeerUDP *peer = peers.front()->get().peer;
		peers.pop_front();
		peer->detach_from_server();
	}
	while (pending.size()) {
		// This copy keeps the peer alive once its list entry, which held the server's reference,
		// is gone.
		Ref<PacketPeerUDP> peer = pending.front()->get().owned;
		pending.pop_front();
		peer->detach_from_server();
	}
}

void UDPServer::register_methods() {
	ClassDB::bind_method("listen", &UDPServer::_listen, String("*"));
	ClassDB::bind_method("poll", &UDPServer::poll);
	ClassDB::bind_method("is_connection_available", &UDPServer::is_connection_available);
	ClassDB::bind_method("is_listening", &UDPServer::is_listening);
	ClassDB::bind_method("take_connection", &UDPServer::take_connection);
	ClassDB::bind_method("stop", &UDPServer::stop);
	ClassDB::bind_method("set_max_pending_connections", &UDPServer::set_max_pending_connections);
	ClassDB::bind_method("get_max_pending_connections", &UDPServer::get_max_pending_connections);
	ClassDB::add_property(get_class_static(), PropertyInfo(Variant::INT, "max_pending_connections", PROPERTY_HINT_RANGE, "0,256,1"), "set_max_pending_connections", "get_max_pending_connections");
}
