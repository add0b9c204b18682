#ifndef ZARVO_VISIBILITY_NOTIFIER_2D_H
#define ZARVO_VISIBILITY_NOTIFIER_2D_H

// Reports when a rectangle of the 2D scene comes into or goes out of view, per viewport
// and for all viewports together. Which viewports see it is the 2D world's index's
// business; the notifier keeps the set the index reported and emits the signals.

#include "core/set.h"
#include "scene/2d/node_2d.h"
#include "scene/resources/world_2d.h"

class VisibilityNotifier2D : public Node2D, public VisibilityNotifier2DBase {
	ZARVO_CLASS(VisibilityNotifier2D, Node2D);

	Rect2 rect = Rect2(-10, -10, 20, 20);
	// Removal from the world reports every remaining viewport before one is freed.
	Set<Viewport *> viewports;

	Rect2 global_rect() const;

protected:
	static void register_methods();
	void _notification(int p_what);

	virtual void screen_enter_hook() {}
	virtual void screen_exit_hook() {}

public:
	void _enter_viewport(Viewport *p_viewport) override;
	void _exit_viewport(Viewport *p_viewport) override;

	void set_rect(const Rect2 &p_rect);
	Rect2 get_rect() const { return rect; }
	bool is_on_screen() const { return viewports.size() > 0; }

	VisibilityNotifier2D();
};

#endif // ZARVO_VISIBILITY_NOTIFIER_2D_H
