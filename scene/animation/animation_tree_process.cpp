// AnimationTree: the track caches, one pass of the graph, and the blending of each track
// kind into its cache or onto its target.

#include <cmath>

#include "core/math/basis.h"
#include "scene/3d/skeleton.h"
#include "scene/3d/spatial.h"
#include "scene/animation/animation_player.h"
#include "scene/animation/animation_tree.h"
#include "scene/scene_string_names.h"
#include "servers/audio/audio_stream.h"

namespace {

// A track counts when its weight is at least this, compared in double precision: the
// float nearest to 0.00001 lies just below it, and a NaN weight passes.
constexpr double MIN_TRACK_WEIGHT = 0.00001;

// 20 / ln(10): decibels from a natural logarithm.
constexpr double DB_PER_NEPER = 8.685889638065037;

} // namespace

// ---- Caches ----

void AnimationTree::_stop_playing(TrackCache *p_cache) {
	// The record first: the call may reach a script that clears the caches.
	playing_tracks.erase(p_cache);
	// playback_started belongs to the derived caches, so the track type has to pick the cast.
	if (p_cache->track_type == Animation::TYPE_AUDIO) {
		static_cast<TrackCacheAudio *>(p_cache)->playback_started = false;
	} else if (p_cache->track_type == Animation::TYPE_ANIMATION) {
		static_cast<TrackCacheAnimation *>(p_cache)->playback_started = false;
	}
	// The call comes last and the cache is not touched after it, since a script reached from there
	// may delete it.
	Object *target = ObjectDB::get_instance(p_cache->target_id);
	if (target) {
		target->call("stop");
	}
}

void AnimationTree::_delete_cache(TrackCache *p_cache) {
	// Audio the tree started would play on with nobody left to stop it.
	if (p_cache->track_type == Animation::TYPE_AUDIO && playing_tracks.has(p_cache)) {
		_stop_playing(p_cache);
	}
	// A nested animation player is merely forgotten here, not stopped; it plays on by itself.
	playing_tracks.erase(p_cache);
	// Loops that hold cache pointers compare this counter after outside calls. The caller must
	// already have taken the cache out of track_cache.
	cache_generation++;
	delete p_cache;
}

bool AnimationTree::_update_caches(AnimationPlayer *p_player) {
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	// Caches met in this run are stamped with the new number, and whatever carries an older stamp
	// afterwards belongs to no present animation and is removed.
	setup_counter++;

	Node *root = p_player->get_node_or_null(p_player->get_root());
	if (!root) {
		ERR_PRINT("AnimationTree: AnimationPlayer root is invalid.");
		set_active(false);
		return false;
	}

	List<TrackCache *> doomed;
	List<StringName> names;
	p_player->get_animation_list_sorted(&names);

	for (const List<StringName>::Element *e = names.front(); e; e = e->next()) {
		Ref<Animation> anim = p_player->get_animation(e->get());
		if (anim.is_null()) {
			continue;
		}
		for (int i = 0; i < anim->get_track_count(); i++) {
			const NodePath path = anim->track_get_path(i);
			const Animation::TrackType track_type = anim->track_get_type(i);

			TrackCache *cache = nullptr;
			if (TrackCache **found = track_cache.getptr(path)) {
				cache = *found;
			}
			// A cache is kept for as long as its type and target still fit. When two animations
			// use one path with different track types, the later one in the sorted list wins, and
			// _process_graph passes over the other's track.
			if (cache && (cache->track_type != track_type || !ObjectDB::get_instance(cache->target_id))) {
				track_cache.erase(path);
				doomed.push_back(cache);
				cache = nullptr;
			}

			if (!cache) {
				Ref<Resource> resource;
				Vector<StringName> leftover;
				Node *child = root->get_node_and_resource(path, resource, leftover);
				if (!child) {
					ERR_PRINT("AnimationTree: '" + String(e->get()) + "', couldn't resolve track:  '" + String(path) + "'");
					continue;
				}
				// Many tracks can lead to one node, so the signal is connected just once. It makes
				// the next pass rebuild the caches when the node leaves the tree.
				if (!child->is_connected(sn->tree_exited, this, "_node_removed")) {
					child->connect(sn->tree_exited, this, "_node_removed", Vector<Variant>{ Variant(child) });
				}
				Object *with_resource = resource.is_valid() ? static_cast<Object *>(resource.ptr()) : child;

				switch (track_type) {
					case Animation::TYPE_VALUE: {
						TrackCacheValue *value = new TrackCacheValue;
						value->target = with_resource;
						value->property_subpath = leftover;
						cache = value;
					} break;
					case Animation::TYPE_TRANSFORM: {
						Spatial *spatial = Object::cast_to<Spatial>(child);
						if (!spatial) {
							ERR_PRINT("AnimationTree: '" + String(e->get()) + "', transform track does not point to spatial:  '" + String(path) + "'");
							continue;
						}
						TrackCacheTransform *transform = new TrackCacheTransform;
						transform->spatial_node = spatial;
						transform->target = spatial;
						Skeleton *skeleton = Object::cast_to<Skeleton>(spatial);
						// Exactly one subname on a skeleton names a bone. The skeleton is
						// remembered even when the bone is not found, so that _apply_caches does
						// not move the skeleton node itself.
						if (path.get_subname_count() == 1 && skeleton) {
							transform->skeleton_node = skeleton;
							const int bone = skeleton->find_bone(path.get_subname(0));
							if (bone != -1) {
								transform->bone_index = bone;
							}
						}
						cache = transform;
					} break;
					case Animation::TYPE_METHOD: {
						cache = new TrackCacheMethod;
						cache->target = with_resource;
					} break;
					case Animation::TYPE_BEZIER: {
						TrackCacheBezier *bezier = new TrackCacheBezier;
						bezier->target = with_resource;
						bezier->property_subpath = leftover;
						cache = bezier;
					} break;
					case Animation::TYPE_AUDIO: {
						cache = new TrackCacheAudio;
						// Sound and nested animations are driven by calls on the node, so a
						// resource in the path is not used as the target.
						cache->target = child;
					} break;
					case Animation::TYPE_ANIMATION: {
						cache = new TrackCacheAnimation;
						cache->target = child;
					} break;
					default: {
						ERR_PRINT("Animation corrupted (invalid track type)");
						continue;
					}
				}
				// Later code looks the target up by this id before use, because the stored pointer
				// does not tell whether the object still exists.
				cache->target_id = cache->target->get_instance_id();
				track_cache[path] = cache;
			}
			cache->setup_stamp = setup_counter;
		}
	}

	// Stale paths are gathered first, since erasing entries while walking the map would break the
	// walk.
	List<NodePath> stale;
	for (const NodePath *path = track_cache.next(nullptr); path; path = track_cache.next(path)) {
		if (track_cache[*path]->setup_stamp != setup_counter) {
			stale.push_back(*path);
		}
	}
	for (const List<NodePath>::Element *e = stale.front(); e; e = e->next()) {
		doomed.push_back(track_cache[e->get()]);
		track_cache.erase(e->get());
	}

	// The paths are numbered from 0 without gaps. The numbers index the blend weight vectors, so
	// they have to be made anew whenever the set of caches changes.
	state.track_map.clear();
	int slot = 0;
	for (const NodePath *path = track_cache.next(nullptr); path; path = track_cache.next(path)) {
		state.track_map[*path] = slot++;
	}
	state.track_count = slot;
	// Set before the deletions so that a script which clears the caches during them can set it
	// back to false, which is then returned.
	caches_valid = true;

	// Deleted last, once the map is whole: stopping a sound calls its player, and a
	// script there may clear the caches again, which ends this pass.
	for (List<TrackCache *>::Element *e = doomed.front(); e; e = e->next()) {
		_delete_cache(e->get());
	}
	return caches_valid;
}

void AnimationTree::_clear_caches() {
	// The tree lets go of every cache before deleting any: stopping a sound calls its
	// player, and a script there may clear or rebuild the caches again.
	List<TrackCache *> caches;
	for (const NodePath *path = track_cache.next(nullptr); path; path = track_cache.next(path)) {
		caches.push_back(track_cache[*path]);
	}
	track_cache.clear();
	// Raised here as well, so that a running pass notices the clearing even when there was nothing
	// to delete.
	cache_generation++;
	caches_valid = false;
	for (List<TrackCache *>::Element *e = caches.front(); e; e = e->next()) {
		_delete_cache(e->get());
	}
}

void AnimationTree::_node_removed(Node *) {
	// Nothing is deleted here, because the signal may arrive in the middle of a pass that still
	// holds cache pointers. The next pass rebuilds.
	caches_valid = false;
}

// ---- The pass ----

void AnimationTree::_process_graph(float p_delta) {
	// Method tracks and signals may try to free this tree or a node above it.
	Object::WorkScope work(this);
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	_update_properties();

	// Reset in each pass, so a pass in which no root motion track counts reports no movement
	// instead of repeating the last one.
	root_motion_transform = Transform();

	if (tree_root.is_null()) {
		ERR_PRINT("AnimationTree: root AnimationNode is not set, disabling playback.");
		set_active(false);
		caches_valid = false;
		return;
	}

	Node *player_node = get_node_or_null(anim_player);
	if (!player_node) {
		ERR_PRINT("AnimationTree: no valid AnimationPlayer path set, disabling playback");
		set_active(false);
		caches_valid = false;
		return;
	}

	AnimationPlayer *player = Object::cast_to<AnimationPlayer>(player_node);
	const ObjectID player_id = player ? player->get_instance_id() : 0;

	// Players are compared by id, with 0 for none, so an old player that was freed in the meantime
	// is recognised and not touched.
	if (last_player_id != player_id) {
		Object *old_player = last_player_id ? ObjectDB::get_instance(last_player_id) : nullptr;
		if (old_player) {
			old_player->disconnect("caches_cleared", this, "_clear_caches");
		}
		if (player) {
			player->connect("caches_cleared", this, "_clear_caches");
		}
		last_player_id = player_id;
		// The caches describe the old player's animations and targets.
		caches_valid = false;
	}

	if (!player) {
		ERR_PRINT("AnimationTree: path points to a node not an AnimationPlayer, disabling playback");
		set_active(false);
		caches_valid = false;
		return;
	}

	if (!caches_valid) {
		if (!_update_caches(player)) {
			// The setup failed or a script cleared the caches during it, so there are no caches to
			// blend into.
			return;
		}
		// New caches must hear of changes to the player's animations, also when a pass
		// runs after the tree left the scene tree (which disconnected the player).
		if (!player->is_connected("caches_cleared", this, "_clear_caches")) {
			player->connect("caches_cleared", this, "_clear_caches");
		}
	}

	// Raising the counter makes the process stamps of the previous pass out of date at once, so
	// the caches need no clearing. The first track to reach a cache in this pass sees the old
	// stamp and starts it afresh.
	pass_counter++;
	state.graph_valid = true;
	state.depth = 0;
	state.visits = 0;
	state.reason_count = 0;
	state.failure_reasons = String();
	state.blended_animations.clear();
	state.player = player;
	state.pass_number = pass_counter;
	state.tree = this;

	// The root begins with weight 1 in every slot. The size is set in each pass because a rebuild
	// can change the number of slots.
	tree_root->blend_weights.resize(state.track_count);
	float *root_weights = tree_root->blend_weights.ptrw();
	for (int i = 0; i < state.track_count; i++) {
		root_weights[i] = 1.0f;
	}

	if (just_started) {
		// On the first pass the graph is first sought to position 0 and then advanced by the
		// delta, so playback starts from a defined place.
		tree_root->invoke_process(sn->parameters_base_path, nullptr, &state, 0, true, Vector<StringName>());
		just_started = false;
	}
	tree_root->invoke_process(sn->parameters_base_path, nullptr, &state, p_delta, false, Vector<StringName>());

	// A graph that reported itself invalid applies nothing, and the targets keep their values.
	if (!state.graph_valid) {
		return;
	}

	// Both counters are remembered because method, setter and audio calls can reach scripts. They
	// are compared after each track.
	const uint64_t generation = cache_generation;
	const uint64_t pass = pass_counter;
	for (const List<AnimationNode::BlendedAnimation>::Element *e = state.blended_animations.front(); e; e = e->next()) {
		const AnimationNode::BlendedAnimation &entry = e->get();
		const Animation *a = entry.animation.ptr();
		const Vector<float> &weights = *entry.blend_weights;

		for (int i = 0; i < a->get_track_count(); i++) {
			const NodePath path = a->track_get_path(i);
			TrackCache **found = track_cache.getptr(path);
			if (unlikely(!found)) {
				ERR_PRINT("Condition \"!track_cache.has(path)\" is true. Continuing.");
				continue;
			}
			TrackCache *cache = *found;
			// Two animations may use the same path with different track types, and the cache holds
			// only one of them; the cast below relies on the types being equal.
			if (cache->track_type != a->track_get_type(i)) {
				continue;
			}
			// Worked out again for each track, so a changed root_motion_track takes effect without
			// rebuilding the caches.
			cache->drives_root_motion = (path == root_motion_track);

			const int *slot = state.track_map.getptr(path);
			if (unlikely(!slot)) {
				ERR_PRINT("Condition \"!state.track_map.has(path)\" is true. Continuing.");
				continue;
			}
			const int blend_idx = *slot;
			ERR_CONTINUE(blend_idx < 0 || blend_idx >= state.track_count);
			// A vector shorter than the slot count is read as weight 0 past its end.
			if (blend_idx >= weights.size()) {
				continue;
			}

			// The track's own weight is multiplied by the weight of the whole animation: 0.5 in
			// the slot and an entry blend of 0.4 give 0.2.
			const float w = weights[blend_idx] * entry.blend;
			if (double(w) < MIN_TRACK_WEIGHT) {
				continue;
			}

			switch (cache->track_type) {
				case Animation::TYPE_TRANSFORM: {
					TrackCacheTransform *t = static_cast<TrackCacheTransform *>(cache);
					if (t->drives_root_motion) {
						_blend_root_motion(t, entry, i, w);
					} else {
						_blend_transform(t, entry, i, w);
					}
				} break;
				case Animation::TYPE_VALUE:
					_blend_value(static_cast<TrackCacheValue *>(cache), entry, i, w);
					break;
				case Animation::TYPE_BEZIER: {
					TrackCacheBezier *b = static_cast<TrackCacheBezier *>(cache);
					const float bezier = a->bezier_track_interpolate(i, entry.time);
					// The first curve value of the pass is stored whole, and the step below then
					// changes nothing. Later ones pull towards themselves: 10 followed by 20 at
					// weight 0.25 gives 12.5.
					if (b->process_stamp != pass_counter) {
						b->value = bezier;
						b->process_stamp = pass_counter;
					}
					b->value = b->value + (bezier - b->value) * w;
				} break;
				case Animation::TYPE_METHOD:
					// No weight is passed on: once the track counts at all, its keys are called in
					// full.
					_blend_method(cache, entry, i);
					break;
				case Animation::TYPE_AUDIO:
					_blend_audio(static_cast<TrackCacheAudio *>(cache), entry, i, w);
					break;
				case Animation::TYPE_ANIMATION:
					_blend_nested(static_cast<TrackCacheAnimation *>(cache), entry, i);
					break;
			}
			// The caches went during a call, or the call ran a pass of its own, which made
			// its own list of animations: nothing more of this pass is applied.
			if (unlikely(generation != cache_generation || pass != pass_counter)) {
				return;
			}
		}
	}

	_apply_caches();
}

void AnimationTree::_blend_transform(TrackCacheTransform *p_cache, const AnimationNode::BlendedAnimation &p_entry,
		int p_track, float p_weight) {
	Vector3 loc;
	Quat rot;
	Vector3 scale;
	// A track with nothing to sample leaves the cache alone: stamping it first would
	// apply a zero scale.
	if (p_entry.animation->transform_track_interpolate(p_track, p_entry.time, &loc, &rot, &scale) != OK) {
		return;
	}
	if (p_cache->process_stamp != pass_counter) {
		p_cache->process_stamp = pass_counter;
		p_cache->location = loc;
		p_cache->rotation = rot;
		p_cache->rotation_weight_sum = 0;
		p_cache->scale = scale;
	}

	// The value moves towards the sample by the weight, after the first sample was taken whole.
	// Sample A at 0.7 followed by B at 0.3 gives 0.7 A plus 0.3 B. The order of the animations
	// matters when there are more of them.
	p_cache->location = p_cache->location + (loc - p_cache->location) * p_weight;
	if (p_cache->rotation_weight_sum == 0) {
		p_cache->rotation = rot;
		p_cache->rotation_weight_sum = p_weight;
	} else {
		// Rotation is a running average by weight, unlike location and scale. With 0.6 gathered
		// and 0.2 arriving, the slerp goes from the new rotation 0.75 of the way to the old one.
		const float total = p_cache->rotation_weight_sum + p_weight;
		p_cache->rotation = rot.slerp(p_cache->rotation, p_cache->rotation_weight_sum / total).normalized();
		p_cache->rotation_weight_sum = total;
	}
	p_cache->scale = p_cache->scale + (scale - p_cache->scale) * p_weight;
}

void AnimationTree::_blend_root_motion(TrackCacheTransform *p_cache, const AnimationNode::BlendedAnimation &p_entry,
		int p_track, float p_weight) {
	const Animation *a = p_entry.animation.ptr();
	if (p_cache->process_stamp != pass_counter) {
		// Stamped before sampling, unlike in _blend_transform: the start values here mean no
		// movement, so a track without keys does no harm when applied.
		p_cache->process_stamp = pass_counter;
		p_cache->location = Vector3();
		p_cache->rotation = Quat();
		p_cache->rotation_weight_sum = 0;
		p_cache->scale = Vector3(1, 1, 1);
	}

	auto accumulate = [p_cache, p_weight](const Vector3 &p_l0, const Quat &p_r0, const Vector3 &p_s0,
							  const Vector3 &p_l1, const Quat &p_r1, const Vector3 &p_s1) {
		// What is summed is the change between two moments and not a position, so the result is
		// the movement made during this step.
		p_cache->location += (p_l1 - p_l0) * p_weight;
		p_cache->scale += (p_s1 - p_s0) * p_weight;
		// The turn from the first rotation to the second is taken relative to the first, scaled by
		// a slerp from identity and then appended to the turn so far.
		const Quat q = Quat().slerp(p_r0.normalized().inverse() * p_r1.normalized(), p_weight).normalized();
		p_cache->rotation = (p_cache->rotation * q).normalized();
	};

	const float t = p_entry.time;
	// The start of the step is found by going back from the present time. In a loop of length 2,
	// time 0.1 and delta 0.3 give -0.2, which becomes 1.8. Without a loop it is held at 0.
	float prev = t - p_entry.delta;
	if (prev < 0) {
		prev = a->has_loop() ? a->get_length() + prev : 0;
	}

	Vector3 l0, l1, s0, s1;
	Quat r0, r1;
	if (prev > t) {
		// The step wrapped past the end: the motion up to the end, then from the start.
		if (a->transform_track_interpolate(p_track, prev, &l0, &r0, &s0) != OK) {
			return;
		}
		a->transform_track_interpolate(p_track, a->get_length(), &l1, &r1, &s1);
		// In that example this adds the movement from 1.8 to 2, and the code below adds the one
		// from 0 to 0.1. Taking 1.8 to 0.1 directly would count the jump back as movement.
		accumulate(l0, r0, s0, l1, r1, s1);
		prev = 0;
	}
	if (a->transform_track_interpolate(p_track, prev, &l0, &r0, &s0) != OK) {
		return;
	}
	a->transform_track_interpolate(p_track, t, &l1, &r1, &s1);
	accumulate(l0, r0, s0, l1, r1, s1);
}

void AnimationTree::_blend_value(TrackCacheValue *p_cache, const AnimationNode::BlendedAnimation &p_entry, int p_track,
		float p_weight) {
	const Animation *a = p_entry.animation.ptr();
	const Animation::UpdateMode mode = a->value_track_get_update_mode(p_track);
	if (mode == Animation::UPDATE_CONTINUOUS || mode == Animation::UPDATE_CAPTURE) {
		const Variant value = a->value_track_interpolate(p_track, p_entry.time);
		if (value.get_type() == Variant::NIL) {
			return;
		}
		// The first value of the pass is taken whole, which also gives the cache its type. Later
		// values are interpolated from the cached one by their weight.
		if (p_cache->process_stamp != pass_counter) {
			p_cache->value = value;
			p_cache->process_stamp = pass_counter;
		}
		Variant::interpolate(p_cache->value, value, p_weight, p_cache->value);
		return;
	}

	// Discrete and trigger keys are set at once, and only when the play position moved.
	if (p_entry.delta == 0) {
		return;
	}
	List<int> indices;
	// These keys are written straight to the target without regard to the weight. The cache is not
	// stamped, so _apply_caches does not write an older value over them.
	a->value_track_get_key_indices(p_track, p_entry.time, p_entry.delta, &indices);
	const uint64_t generation = cache_generation;
	for (const List<int>::Element *e = indices.front(); e; e = e->next()) {
		Object *target = ObjectDB::get_instance(p_cache->target_id);
		if (!target) {
			return;
		}
		target->set_indexed(p_cache->property_subpath, a->track_get_key_value(p_track, e->get()));
		// The setter may have led to the cache being deleted, and the next round would read
		// p_cache again.
		if (generation != cache_generation) {
			return;
		}
	}
}

void AnimationTree::_blend_method(TrackCache *p_cache, const AnimationNode::BlendedAnimation &p_entry, int p_track) {
	if (p_entry.delta == 0) {
		return;
	}
	const Animation *a = p_entry.animation.ptr();
	List<int> indices;
	a->method_track_get_key_indices(p_track, p_entry.time, p_entry.delta, &indices);
	for (const List<int>::Element *e = indices.front(); e; e = e->next()) {
		const int key = e->get();
		const StringName method = a->method_track_get_name(p_track, key);
		const Vector<Variant> params = a->method_track_get_params(p_track, key);
		const int s = params.size();
		// The deferred call below carries at most five arguments, so a key with more is reported
		// and left out.
		if (unlikely(s > 5)) {
			// Reported as the pass's own check: the pass is what met the key.
			report_error("_process_graph", __FILE__, __LINE__, "Condition \"s > 5\" is true. Continuing.");
			continue;
		}
		// Keys met while the tree is outside the scene tree are dropped, not kept for later.
		if (!is_inside_tree()) {
			continue;
		}
		Object *target = ObjectDB::get_instance(p_cache->target_id);
		if (!target) {
			return;
		}
		// The call is queued and runs after the pass, so this loop needs no check for caches
		// deleted by the called method. Missing arguments are passed as NIL.
		target->call_deferred(method, s >= 1 ? params[0] : Variant(), s >= 2 ? params[1] : Variant(),
				s >= 3 ? params[2] : Variant(), s >= 4 ? params[3] : Variant(), s >= 5 ? params[4] : Variant());
	}
}

void AnimationTree::_blend_audio(TrackCacheAudio *p_cache, const AnimationNode::BlendedAnimation &p_entry, int p_track,
		float p_weight) {
	Object *target = ObjectDB::get_instance(p_cache->target_id);
	if (!target) {
		return;
	}
	const Animation *a = p_entry.animation.ptr();
	const float t = p_entry.time;
	const uint64_t generation = cache_generation;

	auto start = [this, p_cache, target, t, generation](const Ref<AudioStream> &p_stream, float p_from, float p_end) {
		const float len = p_stream->get_length();
		// The record is made before the calls, so that a script which clears the caches from
		// within them finds the sound listed and stops it.
		p_cache->playback_started = true;
		playing_tracks.insert(p_cache);
		// A limit is needed only when the key cuts off the stream's end: length 10, start 2 and
		// end offset 3 leave 5 seconds. A value of 0 means no limit, and the sound runs to its own
		// end.
		p_cache->play_length = (len != 0 && p_end > 0) ? len - p_from - p_end : 0;
		p_cache->start_time = t;
		target->call("set_stream", p_stream);
		// The generation is tested first, because after a change p_cache may be deleted and its id
		// must not be read.
		if (generation == cache_generation && ObjectDB::get_instance(p_cache->target_id)) {
			target->call("play", p_from);
		}
	};

	if (p_entry.is_seek) {
		// A seek looks for the key at or before the new position and enters its sound part of the
		// way through.
		const int k = a->track_find_key(p_track, t);
		if (k < 0) {
			return;
		}
		Ref<AudioStream> stream = a->audio_track_get_key_stream(p_track, k);
		if (stream.is_null()) {
			_stop_playing(p_cache);
		} else {
			// The time since the key is added to the key's own offset: a key at 1.0 with offset
			// 0.5, sought to 3.0, starts the stream at 2.5.
			const float from = a->audio_track_get_key_start_offset(p_track, k) + (t - a->track_get_key_time(p_track, k));
			const float end = a->audio_track_get_key_end_offset(p_track, k);
			const float len = stream->get_length();
			// The position lies beyond the part of the stream that the key plays, so the sound
			// would already be over.
			if (from > len - end) {
				_stop_playing(p_cache);
				return;
			}
			start(stream, from, end);
		}
	} else {
		List<int> keys;
		a->track_get_key_indices_in_range(p_track, t, p_entry.delta, &keys);
		if (!keys.empty()) {
			// When one step crosses several keys, the last one is heard.
			const int k = keys.back()->get();
			Ref<AudioStream> stream = a->audio_track_get_key_stream(p_track, k);
			if (stream.is_null()) {
				_stop_playing(p_cache);
			} else {
				start(stream, a->audio_track_get_key_start_offset(p_track, k), a->audio_track_get_key_end_offset(p_track, k));
			}
		} else if (p_cache->playback_started) {
			// After a loop the start time can lie ahead of the present one. With length 4, a start
			// at 3.5 and time now 0.5, the elapsed time is 0.5 plus 0.5, which is 1.
			const float elapsed = p_cache->start_time > t ? (a->get_length() - p_cache->start_time) + t : t - p_cache->start_time;
			// Without a loop a start time ahead of the present means playback went back before the
			// key, so the sound no longer belongs there.
			if ((!a->has_loop() && p_cache->start_time > t) || (p_cache->play_length > 0 && elapsed > p_cache->play_length)) {
				_stop_playing(p_cache);
			}
		}
	}

	// The caches or the target may have gone during the calls above.
	if (generation != cache_generation) {
		return;
	}
	target = ObjectDB::get_instance(p_cache->target_id);
	if (!target) {
		return;
	}
	// The weight becomes a volume: 1 gives 0 dB and 0.5 about -6 dB. The floor of 0.00001 limits
	// it to -100 dB, since the logarithm of 0 has no finite value.
	const float db = float(std::log(std::max(double(p_weight), 0.00001)) * DB_PER_NEPER);
	// The unit volume is used where the target has such a method, otherwise the plain volume. It
	// is set in each pass the track counts in, so the sound follows a blend.
	if (target->has_method(set_unit_db_name)) {
		target->call(set_unit_db_name, db);
	} else {
		target->call("set_volume_db", db);
	}
}

void AnimationTree::_blend_nested(TrackCacheAnimation *p_cache, const AnimationNode::BlendedAnimation &p_entry,
		int p_track) {
	AnimationPlayer *player = Object::cast_to<AnimationPlayer>(ObjectDB::get_instance(p_cache->target_id));
	if (!player) {
		return;
	}
	const Animation *a = p_entry.animation.ptr();
	const float t = p_entry.time;

	// Without movement, or on a seek, no key is crossed in the usual sense. The nested player is
	// placed where the key in force at this time would have brought it.
	if (p_entry.delta == 0 || p_entry.is_seek) {
		const int k = a->track_find_key(p_track, t);
		if (k < 0) {
			return;
		}
		const float key_time = a->track_get_key_time(p_track, k);
		const StringName name = a->animation_track_get_key_animation(p_track, k);
		if (name == stop_key || !player->has_animation(name)) {
			return;
		}
		Ref<Animation> nested = player->get_animation(name);
		float pos;
		const float length = nested->get_length();
		if (nested->has_loop()) {
			// With a key at 1, time 6.5 and a nested length of 2, 5.5 seconds have passed and the
			// position is 1.5.
			pos = std::fmod(t - key_time, length);
			if ((pos < 0 && length > 0) || (pos > 0 && length < 0)) {
				pos += length;
			}
			// Adding positive zero turns a negative zero from fmod into a plain one and changes no
			// other value.
			pos += 0.0f;
		} else {
			// A non-looping animation stops at its end.
			pos = std::min(length, t - key_time);
		}
		if (player->is_playing() || p_entry.is_seek) {
			p_cache->playback_started = true;
			playing_tracks.insert(p_cache);
			// The id is copied first, because play may reach a script that deletes the cache or
			// frees the player.
			const ObjectID id = p_cache->target_id;
			player->play(name);
			if (ObjectDB::get_instance(id)) {
				player->seek(pos);
			}
		} else {
			// The player is at rest and stays so: the animation is assigned and shown at the
			// position without starting playback.
			player->set_assigned_animation(name);
			player->seek(pos, true);
		}
		return;
	}

	List<int> keys;
	a->track_get_key_indices_in_range(p_track, t, p_entry.delta, &keys);
	if (keys.empty()) {
		return;
	}
	const StringName name = a->animation_track_get_key_animation(p_track, keys.back()->get());
	if (name == stop_key || !player->has_animation(name)) {
		// The player is stopped only if this tree started it; playback begun elsewhere goes on.
		if (playing_tracks.has(p_cache)) {
			playing_tracks.erase(p_cache);
			p_cache->playback_started = false;
			player->stop();
		}
		return;
	}
	p_cache->playback_started = true;
	playing_tracks.insert(p_cache);
	// The player runs on its own clock from here, so the steps between keys do not touch it.
	player->play(name);
}

void AnimationTree::_apply_caches() {
	const uint64_t generation = cache_generation;
	// Watched in addition to the generation, because a rebuild that deletes no cache leaves the
	// generation unchanged but may still add entries to the map being walked.
	const uint64_t setup = setup_counter;
	for (const NodePath *path = track_cache.next(nullptr); path; path = track_cache.next(path)) {
		TrackCache *cache = track_cache[*path];
		// No track blended into this cache in the present pass, so its target keeps the value it
		// has.
		if (cache->process_stamp != pass_counter) {
			continue;
		}
		// A target freed since the caches were built is never written.
		Object *target = ObjectDB::get_instance(cache->target_id);
		if (!target) {
			continue;
		}
		switch (cache->track_type) {
			case Animation::TYPE_TRANSFORM: {
				TrackCacheTransform *t = static_cast<TrackCacheTransform *>(cache);
				Transform xform;
				xform.origin = t->location;
				xform.basis.set_quat_scale(t->rotation, t->scale);
				if (t->drives_root_motion) {
					// Root motion is not written to the bone or node; it is kept here for whoever
					// moves the character.
					root_motion_transform = xform;
					if (t->skeleton_node && t->bone_index >= 0) {
						const Transform rest = t->skeleton_node->get_bone_rest(t->bone_index);
						// For a bone, the movement is converted from the space of its rest pose by
						// applying the rest on one side and its inverse on the other.
						root_motion_transform = rest * xform * rest.affine_inverse();
					}
				} else if (t->skeleton_node) {
					// A skeleton whose bone was not found gets no write at all, neither as a bone
					// pose nor as a node transform.
					if (t->bone_index >= 0) {
						t->skeleton_node->set_bone_pose(t->bone_index, xform);
					}
				} else {
					t->spatial_node->set_transform(xform);
				}
			} break;
			case Animation::TYPE_VALUE: {
				TrackCacheValue *v = static_cast<TrackCacheValue *>(cache);
				target->set_indexed(v->property_subpath, v->value);
			} break;
			case Animation::TYPE_BEZIER: {
				TrackCacheBezier *b = static_cast<TrackCacheBezier *>(cache);
				target->set_indexed(b->property_subpath, b->value);
			} break;
			default:
				// Method, audio and nested animation tracks acted during the blending and have
				// nothing left to write.
				break;
		}
		// A write that reached a script may have cleared or rebuilt the caches: the walk
		// stands on the map, so it ends.
		if (unlikely(generation != cache_generation || setup != setup_counter)) {
			return;
		}
	}
}
