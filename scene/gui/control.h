#ifndef ZARVO_CONTROL_H
#define ZARVO_CONTROL_H

// The base of the GUI nodes, as far as the viewport's routing reads it: a rectangle
// (position and size, no rotation or scale yet), how it takes the mouse and the keyboard
// focus, its tooltip, its place on the modal stack and the drag-and-drop hooks. Scripts
// answer the virtual hooks by their names. Themes, anchors, margins and layout are not
// here yet.

#include "core/list.h"
#include "scene/2d/canvas_item.h"

class Viewport;

class Control : public CanvasItem {
	ZARVO_CLASS(Control, CanvasItem);

public:
	enum MouseFilter : int32_t {
		MOUSE_FILTER_STOP,
		MOUSE_FILTER_PASS,
		MOUSE_FILTER_IGNORE
	};
	enum FocusMode : int32_t {
		FOCUS_NONE,
		FOCUS_CLICK,
		FOCUS_ALL
	};
	enum CursorShape : int32_t {
		CURSOR_ARROW = 0,
		CURSOR_CAN_DROP = 7,
		CURSOR_FORBIDDEN = 8,
	};
	enum {
		NOTIFICATION_RESIZED = 40,
		NOTIFICATION_MOUSE_ENTER = 41,
		NOTIFICATION_MOUSE_EXIT = 42,
		NOTIFICATION_FOCUS_ENTER = 43,
		NOTIFICATION_FOCUS_EXIT = 44,
		NOTIFICATION_MODAL_CLOSE = 46,
	};

private:
	friend class Viewport;

	Point2 position;
	Size2 size;
	Size2 custom_minimum_size;
	MouseFilter mouse_filter = MOUSE_FILTER_STOP;
	FocusMode focus_mode = FOCUS_NONE;
	String tooltip;
	bool pass_on_modal_close_click = true;

	// Where the control is registered with its viewport while in the canvas.
	Viewport *registered_in = nullptr;
	bool registered_as_subwindow = false;
	List<Control *>::Element *modal_entry = nullptr;
	bool modal_exclusive = false;
	uint64_t modal_frame = 0;

	void _register_in_canvas();
	void _unregister_from_canvas();

protected:
	static void register_methods();
	void _notification(int p_what);

public:
	Transform2D get_transform() const override;
	Rect2 get_local_rect() const override { return Rect2(Point2(), size); }

	void set_position(const Point2 &p_position);
	Point2 get_position() const { return position; }
	void set_size(const Size2 &p_size);
	Size2 get_size() const { return size; }
	Point2 get_global_position() const { return get_global_transform().get_origin(); }
	void set_global_position(const Point2 &p_position);
	void set_custom_minimum_size(const Size2 &p_size) { custom_minimum_size = p_size; }
	Size2 get_custom_minimum_size() const { return custom_minimum_size; }
	virtual Size2 get_minimum_size() const;
	Size2 get_combined_minimum_size() const;

	void set_mouse_filter(MouseFilter p_filter) { mouse_filter = p_filter; }
	MouseFilter get_mouse_filter() const { return mouse_filter; }
	void set_focus_mode(FocusMode p_mode);
	FocusMode get_focus_mode() const { return focus_mode; }
	void set_tooltip(const String &p_tooltip) { tooltip = p_tooltip; }
	String get_tooltip_text() const { return tooltip; }
	void set_pass_on_modal_close_click(bool p_pass) { pass_on_modal_close_click = p_pass; }
	bool get_pass_on_modal_close_click() const { return pass_on_modal_close_click; }
	bool is_modal_exclusive() const { return modal_exclusive; }
	uint64_t get_modal_frame() const { return modal_frame; }

	// The parent, when it is a control.
	Control *get_parent_control() const;

	// The hooks the routing calls; a script method of the same name answers first.
	virtual bool has_point(const Point2 &p_point) const;
	virtual bool clips_input() const;
	virtual Variant get_drag_data(const Point2 &p_point);
	virtual bool can_drop_data(const Point2 &p_point, const Variant &p_data) const;
	virtual void drop_data(const Point2 &p_point, const Variant &p_data);
	virtual String get_tooltip(const Point2 &p_point) const;
	virtual CursorShape get_cursor_shape(const Point2 &p_point = Point2()) const;
	// The script's own tooltip control for the text, if it makes one.
	Control *make_custom_tooltip(const String &p_text) const;
	// Its own input: the script's "_gui_input" and the native level.
	void call_gui_input(const Ref<InputEvent> &p_event);

	void accept_event();
	void grab_focus();
	void release_focus();
	bool has_focus() const;
	void grab_click_focus();
	// Controls in tree order under the same viewport that take the focus from the keys.
	Control *find_next_valid_focus() const;
	Control *find_prev_valid_focus() const;
	// Neighbours by position are not placed yet: there is none in any direction.
	Control *_get_focus_neighbour(int p_margin, int p_count = 0) const;

	void show_modal(bool p_exclusive = false);
	void _modal_stack_remove();

	void force_drag(const Variant &p_data, Control *p_preview);
	void set_drag_preview(Control *p_preview);

	Control();
	~Control() override;
};

#endif // ZARVO_CONTROL_H
