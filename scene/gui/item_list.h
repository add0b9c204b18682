#ifndef ZARVO_ITEM_LIST_H
#define ZARVO_ITEM_LIST_H

// A scrollable list of items, each an optional icon with an optional text, flowing left to
// right into as many columns as fit (or as max_columns allows) and wrapping into rows
// under a vertical scroll bar. One or many items are selected by clicks, the arrow and page
// actions move the current item, and typed characters search the texts. Layout is lazy: the
// changes only mark it stale and the next draw recomputes every item's rectangle, which
// hit tests and the keyboard moves then read.

#include <vector>

#include "core/math/rect2.h"
#include "core/pool_vector.h"
#include "scene/gui/control.h"
#include "scene/main/node_part.h"

class Font;
class StyleBox;
class Texture;
class VScrollBar;

class ItemList : public Control {
	ZARVO_CLASS(ItemList, Control);

public:
	enum IconMode : int32_t {
		ICON_MODE_TOP,
		ICON_MODE_LEFT,
	};

	enum SelectMode : int32_t {
		SELECT_SINGLE,
		SELECT_MULTI,
	};

	struct Item {
		Ref<Texture> icon;
		bool icon_transposed = false;
		Rect2i icon_region;
		Color icon_modulate = Color(1, 1, 1, 1);
		String text;
		bool selectable = true;
		bool selected = false;
		bool disabled = false;
		bool tooltip_enabled = true;
		Variant metadata;
		String tooltip;
		Color custom_fg = Color(0, 0, 0, 1); // (0, 0, 0, 1) stands for no override
		Color custom_bg = Color(0, 0, 0, 0);
		Rect2 rect_cache; // content coordinates, written by the layout
		Rect2 min_rect_cache; // only its size: the item's minimum size with the separations
	};

private:
	int current = -1;
	bool shape_changed = true;
	bool ensure_selected_visible = false;
	bool same_column_width = false;
	bool auto_height = false;
	float auto_height_value = 0.0f;
	Vector<Item> items;
	int selected_count = 0; // items whose selected flag is set
	Vector<int> separators;
	SelectMode select_mode = SELECT_SINGLE;
	IconMode icon_mode = ICON_MODE_LEFT;
	NodePart<VScrollBar> scroll_bar_part;
	uint64_t search_time_msec = 0;
	String search_string;
	int current_columns = 1;
	int fixed_column_width = 0;
	int max_text_lines = 1;
	int max_columns = 1;
	Vector2 fixed_icon_size;
	int defer_select_single = -1;
	bool allow_rmb_select = false;
	bool allow_reselect = false;
	float icon_scale = 1.0f;

	// The actions the keyboard handling tests, in its order, named once per list rather
	// than looked up by their texts at every event.
	enum Action {
		ACTION_UP,
		ACTION_DOWN,
		ACTION_PAGE_UP,
		ACTION_PAGE_DOWN,
		ACTION_LEFT,
		ACTION_RIGHT,
		ACTION_CANCEL,
		ACTION_SELECT,
		ACTION_ACCEPT,
		ACTION_COUNT,
	};
	StringName action_names[ACTION_COUNT];

	// Line ends and widths of the multi-line texts of one draw, grown to the lines a text
	// really has rather than to max_text_lines, which scripts may set very high.
	std::vector<int> line_ends;
	std::vector<int> line_widths;

	void _relayout();
	// The selection change of select, reporting whether any selected flag or current moved.
	bool _select(int p_idx, bool p_single);
	// set_current, reporting whether the selection or current moved.
	bool _set_current(int p_current);
	// The move of the navigation actions: set, scroll into view, and in single mode tell the
	// listeners, only when something moved.
	void _move_current(int p_to);

	// Layout and drawing (item_list_draw.cpp).
	void _draw();
	void _layout(const Ref<StyleBox> &p_bg, const Ref<Font> &p_font, int p_scroll_width, int p_font_height);
	void _scroll_current_into_view();
	void _draw_item_text(const Item &p_item, const Ref<Font> &p_font, const Vector2 &p_base, Vector2 p_text_offset,
			const Color &p_color, int p_font_height, int p_line_separation);

	// Input (item_list_input.cpp).
	Vector2 _content_point(const Vector2 &p_position) const;
	void _search(CharType p_char);
	bool _search_is_recent() const;
	bool _mouse_press(const Ref<InputEvent> &p_event);
	bool _action(const Ref<InputEvent> &p_event);

protected:
	static void register_methods();
	void _notification(int p_what);
	// The millisecond clock of the typed search; tests replace it.
	virtual uint64_t _get_ticks_msec() const;

public:
	// Defines "gui/timers/incremental_search_max_interval_msec" with its default and hint,
	// and returns its value.
	static int64_t search_interval_setting();

	void add_item(const String &p_text, const Ref<Texture> &p_icon = Ref<Texture>(), bool p_selectable = true);
	void add_icon_item(const Ref<Texture> &p_icon, bool p_selectable = true);

	void set_item_text(int p_idx, const String &p_text);
	String get_item_text(int p_idx) const;
	void set_item_icon(int p_idx, const Ref<Texture> &p_icon);
	Ref<Texture> get_item_icon(int p_idx) const;
	void set_item_icon_transposed(int p_idx, bool p_transposed);
	bool is_item_icon_transposed(int p_idx) const;
	void set_item_icon_region(int p_idx, const Rect2 &p_region);
	Rect2 get_item_icon_region(int p_idx) const;
	void set_item_icon_modulate(int p_idx, const Color &p_modulate);
	Color get_item_icon_modulate(int p_idx) const;
	void set_item_selectable(int p_idx, bool p_selectable);
	bool is_item_selectable(int p_idx) const;
	void set_item_disabled(int p_idx, bool p_disabled);
	bool is_item_disabled(int p_idx) const;
	void set_item_metadata(int p_idx, const Variant &p_metadata);
	Variant get_item_metadata(int p_idx) const;
	void set_item_custom_bg_color(int p_idx, const Color &p_color);
	Color get_item_custom_bg_color(int p_idx) const;
	void set_item_custom_fg_color(int p_idx, const Color &p_color);
	Color get_item_custom_fg_color(int p_idx) const;
	void set_item_tooltip_enabled(int p_idx, bool p_enabled);
	bool is_item_tooltip_enabled(int p_idx) const;
	void set_item_tooltip(int p_idx, const String &p_tooltip);
	String get_item_tooltip(int p_idx) const;
	Size2 get_icon_size(int p_idx) const;

	void select(int p_idx, bool p_single = true);
	void unselect(int p_idx);
	void unselect_all();
	bool is_selected(int p_idx) const;
	PoolVector<int> get_selected_items();
	bool is_anything_selected();
	void set_current(int p_current);
	int get_current() const { return current; }

	void move_item(int p_from_idx, int p_to_idx);
	int get_item_count() const { return items.size(); }
	void remove_item(int p_idx);
	void clear();
	void sort_items_by_text();

	void set_fixed_column_width(int p_size);
	int get_fixed_column_width() const { return fixed_column_width; }
	void set_same_column_width(bool p_enable);
	bool is_same_column_width() const { return same_column_width; }
	void set_max_text_lines(int p_lines);
	int get_max_text_lines() const { return max_text_lines; }
	void set_max_columns(int p_amount);
	int get_max_columns() const { return max_columns; }
	void set_select_mode(SelectMode p_mode);
	SelectMode get_select_mode() const { return select_mode; }
	void set_icon_mode(IconMode p_mode);
	IconMode get_icon_mode() const { return icon_mode; }
	void set_fixed_icon_size(const Vector2 &p_size);
	Vector2 get_fixed_icon_size() const { return fixed_icon_size; }
	void set_icon_scale(float p_scale) { icon_scale = p_scale; }
	float get_icon_scale() const { return icon_scale; }
	void set_allow_rmb_select(bool p_allow) { allow_rmb_select = p_allow; }
	bool get_allow_rmb_select() const { return allow_rmb_select; }
	void set_allow_reselect(bool p_allow) { allow_reselect = p_allow; }
	bool get_allow_reselect() const { return allow_reselect; }
	void set_auto_height(bool p_enable);
	bool has_auto_height() const { return auto_height; }

	int get_item_at_position(const Point2 &p_pos, bool p_exact = false) const;
	void ensure_current_is_visible();
	VScrollBar *get_v_scroll() const;
	void _scroll_changed(double p_value);
	void _gui_input(const Ref<InputEvent> &p_event);
	void _set_items(const Array &p_items);
	Array _get_items() const;

	// What the layout left, for the readers of its results.
	int get_current_columns() const { return current_columns; }
	const Vector<int> &get_separators() const { return separators; }
	Rect2 get_item_rect(int p_idx) const;
	int get_defer_select_single() const { return defer_select_single; }
	String get_search_string() const { return search_string; }

	Size2 get_minimum_size() const override;
	String get_tooltip(const Point2 &p_pos = Point2()) const override;

	ItemList();
	~ItemList() override;
};

#endif // ZARVO_ITEM_LIST_H
