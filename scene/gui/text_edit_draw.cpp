// What the editor does on its notifications, and how it paints itself: the frame and the
// gutters, the minimap, then every visible row with its highlights, glyphs and caret. All
// of it goes to the control's own canvas item, in local pixels.

#include "scene/gui/text_edit.h"

#include <cmath>

#include "core/math/saturating_int.h"
#include "core/os/os.h"
#include "scene/gui/glyph_batch_drawer.h"
#include "scene/gui/gui_int.h"
#include "scene/gui/popup_menu.h"
#include "scene/gui/scroll_bar.h"
#include "scene/main/timer.h"
#include "scene/resources/font.h"
#include "scene/resources/style_box.h"
#include "scene/resources/texture.h"
#include "servers/visual_server.h"

// The values one draw computes once and its parts share.
struct TextEdit::DrawPass {
	RID ci;
	VisualServer *vs = nullptr;
	// Comes from _draw_row_height, which applies no minimum, so code that divides by it or by a
	// value derived from it has to guard against zero.
	int row_height = 0;
	float font_height = 0;
	int space_advance = 0;
	Size2 size;
	// Text is painted between text_left and text_right, in local pixels. The first lies right of
	// the left margin and the gutters, the second lies left of the minimap and the right margin.
	// Horizontal scrolling moves neither of them; it is taken off later, for each row.
	int text_left = 0;
	int text_right = 0;
	float ascent = 0;
	int visible_rows = 0;
	Color base_color;
	// The selected text, whose other occurrences get marked. blank_selection is true when it is
	// empty or holds just blanks, and then nothing is marked.
	String highlighted;
	bool blank_selection = true;
	int number_digits = 0;
	int caret_row = 0;
	int first_line = 0;
	// Rows that may be painted, counted from the first row of first_line, with wrapped rows
	// counted one by one.
	int row_budget = 0;
	// A row that ends above clip_top skips its glyphs and caret, and the first row that starts
	// below clip_bottom ends the drawing.
	int clip_top = 0;
	int clip_bottom = 0;
	// Written by _draw_caret and read at the end of _draw to place the input method's window. It
	// stays at the origin when the caret's row and column are not reached.
	Vector2 caret_position;
	// Borrowed from a local of _draw, so the pointer is valid just while that call runs.
	GlyphBatchDrawer *drawer = nullptr;

	void rect(float p_x, float p_y, float p_w, float p_h, const Color &p_color) const {
		vs->canvas_item_add_rect(ci, Rect2(p_x, p_y, p_w, p_h), p_color);
	}
};

namespace {

// A missing style box counts as one without margins, which lets the layout sums go on without a
// test of their own.
float margin_of(const Ref<StyleBox> &p_style, Margin p_margin) {
	return p_style.is_valid() ? p_style->get_margin(p_margin) : 0.0f;
}

Point2 offset_of(const Ref<StyleBox> &p_style) {
	return p_style.is_valid() ? p_style->get_offset() : Point2();
}

// Counts the divisions by ten until one digit is left: 120 becomes 12, then 1, which gives 3. Zero
// gives 1, so an empty count still reserves a digit.
int decimal_digits(int p_value) {
	int digits = 1;
	while (p_value >= 10) {
		p_value /= 10;
		digits++;
	}
	return digits;
}

Color opaque(Color p_color) {
	p_color.a = 1;
	return p_color;
}

} // namespace

// ---- Notifications ----

void TextEdit::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE:
			refresh_theme_cache();
			_reschedule_pending();
			_update_wrap_at();
			break;
		case NOTIFICATION_INTERNAL_PHYSICS_PROCESS:
			_smooth_scroll_step();
			break;
		case NOTIFICATION_DRAW:
			_draw();
			break;
		case NOTIFICATION_VISIBILITY_CHANGED:
			// Deferred calls run when the message queue is next flushed, after the code that
			// changed the visibility has returned.
			if (is_visible_in_tree()) {
				call_deferred("_update_scrollbars");
				call_deferred("_update_wrap_at");
			}
			break;
		case NOTIFICATION_RESIZED:
			_update_scrollbars();
			_update_wrap_at();
			break;
		case NOTIFICATION_FOCUS_ENTER:
			_focus_entered();
			break;
		case NOTIFICATION_FOCUS_EXIT:
			_focus_exited();
			break;
		// The cache is refreshed before the wrap width is worked out, so that no wrapping is done
		// with the old theme's values.
		case NOTIFICATION_THEME_CHANGED:
			refresh_theme_cache();
			_update_wrap_at();
			colour_entry_cache.clear();
			break;
		// window_focused is kept apart from the control's own focus, because _draw hides the caret
		// when either the window or the control lacks it.
		case MainLoop::NOTIFICATION_WM_FOCUS_IN:
			window_focused = true;
			caret_shown = true;
			update();
			break;
		case MainLoop::NOTIFICATION_WM_FOCUS_OUT:
			window_focused = false;
			caret_shown = false;
			update();
			break;
		// The pending text is copied here and painted by _draw_composition on the next draw. An
		// editor without focus ignores the update, as the text belongs to another control.
		case MainLoop::NOTIFICATION_OS_IME_UPDATE:
			if (has_focus()) {
				if (OS *os = OS::get_singleton()) {
					ime_composition = os->get_ime_text();
					ime_composition_selection = os->get_ime_selection();
				}
				update();
			}
			break;
		default:
			break;
	}
}

// Moves the bar towards its target by speed times the frame's time. With a target of 10, a value
// of 4, a speed of 60 and a frame of 0.05 seconds the step is 3, so the bar goes to 7; the next
// step would reach the target, so the bar is set to 10 exactly and the processing is switched off.
void TextEdit::_smooth_scroll_step() {
	VScrollBar *v_scroll = v_scroll_part.get();
	// A running scroll without a bar is cancelled first, which is what allows the next condition
	// to use v_scroll without a test.
	if (smooth_scroll_running && !v_scroll) {
		smooth_scroll_running = false;
	}
	if (smooth_scroll_running && double(smooth_scroll_target) != v_scroll->get_value()) {
		const double value = v_scroll->get_value();
		const double distance = double(smooth_scroll_target) - value;
		// The condition above rules out a distance of 0, so the division by magnitude below gives
		// a direction of 1 or -1.
		const double magnitude = std::sqrt(distance * distance);
		const double speed = minimap_pressed ? 3000.0 : double(v_scroll_speed);
		const double velocity = (distance / magnitude) * speed * double(get_physics_process_delta_time());
		// Returning here leaves the physics processing on for another step. Falling through means
		// the target is reached or there is nothing to scroll, and the state is reset below.
		if (std::fabs(velocity) < magnitude) {
			set_v_scroll(value + velocity);
			return;
		}
		set_v_scroll(smooth_scroll_target);
	}
	smooth_scroll_running = false;
	minimap_pressed = false;
	set_physics_process_internal(false);
}

void TextEdit::_focus_entered() {
	Timer *blink_timer = blink_timer_part.get();
	if (caret_blink && blink_timer) {
		blink_timer->start();
	} else {
		caret_shown = true;
	}
	OS *os = OS::get_singleton();
	if (!os) {
		return;
	}
	const float r = float(_draw_row_height());
	os->set_ime_active(true);
	os->set_ime_position(get_global_position() + Point2(float(caret.column) * r, float(caret.line) * r));
	// The virtual keyboard wants the caret or the selection as offsets into the whole text, so
	// they are measured as the length of the text before them. An end of -1 says that there is no
	// selection.
	if (os->has_virtual_keyboard() && virtual_keyboard_enabled) {
		int start;
		int end;
		if (selection.active) {
			start = _base_get_text(0, 0, selection.from_line, selection.from_column).length();
			end = start + get_selection_text().length();
		} else {
			start = _base_get_text(0, 0, caret.line, caret.column).length();
			end = -1;
		}
		os->show_virtual_keyboard(get_text(), get_global_rect(), true, -1, start, end);
	}
}

void TextEdit::_focus_exited() {
	Timer *blink_timer = blink_timer_part.get();
	if (caret_blink && blink_timer) {
		blink_timer->stop();
	}
	OS *os = OS::get_singleton();
	if (os) {
		os->set_ime_position(Point2());
		os->set_ime_active(false);
	}
	// The pending text is dropped with the focus; if it stayed, _draw_caret would go on painting
	// it in place of the caret.
	ime_composition = String();
	ime_composition_selection = Vector2();
	if (os && os->has_virtual_keyboard() && virtual_keyboard_enabled) {
		os->hide_virtual_keyboard();
	}
}

// The row height as drawing takes it: the font's height and the spacing, with no floor.
int TextEdit::_draw_row_height() const {
	// The sum is cut to whole pixels: a spacing of 4 and a font of 14.6 give 18. Without a font
	// just the spacing is left, which may be 0.
	const float font_height = theme_cache.font.is_valid() ? theme_cache.font->get_height() : 0.0f;
	return int(float(theme_cache.line_spacing) + font_height);
}

// ---- The draw ----

void TextEdit::_draw() {
	// The first draw brings the caret into view before the layout is taken, since the first
	// visible line and the bar values are read further down.
	if (never_drawn) {
		keep_cursor_visible();
		never_drawn = false;
	}
	DrawPass d;
	d.vs = VisualServer::get_singleton();
	if (!d.vs) {
		return;
	}
	d.ci = get_canvas_item();
	const Ref<Font> &font = theme_cache.font;
	d.font_height = font.is_valid() ? font->get_height() : 0.0f;
	d.row_height = _draw_row_height();
	d.space_advance = text.space_width();
	d.size = get_size();
	const int R = d.row_height;

	// The context menu's focus counts as the editor's own, so the caret does not vanish while the
	// menu is open. Nothing here turns the caret on; that is left to the blinking and the focus
	// code.
	const PopupMenu *menu = menu_part.get();
	if ((!has_focus() && !(menu && menu->has_focus())) || !window_focused) {
		caret_shown = false;
	}

	// Gutters scale with the row: a row of 20 gives 20 * 55 / 100 = 11 pixels. The copy in
	// theme_cache is 0 for a gutter that is switched off, and it is the one that layout and mouse
	// hit tests read, so clicks match what was last painted.
	if (breakpoint_gutter) {
		breakpoint_gutter_px = R * 55 / 100;
		theme_cache.breakpoint_gutter_px = breakpoint_gutter_px;
	} else {
		theme_cache.breakpoint_gutter_px = 0;
	}
	if (fold_gutter) {
		fold_gutter_px = R * 55 / 100;
		theme_cache.fold_gutter_px = fold_gutter_px;
	} else {
		theme_cache.fold_gutter_px = 0;
	}
	theme_cache.minimap_px = minimap_draw ? minimap_width : 0;
	// Sized for the highest line number plus one column of space: 120 lines need 3 digits, so with
	// a zero 8 pixels wide the gutter takes 4 * 8 = 32. The digit count is reset after use when
	// the numbers are off.
	d.number_digits = decimal_digits(text.size());
	if (show_line_numbers) {
		const float zero = font.is_valid() ? font->get_char_size('0', 0).width : 0.0f;
		theme_cache.line_number_px = int(float(d.number_digits + 1) * zero);
	} else {
		theme_cache.line_number_px = 0;
		d.number_digits = 0;
	}

	// The bars are brought up to date before anything below reads their range or value, as the
	// minimap and the text rows do.
	_update_scrollbars();
	// Rows at the top and bottom may be partly outside the control, and without clipping they
	// would paint over its neighbours.
	d.vs->canvas_item_set_clip(d.ci, true);

	const Ref<StyleBox> &normal = theme_cache.normal_style;
	// With a margin of 4, line numbers of 32 and two gutters of 11 the text starts at 58. The sums
	// are made in floats because the margins are floats, and converted once.
	d.text_left = gui_int(margin_of(normal, MARGIN_LEFT) + float(theme_cache.line_number_px) +
			float(theme_cache.breakpoint_gutter_px) + float(theme_cache.fold_gutter_px));
	d.text_right = gui_int(d.size.width - margin_of(normal, MARGIN_RIGHT) - float(theme_cache.minimap_px));

	// Commands of a canvas item paint in the order they are added: the normal style, the read-only
	// style over it, the focus style, and then the background colour. An opaque background
	// therefore covers the style boxes.
	const Rect2 whole(Point2(), d.size);
	if (normal.is_valid()) {
		normal->draw(d.ci, whole);
	}
	if (readonly) {
		if (theme_cache.read_only_style.is_valid()) {
			theme_cache.read_only_style->draw(d.ci, whole);
		}
		caret_shown = false;
	}
	if (has_focus() && theme_cache.focus_style.is_valid()) {
		theme_cache.focus_style->draw(d.ci, whole);
	}

	d.ascent = font.is_valid() ? font->get_ascent() : 0.0f;
	d.visible_rows = visible_row_count() + 1;
	d.base_color = readonly ? theme_cache.font_color_readonly : theme_cache.font_color;

	if (syntax_coloring && double(theme_cache.background_color.a) > 0.01) {
		d.rect(0, 0, d.size.width, d.size.height, theme_cache.background_color);
	}

	d.highlighted = get_selection_text();
	d.blank_selection = d.highlighted.strip_edges().empty();
	// Which wrapped row of its line the caret is in. Line and wrapped row together identify the
	// caret's row, since the column alone could also mean the end of the row before.
	d.caret_row = get_line_wrap_index_at_col(caret.line, caret.column);

	GlyphBatchDrawer drawer(theme_cache.font, Color(1, 1, 1, 1));
	d.drawer = &drawer;

	d.first_line = caret.first_line < 0 ? 0 : (caret.first_line >= text.size() ? text.size() - 1 : caret.first_line);
	// Drawing starts at the first row of first_line even if some of its rows are scrolled off the
	// top, so its wraps are added to the budget. With 31 rows, smooth scrolling and a first line
	// that wraps twice the budget is 31 + 1 + 2 = 34.
	d.row_budget = d.visible_rows + (smooth_scroll_enabled ? 1 : 0) + times_line_wraps(d.first_line);

	if (minimap_draw) {
		_draw_minimap(d);
	}

	// One margin serves for both ends: it is added at the top and taken off the height at the
	// bottom.
	const float clip_margin = readonly ? margin_of(theme_cache.read_only_style, MARGIN_BOTTOM) : margin_of(normal, MARGIN_TOP);
	d.clip_top = gui_int(0.0f + clip_margin);
	d.clip_bottom = gui_int(d.size.height - clip_margin);

	_draw_rows(d);

	// Runs after the rows, because _draw_caret fills in caret_position. One row is added so that
	// the input method's window opens below the caret's row and does not cover it.
	if (has_focus()) {
		if (OS *os = OS::get_singleton()) {
			os->set_ime_active(true);
			os->set_ime_position(get_global_position() + d.caret_position + Point2(0, float(R)));
		}
	}
	// The drawer goes with this scope: the deferred fills of an outlined font come last.
}

// ---- The minimap ----

// Where the viewport band of the minimap starts. A divisor of 0 (the rows of the view
// fill the minimap or the scroll range exactly) leaves the band at the top.
int TextEdit::minimap_band_y(double p_scroll_position, int p_free_height, double p_divisor) {
	if (p_divisor == 0.0) {
		return 0;
	}
	// The product is rounded before the division: a scroll position of 50 with 300 free pixels and
	// a divisor of 150 gives 15000 / 150 = 100.
	return gui_int(std::round(p_scroll_position * double(p_free_height)) / p_divisor);
}

void TextEdit::_draw_minimap(DrawPass &d) {
	VScrollBar *v_scroll = v_scroll_part.get();
	const float cw = minimap_glyph_size.x;
	const float ch = minimap_glyph_size.y;
	const float sp = float(minimap_row_gap);
	const int line_count = text.size();

	// The minimap's geometry. With glyphs 2 high and a gap of 1 the row pitch H is 3, so a text
	// area T of 600 holds M = 200 rows. A budget of 34 rows makes the viewport band V = 33 * 3 =
	// 99 high, which leaves F = 501 pixels for it to travel.
	const int T = text_area_height();
	const int H = int(ch + sp);
	const int M = int(float(T) / (ch + sp));
	const int tab_width = int(float(indent_size) * cw);
	const int V = (d.row_budget - 1) * H;
	const int F = T - V;
	const double S = scroll_position_for_line(d.first_line, 0);
	const double N = v_scroll ? v_scroll->get_max() : 0.0;

	int band_y;
	int mline;
	// When the strip can hold the bar's whole range, the minimap starts at the first line and just
	// the band moves. Otherwise the strip scrolls too: it starts as many rows above the first
	// visible line as fit above the band, so a band at 90 with a pitch of 3 asks for 30 rows.
	// mline is left one short, as the loop advances it first.
	if (double(M) >= N) {
		band_y = minimap_band_y(S, F, double(M) - double(d.row_budget));
		mline = -1;
	} else {
		band_y = minimap_band_y(S, F, N - double(d.row_budget));
		mline = d.first_line - 1;
		if (mline >= 0 && H > 0) {
			int w;
			mline -= num_lines_from_rows(d.first_line - 1, 0, -(band_y / H), w);
			if (mline > 0 && smooth_scroll_enabled) {
				mline--;
			}
		}
	}
	int mrows = M;
	if (mline + 1 >= 0 && mline + 1 < line_count) {
		mrows += times_line_wraps(mline + 1);
	}

	const Color &bg = theme_cache.background_color;
	// The strongest channel decides whether the background is dark: (0.2, 0.2, 0.3) gives 0.3, so
	// the band is a faint white. From 0.5 on it is a faint black.
	const float value = MAX(bg.r, MAX(bg.g, bg.b));
	const Color band = value < 0.5f ? Color(1, 1, 1, 0.1f) : Color(0, 0, 0, 0.1f);
	// The strip starts where the text ends, which saturates for a control of a size past the
	// int range: the places along it are taken in floats and 64 bits.
	const int minimap_px = theme_cache.minimap_px;
	const int64_t minimap_end = int64_t(d.text_right) + minimap_px;
	d.rect(float(d.text_right) + 2, float(band_y), float(minimap_px), float(V), band);

	// i counts painted rows, not lines: the inner loop advances it for each further wrapped row,
	// while hidden lines are passed without using up any.
	for (int i = 0; i < mrows; i++) {
		mline++;
		while (mline >= 0 && mline < line_count && text.is_hidden(mline)) {
			mline++;
		}
		if (mline < 0 || mline >= line_count) {
			break;
		}
		ColourMap cmap;
		if (syntax_coloring) {
			cmap = get_line_colour_map(mline);
		}
		Color current = readonly ? theme_cache.font_color_readonly : theme_cache.font_color;
		const std::vector<String> rows = get_wrap_rows_text(mline);
		int wrap_column = 0;
		for (size_t k = 0; k < rows.size(); k++) {
			if (k > 0) {
				i++;
				if (i >= mrows) {
					break;
				}
				// The colour map is keyed by the column in the whole line, so the lengths of the
				// rows already passed are added to the column in the row.
				wrap_column += rows[k - 1].length();
			}
			int indent = 0;
			if (k > 0) {
				const int level = get_indent_level(mline);
				indent = level < wrap_width ? int(float(level) * cw) : 0;
			}
			if (mline == caret.line && int(k) == d.caret_row && highlight_current_line) {
				d.rect(float(d.text_right) + 2, float(i * 3), float(minimap_px), 2, theme_cache.current_line_color);
			}

			const String &row = rows[k];
			const int len = row.length();
			int tabs = 0;
			int run = 0;
			Color previous;
			// Neighbouring characters of one colour are collected in run and painted as a single
			// rectangle. A run ends at a blank, at a change of colour, at the last column or at
			// the strip's right edge.
			for (int j = 0; j < len; j++) {
				Color colour = d.base_color;
				if (syntax_coloring) {
					// The map has entries just where a colour starts, so the last one found stays
					// in force for the columns after it, across the wrapped rows of the line as
					// well.
					const auto entry = cmap.find(wrap_column + j);
					if (entry != cmap.end()) {
						current = entry->second;
						if (readonly) {
							current.a = theme_cache.font_color_readonly.a;
						}
					}
					colour = current;
				}
				if (j == 0) {
					previous = colour;
				}
				const int x = gui_int(float(d.text_right) + cw + float(j) * cw + float(indent) + float(tabs));
				const bool out_of_bounds = x >= minimap_end;
				if (row[j] != ' ' && row[j] != '\t') {
					run++;
					if (j < len - 1 && colour == previous && !out_of_bounds) {
						continue;
					}
					if (colour != previous) {
						// This column starts the next run: draw the one before it, then
						// take the column again.
						run--;
						j--;
						// The step back may land on a tab that has already been counted, and the
						// end of the loop body counts it again. Taking it off here keeps the
						// offset right.
						if (row[j] == '\t') {
							tabs -= tab_width;
						}
					}
				}
				if (run > 0) {
					previous.a = float(double(previous.a) * 0.6);
					const int blank = (row[j] == ' ' || row[j] == '\t') ? 1 : 0;
					// Yields the run's first column plus one. In "ab cd" the blank at column 2
					// ends a run of 2, so 2 - 1 - 1 = 0 and count is 1. The second run ends at
					// column 4 with no blank to take off: 4 - 1 = 3, and count is 4.
					const int count = MAX(0, j - (run - 1) - blank) + 1;
					const float rx = float(gui_int(float(d.text_right) + cw + float(count) * cw + float(indent) + float(tabs)));
					d.rect(rx, float(i * H), cw * float(run), ch, previous);
				}
				if (out_of_bounds) {
					break;
				}
				if (row[j] == '\t') {
					tabs += tab_width;
				}
				previous = colour;
				run = 0;
			}
		}
	}
}

// ---- The text rows ----

void TextEdit::_draw_rows(DrawPass &d) {
	VScrollBar *v_scroll = v_scroll_part.get();
	const int line_count = text.size();
	const int R = d.row_height;
	// The fractional part of the bar's value is the share of a row that is scrolled off the top. A
	// value of 12.25 with rows of 20 pixels moves the rows up by 5.
	const double value = bar_value(v_scroll);
	double fraction = value - std::floor(value);
	fraction = fraction < 0 ? 0 : (fraction > 1 ? 1 : fraction);

	int shift_x = 0;
	int half_y;
	if (readonly) {
		const Point2 ro = offset_of(theme_cache.read_only_style);
		shift_x = int(float(int(ro.x * 0.5f)) - offset_of(theme_cache.normal_style).x * 0.5f);
		half_y = int(ro.y * 0.5f);
	} else {
		half_y = int(offset_of(theme_cache.normal_style).y * 0.5f);
	}

	// One state is shared by the rows. current restarts with each line, while colour is carried on
	// from row to row unless syntax colouring or the caret code sets it.
	RowState rs;
	rs.colour = d.base_color;
	rs.shift_x = shift_x;
	int line = d.first_line - 1;
	for (int i = 0; i < d.row_budget; i++) {
		line++;
		while (line >= 0 && line < line_count && text.is_hidden(line)) {
			line++;
		}
		if (line < 0 || line >= line_count) {
			// No later row can hold a line.
			break;
		}
		rs.cmap.clear();
		if (syntax_coloring) {
			rs.cmap = get_line_colour_map(line);
		}
		rs.current = readonly ? theme_cache.font_color_readonly : theme_cache.font_color;
		const std::vector<String> rows = get_wrap_rows_text(line);
		rs.line = line;
		rs.last_row = int(rows.size()) - 1;
		rs.wrap_column = 0;
		// As in the minimap, wrapped rows use up the same counter as lines, so the budget also
		// bounds a single very long line.
		for (size_t k = 0; k < rows.size(); k++) {
			if (k > 0) {
				i++;
				if (i >= d.row_budget) {
					break;
				}
				rs.wrap_column += rows[k - 1].length();
			}
			rs.k = int(k);
			rs.indent = k == 0 ? 0 : _continuation_indent(line);
			// Taking off first_wrap rows lifts the part of the first line that is scrolled away
			// above the view. For i = 2, rows of 20, a spacing of 4, half_y of 2, first_wrap of 1
			// and a fraction of 0.25 the top is 40 + 2 + 2 - 20 - 5 = 19.
			rs.row_top = int(double(i * R + theme_cache.line_spacing / 2 + half_y - caret.first_wrap * R) - double(R) * fraction);
			if (rs.row_top > d.clip_bottom) {
				return;
			}
			if (!_draw_row(d, rs, rows[k])) {
				return;
			}
		}
	}
}

bool TextEdit::_draw_row(DrawPass &d, RowState &rs, const String &p_row) {
	const int R = d.row_height;
	const int line = rs.line;
	const int k = rs.k;
	const int shift = rs.shift_x;
	const int top = rs.row_top;
	// Where the row's first character would stand with the horizontal scroll applied. It lies left
	// of text_left, and may be negative, once the text is scrolled sideways.
	const int char_margin = d.text_left - caret.x_offset + rs.indent;
	// In 64 bits: the characters of a line may together be wider than an int holds.
	int64_t char_offset = 0;
	const bool clipped = top + R < d.clip_top;
	const bool caret_row_here = line == caret.line && k == d.caret_row;
	const bool current_line = caret_row_here && highlight_current_line;
	const int len = p_row.length();
	const int hl_len = d.highlighted.length();
	// The search covers this row alone, so a word split between two rows is not found. -1 means
	// there is no match, and the marking below is then skipped.
	int occurrence = d.highlighted.empty() ? -1 : find_word_in_line(d.highlighted, p_row, SEARCH_MATCH_CASE | SEARCH_WHOLE_WORDS, 0);
	const bool line_selected = selection.active && line >= selection.from_line && line <= selection.to_line;

	// Backgrounds.
	if (len == 0) {
		if (current_line) {
			d.rect(float(shift), float(top), float(d.text_right), float(R), theme_cache.current_line_color);
		}
		if (line_selected && char_margin >= d.text_left) {
			d.rect(float(d.text_left + shift), float(top), float(d.space_advance), float(R), theme_cache.selection_color);
		}
	} else if (current_line) {
		// The part left of the text is filled here; the rest of the current line's highlight is
		// painted along with the characters, so that it can leave out the selected ones.
		d.rect(0, float(top), float(d.text_left + shift), float(R), theme_cache.current_line_color);
	}

	// Gutters, on the first row of the line.
	if (k == 0) {
		// The marker is inset by 40% of the row above and below and by 30% of the gutter at each
		// side: a row of 20 and a gutter of 11 give a marker 4 high and 5 wide. Without the gutter
		// a breakpoint tints the whole text row instead.
		const int vg = R * 40 / 100;
		const int hg = theme_cache.breakpoint_gutter_px * 30 / 100;
		const float L = margin_of(theme_cache.normal_style, MARGIN_LEFT);
		if (text.is_breakpoint(line)) {
			if (!breakpoint_gutter) {
				d.rect(float(d.text_left + shift), float(top), float(d.text_right - d.text_left), float(R), theme_cache.breakpoint_color);
			} else {
				d.rect(float(hg) + L - 2.0f, float(top + vg), float(theme_cache.breakpoint_gutter_px - 2 * hg), float(R - 2 * vg),
						opaque(theme_cache.breakpoint_color));
			}
		}
		if (fold_gutter) {
			const int hf = theme_cache.fold_gutter_px * 30 / 100;
			const int gutter_left = int(L + float(theme_cache.breakpoint_gutter_px) + float(theme_cache.line_number_px));
			const Ref<Texture> &fold = theme_cache.fold_icon;
			const Ref<Texture> &folded = theme_cache.folded_icon;
			if (is_folded(line)) {
				if (folded.is_valid()) {
					const int fold_w = fold.is_valid() ? fold->get_width() : 0;
					folded->draw(d.ci, Point2(float(gutter_left + hf - fold_w / 2 + shift), float(top + (R - folded->get_height()) / 2)),
							theme_cache.code_folding_color);
				}
			} else if (can_fold(line) && fold.is_valid()) {
				fold->draw(d.ci, Point2(float(gutter_left - fold->get_width() / 2 - hf + 3 + shift), float(top + (R - fold->get_height()) / 2)),
						theme_cache.code_folding_color);
			}
		}
		if (theme_cache.line_number_px != 0 && theme_cache.font.is_valid()) {
			const int y = int(float(top) + 0.5f * (float(R) - d.font_height));
			String number = String::num(double(line + 1));
			// Padding on the left lines the numbers up at the right: with 3 digits line index 6
			// becomes "  7". This relies on a font whose space is as wide as its digits.
			while (number.length() < d.number_digits) {
				number = " " + number;
			}
			const Color &colour = text.is_safe(line) ? theme_cache.safe_line_number_color : theme_cache.line_number_color;
			theme_cache.font->draw(d.ci, Point2(L + float(theme_cache.breakpoint_gutter_px) + float(shift), float(y) + d.ascent), number,
					colour, -1, Color(1, 1, 1, 1));
		}
	}

	const int glyph_top = int(float(top) + 0.5f * (float(R) - d.font_height));
	const int a = int(d.ascent);
	// Declared outside the loop because the caret test after it needs the column at which the loop
	// ended.
	int j = 0;
	for (; j < len; j++) {
		const CharType c = p_row[j];
		const CharType n = j + 1 < len ? p_row[j + 1] : 0;
		const int X = saturating_int32(char_margin + char_offset + shift);
		if (syntax_coloring) {
			const auto entry = rs.cmap.find(rs.wrap_column + j);
			if (entry != rs.cmap.end()) {
				rs.current = entry->second;
				if (readonly && rs.current.a > theme_cache.font_color_readonly.a) {
					rs.current.a = theme_cache.font_color_readonly.a;
				}
			}
			rs.colour = rs.current;
		}
		const int w = text.char_advance(c, n, saturating_int32(char_offset));

		// A character that starts left of the text area is not painted at all, just counted. On
		// the current line its visible part still needs the highlight: one from 50 to 62 with
		// text_left at 58 fills 58 to 62, and if it is the last one the fill runs on to the right
		// edge.
		if (char_margin + char_offset < d.text_left) {
			char_offset += w;
			if (current_line) {
				if (j == len - 1) {
					d.rect(float(d.text_left + shift), float(top), float(d.text_right - (char_margin + char_offset)), float(R),
							theme_cache.current_line_color);
				} else if (char_margin + char_offset > d.text_left) {
					d.rect(float(d.text_left + shift), float(top), float(char_margin + char_offset - (d.text_left + shift)), float(R),
							theme_cache.current_line_color);
				}
			}
			continue;
		}
		// The first character that does not fit ends the row. j then stays on it, so a caret
		// standing before it is still painted by the test after the loop.
		if (char_margin + char_offset + w >= d.text_right) {
			break;
		}
		const int column = rs.wrap_column + j;
		// The start column belongs to the selection and the end column does not: from 3 to 5 on
		// one line covers columns 3 and 4. The columns matter just on the first and last selected
		// lines.
		const bool in_selection = line_selected && (line > selection.from_line || column >= selection.from_column) &&
				(line < selection.to_line || column < selection.to_column);

		if (!clipped) {
			if (current_line) {
				if (k > 0 && j == 0) {
					d.rect(float(X - rs.indent), float(top), float(rs.indent), float(R), theme_cache.current_line_color);
				}
				if (j == len - 1) {
					d.rect(float(X + w), float(top), float(d.text_right - (char_margin + char_offset + w)), float(R),
							theme_cache.current_line_color);
				}
				// A selected character gets no current-line fill, which would show through a
				// translucent selection colour.
				if (!in_selection) {
					d.rect(float(X), float(top), float(w), float(R), theme_cache.current_line_color);
				}
			}
			if (in_selection) {
				d.rect(float(X), float(top), float(w), float(R), theme_cache.selection_color);
			}
			if (highlight_all_occurrences && !d.blank_selection && occurrence != -1) {
				// The next match is looked for once the current one is passed. For "foo" in "foo
				// foo" the first match is at 0, and at j = 4 the search starts again and finds 4.
				// When it finds none, occurrence becomes -1 and the searching stops for this row.
				if (j > occurrence + hl_len) {
					occurrence = find_word_in_line(d.highlighted, p_row, SEARCH_MATCH_CASE | SEARCH_WHOLE_WORDS, j);
				}
				const bool in_occurrence = occurrence != -1 && j >= occurrence && j < occurrence + hl_len;
				// The occurrence the caret stands in is the selection itself.
				const bool holds_caret = caret_row_here && occurrence <= caret.column && caret.column <= occurrence + hl_len;
				if (in_occurrence && !holds_caret) {
					d.rect(float(X), float(top), float(w), float(R), theme_cache.word_highlighted_color);
				}
			}
		}

		if (!clipped) {
			// The caret is painted before its character so that the glyph lies on top of a block
			// caret. On a tab it is one space wide, not the tab's full width.
			if (caret.column == column && caret_row_here) {
				_draw_caret(d, rs, float(X), top, c == '\t' ? d.space_advance : w, saturating_int32(char_margin + char_offset));
				if (caret_block_mode && caret_shown && !overwrite_mode) {
					rs.colour = theme_cache.caret_background_color;
				}
			} else if (!syntax_coloring && caret_block_mode) {
				rs.colour = readonly ? theme_cache.font_color_readonly : theme_cache.font_color;
			}
			const Color &glyph_colour =
					in_selection && override_selected_font_color ? theme_cache.font_color_selected : rs.colour;
			// Codes below 32 have no glyph; of these just the tab may show, as an icon.
			if (c >= 32) {
				d.drawer->draw_char(d.ci, Point2(float(X), float(glyph_top + a)), c, n, glyph_colour);
			} else if (draw_tabs && c == '\t' && theme_cache.tab_icon.is_valid()) {
				const Ref<Texture> &icon = theme_cache.tab_icon;
				icon->draw(d.ci, Point2(float(X), float(top + (R - icon->get_height()) / 2)), glyph_colour);
			}
			if (draw_spaces && c == ' ' && theme_cache.space_icon.is_valid()) {
				const Ref<Texture> &icon = theme_cache.space_icon;
				icon->draw(d.ci, Point2(float(X), float(top + (R - icon->get_height()) / 2)), glyph_colour);
			}
		}
		char_offset += w;

		// The mark of a folded block follows the last character of the line's last row, half an
		// icon's width after it.
		if (k == rs.last_row && j == len - 1 && is_folded(line) && theme_cache.ellipsis_icon.is_valid()) {
			const Ref<Texture> &icon = theme_cache.ellipsis_icon;
			icon->draw(d.ci,
					Point2(float(char_margin + char_offset + icon->get_width() / 2 + shift), float(top + (R - icon->get_height()) / 2)),
					opaque(theme_cache.code_folding_color));
		}
	}

	// Paints the caret at the end of the row, or before a character that did not fit. The
	// comparison with text_left keeps it out of the gutters when the view is scrolled sideways.
	if (!clipped && caret.column == rs.wrap_column + j && caret_row_here && char_margin + char_offset >= d.text_left) {
		_draw_caret(d, rs, float(char_margin + char_offset + shift), top, d.space_advance, saturating_int32(char_margin + char_offset));
	}
	return true;
}

void TextEdit::_draw_caret(DrawPass &d, RowState &rs, float p_x, int p_top, int p_width, int p_offset_x) {
	const int R = d.row_height;
	Vector2 position(p_x, float(p_top) + 0.5f * (float(R) - d.font_height));
	if (overwrite_mode) {
		// In overwrite mode the caret is a bar near the bottom of the glyphs: with a font height
		// of 14 it starts 11 pixels lower.
		position.y += float(int(d.font_height - 3.0f));
	}
	// Stored before the early returns below, since the input method needs the place even while the
	// caret is blinked off or replaced by the pending text.
	d.caret_position = position;
	if (!ime_composition.empty()) {
		_draw_composition(d, rs, p_top, p_offset_x);
		return;
	}
	if (!caret_shown) {
		return;
	}
	if (overwrite_mode) {
		d.rect(position.x, position.y, float(p_width), caret_block_mode ? 4.0f : 2.0f, theme_cache.caret_color);
	} else {
		d.rect(position.x, position.y, caret_block_mode ? float(p_width) : 2.0f, float(int(d.font_height)), theme_cache.caret_color);
	}
}

// The input method's pending text, underlined, at the caret: thick under its selected
// part. Its glyphs sit on the row's ascent line.
void TextEdit::_draw_composition(DrawPass &d, RowState &rs, int p_top, int p_offset_x) {
	const Ref<Font> &font = theme_cache.font;
	if (font.is_null()) {
		return;
	}
	const int R = d.row_height;
	int x = p_offset_x;
	const int len = ime_composition.length();
	for (int o = 0; o < len; o++) {
		const CharType c = ime_composition[o];
		const CharType m = o + 1 < len ? ime_composition[o + 1] : 0;
		const int w = int(font->get_char_size(c, m).width);
		// The composition is cut at the right edge of the text and does not wrap.
		if (x + w >= d.text_right) {
			break;
		}
		// x is the first selected character and y the number of them: (1, 2) thickens the
		// underline below characters 1 and 2.
		const bool selected = ime_composition_selection.x <= float(o) && float(o) < ime_composition_selection.x + ime_composition_selection.y;
		d.rect(float(x), float(p_top + R), float(w), selected ? 3.0f : 1.0f, rs.colour);
		d.drawer->draw_char(d.ci, Point2(float(x + rs.shift_x), float(p_top + int(d.ascent))), c, m, rs.colour);
		x += w;
	}
}
