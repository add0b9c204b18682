/*
 * Checks the typed reads and writes of StreamPeer and the in-memory StreamPeerBuffer. The usual
 * path is to write through the typed puts, compare the raw bytes with a literal list, then seek
 * back to 0 and read with the matching gets, since reading and writing share one cursor.
 * CountingPeer replaces the buffer where the number of calls matters and not the bytes. Refused
 * input is tried under a ReportCapture, which gives the number of reports and their condition
 * texts.
 */
#include "core/io/stream_peer.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "core/io/marshalls.h"
#include "tests/test_utils.h"

namespace {

// The bytes are copied into a vector while the read access r is still alive, so the result does
// not depend on the pool array afterwards.
std::vector<uint8_t> bytes_of(const StreamPeerBuffer &p_buf) {
	PoolByteArray data = p_buf.get_data_array();
	PoolByteArray::Read r = data.read();
	return std::vector<uint8_t>(r.ptr(), r.ptr() + data.size());
}

Ref<StreamPeerBuffer> buffer_with(const std::vector<uint8_t> &p_bytes) {
	Ref<StreamPeerBuffer> buf;
	buf.create_new();
	buf->put_data(p_bytes.data(), int(p_bytes.size()));
	// put_data leaves the cursor after the last byte, so without this seek the first read would
	// find nothing left.
	buf->seek(0);
	return buf;
}

// Counts the calls that reach the stream, to show each number goes out in one write and
// that empty arrays never reach it.
class CountingPeer : public StreamPeer {
	ZARVO_CLASS(CountingPeer, StreamPeer);

public:
	int puts = 0;
	int gets = 0;
	// Starts at -1 so that a request for 0 bytes can be told from no request at all.
	int last_get = -1;
	Error put_data(const uint8_t *, int) override {
		puts++;
		return OK;
	}
	Error put_partial_data(const uint8_t *, int p_bytes, int &r_sent) override {
		puts++;
		// Claims that everything was sent, so a caller that repeats until all bytes are gone is
		// done after one call.
		r_sent = p_bytes;
		return OK;
	}
	Error get_data(uint8_t *, int p_bytes) override {
		gets++;
		last_get = p_bytes;
		return OK;
	}
	Error get_partial_data(uint8_t *, int, int &r_received) override {
		gets++;
		r_received = 0;
		return OK;
	}
	int get_available_bytes() const override { return 0; }
};

class StreamPeerEnvironment : public ::testing::Environment {
public:
	// Registry records are made once for the run, before any test counts blocks.
	void SetUp() override {
		CountingPeer::register_class_entry();
		StreamPeerBuffer::register_class_entry();
	}
};

// A namespace-scope constant, so the environment is registered during static initialization,
// before the tests run. GoogleTest owns the object and deletes it.
const ::testing::Environment *const stream_peer_environment =
		::testing::AddGlobalTestEnvironment(new StreamPeerEnvironment);

// Calls a method by its registered name, as a script would. This reaches the bound put_data and
// get_data, which take or return a PoolByteArray, and not the C++ overrides with pointer and
// length.
Variant call1(Object *p_obj, const char *p_method, const Variant &p_arg) {
	Variant::CallError ce;
	const Variant *args[] = { &p_arg };
	const Variant ret = p_obj->call(p_method, args, 1, ce);
	EXPECT_EQ(ce.error, Variant::CallError::CALL_OK) << p_method;
	return ret;
}

} // namespace

TEST(StreamPeer, NumbersInBothByteOrders) {
	Ref<StreamPeerBuffer> buf;
	buf.create_new();
	buf->put_32(0x11223344);
	buf->put_u8(255);
	buf->put_u16(0xabcd);
	buf->set_big_endian(true);
	buf->put_32(0x11223344);
	buf->put_u8(255);
	buf->put_u64(0x0102030405060708ull);
	// Little-endian 0x11223344 comes out as 44 33 22 11 and 0xabcd as cd ab. After the switch the
	// same 32-bit number is 11 22 33 44. The single byte 0xff looks alike in both orders.
	const std::vector<uint8_t> expected = { 0x44, 0x33, 0x22, 0x11, 0xff, 0xcd, 0xab, 0x11, 0x22, 0x33, 0x44, 0xff,
		1, 2, 3, 4, 5, 6, 7, 8 };
	EXPECT_EQ(bytes_of(*buf), expected);

	buf->seek(0);
	// The bytes carry no mark of their order, so the reader must switch where the writer did:
	// little-endian for the first 4 + 1 + 2 = 7 bytes, big-endian for the other 13.
	buf->set_big_endian(false);
	EXPECT_EQ(buf->get_32(), 0x11223344);
	// The byte 0xff reads as -1 when signed, while get_u8 below gives 255 for the same byte.
	EXPECT_EQ(buf->get_8(), -1);
	EXPECT_EQ(buf->get_16(), int16_t(0xabcd));
	buf->set_big_endian(true);
	EXPECT_EQ(buf->get_u32(), 0x11223344u);
	EXPECT_EQ(buf->get_u8(), 255);
	EXPECT_EQ(buf->get_64(), 0x0102030405060708ll);
}

TEST(StreamPeer, FloatsKeepTheirBits) {
	for (bool big : { false, true }) {
		Ref<StreamPeerBuffer> buf;
		buf.create_new();
		buf->set_big_endian(big);
		buf->put_float(-1.5f);
		// This value needs more digits than a float holds, so passing it through a float on the
		// way would fail the exact comparison below.
		buf->put_double(3.141592653589793);
		buf->put_64(-2);
		buf->seek(0);
		EXPECT_EQ(buf->get_float(), -1.5f);
		EXPECT_EQ(buf->get_double(), 3.141592653589793);
		EXPECT_EQ(buf->get_64(), -2);
	}
}

TEST(StreamPeer, StringsAreLengthPrefixed) {
	const String hello = String::utf8("h\xc3\xa9llo");
	Ref<StreamPeerBuffer> buf;
	buf.create_new();
	buf->put_string(hello);
	buf->put_utf8_string(hello);
	// Both prefixes are 32-bit byte counts. put_string writes one byte per character, so e9 makes
	// 5 bytes; the UTF-8 form spends c3 a9 on that character and makes 6.
	const std::vector<uint8_t> expected = { 5, 0, 0, 0, 0x68, 0xe9, 0x6c, 0x6c, 0x6f, 6, 0, 0, 0, 0x68, 0xc3, 0xa9,
		0x6c, 0x6c, 0x6f };
	EXPECT_EQ(bytes_of(*buf), expected);
	buf->seek(0);
	// Each byte is one character, those above 127 included (0xe9 is U+00E9).
	const String latin = buf->get_string();
	ASSERT_EQ(latin.length(), 5);
	EXPECT_EQ(latin[1], CharType(0xe9));
	EXPECT_EQ(latin, hello);
	EXPECT_EQ(buf->get_utf8_string(), hello);
	EXPECT_EQ(buf->get_available_bytes(), 0);
}

TEST(StreamPeer, StringStopsAtZeroByteAndConsumesItsLength) {
	// The prefix 3 covers 0x41, 0 and 0x42. The text ends at the zero, but the cursor still moves
	// by the whole length to 4 + 3 = 7, which leaves 0x43 for the next read.
	Ref<StreamPeerBuffer> buf = buffer_with({ 3, 0, 0, 0, 0x41, 0, 0x42, 0x43 });
	EXPECT_EQ(buf->get_string(), String("A"));
	EXPECT_EQ(buf->get_position(), 7);
	buf->seek(4);
	// With an explicit length no prefix is read, so the byte at position 4 is already text.
	EXPECT_EQ(buf->get_string(1), String("A"));
}

TEST(StreamPeer, BadLengthsAreRefusedBeforeAllocating) {
	struct Case {
		std::vector<uint8_t> bytes;
		const char *condition;
	};
	// Read as signed little-endian numbers the prefixes are -1, 0x7f000000 and 16. The second also
	// exceeds the 2 bytes left, so its report shows that the fixed limit is tested before the
	// available bytes.
	const Case cases[] = {
		{ { 0xff, 0xff, 0xff, 0xff }, "Condition \"p_bytes < 0\" is true. Returned: " },
		{ { 0x00, 0x00, 0x00, 0x7f, 1, 2 }, "Condition \"p_bytes > MAX_DECODE_LENGTH\" is true. Returned: " },
		{ { 0x10, 0x00, 0x00, 0x00, 1, 2 }, "Condition \"p_bytes > get_available_bytes()\" is true. Returned: " },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.condition);
		for (int getter = 0; getter < 3; getter++) {
			Ref<StreamPeerBuffer> buf = buffer_with(c.bytes);
			ReportCapture capture;
			if (getter == 0) {
				EXPECT_EQ(buf->get_string(), String());
			} else if (getter == 1) {
				EXPECT_EQ(buf->get_utf8_string(), String());
			} else {
				EXPECT_EQ(buf->get_var().get_type(), Variant::NIL);
			}
			ASSERT_EQ(capture.count(), 1u);
			EXPECT_EQ(capture.last().condition, std::string(c.condition) + (getter == 2 ? "Variant()" : "String()"));
			// A refused length still consumes its 4 prefix bytes. The cursor is not put back, so a
			// caller that wants to retry has to seek.
			EXPECT_EQ(buf->get_position(), 4);
		}
	}
}

TEST(StreamPeer, VarPrefixFollowsByteOrderButPayloadDoesNot) {
	const Variant value = String("net");
	int len = 0;
	// With a null buffer the call just gives the length, which sizes the payload for the second
	// call.
	encode_variant(value, nullptr, 0, len);
	std::vector<uint8_t> payload(len);
	encode_variant(value, payload.data(), len, len);

	for (bool big : { false, true }) {
		Ref<StreamPeerBuffer> buf;
		buf.create_new();
		buf->set_big_endian(big);
		buf->put_var(value);
		std::vector<uint8_t> expected(4);
		for (int i = 0; i < 4; i++) {
			// For a length of 12, big-endian shifts by 24, 16, 8, 0 and gives 0 0 0 12;
			// little-endian shifts the other way and gives 12 0 0 0.
			expected[i] = uint8_t(len >> (8 * (big ? 3 - i : i)));
		}
		expected.insert(expected.end(), payload.begin(), payload.end());
		EXPECT_EQ(bytes_of(*buf), expected);
		buf->seek(0);
		EXPECT_EQ(buf->get_var(), value);
	}
}

TEST(StreamPeer, CorruptVarGivesNil) {
	// The prefix 4 matches the bytes that follow, so the length checks pass and the failure comes
	// from decoding the payload.
	Ref<StreamPeerBuffer> buf = buffer_with({ 4, 0, 0, 0, 0xee, 0, 0, 0 });
	ReportCapture capture;
	EXPECT_EQ(buf->get_var().get_type(), Variant::NIL);
	EXPECT_TRUE(capture.has_condition("Condition \"err != OK\" is true. Returned: Variant()"));
}

TEST(StreamPeer, OneWritePerNumberAndEmptyArraysStayLocal) {
	Ref<CountingPeer> peer;
	peer.create_new();
	peer->put_64(1);
	peer->put_double(1.0);
	peer->put_16(1);
	EXPECT_EQ(peer->puts, 3);
	peer->put_string("ab");
	// The string adds two writes, from 3 to 5: the count goes up once for the prefix and once for
	// the text.
	EXPECT_EQ(peer->puts, 5);

	Variant ret = call1(peer.ptr(), "put_data", PoolByteArray());
	EXPECT_EQ(int(ret), OK);
	ret = call1(peer.ptr(), "put_partial_data", PoolByteArray());
	EXPECT_EQ(Array(ret).size(), 2);
	EXPECT_EQ(int(Array(ret)[0]), OK);
	EXPECT_EQ(int(Array(ret)[1]), 0);
	EXPECT_EQ(peer->puts, 5);

	// A negative length is refused before the stream is asked, and the result still has its two
	// elements, error and empty array. A length of 0 is passed on, unlike an empty array on the
	// writing side.
	ret = call1(peer.ptr(), "get_data", -1);
	EXPECT_EQ(int(Array(ret)[0]), ERR_OUT_OF_MEMORY);
	EXPECT_EQ(PoolByteArray(Array(ret)[1]).size(), 0);
	EXPECT_EQ(peer->gets, 0);
	ret = call1(peer.ptr(), "get_data", 0);
	EXPECT_EQ(peer->gets, 1);
	EXPECT_EQ(peer->last_get, 0);
}

TEST(StreamPeerBuffer, WritesOverwriteOrGrowAtTheCursor) {
	Ref<StreamPeerBuffer> buf;
	buf.create_new();
	EXPECT_EQ(buf->get_size(), 0);
	EXPECT_EQ(buf->get_available_bytes(), 0);
	buf->put_32(7);
	EXPECT_EQ(bytes_of(*buf), (std::vector<uint8_t>{ 7, 0, 0, 0 }));
	EXPECT_EQ(buf->get_position(), 4);

	const uint8_t two[2] = { 0xa, 0xb };
	// Two bytes at position 1 fit inside the four, so the size stays. Five bytes from the same
	// place end at 1 + 5 = 6 and grow the buffer.
	buf->seek(1);
	buf->put_data(two, 2);
	EXPECT_EQ(bytes_of(*buf), (std::vector<uint8_t>{ 7, 0xa, 0xb, 0 }));
	const uint8_t five[5] = { 1, 2, 3, 4, 5 };
	buf->seek(1);
	buf->put_data(five, 5);
	EXPECT_EQ(buf->get_size(), 6);
	EXPECT_EQ(buf->get_position(), 6);
}

TEST(StreamPeerBuffer, ShortReadsConsumeWhatIsThere) {
	Ref<StreamPeerBuffer> buf = buffer_with({ 1, 2, 3 });
	uint8_t out[10] = {};
	// The error does not mean that nothing happened: the 3 bytes present are copied and the cursor
	// moves past them.
	EXPECT_EQ(buf->get_data(out, 10), ERR_INVALID_PARAMETER);
	EXPECT_EQ(out[2], 3);
	EXPECT_EQ(buf->get_position(), 3);
	int received = -1;
	EXPECT_EQ(buf->get_partial_data(out, 10, received), OK);
	EXPECT_EQ(received, 0);
}

TEST(StreamPeerBuffer, SeekBoundsAndResizeKeepTheCursor) {
	Ref<StreamPeerBuffer> buf = buffer_with({ 1, 2, 3, 4 });
	// The size itself is a valid position, just after the last byte. The two seeks below fall
	// outside 0 to 4 and leave the cursor alone.
	buf->seek(4);
	{
		ReportCapture capture;
		buf->seek(5);
		buf->seek(-1);
		EXPECT_TRUE(capture.has_condition("Condition \"p_pos > data.size()\" is true."));
		EXPECT_TRUE(capture.has_condition("Condition \"p_pos < 0\" is true."));
	}
	EXPECT_EQ(buf->get_position(), 4);

	// Shrinking does not pull the cursor back, so the available count becomes 2 - 4 = -2. Reads
	// must treat that like 0, as the partial read below does.
	buf->resize(2);
	EXPECT_EQ(buf->get_position(), 4);
	EXPECT_EQ(buf->get_available_bytes(), -2);
	uint8_t out[4];
	int received = -1;
	buf->get_partial_data(out, 4, received);
	EXPECT_EQ(received, 0);
	// A string read beyond the end is refused on its length, not read from outside.
	{
		ReportCapture capture;
		EXPECT_EQ(buf->get_string(3), String());
		EXPECT_EQ(capture.count(), 1u);
	}
	const uint8_t one = 9;
	// The write starts at the cursor, not at the end of the data, so the size goes from 2 to 4 + 1
	// = 5.
	buf->put_data(&one, 1);
	EXPECT_EQ(buf->get_size(), 5);
}

TEST(StreamPeerBuffer, DuplicateSharesBytesUntilWritten) {
	Ref<StreamPeerBuffer> buf = buffer_with({ 1, 2, 3, 4 });
	buf->set_big_endian(true);
	buf->seek(3);
	// The copy takes over the bytes but neither the cursor at 3 nor the big-endian setting.
	Ref<StreamPeerBuffer> copy = buf->duplicate();
	EXPECT_EQ(copy->get_position(), 0);
	EXPECT_FALSE(copy->is_big_endian_enabled());
	copy->put_u8(9);
	buf->put_u8(8);
	EXPECT_EQ(bytes_of(*buf), (std::vector<uint8_t>{ 1, 2, 3, 8 }));
	EXPECT_EQ(bytes_of(*copy), (std::vector<uint8_t>{ 9, 2, 3, 4 }));

	buf->clear();
	EXPECT_EQ(buf->get_size(), 0);
	EXPECT_EQ(buf->get_position(), 0);
	EXPECT_EQ(copy->get_size(), 4);
}

TEST(StreamPeerBuffer, WritesPastTheLargestSizeAreRefused) {
	// A buffer of the largest size, its cursor near the end. The block comes zeroed from
	// the allocator, so its untouched pages take no memory.
	Ref<StreamPeerBuffer> buf;
	buf.create_new();
	{
		// Takes the report of a failed allocation; the size check below then decides whether the
		// test can go on.
		ReportCapture capture;
		buf->resize(INT32_MAX);
	}
	if (buf->get_size() != INT32_MAX) {
		GTEST_SKIP() << "2 GiB of address space could not be reserved";
	}
	// Each write would end past INT32_MAX bytes: it is refused with a report and leaves
	// the size and the cursor as they were. The typed puts give no result (OK here).
	struct Case {
		const char *name;
		int position;
		std::function<Error(StreamPeerBuffer &)> write;
		Error result;
	};
	const uint8_t four[4] = { 1, 2, 3, 4 };
	const Case cases[] = {
		{ "float at the end", INT32_MAX, [](StreamPeerBuffer &b) { b.put_float(1.0f); return OK; }, OK },
		{ "32 bits two bytes before the end", INT32_MAX - 2, [](StreamPeerBuffer &b) { b.put_32(7); return OK; }, OK },
		{ "data at the end", INT32_MAX, [&four](StreamPeerBuffer &b) { return b.put_data(four, 4); }, ERR_OUT_OF_MEMORY },
		{ "partial data at the end", INT32_MAX - 1, [&four](StreamPeerBuffer &b) {
			 // Starts at -1 so that the 0 expected after a refusal must have been stored by the
			 // call.
			 int sent = -1;
			 const Error err = b.put_partial_data(four, 4, sent);
			 EXPECT_EQ(sent, 0);
			 return err;
		 },
				ERR_OUT_OF_MEMORY },
	};
	for (const Case &c : cases) {
		buf->seek(c.position);
		// Opened after the seek, so that the count covers the write alone.
		ReportCapture capture;
		EXPECT_EQ(c.write(*buf), c.result) << c.name;
		EXPECT_EQ(capture.count(), 1u) << c.name;
		EXPECT_EQ(buf->get_size(), INT32_MAX) << c.name;
		EXPECT_EQ(buf->get_position(), c.position) << c.name;
	}
	// A write that ends exactly at the largest size fits.
	buf->seek(INT32_MAX - 4);
	buf->put_32(7);
	EXPECT_EQ(buf->get_position(), INT32_MAX);
	buf->seek(INT32_MAX - 4);
	EXPECT_EQ(buf->get_32(), 7);
}
