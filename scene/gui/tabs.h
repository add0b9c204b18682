#ifndef ZARVO_TABS_H
#define ZARVO_TABS_H

// A horizontal row of tabs drawn by the bar itself: titles, icons, close buttons and a
// pair of scroll arrows at the right end. The bar owns no children; it reports what the
// user does (selection, hover, close requests, reordering) through signals and leaves the
// acting to its owner. Layout happens in the draw pass, and the mouse handling hit-tests
// the geometry that the last draw left behind.

#include "scene/gui/control.h"

class Tabs : public Control {
	ZARVO_CLASS(Tabs, Control);

public:
	enum TabAlign : int32_t {
		ALIGN_LEFT,
		ALIGN_CENTER,
		ALIGN_RIGHT,
		ALIGN_MAX
	};
	enum CloseButtonDisplayPolicy : int32_t {
		CLOSE_BUTTON_SHOW_NEVER,
		CLOSE_BUTTON_SHOW_ACTIVE_ONLY,
		CLOSE_BUTTON_SHOW_ALWAYS,
		CLOSE_BUTTON_MAX
	};

private:
	struct TabEntry {
		String title;
		String translated_title;
		Ref<Texture> icon;
		bool disabled = false;
		int32_t offset_cache = 0;
		int32_t width_cache = 0;
		int32_t text_width_cache = 0;
		Rect2 close_rect;
	};

	Vector<TabEntry> tabs;
	int32_t current_tab = 0;
	int32_t previous_tab = 0;
	int32_t tab_offset = 0;
	TabAlign tab_align = ALIGN_CENTER;
	CloseButtonDisplayPolicy tab_close_display_policy = CLOSE_BUTTON_SHOW_NEVER;
	bool scrolling_enabled = true;
	bool drag_to_rearrange_enabled = false;
	bool select_with_rmb = false;
	int32_t tabs_rearrange_group = -1;
	bool offset_buttons_visible = false;
	bool overflow_right = false;
	int32_t hovered_tab = -1;
	int32_t close_hovered_tab = -1;
	bool close_pressing = false;
	int32_t highlighted_arrow = -1;

	bool _shows_close(int p_idx) const;
	Ref<StyleBox> _tab_style(int p_idx) const;
	int _arrow_limit() const;
	// The last shown tab whose rectangle holds the point, or -1.
	int _tab_at(const Point2 &p_point) const;
	// The bar at a drag's "from_path" when it shares this bar's group, else null.
	Tabs *_group_peer(const NodePath &p_path) const;
	void _draw();

protected:
	static void register_methods();
	void _notification(int p_what);

public:
	void _gui_input(const Ref<InputEvent> &p_event);
	void _update_hover();
	void _on_mouse_exited();

	int get_tab_count() const { return tabs.size(); }
	void set_current_tab(int p_current);
	int get_current_tab() const { return current_tab; }
	int get_previous_tab() const { return previous_tab; }
	void set_tab_title(int p_tab, const String &p_title);
	String get_tab_title(int p_tab) const;
	void set_tab_icon(int p_tab, const Ref<Texture> &p_icon);
	Ref<Texture> get_tab_icon(int p_tab) const;
	void set_tab_disabled(int p_tab, bool p_disabled);
	bool get_tab_disabled(int p_tab) const;
	void remove_tab(int p_idx);
	void add_tab(const String &p_title = String(), const Ref<Texture> &p_icon = Ref<Texture>());
	void move_tab(int from, int to);
	void set_tab_align(int p_align);
	int get_tab_align() const { return tab_align; }
	void set_tab_close_display_policy(int p_policy);
	int get_tab_close_display_policy() const { return tab_close_display_policy; }
	int get_tab_offset() const { return tab_offset; }
	bool get_offset_buttons_visible() const { return offset_buttons_visible; }
	void ensure_tab_visible(int p_idx);
	Rect2 get_tab_rect(int p_tab) const;
	int get_tab_width(int p_idx) const;
	void update_tab_cache();
	void clamp_tab_offset();

	void set_scrolling_enabled(bool p_enabled) { scrolling_enabled = p_enabled; }
	bool get_scrolling_enabled() const { return scrolling_enabled; }
	void set_drag_to_rearrange_enabled(bool p_enabled) { drag_to_rearrange_enabled = p_enabled; }
	bool get_drag_to_rearrange_enabled() const { return drag_to_rearrange_enabled; }
	void set_tabs_rearrange_group(int p_group) { tabs_rearrange_group = p_group; }
	int get_tabs_rearrange_group() const { return tabs_rearrange_group; }
	void set_select_with_rmb(bool p_enabled) { select_with_rmb = p_enabled; }
	bool get_select_with_rmb() const { return select_with_rmb; }

	int get_hovered_tab() const { return hovered_tab; }
	int get_close_hovered_tab() const { return close_hovered_tab; }
	int get_highlighted_arrow() const { return highlighted_arrow; }
	Rect2 get_tab_close_rect(int p_tab) const;

	Size2 get_minimum_size() const override;
	Variant get_drag_data(const Point2 &p_point) override;
	// Shows the dragged tab beside p_owner's pointer: its icon, when it has one, and its
	// title. A preview the viewport refuses (no drag under way) is freed.
	static void show_tab_drag_preview(Control *p_owner, const Ref<Texture> &p_icon, const String &p_title);
	bool can_drop_data(const Point2 &p_point, const Variant &p_data) const override;
	void drop_data(const Point2 &p_point, const Variant &p_data) override;

	Tabs();
};

#endif // ZARVO_TABS_H
