// The layout and the drawing of the item list: both run in the draw pass, the layout only
// when something marked it stale.

#include <climits>

#include "core/math/math_funcs.h"
#include "scene/gui/glyph_batch_drawer.h"
#include "scene/gui/gui_int.h"
#include "scene/gui/item_list.h"
#include "scene/gui/scroll_bar.h"
#include "scene/resources/font.h"
#include "scene/resources/style_box.h"
#include "scene/resources/texture.h"
#include "scene/scene_string_names.h"
#include "servers/visual_server.h"

namespace {

// This helper and the two after it read a style that may be missing from the theme: a null
// reference counts as zero size, offset and margin, so the layout and the drawing go on without
// testing for it.
Size2 style_minimum(const Ref<StyleBox> &p_style) {
	return p_style.is_valid() ? p_style->get_minimum_size() : Size2();
}

Point2 style_offset(const Ref<StyleBox> &p_style) {
	return p_style.is_valid() ? p_style->get_offset() : Point2();
}

float style_margin(const Ref<StyleBox> &p_style, Margin p_margin) {
	return p_style.is_valid() ? p_style->get_margin(p_margin) : 0.0f;
}

// The font takes each character together with the one that follows it. At the last character the
// following index equals the length, and 0 is returned instead of reading past the text.
CharType char_at(const String &p_text, int p_index) {
	return p_index < p_text.length() ? p_text[p_index] : CharType(0);
}

} // namespace

void ItemList::_notification(int p_what) {
	// The width decides how many columns fit and the height decides the scroll page, so a new size
	// makes the old layout stale.
	if (p_what == NOTIFICATION_RESIZED) {
		_relayout();
	} else if (p_what == NOTIFICATION_DRAW) {
		_draw();
	}
}

// Works in two steps: it measures every item into the size of both cached rectangles, then places
// them row by row in content coordinates, where scrolling plays no part. It leaves
// current_columns, separators, auto_height_value and the scroll bar's range for the drawing and
// the input code to read.
void ItemList::_layout(const Ref<StyleBox> &p_bg, const Ref<Font> &p_font, int p_scroll_width, int p_font_height) {
	const int hseparation = get_constant("hseparation");
	const int vseparation = get_constant("vseparation");
	const int icon_margin = get_constant("icon_margin");
	const int line_separation = get_constant(SceneStringNames::get_singleton()->line_separation);
	const bool fixed_icons = fixed_icon_size.x > 0 && fixed_icon_size.y > 0;
	const int count = items.size();
	Item *all = items.ptrw();

	// Each item's own size, and the widest of them before the separations.
	float max_column_width = 0;
	for (int i = 0; i < count; i++) {
		Item &item = all[i];
		Size2 size;
		if (item.icon.is_valid()) {
			size = (fixed_icons ? fixed_icon_size : get_icon_size(i)) * icon_scale;
			// The margin separates the icon from its text, so an item with an icon alone gets
			// none.
			if (!item.text.empty()) {
				if (icon_mode == ICON_MODE_TOP) {
					size.y += icon_margin;
				} else {
					size.x += icon_margin;
				}
			}
		}
		if (!item.text.empty()) {
			const Size2 s = p_font.is_valid() ? p_font->get_string_size(item.text) : Size2();
			if (icon_mode == ICON_MODE_TOP) {
				size.x = MAX(size.x, s.width);
				// Room is kept for the full number of lines, however short the text is: 2 lines
				// with a font height of 14 and a line separation of 3 add 34.
				if (max_text_lines > 0) {
					// In 64 bits: a script may ask for very many lines.
					size.y += float(int64_t(max_text_lines) * (int64_t(line_separation) + p_font_height));
				} else {
					size.y += s.height;
				}
			} else {
				size.y = MAX(size.y, s.height);
				size.x += s.width;
			}
		}
		// The fixed width replaces the measured one even where the content is wider;
		// _draw_item_text then limits the text to the same width.
		if (fixed_column_width > 0) {
			size.x = float(fixed_column_width);
		}
		max_column_width = MAX(max_column_width, size.x);
		size += Size2(float(hseparation), float(vseparation));
		item.rect_cache.size = size;
		item.min_rect_cache.size = size;
	}

	// Columns and rows: a pass that finds an item past the right edge lowers the column
	// count and starts over; with one column nothing is tested, so the passes end.
	const Size2 bg_minimum = style_minimum(p_bg);
	// The bar's width is taken off whether or not the bar ends up shown, so showing or hiding it
	// can't change the number of columns.
	const int fit_size = gui_int(get_size().x - bg_minimum.width - float(p_scroll_width));
	current_columns = max_columns > 0 ? max_columns : INT_MAX;
	while (true) {
		separators.clear();
		Vector2 offset;
		int column = 0;
		int row_height = 0;
		bool all_fit = true;
		for (int i = 0; i < count; i++) {
			Rect2 &rect = all[i].rect_cache;
			if (current_columns > 1 && rect.size.width + offset.x > float(fit_size)) {
				// Here column is the number of items already placed in this row, so it is the new
				// guess. With 300 to fill, items 110 wide and a separation of 4, the third starts
				// at 228 and would end at 338, so the count becomes 2. A first item wider than the
				// view gives 0, which is raised to 1. The new count is always below the old one.
				current_columns = MAX(column, 1);
				all_fit = false;
				break;
			}
			if (same_column_width) {
				rect.size.x = max_column_width;
			}
			rect.position = offset;
			row_height = MAX(row_height, gui_int(rect.size.y));
			column++;
			if (column == current_columns) {
				if (i < count - 1) {
					// The guide line lies half a separation below the row: a first row 20 high
					// with a vseparation of 4 puts it at 22. No line follows the last item.
					separators.push_back(gui_int(offset.y + float(row_height) + float(vseparation / 2)));
				}
				// Every item of a finished row takes the height of the tallest, so hit tests find
				// no gaps under the shorter ones. The natural height stays in min_rect_cache.
				for (int j = i - column + 1; j <= i; j++) {
					all[j].rect_cache.size.y = float(row_height);
				}
				offset.x = 0;
				offset.y += float(int64_t(row_height) + vseparation);
				column = 0;
				row_height = 0;
			} else {
				offset.x += rect.size.x + float(hseparation);
			}
		}
		for (int j = count - column; j < count; j++) {
			all[j].rect_cache.size.y = float(row_height);
		}
		if (!all_fit) {
			continue;
		}
		const float page = MAX(0.0f, get_size().y - bg_minimum.height);
		// If the last row came out full, offset.y has already moved past it and row_height is 0;
		// otherwise row_height adds the unfinished row.
		const float content = offset.y + float(row_height);
		const float maximum = MAX(page, content);
		if (auto_height) {
			auto_height_value = content + bg_minimum.height;
		}
		VScrollBar *scroll_bar = scroll_bar_part.get();
		if (!scroll_bar) {
			break;
		}
		scroll_bar->set_max(maximum);
		scroll_bar->set_page(page);
		// The maximum is never less than the page, so this holds exactly when all the content
		// fits. The value goes back to 0 so that a list scrolled earlier shows from its top.
		if (maximum <= page) {
			scroll_bar->set_value(0);
			scroll_bar->hide();
		} else {
			scroll_bar->show();
		}
		break;
	}
}

// Scrolls by the least amount that shows the current item. The caller must have checked that
// current is a valid index and that the layout is fresh.
void ItemList::_scroll_current_into_view() {
	const Rect2 &r = items[current].rect_cache;
	VScrollBar *scroll_bar = scroll_bar_part.get();
	if (!scroll_bar) {
		return;
	}
	const int from = gui_int(scroll_bar->get_value());
	const int to = gui_int(double(from) + scroll_bar->get_page());
	if (r.position.y < float(from)) {
		scroll_bar->set_value(r.position.y);
	} else if (r.position.y + r.size.y > float(to)) {
		// Brings the item's bottom to the bottom of the page: with a value of 100 and a page of
		// 200, an item from 290 to 320 sets the value to 120.
		scroll_bar->set_value(r.position.y + r.size.y - float(int64_t(to) - from));
	}
}

// Draws one line in ICON_MODE_LEFT and wrapped, centred lines in the other mode. The font must be
// valid, and p_base must already include the scroll offset.
void ItemList::_draw_item_text(const Item &p_item, const Ref<Font> &p_font, const Vector2 &p_base, Vector2 p_text_offset,
		const Color &p_color, int p_font_height, int p_line_separation) {
	const Size2 s = p_font->get_string_size(p_item.text);
	int limit;
	if (fixed_column_width) {
		limit = fixed_column_width;
	} else if (same_column_width) {
		limit = gui_int(p_item.rect_cache.size.x);
	} else {
		limit = gui_int(s.width);
	}
	const RID ci = get_canvas_item();
	const String &text = p_item.text;
	const int length = text.length();

	if (icon_mode == ICON_MODE_LEFT) {
		// The row may be taller than the text, so the text is centred in it; the ascent then moves
		// from the top of the line to the baseline.
		p_text_offset.y += (p_item.rect_cache.size.y - s.height) / 2;
		p_text_offset.y += p_font->get_ascent();
		p_text_offset = p_text_offset.floor() + p_base + p_item.rect_cache.position;
		draw_string(p_font, p_text_offset, text, p_color, int(MIN(int64_t(limit) + 1, int64_t(INT_MAX))));
		return;
	}

	// Break into lines: a character that would pass the limit starts the next line, its
	// own width not counted there.
	int lines = 0;
	float width = 0;
	// The loop runs one step past the last character so that the final line is closed too. With a
	// limit of 30 and characters 8 wide, three make 24 and the fourth would reach 32, so the first
	// line ends at index 3 with a width of 24.
	for (int j = 0; j <= length; j++) {
		const int char_width = j < length ? gui_int(p_font->get_char_size(text[j], char_at(text, j + 1)).width) : 0;
		if (width + float(char_width) > float(limit) || j == length) {
			// The buffers only grow and are reused from item to item, so entries from lines
			// onwards may belong to an earlier text.
			if (size_t(lines) >= line_ends.size()) {
				line_ends.resize(lines + 1);
				line_widths.resize(lines + 1);
			}
			line_ends[lines] = j;
			line_widths[lines] = gui_int(width);
			lines++;
			// Text beyond the last allowed line is dropped.
			if (lines >= max_text_lines) {
				break;
			}
			width = 0;
		} else {
			width += float(char_width);
		}
	}

	p_text_offset.y += p_font->get_ascent();
	p_text_offset = p_text_offset.floor() + p_base + p_item.rect_cache.position;
	GlyphBatchDrawer drawer(p_font, Color(1, 1, 1, 1));
	int line = 0;
	float x = 0;
	const float line_step = float(int64_t(p_line_separation) + p_font_height);
	for (int j = 0; j < length; j++) {
		if (j == line_ends[line]) {
			line++;
			x = 0;
			// Leaving here keeps the next test of line_ends from reading an entry this text didn't
			// write.
			if (line >= max_text_lines || line >= lines) {
				break;
			}
		}
		// Each line centred within the limit.
		const Vector2 at(Math::floor(x + float((int64_t(limit) - line_widths[line]) / 2)), float(line) * line_step);
		x += drawer.draw_char(ci, p_text_offset + at, text[j], char_at(text, j + 1), p_color);
	}
}

// The order matters: the bar is placed, a stale layout is redone, the current item is scrolled
// into view, and only then is the offset read and anything placed by it painted.
void ItemList::_draw() {
	const Ref<StyleBox> bg = get_stylebox("bg");
	VScrollBar *scroll_bar = scroll_bar_part.get();
	const int scroll_width = scroll_bar ? gui_int(scroll_bar->get_minimum_size().x) : 0;
	if (scroll_bar) {
		// The right side first: a left anchor may not pass the right one, so in the other
		// order the first draw would leave the bar over the whole list.
		scroll_bar->set_anchor_and_margin(MARGIN_RIGHT, ANCHOR_END, 0);
		scroll_bar->set_anchor_and_margin(MARGIN_LEFT, ANCHOR_END, float(-scroll_width));
		scroll_bar->set_anchor_and_margin(MARGIN_TOP, ANCHOR_BEGIN, style_margin(bg, MARGIN_TOP));
		scroll_bar->set_anchor_and_margin(MARGIN_BOTTOM, ANCHOR_END, -style_margin(bg, MARGIN_BOTTOM));
	}

	const Size2 size = get_size();
	int width = gui_int(size.width - style_minimum(bg).width);
	if (bar_visible(scroll_bar)) {
		width = gui_int(double(width) - scroll_width);
	}
	if (bg.is_valid()) {
		draw_style_box(bg, Rect2(Point2(), size));
	}

	const int hseparation = get_constant("hseparation");
	const int vseparation = get_constant("vseparation");
	const int icon_margin = get_constant("icon_margin");
	const int line_separation = get_constant(SceneStringNames::get_singleton()->line_separation);
	const bool focused = has_focus();
	const Ref<StyleBox> selection = get_stylebox(focused ? "selected_focus" : "selected");
	const Ref<StyleBox> cursor = get_stylebox(focused ? "cursor" : "cursor_unfocused");
	const Ref<Font> font = get_font("font");
	const Color guide_color = get_color("guide_color");
	const Color font_color = get_color("font_color");
	const Color font_color_selected = get_color("font_color_selected");
	const int font_height = font.is_valid() ? gui_int(font->get_height()) : 0;

	if (focused) {
		// The focus frame may reach past the control's edges, so clipping is lifted for it alone
		// and restored before the items are drawn.
		VisualServer::get_singleton()->canvas_item_add_clip_ignore(get_canvas_item(), true);
		const Ref<StyleBox> bg_focus = get_stylebox("bg_focus");
		if (bg_focus.is_valid()) {
			draw_style_box(bg_focus, Rect2(Point2(), size));
		}
		VisualServer::get_singleton()->canvas_item_add_clip_ignore(get_canvas_item(), false);
	}

	if (shape_changed) {
		_layout(bg, font, scroll_width, font_height);
		// Called after the layout, which may have just changed auto_height_value.
		minimum_size_changed();
		shape_changed = false;
	}
	// The request waits until here because only now are the rectangles up to date. It is dropped
	// afterwards even if current was out of range.
	if (ensure_selected_visible && current >= 0 && current < items.size()) {
		_scroll_current_into_view();
	}
	ensure_selected_visible = false;

	Vector2 base = style_offset(bg);
	// Laying out and scrolling into view run scripts' signal handlers: the bar is asked for again.
	base.y -= float(gui_int(bar_value(scroll_bar_part.get())));
	// The visible area in content coordinates: a style offset of 4 and a scroll of 100 make base
	// (4, -96), so the clip starts at (-4, 96).
	const Rect2 clip(-base, size);
	const float clip_bottom = clip.position.y + clip.size.y;
	const int count = items.size();
	const Item *all = items.ptr();

	// The rows are in increasing y: the first visible item by halving, then back to the
	// first column of its row.
	int first = 0;
	{
		int lo = 0;
		int hi = count;
		while (lo < hi) {
			const int mid = lo + (hi - lo) / 2;
			const Rect2 &r = all[mid].rect_cache;
			// Items of one row share their position and height, so the bottoms never decrease
			// along the list and halving is valid. If no item reaches the view, lo ends at count
			// and the drawing loop doesn't run.
			if (r.position.y + r.size.y < clip.position.y) {
				lo = mid + 1;
			} else {
				hi = mid;
			}
		}
		first = lo;
		while (first > 0 && first < count && all[first - 1].rect_cache.position.y == all[first].rect_cache.position.y) {
			first--;
		}
	}

	const bool fixed_icons = fixed_icon_size.x > 0 && fixed_icon_size.y > 0;
	for (int i = first; i < count; i++) {
		const Item &item = all[i];
		Rect2 rc = item.rect_cache;
		if (rc.position.y > clip_bottom) {
			break;
		}
		if (!clip.intersects(rc)) {
			continue;
		}
		// A single column stretches its highlight across the list. Only the local copy is widened,
		// not the cached rectangle.
		if (current_columns == 1) {
			rc.size.width = float(width) - rc.position.x;
		}
		Rect2 r = rc;
		r.position += base;
		// Grown into the separations on both sides so that neighbouring highlights meet: a
		// vseparation of 5 moves the top up by 2 and adds 5 to the height.
		r.position.x -= float(hseparation / 2);
		r.position.y -= float(vseparation / 2);
		r.size.x += float(hseparation);
		r.size.y += float(vseparation);

		if (item.selected && selection.is_valid()) {
			draw_style_box(selection, r);
		}
		// The default custom_bg has zero alpha and so draws nothing. One that is set goes over the
		// selection style.
		if (double(item.custom_bg.a) > 0.001) {
			draw_rect(r, item.custom_bg);
		}

		Vector2 text_offset;
		if (item.icon.is_valid()) {
			const Rect2 &cache = item.rect_cache;
			// Must stay the same formula as in _layout, or the icon and text would no longer match
			// the room kept for them.
			const Size2 icon_size = (fixed_icons ? fixed_icon_size : get_icon_size(i)) * icon_scale;
			Point2 pos = cache.position + base;
			if (icon_mode == ICON_MODE_TOP) {
				pos.x += Math::floor((cache.size.width - icon_size.width) / 2);
				// In a stretched row the icon is centred, but no lower than the row's surplus
				// height. With a row of 60, a minimum of 40 and an icon 10 high, centring gives 25
				// and the surplus is 20, so 20 is used. The text moves down by the full surplus.
				pos.y += MIN(Math::floor((cache.size.height - icon_size.height) / 2), cache.size.height - item.min_rect_cache.size.height);
				text_offset.y = icon_size.height + float(icon_margin);
				text_offset.y += cache.size.height - item.min_rect_cache.size.height;
			} else {
				pos.y += Math::floor((cache.size.height - icon_size.height) / 2);
				text_offset.x = icon_size.width + float(icon_margin);
			}
			Rect2 target(pos, icon_size);
			if (fixed_icons) {
				// Fitted into the fixed size, keeping the icon's proportions.
				const Size2 own = get_icon_size(i) * icon_scale;
				// The height is filled first, and the width takes over if that is too wide: a 64
				// by 16 icon in a 32 by 32 box would be 128 wide, so it becomes 32 by 8 and is
				// then moved down by 12.
				Size2 drawn(float(gui_int(icon_size.height * own.width / own.height)), float(gui_int(icon_size.height)));
				if (drawn.width > icon_size.width) {
					drawn.width = float(gui_int(icon_size.width));
					drawn.height = float(gui_int(own.height * drawn.width / own.width));
				}
				target.position.x += float(gui_int((icon_size.width - drawn.width) / 2));
				target.position.y += float(gui_int((icon_size.height - drawn.height) / 2));
				target.size = drawn;
			}
			Color modulate = item.icon_modulate;
			if (item.disabled) {
				modulate.a *= 0.5f;
			}
			if (item.icon_transposed) {
				target.size = Size2(target.size.y, target.size.x);
			}
			Rect2 region;
			// A region with zero width or height stands for the whole texture.
			if (item.icon_region.width != 0 && item.icon_region.height != 0) {
				region = Rect2(float(item.icon_region.x), float(item.icon_region.y), float(item.icon_region.width),
						float(item.icon_region.height));
			} else {
				region = Rect2(Point2(), item.icon->get_size());
			}
			draw_texture_rect_region(item.icon, target, region, modulate, item.icon_transposed, Ref<Texture>(), false);
		}

		if (!item.text.empty() && font.is_valid()) {
			Color modulate;
			// Selection wins over custom_fg.
			if (item.selected) {
				modulate = font_color_selected;
			} else {
				modulate = item.custom_fg != Color(0, 0, 0, 1) ? item.custom_fg : font_color;
			}
			if (item.disabled) {
				modulate.a *= 0.5f;
			}
			_draw_item_text(item, font, base, text_offset, modulate, font_height, line_separation);
		}

		// With multiple selection the current item need not be a selected one, so it gets its own
		// mark, drawn last to lie over the item.
		if (select_mode == SELECT_MULTI && i == current && cursor.is_valid()) {
			draw_style_box(cursor, r);
		}
	}

	// The guide lines, over the items, found the same way.
	const int separator_count = separators.size();
	const int *ys = separators.ptr();
	int lo = 0;
	int hi = separator_count;
	while (lo < hi) {
		const int mid = lo + (hi - lo) / 2;
		// The layout adds the separators from top to bottom, so they are sorted and can be halved
		// too.
		if (float(ys[mid]) < clip.position.y) {
			lo = mid + 1;
		} else {
			hi = mid;
		}
	}
	const float left = style_margin(bg, MARGIN_LEFT);
	for (int k = lo; k < separator_count; k++) {
		if (float(ys[k]) > clip_bottom) {
			break;
		}
		const float y = float(gui_int(float(ys[k]) + base.y));
		draw_line(Vector2(left, y), Vector2(float(width), y), guide_color);
	}
}
