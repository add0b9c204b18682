#ifndef ZARVO_PANEL_CONTAINER_H
#define ZARVO_PANEL_CONTAINER_H

// A container that gives every child control its whole rectangle. Its panel style box
// comes with the themes; until then it adds no margin.

#include "scene/gui/container.h"

class PanelContainer : public Container {
	ZARVO_CLASS(PanelContainer, Container);

protected:
	void _notification(int p_what);

public:
	Size2 get_minimum_size() const override;
};

#endif // ZARVO_PANEL_CONTAINER_H
