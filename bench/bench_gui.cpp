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
#include "scene/gui/box_container.h"
#include "scene/gui/container_types.h"
#include "scene/gui/control.h"
#include "scene/gui/grid_container.h"
#include "scene/gui/margin_container.h"
#include "scene/gui/split_container.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/resources/theme.h"
#include "scene/scene_string_names.h"

// Three GUI costs against references in the same run (one thread; run with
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
//   keyed by the interned names;
// - a tree of 1,000 controls in containers (10 sections, each a split between a margin
//   container holding a 4-column grid of 16 cells and a column of 8 rows of 9 boxed
//   controls) settling in one flush after the root viewport is resized; the reference
//   is a plain loop of the same box, grid, margin and split arithmetic over arrays.

namespace {

const int CHAINS = 100;
const int DEPTH = 10;
const int LOOKUPS = 1000000;

struct EngineSetup {
	EngineSetup() {
		StringName::setup();
		CoreNameTable::create();
		SceneStringNames::create();
		PoolAllocationTable::create();
		ClassDB::register_class<Object>();
		ClassDB::register_class<Node>();
		ClassDB::register_class<Control>();
		ClassDB::register_class<Viewport>();
		ClassDB::register_class<Theme>();
		register_container_types();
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

// ---- Containers ----

const int SECTIONS = 10;
const int CELLS = 16;
const int GRID_COLUMNS = 4;
const int ROWS = 8;
const int ROW_ITEMS = 9;
const int GAP = 2;
const int INSET = 4;
const int SPLIT_GAP = 4;

// Minimum sizes and flags of the leaves, the same for the tree and the reference.
struct LeafPlan {
	Size2 cell_minimum[CELLS];
	bool cell_expands[CELLS];
	Size2 item_minimum[ROW_ITEMS];
	bool item_expands[ROW_ITEMS];
	float item_ratio[ROW_ITEMS];
	LeafPlan() {
		for (int i = 0; i < CELLS; i++) {
			cell_minimum[i] = Size2(float(6 + (i * 7) % 9), float(4 + (i * 5) % 7));
			cell_expands[i] = (i % 3) == 0;
		}
		for (int i = 0; i < ROW_ITEMS; i++) {
			item_minimum[i] = Size2(float(3 + (i * 5) % 8), float(4 + i % 3));
			item_expands[i] = (i % 2) == 0;
			item_ratio[i] = 1.0f + float(i % 4) * 0.5f;
		}
	}
};

const LeafPlan &leaf_plan() {
	static LeafPlan plan;
	return plan;
}

// A leaf control with a fixed minimum size.
class BenchLeaf : public Control {
	ZARVO_CLASS(BenchLeaf, Control);

public:
	Size2 minimum;
	Size2 get_minimum_size() const override { return minimum; }
};

template <class T>
T *bench_node(Node *p_parent) {
	T *n = new_object<T>();
	n->post_initialize();
	p_parent->add_child(n);
	return n;
}

struct ContainerTree {
	EngineSetup &setup = engine_setup();
	ProjectSettings *settings = new_object<ProjectSettings>();
	MessageQueue *queue = new_object<MessageQueue>();
	SceneTree *tree = nullptr;
	Control *probe = nullptr;
	int controls = 0;

	ContainerTree() {
		BenchLeaf::register_class_entry();
		const LeafPlan &plan = leaf_plan();
		tree = new_object<SceneTree>();
		tree->post_initialize();
		tree->init();
		tree->get_root()->set_size(Size2(1024, 768));
		VBoxContainer *window = bench_node<VBoxContainer>(tree->get_root());
		window->add_constant_override("separation", 0);
		window->set_anchors_and_margins_preset(Control::PRESET_WIDE);
		for (int s = 0; s < SECTIONS; s++) {
			HSplitContainer *split = bench_node<HSplitContainer>(window);
			split->set_v_size_flags(Control::SIZE_EXPAND_FILL);
			split->add_constant_override("separation", SPLIT_GAP);
			MarginContainer *margin = bench_node<MarginContainer>(split);
			margin->set_h_size_flags(Control::SIZE_EXPAND_FILL);
			for (const char *side : { "margin_left", "margin_top", "margin_right", "margin_bottom" }) {
				margin->add_constant_override(side, INSET);
			}
			GridContainer *grid = bench_node<GridContainer>(margin);
			grid->set_columns(GRID_COLUMNS);
			grid->add_constant_override("hseparation", GAP);
			grid->add_constant_override("vseparation", GAP);
			for (int i = 0; i < CELLS; i++) {
				BenchLeaf *cell = bench_node<BenchLeaf>(grid);
				cell->minimum = plan.cell_minimum[i];
				cell->set_h_size_flags(plan.cell_expands[i] ? Control::SIZE_EXPAND_FILL : Control::SIZE_FILL);
				cell->minimum_size_changed();
			}
			VBoxContainer *column = bench_node<VBoxContainer>(split);
			column->set_h_size_flags(Control::SIZE_EXPAND_FILL);
			column->add_constant_override("separation", GAP);
			for (int r = 0; r < ROWS; r++) {
				HBoxContainer *row = bench_node<HBoxContainer>(column);
				row->add_constant_override("separation", GAP);
				for (int i = 0; i < ROW_ITEMS; i++) {
					BenchLeaf *item = bench_node<BenchLeaf>(row);
					item->minimum = plan.item_minimum[i];
					item->set_h_size_flags(plan.item_expands[i] ? Control::SIZE_EXPAND_FILL : Control::SIZE_FILL);
					item->set_stretch_ratio(plan.item_ratio[i]);
					item->minimum_size_changed();
					probe = item;
				}
			}
			controls += 3 + CELLS + 1 + ROWS * (1 + ROW_ITEMS);
		}
		queue->flush();
		queue->flush();
	}
	~ContainerTree() {
		tree->finish();
		free_object(tree);
		queue->flush();
		free_object(queue);
		free_object(settings);
	}
};

void BM_ContainerTreeSettlesAfterRootResize(benchmark::State &state) {
	ContainerTree scene;
	Viewport *root = scene.tree->get_root();
	int flip = 0;
	for (auto _ : state) {
		root->set_size(flip ? Size2(1024, 768) : Size2(800, 600));
		flip ^= 1;
		scene.queue->flush();
		benchmark::DoNotOptimize(scene.probe->get_size());
	}
	state.SetItemsProcessed(state.iterations() * scene.controls);
}

// What a child placed at p_at with a slot of p_slot keeps: at least its minimum, read
// back as the difference of its two edges.
inline float fitted(float p_at, float p_slot, float p_minimum) {
	const float size = (p_at + (p_slot > p_minimum ? p_slot : p_minimum)) - p_at;
	return p_minimum > size ? p_minimum : size;
}

// One box's sharing over arrays: slots along the axis into r_from and r_length.
void reference_box(int p_count, const int *p_minimum, const bool *p_expands, const float *p_ratio, int p_length, int p_sep,
		int *r_from, int *r_length) {
	bool expanding[16];
	int assigned[16];
	int64_t total = 0;
	int64_t pool = 0;
	float ratio_sum = 0;
	for (int i = 0; i < p_count; i++) {
		expanding[i] = p_expands[i];
		assigned[i] = p_minimum[i];
		total += p_minimum[i];
		if (p_expands[i]) {
			pool += p_minimum[i];
			ratio_sum += p_ratio[i];
		}
	}
	int64_t free_space = int64_t(p_length) - int64_t(p_count - 1) * p_sep - total;
	free_space = free_space < 0 ? 0 : free_space;
	pool += free_space;
	while (ratio_sum > 0) {
		float carry = 0;
		bool left = false;
		for (int i = 0; i < p_count; i++) {
			if (!expanding[i]) {
				continue;
			}
			const float share = float(pool) * p_ratio[i] / ratio_sum;
			const int whole = int(share);
			carry += share - float(whole);
			if (share < float(p_minimum[i])) {
				expanding[i] = false;
				ratio_sum -= p_ratio[i];
				pool -= p_minimum[i];
				assigned[i] = p_minimum[i];
				left = true;
				break;
			}
			if (carry >= 1) {
				assigned[i] = whole + 1;
				carry -= 1;
			} else {
				assigned[i] = whole;
			}
		}
		if (!left) {
			break;
		}
	}
	int64_t ofs = 0;
	for (int i = 0; i < p_count; i++) {
		const int64_t from = i == 0 ? ofs : ofs + p_sep;
		const int64_t to = (expanding[i] && i == p_count - 1) ? p_length : from + assigned[i];
		r_from[i] = int(from);
		r_length[i] = int(to - from);
		ofs = to;
	}
}

// One grid's column (or row) sharing over arrays.
float reference_share(int p_lines, const int *p_minimum, bool *r_expanded, float p_remaining) {
	for (;;) {
		int count = 0;
		int widest = -1;
		for (int c = 0; c < p_lines; c++) {
			if (r_expanded[c]) {
				count++;
				if (widest < 0 || p_minimum[c] > p_minimum[widest]) {
					widest = c;
				}
			}
		}
		if (!count) {
			return p_remaining;
		}
		bool fits = true;
		for (int c = 0; c < p_lines && fits; c++) {
			if (r_expanded[c] && p_remaining / float(count) < float(p_minimum[c])) {
				fits = false;
			}
		}
		if (fits) {
			return p_remaining;
		}
		r_expanded[widest] = false;
		p_remaining -= float(p_minimum[widest]);
	}
}

void BM_ContainerTreeReferenceLoop(benchmark::State &state) {
	const LeafPlan &plan = leaf_plan();
	const int grid_rows = CELLS / GRID_COLUMNS;
	// The minimum sizes, known before any resize as the controls cache theirs.
	int column_minimum[GRID_COLUMNS] = {};
	int row_minimum[grid_rows] = {};
	bool column_expands[GRID_COLUMNS] = {};
	for (int i = 0; i < CELLS; i++) {
		column_minimum[i % GRID_COLUMNS] = MAX(column_minimum[i % GRID_COLUMNS], int(plan.cell_minimum[i].x));
		row_minimum[i / GRID_COLUMNS] = MAX(row_minimum[i / GRID_COLUMNS], int(plan.cell_minimum[i].y));
		column_expands[i % GRID_COLUMNS] |= plan.cell_expands[i];
	}
	int grid_min_w = GAP * (GRID_COLUMNS - 1);
	int grid_min_h = GAP * (grid_rows - 1);
	for (int c = 0; c < GRID_COLUMNS; c++) {
		grid_min_w += column_minimum[c];
	}
	for (int r = 0; r < grid_rows; r++) {
		grid_min_h += row_minimum[r];
	}
	int item_minimum[ROW_ITEMS];
	bool item_expands[ROW_ITEMS];
	float item_ratio[ROW_ITEMS];
	int row_min_w = GAP * (ROW_ITEMS - 1);
	int row_height = 0;
	for (int i = 0; i < ROW_ITEMS; i++) {
		item_minimum[i] = int(plan.item_minimum[i].x);
		item_expands[i] = plan.item_expands[i];
		item_ratio[i] = plan.item_ratio[i];
		row_min_w += item_minimum[i];
		row_height = MAX(row_height, int(plan.item_minimum[i].y));
	}
	const float margin_min_w = float(2 * INSET + grid_min_w);
	const float column_min_w = float(row_min_w);
	const int column_min_h = ROWS * row_height + GAP * (ROWS - 1);
	const int section_min_h = MAX(grid_min_h + 2 * INSET, column_min_h);

	std::vector<float> rects(size_t(SECTIONS) * (3 + CELLS + 1 + ROWS * (1 + ROW_ITEMS)) * 4);
	int flip = 0;
	for (auto _ : state) {
		const float root_w = flip ? 1024.0f : 800.0f;
		const float root_h = flip ? 768.0f : 600.0f;
		flip ^= 1;
		float *out = rects.data();
		auto put = [&out](float p_x, float p_y, float p_w, float p_h) {
			out[0] = p_x;
			out[1] = p_y;
			out[2] = p_w;
			out[3] = p_h;
			out += 4;
		};

		// The window's column of sections, each expanding.
		int section_min[SECTIONS];
		bool section_expands[SECTIONS];
		float section_ratio[SECTIONS];
		int section_from[SECTIONS];
		int section_length[SECTIONS];
		for (int s = 0; s < SECTIONS; s++) {
			section_min[s] = section_min_h;
			section_expands[s] = true;
			section_ratio[s] = 1;
		}
		const int window_w = int(root_w);
		reference_box(SECTIONS, section_min, section_expands, section_ratio, int(root_h), 0, section_from, section_length);
		for (int s = 0; s < SECTIONS; s++) {
			const float sy = float(section_from[s]);
			const float sw = fitted(0, float(window_w), 0);
			const float sh = fitted(sy, float(section_length[s]), float(section_min_h));
			put(0, sy, sw, sh);

			// The split: both sides expand with ratio 1; the offset 0 is inside the bounds.
			int position = int(0.5f * sw - float(SPLIT_GAP / 2));
			const float lo = margin_min_w - float(position);
			const float hi = sw - column_min_w - float(SPLIT_GAP) - float(position);
			position += lo > 0 ? int(lo) : (0 > hi ? int(hi) : 0);
			const float p = float(position);
			const float left_w = fitted(0, p, margin_min_w);
			put(0, 0, left_w, fitted(0, sh, float(section_min_h)));
			const float right_x = p + float(SPLIT_GAP);
			const float right_w = fitted(right_x, sw - right_x, column_min_w);
			put(right_x, 0, right_w, fitted(0, sh, float(column_min_h)));

			// The margin container's inset, then the grid.
			const float inner_w = float(int(left_w - INSET - INSET));
			const float inner_h = float(int(sh - INSET - INSET));
			const float grid_w = fitted(INSET, inner_w, float(grid_min_w));
			const float grid_h = fitted(INSET, inner_h, float(grid_min_h));
			put(INSET, INSET, grid_w, grid_h);
			bool expanded[GRID_COLUMNS];
			float remaining_w = grid_w;
			for (int c = 0; c < GRID_COLUMNS; c++) {
				expanded[c] = column_expands[c];
				if (!expanded[c]) {
					remaining_w -= float(column_minimum[c]);
				}
			}
			float remaining_h = grid_h;
			for (int r = 0; r < grid_rows; r++) {
				remaining_h -= float(row_minimum[r]);
			}
			remaining_h -= float(GAP * (grid_rows - 1));
			remaining_w -= float(GAP * (GRID_COLUMNS - 1));
			(void)remaining_h;
			remaining_w = reference_share(GRID_COLUMNS, column_minimum, expanded, remaining_w);
			int shared = 0;
			for (int c = 0; c < GRID_COLUMNS; c++) {
				shared += expanded[c];
			}
			const int column_share = shared ? int(remaining_w / float(shared)) : 0;
			int y = 0;
			for (int r = 0; r < grid_rows; r++) {
				int x = 0;
				for (int c = 0; c < GRID_COLUMNS; c++) {
					const int i = r * GRID_COLUMNS + c;
					const int w = expanded[c] ? column_share : column_minimum[c];
					put(float(x), float(y), fitted(float(x), float(w), plan.cell_minimum[i].x),
							fitted(float(y), float(row_minimum[r]), plan.cell_minimum[i].y));
					x = int(float(x) + float(w) + float(GAP));
				}
				y += row_minimum[r] + GAP;
			}

			// The column of rows, none expanding, then each row's sharing.
			int row_min[ROWS];
			bool row_expands[ROWS];
			float row_ratio[ROWS];
			int row_from[ROWS];
			int row_length[ROWS];
			for (int r = 0; r < ROWS; r++) {
				row_min[r] = row_height;
				row_expands[r] = false;
				row_ratio[r] = 1;
			}
			const int column_w = int(right_w);
			reference_box(ROWS, row_min, row_expands, row_ratio, int(fitted(0, sh, float(column_min_h))), GAP, row_from,
					row_length);
			for (int r = 0; r < ROWS; r++) {
				const float ry = float(row_from[r]);
				const float rw = fitted(0, float(column_w), float(row_min_w));
				const float rh = fitted(ry, float(row_length[r]), float(row_height));
				put(0, ry, rw, rh);
				int item_from[ROW_ITEMS];
				int item_length[ROW_ITEMS];
				reference_box(ROW_ITEMS, item_minimum, item_expands, item_ratio, int(rw), GAP, item_from, item_length);
				for (int i = 0; i < ROW_ITEMS; i++) {
					const float ix = float(item_from[i]);
					put(ix, 0, fitted(ix, float(item_length[i]), plan.item_minimum[i].x),
							fitted(0, float(int(rh)), plan.item_minimum[i].y));
				}
			}
		}
		benchmark::DoNotOptimize(rects.data());
		benchmark::ClobberMemory();
	}
	state.SetItemsProcessed(state.iterations() * int64_t(rects.size() / 4));
}

// A fairer reference beside the array loop, to add to it: for every control what the
// pass sends it, as bare nodes do it (no layout behind it): the resize notification with
// its signal, a queued redraw and the rectangle signal; each container also runs one
// deferred sort that emits its signal. The queue is flushed inside the timing, as the
// tree's own pass runs there.
class ContainerReferenceItem : public LayoutReferenceItem {
	ZARVO_CLASS(ContainerReferenceItem, LayoutReferenceItem);

public:
	StringName sort_signal;
	void _sort() { emit_signal(sort_signal, static_cast<const Variant **>(nullptr), 0); }

protected:
	static void register_methods() {
		ClassDB::bind_method("_sort", &ContainerReferenceItem::_sort);
		ClassDB::add_signal(get_class_static(), MethodSignature("sort_children"));
	}
};

void BM_ContainerTreeReferenceLoopWithSignals(benchmark::State &state) {
	engine_setup();
	static bool registered = false;
	if (!registered) {
		ClassDB::register_class<LayoutReferenceItem>();
		ClassDB::register_class<ContainerReferenceItem>();
		registered = true;
	}
	ProjectSettings *settings = new_object<ProjectSettings>();
	MessageQueue *queue = new_object<MessageQueue>();
	const StringName resized = "resized";
	const StringName rect_changed = "item_rect_changed";
	const StringName redraw = "_redraw";
	const StringName sort = "_sort";
	const StringName sort_signal = "sort_children";
	// The window, then per section the split, margin, grid, column and its rows.
	const int containers = 1 + SECTIONS * (4 + ROWS);
	std::vector<ContainerReferenceItem *> items(size_t(1 + SECTIONS * (3 + CELLS + 1 + ROWS * (1 + ROW_ITEMS))));
	for (ContainerReferenceItem *&item : items) {
		item = new_object<ContainerReferenceItem>();
		item->post_initialize();
		item->resized_name = resized;
		item->sort_signal = sort_signal;
	}
	for (auto _ : state) {
		for (int i = 0; i < containers; i++) {
			queue->push_call(items[i]->get_instance_id(), sort, nullptr, 0);
		}
		for (ContainerReferenceItem *item : items) {
			item->notification(Control::NOTIFICATION_RESIZED);
			queue->push_call(item->get_instance_id(), redraw, nullptr, 0);
			item->emit_signal(rect_changed, static_cast<const Variant **>(nullptr), 0);
		}
		queue->flush();
	}
	state.SetItemsProcessed(state.iterations() * int64_t(items.size()));

	for (ContainerReferenceItem *item : items) {
		free_object(item);
	}
	queue->flush();
	free_object(queue);
	free_object(settings);
}

} // namespace

BENCHMARK(BM_LayoutPassAfterRootResize)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LayoutPassReferenceLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LayoutPassReferenceLoopWithSignals)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ThemeLookupThroughThreeOwners)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThemeLookupReferenceMaps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContainerTreeSettlesAfterRootResize)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ContainerTreeReferenceLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ContainerTreeReferenceLoopWithSignals)->Unit(benchmark::kMicrosecond);
