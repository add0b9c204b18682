/*
 * Plays one audio stream from a point in 3D space to the listeners of the scene. On the physics
 * step, compute_listener_outputs() works out for each listening viewport the panned speaker gains,
 * high-shelf level, reverb send and Doppler pitch, and publishes the set under the audio server's
 * lock. On the mixing thread, mix_callback() renders one block of the stream and adds it to the
 * buses once per listener, gliding from the gains and filter state kept from the block before. The
 * outputs_fresh flag paces the two: a published set clears the way for no new one until a block
 * has been mixed or play() asks for it. Play, pause and seek go through the shared state object,
 * and the mix callback is registered only while the node is in the tree.
 */
#include "scene/3d/audio_stream_player_3d.h"

#include <cmath>

#include "core/class_db.h"
#include "core/math/math_funcs.h"
#include "scene/3d/area.h"
#include "scene/3d/camera.h"
#include "scene/3d/listener.h"
#include "scene/audio/audio_stream_player.h"
#include "scene/main/viewport.h"
#include "scene/resources/world.h"
#include "scene/scene_string_names.h"
#include "servers/audio_server.h"

// Listener space: forward is -Z, right is +X.
static const Vector3 speaker_directions[7] = {
	Vector3(-0.70710677f, 0.0f, -0.70710677f), // front left
	Vector3(0.70710677f, 0.0f, -0.70710677f), // front right
	Vector3(0.0f, 0.0f, -1.0f), // centre
	Vector3(-0.70710677f, 0.0f, 0.70710677f), // rear left
	Vector3(0.70710677f, 0.0f, 0.70710677f), // rear right
	Vector3(-1.0f, 0.0f, 0.0f), // side left
	Vector3(1.0f, 0.0f, 0.0f), // side right
};

// Main speakers per speaker mode; the low-frequency channel is none of them.
static int main_speaker_count(AudioServer::SpeakerMode p_mode) {
	switch (p_mode) {
		case AudioServer::SPEAKER_SURROUND_31:
			return 3;
		case AudioServer::SPEAKER_SURROUND_51:
			return 5;
		case AudioServer::SPEAKER_SURROUND_71:
			return 7;
		default:
			return 2;
	}
}

// The level of a uniform reverb at the centre. Seven speakers share it as the five of
// 5.1 do, an eighth each.
static float uniform_reverb_centre_level(AudioServer::SpeakerMode p_mode) {
	switch (p_mode) {
		case AudioServer::SPEAKER_SURROUND_31:
			return 0.25f;
		case AudioServer::SPEAKER_SURROUND_51:
			return 0.16666f;
		case AudioServer::SPEAKER_SURROUND_71:
			return 0.125f;
		default:
			return 0.5f;
	}
}

// ---- Panning ----

AudioStreamPlayer3D::Spcap::Spcap(int p_speaker_count, const Vector3 *p_directions) {
	// Clamped to 0..7, the length of the direction table, whatever the caller passes.
	speaker_count = p_speaker_count < 0 ? 0 : (p_speaker_count > 7 ? 7 : p_speaker_count);
	for (int i = 0; i < speaker_count; i++) {
		Speaker &s = speakers[i];
		s.direction = p_directions[i];
		s.squared_gain = 0.0f;
		// Measures how crowded the speakers are around this one: each adds 0.5 * (1 + cosine), so
		// itself counts 1 and an opposite one 0. In stereo the two fronts are at right angles, so
		// each gets 1 + 0.5 = 1.5. The sum is about 1 or more for unit directions, so calculate()
		// can divide by it.
		float sum = 0.0f;
		for (int j = 0; j < speaker_count; j++) {
			sum = float(double(sum) + 0.5 * (1.0 + double(p_directions[i].dot(p_directions[j]))));
		}
		s.effective_speaker_count = sum;
	}
}

// Weighs each speaker by how closely it faces the source, divides by its crowding, then normalizes
// so that the squares of all speaker volumes add up to 1 and loudness holds while a source
// circles. In stereo at tightness 4, a source straight ahead gives 0.707 on both sides; one
// straight to the right gives about 1.0 right and 0.0009 left. A zero direction has a cosine of 0
// with every speaker, which also gives 0.707 each.
void AudioStreamPlayer3D::Spcap::calculate(const Vector3 &p_source_direction, float p_tightness, int p_volume_count,
		float *r_volumes) {
	float total = 0.0f;
	for (int i = 0; i < speaker_count; i++) {
		Speaker &s = speakers[i];
		float g = powf(1.0f + s.direction.dot(p_source_direction), p_tightness);
		g = float(0.5 * double(g) / double(s.effective_speaker_count));
		s.squared_gain = g * g;
		total += g * g;
	}
	// The total above covers all speakers even if the caller asks for fewer volumes; entries past
	// the count are left untouched.
	const int count = p_volume_count < speaker_count ? p_volume_count : speaker_count;
	for (int i = 0; i < count; i++) {
		// With no weight on any speaker the result is silence instead of a division by zero.
		r_volumes[i] = total > 0.0f ? sqrtf(speakers[i].squared_gain / total) : 0.0f;
	}
}

// ---- Attenuation ----

float AudioStreamPlayer3D::_get_attenuation_db(float p_distance) const {
	// Distance in units of unit_size: at a ratio of 1 the logarithms are practically 0 and the
	// level is unit_db.
	const float r = p_distance / unit_size;
	double level = 0.0;
	switch (attenuation_model) {
		case ATTENUATION_INVERSE_DISTANCE:
			// The factor is 20 / ln(10), which turns the natural logarithm into decibels: a ratio
			// of 2 gives about -6 dB. The small addend keeps the logarithm finite at distance 0,
			// where the level comes to 100 dB before the cap.
			level = 8.685889638065037 * std::log(1.0 / (double(r) + 0.00001));
			break;
		case ATTENUATION_INVERSE_SQUARE_DISTANCE: {
			// Squaring the ratio doubles the fall in decibels: a ratio of 2 gives about -12 dB.
			const float squared = r * r;
			level = 8.685889638065037 * std::log(1.0 / (double(squared) + 0.00001));
		} break;
		case ATTENUATION_LOGARITHMIC:
			// Natural logarithm without the conversion factor, so this falls faster than the plain
			// inverse: a ratio of 2 gives about -13.9 dB.
			level = -20.0 * std::log(double(r) + 0.00001);
			break;
		case ATTENUATION_DISABLED:
			break;
		default:
			ERR_PRINT("Unknown attenuation type");
			break;
	}
	// unit_db is added before the cap, so max_db limits the final level. With unit_db 0 and max_db
	// 3, the inverse model at half the unit size would reach +6 dB and is held at 3.
	const float db = float(level) + unit_db;
	return max_db < db ? max_db : db;
}

// ---- Mixing thread ----

void AudioStreamPlayer3D::_mix_audios(void *p_self) {
	// The server calls back with the pointer given on entering the tree, which is this node.
	static_cast<AudioStreamPlayer3D *>(p_self)->mix_callback();
}

// Runs on the mixing thread with the server lock held. It renders the stream once and then mixes
// that block separately for every published listener, so all of them hear the same samples at
// different gains.
void AudioStreamPlayer3D::mix_callback() {
	int n = 0;
	bool started = false;
	if (!state.begin_mix(&n, &started)) {
		return;
	}
	AudioServer *server = AudioServer::get_singleton();
	// In a pausing block the direct gains ramp down to zero, in a resuming block they ramp up from
	// zero, so neither starts or ends with a click.
	const bool pausing = state.pause_ramp_pending;
	const bool resuming = state.resume_ramp_pending;
	AudioFrame *block = state.block_buffer.data();

	// Published under the server lock, which this callback holds: the set is whole.
	const int count = listener_output_count;
	// With no listener, the pause mode leaves the playback untouched so its position stands still,
	// while the mix mode renders a block nobody hears to keep time moving.
	if (count > 0 || out_of_range_mode == OUT_OF_RANGE_MIX) {
		// One block serves all listeners, so their Doppler rates are averaged: 1.2 and 0.8 play at
		// 1.0.
		float rate = 1.0f;
		if (count > 0) {
			float sum = 0.0f;
			for (int i = 0; i < count; i++) {
				sum += listener_outputs[i].pitch_scale;
			}
			rate = sum / float(count);
		}
		state.playback->mix(block, state.pitch_scale.load() * rate, n);
	}

	const int cc = server->get_channel_count();
	const int bus_count = server->get_bus_count();
	const float mix_rate = server->get_mix_rate();
	const float cutoff = attenuation_filter_cutoff_hz.load();

	for (int i = 0; i < count; i++) {
		ListenerOutput3D current = listener_outputs[i];

		// Finds the record of the same viewport from the last block and swaps it to index i, so
		// both arrays line up. The search starts at i because the slots before it already belong
		// to listeners handled in this block.
		bool glide = false;
		bool found = false;
		for (int j = i; j < last_output_count; j++) {
			if (last_outputs[j].listener == current.listener) {
				if (j != i) {
					const ListenerOutput3D swap = last_outputs[i];
					last_outputs[i] = last_outputs[j];
					last_outputs[j] = swap;
				}
				found = true;
				// In the first block after a start there is no filter history worth continuing, so
				// the filter begins cleared even if a record exists.
				glide = !started;
				break;
			}
		}
		if (!found) {
			// The record that stood here may still belong to a later listener.
			if (last_output_count < MAX_OUTPUTS) {
				// Moves the displaced record to the end instead of losing it. With old records A,
				// B and new listeners C, B, A goes to slot 2, C takes slot 0 and B is still found
				// in slot 1. If the array is full, the displaced record is overwritten.
				last_outputs[last_output_count] = last_outputs[i];
				last_output_count++;
			}
			// A new listener becomes its own predecessor, so its gains start at the target and do
			// not ramp, unless a pause or resume is under way.
			last_outputs[i] = current;
		}
		const ListenerOutput3D &previous = last_outputs[i];

		// A high shelf scales what lies above the cutoff by filter_gain, so distance or angle
		// dulls the sound without touching the lows.
		current.filter.set_mode(AudioBiquadFilter::MODE_HIGH_SHELF);
		current.filter.set_sampling_rate(mix_rate);
		current.filter.set_cutoff(cutoff);
		current.filter.set_resonance(1.0f);
		current.filter.set_stages(1);
		current.filter.set_gain(current.filter_gain);

		// Channels come in stereo pairs, at most four of them, and each pair has two filter
		// sections, left at k * 2 and right at k * 2 + 1.
		for (int k = 0; k < cc && k < 4; k++) {
			const AudioFrame to = pausing ? AudioFrame(0, 0) : current.gains[k];
			const AudioFrame from = resuming ? AudioFrame(0, 0) : previous.gains[k];
			// Linear ramp over the block. From 0 to 1 in 4 frames the gains are 0, 0.25, 0.5 and
			// 0.75; the next block starts at 1, so the target is not applied twice.
			const AudioFrame step = (to - from) / float(n);

			const int target_bus = current.target_bus;
			// A bus that does not exist or has too few channels for this pair is skipped, and the
			// reverb send of the pair is skipped with it.
			if (target_bus < 0 || target_bus >= bus_count || server->get_bus_channels(target_bus) < k + 1) {
				continue;
			}
			AudioFrame *out = server->thread_get_channel_mix_buffer(target_bus, k);
			if (!out) {
				continue;
			}

			AudioBiquadFilter::Section &left = current.filter_processors[k * 2];
			AudioBiquadFilter::Section &right = current.filter_processors[k * 2 + 1];
			if (glide) {
				// Copies the sections with their sample history so the filter carries on where the
				// last block ended. The copies still point at the old record's filter and must be
				// turned to the new one before update().
				left = previous.filter_processors[k * 2];
				right = previous.filter_processors[k * 2 + 1];
				left.filter = &current.filter;
				right.filter = &current.filter;
				left.update(n);
				right.update(n);
			} else {
				left.filter = &current.filter;
				right.filter = &current.filter;
				// Clears the delayed input and output samples, so nothing from earlier audio rings
				// into the new start.
				left.x1 = left.x2 = left.y1 = left.y2 = 0.0f;
				right.x1 = right.x2 = right.y1 = right.y2 = 0.0f;
				left.update(0);
				right.update(0);
			}

			// The gain is applied before the filter, and the result is added to the bus, since
			// other players write to the same buffer.
			AudioFrame g = from;
			if (glide) {
				for (int f = 0; f < n; f++) {
					float l = block[f].l * g.l;
					float r = block[f].r * g.r;
					left.process_sample_ramped(l);
					right.process_sample_ramped(r);
					out[f] += AudioFrame(l, r);
					g += step;
				}
			} else {
				for (int f = 0; f < n; f++) {
					float l = block[f].l * g.l;
					float r = block[f].r * g.r;
					left.process_sample(l);
					right.process_sample(r);
					out[f] += AudioFrame(l, r);
					g += step;
				}
			}

			// The send takes the block before the direct gain and the filter.
			const int reverb_bus = current.reverb_bus;
			if (reverb_bus < 0 || reverb_bus >= bus_count || server->get_bus_channels(reverb_bus) < k + 1) {
				continue;
			}
			AudioFrame *rout = server->thread_get_channel_mix_buffer(reverb_bus, k);
			if (!rout) {
				continue;
			}
			// The old send gains only make sense on the bus they were used on, so the ramp runs
			// only while the bus stays the same; after a change the send starts at its target
			// level.
			if (reverb_bus == previous.reverb_bus) {
				AudioFrame rg = previous.reverb_gains[k];
				const AudioFrame rstep = (current.reverb_gains[k] - rg) / float(n);
				for (int f = 0; f < n; f++) {
					rout[f] += block[f] * rg;
					rg += rstep;
				}
			} else {
				const AudioFrame rg = current.reverb_gains[k];
				for (int f = 0; f < n; f++) {
					rout[f] += block[f] * rg;
				}
			}
		}

		// Keeps the gains and the filter history this block ended with as the starting point for
		// the next one. From here on, previous refers to the new record.
		last_outputs[i] = current;
		// The kept processors point at the kept record's filter, not at the copy above.
		for (int p = 0; p < 8; p++) {
			if (last_outputs[i].filter_processors[p].filter) {
				last_outputs[i].filter_processors[p].filter = &last_outputs[i].filter;
			}
		}
	}
	// Drops the records of listeners that are gone, including displaced ones that were pushed past
	// the end of the set.
	last_output_count = count;
	state.end_mix();
	// Lets the next physics step compute a new set; until then the same one would be mixed again.
	outputs_fresh = false;
}

// ---- Physics step ----

bool AudioStreamPlayer3D::compute_listener_outputs() {
	// Builds the whole set in a local array and takes the server lock only to copy it out. Returns
	// false only if the node has no world; a set with no listeners is still published and counts
	// as success.
	const Vector3 source_velocity =
			doppler_tracking != DOPPLER_TRACKING_DISABLED ? velocity_tracker->get_tracked_linear_velocity() : Vector3();

	Ref<World> world = get_world();
	ERR_FAIL_COND_V(world.is_null(), false);
	AudioServer *server = AudioServer::get_singleton();

	const Transform global = get_global_transform();
	const Vector3 global_pos = global.origin;
	// The bus is looked up by name for each set, because indices can shift when the layout
	// changes.
	const int bus_index = server->find_bus_index(state.bus);

	PhysicsDirectSpaceState *space_state = world->get_direct_space_state();
	PhysicsDirectSpaceState::ShapeResult sr[MAX_INTERSECT_AREAS];
	const int areas = space_state->intersect_point(global_pos, sr, MAX_INTERSECT_AREAS, Set<RID>(), area_mask, false, true);
	Area *area = nullptr;
	// The first area that redirects the bus or has a reverb bus wins, in the order the physics
	// query returns them; the others have no effect.
	for (int i = 0; i < areas && i < MAX_INTERSECT_AREAS; i++) {
		Area *candidate = Object::cast_to<Area>(sr[i].collider);
		if (candidate && (candidate->is_overriding_audio_bus() || candidate->is_using_reverb_bus())) {
			area = candidate;
			break;
		}
	}

	// The registry as it stands now: a camera that leaves in a handler cannot break the walk.
	Vector<Camera *> cameras;
	for (const Set<Camera *>::Element *e = world->get_cameras().front(); e; e = e->next()) {
		cameras.push_back(e->get());
	}

	const AudioServer::SpeakerMode mode = server->get_speaker_mode();
	const int cc = server->get_channel_count();
	// Number of channel pairs to fill, kept within the four that a record holds. This counts on
	// the mode values being numbered in step with their pairs.
	int vol_count = int(mode) + 1;
	vol_count = vol_count < 1 ? 1 : (vol_count > 4 ? 4 : vol_count);

	ListenerOutput3D outputs[MAX_OUTPUTS];
	int count = 0;
	// Cameras beyond the MAX_OUTPUTS limit are not heard. Viewports that are not audio listeners
	// use up no slot.
	for (int c = 0; c < cameras.size() && count < MAX_OUTPUTS; c++) {
		Camera *camera = cameras[c];
		Viewport *vp = camera->get_viewport();
		if (!vp || !vp->is_audio_listener()) {
			continue;
		}
		// A Listener node set on the viewport takes the place of its camera as the point of
		// hearing.
		Listener *listener_node = vp->get_listener();
		const bool listener_is_camera = listener_node == nullptr;
		const Spatial *listener = listener_is_camera ? static_cast<Spatial *>(camera) : listener_node;

		const Transform listener_xform = listener->get_global_transform();
		// Removing the listener's scale keeps the distance in world units and the direction
		// undistorted.
		const Transform listener_ortho = listener_xform.orthonormalized();
		const Vector3 local_pos = listener_ortho.affine_inverse().xform(global_pos);
		const float dist = local_pos.length();

		Vector3 area_sound_pos;
		// A uniform reverb is heard as coming from the area, so its level and direction are taken
		// from the area's point nearest to the listener, not from the source.
		const bool reverb_point = area && area->is_using_reverb_bus() && area->get_reverb_uniformity() > 0;
		if (reverb_point) {
			const Vector3 closest = space_state->get_closest_point_to_object_volume(area->get_rid(), listener_xform.origin);
			area_sound_pos = listener_xform.affine_inverse().xform(closest);
		}
		// Only the distance to such an area drops a listener from the set. Otherwise a source past
		// max_distance stays in it with its direct gain at zero, through the fade below.
		if (max_distance > 0 && reverb_point && area_sound_pos.length() > max_distance) {
			continue;
		}

		float multiplier = db_to_linear(_get_attenuation_db(dist));
		// Fades linearly to silence at max_distance on top of the attenuation model: at 25 of 100
		// the gain is multiplied by 0.75. A max_distance of 0 means no limit.
		if (max_distance > 0) {
			const float ratio = dist / max_distance;
			const double left = 1.0 - double(ratio);
			multiplier = float((left > 0.0 ? left : 0.0) * double(multiplier));
		}

		// The quieter the sound, the stronger the shelf. With a gain of 0.25 and a filter setting
		// of -24 dB the shelf gets -18 dB; a gain of 1 or more leaves it at 0 dB.
		const double capped = double(multiplier) < 1.0 ? double(multiplier) : 1.0;
		float db_att = float((1.0 - capped) * double(attenuation_filter_db));

		if (emission_angle_enabled) {
			// The angle lies between the line from listener to source and the source's local +Z,
			// so it is 0 when the listener stands on the source's -Z side. A source at the origin
			// is unfiltered for a listener at (0, 0, -5) and at 180 degrees for one at (0, 0, 5).
			// Outside the cone only the shelf drops, not the gain.
			const Vector3 to_source = (global_pos - listener_xform.origin).normalized();
			const Vector3 emit_axis = global.basis.get_axis(2).normalized();
			const float angle = float(double(acosf(to_source.dot(emit_axis))) * 180.0 / Math_PI);
			if (angle > emission_angle) {
				db_att += emission_angle_filter_attenuation_db;
			}
		}

		ListenerOutput3D &output = outputs[count];
		output.filter_gain = db_to_linear(db_att);

		// A source exactly at the listener has no direction; the zero vector avoids dividing by 0
		// and keeps the panning defined.
		const Vector3 direction = local_pos.length_squared() == 0.0f ? Vector3() : local_pos / dist;

		const int speakers = main_speaker_count(mode);
		Spcap spcap(speakers, speaker_directions);
		float volumes[7] = { 0, 0, 0, 0, 0, 0, 0 };
		spcap.calculate(direction, 4.0f, speakers, volumes);
		// The pairs are front, centre with low frequency, rear and side, in the order of the
		// speaker direction table.
		output.gains[0] = AudioFrame(volumes[0], volumes[1]);
		if (mode >= AudioServer::SPEAKER_SURROUND_31 && mode <= AudioServer::SPEAKER_SURROUND_71) {
			// The low-frequency channel always at full level before distance.
			output.gains[1] = AudioFrame(volumes[2], 1.0f);
		}
		if (mode >= AudioServer::SPEAKER_SURROUND_51 && mode <= AudioServer::SPEAKER_SURROUND_71) {
			output.gains[2] = AudioFrame(volumes[3], volumes[4]);
		}
		if (mode == AudioServer::SPEAKER_SURROUND_71) {
			output.gains[3] = AudioFrame(volumes[5], volumes[6]);
		}
		for (int k = 0; k < cc && k < 4; k++) {
			output.gains[k] *= multiplier;
		}

		output.target_bus = bus_index;
		// A negative index means no send; mix_callback() skips it.
		output.reverb_bus = -1;
		bool reverb_filled = false;
		if (area) {
			if (area->is_overriding_audio_bus()) {
				output.target_bus = server->find_bus_index(area->get_audio_bus());
			}
			if (area->is_using_reverb_bus()) {
				reverb_filled = true;
				output.reverb_bus = server->find_bus_index(area->get_reverb_bus());
				const float send = area->get_reverb_amount();
				const float uniformity = area->get_reverb_uniformity();
				AudioFrame *rg = output.reverb_gains;
				if (uniformity > 0.0f) {
					// The send level follows the distance to the area, by the same model as the
					// direct sound.
					const float ratt = db_to_linear(_get_attenuation_db(area_sound_pos.length()));
					const float centre = uniform_reverb_centre_level(mode);
					const AudioFrame centre_frame(centre, centre);
					if (ratt < 1.0f) {
						// Pairs the panning leaves alone start from silence.
						for (int k = 0; k < 4; k++) {
							rg[k] = AudioFrame(0, 0);
						}
						Vector3 rel(area_sound_pos.x, 0.0f, area_sound_pos.z);
						// Height is ignored. A listener directly above, below or at the point gets
						// a zero vector, which makes c 0.5 and the pair even.
						rel = rel.x * rel.x + rel.z * rel.z == 0.0f ? Vector3() : rel.normalized();
						// Maps the sideways direction from -1..1 to 0..1: fully right gives c = 1
						// and the pair (0, 1).
						const float c = float(double(rel.x) * 0.5 + 0.5);
						rg[0] = AudioFrame(1.0f - c, c);
						if (cc >= 3) {
							// Compares the direction with the two front diagonals; the rear pair
							// takes the complements, because each rear corner lies opposite a
							// front one. Fully right gives xl about 0.15 and xr about 0.85, and
							// the rear pair becomes the same 0.15 and 0.85.
							const float xl = float(double(Vector3(-0.70710677f, 0.0f, -0.70710677f).dot(rel)) * 0.5 + 0.5);
							const float xr = float(double(Vector3(0.70710677f, 0.0f, -0.70710677f).dot(rel)) * 0.5 + 0.5);
							rg[1] = AudioFrame(xl, xr);
							rg[2] = AudioFrame(1.0f - xr, 1.0f - xl);
						}
						if (cc == 4) {
							rg[3] = AudioFrame(1.0f - c, c);
						}
						for (int k = 0; k < vol_count; k++) {
							// The nearer the area, the less direction remains. In stereo with ratt
							// 0.5, the pair (0, 1) moves halfway to (0.5, 0.5) and becomes (0.25,
							// 0.75). From a ratt of 1 on, the level is fully even.
							rg[k] = rg[k] + (centre_frame - rg[k]) * ratt;
						}
					} else {
						for (int k = 0; k < vol_count; k++) {
							rg[k] = centre_frame;
						}
					}
					for (int k = 0; k < vol_count; k++) {
						// Uniformity blends from the direct gains to the area's own level, then
						// the send amount scales the result. A direct gain of 0.2, an area level
						// of 0.4, uniformity 0.5 and send 0.5 give 0.3 * 0.5 = 0.15.
						rg[k] = (output.gains[k] + (rg[k] * ratt - output.gains[k]) * uniformity) * send;
					}
				} else {
					for (int k = 0; k < vol_count; k++) {
						rg[k] = output.gains[k] * send;
					}
				}
			}
		}

		float pitch = 1.0f;
		if (doppler_tracking != DOPPLER_TRACKING_DISABLED) {
			Vector3 listener_velocity;
			// Only a camera that tracks its own velocity counts as moving; a Listener node is
			// treated as standing still.
			if (listener_is_camera && camera->get_doppler_tracking() != Camera::DOPPLER_TRACKING_DISABLED) {
				listener_velocity = camera->get_doppler_tracked_velocity();
			}
			const Vector3 local_velocity = listener_ortho.basis.xform_inv(source_velocity - listener_velocity);
			if (local_velocity != Vector3()) {
				const float speed = local_velocity.length();
				// The cosine between the direction to the source and its relative motion, so
				// despite the name it is positive when the source moves away and negative when it
				// closes in. At 34.3 units per second, moving away gives 343 / 377.3, about 0.91,
				// and closing in gives 343 / 308.7, about 1.11.
				const float approaching = direction.dot(local_velocity / speed);
				const float divisor = 343.0f + speed * approaching;
				// Closing in at the speed of sound or faster has no finite pitch: the
				// highest one stands for it.
				pitch = divisor > 0.0f ? 343.0f / divisor : 8.0f;
				// Held to three octaves down or up.
				pitch = pitch < 0.125f ? 0.125f : (pitch > 8.0f ? 8.0f : pitch);
				if (!std::isfinite(pitch)) {
					pitch = 1.0f;
				}
			}
		}
		output.pitch_scale = pitch;

		if (!reverb_filled) {
			for (int k = 0; k < vol_count; k++) {
				output.reverb_gains[k] = AudioFrame(0, 0);
			}
		}
		// The viewport is the key by which mix_callback() finds this listener's record from the
		// block before.
		output.listener = vp;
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

// ---- Main thread ----

void AudioStreamPlayer3D::set_stream(Ref<AudioStream> p_stream) {
	state.set_stream(p_stream);
}

Ref<AudioStream> AudioStreamPlayer3D::get_stream() const {
	return state.stream;
}

void AudioStreamPlayer3D::set_unit_db(float p_volume) {
	unit_db = p_volume;
}

float AudioStreamPlayer3D::get_unit_db() const {
	return unit_db;
}

// The unit size is the distance at which the level equals unit_db, and it divides the distance, so
// it must not be 0.
void AudioStreamPlayer3D::set_unit_size(float p_volume) {
	unit_size = p_volume;
}

float AudioStreamPlayer3D::get_unit_size() const {
	return unit_size;
}

void AudioStreamPlayer3D::set_max_db(float p_boost) {
	max_db = p_boost;
}

float AudioStreamPlayer3D::get_max_db() const {
	return max_db;
}

void AudioStreamPlayer3D::set_pitch_scale(float p_pitch_scale) {
	state.set_pitch_scale(p_pitch_scale);
}

float AudioStreamPlayer3D::get_pitch_scale() const {
	return state.pitch_scale;
}

void AudioStreamPlayer3D::play(float p_from_pos) {
	if (!is_playing()) {
		// Every listener starts afresh. The mixing thread owns the count otherwise.
		AudioServer *server = AudioServer::get_singleton();
		ERR_FAIL_NULL(server);
		server->lock();
		last_output_count = 0;
		server->unlock();
	}
	if (state.request_play(p_from_pos)) {
		// A set left from before may describe old positions; clearing the flag makes the next
		// physics step compute a new one.
		outputs_fresh = false;
		set_physics_process_internal(true);
	}
}

void AudioStreamPlayer3D::seek(float p_seconds) {
	state.seek(p_seconds);
}

void AudioStreamPlayer3D::stop() {
	// The physics step is switched off only if the state reports that the stop took effect.
	if (state.stop()) {
		set_physics_process_internal(false);
	}
}

bool AudioStreamPlayer3D::is_playing() const {
	return state.is_playing();
}

float AudioStreamPlayer3D::get_playback_position() {
	return state.get_playback_position();
}

void AudioStreamPlayer3D::set_bus(const StringName &p_bus) {
	state.set_bus(p_bus);
}

StringName AudioStreamPlayer3D::get_bus() const {
	return state.get_bus();
}

void AudioStreamPlayer3D::set_autoplay(bool p_enable) {
	autoplay = p_enable;
}

bool AudioStreamPlayer3D::is_autoplay_enabled() {
	return autoplay;
}

// Backs the "playing" property: setting it to true plays from the beginning.
void AudioStreamPlayer3D::_set_playing(bool p_enable) {
	if (p_enable) {
		play(0.0f);
	} else {
		stop();
	}
}

bool AudioStreamPlayer3D::_is_active() const {
	return state.mixing;
}

void AudioStreamPlayer3D::set_max_distance(float p_metres) {
	// Negative distances are refused and the old value stays; 0 switches the limit off.
	ERR_FAIL_COND(p_metres < 0.0);
	max_distance = p_metres;
}

float AudioStreamPlayer3D::get_max_distance() const {
	return max_distance;
}

void AudioStreamPlayer3D::set_area_mask(uint32_t p_mask) {
	area_mask = p_mask;
}

uint32_t AudioStreamPlayer3D::get_area_mask() const {
	return area_mask;
}

void AudioStreamPlayer3D::set_emission_angle(float p_angle) {
	ERR_FAIL_COND(p_angle < 0 || p_angle > 90);
	emission_angle = p_angle;
}

float AudioStreamPlayer3D::get_emission_angle() const {
	return emission_angle;
}

void AudioStreamPlayer3D::set_emission_angle_enabled(bool p_enable) {
	emission_angle_enabled = p_enable;
}

bool AudioStreamPlayer3D::is_emission_angle_enabled() const {
	return emission_angle_enabled;
}

void AudioStreamPlayer3D::set_emission_angle_filter_attenuation_db(float p_angle_attenuation_db) {
	emission_angle_filter_attenuation_db = p_angle_attenuation_db;
}

float AudioStreamPlayer3D::get_emission_angle_filter_attenuation_db() const {
	return emission_angle_filter_attenuation_db;
}

void AudioStreamPlayer3D::set_attenuation_filter_cutoff_hz(float p_hz) {
	// Read by the mixing thread once per block, so a change is heard without waiting for a new
	// listener set.
	attenuation_filter_cutoff_hz = p_hz;
}

float AudioStreamPlayer3D::get_attenuation_filter_cutoff_hz() const {
	return attenuation_filter_cutoff_hz;
}

void AudioStreamPlayer3D::set_attenuation_filter_db(float p_db) {
	attenuation_filter_db = p_db;
}

float AudioStreamPlayer3D::get_attenuation_filter_db() const {
	return attenuation_filter_db;
}

void AudioStreamPlayer3D::set_attenuation_model(AttenuationModel p_model) {
	ERR_FAIL_INDEX((int)p_model, 4);
	attenuation_model = p_model;
}

AudioStreamPlayer3D::AttenuationModel AudioStreamPlayer3D::get_attenuation_model() const {
	return attenuation_model;
}

void AudioStreamPlayer3D::set_out_of_range_mode(OutOfRangeMode p_mode) {
	ERR_FAIL_INDEX((int)p_mode, 2);
	// Stored as a plain integer because the mixing thread reads it while the main thread may write
	// it.
	out_of_range_mode = int(p_mode);
}

AudioStreamPlayer3D::OutOfRangeMode AudioStreamPlayer3D::get_out_of_range_mode() const {
	return OutOfRangeMode(out_of_range_mode.load());
}

void AudioStreamPlayer3D::set_doppler_tracking(DopplerTracking p_tracking) {
	if (doppler_tracking == p_tracking) {
		return;
	}
	doppler_tracking = p_tracking;
	if (p_tracking != DOPPLER_TRACKING_DISABLED) {
		// Without transform notifications the velocity tracker would get no new positions.
		set_notify_transform(true);
		velocity_tracker->set_track_physics_step(p_tracking == DOPPLER_TRACKING_PHYSICS_STEP);
		if (is_inside_tree()) {
			// Starts the history at the present position, so movement made while tracking was off
			// does not show up as speed. Outside the tree, entering it does the same.
			velocity_tracker->reset(get_global_transform().origin);
		}
	} else {
		set_notify_transform(false);
	}
}

AudioStreamPlayer3D::DopplerTracking AudioStreamPlayer3D::get_doppler_tracking() const {
	return doppler_tracking;
}

void AudioStreamPlayer3D::set_stream_paused(bool p_pause) {
	state.set_stream_paused(p_pause);
}

bool AudioStreamPlayer3D::get_stream_paused() const {
	return state.stream_paused;
}

Ref<AudioStreamPlayback> AudioStreamPlayer3D::get_stream_playback() {
	return state.playback;
}

void AudioStreamPlayer3D::validate_property(PropertyInfo &p_property) const {
	audio_player_validate_bus_property(p_property);
}

void AudioStreamPlayer3D::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			velocity_tracker->reset(get_global_transform().origin);
			ERR_FAIL_NULL(AudioServer::get_singleton());
			// Must be matched by the removal on leaving the tree with the same function and
			// pointer, or the server would go on calling this node. Registered before autoplay
			// starts.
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
			// A node allowed to run while the tree is paused keeps playing.
			if (!can_process()) {
				state.set_stream_paused(true);
			}
		} break;
		case NOTIFICATION_UNPAUSED: {
			state.set_stream_paused(false);
		} break;
		case NOTIFICATION_TRANSFORM_CHANGED: {
			if (doppler_tracking != DOPPLER_TRACKING_DISABLED) {
				velocity_tracker->update_position(get_global_transform().origin);
			}
		} break;
		case NOTIFICATION_INTERNAL_PHYSICS_PROCESS: {
			// Skips the work while the last set is still waiting to be mixed. If computing fails,
			// the play request stays untaken for a later step.
			if (!outputs_fresh && !compute_listener_outputs()) {
				return;
			}
			if (state.take_play_request()) {
				// Processing is switched off before the signal, so a handler that calls play()
				// again can switch it back on.
				set_physics_process_internal(false);
				emit_signal(SceneStringNames::get_singleton()->finished);
			}
		} break;
		default:
			break;
	}
}

// Properties refer to their setters and getters by name, so a renamed method must be changed in
// both its binding and its property.
void AudioStreamPlayer3D::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_stream", &AudioStreamPlayer3D::set_stream);
	ClassDB::bind_method("get_stream", &AudioStreamPlayer3D::get_stream);
	ClassDB::bind_method("set_unit_db", &AudioStreamPlayer3D::set_unit_db);
	ClassDB::bind_method("get_unit_db", &AudioStreamPlayer3D::get_unit_db);
	ClassDB::bind_method("set_unit_size", &AudioStreamPlayer3D::set_unit_size);
	ClassDB::bind_method("get_unit_size", &AudioStreamPlayer3D::get_unit_size);
	ClassDB::bind_method("set_max_db", &AudioStreamPlayer3D::set_max_db);
	ClassDB::bind_method("get_max_db", &AudioStreamPlayer3D::get_max_db);
	ClassDB::bind_method("set_pitch_scale", &AudioStreamPlayer3D::set_pitch_scale);
	ClassDB::bind_method("get_pitch_scale", &AudioStreamPlayer3D::get_pitch_scale);
	ClassDB::bind_method("play", &AudioStreamPlayer3D::play, 0.0);
	ClassDB::bind_method("seek", &AudioStreamPlayer3D::seek);
	ClassDB::bind_method("stop", &AudioStreamPlayer3D::stop);
	ClassDB::bind_method("is_playing", &AudioStreamPlayer3D::is_playing);
	ClassDB::bind_method("get_playback_position", &AudioStreamPlayer3D::get_playback_position);
	ClassDB::bind_method("set_bus", &AudioStreamPlayer3D::set_bus);
	ClassDB::bind_method("get_bus", &AudioStreamPlayer3D::get_bus);
	ClassDB::bind_method("set_autoplay", &AudioStreamPlayer3D::set_autoplay);
	ClassDB::bind_method("is_autoplay_enabled", &AudioStreamPlayer3D::is_autoplay_enabled);
	ClassDB::bind_method("_set_playing", &AudioStreamPlayer3D::_set_playing);
	ClassDB::bind_method("_is_active", &AudioStreamPlayer3D::_is_active);
	ClassDB::bind_method("set_max_distance", &AudioStreamPlayer3D::set_max_distance);
	ClassDB::bind_method("get_max_distance", &AudioStreamPlayer3D::get_max_distance);
	ClassDB::bind_method("set_area_mask", &AudioStreamPlayer3D::set_area_mask);
	ClassDB::bind_method("get_area_mask", &AudioStreamPlayer3D::get_area_mask);
	ClassDB::bind_method("set_emission_angle", &AudioStreamPlayer3D::set_emission_angle);
	ClassDB::bind_method("get_emission_angle", &AudioStreamPlayer3D::get_emission_angle);
	ClassDB::bind_method("set_emission_angle_enabled", &AudioStreamPlayer3D::set_emission_angle_enabled);
	ClassDB::bind_method("is_emission_angle_enabled", &AudioStreamPlayer3D::is_emission_angle_enabled);
	ClassDB::bind_method("set_emission_angle_filter_attenuation_db", &AudioStreamPlayer3D::set_emission_angle_filter_attenuation_db);
	ClassDB::bind_method("get_emission_angle_filter_attenuation_db", &AudioStreamPlayer3D::get_emission_angle_filter_attenuation_db);
	ClassDB::bind_method("set_attenuation_filter_cutoff_hz", &AudioStreamPlayer3D::set_attenuation_filter_cutoff_hz);
	ClassDB::bind_method("get_attenuation_filter_cutoff_hz", &AudioStreamPlayer3D::get_attenuation_filter_cutoff_hz);
	ClassDB::bind_method("set_attenuation_filter_db", &AudioStreamPlayer3D::set_attenuation_filter_db);
	ClassDB::bind_method("get_attenuation_filter_db", &AudioStreamPlayer3D::get_attenuation_filter_db);
	ClassDB::bind_method("set_attenuation_model", &AudioStreamPlayer3D::set_attenuation_model);
	ClassDB::bind_method("get_attenuation_model", &AudioStreamPlayer3D::get_attenuation_model);
	ClassDB::bind_method("set_out_of_range_mode", &AudioStreamPlayer3D::set_out_of_range_mode);
	ClassDB::bind_method("get_out_of_range_mode", &AudioStreamPlayer3D::get_out_of_range_mode);
	ClassDB::bind_method("set_doppler_tracking", &AudioStreamPlayer3D::set_doppler_tracking);
	ClassDB::bind_method("get_doppler_tracking", &AudioStreamPlayer3D::get_doppler_tracking);
	ClassDB::bind_method("set_stream_paused", &AudioStreamPlayer3D::set_stream_paused);
	ClassDB::bind_method("get_stream_paused", &AudioStreamPlayer3D::get_stream_paused);
	ClassDB::bind_method("get_stream_playback", &AudioStreamPlayer3D::get_stream_playback);
	// Bound because the constructor connects the server's signal to it by name.
	ClassDB::bind_method("_bus_layout_changed", &AudioStreamPlayer3D::_bus_layout_changed);

	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "stream", PROPERTY_HINT_RESOURCE_TYPE, "AudioStream"),
			"set_stream", "get_stream");
	ClassDB::add_property(cls,
			PropertyInfo(Variant::INT, "attenuation_model", PROPERTY_HINT_ENUM, "Inverse,InverseSquare,Log,Disabled"),
			"set_attenuation_model", "get_attenuation_model");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "unit_db", PROPERTY_HINT_RANGE, "-80,80"), "set_unit_db",
			"get_unit_db");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "unit_size", PROPERTY_HINT_RANGE, "0.1,100,0.1"),
			"set_unit_size", "get_unit_size");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "max_db", PROPERTY_HINT_RANGE, "-24,6"), "set_max_db",
			"get_max_db");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "pitch_scale", PROPERTY_HINT_RANGE, "0.01,4,0.01,or_greater"),
			"set_pitch_scale", "get_pitch_scale");
	// Shown in the editor but not stored with the scene; autoplay is the setting that is saved.
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "playing", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_EDITOR),
			"_set_playing", "is_playing");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "autoplay"), "set_autoplay", "is_autoplay_enabled");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "stream_paused"), "set_stream_paused", "get_stream_paused");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "max_distance", PROPERTY_HINT_EXP_RANGE, "0,4096,1,or_greater"),
			"set_max_distance", "get_max_distance");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "out_of_range_mode", PROPERTY_HINT_ENUM, "Mix,Pause"),
			"set_out_of_range_mode", "get_out_of_range_mode");
	// The hint is empty here because the bus names are known only at run time; validate_property()
	// handles it.
	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "bus", PROPERTY_HINT_ENUM, ""), "set_bus", "get_bus");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "area_mask", PROPERTY_HINT_LAYERS_2D_PHYSICS, ""),
			"set_area_mask", "get_area_mask");
	ClassDB::add_property_group(cls, "Emission Angle", "emission_angle");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "emission_angle_enabled"), "set_emission_angle_enabled",
			"is_emission_angle_enabled");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "emission_angle_degrees", PROPERTY_HINT_RANGE, "0.1,90,0.1"),
			"set_emission_angle", "get_emission_angle");
	ClassDB::add_property(cls,
			PropertyInfo(Variant::REAL, "emission_angle_filter_attenuation_db", PROPERTY_HINT_RANGE, "-80,0,0.1"),
			"set_emission_angle_filter_attenuation_db", "get_emission_angle_filter_attenuation_db");
	ClassDB::add_property_group(cls, "Attenuation Filter", "attenuation_filter_");
	ClassDB::add_property(cls,
			PropertyInfo(Variant::REAL, "attenuation_filter_cutoff_hz", PROPERTY_HINT_RANGE, "1,20500,1"),
			"set_attenuation_filter_cutoff_hz", "get_attenuation_filter_cutoff_hz");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "attenuation_filter_db", PROPERTY_HINT_RANGE, "-80,0,0.1"),
			"set_attenuation_filter_db", "get_attenuation_filter_db");
	ClassDB::add_property_group(cls, "Doppler", "doppler_");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "doppler_tracking", PROPERTY_HINT_ENUM, "Disabled,Idle,Physics"),
			"set_doppler_tracking", "get_doppler_tracking");

	ClassDB::add_signal(cls, MethodSignature("finished"));

	ClassDB::bind_integer_constant(cls, StringName(), "ATTENUATION_INVERSE_DISTANCE", ATTENUATION_INVERSE_DISTANCE);
	ClassDB::bind_integer_constant(cls, StringName(), "ATTENUATION_INVERSE_SQUARE_DISTANCE", ATTENUATION_INVERSE_SQUARE_DISTANCE);
	ClassDB::bind_integer_constant(cls, StringName(), "ATTENUATION_LOGARITHMIC", ATTENUATION_LOGARITHMIC);
	ClassDB::bind_integer_constant(cls, StringName(), "ATTENUATION_DISABLED", ATTENUATION_DISABLED);
	ClassDB::bind_integer_constant(cls, StringName(), "OUT_OF_RANGE_MIX", OUT_OF_RANGE_MIX);
	ClassDB::bind_integer_constant(cls, StringName(), "OUT_OF_RANGE_PAUSE", OUT_OF_RANGE_PAUSE);
	ClassDB::bind_integer_constant(cls, StringName(), "DOPPLER_TRACKING_DISABLED", DOPPLER_TRACKING_DISABLED);
	ClassDB::bind_integer_constant(cls, StringName(), "DOPPLER_TRACKING_IDLE_STEP", DOPPLER_TRACKING_IDLE_STEP);
	ClassDB::bind_integer_constant(cls, StringName(), "DOPPLER_TRACKING_PHYSICS_STEP", DOPPLER_TRACKING_PHYSICS_STEP);
}

AudioStreamPlayer3D::AudioStreamPlayer3D() {
	// Created first, since entering the tree and the Doppler setter use the tracker without
	// checking it.
	velocity_tracker.create_new();
	if (AudioServer::get_singleton()) {
		AudioServer::get_singleton()->connect("bus_layout_changed", this, "_bus_layout_changed");
	}
	// The node's scale has no meaning for a sound source and is kept out of its transform.
	set_disable_scale(true);
}

AudioStreamPlayer3D::~AudioStreamPlayer3D() {
}
