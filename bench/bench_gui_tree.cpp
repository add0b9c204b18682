// Tree costs against plain references in the same run (one thread; run with
// --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true and compare the
// CPU-time medians), with 100,000 items about ten levels deep (item i under item
// (i - 1) * 10 / 32, so 3.2 children each), in a 400 x 600 tree with the built default
// theme:
// - creating the items with their texts, against a std::vector of nodes (parent, first
//   child, next sibling indices and a std::u32string) built in the same order, and
//   beside it the same vector with one engine Object made per node;
// - folding and unfolding 10,000 parents, then a draw scrolled to row 50,000, against
//   the same flag changes and the same pre-order walk over the vector (row offsets up to
//   the view, then the rows in view);
// - 10,000 hit tests at random points of the view at the top, against the same walk
//   over the vector to the row under each point;
// - a frame in which a script updates the texts of 1,000 cells, moves the cursor down
//   and scrolls, against the same calls made from C++.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/class_db.h"
#include "core/input_map.h"
#include "core/message_queue.h"
#include "core/os/memory.h"
#include "core/project_settings.h"
#include "core/register_core_types.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "drivers/png/image_loader_png.h"
#include "modules/zvscript/zvscript.h"
#include "scene/gui/scroll_bar.h"
#include "scene/gui/tree.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/register_scene_types.h"
#include "servers/visual/visual_server_raster.h"

namespace {

constexpr int ITEMS = 100000;
constexpr int FOLDS = 10000;
constexpr int SCROLL_ROW = 50000;
constexpr int HITS = 10000;
constexpr int CELLS = 1000;

int parent_of(int p_index) {
	return int(int64_t(p_index - 1) * 10 / 32);
}

uint32_t next_random(uint32_t &r_state) {
	r_state = r_state * 1103515245u + 12345u;
	return (r_state >> 8) & 0xffff;
}

// ---- The engine ----

ProjectSettings *settings = nullptr;
MessageQueue *message_queue = nullptr;
VisualServerRaster *visual_server = nullptr;
InputMap *input_map = nullptr;
SceneTree *scene = nullptr;

void engine_down() {
	if (!settings) {
		return;
	}
	scene->finish();
	free_object(scene);
	message_queue->flush();
	visual_server->finish();
	free_object(visual_server);
	free_object(message_queue);
	free_object(input_map);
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
	settings = new_object<ProjectSettings>();
	register_zvscript_types();
	ZVScriptLanguage::get_singleton()->init();
	message_queue = new_object<MessageQueue>();
	input_map = new_object<InputMap>();
	input_map->load_from_globals();
	RasterizerDummy::make_current();
	visual_server = new_object<VisualServerRaster>();
	visual_server->init();
	scene = new_object<SceneTree>();
	scene->post_initialize();
	scene->init();
	scene->get_root()->set_size(Size2(1024, 768));
	atexit(engine_down);
}

std::vector<String> &texts() {
	static std::vector<String> out = []() {
		std::vector<String> t;
		t.reserve(ITEMS);
		for (int i = 0; i < ITEMS; i++) {
			t.push_back(String("item ") + String::num(i));
		}
		return t;
	}();
	return out;
}

Tree *new_tree() {
	Tree *t = new_object<Tree>();
	t->post_initialize();
	scene->get_root()->add_child(t);
	t->set_size(Size2(400, 600));
	return t;
}

void fill(Tree *p_tree, std::vector<TreeItem *> &r_items) {
	const std::vector<String> &t = texts();
	r_items.resize(ITEMS);
	for (int i = 0; i < ITEMS; i++) {
		TreeItem *item = p_tree->create_item(i == 0 ? nullptr : r_items[size_t(parent_of(i))]);
		item->set_text(0, t[size_t(i)]);
		r_items[size_t(i)] = item;
	}
}

// The reference: nodes in a vector, linked by index.
struct PlainNode {
	int parent = -1;
	int child = -1;
	int last_child = -1;
	int next = -1;
	bool collapsed = false;
	std::u32string text;
};

std::u32string to_u32(const String &p_text) {
	std::u32string s;
	s.reserve(size_t(p_text.length()));
	for (int i = 0; i < p_text.length(); i++) {
		s.push_back(char32_t(p_text[i]));
	}
	return s;
}

void plain_fill(std::vector<PlainNode> &r_nodes) {
	const std::vector<String> &t = texts();
	r_nodes.clear();
	r_nodes.resize(ITEMS);
	for (int i = 0; i < ITEMS; i++) {
		PlainNode &n = r_nodes[size_t(i)];
		n.text = to_u32(t[size_t(i)]);
		if (i == 0) {
			continue;
		}
		const int p = parent_of(i);
		n.parent = p;
		PlainNode &pn = r_nodes[size_t(p)];
		if (pn.last_child < 0) {
			pn.child = i;
		} else {
			r_nodes[size_t(pn.last_child)].next = i;
		}
		pn.last_child = i;
	}
}

// The next node of display order, folded children skipped.
int plain_next_visible(const std::vector<PlainNode> &p_nodes, int p_at) {
	const PlainNode &n = p_nodes[size_t(p_at)];
	if (!n.collapsed && n.child >= 0) {
		return n.child;
	}
	for (int at = p_at; at >= 0; at = p_nodes[size_t(at)].parent) {
		if (p_nodes[size_t(at)].next >= 0) {
			return p_nodes[size_t(at)].next;
		}
	}
	return -1;
}

// ---- Creating the items ----

void BM_TreeCreateItems(benchmark::State &state) {
	engine_up();
	Tree *t = new_tree();
	std::vector<TreeItem *> items;
	for (auto _ : state) {
		fill(t, items);
		state.PauseTiming();
		t->clear();
		state.ResumeTiming();
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * ITEMS);
	t->queue_delete();
	message_queue->flush();
}
BENCHMARK(BM_TreeCreateItems)->Unit(benchmark::kMillisecond);

void BM_PlainVectorOfNodes(benchmark::State &state) {
	std::vector<PlainNode> nodes;
	for (auto _ : state) {
		plain_fill(nodes);
		benchmark::DoNotOptimize(nodes.data());
		state.PauseTiming();
		nodes = std::vector<PlainNode>();
		state.ResumeTiming();
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * ITEMS);
}
BENCHMARK(BM_PlainVectorOfNodes)->Unit(benchmark::kMillisecond);

// A fairer reference beside the plain one: every tree item is an engine object (an id in
// the object registry, made and freed through the object model), so here the same vector
// is built with one plain engine Object made per node.
void BM_PlainVectorWithAnObjectPerNode(benchmark::State &state) {
	engine_up();
	std::vector<PlainNode> nodes;
	std::vector<Object *> objects;
	for (auto _ : state) {
		objects.resize(ITEMS);
		for (int i = 0; i < ITEMS; i++) {
			Object *o = new_object<Object>();
			o->post_initialize();
			objects[size_t(i)] = o;
		}
		plain_fill(nodes);
		benchmark::DoNotOptimize(nodes.data());
		benchmark::DoNotOptimize(objects.data());
		state.PauseTiming();
		for (Object *o : objects) {
			free_object(o);
		}
		objects.clear();
		nodes = std::vector<PlainNode>();
		state.ResumeTiming();
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * ITEMS);
}
BENCHMARK(BM_PlainVectorWithAnObjectPerNode)->Unit(benchmark::kMillisecond);

// ---- Folding and a scrolled draw ----

struct Filled {
	Tree *tree = nullptr;
	std::vector<TreeItem *> items;
	std::vector<PlainNode> nodes;
	std::vector<int> parents; // the folded ones
};

Filled &filled() {
	static Filled *f = []() {
		engine_up();
		Filled *out = new Filled;
		out->tree = new_tree();
		fill(out->tree, out->items);
		plain_fill(out->nodes);
		// Every third item that has children, up to 10,000.
		for (int i = 0; i < ITEMS && int(out->parents.size()) < FOLDS; i += 3) {
			if (out->nodes[size_t(i)].child >= 0) {
				out->parents.push_back(i);
			}
		}
		message_queue->flush();
		return out;
	}();
	return *f;
}

// Puts the tree back to no cursor and the top of the view, with its pending draw done,
// so that each benchmark sees the same state whatever ran before it.
void reset_view(Filled &p_filled) {
	if (TreeItem *cursor = p_filled.tree->get_selected()) {
		cursor->deselect(p_filled.tree->get_selected_column());
	}
	p_filled.tree->get_v_scroll()->set_value(0);
	message_queue->flush();
}

void BM_TreeFoldAndScrolledDraw(benchmark::State &state) {
	Filled &f = filled();
	reset_view(f);
	VScrollBar *v = f.tree->get_v_scroll();
	const int pitch = f.tree->get_item_rect(f.items[1]).position.y - f.tree->get_item_rect(f.items[0]).position.y;
	for (auto _ : state) {
		for (int p : f.parents) {
			f.items[size_t(p)]->set_collapsed(true);
		}
		for (int p : f.parents) {
			f.items[size_t(p)]->set_collapsed(false);
		}
		f.tree->update_scrollbars();
		v->set_value(double(SCROLL_ROW) * pitch);
		message_queue->flush(); // the draw
	}
	state.counters["scroll"] = float(v->get_value());
	v->set_value(0);
	message_queue->flush();
}
BENCHMARK(BM_TreeFoldAndScrolledDraw)->Unit(benchmark::kMillisecond);

// The same flags, then the walk: offsets of every row above the view, then the rows in
// view (each one's cells looked at, as a draw does).
void BM_PlainFoldAndWalk(benchmark::State &state) {
	Filled &f = filled();
	std::vector<PlainNode> &nodes = f.nodes;
	const int pitch = 24;
	const int view = 600;
	for (auto _ : state) {
		for (int p : f.parents) {
			nodes[size_t(p)].collapsed = true;
		}
		for (int p : f.parents) {
			nodes[size_t(p)].collapsed = false;
		}
		// The content height, as the scroll bar needs it.
		int64_t height = 0;
		for (int at = 0; at >= 0; at = plain_next_visible(nodes, at)) {
			height += pitch;
		}
		const int64_t top = int64_t(SCROLL_ROW) * pitch;
		int64_t y = 0;
		size_t drawn = 0;
		for (int at = 0; at >= 0 && y < top + view; at = plain_next_visible(nodes, at)) {
			if (y + pitch > top) {
				drawn += nodes[size_t(at)].text.size();
			}
			y += pitch;
		}
		benchmark::DoNotOptimize(height);
		benchmark::DoNotOptimize(drawn);
	}
}
BENCHMARK(BM_PlainFoldAndWalk)->Unit(benchmark::kMillisecond);

// ---- Hit tests ----

std::vector<Point2> &hit_points() {
	static std::vector<Point2> points = []() {
		std::vector<Point2> p;
		uint32_t state = 148;
		for (int i = 0; i < HITS; i++) {
			p.push_back(Point2(float(next_random(state) % 400), float(next_random(state) % 600)));
		}
		return p;
	}();
	return points;
}

void BM_TreeHitTests(benchmark::State &state) {
	Filled &f = filled();
	reset_view(f);
	const std::vector<Point2> &points = hit_points();
	int found = 0;
	for (auto _ : state) {
		found = 0;
		for (const Point2 &p : points) {
			found += f.tree->get_item_at_position(p) ? 1 : 0;
		}
		benchmark::DoNotOptimize(found);
	}
	state.counters["found"] = float(found);
}
BENCHMARK(BM_TreeHitTests)->Unit(benchmark::kMillisecond);

void BM_PlainHitWalk(benchmark::State &state) {
	Filled &f = filled();
	const std::vector<Point2> &points = hit_points();
	const int pitch = 24;
	const float left = 4, top = 4;
	const float width = float(f.tree->get_column_width(0));
	int found = 0;
	for (auto _ : state) {
		found = 0;
		for (const Point2 &p : points) {
			const float x = p.x - left;
			const float y = p.y - top;
			if (y < 0 || x >= width) {
				continue;
			}
			int64_t row_top = 0;
			for (int at = 0; at >= 0; at = plain_next_visible(f.nodes, at)) {
				if (y < float(row_top + pitch)) {
					found++;
					break;
				}
				row_top += pitch;
			}
		}
		benchmark::DoNotOptimize(found);
	}
	state.counters["found"] = float(found);
}
BENCHMARK(BM_PlainHitWalk)->Unit(benchmark::kMillisecond);

// ---- A frame of cell updates: a script against C++ ----

const char *const UPDATE_SCRIPT = "extends Node\n"
								  "var tree\n"
								  "var frame = 0\n"
								  "func _process(delta):\n"
								  "\tframe += 1\n"
								  "\tvar it = tree.get_root()\n"
								  "\tvar text = str(frame)\n"
								  "\tfor i in range(1000):\n"
								  "\t\tit.set_text(0, text)\n"
								  "\t\tit = it.get_next_visible()\n"
								  "\ttree._gui_input(down)\n"
								  "\ttree.scroll_to_item(tree.get_selected())\n"
								  "var down = InputEventAction.new()\n"
								  "func _ready():\n"
								  "\tdown.action = \"ui_down\"\n"
								  "\tdown.pressed = true\n";

// The same work from C++, on its process notification.
class CellUpdater : public Node {
	ZARVO_CLASS(CellUpdater, Node);

public:
	Tree *tree = nullptr;
	int frame = 0;
	Ref<InputEventAction> down;

protected:
	void _notification(int p_what) {
		if (p_what != NOTIFICATION_PROCESS) {
			return;
		}
		frame++;
		TreeItem *it = tree->get_root();
		const String text = String::num(frame);
		for (int i = 0; i < CELLS; i++) {
			it->set_text(0, text);
			it = it->get_next_visible();
		}
		tree->_gui_input(down);
		tree->scroll_to_item(tree->get_selected());
	}
};

// Argument 1: the script; argument 0: C++.
void BM_TreeCellUpdateFrame(benchmark::State &state) {
	Filled &f = filled();
	static bool registered = false;
	if (!registered) {
		ClassDB::register_class<CellUpdater>();
		registered = true;
	}
	const bool scripted = state.range(0) != 0;
	Node *driver = nullptr;
	Ref<ZVScript> script;
	if (scripted) {
		script.create_new();
		script->set_source_code(String(UPDATE_SCRIPT));
		if (script->reload() != OK) {
			state.SkipWithError("the script does not compile");
			return;
		}
		driver = new_object<Node>();
		driver->post_initialize();
		driver->set_script(RefPtr::share(script.ptr()));
		driver->set("tree", f.tree);
	} else {
		CellUpdater *u = new_object<CellUpdater>();
		u->post_initialize();
		u->tree = f.tree;
		u->down.create_new();
		u->down->set_action("ui_down");
		u->down->set_pressed(true);
		u->set_process(true);
		driver = u;
	}
	scene->get_root()->add_child(driver);
	reset_view(f);
	f.items[0]->select(0);
	scene->idle(0.01f);
	for (auto _ : state) {
		scene->iteration(0.01f);
		scene->idle(0.01f);
	}
	if (f.items[0]->get_text(0) == texts()[0]) {
		state.SkipWithError("the cells did not change");
	}
	scene->get_root()->remove_child(driver);
	free_object(driver);
	f.items[0]->set_text(0, texts()[0]);
	message_queue->flush();
}
BENCHMARK(BM_TreeCellUpdateFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
