#ifndef ZARVO_VIDEO_STREAM_ZVNATIVE_H
#define ZARVO_VIDEO_STREAM_ZVNATIVE_H

// Video formats native libraries add: decoders registered by lower-case file extension
// (the last registration of an extension wins), video streams that name such a file, and
// playbacks that drive a decoder: its frames into an RGBA8 texture, its audio in blocks of
// 1024 frames to the player's mix callback, both kept in step with the playback clock.

#include "core/io/resource_loader.h"
#include "core/map.h"
#include "modules/zvnative/zarvo_native_api.h"
#include "scene/resources/texture.h"
#include "scene/resources/video_stream.h"

class FileAccess;

class VideoDecoderRegistry {
public:
	struct Entry {
		const zarvo_videodecoder_interface *record = nullptr;
		String name;
		Vector<String> extensions;
	};

	static void register_decoder(const zarvo_videodecoder_interface *p_record);
	// The decoder for a lower-cased extension, or null.
	static const zarvo_videodecoder_interface *find(const String &p_extension);
	static void get_extensions(List<String> *r_extensions);
	static bool has_extension(const String &p_extension);
	static int get_decoder_count();
};

class VideoStreamPlaybackZVNative : public VideoStreamPlayback {
	ZARVO_CLASS(VideoStreamPlaybackZVNative, VideoStreamPlayback);

public:
	static constexpr int AUDIO_BLOCK_FRAMES = 1024;
	static constexpr int MAX_FRAME_SIDE = 16384;

private:
	const zarvo_videodecoder_interface *decoder = nullptr;
	void *decoder_data = nullptr;
	FileAccess *file = nullptr;
	Ref<ImageTexture> texture;
	Vector2 frame_size;
	bool playing = false;
	bool paused = false;
	float elapsed = 0.0f;
	bool refresh_after_seek = false;
	int channel_count = -1;
	int mix_rate = 0;
	float *audio_buffer = nullptr;
	int audio_read_frame = -1;
	int audio_pending_frames = 0;
	AudioMixCallback mix_callback = nullptr;
	void *mix_userdata = nullptr;

	void cleanup();
	void fetch_frame();
	// The frames the callback took of p_count offered from p_first, held to 0 to p_count.
	int offer_audio(int p_first, int p_count);
	void mix_audio();

protected:
	static void register_methods() {}

public:
	// Binds the decoder (the old one's data is destroyed first) and opens the file for
	// it; false when the decoder cannot play it.
	bool open(const zarvo_videodecoder_interface *p_decoder, const String &p_file, int p_audio_track);

	void stop() override;
	void play() override;
	bool is_playing() const override { return playing; }
	void set_paused(bool p_paused) override { paused = p_paused; }
	bool is_paused() const override { return paused; }
	void set_loop(bool p_enable) override { (void)p_enable; }
	bool has_loop() const override { return false; }
	float get_length() const override;
	float get_playback_position() const override;
	void seek(float p_time) override;
	void set_audio_track(int p_idx) override;
	Ref<Texture> get_texture() const override;
	void update(float p_delta) override;
	void set_mix_callback(AudioMixCallback p_callback, void *p_userdata) override;
	int get_channels() const override;
	int get_mix_rate() const override;

	VideoStreamPlaybackZVNative();
	~VideoStreamPlaybackZVNative() override;
};

class VideoStreamZVNative : public VideoStream {
	ZARVO_CLASS(VideoStreamZVNative, VideoStream);
	String file;
	int audio_track = 0;

protected:
	static void register_methods();

public:
	void set_file(const String &p_file) { file = p_file; }
	String get_file() const { return file; }
	void set_audio_track(int p_track) override { audio_track = p_track; }
	Ref<VideoStreamPlayback> instance_playback() override;
};

class ResourceFormatLoaderVideoStreamZVNative : public ResourceFormatLoader {
	ZARVO_CLASS(ResourceFormatLoaderVideoStreamZVNative, ResourceFormatLoader);

public:
	Ref<Resource> load(const String &p_path, const String &p_original_path = String(), Error *r_error = nullptr) override;
	void get_recognized_extensions(List<String> *p_extensions) const override;
	bool handles_type(const String &p_type) const override;
	String get_resource_type(const String &p_path) const override;
};

namespace zvn_rows {
zarvo_int zarvo_videodecoder_file_read(void *p_file, uint8_t *p_buffer, int p_size);
int64_t zarvo_videodecoder_file_seek(void *p_file, int64_t p_offset, int p_whence);
void zarvo_videodecoder_register_decoder(const zarvo_videodecoder_interface *p_decoder);
} // namespace zvn_rows

#endif // ZARVO_VIDEO_STREAM_ZVNATIVE_H
