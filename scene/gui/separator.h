#ifndef ZARVO_SEPARATOR_H
#define ZARVO_SEPARATOR_H

// A themed line across the control, centred in the cross direction, that containers put
// between their children. Separator holds the orientation and does the work; only its
// horizontal and vertical forms can be created.

#include "scene/gui/control.h"

class Separator : public Control {
	ZARVO_CLASS(Separator, Control);

public:
	enum {
		HORIZONTAL = 0,
		VERTICAL = 1
	};

protected:
	int orientation = HORIZONTAL;

	void _notification(int p_what);

public:
	Size2 get_minimum_size() const override;
};

class HSeparator : public Separator {
	ZARVO_CLASS(HSeparator, Separator);

public:
	HSeparator() { orientation = HORIZONTAL; }
};

class VSeparator : public Separator {
	ZARVO_CLASS(VSeparator, Separator);

public:
	VSeparator() { orientation = VERTICAL; }
};

#endif // ZARVO_SEPARATOR_H
