// Network peers over native records (libs/zvn_net_library.c): a stream peer over a
// loopback socket read by python3, the checks of packet sizes and partial counts, record
// replacement, and the unbound answers.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/class_db.h"
#include "modules/zvnative/net/net_peers_zvnative.h"
#include "modules/zvnative/register_types.h"
#include "modules/zvnative/zvnative.h"
#include "tests/modules/zvnative/zvnative_test_project.h"
#include "tests/test_utils.h"

namespace {

// Drives the peer classes through records that a loaded shared library binds to them, and checks
// which of the library's answers a peer passes on and which it refuses. The fixture loads the
// library and looks up its entry points; a test then makes a peer through ClassDB, hands its raw
// pointer to a bind function and calls the peer's ordinary methods. Binding has to come before
// those calls, because an unbound peer reports an error and gives a fixed answer. ReportCapture
// counts the errors, and the project's entries show which record was called.
typedef std::vector<std::string> Lines;

class NetPeersZVNativeTest : public ::testing::Test {
protected:
	ZVNativeTestProject project;
	Ref<ZVNative> handle;
	// Null until SetUp resolves them. The last argument of bind_stream picks the counts the record
	// gives: 0 for honest ones, 1 or -1 for counts the peer must refuse.
	void (*bind_stream)(zarvo_object *, int, int) = nullptr;
	void (*bind_packet)(zarvo_object *, int) = nullptr;
	void (*bind_multiplayer)(zarvo_object *) = nullptr;
	void (*packet_answer)(int, int, int) = nullptr;

	// The function type is deduced from the member passed in, so the cast follows the declarations
	// above and nothing compares it with the library's own signature. ASSERT_EQ needs a void
	// function, hence the result by reference. If a lookup fails the pointer stays null, and gtest
	// then skips the test body.
	template <class F>
	void symbol(const char *p_name, F &r_function) {
		void *found = nullptr;
		ASSERT_EQ(handle->get_symbol(p_name, found, false), OK);
		r_function = reinterpret_cast<F>(found);
	}

	// Runs once, before the first test's SetUp. The types are registered just for this query and
	// removed again, so that SetUp can register them itself.
	static void SetUpTestSuite() {
		register_zvnative_types();
		ClassDB::get_property_default_value("MultiplayerPeerZVNative", "transfer_mode");
		unregister_zvnative_types();
	}

	void SetUp() override {
		register_zvnative_types();
		project.add_library("net", "net.so");
		// The library resource names net.so by its project path, so the file name must match the
		// one given to add_library, and both must exist before initialize().
		project.write_file("net.zvnlib", "[entry]\n\"Server\"=\"res://net.so\"\n");
		handle.create_new();
		handle->set_library(ResourceLoader::load("res://net.zvnlib"));
		ASSERT_TRUE(handle->initialize());
		symbol("zvn_net_bind_stream", bind_stream);
		symbol("zvn_net_bind_packet", bind_packet);
		symbol("zvn_net_bind_multiplayer", bind_multiplayer);
		symbol("zvn_net_packet_answer", packet_answer);
	}
	void TearDown() override {
		// gtest calls TearDown even after a failed assertion in SetUp, so the handle may be empty
		// or not initialized here.
		if (handle.is_valid() && handle->is_initialized()) {
			handle->terminate();
		}
		// Drops the reference while the handle's class is still registered.
		handle = Ref<ZVNative>();
		unregister_zvnative_types();
	}

	// Goes through ClassDB by name, so it also proves that the class is registered. An object that
	// is not a T casts to null and gives an invalid Ref.
	template <class T>
	Ref<T> make(const char *p_class) {
		Ref<T> made(Object::cast_to<T>(ClassDB::instance(p_class)));
		return made;
	}
};

TEST_F(NetPeersZVNativeTest, TypedWritesReachAnOutsideReaderAsBytes) {
	// python3 listens on a loopback port, prints it, then prints the hex of the first five
	// bytes it receives.
	const std::string script = project.dir + "/reader.py";
	// Binding to port 0 lets the system choose a free port. The flush matters because stdout is a
	// pipe: with the port left in python's buffer, this test would wait in fgets while the script
	// waits in accept.
	project.write_file("reader.py",
			"import socket, sys\n"
			"s = socket.socket()\n"
			"s.bind(('127.0.0.1', 0))\n"
			"s.listen(1)\n"
			"print(s.getsockname()[1], flush=True)\n"
			"c, _ = s.accept()\n"
			"data = b''\n"
			"while len(data) < 5:\n"
			"    chunk = c.recv(5 - len(data))\n"
			"    if not chunk:\n"
			"        break\n"
			"    data += chunk\n"
			"print(data.hex(), flush=True)\n");
	FILE *reader = popen(("/usr/bin/python3 " + script).c_str(), "r");
	ASSERT_NE(reader, nullptr);
	char line[64] = {};
	// Blocks until the port line arrives. The script prints it after listen(), so the connect
	// below finds a listening socket.
	ASSERT_NE(fgets(line, sizeof(line), reader), nullptr);
	// atoi gives 0 for text that is no number, such as an error message, and the next check stops
	// there.
	const int port = atoi(line);
	ASSERT_GT(port, 0);

	const int fd = socket(AF_INET, SOCK_STREAM, 0);
	ASSERT_GE(fd, 0);
	sockaddr_in address = {};
	address.sin_family = AF_INET;
	address.sin_port = htons(uint16_t(port));
	address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);

	Ref<StreamPeerZVNative> peer = make<StreamPeerZVNative>("StreamPeerZVNative");
	ASSERT_TRUE(peer.is_valid());
	bind_stream(peer.ptr(), fd, 0);
	peer->put_u8(7);
	peer->put_32(-2);
	// Closing ends the stream, so if fewer than five bytes were sent the script's recv returns
	// empty and it prints what it has instead of waiting.
	close(fd);
	char hex[64] = {};
	ASSERT_NE(fgets(hex, sizeof(hex), reader), nullptr);
	EXPECT_EQ(pclose(reader), 0);
	// The byte 7 gives 07, and -2 is 0xFFFFFFFE, sent lowest byte first as fe ff ff ff.
	EXPECT_EQ(std::string(hex), "07feffffff\n");
}

TEST_F(NetPeersZVNativeTest, PartialCountsOutsideWhatWasAskedAreRefused) {
	int fds[2];
	ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
	Ref<StreamPeerZVNative> peer = make<StreamPeerZVNative>("StreamPeerZVNative");
	uint8_t buffer[8] = {};
	for (const int bad : { 1, -1 }) {
		SCOPED_TRACE(bad);
		// Binding again replaces the record of the previous pass, so one peer serves both bad
		// values.
		bind_stream(peer.ptr(), fds[0], bad);
		ReportCapture reports;
		int received = 0;
		EXPECT_EQ(peer->get_partial_data(buffer, 4, received), ERR_INVALID_DATA);
		EXPECT_EQ(received, 0);
		int sent = 0;
		EXPECT_EQ(peer->put_partial_data(buffer, 4, sent), ERR_INVALID_DATA);
		EXPECT_EQ(sent, 0);
		// One report from the read and one from the write; counted before the next call can add
		// its own.
		EXPECT_EQ(reports.count(), 2u);
		// The base's reads built on partial data fail cleanly instead of reading on.
		const Array got = peer->call("get_partial_data", 4);
		EXPECT_EQ(int(got[0]), int(ERR_INVALID_DATA));
	}
	// Honest counts pass unchanged.
	bind_stream(peer.ptr(), fds[0], 0);
	// Three bytes wait in the socket before the read asks for eight, so a count below the request
	// has to be accepted.
	ASSERT_EQ(write(fds[1], "abc", 3), 3);
	int received = -5;
	EXPECT_EQ(peer->get_partial_data(buffer, 8, received), OK);
	EXPECT_EQ(received, 3);
	EXPECT_EQ(peer->get_available_bytes(), 0);
	close(fds[0]);
	close(fds[1]);
}

TEST_F(NetPeersZVNativeTest, PacketsMustFitThePeersMaximum) {
	Ref<PacketPeerZVNative> peer = make<PacketPeerZVNative>("PacketPeerZVNative");
	bind_packet(peer.ptr(), 0);
	// A nonzero null_buffer makes the library answer with a null pointer beside the given size.
	struct Case {
		int size;
		int null_buffer;
		int error;
		Error expected;
	};
	// The peer's maximum is 64, so 64 and 65 test both sides of the limit. An empty packet is
	// valid, while a negative size or a null buffer with size 3 is not.
	const Case cases[] = {
		{ 3, 0, 0, OK },
		{ 0, 0, 0, OK },
		{ 64, 0, 0, OK },
		{ 65, 0, 0, ERR_INVALID_DATA },
		{ -1, 0, 0, ERR_INVALID_DATA },
		{ 3, 1, 0, ERR_INVALID_DATA },
		{ 3, 0, int(ERR_BUSY), ERR_BUSY }, // the library's own error passes unchanged
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.size);
		packet_answer(c.size, c.null_buffer, c.error);
		ReportCapture reports;
		const uint8_t *buffer = nullptr;
		int size = -7;
		EXPECT_EQ(peer->get_packet(&buffer, size), c.expected);
		// A refusal by the peer is reported once; an error that the library returned itself is
		// passed on without a report.
		EXPECT_EQ(reports.count(), c.expected == ERR_INVALID_DATA ? 1u : 0u);
		if (c.expected == OK) {
			EXPECT_NE(buffer, nullptr);
			EXPECT_EQ(size, c.size);
		} else if (c.expected == ERR_INVALID_DATA) {
			// The outputs are cleared on refusal, so the caller does not see the library's bad
			// size or pointer.
			EXPECT_EQ(buffer, nullptr);
			EXPECT_EQ(size, 0);
		}
	}
	// The base's array read goes through the same checks.
	packet_answer(65, 0, 0);
	PoolByteArray array;
	{
		ReportCapture reports;
		EXPECT_EQ(peer->get_packet_array(array), ERR_INVALID_DATA);
	}
	packet_answer(3, 0, 0);
	EXPECT_EQ(peer->get_packet_array(array), OK);
	ASSERT_EQ(array.size(), 3);
	EXPECT_EQ(array[2], 2);
}

TEST_F(NetPeersZVNativeTest, ASecondRecordReplacesTheFirst) {
	Ref<PacketPeerZVNative> peer = make<PacketPeerZVNative>("PacketPeerZVNative");
	bind_packet(peer.ptr(), 0);
	bind_packet(peer.ptr(), 1);
	EXPECT_EQ(peer->get_available_packet_count(), 1);
	const uint8_t bytes[2] = { 1, 2 };
	EXPECT_EQ(peer->put_packet(bytes, 2), OK);
	// Comparing the whole log shows that the first record got neither call: both lines carry the B
	// of the second.
	EXPECT_EQ(project.entries(), (Lines{ "get_available_packet_count B", "put_packet B" }));

	// Only a peer of the row's own class is bound.
	ReportCapture reports;
	Ref<StreamPeerZVNative> stream = make<StreamPeerZVNative>("StreamPeerZVNative");
	bind_packet(stream.ptr(), 0);
	EXPECT_TRUE(reports.has_condition("Parameter \"peer\" is null."));
	EXPECT_EQ(stream->get_available_bytes(), 0); // still unbound
}

TEST_F(NetPeersZVNativeTest, UnboundPeersReportAndAnswerNeutrally) {
	Ref<MultiplayerPeerZVNative> multiplayer = make<MultiplayerPeerZVNative>("MultiplayerPeerZVNative");
	ASSERT_TRUE(multiplayer.is_valid());
	EXPECT_EQ(ClassDB::get_property_default_value("MultiplayerPeerZVNative", "transfer_mode"), Variant(0));
	EXPECT_EQ(ClassDB::get_property_default_value("MultiplayerPeerZVNative", "refuse_new_connections"), Variant(true));
	// Starts after the default values were read, so the four reports below come from the four
	// calls alone.
	ReportCapture reports;
	EXPECT_EQ(multiplayer->get_connection_status(), NetworkedMultiplayerPeer::CONNECTION_DISCONNECTED);
	EXPECT_TRUE(multiplayer->is_refusing_new_connections());
	EXPECT_EQ(multiplayer->get_unique_id(), 0);
	multiplayer->poll();
	// One report per call, in call order; poll() returns nothing, so its text has no "Returned"
	// part.
	ASSERT_EQ(reports.reports.size(), 4u);
	EXPECT_EQ(reports.reports[0].condition, "Condition \"interface == nullptr\" is true. Returned: CONNECTION_DISCONNECTED");
	EXPECT_EQ(reports.reports[0].function, "get_connection_status");
	EXPECT_EQ(reports.reports[1].condition, "Condition \"interface == nullptr\" is true. Returned: true");
	EXPECT_EQ(reports.reports[3].condition, "Condition \"interface == nullptr\" is true.");

	Ref<StreamPeerZVNative> stream = make<StreamPeerZVNative>("StreamPeerZVNative");
	uint8_t buffer[4];
	int received = 42;
	EXPECT_EQ(stream->get_partial_data(buffer, 4, received), ERR_UNCONFIGURED);
	// The unbound answer leaves the output as it was, unlike a refused count, which sets it to 0.
	EXPECT_EQ(received, 42);
	EXPECT_EQ(reports.last().condition, "Condition \"interface == nullptr\" is true. Returned: ERR_UNCONFIGURED");
	Ref<PacketPeerZVNative> packets = make<PacketPeerZVNative>("PacketPeerZVNative");
	const uint8_t *packet = nullptr;
	int size = 0;
	EXPECT_EQ(packets->get_packet(&packet, size), ERR_UNCONFIGURED);

	// Bound, the record's answers pass unchanged.
	bind_multiplayer(multiplayer.ptr());
	EXPECT_EQ(multiplayer->get_connection_status(), NetworkedMultiplayerPeer::CONNECTION_CONNECTED);
	EXPECT_TRUE(multiplayer->is_server());
	EXPECT_EQ(multiplayer->get_packet_peer(), 5);
	multiplayer->set_transfer_mode(NetworkedMultiplayerPeer::TRANSFER_MODE_RELIABLE);
	EXPECT_EQ(multiplayer->get_transfer_mode(), NetworkedMultiplayerPeer::TRANSFER_MODE_RELIABLE);
}

} // namespace
