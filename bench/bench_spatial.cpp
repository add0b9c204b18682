#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "core/class_db.h"
#include "core/engine.h"
#include "core/message_queue.h"
#include "core/os/memory.h"
#include "core/project_settings.h"
#include "core/register_core_types.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "drivers/png/image_loader_png.h"
#include "modules/zvscript/zvscript.h"
#include "scene/3d/spatial.h"
#include "scene/3d/visual_instance.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/register_scene_types.h"
#include "scene/resources/world.h"
#include "servers/visual/visual_server_raster.h"

// 3D nodes against the plain work they stand for, in the same run:
// - 10,000 Spatial nodes in chains of ten, every chain's top moved, then every global
//   transform read; reference: the same 3x4 matrices composed down the chains in a loop.
// - a frame (one physics step, one idle frame) of 1,000 Spatial nodes whose script moves
//   them in _process; reference: the same frame of C++ nodes moving in their notification.
// - 1,000 visual instances moved and their transform changes flushed once, reaching the
//   raster visual server on the dummy back end; reference: the same instance_set_transform
//   calls in a loop; beside it, the same calls made by the least deferred form of the moves
//   (records queued on a list of their own and flushed through one virtual call each).
// Run pinned with --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true and
// compare the medians of CPU time.

namespace {

// The C++ form of the scripted mover below.
class MovingSpatial : public Spatial {
	ZARVO_CLASS(MovingSpatial, Spatial);

protected:
	void _notification(int p_what) {
		if (p_what == NOTIFICATION_PROCESS) {
			translate(Vector3(float(get_process_delta_time()), 0, 0));
		}
	}
};

const char *const MOVING_SCRIPT = "extends Spatial\n"
								  "func _process(delta):\n"
								  "\ttranslate(Vector3(delta, 0, 0))\n";

// A geometry node with a fixed box, the least a visual instance needs.
class BoxGeometry : public GeometryInstance {
	ZARVO_CLASS(BoxGeometry, GeometryInstance);

public:
	AABB get_aabb() const override { return AABB(Vector3(-1, -1, -1), Vector3(2, 2, 2)); }
	PoolVector<Face3> get_faces(uint32_t) const override { return PoolVector<Face3>(); }
};

// ---- The engine the benchmarks run in ----

ProjectSettings *settings = nullptr;
MessageQueue *message_queue = nullptr;
Engine *own_engine = nullptr;
VisualServerRaster *visual_server = nullptr;

void engine_down() {
	if (!settings) {
		return;
	}
	visual_server->finish();
	free_object(visual_server);
	visual_server = nullptr;
	free_object(message_queue);
	message_queue = nullptr;
	unregister_zvscript_types();
	free_object(settings);
	settings = nullptr;
	if (own_engine) {
		free_object(own_engine);
		own_engine = nullptr;
	}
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
	ClassDB::register_class<MovingSpatial>();
	ClassDB::register_class<BoxGeometry>();
	settings = new_object<ProjectSettings>();
	if (!Engine::get_singleton()) {
		own_engine = new_object<Engine>();
	}
	register_zvscript_types();
	ZVScriptLanguage::get_singleton()->init();
	message_queue = new_object<MessageQueue>();
	RasterizerDummy::make_current();
	visual_server = new_object<VisualServerRaster>();
	visual_server->init();
}

// Taking the engine down must come before any static it uses is destroyed: registered
// again after every benchmark, the last registration runs first at exit.
void schedule_engine_down() {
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
}

template <class T>
T *make(Node *p_parent) {
	T *node = new_object<T>();
	node->post_initialize();
	p_parent->add_child(node);
	return node;
}

const int CHAINS = 1000;
const int CHAIN_LENGTH = 10;

// The local transform of the chain's k-th node below its top: a turn and a step.
Transform chain_local(int p_k) {
	return Transform(Basis(Vector3(0, 1, 0), 0.1f * float(p_k)), Vector3(1, 0.5f, 0));
}

Vector3 top_place(int p_frame, int p_chain) {
	return Vector3(0.001f * float(p_frame), float(p_chain), 0);
}

} // namespace

// ---- Chains of Spatial ----

static void BM_SpatialChains(benchmark::State &state) {
	engine_up();
	SceneTree *tree = new_tree();
	std::vector<Spatial *> nodes;
	nodes.reserve(CHAINS * CHAIN_LENGTH);
	for (int c = 0; c < CHAINS; c++) {
		Node *parent = tree->get_root();
		for (int k = 0; k < CHAIN_LENGTH; k++) {
			Spatial *s = make<Spatial>(parent);
			if (k > 0) {
				s->set_transform(chain_local(k));
			}
			nodes.push_back(s);
			parent = s;
		}
	}
	int frame = 0;
	for (auto _ : state) {
		frame++;
		for (int c = 0; c < CHAINS; c++) {
			nodes[size_t(c * CHAIN_LENGTH)]->set_translation(top_place(frame, c));
		}
		float sum = 0;
		for (Spatial *s : nodes) {
			sum += s->get_global_transform().origin.x;
		}
		benchmark::DoNotOptimize(sum);
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * CHAINS * CHAIN_LENGTH);
	free_tree(tree);
	schedule_engine_down();
}
BENCHMARK(BM_SpatialChains);

static void BM_PlainTransformChains(benchmark::State &state) {
	std::vector<Transform> local(CHAINS * CHAIN_LENGTH);
	std::vector<Transform> global(CHAINS * CHAIN_LENGTH);
	for (int c = 0; c < CHAINS; c++) {
		for (int k = 1; k < CHAIN_LENGTH; k++) {
			local[size_t(c * CHAIN_LENGTH + k)] = chain_local(k);
		}
	}
	int frame = 0;
	for (auto _ : state) {
		frame++;
		for (int c = 0; c < CHAINS; c++) {
			local[size_t(c * CHAIN_LENGTH)].origin = top_place(frame, c);
		}
		float sum = 0;
		for (int c = 0; c < CHAINS; c++) {
			const size_t top = size_t(c * CHAIN_LENGTH);
			global[top] = local[top];
			sum += global[top].origin.x;
			for (size_t k = 1; k < size_t(CHAIN_LENGTH); k++) {
				global[top + k] = global[top + k - 1] * local[top + k];
				sum += global[top + k].origin.x;
			}
		}
		benchmark::DoNotOptimize(sum);
		benchmark::ClobberMemory();
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * CHAINS * CHAIN_LENGTH);
}
BENCHMARK(BM_PlainTransformChains);

// ---- A frame of moving nodes: argument 1 scripted, 0 C++ ----

static void BM_SpatialMovingFrame(benchmark::State &state) {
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
		for (int i = 0; i < 1000; i++) {
			if (scripted) {
				// The script goes on before entry, where the node learns it processes.
				Spatial *node = new_object<Spatial>();
				node->post_initialize();
				node->set_script(RefPtr::share(script.ptr()));
				tree->get_root()->add_child(node);
			} else {
				make<MovingSpatial>(tree->get_root())->set_process(true);
			}
		}
	}
	// The first frame sorts the processing groups; the rest is the steady state.
	tree->iteration(0.01f);
	tree->idle(0.01f);
	for (auto _ : state) {
		tree->iteration(0.01f);
		tree->idle(0.01f);
	}
	// Both forms must have moved their nodes.
	Spatial *first = Object::cast_to<Spatial>(tree->get_root()->get_child(0));
	if (!first || !(first->get_translation().x > 0)) {
		state.SkipWithError("the nodes did not move");
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * 1000);
	free_tree(tree);
	schedule_engine_down();
}
BENCHMARK(BM_SpatialMovingFrame)->Arg(0)->Arg(1);

// ---- Visual instances ----

static void BM_VisualInstancesMoved(benchmark::State &state) {
	engine_up();
	SceneTree *tree = new_tree();
	std::vector<BoxGeometry *> nodes;
	for (int i = 0; i < 1000; i++) {
		nodes.push_back(make<BoxGeometry>(tree->get_root()));
	}
	tree->flush_transform_changes();
	int frame = 0;
	for (auto _ : state) {
		frame++;
		for (int i = 0; i < 1000; i++) {
			nodes[size_t(i)]->set_translation(top_place(frame, i));
		}
		tree->flush_transform_changes();
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * 1000);
	free_tree(tree);
	schedule_engine_down();
}
BENCHMARK(BM_VisualInstancesMoved);

static void BM_PlainInstanceSetTransform(benchmark::State &state) {
	engine_up();
	SceneTree *tree = new_tree();
	VisualServer *vs = VisualServer::get_singleton();
	const RID scenario = tree->get_root()->find_world()->get_scenario();
	std::vector<RID> instances;
	for (int i = 0; i < 1000; i++) {
		RID instance = vs->instance_create();
		vs->instance_set_scenario(instance, scenario);
		vs->instance_set_visible(instance, true);
		instances.push_back(instance);
	}
	int frame = 0;
	for (auto _ : state) {
		frame++;
		for (int i = 0; i < 1000; i++) {
			vs->instance_set_transform(instances[size_t(i)], Transform(Basis(), top_place(frame, i)));
		}
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * 1000);
	for (const RID &instance : instances) {
		vs->free(instance);
	}
	free_tree(tree);
	schedule_engine_down();
}
BENCHMARK(BM_PlainInstanceSetTransform);

// ---- The least a deferred move must do, beside the plain calls ----
// Each mover is a separately allocated record of what a queued move needs: its local and
// global transforms with a stale flag, the switches that let it queue, the link of the
// waiting list inside it, its server instance and whether the server shows it. A move
// writes the origin, marks the global stale and links the record at the tail once; the
// flush unlinks each in order, sends it its notification through one virtual call, which
// brings the global up to date (no parent: it is the local) and hands it to the server.
// Nothing of the scene's own code runs: this is the deferred work alone.

namespace {

struct PlainMover {
	virtual ~PlainMover() = default;
	virtual void notify_transform_changed(VisualServer *p_server) = 0;

	Transform local;
	Transform global;
	bool global_stale = true;
	bool notify_transform = true;
	bool ignore_notification = false;
	bool server_visible = true;
	PlainMover *next_waiting = nullptr;
	PlainMover **waiting_in = nullptr;
	RID instance;
};

struct PlainInstanceMover final : PlainMover {
	void notify_transform_changed(VisualServer *p_server) override {
		if (global_stale) {
			global = local;
			global_stale = false;
		}
		if (server_visible) {
			p_server->instance_set_transform(instance, global);
		}
	}
};

struct PlainWaitingList {
	PlainMover *first = nullptr;
	PlainMover **tail = &first;

	void add_last(PlainMover *p_mover) {
		p_mover->next_waiting = nullptr;
		p_mover->waiting_in = tail;
		*tail = p_mover;
		tail = &p_mover->next_waiting;
	}
	PlainMover *take_first() {
		PlainMover *m = first;
		if (m) {
			first = m->next_waiting;
			if (!first) {
				tail = &first;
			}
			m->next_waiting = nullptr;
			m->waiting_in = nullptr;
		}
		return m;
	}
};

} // namespace

static void BM_PlainDeferredInstanceMoves(benchmark::State &state) {
	engine_up();
	SceneTree *tree = new_tree();
	VisualServer *vs = VisualServer::get_singleton();
	const RID scenario = tree->get_root()->find_world()->get_scenario();
	std::vector<PlainMover *> movers;
	for (int i = 0; i < 1000; i++) {
		PlainMover *m = new PlainInstanceMover;
		m->instance = vs->instance_create();
		vs->instance_set_scenario(m->instance, scenario);
		vs->instance_set_visible(m->instance, true);
		movers.push_back(m);
	}
	PlainWaitingList waiting;
	int frame = 0;
	for (auto _ : state) {
		frame++;
		for (int i = 0; i < 1000; i++) {
			PlainMover *m = movers[size_t(i)];
			m->local.origin = top_place(frame, i);
			m->global_stale = true;
			if (m->notify_transform && !m->ignore_notification && !m->waiting_in) {
				waiting.add_last(m);
			}
		}
		while (PlainMover *m = waiting.take_first()) {
			m->notify_transform_changed(vs);
		}
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * 1000);
	for (PlainMover *m : movers) {
		vs->free(m->instance);
		delete m;
	}
	free_tree(tree);
	schedule_engine_down();
}
BENCHMARK(BM_PlainDeferredInstanceMoves);
