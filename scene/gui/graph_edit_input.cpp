// GraphEdit: the editor's own input: selecting nodes by click and by box, moving them
// with snapping, panning, wheel scrolling and zooming, the popup request, the node
// shortcuts and touch-pad gestures.

#include <algorithm>
#include <cmath>

#include "core/os/input.h"
#include "core/os/input_event.h"
#include "core/os/keyboard.h"
#include "scene/gui/graph_edit.h"
#include "scene/gui/graph_node.h"
#include "scene/gui/scroll_bar.h"

namespace {

constexpr uint32_t K_DELETE = SPKEY | 0x08;
constexpr uint32_t K_C = 'C';
constexpr uint32_t K_D = 'D';
constexpr uint32_t K_V = 'V';

// Reads the key state from the Input singleton at call time, not from the event being handled.
// Without a singleton the key counts as up.
bool held(int p_scancode) {
	const Input *input = Input::get_singleton();
	return input && input->is_key_pressed(p_scancode);
}

// The nearest multiple of p_step, halves rounding up.
float snapped(float p_value, double p_step) {
	// p_step must not be zero, which the caller checks. With a step of 20, 50 gives floor(2.5 +
	// 0.5) * 20 = 60, while -50 gives floor(-2.5 + 0.5) * 20 = -40.
	return float(std::floor(double(p_value) / p_step + 0.5) * p_step);
}

// Whether the two rectangles share an area: touching edges, or an empty box, do not.
bool overlaps(const Rect2 &p_a, const Rect2 &p_b) {
	const float left = MAX(p_a.position.x, p_b.position.x);
	const float right = MIN(p_a.position.x + p_a.size.x, p_b.position.x + p_b.size.x);
	const float top = MAX(p_a.position.y, p_b.position.y);
	const float bottom = MIN(p_a.position.y + p_a.size.y, p_b.position.y + p_b.size.y);
	return left < right && top < bottom;
}

} // namespace

// Signals only a real change, and does so before the flag is stored, so a handler that asks the
// node still sees the old state.
void GraphEdit::set_selected_flag(GraphNode *p_node, bool p_selected) {
	if (p_node->is_selected() && !p_selected) {
		emit_signal("node_unselected", p_node);
	} else if (!p_node->is_selected() && p_selected) {
		emit_signal("node_selected", p_node);
	}
	p_node->set_selected(p_selected);
}

// Puts the selection back to what box_baseline holds. Nodes are matched by instance id, so one
// freed during the box is simply not found. An empty baseline deselects every graph node.
void GraphEdit::restore_box_baseline() {
	for (int i = get_child_count() - 1; i >= 0; i--) {
		GraphNode *gn = Object::cast_to<GraphNode>(get_child(i));
		if (gn) {
			const bool kept = std::find(box_baseline.begin(), box_baseline.end(), gn->get_instance_id()) != box_baseline.end();
			set_selected_flag(gn, kept);
		}
	}
}

void GraphEdit::move_selection(const Vector2 &p_relative) {
	// Announced on the first motion rather than on the press, so a plain click never opens a move.
	// The release sends the matching _end_node_move only if this flag is set.
	if (!move_announced) {
		emit_signal("_begin_node_move");
		move_announced = true;
	}
	// Keeps the release from treating this as a motionless control-click, even if the pointer
	// comes back to where it started.
	press_consumed = true;
	move_distance += p_relative;
	// Control inverts snapping for the moment it is held.
	const bool snap = is_using_snap() != held(KEY_CONTROL);
	const double step = double(get_snap());
	for (int i = get_child_count() - 1; i >= 0; i--) {
		GraphNode *gn = Object::cast_to<GraphNode>(get_child(i));
		if (!gn || !gn->is_selected()) {
			continue;
		}
		// Worked out from the start offset and the whole movement, not from the current offset, so
		// small motions are not lost to snapping. At zoom 2, a start of 100 and 30 pixels of
		// movement give (200 + 30) / 2 = 115, which a step of 20 snaps to 120.
		Vector2 pos = (gn->get_drag_start_offset() * zoom + move_distance) / zoom;
		if (snap && step != 0) {
			pos = Vector2(snapped(pos.x, step), snapped(pos.y, step));
		}
		gn->set_offset(pos);
	}
}

void GraphEdit::update_box(const Vector2 &p_end) {
	box_end = p_end;
	// The box may be dragged in any direction, so the corner and size are normalised: from (100,
	// 50) to (40, 80) gives position (40, 50) and size (60, 30).
	box_rect = Rect2(MIN(box_start.x, box_end.x), MIN(box_start.y, box_end.y), std::fabs(box_start.x - box_end.x),
			std::fabs(box_start.y - box_end.y));
	for (int i = get_child_count() - 1; i >= 0; i--) {
		GraphNode *gn = Object::cast_to<GraphNode>(get_child(i));
		if (!gn) {
			continue;
		}
		// The position is already in the editor's coordinates, but the size is unscaled and needs
		// the zoom.
		const Rect2 r(gn->get_position(), gn->get_size() * zoom);
		if (overlaps(r, box_rect)) {
			set_selected_flag(gn, box_adds);
		} else {
			// A node the box has left, or never reached, returns to its state from before the box,
			// so shrinking the box undoes what growing it did.
			const bool kept = std::find(box_baseline.begin(), box_baseline.end(), gn->get_instance_id()) != box_baseline.end();
			set_selected_flag(gn, kept);
		}
	}
	redraw_overlays();
}

void GraphEdit::editor_button(const InputEventMouseButton *p_button) {
	HScrollBar *h_scroll = h_scroll_part.get();
	VScrollBar *v_scroll = v_scroll_part.get();
	const int index = p_button->get_button_index();
	const bool pressed = p_button->is_pressed();
	const Vector2 at = p_button->get_position();

	if (index == BUTTON_RIGHT && pressed) {
		if (box_active) {
			box_active = false;
			restore_box_baseline();
			redraw_overlays();
		} else if (drag_active) {
			// Cancelled: the left release that follows must not ask for anything either.
			drag_active = false;
			// drag_release tests this flag first, and its empty-space branch does not look at
			// drag_active, so clearing drag_active alone would still send a signal.
			drag_valid = false;
			redraw_overlays();
		} else {
			emit_signal("popup_request", p_button->get_global_position());
		}
	}

	if (index == BUTTON_LEFT && !pressed && moving) {
		// press_consumed is still false only if the node was already selected at the press and no
		// motion followed.
		if (!press_consumed && move_distance == Vector2() && held(KEY_CONTROL)) {
			// A control-click without motion on a selected node takes it out.
			for (int i = get_child_count() - 1; i >= 0; i--) {
				GraphNode *gn = Object::cast_to<GraphNode>(get_child(i));
				if (gn && Rect2(gn->get_position(), gn->get_size() * zoom).has_point(at)) {
					emit_signal("node_unselected", gn);
					gn->set_selected(false);
				}
			}
		}
		if (move_distance != Vector2()) {
			for (int i = get_child_count() - 1; i >= 0; i--) {
				GraphNode *gn = Object::cast_to<GraphNode>(get_child(i));
				if (gn && gn->is_selected()) {
					gn->set_dragging(false);
				}
			}
		}
		if (move_announced) {
			emit_signal("_end_node_move");
			move_announced = false;
		}
		moving = false;
		redraw_all_layers();
	}

	if (index == BUTTON_LEFT && pressed) {
		GraphNode *pressed_node = nullptr;
		// Walks from the last child, which is drawn on top, so the frontmost node under the
		// pointer takes the press. The point is divided by the zoom to reach the node's own
		// coordinates.
		for (int i = get_child_count() - 1; i >= 0 && !pressed_node; i--) {
			GraphNode *gn = Object::cast_to<GraphNode>(get_child(i));
			if (gn && !gn->is_resize_active() && gn->has_point((at - gn->get_position()) / zoom)) {
				pressed_node = gn;
			}
		}
		if (pressed_node) {
			// Presses on ports belong to connection dragging.
			if (is_point_on_any_port(at)) {
				return;
			}
			moving = true;
			move_distance = Vector2();
			// Set when this press is what selects the node; otherwise a control-click would select
			// it here and deselect it again on release.
			press_consumed = !pressed_node->is_selected();
			// Pressing a node that is already selected leaves the others alone, so a whole group
			// can be dragged by one member.
			if (!pressed_node->is_selected() && !held(KEY_CONTROL)) {
				for (int i = 0; i < get_child_count(); i++) {
					GraphNode *other = Object::cast_to<GraphNode>(get_child(i));
					if (!other || other == pressed_node) {
						continue;
					}
					if (other->is_selected()) {
						emit_signal("node_unselected", other);
					}
					other->set_selected(false);
				}
			}
			// The node's own press asks to be raised, and the raise reports the selection.
			pressed_node->set_selected(true);
			for (int i = 0; i < get_child_count(); i++) {
				GraphNode *gn = Object::cast_to<GraphNode>(get_child(i));
				if (gn && gn->is_selected()) {
					gn->set_dragging(true);
				}
			}
		} else {
			// Left drag with space held pans the view in _gui_input, so no box may start.
			if (is_point_on_any_port(at) || held(KEY_SPACE)) {
				return;
			}
			box_active = true;
			box_start = at;
			box_baseline.clear();
			// Shift alone makes the box deselect what it covers; no modifier, control, or both
			// together make it select.
			box_adds = !p_button->get_shift() || p_button->get_control();
			if (p_button->get_control() || p_button->get_shift()) {
				for (int i = get_child_count() - 1; i >= 0; i--) {
					const GraphNode *gn = Object::cast_to<GraphNode>(get_child(i));
					if (gn && gn->is_selected()) {
						// Ids rather than pointers, since a node may be freed while the box is
						// open.
						box_baseline.push_back(gn->get_instance_id());
					}
				}
			} else {
				for (int i = get_child_count() - 1; i >= 0; i--) {
					GraphNode *gn = Object::cast_to<GraphNode>(get_child(i));
					if (gn && gn->is_selected()) {
						set_selected_flag(gn, false);
					}
				}
			}
		}
	}

	// The selection needs no work here, because update_box has applied it on each motion.
	if (index == BUTTON_LEFT && !pressed && box_active) {
		box_active = false;
		box_rect = Rect2();
		box_baseline.clear();
		redraw_overlays();
	}

	// A notch comes as a press and a release: acting on both would scroll twice and
	// zoom by 1.2 squared.
	if (!pressed) {
		return;
	}
	const float factor = p_button->get_factor();
	const bool control = held(KEY_CONTROL);
	const bool shift = held(KEY_SHIFT);
	// Control is tested before shift, so with both held the wheel zooms. The remaining branches
	// scroll by an eighth of a page times the factor: a page of 400 and a factor of 1 move by 50.
	if (index == BUTTON_WHEEL_UP && control) {
		zoom_at_point(float(double(zoom) * 1.2), at);
	} else if (index == BUTTON_WHEEL_DOWN && control) {
		zoom_at_point(float(double(zoom) / 1.2), at);
	} else if (index == BUTTON_WHEEL_UP && !shift) {
		if (v_scroll) {
			v_scroll->set_value(v_scroll->get_value() - v_scroll->get_page() * double(factor) / 8);
		}
	} else if (index == BUTTON_WHEEL_DOWN && !shift) {
		if (v_scroll) {
			v_scroll->set_value(v_scroll->get_value() + v_scroll->get_page() * double(factor) / 8);
		}
	} else if (index == BUTTON_WHEEL_RIGHT || (index == BUTTON_WHEEL_DOWN && shift)) {
		if (h_scroll) {
			h_scroll->set_value(h_scroll->get_value() + h_scroll->get_page() * double(factor) / 8);
		}
	} else if (index == BUTTON_WHEEL_LEFT || (index == BUTTON_WHEEL_UP && shift)) {
		if (h_scroll) {
			h_scroll->set_value(h_scroll->get_value() - h_scroll->get_page() * double(factor) / 8);
		}
	}
}

void GraphEdit::_gui_input(const Ref<InputEvent> &p_event) {
	HScrollBar *h_scroll = h_scroll_part.get();
	VScrollBar *v_scroll = v_scroll_part.get();
	if (p_event.is_null()) {
		return;
	}
	if (const InputEventMouseMotion *mm = Object::cast_to<InputEventMouseMotion>(p_event.ptr())) {
		const int mask = mm->get_button_mask();
		if ((mask & BUTTON_MASK_MIDDLE) || ((mask & BUTTON_MASK_LEFT) && held(KEY_SPACE))) {
			if (h_scroll) {
				// Subtracted, so the content follows the pointer.
				h_scroll->set_value(h_scroll->get_value() - double(mm->get_relative().x));
			}
			if (v_scroll) {
				v_scroll->set_value(v_scroll->get_value() - double(mm->get_relative().y));
			}
		}
		if (moving) {
			move_selection(mm->get_relative());
		}
		if (box_active) {
			update_box(mm->get_position());
		}
		return;
	}
	if (const InputEventMouseButton *mb = Object::cast_to<InputEventMouseButton>(p_event.ptr())) {
		editor_button(mb);
		return;
	}
	if (const InputEventKey *k = Object::cast_to<InputEventKey>(p_event.ptr())) {
		if (!k->is_pressed()) {
			return;
		}
		const uint32_t code = k->get_scancode();
		const char *request = nullptr;
		if (code == K_DELETE) {
			request = "delete_nodes_request";
		} else if (k->get_command()) {
			if (code == K_D) {
				request = "duplicate_nodes_request";
			} else if (code == K_C) {
				request = "copy_nodes_request";
			} else if (code == K_V) {
				request = "paste_nodes_request";
			}
		}
		if (request) {
			emit_signal(request);
			// Only keys that made a request are consumed; others stay available to the rest of the
			// interface.
			accept_event();
		}
		return;
	}
	if (const InputEventMagnifyGesture *mg = Object::cast_to<InputEventMagnifyGesture>(p_event.ptr())) {
		// The gesture's factor is relative, so it multiplies the current zoom, about the gesture's
		// position.
		zoom_at_point(zoom * mg->get_factor(), mg->get_position());
		return;
	}
	if (const InputEventPanGesture *pg = Object::cast_to<InputEventPanGesture>(p_event.ptr())) {
		if (h_scroll) {
			h_scroll->set_value(h_scroll->get_value() + h_scroll->get_page() * double(pg->get_delta().x) / 8);
		}
		if (v_scroll) {
			v_scroll->set_value(v_scroll->get_value() + v_scroll->get_page() * double(pg->get_delta().y) / 8);
		}
	}
}
