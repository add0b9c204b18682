/*
 * Ties scene nodes to what the ARVR server knows about the headset, the controllers and the
 * anchors. On each internal process step the origin gives the server its global transform and
 * places its tracked camera from the primary interface, while controllers and anchors copy pose
 * and mesh from their tracker. Trackers are looked up again by type and id on each use, so one
 * that vanishes shows up as an inactive node or a default return value. A camera registers with
 * its parent origin on entering the tree and withdraws on leaving. Its projection queries use the
 * primary interface's projection when there is one and Camera's own otherwise.
 */
#include "scene/3d/arvr_nodes.h"

#include "core/class_db.h"
#include "core/os/input.h"
#include "scene/main/viewport.h"
#include "servers/arvr/arvr_interface.h"
#include "servers/arvr_server.h"

// The warning rule every XR node shares: each condition that holds adds its message,
// separated from what comes before by an empty line.
static void append_warning(String &r_warning, const String &p_message) {
	if (!r_warning.empty()) {
		r_warning += "\n\n";
	}
	r_warning += p_message;
}

// A resource that is no Mesh becomes a null Ref, so follow_mesh handles it just like a tracker
// without a mesh.
static Ref<Mesh> as_mesh(const Ref<Resource> &p_resource) {
	Mesh *mesh = Object::cast_to<Mesh>(p_resource.ptr());
	return mesh ? Ref<Mesh>(mesh) : Ref<Mesh>();
}

// The tracker's name, or "Not connected" while no tracker has that type and id.
static String tracker_name(ARVRServer *p_server, ARVRServer::TrackerType p_type, int p_id) {
	Ref<ARVRPositionalTracker> tracker = p_server->find_by_type_and_id(p_type, p_id);
	return tracker.is_valid() ? String(tracker->get_name()) : String("Not connected");
}

// Takes the tracker's mesh and announces it when it is another one (null when dropped).
static void follow_mesh(Object *p_node, Ref<Mesh> &r_mesh, const Ref<ARVRPositionalTracker> &p_tracker) {
	// The tracker must be valid, since it is dereferenced at once; both callers return early
	// without one. Meshes are compared by reference, so a mesh edited in place raises no signal.
	const Ref<Mesh> tracker_mesh = as_mesh(p_tracker->get_mesh());
	if (r_mesh != tracker_mesh) {
		// Stored before the signal goes out, so that a handler that asks the node for its mesh
		// already meets the new one.
		r_mesh = tracker_mesh;
		p_node->emit_signal("mesh_updated", r_mesh);
	}
}

// ---- ARVRCamera ----

void ARVRCamera::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			// Just the direct parent counts: a camera placed deeper below an origin is not
			// registered and so is not moved by it.
			ARVROrigin *origin = Object::cast_to<ARVROrigin>(get_parent());
			if (origin) {
				origin->set_tracked_camera(this);
			}
		} break;
		case NOTIFICATION_EXIT_TREE: {
			ARVROrigin *origin = Object::cast_to<ARVROrigin>(get_parent());
			if (origin) {
				// Conditional, so that a leaving camera does not drop another one that the origin
				// has come to track in the meantime.
				origin->clear_tracked_camera_if(this);
			}
		} break;
		default:
			break;
	}
}

String ARVRCamera::get_configuration_warning() const {
	// A hidden node or one outside the tree reports nothing, not even the warnings of the base
	// class.
	if (!is_visible() || !is_inside_tree()) {
		return String();
	}
	String warning = Node::get_configuration_warning();
	if (!Object::cast_to<ARVROrigin>(get_parent())) {
		append_warning(warning, "An ARVRCamera follows the head only as a child of an ARVROrigin.");
	}
	return warning;
}

// ---- ARVRController ----

void ARVRController::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			set_process_internal(true);
		} break;
		case NOTIFICATION_EXIT_TREE: {
			set_process_internal(false);
		} break;
		case NOTIFICATION_INTERNAL_PROCESS: {
			ARVRServer *arvr_server = ARVRServer::get_singleton();
			ERR_FAIL_NULL(arvr_server);
			Ref<ARVRPositionalTracker> tracker = arvr_server->find_by_type_and_id(ARVRServer::TRACKER_CONTROLLER, controller_id);
			if (tracker.is_null()) {
				// A lost controller releases nothing: its buttons are simply unknown now.
				is_active = false;
				// Clearing the bits sends no button_release. A button still held when the tracker
				// returns counts as newly pressed and is announced again.
				button_states = 0;
				// Transform and mesh are left alone, so the node stays at its last pose with its
				// last mesh until the tracker is back.
				break;
			}
			is_active = true;
			// Sets the transform relative to the parent, which is why the configuration warning
			// asks for an ARVROrigin there.
			set_transform(tracker->get_transform(true));

			const int joy_id = tracker->get_joy_id();
			Input *input = Input::get_singleton();
			// A tracker can exist without a joypad. The node is then still active and still
			// follows the pose and mesh, but no button signals are sent.
			if (joy_id < 0 || !input) {
				button_states = 0;
			} else {
				for (int i = 0; i < 16; i++) {
					const int mask = 1 << i;
					// One bit per button, 0 to 15, remembers the last step, so signals mark
					// changes and not held buttons. With button 0 held the states are 1; pressing
					// button 2 (mask 4) makes them 5, and releasing it makes them 1 again.
					const bool was_pressed = (button_states & mask) == mask;
					const bool is_pressed = input->is_joy_button_pressed(joy_id, i);
					if (!was_pressed && is_pressed) {
						emit_signal("button_pressed", i);
						// Plain addition is enough because the bit is known to be clear here, so
						// nothing carries into the next button; the subtraction below likewise
						// relies on the bit being set.
						button_states += mask;
					} else if (was_pressed && !is_pressed) {
						emit_signal("button_release", i);
						button_states -= mask;
					}
				}
			}

			follow_mesh(this, mesh, tracker);
		} break;
		default:
			break;
	}
}

String ARVRController::get_controller_name() const {
	ARVRServer *arvr_server = ARVRServer::get_singleton();
	ERR_FAIL_NULL_V(arvr_server, String());
	return tracker_name(arvr_server, ARVRServer::TRACKER_CONTROLLER, controller_id);
}

int ARVRController::get_joystick_id() const {
	ARVRServer *arvr_server = ARVRServer::get_singleton();
	// No server, no joypad: -1 keeps the callers from reading joypad 0.
	ERR_FAIL_NULL_V(arvr_server, -1);
	Ref<ARVRPositionalTracker> tracker = arvr_server->find_by_type_and_id(ARVRServer::TRACKER_CONTROLLER, controller_id);
	if (tracker.is_null()) {
		return -1;
	}
	return tracker->get_joy_id();
}

// Asks Input directly instead of reading button_states, so the answer does not wait for the next
// process step and is not bound to the 16 buttons that send signals.
int ARVRController::is_button_pressed(int p_button) const {
	const int joy_id = get_joystick_id();
	Input *input = Input::get_singleton();
	if (joy_id == -1 || !input) {
		return 0;
	}
	return input->is_joy_button_pressed(joy_id, p_button) ? 1 : 0;
}

float ARVRController::get_joystick_axis(int p_axis) const {
	const int joy_id = get_joystick_id();
	Input *input = Input::get_singleton();
	if (joy_id == -1 || !input) {
		// The same value as a centred stick, so callers who must tell the two apart should check
		// get_is_active or get_joystick_id.
		return 0.0f;
	}
	return input->get_joy_axis(joy_id, p_axis);
}

int ARVRController::get_hand() const {
	ARVRServer *arvr_server = ARVRServer::get_singleton();
	ERR_FAIL_NULL_V(arvr_server, ARVRPositionalTracker::TRACKER_HAND_UNKNOWN);
	Ref<ARVRPositionalTracker> tracker = arvr_server->find_by_type_and_id(ARVRServer::TRACKER_CONTROLLER, controller_id);
	if (tracker.is_null()) {
		return ARVRPositionalTracker::TRACKER_HAND_UNKNOWN;
	}
	return tracker->get_hand();
}

real_t ARVRController::get_rumble() const {
	ARVRServer *arvr_server = ARVRServer::get_singleton();
	ERR_FAIL_NULL_V(arvr_server, 0.0f);
	Ref<ARVRPositionalTracker> tracker = arvr_server->find_by_type_and_id(ARVRServer::TRACKER_CONTROLLER, controller_id);
	if (tracker.is_null()) {
		return 0.0f;
	}
	return tracker->get_rumble();
}

void ARVRController::set_rumble(real_t p_rumble) {
	ARVRServer *arvr_server = ARVRServer::get_singleton();
	ERR_FAIL_NULL(arvr_server);
	Ref<ARVRPositionalTracker> tracker = arvr_server->find_by_type_and_id(ARVRServer::TRACKER_CONTROLLER, controller_id);
	// The strength is kept by the tracker, not by the node: a value set while no controller is
	// connected is dropped, and get_rumble then reports 0.
	if (tracker.is_valid()) {
		tracker->set_rumble(p_rumble);
	}
}

String ARVRController::get_configuration_warning() const {
	if (!is_visible() || !is_inside_tree()) {
		return String();
	}
	String warning = Node::get_configuration_warning();
	if (!Object::cast_to<ARVROrigin>(get_parent())) {
		append_warning(warning, "An ARVRController follows its controller only as a child of an ARVROrigin.");
	}
	if (controller_id == 0) {
		append_warning(warning, "A controller id of 0 follows no controller: 1 and 2 are the hands, 3 and up the other controllers.");
	}
	return warning;
}

void ARVRController::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_controller_id", &ARVRController::set_controller_id);
	ClassDB::bind_method("get_controller_id", &ARVRController::get_controller_id);
	ClassDB::bind_method("get_controller_name", &ARVRController::get_controller_name);
	ClassDB::bind_method("get_joystick_id", &ARVRController::get_joystick_id);
	ClassDB::bind_method("is_button_pressed", &ARVRController::is_button_pressed);
	ClassDB::bind_method("get_joystick_axis", &ARVRController::get_joystick_axis);
	ClassDB::bind_method("get_is_active", &ARVRController::get_is_active);
	ClassDB::bind_method("get_hand", &ARVRController::get_hand);
	ClassDB::bind_method("get_rumble", &ARVRController::get_rumble);
	ClassDB::bind_method("set_rumble", &ARVRController::set_rumble);
	ClassDB::bind_method("get_mesh", &ARVRController::get_mesh);
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "controller_id", PROPERTY_HINT_RANGE, "0,32,1"), "set_controller_id", "get_controller_id");
	// The range guides the property editor; set_rumble passes values from code on without clamping
	// them.
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "rumble", PROPERTY_HINT_RANGE, "0.0,1.0,0.01"), "set_rumble", "get_rumble");
	// The getter's answer depends on a live tracker, so the default is given as a fixed value.
	ClassDB::set_property_default_value(cls, "rumble", 0.0);
	// Signals are found by name, so these names must stay equal to the strings emitted in
	// _notification and follow_mesh.
	ClassDB::add_signal(cls, MethodSignature("button_pressed", PropertyInfo(Variant::INT, "button")));
	ClassDB::add_signal(cls, MethodSignature("button_release", PropertyInfo(Variant::INT, "button")));
	ClassDB::add_signal(cls, MethodSignature("mesh_updated", PropertyInfo(Variant::OBJECT, "mesh", PROPERTY_HINT_RESOURCE_TYPE, "Mesh")));
}

// ---- ARVRAnchor ----

void ARVRAnchor::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			set_process_internal(true);
		} break;
		case NOTIFICATION_EXIT_TREE: {
			set_process_internal(false);
		} break;
		case NOTIFICATION_INTERNAL_PROCESS: {
			ARVRServer *arvr_server = ARVRServer::get_singleton();
			ERR_FAIL_NULL(arvr_server);
			Ref<ARVRPositionalTracker> tracker = arvr_server->find_by_type_and_id(ARVRServer::TRACKER_ANCHOR, anchor_id);
			if (tracker.is_null()) {
				// Size, transform and mesh keep their last values, so callers should check
				// get_is_active before relying on them.
				is_active = false;
				break;
			}
			is_active = true;
			const real_t world_scale = arvr_server->get_world_scale();
			Transform transform;
			transform.basis = tracker->get_orientation();
			transform.origin = tracker->get_position();
			// The tracker's basis carries the plane's extent in its scale.
			size = transform.basis.get_scale() * world_scale;
			// Must come after the size is read, because it brings the axes back to unit length.
			// With axis lengths (2, 1, 3) and a world scale of 1.5 the size is (3, 1.5, 4.5),
			// while the node itself gets an unscaled basis.
			transform.basis.orthonormalize();
			// The right-hand transform applies first: the tracker's pose is taken as is and then
			// moved into the server's reference frame.
			set_transform(arvr_server->get_reference_frame() * transform);

			follow_mesh(this, mesh, tracker);
		} break;
		default:
			break;
	}
}

String ARVRAnchor::get_anchor_name() const {
	ARVRServer *arvr_server = ARVRServer::get_singleton();
	ERR_FAIL_NULL_V(arvr_server, String());
	return tracker_name(arvr_server, ARVRServer::TRACKER_ANCHOR, anchor_id);
}

Plane ARVRAnchor::get_plane() const {
	const Transform transform = get_transform();
	// The anchor's local Y axis is the plane's normal. The transform is the node's local one, so
	// the plane is in the parent's space, not the world's. An unrotated anchor at (0, 2, 0) gives
	// the normal (0, 1, 0) and the distance 2.
	const Vector3 normal = transform.basis.get_axis(1).normalized();
	return Plane(normal, normal.dot(transform.origin));
}

String ARVRAnchor::get_configuration_warning() const {
	if (!is_visible() || !is_inside_tree()) {
		return String();
	}
	String warning = Node::get_configuration_warning();
	if (!Object::cast_to<ARVROrigin>(get_parent())) {
		append_warning(warning, "An ARVRAnchor follows its anchor only as a child of an ARVROrigin.");
	}
	if (anchor_id == 0) {
		append_warning(warning, "An anchor id of 0 follows no anchor: anchor ids start at 1.");
	}
	return warning;
}

void ARVRAnchor::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_anchor_id", &ARVRAnchor::set_anchor_id);
	ClassDB::bind_method("get_anchor_id", &ARVRAnchor::get_anchor_id);
	ClassDB::bind_method("get_anchor_name", &ARVRAnchor::get_anchor_name);
	ClassDB::bind_method("get_is_active", &ARVRAnchor::get_is_active);
	ClassDB::bind_method("get_size", &ARVRAnchor::get_size);
	ClassDB::bind_method("get_plane", &ARVRAnchor::get_plane);
	ClassDB::bind_method("get_mesh", &ARVRAnchor::get_mesh);
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "anchor_id", PROPERTY_HINT_RANGE, "0,32,1"), "set_anchor_id", "get_anchor_id");
	ClassDB::add_signal(cls, MethodSignature("mesh_updated", PropertyInfo(Variant::OBJECT, "mesh", PROPERTY_HINT_RESOURCE_TYPE, "Mesh")));
}

// ---- ARVROrigin ----

void ARVROrigin::clear_tracked_camera_if(ARVRCamera *p_tracked_camera) {
	if (tracked_camera == p_tracked_camera) {
		tracked_camera = nullptr;
	}
}

// The scale belongs to the server, so all origins read and write the same value; setting it on one
// changes it for the others.
real_t ARVROrigin::get_world_scale() const {
	ARVRServer *arvr_server = ARVRServer::get_singleton();
	ERR_FAIL_NULL_V(arvr_server, 1.0f);
	return arvr_server->get_world_scale();
}

void ARVROrigin::set_world_scale(real_t p_world_scale) {
	ARVRServer *arvr_server = ARVRServer::get_singleton();
	ERR_FAIL_NULL(arvr_server);
	arvr_server->set_world_scale(p_world_scale);
}

void ARVROrigin::_notification(int p_what) {
	ARVRServer *arvr_server = ARVRServer::get_singleton();
	// Without a server this returns for every notification, entering the tree included, so
	// internal processing is not switched on either.
	ERR_FAIL_NULL(arvr_server);

	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			set_process_internal(true);
		} break;
		case NOTIFICATION_EXIT_TREE: {
			set_process_internal(false);
		} break;
		case NOTIFICATION_INTERNAL_PROCESS: {
			arvr_server->set_world_origin(get_global_transform());
			Ref<ARVRInterface> primary = arvr_server->get_primary_interface();
			if (primary.is_valid() && tracked_camera) {
				// An identity transform goes in because the result is set as the camera's local
				// transform under the origin; passing the origin's global transform would apply it
				// twice.
				tracked_camera->set_transform(primary->get_transform_for_eye(ARVRInterface::EYE_MONO, Transform()));
			}
		} break;
		default:
			break;
	}

	// Interfaces that need the scene's timing hear every notification of the origin.
	for (int i = 0; i < arvr_server->get_interface_count(); i++) {
		// Runs after the switch, so on a process step the interfaces hear of it once the world
		// origin and the camera are up to date. Initialized interfaces are told whether or not
		// they are the primary one.
		Ref<ARVRInterface> iface = arvr_server->get_interface(i);
		if (iface.is_valid() && iface->is_initialized()) {
			iface->interface_notification(p_what);
		}
	}
}

String ARVROrigin::get_configuration_warning() const {
	if (!is_visible() || !is_inside_tree()) {
		return String();
	}
	String warning = Node::get_configuration_warning();
	if (!tracked_camera) {
		append_warning(warning, "An ARVROrigin places the head only through an ARVRCamera child.");
	}
	return warning;
}

void ARVROrigin::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_world_scale", &ARVROrigin::set_world_scale);
	ClassDB::bind_method("get_world_scale", &ARVROrigin::get_world_scale);
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "world_scale"), "set_world_scale", "get_world_scale");
}

// ---- ARVRCamera projection queries ----

namespace {

// The primary interface's mono projection for a viewport of p_size, with the camera's
// near and far distances.
CameraMatrix xr_projection(ARVRInterface *p_interface, const Camera *p_camera, const Size2 &p_size) {
	// The aspect ratio is width over height, so callers must rule out a zero height first; 1280 by
	// 720 gives about 1.78.
	return p_interface->get_projection_for_eye(ARVRInterface::EYE_MONO, p_size.x / p_size.y, p_camera->get_znear(),
			p_camera->get_zfar());
}

} // namespace

Vector3 ARVRCamera::project_local_ray_normal(const Point2 &p_pos) const {
	ARVRServer *arvr_server = ARVRServer::get_singleton();
	ERR_FAIL_NULL_V(arvr_server, Vector3());
	Ref<ARVRInterface> interface = arvr_server->get_primary_interface();
	if (interface.is_null()) {
		// Without a primary interface the node acts as an ordinary camera.
		return Camera::project_local_ray_normal(p_pos);
	}
	ERR_FAIL_COND_V(!is_inside_tree(), Vector3());
	const Viewport *viewport = get_viewport();
	const Size2 viewport_size = viewport->get_size();
	// A zero size would divide into infinities.
	ERR_FAIL_COND_V(viewport_size.x == 0 || viewport_size.y == 0, Vector3());
	// The global canvas transform applies first and the stretch second, which turns p_pos into the
	// pixels that get_size counts.
	const Vector2 cpos =
			(viewport->get_stretch_transform() * viewport->get_global_canvas_transform()).xform(p_pos);
	const Vector2 he = xr_projection(interface.ptr(), this, viewport_size).get_near_half_extents();
	// Maps pixels to -1..1, then to the near plane. Y is flipped because it grows downward on the
	// screen and upward in camera space, and Z is negative because the camera looks along -Z. In
	// an 800 by 600 viewport with half extents (0.4, 0.3) and a near distance of 0.1, pixel (600,
	// 150) gives (0.2, 0.15, -0.1) before normalizing.
	const Vector3 ray(real_t(((cpos.x / viewport_size.x) * 2.0 - 1.0) * he.x),
			real_t(((1.0 - cpos.y / viewport_size.y) * 2.0 - 1.0) * he.y), -get_znear());
	return ray.length() == 0 ? Vector3() : ray.normalized();
}

Point2 ARVRCamera::unproject_position(const Vector3 &p_pos) const {
	ARVRServer *arvr_server = ARVRServer::get_singleton();
	ERR_FAIL_NULL_V(arvr_server, Vector2());
	Ref<ARVRInterface> interface = arvr_server->get_primary_interface();
	if (interface.is_null()) {
		return Camera::unproject_position(p_pos);
	}
	ERR_FAIL_COND_V(!is_inside_tree(), Vector2());
	const Size2 viewport_size = get_viewport()->get_visible_rect().size;
	ERR_FAIL_COND_V(viewport_size.x == 0 || viewport_size.y == 0, Vector2());
	const CameraMatrix cm = xr_projection(interface.ptr(), this, viewport_size);
	const Transform tr = get_camera_transform();
	// Plane serves as a four-component vector here: the point in camera space goes in with w = 1,
	// and p.d comes out as the w to divide by.
	const Plane p = cm.xform4(Plane(tr.basis.xform_inv(p_pos - tr.origin), 1));
	// A point in the camera's own plane has no position on the screen.
	ERR_FAIL_COND_V(p.d == 0, Vector2());
	// After the division the view spans -1..1, which is moved to 0..1 and scaled to the viewport,
	// with Y flipped. At 800 by 600, quotients of 0.5 and 0.5 land on (600, 150). Only a w of 0 is
	// refused above, so callers must find out themselves whether a point lies behind the camera.
	return Vector2(real_t(((p.normal.x / p.d) * 0.5 + 0.5) * viewport_size.x),
			real_t(((-p.normal.y / p.d) * 0.5 + 0.5) * viewport_size.y));
}

Vector3 ARVRCamera::project_position(const Point2 &p_point, float p_z_depth) const {
	ARVRServer *arvr_server = ARVRServer::get_singleton();
	ERR_FAIL_NULL_V(arvr_server, Vector3());
	Ref<ARVRInterface> interface = arvr_server->get_primary_interface();
	if (interface.is_null()) {
		return Camera::project_position(p_point, p_z_depth);
	}
	ERR_FAIL_COND_V(!is_inside_tree(), Vector3());
	const Size2 viewport_size = get_viewport()->get_visible_rect().size;
	ERR_FAIL_COND_V(viewport_size.x == 0 || viewport_size.y == 0, Vector3());
	const Vector2 he = xr_projection(interface.ptr(), this, viewport_size).get_near_half_extents();
	const Vector3 local(real_t(((p_point.x / viewport_size.x) * 2.0 - 1.0) * he.x),
			real_t(((1.0 - p_point.y / viewport_size.y) * 2.0 - 1.0) * he.y), -p_z_depth);
	return get_camera_transform().xform(local);
}

Vector<Plane> ARVRCamera::get_frustum() const {
	ARVRServer *arvr_server = ARVRServer::get_singleton();
	ERR_FAIL_NULL_V(arvr_server, Vector<Plane>());
	Ref<ARVRInterface> interface = arvr_server->get_primary_interface();
	if (interface.is_null()) {
		return Camera::get_frustum();
	}
	// Failures from here on return an empty vector, so callers must check its size before indexing
	// planes.
	ERR_FAIL_COND_V(!is_inside_world(), Vector<Plane>());
	const Size2 viewport_size = get_viewport()->get_visible_rect().size;
	ERR_FAIL_COND_V(viewport_size.x == 0 || viewport_size.y == 0, Vector<Plane>());
	// The camera transform is passed along so that the planes come out in world space instead of
	// camera space.
	return xr_projection(interface.ptr(), this, viewport_size).get_frustum_planes(get_camera_transform());
}
