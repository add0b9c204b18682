#ifndef ZARVO_VIDEO_STREAM_H
#define ZARVO_VIDEO_STREAM_H

// A video that can be watched, and one playing instance of it. The video player node owns
// the playback, advances it by the elapsed time each frame, shows its texture and takes
// the decoded audio through a mix callback.

#include "core/os/file_access.h"
#include "core/os/memory.h"
#include "core/resource.h"
#include "scene/resources/texture.h"

// Takes p_frames interleaved frames of 32-bit floats (one per channel) and returns how
// many it accepted; fewer than offered means its buffer is full.
typedef int (*AudioMixCallback)(void *p_udata, const float *p_data, int p_frames);

class VideoStreamPlayback : public Resource {
	ZARVO_CLASS(VideoStreamPlayback, Resource);

public:
	virtual void stop() = 0;
	virtual void play() = 0;
	virtual bool is_playing() const = 0;
	virtual void set_paused(bool p_paused) = 0;
	virtual bool is_paused() const = 0;
	virtual void set_loop(bool p_enable) = 0;
	virtual bool has_loop() const = 0;
	virtual float get_length() const = 0;
	virtual float get_playback_position() const = 0;
	virtual void seek(float p_time) = 0;
	virtual void set_audio_track(int p_idx) = 0;
	virtual Ref<Texture> get_texture() const = 0;
	virtual void update(float p_delta) = 0;
	virtual void set_mix_callback(AudioMixCallback p_callback, void *p_userdata) = 0;
	virtual int get_channels() const = 0;
	virtual int get_mix_rate() const = 0;
};

class VideoStream : public Resource {
	ZARVO_CLASS(VideoStream, Resource);

public:
	virtual void set_audio_track(int p_track) = 0;
	virtual Ref<VideoStreamPlayback> instance_playback() = 0;
};

// A stream of kind S naming p_path, which must open for reading; the file is read only
// when a playback starts. For the video loaders.
template <class S>
Ref<Resource> load_video_stream_file(const String &p_path, Error *r_error) {
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ);
	if (!f) {
		if (r_error) {
			*r_error = ERR_CANT_OPEN;
		}
		return Ref<Resource>();
	}
	f->close();
	free_object(f);
	Ref<S> stream;
	stream.create_new();
	stream->set_file(p_path);
	if (r_error) {
		*r_error = OK;
	}
	return stream;
}

// What the playbacks that cannot seek warn, once per process each.
#define VIDEO_STREAM_SEEK_UNSUPPORTED \
	"Seeking in Theora and WebM videos is not implemented yet (it's only supported for ZVNative-provided video streams)."

#endif // ZARVO_VIDEO_STREAM_H
