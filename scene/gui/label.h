#ifndef ZARVO_LABEL_H
#define ZARVO_LABEL_H

// A control that shows a text. The mouse passes through it. Fonts and the text layout
// come with the themes; until then it has no minimum size of its own.

#include "scene/gui/control.h"

class Label : public Control {
	ZARVO_CLASS(Label, Control);

	String text;

protected:
	static void register_methods();

public:
	void set_text(const String &p_text);
	String get_text() const { return text; }

	Label();
};

#endif // ZARVO_LABEL_H
