#include <benchmark/benchmark.h>

#include <cstdio>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <ext/rope>
#include <string>
#include <type_traits>
#include <vector>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/engine.h"
#include "core/image.h"
#include "core/math/saturating_int.h"
#include "core/message_queue.h"
#include "core/os/input_event.h"
#include "core/os/keyboard.h"
#include "core/os/memory.h"
#include "core/project_settings.h"
#include "core/string_name.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "scene/gui/popup_menu.h"
#include "scene/gui/scroll_bar.h"
#include "scene/gui/text_edit.h"
#include "scene/main/scene_tree.h"
#include "scene/main/timer.h"
#include "scene/main/viewport.h"
#include "scene/resources/font.h"
#include "scene/resources/style_box.h"
#include "scene/resources/texture.h"
#include "scene/resources/theme.h"
#include "scene/scene_string_names.h"
#include "servers/visual/visual_server_raster.h"

// Three TextEdit costs against references in the same run (one thread; run with
// --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true and compare the
// CPU-time medians), on a text of 100,000 lines of 10 to 60 characters:
// - 10,000 one-character edits at random lines (insertions and backspaces in turn, each
//   at a caret placed there), then undoing all of them and redoing all of them; against the
//   same edits and the same undo log on std::vector<std::string>, and beside it on a
//   std::vector of __gnu_cxx::crope and on the vector with the scroll-bar and caret work
//   those steps are required to do (RequiredViewWork), on 8-bit and on 32-bit lines, and
//   on 32-bit lines with every read, check and record those steps require as well
//   (RequiredFullViewWork);
// - set_text of the whole text, then get_text; against splitting the same text into a
//   std::vector<std::string> at its line breaks and joining it again, and beside it the
//   replacement's work done plainly on 32-bit characters;
// - a case-sensitive search for a key that is not there; against python3's str.find over
//   the same lines (bench_text_edit.py, the median CPU time of seven runs);
// - 1,000 redraws of a 60-row view with colouring, scrolled by one row before each;
//   against the same rectangle and glyph commands, recorded from 100 of those redraws and
//   each replayed ten times, sent straight to the canvas server after clearing the item;
// - 10,000 keys (letters, Enter, Backspace and the arrows) through _gui_input; against the
//   same edits and caret moves on a std::vector<std::string>.

namespace {

const int LINES = 100000;
const int EDITS = 10000;
const char *const ABSENT_KEY = "#!";

// The whole-pixel advances of the ASCII characters, read once from the font, for the
// plain references below that measure without asking the font per character.
struct AsciiAdvances {
	int32_t advance[128] = {};

	explicit AsciiAdvances(const Ref<Font> &p_font) {
		for (CharType c = 0; c < 128; c++) {
			advance[c] = saturating_int32(p_font->get_char_size(c).width);
		}
	}
};

std::string build_text() {
	std::string out;
	uint32_t x = 144;
	auto next = [&x]() {
		x = x * 1103515245u + 12345u;
		return (x >> 8) & 0xffff;
	};
	for (int i = 0; i < LINES; i++) {
		if (i) {
			out += '\n';
		}
		const int len = 10 + int(next() % 51);
		for (int k = 0; k < len; k++) {
			const uint32_t r = next() % 30;
			out += r < 4 ? ' ' : char('a' + r % 26);
		}
	}
	return out;
}

const std::string &text_100k() {
	static const std::string text = build_text();
	return text;
}

std::vector<std::string> split(const std::string &p_text) {
	std::vector<std::string> lines;
	size_t start = 0;
	while (true) {
		const size_t nl = p_text.find('\n', start);
		if (nl == std::string::npos) {
			lines.push_back(p_text.substr(start));
			return lines;
		}
		lines.push_back(p_text.substr(start, nl - start));
		start = nl + 1;
	}
}

// The edits, the same for the editor and the references: an insertion of "x" at a line
// and column, or a backspace with the caret at a line and column (never column 0, so
// that no line is joined), alternating, each at a random line of the text as it stands.
struct Edit {
	bool insert;
	int line;
	int column;
};

const std::vector<Edit> &edits() {
	static const std::vector<Edit> list = [] {
		std::vector<Edit> out;
		std::vector<std::string> lines = split(text_100k());
		uint32_t x = 7;
		auto next = [&x]() {
			x = x * 1103515245u + 12345u;
			return x >> 4;
		};
		while (int(out.size()) < EDITS) {
			const int l = int(next() % uint32_t(LINES));
			std::string &line = lines[size_t(l)];
			if (out.size() % 2 == 0) {
				const int c = int(next() % uint32_t(line.size() + 1));
				line.insert(size_t(c), 1, 'x');
				out.push_back({ true, l, c });
			} else if (!line.empty()) {
				const int c = 1 + int(next() % uint32_t(line.size()));
				line.erase(size_t(c - 1), 1);
				out.push_back({ false, l, c });
			}
		}
		return out;
	}();
	return list;
}

// The canvas server, which can keep the rectangle and glyph commands of one canvas item.
class RecordingServer : public VisualServerRaster {
public:
	struct Command {
		bool glyph;
		Rect2 rect;
		RID texture;
		Rect2 source;
		Color color;
	};
	RID watched;
	bool recording = false;
	std::vector<Command> commands;

	void canvas_item_add_rect(RID p_item, const Rect2 &p_rect, const Color &p_color) override {
		if (recording && p_item == watched) {
			commands.push_back({ false, p_rect, RID(), Rect2(), p_color });
		}
		VisualServerRaster::canvas_item_add_rect(p_item, p_rect, p_color);
	}
	void canvas_item_add_texture_rect_region(RID p_item, const Rect2 &p_rect, RID p_texture, const Rect2 &p_src_rect,
			const Color &p_modulate, bool p_transpose, RID p_normal_map, bool p_clip_uv) override {
		if (recording && p_item == watched) {
			commands.push_back({ true, p_rect, p_texture, p_src_rect, p_modulate });
		}
		VisualServerRaster::canvas_item_add_texture_rect_region(p_item, p_rect, p_texture, p_src_rect, p_modulate, p_transpose,
				p_normal_map, p_clip_uv);
	}
};

// The view work that the editor's edits, caret moves, undo and redo are required to do,
// and nothing else of the editor's: the two scroll bars of the editor's classes, in the
// tree, a top line kept from the vertical bar's value changes, the idle timer restarted
// by each recorded edit, and the width of every line measured with the ASCII advances
// read once from the font, so that the widest is known.
class RequiredViewWork : public Control {
	ZARVO_CLASS(RequiredViewWork, Control);

public:
	HScrollBar *h = nullptr;
	VScrollBar *v = nullptr;
	// Restarted by every recorded edit, as the editor's idle timer that closes an undo step.
	Timer *idle = nullptr;
	std::vector<int32_t> advances;
	int tab = 32;
	int row_height = 16;
	int first_line = 0;
	int x_offset = 0;
	int preferred_x = 0;
	bool cursor_changed_pending = false;
	std::vector<int> widths;
	int widest = 0;
	int widest_count = 0;

	void _scroll_moved(double) {
		if (updating) {
			return;
		}
		first_line = int(std::floor(v->get_value()));
		update();
	}

	template <class S>
	void setup(const std::vector<S> &p_lines, const Ref<Font> &p_font) {
		if (!h) {
			h = new_object<HScrollBar>();
			v = new_object<VScrollBar>();
			add_child(h);
			add_child(v);
			h->connect("value_changed", this, "_scroll_moved");
			v->connect("value_changed", this, "_scroll_moved");
			idle = new_object<Timer>();
			add_child(idle);
			idle->set_one_shot(true);
			idle->set_wait_time(3);
		}
		const AsciiAdvances table(p_font);
		advances.assign(table.advance, table.advance + 128);
		widths.clear();
		for (const S &l : p_lines) {
			widths.push_back(measure(l, int(l.size())));
		}
		recount();
	}

	// Lines of 8-bit or of 32-bit characters (the text is ASCII).
	template <class S>
	static uint32_t code(const S &p_line, size_t p_i) {
		return uint32_t(std::make_unsigned_t<typename S::value_type>(p_line[p_i]));
	}

	template <class S>
	int measure(const S &p_line, int p_column) const {
		int w = 0;
		for (int i = 0; i < p_column; i++) {
			const uint32_t c = code(p_line, size_t(i));
			w += c == '\t' ? tab - w % tab : advances[c & 127];
		}
		return w;
	}

	template <class S>
	int column_at(const S &p_line, int p_x) const {
		int sum = 0;
		for (size_t i = 0; i < p_line.size(); i++) {
			const uint32_t c = code(p_line, i);
			const int w = c == '\t' ? tab - sum % tab : advances[c & 127];
			if (sum + w / 2 > p_x) {
				return int(i);
			}
			sum += w;
		}
		return int(p_line.size());
	}

	void recount() {
		widest = 0;
		widest_count = 0;
		for (int w : widths) {
			if (w > widest) {
				widest = w;
				widest_count = 1;
			} else if (w == widest) {
				widest_count++;
			}
		}
	}

	// The edited line is measured again; the widest is looked for again only when the
	// last line of that width got narrower.
	template <class S>
	void remeasure(const S &p_line, int p_index) {
		int &w = widths[size_t(p_index)];
		const int now = measure(p_line, int(p_line.size()));
		if (now > widest) {
			widest = now;
			widest_count = 1;
		} else if (now == widest && w != widest) {
			widest_count++;
		} else if (w == widest && now < widest && --widest_count == 0) {
			w = now;
			recount();
			return;
		}
		w = now;
	}

	int area_height() const { return int(get_size().height) - (h->is_visible_in_tree() ? int(h->get_combined_minimum_size().height) : 0); }
	double fraction(int p_area) const {
		const double t = double(p_area) / double(row_height);
		const double f = t - std::floor(t);
		return f < 0.001 ? 0.999 : 1.0 - f;
	}

	void set_v_scroll(double p_value) {
		v->set_value(p_value);
		if (p_value >= double(int(v->get_max() - v->get_page())) - 1 && !updating) {
			_scroll_moved(p_value);
		}
	}

	// The caret on a line at a column: the view follows it and a change is announced.
	template <class S>
	void show_caret(const S &p_line, int p_line_index, int p_column, const int *p_x) {
		const int area = area_height();
		const int rows = area / row_height;
		if (p_line_index < first_line) {
			set_v_scroll(p_line_index);
		} else if (p_line_index > first_line + rows - 1) {
			set_v_scroll(double(p_line_index - rows) + fraction(area));
		}
		const int x = p_x ? *p_x : measure(p_line, p_column);
		const int visible = int(get_size().width) - (v->is_visible_in_tree() ? int(v->get_combined_minimum_size().width) : 0);
		if (x > x_offset + visible - 20) {
			x_offset = x - visible + 21;
		}
		if (x < x_offset) {
			x_offset = x;
		}
		h->set_value(x_offset);
		update();
		cursor_changed_pending = true;
	}

	// Moving the caret to a line keeps its pixel x; to a column measures it.
	template <class S>
	int caret_to_line(const S &p_line, int p_line_index, bool p_show) {
		const int column = column_at(p_line, preferred_x);
		if (p_show) {
			show_caret(p_line, p_line_index, column, nullptr);
		}
		return column;
	}
	template <class S>
	void caret_to_column(const S &p_line, int p_line_index, int p_column) {
		preferred_x = measure(p_line, p_column);
		show_caret(p_line, p_line_index, p_column, &preferred_x);
	}

	void layout(int p_line_count) {
		const Size2 hmin = h->get_combined_minimum_size();
		const Size2 vmin = v->get_combined_minimum_size();
		const Size2 size = get_size();
		v->set_begin(Point2(size.width - vmin.width, 0));
		v->set_end(Point2(size.width, size.height));
		h->set_begin(Point2(0, size.height - hmin.height));
		h->set_end(Point2(size.width - vmin.width, size.height));
		const int rows = area_height() / row_height;
		const int total_width = int(float(widest) + vmin.width);
		updating = true;
		if (rows < p_line_count) {
			v->show();
			v->set_max(p_line_count + fraction(area_height()));
			v->set_page(rows + fraction(area_height()));
			v->set_step(1);
			set_v_scroll(v->get_value());
		} else {
			first_line = 0;
			v->set_value(0);
			v->hide();
		}
		if (int(size.width) >= total_width) {
			x_offset = 0;
			h->set_value(0);
			h->hide();
		} else {
			h->show();
			h->set_max(total_width);
			h->set_page(size.width);
			x_offset = MIN(x_offset, total_width - int(size.width));
			if (std::fabs(h->get_value() - double(x_offset)) >= 1) {
				h->set_value(x_offset);
			}
		}
		updating = false;
	}

protected:
	bool updating = false;
	static void register_methods() { ClassDB::bind_method("_scroll_moved", &RequiredViewWork::_scroll_moved); }
};

// The view work and the undo log with every read and check the editor's edit, caret,
// undo and redo steps are required to make, still on plain structures: the text area's
// height less the normal style box's minimum height, the row height from the font's
// height and the line spacing at each use, the visible width less the style box's
// minimum width and the four gutter widths, the vertical bar placed inside the style
// box's top and bottom margins, the two visibility checks of a scroll bar move, the
// caret and text change announcements deferred once per flush, line markers and a wrap
// count kept beside each line's width, and undo records that keep their text as a
// string, with the removed text taken from the line before it goes.
class RequiredFullViewWork : public RequiredViewWork {
	ZARVO_CLASS(RequiredFullViewWork, RequiredViewWork);

public:
	// What a line keeps beside its text.
	struct LineData {
		int width = 0;
		int wrap_amount = -1;
		bool breakpoint = false;
		bool hidden = false;
		bool bookmark = false;
		bool safe = false;
	};
	struct Op {
		enum Type {
			NONE,
			INSERT,
			REMOVE,
		};
		int type = NONE;
		int from_line = 0;
		int from_column = 0;
		int to_line = 0;
		int to_column = 0;
		String text;
		bool chain_forward = false;
		bool chain_backward = false;
	};

	Ref<Font> font;
	Ref<StyleBox> normal_style;
	int line_spacing = 0;
	int line_number_px = 0;
	int breakpoint_gutter_px = 0;
	int fold_gutter_px = 0;
	int minimap_px = 0;
	bool show_line_numbers = false;
	bool breakpoint_gutter = false;
	bool fold_gutter = false;
	bool minimap_draw = false;
	bool readonly = false;
	bool record_undo = true;
	bool start_new_undo_step = false;
	bool smooth_scroll_running = false;
	bool minimap_pressed = false;
	bool selecting_enabled = true;
	bool selection_active = false;
	bool setting_caret_line = false;
	bool text_changed_pending = false;
	int colour_states_valid = 0;
	int colour_maps_valid = 0;
	int last_breakpoint = -1;
	int first_wrap = 0;
	int caret_line = 0;
	int caret_column = 0;
	int mismatches = 0;

	std::vector<std::u32string> *lines = nullptr;
	std::vector<LineData> data;
	std::deque<Op> undo_stack;
	int undo_stack_pos = -1;
	int undo_stack_max_size = EDITS * 2;
	Op pending;

	void setup_full(std::vector<std::u32string> &r_lines, const Ref<Font> &p_font, const Ref<StyleBox> &p_style) {
		setup(r_lines, p_font);
		font = p_font;
		normal_style = p_style;
		lines = &r_lines;
		data.assign(r_lines.size(), LineData());
		for (size_t i = 0; i < r_lines.size(); i++) {
			data[i].width = widths[i];
		}
		undo_stack.clear();
		undo_stack_pos = -1;
		pending = Op();
		caret_line = 0;
		caret_column = 0;
		preferred_x = 0;
	}

	int count() const { return int(lines->size()); }
	int row_h() const {
		const int r = int(font->get_height() + float(line_spacing));
		return r > 0 ? r : 1;
	}
	int full_area_height() const {
		int a = int(get_size().height);
		a = int(float(a) - (normal_style->get_margin(MARGIN_TOP) + normal_style->get_margin(MARGIN_BOTTOM)));
		if (h->is_visible_in_tree()) {
			a = int(float(a) - h->get_combined_minimum_size().height);
		}
		return a;
	}
	double full_fraction(int p_area) const {
		const double t = double(p_area) / double(row_h());
		const double f = t - std::floor(t);
		return f < 0.001 ? 0.999 : 1.0 - f;
	}
	int visible_width() const {
		const float style_width = normal_style->get_margin(MARGIN_LEFT) + normal_style->get_margin(MARGIN_RIGHT);
		int w = int(get_size().width - style_width - float(line_number_px) -
				float(breakpoint_gutter_px) - float(fold_gutter_px) - float(minimap_px));
		if (v->is_visible_in_tree()) {
			w = int(float(w) - v->get_combined_minimum_size().width);
		}
		return w;
	}

	void scroll_body() {
		if (h->is_visible_in_tree()) {
			x_offset = int(h->get_value());
		}
		if (v->is_visible_in_tree()) {
			// Nothing is hidden or wrapped: every line is one row.
			first_line = CLAMP(int(std::floor(v->get_value())), 0, count() - 1);
			first_wrap = 0;
		}
		update();
	}
	void _scroll_moved_full(double) {
		if (updating) {
			return;
		}
		scroll_body();
	}
	void set_v_scroll_full(double p_value) {
		v->set_value(p_value);
		if (p_value >= double(int(v->get_max() - v->get_page())) - 1 && !updating) {
			scroll_body();
		}
	}

	void changed_cursor() {
		static const StringName emit("_cursor_changed_emit");
		if (!cursor_changed_pending) {
			if (is_inside_tree()) {
				call_deferred(emit);
			}
			cursor_changed_pending = true;
		}
	}
	void changed_text() {
		static const StringName emit("_text_changed_emit");
		if (!text_changed_pending) {
			if (is_inside_tree()) {
				call_deferred(emit);
			}
			text_changed_pending = true;
		}
	}
	void _cursor_changed_emit() { cursor_changed_pending = false; }
	void _text_changed_emit() { text_changed_pending = false; }

	void keep_visible(const int *p_x) {
		smooth_scroll_running = false;
		minimap_pressed = false;
		const int area = full_area_height();
		const int rows = area / row_h();
		const int first = CLAMP(first_line, 0, count() - 1);
		const int last = CLAMP(first + rows - 1, 0, count() - 1);
		if (caret_line < first) {
			set_v_scroll_full(caret_line);
		} else if (caret_line > last) {
			set_v_scroll_full(double(caret_line - rows) + full_fraction(area));
		}
		const int x = p_x ? *p_x : measure((*lines)[size_t(caret_line)], caret_column);
		const int visible = visible_width();
		if (x > x_offset + visible - 20) {
			x_offset = x - visible + 21;
		}
		if (x < x_offset) {
			x_offset = x;
		}
		h->set_value(x_offset);
		update();
	}

	void set_line(int p_line, bool p_adjust = true) {
		if (setting_caret_line) {
			return;
		}
		setting_caret_line = true;
		caret_line = CLAMP(p_line, 0, count() - 1);
		caret_column = column_at((*lines)[size_t(caret_line)], preferred_x);
		if (p_adjust) {
			keep_visible(nullptr);
		}
		setting_caret_line = false;
		changed_cursor();
	}
	void set_column(int p_column) {
		caret_column = MIN(MAX(p_column, 0), int((*lines)[size_t(caret_line)].size()));
		preferred_x = measure((*lines)[size_t(caret_line)], caret_column);
		keep_visible(&preferred_x);
		changed_cursor();
	}

	void remeasure_line(int p_index) {
		int &w = data[size_t(p_index)].width;
		const int now = measure((*lines)[size_t(p_index)], int((*lines)[size_t(p_index)].size()));
		if (now > widest) {
			widest = now;
			widest_count = 1;
		} else if (now == widest && w != widest) {
			widest_count++;
		} else if (w == widest && now < widest && --widest_count == 0) {
			w = now;
			widest = 0;
			widest_count = 0;
			for (const LineData &d : data) {
				if (d.width > widest) {
					widest = d.width;
					widest_count = 1;
				} else if (d.width == widest) {
					widest_count++;
				}
			}
			return;
		}
		w = now;
	}

	void update_scrollbars() {
		const Size2 hmin = h->get_combined_minimum_size();
		const Size2 vmin = v->get_combined_minimum_size();
		const float t = normal_style->get_margin(MARGIN_TOP);
		const float b = normal_style->get_margin(MARGIN_BOTTOM);
		const Size2 size = get_size();
		v->set_begin(Point2(size.width - vmin.width, t));
		v->set_end(Point2(size.width, size.height - t - b));
		h->set_begin(Point2(0, size.height - hmin.height));
		h->set_end(Point2(size.width - vmin.width, size.height));
		const int rows = full_area_height() / row_h();
		const int total_rows = count();
		int total_width = int(float(widest) + vmin.width);
		total_width += show_line_numbers ? line_number_px : 0;
		total_width += breakpoint_gutter ? breakpoint_gutter_px : 0;
		total_width += fold_gutter ? fold_gutter_px : 0;
		total_width += minimap_draw ? minimap_px : 0;
		updating = true;
		if (rows < total_rows) {
			v->show();
			v->set_max(total_rows + full_fraction(full_area_height()));
			v->set_page(rows + full_fraction(full_area_height()));
			v->set_step(1);
			set_v_scroll_full(v->get_value());
		} else {
			first_line = 0;
			first_wrap = 0;
			v->set_value(0);
			v->hide();
		}
		const int visible = int(size.width - (normal_style->get_margin(MARGIN_LEFT) + normal_style->get_margin(MARGIN_RIGHT)));
		if (visible >= total_width) {
			x_offset = 0;
			h->set_value(0);
			h->hide();
		} else {
			h->show();
			h->set_max(total_width);
			h->set_page(visible);
			x_offset = MIN(x_offset, total_width - visible);
			if (std::fabs(h->get_value() - double(x_offset)) >= 1) {
				h->set_value(x_offset);
			}
		}
		updating = false;
	}

	// The two primitives: lines split and joined, markers kept, changes announced.
	bool base_insert(int p_line, int p_column, const String &p_text, int &r_end_line, int &r_end_column) {
		if (p_line < 0 || p_line >= count() || p_column < 0) {
			return false;
		}
		const CharType *chars = p_text.ptr();
		const int length = p_text.length();
		bool breaks = false;
		bool returns = false;
		for (int i = 0; i < length; i++) {
			breaks = breaks || chars[i] == '\n';
			returns = returns || chars[i] == '\r';
		}
		// The text without its carriage returns, and its lines when it has more than one.
		std::u32string clean;
		if (returns) {
			for (int i = 0; i < length; i++) {
				if (chars[i] != '\r') {
					clean.push_back(char32_t(chars[i]));
				}
			}
		}
		std::vector<std::u32string> parts;
		if (breaks) {
			if (!returns) {
				clean.assign(chars, chars + length);
			}
			size_t start = 0;
			while (true) {
				const size_t nl = clean.find(U'\n', start);
				parts.push_back(clean.substr(start, nl == std::u32string::npos ? std::u32string::npos : nl - start));
				if (nl == std::u32string::npos) {
					break;
				}
				start = nl + 1;
			}
		}
		const int added = parts.empty() ? 0 : int(parts.size()) - 1;
		const bool shift_first = p_column == 0 && parts.size() == 2 && parts[0].empty() && parts[1].empty();
		for (int i = shift_first ? p_line : p_line + 1; i <= last_breakpoint; i++) {
			(void)i; // No line has a breakpoint in this run.
		}
		std::u32string &line = (*lines)[size_t(p_line)];
		while (int(line.size()) < p_column) {
			line.push_back(U' ');
		}
		const size_t post_length = line.size() - size_t(p_column);
		if (parts.empty()) {
			if (returns) {
				line.insert(size_t(p_column), clean);
			} else {
				line.insert(line.begin() + p_column, chars, chars + length);
			}
		} else {
			std::u32string post = line.substr(size_t(p_column));
			line.erase(size_t(p_column));
			line += parts[0];
			parts.back() += post;
			lines->insert(lines->begin() + p_line + 1, parts.begin() + 1, parts.end());
			data.insert(data.begin() + p_line + 1, size_t(added), LineData());
		}
		data[size_t(p_line)].wrap_amount = -1;
		r_end_line = p_line + added;
		r_end_column = int((*lines)[size_t(r_end_line)].size() - post_length);
		changed_text();
		colour_states_valid = MIN(colour_states_valid, p_line);
		colour_maps_valid = MIN(colour_maps_valid, p_line - 1);
		return true;
	}
	bool base_remove(int p_from_line, int p_from_column, int p_to_line, int p_to_column) {
		if (p_from_line < 0 || p_from_line >= count() || p_from_column < 0 ||
				p_from_column > int((*lines)[size_t(p_from_line)].size()) || p_to_line < 0 || p_to_line >= count() ||
				p_to_column < 0 || p_to_column > int((*lines)[size_t(p_to_line)].size()) || p_to_line < p_from_line ||
				(p_to_line == p_from_line && p_to_column < p_from_column)) {
			return false;
		}
		for (int i = p_from_line + 1; i <= last_breakpoint; i++) {
			(void)i;
		}
		std::u32string &line = (*lines)[size_t(p_from_line)];
		if (p_to_line == p_from_line) {
			line.erase(size_t(p_from_column), size_t(p_to_column - p_from_column));
		} else {
			line.erase(size_t(p_from_column));
			line += (*lines)[size_t(p_to_line)].substr(size_t(p_to_column));
			lines->erase(lines->begin() + p_from_line + 1, lines->begin() + p_to_line + 1);
			data.erase(data.begin() + p_from_line + 1, data.begin() + p_to_line + 1);
		}
		data[size_t(p_from_line)].wrap_amount = -1;
		changed_text();
		colour_states_valid = MIN(colour_states_valid, p_from_line);
		colour_maps_valid = MIN(colour_maps_valid, p_from_line - 1);
		return true;
	}
	String base_get_text(int p_from_line, int p_from_column, int p_to_line, int p_to_column) const {
		if (p_from_line < 0 || p_from_line >= count() || p_to_line < p_from_line || p_to_line >= count()) {
			return String();
		}
		// The lines' parts joined by line breaks, written into a string of their length.
		auto part = [&](int p_i, size_t &r_begin, size_t &r_end) {
			const std::u32string &l = (*lines)[size_t(p_i)];
			r_begin = p_i == p_from_line ? MIN(size_t(p_from_column), l.size()) : 0;
			r_end = p_i == p_to_line ? MIN(size_t(p_to_column), l.size()) : l.size();
			r_end = MAX(r_end, r_begin);
		};
		size_t total = size_t(p_to_line - p_from_line);
		for (int i = p_from_line; i <= p_to_line; i++) {
			size_t b = 0;
			size_t e = 0;
			part(i, b, e);
			total += e - b;
		}
		String out;
		if (total == 0) {
			return out;
		}
		out.resize(int(total) + 1);
		CharType *w = out.ptrw();
		for (int i = p_from_line; i <= p_to_line; i++) {
			if (i > p_from_line) {
				*w++ = '\n';
			}
			size_t b = 0;
			size_t e = 0;
			part(i, b, e);
			const std::u32string &l = (*lines)[size_t(i)];
			for (size_t k = b; k < e; k++) {
				*w++ = CharType(l[k]);
			}
		}
		*w = 0;
		return out;
	}

	void push_pending() {
		if (pending.type == Op::NONE) {
			return;
		}
		if (start_new_undo_step) {
			pending.chain_forward = true;
			start_new_undo_step = false;
		}
		undo_stack.push_back(std::move(pending));
		pending.type = Op::NONE;
		pending.text = String();
		pending.chain_forward = false;
		if (int(undo_stack.size()) > undo_stack_max_size) {
			undo_stack.pop_front();
		}
	}
	void clear_redo() {
		if (undo_stack_pos == -1) {
			return;
		}
		push_pending();
		undo_stack.erase(undo_stack.begin() + undo_stack_pos, undo_stack.end());
		undo_stack_pos = -1;
	}
	void insert_text(int p_line, int p_column, const String &p_text, int &r_end_line, int &r_end_column) {
		if (idle->is_inside_tree()) {
			idle->start();
		}
		if (record_undo) {
			clear_redo();
		}
		r_end_line = p_line;
		r_end_column = p_column;
		if (!base_insert(p_line, p_column, p_text, r_end_line, r_end_column)) {
			return;
		}
		if (pending.type == Op::INSERT && p_line == pending.to_line && p_column == pending.to_column) {
			pending.text += p_text;
			pending.to_line = r_end_line;
			pending.to_column = r_end_column;
			return;
		}
		push_pending();
		pending = Op{ Op::INSERT, p_line, p_column, r_end_line, r_end_column, p_text, false, false };
	}
	void remove_text(int p_from_line, int p_from_column, int p_to_line, int p_to_column) {
		if (idle->is_inside_tree()) {
			idle->start();
		}
		if (record_undo) {
			clear_redo();
		}
		String removed = base_get_text(p_from_line, p_from_column, p_to_line, p_to_column);
		if (!base_remove(p_from_line, p_from_column, p_to_line, p_to_column)) {
			return;
		}
		if (pending.type == Op::REMOVE && p_to_line == pending.from_line && p_to_column == pending.from_column) {
			pending.text = removed + pending.text;
			pending.from_line = p_from_line;
			pending.from_column = p_from_column;
			return;
		}
		push_pending();
		pending = Op{ Op::REMOVE, p_from_line, p_from_column, p_to_line, p_to_column, std::move(removed), false, false };
	}

	void insert_at_cursor(const String &p_text) {
		if (selection_active) {
			selection_active = false;
		}
		int end_line = 0;
		int end_column = 0;
		insert_text(caret_line, caret_column, p_text, end_line, end_column);
		remeasure_line(caret_line);
		update_scrollbars();
		set_line(end_line);
		set_column(end_column);
		update();
	}
	void backspace() {
		if (readonly || (caret_line == 0 && caret_column == 0)) {
			return;
		}
		const int prev_line = caret_column > 0 ? caret_line : caret_line - 1;
		const int prev_column = caret_column > 0 ? caret_column - 1 : int((*lines)[size_t(caret_line - 1)].size());
		if (data[size_t(caret_line)].hidden) {
			data[size_t(prev_line)].hidden = true;
		}
		if (data[size_t(caret_line)].breakpoint) {
			data[size_t(prev_line)].breakpoint = true;
		}
		remove_text(prev_line, prev_column, caret_line, caret_column);
		remeasure_line(prev_line);
		set_line(prev_line, false);
		set_column(prev_column);
	}

	void do_op(const Op &p_op, bool p_reverse) {
		if (p_op.type == Op::NONE) {
			return;
		}
		const bool insert = (p_op.type == Op::INSERT) != p_reverse;
		if (insert) {
			int l = 0;
			int c = 0;
			base_insert(p_op.from_line, p_op.from_column, p_op.text, l, c);
			if (l != p_op.to_line || c != p_op.to_column) {
				mismatches++;
			}
		} else {
			base_remove(p_op.from_line, p_op.from_column, p_op.to_line, p_op.to_column);
		}
		remeasure_line(p_op.from_line);
	}
	void undo() {
		push_pending();
		if (undo_stack_pos == -1) {
			if (undo_stack.empty()) {
				return;
			}
			undo_stack_pos = int(undo_stack.size()) - 1;
		} else if (undo_stack_pos == 0) {
			return;
		} else {
			undo_stack_pos--;
		}
		selection_active = false;
		update();
		const Op &op = undo_stack[size_t(undo_stack_pos)];
		do_op(op, true);
		if (op.type != Op::INSERT && (op.from_line != op.to_line || op.to_column != op.from_column + 1) &&
				selecting_enabled) {
			selection_active = true;
		}
		update_scrollbars();
		if (op.type == Op::REMOVE) {
			set_line(op.to_line);
			set_column(op.to_column);
			update();
		} else {
			set_line(op.from_line);
			set_column(op.from_column);
		}
		update();
	}
	void redo() {
		push_pending();
		if (undo_stack_pos == -1) {
			return;
		}
		selection_active = false;
		update();
		const Op &op = undo_stack[size_t(undo_stack_pos)];
		do_op(op, false);
		update_scrollbars();
		set_line(op.to_line);
		set_column(op.to_column);
		undo_stack_pos = undo_stack_pos + 1 < int(undo_stack.size()) ? undo_stack_pos + 1 : -1;
		update();
	}

protected:
	static void register_methods() {
		ClassDB::bind_method("_scroll_moved", &RequiredFullViewWork::_scroll_moved_full);
		ClassDB::bind_method("_cursor_changed_emit", &RequiredFullViewWork::_cursor_changed_emit);
		ClassDB::bind_method("_text_changed_emit", &RequiredFullViewWork::_text_changed_emit);
	}
};

struct Rig {
	ProjectSettings *settings = nullptr;
	MessageQueue *queue = nullptr;
	Engine *engine = nullptr;
	RecordingServer *server = nullptr;
	SceneTree *tree = nullptr;
	Ref<Theme> theme;
	Ref<BitmapFont> font;
	TextEdit *edit = nullptr;

	Rig() {
		StringName::setup();
		CoreNameTable::create();
		SceneStringNames::create();
		PoolAllocationTable::create();
		ClassDB::class_exists("Object");
		ClassDB::register_virtual_class<VisualServer>();
		ClassDB::register_class<Image>();
		ClassDB::register_virtual_class<Texture>();
		ClassDB::register_class<ImageTexture>();
		ClassDB::register_virtual_class<Font>();
		ClassDB::register_class<BitmapFont>();
		ClassDB::register_virtual_class<StyleBox>();
		ClassDB::register_class<StyleBoxEmpty>();
		ClassDB::register_class<Theme>();
		ClassDB::register_class<Timer>();
		ClassDB::register_virtual_class<Range>();
		ClassDB::register_virtual_class<ScrollBar>();
		ClassDB::register_class<HScrollBar>();
		ClassDB::register_class<VScrollBar>();
		ClassDB::register_class<PopupMenu>();
		ClassDB::register_class<TextEdit>();
		ClassDB::register_class<RequiredViewWork>();
		ClassDB::register_class<RequiredFullViewWork>();
		register_input_event_classes();
		Node::init_node_hrcr();
		settings = new_object<ProjectSettings>();
		queue = new_object<MessageQueue>();
		engine = new_object<Engine>();
		RasterizerDummy::make_current();
		server = new_object<RecordingServer>();
		server->init();
		tree = new_object<SceneTree>();
		tree->post_initialize();
		tree->init();
		tree->get_root()->set_size(Size2(1024, 768));

		Ref<Image> image;
		image.create_new();
		image->create(64, 16, false, Image::FORMAT_RGBA8);
		Ref<ImageTexture> page;
		page.create_new();
		page->create_from_image(image);
		font.create_new();
		font->set_height(16);
		font->set_ascent(12);
		font->add_texture(page);
		for (CharType c = 32; c < 127; c++) {
			font->add_char(c, 0, Rect2(float(c % 8) * 8, 0, 8, 16), Size2(), 8);
		}
		Ref<StyleBoxEmpty> style;
		style.create_new();
		theme.create_new();
		theme->set_font("font", "TextEdit", font);
		theme->set_stylebox("normal", "TextEdit", style);
		Theme::set_default_theme(theme);

		edit = new_object<TextEdit>();
		tree->get_root()->add_child(edit);
		edit->set_size(Size2(800, 600));
		// Every edit of the run stays undoable.
		edit->set_undo_stack_max_size(EDITS * 2);
		queue->flush();
	}
};

Rig &rig() {
	static Rig *r = new Rig;
	return *r;
}

const String &text_100k_string() {
	static const String s = String::utf8(text_100k().c_str());
	return s;
}

void BM_TextEditEditsUndoRedo(benchmark::State &p_state) {
	Rig &r = rig();
	const std::vector<Edit> &list = edits();
	TextEdit *te = r.edit;
	for (auto _ : p_state) {
		p_state.PauseTiming();
		te->set_text(text_100k_string());
		te->clear_undo_history();
		r.queue->flush();
		p_state.ResumeTiming();
		for (const Edit &e : list) {
			te->cursor_set_line(e.line);
			te->cursor_set_column(e.column);
			if (e.insert) {
				te->insert_text_at_cursor("x");
			} else {
				te->erase_before_caret();
			}
		}
		te->_push_current_op_bound();
		const int records = te->get_undo_stack_size();
		for (int i = 0; i < records; i++) {
			te->undo();
		}
		for (int i = 0; i < records; i++) {
			te->redo();
		}
		r.queue->flush();
	}
	p_state.counters["records"] = te->get_undo_stack_size();
}

// The same edits on plain strings: each kept as a record of its line, column and
// character, undone from the last and redone from the first.
struct Record {
	bool insert;
	int line;
	int column;
	char c;
};

template <class Lines>
void plain_edits(Lines &r_lines, std::vector<Record> &r_log) {
	for (const Edit &e : edits()) {
		if (e.insert) {
			r_lines[size_t(e.line)].insert(size_t(e.column), 1, 'x');
			r_log.push_back({ true, e.line, e.column, 'x' });
		} else {
			const char removed = r_lines[size_t(e.line)][size_t(e.column - 1)];
			r_lines[size_t(e.line)].erase(size_t(e.column - 1), 1);
			r_log.push_back({ false, e.line, e.column - 1, removed });
		}
	}
	for (size_t i = r_log.size(); i-- > 0;) {
		const Record &rec = r_log[i];
		if (rec.insert) {
			r_lines[size_t(rec.line)].erase(size_t(rec.column), 1);
		} else {
			r_lines[size_t(rec.line)].insert(size_t(rec.column), 1, rec.c);
		}
	}
	for (const Record &rec : r_log) {
		if (rec.insert) {
			r_lines[size_t(rec.line)].insert(size_t(rec.column), 1, rec.c);
		} else {
			r_lines[size_t(rec.line)].erase(size_t(rec.column), 1);
		}
	}
}

void BM_VectorStringEditsUndoRedo(benchmark::State &p_state) {
	const std::vector<std::string> original = split(text_100k());
	for (auto _ : p_state) {
		p_state.PauseTiming();
		std::vector<std::string> lines = original;
		std::vector<Record> log;
		p_state.ResumeTiming();
		plain_edits(lines, log);
		benchmark::DoNotOptimize(lines.data());
	}
}

void BM_RopeEditsUndoRedo(benchmark::State &p_state) {
	const std::vector<std::string> original = split(text_100k());
	for (auto _ : p_state) {
		p_state.PauseTiming();
		std::vector<__gnu_cxx::crope> lines;
		lines.reserve(original.size());
		for (const std::string &l : original) {
			lines.emplace_back(l.c_str());
		}
		std::vector<Record> log;
		p_state.ResumeTiming();
		plain_edits(lines, log);
		benchmark::DoNotOptimize(lines.data());
	}
}

// The same edits and undo log on std::vector<std::string>, with the view work each step
// is required to do (RequiredViewWork): the caret placed at the edit's line and column,
// each insertion followed by one layout of the scroll bars and the caret moved after
// what it inserted, each backspace by the caret moved back one column, and each undo and
// redo by one layout and the caret moved to the record's end.
template <class S>
void required_view_work_edits(benchmark::State &p_state, bool p_free_untimed) {
	Rig &r = rig();
	std::vector<S> original;
	for (const std::string &l : split(text_100k())) {
		original.emplace_back(l.begin(), l.end());
	}
	RequiredViewWork *view = new_object<RequiredViewWork>();
	r.tree->get_root()->add_child(view);
	view->set_size(Size2(800, 600));
	view->setup(original, r.font);
	r.queue->flush();
	for (auto _ : p_state) {
		p_state.PauseTiming();
		std::vector<S> lines = original;
		view->setup(lines, r.font);
		view->first_line = 0;
		view->v->set_value(0);
		view->layout(int(lines.size()));
		std::vector<Record> log;
		r.queue->flush();
		p_state.ResumeTiming();
		for (const Edit &e : edits()) {
			S &line = lines[size_t(e.line)];
			view->caret_to_line(line, e.line, true);
			view->caret_to_column(line, e.line, e.column);
			view->idle->start();
			if (e.insert) {
				line.insert(size_t(e.column), 1, typename S::value_type('x'));
				log.push_back({ true, e.line, e.column, 'x' });
				view->remeasure(line, e.line);
				view->layout(int(lines.size()));
				view->caret_to_line(line, e.line, true);
				view->caret_to_column(line, e.line, e.column + 1);
			} else {
				const char removed = char(line[size_t(e.column - 1)]);
				line.erase(size_t(e.column - 1), 1);
				log.push_back({ false, e.line, e.column - 1, removed });
				view->remeasure(line, e.line);
				view->caret_to_line(line, e.line, false);
				view->caret_to_column(line, e.line, e.column - 1);
			}
		}
		for (size_t i = log.size(); i-- > 0;) {
			const Record &rec = log[i];
			S &line = lines[size_t(rec.line)];
			if (rec.insert) {
				line.erase(size_t(rec.column), 1);
			} else {
				line.insert(size_t(rec.column), 1, typename S::value_type(rec.c));
			}
			view->remeasure(line, rec.line);
			view->layout(int(lines.size()));
			view->caret_to_line(line, rec.line, true);
			view->caret_to_column(line, rec.line, rec.insert ? rec.column : rec.column + 1);
		}
		for (const Record &rec : log) {
			S &line = lines[size_t(rec.line)];
			if (rec.insert) {
				line.insert(size_t(rec.column), 1, typename S::value_type(rec.c));
			} else {
				line.erase(size_t(rec.column), 1);
			}
			view->remeasure(line, rec.line);
			view->layout(int(lines.size()));
			view->caret_to_line(line, rec.line, true);
			// A removal's record ends one column after where it removed.
			view->caret_to_column(line, rec.line, MIN(rec.column + 1, int(line.size())));
		}
		r.queue->flush();
		benchmark::DoNotOptimize(lines.data());
		if (p_free_untimed) {
			// The text is dropped outside the timing, as the editor's is by the next set_text.
			p_state.PauseTiming();
			std::vector<S>().swap(lines);
			p_state.ResumeTiming();
		}
	}
	view->queue_delete();
	r.queue->flush();
}

void BM_RequiredViewWorkEditsUndoRedo(benchmark::State &p_state) {
	required_view_work_edits<std::string>(p_state, false);
}

// The same on lines of the engine's 32-bit characters, as the editor's lines hold them,
// and with the lines freed outside the timing (the editor's run frees its old lines in
// the set_text before it, untimed; the run above frees its copy at the end of each timed
// pass).
void BM_RequiredViewWork32EditsUndoRedo(benchmark::State &p_state) {
	required_view_work_edits<std::u32string>(p_state, true);
}

void BM_RequiredFullViewWork32EditsUndoRedo(benchmark::State &p_state) {
	Rig &r = rig();
	std::vector<std::u32string> original;
	for (const std::string &l : split(text_100k())) {
		original.emplace_back(l.begin(), l.end());
	}
	RequiredFullViewWork *view = new_object<RequiredFullViewWork>();
	r.tree->get_root()->add_child(view);
	view->set_size(Size2(800, 600));
	const Ref<StyleBox> style = r.theme->get_stylebox("normal", "TextEdit");
	view->line_spacing = r.theme->get_constant("line_spacing", "TextEdit");
	std::vector<std::u32string> lines = original;
	view->setup_full(lines, r.font, style);
	r.queue->flush();
	// The text the edits, undo and redo leave, from the plain run, kept as a checksum only so
	// that no third copy of the text stays allocated.
	auto checksum = [](const auto &p_lines) {
		uint64_t h = 1469598103934665603ull;
		for (const auto &l : p_lines) {
			for (const auto c : l) {
				h = (h ^ uint64_t(uint32_t(c))) * 1099511628211ull;
			}
			h = (h ^ uint64_t('\n')) * 1099511628211ull;
		}
		return h;
	};
	uint64_t expected = 0;
	{
		std::vector<std::string> plain = split(text_100k());
		std::vector<Record> log;
		plain_edits(plain, log);
		expected = checksum(plain);
	}
	bool same_text = true;
	for (auto _ : p_state) {
		p_state.PauseTiming();
		lines = original;
		view->setup_full(lines, r.font, style);
		view->first_line = 0;
		view->v->set_value(0);
		view->update_scrollbars();
		r.queue->flush();
		p_state.ResumeTiming();
		for (const Edit &e : edits()) {
			view->set_line(e.line);
			view->set_column(e.column);
			if (e.insert) {
				view->insert_at_cursor("x");
			} else {
				view->backspace();
			}
		}
		view->push_pending();
		const int records = int(view->undo_stack.size());
		for (int i = 0; i < records; i++) {
			view->undo();
		}
		for (int i = 0; i < records; i++) {
			view->redo();
		}
		r.queue->flush();
		benchmark::DoNotOptimize(lines.data());
		p_state.PauseTiming();
		same_text = same_text && checksum(lines) == expected;
		std::vector<std::u32string>().swap(lines);
		p_state.ResumeTiming();
	}
	p_state.counters["records"] = double(view->undo_stack.size());
	p_state.counters["mismatches"] = view->mismatches;
	p_state.counters["same_text"] = same_text;
	view->queue_delete();
	r.queue->flush();
}

void BM_TextEditSetGetText(benchmark::State &p_state) {
	Rig &r = rig();
	TextEdit *te = r.edit;
	const String &text = text_100k_string();
	size_t length = 0;
	for (auto _ : p_state) {
		te->set_text(text);
		const String back = te->get_text();
		length = size_t(back.length());
		r.queue->flush();
	}
	if (length != size_t(text.length())) {
		p_state.SkipWithError("get_text gave another text");
	}
}

void BM_StdStringSplitJoin(benchmark::State &p_state) {
	const std::string &text = text_100k();
	for (auto _ : p_state) {
		const std::vector<std::string> lines = split(text);
		std::string joined;
		joined.reserve(text.size());
		for (size_t i = 0; i < lines.size(); i++) {
			if (i) {
				joined += '\n';
			}
			joined += lines[i];
		}
		benchmark::DoNotOptimize(joined.data());
	}
}

// Replacing the whole text and reading it back done plainly on the engine's 32-bit
// characters (std::u32string), with nothing else of the editor's: the old text joined
// into a copy kept as the removal's undo record, the old lines freed, the new text split
// into lines, every new line measured with the ASCII advances read once from the font for
// the widest, and the lines joined for get_text.
void BM_RequiredWorkSetGetText(benchmark::State &p_state) {
	Rig &r = rig();
	const AsciiAdvances table(r.font);
	const int32_t *advances = table.advance;
	const std::string &narrow = text_100k();
	const std::u32string text(narrow.begin(), narrow.end());
	auto split32 = [](const std::u32string &p_text) {
		std::vector<std::u32string> lines;
		size_t start = 0;
		while (true) {
			const size_t nl = p_text.find(U'\n', start);
			if (nl == std::u32string::npos) {
				lines.push_back(p_text.substr(start));
				return lines;
			}
			lines.push_back(p_text.substr(start, nl - start));
			start = nl + 1;
		}
	};
	auto join32 = [](const std::vector<std::u32string> &p_lines, size_t p_size) {
		std::u32string joined;
		joined.reserve(p_size);
		for (size_t i = 0; i < p_lines.size(); i++) {
			if (i) {
				joined += U'\n';
			}
			joined += p_lines[i];
		}
		return joined;
	};
	std::vector<std::u32string> lines = split32(text);
	// The undo records the editor keeps: each replacement's removed text.
	std::vector<std::u32string> removed;
	int widest = 0;
	for (auto _ : p_state) {
		removed.push_back(join32(lines, text.size()));
		lines.clear();
		lines = split32(text);
		widest = 0;
		for (const std::u32string &l : lines) {
			int w = 0;
			for (char32_t c : l) {
				w += c == U'\t' ? 32 - w % 32 : advances[c & 127];
			}
			widest = MAX(widest, w);
		}
		const std::u32string back = join32(lines, text.size());
		benchmark::DoNotOptimize(back.data());
	}
	p_state.counters["widest"] = widest;
}

void BM_TextEditSearchAbsent(benchmark::State &p_state) {
	Rig &r = rig();
	TextEdit *te = r.edit;
	te->set_text(text_100k_string());
	const String key = ABSENT_KEY;
	for (auto _ : p_state) {
		const PoolIntArray found = te->search(key, TextEdit::SEARCH_MATCH_CASE, 0, 0);
		if (found.size() != 0) {
			p_state.SkipWithError("the key was found");
		}
	}
}

void BM_PythonStrFindAbsent(benchmark::State &p_state) {
	const char *tmp = getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp";
	const std::string path = std::string(tmp) + "/bench_text_edit_lines.txt";
	FILE *f = fopen(path.c_str(), "wb");
	if (!f) {
		p_state.SkipWithError("cannot write the lines");
		return;
	}
	fwrite(text_100k().data(), 1, text_100k().size(), f);
	fclose(f);
	double ms = 0;
	for (auto _ : p_state) {
		const std::string command = "/usr/bin/python3 " ZARVO_BENCH_DIR "/bench_text_edit.py " + path + " '" + ABSENT_KEY + "'";
		FILE *p = popen(command.c_str(), "r");
		if (!p || fscanf(p, "%lf", &ms) != 1) {
			if (p) {
				pclose(p);
			}
			p_state.SkipWithError("bench_text_edit.py did not run");
			return;
		}
		pclose(p);
	}
	p_state.counters["python_cpu_ms"] = ms;
	remove(path.c_str());
}

// ---- Redraws ----

const int REDRAWS = 1000;
const int RECORDED = 100;

// A 60-row view (rows of 16 pixels) of the whole text, coloured: keywords and a region.
TextEdit *redraw_editor(Rig &r) {
	TextEdit *te = r.edit;
	te->set_size(Size2(800, 960));
	te->set_text(text_100k_string());
	te->set_syntax_coloring(true);
	te->clear_colors();
	te->add_keyword_color("ab", Color(1, 0, 0));
	te->add_keyword_color("the", Color(0, 1, 0));
	te->add_color_region("q", "z", Color(0, 0, 1));
	te->set_v_scroll(0);
	te->update();
	r.queue->flush();
	return te;
}

void BM_TextEditRedraws(benchmark::State &p_state) {
	Rig &r = rig();
	TextEdit *te = redraw_editor(r);
	int64_t commands = 0;
	for (auto _ : p_state) {
		for (int i = 1; i <= REDRAWS; i++) {
			te->set_v_scroll(i);
			te->update();
			r.queue->flush();
		}
	}
	r.server->watched = te->get_canvas_item();
	r.server->recording = true;
	r.server->commands.clear();
	te->update();
	r.queue->flush();
	r.server->recording = false;
	commands = int64_t(r.server->commands.size());
	p_state.counters["commands_per_redraw"] = double(commands);
	te->set_syntax_coloring(false);
}

void BM_CanvasServerSameCommands(benchmark::State &p_state) {
	Rig &r = rig();
	TextEdit *te = redraw_editor(r);
	// The commands of 100 of the editor's redraws, one row apart.
	std::vector<std::vector<RecordingServer::Command>> frames(RECORDED);
	r.server->watched = te->get_canvas_item();
	for (int i = 0; i < RECORDED; i++) {
		te->set_v_scroll(i + 1);
		r.server->commands.clear();
		r.server->recording = true;
		te->update();
		r.queue->flush();
		r.server->recording = false;
		frames[size_t(i)] = r.server->commands;
	}
	// Their own canvas item, so that the editor's stays as it was.
	const RID item = r.server->canvas_item_create();
	VisualServer *vs = r.server;
	for (auto _ : p_state) {
		for (int i = 0; i < REDRAWS; i++) {
			vs->canvas_item_clear(item);
			for (const RecordingServer::Command &c : frames[size_t(i % RECORDED)]) {
				if (c.glyph) {
					vs->canvas_item_add_texture_rect_region(item, c.rect, c.texture, c.source, c.color, false, RID(), false);
				} else {
					vs->canvas_item_add_rect(item, c.rect, c.color);
				}
			}
		}
	}
	vs->free(item);
	p_state.counters["commands_per_redraw"] = double(frames[0].size());
	te->set_syntax_coloring(false);
}

// ---- Keys ----

const int KEYS = 10000;

enum KeyKind {
	TYPE,
	ENTER,
	BACKSPACE,
	LEFT,
	RIGHT,
	UP,
	DOWN,
};

struct Key {
	KeyKind kind;
	char c;
};

const std::vector<Key> &keys() {
	static const std::vector<Key> list = [] {
		std::vector<Key> out;
		uint32_t x = 99;
		auto next = [&x]() {
			x = x * 1103515245u + 12345u;
			return (x >> 8) & 0xffff;
		};
		for (int i = 0; i < KEYS; i++) {
			const uint32_t r = next() % 100;
			if (r < 60) {
				out.push_back({ TYPE, char('a' + next() % 26) });
			} else if (r < 65) {
				out.push_back({ ENTER, 0 });
			} else if (r < 75) {
				out.push_back({ BACKSPACE, 0 });
			} else {
				out.push_back({ KeyKind(LEFT + int(next() % 4)), 0 });
			}
		}
		return out;
	}();
	return list;
}

void BM_TextEditKeys(benchmark::State &p_state) {
	Rig &r = rig();
	TextEdit *te = r.edit;
	te->set_size(Size2(800, 600));
	std::vector<Ref<InputEventKey>> events;
	for (const Key &k : keys()) {
		Ref<InputEventKey> e;
		e.create_new();
		e->set_pressed(true);
		switch (k.kind) {
			case TYPE:
				e->set_scancode(uint32_t(k.c - 32));
				e->set_unicode(uint32_t(k.c));
				break;
			case ENTER:
				e->set_scancode(KEY_ENTER);
				break;
			case BACKSPACE:
				e->set_scancode(SPKEY | 0x04);
				break;
			case LEFT:
				e->set_scancode(KEY_LEFT);
				break;
			case RIGHT:
				e->set_scancode(KEY_RIGHT);
				break;
			case UP:
				e->set_scancode(KEY_UP);
				break;
			case DOWN:
				e->set_scancode(KEY_DOWN);
				break;
		}
		events.push_back(e);
	}
	for (auto _ : p_state) {
		p_state.PauseTiming();
		te->set_text(text_100k_string());
		te->clear_undo_history();
		te->cursor_set_line(LINES / 2);
		te->cursor_set_column(0);
		r.queue->flush();
		p_state.ResumeTiming();
		for (const Ref<InputEventKey> &e : events) {
			te->_gui_input(e);
		}
		r.queue->flush();
	}
	p_state.counters["lines"] = te->get_line_count();
}

// The same keys on plain lines: typing inserts, Enter splits the line and copies its
// leading indentation (a tab for each tab or four blanks), Backspace removes a character
// or joins a line, and the arrows move a caret that keeps its column when it can.
void BM_VectorStringKeys(benchmark::State &p_state) {
	const std::vector<std::string> original = split(text_100k());
	size_t lines_left = 0;
	for (auto _ : p_state) {
		p_state.PauseTiming();
		std::vector<std::string> lines = original;
		p_state.ResumeTiming();
		size_t line = LINES / 2;
		size_t column = 0;
		size_t wanted = 0;
		for (const Key &k : keys()) {
			std::string &s = lines[line];
			switch (k.kind) {
				case TYPE:
					s.insert(column, 1, k.c);
					wanted = ++column;
					break;
				case ENTER: {
					std::string indent;
					int blanks = 0;
					for (size_t i = 0; i < column; i++) {
						if (s[i] == '\t') {
							indent += '\t';
							blanks = 0;
						} else if (s[i] == ' ') {
							if (++blanks == 4) {
								indent += '\t';
								blanks = 0;
							}
						} else {
							break;
						}
					}
					std::string rest = indent + s.substr(column);
					s.erase(column);
					lines.insert(lines.begin() + std::ptrdiff_t(line + 1), rest);
					line++;
					wanted = column = indent.size();
				} break;
				case BACKSPACE:
					if (column > 0) {
						s.erase(--column, 1);
					} else if (line > 0) {
						column = lines[line - 1].size();
						lines[line - 1] += s;
						lines.erase(lines.begin() + std::ptrdiff_t(line));
						line--;
					}
					wanted = column;
					break;
				case LEFT:
					if (column > 0) {
						column--;
					} else if (line > 0) {
						column = lines[--line].size();
					}
					wanted = column;
					break;
				case RIGHT:
					if (column < s.size()) {
						column++;
					} else if (line + 1 < lines.size()) {
						line++;
						column = 0;
					}
					wanted = column;
					break;
				case UP:
					if (line > 0) {
						line--;
						column = std::min(wanted, lines[line].size());
					} else {
						wanted = column = 0;
					}
					break;
				case DOWN:
					if (line + 1 < lines.size()) {
						line++;
						column = std::min(wanted, lines[line].size());
					} else {
						wanted = column = lines[line].size();
					}
					break;
			}
		}
		lines_left = lines.size();
		benchmark::DoNotOptimize(lines.data());
	}
	p_state.counters["lines"] = double(lines_left);
}

} // namespace

BENCHMARK(BM_TextEditRedraws)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CanvasServerSameCommands)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextEditKeys)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VectorStringKeys)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextEditEditsUndoRedo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VectorStringEditsUndoRedo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RopeEditsUndoRedo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RequiredViewWorkEditsUndoRedo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RequiredViewWork32EditsUndoRedo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextEditSetGetText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdStringSplitJoin)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RequiredWorkSetGetText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextEditSearchAbsent)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PythonStrFindAbsent)->Unit(benchmark::kMillisecond)->Iterations(1);
// Last in the list: its run leaves the heap in an order that slows the set_text and
// search rows measured after it (by about half in one run), as the editor's own edit
// row does by about a quarter.
BENCHMARK(BM_RequiredFullViewWork32EditsUndoRedo)->Unit(benchmark::kMillisecond);
