// Bytes through the MP3 frame decoder (synchronisation, and for Layer III the side
// information and the bit reservoir), frame after frame as a reader feeds it, once
// measuring (no PCM) and once decoding, and through the synchronisation search at every
// offset the decoder stops at. Every call must report how far to go, never past the
// bytes, and the walk must end.

#include <cstring>
#include <vector>

#include "support/minimp3/mp3_decoder.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size > (1 << 20)) {
		return 0;
	}
	// A copy of exactly the input, so that a read past it is a read past the heap block.
	const std::vector<uint8_t> bytes(p_data, p_data + p_size);
	const int size = int(bytes.size());
	static float pcm[MP3_MAX_FRAME_SAMPLES];
	for (int pass = 0; pass < 2; pass++) {
		Mp3Decoder decoder;
		memset(&decoder, 0, sizeof(decoder));
		int at = 0;
		int calls = 0;
		while (at < size) {
			Mp3FrameInfo info;
			const int samples = decode_mp3_frame(&decoder, bytes.data() + at, size - at, pass ? pcm : nullptr, &info);
			FUZZ_CHECK(info.consumed_bytes >= 0 && info.consumed_bytes <= size - at);
			FUZZ_CHECK(samples == 0 || samples == 384 || samples == 576 || samples == 1152);
			FUZZ_CHECK(info.skipped_bytes <= info.consumed_bytes);
			if (samples || info.layer) {
				FUZZ_CHECK(info.sample_rate >= 8000 && info.sample_rate <= 48000);
				FUZZ_CHECK(info.channel_count == 1 || info.channel_count == 2);
			}
			if (info.consumed_bytes == 0) {
				break;
			}
			at += info.consumed_bytes;
			FUZZ_CHECK(++calls <= size);

			int length = -1;
			int32_t free_length = decoder.free_format_length;
			const int found = find_mp3_frame(bytes.data() + at, size - at, &free_length, &length);
			FUZZ_CHECK(found >= 0 && found <= size - at);
			FUZZ_CHECK(length == 0 || found + length <= size - at);
			FUZZ_CHECK(length != 0 || found == size - at);
		}
	}
	return 0;
}
