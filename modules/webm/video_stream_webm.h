#ifndef ZARVO_VIDEO_STREAM_WEBM_H
#define ZARVO_VIDEO_STREAM_WEBM_H

// WebM videos ("webm"): VP8 or VP9 pictures with optional Vorbis or Opus audio. The
// resource only names the file; each playback opens it, keeps its own clock, reads ahead
// only as far as the clock needs, decodes every picture in file order but converts only
// the first one that is not late, and pushes its audio straight to the mix callback,
// offering what was refused again first at the next update. It cannot seek; it rewinds
// by opening the file again.

#include "core/io/resource_loader.h"
#include "core/pool_vector.h"
#include "scene/resources/video_stream.h"

class WebmContainerReader;
class VpxVideoDecoder;
class WebmAudioDecoder;
struct WebmPacket;

class VideoStreamPlaybackWebm : public VideoStreamPlayback {
	ZARVO_CLASS(VideoStreamPlaybackWebm, VideoStreamPlayback);

	String file_path;
	int audio_track = 0;
	WebmContainerReader *container = nullptr;
	VpxVideoDecoder *video_decoder = nullptr;
	WebmAudioDecoder *audio_decoder = nullptr;
	WebmPacket **video_queue = nullptr;
	WebmPacket *audio_packet = nullptr;
	int queued_count = 0;
	int queue_capacity = 0;
	int decoded_frames = 0;
	int pending_offset = -1;
	AudioMixCallback mix_callback = nullptr;
	void *mix_user_data = nullptr;
	bool playing = false;
	bool paused = false;
	double delay_compensation = 0.0;
	double playback_time = 0.0;
	double shown_time = 0.0;
	PoolVector<uint8_t> rgba_buffer;
	Ref<ImageTexture> texture;
	float *pcm_buffer = nullptr;

	void release_decoding_state();
	// Offers the decoded frames from p_from on; false when the callback took fewer.
	bool offer_audio(int p_from);
	bool publish_picture();

public:
	bool open_file(const String &p_file);

	void stop() override;
	void play() override;
	bool is_playing() const override { return playing; }
	void set_paused(bool p_paused) override { paused = p_paused; }
	bool is_paused() const override { return paused; }
	void set_loop(bool) override {}
	bool has_loop() const override { return false; }
	float get_length() const override;
	float get_playback_position() const override { return float(shown_time); }
	void seek(float p_time) override;
	void set_audio_track(int p_idx) override { audio_track = p_idx; }
	Ref<Texture> get_texture() const override { return texture; }
	void update(float p_delta) override;
	void set_mix_callback(AudioMixCallback p_callback, void *p_userdata) override;
	int get_channels() const override;
	int get_mix_rate() const override;

	VideoStreamPlaybackWebm();
	~VideoStreamPlaybackWebm() override;
};

class VideoStreamWebm : public VideoStream {
	ZARVO_CLASS(VideoStreamWebm, VideoStream);

	String file;
	int audio_track = 0;

protected:
	static void register_methods();

public:
	void set_audio_track(int p_track) override { audio_track = p_track; }
	Ref<VideoStreamPlayback> instance_playback() override;
	virtual void set_file(const String &p_file) { file = p_file; }
	String get_file() const { return file; }
};

class ResourceFormatLoaderWebm : public ResourceFormatLoader {
public:
	Ref<Resource> load(const String &p_path, const String &p_original_path = String(), Error *r_error = nullptr) override;
	void get_recognized_extensions(List<String> *p_extensions) const override;
	bool handles_type(const String &p_type) const override;
	String get_resource_type(const String &p_path) const override;
};

void register_webm_types();
void unregister_webm_types();

#endif // ZARVO_VIDEO_STREAM_WEBM_H
