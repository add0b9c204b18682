/*
 * Keeps a list of text and icon entries with their selection, and exposes the control to scripts,
 * the editor and saved scenes. A change that can move items goes through _relayout, which marks
 * the layout stale in shape_changed, while a purely visual one only asks for a redraw. The
 * selection is held as a flag in each item, as the number of flagged items in selected_count and
 * as the index current, so code that touches one has to mind the others. The public select and
 * set_current are thin wrappers over _select and _set_current, which do the work. Saved scenes go
 * through _get_items and _set_items, which carry just part of an item.
 */
#include "scene/gui/item_list.h"

#include "core/class_db.h"
#include "core/os/os.h"
#include "core/project_settings.h"
#include "scene/gui/gui_int.h"
#include "scene/gui/scroll_bar.h"
#include "scene/resources/texture.h"

namespace {

// One constant serves the definition, the lookup and the hint, so the three cannot drift apart.
const char *const SEARCH_INTERVAL_SETTING = "gui/timers/incremental_search_max_interval_msec";

// Ascending by text, code point by code point.
struct ItemTextLess {
	// Code point order is not dictionary order: "Zebra" sorts before "apple" because Z (90) is
	// below a (97), and "item10" before "item2" because 1 is below 2.
	bool operator()(const ItemList::Item &p_a, const ItemList::Item &p_b) const { return p_a.text < p_b.text; }
};

} // namespace

ItemList::ItemList() {
	// The position of a name in this table is its index in action_names, so the order has to match
	// the constants that end with ACTION_COUNT. An entry missing at the end would leave a null
	// pointer in the array.
	const char *const actions[ACTION_COUNT] = { "ui_up", "ui_down", "ui_page_up", "ui_page_down", "ui_left", "ui_right",
		"ui_cancel", "ui_select", "ui_accept" };
	for (int i = 0; i < ACTION_COUNT; i++) {
		action_names[i] = StringName(actions[i]);
	}
	VScrollBar *scroll_bar = new_object<VScrollBar>();
	scroll_bar_part = scroll_bar;
	add_child(scroll_bar);
	// Set at the start so that the first layout is not skipped as up to date.
	shape_changed = true;
	// The handler is found by its name, so it works only because register_methods binds
	// "_scroll_changed" under the same spelling.
	scroll_bar->connect("value_changed", this, "_scroll_changed");
	set_focus_mode(FOCUS_ALL);
	// Rows scrolled partly past an edge would otherwise be drawn outside the control.
	set_clip_contents(true);
}

ItemList::~ItemList() {
	items.clear();
	separators.clear();
}

// Nothing is measured here: the flag records that the cached arrangement is stale, and update()
// asks for the redraw. The rect_cache of the items is left alone, so get_item_rect can still
// return an earlier rectangle straight after a change.
void ItemList::_relayout() {
	shape_changed = true;
	update();
}

uint64_t ItemList::_get_ticks_msec() const {
	const OS *os = OS::get_singleton();
	// Without an OS object the clock stands at 0, so a difference between two readings is 0 as
	// well.
	return os ? os->get_ticks_msec() : 0;
}

// Defines the setting with its default and hint.
static void define_search_interval(ProjectSettings *p_settings) {
	p_settings->define_setting_default(SEARCH_INTERVAL_SETTING, 2000);
	p_settings->set_custom_property_info(SEARCH_INTERVAL_SETTING,
			PropertyInfo(Variant::INT, SEARCH_INTERVAL_SETTING, PROPERTY_HINT_RANGE, "0,10000,1,or_greater"));
}

// Reads the setting afresh at each call, so a changed project value counts from the next call on.
int64_t ItemList::search_interval_setting() {
	ProjectSettings *settings = ProjectSettings::get_singleton();
	if (!settings) {
		// Has to equal the default in define_search_interval, so that the interval is the same
		// with and without project settings.
		return 2000;
	}
	// register_methods skips the definition when no ProjectSettings object exists at that moment;
	// this makes up for it on first use.
	if (!settings->has_setting(SEARCH_INTERVAL_SETTING)) {
		define_search_interval(settings);
	}
	return int(settings->get(SEARCH_INTERVAL_SETTING));
}

// ---- Items ----

void ItemList::add_item(const String &p_text, const Ref<Texture> &p_icon, bool p_selectable) {
	// The new item goes to the end, so its index is items.size() - 1 right after the call;
	// _set_items relies on that. It starts unselected as far as the counters go: selected_count
	// and current stay as they are.
	Item item;
	item.icon = p_icon;
	item.text = p_text;
	item.selectable = p_selectable;
	items.push_back(item);
	_relayout();
}

void ItemList::add_icon_item(const Ref<Texture> &p_icon, bool p_selectable) {
	add_item(String(), p_icon, p_selectable);
}

// The setters: an index check, the change, then what the change invalidates.
namespace {
// Tells ITEM_SET how much work follows a change. CHANGE_LAYOUT includes the redraw, since
// _relayout also calls update(); with CHANGE_NONE the value is stored and no redraw is requested.
enum ItemChange {
	CHANGE_NONE,
	CHANGE_REDRAW,
	CHANGE_LAYOUT,
};
} // namespace

// m_body can use two names, item and p_value. A bad index leaves before the write access, so
// nothing changes. Commas in a body must sit inside parentheses, as in the Rect2i of the icon
// region, or the preprocessor would split the argument.
#define ITEM_SET(m_name, m_type, m_body, m_change)     \
	void ItemList::m_name(int p_idx, m_type p_value) { \
		ERR_FAIL_INDEX(p_idx, items.size());           \
		Item &item = items.write_access[p_idx];        \
		m_body;                                        \
		if (m_change == CHANGE_LAYOUT) {               \
			_relayout();                               \
		} else if (m_change == CHANGE_REDRAW) {        \
			update();                                  \
		}                                              \
	}

// The icon region passes through gui_int because its floats can come from scripts: a NaN width is
// stored as 0, and a huge one saturates instead of causing an undefined cast.
ITEM_SET(set_item_text, const String &, item.text = p_value, CHANGE_LAYOUT)
ITEM_SET(set_item_icon, const Ref<Texture> &, item.icon = p_value, CHANGE_LAYOUT)
ITEM_SET(set_item_icon_transposed, bool, item.icon_transposed = p_value, CHANGE_LAYOUT)
ITEM_SET(set_item_icon_region, const Rect2 &,
		item.icon_region = Rect2i(gui_int(p_value.position.x), gui_int(p_value.position.y), gui_int(p_value.size.x),
				gui_int(p_value.size.y)),
		CHANGE_LAYOUT)
ITEM_SET(set_item_icon_modulate, const Color &, item.icon_modulate = p_value, CHANGE_REDRAW)
ITEM_SET(set_item_selectable, bool, item.selectable = p_value, CHANGE_NONE)
ITEM_SET(set_item_disabled, bool, item.disabled = p_value, CHANGE_REDRAW)
ITEM_SET(set_item_metadata, const Variant &, item.metadata = p_value, CHANGE_LAYOUT)
ITEM_SET(set_item_custom_bg_color, const Color &, item.custom_bg = p_value, CHANGE_NONE)
ITEM_SET(set_item_custom_fg_color, const Color &, item.custom_fg = p_value, CHANGE_NONE)
ITEM_SET(set_item_tooltip_enabled, bool, item.tooltip_enabled = p_value, CHANGE_NONE)
ITEM_SET(set_item_tooltip, const String &, item.tooltip = p_value, CHANGE_LAYOUT)
#undef ITEM_SET

#define ITEM_GET(m_name, m_type, m_expr, m_empty)       \
	m_type ItemList::m_name(int p_idx) const {          \
		ERR_FAIL_INDEX_V(p_idx, items.size(), m_empty); \
		const Item &item = items[p_idx];                \
		return m_expr;                                  \
	}

ITEM_GET(get_item_text, String, item.text, String())
ITEM_GET(get_item_icon, Ref<Texture>, item.icon, Ref<Texture>())
ITEM_GET(is_item_icon_transposed, bool, item.icon_transposed, false)
ITEM_GET(get_item_icon_region, Rect2,
		Rect2(float(item.icon_region.x), float(item.icon_region.y), float(item.icon_region.width), float(item.icon_region.height)),
		Rect2())
ITEM_GET(get_item_icon_modulate, Color, item.icon_modulate, Color(0, 0, 0, 1))
ITEM_GET(is_item_selectable, bool, item.selectable, false)
ITEM_GET(is_item_disabled, bool, item.disabled, false)
ITEM_GET(get_item_metadata, Variant, item.metadata, Variant())
ITEM_GET(get_item_custom_bg_color, Color, item.custom_bg, Color(0, 0, 0, 1))
ITEM_GET(get_item_custom_fg_color, Color, item.custom_fg, Color(0, 0, 0, 1))
ITEM_GET(is_item_tooltip_enabled, bool, item.tooltip_enabled, false)
ITEM_GET(get_item_tooltip, String, item.tooltip, String())
ITEM_GET(is_selected, bool, item.selected, false)
ITEM_GET(get_item_rect, Rect2, item.rect_cache, Rect2())
#undef ITEM_GET

Size2 ItemList::get_icon_size(int p_idx) const {
	// Gives the unscaled size of the icon: neither icon_scale nor fixed_icon_size enters here. An
	// item without an icon has size zero.
	ERR_FAIL_INDEX_V(p_idx, items.size(), Size2());
	const Item &item = items[p_idx];
	if (item.icon.is_null()) {
		return Size2();
	}
	Size2 size;
	// The region counts only when both sides are nonzero; a region of 0 by 32 falls back to the
	// whole texture. A negative side is accepted and measured by its magnitude, so -16 by 32 gives
	// 16 by 32.
	if (item.icon_region.width != 0 && item.icon_region.height != 0) {
		size = Size2(std::abs(float(item.icon_region.width)), std::abs(float(item.icon_region.height)));
	} else {
		size = item.icon->get_size();
	}
	// Comes last so that it applies to region and texture alike: 16 by 32 becomes 32 by 16.
	if (item.icon_transposed) {
		size = Size2(size.y, size.x);
	}
	return size;
}

// ---- Selection ----

bool ItemList::_select(int p_idx, bool p_single) {
	// Common path of select and of _set_current in single mode. It has two branches: an exclusive
	// selection, which also moves current, and an addition to a multiple selection, which leaves
	// current where it is. No signal is emitted here.
	ERR_FAIL_INDEX_V(p_idx, items.size(), false);
	Item *all = items.ptrw();
	bool changed = false;
	if (p_single || select_mode == SELECT_SINGLE) {
		// The refusal comes before any write, so asking for a disabled or unselectable item keeps
		// the existing selection.
		if (!all[p_idx].selectable || all[p_idx].disabled) {
			return false;
		}
		// A count of 1 together with a flag on current proves that current is the sole selected
		// item, so clearing that one flag is enough. The range tests come before the array access
		// because current is -1 when there is none.
		const bool only_current = selected_count == 1 && current >= 0 && current < items.size() && all[current].selected;
		if (selected_count == 0 || only_current) {
			// The usual case, one item selected and current, or none: no scan needed.
			if (only_current) {
				all[current].selected = false;
			}
			changed = !all[p_idx].selected || current != p_idx;
			all[p_idx].selected = true;
		} else {
			// Reached when several items are flagged or the flagged one is not current. With items
			// 1 and 4 selected, choosing 2 clears both and sets 2 in one pass, after which the
			// count of 1 set below is right again.
			for (int i = 0; i < items.size(); i++) {
				const bool selected = i == p_idx;
				changed = changed || all[i].selected != selected;
				all[i].selected = selected;
			}
			changed = changed || current != p_idx;
		}
		selected_count = 1;
		current = p_idx;
		// Drops a pending ensure_current_is_visible request. To select an item and scroll to it,
		// call select first and ensure_current_is_visible afterwards.
		ensure_selected_visible = false;
	} else if (all[p_idx].selectable && !all[p_idx].disabled) {
		changed = !all[p_idx].selected;
		all[p_idx].selected = true;
		// Counts only a real transition, so selecting the same item twice still adds 1.
		selected_count += changed ? 1 : 0;
	}
	update();
	return changed;
}

void ItemList::select(int p_idx, bool p_single) {
	_select(p_idx, p_single);
}

void ItemList::unselect(int p_idx) {
	ERR_FAIL_INDEX(p_idx, items.size());
	// The flag must be read before the next line clears it. Unselecting an item that was not
	// selected subtracts 0.
	selected_count -= items[p_idx].selected ? 1 : 0;
	items.write_access[p_idx].selected = false;
	if (select_mode == SELECT_SINGLE) {
		current = -1;
	}
	update();
}

void ItemList::unselect_all() {
	if (items.empty()) {
		return;
	}
	// Fetched once for the loop; the pointer stays good because nothing here adds or removes
	// items.
	Item *all = items.ptrw();
	for (int i = 0; i < items.size(); i++) {
		all[i].selected = false;
	}
	selected_count = 0;
	current = -1;
	update();
}

// Indices come out in ascending order. In single mode the search stops at the first flagged item,
// so the result has at most one entry.
PoolVector<int> ItemList::get_selected_items() {
	PoolVector<int> selected;
	for (int i = 0; i < items.size(); i++) {
		if (items[i].selected) {
			selected.push_back(i);
			if (select_mode == SELECT_SINGLE) {
				break;
			}
		}
	}
	return selected;
}

// Answers from the counter without a scan, which is why each place that sets, clears or removes a
// flagged item has to adjust selected_count.
bool ItemList::is_anything_selected() {
	return selected_count > 0;
}

bool ItemList::_set_current(int p_current) {
	ERR_FAIL_INDEX_V(p_current, items.size(), false);
	// In single mode the current item and the selected one are the same thing, so the move is a
	// selection and can be refused for a disabled item. In multi mode only the index moves and the
	// flags stay, whatever the state of the target item.
	if (select_mode == SELECT_SINGLE) {
		return _select(p_current, true);
	}
	const bool changed = current != p_current;
	current = p_current;
	update();
	return changed;
}

void ItemList::set_current(int p_current) {
	_set_current(p_current);
}

// ---- Order ----

void ItemList::move_item(int p_from_idx, int p_to_idx) {
	ERR_FAIL_INDEX(p_from_idx, items.size());
	ERR_FAIL_INDEX(p_to_idx, items.size());
	// Taken before the list is altered, because the indices refer to the old order. In single
	// mode, if item 2 is selected and moves to 5, current becomes 5.
	const PoolVector<int> selected = get_selected_items();
	if (selected.size() > 0 && selected[0] == p_from_idx) {
		current = p_to_idx;
	}
	// A copy, not a reference: the element is about to be removed. The copy carries the selected
	// flag along, so selected_count needs no change.
	const Item item = items[p_from_idx];
	items.remove(p_from_idx);
	// p_to_idx is the final position, counted after the removal. Moving 0 to 2 in A B C D gives B
	// C D and then B C A D. The last index is valid too, as it then equals the shortened size and
	// appends.
	items.insert(p_to_idx, item);
	_relayout();
}

void ItemList::remove_item(int p_idx) {
	ERR_FAIL_INDEX(p_idx, items.size());
	// Must precede the removal, since the flag disappears with the item.
	selected_count -= items[p_idx].selected ? 1 : 0;
	items.remove(p_idx);
	_relayout();
	// Later items have moved down by one, so an index remembered from before could name a
	// different item.
	defer_select_single = -1;
}

void ItemList::clear() {
	items.clear();
	selected_count = 0;
	current = -1;
	// There is no current item left to scroll to.
	ensure_selected_visible = false;
	_relayout();
	defer_select_single = -1;
}

void ItemList::sort_items_by_text() {
	// Flags travel with their items, so selected_count stays right, but current is a position and
	// may now name another item.
	items.sort_custom<ItemTextLess>();
	_relayout();
	// Example: B (selected, index 0) and A sort to A, B while current is still 0. The loop finds B
	// at 1, and select sees that item 0 is not flagged, takes the scanning branch and sets current
	// to 1.
	if (select_mode == SELECT_SINGLE) {
		for (int i = 0; i < items.size(); i++) {
			if (items[i].selected) {
				select(i, true);
				break;
			}
		}
	}
}

// ---- The stored items: text, icon and disabled flag of each ----

Array ItemList::_get_items() const {
	// Writes a flat array with three entries per item, so two items give six. The order text,
	// icon, disabled is the stored format and must match _set_items. Selection, metadata,
	// tooltips, colours and the selectable flag are not included.
	Array stored;
	for (int i = 0; i < items.size(); i++) {
		stored.push_back(items[i].text);
		stored.push_back(items[i].icon);
		stored.push_back(items[i].disabled);
	}
	return stored;
}

void ItemList::_set_items(const Array &p_items) {
	// Tested before clear(), so an array of, say, 7 entries is rejected and the current items
	// survive.
	ERR_FAIL_COND(p_items.size() % 3);
	clear();
	for (int i = 0; i + 2 < p_items.size(); i += 3) {
		const String text = p_items[i];
		// An entry that holds no Texture yields a null pointer, and the item is then added without
		// an icon.
		Texture *icon = Object::cast_to<Texture>(p_items[i + 1].operator Object *());
		add_item(text, icon ? Ref<Texture>(icon) : Ref<Texture>(), true);
		// The disabled flag is not a parameter of add_item, so it is set afterwards on the item
		// just appended.
		set_item_disabled(items.size() - 1, p_items[i + 2]);
	}
}

// ---- Settings of the whole list ----

void ItemList::set_fixed_column_width(int p_size) {
	// Zero is accepted; a negative width is refused and the previous value stays.
	ERR_FAIL_COND(p_size < 0);
	fixed_column_width = p_size;
	_relayout();
}

void ItemList::set_same_column_width(bool p_enable) {
	same_column_width = p_enable;
	_relayout();
}

void ItemList::set_max_text_lines(int p_lines) {
	ERR_FAIL_COND(p_lines < 1);
	max_text_lines = p_lines;
	_relayout();
}

void ItemList::set_max_columns(int p_amount) {
	ERR_FAIL_COND(p_amount < 0);
	max_columns = p_amount;
	_relayout();
}

void ItemList::set_select_mode(SelectMode p_mode) {
	// Flags, count and current are kept. After a switch from multi to single several items can
	// remain flagged until the next successful select clears the others.
	select_mode = p_mode;
	update();
}

void ItemList::set_icon_mode(IconMode p_mode) {
	// The 2 is the number of icon modes. A further mode needs a larger limit here and another name
	// in the "Top,Left" hint.
	ERR_FAIL_INDEX((int)p_mode, 2);
	icon_mode = p_mode;
	_relayout();
}

void ItemList::set_fixed_icon_size(const Vector2 &p_size) {
	fixed_icon_size = p_size;
	update();
}

void ItemList::set_auto_height(bool p_enable) {
	auto_height = p_enable;
	_relayout();
}

void ItemList::ensure_current_is_visible() {
	// Only leaves a request; no scrolling happens in this call.
	ensure_selected_visible = true;
	update();
}

void ItemList::_scroll_changed(double p_value) {
	(void)p_value;
	// The value is not needed here. Scrolling asks for a redraw without marking the layout stale,
	// as the arrangement of the items does not depend on it.
	update();
}

Size2 ItemList::get_minimum_size() const {
	// The width stays 0 even with auto_height on, so the text never forces the control wider. The
	// height is the stored auto_height_value, not a fresh measurement.
	return auto_height ? Size2(0, auto_height_value) : Size2();
}

// ---- Registration ----

void ItemList::register_methods() {
	const StringName cls = get_class_static();
	// Values after the method pointer are defaults for its last parameters: a script may call
	// add_item with the text alone and gets no icon and a selectable item.
	ClassDB::bind_method("add_item", &ItemList::add_item, Ref<Texture>(), true);
	ClassDB::bind_method("add_icon_item", &ItemList::add_icon_item, true);
	ClassDB::bind_method("set_item_text", &ItemList::set_item_text);
	ClassDB::bind_method("get_item_text", &ItemList::get_item_text);
	ClassDB::bind_method("set_item_icon", &ItemList::set_item_icon);
	ClassDB::bind_method("get_item_icon", &ItemList::get_item_icon);
	ClassDB::bind_method("set_item_icon_transposed", &ItemList::set_item_icon_transposed);
	ClassDB::bind_method("is_item_icon_transposed", &ItemList::is_item_icon_transposed);
	ClassDB::bind_method("set_item_icon_region", &ItemList::set_item_icon_region);
	ClassDB::bind_method("get_item_icon_region", &ItemList::get_item_icon_region);
	ClassDB::bind_method("set_item_icon_modulate", &ItemList::set_item_icon_modulate);
	ClassDB::bind_method("get_item_icon_modulate", &ItemList::get_item_icon_modulate);
	ClassDB::bind_method("set_item_selectable", &ItemList::set_item_selectable);
	ClassDB::bind_method("is_item_selectable", &ItemList::is_item_selectable);
	ClassDB::bind_method("set_item_disabled", &ItemList::set_item_disabled);
	ClassDB::bind_method("is_item_disabled", &ItemList::is_item_disabled);
	ClassDB::bind_method("set_item_metadata", &ItemList::set_item_metadata);
	ClassDB::bind_method("get_item_metadata", &ItemList::get_item_metadata);
	ClassDB::bind_method("set_item_custom_bg_color", &ItemList::set_item_custom_bg_color);
	ClassDB::bind_method("get_item_custom_bg_color", &ItemList::get_item_custom_bg_color);
	ClassDB::bind_method("set_item_custom_fg_color", &ItemList::set_item_custom_fg_color);
	ClassDB::bind_method("get_item_custom_fg_color", &ItemList::get_item_custom_fg_color);
	ClassDB::bind_method("set_item_tooltip_enabled", &ItemList::set_item_tooltip_enabled);
	ClassDB::bind_method("is_item_tooltip_enabled", &ItemList::is_item_tooltip_enabled);
	ClassDB::bind_method("set_item_tooltip", &ItemList::set_item_tooltip);
	ClassDB::bind_method("get_item_tooltip", &ItemList::get_item_tooltip);
	ClassDB::bind_method("select", &ItemList::select, true);
	ClassDB::bind_method("unselect", &ItemList::unselect);
	ClassDB::bind_method("unselect_all", &ItemList::unselect_all);
	ClassDB::bind_method("is_selected", &ItemList::is_selected);
	ClassDB::bind_method("get_selected_items", &ItemList::get_selected_items);
	ClassDB::bind_method("move_item", &ItemList::move_item);
	ClassDB::bind_method("get_item_count", &ItemList::get_item_count);
	ClassDB::bind_method("remove_item", &ItemList::remove_item);
	ClassDB::bind_method("clear", &ItemList::clear);
	ClassDB::bind_method("sort_items_by_text", &ItemList::sort_items_by_text);
	ClassDB::bind_method("set_fixed_column_width", &ItemList::set_fixed_column_width);
	ClassDB::bind_method("get_fixed_column_width", &ItemList::get_fixed_column_width);
	ClassDB::bind_method("set_same_column_width", &ItemList::set_same_column_width);
	ClassDB::bind_method("is_same_column_width", &ItemList::is_same_column_width);
	ClassDB::bind_method("set_max_text_lines", &ItemList::set_max_text_lines);
	ClassDB::bind_method("get_max_text_lines", &ItemList::get_max_text_lines);
	ClassDB::bind_method("set_max_columns", &ItemList::set_max_columns);
	ClassDB::bind_method("get_max_columns", &ItemList::get_max_columns);
	ClassDB::bind_method("set_select_mode", &ItemList::set_select_mode);
	ClassDB::bind_method("get_select_mode", &ItemList::get_select_mode);
	ClassDB::bind_method("set_icon_mode", &ItemList::set_icon_mode);
	ClassDB::bind_method("get_icon_mode", &ItemList::get_icon_mode);
	ClassDB::bind_method("set_fixed_icon_size", &ItemList::set_fixed_icon_size);
	ClassDB::bind_method("get_fixed_icon_size", &ItemList::get_fixed_icon_size);
	ClassDB::bind_method("set_icon_scale", &ItemList::set_icon_scale);
	ClassDB::bind_method("get_icon_scale", &ItemList::get_icon_scale);
	ClassDB::bind_method("set_allow_rmb_select", &ItemList::set_allow_rmb_select);
	ClassDB::bind_method("get_allow_rmb_select", &ItemList::get_allow_rmb_select);
	ClassDB::bind_method("set_allow_reselect", &ItemList::set_allow_reselect);
	ClassDB::bind_method("get_allow_reselect", &ItemList::get_allow_reselect);
	ClassDB::bind_method("set_auto_height", &ItemList::set_auto_height);
	ClassDB::bind_method("has_auto_height", &ItemList::has_auto_height);
	ClassDB::bind_method("is_anything_selected", &ItemList::is_anything_selected);
	ClassDB::bind_method("get_item_at_position", &ItemList::get_item_at_position, false);
	ClassDB::bind_method("ensure_current_is_visible", &ItemList::ensure_current_is_visible);
	ClassDB::bind_method("get_v_scroll", &ItemList::get_v_scroll);
	// Bound although the name starts with an underscore, because the signal connection looks it up
	// by name. The same goes for _set_items and _get_items, the accessors of the "items" property.
	ClassDB::bind_method("_scroll_changed", &ItemList::_scroll_changed);
	ClassDB::bind_method("_gui_input", &ItemList::_gui_input);
	ClassDB::bind_method("_set_items", &ItemList::_set_items);
	ClassDB::bind_method("_get_items", &ItemList::_get_items);

	// Stored with the scene, hidden in the editor and marked internal.
	const uint32_t stored_internal = PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL;
	ClassDB::add_property(cls, PropertyInfo(Variant::ARRAY, "items", PROPERTY_HINT_NONE, "", stored_internal), "_set_items",
			"_get_items");
	// The names in an enum hint stand for the values by position from 0, so their order has to
	// follow SelectMode; the same holds for "Top,Left" and IconMode.
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "select_mode", PROPERTY_HINT_ENUM, "Single,Multi"), "set_select_mode",
			"get_select_mode");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "allow_reselect"), "set_allow_reselect", "get_allow_reselect");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "allow_rmb_select"), "set_allow_rmb_select", "get_allow_rmb_select");
	// The lower bound repeats the check in the setter. The hint guides the editor, while the
	// setter also guards calls from scripts.
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "max_text_lines", PROPERTY_HINT_RANGE, "1,10,1,or_greater"),
			"set_max_text_lines", "get_max_text_lines");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "auto_height"), "set_auto_height", "has_auto_height");
	// A group takes in the properties added after it until the next group begins, so moving a line
	// below can put the property under another heading.
	ClassDB::add_property_group(cls, "Columns", "");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "max_columns", PROPERTY_HINT_RANGE, "0,10,1,or_greater"),
			"set_max_columns", "get_max_columns");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "same_column_width"), "set_same_column_width", "is_same_column_width");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "fixed_column_width", PROPERTY_HINT_RANGE, "0,100,1,or_greater"),
			"set_fixed_column_width", "get_fixed_column_width");
	ClassDB::add_property_group(cls, "Icon", "");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "icon_mode", PROPERTY_HINT_ENUM, "Top,Left"), "set_icon_mode",
			"get_icon_mode");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "icon_scale"), "set_icon_scale", "get_icon_scale");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "fixed_icon_size"), "set_fixed_icon_size", "get_fixed_icon_size");

	// Gives scripts the enum values by name; a value added to either enum needs a line here too.
	const struct {
		const char *name;
		int32_t value;
	} constants[] = {
		{ "ICON_MODE_TOP", ICON_MODE_TOP },
		{ "ICON_MODE_LEFT", ICON_MODE_LEFT },
		{ "SELECT_SINGLE", SELECT_SINGLE },
		{ "SELECT_MULTI", SELECT_MULTI },
	};
	for (const auto &c : constants) {
		ClassDB::bind_integer_constant(cls, StringName(), c.name, c.value);
	}

	// Declares names and arguments only. Selecting through select or set_current emits none of
	// these signals.
	ClassDB::add_signal(cls, MethodSignature("item_selected", PropertyInfo(Variant::INT, "index")));
	ClassDB::add_signal(cls, MethodSignature("item_rmb_selected", PropertyInfo(Variant::INT, "index"), PropertyInfo(Variant::VECTOR2, "at_position")));
	ClassDB::add_signal(cls, MethodSignature("multi_selected", PropertyInfo(Variant::INT, "index"), PropertyInfo(Variant::BOOL, "selected")));
	ClassDB::add_signal(cls, MethodSignature("item_activated", PropertyInfo(Variant::INT, "index")));
	ClassDB::add_signal(cls, MethodSignature("rmb_clicked", PropertyInfo(Variant::VECTOR2, "at_position")));
	ClassDB::add_signal(cls, MethodSignature("nothing_selected"));

	// Defining the setting at registration makes it known before any list asks for the interval.
	if (ProjectSettings *settings = ProjectSettings::get_singleton()) {
		define_search_interval(settings);
	}
}

VScrollBar *ItemList::get_v_scroll() const {
	// The bar remains a child of the list, so the caller receives it without owning it.
	return scroll_bar_part.get();
}
