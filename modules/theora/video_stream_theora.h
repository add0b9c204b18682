#ifndef ZARVO_VIDEO_STREAM_THEORA_H
#define ZARVO_VIDEO_STREAM_THEORA_H

// Ogg Theora video files ("ogv"), with optional Vorbis audio. The resource only names the
// file; each playback opens it, reads the headers of the first Theora stream and of the
// chosen Vorbis stream, and then decodes both against one clock as the player advances
// it: audio up to the end of the next frame goes to the mix callback first, then the
// first frame that is not late is converted into the texture.

#include <ogg/ogg.h>
#include <theora/theoradec.h>
#include <vorbis/codec.h>

#include "core/io/resource_loader.h"
#include "core/pool_vector.h"
#include "scene/resources/video_stream.h"

class FileAccess;

class VideoStreamPlaybackTheora : public VideoStreamPlayback {
	ZARVO_CLASS(VideoStreamPlaybackTheora, VideoStreamPlayback);

	PoolVector<uint8_t> frame_data;
	FileAccess *file = nullptr;
	String file_path;
	int audio_frames_written = 0;
	int frame_width = 0;
	int frame_height = 0;
	bool theora_eos = false;
	bool vorbis_eos = false;

	ogg_sync_state sync_state;
	ogg_page page;
	ogg_stream_state vorbis_stream;
	ogg_stream_state theora_stream;
	th_info theora_info;
	th_comment theora_comment;
	th_dec_ctx *decoder = nullptr;
	vorbis_info vorbis_info_block;
	vorbis_dsp_state vorbis_dsp;
	vorbis_block vorbis_work;
	vorbis_comment vorbis_comments;

	th_pixel_fmt pixel_format = TH_PF_420;
	double frame_time = 0.0;
	int theora_headers = 0;
	int vorbis_headers = 0;
	// The Vorbis info and comment records hold blocks from their init until cleared,
	// whatever headers were found.
	bool vorbis_records_live = false;
	bool playing = false;
	double playback_time = 0.0;
	double delay_compensation = 0.0;
	// Set once the last Theora packet is decoded while audio of the file is still to come:
	// the last picture stays and the rest of the audio is delivered before the end.
	bool video_ended = false;

	Ref<ImageTexture> texture;
	AudioMixCallback mix_callback = nullptr;
	void *mix_user_data = nullptr;
	bool paused = false;
	int audio_track = 0;

	int read_file_chunk();
	void route_page(ogg_page *p_page);
	int route_buffered_pages();
	// Reads a chunk and routes the pages now complete; false when neither came.
	bool read_and_route();
	void fail_headers(const char *p_message);
	double clock() const;
	// Hands the synthesised samples to the callback in chunks; false when it took fewer
	// than offered.
	bool offer_pending_audio();
	bool vorbis_has_pending_audio();
	void deliver_remaining_audio();
	void publish_frame();

public:
	void set_file(const String &p_file);
	void release_stream();
	bool has_file() const { return file != nullptr; }
	int get_frame_width() const { return frame_width; }
	int get_frame_height() const { return frame_height; }

	void stop() override;
	void play() override;
	bool is_playing() const override { return playing; }
	void set_paused(bool p_paused) override { paused = p_paused; }
	bool is_paused() const override { return paused; }
	void set_loop(bool) override {}
	bool has_loop() const override { return false; }
	float get_length() const override { return 0.0f; }
	float get_playback_position() const override { return float(clock()); }
	void seek(float p_time) override;
	void set_audio_track(int p_idx) override { audio_track = p_idx; }
	Ref<Texture> get_texture() const override { return texture; }
	void update(float p_delta) override;
	void set_mix_callback(AudioMixCallback p_callback, void *p_userdata) override;
	int get_channels() const override;
	int get_mix_rate() const override;

	virtual String stream_label() const { return String(); }
	virtual int loops_done() const { return 0; }

	VideoStreamPlaybackTheora();
	~VideoStreamPlaybackTheora() override;
};

class VideoStreamTheora : public VideoStream {
	ZARVO_CLASS(VideoStreamTheora, VideoStream);

	String file;
	int audio_track = 0;

protected:
	static void register_methods();

public:
	void set_audio_track(int p_track) override { audio_track = p_track; }
	Ref<VideoStreamPlayback> instance_playback() override;

	void set_file(const String &p_file) { file = p_file; }
	String get_file() const { return file; }
};

class ResourceFormatLoaderTheora : public ResourceFormatLoader {
public:
	Ref<Resource> load(const String &p_path, const String &p_original_path = String(), Error *r_error = nullptr) override;
	void get_recognized_extensions(List<String> *p_extensions) const override;
	bool handles_type(const String &p_type) const override;
	String get_resource_type(const String &p_path) const override;
};

void register_theora_types();
void unregister_theora_types();

#endif // ZARVO_VIDEO_STREAM_THEORA_H
