/*
 * Plays one stream into one bus across two threads. On the main thread, play, seek, stop, volume
 * and pause leave values behind; mix_callback, registered while the node is in the tree, picks
 * them up in each mix step. It has mix_block pull frames from the playback along a gain ramp, and
 * add_to_bus sums them into the bus. set_stream swaps the playback under the server lock and
 * leaves a faded tail for the next step. The internal process notification notices the end of the
 * sound, clears mixing and emits finished. A stream has to be set before play has any effect.
 */
#include "scene/audio/audio_stream_player.h"

#include "core/class_db.h"
#include "scene/scene_string_names.h"
#include "servers/audio_server.h"

StringName audio_player_bus_or_master(const StringName &p_bus) {
	AudioServer *server = AudioServer::get_singleton();
	const String name = p_bus;
	for (int i = 0; server && i < server->get_bus_count(); i++) {
		if (server->get_bus_name(i) == name) {
			return p_bus;
		}
	}
	return StringName("Master");
}

void audio_player_validate_bus_property(PropertyInfo &p_property) {
	if (p_property.name != "bus") {
		return;
	}
	String options;
	AudioServer *server = AudioServer::get_singleton();
	for (int i = 0; server && i < server->get_bus_count(); i++) {
		if (i > 0) {
			options += ",";
		}
		options += server->get_bus_name(i);
	}
	p_property.hint_string = options;
}

// Static, because the server takes a plain function and a void pointer. ENTER_TREE registers this
// pair with the node as the pointer, and EXIT_TREE has to name the same pair to take it off again.
void AudioStreamPlayer::_mix_audios(void *p_self) {
	static_cast<AudioStreamPlayer *>(p_self)->mix_callback();
}

// Adds to the buffers instead of overwriting them, since other players may have mixed into the
// same bus in this step.
void AudioStreamPlayer::add_to_bus(const AudioFrame *p_frames, int p_amount) {
	AudioServer *server = AudioServer::get_singleton();
	const int bus_index = server->find_bus_index(bus);
	AudioFrame *targets[4] = { nullptr, nullptr, nullptr, nullptr };

	if (server->get_speaker_mode() == AudioServer::SPEAKER_MODE_STEREO) {
		targets[0] = server->thread_get_channel_mix_buffer(bus_index, 0);
	} else {
		switch (mix_target.load()) {
			case MIX_TARGET_STEREO:
				targets[0] = server->thread_get_channel_mix_buffer(bus_index, 0);
				break;
			case MIX_TARGET_SURROUND: {
				const int count = server->get_channel_count();
				// At most four buffers, the size of targets. Stopping at the first null keeps the
				// filled entries together, which the summing loop relies on: it ends at the first
				// empty one.
				for (int c = 0; c < count && c < 4; c++) {
					targets[c] = server->thread_get_channel_mix_buffer(bus_index, c);
					if (!targets[c]) {
						break;
					}
				}
			} break;
			case MIX_TARGET_CENTER:
				targets[0] = server->thread_get_channel_mix_buffer(bus_index, 1);
				break;
			default:
				break;
		}
	}

	for (int c = 0; c < 4 && targets[c]; c++) {
		AudioFrame *target = targets[c];
		for (int i = 0; i < p_amount; i++) {
			target[i] += p_frames[i];
		}
	}
}

// Pulls one block from the playback, scales it along a straight line from the last gain to the new
// one and adds it to the bus. The caller makes sure that playback is valid. Going from -80 dB to 0
// dB over 512 frames, the gain climbs from 0.0001 towards 1 in steps of about 0.00195.
void AudioStreamPlayer::mix_block(bool p_fade_out) {
	int n = int(block_buffer.size());
	if (p_fade_out && n > FADE_FRAMES) {
		n = FADE_FRAMES;
	}
	AudioFrame *buffer = block_buffer.data();
	playback->mix(buffer, pitch_scale.load(), n);

	// -80 dB is a linear gain of 0.0001. From full volume over 128 frames each step is (0.0001 -
	// 1) / 128, about -0.0078.
	const float target_db = p_fade_out ? -80.0f : volume_db.load();
	float gain = db_to_linear(ramp_start_db.load());
	const float step = (db_to_linear(target_db) - gain) / float(n);
	for (int i = 0; i < n; i++) {
		buffer[i] *= gain;
		gain += step;
	}
	// The next block starts from the exact target and not from the summed gain, so rounding does
	// not pile up and the blocks join without a jump. After a fade-out this is -80, which makes a
	// resumed sound ramp up from near silence.
	ramp_start_db = target_db;
	add_to_bus(buffer, n);
}

void AudioStreamPlayer::mix_callback() {
	// Comes before the checks below, since the tail must still sound when the new stream is null
	// or not started.
	if (tail_pending) {
		add_to_bus(tail_buffer.data(), TAIL_FRAMES);
		tail_pending = false;
	}
	if (playback.is_null() || !mixing) {
		return;
	}
	// A paused player gets no further than this block, so a stop or a start asked for meanwhile
	// stays pending until the pause ends.
	if (stream_paused) {
		if (pause_ramp_pending && playback->is_playing()) {
			mix_block(true);
			pause_ramp_pending = false;
		}
		return;
	}
	if (stop_request) {
		mix_block(true);
		playback->stop();
		stop_request = false;
	}
	const float seek_to = seek_request.load();
	// A negative value means no request, so 0 is a real start position. stop_first, set by stop,
	// holds a start back for one step.
	if (seek_to >= 0.0f && !stop_first) {
		// The old position fades out over at most 128 frames, and the block from the new position
		// is added on top of it in the same step.
		if (playback->is_playing()) {
			mix_block(true);
		}
		playback->start(seek_to);
		seek_request = -1.0f;
		ramp_start_db = volume_db.load();
	}
	stop_first = false;
	mix_block(false);
}

void AudioStreamPlayer::set_stream(Ref<AudioStream> p_stream) {
	AudioServer *server = AudioServer::get_singleton();
	ERR_FAIL_NULL(server);
	server->lock();

	if (mixing && playback.is_valid() && !stream_paused) {
		// The old sound fades out under whatever comes next instead of stopping dead.
		AudioFrame *tail = tail_buffer.data();
		playback->mix(tail, pitch_scale.load(), TAIL_FRAMES);
		float gain = db_to_linear(ramp_start_db.load());
		const float step = (0.0001f - gain) / float(TAIL_FRAMES);
		for (int i = 0; i < TAIL_FRAMES; i++) {
			tail[i] *= gain;
			gain += step;
		}
		tail_pending = true;
	}

	block_buffer.resize(server->get_mix_buffer_size());

	if (playback.is_valid()) {
		playback.unref();
		stream.unref();
		mixing = false;
		// Requests meant for the old playback are dropped here; left in place, they would act on
		// the new one.
		seek_request = -1.0f;
		stop_request = false;
	}

	if (p_stream.is_valid()) {
		stream = p_stream;
		playback = p_stream->instance_playback();
	}

	server->unlock();

	// A stream that gives no playback cannot be played, so it is dropped and get_stream returns
	// null.
	if (p_stream.is_valid() && playback.is_null()) {
		stream.unref();
	}
}

Ref<AudioStream> AudioStreamPlayer::get_stream() const {
	return stream;
}

void AudioStreamPlayer::set_volume_db(float p_volume) {
	volume_db = p_volume;
}

float AudioStreamPlayer::get_volume_db() const {
	return volume_db;
}

void AudioStreamPlayer::set_pitch_scale(float p_pitch_scale) {
	ERR_FAIL_COND(p_pitch_scale <= 0.0);
	pitch_scale = p_pitch_scale;
}

float AudioStreamPlayer::get_pitch_scale() const {
	return pitch_scale;
}

void AudioStreamPlayer::play(float p_from_pos) {
	if (playback.is_valid()) {
		// The position first: the mixing thread acts once mixing is set.
		seek_request = p_from_pos;
		// Allows a stop followed by play within one mix step: the callback then fades out the old
		// sound and starts the new one together.
		stop_first = false;
		mixing = true;
		set_process_internal(true);
	}
}

void AudioStreamPlayer::seek(float p_seconds) {
	if (playback.is_valid()) {
		seek_request = p_seconds;
	}
}

void AudioStreamPlayer::stop() {
	if (playback.is_valid() && mixing) {
		// A start still pending is dropped with the stop: otherwise the step after the
		// one that handles the stop would start the sound again.
		seek_request = -1.0f;
		stop_request = true;
		stop_first = true;
	}
}

// False as soon as stop is called, although the mixing thread may still have the fade-out to do.
// _is_active stays true until the end is noticed.
bool AudioStreamPlayer::is_playing() const {
	return playback.is_valid() && mixing && !stop_request;
}

float AudioStreamPlayer::get_playback_position() {
	if (playback.is_valid()) {
		// A position still waiting is the answer until the mixing thread has started there,
		// because the playback would still report the old place.
		const float pos = seek_request.load();
		if (pos >= 0.0f) {
			return pos;
		}
		const AudioLock lock;
		return playback->get_playback_position();
	}
	return 0.0f;
}

void AudioStreamPlayer::set_bus(const StringName &p_bus) {
	AudioServer *server = AudioServer::get_singleton();
	ERR_FAIL_NULL(server);
	server->lock();
	// The name is kept even if no bus carries it. get_bus then answers "Master", and the name
	// counts again once such a bus exists.
	bus = p_bus;
	server->unlock();
}

StringName AudioStreamPlayer::get_bus() const {
	return audio_player_bus_or_master(bus);
}

void AudioStreamPlayer::set_autoplay(bool p_enable) {
	autoplay = p_enable;
}

bool AudioStreamPlayer::is_autoplay_enabled() {
	return autoplay;
}

void AudioStreamPlayer::set_mix_target(MixTarget p_target) {
	mix_target = int(p_target);
}

AudioStreamPlayer::MixTarget AudioStreamPlayer::get_mix_target() const {
	return MixTarget(mix_target.load());
}

void AudioStreamPlayer::_set_playing(bool p_enable) {
	if (p_enable) {
		play(0.0f);
	} else {
		stop();
	}
}

bool AudioStreamPlayer::playback_playing() const {
	const AudioLock lock;
	return playback->is_playing();
}

bool AudioStreamPlayer::_is_active() const {
	return mixing;
}

// The ramp is armed on a real change only, so pausing twice gives one fade. A pause lifted before
// the next mix step disarms it again, and the sound goes on without a dip.
void AudioStreamPlayer::set_stream_paused(bool p_pause) {
	if (p_pause != stream_paused) {
		stream_paused = p_pause;
		pause_ramp_pending = p_pause;
	}
}

bool AudioStreamPlayer::get_stream_paused() const {
	return stream_paused;
}

Ref<AudioStreamPlayback> AudioStreamPlayer::get_stream_playback() {
	return playback;
}

void AudioStreamPlayer::validate_property(PropertyInfo &p_property) const {
	audio_player_validate_bus_property(p_property);
}

void AudioStreamPlayer::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			ERR_FAIL_NULL(AudioServer::get_singleton());
			AudioServer::get_singleton()->add_mix_callback(_mix_audios, this);
			if (autoplay && playback.is_valid()) {
				play(0.0f);
			}
		} break;
		case NOTIFICATION_EXIT_TREE: {
			if (AudioServer::get_singleton()) {
				AudioServer::get_singleton()->remove_mix_callback(_mix_audios, this);
			}
		} break;
		case NOTIFICATION_PAUSED: {
			if (!can_process()) {
				set_stream_paused(true);
			}
		} break;
		case NOTIFICATION_UNPAUSED: {
			set_stream_paused(false);
		} break;
		case NOTIFICATION_INTERNAL_PROCESS: {
			// mixing has to be tested first: set_stream clears it when it drops the playback,
			// which playback_playing would otherwise dereference. A waiting start keeps the player
			// going, because the playback need not be playing before the mixing thread has started
			// it.
			if (!mixing || (seek_request < 0.0f && !playback_playing())) {
				mixing = false;
				set_process_internal(false);
				// Reached after a stop or a replaced stream too, not just at the natural end.
				emit_signal(SceneStringNames::get_singleton()->finished);
			}
		} break;
		default:
			break;
	}
}

void AudioStreamPlayer::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_stream", &AudioStreamPlayer::set_stream);
	ClassDB::bind_method("get_stream", &AudioStreamPlayer::get_stream);
	ClassDB::bind_method("set_volume_db", &AudioStreamPlayer::set_volume_db);
	ClassDB::bind_method("get_volume_db", &AudioStreamPlayer::get_volume_db);
	ClassDB::bind_method("set_pitch_scale", &AudioStreamPlayer::set_pitch_scale);
	ClassDB::bind_method("get_pitch_scale", &AudioStreamPlayer::get_pitch_scale);
	ClassDB::bind_method("play", &AudioStreamPlayer::play, 0.0);
	ClassDB::bind_method("seek", &AudioStreamPlayer::seek);
	ClassDB::bind_method("stop", &AudioStreamPlayer::stop);
	ClassDB::bind_method("is_playing", &AudioStreamPlayer::is_playing);
	ClassDB::bind_method("get_playback_position", &AudioStreamPlayer::get_playback_position);
	ClassDB::bind_method("set_bus", &AudioStreamPlayer::set_bus);
	ClassDB::bind_method("get_bus", &AudioStreamPlayer::get_bus);
	ClassDB::bind_method("set_autoplay", &AudioStreamPlayer::set_autoplay);
	ClassDB::bind_method("is_autoplay_enabled", &AudioStreamPlayer::is_autoplay_enabled);
	ClassDB::bind_method("set_mix_target", &AudioStreamPlayer::set_mix_target);
	ClassDB::bind_method("get_mix_target", &AudioStreamPlayer::get_mix_target);
	ClassDB::bind_method("_set_playing", &AudioStreamPlayer::_set_playing);
	ClassDB::bind_method("_is_active", &AudioStreamPlayer::_is_active);
	ClassDB::bind_method("_bus_layout_changed", &AudioStreamPlayer::_bus_layout_changed);
	ClassDB::bind_method("set_stream_paused", &AudioStreamPlayer::set_stream_paused);
	ClassDB::bind_method("get_stream_paused", &AudioStreamPlayer::get_stream_paused);
	ClassDB::bind_method("get_stream_playback", &AudioStreamPlayer::get_stream_playback);

	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "stream", PROPERTY_HINT_RESOURCE_TYPE, "AudioStream"),
			"set_stream", "get_stream");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "volume_db", PROPERTY_HINT_RANGE, "-80,24"),
			"set_volume_db", "get_volume_db");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "pitch_scale", PROPERTY_HINT_RANGE, "0.01,4,0.01,or_greater"),
			"set_pitch_scale", "get_pitch_scale");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "playing", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_EDITOR),
			"_set_playing", "is_playing");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "autoplay"), "set_autoplay", "is_autoplay_enabled");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "stream_paused"), "set_stream_paused", "get_stream_paused");
	// The names follow the order of MixTarget from 0, since the property stores the integer:
	// Surround is 1.
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "mix_target", PROPERTY_HINT_ENUM, "Stereo,Surround,Center"),
			"set_mix_target", "get_mix_target");
	// The hint is empty here because the bus names are known only at run time; validate_property
	// fills it in.
	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "bus", PROPERTY_HINT_ENUM, ""), "set_bus", "get_bus");

	ClassDB::add_signal(cls, MethodSignature("finished"));

	ClassDB::bind_integer_constant(cls, StringName(), "MIX_TARGET_STEREO", MIX_TARGET_STEREO);
	ClassDB::bind_integer_constant(cls, StringName(), "MIX_TARGET_SURROUND", MIX_TARGET_SURROUND);
	ClassDB::bind_integer_constant(cls, StringName(), "MIX_TARGET_CENTER", MIX_TARGET_CENTER);
}

AudioStreamPlayer::AudioStreamPlayer() {
	// Sized once here, so set_stream can write the tail without allocating while it holds the
	// lock.
	tail_buffer.resize(TAIL_FRAMES);
	// Tools that list classes make nodes without a running audio server.
	if (AudioServer::get_singleton()) {
		AudioServer::get_singleton()->connect("bus_layout_changed", this, "_bus_layout_changed");
	}
}

AudioStreamPlayer::~AudioStreamPlayer() {
}
