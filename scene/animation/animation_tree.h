#ifndef ZARVO_ANIMATION_TREE_H
#define ZARVO_ANIMATION_TREE_H

// The animation graph and the node that runs it.
//
// An AnimationNode is a shared resource that holds only configuration; whatever changes
// while a tree plays is a parameter the tree keeps under "parameters/" + the node's place
// in the graph. Once a pass, the tree runs its root; nodes hand per-track weights down to
// the nodes they run and record the animations to apply. The tree then blends every
// recorded track into one cache per track path and writes the caches into the scene.

#include "core/hash_map.h"
#include "core/list.h"
#include "core/math/quat.h"
#include "core/math/transform.h"
#include "core/math/vector3.h"
#include "core/node_path.h"
#include "core/object_id.h"
#include "core/resource.h"
#include "core/set.h"
#include "core/variant.h"
#include "core/vector.h"
#include "scene/main/node.h"
#include "scene/resources/animation.h"

class AnimationNodeBlendTree;
class AnimationPlayer;
class AnimationTree;
class Skeleton;
class Spatial;

class AnimationNode : public Resource {
	ZARVO_CLASS(AnimationNode, Resource);

public:
	// Fixed to 32 bits: a script may pass any integer, and one outside the four must be a
	// valid value of the type.
	enum FilterAction : int32_t {
		FILTER_IGNORE,
		FILTER_PASS,
		FILTER_STOP,
		FILTER_BLEND,
	};

	struct NodeInput {
		String name;
	};

	// One animation recorded in a pass. The weights are the recording node's own vector,
	// read when the tree applies the pass: a node run again later in the same pass has its
	// entries applied with the weights of that last run.
	struct BlendedAnimation {
		Ref<Animation> animation;
		float time = 0;
		float delta = 0;
		const Vector<float> *blend_weights = nullptr;
		float blend = 0;
		bool is_seek = false;
	};

	// The context of one pass, owned by the tree and refilled by every pass.
	struct ProcessState {
		int track_count = 0;
		HashMap<NodePath, int> track_map;
		List<BlendedAnimation> blended_animations;
		bool graph_valid = false;
		AnimationPlayer *player = nullptr;
		AnimationTree *tree = nullptr;
		String failure_reasons;
		uint64_t pass_number = 0;
		// How many nodes deep the node now running sits below the root.
		int depth = 0;
		// Nodes run so far, and reasons given: a graph that reaches one node along many
		// paths runs it once a path, so both are bounded for a graph from outside.
		int visits = 0;
		int reason_count = 0;
	};

	// The most node runs one pass makes; past it the pass stops, the graph invalid.
	static constexpr int MAX_PASS_VISITS = 1 << 16;
	// The most reasons one pass records; later ones are dropped.
	static constexpr int MAX_FAILURE_REASONS = 64;
	// The most nodes whose parameters a tree lists, each path to a node counted.
	static constexpr int MAX_PARAMETER_NODES = 1 << 14;

	// The deepest a node may sit below the root. Graphs may nest containers in each other,
	// even one in itself; a pass or a parameter walk stops here instead of exhausting the
	// stack.
	static constexpr int MAX_GRAPH_DEPTH = 128;

	// Emits "tree_changed" for a container whose child changed. Containers relay by
	// recursion, so a relay through more of them than MAX_GRAPH_DEPTH stops with a report.
	void relay_tree_changed();

	struct NamedChild {
		StringName name;
		Ref<AnimationNode> node;
	};

private:
	Vector<NodeInput> inputs;

protected:
	// Written by whoever runs this node (the tree for the root, the parent otherwise).
	Vector<float> blend_weights;
	// Valid only while this node's process runs.
	ProcessState *state = nullptr;
	StringName base_path;
	Vector<StringName> input_connections;
	AnimationNode *parent = nullptr;

private:
	HashMap<NodePath, bool> filter_paths;
	bool filter_enabled = false;

	friend class AnimationTree;
	friend class AnimationNodeBlendTree;

	Array _get_filters() const;
	void _set_filters(const Array &p_filters);

protected:
	static void register_methods();

	float _blend_node(const StringName &p_subpath, const Vector<StringName> &p_connections, AnimationNode *p_new_parent,
			const Ref<AnimationNode> &p_node, float p_time, bool p_seek, float p_blend, FilterAction p_filter,
			bool p_optimize);
	void make_invalid(const String &p_reason);

public:
	float invoke_process(const StringName &p_base_path, AnimationNode *p_parent, ProcessState *p_state, float p_time,
			bool p_seek, const Vector<StringName> &p_connections);

	virtual void get_parameter_list(List<PropertyInfo> *r_list) const;
	virtual Variant get_parameter_default_value(const StringName &p_parameter) const;
	virtual void get_child_nodes(List<NamedChild> *r_child_nodes);
	virtual float process(float p_time, bool p_seek);
	virtual String get_caption() const;
	virtual bool has_filter() const { return false; }
	virtual Ref<AnimationNode> get_child_by_name(const StringName &p_name);

	void validate_property(PropertyInfo &p_property) const override;

	int get_input_count() const { return inputs.size(); }
	String get_input_name(int p_input);
	void add_input(const String &p_name);
	void set_input_name(int p_input, const String &p_name);
	void remove_input(int p_index);

	void set_filter_path(const NodePath &p_path, bool p_enable);
	bool is_path_filtered(const NodePath &p_path) const;
	void set_filter_enabled(bool p_enable) { filter_enabled = p_enable; }
	bool is_filter_enabled() const { return filter_enabled; }

	void blend_animation(const StringName &p_animation, float p_time, float p_delta, bool p_seeked, float p_blend);
	float blend_node(const StringName &p_sub_path, const Ref<AnimationNode> &p_node, float p_time, bool p_seek,
			float p_blend, FilterAction p_filter = FILTER_IGNORE, bool p_optimize = true);
	float blend_input(int p_input, float p_time, bool p_seek, float p_blend, FilterAction p_filter = FILTER_IGNORE,
			bool p_optimize = true);

	void set_parameter(const StringName &p_name, const Variant &p_value);
	Variant get_parameter(const StringName &p_name) const;

	// The weights of the last run, by track slot.
	const Vector<float> &get_blend_weights() const { return blend_weights; }

	AnimationNode() {}
};

// The node kinds that can stand by themselves: a tree's root, a blend space's point.
class AnimationRootNode : public AnimationNode {
	ZARVO_CLASS(AnimationRootNode, AnimationNode);

public:
	AnimationRootNode() {}
};

class AnimationTree : public Node {
	ZARVO_CLASS(AnimationTree, Node);

public:
	enum AnimationProcessMode : int32_t {
		ANIMATION_PROCESS_PHYSICS,
		ANIMATION_PROCESS_IDLE,
		ANIMATION_PROCESS_MANUAL,
	};

	// One per distinct track path of the player's animations. Targets are kept by id as
	// well as by address: a target is used only while its id still resolves.
	struct TrackCache {
		bool drives_root_motion = false;
		uint64_t setup_stamp = 0;
		uint64_t process_stamp = 0;
		Animation::TrackType track_type = Animation::TYPE_ANIMATION;
		Object *target = nullptr;
		ObjectID target_id = 0;
		virtual ~TrackCache() {}
	};

	struct TrackCacheTransform : public TrackCache {
		Spatial *spatial_node = nullptr;
		Skeleton *skeleton_node = nullptr;
		int bone_index = -1;
		Vector3 location;
		Quat rotation;
		float rotation_weight_sum = 0;
		Vector3 scale;
		TrackCacheTransform() { track_type = Animation::TYPE_TRANSFORM; }
	};

	struct TrackCacheValue : public TrackCache {
		Variant value;
		Vector<StringName> property_subpath;
		TrackCacheValue() { track_type = Animation::TYPE_VALUE; }
	};

	struct TrackCacheMethod : public TrackCache {
		TrackCacheMethod() { track_type = Animation::TYPE_METHOD; }
	};

	struct TrackCacheBezier : public TrackCache {
		float value = 0;
		Vector<StringName> property_subpath;
		TrackCacheBezier() { track_type = Animation::TYPE_BEZIER; }
	};

	struct TrackCacheAudio : public TrackCache {
		bool playback_started = false;
		float start_time = 0;
		float play_length = 0;
		TrackCacheAudio() { track_type = Animation::TYPE_AUDIO; }
	};

	struct TrackCacheAnimation : public TrackCache {
		bool playback_started = false;
		TrackCacheAnimation() { track_type = Animation::TYPE_ANIMATION; }
	};

private:
	HashMap<NodePath, TrackCache *> track_cache;
	Set<TrackCache *> playing_tracks;
	Ref<AnimationNode> tree_root;
	AnimationProcessMode process_mode = ANIMATION_PROCESS_IDLE;
	bool active = false;
	NodePath anim_player;
	AnimationNode::ProcessState state;
	bool caches_valid = false;
	uint64_t setup_counter = 1;
	uint64_t pass_counter = 1;
	bool just_started = true;
	NodePath root_motion_track;
	Transform root_motion_transform;

	bool parameters_dirty = true;
	List<PropertyInfo> parameter_properties;
	HashMap<StringName, HashMap<StringName, StringName>> property_parent_map;
	HashMap<StringName, Variant> parameter_values;

	ObjectID last_player_id = 0;

	// Counts cache deletions. A write or call that reaches a script may clear the caches
	// in the middle of a pass; the pass then stops touching the records it held.
	uint64_t cache_generation = 0;

	// Interned once: every pass uses them.
	const StringName stop_key = "[stop]";
	const StringName set_unit_db_name = "set_unit_db";

	friend class AnimationNode;

	bool _update_caches(AnimationPlayer *p_player);
	void _process_graph(float p_delta);
	void _blend_transform(TrackCacheTransform *p_cache, const AnimationNode::BlendedAnimation &p_entry, int p_track,
			float p_weight);
	void _blend_root_motion(TrackCacheTransform *p_cache, const AnimationNode::BlendedAnimation &p_entry, int p_track,
			float p_weight);
	void _blend_value(TrackCacheValue *p_cache, const AnimationNode::BlendedAnimation &p_entry, int p_track,
			float p_weight);
	void _blend_method(TrackCache *p_cache, const AnimationNode::BlendedAnimation &p_entry, int p_track);
	void _blend_audio(TrackCacheAudio *p_cache, const AnimationNode::BlendedAnimation &p_entry, int p_track,
			float p_weight);
	void _blend_nested(TrackCacheAnimation *p_cache, const AnimationNode::BlendedAnimation &p_entry, int p_track);
	void _apply_caches();
	// Drops one cache: what the tree started on its target is stopped first, so nothing
	// plays on that nobody can stop.
	void _delete_cache(TrackCache *p_cache);
	void _stop_playing(TrackCache *p_cache);
	// What one walk of the parameters has met: a graph holding a node along many paths has
	// a parameter set per path, so the walk stops at MAX_PARAMETER_NODES, and each limit is
	// reported once however many paths meet it.
	struct ParameterWalk {
		int visited = 0;
		bool too_deep = false;
	};
	void _update_properties_for_node(const String &p_base, const Ref<AnimationNode> &p_node, int p_depth,
			ParameterWalk &r_walk);

protected:
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;
	void _notification(int p_what);
	static void register_methods();

public:
	void set_tree_root(const Ref<AnimationNode> &p_root);
	Ref<AnimationNode> get_tree_root() const { return tree_root; }
	void set_active(bool p_active);
	bool is_active() const { return active; }
	void set_process_mode(AnimationProcessMode p_mode);
	AnimationProcessMode get_process_mode() const { return process_mode; }
	void set_animation_player(const NodePath &p_player) { anim_player = p_player; }
	NodePath get_animation_player() const { return anim_player; }
	void set_root_motion_track(const NodePath &p_track) { root_motion_track = p_track; }
	NodePath get_root_motion_track() const { return root_motion_track; }
	Transform get_root_motion_transform() const { return root_motion_transform; }

	String get_configuration_warning() const override;

	void _tree_changed();
	void _update_properties();
	void rename_parameter(const String &p_base, const String &p_new_base);
	void advance(float p_time) { _process_graph(p_time); }
	void _node_removed(Node *p_node);
	void _clear_caches();

	// For inspection: the number of caches and the cache of a track path, if any.
	int get_track_cache_count() const { return track_cache.size(); }
	const TrackCache *get_track_cache(const NodePath &p_path) const;
	int get_playing_track_count() const { return playing_tracks.size(); }
	// The context the last pass left: its slots, its entries and why it was invalid.
	const AnimationNode::ProcessState &get_process_state() const { return state; }

	AnimationTree();
	~AnimationTree() override;
};

#endif // ZARVO_ANIMATION_TREE_H
