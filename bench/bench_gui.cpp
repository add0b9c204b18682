#include <benchmark/benchmark.h>

#include <unordered_map>
#include <vector>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/message_queue.h"
#include "core/os/memory.h"
#include "core/pool_vector.h"
#include "core/project_settings.h"
#include "core/string_name.h"
#include "scene/gui/control.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/resources/theme.h"

// Two GUI costs against references in the same run (one thread; run with
// --benchmark_repetitions=7 --benchmark_enable_random_interleaving=true and compare the
// CPU-time medians):
// - the layout pass over 1,000 anchored controls, 100 chains 10 deep under a full-window
//   control, after the root viewport is resized (the size alternates); the reference is
//   a plain loop of the same float32 arithmetic over arrays in parent-first order;
//   beside it, a fairer reference: the same loop plus, per control, the engine work the
//   pass must do besides the arithmetic (a notification that emits an unconnected
//   signal, a redraw request queued, and a signal whose one connection calls the next
//   item of the chain by its method name), on plain nodes outside any tree;
// - get_color and get_constant through 3 theme owners, the items held by the farthest,
//   10^6 lookups of each; the reference makes the same probes (per owner, one per class
//   of the chain Control, CanvasItem, Node, Object, two maps deep) in std::unordered_map
//   keyed by the interned names.

namespace {

const int CHAINS = 100;
const int DEPTH = 10;
const int LOOKUPS = 1000000;

struct EngineSetup {
	EngineSetup() {
		StringName::setup();
		CoreNameTable::create();
		PoolAllocationTable::create();
		ClassDB::register_class<Object>();
		ClassDB::register_class<Node>();
		ClassDB::register_class<Control>();
		ClassDB::register_class<Viewport>();
		ClassDB::register_class<Theme>();
		Node::init_node_hrcr();
	}
};

EngineSetup &engine_setup() {
	static EngineSetup setup;
	return setup;
}

// A fixed sequence of anchors and margins, the same for the tree and the reference.
struct Layout {
	float anchor[CHAINS * DEPTH][4];
	float margin[CHAINS * DEPTH][4];
	Layout() {
		uint32_t x = 138;
		auto next = [&x]() {
			x = x * 1103515245u + 12345u;
			return float((x >> 8) % 1000) / 1000.0f;
		};
		for (int i = 0; i < CHAINS * DEPTH; i++) {
			const float l = next() * 0.5f;
			const float t = next() * 0.5f;
			anchor[i][0] = l;
			anchor[i][1] = t;
			anchor[i][2] = l + next() * 0.5f;
			anchor[i][3] = t + next() * 0.5f;
			for (int k = 0; k < 4; k++) {
				margin[i][k] = next() * 8 - 4;
			}
		}
	}
};

const Layout &layout() {
	static Layout l;
	return l;
}

struct GuiTree {
	EngineSetup &setup = engine_setup();
	ProjectSettings *settings = new_object<ProjectSettings>();
	MessageQueue *queue = new_object<MessageQueue>();
	SceneTree *tree = nullptr;
	Control *leaf = nullptr;

	GuiTree() {
		tree = new_object<SceneTree>();
		tree->post_initialize();
		tree->init();
		tree->get_root()->set_size(Size2(1024, 768));
		Control *window = new_object<Control>();
		window->post_initialize();
		window->set_anchors_and_margins_preset(Control::PRESET_WIDE);
		tree->get_root()->add_child(window);
		const Layout &l = layout();
		for (int chain = 0; chain < CHAINS; chain++) {
			Control *parent = window;
			for (int d = 0; d < DEPTH; d++) {
				const int i = chain * DEPTH + d;
				Control *c = new_object<Control>();
				c->post_initialize();
				parent->add_child(c);
				for (int k = 0; k < 4; k++) {
					c->set_anchor(Margin(k), l.anchor[i][k], true, true);
				}
				for (int k = 0; k < 4; k++) {
					c->set_margin(Margin(k), l.margin[i][k]);
				}
				parent = c;
				leaf = c;
			}
		}
		queue->flush();
	}
	~GuiTree() {
		tree->finish();
		free_object(tree);
		queue->flush();
		free_object(queue);
		free_object(settings);
	}
};

void BM_LayoutPassAfterRootResize(benchmark::State &state) {
	GuiTree scene;
	Viewport *root = scene.tree->get_root();
	int flip = 0;
	for (auto _ : state) {
		root->set_size(flip ? Size2(1024, 768) : Size2(800, 600));
		flip ^= 1;
		benchmark::DoNotOptimize(scene.leaf->get_size());
		// The redraws the pass asked for run outside the measured part.
		state.PauseTiming();
		scene.queue->flush();
		state.ResumeTiming();
	}
	state.SetItemsProcessed(state.iterations() * CHAINS * DEPTH);
}

void BM_LayoutPassReferenceLoop(benchmark::State &state) {
	const Layout &l = layout();
	std::vector<float> pos(CHAINS * DEPTH * 2);
	std::vector<float> size(CHAINS * DEPTH * 2);
	std::vector<float> min_size(CHAINS * DEPTH * 2, 0.0f);
	int flip = 0;
	for (auto _ : state) {
		const float root_w = flip ? 1024.0f : 800.0f;
		const float root_h = flip ? 768.0f : 600.0f;
		flip ^= 1;
		for (int chain = 0; chain < CHAINS; chain++) {
			float pw = root_w;
			float ph = root_h;
			for (int d = 0; d < DEPTH; d++) {
				const int i = chain * DEPTH + d;
				const float left = pw * l.anchor[i][0] + l.margin[i][0];
				const float top = ph * l.anchor[i][1] + l.margin[i][1];
				const float right = pw * l.anchor[i][2] + l.margin[i][2];
				const float bottom = ph * l.anchor[i][3] + l.margin[i][3];
				float w = right - left;
				float h = bottom - top;
				if (min_size[i * 2] > w) {
					w = min_size[i * 2];
				}
				if (min_size[i * 2 + 1] > h) {
					h = min_size[i * 2 + 1];
				}
				pos[i * 2] = left;
				pos[i * 2 + 1] = top;
				size[i * 2] = w;
				size[i * 2 + 1] = h;
				pw = w;
				ph = h;
			}
		}
		benchmark::DoNotOptimize(size.data());
		benchmark::ClobberMemory();
	}
	state.SetItemsProcessed(state.iterations() * CHAINS * DEPTH);
}

// A node standing in for a control in the fairer reference: it answers the resize
// notification with an unconnected signal, and its "_parent_rect_changed" is what the
// rectangle signal of the item before it calls.
class LayoutReferenceItem : public Node {
	ZARVO_CLASS(LayoutReferenceItem, Node);

public:
	StringName resized_name;
	int parent_changes = 0;

	void _parent_rect_changed() { parent_changes++; }
	void _redraw() {}

protected:
	static void register_methods() {
		const StringName cls = get_class_static();
		ClassDB::bind_method("_parent_rect_changed", &LayoutReferenceItem::_parent_rect_changed);
		ClassDB::bind_method("_redraw", &LayoutReferenceItem::_redraw);
		ClassDB::add_signal(cls, MethodSignature("resized"));
		ClassDB::add_signal(cls, MethodSignature("item_rect_changed"));
	}
	void _notification(int p_what) {
		if (p_what == Control::NOTIFICATION_RESIZED) {
			emit_signal(resized_name, static_cast<const Variant **>(nullptr), 0);
		}
	}
};

void BM_LayoutPassReferenceLoopWithSignals(benchmark::State &state) {
	engine_setup();
	static bool registered = false;
	if (!registered) {
		ClassDB::register_class<LayoutReferenceItem>();
		registered = true;
	}
	ProjectSettings *settings = new_object<ProjectSettings>();
	MessageQueue *queue = new_object<MessageQueue>();
	const StringName resized = "resized";
	const StringName rect_changed = "item_rect_changed";
	const StringName redraw = "_redraw";
	std::vector<LayoutReferenceItem *> items(CHAINS * DEPTH);
	for (int i = 0; i < CHAINS * DEPTH; i++) {
		items[i] = new_object<LayoutReferenceItem>();
		items[i]->post_initialize();
		items[i]->resized_name = resized;
	}
	for (int chain = 0; chain < CHAINS; chain++) {
		for (int d = 0; d + 1 < DEPTH; d++) {
			const int i = chain * DEPTH + d;
			items[i]->connect(rect_changed, items[i + 1], "_parent_rect_changed");
		}
	}

	const Layout &l = layout();
	std::vector<float> pos(CHAINS * DEPTH * 2);
	std::vector<float> size(CHAINS * DEPTH * 2);
	std::vector<float> min_size(CHAINS * DEPTH * 2, 0.0f);
	int flip = 0;
	for (auto _ : state) {
		const float root_w = flip ? 1024.0f : 800.0f;
		const float root_h = flip ? 768.0f : 600.0f;
		flip ^= 1;
		for (int chain = 0; chain < CHAINS; chain++) {
			float pw = root_w;
			float ph = root_h;
			for (int d = 0; d < DEPTH; d++) {
				const int i = chain * DEPTH + d;
				const float left = pw * l.anchor[i][0] + l.margin[i][0];
				const float top = ph * l.anchor[i][1] + l.margin[i][1];
				const float right = pw * l.anchor[i][2] + l.margin[i][2];
				const float bottom = ph * l.anchor[i][3] + l.margin[i][3];
				float w = right - left;
				float h = bottom - top;
				if (min_size[i * 2] > w) {
					w = min_size[i * 2];
				}
				if (min_size[i * 2 + 1] > h) {
					h = min_size[i * 2 + 1];
				}
				pos[i * 2] = left;
				pos[i * 2 + 1] = top;
				size[i * 2] = w;
				size[i * 2 + 1] = h;
				pw = w;
				ph = h;
				LayoutReferenceItem *item = items[i];
				item->notification(Control::NOTIFICATION_RESIZED);
				queue->push_call(item->get_instance_id(), redraw, nullptr, 0);
				item->emit_signal(rect_changed, static_cast<const Variant **>(nullptr), 0);
			}
		}
		benchmark::DoNotOptimize(size.data());
		benchmark::ClobberMemory();
		state.PauseTiming();
		queue->flush();
		state.ResumeTiming();
	}
	state.SetItemsProcessed(state.iterations() * CHAINS * DEPTH);

	for (LayoutReferenceItem *item : items) {
		free_object(item);
	}
	queue->flush();
	free_object(queue);
	free_object(settings);
}

struct ThemedChain {
	EngineSetup &setup = engine_setup();
	Control *owners[3] = {};
	Control *leaf = nullptr;
	StringName color_name = "font_color";
	StringName constant_name = "separation";

	ThemedChain() {
		Control *parent = nullptr;
		for (int i = 0; i < 3; i++) {
			Control *c = new_object<Control>();
			c->post_initialize();
			Ref<Theme> theme;
			theme.create_new();
			// Other items under the same classes, so the maps are not trivially empty.
			theme->set_color("other", "Control", Color(0, 0, 1));
			theme->set_constant("other", "Node", 2);
			if (i == 0) {
				theme->set_color(color_name, "Control", Color(1, 0, 0));
				theme->set_constant(constant_name, "Control", 4);
			}
			c->set_theme(theme);
			if (parent) {
				parent->add_child(c);
			}
			owners[i] = c;
			parent = c;
		}
		leaf = new_object<Control>();
		leaf->post_initialize();
		parent->add_child(leaf);
	}
	~ThemedChain() { free_object(owners[0]); }
};

void BM_ThemeLookupThroughThreeOwners(benchmark::State &state) {
	ThemedChain chain;
	for (auto _ : state) {
		int total = 0;
		float red = 0;
		for (int i = 0; i < LOOKUPS; i++) {
			red += chain.leaf->get_color(chain.color_name).r;
			total += chain.leaf->get_constant(chain.constant_name);
		}
		benchmark::DoNotOptimize(total);
		benchmark::DoNotOptimize(red);
	}
	state.SetItemsProcessed(state.iterations() * LOOKUPS * 2);
}

// The same probes: per owner, the four classes of the chain, each a lookup of the type
// and then of the item, found at the third owner under the first class.
struct PointerHash {
	size_t operator()(const void *p_key) const { return std::hash<const void *>()(p_key); }
};
template <class V>
using Inner = std::unordered_map<const void *, V, PointerHash>;
template <class V>
using Outer = std::unordered_map<const void *, Inner<V>, PointerHash>;

void BM_ThemeLookupReferenceMaps(benchmark::State &state) {
	engine_setup();
	const StringName chain[4] = { "Control", "CanvasItem", "Node", "Object" };
	const StringName color_name = "font_color";
	const StringName constant_name = "separation";
	const StringName other = "other";
	auto key = [](const StringName &p_name) { return static_cast<const void *>(p_name.data_unique_pointer()); };
	Outer<Color> colors[3];
	Outer<int> constants[3];
	for (int i = 0; i < 3; i++) {
		colors[i][key(chain[0])][key(other)] = Color(0, 0, 1);
		constants[i][key(chain[2])][key(other)] = 2;
	}
	colors[2][key(chain[0])][key(color_name)] = Color(1, 0, 0);
	constants[2][key(chain[0])][key(constant_name)] = 4;
	auto probe = [&](auto &p_maps, const void *p_item, auto &r_value) {
		for (int owner = 0; owner < 3; owner++) {
			for (int k = 0; k < 4; k++) {
				auto outer = p_maps[owner].find(key(chain[k]));
				if (outer == p_maps[owner].end()) {
					continue;
				}
				auto inner = outer->second.find(p_item);
				if (inner != outer->second.end()) {
					r_value = inner->second;
					return;
				}
			}
		}
	};
	for (auto _ : state) {
		int total = 0;
		float red = 0;
		for (int i = 0; i < LOOKUPS; i++) {
			Color c(0, 0, 0, 1);
			probe(colors, key(color_name), c);
			red += c.r;
			int v = 0;
			probe(constants, key(constant_name), v);
			total += v;
		}
		benchmark::DoNotOptimize(total);
		benchmark::DoNotOptimize(red);
	}
	state.SetItemsProcessed(state.iterations() * LOOKUPS * 2);
}

} // namespace

BENCHMARK(BM_LayoutPassAfterRootResize)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LayoutPassReferenceLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LayoutPassReferenceLoopWithSignals)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ThemeLookupThroughThreeOwners)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThemeLookupReferenceMaps)->Unit(benchmark::kMillisecond);
