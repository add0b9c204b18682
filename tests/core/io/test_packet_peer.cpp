/*
 * Tests packet exchange over two in-memory doubles: QueuePacketPeer moves whole packets for the
 * PacketPeer tests, and PipeStream moves raw bytes under a PacketPeerStream. Sent data is recorded
 * and can be fed back as input, so one object serves as both ends of a connection. The stream
 * tests cover the four-byte length prefix, packets that arrive split or merged, and the limits of
 * the input and output buffers. A global environment registers the classes before any test creates
 * them.
 */
#include "core/io/packet_peer.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "core/io/marshalls.h"
#include "tests/test_utils.h"

namespace {

// Packets handed out from a queue; sent packets are kept.
class QueuePacketPeer : public PacketPeer {
	ZARVO_CLASS(QueuePacketPeer, PacketPeer);

	// Backs the pointer that get_packet hands out, so that pointer is good only until the next
	// successful get_packet replaces the bytes.
	std::vector<uint8_t> current;

public:
	std::deque<std::vector<uint8_t>> incoming;
	std::vector<std::vector<uint8_t>> sent;

	int get_available_packet_count() const override { return int(incoming.size()); }
	Error get_packet(const uint8_t **r_buffer, int &r_buffer_size) override {
		if (incoming.empty()) {
			// The output arguments stay untouched here, so a caller must check the error before it
			// uses them.
			return ERR_UNAVAILABLE;
		}
		current = incoming.front();
		incoming.pop_front();
		*r_buffer = current.data();
		r_buffer_size = int(current.size());
		return OK;
	}
	Error put_packet(const uint8_t *p_buffer, int p_buffer_size) override {
		sent.emplace_back(p_buffer, p_buffer + p_buffer_size);
		return OK;
	}
	int get_max_packet_size() const override { return 1 << 20; }
};

// A stream whose reads come from a byte queue, at most `chunk` bytes a call, and whose
// writes are recorded one call each.
class PipeStream : public StreamPeer {
	ZARVO_CLASS(PipeStream, StreamPeer);

public:
	std::deque<uint8_t> incoming;
	std::vector<std::vector<uint8_t>> writes;
	// The default of 1 << 30 means no practical limit; a test lowers it to make data arrive in
	// pieces.
	int chunk = 1 << 30;

	void feed(const std::vector<uint8_t> &p_bytes) { incoming.insert(incoming.end(), p_bytes.begin(), p_bytes.end()); }

	Error put_data(const uint8_t *p_data, int p_bytes) override {
		writes.emplace_back(p_data, p_data + p_bytes);
		return OK;
	}
	Error put_partial_data(const uint8_t *p_data, int p_bytes, int &r_sent) override {
		r_sent = p_bytes;
		return put_data(p_data, p_bytes);
	}
	// Refuses every call, so a reader must go through get_partial_data, the one read this stream
	// serves.
	Error get_data(uint8_t *, int) override { return ERR_UNAVAILABLE; }
	// An empty queue is no error: the call returns OK with r_received at 0, as a live stream does
	// when nothing has arrived yet.
	Error get_partial_data(uint8_t *p_buffer, int p_bytes, int &r_received) override {
		r_received = 0;
		while (r_received < p_bytes && r_received < chunk && !incoming.empty()) {
			p_buffer[r_received++] = incoming.front();
			incoming.pop_front();
		}
		return OK;
	}
	int get_available_bytes() const override { return int(incoming.size()); }
};

class PacketPeerEnvironment : public ::testing::Environment {
public:
	void SetUp() override {
		QueuePacketPeer::register_class_entry();
		PipeStream::register_class_entry();
		PacketPeerStream::register_class_entry();
	}
};

const ::testing::Environment *const packet_peer_environment =
		::testing::AddGlobalTestEnvironment(new PacketPeerEnvironment);

// Builds a packet as it travels on a stream: the payload length as four little-endian bytes, then
// the payload. A length of 300 gives the prefix 44, 1, 0, 0.
std::vector<uint8_t> framed(const std::vector<uint8_t> &p_payload) {
	const uint32_t n = uint32_t(p_payload.size());
	std::vector<uint8_t> out = { uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24) };
	out.insert(out.end(), p_payload.begin(), p_payload.end());
	return out;
}

// Copies the packet out before the peer can reuse its buffer. A failure also gives an empty
// vector, so only r_err tells it from a packet of length 0.
std::vector<uint8_t> packet_of(PacketPeer &p_peer, Error &r_err) {
	const uint8_t *buf = nullptr;
	int size = 0;
	r_err = p_peer.get_packet(&buf, size);
	return r_err == OK ? std::vector<uint8_t>(buf, buf + size) : std::vector<uint8_t>();
}

} // namespace

TEST(PacketPeer, EncodeBufferBoundIsAPowerOfTwo) {
	Ref<QueuePacketPeer> peer;
	peer.create_new();
	EXPECT_EQ(peer->get_encode_buffer_max_size(), 8388608);
	EXPECT_FALSE(peer->is_object_decoding_allowed());
	struct Case {
		int in;
		int stored;
		bool refused;
	};
	// The rows run in order on one peer. An accepted size is rounded up to a power of two, 1025 to
	// 2048; a refused one keeps the value before it, which is why 1023 and 268435457 both leave
	// 1024. The accepted range runs from 1024 to 268435456, which is 2^28.
	const Case cases[] = { { 1025, 2048, false }, { 1024, 1024, false }, { 1023, 1024, true },
		{ 268435457, 1024, true }, { 268435456, 268435456, false } };
	for (const Case &c : cases) {
		SCOPED_TRACE(c.in);
		ReportCapture capture;
		peer->set_encode_buffer_max_size(c.in);
		EXPECT_EQ(peer->get_encode_buffer_max_size(), c.stored);
		EXPECT_EQ(capture.count(), c.refused ? 1u : 0u);
	}
}

TEST(PacketPeer, PutVarIsBoundedAndReusesItsBuffer) {
	Ref<QueuePacketPeer> peer;
	peer.create_new();
	peer->set_encode_buffer_max_size(1024);
	PoolByteArray big;
	// Encoded, this takes 8 bytes for type and length plus 4990 of data, 4998 in all, padded to a
	// multiple of four: 5000. That is above the first bound of 1024 and below the later 8192.
	big.resize(4990);
	{
		ReportCapture capture;
		EXPECT_EQ(peer->put_var(big), ERR_OUT_OF_MEMORY);
		EXPECT_TRUE(capture.has_condition("Condition \"len > encode_buffer_max_size\" is true. Returned: ERR_OUT_OF_MEMORY"));
	}
	EXPECT_TRUE(peer->sent.empty());
	peer->set_encode_buffer_max_size(8192);
	ASSERT_EQ(peer->put_var(big), OK);
	EXPECT_EQ(peer->get_encode_buffer_size(), 8192);
	EXPECT_EQ(peer->put_var(Variant(int64_t(7))), OK);
	// The small second value does not shrink the buffer that the large one needed.
	EXPECT_EQ(peer->get_encode_buffer_size(), 8192);
	ASSERT_EQ(peer->sent.size(), 2u);
	EXPECT_EQ(peer->sent[0].size(), 5000u);

	// Feeds the peer its own output, so decoding is checked against what put_var really sent.
	peer->incoming.assign(peer->sent.begin(), peer->sent.end());
	Variant v;
	ASSERT_EQ(peer->get_var(v), OK);
	EXPECT_EQ(PoolByteArray(v).size(), 4990);
	ASSERT_EQ(peer->get_var(v), OK);
	EXPECT_EQ(int64_t(v), 7);
}

TEST(PacketPeer, ScriptPacketsAndTheirErrors) {
	Ref<QueuePacketPeer> peer;
	peer.create_new();
	Variant::CallError ce;
	const Variant empty = PoolByteArray();
	const Variant *args[] = { &empty };
	EXPECT_EQ(int(peer->call("put_packet", args, 1, ce)), OK);
	// The script call accepts an empty array with OK but sends no packet for it.
	EXPECT_TRUE(peer->sent.empty());

	// A script gets only the array back, so a failed read looks like an empty packet;
	// get_packet_error tells the two apart, and the next successful read sets it to OK again.
	const Variant got = peer->call("get_packet", nullptr, 0, ce);
	EXPECT_EQ(PoolByteArray(got).size(), 0);
	EXPECT_EQ(peer->get_packet_error(), ERR_UNAVAILABLE);
	peer->incoming.push_back({ 1, 2 });
	EXPECT_EQ(PoolByteArray(peer->call("get_packet", nullptr, 0, ce)).size(), 2);
	EXPECT_EQ(peer->get_packet_error(), OK);

	// A packet that does not decode is consumed; the next one still arrives.
	peer->incoming.push_back({ 0xee, 0, 0, 0 });
	// put_var serves only as an encoder here: the packet it sends is copied from sent into the
	// incoming queue.
	peer->put_var(String("after"));
	peer->incoming.push_back(peer->sent.back());
	{
		ReportCapture capture;
		EXPECT_EQ(peer->call("get_var", nullptr, 0, ce).get_type(), Variant::NIL);
		EXPECT_TRUE(capture.has_condition("Condition \"err != OK\" is true. Returned: Variant()"));
	}
	EXPECT_EQ(peer->call("get_var", nullptr, 0, ce), Variant(String("after")));
}

TEST(PacketPeerStream, FramesPacketsLittleEndianInOneWrite) {
	Ref<PipeStream> stream;
	stream.create_new();
	stream->set_big_endian(true);
	Ref<PacketPeerStream> pps;
	pps.create_new();
	pps->set_stream_peer(stream);
	const uint8_t payload[3] = { 1, 2, 3 };
	ASSERT_EQ(pps->put_packet(payload, 3), OK);
	ASSERT_EQ(stream->writes.size(), 1u);
	// The prefix stays little-endian although the stream is set to big-endian. Prefix and payload
	// go out in one call, so the stream never holds a length without its data.
	EXPECT_EQ(stream->writes[0], (std::vector<uint8_t>{ 3, 0, 0, 0, 1, 2, 3 }));
}

TEST(PacketPeerStream, DefaultSizesAndTheLargestPacketArrives) {
	Ref<PipeStream> stream;
	stream.create_new();
	Ref<PacketPeerStream> pps;
	pps.create_new();
	pps->set_stream_peer(stream);
	EXPECT_EQ(pps->get_input_buffer_max_size(), 65532);
	EXPECT_EQ(pps->get_output_buffer_max_size(), 65532);
	// The buffer is 65536 bytes, and the four-byte prefix leaves 65532 for the payload. A payload
	// of 65533 would need 65537 and is refused below.
	EXPECT_EQ(pps->get_max_packet_size(), 65536);

	std::vector<uint8_t> largest(65532);
	for (size_t i = 0; i < largest.size(); i++) {
		// Neighbouring bytes differ by 7 modulo 256, so lost or shifted bytes would show up in the
		// comparison.
		largest[i] = uint8_t(i * 7);
	}
	ASSERT_EQ(pps->put_packet(largest.data(), 65532), OK);
	{
		ReportCapture capture;
		EXPECT_EQ(pps->put_packet(largest.data(), 65533), ERR_INVALID_PARAMETER);
		EXPECT_TRUE(capture.has_condition("Condition \"p_buffer_size + 4 > output_buffer.size()\" is true. Returned: ERR_INVALID_PARAMETER"));
	}
	// What these settings send, they receive: the whole packet fits the ring.
	stream->feed(stream->writes[0]);
	// At 1000 bytes a read, the 65536 framed bytes need 66 reads. The limit of 200 polls turns a
	// packet that never completes into a failed check, not an endless loop.
	stream->chunk = 1000;
	int polls = 0;
	while (pps->get_available_packet_count() == 0 && polls++ < 200) {
	}
	Error err;
	EXPECT_EQ(packet_of(*pps, err), largest);
	EXPECT_EQ(err, OK);
}

TEST(PacketPeerStream, PartialAndMergedArrivals) {
	Ref<PipeStream> stream;
	stream.create_new();
	Ref<PacketPeerStream> pps;
	pps.create_new();
	pps->set_stream_peer(stream);

	const std::vector<uint8_t> whole = framed({ 9, 8, 7, 6 });
	// Six of the eight bytes arrive: the whole prefix and half the payload. The failed read below
	// must leave them in place, or the remaining two bytes could not complete the packet.
	stream->feed(std::vector<uint8_t>(whole.begin(), whole.begin() + 6));
	EXPECT_EQ(pps->get_available_packet_count(), 0);
	Error err;
	{
		ReportCapture capture;
		packet_of(*pps, err);
		EXPECT_EQ(err, ERR_UNAVAILABLE);
		EXPECT_TRUE(capture.has_condition("Condition \"remaining < (int)len\" is true. Returned: ERR_UNAVAILABLE"));
	}
	stream->feed(std::vector<uint8_t>(whole.begin() + 6, whole.end()));
	EXPECT_EQ(packet_of(*pps, err), (std::vector<uint8_t>{ 9, 8, 7, 6 }));

	std::vector<uint8_t> two = framed({ 1 });
	const std::vector<uint8_t> second = framed({ 2, 2 });
	two.insert(two.end(), second.begin(), second.end());
	stream->feed(two);
	EXPECT_EQ(pps->get_available_packet_count(), 2);
	EXPECT_EQ(packet_of(*pps, err), (std::vector<uint8_t>{ 1 }));
	EXPECT_EQ(packet_of(*pps, err), (std::vector<uint8_t>{ 2, 2 }));
	EXPECT_EQ(pps->get_available_packet_count(), 0);
}

TEST(PacketPeerStream, OversizedPrefixIsInvalidData) {
	Ref<PipeStream> stream;
	stream.create_new();
	Ref<PacketPeerStream> pps;
	pps.create_new();
	pps->set_stream_peer(stream);
	stream->feed({ 0xfd, 0xff, 0, 0, 1, 2 }); // 65533: above the input maximum
	ReportCapture capture;
	Error err;
	packet_of(*pps, err);
	// No further data could make this packet fit, so the error differs from the ERR_UNAVAILABLE of
	// a packet that is only incomplete.
	EXPECT_EQ(err, ERR_INVALID_DATA);
	EXPECT_TRUE(capture.has_condition(
			"Condition \"len > uint32_t(get_input_buffer_max_size())\" is true. Returned: ERR_INVALID_DATA"));
}

TEST(PacketPeerStream, BufferSizesAndStreamChanges) {
	Ref<PipeStream> stream;
	stream.create_new();
	Ref<PacketPeerStream> pps;
	pps.create_new();
	{
		ReportCapture capture;
		Error err;
		packet_of(*pps, err);
		EXPECT_EQ(err, ERR_UNCONFIGURED);
		EXPECT_EQ(pps->put_packet(nullptr, 0), ERR_UNCONFIGURED);
	}
	pps->set_output_buffer_max_size(1000);
	// The setter adds the four prefix bytes, rounds up to a power of two and reports the size
	// without the prefix: 1004 becomes 1024, giving 1020. Below, 1020 fits 1024 exactly, while
	// 1021 needs 1025 and so gets 2048 - 4 = 2044.
	EXPECT_EQ(pps->get_output_buffer_max_size(), 1020);
	pps->set_input_buffer_max_size(1020);
	EXPECT_EQ(pps->get_input_buffer_max_size(), 1020);
	pps->set_input_buffer_max_size(1021);
	EXPECT_EQ(pps->get_input_buffer_max_size(), 2044);

	pps->set_stream_peer(stream);
	stream->feed({ 4, 0, 0, 0, 1 });
	// Counting packets also pulls the stream's bytes into the ring buffer. The half packet now
	// held there is what blocks the resize below.
	EXPECT_EQ(pps->get_available_packet_count(), 0);
	{
		ReportCapture capture;
		pps->set_input_buffer_max_size(10);
		EXPECT_TRUE(capture.has_condition("Condition \"ring_buffer.data_left()\" is true."));
	}
	EXPECT_EQ(pps->get_input_buffer_max_size(), 2044);

	// A new stream starts clean: the half packet of the old one is gone.
	Ref<PipeStream> other;
	other.create_new();
	other->feed(framed({ 5 }));
	// If the five old bytes stayed in the ring, their prefix of 4 would swallow the start of the
	// new frame and the read would give 1, 1, 0, 0.
	pps->set_stream_peer(other);
	Error err;
	EXPECT_EQ(packet_of(*pps, err), (std::vector<uint8_t>{ 5 }));
}
