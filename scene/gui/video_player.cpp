/*
 * Plays a video stream inside a control, with picture and sound on separate paths. set_stream()
 * makes the playback, and each internal process step advances it by the real time passed; drawing
 * shows its texture. The playback hands its samples to _audio_mix_callback(), which fills the
 * resampler's ring, and the audio server calls _mix_audio() to empty the ring into a bus. The
 * mixing side shares the stream, playback, mix buffer and ring with the control, so they are
 * replaced under the server's lock. Mixing is registered only while the node is in the tree, and
 * play() works only there.
 */
#include "scene/gui/video_player.h"

#include <cmath>
#include <cstring>

#include "core/class_db.h"
#include "core/os/os.h"
#include "scene/audio/audio_stream_player.h"
#include "scene/scene_string_names.h"
#include "servers/audio_server.h"

VideoPlayer::VideoPlayer() {}

VideoPlayer::~VideoPlayer() {
	resampler.release();
	playback.unref();
	stream.unref();
	texture.unref();
}

// Takes as many frames as the ring has room for and returns that count: of 1024 offered with room
// for 600, 600 are taken. A frame holds one float per channel, so 600 stereo frames copy 4800
// bytes. A ring that is not set up takes none.
int VideoPlayer::_audio_mix_callback(void *p_udata, const float *p_data, int p_frames) {
	ERR_FAIL_NULL_V(p_udata, 0);
	ERR_FAIL_NULL_V(p_data, 0);
	VideoPlayer *self = static_cast<VideoPlayer *>(p_udata);
	AudioRBResampler &ring = self->resampler;
	int room = ring.is_ready() ? ring.get_writer_space() : 0;
	const int to_mix = p_frames < room ? p_frames : room;
	if (to_mix > 0) {
		memcpy(ring.get_write_buffer(), p_data, sizeof(float) * size_t(to_mix) * size_t(ring.get_channel_count()));
	}
	ring.write(uint32_t(to_mix > 0 ? to_mix : 0));
	return to_mix > 0 ? to_mix : 0;
}

void VideoPlayer::_mix_audios(void *p_self) {
	ERR_FAIL_NULL(p_self);
	static_cast<VideoPlayer *>(p_self)->_mix_audio();
}

// When the ring holds less than a full block, the mix is put off for up to resampler_wait_limit
// calls to let it fill, then goes ahead with what is there. With a limit of 2, two short calls add
// nothing and the third mixes.
void VideoPlayer::_mix_audio() {
	if (stream.is_null() || playback.is_null() || !sounding) {
		return;
	}
	const int n = int(mix_buffer.size());
	if (resampler.get_num_of_ready_frames() < n && resampler_wait < resampler_wait_limit) {
		resampler_wait++;
		return;
	}
	resampler_wait = 0;
	AudioFrame *block = mix_buffer.data();
	if (!resampler.mix(block, n)) {
		return;
	}
	AudioServer *server = AudioServer::get_singleton();
	const float g = volume;
	const int cc = server->get_channel_count();
	if (cc == 1) {
		AudioFrame *target = server->thread_get_channel_mix_buffer(bus_index, 0);
		ERR_FAIL_COND(!target);
		for (int j = 0; j < n; j++) {
			// Added, not assigned, because other players mix into the same bus buffer.
			target[j] += block[j] * g;
		}
		return;
	}
	// Room for four targets, hence the bound of 4 in both loops. All are fetched before any is
	// written, so a missing one leaves no partial mix.
	AudioFrame *targets[4];
	for (int k = 0; k < cc && k < 4; k++) {
		targets[k] = server->thread_get_channel_mix_buffer(bus_index, k);
		ERR_FAIL_COND(!targets[k]);
	}
	for (int j = 0; j < n; j++) {
		const AudioFrame f = block[j] * g;
		for (int k = 0; k < cc && k < 4; k++) {
			targets[k][j] += f;
		}
	}
}

// Condenses the playback's state into the one flag _mix_audio() tests, so it has to be called
// after each change to that state.
void VideoPlayer::update_sounding() {
	sounding = playback.is_valid() && playback->is_playing() && !playback->is_paused();
}

void VideoPlayer::clear_resampler() {
	AudioServer *server = AudioServer::get_singleton();
	if (server) {
		server->lock();
	}
	resampler.release();
	if (server) {
		server->unlock();
	}
}

// The old playback is stopped while it is still held. The swap happens under the lock because
// _mix_audio() reads these members.
void VideoPlayer::set_stream(const Ref<VideoStream> &p_stream) {
	stop();
	AudioServer *server = AudioServer::get_singleton();
	ERR_FAIL_NULL(server);
	server->lock();
	mix_buffer.resize(server->get_mix_buffer_size());
	stream = p_stream;
	if (stream.is_valid()) {
		stream->set_audio_track(audio_track);
		playback = stream->instance_playback();
	} else {
		playback.unref();
	}
	server->unlock();

	if (playback.is_valid()) {
		playback->set_loop(false);
		playback->set_paused(paused);
		ImageTexture *image_texture = Object::cast_to<ImageTexture>(playback->get_texture().ptr());
		// A playback texture that is not an ImageTexture leaves this null: nothing is drawn and
		// the minimum size is zero.
		texture = image_texture ? Ref<ImageTexture>(image_texture) : Ref<ImageTexture>();
		const int channels = playback->get_channels();
		server->lock();
		if (channels > 0) {
			resampler.setup(channels, playback->get_mix_rate(), int(server->get_mix_rate()), buffering_msec);
		} else {
			resampler.release();
		}
		server->unlock();
		// The callback is handed over last, when the ring is already set up for this channel count
		// and rate.
		if (channels > 0) {
			playback->set_mix_callback(_audio_mix_callback, this);
		}
	} else {
		texture.unref();
		clear_resampler();
	}
	update_sounding();
	update();
	if (!expand) {
		minimum_size_changed();
	}
}

void VideoPlayer::play() {
	ERR_FAIL_COND(!is_inside_tree());
	if (playback.is_null()) {
		return;
	}
	playback->stop();
	playback->play();
	update_sounding();
	set_process_internal(true);
	// Zero means no step has been timed yet; the next internal process step only notes the time.
	last_update_time = 0.0;
}

void VideoPlayer::stop() {
	if (!is_inside_tree() || playback.is_null()) {
		return;
	}
	playback->stop();
	update_sounding();
	// The mixing thread reads the ring's positions: they are reset between its steps.
	AudioServer *server = AudioServer::get_singleton();
	if (server) {
		server->lock();
	}
	resampler.flush();
	if (server) {
		server->unlock();
	}
	set_process_internal(false);
	last_update_time = 0.0;
}

bool VideoPlayer::is_playing() const {
	return playback.is_valid() && playback->is_playing();
}

// The flag is kept even without a playback, and set_stream() passes it on to the next one.
// Resetting the time keeps the pause out of the next delta; otherwise ten seconds of pause would
// advance the video by ten seconds.
void VideoPlayer::set_paused(bool p_paused) {
	paused = p_paused;
	if (playback.is_valid()) {
		playback->set_paused(p_paused);
		update_sounding();
		set_process_internal(!p_paused);
	}
	last_update_time = 0.0;
}

// Volume is kept as a linear factor: 0 dB gives 1 and -20 dB gives about 0.1. Anything below -79
// dB becomes exact silence.
void VideoPlayer::set_volume_db(float p_db) {
	if (p_db < -79.0f) {
		volume = 0.0f;
	} else {
		volume = float(std::exp(double(p_db) * 0.11512925464970228));
	}
}

float VideoPlayer::get_volume_db() const {
	// The logarithm of zero is not finite, so silence reads as -80, which set_volume_db() turns
	// back into zero.
	if (volume == 0.0f) {
		return -80.0f;
	}
	return float(std::log(double(volume)) * 8.685889638065037);
}

String VideoPlayer::get_stream_name() const {
	if (stream.is_null()) {
		return "<No Stream>";
	}
	return stream->get_name();
}

// Without a playback the position is dropped, not remembered for later.
void VideoPlayer::set_stream_position(float p_position) {
	if (playback.is_valid()) {
		playback->seek(p_position);
	}
}

float VideoPlayer::get_stream_position() const {
	if (playback.is_valid()) {
		return playback->get_playback_position();
	}
	return 0.0f;
}

void VideoPlayer::set_expand(bool p_expand) {
	expand = p_expand;
	update();
	minimum_size_changed();
}

// Only the name changes here; bus_index, which the mixing uses, follows at the next internal
// process step.
void VideoPlayer::set_bus(const StringName &p_bus) {
	AudioServer *server = AudioServer::get_singleton();
	if (server) {
		server->lock();
	}
	bus = p_bus;
	if (server) {
		server->unlock();
	}
}

StringName VideoPlayer::get_bus() const {
	return audio_player_bus_or_master(bus);
}

Ref<Texture> VideoPlayer::get_video_texture() const {
	if (playback.is_valid()) {
		return playback->get_texture();
	}
	return Ref<Texture>();
}

// An expanding player asks for no room of its own, since the picture is stretched to the control's
// size.
Size2 VideoPlayer::get_minimum_size() const {
	if (!expand && texture.is_valid()) {
		return texture->get_size();
	}
	return Size2();
}

void VideoPlayer::validate_property(PropertyInfo &p_property) const {
	audio_player_validate_bus_property(p_property);
}

void VideoPlayer::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			if (AudioServer *server = AudioServer::get_singleton()) {
				server->add_mix_callback(_mix_audios, this);
			}
			if (stream.is_valid() && autoplay) {
				play();
			}
		} break;
		case NOTIFICATION_EXIT_TREE: {
			if (AudioServer *server = AudioServer::get_singleton()) {
				server->remove_mix_callback(_mix_audios, this);
			}
		} break;
		case NOTIFICATION_INTERNAL_PROCESS: {
			AudioServer *server = AudioServer::get_singleton();
			// Looked up before the early return, so that the index stays current even when nothing
			// plays.
			bus_index = server ? server->find_bus_index(bus) : 0;
			if (stream.is_null() || paused || playback.is_null() || !playback->is_playing()) {
				return;
			}
			const double now = double(OS::get_singleton()->get_ticks_usec()) / 1000000.0;
			if (last_update_time == 0.0) {
				last_update_time = now;
				return;
			}
			// Measured with the system clock: steps at 2.00 and 2.04 seconds advance the video by
			// 0.04.
			const double delta = now - last_update_time;
			last_update_time = now;
			if (delta != 0.0) {
				playback->update(float(delta));
				update_sounding();
				// It was playing at the top of this step, so the update has ended it. Later steps
				// return early, which keeps the signal to one per run, and stop() does not send
				// it.
				if (!playback->is_playing()) {
					emit_signal(SceneStringNames::get_singleton()->finished);
				}
			}
		} break;
		case NOTIFICATION_DRAW: {
			// A width of zero means there is no picture to draw yet.
			if (texture.is_null() || texture->get_width() == 0) {
				return;
			}
			const Size2 s = expand ? get_size() : texture->get_size();
			draw_texture_rect(texture, Rect2(Point2(), s), false);
		} break;
		default:
			break;
	}
}

void VideoPlayer::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_stream", &VideoPlayer::set_stream);
	ClassDB::bind_method("get_stream", &VideoPlayer::get_stream);
	ClassDB::bind_method("play", &VideoPlayer::play);
	ClassDB::bind_method("stop", &VideoPlayer::stop);
	ClassDB::bind_method("is_playing", &VideoPlayer::is_playing);
	ClassDB::bind_method("set_paused", &VideoPlayer::set_paused);
	ClassDB::bind_method("is_paused", &VideoPlayer::is_paused);
	ClassDB::bind_method("set_volume", &VideoPlayer::set_volume);
	ClassDB::bind_method("get_volume", &VideoPlayer::get_volume);
	ClassDB::bind_method("set_volume_db", &VideoPlayer::set_volume_db);
	ClassDB::bind_method("get_volume_db", &VideoPlayer::get_volume_db);
	ClassDB::bind_method("set_audio_track", &VideoPlayer::set_audio_track);
	ClassDB::bind_method("get_audio_track", &VideoPlayer::get_audio_track);
	ClassDB::bind_method("get_stream_name", &VideoPlayer::get_stream_name);
	ClassDB::bind_method("set_stream_position", &VideoPlayer::set_stream_position);
	ClassDB::bind_method("get_stream_position", &VideoPlayer::get_stream_position);
	ClassDB::bind_method("set_autoplay", &VideoPlayer::set_autoplay);
	ClassDB::bind_method("has_autoplay", &VideoPlayer::has_autoplay);
	ClassDB::bind_method("set_expand", &VideoPlayer::set_expand);
	ClassDB::bind_method("has_expand", &VideoPlayer::has_expand);
	ClassDB::bind_method("set_buffering_msec", &VideoPlayer::set_buffering_msec);
	ClassDB::bind_method("get_buffering_msec", &VideoPlayer::get_buffering_msec);
	ClassDB::bind_method("set_bus", &VideoPlayer::set_bus);
	ClassDB::bind_method("get_bus", &VideoPlayer::get_bus);
	ClassDB::bind_method("get_video_texture", &VideoPlayer::get_video_texture);

	ClassDB::add_signal(cls, MethodSignature("finished"));

	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "audio_track", PROPERTY_HINT_RANGE, "0,128,1"), "set_audio_track",
			"get_audio_track");
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "stream", PROPERTY_HINT_RESOURCE_TYPE, "VideoStream"), "set_stream",
			"get_stream");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "volume_db", PROPERTY_HINT_RANGE, "-80,24,0.01"), "set_volume_db",
			"get_volume_db");
	// The usage of 0 keeps this property out of saved scenes and the inspector. volume_db sets the
	// same factor and is the form that is stored.
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "volume", PROPERTY_HINT_EXP_RANGE, "0,15,0.01", 0), "set_volume",
			"get_volume");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "autoplay"), "set_autoplay", "has_autoplay");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "paused"), "set_paused", "is_paused");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "expand"), "set_expand", "has_expand");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "buffering_msec", PROPERTY_HINT_RANGE, "10,1000"), "set_buffering_msec",
			"get_buffering_msec");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "stream_position", PROPERTY_HINT_RANGE, "0,1280000,0.1", 0),
			"set_stream_position", "get_stream_position");
	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "bus", PROPERTY_HINT_ENUM, ""), "set_bus", "get_bus");
}
