#include <algorithm>
#include <cmath>
#include <functional>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/array.h"
#include "core/class_db.h"
#include "core/math/math_funcs.h"
#include "core/message_queue.h"
#include "core/project_settings.h"
#include "scene/animation/animation_blend_tree.h"
#include "scene/animation/animation_player.h"
#include "scene/animation/animation_tree.h"
#include "scene/resources/resource_format_text.h"
#include "tests/core/os/temp_dir.h"
#include "tests/core/python_runner.h"
#include "tests/test_utils.h"

namespace {

std::string text(const String &p_text) {
	return p_text.utf8().get_data();
}

// Hears a graph's two signals, in order.
class BlendTreeWatcher : public Object {
	ZARVO_CLASS(BlendTreeWatcher, Object);

protected:
	static void register_methods() {
		ClassDB::bind_method("on_changed", &BlendTreeWatcher::on_changed);
		ClassDB::bind_method("on_tree_changed", &BlendTreeWatcher::on_tree_changed);
	}

public:
	std::string trace;
	void on_changed() { trace += trace.empty() ? "changed" : " changed"; }
	void on_tree_changed() { trace += trace.empty() ? "tree_changed" : " tree_changed"; }
	void watch(Object *p_graph) {
		p_graph->connect("changed", this, "on_changed");
		p_graph->connect("tree_changed", this, "on_tree_changed");
	}
	std::string take() {
		std::string out = trace;
		trace.clear();
		return out;
	}
};

// The weight probe: an empty audio track hands it the volume of each pass, 20 log10(w).
class BlendTreeProbe : public Node {
	ZARVO_CLASS(BlendTreeProbe, Node);

protected:
	static void register_methods() {
		ClassDB::bind_method("set_volume_db", &BlendTreeProbe::set_volume_db);
		ClassDB::bind_method("stop", &BlendTreeProbe::stop);
	}

public:
	std::vector<float> volumes;
	void set_volume_db(float p_db) { volumes.push_back(p_db); }
	void stop() {}
};

// A node with a settable number of inputs, for the slot bookkeeping.
class BlendTreeInputs : public AnimationNode {
	ZARVO_CLASS(BlendTreeInputs, AnimationNode);

public:
	void set_inputs(int p_count) {
		while (get_input_count() > p_count) {
			remove_input(get_input_count() - 1);
		}
		while (get_input_count() < p_count) {
			add_input("in" + String::from_int64(get_input_count()));
		}
	}
};

// Passes its input on and keeps what it returned.
class BlendTreeCatcher : public AnimationNode {
	ZARVO_CLASS(BlendTreeCatcher, AnimationNode);

public:
	float result = NAN;
	BlendTreeCatcher() { add_input("in"); }
	float process(float p_time, bool p_seek) override {
		result = blend_input(0, p_time, p_seek, 1.0f, FILTER_IGNORE, false);
		return result;
	}
};

class BlendTreeClasses : public ::testing::Environment {
public:
	void SetUp() override {
		ClassDB::register_class<Node>();
		ClassDB::register_class<Resource>();
		ClassDB::register_class<Animation>();
		ClassDB::register_class<AnimationPlayer>();
		ClassDB::register_class<AnimationNode>();
		ClassDB::register_class<AnimationRootNode>();
		ClassDB::register_class<AnimationNodeAnimation>();
		ClassDB::register_class<AnimationNodeBlendTree>();
		ClassDB::register_class<AnimationNodeOutput>();
		ClassDB::register_class<AnimationNodeOneShot>();
		ClassDB::register_class<AnimationNodeAdd2>();
		ClassDB::register_class<AnimationNodeAdd3>();
		ClassDB::register_class<AnimationNodeBlend2>();
		ClassDB::register_class<AnimationNodeBlend3>();
		ClassDB::register_class<AnimationNodeTimeScale>();
		ClassDB::register_class<AnimationNodeTimeSeek>();
		ClassDB::register_class<AnimationNodeTransition>();
		ClassDB::register_class<AnimationTree>();
		ClassDB::register_class<BlendTreeWatcher>();
		ClassDB::register_class<BlendTreeProbe>();
		ClassDB::register_class<BlendTreeInputs>();
		ClassDB::register_class<BlendTreeCatcher>();
	}
};

const ::testing::Environment *const blend_tree_classes = ::testing::AddGlobalTestEnvironment(new BlendTreeClasses);

template <class T>
Ref<T> make() {
	Ref<T> r;
	r.create_new();
	return r;
}

// The python oracle's text for each weight: 20 log10(w) to four places, "-" for a weight
// the tree skips.
std::vector<std::string> expected_db(const std::vector<float> &p_weights) {
	std::ostringstream input;
	for (float w : p_weights) {
		input << std::setprecision(9) << w << "\n";
	}
	const std::string script = R"(
import math, sys
for w in sys.stdin.read().split():
    w = float(w)
    print("%.4f" % (20 * math.log10(w)) if w >= 1e-5 else "-")
)";
	std::string output;
	EXPECT_TRUE(run_python(script, input.str(), output));
	std::istringstream lines(output);
	std::vector<std::string> out;
	std::string line;
	while (lines >> line) {
		out.push_back(line == "-0.0000" ? "0.0000" : line);
	}
	return out;
}

// A player with animations "a0".."a3" (length 4, 5, 6, 7, each with an empty audio track
// on its probe) and a tree whose root is a blend tree, outside any scene tree.
class BlendTreeTest : public ::testing::Test {
public:
	ProjectSettings *settings = nullptr;
	MessageQueue *queue = nullptr;
	Node *parent = nullptr;
	AnimationPlayer *player = nullptr;
	AnimationTree *tree = nullptr;
	std::vector<BlendTreeProbe *> probes;
	Ref<AnimationNodeBlendTree> graph;

	template <class T>
	T *add_child(const char *p_name) {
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
		player = add_child<AnimationPlayer>("Player");
		tree = add_child<AnimationTree>("Tree");
		tree->set_animation_player(NodePath("../Player"));
		for (int i = 0; i < 4; i++) {
			const std::string name = "P" + std::to_string(i);
			probes.push_back(add_child<BlendTreeProbe>(name.c_str()));
			Ref<Animation> a = make<Animation>();
			a->set_length(4.0f + i);
			a->track_set_path(a->add_track(Animation::TYPE_AUDIO), NodePath(name.c_str()));
			player->add_animation(("a" + std::to_string(i)).c_str(), a);
		}
		fresh_graph();
	}
	// A new tree over a new blend tree: parameters of earlier graphs would outlive them.
	void fresh_graph() {
		parent->remove_child(tree);
		free_object(tree);
		tree = add_child<AnimationTree>("Tree");
		tree->set_animation_player(NodePath("../Player"));
		graph = make<AnimationNodeBlendTree>();
		tree->set_tree_root(graph);
	}
	void TearDown() override {
		graph.unref();
		free_object(parent);
		free_object(queue);
		free_object(settings);
		// Saving samples the classes' defaults; the tables are emptied as other tests do.
		ClassDB::cleanup_defaults();
	}
	// Adds an animation node named p_name playing "a" + p_index.
	void add_animation(const char *p_name, int p_index) {
		Ref<AnimationNodeAnimation> node = make<AnimationNodeAnimation>();
		node->set_animation(("a" + std::to_string(p_index)).c_str());
		graph->add_node(p_name, node);
	}
	// Wires a node between "output" and animation inputs "a0", "a1", ... in input order.
	template <class T>
	Ref<T> mixer(int p_inputs) {
		Ref<T> node = make<T>();
		graph->add_node("mix", node);
		graph->connect_node("output", 0, "mix");
		for (int i = 0; i < p_inputs; i++) {
			const std::string name = "a" + std::to_string(i);
			add_animation(name.c_str(), i);
			graph->connect_node("mix", i, name.c_str());
		}
		return node;
	}
	// One pass; each probe's volume of that pass, as the oracle writes it.
	std::vector<std::string> pass_db(float p_step = 0.1f, int p_probes = 4) {
		for (BlendTreeProbe *p : probes) {
			p->volumes.clear();
		}
		tree->advance(p_step);
		std::vector<std::string> out;
		for (int i = 0; i < p_probes; i++) {
			if (probes[i]->volumes.empty()) {
				out.push_back("-");
				continue;
			}
			std::ostringstream s;
			s << std::fixed << std::setprecision(4) << probes[i]->volumes.back();
			out.push_back(s.str() == "-0.0000" ? "0.0000" : s.str());
		}
		return out;
	}
	float param(const char *p_name) { return tree->get(p_name); }
};

// ---- The graph ----

TEST_F(BlendTreeTest, NodesAreNamedWithoutSlashAndSignalInOrder) {
	ReportCapture reports;
	BlendTreeWatcher *watcher = new_object<BlendTreeWatcher>();
	watcher->watch(graph.ptr());

	Ref<BlendTreeInputs> two = make<BlendTreeInputs>();
	two->set_inputs(2);
	graph->add_node("a/b", two);
	EXPECT_TRUE(reports.has_condition("Condition \"String(p_name).find(\"/\") != -1\" is true."));
	graph->add_node("x", Ref<AnimationNode>());
	EXPECT_TRUE(reports.has_condition("Condition \"p_node.is_null()\" is true."));
	EXPECT_EQ(watcher->take(), "");

	graph->add_node("", make<BlendTreeInputs>());
	EXPECT_TRUE(graph->has_node(""));
	graph->add_node("blend", two, Vector2(3, 4));
	EXPECT_EQ(watcher->take(), "changed tree_changed changed tree_changed");
	graph->add_node("blend", two);
	EXPECT_TRUE(reports.has_condition("Condition \"nodes.has(p_name)\" is true."));
	reports.reports.clear();
	graph->add_node("output", two);
	EXPECT_TRUE(reports.has_condition("Condition \"nodes.has(p_name)\" is true."));
	EXPECT_EQ(graph->get_node_connection_array("blend").size(), 2);
	EXPECT_EQ(graph->get_node_position("blend"), Vector2(3, 4));
	EXPECT_EQ(graph->get_node_position("output"), Vector2(300, 150));

	List<AnimationNode::NamedChild> children;
	graph->get_child_nodes(&children);
	std::string names;
	for (const List<AnimationNode::NamedChild>::Element *e = children.front(); e; e = e->next()) {
		names += "[" + text(e->get().name) + "]";
	}
	EXPECT_EQ(names, "[][blend][output]");
	EXPECT_EQ(text(graph->get_node("output")->get_class()), "AnimationNodeOutput");

	// Renames keep the parameter paths sound: no "/" either.
	graph->rename_node("blend", "x/y");
	EXPECT_TRUE(reports.has_condition("Condition \"String(p_new_name).find(\"/\") != -1\" is true."));
	EXPECT_TRUE(graph->has_node("blend"));
	graph->rename_node("output", "o");
	EXPECT_TRUE(reports.has_condition("Condition \"p_name == SceneStringNames::get_singleton()->output\" is true."));
	reports.reports.clear();
	graph->rename_node("blend", "output");
	EXPECT_TRUE(reports.has_condition("Condition \"nodes.has(p_new_name)\" is true."));
	reports.reports.clear();
	graph->remove_node("output");
	EXPECT_TRUE(reports.has_condition("Condition \"p_name == SceneStringNames::get_singleton()->output\" is true."));
	EXPECT_EQ(watcher->take(), "");
	free_object(watcher);
}

TEST_F(BlendTreeTest, ConnectionsAreCheckedInOrderAndNeverLoop) {
	ReportCapture reports;
	for (const char *name : { "walk", "run", "blend", "mid" }) {
		Ref<BlendTreeInputs> node = make<BlendTreeInputs>();
		node->set_inputs(2);
		graph->add_node(name, node);
	}
	BlendTreeWatcher *watcher = new_object<BlendTreeWatcher>();
	watcher->watch(graph.ptr());

	struct Case {
		const char *input;
		int index;
		const char *output;
		const char *report;
	};
	const Case refused[] = {
		{ "blend", 0, "nobody", "Condition \"!nodes.has(p_output_node)\" is true." },
		{ "nobody", 0, "walk", "Condition \"!nodes.has(p_input_node)\" is true." },
		{ "blend", 0, "output", "Condition \"p_output_node == SceneStringNames::get_singleton()->output\" is true." },
		{ "blend", 0, "blend", "Condition \"p_input_node == p_output_node\" is true." },
		{ "blend", -1, "walk", "Index p_input_index = -1 is out of bounds (nodes[p_input_node].connections.size() = 2)." },
		{ "blend", 2, "walk", "Index p_input_index = 2 is out of bounds (nodes[p_input_node].connections.size() = 2)." },
	};
	for (const Case &c : refused) {
		reports.reports.clear();
		graph->connect_node(c.input, c.index, c.output);
		EXPECT_TRUE(reports.has_condition(c.report)) << c.report;
	}
	EXPECT_EQ(watcher->take(), "");

	graph->connect_node("blend", 0, "walk");
	EXPECT_EQ(watcher->take(), "changed");
	// A source feeds one slot only, whichever node that slot is on.
	for (const Case &c : { Case{ "blend", 1, "walk", "" }, Case{ "mid", 0, "walk", "" }, Case{ "blend", 0, "walk", "" } }) {
		reports.reports.clear();
		graph->connect_node(c.input, c.index, c.output);
		EXPECT_TRUE(reports.has_condition("Condition \"output == p_output_node\" is true.")) << c.input << c.index;
	}
	// Rewiring an occupied slot needs no disconnect.
	graph->connect_node("blend", 0, "run");
	EXPECT_EQ(text(graph->get_node_connection_array("blend")[0]), "run");

	// blend <- run; run <- mid would be fine, but then mid <- blend closes a loop.
	graph->connect_node("run", 0, "mid");
	reports.reports.clear();
	graph->connect_node("mid", 0, "blend");
	EXPECT_TRUE(reports.has_condition("Condition \"_is_fed_by(p_output_node, p_input_node)\" is true."));
	EXPECT_EQ(text(graph->get_node_connection_array("mid")[0]), "");
	watcher->take();

	graph->disconnect_node("blend", 0);
	graph->disconnect_node("blend", 5);
	EXPECT_TRUE(reports.has_condition("Index p_input_index = 5 is out of bounds (nodes[p_node].connections.size() = 2)."));
	EXPECT_EQ(watcher->take(), "");
	EXPECT_EQ(text(graph->get_node_connection_array("blend")[0]), "");
	free_object(watcher);
}

TEST_F(BlendTreeTest, RemoveRenameAndInputChangesRewriteTheSlots) {
	Ref<BlendTreeInputs> blend = make<BlendTreeInputs>();
	blend->set_inputs(3);
	graph->add_node("blend", blend);
	add_animation("walk", 0);
	add_animation("run", 1);
	graph->connect_node("output", 0, "blend");
	graph->connect_node("blend", 0, "walk");
	graph->connect_node("blend", 2, "run");

	BlendTreeWatcher *watcher = new_object<BlendTreeWatcher>();
	watcher->watch(graph.ptr());
	graph->rename_node("walk", "stroll");
	EXPECT_EQ(watcher->take(), "tree_changed");
	EXPECT_EQ(text(graph->get_node_connection_array("blend")[0]), "stroll");
	EXPECT_FALSE(graph->has_node("walk"));

	// The node's "changed" reaches the graph under its new name.
	Ref<BlendTreeInputs> stroll_inputs = make<BlendTreeInputs>();
	graph->rename_node("blend", "mixer");
	blend->set_inputs(2);
	EXPECT_EQ(graph->get_node_connection_array("mixer").size(), 2);
	EXPECT_EQ(text(graph->get_node_connection_array("output")[0]), "mixer");
	EXPECT_EQ(watcher->take(), "tree_changed");
	blend->set_inputs(3);
	EXPECT_EQ(text(graph->get_node_connection_array("mixer")[2]), "");

	graph->remove_node("stroll");
	EXPECT_EQ(watcher->take(), "changed tree_changed");
	EXPECT_EQ(text(graph->get_node_connection_array("mixer")[0]), "");
	free_object(watcher);
}

// ---- The stored form ----

TEST_F(BlendTreeTest, StoredFormListsChildrenByTextThenTheWiring) {
	ReportCapture reports;
	List<PropertyInfo> list;
	graph->get_property_list(&list);
	std::string names;
	bool mine = false;
	for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
		mine = mine || e->get().name == "AnimationNodeBlendTree";
		if (mine) {
			names += text(e->get().name) + " ";
		}
		if (e->get().name == "node_connections") {
			break;
		}
	}
	EXPECT_EQ(names, "AnimationNodeBlendTree graph_offset nodes/output/position node_connections ");
	EXPECT_EQ(Array(graph->get("node_connections")).size(), 0);

	Ref<AnimationNodeBlend2> blend = make<AnimationNodeBlend2>();
	graph->set("nodes/b/position", Vector2(9, 9)); // before its node: dropped
	graph->set("nodes/b/node", blend);
	graph->set("nodes/b/position", Vector2(1, 2));
	graph->set("nodes/a/node", make<AnimationNodeAnimation>());
	graph->set("nodes/output/node", make<AnimationNodeAnimation>());
	EXPECT_TRUE(reports.has_condition("Condition \"nodes.has(p_name)\" is true."));
	EXPECT_EQ(graph->get_node_position("b"), Vector2(1, 2));

	Array four;
	for (int i = 0; i < 4; i++) {
		four.push_back(i);
	}
	bool valid = true;
	graph->set("node_connections", four, &valid);
	EXPECT_FALSE(valid);
	EXPECT_TRUE(reports.has_condition("Condition \"conns.size() % 3 != 0\" is true. Returned: false"));
	// A triple that breaks a rule is skipped; the others are applied.
	Array triples;
	for (const Variant &v : { Variant("output"), Variant(0), Variant("b"), Variant("b"), Variant(0), Variant("b"),
				 Variant("b"), Variant(1), Variant("a") }) {
		triples.push_back(v);
	}
	graph->set("node_connections", triples, &valid);
	EXPECT_TRUE(valid);
	EXPECT_TRUE(reports.has_condition("Condition \"p_input_node == p_output_node\" is true."));
	const Array back = graph->get("node_connections");
	EXPECT_EQ(back.size(), 6);

	TempDir dir;
	settings->set_resource_path(dir.path().c_str());
	// Off its default place, so that the saver writes it.
	graph->set_node_position("output", Vector2(400, 150));
	Ref<ResourceFormatSaverText> saver = make<ResourceFormatSaverText>();
	ASSERT_EQ(saver->save("res://graph.tres", graph), OK);
	const std::string saved = dir.read("graph.tres");
	size_t at = 0;
	for (const char *key : { "\nnodes/a/node = ", "\nnodes/a/position = ", "\nnodes/b/node = ", "\nnodes/b/position = ",
				 "\nnodes/output/position = ", "\nnode_connections = " }) {
		const size_t found = saved.find(key, at);
		ASSERT_NE(found, std::string::npos) << key << "\n" << saved;
		at = found;
	}

	Ref<ResourceFormatLoaderText> loader = make<ResourceFormatLoaderText>();
	Error err = FAILED;
	Ref<AnimationNodeBlendTree> loaded =
			Ref<AnimationNodeBlendTree>::from_variant(loader->load("res://graph.tres", "res://graph.tres", &err));
	ASSERT_EQ(err, OK);
	ASSERT_TRUE(loaded.is_valid());
	EXPECT_EQ(text(loaded->get_node_connection_array("b")[1]), "a");
	EXPECT_EQ(text(loaded->get_node_connection_array("output")[0]), "b");
	EXPECT_EQ(loaded->get_node_position("b"), Vector2(1, 2));
	EXPECT_EQ(text(loaded->get_node("b")->get_class()), "AnimationNodeBlend2");
	loaded.unref();
}

// ---- Mixing ----

// Every input's weight through the probes, for amounts inside and outside the hint.
TEST_F(BlendTreeTest, MixingWeightsFollowTheAmountUnclamped) {
	struct Kind {
		const char *name;
		int inputs;
		std::function<void(BlendTreeTest *)> make_node;
		std::function<std::vector<float>(float)> weights;
	};
	const float amounts[] = { -1.5f, -1.0f, -0.5f, -0.25f, 0.0f, 0.5f, 1.0f, 1.5f };
	const Kind kinds[] = {
		{ "Add2", 2, [](BlendTreeTest *t) { t->mixer<AnimationNodeAdd2>(2); },
				[](float a) { return std::vector<float>{ 1.0f, a }; } },
		{ "Add3", 3, [](BlendTreeTest *t) { t->mixer<AnimationNodeAdd3>(3); },
				[](float a) { return std::vector<float>{ a > 0 ? 0.0f : -a, 1.0f, a < 0 ? 0.0f : a }; } },
		{ "Blend2", 2, [](BlendTreeTest *t) { t->mixer<AnimationNodeBlend2>(2); },
				[](float a) { return std::vector<float>{ 1.0f - a, a }; } },
		{ "Blend3", 3, [](BlendTreeTest *t) { t->mixer<AnimationNodeBlend3>(3); },
				[](float a) {
					return std::vector<float>{ a > 0 ? 0.0f : -a, a < 0 ? 1.0f + a : 1.0f - a, a < 0 ? 0.0f : a };
				} },
	};
	for (const Kind &k : kinds) {
		fresh_graph();
		k.make_node(this);
		const std::string parameter = std::string("parameters/mix/") + (k.name[0] == 'A' ? "add_amount" : "blend_amount");
		// The default is the integer 0, read as a float.
		EXPECT_EQ(tree->get(parameter.c_str()).get_type(), Variant::INT) << k.name;
		EXPECT_EQ(pass_db(0.1f, k.inputs), expected_db(k.weights(0.0f))) << k.name;
		for (float a : amounts) {
			tree->set(parameter.c_str(), a);
			EXPECT_EQ(pass_db(0.1f, k.inputs), expected_db(k.weights(a))) << k.name << " at " << a;
		}
	}
	// Blend2 at one half: -6.0206 dB on both inputs.
	EXPECT_EQ(expected_db({ 0.5f }), std::vector<std::string>{ "-6.0206" });
}

TEST_F(BlendTreeTest, MixingReturnsTheChosenInputsTimeAndSyncKeepsSilentInputsMoving) {
	// Remaining times after a pass of 1 s: a0 has 3 s, a1 4 s, a2 5 s.
	struct Case {
		const char *kind;
		float amount;
		float remaining;
	};
	const Case cases[] = {
		{ "Blend2", 0.5f, 3.0f }, { "Blend2", 0.51f, 4.0f }, { "Blend3", -0.5f, 4.0f }, { "Blend3", -0.75f, 3.0f },
		{ "Blend3", 0.75f, 5.0f }, { "Add3", -0.4f, 4.0f }, { "Add2", 1.0f, 3.0f },
	};
	for (const Case &c : cases) {
		fresh_graph();
		Ref<BlendTreeCatcher> catcher = make<BlendTreeCatcher>();
		graph->add_node("catch", catcher);
		graph->connect_node("output", 0, "catch");
		Ref<AnimationNode> node(Object::cast_to<AnimationNode>(ClassDB::instance(String("AnimationNode") + c.kind)));
		graph->add_node("mix", node);
		graph->connect_node("catch", 0, "mix");
		for (int i = 0; i < node->get_input_count(); i++) {
			const std::string name = "a" + std::to_string(i);
			add_animation(name.c_str(), i);
			graph->connect_node("mix", i, name.c_str());
		}
		node->call("set_use_sync", true);
		tree->set(std::string("parameters/mix/").append(c.kind[0] == 'A' ? "add_amount" : "blend_amount").c_str(),
				c.amount);
		tree->advance(1.0f);
		EXPECT_FLOAT_EQ(catcher->result, c.remaining) << c.kind << " " << c.amount;
	}

	// Add2 at 0: without sync its side input stands still on ordinary passes.
	for (bool sync : { false, true }) {
		fresh_graph();
		Ref<AnimationNodeAdd2> add = mixer<AnimationNodeAdd2>(2);
		add->set_use_sync(sync);
		tree->advance(0.1f);
		tree->advance(0.1f);
		EXPECT_FLOAT_EQ(param("parameters/a0/time"), 0.2f);
		EXPECT_FLOAT_EQ(param("parameters/a1/time"), sync ? 0.2f : 0.0f) << "sync " << sync;
	}
}

// With a filter, Blend2 keeps "in" whole on the tracks it does not name and lets "blend"
// reach only the named ones; Blend3 has no filter, so marking tracks changes nothing.
TEST_F(BlendTreeTest, Blend2FiltersAndBlend3IgnoresThem) {
	struct Case {
		bool blend3;
		const char *filtered;
		std::vector<float> weights;
	};
	const Case cases[] = {
		{ false, "P1", { 1.0f, 0.5f } },
		{ false, "P0", { 0.5f, 0.0f } },
		{ true, "P0", { 0.0f, 0.5f, 0.5f } },
	};
	for (const Case &c : cases) {
		fresh_graph();
		Ref<AnimationNode> node;
		if (c.blend3) {
			node = mixer<AnimationNodeBlend3>(3);
		} else {
			node = mixer<AnimationNodeBlend2>(2);
		}
		node->set_filter_enabled(true);
		node->set_filter_path(NodePath(c.filtered), true);
		tree->set("parameters/mix/blend_amount", 0.5f);
		EXPECT_EQ(pass_db(0.1f, int(c.weights.size())), expected_db(c.weights)) << c.blend3 << " " << c.filtered;
	}
}

// ---- One-shot ----

// "in" is a0 (4 s), "shot" a1 cut to 1 s; fades of 0.3 s, passes of 0.1 s. numpy replays the
// node's float32 arithmetic for both weights of every pass.
TEST_F(BlendTreeTest, OneShotFadesMatchNumpy) {
	player->get_animation("a1")->set_length(1.0f);
	for (AnimationNodeOneShot::MixMode mode : { AnimationNodeOneShot::MIX_MODE_BLEND, AnimationNodeOneShot::MIX_MODE_ADD }) {
		fresh_graph();
		Ref<AnimationNodeOneShot> shot = mixer<AnimationNodeOneShot>(2);
		shot->set_fadein_time(0.3f);
		shot->set_fadeout_time(0.3f);
		shot->set_mix_mode(mode);
		// Idle: the shot is never run.
		EXPECT_EQ(pass_db(0.1f, 2), (std::vector<std::string>{ "0.0000", "-" }));
		tree->set("parameters/mix/active", true);
		std::vector<std::string> got;
		for (int i = 0; i < 13; i++) {
			for (const std::string &db : pass_db(0.1f, 2)) {
				got.push_back(db);
			}
		}
		EXPECT_FALSE(bool(tree->get("parameters/mix/active")));

		std::ostringstream input;
		input << int(mode);
		const std::string script = R"(
import math, sys
import numpy as np
f = np.float32
add = sys.stdin.read().strip() == "1"
fade_in = fade_out = f(0.3)
step = f(0.1)
t = f(0); remaining = f(0); shot_pos = f(0); prev_active = False
def db(w):
    return "%.4f" % (20 * math.log10(float(w))) if w >= 1e-5 else "-"
for i in range(13):
    first = not prev_active
    if first:
        t = f(0); prev_active = True
    if t < fade_in:
        w = f(t / fade_in)
    elif not first and remaining < fade_out:
        w = f(remaining / fade_out)
    else:
        w = f(1)
    main_w = f(1) if add else f(f(1) - w)
    # The shot restarts at 0 on its first pass, then steps.
    shot_pos = f(0) if first else min(f(shot_pos + step), f(1))
    shot = f(f(1) - shot_pos)
    if first:
        remaining = shot
    t = f(t + step)
    remaining = shot
    print(db(main_w).replace("-0.0000", "0.0000"))
    print(db(w).replace("-0.0000", "0.0000"))
    if remaining <= 0:
        break
)";
		std::string output;
		ASSERT_TRUE(run_python(script, input.str(), output));
		std::istringstream lines(output);
		std::vector<std::string> expected;
		std::string line;
		while (lines >> line) {
			expected.push_back(line);
		}
		got.resize(expected.size());
		EXPECT_EQ(got, expected) << "mode " << int(mode);
	}
}

TEST_F(BlendTreeTest, OneShotRestartsAfterTheRandomDelayAndReturnsTheLongerTime) {
	player->get_animation("a1")->set_length(0.2f);
	Ref<BlendTreeCatcher> catcher = make<BlendTreeCatcher>();
	graph->add_node("catch", catcher);
	Ref<AnimationNodeOneShot> shot = make<AnimationNodeOneShot>();
	graph->add_node("mix", shot);
	graph->connect_node("output", 0, "catch");
	graph->connect_node("catch", 0, "mix");
	add_animation("a0", 0);
	add_animation("a1", 1);
	graph->connect_node("mix", 0, "a0");
	graph->connect_node("mix", 1, "a1");
	shot->set_autorestart(true);
	shot->set_autorestart_delay(0.5f);
	shot->set_autorestart_random_delay(2.0f);
	EXPECT_EQ(int(tree->get("parameters/mix/time_to_restart")), -1);

	tree->set("parameters/mix/active", true);
	tree->advance(0.1f);
	// The larger of the main input's time (4 - 0.1) and the shot's (0.2).
	EXPECT_FLOAT_EQ(catcher->result, 3.9f);
	Math::seed(1234);
	const uint32_t draw = Math::rand();
	Math::seed(1234);
	for (int i = 0; i < 5 && bool(tree->get("parameters/mix/active")); i++) {
		tree->advance(0.1f);
	}
	EXPECT_FALSE(bool(tree->get("parameters/mix/active")));
	const float expected = 0.5f + (float(draw) * 2.3283064e-10f) * 2.0f;
	EXPECT_EQ(float(tree->get("parameters/mix/time_to_restart")), expected);

	// A seek never counts the delay down; ordinary passes do, and the shot starts again in
	// the pass that takes it below 0.
	tree->set("parameters/mix/time_to_restart", 0.05f);
	tree->advance(0.1f);
	EXPECT_TRUE(bool(tree->get("parameters/mix/active")));
	EXPECT_LT(float(tree->get("parameters/mix/time_to_restart")), 0.0f);
}

// The mix mode is saved when it is not the default: an additive shot stays additive.
TEST_F(BlendTreeTest, OneShotMixModeIsStored) {
	TempDir dir;
	settings->set_resource_path(dir.path().c_str());
	Ref<ResourceFormatSaverText> saver = make<ResourceFormatSaverText>();
	Ref<ResourceFormatLoaderText> loader = make<ResourceFormatLoaderText>();
	for (AnimationNodeOneShot::MixMode mode : { AnimationNodeOneShot::MIX_MODE_BLEND, AnimationNodeOneShot::MIX_MODE_ADD }) {
		Ref<AnimationNodeOneShot> shot = make<AnimationNodeOneShot>();
		shot->set_mix_mode(mode);
		ASSERT_EQ(saver->save("res://shot.tres", shot), OK);
		const std::string saved = dir.read("shot.tres");
		EXPECT_EQ(saved.find("mix_mode = 1") != std::string::npos, mode == AnimationNodeOneShot::MIX_MODE_ADD) << saved;
		EXPECT_EQ(saved.find("mix_mode = 0"), std::string::npos) << saved;
		Error err = FAILED;
		Ref<AnimationNodeOneShot> back =
				Ref<AnimationNodeOneShot>::from_variant(loader->load("res://shot.tres", "res://shot.tres", &err));
		ASSERT_TRUE(back.is_valid());
		EXPECT_EQ(back->get_mix_mode(), mode);
	}
}

// ---- Time ----

TEST_F(BlendTreeTest, TimeScaleMultipliesAndTimeSeekJumpsOnce) {
	mixer<AnimationNodeTimeScale>(1);
	tree->advance(0); // the first pass: a seek to 0
	tree->set("parameters/mix/scale", 2.0f);
	tree->advance(0.1f);
	EXPECT_FLOAT_EQ(param("parameters/a0/time"), 0.2f);
	tree->advance(0.1f);
	EXPECT_FLOAT_EQ(param("parameters/a0/time"), 0.4f);
	tree->set("parameters/mix/scale", -1.0f);
	tree->advance(0.1f);
	EXPECT_FLOAT_EQ(param("parameters/a0/time"), 0.3f);

	fresh_graph();
	mixer<AnimationNodeTimeSeek>(1);
	// A new node has nothing pending: its input plays on from where it is.
	EXPECT_FLOAT_EQ(param("parameters/mix/seek_position"), -1.0f);
	tree->advance(0.1f);
	tree->advance(0.1f);
	EXPECT_FLOAT_EQ(param("parameters/a0/time"), 0.2f);
	tree->set("parameters/mix/seek_position", 1.0f);
	tree->advance(0.1f);
	EXPECT_FLOAT_EQ(param("parameters/a0/time"), 1.0f);
	EXPECT_FLOAT_EQ(param("parameters/mix/seek_position"), -1.0f);
	tree->advance(0.1f);
	EXPECT_FLOAT_EQ(param("parameters/a0/time"), 1.1f);
	tree->set("parameters/mix/seek_position", 0.0f);
	tree->advance(0.1f);
	EXPECT_FLOAT_EQ(param("parameters/a0/time"), 0.0f);
}

// A seek requested above reaches the input unscaled through a time scale, and moves a
// playing shot's clock (and the shot) to the position without counting a restart down.
TEST_F(BlendTreeTest, SeeksFromAbovePassThroughTimeScaleAndOneShot) {
	Ref<AnimationNodeTimeSeek> seek = make<AnimationNodeTimeSeek>();
	graph->add_node("seek", seek);
	graph->connect_node("output", 0, "seek");
	graph->add_node("scale", make<AnimationNodeTimeScale>());
	graph->connect_node("seek", 0, "scale");
	add_animation("a0", 0);
	graph->connect_node("scale", 0, "a0");
	tree->advance(0.1f);
	tree->set("parameters/scale/scale", 2.0f);
	tree->set("parameters/seek/seek_position", 3.0f);
	tree->advance(0.1f);
	EXPECT_FLOAT_EQ(param("parameters/a0/time"), 3.0f);

	fresh_graph();
	graph->add_node("seek", seek);
	graph->connect_node("output", 0, "seek");
	graph->add_node("mix", make<AnimationNodeOneShot>());
	graph->connect_node("seek", 0, "mix");
	add_animation("a0", 0);
	add_animation("a1", 1);
	graph->connect_node("mix", 0, "a0");
	graph->connect_node("mix", 1, "a1");
	tree->set("parameters/mix/active", true);
	tree->advance(0.1f);
	tree->advance(0.1f);
	const float remaining = param("parameters/mix/remaining");
	tree->set("parameters/seek/seek_position", 2.5f);
	tree->advance(0.1f);
	EXPECT_FLOAT_EQ(param("parameters/mix/time"), 2.5f);
	EXPECT_FLOAT_EQ(param("parameters/a1/time"), 2.5f);
	EXPECT_FLOAT_EQ(param("parameters/mix/remaining"), remaining);
	tree->set("parameters/mix/active", false);
	tree->set("parameters/mix/time_to_restart", 1.0f);
	tree->set("parameters/seek/seek_position", 0.5f);
	tree->advance(0.1f);
	EXPECT_FLOAT_EQ(param("parameters/mix/time_to_restart"), 1.0f);
	tree->advance(0.1f);
	EXPECT_FLOAT_EQ(param("parameters/mix/time_to_restart"), 0.9f);
}

// ---- Transition ----

TEST_F(BlendTreeTest, TransitionCrossFadesAndRecordsThePreviousInput) {
	Ref<AnimationNodeTransition> tr = make<AnimationNodeTransition>();
	tr->set_enabled_inputs(3);
	tr->set_cross_fade_time(0.5f);
	graph->add_node("mix", tr);
	graph->connect_node("output", 0, "mix");
	for (int i = 0; i < 3; i++) {
		const std::string name = "a" + std::to_string(i);
		add_animation(name.c_str(), i);
		graph->connect_node("mix", i, name.c_str());
	}
	// The first pass (0 against -1) records -1 and fades nothing.
	EXPECT_EQ(pass_db(0.1f, 3), (std::vector<std::string>{ "0.0000", "-", "-" }));
	EXPECT_EQ(int(tree->get("parameters/mix/prev")), -1);
	pass_db(0.1f, 3);

	tree->set("parameters/mix/current", 2);
	// The switch: the outgoing input at 1, the incoming sought to 0 at weight 0.
	EXPECT_EQ(pass_db(0.25f, 3), (std::vector<std::string>{ "0.0000", "-", "-" }));
	EXPECT_EQ(int(tree->get("parameters/mix/prev")), 0);
	EXPECT_FLOAT_EQ(param("parameters/a2/time"), 0.0f);
	EXPECT_EQ(pass_db(0.25f, 3), expected_db({ 0.5f, 0.0f, 0.5f }));
	EXPECT_EQ(int(tree->get("parameters/mix/prev")), 0);
	// Past the cross-fade: "prev" is dropped and input 2 plays alone.
	EXPECT_EQ(pass_db(0.25f, 3), (std::vector<std::string>{ "-", "-", "0.0000" }));
	EXPECT_EQ(int(tree->get("parameters/mix/prev")), -1);
	EXPECT_EQ(pass_db(0.25f, 3), (std::vector<std::string>{ "-", "-", "0.0000" }));

	// Auto-advance hands over when the time left reaches the cross-fade; the last wraps.
	tr->set_input_as_auto_advance(2, true);
	tree->set("parameters/a2/time", 5.6f);
	pass_db(0.1f, 3);
	EXPECT_EQ(int(tree->get("parameters/mix/current")), 0);
}

TEST_F(BlendTreeTest, TransitionInputCountsAndCaptions) {
	ReportCapture reports;
	Ref<AnimationNodeTransition> tr = make<AnimationNodeTransition>();
	tr->set_enabled_inputs(32);
	EXPECT_TRUE(reports.has_condition("Index p_inputs = 32 is out of bounds (MAX_INPUTS = 32)."));
	EXPECT_EQ(tr->get_input_count(), 0);
	tr->set_enabled_inputs(31);
	EXPECT_EQ(tr->get_input_count(), 31);
	EXPECT_EQ(text(tr->get_input_name(30)), "state 30");
	tr->set_enabled_inputs(2);
	EXPECT_EQ(tr->get_input_count(), 2);

	// A caption no input may have: the slot keeps it, and enabling stops before it.
	tr->set_input_caption(3, "a/b");
	EXPECT_TRUE(reports.has_condition("Index p_input = 3 is out of bounds (inputs.size() = 2)."));
	EXPECT_EQ(text(tr->get_input_caption(3)), "a/b");
	reports.reports.clear();
	tr->set_enabled_inputs(5);
	EXPECT_TRUE(reports.has_condition("Condition \"p_name.find(\".\") != -1 || p_name.find(\"/\") != -1\" is true."));
	EXPECT_EQ(tr->get_input_count(), 3);
	EXPECT_EQ(tr->get_enabled_inputs(), 3);

	// Slots past the count are not listed for saving; nor are the filters.
	List<PropertyInfo> list;
	tr->get_property_list(&list);
	for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
		const std::string name = text(e->get().name);
		if (name == "input_2/name" || name == "xfade_time") {
			EXPECT_NE(e->get().usage, 0u) << name;
		}
		if (name == "input_3/name" || name == "input_31/auto_advance" || name == "filters" || name == "filter_enabled") {
			EXPECT_EQ(e->get().usage, 0u) << name;
		}
	}
}

// A node may have the empty name, but an empty slot still means nothing is connected:
// otherwise the node's own unconnected inputs would each run it again.
TEST_F(BlendTreeTest, AnEmptySlotNeverRunsANodeWithTheEmptyName) {
	Ref<AnimationNodeAdd2> add = make<AnimationNodeAdd2>();
	graph->add_node("", add);
	graph->connect_node("output", 0, "");
	tree->advance(0.1f);
	EXPECT_FALSE(tree->get_process_state().graph_valid);
	// Wiring "" into "output" leaves its slot empty: the node is never run.
	EXPECT_EQ(text(tree->get_process_state().failure_reasons),
			"- Nothing connected to input 'output' of node 'output'.\n- Nothing connected to input 'output' of node 'output'.");
}

// ---- Graphs that hold themselves ----

TEST_F(BlendTreeTest, GraphsHoldingThemselvesStopAtTheDepthLimit) {
	ReportCapture reports;
	// B holds A and A holds B: the signals relay once round, the walk and the pass stop.
	Ref<AnimationNodeBlendTree> inner = make<AnimationNodeBlendTree>();
	graph->add_node("inner", inner);
	graph->connect_node("output", 0, "inner");
	inner->add_node("outer", graph);
	inner->connect_node("output", 0, "outer");
	queue->flush();
	tree->advance(0.1f);
	EXPECT_TRUE(reports.has_condition("Condition \"p_depth > AnimationNode::MAX_GRAPH_DEPTH\" is true."));
	EXPECT_FALSE(tree->get_process_state().graph_valid);
	EXPECT_NE(text(tree->get_process_state().failure_reasons).find("Graph nested deeper than 128 nodes at 'parameters/"),
			std::string::npos);

	// One that holds itself directly.
	inner->remove_node("outer");
	Ref<AnimationNodeBlendTree> self = make<AnimationNodeBlendTree>();
	self->add_node("self", self);
	self->connect_node("output", 0, "self");
	tree->set_tree_root(self);
	tree->advance(0.1f);
	EXPECT_FALSE(tree->get_process_state().graph_valid);
	self->remove_node("self");
	tree->set_tree_root(graph);
}

// ---- Graphs from outside: long chains, deep nesting, many paths ----

// Connections for output <- n0 <- n1 <- ... <- n(p_count - 1), listed from the far end
// first when p_far_first, else from "output" outwards.
Array chain_connections(int p_count, bool p_far_first) {
	Array conns;
	auto link = [&conns](const std::string &p_input, const std::string &p_output) {
		conns.push_back(p_input.c_str());
		conns.push_back(0);
		conns.push_back(p_output.c_str());
	};
	if (!p_far_first) {
		link("output", "n0");
	}
	for (int k = 0; k + 1 < p_count; k++) {
		const int i = p_far_first ? p_count - 2 - k : k;
		link("n" + std::to_string(i), "n" + std::to_string(i + 1));
	}
	if (p_far_first) {
		link("output", "n0");
	}
	return conns;
}

TEST_F(BlendTreeTest, LoadedChainsStopAtTheDepthLimitInEitherOrder) {
	const int n = 50000;
	for (const bool far_first : { false, true }) {
		fresh_graph();
		ReportCapture reports;
		for (int i = 0; i < n; i++) {
			graph->set(("nodes/n" + std::to_string(i) + "/node").c_str(), make<AnimationNodeTimeScale>());
		}
		graph->set("node_connections", chain_connections(n, far_first));
		const Array stored = graph->get("node_connections");
		if (far_first) {
			// Each link is made before the chain it joins: all are taken, and the pass
			// refuses the chain where it passes the limit.
			EXPECT_EQ(stored.size(), 3 * n);
			tree->advance(0.1f);
			EXPECT_FALSE(tree->get_process_state().graph_valid);
			EXPECT_NE(text(tree->get_process_state().failure_reasons).find("Graph nested deeper than 128 nodes"),
					std::string::npos);
		} else {
			// From "output" outwards, each link lengthens the chain below it: a link that
			// would pass the limit is refused as a loop would be, and the next one starts
			// a chain of its own.
			EXPECT_TRUE(reports.has_condition("Condition \"_is_fed_by(p_output_node, p_input_node)\" is true."));
			EXPECT_EQ(reports.count(), size_t((n - 1) / (AnimationNode::MAX_GRAPH_DEPTH + 1)));
			EXPECT_EQ(stored.size(), 3 * (n - int(reports.count())));
			tree->advance(0.1f);
			EXPECT_FALSE(tree->get_process_state().graph_valid);
		}
	}
}

TEST_F(BlendTreeTest, AChainBelowTheLimitStillPlays) {
	const int n = 100;
	for (int i = 0; i < n; i++) {
		graph->add_node(("n" + std::to_string(i)).c_str(), make<AnimationNodeTimeScale>());
	}
	add_animation("a", 0);
	graph->set("node_connections", chain_connections(n, false));
	graph->connect_node(("n" + std::to_string(n - 1)).c_str(), 0, "a");
	EXPECT_EQ(pass_db()[0] != "-", true);
	EXPECT_TRUE(tree->get_process_state().graph_valid) << text(tree->get_process_state().failure_reasons);
}

TEST_F(BlendTreeTest, ContainersNestedPastTheLimitStopRelaying) {
	ReportCapture reports;
	// Built from the top down, so every change travels up the whole chain.
	Ref<AnimationNodeBlendTree> at = graph;
	for (int i = 0; i < 50000; i++) {
		Ref<AnimationNodeBlendTree> inner = make<AnimationNodeBlendTree>();
		at->add_node("in", inner);
		at->connect_node("output", 0, "in");
		at = inner;
	}
	EXPECT_TRUE(reports.has_condition("Condition \"relay_depth >= MAX_GRAPH_DEPTH\" is true."));
	queue->flush();
	tree->advance(0.1f);
	EXPECT_FALSE(tree->get_process_state().graph_valid);
	// Taken apart from the bottom, so that no release runs down the chain.
	at.unref();
	std::vector<Ref<AnimationNodeBlendTree>> levels;
	for (Ref<AnimationNodeBlendTree> level = graph; level.is_valid() && level->has_node("in");) {
		levels.push_back(level);
		level = level->get_node("in");
	}
	for (auto it = levels.rbegin(); it != levels.rend(); ++it) {
		(*it)->remove_node("in");
	}
}

TEST_F(BlendTreeTest, APassReachingANodeAlongManyPathsStopsAtItsBudget) {
	// "m" adds two copies of the graph itself: every level doubles the paths, so only the
	// pass budget ends the pass, and the reasons it records stay few.
	graph->add_node("m", make<AnimationNodeAdd2>());
	graph->add_node("g", graph);
	graph->add_node("h", graph);
	graph->connect_node("output", 0, "m");
	graph->connect_node("m", 0, "g");
	graph->connect_node("m", 1, "h");
	tree->set("parameters/m/add_amount", 1.0f);
	tree->advance(0.1f);
	const AnimationNode::ProcessState &state = tree->get_process_state();
	EXPECT_FALSE(state.graph_valid);
	// Without the budget the pass would run 2^128 nodes; the depth limit alone does not end it.
	const std::string reasons = text(state.failure_reasons);
	EXPECT_NE(reasons.find("Graph nested deeper than 128 nodes"), std::string::npos) << reasons.substr(0, 200);
	EXPECT_LE(std::count(reasons.begin(), reasons.end(), '\n') + 1, AnimationNode::MAX_FAILURE_REASONS);
	graph->remove_node("g");
	graph->remove_node("h");
}

} // namespace
