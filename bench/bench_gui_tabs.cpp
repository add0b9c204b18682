#include <benchmark/benchmark.h>

#include <vector>

#include "core/class_db.h"
#include "core/message_queue.h"
#include "core/os/memory.h"
#include "core/project_settings.h"
#include "core/register_core_types.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "drivers/png/image_loader_png.h"
#include "modules/zvscript/zvscript.h"
#include "scene/gui/tab_container.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/register_scene_types.h"
#include "scene/resources/font.h"
#include "scene/resources/style_box.h"
#include "servers/visual/visual_server_raster.h"

// Costs of the tab container against references in the same run (one thread; run with
// --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
// --benchmark_report_aggregates_only=true and compare the CPU-time medians), on a
// container 1,024 wide of 200 pages in the default theme:
// - a draw through the message queue, 10,000 hit tests at spread points of the header and
//   1,000 get_tab_control calls; the reference is a plain loop over the same children and
//   tab widths kept in std::vectors: the drawn run's style boxes and titles sent straight
//   to the canvas, a scan of the widths for each point and an index into the children;
// - a frame (one physics step and one idle frame with the redraw) in which a node
//   switches to the next tab, retitles 50 tabs and moves one page to the end; argument 1
//   runs it as a .zv script's _process, argument 0 as the same calls from C++.

namespace {

const int PAGES = 200;
const int HIT_TESTS = 10000;
const int LOOKUPS = 1000;
const int RETITLES = 50;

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

// Does each process step what the script below does.
class TabSwitcher : public Node {
	ZARVO_CLASS(TabSwitcher, Node);

public:
	TabContainer *tabs = nullptr;
	int64_t n = 0;

protected:
	void _notification(int p_what) {
		if (p_what != NOTIFICATION_PROCESS) {
			return;
		}
		n++;
		tabs->set_current_tab(int((tabs->get_current_tab() + 1) % PAGES));
		for (int i = 0; i < RETITLES; i++) {
			tabs->set_tab_title(i, String("Tab ") + String::from_int64((n + i) % 1000));
		}
		tabs->move_child(tabs->get_child(0), PAGES - 1);
	}
};

const char *const SWITCH_SCRIPT = "extends Node\n"
								  "var tabs\n"
								  "var n = 0\n"
								  "func _process(delta):\n"
								  "\tn += 1\n"
								  "\ttabs.current_tab = (tabs.current_tab + 1) % 200\n"
								  "\tfor i in range(50):\n"
								  "\t\ttabs.set_tab_title(i, \"Tab \" + str((n + i) % 1000))\n"
								  "\ttabs.move_child(tabs.get_child(0), 199)\n";

void engine_up() {
	if (settings) {
		return;
	}
	register_core_types();
	register_png_memory_loader();
	register_scene_types();
	ClassDB::register_class<TabSwitcher>();
	settings = new_object<ProjectSettings>();
	register_zvscript_types();
	ZVScriptLanguage::get_singleton()->init();
	message_queue = new_object<MessageQueue>();
	RasterizerDummy::make_current();
	visual_server = new_object<VisualServerRaster>();
	visual_server->init();
	atexit(engine_down);
}

template <class T>
T *new_node() {
	T *node = new_object<T>();
	node->post_initialize();
	return node;
}

struct Rig {
	SceneTree *tree = nullptr;
	TabContainer *tabs = nullptr;
	std::vector<Point2> points;
	std::vector<int> lookups;
};

SceneTree *new_tree() {
	SceneTree *tree = new_object<SceneTree>();
	tree->post_initialize();
	tree->init();
	tree->get_root()->set_size(Size2(1024, 768));
	return tree;
}

TabContainer *new_container(SceneTree *p_tree) {
	TabContainer *tabs = new_node<TabContainer>();
	p_tree->get_root()->add_child(tabs);
	tabs->set_size(Size2(1024, 600));
	for (int i = 0; i < PAGES; i++) {
		Control *page = new_node<Control>();
		page->set_name(String("Page ") + String::from_int64(i));
		tabs->add_child(page);
	}
	message_queue->flush();
	return tabs;
}

Rig &rig() {
	static Rig *instance = [] {
		engine_up();
		Rig *r = new Rig;
		r->tree = new_tree();
		r->tabs = new_container(r->tree);
		// Scrolled into the middle, so that the drawn run starts past the first tab.
		for (int i = 0; i < 50; i++) {
			r->tabs->update();
			message_queue->flush();
			if (r->tabs->get_first_shown_tab() >= 50) {
				break;
			}
			Ref<InputEventMouseButton> press;
			press.create_new();
			press->set_button_index(1);
			press->set_pressed(true);
			const float x = r->tabs->get_size().width - 2;
			press->set_position(Point2(x, 5));
			r->tabs->_gui_input(press);
		}
		uint32_t x = 153;
		const float height = float(r->tabs->_get_header_height());
		for (int i = 0; i < HIT_TESTS; i++) {
			x = x * 1103515245u + 12345u;
			r->points.push_back(Point2(float((x >> 8) % 1024u), float((x >> 4) % uint32_t(height + 10))));
		}
		for (int i = 0; i < LOOKUPS; i++) {
			x = x * 1103515245u + 12345u;
			r->lookups.push_back(int((x >> 8) % uint32_t(PAGES + 10)) - 5);
		}
		return r;
	}();
	return *instance;
}

void BM_TabContainerDrawHitsLookups(benchmark::State &p_state) {
	Rig &r = rig();
	int64_t hits = 0;
	for (auto _ : p_state) {
		r.tabs->update();
		message_queue->flush();
		for (const Point2 &p : r.points) {
			hits += r.tabs->_tab_index_at_point(p);
		}
		for (int i : r.lookups) {
			benchmark::DoNotOptimize(r.tabs->get_tab_control(i));
		}
	}
	benchmark::DoNotOptimize(hits);
}

void BM_TabContainerDrawHitsLookupsReferenceLoop(benchmark::State &p_state) {
	Rig &r = rig();
	TabContainer *tabs = r.tabs;
	// The same children, widths and layout results, kept in plain vectors.
	std::vector<Control *> children;
	std::vector<int> widths;
	std::vector<String> titles;
	for (int i = 0; i < tabs->get_tab_count(); i++) {
		children.push_back(tabs->get_tab_control(i));
		widths.push_back(tabs->_get_tab_width(i));
		titles.push_back(tabs->tr(tabs->get_tab_title(i)));
	}
	const int first = tabs->get_first_shown_tab();
	const int last = tabs->get_last_shown_tab();
	const int x_offset = tabs->get_tabs_x_offset();
	const float header = float(tabs->_get_header_height());
	const Ref<StyleBox> bg = tabs->get_stylebox("tab_bg");
	const Ref<StyleBox> fg = tabs->get_stylebox("tab_fg");
	const Ref<StyleBox> panel = tabs->get_stylebox("panel");
	const Ref<Font> font = tabs->get_font("font");
	const Color color = tabs->get_color("font_color_bg");
	const float buttons = float(tabs->get_icon("increment")->get_width() + tabs->get_icon("decrement")->get_width());
	const RID ci = tabs->get_canvas_item();
	VisualServer *vs = VisualServer::get_singleton();
	const Size2 size = tabs->get_size();
	int64_t hits = 0;
	for (auto _ : p_state) {
		vs->canvas_item_clear(ci);
		int x = x_offset;
		for (int i = first; i <= last; i++) {
			const Ref<StyleBox> &style = i == tabs->get_current_tab() ? fg : bg;
			style->draw(ci, Rect2(float(x), 0, float(widths[i]), header));
			font->draw(ci, Point2(float(x) + style->get_margin(MARGIN_LEFT), header * 0.5f), titles[i], color);
			x += widths[i];
		}
		panel->draw(ci, Rect2(0, header, size.width, size.height - header));
		for (const Point2 &p : r.points) {
			int found = -1;
			if (p.x >= float(x_offset) && p.y <= header && p.x <= size.width - buttons) {
				int px = int(p.x) - x_offset;
				for (int i = first; i <= last; i++) {
					if (widths[i] > px) {
						found = i;
						break;
					}
					px -= widths[i];
				}
			}
			hits += found;
		}
		for (int i : r.lookups) {
			benchmark::DoNotOptimize(i >= 0 && i < int(children.size()) ? children[i] : nullptr);
		}
	}
	benchmark::DoNotOptimize(hits);
}

// Argument 1: the switching node runs a script; argument 0: it is the C++ node.
void BM_TabFrame(benchmark::State &p_state) {
	engine_up();
	const bool scripted = p_state.range(0) != 0;
	SceneTree *tree = new_tree();
	TabContainer *tabs = new_container(tree);
	Node *switcher = nullptr;
	Ref<ZVScript> script;
	if (scripted) {
		script.create_new();
		script->set_source_code(String(SWITCH_SCRIPT));
		if (script->reload() != OK) {
			p_state.SkipWithError("the script does not compile");
			return;
		}
		switcher = new_node<Node>();
		switcher->set_script(RefPtr::share(script.ptr()));
		switcher->set("tabs", tabs);
	} else {
		TabSwitcher *s = new_node<TabSwitcher>();
		s->tabs = tabs;
		s->set_process(true);
		switcher = s;
	}
	tree->get_root()->add_child(switcher);
	tree->iteration(0.01f);
	tree->idle(0.01f);
	for (auto _ : p_state) {
		tree->iteration(0.01f);
		tree->idle(0.01f);
	}
	// Retitled before the move: the tabs now first carry the new titles.
	if (!tabs->get_tab_title(0).begins_with("Tab ") || tabs->get_child_count() != PAGES) {
		p_state.SkipWithError("the frame did not run");
	}
	tree->finish();
	free_object(tree);
	message_queue->flush();
}

} // namespace

BENCHMARK(BM_TabContainerDrawHitsLookups)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TabContainerDrawHitsLookupsReferenceLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TabFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
