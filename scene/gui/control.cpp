#include "scene/gui/control.h"

#include "core/class_db.h"
#include "core/engine.h"
#include "core/message_queue.h"
#include "core/os/input_event.h"
#include "core/script_language.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "servers/visual_server.h"

namespace {

// A script method of that name answers first; p_found tells whether one did.
Variant call_script_hook(const Control *p_control, const char *p_method, bool &r_found, const Variant &p_arg1 = Variant(),
		const Variant &p_arg2 = Variant()) {
	r_found = false;
	ScriptInstance *si = p_control->get_script_instance();
	// Most controls have no script: no name is made for them.
	if (!si) {
		return Variant();
	}
	const StringName method = p_method;
	if (!si->has_method(method)) {
		return Variant();
	}
	r_found = true;
	const Variant *args[2] = { &p_arg1, &p_arg2 };
	const int argc = p_arg2.get_type() != Variant::NIL ? 2 : (p_arg1.get_type() != Variant::NIL ? 1 : 0);
	Variant::CallError error;
	return si->call(method, args, argc, error);
}

} // namespace

Control::Control() {}

Control::~Control() {}

Transform2D Control::get_transform() const {
	return Transform2D(0, position);
}

void Control::set_position(const Point2 &p_position) {
	position = p_position;
	if (VisualServer *server = VisualServer::get_singleton()) {
		server->canvas_item_set_transform(get_canvas_item(), get_transform());
	}
	propagate_transform_change();
}

void Control::set_global_position(const Point2 &p_position) {
	CanvasItem *parent = is_set_as_toplevel() ? nullptr : Object::cast_to<CanvasItem>(get_parent());
	set_position(parent ? parent->get_global_transform().affine_inverse().xform(p_position) : p_position);
}

Control *Control::make_custom_tooltip(const String &p_text) const {
	bool found = false;
	const Variant answer = call_script_hook(this, "_make_custom_tooltip", found, p_text);
	return found ? Object::cast_to<Control>(answer.operator Object *()) : nullptr;
}

void Control::set_size(const Size2 &p_size) {
	const Size2 minimum = get_combined_minimum_size();
	const Size2 new_size(MAX(p_size.x, minimum.x), MAX(p_size.y, minimum.y));
	if (new_size == size) {
		return;
	}
	size = new_size;
	if (is_inside_tree()) {
		notification(NOTIFICATION_RESIZED);
	}
	update();
}

Size2 Control::get_minimum_size() const {
	bool found = false;
	const Variant answer = call_script_hook(this, "_get_minimum_size", found);
	return found ? Size2(answer) : Size2();
}

Size2 Control::get_combined_minimum_size() const {
	const Size2 own = get_minimum_size();
	return Size2(MAX(own.x, custom_minimum_size.x), MAX(own.y, custom_minimum_size.y));
}

void Control::set_focus_mode(FocusMode p_mode) {
	if (p_mode == FOCUS_NONE && has_focus()) {
		release_focus();
	}
	focus_mode = p_mode;
}

Control *Control::get_parent_control() const {
	return Object::cast_to<Control>(get_parent());
}

bool Control::has_point(const Point2 &p_point) const {
	bool found = false;
	const Variant answer = call_script_hook(this, "has_point", found, p_point);
	if (found) {
		return answer;
	}
	return p_point.x >= 0 && p_point.y >= 0 && p_point.x < size.x && p_point.y < size.y;
}

bool Control::clips_input() const {
	bool found = false;
	const Variant answer = call_script_hook(this, "_clips_input", found);
	return found && bool(answer);
}

Variant Control::get_drag_data(const Point2 &p_point) {
	bool found = false;
	return call_script_hook(this, "get_drag_data", found, p_point);
}

bool Control::can_drop_data(const Point2 &p_point, const Variant &p_data) const {
	ScriptInstance *si = get_script_instance();
	if (!si || !si->has_method("can_drop_data")) {
		return false;
	}
	const Variant point = p_point;
	const Variant *args[2] = { &point, &p_data };
	Variant::CallError error;
	return si->call("can_drop_data", args, 2, error);
}

void Control::drop_data(const Point2 &p_point, const Variant &p_data) {
	ScriptInstance *si = get_script_instance();
	if (!si || !si->has_method("drop_data")) {
		return;
	}
	const Variant point = p_point;
	const Variant *args[2] = { &point, &p_data };
	Variant::CallError error;
	si->call("drop_data", args, 2, error);
}

String Control::get_tooltip(const Point2 &p_point) const {
	(void)p_point;
	return tooltip;
}

Control::CursorShape Control::get_cursor_shape(const Point2 &p_point) const {
	(void)p_point;
	return CURSOR_ARROW;
}

void Control::call_gui_input(const Ref<InputEvent> &p_event) {
	const Variant event = p_event;
	const Variant *args[1] = { &event };
	call_all_levels(StringName("_gui_input"), args, 1);
}

void Control::accept_event() {
	if (is_inside_tree()) {
		get_viewport()->_gui_accept_event();
	}
}

bool Control::has_focus() const {
	return is_inside_tree() && get_viewport()->gui.keyboard_focus == this;
}

void Control::grab_focus() {
	ERR_FAIL_COND(!is_inside_tree());
	if (focus_mode == FOCUS_NONE) {
		WARN_PRINT("This control can't grab focus. Use set_focus_mode() to allow a control to get focus.");
		return;
	}
	if (has_focus()) {
		return;
	}
	get_tree()->call_group_flags(SceneTree::GROUP_CALL_REALTIME, "_viewports", "_gui_remove_focus");
	Viewport *vp = get_viewport();
	vp->gui.keyboard_focus = this;
	vp->emit_signal("gui_focus_changed", Variant(static_cast<Object *>(this)));
	notification(NOTIFICATION_FOCUS_ENTER);
	update();
}

void Control::release_focus() {
	if (!has_focus()) {
		return;
	}
	get_viewport()->gui.keyboard_focus = nullptr;
	notification(NOTIFICATION_FOCUS_EXIT, true);
	update();
}

void Control::grab_click_focus() {
	ERR_FAIL_COND(!is_inside_tree());
	get_viewport()->_gui_grab_click_focus(this);
}

namespace {

void collect_focusable(Node *p_node, Vector<Control *> &r_out) {
	Control *c = Object::cast_to<Control>(p_node);
	if (c && c->get_focus_mode() == Control::FOCUS_ALL && c->is_visible_in_tree()) {
		r_out.push_back(c);
	}
	for (int i = 0; i < p_node->get_child_count(); i++) {
		if (!Object::cast_to<Viewport>(p_node->get_child(i))) {
			collect_focusable(p_node->get_child(i), r_out);
		}
	}
}

Control *focus_step(const Control *p_from, int p_step) {
	if (!p_from->is_inside_tree()) {
		return nullptr;
	}
	Vector<Control *> order;
	collect_focusable(p_from->get_viewport(), order);
	const int count = order.size();
	if (count == 0) {
		return nullptr;
	}
	int at = order.find(const_cast<Control *>(p_from));
	if (at < 0) {
		return p_step > 0 ? order[0] : order[count - 1];
	}
	return order[(at + p_step + count) % count];
}

} // namespace

Control *Control::find_next_valid_focus() const {
	return focus_step(this, 1);
}

Control *Control::find_prev_valid_focus() const {
	return focus_step(this, -1);
}

Control *Control::_get_focus_neighbour(int p_margin, int p_count) const {
	(void)p_margin;
	(void)p_count;
	return nullptr;
}

void Control::show_modal(bool p_exclusive) {
	ERR_FAIL_COND(!is_inside_tree());
	ERR_FAIL_COND(modal_entry != nullptr);
	show();
	Viewport *vp = get_viewport();
	modal_exclusive = p_exclusive;
	modal_frame = Engine::get_singleton() ? Engine::get_singleton()->get_frames_drawn() : 0;
	modal_entry = vp->_gui_show_modal(this);
}

void Control::_modal_stack_remove() {
	if (!modal_entry) {
		return;
	}
	if (registered_in) {
		registered_in->gui.modal_stack.erase(modal_entry);
	} else if (is_inside_tree()) {
		get_viewport()->gui.modal_stack.erase(modal_entry);
	}
	modal_entry = nullptr;
}

void Control::force_drag(const Variant &p_data, Control *p_preview) {
	ERR_FAIL_COND(!is_inside_tree());
	ERR_FAIL_COND(p_data.get_type() == Variant::NIL);
	get_viewport()->_gui_force_drag(this, p_data, p_preview);
}

void Control::set_drag_preview(Control *p_preview) {
	ERR_FAIL_COND(!is_inside_tree());
	ERR_FAIL_COND(!get_viewport()->gui_is_dragging());
	get_viewport()->_gui_set_drag_preview(this, p_preview);
}

void Control::_register_in_canvas() {
	Viewport *vp = get_viewport();
	if (!vp) {
		return;
	}
	// A control under another control is reached through it; the rest are roots, and a
	// top-level one floats above them as a subwindow.
	if (get_parent_control() && !is_set_as_toplevel()) {
		return;
	}
	registered_in = vp;
	registered_as_subwindow = is_set_as_toplevel();
	if (registered_as_subwindow) {
		vp->_gui_add_subwindow(this);
	} else {
		vp->_gui_add_root(this);
	}
}

void Control::_unregister_from_canvas() {
	if (!registered_in) {
		return;
	}
	if (registered_as_subwindow) {
		registered_in->_gui_remove_subwindow(this);
	} else {
		registered_in->_gui_remove_root(this);
	}
	registered_in = nullptr;
}

void Control::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_CANVAS: {
			_register_in_canvas();
		} break;
		case NOTIFICATION_EXIT_CANVAS: {
			if (is_inside_tree()) {
				get_viewport()->_gui_remove_control(this);
			}
			_modal_stack_remove();
			_unregister_from_canvas();
		} break;
		case NOTIFICATION_MOVED_IN_PARENT: {
			if (registered_in) {
				registered_in->_gui_set_unsorted(registered_as_subwindow);
			}
		} break;
		case NOTIFICATION_VISIBILITY_CHANGED: {
			if (!is_visible_in_tree()) {
				if (is_inside_tree()) {
					get_viewport()->_gui_hide_control(this);
				}
				_modal_stack_remove();
			}
			if (registered_in && registered_as_subwindow) {
				registered_in->_subwindow_visibility_changed();
			}
		} break;
		default:
			break;
	}
}

void Control::register_methods() {
	const char *cls = get_class_static();
	ClassDB::bind_method("set_position", &Control::set_position);
	ClassDB::bind_method("get_position", &Control::get_position);
	ClassDB::bind_method("set_size", &Control::set_size);
	ClassDB::bind_method("get_size", &Control::get_size);
	ClassDB::bind_method("get_global_position", &Control::get_global_position);
	ClassDB::bind_method("set_custom_minimum_size", &Control::set_custom_minimum_size);
	ClassDB::bind_method("get_custom_minimum_size", &Control::get_custom_minimum_size);
	ClassDB::bind_method("get_minimum_size", &Control::get_minimum_size);
	ClassDB::bind_method("get_combined_minimum_size", &Control::get_combined_minimum_size);
	ClassDB::bind_method("set_mouse_filter", &Control::set_mouse_filter);
	ClassDB::bind_method("get_mouse_filter", &Control::get_mouse_filter);
	ClassDB::bind_method("set_focus_mode", &Control::set_focus_mode);
	ClassDB::bind_method("get_focus_mode", &Control::get_focus_mode);
	ClassDB::bind_method("set_tooltip", &Control::set_tooltip);
	ClassDB::bind_method("get_tooltip", &Control::get_tooltip, Point2());
	ClassDB::bind_method("set_pass_on_modal_close_click", &Control::set_pass_on_modal_close_click);
	ClassDB::bind_method("get_pass_on_modal_close_click", &Control::get_pass_on_modal_close_click);
	ClassDB::bind_method("get_parent_control", &Control::get_parent_control);
	ClassDB::bind_method("accept_event", &Control::accept_event);
	ClassDB::bind_method("grab_focus", &Control::grab_focus);
	ClassDB::bind_method("release_focus", &Control::release_focus);
	ClassDB::bind_method("has_focus", &Control::has_focus);
	ClassDB::bind_method("grab_click_focus", &Control::grab_click_focus);
	ClassDB::bind_method("show_modal", &Control::show_modal, false);
	ClassDB::bind_method("force_drag", &Control::force_drag);
	ClassDB::bind_method("set_drag_preview", &Control::set_drag_preview);

	struct Constant {
		const char *enum_name;
		const char *name;
		int value;
	};
	const Constant constants[] = {
		{ "MouseFilter", "MOUSE_FILTER_STOP", MOUSE_FILTER_STOP },
		{ "MouseFilter", "MOUSE_FILTER_PASS", MOUSE_FILTER_PASS },
		{ "MouseFilter", "MOUSE_FILTER_IGNORE", MOUSE_FILTER_IGNORE },
		{ "FocusMode", "FOCUS_NONE", FOCUS_NONE },
		{ "FocusMode", "FOCUS_CLICK", FOCUS_CLICK },
		{ "FocusMode", "FOCUS_ALL", FOCUS_ALL },
		{ "", "NOTIFICATION_RESIZED", NOTIFICATION_RESIZED },
		{ "", "NOTIFICATION_MOUSE_ENTER", NOTIFICATION_MOUSE_ENTER },
		{ "", "NOTIFICATION_MOUSE_EXIT", NOTIFICATION_MOUSE_EXIT },
		{ "", "NOTIFICATION_FOCUS_ENTER", NOTIFICATION_FOCUS_ENTER },
		{ "", "NOTIFICATION_FOCUS_EXIT", NOTIFICATION_FOCUS_EXIT },
		{ "", "NOTIFICATION_MODAL_CLOSE", NOTIFICATION_MODAL_CLOSE },
	};
	for (const Constant &c : constants) {
		ClassDB::bind_integer_constant(cls, c.enum_name, c.name, c.value);
	}

	ClassDB::add_signal(cls, MethodSignature("gui_input", PropertyInfo(Variant::OBJECT, "event", PROPERTY_HINT_RESOURCE_TYPE, "InputEvent")));
	ClassDB::add_signal(cls, MethodSignature("mouse_entered"));
	ClassDB::add_signal(cls, MethodSignature("mouse_exited"));
	ClassDB::add_signal(cls, MethodSignature("focus_entered"));
	ClassDB::add_signal(cls, MethodSignature("focus_exited"));
	ClassDB::add_signal(cls, MethodSignature("modal_closed"));
	ClassDB::add_signal(cls, MethodSignature("resized"));

	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "rect_position"), "set_position", "get_position");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "rect_size"), "set_size", "get_size");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "rect_min_size"), "set_custom_minimum_size", "get_custom_minimum_size");
	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "hint_tooltip", PROPERTY_HINT_MULTILINE_TEXT), "set_tooltip", "get_tooltip_text");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "mouse_filter", PROPERTY_HINT_ENUM, "Stop,Pass,Ignore"), "set_mouse_filter", "get_mouse_filter");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "focus_mode", PROPERTY_HINT_ENUM, "None,Click,All"), "set_focus_mode", "get_focus_mode");
}
