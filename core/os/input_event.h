#ifndef ZARVO_INPUT_EVENT_H
#define ZARVO_INPUT_EVENT_H

// The base of input events. Only the class identity exists so far, so that the main loop
// and scripts can pass events around; devices, pressed state, text forms and action
// matching come with the input event classes.

#include "core/resource.h"

class InputEvent : public Resource {
	ZARVO_CLASS(InputEvent, Resource);

public:
	InputEvent() = default;
};

#endif // ZARVO_INPUT_EVENT_H
