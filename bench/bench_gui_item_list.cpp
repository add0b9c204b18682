#include <benchmark/benchmark.h>

#include <vector>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/engine.h"
#include "core/image.h"
#include "core/input_map.h"
#include "core/message_queue.h"
#include "core/os/input_event.h"
#include "core/os/memory.h"
#include "core/project_settings.h"
#include "core/string_name.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "scene/gui/item_list.h"
#include "scene/gui/scroll_bar.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/resources/dynamic_font.h"
#include "scene/resources/style_box.h"
#include "scene/resources/texture.h"
#include "scene/resources/theme.h"
#include "scene/scene_string_names.h"
#include "servers/visual/visual_server_raster.h"

// Three ItemList costs against references in the same run (one thread; run with
// --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true and compare the
// CPU-time medians), with 10,000 items of a 16 x 16 icon and a word, in DejaVu Sans at 14
// pixels, four columns in an 800 x 600 list:
// - the layout of all items, then a draw (through the message queue, as in a frame),
//   against a plain loop computing the same rectangles into a std::vector;
// - 10,000 hit tests at spread points, against a linear loop over those rectangles;
// - 10,000 typed keys, each a new one-letter search (the interval passes between keys),
//   each given to the list's input handler, against a plain loop of the same findn over
//   the texts from the item after the current one, wrapping.

namespace {

const char *const FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const int ITEMS = 10000;
const int COLUMNS = 4;
const int HITS = 10000;
const int KEYS = 10000;

// A list whose search clock moves on by more than the interval at every read of a key.
class SteppedItemList : public ItemList {
	ZARVO_CLASS(SteppedItemList, ItemList);

public:
	mutable uint64_t now = 0;

protected:
	uint64_t _get_ticks_msec() const override { return now; }
};

uint32_t next_random(uint32_t &r_state) {
	r_state = r_state * 1103515245u + 12345u;
	return (r_state >> 8) & 0xffff;
}

struct Rig {
	ProjectSettings *settings = nullptr;
	MessageQueue *queue = nullptr;
	Engine *engine = nullptr;
	InputMap *map = nullptr;
	VisualServer *vs = nullptr;
	SceneTree *tree = nullptr;
	Ref<DynamicFont> font;
	Ref<ImageTexture> icon;
	SteppedItemList *list = nullptr;
	std::vector<String> texts;
	std::vector<Point2> points;
	std::vector<CharType> keys;
	int hseparation = 4;
	int vseparation = 2;
	int icon_margin = 4;
	float fit_width = 0;
};

Rig &rig() {
	static Rig *instance = []() {
		StringName::setup();
		PoolAllocationTable::create();
		CoreNameTable::create();
		SceneStringNames::create();
		ClassDB::register_class<Object>();
		ClassDB::register_virtual_class<VisualServer>();
		register_input_event_classes();
		ClassDB::register_class<InputMap>();
		ClassDB::register_class<Image>();
		ClassDB::register_virtual_class<Texture>();
		ClassDB::register_class<ImageTexture>();
		ClassDB::register_virtual_class<Font>();
		ClassDB::register_class<DynamicFontData>();
		ClassDB::register_class<DynamicFont>();
		DynamicFontAtSize::register_class_entry();
		ClassDB::register_virtual_class<StyleBox>();
		ClassDB::register_class<StyleBoxEmpty>();
		ClassDB::register_class<Theme>();
		ClassDB::register_class<Node>();
		ClassDB::register_class<Viewport>();
		ClassDB::register_class<Control>();
		ClassDB::register_virtual_class<Range>();
		ClassDB::register_virtual_class<ScrollBar>();
		ClassDB::register_class<VScrollBar>();
		ClassDB::register_class<ItemList>();
		SteppedItemList::register_class_entry();
		Node::init_node_hrcr();
		DynamicFont::initialize_live_fonts();

		Rig *r = new Rig;
		r->settings = new_object<ProjectSettings>();
		r->queue = new_object<MessageQueue>();
		r->engine = new_object<Engine>();
		r->map = new_object<InputMap>();
		r->map->load_from_globals();
		RasterizerDummy::make_current();
		r->vs = new_object<VisualServerRaster>();
		r->vs->init();
		r->tree = new_object<SceneTree>();
		r->tree->post_initialize();
		r->tree->init();
		r->tree->get_root()->set_size(Size2(1024, 768));

		Ref<DynamicFontData> data;
		data.create_new();
		data->set_font_path(FONT);
		r->font.create_new();
		r->font->set_size(14);
		r->font->set_font_data(data);
		Ref<StyleBoxEmpty> bg;
		bg.create_new();
		bg->set_default_margin(MARGIN_LEFT, 4);
		bg->set_default_margin(MARGIN_TOP, 4);
		bg->set_default_margin(MARGIN_RIGHT, 4);
		bg->set_default_margin(MARGIN_BOTTOM, 4);
		Ref<StyleBoxEmpty> plain;
		plain.create_new();
		Ref<Theme> theme;
		theme.create_new();
		for (const char *type : { "ItemList", "SteppedItemList" }) {
			theme->set_font("font", type, r->font);
			theme->set_stylebox("bg", type, bg);
			for (const char *box : { "bg_focus", "selected", "selected_focus", "cursor", "cursor_unfocused" }) {
				theme->set_stylebox(box, type, plain);
			}
			theme->set_constant("hseparation", type, r->hseparation);
			theme->set_constant("vseparation", type, r->vseparation);
			theme->set_constant("icon_margin", type, r->icon_margin);
			theme->set_constant("line_separation", type, 2);
			theme->set_color("font_color", type, Color(0.6f, 0.6f, 0.6f, 1));
			theme->set_color("font_color_selected", type, Color(1, 1, 1, 1));
			theme->set_color("guide_color", type, Color(0, 0, 0, 0.1f));
		}
		for (const char *box : { "scroll", "scroll_focus", "grabber", "grabber_highlight", "grabber_pressed" }) {
			theme->set_stylebox(box, "VScrollBar", plain);
		}
		Theme::set_default_theme(theme);

		Ref<Image> image;
		image.create_new();
		image->create(16, 16, false, Image::FORMAT_RGBA8);
		r->icon.create_new();
		r->icon->create_from_image(image);

		// Words of 3 to 10 lower-case letters.
		uint32_t state = 149;
		for (int i = 0; i < ITEMS; i++) {
			String word;
			const int len = 3 + int(next_random(state) % 8);
			for (int c = 0; c < len; c++) {
				word += CharType('a' + next_random(state) % 26);
			}
			r->texts.push_back(word);
		}
		r->list = new_object<SteppedItemList>();
		r->list->post_initialize();
		r->tree->get_root()->add_child(r->list);
		r->list->set_size(Size2(800, 600));
		r->list->set_max_columns(COLUMNS);
		for (const String &t : r->texts) {
			r->list->add_item(t, r->icon);
		}
		r->queue->flush();
		r->fit_width = 800 - 8 - r->list->get_v_scroll()->get_minimum_size().x;

		// Points over the whole content, the scroll bar at the top.
		const float height = r->list->get_item_rect(ITEMS - 1).position.y + 30;
		for (int i = 0; i < HITS; i++) {
			r->points.push_back(Point2(float(next_random(state) % 800), float(next_random(state)) / 65536.0f * height));
		}
		for (int i = 0; i < KEYS; i++) {
			r->keys.push_back(CharType('a' + next_random(state) % 26));
		}
		return r;
	}();
	return *instance;
}

// Puts the list back to the top, with its pending draw done, so that each benchmark sees
// the same state whatever ran before it.
void reset_view(Rig &p_rig) {
	p_rig.list->get_v_scroll()->set_value(0);
	p_rig.queue->flush();
}

// ---- Layout and draw ----

void BM_ItemListLayoutAndDraw(benchmark::State &state) {
	Rig &r = rig();
	reset_view(r);
	for (auto _ : state) {
		r.list->set_fixed_column_width(0); // marks the layout stale
		r.queue->flush();
	}
	state.counters["columns"] = r.list->get_current_columns();
}
BENCHMARK(BM_ItemListLayoutAndDraw)->Unit(benchmark::kMillisecond);

// The same rectangles: each item's size from its icon and its text, rows of four, each
// row as high as its highest item.
void compute_rects(const Rig &p_rig, std::vector<Rect2> &r_rects) {
	const int count = int(p_rig.texts.size());
	r_rects.resize(count);
	float y = 0;
	for (int row = 0; row * COLUMNS < count; row++) {
		float x = 0;
		int row_height = 0;
		const int first = row * COLUMNS;
		const int end = std::min(first + COLUMNS, count);
		for (int i = first; i < end; i++) {
			const Size2 s = p_rig.font->get_string_size(p_rig.texts[i]);
			Size2 size(16 + float(p_rig.icon_margin) + s.width, std::max(16.0f, s.height));
			size += Size2(float(p_rig.hseparation), float(p_rig.vseparation));
			r_rects[i] = Rect2(Point2(x, y), size);
			row_height = std::max(row_height, int(size.height));
			x += size.width + float(p_rig.hseparation);
		}
		for (int i = first; i < end; i++) {
			r_rects[i].size.height = float(row_height);
		}
		y += float(row_height + p_rig.vseparation);
	}
}

void BM_PlainLoopComputingTheRectangles(benchmark::State &state) {
	Rig &r = rig();
	std::vector<Rect2> rects;
	for (auto _ : state) {
		compute_rects(r, rects);
		benchmark::DoNotOptimize(rects.data());
	}
	// The same rectangles as the list's.
	int differ = 0;
	for (int i = 0; i < ITEMS; i++) {
		differ += rects[i] != r.list->get_item_rect(i) ? 1 : 0;
	}
	state.counters["differ"] = differ;
}
BENCHMARK(BM_PlainLoopComputingTheRectangles)->Unit(benchmark::kMillisecond);

// ---- Hit tests ----

void BM_ItemListHitTests(benchmark::State &state) {
	Rig &r = rig();
	reset_view(r);
	int64_t sum = 0;
	for (auto _ : state) {
		for (const Point2 &p : r.points) {
			sum += r.list->get_item_at_position(p, true);
		}
	}
	benchmark::DoNotOptimize(sum);
	state.counters["sum"] = double(sum) / double(state.iterations());
}
BENCHMARK(BM_ItemListHitTests)->Unit(benchmark::kMillisecond);

void BM_LinearLoopOverTheRectangles(benchmark::State &state) {
	Rig &r = rig();
	// The rectangles as the hit test sees them: the last column reaches the right edge.
	std::vector<Rect2> rects;
	for (int i = 0; i < ITEMS; i++) {
		Rect2 rect = r.list->get_item_rect(i);
		if (i % COLUMNS == COLUMNS - 1) {
			rect.size.width = r.list->get_size().width - rect.position.x;
		}
		rects.push_back(rect);
	}
	const Point2 offset(4, 4);
	int64_t sum = 0;
	for (auto _ : state) {
		for (const Point2 &p : r.points) {
			const Point2 q = p - offset;
			int hit = -1;
			for (int i = 0; i < ITEMS; i++) {
				if (rects[i].has_point(q)) {
					hit = i;
					break;
				}
			}
			sum += hit;
		}
	}
	benchmark::DoNotOptimize(sum);
	state.counters["sum"] = double(sum) / double(state.iterations());
}
BENCHMARK(BM_LinearLoopOverTheRectangles)->Unit(benchmark::kMillisecond);

// ---- Typed keys ----

void BM_ItemListTypedKeys(benchmark::State &state) {
	Rig &r = rig();
	std::vector<Ref<InputEvent>> events;
	for (CharType c : r.keys) {
		Ref<InputEventKey> k(new_object<InputEventKey>());
		k->set_pressed(true);
		k->set_unicode(c);
		events.push_back(k);
	}
	r.list->select(0);
	reset_view(r);
	for (auto _ : state) {
		for (const Ref<InputEvent> &e : events) {
			r.list->now += 5000;
			r.list->_gui_input(e);
		}
	}
	state.counters["current"] = r.list->get_current();
}
BENCHMARK(BM_ItemListTypedKeys)->Unit(benchmark::kMillisecond);

void BM_PlainFindnLoop(benchmark::State &state) {
	Rig &r = rig();
	const int count = int(r.texts.size());
	int current = 0;
	for (auto _ : state) {
		for (CharType c : r.keys) {
			const String typed = String::chr(c);
			for (int n = 1; n < count; n++) {
				const int i = (current + n) % count;
				if (r.texts[i].findn(typed) == 0) {
					current = i;
					break;
				}
			}
		}
	}
	benchmark::DoNotOptimize(current);
	state.counters["current"] = current;
}
BENCHMARK(BM_PlainFindnLoop)->Unit(benchmark::kMillisecond);

} // namespace
