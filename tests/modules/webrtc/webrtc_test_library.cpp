/*
 * Stands in for a native WebRTC library by filling the engine's records of function pointers with
 * lambdas. Connection and channel records carry their owner as context, and callbacks that need
 * state cast it back; the library's own callbacks take no context and go through
 * SubstituteLibrary::current, so a library must be alive before a connection or channel is made.
 * The library owns the connections and channels, while a connection holds plain pointers to its
 * channels. Packets go straight into the inbox of the joined channel, or into sent when there is
 * none. The signal log turns a peer's signals into text that tests compare.
 */
#include "tests/modules/webrtc/webrtc_test_library.h"

#include "core/dictionary.h"

namespace webrtc_test {

std::string std_text(const String &p_text) {
	// The named ByteString keeps the bytes alive until std::string has copied them. The copy ends
	// at the first zero byte.
	const ByteString bytes = p_text.utf8();
	return std::string(bytes.get_data());
}

SubstituteLibrary *SubstituteLibrary::current = nullptr;

// The cast is unchecked: the context must be the pointer that the matching constructor put into
// its record.
static SubstituteChannel *ch(void *p_context) {
	return static_cast<SubstituteChannel *>(p_context);
}

static SubstituteConnection *pc(void *p_context) {
	return static_cast<SubstituteConnection *>(p_context);
}

SubstituteChannel::SubstituteChannel() {
	// The record points back at this object, so a copied or moved channel would still call into
	// the old one. That is why channels are held by unique_ptr.
	record.context = this;
	record.get_packet = [](void *c, const uint8_t **r_buffer, int32_t *r_size) -> int32_t {
		SubstituteChannel *self = ch(c);
		if (self->inbox.empty()) {
			return ERR_UNAVAILABLE;
		}
		// The packet is moved out of the queue into current so that the pointer handed out
		// survives pop_front. The next successful get_packet overwrites it.
		self->current = self->inbox.front();
		self->inbox.pop_front();
		*r_buffer = self->current.data();
		*r_size = int32_t(self->current.size());
		return OK;
	};
	record.put_packet = [](void *c, const uint8_t *p_buffer, int32_t p_size) -> int32_t {
		SubstituteChannel *self = ch(c);
		// The bytes are copied, so the caller's buffer may go away after the call. Delivery is
		// immediate, with no poll on either side and no look at the state.
		std::vector<uint8_t> packet(p_buffer, p_buffer + p_size);
		if (self->remote) {
			self->remote->inbox.push_back(packet);
		} else {
			self->sent.push_back(packet);
		}
		return OK;
	};
	record.get_available_packet_count = [](void *c) -> int32_t { return int32_t(ch(c)->inbox.size()); };
	record.get_max_packet_size = [](void *) -> int32_t { return 16384; };
	record.set_write_mode = [](void *c, int32_t p_mode) { ch(c)->write_mode = p_mode; };
	record.get_write_mode = [](void *c) -> int32_t { return ch(c)->write_mode; };
	// Packets carry no kind of their own here: the answer follows this side's write mode, not the
	// sender's.
	record.was_string_packet = [](void *c) -> bool { return ch(c)->write_mode == WebRTCDataChannel::WRITE_MODE_TEXT; };
	record.get_ready_state = [](void *c) -> int32_t { return ch(c)->state; };
	record.get_label = [](void *c) -> const char * { return ch(c)->label.c_str(); };
	record.is_ordered = [](void *c) -> bool { return ch(c)->ordered; };
	record.get_id = [](void *c) -> int32_t { return ch(c)->id; };
	record.get_max_packet_life_time = [](void *c) -> int32_t { return ch(c)->lifetime; };
	record.get_max_retransmits = [](void *) -> int32_t { return -1; };
	record.get_protocol = [](void *c) -> const char * { return ch(c)->protocol.c_str(); };
	record.is_negotiated = [](void *c) -> bool { return ch(c)->negotiated; };
	record.poll = [](void *) -> int32_t { return OK; };
	record.close = [](void *c) {
		ch(c)->close_calls++;
		// Only this end changes; a joined remote keeps its state and its link.
		ch(c)->state = WebRTCDataChannel::STATE_CLOSED;
	};
}

static std::string option_text(const Variant &p_value) {
	// Booleans are told apart so that they read "true" or "false"; other values go through
	// int64_t, so an id of 1 reads "1".
	if (p_value.get_type() == Variant::BOOL) {
		return bool(p_value) ? "true" : "false";
	}
	return std::to_string(int64_t(p_value));
}

SubstituteConnection::SubstituteConnection() {
	record.context = this;
	record.get_connection_state = [](void *c) -> int32_t { return pc(c)->state; };
	record.initialize = [](void *c, const void *p_configuration) -> int32_t {
		const Dictionary &cfg = *static_cast<const Dictionary *>(p_configuration);
		pc(c)->calls.push_back("initialize " + std::to_string(cfg.size()));
		return pc(c)->result;
	};
	record.create_data_channel = [](void *c, const char *p_label, const void *p_options) -> void * {
		SubstituteConnection *self = pc(c);
		const Dictionary &options = *static_cast<const Dictionary *>(p_options);
		// The request becomes one line of text, such as "chat id=1 ordered=true" for the label
		// "chat" and those two options, in the order of keys().
		std::string request = p_label;
		const Array keys = options.keys();
		for (int i = 0; i < keys.size(); i++) {
			request += " " + std_text(String(keys[i])) + "=" + option_text(options.get(keys[i]));
		}
		// The index is taken before the push, so requests count from 0. A refused request is still
		// recorded, and the default of -1 matches none.
		const int index = int(self->requests.size());
		self->requests.push_back(request);
		if (index == self->fail_channel_at) {
			return nullptr;
		}
		std::unique_ptr<SubstituteChannel> channel(new SubstituteChannel);
		channel->label = p_label;
		channel->protocol = p_label; // Echoed, to check the way back.
		channel->id = options.has("id") ? int(options.get("id")) : -1;
		channel->ordered = options.has("ordered") ? bool(options.get("ordered")) : true;
		channel->negotiated = options.has("negotiated") ? bool(options.get("negotiated")) : false;
		channel->lifetime = options.has("maxPacketLifetime") ? int(options.get("maxPacketLifetime")) : -1;
		Object *object = ClassDB::instance("WebRTCDataChannelZVNative");
		// The record's context points at the channel, so the library owning that channel must
		// outlive the object's use of the interface.
		webrtc_attach_data_channel_interface(object, &channel->record);
		// The plain pointer is stored first, because the move on the next line empties the
		// unique_ptr.
		self->channels.push_back(channel.get());
		SubstituteLibrary::current->channels.push_back(std::move(channel));
		return object;
	};
	record.create_offer = [](void *c) -> int32_t {
		pc(c)->calls.push_back("create_offer");
		return pc(c)->result;
	};
	record.set_remote_description = [](void *c, const char *p_type, const char *p_sdp) -> int32_t {
		pc(c)->calls.push_back(std::string("set_remote_description ") + p_type + "|" + p_sdp);
		return pc(c)->result;
	};
	record.set_local_description = [](void *c, const char *p_type, const char *p_sdp) -> int32_t {
		pc(c)->calls.push_back(std::string("set_local_description ") + p_type + "|" + p_sdp);
		return pc(c)->result;
	};
	record.add_ice_candidate = [](void *c, const char *p_media, int32_t p_index, const char *p_name) -> int32_t {
		pc(c)->calls.push_back(std::string("add_ice_candidate ") + p_media + "|" + std::to_string(p_index) + "|" + p_name);
		return pc(c)->result;
	};
	record.poll = [](void *c) -> int32_t {
		pc(c)->poll_calls++;
		return OK;
	};
	record.close = [](void *c) {
		pc(c)->close_calls++;
		pc(c)->state = WebRTCPeerConnection::STATE_CLOSED;
	};
}

// Gives the first match, or null. Channels made without an "id" option share -1, so asking for -1
// finds the first of them.
SubstituteChannel *SubstituteConnection::channel_with_id(int p_id) const {
	for (SubstituteChannel *channel : channels) {
		if (channel->id == p_id) {
			return channel;
		}
	}
	return nullptr;
}

SubstituteLibrary::SubstituteLibrary() {
	// The callbacks below reach their library through this pointer, so a second library alive at
	// the same time would take over their calls.
	current = this;
	record.on_replaced = []() {
		current->replaced_calls++;
		// Noted inside the callback, so that a test can tell whether the default had already
		// changed when it ran.
		current->default_seen_when_replaced = WebRTCPeerConnection::default_library;
	};
	record.make_peer_connection = [](void *p_object) -> int32_t {
		std::unique_ptr<SubstituteConnection> connection(new SubstituteConnection);
		webrtc_attach_peer_connection_interface(p_object, &connection->record);
		// The connection is attached and kept even when make_result is an error.
		current->connections.push_back(std::move(connection));
		return current->make_result;
	};
}

SubstituteLibrary::~SubstituteLibrary() {
	// A default that another test installed is left alone. The uninstall comes before current is
	// cleared, since on_replaced dereferences current if it is called then.
	if (WebRTCPeerConnection::default_library == &record) {
		webrtc_install_default_library(nullptr);
	}
	current = nullptr;
}

Ref<WebRTCPeerConnection> SubstituteLibrary::make_connection() {
	return Ref<WebRTCPeerConnection>(Object::cast_to<WebRTCPeerConnection>(ClassDB::instance("WebRTCPeerConnection")));
}

// Null when the peer is not the native bridge or has no interface attached yet.
SubstituteConnection *SubstituteLibrary::connection_of(const Ref<WebRTCPeerConnection> &p_connection) const {
	const WebRTCPeerConnectionZVNative *bridge = Object::cast_to<WebRTCPeerConnectionZVNative>(p_connection.ptr());
	return bridge && bridge->get_native_interface() ? pc(bridge->get_native_interface()->context) : nullptr;
}

void SubstituteLibrary::join(SubstituteConnection *p_a, SubstituteConnection *p_b) {
	p_a->state = WebRTCPeerConnection::STATE_CONNECTED;
	p_b->state = WebRTCPeerConnection::STATE_CONNECTED;
	// Call this after both sides have made their channels. A channel whose id the other side lacks
	// stays unjoined, and packets already in sent are not passed on.
	for (SubstituteChannel *a : p_a->channels) {
		SubstituteChannel *b = p_b->channel_with_id(a->id);
		if (b) {
			a->remote = b;
			b->remote = a;
			a->state = WebRTCDataChannel::STATE_OPEN;
			b->state = WebRTCDataChannel::STATE_OPEN;
		}
	}
}

// Connects by method name, so register_methods must have bound these names first.
void WebRTCSignalLog::watch(Object *p_peer) {
	p_peer->connect("peer_connected", this, "on_peer_connected");
	p_peer->connect("peer_disconnected", this, "on_peer_disconnected");
	p_peer->connect("connection_succeeded", this, "on_connection_succeeded");
	p_peer->connect("server_disconnected", this, "on_server_disconnected");
	p_peer->connect("connection_failed", this, "on_connection_failed");
}

void WebRTCSignalLog::register_methods() {
	ClassDB::bind_method("on_peer_connected", &WebRTCSignalLog::on_peer_connected);
	ClassDB::bind_method("on_peer_disconnected", &WebRTCSignalLog::on_peer_disconnected);
	ClassDB::bind_method("on_connection_succeeded", &WebRTCSignalLog::on_connection_succeeded);
	ClassDB::bind_method("on_server_disconnected", &WebRTCSignalLog::on_server_disconnected);
	ClassDB::bind_method("on_connection_failed", &WebRTCSignalLog::on_connection_failed);
}

void WebRTCClasses::SetUp() {
	register_webrtc_classes();
	ClassDB::register_class<WebRTCSignalLog>();
	// The registry keeps class defaults once asked: asked here, a test that reads one does
	// not count the registry's memory as its own.
	ClassDB::get_property_default_value("WebRTCDataChannelZVNative", "write_mode");
}

} // namespace webrtc_test
