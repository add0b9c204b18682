#ifndef ZARVO_CENTER_CONTAINER_H
#define ZARVO_CENTER_CONTAINER_H

// Gives every child its minimum size, centred in the container or, with
// `use_top_left`, centred on the container's origin.

#include "scene/gui/container.h"

class CenterContainer : public Container {
	ZARVO_CLASS(CenterContainer, Container);

	bool use_top_left = false;

protected:
	static void register_methods();
	void _notification(int p_what);

public:
	void set_use_top_left(bool p_enable);
	bool is_using_top_left() const { return use_top_left; }

	Size2 get_minimum_size() const override;
};

#endif // ZARVO_CENTER_CONTAINER_H
