// The input side of a control: the hooks the viewport's routing asks, drag and drop,
// keyboard focus with its tab-order and directional searches, and modal subwindows.

#include <cmath>

#include "core/engine.h"
#include "core/os/input_event.h"
#include "core/script_language.h"
#include "core/set.h"
#include "scene/gui/control.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/scene_string_names.h"

namespace {

// The script's method of that name; true when the call went through.
bool call_script(const Control *p_control, const StringName &p_method, const Variant **p_args, int p_argcount,
		Variant &r_ret) {
	ScriptInstance *si = p_control->get_script_instance();
	if (!si) {
		return false;
	}
	Variant::CallError error;
	r_ret = si->call(p_method, p_args, p_argcount, error);
	return error.error == Variant::CallError::CALL_OK;
}

// For a name the scene name table lacks: made only when a script can answer.
bool call_script(const Control *p_control, const char *p_method, const Variant **p_args, int p_argcount,
		Variant &r_ret) {
	if (!p_control->get_script_instance()) {
		return false;
	}
	return call_script(p_control, StringName(p_method), p_args, p_argcount, r_ret);
}

Control *forward_target(ObjectID p_id) {
	return p_id ? Object::cast_to<Control>(ObjectDB::get_instance(p_id)) : nullptr;
}

bool is_tab_candidate(Node *p_node, Control *&r_control) {
	r_control = Object::cast_to<Control>(p_node);
	return r_control && r_control->is_visible_in_tree() && !r_control->is_set_as_toplevel();
}

// Distance between the closest points of segments p1-q1 and p2-q2; a segment shorter
// than the tolerance counts as a point.
float segment_distance(const Vector2 &p1, const Vector2 &q1, const Vector2 &p2, const Vector2 &q2) {
	const float tolerance = 0.00001f;
	const Vector2 d1 = q1 - p1;
	const Vector2 d2 = q2 - p2;
	const Vector2 r = p1 - p2;
	const float a = d1.dot(d1);
	const float e = d2.dot(d2);
	const float f = d2.dot(r);
	float s;
	float t;
	if (a <= tolerance && e <= tolerance) {
		return (p1 - p2).length();
	}
	if (a <= tolerance) {
		s = 0;
		t = CLAMP(f / e, 0.0f, 1.0f);
	} else {
		const float c = d1.dot(r);
		if (e <= tolerance) {
			t = 0;
			s = CLAMP(-c / a, 0.0f, 1.0f);
		} else {
			const float b = d1.dot(d2);
			const float denom = a * e - b * b;
			s = denom != 0 ? CLAMP((b * f - c * e) / denom, 0.0f, 1.0f) : 0.0f;
			t = (b * s + f) / e;
			if (t < 0) {
				t = 0;
				s = CLAMP(-c / a, 0.0f, 1.0f);
			} else if (t > 1) {
				t = 1;
				s = CLAMP((b - c) / a, 0.0f, 1.0f);
			}
		}
	}
	return ((p1 + d1 * s) - (p2 + d2 * t)).length();
}

void global_corners(const Control *p_control, Vector2 r_corners[4]) {
	const Transform2D xform = p_control->get_global_transform();
	const Size2 size = p_control->get_size();
	r_corners[0] = xform.xform(Point2(0, 0));
	r_corners[1] = xform.xform(Point2(size.x, 0));
	r_corners[2] = xform.xform(Point2(size.x, size.y));
	r_corners[3] = xform.xform(Point2(0, size.y));
}

} // namespace

// ---- The hooks of the routing ----

bool Control::has_point(const Point2 &p_point) const {
	if (get_script_instance()) {
		const Variant point = p_point;
		const Variant *args[1] = { &point };
		Variant answer;
		if (call_script(this, SceneStringNames::get_singleton()->has_point, args, 1, answer)) {
			return answer;
		}
	}
	return p_point.x >= 0 && p_point.y >= 0 && p_point.x < size.x && p_point.y < size.y;
}

bool Control::clips_input() const {
	// Asked of every control the hit test passes: no answer to make without a script.
	if (!get_script_instance()) {
		return false;
	}
	Variant answer;
	return call_script(this, SceneStringNames::get_singleton()->_clips_input, nullptr, 0, answer) && bool(answer);
}

String Control::get_tooltip(const Point2 &p_point) const {
	(void)p_point;
	return tooltip;
}

Control *Control::make_custom_tooltip(const String &p_text) const {
	const Variant text = p_text;
	const Variant *args[1] = { &text };
	Variant answer;
	if (!call_script(this, "_make_custom_tooltip", args, 1, answer)) {
		return nullptr;
	}
	return Object::cast_to<Control>(answer.operator Object *());
}

Control::CursorShape Control::get_cursor_shape(const Point2 &p_point) const {
	(void)p_point;
	return default_cursor_shape;
}

void Control::set_default_cursor_shape(CursorShape p_shape) {
	ERR_FAIL_INDEX(int(p_shape), CURSOR_MAX);
	default_cursor_shape = p_shape;
}

void Control::set_mouse_filter(MouseFilter p_filter) {
	ERR_FAIL_INDEX(p_filter, 3);
	mouse_filter = p_filter;
}

void Control::call_gui_input(const Ref<InputEvent> &p_event) {
	const Variant event = p_event;
	const Variant *args[1] = { &event };
	call_all_levels(SceneStringNames::get_singleton()->_gui_input, args, 1);
}

void Control::accept_event() {
	if (is_inside_tree()) {
		get_viewport()->_gui_accept_event();
	}
}

void Control::warp_mouse(const Point2 &p_point) {
	ERR_FAIL_COND(!is_inside_tree());
	get_viewport()->warp_mouse(get_global_transform().xform(p_point));
}

// ---- Drag and drop ----

void Control::set_drag_forwarding(Control *p_target) {
	drag_forward_target = p_target ? p_target->get_instance_id() : 0;
}

Variant Control::get_drag_data(const Point2 &p_point) {
	if (Control *target = forward_target(drag_forward_target)) {
		return target->call("get_drag_data_fw", p_point, static_cast<Object *>(this));
	}
	const Variant point = p_point;
	const Variant *args[1] = { &point };
	Variant answer;
	if (call_script(this, SceneStringNames::get_singleton()->get_drag_data, args, 1, answer)) {
		return answer;
	}
	return Variant();
}

bool Control::can_drop_data(const Point2 &p_point, const Variant &p_data) const {
	if (Control *target = forward_target(drag_forward_target)) {
		return target->call("can_drop_data_fw", p_point, p_data, static_cast<Object *>(const_cast<Control *>(this)));
	}
	const Variant point = p_point;
	const Variant *args[2] = { &point, &p_data };
	Variant answer;
	if (call_script(this, SceneStringNames::get_singleton()->can_drop_data, args, 2, answer)) {
		return answer;
	}
	return false;
}

void Control::drop_data(const Point2 &p_point, const Variant &p_data) {
	if (Control *target = forward_target(drag_forward_target)) {
		target->call("drop_data_fw", p_point, p_data, static_cast<Object *>(this));
		return;
	}
	const Variant point = p_point;
	const Variant *args[2] = { &point, &p_data };
	Variant answer;
	call_script(this, SceneStringNames::get_singleton()->drop_data, args, 2, answer);
}

void Control::force_drag(const Variant &p_data, Control *p_control) {
	ERR_FAIL_COND(!is_inside_tree());
	ERR_FAIL_COND(p_data.get_type() == Variant::NIL);
	get_viewport()->_gui_force_drag(this, p_data, p_control);
}

void Control::set_drag_preview(Control *p_control) {
	ERR_FAIL_COND(!is_inside_tree());
	ERR_FAIL_COND(!get_viewport()->gui_is_dragging());
	get_viewport()->_gui_set_drag_preview(this, p_control);
}

// ---- Focus ----

void Control::set_focus_mode(FocusMode p_focus_mode) {
	ERR_FAIL_INDEX((int)p_focus_mode, 3);
	if (is_inside_tree() && p_focus_mode == FOCUS_NONE && focus_mode != FOCUS_NONE && has_focus()) {
		release_focus();
	}
	focus_mode = p_focus_mode;
}

bool Control::has_focus() const {
	return is_inside_tree() && get_viewport()->gui.keyboard_focus == this;
}

Control *Control::get_focus_owner() const {
	ERR_FAIL_COND_V(!is_inside_tree(), nullptr);
	return get_viewport()->gui.keyboard_focus;
}

void Control::grab_focus() {
	ERR_FAIL_COND(!is_inside_tree());
	if (focus_mode == FOCUS_NONE) {
		WARN_PRINT("This control can't grab focus. Use set_focus_mode() to allow a control to get focus.");
		return;
	}
	Viewport *vp = get_viewport();
	if (vp->gui.keyboard_focus == this) {
		return;
	}
	get_tree()->call_group_flags(SceneTree::GROUP_CALL_REALTIME, "_viewports", "_gui_remove_focus");
	vp->gui.keyboard_focus = this;
	vp->emit_signal("gui_focus_changed", Variant(static_cast<Object *>(this)));
	notification(NOTIFICATION_FOCUS_ENTER);
	update();
}

void Control::release_focus() {
	ERR_FAIL_COND(!is_inside_tree());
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

void Control::set_focus_neighbour(Margin p_margin, const NodePath &p_neighbour) {
	ERR_FAIL_INDEX((int)p_margin, 4);
	focus_neighbour[p_margin] = p_neighbour;
}

NodePath Control::get_focus_neighbour(Margin p_margin) const {
	ERR_FAIL_INDEX_V((int)p_margin, 4, NodePath());
	return focus_neighbour[p_margin];
}

Control *Control::_resolve_focus_path(const NodePath &p_path) const {
	Node *n = get_node(p_path);
	if (!n) {
		return nullptr;
	}
	Control *c = Object::cast_to<Control>(n);
	ERR_FAIL_COND_V(!c, nullptr);
	return c;
}

Control *Control::_get_focus_root() const {
	for (const Node *n = this; n; n = n->get_parent()) {
		const Control *c = Object::cast_to<Control>(n);
		if (c && (c->SI || c->root_element)) {
			return const_cast<Control *>(c);
		}
	}
	return nullptr;
}

Control *Control::find_next_valid_focus() const {
	const Control *from = this;
	// A control the walk cannot come back to (one hidden, in a window without any
	// control that takes the focus) would make it circle for ever: a repeated candidate
	// ends the search.
	Set<const Control *> seen;
	while (true) {
		if (!focus_next.is_empty()) {
			Control *c = _resolve_focus_path(focus_next);
			if (!c) {
				return nullptr;
			}
			if (c->is_visible() && c->get_focus_mode() != FOCUS_NONE) {
				return c;
			}
		}

		Control *next_child = nullptr;
		for (int i = 0; i < from->get_child_count(); i++) {
			Control *c;
			if (is_tab_candidate(from->get_child(i), c)) {
				next_child = c;
				break;
			}
		}

		if (!next_child) {
			const Control *climb = from;
			while (!climb->is_set_as_toplevel()) {
				Control *parent = Object::cast_to<Control>(climb->get_parent());
				if (!parent) {
					break;
				}
				const int count = parent->get_child_count();
				int next = climb->get_index() + 1;
				if (next < 0 || next > count) {
					report_index_error(FUNCTION_STR, __FILE__, __LINE__, next, count, "next", "parent->get_child_count()");
					break;
				}
				for (; next < count; next++) {
					Control *c;
					if (is_tab_candidate(parent->get_child(next), c)) {
						next_child = c;
						break;
					}
				}
				if (next_child) {
					break;
				}
				climb = parent;
			}
		}

		if (!next_child) {
			// Round to the start of the window: its top-level control, or the root of the
			// control tree when none is top-level.
			const Control *c = from;
			while (c && !c->is_set_as_toplevel()) {
				c = Object::cast_to<Control>(c->get_parent());
			}
			if (!c) {
				for (c = from; c && !c->SI && !c->root_element; c = c->parent_control) {
				}
			}
			if (!c) {
				return nullptr;
			}
			next_child = const_cast<Control *>(c);
		}

		if (next_child == this) {
			return focus_mode == FOCUS_ALL ? next_child : nullptr;
		}
		if (next_child->get_focus_mode() == FOCUS_ALL) {
			return next_child;
		}
		if (seen.has(next_child)) {
			return nullptr;
		}
		seen.insert(next_child);
		from = next_child;
	}
}

Control *Control::find_prev_valid_focus() const {
	const Control *from = this;
	Set<const Control *> seen;
	while (true) {
		if (!focus_previous.is_empty()) {
			Control *c = _resolve_focus_path(focus_previous);
			if (!c) {
				return nullptr;
			}
			if (c->is_visible() && c->get_focus_mode() != FOCUS_NONE) {
				return c;
			}
		}

		// The last control of a branch in tab order: down through the last children.
		auto descend = [](Control *p_from) {
			Control *at = p_from;
			while (true) {
				Control *last = nullptr;
				for (int i = at->get_child_count() - 1; i >= 0; i--) {
					Control *c;
					if (is_tab_candidate(at->get_child(i), c)) {
						last = c;
						break;
					}
				}
				if (!last) {
					return at;
				}
				at = last;
			}
		};

		Control *prev_child = nullptr;
		Control *parent = Object::cast_to<Control>(from->get_parent());
		if (!from->is_set_as_toplevel() && parent) {
			for (int i = from->get_index() - 1; i >= 0; i--) {
				Control *c;
				if (is_tab_candidate(parent->get_child(i), c)) {
					prev_child = descend(c);
					break;
				}
			}
			if (!prev_child) {
				prev_child = parent;
			}
		} else {
			prev_child = descend(const_cast<Control *>(from));
		}

		if (prev_child == this) {
			return focus_mode == FOCUS_ALL ? prev_child : nullptr;
		}
		if (prev_child->get_focus_mode() == FOCUS_ALL) {
			return prev_child;
		}
		if (seen.has(prev_child)) {
			return nullptr;
		}
		seen.insert(prev_child);
		from = prev_child;
	}
}

Control *Control::_get_focus_neighbour(Margin p_margin, int p_count) {
	ERR_FAIL_INDEX_V((int)p_margin, 4, nullptr);
	if (p_count >= 512) {
		return nullptr;
	}
	if (!focus_neighbour[p_margin].is_empty()) {
		Control *c = _resolve_focus_path(focus_neighbour[p_margin]);
		if (!c) {
			return nullptr;
		}
		if (c->is_visible() && c->get_focus_mode() != FOCUS_NONE) {
			return c;
		}
		return c->_get_focus_neighbour(p_margin, p_count + 1);
	}

	static const Vector2 directions[4] = { Vector2(-1, 0), Vector2(0, -1), Vector2(1, 0), Vector2(0, 1) };
	const Vector2 dir = directions[p_margin];

	Vector2 own[4];
	global_corners(this, own);
	float far_edge = -10000000;
	for (int i = 0; i < 4; i++) {
		far_edge = MAX(far_edge, dir.dot(own[i]));
	}

	Control *root = _get_focus_root();
	if (!root) {
		return nullptr;
	}

	float best = 10000000;
	Control *result = nullptr;
	// Depth first in child order, with its own stack: a tree may nest deeper than calls.
	Vector<Node *> pending;
	pending.push_back(root);
	while (!pending.empty()) {
		Node *n = pending[pending.size() - 1];
		pending.resize(pending.size() - 1);
		for (int i = n->get_child_count() - 1; i >= 0; i--) {
			Node *child = n->get_child(i);
			if (Object::cast_to<Viewport>(child)) {
				continue;
			}
			const Control *cc = Object::cast_to<Control>(child);
			if (cc && cc->SI) {
				continue; // Another window.
			}
			pending.push_back(child);
		}
		Control *c = Object::cast_to<Control>(n);
		if (!c || c == this || c->get_focus_mode() != FOCUS_ALL || !c->is_visible_in_tree()) {
			continue;
		}
		Vector2 other[4];
		global_corners(c, other);
		float near_edge = 10000000;
		for (int i = 0; i < 4; i++) {
			near_edge = MIN(near_edge, dir.dot(other[i]));
		}
		if (near_edge <= far_edge - 0.00001f) {
			continue;
		}
		for (int i = 0; i < 4; i++) {
			for (int j = 0; j < 4; j++) {
				const float d = segment_distance(own[i], own[(i + 1) % 4], other[j], other[(j + 1) % 4]);
				if (d < best) {
					best = d;
					result = c;
				}
			}
		}
	}
	return result;
}

// ---- Modal subwindows ----

void Control::show_modal(bool p_exclusive) {
	ERR_FAIL_COND(!is_inside_tree());
	if (!SI) {
		report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!data.SI\" is true.");
		return;
	}
	if (is_visible_in_tree()) {
		hide();
	}
	if (MI) {
		report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"data.MI != nullptr\" is true.");
		return;
	}
	show();
	raise();
	modal_exclusive = p_exclusive;
	Viewport *vp = get_viewport();
	MI = vp->_gui_show_modal(this);
	modal_prev_focus_owner = vp->gui.keyboard_focus ? vp->gui.keyboard_focus->get_instance_id() : 0;
	if (vp->gui.pressed_control && !is_a_parent_of(vp->gui.pressed_control) && !vp->gui.click_grab_target) {
		vp->_gui_drop_pressed_state();
	}
	modal_frame = Engine::get_singleton() ? Engine::get_singleton()->get_frames_drawn() : 0;
}

void Control::_modal_stack_remove() {
	ERR_FAIL_COND(!is_inside_tree());
	if (!MI) {
		return;
	}
	List<Control *>::Element *next = MI->next();
	const ObjectID prev_owner = modal_prev_focus_owner;
	get_viewport()->gui.modal_stack.erase(MI);
	MI = nullptr;
	if (prev_owner) {
		if (next) {
			// A later modal is still open: the focus comes back when it closes.
			next->get()->modal_prev_focus_owner = prev_owner;
		} else {
			Control *c = Object::cast_to<Control>(ObjectDB::get_instance(prev_owner));
			if (c && c->is_inside_tree() && c->is_visible_in_tree()) {
				c->grab_focus();
			}
		}
	}
	modal_prev_focus_owner = 0;
}
