#ifndef ZARVO_POPUP_H
#define ZARVO_POPUP_H

// A control that opens for a while above the rest of the interface as the newest modal
// subwindow of its viewport, kept inside the viewport, and goes away again. Whatever
// closes it (a hide, leaving the tree, a click outside it), it reports the closing once
// per opening: NOTIFICATION_POPUP_HIDE, then "popup_hide".

#include "scene/gui/control.h"

class Popup : public Control {
	ZARVO_CLASS(Popup, Control);

	bool exclusive = false;
	bool popup_open = false;

	void _close_once();

protected:
	static void register_methods();
	void _notification(int p_what);

	// Run just before NOTIFICATION_POST_POPUP; dialogs lay themselves out here.
	virtual void post_popup() {}

public:
	enum {
		NOTIFICATION_POST_POPUP = 80,
		NOTIFICATION_POPUP_HIDE = 81,
	};

	// Keeps the popup inside its viewport; the left and top edges win when it is larger.
	virtual void fit_to_viewport();
	virtual void popup(const Rect2 &p_bounds = Rect2());

	// Opens the popup in the bounds (kept as they are when a size component is not
	// positive); with recenter, a popup that came out of another size than asked for is
	// moved back by half the difference so that it stays centred.
	void show_popup(const Rect2 &p_bounds, bool p_recenter);

	void popup_centered(const Size2 &p_size = Size2());
	void popup_centered_ratio(float p_ratio = 0.75f);
	void popup_centered_minsize(const Size2 &p_minsize = Size2());
	void popup_centered_clamped(const Size2 &p_size = Size2(), float p_fallback_ratio = 0.75f);
	void set_as_minsize();

	void set_exclusive(bool p_exclusive) { exclusive = p_exclusive; }
	bool is_exclusive() const { return exclusive; }
	bool is_popup_open() const { return popup_open; }

	String get_configuration_warning() const override;

	Popup();
};

// A popup framed by its "panel" style box, whose children fill the inside of the frame.
class PopupPanel : public Popup {
	ZARVO_CLASS(PopupPanel, Popup);

	void _fit_children();

protected:
	void _notification(int p_what);

public:
	Size2 get_minimum_size() const override;
};

// A popup that draws its "panel" style box and leaves its children alone.
class PopupDialog : public Popup {
	ZARVO_CLASS(PopupDialog, Popup);

protected:
	void _notification(int p_what);
};

#endif // ZARVO_POPUP_H
