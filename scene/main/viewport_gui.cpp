// The viewport's GUI stage: the hit test, delivery up a control's parents, the pressed
// control and the modal stack, hover and tooltips, keyboard focus, and drag and drop.

#include <cmath>

#include "core/engine.h"
#include "core/message_queue.h"
#include "core/os/input.h"
#include "core/os/input_event.h"
#include "core/os/os.h"
#include "core/project_settings.h"
#include "scene/gui/control.h"
#include "scene/main/canvas_layer.h"
#include "scene/main/scene_tree.h"
#include "scene/main/tooltip_panel.h"
#include "scene/main/viewport.h"
#include "scene/scene_string_names.h"

namespace {

// Finds the control under a point and carries pointer, key and action events to it, then up
// through its parent items until one accepts or stops them. Routing begins in _gui_input_event,
// which resolves a target from the held control, the keyboard focus or a hit test, and hands it a
// localized copy of the event. The `gui` struct is the state shared between events: the held
// control and its buttons, hover, focus, modal stack, tooltip and drag payload. Handlers can hide,
// move or remove controls while an event is under way, so that state is read again after each
// delivery that matters. Lists are sorted lazily, on the next pick or press after something marked
// them.
constexpr float DRAG_THRESHOLD = 10.0f;

bool is_wheel(int p_button) {
	return p_button >= 4 && p_button <= 7;
}

// Yields null for a top-level item, so the walks for focus, drag start and drop end there instead
// of crossing into the node above it.
CanvasItem *parent_item(CanvasItem *p_item) {
	return p_item->is_set_as_toplevel() ? nullptr : Object::cast_to<CanvasItem>(p_item->get_parent());
}

// A control in no canvas layer counts as layer 0, and so sorts between negative and positive
// layers.
int layer_of(const Control *p_control) {
	return p_control->get_canvas_layer() ? p_control->get_canvas_layer()->get_layer() : 0;
}

// Back to front: the last control is drawn, and hit, first.
struct WindowOrder {
	// Layers decide first and is_greater_than only breaks ties within one layer. A control in
	// layer 0 comes before one in layer 1, and gui_pick_control walks from the back, so the one in
	// layer 1 is tried first.
	bool operator()(const Control *p_a, const Control *p_b) const {
		const int la = layer_of(p_a);
		const int lb = layer_of(p_b);
		if (la != lb) {
			return la < lb;
		}
		return p_b->is_greater_than(p_a);
	}
};

void sort_controls(List<Control *> &r_list) {
	r_list.sort_custom<WindowOrder>();
}

// The identity transform changes no coordinates. Callers go on to write local positions into the
// result, which must not show up in the event they were given.
Ref<InputEvent> copy_of(const Ref<InputEvent> &p_event) {
	return p_event->xformed_by(Transform2D());
}

void emit_focus_cursor(Input::CursorShape p_shape) {
	if (OS::get_singleton()) {
		OS::get_singleton()->set_active_cursor_shape(int(p_shape));
	}
}

} // namespace

// ---- Hit test ----

// A root control (a subwindow or a control whose parent is no control) searched from the
// transform above it: its parent item's, or its canvas's when it has none or stands alone.
Control *Viewport::_gui_pick_from_root(Control *p_root, const Vector2 &p_point, bool p_listed_as_root) {
	// False outside the tree as well.
	if (!p_root->is_visible_in_tree()) {
		// Nothing below needs to handle a hidden root: its whole subtree is skipped here, before
		// any transform is built.
		return nullptr;
	}
	// A control listed among the roots is not top-level (switching the flag registers it
	// anew, as a subwindow), and its parent item is the one it registered under.
	CanvasItem *parent = p_listed_as_root ? p_root->parent_canvas_item : p_root->get_parent_canvas_item();
	Transform2D base;
	if (parent) {
		base = parent->get_global_transform_with_canvas();
	} else if (!p_listed_as_root && p_root->is_set_as_toplevel()) {
		base = p_root->get_canvas_transform();
	} else {
		// With no parent item, the canvas transform is that of the item's own layer, or of
		// its viewport when it is in none: this one, as a control registers with the
		// viewport it is in and leaves the lists before it leaves the tree.
		const CanvasLayer *layer = p_root->get_canvas_layer();
		base = layer ? layer->get_transform() : canvas_transform;
	}
	// The base must leave out the root's own transform, because _gui_pick_control_at multiplies
	// that in itself.
	return _gui_pick_control_at(p_root, p_point, base);
}

// Subwindows are tried before root controls, and each list from its back, so the first hit is the
// frontmost one. A successful pick also leaves the hit control's inverse transform in
// gui.pressed_inverse_transform, which presses and drops rely on.
Control *Viewport::gui_pick_control(const Vector2 &p_point) {
	// A visibility change only sets the stale flag, so several changes between two picks cost a
	// single rebuild of the visible list.
	if (gui.subwindows_stale) {
		gui.visible_subwindows.clear();
		for (List<Control *>::Element *E = gui.known_subwindows.front(); E; E = E->next()) {
			if (E->get()->is_inside_tree() && E->get()->is_visible_in_tree()) {
				gui.visible_subwindows.push_back(E->get());
			}
		}
		// The rebuilt list is in registration order, so it must be sorted before the search from
		// the back means anything.
		gui.subwindows_unsorted = true;
		gui.subwindows_stale = false;
	}
	if (gui.subwindows_unsorted) {
		sort_controls(gui.modal_stack);
		sort_controls(gui.visible_subwindows);
		gui.subwindows_unsorted = false;
	}
	for (List<Control *>::Element *E = gui.visible_subwindows.back(); E; E = E->prev()) {
		if (Control *hit = _gui_pick_from_root(E->get(), p_point, false)) {
			return hit;
		}
	}
	if (gui.roots_unsorted) {
		sort_controls(gui.root_controls);
		gui.roots_unsorted = false;
	}
	for (List<Control *>::Element *E = gui.root_controls.back(); E; E = E->prev()) {
		if (Control *hit = _gui_pick_from_root(E->get(), p_point, true)) {
			return hit;
		}
	}
	return nullptr;
}

// The transform passed in is the parent's and excludes the item's own. An item that is no control
// can't be hit itself; it only passes the search on to its children.
Control *Viewport::gui_pick_control_in(CanvasItem *p_item, const Vector2 &p_point, const Transform2D &p_parent_xform) {
	if (Control *c = Object::cast_to<Control>(p_item)) {
		return _gui_pick_control_at(c, p_point, p_parent_xform);
	}
	// A viewport is no canvas item: the search below never enters a nested one.
	if (!p_item->is_visible()) {
		return nullptr;
	}
	const Transform2D matrix = p_parent_xform * p_item->get_transform();
	// A zero determinant means the item is flattened to a line or a point, and nothing below it
	// could invert its matrix.
	if (matrix.basis_determinant() == 0) {
		return nullptr;
	}
	// Later siblings are drawn over earlier ones, so children are searched from the last to the
	// first.
	for (int i = p_item->get_child_count() - 1; i >= 0; i--) {
		if (p_item == gui.tooltip_window) {
			break;
		}
		CanvasItem *child = Object::cast_to<CanvasItem>(p_item->get_child(i));
		// Top-level children don't follow this item's transform and are left out here; top-level
		// controls are reached through the subwindow list.
		if (!child || child->is_set_as_toplevel()) {
			continue;
		}
		if (Control *hit = gui_pick_control_in(child, p_point, matrix)) {
			return hit;
		}
	}
	return nullptr;
}

Control *Viewport::_gui_pick_control_at(Control *p_control, const Vector2 &p_point, const Transform2D &p_parent_xform) {
	Control *c = p_control;
	if (!c->is_visible()) {
		return nullptr;
	}
	const Transform2D matrix = p_parent_xform * c->get_transform();
	// Scaled to nothing: neither it nor anything below it can be under a point.
	if (matrix.basis_determinant() == 0) {
		return nullptr;
	}
	const Transform2D inverse = matrix.affine_inverse();
	// For an unscaled control at (100, 50) and a point (130, 60) this gives (30, 10), the space
	// has_point works in.
	const Vector2 local = inverse.xform(p_point);
	// Without input clipping, children that stick out of the control can still be hit, so its own
	// bounds are not tested before the descent.
	if (!c->clips_input() || c->has_point(local)) {
		for (int i = c->get_child_count() - 1; i >= 0; i--) {
			// The children of the tooltip window are never hit; the window itself is still tested
			// below.
			if (c == gui.tooltip_window) {
				break;
			}
			CanvasItem *child = Object::cast_to<CanvasItem>(c->get_child(i));
			if (!child || child->is_set_as_toplevel()) {
				continue;
			}
			if (Control *hit = gui_pick_control_in(child, p_point, matrix)) {
				return hit;
			}
		}
	}
	// The filter is checked only after the children, so a control that ignores the mouse is passed
	// over while those inside it remain reachable.
	if (c->get_mouse_filter() == Control::MOUSE_FILTER_IGNORE || !c->has_point(local)) {
		return nullptr;
	}
	// The drag preview follows the pointer. Were it or its children hit, it would hide the control
	// the payload is meant to be dropped on.
	if (Control *preview = gui.preview_object_id ? _gui_get_drag_preview() : nullptr) {
		if (c == preview || preview->is_a_parent_of(c)) {
			return nullptr;
		}
	}
	// Kept as a side effect of each hit. After a press it maps later button events into the
	// pressed control; during a drag the picks on motion keep it matching the hovered control,
	// which gui_try_drop needs.
	gui.pressed_inverse_transform = inverse;
	return c;
}

// ---- Delivery ----

void Viewport::gui_deliver_input(Control *p_control, const Ref<InputEvent> &p_event) {
	const InputEventMouseButton *mb = Object::cast_to<InputEventMouseButton>(p_event.ptr());
	// Wheel buttons and pan gestures climb past controls that stop the mouse, so a scrollable
	// parent can react to a wheel turn over a button inside it.
	const bool unstoppable =
			(mb && is_wheel(mb->get_button_index())) || Object::cast_to<InputEventPanGesture>(p_event.ptr());
	Ref<InputEvent> ev = p_event;
	CanvasItem *ci = p_control;
	while (ci) {
		if (Control *c = Object::cast_to<Control>(ci)) {
			const bool ignore = c->get_mouse_filter() == Control::MOUSE_FILTER_IGNORE;
			if (!ignore) {
				c->emit_signal(SceneStringNames::get_singleton()->gui_input, ev);
			}
			// A signal handler may accept the event or take the control out of the tree; in either
			// case the control's own handler is not called.
			if (gui.event_accepted || !c->is_inside_tree()) {
				break;
			}
			if (!ignore) {
				c->call_gui_input(ev);
				if (!c->is_inside_tree() || c->is_set_as_toplevel() || gui.event_accepted) {
					break;
				}
			} else if (c->is_set_as_toplevel()) {
				break;
			}
			if (!unstoppable && c->get_mouse_filter() == Control::MOUSE_FILTER_STOP) {
				break;
			}
		}
		if (ci->is_set_as_toplevel()) {
			break;
		}
		// Moves the event into the parent's space. A position (5, 5) in an item placed at (20, 10)
		// becomes (25, 15) for its parent.
		ev = ev->xformed_by(ci->get_transform());
		ci = Object::cast_to<CanvasItem>(ci->get_parent());
	}
}

// Takes the same upward path as gui_deliver_input, with no accept to end it: only a stopping
// filter, a top-level item, leaving the tree or running out of canvas items does.
void Viewport::gui_deliver_notification(Control *p_control, int p_notification) {
	CanvasItem *ci = p_control;
	while (ci) {
		if (Control *c = Object::cast_to<Control>(ci)) {
			if (c->get_mouse_filter() != Control::MOUSE_FILTER_IGNORE) {
				c->notification(p_notification);
			}
			if (!c->is_inside_tree() || c->is_set_as_toplevel() || c->get_mouse_filter() == Control::MOUSE_FILTER_STOP) {
				break;
			}
		}
		if (ci->is_set_as_toplevel()) {
			break;
		}
		ci = Object::cast_to<CanvasItem>(ci->get_parent());
	}
}

// Tells the old and new controls but does not store the new one. Callers assign
// gui.hovered_control afterwards, so during both notifications it still names the old control.
void Viewport::gui_set_hovered(Control *p_over) {
	if (p_over == gui.hovered_control) {
		return;
	}
	if (gui.hovered_control) {
		gui_deliver_notification(gui.hovered_control, Control::NOTIFICATION_MOUSE_EXIT);
	}
	gui_clear_tooltip();
	if (p_over) {
		gui_deliver_notification(p_over, Control::NOTIFICATION_MOUSE_ENTER);
	}
}

void Viewport::gui_clear_tooltip() {
	gui.tooltip_source = nullptr;
	tooltip_countdown = -1;
	if (gui.tooltip_window) {
		// Deletion is queued while the pointers are cleared at once, so from here on the state
		// says that no tooltip is showing.
		gui.tooltip_window->queue_delete();
		gui.tooltip_window = nullptr;
		gui.tooltip_text_label = nullptr;
	}
}

// Climbs until a control supplies text. The position is in p_control's space and is converted at
// each step up. r_which receives the last control asked, even when the text is empty.
String Viewport::gui_find_tooltip(Control *p_control, const Vector2 &p_point, Control **r_which) {
	Vector2 pos = p_point;
	String text;
	Control *c = p_control;
	while (c) {
		text = c->get_tooltip(pos);
		if (r_which) {
			*r_which = c;
		}
		if (!text.empty() || c->get_mouse_filter() == Control::MOUSE_FILTER_STOP || c->is_set_as_toplevel()) {
			break;
		}
		pos = c->get_transform().xform(pos);
		c = c->get_parent_control();
	}
	return text;
}

// Needs a non-empty modal stack, since the top is dereferenced unchecked; callers test for that
// first.
bool Viewport::_gui_under_modal_top(const Control *p_control) const {
	const Control *top = get_modal_stack_top();
	return top == p_control || top->is_a_parent_of(p_control);
}

// The back of the list is the top modal. Layers and order may have changed since the last sort, so
// code about to close a modal sorts before reading it.
void Viewport::_gui_sort_modal_stack() {
	sort_controls(gui.modal_stack);
}

// ---- The router ----

void Viewport::_gui_input_event(const Ref<InputEvent> &p_event) {
	ERR_FAIL_COND(p_event.is_null());
	if (Object::cast_to<InputEventMouseButton>(p_event.ptr())) {
		_gui_mouse_button(p_event);
		return;
	}
	if (Object::cast_to<InputEventMouseMotion>(p_event.ptr())) {
		_gui_mouse_motion(p_event);
		return;
	}
	// False means that no pointer branch took the event, which may then still be handled as an
	// action.
	if (_gui_pointer_event(p_event)) {
		return;
	}
	if (p_event->is_action_type()) {
		_gui_action_event(p_event);
	}
}

void Viewport::_gui_mouse_button(const Ref<InputEvent> &p_event) {
	InputEventMouseButton *mb = Object::cast_to<InputEventMouseButton>(p_event.ptr());
	const Vector2 mpos = mb->get_position();
	const int button = mb->get_button_index();
	// One bit per button: button 1 gives 1, button 2 gives 2, button 4 gives 8.
	// gui.pressed_buttons is the sum of those held.
	const int bit = 1 << (button - 1);
	gui.event_accepted = false;

	if (mb->is_pressed()) {
		if (gui.pressed_buttons) {
			// Another button is held: this one goes to the same control, unpicked.
			gui.pressed_buttons |= bit;
		} else {
			_gui_sort_modal_stack();
			bool consumed = false;
			// Closes modals from the top down until one contains the click or none is left. A
			// click outside two stacked popups can thus close both.
			while (!gui.modal_stack.empty()) {
				Control *top = gui.modal_stack.back()->get();
				if (top->has_point(top->get_global_transform_with_canvas().affine_inverse().xform(mpos))) {
					break;
				}
				const uint64_t frame = Engine::get_singleton() ? Engine::get_singleton()->get_frames_drawn() : 0;
				// An exclusive modal, a wheel turn, or a modal whose recorded frame is the current
				// one swallows the press and stays open. The frame test keeps the click that
				// opened a popup from closing it again.
				if (top->is_modal_exclusive() || top->get_modal_frame() == frame || is_wheel(button)) {
					set_input_as_handled();
					return;
				}
				// The control is told while it is still on the stack and visible; only then is it
				// removed and hidden.
				top->notification(Control::NOTIFICATION_MODAL_CLOSE);
				top->_modal_stack_remove();
				top->hide();
				// One closed modal that does not pass its click on is enough to consume the press,
				// whatever the others closed with it say.
				if (!top->get_pass_on_modal_close_click()) {
					consumed = true;
				}
			}
			if (consumed) {
				set_input_as_handled();
				return;
			}
			gui.pressed_control = gui.last_pressed_control = gui_pick_control(mpos);
			// With no control under the pointer the press is not marked as handled, so it stays
			// available beyond the GUI.
			if (!gui.pressed_control) {
				gui.pressed_buttons = 0;
				return;
			}
			gui.pressed_buttons = bit;
			// Each fresh left press starts a new drag measurement and allows one new attempt.
			if (button == 1) {
				gui.drag_distance = Vector2();
				gui.drag_tried = false;
			}
		}
		if (!gui.pressed_control) {
			return;
		}
		Ref<InputEvent> local = copy_of(p_event);
		InputEventMouseButton *lmb = Object::cast_to<InputEventMouseButton>(local.ptr());
		lmb->set_global_position(mpos);
		lmb->set_position(gui.pressed_inverse_transform.xform(mpos));

		if (button == 1) {
			// Focus follows the click to the nearest control that takes it.
			CanvasItem *ci = gui.pressed_control;
			// The climb ends at the first control that accepts focus, or at one that stops the
			// mouse; in the second case the focus stays where it was.
			while (ci) {
				Control *c = Object::cast_to<Control>(ci);
				if (c) {
					if (c->get_focus_mode() != Control::FOCUS_NONE) {
						if (c != gui.keyboard_focus) {
							c->grab_focus();
						}
						break;
					}
					if (c->get_mouse_filter() == Control::MOUSE_FILTER_STOP) {
						break;
					}
				}
				ci = parent_item(ci);
			}
		}
		// Tested again because focus handlers run by grab_focus may have hidden or removed the
		// pressed control.
		if (gui.pressed_control && gui.pressed_control->can_process()) {
			gui_deliver_input(gui.pressed_control, local);
		}
		set_input_as_handled();

		// A payload already present at a press belongs to a drag with no press behind it, as
		// _gui_force_drag starts. The control gets the press first, then the drop.
		if (gui.drag_payload.get_type() != Variant::NIL && button == 1) {
			// A forced drag ends on the next left press.
			if (gui.pressed_control) {
				gui_try_drop(gui.pressed_control, gui.pressed_inverse_transform.xform(mpos), false);
			}
			// Must follow the drop, because it clears the payload that gui_try_drop hands over.
			_gui_end_drag();
		}
		gui_clear_tooltip();
		return;
	}

	if (gui.drag_payload.get_type() != Variant::NIL && button == 1) {
		if (gui.hovered_control) {
			// A drag leaves no pressed control, so each motion has picked anew and the stored
			// inverse belongs to the hovered control.
			gui_try_drop(gui.hovered_control, gui.pressed_inverse_transform.xform(mpos), false);
		}
		_gui_end_drag();
	}
	gui.pressed_buttons &= ~bit;
	// After a drag the pressed control is already null, so the control the drag began on never
	// receives this release.
	if (!gui.pressed_control) {
		return;
	}
	Ref<InputEvent> local = copy_of(p_event);
	InputEventMouseButton *lmb = Object::cast_to<InputEventMouseButton>(local.ptr());
	lmb->set_global_position(mpos);
	lmb->set_position(gui.pressed_inverse_transform.xform(mpos));

	// The target is kept in a local because the member may be cleared before the release is
	// delivered.
	Control *target = gui.pressed_control;
	// Cleared first: a release handler that presses again starts from idle.
	if (gui.pressed_buttons == 0) {
		gui.pressed_control = nullptr;
	}
	if (target->can_process()) {
		gui_deliver_input(target, local);
	}
	// Picked again after delivery, since the release handler may have closed or moved what was
	// under the pointer.
	Control *over = gui.pressed_control ? gui.pressed_control : gui_pick_control(mpos);
	if (gui.pressed_buttons == 0) {
		gui_set_hovered(over);
	}
	gui.hovered_control = over;
	set_input_as_handled();
}

void Viewport::_gui_mouse_motion(const Ref<InputEvent> &p_event) {
	InputEventMouseMotion *mm = Object::cast_to<InputEventMouseMotion>(p_event.ptr());
	const Vector2 mpos = mm->get_position();
	gui.event_accepted = false;
	gui.last_pointer_position = mpos;

	// Only the left button, mask bit 1, starts a drag, and drag_tried limits it to one attempt per
	// press.
	if (!gui.drag_tried && gui.pressed_control && (mm->get_button_mask() & 1)) {
		gui.drag_distance += mm->get_relative();
		// The steps add up as a vector: moves of (6, 0) and (6, 0) reach 12 and start a drag,
		// while (6, 8) is exactly 10 and does not. Moving back shortens it again.
		if (gui.drag_distance.length() > DRAG_THRESHOLD) {
			CanvasItem *ci = gui.pressed_control;
			while (ci) {
				if (Control *c = Object::cast_to<Control>(ci)) {
					// Set before the control is asked, so gui_is_dragging already answers true
					// inside get_drag_data; it is taken back below if no data comes.
					gui.drag_active = true;
					const Vector2 at = c->get_global_transform_with_canvas().affine_inverse().xform(mpos);
					gui.drag_payload = c->get_drag_data(at - gui.drag_distance);
					// The first control with data wins. Dropping the pressed control ends its hold
					// on the mouse, so later motions pick whatever lies under the pointer.
					if (gui.drag_payload.get_type() != Variant::NIL) {
						gui.pressed_control = nullptr;
						gui.pressed_buttons = 0;
						break;
					}
					if (Control *preview = _gui_get_drag_preview()) {
						report_error("_gui_input_event", __FILE__, __LINE__,
								"Don't set a drag preview and return null data. Preview was deleted and drag request ignored.");
						free_object(preview);
						gui.preview_object_id = 0;
					}
					gui.drag_active = false;
					if (c->get_mouse_filter() == Control::MOUSE_FILTER_STOP) {
						break;
					}
				}
				ci = parent_item(ci);
			}
			// Set even when no control offered data, so the parents are not asked again on each
			// further motion of the same press.
			gui.drag_tried = true;
			if (gui.drag_payload.get_type() != Variant::NIL) {
				broadcast_notification(this, NOTIFICATION_DRAG_BEGIN);
			}
		}
	}

	// A held control keeps receiving motion even when the pointer has left it.
	Control *over = gui.pressed_control ? gui.pressed_control : gui_pick_control(mpos);
	// An active drag is exempt, so a payload can be carried to controls outside the top modal.
	if (gui.drag_payload.get_type() == Variant::NIL && over && !gui.modal_stack.empty() && !_gui_under_modal_top(over)) {
		// Menus switching on hover come with the menu controls; until then nothing outside
		// the top modal control is hovered.
		over = nullptr;
	}
	gui_set_hovered(over);
	gui.hovered_control = over;

	if (Control *preview = gui.preview_object_id ? _gui_get_drag_preview() : nullptr) {
		preview->set_position(mpos);
	}
	// Motion over no control restores the default cursor and is not marked as handled.
	if (!over) {
		if (Input::get_singleton()) {
			emit_focus_cursor(Input::get_singleton()->get_default_cursor_shape());
		}
		return;
	}

	const Transform2D inverse = over->get_global_transform_with_canvas().affine_inverse();
	const Vector2 pos = inverse.xform(mpos);
	Ref<InputEvent> local = copy_of(p_event);
	InputEventMouseMotion *lmm = Object::cast_to<InputEventMouseMotion>(local.ptr());
	lmm->set_global_position(mpos);
	// Speed and relative motion are directions, so only the basis applies, without the origin.
	// Under a control scaled by 2, a motion of (10, 0) arrives as (5, 0).
	lmm->set_speed(inverse.basis_xform(mm->get_speed()));
	lmm->set_relative(inverse.basis_xform(mm->get_relative()));

	// With a button held the tooltip countdown is left untouched; it starts only from free
	// movement.
	if (mm->get_button_mask() == 0) {
		_gui_tooltip_rules(over, mpos);
	}
	lmm->set_position(pos);

	Control *c = over;
	Vector2 cpos = pos;
	Control::CursorShape shape = Control::CURSOR_ARROW;
	// The first control up the chain with a shape other than the arrow decides the cursor, so a
	// plain label can show the one its parent asks for.
	while (c) {
		shape = c->get_cursor_shape(cpos);
		cpos = c->get_transform().xform(cpos);
		if (shape != Control::CURSOR_ARROW || c->get_mouse_filter() == Control::MOUSE_FILTER_STOP || c->is_set_as_toplevel()) {
			break;
		}
		c = c->get_parent_control();
	}
	emit_focus_cursor(Input::CursorShape(shape));

	if (over->can_process()) {
		gui_deliver_input(over, local);
	}
	set_input_as_handled();

	if (gui.drag_payload.get_type() != Variant::NIL && (mm->get_button_mask() & 1)) {
		// The hovered control is read again because the delivery above may have hidden or removed
		// it. The call only asks, and the answer replaces the cursor chosen earlier.
		const bool can_drop = gui.hovered_control && gui_try_drop(gui.hovered_control, pos, true);
		emit_focus_cursor(can_drop ? Input::CURSOR_CAN_DROP : Input::CURSOR_FORBIDDEN);
	}
}

// Handles touches, gestures and screen drags. True ends the routing, false lets the event go on to
// the action stage.
bool Viewport::_gui_pointer_event(const Ref<InputEvent> &p_event) {
	if (InputEventScreenTouch *touch = Object::cast_to<InputEventScreenTouch>(p_event.ptr())) {
		const Vector2 pos = touch->get_position();
		// Each touch starts unaccepted: an earlier event's accept must not stop this one.
		gui.event_accepted = false;
		if (touch->is_pressed()) {
			Control *over = gui_pick_control(pos);
			if (!over) {
				return false;
			}
			// A touch outside the top modal ends the routing here without reaching any control.
			if (!gui.modal_stack.empty() && !_gui_under_modal_top(over)) {
				return true;
			}
			if (over->can_process()) {
				Ref<InputEvent> local = copy_of(p_event);
				const Transform2D inverse = over == gui.pressed_control ? gui.pressed_inverse_transform : over->get_global_transform_with_canvas().affine_inverse();
				Object::cast_to<InputEventScreenTouch>(local.ptr())->set_position(inverse.xform(pos));
				gui_deliver_input(over, local);
			}
			set_input_as_handled();
			return true;
		}
		// The release of finger 0 goes to the last control a mouse press hit, which is remembered
		// after pressed_control is cleared. Releases of other fingers are not taken.
		if (touch->get_index() == 0 && gui.last_pressed_control) {
			if (gui.last_pressed_control->can_process()) {
				Ref<InputEvent> local = copy_of(p_event);
				Object::cast_to<InputEventScreenTouch>(local.ptr())->set_position(gui.pressed_inverse_transform.xform(pos));
				gui_deliver_input(gui.last_pressed_control, local);
			}
			set_input_as_handled();
			return true;
		}
		return false;
	}
	if (InputEventGesture *gesture = Object::cast_to<InputEventGesture>(p_event.ptr())) {
		gui.event_accepted = false;
		gui_clear_tooltip();
		const Vector2 pos = gesture->get_position();
		Control *over = gui_pick_control(pos);
		if (!over) {
			return false;
		}
		if (over->can_process()) {
			Ref<InputEvent> local = copy_of(p_event);
			const Transform2D inverse = over == gui.pressed_control ? gui.pressed_inverse_transform : over->get_global_transform_with_canvas().affine_inverse();
			Object::cast_to<InputEventGesture>(local.ptr())->set_position(inverse.xform(pos));
			gui_deliver_input(over, local);
		}
		set_input_as_handled();
		return true;
	}
	if (InputEventScreenDrag *drag = Object::cast_to<InputEventScreenDrag>(p_event.ptr())) {
		gui.event_accepted = false;
		// As with mouse motion, a held control keeps the drag wherever the finger goes, and a hit
		// test is made only without one.
		Control *over = gui.pressed_control ? gui.pressed_control : gui_pick_control(drag->get_position());
		if (!over) {
			return false;
		}
		if (!gui.modal_stack.empty() && !_gui_under_modal_top(over)) {
			return true;
		}
		if (over->can_process()) {
			const Transform2D inverse = over->get_global_transform_with_canvas().affine_inverse();
			Ref<InputEvent> local = copy_of(p_event);
			InputEventScreenDrag *ldrag = Object::cast_to<InputEventScreenDrag>(local.ptr());
			ldrag->set_position(inverse.xform(drag->get_position()));
			ldrag->set_speed(inverse.basis_xform(drag->get_speed()));
			ldrag->set_relative(inverse.basis_xform(drag->get_relative()));
			gui_deliver_input(over, local);
		}
		set_input_as_handled();
		return true;
	}
	return false;
}

void Viewport::_gui_action_event(const Ref<InputEvent> &p_event) {
	// Focus left on a control that is no longer visible is released first, so hidden controls
	// receive no keys.
	if (gui.keyboard_focus && !gui.keyboard_focus->is_visible_in_tree()) {
		gui.keyboard_focus->release_focus();
	}
	if (gui.keyboard_focus) {
		gui.event_accepted = false;
		if (gui.keyboard_focus->can_process()) {
			// Key and action events go to the focused control alone, with no climb, and its
			// handler runs before the signal, the reverse of gui_deliver_input.
			gui.keyboard_focus->call_gui_input(p_event);
			// The handler may have given up the focus or removed the control, so the member is
			// tested again before it is used.
			if (gui.keyboard_focus) {
				gui.keyboard_focus->emit_signal(SceneStringNames::get_singleton()->gui_input, p_event);
			}
		}
		if (gui.event_accepted) {
			set_input_as_handled();
			return;
		}
	}
	// Cancel reaches the modal stack only when the focused control did not accept it. It closes
	// one modal at a time, and an exclusive one stays open.
	if (p_event->is_pressed() && p_event->is_action("ui_cancel") && !gui.modal_stack.empty()) {
		_gui_sort_modal_stack();
		Control *top = gui.modal_stack.back()->get();
		if (!top->is_modal_exclusive()) {
			top->notification(Control::NOTIFICATION_MODAL_CLOSE);
			top->_modal_stack_remove();
			top->hide();
			set_input_as_handled();
			return;
		}
	}
	Control *from = gui.keyboard_focus;
	const InputEventKey *k = Object::cast_to<InputEventKey>(p_event.ptr());
	const bool mods = k && (k->get_control() || k->get_alt() || k->get_shift() || k->get_metakey());
	if (!from || !p_event->is_pressed()) {
		return;
	}
	Control *next = nullptr;
	if (p_event->is_action_pressed("ui_focus_next", true)) {
		next = from->find_next_valid_focus();
	}
	if (p_event->is_action_pressed("ui_focus_prev", true)) {
		next = from->find_prev_valid_focus();
	}
	// Arrows with a modifier belong to the control (selection, word jumps), not to focus.
	if (!mods) {
		const char *const arrows[4] = { "ui_left", "ui_up", "ui_right", "ui_down" };
		// The index doubles as the Margin value, so 1 is both "ui_up" and Margin(1). If an event
		// matches several actions, the last one in this order sets the result.
		const int order[4] = { 1, 0, 2, 3 };
		for (int i : order) {
			if (p_event->is_action_pressed(arrows[i], true)) {
				next = from->_get_focus_neighbour(Margin(i));
			}
		}
	}
	// With no neighbour to move to, the event is left unhandled and can be used elsewhere.
	if (next) {
		next->grab_focus();
		set_input_as_handled();
	}
}

// Moves a press in progress to another control: the old one sees its held buttons released, the
// new one sees them pressed. It does nothing if the press has already ended or the target already
// holds it.
void Viewport::_post_gui_grab_click_focus() {
	Control *target = gui.click_grab_target;
	gui.click_grab_target = nullptr;
	if (!target || !gui.pressed_control || gui.pressed_control == target) {
		return;
	}
	const int mask = gui.pressed_buttons;
	// The release handlers below can free the target, so it is looked up again by id rather than
	// through the old pointer.
	const ObjectID target_id = target->get_instance_id();
	Control *released = gui.pressed_control;
	Vector2 click = released->get_global_transform_with_canvas().affine_inverse().xform(gui.last_pointer_position);
	for (int i = 0; i < 3; i++) {
		// Bit i stands for button i + 1. A mask of 5 sends releases for buttons 1 and 3 and skips
		// button 2.
		if (mask & (1 << i)) {
			Ref<InputEventMouseButton> release;
			release.create_new();
			release->set_position(click);
			release->set_button_index(i + 1);
			release->set_pressed(false);
			released->call_gui_input(release);
			// A control that hides or leaves on its release (a popup) drops the pressed
			// state; it gets no further releases.
			if (gui.pressed_control != released) {
				break;
			}
		}
	}
	// The release handlers may also have taken the target away.
	target = Object::cast_to<Control>(ObjectDB::get_instance(target_id));
	if (!target || !target->is_inside_tree()) {
		return;
	}
	gui.pressed_control = target;
	gui.pressed_inverse_transform = target->get_global_transform_with_canvas().affine_inverse();
	click = gui.pressed_inverse_transform.xform(gui.last_pointer_position);
	for (int i = 0; i < 3; i++) {
		if (mask & (1 << i)) {
			Ref<InputEventMouseButton> press;
			press.create_new();
			press->set_position(click);
			press->set_button_index(i + 1);
			press->set_pressed(true);
			const Variant event = Ref<InputEvent>(press);
			const Variant *args[1] = { &event };
			// The presses go through the message queue, while the releases above were direct
			// calls, so the target sees its presses only after this method has returned.
			MessageQueue::get_singleton()->push_call(target->get_instance_id(), SceneStringNames::get_singleton()->_gui_input, args, 1);
		}
	}
}

void Viewport::_gui_remove_focus() {
	if (Control *old = gui.keyboard_focus) {
		// Cleared before the notification, so a handler that asks for the focus owner no longer
		// finds this control.
		gui.keyboard_focus = nullptr;
		old->notification(Control::NOTIFICATION_FOCUS_EXIT, true);
	}
}

// Unlike _gui_remove_control, this tells the control: each held button among the first three gets
// a synthetic release, after the shared state is already idle.
void Viewport::_gui_drop_pressed_state() {
	Control *old = gui.pressed_control;
	const int mask = gui.pressed_buttons;
	gui.pressed_control = nullptr;
	gui.pressed_buttons = 0;
	if (!old) {
		return;
	}
	for (int i = 0; i < 3; i++) {
		if (mask & (1 << i)) {
			Ref<InputEventMouseButton> release;
			release.create_new();
			release->set_position(old->get_local_mouse_position());
			release->set_button_index(i + 1);
			release->set_pressed(false);
			old->call_gui_input(release);
		}
	}
}

// ---- Tooltips ----

void Viewport::_gui_restart_tooltip(Control *p_over, const Vector2 &p_mpos) {
	gui.tooltip_source = p_over;
	gui.tooltip_anchor = p_mpos;
	tooltip_countdown = tooltip_wait;
}

// Decides on each button-free motion whether to keep, drop or restart the tooltip. A control
// outside the top modal gets none.
void Viewport::_gui_tooltip_rules(Control *p_over, const Vector2 &p_mpos) {
	const bool can_tooltip = gui.modal_stack.empty() || _gui_under_modal_top(p_over);
	if (!gui.tooltip_window) {
		if (can_tooltip) {
			_gui_restart_tooltip(p_over, p_mpos);
		}
		return;
	}
	if (!can_tooltip) {
		gui_clear_tooltip();
		return;
	}
	if (!gui.tooltip_source) {
		gui_clear_tooltip();
		_gui_restart_tooltip(p_over, p_mpos);
		return;
	}
	const Transform2D source = gui.tooltip_source->get_global_transform();
	const Vector2 d = p_mpos - source.get_origin();
	const Vector2 p(d.dot(source.elements[0]), d.dot(source.elements[1]));
	const String text = gui_find_tooltip(p_over, p);
	if (text.empty()) {
		gui_clear_tooltip();
		_gui_restart_tooltip(p_over, p_mpos);
		return;
	}
	bool shown;
	// The built-in label is read directly; a custom tooltip has no such label and is asked through
	// its get_tooltip_text method.
	if (TooltipLabel *label = Object::cast_to<TooltipLabel>(gui.tooltip_text_label)) {
		shown = label->get_text() == text;
	} else {
		shown = String(gui.tooltip_window->call("get_tooltip_text")) == text;
	}
	// While the text stays the same the tooltip remains as it is, even if the pointer has moved to
	// another control. Different text restarts the countdown with the old window still up.
	if (!shown) {
		_gui_restart_tooltip(p_over, p_mpos);
	}
}

void Viewport::_gui_show_tooltip() {
	// The source may have left the tree during the countdown; _gui_remove_control then clears only
	// this pointer and leaves the countdown running.
	if (!gui.tooltip_source) {
		return;
	}
	Control *which = nullptr;
	const Vector2 local = gui.tooltip_source->get_global_transform().xform_inv(gui.tooltip_anchor);
	// Edges are stripped, so text made of blanks alone shows nothing.
	const String text = gui_find_tooltip(gui.tooltip_source, local, &which).strip_edges();
	if (text.empty()) {
		return;
	}
	if (gui.tooltip_window) {
		free_object(gui.tooltip_window);
		gui.tooltip_window = nullptr;
		gui.tooltip_text_label = nullptr;
	}
	if (!which) {
		return;
	}
	// A control may supply its own popup; only when it returns null is the standard panel with a
	// label built.
	Control *popup = which->make_custom_tooltip(text);
	TooltipLabel *text_label = nullptr;
	if (!popup) {
		TooltipPanel *panel = new_object<TooltipPanel>();
		panel->post_initialize();
		TooltipLabel *label = new_object<TooltipLabel>();
		label->post_initialize();
		panel->add_child(label);
		label->set_text(text);
		text_label = label;
		popup = panel;
	}
	which->add_child(popup);
	popup->set_as_toplevel(true);
	// Stored once it is in place: moving it into the canvas forgets any earlier entry.
	gui.tooltip_window = popup;
	gui.tooltip_text_label = text_label;

	Vector2 offset(10, 10);
	if (ProjectSettings *settings = ProjectSettings::get_singleton()) {
		if (settings->has_setting("display/mouse_cursor/tooltip_position_offset")) {
			offset = settings->get_setting("display/mouse_cursor/tooltip_position_offset");
		}
	}
	Rect2 r(gui.tooltip_anchor + offset, popup->get_minimum_size());
	const Rect2 vr = popup->get_viewport_rect();
	const Vector2 s = popup->get_scale();
	// Kept inside the viewport: too wide or tall, it lines up with the far edge.
	if (r.size.x * s.x + r.position.x > vr.size.x) {
		r.position.x = vr.size.x - r.size.x * s.x;
	} else if (r.position.x < 0) {
		r.position.x = 0;
	}
	if (r.size.y * s.y + r.position.y > vr.size.y) {
		r.position.y = vr.size.y - r.size.y * s.y;
	} else if (r.position.y < 0) {
		r.position.y = 0;
	}
	popup->set_global_position(r.position);
	popup->set_size(r.size);
	popup->raise();
	popup->show();
}

// ---- Drag and drop ----

Control *Viewport::_gui_get_drag_preview() {
	if (gui.preview_object_id == 0) {
		return nullptr;
	}
	if (Control *preview = Object::cast_to<Control>(ObjectDB::get_instance(gui.preview_object_id))) {
		return preview;
	}
	report_error("_gui_get_drag_preview", __FILE__, __LINE__, "Don't free the control set as drag preview.");
	gui.preview_object_id = 0;
	return nullptr;
}

void Viewport::_gui_set_drag_preview(Control *p_base, Control *p_control) {
	ERR_FAIL_NULL(p_control);
	ERR_FAIL_COND(!Object::cast_to<Control>((Object *)p_control));
	ERR_FAIL_COND(p_control->is_inside_tree());
	// The control is about to become a child of the root found below, so it must not have a parent
	// yet.
	ERR_FAIL_COND(p_control->get_parent() != nullptr);

	// There is one preview at a time; setting another frees the earlier one.
	if (Control *old = _gui_get_drag_preview()) {
		free_object(old);
	}
	p_control->set_as_toplevel(true);
	p_control->set_position(gui.last_pointer_position);

	// The root control of the base: the preview is drawn above everything under it.
	Control *root = nullptr;
	CanvasItem *ci = p_base;
	while (ci) {
		if (Control *c = Object::cast_to<Control>(ci)) {
			root = c;
			if (c->root_element || c->MI ||
					(c->is_set_as_toplevel() && c->is_inside_tree())) {
				break;
			}
		}
		ci = Object::cast_to<CanvasItem>(ci->get_parent());
	}
	root->add_child(p_control);
	p_control->raise();
	gui.preview_object_id = p_control->get_instance_id();
}

// Climbs from the control until one agrees to take the payload. p_point is in p_control's space
// and is converted at each step. With p_just_check nothing is dropped, only the answer returned.
bool Viewport::gui_try_drop(Control *p_control, const Vector2 &p_point, bool p_just_check) {
	Vector2 pos = p_point;
	CanvasItem *ci = p_control;
	while (ci) {
		if (Control *c = Object::cast_to<Control>(ci)) {
			if (c->can_drop_data(pos, gui.drag_payload)) {
				if (!p_just_check) {
					c->drop_data(pos, gui.drag_payload);
				}
				return true;
			}
			// A control that stops the mouse ends the search even though it refused the payload
			// itself.
			if (c->get_mouse_filter() == Control::MOUSE_FILTER_STOP) {
				return false;
			}
		}
		pos = ci->get_transform().xform(pos);
		ci = parent_item(ci);
	}
	return false;
}

void Viewport::_gui_end_drag() {
	if (Control *preview = _gui_get_drag_preview()) {
		free_object(preview);
	}
	gui.preview_object_id = 0;
	gui.drag_payload = Variant();
	gui.drag_active = false;
	// Sent last, so handlers already find gui_is_dragging false and the payload empty.
	broadcast_notification(this, NOTIFICATION_DRAG_END);
}

void Viewport::broadcast_notification(Node *p_node, int p_notification) {
	p_node->notification(p_notification);
	for (int i = 0; i < p_node->get_child_count(); i++) {
		Node *child = p_node->get_child(i);
		// A nested viewport is skipped together with everything below it.
		if (!Object::cast_to<Viewport>(child)) {
			broadcast_notification(child, p_notification);
		}
	}
}

// ---- What controls call ----

void Viewport::_gui_accept_event() {
	gui.event_accepted = true;
	if (is_inside_tree()) {
		set_input_as_handled();
	}
}

void Viewport::_gui_grab_click_focus(Control *p_control) {
	gui.click_grab_target = p_control;
	// Queued, so the current event finishes its delivery before the press changes hands. If
	// several controls ask first, the last one wins, and the extra calls find no target.
	MessageQueue::get_singleton()->push_call(get_instance_id(), "_post_gui_grab_click_focus", nullptr, 0);
}

List<Control *>::Element *Viewport::_gui_show_modal(Control *p_control) {
	// A new modal goes to the back, which makes it the top until the next sort. The element is
	// handed back to the caller.
	return gui.modal_stack.push_back(p_control);
}

void Viewport::_gui_force_drag(Control *p_base, const Variant &p_data, Control *p_preview) {
	gui.drag_active = true;
	gui.drag_payload = p_data;
	// Clearing the pressed control lets the next motion pick freely, so the payload can hover over
	// and drop on other controls.
	gui.pressed_control = nullptr;
	if (p_preview) {
		_gui_set_drag_preview(p_base, p_preview);
	}
}

List<Control *>::Element *Viewport::_gui_add_root(Control *p_control) {
	// Only marked here; sorting waits for a pick that gets past the subwindows, so adding many
	// roots in a row sorts them once.
	gui.roots_unsorted = true;
	return gui.root_controls.push_back(p_control);
}

void Viewport::_gui_remove_root(List<Control *>::Element *p_element) {
	gui.root_controls.erase(p_element);
}

List<Control *>::Element *Viewport::_gui_add_subwindow(Control *p_control) {
	p_control->connect(SceneStringNames::get_singleton()->visibility_changed, this, "_subwindow_visibility_changed");
	// A hidden subwindow enters only the known list. When it is shown, the connected signal marks
	// the visible list stale and the next pick adds it.
	if (p_control->is_visible_in_tree()) {
		gui.subwindows_unsorted = true;
		gui.visible_subwindows.push_back(p_control);
	}
	return gui.known_subwindows.push_back(p_control);
}

void Viewport::_gui_remove_subwindow(Control *p_control, List<Control *>::Element *p_element) {
	p_control->disconnect(SceneStringNames::get_singleton()->visibility_changed, this, "_subwindow_visibility_changed");
	// A hidden subwindow is not in the visible list.
	if (List<Control *>::Element *E = gui.visible_subwindows.find(p_control)) {
		gui.visible_subwindows.erase(E);
	}
	gui.known_subwindows.erase(p_element);
}

void Viewport::_gui_set_unsorted(bool p_subwindow) {
	if (p_subwindow) {
		gui.subwindows_unsorted = true;
	} else {
		gui.roots_unsorted = true;
	}
}

// The control stays in the tree, so it is told what it loses: releases for its held buttons and a
// focus exit. Compare _gui_remove_control, which is silent.
void Viewport::_gui_hide_control(Control *p_control) {
	if (gui.pressed_control == p_control) {
		_gui_drop_pressed_state();
	}
	if (gui.keyboard_focus == p_control) {
		gui.keyboard_focus = nullptr;
		p_control->notification(Control::NOTIFICATION_FOCUS_EXIT, true);
	}
	if (gui.hovered_control == p_control) {
		gui.hovered_control = nullptr;
	}
	if (gui.tooltip_source == p_control) {
		gui_clear_tooltip();
	}
}

void Viewport::_gui_remove_control(Control *p_control) {
	// The control is leaving: every reference goes, without telling it.
	if (gui.pressed_control == p_control) {
		// Control and button mask are cleared together; a leftover mask would make the next press
		// count as a second button and skip its pick.
		gui.pressed_control = nullptr;
		gui.pressed_buttons = 0;
	}
	if (gui.last_pressed_control == p_control) {
		gui.last_pressed_control = nullptr;
	}
	if (gui.keyboard_focus == p_control) {
		gui.keyboard_focus = nullptr;
	}
	if (gui.hovered_control == p_control) {
		gui.hovered_control = nullptr;
	}
	if (gui.click_grab_target == p_control) {
		gui.click_grab_target = nullptr;
	}
	if (gui.tooltip_source == p_control) {
		gui.tooltip_source = nullptr;
	}
	if (gui.tooltip_window == p_control) {
		gui_clear_tooltip();
	}
	// The label inside the tooltip is reachable by scripts like any node; once gone, the
	// shown text is asked of the window instead.
	if (gui.tooltip_text_label == p_control) {
		gui.tooltip_text_label = nullptr;
	}
}
