/*
 * Mixes one positional sound for up to MAX_OUTPUTS 2D listeners. In the internal physics tick,
 * compute_listener_outputs works out a gain and a target bus for each listening viewport in range
 * and publishes the set under the audio server's lock. mix_callback, run by the mixing thread,
 * ramps from the gains of the previous block in last_outputs to the published ones and adds the
 * result to the bus buffers. It then clears outputs_fresh, so the next tick computes a new set.
 * play starts the ticks; stop or the end of the sound ends them.
 */
#include "scene/2d/audio_stream_player_2d.h"

#include <cmath>

#include "core/class_db.h"
#include "scene/2d/area_2d.h"
#include "scene/audio/audio_stream_player.h"
#include "scene/main/viewport.h"
#include "scene/resources/world_2d.h"
#include "scene/scene_string_names.h"
#include "servers/audio_server.h"

// p_self is the node passed to add_mix_callback, so the callback has to be removed before the node
// goes away; leaving the tree does that.
void AudioStreamPlayer2D::_mix_audios(void *p_self) {
	static_cast<AudioStreamPlayer2D *>(p_self)->mix_callback();
}

void AudioStreamPlayer2D::mix_callback() {
	int n = 0;
	bool started = false;
	if (!state.begin_mix(&n, &started)) {
		return;
	}
	AudioServer *server = AudioServer::get_singleton();
	const bool pausing = state.pause_ramp_pending;
	const bool resuming = state.resume_ramp_pending;
	AudioFrame *block = state.block_buffer.data();
	// Mixed once, ahead of the listeners, so the stream goes on even while none is in range.
	state.playback->mix(block, state.pitch_scale.load(), n);

	// Published under the server lock, which this callback holds: the set is whole.
	const int k = listener_output_count;
	const int cc = server->get_channel_count();
	const int bus_count = server->get_bus_count();
	for (int i = 0; i < k; i++) {
		const ListenerOutput cur = listener_outputs[i];

		bool found = false;
		// Brings the previous record of this listener to slot i. The search starts at i because
		// the slots before it are already matched, and the swap keeps the displaced record for a
		// later listener.
		for (int j = i; j < last_output_count; j++) {
			if (last_outputs[j].listener == cur.listener) {
				if (j != i) {
					const ListenerOutput swap = last_outputs[i];
					last_outputs[i] = last_outputs[j];
					last_outputs[j] = swap;
				}
				found = true;
				break;
			}
		}
		if (!found) {
			// The record that stood here may still belong to a later listener.
			if (last_output_count < MAX_OUTPUTS) {
				last_outputs[last_output_count] = last_outputs[i];
				last_output_count++;
			}
			// A new listener starts at its current gain, so unless the player is pausing or
			// resuming there is no ramp from another listener's gain.
			last_outputs[i] = cur;
		}

		// Pausing fades to silence within this block, and resuming fades in from silence.
		const AudioFrame target = pausing ? AudioFrame(0, 0) : cur.gain;
		const AudioFrame start = resuming ? AudioFrame(0, 0) : last_outputs[i].gain;
		// The gains stop one step short of the target. With start 0, target 1 and n 4 they are 0,
		// 0.25, 0.5 and 0.75; the next block starts at 1, because last_outputs keeps cur.
		const AudioFrame step = (target - start) / float(n);

		AudioFrame *targets[4] = { nullptr, nullptr, nullptr, nullptr };
		// The index was found in a physics tick and the buses may have changed since. Index,
		// channel counts and buffers are all checked before anything is written, so a bus that
		// lacks one channel gets none.
		bool complete = cur.target_bus >= 0 && cur.target_bus < bus_count;
		for (int c = 0; complete && c < cc && c < 4; c++) {
			if (c >= server->get_bus_channels(cur.target_bus)) {
				complete = false;
				break;
			}
			targets[c] = server->thread_get_channel_mix_buffer(cur.target_bus, c);
			complete = targets[c] != nullptr;
		}
		if (!complete) {
			// A bus that went away: this listener hears nothing until the next outputs.
			continue;
		}

		AudioFrame g = start;
		for (int f = 0; f < n; f++) {
			const AudioFrame v = block[f] * g;
			for (int c = 0; c < cc && c < 4; c++) {
				targets[c][f] += v;
			}
			g += step;
		}
		last_outputs[i] = cur;
	}
	// Drops the records of listeners that are no longer in the set.
	last_output_count = k;
	state.end_mix();
	outputs_fresh = false;
}

// Returns false only without a world; the tick then leaves the play request waiting and tries
// again later. With no listener in range it publishes an empty set and returns true.
bool AudioStreamPlayer2D::compute_listener_outputs() {
	Ref<World2D> world_2d = get_world_2d();
	ERR_FAIL_COND_V(world_2d.is_null(), false);
	AudioServer *server = AudioServer::get_singleton();

	const Vector2 global_pos = get_global_position();
	int bus_index = server->find_bus_index(state.bus);

	Physics2DDirectSpaceState *space_state = world_2d->get_direct_space_state();
	Physics2DDirectSpaceState::ShapeResult sr[MAX_INTERSECT_AREAS];
	const int areas = space_state->intersect_point(global_pos, sr, MAX_INTERSECT_AREAS, Set<RID>(), area_mask, false, true, false);
	for (int i = 0; i < areas && i < MAX_INTERSECT_AREAS; i++) {
		Area2D *area = Object::cast_to<Area2D>(sr[i].collider);
		if (!area || !area->is_overriding_audio_bus()) {
			continue;
		}
		// The first overriding area in the results wins. Its name falls back to Master, so an
		// override that names a missing bus does not return to the player's own bus.
		bus_index = server->find_bus_index(area->get_audio_bus_name());
		break;
	}

	ListenerOutput outputs[MAX_OUTPUTS];
	int count = 0;
	const float volume_linear = db_to_linear(volume_db);
	for (const Set<Viewport *>::Element *e = world_2d->get_viewports().front(); e && count < MAX_OUTPUTS; e = e->next()) {
		const Viewport *vp = e->get();
		if (!vp->is_audio_listener_2d()) {
			continue;
		}
		const Transform2D to_screen = vp->get_global_canvas_transform() * vp->get_canvas_transform();
		const Size2 size = vp->get_visible_rect().size;
		// The screen centre is mapped back into the canvas, so the distance does not depend on
		// zoom. With a size of 800x600 and a plain zoom of 2, the centre (400,300) becomes
		// (200,150), and a source at (200,450) is 300 away.
		const Vector2 screen_centre = to_screen.affine_inverse().xform(size * 0.5f);
		const float dist = global_pos.distance_to(screen_centre);
		// The finite test is needed because a NaN distance would pass the comparison with
		// max_distance.
		if (!std::isfinite(dist) || dist > max_distance) {
			continue;
		}

		// At exactly the distance limit the curve reaches 0, whatever its exponent.
		const float falloff = 1.0f - dist / max_distance;
		// A distance of 300 with a limit of 1200 gives falloff 0.75 and, with attenuation 2,
		// 0.5625 of the volume. Zero is kept from powf, which would return 1 for exponent 0 and
		// infinity for a negative one.
		float multiplier = falloff > 0.0f ? powf(falloff, attenuation) * volume_linear : 0.0f;
		// With a negative attenuation a tiny falloff can still overflow; the listener then gets
		// silence.
		if (!std::isfinite(multiplier)) {
			multiplier = 0.0f;
		}

		// A listener without width has no left or right: it hears the source centred.
		float pan = 0.5f;
		if (size.x != 0.0f) {
			pan = to_screen.xform(global_pos).x / size.x;
		}
		ListenerOutput &out = outputs[count];
		// Beyond the left or right edge the sound goes wholly to that side. In between, the two
		// gains add up to multiplier: pan 0.25 with multiplier 0.8 gives 0.6 left and 0.2 right.
		if (pan < 0.0f) {
			out.gain = AudioFrame(multiplier, 0.0f);
		} else if (pan > 1.0f) {
			out.gain = AudioFrame(0.0f, multiplier);
		} else if (pan >= 0.0f) {
			out.gain = AudioFrame((1.0f - pan) * multiplier, pan * multiplier);
		} else {
			// Only a NaN pan gets here, as it fails all three comparisons.
			out.gain = AudioFrame(0.5f * multiplier, 0.5f * multiplier);
		}
		out.target_bus = bus_index;
		// mix_callback only compares this pointer to match records; it does not follow it.
		out.listener = vp;
		count++;
	}

	// The mixing thread holds the lock for each whole step, so it sees this set whole.
	server->lock();
	for (int i = 0; i < count; i++) {
		listener_outputs[i] = outputs[i];
	}
	listener_output_count = count;
	outputs_fresh = true;
	server->unlock();
	return true;
}

void AudioStreamPlayer2D::set_stream(Ref<AudioStream> p_stream) {
	state.set_stream(p_stream);
}

Ref<AudioStream> AudioStreamPlayer2D::get_stream() const {
	return state.stream;
}

void AudioStreamPlayer2D::set_volume_db(float p_volume) {
	volume_db = p_volume;
}

float AudioStreamPlayer2D::get_volume_db() const {
	return volume_db;
}

void AudioStreamPlayer2D::set_pitch_scale(float p_pitch_scale) {
	state.set_pitch_scale(p_pitch_scale);
}

float AudioStreamPlayer2D::get_pitch_scale() const {
	return state.pitch_scale;
}

void AudioStreamPlayer2D::play(float p_from_pos) {
	if (!is_playing()) {
		// Every listener starts afresh. The mixing thread owns the count otherwise.
		AudioServer *server = AudioServer::get_singleton();
		ERR_FAIL_NULL(server);
		server->lock();
		last_output_count = 0;
		server->unlock();
	}
	if (state.request_play(p_from_pos)) {
		// Forces a new set in the next tick, so the sound starts from the present position and not
		// from an older set.
		outputs_fresh = false;
		set_physics_process_internal(true);
	}
}

void AudioStreamPlayer2D::seek(float p_seconds) {
	state.seek(p_seconds);
}

void AudioStreamPlayer2D::stop() {
	if (state.stop()) {
		set_physics_process_internal(false);
	}
}

bool AudioStreamPlayer2D::is_playing() const {
	return state.is_playing();
}

float AudioStreamPlayer2D::get_playback_position() {
	return state.get_playback_position();
}

void AudioStreamPlayer2D::set_bus(const StringName &p_bus) {
	state.set_bus(p_bus);
}

StringName AudioStreamPlayer2D::get_bus() const {
	return state.get_bus();
}

void AudioStreamPlayer2D::set_autoplay(bool p_enable) {
	autoplay = p_enable;
}

bool AudioStreamPlayer2D::is_autoplay_enabled() {
	return autoplay;
}

void AudioStreamPlayer2D::set_max_distance(float p_pixels) {
	// compute_listener_outputs divides by this distance, so zero has to be kept out.
	ERR_FAIL_COND(p_pixels <= 0.0);
	max_distance = p_pixels;
}

float AudioStreamPlayer2D::get_max_distance() const {
	return max_distance;
}

void AudioStreamPlayer2D::set_attenuation(float p_curve) {
	attenuation = p_curve;
}

float AudioStreamPlayer2D::get_attenuation() const {
	return attenuation;
}

void AudioStreamPlayer2D::set_area_mask(uint32_t p_mask) {
	area_mask = p_mask;
}

uint32_t AudioStreamPlayer2D::get_area_mask() const {
	return area_mask;
}

void AudioStreamPlayer2D::set_stream_paused(bool p_pause) {
	state.set_stream_paused(p_pause);
}

bool AudioStreamPlayer2D::get_stream_paused() const {
	return state.stream_paused;
}

Ref<AudioStreamPlayback> AudioStreamPlayer2D::get_stream_playback() {
	return state.playback;
}

void AudioStreamPlayer2D::_set_playing(bool p_enable) {
	if (p_enable) {
		play(0.0f);
	} else {
		stop();
	}
}

bool AudioStreamPlayer2D::_is_active() const {
	return state.mixing;
}

void AudioStreamPlayer2D::validate_property(PropertyInfo &p_property) const {
	audio_player_validate_bus_property(p_property);
}

void AudioStreamPlayer2D::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			ERR_FAIL_NULL(AudioServer::get_singleton());
			AudioServer::get_singleton()->add_mix_callback(_mix_audios, this);
			if (autoplay) {
				play(0.0f);
			}
		} break;
		case NOTIFICATION_EXIT_TREE: {
			if (AudioServer::get_singleton()) {
				AudioServer::get_singleton()->remove_mix_callback(_mix_audios, this);
			}
		} break;
		case NOTIFICATION_PAUSED: {
			// A node that can still process during the pause keeps playing.
			if (!can_process()) {
				set_stream_paused(true);
			}
		} break;
		case NOTIFICATION_UNPAUSED: {
			set_stream_paused(false);
		} break;
		case NOTIFICATION_INTERNAL_PHYSICS_PROCESS: {
			// Comes ahead of take_play_request, so a request is not taken before there are outputs
			// for it. A set that the mixing thread has not used yet is kept.
			if (!outputs_fresh && !compute_listener_outputs()) {
				return;
			}
			// True means the sound is over. The ticks are switched off before the signal, so a
			// handler of finished that calls play can switch them on again.
			if (state.take_play_request()) {
				set_physics_process_internal(false);
				emit_signal(SceneStringNames::get_singleton()->finished);
			}
		} break;
		default:
			break;
	}
}

void AudioStreamPlayer2D::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_stream", &AudioStreamPlayer2D::set_stream);
	ClassDB::bind_method("get_stream", &AudioStreamPlayer2D::get_stream);
	ClassDB::bind_method("set_volume_db", &AudioStreamPlayer2D::set_volume_db);
	ClassDB::bind_method("get_volume_db", &AudioStreamPlayer2D::get_volume_db);
	ClassDB::bind_method("set_pitch_scale", &AudioStreamPlayer2D::set_pitch_scale);
	ClassDB::bind_method("get_pitch_scale", &AudioStreamPlayer2D::get_pitch_scale);
	ClassDB::bind_method("play", &AudioStreamPlayer2D::play, 0.0);
	ClassDB::bind_method("seek", &AudioStreamPlayer2D::seek);
	ClassDB::bind_method("stop", &AudioStreamPlayer2D::stop);
	ClassDB::bind_method("is_playing", &AudioStreamPlayer2D::is_playing);
	ClassDB::bind_method("get_playback_position", &AudioStreamPlayer2D::get_playback_position);
	ClassDB::bind_method("set_bus", &AudioStreamPlayer2D::set_bus);
	ClassDB::bind_method("get_bus", &AudioStreamPlayer2D::get_bus);
	ClassDB::bind_method("set_autoplay", &AudioStreamPlayer2D::set_autoplay);
	ClassDB::bind_method("is_autoplay_enabled", &AudioStreamPlayer2D::is_autoplay_enabled);
	ClassDB::bind_method("_set_playing", &AudioStreamPlayer2D::_set_playing);
	ClassDB::bind_method("_is_active", &AudioStreamPlayer2D::_is_active);
	ClassDB::bind_method("set_max_distance", &AudioStreamPlayer2D::set_max_distance);
	ClassDB::bind_method("get_max_distance", &AudioStreamPlayer2D::get_max_distance);
	ClassDB::bind_method("set_attenuation", &AudioStreamPlayer2D::set_attenuation);
	ClassDB::bind_method("get_attenuation", &AudioStreamPlayer2D::get_attenuation);
	ClassDB::bind_method("set_area_mask", &AudioStreamPlayer2D::set_area_mask);
	ClassDB::bind_method("get_area_mask", &AudioStreamPlayer2D::get_area_mask);
	ClassDB::bind_method("set_stream_paused", &AudioStreamPlayer2D::set_stream_paused);
	ClassDB::bind_method("get_stream_paused", &AudioStreamPlayer2D::get_stream_paused);
	ClassDB::bind_method("get_stream_playback", &AudioStreamPlayer2D::get_stream_playback);
	ClassDB::bind_method("_bus_layout_changed", &AudioStreamPlayer2D::_bus_layout_changed);

	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "stream", PROPERTY_HINT_RESOURCE_TYPE, "AudioStream"),
			"set_stream", "get_stream");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "volume_db", PROPERTY_HINT_RANGE, "-80,24"),
			"set_volume_db", "get_volume_db");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "pitch_scale", PROPERTY_HINT_RANGE, "0.01,4,0.01,or_greater"),
			"set_pitch_scale", "get_pitch_scale");
	// Offered in the editor but not saved with the scene; autoplay is the stored way to start.
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "playing", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_EDITOR),
			"_set_playing", "is_playing");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "autoplay"), "set_autoplay", "is_autoplay_enabled");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "stream_paused"), "set_stream_paused", "get_stream_paused");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "max_distance", PROPERTY_HINT_EXP_RANGE, "1,4096,1,or_greater"),
			"set_max_distance", "get_max_distance");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "attenuation", PROPERTY_HINT_EXP_EASING, "attenuation"),
			"set_attenuation", "get_attenuation");
	// The hint is empty because validate_property supplies the bus names.
	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "bus", PROPERTY_HINT_ENUM, ""), "set_bus", "get_bus");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "area_mask", PROPERTY_HINT_LAYERS_2D_PHYSICS, ""),
			"set_area_mask", "get_area_mask");

	ClassDB::add_signal(cls, MethodSignature("finished"));
}

AudioStreamPlayer2D::AudioStreamPlayer2D() {
	if (AudioServer::get_singleton()) {
		// Connects by name, so _bus_layout_changed has to stay bound in register_methods.
		AudioServer::get_singleton()->connect("bus_layout_changed", this, "_bus_layout_changed");
	}
}

AudioStreamPlayer2D::~AudioStreamPlayer2D() {
}
