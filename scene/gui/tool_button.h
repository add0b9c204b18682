#ifndef ZARVO_TOOL_BUTTON_H
#define ZARVO_TOOL_BUTTON_H

// A button that starts flat: toolbars show its box only while hovered or pressed.

#include "scene/gui/button.h"

class ToolButton : public Button {
	ZARVO_CLASS(ToolButton, Button);

public:
	ToolButton();
};

#endif // ZARVO_TOOL_BUTTON_H
