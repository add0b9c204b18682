// The player's frame step: resolving track paths into shared records, applying every
// playing animation to them, and writing the results back once per step.

#include <cmath>

#include "core/math/basis.h"
#include "core/math/math_funcs.h"
#include "core/math/transform.h"
#include "core/message_queue.h"
#include "scene/2d/node_2d.h"
#include "scene/3d/skeleton.h"
#include "scene/3d/spatial.h"
#include "scene/animation/animation_player.h"
#include "scene/main/scene_tree.h"
#include "scene/scene_string_names.h"
#include "servers/audio/audio_stream.h"

namespace {

// Each step starts in process_frame, which opens a new pass number and runs the current cursor,
// then the fades, through process_cursor. That moves a position and hands the distance travelled
// to the track loop, which reads cached records instead of paths. Transform, bezier and
// interpolated value tracks only accumulate into records stamped with the pass; method, audio,
// nested and key-triggered value tracks act at once. The accumulated results are then written out,
// and only after that is an ended animation followed by the queue or a signal. Calls made by
// tracks can clear the records, so handlers compare cache_generation before touching them again.
Vector3 lerp_vector(const Vector3 &p_a, const Vector3 &p_b, float p_weight) {
	return p_a + (p_b - p_a) * p_weight;
}

// The nested animation's offset: wrapped into a looping length, else limited to it.
float nested_offset(float p_elapsed, const Animation *p_nested) {
	// For a looping length of 2, an elapsed 5 gives 1 and an elapsed -0.5 gives 1.5, since fmod
	// keeps the sign of its first operand and the length is added back. Without a loop, 5 is cut
	// to 2.
	const float length = p_nested->get_length();
	if (p_nested->has_loop()) {
		if (length == 0) {
			return 0;
		}
		float r = std::fmod(p_elapsed, length);
		if (r != 0 && (r < 0) != (length < 0)) {
			r += length;
		}
		return r;
	}
	return MIN(p_elapsed, length);
}

} // namespace

// ---- Node caches ----

void AnimationPlayer::_ensure_node_caches(AnimationEntry *p_anim) {
	// Fills the entry's list with one record pointer per track, in track order, so the track index
	// is also the index into node_cache. Records are shared between animations through
	// node_caches, which is what lets a fade and the current animation blend on the same target.
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	const Animation *a = p_anim->animation.ptr();
	// Matching sizes are the only sign that the paths are resolved. Adding or removing a track
	// makes them differ, but changing a path in place does not, so such a change needs the list
	// emptied first.
	if (p_anim->node_cache.size() == a->get_track_count()) {
		return;
	}
	Node *parent = get_node(root);
	ERR_FAIL_COND(!parent);

	const int track_count = a->get_track_count();
	p_anim->node_cache.resize(track_count);
	for (int i = 0; i < track_count; i++) {
		// The null stays when the path or the bone can't be found, and the track loop skips it.
		// The list still has full size, so the failed track isn't looked up again on each step.
		p_anim->node_cache.set(i, nullptr);
		const NodePath path = a->track_get_path(i);
		Ref<Resource> resource;
		Vector<StringName> leftover;
		Node *child = parent->get_node_and_resource(path, resource, leftover, true);
		ERR_CONTINUE(!child);

		const Animation::TrackType type = a->track_get_type(i);
		NodeCacheKey key;
		// When the path leads to a resource, the resource is the identity: tracks that reach it
		// through different nodes meet in one record.
		key.object_id = resource.is_valid() ? resource->get_instance_id() : child->get_instance_id();
		// Only a transform track can address a bone: a value or method track on a
		// skeleton targets the node, so its properties stay reachable.
		Skeleton *skeleton = Object::cast_to<Skeleton>(child);
		if (type == Animation::TYPE_TRANSFORM && skeleton && path.get_subname_count() == 1) {
			key.bone_idx = skeleton->find_bone(path.get_subname(0));
			// An unknown bone must not go on with -1, as that is the key of the node itself and
			// the track would then move the whole skeleton.
			if (key.bone_idx == -1) {
				continue;
			}
		}

		// Many tracks can target one node, yet it needs a single connection. The node is bound as
		// the argument so that the handler learns which one is leaving.
		if (!child->is_connected(sn->tree_exiting, this, node_removed_name)) {
			Vector<Variant> binds;
			binds.push_back(child);
			child->connect(sn->tree_exiting, this, node_removed_name, binds, CONNECT_ONESHOT);
		}

		// The pointer is held in the entry's list and, during a step, in the update arrays, so a
		// record must stay in place until the lists that name it are emptied.
		NodeCache *nc = &node_caches[key];
		p_anim->node_cache.set(i, nc);
		nc->path = path;
		nc->object_id = key.object_id;
		nc->node = child;
		nc->resource = resource;
		nc->node_2d = Object::cast_to<Node2D>(child);

		switch (type) {
			case Animation::TYPE_TRANSFORM: {
				nc->spatial = Object::cast_to<Spatial>(child);
				nc->skeleton = skeleton;
				nc->bone_idx = key.bone_idx;
				// With no bone chosen the track drives the skeleton node's own transform, so the
				// write-back has to take the spatial branch.
				if (skeleton && key.bone_idx < 0) {
					nc->skeleton = nullptr;
				}
			} break;
			case Animation::TYPE_VALUE: {
				// The handlers look the accumulator up by this same string, so both places must
				// build it in the same way. An existing one is kept, because another animation may
				// already share it.
				const StringName concat = path.get_concatenated_subnames();
				if (!nc->property_accums.has(concat)) {
					PropertyAccum pa;
					pa.owner_cache = nc;
					pa.property_path = leftover;
					pa.target = resource.is_valid() ? static_cast<Object *>(resource.ptr()) : child;
					nc->property_accums.insert(concat, pa);
				}
			} break;
			case Animation::TYPE_BEZIER: {
				// A bezier track needs a property to write to. Without one no accumulator is made,
				// and the track loop reports the missing entry.
				if (leftover.empty()) {
					break;
				}
				const StringName concat = path.get_concatenated_subnames();
				if (!nc->bezier_accums.has(concat)) {
					BezierAccum ba;
					ba.owner_cache = nc;
					ba.property_path = leftover;
					ba.target = resource.is_valid() ? static_cast<Object *>(resource.ptr()) : child;
					nc->bezier_accums.insert(concat, ba);
				}
			} break;
			default:
				break;
		}
	}
}

// ---- Track application ----

void AnimationPlayer::_accumulate_property(PropertyAccum *p_pa, const Variant &p_value, float p_weight) {
	// The first value in a pass replaces what an earlier pass left, whatever its weight; later
	// ones pull it toward themselves. With 10 from the current animation and 20 from a fade of
	// weight 0.25, the result is 12.5. A property that only a fade animates therefore gets the
	// fade's full value.
	if (p_pa->accum_pass != accum_pass) {
		// With the array full the value is dropped before the pass is stamped, so the record isn't
		// mistaken for one that will be written.
		if (cache_update_prop_size >= NODE_CACHE_UPDATE_MAX) {
			ERR_PRINT("Condition \"cache_update_prop_size >= NODE_CACHE_UPDATE_MAX\" is true. Continuing.");
			return;
		}
		cache_update_prop[cache_update_prop_size++] = p_pa;
		p_pa->accum_pass = accum_pass;
		p_pa->accum_value = p_value;
	} else {
		Variant::interpolate(p_pa->accum_value, p_value, p_weight, p_pa->accum_value);
	}
}

// Blends position and scale linearly and rotation by slerp, under the same first-value rule as
// properties. The node or bone itself is not touched until the end of the step.
void AnimationPlayer::_process_transform_track(NodeCache *p_nc, const Animation *p_a, int p_track, float p_time,
		float p_weight) {
	if (!p_nc->spatial) {
		return;
	}
	Vector3 loc;
	Quat rot;
	Vector3 scale;
	if (p_a->transform_track_interpolate(p_track, p_time, &loc, &rot, &scale) != OK) {
		return;
	}
	// A stale pass number means that no animation has reached this record in this step, so there
	// is nothing to blend with yet. This spares a reset of all records before every step.
	if (p_nc->accum_pass != accum_pass) {
		if (cache_update_size >= NODE_CACHE_UPDATE_MAX) {
			ERR_PRINT("Condition \"cache_update_size >= NODE_CACHE_UPDATE_MAX\" is true. Continuing.");
			return;
		}
		cache_update[cache_update_size++] = p_nc;
		p_nc->accum_pass = accum_pass;
		p_nc->accum_translation = loc;
		p_nc->accum_rotation = rot;
		p_nc->accum_scale = scale;
	} else {
		p_nc->accum_translation = lerp_vector(p_nc->accum_translation, loc, p_weight);
		p_nc->accum_rotation = p_nc->accum_rotation.slerp(rot, p_weight);
		p_nc->accum_scale = lerp_vector(p_nc->accum_scale, scale, p_weight);
	}
}

// Chooses between three ways to write: capture eases from the value found at the start, sampled
// values go through the accumulator, and the remaining modes set the property directly as their
// keys are passed.
void AnimationPlayer::_process_value_track(NodeCache *p_nc, const Animation *p_a, int p_track, float p_time,
		float p_delta, float p_weight, bool p_is_current, bool p_started) {
	if (!p_nc->node) {
		return;
	}
	Map<StringName, PropertyAccum>::Element *E =
			p_nc->property_accums.find(p_a->track_get_path(p_track).get_concatenated_subnames());
	if (!E) {
		ERR_PRINT("Condition \"!E\" is true. Continuing.");
		return;
	}
	PropertyAccum *pa = &E->get();
	const Animation::UpdateMode mode = p_a->value_track_get_update_mode(p_track);

	if (mode == Animation::UPDATE_CAPTURE) {
		// Fades are run with p_started false, so they keep the value captured earlier. Reading it
		// anew in mid-fade would take a blended value as the starting point.
		if (p_started || pa->captured_value.get_type() == Variant::NIL) {
			pa->captured_value = pa->target->get_indexed(pa->property_path);
		}
		const int key_count = p_a->track_get_key_count(p_track);
		if (key_count == 0) {
			return;
		}
		float first_time = p_a->track_get_key_time(p_track, 0);
		float transition = 1.0f;
		int first_key = 0;
		// A key at time 0 leaves no span to ease over, so the second key becomes the goal and the
		// first gives only its transition. If it is the sole key, nothing is written.
		if (first_time == 0) {
			if (key_count == 1) {
				return;
			}
			transition = p_a->track_get_key_transition(p_track, 0);
			first_time = p_a->track_get_key_time(p_track, 1);
			first_key = 1;
		}
		if (p_time < first_time) {
			// With the goal key at 0.5 and the time at 0.25, the fraction before easing is 0.5.
			// The time is below first_time here, and past that key the track is sampled like a
			// continuous one.
			const float c = Math::ease(p_time / first_time, transition);
			Variant value;
			Variant::interpolate(pa->captured_value, p_a->track_get_key_value(p_track, first_key), c, value);
			_accumulate_property(pa, value, p_weight);
			return;
		}
	}

	// A step of zero length passes no keys, so a discrete track is sampled instead; otherwise a
	// seek that updates while standing still would leave its property unchanged.
	if (mode == Animation::UPDATE_CONTINUOUS || mode == Animation::UPDATE_CAPTURE ||
			(mode == Animation::UPDATE_DISCRETE && p_delta == 0)) {
		const Variant value = p_a->value_track_interpolate(p_track, p_time);
		if (value.get_type() == Variant::NIL) {
			return;
		}
		_accumulate_property(pa, value, p_weight);
		return;
	}

	// Fading animations don't fire keys, since these writes have no weight and would override the
	// current animation outright.
	if (!p_is_current || p_delta == 0) {
		return;
	}
	List<int> indices;
	p_a->value_track_get_key_indices(p_track, p_time, p_delta, &indices);
	for (const List<int>::Element *e = indices.front(); e; e = e->next()) {
		pa->target->set_indexed(pa->property_path, p_a->track_get_key_value(p_track, e->get()));
	}
}

// Calls the methods of the keys passed in this step, either at once or through the message queue.
// When p_may_call is false the keys are still walked and checked, but nothing is called.
void AnimationPlayer::_process_method_track(NodeCache *p_nc, const Animation *p_a, int p_track, float p_time,
		float p_delta, bool p_may_call) {
	List<int> indices;
	p_a->method_track_get_key_indices(p_track, p_time, p_delta, &indices);
	for (const List<int>::Element *e = indices.front(); e; e = e->next()) {
		const StringName method = p_a->method_track_get_name(p_track, e->get());
		const Vector<Variant> params = p_a->method_track_get_params(p_track, e->get());
		const int s = params.size();
		// args has room for five pointers, so a key with more parameters is skipped and the keys
		// after it still run.
		ERR_CONTINUE(s > 5);
		if (!p_may_call) {
			continue;
		}
		// Only the arguments before the first nil one are passed.
		const Variant *args[5];
		int argc = 0;
		// Parameters of 1, nil, 3 give an argc of 1: the 3 is not passed either.
		while (argc < s && params[argc].get_type() != Variant::NIL) {
			args[argc] = &params[argc];
			argc++;
		}
		if (method_call_mode == ANIMATION_METHOD_CALL_IMMEDIATE) {
			const uint64_t generation = cache_generation;
			Variant::CallError err;
			p_nc->node->call(method, args, argc, err);
			// The called method may have cleared the caches, and p_nc with them. The remaining
			// keys of this track are then given up.
			if (generation != cache_generation) {
				return;
			}
		} else {
			MessageQueue *queue = MessageQueue::get_singleton();
			ERR_CONTINUE(!queue);
			// The target is named by its instance id, not by pointer, because the call runs later,
			// when the node may be gone.
			queue->push_call(p_nc->node->get_instance_id(), method, args, argc);
		}
	}
}

// Stops the player node first and updates the record afterwards, but only if the call left the
// caches standing.
void AnimationPlayer::_stop_audio(NodeCache *p_nc) {
	const uint64_t generation = cache_generation;
	p_nc->node->call(stop_name);
	if (generation != cache_generation) {
		return;
	}
	p_nc->audio_active = false;
	playing_node_caches.erase(p_nc);
}

// Hands the stream to the node, plays it from p_start and notes the animation time, from which
// later steps work out when to stop. Each of the two calls can clear the caches, so each is
// followed by its own check.
void AnimationPlayer::_start_audio(NodeCache *p_nc, const Ref<Resource> &p_stream, float p_start, float p_end,
		float p_length, float p_time) {
	const uint64_t generation = cache_generation;
	p_nc->node->call(set_stream_name, p_stream);
	if (generation != cache_generation) {
		return;
	}
	p_nc->node->call(play_name, p_start);
	if (generation != cache_generation) {
		return;
	}
	p_nc->audio_active = true;
	playing_node_caches.insert(p_nc);
	// A length of 10 with a start of 2 and an end offset of 1 gives 7. Zero means no limit: the
	// sound is then not cut by duration, only by a null stream key or by a non-looping time that
	// falls before its start.
	p_nc->audio_duration = (p_length != 0 && p_end > 0) ? p_length - p_start - p_end : 0.0f;
	p_nc->audio_started_at = p_time;
}

void AnimationPlayer::_process_audio_track(NodeCache *p_nc, const Animation *p_a, int p_track, float p_time,
		float p_delta, bool p_seeked) {
	// After a seek the sound may already be under way, so the key is searched by time rather than
	// by the range just crossed.
	if (p_seeked) {
		const int idx = p_a->track_find_key(p_track, p_time, false);
		if (idx < 0) {
			return;
		}
		Ref<AudioStream> stream = p_a->audio_track_get_key_stream(p_track, idx);
		if (stream.is_null()) {
			_stop_audio(p_nc);
			return;
		}
		// A key at 1 with a start offset of 0.5, reached by a seek to 3, starts the stream at 2.5.
		const float start = p_a->audio_track_get_key_start_offset(p_track, idx) + p_time -
				p_a->track_get_key_time(p_track, idx);
		const float end = p_a->audio_track_get_key_end_offset(p_track, idx);
		const float length = stream->get_length();
		// The seek landed beyond the audible part, so a sound left from before the seek is stopped
		// and no new one starts.
		if (start > length - end) {
			_stop_audio(p_nc);
			return;
		}
		_start_audio(p_nc, stream, start, end, length, p_time);
		return;
	}

	List<int> indices;
	p_a->track_get_key_indices_in_range(p_track, p_time, p_delta, &indices);
	if (!indices.empty()) {
		// When one step crosses several keys only the last is used, as each would replace the
		// sound of the one before.
		const int idx = indices.back()->get();
		Ref<AudioStream> stream = p_a->audio_track_get_key_stream(p_track, idx);
		if (stream.is_null()) {
			_stop_audio(p_nc);
			return;
		}
		_start_audio(p_nc, stream, p_a->audio_track_get_key_start_offset(p_track, idx),
				p_a->audio_track_get_key_end_offset(p_track, idx), stream->get_length(), p_time);
		return;
	}
	if (!p_nc->audio_active) {
		return;
	}
	// Without a loop, a start time later than now means that playback moved back past the start of
	// the sound.
	bool stop_it = !p_a->has_loop() && p_nc->audio_started_at > p_time;
	if (!stop_it && p_nc->audio_duration > 0) {
		// In a loop the time may have wrapped since the start: with a length of 4, a start at 3.5
		// and a time of 0.5, the sound has run for 1.
		const float elapsed = p_nc->audio_started_at > p_time ? p_a->get_length() - p_nc->audio_started_at + p_time : p_time - p_nc->audio_started_at;
		stop_it = elapsed > p_nc->audio_duration;
	}
	if (stop_it) {
		_stop_audio(p_nc);
	}
}

// Drives another player from the keys of this track. A seek or a zero step places the nested
// animation at the matching offset, while a normal step starts or stops it when a key is crossed.
void AnimationPlayer::_process_animation_track(NodeCache *p_nc, const Animation *p_a, int p_track, float p_time,
		float p_delta, bool p_seeked) {
	AnimationPlayer *nested = Object::cast_to<AnimationPlayer>(p_nc->node);
	if (!nested) {
		return;
	}
	ERR_FAIL_COND(nested->step_depth > 0);
	if (p_delta == 0 || p_seeked) {
		const int idx = p_a->track_find_key(p_track, p_time, false);
		if (idx < 0) {
			return;
		}
		const float key_time = p_a->track_get_key_time(p_track, idx);
		const StringName anim_name = p_a->animation_track_get_key_animation(p_track, idx);
		// On this branch a stop key or an unknown name leaves the nested player as it is; stopping
		// is done only when the key is crossed.
		if (String(anim_name) == "[stop]" || !nested->has_animation(anim_name)) {
			return;
		}
		const float offset = nested_offset(p_time - key_time, nested->get_animation(anim_name).ptr());
		// A nested player at rest during a zero step is only posed: the name is assigned and the
		// seek updates the targets, without starting playback. Otherwise it is started and moved
		// to the offset.
		if (nested->is_playing() || p_seeked) {
			const uint64_t generation = cache_generation;
			nested->play(anim_name);
			// Starting the nested player can lead back to this one and clear its caches, after
			// which p_nc must not be written.
			if (generation != cache_generation) {
				return;
			}
			nested->seek(offset);
			p_nc->nested_playing = true;
			playing_node_caches.insert(p_nc);
		} else {
			nested->set_assigned_animation(anim_name);
			nested->seek(offset, true);
		}
		return;
	}

	List<int> indices;
	p_a->track_get_key_indices_in_range(p_track, p_time, p_delta, &indices);
	if (indices.empty()) {
		return;
	}
	const StringName anim_name = p_a->animation_track_get_key_animation(p_track, indices.back()->get());
	if (String(anim_name) == "[stop]" || !nested->has_animation(anim_name)) {
		// Only a nested player this one started is stopped.
		if (playing_node_caches.has(p_nc)) {
			playing_node_caches.erase(p_nc);
			nested->stop(true);
			p_nc->nested_playing = false;
		}
		return;
	}
	const uint64_t generation = cache_generation;
	nested->play(anim_name);
	if (generation != cache_generation) {
		return;
	}
	p_nc->nested_playing = true;
	playing_node_caches.insert(p_nc);
}

// Applies one animation at one time to the shared records. p_delta is the signed distance just
// travelled, used to find crossed keys, and p_weight matters only to targets already reached in
// this pass.
void AnimationPlayer::_animation_process_animation(AnimationEntry *p_anim, float p_time, float p_delta,
		float p_weight, bool p_is_current, bool p_seeked, bool p_started) {
	_ensure_node_caches(p_anim);
	// The sizes still differ when the root node could not be found; indexing the list by track
	// would then run past its end.
	ERR_FAIL_COND(p_anim->node_cache.size() != p_anim->animation->get_track_count());

	// A track's call may swap the animation or change its tracks: everything is read anew
	// for every track.
	const bool can_call = is_inside_tree();
	for (int i = 0; i < p_anim->animation->get_track_count(); i++) {
		if (p_anim->node_cache.size() != p_anim->animation->get_track_count()) {
			_ensure_node_caches(p_anim);
			if (p_anim->node_cache.size() != p_anim->animation->get_track_count()) {
				return;
			}
		}
		NodeCache *nc = p_anim->node_cache[i];
		// The handlers work through a raw pointer, so this reference keeps the animation alive
		// even if a call replaces it in the entry.
		const Ref<Animation> hold = p_anim->animation;
		const Animation *a = hold.ptr();
		if (!nc || !a->track_is_enabled(i) || a->track_get_key_count(i) == 0) {
			continue;
		}
		switch (a->track_get_type(i)) {
			case Animation::TYPE_TRANSFORM:
				_process_transform_track(nc, a, i, p_time, p_weight);
				break;
			case Animation::TYPE_VALUE:
				_process_value_track(nc, a, i, p_time, p_delta, p_weight, p_is_current, p_started);
				break;
			case Animation::TYPE_METHOD:
				// Only the current animation calls methods, and only while moving, so a fade-out
				// doesn't repeat its side effects.
				if (nc->node && p_delta != 0 && p_is_current) {
					_process_method_track(nc, a, i, p_time, p_delta, can_call);
				}
				break;
			case Animation::TYPE_BEZIER: {
				if (!nc->node) {
					break;
				}
				Map<StringName, BezierAccum>::Element *E =
						nc->bezier_accums.find(a->track_get_path(i).get_concatenated_subnames());
				if (!E) {
					ERR_PRINT("Condition \"!E\" is true. Continuing.");
					break;
				}
				BezierAccum *ba = &E->get();
				const float value = a->bezier_track_interpolate(i, p_time);
				// Beziers follow the first-value rule too: 4 followed by 8 at weight 0.5 gives 6.
				if (ba->accum_pass != accum_pass) {
					if (cache_update_bezier_size >= NODE_CACHE_UPDATE_MAX) {
						ERR_PRINT("Condition \"cache_update_bezier_size >= NODE_CACHE_UPDATE_MAX\" is true. Continuing.");
						break;
					}
					cache_update_bezier[cache_update_bezier_size++] = ba;
					ba->accum_pass = accum_pass;
					ba->accum_value = value;
				} else {
					ba->accum_value += (value - ba->accum_value) * p_weight;
				}
			} break;
			case Animation::TYPE_AUDIO:
				// Fades are not excluded here, so a sound can still be started or stopped by an
				// animation that is fading out.
				if (nc->node && p_delta != 0) {
					_process_audio_track(nc, a, i, p_time, p_delta, p_seeked);
				}
				break;
			case Animation::TYPE_ANIMATION:
				_process_animation_track(nc, a, i, p_time, p_delta, p_seeked);
				break;
			default:
				break;
		}
	}
}

// ---- Frame step ----

void AnimationPlayer::process_cursor(PlaybackCursor &p_cursor, float p_delta, float p_weight, bool p_seeked,
		bool p_started) {
	// Works out the new position, detects the end for the current cursor and applies the
	// animation. The speed of the cursor and of the player are multiplied, so two negative ones
	// play forwards.
	float step = p_cursor.speed * (p_delta * speed_scale);
	float next = p_cursor.position + step;
	const Animation *a = p_cursor.from->animation.ptr();
	const float len = a->get_length();
	const bool is_current = &p_cursor == &playback.current;

	if (!a->has_loop()) {
		// Taken before the step is clamped, and by sign bit, because a zero delta with a negative
		// speed gives -0, which still counts as backwards.
		const bool backwards = std::signbit(step);
		if (next < 0) {
			next = 0;
		} else if (next > len) {
			next = len;
		}
		// The step shrinks to what was really travelled: from 0.75 toward a length of 1 with a
		// step of 0.5, it becomes 0.25. Key lookups then don't reach past the end.
		step = next - p_cursor.position;
		if (is_current) {
			if (backwards) {
				if (next == 0 && p_cursor.position >= 0) {
					reached_end = true;
					// Starting at the boundary ends playback but sends no signal; only a step that
					// arrives there from inside does. The forward case below mirrors this.
					notify_end = p_cursor.position > 0;
				}
			} else if (next == len && p_cursor.position <= len) {
				reached_end = true;
				notify_end = p_cursor.position < len;
			}
		}
	} else if (len == 0) {
		// A remainder by 0 has no value: an empty looping animation stays at its start.
		next = 0;
	} else {
		const float unwrapped = next;
		// With a length of 2, a position of 2.5 wraps to 0.5 and -0.5 wraps to 1.5. The step keeps
		// its full length, unlike in the clamped case.
		next = std::fmod(next, len);
		if (next != 0 && (next < 0) != (len < 0)) {
			next += len;
		}
		// Landing exactly on a multiple of the length shows the last moment rather than the first:
		// 2 stays 2, and the next step wraps from there.
		if (next == 0 && unwrapped != 0) {
			next = len;
		}
	}

	p_cursor.position = next;
	_animation_process_animation(p_cursor.from, next, step, p_weight, is_current, p_seeked, p_started);
}

// Writes each touched target once, transforms first, then properties, then beziers. When two kinds
// of track set the same thing, the later group wins.
void AnimationPlayer::_animation_update_transforms() {
	for (int i = 0; i < cache_update_size; i++) {
		NodeCache *nc = cache_update[i];
		ERR_CONTINUE(nc->accum_pass != accum_pass);
		Transform t;
		t.origin = nc->accum_translation;
		t.basis = Basis::compose_rotation_scale(nc->accum_rotation, nc->accum_scale);
		if (nc->skeleton && nc->bone_idx >= 0) {
			nc->skeleton->set_bone_pose(nc->bone_idx, t);
		} else if (nc->spatial) {
			nc->spatial->set_transform(t);
		}
	}
	// The arrays hold bare pointers that are good for this pass only, so each count returns to 0
	// once its entries are written.
	cache_update_size = 0;

	for (int i = 0; i < cache_update_prop_size; i++) {
		PropertyAccum *pa = cache_update_prop[i];
		ERR_CONTINUE(pa->accum_pass != accum_pass);
		pa->target->set_indexed(pa->property_path, pa->accum_value);
	}
	cache_update_prop_size = 0;

	for (int i = 0; i < cache_update_bezier_size; i++) {
		BezierAccum *ba = cache_update_bezier[i];
		ERR_CONTINUE(ba->accum_pass != accum_pass);
		ba->target->set_indexed(ba->property_path, ba->accum_value);
	}
	cache_update_bezier_size = 0;
}

void AnimationPlayer::process_frame(float p_delta) {
	// Method tracks and signals may try to free this player or a node above it.
	Object::WorkScope work(this);
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	if (!playback.current.from) {
		set_process_enabled(false);
		return;
	}
	reached_end = false;
	notify_end = false;
	// The new number makes every accumulator stale at once.
	accum_pass++;
	step_depth++;

	// A zero step keeps seek_pending, since audio tracks are skipped at zero delta and must still
	// learn of the seek on the next moving step.
	process_cursor(playback.current, p_delta, 1.0f, playback.seek_pending && p_delta != 0,
			playback.start_pending);
	if (p_delta != 0) {
		playback.seek_pending = false;
	}

	// Newest fade first: each pulls the accumulated values toward its own by its weight.
	List<FadingPlayback>::Element *e = playback.fading.back();
	while (e) {
		// Read before the fade is erased, as the element can't be followed afterwards.
		List<FadingPlayback>::Element *prev = e->prev();
		FadingPlayback &fade = e->get();
		// With 0.3 left of 0.4 the weight is 0.75. The time left is reduced only after use, so a
		// new fade begins at full weight.
		const float weight = fade.fade_left / fade.fade_time;
		process_cursor(fade.cursor, p_delta, weight, false, false);
		// The absolute value lets fades run out in reversed playback as well.
		fade.fade_left -= std::fabs(speed_scale * p_delta);
		if (fade.fade_left < 0) {
			playback.fading.erase(e);
		}
		e = prev;
	}
	playback.start_pending = false;

	_animation_update_transforms();
	// The step counts as finished before the queue and signals are handled.
	step_depth--;

	if (reached_end) {
		if (!animation_queue.empty()) {
			const String old_name = playback.assigned;
			// play changes the assigned name, so the old one is saved above for the signal.
			play(animation_queue.front()->get());
			const String new_name = playback.assigned;
			animation_queue.pop_front();
			if (notify_end) {
				emit_signal(sn->animation_changed, old_name, new_name);
			}
		} else {
			playing = false;
			set_process_enabled(false);
			if (notify_end) {
				emit_signal(sn->animation_finished, String(playback.assigned));
			}
		}
		reached_end = false;
	}
}

void AnimationPlayer::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			if (!process_enabled) {
				set_physics_process_internal(false);
				set_process_internal(false);
			}
			clear_caches();
		} break;
		case NOTIFICATION_EXIT_TREE: {
			clear_caches();
		} break;
		case NOTIFICATION_READY: {
			if (animation_set.has(autoplay)) {
				play(autoplay);
				// A zero step shows the first pose at once, without waiting for the next frame.
				process_frame(0);
			}
		} break;
		case NOTIFICATION_INTERNAL_PROCESS: {
			if (animation_process_mode == ANIMATION_PROCESS_PHYSICS || !process_enabled) {
				break;
			}
			const SceneTree *tree = get_tree_if_any();
			// Outside a tree there is no step time, and 0 applies the pose without moving on.
			process_frame(tree ? tree->get_idle_step_time() : 0.0f);
		} break;
		case NOTIFICATION_INTERNAL_PHYSICS_PROCESS: {
			if (animation_process_mode == ANIMATION_PROCESS_IDLE || !process_enabled) {
				break;
			}
			const SceneTree *tree = get_tree_if_any();
			process_frame(tree ? tree->get_physics_step_time() : 0.0f);
		} break;
		default:
			break;
	}
}
