/*
 * Couples a toggle button to a popup child that holds the entries, while the button itself keeps
 * just the selected index and a copy of that entry's text and icon. A press places and opens the
 * popup; its "index_pressed" signal comes back through _selected() to _select(), which moves the
 * radio mark, updates the button and emits "item_selected". Scripts can free the popup, so the
 * methods fetch it from popup_part at each call and fall back to an empty result without it. Code
 * that changes the entries must also keep the selected index and the shown text and icon in step.
 */
#include "scene/gui/option_button.h"

#include "core/class_db.h"
#include "scene/gui/gui_int.h"
#include "scene/gui/popup_menu.h"
#include "scene/resources/style_box.h"
#include "scene/resources/texture.h"

OptionButton::OptionButton() {
	set_toggle_mode(true);
	set_text_align(ALIGN_LEFT);
	// The popup opens as the mouse button goes down, not when it is released.
	set_action_mode(ACTION_MODE_BUTTON_PRESS);
	_reserve_arrow();
	PopupMenu *popup = new_object<PopupMenu>();
	popup_part = popup;
	popup->hide();
	add_child(popup);
	popup->set_pass_on_modal_close_click(false);
	popup->set_notify_transform(true);
	popup->set_allow_search(true);
	// The popup reaches these handlers by name, so "_selected" and "_focused" must stay bound in
	// register_methods().
	popup->connect("index_pressed", this, "_selected");
	popup->connect("id_focused", this, "_focused");
	// "popup_hide" carries no argument, so false is bound to the connection: however the popup
	// closes, set_pressed(false) releases the toggle button.
	Vector<Variant> released;
	released.push_back(false);
	popup->connect("popup_hide", this, "set_pressed", released);
}

void OptionButton::_reserve_arrow() {
	// Run from the constructor and again on a theme change, as another theme can bring an arrow of
	// another width. The inset keeps the right edge free for it.
	if (has_icon("arrow")) {
		content_inset[MARGIN_RIGHT] = get_icon("arrow")->get_width();
	}
}

// The entries live in the popup: once a script has freed it the button holds none, and
// every index is out of range.
PopupMenu *OptionButton::_entries_for(int p_idx) const {
	PopupMenu *popup = popup_part.get();
	if (!popup) {
		const int item_count = 0;
		ERR_FAIL_INDEX_V(p_idx, item_count, nullptr);
	}
	// The index is not checked while the popup exists; the callers pass it on to the popup or,
	// like _select(), check it themselves.
	return popup;
}

void OptionButton::pressed_hook() {
	PopupMenu *popup = popup_part.get();
	if (!popup) {
		return;
	}
	const Size2 size = get_size();
	const Transform2D global = get_global_transform();
	const Point2 gp = global.get_origin();
	const Vector2 s = global.get_scale();
	// The popup's top edge meets the button's bottom edge on screen, so the height is scaled: an
	// origin at y 100, a height of 30 and a scale of 2 give 160.
	popup->set_global_position(Point2(gp.x, gp.y + size.y * s.y));
	// The width stays unscaled because the popup gets the same scale itself. Height 0 leaves the
	// real height to the popup's minimum size.
	popup->set_size(Size2(size.x, 0));
	popup->set_scale(s);
	// Called without bounds, so the placement has to be set before it.
	popup->popup();
}

void OptionButton::_focused(int p_value) {
	emit_signal("item_focused", p_value);
}

void OptionButton::_select(int p_which, bool p_emit) {
	// A negative index is ignored and does not clear the selection; clear() and remove_item() do
	// that. Choosing the current entry again emits nothing.
	if (p_which < 0 || p_which == current) {
		return;
	}
	PopupMenu *popup = _entries_for(p_which);
	if (!popup) {
		return;
	}
	ERR_FAIL_INDEX(p_which, popup->get_item_count());
	// Visiting all entries keeps exactly one radio mark, whichever entry had it before.
	for (int i = 0; i < popup->get_item_count(); i++) {
		popup->set_item_checked(i, i == p_which);
	}
	// The index is set first because _refresh_shown() reads it, and the signal goes last so that
	// its handlers find the button up to date.
	current = p_which;
	_refresh_shown();
	if (p_emit && is_inside_tree()) {
		emit_signal("item_selected", current);
	}
}

void OptionButton::_refresh_shown() {
	// Nothing selected means a blank button; the popup must not be asked for entry -1.
	if (current < 0) {
		set_text(String());
		set_button_icon(Ref<Texture>());
		return;
	}
	const PopupMenu *popup = popup_part.get();
	set_text(popup ? popup->get_item_text(current) : String());
	set_button_icon(popup ? popup->get_item_icon(current) : Ref<Texture>());
}

void OptionButton::_select_int(int p_which) {
	const PopupMenu *popup = popup_part.get();
	// Setter of the "selected" property: an index the popup does not hold is dropped without an
	// error, so the entries have to be there before the selection is restored. No "item_selected"
	// is emitted.
	if (p_which < 0 || !popup || p_which >= popup->get_item_count()) {
		return;
	}
	_select(p_which, false);
}

void OptionButton::add_item(const String &p_label, int p_id) {
	PopupMenu *popup = popup_part.get();
	if (!popup) {
		return;
	}
	popup->add_radio_check_item(p_label, p_id);
	// The first entry becomes the selection at once, without a signal, so a filled button is not
	// blank.
	if (popup->get_item_count() == 1) {
		select(0);
	}
}

void OptionButton::add_icon_item(const Ref<Texture> &p_icon, const String &p_label, int p_id) {
	PopupMenu *popup = popup_part.get();
	if (!popup) {
		return;
	}
	popup->add_icon_radio_check_item(p_icon, p_label, p_id);
	if (popup->get_item_count() == 1) {
		select(0);
	}
}

void OptionButton::set_item_text(int p_idx, const String &p_text) {
	PopupMenu *popup = _entries_for(p_idx);
	if (!popup) {
		return;
	}
	popup->set_item_text(p_idx, p_text);
	// The button shows a copy, which has to follow when the selected entry is renamed. The id and
	// metadata setters need no such step, as the button does not show them.
	if (p_idx == current) {
		set_text(p_text);
	}
}

void OptionButton::set_item_icon(int p_idx, const Ref<Texture> &p_icon) {
	PopupMenu *popup = _entries_for(p_idx);
	if (!popup) {
		return;
	}
	popup->set_item_icon(p_idx, p_icon);
	if (p_idx == current) {
		set_button_icon(p_icon);
	}
}

void OptionButton::set_item_disabled(int p_idx, bool p_disabled) {
	PopupMenu *popup = _entries_for(p_idx);
	if (!popup) {
		return;
	}
	popup->set_item_disabled(p_idx, p_disabled);
}

void OptionButton::set_item_id(int p_idx, int p_id) {
	PopupMenu *popup = _entries_for(p_idx);
	if (!popup) {
		return;
	}
	popup->set_item_id(p_idx, p_id);
}

void OptionButton::set_item_metadata(int p_idx, const Variant &p_metadata) {
	PopupMenu *popup = _entries_for(p_idx);
	if (!popup) {
		return;
	}
	popup->set_item_metadata(p_idx, p_metadata);
}

String OptionButton::get_item_text(int p_idx) const {
	const PopupMenu *popup = _entries_for(p_idx);
	if (!popup) {
		return String();
	}
	return popup->get_item_text(p_idx);
}

Ref<Texture> OptionButton::get_item_icon(int p_idx) const {
	const PopupMenu *popup = _entries_for(p_idx);
	if (!popup) {
		return Ref<Texture>();
	}
	return popup->get_item_icon(p_idx);
}

int OptionButton::get_item_id(int p_idx) const {
	const PopupMenu *popup = _entries_for(p_idx);
	if (!popup) {
		return 0;
	}
	return popup->get_item_id(p_idx);
}

int OptionButton::get_item_index(int p_id) const {
	const PopupMenu *popup = popup_part.get();
	// Looks up by id, not by position; -1 stands for no popup.
	return popup ? popup->get_item_index(p_id) : -1;
}

Variant OptionButton::get_item_metadata(int p_idx) const {
	const PopupMenu *popup = _entries_for(p_idx);
	if (!popup) {
		return Variant();
	}
	return popup->get_item_metadata(p_idx);
}

bool OptionButton::is_item_disabled(int p_idx) const {
	const PopupMenu *popup = _entries_for(p_idx);
	if (!popup) {
		return false;
	}
	return popup->is_item_disabled(p_idx);
}

int OptionButton::get_item_count() const {
	const PopupMenu *popup = popup_part.get();
	return popup ? popup->get_item_count() : 0;
}

void OptionButton::add_separator() {
	if (PopupMenu *popup = popup_part.get()) {
		popup->add_separator();
	}
}

void OptionButton::clear() {
	if (PopupMenu *popup = popup_part.get()) {
		popup->clear();
	}
	// Reset even when the popup is gone, and before the refresh, which then blanks the button.
	current = -1;
	_refresh_shown();
}

void OptionButton::remove_item(int p_idx) {
	PopupMenu *popup = _entries_for(p_idx);
	if (!popup) {
		return;
	}
	// Counted before the removal: with three entries, removing index 2 leaves two, and a later
	// count would make that valid index look out of range and skip the correction below.
	const int count = popup->get_item_count();
	popup->remove_item(p_idx);
	if (p_idx < 0 || p_idx >= count) {
		return;
	}
	// The selection keeps naming the same entry, or none when that entry went.
	if (p_idx == current) {
		current = -1;
	} else if (p_idx < current) {
		// Entries behind the removed one move up by one: with entry 3 selected, removing entry 1
		// makes it entry 2.
		current--;
	}
	_refresh_shown();
}

int OptionButton::get_selected_id() const {
	const int selected = get_selected();
	// Returns 0 when nothing is selected, which can also be a real id; get_selected() tells the
	// two apart.
	return selected < 0 ? 0 : get_item_id(selected);
}

Variant OptionButton::get_selected_metadata() const {
	const int selected = get_selected();
	return selected < 0 ? Variant() : get_item_metadata(selected);
}

Array OptionButton::_get_items() const {
	// A flat list of five values per entry, in the order _set_items() reads them: two entries give
	// ten values, and the second one's metadata is at index 9.
	Array a;
	for (int i = 0; i < get_item_count(); i++) {
		a.push_back(get_item_text(i));
		a.push_back(get_item_icon(i));
		a.push_back(is_item_disabled(i));
		a.push_back(get_item_id(i));
		a.push_back(get_item_metadata(i));
	}
	return a;
}

void OptionButton::_set_items(const Array &p_items) {
	// Checked before clear(), so a malformed list, say of 12 values, leaves the present entries
	// alone.
	ERR_FAIL_COND(p_items.size() % 5);
	clear();
	for (int i = 0; i < p_items.size(); i += 5) {
		const String text = p_items[i + 0];
		// A value that is not a Texture casts to null and gives the entry an empty icon.
		Texture *icon = Object::cast_to<Texture>(p_items[i + 1].operator Object *());
		const bool disabled = p_items[i + 2];
		const int id = p_items[i + 3];
		// The count before adding is the index the new entry will get.
		const int idx = get_item_count();
		add_item(text, id);
		// For entry 0 this also updates the button: add_item() has just selected it, before its
		// icon was known.
		set_item_icon(idx, icon ? Ref<Texture>(icon) : Ref<Texture>());
		set_item_disabled(idx, disabled);
		set_item_metadata(idx, p_items[i + 4]);
	}
}

Size2 OptionButton::get_minimum_size() const {
	const Size2 minimum = Button::get_minimum_size();
	if (!has_icon("arrow")) {
		return minimum;
	}
	const Ref<StyleBox> normal = get_stylebox("normal");
	const Size2 padding = normal.is_valid() ? normal->get_minimum_size() : Size2();
	const Ref<Texture> arrow = get_icon("arrow");
	const Size2 arrow_size = arrow.is_valid() ? Size2(arrow->get_width(), arrow->get_height()) : Size2();
	// The padding comes off first so that the arrow is compared with the bare content. A minimum
	// of 60 x 24 with padding 8 x 8, an arrow of 12 x 20 and a separation of 4 gives content of 68
	// x 20, and 76 x 28 in all.
	Size2 content = minimum - padding;
	content.x += arrow_size.x + get_constant("hseparation");
	content.y = MAX(content.y, arrow_size.y);
	return content + padding;
}

void OptionButton::collect_translatable_strings(List<String> *p_strings) const {
	// The button's text is taken from the selected entry, so the popup's strings are the ones to
	// collect.
	if (const PopupMenu *popup = popup_part.get()) {
		popup->collect_translatable_strings(p_strings);
	}
}

void OptionButton::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_DRAW: {
			if (!has_icon("arrow")) {
				break;
			}
			const Ref<Texture> arrow = get_icon("arrow");
			Color tint(1, 1, 1, 1);
			// Without this theme constant the arrow keeps its own colours; with it, the arrow
			// takes the font colour of the current draw mode.
			if (get_constant("modulate_arrow") != 0) {
				switch (get_draw_mode()) {
					case DRAW_HOVER:
						tint = get_color("font_color_hover");
						break;
					case DRAW_DISABLED:
						tint = get_color("font_color_disabled");
						break;
					case DRAW_PRESSED:
						tint = get_color("font_color_pressed");
						break;
					default:
						tint = get_color("font_color");
						break;
				}
			}
			const Size2 size = get_size();
			// Measured from the right edge: a width of 200, an arrow of 16 and a margin of 4 put
			// it at x 180.
			const float x = size.x - arrow->get_width() - get_constant("arrow_margin");
			const float y = float(gui_int(Math::abs((size.y - arrow->get_height()) * 0.5f)));
			arrow->draw(get_canvas_item(), Point2(x, y), tint);
		} break;
		case NOTIFICATION_THEME_CHANGED:
			_reserve_arrow();
			break;
		case NOTIFICATION_VISIBILITY_CHANGED:
			// Also true when an ancestor is hidden. An open popup must not stay behind without its
			// button, and hiding it releases the button through "popup_hide".
			if (!is_visible_in_tree()) {
				if (PopupMenu *popup = popup_part.get()) {
					popup->hide();
				}
			}
			break;
		default:
			break;
	}
}

void OptionButton::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("_selected", &OptionButton::_selected);
	ClassDB::bind_method("_focused", &OptionButton::_focused);
	// The default id of -1 repeats the one in the header, so scripts and C++ callers get the same.
	ClassDB::bind_method("add_item", &OptionButton::add_item, -1);
	ClassDB::bind_method("add_icon_item", &OptionButton::add_icon_item, -1);
	ClassDB::bind_method("set_item_text", &OptionButton::set_item_text);
	ClassDB::bind_method("set_item_icon", &OptionButton::set_item_icon);
	ClassDB::bind_method("set_item_disabled", &OptionButton::set_item_disabled);
	ClassDB::bind_method("set_item_id", &OptionButton::set_item_id);
	ClassDB::bind_method("set_item_metadata", &OptionButton::set_item_metadata);
	ClassDB::bind_method("get_item_text", &OptionButton::get_item_text);
	ClassDB::bind_method("get_item_icon", &OptionButton::get_item_icon);
	ClassDB::bind_method("get_item_id", &OptionButton::get_item_id);
	ClassDB::bind_method("get_item_index", &OptionButton::get_item_index);
	ClassDB::bind_method("get_item_metadata", &OptionButton::get_item_metadata);
	ClassDB::bind_method("is_item_disabled", &OptionButton::is_item_disabled);
	ClassDB::bind_method("get_item_count", &OptionButton::get_item_count);
	ClassDB::bind_method("add_separator", &OptionButton::add_separator);
	ClassDB::bind_method("clear", &OptionButton::clear);
	ClassDB::bind_method("select", &OptionButton::select);
	ClassDB::bind_method("get_selected", &OptionButton::get_selected);
	ClassDB::bind_method("get_selected_id", &OptionButton::get_selected_id);
	ClassDB::bind_method("get_selected_metadata", &OptionButton::get_selected_metadata);
	ClassDB::bind_method("remove_item", &OptionButton::remove_item);
	ClassDB::bind_method("_select_int", &OptionButton::_select_int);
	ClassDB::bind_method("get_popup", &OptionButton::get_popup);
	ClassDB::bind_method("_set_items", &OptionButton::_set_items);
	ClassDB::bind_method("_get_items", &OptionButton::_get_items);
	ClassDB::add_property(cls, PropertyInfo(Variant::ARRAY, "items", PROPERTY_HINT_NONE, "", 0x100005), "_set_items", "_get_items");
	// Goes through _select_int(), so loading or setting the property stays silent.
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "selected"), "_select_int", "get_selected");
	ClassDB::add_signal(cls, MethodSignature("item_selected", PropertyInfo(Variant::INT, "index")));
	ClassDB::add_signal(cls, MethodSignature("item_focused", PropertyInfo(Variant::INT, "index")));
}

PopupMenu *OptionButton::get_popup() const {
	return popup_part.get();
}

int OptionButton::get_selected() const {
	// The selected entry went with the popup.
	return popup_part.get() ? current : -1;
}
