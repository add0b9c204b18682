/*
 * Checks what the peer interfaces show without a live connection: the methods, defaults, property
 * and constants that ClassDB lists for them, the filling in of omitted arguments on calls by name,
 * the refusals of an unconnected TCP peer, and the parsing of addresses. TestStreamPeerSSL gives
 * the SSL interface bodies and keeps what connect_to_stream was passed, so that a test can see
 * which defaults arrived. The registry lookups rely on the records made by the environment's
 * SetUp.
 */
#include "core/io/stream_peer_ssl.h"

#include <gtest/gtest.h>

#include "core/class_db.h"
#include "core/io/packet_peer_dtls.h"
#include "core/io/stream_peer_tcp.h"
#include "tests/test_utils.h"

namespace {

// The least implementation a backend would give, to call through the registry.
class TestStreamPeerSSL : public StreamPeerSSL {
	ZARVO_CLASS(TestStreamPeerSSL, StreamPeerSSL);

public:
	void poll() override {}
	Error accept_stream(Ref<StreamPeer>, Ref<CryptoKey>, Ref<X509Certificate>, Ref<X509Certificate>) override { return ERR_UNAVAILABLE; }
	// Keeps the two arguments whose defaults are under test, then fails, as there is no connection
	// to make.
	Error connect_to_stream(Ref<StreamPeer>, bool p_validate, const String &p_host, Ref<X509Certificate>) override {
		last_validate = p_validate;
		last_host = p_host;
		return ERR_UNAVAILABLE;
	}
	Status get_status() const override { return STATUS_DISCONNECTED; }
	void disconnect_from_stream() override {}
	Error put_data(const uint8_t *, int) override { return ERR_UNAVAILABLE; }
	Error put_partial_data(const uint8_t *, int, int &) override { return ERR_UNAVAILABLE; }
	Error get_data(uint8_t *, int) override { return ERR_UNAVAILABLE; }
	Error get_partial_data(uint8_t *, int, int &) override { return ERR_UNAVAILABLE; }
	int get_available_bytes() const override { return 0; }

	// Both start values differ from the registered defaults, true and the empty string, so a call
	// that did not arrive, or came without its defaults, would be noticed.
	bool last_validate = false;
	String last_host = "unset";
};

class PeerInterfacesEnvironment : public ::testing::Environment {
public:
	// Registry records are made once for the run, before any test counts blocks.
	void SetUp() override {
		TestStreamPeerSSL::register_class_entry();
		PacketPeerDTLS::register_class_entry();
		X509Certificate::register_class_entry();
		StreamPeerTCP::register_class_entry();
	}
};

const ::testing::Environment *const peer_interfaces_environment =
		::testing::AddGlobalTestEnvironment(new PeerInterfacesEnvironment);

} // namespace

TEST(PeerInterfaces, MethodsDefaultsPropertyAndConstants) {
	struct Method {
		const char *cls;
		const char *name;
		// Counts the arguments that have defaults too, so connect_to_stream has 4 although one is
		// enough to call it.
		int arguments;
		std::vector<Variant> defaults;
	};
	const Method methods[] = {
		{ "StreamPeerSSL", "poll", 0, {} },
		{ "StreamPeerSSL", "accept_stream", 4, { Variant() } },
		{ "StreamPeerSSL", "connect_to_stream", 4, { true, String(), Variant() } },
		{ "StreamPeerSSL", "get_status", 0, {} },
		{ "StreamPeerSSL", "disconnect_from_stream", 0, {} },
		{ "StreamPeerSSL", "set_blocking_handshake_enabled", 1, {} },
		{ "StreamPeerSSL", "is_blocking_handshake_enabled", 0, {} },
		{ "PacketPeerDTLS", "poll", 0, {} },
		{ "PacketPeerDTLS", "connect_to_peer", 4, { true, String(), Variant() } },
		{ "PacketPeerDTLS", "get_status", 0, {} },
		{ "PacketPeerDTLS", "disconnect_from_peer", 0, {} },
		{ "X509Certificate", "save", 1, {} },
		{ "X509Certificate", "load", 1, {} },
	};
	for (const Method &m : methods) {
		SCOPED_TRACE(std::string(m.cls) + "." + m.name);
		MethodBind *bind = ClassDB::get_method(m.cls, m.name);
		// Stops the test here on a missing method, because the lines below use the pointer.
		ASSERT_TRUE(bind);
		EXPECT_EQ(bind->get_argument_count(), m.arguments);
		// Defaults belong to the trailing arguments.
		ASSERT_EQ(size_t(bind->get_default_argument_count()), m.defaults.size());
		for (size_t i = 0; i < m.defaults.size(); i++) {
			// The index is the argument's own position. For connect_to_stream, 4 arguments with 3
			// defaults give positions 1, 2 and 3; for accept_stream, 4 with 1 give position 3.
			EXPECT_EQ(bind->get_default_argument(m.arguments - int(m.defaults.size()) + int(i)), m.defaults[i]);
		}
	}
	EXPECT_FALSE(ClassDB::get_method("X509Certificate", "load_from_memory"));

	EXPECT_EQ(ClassDB::get_property_getter("StreamPeerSSL", "blocking_handshake"), StringName("is_blocking_handshake_enabled"));
	List<PropertyInfo> props;
	// The last argument limits the list to the class's own properties; inherited ones would upset
	// the count of 1.
	ClassDB::get_property_list("StreamPeerSSL", &props, true);
	ASSERT_EQ(props.size(), 1);
	EXPECT_EQ(props.front()->get().type, Variant::BOOL);
	EXPECT_EQ(props.front()->get().usage, uint32_t(PROPERTY_USAGE_DEFAULT));

	// The order matters: the index of each name is the value expected for it in both classes.
	const char *names[] = { "STATUS_DISCONNECTED", "STATUS_HANDSHAKING", "STATUS_CONNECTED", "STATUS_ERROR",
		"STATUS_ERROR_HOSTNAME_MISMATCH" };
	for (const char *cls : { "StreamPeerSSL", "PacketPeerDTLS" }) {
		for (int i = 0; i < 5; i++) {
			// A returned 0 could not prove that the constant exists, since STATUS_DISCONNECTED is
			// 0 itself, so the flag is checked as well.
			bool found = false;
			EXPECT_EQ(ClassDB::get_integer_constant(cls, names[i], &found), i) << cls << " " << names[i];
			EXPECT_TRUE(found);
		}
	}
}

TEST(PeerInterfaces, CallsThroughTheRegistryUseTheDefaults) {
	Ref<TestStreamPeerSSL> peer;
	peer.create_new();
	Variant::CallError ce;
	// Blocking handshakes are on in a new peer. They are switched off by name and read back in
	// C++, which shows that both ways reach the same setting.
	EXPECT_TRUE(bool(peer->call("is_blocking_handshake_enabled", nullptr, 0, ce)));
	Variant off = false;
	const Variant *args[] = { &off };
	peer->call("set_blocking_handshake_enabled", args, 1, ce);
	EXPECT_FALSE(peer->is_blocking_handshake_enabled());

	// A nil Variant is accepted as an empty stream reference. The other three arguments are left
	// out and come from the registry.
	Variant base;
	const Variant *one[] = { &base };
	peer->call("connect_to_stream", one, 1, ce);
	EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
	EXPECT_TRUE(peer->last_validate);
	EXPECT_EQ(peer->last_host, String());
}

TEST(PeerInterfaces, TcpPeerRefusesWorkWhenNotConnected) {
	Ref<StreamPeerTCP> tcp;
	tcp.create_new();
	ReportCapture capture;
	// An invalid address is refused before a connection is begun, so the status stays STATUS_NONE
	// and the transfers below have nothing to work on.
	EXPECT_EQ(tcp->connect_to_host(IP_Address(), 80), ERR_INVALID_PARAMETER);
	EXPECT_EQ(tcp->get_status(), StreamPeerTCP::STATUS_NONE);
	uint8_t buf[4] = { 9, 9, 9, 9 };
	EXPECT_NE(tcp->get_data(buf, 4), OK);
	EXPECT_NE(tcp->put_data(buf, 4), OK);
	// The failed read must leave the caller's buffer as it was.
	EXPECT_EQ(buf[0], 9);
	// Nothing listens on port 1 of the loopback: the connect fails or ends in an error.
	Error err = tcp->connect_to_host(IP_Address("127.0.0.1"), 1);
	if (err == OK) {
		// A connect that returns OK may still be under way, so the status is asked again every
		// millisecond until it has settled.
		while (tcp->get_status() == StreamPeerTCP::STATUS_CONNECTING) {
			usleep(1000);
		}
	}
	EXPECT_NE(tcp->get_status(), StreamPeerTCP::STATUS_CONNECTED);
}

TEST(PeerInterfaces, AddressesParseFromText) {
	struct Case {
		const char *text;
		bool valid;
		std::vector<uint8_t> bytes;
	};
	const Case cases[] = {
		{ "127.0.0.1", true, { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 127, 0, 0, 1 } },
		{ "::1", true, { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1 } },
		{ "fe80::1:2", true, { 0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 2 } },
		{ "1:2:3:4:5:6:7:8", true, { 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8 } },
		{ "::ffff:10.0.0.7", true, { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 10, 0, 0, 7 } },
		{ "256.0.0.1", false, {} },
		{ "host.example", false, {} },
		{ "", false, {} },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.text);
		IP_Address ip{ String(c.text) };
		EXPECT_EQ(ip.is_valid(), c.valid);
		// The bytes are compared for valid addresses alone; the invalid rows list none.
		if (c.valid) {
			EXPECT_EQ(std::vector<uint8_t>(ip.get_address_bytes(), ip.get_address_bytes() + 16), c.bytes);
		}
	}
	EXPECT_TRUE(IP_Address(String("10.0.0.7")).is_ipv4());
}
