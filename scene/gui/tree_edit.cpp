// In-place editing of the cursor cell: a check toggle, a custom popup request, the option
// menu, or the line edit with the value slider for numbers; the commits of the editors,
// the auto-repeat of a held number arrow, keeping the editors on the cell, and scrolling
// the cursor into view.

#include <cmath>

#include "core/os/input.h"
#include "core/os/input_event.h"
#include "core/os/keyboard.h"
#include "scene/gui/gui_int.h"
#include "scene/gui/line_edit.h"
#include "scene/gui/popup_menu.h"
#include "scene/gui/scroll_bar.h"
#include "scene/gui/slider.h"
#include "scene/gui/tree.h"
#include "scene/main/timer.h"
#include "scene/resources/style_box.h"

// Opens, commits and places the in-place editors of the cursor cell. edit_selected records the
// cell in popup_edited_item and popup_edited_item_col before it shows a menu, line edit or slider,
// and the commit handlers read that pair back, so it has to be set first. The line edit and the
// slider share one cell: the slider writes each change at once, while typed text is written on
// commit. Commits end in report_item_edited. An editor part can be null, so each method asks for
// it anew and checks it.
void Tree::_fill_option_menu(const String &p_text) {
	PopupMenu *popup_menu = popup_menu_part.get();
	if (!popup_menu) {
		return;
	}
	popup_menu->clear();
	const Vector<String> pieces = p_text.split(",");
	for (int i = 0; i < pieces.size(); i++) {
		popup_menu->add_item(pieces[i].field_at_char(':', 0), TreeItem::option_value(pieces[i], i));
	}
}

bool Tree::edit_selected() {
	LineEdit *text_editor = text_editor_part.get();
	HSlider *value_editor = value_editor_part.get();
	PopupMenu *popup_menu = popup_menu_part.get();
	TreeItem *s = get_selected();
	ERR_FAIL_COND_V(!s, false);
	ensure_cursor_is_visible();
	const int col = get_selected_column();
	ERR_FAIL_INDEX_V(col, columns.size(), false);
	// An item can hold fewer cells than the tree has columns, so the column is checked against
	// both. A false return tells the callers that nothing opened, and they emit their own signal
	// instead.
	if (col >= s->cells.size() || !s->cells[col].editable) {
		return false;
	}
	// The rectangle is relative to the tree, so the tree's global position is added wherever an
	// editor is placed from it.
	const Rect2 rect = s->get_meta("__focus_rect");
	popup_edited_item = s;
	popup_edited_item_col = col;
	const TreeItem::Cell &c = s->cells[col];
	const Point2 gp = get_global_position();

	if (c.mode == TreeItem::CELL_MODE_CHECK) {
		s->set_checked(col, !c.checked);
		report_item_edited(col, s, true);
		return true;
	}
	if (c.mode == TreeItem::CELL_MODE_CUSTOM) {
		edited_item = s;
		edited_col = col;
		custom_popup_rect = Rect2(float(gui_int(gp.x + rect.position.x)), float(gui_int(gp.y + rect.position.y)),
				float(gui_int(rect.size.x)), float(gui_int(rect.size.y)));
		// A handler of the signal may free the item. Its id is taken beforehand, and s is touched
		// afterwards only if that id still resolves.
		const ObjectID id = s->get_instance_id();
		emit_signal("custom_popup_edited", false);
		if (ObjectDB::get_instance(id)) {
			report_item_edited(col, s, true);
		}
		return true;
	}
	// A cell whose editor a script freed is not edited in place.
	if (c.mode == TreeItem::CELL_MODE_RANGE && !c.text.empty()) {
		if (!popup_menu) {
			return false;
		}
		_fill_option_menu(c.text);
		popup_menu->set_size(Size2(rect.size.width, 0));
		// The menu opens right under the cell: a cell at y 40 that is 20 high puts it 60 below the
		// tree's top.
		popup_menu->set_position(gp + rect.position + Point2(0, float(gui_int(rect.size.height))));
		popup_menu->popup();
		return true;
	}
	if ((c.mode == TreeItem::CELL_MODE_STRING || c.mode == TreeItem::CELL_MODE_RANGE) && text_editor) {
		// Half the height by which the editor exceeds the cell, to centre it: an editor 26 high
		// over a cell 20 high starts 3 pixels above the cell.
		const float ofs = (text_editor->get_size().height - rect.size.height) / 2;
		const PointI pos(gui_int(gp.x + rect.position.x), gui_int(gp.y + rect.position.y - ofs));
		// Remembered so that _reposition_editors can tell whether the cell has moved since.
		cache.text_editor_position = pos;
		text_editor->set_position(Point2(pos));
		text_editor->set_size(rect.size);
		text_editor->clear();
		text_editor->set_text(c.mode == TreeItem::CELL_MODE_STRING ? c.text : String::num(c.val, TreeItem::step_display_decimals(c.step)));
		text_editor->select_all();

		if (c.mode == TreeItem::CELL_MODE_RANGE && value_editor) {
			value_editor->set_position(Point2(pos) + Point2(0, float(gui_int(text_editor->get_size().height))));
			value_editor->set_size(Size2(rect.size.width, 1));
			value_editor->show_modal();
			// Setting the limits can change the slider's value and so reach _value_editor_changed.
			// The flag makes that handler return; otherwise a half-configured slider could
			// overwrite c.val before it is read below.
			value_editor_updating = true;
			value_editor->set_min(c.min);
			value_editor->set_max(c.max);
			value_editor->set_step(c.step);
			value_editor->set_value(c.val);
			value_editor->set_exp_ratio(c.expr);
			value_editor_updating = false;
		}
		text_editor->show_modal();
		text_editor->grab_focus();
		return true;
	}
	return false;
}

// Writes the typed text to the recorded cell. The editors are hidden first, so they go away even
// when the cell turns out to be gone and nothing is written.
void Tree::_text_editor_enter(const String &p_text) {
	if (LineEdit *text_editor = text_editor_part.get()) {
		text_editor->hide();
	}
	if (HSlider *value_editor = value_editor_part.get()) {
		value_editor->hide();
	}
	// Columns or cells may have been removed while the editor was open, so the recorded column is
	// tested again before the write.
	if (!popup_edited_item || popup_edited_item_col < 0 || popup_edited_item_col >= columns.size() ||
			popup_edited_item_col >= popup_edited_item->cells.size()) {
		return;
	}
	TreeItem *item = popup_edited_item;
	const int col = popup_edited_item_col;
	TreeItem::Cell &c = item->cells.write_access[col];
	switch (c.mode) {
		case TreeItem::CELL_MODE_STRING:
			c.text = p_text;
			break;
		case TreeItem::CELL_MODE_RANGE: {
			double value = p_text.to_double();
			if (c.step > 0) {
				// Rounds to the nearest multiple of the step, counted from zero: with step 0.25,
				// 1.4 gives floor(5.6 + 0.5) = 6 and so 1.5. The limits are applied afterwards and
				// win over the rounding.
				value = std::floor(value / c.step + 0.5) * c.step;
			}
			if (value < c.min) {
				value = c.min;
			} else if (value > c.max) {
				value = c.max;
			}
			c.val = value;
		} break;
		default:
			// Reached if the cell is neither text nor range by now; it returns without reporting
			// an edit.
			ERR_FAIL();
	}
	report_item_edited(col, item, true);
	update();
}

// Commits the text when the line edit closes for a reason other than the keys tested here. With
// Escape down the text is dropped, and with an Enter key down this handler leaves the commit
// alone.
void Tree::_text_editor_modal_close() {
	LineEdit *text_editor = text_editor_part.get();
	HSlider *value_editor = value_editor_part.get();
	if (const Input *input = Input::get_singleton()) {
		if (input->is_key_pressed(KEY_ESCAPE) || input->is_key_pressed(KEY_KP_ENTER) || input->is_key_pressed(KEY_ENTER)) {
			return;
		}
	}
	// Committing here would hide the slider, because _text_editor_enter hides both editors, and
	// the user could not drag it.
	if (value_editor && value_editor->has_point(value_editor->get_local_mouse_position())) {
		return; // the click went to the slider
	}
	if (text_editor) {
		_text_editor_enter(text_editor->get_text());
	}
}

void Tree::_value_editor_changed(double p_value) {
	if (value_editor_updating || !popup_edited_item) {
		return;
	}
	TreeItem *item = popup_edited_item;
	const int col = popup_edited_item_col;
	if (col < 0 || col >= item->cells.size()) {
		return;
	}
	// No rounding or clamping is done here: edit_selected gave the slider the cell's own limits
	// and step.
	item->cells.write_access[col].val = p_value;
	report_item_edited(col, item, true);
	update();
}

// Stores the chosen option as the value of the cell that was recorded when the menu opened, either
// by edit_selected or by a press in propagate_mouse_event.
void Tree::_popup_select(int p_option) {
	if (!popup_edited_item || popup_edited_item_col < 0 || popup_edited_item_col >= columns.size() ||
			popup_edited_item_col >= popup_edited_item->cells.size()) {
		return;
	}
	popup_edited_item->cells.write_access[popup_edited_item_col].val = p_option;
	update();
	report_item_edited(popup_edited_item_col, popup_edited_item, true);
}

// Repeats the press on a held range arrow by routing a made-up left press through
// propagate_mouse_event at the present mouse position.
void Tree::_range_click_timeout() {
	Timer *range_click_timer = range_click_timer_part.get();
	if (!range_click_timer) {
		return;
	}
	const Input *input = Input::get_singleton();
	// The repeat ends when the held item is gone, a range drag has taken over, or the left button
	// is up.
	if (!range_item_last || range_drag_active || !input || !input->is_mouse_button_pressed(BUTTON_LEFT)) {
		range_click_timer->stop();
		return;
	}
	Point2 pos = get_local_mouse_position() - (cache.bg.is_valid() ? cache.bg->get_offset() : Point2());
	if (show_column_titles) {
		pos.y -= float(_get_title_button_height());
		if (pos.y < 0) {
			range_click_timer->stop();
			return;
		}
	}
	// Cleared so that after the routing it tells whether this press still hit a control. If the
	// mouse has slid off the arrow's item it stays false and the timer is stopped below.
	click_handled = false;
	Ref<InputEventMouseButton> press(new_object<InputEventMouseButton>());
	press->set_button_index(BUTTON_LEFT);
	press->set_pressed(true);
	blocked++;
	activation_pending = false;
	const uint64_t freed = items_freed;
	propagate_mouse_event(PointI(gui_int(pos.x + scroll_offset.x), gui_int(pos.y + scroll_offset.y)), 0, 0, false, root,
			BUTTON_LEFT, press);
	blocked--;
	if (items_freed != freed && !range_item_last) {
		// The held item is gone; its deletion stopped the timer.
		return;
	}
	// The press ran scripts' handlers: the timer is asked for again.
	range_click_timer = range_click_timer_part.get();
	if (!range_click_timer) {
		return;
	}
	// The first timeout ends the one-shot wait of 0.6 seconds set by the press. From then on the
	// timer repeats every 0.05 seconds, about 20 steps a second.
	if (range_click_timer->is_one_shot()) {
		range_click_timer->set_wait_time(0.05f);
		range_click_timer->set_one_shot(false);
		range_click_timer->start();
	}
	if (!click_handled) {
		range_click_timer->stop();
	}
	// The routing only notes an activation; the signal goes out here, after blocked has been
	// lowered again.
	if (activation_pending) {
		activation_pending = false;
		emit_signal("item_activated");
	}
}

// Moves the open editors along with the cell, using the same centring as edit_selected. Positions
// are compared in whole pixels, and when they match nothing is set.
void Tree::_reposition_editors() {
	LineEdit *text_editor = text_editor_part.get();
	HSlider *value_editor = value_editor_part.get();
	if (!popup_edited_item || !text_editor) {
		return;
	}
	const Rect2 rect = popup_edited_item->get_meta("__focus_rect");
	const float ofs = (text_editor->get_size().height - rect.size.height) / 2;
	const Point2 gp = get_global_position();
	const PointI pos(gui_int(gp.x + rect.position.x), gui_int(gp.y + rect.position.y - ofs));
	if (pos == cache.text_editor_position) {
		return;
	}
	cache.text_editor_position = pos;
	text_editor->set_position(Point2(pos));
	if (value_editor) {
		value_editor->set_position(Point2(pos) + Point2(0, float(gui_int(text_editor->get_size().height))));
	}
}

// Scrolls just far enough to show the cursor cell. A row or column larger than the view is aligned
// to its start instead, as it cannot fit.
void Tree::ensure_cursor_is_visible() {
	HScrollBar *h_scroll = h_scroll_part.get();
	VScrollBar *v_scroll = v_scroll_part.get();
	if (!is_inside_tree() || !selected_item || selected_col == -1) {
		return;
	}
	const Size2 bg_min = cache.bg.is_valid() ? cache.bg->get_minimum_size() : Size2();
	const int tbh = _get_title_button_height();
	const int y = get_item_offset(selected_item) - tbh;
	const int h = compute_item_height(selected_item) + cache.vseparation;
	const float h_scroll_height = h_scroll ? h_scroll->get_combined_minimum_size().height : 0.0f;
	// The height left for rows once the background margins, the horizontal bar and the titles are
	// taken off.
	const int screen_h = gui_int(get_size().height - bg_min.height - h_scroll_height - float(tbh));
	const double v = bar_value(v_scroll);
	if (v_scroll) {
		if (screen_h < h) {
			v_scroll->set_value(y);
		} else if (double(y + h) > double(screen_h) + v) {
			// Brings the row's bottom to the bottom of the view: a row at y 90 that is 20 high, in
			// a view of 100 scrolled to 0, gives 110 - 100 = 10. The call is deferred, so the bar
			// still shows its old value right after this method.
			v_scroll->call_deferred("set_value", y + h - screen_h);
		} else if (v > y) {
			v_scroll->set_value(y);
		}
	}

	// In row mode the column does not matter, so the view is not moved sideways. Otherwise the
	// same three cases follow as for the height.
	if (select_mode != SELECT_ROW && h_scroll) {
		// In 64 bits: each column may be as wide as an int holds.
		int64_t x = 0;
		for (int i = 0; i < selected_col && i < columns.size(); i++) {
			x += get_column_width(i);
		}
		const int w = get_column_width(selected_col);
		const float v_scroll_width = v_scroll ? v_scroll->get_combined_minimum_size().width : 0.0f;
		const int screen_w = gui_int(get_size().width - bg_min.width - v_scroll_width);
		const double hv = h_scroll->get_value();
		if (screen_w < w) {
			h_scroll->set_value(double(x));
		} else if (double(x + w) > double(screen_w) + hv) {
			h_scroll->call_deferred("set_value", x + w - screen_w);
		} else if (hv > double(x)) {
			h_scroll->set_value(double(x));
		}
	}
}
