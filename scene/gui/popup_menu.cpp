/*
 * Implements a popup menu as one ordered list of rows, which may carry text, an icon, a check or
 * radio mark, a state count, an accelerator, a shortcut or the path of a submenu node. Adding,
 * setting or removing rows drops two lazily built tables, one of row bottoms for mouse hits and
 * one of key codes for shortcut searches, and asks for a redraw. Drawing stores each row's top,
 * which is read later to place a submenu beside its row. Mouse and key events move current_index
 * or choose a row, which either opens its submenu or goes through activate_item to the signals.
 * Submenus are nodes found by path: hovering opens them through a delay timer, and a key search
 * walks down into them.
 */
#include "scene/gui/popup_menu.h"

#include <algorithm>
#include <vector>

#include "core/class_db.h"
#include "core/math/math_funcs.h"
#include "core/os/input.h"
#include "core/os/keyboard.h"
#include "core/os/main_loop.h"
#include "core/os/os.h"
#include "core/project_settings.h"
#include "scene/gui/gui_int.h"
#include "scene/main/timer.h"
#include "scene/main/viewport.h"
#include "scene/resources/font.h"
#include "scene/resources/style_box.h"
#include "scene/resources/texture.h"
#include "scene/scene_string_names.h"

namespace {

// These helpers let a theme part be absent: a null style or icon measures zero and draws nothing,
// so the layout code can add the results without a check of its own.
Size2 style_minimum(const Ref<StyleBox> &p_style) {
	return p_style.is_valid() ? p_style->get_minimum_size() : Size2();
}

Point2 style_offset(const Ref<StyleBox> &p_style) {
	return p_style.is_valid() ? p_style->get_offset() : Point2();
}

float style_right(const Ref<StyleBox> &p_style) {
	return p_style.is_valid() ? p_style->get_margin(MARGIN_RIGHT) : 0.0f;
}

Size2 icon_size(const Ref<Texture> &p_icon) {
	return p_icon.is_valid() ? Size2(p_icon->get_width(), p_icon->get_height()) : Size2();
}

void draw_style(const Ref<StyleBox> &p_style, RID p_item, const Rect2 &p_rect) {
	if (p_style.is_valid()) {
		p_style->draw(p_item, p_rect);
	}
}

void draw_icon(const Ref<Texture> &p_icon, RID p_item, const Point2 &p_at, const Color &p_tint) {
	if (p_icon.is_valid()) {
		p_icon->draw(p_item, p_at, p_tint);
	}
}

// A shortcut object may exist without an event inside it. Such a row neither fires by its shortcut
// nor reserves room for the key text on that account.
bool holds_event(const Ref<ShortCut> &p_shortcut) {
	return p_shortcut.is_valid() && p_shortcut->get_shortcut().is_valid();
}

} // namespace

PopupMenu::PopupMenu() {
	set_focus_mode(FOCUS_ALL);
	set_as_toplevel(true);
	// The timer is one-shot, so a start leads to at most one call of _submenu_timeout. The
	// connection is made by method name, so it relies on the binding in register_methods.
	Timer *submenu_delay_timer = new_object<Timer>();
	submenu_delay_timer_part = submenu_delay_timer;
	submenu_delay_timer->set_wait_time(submenu_popup_delay);
	submenu_delay_timer->set_one_shot(true);
	submenu_delay_timer->connect("timeout", this, "_submenu_timeout");
	add_child(submenu_delay_timer);
}

PopupMenu::~PopupMenu() {
	shortcut_users.clear();
	items.clear();
}

// ---- The item store ----

void PopupMenu::_changed_with_size() {
	// For changes that may alter a column width or a row height: the redraw alone would leave the
	// menu at its old minimum size. Changes that touch only the look call update() instead.
	update();
	minimum_size_changed();
}

// Every change to the rows passes here, so the tables made from them never outlive it.
void PopupMenu::_rows_changed() {
	// Both tables are only marked stale here. The bottoms are rebuilt at the next mouse hit test
	// and the key rows at the next key search, so adding many rows in a loop costs no rebuild per
	// row.
	row_bottoms.valid = false;
	key_rows_valid = false;
}

// Parses the row's text once and keeps the result in the item, which is why those fields can be
// written through a const row. set_item_submenu empties them so that a new text is parsed afresh.
const NodePath &PopupMenu::_submenu_path(const Item &p_item) const {
	// A text that does not parse stays unparsed, and is parsed (and reported) again at
	// each lookup, as before it was kept.
	if (p_item.submenu_path.is_empty() && !p_item.submenu.empty()) {
		const NodePath path(p_item.submenu);
		p_item.submenu_path = path;
		// Only a plain single name can be a direct child, and only that kind is worth remembering.
		// "Recent" sets submenu_child_name, while "../Recent", an absolute path, "." and ".."
		// leave it empty and are looked up on each call.
		if (!path.is_empty() && !path.is_absolute() && path.get_name_count() == 1 && path.get_subname_count() == 0) {
			const StringName name = path.get_name(0);
			const SceneStringNames *sn = SceneStringNames::get_singleton();
			if (name != sn->dot && name != sn->doubledot) {
				p_item.submenu_child_name = name;
			}
		}
	}
	return p_item.submenu_path;
}

// The node the row's submenu path leads to, as `get_node` finds it (p_report) or
// `get_node_or_null`. A path naming a child answers the child found last time while that
// child is still there under the name: no other child can bear it then.
Node *PopupMenu::_submenu_node(const Item &p_item, bool p_report) const {
	Node *const known = p_item.submenu_child;
	const int at = p_item.submenu_child_index;
	// The place is compared before the node is touched: a node that left may be gone.
	if (known && child_or_null(at) == known && known->name_ref() == p_item.submenu_child_name) {
		return known;
	}
	const NodePath &path = _submenu_path(p_item);
	Node *found = p_report ? get_node(path) : get_node_or_null(path);
	// A node is kept only if the path is a plain child name and the node really hangs below this
	// menu. The pointer, its cast and its index are written together, since the shortcut at the
	// top trusts the three to describe the same node.
	const bool child = found && !p_item.submenu_child_name.empty() && found->get_parent() == this;
	p_item.submenu_child = child ? found : nullptr;
	p_item.submenu_child_menu = child ? Object::cast_to<PopupMenu>(found) : nullptr;
	p_item.submenu_child_index = child ? found->get_index() : -1;
	return found;
}

PopupMenu *PopupMenu::_submenu_menu(const Item &p_item, bool p_report) const {
	Node *node = _submenu_node(p_item, p_report);
	// A live object keeps its class: the kept child's is looked at once.
	return node && node == p_item.submenu_child ? p_item.submenu_child_menu : Object::cast_to<PopupMenu>(node);
}

// Common end of the add methods for ordinary rows. An id of -1 becomes the row's index, taken
// before the push: with three rows present the new one gets id 3. Ids are not checked for
// duplicates, here or in set_item_id.
void PopupMenu::_append(Item &p_item, const String &p_text, int p_id) {
	p_item.text = p_text;
	p_item.translated_text = tr(StringName(p_text));
	p_item.id = p_id == -1 ? items.size() : p_id;
	items.push_back(p_item);
	_rows_changed();
	_changed_with_size();
}

void PopupMenu::add_item(const String &p_text, int p_id, uint32_t p_accel) {
	Item item;
	item.accelerator = p_accel;
	_append(item, p_text, p_id);
}

void PopupMenu::add_icon_item(const Ref<Texture> &p_icon, const String &p_text, int p_id, uint32_t p_accel) {
	Item item;
	item.icon = p_icon;
	item.accelerator = p_accel;
	_append(item, p_text, p_id);
}

void PopupMenu::add_check_item(const String &p_text, int p_id, uint32_t p_accel) {
	Item item;
	item.accelerator = p_accel;
	item.check_kind = 1;
	_append(item, p_text, p_id);
}

void PopupMenu::add_icon_check_item(const Ref<Texture> &p_icon, const String &p_text, int p_id, uint32_t p_accel) {
	Item item;
	item.icon = p_icon;
	item.accelerator = p_accel;
	item.check_kind = 1;
	_append(item, p_text, p_id);
}

void PopupMenu::add_radio_check_item(const String &p_text, int p_id, uint32_t p_accel) {
	Item item;
	item.accelerator = p_accel;
	item.check_kind = 2;
	_append(item, p_text, p_id);
}

void PopupMenu::add_icon_radio_check_item(const Ref<Texture> &p_icon, const String &p_text, int p_id, uint32_t p_accel) {
	Item item;
	item.icon = p_icon;
	item.accelerator = p_accel;
	item.check_kind = 2;
	_append(item, p_text, p_id);
}

void PopupMenu::add_multistate_item(const String &p_text, int p_max_states, int p_default_state, int p_id, uint32_t p_accel) {
	Item item;
	item.max_states = p_max_states;
	item.state = p_default_state;
	item.accelerator = p_accel;
	_append(item, p_text, p_id);
}

void PopupMenu::add_submenu_item(const String &p_text, const String &p_submenu, int p_id) {
	Item item;
	item.submenu = p_submenu;
	_append(item, p_text, p_id);
}

// Refuses a null shortcut before anything is counted, so a failed call leaves both the rows and
// shortcut_users as they were. The row takes its text from the shortcut's name. p_check_kind is 0
// for no mark, 1 for a check mark and 2 for a radio mark.
void PopupMenu::_append_shortcut(const Ref<Texture> &p_icon, const Ref<ShortCut> &p_shortcut, int p_id, bool p_global,
		int p_check_kind) {
	ERR_FAIL_COND(p_shortcut.is_null());
	_ref_shortcut(p_shortcut);
	Item item;
	item.icon = p_icon;
	item.shortcut = p_shortcut;
	item.shortcut_global = p_global;
	item.check_kind = p_check_kind;
	_append(item, p_shortcut->get_name(), p_id);
}

void PopupMenu::add_shortcut(const Ref<ShortCut> &p_shortcut, int p_id, bool p_global) {
	_append_shortcut(Ref<Texture>(), p_shortcut, p_id, p_global, 0);
}

void PopupMenu::add_icon_shortcut(const Ref<Texture> &p_icon, const Ref<ShortCut> &p_shortcut, int p_id, bool p_global) {
	_append_shortcut(p_icon, p_shortcut, p_id, p_global, 0);
}

void PopupMenu::add_check_shortcut(const Ref<ShortCut> &p_shortcut, int p_id, bool p_global) {
	_append_shortcut(Ref<Texture>(), p_shortcut, p_id, p_global, 1);
}

void PopupMenu::add_icon_check_shortcut(const Ref<Texture> &p_icon, const Ref<ShortCut> &p_shortcut, int p_id, bool p_global) {
	_append_shortcut(p_icon, p_shortcut, p_id, p_global, 1);
}

void PopupMenu::add_radio_check_shortcut(const Ref<ShortCut> &p_shortcut, int p_id, bool p_global) {
	_append_shortcut(Ref<Texture>(), p_shortcut, p_id, p_global, 2);
}

void PopupMenu::add_icon_radio_check_shortcut(const Ref<Texture> &p_icon, const Ref<ShortCut> &p_shortcut, int p_id,
		bool p_global) {
	_append_shortcut(p_icon, p_shortcut, p_id, p_global, 2);
}

void PopupMenu::add_separator(const String &p_label, int p_id) {
	Item item;
	item.separator = true;
	// Unlike _append, this stores an id of -1 as it is. activate_item refuses separators, and
	// should the row later be turned into an ordinary one, it falls back to the index for a
	// negative id.
	item.id = p_id;
	if (!p_label.empty()) {
		item.text = p_label;
		item.translated_text = tr(StringName(p_label));
	}
	items.push_back(item);
	_rows_changed();
	update();
}

// The setters: an index check, the change, then a redraw with or without a minimum-size
// notice.
#define ITEM_SET(m_name, m_type, m_body, m_with_size)   \
	void PopupMenu::m_name(int p_idx, m_type p_value) { \
		ERR_FAIL_INDEX(p_idx, items.size());            \
		Item &item = items.write_access[p_idx];         \
		m_body;                                         \
		_rows_changed();                                \
		if (m_with_size) {                              \
			_changed_with_size();                       \
		} else {                                        \
			update();                                   \
		}                                               \
	}

// Bodies that make several assignments are one parenthesised comma expression, because bare commas
// would split the macro's arguments. Changing the text also renews its translation, and changing
// the submenu forgets the parsed path and the kept child, or the old node would go on being found.
// The checkable and radio setters write the same check_kind, so the later call wins and passing
// false to either clears both kinds.
ITEM_SET(set_item_text, const String &, (item.text = p_value, item.translated_text = tr(StringName(p_value))), true)
ITEM_SET(set_item_icon, const Ref<Texture> &, item.icon = p_value, true)
ITEM_SET(set_item_checked, bool, item.checked = p_value, true)
ITEM_SET(set_item_id, int, item.id = p_value, true)
ITEM_SET(set_item_accelerator, uint32_t, item.accelerator = p_value, true)
ITEM_SET(set_item_metadata, const Variant &, item.metadata = p_value, true)
ITEM_SET(set_item_disabled, bool, item.disabled = p_value, true)
ITEM_SET(set_item_submenu, const String &,
		(item.submenu = p_value, item.submenu_path = NodePath(), item.submenu_child_name = StringName(),
				item.submenu_child = nullptr),
		true)
ITEM_SET(set_item_as_separator, bool, item.separator = p_value, false)
ITEM_SET(set_item_as_checkable, bool, item.check_kind = p_value ? 1 : 0, false)
ITEM_SET(set_item_as_radio_checkable, bool, item.check_kind = p_value ? 2 : 0, false)
ITEM_SET(set_item_tooltip, const String &, item.tooltip = p_value, false)
ITEM_SET(set_item_multistate, int, item.state = p_value, false)
ITEM_SET(set_item_shortcut_disabled, bool, item.shortcut_disabled = p_value, false)
#undef ITEM_SET

void PopupMenu::toggle_item_checked(int p_idx) {
	ERR_FAIL_INDEX(p_idx, items.size());
	items.write_access[p_idx].checked = !items[p_idx].checked;
	_rows_changed();
	_changed_with_size();
}

// Steps to the next state and wraps to 0 at max_states: with three states, 2 becomes 3 and then 0.
// Rows with max_states of 0 or less are not multistate and stay untouched, without a redraw.
void PopupMenu::toggle_item_multistate(int p_idx) {
	ERR_FAIL_INDEX(p_idx, items.size());
	Item &item = items.write_access[p_idx];
	if (item.max_states <= 0) {
		return;
	}
	item.state++;
	if (item.state >= item.max_states) {
		item.state = 0;
	}
	_rows_changed();
	update();
}

void PopupMenu::set_item_shortcut(int p_idx, const Ref<ShortCut> &p_shortcut, bool p_global) {
	ERR_FAIL_INDEX(p_idx, items.size());
	Item &item = items.write_access[p_idx];
	// The old shortcut is released before the new one is counted, while the row still holds a
	// reference to it. Setting the same shortcut again is fine: its count drops and is then raised
	// again, with a fresh connection if this was its only row.
	if (item.shortcut.is_valid()) {
		_unref_shortcut(item.shortcut);
	}
	item.shortcut = p_shortcut;
	item.shortcut_global = p_global;
	if (p_shortcut.is_valid()) {
		_ref_shortcut(p_shortcut);
	}
	_rows_changed();
	update();
}

// Getter counterpart of the setters: a bad index is reported and answered with m_empty, otherwise
// m_expr is evaluated with the row available as item.
#define ITEM_GET(m_name, m_type, m_expr, m_empty)       \
	m_type PopupMenu::m_name(int p_idx) const {         \
		ERR_FAIL_INDEX_V(p_idx, items.size(), m_empty); \
		const Item &item = items[p_idx];                \
		return m_expr;                                  \
	}

// The two mark queries both read check_kind: a radio row (2) counts as checkable too, while a
// check row (1) does not count as radio.
ITEM_GET(get_item_text, String, item.text, String())
ITEM_GET(get_item_icon, Ref<Texture>, item.icon, Ref<Texture>())
ITEM_GET(is_item_checked, bool, item.checked, false)
ITEM_GET(get_item_id, int, item.id, 0)
ITEM_GET(get_item_accelerator, uint32_t, item.accelerator, 0)
ITEM_GET(get_item_metadata, Variant, item.metadata, Variant())
ITEM_GET(is_item_disabled, bool, item.disabled, false)
ITEM_GET(get_item_submenu, String, item.submenu, String())
ITEM_GET(is_item_separator, bool, item.separator, false)
ITEM_GET(is_item_checkable, bool, item.check_kind != 0, false)
ITEM_GET(is_item_radio_checkable, bool, item.check_kind == 2, false)
ITEM_GET(is_item_shortcut_disabled, bool, item.shortcut_disabled, false)
ITEM_GET(get_item_tooltip, String, item.tooltip, String())
ITEM_GET(get_item_shortcut, Ref<ShortCut>, item.shortcut, Ref<ShortCut>())
ITEM_GET(get_item_state, int, item.state, 0)
#undef ITEM_GET

int PopupMenu::get_item_index(int p_id) const {
	// Walks in row order, so when several rows share an id the topmost is returned. An unknown id
	// gives -1, which the index-taking methods reject.
	for (int i = 0; i < items.size(); i++) {
		if (items[i].id == p_id) {
			return i;
		}
	}
	return -1;
}

void PopupMenu::remove_item(int p_idx) {
	ERR_FAIL_INDEX(p_idx, items.size());
	// The shortcut must be released while the row still exists, since the row is where the
	// reference to it is read from. Rows below move up by one, so indices held by callers shift.
	if (items[p_idx].shortcut.is_valid()) {
		_unref_shortcut(items[p_idx].shortcut);
	}
	items.remove(p_idx);
	_rows_changed();
	_changed_with_size();
}

void PopupMenu::clear() {
	// Each row gives back its own use of a shortcut. Emptying the list without this would leave
	// the counts and the change connections behind for rows that are gone.
	for (int i = 0; i < items.size(); i++) {
		if (items[i].shortcut.is_valid()) {
			_unref_shortcut(items[i].shortcut);
		}
	}
	items.clear();
	current_index = -1;
	_rows_changed();
	_changed_with_size();
}

// Flattens the rows into ten values each, in the fixed order that _set_items reads back by offset,
// so a change here needs the same change there. Tooltips, shortcuts and multistate values are not
// part of the array.
Array PopupMenu::_get_items() const {
	Array a;
	for (int i = 0; i < items.size(); i++) {
		const Item &item = items[i];
		a.push_back(item.text);
		a.push_back(item.icon);
		a.push_back(item.check_kind);
		a.push_back(item.checked);
		a.push_back(item.disabled);
		a.push_back(item.id);
		a.push_back(item.accelerator);
		a.push_back(item.metadata);
		a.push_back(item.submenu);
		a.push_back(item.separator);
	}
	return a;
}

void PopupMenu::_set_items(const Array &p_items) {
	// Checked before clear(), so an array whose length is not a multiple of ten is refused with
	// the present rows intact.
	ERR_FAIL_COND(p_items.size() % 10);
	clear();
	for (int i = 0; i < p_items.size(); i += 10) {
		const int idx = items.size();
		add_item(p_items[i + 0], p_items[i + 5]);
		Texture *icon = Object::cast_to<Texture>(p_items[i + 1].operator Object *());
		set_item_icon(idx, icon ? Ref<Texture>(icon) : Ref<Texture>());
		// Kind 2 restores a radio mark and every other nonzero value a check mark.
		const int kind = p_items[i + 2];
		if (kind != 0) {
			items.write_access[idx].check_kind = kind == 2 ? 2 : 1;
			_rows_changed();
			update();
		}
		set_item_checked(idx, p_items[i + 3]);
		set_item_disabled(idx, p_items[i + 4]);
		// Written again although add_item already received it: add_item replaces an id of -1 by
		// the index, and this puts the stored -1 back.
		set_item_id(idx, p_items[i + 5]);
		set_item_metadata(idx, p_items[i + 7]);
		set_item_as_separator(idx, p_items[i + 9]);
		set_item_accelerator(idx, uint32_t(int64_t(p_items[i + 6])));
		set_item_submenu(idx, p_items[i + 8]);
	}
}

// Zero and negative delays become 0.01, so the timer always gets a positive wait time. The value
// is also kept in the member, which answers the getter if the timer is gone.
void PopupMenu::set_submenu_popup_delay(float p_delay) {
	submenu_popup_delay = p_delay <= 0 ? 0.01f : p_delay;
	if (Timer *submenu_delay_timer = submenu_delay_timer_part.get()) {
		submenu_delay_timer->set_wait_time(submenu_popup_delay);
	}
}

float PopupMenu::get_submenu_popup_delay() const {
	const Timer *submenu_delay_timer = submenu_delay_timer_part.get();
	return submenu_delay_timer ? submenu_delay_timer->get_wait_time() : submenu_popup_delay;
}

void PopupMenu::collect_translatable_strings(List<String> *p_strings) const {
	Popup::collect_translatable_strings(p_strings);
	for (int i = 0; i < items.size(); i++) {
		if (!items[i].translated_text.empty()) {
			p_strings->push_back(items[i].translated_text);
		}
	}
}

// ---- Shortcuts and activation ----

void PopupMenu::_ref_shortcut(const Ref<ShortCut> &p_shortcut) {
	// Counts how many rows use a shortcut and connects to its change signal only for the first.
	// Two rows sharing one shortcut give a count of 2 and a single connection, and removing one of
	// the rows keeps that connection alive. The map holds its own reference, so an address used as
	// key stays valid while it is counted.
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	auto it = shortcut_users.find(p_shortcut.ptr());
	if (it != shortcut_users.end()) {
		it->second.count++;
		return;
	}
	shortcut_users[p_shortcut.ptr()] = ShortcutUse{ p_shortcut, 1 };
	p_shortcut->connect(sn->changed, this, sn->update);
}

void PopupMenu::_unref_shortcut(const Ref<ShortCut> &p_shortcut) {
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	auto it = shortcut_users.find(p_shortcut.ptr());
	if (it == shortcut_users.end()) {
		report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!shortcut_refcount.has(p_sc)\" is true.");
		return;
	}
	// Other rows still use the shortcut, so its connection has to stay for their key text to be
	// redrawn.
	if (--it->second.count > 0) {
		return;
	}
	// Erasing drops the map's reference. The caller's reference must still hold the shortcut for
	// the disconnect that follows, which is why callers release before they overwrite or remove
	// the row.
	shortcut_users.erase(it);
	p_shortcut->disconnect(sn->changed, this, sn->update);
}

bool PopupMenu::is_shortcut_counted(const Ref<ShortCut> &p_shortcut) const {
	return shortcut_users.count(p_shortcut.ptr()) != 0;
}

// Picks which of the three hide settings rules a kind of row. The mark is tested first, so a row
// with both a mark and states follows the checkable setting. It takes the two values rather than a
// row, so a menu can also be asked about a row belonging to its submenu.
bool PopupMenu::_closes_on(int32_t p_check_kind, int32_t p_max_states) const {
	if (p_check_kind != 0) {
		return hide_on_checkable_item_selection;
	}
	if (p_max_states > 0) {
		return hide_on_state_item_selection;
	}
	return hide_on_item_selection;
}

void PopupMenu::activate_item(int p_item) {
	ERR_FAIL_INDEX(p_item, items.size());
	ERR_FAIL_COND(items[p_item].separator);
	// Read before anything runs: hiding a parent may reach handlers that change the rows.
	const int32_t check_kind = items[p_item].check_kind;
	const int32_t max_states = items[p_item].max_states;
	// A negative id means none was given, so the id_pressed signal then carries the row index.
	const int id = items[p_item].id >= 0 ? items[p_item].id : p_item;

	// The chain of parent menus closes while every level agrees for this kind of row.
	Node *next = get_parent();
	// Climbs from the direct parent and stops at the first node that is not a PopupMenu or at the
	// first menu that wants to stay open. Menus above that one stay open too, even if their own
	// setting would close them.
	while (PopupMenu *pm = Object::cast_to<PopupMenu>(next)) {
		if (!_closes_on(check_kind, max_states) || !pm->_closes_on(check_kind, max_states)) {
			break;
		}
		pm->hide();
		next = next->get_parent();
	}

	// Decided before the signals go out, so a handler that changes the hide settings affects the
	// next activation and not this one. The order is fixed: parents hidden, id_pressed,
	// index_pressed, then this menu hidden.
	const bool close = _closes_on(check_kind, max_states);
	const Variant id_arg = id;
	const Variant index_arg = p_item;
	const Variant *id_args[1] = { &id_arg };
	const Variant *index_args[1] = { &index_arg };
	emit_signal(menu_names.id_pressed, id_args, 1);
	emit_signal(menu_names.index_pressed, index_args, 1);
	if (close) {
		hide();
	}
}

// Turns a key event into one number, the key code combined with a bit for each held modifier, so
// Ctrl+S becomes the code of S with KEY_MASK_CTRL set. Accelerators are compared with it for
// equality, so an additional modifier prevents a match. Other events keep code 0 and can fire a
// row only through its shortcut. p_global_only restricts shortcuts alone: accelerators fire either
// way.
bool PopupMenu::activate_item_by_shortcut(const Ref<InputEvent> &p_event, bool p_global_only) {
	uint32_t code = 0;
	const InputEventKey *k = Object::cast_to<InputEventKey>(p_event.ptr());
	if (k) {
		code = k->get_scancode();
		// A key without a scancode is identified by the character it produces.
		if (code == 0) {
			code = k->get_unicode();
		}
		if (k->get_control()) {
			code |= KEY_MASK_CTRL;
		}
		if (k->get_alt()) {
			code |= KEY_MASK_ALT;
		}
		if (k->get_metakey()) {
			code |= KEY_MASK_META;
		}
		if (k->get_shift()) {
			code |= KEY_MASK_SHIFT;
		}
	}
	return _activate_by_code(p_event, code, p_global_only);
}

namespace {

// Maps a code to one of 64 bits: the multiplication wraps at 32 bits and the shift keeps the top
// 6, a number from 0 to 63. Different codes may share a bit, so a set bit means "perhaps" and a
// clear one means "certainly not".
uint64_t code_bit(uint32_t p_code) {
	return uint64_t(1) << ((p_code * 0x9E3779B1u) >> 26);
}

} // namespace

// Builds the search tables from the rows: key_codes has one accelerator per row, while key_rows
// lists, in row order, only those rows that are skipped, have a shortcut or lead to a submenu. The
// remaining rows can then be searched as plain numbers.
void PopupMenu::_make_key_rows() const {
	key_codes.resize(size_t(items.size()));
	key_rows.clear();
	key_code_bits = 0;
	key_rows_search_deeper = false;
	for (int i = 0; i < items.size(); i++) {
		const Item &item = items[i];
		key_codes[size_t(i)] = item.accelerator;
		const bool skipped = item.disabled || item.shortcut_disabled;
		const uint8_t flags = uint8_t((skipped ? KEY_ROW_SKIPPED : 0) | (item.shortcut.is_valid() ? KEY_ROW_SHORTCUT : 0) |
				(!item.submenu.empty() ? KEY_ROW_SUBMENU : 0));
		if (flags != 0) {
			key_rows.push_back(KeyRow{ i, flags });
		}
		// Rows that cannot fire add nothing to the filter. One active row with a shortcut or a
		// submenu sets key_rows_search_deeper, as the code bits of this menu cannot rule out a
		// match there.
		if (!skipped) {
			key_code_bits |= code_bit(item.accelerator);
			key_rows_search_deeper = key_rows_search_deeper || (flags & (KEY_ROW_SHORTCUT | KEY_ROW_SUBMENU));
		}
	}
	key_rows_valid = true;
}

// Cheap test made before entering a submenu. False means that no row can fire for this code; true
// only means that the walk is worth making, since bits can collide and shortcuts are not examined
// here.
bool PopupMenu::_may_fire(uint32_t p_code) const {
	if (!key_rows_valid) {
		_make_key_rows();
	}
	return key_rows_search_deeper || (p_code != 0 && (key_code_bits & code_bit(p_code)));
}

namespace {

// The menus whose rows a code search is walking, outermost first. A submenu path may name
// the menu itself or a menu above it ("." or ".."); such a menu is not searched again,
// so the search ends however the menus point at each other.
thread_local std::vector<const PopupMenu *> code_search_chain;

// Ties an entry of the chain to a scope, so it is removed on each of the search's early returns.
// An entry left behind would make that menu refuse later searches on the same thread.
struct CodeSearchStep {
	explicit CodeSearchStep(const PopupMenu *p_menu) { code_search_chain.push_back(p_menu); }
	~CodeSearchStep() { code_search_chain.pop_back(); }
};

} // namespace

bool PopupMenu::_activate_by_code(const Ref<InputEvent> &p_event, uint32_t p_code, bool p_global_only) {
	// If menu A has a submenu B with a row whose path leads back to A, the chain is A, B when A is
	// reached again, and that branch ends here with no match.
	if (std::find(code_search_chain.begin(), code_search_chain.end(), this) != code_search_chain.end()) {
		return false;
	}
	const CodeSearchStep step(this);
	if (!key_rows_valid) {
		_make_key_rows();
	}
	// Nothing below changes the rows unless a row fires, which ends the search.
	const uint32_t *codes = key_codes.data();
	const int count = int(key_codes.size());
	int from = 0;
	// Alternates between a run of plain rows and one listed row, with one extra turn for the plain
	// rows after the last listed one. With four rows and only row 1 listed, it scans row 0,
	// handles row 1, then scans rows 2 and 3 and leaves. Rows are thus tried from top to bottom,
	// and the first match wins.
	for (size_t r = 0; r <= key_rows.size(); r++) {
		// The plain rows up to the next one that needs more: only their accelerators.
		const int until = r < key_rows.size() ? key_rows[r].index : count;
		if (p_code != 0) {
			const uint32_t *hit = std::find(codes + from, codes + until, p_code);
			if (hit != codes + until) {
				activate_item(int(hit - codes));
				return true;
			}
		}
		if (r == key_rows.size()) {
			break;
		}
		const int i = until;
		// The listed row is handled here or skipped, so the next plain run begins behind it even
		// when the continue below is taken. Otherwise a disabled row's accelerator would be found
		// by the next scan.
		from = i + 1;
		const uint8_t flags = key_rows[r].flags;
		if (flags & KEY_ROW_SKIPPED) {
			continue;
		}
		const Item &item = items[i];
		// Within a row the shortcut is tried first, then the accelerator, then the submenu.
		if ((flags & KEY_ROW_SHORTCUT) && holds_event(item.shortcut) && item.shortcut->is_shortcut(p_event) &&
				(item.shortcut_global || !p_global_only)) {
			activate_item(i);
			return true;
		}
		if (p_code != 0 && codes[i] == p_code) {
			activate_item(i);
			return true;
		}
		if (flags & KEY_ROW_SUBMENU) {
			PopupMenu *sub = _submenu_menu(item, true);
			// The filter saves the walk through a submenu that cannot match. A submenu's match
			// ends the whole search, so one event activates at most one row.
			if (sub && sub->_may_fire(p_code) && sub->_activate_by_code(p_event, p_code, p_global_only)) {
				return true;
			}
		}
	}
	return false;
}

String PopupMenu::_get_accel_text(int p_item) const {
	ERR_FAIL_INDEX_V(p_item, items.size(), String());
	const Item &item = items[p_item];
	// A shortcut's text takes precedence over the accelerator's when a row has both.
	if (item.shortcut.is_valid()) {
		return item.shortcut->get_as_text();
	}
	if (item.accelerator != 0) {
		return key_code_to_text(item.accelerator);
	}
	return String();
}

// ---- Layout, drawing and input ----

float PopupMenu::_row_height(const Item &p_item, float p_font_height) const {
	// The text line is the lower bound of a row's height, and a taller icon stretches it: with a
	// font height of 14, an icon of 24 gives 24 and an icon of 10 gives 14.
	return p_item.icon.is_valid() ? MAX(float(p_item.icon->get_height()), p_font_height) : p_font_height;
}

// Sums the widest entry of each column, though these may come from different rows, because all
// rows share the same column positions. Heights add up with a gap before every row but the first:
// three rows of 14 with a gap of 4 need 14 + 18 + 18 = 50, plus the panel. Without rows only the
// panel counts.
Size2 PopupMenu::get_minimum_size() const {
	const int v = get_constant(menu_names.vseparation);
	const int h = get_constant(menu_names.hseparation);
	const Size2 panel = style_minimum(get_stylebox(menu_names.panel));
	if (items.empty()) {
		return panel;
	}
	const Ref<Font> font = get_font(menu_names.font);
	const float font_height = font.is_valid() ? float(int(font->get_height())) : 0.0f;
	const float check_width =
			MAX(icon_size(get_icon("checked")).x, icon_size(get_icon("radio_checked")).x) + h;
	const float submenu_width = icon_size(get_icon("submenu")).x;
	float accel_column = 0, icon_column = 0, text_column = 0, height = 0;
	bool checks = false;
	for (int i = 0; i < items.size(); i++) {
		const Item &item = items[i];
		float row_height = _row_height(item, font_height);
		if (i > 0) {
			row_height += v;
		}
		float row_width = font.is_valid() ? font->get_string_size(item.translated_text).x : 0.0f;
		if (!item.submenu.empty()) {
			row_width += submenu_width;
		}
		if (item.icon.is_valid()) {
			icon_column = MAX(icon_column, float(item.icon->get_width() + h));
		}
		if (item.accelerator != 0 || holds_event(item.shortcut)) {
			const float accel = font.is_valid() ? font->get_string_size(_get_accel_text(i)).x : 0.0f;
			accel_column = MAX(accel_column, float(int(2 * h + accel)));
		}
		text_column = MAX(text_column, row_width);
		height += row_height;
		checks = checks || item.check_kind != 0;
	}
	Size2 minimum(accel_column + icon_column + text_column + panel.x, panel.y + height);
	// One marked row shifts the content of all rows, so the mark column is added once and not per
	// row.
	if (checks) {
		minimum.x += check_width;
	}
	return minimum;
}

void PopupMenu::_draw() {
	const RID ci = get_canvas_item();
	const Size2 size = get_size();
	const Ref<StyleBox> panel = get_stylebox(menu_names.panel);
	const Ref<StyleBox> hover = get_stylebox("hover");
	const Ref<StyleBox> separator = get_stylebox("separator");
	const Ref<StyleBox> separator_left = get_stylebox("labeled_separator_left");
	const Ref<StyleBox> separator_right = get_stylebox("labeled_separator_right");
	const Ref<Font> font = get_font(menu_names.font);
	const Ref<Texture> checked = get_icon("checked");
	const Ref<Texture> unchecked = get_icon("unchecked");
	const Ref<Texture> radio_checked = get_icon("radio_checked");
	const Ref<Texture> radio_unchecked = get_icon("radio_unchecked");
	const Ref<Texture> submenu = get_icon("submenu");
	const int v = get_constant(menu_names.vseparation);
	const int h = get_constant(menu_names.hseparation);
	const Color font_color = get_color("font_color");
	const Color font_color_disabled = get_color("font_color_disabled");
	const Color font_color_hover = get_color("font_color_hover");
	const Color font_color_accel = get_color("font_color_accel");
	const Color font_color_separator = get_color("font_color_separator");

	draw_style(panel, ci, Rect2(Point2(), size));
	const Point2 offset = style_offset(panel);
	const Size2 panel_minimum = style_minimum(panel);
	const float right_margin = style_right(panel);
	const float font_height = font.is_valid() ? font->get_height() : 0.0f;
	const float ascent = font.is_valid() ? font->get_ascent() : 0.0f;

	// Column offsets are found over all rows before anything is drawn, so that texts line up. With
	// a 16 wide mark, a 20 wide icon and a separation of 4, marks start at x, icons at x + 20 and
	// texts at x + 44.
	float icon_offset = 0;
	bool checks = false;
	for (int i = 0; i < items.size(); i++) {
		icon_offset = MAX(icon_offset, icon_size(items[i].icon).x);
		checks = checks || items[i].check_kind != 0;
	}
	if (icon_offset > 0) {
		icon_offset += h;
	}
	const float check_offset =
			checks ? MAX(icon_size(checked).x, icon_size(radio_checked).x) + h : 0.0f;
	const float separator_height = separator.is_valid() ? float(int(separator->get_center_size().y + separator->get_minimum_size().y)) : 0.0f;

	float y = offset.y;
	for (int i = 0; i < items.size(); i++) {
		Item &item = items.write_access[i];
		if (i > 0) {
			y += v;
		}
		const float x = offset.x;
		const float row_height = _row_height(item, font_height);
		// The highlight reaches h beyond the content on both sides and takes half of the gap above
		// and below. With a gap of 4, a row 14 high at y = 22 is lit from 20 to 38.
		if (i == current_index) {
			draw_style(hover, ci, Rect2(offset.x - h, y - v / 2, size.x - panel_minimum.x + 2 * h, row_height + v));
		}
		const float line_y = y + Math::floor((row_height - separator_height) / 2);
		float label_width = 0;
		if (item.separator) {
			if (item.translated_text.empty()) {
				draw_style(separator, ci, Rect2(x, line_y, size.x - panel_minimum.x, separator_height));
			} else {
				// A labelled separator is two lines around a centred text. In a menu 200 wide with
				// a label of 60, the centre is 100 and the half width 30, so the left line ends at
				// 70 and the right one starts at 130. A side with no room left is not drawn.
				label_width = font.is_valid() ? font->get_string_size(item.translated_text).x : 0.0f;
				const float centre = float(gui_int(size.x / 2));
				const float half = float(gui_int(label_width) / 2);
				if (x < centre - half) {
					draw_style(separator_left, ci, Rect2(x, line_y, MAX(0.0f, centre - half - x), separator_height));
				}
				const float limit = size.x - right_margin;
				if (centre + half < limit) {
					draw_style(separator_right, ci, Rect2(centre + half, line_y, limit - (centre + half), separator_height));
				}
			}
		}
		// The tint fades the mark, the icon and the submenu arrow of a disabled row. The text is
		// not tinted but has its own disabled colour.
		const Color tint(1, 1, 1, item.disabled ? 0.5f : 1.0f);
		if (item.check_kind == 1 || item.check_kind == 2) {
			const Ref<Texture> mark = item.check_kind == 1 ? (item.checked ? checked : unchecked) : (item.checked ? radio_checked : radio_unchecked);
			draw_icon(mark, ci, Point2(x, y + Math::floor((row_height - icon_size(mark).y) / 2)), tint);
		}
		if (item.icon.is_valid()) {
			draw_icon(item.icon, ci, Point2(x + check_offset, y + Math::floor((row_height - item.icon->get_height()) / 2)), tint);
		}
		if (!item.submenu.empty() && submenu.is_valid()) {
			const Size2 arrow = icon_size(submenu);
			draw_icon(submenu, ci, Point2(size.x - right_margin - arrow.x, y + Math::floor(row_height - arrow.y) / 2), tint);
		}
		const float baseline = y + ascent + Math::floor((row_height - font_height) / 2);
		if (font.is_valid()) {
			if (!item.separator) {
				const Color color = item.disabled ? font_color_disabled : (i == current_index ? font_color_hover : font_color);
				font->draw(ci, Point2(x + icon_offset + check_offset, baseline), item.translated_text, color);
			} else if (!item.translated_text.empty()) {
				font->draw(ci, Point2(float(gui_int((size.x - label_width) / 2)), baseline), item.translated_text, font_color_separator);
			}
			if (item.accelerator != 0 || holds_event(item.shortcut)) {
				const String accel = _get_accel_text(i);
				const float width = font->get_string_size(accel).x;
				font->draw(ci, Point2(size.x - right_margin - width, baseline), accel,
						i == current_index ? font_color_hover : font_color_accel);
			}
		}
		// Kept for _activate_submenu, which places submenus and their hide areas by these values.
		// They therefore describe the layout as last drawn.
		item.cached_top = int(y);
		y += row_height;
	}
}

// Returns the running bottoms of the rows before the first one with an icon, rebuilt when the rows
// or one of the three measures has changed. Rows from the first icon on are left out because an
// icon's height is not among the values compared here; _item_at_position measures them anew each
// time.
const PopupMenu::RowBottoms &PopupMenu::_row_bottoms(float p_top, float p_font_height, int p_separation) const {
	RowBottoms &rows = row_bottoms;
	if (rows.valid && rows.top == p_top && rows.font_height == p_font_height && rows.separation == p_separation) {
		return rows;
	}
	rows.bottoms.clear();
	rows.ascending = true;
	float bottom = p_top;
	for (int i = 0; i < items.size() && items[i].icon.is_null(); i++) {
		// The same sums, in the same order, as a walk over the rows would make.
		bottom += p_separation;
		bottom += _row_height(items[i], p_font_height);
		// Records whether the list may be searched by halving. With a height of 10 and a gap of
		// -12 the bottoms run -2, -4, -6 from a top of 0, so the flag becomes false.
		rows.ascending = rows.ascending && (rows.bottoms.empty() || bottom >= rows.bottoms.back());
		rows.bottoms.push_back(bottom);
	}
	rows.top = p_top;
	rows.font_height = p_font_height;
	rows.separation = p_separation;
	rows.valid = true;
	return rows;
}

// Gives the row under a point in the menu's own coordinates, or -1. The gap below a row belongs to
// that row: with a top of 4, height 14 and gap 4 the bottoms are 22, 40 and so on, so y = 21 hits
// row 0 and y = 22 hits row 1, where drawing starts it. Separators and disabled rows are returned
// as well, so callers that choose a row test it with _usable.
int PopupMenu::_item_at_position(const Point2 &p_point) const {
	if (p_point.x < 0 || p_point.x >= get_size().x) {
		return -1;
	}
	const Point2 offset = style_offset(get_stylebox(menu_names.panel));
	if (p_point.y < offset.y) {
		return -1;
	}
	const Ref<Font> font = get_font(menu_names.font);
	const float font_height = font.is_valid() ? font->get_height() : 0.0f;
	const int v = get_constant(menu_names.vseparation);
	// The first row whose bottom lies below the point.
	const RowBottoms &rows = _row_bottoms(offset.y, font_height, v);
	const std::vector<float> &bottoms = rows.bottoms;
	if (rows.ascending) {
		const auto below = std::upper_bound(bottoms.begin(), bottoms.end(), p_point.y);
		if (below != bottoms.end()) {
			return int(below - bottoms.begin());
		}
	} else {
		// A negative gap can make rows end above earlier ones: look in row order.
		for (size_t i = 0; i < bottoms.size(); i++) {
			if (bottoms[i] > p_point.y) {
				return int(i);
			}
		}
	}
	// Carries on from the last stored bottom through the rows that the table leaves out, or from
	// the panel offset if the very first row has an icon.
	float bottom = bottoms.empty() ? offset.y : bottoms.back();
	for (int i = int(bottoms.size()); i < items.size(); i++) {
		bottom += v;
		bottom += _row_height(items[i], font_height);
		if (bottom > p_point.y) {
			return i;
		}
	}
	return -1;
}

// The hide areas lie over the parent menu and count as part of this one, so that mouse motion
// there reaches _gui_input, which then closes the submenu.
bool PopupMenu::has_point(const Point2 &p_point) const {
	if (opener_rect.has_point(p_point)) {
		return true;
	}
	for (int i = 0; i < hide_areas.size(); i++) {
		if (hide_areas[i].has_point(p_point)) {
			return true;
		}
	}
	return Control::has_point(p_point);
}

// Disabled rows show their tooltip too, since the hit test does not filter them.
String PopupMenu::get_tooltip(const Point2 &p_point) const {
	const int at = _item_at_position(p_point);
	return at < 0 ? String() : items[at].tooltip;
}

// Arms the guard against the click that opened the menu: until the mouse has moved far enough, the
// first button release is swallowed instead of choosing the row that happens to lie under the
// pointer.
void PopupMenu::popup(const Rect2 &p_bounds) {
	grab_click_focus();
	motion_since_open = Vector2();
	release_blocked = true;
	show_popup(p_bounds, false);
}

// The shared rule for rows that may be highlighted or chosen. It accepts any index, including the
// -1 of a missed hit test, so callers need no range check first.
bool PopupMenu::_usable(int p_index) const {
	return p_index >= 0 && p_index < items.size() && !items[p_index].separator && !items[p_index].disabled;
}

// Used by arrow keys and typing only. Mouse motion sets current_index directly and so emits no
// id_focused.
void PopupMenu::_focus(int p_index) {
	current_index = p_index;
	emit_signal(menu_names.id_focused, p_index);
	update();
	accept_event();
}

void PopupMenu::_navigate(int p_step) {
	const int count = items.size();
	if (count == 0) {
		return;
	}
	// With nothing selected (-1) or at an end, the search starts at the opposite end: in a menu of
	// four, stepping down from 3 starts at 0, and stepping up from 0 or from -1 starts at 3.
	// Adding count before the second remainder keeps the index positive when stepping up. If no
	// row is usable, the highlight stays as it was.
	int start = current_index + p_step;
	if (start >= count || start < 0) {
		start = p_step > 0 ? 0 : count - 1;
	}
	// One full turn from the start, wrapping at the ends.
	for (int n = 0; n < count; n++) {
		const int i = ((start + n * p_step) % count + count) % count;
		if (_usable(i)) {
			_focus(i);
			return;
		}
	}
}

// Selects the next row whose text begins with the characters typed so far, ignoring case. A pause
// longer than the configured interval starts a new prefix.
void PopupMenu::_search(CharType p_char) {
	const uint64_t now = OS::get_singleton() ? OS::get_singleton()->get_ticks_msec() : 0;
	uint64_t max_interval = 2000;
	if (ProjectSettings *settings = ProjectSettings::get_singleton()) {
		max_interval = uint64_t(int64_t(settings->define_setting_default("gui/timers/incremental_search_max_interval_msec", 2000)));
	}
	if (now - last_typed_msec > max_interval) {
		typed_prefix = String();
	}
	last_typed_msec = now;
	const String typed = String::chr(p_char);
	// Typing one letter repeatedly keeps the prefix at that single letter, so "s", "s", "s" steps
	// through the rows that begin with s. A different letter extends it: "s" then "a" looks for
	// "sa".
	if (typed_prefix != typed) {
		typed_prefix += typed;
	}
	const int count = items.size();
	auto matches = [&](int i) {
		// Separators and disabled rows are never chosen from the keyboard.
		return _usable(i) && items[i].text.findn(typed_prefix) == 0;
	};
	// Starts below the current row, so that a repeated letter moves on, and then wraps to the rows
	// above it. The current row itself is not tried: if it is the only match, the highlight simply
	// stays there.
	for (int i = MAX(current_index + 1, 0); i < count; i++) {
		if (matches(i)) {
			_focus(i);
			return;
		}
	}
	if (current_index >= 1) {
		// The bound also covers a current_index that lies past the end because rows were removed.
		for (int i = 0; i < MIN(current_index, count); i++) {
			if (matches(i)) {
				_focus(i);
				return;
			}
		}
	}
}

// Moves the whole menu, as it has no inner scrolling, by three text rows per unit of p_factor. A
// positive factor moves it down to reveal hidden rows at its top, a negative one moves it up.
void PopupMenu::_scroll_by(float p_factor, const Point2 &p_at) {
	const Ref<Font> font = get_font(menu_names.font);
	const float font_height = font.is_valid() ? font->get_height() : 0.0f;
	const Transform2D global = get_global_transform();
	const float scale_y = global.get_scale().y;
	float dy = p_factor * ((font_height + get_constant(menu_names.vseparation)) * 3.0f) * scale_y;
	const float top = global.get_origin().y;
	const float bottom = top + get_size().y * scale_y;
	const float view_height = get_viewport_rect().size.y;
	// The move stops when the hidden edge reaches the view's edge. With the top at -30 a step of
	// 54 is cut to 30; with the bottom at 650 in a view 600 high, at most 50 upwards is allowed.
	if (dy > 0) {
		dy = MIN(dy, MAX(0.0f, -top));
	} else if (dy < 0) {
		dy = -MIN(-dy, MAX(0.0f, bottom - view_height));
	}
	set_position(Point2(get_position().x, get_position().y + dy));
	// The pointer stayed still while the menu slid beneath it, so a motion event is made up to
	// refresh the highlight. After a move of 30 down at scale 1, a pointer at local y 100 is now
	// at 70.
	Ref<InputEventMouseMotion> motion(new_object<InputEventMouseMotion>());
	motion->set_position(Point2(p_at.x, p_at.y - dy));
	_gui_input(motion);
}

void PopupMenu::_activate_submenu(int p_index) {
	if (p_index < 0 || p_index >= items.size()) {
		return;
	}
	Node *n = _submenu_node(items[p_index], true);
	ERR_FAIL_COND(!n);
	Popup *pm = Object::cast_to<Popup>(n);
	ERR_FAIL_COND(!pm);
	// A submenu that is already open is left alone instead of being placed and popped up again.
	if (pm->is_visible_in_tree()) {
		return;
	}
	const Transform2D global = get_global_transform();
	const Point2 g = global.get_origin();
	const Vector2 s = global.get_scale();
	const Size2 size = get_size();
	const Point2 offset = style_offset(get_stylebox(menu_names.panel));
	// Puts the submenu at this menu's right edge, with its top aligned to the row less the panel's
	// top offset. For a menu at (100, 50), 200 wide, with a row top of 44 and an offset of 4, that
	// is (300, 90).
	Point2 position(g.x + size.x * s.x, g.y + s.y * (items[p_index].cached_top - offset.y));
	// If it would run past the right edge of the view it opens to the left: a menu at x = 600 with
	// a submenu 100 wide places it at 500.
	if (position.x + pm->get_size().x > get_viewport_rect().size.x) {
		position.x = g.x - pm->get_size().x;
	}
	pm->set_position(position);
	pm->set_scale(s);
	pm->popup();

	PopupMenu *sub = Object::cast_to<PopupMenu>(pm);
	if (!sub) {
		return;
	}
	// Moving back over this menu above or below the row closes the submenu.
	const Point2 b = g - sub->get_global_transform().get_origin();
	// The areas are in the submenu's coordinates, with b as this menu's origin seen from there;
	// they are measured after the popup call so that they fit the submenu's final place. One
	// covers the rows above, the other those below. The row itself is left free, so resting on it
	// keeps the submenu open. The last row has no second area.
	sub->hide_areas.clear();
	sub->hide_areas.push_back(Rect2(b, Size2(size.x, items[p_index].cached_top)));
	if (p_index + 1 < items.size()) {
		const float next_top = items[p_index + 1].cached_top;
		sub->hide_areas.push_back(Rect2(b.x, b.y + next_top, size.x, size.y - next_top));
	}
}

void PopupMenu::_submenu_timeout() {
	// Opens the submenu only if its row is still the current one: when row 3 started the timer and
	// the pointer now rests on row 5, nothing opens. If both are -1, _activate_submenu returns at
	// once.
	if (current_index == pending_submenu_index) {
		_activate_submenu(current_index);
	}
	// Cleared in either case, or hovering the same row again would not start the timer.
	pending_submenu_index = -1;
}

void PopupMenu::_gui_input(const Ref<InputEvent> &p_event) {
	ERR_FAIL_COND(p_event.is_null());
	const int count = items.size();
	// current_index can outlast the row it meant, since remove_item does not touch it, so the
	// actions below check it before reading the row.
	const bool current_valid = current_index >= 0 && current_index < count;

	if (p_event->is_pressed()) {
		if (p_event->is_action("ui_down")) {
			_navigate(1);
		} else if (p_event->is_action("ui_up")) {
			_navigate(-1);
		} else if (p_event->is_action("ui_left")) {
			// Left closes a submenu only. In a menu that has no parent menu the action is neither
			// used nor accepted.
			if (Object::cast_to<PopupMenu>(get_parent())) {
				hide();
				accept_event();
			}
		} else if (p_event->is_action("ui_right")) {
			if (current_valid && !items[current_index].separator && !items[current_index].submenu.empty() &&
					current_index != pending_submenu_index) {
				_activate_submenu(current_index);
				accept_event();
			}
		} else if (p_event->is_action("ui_accept")) {
			// A disabled row cannot be chosen from the keyboard any more than by the mouse.
			if (current_valid && !items[current_index].separator && !items[current_index].disabled) {
				if (!items[current_index].submenu.empty() && current_index != pending_submenu_index) {
					_activate_submenu(current_index);
				} else {
					activate_item(current_index);
				}
				accept_event();
			}
		}
	}

	if (const InputEventMouseButton *mb = Object::cast_to<InputEventMouseButton>(p_event.ptr())) {
		// Buttons act on release, the wheel included.
		if (mb->is_pressed()) {
			return;
		}
		const int index = mb->get_button_index();
		const Transform2D global = get_global_transform();
		if (index == BUTTON_WHEEL_UP) {
			if (global.get_origin().y < 0) {
				_scroll_by(mb->get_factor(), mb->get_position());
			}
		} else if (index == BUTTON_WHEEL_DOWN) {
			if (global.get_origin().y + get_size().y * global.get_scale().y > get_viewport_rect().size.y) {
				_scroll_by(-mb->get_factor(), mb->get_position());
			}
		} else if (index == BUTTON_LEFT || (index >= 1 && (buttons_held_at_open & (1 << (index - 1))))) {
			// Reached by the left button or by any button that was down when the menu opened, so a
			// menu opened with the right button can be used by dragging and letting go. Button 2
			// is tested as bit 1 of the mask. The mask is cleared at the first such release, and
			// from then on only the left button counts.
			const bool was_during_click = opened_during_click;
			opened_during_click = false;
			buttons_held_at_open = 0;
			const int over = _item_at_position(mb->get_position());
			// This is the release of the opening click, with the mouse hardly moved. It uses up
			// the guard, so the next release is treated normally.
			if (release_blocked) {
				release_blocked = false;
				return;
			}
			// A release outside the rows closes the menu, except when it ends the press during
			// which the menu was opened: the menu then stays for a separate click.
			if (over < 0) {
				if (!was_during_click) {
					hide();
				}
				return;
			}
			if (!_usable(over)) {
				return;
			}
			if (!items[over].submenu.empty()) {
				_activate_submenu(over);
				return;
			}
			activate_item(over);
		}
	}

	if (const InputEventMouseMotion *mm = Object::cast_to<InputEventMouseMotion>(p_event.ptr())) {
		if (release_blocked) {
			// The movements are added as vectors, so jitter back and forth cancels out: 3 right
			// and 3 left give 0, while 3 right and 3 down give about 4.2 and lift the guard.
			motion_since_open += mm->get_relative();
			if (motion_since_open.length() > 4.0f) {
				release_blocked = false;
			}
		}
		const Point2 at = mm->get_position();
		// Hide areas are consulted only outside the menu's own rectangle, so where the two overlap
		// the menu stays open. The deferred hide runs after this event has been handled.
		if (!Rect2(Point2(), get_size()).has_point(at)) {
			for (int i = 0; i < hide_areas.size(); i++) {
				if (hide_areas[i].has_point(at)) {
					call_deferred(SceneStringNames::get_singleton()->hide);
					return;
				}
			}
		}
		const int over = _item_at_position(at);
		if (!_usable(over)) {
			current_index = -1;
			update();
			return;
		}
		// The delay starts once per row: further motion over the same row finds it pending and
		// does not restart the timer, which would otherwise never run out under a moving pointer.
		if (!items[over].submenu.empty() && over != pending_submenu_index) {
			pending_submenu_index = over;
			// Without its delay timer the submenu opens at once.
			if (Timer *submenu_delay_timer = submenu_delay_timer_part.get()) {
				submenu_delay_timer->start();
			} else {
				_submenu_timeout();
			}
		}
		if (over != current_index) {
			current_index = over;
			update();
		}
	}

	if (const InputEventPanGesture *pan = Object::cast_to<InputEventPanGesture>(p_event.ptr())) {
		const float top = get_global_transform().get_origin().y;
		if (top + get_size().y > get_viewport_rect().size.y || top < 0) {
			_scroll_by(-pan->get_delta().y, pan->get_position());
		}
	}

	if (const InputEventKey *k = Object::cast_to<InputEventKey>(p_event.ptr())) {
		// Only keys that produce a character take part in the search, so bare modifiers and arrow
		// keys do not disturb the typed prefix.
		if (allow_search && k->is_pressed() && k->get_unicode() != 0) {
			_search(CharType(k->get_unicode()));
		}
	}
}

void PopupMenu::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			// A submenu takes over its parent menu's delay when it enters the tree, replacing one
			// set earlier. Deeper menus receive it in the same way.
			if (PopupMenu *parent = Object::cast_to<PopupMenu>(get_parent())) {
				set_submenu_popup_delay(parent->get_submenu_popup_delay());
			}
		} break;
		case NOTIFICATION_DRAW:
			_draw();
			break;
		case NOTIFICATION_MOUSE_ENTER:
			grab_focus();
			break;
		case NOTIFICATION_MOUSE_EXIT: {
			// The highlight goes when the pointer leaves, unless the current row has a submenu and
			// no opening is pending: the row of an opened submenu stays lit while the pointer is
			// inside that submenu.
			const bool valid = current_index >= 0 && current_index < items.size();
			if ((valid && items[current_index].submenu.empty()) || pending_submenu_index != -1) {
				current_index = -1;
				update();
			}
		} break;
		case NOTIFICATION_POST_POPUP: {
			// Remembers the buttons held at the moment of opening, by which _gui_input recognises
			// the release that ends the same press.
			buttons_held_at_open = Input::get_singleton() ? Input::get_singleton()->get_mouse_button_mask() : 0;
			opened_during_click = buttons_held_at_open != 0;
		} break;
		case NOTIFICATION_POPUP_HIDE: {
			// The highlight is dropped so that the menu opens without a selected row next time.
			if (current_index >= 0) {
				current_index = -1;
				update();
			}
			for (int i = 0; i < items.size(); i++) {
				if (items[i].submenu.empty()) {
					continue;
				}
				// Visible submenus close with their parent, and each does the same for its own.
				// The quiet lookup is used because a path without a node is no reason to report an
				// error while hiding.
				PopupMenu *sub = _submenu_menu(items[i], false);
				if (sub && sub->is_visible()) {
					sub->hide();
				}
			}
		} break;
		case MainLoop::NOTIFICATION_WM_FOCUS_OUT:
			if (hide_on_window_lose_focus) {
				hide();
			}
			break;
		case MainLoop::NOTIFICATION_TRANSLATION_CHANGED: {
			// Translates again from the original text, which is kept beside the translation for
			// this purpose. The lookup tables hold no text and stay valid, but the widths may
			// change and the minimum size must be asked for anew.
			for (int i = 0; i < items.size(); i++) {
				items.write_access[i].translated_text = tr(StringName(items[i].text));
			}
			minimum_size_changed();
			update();
		} break;
		default:
			break;
	}
}

// Makes the methods reachable by name. The values after a method pointer are defaults for its last
// parameters, so they have to follow the parameter order. _gui_input and _submenu_timeout are
// bound like the public methods, the latter because the timer's signal calls it by name.
void PopupMenu::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("_gui_input", &PopupMenu::_gui_input);
	ClassDB::bind_method("add_item", &PopupMenu::add_item, -1, 0u);
	ClassDB::bind_method("add_icon_item", &PopupMenu::add_icon_item, -1, 0u);
	ClassDB::bind_method("add_check_item", &PopupMenu::add_check_item, -1, 0u);
	ClassDB::bind_method("add_icon_check_item", &PopupMenu::add_icon_check_item, -1, 0u);
	ClassDB::bind_method("add_radio_check_item", &PopupMenu::add_radio_check_item, -1, 0u);
	ClassDB::bind_method("add_icon_radio_check_item", &PopupMenu::add_icon_radio_check_item, -1, 0u);
	ClassDB::bind_method("add_multistate_item", &PopupMenu::add_multistate_item, 0, -1, 0u);
	ClassDB::bind_method("add_shortcut", &PopupMenu::add_shortcut, -1, false);
	ClassDB::bind_method("add_icon_shortcut", &PopupMenu::add_icon_shortcut, -1, false);
	ClassDB::bind_method("add_check_shortcut", &PopupMenu::add_check_shortcut, -1, false);
	ClassDB::bind_method("add_icon_check_shortcut", &PopupMenu::add_icon_check_shortcut, -1, false);
	ClassDB::bind_method("add_radio_check_shortcut", &PopupMenu::add_radio_check_shortcut, -1, false);
	ClassDB::bind_method("add_icon_radio_check_shortcut", &PopupMenu::add_icon_radio_check_shortcut, -1, false);
	ClassDB::bind_method("add_submenu_item", &PopupMenu::add_submenu_item, -1);
	ClassDB::bind_method("set_item_text", &PopupMenu::set_item_text);
	ClassDB::bind_method("set_item_icon", &PopupMenu::set_item_icon);
	ClassDB::bind_method("set_item_checked", &PopupMenu::set_item_checked);
	ClassDB::bind_method("set_item_id", &PopupMenu::set_item_id);
	ClassDB::bind_method("set_item_accelerator", &PopupMenu::set_item_accelerator);
	ClassDB::bind_method("set_item_metadata", &PopupMenu::set_item_metadata);
	ClassDB::bind_method("set_item_disabled", &PopupMenu::set_item_disabled);
	ClassDB::bind_method("set_item_submenu", &PopupMenu::set_item_submenu);
	ClassDB::bind_method("set_item_as_separator", &PopupMenu::set_item_as_separator);
	ClassDB::bind_method("set_item_as_checkable", &PopupMenu::set_item_as_checkable);
	ClassDB::bind_method("set_item_as_radio_checkable", &PopupMenu::set_item_as_radio_checkable);
	ClassDB::bind_method("set_item_tooltip", &PopupMenu::set_item_tooltip);
	ClassDB::bind_method("set_item_shortcut", &PopupMenu::set_item_shortcut, false);
	ClassDB::bind_method("set_item_multistate", &PopupMenu::set_item_multistate);
	ClassDB::bind_method("set_item_shortcut_disabled", &PopupMenu::set_item_shortcut_disabled);
	ClassDB::bind_method("toggle_item_checked", &PopupMenu::toggle_item_checked);
	ClassDB::bind_method("toggle_item_multistate", &PopupMenu::toggle_item_multistate);
	ClassDB::bind_method("get_item_text", &PopupMenu::get_item_text);
	ClassDB::bind_method("get_item_icon", &PopupMenu::get_item_icon);
	ClassDB::bind_method("is_item_checked", &PopupMenu::is_item_checked);
	ClassDB::bind_method("get_item_id", &PopupMenu::get_item_id);
	ClassDB::bind_method("get_item_index", &PopupMenu::get_item_index);
	ClassDB::bind_method("get_item_accelerator", &PopupMenu::get_item_accelerator);
	ClassDB::bind_method("get_item_metadata", &PopupMenu::get_item_metadata);
	ClassDB::bind_method("is_item_disabled", &PopupMenu::is_item_disabled);
	ClassDB::bind_method("get_item_submenu", &PopupMenu::get_item_submenu);
	ClassDB::bind_method("is_item_separator", &PopupMenu::is_item_separator);
	ClassDB::bind_method("is_item_checkable", &PopupMenu::is_item_checkable);
	ClassDB::bind_method("is_item_radio_checkable", &PopupMenu::is_item_radio_checkable);
	ClassDB::bind_method("is_item_shortcut_disabled", &PopupMenu::is_item_shortcut_disabled);
	ClassDB::bind_method("get_item_tooltip", &PopupMenu::get_item_tooltip);
	ClassDB::bind_method("get_item_shortcut", &PopupMenu::get_item_shortcut);
	ClassDB::bind_method("get_current_index", &PopupMenu::get_current_index);
	ClassDB::bind_method("get_item_count", &PopupMenu::get_item_count);
	ClassDB::bind_method("remove_item", &PopupMenu::remove_item);
	ClassDB::bind_method("add_separator", &PopupMenu::add_separator, String(), -1);
	ClassDB::bind_method("clear", &PopupMenu::clear);
	ClassDB::bind_method("_set_items", &PopupMenu::_set_items);
	ClassDB::bind_method("_get_items", &PopupMenu::_get_items);
	ClassDB::bind_method("set_hide_on_item_selection", &PopupMenu::set_hide_on_item_selection);
	ClassDB::bind_method("is_hide_on_item_selection", &PopupMenu::is_hide_on_item_selection);
	ClassDB::bind_method("set_hide_on_checkable_item_selection", &PopupMenu::set_hide_on_checkable_item_selection);
	ClassDB::bind_method("is_hide_on_checkable_item_selection", &PopupMenu::is_hide_on_checkable_item_selection);
	ClassDB::bind_method("set_hide_on_state_item_selection", &PopupMenu::set_hide_on_state_item_selection);
	ClassDB::bind_method("is_hide_on_state_item_selection", &PopupMenu::is_hide_on_state_item_selection);
	ClassDB::bind_method("set_submenu_popup_delay", &PopupMenu::set_submenu_popup_delay);
	ClassDB::bind_method("get_submenu_popup_delay", &PopupMenu::get_submenu_popup_delay);
	ClassDB::bind_method("set_hide_on_window_lose_focus", &PopupMenu::set_hide_on_window_lose_focus);
	ClassDB::bind_method("is_hide_on_window_lose_focus", &PopupMenu::is_hide_on_window_lose_focus);
	ClassDB::bind_method("set_allow_search", &PopupMenu::set_allow_search);
	ClassDB::bind_method("get_allow_search", &PopupMenu::get_allow_search);
	ClassDB::bind_method("_submenu_timeout", &PopupMenu::_submenu_timeout);

	// Properties name their setter and getter by the strings bound above, so renaming a method
	// means changing both places. The items property carries the flat array of _get_items, ten
	// values per row.
	ClassDB::add_property(cls, PropertyInfo(Variant::ARRAY, "items", PROPERTY_HINT_NONE, "", 0x100005), "_set_items", "_get_items");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "hide_on_item_selection"), "set_hide_on_item_selection",
			"is_hide_on_item_selection");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "hide_on_checkable_item_selection"),
			"set_hide_on_checkable_item_selection", "is_hide_on_checkable_item_selection");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "hide_on_state_item_selection"), "set_hide_on_state_item_selection",
			"is_hide_on_state_item_selection");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "submenu_popup_delay"), "set_submenu_popup_delay",
			"get_submenu_popup_delay");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "allow_search"), "set_allow_search", "get_allow_search");

	ClassDB::add_signal(cls, MethodSignature("id_pressed", PropertyInfo(Variant::INT, "id")));
	ClassDB::add_signal(cls, MethodSignature("id_focused", PropertyInfo(Variant::INT, "id")));
	ClassDB::add_signal(cls, MethodSignature("index_pressed", PropertyInfo(Variant::INT, "index")));
}
