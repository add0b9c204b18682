#ifndef ZARVO_CHECK_BOX_H
#define ZARVO_CHECK_BOX_H

// A toggle button with a check mark at its left, which becomes a radio mark while the
// button belongs to a group. The text starts after the room kept for the mark.

#include "scene/gui/button.h"

class CheckBox : public Button {
	ZARVO_CLASS(CheckBox, Button);

protected:
	void _notification(int p_what);

public:
	// The largest of the four enabled marks the theme has.
	Size2 get_check_icon_size() const;
	Size2 get_minimum_size() const override;

	CheckBox();
};

#endif // ZARVO_CHECK_BOX_H
