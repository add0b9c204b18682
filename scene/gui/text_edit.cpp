#include "scene/gui/text_edit.h"

#include "core/class_db.h"
#include "core/message_queue.h"
#include "core/os/keyboard.h"
#include "core/project_settings.h"
#include "scene/gui/popup_menu.h"
#include "scene/gui/scroll_bar.h"
#include "scene/main/timer.h"
#include "scene/resources/font.h"
#include "scene/resources/style_box.h"
#include "scene/resources/texture.h"

namespace {

const char *const IDLE_DETECT_SETTING = "gui/timers/text_edit_idle_detect_sec";
const char *const UNDO_MAX_SETTING = "gui/common/text_edit_undo_stack_max_size";

// Menu accelerators: the command bit is the control bit on this platform.
const uint32_t ACCEL_CMD = 0x10000000;
const uint32_t ACCEL_SHIFT = 0x2000000;

struct MenuEntry {
	const char *label;
	int id;
	uint32_t accel;
};

const MenuEntry MENU_ENTRIES[] = {
	{ "Cut", TextEdit::MENU_CUT, ACCEL_CMD | 0x58 },
	{ "Copy", TextEdit::MENU_COPY, ACCEL_CMD | 0x43 },
	{ "Paste", TextEdit::MENU_PASTE, ACCEL_CMD | 0x56 },
	{ "Clear", TextEdit::MENU_CLEAR, 0 },
	{ "Select All", TextEdit::MENU_SELECT_ALL, ACCEL_CMD | 0x41 },
	{ "Undo", TextEdit::MENU_UNDO, ACCEL_CMD | 0x5A },
	{ "Redo", TextEdit::MENU_REDO, ACCEL_CMD | ACCEL_SHIFT | 0x5A },
};

template <class T>
void assign_if_changed(Ref<T> &r_field, const Ref<T> &p_value) {
	if (r_field != p_value) {
		r_field = p_value;
	}
}

} // namespace

TextEdit::TextEdit() {
	replacing_text = true;
	reset_text();
	replacing_text = false;

	wrap_enabled = false;
	wrap_width = 0;
	wrap_right_margin = 10;
	set_focus_mode(FOCUS_ALL);
	refresh_theme_cache();
	breakpoint_gutter_px = 0;
	fold_gutter_px = 0;
	theme_cache.breakpoint_gutter_px = 0;
	theme_cache.fold_gutter_px = 0;
	set_default_cursor_shape(CURSOR_IBEAM);
	indent_size = 4;
	text.set_indent_size(indent_size);
	theme_cache.row_height = 1;
	theme_cache.line_spacing = 1;
	theme_cache.line_number_px = 1;
	theme_cache.breakpoint_gutter_px = 0;
	text.clear();
	text.insert(0, String());
	text.set_color_regions(&color_regions);

	HScrollBar *h_scroll = new_object<HScrollBar>();
	h_scroll_part = h_scroll;
	VScrollBar *v_scroll = new_object<VScrollBar>();
	v_scroll_part = v_scroll;
	add_child(h_scroll);
	add_child(v_scroll);
	scrollbars_updating = false;
	selection.active = false;
	h_scroll->connect("value_changed", this, "_scroll_moved");
	v_scroll->connect("value_changed", this, "_scroll_moved");
	v_scroll->connect("scrolling", this, "_v_scroll_input");

	cursor_changed_pending = false;
	text_changed_pending = false;
	selection.mode = SELECTION_MODE_NONE;
	selection.anchor_line = 0;
	selection.anchor_column = 0;
	selection.selecting = false;
	syntax_coloring = false;
	caret_block_mode = false;
	caret_blink = false;

	Timer *blink_timer = new_object<Timer>();
	blink_timer_part = blink_timer;
	add_child(blink_timer);
	blink_timer->set_wait_time(caret_blink_speed);
	blink_timer->connect("timeout", this, "_toggle_draw_caret");
	cursor_set_blink_enabled(false);
	caret_shown = true;
	right_click_moves_caret = true;

	const ProjectSettings *settings = ProjectSettings::get_singleton();
	Timer *idle_detect_timer = new_object<Timer>();
	idle_detect_timer_part = idle_detect_timer;
	add_child(idle_detect_timer);
	idle_detect_timer->set_one_shot(true);
	if (settings && settings->has_setting(IDLE_DETECT_SETTING)) {
		idle_detect_timer->set_wait_time(float(settings->get_setting(IDLE_DETECT_SETTING)));
	} else {
		idle_detect_timer->set_wait_time(3.0f);
	}
	idle_detect_timer->connect("timeout", this, "_push_current_op");

	Timer *click_select_timer = new_object<Timer>();
	click_select_timer_part = click_select_timer;
	add_child(click_select_timer);
	click_select_timer->set_wait_time(0.05f);
	click_select_timer->connect("timeout", this, "_click_selection_held");

	pending_op.type = TextOperation::TYPE_NONE;
	record_undo = true;
	undo_stack_max_size = 1024;
	if (settings && settings->has_setting(UNDO_MAX_SETTING)) {
		undo_stack_max_size = int(settings->get_setting(UNDO_MAX_SETTING));
	}
	undo_stack_pos = -1;

	PopupMenu *menu = new_object<PopupMenu>();
	menu_part = menu;
	add_child(menu);
	readonly = true;
	set_readonly(false);
	menu->connect("id_pressed", this, "menu_option");

	never_drawn = true;
}

TextEdit::~TextEdit() {}

void TextEdit::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("_gui_input", &TextEdit::_gui_input);
	ClassDB::bind_method("_scroll_moved", &TextEdit::_scroll_moved);
	ClassDB::bind_method("_cursor_changed_emit", &TextEdit::_cursor_changed_emit);
	ClassDB::bind_method("_text_changed_emit", &TextEdit::_text_changed_emit);
	ClassDB::bind_method("_push_current_op", &TextEdit::_push_current_op_bound);
	ClassDB::bind_method("_click_selection_held", &TextEdit::_click_selection_held);
	ClassDB::bind_method("_toggle_draw_caret", &TextEdit::_toggle_draw_caret);
	ClassDB::bind_method("_v_scroll_input", &TextEdit::_v_scroll_input);
	ClassDB::bind_method("_update_wrap_at", &TextEdit::_update_wrap_at);
	ClassDB::bind_method("_update_scrollbars", &TextEdit::_update_scrollbars);

	ClassDB::bind_integer_constant(cls, StringName(), "SEARCH_MATCH_CASE", SEARCH_MATCH_CASE);
	ClassDB::bind_integer_constant(cls, StringName(), "SEARCH_WHOLE_WORDS", SEARCH_WHOLE_WORDS);
	ClassDB::bind_integer_constant(cls, StringName(), "SEARCH_BACKWARDS", SEARCH_BACKWARDS);
	ClassDB::bind_integer_constant(cls, StringName(), "SEARCH_RESULT_COLUMN", SEARCH_RESULT_COLUMN);
	ClassDB::bind_integer_constant(cls, StringName(), "SEARCH_RESULT_LINE", SEARCH_RESULT_LINE);

	ClassDB::bind_method("set_text", &TextEdit::set_text);
	ClassDB::bind_method("insert_text_at_cursor", &TextEdit::insert_text_at_cursor);
	ClassDB::bind_method("get_line_count", &TextEdit::get_line_count);
	ClassDB::bind_method("get_text", &TextEdit::get_text);
	ClassDB::bind_method("get_line", &TextEdit::get_line);
	ClassDB::bind_method("set_line", &TextEdit::set_line);
	ClassDB::bind_method("center_viewport_to_cursor", &TextEdit::center_viewport_to_cursor);

	ClassDB::bind_method("cursor_set_column", &TextEdit::cursor_set_column, true);
	ClassDB::bind_method("cursor_set_line", &TextEdit::cursor_set_line, true, true, 0);
	ClassDB::bind_method("cursor_get_column", &TextEdit::cursor_get_column);
	ClassDB::bind_method("cursor_get_line", &TextEdit::cursor_get_line);
	ClassDB::bind_method("cursor_set_blink_enabled", &TextEdit::cursor_set_blink_enabled);
	ClassDB::bind_method("cursor_get_blink_enabled", &TextEdit::cursor_get_blink_enabled);
	ClassDB::bind_method("cursor_set_blink_speed", &TextEdit::cursor_set_blink_speed);
	ClassDB::bind_method("cursor_get_blink_speed", &TextEdit::cursor_get_blink_speed);
	ClassDB::bind_method("cursor_set_block_mode", &TextEdit::cursor_set_block_mode);
	ClassDB::bind_method("cursor_is_block_mode", &TextEdit::cursor_is_block_mode);
	ClassDB::bind_method("set_right_click_moves_caret", &TextEdit::set_right_click_moves_caret);
	ClassDB::bind_method("is_right_click_moving_caret", &TextEdit::is_right_click_moving_caret);

	ClassDB::bind_method("set_readonly", &TextEdit::set_readonly);
	ClassDB::bind_method("is_readonly", &TextEdit::is_readonly);
	ClassDB::bind_method("set_wrap_enabled", &TextEdit::set_wrap_enabled);
	ClassDB::bind_method("is_wrap_enabled", &TextEdit::is_wrap_enabled);
	ClassDB::bind_method("set_context_menu_enabled", &TextEdit::set_context_menu_enabled);
	ClassDB::bind_method("is_context_menu_enabled", &TextEdit::is_context_menu_enabled);
	ClassDB::bind_method("set_shortcut_keys_enabled", &TextEdit::set_shortcut_keys_enabled);
	ClassDB::bind_method("is_shortcut_keys_enabled", &TextEdit::is_shortcut_keys_enabled);
	ClassDB::bind_method("set_virtual_keyboard_enabled", &TextEdit::set_virtual_keyboard_enabled);
	ClassDB::bind_method("is_virtual_keyboard_enabled", &TextEdit::is_virtual_keyboard_enabled);
	ClassDB::bind_method("set_selecting_enabled", &TextEdit::set_selecting_enabled);
	ClassDB::bind_method("is_selecting_enabled", &TextEdit::is_selecting_enabled);

	ClassDB::bind_method("is_line_set_as_safe", &TextEdit::is_line_set_as_safe);
	ClassDB::bind_method("set_line_as_safe", &TextEdit::set_line_as_safe);
	ClassDB::bind_method("is_line_set_as_bookmark", &TextEdit::is_line_set_as_bookmark);
	ClassDB::bind_method("set_line_as_bookmark", &TextEdit::set_line_as_bookmark);
	ClassDB::bind_method("set_line_as_breakpoint", &TextEdit::set_line_as_breakpoint);
	ClassDB::bind_method("is_line_set_as_breakpoint", &TextEdit::is_line_set_as_breakpoint);

	ClassDB::bind_method("cut", &TextEdit::cut);
	ClassDB::bind_method("copy", &TextEdit::copy);
	ClassDB::bind_method("paste", &TextEdit::paste);
	ClassDB::bind_method("select", &TextEdit::select);
	ClassDB::bind_method("select_all", &TextEdit::select_all);
	ClassDB::bind_method("deselect", &TextEdit::deselect);
	ClassDB::bind_method("is_selection_active", &TextEdit::is_selection_active);
	ClassDB::bind_method("get_selection_from_line", &TextEdit::get_selection_from_line);
	ClassDB::bind_method("get_selection_from_column", &TextEdit::get_selection_from_column);
	ClassDB::bind_method("get_selection_to_line", &TextEdit::get_selection_to_line);
	ClassDB::bind_method("get_selection_to_column", &TextEdit::get_selection_to_column);
	ClassDB::bind_method("get_selection_text", &TextEdit::get_selection_text);
	ClassDB::bind_method("get_word_under_cursor", &TextEdit::get_word_under_cursor);
	ClassDB::bind_method("search", &TextEdit::search);

	ClassDB::bind_method("undo", &TextEdit::undo);
	ClassDB::bind_method("redo", &TextEdit::redo);
	ClassDB::bind_method("clear_undo_history", &TextEdit::clear_undo_history);

	ClassDB::bind_method("set_show_line_numbers", &TextEdit::set_show_line_numbers);
	ClassDB::bind_method("is_show_line_numbers_enabled", &TextEdit::is_show_line_numbers_enabled);
	ClassDB::bind_method("set_draw_tabs", &TextEdit::set_draw_tabs);
	ClassDB::bind_method("is_drawing_tabs", &TextEdit::is_drawing_tabs);
	ClassDB::bind_method("set_draw_spaces", &TextEdit::set_draw_spaces);
	ClassDB::bind_method("is_drawing_spaces", &TextEdit::is_drawing_spaces);
	ClassDB::bind_method("set_breakpoint_gutter_enabled", &TextEdit::set_breakpoint_gutter_enabled);
	ClassDB::bind_method("is_breakpoint_gutter_enabled", &TextEdit::is_breakpoint_gutter_enabled);
	ClassDB::bind_method("set_draw_fold_gutter", &TextEdit::set_draw_fold_gutter);
	ClassDB::bind_method("is_drawing_fold_gutter", &TextEdit::is_drawing_fold_gutter);

	ClassDB::bind_method("set_hiding_enabled", &TextEdit::set_hiding_enabled);
	ClassDB::bind_method("is_hiding_enabled", &TextEdit::is_hiding_enabled);
	ClassDB::bind_method("set_line_as_hidden", &TextEdit::set_line_as_hidden);
	ClassDB::bind_method("is_line_hidden", &TextEdit::is_line_hidden);
	ClassDB::bind_method("fold_all_lines", &TextEdit::fold_all_lines);
	ClassDB::bind_method("unhide_all_lines", &TextEdit::unhide_all_lines);
	ClassDB::bind_method("fold_line", &TextEdit::fold_line);
	ClassDB::bind_method("unfold_line", &TextEdit::unfold_line);
	ClassDB::bind_method("toggle_fold_line", &TextEdit::toggle_fold_line);
	ClassDB::bind_method("can_fold", &TextEdit::can_fold);
	ClassDB::bind_method("is_folded", &TextEdit::is_folded);

	ClassDB::bind_method("set_highlight_all_occurrences", &TextEdit::set_highlight_all_occurrences);
	ClassDB::bind_method("is_highlight_all_occurrences_enabled", &TextEdit::is_highlight_all_occurrences_enabled);
	ClassDB::bind_method("set_override_selected_font_color", &TextEdit::set_override_selected_font_color);
	ClassDB::bind_method("is_overriding_selected_font_color", &TextEdit::is_overriding_selected_font_color);
	ClassDB::bind_method("set_syntax_coloring", &TextEdit::set_syntax_coloring);
	ClassDB::bind_method("is_syntax_coloring_enabled", &TextEdit::is_syntax_coloring_enabled);
	ClassDB::bind_method("set_highlight_current_line", &TextEdit::set_highlight_current_line);
	ClassDB::bind_method("is_highlight_current_line_enabled", &TextEdit::is_highlight_current_line_enabled);

	ClassDB::bind_method("set_smooth_scroll_enable", &TextEdit::set_smooth_scroll_enable);
	ClassDB::bind_method("is_smooth_scroll_enabled", &TextEdit::is_smooth_scroll_enabled);
	ClassDB::bind_method("set_v_scroll_speed", &TextEdit::set_v_scroll_speed);
	ClassDB::bind_method("get_v_scroll_speed", &TextEdit::get_v_scroll_speed);
	ClassDB::bind_method("set_v_scroll", &TextEdit::set_v_scroll);
	ClassDB::bind_method("get_v_scroll", &TextEdit::get_v_scroll);
	ClassDB::bind_method("set_h_scroll", &TextEdit::set_h_scroll);
	ClassDB::bind_method("get_h_scroll", &TextEdit::get_h_scroll);

	ClassDB::bind_method("add_keyword_color", &TextEdit::add_keyword_color);
	ClassDB::bind_method("has_keyword_color", &TextEdit::has_keyword_color);
	ClassDB::bind_method("get_keyword_color", &TextEdit::get_keyword_color);
	ClassDB::bind_method("add_color_region", &TextEdit::add_color_region, false);
	ClassDB::bind_method("clear_colors", &TextEdit::clear_colors);
	ClassDB::bind_method("menu_option", &TextEdit::menu_option);
	ClassDB::bind_method("get_menu", &TextEdit::get_menu);
	ClassDB::bind_method("get_breakpoints", &TextEdit::get_breakpoints);
	ClassDB::bind_method("remove_breakpoints", &TextEdit::remove_breakpoints);

	ClassDB::bind_method("draw_minimap", &TextEdit::draw_minimap);
	ClassDB::bind_method("is_drawing_minimap", &TextEdit::is_drawing_minimap);
	ClassDB::bind_method("set_minimap_width", &TextEdit::set_minimap_width);
	ClassDB::bind_method("get_minimap_width", &TextEdit::get_minimap_width);

	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "text", PROPERTY_HINT_MULTILINE_TEXT), "set_text", "get_text");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "readonly"), "set_readonly", "is_readonly");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "highlight_current_line"), "set_highlight_current_line",
			"is_highlight_current_line_enabled");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "syntax_highlighting"), "set_syntax_coloring",
			"is_syntax_coloring_enabled");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "show_line_numbers"), "set_show_line_numbers",
			"is_show_line_numbers_enabled");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "draw_tabs"), "set_draw_tabs", "is_drawing_tabs");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "draw_spaces"), "set_draw_spaces", "is_drawing_spaces");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "breakpoint_gutter"), "set_breakpoint_gutter_enabled",
			"is_breakpoint_gutter_enabled");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "fold_gutter"), "set_draw_fold_gutter", "is_drawing_fold_gutter");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "highlight_all_occurrences"), "set_highlight_all_occurrences",
			"is_highlight_all_occurrences_enabled");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "override_selected_font_color"),
			"set_override_selected_font_color", "is_overriding_selected_font_color");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "context_menu_enabled"), "set_context_menu_enabled",
			"is_context_menu_enabled");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "shortcut_keys_enabled"), "set_shortcut_keys_enabled",
			"is_shortcut_keys_enabled");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "virtual_keyboard_enabled"), "set_virtual_keyboard_enabled",
			"is_virtual_keyboard_enabled");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "selecting_enabled"), "set_selecting_enabled",
			"is_selecting_enabled");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "smooth_scrolling"), "set_smooth_scroll_enable",
			"is_smooth_scroll_enabled");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "v_scroll_speed"), "set_v_scroll_speed", "get_v_scroll_speed");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "hiding_enabled"), "set_hiding_enabled", "is_hiding_enabled");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "wrap_enabled"), "set_wrap_enabled", "is_wrap_enabled");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "scroll_vertical"), "set_v_scroll", "get_v_scroll");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "scroll_horizontal"), "set_h_scroll", "get_h_scroll");
	ClassDB::add_property_group(cls, "Minimap", "minimap_");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "minimap_draw"), "draw_minimap", "is_drawing_minimap");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "minimap_width"), "set_minimap_width", "get_minimap_width");
	ClassDB::add_property_group(cls, "Caret", "caret_");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "caret_block_mode"), "cursor_set_block_mode",
			"cursor_is_block_mode");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "caret_blink"), "cursor_set_blink_enabled",
			"cursor_get_blink_enabled");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "caret_blink_speed", PROPERTY_HINT_RANGE, "0.1,10,0.01"),
			"cursor_set_blink_speed", "cursor_get_blink_speed");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "caret_moving_by_right_click"), "set_right_click_moves_caret",
			"is_right_click_moving_caret");

	ClassDB::add_signal(cls, MethodSignature("cursor_changed"));
	ClassDB::add_signal(cls, MethodSignature("text_changed"));
	ClassDB::add_signal(cls, MethodSignature("request_completion"));
	ClassDB::add_signal(cls, MethodSignature("breakpoint_toggled", PropertyInfo(Variant::INT, "row")));
	ClassDB::add_signal(cls, MethodSignature("symbol_lookup", PropertyInfo(Variant::STRING, "symbol"), PropertyInfo(Variant::INT, "row"), PropertyInfo(Variant::INT, "column")));
	ClassDB::add_signal(cls,
			MethodSignature("info_clicked", PropertyInfo(Variant::INT, "row"), PropertyInfo(Variant::STRING, "info")));

	ClassDB::bind_integer_constant(cls, StringName(), "MENU_CUT", MENU_CUT);
	ClassDB::bind_integer_constant(cls, StringName(), "MENU_COPY", MENU_COPY);
	ClassDB::bind_integer_constant(cls, StringName(), "MENU_PASTE", MENU_PASTE);
	ClassDB::bind_integer_constant(cls, StringName(), "MENU_CLEAR", MENU_CLEAR);
	ClassDB::bind_integer_constant(cls, StringName(), "MENU_SELECT_ALL", MENU_SELECT_ALL);
	ClassDB::bind_integer_constant(cls, StringName(), "MENU_UNDO", MENU_UNDO);
	ClassDB::bind_integer_constant(cls, StringName(), "MENU_REDO", MENU_REDO);
	ClassDB::bind_integer_constant(cls, StringName(), "MENU_MAX", MENU_MAX);

	define_settings();
}

void TextEdit::define_settings() {
	if (ProjectSettings *settings = ProjectSettings::get_singleton()) {
		settings->define_setting_default(IDLE_DETECT_SETTING, 3);
		settings->set_custom_property_info(IDLE_DETECT_SETTING,
				PropertyInfo(Variant::REAL, IDLE_DETECT_SETTING, PROPERTY_HINT_RANGE, "0,10,0.01,or_greater"));
		settings->define_setting_default(UNDO_MAX_SETTING, 1024);
		settings->set_custom_property_info(UNDO_MAX_SETTING,
				PropertyInfo(Variant::INT, UNDO_MAX_SETTING, PROPERTY_HINT_RANGE, "0,10000,1,or_greater"));
	}
}

void TextEdit::_toggle_draw_caret() {
	caret_shown = !caret_shown;
	if (is_visible_in_tree() && has_focus() && window_focused) {
		update();
	}
}

void TextEdit::_v_scroll_input() {
	smooth_scroll_running = false;
	minimap_pressed = false;
}

// ---- Accessors ----

void TextEdit::cursor_set_blink_enabled(bool p_enabled) {
	Timer *blink_timer = blink_timer_part.get();
	caret_blink = p_enabled;
	if (has_focus() && blink_timer) {
		if (p_enabled) {
			blink_timer->start();
		} else {
			blink_timer->stop();
		}
	}
	caret_shown = true;
}

void TextEdit::cursor_set_blink_speed(float p_speed) {
	ERR_FAIL_COND(p_speed <= 0);
	caret_blink_speed = p_speed;
	if (Timer *blink_timer = blink_timer_part.get()) {
		blink_timer->set_wait_time(p_speed);
	}
}

float TextEdit::cursor_get_blink_speed() const {
	const Timer *blink_timer = blink_timer_part.get();
	return blink_timer ? blink_timer->get_wait_time() : caret_blink_speed;
}

void TextEdit::cursor_set_block_mode(bool p_enable) {
	caret_block_mode = p_enable;
	update();
}

void TextEdit::deselect() {
	selection.active = false;
	update();
}

void TextEdit::set_show_line_numbers(bool p_enable) {
	show_line_numbers = p_enable;
	update();
}

void TextEdit::set_draw_tabs(bool p_enable) {
	draw_tabs = p_enable;
	update();
}

void TextEdit::set_breakpoint_gutter_enabled(bool p_enable) {
	breakpoint_gutter = p_enable;
	update();
}

void TextEdit::set_draw_fold_gutter(bool p_enable) {
	fold_gutter = p_enable;
	update();
}

void TextEdit::set_highlight_all_occurrences(bool p_enable) {
	highlight_all_occurrences = p_enable;
	update();
}

void TextEdit::set_syntax_coloring(bool p_enable) {
	syntax_coloring = p_enable;
	update();
}

void TextEdit::set_highlight_current_line(bool p_enable) {
	highlight_current_line = p_enable;
	update();
}

void TextEdit::set_smooth_scroll_enable(bool p_enable) {
	if (VScrollBar *v_scroll = v_scroll_part.get()) {
		v_scroll->set_glide_enabled(p_enable);
	}
	smooth_scroll_enabled = p_enable;
}

double TextEdit::get_v_scroll() const {
	return bar_value(v_scroll_part.get());
}

void TextEdit::set_h_scroll(int p_value) {
	set_bar_value(h_scroll_part.get(), p_value < 0 ? 0 : p_value);
}

int TextEdit::get_h_scroll() const {
	return int(bar_value(h_scroll_part.get()));
}

void TextEdit::draw_minimap(bool p_draw) {
	minimap_draw = p_draw;
	update();
}

void TextEdit::set_minimap_width(int p_width) {
	ERR_FAIL_COND_MSG(p_width < 0, "The minimap width cannot be negative.");
	minimap_width = p_width;
	update();
}

Size2 TextEdit::get_minimum_size() const {
	return theme_cache.normal_style.is_valid() ? theme_cache.normal_style->get_minimum_size() : Size2();
}

String TextEdit::get_tooltip(const Point2 &p_point) const {
	(void)p_point;
	return _get_tooltip();
}

// ---- Theme cache ----

void TextEdit::refresh_theme_cache() {
	assign_if_changed(theme_cache.normal_style, get_stylebox("normal"));
	assign_if_changed(theme_cache.focus_style, get_stylebox("focus"));
	assign_if_changed(theme_cache.read_only_style, get_stylebox("read_only"));
	assign_if_changed(theme_cache.font, get_font("font"));
	theme_cache.caret_color = get_color("caret_color");
	theme_cache.caret_background_color = get_color("caret_background_color");
	theme_cache.line_number_color = get_color("line_number_color");
	theme_cache.safe_line_number_color = get_color("safe_line_number_color");
	theme_cache.font_color = get_color("font_color");
	theme_cache.font_color_selected = get_color("font_color_selected");
	theme_cache.font_color_readonly = get_color("font_color_readonly");
	theme_cache.function_color = get_color("function_color");
	theme_cache.member_variable_color = get_color("member_variable_color");
	theme_cache.number_color = get_color("number_color");
	theme_cache.selection_color = get_color("selection_color");
	theme_cache.current_line_color = get_color("current_line_color");
	theme_cache.breakpoint_color = get_color("breakpoint_color");
	theme_cache.code_folding_color = get_color("code_folding_color");
	theme_cache.word_highlighted_color = get_color("word_highlighted_color");
	theme_cache.symbol_color = get_color("symbol_color");
	theme_cache.background_color = get_color("background_color");
	theme_cache.line_spacing = get_constant("line_spacing");
	const float font_height = theme_cache.font.is_valid() ? theme_cache.font->get_height() : 0.0f;
	theme_cache.row_height = int(font_height + float(theme_cache.line_spacing));
	assign_if_changed(theme_cache.tab_icon, get_icon("tab"));
	assign_if_changed(theme_cache.space_icon, get_icon("space"));
	assign_if_changed(theme_cache.folded_icon, get_icon("folded"));
	assign_if_changed(theme_cache.fold_icon, get_icon("fold"));
	assign_if_changed(theme_cache.ellipsis_icon, get_icon("GuiEllipsis", "EditorIcons"));
	if (text.get_font() != theme_cache.font) {
		text.set_font(theme_cache.font);
	}
}

// ---- Context menu ----

void TextEdit::_add_menu_item(const char *p_label, int p_id, uint32_t p_accel) {
	if (PopupMenu *menu = menu_part.get()) {
		menu->add_item(String(tr(p_label)), p_id, p_accel);
	}
}

void TextEdit::rebuild_context_menu() {
	PopupMenu *menu = menu_part.get();
	if (!menu) {
		return;
	}
	auto add = [this](int p_id) {
		const MenuEntry &e = MENU_ENTRIES[p_id];
		_add_menu_item(e.label, e.id, shortcut_keys_enabled ? e.accel : 0);
	};
	menu->clear();
	if (!readonly) {
		add(MENU_CUT);
	}
	add(MENU_COPY);
	if (!readonly) {
		add(MENU_PASTE);
	}
	menu->add_separator();
	if (selecting_enabled) {
		add(MENU_SELECT_ALL);
	}
	if (!readonly) {
		add(MENU_CLEAR);
		menu->add_separator();
		add(MENU_UNDO);
		add(MENU_REDO);
	}
}

void TextEdit::set_readonly(bool p_readonly) {
	PopupMenu *menu = menu_part.get();
	if (readonly == p_readonly) {
		return;
	}
	readonly = p_readonly;
	auto add = [this](int p_id) {
		const MenuEntry &e = MENU_ENTRIES[p_id];
		_add_menu_item(e.label, e.id, e.accel);
	};
	if (!menu) {
		update();
		return;
	}
	menu->clear();
	if (!readonly) {
		add(MENU_UNDO);
		add(MENU_REDO);
		menu->add_separator();
		add(MENU_CUT);
	}
	add(MENU_COPY);
	if (!readonly) {
		add(MENU_PASTE);
	}
	menu->add_separator();
	add(MENU_SELECT_ALL);
	if (!readonly) {
		add(MENU_CLEAR);
	}
	update();
}

void TextEdit::set_shortcut_keys_enabled(bool p_enabled) {
	shortcut_keys_enabled = p_enabled;
	rebuild_context_menu();
}

void TextEdit::set_selecting_enabled(bool p_enabled) {
	selecting_enabled = p_enabled;
	if (!p_enabled) {
		selection.active = false;
		update();
	}
	rebuild_context_menu();
}

void TextEdit::menu_option(int p_option) {
	switch (p_option) {
		case MENU_CUT:
			if (!readonly) {
				cut();
			}
			break;
		case MENU_COPY:
			copy();
			break;
		case MENU_PASTE:
			if (!readonly) {
				paste();
			}
			break;
		case MENU_CLEAR:
			// Clearing is an edit like any other: one undoable step that is announced.
			if (!readonly) {
				begin_complex_operation();
				const int last = MAX(text.size() - 1, 0);
				remove_text(0, 0, last, text[last].length());
				end_complex_operation();
				selection.active = false;
				selection.mode = SELECTION_MODE_NONE;
				cursor_set_line(0);
				cursor_set_column(0);
				update();
			}
			break;
		case MENU_SELECT_ALL:
			if (selecting_enabled) {
				select_all_unchecked();
			}
			break;
		case MENU_UNDO:
			undo();
			break;
		case MENU_REDO:
			redo();
			break;
		default:
			break;
	}
}

// ---- Change signals ----

void TextEdit::_schedule_change(bool &r_pending, const char *p_method) {
	if (r_pending) {
		return;
	}
	if (is_inside_tree()) {
		if (MessageQueue *mq = MessageQueue::get_singleton()) {
			mq->push_call(get_instance_id(), p_method, nullptr, 0);
		}
	}
	r_pending = true;
}

void TextEdit::_reschedule_pending() {
	MessageQueue *mq = MessageQueue::get_singleton();
	if (!mq) {
		return;
	}
	if (cursor_changed_pending) {
		mq->push_call(get_instance_id(), "_cursor_changed_emit", nullptr, 0);
	}
	if (text_changed_pending) {
		mq->push_call(get_instance_id(), "_text_changed_emit", nullptr, 0);
	}
}

// The flag goes down before the signal goes out, so that an edit made by a handler is
// scheduled again rather than lost.
void TextEdit::_cursor_changed_emit() {
	cursor_changed_pending = false;
	emit_signal("cursor_changed");
}

void TextEdit::_text_changed_emit() {
	text_changed_pending = false;
	emit_signal("text_changed");
}

// ---- Whole text ----

void TextEdit::set_text(const String &p_text) {
	replacing_text = true;
	if (!record_undo) {
		reset_text();
		insert_at_caret(p_text);
	} else {
		cursor_set_line(0);
		cursor_set_column(0, true);
		begin_complex_operation();
		const int last = MAX(text.size() - 1, 0);
		remove_text(0, 0, last, text[last].length());
		insert_at_caret(p_text);
		end_complex_operation();
		selection.active = false;
	}
	cursor_set_line(0);
	cursor_set_column(0, true);
	update();
	replacing_text = false;
}

void TextEdit::reset_text() {
	pending_op.type = TextOperation::TYPE_NONE;
	undo_stack_pos = -1;
	undo_stack.clear();
	if (text.size()) {
		text.clear();
	}
	text.insert(0, String());
	region_state_cache.clear();
	colour_entry_cache.clear();
	selection.active = false;
	caret = Caret();
}

PopupMenu *TextEdit::get_menu() const {
	return menu_part.get();
}

HScrollBar *TextEdit::get_h_scroll_bar() const {
	return h_scroll_part.get();
}

VScrollBar *TextEdit::get_v_scroll_bar() const {
	return v_scroll_part.get();
}
