#ifndef ZARVO_WEBRTC_TEST_LIBRARY_H
#define ZARVO_WEBRTC_TEST_LIBRARY_H

// A substitute native WebRTC library for the tests: it fills the records the engine reads,
// keeps every connection and channel it made, and joins two connections in memory so that
// a packet put on one side's channel arrives on the other side's channel of the same id.

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/class_db.h"
#include "modules/webrtc/register_types.h"
#include "modules/webrtc/webrtc_data_channel_zvnative.h"
#include "modules/webrtc/webrtc_library.h"
#include "modules/webrtc/webrtc_multiplayer.h"
#include "modules/webrtc/webrtc_peer_connection_zvnative.h"

namespace webrtc_test {

std::string std_text(const String &p_text);

struct SubstituteChannel {
	WebRTCDataChannelInterface record = {};
	std::string label;
	std::string protocol;
	int id = -1;
	bool ordered = true;
	bool negotiated = false;
	int lifetime = -1;
	int state = WebRTCDataChannel::STATE_CONNECTING;
	int write_mode = WebRTCDataChannel::WRITE_MODE_BINARY;
	int close_calls = 0;
	std::deque<std::vector<uint8_t>> inbox;
	std::vector<uint8_t> current;
	SubstituteChannel *remote = nullptr;
	std::vector<std::vector<uint8_t>> sent; // Put while not joined.

	SubstituteChannel();
};

struct SubstituteConnection {
	WebRTCPeerConnectionInterface record = {};
	int state = WebRTCPeerConnection::STATE_NEW;
	int close_calls = 0;
	int poll_calls = 0;
	// Each data channel request: the label and the option keys with their values, in order.
	std::vector<std::string> requests;
	std::vector<SubstituteChannel *> channels;
	std::vector<std::string> calls; // "set_local_description offer|sdp", ...
	int fail_channel_at = -1; // The request (counted from 0) answered with no channel.
	int result = 0; // What the error-returning functions answer.

	SubstituteConnection();
	SubstituteChannel *channel_with_id(int p_id) const;
};

class SubstituteLibrary {
public:
	WebRTCLibraryRecord record = {};
	std::vector<std::unique_ptr<SubstituteConnection>> connections;
	std::vector<std::unique_ptr<SubstituteChannel>> channels;
	int replaced_calls = 0;
	// The default library as on_replaced saw it.
	const WebRTCLibraryRecord *default_seen_when_replaced = nullptr;
	int32_t make_result = 0;

	static SubstituteLibrary *current;

	SubstituteLibrary();
	~SubstituteLibrary();

	// A WebRTCPeerConnection made by name, as a script makes it.
	Ref<WebRTCPeerConnection> make_connection();
	SubstituteConnection *last_connection() const { return connections.back().get(); }
	SubstituteConnection *connection_of(const Ref<WebRTCPeerConnection> &p_connection) const;
	// Both connections connected, their channels of the same id joined and open.
	static void join(SubstituteConnection *p_a, SubstituteConnection *p_b);
};

// Signals of the multiplayer peer, as "peer_connected 2", "connection_succeeded", ...
class WebRTCSignalLog : public Object {
	ZARVO_CLASS(WebRTCSignalLog, Object);

public:
	std::vector<std::string> events;

	void on_peer_connected(int p_id) { events.push_back("peer_connected " + std::to_string(p_id)); }
	void on_peer_disconnected(int p_id) { events.push_back("peer_disconnected " + std::to_string(p_id)); }
	void on_connection_succeeded() { events.push_back("connection_succeeded"); }
	void on_server_disconnected() { events.push_back("server_disconnected"); }
	void on_connection_failed() { events.push_back("connection_failed"); }
	void watch(Object *p_peer);

	static void register_methods();
};

class WebRTCClasses : public ::testing::Environment {
public:
	void SetUp() override;
};

} // namespace webrtc_test

#endif // ZARVO_WEBRTC_TEST_LIBRARY_H
