/*
 * Two benchmarks share one lazily built engine instance and one generated text. The first call to
 * rig() registers the classes, creates the servers and scene tree, installs a theme and prepares
 * one key event per character. The field benchmark then replays those events, while the reference
 * benchmark takes only the characters from the rig and opens its own FreeType face. Each reports
 * its final text width as a counter, so the two measurements can be compared beside their times.
 */
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/engine.h"
#include "core/message_queue.h"
#include "core/os/input_event.h"
#include "core/os/memory.h"
#include "core/project_settings.h"
#include "core/string_name.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "scene/gui/label.h"
#include "scene/gui/line_edit.h"
#include "scene/gui/popup_menu.h"
#include "scene/main/scene_tree.h"
#include "scene/main/timer.h"
#include "scene/main/viewport.h"
#include "scene/resources/dynamic_font.h"
#include "scene/resources/style_box.h"
#include "scene/resources/theme.h"
#include "scene/scene_string_names.h"
#include "servers/visual/visual_server_raster.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

// Typing into a line edit against a reference in the same run (one thread; run with
// --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true and compare the
// CPU-time medians), with DejaVu Sans at 14 pixels: 2,000 characters, one key event
// each, into a focused field 300 pixels wide, against appending the same characters to a
// std::u32string and summing their FreeType advances (FT_Get_Advance).

namespace {

const char *const FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const int CHARACTERS = 2000;

// Words of 1 to 8 lower-case letters from a fixed sequence, separated by spaces.
std::u32string typed_text() {
	// Starting from 143, the first step gives x = 3183869724 after wrapping at 32 bits. Its bits 8
	// to 23 are 50687, and 50687 % 8 = 7 makes the first word 8 letters long. The fixed start
	// keeps the input identical between runs.
	std::u32string out;
	uint32_t x = 143;
	auto next = [&x]() {
		x = x * 1103515245u + 12345u;
		return (x >> 8) & 0xffff;
	};
	while (out.size() < size_t(CHARACTERS)) {
		const int len = 1 + int(next() % 8);
		for (int i = 0; i < len; i++) {
			out += char32_t('a' + next() % 26);
		}
		out += U' ';
	}
	// The last pass starts at 1999 characters at most and adds up to 9, so the string can reach
	// 2008 before it is cut back. The final word may lose letters or its space.
	out.resize(CHARACTERS);
	return out;
}

// Lives until the process ends, since nothing here deletes it. The events match the characters of
// text one for one and in order, and are reused by each iteration.
struct Rig {
	ProjectSettings *settings = nullptr;
	MessageQueue *queue = nullptr;
	Engine *engine = nullptr;
	VisualServer *vs = nullptr;
	SceneTree *tree = nullptr;
	Ref<DynamicFont> font;
	LineEdit *field = nullptr;
	std::u32string text;
	std::vector<Ref<InputEvent>> events;
};

Rig &rig() {
	// The static initializer runs once, on the first call. Names and classes are registered before
	// the first engine object is made, and the servers exist before the scene tree.
	static Rig *instance = []() {
		StringName::setup();
		PoolAllocationTable::create();
		CoreNameTable::create();
		SceneStringNames::create();
		ClassDB::register_class<Object>();
		register_input_event_classes();
		ClassDB::register_virtual_class<VisualServer>();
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
		ClassDB::register_class<Timer>();
		ClassDB::register_class<Viewport>();
		ClassDB::register_class<Control>();
		ClassDB::register_class<Label>();
		ClassDB::register_class<Popup>();
		ClassDB::register_class<PopupMenu>();
		ClassDB::register_class<LineEdit>();
		Node::init_node_hrcr();
		DynamicFont::initialize_live_fonts();

		Rig *r = new Rig;
		r->settings = new_object<ProjectSettings>();
		r->queue = new_object<MessageQueue>();
		r->engine = new_object<Engine>();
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
		Ref<StyleBoxEmpty> style;
		style.create_new();
		Ref<Theme> theme;
		theme.create_new();
		for (const char *type : { "LineEdit", "PopupMenu" }) {
			theme->set_font("font", type, r->font);
		}
		for (const char *box : { "normal", "read_only", "focus" }) {
			theme->set_stylebox(box, "LineEdit", style);
		}
		theme->set_constant("minimum_spaces", "LineEdit", 12);
		// Installed before the field is created, so the font and style boxes are already available
		// when it enters the tree.
		Theme::set_default_theme(theme);

		r->field = new_object<LineEdit>();
		r->field->post_initialize();
		r->tree->get_root()->add_child(r->field);
		r->field->set_size(Size2(300, 24));
		r->field->grab_focus();

		r->text = typed_text();
		for (char32_t c : r->text) {
			Ref<InputEventKey> k;
			k.create_new();
			k->set_pressed(true);
			// Letters take their upper-case code as scancode, so 'a' (97) becomes 65, while a
			// space stays 32. The unicode value keeps the typed case.
			k->set_scancode(c >= U'a' && c <= U'z' ? uint32_t(c - 32) : uint32_t(c));
			k->set_unicode(uint32_t(c));
			r->events.push_back(k);
		}
		// Runs the calls queued during setup now, so they are not charged to the first timed
		// iteration.
		r->queue->flush();
		return r;
	}();
	return *instance;
}

void BM_LineEditType2000(benchmark::State &state) {
	Rig &r = rig();
	for (auto _ : state) {
		// Emptying the field keeps each iteration at 2,000 characters; otherwise the text would
		// grow by that much every time. This reset is part of the measured time.
		r.field->set_text(String());
		for (const Ref<InputEvent> &e : r.events) {
			// Called directly on the field, so routing through the viewport is not measured.
			r.field->_gui_input(e);
		}
		benchmark::DoNotOptimize(r.field->get_text().length());
		// The frame after the typing: redraws and other queued calls.
		r.queue->flush();
	}
	state.counters["width"] = r.field->get_text_width();
}
BENCHMARK(BM_LineEditType2000)->Unit(benchmark::kMicrosecond);

void BM_U32StringAppendFreeTypeAdvances2000(benchmark::State &state) {
	Rig &r = rig();
	FT_Library library;
	FT_Init_FreeType(&library);
	FT_Face face;
	FT_New_Face(library, FONT, 0, &face);
	// A width of 0 means the same as the height, giving the 14 pixels that the field's font uses.
	FT_Set_Pixel_Sizes(face, 0, 14);
	FT_Fixed sum = 0;
	for (auto _ : state) {
		// A new string without a reserve, so its reallocations while growing are timed too.
		std::u32string s;
		sum = 0;
		for (char32_t c : r.text) {
			s.push_back(c);
			FT_Fixed advance = 0;
			FT_Get_Advance(face, FT_Get_Char_Index(face, c), FT_LOAD_DEFAULT, &advance);
			sum += advance;
		}
		benchmark::DoNotOptimize(s.data());
		benchmark::DoNotOptimize(sum);
	}
	// Scaled advances are 16.16 fixed point, so 524288 stands for 8 pixels. The sum restarts in
	// each iteration and holds one pass over the text.
	state.counters["width"] = double(sum) / 65536.0;
	// The face goes first, because closing the library also destroys the faces still open in it.
	FT_Done_Face(face);
	FT_Done_FreeType(library);
}
BENCHMARK(BM_U32StringAppendFreeTypeAdvances2000)->Unit(benchmark::kMicrosecond);

} // namespace
