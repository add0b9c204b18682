#ifndef ZARVO_LINK_BUTTON_H
#define ZARVO_LINK_BUTTON_H

// A button drawn as a hyperlink: its text as set, in the colour of its draw state, with an
// underline by its underline mode, and no style box.

#include "scene/gui/base_button.h"

class LinkButton : public BaseButton {
	ZARVO_CLASS(LinkButton, BaseButton);

public:
	enum UnderlineMode : int32_t {
		UNDERLINE_MODE_ALWAYS,
		UNDERLINE_MODE_ON_HOVER,
		UNDERLINE_MODE_NEVER
	};

private:
	String text;
	UnderlineMode underline_mode = UNDERLINE_MODE_ALWAYS;

	void _draw();

protected:
	static void register_methods();
	void _notification(int p_what);

public:
	void set_text(const String &p_text);
	String get_text() const { return text; }
	void set_underline_mode(UnderlineMode p_mode);
	UnderlineMode get_underline_mode() const { return underline_mode; }

	Size2 get_minimum_size() const override;

	LinkButton();
};

#endif // ZARVO_LINK_BUTTON_H
