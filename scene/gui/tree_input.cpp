// How the tree reacts to input: the key actions, the typed search, mouse motion (hover,
// drop target, range drags, touch drags), presses routed down the rows to the hit cell,
// releases, the wheel and pan gestures, and the scrolling of the physics steps.

#include <cmath>

#include "core/os/input.h"
#include "core/os/input_event.h"
#include "core/os/keyboard.h"
#include "core/os/os.h"
#include "scene/gui/gui_int.h"
#include "scene/gui/item_list.h"
#include "scene/gui/popup_menu.h"
#include "scene/gui/scroll_bar.h"
#include "scene/gui/tree.h"
#include "scene/main/scene_tree.h"
#include "scene/main/timer.h"
#include "scene/main/viewport.h"
#include "scene/resources/font.h"
#include "scene/resources/style_box.h"
#include "scene/resources/texture.h"

namespace {

// Whether a cell that expands to the right takes the following cell over.
bool absorbs(const TreeItem::Cell &p_next) {
	// Any content of its own, or being editable, keeps the next cell separate and ends the run of
	// absorbed cells.
	return !p_next.editable && p_next.mode == TreeItem::CELL_MODE_STRING && p_next.text.empty() && p_next.icon.is_null();
}

} // namespace

// Adds up column widths until the sum passes x. With widths 50 and 30 and no scroll, x 50 gives
// column 1, because 50 > 50 fails and 80 > 50 holds. A point right of the last column gives -1.
int Tree::_title_column_at(float p_x) const {
	const float x = p_x + scroll_offset.x;
	// In 64 bits: each column may be as wide as an int holds.
	int64_t sum = 0;
	for (int i = 0; i < columns.size(); i++) {
		sum += get_column_width(i);
		if (float(sum) > x) {
			return i;
		}
	}
	return -1;
}

// Routes a press down the rows, one call per item. p_pos is relative to the item's top, while
// x_ofs and y_ofs carry its indent and its distance from the top of the content. A result of 0 or
// more is the height of the item with its open children, which the caller subtracts before trying
// the next sibling; -1 ends the routing. The outcome is left in members such as click_handled,
// press_opens_editor and activation_pending, which the callers reset beforehand.
int Tree::propagate_mouse_event(const PointI &p_pos, int x_ofs, int y_ofs, bool p_doubleclick, TreeItem *p_item,
		int p_button, const Ref<InputEventWithModifiers> &p_mod) {
	PopupMenu *popup_menu = popup_menu_part.get();
	Timer *range_click_timer = range_click_timer_part.get();
	// Any handler below may free items; the routing ends when one did.
	const uint64_t freed = items_freed;
	int item_h = compute_item_height(p_item) + cache.vseparation;
	// A hidden root takes no press, height or indent; its children start where it would have been.
	const bool skip = p_item == root && hide_root;
	PointI pos = p_pos;

	if (!skip && pos.y < item_h) {
		// The press is on this row.
		if (range_click_timer && range_click_timer->get_time_left() > 0 && p_item != range_item_last) {
			// While a held arrow repeats, rows other than the held item ignore the press.
			// click_handled then stays false, which makes _range_click_timeout stop the timer.
			return -1;
		}
		const bool folding = !p_item->disable_folding && !hide_folding;
		// The strip of item_margin pixels after the indent belongs to the fold arrow. A press
		// there is used up even if the item has no children to fold.
		if (folding && pos.x >= x_ofs && pos.x < x_ofs + cache.item_margin) {
			if (p_item->children) {
				p_item->set_collapsed(!p_item->collapsed);
			}
			return -1;
		}

		int x = pos.x;
		int col = -1;
		int col_ofs = 0;
		int col_width = 0;
		// Finds the hit column by taking off the widths passed: with widths 100 and 60, x 130
		// becomes 30 in column 1 and col_ofs becomes 100. Afterwards x is relative to the start of
		// that column.
		for (int i = 0; i < columns.size() && i < p_item->cells.size(); i++) {
			col_width = get_column_width(i);
			int plus = 1;
			if (p_item->cells[i].expand_right) {
				// Absorbed cells lend their width to the expanding one, so a press on them counts
				// as a press on it.
				while (i + plus < columns.size() && i + plus < p_item->cells.size() && absorbs(p_item->cells[i + plus])) {
					col_width = saturating_int32(int64_t(col_width) + cache.hseparation + get_column_width(i + plus));
					plus++;
				}
			}
			if (x > col_width) {
				col_ofs = saturating_add_int32(col_ofs, col_width);
				x -= col_width;
				// Steps over the absorbed cells; the loop's own increment makes the last step.
				i += plus - 1;
				continue;
			}
			col = i;
			break;
		}
		if (col == -1) {
			return -1;
		}
		// The first column also holds the indent and the fold strip, so its content is narrower by
		// both.
		if (col == 0) {
			const int margin = x_ofs + cache.item_margin;
			col_width -= margin;
			col_ofs = saturating_add_int32(col_ofs, margin);
			x -= margin;
		} else {
			col_width -= cache.hseparation;
			x -= cache.hseparation;
		}

		// If the hit cell can be neither edited nor selected, a press on it folds the row instead,
		// so long as there are children and folding is allowed.
		if (folding && !p_item->cells[col].editable && !p_item->cells[col].selectable && p_item->children) {
			p_item->set_collapsed(!p_item->collapsed);
			return -1;
		}

		// Both are noted before the selection code below changes them, since the editing rules
		// further down ask about the state before the press.
		const bool already_selected = p_item->cells[col].selected;
		const bool already_cursor = p_item == selected_item && col == selected_col;

		const float pressed_w = cache.button_pressed.is_valid() ? cache.button_pressed->get_minimum_size().width : 0.0f;
		// Buttons sit at the right end, so they are tested from the last to the first while
		// col_width shrinks. With col_width 100, buttons 16 wide and a margin of 2, the last one
		// takes x above 84 and the one before it x above 66. What remains of col_width is the
		// space for the cell's own content.
		for (int j = p_item->cells[col].buttons.size() - 1; j >= 0; j--) {
			const TreeItem::CellButton &b = p_item->cells[col].buttons[j];
			const int w = gui_int(b.texture->get_size().width + pressed_w);
			if (x > col_width - w) {
				if (b.disabled) {
					// A disabled button still uses up the press, so the cell beneath it is neither
					// selected nor edited.
					pressed_button = -1;
					cache.click_type = CLICK_NONE;
				} else {
					pressed_button = j;
					cache.click_type = CLICK_BUTTON;
					// Kept until the button is released: _mouse_release uses these fields to emit
					// button_pressed, and looks the item up again from click_pos.
					cache.click_index = j;
					cache.click_id = b.id;
					cache.click_item = p_item;
					cache.click_column = col;
					cache.click_pos = get_global_mouse_position() - get_global_position();
					update();
				}
				return -1;
			}
			col_width -= w + cache.button_margin;
		}

		if (p_button == BUTTON_LEFT || (p_button == BUTTON_RIGHT && allow_rmb_select)) {
			const TreeItem::Cell &c = p_item->cells[col];
			if (p_doubleclick && (!c.editable || c.mode == TreeItem::CELL_MODE_ICON || c.mode == TreeItem::CELL_MODE_CUSTOM)) {
				// The activation is only noted here. The caller emits item_activated once the
				// routing is over and blocked is lowered.
				activation_pending = true;
				incr_search = String();
				return -1;
			}
			if (!c.selectable) {
				return -1;
			}
			if (select_mode == SELECT_MULTI && p_mod->get_command()) {
				// With the command key a left press toggles the cell, but a right press never
				// deselects, so the menu it asks for applies to a selected cell.
				if (!c.selected || p_button == BUTTON_RIGHT) {
					p_item->select(col);
					emit_signal("multi_selected", p_item, col, true);
					// A handler of the signal may have freed p_item, so nothing more may be read
					// from it after a change in the count.
					if (items_freed != freed) {
						return -1;
					}
					if (p_button == BUTTON_RIGHT) {
						emit_signal("item_rmb_selected", get_local_mouse_position());
					}
				} else {
					p_item->deselect(col);
					emit_signal("multi_selected", p_item, col, false);
				}
			} else if (select_mode == SELECT_MULTI && p_mod->get_shift() && selected_item && selected_item != p_item) {
				bool in_range = false;
				// Shift selects from the cursor item to the pressed one; this branch needs a
				// cursor on another item.
				select_single_item(p_item, root, col, selected_item, &in_range);
				if (items_freed == freed && p_button == BUTTON_RIGHT) {
					emit_signal("item_rmb_selected", get_local_mouse_position());
				}
			} else {
				// With several items selected, a plain left press leaves them selected while the
				// button is down. _mouse_release then narrows the selection to this cell.
				if (select_mode == SELECT_MULTI && count_selected_items(root) > 1 && p_button == BUTTON_LEFT) {
					deferred_select_item = p_item;
					deferred_select_column = col;
				} else if (p_button == BUTTON_RIGHT) {
					// A right press on a cell that is already selected keeps the whole selection,
					// so a menu can act on all of it.
					if (!c.selected) {
						select_single_item(p_item, root, col);
					}
					if (items_freed == freed) {
						emit_signal("item_rmb_selected", get_local_mouse_position());
					}
				} else {
					select_single_item(p_item, root, col);
				}
			}
			if (items_freed != freed) {
				return -1;
			}
			update();
		}

		const TreeItem::Cell &c = p_item->cells[col];
		if (!c.editable) {
			return -1;
		}
		// c is fetched after the selection code above, so c.selected already includes what this
		// press selected.
		bool bring_up_editor = c.selected || (allow_reselect && already_selected);
		String editor_text = c.text;

		switch (c.mode) {
			case TreeItem::CELL_MODE_STRING:
				// In multi mode a text cell is edited only by a press on the cell that was the
				// cursor before it, so presses that merely move the selection open no editor.
				if (select_mode == SELECT_MULTI && (input_event_count == focus_in_id || !already_cursor)) {
					return -1;
				}
				break;
			case TreeItem::CELL_MODE_CHECK:
				p_item->set_checked(col, !c.checked);
				report_item_edited(col, p_item, true);
				click_handled = true;
				return -1;
			case TreeItem::CELL_MODE_RANGE:
				if (!c.text.empty()) {
					if (!popup_menu) {
						return -1;
					}
					_fill_option_menu(c.text);
					popup_menu->set_size(Size2(float(col_width), 0));
					// Placed under the row in global coordinates: the offsets inside the content
					// plus the title height, less the scroll.
					popup_menu->set_position(get_global_position() +
							Point2(float(col_ofs) - scroll_offset.x,
									float(_get_title_button_height() + y_ofs + item_h) - scroll_offset.y));
					popup_menu->popup();
					// _popup_select writes the chosen option to this cell.
					popup_edited_item = p_item;
					popup_edited_item_col = col;
					click_handled = true;
					return -1;
				}
				// The last item_h / 2 pixels hold the two arrows. With col_width 100 and item_h
				// 20, x below 90 leads to the text editor and x from 90 on to the arrows, where y
				// below 10 means up.
				if (x < col_width - item_h / 2) {
					editor_text = String::num(c.val, TreeItem::step_display_decimals(c.step));
					click_handled = true;
					if (select_mode == SELECT_MULTI && input_event_count == focus_in_id) {
						return -1;
					}
				} else {
					const bool up = pos.y < item_h / 2;
					double value = c.val;
					if (p_button == BUTTON_LEFT) {
						// Without the repeat timer every press is a first press.
						if (!range_click_timer || range_click_timer->get_time_left() <= 0) {
							range_item_last = p_item;
							range_up_last = up;
							if (range_click_timer) {
								// The long first wait keeps a short click to a single step;
								// _range_click_timeout then switches to the fast repeat.
								range_click_timer->set_wait_time(0.6f);
								range_click_timer->set_one_shot(true);
								range_click_timer->start();
							}
						} else if (up != range_up_last) {
							return -1; // no reversing while held
						}
						value += (up ? 1.0 : -1.0) * c.step;
					} else {
						// A right press on an arrow jumps straight to the limit on that side.
						value = up ? c.max : c.min;
					}
					p_item->set_range(col, value);
					report_item_edited(col, p_item, true);
					click_handled = true;
					return -1;
				}
				break;
			case TreeItem::CELL_MODE_ICON:
				return -1;
			case TreeItem::CELL_MODE_CUSTOM: {
				edited_item = p_item;
				edited_col = col;
				const Point2 gp = get_global_position();
				custom_popup_rect = Rect2(float(gui_int(gp.x + float(col_ofs))),
						float(gui_int(gp.y + float(_get_title_button_height() + y_ofs + item_h) - scroll_offset.y)),
						float(get_column_width(col)), float(item_h));
				const int arrow_w = cache.select_arrow.is_valid() ? cache.select_arrow->get_width() : 0;
				const bool on_arrow = x > col_width - arrow_w;
				// Copied before the signals, because a handler may free the item and c would then
				// refer to freed memory.
				const bool as_button = c.custom_button;
				// For a cell with custom_button, a press beside the arrow reports an edit and one
				// on the arrow asks for the popup. Without it, a press does both, popup first.
				if (as_button && !on_arrow) {
					report_item_edited(col, p_item, p_button == BUTTON_LEFT);
				} else {
					emit_signal("custom_popup_edited", x >= col_width - item_h / 2);
					if (items_freed == freed && !as_button) {
						report_item_edited(col, p_item, p_button == BUTTON_LEFT);
					}
				}
				click_handled = true;
				return -1;
			}
		}

		// Two cases get this far: text cells and the number part of range cells. Only a left press
		// on a selected cell goes on to editing.
		if (!bring_up_editor || p_button != BUTTON_LEFT) {
			return -1;
		}
		click_handled = true;
		popup_edited_item = p_item;
		popup_edited_item_col = col;
		const Point2 gp = get_global_position();
		press_item_rect = Rect2(gp.x + float(col_ofs) - scroll_offset.x,
				gp.y + float(_get_title_button_height() + y_ofs) - scroll_offset.y, float(col_width), float(item_h));
		press_editor_text = editor_text;
		// The editor does not open yet. _mouse_release opens it, unless _mouse_motion has
		// meanwhile turned the press into a range drag.
		press_opens_editor = true;
		return -1;
	}

	if (!skip) {
		pos.y -= item_h;
		y_ofs += item_h;
		x_ofs += cache.item_margin;
	} else {
		item_h = 0;
	}

	if (!p_item->collapsed) {
		// Each child gets the position less the heights above it. With rows 20 high, a press at y
		// 45 on an open item leaves 25 for its children; the first takes 20 and the second is hit
		// at 5.
		for (TreeItem *c = p_item->children; c; c = c->next) {
			const int child_h = propagate_mouse_event(pos, x_ofs, y_ofs, p_doubleclick, c, p_button, p_mod);
			// Tested before the loop reads c->next, since c itself may have been freed by a
			// handler.
			if (child_h < 0 || items_freed != freed) {
				return -1;
			}
			pos.y -= child_h;
			y_ofs += child_h;
			item_h += child_h;
		}
	}
	// Reached when no row took the press, so a right press here lies below the last row.
	if (p_item == root && p_button == BUTTON_RIGHT) {
		emit_signal("empty_rmb", get_local_mouse_position());
	}
	return item_h;
}

// Adds the character to the search text if it follows soon enough, and otherwise starts a new
// text. Typing the same single character again leaves the text as it is, so quick presses of "b"
// keep searching for "b" and move from match to match.
void Tree::_incremental_search(const String &p_text) {
	const uint64_t now = _get_ticks_msec();
	// A negative setting counts as 0.
	const uint64_t interval = uint64_t(MAX(int64_t(0), ItemList::search_interval_setting()));
	if (now - last_keypress > interval) {
		incr_search = p_text;
	} else if (incr_search != p_text) {
		incr_search += p_text;
	}
	last_keypress = now;
	// The search begins after the cursor item, so the current match is not found again at once.
	// Without a cursor it begins after the root, and at the root itself if nothing follows.
	TreeItem *start = selected_item ? selected_item->get_next_visible(true) : (root ? root->get_next_visible(true) : nullptr);
	if (!start) {
		start = root;
	}
	int col = 0;
	TreeItem *found = _find_item_by_text_prefix(start, incr_search, &col, true, false);
	if (!found) {
		return;
	}
	found->select(col);
	ensure_cursor_is_visible();
}

// Carries out the tree's key actions. True tells _gui_input to stop; false lets the event go on to
// the typed search, which is also the result after most completed actions. k is null for an action
// event, so the modifier tests check it first.
bool Tree::_key_actions(const Ref<InputEvent> &p_event) {
	const InputEventKey *k = Object::cast_to<InputEventKey>(p_event.ptr());
	const bool command = k && k->get_command();
	if (!p_event->is_pressed()) {
		return false;
	}
	if (p_event->is_action("ui_right")) {
		if (!selected_item || select_mode == SELECT_ROW || selected_col > columns.size() - 1) {
			return true;
		}
		// Alt opens the whole subtree. Each item is opened before the walk moves on, so that
		// get_next_visible can enter the children just revealed.
		if (k && k->get_alt()) {
			TreeItem *top = selected_item;
			TreeItem *it = top;
			const uint64_t freed = items_freed;
			while (it) {
				it->set_collapsed(false);
				if (items_freed != freed) {
					break; // a handler freed items: the walk may hold one
				}
				it = it->get_next_visible();
				// Out of the subtree once the walk meets an item that is not below the top.
				bool inside = false;
				// Climbs from the new item to see whether the top is above it. At the end of the
				// tree the item is null, the loop does not run and the walk ends too.
				for (TreeItem *up = it; up; up = up->parent) {
					if (up == top) {
						inside = true;
						break;
					}
				}
				if (!inside) {
					break;
				}
			}
		} else {
			move_cursor_right();
		}
	} else if (p_event->is_action("ui_left")) {
		if (!selected_item || select_mode == SELECT_ROW || selected_col < 0) {
			return true;
		}
		if (k && k->get_alt()) {
			TreeItem *top = selected_item;
			const uint64_t freed = items_freed;
			top->set_collapsed(true);
			// The walk starts from the first child directly, because get_next_visible would not
			// enter the item that has just been collapsed.
			TreeItem *it = items_freed == freed ? top->children : nullptr;
			while (it) {
				it->set_collapsed(true);
				if (items_freed != freed) {
					break;
				}
				it = it->get_next_visible();
				bool inside = false;
				for (TreeItem *up = it; up; up = up->parent) {
					if (up == top) {
						inside = true;
						break;
					}
				}
				if (!inside) {
					break;
				}
			}
		} else {
			move_cursor_left();
		}
	} else if (p_event->is_action("ui_up") && !command) {
		move_cursor_up();
	} else if (p_event->is_action("ui_down") && !command) {
		move_cursor_down();
	} else if (p_event->is_action("ui_page_down")) {
		if (!selected_item) {
			return true;
		}
		TreeItem *before = selected_item;
		_page_move(true);
		// If the cursor could not move, handling of this event ends here.
		if (selected_item == before) {
			return true;
		}
	} else if (p_event->is_action("ui_page_up")) {
		if (!selected_item) {
			return true;
		}
		TreeItem *before = selected_item;
		_page_move(false);
		if (selected_item == before) {
			return true;
		}
	} else if (p_event->is_action("ui_accept")) {
		// Editing comes first. If the cell has no editor to open, the key counts as an activation
		// and the typed search is cleared.
		if (selected_item && !edit_selected()) {
			emit_signal("item_activated");
			incr_search = String();
		}
		accept_event();
	} else if (p_event->is_action("ui_select")) {
		// In multi mode this toggles the cursor cell without moving the cursor.
		if (select_mode == SELECT_MULTI) {
			if (!selected_item) {
				return true;
			}
			if (selected_item->is_selected(selected_col)) {
				TreeItem *item = selected_item;
				const int col = selected_col;
				item->deselect(col);
				emit_signal("multi_selected", item, col, false);
			} else if (selected_item->is_selectable(selected_col)) {
				TreeItem *item = selected_item;
				const int col = selected_col;
				item->select(col);
				emit_signal("multi_selected", item, col, true);
			}
		}
		accept_event();
	}
	return false;
}

// Entry point for input. Keys and actions go through _key_actions first, and a key press that it
// lets through may feed the typed search; motion, mouse buttons and pan gestures have their own
// branches. The running number of the event is compared with focus_in_id when a press is routed.
void Tree::_gui_input(const Ref<InputEvent> &p_event) {
	ERR_FAIL_COND(p_event.is_null());
	input_event_count++;
	const InputEventKey *k = Object::cast_to<InputEventKey>(p_event.ptr());
	if (k || Object::cast_to<InputEventAction>(p_event.ptr())) {
		if (_key_actions(p_event)) {
			return;
		}
	}
	if (k) {
		if (!k->is_pressed()) {
			return;
		}
		// Shortcuts, and Shift combinations that give no character, are not typed text and must
		// not change the search.
		if (k->get_command() || k->get_metakey() || (k->get_shift() && k->get_unicode() == 0)) {
			return;
		}
		if (!root || (hide_root && !root->get_next_visible())) {
			return;
		}
		if (k->get_unicode() > 0) {
			_incremental_search(String::chr(CharType(k->get_unicode())));
			accept_event();
			return;
		}
		// A key without a character ends the running search: with last_keypress at 0 the next
		// character falls outside the interval and starts afresh. Shift is exempt because it is
		// part of typing capitals.
		if (k->get_scancode() != KEY_SHIFT) {
			last_keypress = 0;
		}
		return;
	}
	if (Object::cast_to<InputEventMouseMotion>(p_event.ptr())) {
		_mouse_motion(p_event);
		return;
	}
	if (const InputEventMouseButton *b = Object::cast_to<InputEventMouseButton>(p_event.ptr())) {
		// The hit tests use sizes from the cache. A null font means it has not been filled yet, as
		// a press can come before the first drawing.
		if (cache.font.is_null()) {
			update_cache();
		}
		if (b->is_pressed()) {
			_mouse_press(p_event);
		} else if (b->get_button_index() == BUTTON_LEFT) {
			_mouse_release(p_event);
		}
		return;
	}
	if (const InputEventPanGesture *pan = Object::cast_to<InputEventPanGesture>(p_event.ptr())) {
		HScrollBar *h_scroll = h_scroll_part.get();
		VScrollBar *v_scroll = v_scroll_part.get();
		const double prev_v = bar_value(v_scroll);
		// One unit of pan moves an eighth of a page: with a page of 400, a delta of 2 scrolls by
		// 100.
		set_bar_value(v_scroll, prev_v + bar_page(v_scroll) * double(pan->get_delta().y) / 8);
		const double prev_h = bar_value(h_scroll);
		set_bar_value(h_scroll, prev_h + bar_page(h_scroll) * double(pan->get_delta().x) / 8);
		if (bar_value(v_scroll) != prev_v || bar_value(h_scroll) != prev_h) {
			accept_event();
		}
	}
}

// Updates the title or cell under the mouse and the drop target, then carries on whichever drag is
// running: a range value or a touch scroll. Redraws are asked for only where one of these has
// changed.
void Tree::_mouse_motion(const Ref<InputEvent> &p_event) {
	HScrollBar *h_scroll = h_scroll_part.get();
	VScrollBar *v_scroll = v_scroll_part.get();
	const InputEventMouseMotion *mm = Object::cast_to<InputEventMouseMotion>(p_event.ptr());
	if (cache.font.is_null()) {
		update_cache();
	}
	const ClickType old_hover = cache.hover_type;
	const int old_index = cache.hover_index;
	// Reset first and compared with the old values below, so leaving the titles is noticed as well
	// as entering them.
	cache.hover_type = CLICK_NONE;
	cache.hover_index = 0;
	Point2 pos = mm->get_position() - (cache.bg.is_valid() ? cache.bg->get_offset() : Point2());
	const int tbh = _get_title_button_height();
	if (show_column_titles && pos.y - float(tbh) < 0) {
		const int col = _title_column_at(pos.x);
		if (col >= 0) {
			cache.hover_type = CLICK_TITLE;
			cache.hover_index = col;
		}
	}
	if (root) {
		Point2 q = pos;
		q.y -= float(tbh);
		if (q.y >= 0) {
			// The bar's value is added only while the bar is shown, which turns the position into
			// one within the scrolled content.
			if (bar_shown(h_scroll)) {
				q.x += float(h_scroll->get_value());
			}
			if (bar_shown(v_scroll)) {
				q.y += float(v_scroll->get_value());
			}
			int col = -1, h = 0, section = 0;
			TreeItem *it = _find_item_at_pos(root, q, col, h, section);
			if (drop_mode_flags) {
				if (it != drop_target_item) {
					drop_target_item = it;
					update();
				}
				if (it && section != drop_section) {
					drop_section = section;
					update();
				}
			}
			TreeItem *old_item = cache.hover_item;
			const int old_cell = cache.hover_cell;
			if (it != old_item || col != old_cell) {
				bool redraw = false;
				// The old cell may have been removed since the last motion, so its index is
				// checked before it is read, and the row is redrawn.
				if (old_item && old_cell >= old_item->cells.size()) {
					redraw = true;
				}
				if (old_item && old_cell >= 0 && old_cell < old_item->cells.size()) {
					const TreeItem::Cell &oc = old_item->cells[old_cell];
					// Moving between cells needs a redraw when the cell left or the cell entered
					// is a custom button.
					redraw = redraw || (oc.mode == TreeItem::CELL_MODE_CUSTOM && oc.custom_button);
				}
				if (it && col >= 0 && col < it->cells.size()) {
					const TreeItem::Cell &nc = it->cells[col];
					redraw = redraw || (nc.mode == TreeItem::CELL_MODE_CUSTOM && nc.custom_button);
				}
				cache.hover_item = it;
				cache.hover_cell = col;
				if (redraw) {
					update();
				}
			}
		}
	}
	if (cache.hover_type != old_hover || cache.hover_index != old_index) {
		update();
	}

	if (press_opens_editor && popup_edited_item && popup_edited_item_col >= 0 &&
			popup_edited_item_col < popup_edited_item->cells.size() &&
			popup_edited_item->cells[popup_edited_item_col].mode == TreeItem::CELL_MODE_RANGE) {
		if (!range_drag_active) {
			// More than 2 pixels of travel turns the press into a drag; below that it stays a
			// click and the release opens the editor.
			if (mm->get_position().distance_to(press_position) > 2) {
				range_drag_active = true;
				range_drag_capture_pos = mm->get_position();
				range_drag_base = popup_edited_item->get_range(popup_edited_item_col);
				if (Input *input = Input::get_singleton()) {
					// With the mouse captured the pointer cannot run into the screen's edge, and
					// the value follows relative motion from here on.
					input->set_mouse_mode(Input::MOUSE_MODE_CAPTURED);
				}
			}
		} else {
			const TreeItem::Cell &c = popup_edited_item->cells[popup_edited_item_col];
			// Screen y grows downwards, so the sign is turned to make an upward motion raise the
			// value.
			float diff_y = -mm->get_relative().y;
			// The power makes fast motion count for more: 1 pixel in an event gives 0.1 of a step,
			// while 10 pixels give about 63 * 0.1 = 6.3 steps. The sign is put back because the
			// power is taken of the absolute value.
			diff_y = std::pow(std::fabs(diff_y), 1.8f) * (diff_y < 0 ? -1.0f : 1.0f);
			double value = range_drag_base + c.step * double(diff_y * 0.1f);
			if (value < c.min) {
				value = c.min;
			} else if (value > c.max) {
				value = c.max;
			}
			// The value is carried on without rounding to the step, so motions smaller than one
			// step add up over several events.
			range_drag_base = value;
			TreeItem *item = popup_edited_item;
			const int col = popup_edited_item_col;
			item->set_range(col, value);
			report_item_edited(col, item, true);
		}
	}

	if (touch_dragging && !touch_decelerating) {
		// The content follows the finger, so moving up scrolls down. The speed is kept with the
		// same sign for coasting after the release.
		touch_drag_accum -= mm->get_relative().y;
		set_bar_value(v_scroll_part.get(), double(touch_drag_from + touch_drag_accum));
		touch_drag_speed = -mm->get_speed().y;
	}
}

// Handles a press of the left or right button and the wheel. Title presses are only noted, and
// presses on rows go through propagate_mouse_event, whose results in the members are then acted
// on.
void Tree::_mouse_press(const Ref<InputEvent> &p_event) {
	const InputEventMouseButton *b = Object::cast_to<InputEventMouseButton>(p_event.ptr());
	// During a range drag, further presses and wheel turns are ignored.
	if (range_drag_active) {
		return;
	}
	const int button = b->get_button_index();
	if (button == BUTTON_LEFT || button == BUTTON_RIGHT) {
		Point2 pos = b->get_position() - (cache.bg.is_valid() ? cache.bg->get_offset() : Point2());
		cache.click_type = CLICK_NONE;
		if (show_column_titles) {
			pos.y -= float(_get_title_button_height());
			if (pos.y < 0) {
				if (button == BUTTON_LEFT) {
					const int col = _title_column_at(pos.x);
					if (col >= 0) {
						cache.click_type = CLICK_TITLE;
						cache.click_index = col;
						update();
					}
				}
				// A press on the titles never reaches the rows; column_title_pressed follows on
				// the release.
				return;
			}
		}
		if (!root || (hide_root && !root->children)) {
			if (button == BUTTON_RIGHT && allow_rmb_select) {
				emit_signal("empty_tree_rmb_selected", get_local_mouse_position());
			}
			return;
		}

		// blocked stays raised while the routing runs handlers, and the flags cleared next are the
		// results that the routing may set.
		blocked++;
		click_handled = false;
		press_opens_editor = false;
		activation_pending = false;
		const Ref<InputEventWithModifiers> mods = p_event;
		propagate_mouse_event(PointI(gui_int(pos.x + scroll_offset.x), gui_int(pos.y + scroll_offset.y)), 0, 0,
				b->is_doubleclick(), root, button, mods);
		blocked--;

		if (press_opens_editor) {
			// The point from which _mouse_motion measures the 2 pixels that start a range drag.
			press_position = b->get_position();
		}
		if (button == BUTTON_RIGHT) {
			return;
		}
		// A new press stops a touch scroll that is still coasting.
		if (touch_dragging) {
			set_physics_process_internal(false);
			touch_dragging = false;
			touch_decelerating = false;
			touch_drag_speed = 0;
			touch_drag_from = 0;
		}
		// Only a press that no cell control has used may become a touch drag, so working an arrow
		// or a check does not also scroll.
		if (!click_handled) {
			touch_drag_speed = 0;
			touch_drag_accum = 0;
			touch_drag_from = float(bar_value(v_scroll_part.get()));
			const OS *os = OS::get_singleton();
			touch_dragging = os && os->has_touchscreen_ui_hint();
			touch_decelerating = false;
			if (touch_dragging) {
				set_physics_process_internal(true);
			}
			// A plain press on no item reports that nothing is selected. With Shift or the command
			// key held the user is extending a selection, so it is not reported.
			if (!get_item_at_position(b->get_position()) && !b->get_shift() && !b->get_command()) {
				emit_signal("nothing_selected");
			}
		}
		if (activation_pending) {
			activation_pending = false;
			emit_signal("item_activated");
		}
		return;
	}
	if (button == BUTTON_WHEEL_UP || button == BUTTON_WHEEL_DOWN) {
		VScrollBar *v_scroll = v_scroll_part.get();
		const double prev = bar_value(v_scroll);
		const double delta = bar_page(v_scroll) * double(b->get_factor()) / 8;
		set_bar_value(v_scroll, prev + (button == BUTTON_WHEEL_UP ? -delta : delta));
		// The event is accepted only if the bar moved. At the end of its range the wheel is left
		// for an enclosing control.
		if (bar_value(v_scroll) != prev) {
			accept_event();
		}
	}
}

// Finishes what the press began, in order: the title signal, the postponed selection, the editor
// or range drag, and the cell button. Then the click state is cleared and a touch scroll either
// coasts or ends.
void Tree::_mouse_release(const Ref<InputEvent> &p_event) {
	const InputEventMouseButton *b = Object::cast_to<InputEventMouseButton>(p_event.ptr());
	Point2 pos = b->get_position() - (cache.bg.is_valid() ? cache.bg->get_offset() : Point2());
	if (show_column_titles && pos.y - float(_get_title_button_height()) < 0) {
		const int col = _title_column_at(pos.x);
		if (col >= 0) {
			emit_signal("column_title_pressed", col);
		}
	}
	if (deferred_select_item) {
		TreeItem *item = deferred_select_item;
		// Cleared before the selection runs, so handlers called by it do not find a selection
		// still pending.
		deferred_select_item = nullptr;
		select_single_item(item, root, deferred_select_column);
	}
	if (Timer *range_click_timer = range_click_timer_part.get()) {
		range_click_timer->stop();
	}

	if (press_opens_editor) {
		if (range_drag_active) {
			_end_range_drag();
		} else {
			// Without a cursor item the rectangle stays empty and contains no point, so the editor
			// does not open.
			Rect2 rect;
			if (selected_item) {
				rect = selected_item->get_meta("__focus_rect");
			}
			// The editor opens only if the button comes up over the cursor cell. Elsewhere, or if
			// no editor can open, item_double_clicked is emitted.
			if (rect.has_point(b->get_position())) {
				if (!edit_selected()) {
					emit_signal("item_double_clicked");
				}
			} else {
				emit_signal("item_double_clicked");
			}
		}
		press_opens_editor = false;
	}

	if (cache.click_type == CLICK_BUTTON && cache.click_item) {
		// The item may have been rebuilt meanwhile: the one under the press counts.
		cache.click_item = get_item_at_position(cache.click_pos);
		emit_signal("button_pressed", cache.click_item, cache.click_column, cache.click_id);
	}
	cache.click_type = CLICK_NONE;
	cache.click_index = -1;
	cache.click_id = -1;
	cache.click_item = nullptr;
	cache.click_column = 0;

	if (touch_dragging) {
		if (touch_drag_speed != 0) {
			// touch_dragging stays set while coasting; _physics_scroll clears both flags when the
			// movement has run out.
			touch_decelerating = true;
		} else {
			touch_dragging = false;
			touch_decelerating = false;
			set_physics_process_internal(false);
		}
	}
	update();
}

// Runs two independent scrolls in a physics step: the coasting after a touch drag, and the
// scrolling near the borders while drag_scrolling is set.
void Tree::_physics_scroll() {
	HScrollBar *h_scroll = h_scroll_part.get();
	VScrollBar *v_scroll = v_scroll_part.get();
	const SceneTree *st = get_tree();
	const float delta = st ? st->get_physics_step_time() : 0.0f;
	if (touch_dragging && touch_decelerating && !v_scroll) {
		// Nothing left to coast.
		set_physics_process_internal(false);
		touch_dragging = false;
		touch_decelerating = false;
	} else if (touch_dragging && touch_decelerating) {
		float pos = float(v_scroll->get_value()) + touch_drag_speed * delta;
		bool turn_off = false;
		if (pos < 0) {
			pos = 0;
			turn_off = true;
		}
		// The furthest scroll position, with the last page in view. Reaching either end stops the
		// coasting at once.
		const float limit = float(v_scroll->get_max() - v_scroll->get_page());
		if (pos > limit) {
			pos = limit;
			turn_off = true;
		}
		v_scroll->set_value(double(pos));
		const float sign = touch_drag_speed < 0 ? -1.0f : 1.0f;
		// The speed falls by 1000 pixels per second each second: 500 becomes 480 after a step of
		// 0.02 seconds, and the movement lasts about half a second.
		const float magnitude = std::fabs(touch_drag_speed) - 1000 * delta;
		touch_drag_speed = sign * magnitude;
		if (magnitude < 0 || turn_off) {
			set_physics_process_internal(false);
			touch_dragging = false;
			touch_decelerating = false;
		}
	}
	if (drag_scrolling) {
		const Viewport *vp = get_viewport();
		const Point2 m = (vp ? vp->get_mouse_position() : Point2()) - get_global_position();
		const Size2 size = get_size();
		const float border = float(cache.scroll_border);
		// Grown by the border so that a pointer slightly outside the tree still scrolls it.
		const Rect2 area = Rect2(Point2(), size).grow(border);
		if (area.has_point(m)) {
			Point2 d;
			// Uses the nearer edge, if it is within the border. With a border of 20, m.x 5 gives
			// -15 and m.x -5 gives -25, so the scroll gets faster the further out the pointer is.
			// Near the right edge of a tree 200 wide, m.x 190 gives 10.
			if (std::fabs(m.x) < std::fabs(m.x - size.width) && std::fabs(m.x) < border) {
				d.x = m.x - border;
			} else if (std::fabs(m.x - size.width) < border) {
				d.x = m.x - (size.width - border);
			}
			if (std::fabs(m.y) < std::fabs(m.y - size.height) && std::fabs(m.y) < border) {
				d.y = m.y - border;
			} else if (std::fabs(m.y - size.height) < border) {
				d.y = m.y - (size.height - border);
			}
			// Multiplying by the step time keeps the scroll rate the same at any physics rate.
			d *= float(cache.scroll_speed) * delta;
			const Point2 scroll = get_scroll() + d;
			set_bar_value(h_scroll, double(scroll.x));
			set_bar_value(v_scroll_part.get(), double(scroll.y));
		}
	}
}
