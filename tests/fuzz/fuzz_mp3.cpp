// Bytes through the MP3 decoder, the buffer reader and a stream's playback. The decoder
// walks them frame after frame as a reader feeds it, once measuring (no PCM) and once
// decoding through the library, and the synchronisation search runs at every offset it
// stops at; every call must say how far to go, never past the bytes, and the walk must
// end. The reader scans them, seeks (to the start, into them and past them) and hands
// out samples, never more than asked for or than its gapless total. The stream loads
// them or reports, and its playback mixes, seeks and loops; nothing is left allocated.
// The last byte chooses the seek targets and the loop.

#include <cmath>
#include <cstring>
#include <vector>

#include "core/pool_vector.h"
#include "modules/minimp3/audio_stream_mp3.h"
#include "support/minimp3/mp3_decoder.h"
#include "support/minimp3/mp3_reader.h"
#include "tests/fuzz/fuzz_audio_server.h"
#include "tests/fuzz/fuzz_check.h"

static void register_mp3_classes() {
	ClassDB::register_class<AudioStreamMP3>();
	ClassDB::register_virtual_class<AudioStreamPlaybackMP3>();
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	fuzz_audio_setup(register_mp3_classes);
	return 0;
}

static void walk_decoder(const std::vector<uint8_t> &p_bytes) {
	const int size = int(p_bytes.size());
	static float pcm[MP3_MAX_FRAME_SAMPLES];
	for (int pass = 0; pass < 2; pass++) {
		Mp3Decoder decoder;
		memset(&decoder, 0, sizeof(decoder));
		if (pass) {
			FUZZ_CHECK(open_mp3_decoder_handle(&decoder));
		}
		int at = 0;
		int calls = 0;
		while (at < size) {
			Mp3FrameInfo info;
			const int samples = decode_mp3_frame(&decoder, p_bytes.data() + at, size - at, pass ? pcm : nullptr, &info);
			FUZZ_CHECK(info.consumed_bytes >= 0 && info.consumed_bytes <= size - at);
			FUZZ_CHECK(samples == 0 || samples == 384 || samples == 576 || samples == 1152);
			FUZZ_CHECK(info.skipped_bytes <= info.consumed_bytes);
			if (samples || info.layer) {
				FUZZ_CHECK(info.sample_rate >= 8000 && info.sample_rate <= 48000);
				FUZZ_CHECK(info.channel_count == 1 || info.channel_count == 2);
			}
			if (pass && samples) {
				// Only Layer III decodes, to its frame's size.
				FUZZ_CHECK(info.layer == 3 && samples != 384);
			}
			if (info.consumed_bytes == 0) {
				break;
			}
			at += info.consumed_bytes;
			FUZZ_CHECK(++calls <= size);

			int length = -1;
			int32_t free_length = decoder.free_format_length;
			const int found = find_mp3_frame(p_bytes.data() + at, size - at, &free_length, &length);
			FUZZ_CHECK(found >= 0 && found <= size - at);
			FUZZ_CHECK(length == 0 || found + length <= size - at);
			FUZZ_CHECK(length != 0 || found == size - at);
		}
		close_mp3_decoder_handle(&decoder);
	}
}

// Reads until the reader gives nothing, a playback's few samples at a time; true when it
// ended before p_limit samples.
static bool drain(Mp3StreamReader *p_reader, uint64_t p_limit) {
	const int wanted = p_reader->first_frame.channel_count > 0 ? p_reader->first_frame.channel_count : 1;
	uint64_t total = 0;
	while (total < p_limit) {
		const float *samples = nullptr;
		const int got = read_mp3_samples(p_reader, wanted, &samples);
		FUZZ_CHECK(got >= 0 && got <= wanted);
		if (got == 0) {
			return true;
		}
		FUZZ_CHECK(samples >= p_reader->decoded && samples + got <= p_reader->decoded + MP3_MAX_FRAME_SAMPLES);
		FUZZ_CHECK(p_reader->exact_total == 0 || p_reader->sample_cursor <= p_reader->exact_total);
		total += uint64_t(got);
	}
	return false;
}

static void walk_reader(const std::vector<uint8_t> &p_bytes, uint8_t p_flags) {
	Mp3StreamReader *reader = new Mp3StreamReader();
	// No bytes at all come as a null pointer, which the reader refuses.
	const int opened = open_mp3_reader(reader, p_bytes.data(), p_bytes.size());
	FUZZ_CHECK(opened == 0 || opened == MP3_READER_SCAN_ENDED || opened == MP3_READER_OUT_OF_MEMORY ||
			(opened == MP3_READER_BAD_PARAMETER && p_bytes.empty()));
	if (opened == 0 || opened == MP3_READER_SCAN_ENDED) {
		FUZZ_CHECK(reader->audio_start <= p_bytes.size() && reader->audio_end <= p_bytes.size());
		// Every frame holds at most 2304 samples: a walk that goes on longer has not ended.
		const uint64_t limit = (uint64_t(p_bytes.size()) + 1) * 2304;
		const uint64_t total = reader->total_samples;
		const uint64_t targets[] = { 0, total * (p_flags >> 4) / 16, total + 1 + (p_flags & 15), 1 };
		for (uint64_t target : targets) {
			const int sought = seek_mp3_reader(reader, target);
			FUZZ_CHECK(sought == 0 || sought == MP3_READER_OUT_OF_MEMORY);
			for (uint64_t i = 0; i < reader->index_count; i++) {
				FUZZ_CHECK(reader->index[i].byte_offset < p_bytes.size());
				FUZZ_CHECK(i == 0 || reader->index[i].sample_position >= reader->index[i - 1].sample_position);
			}
			FUZZ_CHECK(drain(reader, limit));
		}
	}
	release_mp3_reader(reader);
	delete reader;
}

static void play_stream(const std::vector<uint8_t> &p_bytes, uint8_t p_flags) {
	PoolByteArray bytes;
	bytes.resize(int(p_bytes.size()));
	if (!p_bytes.empty()) {
		PoolByteArray::Write w = bytes.write();
		memcpy(w.ptr(), p_bytes.data(), p_bytes.size());
	}
	Ref<AudioStreamMP3> stream;
	stream.create_new();
	stream->set_loop(p_flags & 1);
	stream->set_loop_offset(float(p_flags >> 4) / 8.0f);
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
				playback->seek(stream->get_length() * float(p_flags >> 4) / 16.0f);
			}
			if (round == 4 && (p_flags & 2)) {
				// New data while the playback decodes the old.
				stream->set_data(bytes);
			}
		}
		FUZZ_CHECK(playback->get_playback_position() >= 0.0f);
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size > (1 << 20)) {
		return 0;
	}
	// A copy of exactly the input, so that a read past it is a read past the heap block.
	const std::vector<uint8_t> bytes(p_data, p_data + p_size);
	const uint8_t flags = p_size ? p_data[p_size - 1] : 0;
	walk_decoder(bytes);
	walk_reader(bytes, flags);
	const uint64_t blocks_before = Memory::get_live_blocks();
	play_stream(bytes, flags);
	FUZZ_CHECK(Memory::get_live_blocks() == blocks_before);
	return 0;
}
