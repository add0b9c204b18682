#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "core/class_db.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/message_queue.h"
#include "core/os/memory.h"
#include "core/project_settings.h"
#include "core/register_core_types.h"
#include "core/resource.h"
#include "scene/main/node.h"
#include "drivers/png/image_loader_png.h"
#include "scene/register_scene_types.h"
#include "scene/resources/packed_scene.h"

// A scene of about 1000 nodes (stored properties of four kinds, groups, connections and
// embedded sub-resources) saved, loaded and instanced in the text form ("tscn") against
// the binary form ("scn") of the same packed scene, in the same run. The binary form is
// the reference: the ratios text / binary are what matters.
//
// Every benchmark frees what it made and checks the engine's live block count against
// its start: a leak shows as an error in the output.

namespace {

class BenchSceneItem : public Resource {
	ZARVO_CLASS(BenchSceneItem, Resource);

public:
	int amount = 0;
	void set_amount(int p_amount) { amount = p_amount; }
	int get_amount() const { return amount; }

protected:
	static void register_methods() {
		ClassDB::bind_method("set_amount", &BenchSceneItem::set_amount);
		ClassDB::bind_method("get_amount", &BenchSceneItem::get_amount);
		ClassDB::add_property(get_class_static(), PropertyInfo(Variant::INT, "amount"), "set_amount", "get_amount");
	}
};

class BenchSceneNode : public Node {
	ZARVO_CLASS(BenchSceneNode, Node);

public:
	int count = 0;
	float speed = 0.0f;
	String label;
	Ref<Resource> item;
	void set_count(int p_count) { count = p_count; }
	int get_count() const { return count; }
	void set_speed(float p_speed) { speed = p_speed; }
	float get_speed() const { return speed; }
	void set_label(const String &p_label) { label = p_label; }
	String get_label() const { return label; }
	void set_item(const Ref<Resource> &p_item) { item = p_item; }
	Ref<Resource> get_item() const { return item; }
	void on_hit() {}

protected:
	static void register_methods() {
		const StringName cls = get_class_static();
		ClassDB::bind_method("set_count", &BenchSceneNode::set_count);
		ClassDB::bind_method("get_count", &BenchSceneNode::get_count);
		ClassDB::bind_method("set_speed", &BenchSceneNode::set_speed);
		ClassDB::bind_method("get_speed", &BenchSceneNode::get_speed);
		ClassDB::bind_method("set_label", &BenchSceneNode::set_label);
		ClassDB::bind_method("get_label", &BenchSceneNode::get_label);
		ClassDB::bind_method("set_item", &BenchSceneNode::set_item);
		ClassDB::bind_method("get_item", &BenchSceneNode::get_item);
		ClassDB::bind_method("on_hit", &BenchSceneNode::on_hit);
		ClassDB::add_signal(cls, MethodSignature("hit"));
		ClassDB::add_property(cls, PropertyInfo(Variant::INT, "count"), "set_count", "get_count");
		ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "speed"), "set_speed", "get_speed");
		ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "label"), "set_label", "get_label");
		ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "item", PROPERTY_HINT_RESOURCE_TYPE, "Resource"),
				"set_item", "get_item");
	}
};

// ---- The engine the benchmarks run in ----

ProjectSettings *settings = nullptr;
MessageQueue *message_queue = nullptr;
std::string temp_dir;

void remove_temp_dir() {
	if (!temp_dir.empty()) {
		for (const char *name : { "/scene.tscn", "/scene.scn" }) {
			::remove((temp_dir + name).c_str());
		}
		::rmdir(temp_dir.c_str());
		temp_dir.clear();
	}
}

Ref<PackedScene> &packed() {
	static Ref<PackedScene> scene;
	return scene;
}

void engine_down() {
	if (!settings) {
		return;
	}
	packed().unref();
	free_object(message_queue);
	message_queue = nullptr;
	free_object(settings);
	settings = nullptr;
	unregister_scene_types();
	unregister_core_types();
}


// Ten branches of a hundred nodes under one root.
Node *build_tree() {
	BenchSceneNode *root = new_object<BenchSceneNode>();
	root->post_initialize();
	root->set_name("Root");
	for (int b = 0; b < 10; b++) {
		BenchSceneNode *branch = new_object<BenchSceneNode>();
		branch->post_initialize();
		branch->set_name(String("Branch") + String::from_int64(b));
		root->add_child(branch);
		branch->set_owner(root);
		for (int i = 0; i < 100; i++) {
			BenchSceneNode *n = new_object<BenchSceneNode>();
			n->post_initialize();
			n->set_name(String("Node") + String::from_int64(i));
			n->count = b * 100 + i;
			n->speed = float(i) * 0.5f;
			n->label = String("label ") + String::from_int64(i % 17);
			if (i % 20 == 0) {
				Ref<BenchSceneItem> item;
				item.create_new();
				item->amount = i;
				n->item = item;
			}
			if (i % 10 == 0) {
				n->add_to_group("tens", true);
			}
			branch->add_child(n);
			n->set_owner(root);
			if (i % 5 == 0) {
				n->connect("hit", root, "on_hit", Vector<Variant>(), Object::CONNECT_PERSIST);
			}
		}
	}
	return root;
}

void engine_up() {
	if (settings) {
		return;
	}
	register_core_types();
	register_png_memory_loader();
	register_scene_types();
	ClassDB::register_class<BenchSceneItem>();
	ClassDB::register_class<BenchSceneNode>();
	settings = new_object<ProjectSettings>();
	message_queue = new_object<MessageQueue>();
	char templ[] = "/tmp/zarvo-bench-XXXXXX";
	const char *made = mkdtemp(templ);
	temp_dir = made ? made : "";
	settings->set_resource_path(String::utf8(temp_dir.c_str()));
	atexit(remove_temp_dir);

	// The scene, both files, and one load and instance of each fill the caches the engine
	// keeps for the whole run; filled here, they do not count against the first benchmark.
	Node *tree = build_tree();
	packed().create_new();
	packed()->pack(tree);
	free_object(tree);
	for (const char *path : { "res://scene.tscn", "res://scene.scn" }) {
		ResourceSaver::save(path, packed());
		const Ref<PackedScene> loaded = ResourceLoader::load(path, "", true);
		if (loaded.is_valid()) {
			Node *n = loaded->instance();
			if (n) {
				free_object(n);
			}
		}
	}
	ClassDB::cleanup_defaults();
}

void schedule_engine_down() {
	atexit(engine_down);
}

class LeakCheck {
	benchmark::State &state;
	uint64_t live;

public:
	explicit LeakCheck(benchmark::State &p_state) :
			state(p_state), live(Memory::get_live_blocks()) {}
	~LeakCheck() {
		// Class defaults sampled while saving are a registry cache, not a leak.
		ClassDB::cleanup_defaults();
		if (Memory::get_live_blocks() != live) {
			state.SkipWithError("engine blocks leaked");
		}
		schedule_engine_down();
	}
};

const char *path_for(int p_text) {
	return p_text ? "res://scene.tscn" : "res://scene.scn";
}

// ---- Benchmarks (argument 1: text, 0: binary) ----

void BM_Save(benchmark::State &state) {
	engine_up();
	LeakCheck check(state);
	for (auto _ : state) {
		if (ResourceSaver::save(path_for(int(state.range(0))), packed()) != OK) {
			state.SkipWithError("save failed");
			break;
		}
	}
}
BENCHMARK(BM_Save)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Load(benchmark::State &state) {
	engine_up();
	LeakCheck check(state);
	for (auto _ : state) {
		const Ref<PackedScene> loaded = ResourceLoader::load(path_for(int(state.range(0))), "", true);
		if (loaded.is_null()) {
			state.SkipWithError("load failed");
			break;
		}
		benchmark::DoNotOptimize(loaded.ptr());
	}
}
BENCHMARK(BM_Load)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Instance(benchmark::State &state) {
	engine_up();
	LeakCheck check(state);
	const Ref<PackedScene> loaded = ResourceLoader::load(path_for(int(state.range(0))), "", true);
	if (loaded.is_null()) {
		state.SkipWithError("load failed");
		return;
	}
	for (auto _ : state) {
		Node *n = loaded->instance();
		if (!n) {
			state.SkipWithError("instance failed");
			break;
		}
		free_object(n);
	}
}
BENCHMARK(BM_Instance)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
