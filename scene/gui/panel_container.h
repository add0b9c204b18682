#ifndef ZARVO_PANEL_CONTAINER_H
#define ZARVO_PANEL_CONTAINER_H

// A container that draws its "panel" style box behind its children and gives every
// visible child the rectangle inside the style box's content margins.

#include "core/reference.h"
#include "scene/gui/container.h"

class StyleBox;

class PanelContainer : public Container {
	ZARVO_CLASS(PanelContainer, Container);

	// The own theme type's "panel" when a theme defines it (a subclass may bring its own
	// frame), else the one of "PanelContainer". Looked up afresh at every use.
	Ref<StyleBox> _get_panel_style() const;

protected:
	void _notification(int p_what);

public:
	Size2 get_minimum_size() const override;
};

#endif // ZARVO_PANEL_CONTAINER_H
