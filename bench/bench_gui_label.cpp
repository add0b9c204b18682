#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/engine.h"
#include "core/message_queue.h"
#include "core/os/memory.h"
#include "core/project_settings.h"
#include "core/string_name.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "scene/gui/label.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/resources/dynamic_font.h"
#include "scene/resources/style_box.h"
#include "scene/resources/theme.h"
#include "scene/scene_string_names.h"
#include "servers/visual/visual_server_canvas.h"
#include "servers/visual/visual_server_globals.h"
#include "servers/visual/visual_server_raster.h"

// Last: glib defines MIN and MAX as macros, which the engine's headers must not see.
#include <pango/pangoft2.h>

// Two Label costs against references in the same run (one thread; run with
// --benchmark_repetitions=7 --benchmark_enable_random_interleaving=true and compare the
// CPU-time medians), with DejaVu Sans at 14 pixels:
// - the autowrap layout of 64 KB of words at width 400, against Pango 1.50 (PangoFT2)
//   counting the lines of the same text at the same width;
// - drawing 1,000 labels of 20 characters (each redrawn through the message queue as in
//   a frame), against sending the same glyph rectangles straight to the canvas server;
//   beside it, the same characters drawn through the font's draw_char alone.

namespace {

const char *const FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const int LABELS = 1000;

// Words of 1 to 10 lower-case letters from a fixed sequence, a paragraph every 500 bytes
// or so, 64 KB in all.
std::string words_64k() {
	std::string out;
	uint32_t x = 113;
	auto next = [&x]() {
		x = x * 1103515245u + 12345u;
		return (x >> 8) & 0xffff;
	};
	while (out.size() < 65536) {
		const int len = 1 + int(next() % 10);
		for (int i = 0; i < len; i++) {
			out += char('a' + next() % 26);
		}
		out += next() % 80 == 0 ? '\n' : ' ';
	}
	out.resize(65536);
	return out;
}

struct Rig {
	ProjectSettings *settings = nullptr;
	MessageQueue *queue = nullptr;
	Engine *engine = nullptr;
	VisualServer *vs = nullptr;
	SceneTree *tree = nullptr;
	Ref<DynamicFont> font;
	Label *wrapped = nullptr;
	std::vector<Label *> labels;
	std::string text;
};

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
		ClassDB::register_class<StyleBoxEmpty>();
		ClassDB::register_class<Theme>();
		ClassDB::register_class<Node>();
		ClassDB::register_class<Viewport>();
		ClassDB::register_class<Control>();
		ClassDB::register_class<Label>();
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
		theme->set_font("font", "Label", r->font);
		theme->set_stylebox("normal", "Label", style);
		theme->set_color("font_color", "Label", Color(1, 1, 1, 1));
		theme->set_color("font_color_shadow", "Label", Color(0, 0, 0, 0));
		theme->set_color("font_outline_modulate", "Label", Color(1, 1, 1, 1));
		theme->set_constant("line_spacing", "Label", 3);
		Theme::set_default_theme(theme);

		r->text = words_64k();
		r->wrapped = new_object<Label>();
		r->wrapped->post_initialize();
		r->wrapped->set_autowrap(true);
		r->wrapped->set_clip_text(true); // Keeps the width at 400.
		r->tree->get_root()->add_child(r->wrapped);
		r->wrapped->set_size(Size2(400, 100));
		r->wrapped->set_text(String::utf8(r->text.c_str()));
		r->wrapped->hide();

		const String twenty = String::utf8("Quick brown fox jump");
		for (int i = 0; i < LABELS; i++) {
			Label *l = new_object<Label>();
			l->post_initialize();
			l->set_text(twenty);
			r->tree->get_root()->add_child(l);
			l->set_position(Point2(float(i % 10) * 100, float(i / 10) * 7));
			r->labels.push_back(l);
		}
		r->queue->flush();
		return r;
	}();
	return *instance;
}

void BM_LabelAutowrapLayout64K(benchmark::State &state) {
	Rig &r = rig();
	int lines = 0;
	for (auto _ : state) {
		r.wrapped->rebuild_layout();
		lines = r.wrapped->get_line_count();
		benchmark::DoNotOptimize(lines);
	}
	state.counters["lines"] = lines;
}
BENCHMARK(BM_LabelAutowrapLayout64K)->Unit(benchmark::kMillisecond);

void BM_PangoLineCount64K(benchmark::State &state) {
	Rig &r = rig();
	PangoFontMap *map = pango_ft2_font_map_new();
	PangoContext *context = pango_font_map_create_context(map);
	PangoFontDescription *desc = pango_font_description_from_string("DejaVu Sans");
	pango_font_description_set_absolute_size(desc, 14 * PANGO_SCALE);
	pango_context_set_font_description(context, desc);
	PangoLayout *layout = pango_layout_new(context);
	pango_layout_set_width(layout, 400 * PANGO_SCALE);
	pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
	int lines = 0;
	for (auto _ : state) {
		// Setting the text drops the previous layout, as a rebuild does.
		pango_layout_set_text(layout, r.text.c_str(), int(r.text.size()));
		lines = pango_layout_get_line_count(layout);
		benchmark::DoNotOptimize(lines);
	}
	state.counters["lines"] = lines;
	g_object_unref(layout);
	pango_font_description_free(desc);
	g_object_unref(context);
	g_object_unref(map);
}
BENCHMARK(BM_PangoLineCount64K)->Unit(benchmark::kMillisecond);

void BM_Draw1000Labels(benchmark::State &state) {
	Rig &r = rig();
	for (auto _ : state) {
		for (Label *l : r.labels) {
			l->update();
		}
		r.queue->flush();
	}
}
BENCHMARK(BM_Draw1000Labels)->Unit(benchmark::kMicrosecond);

// The glyph rectangles of one label as its draw left them on the canvas.
struct Glyph {
	Rect2 rect;
	RID texture;
	Rect2 source;
	Color modulate;
};

void BM_Draw1000LabelsStraightToTheServer(benchmark::State &state) {
	Rig &r = rig();
	std::vector<Glyph> glyphs;
	{
		const VisualServerCanvas::Item *item = VSG::canvas->canvas_item_owner.getornull(r.labels[0]->get_canvas_item());
		for (uint32_t i = 0; i < item->commands.size(); i++) {
			if (item->commands[i]->type == RasterizerCanvas::Item::Command::TYPE_RECT) {
				const auto *rect = static_cast<const RasterizerCanvas::Item::CommandRect *>(item->commands[i]);
				glyphs.push_back(Glyph{ rect->rect, rect->texture, rect->source, rect->modulate });
			}
		}
	}
	std::vector<RID> items;
	for (Label *l : r.labels) {
		items.push_back(l->get_canvas_item());
	}
	for (auto _ : state) {
		for (const RID &item : items) {
			r.vs->canvas_item_clear(item);
			for (const Glyph &g : glyphs) {
				r.vs->canvas_item_add_texture_rect_region(item, g.rect, g.texture, g.source, g.modulate, false, RID(), false);
			}
		}
	}
	state.counters["glyphs"] = double(glyphs.size());
	// Leaves the labels drawn as their own draw left them.
	for (Label *l : r.labels) {
		l->update();
	}
	r.queue->flush();
}
BENCHMARK(BM_Draw1000LabelsStraightToTheServer)->Unit(benchmark::kMicrosecond);

// Beside the reference, not instead of it: the same characters drawn through the font's
// own per-character draw, which the label cannot bypass, at the label's pen positions.
void BM_Draw1000LabelsThroughTheFont(benchmark::State &state) {
	Rig &r = rig();
	const String text = r.labels[0]->get_text();
	const float ascent = r.font->get_ascent();
	std::vector<RID> items;
	for (Label *l : r.labels) {
		items.push_back(l->get_canvas_item());
	}
	for (auto _ : state) {
		for (const RID &item : items) {
			r.vs->canvas_item_clear(item);
			float x = 0;
			for (int i = 0; i < text.length(); i++) {
				x += r.font->draw_char(item, Point2(x, ascent), text[i], i + 1 < text.length() ? text[i + 1] : 0, Color(1, 1, 1, 1));
			}
		}
	}
	for (Label *l : r.labels) {
		l->update();
	}
	r.queue->flush();
}
BENCHMARK(BM_Draw1000LabelsThroughTheFont)->Unit(benchmark::kMicrosecond);

// Beside the reference, not instead of it: the work a label's draw cannot leave out, done
// by a bare control redrawn through the message queue like the labels: the nine theme
// reads of the draw, the style box and distance-field mode, and the same characters
// through the font's draw at the label's pens, under one glyph run.
class ThemeReadingControl : public Control {
	ZARVO_CLASS(ThemeReadingControl, Control);

public:
	String text;

protected:
	void _notification(int p_what) {
		if (p_what != NOTIFICATION_DRAW) {
			return;
		}
		const RID ci = get_canvas_item();
		// Names made once, as the label makes its own.
		static const StringName label = "Label", normal = "normal", font_name = "font", font_color = "font_color",
								 font_color_shadow = "font_color_shadow", shadow_as_outline = "shadow_as_outline",
								 shadow_offset_y = "shadow_offset_y", shadow_offset_x = "shadow_offset_x",
								 line_spacing = "line_spacing", font_outline_modulate = "font_outline_modulate";
		const Ref<StyleBox> style = get_stylebox(normal, label);
		const Ref<Font> font = get_font(font_name, label);
		const Color color = get_color(font_color, label);
		const Color shadow = get_color(font_color_shadow, label);
		const int as_outline = get_constant(shadow_as_outline, label);
		const int shadow_y = get_constant(shadow_offset_y, label);
		const int shadow_x = get_constant(shadow_offset_x, label);
		const int spacing = get_constant(line_spacing, label);
		const Color outline = get_color(font_outline_modulate, label);
		benchmark::DoNotOptimize(shadow);
		benchmark::DoNotOptimize(outline);
		benchmark::DoNotOptimize(as_outline + shadow_x + shadow_y + spacing);
		if (style.is_valid()) {
			style->draw(ci, Rect2(Point2(), get_size()));
		}
		VisualServer::get_singleton()->canvas_item_set_distance_field_mode(ci, font->is_distance_field_hint());
		// The font's draw of each character, made in one call as the label makes it.
		FontGlyphRun run(font.ptr());
		font->draw_chars(ci, 0, font->get_ascent(), text.ptr(), text.length(), 0, color);
	}
};

void BM_Draw1000ControlsWithTheLabelsRequiredWork(benchmark::State &state) {
	Rig &r = rig();
	static std::vector<ThemeReadingControl *> controls = [&r]() {
		ClassDB::register_class<ThemeReadingControl>();
		std::vector<ThemeReadingControl *> out;
		for (int i = 0; i < LABELS; i++) {
			ThemeReadingControl *c = new_object<ThemeReadingControl>();
			c->post_initialize();
			c->text = r.labels[size_t(i)]->get_text();
			r.tree->get_root()->add_child(c);
			c->set_position(r.labels[size_t(i)]->get_position());
			c->set_size(r.labels[size_t(i)]->get_size());
			out.push_back(c);
		}
		r.queue->flush();
		return out;
	}();
	for (auto _ : state) {
		for (ThemeReadingControl *c : controls) {
			c->update();
		}
		r.queue->flush();
	}
}
BENCHMARK(BM_Draw1000ControlsWithTheLabelsRequiredWork)->Unit(benchmark::kMicrosecond);

} // namespace
