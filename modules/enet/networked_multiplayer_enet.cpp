/*
 * Runs an ENet session as either a server or a client and exposes its settings to scripts. Options
 * are stored on the object first, then create_server or create_client turns them into an ENet
 * host, replaces the host's socket with a DTLS one if asked, and marks the session active. The
 * active flag decides what may be called: the create calls and the DTLS, relay and channel count
 * setters need it clear, while closing, disconnecting a peer and reading the id need it set.
 * close_connection tears the host down and clears the flag, after which the same object can start
 * another session with its options kept.
 */
#include "modules/enet/networked_multiplayer_enet.h"

#include <cstring>

#include "core/class_db.h"
#include "core/error_macros.h"
#include "core/io/ip.h"
#include "core/os/os.h"
#include "modules/enet/enet_socket.h"

NetworkedMultiplayerENet::NetworkedMultiplayerENet() :
		bind_ip(IP_Address::wildcard_address()) {
	// ENet is a C library that calls back through plain function pointers, so the context pointer
	// is what leads those callbacks back to this object. It stays correct only while the object
	// keeps its address.
	memset(&event, 0, sizeof(event));
	enet_compressor.context = this;
	enet_compressor.compress = enet_compress;
	enet_compressor.decompress = enet_decompress;
	enet_compressor.destroy = enet_compressor_destroy;
}

NetworkedMultiplayerENet::~NetworkedMultiplayerENet() {
	// close_connection reports an error on an inactive object, so the check keeps destruction of a
	// never started or already closed session quiet.
	if (active) {
		close_connection();
	}
}

// ---- Options ----

void NetworkedMultiplayerENet::set_transfer_mode(TransferMode p_mode) {
	transfer_mode = p_mode;
}

NetworkedMultiplayerPeer::TransferMode NetworkedMultiplayerENet::get_transfer_mode() const {
	return transfer_mode;
}

void NetworkedMultiplayerENet::set_target_peer(int p_peer) {
	target_peer = p_peer;
}

bool NetworkedMultiplayerENet::is_server() const {
	ERR_FAIL_COND_V(!active, false);
	return server;
}

int NetworkedMultiplayerENet::get_unique_id() const {
	ERR_FAIL_COND_V(!active, 0);
	return int(unique_id);
}

// Unlike the DTLS options, this may change in mid-session. The flag is stored even without a host,
// because both create functions apply the stored value to the host they make.
void NetworkedMultiplayerENet::set_refuse_new_connections(bool p_enable) {
	refuse_connections = p_enable;
	if (active) {
		enet_host_refuse_new_connections(host, p_enable);
	}
}

bool NetworkedMultiplayerENet::is_refusing_new_connections() const {
	return refuse_connections;
}

NetworkedMultiplayerPeer::ConnectionStatus NetworkedMultiplayerENet::get_connection_status() const {
	return connection_status;
}

int NetworkedMultiplayerENet::get_max_packet_size() const {
	// 1 << 24 is 16,777,216 bytes, or 16 MiB.
	return 1 << 24;
}

void NetworkedMultiplayerENet::set_compression_mode(CompressionMode p_mode) {
	compression_mode = p_mode;
}

void NetworkedMultiplayerENet::set_bind_ip(const IP_Address &p_ip) {
	// The wildcard is tested separately because it does not count as a valid address, yet it is
	// the default and means every interface. An IPv6 address passes here and is refused later,
	// when fill_address cannot convert it. A change during a session affects only the next host
	// that is created.
	ERR_FAIL_COND(!p_ip.is_valid() && !p_ip.is_wildcard());
	bind_ip = p_ip;
}

void NetworkedMultiplayerENet::_set_bind_ip(const String &p_ip) {
	set_bind_ip(IP_Address(p_ip));
}

void NetworkedMultiplayerENet::set_dtls_enabled(bool p_enabled) {
	// The kind of socket is chosen once, while the host is being created, so the DTLS settings are
	// locked until the session is closed.
	ERR_FAIL_COND(active);
	dtls_enabled = p_enabled;
}

void NetworkedMultiplayerENet::set_dtls_verify_enabled(bool p_enabled) {
	ERR_FAIL_COND(active);
	dtls_verify = p_enabled;
}

void NetworkedMultiplayerENet::set_dtls_key(Ref<CryptoKey> p_key) {
	ERR_FAIL_COND(active);
	dtls_key = p_key;
}

void NetworkedMultiplayerENet::set_dtls_certificate(Ref<X509Certificate> p_cert) {
	ERR_FAIL_COND(active);
	dtls_cert = p_cert;
}

void NetworkedMultiplayerENet::set_server_relay_enabled(bool p_enabled) {
	ERR_FAIL_COND(active);
	server_relay = p_enabled;
}

void NetworkedMultiplayerENet::set_channel_count(int p_channel) {
	ERR_FAIL_COND(active);
	// The system channels take the lowest numbers, so a count of exactly SYSCH_MAX is the smallest
	// accepted. The count is locked during a session because it is handed to ENet both when the
	// host is created and when a client connects.
	ERR_FAIL_COND(p_channel < SYSCH_MAX);
	// ENet holds at most 255 channels and sends channel numbers in 8 bits.
	ERR_FAIL_COND(p_channel > MAX_CHANNELS);
	channel_count = p_channel;
}

void NetworkedMultiplayerENet::set_transfer_channel(int p_channel) {
	// The range depends on the current channel count: with 8 channels, -1 to 7 pass, apart from
	// SYSCH_CONFIG. To use a higher channel, raise the count first.
	ERR_FAIL_COND(p_channel < -1 || p_channel >= channel_count);
	ERR_FAIL_COND(p_channel == SYSCH_CONFIG);
	transfer_channel = p_channel;
}

void NetworkedMultiplayerENet::set_always_ordered(bool p_ordered) {
	always_ordered = p_ordered;
}

// ---- Sessions ----

// ENet's address record holds IPv4 only; an IPv6 address cannot be bound or reached.
static bool fill_address(const IP_Address &p_ip, int p_port, ENetAddress &r_address) {
	// The cast to 16 bits would wrap 65536 to 0, so callers check the port range before they get
	// here. A false result means the address has no IPv4 form.
	memset(&r_address, 0, sizeof(r_address));
	return enet_address_from_ip(p_ip, uint16_t(p_port), r_address);
}

// A null address leaves the socket without a chosen local address or port, which suits a client.
// ENet reads a bandwidth of 0 as unlimited. The casts to unsigned types rely on the callers having
// refused negative values. On failure host is null, so there is nothing to release.
Error NetworkedMultiplayerENet::_create_host(const ENetAddress *p_address, int p_peer_count, int p_in_bandwidth, int p_out_bandwidth) {
	host = enet_host_create(p_address, size_t(p_peer_count), size_t(channel_count), enet_uint32(p_in_bandwidth), enet_uint32(p_out_bandwidth));
	ERR_FAIL_COND_V(!host, ERR_CANT_CREATE);
	return OK;
}

void NetworkedMultiplayerENet::_destroy_host() {
	// Clearing the pointer makes a second call harmless. Destroying the host does not notify
	// remote peers, so close_connection disconnects them beforehand.
	if (host) {
		enet_host_destroy(host);
		host = nullptr;
	}
}

Error NetworkedMultiplayerENet::create_server(int p_port, int p_max_clients, int p_in_bandwidth, int p_out_bandwidth) {
	// Every argument is checked before the host exists, so these early returns have nothing to
	// undo. Later failures must destroy the host, and active is set only at the end, so a failed
	// call leaves the object free to try again.
	ERR_FAIL_COND_V(active, ERR_ALREADY_IN_USE);
	ERR_FAIL_COND_V(p_port < 0 || p_port > 65535, ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V(p_max_clients < 1 || p_max_clients > 4095, ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V(p_in_bandwidth < 0, ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V(p_out_bandwidth < 0, ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V(dtls_enabled && (dtls_key.is_null() || dtls_cert.is_null()), ERR_INVALID_PARAMETER);

	ENetAddress address;
	ERR_FAIL_COND_V_MSG(!fill_address(bind_ip, p_port, address), ERR_UNAVAILABLE,
			"ENet's address record holds IPv4 addresses only: bind to \"*\" or an IPv4 address.");
	const Error err = _create_host(&address, p_max_clients, p_in_bandwidth, p_out_bandwidth);
	if (err != OK) {
		return err;
	}
	// The upgrade must come before the refusal flag is applied, because it puts a new socket
	// object under the host's handle and only the DTLS server socket overrides the base class's
	// empty setter. The session cap is 16 above the client limit, so 32 clients give 48 sessions,
	// leaving room for remote ends that have begun a handshake but are not yet ENet peers.
	if (dtls_enabled) {
		const Error dtls_err = enet_host_upgrade_to_dtls_server(host, dtls_key, dtls_cert, p_max_clients + 16);
		if (dtls_err != OK) {
			_destroy_host();
			ERR_FAIL_V_MSG(ERR_CANT_CREATE, "The DTLS server could not be set up with this key and certificate.");
		}
	}
	// A flag set before the session holds for it too.
	enet_host_refuse_new_connections(host, refuse_connections);
	_setup_compressor();

	active = true;
	server = true;
	// The server's id is fixed at 1, which is why _gen_unique_id never returns that value to a
	// client.
	unique_id = 1;
	connection_status = CONNECTION_CONNECTED;
	return OK;
}

Error NetworkedMultiplayerENet::create_client(const String &p_address, int p_port, int p_in_bandwidth, int p_out_bandwidth, int p_client_port) {
	ERR_FAIL_COND_V(active, ERR_ALREADY_IN_USE);
	ERR_FAIL_COND_V(p_port < 0 || p_port > 65535, ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V(p_client_port < 0 || p_client_port > 65535, ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V(p_in_bandwidth < 0, ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V(p_out_bandwidth < 0, ERR_INVALID_PARAMETER);

	Error err;
	// Port 0 means no particular local port: the host is made without an address and bind_ip is
	// not consulted. With any other port, bind_ip and the port are used together. One peer slot is
	// enough, since a client talks only to the server.
	if (p_client_port != 0) {
		ENetAddress local;
		ERR_FAIL_COND_V_MSG(!fill_address(bind_ip, p_client_port, local), ERR_UNAVAILABLE,
				"ENet's address record holds IPv4 addresses only: bind to \"*\" or an IPv4 address.");
		err = _create_host(&local, 1, p_in_bandwidth, p_out_bandwidth);
	} else {
		err = _create_host(nullptr, 1, p_in_bandwidth, p_out_bandwidth);
	}
	if (err != OK) {
		return err;
	}
	// The upgrade happens before connecting so that the first ENet datagram already goes through
	// DTLS. The address is passed as the caller wrote it, before resolution, because a certificate
	// is checked against a host name and not the IP address found for it.
	if (dtls_enabled && enet_host_upgrade_to_dtls_client(host, dtls_cert, dtls_verify, p_address) != OK) {
		_destroy_host();
		ERR_FAIL_V_MSG(ERR_CANT_CREATE, "No DTLS back end: the DTLS client cannot be made.");
	}
	enet_host_refuse_new_connections(host, refuse_connections);
	_setup_compressor();

	IP_Address ip;
	// A literal address skips the resolver. If no resolver exists, ip stays invalid and the call
	// fails in the same way as for a name that cannot be resolved.
	if (p_address.is_valid_ip_address()) {
		ip = IP_Address(p_address);
	} else if (IP::get_singleton()) {
		ip = IP::get_singleton()->resolve_hostname(p_address);
	}
	if (!ip.is_valid()) {
		// The host is destroyed first because the error macro on the next line returns from the
		// function.
		_destroy_host();
		ERR_FAIL_COND_V(!ip.is_valid(), ERR_CANT_RESOLVE);
	}
	ENetAddress address;
	if (!fill_address(ip, p_port, address)) {
		_destroy_host();
		ERR_FAIL_V_MSG(ERR_UNAVAILABLE, "ENet's address record holds IPv4 addresses only: the server must have an IPv4 address.");
	}

	unique_id = _gen_unique_id();
	// The id travels as the connect request's 32-bit data value, which is how the server learns
	// it. The call only queues the request and returns a peer before any reply, so the status set
	// below is connecting, not connected.
	ENetPeer *peer = enet_host_connect(host, &address, size_t(channel_count), unique_id);
	if (!peer) {
		_destroy_host();
		ERR_FAIL_COND_V(!peer, ERR_CANT_CREATE);
	}

	connection_status = CONNECTION_CONNECTING;
	active = true;
	server = false;
	return OK;
}

static uint32_t hash_djb2_fold(uint32_t p_hash, uint32_t p_value) {
	// One djb2 step, with unsigned arithmetic that wraps on overflow. From the seed 5381, folding
	// in 97 gives 5381 * 33 + 97 = 177670.
	return p_hash * 33 + p_value;
}

uint32_t NetworkedMultiplayerENet::_gen_unique_id() const {
	uint32_t hash = 0;
	// Mixes the clock, the user data path and two memory addresses so that separate clients are
	// unlikely to share an id. It is not a cryptographic random number, and uniqueness is not
	// guaranteed. The loop repeats on 0 and on 1, the server's id, and the tick count read afresh
	// on each pass changes the result.
	while (hash == 0 || hash == 1) {
		OS *os = OS::get_singleton();
		uint32_t dir_hash = 5381;
		const String dir = os ? os->get_user_data_dir() : String();
		for (int i = 0; i < dir.length(); i++) {
			dir_hash = dir_hash * 33 + uint32_t(dir[i]);
		}
		hash = 5381;
		hash = hash_djb2_fold(hash, os ? uint32_t(os->get_ticks_usec()) : 0);
		hash = hash_djb2_fold(hash, os ? uint32_t(os->get_unix_time()) : 0);
		hash = hash_djb2_fold(hash, dir_hash);
		hash = hash_djb2_fold(hash, uint32_t(uintptr_t(this)));
		hash = hash_djb2_fold(hash, uint32_t(uintptr_t(&hash)));
		// Dropping the top bit keeps the id positive when get_unique_id converts it to int.
		hash = hash & 0x7FFFFFFF;
	}
	return hash;
}

void NetworkedMultiplayerENet::close_connection(uint32_t wait_usec) {
	ERR_FAIL_COND(!active);
	_pop_current_packet();

	bool peers_disconnected = false;
	// The entries stay in the map during the walk and are cleared together afterwards, since
	// erasing one here would invalidate the iterator. Entries without an ENet peer are skipped.
	for (Map<int, ENetPeer *>::Element *E = peer_map.front(); E; E = E->next()) {
		if (E->get()) {
			enet_peer_disconnect_now(E->get(), unique_id);
			_release_id(E->get());
			peers_disconnected = true;
		}
	}
	// The notices must leave before the socket is destroyed. The optional wait, in microseconds,
	// gives them time to go out and is skipped when nobody was notified.
	if (peers_disconnected) {
		enet_host_flush(host);
		if (wait_usec > 0 && OS::get_singleton()) {
			OS::get_singleton()->delay_usec(wait_usec);
		}
	}
	_destroy_host();

	active = false;
	// Packets still queued belong to this object and not to the ENet host, so destroying the host
	// does not free them.
	for (List<Packet>::Element *E = incoming_packets.front(); E; E = E->next()) {
		enet_packet_destroy(E->get().packet);
	}
	incoming_packets.clear();
	peer_map.clear();
	unique_id = 1;
	connection_status = CONNECTION_DISCONNECTED;
}

// Only an active server may call this, and only with an id that is in peer_map. Without now, the
// entry remains until ENet reports the disconnection.
void NetworkedMultiplayerENet::disconnect_peer(int p_peer, bool now) {
	ERR_FAIL_COND(!active);
	ERR_FAIL_COND(!is_server());
	ERR_FAIL_COND(!peer_map.has(p_peer));

	ENetPeer *peer = peer_map[p_peer];
	if (!now) {
		// ENet sends what is queued, then the loop sees the disconnection.
		enet_peer_disconnect_later(peer, 0);
		return;
	}
	// ENet raises no event for an immediate disconnect, so everything the event would have led to
	// is done here: telling the other peers if relaying is on, releasing the id and emitting the
	// signal. The map entry is erased last, so signal handlers still find the peer in it.
	enet_peer_disconnect_now(peer, 0);
	if (server_relay) {
		_tell_others(p_peer, SYSMSG_PEER_LEFT, uint32_t(p_peer));
	}
	_release_id(peer);
	emit_signal("peer_disconnected", p_peer);
	peer_map.erase(p_peer);
}

// ---- Registration ----

String NetworkedMultiplayerENet::_get_peer_address_text(int p_peer_id) const {
	return String(get_peer_address(p_peer_id));
}

void NetworkedMultiplayerENet::register_methods() {
	const StringName cls = get_class_static();
	// The trailing values are defaults for the rightmost parameters. A script calling
	// create_server with only a port gets 32 clients and unlimited bandwidth both ways.
	ClassDB::bind_method("create_server", &NetworkedMultiplayerENet::create_server, 32, 0, 0);
	ClassDB::bind_method("create_client", &NetworkedMultiplayerENet::create_client, 0, 0, 0);
	ClassDB::bind_method("close_connection", &NetworkedMultiplayerENet::close_connection, 100);
	ClassDB::bind_method("disconnect_peer", &NetworkedMultiplayerENet::disconnect_peer, false);
	ClassDB::bind_method("set_compression_mode", &NetworkedMultiplayerENet::set_compression_mode);
	ClassDB::bind_method("get_compression_mode", &NetworkedMultiplayerENet::get_compression_mode);
	// Scripts pass the address as text, so this binds the wrapper that converts it to an
	// IP_Address. get_peer_address is bound through a similar wrapper for the opposite direction.
	ClassDB::bind_method("set_bind_ip", &NetworkedMultiplayerENet::_set_bind_ip);
	ClassDB::bind_method("set_dtls_enabled", &NetworkedMultiplayerENet::set_dtls_enabled);
	ClassDB::bind_method("is_dtls_enabled", &NetworkedMultiplayerENet::is_dtls_enabled);
	ClassDB::bind_method("set_dtls_key", &NetworkedMultiplayerENet::set_dtls_key);
	ClassDB::bind_method("set_dtls_certificate", &NetworkedMultiplayerENet::set_dtls_certificate);
	ClassDB::bind_method("set_dtls_verify_enabled", &NetworkedMultiplayerENet::set_dtls_verify_enabled);
	ClassDB::bind_method("is_dtls_verify_enabled", &NetworkedMultiplayerENet::is_dtls_verify_enabled);
	ClassDB::bind_method("get_peer_address", &NetworkedMultiplayerENet::_get_peer_address_text);
	ClassDB::bind_method("get_peer_port", &NetworkedMultiplayerENet::get_peer_port);
	ClassDB::bind_method("set_peer_timeout", &NetworkedMultiplayerENet::set_peer_timeout);
	ClassDB::bind_method("get_packet_channel", &NetworkedMultiplayerENet::get_packet_channel);
	ClassDB::bind_method("get_last_packet_channel", &NetworkedMultiplayerENet::get_last_packet_channel);
	ClassDB::bind_method("set_transfer_channel", &NetworkedMultiplayerENet::set_transfer_channel);
	ClassDB::bind_method("get_transfer_channel", &NetworkedMultiplayerENet::get_transfer_channel);
	ClassDB::bind_method("set_channel_count", &NetworkedMultiplayerENet::set_channel_count);
	ClassDB::bind_method("get_channel_count", &NetworkedMultiplayerENet::get_channel_count);
	ClassDB::bind_method("set_always_ordered", &NetworkedMultiplayerENet::set_always_ordered);
	ClassDB::bind_method("is_always_ordered", &NetworkedMultiplayerENet::is_always_ordered);
	ClassDB::bind_method("set_server_relay_enabled", &NetworkedMultiplayerENet::set_server_relay_enabled);
	ClassDB::bind_method("is_server_relay_enabled", &NetworkedMultiplayerENet::is_server_relay_enabled);

	// The hint's names are matched to values by position, so their order must follow the
	// CompressionMode constants bound below. Each property refers to its accessors by their bound
	// names, so renaming a method above means changing it here too.
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "compression_mode", PROPERTY_HINT_ENUM, "None,Range Coder,FastLZ,ZLib,ZStd"),
			"set_compression_mode", "get_compression_mode");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "transfer_channel"), "set_transfer_channel", "get_transfer_channel");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "channel_count"), "set_channel_count", "get_channel_count");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "always_ordered"), "set_always_ordered", "is_always_ordered");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "server_relay"), "set_server_relay_enabled", "is_server_relay_enabled");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "dtls_verify"), "set_dtls_verify_enabled", "is_dtls_verify_enabled");
	// The property name differs from its accessors, which are bound as set_dtls_enabled and
	// is_dtls_enabled.
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "use_dtls"), "set_dtls_enabled", "is_dtls_enabled");

	ClassDB::bind_integer_constant(cls, "CompressionMode", "COMPRESS_NONE", COMPRESS_NONE);
	ClassDB::bind_integer_constant(cls, "CompressionMode", "COMPRESS_RANGE_CODER", COMPRESS_RANGE_CODER);
	ClassDB::bind_integer_constant(cls, "CompressionMode", "COMPRESS_FASTLZ", COMPRESS_FASTLZ);
	ClassDB::bind_integer_constant(cls, "CompressionMode", "COMPRESS_ZLIB", COMPRESS_ZLIB);
	ClassDB::bind_integer_constant(cls, "CompressionMode", "COMPRESS_ZSTD", COMPRESS_ZSTD);
}
