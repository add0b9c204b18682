#ifndef ZARVO_TAB_CONTAINER_H
#define ZARVO_TAB_CONTAINER_H

// A container that shows one of its child controls at a time, fitted below a row of tabs
// it draws itself, one tab per child control. A tab's title, icon and states live on the
// child as metadata ("_tab_name", "_tab_icon", "_tab_disabled", "_tab_hidden"), so they
// are saved and loaded with it. The row scrolls with two arrows when it does not fit, and
// a menu button opens a popup the container refers to by instance id only.

#include <memory>
#include <vector>

#include "scene/gui/container.h"

class Popup;

class TabContainer : public Container {
	ZARVO_CLASS(TabContainer, Container);

public:
	enum TabAlign : int32_t {
		ALIGN_LEFT,
		ALIGN_CENTER,
		ALIGN_RIGHT
	};

private:
	int32_t first_shown_tab = 0;
	int32_t tabs_x_offset = 0;
	int32_t last_shown_tab = 0;
	int32_t current_tab = 0;
	int32_t previous_tab = 0;
	bool tabs_visible = true;
	bool all_tabs_in_front = false;
	bool arrows_shown = false;
	bool menu_under_mouse = false;
	int32_t highlighted_arrow = -1;
	TabAlign tab_align = ALIGN_CENTER;
	mutable ObjectID popup_id = 0;
	bool drag_to_rearrange_enabled = false;
	bool use_hidden_tabs_for_min_size = false;
	int32_t tabs_rearrange_group = -1;

	// The theme items' names, made once for the container rather than at every lookup.
	struct ThemeNames {
		StringName decrement = "decrement";
		StringName decrement_highlight = "decrement_highlight";
		StringName font = "font";
		StringName font_color_bg = "font_color_bg";
		StringName font_color_disabled = "font_color_disabled";
		StringName font_color_fg = "font_color_fg";
		StringName hseparation = "hseparation";
		StringName increment = "increment";
		StringName increment_highlight = "increment_highlight";
		StringName menu = "menu";
		StringName menu_highlight = "menu_highlight";
		StringName panel = "panel";
		StringName side_margin = "side_margin";
		StringName tab_bg = "tab_bg";
		StringName tab_disabled = "tab_disabled";
		StringName tab_fg = "tab_fg";
	};
	const ThemeNames theme_names;

	// The control the last fit showed, to tell when a removal changed what is shown.
	ObjectID shown_tab = 0;
	// Counts the "tab_changed" reports, so that a drop reports its change once.
	uint32_t tab_changed_reports = 0;

	// The metadata keys, made once for a pass over the tabs rather than for every read.
	struct MetaKeys {
		String name;
		String icon;
		String disabled;
		String hidden;
		MetaKeys() :
				name("_tab_name"), icon("_tab_icon"), disabled("_tab_disabled"), hidden("_tab_hidden") {}
	};
	// A tab: its control, and its title, icon and states as last read from the control.
	struct Tab {
		Control *control = nullptr;
		// The count of metadata changes the values below were read at; 0: to be read.
		mutable uint64_t read_at = 0;
		mutable String title; // "_tab_name", else the node's name; untranslated.
		mutable Ref<Texture> icon;
		mutable bool hidden = false;
		mutable bool disabled = false;
	};
	struct TabList {
		std::vector<Tab> tabs;
		MetaKeys keys;
		// Every tab read at this count of metadata changes (0: some may not be), and the
		// icons among them, for the header height.
		mutable uint64_t all_read_at = 0;
		mutable std::vector<Ref<Texture>> icons;
		int size() const { return int(tabs.size()); }
		bool empty() const { return tabs.empty(); }
		// The tab, its values read again first when metadata changed since they were.
		const Tab &operator[](int p_index) const;
		const std::vector<Ref<Texture>> &get_icons() const;
		std::vector<Tab>::const_iterator begin() const { return tabs.begin(); }
		std::vector<Tab>::const_iterator end() const { return tabs.end(); }
	};
	// Shared, so that a caller keeps its list while a change it sets off makes a new one.
	typedef std::shared_ptr<const TabList> TabsRef;
	// The last list, and the count of shape changes it was made at.
	mutable TabsRef tabs_read;
	mutable uint64_t tabs_read_at = 0;

	// The theme items a tab's width needs, fetched once for a pass over the tabs.
	struct TabLook {
		Ref<Font> font;
		int hseparation = 0;
		Ref<StyleBox> tab_bg;
		Ref<StyleBox> tab_fg;
		Ref<StyleBox> tab_disabled;
	};
	TabsRef _collect_tabs() const;
	TabLook _look() const;
	static bool _is_tab(const Node *p_child);
	// Reads a tab's title, icon and states; false when a value read can change without the
	// count of metadata changes moving.
	static bool _read_tab(const Tab &p_tab, const MetaKeys &p_keys);
	// The tab at p_index, or null, its values maybe not read; p_tabs holds the list.
	const Tab *_tab_at(int p_index, TabsRef &p_tabs) const;
	int _header_height(const TabList &p_tabs) const;
	int _header_height(const TabList &p_tabs, const TabLook &p_look) const;
	int _tab_width(const TabList &p_tabs, int p_index, const TabLook &p_look) const;
	// The header width less the side margins, the menu button and, once shown, the arrows.
	int _header_width(bool p_popup) const;
	void _fit_tab(Control *p_tab, const Ref<StyleBox> &p_panel, int p_header_height);
	void _fit_tab_children();
	void _paint_tab(const TabList &p_tabs, const TabLook &p_look, const Ref<StyleBox> &p_style, const Color &p_color, int p_index,
			int p_x);
	void _emit_tab_changed(int p_tab);
	TabContainer *_group_peer(const NodePath &p_path) const;
	void _draw();
	void _scroll_back();

protected:
	static void register_methods();
	void _notification(int p_what);
	void child_added_notify(Node *p_child) override;
	void child_removed_notify(Node *p_child) override;

public:
	void _gui_input(const Ref<InputEvent> &p_event);
	void _child_renamed_callback();
	void _on_theme_changed();
	void _on_mouse_exited();
	void _update_current_tab();

	int get_tab_count() const;
	void set_current_tab(int p_current);
	int get_current_tab() const { return current_tab; }
	int get_previous_tab() const { return previous_tab; }
	Control *get_current_tab_control() const;
	Control *get_tab_control(int p_index) const;
	void set_tab_align(int p_align);
	int get_tab_align() const { return tab_align; }
	void set_tabs_visible(bool p_visible);
	bool are_tabs_visible() const { return tabs_visible; }
	void set_all_tabs_in_front(bool p_in_front);
	bool is_all_tabs_in_front() const { return all_tabs_in_front; }
	void set_tab_title(int p_tab, const String &p_title);
	String get_tab_title(int p_tab) const;
	void set_tab_icon(int p_tab, const Ref<Texture> &p_icon);
	Ref<Texture> get_tab_icon(int p_tab) const;
	void set_tab_disabled(int p_tab, bool p_disabled);
	bool get_tab_disabled(int p_tab) const;
	bool get_tab_hidden(int p_tab) const;
	void set_popup(Node *p_popup);
	Popup *get_popup() const;
	void set_drag_to_rearrange_enabled(bool p_enabled) { drag_to_rearrange_enabled = p_enabled; }
	bool get_drag_to_rearrange_enabled() const { return drag_to_rearrange_enabled; }
	void set_tabs_rearrange_group(int p_group) { tabs_rearrange_group = p_group; }
	int get_tabs_rearrange_group() const { return tabs_rearrange_group; }
	void set_use_hidden_tabs_for_min_size(bool p_use) { use_hidden_tabs_for_min_size = p_use; }
	bool get_use_hidden_tabs_for_min_size() const { return use_hidden_tabs_for_min_size; }

	int _get_header_height() const { return _header_height(*_collect_tabs()); }
	int _get_tab_width(int p_index) const;
	int _tab_index_at_point(const Point2 &p_point) const;
	int get_first_shown_tab() const { return first_shown_tab; }
	int get_last_shown_tab() const { return last_shown_tab; }
	int get_tabs_x_offset() const { return tabs_x_offset; }
	bool are_arrows_shown() const { return arrows_shown; }
	bool is_menu_under_mouse() const { return menu_under_mouse; }
	int get_highlighted_arrow() const { return highlighted_arrow; }

	Size2 get_minimum_size() const override;
	void collect_translatable_strings(List<String> *p_strings) const override;
	Variant get_drag_data(const Point2 &p_point) override;
	bool can_drop_data(const Point2 &p_point, const Variant &p_data) const override;
	void drop_data(const Point2 &p_point, const Variant &p_data) override;

	TabContainer();
};

#endif // ZARVO_TAB_CONTAINER_H
