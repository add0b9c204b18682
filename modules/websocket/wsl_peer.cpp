#include "modules/websocket/wsl_peer.h"

#include <cstring>
#include <string>

#include "core/error_macros.h"
#include "core/print_string.h"

static String decimal(int64_t p_value) {
	return String(std::to_string(p_value).c_str());
}

// ---- PacketBuffer ----

Error WSLPeer::PacketBuffer::write_packet(const uint8_t *p_payload, uint32_t p_size, const uint8_t *p_info) {
	ERR_FAIL_COND_V(p_payload && (uint32_t)_payload.space_left() < p_size, ERR_OUT_OF_MEMORY);
	ERR_FAIL_COND_V(p_info && _packets.space_left() < 1, ERR_OUT_OF_MEMORY);
	Info record;
	record.size = p_size;
	record.info = p_info ? *p_info : 0;
	_packets.write(record);
	if (p_payload && p_size > 0) {
		_payload.write(p_payload, int(p_size));
	}
	return OK;
}

Error WSLPeer::PacketBuffer::read_packet(uint8_t *p_buffer, int p_bytes, uint8_t &r_info, int &r_read) {
	r_read = 0;
	ERR_FAIL_COND_V(_packets.data_left() < 1, ERR_UNAVAILABLE);
	Info p;
	_packets.copy(&p, 0, 1);
	ERR_FAIL_COND_V(_payload.data_left() < (int)p.size, ERR_BUG);
	ERR_FAIL_COND_V(p_bytes < (int)p.size, ERR_OUT_OF_MEMORY);
	_packets.advance_read(1);
	if (p.size > 0) {
		_payload.read(p_buffer, int(p.size));
	}
	r_info = p.info;
	r_read = int(p.size);
	return OK;
}

void WSLPeer::PacketBuffer::resize(int p_packet_shift, int p_byte_shift) {
	_packets.clear();
	_payload.clear();
	_packets.resize(p_packet_shift);
	_payload.resize(p_byte_shift);
}

void WSLPeer::PacketBuffer::clear() {
	resize(0, 0);
}

// ---- Library callbacks ----

// Reading is how the library's queue grows without the owner asking: it answers every ping
// it reads with a pong, and a close frame, or a frame it refuses, with a close. Left alone, a
// peer that pings and never reads grows that queue until the memory is gone. So input is
// taken only in reads whose answers fit the output limits; the rest waits in the socket,
// which holds the sender back, until the queue drains.
//
// A read of k bytes finishes at most one frame begun in an earlier read, then whole frames
// of at least min_frame bytes each (2 of header, and 4 of mask on the frames a server
// reads), and ends at most one frame refused after its first 2 bytes, past which the
// library reads nothing: (p - 1) * min_frame + 2 bytes queue at most p messages. Their
// payload is at most the bytes read, the 125 a control frame may have brought in earlier
// reads, and the 2 of a close's status code.
//
// Once a close is queued the library queues nothing more, and once it is sent what is left
// queued never leaves: reading then adds nothing, and must go on, or the answering close
// behind a queue that no longer drains would never be read.
static size_t read_budget(const WSLPeer::PeerRecord *p_record, size_t p_wanted) {
	constexpr size_t CONTROL_PAYLOAD = 125;
	constexpr size_t CLOSE_STATUS = 2;
	constexpr size_t REFUSED_HEADER = 2;
	if (p_record->close_started || wslay_event_get_close_sent(p_record->library_context)) {
		return p_wanted;
	}
	const size_t queued_bytes = wslay_event_get_queued_msg_length(p_record->library_context);
	const size_t queued_packets = wslay_event_get_queued_msg_count(p_record->library_context);
	if (queued_bytes + CONTROL_PAYLOAD + CLOSE_STATUS >= p_record->out_byte_limit || queued_packets >= p_record->out_packet_limit) {
		return 0;
	}
	const size_t min_frame = p_record->server_side ? 6 : 2;
	const size_t by_bytes = p_record->out_byte_limit - queued_bytes - CONTROL_PAYLOAD - CLOSE_STATUS;
	const size_t by_packets = (p_record->out_packet_limit - queued_packets - 1) * min_frame + REFUSED_HEADER;
	return MIN(p_wanted, MIN(by_bytes, by_packets));
}

ssize_t WSLPeer::_on_wslay_recv(wslay_event_context_ptr p_context, uint8_t *p_buffer, size_t p_length, int p_flags, void *p_user) {
	(void)p_flags;
	PeerRecord *record = static_cast<PeerRecord *>(p_user);
	// A peer closed at once from a handler reads nothing more in this step.
	if (!record->peer_alive || record->destroy_requested) {
		wslay_event_set_error(p_context, WSLAY_ERR_CALLBACK_FAILURE);
		return -1;
	}
	const size_t budget = read_budget(record, MIN(p_length, size_t(1) << 30));
	if (budget == 0) {
		wslay_event_set_error(p_context, WSLAY_ERR_WOULDBLOCK);
		return -1;
	}
	int read = 0;
	const Error err = record->stream->get_partial_data(p_buffer, int(budget), read);
	if (err != OK) {
		output_verbose("Websocket get data error: " + decimal(err) + ", read (should be 0!): " + decimal(read));
		wslay_event_set_error(p_context, WSLAY_ERR_CALLBACK_FAILURE);
		return -1;
	}
	if (read == 0) {
		wslay_event_set_error(p_context, WSLAY_ERR_WOULDBLOCK);
		return -1;
	}
	return read;
}

ssize_t WSLPeer::_on_wslay_send(wslay_event_context_ptr p_context, const uint8_t *p_bytes, size_t p_length, int p_flags,
		void *p_user) {
	(void)p_flags;
	PeerRecord *record = static_cast<PeerRecord *>(p_user);
	if (!record->peer_alive) {
		wslay_event_set_error(p_context, WSLAY_ERR_CALLBACK_FAILURE);
		return -1;
	}
	int sent = 0;
	const Error err = record->stream->put_partial_data(p_bytes, int(MIN(p_length, size_t(1) << 30)), sent);
	if (err != OK) {
		wslay_event_set_error(p_context, WSLAY_ERR_CALLBACK_FAILURE);
		return -1;
	}
	if (sent == 0) {
		wslay_event_set_error(p_context, WSLAY_ERR_WOULDBLOCK);
		return -1;
	}
	return sent;
}

int WSLPeer::_on_wslay_genmask(wslay_event_context_ptr p_context, uint8_t *p_buffer, size_t p_length, void *p_user) {
	PeerRecord *record = static_cast<PeerRecord *>(p_user);
	// Every frame gets a fresh, unpredictable key from the cryptographic generator.
	size_t done = 0;
	while (done < p_length) {
		if (record->mask_left == 0) {
			if (record->random.is_null()) {
				wslay_event_set_error(p_context, WSLAY_ERR_CALLBACK_FAILURE);
				return -1;
			}
			const PoolByteArray bytes = record->random->generate_random_bytes(int(sizeof(record->mask_pool)));
			if (bytes.size() != int(sizeof(record->mask_pool))) {
				wslay_event_set_error(p_context, WSLAY_ERR_CALLBACK_FAILURE);
				return -1;
			}
			PoolByteArray::Read r = bytes.read();
			memcpy(record->mask_pool, r.ptr(), sizeof(record->mask_pool));
			record->mask_left = int(sizeof(record->mask_pool));
		}
		const size_t take = MIN(p_length - done, size_t(record->mask_left));
		memcpy(p_buffer + done, record->mask_pool + sizeof(record->mask_pool) - record->mask_left, take);
		// Used bytes never serve twice.
		memset(record->mask_pool + sizeof(record->mask_pool) - record->mask_left, 0, take);
		record->mask_left -= int(take);
		done += take;
	}
	return 0;
}

void WSLPeer::_on_wslay_message(wslay_event_context_ptr p_context, const wslay_event_on_msg_recv_arg *p_message, void *p_user) {
	(void)p_context;
	PeerRecord *record = static_cast<PeerRecord *>(p_user);
	if (!record->peer_alive) {
		return;
	}
	if (record->close_started) {
		// The answer to our own close completes the close handshake: it is a clean close,
		// and no request.
		if (p_message->opcode == WSLAY_CONNECTION_CLOSE) {
			record->ws_peer->take_message(p_message);
		}
		return;
	}
	const uint8_t opcode = p_message->opcode;
	const bool close_sent = wslay_event_get_close_sent(record->library_context) != 0;
	record->ws_peer->take_message(p_message);
	if (opcode == WSLAY_TEXT_FRAME || opcode == WSLAY_BINARY_FRAME) {
		// Also when the queue could not take it.
		record->owner->_on_peer_packet(record->id);
	} else if (opcode == WSLAY_CONNECTION_CLOSE && !close_sent) {
		WSLPeer *peer = record->ws_peer;
		record->owner->_on_close_request(record->id, peer->received_close_code, peer->received_close_reason);
	}
}

void WSLPeer::take_message(const wslay_event_on_msg_recv_arg *p_message) {
	uint8_t info = 0;
	switch (p_message->opcode) {
		case WSLAY_TEXT_FRAME:
			info = 1;
			break;
		case WSLAY_BINARY_FRAME:
			info = 0;
			break;
		case WSLAY_CONNECTION_CLOSE: {
			received_close_code = p_message->status_code;
			received_close_reason = String();
			if (p_message->msg_length > 2) {
				// Up to the first zero byte or the end.
				const char *text = reinterpret_cast<const char *>(p_message->msg + 2);
				const size_t length = strnlen(text, p_message->msg_length - 2);
				received_close_reason.parse_utf8(text, int(length));
			}
			return;
		}
		default:
			return;
	}
	_received.write_packet(p_message->msg, uint32_t(p_message->msg_length), &info);
}

// ---- Peer ----

WebSocketPeer *WSLPeer::create() {
	WSLPeer *peer = new_object<WSLPeer>();
	peer->post_initialize();
	return peer;
}

WSLPeer::WSLPeer() {
	_received.clear();
}

WSLPeer::~WSLPeer() {
	close(1000, String());
	orphan_record();
	if (_data) {
		destroy_record(_data);
		_data = nullptr;
	}
}

WSLPeer::PeerRecord *WSLPeer::new_record(WSLOwner *p_owner, bool p_server_side, int32_t p_id, Ref<StreamPeer> p_stream,
		Ref<StreamPeerTCP> p_tcp, Ref<Crypto> p_random) {
	PeerRecord *record = new PeerRecord;
	record->owner = p_owner;
	record->server_side = p_server_side;
	record->id = p_id;
	record->stream = p_stream;
	record->tcp = p_tcp;
	record->random = p_random;
	return record;
}

void WSLPeer::make_context(PeerRecord *p_data, int p_in_buf, int p_in_pkt, int p_out_buf, int p_out_pkt) {
	ERR_FAIL_COND(_data != nullptr);
	ERR_FAIL_COND(!p_data);
	_received.resize(p_in_pkt, p_in_buf);
	_read_buffer.resize(size_t(1) << MAX(p_in_buf, p_out_buf));
	_data = p_data;
	_data->ws_peer = this;
	_data->peer_alive = true;
	_data->out_byte_limit = size_t(1) << p_out_buf;
	_data->out_packet_limit = size_t(1) << p_out_pkt;

	static const wslay_event_callbacks callbacks = {
		&_on_wslay_recv,
		&_on_wslay_send,
		&_on_wslay_genmask,
		nullptr,
		nullptr,
		nullptr,
		&_on_wslay_message,
	};
	const int err = _data->server_side ? wslay_event_context_server_init(&_data->library_context, &callbacks, _data) : wslay_event_context_client_init(&_data->library_context, &callbacks, _data);
	if (err != 0) {
		ERR_PRINT("The WebSocket library could not make a context.");
		_data->library_context = nullptr;
		_data->peer_alive = false;
		destroy_record(_data);
		_data = nullptr;
		return;
	}
	wslay_event_config_set_max_recv_msg_length(_data->library_context, uint64_t(1) << p_in_buf);
}

bool WSLPeer::poll_record(PeerRecord *p_record) {
	p_record->in_poll = true;
	int err = wslay_event_recv(p_record->library_context);
	if (err == 0) {
		err = wslay_event_send(p_record->library_context);
	}
	if (err != 0) {
		output_verbose("Websocket (wslay) poll error: " + decimal(err));
		p_record->destroy_requested = true;
	}
	p_record->in_poll = false;
	wslay_event_context_ptr context = p_record->library_context;
	const bool close_sent = wslay_event_get_close_sent(context) != 0;
	// After a message too long or a protocol error the library stops reading and sends
	// its close: the answer can never be read, so the connection ends once that close
	// is out instead of staying open for good.
	const bool abandoned = close_sent && !wslay_event_get_read_enabled(context) && !wslay_event_want_write(context);
	if (p_record->destroy_requested || (close_sent && wslay_event_get_close_received(context)) || abandoned) {
		const bool alive = p_record->peer_alive;
		destroy_record(p_record);
		return alive;
	}
	return false;
}

void WSLPeer::destroy_record(PeerRecord *p_record) {
	if (p_record->in_poll) {
		p_record->destroy_requested = true;
		return;
	}
	if (p_record->library_context) {
		wslay_event_context_free(p_record->library_context);
		p_record->library_context = nullptr;
	}
	p_record->tcp.unref();
	p_record->stream.unref();
	delete p_record;
}

void WSLPeer::poll() {
	if (!_data) {
		return;
	}
	// The record may outlive this peer when a handler deletes it: only a true result
	// says the peer is still there.
	if (poll_record(_data)) {
		_data = nullptr;
	}
}

void WSLPeer::orphan_record() {
	if (_data) {
		_data->peer_alive = false;
	}
}

void WSLPeer::close_immediately() {
	close(1000, String());
	if (!_data) {
		return;
	}
	const bool deferred = _data->in_poll;
	destroy_record(_data);
	if (!deferred) {
		_data = nullptr;
	}
}

void WSLPeer::close(int p_code, String p_reason) {
	if (_data && _data->library_context && !wslay_event_get_close_sent(_data->library_context)) {
		const ByteString reason = p_reason.utf8();
		// A close frame carries at most 123 bytes of reason; the library queues no frame
		// for a longer one, which would leave the connection open and deaf. The reason
		// is cut before the character that passes the limit.
		size_t length = size_t(reason.length());
		if (length > MAX_CLOSE_REASON) {
			length = MAX_CLOSE_REASON;
			while (length > 0 && (uint8_t(reason.get_data()[length]) & 0xC0) == 0x80) {
				length--;
			}
		}
		wslay_event_queue_close(_data->library_context, uint16_t(p_code), reinterpret_cast<const uint8_t *>(reason.get_data()), length);
		wslay_event_send(_data->library_context);
		_data->close_started = true;
	}
	// What was received and not read is discarded.
	_received.clear();
	_read_buffer.clear();
	_read_buffer.shrink_to_fit();
}

int WSLPeer::get_queued_out_packets() const {
	if (!_data || !_data->library_context) {
		return 0;
	}
	return int(wslay_event_get_queued_msg_count(_data->library_context));
}

int64_t WSLPeer::get_queued_out_bytes() const {
	if (!_data || !_data->library_context) {
		return 0;
	}
	return int64_t(wslay_event_get_queued_msg_length(_data->library_context));
}

int WSLPeer::get_available_packet_count() const {
	if (!is_connected_to_host()) {
		return 0;
	}
	return _received.packet_count();
}

Error WSLPeer::get_packet(const uint8_t **r_buffer, int &r_buffer_size) {
	r_buffer_size = 0;
	ERR_FAIL_COND_V(!is_connected_to_host(), FAILED);
	if (_received.packet_count() == 0) {
		return ERR_UNAVAILABLE;
	}
	int read = 0;
	const Error err = _received.read_packet(_read_buffer.data(), int(_read_buffer.size()), _last_was_text, read);
	if (err != OK) {
		return err;
	}
	*r_buffer = _read_buffer.data();
	r_buffer_size = read;
	return OK;
}

Error WSLPeer::put_packet(const uint8_t *p_buffer, int p_buffer_size) {
	ERR_FAIL_COND_V(!is_connected_to_host(), FAILED);
	ERR_FAIL_COND_V(p_buffer_size < 0 || (p_buffer_size > 0 && !p_buffer), ERR_INVALID_PARAMETER);
	wslay_event_msg message;
	message.opcode = write_mode == WRITE_MODE_TEXT ? WSLAY_TEXT_FRAME : WSLAY_BINARY_FRAME;
	message.msg = p_buffer;
	message.msg_length = size_t(p_buffer_size);
	// Once a close frame is queued the library takes no more messages: the packet is dropped.
	wslay_event_queue_msg(_data->library_context, &message);
	if (wslay_event_send(_data->library_context) < 0) {
		close_immediately();
		return FAILED;
	}
	return OK;
}

int WSLPeer::get_max_packet_size() const {
	return int(_read_buffer.size());
}

IP_Address WSLPeer::get_connected_host() const {
	ERR_FAIL_COND_V(!is_connected_to_host() || _data->tcp.is_null(), IP_Address());
	return _data->tcp->get_connected_host();
}

uint16_t WSLPeer::get_connected_port() const {
	ERR_FAIL_COND_V(!is_connected_to_host() || _data->tcp.is_null(), 0);
	return _data->tcp->get_connected_port();
}

void WSLPeer::set_no_delay(bool p_enabled) {
	ERR_FAIL_COND(!is_connected_to_host() || _data->tcp.is_null());
	_data->tcp->set_no_delay(p_enabled);
}
