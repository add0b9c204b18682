#ifndef ZARVO_FUZZ_WEBSOCKET_SETUP_H
#define ZARVO_FUZZ_WEBSOCKET_SETUP_H

// What the WebSocket fuzz targets share: the engine brought up with the crypto backend
// (the masking keys come from its generator) and the WebSocket classes, and a byte
// stream that reads the input and swallows what is written.

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/io/stream_peer.h"
#include "core/os/memory.h"
#include "core/pool_vector.h"
#include "core/print_string.h"
#include "core/string_name.h"
#include "modules/mbedtls/register_types.h"
#include "modules/websocket/register_types.h"
#include "platform/headless/os_server.h"

namespace fuzz_websocket {

inline OS_Server *&fuzz_os() {
	static OS_Server *os = nullptr;
	return os;
}

inline void release_engine() {
	unregister_mbedtls_types();
	ClassDB::cleanup();
	CoreNameTable::release();
	StringName::cleanup();
	PoolAllocationTable::cleanup();
	fuzz_os()->finalize_core();
	free_object(fuzz_os());
}

inline void setup_engine() {
	print_errors_flag = false;
	fuzz_os() = new_object<OS_Server>();
	fuzz_os()->initialize_core();
	StringName::setup();
	PoolAllocationTable::create();
	CoreNameTable::create();
	ClassDB::class_exists("Object");
	register_mbedtls_types();
	register_websocket_classes();
	atexit(release_engine);
}

// Hands out the input in reads of at most p_chunk bytes, then reports the end of the
// stream (or, when p_stall, nothing more without an error).
class FuzzInputStream : public StreamPeer {
	const uint8_t *data = nullptr;
	size_t size = 0;
	size_t pos = 0;
	int chunk = 1;
	bool stall = false;

public:
	size_t written = 0;

	void set_input(const uint8_t *p_data, size_t p_size, int p_chunk, bool p_stall) {
		data = p_data;
		size = p_size;
		pos = 0;
		chunk = std::max(1, p_chunk);
		stall = p_stall;
	}
	bool exhausted() const { return pos >= size; }

	Error put_data(const uint8_t *, int p_bytes) override {
		written += size_t(p_bytes);
		return OK;
	}
	Error put_partial_data(const uint8_t *, int p_bytes, int &r_sent) override {
		written += size_t(p_bytes);
		r_sent = p_bytes;
		return OK;
	}
	Error get_data(uint8_t *p_buffer, int p_bytes) override {
		int got = 0;
		return get_partial_data(p_buffer, p_bytes, got) == OK && got == p_bytes ? OK : ERR_FILE_EOF;
	}
	Error get_partial_data(uint8_t *p_buffer, int p_bytes, int &r_received) override {
		r_received = 0;
		if (pos >= size) {
			return stall ? OK : ERR_FILE_EOF;
		}
		const size_t take = std::min(size - pos, size_t(std::min(p_bytes, chunk)));
		memcpy(p_buffer, data + pos, take);
		pos += take;
		r_received = int(take);
		return OK;
	}
	int get_available_bytes() const override { return int(size - pos); }
};

} // namespace fuzz_websocket

#endif // ZARVO_FUZZ_WEBSOCKET_SETUP_H
