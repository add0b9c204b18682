/*
 * Turns the place of a node into the canvas transform of a viewport. While the camera is current,
 * _update_scroll has get_camera_transform work out the view, hands the result to the viewport and
 * passes it on to the viewport's group. That work carries state from call to call: camera_position
 * is the tracked place and smoothed_position trails it under smoothing, so an extra call takes an
 * extra step. Updates come from transform notifications without smoothing and from process
 * notifications with it, besides setters and the viewport's size signal. Entering the tree picks
 * the viewport and groups that this relies on.
 */
#include "scene/2d/camera_2d.h"

#include "core/class_db.h"
#include "core/math/math_funcs.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/scene_string_names.h"

namespace {

const char *const CAMERA_MOVED = "_camera_moved";
const char *const MAKE_CURRENT = "_make_current";
const char *const SIZE_CHANGED = "size_changed";

} // namespace

Camera2D::Camera2D() {
	// The transform notification is what moves an unsmoothed camera; without this request
	// _notification would not hear that the node had moved.
	set_notify_transform(true);
}

Camera2D::~Camera2D() = default;

// The stored pointer can outlive its viewport, so the id is looked up instead of the pointer being
// followed. With no custom viewport set the answer is false, hence callers that need one test the
// pointer as well.
bool Camera2D::custom_viewport_gone() const {
	return custom_viewport && !ObjectDB::get_instance(custom_viewport_id);
}

void Camera2D::detach_size_changed() {
	const SceneStringNames *sn = SceneStringNames::get_singleton();
	// The active viewport may be a custom one freed behind the camera's back.
	if (active_viewport && (active_viewport != custom_viewport || !custom_viewport_gone()) &&
			active_viewport->is_connected(SIZE_CHANGED, this, sn->_update_scroll)) {
		active_viewport->disconnect(SIZE_CHANGED, this, sn->_update_scroll);
	}
}

void Camera2D::attach_to_viewport() {
	// The old connection goes first, while active_viewport still names the viewport it was made
	// on; otherwise that viewport's resizes would go on calling _update_scroll.
	detach_size_changed();
	active_viewport = (custom_viewport && !custom_viewport_gone()) ? custom_viewport : get_viewport();
	const RID vp_rid = active_viewport ? active_viewport->get_viewport_rid() : RID();
	// Cameras sharing a viewport with id 7 meet in the group "__cameras_7", where make_current and
	// the move broadcast reach them. An invalid RID counts as 0.
	viewport_group = StringName("__cameras_" + String::from_int64(vp_rid.is_valid() ? vp_rid.get_id() : 0));
	canvas_group = StringName("__cameras_c" + String::from_int64(canvas_rid.is_valid() ? canvas_rid.get_id() : 0));
	add_to_group(viewport_group);
	add_to_group(canvas_group);
	if (active_viewport) {
		active_viewport->connect(SIZE_CHANGED, this, SceneStringNames::get_singleton()->_update_scroll);
	}
}

// With smoothing the view has to move on even while the node rests, so the per-frame notification
// matching process_mode runs. Without smoothing both are off and the transform notification is
// enough. Call this after a change to process_mode or smoothing_in_effect.
void Camera2D::apply_process_mode() {
	if (process_mode == CAMERA2D_PROCESS_IDLE) {
		set_process_internal(smoothing_in_effect);
		set_physics_process_internal(false);
	} else {
		set_process_internal(false);
		set_physics_process_internal(smoothing_in_effect);
	}
}

// Target 500, half screen 500, margin 0.2 and offset -0.5 give 500 - 50 = 450. The callers pass
// the right or bottom margin for a negative offset, since a camera left of its target shows the
// target right of centre.
float Camera2D::placed_by_offset(float p_target, float p_half_screen, float p_offset, int p_negative_side,
		int p_positive_side) const {
	const double m = p_offset < 0 ? drag_margins[p_negative_side] : drag_margins[p_positive_side];
	return (float)((double)p_target + (double)p_half_screen * m * (double)p_offset);
}

// Works in stages: track the target, pull the tracked place inside the limits if asked, smooth,
// clamp, then invert. It is more than a getter, since it stores the tracked and smoothed positions
// and clears pending flags for the next call.
Transform2D Camera2D::get_camera_transform() {
	if (!is_inside_tree()) {
		get_tree(); // Reports that the node is outside a tree.
		return Transform2D();
	}
	if (!active_viewport) {
		return Transform2D();
	}
	ERR_FAIL_COND_V(custom_viewport && !ObjectDB::get_instance(custom_viewport_id), Transform2D());

	const Vector2 screen_size = active_viewport->get_visible_rect().size;
	const Vector2 target = get_global_transform().get_origin();
	// Zoom is world units per screen pixel, so w and h are the view's size in the world: 1000
	// pixels at zoom 2 cover 2000 units.
	const float w = screen_size.x * zoom.x;
	const float h = screen_size.y * zoom.y;

	// A snap puts the camera on the node, past drag margins and smoothing, so the view does not
	// glide in from a stale position. A pending h or v offset waits for the following update.
	if (snap_pending) {
		camera_position = target;
		snap_pending = false;
		smoothed_position = camera_position;
	} else {
		Vector2 screen_pos;
		if (anchor_mode == ANCHOR_MODE_DRAG_CENTER) {
			const double half_x = (double)screen_size.x * 0.5;
			const double half_y = (double)screen_size.y * 0.5;
			// Inside the drag margins the camera rests, and it follows when the target passes an
			// edge. With a 1000 pixel screen, zoom 1 and margins of 0.2 the slack is 100: for a
			// target at 350, a camera at 200 moves to 350 - 100 = 250. A freshly set offset skips
			// this once, to place the camera before dragging resumes.
			if (drag_margin_h_enabled && !offset_h_pending) {
				camera_position.x = (float)MIN((double)camera_position.x,
						(double)target.x + half_x * zoom.x * drag_margins[MARGIN_LEFT]);
				camera_position.x = (float)MAX((double)camera_position.x,
						(double)target.x - half_x * zoom.x * drag_margins[MARGIN_RIGHT]);
			} else {
				camera_position.x = placed_by_offset(target.x, screen_size.x * 0.5f, offset_h, MARGIN_RIGHT, MARGIN_LEFT);
				offset_h_pending = false;
			}
			if (drag_margin_v_enabled && !offset_v_pending) {
				camera_position.y = (float)MIN((double)camera_position.y,
						(double)target.y + half_y * zoom.y * drag_margins[MARGIN_TOP]);
				camera_position.y = (float)MAX((double)camera_position.y,
						(double)target.y - half_y * zoom.y * drag_margins[MARGIN_BOTTOM]);
			} else {
				camera_position.y = placed_by_offset(target.y, screen_size.y * 0.5f, offset_v, MARGIN_BOTTOM, MARGIN_TOP);
				offset_v_pending = false;
			}
			screen_pos = camera_position - screen_size * 0.5f * zoom;
		} else {
			camera_position = target;
			screen_pos = camera_position;
		}

		// Moves the tracked place itself, so smoothing eases up to a limit. Without this the
		// tracked place may lie beyond it, and the clamp further down stops the view abruptly.
		// With the left limit at 0 and a provisional edge at -30, camera_position.x grows by 30.
		if (limit_smoothed) {
			// Every test reads the provisional position from before the adjustments.
			const float sx = screen_pos.x;
			const float sy = screen_pos.y;
			if (sx < limits[MARGIN_LEFT]) {
				camera_position.x += limits[MARGIN_LEFT] - sx;
			}
			if (sx + w > limits[MARGIN_RIGHT]) {
				camera_position.x -= sx + w - limits[MARGIN_RIGHT];
			}
			if (sy + h > limits[MARGIN_BOTTOM]) {
				camera_position.y -= sy + h - limits[MARGIN_BOTTOM];
			}
			if (sy < limits[MARGIN_TOP]) {
				camera_position.y += limits[MARGIN_TOP] - sy;
			}
		}

		if (smoothing_in_effect) {
			float delta = 0.0f;
			if (SceneTree *tree = get_tree()) {
				// The step time must belong to the notification that apply_process_mode switched
				// on, or the glide would run at the wrong speed.
				delta = process_mode == CAMERA2D_PROCESS_PHYSICS ? tree->get_physics_step_time() : tree->get_idle_step_time();
			}
			// A factor past 1 overshoots, and past 2 each frame swings further out: a long
			// frame lands on the tracked position instead.
			const float c = CLAMP(smoothing_speed * delta, 0.0f, 1.0f);
			// Closes the fraction c of the remaining gap: at speed 5 and a step of 0.02, c is 0.1,
			// so a gap of 200 shrinks by 20, then by 18.
			smoothed_position += (camera_position - smoothed_position) * c;
		} else {
			smoothed_position = camera_position;
		}
	}

	// Leads from the view's top left corner to its anchor: half the view for a centred camera,
	// nothing for a fixed corner. Turning it with the node makes the view rotate about the anchor.
	Vector2 screen_offset = anchor_mode == ANCHOR_MODE_DRAG_CENTER ? screen_size * 0.5f * zoom : Vector2();
	const float angle = get_global_transform().get_rotation();
	if (rotating) {
		screen_offset = screen_offset.rotated(angle);
	}

	Vector2 position = smoothed_position - screen_offset;
	// Where the view is larger than the limits the later test decides: with limits 0 and 100 and a
	// view of 200, x ends at 100 - 200 = -100, against the right limit, while y ends at 0, against
	// the top one.
	position.x = MAX((float)limits[MARGIN_LEFT], position.x);
	if (position.x + w > limits[MARGIN_RIGHT]) {
		position.x = limits[MARGIN_RIGHT] - w;
	}
	if (position.y + h > limits[MARGIN_BOTTOM]) {
		position.y = limits[MARGIN_BOTTOM] - h;
	}
	position.y = MAX((float)limits[MARGIN_TOP], position.y);
	// Added after the clamp, so the offset may carry the view past the limits.
	if (offset != Vector2()) {
		position += offset;
	}
	camera_screen_center = position + Vector2(w, h) * 0.5f;

	// This matrix leads from screen to world: its columns are the world steps of one pixel right
	// and one pixel down, its origin the view's corner. The viewport needs the way back, hence the
	// inverse. Unrotated at zoom 1, a corner at (200, 100) yields a shift of (-200, -100).
	Transform2D xform;
	xform.elements[0] = Vector2(zoom.x, 0);
	xform.elements[1] = Vector2(0, zoom.y);
	if (rotating) {
		const float c = Math::cos(angle);
		const float s = Math::sin(angle);
		xform.elements[0] = Vector2(c, s) * zoom.x;
		xform.elements[1] = Vector2(-s, c) * zoom.y;
	}
	xform.elements[2] = position;
	return xform.affine_inverse();
}

// A camera that is not current returns early, so its notifications disturb neither the view nor
// its own smoothing state. The viewport gets its transform before the group is told, so a listener
// reading it finds the new one. The broadcast screen_offset is in screen pixels, without the zoom.
void Camera2D::_update_scroll() {
	if (!is_inside_tree() || !active_viewport || !current) {
		return;
	}
	ERR_FAIL_COND(custom_viewport && !ObjectDB::get_instance(custom_viewport_id));
	const Transform2D xform = get_camera_transform();
	active_viewport->set_canvas_transform(xform);
	const Vector2 screen_offset =
			anchor_mode == ANCHOR_MODE_DRAG_CENTER ? active_viewport->get_visible_rect().size * 0.5f : Vector2();
	get_tree()->call_group_flags(SceneTree::GROUP_CALL_REALTIME, viewport_group, CAMERA_MOVED, xform, screen_offset);
}

// Each update takes a smoothing step, so a setter called several times in a frame would speed the
// glide up. Putting smoothed_position back cancels that step, while the view already shows the new
// value. p_store runs first because the update reads what it sets.
template <class F>
void Camera2D::keeping_smoothed_position(F p_store) {
	const Vector2 kept = smoothed_position;
	p_store();
	_update_scroll();
	smoothed_position = kept;
}

void Camera2D::set_offset(const Vector2 &p_offset) {
	keeping_smoothed_position([&] { offset = p_offset; });
}

void Camera2D::set_anchor_mode(int p_mode) {
	anchor_mode = p_mode;
	_update_scroll();
}

void Camera2D::set_rotating(bool p_rotating) {
	keeping_smoothed_position([&] { rotating = p_rotating; });
}

// Each camera of the group compares itself with the one passed, so the others drop out as this one
// takes over. The call has to run at once, because _update_scroll reads the flag it sets. Outside
// a tree the flag is just stored, and entering the tree applies it.
void Camera2D::make_current() {
	if (is_inside_tree()) {
		get_tree()->call_group_flags(SceneTree::GROUP_CALL_REALTIME, viewport_group, MAKE_CURRENT, this);
	} else {
		current = true;
	}
	_update_scroll();
}

// Null matches no camera, so the whole group is left without a current one. The viewport keeps the
// last transform it was given.
void Camera2D::clear_current() {
	current = false;
	if (is_inside_tree()) {
		get_tree()->call_group_flags(SceneTree::GROUP_CALL_REALTIME, viewport_group, MAKE_CURRENT, (Object *)nullptr);
	}
}

void Camera2D::_make_current(Object *p_which) {
	current = p_which == this;
}

void Camera2D::set_process_mode(int p_mode) {
	if (process_mode == p_mode) {
		return;
	}
	process_mode = p_mode;
	apply_process_mode();
}

// Switching off touches this camera alone, unlike clear_current, which reaches the whole group.
void Camera2D::_set_current(bool p_current) {
	if (p_current) {
		make_current();
	}
	current = p_current;
	update();
}

// The scroll is not recomputed here: a new limit counts from the next _update_scroll on. An index
// outside 0 to 3 leaves the limits unchanged.
void Camera2D::set_limit(int p_margin, int p_limit) {
	ERR_FAIL_INDEX((int)p_margin, 4);
	limits[p_margin] = p_limit;
	update();
}

int Camera2D::get_limit(int p_margin) const {
	ERR_FAIL_INDEX_V((int)p_margin, 4, 0);
	return limits[p_margin];
}

void Camera2D::set_limit_smoothing_enabled(bool p_enabled) {
	limit_smoothed = p_enabled;
	_update_scroll();
}

// The flag makes the update place the camera by the offset even with vertical dragging on. With
// dragging off, a centred camera applies the offset on each update after the snap anyway.
void Camera2D::set_v_offset(float p_offset) {
	keeping_smoothed_position([&] {
		offset_v_pending = true;
		offset_v = p_offset;
	});
}

void Camera2D::set_h_offset(float p_offset) {
	keeping_smoothed_position([&] {
		offset_h_pending = true;
		offset_h = p_offset;
	});
}

// A margin is a fraction of half the screen: 0 keeps the target centred, 1 lets it reach the edge.
void Camera2D::set_drag_margin(int p_margin, float p_drag_margin) {
	ERR_FAIL_INDEX((int)p_margin, 4);
	drag_margins[p_margin] = p_drag_margin;
	update();
}

float Camera2D::get_drag_margin(int p_margin) const {
	ERR_FAIL_INDEX_V((int)p_margin, 4, 0);
	return drag_margins[p_margin];
}

// A zero on either axis would flatten the matrix that get_camera_transform has to invert. Negative
// values pass.
void Camera2D::set_zoom(const Vector2 &p_zoom) {
	ERR_FAIL_COND(Math::is_zero_approx(p_zoom.x) || Math::is_zero_approx(p_zoom.y));
	keeping_smoothed_position([&] { zoom = p_zoom; });
}

void Camera2D::set_custom_viewport(Node *p_viewport) {
	ERR_FAIL_NULL(p_viewport);
	// The groups are left before attach_to_viewport overwrites their names, or the camera would
	// stay in the old viewport's group and answer its calls.
	if (is_inside_tree()) {
		remove_from_group(viewport_group);
		remove_from_group(canvas_group);
	}
	// A node that is no Viewport clears the setting, and attach_to_viewport then falls back to
	// get_viewport().
	custom_viewport = Object::cast_to<Viewport>(p_viewport);
	custom_viewport_id = custom_viewport ? custom_viewport->get_instance_id() : 0;
	if (is_inside_tree()) {
		attach_to_viewport();
	}
}

Node *Camera2D::get_custom_viewport() const {
	if (!custom_viewport || custom_viewport_gone()) {
		return nullptr;
	}
	return custom_viewport;
}

// The getter reports smoothing_enabled, while the scroll code and notifications read
// smoothing_in_effect, so both change together. The process notifications must follow, or a
// smoothed camera would stop being updated as its node moves.
void Camera2D::set_enable_follow_smoothing(bool p_enabled) {
	if (smoothing_enabled == p_enabled) {
		return;
	}
	smoothing_enabled = p_enabled;
	smoothing_in_effect = p_enabled;
	apply_process_mode();
}

// Ends a glide by closing the gap before the update; if the node has moved since, the update still
// eases towards its new place.
void Camera2D::reset_smoothing() {
	smoothed_position = camera_position;
	_update_scroll();
}

// Recentres an axis that dragging had left off centre, placing it as if dragging were off. The
// smoothed position is not touched, so with smoothing the view glides there.
void Camera2D::align() {
	Viewport *viewport = active_viewport;
	ERR_FAIL_COND(!is_inside_tree() || !viewport);
	ERR_FAIL_COND(custom_viewport && !ObjectDB::get_instance(custom_viewport_id));
	const Vector2 screen_size = viewport->get_visible_rect().size;
	const Vector2 target = get_global_transform().get_origin();
	if (anchor_mode == ANCHOR_MODE_DRAG_CENTER) {
		camera_position.x = placed_by_offset(target.x, screen_size.x * 0.5f, offset_h, MARGIN_RIGHT, MARGIN_LEFT);
		camera_position.y = placed_by_offset(target.y, screen_size.y * 0.5f, offset_v, MARGIN_BOTTOM, MARGIN_TOP);
	} else {
		camera_position = target;
	}
	_update_scroll();
}

void Camera2D::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE:
			// attach_to_viewport builds a group name from canvas_rid, so this comes first.
			canvas_rid = get_canvas();
			attach_to_viewport();
			apply_process_mode();
			_update_scroll();
			// The update above may have used up the snap; it is armed again so that the next one
			// also lands on the node, wherever it has moved by then.
			snap_pending = true;
			break;
		case NOTIFICATION_EXIT_TREE:
			// A spare camera that leaves must not reset the view of the one in charge. The current
			// flag itself is kept, so a camera put back into a tree scrolls again.
			if (current && active_viewport && !custom_viewport_gone()) {
				active_viewport->set_canvas_transform(Transform2D());
			}
			detach_size_changed();
			remove_from_group(viewport_group);
			remove_from_group(canvas_group);
			active_viewport = nullptr;
			break;
		case NOTIFICATION_INTERNAL_PROCESS:
		case NOTIFICATION_INTERNAL_PHYSICS_PROCESS:
			_update_scroll();
			break;
		case NOTIFICATION_TRANSFORM_CHANGED:
			// With smoothing the process notification does this; updating here too would take an
			// extra smoothing step for each move.
			if (!smoothing_in_effect) {
				_update_scroll();
			}
			break;
		default:
			break;
	}
}

void Camera2D::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_offset", &Camera2D::set_offset);
	ClassDB::bind_method("get_offset", &Camera2D::get_offset);
	ClassDB::bind_method("set_anchor_mode", &Camera2D::set_anchor_mode);
	ClassDB::bind_method("get_anchor_mode", &Camera2D::get_anchor_mode);
	ClassDB::bind_method("set_rotating", &Camera2D::set_rotating);
	ClassDB::bind_method("is_rotating", &Camera2D::is_rotating);
	ClassDB::bind_method("make_current", &Camera2D::make_current);
	ClassDB::bind_method("clear_current", &Camera2D::clear_current);
	// This method and _update_scroll are called by name, from the group call and the size_changed
	// connection, so they must stay bound under these names.
	ClassDB::bind_method("_make_current", &Camera2D::_make_current);
	ClassDB::bind_method("_update_scroll", &Camera2D::_update_scroll);
	ClassDB::bind_method("set_process_mode", &Camera2D::set_process_mode);
	ClassDB::bind_method("get_process_mode", &Camera2D::get_process_mode);
	ClassDB::bind_method("_set_current", &Camera2D::_set_current);
	ClassDB::bind_method("is_current", &Camera2D::is_current);
	ClassDB::bind_method("set_limit", &Camera2D::set_limit);
	ClassDB::bind_method("get_limit", &Camera2D::get_limit);
	ClassDB::bind_method("set_limit_smoothing_enabled", &Camera2D::set_limit_smoothing_enabled);
	ClassDB::bind_method("is_limit_smoothing_enabled", &Camera2D::is_limit_smoothing_enabled);
	ClassDB::bind_method("set_v_drag_enabled", &Camera2D::set_v_drag_enabled);
	ClassDB::bind_method("is_v_drag_enabled", &Camera2D::is_v_drag_enabled);
	ClassDB::bind_method("set_h_drag_enabled", &Camera2D::set_h_drag_enabled);
	ClassDB::bind_method("is_h_drag_enabled", &Camera2D::is_h_drag_enabled);
	ClassDB::bind_method("set_v_offset", &Camera2D::set_v_offset);
	ClassDB::bind_method("get_v_offset", &Camera2D::get_v_offset);
	ClassDB::bind_method("set_h_offset", &Camera2D::set_h_offset);
	ClassDB::bind_method("get_h_offset", &Camera2D::get_h_offset);
	ClassDB::bind_method("set_drag_margin", &Camera2D::set_drag_margin);
	ClassDB::bind_method("get_drag_margin", &Camera2D::get_drag_margin);
	ClassDB::bind_method("get_camera_position", &Camera2D::get_camera_position);
	ClassDB::bind_method("get_camera_screen_center", &Camera2D::get_camera_screen_center);
	ClassDB::bind_method("set_zoom", &Camera2D::set_zoom);
	ClassDB::bind_method("get_zoom", &Camera2D::get_zoom);
	ClassDB::bind_method("set_custom_viewport", &Camera2D::set_custom_viewport);
	ClassDB::bind_method("get_custom_viewport", &Camera2D::get_custom_viewport);
	ClassDB::bind_method("set_follow_smoothing", &Camera2D::set_follow_smoothing);
	ClassDB::bind_method("get_follow_smoothing", &Camera2D::get_follow_smoothing);
	ClassDB::bind_method("set_enable_follow_smoothing", &Camera2D::set_enable_follow_smoothing);
	ClassDB::bind_method("is_follow_smoothing_enabled", &Camera2D::is_follow_smoothing_enabled);
	ClassDB::bind_method("force_update_scroll", &Camera2D::force_update_scroll);
	ClassDB::bind_method("reset_smoothing", &Camera2D::reset_smoothing);
	ClassDB::bind_method("align", &Camera2D::align);
	ClassDB::bind_method("set_screen_drawing_enabled", &Camera2D::set_screen_drawing_enabled);
	ClassDB::bind_method("is_screen_drawing_enabled", &Camera2D::is_screen_drawing_enabled);
	ClassDB::bind_method("set_limit_drawing_enabled", &Camera2D::set_limit_drawing_enabled);
	ClassDB::bind_method("is_limit_drawing_enabled", &Camera2D::is_limit_drawing_enabled);
	ClassDB::bind_method("set_margin_drawing_enabled", &Camera2D::set_margin_drawing_enabled);
	ClassDB::bind_method("is_margin_drawing_enabled", &Camera2D::is_margin_drawing_enabled);

	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "offset"), "set_offset", "get_offset");
	// The hint lists its labels in the order of the enum values, so a new mode belongs at the same
	// position in both. The same holds for process_mode.
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "anchor_mode", PROPERTY_HINT_ENUM, "Fixed TopLeft,Drag Center"),
			"set_anchor_mode", "get_anchor_mode");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "rotating"), "set_rotating", "is_rotating");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "current"), "_set_current", "is_current");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "zoom"), "set_zoom", "get_zoom");
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "custom_viewport", PROPERTY_HINT_RESOURCE_TYPE, "Viewport", 0),
			"set_custom_viewport", "get_custom_viewport");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "process_mode", PROPERTY_HINT_ENUM, "Physics,Idle"),
			"set_process_mode", "get_process_mode");
	ClassDB::add_property_group(cls, "Limit", "limit_");
	// The four limits share one setter and getter; the last argument is the index these receive as
	// p_margin.
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "limit_left"), "set_limit", "get_limit", MARGIN_LEFT);
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "limit_top"), "set_limit", "get_limit", MARGIN_TOP);
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "limit_right"), "set_limit", "get_limit", MARGIN_RIGHT);
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "limit_bottom"), "set_limit", "get_limit", MARGIN_BOTTOM);
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "limit_smoothed"), "set_limit_smoothing_enabled",
			"is_limit_smoothing_enabled");
	// The drag switches sit under this group although their names begin with "drag_margin_".
	ClassDB::add_property_group(cls, "Draw Margin", "draw_margin_");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "drag_margin_h_enabled"), "set_h_drag_enabled",
			"is_h_drag_enabled");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "drag_margin_v_enabled"), "set_v_drag_enabled",
			"is_v_drag_enabled");
	ClassDB::add_property_group(cls, "Smoothing", "smoothing_");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "smoothing_enabled"), "set_enable_follow_smoothing",
			"is_follow_smoothing_enabled");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "smoothing_speed"), "set_follow_smoothing",
			"get_follow_smoothing");
	ClassDB::add_property_group(cls, "Offset", "offset_");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "offset_h", PROPERTY_HINT_RANGE, "-1,1,0.01"), "set_h_offset",
			"get_h_offset");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "offset_v", PROPERTY_HINT_RANGE, "-1,1,0.01"), "set_v_offset",
			"get_v_offset");
	ClassDB::add_property_group(cls, "Drag Margin", "drag_margin_");
	// Position i is passed on as the margin index, so the names must follow the order of the
	// MARGIN_ values.
	const char *const margin_names[4] = { "drag_margin_left", "drag_margin_top", "drag_margin_right", "drag_margin_bottom" };
	for (int i = 0; i < 4; i++) {
		ClassDB::add_property(cls, PropertyInfo(Variant::REAL, margin_names[i], PROPERTY_HINT_RANGE, "0,1,0.01"),
				"set_drag_margin", "get_drag_margin", i);
	}
	ClassDB::add_property_group(cls, "Editor", "editor_");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "editor_draw_screen"), "set_screen_drawing_enabled",
			"is_screen_drawing_enabled");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "editor_draw_limits"), "set_limit_drawing_enabled",
			"is_limit_drawing_enabled");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "editor_draw_drag_margin"), "set_margin_drawing_enabled",
			"is_margin_drawing_enabled");

	ClassDB::bind_integer_constant(cls, StringName(), "ANCHOR_MODE_FIXED_TOP_LEFT", ANCHOR_MODE_FIXED_TOP_LEFT);
	ClassDB::bind_integer_constant(cls, StringName(), "ANCHOR_MODE_DRAG_CENTER", ANCHOR_MODE_DRAG_CENTER);
	ClassDB::bind_integer_constant(cls, StringName(), "CAMERA2D_PROCESS_PHYSICS", CAMERA2D_PROCESS_PHYSICS);
	ClassDB::bind_integer_constant(cls, StringName(), "CAMERA2D_PROCESS_IDLE", CAMERA2D_PROCESS_IDLE);
}
