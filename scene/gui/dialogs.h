#ifndef ZARVO_DIALOGS_H
#define ZARVO_DIALOGS_H

// Dialog windows: a popup framed as a small window with a title bar above its content, a
// close button and, when resizable, edges and corners to drag; the alert and confirmation
// dialogs that show a message over a row of buttons build on it.

#include "scene/gui/popup.h"
#include "scene/main/node_part.h"

class Button;
class HBoxContainer;
class Label;
class TextureButton;

class WindowDialog : public Popup {
	ZARVO_CLASS(WindowDialog, Popup);

public:
	enum Grip {
		GRIP_NONE = 0,
		GRIP_MOVE = 1,
		GRIP_TOP = 2,
		GRIP_RIGHT = 4,
		GRIP_BOTTOM = 8,
		GRIP_LEFT = 16,
	};

private:
	String title;
	String translated_title;
	NodePart<TextureButton> close_button_part;
	int grip = GRIP_NONE;
	Vector2 grip_offset;
	Vector2 grip_far_offset;
	bool resizable = false;

protected:
	// The theme names the sizing, the layout and the hit tests read at every opening,
	// interned once per dialog.
	struct ThemeNames {
		StringName window_dialog = "WindowDialog";
		StringName dialogs = "Dialogs";
		StringName title_font = "title_font";
		StringName title_height = "title_height";
		StringName scaleborder_size = "scaleborder_size";
		StringName panel = "panel";
		StringName margin = "margin";
		StringName button_margin = "button_margin";
	};
	const ThemeNames theme_names;

private:
	void _place_close_button();
	void _draw_frame();

protected:
	static void register_methods();
	void _notification(int p_what);

	// Run by _closed before the dialog hides.
	virtual void close_hook() {}
	void post_popup() override;
	bool is_close_button(const Node *p_node) const { return close_button_part.is(p_node); }

public:
	void _gui_input(const Ref<InputEvent> &p_event);
	void _closed();

	// Which grip a press at the point (local coordinates, the title bar at negative y)
	// takes: moving by the title bar, or the edges it resizes.
	int grip_at(const Point2 &p_point) const;
	int drag_kind_at(const Point2 &p_point) const { return grip_at(p_point); }
	int get_grip() const { return grip; }

	void set_title(const String &p_title);
	String get_title() const { return title; }
	void set_resizable(bool p_resizable) { resizable = p_resizable; }
	bool get_resizable() const { return resizable; }
	TextureButton *get_close_button();

	void fit_to_viewport() override;
	bool has_point(const Point2 &p_point) const override;
	Size2 get_minimum_size() const override;

	WindowDialog();
	~WindowDialog() override;
};

class AcceptDialog : public WindowDialog {
	ZARVO_CLASS(AcceptDialog, WindowDialog);

	NodePart<Label> label_part;
	NodePart<HBoxContainer> button_row_part;
	NodePart<Button> ok_button_part;
	bool hide_on_ok = true;

	static bool swap_ok_cancel;

	// Whether a child fills the content area between the message and the button row.
	bool _is_content_child(const Node *p_child) const;

protected:
	static void register_methods();
	void _notification(int p_what);

	// Extension points for dialogs built on this one.
	virtual void ok_hook() {}
	virtual void cancel_hook() {}
	virtual void custom_action_hook(const String &) {}

	void post_popup() override;
	void close_hook() override { cancel_hook(); }

public:
	// Whether cancel buttons go to the right of the button row; set once from the project
	// settings when the scene classes are registered.
	static void set_swap_ok_cancel(bool p_swap) { swap_ok_cancel = p_swap; }
	static bool get_swap_ok_cancel() { return swap_ok_cancel; }

	void _ok();
	void _builtin_text_entered(const String &p_text);
	void _custom_action(const String &p_action);

	Button *get_ok();
	Label *get_label();
	HBoxContainer *get_button_row();
	void set_hide_on_ok(bool p_hide) { hide_on_ok = p_hide; }
	bool get_hide_on_ok() const { return hide_on_ok; }

	Button *add_button(const String &p_text, bool p_right = false, const String &p_action = String());
	Button *add_cancel(const String &p_name = String());
	void register_text_enter(Node *p_line_edit);

	void set_text(const String &p_text);
	String get_text() const;
	void set_autowrap(bool p_autowrap);
	bool has_autowrap() const;

	void layout_children();
	Size2 get_minimum_size() const override;

	AcceptDialog();
};

class ConfirmationDialog : public AcceptDialog {
	ZARVO_CLASS(ConfirmationDialog, AcceptDialog);

	NodePart<Button> cancel_button_part;

protected:
	static void register_methods();

public:
	Button *get_cancel();

	ConfirmationDialog();
};

#endif // ZARVO_DIALOGS_H
