#ifndef ZARVO_WEBSOCKET_PEER_H
#define ZARVO_WEBSOCKET_PEER_H

// One open WebSocket connection, used as a packet peer: every packet is one message.
// The module installs the implementation behind create().

#include "core/io/ip_address.h"
#include "core/io/packet_peer.h"

class WebSocketPeer : public PacketPeer {
	ZARVO_CLASS(WebSocketPeer, PacketPeer);

public:
	enum WriteMode : int {
		WRITE_MODE_TEXT = 0,
		WRITE_MODE_BINARY = 1,
	};

	inline static WebSocketPeer *(*_create)() = nullptr;
	static WebSocketPeer *create();
	static Object *(*create_hook)();

protected:
	static void register_methods();
	String _get_connected_host_text() const { return String(get_connected_host()); }

public:
	virtual WriteMode get_write_mode() const = 0;
	virtual void set_write_mode(WriteMode p_mode) = 0;
	virtual void close(int p_code = 1000, String p_reason = String()) = 0;
	virtual bool is_connected_to_host() const = 0;
	virtual IP_Address get_connected_host() const = 0;
	virtual uint16_t get_connected_port() const = 0;
	virtual bool was_string_packet() const = 0;
	virtual void set_no_delay(bool p_enabled) = 0;

	WebSocketPeer() {}
};

#endif // ZARVO_WEBSOCKET_PEER_H
