/*
 * Builds one headless engine with two popup menus on first use and times each menu against
 * hand-written loops over the same data. The fixed multiplier sequence makes the points and key
 * events identical from run to run. The size, draw and hit pair works on the large menu, and its
 * reference draws into that menu's own canvas item, so it has to redraw the menu when it ends. The
 * shortcut pair works on the menu with submenus, and its reference scans a flat list of key codes
 * recorded while that menu was filled.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/engine.h"
#include "core/image.h"
#include "core/input_map.h"
#include "core/message_queue.h"
#include "core/os/input_event.h"
#include "core/os/keyboard.h"
#include "core/os/memory.h"
#include "core/project_settings.h"
#include "core/string_name.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "scene/gui/popup_menu.h"
#include "scene/gui/shortcut.h"
#include "scene/main/scene_tree.h"
#include "scene/main/timer.h"
#include "scene/main/viewport.h"
#include "scene/resources/dynamic_font.h"
#include "scene/resources/style_box.h"
#include "scene/resources/texture.h"
#include "scene/resources/theme.h"
#include "scene/scene_string_names.h"
#include "servers/visual/visual_server_raster.h"

// Two PopupMenu costs against references in the same run (one thread; run with
// --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true and compare the
// CPU-time medians):
// - a 1,000-row menu in DejaVu Sans at 14 pixels: its minimum size, one draw through the
//   message queue and 10,000 hit tests at spread points, against a plain loop over the
//   same row heights and widths, the same text draws sent straight to the canvas at rows
//   kept in a std::vector of rectangles, and a scan of that vector for the same points;
// - 1,000 key events, each firing one row, given to a closed menu of 200 rows of which
//   every tenth opens a submenu of 10 rows, against a plain loop comparing the same key
//   codes in the same order (rows, then each submenu after its row).

namespace {

const char *const FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const int ROWS = 1000;
const int HIT_TESTS = 10000;
const int SHORTCUT_ROWS = 200;
// Has to stay below 16, because code_of leaves 16 codes per row and number 0 is taken by the row
// itself.
const int SUBMENU_ROWS = 10;
const int ACTIVATIONS = 1000;

// State shared by the benchmarks below. It is built once and kept until the process ends, so
// whatever a benchmark changes here is seen by the next one.
struct Rig {
	ProjectSettings *settings = nullptr;
	MessageQueue *queue = nullptr;
	Engine *engine = nullptr;
	InputMap *map = nullptr;
	VisualServer *vs = nullptr;
	SceneTree *tree = nullptr;
	Ref<DynamicFont> font;
	Ref<StyleBoxFlat> style;
	PopupMenu *big = nullptr;
	std::vector<Point2> points;
	PopupMenu *keyed = nullptr;
	// Key codes in the order the search visits them, with -1 ending a submenu.
	std::vector<uint32_t> visit_codes;
	std::vector<Ref<InputEvent>> events;
	std::vector<uint32_t> event_codes;
};

// Gives each row and submenu entry its own key code: 16 codes per row, with p_sub 0 for the row
// itself and 1 to 10 for its submenu entries. Row 9, entry 1 gives 0x100 + 144 + 1 = 0x191 with
// mask (9 + 1) % 4 = 2, which is Ctrl+Shift. The 0x100 base keeps every result nonzero, which
// leaves 0 free as a marker in visit_codes.
uint32_t code_of(int p_row, int p_sub) {
	const uint32_t masks[4] = { KEY_MASK_CTRL, KEY_MASK_ALT, KEY_MASK_CTRL | KEY_MASK_SHIFT, KEY_MASK_META };
	return uint32_t(0x100 + p_row * 16 + p_sub) | masks[(p_row + p_sub) % 4];
}

// Runs the setup inside the initializer of a static, so the first benchmark to call it pays the
// cost before its timed loop and later calls return the same object.
Rig &rig() {
	static Rig *instance = []() {
		StringName::setup();
		PoolAllocationTable::create();
		CoreNameTable::create();
		SceneStringNames::create();
		ClassDB::register_class<Object>();
		ClassDB::register_virtual_class<VisualServer>();
		ClassDB::register_class<Image>();
		ClassDB::register_virtual_class<Texture>();
		ClassDB::register_class<ImageTexture>();
		ClassDB::register_virtual_class<Font>();
		ClassDB::register_class<DynamicFontData>();
		ClassDB::register_class<DynamicFont>();
		DynamicFontAtSize::register_class_entry();
		ClassDB::register_virtual_class<StyleBox>();
		ClassDB::register_class<StyleBoxFlat>();
		ClassDB::register_class<Theme>();
		ClassDB::register_class<Node>();
		ClassDB::register_class<Viewport>();
		ClassDB::register_class<Timer>();
		ClassDB::register_class<Control>();
		register_input_event_classes();
		ClassDB::register_class<InputMap>();
		ClassDB::register_class<ShortCut>();
		ClassDB::register_class<PopupMenu>();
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
		r->style.create_new();
		for (int m = 0; m < 4; m++) {
			r->style->set_default_margin(Margin(m), 4);
		}
		Ref<Theme> theme;
		theme.create_new();
		for (const char *box : { "panel", "hover", "separator", "labeled_separator_left", "labeled_separator_right" }) {
			theme->set_stylebox(box, "PopupMenu", r->style);
		}
		theme->set_font("font", "PopupMenu", r->font);
		theme->set_constant("vseparation", "PopupMenu", 4);
		theme->set_constant("hseparation", "PopupMenu", 4);
		theme->set_color("font_color", "PopupMenu", Color(0.88f, 0.88f, 0.88f, 1));
		// Set before the first menu is made, so that the sizes taken below come from this font and
		// these separations.
		Theme::set_default_theme(theme);

		r->big = new_object<PopupMenu>();
		r->big->post_initialize();
		r->tree->get_root()->add_child(r->big);
		for (int i = 0; i < ROWS; i++) {
			r->big->add_item(String("Menu entry ") + String::from_int64(i));
		}
		// The hit points below are spread over this size and the reference builds its rows from
		// it, so it has to be fixed before either is made.
		r->big->set_size(r->big->get_minimum_size());
		const Size2 size = r->big->get_size();
		uint32_t x = 147;
		for (int i = 0; i < HIT_TESTS; i++) {
			x = x * 1103515245u + 12345u;
			// x stays within the width, while y runs from 10 above the menu to just under 10 below
			// it, so some points miss every row. The low bits of x are shifted out because they
			// repeat with short periods in this kind of sequence.
			r->points.push_back(Point2(float((x >> 8) % uint32_t(size.x)), float((x >> 4) % uint32_t(size.y + 20)) - 10));
		}

		r->keyed = new_object<PopupMenu>();
		r->keyed->post_initialize();
		r->tree->get_root()->add_child(r->keyed);
		r->keyed->set_hide_on_item_selection(false);
		for (int i = 0; i < SHORTCUT_ROWS; i++) {
			if (i % 10 == 9) {
				PopupMenu *sub = new_object<PopupMenu>();
				sub->post_initialize();
				sub->set_name(String("sub") + String::from_int64(i));
				sub->set_hide_on_item_selection(false);
				r->keyed->add_child(sub);
				// The row refers to its submenu by node name, hence the distinct name for each one
				// and the child being added first.
				r->keyed->add_submenu_item(String("More ") + String::from_int64(i), sub->get_name());
				// A row that opens a submenu has no key code of its own. The 0 keeps its place in
				// the visiting order, so the list holds 180 row codes, 20 zeros and 200 submenu
				// codes.
				r->visit_codes.push_back(0);
				for (int j = 0; j < SUBMENU_ROWS; j++) {
					sub->add_item(String("Sub entry ") + String::from_int64(j), -1, code_of(i, j + 1));
					r->visit_codes.push_back(code_of(i, j + 1));
				}
			} else {
				r->keyed->add_item(String("Entry ") + String::from_int64(i), -1, code_of(i, 0));
				r->visit_codes.push_back(code_of(i, 0));
			}
		}
		for (int i = 0; i < ACTIVATIONS; i++) {
			x = x * 1103515245u + 12345u;
			const uint32_t code = r->visit_codes[(x >> 8) % r->visit_codes.size()];
			// A draw that lands on a 0 marker falls back to the first row's code, so each event
			// carries the code of a real row.
			const uint32_t pick = code != 0 ? code : code_of(0, 0);
			Ref<InputEventKey> key;
			key.create_new();
			key->set_pressed(true);
			// Splits the packed code into the bare key and its modifier flags, which
			// get_scancode_with_modifiers joins again in the reference loop.
			key->set_scancode(pick & KEY_CODE_MASK);
			key->set_control(pick & KEY_MASK_CTRL);
			key->set_shift(pick & KEY_MASK_SHIFT);
			key->set_alt(pick & KEY_MASK_ALT);
			key->set_metakey(pick & KEY_MASK_META);
			r->events.push_back(key);
			r->event_codes.push_back(pick);
		}
		// Runs the calls queued during setup now, so that they are not charged to the first timed
		// iteration.
		r->queue->flush();
		return r;
	}();
	return *instance;
}

void BM_Menu1000RowsSizeDrawHits(benchmark::State &state) {
	Rig &r = rig();
	int64_t hits = 0;
	for (auto _ : state) {
		benchmark::DoNotOptimize(r.big->get_minimum_size());
		r.big->update();
		// The redraw requested by update waits in the queue, so the flush has to be inside the
		// timed loop for the draw to be measured.
		r.queue->flush();
		for (const Point2 &p : r.points) {
			hits += r.big->_item_at_position(p);
		}
		benchmark::DoNotOptimize(hits);
	}
}
BENCHMARK(BM_Menu1000RowsSizeDrawHits)->Unit(benchmark::kMillisecond);

void BM_Menu1000RowsSizeDrawHitsPlainLoop(benchmark::State &state) {
	Rig &r = rig();
	// The row heights and text widths, measured once; the texts and the draw origin.
	std::vector<float> heights, widths;
	std::vector<String> texts;
	for (int i = 0; i < ROWS; i++) {
		texts.push_back(r.big->get_item_text(i));
		heights.push_back(r.font->get_height());
		widths.push_back(r.font->get_string_size(texts.back()).x);
	}
	const Size2 size = r.big->get_size();
	const Point2 offset = r.style->get_offset();
	const float ascent = r.font->get_ascent();
	// Has to match the vseparation constant given to the theme, or the reference lays out
	// different rows from the menu.
	const float v = 4;
	const RID item = r.big->get_canvas_item();
	std::vector<Rect2> rows(ROWS);
	int64_t hits = 0;
	for (auto _ : state) {
		float width = 0, height = 0;
		for (int i = 0; i < ROWS; i++) {
			width = std::max(width, widths[i]);
			// The separation goes only between rows, so 1,000 rows add 999 of them.
			height += heights[i] + (i > 0 ? v : 0);
		}
		benchmark::DoNotOptimize(width + height);
		// Without the clear, each iteration would add its draws to those of the one before.
		r.vs->canvas_item_clear(item);
		r.style->draw(item, Rect2(Point2(), size));
		float y = offset.y;
		for (int i = 0; i < ROWS; i++) {
			if (i > 0) {
				y += v;
			}
			// Each rectangle takes in the separation above its text, so the rows meet without
			// gaps. With offset.y 4 and a height of 17, row 0 covers 0 to 21, the next text starts
			// at 25 and row 1 covers 21 to 42.
			rows[i] = Rect2(0, y - v, size.x, heights[i] + v);
			r.font->draw(item, Point2(offset.x, y + ascent), texts[i], Color(0.88f, 0.88f, 0.88f, 1));
			y += heights[i];
		}
		for (const Point2 &p : r.points) {
			// A point outside the rows is compared with all 1,000 rectangles and counts as -1.
			int found = -1;
			for (int i = 0; i < ROWS; i++) {
				if (rows[i].has_point(p)) {
					found = i;
					break;
				}
			}
			hits += found;
		}
		benchmark::DoNotOptimize(hits);
	}
	// Puts the menu's own drawing back on the canvas item, since repetitions of the benchmarks may
	// be interleaved.
	r.big->update();
	r.queue->flush();
}
BENCHMARK(BM_Menu1000RowsSizeDrawHitsPlainLoop)->Unit(benchmark::kMillisecond);

void BM_Shortcuts1000Activations200Rows(benchmark::State &state) {
	Rig &r = rig();
	int64_t fired = 0;
	for (auto _ : state) {
		for (const Ref<InputEvent> &e : r.events) {
			fired += r.keyed->activate_item_by_shortcut(e, false) ? 1 : 0;
		}
		benchmark::DoNotOptimize(fired);
	}
}
BENCHMARK(BM_Shortcuts1000Activations200Rows)->Unit(benchmark::kMillisecond);

void BM_Shortcuts1000Activations200RowsPlainLoop(benchmark::State &state) {
	Rig &r = rig();
	int64_t fired = 0;
	for (auto _ : state) {
		for (size_t e = 0; e < r.events.size(); e++) {
			// The rig fills events with key events alone, so the cast result is used without a
			// null check.
			const InputEventKey *k = Object::cast_to<InputEventKey>(r.events[e].ptr());
			const uint32_t code = k->get_scancode_with_modifiers();
			// The scan stops at the first match, so its cost grows with the position of the code.
			// Entry 1 of row 9 is found at the 11th comparison, after nine row codes and the 0 of
			// row 9, which matches no event.
			for (uint32_t c : r.visit_codes) {
				if (c == code) {
					fired++;
					break;
				}
			}
		}
		benchmark::DoNotOptimize(fired);
	}
}
BENCHMARK(BM_Shortcuts1000Activations200RowsPlainLoop)->Unit(benchmark::kMillisecond);

} // namespace
