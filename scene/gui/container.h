#ifndef ZARVO_CONTAINER_H
#define ZARVO_CONTAINER_H

// A control that places its children. This base only schedules the re-arranging
// (`queue_sort`, once per frame, then NOTIFICATION_SORT_CHILDREN and "sort_children");
// each kind of container decides where the children go.

#include "scene/gui/control.h"

class Container : public Control {
	ZARVO_CLASS(Container, Control);

	bool pending_sort = false;

protected:
	static void register_methods();
	void _notification(int p_what);
	void child_added_notify(Node *p_child) override;
	void child_removed_notify(Node *p_child) override;

public:
	enum {
		NOTIFICATION_SORT_CHILDREN = 50,
	};

	void queue_sort();
	void _sort_children();
	// Places a child control in the rectangle.
	void fit_child_in_rect(Control *p_child, const Rect2 &p_rect);
};

#endif // ZARVO_CONTAINER_H
