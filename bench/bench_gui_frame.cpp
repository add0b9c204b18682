#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/class_db.h"
#include "core/message_queue.h"
#include "core/os/input_event.h"
#include "core/os/memory.h"
#include "core/project_settings.h"
#include "core/register_core_types.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "drivers/png/image_loader_png.h"
#include "modules/zvscript/zvscript.h"
#include "scene/gui/box_container.h"
#include "scene/gui/control.h"
#include "scene/gui/label.h"
#include "scene/gui/progress_bar.h"
#include "scene/gui/scroll_bar.h"
#include "scene/gui/scroll_container.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/register_scene_types.h"
#include "servers/visual/visual_server_raster.h"

// Costs of the number-holding controls against references in the same run (one thread;
// run with --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
// --benchmark_report_aggregates_only=true and compare the CPU-time medians):
// - a frame (one physics step and one idle frame, with the layout passes and redraws it
//   runs) of 1,000 controls: 200 boxes in a column, each holding two labels and two
//   progress bars whose scripts set the text and the value in _process; the reference is
//   the same frame with C++ nodes doing the same in their process notification;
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

const int BOXES = 200;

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

// Sets its text from a frame counter, as the label script below does.
class CountingLabel : public Label {
	ZARVO_CLASS(CountingLabel, Label);
	int64_t n = 0;

protected:
	void _notification(int p_what) {
		if (p_what == NOTIFICATION_PROCESS) {
			n++;
			set_text(String::from_int64(n % 1000));
		}
	}
};

// Moves its value on by 7 and wraps at 100, as the progress script below does.
class CountingProgress : public ProgressBar {
	ZARVO_CLASS(CountingProgress, ProgressBar);

protected:
	void _notification(int p_what) {
		if (p_what == NOTIFICATION_PROCESS) {
			set_value(std::fmod(get_value() + 7.0, 100.0));
		}
	}
};

const char *const LABEL_SCRIPT = "extends Label\n"
								 "var n = 0\n"
								 "func _process(delta):\n"
								 "\tn += 1\n"
								 "\ttext = str(n % 1000)\n";

const char *const PROGRESS_SCRIPT = "extends ProgressBar\n"
									"func _process(delta):\n"
									"\tvalue = fmod(value + 7.0, 100.0)\n";

void engine_up() {
	if (settings) {
		return;
	}
	register_core_types();
	// The scene types make default textures, which need an image loader.
	register_png_memory_loader();
	register_scene_types();
	ClassDB::register_class<CountingLabel>();
	ClassDB::register_class<CountingProgress>();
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

Ref<ZVScript> compiled(const char *p_source) {
	Ref<ZVScript> script;
	script.create_new();
	script->set_source_code(String(p_source));
	if (script->reload() != OK) {
		script.unref();
	}
	return script;
}

// Argument 1: the labels and bars run scripts; argument 0: they are C++ nodes.
void BM_ControlFrame(benchmark::State &p_state) {
	engine_up();
	const bool scripted = p_state.range(0) != 0;
	const Ref<ZVScript> label_script = compiled(LABEL_SCRIPT);
	const Ref<ZVScript> progress_script = compiled(PROGRESS_SCRIPT);
	if (label_script.is_null() || progress_script.is_null()) {
		p_state.SkipWithError("a script does not compile");
		return;
	}
	SceneTree *tree = new_tree();
	VBoxContainer *column = new_node<VBoxContainer>();
	tree->get_root()->add_child(column);
	ProgressBar *watched = nullptr;
	for (int b = 0; b < BOXES; b++) {
		HBoxContainer *box = new_node<HBoxContainer>();
		column->add_child(box);
		for (int k = 0; k < 2; k++) {
			Label *label = scripted ? new_node<Label>() : new_node<CountingLabel>();
			ProgressBar *bar = scripted ? new_node<ProgressBar>() : new_node<CountingProgress>();
			if (scripted) {
				label->set_script(RefPtr::share(label_script.ptr()));
				bar->set_script(RefPtr::share(progress_script.ptr()));
			} else {
				label->set_process(true);
				bar->set_process(true);
			}
			box->add_child(label);
			box->add_child(bar);
			watched = bar;
		}
	}
	tree->iteration(0.01f);
	tree->idle(0.01f);
	const double start = watched->get_value();
	for (auto _ : p_state) {
		tree->iteration(0.01f);
		tree->idle(0.01f);
	}
	// Every frame moved every bar on by 7.
	double expected = start;
	for (int64_t i = 0; i < int64_t(p_state.iterations()); i++) {
		expected = std::fmod(expected + 7.0, 100.0);
	}
	if (std::fabs(watched->get_value() - expected) > 1e-6) {
		p_state.SkipWithError("the bars did not move");
	}
	p_state.SetItemsProcessed(int64_t(p_state.iterations()) * BOXES * 5);
	free_tree(tree);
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
	engine_up();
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
	MessageQueue *queue = nullptr;
	SceneTree *tree = nullptr;
	ScrollContainer *sc = nullptr;

	ScrollTree() {
		engine_up();
		queue = message_queue;
		tree = new_tree();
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
	~ScrollTree() { free_tree(tree); }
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

// A fairer reference beside the wheel loop: the same placements over arrays, plus what
// each placement must hand every child that moved, as bare nodes do it (no layout
// behind it): the rectangle signal (unconnected: the children have no children) and,
// with the argument 1, one queued redraw whose draw notification emits the draw signal;
// the container gets one deferred sort that emits its signal and one redraw. The queue is flushed after each
// wheel event inside the timing, as the container's own benchmark does.
class ScrollReferenceItem : public Node {
	ZARVO_CLASS(ScrollReferenceItem, Node);

public:
	StringName draw_signal;
	StringName sort_signal;
	void _redraw() {
		notification(CanvasItem::NOTIFICATION_DRAW);
		emit_signal(draw_signal, static_cast<const Variant **>(nullptr), 0);
	}
	void _sort() {
		notification(Container::NOTIFICATION_SORT_CHILDREN);
		emit_signal(sort_signal, static_cast<const Variant **>(nullptr), 0);
	}

protected:
	static void register_methods() {
		const StringName cls = get_class_static();
		ClassDB::bind_method("_redraw", &ScrollReferenceItem::_redraw);
		ClassDB::bind_method("_sort", &ScrollReferenceItem::_sort);
		ClassDB::add_signal(cls, MethodSignature("item_rect_changed"));
		ClassDB::add_signal(cls, MethodSignature("draw"));
		ClassDB::add_signal(cls, MethodSignature("sort_children"));
	}
};

void BM_ScrollContainerWheelReferenceLoopWithSignals(benchmark::State &p_state) {
	const bool with_redraws = p_state.range(0) != 0;
	engine_up();
	static bool registered = false;
	if (!registered) {
		ClassDB::register_class<ScrollReferenceItem>();
		registered = true;
	}
	const StringName rect_changed = "item_rect_changed";
	const StringName redraw = "_redraw";
	const StringName sort = "_sort";
	std::vector<ScrollReferenceItem *> items(CHILDREN);
	for (ScrollReferenceItem *&item : items) {
		item = new_object<ScrollReferenceItem>();
		item->post_initialize();
		item->draw_signal = "draw";
		item->sort_signal = "sort_children";
	}
	ScrollReferenceItem *container = new_object<ScrollReferenceItem>();
	container->post_initialize();
	container->draw_signal = "draw";
	container->sort_signal = "sort_children";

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
			message_queue->push_call(container->get_instance_id(), sort, nullptr, 0);
			message_queue->push_call(container->get_instance_id(), redraw, nullptr, 0);
			float largest_w = 0;
			float largest_h = 0;
			for (int i = 0; i < CHILDREN; i++) {
				largest_w = std::max(largest_w, min_w[i]);
				largest_h = std::max(largest_h, min_h[i]);
				x[i] = 0;
				y[i] = -ofs;
				w[i] = min_w[i];
				h[i] = min_h[i];
				items[i]->emit_signal(rect_changed, static_cast<const Variant **>(nullptr), 0);
				if (with_redraws) {
					message_queue->push_call(items[i]->get_instance_id(), redraw, nullptr, 0);
				}
			}
			benchmark::DoNotOptimize(largest_w);
			benchmark::DoNotOptimize(largest_h);
			benchmark::DoNotOptimize(y.data());
			message_queue->flush();
		}
	}

	for (ScrollReferenceItem *item : items) {
		free_object(item);
	}
	free_object(container);
	message_queue->flush();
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

BENCHMARK(BM_ControlFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RangeSetValue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RangeSetValueReferenceLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RangeSetValueReferenceLoopOpaqueRecord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollContainerWheelFlushed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollContainerWheelReferenceLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollContainerWheelReferenceLoopWithSignals)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
