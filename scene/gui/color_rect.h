#ifndef ZARVO_COLOR_RECT_H
#define ZARVO_COLOR_RECT_H

// A control that fills its whole rectangle with one colour.

#include "scene/gui/control.h"

class ColorRect : public Control {
	ZARVO_CLASS(ColorRect, Control);

	Color color = Color(1, 1, 1, 1);

protected:
	static void register_methods();
	void _notification(int p_what);

public:
	void set_frame_color(const Color &p_color);
	Color get_frame_color() const { return color; }
};

#endif // ZARVO_COLOR_RECT_H
