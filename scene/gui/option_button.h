#ifndef ZARVO_OPTION_BUTTON_H
#define ZARVO_OPTION_BUTTON_H

// A drop-down selector: shows the text and icon of the selected entry with an arrow at its
// right edge, and opens a PopupMenu of radio entries under itself. The entries live in the
// popup; the button keeps the selected index, -1 or a valid index of the popup.

#include "scene/gui/button.h"
#include "scene/main/node_part.h"

class PopupMenu;

class OptionButton : public Button {
	ZARVO_CLASS(OptionButton, Button);

	NodePart<PopupMenu> popup_part;
	int current = -1;

	void _select(int p_which, bool p_emit);
	void _refresh_shown();
	void _reserve_arrow();
	PopupMenu *_entries_for(int p_idx) const;

protected:
	static void register_methods();
	void _notification(int p_what);
	void pressed_hook() override;

public:
	void _selected(int p_which) { _select(p_which, true); }
	void _focused(int p_value);
	void _select_int(int p_which);

	void add_item(const String &p_label, int p_id = -1);
	void add_icon_item(const Ref<Texture> &p_icon, const String &p_label, int p_id = -1);
	void set_item_text(int p_idx, const String &p_text);
	void set_item_icon(int p_idx, const Ref<Texture> &p_icon);
	void set_item_disabled(int p_idx, bool p_disabled);
	void set_item_id(int p_idx, int p_id);
	void set_item_metadata(int p_idx, const Variant &p_metadata);
	String get_item_text(int p_idx) const;
	Ref<Texture> get_item_icon(int p_idx) const;
	int get_item_id(int p_idx) const;
	int get_item_index(int p_id) const;
	Variant get_item_metadata(int p_idx) const;
	bool is_item_disabled(int p_idx) const;
	int get_item_count() const;
	void add_separator();
	void clear();
	void select(int p_idx) { _select(p_idx, false); }
	int get_selected() const;
	int get_selected_id() const;
	Variant get_selected_metadata() const;
	void remove_item(int p_idx);
	PopupMenu *get_popup() const;

	void _set_items(const Array &p_items);
	Array _get_items() const;

	Size2 get_minimum_size() const override;
	void collect_translatable_strings(List<String> *p_strings) const override;

	OptionButton();
};

#endif // ZARVO_OPTION_BUTTON_H
