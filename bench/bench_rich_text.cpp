#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/class_db.h"
#include "core/register_core_types.h"
#include "drivers/png/image_loader_png.h"
#include "core/script_language.h"
#include "modules/zvscript/zvscript.h"
#include "scene/gui/rich_text_effect.h"
#include "scene/register_scene_types.h"
#include "core/core_string_names.h"
#include "core/engine.h"
#include "core/message_queue.h"
#include "core/os/memory.h"
#include "core/project_settings.h"
#include "core/string_name.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "scene/gui/rich_text_label.h"
#include "scene/gui/scroll_bar.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/resources/dynamic_font.h"
#include "scene/resources/style_box.h"
#include "scene/resources/theme.h"
#include "servers/visual/visual_server_canvas.h"
#include "servers/visual/visual_server_globals.h"
#include "servers/visual/visual_server_raster.h"

// Last: glib defines MIN and MAX as macros, which the engine's headers must not see.
#include <pango/pangoft2.h>

// RichTextLabel costs against references in the same run (one thread; run with
// --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true and compare the
// CPU-time medians). The content is 1 MB of words in paragraphs of 400 characters, a
// colour or underline change every 40 characters or so, built through the building
// operations; DejaVu Sans Mono at 14 pixels; text width 800:
// - measuring every line (the validation of a fully dirty label), against a plain greedy
//   word wrap over the same advances, asked of the same font per character; beside it
//   the same loop over a table of advances made beforehand;
// - the same text laid out by Pango 1.50 (PangoFT2) at the same width;
// - one page (600 pixels) drawn after scrolling to the middle, against the same glyph
//   rectangles sent straight to the canvas server;
// - reading 1 MB of markup (the same words, a colour, underline or bold tag every 40
//   characters or so) into a label, against a plain tag scanner that copies the text runs
//   and tag names into vectors, and against Pango's markup parser on the same content in
//   its own markup (spans and underlines); beside it the reading alone, without freeing
//   the last run's items;
// - one frame drawn of 1,000 characters under a scripted effect, the effect a .zv script,
//   against the same effect written in C++ (a native script instance).

namespace {

const char *const FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
const int WIDTH = 800;
const int PAGE = 600;

struct Rig {
	ProjectSettings *settings = nullptr;
	MessageQueue *queue = nullptr;
	Engine *engine = nullptr;
	VisualServer *vs = nullptr;
	SceneTree *tree = nullptr;
	Ref<DynamicFont> font;
	RichTextLabel *label = nullptr;
	std::string text; // With a line feed ending every paragraph.
	int rows = 0;
};

// Words of 1 to 10 lower-case letters from a fixed sequence, 400 characters a paragraph.
std::string paragraphs_1m() {
	std::string out;
	uint32_t x = 113;
	auto next = [&x]() {
		x = x * 1103515245u + 12345u;
		return (x >> 8) & 0xffff;
	};
	std::string paragraph;
	while (out.size() < (1u << 20)) {
		const int len = 1 + int(next() % 10);
		for (int i = 0; i < len; i++) {
			paragraph += char('a' + next() % 26);
		}
		paragraph += ' ';
		if (paragraph.size() >= 400) {
			paragraph.resize(399);
			out += paragraph + "\n";
			paragraph.clear();
		}
	}
	return out;
}

Rig &rig() {
	static Rig *instance = []() {
		// The whole engine's classes, so that effects can be scripts.
		register_core_types();
		register_png_memory_loader();
		register_scene_types();
		ClassDB::register_class<DynamicFontData>();
		ClassDB::register_class<DynamicFont>();
		DynamicFontAtSize::register_class_entry();
		Node::init_node_hrcr();
		DynamicFont::initialize_live_fonts();

		Rig *r = new Rig;
		r->settings = new_object<ProjectSettings>();
		register_zvscript_types();
		ZVScriptLanguage::get_singleton()->init();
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
		theme->set_stylebox("normal", "RichTextLabel", style);
		theme->set_stylebox("focus", "RichTextLabel", style);
		theme->set_font("normal_font", "RichTextLabel", r->font);
		theme->set_color("default_color", "RichTextLabel", Color(1, 1, 1, 1));
		theme->set_color("font_color_selected", "RichTextLabel", Color(0.5f, 0.5f, 0.5f, 1));
		theme->set_color("selection_color", "RichTextLabel", Color(0.1f, 0.1f, 1, 0.8f));
		theme->set_color("font_color_shadow", "RichTextLabel", Color(0, 0, 0, 0));
		theme->set_constant("shadow_offset_x", "RichTextLabel", 1);
		theme->set_constant("shadow_offset_y", "RichTextLabel", 1);
		theme->set_constant("shadow_as_outline", "RichTextLabel", 0);
		theme->set_constant("line_separation", "RichTextLabel", 1);
		theme->set_constant("table_hseparation", "RichTextLabel", 3);
		theme->set_constant("table_vseparation", "RichTextLabel", 3);
		Theme::set_default_theme(theme);

		r->text = paragraphs_1m();
		r->label = new_object<RichTextLabel>();
		r->label->post_initialize();
		r->tree->get_root()->add_child(r->label);
		r->label->set_size(Size2(WIDTH, PAGE));
		// A style change every 40 characters, alternating colours and underlines.
		const String all = String::utf8(r->text.c_str());
		for (int pos = 0, k = 0; pos < all.length(); pos += 40, k++) {
			if (k % 2) {
				r->label->push_color(Color(1, float(k % 7) / 7.0f, 0.5f));
			} else {
				r->label->push_underline();
			}
			r->label->add_text(all.substr(pos, 40));
			r->label->pop();
		}
		r->queue->flush();
		// The text keeps the whole width whether or not the bar shows.
		r->label->set_size(Size2(float(WIDTH + r->label->get_scroll_reserved_width()), PAGE));
		r->queue->flush();
		return r;
	}();
	return *instance;
}

int count_rows(const RichTextLabel *p_label) {
	int rows = 0;
	const RichTextLabel::ItemFrame *frame = p_label->get_main_frame();
	for (int i = 0; i < frame->lines.size(); i++) {
		rows += int(frame->lines[i].row_offsets.size());
	}
	return rows;
}

void BM_RichTextMeasureAll1M(benchmark::State &state) {
	Rig &r = rig();
	for (auto _ : state) {
		r.label->get_main_frame()->first_dirty_line = 0;
		r.label->validate_line_caches(r.label->get_main_frame());
	}
	state.counters["rows"] = count_rows(r.label);
}
BENCHMARK(BM_RichTextMeasureAll1M)->Unit(benchmark::kMillisecond);

// The reference wrap: words with their trailing spaces, each advance asked of the font
// with the next character, a new row when the word does not fit.
void BM_GreedyWrapFontAdvances1M(benchmark::State &state) {
	Rig &r = rig();
	const String all = String::utf8(r.text.c_str());
	const CharType *c = all.ptr();
	const int len = all.length();
	const Font *font = r.font.ptr();
	int rows = 0;
	for (auto _ : state) {
		rows = 0;
		int pen = 0;
		int i = 0;
		while (i < len) {
			if (c[i] == '\n') {
				rows++;
				pen = 0;
				i++;
				continue;
			}
			int w = 0;
			int end = i;
			while (end < len && c[end] != '\n' && !(end > i && c[end - 1] == ' ' && c[end] != ' ')) {
				w += int(font->get_char_size(c[end], end + 1 < len ? c[end + 1] : 0).width);
				end++;
			}
			if (pen + w > WIDTH) {
				rows++;
				pen = 0;
			}
			pen += w;
			i = end;
		}
		benchmark::DoNotOptimize(rows);
	}
	state.counters["rows"] = rows;
}
BENCHMARK(BM_GreedyWrapFontAdvances1M)->Unit(benchmark::kMillisecond);

// Beside the reference, not instead of it: the same loop over advances looked up in a
// table made beforehand, with no font in the loop.
void BM_GreedyWrapAdvanceTable1M(benchmark::State &state) {
	Rig &r = rig();
	const String all = String::utf8(r.text.c_str());
	std::vector<int> advances(size_t(all.length()));
	for (int i = 0; i < all.length(); i++) {
		advances[size_t(i)] = int(r.font->get_char_size(all[i], i + 1 < all.length() ? all[i + 1] : 0).width);
	}
	const CharType *c = all.ptr();
	const int len = all.length();
	int rows = 0;
	for (auto _ : state) {
		rows = 0;
		int pen = 0;
		int i = 0;
		while (i < len) {
			if (c[i] == '\n') {
				rows++;
				pen = 0;
				i++;
				continue;
			}
			int w = 0;
			int end = i;
			while (end < len && c[end] != '\n' && !(end > i && c[end - 1] == ' ' && c[end] != ' ')) {
				w += advances[size_t(end)];
				end++;
			}
			if (pen + w > WIDTH) {
				rows++;
				pen = 0;
			}
			pen += w;
			i = end;
		}
		benchmark::DoNotOptimize(rows);
	}
	state.counters["rows"] = rows;
}
BENCHMARK(BM_GreedyWrapAdvanceTable1M)->Unit(benchmark::kMillisecond);

void BM_PangoLayout1M(benchmark::State &state) {
	Rig &r = rig();
	PangoFontMap *map = pango_ft2_font_map_new();
	PangoContext *context = pango_font_map_create_context(map);
	PangoFontDescription *desc = pango_font_description_from_string("DejaVu Sans Mono");
	pango_font_description_set_absolute_size(desc, 14 * PANGO_SCALE);
	pango_context_set_font_description(context, desc);
	PangoLayout *layout = pango_layout_new(context);
	pango_layout_set_width(layout, WIDTH * PANGO_SCALE);
	pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
	int lines = 0;
	for (auto _ : state) {
		// Setting the text drops the previous layout.
		pango_layout_set_text(layout, r.text.c_str(), int(r.text.size()));
		lines = pango_layout_get_line_count(layout);
		benchmark::DoNotOptimize(lines);
	}
	state.counters["rows"] = lines;
	g_object_unref(layout);
	pango_font_description_free(desc);
	g_object_unref(context);
	g_object_unref(map);
}
BENCHMARK(BM_PangoLayout1M)->Unit(benchmark::kMillisecond);

void scroll_to_middle(Rig &r) {
	ScrollBar *bar = r.label->get_v_scroll();
	bar->set_value(bar->get_max() / 2);
	r.label->update();
	r.queue->flush();
}

void BM_RichTextDrawPageInTheMiddle(benchmark::State &state) {
	Rig &r = rig();
	scroll_to_middle(r);
	for (auto _ : state) {
		r.label->update();
		r.queue->flush();
	}
	state.counters["lines"] = r.label->get_visible_line_count();
}
BENCHMARK(BM_RichTextDrawPageInTheMiddle)->Unit(benchmark::kMicrosecond);

struct Glyph {
	Rect2 rect;
	RID texture;
	Rect2 source;
	Color modulate;
};

void BM_DrawPageGlyphsStraightToTheServer(benchmark::State &state) {
	Rig &r = rig();
	scroll_to_middle(r);
	std::vector<Glyph> glyphs;
	const RID item_rid = r.label->get_canvas_item();
	{
		const VisualServerCanvas::Item *item = VSG::canvas->canvas_item_owner.getornull(item_rid);
		for (uint32_t i = 0; i < item->commands.size(); i++) {
			if (item->commands[i]->type == RasterizerCanvas::Item::Command::TYPE_RECT) {
				const auto *rect = static_cast<const RasterizerCanvas::Item::CommandRect *>(item->commands[i]);
				glyphs.push_back(Glyph{ rect->rect, rect->texture, rect->source, rect->modulate });
			}
		}
	}
	for (auto _ : state) {
		r.vs->canvas_item_clear(item_rid);
		for (const Glyph &g : glyphs) {
			r.vs->canvas_item_add_texture_rect_region(item_rid, g.rect, g.texture, g.source, g.modulate, false, RID(), false);
		}
	}
	state.counters["glyphs"] = double(glyphs.size());
	r.label->update();
	r.queue->flush();
}
BENCHMARK(BM_DrawPageGlyphsStraightToTheServer)->Unit(benchmark::kMicrosecond);

// Beside the reference, not instead of it: the page's glyph rectangles and the underlines
// the label draws under its underlined words (a line per word, trailing spaces included,
// drawn by every label that shows underlined text), in the label's order, straight to the
// server. What the label adds to this is its glyph lookups in the font and its layout walk.
void BM_DrawPageGlyphsAndUnderlinesStraightToTheServer(benchmark::State &state) {
	Rig &r = rig();
	scroll_to_middle(r);
	struct Line {
		Vector2 from;
		Vector2 to;
		Color color;
		float width;
		bool antialiased;
	};
	struct Drawn {
		bool is_line;
		Glyph glyph;
		Line line;
	};
	std::vector<Drawn> drawn;
	const RID item_rid = r.label->get_canvas_item();
	{
		const VisualServerCanvas::Item *item = VSG::canvas->canvas_item_owner.getornull(item_rid);
		for (uint32_t i = 0; i < item->commands.size(); i++) {
			const RasterizerCanvas::Item::Command *c = item->commands[i];
			if (c->type == RasterizerCanvas::Item::Command::TYPE_RECT) {
				const auto *rect = static_cast<const RasterizerCanvas::Item::CommandRect *>(c);
				drawn.push_back(Drawn{ false, Glyph{ rect->rect, rect->texture, rect->source, rect->modulate }, Line() });
			} else if (c->type == RasterizerCanvas::Item::Command::TYPE_LINE) {
				const auto *line = static_cast<const RasterizerCanvas::Item::CommandLine *>(c);
				drawn.push_back(Drawn{ true, Glyph(), Line{ line->from, line->to, line->color, line->width, line->antialiased } });
			}
		}
	}
	int lines = 0;
	for (const Drawn &d : drawn) {
		lines += d.is_line ? 1 : 0;
	}
	for (auto _ : state) {
		r.vs->canvas_item_clear(item_rid);
		for (const Drawn &d : drawn) {
			if (d.is_line) {
				r.vs->canvas_item_add_line(item_rid, d.line.from, d.line.to, d.line.color, d.line.width, d.line.antialiased);
			} else {
				r.vs->canvas_item_add_texture_rect_region(item_rid, d.glyph.rect, d.glyph.texture, d.glyph.source, d.glyph.modulate,
						false, RID(), false);
			}
		}
	}
	state.counters["glyphs"] = double(drawn.size() - size_t(lines));
	state.counters["lines"] = double(lines);
	r.label->update();
	r.queue->flush();
}
BENCHMARK(BM_DrawPageGlyphsAndUnderlinesStraightToTheServer)->Unit(benchmark::kMicrosecond);

// Beside the reference, not instead of it: the page's characters drawn through the
// font's own per-character draw, which the label cannot bypass, wrapped greedily at the
// same width from the first paragraph the label draws.
void BM_DrawPageThroughTheFont(benchmark::State &state) {
	Rig &r = rig();
	scroll_to_middle(r);
	const RichTextLabel::ItemFrame *frame = r.label->get_main_frame();
	const int scroll = int(r.label->get_v_scroll()->get_value());
	int first = 0;
	while (first < frame->lines.size() && frame->lines[first].accumulated_height < scroll) {
		first++;
	}
	std::string page;
	{
		size_t at = 0;
		for (int i = 0; i < first; i++) {
			at = r.text.find('\n', at) + 1;
		}
		page = r.text.substr(at, 40 * 400);
	}
	const String text = String::utf8(page.c_str());
	const CharType *c = text.ptr();
	const int len = text.length();
	const Font *font = r.font.ptr();
	const float ascent = font->get_ascent();
	const int row = int(font->get_height()) + 1;
	const RID item = r.label->get_canvas_item();
	int glyphs = 0;
	for (auto _ : state) {
		r.vs->canvas_item_clear(item);
		glyphs = 0;
		float x = 0;
		int y = frame->lines[first].accumulated_height - frame->lines[first].height - scroll;
		for (int i = 0; i < len && y < PAGE; i++) {
			if (c[i] == '\n') {
				x = 0;
				y += row;
				continue;
			}
			const CharType next = i + 1 < len ? c[i + 1] : 0;
			if (x + font->get_char_size(c[i], next).width > float(WIDTH)) {
				x = 0;
				y += row;
			}
			x += font->draw_char(item, Point2(x, float(y) + ascent), c[i], next, Color(1, 1, 1, 1));
			glyphs++;
		}
	}
	state.counters["glyphs"] = glyphs;
	r.label->update();
	r.queue->flush();
}
BENCHMARK(BM_DrawPageThroughTheFont)->Unit(benchmark::kMicrosecond);

// Beside the reference, not instead of it: only the glyph draws the label's page needs,
// through the font's run draw one word at a time (as the label sends its plain words)
// under one glyph run, with the words and their rows worked out beforehand; no layout,
// no item tree. The same first paragraph, width and row pitch as the reference above.
void BM_DrawPageWordsThroughTheFontsRuns(benchmark::State &state) {
	Rig &r = rig();
	scroll_to_middle(r);
	const RichTextLabel::ItemFrame *frame = r.label->get_main_frame();
	const int scroll = int(r.label->get_v_scroll()->get_value());
	int first = 0;
	while (first < frame->lines.size() && frame->lines[first].accumulated_height < scroll) {
		first++;
	}
	std::string page;
	{
		size_t at = 0;
		for (int i = 0; i < first; i++) {
			at = r.text.find('\n', at) + 1;
		}
		page = r.text.substr(at, 40 * 400);
	}
	const String text = String::utf8(page.c_str());
	const CharType *c = text.ptr();
	const int len = text.length();
	const Font *font = r.font.ptr();
	const float ascent = font->get_ascent();
	const int row = int(font->get_height()) + 1;
	struct Word {
		int start;
		int count;
		int x;
		float y;
	};
	std::vector<Word> words;
	{
		int x = 0;
		int y = frame->lines[first].accumulated_height - frame->lines[first].height - scroll;
		int i = 0;
		while (i < len && y < PAGE) {
			if (c[i] == '\n') {
				x = 0;
				y += row;
				i++;
				continue;
			}
			int end = i;
			int w = 0;
			while (end < len && c[end] != '\n' && !(end > i && c[end - 1] == ' ' && c[end] != ' ')) {
				w += int(font->get_char_size(c[end], end + 1 < len ? c[end + 1] : 0).width);
				end++;
			}
			if (x + w > WIDTH) {
				x = 0;
				y += row;
			}
			words.push_back(Word{ i, end - i, x, float(y) + ascent });
			x += w;
			i = end;
		}
	}
	const RID item = r.label->get_canvas_item();
	for (auto _ : state) {
		r.vs->canvas_item_clear(item);
		FontGlyphRun run(font);
		for (const Word &w : words) {
			font->draw_chars_whole_pixels(item, Point2(0, w.y), w.x, c + w.start, w.count,
					w.start + w.count < len ? c[w.start + w.count] : 0, Color(1, 1, 1, 1));
		}
	}
	state.counters["words"] = double(words.size());
	int glyphs = 0;
	const VisualServerCanvas::Item *drawn = VSG::canvas->canvas_item_owner.getornull(item);
	for (uint32_t i = 0; i < drawn->commands.size(); i++) {
		glyphs += drawn->commands[i]->type == RasterizerCanvas::Item::Command::TYPE_RECT ? 1 : 0;
	}
	state.counters["glyphs"] = glyphs;
	r.label->update();
	r.queue->flush();
}
BENCHMARK(BM_DrawPageWordsThroughTheFontsRuns)->Unit(benchmark::kMicrosecond);

// ---- Markup ----

// The paragraphs with a tag around every run of about 40 characters: colours, underlines
// and bold in turn; its Pango form uses spans and underlines for the same runs.
struct Markup {
	std::string bbcode;
	std::string pango;
	String bbcode_text;
};

Markup &markup() {
	static Markup *m = [] {
		Markup *out = new Markup;
		const std::string &text = rig().text;
		for (size_t pos = 0, k = 0; pos < text.size(); pos += 40, k++) {
			const std::string run = text.substr(pos, 40);
			switch (k % 3) {
				case 0:
					out->bbcode += "[color=#ff8040]" + run + "[/color]";
					out->pango += "<span foreground=\"#ff8040\">" + run + "</span>";
					break;
				case 1:
					out->bbcode += "[u]" + run + "[/u]";
					out->pango += "<u>" + run + "</u>";
					break;
				default:
					out->bbcode += "[b]" + run + "[/b]";
					out->pango += "<b>" + run + "</b>";
					break;
			}
		}
		out->bbcode_text = String::utf8(out->bbcode.c_str());
		return out;
	}();
	return *m;
}

void BM_RichTextParseMarkup1M(benchmark::State &state) {
	Rig &r = rig();
	const Markup &m = markup();
	RichTextLabel *label = new_object<RichTextLabel>();
	label->post_initialize();
	r.tree->get_root()->add_child(label);
	label->set_size(Size2(WIDTH, PAGE));
	for (auto _ : state) {
		// Clearing the last run's items is part of each iteration.
		label->parse_bbcode(m.bbcode_text);
	}
	state.counters["items"] = label->get_main_frame()->last_child ? label->get_main_frame()->last_child->index : 0;
	r.tree->get_root()->remove_child(label);
	free_object(label);
	r.queue->flush();
}
BENCHMARK(BM_RichTextParseMarkup1M)->Unit(benchmark::kMillisecond);

// Beside it: the reading alone, the last run's items freed outside the timing.
void BM_RichTextAppendMarkupAfterClear1M(benchmark::State &state) {
	Rig &r = rig();
	const Markup &m = markup();
	RichTextLabel *label = new_object<RichTextLabel>();
	label->post_initialize();
	r.tree->get_root()->add_child(label);
	label->set_size(Size2(WIDTH, PAGE));
	for (auto _ : state) {
		state.PauseTiming();
		label->clear();
		state.ResumeTiming();
		label->append_bbcode(m.bbcode_text);
	}
	r.tree->get_root()->remove_child(label);
	free_object(label);
	r.queue->flush();
}
BENCHMARK(BM_RichTextAppendMarkupAfterClear1M)->Unit(benchmark::kMillisecond);

// The reference scanner: text runs and tag names copied out of the same code points.
void BM_PlainTagScanner1M(benchmark::State &state) {
	const Markup &m = markup();
	const CharType *s = m.bbcode_text.ptr();
	const int len = m.bbcode_text.length();
	size_t count = 0;
	for (auto _ : state) {
		std::vector<std::u32string> runs;
		std::vector<std::u32string> tags;
		int pos = 0;
		while (pos < len) {
			int open = pos;
			while (open < len && s[open] != '[') {
				open++;
			}
			if (open > pos) {
				runs.emplace_back(reinterpret_cast<const char32_t *>(s + pos), size_t(open - pos));
			}
			if (open >= len) {
				break;
			}
			int close = open + 1;
			while (close < len && s[close] != ']') {
				close++;
			}
			tags.emplace_back(reinterpret_cast<const char32_t *>(s + open + 1), size_t(close - open - 1));
			pos = close + 1;
		}
		count = runs.size() + tags.size();
		benchmark::DoNotOptimize(runs.data());
		benchmark::DoNotOptimize(tags.data());
	}
	state.counters["pieces"] = double(count);
}
BENCHMARK(BM_PlainTagScanner1M)->Unit(benchmark::kMillisecond);

void BM_PangoParseMarkup1M(benchmark::State &state) {
	const Markup &m = markup();
	for (auto _ : state) {
		PangoAttrList *attrs = nullptr;
		char *text = nullptr;
		GError *error = nullptr;
		const gboolean ok = pango_parse_markup(m.pango.c_str(), int(m.pango.size()), 0, &attrs, &text, nullptr, &error);
		if (!ok) {
			state.SkipWithError("Pango refused the markup");
			g_clear_error(&error);
			break;
		}
		benchmark::DoNotOptimize(text);
		g_free(text);
		pango_attr_list_unref(attrs);
	}
}
BENCHMARK(BM_PangoParseMarkup1M)->Unit(benchmark::kMillisecond);

// ---- A frame under a scripted effect ----

const char *const WOBBLE_SCRIPT = "extends RichTextEffect\n"
								  "var bbcode = \"wobble\"\n"
								  "func _process_custom_fx(char_fx):\n"
								  "\tchar_fx.offset = Vector2(0, sin(char_fx.elapsed_time + char_fx.relative_index * 0.5) * 2.0)\n"
								  "\tchar_fx.color.a = 0.5 + 0.5 * cos(char_fx.relative_index * 0.25)\n"
								  "\treturn true\n";

// The same effect as a native script instance.
class WobbleInstance : public ScriptInstance {
public:
	bool set(const StringName &, const Variant &) override { return false; }
	bool get(const StringName &p_name, Variant &r_ret) const override {
		if (p_name == StringName("bbcode")) {
			r_ret = String("wobble");
			return true;
		}
		return false;
	}
	void get_property_list(List<PropertyInfo> *) const override {}
	bool has_method(const StringName &p_method) const override { return p_method == StringName("_process_custom_fx"); }
	Variant call(const StringName &, const Variant **p_args, int p_argcount, Variant::CallError &r_error) override {
		r_error.error = Variant::CallError::CALL_OK;
		CharFXTransform *t = p_argcount == 1 ? Object::cast_to<CharFXTransform>(p_args[0]->operator Object *()) : nullptr;
		if (!t) {
			return Variant();
		}
		const double index = double(t->get_relative_index());
		t->set_offset(Vector2(0, float(std::sin(double(t->get_elapsed_time()) + index * 0.5) * 2.0)));
		Color c = t->get_color();
		c.a = float(0.5 + 0.5 * std::cos(index * 0.25));
		t->set_color(c);
		return true;
	}
	void call_all_levels(const StringName &, const Variant **, int) override {}
	void call_all_levels_reversed(const StringName &, const Variant **, int) override {}
	void notification(int) override {}
	RefPtr get_script() const override { return RefPtr(); }
};

void effect_frame(benchmark::State &state, const Ref<RichTextEffect> &p_effect) {
	Rig &r = rig();
	RichTextLabel *label = new_object<RichTextLabel>();
	label->post_initialize();
	r.tree->get_root()->add_child(label);
	label->set_size(Size2(WIDTH, PAGE));
	label->install_effect(p_effect);
	label->append_bbcode(String("[wobble]") + String::utf8(r.text.substr(0, 1000).c_str()) + String("[/wobble]"));
	r.queue->flush();
	for (auto _ : state) {
		label->update();
		r.queue->flush();
	}
	r.tree->get_root()->remove_child(label);
	free_object(label);
	r.queue->flush();
}

void BM_RichTextFrameScriptEffect1000(benchmark::State &state) {
	rig();
	Ref<ZVScript> script;
	script.create_new();
	script->set_source_code(WOBBLE_SCRIPT);
	if (script->reload() != OK) {
		state.SkipWithError("the effect script did not compile");
		return;
	}
	Ref<RichTextEffect> effect;
	effect.create_new();
	effect->set_script(RefPtr::share(script.ptr()));
	effect_frame(state, effect);
}
BENCHMARK(BM_RichTextFrameScriptEffect1000)->Unit(benchmark::kMicrosecond);

void BM_RichTextFrameNativeEffect1000(benchmark::State &state) {
	rig();
	Ref<RichTextEffect> effect;
	effect.create_new();
	effect->set_script_instance(new_object<WobbleInstance>());
	effect_frame(state, effect);
}
BENCHMARK(BM_RichTextFrameNativeEffect1000)->Unit(benchmark::kMicrosecond);

} // namespace
