/*
 * Manages the counted handles to a block of audio memory: copy_of makes block and count together,
 * copies add a hold, and the last release frees both.
 */
#include "servers/audio/audio_data_block.h"

#include <new>

#include "core/error_macros.h"
#include "core/os/memory.h"
#include "servers/audio_server.h"

AudioDataBlock AudioDataBlock::copy_of(const uint8_t *p_data, uint32_t p_size) {
	AudioDataBlock block;
	AudioServer *server = AudioServer::get_singleton();
	ERR_FAIL_NULL_V(server, block);
	uint8_t *data = static_cast<uint8_t *>(server->audio_data_alloc(p_size, p_data));
	if (!data) {
		return block;
	}
	Shared *shared = new (std::nothrow) Shared;
	if (!shared) {
		// The bytes have no owner yet, so they go back here or would leak.
		server->audio_data_free(data);
		ERR_FAIL_V_MSG(block, "Out of memory for the data block's count.");
	}
	shared->refs.init();
	shared->data = data;
	shared->size = p_size;
	block.shared = shared;
	return block;
}

void AudioDataBlock::release() {
	if (!shared) {
		return;
	}
	if (shared->refs.unref()) {
		AudioServer *server = AudioServer::get_singleton();
		if (server) {
			server->audio_data_free(shared->data);
		} else {
			// The server and its records are gone already; the memory is still ours.
			Memory::free_static(shared->data);
		}
		delete shared;
	}
	shared = nullptr;
}

AudioDataBlock::AudioDataBlock(const AudioDataBlock &p_other) {
	// If no hold can be taken, the new handle stays empty.
	if (p_other.shared && p_other.shared->refs.ref()) {
		shared = p_other.shared;
	}
}

AudioDataBlock &AudioDataBlock::operator=(const AudioDataBlock &p_other) {
	// Self-assignment has to stop here, because release would null the very pointer that is read
	// next.
	if (this == &p_other || shared == p_other.shared) {
		return *this;
	}
	release();
	if (p_other.shared && p_other.shared->refs.ref()) {
		shared = p_other.shared;
	}
	return *this;
}
