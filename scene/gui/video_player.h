#ifndef ZARVO_VIDEO_PLAYER_H
#define ZARVO_VIDEO_PLAYER_H

// A control that plays a video stream: it advances the stream's playback by the real
// elapsed time once per frame, shows the playback's picture in its rectangle and carries
// the decoded audio to a bus through a ring that the mixing thread resamples.

#include <vector>

#include "scene/gui/control.h"
#include "scene/resources/video_stream.h"
#include "servers/audio/audio_rb_resampler.h"
#include "servers/audio/audio_shared.h"

class VideoPlayer : public Control {
	ZARVO_CLASS(VideoPlayer, Control);

	Ref<VideoStreamPlayback> playback;
	Ref<VideoStream> stream;
	Ref<ImageTexture> texture;
	AudioRBResampler resampler;
	std::vector<AudioFrame> mix_buffer;
	int resampler_wait = 0;
	int resampler_wait_limit = 2;
	bool paused = false;
	bool autoplay = false;
	// Read by the mixing thread (servers/audio/audio_shared.h). It never asks the playback
	// itself, which the main thread plays, pauses, stops and advances: whether the
	// playback sounds is copied here after each of those.
	AudioShared<float> volume = 1.0f;
	AudioShared<bool> sounding = false;
	AudioShared<int> bus_index = 0;
	double last_update_time = 0.0;
	bool expand = true;
	int buffering_msec = 500;
	int audio_track = 0;
	StringName bus;

	void _mix_audio();
	static void _mix_audios(void *p_self);
	void clear_resampler();
	void update_sounding();

protected:
	static void register_methods();
	void _notification(int p_what);
	void validate_property(PropertyInfo &p_property) const override;

public:
	// Takes as many of the offered frames as the ring has room for.
	static int _audio_mix_callback(void *p_udata, const float *p_data, int p_frames);

	Size2 get_minimum_size() const override;

	void set_stream(const Ref<VideoStream> &p_stream);
	Ref<VideoStream> get_stream() const { return stream; }
	void play();
	void stop();
	bool is_playing() const;
	void set_paused(bool p_paused);
	bool is_paused() const { return paused; }
	void set_volume(float p_volume) { volume = p_volume; }
	float get_volume() const { return volume; }
	void set_volume_db(float p_db);
	float get_volume_db() const;
	void set_audio_track(int p_track) { audio_track = p_track; }
	int get_audio_track() const { return audio_track; }
	String get_stream_name() const;
	void set_stream_position(float p_position);
	float get_stream_position() const;
	void set_autoplay(bool p_enable) { autoplay = p_enable; }
	bool has_autoplay() const { return autoplay; }
	void set_expand(bool p_expand);
	bool has_expand() const { return expand; }
	void set_buffering_msec(int p_msec) { buffering_msec = p_msec; }
	int get_buffering_msec() const { return buffering_msec; }
	void set_bus(const StringName &p_bus);
	StringName get_bus() const;
	Ref<Texture> get_video_texture() const;

	// The ring between the playback's audio and the mix step, for tests.
	const AudioRBResampler &get_resampler() const { return resampler; }
	int get_bus_index() const { return bus_index; }

	VideoPlayer();
	~VideoPlayer() override;
};

#endif // ZARVO_VIDEO_PLAYER_H
