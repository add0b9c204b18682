#ifndef ZARVO_ANIMATION_PLAYER_H
#define ZARVO_ANIMATION_PLAYER_H

// A node that plays named animations on the nodes found relative to its root path: one
// current animation, any number of earlier ones fading out, and a queue of names to play
// next. Track paths are resolved once per animation into shared per-target records; each
// frame step every playing animation accumulates into those records (the current one
// first, then the fades newest first, each pulling toward its own value by its weight)
// and the results are written to the targets once, at the end of the step.

#include "core/list.h"
#include "core/map.h"
#include "core/math/quat.h"
#include "core/math/vector3.h"
#include "core/node_path.h"
#include "core/object_id.h"
#include "core/pool_arrays.h"
#include "core/set.h"
#include "core/variant.h"
#include "core/vector.h"
#include "scene/main/node.h"
#include "scene/resources/animation.h"

class Node2D;
class Skeleton;
class Spatial;

class AnimationPlayer : public Node {
	ZARVO_CLASS(AnimationPlayer, Node);

public:
	enum AnimationProcessMode : int32_t {
		ANIMATION_PROCESS_PHYSICS,
		ANIMATION_PROCESS_IDLE,
		ANIMATION_PROCESS_MANUAL,
	};

	enum AnimationMethodCallMode : int32_t {
		ANIMATION_METHOD_CALL_DEFERRED,
		ANIMATION_METHOD_CALL_IMMEDIATE,
	};

	enum {
		NODE_CACHE_UPDATE_MAX = 1024,
	};

private:
	struct NodeCache;

	struct PropertyAccum {
		NodeCache *owner_cache = nullptr;
		Vector<StringName> property_path;
		Object *target = nullptr;
		Variant accum_value;
		uint64_t accum_pass = 0;
		Variant captured_value;
	};

	struct BezierAccum {
		Vector<StringName> property_path;
		NodeCache *owner_cache = nullptr;
		float accum_value = 0;
		Object *target = nullptr;
		uint64_t accum_pass = 0;
	};

	struct NodeCache {
		NodePath path;
		ObjectID object_id = 0;
		Ref<Resource> resource;
		Node *node = nullptr;
		Spatial *spatial = nullptr;
		Node2D *node_2d = nullptr;
		Skeleton *skeleton = nullptr;
		int bone_idx = -1;
		Vector3 accum_translation;
		Quat accum_rotation;
		Vector3 accum_scale;
		uint64_t accum_pass = 0;
		bool audio_active = false;
		float audio_started_at = 0;
		float audio_duration = 0;
		bool nested_playing = false;
		Map<StringName, PropertyAccum> property_accums;
		Map<StringName, BezierAccum> bezier_accums;
	};

	// The full instance id: two live objects never share one, so two targets never share
	// a record.
	struct NodeCacheKey {
		ObjectID object_id = 0;
		int bone_idx = -1;
		bool operator<(const NodeCacheKey &p_other) const {
			if (object_id != p_other.object_id) {
				return object_id < p_other.object_id;
			}
			return bone_idx < p_other.bone_idx;
		}
	};

	struct AnimationEntry {
		String name;
		StringName next_animation;
		Vector<NodeCache *> node_cache;
		Ref<Animation> animation;
	};

	struct BlendPair {
		StringName from;
		StringName to;
		bool operator<(const BlendPair &p_other) const {
			if (from == p_other.from) {
				return String(to) < String(p_other.to);
			}
			return String(from) < String(p_other.from);
		}
	};

	struct PlaybackCursor {
		AnimationEntry *from = nullptr;
		float position = 0;
		float speed = 1.0f;
	};

	struct FadingPlayback {
		PlaybackCursor cursor;
		float fade_time = 0;
		float fade_left = 0;
	};

	struct PlaybackState {
		List<FadingPlayback> fading;
		PlaybackCursor current;
		StringName assigned;
		bool seek_pending = false;
		bool start_pending = false;
	};

	Map<NodeCacheKey, NodeCache> node_caches;
	NodeCache *cache_update[NODE_CACHE_UPDATE_MAX];
	int cache_update_size = 0;
	PropertyAccum *cache_update_prop[NODE_CACHE_UPDATE_MAX];
	int cache_update_prop_size = 0;
	BezierAccum *cache_update_bezier[NODE_CACHE_UPDATE_MAX];
	int cache_update_bezier_size = 0;
	Set<NodeCache *> playing_node_caches;
	uint64_t accum_pass = 1;
	// Counts clear_caches: a call made by a track may clear them, and then the records
	// that the track loop holds are gone.
	uint64_t cache_generation = 0;
	// Above 0 while a frame step runs: an animation track that reaches a player in the
	// middle of its own step (itself, or a cycle of nested players) would recurse forever.
	int step_depth = 0;
	float speed_scale = 1.0f;
	float default_blend_time = 0.0f;
	Map<StringName, AnimationEntry> animation_set;
	Map<BlendPair, float> blend_times;
	PlaybackState playback;
	List<StringName> animation_queue;
	bool reached_end = false;
	bool notify_end = false;
	String autoplay;
	bool reset_on_save = true;
	AnimationProcessMode animation_process_mode = ANIMATION_PROCESS_IDLE;
	AnimationMethodCallMode method_call_mode = ANIMATION_METHOD_CALL_DEFERRED;
	bool process_enabled = false;
	bool active = true;
	NodePath root;
	bool playing = false;

	// Interned once: the frame step and the track loop use them on every call.
	const StringName node_removed_name = "_node_removed";
	const StringName animation_changed_method_name = "_animation_changed";
	const StringName stop_name = "stop";
	const StringName play_name = "play";
	const StringName set_stream_name = "set_stream";
	const StringName wildcard_name = "*";

	void _ensure_node_caches(AnimationEntry *p_anim);
	void _animation_process_animation(AnimationEntry *p_anim, float p_time, float p_delta, float p_weight,
			bool p_is_current, bool p_seeked, bool p_started);
	void _process_transform_track(NodeCache *p_nc, const Animation *p_a, int p_track, float p_time, float p_weight);
	void _process_value_track(NodeCache *p_nc, const Animation *p_a, int p_track, float p_time, float p_delta,
			float p_weight, bool p_is_current, bool p_started);
	void _process_method_track(NodeCache *p_nc, const Animation *p_a, int p_track, float p_time, float p_delta,
			bool p_may_call);
	void _process_audio_track(NodeCache *p_nc, const Animation *p_a, int p_track, float p_time, float p_delta,
			bool p_seeked);
	void _process_animation_track(NodeCache *p_nc, const Animation *p_a, int p_track, float p_time, float p_delta,
			bool p_seeked);
	void _accumulate_property(PropertyAccum *p_pa, const Variant &p_value, float p_weight);
	void _stop_audio(NodeCache *p_nc);
	void _start_audio(NodeCache *p_nc, const Ref<Resource> &p_stream, float p_start, float p_end, float p_length,
			float p_time);
	void process_cursor(PlaybackCursor &p_cursor, float p_delta, float p_weight, bool p_seeked, bool p_started);
	void _animation_update_transforms();
	void stop_playing_node_caches();
	void unwatch_animation(const Ref<Animation> &p_animation);
	// Every place that names p_from now names p_to: what an empty name plays, the queue
	// and the next links, so a rename leaves no name that points nowhere.
	void _rename_references(const StringName &p_from, const StringName &p_to);

protected:
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;
	void _notification(int p_what);
	static void register_methods();

public:
	void validate_property(PropertyInfo &p_property) const override;
	void list_argument_options(const StringName &p_function, int p_idx, List<String> *r_options) const override;

	// Library and blend times.
	Error add_animation(const StringName &p_name, const Ref<Animation> &p_animation);
	void remove_animation(const StringName &p_name);
	void rename_animation(const StringName &p_name, const StringName &p_new_name);
	bool has_animation(const StringName &p_name) const;
	Ref<Animation> get_animation(const StringName &p_name) const;
	PoolStringArray get_animation_list() const;
	void get_animation_list_sorted(List<StringName> *p_animations) const;
	StringName find_animation(const Ref<Animation> &p_animation) const;
	void animation_set_next(const StringName &p_animation, const StringName &p_next);
	StringName animation_get_next(const StringName &p_animation) const;
	void set_blend_time(const StringName &p_animation1, const StringName &p_animation2, float p_time);
	float get_blend_time(const StringName &p_animation1, const StringName &p_animation2) const;
	void set_default_blend_time(float p_default) { default_blend_time = p_default; }
	float get_default_blend_time() const { return default_blend_time; }
	void set_reset_on_save_enabled(bool p_enabled) { reset_on_save = p_enabled; }
	bool is_reset_on_save_enabled() const { return reset_on_save; }

	// Playback.
	void play(const StringName &p_name = StringName(), float p_custom_blend = -1, float p_custom_scale = 1.0f,
			bool p_from_end = false);
	void play_backwards(const StringName &p_name = StringName(), float p_custom_blend = -1);
	void queue(const StringName &p_name);
	PoolStringArray get_queue();
	void clear_queue() { animation_queue.clear(); }
	void stop(bool p_reset = true);
	bool is_playing() const { return playing; }
	void set_current_animation(const String &p_anim);
	String get_current_animation() const;
	void set_assigned_animation(const String &p_anim);
	String get_assigned_animation() const { return playback.assigned; }
	void seek(float p_time, bool p_update = false);
	void advance(float p_time) { process_frame(p_time); }
	float get_current_animation_position() const;
	float get_current_animation_length() const;
	float get_playing_speed() const;

	// Settings.
	void set_active(bool p_active);
	bool is_active() const { return active; }
	void set_speed_scale(float p_speed) { speed_scale = p_speed; }
	float get_speed_scale() const { return speed_scale; }
	void set_autoplay(const String &p_name);
	String get_autoplay() const { return autoplay; }
	void set_root(const NodePath &p_root);
	NodePath get_root() const { return root; }
	void set_animation_process_mode(AnimationProcessMode p_mode);
	AnimationProcessMode get_animation_process_mode() const { return animation_process_mode; }
	void set_method_call_mode(AnimationMethodCallMode p_mode);
	AnimationMethodCallMode get_method_call_mode() const { return method_call_mode; }
	void clear_caches();
	void _node_removed(Node *p_node);
	void _animation_changed();

	// Turns internal processing on or off by the process mode, and on only while active.
	// Unforced, a request equal to the stored one changes nothing; forced, the node's
	// internal processing is made to follow the stored request and the active flag.
	void set_process_enabled(bool p_process, bool p_force = false);
	bool is_process_enabled() const { return process_enabled; }

	void process_frame(float p_delta);

	AnimationPlayer();
	~AnimationPlayer() override;
};

#endif // ZARVO_ANIMATION_PLAYER_H
