#ifndef ZARVO_MARGIN_CONTAINER_H
#define ZARVO_MARGIN_CONTAINER_H

// A container that insets every child by the theme constants "margin_left",
// "margin_top", "margin_right" and "margin_bottom"; all children share the inner
// rectangle.

#include "scene/gui/container.h"

class MarginContainer : public Container {
	ZARVO_CLASS(MarginContainer, Container);

	// Read on every pass and every minimum size, left, top, right, bottom.
	const StringName margin_names[4] = { "margin_left", "margin_top", "margin_right", "margin_bottom" };

protected:
	void _notification(int p_what);

public:
	Size2 get_minimum_size() const override;
};

#endif // ZARVO_MARGIN_CONTAINER_H
