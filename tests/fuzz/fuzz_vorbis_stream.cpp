// Bytes as an Ogg Vorbis stream's data (after a byte of flags and a float loop offset),
// then a playback started, mixed, seeked and looped. The stream loads or reports; every
// mix returns; nothing is left allocated.

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/pool_vector.h"
#include "modules/stb_vorbis/audio_stream_ogg_vorbis.h"
#include "tests/fuzz/fuzz_audio_server.h"
#include "tests/fuzz/fuzz_check.h"

static void register_vorbis_classes() {
	ClassDB::register_class<AudioStreamOGGVorbis>();
	ClassDB::register_virtual_class<AudioStreamPlaybackOGGVorbis>();
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	fuzz_audio_setup(register_vorbis_classes);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size < 5 || p_size > (1 << 20)) {
		return 0;
	}
	const uint64_t blocks_before = Memory::get_live_blocks();
	{
		const uint8_t flags = p_data[0];
		float loop_offset;
		memcpy(&loop_offset, p_data + 1, sizeof(loop_offset));
		PoolByteArray bytes;
		bytes.resize(int(p_size - 5));
		if (p_size > 5) {
			PoolByteArray::Write w = bytes.write();
			memcpy(w.ptr(), p_data + 5, p_size - 5);
		}

		Ref<AudioStreamOGGVorbis> stream;
		stream.create_new();
		// A small budget keeps a hostile file from taking the whole heap.
		stream->set_decoder_memory_budget(4u << 20);
		stream->set_loop(flags & 1);
		stream->set_loop_offset(loop_offset);
		stream->set_data(bytes);
		const int stored = stream->get_data().size();
		FUZZ_CHECK(stored == 0 || stored == bytes.size());
		FUZZ_CHECK(std::isfinite(stream->get_length()) && stream->get_length() >= 0.0f);

		Ref<AudioStreamPlayback> playback = stream->instance_playback();
		FUZZ_CHECK(stored != 0 || playback.is_null());
		if (playback.is_valid()) {
			playback->start(0.0f);
			std::vector<AudioFrame> out(1024);
			for (int round = 0; round < 6; round++) {
				playback->mix(out.data(), 1.0f, round % 2 ? 1024 : 300);
				if (round == 2) {
					playback->seek(stream->get_length() * float(flags >> 4) / 16.0f);
				}
				if (round == 4 && (flags & 2)) {
					// New data while the playback decodes the old.
					stream->set_data(bytes);
				}
			}
			FUZZ_CHECK(playback->get_playback_position() >= 0.0f);
		}
	}
	FUZZ_CHECK(Memory::get_live_blocks() == blocks_before);
	return 0;
}
