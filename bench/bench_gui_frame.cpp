#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/message_queue.h"
#include "core/os/input_event.h"
#include "core/os/memory.h"
#include "core/pool_vector.h"
#include "core/project_settings.h"
#include "core/string_name.h"
#include "scene/gui/container_types.h"
#include "scene/gui/control.h"
#include "scene/gui/progress_bar.h"
#include "scene/gui/scroll_bar.h"
#include "scene/gui/scroll_container.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/resources/theme.h"

// Costs of the number-holding controls against references in the same run (one thread;
// run with --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
// --benchmark_report_aggregates_only=true and compare the CPU-time medians):
// - 10^6 set_value calls on a progress bar outside the tree (step 0.5, range 0..1000,
//   page 10), the values cycling through a fixed table; the reference is a plain loop
//   that snaps with std::round, clamps with std::clamp and stores when it changed;
// - a scroll container of 1,000 content children, 1,000 wheel-down presses each
//   followed by a flush of the message queue (the layout pass and the redraw with its
//   bar refresh); the reference is a plain loop that makes the same placements (the
//   largest minimum size, each child's rectangle at the negated offset) over arrays.

namespace {

const int SETS = 1000000;
const int CHILDREN = 1000;
const int WHEELS = 1000;

struct EngineSetup {
	EngineSetup() {
		StringName::setup();
		CoreNameTable::create();
		PoolAllocationTable::create();
		register_input_event_classes();
		ClassDB::register_class<Object>();
		ClassDB::register_class<Node>();
		ClassDB::register_class<Control>();
		ClassDB::register_class<Viewport>();
		ClassDB::register_class<Theme>();
		register_container_types();
		ClassDB::register_virtual_class<Range>();
		ClassDB::register_class<ProgressBar>();
		ClassDB::register_virtual_class<ScrollBar>();
		ClassDB::register_class<HScrollBar>();
		ClassDB::register_class<VScrollBar>();
		ClassDB::register_class<ScrollContainer>();
		Node::init_node_hrcr();
	}
};

EngineSetup &engine_setup() {
	static EngineSetup setup;
	return setup;
}

// The values set, the same for the range and the reference.
const std::vector<double> &values() {
	static std::vector<double> v = [] {
		std::vector<double> out(1024);
		uint32_t x = 142;
		for (double &d : out) {
			x = x * 1103515245u + 12345u;
			d = double((x >> 8) % 2400000) / 1000.0 - 100.0;
		}
		return out;
	}();
	return v;
}

void BM_RangeSetValue(benchmark::State &p_state) {
	engine_setup();
	ProgressBar *bar = new_object<ProgressBar>();
	bar->post_initialize();
	bar->set_step(0.5);
	bar->set_max(1000);
	bar->set_page(10);
	const std::vector<double> &v = values();
	for (auto _ : p_state) {
		for (int i = 0; i < SETS; i++) {
			bar->set_value(v[i & 1023]);
		}
		benchmark::DoNotOptimize(bar->get_value());
	}
	free_object(bar);
}

void BM_RangeSetValueReferenceLoop(benchmark::State &p_state) {
	const std::vector<double> &v = values();
	const double step = 0.5;
	const double min = 0;
	const double max = 1000;
	const double page = 10;
	double stored = 0;
	int changes = 0;
	for (auto _ : p_state) {
		for (int i = 0; i < SETS; i++) {
			double x = std::round(v[i & 1023] / step) * step;
			x = std::clamp(x, min, max - page);
			if (x != stored) {
				stored = x;
				changes++;
			}
			benchmark::DoNotOptimize(stored);
		}
		benchmark::DoNotOptimize(changes);
	}
}

struct ScrollTree {
	EngineSetup &setup = engine_setup();
	ProjectSettings *settings = new_object<ProjectSettings>();
	MessageQueue *queue = new_object<MessageQueue>();
	SceneTree *tree = nullptr;
	ScrollContainer *sc = nullptr;

	ScrollTree() {
		tree = new_object<SceneTree>();
		tree->post_initialize();
		tree->init();
		tree->get_root()->set_size(Size2(1024, 768));
		sc = new_object<ScrollContainer>();
		sc->post_initialize();
		tree->get_root()->add_child(sc);
		sc->set_size(Size2(400, 500));
		for (int i = 0; i < CHILDREN; i++) {
			Control *c = new_object<Control>();
			c->post_initialize();
			c->set_custom_minimum_size(Size2(float(80 + i % 200), float(70000 - i)));
			sc->add_child(c);
		}
		for (int i = 0; i < 4; i++) {
			queue->flush();
		}
	}
	~ScrollTree() {
		tree->finish();
		free_object(tree);
		queue->flush();
		free_object(queue);
		free_object(settings);
	}
};

void BM_ScrollContainerWheelFlushed(benchmark::State &p_state) {
	ScrollTree t;
	Ref<InputEventMouseButton> down;
	down.create_new();
	down->set_button_index(5);
	down->set_pressed(true);
	down->set_factor(1);
	VScrollBar *v = t.sc->get_v_scrollbar();
	for (auto _ : p_state) {
		p_state.PauseTiming();
		v->set_value(0);
		t.queue->flush();
		p_state.ResumeTiming();
		for (int i = 0; i < WHEELS; i++) {
			t.sc->_gui_input(down);
			t.queue->flush();
		}
		benchmark::DoNotOptimize(v->get_value());
	}
}

void BM_ScrollContainerWheelReferenceLoop(benchmark::State &p_state) {
	std::vector<float> min_w(CHILDREN);
	std::vector<float> min_h(CHILDREN);
	for (int i = 0; i < CHILDREN; i++) {
		min_w[i] = float(80 + i % 200);
		min_h[i] = float(70000 - i);
	}
	std::vector<float> x(CHILDREN), y(CHILDREN), w(CHILDREN), h(CHILDREN);
	const double page = 500;
	for (auto _ : p_state) {
		double value = 0;
		for (int e = 0; e < WHEELS; e++) {
			value = std::min(value + page / 8, double(70000) - page);
			const float ofs = float(value);
			float largest_w = 0;
			float largest_h = 0;
			for (int i = 0; i < CHILDREN; i++) {
				largest_w = std::max(largest_w, min_w[i]);
				largest_h = std::max(largest_h, min_h[i]);
				x[i] = 0;
				y[i] = -ofs;
				w[i] = min_w[i];
				h[i] = min_h[i];
			}
			benchmark::DoNotOptimize(largest_w);
			benchmark::DoNotOptimize(largest_h);
			benchmark::DoNotOptimize(y.data());
		}
	}
}

// A fairer reference: the same loop with the numbers read from a record the compiler
// cannot see into (as the range reads them), so the step's division is not folded into
// a multiplication by a constant.
void BM_RangeSetValueReferenceLoopOpaqueRecord(benchmark::State &p_state) {
	struct Record {
		double value = 0, min = 0, max = 1000, step = 0.5, page = 10;
	} rec;
	Record *r = &rec;
	benchmark::DoNotOptimize(r);
	const std::vector<double> &v = values();
	int changes = 0;
	for (auto _ : p_state) {
		for (int i = 0; i < SETS; i++) {
			double x = std::round(v[i & 1023] / r->step) * r->step;
			x = std::clamp(x, r->min, r->max - r->page);
			if (x != r->value) {
				r->value = x;
				changes++;
			}
			benchmark::ClobberMemory();
		}
		benchmark::DoNotOptimize(changes);
	}
}

} // namespace

BENCHMARK(BM_RangeSetValue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RangeSetValueReferenceLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RangeSetValueReferenceLoopOpaqueRecord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollContainerWheelFlushed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollContainerWheelReferenceLoop)->Unit(benchmark::kMillisecond);
