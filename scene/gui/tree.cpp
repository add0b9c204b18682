// The tree node: its child editors, its columns, item creation and its registration.

#include "scene/gui/tree.h"

#include "core/class_db.h"
#include "core/os/input.h"
#include "core/os/os.h"
#include "scene/gui/item_list.h"
#include "scene/gui/line_edit.h"
#include "scene/gui/popup_menu.h"
#include "scene/gui/scroll_bar.h"
#include "scene/gui/slider.h"
#include "scene/main/timer.h"

Tree::Tree() {
	ColumnInfo column;
	columns.push_back(column);
	set_focus_mode(FOCUS_ALL);

	PopupMenu *popup_menu = new_object<PopupMenu>();
	popup_menu_part = popup_menu;
	popup_menu->hide();
	add_child(popup_menu);
	popup_menu->set_as_toplevel(true);

	LineEdit *text_editor = new_object<LineEdit>();
	text_editor_part = text_editor;
	add_child(text_editor);
	text_editor->set_as_toplevel(true);
	text_editor->hide();

	HSlider *value_editor = new_object<HSlider>();
	value_editor_part = value_editor;
	add_child(value_editor);
	value_editor->set_as_toplevel(true);
	value_editor->hide();

	HScrollBar *h_scroll = new_object<HScrollBar>();
	h_scroll_part = h_scroll;
	VScrollBar *v_scroll = new_object<VScrollBar>();
	v_scroll_part = v_scroll;
	add_child(h_scroll);
	add_child(v_scroll);

	Timer *range_click_timer = new_object<Timer>();
	range_click_timer_part = range_click_timer;
	range_click_timer->connect("timeout", this, "_range_click_timeout");
	add_child(range_click_timer);

	h_scroll->connect("value_changed", this, "_scroll_moved");
	v_scroll->connect("value_changed", this, "_scroll_moved");
	text_editor->connect("text_entered", this, "_text_editor_enter");
	text_editor->connect("modal_closed", this, "_text_editor_modal_close");
	popup_menu->connect("id_pressed", this, "_popup_select");
	value_editor->connect("value_changed", this, "_value_editor_changed");

	value_editor->set_as_toplevel(true);
	text_editor->set_as_toplevel(true);
	set_notify_transform(true);

	set_mouse_filter(MOUSE_FILTER_STOP);
	set_clip_contents(true);
	update_cache();
}

Tree::~Tree() {
	// The children, the repeat timer among them, went before the destructor: an item that
	// held the repeat finds no timer to stop.
	range_click_timer_part = nullptr;
	if (root) {
		free_object(root);
		root = nullptr;
	}
}

uint64_t Tree::_get_ticks_msec() const {
	const OS *os = OS::get_singleton();
	return os ? os->get_ticks_usec() / 1000 : 0;
}

Size2 Tree::get_minimum_size() const {
	return Size2(1, 1);
}

void Tree::_end_range_drag() {
	if (!range_drag_active) {
		return;
	}
	range_drag_active = false;
	if (Input *input = Input::get_singleton()) {
		input->set_mouse_mode(Input::MOUSE_MODE_VISIBLE);
	}
	warp_mouse(range_drag_capture_pos);
}

void Tree::clear() {
	ERR_FAIL_COND(blocked > 0);
	if (press_opens_editor) {
		_end_range_drag();
		press_opens_editor = false;
	}
	if (root) {
		free_object(root);
		root = nullptr;
	}
	selected_item = nullptr;
	edited_item = nullptr;
	popup_edited_item = nullptr;
	update();
}

TreeItem *Tree::create_item(TreeItem *p_parent, int p_idx) {
	ERR_FAIL_COND_V(blocked > 0, nullptr);
	TreeItem *item = new_object<TreeItem>(this);
	item->post_initialize();
	item->cells.resize(columns.size());
	if (!p_parent) {
		if (!root) {
			root = item;
			return item;
		}
		p_parent = root;
	}
	p_parent->_link_child(item, p_idx);
	return item;
}

TreeItem *Tree::_create_item_bind(Object *p_parent, int p_idx) {
	return create_item(Object::cast_to<TreeItem>(p_parent), p_idx);
}

TreeItem *Tree::get_last_item() {
	// The last item of display order: folded children are not shown, so not last.
	TreeItem *last = root;
	for (TreeItem *step = last; step; step = step->get_next_visible()) {
		last = step;
	}
	if (last == root && hide_root) {
		return nullptr;
	}
	return last;
}

void Tree::set_column_min_width(int p_column, int p_min_width) {
	ERR_FAIL_INDEX(p_column, columns.size());
	if (p_min_width < 1) {
		return;
	}
	columns.write_access[p_column].min_width = p_min_width;
	update();
}

void Tree::set_column_expand(int p_column, bool p_expand) {
	ERR_FAIL_INDEX(p_column, columns.size());
	columns.write_access[p_column].expand = p_expand;
	update();
}

void Tree::set_column_title(int p_column, const String &p_title) {
	ERR_FAIL_INDEX(p_column, columns.size());
	columns.write_access[p_column].title = p_title;
	update();
}

String Tree::get_column_title(int p_column) const {
	ERR_FAIL_INDEX_V(p_column, columns.size(), "");
	return columns[p_column].title;
}

void Tree::set_hide_root(bool p_enabled) {
	hide_root = p_enabled;
	update();
}

void Tree::set_column_titles_visible(bool p_show) {
	show_column_titles = p_show;
	update();
}

void Tree::set_hide_folding(bool p_hide) {
	hide_folding = p_hide;
	update();
}

void Tree::set_columns(int p_columns) {
	ERR_FAIL_COND(p_columns < 1);
	ERR_FAIL_COND(blocked > 0);
	columns.resize(p_columns);
	if (root) {
		// Every item, folded or not, in pre-order.
		for (TreeItem *item = root; item;) {
			item->cells.resize(p_columns);
			if (item->children) {
				item = item->children;
				continue;
			}
			while (item && !item->next) {
				item = item->parent;
			}
			if (item) {
				item = item->next;
			}
		}
	}
	if (selected_col >= p_columns) {
		selected_col = p_columns - 1;
	}
	update();
}

TreeItem *Tree::get_next_selected(TreeItem *p_item) {
	if (!root) {
		return nullptr;
	}
	TreeItem *item = p_item;
	while (true) {
		if (!item) {
			item = root;
		} else if (item->children) {
			item = item->children;
		} else if (item->next) {
			item = item->next;
		} else {
			while (item && !item->next) {
				item = item->parent;
			}
			if (!item) {
				return nullptr;
			}
			item = item->next;
		}
		for (int i = 0; i < columns.size() && i < item->cells.size(); i++) {
			if (item->cells[i].selected) {
				return item;
			}
		}
	}
}

TreeItem *Tree::_get_next_selected_bind(Object *p_item) {
	return get_next_selected(Object::cast_to<TreeItem>(p_item));
}

void Tree::set_drop_mode_flags(int p_flags) {
	if (drop_mode_flags == p_flags) {
		return;
	}
	drop_mode_flags = p_flags;
	if (drop_mode_flags == 0) {
		drop_target_item = nullptr;
	}
	update();
}

Point2 Tree::get_scroll() const {
	HScrollBar *h_scroll = h_scroll_part.get();
	VScrollBar *v_scroll = v_scroll_part.get();
	return Point2(float(bar_value(h_scroll)), float(bar_value(v_scroll)));
}

void Tree::_scroll_moved(float p_value) {
	(void)p_value;
	update();
}

Rect2 Tree::_get_item_rect_bind(Object *p_item, int p_column) const {
	return get_item_rect(Object::cast_to<TreeItem>(p_item), p_column);
}

void Tree::_scroll_to_item_bind(Object *p_item) {
	scroll_to_item(Object::cast_to<TreeItem>(p_item));
}

void Tree::item_changed(int p_column, TreeItem *p_item) {
	(void)p_column;
	(void)p_item;
	update();
}

void Tree::report_item_edited(int p_column, TreeItem *p_item, bool p_lmb) {
	edited_item = p_item;
	edited_col = p_column;
	emit_signal(p_lmb ? "item_edited" : "item_rmb_edited");
}

// ---- Registration ----

void Tree::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("_range_click_timeout", &Tree::_range_click_timeout);
	ClassDB::bind_method("_gui_input", &Tree::_gui_input);
	ClassDB::bind_method("_popup_select", &Tree::_popup_select);
	ClassDB::bind_method("_text_editor_enter", &Tree::_text_editor_enter);
	ClassDB::bind_method("_text_editor_modal_close", &Tree::_text_editor_modal_close);
	ClassDB::bind_method("_value_editor_changed", &Tree::_value_editor_changed);
	ClassDB::bind_method("_scroll_moved", &Tree::_scroll_moved);
	ClassDB::bind_method("clear", &Tree::clear);
	ClassDB::bind_method("create_item", &Tree::_create_item_bind, (Object *)nullptr, -1);
	ClassDB::bind_method("get_root", &Tree::get_root);
	ClassDB::bind_method("set_column_min_width", &Tree::set_column_min_width);
	ClassDB::bind_method("set_column_expand", &Tree::set_column_expand);
	ClassDB::bind_method("get_column_width", &Tree::get_column_width);
	ClassDB::bind_method("set_hide_root", &Tree::set_hide_root);
	ClassDB::bind_method("is_root_hidden", &Tree::is_root_hidden);
	ClassDB::bind_method("get_next_selected", &Tree::_get_next_selected_bind);
	ClassDB::bind_method("get_selected", &Tree::get_selected);
	ClassDB::bind_method("get_selected_column", &Tree::get_selected_column);
	ClassDB::bind_method("get_pressed_button", &Tree::get_pressed_button);
	ClassDB::bind_method("set_select_mode", &Tree::set_select_mode);
	ClassDB::bind_method("get_select_mode", &Tree::get_select_mode);
	ClassDB::bind_method("set_columns", &Tree::set_columns);
	ClassDB::bind_method("get_columns", &Tree::get_columns);
	ClassDB::bind_method("get_edited", &Tree::get_edited);
	ClassDB::bind_method("get_edited_column", &Tree::get_edited_column);
	ClassDB::bind_method("edit_selected", &Tree::edit_selected);
	ClassDB::bind_method("get_custom_popup_rect", &Tree::get_custom_popup_rect);
	ClassDB::bind_method("get_item_area_rect", &Tree::_get_item_rect_bind, -1);
	ClassDB::bind_method("get_item_at_position", &Tree::get_item_at_position);
	ClassDB::bind_method("get_column_at_position", &Tree::get_column_at_position);
	ClassDB::bind_method("get_drop_section_at_position", &Tree::get_drop_section_at_position);
	ClassDB::bind_method("ensure_cursor_is_visible", &Tree::ensure_cursor_is_visible);
	ClassDB::bind_method("set_column_titles_visible", &Tree::set_column_titles_visible);
	ClassDB::bind_method("are_column_titles_visible", &Tree::are_column_titles_visible);
	ClassDB::bind_method("set_column_title", &Tree::set_column_title);
	ClassDB::bind_method("get_column_title", &Tree::get_column_title);
	ClassDB::bind_method("get_scroll", &Tree::get_scroll);
	ClassDB::bind_method("scroll_to_item", &Tree::_scroll_to_item_bind);
	ClassDB::bind_method("set_hide_folding", &Tree::set_hide_folding);
	ClassDB::bind_method("is_folding_hidden", &Tree::is_folding_hidden);
	ClassDB::bind_method("set_drop_mode_flags", &Tree::set_drop_mode_flags);
	ClassDB::bind_method("get_drop_mode_flags", &Tree::get_drop_mode_flags);
	ClassDB::bind_method("set_allow_rmb_select", &Tree::set_allow_rmb_select);
	ClassDB::bind_method("get_allow_rmb_select", &Tree::get_allow_rmb_select);
	ClassDB::bind_method("set_allow_reselect", &Tree::set_allow_reselect);
	ClassDB::bind_method("get_allow_reselect", &Tree::get_allow_reselect);

	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "columns"), "set_columns", "get_columns");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "allow_reselect"), "set_allow_reselect", "get_allow_reselect");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "allow_rmb_select"), "set_allow_rmb_select", "get_allow_rmb_select");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "hide_folding"), "set_hide_folding", "is_folding_hidden");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "hide_root"), "set_hide_root", "is_root_hidden");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "drop_mode_flags", PROPERTY_HINT_FLAGS, "On Item,In between"),
			"set_drop_mode_flags", "get_drop_mode_flags");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "select_mode", PROPERTY_HINT_ENUM, "Single,Row,Multi"),
			"set_select_mode", "get_select_mode");

	const PropertyInfo item_arg(Variant::OBJECT, "item", PROPERTY_HINT_RESOURCE_TYPE, "TreeItem");
	ClassDB::add_signal(cls, MethodSignature("item_selected"));
	ClassDB::add_signal(cls, MethodSignature("cell_selected"));
	ClassDB::add_signal(cls, MethodSignature("multi_selected", item_arg, PropertyInfo(Variant::INT, "column"), PropertyInfo(Variant::BOOL, "selected")));
	ClassDB::add_signal(cls, MethodSignature("item_rmb_selected", PropertyInfo(Variant::VECTOR2, "position")));
	ClassDB::add_signal(cls, MethodSignature("empty_rmb", PropertyInfo(Variant::VECTOR2, "position")));
	ClassDB::add_signal(cls, MethodSignature("empty_tree_rmb_selected", PropertyInfo(Variant::VECTOR2, "position")));
	ClassDB::add_signal(cls, MethodSignature("item_edited"));
	ClassDB::add_signal(cls, MethodSignature("item_rmb_edited"));
	ClassDB::add_signal(cls, MethodSignature("item_custom_button_pressed"));
	ClassDB::add_signal(cls, MethodSignature("item_double_clicked"));
	ClassDB::add_signal(cls, MethodSignature("item_collapsed", item_arg));
	ClassDB::add_signal(cls, MethodSignature("button_pressed", item_arg, PropertyInfo(Variant::INT, "column"), PropertyInfo(Variant::INT, "id")));
	ClassDB::add_signal(cls, MethodSignature("custom_popup_edited", PropertyInfo(Variant::BOOL, "arrow_clicked")));
	ClassDB::add_signal(cls, MethodSignature("item_activated"));
	ClassDB::add_signal(cls, MethodSignature("column_title_pressed", PropertyInfo(Variant::INT, "column")));
	ClassDB::add_signal(cls, MethodSignature("nothing_selected"));

	const struct {
		const char *name;
		int32_t value;
	} constants[] = {
		{ "SELECT_SINGLE", SELECT_SINGLE },
		{ "SELECT_ROW", SELECT_ROW },
		{ "SELECT_MULTI", SELECT_MULTI },
		{ "DROP_MODE_DISABLED", DROP_MODE_DISABLED },
		{ "DROP_MODE_ON_ITEM", DROP_MODE_ON_ITEM },
		{ "DROP_MODE_INBETWEEN", DROP_MODE_INBETWEEN },
	};
	for (const auto &c : constants) {
		ClassDB::bind_integer_constant(cls, StringName(), c.name, c.value);
	}
}

LineEdit *Tree::get_text_editor() const {
	return text_editor_part.get();
}

HSlider *Tree::get_value_editor() const {
	return value_editor_part.get();
}

PopupMenu *Tree::get_popup_menu() const {
	return popup_menu_part.get();
}

Timer *Tree::get_range_click_timer() const {
	return range_click_timer_part.get();
}

HScrollBar *Tree::get_h_scroll() const {
	return h_scroll_part.get();
}

VScrollBar *Tree::get_v_scroll() const {
	return v_scroll_part.get();
}
