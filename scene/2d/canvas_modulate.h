#ifndef ZARVO_CANVAS_MODULATE_H
#define ZARVO_CANVAS_MODULATE_H

// Tints the whole canvas it is drawn on while it is visible in the tree, and puts that
// canvas back to white when it leaves or hides. Each visible one joins a group named
// after its canvas, so that more than one per canvas can be pointed out.

#include "scene/2d/node_2d.h"

class CanvasModulate : public Node2D {
	ZARVO_CLASS(CanvasModulate, Node2D);

	Color color = Color(1, 1, 1, 1);

	String group_name() const;
	void apply();
	void reset();

protected:
	static void register_methods();
	void _notification(int p_what);

public:
	void set_color(const Color &p_color);
	Color get_color() const { return color; }
	String get_configuration_warning() const override;
};

#endif // ZARVO_CANVAS_MODULATE_H
