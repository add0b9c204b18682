#ifndef ZARVO_MENU_BUTTON_H
#define ZARVO_MENU_BUTTON_H

// A flat button that opens its own PopupMenu right under itself, the building block of
// menu bars. While the button is visible, the shortcuts of the menu's items work even with
// the menu closed; behind another modal window only the global ones do.

#include "scene/gui/button.h"
#include "scene/main/node_part.h"

class PopupMenu;

class MenuButton : public Button {
	ZARVO_CLASS(MenuButton, Button);

	NodePart<PopupMenu> popup_part;
	bool switch_on_hover = false;
	bool disable_shortcuts = false;

protected:
	static void register_methods();
	void _notification(int p_what);
	void pressed_hook() override;

public:
	PopupMenu *get_popup() const;
	void _unhandled_key_input(const Ref<InputEvent> &p_event);
	void _set_items(const Array &p_items);
	Array _get_items() const;
	void set_switch_on_hover(bool p_enabled) { switch_on_hover = p_enabled; }
	bool is_switch_on_hover() const { return switch_on_hover; }
	void set_disable_shortcuts(bool p_disabled) { disable_shortcuts = p_disabled; }

	MenuButton();
};

#endif // ZARVO_MENU_BUTTON_H
