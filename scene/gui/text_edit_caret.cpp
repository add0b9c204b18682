// The geometry of the text area: the caret, the selection, the rows in view and the
// scroll bars. With wrapping or hidden lines, view positions count rows: every unhidden
// line gives one row plus its extra wrapped rows.

#include "scene/gui/text_edit.h"

#include <cmath>
#include <cstdlib>

#include "core/math/saturating_int.h"
#include "scene/gui/gui_int.h"
#include "scene/gui/scroll_bar.h"
#include "scene/resources/font.h"
#include "scene/resources/style_box.h"

namespace {

// Anything that is not a separator belongs to a word, the underscore included.
bool is_text_char(CharType p_c) {
	return !text_edit_is_symbol(p_c);
}

} // namespace

// ---- Measures of the view ----

// A row is never less than one pixel high, so that row counts never divide by zero when
// the theme gives no font.
int TextEdit::_row_height() const {
	const float font_height = theme_cache.font.is_valid() ? theme_cache.font->get_height() : 0.0f;
	// The sum is cut to whole pixels: a font height of 14.5 with a spacing of 4 gives 18. A
	// negative spacing can bring it to zero or below, and then the row counts as one pixel.
	const int h = int(font_height + float(theme_cache.line_spacing));
	return h > 0 ? h : 1;
}

float TextEdit::_style_height() const {
	const StyleBox *style = theme_cache.normal_style.ptr();
	return style ? style->get_margin(MARGIN_TOP) + style->get_margin(MARGIN_BOTTOM) : 0.0f;
}

float TextEdit::_style_width() const {
	const StyleBox *style = theme_cache.normal_style.ptr();
	return style ? style->get_margin(MARGIN_LEFT) + style->get_margin(MARGIN_RIGHT) : 0.0f;
}

int TextEdit::text_area_height() const {
	return _text_area_height(_style_height());
}

int TextEdit::_text_area_height(float p_style_height) const {
	HScrollBar *h_scroll = h_scroll_part.get();
	// A size from a script may be no number or past the int range: it saturates.
	int h = gui_int(get_size().height);
	h = gui_int(float(h) - p_style_height);
	if (bar_shown(h_scroll)) {
		h = gui_int(float(h) - h_scroll->get_combined_minimum_size().height);
	}
	// This can be negative, when the control is smaller than its margins and the bar together.
	return h;
}

// Counts whole rows: an area of 95 pixels with rows of 20 gives 4, and the row cut off at the
// bottom is left out.
int TextEdit::visible_row_count() const {
	return text_area_height() / _row_height();
}

double TextEdit::visible_rows_fraction() const {
	return _rows_fraction(text_area_height());
}

// Gives the part of the bottom row that is cut off: 95 pixels with rows of 20 are 4.75 rows, so
// the result is 0.25. When the rows fit exactly, the whole next row is out of view and the result
// is 0.999. It stays above zero and below one, so adding it to a row number never reaches the next
// row.
double TextEdit::_rows_fraction(int p_area_height) const {
	const double t = double(p_area_height) / double(_row_height());
	const double f = t - std::floor(t);
	return f < 0.001 ? 0.999 : 1.0 - f;
}

int TextEdit::_visible_width() const {
	return _visible_width(_style_width());
}

int TextEdit::_visible_width(float p_style_width) const {
	VScrollBar *v_scroll = v_scroll_part.get();
	// The gutters and the minimap come off in one float sum, so the result saturates once at the
	// end and not at each step.
	int w = gui_int(get_size().width - p_style_width - float(theme_cache.line_number_px) -
			float(theme_cache.breakpoint_gutter_px) - float(theme_cache.fold_gutter_px) - float(theme_cache.minimap_px));
	if (bar_shown(v_scroll)) {
		w = gui_int(float(w) - v_scroll->get_combined_minimum_size().width);
	}
	return w;
}

// ---- Columns and pixels ----

int TextEdit::get_column_x_offset_for_line(int p_column, int p_line) const {
	// For a wrapped line, x is measured within the row that holds the column, not from the start
	// of the line. With rows of 10, 10 and 5 characters, column 13 is column 3 of the second row.
	ERR_FAIL_INDEX_V(p_line, text.size(), 0);
	if (!line_wraps(p_line)) {
		return text.column_x_offset(p_column, text[p_line]);
	}
	const std::vector<String> rows = get_wrap_rows_text(p_line);
	int column = p_column;
	size_t row = 0;
	int running = 0;
	for (; row < rows.size(); row++) {
		running += rows[row].length();
		// The comparison is strict, so a column on a row boundary belongs to the later row: column
		// 10 after a first row of 10 characters is column 0 of the second.
		if (running > p_column) {
			break;
		}
		// The last row's length is not taken off. The column at the end of the line matches no row
		// above, so it must stay measured from the start of the last row: with rows of 10, 10 and
		// 5, column 25 becomes 5 there.
		if (row + 1 < rows.size()) {
			column -= rows[row].length();
		}
	}
	if (row >= rows.size()) {
		row = rows.size() - 1;
	}
	int x = text.column_x_offset(column, rows[row]);
	if (row > 0) {
		x = saturating_add_int32(x, _continuation_indent(p_line));
	}
	return x;
}

// The reverse of get_column_x_offset_for_line: the pixel is looked up in the text of one row, and
// the lengths of the rows before it are added. With rows of 10, 10 and 5 characters, a hit on
// column 3 of the third row gives 23.
int TextEdit::get_char_pos_for_line(int p_x, int p_line, int p_wrap_index) const {
	ERR_FAIL_INDEX_V(p_line, text.size(), 0);
	if (!line_wraps(p_line)) {
		return text.column_at_x(p_x, text[p_line]);
	}
	// times_line_wraps counts the extra rows, so it is also the index of the last row. This bound
	// and the one at zero below keep the index within the rows.
	int wrap_index = MIN(p_wrap_index, times_line_wraps(p_line));
	int x = p_x;
	if (wrap_index >= 1) {
		const int indent = saturating_int32(float(get_indent_level(p_line)) * float(text.space_width()));
		// An indent as wide as the wrap width or wider would leave no room for text, so it is not
		// taken off.
		if (indent < wrap_width) {
			x = saturating_int32(int64_t(x) - indent);
		}
	}
	if (wrap_index < 0) {
		wrap_index = 0;
	}
	const std::vector<String> rows = get_wrap_rows_text(p_line);
	int before = 0;
	for (int i = 0; i < wrap_index; i++) {
		before += rows[size_t(i)].length();
	}
	return text.column_at_x(x, rows[size_t(wrap_index)]) + before;
}

// ---- Lines and rows ----

int TextEdit::num_lines_from(int p_line_from, int p_direction) const {
	ERR_FAIL_INDEX_V(p_line_from, text.size(), 1);
	if (!hiding_enabled) {
		return 1;
	}
	int count = 0;
	if (p_direction >= 0) {
		for (int i = p_line_from; i < text.size(); i++) {
			count++;
			if (!text.is_hidden(i)) {
				break;
			}
		}
	} else {
		for (int i = p_line_from; i >= 0; i--) {
			count++;
			if (!text.is_hidden(i)) {
				break;
			}
		}
	}
	return count;
}

// Tells how many text lines, the starting one included, must be walked to cover p_rows rows,
// downwards when positive and upwards when negative. r_wrap_index receives the row reached within
// the last of them. Without wrapping or hiding, the answer is p_rows itself and may lead past the
// text, so callers clamp the line they derive from it.
int TextEdit::num_lines_from_rows(int p_line_from, int p_wrap_index_from, int p_rows, int &r_wrap_index) const {
	r_wrap_index = 0;
	ERR_FAIL_INDEX_V(p_line_from, text.size(), std::abs(p_rows));
	if (!hiding_enabled && !wrap_enabled) {
		return std::abs(p_rows);
	}
	if (p_rows == 0) {
		return 0;
	}
	int lines = 0;
	int counter = 0;
	int i = p_line_from;
	if (p_rows > 0) {
		counter = -p_wrap_index_from;
		for (i = p_line_from; i < text.size(); i++) {
			lines++;
			if (!text.is_hidden(i)) {
				counter += 1 + times_line_wraps(i);
			}
			if (counter >= p_rows) {
				break;
			}
		}
		// The loop leaves i one past the end when the text runs out before the rows do.
		if (i >= text.size()) {
			i = text.size() - 1;
		}
		r_wrap_index = MAX(times_line_wraps(i) - (counter - p_rows), 0);
	} else {
		const int rows = -p_rows;
		counter = p_wrap_index_from - times_line_wraps(p_line_from);
		for (i = p_line_from; i >= 0; i--) {
			lines++;
			if (!text.is_hidden(i)) {
				counter += 1 + times_line_wraps(i);
			}
			if (counter >= rows) {
				break;
			}
		}
		r_wrap_index = MAX(counter - rows, 0);
	}
	return lines;
}

double TextEdit::scroll_position_for_line(int p_line, int p_wrap_index) const {
	if (!wrap_enabled && !hiding_enabled) {
		return p_line;
	}
	const int line = CLAMP(p_line, 0, text.size() - 1);
	double pos = 0;
	for (int i = 0; i < line; i++) {
		if (!text.is_hidden(i)) {
			pos += 1 + times_line_wraps(i);
		}
	}
	return pos + p_wrap_index;
}

int TextEdit::first_visible_line() const {
	return CLAMP(caret.first_line, 0, text.size() - 1);
}

int TextEdit::last_fully_visible_line(int *r_wrap_index) const {
	const int first = first_visible_line();
	int wrap = 0;
	// One is taken off because the first line is itself counted. A view too low for one row would
	// otherwise give a line before the first, hence the lower clamp.
	const int line = CLAMP(first + num_lines_from_rows(first, caret.first_wrap, visible_row_count(), wrap) - 1, 0,
			text.size() - 1);
	if (r_wrap_index) {
		*r_wrap_index = wrap;
	}
	return line;
}

int TextEdit::last_unhidden_line() const {
	for (int i = text.size() - 1; i > 0; i--) {
		if (!text.is_hidden(i)) {
			return i;
		}
	}
	return 0;
}

// ---- The caret ----

void TextEdit::cursor_set_line(int p_line, bool p_adjust_viewport, bool p_can_be_hidden, int p_wrap_index) {
	// Scrolling to the caret below tells the scroll bar's listeners, and one of them may set the
	// line again. Such a nested call is dropped without effect.
	if (setting_caret_line) {
		return;
	}
	setting_caret_line = true;
	int line = CLAMP(p_line, 0, text.size() - 1);

	if (!p_can_be_hidden && text.is_hidden(line)) {
		const int down = num_lines_from(line, 1) - 1;
		if (line + down < text.size() && !text.is_hidden(line + down)) {
			line += down;
		} else {
			const int up = num_lines_from(line, -1) - 1;
			// Line 0 is as good a landing place as any other visible line.
			if (line - up >= 0 && !text.is_hidden(line - up)) {
				line -= up;
			} else {
				WARN_PRINT(String("Cursor set to hidden line " + String::num(line) + " and there are no nonhidden lines.")
								   .utf8()
								   .get_data());
			}
		}
	}
	caret.line = line;

	// The column comes from preferred_x, which cursor_set_column stores and this method leaves
	// alone. A caret moved through a short line thus returns to its old place on the next long
	// one.
	int column = get_char_pos_for_line(caret.preferred_x, line, p_wrap_index);
	if (column != 0 && wrap_enabled && p_wrap_index < times_line_wraps(line)) {
		const std::vector<String> rows = get_wrap_rows_text(line);
		int row_end = 0;
		for (int i = 0; i <= p_wrap_index && i < int(rows.size()); i++) {
			row_end += rows[size_t(i)].length();
		}
		// The end of a row that continues has the same column as the start of the next row, so the
		// caret would show one row too low. With a first row of 10 characters, a pixel past its
		// end gives column 10, which is stepped back to 9.
		if (column >= row_end) {
			column--;
		}
	}
	caret.column = column;

	if (p_adjust_viewport) {
		keep_cursor_visible();
	}
	setting_caret_line = false;
	_schedule_change(cursor_changed_pending, "_cursor_changed_emit");
}

void TextEdit::cursor_set_column(int p_column, bool p_adjust_viewport) {
	int column = p_column < 0 ? 0 : p_column;
	// The bound is the length of the caret's present line, so when both change, the line must be
	// set first. The column may equal the length, which puts the caret after the last character.
	column = MIN(column, text[caret.line].length());
	caret.column = column;
	caret.preferred_x = get_column_x_offset_for_line(caret.column, caret.line);
	if (p_adjust_viewport) {
		keep_cursor_visible();
	}
	_schedule_change(cursor_changed_pending, "_cursor_changed_emit");
}

void TextEdit::_adjust_x_offset(int p_x, int p_visible_width) {
	// In 64 bits: the caret of a line as wide as an int holds is near the top of the range.
	if (int64_t(p_x) > int64_t(caret.x_offset) + p_visible_width - 20) {
		caret.x_offset = saturating_int32(int64_t(p_x) - p_visible_width + 21);
	}
	// Tested last, because in a view narrower than the margin the step above moves the offset past
	// the caret.
	if (p_x < caret.x_offset) {
		caret.x_offset = p_x;
	}
}

void TextEdit::keep_cursor_visible() {
	HScrollBar *h_scroll = h_scroll_part.get();
	// A smooth scroll still running would carry the view away from the caret again.
	smooth_scroll_running = false;
	minimap_pressed = false;

	// Nothing below changes the view before the scroll value is set, so the view is
	// measured once.
	const int area_height = _text_area_height(_style_height());
	const int rows_in_view = area_height / _row_height();
	const int caret_row = get_line_wrap_index_at_col(caret.line, caret.column);
	const int first = first_visible_line();
	int last_wrap = 0;
	const int spanned = num_lines_from_rows(first, caret.first_wrap, rows_in_view, last_wrap);
	const int last = CLAMP(first + spanned - 1, 0, text.size() - 1);

	// A caret above the view becomes its top row. The row within the line counts too, since the
	// view may start in the middle of a wrapped line.
	if (caret.line < first || (caret.line == first && caret_row < caret.first_wrap)) {
		set_v_scroll(scroll_position_for_line(caret.line, caret_row));
	} else if (caret.line > last || (caret.line == last && caret_row > last_wrap)) {
		int w = 0;
		const int n = num_lines_from_rows(caret.line, caret_row, -rows_in_view - 1, w);
		set_v_scroll(scroll_position_for_line(caret.line - n + 1, w) + _rows_fraction(area_height));
	}

	// Measured after the scroll: whoever listens to the scroll bar may have moved the
	// caret, edited the text or changed the style box.
	if (!wrap_enabled) {
		const int x = text.column_x_offset(caret.column, text[caret.line]);
		_adjust_x_offset(x, _visible_width());
	} else {
		caret.x_offset = 0;
	}
	set_bar_value(h_scroll, caret.x_offset);
	update();
}

void TextEdit::center_viewport_to_cursor() {
	HScrollBar *h_scroll = h_scroll_part.get();
	smooth_scroll_running = false;
	minimap_pressed = false;
	// A hidden line has no row of its own, so it is unfolded before any position is worked out.
	if (text.is_hidden(caret.line)) {
		unfold_line(caret.line);
	}
	const int caret_row = get_line_wrap_index_at_col(caret.line, caret.column);
	int w = 0;
	const int n = num_lines_from_rows(caret.line, caret_row, visible_row_count() / -2, w);
	set_v_scroll(scroll_position_for_line(caret.line - n + 1, w));
	if (!wrap_enabled) {
		const int x = get_column_x_offset_for_line(caret.column, caret.line);
		_adjust_x_offset(x, _visible_width());
	} else {
		caret.x_offset = 0;
	}
	set_bar_value(h_scroll, caret.x_offset);
	update();
}

// ---- Scrolling ----

void TextEdit::_scroll_moved_body() {
	HScrollBar *h_scroll = h_scroll_part.get();
	VScrollBar *v_scroll = v_scroll_part.get();
	if (bar_shown(h_scroll)) {
		caret.x_offset = int(h_scroll->get_value());
	}
	if (bar_shown(v_scroll)) {
		const int v = int(std::floor(v_scroll->get_value()));
		int sum = 0;
		int line = 0;
		for (; line < text.size(); line++) {
			if (text.is_hidden(line)) {
				continue;
			}
			sum += 1 + times_line_wraps(line);
			if (v < sum) {
				break;
			}
		}
		if (line >= text.size()) {
			line = text.size() - 1;
		}
		caret.first_line = line;
		const int wraps = times_line_wraps(line);
		caret.first_wrap = CLAMP(wraps + v - sum + 1, 0, wraps);
	}
	update();
}

void TextEdit::_scroll_moved(double p_value) {
	(void)p_value;
	// _update_scrollbars sets the range in several steps, and a half-set range must not move the
	// view.
	if (scrollbars_updating) {
		return;
	}
	_scroll_moved_body();
}

void TextEdit::set_v_scroll(double p_value) {
	VScrollBar *v_scroll = v_scroll_part.get();
	// Without its bar the view does not scroll.
	if (!v_scroll) {
		return;
	}
	v_scroll->set_value(p_value);
	// With 100 rows and 10 in view, this holds from position 89 on.
	if (p_value >= double(int(v_scroll->get_max() - v_scroll->get_page())) - 1 && !scrollbars_updating) {
		// The clamped value may not have changed: the top row is recomputed anyway.
		_scroll_moved_body();
	}
}

void TextEdit::_update_scrollbars() {
	HScrollBar *h_scroll = h_scroll_part.get();
	VScrollBar *v_scroll = v_scroll_part.get();
	// A bar a script freed takes no room, and its axis stays at the start.
	const Size2 hmin = h_scroll ? h_scroll->get_combined_minimum_size() : Size2();
	const Size2 vmin = v_scroll ? v_scroll->get_combined_minimum_size() : Size2();
	const Ref<StyleBox> &style = theme_cache.normal_style;
	const float top = style.is_valid() ? style->get_margin(MARGIN_TOP) : 0.0f;
	const float bottom = style.is_valid() ? style->get_margin(MARGIN_BOTTOM) : 0.0f;
	const Size2 size = get_size();

	if (v_scroll) {
		v_scroll->set_begin(Point2(size.width - vmin.width, top));
		v_scroll->set_end(Point2(size.width, size.height - top - bottom));
	}
	if (h_scroll) {
		h_scroll->set_begin(Point2(0, size.height - hmin.height));
		h_scroll->set_end(Point2(size.width - vmin.width, size.height));
	}

	// Placing the bars tells their listeners, who may change the view: it is measured
	// again from here on, at each step that reads it.
	const int rows_in_view = visible_row_count();
	const bool by_rows = hiding_enabled || wrap_enabled;
	// The loop below is needed in both cases, as it also finds the widest unhidden line.
	int total_rows = by_rows ? 0 : text.size();
	int widest = 0;
	for (int i = 0; i < text.size(); i++) {
		if (text.is_hidden(i)) {
			continue;
		}
		if (by_rows) {
			total_rows += 1 + times_line_wraps(i);
		}
		widest = MAX(widest, text.get_line_width(i));
	}
	// A line may be as wide as an int holds: the sum saturates there.
	int64_t total = saturating_int32(float(widest) + vmin.width);
	total += show_line_numbers ? theme_cache.line_number_px : 0;
	total += breakpoint_gutter ? theme_cache.breakpoint_gutter_px : 0;
	total += fold_gutter ? theme_cache.fold_gutter_px : 0;
	total += minimap_draw ? theme_cache.minimap_px : 0;
	const int total_width = saturating_int32(total);

	scrollbars_updating = true;
	// The listeners told above may have freed a bar.
	v_scroll = v_scroll_part.get();
	h_scroll = h_scroll_part.get();
	if (v_scroll && rows_in_view < total_rows) {
		v_scroll->show();
		// The fraction is in both the maximum and the page, so it cancels out in their difference.
		// With 100 rows and an area of 10.75 rows, 100.25 less 10.25 leaves 90 as the furthest
		// position.
		v_scroll->set_max(total_rows + visible_rows_fraction());
		v_scroll->set_page(rows_in_view + visible_rows_fraction());
		v_scroll->set_step(smooth_scroll_enabled ? 0.25 : 1);
		set_v_scroll(v_scroll->get_value());
	} else if (v_scroll) {
		caret.first_line = 0;
		caret.first_wrap = 0;
		v_scroll->set_value(0);
		v_scroll->hide();
	}

	// Just the style margins come off here, unlike in _visible_width: the gutters, the minimap and
	// the vertical bar are already part of total_width.
	const int visible_width = gui_int(size.width - _style_width());
	if (visible_width >= total_width || wrap_enabled || !h_scroll) {
		caret.x_offset = 0;
		if (h_scroll) {
			h_scroll->set_value(0);
			h_scroll->hide();
		}
	} else {
		h_scroll->show();
		h_scroll->set_max(total_width);
		h_scroll->set_page(visible_width);
		// When the text gets narrower, the offset is pulled back to the new end: a total of 800
		// with 300 visible allows 500 at most.
		caret.x_offset = saturating_int32(MIN(int64_t(caret.x_offset), int64_t(total_width) - visible_width));
		if (std::fabs(h_scroll->get_value() - double(caret.x_offset)) >= 1) {
			h_scroll->set_value(caret.x_offset);
		}
	}
	scrollbars_updating = false;
}

// A request runs against a running smooth scroll when it points the other way.
void TextEdit::scroll_up_by(float p_rows) {
	VScrollBar *v_scroll = v_scroll_part.get();
	if (!v_scroll) {
		return;
	}
	const double value = v_scroll->get_value();
	float target;
	if (smooth_scroll_running) {
		// Requests during a running scroll add up on its target, not on the present value. From 10
		// with the target at 7, three more rows up make it 4.
		target = smooth_scroll_target - p_rows;
		// True when the running scroll heads up the text, towards smaller values. A request the
		// other way starts afresh from the present value: at 10 with the target at 13, three rows
		// up give 7, not 10.
		const bool below = double(smooth_scroll_target) < value;
		if (smooth_scroll_enabled && ((below && p_rows <= 0) || (!below && p_rows > 0))) {
			smooth_scroll_running = false;
			minimap_pressed = false;
			target = float(value - p_rows);
		}
	} else {
		target = float(value - p_rows);
	}
	smooth_scroll_target = target;
	if (!smooth_scroll_enabled) {
		set_v_scroll(target);
		return;
	}
	if (smooth_scroll_target <= 0) {
		smooth_scroll_target = 0;
	}
	// Less than one row is not worth an animation, so the bar goes there at once.
	if (std::fabs(double(smooth_scroll_target) - value) < 1) {
		v_scroll->set_value(smooth_scroll_target);
		return;
	}
	smooth_scroll_running = true;
	set_physics_process_internal(true);
}

// The mirror of scroll_up_by: requests add up in the same way, and the target is held at the end
// of the range instead of at zero.
void TextEdit::scroll_down_by(float p_rows) {
	VScrollBar *v_scroll = v_scroll_part.get();
	if (!v_scroll) {
		return;
	}
	const double value = v_scroll->get_value();
	float target;
	if (smooth_scroll_running) {
		target = smooth_scroll_target + p_rows;
		const bool below = double(smooth_scroll_target) < value;
		if (smooth_scroll_enabled && ((below && p_rows >= 0) || (!below && p_rows < 0))) {
			smooth_scroll_running = false;
			minimap_pressed = false;
			target = float(value + p_rows);
		}
	} else {
		target = float(value + p_rows);
	}
	smooth_scroll_target = target;
	if (!smooth_scroll_enabled) {
		set_v_scroll(target);
		return;
	}
	// This is the number of rows that do not fit in the view. Rounding removes what float
	// arithmetic leaves of the fractions in the maximum and the page.
	const float limit = float(std::round(v_scroll->get_max() - v_scroll->get_page()));
	if (smooth_scroll_target > limit) {
		smooth_scroll_target = limit;
	}
	if (std::fabs(double(smooth_scroll_target) - value) < 1) {
		v_scroll->set_value(smooth_scroll_target);
		return;
	}
	smooth_scroll_running = true;
	set_physics_process_internal(true);
}

// ---- Selection ----

void TextEdit::select(int p_from_line, int p_from_column, int p_to_line, int p_to_column) {
	if (!selecting_enabled) {
		return;
	}
	const int from_line = CLAMP(p_from_line, 0, text.size() - 1);
	const int from_column = CLAMP(p_from_column, 0, text[from_line].length());
	const int to_line = CLAMP(p_to_line, 0, text.size() - 1);
	const int to_column = CLAMP(p_to_column, 0, text[to_line].length());

	selection.from_line = from_line;
	selection.from_column = from_column;
	selection.to_line = to_line;
	selection.to_column = to_column;
	selection.active = true;

	if (from_line == to_line) {
		if (from_column == to_column) {
			// Equal ends select nothing. The positions are stored all the same, so readers must
			// test active first.
			selection.active = false;
		} else if (to_column < from_column) {
			selection.from_column = to_column;
			selection.to_column = from_column;
			selection.anchor_at_start = false;
		} else {
			selection.anchor_at_start = true;
		}
	} else if (to_line < from_line) {
		selection.from_line = to_line;
		selection.from_column = to_column;
		selection.to_line = from_line;
		selection.to_column = from_column;
		selection.anchor_at_start = false;
	} else {
		selection.anchor_at_start = true;
	}
	update();
}

int TextEdit::get_selection_from_line() const {
	// Like the three getters after it, this reports an error and gives -1 when nothing is
	// selected.
	ERR_FAIL_COND_V(!selection.active, -1);
	return selection.from_line;
}

int TextEdit::get_selection_from_column() const {
	ERR_FAIL_COND_V(!selection.active, -1);
	return selection.from_column;
}

int TextEdit::get_selection_to_line() const {
	ERR_FAIL_COND_V(!selection.active, -1);
	return selection.to_line;
}

int TextEdit::get_selection_to_column() const {
	ERR_FAIL_COND_V(!selection.active, -1);
	return selection.to_column;
}

String TextEdit::get_selection_text() const {
	if (!selection.active) {
		return String();
	}
	return _base_get_text(selection.from_line, selection.from_column, selection.to_line, selection.to_column);
}

String TextEdit::get_word_under_cursor() const {
	const String &s = text[caret.line];
	// A removal may have left the caret column past the end of its line.
	const int column = MIN(caret.column, s.length());
	int begin = column;
	while (begin > 0 && is_text_char(s[begin - 1])) {
		begin--;
	}
	int end = column;
	while (end < s.length() && is_text_char(s[end])) {
		end++;
	}
	// The caret must have word characters on both sides. In "foo bar", column 1 gives "foo", while
	// columns 0 and 3 give an empty string.
	if (begin == column || end == column) {
		return String();
	}
	return s.substr(begin, end - begin);
}
