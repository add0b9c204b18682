// How the tree paints itself: the theme cache, the notifications, the whole control (the
// background, the rows, the column titles, the focus frame), one row cell by cell, and a
// cell's icon and text.

#include <cmath>

#include "core/os/input.h"
#include "scene/gui/gui_int.h"
#include "scene/gui/scroll_bar.h"
#include "scene/gui/tree.h"
#include "scene/resources/font.h"
#include "scene/resources/style_box.h"
#include "scene/resources/texture.h"
#include "scene/scene_string_names.h"
#include "servers/visual_server.h"

// The largest theme distance the layout takes, in pixels.
static const int THEME_DISTANCE_LIMIT = 1 << 24;

namespace {

// The runtime loads no editor translations: texts for tools are the text itself.
String tool_translated(const char *p_text) {
	return String(p_text);
}

// The label of the option whose value is p_value, or "(Other)".
String option_label(const String &p_text, int p_value) {
	// Pieces are tried from left to right and the first match wins, so a repeated value shows its
	// earlier label. For "Low,High:5", value 0 gives "Low" (no number, so its index counts), 5
	// gives "High", and 1 matches nothing.
	const Vector<String> pieces = p_text.split(",");
	for (int i = 0; i < pieces.size(); i++) {
		if (TreeItem::option_value(pieces[i], i) == p_value) {
			return pieces[i].field_at_char(':', 0);
		}
	}
	return tool_translated("(Other)");
}

// Layout is worked out in whole pixels and turned into floats only here, at the point of drawing.
Rect2 rf(const Rect2i &p_rect) {
	return Rect2(float(p_rect.x), float(p_rect.y), float(p_rect.width), float(p_rect.height));
}

// Assigns only on a difference, so refreshing an unchanged theme item leaves its reference counts
// alone.
template <class T>
void refresh(Ref<T> &r_slot, const Ref<T> &p_value) {
	if (r_slot != p_value) {
		r_slot = p_value;
	}
}

} // namespace

// Runs on entering the tree, on a theme change and at the start of each draw, so the painting code
// can read the cache instead of looking the theme up per cell. The click and hover state in the
// same struct is left as it is. A theme resource may be null, which is why most drawing steps test
// theirs first.
void Tree::update_cache() {
	refresh(cache.font, get_font("font"));
	refresh(cache.tb_font, get_font("title_button_font"));
	refresh(cache.bg, get_stylebox("bg"));
	refresh(cache.selected, get_stylebox("selected"));
	refresh(cache.selected_focus, get_stylebox("selected_focus"));
	refresh(cache.cursor, get_stylebox("cursor"));
	refresh(cache.cursor_unfocus, get_stylebox("cursor_unfocused"));
	refresh(cache.button_pressed, get_stylebox("button_pressed"));
	refresh(cache.checked, get_icon("checked"));
	refresh(cache.unchecked, get_icon("unchecked"));
	refresh(cache.arrow_collapsed, get_icon("arrow_collapsed"));
	refresh(cache.arrow, get_icon("arrow"));
	refresh(cache.select_arrow, get_icon("select_arrow"));
	refresh(cache.updown, get_icon("updown"));
	refresh(cache.custom_button, get_stylebox("custom_button"));
	refresh(cache.custom_button_hover, get_stylebox("custom_button_hover"));
	refresh(cache.custom_button_pressed, get_stylebox("custom_button_pressed"));
	cache.custom_button_font_highlight = get_color("custom_button_font_highlight");
	cache.font_color = get_color("font_color");
	cache.font_color_selected = get_color("font_color_selected");
	cache.guide_color = get_color("guide_color");
	cache.drop_position_color = get_color("drop_position_color");
	// A script may override these distances with any int; the layout adds them to places
	// and sizes, so each is held within 2^24 pixels, far beyond any screen.
	const auto distance = [this](const char *p_name) {
		return CLAMP(get_constant(p_name), -THEME_DISTANCE_LIMIT, THEME_DISTANCE_LIMIT);
	};
	cache.hseparation = distance("hseparation");
	cache.vseparation = distance("vseparation");
	cache.item_margin = distance("item_margin");
	cache.button_margin = distance("button_margin");
	cache.draw_guides = get_constant("draw_guides");
	cache.draw_relationship_lines = get_constant("draw_relationship_lines");
	cache.relationship_line_color = get_color("relationship_line_color");
	cache.scroll_border = distance("scroll_border");
	cache.scroll_speed = get_constant("scroll_speed");
	refresh(cache.title_button, get_stylebox("title_button_normal"));
	refresh(cache.title_button_pressed, get_stylebox("title_button_pressed"));
	refresh(cache.title_button_hover, get_stylebox("title_button_hover"));
	cache.title_button_color = get_color("title_button_color");
	// One custom step of the vertical scroll bar is one line of text, so it has to follow the font
	// whenever that changes.
	if (cache.font.is_valid()) {
		if (VScrollBar *v_scroll = v_scroll_part.get()) {
			v_scroll->set_custom_step(cache.font->get_height());
		}
	}
}

// Paints a cell's icon and then its text on one line inside p_rect, both centred vertically. The
// string, check and custom modes share it; the caller has already cut the check box, arrow or
// button frame off the rectangle.
void Tree::draw_item_rect(const TreeItem::Cell &p_cell, const Rect2i &p_rect, const Color &p_color,
		const Color &p_icon_color) {
	ERR_FAIL_COND(cache.font.is_null());
	Rect2i rect = p_rect;
	const Ref<Font> font = cache.font;
	String text = p_cell.text;
	// The suffix joins the text before anything is measured, so alignment and clipping treat both
	// as one string.
	if (!p_cell.suffix.empty()) {
		text += String(" ") + p_cell.suffix;
	}

	const Size2 icon_size = p_cell.get_icon_size();
	float content = 0;
	if (p_cell.icon.is_valid()) {
		float w = icon_size.width;
		if (p_cell.icon_max_w > 0) {
			w = MIN(w, float(p_cell.icon_max_w));
		}
		content = w + float(cache.hseparation);
	}
	const int cw = gui_int(content + font->get_string_size(text).width);
	int x = rect.x;
	// Icon, gap and text are shifted as one block. In a rectangle 100 wide, content of 40 moves by
	// 30 when centred and by 60 when right aligned. Content wider than the rectangle gives a
	// negative difference, which MAX turns into 0, so it starts at the left edge and loses its end
	// rather than its beginning.
	switch (p_cell.text_align) {
		case TreeItem::ALIGN_CENTER:
			x = saturating_add_int32(x, MAX(0, (rect.width - cw) / 2));
			break;
		case TreeItem::ALIGN_RIGHT:
			x = saturating_add_int32(x, MAX(0, rect.width - cw));
			break;
		default:
			break;
	}
	const RID ci = get_canvas_item();
	if (p_cell.icon.is_valid()) {
		int width = gui_int(icon_size.width);
		int height = gui_int(icon_size.height);
		if (p_cell.icon_max_w > 0 && width > p_cell.icon_max_w) {
			// The height must be scaled before the width is overwritten, since the ratio needs the
			// old width: a 64 by 32 icon limited to 16 becomes 16 by 8. The product is taken in 64
			// bits so that a large limit cannot overflow it.
			height = int(int64_t(p_cell.icon_max_w) * height / width);
			width = p_cell.icon_max_w;
		}
		// floor rounds a negative difference down too: an icon of 25 in a row of 20 starts 3
		// pixels above it, where integer division would give 2.
		const int y = rect.y + int(std::floor(float(rect.height - height) / 2));
		p_cell.draw_icon(ci, Point2(float(x), float(y)), Size2(float(width), float(height)), p_icon_color);
		x = saturating_int32(int64_t(x) + width + cache.hseparation);
		// The remaining width is the text's clip width. The alignment shift need not be taken off
		// it, because a shift happens only when the whole content fits.
		rect.width -= width + cache.hseparation;
	}
	// The font draws from its baseline, so the ascent is added to the top of the centred line: a
	// row at 10 of height 30, with a font of height 20 and ascent 15, puts the baseline at 10 + 5
	// + 15 = 30.
	const float y = float(rect.y) + std::floor((float(rect.height) - font->get_height()) / 2) + font->get_ascent();
	font->draw(ci, Point2(float(x), float(gui_int(y))), text, p_color, rect.width);
}

// Paints an item and, unless it is folded, its children by recursion. p_pos is in content
// coordinates; adding p_draw_ofs and taking off the scroll gives the place on the control. Returns
// the height used by the item and its drawn subtree, which the caller adds to place the next
// sibling, or -1 when the pass must stop: the item lies below the view, there is no font, or a
// custom drawer freed items.
int Tree::draw_item(const PointI &p_pos, const Point2 &p_draw_ofs, const Size2 &p_draw_size, TreeItem *p_item) {
	const int sx = gui_int(scroll_offset.x);
	const int sy = gui_int(scroll_offset.y);
	if (float(p_pos.y) - scroll_offset.y > p_draw_size.height) {
		return -1; // below the visible area: nothing further is drawn
	}
	const int dx = gui_int(p_draw_ofs.x);
	const int dy = gui_int(p_draw_ofs.y);
	const int htotal_label = compute_item_height(p_item) + cache.vseparation;
	const int label_h = htotal_label;
	const bool skip = p_item == root && hide_root;
	const RID ci = get_canvas_item();

	// A row wholly above the view is not painted, but its height still counts below and its
	// children are still visited, since they may reach into the view.
	if (!skip && float(p_pos.y + label_h) - scroll_offset.y > 0) {
		ERR_FAIL_COND_V(cache.font.is_null(), -1);
		const Ref<Font> font = cache.font;
		const float ascent = font->get_ascent();
		// With folding available the text starts after item_margin, which leaves room for the fold
		// arrow; otherwise only the small separation is kept.
		int ofs = p_pos.x + ((p_item->disable_folding || hide_folding) ? cache.hseparation : cache.item_margin);
		const Size2 pressed_min = cache.button_pressed.is_valid() ? cache.button_pressed->get_minimum_size() : Size2();
		const Point2 pressed_ofs = cache.button_pressed.is_valid() ? cache.button_pressed->get_offset() : Point2();

		for (int i = 0; i < columns.size() && i < p_item->cells.size(); i++) {
			int w = get_column_width(i);
			if (i == 0) {
				// The indentation is taken out of column 0. In a column 100 wide, an item indented
				// by 120 has no room left, so its first cell is skipped and ofs jumps to where
				// column 1 begins.
				w -= ofs;
				if (w <= 0) {
					ofs = get_column_width(0);
					continue;
				}
			} else {
				// A column may be as wide as an int holds (a script sets the widths): the
				// places along the row saturate rather than wrap round.
				ofs = saturating_add_int32(ofs, cache.hseparation);
				w -= cache.hseparation;
			}
			// An expanding cell takes the width of the following columns as long as their cells
			// are plain, empty, not editable and without an icon; the first other cell stops it.
			if (p_item->cells[i].expand_right) {
				int plus = 1;
				while (i + plus < columns.size() && i + plus < p_item->cells.size()) {
					const TreeItem::Cell &n = p_item->cells[i + plus];
					if (n.editable || n.mode != TreeItem::CELL_MODE_STRING || !n.text.empty() || n.icon.is_valid()) {
						break;
					}
					w = saturating_add_int32(w, get_column_width(i + plus));
					plus++;
				}
			}

			const TreeItem::Cell &cell = p_item->cells[i];
			int bw = 0;
			// Buttons are placed from the right end inwards, so the last one is the rightmost.
			// Each takes its width and the margin from w, which leaves the rest to the content,
			// and adds the same to bw. With w at 100, two buttons of 20 and a margin of 2, they
			// start at 80 and 58 past ofs, and w ends at 56 with bw at 44.
			for (int j = cell.buttons.size() - 1; j >= 0; j--) {
				const TreeItem::CellButton &b = cell.buttons[j];
				const Ref<Texture> tex = b.texture;
				Size2 s = tex->get_size() + pressed_min;
				if (s.height < float(label_h)) {
					s.height = float(label_h);
				}
				PointI o(saturating_int32(int64_t(gui_int(float(int64_t(ofs) + w) - s.width)) + dx - sx), p_pos.y + dy - sy);
				if (cache.click_type == CLICK_BUTTON && cache.click_item == p_item && cache.click_column == i &&
						cache.click_index == j && !b.disabled) {
					cache.button_pressed->draw(ci, Rect2(Point2(o), s));
				}
				o.y += gui_int((float(label_h) - s.height) / 2);
				o += PointI(gui_int(pressed_ofs.x), gui_int(pressed_ofs.y));
				tex->draw(ci, Point2(o), b.disabled ? Color(1, 1, 1, 0.5) : b.color);
				w -= gui_int(s.width) + cache.button_margin;
				bw += gui_int(s.width) + cache.button_margin;
			}

			Rect2i item_rect(saturating_int32(int64_t(ofs) - sx + dx), p_pos.y - sy + dy, w, label_h);
			// item_rect holds the content; cell_rect also covers the separation to its left, so
			// that guides, selection and cursor join up between columns.
			Rect2i cell_rect = item_rect;
			if (i != 0) {
				cell_rect.x = saturating_add_int32(cell_rect.x, -cache.hseparation);
				cell_rect.width = saturating_add_int32(cell_rect.width, cache.hseparation);
			}

			if (cache.draw_guides) {
				VisualServer::get_singleton()->canvas_item_add_line(ci,
						Point2(float(cell_rect.x), float(cell_rect.y + cell_rect.height)),
						Point2(float(int64_t(cell_rect.x) + cell_rect.width), float(cell_rect.y + cell_rect.height)),
						cache.guide_color, 1);
			}

			const bool focused = has_focus();
			// In row mode the band is painted once, with the first cell, and before any cell's
			// content, so it lies underneath. It spans the control inside the background's margins
			// and does not move with the horizontal scroll.
			if (i == 0 && cell.selected && select_mode == SELECT_ROW) {
				const Ref<StyleBox> sb = focused ? cache.selected_focus : cache.selected;
				const float bg_left = cache.bg.is_valid() ? cache.bg->get_margin(MARGIN_LEFT) : 0.0f;
				const float bg_w = cache.bg.is_valid() ? cache.bg->get_minimum_size().width : 0.0f;
				const Rect2 row(float(gui_int(bg_left)), float(item_rect.y), float(gui_int(get_size().width - bg_w)),
						float(item_rect.height));
				if (sb.is_valid()) {
					sb->draw(ci, row);
				}
			}

			if ((select_mode == SELECT_ROW && selected_item == p_item) || cell.selected) {
				Rect2i r = cell_rect;
				if (!cell.text.empty()) {
					const int icon_w = cell.icon_max_w > 0 ? cell.icon_max_w : gui_int(cell.get_icon_size().width);
					r.x = saturating_add_int32(r.x, icon_w);
					r.width -= icon_w;
				}
				// Records where the cell was painted, in the control's coordinates and without the
				// icon's width when there is text. Each cell that gets here overwrites it, so
				// after a row with several such cells it describes the last one.
				p_item->set_meta("__focus_rect", rf(r));
				if (cell.selected) {
					const Ref<StyleBox> sb = focused ? cache.selected_focus : cache.selected;
					if (sb.is_valid()) {
						sb->draw(ci, rf(r));
					}
				}
			}

			if (cell.custom_bg_color) {
				Rect2 r = rf(cell_rect);
				// In column 0 the fill starts at the left of the drawing area instead of at the
				// indented text, and the indentation is added back to the width: ofs 24 and w 76
				// give 100.
				if (i == 0) {
					r.position.x = p_draw_ofs.x;
					r.size.x = float(int64_t(w) + ofs);
				} else {
					r.position.x -= float(cache.hseparation);
					r.size.x += float(cache.hseparation);
				}
				VisualServer *vs = VisualServer::get_singleton();
				if (cell.bg_outline) {
					vs->canvas_item_add_rect(ci, Rect2(r.position.x, r.position.y, r.size.x, 1), cell.bg_color);
					vs->canvas_item_add_rect(ci, Rect2(r.position.x, r.position.y + r.size.y - 1, r.size.x, 1), cell.bg_color);
					vs->canvas_item_add_rect(ci, Rect2(r.position.x, r.position.y, 1, r.size.y), cell.bg_color);
					vs->canvas_item_add_rect(ci, Rect2(r.position.x + r.size.x - 1, r.position.y, 1, r.size.y), cell.bg_color);
				} else {
					vs->canvas_item_add_rect(ci, r, cell.bg_color);
				}
			}

			if (drop_mode_flags && drop_target_item == p_item) {
				const Rect2 r = rf(cell_rect);
				VisualServer *vs = VisualServer::get_singleton();
				const Color c = cache.drop_position_color;
				if (drop_section == -1 || drop_section == 0 || p_item->children) {
					vs->canvas_item_add_rect(ci, Rect2(r.position.x, r.position.y, r.size.x, 1), c);
				}
				// Section 0 gets all four strips, an outline round the cell, while section -1 gets
				// the upper one alone.
				if (drop_section == 0) {
					vs->canvas_item_add_rect(ci, Rect2(r.position.x, r.position.y, 1, r.size.y), c);
					vs->canvas_item_add_rect(ci, Rect2(r.position.x + r.size.x - 1, r.position.y, 1, r.size.y), c);
				}
				if (drop_section == 0 || (drop_section == 1 && !p_item->children)) {
					vs->canvas_item_add_rect(ci, Rect2(r.position.x, r.position.y + r.size.y, r.size.x, 1), c);
				}
			}

			// A custom colour wins over the selected colour as well, so such a cell keeps its text
			// colour when selected.
			Color col = cell.custom_color ? cell.color : get_color(p_item->is_selected(i) ? "font_color_selected" : "font_color");
			const Color icon_col = cell.icon_color;
			const PointI text_pos(item_rect.x,
					gui_int(float(item_rect.y) + std::floor((float(item_rect.height) - font->get_height()) / 2) +
							ascent));

			switch (cell.mode) {
				case TreeItem::CELL_MODE_STRING:
					draw_item_rect(cell, item_rect, col, icon_col);
					break;
				case TreeItem::CELL_MODE_CHECK: {
					const Ref<Texture> checked = cache.checked;
					const Ref<Texture> unchecked = cache.unchecked;
					// Both states are placed by the size of the checked picture, so the box and
					// the text after it keep their place on a toggle even if the two pictures
					// differ in size.
					const int ch = checked.is_valid() ? checked->get_height() : 0;
					const int y = item_rect.y + int(std::floor(float(item_rect.height - ch) / 2));
					const Ref<Texture> box = cell.checked ? checked : unchecked;
					if (box.is_valid()) {
						box->draw(ci, Point2(float(item_rect.x), float(y)));
					}
					const int check_w = (checked.is_valid() ? checked->get_width() : 0) + cache.hseparation;
					item_rect.x = saturating_add_int32(item_rect.x, check_w);
					item_rect.width -= check_w;
					draw_item_rect(cell, item_rect, col, icon_col);
				} break;
				case TreeItem::CELL_MODE_RANGE: {
					// The text decides what a range cell is: empty means a number with the up/down
					// arrows, anything else is an option list. The arrow's width is kept free of
					// text even when the cell is not editable and the arrow is not drawn.
					const Ref<Texture> arrow = cell.text.empty() ? cache.updown : cache.select_arrow;
					const int arrow_w = arrow.is_valid() ? arrow->get_width() : 0;
					const int arrow_h = arrow.is_valid() ? arrow->get_height() : 0;
					String shown;
					if (!cell.text.empty()) {
						// An option cell shows its chosen option, editable or not.
						shown = option_label(cell.text, int(cell.val));
					} else {
						shown = String::num(cell.val, TreeItem::step_display_decimals(cell.step));
					}
					if (!cell.suffix.empty()) {
						shown += String(" ") + cell.suffix;
					}
					font->draw(ci, Point2(text_pos), shown, col, item_rect.width - arrow_w);
					if (cell.editable && arrow.is_valid()) {
						arrow->draw(ci, Point2(float(int64_t(item_rect.x) + item_rect.width - arrow_w), float(item_rect.y + int(std::floor(float(item_rect.height - arrow_h) / 2)))));
					}
				} break;
				case TreeItem::CELL_MODE_ICON: {
					// This leaves only the switch: the steps after it still have to move ofs on to
					// the next column.
					if (cell.icon.is_null()) {
						break;
					}
					const Size2 isz = cell.get_icon_size();
					int width = gui_int(isz.width);
					int height = gui_int(isz.height);
					if (cell.icon_max_w > 0 && width > cell.icon_max_w) {
						height = int(int64_t(height) * cell.icon_max_w / width);
						width = cell.icon_max_w;
					}
					const Point2 at(float(int64_t(item_rect.x) + (int64_t(item_rect.width) - width) / 2),
							float(item_rect.y + (item_rect.height - height) / 2));
					cell.draw_icon(ci, at, Size2(float(width), float(height)), icon_col);
				} break;
				case TreeItem::CELL_MODE_CUSTOM: {
					// The drawer is looked up by id at each draw and skipped when none is found.
					// Id and callback are copied first because the call may change the very cell
					// they come from.
					const ObjectID draw_id = cell.custom_draw_obj;
					const StringName callback = cell.custom_draw_callback;
					if (Object *drawer = ObjectDB::get_instance(draw_id)) {
						const uint64_t freed = items_freed;
						drawer->call(callback, p_item, rf(item_rect));
						// Must come before p_item is touched again, as the item itself may be
						// among those freed. Each draw_item further up compares its own count in
						// the same way and stops too.
						if (items_freed != freed) {
							return -1; // the drawer freed items: this pass ends
						}
					}
					// Fetched again because the drawer may have changed the item's cells, which
					// can leave the earlier reference stale.
					const TreeItem::Cell &c = p_item->cells[i];
					if (!c.editable) {
						draw_item_rect(c, item_rect, col, icon_col);
						break;
					}
					const Ref<Texture> arrow = cache.select_arrow;
					const int arrow_w = arrow.is_valid() ? arrow->get_width() : 0;
					const int arrow_h = arrow.is_valid() ? arrow->get_height() : 0;
					Rect2i ir = item_rect;
					ir.width -= arrow_w;
					const Point2 arrow_pos(float(int64_t(item_rect.x) + item_rect.width - arrow_w),
							float(item_rect.y + int(std::floor(float(item_rect.height - arrow_h) / 2))));
					// The frame shows the hovered or pressed look only under the pointer. The
					// content then moves inside the frame: an area of 100 by 24 with a style
					// minimum of 8 by 4 and an offset of 4, 2 becomes 92 by 20, shifted by 4 and
					// 2.
					if (c.custom_button) {
						if (cache.hover_item == p_item && cache.hover_cell == i) {
							const Input *input = Input::get_singleton();
							if (input && input->is_mouse_button_pressed(BUTTON_LEFT)) {
								cache.custom_button_pressed->draw(ci, rf(ir));
							} else {
								cache.custom_button_hover->draw(ci, rf(ir));
								col = cache.custom_button_font_highlight;
							}
						} else {
							cache.custom_button->draw(ci, rf(ir));
						}
						const Size2 m = cache.custom_button->get_minimum_size();
						const Point2 o = cache.custom_button->get_offset();
						ir.width -= gui_int(m.width);
						ir.height -= gui_int(m.height);
						ir.x = saturating_add_int32(ir.x, gui_int(o.x));
						ir.y += gui_int(o.y);
					}
					draw_item_rect(c, ir, col, icon_col);
					if (arrow.is_valid()) {
						arrow->draw(ci, arrow_pos);
					}
				} break;
			}

			if (i == 0) {
				ofs = get_column_width(0);
			} else {
				// bw returns what the buttons took from w, so the next column starts at this one's
				// right edge. A column from 100 to 180 with a separation of 4 and one button of 22
				// has ofs 104, w 54 and bw 22, which add up to 180.
				ofs = saturating_int32(int64_t(ofs) + w + bw);
			}

			if (select_mode == SELECT_MULTI && selected_item == p_item && selected_col == i) {
				const Ref<StyleBox> sb = has_focus() ? cache.cursor : cache.cursor_unfocus;
				if (sb.is_valid()) {
					sb->draw(ci, rf(cell_rect));
				}
			}

			// The columns an expanding cell took over are not drawn again.
			if (p_item->cells[i].expand_right) {
				// This test must stay the same as in the widening loop above, or a column would be
				// painted twice or left out.
				while (i + 1 < columns.size() && i + 1 < p_item->cells.size()) {
					const TreeItem::Cell &n = p_item->cells[i + 1];
					if (n.editable || n.mode != TreeItem::CELL_MODE_STRING || !n.text.empty() || n.icon.is_valid()) {
						break;
					}
					i++;
				}
			}
		}

		if (p_item->children && !p_item->disable_folding && !hide_folding) {
			const Ref<Texture> arrow = p_item->collapsed ? cache.arrow_collapsed : cache.arrow;
			if (arrow.is_valid()) {
				arrow->draw(ci, Point2(float(p_pos.x + dx - sx), float(p_pos.y + dy + (label_h - arrow->get_height()) / 2 - sy)));
			}
		}
	}

	PointI children_pos = p_pos;
	int htotal = 0;
	// A hidden root adds neither indentation nor height, so its children take the place of
	// top-level rows.
	if (!skip) {
		children_pos.x += cache.item_margin;
		children_pos.y += label_h;
		htotal = label_h;
	}

	if (!p_item->collapsed) {
		TreeItem *c = p_item->children;
		int prev_ofs = children_pos.y - sy + dy;
		const int arrow_w = cache.arrow.is_valid() ? cache.arrow->get_width() : 0;
		while (c) {
			TreeItem *after = c->next;
			// Each child draws a horizontal line to the parent's x and a vertical one up to the
			// previous sibling's line, or to the top of the children for the first. Together the
			// vertical pieces form the trunk. Children of a hidden root get none, having no
			// visible parent to join.
			if (cache.draw_relationship_lines > 0 && (!hide_root || c->parent != root)) {
				const int margin = (p_item->disable_folding || hide_folding) ? cache.hseparation : cache.item_margin;
				PointI root_pos(margin + children_pos.x + dx - sx - (c->children ? arrow_w : 0),
						label_h / 2 + children_pos.y - sy + dy);
				const int parent_x = p_pos.x + margin - arrow_w / 2 - sx + dx;
				if (root_pos.y + 1 >= 0) {
					VisualServer *vs = VisualServer::get_singleton();
					vs->canvas_item_add_line(ci, Point2(root_pos), Point2(float(parent_x), float(root_pos.y)),
							cache.relationship_line_color, 1);
					vs->canvas_item_add_line(ci, Point2(float(parent_x), float(root_pos.y)),
							Point2(float(parent_x), float(prev_ofs)), cache.relationship_line_color, 1);
				}
				// An earlier sibling already ended below the view; this child was visited only so
				// that its line carries the trunk down to the bottom edge.
				if (htotal < 0) {
					return -1;
				}
				prev_ofs = root_pos.y;
			}
			if (htotal >= 0) {
				const uint64_t freed = items_freed;
				const int child_h = draw_item(children_pos, p_draw_ofs, p_draw_size, c);
				// Checked before child_h, because the branch that goes on for the lines would
				// otherwise follow pointers to freed items.
				if (items_freed != freed) {
					return -1;
				}
				if (child_h < 0) {
					if (cache.draw_relationship_lines == 0) {
						return -1;
					}
					htotal = -1;
					// Puts the next sibling at the bottom of the view, where its connecting line
					// is drawn without the item itself.
					children_pos.y = gui_int(scroll_offset.y + p_draw_size.height);
				} else {
					htotal += child_h;
					children_pos.y += child_h;
				}
			}
			c = after;
		}
	}
	return htotal;
}

// The cache is refreshed first because every later step reads its styles, fonts and distances. The
// painting order matters: the column titles come after the rows and so cover a row scrolled partly
// under them, and the focus frame lies on top of everything.
void Tree::_draw() {
	update_cache();
	update_scrollbars();
	const RID ci = get_canvas_item();
	const Ref<StyleBox> bg = cache.bg;
	const Size2 size = get_size();
	if (bg.is_valid()) {
		bg->draw(ci, Rect2(Point2(), size));
	}

	Point2 draw_ofs = bg.is_valid() ? bg->get_offset() : Point2();
	Size2 draw_size = size - (bg.is_valid() ? bg->get_minimum_size() : Size2());
	const int tbh = _get_title_button_height();
	draw_ofs.y += float(tbh);
	draw_size.height -= float(tbh);

	if (root) {
		draw_item(PointI(), draw_ofs, draw_size, root);
	}

	if (show_column_titles) {
		int ofs = bg.is_valid() ? gui_int(bg->get_margin(MARGIN_LEFT)) : 0;
		const float top = bg.is_valid() ? bg->get_margin(MARGIN_TOP) : 0.0f;
		for (int i = 0; i < columns.size(); i++) {
			Ref<StyleBox> sb = cache.title_button;
			// A pressed title keeps its pressed look while hovered, as the press is tested first.
			if (cache.click_type == CLICK_TITLE && cache.click_index == i) {
				sb = cache.title_button_pressed;
			} else if (cache.hover_type == CLICK_TITLE && cache.hover_index == i) {
				sb = cache.title_button_hover;
			}
			const int cw = get_column_width(i);
			// Titles follow the horizontal scroll, to stay over their columns, but not the
			// vertical one.
			const Rect2 tbrect(float(ofs) - scroll_offset.x, top, float(cw), float(tbh));
			if (sb.is_valid()) {
				sb->draw(ci, tbrect);
			}
			// Moved on before the test below, so a title skipped for want of a font or style still
			// takes up its width.
			ofs = saturating_add_int32(ofs, cw);
			const Ref<Font> f = cache.tb_font;
			if (f.is_null() || sb.is_null()) {
				continue;
			}
			const int clip_w = gui_int(tbrect.size.width - sb->get_minimum_size().width);
			float x = tbrect.position.x + float(gui_int(sb->get_offset().x));
			const float text_w = f->get_string_size(columns[i].title).width;
			// A title that fits is centred: 50 in a width of 90 moves by 20. A longer one starts
			// at the left and is clipped.
			if (float(clip_w) > text_w) {
				x += std::floor((float(clip_w) - text_w) / 2);
			}
			const float y = tbrect.position.y + float(gui_int((float(tbh) - f->get_height()) / 2 + f->get_ascent()));
			f->draw(ci, Point2(x, y), columns[i].title, cache.title_button_color, clip_w);
		}
	}

	if (has_focus()) {
		// The focus frame may reach outside the clip area, so clipping is lifted for it alone and
		// must be restored afterwards.
		VisualServer::get_singleton()->canvas_item_add_clip_ignore(ci, true);
		const Ref<StyleBox> bg_focus = get_stylebox("bg_focus");
		if (bg_focus.is_valid()) {
			bg_focus->draw(ci, Rect2(Point2(), size));
		}
		VisualServer::get_singleton()->canvas_item_add_clip_ignore(ci, false);
	}
}

void Tree::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE:
		case NOTIFICATION_THEME_CHANGED:
			update_cache();
			break;
		case NOTIFICATION_DRAG_BEGIN:
			// A drag drops any selection still waiting to be made.
			deferred_select_item = nullptr;
			// Scrolling during a drag runs in the internal physics step, which is switched on only
			// when the theme gives a positive speed and off again when the drag ends.
			if (cache.scroll_speed > 0) {
				drag_scrolling = true;
				set_physics_process_internal(true);
			}
			break;
		case NOTIFICATION_DRAG_END:
			// The flags last for one drag and have to be set again for the next. With them at 0
			// the drop marker is no longer painted, and the update removes the one on screen.
			drop_mode_flags = 0;
			drag_scrolling = false;
			set_physics_process_internal(false);
			update();
			break;
		case NOTIFICATION_INTERNAL_PHYSICS_PROCESS:
			_physics_scroll();
			break;
		case NOTIFICATION_DRAW:
			_draw();
			break;
		case NOTIFICATION_VISIBILITY_CHANGED:
			touch_dragging = false;
			break;
		case NOTIFICATION_RESIZED:
		case NOTIFICATION_TRANSFORM_CHANGED:
			_reposition_editors();
			break;
		case NOTIFICATION_MOUSE_EXIT:
			if (cache.hover_type != CLICK_NONE) {
				cache.hover_type = CLICK_NONE;
				update();
			}
			break;
		case NOTIFICATION_FOCUS_ENTER:
			// The number the next input event will get: after 7 events this stores 8, which marks
			// that event as the one that came with the focus.
			focus_in_id = input_event_count + 1;
			break;
		default:
			break;
	}
}
