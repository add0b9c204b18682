#ifndef ZARVO_POPUP_MENU_H
#define ZARVO_POPUP_MENU_H

// The menu popup: a vertical list of entries (plain, check box, radio, multistate,
// separators with optional labels, submenus) that follows the mouse and the keys and
// reports the chosen entry by "id_pressed" and "index_pressed". Entries may carry an
// accelerator key code or a ShortCut resource, through which a closed menu can still be
// activated by its owner.

#include <map>
#include <vector>

#include "core/list.h"
#include "scene/gui/popup.h"
#include "scene/gui/shortcut.h"
#include "scene/main/node_part.h"

class Texture;
class Timer;

class PopupMenu : public Popup {
	ZARVO_CLASS(PopupMenu, Popup);

public:
	struct Item {
		Ref<Texture> icon;
		String text;
		String translated_text;
		bool checked = false;
		int32_t check_kind = 0; // 0 none, 1 check box, 2 radio
		int32_t max_states = 0;
		int32_t state = 0;
		bool separator = false;
		bool disabled = false;
		int32_t id = 0;
		Variant metadata;
		String submenu;
		// The submenu's path, parsed from `submenu` at its first lookup and dropped when
		// the text changes; for a path that names a child, that name, and the child it
		// found last time with its place among the children.
		mutable NodePath submenu_path;
		mutable StringName submenu_child_name;
		mutable Node *submenu_child = nullptr;
		mutable PopupMenu *submenu_child_menu = nullptr;
		mutable int submenu_child_index = -1;
		String tooltip;
		uint32_t accelerator = 0;
		int32_t cached_top = 0;
		Ref<ShortCut> shortcut;
		bool shortcut_global = false;
		bool shortcut_disabled = false;
	};

private:
	Vector<Item> items;
	int current_index = -1;
	int pending_submenu_index = -1;
	NodePart<Timer> submenu_delay_timer_part;
	// Kept here as well as in the timer, which a script may free.
	float submenu_popup_delay = 0.3f;
	Vector<Rect2> hide_areas;
	Rect2 opener_rect;
	int buttons_held_at_open = 0;
	bool opened_during_click = false;
	bool release_blocked = false;
	Vector2 motion_since_open;
	bool hide_on_item_selection = true;
	bool hide_on_checkable_item_selection = true;
	bool hide_on_state_item_selection = false;
	bool hide_on_window_lose_focus = true;
	struct ShortcutUse {
		Ref<ShortCut> shortcut;
		int count = 0;
	};
	std::map<const ShortCut *, ShortcutUse> shortcut_users;
	bool allow_search = false;
	uint64_t last_typed_msec = 0;
	String typed_prefix;

	// Where each row ends, the gap before it included, measured from the panel's top, for
	// the rows before the first one with an icon (an icon's height may change without the
	// menu hearing of it, so those rows are measured at each use). Valid for the measures
	// it was made with, until the rows change.
	struct RowBottoms {
		std::vector<float> bottoms;
		float top = 0;
		float font_height = 0;
		int separation = 0;
		bool ascending = true;
		bool valid = false;
	};
	mutable RowBottoms row_bottoms;

	// What matching an event to a row reads, one small record per row, so that the search
	// through the rows and submenus stays within a few cache lines. Made again after any
	// change to the rows.
	// Every row's accelerator in row order, and the rows that need more than a look at it:
	// skipped ones (disabled, or with the shortcut disabled: never matched, nor their
	// submenu), and those with a shortcut or a submenu.
	enum KeyRowFlags : uint8_t {
		KEY_ROW_SKIPPED = 1,
		KEY_ROW_SHORTCUT = 2,
		KEY_ROW_SUBMENU = 4,
	};
	struct KeyRow {
		int index = 0;
		uint8_t flags = 0;
	};
	mutable std::vector<uint32_t> key_codes;
	mutable std::vector<KeyRow> key_rows;
	// One bit for each accelerator a row that is not skipped holds (by a hash of the code),
	// and whether such a row has a shortcut or a submenu: a search for a code whose bit is
	// clear, in a menu without either, fires nothing.
	mutable uint64_t key_code_bits = 0;
	mutable bool key_rows_search_deeper = false;
	mutable bool key_rows_valid = false;

	// Signal and theme names, interned once per menu.
	struct Names {
		StringName id_pressed = "id_pressed";
		StringName index_pressed = "index_pressed";
		StringName id_focused = "id_focused";
		StringName panel = "panel";
		StringName font = "font";
		StringName vseparation = "vseparation";
		StringName hseparation = "hseparation";
	};
	const Names menu_names;

	void _append(Item &p_item, const String &p_text, int p_id);
	void _append_shortcut(const Ref<Texture> &p_icon, const Ref<ShortCut> &p_shortcut, int p_id, bool p_global, int p_check_kind);
	void _changed_with_size();
	void _rows_changed();
	const NodePath &_submenu_path(const Item &p_item) const;
	Node *_submenu_node(const Item &p_item, bool p_report) const;
	PopupMenu *_submenu_menu(const Item &p_item, bool p_report) const;
	void _make_key_rows() const;
	bool _may_fire(uint32_t p_code) const;
	const RowBottoms &_row_bottoms(float p_top, float p_font_height, int p_separation) const;
	bool _activate_by_code(const Ref<InputEvent> &p_event, uint32_t p_code, bool p_global_only);
	void _ref_shortcut(const Ref<ShortCut> &p_shortcut);
	void _unref_shortcut(const Ref<ShortCut> &p_shortcut);
	bool _closes_on(int32_t p_check_kind, int32_t p_max_states) const;
	bool _usable(int p_index) const;
	void _focus(int p_index);

	// Layout: the row height without the gap, and the measures the rows share.
	float _row_height(const Item &p_item, float p_font_height) const;
	void _draw();
	void _scroll_by(float p_factor, const Point2 &p_at);
	void _activate_submenu(int p_index);
	void _navigate(int p_step);
	void _search(CharType p_char);

protected:
	static void register_methods();
	void _notification(int p_what);

public:
	void add_item(const String &p_text, int p_id = -1, uint32_t p_accel = 0);
	void add_icon_item(const Ref<Texture> &p_icon, const String &p_text, int p_id = -1, uint32_t p_accel = 0);
	void add_check_item(const String &p_text, int p_id = -1, uint32_t p_accel = 0);
	void add_icon_check_item(const Ref<Texture> &p_icon, const String &p_text, int p_id = -1, uint32_t p_accel = 0);
	void add_radio_check_item(const String &p_text, int p_id = -1, uint32_t p_accel = 0);
	void add_icon_radio_check_item(const Ref<Texture> &p_icon, const String &p_text, int p_id = -1, uint32_t p_accel = 0);
	void add_multistate_item(const String &p_text, int p_max_states, int p_default_state = 0, int p_id = -1, uint32_t p_accel = 0);
	void add_submenu_item(const String &p_text, const String &p_submenu, int p_id = -1);
	void add_shortcut(const Ref<ShortCut> &p_shortcut, int p_id = -1, bool p_global = false);
	void add_icon_shortcut(const Ref<Texture> &p_icon, const Ref<ShortCut> &p_shortcut, int p_id = -1, bool p_global = false);
	void add_check_shortcut(const Ref<ShortCut> &p_shortcut, int p_id = -1, bool p_global = false);
	void add_icon_check_shortcut(const Ref<Texture> &p_icon, const Ref<ShortCut> &p_shortcut, int p_id = -1, bool p_global = false);
	void add_radio_check_shortcut(const Ref<ShortCut> &p_shortcut, int p_id = -1, bool p_global = false);
	void add_icon_radio_check_shortcut(const Ref<Texture> &p_icon, const Ref<ShortCut> &p_shortcut, int p_id = -1,
			bool p_global = false);
	void add_separator(const String &p_label = String(), int p_id = -1);

	void set_item_text(int p_idx, const String &p_text);
	void set_item_icon(int p_idx, const Ref<Texture> &p_icon);
	void set_item_checked(int p_idx, bool p_checked);
	void set_item_id(int p_idx, int p_id);
	void set_item_accelerator(int p_idx, uint32_t p_accel);
	void set_item_metadata(int p_idx, const Variant &p_meta);
	void set_item_disabled(int p_idx, bool p_disabled);
	void set_item_submenu(int p_idx, const String &p_submenu);
	void toggle_item_checked(int p_idx);
	void set_item_as_separator(int p_idx, bool p_separator);
	void set_item_as_checkable(int p_idx, bool p_checkable);
	void set_item_as_radio_checkable(int p_idx, bool p_radio);
	void set_item_tooltip(int p_idx, const String &p_tooltip);
	void set_item_multistate(int p_idx, int p_state);
	void set_item_shortcut_disabled(int p_idx, bool p_disabled);
	void toggle_item_multistate(int p_idx);
	void set_item_shortcut(int p_idx, const Ref<ShortCut> &p_shortcut, bool p_global = false);

	String get_item_text(int p_idx) const;
	Ref<Texture> get_item_icon(int p_idx) const;
	bool is_item_checked(int p_idx) const;
	int get_item_id(int p_idx) const;
	int get_item_index(int p_id) const;
	uint32_t get_item_accelerator(int p_idx) const;
	Variant get_item_metadata(int p_idx) const;
	bool is_item_disabled(int p_idx) const;
	String get_item_submenu(int p_idx) const;
	bool is_item_separator(int p_idx) const;
	bool is_item_checkable(int p_idx) const;
	bool is_item_radio_checkable(int p_idx) const;
	bool is_item_shortcut_disabled(int p_idx) const;
	String get_item_tooltip(int p_idx) const;
	Ref<ShortCut> get_item_shortcut(int p_idx) const;
	int get_item_state(int p_idx) const;
	int get_current_index() const { return current_index; }
	int get_item_count() const { return items.size(); }

	void remove_item(int p_idx);
	void clear();

	void _set_items(const Array &p_items);
	Array _get_items() const;

	void set_hide_on_item_selection(bool p_hide) { hide_on_item_selection = p_hide; }
	bool is_hide_on_item_selection() const { return hide_on_item_selection; }
	void set_hide_on_checkable_item_selection(bool p_hide) { hide_on_checkable_item_selection = p_hide; }
	bool is_hide_on_checkable_item_selection() const { return hide_on_checkable_item_selection; }
	void set_hide_on_state_item_selection(bool p_hide) { hide_on_state_item_selection = p_hide; }
	bool is_hide_on_state_item_selection() const { return hide_on_state_item_selection; }
	void set_submenu_popup_delay(float p_delay);
	float get_submenu_popup_delay() const;
	void set_hide_on_window_lose_focus(bool p_hide) { hide_on_window_lose_focus = p_hide; }
	bool is_hide_on_window_lose_focus() const { return hide_on_window_lose_focus; }
	void set_allow_search(bool p_allow) { allow_search = p_allow; }
	bool get_allow_search() const { return allow_search; }

	void activate_item(int p_item);
	bool activate_item_by_shortcut(const Ref<InputEvent> &p_event, bool p_global_only = false);
	String _get_accel_text(int p_item) const;
	bool is_shortcut_counted(const Ref<ShortCut> &p_shortcut) const;

	void set_opener_rect(const Rect2 &p_rect) { opener_rect = p_rect; }
	const Vector<Rect2> &get_hide_areas() const { return hide_areas; }
	bool is_release_blocked() const { return release_blocked; }
	int _item_at_position(const Point2 &p_point) const;
	void _gui_input(const Ref<InputEvent> &p_event);
	void _submenu_timeout();

	Size2 get_minimum_size() const override;
	bool has_point(const Point2 &p_point) const override;
	String get_tooltip(const Point2 &p_point = Point2()) const override;
	void popup(const Rect2 &p_bounds = Rect2()) override;
	void collect_translatable_strings(List<String> *p_strings) const override;

	PopupMenu();
	~PopupMenu() override;
};

#endif // ZARVO_POPUP_MENU_H
