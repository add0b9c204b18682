// 2D canvas nodes against plain references in the same run:
// - 10,000 Node2D in the tree, in 1000 chains of 10: each pass moves one node of every
//   chain (the depth turns with the pass) and reads the global transform of all 10,000;
//   against a plain loop over arrays that composes the same products (from the moved
//   node down its chain) and reads the same globals. Beside it, a reference that also
//   composes the moved node's own matrix from position, rotation and scale, as the node
//   must.
// - a frame (one physics step and one idle frame) of 1000 Node2D whose scripts move them
//   in _process, against the same frame of C++ Node2D moving in their notification.
// - the redraw of one item drawing 20 rects, 10 lines and 5 polylines (update, then the
//   deferred redraw); against the same calls made straight to the canvas server on a
//   server item (clear, then the 35 additions).
//
// Run with --benchmark_repetitions=7 --benchmark_enable_random_interleaving=true.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "core/class_db.h"
#include "core/message_queue.h"
#include "core/os/memory.h"
#include "core/project_settings.h"
#include "core/register_core_types.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "drivers/png/image_loader_png.h"
#include "modules/zvscript/zvscript.h"
#include "scene/2d/node_2d.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/register_scene_types.h"
#include "servers/visual/visual_server_raster.h"

namespace {

constexpr int CHAINS = 1000;
constexpr int DEPTH = 10;
constexpr int MOVERS = 1000;

// Moves itself along x by the step, as the script below does.
class MovingNode2D : public Node2D {
	ZARVO_CLASS(MovingNode2D, Node2D);

protected:
	void _notification(int p_what) {
		if (p_what == NOTIFICATION_PROCESS) {
			set_position(get_position() + Vector2(float(get_process_delta_time()), 0));
		}
	}
};

const char *const MOVING_SCRIPT = "extends Node2D\n"
								  "func _process(delta):\n"
								  "\tposition += Vector2(delta, 0)\n";

// Draws the benchmark's 35 commands on every redraw.
class DrawingNode2D : public Node2D {
	ZARVO_CLASS(DrawingNode2D, Node2D);

protected:
	void _notification(int p_what);

public:
	Vector<Point2> polyline;
};

const Color DRAW_COLOR(0.25f, 0.5f, 0.75f, 1.0f);

Rect2 rect_at(int p_i) {
	return Rect2(float(p_i) * 4.0f, float(p_i) * 2.0f, 16.0f, 8.0f);
}

Vector2 line_from(int p_i) {
	return Vector2(float(p_i), 0.0f);
}

Vector2 line_to(int p_i) {
	return Vector2(float(p_i) * 3.0f, 100.0f);
}

Vector<Point2> make_polyline() {
	Vector<Point2> points;
	for (int i = 0; i < 8; i++) {
		points.push_back(Vector2(float(i) * 10.0f, float(i % 2) * 10.0f));
	}
	return points;
}

void DrawingNode2D::_notification(int p_what) {
	if (p_what != NOTIFICATION_DRAW) {
		return;
	}
	for (int i = 0; i < 20; i++) {
		draw_rect(rect_at(i), DRAW_COLOR);
	}
	for (int i = 0; i < 10; i++) {
		draw_line(line_from(i), line_to(i), DRAW_COLOR, 2.0f);
	}
	for (int i = 0; i < 5; i++) {
		draw_polyline(polyline, DRAW_COLOR, 2.0f);
	}
}

// ---- The engine the benchmarks run in ----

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

void engine_up() {
	if (settings) {
		return;
	}
	register_core_types();
	// The scene types make default textures, which need an image loader.
	register_png_memory_loader();
	register_scene_types();
	ClassDB::register_class<MovingNode2D>();
	ClassDB::register_class<DrawingNode2D>();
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

Vector2 chain_position(int p_depth) {
	return Vector2(float(p_depth) + 1.0f, 0.5f);
}

float chain_rotation(int p_depth) {
	return 0.05f * float(p_depth + 1);
}

Vector2 chain_scale(int p_depth) {
	return Vector2(1.0f + 0.01f * float(p_depth), 1.0f);
}

// The pass's new position of the moved node: it steps back and forth.
Vector2 moved_position(int p_depth, int64_t p_pass) {
	return chain_position(p_depth) + Vector2((p_pass & 1) ? 0.25f : -0.25f, 0.0f);
}

// ---- Chains of Node2D, one moved per chain, globals read ----

void BM_Node2DChainsMoveAndRead(benchmark::State &state) {
	engine_up();
	SceneTree *tree = new_tree();
	std::vector<Node2D *> nodes;
	nodes.reserve(size_t(CHAINS * DEPTH));
	for (int c = 0; c < CHAINS; c++) {
		Node *parent = tree->get_root();
		for (int d = 0; d < DEPTH; d++) {
			Node2D *n = new_node<Node2D>();
			n->set_position(chain_position(d));
			n->set_rotation(chain_rotation(d));
			n->set_scale(chain_scale(d));
			parent->add_child(n);
			nodes.push_back(n);
			parent = n;
		}
	}
	message_queue->flush();
	int64_t pass = 0;
	for (auto _ : state) {
		const int depth = int(pass % DEPTH);
		const Vector2 to = moved_position(depth, pass);
		for (int c = 0; c < CHAINS; c++) {
			nodes[size_t(c * DEPTH + depth)]->set_position(to);
		}
		float sum = 0;
		for (const Node2D *n : nodes) {
			sum += n->get_global_transform()[2].x;
		}
		benchmark::DoNotOptimize(sum);
		pass++;
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * CHAINS * DEPTH);
	free_tree(tree);
}
BENCHMARK(BM_Node2DChainsMoveAndRead);

// Argument 0: the products only (the moved node's new matrix differs from the old one by
// its origin). Argument 1: the moved node's matrix composed from position, rotation and
// scale as well.
void BM_PlainChainsCompose(benchmark::State &state) {
	const bool compose_local = state.range(0) != 0;
	std::vector<Transform2D> local(size_t(CHAINS * DEPTH));
	std::vector<Transform2D> global(size_t(CHAINS * DEPTH));
	std::vector<float> rotation(size_t(CHAINS * DEPTH));
	std::vector<Vector2> scale(size_t(CHAINS * DEPTH));
	for (int c = 0; c < CHAINS; c++) {
		for (int d = 0; d < DEPTH; d++) {
			const size_t i = size_t(c * DEPTH + d);
			rotation[i] = chain_rotation(d);
			scale[i] = chain_scale(d);
			const float s = std::sin(rotation[i]);
			const float co = std::cos(rotation[i]);
			local[i][0] = Vector2(co * scale[i].x, s * scale[i].x);
			local[i][1] = Vector2(-s * scale[i].y, co * scale[i].y);
			local[i][2] = chain_position(d);
			global[i] = d == 0 ? local[i] : global[i - 1] * local[i];
		}
	}
	int64_t pass = 0;
	for (auto _ : state) {
		const int depth = int(pass % DEPTH);
		const Vector2 to = moved_position(depth, pass);
		for (int c = 0; c < CHAINS; c++) {
			const size_t first = size_t(c * DEPTH);
			const size_t moved = first + size_t(depth);
			if (compose_local) {
				const float s = std::sin(rotation[moved]);
				const float co = std::cos(rotation[moved]);
				local[moved][0] = Vector2(co * scale[moved].x, s * scale[moved].x);
				local[moved][1] = Vector2(-s * scale[moved].y, co * scale[moved].y);
			}
			local[moved][2] = to;
			for (size_t i = moved; i < first + DEPTH; i++) {
				global[i] = i == first ? local[i] : global[i - 1] * local[i];
			}
		}
		benchmark::ClobberMemory();
		float sum = 0;
		for (const Transform2D &g : global) {
			sum += g[2].x;
		}
		benchmark::DoNotOptimize(sum);
		pass++;
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * CHAINS * DEPTH);
}
BENCHMARK(BM_PlainChainsCompose)->Arg(0)->Arg(1);

// ---- A frame of moving nodes: scripts against C++ ----

// Argument 1: scripted Node2D; argument 0: the C++ node.
void BM_Node2DMovingFrame(benchmark::State &state) {
	engine_up();
	const bool scripted = state.range(0) != 0;
	SceneTree *tree = new_tree();
	{
		Ref<ZVScript> script;
		script.create_new();
		script->set_source_code(String(MOVING_SCRIPT));
		if (script->reload() != OK) {
			state.SkipWithError("the script does not compile");
		}
		for (int i = 0; i < MOVERS; i++) {
			Node2D *node = nullptr;
			if (scripted) {
				node = new_node<Node2D>();
				node->set_script(RefPtr::share(script.ptr()));
			} else {
				node = new_node<MovingNode2D>();
				node->set_process(true);
			}
			tree->get_root()->add_child(node);
		}
	}
	tree->iteration(0.01f);
	tree->idle(0.01f);
	const Node2D *first = Object::cast_to<Node2D>(tree->get_root()->get_child(0));
	const float start = first->get_position().x;
	for (auto _ : state) {
		tree->iteration(0.01f);
		tree->idle(0.01f);
	}
	if (!(first->get_position().x > start)) {
		state.SkipWithError("the nodes did not move");
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * MOVERS);
	free_tree(tree);
}
BENCHMARK(BM_Node2DMovingFrame)->Arg(0)->Arg(1);

// ---- The redraw of 35 commands ----

void BM_CanvasItemRedraw(benchmark::State &state) {
	engine_up();
	SceneTree *tree = new_tree();
	DrawingNode2D *item = new_node<DrawingNode2D>();
	item->polyline = make_polyline();
	tree->get_root()->add_child(item);
	message_queue->flush();
	for (auto _ : state) {
		item->update();
		message_queue->flush();
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * 35);
	free_tree(tree);
}
BENCHMARK(BM_CanvasItemRedraw);

void BM_CanvasServerSameCalls(benchmark::State &state) {
	engine_up();
	VisualServer *vs = visual_server;
	const RID canvas = vs->canvas_create();
	const RID item = vs->canvas_item_create();
	vs->canvas_item_set_parent(item, canvas);
	const Vector<Point2> polyline = make_polyline();
	for (auto _ : state) {
		vs->canvas_item_clear(item);
		for (int i = 0; i < 20; i++) {
			vs->canvas_item_add_rect(item, rect_at(i), DRAW_COLOR);
		}
		for (int i = 0; i < 10; i++) {
			vs->canvas_item_add_line(item, line_from(i), line_to(i), DRAW_COLOR, 2.0f, false);
		}
		for (int i = 0; i < 5; i++) {
			Vector<Color> colors;
			colors.push_back(DRAW_COLOR);
			vs->canvas_item_add_polyline(item, polyline, colors, 2.0f, false);
		}
		benchmark::ClobberMemory();
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * 35);
	vs->free(item);
	vs->free(canvas);
}
BENCHMARK(BM_CanvasServerSameCalls);

} // namespace
