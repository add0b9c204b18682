#ifndef ZARVO_ANIMATION_BLEND_TREE_H
#define ZARVO_ANIMATION_BLEND_TREE_H

// The leaf that plays one animation of the tree's player, the blend tree that holds named
// nodes wired input to output, and the node kinds that mix, time and switch its inputs.

#include "core/map.h"
#include "core/math/vector2.h"
#include "scene/animation/animation_tree.h"

class AnimationNodeAnimation : public AnimationRootNode {
	ZARVO_CLASS(AnimationNodeAnimation, AnimationRootNode);

	StringName animation;
	const StringName time = "time";

protected:
	static void register_methods();

public:
	void get_parameter_list(List<PropertyInfo> *r_list) const override;
	float process(float p_time, bool p_seek) override;
	String get_caption() const override { return "Animation"; }

	void set_animation(const StringName &p_name) { animation = p_name; }
	StringName get_animation() const { return animation; }

	AnimationNodeAnimation() {}
};

// Plays a second input once over the main one when "active" is set: it fades in, fades
// out near its end and may start again after a delay with a random part.
class AnimationNodeOneShot : public AnimationNode {
	ZARVO_CLASS(AnimationNodeOneShot, AnimationNode);

public:
	enum MixMode : int32_t {
		MIX_MODE_BLEND,
		MIX_MODE_ADD,
	};

private:
	float fade_in = 0.1f;
	float fade_out = 0.1f;
	bool autorestart = false;
	float autorestart_delay = 1.0f;
	float autorestart_random_delay = 0.0f;
	MixMode mix = MIX_MODE_BLEND;
	bool sync = false;

	const StringName active = "active";
	const StringName prev_active = "prev_active";
	const StringName time = "time";
	const StringName remaining = "remaining";
	const StringName time_to_restart = "time_to_restart";

protected:
	static void register_methods();

public:
	void get_parameter_list(List<PropertyInfo> *r_list) const override;
	Variant get_parameter_default_value(const StringName &p_parameter) const override;
	float process(float p_time, bool p_seek) override;
	String get_caption() const override { return "OneShot"; }
	bool has_filter() const override { return true; }

	void set_fadein_time(float p_time) { fade_in = p_time; }
	float get_fadein_time() const { return fade_in; }
	void set_fadeout_time(float p_time) { fade_out = p_time; }
	float get_fadeout_time() const { return fade_out; }
	void set_autorestart(bool p_active) { autorestart = p_active; }
	bool has_autorestart() const { return autorestart; }
	void set_autorestart_delay(float p_time) { autorestart_delay = p_time; }
	float get_autorestart_delay() const { return autorestart_delay; }
	void set_autorestart_random_delay(float p_time) { autorestart_random_delay = p_time; }
	float get_autorestart_random_delay() const { return autorestart_random_delay; }
	void set_mix_mode(MixMode p_mix);
	MixMode get_mix_mode() const { return mix; }
	void set_use_sync(bool p_sync) { sync = p_sync; }
	bool is_using_sync() const { return sync; }

	AnimationNodeOneShot();
};

// What the four mixing nodes share: the amount parameter and the sync setting (with sync
// off an input at no weight is not run on ordinary passes). Not a class of its own: each
// mixing node is registered directly under AnimationNode.
class AnimationNodeMixing : public AnimationNode {
protected:
	const StringName amount;
	const char *const amount_hint;
	bool sync = false;

	AnimationNodeMixing(const char *p_amount, const char *p_hint) : amount(p_amount), amount_hint(p_hint) {}
	template <class T>
	static void register_mixing_methods();
	float read_amount() const { return get_parameter(amount); }

public:
	void get_parameter_list(List<PropertyInfo> *r_list) const override;
	Variant get_parameter_default_value(const StringName &p_parameter) const override;

	void set_use_sync(bool p_sync) { sync = p_sync; }
	bool is_using_sync() const { return sync; }
};

class AnimationNodeAdd2 : public AnimationNodeMixing {
	ZARVO_CLASS(AnimationNodeAdd2, AnimationNodeMixing);

protected:
	static void register_methods();

public:
	float process(float p_time, bool p_seek) override;
	String get_caption() const override { return "Add2"; }
	bool has_filter() const override { return true; }
	AnimationNodeAdd2();
};

class AnimationNodeAdd3 : public AnimationNodeMixing {
	ZARVO_CLASS(AnimationNodeAdd3, AnimationNodeMixing);

protected:
	static void register_methods();

public:
	float process(float p_time, bool p_seek) override;
	String get_caption() const override { return "Add3"; }
	bool has_filter() const override { return true; }
	AnimationNodeAdd3();
};

class AnimationNodeBlend2 : public AnimationNodeMixing {
	ZARVO_CLASS(AnimationNodeBlend2, AnimationNodeMixing);

protected:
	static void register_methods();

public:
	float process(float p_time, bool p_seek) override;
	String get_caption() const override { return "Blend2"; }
	bool has_filter() const override { return true; }
	AnimationNodeBlend2();
};

// Without filter support: its three inputs always get the plain weights.
class AnimationNodeBlend3 : public AnimationNodeMixing {
	ZARVO_CLASS(AnimationNodeBlend3, AnimationNodeMixing);

protected:
	static void register_methods();

public:
	float process(float p_time, bool p_seek) override;
	String get_caption() const override { return "Blend3"; }
	AnimationNodeBlend3();
};

// Multiplies the time of ordinary passes by "scale"; seeks pass through unscaled.
class AnimationNodeTimeScale : public AnimationNode {
	ZARVO_CLASS(AnimationNodeTimeScale, AnimationNode);

public:
	void get_parameter_list(List<PropertyInfo> *r_list) const override;
	Variant get_parameter_default_value(const StringName &p_parameter) const override;
	float process(float p_time, bool p_seek) override;
	String get_caption() const override { return "TimeScale"; }
	AnimationNodeTimeScale();
};

// A "seek_position" of 0 or more moves the input there on the next ordinary pass, once;
// the parameter then reads -1, which is also where a new node starts: no seek pending.
class AnimationNodeTimeSeek : public AnimationNode {
	ZARVO_CLASS(AnimationNodeTimeSeek, AnimationNode);

	const StringName seek_pos = "seek_position";

public:
	void get_parameter_list(List<PropertyInfo> *r_list) const override;
	Variant get_parameter_default_value(const StringName &p_parameter) const override;
	float process(float p_time, bool p_seek) override;
	String get_caption() const override { return "Seek"; }
	AnimationNodeTimeSeek();
};

// Plays one of its enabled inputs, "current", and cross-fades to another when it changes;
// an input set to auto-advance hands over to the next one as it nears its end.
class AnimationNodeTransition : public AnimationNode {
	ZARVO_CLASS(AnimationNodeTransition, AnimationNode);

public:
	static constexpr int MAX_INPUTS = 32;

private:
	struct InputData {
		String name;
		bool auto_advance = false;
	};
	InputData inputs[MAX_INPUTS];
	int enabled_inputs = 0;
	float xfade = 0.0f;

	const StringName prev_xfading = "prev_xfading";
	const StringName prev = "prev";
	const StringName time = "time";
	const StringName current = "current";
	const StringName prev_current = "prev_current";

protected:
	static void register_methods();

public:
	void validate_property(PropertyInfo &p_property) const override;
	void get_parameter_list(List<PropertyInfo> *r_list) const override;
	Variant get_parameter_default_value(const StringName &p_parameter) const override;
	float process(float p_time, bool p_seek) override;
	String get_caption() const override { return "Transition"; }

	void set_enabled_inputs(int p_inputs);
	int get_enabled_inputs() const { return enabled_inputs; }
	void set_input_as_auto_advance(int p_input, bool p_enable);
	bool is_input_set_as_auto_advance(int p_input) const;
	void set_input_caption(int p_input, const String &p_name);
	String get_input_caption(int p_input) const;
	void set_cross_fade_time(float p_fade) { xfade = p_fade; }
	float get_cross_fade_time() const { return xfade; }

	AnimationNodeTransition();
};

// The sink of a blend tree: passes on whatever feeds its one input.
class AnimationNodeOutput : public AnimationNode {
	ZARVO_CLASS(AnimationNodeOutput, AnimationNode);

public:
	float process(float p_time, bool p_seek) override;
	String get_caption() const override { return "Output"; }
	AnimationNodeOutput();
};

// Named nodes, each input of each naming the node that feeds it, ending in the fixed node
// "output". A pass runs "output" with this tree as its parent; every node reaches its
// inputs through blend_input, so only what feeds "output" is evaluated.
class AnimationNodeBlendTree : public AnimationRootNode {
	ZARVO_CLASS(AnimationNodeBlendTree, AnimationRootNode);

public:
	enum {
		CONNECTION_OK,
		CONNECTION_ERROR_NO_INPUT,
		CONNECTION_ERROR_NO_INPUT_INDEX,
		CONNECTION_ERROR_NO_OUTPUT,
		CONNECTION_ERROR_SAME_NODE,
		CONNECTION_ERROR_CONNECTION_EXISTS,
	};

private:
	struct Entry {
		Ref<AnimationNode> node;
		Vector2 position;
		Vector<StringName> connections;
	};
	Map<StringName, Entry> nodes;
	Vector2 graph_offset;
	// Set while "tree_changed" is passed on, so that graphs holding each other relay it once.
	bool relaying = false;

	// Which node each node feeds, built for a connection or kept while "node_connections"
	// is loaded, so that the checks of a connection never search every slot.
	struct FeedIndex;
	FeedIndex *feed_index = nullptr;
	// Whether p_to feeds p_from, directly or through other nodes; true as well when the
	// chain below p_to is already as long as a pass may go.
	bool _is_fed_by(const StringName &p_from, const StringName &p_to) const;
	void _connect_child(const StringName &p_name, const Ref<AnimationNode> &p_node, bool p_tree_changed);

protected:
	static void register_methods();
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;

public:
	void add_node(const StringName &p_name, const Ref<AnimationNode> &p_node, const Vector2 &p_position = Vector2());
	Ref<AnimationNode> get_node(const StringName &p_name) const;
	void remove_node(const StringName &p_name);
	void rename_node(const StringName &p_name, const StringName &p_new_name);
	bool has_node(const StringName &p_name) const { return nodes.has(p_name); }
	// Feeds input p_input_index of p_input_node from p_output_node.
	void connect_node(const StringName &p_input_node, int p_input_index, const StringName &p_output_node);
	void disconnect_node(const StringName &p_node, int p_input_index);
	void set_node_position(const StringName &p_node, const Vector2 &p_position);
	Vector2 get_node_position(const StringName &p_node) const;
	void set_graph_offset(const Vector2 &p_offset) { graph_offset = p_offset; }
	Vector2 get_graph_offset() const { return graph_offset; }

	StringName get_node_name(const Ref<AnimationNode> &p_node) const;
	Vector<StringName> get_node_connection_array(const StringName &p_name) const;

	void _tree_changed();
	void _node_changed(const StringName &p_node);

	void get_child_nodes(List<NamedChild> *r_child_nodes) override;
	Ref<AnimationNode> get_child_by_name(const StringName &p_name) override { return get_node(p_name); }
	float process(float p_time, bool p_seek) override;
	String get_caption() const override { return "BlendTree"; }

	AnimationNodeBlendTree();
	~AnimationNodeBlendTree() override;
};

#endif // ZARVO_ANIMATION_BLEND_TREE_H
