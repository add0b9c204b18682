// The data channel bridge: fallbacks while unbound, the buffer exponent from the setting,
// the registry's default write mode, and the texts read back from the library.

#include <gtest/gtest.h>

#include <functional>

#include "core/class_db.h"
#include "core/project_settings.h"
#include "tests/modules/webrtc/webrtc_test_library.h"
#include "tests/test_utils.h"

using namespace webrtc_test;

namespace {

// The initializer runs before main, so the environment is registered by the time gtest starts the
// tests. gtest takes ownership of the pointer and deletes it. The constant has internal linkage,
// so the same name in another test file does not clash.
const ::testing::Environment *const webrtc_classes = ::testing::AddGlobalTestEnvironment(new WebRTCClasses);

// Making the native class directly leaves the bridge with no record. The table then expects two
// things of each call: the fallback value and exactly one report naming it.
TEST(WebRTCDataChannel, UnboundBridgeReportsEveryFallback) {
	Ref<WebRTCDataChannel> channel(Object::cast_to<WebRTCDataChannel>(ClassDB::instance("WebRTCDataChannelZVNative")));
	ASSERT_TRUE(channel.is_valid());
	ReportCapture capture;
	// These texts quote the condition and the returned expression letter by letter, so rewording
	// either one in the bridge breaks the comparison even when the value stays the same.
	const std::string unconfigured = "Condition \"interface == nullptr\" is true. Returned: ERR_UNCONFIGURED";
	const std::string minus_one = "Condition \"interface == nullptr\" is true. Returned: -1";
	const std::string no_text = "Condition \"interface == nullptr\" is true. Returned: \"\"";
	const std::string is_false = "Condition \"interface == nullptr\" is true. Returned: false";
	const std::string zero = "Condition \"interface == nullptr\" is true. Returned: 0";
	const std::string nothing = "Condition \"interface == nullptr\" is true.";
	const uint8_t *buffer = nullptr;
	int size = 0;
	const uint8_t byte = 1;
	struct Case {
		// Errors, enums, booleans and text lengths are all narrowed to int so that one table can
		// hold them. Calls without a result return 0 themselves.
		std::function<int()> call;
		int fallback;
		std::string report;
	};
	const Case cases[] = {
		{ [&] { return channel->get_available_packet_count(); }, 0, zero },
		{ [&] { return channel->get_max_packet_size(); }, 0, zero },
		{ [&] { return int(channel->get_packet(&buffer, size)); }, ERR_UNCONFIGURED, unconfigured },
		{ [&] { return int(channel->put_packet(&byte, 1)); }, ERR_UNCONFIGURED, unconfigured },
		{ [&] { return int(channel->poll()); }, ERR_UNCONFIGURED, unconfigured },
		{ [&] { channel->set_write_mode(WebRTCDataChannel::WRITE_MODE_TEXT); return 0; }, 0, nothing },
		{ [&] { channel->close(); return 0; }, 0, nothing },
		{ [&] { return int(channel->get_write_mode()); }, WebRTCDataChannel::WRITE_MODE_BINARY, "Condition \"interface == nullptr\" is true. Returned: WRITE_MODE_BINARY" },
		{ [&] { return int(channel->was_string_packet()); }, 0, is_false },
		{ [&] { return int(channel->is_ordered()); }, 0, is_false },
		{ [&] { return int(channel->is_negotiated()); }, 0, is_false },
		{ [&] { return int(channel->get_ready_state()); }, WebRTCDataChannel::STATE_CLOSED, "Condition \"interface == nullptr\" is true. Returned: STATE_CLOSED" },
		{ [&] { return channel->get_id(); }, -1, minus_one },
		{ [&] { return channel->get_max_packet_life_time(); }, -1, minus_one },
		{ [&] { return channel->get_max_retransmits(); }, -1, minus_one },
		{ [&] { return channel->get_label().length(); }, 0, no_text },
		{ [&] { return channel->get_protocol().length(); }, 0, no_text },
	};
	for (const Case &c : cases) {
		const size_t before = capture.count();
		EXPECT_EQ(c.call(), c.fallback) << c.report;
		// Stops the test here, because without a new report last() would show the one of an
		// earlier row. Counting from before also catches a call that reports twice.
		ASSERT_EQ(capture.count(), before + 1) << c.report;
		EXPECT_EQ(capture.last().condition, c.report);
	}
	// The packet operations report under their own names.
	channel->get_available_packet_count();
	// get_packet and put_packet give the same condition text, so only the function name tells
	// which of them reported.
	EXPECT_EQ(capture.last().function, "get_available_packet_count");
	channel->get_packet(&buffer, size);
	EXPECT_EQ(capture.last().function, "get_packet");
	channel->put_packet(&byte, 1);
	EXPECT_EQ(capture.last().function, "put_packet");
	// Through the script interface too.
	EXPECT_EQ(int(channel->call("get_ready_state")), WebRTCDataChannel::STATE_CLOSED);
}

TEST(WebRTCDataChannel, AbstractClassCannotBeMadeByName) {
	EXPECT_FALSE(ClassDB::can_instance("WebRTCDataChannel"));
	EXPECT_TRUE(ClassDB::can_instance("WebRTCDataChannelZVNative"));
	// The registry's default has to agree with the fallback an unbound bridge gives for
	// get_write_mode in the test above.
	EXPECT_EQ(int(ClassDB::get_property_default_value("WebRTCDataChannelZVNative", "write_mode")), WebRTCDataChannel::WRITE_MODE_BINARY);
	// Compared with a plain number, so moving the constant within its enum shows up here.
	EXPECT_EQ(ClassDB::get_integer_constant("WebRTCDataChannel", "STATE_CLOSING"), 2);
}

// The exponent is the smallest power of two that holds the setting in bytes. 64 KB is 65536,
// exactly 2^16, while 65 KB is 66560 and needs 2^17. 100 KB is 102400, which also fits in 2^17.
TEST(WebRTCDataChannel, BufferExponentFromTheSetting) {
	const struct {
		int64_t kb;
		int32_t exponent;
	} cases[] = { { 1, 10 }, { 2, 11 }, { 64, 16 }, { 65, 17 }, { 100, 17 }, { 4096, 22 }, { 4097, 23 } };
	for (const auto &c : cases) {
		EXPECT_EQ(WebRTCDataChannel::buffer_exponent_for_kb(c.kb), c.exponent) << c.kb;
	}
	{
		Ref<WebRTCDataChannelZVNative> channel;
		channel.create_new();
		EXPECT_EQ(channel->receive_buffer_exponent, 16); // No settings: the default 64.
	}
	// The block above only shows the default if no settings object exists, and this confirms it.
	// The channel below is never handed the settings, so it has to find them by itself.
	ASSERT_EQ(ProjectSettings::get_singleton(), nullptr);
	ProjectSettings *settings = new_object<ProjectSettings>();
	settings->set_setting("network/limits/webrtc/max_channel_in_buffer_kb", 100);
	{
		Ref<WebRTCDataChannelZVNative> channel;
		channel.create_new();
		EXPECT_EQ(channel->receive_buffer_exponent, 17);
	}
	// Freed by hand once the channel is gone, so that later tests start without settings again.
	// The checks above do not return early, so this line is reached even when they fail.
	free_object(settings);
}

TEST(WebRTCDataChannel, ForwardsAndReadsTextsBackAsUtf8) {
	// Declared before the references, and so destroyed after them: a bridge calls into the
	// library's record when it goes, and that record must still exist.
	SubstituteLibrary library;
	webrtc_install_default_library(&library.record);
	Ref<WebRTCPeerConnection> pc = library.make_connection();
	Dictionary options;
	options["id"] = 9;
	options["ordered"] = false;
	const String label = String::utf8("chät-ü");
	Ref<WebRTCDataChannel> channel = pc->create_data_channel(label, options);
	ASSERT_TRUE(channel.is_valid());
	EXPECT_TRUE(channel->is_class("WebRTCDataChannelZVNative"));
	EXPECT_EQ(channel->get_label(), label);
	// The options name no protocol. The substitute answers with the label, which takes this getter
	// through the same non-ASCII text.
	EXPECT_EQ(channel->get_protocol(), label);
	EXPECT_EQ(channel->get_id(), 9);
	EXPECT_FALSE(channel->is_ordered());
	EXPECT_EQ(channel->get_ready_state(), WebRTCDataChannel::STATE_CONNECTING);
	channel->set_write_mode(WebRTCDataChannel::WRITE_MODE_TEXT);
	EXPECT_EQ(channel->get_write_mode(), WebRTCDataChannel::WRITE_MODE_TEXT);

	// A borrowed pointer. The library's list owns the channel, which is why it can still be
	// inspected after the bridge is released below.
	SubstituteChannel *native = library.channels.back().get();
	native->inbox.push_back({ 1, 2, 3 });
	EXPECT_EQ(channel->get_available_packet_count(), 1);
	const uint8_t *buffer = nullptr;
	int size = 0;
	EXPECT_EQ(channel->get_packet(&buffer, size), OK);
	// Must hold before buffer[2] is read, or the index could lie outside the packet.
	ASSERT_EQ(size, 3);
	EXPECT_EQ(buffer[2], 3);
	// The first read took the only packet. This answer comes from the library, as an unbound
	// bridge would say ERR_UNCONFIGURED.
	EXPECT_EQ(channel->get_packet(&buffer, size), ERR_UNAVAILABLE);

	// The bridge tells the library it is gone.
	EXPECT_EQ(native->close_calls, 0);
	// The connection is still held here, so the close counted below comes from the channel's own
	// release.
	channel.unref();
	EXPECT_EQ(native->close_calls, 1);
}

} // namespace
