/*
 * Declares a Control whose text lives in a LineStore, with the caret, selection, undo records and
 * two colouring caches kept beside it in the control. A recorded edit goes through insert_text or
 * remove_text, while the _base_ methods form the layer below that changes the lines themselves.
 * Measurements run the other way: const queries ask the store, which works out stale widths on
 * demand and keeps them. Because positions in the caret, the selection, the undo records and the
 * caches are plain line and column numbers, an edit that bypasses the control leaves them pointing
 * at the wrong text. The timers, scroll bars and menu are child nodes held through NodePart.
 */
#ifndef ZARVO_TEXT_EDIT_H
#define ZARVO_TEXT_EDIT_H

// The multi-line text editor: a scrollable list of lines with a caret, a selection, undo
// and redo merged from consecutive typing, per-line markers (breakpoints, bookmarks, safe
// lines), folding of indented blocks, keyword and region colouring, line wrapping into
// rows, search and a context menu. Changes are announced through deferred signals that
// coalesce everything done between two flushes of the message queue.

#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "core/color.h"
#include "core/hash_map.h"
#include "core/pool_arrays.h"
#include "scene/gui/control.h"
#include "scene/main/node_part.h"

// These classes are only named here, which is enough for pointers and template arguments. Code
// that calls their methods has to include their own headers.
class Font;
class HScrollBar;
class InputEventKey;
class InputEventMouseButton;
class InputEventMouseMotion;
class PopupMenu;
class StyleBox;
class Texture;
class Timer;
class VScrollBar;

// The characters that separate words: ASCII punctuation (except the underscore), tab
// and space.
bool text_edit_is_symbol(CharType p_c);
// The run of characters above 32 of one class (symbols or not) around p_column.
bool text_edit_word_bounds_at(const String &p_s, int p_column, int &r_begin, int &r_end);
// The number of leading tabs and spaces.
int text_edit_first_non_blank_column(const String &p_text);

class TextEdit : public Control {
	ZARVO_CLASS(TextEdit, Control);

public:
	struct ColorRegion {
		Color color;
		String begin_key;
		String end_key;
		bool line_only = false;
		// add_color_region has no parameter for this, so unlike line_only it cannot be chosen
		// through that call.
		bool same_keys = false;
	};

	// The value kept for a column in a line's delimiter map: which region's key starts there, and
	// whether it is the closing key rather than the opening one.
	struct ColorRegionInfo {
		int region = 0;
		bool end = false;
	};

	// The lines with their markers and the caches that are costly to compute: the pixel
	// width (-1 while stale, and then the delimiter map is stale too) and the number of
	// extra wrapped rows (-1 while not computed).
	class LineStore {
	public:
		// The unique_ptr makes a Line movable but not copyable. Code that shifts or adds lines
		// must move them or build them in place; filling a range from one prototype Line will not
		// compile.
		struct Line {
			int32_t width = -1;
			bool breakpoint = false;
			bool bookmark = false;
			bool hidden = false;
			bool safe = false;
			// 0 is a valid cached answer and differs from -1: it means the line fits on one row. A
			// line occupies wrap_amount + 1 rows, so a value of 2 stands for three rows.
			int32_t wrap_amount = -1;
			// Only lines where a key starts have a map, so that a line stays small.
			std::unique_ptr<std::map<int, ColorRegionInfo>> color_region_info;
			String data;
		};

	private:
		// Borrowed, not owned, and null until set_color_regions runs. The vector it points to must
		// outlive the store.
		const Vector<ColorRegion> *color_regions = nullptr;
		// The measurements fill the caches from const readers.
		mutable std::vector<Line> lines;
		Ref<Font> font;
		int indent_size = 4;

		// It is const and returns nothing, so what it works out goes into the mutable lines. A
		// read through a const method can therefore write underneath, and threads sharing one
		// store need their own locking even if they only read.
		void _measure(int p_line) const;
		void _forget_lines(int p_from, int p_count);

	public:
		// Swaps the pointer and nothing else. Delimiter maps already built from the old regions
		// stay until the widths are invalidated.
		void set_color_regions(const Vector<ColorRegion> *p_regions) { color_regions = p_regions; }
		void set_font(const Ref<Font> &p_font);
		const Ref<Font> &get_font() const { return font; }
		// Stores the size and nothing else. Widths that are already cached keep their old values
		// until invalidate_widths() is called, so a change of size needs both calls.
		void set_indent_size(int p_size) { indent_size = p_size; }
		int get_indent_size() const { return indent_size; }

		// The width of one tab stop and the advance of one character, the measures that
		// widths, wrapping and caret positions share.
		int tab_width() const;
		// p_pos matters for tabs, whose advance depends on where they start. With tab stops 32
		// pixels apart, a tab at 40 advances 24 to reach 64, while one at 64 advances the full 32
		// to reach 96.
		int char_advance(CharType p_c, CharType p_next, int p_pos) const;
		int space_width() const;

		int size() const { return int(lines.size()); }
		// There is no range check. The reference points into the vector, so inserting or removing
		// lines can leave it dangling; copy the String first if it is needed across an edit.
		const String &operator[](int p_line) const { return lines[p_line].data; }
		void set(int p_line, const String &p_text);
		void insert(int p_at, const String &p_text);
		// Inserts p_count lines, taking their texts from p_texts (left empty).
		void insert_lines(int p_at, String *p_texts, int p_count);
		// The width of p_text as a line of this store.
		int measure_width(const String &p_text) const;
		void remove(int p_line);
		void remove_range(int p_from, int p_count);
		void clear();
		// p_count is the total number of lines to make room for, not the number to be added. It
		// must not be negative, because the cast would turn -1 into the largest size_t.
		void reserve(int p_count) { lines.reserve(size_t(p_count)); }

		int get_line_width(int p_line) const;
		int get_line_wrap_amount(int p_line) const;
		// The store caches this number but has no wrap width of its own, so the control has to
		// supply it. The method is const so that the control's const queries, such as
		// times_line_wraps, can fill the cache.
		void set_line_wrap_amount(int p_line, int p_amount) const;
		// A line where no key starts has a null map pointer, yet callers still receive a reference
		// they can iterate. Do not hold it across an edit, since the map belongs to the line and
		// can go away with it.
		const std::map<int, ColorRegionInfo> &get_color_region_info(int p_line) const;
		// A stale width also marks the delimiter map as stale, so this makes the colour region
		// keys of the lines be looked for again, not just their pixel widths.
		void invalidate_widths();

		bool is_breakpoint(int p_line) const { return lines[p_line].breakpoint; }
		void set_breakpoint(int p_line, bool p_on) { lines[p_line].breakpoint = p_on; }
		bool is_bookmark(int p_line) const { return lines[p_line].bookmark; }
		void set_bookmark(int p_line, bool p_on) { lines[p_line].bookmark = p_on; }
		bool is_hidden(int p_line) const { return lines[p_line].hidden; }
		void set_hidden(int p_line, bool p_on) { lines[p_line].hidden = p_on; }
		bool is_safe(int p_line) const { return lines[p_line].safe; }
		void set_safe(int p_line, bool p_on) { lines[p_line].safe = p_on; }

		// The column of p_row at pixel offset p_x from the row's start, and the reverse.
		int column_at_x(int p_x, const String &p_row) const;
		// Both columns count from the start of p_row, not of the line. For a wrapped row that
		// begins at column 40 of its line, column 5 here is column 45 there.
		int column_x_offset(int p_column, const String &p_row) const;
	};

	// One undo record. The from and to positions enclose the text as it stands when present, for
	// insertions and removals alike, so one record holds enough to replay the change in either
	// direction. The two chain flags tie neighbouring records together, so that a complex
	// operation is undone or redone as a whole.
	struct TextOperation {
		enum Type {
			TYPE_NONE,
			TYPE_INSERT,
			TYPE_REMOVE,
		};
		int type = TYPE_NONE;
		int from_line = 0;
		int from_column = 0;
		int to_line = 0;
		int to_column = 0;
		String text;
		bool chain_forward = false;
		bool chain_backward = false;
	};

	// Each value is a separate bit, so flags are combined with |. A backwards search that matches
	// case passes 1 | 4 = 5.
	enum SearchFlags {
		SEARCH_MATCH_CASE = 1,
		SEARCH_WHOLE_WORDS = 2,
		SEARCH_BACKWARDS = 4,
	};
	enum SearchResult {
		SEARCH_RESULT_COLUMN,
		SEARCH_RESULT_LINE,
	};
	// The values run from 0 and serve as the ids given to _add_menu_item and menu_option. MENU_MAX
	// equals the number of real entries, 7, so a new one belongs before it; putting it in the
	// middle renumbers those that follow.
	enum MenuItems {
		MENU_CUT,
		MENU_COPY,
		MENU_PASTE,
		MENU_CLEAR,
		MENU_SELECT_ALL,
		MENU_UNDO,
		MENU_REDO,
		MENU_MAX,
	};
	// The pointer, word and line modes each have an update method of their own:
	// update_pointer_selection, update_word_selection and update_line_selection.
	enum SelectionMode {
		SELECTION_MODE_NONE,
		SELECTION_MODE_SHIFT,
		SELECTION_MODE_POINTER,
		SELECTION_MODE_WORD,
		SELECTION_MODE_LINE,
	};

	// Holds the scroll origin as well as the caret, so the two can be changed independently: line
	// and column say where typing goes, while x_offset, first_line and first_wrap say which part
	// of the text is shown.
	struct Caret {
		int preferred_x = 0;
		int line = 0;
		int column = 0;
		int x_offset = 0;
		int first_line = 0;
		int first_wrap = 0;
	};

	struct Selection {
		int mode = SELECTION_MODE_NONE;
		int anchor_line = 0;
		int anchor_column = 0;
		int word_start = 0;
		int word_stop = 0;
		int word_pivot = 0;
		bool selecting = false;
		bool active = false;
		int from_line = 0;
		int from_column = 0;
		int to_line = 0;
		int to_column = 0;
		bool anchor_at_start = false;
	};

	struct ThemeCache {
		Ref<Texture> tab_icon;
		Ref<Texture> space_icon;
		Ref<Texture> fold_icon;
		Ref<Texture> folded_icon;
		Ref<Texture> ellipsis_icon;
		Ref<StyleBox> normal_style;
		Ref<StyleBox> focus_style;
		Ref<StyleBox> read_only_style;
		Ref<Font> font;
		Color caret_color;
		Color caret_background_color;
		Color line_number_color;
		Color safe_line_number_color;
		Color font_color;
		Color font_color_selected;
		Color font_color_readonly;
		Color number_color;
		Color function_color;
		Color member_variable_color;
		Color selection_color;
		Color breakpoint_color;
		Color code_folding_color;
		Color current_line_color;
		Color word_highlighted_color;
		Color symbol_color;
		Color background_color;
		int row_height = 0;
		int line_spacing = 0;
		int line_number_px = 0;
		int breakpoint_gutter_px = 0;
		int fold_gutter_px = 0;
		int minimap_px = 0;
	};

	using ColourMap = std::map<int, Color>;

private:
	Caret caret;
	Selection selection;
	ThemeCache theme_cache;

	std::map<int, int> region_state_cache;
	// Maps a line to its colours by column. A line's entry rests on the region state at its start
	// as well as on its own text, so it can go stale through an edit further up.
	std::map<int, ColourMap> colour_entry_cache;

	// Text still being composed in the input method. It is held apart from the lines, so the line
	// store's queries do not include it.
	String ime_composition;
	Vector2 ime_composition_selection;

	// Gathers consecutive edits until they are pushed as one record. TYPE_NONE means nothing is
	// waiting. Code that reads the stack must push this first, or the newest edit is missed.
	TextOperation pending_op;
	// Oldest first; undo_stack_pos is the index of the record the next redo re-applies,
	// -1 while nothing is undone.
	std::deque<TextOperation> undo_stack;
	// With five separate records, two undos leave this at 3: the next redo applies record 3,
	// another applies record 4, and then it returns to -1. A new edit makes the records from this
	// index on useless, since they describe text that no longer exists. Dropping a record from the
	// front of the deque shifts the indices down by one, so the position has to be kept in step.
	int undo_stack_pos = -1;
	int undo_stack_max_size = 1024;

	HashMap<String, Color> keywords;
	// Declared before text, so it is built first and destroyed last. A line store that points at
	// this vector therefore never outlives it.
	Vector<ColorRegion> color_regions;

	bool replacing_text = false;
	LineStore text;

	bool readonly = false;
	bool syntax_coloring = false;
	// The line store keeps a copy of its own, which also starts at 4. It cannot see this one, so a
	// new size has to be handed on through set_indent_size for indenting and measuring to agree.
	int indent_size = 4;
	// A child node can be freed from outside, by a script for example, so code that reaches
	// through this part has to cope with the node being gone.
	NodePart<Timer> blink_timer_part;
	bool caret_blink = false;
	// Kept here as well as in the timer, which a script may free.
	float caret_blink_speed = 0.65f;
	bool caret_shown = true;
	bool window_focused = true;
	bool caret_block_mode = false;
	bool right_click_moves_caret = true;
	bool wrap_enabled = false;
	int wrap_width = 0;
	int wrap_right_margin = 10;
	bool never_drawn = true;
	bool setting_caret_line = false;
	bool draw_tabs = false;
	bool draw_spaces = false;
	bool override_selected_font_color = false;
	// True while a deferred emission is queued. Further changes then need not queue another, so
	// ten caret moves between two flushes give one signal. The emitting method has to clear the
	// flag, or later changes would go unannounced.
	bool cursor_changed_pending = false;
	bool text_changed_pending = false;
	bool record_undo = true;
	bool show_line_numbers = false;
	bool breakpoint_gutter = false;
	// Separate from the field of the same name in theme_cache; writing one does not change the
	// other.
	int breakpoint_gutter_px = 0;
	bool fold_gutter = false;
	int fold_gutter_px = 0;
	bool hiding_enabled = false;
	bool minimap_draw = false;
	int minimap_width = 80;
	Vector2 minimap_glyph_size = Vector2(1, 2);
	int minimap_row_gap = 1;
	bool highlight_all_occurrences = false;
	bool highlight_current_line = false;
	String whole_line_clip;
	bool overwrite_mode = false;
	bool smooth_scroll_enabled = false;
	bool smooth_scroll_running = false;
	bool drag_selecting = false;
	bool minimap_dragging = false;
	bool minimap_drag_possible = false;
	bool minimap_pressed = false;
	double minimap_ratio = 0;
	double minimap_press_y = 0;
	float smooth_scroll_target = 0;
	float v_scroll_speed = 80;
	uint64_t last_double_click_msec = 0;
	NodePart<Timer> idle_detect_timer_part;
	NodePart<Timer> click_select_timer_part;
	NodePart<HScrollBar> h_scroll_part;
	NodePart<VScrollBar> v_scroll_part;
	bool scrollbars_updating = false;
	bool start_new_undo_step = false;
	bool selecting_enabled = true;
	bool context_menu_enabled = true;
	bool shortcut_keys_enabled = true;
	bool virtual_keyboard_enabled = true;
	NodePart<PopupMenu> menu_part;

	// Signals and the theme.
	void _schedule_change(bool &r_pending, const char *p_method);
	void _reschedule_pending();
	void _add_menu_item(const char *p_label, int p_id, uint32_t p_accel);

	// Editing and undo.
	void _clear_redo();
	void _push_if_pending();
	void _trim_undo_stack();
	// Replays one record. Forwards, an insertion inserts and a removal removes; with p_reverse the
	// two swap, so undoing an insertion removes the range and undoing a removal puts the stored
	// text back at its start.
	void _do_text_op(const TextOperation &p_op, bool p_reverse);
	void _announce_breakpoint(int p_line);

	// Colouring.
	int _region_at_line_start(int p_line);

	// Rows and scrolling.
	int _row_height() const;
	// Keeps the part of a row that does not fit whole: an area 310 pixels high with rows of 20
	// holds 15.5 rows. visible_row_count() gives a whole number instead.
	double _rows_fraction(int p_area_height) const;
	// The normal style box's minimum height and width, each the sum of its two margins.
	float _style_height() const;
	float _style_width() const;
	int _visible_width() const;
	// Takes a style width the caller already has, which saves asking the style box for it again.
	int _visible_width(float p_style_width) const;
	int _text_area_height(float p_style_height) const;
	void _scroll_moved_body();
	void _adjust_x_offset(int p_x, int p_visible_width);
	int _continuation_indent(int p_line) const;

	// Notifications and drawing.
	struct DrawPass;
	// Passed by reference from one wrapped row to the next, so the colour and the column reached
	// at the end of a row carry over to the following one. It must be set up afresh for each line,
	// or colours from the previous line would leak in.
	struct RowState {
		ColourMap cmap;
		Color current;
		Color colour;
		int line = 0;
		int k = 0;
		int last_row = 0;
		int wrap_column = 0;
		int indent = 0;
		int row_top = 0;
		int shift_x = 0;
	};
	void _smooth_scroll_step();
	void _focus_entered();
	void _focus_exited();
	int _draw_row_height() const;
	void _draw();
	void _draw_minimap(DrawPass &d);
	void _draw_rows(DrawPass &d);
	bool _draw_row(DrawPass &d, RowState &rs, const String &p_row);
	void _draw_caret(DrawPass &d, RowState &rs, float p_x, int p_top, int p_width, int p_offset_x);
	void _draw_composition(DrawPass &d, RowState &rs, int p_top, int p_offset_x);

	// Input.
	struct KeyPress {
		uint32_t code = 0;
		uint32_t unicode = 0;
		bool shift = false;
		bool ctrl = false;
		bool alt = false;
		bool meta = false;
	};
	enum KeyResult {
		KEY_HANDLED,
		KEY_NOT_HANDLED,
		KEY_UNCONSUMED,
	};
	// The text starts to the right of the gutters, so a pixel position from the mouse has to allow
	// for this width before it can be turned into a column.
	int _gutters_width() const;
	void _mouse_row_column(int &r_row, int &r_column) const;
	void _restart_click_select_timer();
	void _popup_menu_at(const Point2 &p_local);
	bool _mouse_button_input(const InputEventMouseButton *p_mb);
	bool _left_press(const InputEventMouseButton *p_mb);
	void _right_press(const InputEventMouseButton *p_mb);
	void _minimap_click();
	void _mouse_motion_input(const InputEventMouseMotion *p_mm);
	void _key_input(const InputEventKey *p_key);
	KeyResult _key_table(const KeyPress &k);
	void _delete_selection();
	void _new_line_with_indent(bool p_ctrl, bool p_shift);
	void _simple_unindent();
	void _delete_word_before();
	void _delete_word_after();
	void _smart_home(bool p_ctrl, bool p_shift);
	void _row_end(bool p_ctrl, bool p_shift);
	void _caret_sideways(bool p_right, bool p_ctrl, bool p_shift);
	void _caret_up(bool p_shift);
	void _caret_down(bool p_shift);
	void _scroll_one_row(bool p_down);
	void _menu_at_caret();

protected:
	static void register_methods();
	void _notification(int p_what);

public:
	// The node (and what only stands in for the input and drawing layers).
	void _gui_input(const Ref<InputEvent> &p_event);
	void _click_selection_held();
	void _toggle_draw_caret();
	void _v_scroll_input();

	// The mouse and the keys.
	void get_mouse_row_column(int p_x, int p_y, int &r_row, int &r_column) const;
	void update_pointer_selection();
	void update_word_selection();
	void update_line_selection();
	CursorShape get_cursor_shape(const Point2 &p_point = Point2()) const override;
	void reset_caret_blink();
	// Call this before moving the caret and finish_shift_selection() after. The first needs the
	// old position as the anchor, the second the new one as the moving end.
	void begin_shift_selection();
	void finish_shift_selection();
	String word_at_position(const Vector2 &p_pos) const;
	// Whether a single click at p_now follows a double click closely enough to select the
	// line.
	static bool is_triple_click(uint64_t p_last_double_click_msec, uint32_t p_now);
	void indent_lines();
	void unindent_lines();
	uint64_t get_last_double_click_msec() const { return last_double_click_msec; }
	bool is_drag_selecting() const { return drag_selecting; }

	int cursor_get_column() const { return caret.column; }
	int cursor_get_line() const { return caret.line; }
	void cursor_set_blink_enabled(bool p_enabled);
	bool cursor_get_blink_enabled() const { return caret_blink; }
	void cursor_set_blink_speed(float p_speed);
	float cursor_get_blink_speed() const;
	void cursor_set_block_mode(bool p_enable);
	bool cursor_is_block_mode() const { return caret_block_mode; }
	void set_right_click_moves_caret(bool p_enable) { right_click_moves_caret = p_enable; }
	bool is_right_click_moving_caret() const { return right_click_moves_caret; }
	bool is_readonly() const { return readonly; }
	// Sets the flag and nothing else; wrap_width and the cached wrap amounts are not touched here.
	void set_wrap_enabled(bool p_enable) { wrap_enabled = p_enable; }
	bool is_wrap_enabled() const { return wrap_enabled; }
	void set_context_menu_enabled(bool p_enable) { context_menu_enabled = p_enable; }
	bool is_context_menu_enabled() const { return context_menu_enabled; }
	bool is_shortcut_keys_enabled() const { return shortcut_keys_enabled; }
	void set_virtual_keyboard_enabled(bool p_enable) { virtual_keyboard_enabled = p_enable; }
	bool is_virtual_keyboard_enabled() const { return virtual_keyboard_enabled; }
	bool is_selecting_enabled() const { return selecting_enabled; }
	void deselect();
	bool is_selection_active() const { return selection.active; }
	void set_show_line_numbers(bool p_enable);
	bool is_show_line_numbers_enabled() const { return show_line_numbers; }
	void set_draw_tabs(bool p_enable);
	bool is_drawing_tabs() const { return draw_tabs; }
	void set_draw_spaces(bool p_enable) { draw_spaces = p_enable; }
	bool is_drawing_spaces() const { return draw_spaces; }
	void set_breakpoint_gutter_enabled(bool p_enable);
	bool is_breakpoint_gutter_enabled() const { return breakpoint_gutter; }
	void set_draw_fold_gutter(bool p_enable);
	bool is_drawing_fold_gutter() const { return fold_gutter; }
	bool is_hiding_enabled() const { return hiding_enabled; }
	void set_highlight_all_occurrences(bool p_enable);
	bool is_highlight_all_occurrences_enabled() const { return highlight_all_occurrences; }
	void set_override_selected_font_color(bool p_enable) { override_selected_font_color = p_enable; }
	bool is_overriding_selected_font_color() const { return override_selected_font_color; }
	void set_syntax_coloring(bool p_enable);
	bool is_syntax_coloring_enabled() const { return syntax_coloring; }
	void set_highlight_current_line(bool p_enable);
	bool is_highlight_current_line_enabled() const { return highlight_current_line; }
	void set_smooth_scroll_enable(bool p_enable);
	bool is_smooth_scroll_enabled() const { return smooth_scroll_enabled; }
	void set_v_scroll_speed(float p_speed) { v_scroll_speed = p_speed; }
	float get_v_scroll_speed() const { return v_scroll_speed; }
	double get_v_scroll() const;
	void set_h_scroll(int p_value);
	int get_h_scroll() const;
	PopupMenu *get_menu() const;
	void draw_minimap(bool p_draw);
	bool is_drawing_minimap() const { return minimap_draw; }
	void set_minimap_width(int p_width);
	int get_minimap_width() const { return minimap_width; }

	// The line store's queries.
	int get_line_count() const { return text.size(); }
	String get_text() const;
	String get_line(int p_line) const;
	String _base_get_text(int p_from_line, int p_from_column, int p_to_line, int p_to_column) const;
	const LineStore &get_line_store() const { return text; }

	// Editing and undo.
	void _base_insert_text(int p_line, int p_char, const String &p_text, int &r_end_line, int &r_end_column);
	// Sits below undo recording. Undo and redo need such a path, because replaying through
	// remove_text would record the replay as a fresh edit.
	void _base_remove_text(int p_from_line, int p_from_column, int p_to_line, int p_to_column);
	void insert_text(int p_line, int p_column, const String &p_text, int *r_end_line = nullptr, int *r_end_column = nullptr);
	void remove_text(int p_from_line, int p_from_column, int p_to_line, int p_to_column);
	void _push_current_op_bound();
	void _push_current_op();
	// Must be paired with end_complex_operation(). The edits made between the two are undone and
	// redone in one step.
	void begin_complex_operation();
	void end_complex_operation();
	void undo();
	void redo();
	void clear_undo_history();
	void insert_text_at_cursor(const String &p_text);
	void insert_at_caret(const String &p_text);
	void set_line(int p_line, const String &p_new_text);
	void paste();
	void erase_before_caret();
	// Records hold positions that fit the text only as they left it. Edits made with recording off
	// shift those positions, so they need to be reverted, or the history cleared, before undo is
	// used again.
	void set_record_undo(bool p_record) { record_undo = p_record; }
	int get_undo_stack_size() const { return int(undo_stack.size()); }
	const TextOperation &get_pending_op() const { return pending_op; }
	// Stores the limit without dropping anything. A stack that is already longer stays so until it
	// is next trimmed.
	void set_undo_stack_max_size(int p_size) { undo_stack_max_size = p_size; }

	// Folding and markers.
	bool is_line_set_as_safe(int p_line) const;
	void set_line_as_safe(int p_line, bool p_safe);
	bool is_line_set_as_bookmark(int p_line) const;
	void set_line_as_bookmark(int p_line, bool p_bookmark);
	void set_line_as_breakpoint(int p_line, bool p_breakpoint);
	bool is_line_set_as_breakpoint(int p_line) const;
	void set_hiding_enabled(bool p_enable);
	void set_line_as_hidden(int p_line, bool p_hidden);
	bool is_line_hidden(int p_line) const;
	void fold_all_lines();
	void unhide_all_lines();
	void fold_line(int p_line);
	void unfold_line(int p_line);
	void toggle_fold_line(int p_line);
	bool can_fold(int p_line) const;
	bool is_folded(int p_line) const;
	Array get_breakpoints() const;
	void remove_breakpoints();
	int get_indent_level(int p_line) const;
	bool is_line_comment(int p_line) const;

	// Colouring.
	void add_keyword_color(const String &p_keyword, const Color &p_color);
	bool has_keyword_color(const String &p_keyword) const;
	Color get_keyword_color(const String &p_keyword) const;
	void add_color_region(const String &p_begin_key, const String &p_end_key, const Color &p_color, bool p_line_only = false);
	void clear_colors();
	// Returns a copy, so the result survives a later invalidation. It is not const because it may
	// fill the colouring caches.
	ColourMap get_line_colour_map(int p_line);
	// Must follow an edit at p_line. Later lines are included because opening or closing a region
	// there can recolour the text below it.
	void invalidate_colouring_from(int p_line);
	const std::map<int, int> &get_region_state_cache() const { return region_state_cache; }
	bool has_cached_colour_map(int p_line) const { return colour_entry_cache.count(p_line) != 0; }

	// Wrapping.
	bool line_wraps(int p_line) const;
	// Counts the extra rows, not the total. A line split into rows of 40, 40 and 10 characters
	// gives 2.
	int times_line_wraps(int p_line) const;
	std::vector<String> get_wrap_rows_text(int p_line) const;
	// Row indices start at 0. For a line split into rows of 40, 40 and 10 characters, column 45
	// lies in row 1.
	int get_line_wrap_index_at_col(int p_line, int p_column) const;
	void _update_wrap_at();
	int get_wrap_width() const { return wrap_width; }

	// Caret, selection and scrolling.
	void _scroll_moved(double p_value);
	void center_viewport_to_cursor();
	// p_wrap_index selects a row within the line and matters only if the line wraps. Pass false
	// for p_can_be_hidden when the caret must not end up inside a fold.
	void cursor_set_line(int p_line, bool p_adjust_viewport = true, bool p_can_be_hidden = true, int p_wrap_index = 0);
	void cursor_set_column(int p_column, bool p_adjust_viewport = true);
	void keep_cursor_visible();
	void select(int p_from_line, int p_from_column, int p_to_line, int p_to_column);
	int get_selection_from_line() const;
	int get_selection_from_column() const;
	int get_selection_to_line() const;
	int get_selection_to_column() const;
	String get_selection_text() const;
	String get_word_under_cursor() const;
	void set_v_scroll(double p_value);
	int get_column_x_offset_for_line(int p_column, int p_line) const;
	int get_char_pos_for_line(int p_x, int p_line, int p_wrap_index = 0) const;
	int num_lines_from(int p_line_from, int p_direction) const;
	int num_lines_from_rows(int p_line_from, int p_wrap_index_from, int p_rows, int &r_wrap_index) const;
	int text_area_height() const;
	int visible_row_count() const;
	double visible_rows_fraction() const;
	// Scroll positions count rows on display, not lines. Hidden lines add nothing and wrapped ones
	// add their extra rows, so a position equals a line number only while nothing above is folded
	// or wrapped.
	double scroll_position_for_line(int p_line, int p_wrap_index = 0) const;
	int first_visible_line() const;
	int last_fully_visible_line(int *r_wrap_index = nullptr) const;
	int last_unhidden_line() const;
	void _update_scrollbars();
	void scroll_up_by(float p_rows);
	void scroll_down_by(float p_rows);
	// A live reference, not a snapshot. Copy the fields first to compare the caret before and
	// after a move; the same holds for get_selection().
	const Caret &get_caret() const { return caret; }
	const Selection &get_selection() const { return selection; }
	bool is_smooth_scroll_running() const { return smooth_scroll_running; }
	float get_smooth_scroll_target() const { return smooth_scroll_target; }
	HScrollBar *get_h_scroll_bar() const;
	VScrollBar *get_v_scroll_bar() const;

	// Search.
	PoolIntArray search(const String &p_key, uint32_t p_search_flags, int p_from_line, int p_from_column) const;
	static int find_word_in_line(const String &p_key, const String &p_line, uint32_t p_flags, int p_from_column);

	// Clipboard.
	void cut();
	void copy();
	void select_all();
	void select_all_unchecked();

	// Theme cache, menu and signals.
	void refresh_theme_cache();
	const ThemeCache &get_theme_cache() const { return theme_cache; }
	void rebuild_context_menu();
	void set_readonly(bool p_readonly);
	void set_shortcut_keys_enabled(bool p_enabled);
	void set_selecting_enabled(bool p_enabled);
	void menu_option(int p_option);
	void _cursor_changed_emit();
	void _text_changed_emit();
	void set_text(const String &p_text);
	void reset_text();
	bool is_text_changed_pending() const { return text_changed_pending; }
	bool is_cursor_changed_pending() const { return cursor_changed_pending; }

	// Where the minimap's viewport band starts; 0 when the divisor is 0.
	static int minimap_band_y(double p_scroll_position, int p_free_height, double p_divisor);
	bool is_overwrite_mode() const { return overwrite_mode; }
	bool is_caret_shown() const { return caret_shown; }
	const String &get_ime_composition() const { return ime_composition; }

	// The two settings of the editor, defined with their hints (done at registration).
	static void define_settings();

	Size2 get_minimum_size() const override;
	String get_tooltip(const Point2 &p_point = Point2()) const override;
	bool is_text_input() const override { return true; }

	TextEdit();
	// Defined out of line, so that the Ref and NodePart members are destroyed in code that can see
	// the full classes this header only names.
	~TextEdit() override;
};

#endif // ZARVO_TEXT_EDIT_H
