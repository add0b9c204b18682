// The tree's selection: one cell, one row or any cells, the cursor, range selection and
// the cursor moves of the keyboard.

#include "scene/gui/tree.h"

// Walks the whole subtree of p_current, so one call both sets the new selection and clears the
// old. Without r_in_range, one cell or row is chosen. With it, in multi mode, the rows from
// p_selected to p_prev are added, whichever comes first: with rows A to D and ends B and D, the
// flag turns on at B and off after D, and A stays as it was.
void Tree::select_single_item(TreeItem *p_selected, TreeItem *p_current, int p_col, TreeItem *p_prev, bool *r_in_range,
		bool p_force_deselect) {
	// A handler that frees items ends the walk: the items it holds may be gone.
	const uint64_t freed = items_freed;
	bool switched = false;
	if (r_in_range && !*r_in_range && (p_current == p_selected || p_current == p_prev)) {
		*r_in_range = true;
		switched = true;
	}

	bool emitted_row = false;
	for (int i = 0; i < columns.size() && i < p_current->cells.size(); i++) {
		TreeItem::Cell &c = p_current->cells.write_access[i];
		if (!c.selectable) {
			continue;
		}
		if (select_mode == SELECT_ROW) {
			if (p_selected == p_current) {
				// The chosen row keeps its cells selected; only a change, or a reselection
				// when allowed, is told.
				if (c.selected && !allow_reselect) {
					continue;
				}
				c.selected = true;
				selected_item = p_selected;
				selected_col = 0;
				if (!emitted_row) {
					emitted_row = true;
					emit_signal("item_selected");
					if (items_freed != freed) {
						return;
					}
				}
			} else if (c.selected) {
				c.selected = false;
			}
		} else if (select_mode == SELECT_SINGLE || select_mode == SELECT_MULTI) {
			// Comparing addresses finds the one chosen cell: it matches only in the row of
			// p_selected at column p_col.
			if (!r_in_range && &p_selected->cells[p_col] == &c) {
				if (!c.selected || allow_reselect) {
					c.selected = true;
					selected_item = p_selected;
					selected_col = i;
					emit_signal("cell_selected");
					if (items_freed != freed) {
						return;
					}
					if (select_mode == SELECT_MULTI) {
						emit_signal("multi_selected", p_current, i, true);
						if (items_freed != freed) {
							return;
						}
					} else if (select_mode == SELECT_SINGLE) {
						emit_signal("item_selected");
						if (items_freed != freed) {
							return;
						}
					}
				} else if (select_mode == SELECT_MULTI && (selected_item != p_selected || selected_col != i)) {
					// The cell is selected already, so just the cursor moves and no multi_selected
					// is sent.
					selected_item = p_selected;
					selected_col = i;
					emit_signal("cell_selected");
					if (items_freed != freed) {
						return;
					}
				}
			} else {
				if (r_in_range && *r_in_range && !p_force_deselect) {
					if (!c.selected && c.selectable) {
						c.selected = true;
						emit_signal("multi_selected", p_current, i, true);
						if (items_freed != freed) {
							return;
						}
					}
				} else if (!r_in_range || p_force_deselect) {
					// The signal goes out before the flag is cleared, so a handler still finds the
					// cell selected.
					if (select_mode == SELECT_MULTI && c.selected) {
						emit_signal("multi_selected", p_current, i, false);
						if (items_freed != freed) {
							return;
						}
					}
					c.selected = false;
				}
			}
		}
	}

	// The closing end is switched off only after its own cells were handled, which keeps it in the
	// range. switched stops the opening row from closing the range at once.
	if (!switched && r_in_range && *r_in_range && (p_current == p_selected || p_current == p_prev)) {
		*r_in_range = false;
	}

	for (TreeItem *c = p_current->children; c; c = c->next) {
		// Rows below a collapsed item are deselected, even inside a range.
		select_single_item(p_selected, c, p_col, p_prev, r_in_range, p_current->collapsed || p_force_deselect);
		if (items_freed != freed) {
			return;
		}
	}
}

void TreeItem::select(int p_column) {
	ERR_FAIL_INDEX(p_column, cells.size());
	if (tree) {
		tree->item_selected(p_column, this);
	}
}

// Multi mode adds the cell to the selection, sends no signal and keeps an existing cursor item.
// The other modes walk from the root, so that the earlier selection is cleared.
void Tree::item_selected(int p_column, TreeItem *p_item) {
	if (select_mode == SELECT_MULTI) {
		if (!p_item->cells[p_column].selectable) {
			return;
		}
		p_item->cells.write_access[p_column].selected = true;
		selected_col = p_column;
		if (!selected_item) {
			selected_item = p_item;
		}
	} else {
		select_single_item(p_item, root, p_column);
	}
	update();
}

void Tree::item_deselected(int p_column, TreeItem *p_item) {
	if (selected_item == p_item) {
		selected_item = nullptr;
		if (selected_col == p_column) {
			selected_col = -1;
		}
	}
	if (select_mode == SELECT_MULTI || select_mode == SELECT_SINGLE) {
		p_item->cells.write_access[p_column].selected = false;
	}
	update();
}

// Without a cursor the move starts at the first shown row. During an incremental search it jumps
// to the next row whose text begins with incr_search. Multi mode moves the cursor and leaves the
// selected cells alone; the other modes pass over rows that cannot be selected in this column.
// When there is no row to go to, the event is not accepted.
void Tree::move_cursor_down() {
	TreeItem *next = nullptr;
	if (!selected_item) {
		if (!root) {
			return;
		}
		next = hide_root ? root->get_next_visible() : root;
	} else {
		next = selected_item->get_next_visible();
		if (next && last_keypress != 0) {
			next = _find_item_by_text_prefix(next, incr_search, nullptr, true, false);
			if (!next) {
				accept_event();
				return;
			}
		}
	}
	if (!next) {
		return;
	}
	if (select_mode == SELECT_MULTI) {
		selected_item = next;
		emit_signal("cell_selected");
		update();
	} else {
		const int col = selected_col < 0 ? 0 : selected_col;
		while (next && !next->is_selectable(col)) {
			next = next->get_next_visible();
		}
		if (!next) {
			return;
		}
		next->select(col);
	}
	ensure_cursor_is_visible();
	accept_event();
}

void Tree::move_cursor_up() {
	TreeItem *prev = nullptr;
	if (!selected_item) {
		prev = get_last_item();
		selected_col = 0;
	} else {
		prev = selected_item->get_prev_visible();
		if (prev && last_keypress != 0) {
			prev = _find_item_by_text_prefix(prev, incr_search, nullptr, true, true);
			if (!prev) {
				accept_event();
				return;
			}
		}
	}
	if (!prev) {
		return;
	}
	if (select_mode == SELECT_MULTI) {
		selected_item = prev;
		emit_signal("cell_selected");
		update();
	} else {
		const int col = selected_col < 0 ? 0 : selected_col;
		while (prev && !prev->is_selectable(col)) {
			prev = prev->get_prev_visible();
		}
		if (!prev) {
			return;
		}
		prev->select(col);
	}
	ensure_cursor_is_visible();
	accept_event();
}

// Needs a selected_item, which is read without a test. In the last column the key opens a
// collapsed item first, and only then goes on to the next row.
void Tree::move_cursor_right() {
	if (selected_col == columns.size() - 1) {
		if (selected_item->children && selected_item->collapsed) {
			selected_item->set_collapsed(false);
		} else if (selected_item->get_next_visible()) {
			// Set before the call, which takes its column from selected_col.
			selected_col = 0;
			move_cursor_down();
		}
	} else if (select_mode == SELECT_MULTI) {
		selected_col++;
		emit_signal("cell_selected");
	} else {
		selected_item->select(selected_col + 1);
	}
	update();
	ensure_cursor_is_visible();
	accept_event();
}

void Tree::move_cursor_left() {
	if (selected_col == 0) {
		if (selected_item->children && !selected_item->collapsed) {
			selected_item->set_collapsed(true);
		} else if (columns.size() == 1) {
			TreeItem *parent = selected_item->parent;
			if (selected_item != root && parent && parent->is_selectable(0) && !(hide_root && parent == root)) {
				// Called directly because select() in multi mode would add the parent without
				// clearing the other cells.
				select_single_item(parent, root, selected_col);
			}
		} else if (selected_item->get_prev_visible()) {
			selected_col = columns.size() - 1;
			move_cursor_up();
		}
	} else if (select_mode == SELECT_MULTI) {
		selected_col--;
		emit_signal("cell_selected");
	} else {
		selected_item->select(selected_col - 1);
	}
	update();
	accept_event();
	ensure_cursor_is_visible();
}

// Moves ten rows, or as many as there are: with four rows left it moves four. Unlike the arrow
// moves it leaves accepting the event to its caller.
void Tree::_page_move(bool p_down) {
	if (!selected_item) {
		return;
	}
	TreeItem *target = selected_item;
	for (int i = 0; i < 10; i++) {
		TreeItem *step = p_down ? target->get_next_visible() : target->get_prev_visible();
		if (!step) {
			break;
		}
		target = step;
	}
	if (target == selected_item) {
		return;
	}
	if (select_mode == SELECT_MULTI) {
		selected_item = target;
		emit_signal("cell_selected");
		update();
		ensure_cursor_is_visible();
		return;
	}
	const int col = selected_col;
	if (col < 0) {
		return;
	}
	// Goes on in the same direction past rows that cannot be selected; running off the end leaves
	// the selection as it was.
	while (target && !target->is_selectable(col)) {
		target = p_down ? target->get_next_visible() : target->get_prev_visible();
	}
	if (!target) {
		return;
	}
	target->select(col);
	ensure_cursor_is_visible();
}
