// Bytes as an Ogg Theora file: opened, then played with a mix callback until it ends.

#include "modules/theora/video_stream_theora.h"
#include "tests/fuzz/fuzz_video_stream.h"

// Hands each input to the shared video harness with the stream held in an inner scope, so its
// reference is gone before live engine blocks are counted again.
static void register_theora_classes() {}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	fuzz_video::setup(register_theora_classes, "ogv");
	// Setup registers the VideoStream bases, so these derived classes have to follow it.
	ClassDB::register_class<VideoStreamTheora>();
	ClassDB::register_virtual_class<VideoStreamPlaybackTheora>();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size > (1 << 20)) {
		return 0;
	}
	const uint64_t blocks_before = Memory::get_live_blocks();
	{
		Ref<VideoStreamTheora> stream;
		stream.create_new();
		stream->set_file(String::utf8(fuzz_video::scratch_path().c_str()));
		// The file's first byte doubles as the track choice: 'O' (79) gives track 1.
		stream->set_audio_track(p_size > 0 ? p_data[0] % 3 : 0);
		fuzz_video::run(stream, p_data, p_size);
	}
	FUZZ_CHECK(Memory::get_live_blocks() == blocks_before);
	return 0;
}
