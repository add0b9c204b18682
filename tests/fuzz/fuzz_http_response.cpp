// Arbitrary bytes as everything a server says to the HTTP client, through an in-memory
// stream. The first byte chooses the method (GET or HEAD), blocking mode, how many
// bytes each read may deliver and the body read size; the rest is the server's side of
// the connection, which ends after it. The client sends requests while the connection
// stays usable and reads every response: any input must give responses or a clear
// error state, never a crash, a hang, more body bytes than were sent, or a leak.
//
// With the first byte's top bit set the same bytes answer an HTTPRequest node instead,
// over sockets that never reach a network: every connection it opens (redirects open new
// ones, to any address a Location names) is served the next part of the input, parts
// being split at "\xfe\xfe". The second byte chooses the redirect limit, the body limit,
// the read size and the method. The node must complete exactly once within a bounded
// number of frames, send no request line or header with a line break or a space in its
// path, and send its credentials to no address but the first.

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/io/http_client.h"
#include "core/io/ip.h"
#include "core/io/net_socket.h"
#include "core/message_queue.h"
#include "core/os/memory.h"
#include "core/pool_vector.h"
#include "core/print_string.h"
#include "core/project_settings.h"
#include "core/string_name.h"
#include "platform/headless/os_server.h"
#include "scene/main/http_request.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/scene_string_names.h"
#include "tests/core/io/http_test_support.h"
#include "tests/fuzz/fuzz_check.h"

#include <cstring>
#include <string>
#include <vector>

static OS_Server *fuzz_os = nullptr;

namespace {

// The far side of every connection the node opens, in the order it opens them.
struct FakeNetwork {
	std::vector<std::string> replies;
	size_t next_reply = 0;
	int chunk = 1;
	struct Connection {
		IP_Address address;
		uint16_t port = 0;
		std::string sent;
	};
	std::vector<Connection> connections;
} network;

// A TCP socket whose peer is the next reply: connecting always succeeds at once, reads
// deliver the reply `chunk` bytes at a time and then the end of the stream, and writes
// are kept for the checks.
class FakeSocket : public NetSocket {
	bool open_flag = false;
	int connection = -1;
	std::string incoming;
	size_t read_at = 0;

public:
	static NetSocket *make() { return new_object<FakeSocket>(); }

	Error open(Type p_type, IP::Type &) override {
		if (p_type != SOCKET_TCP || open_flag) {
			return FAILED;
		}
		open_flag = true;
		return OK;
	}
	// The stream keeps its socket across connections: each opening is a new peer.
	void close() override {
		open_flag = false;
		connection = -1;
		incoming.clear();
		read_at = 0;
	}
	Error bind(IP_Address, uint16_t) override { return FAILED; }
	Error listen(int) override { return FAILED; }
	Error connect_to_host(IP_Address p_addr, uint16_t p_port) override {
		if (!open_flag) {
			return ERR_UNCONFIGURED;
		}
		if (connection < 0) {
			connection = int(network.connections.size());
			network.connections.push_back({ p_addr, p_port, std::string() });
			if (network.next_reply < network.replies.size()) {
				incoming = network.replies[network.next_reply++];
			}
		}
		return OK;
	}
	Error poll(PollType, int) const override { return open_flag ? OK : ERR_UNCONFIGURED; }
	Error recv(uint8_t *p_buffer, int p_len, int &r_read) override {
		r_read = 0;
		if (!open_flag) {
			return ERR_UNCONFIGURED;
		}
		while (r_read < p_len && r_read < network.chunk && read_at < incoming.size()) {
			p_buffer[r_read++] = uint8_t(incoming[read_at++]);
		}
		return OK;
	}
	Error recvfrom(uint8_t *, int, int &r_read, IP_Address &, uint16_t &, bool) override {
		r_read = 0;
		return FAILED;
	}
	Error send(const uint8_t *p_buffer, int p_len, int &r_sent) override {
		if (!open_flag || connection < 0) {
			return ERR_UNCONFIGURED;
		}
		network.connections[size_t(connection)].sent.append(reinterpret_cast<const char *>(p_buffer), size_t(p_len));
		r_sent = p_len;
		return OK;
	}
	Error sendto(const uint8_t *, int, int &, IP_Address, uint16_t) override { return FAILED; }
	Ref<NetSocket> accept(IP_Address &, uint16_t &) override { return Ref<NetSocket>(); }
	bool is_open() const override { return open_flag; }
	int get_available_bytes() const override { return int(incoming.size() - read_at); }
	Error set_broadcasting_enabled(bool) override { return FAILED; }
	void set_blocking_enabled(bool) override {}
	void set_ipv6_only_enabled(bool) override {}
	void set_tcp_no_delay_enabled(bool) override {}
	void set_reuse_address_enabled(bool) override {}
	Error join_multicast_group(const IP_Address &, String) override { return FAILED; }
	Error leave_multicast_group(const IP_Address &, String) override { return FAILED; }
	void set_reuse_port_enabled(bool) override {}
	Error set_receive_buffer_size(int) override { return OK; }
	Error set_send_buffer_size(int) override { return OK; }
};

struct NodeEnvironment {
	ProjectSettings *settings = nullptr;
	MessageQueue *queue = nullptr;
	SceneTree *tree = nullptr;
} node_env;

class CompletionCounter : public Object {
	ZARVO_CLASS(CompletionCounter, Object);

public:
	int count = 0;
	int result = -1;
	void on_done(int p_result, int, const PoolStringArray &, const PoolByteArray &) {
		count++;
		result = p_result;
	}

protected:
	static void register_methods() { ClassDB::bind_method("on_done", &CompletionCounter::on_done); }
};

const char *const CREDENTIAL = "Authorization: Bearer fuzz";

// The head of one request as sent: the request line must be three words with a path
// free of spaces and line breaks, and every header line one of the node's or the
// client's own.
void check_request_head(const std::string &p_sent, bool p_first_origin) {
	const size_t end = p_sent.find("\r\n\r\n");
	FUZZ_CHECK(end != std::string::npos);
	std::vector<std::string> lines;
	size_t at = 0;
	while (at < end) {
		const size_t next = p_sent.find("\r\n", at);
		lines.push_back(p_sent.substr(at, next - at));
		at = next + 2;
	}
	FUZZ_CHECK(!lines.empty());
	for (const std::string &line : lines) {
		FUZZ_CHECK(line.find('\r') == std::string::npos && line.find('\n') == std::string::npos);
	}
	const std::string &first = lines[0];
	const size_t sp1 = first.find(' ');
	const size_t sp2 = first.rfind(' ');
	FUZZ_CHECK(sp1 != std::string::npos && sp2 > sp1 + 1);
	FUZZ_CHECK(first.substr(sp2) == " HTTP/1.1");
	const std::string method = first.substr(0, sp1);
	FUZZ_CHECK(method == "GET" || method == "HEAD");
	const std::string path = first.substr(sp1 + 1, sp2 - sp1 - 1);
	FUZZ_CHECK(path.find(' ') == std::string::npos);
	const char *const allowed[] = { "Host: ", "User-Agent: ", "Accept: ", "Content-Length: ", "X-Keep: 1", CREDENTIAL };
	for (size_t i = 1; i < lines.size(); i++) {
		bool known = false;
		for (const char *prefix : allowed) {
			known = known || lines[i].compare(0, strlen(prefix), prefix) == 0;
		}
		FUZZ_CHECK(known);
		if (lines[i] == CREDENTIAL) {
			FUZZ_CHECK(p_first_origin);
		}
	}
}

// The node's redirect and limit steps over the fake network.
void run_request_node(const uint8_t *p_data, size_t p_size, bool p_count_blocks) {
	const uint8_t settings = p_size > 1 ? p_data[1] : 0;
	network = FakeNetwork();
	network.chunk = 1 + (p_data[0] & 7) * 53;
	const std::string rest = p_size > 2 ? std::string(reinterpret_cast<const char *>(p_data + 2), p_size - 2) : "";
	size_t at = 0;
	while (true) {
		const size_t split = rest.find("\xfe\xfe", at);
		network.replies.push_back(rest.substr(at, split == std::string::npos ? std::string::npos : split - at));
		if (split == std::string::npos) {
			break;
		}
		at = split + 2;
	}

	const uint64_t blocks_before = Memory::get_live_blocks();
	{
		CompletionCounter done;
		HTTPRequest *http = new_object<HTTPRequest>();
		http->post_initialize();
		node_env.tree->get_root()->add_child(http);
		http->connect("request_completed", &done, "on_done");
		http->set_max_redirects(int(settings & 7) - 1);
		const int64_t limits[] = { -1, 0, 16, 1024 };
		http->set_body_size_limit(limits[(settings >> 3) & 3]);
		http->set_download_chunk_size((settings & 32) ? 256 : 65536);
		const HTTPClient::Method method = (settings & 64) ? HTTPClient::METHOD_HEAD : HTTPClient::METHOD_GET;
		Vector<String> headers;
		headers.push_back(CREDENTIAL);
		headers.push_back("X-Keep: 1");
		FUZZ_CHECK(http->request("http://127.0.0.1:8080/start", headers, true, method) == OK);
		// Each frame reads at least a byte or moves to another connection, and there are
		// no more connections than parts: the bound follows from the input.
		const size_t frames = 64 + 4 * (p_size + network.replies.size() * 8);
		for (size_t i = 0; i < frames && done.count == 0; i++) {
			node_env.tree->idle(0.001f);
			node_env.queue->flush();
		}
		FUZZ_CHECK(done.count == 1);
		FUZZ_CHECK(http->get_http_client_status() == HTTPClient::STATUS_DISCONNECTED);
		if (done.result == HTTPRequest::RESULT_BODY_SIZE_LIMIT_EXCEEDED) {
			FUZZ_CHECK(http->get_body_size_limit() >= 0);
		}
		node_env.tree->get_root()->remove_child(http);
		free_object(http);
		node_env.queue->flush();
		FUZZ_CHECK(done.count == 1);

		// Redirects followed: at most the limit, one connection each after the first.
		const int max_redirects = int(settings & 7) - 1;
		if (max_redirects >= 0) {
			FUZZ_CHECK(network.connections.size() <= size_t(max_redirects) + 1);
		}
		for (const FakeNetwork::Connection &c : network.connections) {
			if (c.sent.empty()) {
				continue;
			}
			const bool first_origin = c.address == network.connections[0].address && c.port == network.connections[0].port;
			check_request_head(c.sent, first_origin);
		}
	}
	network = FakeNetwork();
	FUZZ_CHECK(!p_count_blocks || Memory::get_live_blocks() == blocks_before);
}

} // namespace

static void release_engine() {
	if (node_env.tree) {
		node_env.tree->finish();
		free_object(node_env.tree);
		node_env.queue->flush();
		free_object(node_env.queue);
		free_object(node_env.settings);
	}
	ClassDB::cleanup();
	SceneStringNames::release();
	CoreNameTable::release();
	StringName::cleanup();
	PoolAllocationTable::cleanup();
	fuzz_os->finalize_core();
	free_object(fuzz_os);
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	print_errors_flag = false;
	fuzz_os = new_object<OS_Server>();
	fuzz_os->initialize_core();
	StringName::setup();
	PoolAllocationTable::create();
	CoreNameTable::create();
	SceneStringNames::create();
	ClassDB::class_exists("Object");
	// Class records come with the first object of each class: made here, they are kept
	// for the run and not counted against an input.
	HTTPClient::register_class_entry();
	StreamPeerTCP::register_class_entry();
	ScriptedStream::register_class_entry();
	CompletionCounter::register_class_entry();
	// The node's connections go to the fake network only; with no resolver installed a
	// host name fails to resolve rather than reach a name server.
	NetSocket::set_create_func(&FakeSocket::make);
	FUZZ_CHECK(IP::get_singleton() == nullptr);
	node_env.settings = new_object<ProjectSettings>();
	node_env.queue = new_object<MessageQueue>();
	node_env.tree = new_object<SceneTree>();
	node_env.tree->post_initialize();
	node_env.tree->init();
	atexit(release_engine);
	// One run made here keeps the class records of the node and its timer for the run.
	const uint8_t warm[] = { 0x80, 0x00 };
	run_request_node(warm, sizeof(warm), false);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size == 0) {
		return 0;
	}
	if (p_data[0] & 0x80) {
		run_request_node(p_data, p_size, true);
		return 0;
	}
	const uint64_t blocks_before = Memory::get_live_blocks();
	{
		const uint8_t flags = p_data[0];
		Ref<HTTPClient> client;
		client.create_new();
		Ref<ScriptedStream> stream;
		stream.create_new();
		stream->script.feed(std::string(reinterpret_cast<const char *>(p_data + 1), p_size - 1));
		stream->script.eof = true;
		stream->script.chunk = 1 + (flags & 7) * 37;
		client->set_connection(stream);
		client->set_blocking_mode(flags & 8);
		client->set_read_chunk_size((flags & 16) ? 256 : 65536);
		const HTTPClient::Method method = (flags & 32) ? HTTPClient::METHOD_HEAD : HTTPClient::METHOD_GET;

		size_t body_bytes = 0;
		for (int request = 0; request < 64 && client->get_status() == HTTPClient::STATUS_CONNECTED; request++) {
			FUZZ_CHECK(client->request(method, "/", Vector<String>()) == OK);
			// Every poll and every body read consumes bytes or ends the response, and the
			// stream ends: the loops are bounded by the input.
			for (size_t i = 0; i <= p_size + 2 && client->get_status() == HTTPClient::STATUS_REQUESTING; i++) {
				client->poll();
			}
			FUZZ_CHECK(client->get_status() != HTTPClient::STATUS_REQUESTING);
			client->get_response_headers_as_dictionary();
			for (size_t i = 0; i <= p_size + 2 && client->get_status() == HTTPClient::STATUS_BODY; i++) {
				body_bytes += size_t(client->read_response_body_chunk().size());
			}
			FUZZ_CHECK(client->get_status() != HTTPClient::STATUS_BODY);
		}
		FUZZ_CHECK(body_bytes <= p_size);
	}
	FUZZ_CHECK(Memory::get_live_blocks() == blocks_before);
	return 0;
}
