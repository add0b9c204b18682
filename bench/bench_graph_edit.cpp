#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "core/class_db.h"
#include "core/message_queue.h"
#include "core/os/memory.h"
#include "core/project_settings.h"
#include "core/register_core_types.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "drivers/png/image_loader_png.h"
#include "modules/zvscript/zvscript.h"
#include "scene/gui/graph_edit.h"
#include "scene/gui/graph_node.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/register_scene_types.h"
#include "servers/visual/visual_server_raster.h"

// Graph editor costs against references in the same run (one thread; run with
// --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
// --benchmark_report_aggregates_only=true and compare the CPU-time medians):
// - 500 graph nodes: a zoom step, the scroll range and the placement of every node at
//   offset x zoom - scroll with its scale; the reference is a plain loop over the same
//   offsets and sizes in a std::vector (the merged rectangle, then each position);
// - a frame (one physics step and one idle frame) in which a script on the editor moves
//   200 nodes and sets 1,000 connection activities in _process; the reference is the
//   same frame with a C++ editor making the same calls in its process notification.

namespace {

const int PLACED_NODES = 500;
const int MOVED_NODES = 200;
const int ACTIVITIES = 1000;

ProjectSettings *settings = nullptr;
MessageQueue *message_queue = nullptr;
VisualServerRaster *visual_server = nullptr;

void engine_down() {
	if (!settings) {
		return;
	}
	message_queue->flush();
	visual_server->finish();
	free_object(visual_server);
	visual_server = nullptr;
	free_object(message_queue);
	message_queue = nullptr;
	unregister_zvscript_types();
	free_object(settings);
	settings = nullptr;
	unregister_scene_types();
	unregister_core_types();
}

// Moves its nodes and sets activities in its process notification, as the script does.
class CountingGraphEdit : public GraphEdit {
	ZARVO_CLASS(CountingGraphEdit, GraphEdit);
	int64_t frame = 0;

protected:
	void _notification(int p_what) {
		if (p_what != NOTIFICATION_PROCESS) {
			return;
		}
		frame++;
		for (int i = 0; i < MOVED_NODES; i++) {
			GraphNode *n = static_cast<GraphNode *>(get_child(i));
			n->set_offset(Vector2(float((frame + i) % 300), float(i * 3)));
		}
		for (int i = 0; i < ACTIVITIES; i++) {
			set_connection_activity(StringName("n0"), i % 8, StringName("n1"), i / 8, float((frame + i) % 10) * 0.1f);
		}
	}
};

const char *const EDITOR_SCRIPT = "extends GraphEdit\n"
								  "var frame = 0\n"
								  "var from = \"n0\"\n"
								  "var to = \"n1\"\n"
								  "func _process(delta):\n"
								  "\tframe += 1\n"
								  "\tfor i in range(200):\n"
								  "\t\tget_child(i).offset = Vector2((frame + i) % 300, i * 3)\n"
								  "\tfor i in range(1000):\n"
								  "\t\tset_connection_activity(from, i % 8, to, i / 8, ((frame + i) % 10) * 0.1)\n";

void engine_up() {
	if (settings) {
		return;
	}
	register_core_types();
	register_png_memory_loader();
	register_scene_types();
	ClassDB::register_class<CountingGraphEdit>();
	settings = new_object<ProjectSettings>();
	register_zvscript_types();
	ZVScriptLanguage::get_singleton()->init();
	message_queue = new_object<MessageQueue>();
	RasterizerDummy::make_current();
	visual_server = new_object<VisualServerRaster>();
	visual_server->init();
	atexit(engine_down);
}

SceneTree *new_tree() {
	SceneTree *tree = new_object<SceneTree>();
	tree->post_initialize();
	tree->init();
	tree->get_root()->set_size(Size2(1024, 768));
	return tree;
}

void free_tree(SceneTree *p_tree) {
	p_tree->finish();
	free_object(p_tree);
	message_queue->flush();
}

template <class T>
T *new_node() {
	T *node = new_object<T>();
	node->post_initialize();
	return node;
}

Vector2 node_offset(int p_index) {
	return Vector2(float(p_index % 25) * 150, float(p_index / 25) * 120);
}

const Size2 node_size(120, 80);

// Nodes added first, so that the editor's own children follow them.
GraphEdit *placed_editor(SceneTree *p_tree) {
	GraphEdit *e = new_node<GraphEdit>();
	p_tree->get_root()->add_child(e);
	e->set_size(Size2(1024, 768));
	for (int i = 0; i < PLACED_NODES; i++) {
		GraphNode *n = new_node<GraphNode>();
		e->add_child(n);
		n->set_offset(node_offset(i));
		n->set_size(node_size);
	}
	message_queue->flush();
	return e;
}

void BM_PlacementAfterZoom(benchmark::State &p_state) {
	engine_up();
	SceneTree *tree = new_tree();
	GraphEdit *e = placed_editor(tree);
	bool in = true;
	for (auto _ : p_state) {
		e->set_zoom(in ? 1.2f : 1.0f);
		e->update_scroll_range();
		e->_update_scroll_offset();
		in = !in;
		// The redraws the placement asked for belong to the next frame, not to it.
		p_state.PauseTiming();
		message_queue->flush();
		p_state.ResumeTiming();
	}
	p_state.SetItemsProcessed(int64_t(p_state.iterations()) * PLACED_NODES);
	free_tree(tree);
}

void BM_PlacementReferenceLoop(benchmark::State &p_state) {
	std::vector<Vector2> offsets(PLACED_NODES);
	std::vector<Size2> sizes(PLACED_NODES, node_size);
	std::vector<Vector2> positions(PLACED_NODES);
	std::vector<Vector2> scales(PLACED_NODES);
	for (int i = 0; i < PLACED_NODES; i++) {
		offsets[size_t(i)] = node_offset(i);
	}
	const Size2 view(1024, 768);
	Vector2 scroll;
	bool in = true;
	for (auto _ : p_state) {
		const float zoom = in ? 1.2f : 1.0f;
		Vector2 lo;
		Vector2 hi;
		for (int i = 0; i < PLACED_NODES; i++) {
			const Vector2 pos = offsets[size_t(i)] * zoom;
			const Vector2 end = pos + sizes[size_t(i)] * zoom;
			lo = Vector2(std::min(lo.x, pos.x), std::min(lo.y, pos.y));
			hi = Vector2(std::max(hi.x, end.x), std::max(hi.y, end.y));
		}
		lo -= view;
		hi += view;
		scroll = Vector2(std::clamp(scroll.x, lo.x, hi.x - view.x), std::clamp(scroll.y, lo.y, hi.y - view.y));
		for (int i = 0; i < PLACED_NODES; i++) {
			positions[size_t(i)] = offsets[size_t(i)] * zoom - scroll;
			scales[size_t(i)] = Vector2(zoom, zoom);
		}
		benchmark::DoNotOptimize(positions.data());
		benchmark::DoNotOptimize(scales.data());
		benchmark::ClobberMemory();
		in = !in;
	}
	p_state.SetItemsProcessed(int64_t(p_state.iterations()) * PLACED_NODES);
}

// Argument 1: a script on the editor makes the calls; argument 0: a C++ editor does.
void BM_GraphFrame(benchmark::State &p_state) {
	engine_up();
	const bool scripted = p_state.range(0) != 0;
	Ref<ZVScript> script;
	script.create_new();
	script->set_source_code(String(EDITOR_SCRIPT));
	if (script->reload() != OK) {
		p_state.SkipWithError("the script does not compile");
		return;
	}
	SceneTree *tree = new_tree();
	GraphEdit *e = scripted ? new_node<GraphEdit>() : new_node<CountingGraphEdit>();
	// Before the editor is ready, so that its _process is turned on as in a game.
	if (scripted) {
		e->set_script(RefPtr::share(script.ptr()));
	} else {
		e->set_process(true);
	}
	tree->get_root()->add_child(e);
	e->set_size(Size2(1024, 768));
	for (int i = 0; i < MOVED_NODES; i++) {
		GraphNode *n = new_node<GraphNode>();
		n->set_name("n" + String::from_int64(i));
		e->add_child(n);
		n->set_size(node_size);
	}
	// The editor's layers were added first: bring the nodes to the front of the list.
	for (int i = 0; i < MOVED_NODES; i++) {
		e->move_child(e->get_node(NodePath("n" + String::from_int64(i))), i);
	}
	for (int i = 0; i < ACTIVITIES; i++) {
		e->connect_node("n0", i % 8, "n1", i / 8);
	}
	tree->iteration(0.01f);
	tree->idle(0.01f);
	message_queue->flush();
	const Vector2 before = Object::cast_to<GraphNode>(e->get_child(5))->get_offset();
	for (auto _ : p_state) {
		tree->iteration(0.01f);
		tree->idle(0.01f);
	}
	if (Object::cast_to<GraphNode>(e->get_child(5))->get_offset() == before && p_state.iterations() % 300 != 0) {
		p_state.SkipWithError("the nodes did not move");
	}
	p_state.SetItemsProcessed(int64_t(p_state.iterations()) * (MOVED_NODES + ACTIVITIES));
	free_tree(tree);
}

} // namespace

BENCHMARK(BM_PlacementAfterZoom)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlacementReferenceLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GraphFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
