#ifndef ZARVO_LINE_EDIT_H
#define ZARVO_LINE_EDIT_H

// A one-line text field: a caret, a selection, a placeholder, a secret (password) mode,
// an optional clear button and right icon, a right-click menu of clipboard commands, and
// a history of whole-text states for undo and redo. The view scrolls sideways so that the
// caret stays visible. Text can be dragged out of the selection and dropped in.
//
// Edits that come in batches (deletions, pastes) report "text_changed" once, through one
// deferred call per batch; typing and the editing shortcuts report at once.

#include <deque>

#include "scene/gui/control.h"
#include "scene/main/node_part.h"
#include "scene/resources/font.h"

class PopupMenu;
class Texture;
class Timer;

class LineEdit : public Control {
	ZARVO_CLASS(LineEdit, Control);

public:
	enum Align : int32_t {
		ALIGN_LEFT,
		ALIGN_CENTER,
		ALIGN_RIGHT,
		ALIGN_FILL
	};

	enum MenuItems {
		MENU_CUT,
		MENU_COPY,
		MENU_PASTE,
		MENU_CLEAR,
		MENU_SELECT_ALL,
		MENU_UNDO,
		MENU_REDO,
		MENU_MAX
	};

	// The most whole-text states the history keeps; the oldest go first.
	static constexpr int MAX_HISTORY = 1024;

	struct TextState {
		int caret_position = 0;
		int scroll_offset = 0;
		int text_width = 0;
		String text;
	};

	struct Selection {
		int begin = 0;
		int end = 0;
		int anchor = 0;
		bool active = false;
		bool dragging = false;
		bool by_word = false;
		bool drag_armed = false;
		// Tick count of the last double click; 0 for none.
		uint64_t last_double_click_msec = 0;
	};

private:
	Align align = ALIGN_LEFT;
	bool editable = false;
	bool secret = false;
	bool text_changed_pending = false;
	String text;
	String placeholder_text;
	String translated_placeholder;
	String secret_character = "*";
	float placeholder_alpha = 0.6f;
	String ime_text;
	Point2 ime_selection;
	bool selecting_enabled = true;
	bool context_menu_enabled = true;
	NodePart<PopupMenu> menu_part;
	int caret_position = 0;
	int scroll_offset = 0;
	int max_length = 0;
	int text_width = 0;
	int placeholder_width = 0;
	bool clear_button_enabled = false;
	bool shortcut_keys_enabled = true;
	bool virtual_keyboard_enabled = true;
	Ref<Texture> right_icon;
	Selection selection;
	std::deque<TextState> undo_stack;
	// Index into undo_stack of the state reached by undo and redo; -1 when the newest
	// state is current.
	int undo_stack_pos = -1;
	bool clear_press_started = false;
	bool clear_pressed_inside = false;
	NodePart<Timer> caret_blink_timer_part;
	bool expand_to_text_length = false;
	bool caret_blink_enabled = false;
	// Kept here as well as in the timer, which a script may free.
	float caret_blink_speed = 0.65f;
	bool draw_caret = true;
	bool window_has_focus = true;
	// The font text_width was last summed with from the first character, while that sum
	// still holds; null when the width may differ from a fresh sum.
	Ref<Font> text_width_font;
	// The drag under way carries this field's own selection.
	bool dragging_own_selection = false;

	// The character position p_index is measured and drawn as.
	CharType _measured(int p_index) const;
	int _char_width(const Ref<Font> &p_font, CharType p_char, CharType p_next = 0) const;
	// Where the text starts for the caret and pixel walks (alignment, clear button).
	int _align_offset() const;
	bool _clear_button_shown() const;
	void _queue_text_changed();
	void _restore_state(const TextState &p_state);
	// Keeps an active selection inside the text after a change that did not move it.
	void _clamp_selection();
	void _select_word_at_caret();
	bool _handle_shortcut(const InputEventKey *p_key);
	// Returns whether the key was handled (consumed).
	bool _handle_edit_key(const InputEventKey *p_key, bool &r_handled);
	int _word_start(int p_from) const;
	int _word_end(int p_from) const;
	void _draw();
	void _draw_ime(RID p_ci, const Ref<Font> &p_font, class GlyphBatchDrawer &p_drawer, int &r_x, int p_y, int p_limit,
			int p_ascent, int p_caret_height, const Color &p_color, CharType p_secret);
	void _open_menu_at(const Point2 &p_local);

protected:
	static void register_methods();
	void _notification(int p_what);

public:
	void _toggle_draw_caret();
	void _editor_settings_changed() {}
	void _text_changed();
	void _gui_input(const Ref<InputEvent> &p_event);

	void set_align(Align p_align);
	Align get_align() const { return align; }
	void set_placeholder(const String &p_text);
	String get_placeholder() const { return placeholder_text; }
	void set_placeholder_alpha(float p_alpha);
	float get_placeholder_alpha() const { return placeholder_alpha; }
	int get_scroll_offset() const { return scroll_offset; }
	void set_expand_to_text_length(bool p_enable);
	bool get_expand_to_text_length() const { return expand_to_text_length; }
	void cursor_set_blink_enabled(bool p_enable);
	bool cursor_get_blink_enabled() const { return caret_blink_enabled; }
	void cursor_set_blink_speed(float p_speed);
	float cursor_get_blink_speed() const;
	void set_max_length(int p_max_length);
	int get_max_length() const { return max_length; }
	void set_editable(bool p_editable);
	bool is_editable() const { return editable; }
	void set_secret(bool p_secret);
	bool is_secret() const { return secret; }
	void set_secret_character(const String &p_string);
	String get_secret_character() const { return secret_character; }
	PopupMenu *get_menu() const;
	void set_context_menu_enabled(bool p_enable) { context_menu_enabled = p_enable; }
	bool is_context_menu_enabled() const { return context_menu_enabled; }
	void set_virtual_keyboard_enabled(bool p_enable) { virtual_keyboard_enabled = p_enable; }
	bool is_virtual_keyboard_enabled() const { return virtual_keyboard_enabled; }
	void set_clear_button_enabled(bool p_enable);
	bool is_clear_button_enabled() const { return clear_button_enabled; }
	void set_shortcut_keys_enabled(bool p_enable);
	bool is_shortcut_keys_enabled() const { return shortcut_keys_enabled; }
	void set_selecting_enabled(bool p_enable);
	bool is_selecting_enabled() const { return selecting_enabled; }
	void set_right_icon(const Ref<Texture> &p_icon);
	Ref<Texture> get_right_icon() const { return right_icon; }

	void clear();
	void select(int p_from = 0, int p_to = -1);
	void select_all();
	void deselect();
	void set_text(const String &p_text);
	String get_text() const { return text; }
	void set_cursor_position(int p_pos);
	int get_cursor_position() const { return caret_position; }
	void append_at_cursor(const String &p_text);
	void delete_char_at_cursor();
	void delete_text(int p_from_column, int p_to_column);
	void menu_option(int p_option);

	void recompute_text_width();
	void recompute_placeholder_width();
	void push_undo_state();
	void reset_text();
	void emit_text_changed();
	void undo_text_state();
	void redo_text_state();
	void delete_selection();
	void copy_selection();
	void cut_selection();
	void paste_clipboard();
	void anchor_selection_for_move(bool p_shift);
	void extend_selection_to_cursor();
	int caret_pixel_x() const;
	void move_cursor_to_pixel(int p_x);
	void restart_caret_blink();
	void request_virtual_keyboard();
	void build_context_menu();
	bool is_over_clear_button(const Point2 &p_point) const;

	// Read access for tests and the owners of a field (spin box, tree).
	const Selection &get_selection() const { return selection; }
	bool has_selection() const { return selection.active; }
	int get_undo_state_count() const { return int(undo_stack.size()); }
	int get_text_width() const { return text_width; }
	bool is_caret_drawn() const { return draw_caret; }
	bool is_text_changed_pending() const { return text_changed_pending; }
	Timer *get_caret_blink_timer() const;
	bool is_clear_pressed_inside() const { return clear_press_started && clear_pressed_inside; }

	Size2 get_minimum_size() const override;
	Variant get_drag_data(const Point2 &p_point) override;
	bool can_drop_data(const Point2 &p_point, const Variant &p_data) const override;
	void drop_data(const Point2 &p_point, const Variant &p_data) override;
	CursorShape get_cursor_shape(const Point2 &p_point = Point2()) const override;
	bool is_text_input() const override { return true; }

	LineEdit();
	~LineEdit() override;
};

#endif // ZARVO_LINE_EDIT_H
