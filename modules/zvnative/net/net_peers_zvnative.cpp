#include "modules/zvnative/net/net_peers_zvnative.h"

#include "core/class_db.h"
#include "core/error_macros.h"
#include "modules/zvnative/native_error.h"

#define NET_FILE "modules/zvnative/net/net_peers_zvnative"

#define REQUIRE_RECORD(m_function)                                                                                  \
	if (!record) {                                                                                                  \
		report_error(m_function, NET_FILE, __LINE__, "Condition \"interface == nullptr\" is true.");               \
		return;                                                                                                     \
	}
#define REQUIRE_RECORD_V(m_function, m_text, m_value)                                                               \
	if (!record) {                                                                                                  \
		report_error(m_function, NET_FILE, __LINE__, "Condition \"interface == nullptr\" is true. Returned: " m_text); \
		return m_value;                                                                                             \
	}

namespace {

// A count the library gave back for a partial transfer of p_bytes: refused outside 0 to
// p_bytes, where the caller would read or skip past its buffer.
Error checked_partial(const char *p_function, Error p_err, int p_bytes, int &r_count) {
	if (p_err == OK && (r_count < 0 || r_count > p_bytes)) {
		report_error(p_function, NET_FILE, __LINE__,
				"Condition \"count < 0 || count > p_bytes\" is true. Returned: ERR_INVALID_DATA");
		r_count = 0;
		return ERR_INVALID_DATA;
	}
	return p_err;
}

// The packet a record handed out: a real buffer of 0 to the peer's maximum size.
template <class R>
Error get_checked_packet(const R *p_record, const uint8_t **r_buffer, int &r_buffer_size) {
	const uint8_t *buffer = nullptr;
	int size = 0;
	const Error err = native_error(p_record->get_packet(p_record->user_data, &buffer, &size));
	if (err != OK) {
		return err;
	}
	const int max_size = p_record->get_max_packet_size(p_record->user_data);
	if (!buffer || size < 0 || size > max_size) {
		report_error("get_packet", NET_FILE, __LINE__,
				"Condition \"!buffer || size < 0 || size > max_size\" is true. Returned: ERR_INVALID_DATA");
		*r_buffer = nullptr;
		r_buffer_size = 0;
		return ERR_INVALID_DATA;
	}
	*r_buffer = buffer;
	r_buffer_size = size;
	return OK;
}

} // namespace

// ---- StreamPeerZVNative ----

Error StreamPeerZVNative::put_data(const uint8_t *p_data, int p_bytes) {
	REQUIRE_RECORD_V("put_data", "ERR_UNCONFIGURED", ERR_UNCONFIGURED);
	return native_error(record->put_data(record->user_data, p_data, p_bytes));
}

Error StreamPeerZVNative::put_partial_data(const uint8_t *p_data, int p_bytes, int &r_sent) {
	REQUIRE_RECORD_V("put_partial_data", "ERR_UNCONFIGURED", ERR_UNCONFIGURED);
	const Error err = native_error(record->put_partial_data(record->user_data, p_data, p_bytes, &r_sent));
	return checked_partial("put_partial_data", err, p_bytes, r_sent);
}

Error StreamPeerZVNative::get_data(uint8_t *p_buffer, int p_bytes) {
	REQUIRE_RECORD_V("get_data", "ERR_UNCONFIGURED", ERR_UNCONFIGURED);
	return native_error(record->get_data(record->user_data, p_buffer, p_bytes));
}

Error StreamPeerZVNative::get_partial_data(uint8_t *p_buffer, int p_bytes, int &r_received) {
	REQUIRE_RECORD_V("get_partial_data", "ERR_UNCONFIGURED", ERR_UNCONFIGURED);
	const Error err = native_error(record->get_partial_data(record->user_data, p_buffer, p_bytes, &r_received));
	return checked_partial("get_partial_data", err, p_bytes, r_received);
}

int StreamPeerZVNative::get_available_bytes() const {
	REQUIRE_RECORD_V("get_available_bytes", "0", 0);
	return record->get_available_bytes(record->user_data);
}

// ---- PacketPeerZVNative ----

int PacketPeerZVNative::get_available_packet_count() const {
	REQUIRE_RECORD_V("get_available_packet_count", "0", 0);
	return record->get_available_packet_count(record->user_data);
}

Error PacketPeerZVNative::get_packet(const uint8_t **r_buffer, int &r_buffer_size) {
	REQUIRE_RECORD_V("get_packet", "ERR_UNCONFIGURED", ERR_UNCONFIGURED);
	return get_checked_packet(record, r_buffer, r_buffer_size);
}

Error PacketPeerZVNative::put_packet(const uint8_t *p_buffer, int p_buffer_size) {
	REQUIRE_RECORD_V("put_packet", "ERR_UNCONFIGURED", ERR_UNCONFIGURED);
	return native_error(record->put_packet(record->user_data, p_buffer, p_buffer_size));
}

int PacketPeerZVNative::get_max_packet_size() const {
	REQUIRE_RECORD_V("get_max_packet_size", "0", 0);
	return record->get_max_packet_size(record->user_data);
}

// ---- MultiplayerPeerZVNative ----

void MultiplayerPeerZVNative::register_methods() {
	ClassDB::set_property_default_value(get_class_static(), "transfer_mode", 0);
	ClassDB::set_property_default_value(get_class_static(), "refuse_new_connections", true);
}

int MultiplayerPeerZVNative::get_available_packet_count() const {
	REQUIRE_RECORD_V("get_available_packet_count", "0", 0);
	return record->get_available_packet_count(record->user_data);
}

Error MultiplayerPeerZVNative::get_packet(const uint8_t **r_buffer, int &r_buffer_size) {
	REQUIRE_RECORD_V("get_packet", "ERR_UNCONFIGURED", ERR_UNCONFIGURED);
	return get_checked_packet(record, r_buffer, r_buffer_size);
}

Error MultiplayerPeerZVNative::put_packet(const uint8_t *p_buffer, int p_buffer_size) {
	REQUIRE_RECORD_V("put_packet", "ERR_UNCONFIGURED", ERR_UNCONFIGURED);
	return native_error(record->put_packet(record->user_data, p_buffer, p_buffer_size));
}

int MultiplayerPeerZVNative::get_max_packet_size() const {
	REQUIRE_RECORD_V("get_max_packet_size", "0", 0);
	return record->get_max_packet_size(record->user_data);
}

void MultiplayerPeerZVNative::set_transfer_mode(TransferMode p_mode) {
	REQUIRE_RECORD("set_transfer_mode");
	record->set_transfer_mode(record->user_data, p_mode);
}

NetworkedMultiplayerPeer::TransferMode MultiplayerPeerZVNative::get_transfer_mode() const {
	REQUIRE_RECORD_V("get_transfer_mode", "TRANSFER_MODE_UNRELIABLE", TRANSFER_MODE_UNRELIABLE);
	return TransferMode(record->get_transfer_mode(record->user_data));
}

void MultiplayerPeerZVNative::set_target_peer(int p_peer_id) {
	REQUIRE_RECORD("set_target_peer");
	record->set_target_peer(record->user_data, p_peer_id);
}

int MultiplayerPeerZVNative::get_packet_peer() const {
	REQUIRE_RECORD_V("get_packet_peer", "0", 0);
	return record->get_packet_peer(record->user_data);
}

bool MultiplayerPeerZVNative::is_server() const {
	REQUIRE_RECORD_V("is_server", "false", false);
	return record->is_server(record->user_data);
}

void MultiplayerPeerZVNative::poll() {
	REQUIRE_RECORD("poll");
	record->poll(record->user_data);
}

int MultiplayerPeerZVNative::get_unique_id() const {
	REQUIRE_RECORD_V("get_unique_id", "0", 0);
	return record->get_unique_id(record->user_data);
}

void MultiplayerPeerZVNative::set_refuse_new_connections(bool p_enable) {
	REQUIRE_RECORD("set_refuse_new_connections");
	record->set_refuse_new_connections(record->user_data, p_enable);
}

bool MultiplayerPeerZVNative::is_refusing_new_connections() const {
	REQUIRE_RECORD_V("is_refusing_new_connections", "true", true);
	return record->is_refusing_new_connections(record->user_data);
}

NetworkedMultiplayerPeer::ConnectionStatus MultiplayerPeerZVNative::get_connection_status() const {
	REQUIRE_RECORD_V("get_connection_status", "CONNECTION_DISCONNECTED", CONNECTION_DISCONNECTED);
	return ConnectionStatus(record->get_connection_status(record->user_data));
}

// ---- Rows ----

namespace zvn_rows {

// Each binds only an object of its own class: anything else is refused with a report.
void zarvo_net_set_stream_peer_interface(zarvo_object *p_peer, const zarvo_net_stream_peer_interface *p_record) {
	StreamPeerZVNative *peer = Object::cast_to<StreamPeerZVNative>(static_cast<Object *>(p_peer));
	ERR_FAIL_NULL(peer);
	peer->set_record(p_record);
}

void zarvo_net_set_packet_peer_interface(zarvo_object *p_peer, const zarvo_net_packet_peer_interface *p_record) {
	PacketPeerZVNative *peer = Object::cast_to<PacketPeerZVNative>(static_cast<Object *>(p_peer));
	ERR_FAIL_NULL(peer);
	peer->set_record(p_record);
}

void zarvo_net_set_multiplayer_peer_interface(zarvo_object *p_peer, const zarvo_net_multiplayer_peer_interface *p_record) {
	MultiplayerPeerZVNative *peer = Object::cast_to<MultiplayerPeerZVNative>(static_cast<Object *>(p_peer));
	ERR_FAIL_NULL(peer);
	peer->set_record(p_record);
}

} // namespace zvn_rows
