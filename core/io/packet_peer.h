#ifndef ZARVO_PACKET_PEER_H
#define ZARVO_PACKET_PEER_H

#include "core/io/net_socket.h"
#include "core/io/stream_peer.h"
#include "core/pool_arrays.h"
#include "core/reference.h"
#include "core/ring_buffer.h"

// A connection that carries whole packets, with encoded values on top: put_var encodes
// into one reused buffer that grows in powers of two up to a bound and never shrinks.
class PacketPeer : public Reference {
	ZARVO_CLASS(PacketPeer, Reference);

	Error last_get_error = OK;
	bool allow_object_decoding = false;
	int encode_buffer_max_size = 8 * 1024 * 1024;
	PoolByteArray encode_buffer;

	Variant _bnd_get_var(bool p_allow_objects = false);
	PoolByteArray _get_packet();
	Error _put_packet(const PoolByteArray &p_buffer);

protected:
	static void register_methods();

public:
	virtual int get_available_packet_count() const = 0;
	// The packet stays valid until the next call on this peer.
	virtual Error get_packet(const uint8_t **r_buffer, int &r_buffer_size) = 0;
	virtual Error put_packet(const uint8_t *p_buffer, int p_buffer_size) = 0;
	virtual int get_max_packet_size() const = 0;

	virtual Error get_packet_array(PoolByteArray &r_buffer);
	virtual Error put_packet_array(const PoolByteArray &p_buffer);
	// Objects are decoded only when asked here or allowed on the peer, and never get a
	// script.
	virtual Error get_var(Variant &r_variant, bool p_allow_objects = false);
	virtual Error put_var(const Variant &p_packet, bool p_full_objects = false);

	// The result of the last script-level get_packet.
	Error get_packet_error() const { return last_get_error; }
	void set_allow_object_decoding(bool p_enable) { allow_object_decoding = p_enable; }
	bool is_object_decoding_allowed() const { return allow_object_decoding; }
	// Rounded up to a power of two from 1024 to 256 MiB; empties the encode buffer.
	void set_encode_buffer_max_size(int p_max_size);
	int get_encode_buffer_max_size() const { return encode_buffer_max_size; }
	int get_encode_buffer_size() const { return encode_buffer.size(); }

	PacketPeer() {}
};

// Packets over a byte stream: each is a 32-bit little-endian length, whatever the
// stream's byte order, and its bytes. Incoming bytes gather in a ring until a packet is
// whole; every packet operation first pulls what the stream has ready, without waiting.
class PacketPeerStream : public PacketPeer {
	ZARVO_CLASS(PacketPeerStream, PacketPeer);

	mutable Ref<StreamPeer> peer;
	// Twice the input size, so a whole packet of the largest accepted payload (and its
	// prefix) fits beside the one slot a ring always keeps free.
	mutable RingQueue<uint8_t> ring_buffer;
	mutable Vector<uint8_t> input_buffer;
	Vector<uint8_t> output_buffer;

	Error _poll_buffer() const;

protected:
	static void register_methods();

public:
	virtual int get_available_packet_count() const override;
	virtual Error get_packet(const uint8_t **r_buffer, int &r_buffer_size) override;
	virtual Error put_packet(const uint8_t *p_buffer, int p_buffer_size) override;
	virtual int get_max_packet_size() const override;
	// True when the next packet announces more bytes than the input buffer takes: it can
	// never arrive whole, and the stream behind it is no longer framed.
	bool is_next_packet_oversized() const;

	// Drops every byte gathered from the previous stream.
	void set_stream_peer(const Ref<StreamPeer> &p_peer);
	Ref<StreamPeer> get_stream_peer() const { return peer; }
	void set_input_buffer_max_size(int p_max_size);
	int get_input_buffer_max_size() const { return input_buffer.size() - 4; }
	void set_output_buffer_max_size(int p_max_size);
	int get_output_buffer_max_size() const { return output_buffer.size() - 4; }

	PacketPeerStream();
};

#endif // ZARVO_PACKET_PEER_H
