#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/class_db.h"
#include "core/message_queue.h"
#include "core/node_path.h"
#include "core/os/memory.h"
#include "core/project_settings.h"
#include "core/register_core_types.h"
#include "scene/main/node.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "drivers/png/image_loader_png.h"
#include "scene/register_scene_types.h"
#include "modules/zvscript/zvscript.h"

// The scene tree against plain C++ doing the same per-node work in the same run:
// - frames (one physics step and one idle frame) over N processing nodes, against a
//   std::vector of objects that receive the same two notifications by a virtual call;
// - adding a subtree of 1000 nodes to the tree and removing it, against building and
//   destroying as many plain objects linked the same way;
// - get_node on a path of depth 8, against a chain of std::map lookups.
// Tree shapes run as arguments: 0 flat (every node a child of one parent), 1 deep-ish
// (every node has up to three children, so 10000 nodes reach ten levels below the top).
//
// Every benchmark frees what it made and checks the engine's live block count against its
// start: a leak shows as an error in the output.

namespace {

class BenchNode : public Node {
	ZARVO_CLASS(BenchNode, Node);

protected:
	void _notification(int p_what) {
		if (p_what == NOTIFICATION_PROCESS || p_what == NOTIFICATION_PHYSICS_PROCESS) {
			ticks++;
		}
	}

public:
	int64_t ticks = 0;
};

// The C++ form of the scripted node below: both notifications add the step to a member.
class AccumulatingNode : public Node {
	ZARVO_CLASS(AccumulatingNode, Node);

protected:
	void _notification(int p_what) {
		if (p_what == NOTIFICATION_PROCESS) {
			total += get_process_delta_time();
		} else if (p_what == NOTIFICATION_PHYSICS_PROCESS) {
			total += get_physics_process_delta_time();
		}
	}

public:
	double total = 0.0;
};

const char *const ACCUMULATING_SCRIPT = "extends Node\n"
										"var total = 0.0\n"
										"func _process(delta):\n"
										"\ttotal += delta\n"
										"func _physics_process(delta):\n"
										"\ttotal += delta\n";

// The same node as plain C++: a virtual notification and a list of children.
class PlainNode {
public:
	enum {
		ENTER = 10,
		EXIT = 11,
		PHYSICS_PROCESS = 16,
		PROCESS = 17,
	};

	std::string name;
	PlainNode *parent = nullptr;
	std::vector<PlainNode *> children;
	std::map<std::string, PlainNode *> by_name;
	bool inside = false;
	int64_t ticks = 0;

	virtual void notification(int p_what) {
		switch (p_what) {
			case ENTER:
				inside = true;
				break;
			case EXIT:
				inside = false;
				break;
			case PHYSICS_PROCESS:
			case PROCESS:
				ticks++;
				break;
			default:
				break;
		}
	}

	void add_child(PlainNode *p_child) {
		p_child->parent = this;
		children.push_back(p_child);
	}

	void propagate(int p_what) {
		notification(p_what);
		for (PlainNode *child : children) {
			child->propagate(p_what);
		}
	}

	virtual ~PlainNode() {
		for (PlainNode *child : children) {
			delete child;
		}
	}
};

// ---- The engine the benchmarks run in ----

ProjectSettings *settings = nullptr;
MessageQueue *message_queue = nullptr;

void engine_down() {
	if (!settings) {
		return;
	}
	free_object(message_queue);
	message_queue = nullptr;
	unregister_zvscript_types();
	free_object(settings);
	settings = nullptr;
	unregister_scene_types();
	unregister_core_types();
}

void engine_up() {
	if (settings) {
		return;
	}
	register_core_types();
	register_png_memory_loader();
	register_scene_types();
	ClassDB::register_class<BenchNode>();
	ClassDB::register_class<AccumulatingNode>();
	settings = new_object<ProjectSettings>();
	register_zvscript_types();
	ZVScriptLanguage::get_singleton()->init();
	message_queue = new_object<MessageQueue>();
	// The first tree and the first frame fill caches the engine keeps for the whole run;
	// filled here, they do not count against the first benchmark.
	SceneTree *tree = new_object<SceneTree>();
	tree->post_initialize();
	tree->init();
	Node *node = new_object<BenchNode>();
	node->post_initialize();
	node->set_process(true);
	node->set_physics_process(true);
	tree->get_root()->add_child(node);
	tree->iteration(0.01f);
	tree->idle(0.01f);
	tree->finish();
	free_object(tree);
	ClassDB::cleanup_defaults();
}

// Taking the engine down must come before any static it uses is destroyed. Registered
// again after every benchmark, the last registration (the first to run at exit) comes
// after every static the benchmarks built.
void schedule_engine_down() {
	atexit(engine_down);
}

// Counts the engine's blocks over one benchmark.
class LeakCheck {
	benchmark::State &state;
	uint64_t live;
	int orphans;

public:
	explicit LeakCheck(benchmark::State &p_state) :
			state(p_state), live(Memory::get_live_blocks()), orphans(Node::orphan_node_count) {}
	~LeakCheck() {
		// Class defaults probed while running are a registry cache, not a leak.
		ClassDB::cleanup_defaults();
		if (Memory::get_live_blocks() != live || Node::orphan_node_count != orphans) {
			state.SkipWithError("engine blocks leaked");
		}
		schedule_engine_down();
	}
};

SceneTree *new_tree() {
	SceneTree *tree = new_object<SceneTree>();
	tree->post_initialize();
	tree->init();
	return tree;
}

void free_tree(SceneTree *p_tree) {
	p_tree->finish();
	free_object(p_tree);
}

BenchNode *new_node(const String &p_name, bool p_process) {
	BenchNode *node = new_object<BenchNode>();
	node->post_initialize();
	node->set_name(p_name);
	if (p_process) {
		node->set_process(true);
		node->set_physics_process(true);
	}
	return node;
}

// Breadth first: node i's parent is node (i - 1) / 3 in the deep shape, the top in the flat one.
int parent_index(int p_index, int p_shape) {
	return p_shape == 0 ? -1 : (p_index - 1) / 3;
}

// p_count nodes under p_top, in the given shape.
void build_nodes(Node *p_top, int p_count, int p_shape, bool p_process) {
	std::vector<Node *> made;
	made.reserve(size_t(p_count));
	for (int i = 0; i < p_count; i++) {
		Node *node = new_node("N" + String::from_int64(i), p_process);
		const int parent = i == 0 ? -1 : parent_index(i, p_shape);
		(parent < 0 ? p_top : made[size_t(parent)])->add_child(node);
		made.push_back(node);
	}
}

void build_plain(PlainNode *p_top, int p_count, int p_shape, std::vector<PlainNode *> *r_made) {
	std::vector<PlainNode *> made;
	made.reserve(size_t(p_count));
	for (int i = 0; i < p_count; i++) {
		PlainNode *node = new PlainNode;
		node->name = "N" + std::to_string(i);
		const int parent = i == 0 ? -1 : parent_index(i, p_shape);
		(parent < 0 ? p_top : made[size_t(parent)])->add_child(node);
		made.push_back(node);
	}
	if (r_made) {
		*r_made = made;
	}
}

} // namespace

// ---- Frames ----

static void BM_SceneTreeFrame(benchmark::State &state) {
	engine_up();
	LeakCheck check(state);
	const int count = int(state.range(0));
	SceneTree *tree = new_tree();
	build_nodes(tree->get_root(), count, int(state.range(1)), true);
	// The first frame sorts the processing groups; the rest is the steady state.
	tree->iteration(0.01f);
	tree->idle(0.01f);
	for (auto _ : state) {
		tree->iteration(0.01f);
		tree->idle(0.01f);
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * count);
	free_tree(tree);
}
BENCHMARK(BM_SceneTreeFrame)->Args({ 1000, 0 })->Args({ 1000, 1 })->Args({ 10000, 0 })->Args({ 10000, 1 });

// A frame of 1000 nodes whose scripts add the step to a member in _process and
// _physics_process (argument 1), against the same frame of C++ nodes doing it in their
// notification (argument 0).
static void BM_SceneTreeScriptedFrame(benchmark::State &state) {
	engine_up();
	LeakCheck check(state);
	const bool scripted = state.range(0) != 0;
	SceneTree *tree = new_tree();
	{
		Ref<ZVScript> script;
		script.create_new();
		script->set_source_code(String(ACCUMULATING_SCRIPT));
		if (script->reload() != OK) {
			state.SkipWithError("the script does not compile");
		}
		for (int i = 0; i < 1000; i++) {
			Node *node = nullptr;
			if (scripted) {
				node = new_object<Node>();
				node->post_initialize();
				node->set_script(RefPtr::share(script.ptr()));
			} else {
				node = new_object<AccumulatingNode>();
				node->post_initialize();
				node->set_process(true);
				node->set_physics_process(true);
			}
			tree->get_root()->add_child(node);
		}
	}
	tree->iteration(0.01f);
	tree->idle(0.01f);
	for (auto _ : state) {
		tree->iteration(0.01f);
		tree->idle(0.01f);
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * 1000);
	free_tree(tree);
}
BENCHMARK(BM_SceneTreeScriptedFrame)->Arg(0)->Arg(1);

static void BM_PlainVectorFrame(benchmark::State &state) {
	const int count = int(state.range(0));
	std::vector<std::unique_ptr<PlainNode>> nodes;
	for (int i = 0; i < count; i++) {
		nodes.emplace_back(new PlainNode);
	}
	for (auto _ : state) {
		for (const std::unique_ptr<PlainNode> &node : nodes) {
			PlainNode *n = node.get();
			// Opaque to the optimiser, so the call stays virtual.
			benchmark::DoNotOptimize(n);
			n->notification(PlainNode::PHYSICS_PROCESS);
		}
		for (const std::unique_ptr<PlainNode> &node : nodes) {
			PlainNode *n = node.get();
			benchmark::DoNotOptimize(n);
			n->notification(PlainNode::PROCESS);
		}
	}
	benchmark::DoNotOptimize(nodes.front()->ticks);
	state.SetItemsProcessed(int64_t(state.iterations()) * count);
}
BENCHMARK(BM_PlainVectorFrame)->Arg(1000)->Arg(10000);

// ---- Adding and removing a subtree ----

// A subtree of 1000 nodes made, added under the root, removed and freed; argument 1 makes
// the nodes process, which adds the group bookkeeping.
static void BM_SceneTreeSubtreeLife(benchmark::State &state) {
	engine_up();
	LeakCheck check(state);
	SceneTree *tree = new_tree();
	const bool process = state.range(0) != 0;
	for (auto _ : state) {
		BenchNode *top = new_node("Sub", process);
		build_nodes(top, 999, 1, process);
		tree->get_root()->add_child(top);
		tree->get_root()->remove_child(top);
		free_object(top);
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * 1000);
	free_tree(tree);
}
BENCHMARK(BM_SceneTreeSubtreeLife)->Arg(0)->Arg(1);

// The same subtree made once, then only added and removed.
static void BM_SceneTreeSubtreeAddRemove(benchmark::State &state) {
	engine_up();
	LeakCheck check(state);
	SceneTree *tree = new_tree();
	const bool process = state.range(0) != 0;
	BenchNode *top = new_node("Sub", process);
	build_nodes(top, 999, 1, process);
	for (auto _ : state) {
		tree->get_root()->add_child(top);
		tree->get_root()->remove_child(top);
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * 1000);
	free_object(top);
	free_tree(tree);
}
BENCHMARK(BM_SceneTreeSubtreeAddRemove)->Arg(0)->Arg(1);

static void BM_PlainSubtreeLife(benchmark::State &state) {
	PlainNode root;
	for (auto _ : state) {
		PlainNode *top = new PlainNode;
		top->name = "Sub";
		build_plain(top, 999, 1, nullptr);
		root.add_child(top);
		top->propagate(PlainNode::ENTER);
		top->propagate(PlainNode::EXIT);
		root.children.pop_back();
		delete top;
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * 1000);
}
BENCHMARK(BM_PlainSubtreeLife);

static void BM_PlainSubtreeAddRemove(benchmark::State &state) {
	PlainNode root;
	PlainNode *top = new PlainNode;
	build_plain(top, 999, 1, nullptr);
	for (auto _ : state) {
		root.add_child(top);
		top->propagate(PlainNode::ENTER);
		top->propagate(PlainNode::EXIT);
		root.children.pop_back();
		benchmark::DoNotOptimize(top->inside);
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * 1000);
	delete top;
}
BENCHMARK(BM_PlainSubtreeAddRemove);

// ---- Paths ----

namespace {

// Eight levels under the root, eight siblings on each; the path follows the last sibling
// of every level, the longest name search.
const int path_depth = 8;
const int path_siblings = 8;

std::string level_name(int p_level, int p_sibling) {
	return "L" + std::to_string(p_level) + "_" + std::to_string(p_sibling);
}

std::string path_text() {
	std::string text;
	for (int level = 0; level < path_depth; level++) {
		text += (level ? "/" : "") + level_name(level, path_siblings - 1);
	}
	return text;
}

void build_path_levels(Node *p_top) {
	Node *parent = p_top;
	for (int level = 0; level < path_depth; level++) {
		Node *next = nullptr;
		for (int s = 0; s < path_siblings; s++) {
			Node *node = new_node(String::utf8(level_name(level, s).c_str()), false);
			parent->add_child(node);
			next = node;
		}
		parent = next;
	}
}

void build_plain_levels(PlainNode *p_top) {
	PlainNode *parent = p_top;
	for (int level = 0; level < path_depth; level++) {
		PlainNode *next = nullptr;
		for (int s = 0; s < path_siblings; s++) {
			PlainNode *node = new PlainNode;
			node->name = level_name(level, s);
			parent->add_child(node);
			parent->by_name[node->name] = node;
			next = node;
		}
		parent = next;
	}
}

} // namespace

// The path parsed once, as a script's constant path is.
static void BM_SceneTreeGetNode(benchmark::State &state) {
	engine_up();
	LeakCheck check(state);
	SceneTree *tree = new_tree();
	build_path_levels(tree->get_root());
	{
		const NodePath path(String::utf8(path_text().c_str()));
		Node *root = tree->get_root();
		if (!root->get_node_or_null(path)) {
			state.SkipWithError("path not found");
		}
		for (auto _ : state) {
			benchmark::DoNotOptimize(root->get_node_or_null(path));
		}
	}
	free_tree(tree);
}
BENCHMARK(BM_SceneTreeGetNode);

// The path parsed from its text on every call.
static void BM_SceneTreeGetNodeFromText(benchmark::State &state) {
	engine_up();
	LeakCheck check(state);
	SceneTree *tree = new_tree();
	build_path_levels(tree->get_root());
	{
		const String text = String::utf8(path_text().c_str());
		Node *root = tree->get_root();
		for (auto _ : state) {
			benchmark::DoNotOptimize(root->get_node_or_null(NodePath(text)));
		}
	}
	free_tree(tree);
}
BENCHMARK(BM_SceneTreeGetNodeFromText);

static void BM_StdMapChain(benchmark::State &state) {
	PlainNode root;
	build_plain_levels(&root);
	std::vector<std::string> names;
	for (int level = 0; level < path_depth; level++) {
		names.push_back(level_name(level, path_siblings - 1));
	}
	for (auto _ : state) {
		PlainNode *current = &root;
		for (const std::string &name : names) {
			auto it = current->by_name.find(name);
			current = it == current->by_name.end() ? nullptr : it->second;
			if (!current) {
				break;
			}
		}
		benchmark::DoNotOptimize(current);
	}
}
BENCHMARK(BM_StdMapChain);

// The same with the names split from the text on every call.
static void BM_StdMapChainFromText(benchmark::State &state) {
	PlainNode root;
	build_plain_levels(&root);
	const std::string text = path_text();
	for (auto _ : state) {
		PlainNode *current = &root;
		size_t from = 0;
		while (current && from <= text.size()) {
			size_t slash = text.find('/', from);
			if (slash == std::string::npos) {
				slash = text.size();
			}
			auto it = current->by_name.find(text.substr(from, slash - from));
			current = it == current->by_name.end() ? nullptr : it->second;
			from = slash + 1;
		}
		benchmark::DoNotOptimize(current);
	}
}
BENCHMARK(BM_StdMapChainFromText);
