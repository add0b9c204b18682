#include "scene/gui/control.h"

#include <cmath>

#include "core/message_queue.h"
#include "core/script_language.h"
#include "scene/main/viewport.h"
#include "scene/resources/font.h"
#include "scene/resources/shader.h"
#include "scene/resources/style_box.h"
#include "scene/resources/texture.h"
#include "scene/resources/theme.h"
#include "scene/scene_string_names.h"
#include "servers/visual_server.h"

namespace {

// The anchors each preset gives the left, top, right and bottom edges.
const float preset_anchors[16][4] = {
	{ 0, 0, 0, 0 }, // PRESET_TOP_LEFT
	{ 1, 0, 1, 0 }, // PRESET_TOP_RIGHT
	{ 0, 1, 0, 1 }, // PRESET_BOTTOM_LEFT
	{ 1, 1, 1, 1 }, // PRESET_BOTTOM_RIGHT
	{ 0, 0.5f, 0, 0.5f }, // PRESET_CENTER_LEFT
	{ 0.5f, 0, 0.5f, 0 }, // PRESET_CENTER_TOP
	{ 1, 0.5f, 1, 0.5f }, // PRESET_CENTER_RIGHT
	{ 0.5f, 1, 0.5f, 1 }, // PRESET_CENTER_BOTTOM
	{ 0.5f, 0.5f, 0.5f, 0.5f }, // PRESET_CENTER
	{ 0, 0, 0, 1 }, // PRESET_LEFT_WIDE
	{ 0, 0, 1, 0 }, // PRESET_TOP_WIDE
	{ 1, 0, 1, 1 }, // PRESET_RIGHT_WIDE
	{ 0, 1, 1, 1 }, // PRESET_BOTTOM_WIDE
	{ 0.5f, 0, 0.5f, 1 }, // PRESET_VCENTER_WIDE
	{ 0, 0.5f, 1, 0.5f }, // PRESET_HCENTER_WIDE
	{ 0, 0, 1, 1 }, // PRESET_WIDE
};

// Minimum sizes compare as values: a NaN equals a NaN, or a NaN minimum size would count
// as a change on every question and report itself for ever, one deferred report
// queueing the next.
bool same_size(const Size2 &p_a, const Size2 &p_b) {
	const bool x = p_a.x == p_b.x || (std::isnan(p_a.x) && std::isnan(p_b.x));
	const bool y = p_a.y == p_b.y || (std::isnan(p_a.y) && std::isnan(p_b.y));
	return x && y;
}

// The nearest integer, halves away from zero, exactly as std::round gives it, without
// the library call a snapped redraw would make twice. A float of magnitude 2^23 or more
// (and an infinity or NaN) is its own answer; below that, the part cut off by the
// truncation is exact, and the sign is put back so that -0.3 gives -0 as the library does.
float round_half_away(float p_value) {
	if (!(std::fabs(p_value) < 8388608.0f)) {
		return p_value;
	}
	float whole = float(int32_t(p_value));
	if (std::fabs(p_value - whole) >= 0.5f) {
		whole += std::copysign(1.0f, p_value);
	}
	return std::copysign(whole, p_value);
}

// The names the layout pass, the notifications and the minimum-size report emit, queue
// and connect by that the scene name table lacks. Interning a name from its text takes the
// name lock, a hash and a text compare, which a pass over many controls would pay a few
// times per control; instead the controls in a canvas share one table of them, made when
// the first enters a canvas and freed when the last leaves, so that it never outlives the
// name table it was interned in. Controls in a canvas live on the main thread.
enum SharedName {
	NAME_SIZE_CHANGED,
	NAME_SIZE_CHANGED_METHOD,
	NAME_UPDATE_MINIMUM_SIZE,
	NAME_MODAL_CLOSED,
	NAME_MAX
};

const char *const shared_name_texts[NAME_MAX] = {
	"size_changed",
	"_size_changed",
	"_update_minimum_size",
	"modal_closed",
};

struct SharedNames {
	StringName names[NAME_MAX];
	int holders = 0;

	SharedNames() {
		for (int i = 0; i < NAME_MAX; i++) {
			names[i] = static_string_name(shared_name_texts[i]);
		}
	}
};

SharedNames *shared_names = nullptr;

// A shared name while the table is there, else the name interned for this one use (a
// control outside any canvas may still be sent a notification). Looked up at each use
// and held by no caller across a callback, which may let the last control leave.
class NameOf {
	StringName own;
	const StringName *name;

public:
	explicit NameOf(SharedName p_name) {
		if (shared_names) {
			name = &shared_names->names[p_name];
		} else {
			own = StringName(shared_name_texts[p_name]);
			name = &own;
		}
	}
	operator const StringName &() const { return *name; }
};

} // namespace

Control::Control() {}

// The override maps, paths, tooltip and theme reference are members: they go with the
// control, after which the canvas item part frees its server item.
Control::~Control() {
	// Leaving the canvas lets go of the names; this is for a control freed without it.
	_release_shared_names();
}

void Control::_hold_shared_names() {
	if (holds_shared_names) {
		return;
	}
	if (!shared_names) {
		shared_names = new_object<SharedNames>();
	}
	shared_names->holders++;
	holds_shared_names = true;
}

void Control::_release_shared_names() {
	if (!holds_shared_names) {
		return;
	}
	holds_shared_names = false;
	if (--shared_names->holders == 0) {
		free_object(shared_names);
		shared_names = nullptr;
	}
}

void Control::_emit_signal_named(int p_name) {
	// Without arguments, so no values are built for the call.
	emit_signal(NameOf(SharedName(p_name)), static_cast<const Variant **>(nullptr), 0);
}

// ---- Registration with the viewport ----

void Control::_register_in_canvas() {
	// A script may send the canvas notifications itself: a second registration would
	// leave the first one's entries behind in the viewport's lists, naming this control
	// after it is freed.
	if (registered_in_canvas) {
		_unregister_from_canvas();
	}
	Viewport *vp = get_viewport();
	if (!vp || !is_inside_tree()) {
		return; // Sent from outside the tree: there is no viewport to register with.
	}
	registered_in_canvas = true;
	parent_control = Object::cast_to<Control>(get_parent());

	if (is_set_as_toplevel()) {
		// A floating window: no parent rectangle, so no size signal to follow.
		SI = vp->_gui_add_subwindow(this);
		_take_theme_owner_on_enter_canvas();
		return;
	}

	// Non-control canvas items in between are passed through; what ends the walk
	// decides how the viewport reaches this control.
	enum { REACHED_ROOT,
		REACHED_SUBWINDOW,
		REACHED_CONTROL } outcome = REACHED_ROOT;
	for (Node *n = get_parent(); n; n = n->get_parent()) {
		CanvasItem *ci = Object::cast_to<CanvasItem>(n);
		if (!ci) {
			break;
		}
		if (ci->is_set_as_toplevel()) {
			outcome = REACHED_SUBWINDOW;
			break;
		}
		if (Object::cast_to<Control>(ci)) {
			outcome = REACHED_CONTROL;
			break;
		}
	}
	switch (outcome) {
		case REACHED_CONTROL:
			_take_theme_owner_on_enter_canvas();
			break;
		case REACHED_SUBWINDOW:
			SI = vp->_gui_add_subwindow(this);
			break;
		case REACHED_ROOT:
			root_element = vp->_gui_add_root(this);
			break;
	}

	parent_canvas_item = Object::cast_to<CanvasItem>(get_parent());
	if (parent_canvas_item) {
		parent_canvas_item->connect(SceneStringNames::get_singleton()->item_rect_changed, this, NameOf(NAME_SIZE_CHANGED_METHOD));
	} else {
		vp->connect(NameOf(NAME_SIZE_CHANGED), this, NameOf(NAME_SIZE_CHANGED_METHOD));
	}
}

void Control::_unregister_from_canvas() {
	if (!registered_in_canvas) {
		return;
	}
	registered_in_canvas = false;
	Viewport *vp = get_viewport();
	if (parent_canvas_item) {
		parent_canvas_item->disconnect(SceneStringNames::get_singleton()->item_rect_changed, this, NameOf(NAME_SIZE_CHANGED_METHOD));
		parent_canvas_item = nullptr;
	} else if (!is_set_as_toplevel() && vp) {
		vp->disconnect(NameOf(NAME_SIZE_CHANGED), this, NameOf(NAME_SIZE_CHANGED_METHOD));
	}
	if (MI && vp) {
		vp->gui.modal_stack.erase(MI);
	}
	MI = nullptr;
	if (SI && vp) {
		vp->_gui_remove_subwindow(this, SI);
	}
	SI = nullptr;
	if (root_element && vp) {
		vp->_gui_remove_root(root_element);
	}
	root_element = nullptr;
	parent_control = nullptr;
	parent_canvas_item = nullptr;
}

void Control::_notification(int p_what) {
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	switch (p_what) {
		case NOTIFICATION_POST_ENTER_TREE: {
			minimum_size_valid = false;
			_size_changed();
		} break;
		case NOTIFICATION_EXIT_TREE: {
			get_viewport()->_gui_remove_control(this);
			// An owner reached through the old place may be freed while this control is
			// away: it is taken again on entering the canvas.
			if (theme.is_null()) {
				theme_owner = nullptr;
			}
		} break;
		case NOTIFICATION_ENTER_CANVAS: {
			_hold_shared_names();
			_register_in_canvas();
		} break;
		case NOTIFICATION_EXIT_CANVAS: {
			_unregister_from_canvas();
			_release_shared_names();
		} break;
		case NOTIFICATION_MOVED_IN_PARENT: {
			if (parent_control) {
				parent_control->update();
			}
			update();
			if (SI) {
				get_viewport()->_gui_set_unsorted(true);
			}
			if (root_element) {
				get_viewport()->_gui_set_unsorted(false);
			}
		} break;
		case NOTIFICATION_RESIZED: {
			emit_signal(sn->resized, static_cast<const Variant **>(nullptr), 0);
		} break;
		case NOTIFICATION_DRAW: {
			update_canvas_transform();
			if (VisualServer *vs = VisualServer::get_singleton()) {
				vs->canvas_item_set_custom_rect(get_canvas_item(), !disable_visibility_clip, Rect2(Point2(), size));
				vs->canvas_item_set_clip(get_canvas_item(), clip_contents);
			}
		} break;
		case NOTIFICATION_MOUSE_ENTER: {
			emit_signal(sn->mouse_entered, static_cast<const Variant **>(nullptr), 0);
		} break;
		case NOTIFICATION_MOUSE_EXIT: {
			emit_signal(sn->mouse_exited, static_cast<const Variant **>(nullptr), 0);
		} break;
		case NOTIFICATION_FOCUS_ENTER: {
			emit_signal(sn->focus_entered, static_cast<const Variant **>(nullptr), 0);
			update();
		} break;
		case NOTIFICATION_FOCUS_EXIT: {
			emit_signal(sn->focus_exited, static_cast<const Variant **>(nullptr), 0);
			update();
		} break;
		case NOTIFICATION_THEME_CHANGED: {
			minimum_size_changed();
			update();
		} break;
		case NOTIFICATION_VISIBILITY_CHANGED: {
			if (is_visible_in_tree()) {
				minimum_size_valid = false;
				_size_changed();
			} else {
				if (get_viewport()) {
					get_viewport()->_gui_hide_control(this);
				}
				if (is_inside_tree()) {
					_modal_stack_remove();
				}
			}
		} break;
		case NOTIFICATION_MODAL_CLOSE: {
			_emit_signal_named(NAME_MODAL_CLOSED);
		} break;
		case NOTIFICATION_WM_UNFOCUS_REQUEST: {
			if (has_focus()) {
				release_focus();
			}
		} break;
		default:
			break;
	}
}

String Control::get_configuration_warning() const {
	String warning = CanvasItem::get_configuration_warning();
	if (mouse_filter == MOUSE_FILTER_IGNORE && !tooltip.empty()) {
		if (!warning.empty()) {
			warning += "\n\n";
		}
		// The editor's note on the hidden tooltip is not translated into this runtime.
	}
	return warning;
}

void Control::set_clip_contents(bool p_clip) {
	clip_contents = p_clip;
	update();
}

void Control::set_disable_visibility_clip(bool p_disable) {
	disable_visibility_clip = p_disable;
	update();
}

// ---- Layout ----

Rect2 Control::_get_parent_rect() const {
	if (!is_inside_tree()) {
		return Rect2();
	}
	if (parent_canvas_item) {
		return parent_canvas_item->get_anchor_rect();
	}
	return get_viewport()->get_visible_rect();
}

Size2 Control::get_parent_area_size() const {
	return _get_parent_rect().size;
}

void Control::_size_changed() {
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	const Size2 parent_size = _get_parent_rect().size;
	float edge[4];
	for (int i = 0; i < 4; i++) {
		const float area = (i & 1) ? parent_size.y : parent_size.x;
		edge[i] = margin[i] + anchor[i] * area;
	}
	Point2 new_pos(edge[0], edge[1]);
	Size2 new_size(edge[2] - edge[0], edge[3] - edge[1]);

	const Size2 minimum = get_combined_minimum_size();
	if (minimum.x > new_size.x) {
		if (h_grow_direction == GROW_DIRECTION_BEGIN) {
			new_pos.x += new_size.x - minimum.x;
		} else if (h_grow_direction == GROW_DIRECTION_BOTH) {
			new_pos.x += 0.5 * (new_size.x - minimum.x);
		}
		new_size.x = minimum.x;
	}
	if (minimum.y > new_size.y) {
		if (v_grow_direction == GROW_DIRECTION_BEGIN) {
			new_pos.y += new_size.y - minimum.y;
		} else if (v_grow_direction == GROW_DIRECTION_BOTH) {
			new_pos.y += 0.5 * (new_size.y - minimum.y);
		}
		new_size.y = minimum.y;
	}

	const bool pos_changed = new_pos != position;
	const bool size_changed = new_size != size;
	position = new_pos;
	size = new_size;

	if (!is_inside_tree()) {
		return;
	}
	// The canvas item's rectangle-change step (a redraw request when the size changed,
	// then "item_rect_changed"), written out here to emit by the shared name.
	if (size_changed) {
		notification(NOTIFICATION_RESIZED);
		// The redraw sends the transform at the coming draw.
		update();
		emit_signal(sn->item_rect_changed, static_cast<const Variant **>(nullptr), 0);
		propagate_transform_change();
	} else if (pos_changed) {
		emit_signal(sn->item_rect_changed, static_cast<const Variant **>(nullptr), 0);
		propagate_transform_change();
		update_canvas_transform();
	}
}

void Control::set_anchor(Margin p_margin, float p_anchor, bool p_keep_margin, bool p_push_opposite_anchor) {
	ERR_FAIL_INDEX((int)p_margin, 4);
	const Size2 parent_size = _get_parent_rect().size;
	const float range = (p_margin == MARGIN_LEFT || p_margin == MARGIN_RIGHT) ? parent_size.x : parent_size.y;
	const int opposite = (p_margin + 2) % 4;
	const float previous = margin[p_margin] + anchor[p_margin] * range;
	const float previous_opposite = margin[opposite] + anchor[opposite] * range;

	anchor[p_margin] = p_anchor;
	const bool crossed = (p_margin == MARGIN_LEFT || p_margin == MARGIN_TOP) ? anchor[p_margin] > anchor[opposite] : anchor[p_margin] < anchor[opposite];
	if (crossed) {
		if (p_push_opposite_anchor) {
			anchor[opposite] = anchor[p_margin];
		} else {
			anchor[p_margin] = anchor[opposite];
		}
	}
	if (!p_keep_margin) {
		margin[p_margin] = previous - anchor[p_margin] * range;
		if (p_push_opposite_anchor) {
			margin[opposite] = previous_opposite - anchor[opposite] * range;
		}
	}
	if (is_inside_tree()) {
		_size_changed();
	}
	update();
}

void Control::_set_anchor(Margin p_margin, float p_anchor) {
	set_anchor(p_margin, p_anchor, true, true);
}

float Control::get_anchor(Margin p_margin) const {
	ERR_FAIL_INDEX_V(int(p_margin), 4, 0.0);
	return anchor[p_margin];
}

void Control::set_margin(Margin p_margin, float p_value) {
	ERR_FAIL_INDEX((int)p_margin, 4);
	margin[p_margin] = p_value;
	_size_changed();
}

float Control::get_margin(Margin p_margin) const {
	ERR_FAIL_INDEX_V((int)p_margin, 4, 0);
	return margin[p_margin];
}

void Control::set_anchor_and_margin(Margin p_margin, float p_anchor, float p_pos, bool p_push_opposite_anchor) {
	set_anchor(p_margin, p_anchor, false, p_push_opposite_anchor);
	set_margin(p_margin, p_pos);
}

void Control::set_begin(const Point2 &p_point) {
	margin[0] = p_point.x;
	margin[1] = p_point.y;
	_size_changed();
}

void Control::set_end(const Point2 &p_point) {
	margin[2] = p_point.x;
	margin[3] = p_point.y;
	_size_changed();
}

void Control::set_anchors_preset(LayoutPreset p_preset, bool p_keep_margins) {
	ERR_FAIL_INDEX((int)p_preset, 16);
	for (int i = 0; i < 4; i++) {
		set_anchor(Margin(i), preset_anchors[p_preset][i], p_keep_margins, true);
	}
}

void Control::set_margins_preset(LayoutPreset p_preset, LayoutPresetMode p_resize_mode, int p_margin) {
	ERR_FAIL_INDEX((int)p_preset, 16);
	ERR_FAIL_INDEX((int)p_resize_mode, 4);

	Size2 new_size = size;
	const Size2 minimum = get_minimum_size();
	if (p_resize_mode == PRESET_MODE_MINSIZE || p_resize_mode == PRESET_MODE_KEEP_HEIGHT) {
		new_size.x = minimum.x;
	}
	if (p_resize_mode == PRESET_MODE_MINSIZE || p_resize_mode == PRESET_MODE_KEEP_WIDTH) {
		new_size.y = minimum.y;
	}

	const Rect2 parent_rect = _get_parent_rect();
	const double area[2] = { parent_rect.size.x, parent_rect.size.y };
	const double origin[2] = { parent_rect.position.x, parent_rect.position.y };
	const double extent[2] = { new_size.x, new_size.y };
	const double m = p_margin;
	for (int i = 0; i < 4; i++) {
		const int axis = i & 1;
		const double W = area[axis];
		const double a = anchor[i];
		const double w = extent[axis];
		const double P = origin[axis];
		const float group = preset_anchors[p_preset][i];
		double value;
		if (i < 2) { // The left and top edges.
			if (group == 0) {
				value = W * (0 - a) + m + P;
			} else if (group == 0.5f) {
				value = W * (0.5 - a) - w / 2 + P;
			} else {
				value = W * (1 - a) - w - m + P;
			}
		} else { // The right and bottom edges.
			if (group == 0) {
				value = P + (W * (0 - a) + w + m);
			} else if (group == 0.5f) {
				value = P + (w / 2 + W * (0.5 - a));
			} else {
				value = P + (W * (1 - a) - m);
			}
		}
		margin[i] = float(value);
	}
	_size_changed();
}

void Control::set_anchors_and_margins_preset(LayoutPreset p_preset, LayoutPresetMode p_resize_mode, int p_margin) {
	set_anchors_preset(p_preset, true);
	set_margins_preset(p_preset, p_resize_mode, p_margin);
}

void Control::_compute_margins(const Rect2 &p_rect, float r_margins[4]) const {
	const Size2 parent_size = _get_parent_rect().size;
	r_margins[0] = p_rect.position.x - anchor[0] * parent_size.x;
	r_margins[1] = p_rect.position.y - anchor[1] * parent_size.y;
	r_margins[2] = p_rect.position.x + p_rect.size.x - anchor[2] * parent_size.x;
	r_margins[3] = p_rect.position.y + p_rect.size.y - anchor[3] * parent_size.y;
}

void Control::_compute_anchors(const Rect2 &p_rect, float r_anchors[4]) const {
	const Size2 parent_rect_size = _get_parent_rect().size;
	ERR_FAIL_COND(parent_rect_size.x == 0.0);
	ERR_FAIL_COND(parent_rect_size.y == 0.0);
	r_anchors[0] = (p_rect.position.x - margin[0]) / parent_rect_size.x;
	r_anchors[1] = (p_rect.position.y - margin[1]) / parent_rect_size.y;
	r_anchors[2] = (p_rect.position.x + p_rect.size.x - margin[2]) / parent_rect_size.x;
	r_anchors[3] = (p_rect.position.y + p_rect.size.y - margin[3]) / parent_rect_size.y;
}

void Control::_set_target_rect(const Rect2 &p_rect, bool p_keep_margins) {
	if (p_keep_margins) {
		_compute_anchors(p_rect, anchor);
	} else {
		_compute_margins(p_rect, margin);
	}
	_size_changed();
}

void Control::set_position(const Point2 &p_point, bool p_keep_margins) {
	_set_target_rect(Rect2(p_point, size), p_keep_margins);
}

void Control::set_size(const Size2 &p_size, bool p_keep_margins) {
	const Size2 minimum = get_combined_minimum_size();
	const Size2 new_size(MAX(p_size.x, minimum.x), MAX(p_size.y, minimum.y));
	_set_target_rect(Rect2(position, new_size), p_keep_margins);
}

void Control::set_global_position(const Point2 &p_point, bool p_keep_margins) {
	Point2 local = p_point;
	if (parent_canvas_item) {
		local = parent_canvas_item->get_global_transform().affine_inverse().xform(p_point);
	}
	set_position(local, p_keep_margins);
}

Point2 Control::get_global_position() const {
	return get_global_transform().get_origin();
}

void Control::set_h_grow_direction(GrowDirection p_direction) {
	ERR_FAIL_INDEX((int)p_direction, 3);
	h_grow_direction = p_direction;
	_size_changed();
}

void Control::set_v_grow_direction(GrowDirection p_direction) {
	ERR_FAIL_INDEX((int)p_direction, 3);
	v_grow_direction = p_direction;
	_size_changed();
}

void Control::set_h_size_flags(int p_flags) {
	if (h_size_flags == p_flags) {
		return;
	}
	h_size_flags = p_flags;
	emit_signal(SceneStringNames::get_singleton()->size_flags_changed, static_cast<const Variant **>(nullptr), 0);
}

void Control::set_v_size_flags(int p_flags) {
	if (v_size_flags == p_flags) {
		return;
	}
	v_size_flags = p_flags;
	emit_signal(SceneStringNames::get_singleton()->size_flags_changed, static_cast<const Variant **>(nullptr), 0);
}

void Control::set_stretch_ratio(float p_ratio) {
	// Written as a not-equal test so that a NaN on either side counts as a change.
	if (!(stretch_ratio != p_ratio)) {
		return;
	}
	stretch_ratio = p_ratio;
	emit_signal(SceneStringNames::get_singleton()->size_flags_changed, static_cast<const Variant **>(nullptr), 0);
}

// ---- Minimum size ----

void Control::set_custom_minimum_size(const Size2 &p_size) {
	if (p_size == custom_minimum_size) {
		return;
	}
	custom_minimum_size = p_size;
	minimum_size_changed();
}

Size2 Control::get_minimum_size() const {
	if (ScriptInstance *si = get_script_instance()) {
		Variant::CallError error;
		const Variant answer = si->call(SceneStringNames::get_singleton()->_get_minimum_size, nullptr, 0, error);
		if (error.error == Variant::CallError::CALL_OK) {
			return answer;
		}
	}
	return Size2();
}

Size2 Control::get_combined_minimum_size() const {
	if (minimum_size_valid) {
		return minimum_size_cache;
	}
	const Size2 own = get_minimum_size();
	const Size2 combined(MAX(own.x, custom_minimum_size.x), MAX(own.y, custom_minimum_size.y));
	const bool changed = !same_size(combined, minimum_size_cache);
	minimum_size_cache = combined;
	minimum_size_valid = true;
	if (changed) {
		// Clears the flag again, so that the next question recomputes, and queues the
		// deferred report.
		const_cast<Control *>(this)->minimum_size_changed();
	}
	return combined;
}

void Control::minimum_size_changed() {
	if (!is_inside_tree() || block_min_size_adjust) {
		return;
	}
	for (Control *c = this; c && c->minimum_size_valid; c = c->parent_control) {
		c->minimum_size_valid = false;
		if (c->is_set_as_toplevel()) {
			break;
		}
	}
	if (!is_visible_in_tree() || minimum_size_update_queued) {
		return;
	}
	minimum_size_update_queued = true;
	MessageQueue::get_singleton()->push_call(get_instance_id(), NameOf(NAME_UPDATE_MINIMUM_SIZE), nullptr, 0);
}

void Control::_update_minimum_size() {
	minimum_size_update_queued = false;
	if (!is_inside_tree()) {
		return;
	}
	const Size2 minimum = get_combined_minimum_size();
	if (same_size(minimum, last_minimum_size)) {
		return;
	}
	last_minimum_size = minimum;
	_size_changed();
	emit_signal(SceneStringNames::get_singleton()->minimum_size_changed, static_cast<const Variant **>(nullptr), 0);
}

// ---- Transform ----

Transform2D Control::get_transform() const {
	Transform2D xform;
	// Most controls are not rotated: at a zero angle the cosine is 1 and the sine the
	// angle itself (keeping the sign of -0), exactly as the library gives them.
	const bool unrotated = rotation == 0.0f;
	const float c = unrotated ? 1.0f : std::cos(rotation);
	const float s = unrotated ? rotation : std::sin(rotation);
	xform.elements[0] = Vector2(c * scale.x, s * scale.x);
	xform.elements[1] = Vector2(-s * scale.y, c * scale.y);
	// The pivot stays in place: T(pivot) (R S) T(-pivot), then moved to the position.
	xform.elements[2] = pivot_offset - xform.basis_xform(pivot_offset) + position;
	return xform;
}

void Control::update_canvas_transform() {
	Transform2D xform = get_transform();
	if (is_inside_tree() && (rotation == 0.0f || std::fabs(std::sin(rotation * 4.0f)) < 0.00001f) &&
			get_viewport()->is_snap_controls_to_pixels_enabled()) {
		xform.elements[2] = Vector2(round_half_away(xform.elements[2].x), round_half_away(xform.elements[2].y));
	}
	if (VisualServer *vs = VisualServer::get_singleton()) {
		vs->canvas_item_set_transform(get_canvas_item(), xform);
	}
}

void Control::set_rotation(float p_radians) {
	rotation = p_radians;
	update();
	propagate_transform_change();
}

void Control::set_rotation_degrees(float p_degrees) {
	set_rotation(float(double(p_degrees) * Math_PI / 180.0));
}

float Control::get_rotation_degrees() const {
	return float(double(rotation) * 180.0 / Math_PI);
}

void Control::set_scale(const Vector2 &p_scale) {
	scale = p_scale;
	// A zero scale cannot be inverted: input could not be mapped into the control.
	if (scale.x == 0) {
		scale.x = 0.00001f;
	}
	if (scale.y == 0) {
		scale.y = 0.00001f;
	}
	update();
	propagate_transform_change();
}

void Control::set_pivot_offset(const Vector2 &p_pivot) {
	pivot_offset = p_pivot;
	update();
	propagate_transform_change();
}
