#ifndef ZARVO_AUDIO_DATA_BLOCK_H
#define ZARVO_AUDIO_DATA_BLOCK_H

#include <cstddef>
#include <cstdint>

#include "core/safe_refcount.h"

// Encoded sound held in one block of the audio server's allocator, shared by a stream and
// every playback that decodes it. Handles count the block: a stream that takes new data
// drops only its own hold, and the block goes back to the server when the last playback
// still reading it is released, never under a decoder's feet.
class AudioDataBlock {
	struct Shared {
		SafeRefCount refs;
		uint8_t *data = nullptr;
		uint32_t size = 0;
	};
	Shared *shared = nullptr;

	void release();

public:
	// A new block holding a copy of p_size bytes; an empty handle when the server cannot
	// allocate it (which it reports).
	static AudioDataBlock copy_of(const uint8_t *p_data, uint32_t p_size);

	const uint8_t *ptr() const { return shared ? shared->data : nullptr; }
	uint32_t size() const { return shared ? shared->size : 0; }
	bool is_null() const { return shared == nullptr; }
	bool operator==(std::nullptr_t) const { return shared == nullptr; }
	// Holders of this block, for tests.
	uint32_t holders() const { return shared ? shared->refs.get() : 0; }
	// Drops this handle's hold.
	void unref() { release(); }

	AudioDataBlock() {}
	AudioDataBlock(const AudioDataBlock &p_other);
	AudioDataBlock &operator=(const AudioDataBlock &p_other);
	~AudioDataBlock() { release(); }
};

#endif // ZARVO_AUDIO_DATA_BLOCK_H
