#ifndef ZARVO_CHECK_BUTTON_H
#define ZARVO_CHECK_BUTTON_H

// A toggle button with an on/off switch at its right.

#include "scene/gui/button.h"

class CheckButton : public Button {
	ZARVO_CLASS(CheckButton, Button);

protected:
	void _notification(int p_what);
	void disabled_changed() override;

public:
	// The larger of the "on" and "off" switches of the current (enabled or disabled) state.
	Size2 get_switch_icon_size() const;
	Size2 get_minimum_size() const override;

	CheckButton();
};

#endif // ZARVO_CHECK_BUTTON_H
