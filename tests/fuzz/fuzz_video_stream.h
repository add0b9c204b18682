#ifndef ZARVO_FUZZ_VIDEO_STREAM_H
#define ZARVO_FUZZ_VIDEO_STREAM_H

// The video stream fuzz targets: the input bytes become a scratch file, a playback is
// made on it and played through 100 updates with a mix callback that takes a varying
// share of what it is offered. Every update returns, the playback ends within a bounded
// number of further updates, and nothing is left allocated.

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/os/dir_access.h"
#include "core/os/file_access.h"
#include "drivers/unix/dir_access_unix.h"
#include "drivers/unix/file_access_unix.h"
#include "scene/resources/texture.h"
#include "scene/resources/video_stream.h"
#include "tests/fuzz/fuzz_audio_server.h"
#include "tests/fuzz/fuzz_check.h"

namespace fuzz_video {

inline std::string &scratch_path() {
	static std::string path;
	return path;
}

inline void remove_scratch() {
	remove(scratch_path().c_str());
}

inline void setup(void (*p_register)(), const char *p_extension) {
	fuzz_audio_setup(p_register);
	FileAccess::make_default<FileAccessUnix>(FileAccess::ACCESS_FILESYSTEM);
	DirAccess::make_default<DirAccessUnix>(DirAccess::ACCESS_FILESYSTEM);
	ClassDB::register_virtual_class<Texture>();
	ClassDB::register_class<ImageTexture>();
	ClassDB::register_virtual_class<VideoStream>();
	ClassDB::register_virtual_class<VideoStreamPlayback>();
	scratch_path() = "/tmp/zarvo_fuzz_video_" + std::to_string(getpid()) + "." + p_extension;
	atexit(remove_scratch);
}

struct Sink {
	int channels = 0;
	unsigned state = 1;
	std::vector<float> last;
	static int take(void *p_self, const float *p_data, int p_frames) {
		Sink *self = static_cast<Sink *>(p_self);
		FUZZ_CHECK(p_frames > 0);
		// Every offered sample must be readable.
		self->last.assign(p_data, p_data + size_t(p_frames) * size_t(self->channels));
		self->state = self->state * 1103515245u + 12345u;
		const int share = int(self->state >> 16) % 3;
		return share == 0 ? 0 : (share == 1 ? p_frames / 2 : p_frames);
	}
};

// Writes the bytes to the scratch file and plays a playback of p_stream on it.
inline void run(const Ref<VideoStream> &p_stream, const uint8_t *p_data, size_t p_size) {
	FILE *f = fopen(scratch_path().c_str(), "wb");
	FUZZ_CHECK(f != nullptr);
	fwrite(p_data, 1, p_size, f);
	fclose(f);
	Ref<VideoStreamPlayback> playback = p_stream->instance_playback();
	if (playback.is_null()) {
		return;
	}
	Sink sink;
	sink.channels = playback->get_channels();
	FUZZ_CHECK(sink.channels >= 0 && sink.channels <= 255);
	if (sink.channels > 0) {
		playback->set_mix_callback(&Sink::take, &sink);
	}
	playback->play();
	for (int i = 0; i < 100 && playback->is_playing(); i++) {
		playback->update(i % 7 == 3 ? 0.5f : 0.02f);
	}
	// A file ends: with a clock past any time a file can give, every update takes at
	// least one more frame from it.
	for (int i = 0; i < 1000000 && playback->is_playing(); i++) {
		playback->update(1e30f);
	}
	FUZZ_CHECK(!playback->is_playing());
	(void)playback->get_texture();
}

} // namespace fuzz_video

#endif // ZARVO_FUZZ_VIDEO_STREAM_H
