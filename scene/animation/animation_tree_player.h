#ifndef ZARVO_ANIMATION_TREE_PLAYER_H
#define ZARVO_ANIMATION_TREE_PLAYER_H

// The older animation graph node: a fixed set of ten node kinds kept inside the node, fed
// by Animation resources (directly or by name from a master AnimationPlayer). Each step
// evaluates the graph from "out", sums the weighted tracks of every reached animation per
// target without normalising, calls method keys at once and writes the sums.
//
// The graph editing, registration and stored form are in animation_tree_player.cpp; the
// evaluation, caches and step in animation_tree_player_process.cpp.

#include "core/hash_map.h"
#include "core/list.h"
#include "core/map.h"
#include "core/math/quat.h"
#include "core/math/vector2.h"
#include "core/math/vector3.h"
#include "core/node_path.h"
#include "core/object_id.h"
#include "core/pool_arrays.h"
#include "core/variant.h"
#include "core/vector.h"
#include "scene/main/node.h"
#include "scene/resources/animation.h"

class Skeleton;
class Spatial;

class AnimationTreePlayer : public Node {
	ZARVO_CLASS(AnimationTreePlayer, Node);

public:
	enum AnimationProcessMode : int32_t {
		ANIMATION_PROCESS_PHYSICS,
		ANIMATION_PROCESS_IDLE,
	};

	enum NodeType : int32_t {
		NODE_OUTPUT,
		NODE_ANIMATION,
		NODE_ONESHOT,
		NODE_MIX,
		NODE_BLEND2,
		NODE_BLEND3,
		NODE_BLEND4,
		NODE_TIMESCALE,
		NODE_TIMESEEK,
		NODE_TRANSITION,
		NODE_MAX,
	};

	enum ConnectError : int32_t {
		CONNECT_OK,
		CONNECT_INCOMPLETE,
		CONNECT_CYCLE,
	};

	// The longest chain of nodes from the output that a graph may hold. The step walks the
	// graph by recursion, so a deeper one is refused as a cycle is.
	static constexpr int MAX_GRAPH_DEPTH = 128;

	// One target shared by every track that resolves to it. The target is kept by its
	// full instance id and checked before every write or call: a method key run inside the
	// step may free the next target.
	struct TrackKey {
		ObjectID object_id = 0;
		StringName concatenated_subnames;
		int bone_index = -1;

		bool operator<(const TrackKey &p_right) const {
			if (object_id != p_right.object_id) {
				return object_id < p_right.object_id;
			}
			if (bone_index != p_right.bone_index) {
				return bone_index < p_right.bone_index;
			}
			return concatenated_subnames < p_right.concatenated_subnames;
		}
	};

	struct Track {
		ObjectID object_id = 0;
		// Used only while the id still names the same object.
		Object *object = nullptr;
		// The resource the path reached through the node's properties, kept alive here.
		Ref<Resource> resource;
		Spatial *spatial = nullptr;
		Skeleton *skeleton = nullptr;
		int bone_index = -1;
		Vector<StringName> property_path;
		Vector3 location;
		Quat rotation;
		Vector3 scale;
		Variant value;
		// Some reached animation contributed to it in this step; only such targets are
		// written.
		bool fed = false;
	};

	struct TrackRef {
		int local_track = -1;
		Track *track = nullptr;
		float weight = 0;
	};

	struct Input {
		StringName node;
	};

	struct NodeBase {
		bool cycle_mark = false;
		NodeType type = NODE_OUTPUT;
		Vector2 position;
		Vector<Input> inputs;
		virtual ~NodeBase() {}
	};

	struct NodeOut : public NodeBase {
		NodeOut() {
			type = NODE_OUTPUT;
			inputs.resize(1);
		}
	};

	struct AnimationNode : public NodeBase {
		Ref<Animation> animation;
		List<TrackRef> track_refs;
		AnimationNode *next_active = nullptr;
		float time = 0;
		float step = 0;
		String from;
		bool skip = false;
		HashMap<NodePath, bool> filter;
		AnimationNode() { type = NODE_ANIMATION; }
	};

	struct OneShotNode : public NodeBase {
		bool active = false;
		bool start = false;
		float fade_in = 0;
		float fade_out = 0;
		bool autorestart = false;
		float autorestart_delay = 1;
		float autorestart_random_delay = 0;
		bool mix = false;
		float time = 0;
		float remaining = 0;
		HashMap<NodePath, bool> filter;
		OneShotNode() {
			type = NODE_ONESHOT;
			inputs.resize(2);
		}
	};

	struct MixNode : public NodeBase {
		float amount = 0;
		MixNode() {
			type = NODE_MIX;
			inputs.resize(2);
		}
	};

	struct Blend2Node : public NodeBase {
		float amount = 0;
		HashMap<NodePath, bool> filter;
		Blend2Node() {
			type = NODE_BLEND2;
			inputs.resize(2);
		}
	};

	struct Blend3Node : public NodeBase {
		float amount = 0;
		Blend3Node() {
			type = NODE_BLEND3;
			inputs.resize(3);
		}
	};

	struct Blend4Node : public NodeBase {
		Vector2 amount;
		Blend4Node() {
			type = NODE_BLEND4;
			inputs.resize(4);
		}
	};

	struct TimeScaleNode : public NodeBase {
		float scale = 1;
		TimeScaleNode() {
			type = NODE_TIMESCALE;
			inputs.resize(1);
		}
	};

	struct TimeSeekNode : public NodeBase {
		float seek_pos = -1;
		TimeSeekNode() {
			type = NODE_TIMESEEK;
			inputs.resize(1);
		}
	};

	struct TransitionNode : public NodeBase {
		struct InputData {
			bool auto_advance = false;
		};
		Vector<InputData> input_data;
		float prev_time = 0;
		float prev_xfade = 0;
		float time = 0;
		int current = 0;
		int prev_input = -1;
		bool switched = false;
		float xfade = 0;
		TransitionNode() {
			type = NODE_TRANSITION;
			inputs.resize(1);
			input_data.resize(1);
		}
		void set_current(int p_current);
		// Brings current and prev_input back to inputs that exist.
		void clamp_inputs();
	};

	typedef HashMap<NodePath, float> PathWeights;

private:
	Map<StringName, NodeBase *> node_map;
	StringName out_name = "out";
	ConnectError last_error = CONNECT_INCOMPLETE;
	bool dirty_caches = true;
	bool reset_request = true;
	bool active = false;
	bool processing = false;
	AnimationProcessMode animation_process_mode = ANIMATION_PROCESS_IDLE;
	NodePath base_path;
	NodePath master_player;
	Map<TrackKey, Track> track_map;
	AnimationNode *active_list = nullptr;
	// Counts destroyed node records: a method key run inside the step may remove a node of
	// the active chain, and the step must then stop walking it.
	uint64_t graph_version = 0;
	// A step is running: a method key that calls advance may not start another one over
	// the records this one holds.
	bool in_step = false;

	static void scale_weights(float &r_fallback, PathWeights &r_weights, float p_coefficient,
			const HashMap<NodePath, bool> *p_filter = nullptr, float p_filtered_coefficient = 0);
	float _process_node(const StringName &p_node, AnimationNode **r_prev_anim, float p_time, bool p_seek = false,
			float p_fallback_weight = 1.0, PathWeights *p_weights = nullptr);
	ConnectError _cycle_test(StringName p_at_node);
	void _check_graph();
	void _update_sources();
	void _recompute_caches();
	void _recompute_caches(const StringName &p_node);
	Track *_find_track(const NodePath &p_path);
	void _clear_tracks();
	bool _blend_tracks(uint64_t p_graph_version);
	void _apply_tracks();
	void _set_filter_path(HashMap<NodePath, bool> &r_filter, const NodePath &p_path, bool p_enable);
	void _rename_inputs(const StringName &p_from, const StringName &p_to);
	// Set while "data" is loaded: the input each source feeds, so that each link unlinks
	// its source's old input without a search through every node, and the graph is checked
	// once when all links are made rather than after each.
	struct FeedIndex;
	FeedIndex *load_index = nullptr;

protected:
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;
	void _notification(int p_what);
	static void register_methods();

public:
	void add_node(NodeType p_type, const StringName &p_node);
	bool node_exists(const StringName &p_name) const;
	Error node_rename(const StringName &p_node, const StringName &p_new_name);
	int node_get_input_count(const StringName &p_node) const;
	StringName node_get_input_source(const StringName &p_node, int p_input) const;

	void animation_node_set_animation(const StringName &p_node, const Ref<Animation> &p_animation);
	Ref<Animation> animation_node_get_animation(const StringName &p_node) const;
	void animation_node_set_master_animation(const StringName &p_node, const String &p_master_animation);
	String animation_node_get_master_animation(const StringName &p_node) const;
	float animation_node_get_position(const StringName &p_node) const;
	void animation_node_set_filter_path(const StringName &p_node, const NodePath &p_track_path, bool p_filter);

	void oneshot_node_set_fadein_time(const StringName &p_node, float p_time);
	float oneshot_node_get_fadein_time(const StringName &p_node) const;
	void oneshot_node_set_fadeout_time(const StringName &p_node, float p_time);
	float oneshot_node_get_fadeout_time(const StringName &p_node) const;
	void oneshot_node_set_autorestart(const StringName &p_node, bool p_active);
	void oneshot_node_set_autorestart_delay(const StringName &p_node, float p_time);
	void oneshot_node_set_autorestart_random_delay(const StringName &p_node, float p_time);
	bool oneshot_node_has_autorestart(const StringName &p_node) const;
	float oneshot_node_get_autorestart_delay(const StringName &p_node) const;
	float oneshot_node_get_autorestart_random_delay(const StringName &p_node) const;
	void oneshot_node_set_mix_mode(const StringName &p_node, bool p_mix);
	void oneshot_node_start(const StringName &p_node);
	void oneshot_node_stop(const StringName &p_node);
	bool oneshot_node_is_active(const StringName &p_node) const;
	void oneshot_node_set_filter_path(const StringName &p_node, const NodePath &p_filter, bool p_enable);

	void mix_node_set_amount(const StringName &p_node, float p_amount);
	float mix_node_get_amount(const StringName &p_node) const;
	void blend2_node_set_amount(const StringName &p_node, float p_amount);
	float blend2_node_get_amount(const StringName &p_node) const;
	void blend2_node_set_filter_path(const StringName &p_node, const NodePath &p_filter, bool p_enable);
	void blend3_node_set_amount(const StringName &p_node, float p_amount);
	float blend3_node_get_amount(const StringName &p_node) const;
	void blend4_node_set_amount(const StringName &p_node, const Vector2 &p_amount);
	Vector2 blend4_node_get_amount(const StringName &p_node) const;

	void timescale_node_set_scale(const StringName &p_node, float p_scale);
	float timescale_node_get_scale(const StringName &p_node) const;
	void timeseek_node_seek(const StringName &p_node, float p_pos);

	void transition_node_set_input_count(const StringName &p_node, int p_inputs);
	int transition_node_get_input_count(const StringName &p_node) const;
	void transition_node_delete_input(const StringName &p_node, int p_input);
	void transition_node_set_input_auto_advance(const StringName &p_node, int p_input, bool p_auto_advance);
	bool transition_node_has_input_auto_advance(const StringName &p_node, int p_input) const;
	void transition_node_set_xfade_time(const StringName &p_node, float p_time);
	float transition_node_get_xfade_time(const StringName &p_node) const;
	void transition_node_set_current(const StringName &p_node, int p_current);
	int transition_node_get_current(const StringName &p_node) const;

	void node_set_position(const StringName &p_node, const Vector2 &p_pos);
	Vector2 node_get_position(const StringName &p_node) const;

	NodeType node_get_type(const StringName &p_node) const;
	void remove_node(const StringName &p_node);
	Error connect_nodes(const StringName &p_src_node, const StringName &p_dst_node, int p_dst_input);
	bool are_nodes_connected(const StringName &p_src_node, const StringName &p_dst_node, int p_dst_input) const;
	void disconnect_nodes(const StringName &p_node, int p_input);

	void set_base_path(const NodePath &p_path);
	NodePath get_base_path() const { return base_path; }
	void set_master_player(const NodePath &p_path);
	NodePath get_master_player() const { return master_player; }

	PoolStringArray get_node_list();

	void set_animation_process_mode(AnimationProcessMode p_mode);
	AnimationProcessMode get_animation_process_mode() const { return animation_process_mode; }

	void set_active(bool p_active);
	bool is_active() const { return active; }

	void reset() { reset_request = true; }
	void recompute_caches() { dirty_caches = true; }
	void advance(float p_time) { process_animation(p_time); }
	void process_animation(float p_delta);

	String get_configuration_warning() const override { return String(); }

	// For inspection.
	ConnectError get_last_error() const { return last_error; }
	bool are_caches_dirty() const { return dirty_caches; }
	bool is_reset_requested() const { return reset_request; }
	int get_track_count() const { return track_map.size(); }
	const NodeBase *get_node_record(const StringName &p_node) const;

	AnimationTreePlayer();
	~AnimationTreePlayer() override;

private:
	void update_processing(bool p_process, bool p_force = false);
};

#endif // ZARVO_ANIMATION_TREE_PLAYER_H
