/*
 * Shows one child control at a time below a row of tabs, which it draws and hit-tests itself.
 * _collect_tabs caches a list of the tab children, and titles, icons and flags come from metadata
 * on those children, read again when a change count moves. set_current_tab shows the chosen child,
 * hides the others and then emits signals. _draw decides how many tabs fit and stores the row's
 * offset, the last tab drawn and whether arrows are needed; the input methods read those values,
 * so clicks match the last drawn row. Removing a child corrects the current index in a deferred
 * call.
 */
#include "scene/gui/tab_container.h"

#include "core/class_db.h"
#include "core/os/input_event.h"
#include "scene/gui/box_container.h"
#include "scene/gui/gui_int.h"
#include "scene/gui/label.h"
#include "scene/gui/popup.h"
#include "scene/gui/tabs.h"
#include "scene/gui/tabs_theme.h"
#include "scene/gui/texture_rect.h"
#include "scene/main/viewport.h"
#include "scene/scene_string_names.h"

using namespace tabs_theme;

namespace {

// A sum of saturated pixel sizes, brought back to the int range it is laid out in.
int clamped_int(int64_t p_value) {
	return int(CLAMP(p_value, int64_t(INT32_MIN), int64_t(INT32_MAX)));
}

// Values that read the same until they are set again: an array, a dictionary or an object
// can change in place, and with them what a title or a state reads as.
bool is_settled(const Variant &p_value) {
	// Types not listed count as unsettled, which costs a new read on each access but does not
	// leave a stale value in the cache.
	switch (p_value.get_type()) {
		case Variant::NIL:
		case Variant::BOOL:
		case Variant::INT:
		case Variant::REAL:
		case Variant::STRING:
			return true;
		default:
			return false;
	}
}

// A missing key reads as false. r_kept can go from true to false but not back, so calls for
// several keys add up to one answer.
bool meta_flag(const Control *p_tab, const String &p_key, bool &r_kept) {
	if (!p_tab->has_meta(p_key)) {
		return false;
	}
	const Variant value = p_tab->get_meta(p_key);
	r_kept = r_kept && is_settled(value);
	return value.operator bool();
}

} // namespace

TabContainer::TabContainer() {
	connect(SceneStringNames::get_singleton()->mouse_exited, this, "_on_mouse_exited");
}

// ---- The tab list ----

bool TabContainer::_is_tab(const Node *p_child) {
	const Control *c = Object::cast_to<Control>(p_child);
	if (!c) {
		return false;
	}
	// Top level means floating free of this container: inside the tree, set as top level
	// and so with no parent canvas item. A child set as top level while the container is
	// outside the tree is still a tab; a root control of its viewport is never a child.
	const bool toplevel = c->is_inside_tree() && !c->get_parent_canvas_item() && c->is_set_as_toplevel();
	return !toplevel;
}

// Fills the tab's cached fields from its control and returns whether they may be reused until the
// metadata count moves. One unsettled value or a shared metadata handle makes the answer false for
// the whole tab.
bool TabContainer::_read_tab(const Tab &p_tab, const MetaKeys &p_keys) {
	const Control *c = p_tab.control;
	bool kept = true;
	if (c->has_meta(p_keys.name)) {
		const Variant name = c->get_meta(p_keys.name);
		kept = is_settled(name);
		p_tab.title = String(name);
	} else {
		// A rename makes a new list, read afresh.
		p_tab.title = String(c->get_name());
	}
	// A texture is held by the metadata, so the one read stays the one there.
	p_tab.icon = c->has_meta(p_keys.icon) ? Ref<Texture>(Object::cast_to<Texture>(c->get_meta(p_keys.icon).operator Object *()))
										  : Ref<Texture>();
	p_tab.disabled = meta_flag(c, p_keys.disabled, kept);
	p_tab.hidden = meta_flag(c, p_keys.hidden, kept);
	// Metadata handed out whole can be changed through the handle without a note.
	return kept && !c->is_metadata_shared();
}

// Refreshes the tab's values before handing it out, so titles, icons and flags have to be read
// through this operator and not from the vector directly. A reference kept by a caller sees its
// fields rewritten if the same tab is refreshed later. The index is not checked here.
const TabContainer::Tab &TabContainer::TabList::operator[](int p_index) const {
	const Tab &tab = tabs[p_index];
	const uint64_t now = Object::get_metadata_changes();
	if (tab.read_at != now) {
		tab.read_at = _read_tab(tab, keys) ? now : 0;
	}
	return tab;
}

// Icons of hidden tabs are included, so a tall icon on one of them still raises the header.
const std::vector<Ref<Texture>> &TabContainer::TabList::get_icons() const {
	const uint64_t now = Object::get_metadata_changes();
	if (all_read_at != now) {
		icons.clear();
		bool kept = true;
		for (int i = 0; i < size(); i++) {
			const Tab &tab = (*this)[i];
			// operator[] has just stamped the tab with the current count if its values may be
			// kept, and with 0 if not. One tab that may not be kept is enough to have the icons
			// gathered again next time.
			kept = kept && tab.read_at == now;
			if (tab.icon.is_valid()) {
				icons.push_back(tab.icon);
			}
		}
		all_read_at = kept ? now : 0;
	}
	return icons;
}

TabContainer::TabsRef TabContainer::_collect_tabs() const {
	// Which children are tabs follows from the children, their tree state and top-level
	// flags alone, whose every change moves the count; the tabs' values are read lazily.
	const uint64_t now = Node::get_shape_changes();
	if (tabs_read && tabs_read_at == now) {
		return tabs_read;
	}
	// A fresh list is built instead of clearing the old one, because a caller further up may still
	// be looping over that one. The shared pointer keeps the old list alive, though not the
	// controls it points to.
	std::shared_ptr<TabList> list = std::make_shared<TabList>();
	const int n = get_child_count();
	list->tabs.reserve(n);
	for (int i = 0; i < n; i++) {
		Node *child = get_child(i);
		if (_is_tab(child)) {
			list->tabs.emplace_back();
			list->tabs.back().control = static_cast<Control *>(child);
		}
	}
	tabs_read = list;
	tabs_read_at = now;
	return tabs_read;
}

// Returns null for an index out of range. The tab lives inside the list, so the caller must keep
// p_tabs for as long as it uses the pointer. Title, icon and flags are not refreshed here; the
// getters read them through operator[] for that reason.
const TabContainer::Tab *TabContainer::_tab_at(int p_index, TabsRef &p_tabs) const {
	p_tabs = _collect_tabs();
	return p_index >= 0 && p_index < p_tabs->size() ? &p_tabs->tabs[p_index] : nullptr;
}

int TabContainer::get_tab_count() const {
	return _collect_tabs()->size();
}

Control *TabContainer::get_tab_control(int p_index) const {
	TabsRef tabs;
	const Tab *tab = _tab_at(p_index, tabs);
	return tab ? tab->control : nullptr;
}

Control *TabContainer::get_current_tab_control() const {
	return get_tab_control(current_tab);
}

// Fetches the theme items the tabs share in one go, so that loops can pass them along instead of
// looking them up again for each tab.
TabContainer::TabLook TabContainer::_look() const {
	TabLook look;
	look.font = get_font(theme_names.font);
	look.hseparation = get_constant(theme_names.hseparation);
	look.tab_bg = get_stylebox(theme_names.tab_bg);
	look.tab_fg = get_stylebox(theme_names.tab_fg);
	look.tab_disabled = get_stylebox(theme_names.tab_disabled);
	return look;
}

// The title is stored on the child, not here, so it goes along when the tab is dropped into
// another container. An index with no tab reports an error and changes nothing.
void TabContainer::set_tab_title(int p_tab, const String &p_title) {
	Control *child = get_tab_control(p_tab);
	ERR_FAIL_COND(!child);
	child->set_meta(MetaKeys().name, p_title);
	update();
}

String TabContainer::get_tab_title(int p_tab) const {
	TabsRef tabs;
	const Tab *child = _tab_at(p_tab, tabs);
	ERR_FAIL_COND_V(!child, "");
	return (*tabs)[p_tab].title;
}

void TabContainer::set_tab_icon(int p_tab, const Ref<Texture> &p_icon) {
	Control *child = get_tab_control(p_tab);
	ERR_FAIL_COND(!child);
	child->set_meta(MetaKeys().icon, p_icon);
	update();
}

Ref<Texture> TabContainer::get_tab_icon(int p_tab) const {
	TabsRef tabs;
	const Tab *child = _tab_at(p_tab, tabs);
	ERR_FAIL_COND_V(!child, Ref<Texture>());
	return (*tabs)[p_tab].icon;
}

// The flag blocks mouse clicks on the tab. set_current_tab does not look at it, so code can still
// select a disabled tab.
void TabContainer::set_tab_disabled(int p_tab, bool p_disabled) {
	Control *child = get_tab_control(p_tab);
	ERR_FAIL_COND(!child);
	child->set_meta(MetaKeys().disabled, p_disabled);
	update();
}

bool TabContainer::get_tab_disabled(int p_tab) const {
	TabsRef tabs;
	const Tab *child = _tab_at(p_tab, tabs);
	ERR_FAIL_COND_V(!child, false);
	return (*tabs)[p_tab].disabled;
}

bool TabContainer::get_tab_hidden(int p_tab) const {
	TabsRef tabs;
	const Tab *child = _tab_at(p_tab, tabs);
	ERR_FAIL_COND_V(!child, false);
	return (*tabs)[p_tab].hidden;
}

// ---- The current tab ----

void TabContainer::_emit_tab_changed(int p_tab) {
	// drop_data compares this count before and after a move to see whether the change was already
	// reported.
	tab_changed_reports++;
	emit_signal("tab_changed", p_tab);
}

// An index outside the tab list, including -1, is rejected. The index and the children are brought
// up to date before a signal goes out, so listeners already see the new tab. Selecting the current
// tab again refits the children and emits tab_selected alone, and previous_tab keeps its value.
void TabContainer::set_current_tab(int p_current) {
	ERR_FAIL_INDEX(p_current, get_tab_count());
	const int old = current_tab;
	current_tab = p_current;
	_fit_tab_children();
	if (p_current == old) {
		emit_signal("tab_selected", p_current);
	} else {
		previous_tab = old;
		emit_signal("tab_selected", p_current);
		_emit_tab_changed(p_current);
	}
	update();
}

// Runs deferred after a child is removed. With tabs A, B, C and C current at 2, removing C lowers
// the index to 1. When no tab is left, the index goes to 0 and shown_tab to 0, without a signal.
void TabContainer::_update_current_tab() {
	const int n = get_tab_count();
	if (current_tab >= n) {
		current_tab = n - 1;
	}
	if (current_tab < 0) {
		current_tab = 0;
		shown_tab = 0;
		return;
	}
	// set_current_tab compares indices, and current_tab has already been lowered, so it sees no
	// change and emits just tab_selected. Comparing control ids finds the change: removing B from
	// A, B, C while B is current leaves the index at 1, but C now stands there.
	const ObjectID before = shown_tab;
	set_current_tab(current_tab);
	// The index stayed, but another control now stands there: that is a change of tab.
	if (shown_tab != before) {
		_emit_tab_changed(current_tab);
	}
}

// ---- Fitting the tab children ----

int TabContainer::_header_height(const TabList &p_tabs) const {
	return tabs_visible ? _header_height(p_tabs, _look()) : 0;
}

// Frame height plus the larger of font height and tallest icon: a tab style of 8, a font of 14 and
// a 16 pixel icon give 24. Layout, painting and hit testing all use it and must agree on it.
int TabContainer::_header_height(const TabList &p_tabs, const TabLook &p_look) const {
	if (!tabs_visible) {
		return 0;
	}
	const int tab_part = gui_int(tab_style_height(p_look.tab_bg, p_look.tab_fg, p_look.tab_disabled));
	int content = gui_int(font_height(p_look.font));
	for (const Ref<Texture> &icon : p_tabs.get_icons()) {
		content = MAX(content, icon->get_height());
	}
	return tab_part + content;
}

void TabContainer::_fit_tab(Control *p_tab, const Ref<StyleBox> &p_panel, int p_header_height) {
	p_tab->set_anchors_preset(PRESET_WIDE, true);
	// The margins are reset first: the lines below add to what is there, and without the reset
	// each new fit would push the child further in.
	p_tab->set_margins_preset(PRESET_WIDE, PRESET_MODE_MINSIZE, 0);
	if (tabs_visible) {
		p_tab->set_margin(MARGIN_TOP, float(p_header_height));
	}
	// The panel's inset comes on top of the header: 24 and 5 put the child at 29. Right and bottom
	// are subtracted because those margins count from the far edges, where inward is negative.
	p_tab->set_margin(MARGIN_TOP, p_tab->get_margin(MARGIN_TOP) + style_margin(p_panel, MARGIN_TOP));
	p_tab->set_margin(MARGIN_LEFT, p_tab->get_margin(MARGIN_LEFT) + style_margin(p_panel, MARGIN_LEFT));
	p_tab->set_margin(MARGIN_RIGHT, p_tab->get_margin(MARGIN_RIGHT) - style_margin(p_panel, MARGIN_RIGHT));
	p_tab->set_margin(MARGIN_BOTTOM, p_tab->get_margin(MARGIN_BOTTOM) - style_margin(p_panel, MARGIN_BOTTOM));
}

// Hidden tabs are not fitted here; that happens when they are selected. shown_tab remembers the
// control by id, so it can be compared later even if the control has been freed. It stays 0 if
// current_tab is past the end.
void TabContainer::_fit_tab_children() {
	const Ref<StyleBox> panel = get_stylebox(theme_names.panel);
	// Holding this reference keeps the list alive while show and hide run, whatever their
	// notifications do to the children.
	const TabsRef tabs = _collect_tabs();
	const TabList &list = *tabs;
	const int header = _header_height(list);
	shown_tab = 0;
	for (int i = 0; i < list.size(); i++) {
		Control *c = list[i].control;
		if (i == current_tab) {
			c->show();
			_fit_tab(c, panel, header);
			shown_tab = c->get_instance_id();
		} else {
			c->hide();
		}
	}
}

// The first tab to arrive becomes current and is shown; later ones start hidden, so adding
// children does not switch tabs. A child already set as top level is left alone.
void TabContainer::child_added_notify(Node *p_child) {
	Container::child_added_notify(p_child);
	Control *c = Object::cast_to<Control>(p_child);
	if (!c || c->is_set_as_toplevel()) {
		return;
	}
	// The new child is already in this list, so a size of 1 means that it is the first tab.
	const TabsRef list = _collect_tabs();
	const bool first = list->size() == 1;
	if (first) {
		c->show();
		current_tab = 0;
		previous_tab = 0;
		shown_tab = c->get_instance_id();
	} else {
		c->hide();
	}
	_fit_tab(c, get_stylebox(theme_names.panel), _header_height(*list));
	update();
	// A tab without a title of its own shows the node's name, so a rename has to redraw the row.
	c->connect("renamed", this, "_child_renamed_callback");
	// Reported last, when the child is fitted and connected. This path emits tab_changed without
	// tab_selected.
	if (first) {
		_emit_tab_changed(current_tab);
	}
}

void TabContainer::child_removed_notify(Node *p_child) {
	Container::child_removed_notify(p_child);
	Control *c = Object::cast_to<Control>(p_child);
	if (!c) {
		return;
	}
	// Deferred, so the index is corrected after the removal rather than in the middle of it. Until
	// then current_tab may lie past the end, and get_current_tab_control may return null.
	queue_deferred_call("_update_current_tab");
	// A child that was top level when it was added was not connected, hence the test.
	if (c->is_connected("renamed", this, "_child_renamed_callback")) {
		c->disconnect("renamed", this, "_child_renamed_callback");
	}
	update();
}

void TabContainer::_child_renamed_callback() {
	update();
}

// Called deferred from the theme notification. The header height and the panel's inset both come
// from the theme, so the current tab has to be fitted again.
void TabContainer::_on_theme_changed() {
	if (get_tab_count() > 0) {
		_fit_tab_children();
		update();
	}
}

// ---- Settings ----

void TabContainer::set_tab_align(int p_align) {
	ERR_FAIL_INDEX(p_align, 3);
	tab_align = TabAlign(p_align);
	update();
}

void TabContainer::set_tabs_visible(bool p_visible) {
	if (p_visible == tabs_visible) {
		return;
	}
	tabs_visible = p_visible;
	const TabsRef list = _collect_tabs();
	if (p_visible) {
		// The whole fit, so that the panel's inset comes back with the header.
		const Ref<StyleBox> panel = get_stylebox(theme_names.panel);
		const int header = _header_height(*list);
		for (const Tab &tab : *list) {
			_fit_tab(tab.control, panel, header);
		}
	} else {
		for (const Tab &tab : *list) {
			tab.control->set_margin(MARGIN_TOP, 0);
		}
	}
	update();
	minimum_size_changed();
}

void TabContainer::set_all_tabs_in_front(bool p_in_front) {
	if (p_in_front == all_tabs_in_front) {
		return;
	}
	all_tabs_in_front = p_in_front;
	update();
}

// Keeps the popup by id, not by pointer. A node that is not a Popup removes the current one; null
// is refused and changes nothing.
void TabContainer::set_popup(Node *p_popup) {
	ERR_FAIL_NULL(p_popup);
	Popup *popup = Object::cast_to<Popup>(p_popup);
	popup_id = popup ? popup->get_instance_id() : 0;
	update();
}

// Looks the id up afresh, so a popup freed in the meantime reads as null, and the dead id is
// dropped. Callers take null to mean that there is no menu button.
Popup *TabContainer::get_popup() const {
	if (popup_id == 0) {
		return nullptr;
	}
	Popup *popup = Object::cast_to<Popup>(ObjectDB::get_instance(popup_id));
	if (!popup) {
		popup_id = 0;
	}
	return popup;
}

// Width and height are maximised separately: children of 100x50 and 80x70 need 100x70, to which
// the header and the panel's minimum are added.
Size2 TabContainer::get_minimum_size() const {
	Size2 ms;
	const TabsRef tabs = _collect_tabs();
	for (const Tab &tab : *tabs) {
		const Control *c = tab.control;
		// Skipping tabs that are not visible makes the minimum follow the current tab, so it can
		// change on a switch. use_hidden_tabs_for_min_size avoids that.
		if (!use_hidden_tabs_for_min_size && !c->is_visible_in_tree()) {
			continue;
		}
		const Size2 cms = c->get_combined_minimum_size();
		ms.x = MAX(ms.x, cms.x);
		ms.y = MAX(ms.y, cms.y);
	}
	if (tabs_visible) {
		ms.y += tab_style_height(get_stylebox(theme_names.tab_bg), get_stylebox(theme_names.tab_fg), get_stylebox(theme_names.tab_disabled));
		ms.y += font_height(get_font(theme_names.font));
	}
	return ms + style_minimum(get_stylebox(theme_names.panel));
}

void TabContainer::collect_translatable_strings(List<String> *p_strings) const {
	Container::collect_translatable_strings(p_strings);
	const MetaKeys keys;
	const TabsRef tabs = _collect_tabs();
	for (const Tab &tab : *tabs) {
		const Control *c = tab.control;
		// Tabs that fall back to their node name are left out: just explicit titles are collected.
		if (!c->has_meta(keys.name)) {
			continue;
		}
		const String name = c->get_meta(keys.name);
		if (!name.empty()) {
			p_strings->push_back(name);
		}
	}
}

// ---- Layout and drawing ----

int TabContainer::_tab_width(const TabList &p_tabs, int p_index, const TabLook &p_look) const {
	// Layout, painting and hit testing share this width. Text 40, icon 16, separation 4 and a
	// style minimum of 12 give 72; without a title the separation drops out and 28 remain. A
	// hidden tab takes 0.
	ERR_FAIL_INDEX_V(p_index, p_tabs.size(), 0);
	const Tab &tab = p_tabs[p_index];
	if (tab.control->is_set_as_toplevel() || tab.hidden) {
		return 0;
	}
	const String title = tr(tab.title);
	int64_t w = gui_int(text_width(p_look.font, title));
	const Ref<Texture> &icon = tab.icon;
	if (icon.is_valid()) {
		w += icon->get_width();
		if (!title.empty()) {
			w += p_look.hseparation;
		}
	}
	// Disabled wins over current. The styles can differ in width, so selecting a tab may change
	// its width and shift the ones after it.
	const Ref<StyleBox> &style = tab.disabled ? p_look.tab_disabled : (p_index == current_tab ? p_look.tab_fg : p_look.tab_bg);
	return gui_int(double(w) + double(style_minimum(style).width));
}

int TabContainer::_get_tab_width(int p_index) const {
	const TabsRef list = _collect_tabs();
	ERR_FAIL_INDEX_V(p_index, get_tab_count(), 0);
	return _tab_width(*list, p_index, _look());
}

void TabContainer::_paint_tab(const TabList &p_tabs, const TabLook &p_look, const Ref<StyleBox> &p_style, const Color &p_color,
		int p_index, int p_x) {
	const RID ci = get_canvas_item();
	const Tab &tab = p_tabs[p_index];
	const Ref<Font> &font = p_look.font;
	const int hsep = p_look.hseparation;
	const int w = _tab_width(p_tabs, p_index, p_look);
	const int h = _header_height(p_tabs, p_look);
	if (p_style.is_valid()) {
		p_style->draw(ci, Rect2(float(p_x), 0, float(w), float(h)));
	}
	int x = gui_int(float(p_x) + style_margin(p_style, MARGIN_LEFT));
	const int top = gui_int(style_margin(p_style, MARGIN_TOP));
	// Vertical middle of the area inside the style's margins: top 4, height 24 and a style minimum
	// height of 8 give 4 + 16 / 2 = 12.
	const int cy = gui_int(float(top) + (float(h) - style_minimum(p_style).height) * 0.5f);
	const String title = tr(tab.title);
	const Ref<Texture> &icon = tab.icon;
	if (icon.is_valid()) {
		icon->draw(ci, Point2(float(x), float(cy - icon->get_height() / 2)));
		if (!title.empty()) {
			x += icon->get_width() + hsep;
		}
	}
	if (font.is_valid()) {
		// Text is placed by its baseline: centre 12, font height 14 and ascent 11 give 12 - 7 + 11
		// = 16.
		const float y = float(gui_int(float(cy) - font->get_height() * 0.5f + font->get_ascent()));
		font->draw(ci, Point2(float(x), y), title, p_color, -1, Color(1, 1, 1, 1));
	}
}

// Works out the row before painting it: measure the tabs, decide on arrows, collect the run that
// fits from first_shown_tab on, align it, then paint. On the way it stores arrows_shown,
// first_shown_tab, tabs_x_offset and last_shown_tab, on which the input methods rely until the
// next draw.
void TabContainer::_draw() {
	const RID ci = get_canvas_item();
	const Size2 size = get_size();
	const Ref<StyleBox> panel = get_stylebox(theme_names.panel);
	if (!tabs_visible) {
		if (panel.is_valid()) {
			panel->draw(ci, Rect2(Point2(), size));
		}
		return;
	}
	const TabsRef tabs = _collect_tabs();
	const TabList &list = *tabs;
	const int count = list.size();
	const TabLook look = _look();
	const Ref<StyleBox> &tab_bg = look.tab_bg;
	const Ref<StyleBox> &tab_fg = look.tab_fg;
	const Ref<StyleBox> &tab_disabled = look.tab_disabled;
	const Ref<Texture> incr = get_icon(theme_names.increment);
	const Ref<Texture> incr_hl = get_icon(theme_names.increment_highlight);
	const Ref<Texture> decr = get_icon(theme_names.decrement);
	const Ref<Texture> decr_hl = get_icon(theme_names.decrement_highlight);
	const Ref<Texture> menu = get_icon(theme_names.menu);
	const Ref<Texture> menu_hl = get_icon(theme_names.menu_highlight);
	const Color color_fg = get_color(theme_names.font_color_fg);
	const Color color_bg = get_color(theme_names.font_color_bg);
	const Color color_disabled = get_color(theme_names.font_color_disabled);
	const int side_margin = get_constant(theme_names.side_margin);

	// Space for tabs between the two side margins: width 300 and margin 8 leave 284, and a 20
	// pixel menu icon brings it down to 264.
	int64_t header_width = gui_int(size.width - float(side_margin) * 2.0f);
	const int header_height = _header_height(list, look);
	Popup *popup = get_popup();
	if (popup) {
		header_width -= icon_width(menu);
	}

	std::vector<int> widths(count);
	for (int i = 0; i < count; i++) {
		widths[i] = _tab_width(list, i, look);
	}
	// Widths saturate at the int range (a long title in a large font), so their sums
	// are kept in 64 bits.
	int64_t sum = 0;
	bool any_shown = false;
	for (int i = 0; i < count; i++) {
		if (list[i].hidden) {
			continue;
		}
		any_shown = true;
		sum += widths[i];
		// The first overflow settles it: three tabs of 100 exceed 264, so the arrows appear and
		// take their own space, leaving 232 with two 16 pixel icons.
		if (sum > header_width) {
			arrows_shown = true;
			header_width -= icon_width(decr) + icon_width(incr);
			break;
		}
		arrows_shown = false;
	}
	// With every tab hidden there is nothing to scroll.
	if (!any_shown) {
		arrows_shown = false;
	}
	// The buttons sit against the right edge, so the right margin is given back to the tabs: 232
	// becomes 240.
	if (popup || arrows_shown) {
		header_width += side_margin;
	}
	// Once everything fits, an earlier scroll position would hide tabs with no arrow to bring them
	// back.
	if (!arrows_shown) {
		first_shown_tab = 0;
	}

	std::vector<int> run;
	int64_t total = 0;
	for (int i = first_shown_tab; i < count; i++) {
		if (list[i].hidden) {
			// The zero keeps run[j] lined up with tab first_shown_tab + j.
			run.push_back(0);
			continue;
		}
		const int w = widths[i];
		// With 240 pixels, tabs of 100 stop after two. The first entry is taken even if it is too
		// wide on its own.
		if (total + w > header_width && !run.empty()) {
			break;
		}
		run.push_back(w);
		total += w;
	}

	// With margin 8, 240 pixels of space and a run of 200, the offset is 8 for left, 8 + 120 - 100
	// = 28 for centre and 8 + 240 - 200 = 48 for right.
	switch (tab_align) {
		case ALIGN_LEFT:
			tabs_x_offset = side_margin;
			break;
		case ALIGN_CENTER:
			tabs_x_offset = clamped_int(int64_t(side_margin) + header_width / 2 - total / 2);
			break;
		case ALIGN_RIGHT:
			tabs_x_offset = clamped_int(int64_t(side_margin) + header_width - total);
			break;
	}

	const Rect2 panel_rect(0, float(header_height), size.width, size.height - float(header_height));
	// Paint order makes the overlap: drawing the panel first puts the tabs on top of it, drawing
	// it later covers the tabs that are not current where they meet it. The current tab is painted
	// after the panel in both cases.
	if (all_tabs_in_front && panel.is_valid()) {
		panel->draw(ci, panel_rect);
	}
	int64_t x = 0;
	int64_t current_x = 0;
	for (int j = 0; j < int(run.size()); j++) {
		const int index = first_shown_tab + j;
		const Tab &tab = list[index];
		if (tab.hidden) {
			continue;
		}
		if (tab.disabled) {
			_paint_tab(list, look, tab_disabled, color_disabled, index, clamped_int(tabs_x_offset + x));
		} else if (index == current_tab) {
			current_x = x;
		} else {
			_paint_tab(list, look, tab_bg, color_bg, index, clamped_int(tabs_x_offset + x));
		}
		x += run[j];
		// Tells the input methods where the drawn row ends, and the increment arrow whether more
		// tabs follow.
		last_shown_tab = index;
	}
	if (!all_tabs_in_front && panel.is_valid()) {
		panel->draw(ci, panel_rect);
	}
	if (count > 0 && first_shown_tab <= current_tab && current_tab < first_shown_tab + int(run.size())) {
		_paint_tab(list, look, tab_fg, color_fg, current_tab, clamped_int(tabs_x_offset + current_x));
	}

	// Buttons are laid out from the right edge inwards: menu, increment, decrement. Width 300 with
	// icons of 20, 16 and 16 gives 280, 264 and 248. _gui_input works out the same limits by
	// itself, so a change here needs one there.
	x = gui_int(size.width);
	if (popup) {
		x -= icon_width(menu);
		const Ref<Texture> icon = menu_under_mouse ? menu_hl : menu;
		draw_texture(icon, Point2(float(x), float((header_height - icon_height(icon)) / 2)));
	}
	if (arrows_shown) {
		const Color half(1, 1, 1, 0.5f);
		x -= icon_width(incr);
		const float iy = float((header_height - icon_height(incr)) / 2);
		if (last_shown_tab < count - 1) {
			draw_texture(highlighted_arrow == 1 ? incr_hl : incr, Point2(float(x), iy));
		} else {
			draw_texture(incr, Point2(float(x), iy), half);
		}
		x -= icon_width(decr);
		const float dy = float((header_height - icon_height(decr)) / 2);
		if (first_shown_tab > 0) {
			draw_texture(highlighted_arrow == 0 ? decr_hl : decr, Point2(float(x), dy));
		} else {
			draw_texture(decr, Point2(float(x), dy), half);
		}
	}
}

// Repeats the width sums of _draw for use outside a draw, with arrows_shown as the last draw left
// it.
int TabContainer::_header_width(bool p_popup) const {
	const int side_margin = get_constant(theme_names.side_margin);
	int64_t w = gui_int(get_size().width - float(side_margin) * 2.0f);
	if (p_popup) {
		w -= icon_width(get_icon(theme_names.menu));
	}
	if (arrows_shown) {
		w -= icon_width(get_icon(theme_names.increment)) + icon_width(get_icon(theme_names.decrement));
	}
	if (p_popup || arrows_shown) {
		w += side_margin;
	}
	return clamped_int(w);
}

// After a resize, moves the first shown tab back as long as one more fits. With four tabs of 100,
// first_shown_tab 2 and 340 pixels, tab 1 fits at 300 but tab 0 would need 400, so the row starts
// at 1.
void TabContainer::_scroll_back() {
	const TabsRef tabs = _collect_tabs();
	const TabList &list = *tabs;
	const int header_width = _header_width(get_popup() != nullptr);
	const TabLook look = _look();
	int64_t total = 0;
	for (int i = first_shown_tab; i < list.size(); i++) {
		total += _tab_width(list, i, look);
	}
	for (int i = MIN(first_shown_tab, list.size()) - 1; i >= 0; i--) {
		total += _tab_width(list, i, look);
		if (total > header_width) {
			break;
		}
		first_shown_tab--;
	}
}

void TabContainer::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_THEME_CHANGED: {
			minimum_size_changed();
			queue_deferred_call("_on_theme_changed");
		} break;
		case NOTIFICATION_TRANSLATION_CHANGED: {
			minimum_size_changed();
			update();
		} break;
		case NOTIFICATION_RESIZED: {
			_scroll_back();
		} break;
		case NOTIFICATION_DRAW: {
			_draw();
		} break;
		default:
			break;
	}
}

// ---- Input ----

int TabContainer::_tab_index_at_point(const Point2 &p_point) const {
	// Gives -1 for a point left of the row, below the header, over the buttons or past the last
	// drawn tab.
	const TabsRef tabs = _collect_tabs();
	const TabList &list = *tabs;
	const TabLook look = _look();
	if (list.empty() || p_point.x < float(tabs_x_offset) || p_point.y > float(_header_height(list, look))) {
		return -1;
	}
	int buttons = get_popup() ? icon_width(get_icon(theme_names.menu)) : 0;
	if (arrows_shown) {
		buttons += icon_width(get_icon(theme_names.increment)) + icon_width(get_icon(theme_names.decrement));
	}
	if (p_point.x > get_size().width - float(buttons)) {
		return -1;
	}
	// The search takes widths off the distance into the row: offset 28 and x 150 leave 122, the
	// first tab of 100 leaves 22, and the second one contains it. Hidden tabs have width 0 and
	// cannot be hit.
	int64_t px = int64_t(gui_int(p_point.x)) - tabs_x_offset;
	// Tabs may have been removed since the last draw, so last_shown_tab can exceed the list.
	const int last = MIN(last_shown_tab, list.size() - 1);
	for (int i = first_shown_tab; i <= last; i++) {
		const int w = _tab_width(list, i, look);
		if (w > px) {
			return i;
		}
		px -= w;
	}
	return -1;
}

// A press is tried against the menu button, then the arrows, then the tabs, and the first match
// ends the search. Motion changes highlights and leaves the selection alone.
void TabContainer::_gui_input(const Ref<InputEvent> &p_event) {
	ERR_FAIL_COND(p_event.is_null());
	Popup *popup = get_popup();
	const float width = get_size().width;
	const float menu_w = float(icon_width(get_icon(theme_names.menu)));
	const float incr_w = float(icon_width(get_icon(theme_names.increment)));
	const float decr_w = float(icon_width(get_icon(theme_names.decrement)));

	if (const InputEventMouseButton *mb = Object::cast_to<InputEventMouseButton>(p_event.ptr())) {
		if (!mb->is_pressed() || mb->get_button_index() != 1) {
			return;
		}
		const Point2 p = mb->get_position();
		const TabsRef tabs = _collect_tabs();
		const TabList &list = *tabs;
		const TabLook look = _look();
		if (p.x < float(tabs_x_offset) || p.y > float(_header_height(list, look))) {
			return;
		}
		if (popup && p.x > width - menu_w) {
			// Sent before the popup is measured and placed, so a listener can still change its
			// contents.
			emit_signal("pre_popup_pressed");
			const Transform2D own = get_global_transform();
			const Vector2 own_scale = own.get_scale();
			const Vector2 popup_scale = popup->get_global_transform().get_scale();
			// Lines up the right edges: at scale 1, width 300 and a popup width of 120 move it 180
			// to the right. Sizes are local while the position is global, hence both scales.
			const Point2 at = get_global_position() + Vector2(width * own_scale.x - popup->get_size().width * popup_scale.x,
															  float(icon_height(get_icon(theme_names.menu))) * own_scale.y);
			popup->set_global_position(at);
			popup->popup(Rect2());
			return;
		}
		const int count = list.size();
		if (count == 0) {
			return;
		}
		if (arrows_shown) {
			const float offset = popup ? menu_w : 0.0f;
			if (p.x > width - incr_w - offset) {
				if (last_shown_tab < count - 1) {
					first_shown_tab++;
					update();
				}
				// At the end of the row the press is still consumed; otherwise it would go on to
				// the tab search below.
				return;
			}
			if (p.x > width - incr_w - decr_w - offset) {
				if (first_shown_tab > 0) {
					first_shown_tab--;
					update();
				}
				return;
			}
		}
		float px = p.x - float(tabs_x_offset);
		const int last = MIN(last_shown_tab, count - 1);
		for (int i = first_shown_tab; i <= last; i++) {
			if (list[i].hidden) {
				continue;
			}
			const int w = _tab_width(list, i, look);
			if (float(w) > px) {
				if (!list[i].disabled) {
					set_current_tab(i);
				}
				return;
			}
			px -= float(w);
		}
		return;
	}

	const InputEventMouseMotion *mm = Object::cast_to<InputEventMouseMotion>(p_event.ptr());
	if (!mm) {
		return;
	}
	const Point2 p = mm->get_position();
	const TabsRef tabs = _collect_tabs();
	const TabList &list = *tabs;
	if (p.x < float(tabs_x_offset) || p.y > float(_header_height(list))) {
		_on_mouse_exited();
		return;
	}
	if (popup) {
		// Menu and arrow highlights exclude each other, so entering the menu button clears the
		// arrow.
		if (p.x >= width - menu_w) {
			if (!menu_under_mouse) {
				menu_under_mouse = true;
				highlighted_arrow = -1;
				update();
			}
			return;
		}
		if (menu_under_mouse) {
			menu_under_mouse = false;
			update();
		}
	}
	if ((list.empty() || !arrows_shown) && menu_under_mouse) {
		highlighted_arrow = -1;
		update();
		return;
	}
	const float offset = popup ? menu_w : 0.0f;
	// 1 is increment, 0 is decrement and -1 is neither, the same codes that _draw compares with.
	int arrow = -1;
	if (p.x >= width - incr_w - offset) {
		arrow = 1;
	} else if (p.x >= width - incr_w - decr_w - offset) {
		arrow = 0;
	}
	if (arrow != highlighted_arrow) {
		highlighted_arrow = arrow;
		update();
	}
}

void TabContainer::_on_mouse_exited() {
	if (menu_under_mouse || highlighted_arrow >= 0) {
		menu_under_mouse = false;
		highlighted_arrow = -1;
		update();
	}
}

// ---- Drag and drop ----

Variant TabContainer::get_drag_data(const Point2 &p_point) {
	if (!drag_to_rearrange_enabled) {
		return Variant();
	}
	const int tab = _tab_index_at_point(p_point);
	if (tab < 0) {
		return Variant();
	}
	Tabs::show_tab_drag_preview(this, get_tab_icon(tab), get_tab_title(tab));

	// The drop finds the tab again by path and index, so no pointer has to survive the drag. The
	// key names are repeated in can_drop_data and drop_data and must match.
	Dictionary data;
	data["type"] = "tabc_element";
	data["tabc_element"] = tab;
	data["from_path"] = get_path();
	return data;
}

// Finds the container a foreign tab came from. Group -1 turns the exchange off; otherwise both
// sides must be in the same group. Null means that the tab cannot be taken.
TabContainer *TabContainer::_group_peer(const NodePath &p_path) const {
	if (tabs_rearrange_group == -1) {
		return nullptr;
	}
	TabContainer *other = Object::cast_to<TabContainer>(get_node(p_path));
	return other && other->tabs_rearrange_group == tabs_rearrange_group ? other : nullptr;
}

bool TabContainer::can_drop_data(const Point2 &p_point, const Variant &p_data) const {
	(void)p_point;
	// The point does not matter: a drop away from the tabs is accepted too and counts as the end
	// of the row.
	if (!drag_to_rearrange_enabled) {
		return false;
	}
	// The type is checked before the conversion, so data of other kinds becomes an empty
	// dictionary and is refused.
	const Dictionary d = p_data.get_type() == Variant::DICTIONARY ? Dictionary(p_data) : Dictionary();
	if (!d.has("type") || String(d.get_or_nil("type")) != "tabc_element") {
		return false;
	}
	const NodePath from = d.get_or_nil("from_path");
	if (from == get_path()) {
		return true;
	}
	return _group_peer(from) != nullptr;
}

void TabContainer::drop_data(const Point2 &p_point, const Variant &p_data) {
	if (!drag_to_rearrange_enabled) {
		return;
	}
	// Taken before a tab moves, since moving changes the row being tested.
	int hover = _tab_index_at_point(p_point);
	const Dictionary d = p_data.get_type() == Variant::DICTIONARY ? Dictionary(p_data) : Dictionary();
	if (!d.has("type")) {
		return;
	}
	if (String(d.get_or_nil("type")) == "tabc_element") {
		const int index = d.get_or_nil("tabc_element");
		const NodePath from = d.get_or_nil("from_path");
		TabContainer *source = from == get_path() ? this : _group_peer(from);
		if (source == this) {
			Control *moving = get_tab_control(index);
			// A tab that is not there moves nothing, so nothing is selected either.
			ERR_FAIL_COND(!moving);
			// Away from the tabs means the last place, which is index 2 with three tabs.
			if (hover < 0) {
				hover = get_tab_count() - 1;
			}
			move_child(moving, hover);
			set_current_tab(hover);
		} else if (source) {
			Control *moving = source->get_tab_control(index);
			ERR_FAIL_COND(!moving);
			const uint32_t reports = tab_changed_reports;
			// The removal comes first because a node has one parent at a time. The source corrects
			// its own current tab in its deferred call.
			source->remove_child(moving);
			add_child(moving);
			// Counted after the arrival: three tabs here have become four, so the end is index 3.
			if (hover < 0) {
				hover = get_tab_count() - 1;
			}
			move_child(moving, hover);
			set_current_tab(hover);
			// One report of the change: by the arrival or the selection, else here, since
			// the moved control now stands at the current index.
			if (reports == tab_changed_reports) {
				_emit_tab_changed(hover);
			}
		}
	}
	update();
}

// ---- Registration ----

void TabContainer::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("_gui_input", &TabContainer::_gui_input);
	ClassDB::bind_method("get_tab_count", &TabContainer::get_tab_count);
	ClassDB::bind_method("set_current_tab", &TabContainer::set_current_tab);
	ClassDB::bind_method("get_current_tab", &TabContainer::get_current_tab);
	ClassDB::bind_method("get_previous_tab", &TabContainer::get_previous_tab);
	ClassDB::bind_method("get_current_tab_control", &TabContainer::get_current_tab_control);
	ClassDB::bind_method("get_tab_control", &TabContainer::get_tab_control);
	ClassDB::bind_method("set_tab_align", &TabContainer::set_tab_align);
	ClassDB::bind_method("get_tab_align", &TabContainer::get_tab_align);
	ClassDB::bind_method("set_tabs_visible", &TabContainer::set_tabs_visible);
	ClassDB::bind_method("are_tabs_visible", &TabContainer::are_tabs_visible);
	ClassDB::bind_method("set_all_tabs_in_front", &TabContainer::set_all_tabs_in_front);
	ClassDB::bind_method("is_all_tabs_in_front", &TabContainer::is_all_tabs_in_front);
	ClassDB::bind_method("set_tab_title", &TabContainer::set_tab_title);
	ClassDB::bind_method("get_tab_title", &TabContainer::get_tab_title);
	ClassDB::bind_method("set_tab_icon", &TabContainer::set_tab_icon);
	ClassDB::bind_method("get_tab_icon", &TabContainer::get_tab_icon);
	ClassDB::bind_method("set_tab_disabled", &TabContainer::set_tab_disabled);
	ClassDB::bind_method("get_tab_disabled", &TabContainer::get_tab_disabled);
	ClassDB::bind_method("set_popup", &TabContainer::set_popup);
	ClassDB::bind_method("get_popup", &TabContainer::get_popup);
	ClassDB::bind_method("set_drag_to_rearrange_enabled", &TabContainer::set_drag_to_rearrange_enabled);
	ClassDB::bind_method("get_drag_to_rearrange_enabled", &TabContainer::get_drag_to_rearrange_enabled);
	ClassDB::bind_method("set_tabs_rearrange_group", &TabContainer::set_tabs_rearrange_group);
	ClassDB::bind_method("get_tabs_rearrange_group", &TabContainer::get_tabs_rearrange_group);
	ClassDB::bind_method("set_use_hidden_tabs_for_min_size", &TabContainer::set_use_hidden_tabs_for_min_size);
	ClassDB::bind_method("get_use_hidden_tabs_for_min_size", &TabContainer::get_use_hidden_tabs_for_min_size);
	// These are called by name, through signals and deferred calls, so the strings here must match
	// those used in connect and queue_deferred_call.
	ClassDB::bind_method("_child_renamed_callback", &TabContainer::_child_renamed_callback);
	ClassDB::bind_method("_on_theme_changed", &TabContainer::_on_theme_changed);
	ClassDB::bind_method("_on_mouse_exited", &TabContainer::_on_mouse_exited);
	ClassDB::bind_method("_update_current_tab", &TabContainer::_update_current_tab);

	ClassDB::add_signal(cls, MethodSignature("tab_changed", PropertyInfo(Variant::INT, "tab")));
	ClassDB::add_signal(cls, MethodSignature("tab_selected", PropertyInfo(Variant::INT, "tab")));
	ClassDB::add_signal(cls, MethodSignature("pre_popup_pressed"));

	// The hint's names stand for the alignment values by position, so their order must follow the
	// ALIGN constants.
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "tab_align", PROPERTY_HINT_ENUM, "Left,Center,Right"), "set_tab_align",
			"get_tab_align");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "current_tab", PROPERTY_HINT_RANGE, "-1,4096,1", PROPERTY_USAGE_EDITOR),
			"set_current_tab", "get_current_tab");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "tabs_visible"), "set_tabs_visible", "are_tabs_visible");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "all_tabs_in_front"), "set_all_tabs_in_front", "is_all_tabs_in_front");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "drag_to_rearrange_enabled"), "set_drag_to_rearrange_enabled",
			"get_drag_to_rearrange_enabled");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "use_hidden_tabs_for_min_size"), "set_use_hidden_tabs_for_min_size",
			"get_use_hidden_tabs_for_min_size");

	ClassDB::bind_integer_constant(cls, StringName(), "ALIGN_LEFT", ALIGN_LEFT);
	ClassDB::bind_integer_constant(cls, StringName(), "ALIGN_CENTER", ALIGN_CENTER);
	ClassDB::bind_integer_constant(cls, StringName(), "ALIGN_RIGHT", ALIGN_RIGHT);
}
