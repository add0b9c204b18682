#ifndef ZARVO_TREE_H
#define ZARVO_TREE_H

// A control that shows a hierarchy of rows (TreeItem) in one or more columns. Every item
// holds one cell per column: text, a check box, a number or an option list, an icon, or a
// cell drawn by a script, each with optional small buttons at its right end. Items fold,
// cells are selected one at a time, a row at a time or in any number, the typed
// characters search the texts, and editable cells are edited in place with the tree's own
// line edit, value slider and option menu.
//
// The items are plain objects owned by the tree: the tree holds the root, every item its
// first child and its next sibling, and freeing an item frees its subtree and clears the
// tree's references to it.

#include "core/math/rect2.h"
#include "core/object.h"
#include "core/vector.h"
#include "scene/gui/control.h"
#include "scene/main/node_part.h"
#include "scene/resources/font.h"
#include "scene/resources/style_box.h"
#include "scene/resources/texture.h"

class HScrollBar;
class HSlider;
class LineEdit;
class PopupMenu;
class Timer;
class Tree;
class VScrollBar;
class InputEventWithModifiers;

class TreeItem : public Object {
	ZARVO_CLASS(TreeItem, Object);

public:
	enum TreeCellMode : int32_t {
		CELL_MODE_STRING,
		CELL_MODE_CHECK,
		CELL_MODE_RANGE,
		CELL_MODE_ICON,
		CELL_MODE_CUSTOM,
	};

	enum TextAlign : int32_t {
		ALIGN_LEFT,
		ALIGN_CENTER,
		ALIGN_RIGHT,
	};

	struct CellButton {
		int id = 0;
		bool disabled = false;
		Ref<Texture> texture;
		Color color = Color(1, 1, 1, 1);
		String tooltip;
	};

	struct Cell {
		TreeCellMode mode = CELL_MODE_STRING;
		TextAlign text_align = ALIGN_LEFT;
		bool checked = false;
		bool editable = false;
		bool selected = false;
		bool selectable = true;
		bool custom_color = false;
		bool custom_bg_color = false;
		bool bg_outline = false;
		bool custom_button = false;
		bool expand_right = false;
		bool expr = false;
		String text;
		Ref<Texture> icon;
		Rect2i icon_region;
		String suffix;
		double min = 0;
		double max = 100;
		double step = 1;
		double val = 0;
		int icon_max_w = 0;
		Color color = Color(0, 0, 0, 1);
		Color bg_color = Color(0, 0, 0, 1);
		Color icon_color = Color(1, 1, 1, 1);
		Variant meta;
		String tooltip;
		ObjectID custom_draw_obj = 0;
		StringName custom_draw_callback;
		Vector<CellButton> buttons;

		// The size the icon is drawn at before any width limit.
		Size2 get_icon_size() const;
		// The icon into a rectangle, from its region when one is set.
		void draw_icon(const RID &p_where, const Point2 &p_pos, const Size2 &p_size, const Color &p_color) const;
	};

	// The number of decimals a range value with this step is shown and edited with.
	static int step_display_decimals(double p_step);
	// The value of option i of an option text piece: the integer after its first ":" when
	// that part is not empty, else i.
	static int option_value(const String &p_piece, int p_index);

private:
	friend class Tree;

	Vector<Cell> cells;
	bool collapsed = false;
	bool disable_folding = false;
	int custom_min_height = 0;
	TreeItem *parent = nullptr;
	TreeItem *next = nullptr;
	TreeItem *children = nullptr;
	Tree *tree = nullptr;

	void _changed_notify(int p_cell);
	void _changed_notify();
	// Unlinks a direct child; false when it is not one.
	bool _unlink_child(TreeItem *p_item);
	// Links p_item (without a parent) among the children before the one at p_index, at
	// the end when p_index is negative or past the last.
	void _link_child(TreeItem *p_item, int p_index);
	void _call_recursive(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error);

protected:
	static void register_methods();

public:
	// Cells.
	void set_cell_mode(int p_column, TreeCellMode p_mode);
	TreeCellMode get_cell_mode(int p_column) const;
	void set_checked(int p_column, bool p_checked);
	bool is_checked(int p_column) const;
	void set_text(int p_column, const String &p_text);
	String get_text(int p_column) const;
	void set_suffix(int p_column, const String &p_suffix);
	String get_suffix(int p_column) const;
	void set_icon(int p_column, const Ref<Texture> &p_icon);
	Ref<Texture> get_icon(int p_column) const;
	void set_icon_region(int p_column, const Rect2 &p_region);
	Rect2 get_icon_region(int p_column) const;
	void set_icon_max_width(int p_column, int p_max);
	int get_icon_max_width(int p_column) const;
	void set_icon_modulate(int p_column, const Color &p_modulate);
	Color get_icon_modulate(int p_column) const;
	void set_range(int p_column, double p_value);
	double get_range(int p_column) const;
	void set_range_config(int p_column, double p_min, double p_max, double p_step, bool p_exp = false);
	Dictionary get_range_config(int p_column);
	void set_metadata(int p_column, const Variant &p_meta);
	Variant get_metadata(int p_column) const;
	void set_custom_draw(int p_column, Object *p_object, const StringName &p_callback);
	void set_selectable(int p_column, bool p_selectable);
	bool is_selectable(int p_column) const;
	bool is_selected(int p_column);
	void select(int p_column);
	void deselect(int p_column);
	void set_editable(int p_column, bool p_editable);
	bool is_editable(int p_column);
	void set_custom_color(int p_column, const Color &p_color);
	void clear_custom_color(int p_column);
	Color get_custom_color(int p_column) const;
	void set_custom_bg_color(int p_column, const Color &p_color, bool p_bg_outline = false);
	void clear_custom_bg_color(int p_column);
	Color get_custom_bg_color(int p_column) const;
	void set_custom_as_button(int p_column, bool p_button);
	bool is_custom_set_as_button(int p_column) const;
	void add_button(int p_column, const Ref<Texture> &p_button, int p_id = -1, bool p_disabled = false,
			const String &p_tooltip = String());
	int get_button_count(int p_column) const;
	String get_button_tooltip(int p_column, int p_idx) const;
	Ref<Texture> get_button(int p_column, int p_idx) const;
	int get_button_id(int p_column, int p_idx) const;
	void set_button(int p_column, int p_idx, const Ref<Texture> &p_button);
	void erase_button(int p_column, int p_idx);
	void set_button_disabled(int p_column, int p_idx, bool p_disabled);
	bool is_button_disabled(int p_column, int p_idx) const;
	void set_expand_right(int p_column, bool p_enable);
	bool get_expand_right(int p_column) const;
	void set_tooltip(int p_column, const String &p_tooltip);
	String get_tooltip(int p_column) const;
	void set_text_align(int p_column, TextAlign p_align);
	TextAlign get_text_align(int p_column) const;
	int get_cell_count() const { return cells.size(); }
	const Cell &get_cell(int p_column) const { return cells[p_column]; }

	// Hierarchy.
	TreeItem *get_parent() { return parent; }
	TreeItem *get_children() { return children; }
	TreeItem *get_next() { return next; }
	TreeItem *get_prev();
	TreeItem *get_next_visible(bool p_wrap = false);
	TreeItem *get_prev_visible(bool p_wrap = false);
	Tree *get_tree() const { return tree; }
	void move_to_top();
	void move_to_bottom();
	void remove_child(Object *p_item);
	void set_collapsed(bool p_collapsed);
	bool is_collapsed() const { return collapsed; }
	void set_disable_folding(bool p_disable);
	bool is_folding_disabled() const { return disable_folding; }
	void set_custom_minimum_height(int p_height);
	int get_custom_minimum_height() const { return custom_min_height; }
	Variant call_recursive(const Variant **p_args, int p_argcount, Variant::CallError &r_error);

	TreeItem() {}
	explicit TreeItem(Tree *p_tree);
	~TreeItem() override;
};

class Tree : public Control {
	ZARVO_CLASS(Tree, Control);

public:
	enum SelectMode : int32_t {
		SELECT_SINGLE,
		SELECT_ROW,
		SELECT_MULTI,
	};

	enum DropModeFlags : int32_t {
		DROP_MODE_DISABLED = 0,
		DROP_MODE_ON_ITEM = 1,
		DROP_MODE_INBETWEEN = 2,
	};

	// A whole-pixel position.
	struct PointI {
		int x = 0;
		int y = 0;
		PointI() {}
		PointI(int p_x, int p_y) :
				x(p_x), y(p_y) {}
		PointI operator+(const PointI &p_o) const { return PointI(x + p_o.x, y + p_o.y); }
		PointI &operator+=(const PointI &p_o) {
			x += p_o.x;
			y += p_o.y;
			return *this;
		}
		bool operator==(const PointI &p_o) const { return x == p_o.x && y == p_o.y; }
		operator Point2() const { return Point2(float(x), float(y)); }
	};

	struct ColumnInfo {
		int min_width = 1;
		bool expand = true;
		String title;
	};

	enum ClickType {
		CLICK_NONE,
		CLICK_TITLE,
		CLICK_BUTTON,
	};

	// The theme items the tree draws and measures with, and the click and hover state.
	struct Cache {
		Ref<Font> font;
		Ref<Font> tb_font;
		Ref<StyleBox> bg;
		Ref<StyleBox> selected;
		Ref<StyleBox> selected_focus;
		Ref<StyleBox> cursor;
		Ref<StyleBox> cursor_unfocus;
		Ref<StyleBox> button_pressed;
		Ref<StyleBox> title_button;
		Ref<StyleBox> title_button_hover;
		Ref<StyleBox> title_button_pressed;
		Ref<StyleBox> custom_button;
		Ref<StyleBox> custom_button_hover;
		Ref<StyleBox> custom_button_pressed;
		Color title_button_color = Color(0, 0, 0, 1);
		Ref<Texture> checked;
		Ref<Texture> unchecked;
		Ref<Texture> arrow_collapsed;
		Ref<Texture> arrow;
		Ref<Texture> select_arrow;
		Ref<Texture> updown;
		Color font_color = Color(0, 0, 0, 1);
		Color font_color_selected = Color(0, 0, 0, 1);
		Color guide_color = Color(0, 0, 0, 1);
		Color drop_position_color = Color(0, 0, 0, 1);
		Color relationship_line_color = Color(0, 0, 0, 1);
		Color custom_button_font_highlight = Color(0, 0, 0, 1);
		int hseparation = 0;
		int vseparation = 0;
		int item_margin = 0;
		int button_margin = 0;
		Point2 offset;
		int draw_guides = 0;
		int draw_relationship_lines = 0;
		int scroll_border = 0;
		int scroll_speed = 0;

		ClickType click_type = CLICK_NONE;
		ClickType hover_type = CLICK_NONE;
		int click_index = -1;
		int click_id = -1;
		TreeItem *click_item = nullptr;
		int click_column = 0;
		int hover_index = -1;
		Point2 click_pos;
		TreeItem *hover_item = nullptr;
		int hover_cell = -1;
		PointI text_editor_position;
	};

private:
	friend class TreeItem;

	TreeItem *root = nullptr;
	TreeItem *popup_edited_item = nullptr;
	TreeItem *selected_item = nullptr;
	TreeItem *edited_item = nullptr;
	TreeItem *drop_target_item = nullptr;
	int drop_section = 0;
	TreeItem *deferred_select_item = nullptr;
	int deferred_select_column = 0;
	int pressed_button = -1;
	bool press_opens_editor = false;
	String press_editor_text;
	Vector2 press_position;
	Rect2 press_item_rect;
	double range_drag_base = 0;
	bool range_drag_active = false;
	Vector2 range_drag_capture_pos;
	bool activation_pending = false;
	Rect2 custom_popup_rect;
	int edited_col = -1;
	int selected_col = -1;
	int popup_edited_item_col = -1;
	bool hide_root = false;
	SelectMode select_mode = SELECT_SINGLE;
	int blocked = 0;
	int drop_mode_flags = 0;
	bool show_column_titles = false;
	NodePart<LineEdit> text_editor_part;
	NodePart<HSlider> value_editor_part;
	bool value_editor_updating = false;
	uint64_t focus_in_id = 0;
	NodePart<PopupMenu> popup_menu_part;
	Vector<ColumnInfo> columns;
	NodePart<Timer> range_click_timer_part;
	TreeItem *range_item_last = nullptr;
	bool range_up_last = false;
	Cache cache;
	Point2 scroll_offset; // horizontal and vertical scroll, as the last layout left them
	NodePart<HScrollBar> h_scroll_part;
	NodePart<VScrollBar> v_scroll_part;
	uint64_t last_keypress = 0;
	String incr_search;
	float touch_drag_speed = 0;
	float touch_drag_from = 0;
	float touch_drag_accum = 0;
	bool touch_dragging = false;
	bool touch_decelerating = false;
	bool click_handled = false;
	bool allow_rmb_select = false;
	bool drag_scrolling = false;
	bool allow_reselect = false;
	bool hide_folding = false;
	// Counts the events given to _gui_input: the press that focused the tree is the
	// first one after the focus came in.
	uint64_t input_event_count = 0;
	// Raised by every item deletion, so that a step that emitted a signal can tell whether
	// a handler freed items meanwhile.
	uint64_t items_freed = 0;
	// Layout (tree_layout.cpp).
	int compute_item_height(TreeItem *p_item) const;
	int get_item_height(TreeItem *p_item) const;
	int _get_title_button_height() const;
	int _column_at_x(float p_x) const;
	TreeItem *_find_item_at_pos(TreeItem *p_item, const Point2 &p_pos, int &r_column, int &h, int &section) const;
	bool v_scroll_visible() const;
	// From the control's coordinates to the content's: past the frame and the titles, plus
	// the scroll. False when the point is above the rows or there are none.
	bool _to_content(Point2 &r_pos) const;
	int count_selected_items(TreeItem *p_from) const;
	TreeItem *_find_item_by_text_prefix(TreeItem *p_start, const String &p_find, int *r_col, bool p_selectable,
			bool p_backwards);

	// Selection (tree_select.cpp).
	void select_single_item(TreeItem *p_selected, TreeItem *p_current, int p_col, TreeItem *p_prev = nullptr,
			bool *r_in_range = nullptr, bool p_force_deselect = false);
	void _page_move(bool p_down);

	// Drawing (tree_draw.cpp).
	int draw_item(const PointI &p_pos, const Point2 &p_draw_ofs, const Size2 &p_draw_size, TreeItem *p_item);
	void draw_item_rect(const TreeItem::Cell &p_cell, const Rect2i &p_rect, const Color &p_color, const Color &p_icon_color);
	void _draw();

	// Input (tree_input.cpp).
	int propagate_mouse_event(const PointI &p_pos, int x_ofs, int y_ofs, bool p_doubleclick, TreeItem *p_item, int p_button,
			const Ref<InputEventWithModifiers> &p_mod);
	void _incremental_search(const String &p_text);
	void _mouse_motion(const Ref<InputEvent> &p_event);
	void _mouse_press(const Ref<InputEvent> &p_event);
	void _mouse_release(const Ref<InputEvent> &p_event);
	bool _key_actions(const Ref<InputEvent> &p_event);
	void _physics_scroll();
	void _end_range_drag();
	int _title_column_at(float p_x) const;

	// Editing (tree_edit.cpp).
	void _fill_option_menu(const String &p_text);
	void _reposition_editors();

protected:
	static void register_methods();
	void _notification(int p_what);
	// The millisecond clock of the typed search; tests replace it.
	virtual uint64_t _get_ticks_msec() const;

public:
	void clear();
	TreeItem *create_item(TreeItem *p_parent = nullptr, int p_idx = -1);
	TreeItem *_create_item_bind(Object *p_parent, int p_idx);
	TreeItem *get_root() { return root; }
	TreeItem *get_last_item();

	void set_column_min_width(int p_column, int p_min_width);
	void set_column_expand(int p_column, bool p_expand);
	int get_column_width(int p_column) const;
	void set_hide_root(bool p_enabled);
	bool is_root_hidden() const { return hide_root; }
	TreeItem *get_next_selected(TreeItem *p_item);
	TreeItem *_get_next_selected_bind(Object *p_item);
	TreeItem *get_selected() const { return selected_item; }
	int get_selected_column() const { return selected_col; }
	int get_pressed_button() const { return pressed_button; }
	void set_select_mode(SelectMode p_mode) { select_mode = p_mode; }
	SelectMode get_select_mode() const { return select_mode; }
	void set_columns(int p_columns);
	int get_columns() const { return columns.size(); }
	TreeItem *get_edited() const { return edited_item; }
	int get_edited_column() const { return edited_col; }
	bool edit_selected();
	Rect2 get_custom_popup_rect() const { return custom_popup_rect; }
	Rect2 get_item_rect(TreeItem *p_item, int p_column = -1) const;
	Rect2 _get_item_rect_bind(Object *p_item, int p_column) const;
	TreeItem *get_item_at_position(const Point2 &p_pos) const;
	int get_column_at_position(const Point2 &p_pos) const;
	int get_drop_section_at_position(const Point2 &p_pos) const;
	void ensure_cursor_is_visible();
	void set_column_titles_visible(bool p_show);
	bool are_column_titles_visible() const { return show_column_titles; }
	void set_column_title(int p_column, const String &p_title);
	String get_column_title(int p_column) const;
	Point2 get_scroll() const;
	void scroll_to_item(TreeItem *p_item);
	void _scroll_to_item_bind(Object *p_item);
	void set_hide_folding(bool p_hide);
	bool is_folding_hidden() const { return hide_folding; }
	void set_drop_mode_flags(int p_flags);
	int get_drop_mode_flags() const { return drop_mode_flags; }
	void set_allow_rmb_select(bool p_allow) { allow_rmb_select = p_allow; }
	bool get_allow_rmb_select() const { return allow_rmb_select; }
	void set_allow_reselect(bool p_allow) { allow_reselect = p_allow; }
	bool get_allow_reselect() const { return allow_reselect; }

	// Layout pieces the drawing, the input and their tests read.
	int get_item_offset(TreeItem *p_item) const;
	int get_subtree_height(TreeItem *p_item) const;
	Size2 get_internal_min_size() const;
	void update_scrollbars();
	void update_cache();
	const Cache &get_cache() const { return cache; }
	int get_blocked() const { return blocked; }
	int get_drop_section() const { return drop_section; }
	TreeItem *get_drop_target_item() const { return drop_target_item; }
	TreeItem *get_popup_edited_item() const { return popup_edited_item; }
	bool is_range_drag_active() const { return range_drag_active; }
	String get_search_text() const { return incr_search; }
	LineEdit *get_text_editor() const;
	HSlider *get_value_editor() const;
	PopupMenu *get_popup_menu() const;
	Timer *get_range_click_timer() const;
	HScrollBar *get_h_scroll() const;
	VScrollBar *get_v_scroll() const;

	// Cursor moves of the keyboard handling.
	void move_cursor_down();
	void move_cursor_up();
	void move_cursor_right();
	void move_cursor_left();

	void report_item_edited(int p_column, TreeItem *p_item, bool p_lmb = true);
	void item_changed(int p_column, TreeItem *p_item);
	void item_selected(int p_column, TreeItem *p_item);
	void item_deselected(int p_column, TreeItem *p_item);

	// Signal handlers and the input hook, registered for scripts.
	void _range_click_timeout();
	void _gui_input(const Ref<InputEvent> &p_event);
	void _popup_select(int p_option);
	void _text_editor_enter(const String &p_text);
	void _text_editor_modal_close();
	void _value_editor_changed(double p_value);
	void _scroll_moved(float p_value);

	Size2 get_minimum_size() const override;
	String get_tooltip(const Point2 &p_pos = Point2()) const override;

	Tree();
	~Tree() override;
};

#endif // ZARVO_TREE_H
