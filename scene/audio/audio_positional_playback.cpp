/*
 * Carries play, seek, pause and stop requests from a player to the mixing step through atomic
 * fields, where a negative position means no request is waiting. take_play_request() turns a play
 * into a seek and raises mixing; begin_mix() then starts the playback, and end_mix() closes each
 * block that begin_mix() accepted. Swapping the stream or bus takes the server lock instead.
 */
#include "scene/audio/audio_positional_playback.h"

#include "scene/audio/audio_stream_player.h"
#include "servers/audio_server.h"

void AudioPositionalPlayback::set_stream(const Ref<AudioStream> &p_stream) {
	AudioServer *server = AudioServer::get_singleton();
	ERR_FAIL_NULL(server);
	server->lock();
	block_buffer.resize(server->get_mix_buffer_size());
	if (playback.is_valid()) {
		playback.unref();
		stream.unref();
		mixing = false;
		seek_request = -1.0f;
	}
	if (p_stream.is_valid()) {
		stream = p_stream;
		playback = p_stream->instance_playback();
	}
	server->unlock();
	// A stream that yields no playback is dropped again, so request_play(), seek() and stop()
	// treat it like no stream.
	if (p_stream.is_valid() && playback.is_null()) {
		stream.unref();
	}
}

void AudioPositionalPlayback::set_pitch_scale(float p_pitch_scale) {
	ERR_FAIL_COND(p_pitch_scale <= 0.0);
	pitch_scale = p_pitch_scale;
}

void AudioPositionalPlayback::set_bus(const StringName &p_bus) {
	AudioServer *server = AudioServer::get_singleton();
	ERR_FAIL_NULL(server);
	server->lock();
	bus = p_bus;
	server->unlock();
}

StringName AudioPositionalPlayback::get_bus() const {
	return audio_player_bus_or_master(bus);
}

void AudioPositionalPlayback::set_stream_paused(bool p_pause) {
	// Repeating the current state must not arm a second ramp.
	if (p_pause != stream_paused) {
		stream_paused = p_pause;
		resume_ramp_pending = !p_pause;
		pause_ramp_pending = p_pause;
	}
}

bool AudioPositionalPlayback::request_play(float p_from_pos) {
	if (playback.is_null()) {
		return false;
	}
	play_request = p_from_pos;
	return true;
}

void AudioPositionalPlayback::seek(float p_seconds) {
	if (playback.is_valid()) {
		seek_request = p_seconds;
	}
}

bool AudioPositionalPlayback::stop() {
	if (playback.is_null()) {
		return false;
	}
	mixing = false;
	play_request = -1.0f;
	return true;
}

bool AudioPositionalPlayback::is_playing() const {
	return playback.is_valid() && (mixing || play_request >= 0.0f);
}

float AudioPositionalPlayback::get_playback_position() const {
	if (playback.is_null()) {
		return 0.0f;
	}
	// A seek still waiting for the mix step is reported as the position already reached.
	const float pos = seek_request.load();
	if (pos >= 0.0f) {
		return pos;
	}
	const AudioLock lock;
	return playback->get_playback_position();
}

bool AudioPositionalPlayback::take_play_request() {
	const float requested = play_request.load();
	if (requested >= 0.0f) {
		// Stored before mixing is raised, so a mix step that sees mixing also finds the start
		// position.
		seek_request = requested;
		mixing = true;
		play_request = -1.0f;
	}
	return !mixing;
}

bool AudioPositionalPlayback::begin_mix(int *r_frames, bool *r_started) {
	*r_started = false;
	// A paused player still gets one block while its fade-out is pending; end_mix() clears that
	// flag, and later blocks are refused.
	if (playback.is_null() || !mixing || (stream_paused && !pause_ramp_pending)) {
		return false;
	}
	const float seek_to = seek_request.load();
	if (seek_to >= 0.0f) {
		playback->start(seek_to);
		seek_request = -1.0f;
		*r_started = true;
	}
	int n = int(block_buffer.size());
	// A 512-frame buffer gives 128 frames here, a 64-frame one keeps its 64.
	if (pause_ramp_pending && n > FADE_FRAMES) {
		n = FADE_FRAMES;
	}
	*r_frames = n;
	return true;
}

void AudioPositionalPlayback::end_mix() {
	if (!playback->is_playing()) {
		mixing = false;
	}
	resume_ramp_pending = false;
	pause_ramp_pending = false;
}
