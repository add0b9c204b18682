// Arbitrary bytes as everything a server says to the HTTP client, through an in-memory
// stream. The first byte chooses the method (GET or HEAD), blocking mode, how many
// bytes each read may deliver and the body read size; the rest is the server's side of
// the connection, which ends after it. The client sends requests while the connection
// stays usable and reads every response: any input must give responses or a clear
// error state, never a crash, a hang, more body bytes than were sent, or a leak.

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/io/http_client.h"
#include "core/os/memory.h"
#include "core/pool_vector.h"
#include "core/print_string.h"
#include "core/string_name.h"
#include "platform/headless/os_server.h"
#include "tests/core/io/http_test_support.h"
#include "tests/fuzz/fuzz_check.h"

static OS_Server *fuzz_os = nullptr;

static void release_engine() {
	ClassDB::cleanup();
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
	ClassDB::class_exists("Object");
	// Class records come with the first object of each class: made here, they are kept
	// for the run and not counted against an input.
	HTTPClient::register_class_entry();
	StreamPeerTCP::register_class_entry();
	ScriptedStream::register_class_entry();
	atexit(release_engine);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size == 0) {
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
