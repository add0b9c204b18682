#ifndef ZARVO_VIEWPORT_CONTAINER_H
#define ZARVO_VIEWPORT_CONTAINER_H

// A container that shows its child viewports and feeds them input: each event is mapped
// into the children's coordinates and handed to their input or unhandled-input stage.
// With stretch on, the children take the container's size divided by the shrink factor.

#include "scene/gui/container.h"

class ViewportContainer : public Container {
	ZARVO_CLASS(ViewportContainer, Container);

	bool stretch = false;
	int shrink = 1;

	void _resize_viewports();
	void _forward(const Ref<InputEvent> &p_event, bool p_unhandled);

protected:
	static void register_methods();
	void _notification(int p_what);

public:
	void set_stretch(bool p_enable);
	bool is_stretch_enabled() const { return stretch; }
	void set_stretch_shrink(int p_shrink);
	int get_stretch_shrink() const { return shrink; }
	Size2 get_minimum_size() const override;

	void _input(const Ref<InputEvent> &p_event);
	void _unhandled_input(const Ref<InputEvent> &p_event);

	ViewportContainer();
};

#endif // ZARVO_VIEWPORT_CONTAINER_H
