/*
 * Builds small animation graphs in an AnimationTreePlayer, steps them by hand and checks what
 * reaches the driven nodes. The fixture puts the player beside a recording target and a spatial
 * under one parent; helpers make animations and wire them to "out", and advance() pushes the
 * blended result into the siblings that the track paths name. Tests then read the target's
 * property map, its call log, the spatial's transform or the player's node records. Other groups
 * check editing codes and reports, the "data" dictionary that stores a graph, and behaviour inside
 * a SceneTree. A new or reset player spends its first step seeking to 0, so many tests call
 * advance(0) before the step they measure.
 */
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/array.h"
#include "core/class_db.h"
#include "core/dictionary.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/message_queue.h"
#include "core/project_settings.h"
#include "scene/3d/skeleton.h"
#include "scene/3d/spatial.h"
#include "scene/animation/animation_player.h"
#include "scene/animation/animation_tree_player.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/resources/animation.h"
#include "scene/resources/packed_scene.h"
#include "tests/core/os/temp_dir.h"
#include "tests/core/python_runner.h"
#include "tests/test_utils.h"

namespace {

typedef AnimationTreePlayer ATP;

// The temporary that utf8() returns lives until the end of the return statement, so the
// std::string has copied the bytes before the pointer dies.
std::string text(const String &p_text) {
	return p_text.utf8().get_data();
}

// What the player drives: properties whose names start with "p" hold any value; "hit"
// logs its arguments together with what "pwatch" held when it was called.
class PlayerTarget : public Node {
	ZARVO_CLASS(PlayerTarget, Node);

protected:
	// Bound as vararg so that the number of arguments the player passes can be observed; a fixed
	// signature would tie it down in advance.
	static void register_methods() {
		ClassDB::bind_vararg_method<PlayerTarget>("hit", &PlayerTarget::hit, MethodSignature("hit"));
	}
	// Returning false for other names tells the caller that the property is not handled here. An
	// accepted name needs no declaration: the first write creates the entry.
	bool _set(const StringName &p_name, const Variant &p_value) {
		if (!String(p_name).begins_with("p")) {
			return false;
		}
		props[text(p_name)] = p_value;
		if (set_log) {
			set_log->push_back(text(String(get_name())) + ":" + text(p_name));
		}
		return true;
	}
	// Finds just what was seeded or written before, so a property that no test touched reads as
	// missing rather than as nil.
	bool _get(const StringName &p_name, Variant &r_ret) const {
		const auto it = props.find(text(p_name));
		if (it == props.end()) {
			return false;
		}
		r_ret = it->second;
		return true;
	}

public:
	// Tests seed this map directly, which goes round _set and so leaves no entry in set_log.
	std::map<std::string, Variant> props;
	std::vector<std::string> log;
	// Where the writes of several targets are logged in the order they came.
	std::vector<std::string> *set_log = nullptr;
	// Lets a test free nodes, edit the graph or step the player from inside a method key. Empty by
	// default.
	std::function<void()> hit_hook;

	// With the arguments 1 and 2 and "pwatch" holding "before", the logged line is "hit 1 2 |
	// before"; without a "pwatch" entry the part after the bar is "-".
	Variant hit(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
		r_error.error = Variant::CallError::CALL_OK;
		std::string line = "hit";
		for (int i = 0; i < p_argcount; i++) {
			line += " " + text(String(*p_args[i]));
		}
		const auto watch = props.find("pwatch");
		line += " | " + (watch == props.end() ? std::string("-") : text(String(watch->second)));
		log.push_back(line);
		// Runs after the line is logged, so the call is on record whatever the hook does to the
		// nodes or the graph.
		if (hit_hook) {
			hit_hook();
		}
		return Variant();
	}
};

// Registers the engine classes once, before the first test runs. Base classes come before the
// classes derived from them, as Node before Spatial and Spatial before Skeleton.
class TreePlayerClasses : public ::testing::Environment {
public:
	void SetUp() override {
		ClassDB::register_class<Node>();
		ClassDB::register_class<Resource>();
		ClassDB::register_class<Animation>();
		ClassDB::register_class<AnimationPlayer>();
		ClassDB::register_class<Spatial>();
		ClassDB::register_class<Skeleton>();
		ClassDB::register_class<AnimationTreePlayer>();
		ClassDB::register_class<PlayerTarget>();
	}
};

// The variable exists for its initializer, which runs before main and so before the tests start.
// GoogleTest takes ownership of the environment, so nothing here may delete it.
const ::testing::Environment *const tree_player_classes = ::testing::AddGlobalTestEnvironment(new TreePlayerClasses);

// The default is one second without looping; tests that need to run past a wrap or outlast another
// animation pass their own length.
Ref<Animation> new_animation(float p_length = 1.0f, bool p_loop = false) {
	Ref<Animation> a;
	a.create_new();
	a->set_length(p_length);
	a->set_loop(p_loop);
	return a;
}

// The path has the form "Node:property", with the node found from the player's base path. Keys are
// pairs of time in seconds and value, and the index of the new track is returned.
int add_value_track(const Ref<Animation> &p_animation, const char *p_path,
		const std::vector<std::pair<float, Variant>> &p_keys,
		Animation::UpdateMode p_mode = Animation::UPDATE_CONTINUOUS) {
	const int t = p_animation->add_track(Animation::TYPE_VALUE);
	p_animation->track_set_path(t, NodePath(p_path));
	p_animation->value_track_set_update_mode(t, p_mode);
	for (const auto &k : p_keys) {
		p_animation->track_insert_key(t, k.first, k.second);
	}
	return t;
}

// Inserts a single key at time 0. The defaults leave rotation and scale at identity, so a test
// that passes a location alone adds no turn and no scale offset.
int add_transform_track(const Ref<Animation> &p_animation, const char *p_path, const Vector3 &p_loc,
		const Quat &p_rot = Quat(), const Vector3 &p_scale = Vector3(1, 1, 1)) {
	const int t = p_animation->add_track(Animation::TYPE_TRANSFORM);
	p_animation->track_set_path(t, NodePath(p_path));
	p_animation->transform_track_insert_key(t, 0, p_loc, p_rot, p_scale);
	return t;
}

// A player, value targets and a spatial under a plain parent that is not in a scene
// tree: steps are run by advance only.
class TreePlayerTest : public ::testing::Test {
protected:
	// Settings and queue are made before the nodes and freed after them, so both exist for as long
	// as any node does.
	ProjectSettings *settings = nullptr;
	MessageQueue *queue = nullptr;
	// Owns the player, the target, the spatial and whatever else add_node creates; the other node
	// pointers are borrowed.
	Node *parent = nullptr;
	ATP *player = nullptr;
	PlayerTarget *target = nullptr;
	Spatial *body = nullptr;

	template <class T>
	T *add_node(const char *p_name) {
		// The name is set before the node joins the parent, because track paths such as
		// "Target:preal" find the node by it. Ownership passes to the parent, so callers do not
		// free the result.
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
		// The player's default base path is "..", which makes these three siblings reachable by
		// bare name in a track path.
		player = add_node<ATP>("Player");
		target = add_node<PlayerTarget>("Target");
		body = add_node<Spatial>("Body");
		// A property that holds nothing stays nothing: continuous sums need a number.
		target->props["preal"] = 0.0;
	}
	void TearDown() override {
		// Frees the children along with the parent. A test that frees one of them earlier does so
		// while it is still a child, and must not use its pointer again.
		free_object(parent);
		free_object(queue);
		free_object(settings);
	}
	// out <- blend2 "b" (p_amount) <- "a0" playing p_first, "a1" playing p_second.
	void blend2_graph(const Ref<Animation> &p_first, const Ref<Animation> &p_second, float p_amount,
			ATP::NodeType p_type = ATP::NODE_BLEND2) {
		player->add_node(p_type, "b");
		player->add_node(ATP::NODE_ANIMATION, "a0");
		player->add_node(ATP::NODE_ANIMATION, "a1");
		player->animation_node_set_animation("a0", p_first);
		player->animation_node_set_animation("a1", p_second);
		// The amount setters check the node's type and refuse another one, so the setter has to
		// match p_type.
		if (p_type == ATP::NODE_MIX) {
			player->mix_node_set_amount("b", p_amount);
		} else {
			player->blend2_node_set_amount("b", p_amount);
		}
		// The graph stays open until "b" feeds "out", hence the two unconfigured answers before
		// the OK. A failed ASSERT leaves this helper but not the test that called it.
		ASSERT_EQ(player->connect_nodes("a0", "b", 0), ERR_UNCONFIGURED);
		ASSERT_EQ(player->connect_nodes("a1", "b", 1), ERR_UNCONFIGURED);
		ASSERT_EQ(player->connect_nodes("b", "out", 0), OK);
	}
	// The smallest graph that can step: out <- "a", with the animation at full weight.
	void single_graph(const Ref<Animation> &p_animation) {
		player->add_node(ATP::NODE_ANIMATION, "a");
		player->animation_node_set_animation("a", p_animation);
		ASSERT_EQ(player->connect_nodes("a", "out", 0), OK);
	}
	// Reads the map itself rather than asking the node, so a missing entry comes back as nil and
	// cannot be mistaken for a zero of some type.
	Variant prop(const char *p_name) const {
		const auto it = target->props.find(p_name);
		return it == target->props.end() ? Variant() : it->second;
	}
};

// Equal values, dictionaries key by key in their order and arrays element by element.
bool same_value(const Variant &p_a, const Variant &p_b) {
	// Types are compared first, so an integer 1 and a real 1.0 count as different: a stored form
	// that changes a type fails.
	if (p_a.get_type() != p_b.get_type()) {
		return false;
	}
	if (p_a.get_type() == Variant::DICTIONARY) {
		const Dictionary a = p_a;
		const Dictionary b = p_b;
		const Array ka = a.keys();
		const Array kb = b.keys();
		// Keys are compared as arrays, which makes insertion order count. Once they match, the
		// same index in both key lists names the same entry.
		if (!same_value(ka, kb)) {
			return false;
		}
		for (int i = 0; i < ka.size(); i++) {
			if (!same_value(a.get_or_nil(ka[i]), b.get_or_nil(kb[i]))) {
				return false;
			}
		}
		return true;
	}
	if (p_a.get_type() == Variant::ARRAY) {
		const Array a = p_a;
		const Array b = p_b;
		// The sizes must agree before the loop, which indexes both arrays by the length of the
		// first.
		if (a.size() != b.size()) {
			return false;
		}
		for (int i = 0; i < a.size(); i++) {
			if (!same_value(a[i], b[i])) {
				return false;
			}
		}
		return true;
	}
	return p_a.deep_equal(p_b);
}

// The expected stored form of an untouched player. The insertion order below is part of the
// expectation, since same_value compares dictionaries key by key in order.
Dictionary fresh_data() {
	Dictionary out;
	out["id"] = "out";
	out["position"] = Vector2(40, 40);
	out["type"] = "output";
	Array nodes;
	nodes.push_back(out);
	Dictionary data;
	data["nodes"] = nodes;
	data["connections"] = Array();
	data["active"] = false;
	data["master"] = NodePath();
	return data;
}

// ---- Model and editing ----

TEST_F(TreePlayerTest, NewPlayerHoldsOnlyTheOutputAndSavesIt) {
	// The one output node is there from the start, and its single open input is what makes the
	// graph incomplete.
	EXPECT_EQ(player->get_node_list().size(), 1);
	EXPECT_EQ(text(player->get_node_list()[0]), "out");
	EXPECT_EQ(player->node_get_type("out"), ATP::NODE_OUTPUT);
	EXPECT_EQ(player->node_get_position("out"), Vector2(40, 40));
	EXPECT_EQ(player->node_get_input_count("out"), 1);
	EXPECT_EQ(player->node_get_input_source("out", 0), StringName());
	EXPECT_EQ(player->get_last_error(), ATP::CONNECT_INCOMPLETE);
	EXPECT_TRUE(player->are_caches_dirty());
	EXPECT_TRUE(player->is_reset_requested());
	EXPECT_FALSE(player->is_active());
	EXPECT_EQ(player->get_animation_process_mode(), ATP::ANIMATION_PROCESS_IDLE);
	EXPECT_EQ(player->get_base_path(), NodePath(".."));
	EXPECT_EQ(player->get_configuration_warning(), "");

	const Variant data = player->get("data");
	ASSERT_EQ(data.get_type(), Variant::DICTIONARY);
	EXPECT_TRUE(same_value(data, fresh_data())) << text(String(data));
	const Array keys = Dictionary(data).keys();
	ASSERT_EQ(keys.size(), 4);
	// The key names are spelled out here as well, so that the order is held by literal names and
	// not just by agreement with fresh_data.
	const char *order[] = { "nodes", "connections", "active", "master" };
	for (int i = 0; i < 4; i++) {
		EXPECT_EQ(text(keys[i]), order[i]);
	}
	const Array node_keys = Dictionary(Array(Dictionary(data)["nodes"])[0]).keys();
	ASSERT_EQ(node_keys.size(), 3);
	EXPECT_EQ(text(node_keys[0]), "id");
	EXPECT_EQ(text(node_keys[1]), "position");
	EXPECT_EQ(text(node_keys[2]), "type");
}

// Adds one node of each kind that may be added and checks what it starts with, before any setter
// has run.
TEST_F(TreePlayerTest, NewNodesOfEveryKindHaveTheirInputsAndDefaults) {
	struct Case {
		ATP::NodeType type;
		const char *name;
		int inputs;
	};
	// Each row gives the kind, the name and the number of inputs a new node has. A transition
	// starts with one input and gets more through its input count; the others keep these counts in
	// the tests below.
	const Case cases[] = { { ATP::NODE_ANIMATION, "anim", 0 }, { ATP::NODE_ONESHOT, "one", 2 },
		{ ATP::NODE_MIX, "mix", 2 }, { ATP::NODE_BLEND2, "b2", 2 }, { ATP::NODE_BLEND3, "b3", 3 },
		{ ATP::NODE_BLEND4, "b4", 4 }, { ATP::NODE_TIMESCALE, "ts", 1 }, { ATP::NODE_TIMESEEK, "seek", 1 },
		{ ATP::NODE_TRANSITION, "tr", 1 } };
	for (const Case &c : cases) {
		player->add_node(c.type, c.name);
		EXPECT_EQ(player->node_get_type(c.name), c.type) << c.name;
		EXPECT_EQ(player->node_get_input_count(c.name), c.inputs) << c.name;
		for (int i = 0; i < c.inputs; i++) {
			EXPECT_EQ(player->node_get_input_source(c.name, i), StringName()) << c.name;
		}
		EXPECT_EQ(player->node_get_position(c.name), Vector2()) << c.name;
	}
	EXPECT_EQ(player->timescale_node_get_scale("ts"), 1.0f);
	EXPECT_EQ(player->oneshot_node_get_autorestart_delay("one"), 1.0f);
	EXPECT_EQ(player->oneshot_node_get_fadein_time("one"), 0.0f);
	EXPECT_FALSE(player->oneshot_node_is_active("one"));
	EXPECT_EQ(player->transition_node_get_current("tr"), 0);
	EXPECT_FALSE(player->transition_node_has_input_auto_advance("tr", 0));
	EXPECT_EQ(player->blend4_node_get_amount("b4"), Vector2());
	EXPECT_TRUE(player->animation_node_get_animation("anim").is_null());
	// The cast relies on the name having been added as a time seek above; the record itself
	// carries just the base type. A position of -1 means that no seek is pending.
	const ATP::TimeSeekNode *seek = static_cast<const ATP::TimeSeekNode *>(player->get_node_record("seek"));
	EXPECT_EQ(seek->seek_pos, -1.0f);
	const ATP::TransitionNode *tr = static_cast<const ATP::TransitionNode *>(player->get_node_record("tr"));
	// No input is fading out in a new transition, which is what -1 stands for here.
	EXPECT_EQ(tr->prev_input, -1);
	EXPECT_EQ(tr->input_data.size(), 1);

	// The list follows the interned names' identity, whatever order that is.
	const PoolStringArray list = player->get_node_list();
	// Nine added nodes and the output.
	ASSERT_EQ(list.size(), 10);
	for (int i = 1; i < list.size(); i++) {
		EXPECT_TRUE(StringName(list[i - 1]) < StringName(list[i]));
	}
}

// Walks through refused and accepted edits. Refused calls are checked by the text of the report as
// well as by the code, so a reordered or reworded check in the player shows up here.
TEST_F(TreePlayerTest, EditingReportsAndCodes) {
	ReportCapture reports;
	player->add_node(ATP::NODE_OUTPUT, "free");
	EXPECT_EQ(reports.last().condition, "Condition \"p_type == NODE_OUTPUT\" is true.");
	player->add_node(ATP::NODE_MIX, "out");
	EXPECT_EQ(reports.last().condition, "Condition \"node_map.has(p_node)\" is true.");
	// Ten equals NODE_MAX, the first value past the valid range.
	player->add_node(ATP::NodeType(10), "ten");
	EXPECT_EQ(reports.last().condition, "Index p_type = 10 is out of bounds (NODE_MAX = 10).");
	// None of the three refused additions left a node behind.
	EXPECT_EQ(player->get_node_list().size(), 1);

	player->add_node(ATP::NODE_TIMESCALE, "ts");
	player->add_node(ATP::NODE_ANIMATION, "a");
	// One rename attempt. The rows also fix the order of the checks: renaming "nope" to itself
	// gives OK although no such node exists, so equal names are answered before the lookup.
	struct Rename {
		const char *from;
		const char *to;
		Error result;
		const char *condition; // nullptr: nothing reported
	};
	const Rename renames[] = {
		{ "nope", "nope", OK, nullptr },
		{ "nope", "x", ERR_ALREADY_EXISTS, "Condition \"!node_map.has(p_node)\" is true. Returned: ERR_ALREADY_EXISTS" },
		{ "a", "ts", ERR_ALREADY_EXISTS, "Condition \"node_map.has(p_new_name)\" is true. Returned: ERR_ALREADY_EXISTS" },
		{ "a", "", ERR_INVALID_DATA, "Condition \"p_new_name == StringName()\" is true. Returned: ERR_INVALID_DATA" },
		{ "out", "y", ERR_INVALID_DATA, "Condition \"p_node == out_name\" is true. Returned: ERR_INVALID_DATA" },
		{ "a", "out", ERR_ALREADY_EXISTS, "Condition \"node_map.has(p_new_name)\" is true. Returned: ERR_ALREADY_EXISTS" },
	};
	for (const Rename &r : renames) {
		// Counting before and after shows a missing report as well as an extra one, which looking
		// at the last report alone would not.
		const size_t before = reports.count();
		EXPECT_EQ(player->node_rename(r.from, r.to), r.result) << r.from << " -> " << r.to;
		if (r.condition) {
			ASSERT_EQ(reports.count(), before + 1);
			EXPECT_EQ(reports.last().condition, r.condition);
		} else {
			EXPECT_EQ(reports.count(), before);
		}
	}
	// The numbers are pinned too, since inserting a value into the Error enum would shift them
	// without breaking the comparisons by name.
	EXPECT_EQ(int(ERR_ALREADY_EXISTS), 32);
	EXPECT_EQ(int(ERR_INVALID_DATA), 30);

	// A connection that leaves the graph open or makes a cycle stays, answered without a report.
	size_t before = reports.count();
	// Only "a" and "ts" are joined so far; the output is still open. The next call closes it and
	// the same graph becomes OK.
	EXPECT_EQ(player->connect_nodes("a", "ts", 0), ERR_UNCONFIGURED);
	EXPECT_EQ(player->connect_nodes("ts", "out", 0), OK);
	EXPECT_EQ(player->get_last_error(), ATP::CONNECT_OK);
	// An input holds one source, so this replaces "a" as the source of "ts" and closes the loop
	// out <- ts <- out. The code tells of the state after the edit, not of a refused edit.
	EXPECT_EQ(player->connect_nodes("out", "ts", 0), ERR_CYCLIC_LINK);
	EXPECT_EQ(int(ERR_CYCLIC_LINK), 40);
	EXPECT_EQ(player->get_last_error(), ATP::CONNECT_CYCLE);
	EXPECT_EQ(player->node_get_input_source("ts", 0), StringName("out"));
	EXPECT_FALSE(player->are_nodes_connected("a", "ts", 0));
	EXPECT_EQ(reports.count(), before);

	EXPECT_EQ(player->connect_nodes("a", "a", 0), ERR_INVALID_PARAMETER);
	EXPECT_EQ(reports.last().condition, "Condition \"p_src_node == p_dst_node\" is true. Returned: ERR_INVALID_PARAMETER");
	// A time scale has a single input, so index 1 is the first one out of range.
	EXPECT_EQ(player->connect_nodes("a", "ts", 1), ERR_INVALID_PARAMETER);
	EXPECT_EQ(reports.last().condition, "Index p_dst_input = 1 is out of bounds (dst->inputs.size() = 1).");

	// Renaming a feeding node follows it into the inputs it feeds.
	EXPECT_EQ(player->connect_nodes("a", "ts", 0), OK);
	EXPECT_EQ(player->node_rename("a", "walk"), OK);
	EXPECT_EQ(player->node_get_input_source("ts", 0), StringName("walk"));
	player->remove_node("out");
	EXPECT_EQ(reports.last().condition, "Condition \"p_node == out_name\" is true.");
	// Removing a node also clears the inputs it was feeding, so the output is open again and the
	// graph goes back to incomplete.
	player->remove_node("ts");
	EXPECT_EQ(player->node_get_input_source("out", 0), StringName());
	EXPECT_EQ(player->get_last_error(), ATP::CONNECT_INCOMPLETE);

	// Typed accessors check the kind of the node. A setter on the wrong kind changes nothing, and
	// a getter reports and returns its fallback: 0 for an amount, -1 for a transition's current
	// input.
	player->add_node(ATP::NODE_BLEND2, "b2");
	player->mix_node_set_amount("b2", 0.5f);
	EXPECT_EQ(reports.last().condition, "Condition \"node_map[p_node]->type != NODE_MIX\" is true.");
	EXPECT_EQ(player->blend2_node_get_amount("b2"), 0.0f);
	EXPECT_EQ(player->mix_node_get_amount("nope"), 0.0f);
	EXPECT_EQ(reports.last().condition, "Condition \"!node_map.has(p_node)\" is true. Returned: 0");
	EXPECT_EQ(player->transition_node_get_current("b2"), -1);
	EXPECT_EQ(reports.last().condition, "Condition \"node_map[p_node]->type != NODE_TRANSITION\" is true. Returned: -1");
}

// Input numbers are stored in three places, the current input, the one fading out and the auto
// advance flags, and all three have to follow when inputs are removed.
TEST_F(TreePlayerTest, TransitionIndicesFollowShrinkingInputs) {
	ReportCapture reports;
	player->add_node(ATP::NODE_TRANSITION, "tr");
	player->transition_node_set_input_count("tr", 0);
	EXPECT_EQ(reports.last().condition, "Condition \"p_inputs < 1\" is true.");
	player->transition_node_set_input_count("tr", 3);
	EXPECT_EQ(player->transition_node_get_input_count("tr"), 3);
	const char *names[] = { "a0", "a1", "a2" };
	// All three inputs need an animation and a connection, or joining "tr" to the output below
	// would not answer OK. The codes of these calls are not checked, because the output is still
	// open here.
	for (int i = 0; i < 3; i++) {
		player->add_node(ATP::NODE_ANIMATION, names[i]);
		player->animation_node_set_animation(names[i], new_animation());
		player->connect_nodes(names[i], "tr", i);
	}
	player->transition_node_set_input_auto_advance("tr", 2, true);
	ASSERT_EQ(player->connect_nodes("tr", "out", 0), OK);
	player->advance(0.1f);

	// Input 0 fading out, input 2 current: both go when the inputs shrink to one.
	player->transition_node_set_current("tr", 2);
	// The pointer is kept across the edits below; that holds because they change the node's inputs
	// and do not remove the node.
	const ATP::TransitionNode *tr = static_cast<const ATP::TransitionNode *>(player->get_node_record("tr"));
	EXPECT_EQ(tr->prev_input, 0);
	// Everything after input 0 moves down by one: current goes from 2 to 1 and the flag set on
	// input 2 is found on input 1. The input fading out was the deleted one, so it becomes -1.
	player->transition_node_delete_input("tr", 0);
	EXPECT_EQ(player->transition_node_get_current("tr"), 1);
	EXPECT_EQ(tr->prev_input, -1);
	EXPECT_TRUE(player->transition_node_has_input_auto_advance("tr", 1));
	// Switching from 1 to 0 makes 1 the input fading out. Shrinking to one input then puts it out
	// of range and drops it, while current 0 is still valid and stays.
	player->transition_node_set_current("tr", 0);
	EXPECT_EQ(tr->prev_input, 1);
	player->transition_node_set_input_count("tr", 1);
	EXPECT_EQ(player->transition_node_get_current("tr"), 0);
	EXPECT_EQ(tr->prev_input, -1);
	player->transition_node_delete_input("tr", 0); // the last input stays, unreported
	EXPECT_EQ(player->transition_node_get_input_count("tr"), 1);
	// Inputs added by growing are open and have no auto advance, even though an input at index 2
	// once had it.
	player->transition_node_set_input_count("tr", 3);
	EXPECT_EQ(player->get_last_error(), ATP::CONNECT_INCOMPLETE);
	EXPECT_FALSE(player->transition_node_has_input_auto_advance("tr", 2));
}

// Checks what scripts can reach. The counts cover the class's own entries without inherited ones,
// so a method or constant added to or dropped from the binding has to be changed here too.
TEST_F(TreePlayerTest, RegistrationForScripts) {
	List<MethodSignature> methods;
	ClassDB::get_method_list("AnimationTreePlayer", &methods, true);
	EXPECT_EQ(methods.size(), 65);
	// The method exists in C++ and is called by the round trip test below, but it is not bound for
	// scripts.
	EXPECT_FALSE(ClassDB::has_method("AnimationTreePlayer", "oneshot_node_set_mix_mode"));
	List<String> constants;
	ClassDB::get_integer_constant_list("AnimationTreePlayer", &constants, true);
	EXPECT_EQ(constants.size(), 12);
	List<PropertyInfo> props;
	player->get_property_list(&props);
	std::vector<std::string> names;
	bool data_found = false;
	for (const List<PropertyInfo>::Element *e = props.front(); e; e = e->next()) {
		names.push_back(text(e->get().name));
		if (e->get().name == "data") {
			data_found = true;
			EXPECT_EQ(e->get().type, Variant::DICTIONARY);
			// Stored with the scene but not shown in the inspector.
			EXPECT_EQ(e->get().usage, uint32_t(PROPERTY_USAGE_NOEDITOR));
		}
	}
	EXPECT_TRUE(data_found);
	for (const char *name : { "playback_process_mode", "master_player", "base_path", "active" }) {
		EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
	}
	// The player starts in idle mode, so the change to physics proves that the property reached
	// the setter with the plain integer 0.
	player->set("playback_process_mode", 0);
	EXPECT_EQ(player->get_animation_process_mode(), ATP::ANIMATION_PROCESS_PHYSICS);
}

// ---- Sums ----

// Two integer tracks under a blend2, the second added to what the first left; the same
// single-precision sums recomputed by numpy.
TEST_F(TreePlayerTest, IntegerSumsMatchNumpy) {
	struct Case {
		int first;
		int second;
		float amount;
	};
	// The rows cover halves, negative numbers and a zero on either side. 100000001 has no exact
	// single-precision form and becomes 100000000, so a sum done in double precision could differ
	// there.
	const Case cases[] = { { 0, 3, 0.5f }, { 0, -3, 0.5f }, { 3, 0, 0.5f }, { 7, 5, 0.3f }, { -9, 4, 0.75f },
		{ 100000001, 3, 0.1f }, { 1, 1, 0.5f }, { -1, -2, 0.25f } };
	// Amounts are written with six significant digits, enough for values such as 0.1 and 0.3 to be
	// read back as the same float.
	std::ostringstream in;
	std::vector<int64_t> got;
	for (const Case &c : cases) {
		// Each case needs a fresh player, since the node names in blend2_graph would be taken on
		// the second round.
		TearDown();
		SetUp();
		Ref<Animation> first = new_animation();
		add_value_track(first, "Target:pint", { { 0.0f, c.first } });
		Ref<Animation> second = new_animation();
		add_value_track(second, "Target:pint", { { 0.0f, c.second } });
		// The type held by the target decides how the sum is done; without an integer here the
		// result would not be an integer sum.
		target->props["pint"] = 0;
		blend2_graph(first, second, c.amount);
		player->advance(0);
		ASSERT_EQ(prop("pint").get_type(), Variant::INT);
		got.push_back(int64_t(prop("pint")));
		in << c.first << " " << c.second << " " << c.amount << "\n";
	}
	// Two results are worked out by hand. From 0 and 3 at 0.5 the second sum is 1.5, plus 0.5 is
	// 2. From 0 and -3 it is -1.5, plus 0.5 is -1.
	EXPECT_EQ(got[0], 2);
	EXPECT_EQ(got[1], -1);
	// Redoes both additions in turn. The sum is cut back to an integer after each track, by adding
	// 0.5 and truncating toward zero, so the first rounding feeds the second. For -9 and 4 at
	// 0.75: -2.25 + 0.5 truncates to -1, then 3 - 1 + 0.5 gives 2.
	const char *script = R"(
import sys
import numpy as np
for line in sys.stdin:
    a, b, amount = line.split()
    w = np.float32(amount)
    w0 = np.float32(np.float32(1) - w)
    acc = int(np.float64(np.float32(np.float32(int(a)) * w0 + np.float32(0))) + 0.5)
    acc = int(np.float64(np.float32(np.float32(int(b)) * w + np.float32(acc))) + 0.5)
    print(acc)
)";
	std::string out;
	ASSERT_TRUE(run_python(script, in.str(), out));
	std::istringstream lines(out);
	for (size_t i = 0; i < got.size(); i++) {
		int64_t expected = 0;
		lines >> expected;
		EXPECT_EQ(got[i], expected) << "case " << i;
	}
}

// One step over four properties of different types shows which are summed, which are capped and
// which are taken whole.
TEST_F(TreePlayerTest, ColoursAreCappedAndOtherTypesSwitchAtHalf) {
	Ref<Animation> first = new_animation();
	add_value_track(first, "Target:pcolor", { { 0.0f, Color(0.8f, 0.2f, -0.6f, 1) } });
	add_value_track(first, "Target:ptext", { { 0.0f, "first" } });
	add_value_track(first, "Target:pflag", { { 0.0f, true } });
	add_value_track(first, "Target:preal", { { 0.0f, 2.0 } });
	Ref<Animation> second = new_animation();
	add_value_track(second, "Target:pcolor", { { 0.0f, Color(0.8f, 0.2f, -0.6f, 1) } });
	add_value_track(second, "Target:pflag", { { 0.0f, false } });
	add_value_track(second, "Target:preal", { { 0.0f, 6.0 } });
	// The seeds give each property its type. Their values must not leak into the result: green
	// would come out as 0.65 instead of 0.35 if the sum started from the held 0.3.
	target->props["pcolor"] = Color(0.3f, 0.3f, 0.3f, 0.3f);
	target->props["ptext"] = "before";
	target->props["pflag"] = false;
	target->props["preal"] = 1.0;
	// The mix keeps the first at weight 1 and adds the second at 0.75.
	blend2_graph(first, second, 0.75f, ATP::NODE_MIX);
	player->advance(0);

	const Color c = prop("pcolor");
	EXPECT_EQ(c.r, 1.0f); // 0.8 + 0.8 * 0.75 from black, capped
	EXPECT_NEAR(c.g, 0.2f + 0.2f * 0.75f, 1e-6f);
	EXPECT_NEAR(c.b, -0.6f - 0.6f * 0.75f, 1e-6f); // no lower bound
	EXPECT_EQ(c.a, 1.0f); // cleared to alpha 1, then capped
	// Text is cleared to nothing, and nothing accumulates into nothing.
	EXPECT_EQ(prop("ptext").get_type(), Variant::NIL);
	// A bool takes the contribution at weight 0.5 or more: false from weight 0.75.
	EXPECT_EQ(prop("pflag"), Variant(false));
	EXPECT_DOUBLE_EQ(double(prop("preal")), 2.0 + 6.0 * double(0.75f));
}

TEST_F(TreePlayerTest, TransformsSumLocationScaleOffsetAndChainRotation) {
	Ref<Animation> first = new_animation();
	// The quaternion is a turn of one radian about Y, since it holds the sine and cosine of half
	// the angle.
	add_transform_track(first, "Body", Vector3(2, 0, 0), Quat(0, std::sin(0.5f), 0, std::cos(0.5f)), Vector3(2, 2, 2));
	Ref<Animation> second = new_animation();
	add_transform_track(second, "Body", Vector3(0, 2, 0));
	// Each location counts for half, so (2, 0, 0) and (0, 2, 0) sum to (1, 1, 0).
	blend2_graph(first, second, 0.5f);
	player->advance(0);
	const Transform t = body->get_transform();
	EXPECT_NEAR(t.origin.x, 1.0f, 1e-6f);
	EXPECT_NEAR(t.origin.y, 1.0f, 1e-6f);
	EXPECT_NEAR(t.origin.z, 0.0f, 1e-6f);
	// Scale offsets are weighted: 1 + (2 - 1) * 0.5 + (1 - 1) * 0.5.
	EXPECT_NEAR(t.basis.get_scale().x, 1.5f, 1e-5f);
	// Each rotation is applied as a slerp from identity by its weight. The second animation has no
	// turn, so what remains is half of the first one's radian.
	const Quat half = Quat().slerp(Quat(0, std::sin(0.5f), 0, std::cos(0.5f)), 0.5f);
	const Quat got = t.basis.get_rotation_quat();
	// A quaternion and its negative are the same rotation, so the dot product may be 1 or -1.
	EXPECT_NEAR(std::fabs(got.dot(half)), 1.0f, 1e-5f);
}

TEST_F(TreePlayerTest, BoneTracksPoseTheSkeleton) {
	Skeleton *skeleton = add_node<Skeleton>("Skel");
	skeleton->add_bone("hip");
	Ref<Animation> a = new_animation();
	add_transform_track(a, "Skel:hip", Vector3(1, 2, 3));
	// No such bone: the sub-name is a property path, and the skeleton has no such property.
	add_transform_track(a, "Skel:knee", Vector3(7, 7, 7));
	single_graph(a);
	player->advance(0);
	// The pose goes to the bone alone: the skeleton's own transform stays at identity, and the
	// unmatched "knee" track changes neither.
	EXPECT_EQ(skeleton->get_bone_pose(0).origin, Vector3(1, 2, 3));
	EXPECT_EQ(skeleton->get_transform(), Transform());
	// The count includes the track whose sub-name matched nothing.
	EXPECT_EQ(player->get_track_count(), 2);
}

// Only what a reached animation feeds is written: a target outside the active branch keeps
// what it holds, also its text and its transform.
TEST_F(TreePlayerTest, TargetsOutsideTheActiveBranchKeepTheirValues) {
	// The two animations drive different targets, so a write by "idle" cannot be hidden by one
	// from "walk".
	Ref<Animation> walk = new_animation();
	add_value_track(walk, "Target:preal", { { 0.0f, 4.0 } });
	Ref<Animation> idle = new_animation();
	add_value_track(idle, "Target:ptext", { { 0.0f, "idle" } }, Animation::UPDATE_DISCRETE);
	add_transform_track(idle, "Body", Vector3(5, 5, 5));
	target->props["ptext"] = "kept";
	body->set_translation(Vector3(1, 2, 3));

	// The transition starts at input 0, so "walk" is reached and "idle" is connected but not
	// played.
	player->add_node(ATP::NODE_TRANSITION, "tr");
	player->transition_node_set_input_count("tr", 2);
	player->add_node(ATP::NODE_ANIMATION, "walk");
	player->add_node(ATP::NODE_ANIMATION, "idle");
	player->animation_node_set_animation("walk", walk);
	player->animation_node_set_animation("idle", idle);
	player->connect_nodes("walk", "tr", 0);
	player->connect_nodes("idle", "tr", 1);
	ASSERT_EQ(player->connect_nodes("tr", "out", 0), OK);
	player->advance(0);
	player->advance(0.1f);
	EXPECT_EQ(double(prop("preal")), 4.0);
	EXPECT_EQ(prop("ptext"), Variant("kept"));
	EXPECT_EQ(body->get_translation(), Vector3(1, 2, 3));
	// The tracks of "idle" are counted too, so having a cached track does not mean being written.
	EXPECT_EQ(player->get_track_count(), 3);
}

// The first step puts the position at 0 and the second at 0.25, both before the key at 0.5.
TEST_F(TreePlayerTest, DiscreteTrackBeforeItsFirstKeyWritesNothing) {
	Ref<Animation> a = new_animation();
	add_value_track(a, "Target:ptext", { { 0.5f, "late" } }, Animation::UPDATE_DISCRETE);
	target->props["ptext"] = "kept";
	single_graph(a);
	player->advance(0);
	player->advance(0.25f);
	EXPECT_EQ(prop("ptext"), Variant("kept"));
	// Moves from 0.25 to 0.75 and passes the key.
	player->advance(0.5f);
	EXPECT_EQ(prop("ptext"), Variant("late"));
}

// Each target is cleared to the zero of the type it holds, then gets the contribution at
// weight 0.25 (a blend2 whose other input animates nothing).
TEST_F(TreePlayerTest, TargetsStartFromTheZeroOfTheirType) {
	const Quat turn(0, std::sin(0.5f), 0, std::cos(0.5f));
	struct Case {
		const char *property;
		Variant before;
		Variant key;
		Variant expected;
	};
	// Each row holds the seeded value, the key and the result. An integer gives 0 + 4 * 0.25 = 1
	// with no trace of the seeded 10. Colour starts at alpha 1, so 1 + 0.4 * 0.25 is capped to 1.
	// A bool does not take a key below weight 0.5 and stays at the cleared false. A plane gets no
	// contribution and stays zero, and text and Transform2D end as nil.
	const Case cases[] = {
		{ "pint", 10, 4, 1 },
		{ "preal", 10.0, 4.0, 1.0 },
		{ "pv2", Vector2(10, 10), Vector2(4, 8), Vector2(1, 2) },
		{ "pv3", Vector3(10, 10, 10), Vector3(4, 8, 12), Vector3(1, 2, 3) },
		{ "prect", Rect2(1, 1, 1, 1), Rect2(4, 4, 8, 8), Rect2(1, 1, 2, 2) },
		{ "pplane", Plane(1, 2, 3, 4), Plane(5, 6, 7, 8), Plane(0, 0, 0, 0) },
		{ "pquat", Quat(1, 0, 0, 0), turn, Quat().slerp(turn, 0.25f) },
		{ "pcolor", Color(0.5f, 0.5f, 0.5f, 0.5f), Color(0.4f, 0.4f, 0.4f, 0.4f), Color(0.1f, 0.1f, 0.1f, 1.0f) },
		{ "pbool", true, true, false },
		{ "ptext", "x", "y", Variant() },
		{ "pxform", Transform2D(), Transform2D(), Variant() },
	};
	Ref<Animation> keyed = new_animation();
	for (const Case &c : cases) {
		// The seed has to be in place before the step, because the type it gives the property
		// selects the zero to start from.
		target->props[c.property] = c.before;
		add_value_track(keyed, (std::string("Target:") + c.property).c_str(), { { 0.0f, c.key } });
	}
	// The empty animation takes the other 0.75 of the weight and adds nothing.
	blend2_graph(new_animation(), keyed, 0.25f);
	player->advance(0);
	for (const Case &c : cases) {
		const Variant got = prop(c.property);
		EXPECT_EQ(got.get_type(), c.expected.get_type()) << c.property;
		EXPECT_TRUE(got.deep_equal(c.expected)) << c.property << ": " << text(String(got));
	}
}

// Targets are written in the order of their keys: the node's id, then the bone, then the
// interned name of the property path.
TEST_F(TreePlayerTest, TargetsAreWrittenInKeyOrder) {
	PlayerTarget *later = add_node<PlayerTarget>("Later");
	// The expected order rests on the ids growing with creation, so this is checked before
	// anything is built on it.
	ASSERT_LT(target->get_instance_id(), later->get_instance_id());
	Ref<Animation> a = new_animation();
	// The tracks alternate between the two nodes, so writing in track order would give a different
	// log.
	for (const char *path : { "Later:pz", "Target:py", "Later:pa", "Target:px" }) {
		add_value_track(a, path, { { 0.0f, 1.0 } });
	}
	for (PlayerTarget *t : { target, later }) {
		// Numeric seeds for all names on both nodes, since a continuous sum into nil writes no
		// number.
		for (const char *p : { "px", "py", "pz", "pa" }) {
			t->props[p] = 0.0;
		}
	}
	single_graph(a);
	std::vector<std::string> order;
	// Both targets log into one list, which is what makes the order between nodes visible.
	target->set_log = &order;
	later->set_log = &order;
	player->advance(0);
	std::vector<std::string> expected;
	// Interned names are ordered by identity and not by spelling, so the expected order within a
	// node is worked out at run time.
	auto by_name = [](const char *p_a, const char *p_b) {
		return StringName(p_a) < StringName(p_b) ? std::vector<const char *>{ p_a, p_b } : std::vector<const char *>{ p_b, p_a };
	};
	for (const char *p : by_name("py", "px")) {
		expected.push_back(std::string("Target:") + p);
	}
	for (const char *p : by_name("pz", "pa")) {
		expected.push_back(std::string("Later:") + p);
	}
	EXPECT_EQ(order, expected);
}

// ---- Method keys ----

TEST_F(TreePlayerTest, MethodKeysAreCalledInsideTheStepWithFiveArguments) {
	Ref<Animation> a = new_animation();
	const int t = a->add_track(Animation::TYPE_METHOD);
	a->track_set_path(t, NodePath("Target"));
	Dictionary key;
	key["method"] = "hit";
	Array args;
	// Seven arguments are stored, two more than the call passes on.
	for (int i = 1; i <= 7; i++) {
		args.push_back(i);
	}
	key["args"] = args;
	a->track_insert_key(t, 0.1f, key);
	// This key lies in the same step as the method key at 0.1, so the log line shows which of the
	// two came first.
	add_value_track(a, "Target:pwatch", { { 0.15f, "written" } }, Animation::UPDATE_DISCRETE);
	target->props["pwatch"] = "before";
	single_graph(a);
	// The first step stays at position 0 and must not reach the method key.
	player->advance(0);
	EXPECT_TRUE(target->log.empty());
	player->advance(0.2f);
	ASSERT_EQ(target->log.size(), 1u);
	// Called before any target of the step was written.
	EXPECT_EQ(target->log[0], "hit 1 2 3 4 5 | before");
	EXPECT_EQ(prop("pwatch"), Variant("written"));
}

// A method key that frees the next target: that target is looked up again before its write.
TEST_F(TreePlayerTest, MethodKeyThatFreesATargetLeavesItUntouched) {
	Ref<Animation> a = new_animation();
	const int t = a->add_track(Animation::TYPE_METHOD);
	a->track_set_path(t, NodePath("Target"));
	Dictionary key;
	key["method"] = "hit";
	key["args"] = Array();
	// The empty argument list still has to be present as a key; the hook is what matters in this
	// test, not the arguments.
	a->track_insert_key(t, 0.1f, key);
	add_transform_track(a, "Body", Vector3(1, 0, 0));
	PlayerTarget *other = add_node<PlayerTarget>("Other");
	add_value_track(a, "Other:preal", { { 0.0f, 3.0 } });
	// Runs in the middle of the step, before the targets are written, and frees both remaining
	// targets. The fixture's body pointer is cleared because nothing may use it afterwards.
	target->hit_hook = [&]() {
		free_object(body);
		free_object(other);
		body = nullptr;
	};
	single_graph(a);
	player->advance(0);
	player->advance(0.2f);
	EXPECT_EQ(target->log.size(), 1u);
	player->advance(0.2f); // the freed targets stay cached and are passed over
	// Of the four children, the player and the target are left.
	EXPECT_EQ(parent->get_child_count(), 2);
}

// A method key that removes a node of the active chain ends the step; one that steps the
// player again is refused.
TEST_F(TreePlayerTest, MethodKeysThatEditTheGraphEndTheStep) {
	Ref<Animation> a = new_animation();
	const int t = a->add_track(Animation::TYPE_METHOD);
	a->track_set_path(t, NodePath("Target"));
	Dictionary key;
	key["method"] = "hit";
	key["args"] = Array();
	a->track_insert_key(t, 0.1f, key);
	add_value_track(a, "Target:preal", { { 0.0f, 3.0 } });
	target->props["preal"] = 1.0;
	// Both inputs play the same animation at half weight, so a completed step writes 3 * 0.5 + 3 *
	// 0.5 = 3.
	blend2_graph(a, a, 0.5f);

	ReportCapture reports;
	// The inner call is reported and does nothing; the outer step still finishes and writes 3.
	target->hit_hook = [&]() { player->advance(0.1f); };
	player->advance(0);
	player->advance(0.2f);
	EXPECT_TRUE(reports.has_condition("Condition \"in_step\" is true."));
	EXPECT_EQ(double(prop("preal")), 3.0);

	target->props["preal"] = 1.0;
	// Node "a1" feeds the blend that is being stepped, so the removal changes the graph under the
	// running step.
	target->hit_hook = [&]() { player->remove_node("a1"); };
	// Takes the animations back to 0 so that the key at 0.1 is passed a second time.
	player->reset();
	player->advance(0);
	// The step at 0 has written 3 again. Putting 1 back makes any write by the next step visible.
	target->props["preal"] = 1.0;
	player->advance(0.2f);
	EXPECT_EQ(double(prop("preal")), 1.0); // nothing applied in that step
	EXPECT_FALSE(player->node_exists("a1"));
}

// ---- Evaluation ----

TEST_F(TreePlayerTest, TimeNodesOneShotAndLoopingPositions) {
	// The value equals the time in seconds, and the two-second loop gives positions something to
	// wrap at.
	Ref<Animation> loop = new_animation(2.0f, true);
	add_value_track(loop, "Target:preal", { { 0.0f, 0.0 }, { 2.0f, 2.0 } });
	player->add_node(ATP::NODE_TIMESEEK, "seek");
	player->add_node(ATP::NODE_TIMESCALE, "scale");
	player->add_node(ATP::NODE_ANIMATION, "a");
	player->animation_node_set_animation("a", loop);
	// Builds out <- seek <- scale <- a, so a seek passes through the time scale on its way to the
	// animation.
	player->connect_nodes("a", "scale", 0);
	player->connect_nodes("scale", "seek", 0);
	ASSERT_EQ(player->connect_nodes("seek", "out", 0), OK);
	player->advance(0.5f); // the pending reset seeks to 0
	EXPECT_EQ(player->animation_node_get_position("a"), 0.0f);
	// The seek is held until the next step and then used in place of the delta: the position is
	// 1.9 and not 1.916.
	player->timeseek_node_seek("seek", 1.9f);
	player->advance(0.016f);
	EXPECT_NEAR(player->animation_node_get_position("a"), 1.9f, 1e-6f);
	// 1.9 + 0.3 is 2.2, which wraps to 0.2 in a loop of two seconds.
	player->advance(0.3f);
	EXPECT_NEAR(player->animation_node_get_position("a"), 0.2f, 1e-5f);
	// Backwards the position stops at 0 before it is wrapped.
	player->timescale_node_set_scale("scale", -1.0f);
	player->advance(0.1f);
	EXPECT_NEAR(player->animation_node_get_position("a"), 0.1f, 1e-5f);
	// 0.1 - 0.3 would be -0.2, which a plain wrap would turn into 1.8.
	player->advance(0.3f);
	EXPECT_EQ(player->animation_node_get_position("a"), 0.0f);
	// At scale 0 the position stays put whatever the delta, even one longer than the loop.
	player->timescale_node_set_scale("scale", 0.0f);
	player->advance(0.5f);
	player->advance(5.0f);
	EXPECT_EQ(player->animation_node_get_position("a"), 0.0f);
}

// Input 0 carries the main stream and input 1 the shot. Constant values of 1 and 3 let the result
// tell the weight directly.
TEST_F(TreePlayerTest, OneShotFadesInOverTheMainStream) {
	Ref<Animation> main = new_animation(10.0f);
	add_value_track(main, "Target:preal", { { 0.0f, 1.0 } });
	Ref<Animation> shot = new_animation(1.0f);
	add_value_track(shot, "Target:preal", { { 0.0f, 3.0 } });
	player->add_node(ATP::NODE_ONESHOT, "one");
	player->add_node(ATP::NODE_ANIMATION, "main");
	player->add_node(ATP::NODE_ANIMATION, "shot");
	player->animation_node_set_animation("main", main);
	player->animation_node_set_animation("shot", shot);
	player->oneshot_node_set_fadein_time("one", 0.2f);
	player->connect_nodes("main", "one", 0);
	player->connect_nodes("shot", "one", 1);
	ASSERT_EQ(player->connect_nodes("one", "out", 0), OK);
	player->advance(0);
	EXPECT_EQ(double(prop("preal")), 1.0);
	player->oneshot_node_start("one");
	player->advance(0.1f);
	EXPECT_EQ(double(prop("preal")), 1.0); // starting: the one-shot at weight 0
	// 0.1 of the 0.2 second fade has passed, so both sides count for half and the value is 2.
	player->advance(0.1f);
	EXPECT_NEAR(double(prop("preal")), 0.5 * 1.0 + 0.5 * 3.0, 1e-6);
	// These 1.2 seconds outlast the one-second shot, which ends on its own without a stop call.
	for (int i = 0; i < 12; i++) {
		player->advance(0.1f);
	}
	EXPECT_FALSE(player->oneshot_node_is_active("one"));
	player->advance(0.1f);
	EXPECT_EQ(double(prop("preal")), 1.0);
}

// Auto advance at 0.4 s left with a cross-fade of 0.5: the next step still shows input 0
// alone, then the weights move by the fade time left.
TEST_F(TreePlayerTest, TransitionCrossFadesAfterAutoAdvance) {
	Ref<Animation> first = new_animation();
	add_value_track(first, "Target:preal", { { 0.0f, 2.0 } });
	Ref<Animation> second = new_animation();
	add_value_track(second, "Target:preal", { { 0.0f, 4.0 } });
	player->add_node(ATP::NODE_TRANSITION, "tr");
	player->transition_node_set_input_count("tr", 2);
	player->transition_node_set_xfade_time("tr", 0.5f);
	player->transition_node_set_input_auto_advance("tr", 0, true);
	player->add_node(ATP::NODE_ANIMATION, "a0");
	player->add_node(ATP::NODE_ANIMATION, "a1");
	player->animation_node_set_animation("a0", first);
	player->animation_node_set_animation("a1", second);
	player->connect_nodes("a0", "tr", 0);
	player->connect_nodes("a1", "tr", 1);
	ASSERT_EQ(player->connect_nodes("tr", "out", 0), OK);
	// Each row gives the delta, the current input and the value after the step. The weight of the
	// old input is the fade time left before the row's delta is taken off, over 0.5. After the
	// switch that is 0.5, 0.4, 0.25 and 0.1 left, so weights of 1, 0.8, 0.5 and 0.2; the last row
	// has no fade left and shows the second input alone.
	const struct {
		float delta;
		int current;
		double value;
	} steps[] = { { 0.0f, 0, 2.0 }, { 0.6f, 1, 2.0 }, { 0.1f, 1, 2.0 }, { 0.15f, 1, 2.0 * 0.8 + 4.0 * 0.2 },
		{ 0.15f, 1, 2.0 * 0.5 + 4.0 * 0.5 }, { 0.3f, 1, 2.0 * 0.2 + 4.0 * 0.8 }, { 0.1f, 1, 4.0 } };
	for (const auto &st : steps) {
		player->advance(st.delta);
		EXPECT_EQ(player->transition_node_get_current("tr"), st.current) << st.delta;
		EXPECT_NEAR(double(prop("preal")), st.value, 1e-6) << st.delta;
	}
	const ATP::TransitionNode *tr = static_cast<const ATP::TransitionNode *>(player->get_node_record("tr"));
	EXPECT_EQ(tr->prev_input, -1);
	// The deltas since the switch add up to 0.8, but one step of 0.1 does not count toward the
	// position, so 0.7 is expected.
	EXPECT_NEAR(player->animation_node_get_position("a1"), 0.1f + 0.15f + 0.15f + 0.3f + 0.1f - 0.1f, 1e-5f);
}

// ---- Stored form ----

TEST_F(TreePlayerTest, EveryKindRoundTripsThroughData) {
	Ref<Animation> a = new_animation();
	// The settings differ from those of a new node, so a value lost in saving or loading cannot
	// pass as a default.
	player->add_node(ATP::NODE_ANIMATION, "anim");
	player->animation_node_set_animation("anim", a);
	player->animation_node_set_filter_path("anim", NodePath("Body"), true);
	player->add_node(ATP::NODE_ONESHOT, "one");
	player->oneshot_node_set_fadein_time("one", 0.25f);
	player->oneshot_node_set_fadeout_time("one", 0.5f);
	player->oneshot_node_set_mix_mode("one", true);
	player->oneshot_node_set_autorestart("one", true);
	player->oneshot_node_set_autorestart_delay("one", 2.0f);
	player->oneshot_node_set_autorestart_random_delay("one", 3.0f);
	player->oneshot_node_set_filter_path("one", NodePath("Target:preal"), true);
	player->add_node(ATP::NODE_MIX, "mix");
	player->mix_node_set_amount("mix", 0.125f);
	player->add_node(ATP::NODE_BLEND2, "b2");
	player->blend2_node_set_amount("b2", 0.75f);
	player->blend2_node_set_filter_path("b2", NodePath("Body"), true);
	player->add_node(ATP::NODE_BLEND3, "b3");
	player->blend3_node_set_amount("b3", -0.5f);
	player->add_node(ATP::NODE_BLEND4, "b4");
	player->blend4_node_set_amount("b4", Vector2(0.25f, 0.5f));
	player->add_node(ATP::NODE_TIMESCALE, "ts");
	player->timescale_node_set_scale("ts", 2.0f);
	player->add_node(ATP::NODE_TIMESEEK, "seek");
	player->timeseek_node_seek("seek", 4.0f);
	player->add_node(ATP::NODE_TRANSITION, "tr");
	player->transition_node_set_xfade_time("tr", 0.3f);
	player->transition_node_set_input_count("tr", 3);
	player->transition_node_set_input_auto_advance("tr", 1, true);
	player->node_set_position("mix", Vector2(7, 8));
	player->connect_nodes("anim", "one", 1);
	player->connect_nodes("one", "tr", 2);
	player->connect_nodes("tr", "out", 0);
	player->set_active(true);

	Dictionary saved = player->get("data");
	const Array nodes = saved["nodes"];
	// Nine added nodes and the output.
	EXPECT_EQ(nodes.size(), 10);
	const Array connections = saved["connections"];
	// Connections are stored flat, three entries each: source, destination and input index. Three
	// connections make nine entries.
	EXPECT_EQ(connections.size(), 9);

	// Loading into a second player keeps the first one's state out of the comparison.
	ATP *copy = add_node<ATP>("Copy");
	bool valid = false;
	copy->set("data", saved, &valid);
	EXPECT_TRUE(valid);
	EXPECT_TRUE(same_value(copy->get("data"), saved)) << text(String(Variant(copy->get("data"))));
	EXPECT_EQ(copy->oneshot_node_get_autorestart_delay("one"), 2.0f);
	// The same Animation object and not a copy, because the dictionary carries the reference.
	EXPECT_TRUE(copy->animation_node_get_animation("anim") == a);
	const ATP::TimeSeekNode *seek = static_cast<const ATP::TimeSeekNode *>(copy->get_node_record("seek"));
	EXPECT_EQ(seek->seek_pos, -1.0f); // a pending seek is not saved
	EXPECT_TRUE(copy->is_active());
	EXPECT_EQ(copy->get_last_error(), ATP::CONNECT_INCOMPLETE); // the transition's other inputs are open
}

TEST_F(TreePlayerTest, BadDataFailsCleanly) {
	ReportCapture reports;
	// An entry with an id but no type.
	Dictionary untyped;
	untyped["id"] = "x";
	Array nodes;
	nodes.push_back(untyped);
	Dictionary data;
	data["nodes"] = nodes;
	bool valid = true;
	player->set("data", data, &valid);
	EXPECT_TRUE(reports.has_condition("Condition \"nt == NODE_MAX\" is true. Returned: false"));
	EXPECT_FALSE(player->node_exists("x"));

	// A known type with its settings left out.
	Dictionary shot;
	shot["id"] = "one";
	shot["type"] = "oneshot";
	nodes.clear();
	nodes.push_back(shot);
	data["nodes"] = nodes;
	Array connections;
	// Connections are read in groups of three, so four entries cannot be split evenly.
	for (int i = 0; i < 4; i++) {
		connections.push_back("one");
	}
	data["connections"] = connections;
	data["active"] = true;
	player->set("data", data, &valid);
	EXPECT_TRUE(reports.has_condition("Condition \"connections.size() % 3\" is true. Returned: false"));
	// The load stops at the connections. Nodes read before that stay, while "active" is not
	// applied, as the check below shows.
	EXPECT_TRUE(player->node_exists("one"));
	// A node made by add_node has a delay of 1 instead, so loading without the key does not give
	// the same node.
	EXPECT_EQ(player->oneshot_node_get_autorestart_delay("one"), 0.0f); // a missing key loads as 0
	EXPECT_FALSE(player->is_active());

	// The property counts as set although the value has the wrong type, and the graph stays as it
	// was.
	player->set("data", 5, &valid); // no dictionary: nothing loaded
	EXPECT_TRUE(valid);
	// A second name for the active flag, readable and writable like the property.
	EXPECT_FALSE(player->get("playback/active"));
	player->set("playback/active", true, &valid);
	EXPECT_TRUE(player->is_active());
	EXPECT_EQ(player->get("nothing"), Variant());
}

// A graph saved with its scene as text and loaded back: the one "data" property carries it.
TEST_F(TreePlayerTest, GraphRoundTripsThroughASceneFile) {
	TempDir dir;
	settings->set_resource_path(dir.path().c_str());
	// Packing takes in nodes owned by the scene's root. Target and Body have no owner and are left
	// out of the scene.
	player->set_owner(parent);
	Ref<Animation> a = new_animation(2.0f);
	add_value_track(a, "Target:preal", { { 0.0f, 1.0 } });
	player->add_node(ATP::NODE_TIMESCALE, "ts");
	player->timescale_node_set_scale("ts", 0.5f);
	player->add_node(ATP::NODE_ANIMATION, "walk");
	player->animation_node_set_animation("walk", a);
	player->node_set_position("walk", Vector2(-3, 9));
	player->connect_nodes("walk", "ts", 0);
	player->connect_nodes("ts", "out", 0);
	Dictionary saved = player->get("data");

	Ref<PackedScene> scene;
	scene.create_new();
	ASSERT_EQ(scene->pack(parent), OK);
	ASSERT_EQ(ResourceSaver::save("res://player.tscn", scene), OK);
	const std::string file = dir.read("player.tscn");
	EXPECT_NE(file.find("type=\"AnimationTreePlayer\""), std::string::npos) << file;
	EXPECT_NE(file.find("\ndata = {\n"), std::string::npos) << file;

	// The last argument skips the resource cache, so the scene is read from the file and not
	// handed back from memory.
	const Ref<PackedScene> loaded = ResourceLoader::load("res://player.tscn", "", true);
	ASSERT_TRUE(loaded.is_valid());
	Node *back = loaded->instance();
	ASSERT_NE(back, nullptr);
	ATP *copy = Object::cast_to<ATP>(back->get_node(NodePath("Player")));
	ASSERT_NE(copy, nullptr);
	Dictionary again = copy->get("data");
	// Just the number of nodes is compared, because the animation comes back as a new object.
	// Connections hold plain names and indices and can be compared in full.
	EXPECT_EQ(Array(again["nodes"]).size(), Array(saved["nodes"]).size());
	EXPECT_TRUE(same_value(again["connections"], saved["connections"]));
	EXPECT_EQ(copy->node_get_position("walk"), Vector2(-3, 9));
	EXPECT_EQ(copy->timescale_node_get_scale("ts"), 0.5f);
	const Ref<Animation> walk = copy->animation_node_get_animation("walk");
	ASSERT_TRUE(walk.is_valid());
	EXPECT_EQ(walk->get_length(), 2.0f);
	EXPECT_EQ(copy->get_last_error(), ATP::CONNECT_OK);
	free_object(back);
	ClassDB::cleanup_defaults();
}

// ---- In a scene ----

class TreePlayerSceneTest : public TreePlayerTest {
protected:
	// The parent is not added in SetUp, so each test decides what exists before the nodes enter
	// the tree.
	SceneTree *tree = nullptr;
	void SetUp() override {
		TreePlayerTest::SetUp();
		tree = new_object<SceneTree>();
		tree->post_initialize();
		tree->init();
	}
	void TearDown() override {
		// The root would free the parent as its child, and the base TearDown frees it as well, so
		// it has to be taken out first.
		if (parent->is_inside_tree()) {
			tree->get_root()->remove_child(parent);
		}
		tree->finish();
		free_object(tree);
		// Comes last so that the queue and the settings outlive the tree.
		TreePlayerTest::TearDown();
	}
};

TEST_F(TreePlayerSceneTest, DeprecationWarningOnceAndProcessModes) {
	Ref<Animation> a = new_animation(10.0f);
	add_value_track(a, "Target:preal", { { 0.0f, 5.0 }, { 10.0f, 10.0 } });
	single_graph(a);
	{
		ReportCapture reports;
		// Both players enter the tree while reports are captured, the second one through add_node
		// under a parent that is already inside.
		tree->get_root()->add_child(parent);
		ATP *second = add_node<ATP>("Second");
		(void)second;
		size_t warnings = 0;
		for (const ReportCapture::Report &r : reports.reports) {
			if (r.message == "AnimationTreePlayer has been deprecated. Use AnimationTree instead.") {
				warnings++;
				EXPECT_EQ(r.condition, "This method has been deprecated and will be removed in the future.");
				EXPECT_EQ(r.kind, ERR_KIND_WARNING);
			}
		}
		// Once per process: another test may have shown it already.
		EXPECT_LE(warnings, 1u);
	}
	// Being in the tree is not enough: processing starts when the player is made active.
	EXPECT_FALSE(player->is_processing_internal());
	player->set_active(true);
	EXPECT_TRUE(player->is_processing_internal());
	// Changing the mode of an active player moves the processing over to the other callback.
	player->set_animation_process_mode(ATP::ANIMATION_PROCESS_PHYSICS);
	EXPECT_FALSE(player->is_processing_internal());
	EXPECT_TRUE(player->is_physics_processing_internal());
	// Sent by hand, so it arrives although idle processing is off. The player has to ignore it in
	// physics mode, and the value stays at the seeded 0.
	player->notification(Node::NOTIFICATION_INTERNAL_PROCESS);
	EXPECT_EQ(double(prop("preal")), 0.0);
	player->notification(Node::NOTIFICATION_INTERNAL_PHYSICS_PROCESS);
	EXPECT_EQ(double(prop("preal")), 5.0); // the first step seeks to 0
}

TEST_F(TreePlayerSceneTest, MasterPlayerFeedsAnimationsByName) {
	AnimationPlayer *master = add_node<AnimationPlayer>("Master");
	Ref<Animation> a = new_animation();
	add_value_track(a, "Target:preal", { { 0.0f, 6.0 } });
	master->add_animation("walk", a);
	// The nodes enter the tree before the master path is set, and the path is resolved from the
	// player to its sibling.
	tree->get_root()->add_child(parent);
	player->add_node(ATP::NODE_ANIMATION, "a");
	player->connect_nodes("a", "out", 0);
	player->set_master_player(NodePath("../Master"));
	// The node takes its animation from the master by name, and the check below expects the
	// master's own object.
	player->animation_node_set_master_animation("a", "walk");
	EXPECT_TRUE(player->animation_node_get_animation("a") == a);
	player->advance(0);
	EXPECT_EQ(double(prop("preal")), 6.0);
	// Such a node is stored with the animation's name under "from" and without an "animation"
	// entry, so the saved graph depends on the master for it.
	const Array nodes = Dictionary(player->get("data"))["nodes"];
	bool found = false;
	for (int i = 0; i < nodes.size(); i++) {
		Dictionary d = nodes[i];
		if (text(d["id"]) == "a") {
			found = true;
			EXPECT_EQ(text(d["from"]), "walk");
			EXPECT_FALSE(d.has("animation"));
		}
	}
	EXPECT_TRUE(found);

	ReportCapture reports;
	// Target is a node of another class. The path is reported and emptied, and the earlier master
	// is not kept.
	player->set_master_player(NodePath("../Target"));
	EXPECT_TRUE(reports.has_condition("Condition \"!ap\" is true."));
	EXPECT_EQ(player->get_master_player(), NodePath());
}

// ---- Graphs from outside ----

// The stored form of out <- n0 <- n1 <- ... <- n(p_count - 1) <- "a", time scale nodes
// ending in an animation node.
Dictionary chain_data(int p_count) {
	Dictionary data;
	Array nodes;
	// Every entry gets a "scale", the animation node included, which spares a second helper.
	auto node = [&nodes](const std::string &p_id, const char *p_type) {
		Dictionary n;
		n["id"] = p_id.c_str();
		n["type"] = p_type;
		n["scale"] = 1.0;
		nodes.push_back(n);
	};
	Array conns;
	auto link = [&conns](const std::string &p_src, const std::string &p_dst) {
		conns.push_back(p_src.c_str());
		conns.push_back(p_dst.c_str());
		conns.push_back(0);
	};
	node("a", "animation");
	link("n0", "out");
	for (int i = 0; i < p_count; i++) {
		node("n" + std::to_string(i), "timescale");
		// The last time scale is fed by "a" and the others by the next in line. With p_count 2 the
		// links are n0 to out, n1 to n0 and a to n1.
		link(i + 1 < p_count ? "n" + std::to_string(i + 1) : std::string("a"), "n" + std::to_string(i));
	}
	data["nodes"] = nodes;
	data["connections"] = conns;
	data["active"] = true;
	return data;
}

TEST_F(TreePlayerTest, LoadedChainsAreCheckedOnceAndRefusedPastTheDepthLimit) {
	Ref<Animation> a = new_animation(2.0f, true);
	add_value_track(a, "Target:preal", { { 0.0f, 0.0 }, { 2.0f, 2.0 } });
	{
		// Deep but within the limit: the whole chain runs.
		player->set("data", chain_data(ATP::MAX_GRAPH_DEPTH - 2));
		// The stored "a" names no animation, so it is given one after the load. The output, the
		// time scales and "a" make a path of MAX_GRAPH_DEPTH nodes.
		player->animation_node_set_animation("a", a);
		// Repeats a connection that already exists, to get the state of the loaded graph as a
		// code.
		EXPECT_EQ(player->connect_nodes("n0", "out", 0), OK);
		// The first step seeks to 0 and the second moves by 0.5. The value equals the time, so 0.5
		// has come through the whole chain.
		player->advance(0.5f);
		player->advance(0.5f);
		EXPECT_NEAR(double(prop("preal")), 0.5, 1e-5);
	}
	// Leaves just the output before the next load, which uses the same node names again.
	player->remove_node("a");
	for (int i = 0; i < ATP::MAX_GRAPH_DEPTH - 2; i++) {
		player->remove_node(("n" + std::to_string(i)).c_str());
	}
	ReportCapture reports;
	// Fifty thousand nodes in one chain: refused as a loop is, without a deep walk.
	player->set("data", chain_data(50000));
	EXPECT_TRUE(reports.has_condition(
			"Condition \"int(stack.size()) >= MAX_GRAPH_DEPTH\" is true. Returned: CONNECT_CYCLE"));
	// The refusal concerns stepping: nodes and connections are still loaded, down to the last
	// link, and can be read or edited.
	EXPECT_EQ(player->connect_nodes("n0", "out", 0), ERR_CYCLIC_LINK);
	EXPECT_EQ(player->node_get_input_source("n49999", 0), StringName("a"));
	player->advance(0.5f); // a refused graph does not step
}

} // namespace
