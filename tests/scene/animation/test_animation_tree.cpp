#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <iomanip>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/array.h"
#include "core/class_db.h"
#include "core/message_queue.h"
#include "core/project_settings.h"
#include "scene/3d/skeleton.h"
#include "scene/3d/spatial.h"
#include "scene/animation/animation_blend_tree.h"
#include "scene/animation/animation_player.h"
#include "scene/animation/animation_tree.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/resources/animation.h"
#include "servers/audio/audio_stream.h"
#include "tests/core/python_runner.h"
#include "tests/test_utils.h"

namespace {

std::string text(const String &p_text) {
	return p_text.utf8().get_data();
}

// What the tree drives: properties whose names start with "p" hold any value, "hit" logs
// its arguments, and the audio methods log what the tree asks of a player.
class TreeTarget : public Node {
	ZARVO_CLASS(TreeTarget, Node);

protected:
	static void register_methods() {
		ClassDB::bind_vararg_method<TreeTarget>("hit", &TreeTarget::hit, MethodSignature("hit"));
		ClassDB::bind_method("stop", &TreeTarget::stop);
		ClassDB::bind_method("play", &TreeTarget::play);
		ClassDB::bind_method("set_stream", &TreeTarget::set_stream);
		ClassDB::bind_method("set_volume_db", &TreeTarget::set_volume_db);
	}
	bool _set(const StringName &p_name, const Variant &p_value) {
		if (!String(p_name).begins_with("p")) {
			return false;
		}
		props[text(p_name)] = p_value;
		if (set_hook) {
			set_hook(text(p_name));
		}
		return true;
	}
	bool _get(const StringName &p_name, Variant &r_ret) const {
		const auto it = props.find(text(p_name));
		if (it == props.end()) {
			return false;
		}
		r_ret = it->second;
		return true;
	}

public:
	std::map<std::string, Variant> props;
	std::vector<std::string> log;
	std::vector<float> volumes;
	std::function<void(const std::string &)> set_hook;

	float value(const char *p_name) const {
		const auto it = props.find(p_name);
		return it == props.end() ? NAN : float(it->second);
	}
	Variant hit(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
		r_error.error = Variant::CallError::CALL_OK;
		std::string line = "hit";
		for (int i = 0; i < p_argcount; i++) {
			line += " " + text(String(*p_args[i]));
		}
		log.push_back(line);
		return Variant();
	}
	std::function<void()> stop_hook;
	void stop() {
		log.push_back("stop");
		if (stop_hook) {
			stop_hook();
		}
	}
	void play(float p_from) {
		std::ostringstream line;
		line << "play " << p_from;
		log.push_back(line.str());
	}
	void set_stream(const Ref<Resource> &p_stream) { log.push_back(p_stream.is_valid() ? "stream" : "no stream"); }
	void set_volume_db(float p_db) { volumes.push_back(p_db); }
};

// A 3D player's volume goes through set_unit_db when the target has it.
class TreeUnitTarget : public TreeTarget {
	ZARVO_CLASS(TreeUnitTarget, TreeTarget);

protected:
	static void register_methods() { ClassDB::bind_method("set_unit_db", &TreeUnitTarget::set_unit_db); }

public:
	std::vector<float> unit_volumes;
	void set_unit_db(float p_db) { unit_volumes.push_back(p_db); }
};

class TreeFixedStream : public AudioStream {
	ZARVO_CLASS(TreeFixedStream, AudioStream);

public:
	float length = 1.0f;
	Ref<AudioStreamPlayback> instance_playback() override { return Ref<AudioStreamPlayback>(); }
	String get_stream_name() const override { return "fixed"; }
	float get_length() const override { return length; }
};

// A root that records every run and blends the animations it is given.
class TreeScriptNode : public AnimationRootNode {
	ZARVO_CLASS(TreeScriptNode, AnimationRootNode);

public:
	struct Blend {
		const char *animation;
		float blend;
	};
	std::vector<std::pair<float, bool>> calls;
	std::vector<Blend> blends;
	std::vector<std::string> bases;
	float extra_delta = 0;
	float process(float p_time, bool p_seek) override {
		calls.push_back({ p_time, p_seek });
		bases.push_back(text(String(base_path)));
		for (const Blend &b : blends) {
			blend_animation(b.animation, p_time, p_time + extra_delta, p_seek, b.blend);
		}
		return 0;
	}
};

// Runs one child through blend_node with its own amount, action and flags; ignores the
// tree's first seek run when asked, so that the child sees only the driven call.
class TreeDriverNode : public AnimationRootNode {
	ZARVO_CLASS(TreeDriverNode, AnimationRootNode);

public:
	Ref<AnimationNode> child;
	const char *child_name = "child";
	float amount = 1.0f;
	FilterAction action = FILTER_IGNORE;
	bool optimize = true;
	bool filterable = true;
	bool skip_tree_seek = false;
	bool override_time = false;
	float time = 0;
	bool seek = false;
	float result = -1;

	bool has_filter() const override { return filterable; }
	void get_child_nodes(List<NamedChild> *r_children) override {
		if (child.is_valid()) {
			NamedChild c;
			c.name = child_name;
			c.node = child;
			r_children->push_back(c);
		}
	}
	float process(float p_time, bool p_seek) override {
		if (skip_tree_seek && p_seek) {
			return 0;
		}
		result = blend_node(child_name, child, override_time ? time : p_time, override_time ? seek : p_seek, amount,
				action, optimize);
		return result;
	}
};

// A blend tree member with one input that it passes on.
class TreePassNode : public AnimationNode {
	ZARVO_CLASS(TreePassNode, AnimationNode);

public:
	std::vector<std::string> bases;
	float process(float p_time, bool p_seek) override {
		bases.push_back(text(String(base_path)));
		return blend_input(0, p_time, p_seek, 1.0f);
	}
};

class AnimationTreeClasses : public ::testing::Environment {
public:
	void SetUp() override {
		ClassDB::register_class<Node>();
		ClassDB::register_class<Resource>();
		ClassDB::register_class<Animation>();
		ClassDB::register_class<AnimationPlayer>();
		ClassDB::register_class<Spatial>();
		ClassDB::register_class<Skeleton>();
		ClassDB::register_class<AnimationNode>();
		ClassDB::register_class<AnimationRootNode>();
		ClassDB::register_class<AnimationNodeAnimation>();
		ClassDB::register_class<AnimationNodeBlendTree>();
		ClassDB::register_class<AnimationTree>();
		ClassDB::register_class<TreeTarget>();
		ClassDB::register_class<TreeUnitTarget>();
		ClassDB::register_class<TreeFixedStream>();
		ClassDB::register_class<TreeScriptNode>();
		ClassDB::register_class<TreeDriverNode>();
		ClassDB::register_class<TreePassNode>();
	}
};

const ::testing::Environment *const animation_tree_classes =
		::testing::AddGlobalTestEnvironment(new AnimationTreeClasses);

Ref<Animation> new_animation(float p_length = 1.0f, bool p_loop = false) {
	Ref<Animation> a;
	a.create_new();
	a->set_length(p_length);
	a->set_loop(p_loop);
	return a;
}

// A 10-second animation whose audio tracks on p_paths each start a 5-second sound at 0.
Ref<Animation> sound_animation(std::initializer_list<const char *> p_paths) {
	Ref<TreeFixedStream> stream;
	stream.create_new();
	stream->length = 5.0f;
	Ref<Animation> a = new_animation(10.0f);
	for (const char *path : p_paths) {
		const int t = a->add_track(Animation::TYPE_AUDIO);
		a->track_set_path(t, NodePath(path));
		a->audio_track_insert_key(t, 0.0f, stream);
	}
	return a;
}

// One value track on p_path with the keys given.
Ref<Animation> value_animation(const char *p_path, const std::vector<std::pair<float, Variant>> &p_keys,
		float p_length = 1.0f, bool p_loop = false, Animation::UpdateMode p_mode = Animation::UPDATE_CONTINUOUS) {
	Ref<Animation> a = new_animation(p_length, p_loop);
	const int t = a->add_track(Animation::TYPE_VALUE);
	a->track_set_path(t, NodePath(p_path));
	a->value_track_set_update_mode(t, p_mode);
	for (const auto &k : p_keys) {
		a->track_insert_key(t, k.first, k.second);
	}
	return a;
}

Ref<Animation> transform_animation(const char *p_path, const std::vector<std::pair<float, Vector3>> &p_keys,
		float p_length = 1.0f, bool p_loop = false, const Quat &p_rot = Quat()) {
	Ref<Animation> a = new_animation(p_length, p_loop);
	const int t = a->add_track(Animation::TYPE_TRANSFORM);
	a->track_set_path(t, NodePath(p_path));
	for (const auto &k : p_keys) {
		a->transform_track_insert_key(t, k.first, k.second, p_rot, Vector3(1, 1, 1));
	}
	return a;
}

// A player, the tree, a value target, a spatial and a skeleton under a plain parent that
// is not in a scene tree: passes are run by advance only.
class AnimationTreeDetached : public ::testing::Test {
protected:
	ProjectSettings *settings = nullptr;
	MessageQueue *queue = nullptr;
	Node *parent = nullptr;
	AnimationPlayer *player = nullptr;
	AnimationTree *tree = nullptr;
	TreeTarget *target = nullptr;
	Spatial *body = nullptr;
	Skeleton *skeleton = nullptr;

	template <class T>
	T *add_node(const char *p_name) {
		T *node = new_object<T>();
		node->post_initialize();
		node->set_name(p_name);
		parent->add_child(node);
		return node;
	}
	void SetUp() override {
		settings = new_object<ProjectSettings>();
		queue = new_object<MessageQueue>();
		parent = new_object<Node>();
		parent->post_initialize();
		player = add_node<AnimationPlayer>("Player");
		tree = add_node<AnimationTree>("Tree");
		target = add_node<TreeTarget>("Target");
		body = add_node<Spatial>("Body");
		skeleton = add_node<Skeleton>("Skel");
		skeleton->add_bone("hip");
		tree->set_animation_player(NodePath("../Player"));
	}
	void TearDown() override {
		free_object(parent);
		free_object(queue);
		free_object(settings);
	}
	Ref<TreeScriptNode> script_root(const std::vector<TreeScriptNode::Blend> &p_blends) {
		Ref<TreeScriptNode> root;
		root.create_new();
		root->blends = p_blends;
		tree->set_tree_root(root);
		return root;
	}
	Ref<AnimationNodeAnimation> animation_node(const char *p_animation) {
		Ref<AnimationNodeAnimation> node;
		node.create_new();
		node->set_animation(p_animation);
		return node;
	}
	int slot(const char *p_path) const {
		const int *s = tree->get_process_state().track_map.getptr(NodePath(p_path));
		return s ? *s : -1;
	}
};

// ---- The node base ----

TEST_F(AnimationTreeDetached, NodeInputsAndOutsidePassMisuse) {
	ReportCapture reports;
	Ref<AnimationNodeBlendTree> root_kind;
	root_kind.create_new();
	root_kind->add_input("in");
	EXPECT_EQ(root_kind->get_input_count(), 0);
	EXPECT_TRUE(reports.has_condition("Condition \"Object::cast_to<AnimationRootNode>(this) != nullptr\" is true."));

	Ref<TreePassNode> node;
	node.create_new();
	for (const char *bad : { "a/b", "a.b" }) {
		node->add_input(bad);
	}
	EXPECT_EQ(node->get_input_count(), 0);
	EXPECT_TRUE(reports.has_condition("Condition \"p_name.find(\".\") != -1 || p_name.find(\"/\") != -1\" is true."));
	node->add_input("");
	EXPECT_EQ(node->get_input_count(), 1);
	for (int bad : { -1, 1 }) {
		EXPECT_EQ(node->get_input_name(bad), String());
	}
	EXPECT_TRUE(reports.has_condition("Index p_input = 1 is out of bounds (inputs.size() = 1)."));

	// Parameters and blending reach the tree only while the node's process runs.
	node->set_parameter("time", 1.0f);
	EXPECT_TRUE(reports.has_condition("Condition \"!state\" is true."));
	EXPECT_EQ(node->get_parameter("time").get_type(), Variant::NIL);
	EXPECT_TRUE(reports.has_condition("Condition \"!state\" is true. Returned: Variant()"));
	EXPECT_EQ(node->blend_node("x", Ref<AnimationNode>(), 0, false, 1), 0.0f);
	EXPECT_TRUE(reports.has_condition("Condition \"!p_node.is_valid()\" is true. Returned: 0"));

	// Without a script: the plain defaults.
	Ref<AnimationNode> plain;
	plain.create_new();
	EXPECT_EQ(plain->get_caption(), String("Node"));
	EXPECT_EQ(plain->process(1, false), 0.0f);
	List<PropertyInfo> parameters;
	plain->get_parameter_list(&parameters);
	EXPECT_TRUE(parameters.empty());
}

TEST_F(AnimationTreeDetached, FiltersAreSortedTextAndHiddenWithoutFilterSupport) {
	Ref<TreeDriverNode> node;
	node.create_new();
	Array paths;
	paths.push_back(NodePath("Target:pz"));
	paths.push_back(String("Target:pa"));
	paths.push_back(5);
	paths.push_back(NodePath("Target:pa"));
	node->set("filters", paths);
	const Array got = node->get("filters");
	ASSERT_EQ(got.size(), 3);
	// A number gives the empty path, which sorts first; duplicates collapse.
	EXPECT_EQ(got[0].get_type(), Variant::STRING);
	EXPECT_EQ(String(got[0]), String(""));
	EXPECT_EQ(String(got[1]), String("Target:pa"));
	EXPECT_EQ(String(got[2]), String("Target:pz"));
	node->set_filter_path(NodePath("Target:pz"), false);
	EXPECT_FALSE(node->is_path_filtered(NodePath("Target:pz")));

	auto usage_of = [](const Ref<AnimationNode> &p_node, const char *p_name) {
		List<PropertyInfo> list;
		p_node->get_property_list(&list);
		for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
			if (e->get().name == p_name) {
				return int(e->get().usage);
			}
		}
		return -1;
	};
	EXPECT_EQ(usage_of(node, "filters"), int(PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL));
	node->filterable = false;
	EXPECT_EQ(usage_of(node, "filters"), 0);
	EXPECT_EQ(usage_of(node, "filter_enabled"), 0);
}

// Two tracks, one filtered; the parent weights are 1 and the blend 0.5. Each row gives
// the child's weight on the filtered and the other slot, and whether the child ran.
TEST_F(AnimationTreeDetached, FilterActionsByMarkedSlot) {
	player->add_animation("a", value_animation("Target:pf", { { 0, 1.0f } }));
	player->add_animation("b", value_animation("Target:po", { { 0, 1.0f } }));
	struct Case {
		int action;
		bool filter_on;
		bool filterable;
		float blend;
		float filtered;
		float other;
		bool ran;
	};
	const Case cases[] = {
		{ AnimationNode::FILTER_IGNORE, true, true, 0.5f, 0.5f, 0.5f, true },
		{ AnimationNode::FILTER_PASS, false, true, 0.5f, 0.5f, 0.5f, true },
		{ AnimationNode::FILTER_PASS, true, false, 0.5f, 0.5f, 0.5f, true },
		{ AnimationNode::FILTER_PASS, true, true, 0.5f, 0.5f, 0.0f, true },
		// The filtered track is the one stopped: no weight.
		{ AnimationNode::FILTER_STOP, true, true, 0.5f, 0.0f, 0.5f, true },
		{ AnimationNode::FILTER_BLEND, true, true, 0.5f, 0.5f, 1.0f, true },
		{ AnimationNode::FILTER_BLEND, true, true, 0.0f, 0.0f, 1.0f, true },
		// An action outside the four keeps the marks and makes nothing live.
		{ 7, true, true, 0.5f, 1.0f, 0.0f, false },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << "action " << c.action << " on " << c.filter_on << " kind " << c.filterable);
		Ref<TreeScriptNode> child;
		child.create_new();
		Ref<TreeDriverNode> root;
		root.create_new();
		root->child = child;
		root->amount = c.blend;
		root->action = AnimationNode::FilterAction(c.action);
		root->filterable = c.filterable;
		root->skip_tree_seek = true;
		root->set_filter_enabled(c.filter_on);
		root->set_filter_path(NodePath("Target:pf"), true);
		root->set_filter_path(NodePath("Nowhere:px"), true);
		tree->set_tree_root(root);
		tree->advance(0.1f);
		const Vector<float> &w = child->get_blend_weights();
		ASSERT_EQ(w.size(), 2);
		EXPECT_FLOAT_EQ(w[slot("Target:pf")], c.filtered);
		EXPECT_FLOAT_EQ(w[slot("Target:po")], c.other);
		EXPECT_EQ(!child->calls.empty(), c.ran);
	}
}

// A stopped track must not play: with FILTER_STOP on the only track the child animates,
// the child runs (optimize off) but its track is never written.
TEST_F(AnimationTreeDetached, FilterStopKeepsTheStoppedTrackOut) {
	player->add_animation("base", value_animation("Target:pf", { { 0, 1.0f } }));
	player->add_animation("shot", value_animation("Target:pf", { { 0, 9.0f } }));
	Ref<TreeScriptNode> child;
	child.create_new();
	child->blends = { { "shot", 1.0f } };
	Ref<TreeDriverNode> root;
	root.create_new();
	root->child = child;
	root->action = AnimationNode::FILTER_STOP;
	root->optimize = false;
	root->set_filter_enabled(true);
	root->set_filter_path(NodePath("Target:pf"), true);
	tree->set_tree_root(root);
	tree->advance(0.1f);
	EXPECT_TRUE(std::isnan(target->value("pf")));
}

// blend_node's live test: a slot counts only above 0.00001 (in double), so a child at a
// smaller amount is not run and keeps its position; a seek or optimize off runs it anyway.
TEST_F(AnimationTreeDetached, ChildRunsOnlyAboveTheLiveThreshold) {
	player->add_animation("walk", value_animation("Target:px", { { 0, 1.0f } }, 10.0f));
	struct Case {
		float amount;
		bool optimize;
		float time_after;
	};
	const Case cases[] = {
		{ 0.000009f, true, 0.0f },
		{ 0.00001f, true, 0.0f },
		{ 0.0000101f, true, 0.5f },
		{ 0.0f, false, 0.5f },
		{ -1.0f, true, 0.0f },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << "amount " << c.amount << " optimize " << c.optimize);
		Ref<TreeDriverNode> root;
		root.create_new();
		root->child = animation_node("walk");
		root->amount = c.amount;
		root->optimize = c.optimize;
		root->skip_tree_seek = true;
		tree->set_tree_root(root);
		tree->set("parameters/child/time", 0.0f);
		tree->advance(0.5f);
		EXPECT_FLOAT_EQ(float(tree->get("parameters/child/time")), c.time_after);
	}
}

TEST_F(AnimationTreeDetached, FailureReasonsAreDashedLinesWithoutATrailingBreak) {
	player->add_animation("other", value_animation("Target:px", { { 0, 1.0f } }));
	Ref<AnimationNodeBlendTree> blend_tree;
	blend_tree.create_new();
	tree->set_tree_root(blend_tree);
	// The first pass runs the graph twice (its seek run, then the step): two lines.
	tree->advance(0.1f);
	EXPECT_EQ(text(tree->get_process_state().failure_reasons),
			"- Nothing connected to input 'output' of node 'output'.\n- Nothing connected to input 'output' of node 'output'.");

	// A missing animation at the root, then inside a blend tree.
	Ref<AnimationNodeAnimation> missing = animation_node("run");
	tree->set_tree_root(missing);
	tree->advance(0.1f);
	EXPECT_EQ(text(tree->get_process_state().failure_reasons), "- Animation not found: 'run'");

	blend_tree->add_node("walk", missing);
	Ref<TreePassNode> second;
	second.create_new();
	second->add_input("in");
	blend_tree->add_node("mid", second);
	blend_tree->connect_node("output", 0, "mid");
	blend_tree->connect_node("mid", 0, "walk");
	tree->set_tree_root(blend_tree);
	target->props["px"] = 5.0f;
	tree->advance(0.1f);
	EXPECT_EQ(text(tree->get_process_state().failure_reasons), "- On BlendTree node 'walk', animation not found: 'run'");
	// An invalid pass applies nothing.
	EXPECT_FLOAT_EQ(target->value("px"), 5.0f);
}

// blend_input runs the connected node as a sibling: under the blend tree's base path, so
// its parameters are where the tree lists them.
TEST_F(AnimationTreeDetached, BlendInputRunsTheSourceUnderTheParentsBase) {
	player->add_animation("walk", value_animation("Target:px", { { 0, 0.0f }, { 2, 2.0f } }, 2.0f, true));
	Ref<AnimationNodeBlendTree> blend_tree;
	blend_tree.create_new();
	Ref<TreePassNode> mid;
	mid.create_new();
	mid->add_input("in");
	blend_tree->add_node("mid", mid);
	blend_tree->add_node("walk", animation_node("walk"));
	blend_tree->connect_node("output", 0, "mid");
	blend_tree->connect_node("mid", 0, "walk");
	tree->set_tree_root(blend_tree);

	List<PropertyInfo> list;
	tree->get_property_list(&list);
	std::vector<std::string> parameters;
	for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
		if (String(e->get().name).begins_with("parameters/")) {
			parameters.push_back(text(e->get().name));
			EXPECT_EQ(e->get().usage, 0u);
		}
	}
	EXPECT_EQ(parameters, std::vector<std::string>{ "parameters/walk/time" });

	tree->advance(0.5f);
	EXPECT_EQ(mid->bases, (std::vector<std::string>{ "parameters/mid/", "parameters/mid/" }));
	EXPECT_FLOAT_EQ(float(tree->get("parameters/walk/time")), 0.5f);
	EXPECT_FLOAT_EQ(target->value("px"), 0.5f);

	// Outside a blend tree there is no input to follow.
	ReportCapture reports;
	Ref<TreeDriverNode> root;
	root.create_new();
	root->child = mid;
	tree->set_tree_root(root);
	tree->advance(0.1f);
	EXPECT_TRUE(reports.has_condition("Condition \"!blend_tree\" is true. Returned: 0"));
}

// ---- Parameters ----

TEST_F(AnimationTreeDetached, ParametersAreNeverCreatedByPropertyAccessAndOutliveTheGraph) {
	bool valid = true;
	tree->set("parameters/time", 1.0f, &valid);
	EXPECT_FALSE(valid);

	Ref<AnimationNodeAnimation> walk = animation_node("walk");
	tree->set_tree_root(walk);
	EXPECT_EQ(tree->get("parameters/time").get_type(), Variant::NIL);
	tree->set("parameters/time", 1.25f, &valid);
	EXPECT_TRUE(valid);
	tree->set("parameters/nothing", 1.0f, &valid);
	EXPECT_FALSE(valid);
	tree->get("parameters/nothing", &valid);
	EXPECT_FALSE(valid);

	// The root goes: the value stays reachable, though no longer listed.
	tree->set_tree_root(Ref<AnimationNode>());
	EXPECT_FLOAT_EQ(float(tree->get("parameters/time", &valid)), 1.25f);
	EXPECT_TRUE(valid);
	// A new node in the same place finds the old value, not its default.
	tree->set_tree_root(animation_node("run"));
	EXPECT_FLOAT_EQ(float(tree->get("parameters/time")), 1.25f);

	// A rename copies the values and leaves the old entries; the copy is found by a node
	// that later lives under the new path.
	tree->rename_parameter("parameters/", "parameters/moved/");
	EXPECT_FLOAT_EQ(float(tree->get("parameters/time")), 1.25f);
	Ref<TreeDriverNode> driver;
	driver.create_new();
	driver->child = animation_node("run");
	driver->child_name = "moved";
	tree->set_tree_root(driver);
	EXPECT_FLOAT_EQ(float(tree->get("parameters/moved/time")), 1.25f);
}

TEST_F(AnimationTreeDetached, GraphChangesQueueOneDeferredRebuild) {
	Ref<AnimationNodeBlendTree> blend_tree;
	blend_tree.create_new();
	tree->set_tree_root(blend_tree);
	blend_tree->add_node("a", animation_node("walk"));
	bool valid = false;
	tree->get("parameters/a/time", &valid);
	EXPECT_TRUE(valid);
	// Changes after a rebuild are listed once the deferred rebuild has run.
	blend_tree->add_node("b", animation_node("walk"));
	blend_tree->add_node("c", animation_node("walk"));
	queue->flush();
	List<PropertyInfo> list;
	tree->get_property_list(&list);
	int listed = 0;
	for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
		listed += String(e->get().name).begins_with("parameters/") ? 1 : 0;
	}
	EXPECT_EQ(listed, 3);
}

// ---- The animation node ----

// Each row drives the node once from a start position (after the tree's first pass),
// through blend_node with the given time and seek flag.
TEST_F(AnimationTreeDetached, AnimationNodePositionsTable) {
	struct Case {
		float length;
		bool loop;
		float start;
		float time;
		bool seek;
		float position;
		float result;
	};
	const Case cases[] = {
		{ 2.0f, true, 1.5f, 1.0f, false, 0.5f, 1.5f },
		{ 2.0f, false, 1.5f, 1.0f, false, 2.0f, 0.0f },
		{ 2.0f, false, 2.0f, 1.0f, false, 2.0f, 0.0f },
		{ 2.0f, true, 0.2f, -0.5f, false, 0.0f, 2.0f },
		{ 2.0f, true, 0.0f, 3.0f, true, 1.0f, 1.0f },
		{ 2.0f, true, 0.0f, -1.0f, true, 1.0f, 1.0f },
		{ 2.0f, false, 0.0f, -1.0f, true, -1.0f, 3.0f },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << "length " << c.length << " loop " << c.loop << " from " << c.start << " by "
										<< c.time << " seek " << c.seek);
		if (player->has_animation("a")) {
			player->remove_animation("a");
		}
		player->add_animation("a", value_animation("Target:px", { { 0, 0.0f } }, c.length, c.loop));
		Ref<TreeDriverNode> root;
		root.create_new();
		root->child = animation_node("a");
		root->skip_tree_seek = true;
		root->override_time = true;
		root->time = c.time;
		root->seek = c.seek;
		tree->set_tree_root(root);
		tree->set("parameters/child/time", c.start);
		tree->advance(0);
		EXPECT_FLOAT_EQ(float(tree->get("parameters/child/time")), c.position);
		EXPECT_FLOAT_EQ(root->result, c.result);
	}
}

// "parameters/time" of a looping animation of length 2 over advance 0.5, 1, 1, and the
// value the track writes, each checked against numpy's float32 replay.
TEST_F(AnimationTreeDetached, LoopingAnimationNodeMatchesNumpy) {
	player->add_animation("walk", value_animation("Target:px", { { 0, 0.0f }, { 2, 4.0f } }, 2.0f, true));
	tree->set_tree_root(animation_node("walk"));
	std::vector<float> times, values;
	for (float step : { 0.5f, 1.0f, 1.0f }) {
		tree->advance(step);
		times.push_back(tree->get("parameters/time"));
		values.push_back(target->value("px"));
	}
	const std::string script = R"(
import numpy as np
f = np.float32
t = f(0)
for step in [f(0.5), f(1), f(1)]:
    t = np.fmod(f(t + step), f(2))
    print("%.9g %.9g" % (t, f(t * f(2))))
)";
	std::string output;
	ASSERT_TRUE(run_python(script, "", output));
	std::istringstream result(output);
	for (size_t i = 0; i < times.size(); i++) {
		float t = NAN, v = NAN;
		result >> t >> v;
		EXPECT_EQ(times[i], t) << "pass " << i;
		EXPECT_FLOAT_EQ(values[i], v) << "pass " << i;
	}
	EXPECT_EQ(times, (std::vector<float>{ 0.5f, 1.5f, 0.5f }));
}

// ---- The pass ----

TEST_F(AnimationTreeDetached, ConfigurationErrorsDisablePlayback) {
	struct Case {
		const char *what;
		std::string expected;
	};
	player->add_animation("a", value_animation("Target:px", { { 0, 1.0f } }));
	const Case cases[] = {
		{ "no root", "AnimationTree: root AnimationNode is not set, disabling playback." },
		{ "no player", "AnimationTree: no valid AnimationPlayer path set, disabling playback" },
		{ "not a player", "AnimationTree: path points to a node not an AnimationPlayer, disabling playback" },
		{ "bad root", "AnimationTree: AnimationPlayer root is invalid." },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		const std::string what = c.what;
		tree->set_tree_root(what == "no root" ? Ref<AnimationNode>() : Ref<AnimationNode>(animation_node("a")));
		tree->set_animation_player(NodePath(what == "no player" ? "../Nobody" : what == "not a player" ? "../Target" :
																										 "../Player"));
		player->set_root(NodePath(what == "bad root" ? "Nowhere" : ".."));
		tree->set_active(true);
		ReportCapture reports;
		tree->advance(0.1f);
		ASSERT_EQ(reports.count(), 1u);
		EXPECT_EQ(reports.last().condition, c.expected);
		EXPECT_EQ(reports.last().function, what == "bad root" ? "_update_caches" : "_process_graph");
		EXPECT_FALSE(tree->is_active());
		EXPECT_TRUE(tree->get_root_motion_transform() == Transform());
	}
}

TEST_F(AnimationTreeDetached, FirstPassRunsASeekAtZeroThenTheStep) {
	player->add_animation("a", value_animation("Target:px", { { 0, 1.0f } }));
	Ref<TreeScriptNode> root = script_root({});
	tree->set_active(true);
	tree->advance(0.5f);
	tree->set_active(true);
	tree->advance(0.25f);
	EXPECT_EQ(root->calls, (std::vector<std::pair<float, bool>>{ { 0, true }, { 0.5f, false }, { 0.25f, false } }));
	EXPECT_EQ(root->bases, (std::vector<std::string>{ "parameters/", "parameters/", "parameters/" }));
	// A change of process mode on an active tree starts over with a seek run.
	root->calls.clear();
	tree->set_process_mode(AnimationTree::ANIMATION_PROCESS_PHYSICS);
	EXPECT_TRUE(tree->is_active());
	tree->advance(0.1f);
	EXPECT_EQ(root->calls, (std::vector<std::pair<float, bool>>{ { 0, true }, { 0.1f, false } }));
}

// A root weighting constant animations at 0.25 and 0.75: the first contribution sets the
// cache, each later one pulls it by its weight. The first pass blends its seek run and
// its step run as one list. numpy replays both in float32.
TEST_F(AnimationTreeDetached, WeightedContributionsMatchNumpy) {
	player->add_animation("v0", value_animation("Target:px", { { 0, 0.0f } }));
	player->add_animation("v10", value_animation("Target:px", { { 0, 10.0f } }));
	player->add_animation("t0", transform_animation("Body", { { 0, Vector3(0, 0, 0) } }));
	player->add_animation("t4", transform_animation("Body", { { 0, Vector3(4, 0, 0) } }));
	script_root({ { "v0", 0.25f }, { "v10", 0.75f }, { "t0", 0.25f }, { "t4", 0.75f } });
	std::vector<float> values, xs;
	for (int pass = 0; pass < 3; pass++) {
		tree->advance(0.1f);
		values.push_back(target->value("px"));
		xs.push_back(body->get_transform().origin.x);
	}
	const std::string script = R"(
import numpy as np
f = np.float32
def blend(samples, runs):
    acc = None
    for _ in range(runs):
        for v, w in samples:
            if acc is None:
                acc = f(v)
            acc = f(acc + f(f(f(v) - acc) * f(w)))
    return acc
for runs in [2, 1, 1]:
    print("%.9g %.9g" % (blend([(0, 0.25), (10, 0.75)], runs), blend([(0, 0.25), (4, 0.75)], runs)))
)";
	std::string output;
	ASSERT_TRUE(run_python(script, "", output));
	std::istringstream result(output);
	for (size_t i = 0; i < values.size(); i++) {
		float v = NAN, x = NAN;
		result >> v >> x;
		EXPECT_FLOAT_EQ(values[i], v) << "pass " << i;
		EXPECT_FLOAT_EQ(xs[i], x) << "pass " << i;
	}
	EXPECT_FLOAT_EQ(values[0], 8.90625f);
	EXPECT_FLOAT_EQ(values[1], 7.5f);
	EXPECT_FLOAT_EQ(xs[0], 3.5625f);
	EXPECT_FLOAT_EQ(xs[1], 3.0f);
}

TEST_F(AnimationTreeDetached, RotationFollowsTheRunningWeightedAverage) {
	Quat turned;
	turned.set_axis_angle(Vector3(0, 1, 0), float(Math_PI / 2));
	player->add_animation("r0", transform_animation("Body", { { 0, Vector3() } }));
	player->add_animation("r1", transform_animation("Body", { { 0, Vector3() } }, 1.0f, false, turned));
	script_root({ { "r0", 0.25f }, { "r1", 0.75f } });
	tree->advance(0.1f);
	tree->advance(0.1f);
	// The second sample pulls the first by 0.75 / (0.25 + 0.75).
	const Quat expected = turned.slerp(Quat(), 0.25f).normalized();
	const Quat got = body->get_transform().basis.get_rotation_quat();
	EXPECT_NEAR(std::fabs(got.dot(expected)), 1.0f, 1e-5f);
}

// The tree skips a track below 0.00001 in double: the float nearest to it is skipped, a
// NaN weight is not.
TEST_F(AnimationTreeDetached, TrackWeightThresholdInDouble) {
	struct Case {
		float blend;
		bool written;
	};
	const Case cases[] = {
		{ 0.000009f, false },
		{ 0.00001f, false },
		{ 0.0000101f, true },
		{ std::numeric_limits<float>::quiet_NaN(), true },
	};
	player->add_animation("a", value_animation("Target:px", { { 0, 3.0f } }));
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << "blend " << c.blend);
		target->props.erase("px");
		script_root({ { "a", c.blend } });
		tree->advance(0.1f);
		EXPECT_EQ(target->props.count("px") == 1, c.written);
	}
}

TEST_F(AnimationTreeDetached, DiscreteKeysAreSetAtOnceOnlyWhenTimeMoves) {
	Ref<Animation> a = value_animation("Target:pd", { { 0.1f, 1 }, { 0.2f, 2 } }, 1.0f, false, Animation::UPDATE_DISCRETE);
	player->add_animation("d", a);
	player->add_animation("c", value_animation("Target:pc", { { 0, 0.0f }, { 1, 1.0f } }, 1.0f, false, Animation::UPDATE_CAPTURE));
	Ref<AnimationNodeAnimation> node = animation_node("d");
	tree->set_tree_root(node);
	tree->advance(0);
	EXPECT_EQ(target->props.count("pd"), 0u);
	tree->advance(0.3f);
	EXPECT_EQ(int(target->props["pd"]), 2);
	// Capture mode blends as continuous does.
	tree->set_tree_root(animation_node("c"));
	tree->set("parameters/time", 0.0f);
	tree->advance(0.25f);
	EXPECT_FLOAT_EQ(target->value("pc"), 0.25f);
}

TEST_F(AnimationTreeDetached, RootMotionTakesLoopWrappedDeltas) {
	struct Case {
		bool loop;
		float from;
		float step;
		float expected_x;
	};
	// x goes from 0 at 0 to 2 at 2: 1.9 -> 0.1 looping moves 0.1 + 0.1.
	const Case cases[] = {
		{ true, 1.9f, 0.2f, 0.2f },
		{ false, 0.5f, 0.25f, 0.25f },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << "loop " << c.loop << " from " << c.from);
		if (player->has_animation("m")) {
			player->remove_animation("m");
		}
		player->add_animation("m", transform_animation("Body", { { 0, Vector3() }, { 2, Vector3(2, 0, 0) } }, 2.0f, c.loop));
		tree->set_root_motion_track(NodePath("Body"));
		tree->set_tree_root(animation_node("m"));
		body->set_transform(Transform());
		tree->advance(0);
		tree->set("parameters/time", c.from);
		tree->advance(c.step);
		EXPECT_NEAR(tree->get_root_motion_transform().origin.x, c.expected_x, 1e-5f);
		// The motion goes to the tree, not to the node.
		EXPECT_TRUE(body->get_transform() == Transform());
	}

	// A bone's motion is expressed through its rest: a rest turned a quarter about y maps
	// motion along x onto -z.
	Transform rest;
	rest.basis = Basis(Vector3(0, 1, 0), float(Math_PI / 2));
	skeleton->set_bone_rest(0, rest);
	player->add_animation("bone", transform_animation("Skel:hip", { { 0, Vector3() }, { 1, Vector3(1, 0, 0) } }));
	// A new animation is not announced by the player: the caches are rebuilt by hand.
	tree->_clear_caches();
	tree->set_root_motion_track(NodePath("Skel:hip"));
	tree->set_tree_root(animation_node("bone"));
	tree->set("parameters/time", 0.0f);
	tree->advance(0.5f);
	const Vector3 motion = tree->get_root_motion_transform().origin;
	EXPECT_NEAR(motion.x, 0.0f, 1e-5f);
	EXPECT_NEAR(motion.z, -0.5f, 1e-5f);
	// Not looping, a step longer than the position starts from 0.
	player->add_animation("far", transform_animation("Body", { { 0, Vector3() }, { 2, Vector3(2, 0, 0) } }, 2.0f));
	tree->_clear_caches();
	tree->set_root_motion_track(NodePath("Body"));
	Ref<TreeScriptNode> far = script_root({ { "far", 1.0f } });
	far->extra_delta = 0.3f;
	tree->advance(0.1f);
	EXPECT_NEAR(tree->get_root_motion_transform().origin.x, 0.1f, 1e-5f);

	// The next pass without a root motion track leaves identity.
	tree->set_root_motion_track(NodePath());
	tree->advance(0.1f);
	EXPECT_TRUE(tree->get_root_motion_transform() == Transform());
}

// ---- Caches ----

TEST_F(AnimationTreeDetached, CacheResolutionAndReports) {
	player->add_animation("a", value_animation("Target:px", { { 0, 1.0f } }));
	player->add_animation("b", value_animation("Target:px", { { 0, 2.0f } }));
	Ref<Animation> c = transform_animation("Target", { { 0, Vector3() } });
	const int missing = c->add_track(Animation::TYPE_VALUE);
	c->track_set_path(missing, NodePath("Ghost:px"));
	const int bone = c->add_track(Animation::TYPE_TRANSFORM);
	c->track_set_path(bone, NodePath("Skel:knee"));
	c->transform_track_insert_key(bone, 0, Vector3(5, 0, 0), Quat(), Vector3(1, 1, 1));
	player->add_animation("c", c);
	script_root({ { "c", 1.0f } });
	ReportCapture reports;
	tree->advance(0.1f);
	std::vector<std::string> texts;
	for (const auto &r : reports.reports) {
		texts.push_back(r.condition);
	}
	EXPECT_EQ(texts, (std::vector<std::string>{
							 "AnimationTree: 'c', transform track does not point to spatial:  'Target'",
							 "Condition \"!node\" is true. Returned: nullptr",
							 "AnimationTree: 'c', couldn't resolve track:  'Ghost:px'",
							 // Both skipped tracks, in the seek run and in the step run.
							 "Condition \"!track_cache.has(path)\" is true. Continuing.",
							 "Condition \"!track_cache.has(path)\" is true. Continuing.",
							 "Condition \"!track_cache.has(path)\" is true. Continuing.",
							 "Condition \"!track_cache.has(path)\" is true. Continuing.",
					 }));
	// Shared path and type: one cache. A bone the skeleton lacks: a cache that writes nothing.
	EXPECT_EQ(tree->get_track_cache_count(), 2);
	const AnimationTree::TrackCacheTransform *knee =
			static_cast<const AnimationTree::TrackCacheTransform *>(tree->get_track_cache(NodePath("Skel:knee")));
	ASSERT_NE(knee, nullptr);
	EXPECT_EQ(knee->skeleton_node, skeleton);
	EXPECT_EQ(knee->bone_index, -1);
	EXPECT_TRUE(skeleton->get_bone_pose(0) == Transform());
}

TEST_F(AnimationTreeDetached, ValueTrackIntoAResourceTargetsTheResource) {
	Ref<Animation> held = new_animation(3.0f);
	target->props["pres"] = held;
	player->add_animation("a", value_animation("Target:pres:length", { { 0, 7.0f } }));
	tree->set_tree_root(animation_node("a"));
	tree->advance(0.1f);
	EXPECT_FLOAT_EQ(held->get_length(), 7.0f);
	const AnimationTree::TrackCacheValue *cache =
			static_cast<const AnimationTree::TrackCacheValue *>(tree->get_track_cache(NodePath("Target:pres:length")));
	ASSERT_NE(cache, nullptr);
	EXPECT_EQ(cache->target, held.ptr());
	ASSERT_EQ(cache->property_subpath.size(), 1);
	EXPECT_EQ(String(cache->property_subpath[0]), String("length"));
}

// An empty transform track cannot be sampled: its cache is not stamped, so the node keeps
// its transform instead of getting scale 0.
TEST_F(AnimationTreeDetached, EmptyTransformTrackWritesNothing) {
	Ref<Animation> a = new_animation();
	a->track_set_path(a->add_track(Animation::TYPE_TRANSFORM), NodePath("Body"));
	player->add_animation("empty", a);
	Transform placed;
	placed.origin = Vector3(1, 2, 3);
	body->set_transform(placed);
	tree->set_tree_root(animation_node("empty"));
	tree->advance(0.1f);
	EXPECT_TRUE(body->get_transform() == placed);
}

// A target freed without the tree being told (outside a scene tree no "tree_exited" comes)
// is never written; the caches drop it at the next rebuild.
TEST_F(AnimationTreeDetached, FreedTargetIsNeverWritten) {
	player->add_animation("a", value_animation("Target:px", { { 0, 1.0f } }));
	Ref<Animation> m = new_animation();
	const int t = m->add_track(Animation::TYPE_METHOD);
	m->track_set_path(t, NodePath("Target"));
	Dictionary call;
	call["method"] = "hit";
	call["args"] = Array();
	m->track_insert_key(t, 0.05f, call);
	player->add_animation("m", m);
	script_root({ { "a", 1.0f }, { "m", 1.0f } });
	tree->advance(0.1f);
	EXPECT_FLOAT_EQ(target->value("px"), 1.0f);
	parent->remove_child(target);
	free_object(target);
	target = nullptr;
	tree->advance(0.1f);
	tree->_node_removed(nullptr);
	ReportCapture reports;
	tree->advance(0.1f);
	EXPECT_TRUE(reports.has_condition("AnimationTree: 'a', couldn't resolve track:  'Target:px'"));
	EXPECT_EQ(tree->get_track_cache_count(), 0);
}

// A write that reaches a script which clears the caches ends the pass: the records the
// pass held are gone (a sanitizer build sees any later use). The next pass rebuilds.
TEST_F(AnimationTreeDetached, CachesClearedByAWriteEndThePass) {
	Ref<Animation> a = value_animation("Target:pa", { { 0, 1.0f } });
	const int t = a->add_track(Animation::TYPE_VALUE);
	a->track_set_path(t, NodePath("Target:pb"));
	a->track_insert_key(t, 0, 2.0f);
	const int d = a->add_track(Animation::TYPE_VALUE);
	a->track_set_path(d, NodePath("Target:pd"));
	a->value_track_set_update_mode(d, Animation::UPDATE_DISCRETE);
	a->track_insert_key(d, 0.05f, 1);
	a->track_insert_key(d, 0.06f, 2);
	player->add_animation("a", a);
	tree->set_tree_root(animation_node("a"));
	tree->advance(0);
	int clears = 0;
	target->set_hook = [this, &clears](const std::string &) {
		clears++;
		tree->_clear_caches();
	};
	target->props["pa"] = 9.0f;
	tree->advance(0.1f);
	// The discrete track's first key clears the caches; nothing after it is written.
	EXPECT_EQ(clears, 1);
	EXPECT_EQ(int(target->props["pd"]), 1);
	EXPECT_FLOAT_EQ(target->value("pa"), 9.0f);
	EXPECT_EQ(tree->get_track_cache_count(), 0);
	target->set_hook = nullptr;
	tree->advance(0.1f);
	EXPECT_FLOAT_EQ(target->value("pa"), 1.0f);
	EXPECT_FLOAT_EQ(target->value("pb"), 2.0f);
}

// A write that reaches a script which advances the tree runs a whole pass inside the
// outer one; that pass makes its own list of animations, so the outer pass, whose list is
// gone, ends there (a sanitizer build sees any later use).
TEST_F(AnimationTreeDetached, APassRunFromAWriteEndsTheOuterPass) {
	Ref<Animation> a = value_animation("Target:pd", { { 0.05f, 1 } }, 1.0f, false, Animation::UPDATE_DISCRETE);
	const int t = a->add_track(Animation::TYPE_VALUE);
	a->track_set_path(t, NodePath("Target:pa"));
	a->track_insert_key(t, 0, 3.0f);
	player->add_animation("a", a);
	tree->set_tree_root(animation_node("a"));
	tree->advance(0);
	int nested = 0;
	target->set_hook = [this, &nested](const std::string &p_name) {
		if (p_name == "pd" && nested++ == 0) {
			tree->advance(0);
		}
	};
	target->props["pa"] = 9.0f;
	tree->advance(0.1f);
	EXPECT_EQ(nested, 1);
	EXPECT_EQ(int(target->props["pd"]), 1);
	// The inner pass applied the blended value; the outer one wrote nothing after it.
	EXPECT_FLOAT_EQ(target->value("pa"), 3.0f);
	target->set_hook = nullptr;
	target->props["pa"] = 9.0f;
	tree->advance(0.1f);
	EXPECT_FLOAT_EQ(target->value("pa"), 3.0f);
}

// Another player means other animations and other targets: the caches are rebuilt.
TEST_F(AnimationTreeDetached, NewPlayerInvalidatesTheCaches) {
	player->add_animation("a", value_animation("Target:px", { { 0, 1.0f } }));
	AnimationPlayer *other = add_node<AnimationPlayer>("Other");
	other->add_animation("a", value_animation("Target:py", { { 0, 2.0f } }));
	tree->set_tree_root(animation_node("a"));
	tree->advance(0.1f);
	EXPECT_TRUE(player->is_connected("caches_cleared", tree, "_clear_caches"));
	tree->set_animation_player(NodePath("../Other"));
	ReportCapture reports;
	tree->advance(0.1f);
	EXPECT_EQ(reports.count(), 0u);
	EXPECT_FLOAT_EQ(target->value("py"), 2.0f);
	EXPECT_FALSE(player->is_connected("caches_cleared", tree, "_clear_caches"));
	EXPECT_TRUE(other->is_connected("caches_cleared", tree, "_clear_caches"));
	EXPECT_EQ(tree->get_track_cache_count(), 1);
}

// Caches built by advance on a tree that never entered the scene tree go with the tree
// (a leak check sees the difference).
TEST_F(AnimationTreeDetached, CachesOfADetachedTreeGoWithIt) {
	player->add_animation("a", value_animation("Target:px", { { 0, 1.0f } }));
	tree->set_tree_root(animation_node("a"));
	tree->advance(0.1f);
	EXPECT_EQ(tree->get_track_cache_count(), 1);
	parent->remove_child(tree);
	free_object(tree);
	tree = nullptr;
}

// ---- Audio and nested players ----

// The volume follows the weight: 20 log10(w) dB, with w clamped at 0.00001 from below.
// python's math.log10 is the oracle.
TEST_F(AnimationTreeDetached, AudioVolumeFollowsTheWeight) {
	Ref<Animation> a = new_animation(10.0f);
	const int t = a->add_track(Animation::TYPE_AUDIO);
	a->track_set_path(t, NodePath("Target"));
	player->add_animation("sound", a);
	const float weights[] = { 1.0f, 0.5f, 0.25f, 0.001f, 0.00002f };
	Ref<TreeScriptNode> root = script_root({ { "sound", 1.0f } });
	std::ostringstream input;
	for (float w : weights) {
		root->blends[0].blend = w;
		tree->advance(0.1f);
		input << std::setprecision(9) << w << "\n";
	}
	const std::string script = R"(
import math, sys
for w in sys.stdin.read().split():
    print("%.9g" % (20 * math.log10(max(float(w), 1e-5))))
)";
	std::string output;
	ASSERT_TRUE(run_python(script, input.str(), output));
	std::istringstream result(output);
	// The seek run of the first pass finds no key and sets no volume.
	ASSERT_EQ(target->volumes.size(), 5u);
	for (size_t i = 0; i < 5; i++) {
		double expected = NAN;
		result >> expected;
		EXPECT_NEAR(target->volumes[i], expected, 1e-4) << "weight " << weights[i];
	}
}

// Stopping a sound may reach a script that clears the caches again: every cache is
// deleted once and the tree goes on.
TEST_F(AnimationTreeDetached, AStopThatClearsTheCachesDeletesEachCacheOnce) {
	player->add_animation("sound", sound_animation({ "Target" }));
	player->add_animation("value", value_animation("Target:pa", { { 0, 1.0f } }));
	script_root({ { "sound", 1.0f }, { "value", 1.0f } });
	tree->advance(0.1f);
	ASSERT_EQ(tree->get_playing_track_count(), 1);
	int stops = 0;
	target->stop_hook = [this, &stops]() {
		if (++stops == 1) {
			tree->_clear_caches();
		}
	};
	tree->_clear_caches();
	EXPECT_EQ(stops, 1);
	EXPECT_EQ(tree->get_playing_track_count(), 0);
	EXPECT_EQ(tree->get_track_cache_count(), 0);
	target->stop_hook = nullptr;
	target->props.clear();
	tree->advance(0.1f);
	EXPECT_FLOAT_EQ(target->value("pa"), 1.0f);
}

TEST_F(AnimationTreeDetached, AudioPrefersSetUnitDb) {
	TreeUnitTarget *unit = add_node<TreeUnitTarget>("Unit");
	Ref<Animation> a = new_animation(10.0f);
	a->track_set_path(a->add_track(Animation::TYPE_AUDIO), NodePath("Unit"));
	player->add_animation("sound", a);
	script_root({ { "sound", 0.5f } });
	tree->advance(0.1f);
	EXPECT_TRUE(unit->volumes.empty());
	ASSERT_EQ(unit->unit_volumes.size(), 1u);
	EXPECT_NEAR(unit->unit_volumes[0], -6.0206f, 1e-3f);
}

TEST_F(AnimationTreeDetached, AudioSeekAndStepStartStreams) {
	Ref<TreeFixedStream> stream;
	stream.create_new();
	stream->length = 3.0f;
	Ref<Animation> a = new_animation(10.0f);
	const int t = a->add_track(Animation::TYPE_AUDIO);
	a->track_set_path(t, NodePath("Target"));
	a->audio_track_insert_key(t, 1.0f, stream, 0.2f, 0.0f);
	player->add_animation("sound", a);
	Ref<TreeDriverNode> root;
	root.create_new();
	root->child = animation_node("sound");
	root->skip_tree_seek = true;
	root->override_time = true;
	root->seek = true;
	root->time = 1.5f;
	tree->set_tree_root(root);
	tree->advance(0);
	// Sought half a second past the key: from the start offset plus 0.5.
	EXPECT_EQ(target->log, (std::vector<std::string>{ "stream", "play 0.7" }));
	EXPECT_EQ(tree->get_playing_track_count(), 1);
	// Outside a scene tree, deactivation stops nothing and forgets nothing.
	tree->set_active(true);
	tree->set_active(false);
	EXPECT_EQ(target->log, (std::vector<std::string>{ "stream", "play 0.7" }));
	EXPECT_EQ(tree->get_playing_track_count(), 1);

	// Past the stream's playable part: stopped instead.
	target->log.clear();
	stream->length = 0.6f;
	tree->advance(0);
	EXPECT_EQ(target->log, (std::vector<std::string>{ "stop" }));
	EXPECT_EQ(tree->get_playing_track_count(), 0);

	// Stepping over a key with an end offset plays for the stream's length less both
	// offsets, measured from the pass that started it, then stops once.
	Ref<Animation> b = new_animation(10.0f);
	const int u = b->add_track(Animation::TYPE_AUDIO);
	b->track_set_path(u, NodePath("Target"));
	stream->length = 3.0f;
	b->audio_track_insert_key(u, 0.5f, stream, 0.1f, 0.5f);
	player->add_animation("step", b);
	tree->set_tree_root(animation_node("step"));
	tree->set("parameters/time", 0.0f);
	target->log.clear();
	tree->advance(1.0f);
	EXPECT_EQ(target->log, (std::vector<std::string>{ "stream", "play 0.1" }));
	target->log.clear();
	tree->advance(2.0f);
	EXPECT_TRUE(target->log.empty());
	tree->advance(0.5f);
	EXPECT_EQ(target->log, (std::vector<std::string>{ "stop" }));
	target->log.clear();
	tree->advance(0.5f);
	EXPECT_TRUE(target->log.empty());
}

TEST_F(AnimationTreeDetached, NestedPlayerIsPlacedWithinItsAnimation) {
	AnimationPlayer *nested = add_node<AnimationPlayer>("Nested");
	nested->add_animation("once", value_animation("Target:pn", { { 0, 0.0f } }, 1.0f));
	nested->add_animation("loop", value_animation("Target:pn", { { 0, 0.0f } }, 1.0f, true));
	struct Case {
		const char *animation;
		float past_key;
		float position;
	};
	// A non-looping nested animation stops at its end; a looping one wraps.
	const Case cases[] = {
		{ "once", 0.3f, 0.3f },
		{ "once", 1.5f, 1.0f },
		{ "loop", 1.25f, 0.25f },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << c.animation << " " << c.past_key);
		Ref<Animation> a = new_animation(10.0f);
		const int t = a->add_track(Animation::TYPE_ANIMATION);
		a->track_set_path(t, NodePath("Nested"));
		a->animation_track_insert_key(t, 2.0f, c.animation);
		if (player->has_animation("outer")) {
			player->remove_animation("outer");
		}
		player->add_animation("outer", a);
		Ref<TreeDriverNode> root;
		root.create_new();
		root->child = animation_node("outer");
		root->skip_tree_seek = true;
		root->override_time = true;
		root->seek = true;
		root->time = 2.0f + c.past_key;
		tree->set_tree_root(root);
		tree->advance(0);
		EXPECT_TRUE(nested->is_playing());
		EXPECT_EQ(text(nested->get_assigned_animation()), c.animation);
		EXPECT_NEAR(nested->get_current_animation_position(), c.position, 1e-5f);
		nested->stop();
	}
}

TEST_F(AnimationTreeDetached, StopKeyStopsOnlyWhatTheTreeStarted) {
	AnimationPlayer *nested = add_node<AnimationPlayer>("Nested");
	nested->add_animation("spin", value_animation("Target:pn", { { 0, 0.0f } }, 5.0f));
	Ref<Animation> a = new_animation(10.0f);
	const int t = a->add_track(Animation::TYPE_ANIMATION);
	a->track_set_path(t, NodePath("Nested"));
	a->animation_track_insert_key(t, 1.0f, "spin");
	a->animation_track_insert_key(t, 2.0f, "[stop]");
	player->add_animation("outer", a);
	tree->set_tree_root(animation_node("outer"));

	// Started by someone else: the stop key leaves it playing.
	nested->play("spin");
	tree->advance(0);
	tree->set("parameters/time", 1.5f);
	tree->advance(1.0f);
	EXPECT_TRUE(nested->is_playing());

	// Started by the tree: stopped.
	tree->set("parameters/time", 0.5f);
	tree->advance(1.0f);
	EXPECT_TRUE(nested->is_playing());
	EXPECT_EQ(tree->get_playing_track_count(), 1);
	tree->advance(1.0f);
	EXPECT_FALSE(nested->is_playing());
	EXPECT_EQ(tree->get_playing_track_count(), 0);
}

// ---- In a scene tree ----

class AnimationTreeInScene : public AnimationTreeDetached {
protected:
	SceneTree *scene = nullptr;
	void SetUp() override {
		AnimationTreeDetached::SetUp();
		scene = new_object<SceneTree>();
		scene->post_initialize();
		scene->init();
		scene->get_root()->add_child(parent);
	}
	void TearDown() override {
		if (parent->get_parent()) {
			scene->get_root()->remove_child(parent);
		}
		scene->finish();
		free_object(scene);
		AnimationTreeDetached::TearDown();
	}
};

// A pass before the tree enters the scene tree connects the player; entering and leaving
// keep one connection and report nothing.
TEST_F(AnimationTreeDetached, EnteringAfterAPassKeepsOneConnection) {
	player->add_animation("a", value_animation("Target:px", { { 0, 1.0f } }));
	tree->set_tree_root(animation_node("a"));
	tree->advance(0.1f);
	ReportCapture reports;
	SceneTree *scene = new_object<SceneTree>();
	scene->post_initialize();
	scene->init();
	scene->get_root()->add_child(parent);
	EXPECT_TRUE(player->is_connected("caches_cleared", tree, "_clear_caches"));
	scene->get_root()->remove_child(parent);
	EXPECT_FALSE(player->is_connected("caches_cleared", tree, "_clear_caches"));
	scene->get_root()->add_child(parent);
	EXPECT_TRUE(player->is_connected("caches_cleared", tree, "_clear_caches"));
	scene->get_root()->remove_child(parent);
	scene->finish();
	free_object(scene);
	EXPECT_EQ(reports.count(), 0u);
}

// After the tree left the scene tree, a pass that builds caches listens to the player
// again: a track moved to another path is followed, not written to the old target.
TEST_F(AnimationTreeInScene, CachesBuiltAfterLeavingHearOfTrackChanges) {
	Ref<Animation> a = value_animation("Target:px", { { 0, 1.0f } });
	player->add_animation("a", a);
	tree->set_tree_root(animation_node("a"));
	tree->advance(0.1f);
	scene->get_root()->remove_child(parent);
	tree->advance(0.1f);
	a->track_set_path(0, NodePath("Target:py"));
	target->props.clear();
	tree->advance(0.1f);
	EXPECT_EQ(target->props.count("px"), 0u);
	EXPECT_FLOAT_EQ(target->value("py"), 1.0f);
}

// A sound of the old player's is stopped when the rebuild for a new player drops its
// cache; that stop may clear the caches again, which ends the pass, and the next pass
// rebuilds.
TEST_F(AnimationTreeDetached, AStopFromTheRebuildThatClearsTheCachesEndsThePass) {
	TreeTarget *second = add_node<TreeTarget>("Second");
	AnimationPlayer *other = add_node<AnimationPlayer>("Other");
	player->add_animation("sound", sound_animation({ "Target" }));
	other->add_animation("sound", sound_animation({ "Second" }));
	for (AnimationPlayer *p : { player, other }) {
		p->add_animation("value", value_animation("Body:visible", { { 0, false } }));
	}
	script_root({ { "sound", 1.0f }, { "value", 1.0f } });
	tree->advance(0.1f);
	ASSERT_EQ(tree->get_playing_track_count(), 1);
	int stops = 0;
	target->stop_hook = [this, &stops]() {
		stops++;
		tree->_clear_caches();
	};
	tree->set_animation_player(NodePath("../Other"));
	body->set_visible(true);
	tree->advance(0.1f);
	EXPECT_EQ(stops, 1);
	EXPECT_EQ(tree->get_playing_track_count(), 0);
	EXPECT_EQ(tree->get_track_cache_count(), 0);
	EXPECT_TRUE(body->is_visible());
	tree->advance(0.1f);
	EXPECT_FALSE(body->is_visible());
	EXPECT_EQ(tree->get_playing_track_count(), 1);
	EXPECT_EQ(std::count(second->log.begin(), second->log.end(), "stop"), 0);
}

// Deactivating stops every sound the tree started, also when a stop clears the caches.
TEST_F(AnimationTreeInScene, DeactivationStopsSoundsWhoseStopClearsTheCaches) {
	TreeTarget *second = add_node<TreeTarget>("Second");
	player->add_animation("sound", sound_animation({ "Target", "Second" }));
	script_root({ { "sound", 1.0f } });
	tree->advance(0.1f);
	ASSERT_EQ(tree->get_playing_track_count(), 2);
	target->stop_hook = [this]() { tree->_clear_caches(); };
	second->stop_hook = [this]() { tree->_clear_caches(); };
	tree->set_active(true);
	tree->set_active(false);
	EXPECT_EQ(std::count(target->log.begin(), target->log.end(), "stop"), 1);
	EXPECT_EQ(std::count(second->log.begin(), second->log.end(), "stop"), 1);
	EXPECT_EQ(tree->get_playing_track_count(), 0);
	EXPECT_EQ(tree->get_track_cache_count(), 0);
}

TEST_F(AnimationTreeInScene, ProcessModesDriveThePasses) {
	player->add_animation("a", value_animation("Target:px", { { 0, 1.0f } }));
	Ref<TreeScriptNode> root = script_root({});
	tree->set_active(true);
	scene->iteration(0.25f);
	scene->idle(0.5f);
	EXPECT_EQ(root->calls, (std::vector<std::pair<float, bool>>{ { 0, true }, { 0.5f, false } }));

	root->calls.clear();
	tree->set_process_mode(AnimationTree::ANIMATION_PROCESS_PHYSICS);
	scene->idle(0.5f);
	scene->iteration(0.25f);
	EXPECT_EQ(root->calls, (std::vector<std::pair<float, bool>>{ { 0, true }, { 0.25f, false } }));

	// Manual: only advance runs a pass.
	root->calls.clear();
	tree->set_process_mode(AnimationTree::ANIMATION_PROCESS_MANUAL);
	scene->idle(0.5f);
	scene->iteration(0.25f);
	EXPECT_TRUE(root->calls.empty());
	tree->advance(0.5f);
	EXPECT_EQ(root->calls, (std::vector<std::pair<float, bool>>{ { 0, true }, { 0.5f, false } }));
}

TEST_F(AnimationTreeInScene, MethodKeysAreDeferredAndCheckedForArguments) {
	Ref<Animation> a = new_animation(10.0f);
	const int t = a->add_track(Animation::TYPE_METHOD);
	a->track_set_path(t, NodePath("Target"));
	const std::vector<int> counts = { 1, 5, 6, 2 };
	float at = 0.1f;
	for (int n : counts) {
		Dictionary call;
		call["method"] = "hit";
		Array args;
		for (int i = 0; i < n; i++) {
			args.push_back(n == 2 && i == 1 ? Variant() : Variant(i + 1));
		}
		call["args"] = args;
		a->track_insert_key(t, at, call);
		at += 0.1f;
	}
	player->add_animation("m", a);
	tree->set_tree_root(animation_node("m"));
	ReportCapture reports;
	// The seek run of the first pass calls nothing; the step passes all four keys.
	tree->advance(0.45f);
	EXPECT_TRUE(target->log.empty());
	EXPECT_TRUE(reports.has_condition("Condition \"s > 5\" is true. Continuing."));
	queue->flush();
	EXPECT_EQ(target->log, (std::vector<std::string>{ "hit 1", "hit 1 2 3 4 5", "hit 1" }));
}

TEST_F(AnimationTreeInScene, DeactivationAndClearingStopWhatTheTreeStarted) {
	Ref<TreeFixedStream> stream;
	stream.create_new();
	stream->length = 5.0f;
	Ref<Animation> a = new_animation(10.0f);
	const int t = a->add_track(Animation::TYPE_AUDIO);
	a->track_set_path(t, NodePath("Target"));
	a->audio_track_insert_key(t, 0.0f, stream);
	player->add_animation("sound", a);
	tree->set_tree_root(animation_node("sound"));
	tree->set_active(true);
	tree->advance(0.1f);
	EXPECT_EQ(tree->get_playing_track_count(), 1);
	target->log.clear();
	tree->set_active(false);
	EXPECT_EQ(target->log, (std::vector<std::string>{ "stop" }));
	EXPECT_EQ(tree->get_playing_track_count(), 0);

	// Clearing the caches (the player's signal) stops the audio instead of forgetting it.
	tree->set_active(true);
	tree->advance(0.1f);
	EXPECT_EQ(tree->get_playing_track_count(), 1);
	target->log.clear();
	player->_animation_changed();
	EXPECT_EQ(target->log, (std::vector<std::string>{ "stop" }));
	EXPECT_EQ(tree->get_playing_track_count(), 0);
	EXPECT_EQ(tree->get_track_cache_count(), 0);

	// Leaving the scene tree clears them too.
	tree->set_active(false);
	tree->set_active(true);
	tree->advance(0.1f);
	EXPECT_EQ(tree->get_playing_track_count(), 1);
	target->log.clear();
	scene->get_root()->remove_child(parent);
	EXPECT_EQ(tree->get_track_cache_count(), 0);
	EXPECT_EQ(target->log, (std::vector<std::string>{ "stop" }));
}

TEST_F(AnimationTreeInScene, LeavingNodeMakesTheNextPassRebuild) {
	player->add_animation("a", value_animation("Target:px", { { 0, 1.0f } }));
	tree->set_tree_root(animation_node("a"));
	tree->advance(0.1f);
	parent->remove_child(target);
	free_object(target);
	target = add_node<TreeTarget>("Target");
	tree->advance(0.1f);
	ASSERT_NE(tree->get_track_cache(NodePath("Target:px")), nullptr);
	EXPECT_EQ(tree->get_track_cache(NodePath("Target:px"))->target_id, target->get_instance_id());
	EXPECT_FLOAT_EQ(target->value("px"), 1.0f);
}

// ---- Enumerated settings from outside ----

// A mode outside its list, from a file or a script, is refused with a report and never
// stored, for every enumerated setting of the animation classes.
TEST(AnimationEnumSettings, ValuesOutsideTheListAreRefused) {
	ProjectSettings *settings = new_object<ProjectSettings>();
	MessageQueue *queue = new_object<MessageQueue>();
	struct Case {
		const char *class_name;
		const char *property;
		int valid; // a value in the list other than the default
	};
	const Case cases[] = {
		{ "AnimationTree", "process_mode", 0 },
		{ "AnimationPlayer", "playback_process_mode", 2 },
		{ "AnimationPlayer", "method_call_mode", 1 },
		{ "AnimationTreePlayer", "playback_process_mode", 0 },
		{ "Tween", "playback_process_mode", 0 },
		{ "AnimationNodeOneShot", "mix_mode", 1 },
		{ "AnimationNodeBlendSpace2D", "blend_mode", 2 },
		{ "AnimationNodeStateMachineTransition", "switch_mode", 2 },
	};
	for (const Case &c : cases) {
		Object *object = ClassDB::instance(c.class_name);
		ASSERT_NE(object, nullptr) << c.class_name;
		Ref<Reference> keep(Object::cast_to<Reference>(object));
		object->set(c.property, c.valid);
		EXPECT_EQ(int(object->get(c.property)), c.valid) << c.class_name << "." << c.property;
		for (const int bad : { 162000, -1, 8 }) {
			ReportCapture reports;
			object->set(c.property, bad);
			EXPECT_EQ(int(object->get(c.property)), c.valid) << c.class_name << "." << c.property << " " << bad;
			ASSERT_EQ(reports.count(), 1u) << c.class_name << "." << c.property << " " << bad;
			const std::string said = reports.last().condition + reports.last().message;
			EXPECT_NE(said.find("out of bounds"), std::string::npos) << said;
		}
		if (keep.is_null()) {
			free_object(object);
		}
	}
	free_object(queue);
	free_object(settings);
}

} // namespace
