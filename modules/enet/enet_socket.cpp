#include "modules/enet/enet_socket.h"

#include <arpa/inet.h>

#include <cstring>
#include <vector>

#include "core/error_macros.h"
#include "core/io/ip.h"
#include "core/os/memory.h"
#include "core/os/mutex.h"
#include "core/os/os.h"

// Stock ENet declares the seed routine without exporting it in its header.
extern "C" enet_uint32 enet_host_random_seed(void);

// ---- Handle table ----

namespace {

// Hosts of several peers may be serviced on several threads, so the table is locked;
// each socket object itself is used only by the thread that services its host.
struct SocketTable {
	Mutex mutex;
	std::vector<ENetZarvoSocket *> sockets;
	std::vector<int> free_slots;
};

SocketTable &socket_table() {
	static SocketTable table;
	return table;
}

ENetSocket table_add(ENetZarvoSocket *p_socket) {
	SocketTable &table = socket_table();
	MutexLock lock(table.mutex);
	if (!table.free_slots.empty()) {
		const int slot = table.free_slots.back();
		table.free_slots.pop_back();
		table.sockets[slot] = p_socket;
		return slot;
	}
	table.sockets.push_back(p_socket);
	return ENetSocket(table.sockets.size() - 1);
}

// The object that was there, which the caller now owns.
ENetZarvoSocket *table_set(ENetSocket p_socket, ENetZarvoSocket *p_replacement) {
	SocketTable &table = socket_table();
	MutexLock lock(table.mutex);
	if (p_socket < 0 || size_t(p_socket) >= table.sockets.size()) {
		return nullptr;
	}
	ENetZarvoSocket *old = table.sockets[p_socket];
	table.sockets[p_socket] = p_replacement;
	if (!p_replacement && old) {
		table.free_slots.push_back(p_socket);
	}
	return old;
}

} // namespace

ENetZarvoSocket *enet_zarvo_socket(ENetSocket p_socket) {
	SocketTable &table = socket_table();
	MutexLock lock(table.mutex);
	if (p_socket < 0 || size_t(p_socket) >= table.sockets.size()) {
		return nullptr;
	}
	return table.sockets[p_socket];
}

// ---- Addresses ----

IP_Address enet_address_to_ip(const ENetAddress &p_address) {
	IP_Address ip;
	uint8_t bytes[4];
	memcpy(bytes, &p_address.host, 4); // Network order: the bytes in text order.
	ip.assign_ipv4(bytes);
	return ip;
}

bool enet_address_from_ip(const IP_Address &p_ip, uint16_t p_port, ENetAddress &r_address) {
	r_address.port = p_port;
	if (p_ip.is_wildcard()) {
		r_address.host = ENET_HOST_ANY;
		return true;
	}
	if (!p_ip.is_valid() || !p_ip.is_ipv4()) {
		return false;
	}
	memcpy(&r_address.host, p_ip.get_ipv4(), 4);
	return true;
}

// ---- ENetUDP ----

ENetUDP::ENetUDP() :
		sock(NetSocket::create()) {
	if (sock.is_valid()) {
		IP::Type ip_type = IP::TYPE_ANY;
		sock->open(NetSocket::SOCKET_UDP, ip_type);
	}
}

ENetUDP::~ENetUDP() {
	close();
}

Error ENetUDP::bind(IP_Address p_ip, uint16_t p_port) {
	ERR_FAIL_COND_V(!sock.is_valid(), ERR_UNCONFIGURED);
	address = p_ip;
	port = p_port;
	bound = true;
	return sock->bind(p_ip, p_port);
}

Error ENetUDP::sendto(const uint8_t *p_buffer, int p_len, int &r_sent, IP_Address p_ip, uint16_t p_port) {
	ERR_FAIL_COND_V(!sock.is_valid(), ERR_UNCONFIGURED);
	return sock->sendto(p_buffer, p_len, r_sent, p_ip, p_port);
}

Error ENetUDP::recvfrom(uint8_t *p_buffer, int p_len, int &r_read, IP_Address &r_ip, uint16_t &r_port) {
	ERR_FAIL_COND_V(!sock.is_valid(), ERR_UNCONFIGURED);
	// An empty socket answers at once: a blocking one is asked first with a zero-time
	// poll; a non-blocking one (as ENet sets its hosts' sockets) answers busy by itself,
	// which spares a system call on every datagram.
	if (!non_blocking) {
		const Error err = sock->poll(NetSocket::POLL_READ, 0);
		if (err != OK) {
			return err;
		}
	}
	return sock->recvfrom(p_buffer, p_len, r_read, r_ip, r_port);
}

bool ENetUDP::wait_readable(int p_timeout_ms) const {
	return sock.is_valid() && sock->poll(NetSocket::POLL_READ, p_timeout_ms) == OK;
}

int ENetUDP::set_socket_option(ENetSocketOption p_option, int p_value) {
	if (!sock.is_valid()) {
		return -1;
	}
	switch (p_option) {
		case ENET_SOCKOPT_NONBLOCK:
			sock->set_blocking_enabled(p_value == 0);
			non_blocking = p_value != 0;
			return 0;
		case ENET_SOCKOPT_BROADCAST:
			sock->set_broadcasting_enabled(p_value != 0);
			return 0;
		case ENET_SOCKOPT_REUSEADDR:
			sock->set_reuse_address_enabled(p_value != 0);
			return 0;
		case ENET_SOCKOPT_NODELAY:
			sock->set_tcp_no_delay_enabled(p_value != 0);
			return 0;
		// A server's host asks for room for bursts from many peers between two services;
		// at the system's default the kernel drops what does not fit. The socket reports
		// a size the system refuses or caps.
		case ENET_SOCKOPT_RCVBUF:
			return sock->set_receive_buffer_size(p_value) == OK ? 0 : -1;
		case ENET_SOCKOPT_SNDBUF:
			return sock->set_send_buffer_size(p_value) == OK ? 0 : -1;
		default:
			return -1;
	}
}

void ENetUDP::close() {
	if (sock.is_valid()) {
		sock->close();
	}
}

// ---- ENetDTLSClient ----

ENetDTLSClient::ENetDTLSClient(ENetUDP *p_base, Ref<X509Certificate> p_cert, bool p_verify, const String &p_for_hostname) :
		verify(p_verify),
		for_hostname(p_for_hostname),
		cert(p_cert) {
	udp.create_new();
	dtls = Ref<PacketPeerDTLS>(PacketPeerDTLS::create());
	p_base->close();
	if (p_base->is_bound()) {
		bind(p_base->get_address(), p_base->get_port());
	}
}

ENetDTLSClient::~ENetDTLSClient() {
	close();
}

Error ENetDTLSClient::bind(IP_Address p_ip, uint16_t p_port) {
	return udp->listen(p_port, p_ip, 65536);
}

Error ENetDTLSClient::sendto(const uint8_t *p_buffer, int p_len, int &r_sent, IP_Address p_ip, uint16_t p_port) {
	ERR_FAIL_COND_V(dtls.is_null(), ERR_UNCONFIGURED);
	if (!connected) {
		// The session toward the host ENet connects to opens with its first datagram; a
		// failed start shows in the status below.
		udp->connect_to_host(p_ip, p_port);
		dtls->connect_to_peer(udp, verify, for_hostname, cert);
		connected = true;
	}
	dtls->poll();
	const PacketPeerDTLS::Status status = dtls->get_status();
	if (status == PacketPeerDTLS::STATUS_HANDSHAKING) {
		return ERR_BUSY;
	}
	if (status != PacketPeerDTLS::STATUS_CONNECTED) {
		return FAILED;
	}
	r_sent = p_len;
	return dtls->put_packet(p_buffer, p_len);
}

Error ENetDTLSClient::recvfrom(uint8_t *p_buffer, int p_len, int &r_read, IP_Address &r_ip, uint16_t &r_port) {
	ERR_FAIL_COND_V(dtls.is_null(), ERR_UNCONFIGURED);
	dtls->poll();
	const PacketPeerDTLS::Status status = dtls->get_status();
	if (status == PacketPeerDTLS::STATUS_HANDSHAKING) {
		return ERR_BUSY;
	}
	if (status != PacketPeerDTLS::STATUS_CONNECTED) {
		return FAILED;
	}
	const int pc = dtls->get_available_packet_count();
	if (pc == 0) {
		return ERR_BUSY;
	} else if (pc < 0) {
		return FAILED;
	}
	const uint8_t *buffer = nullptr;
	const Error err = dtls->get_packet(&buffer, r_read);
	ERR_FAIL_COND_V(err != OK, err);
	// The datagram is lost: ENet's buffer is one MTU, so a longer record is no ENet datagram.
	ERR_FAIL_COND_V(p_len < r_read, ERR_OUT_OF_MEMORY);
	memcpy(p_buffer, buffer, r_read);
	r_ip = udp->get_packet_address();
	r_port = uint16_t(udp->get_packet_port());
	return OK;
}

int ENetDTLSClient::set_socket_option(ENetSocketOption p_option, int p_value) {
	(void)p_option;
	(void)p_value;
	return -1;
}

void ENetDTLSClient::close() {
	if (dtls.is_valid()) {
		dtls->disconnect_from_peer();
	}
	if (udp.is_valid()) {
		udp->close();
	}
}

// ---- ENetDTLSServer ----

String ENetDTLSServer::make_key(const IP_Address &p_ip, uint16_t p_port) {
	return String(p_ip) + ":" + String::from_int64(p_port);
}

ENetDTLSServer::ENetDTLSServer(ENetUDP *p_base, Ref<CryptoKey> p_key, Ref<X509Certificate> p_cert, int p_max_peers) :
		max_peers(p_max_peers) {
	udp_server.create_new();
	p_base->close();
	if (p_base->is_bound()) {
		bind(p_base->get_address(), p_base->get_port());
	}
	dtls_server = Ref<DTLSServer>(DTLSServer::create());
	if (dtls_server.is_null()) {
		setup_error = ERR_UNAVAILABLE;
		return;
	}
	// The caller learns of a failed setup: without it every handshake would fail later.
	setup_error = dtls_server->setup(p_key, p_cert);
}

ENetDTLSServer::~ENetDTLSServer() {
	close();
}

Error ENetDTLSServer::bind(IP_Address p_ip, uint16_t p_port) {
	return udp_server->listen(p_port, p_ip);
}

void ENetDTLSServer::set_refuse_new_connections(bool p_refuse) {
	udp_server->set_max_pending_connections(p_refuse ? 0 : 16);
}

Error ENetDTLSServer::sendto(const uint8_t *p_buffer, int p_len, int &r_sent, IP_Address p_ip, uint16_t p_port) {
	const String key = make_key(p_ip, p_port);
	ERR_FAIL_COND_V(!peers.has(key), ERR_UNAVAILABLE);
	Entry &entry = peers[key];
	const Error err = entry.peer->put_packet(p_buffer, p_len);
	if (err == OK) {
		r_sent = p_len;
	} else if (err == ERR_BUSY) {
		r_sent = 0;
	} else {
		r_sent = -1;
	}
	return err;
}

void ENetDTLSServer::_make_room() {
	if (max_peers <= 0) {
		return;
	}
	while (peers.size() >= max_peers) {
		Map<String, Entry>::Element *oldest = peers.front();
		for (Map<String, Entry>::Element *E = peers.front(); E; E = E->next()) {
			if (E->value().last_active_msec < oldest->value().last_active_msec) {
				oldest = E;
			}
		}
		oldest->value().peer->disconnect_from_peer();
		peers.erase(oldest);
	}
}

Error ENetDTLSServer::recvfrom(uint8_t *p_buffer, int p_len, int &r_read, IP_Address &r_ip, uint16_t &r_port) {
	udp_server->poll();
	const uint64_t now = OS::get_singleton() ? OS::get_singleton()->get_ticks_msec() : 0;
	if (udp_server->is_connection_available() && dtls_server.is_valid()) {
		Ref<PacketPeerUDP> udp = udp_server->take_connection();
		const IP_Address peer_ip = udp->get_packet_address();
		const uint16_t peer_port = uint16_t(udp->get_packet_port());
		Ref<PacketPeerDTLS> peer = dtls_server->take_connection(udp);
		const PacketPeerDTLS::Status status = peer->get_status();
		if (status == PacketPeerDTLS::STATUS_HANDSHAKING || status == PacketPeerDTLS::STATUS_CONNECTED) {
			const String key = make_key(peer_ip, peer_port);
			if (!peers.has(key)) {
				_make_room();
			}
			Entry entry;
			entry.peer = peer;
			entry.last_active_msec = now;
			peers[key] = entry;
		}
	}

	if (peers.size() == 0) {
		return ERR_BUSY;
	}

	Error err = ERR_BUSY;
	List<String> remove;
	for (Map<String, Entry>::Element *E = peers.front(); E; E = E->next()) {
		Ref<PacketPeerDTLS> peer = E->value().peer;
		peer->poll();
		const PacketPeerDTLS::Status status = peer->get_status();
		if (status == PacketPeerDTLS::STATUS_HANDSHAKING) {
			continue;
		}
		if (status != PacketPeerDTLS::STATUS_CONNECTED) {
			remove.push_back(E->key());
			continue;
		}
		if (peer->get_available_packet_count() <= 0) {
			continue;
		}
		const uint8_t *buffer = nullptr;
		int r_read_len = 0;
		const Error get_err = peer->get_packet(&buffer, r_read_len);
		if (get_err != OK || p_len < r_read_len) {
			// The datagram is lost and the session with it.
			remove.push_back(E->key());
			err = FAILED;
			continue;
		}
		E->value().last_active_msec = now;
		const Vector<String> s = E->key().rsplit(":", false, 1);
		ERR_CONTINUE(s.size() != 2);
		memcpy(p_buffer, buffer, r_read_len);
		r_read = r_read_len;
		r_ip = IP_Address(s[0]);
		r_port = uint16_t(s[1].to_int());
		err = OK;
		break;
	}

	for (List<String>::Element *E = remove.front(); E; E = E->next()) {
		peers.erase(E->get());
	}
	return err;
}

int ENetDTLSServer::set_socket_option(ENetSocketOption p_option, int p_value) {
	(void)p_option;
	(void)p_value;
	return -1;
}

void ENetDTLSServer::close() {
	for (Map<String, Entry>::Element *E = peers.front(); E; E = E->next()) {
		E->value().peer->disconnect_from_peer();
	}
	peers.clear();
	if (udp_server.is_valid()) {
		udp_server->stop();
	}
	if (dtls_server.is_valid()) {
		dtls_server->stop();
	}
}

// ---- Host-level additions ----

void enet_host_refuse_new_connections(ENetHost *p_host, bool p_refuse) {
	ENetZarvoSocket *socket = enet_zarvo_socket(p_host->socket);
	if (!socket) {
		// The handle is an index, so the host's field itself cannot be tested for null.
		report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!host->socket\" is true.");
		return;
	}
	socket->set_refuse_new_connections(p_refuse);
}

// The host's plain socket, taken out of the table for its replacement; null, after a
// report, when the host has none.
static ENetUDP *take_plain_socket(ENetHost *p_host) {
	ENetUDP *udp = dynamic_cast<ENetUDP *>(enet_zarvo_socket(p_host->socket));
	ERR_FAIL_COND_V(!udp, nullptr);
	return udp;
}

Error enet_host_upgrade_to_dtls_server(ENetHost *p_host, Ref<CryptoKey> p_key, Ref<X509Certificate> p_cert, int p_max_peers) {
	ENetUDP *udp = take_plain_socket(p_host);
	ERR_FAIL_COND_V(!udp, ERR_UNCONFIGURED);
	ENetDTLSServer *server = new_object<ENetDTLSServer>(udp, p_key, p_cert, p_max_peers);
	const Error err = server->get_setup_error();
	table_set(p_host->socket, server);
	free_object(udp);
	return err;
}

Error enet_host_upgrade_to_dtls_client(ENetHost *p_host, Ref<X509Certificate> p_cert, bool p_verify, const String &p_for_hostname) {
	ENetUDP *udp = take_plain_socket(p_host);
	ERR_FAIL_COND_V(!udp, ERR_UNCONFIGURED);
	ENetDTLSClient *client = new_object<ENetDTLSClient>(udp, p_cert, p_verify, p_for_hostname);
	table_set(p_host->socket, client);
	free_object(udp);
	return client->has_dtls() ? OK : ERR_UNAVAILABLE;
}

// ---- ENet's platform layer ----

extern "C" {

int enet_initialize(void) {
	return 0;
}

void enet_deinitialize(void) {
}

enet_uint32 enet_host_random_seed(void) {
	return OS::get_singleton() ? enet_uint32(OS::get_singleton()->get_unix_time()) : 0;
}

enet_uint32 enet_time_get(void) {
	return OS::get_singleton() ? enet_uint32(OS::get_singleton()->get_ticks_msec()) : 0;
}

void enet_time_set(enet_uint32 p_time) {
	// The clock is the engine's; ENet never sets it in the calls this module makes.
	(void)p_time;
}

int enet_address_set_host_ip(ENetAddress *p_address, const char *p_host) {
	String text;
	text.parse_utf8(p_host);
	if (!text.is_valid_ip_address()) {
		return -1;
	}
	return enet_address_from_ip(IP_Address(text), p_address->port, *p_address) ? 0 : -1;
}

int enet_address_set_host(ENetAddress *p_address, const char *p_host) {
	String text;
	text.parse_utf8(p_host);
	IP_Address ip;
	if (text.is_valid_ip_address()) {
		ip = IP_Address(text);
	} else if (IP::get_singleton()) {
		ip = IP::get_singleton()->resolve_hostname(text, IP::TYPE_IPV4);
	}
	return enet_address_from_ip(ip, p_address->port, *p_address) && ip.is_valid() ? 0 : -1;
}

int enet_address_get_host_ip(const ENetAddress *p_address, char *r_name, size_t p_name_length) {
	const ByteString text = String(enet_address_to_ip(*p_address)).utf8();
	if (size_t(text.length()) >= p_name_length) {
		return -1;
	}
	memcpy(r_name, text.get_data(), text.length() + 1);
	return 0;
}

int enet_address_get_host(const ENetAddress *p_address, char *r_name, size_t p_name_length) {
	// No reverse lookup: the numeric form serves as the name.
	return enet_address_get_host_ip(p_address, r_name, p_name_length);
}

ENetSocket enet_socket_create(ENetSocketType p_type) {
	// ENet's hosts ask only for datagram sockets.
	if (p_type != ENET_SOCKET_TYPE_DATAGRAM) {
		return ENET_SOCKET_NULL;
	}
	return table_add(new_object<ENetUDP>());
}

int enet_socket_bind(ENetSocket p_socket, const ENetAddress *p_address) {
	ENetZarvoSocket *socket = enet_zarvo_socket(p_socket);
	if (!socket) {
		return -1;
	}
	IP_Address ip = IP_Address::wildcard_address();
	uint16_t port = 0;
	if (p_address) {
		port = p_address->port;
		if (p_address->host != ENET_HOST_ANY) {
			ip = enet_address_to_ip(*p_address);
		}
	}
	return socket->bind(ip, port) == OK ? 0 : -1;
}

int enet_socket_get_address(ENetSocket p_socket, ENetAddress *r_address) {
	// The engine's sockets do not tell their local name; ENet then keeps the address it
	// bound to.
	(void)p_socket;
	(void)r_address;
	return -1;
}

int enet_socket_listen(ENetSocket, int) {
	return -1;
}

ENetSocket enet_socket_accept(ENetSocket, ENetAddress *) {
	return ENET_SOCKET_NULL;
}

int enet_socket_connect(ENetSocket, const ENetAddress *) {
	return -1;
}

int enet_socket_shutdown(ENetSocket, ENetSocketShutdown) {
	return -1;
}

int enet_socket_set_option(ENetSocket p_socket, ENetSocketOption p_option, int p_value) {
	ENetZarvoSocket *socket = enet_zarvo_socket(p_socket);
	return socket ? socket->set_socket_option(p_option, p_value) : -1;
}

int enet_socket_get_option(ENetSocket, ENetSocketOption, int *) {
	return -1;
}

void enet_socket_destroy(ENetSocket p_socket) {
	ENetZarvoSocket *socket = table_set(p_socket, nullptr);
	if (socket) {
		socket->close();
		free_object(socket);
	}
}

int enet_socket_send(ENetSocket p_socket, const ENetAddress *p_address, const ENetBuffer *p_buffers, size_t p_count) {
	ENetZarvoSocket *socket = enet_zarvo_socket(p_socket);
	if (!socket || !p_address) {
		return -1;
	}
	size_t size = 0;
	for (size_t i = 0; i < p_count; i++) {
		size += p_buffers[i].dataLength;
	}
	// ENet's datagrams are at most one MTU; a thread's buffer spares an allocation each.
	thread_local std::vector<uint8_t> gathered;
	gathered.resize(size);
	size_t offset = 0;
	for (size_t i = 0; i < p_count; i++) {
		// ENet may hand an empty buffer without data.
		if (p_buffers[i].dataLength > 0) {
			memcpy(gathered.data() + offset, p_buffers[i].data, p_buffers[i].dataLength);
			offset += p_buffers[i].dataLength;
		}
	}
	int sent = 0;
	const Error err = socket->sendto(gathered.data(), int(size), sent, enet_address_to_ip(*p_address), p_address->port);
	if (err == ERR_BUSY) {
		return 0;
	}
	if (err != OK) {
		WARN_PRINT("Sending failed!");
		return -1;
	}
	return sent;
}

int enet_socket_receive(ENetSocket p_socket, ENetAddress *r_address, ENetBuffer *p_buffers, size_t p_count) {
	ENetZarvoSocket *socket = enet_zarvo_socket(p_socket);
	if (!socket || p_count == 0) {
		return -1;
	}
	int read = 0;
	IP_Address ip;
	uint16_t port = 0;
	const Error err = socket->recvfrom(static_cast<uint8_t *>(p_buffers[0].data), int(p_buffers[0].dataLength), read, ip, port);
	if (err == ERR_BUSY) {
		return 0;
	}
	if (err != OK) {
		return -1;
	}
	if (r_address) {
		// Only IPv4 ends reach a host bound for ENet's IPv4 record; anything else is not
		// an address ENet could answer.
		if (!enet_address_from_ip(ip, port, *r_address)) {
			return 0;
		}
	}
	return read;
}

int enet_socket_wait(ENetSocket p_socket, enet_uint32 *p_condition, enet_uint32 p_timeout) {
	ENetZarvoSocket *socket = enet_zarvo_socket(p_socket);
	ENetUDP *udp = dynamic_cast<ENetUDP *>(socket);
	const bool wants_receive = (*p_condition & ENET_SOCKET_WAIT_RECEIVE) != 0;
	*p_condition = ENET_SOCKET_WAIT_NONE;
	if (udp) {
		if (wants_receive && udp->wait_readable(int(p_timeout))) {
			*p_condition = ENET_SOCKET_WAIT_RECEIVE;
		}
		return 0;
	}
	// A DTLS socket cannot tell whether a record is waiting without reading it: sleep
	// briefly and let ENet try.
	if (OS::get_singleton() && p_timeout > 0) {
		OS::get_singleton()->delay_usec(MIN(p_timeout, 1u) * 1000);
	}
	if (wants_receive) {
		*p_condition = ENET_SOCKET_WAIT_RECEIVE;
	}
	return 0;
}

int enet_socketset_select(ENetSocket, ENetSocketSet *, ENetSocketSet *, enet_uint32) {
	return -1;
}

} // extern "C"
