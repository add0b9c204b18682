// The tree's measures: row heights, column widths, item offsets, the content size and
// the scroll bars, and the inverse questions: which item, column and drop section lie
// under a point, which rectangle an item takes, and which tooltip a point shows.

#include "scene/gui/gui_int.h"
#include "scene/gui/scroll_bar.h"
#include "scene/gui/tree.h"
#include "scene/resources/font.h"
#include "scene/resources/style_box.h"
#include "scene/resources/texture.h"

// Height of one row without its children: the tallest content, at least custom_min_height, plus
// one vseparation. The step to the next row is one vseparation more, which the other measures here
// add themselves. With content 20 and a separation of 4 this gives 24, and the next row starts 28
// further down.
int Tree::compute_item_height(TreeItem *p_item) const {
	if (p_item == root && hide_root) {
		return 0;
	}
	ERR_FAIL_COND_V(cache.font.is_null(), 0);
	int height = gui_int(cache.font->get_height());
	const int column_count = MIN(columns.size(), p_item->cells.size());
	for (int i = 0; i < column_count; i++) {
		const TreeItem::Cell &c = p_item->cells[i];
		for (int j = 0; j < c.buttons.size(); j++) {
			if (c.buttons[j].texture.is_valid()) {
				height = MAX(height, gui_int(c.buttons[j].texture->get_size().height));
			}
		}
		switch (c.mode) {
			case TreeItem::CELL_MODE_CHECK:
				if (cache.checked.is_valid()) {
					height = MAX(height, cache.checked->get_height());
				}
				[[fallthrough]];
			case TreeItem::CELL_MODE_STRING:
			case TreeItem::CELL_MODE_CUSTOM:
			case TreeItem::CELL_MODE_ICON: {
				if (c.icon.is_valid()) {
					const Size2 size = c.get_icon_size();
					const int w = gui_int(size.width);
					int h = gui_int(size.height);
					// An icon wider than its limit counts as scaled down: 64 by 32 with a limit of
					// 16 gives 32 * 16 / 64 = 8. The test also keeps w above zero for the
					// division.
					if (c.icon_max_w > 0 && c.icon_max_w < w) {
						h = int(int64_t(h) * c.icon_max_w / w);
					}
					height = MAX(height, h);
				}
				if (c.mode == TreeItem::CELL_MODE_CUSTOM && c.custom_button && cache.custom_button.is_valid()) {
					height = gui_int(float(height) + cache.custom_button->get_minimum_size().height);
				}
			} break;
			default:
				break;
		}
	}
	return MAX(height, p_item->custom_min_height) + cache.vseparation;
}

// The item's row plus, unless it is collapsed, the heights of its children by recursion. The row
// step must match row_h in _find_item_at_pos(), which skips whole subtrees by this value.
int Tree::get_item_height(TreeItem *p_item) const {
	int height = compute_item_height(p_item);
	height += cache.vseparation;
	if (!p_item->collapsed) {
		for (TreeItem *c = p_item->children; c; c = c->next) {
			height += get_item_height(c);
		}
	}
	return height;
}

int Tree::get_subtree_height(TreeItem *p_item) const {
	return get_item_height(p_item);
}

int Tree::_get_title_button_height() const {
	ERR_FAIL_COND_V(cache.font.is_null() || cache.title_button.is_null(), 0);
	if (!show_column_titles) {
		return 0;
	}
	return gui_int(cache.font->get_height() + cache.title_button->get_minimum_size().height);
}

bool Tree::v_scroll_visible() const {
	return bar_shown(v_scroll_part.get());
}

// A fixed column has its min_width. Expanding columns share what the margins, the shown vertical
// bar and the fixed columns leave, in proportion to min_width: with 240 left, widths of 40 and 80
// become 240 * 40 / 120 = 80 and 160. If less is left than their minimums add up to, they keep
// those.
int Tree::get_column_width(int p_column) const {
	ERR_FAIL_INDEX_V(p_column, columns.size(), -1);
	if (!columns[p_column].expand) {
		return columns[p_column].min_width;
	}
	int64_t expand_area = gui_int(get_size().width);
	if (cache.bg.is_valid()) {
		expand_area = gui_int(float(expand_area) - (cache.bg->get_margin(MARGIN_LEFT) + cache.bg->get_margin(MARGIN_RIGHT)));
	}
	if (v_scroll_visible()) {
		expand_area = gui_int(float(expand_area) - v_scroll_part.get()->get_combined_minimum_size().width);
	}
	int64_t expanding_total = 0;
	int expanding_columns = 0;
	for (int i = 0; i < columns.size(); i++) {
		if (!columns[i].expand) {
			expand_area -= columns[i].min_width;
		} else {
			expanding_total += columns[i].min_width;
			expanding_columns++;
		}
	}
	if (expand_area < expanding_total) {
		return columns[p_column].min_width;
	}
	ERR_FAIL_COND_V(expanding_columns == 0, -1);
	// The 64-bit expand_area keeps the product from overflowing: 4000 * 1000000 does not fit an
	// int.
	return int(expand_area * columns[p_column].min_width / expanding_total);
}

// Sums the title height and the rows before the item in display order, without scroll or
// background margins. An item the walk does not meet gives 0.
int Tree::get_item_offset(TreeItem *p_item) const {
	if (!root) {
		return 0;
	}
	int ofs = _get_title_button_height();
	for (TreeItem *it = root; it;) {
		if (it == p_item) {
			return ofs;
		}
		ofs += compute_item_height(it);
		// A hidden root has height 0 and takes no separation, so its first child starts right
		// below the titles.
		if (it != root || !hide_root) {
			ofs += cache.vseparation;
		}
		it = it->get_next_visible();
	}
	return 0;
}

// Counts min_width rather than get_column_width(), so columns that merely grow to fill the control
// do not call for a horizontal bar.
Size2 Tree::get_internal_min_size() const {
	Size2 size = cache.bg.is_valid() ? Size2(float(gui_int(cache.bg->get_offset().x)), float(gui_int(cache.bg->get_offset().y))) : Size2();
	int64_t width = 0;
	for (int i = 0; i < columns.size(); i++) {
		width += columns[i].min_width;
	}
	size.width += float(width);
	if (root) {
		size.height += float(get_item_height(root));
	}
	return size;
}

// Each axis sets aside the other bar's thickness even while that bar is hidden, so showing one
// does not change the test for the other. At height 200, with a horizontal bar of 12 and titles of
// 20, the vertical bar appears once the content reaches 188, with a page of 168.
void Tree::update_scrollbars() {
	HScrollBar *h_scroll = h_scroll_part.get();
	VScrollBar *v_scroll = v_scroll_part.get();
	const Size2 size = get_size();
	const float tbh = show_column_titles ? float(_get_title_button_height()) : 0.0f;
	// A bar a script freed takes no room, and its axis shows the content from the start.
	const Size2 hmin = h_scroll ? h_scroll->get_combined_minimum_size() : Size2();
	const Size2 vmin = v_scroll ? v_scroll->get_combined_minimum_size() : Size2();
	const float bg_top = cache.bg.is_valid() ? cache.bg->get_margin(MARGIN_TOP) : 0.0f;
	const float bg_bottom = cache.bg.is_valid() ? cache.bg->get_margin(MARGIN_BOTTOM) : 0.0f;

	if (v_scroll) {
		v_scroll->set_begin(Point2(size.width - vmin.width, bg_top));
		v_scroll->set_end(Point2(size.width, size.height - bg_top - bg_bottom));
	}
	if (h_scroll) {
		h_scroll->set_begin(Point2(0, size.height - hmin.height));
		h_scroll->set_end(Point2(size.width - vmin.width, size.height));
	}

	const Size2 content = get_internal_min_size();
	if (!v_scroll) {
		scroll_offset.y = 0;
	} else if (content.height < size.height - hmin.height) {
		v_scroll->hide();
		scroll_offset.y = 0;
	} else {
		v_scroll->show();
		v_scroll->set_max(content.height);
		v_scroll->set_page(size.height - hmin.height - tbh);
		// Read after the maximum and page are set, because the bar may clamp its value to them.
		scroll_offset.y = float(v_scroll->get_value());
	}
	if (!h_scroll) {
		scroll_offset.x = 0;
	} else if (content.width < size.width - vmin.width) {
		h_scroll->hide();
		scroll_offset.x = 0;
	} else {
		h_scroll->show();
		h_scroll->set_max(content.width);
		h_scroll->set_page(size.width - vmin.width);
		scroll_offset.x = float(h_scroll->get_value());
	}
}

// Turns a point of the control into content space in place. With a top margin of 4, titles of 20
// and a scroll of 100, y 50 becomes 126. r_pos may be changed even when the result is false, so
// callers pass a copy.
bool Tree::_to_content(Point2 &r_pos) const {
	HScrollBar *h_scroll = h_scroll_part.get();
	VScrollBar *v_scroll = v_scroll_part.get();
	if (!root) {
		return false;
	}
	if (cache.bg.is_valid()) {
		r_pos -= Point2(cache.bg->get_margin(MARGIN_LEFT), cache.bg->get_margin(MARGIN_TOP));
	}
	r_pos.y -= float(_get_title_button_height());
	// Tested before the scroll is added; afterwards a point on the titles would fall on a row
	// scrolled out of view.
	if (r_pos.y < 0) {
		return false;
	}
	if (bar_shown(h_scroll)) {
		r_pos.x += float(h_scroll->get_value());
	}
	if (bar_shown(v_scroll)) {
		r_pos.y += float(v_scroll->get_value());
	}
	return true;
}

// Takes a point already in content space. On a hit, h is the height of the rows passed above and
// section is -1, 0 or 1 for above, on or below the row. h and section may be written without a hit
// too, so callers go by the returned item.
TreeItem *Tree::_find_item_at_pos(TreeItem *p_item, const Point2 &p_pos, int &r_column, int &h, int &section) const {
	// Down the rows from p_item: a row holding the point answers; a sibling subtree wholly
	// above it is passed over by its height; else the walk enters the subtree holding it.
	float y = p_pos.y;
	int passed = 0; // kept apart from h so that the walk does not write through it
	TreeItem *it = p_item;
	bool skip_row = root == p_item && hide_root;
	while (it) {
		if (!skip_row) {
			// When drops both on and between items are allowed, a row of 40 splits at 10 and 30: y
			// 5 gives -1, y 20 gives 0, y 30 gives 1.
			const int row_h = compute_item_height(it) + cache.vseparation;
			if (y < float(row_h)) {
				h = passed;
				// Both bounds of the middle part hold at once for no row, so the two tests
				// give -1, 0 or 1 as a chain of them would.
				section = drop_mode_flags == DROP_MODE_ON_ITEM ? 0 : drop_mode_flags == DROP_MODE_INBETWEEN ? (y < float(row_h / 2) ? -1 : 1) :
																											  int(y >= float(row_h * 3 / 4)) - int(y < float(row_h / 4));
				float x = p_pos.x;
				for (int i = 0; i < columns.size(); i++) {
					const int w = get_column_width(i);
					if (x < float(w)) {
						r_column = i;
						return it;
					}
					x -= float(w);
				}
				return nullptr;
			}
			y -= float(row_h);
			passed += row_h;
		}
		skip_row = false;
		// Only p_item itself can get here collapsed: a collapsed child is entered only when the
		// point lies in its own row, which has answered by then.
		if (it->collapsed) {
			h = passed;
			return nullptr;
		}
		TreeItem *n = it->children;
		while (n) {
			const int subtree_h = get_item_height(n);
			if (y < float(subtree_h)) {
				break;
			}
			y -= float(subtree_h);
			passed += subtree_h;
			n = n->next;
		}
		it = n;
	}
	h = passed;
	return nullptr;
}

TreeItem *Tree::get_item_at_position(const Point2 &p_pos) const {
	Point2 pos = p_pos;
	if (!_to_content(pos)) {
		return nullptr;
	}
	int col = 0, h = 0, section = 0;
	return _find_item_at_pos(root, pos, col, h, section);
}

int Tree::get_column_at_position(const Point2 &p_pos) const {
	Point2 pos = p_pos;
	if (!_to_content(pos)) {
		return -1;
	}
	int col = 0, h = 0, section = 0;
	return _find_item_at_pos(root, pos, col, h, section) ? col : -1;
}

int Tree::get_drop_section_at_position(const Point2 &p_pos) const {
	Point2 pos = p_pos;
	if (!_to_content(pos)) {
		// Not -1, which is a valid section.
		return -100;
	}
	int col = 0, h = 0, section = 0;
	return _find_item_at_pos(root, pos, col, h, section) ? section : -100;
}

// A p_column of -1 asks for the whole row. The rectangle is in the space of get_item_offset(), so
// scroll and background margins are not applied.
Rect2 Tree::get_item_rect(TreeItem *p_item, int p_column) const {
	ERR_FAIL_NULL_V(p_item, Rect2());
	ERR_FAIL_COND_V(p_item->tree != this, Rect2());
	if (p_column != -1) {
		ERR_FAIL_INDEX_V(p_column, columns.size(), Rect2());
	}
	Rect2 r;
	r.position.y = float(get_item_offset(p_item));
	r.size.height = float(compute_item_height(p_item));
	if (p_column == -1) {
		r.position.x = 0;
		r.size.x = get_size().width;
	} else {
		// In 64 bits: each column may be as wide as an int holds.
		int64_t accum = 0;
		for (int i = 0; i < p_column; i++) {
			accum += get_column_width(i);
		}
		r.position.x = float(accum);
		r.size.x = float(get_column_width(p_column));
	}
	return r;
}

// Scrolls no further than needed, after bringing the bar's range up to date. In a view of 200
// scrolled to 0, a row at 300 of height 24 with a separation of 4 must end at 332, so the value
// becomes 132.
void Tree::scroll_to_item(TreeItem *p_item) {
	if (!is_visible_in_tree()) {
		return;
	}
	update_scrollbars();
	VScrollBar *v_scroll = v_scroll_part.get();
	if (!v_scroll) {
		return;
	}
	const Rect2 r = get_item_rect(p_item);
	const float value = float(v_scroll->get_value());
	const float margin = float(2 * cache.vseparation);
	if (r.position.y <= value) {
		v_scroll->set_value(r.position.y);
	} else if (r.position.y + r.size.height + margin > value + get_size().height) {
		v_scroll->set_value(r.position.y + r.size.height + margin - get_size().height);
	}
}

// Buttons are tested from the cell's right edge inward, last one first, with pos.x made relative
// to the cell. In a cell of 100 with two buttons of 20, x above 80 is the last button and x above
// 60 the one before.
String Tree::get_tooltip(const Point2 &p_pos) const {
	Point2 pos = p_pos;
	if (root && _to_content(pos)) {
		int col = 0, h = 0, section = 0;
		TreeItem *it = _find_item_at_pos(root, pos, col, h, section);
		if (it) {
			const TreeItem::Cell &c = it->cells[col];
			int col_width = get_column_width(col);
			for (int i = 0; i < col; i++) {
				pos.x -= float(get_column_width(i));
			}
			const float pressed_w = cache.button_pressed.is_valid() ? cache.button_pressed->get_minimum_size().width : 0.0f;
			for (int j = c.buttons.size() - 1; j >= 0; j--) {
				const float size = c.buttons[j].texture->get_size().width + pressed_w;
				if (pos.x > float(col_width) - size) {
					// The button under the point speaks for itself, or lets the cell speak:
					// the tooltip of a neighbour is not this button's.
					if (!c.buttons[j].tooltip.empty()) {
						return c.buttons[j].tooltip;
					}
					break;
				}
				col_width = gui_int(float(col_width) - size);
			}
			return c.tooltip.empty() ? c.text : c.tooltip;
		}
	}
	return Control::get_tooltip(p_pos);
}

// Counts cells, not rows, and takes in the siblings after p_from as well as collapsed subtrees.
int Tree::count_selected_items(TreeItem *p_from) const {
	int count = 0;
	for (TreeItem *it = p_from; it; it = it->next) {
		for (int i = 0; i < columns.size(); i++) {
			if (it->is_selected(i)) {
				count++;
			}
		}
		if (it->children) {
			count += count_selected_items(it->children);
		}
	}
	return count;
}

TreeItem *Tree::_find_item_by_text_prefix(TreeItem *p_start, const String &p_find, int *r_col, bool p_selectable,
		bool p_backwards) {
	TreeItem *from = p_start;
	TreeItem *loop = nullptr;
	TreeItem *current = p_start;
	while (current) {
		for (int i = 0; i < columns.size() && i < current->cells.size(); i++) {
			if (!p_find.empty() && current->get_text(i).findn(p_find) == 0 && (!p_selectable || current->is_selectable(i))) {
				if (r_col) {
					*r_col = i;
				}
				return current;
			}
		}
		current = p_backwards ? current->get_prev_visible(true) : current->get_next_visible(true);
		// The walk may come round. Besides p_start it stops at the first row after it, in case the
		// round does not pass p_start again.
		if (!current || current == from || current == loop) {
			return nullptr;
		}
		if (!loop) {
			loop = current;
		}
	}
	return nullptr;
}
