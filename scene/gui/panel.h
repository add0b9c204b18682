#ifndef ZARVO_PANEL_H
#define ZARVO_PANEL_H

// A control that draws its "panel" style box over its rectangle and nothing else: it
// leaves its children where they are.

#include "scene/gui/control.h"

class Panel : public Control {
	ZARVO_CLASS(Panel, Control);

protected:
	void _notification(int p_what);

public:
	Panel();
};

#endif // ZARVO_PANEL_H
