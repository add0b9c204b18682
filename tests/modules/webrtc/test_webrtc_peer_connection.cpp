// The peer connection bridge: fallbacks without a library, forwarding through a substitute
// library's record, the default library's replacement, and the checks on addresses the
// library hands in.

#include <gtest/gtest.h>

#include <functional>

#include "core/class_db.h"
#include "tests/modules/webrtc/webrtc_test_library.h"
#include "tests/test_utils.h"

using namespace webrtc_test;

namespace {

const ::testing::Environment *const webrtc_classes = ::testing::AddGlobalTestEnvironment(new WebRTCClasses);

// Creation without a library still gives a usable object. It reports once and returns the unbound
// bridge, so scripts get fallbacks and not null.
TEST(WebRTCPeerConnection, WithoutLibraryEveryOperationReportsItsFallback) {
	// The default library is shared by the whole process. One left over from another test would
	// make all the expectations below meaningless.
	ASSERT_EQ(WebRTCPeerConnection::default_library, nullptr);
	ReportCapture capture;
	Ref<WebRTCPeerConnection> pc(Object::cast_to<WebRTCPeerConnection>(ClassDB::instance("WebRTCPeerConnection")));
	ASSERT_TRUE(pc.is_valid());
	EXPECT_TRUE(pc->is_class("WebRTCPeerConnectionZVNative"));
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Condition \"!default_library\" is true. Returned: obj");
	EXPECT_EQ(capture.last().function, "_create");

	const std::string unconfigured = "Condition \"interface == nullptr\" is true. Returned: ERR_UNCONFIGURED";
	struct Case {
		std::function<int()> call;
		int fallback;
		std::string report;
	};
	const Case cases[] = {
		{ [&] { return int(pc->get_connection_state()); }, WebRTCPeerConnection::STATE_DISCONNECTED, "Condition \"interface == nullptr\" is true. Returned: STATE_DISCONNECTED" },
		{ [&] { return int(pc->initialize(Dictionary())); }, ERR_UNCONFIGURED, unconfigured },
		{ [&] { return int(pc->create_data_channel("x", Dictionary()).is_valid()); }, 0, "Condition \"interface == nullptr\" is true. Returned: nullptr" },
		{ [&] { return int(pc->create_offer()); }, ERR_UNCONFIGURED, unconfigured },
		{ [&] { return int(pc->set_remote_description("offer", "v=0")); }, ERR_UNCONFIGURED, unconfigured },
		{ [&] { return int(pc->set_local_description("offer", "v=0")); }, ERR_UNCONFIGURED, unconfigured },
		{ [&] { return int(pc->add_ice_candidate("0", 0, "c")); }, ERR_UNCONFIGURED, unconfigured },
		{ [&] { return int(pc->poll()); }, ERR_UNCONFIGURED, unconfigured },
		{ [&] { pc->close(); return 0; }, 0, "Condition \"interface == nullptr\" is true." },
	};
	for (const Case &c : cases) {
		// The capture already holds the report from creation, so each row counts from where the
		// one before it ended.
		const size_t before = capture.count();
		EXPECT_EQ(c.call(), c.fallback) << c.report;
		ASSERT_EQ(capture.count(), before + 1) << c.report;
		EXPECT_EQ(capture.last().condition, c.report);
	}
}

TEST(WebRTCPeerConnection, WithoutCreationHookScriptsGetNull) {
	// The hook is static and shared with the other tests, so it is saved and put back. The check
	// in between is an EXPECT, which does not return early, so the hook is restored even on
	// failure.
	WebRTCPeerConnection *(*saved)() = WebRTCPeerConnection::creation_hook;
	WebRTCPeerConnection::creation_hook = nullptr;
	EXPECT_EQ(ClassDB::instance("WebRTCPeerConnection"), nullptr);
	WebRTCPeerConnection::creation_hook = saved;
}

TEST(WebRTCPeerConnection, ForwardsToTheLibraryRecord) {
	SubstituteLibrary library;
	webrtc_install_default_library(&library.record);

	// Starts before the connection is made, so the count of 0 near the end covers creation and all
	// the forwarded calls.
	ReportCapture capture;
	Ref<WebRTCPeerConnection> pc = library.make_connection();
	ASSERT_EQ(library.connections.size(), 1u);
	SubstituteConnection *native = library.last_connection();
	EXPECT_EQ(library.connection_of(pc), native);

	Dictionary cfg;
	// One entry in the configuration, which the substitute records as "initialize 1".
	cfg["iceServers"] = Array();
	EXPECT_EQ(pc->initialize(cfg), OK);
	EXPECT_EQ(pc->create_offer(), OK);
	// Non-ASCII text goes out as UTF-8, type before sdp.
	EXPECT_EQ(pc->set_local_description(String::utf8("ofértä"), String::utf8("v=0 ü")), OK);
	EXPECT_EQ(pc->set_remote_description("answer", "v=1"), OK);
	EXPECT_EQ(pc->add_ice_candidate("data", 7, "candidate:1"), OK);
	native->result = ERR_BUSY; // The library's answers pass unchanged.
	EXPECT_EQ(pc->create_offer(), ERR_BUSY);
	native->state = WebRTCPeerConnection::STATE_FAILED;
	EXPECT_EQ(pc->get_connection_state(), WebRTCPeerConnection::STATE_FAILED);
	// Still OK although the substitute's result is set to ERR_BUSY, so polling does not go through
	// that value.
	EXPECT_EQ(pc->poll(), OK);
	EXPECT_EQ(native->poll_calls, 1);

	const std::vector<std::string> expected = {
		"initialize 1",
		"create_offer",
		"set_local_description ofértä|v=0 ü",
		"set_remote_description answer|v=1",
		"add_ice_candidate data|7|candidate:1",
		"create_offer",
	};
	// create_offer appears twice because the call answered with ERR_BUSY reached the library as
	// well. Polls and state queries are not recorded in this list.
	EXPECT_EQ(native->calls, expected);

	// A library that makes no channel gives a null channel without a report of the bridge.
	native->fail_channel_at = 0;
	EXPECT_FALSE(pc->create_data_channel("x", Dictionary()).is_valid());
	EXPECT_EQ(capture.count(), 0u);

	pc->close();
	EXPECT_EQ(native->close_calls, 1);
}

// Asking for the native class by its own name skips the step that binds a library connection. The
// bridge stays unbound although a library is installed, and answers with its fallback.
TEST(WebRTCPeerConnection, ZVNativeByNameNeverCallsTheLibrary) {
	SubstituteLibrary library;
	webrtc_install_default_library(&library.record);
	Object *object = ClassDB::instance("WebRTCPeerConnectionZVNative");
	ASSERT_NE(object, nullptr);
	Ref<WebRTCPeerConnection> pc(Object::cast_to<WebRTCPeerConnection>(object));
	EXPECT_TRUE(library.connections.empty());
	ReportCapture capture;
	EXPECT_EQ(pc->get_connection_state(), WebRTCPeerConnection::STATE_DISCONNECTED);
}

TEST(WebRTCPeerConnection, LibrarySetupFailureIsReportedAndTheObjectReturned) {
	SubstituteLibrary library;
	// The library refuses to set up the connection. The caller still gets a valid object, so a
	// non-null result does not prove that the connection works.
	library.make_result = ERR_CANT_CREATE;
	webrtc_install_default_library(&library.record);
	ReportCapture capture;
	Ref<WebRTCPeerConnection> pc = library.make_connection();
	ASSERT_TRUE(pc.is_valid());
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Condition \"err != OK\" is true. Returned: obj");
}

TEST(WebRTCPeerConnection, ReplacingTheLibraryTellsTheOldOneAfterClearingTheDefault) {
	SubstituteLibrary first;
	EXPECT_EQ(webrtc_install_default_library(&first.record), OK);
	EXPECT_EQ(first.replaced_calls, 0);
	// A copy that shares the functions of the first record but has its own address and its own
	// callback, so being told is counted for the first one only.
	WebRTCLibraryRecord second = first.record;
	second.on_replaced = []() {};
	// Starts as a non-null value, so finding nullptr afterwards proves that the callback ran and
	// saw the default already cleared.
	first.default_seen_when_replaced = &first.record;
	EXPECT_EQ(webrtc_install_default_library(&second), OK);
	EXPECT_EQ(first.replaced_calls, 1);
	EXPECT_EQ(first.default_seen_when_replaced, nullptr);
	EXPECT_EQ(WebRTCPeerConnection::default_library, &second);
	// Installing nullptr removes the library. It has to happen before this test ends, because the
	// default points to the local record.
	EXPECT_EQ(webrtc_install_default_library(nullptr), OK);
	EXPECT_EQ(WebRTCPeerConnection::default_library, nullptr);
	// Still 1: the first library was no longer installed and must not be told again.
	EXPECT_EQ(first.replaced_calls, 1);
}

TEST(WebRTCPeerConnection, AddressesFromTheLibraryAreChecked) {
	SubstituteLibrary library;
	webrtc_install_default_library(&library.record);
	Ref<WebRTCPeerConnection> pc = library.make_connection();
	SubstituteConnection *native = library.last_connection();
	ReportCapture capture;

	// A channel request answered with a live object of another class.
	Object *stranger = new_object<Object>();
	// A lambda without captures is needed for the record's plain function pointer, and such a
	// lambda can only reach the object through a static variable.
	static Object *answer;
	answer = stranger;
	// Changes the record the bridge is already bound to, so its next channel request gets this
	// answer.
	native->record.create_data_channel = [](void *, const char *, const void *) -> void * { return answer; };
	EXPECT_FALSE(pc->create_data_channel("x", Dictionary()).is_valid());
	EXPECT_TRUE(capture.has_condition("Condition \"!channel\" is true. Returned: Ref<WebRTCDataChannel>()"));

	// Binding records to objects of the wrong class, or to freed ones, changes nothing.
	WebRTCDataChannelInterface channel_record = {};
	webrtc_attach_data_channel_interface(stranger, &channel_record);
	// The connection is a live object, but it is no data channel, so a channel record must not be
	// bound to it.
	webrtc_attach_data_channel_interface(pc.ptr(), &channel_record);
	WebRTCPeerConnectionInterface pc_record = {};
	webrtc_attach_peer_connection_interface(stranger, &pc_record);
	// One report from the channel request and one from each of the three attach calls.
	EXPECT_EQ(capture.count(), 4u);
	free_object(stranger);
	answer = stranger; // Now a freed object's address.
	EXPECT_FALSE(pc->create_data_channel("x", Dictionary()).is_valid());
	// The address is looked up among the live objects before any cast, because casting would
	// already read the freed memory.
	EXPECT_TRUE(capture.has_condition("Condition \"!ObjectDB::instance_validate(object)\" is true. Returned: Ref<WebRTCDataChannel>()"));
	webrtc_attach_peer_connection_interface(stranger, &pc_record);
	// Two more than before: the channel request and the attach call, both with the freed address.
	EXPECT_EQ(capture.count(), 6u);
	// After all these refusals the connection is still bound to its first record.
	EXPECT_EQ(library.connection_of(pc), native);
}

TEST(WebRTCPeerConnection, DestroyingTheBridgeClosesTheLibraryConnection) {
	SubstituteLibrary library;
	webrtc_install_default_library(&library.record);
	Ref<WebRTCPeerConnection> pc = library.make_connection();
	SubstituteConnection *native = library.last_connection();
	EXPECT_EQ(native->close_calls, 0);
	// Drops the last reference. The library still owns its side of the connection, so the count
	// can be read afterwards.
	pc.unref();
	EXPECT_EQ(native->close_calls, 1);
}

} // namespace
