#ifndef ZARVO_Y_SORT_H
#define ZARVO_Y_SORT_H

// A 2D node whose children the canvas server draws in order of their Y position.

#include "scene/2d/node_2d.h"

class YSort : public Node2D {
	ZARVO_CLASS(YSort, Node2D);

	bool sort_enabled = true;

protected:
	static void register_methods();

public:
	void set_sort_enabled(bool p_enabled);
	bool is_sort_enabled() const { return sort_enabled; }

	YSort();
};

#endif // ZARVO_Y_SORT_H
