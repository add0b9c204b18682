#ifndef ZARVO_REFERENCE_RECT_H
#define ZARVO_REFERENCE_RECT_H

// A layout aid that outlines its rectangle. Editor-only by default, and this runtime has no
// editor: the outline shows only once it is made visible to the running program.

#include "scene/gui/control.h"

class ReferenceRect : public Control {
	ZARVO_CLASS(ReferenceRect, Control);

	Color border_color = Color(1, 0, 0, 1);
	float border_width = 1.0f;
	bool editor_only = true;

protected:
	static void register_methods();
	void _notification(int p_what);

public:
	void set_border_color(const Color &p_color);
	Color get_border_color() const { return border_color; }
	// Never negative.
	void set_border_width(float p_width);
	float get_border_width() const { return border_width; }
	void set_editor_only(bool p_enabled);
	bool get_editor_only() const { return editor_only; }
};

#endif // ZARVO_REFERENCE_RECT_H
