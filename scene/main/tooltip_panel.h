#ifndef ZARVO_TOOLTIP_PANEL_H
#define ZARVO_TOOLTIP_PANEL_H

// The standard tooltip a viewport shows: a panel holding a label. The classes add nothing
// to their bases; they exist so that themes can style tooltips apart.

#include "scene/gui/label.h"
#include "scene/gui/panel_container.h"

class TooltipPanel : public PanelContainer {
	ZARVO_CLASS(TooltipPanel, PanelContainer);
};

class TooltipLabel : public Label {
	ZARVO_CLASS(TooltipLabel, Label);
};

#endif // ZARVO_TOOLTIP_PANEL_H
