#ifndef ZARVO_BUTTON_GROUP_H
#define ZARVO_BUTTON_GROUP_H

// Makes toggle buttons mutually exclusive: a member that becomes pressed releases the
// others, and the group reports it with its "pressed" signal. The members hold the group;
// the group only lists them, in the order they joined, so the buttons it returns and the
// order in which it releases them are the same in every run.

#include "core/array.h"
#include "core/resource.h"
#include "core/vector.h"

class BaseButton;

class ButtonGroup : public Resource {
	ZARVO_CLASS(ButtonGroup, Resource);

	friend class BaseButton;
	Vector<BaseButton *> members;

	void _add_member(BaseButton *p_button);
	void _remove_member(BaseButton *p_button);

protected:
	static void register_methods();

public:
	BaseButton *get_pressed_button();
	Array get_buttons();
	// The members in joining order, for the buttons' own walks.
	const Vector<BaseButton *> &get_members() const { return members; }

	ButtonGroup();
};

#endif // ZARVO_BUTTON_GROUP_H
