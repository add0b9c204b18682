/*
 * Keeps a camera on the visual server in step with a node's projection, mask, environment and
 * transform, and settles which camera a viewport shows. The projection setters share near and far
 * and send whole sets of values; setters of a single value store it and go through
 * _reapply_projection. Entering a world registers the camera with its viewport and world, and
 * leaving undoes both through the remembered registered_viewport and registered_world.
 * ClippedCamera adds a shape cast from its parent's depth to its own place and keeps the result in
 * clip_offset, which its get_camera_transform applies as a forward shift.
 */
#include "scene/3d/camera.h"

#include "core/class_db.h"
#include "core/error_macros.h"
#include "scene/3d/collision_object.h"
#include "scene/main/viewport.h"
#include "scene/resources/environment.h"
#include "scene/resources/world.h"
#include "servers/physics_server.h"
#include "servers/visual_server.h"

// ---- Projection ----

void Camera::set_perspective(float p_fovy_degrees, float p_z_near, float p_z_far) {
	// A call that repeats the current mode and values sends nothing unless force_reapply is set.
	// The mode is compared too, so the same numbers still reach the server after another
	// projection was in use.
	if (!force_reapply && fov == p_fovy_degrees && near == p_z_near && far == p_z_far &&
			projection == PROJECTION_PERSPECTIVE) {
		return;
	}
	fov = p_fovy_degrees;
	near = p_z_near;
	far = p_z_far;
	projection = PROJECTION_PERSPECTIVE;
	if (VisualServer *vs = VisualServer::get_singleton()) {
		vs->camera_set_perspective(server_camera, fov, near, far);
	}
	// The force lasts for one call; later calls compare the values again.
	force_reapply = false;
}

void Camera::set_orthogonal(float p_size, float p_z_near, float p_z_far) {
	if (!force_reapply && size == p_size && near == p_z_near && far == p_z_far &&
			projection == PROJECTION_ORTHOGONAL) {
		return;
	}
	// Orthogonal and frustum modes share this field: after a size of 5 is set here, switching to
	// frustum through set_projection sends 5 as the frustum's size.
	size = p_size;
	near = p_z_near;
	far = p_z_far;
	projection = PROJECTION_ORTHOGONAL;
	if (VisualServer *vs = VisualServer::get_singleton()) {
		vs->camera_set_orthogonal(server_camera, size, near, far);
	}
	force_reapply = false;
}

void Camera::set_frustum(float p_size, const Vector2 &p_offset, float p_z_near, float p_z_far) {
	if (!force_reapply && size == p_size && frustum_offset == p_offset && near == p_z_near && far == p_z_far &&
			projection == PROJECTION_FRUSTUM) {
		return;
	}
	size = p_size;
	frustum_offset = p_offset;
	near = p_z_near;
	far = p_z_far;
	projection = PROJECTION_FRUSTUM;
	if (VisualServer *vs = VisualServer::get_singleton()) {
		vs->camera_set_frustum(server_camera, size, frustum_offset, near, far);
	}
	force_reapply = false;
}

// Setters such as set_fov write the field before coming here, so the early return in the
// projection setters would see nothing new. Raising force_reapply first gets the values through.
// Just the current mode's values are sent: a fov stored in orthogonal mode waits until perspective
// is chosen.
void Camera::_reapply_projection() {
	force_reapply = true;
	switch (projection) {
		case PROJECTION_PERSPECTIVE:
			set_perspective(fov, near, far);
			break;
		case PROJECTION_ORTHOGONAL:
			set_orthogonal(size, near, far);
			break;
		case PROJECTION_FRUSTUM:
			set_frustum(size, frustum_offset, near, far);
			break;
	}
}

// Does nothing outside the tree; NOTIFICATION_ENTER_WORLD ends with this call and so sends
// whatever was set before. The world is told only when this camera is the one its viewport shows.
void Camera::_sync_camera_transform() {
	if (!is_inside_tree()) {
		return;
	}
	if (VisualServer *vs = VisualServer::get_singleton()) {
		vs->camera_set_transform(server_camera, get_camera_transform());
	}
	if (is_current()) {
		Ref<World> world = get_world();
		if (world.is_valid()) {
			world->_update_camera(this);
		}
	}
}

void Camera::_request_transform_update() {
	_sync_camera_transform();
}

void Camera::set_fov(float p_fov) {
	// Both ends are allowed: 1 and 179 pass, while 0.5 is reported and leaves the old angle in
	// place.
	ERR_FAIL_COND(p_fov < 1 || p_fov > 179);
	fov = p_fov;
	_reapply_projection();
}

void Camera::set_size(float p_size) {
	// The comparison runs in double, and 0.1 stored as a float is slightly larger than the double
	// 0.1, so the lower end itself passes.
	ERR_FAIL_COND(p_size < 0.1 || p_size > 16384);
	size = p_size;
	_reapply_projection();
}

void Camera::set_znear(float p_near) {
	near = p_near;
	_reapply_projection();
}

void Camera::set_zfar(float p_far) {
	far = p_far;
	_reapply_projection();
}

void Camera::set_frustum_offset(const Vector2 &p_offset) {
	frustum_offset = p_offset;
	_reapply_projection();
}

void Camera::set_projection(int p_mode) {
	// A value outside the enum is ignored without a report. A valid one is applied with the fields
	// as they stand, so no size or angle has to be given again.
	if (p_mode < PROJECTION_PERSPECTIVE || p_mode > PROJECTION_FRUSTUM) {
		return;
	}
	projection = Projection(p_mode);
	_reapply_projection();
}

void Camera::set_keep_aspect_mode(int p_mode) {
	keep_aspect = KeepAspect(p_mode);
	if (VisualServer *vs = VisualServer::get_singleton()) {
		// The server takes a yes or no here: KEEP_WIDTH sends true, other values send false.
		vs->camera_set_use_vertical_aspect(server_camera, p_mode == KEEP_WIDTH);
	}
	_reapply_projection();
}

void Camera::set_h_offset(float p_offset) {
	h_offset = p_offset;
	_sync_camera_transform();
}

void Camera::set_v_offset(float p_offset) {
	v_offset = p_offset;
	_sync_camera_transform();
}

void Camera::set_cull_mask(uint32_t p_mask) {
	cull_mask = p_mask;
	if (VisualServer *vs = VisualServer::get_singleton()) {
		vs->camera_set_cull_mask(server_camera, cull_mask);
	}
	_reapply_projection();
}

// Layers outside 0 to 31 are reported and change nothing, since shifting a 32-bit value that far
// is undefined. From the starting mask 0xFFFFF, turning layer 3 off gives 0xFFFF7.
void Camera::set_cull_mask_bit(int p_layer, bool p_enable) {
	ERR_FAIL_INDEX(p_layer, 32);
	if (p_enable) {
		set_cull_mask(cull_mask | (1u << p_layer));
	} else {
		set_cull_mask(cull_mask & ~(1u << p_layer));
	}
}

bool Camera::get_cull_mask_bit(int p_layer) const {
	ERR_FAIL_INDEX_V(p_layer, 32, false);
	return (cull_mask & (1u << p_layer)) != 0;
}

void Camera::set_environment(const Ref<Environment> &p_environment) {
	environment = p_environment;
	if (VisualServer *vs = VisualServer::get_singleton()) {
		// A null environment is sent as an empty RID rather than skipped, so the server hears of
		// the removal.
		vs->camera_set_environment(server_camera, environment.is_valid() ? environment->get_rid() : RID());
	}
	_reapply_projection();
}

Ref<Environment> Camera::get_environment() const {
	return environment;
}

// Hides from the editor what the current projection does not send: fov goes with perspective,
// frustum_offset with frustum, and size with both orthogonal and frustum. The base class runs
// first, so the usage chosen here has the last word.
void Camera::validate_property(PropertyInfo &p_property) const {
	Spatial::validate_property(p_property);
	if (p_property.name == "fov") {
		if (projection != PROJECTION_PERSPECTIVE) {
			p_property.usage = PROPERTY_USAGE_NOEDITOR;
		}
	} else if (p_property.name == "size") {
		if (projection != PROJECTION_ORTHOGONAL && projection != PROJECTION_FRUSTUM) {
			p_property.usage = PROPERTY_USAGE_NOEDITOR;
		}
	} else if (p_property.name == "frustum_offset") {
		if (projection != PROJECTION_FRUSTUM) {
			p_property.usage = PROPERTY_USAGE_NOEDITOR;
		}
	}
}

// ---- Current camera ----

void Camera::make_current() {
	// Outside the tree the flag is all that changes; NOTIFICATION_ENTER_WORLD reads it and claims
	// the viewport then.
	current = true;
	if (!is_inside_tree()) {
		return;
	}
	get_viewport()->set_current_camera(this);
}

// Gives up the viewport and, with p_enable_next, passes it to another registered camera inside the
// tree. A camera the viewport is not showing just drops its flag and leaves the shown one alone.
void Camera::clear_current(bool p_enable_next) {
	current = false;
	if (!is_inside_tree()) {
		return;
	}
	Viewport *viewport = get_viewport();
	if (viewport->get_camera() != this) {
		return;
	}
	// The viewport is emptied before the search, because the loop below stops as soon as it finds
	// a camera set.
	viewport->set_current_camera(nullptr);
	if (!p_enable_next) {
		return;
	}
	const Set<Camera *> &cameras = viewport->get_registered_cameras();
	for (const Set<Camera *>::Element *E = cameras.front(); E; E = E->next()) {
		Camera *other = E->get();
		if (other == this || !other->is_inside_tree()) {
			continue;
		}
		// Asked again for each candidate: with A and B waiting, A takes the viewport and the pass
		// for B returns here.
		if (viewport->get_camera()) {
			return;
		}
		other->make_current();
	}
}

void Camera::set_current(bool p_current) {
	if (p_current) {
		make_current();
	} else {
		clear_current();
	}
}

// Inside the tree the viewport decides, and the flag may be out of date: when A and then B call
// make_current on one viewport, A's flag stays true but is_current gives false for A. Outside the
// tree the flag tells whether the camera will claim a viewport on entering.
bool Camera::is_current() const {
	if (is_inside_tree()) {
		return get_viewport() && get_viewport()->get_camera() == this;
	}
	return current;
}

// Goes by the viewport remembered on entry, so the result is empty once NOTIFICATION_EXIT_WORLD
// has cleared it.
Ref<World> Camera::_current_world() const {
	return registered_viewport ? registered_viewport->find_world() : Ref<World>();
}

// ---- Doppler ----

void Camera::set_doppler_tracking(DopplerTracking p_tracking) {
	if (doppler_tracking == p_tracking) {
		return;
	}
	doppler_tracking = p_tracking;
	if (p_tracking != DOPPLER_TRACKING_DISABLED) {
		velocity_tracker->set_track_physics_step(p_tracking == DOPPLER_TRACKING_PHYSICS_STEP);
		if (is_inside_tree()) {
			// With tracking off, NOTIFICATION_TRANSFORM_CHANGED feeds the tracker no positions, so
			// it may still hold an old place. Starting again from the present one keeps that gap
			// from counting as movement.
			velocity_tracker->reset(get_global_transform().origin);
		}
	}
	_reapply_projection();
}

Vector3 Camera::get_doppler_tracked_velocity() const {
	// With tracking off the answer is zero, not the last velocity measured.
	if (doppler_tracking == DOPPLER_TRACKING_DISABLED) {
		return Vector3();
	}
	return velocity_tracker->get_tracked_linear_velocity();
}

void Camera::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_WORLD: {
			Viewport *viewport = get_viewport();
			// Stored before set_current_camera is called, because the handlers for becoming and
			// losing current find their world through registered_viewport.
			registered_viewport = viewport;
			ERR_FAIL_COND(!viewport);
			// The world is kept so that leaving takes the camera out of the same world it was
			// registered in.
			registered_world = get_world();
			if (registered_world.is_valid()) {
				registered_world->_register_camera(this);
			}
			// The camera is added before the count is read, so a size of 1 means it is the only
			// one, and it becomes current without being asked.
			viewport->_camera_add(this);
			if (viewport->get_registered_cameras().size() == 1 || current) {
				viewport->set_current_camera(this);
			}
			if (doppler_tracking != DOPPLER_TRACKING_DISABLED) {
				// Measuring starts at the place of entry, so the way from an earlier position is
				// not taken for speed.
				velocity_tracker->reset(get_global_transform().origin);
			}
			_sync_camera_transform();
		} break;
		case NOTIFICATION_BECAME_CURRENT: {
			Ref<World> world = _current_world();
			if (world.is_valid()) {
				world->_add_camera(this);
			}
		} break;
		case NOTIFICATION_TRANSFORM_CHANGED: {
			_request_transform_update();
			if (doppler_tracking != DOPPLER_TRACKING_DISABLED) {
				velocity_tracker->update_position(get_global_transform().origin);
			}
		} break;
		case NOTIFICATION_LOST_CURRENT: {
			Ref<World> world = _current_world();
			if (world.is_valid()) {
				// Leaving the notifier index also drops the world's camera list entry,
				// which the 3D audio players read while the camera stays in the tree.
				const bool listed = world->get_cameras().has(this);
				world->_remove_camera(this);
				if (listed) {
					world->_register_camera(this);
				}
			}
		} break;
		case NOTIFICATION_EXIT_WORLD: {
			// This has to come while registered_viewport is still set: a loss of current signalled
			// during clear_current needs it to reach the world.
			if (is_current()) {
				clear_current(true);
				// Take the viewport back on re-entering.
				current = true;
			} else {
				// Drops a flag left from an earlier make_current after another camera took over,
				// so that re-entering does not take the viewport back.
				current = false;
			}
			if (registered_viewport) {
				registered_viewport->_camera_remove(this);
				registered_viewport = nullptr;
			}
			if (registered_world.is_valid()) {
				// The camera may already be off the world's list, so the list is asked before
				// removing.
				if (registered_world->get_cameras().has(this)) {
					registered_world->_remove_camera(this);
				}
				registered_world.unref();
			}
		} break;
		default:
			break;
	}
}

void Camera::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("project_ray_normal", &Camera::project_ray_normal);
	ClassDB::bind_method("project_local_ray_normal", &Camera::project_local_ray_normal);
	ClassDB::bind_method("project_ray_origin", &Camera::project_ray_origin);
	ClassDB::bind_method("unproject_position", &Camera::unproject_position);
	ClassDB::bind_method("is_position_behind", &Camera::is_position_behind);
	ClassDB::bind_method("project_position", &Camera::project_position);
	ClassDB::bind_method("set_perspective", &Camera::set_perspective);
	ClassDB::bind_method("set_orthogonal", &Camera::set_orthogonal);
	ClassDB::bind_method("set_frustum", &Camera::set_frustum);
	ClassDB::bind_method("make_current", &Camera::make_current);
	// A script that leaves out the argument passes the viewport on to the next camera.
	ClassDB::bind_method("clear_current", &Camera::clear_current, true);
	ClassDB::bind_method("set_current", &Camera::set_current);
	ClassDB::bind_method("is_current", &Camera::is_current);
	ClassDB::bind_method("get_camera_transform", &Camera::get_camera_transform);
	ClassDB::bind_method("get_fov", &Camera::get_fov);
	ClassDB::bind_method("get_frustum_offset", &Camera::get_frustum_offset);
	ClassDB::bind_method("get_size", &Camera::get_size);
	ClassDB::bind_method("get_zfar", &Camera::get_zfar);
	ClassDB::bind_method("get_znear", &Camera::get_znear);
	ClassDB::bind_method("set_fov", &Camera::set_fov);
	ClassDB::bind_method("set_frustum_offset", &Camera::set_frustum_offset);
	ClassDB::bind_method("set_size", &Camera::set_size);
	ClassDB::bind_method("set_zfar", &Camera::set_zfar);
	ClassDB::bind_method("set_znear", &Camera::set_znear);
	ClassDB::bind_method("get_projection", &Camera::get_projection);
	ClassDB::bind_method("set_projection", &Camera::set_projection);
	ClassDB::bind_method("set_h_offset", &Camera::set_h_offset);
	ClassDB::bind_method("get_h_offset", &Camera::get_h_offset);
	ClassDB::bind_method("set_v_offset", &Camera::set_v_offset);
	ClassDB::bind_method("get_v_offset", &Camera::get_v_offset);
	ClassDB::bind_method("set_cull_mask", &Camera::set_cull_mask);
	ClassDB::bind_method("get_cull_mask", &Camera::get_cull_mask);
	ClassDB::bind_method("set_environment", &Camera::set_environment);
	ClassDB::bind_method("get_environment", &Camera::get_environment);
	ClassDB::bind_method("set_keep_aspect_mode", &Camera::set_keep_aspect_mode);
	ClassDB::bind_method("get_keep_aspect_mode", &Camera::get_keep_aspect_mode);
	ClassDB::bind_method("set_doppler_tracking", &Camera::set_doppler_tracking);
	ClassDB::bind_method("get_doppler_tracking", &Camera::get_doppler_tracking);
	ClassDB::bind_method("get_frustum", &Camera::get_frustum);
	ClassDB::bind_method("get_camera_rid", &Camera::get_camera_rid);
	ClassDB::bind_method("set_cull_mask_bit", &Camera::set_cull_mask_bit);
	ClassDB::bind_method("get_cull_mask_bit", &Camera::get_cull_mask_bit);

	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "keep_aspect", PROPERTY_HINT_ENUM, "Keep Width,Keep Height"),
			"set_keep_aspect_mode", "get_keep_aspect_mode");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "cull_mask", PROPERTY_HINT_LAYERS_3D_RENDER),
			"set_cull_mask", "get_cull_mask");
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "environment", PROPERTY_HINT_RESOURCE_TYPE, "Environment"),
			"set_environment", "get_environment");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "h_offset"), "set_h_offset", "get_h_offset");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "v_offset"), "set_v_offset", "get_v_offset");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "doppler_tracking", PROPERTY_HINT_ENUM, "Disabled,Idle,Physics"),
			"set_doppler_tracking", "get_doppler_tracking");
	// The names in the hint stand for values by position, so their order has to follow the
	// Projection enum.
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "projection", PROPERTY_HINT_ENUM, "Perspective,Orthogonal,Frustum"),
			"set_projection", "get_projection");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "current"), "set_current", "is_current");
	// The editor's range is the one set_fov accepts, so a value picked there is not refused; the
	// size property below matches set_size in the same way.
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "fov", PROPERTY_HINT_RANGE, "1,179,0.1"), "set_fov", "get_fov");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "size", PROPERTY_HINT_RANGE, "0.1,16384,0.01"), "set_size",
			"get_size");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "frustum_offset"), "set_frustum_offset",
			"get_frustum_offset");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "near", PROPERTY_HINT_EXP_RANGE, "0.01,8192,0.01,or_greater"),
			"set_znear", "get_znear");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "far", PROPERTY_HINT_EXP_RANGE, "0.1,8192,0.1,or_greater"),
			"set_zfar", "get_zfar");

	ClassDB::bind_integer_constant(cls, StringName(), "PROJECTION_PERSPECTIVE", PROJECTION_PERSPECTIVE);
	ClassDB::bind_integer_constant(cls, StringName(), "PROJECTION_ORTHOGONAL", PROJECTION_ORTHOGONAL);
	ClassDB::bind_integer_constant(cls, StringName(), "PROJECTION_FRUSTUM", PROJECTION_FRUSTUM);
	ClassDB::bind_integer_constant(cls, StringName(), "KEEP_WIDTH", KEEP_WIDTH);
	ClassDB::bind_integer_constant(cls, StringName(), "KEEP_HEIGHT", KEEP_HEIGHT);
	ClassDB::bind_integer_constant(cls, StringName(), "DOPPLER_TRACKING_DISABLED", DOPPLER_TRACKING_DISABLED);
	ClassDB::bind_integer_constant(cls, StringName(), "DOPPLER_TRACKING_IDLE_STEP", DOPPLER_TRACKING_IDLE_STEP);
	ClassDB::bind_integer_constant(cls, StringName(), "DOPPLER_TRACKING_PHYSICS_STEP", DOPPLER_TRACKING_PHYSICS_STEP);
}

Camera::Camera() {
	VisualServer *vs = VisualServer::get_singleton();
	if (vs) {
		// Comes before the calls below, which send to this RID. Without a visual server it stays
		// empty and the setters only store their values.
		server_camera = vs->camera_create();
	}
	set_perspective(70, 0.05f, 100);
	// The low 20 bits are set, so get_cull_mask_bit gives true for layers 0 to 19 and false for 20
	// to 31.
	cull_mask = 0xFFFFF;
	if (vs) {
		vs->camera_set_cull_mask(server_camera, cull_mask);
	}
	// The doppler methods use the tracker without a null check, so it has to exist from the start.
	velocity_tracker.create_new();
	// NOTIFICATION_TRANSFORM_CHANGED is what carries later moves to the server and the velocity
	// tracker, so the node has to ask for it.
	set_notify_transform(true);
	set_disable_scale(true);
}

Camera::~Camera() {
	if (VisualServer *vs = VisualServer::get_singleton()) {
		if (server_camera.is_valid()) {
			vs->free(server_camera);
		}
	}
}

// ---- ClippedCamera ----

void ClippedCamera::set_process_mode(int p_mode) {
	if (process_mode == p_mode) {
		return;
	}
	process_mode = ProcessMode(p_mode);
	// Each mode turns its own internal notification on and the other off; with both on, _clip_step
	// would run from idle and physics steps alike.
	set_process_internal(process_mode == CLIP_PROCESS_IDLE);
	set_physics_process_internal(process_mode == CLIP_PROCESS_PHYSICS);
}

void ClippedCamera::set_collision_mask_bit(int p_bit, bool p_value) {
	// The bit number wraps at 32 instead of being refused as in set_cull_mask_bit: 33 means bit 1,
	// and -1 means bit 31.
	const uint32_t bit = 1u << (uint32_t(p_bit) & 31);
	collision_mask = p_value ? (collision_mask | bit) : (collision_mask & ~bit);
}

bool ClippedCamera::get_collision_mask_bit(int p_bit) const {
	return (collision_mask & (1u << (uint32_t(p_bit) & 31))) != 0;
}

void ClippedCamera::add_exception(const Object *p_object) {
	ERR_FAIL_NULL(p_object);
	// The physics RID is stored, not the object, because that is what cast_motion is given. An
	// object of another class is passed over without a report.
	if (const CollisionObject *co = Object::cast_to<CollisionObject>(p_object)) {
		exceptions.insert(co->get_rid());
	}
}

void ClippedCamera::remove_exception(const Object *p_object) {
	ERR_FAIL_NULL(p_object);
	if (const CollisionObject *co = Object::cast_to<CollisionObject>(p_object)) {
		exceptions.erase(co->get_rid());
	}
}

Transform ClippedCamera::get_camera_transform() const {
	Transform t = Camera::get_camera_transform();
	// The camera looks along its negative z axis, so this moves it forward. The axis is normalized
	// to make clip_offset a plain distance, whatever the length of the basis vector.
	t.origin += -t.basis.get_axis(2).normalized() * clip_offset;
	return t;
}

// One clipping step: slides the near plane shape from the parent's depth back to the camera's own
// place and stores how far short of it the shape had to stop. Without a Spatial parent nothing
// happens; a missing physics space is reported.
void ClippedCamera::_clip_step() {
	const Spatial *parent = Object::cast_to<Spatial>(get_parent());
	if (!parent) {
		return;
	}
	const Ref<World> world = get_world();
	PhysicsServer *physics = PhysicsServer::get_singleton();
	// The world's query object is the physics server's for its space.
	PhysicsDirectSpaceState *dspace = world.is_valid() && physics ? world->get_direct_space_state() : nullptr;
	ERR_FAIL_COND(!dspace);

	const Transform gt = get_global_transform();
	const Vector3 axis = -gt.basis.get_axis(2);
	const real_t axis_length = axis.length();
	// A zero axis gives a zero forward instead of a division by zero; start then equals eye and
	// the cast has no length.
	const Vector3 forward = axis_length == 0 ? Vector3() : axis / axis_length;
	const Vector3 eye = gt.origin;
	const Vector3 pivot = parent->get_global_transform().origin;
	// The dot products are depths along the view direction. Looking down -z from z = 5 with the
	// parent at z = 0 gives -5 and 0, so the parent lies ahead and the step goes on.
	if (forward.dot(eye) > forward.dot(pivot)) {
		// In front of the parent nothing can come between: a pull-in kept from an earlier
		// step would leave the camera short of where it is.
		if (clip_offset != 0) {
			clip_offset = 0;
			_sync_camera_transform();
		}
		return;
	}
	// Cleared before the cast, so a step that meets no obstacle puts the camera back at its full
	// distance.
	clip_offset = 0;
	// Moves the eye along the view direction to the parent's depth, not to the parent itself, so
	// sideways and height offsets are kept. With eye (1, 2, 5), pivot (0, 0, 0) and forward (0, 0,
	// -1) the depth difference is -5 and start is (1, 2, 0).
	const Vector3 start = eye - forward * (forward.dot(eye) - forward.dot(pivot));

	const Vector<Vector3> points = get_near_plane_points();
	// The polygon is sent again only when its points differ from the last ones sent, which spares
	// the physics server a rebuild at each step.
	bool changed = points.size() != near_points.size();
	for (int i = 0; !changed && i < points.size(); i++) {
		changed = points[i] != near_points[i];
	}
	if (changed) {
		PoolVector<Vector3> data;
		for (int i = 0; i < points.size(); i++) {
			data.push_back(points[i]);
		}
		physics->shape_set_data(clip_shape, data);
		near_points = points;
	}

	Transform xf = gt;
	xf.origin = start;
	// The cast gets rotation and position without scale; orthonormalizing changes the basis and
	// leaves the start point alone.
	xf = xf.orthonormalized();
	real_t safe = 1.0f;
	real_t unsafe = 1.0f;
	if (dspace->cast_motion(clip_shape, xf, eye - start, margin, safe, unsafe, exceptions, collision_mask,
				clip_to_bodies, clip_to_areas, nullptr)) {
		// safe is the free fraction of the way from start to eye, and the rest of the way is the
		// pull-in. On a path of 4 units with safe at 0.75 the shape stops 3 units along, so
		// clip_offset becomes 1.
		clip_offset = eye.distance_to(start + (eye - start) * safe);
	}
	// Runs without a hit as well, so a pull-in that was just cleared also reaches the server.
	_sync_camera_transform();
}

void ClippedCamera::_notification(int p_what) {
	// Both notifications lead to the same step; set_process_mode picks which of them arrives.
	if (p_what == NOTIFICATION_INTERNAL_PROCESS || p_what == NOTIFICATION_INTERNAL_PHYSICS_PROCESS) {
		_clip_step();
	}
}

void ClippedCamera::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_margin", &ClippedCamera::set_margin);
	ClassDB::bind_method("get_margin", &ClippedCamera::get_margin);
	ClassDB::bind_method("set_process_mode", &ClippedCamera::set_process_mode);
	ClassDB::bind_method("get_process_mode", &ClippedCamera::get_process_mode);
	ClassDB::bind_method("set_collision_mask", &ClippedCamera::set_collision_mask);
	ClassDB::bind_method("get_collision_mask", &ClippedCamera::get_collision_mask);
	ClassDB::bind_method("set_collision_mask_bit", &ClippedCamera::set_collision_mask_bit);
	ClassDB::bind_method("get_collision_mask_bit", &ClippedCamera::get_collision_mask_bit);
	ClassDB::bind_method("add_exception_rid", &ClippedCamera::add_exception_rid);
	ClassDB::bind_method("add_exception", &ClippedCamera::add_exception);
	ClassDB::bind_method("remove_exception_rid", &ClippedCamera::remove_exception_rid);
	ClassDB::bind_method("remove_exception", &ClippedCamera::remove_exception);
	ClassDB::bind_method("set_clip_to_areas", &ClippedCamera::set_clip_to_areas);
	ClassDB::bind_method("is_clip_to_areas_enabled", &ClippedCamera::is_clip_to_areas_enabled);
	ClassDB::bind_method("get_clip_offset", &ClippedCamera::get_clip_offset);
	ClassDB::bind_method("set_clip_to_bodies", &ClippedCamera::set_clip_to_bodies);
	ClassDB::bind_method("is_clip_to_bodies_enabled", &ClippedCamera::is_clip_to_bodies_enabled);
	ClassDB::bind_method("clear_exceptions", &ClippedCamera::clear_exceptions);
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "margin", PROPERTY_HINT_RANGE, "0,32,0.01"), "set_margin",
			"get_margin");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "process_mode", PROPERTY_HINT_ENUM, "Physics,Idle"),
			"set_process_mode", "get_process_mode");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "collision_mask", PROPERTY_HINT_LAYERS_3D_PHYSICS),
			"set_collision_mask", "get_collision_mask");
	ClassDB::add_property_group(cls, "Clip To", "clip_to");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "clip_to_areas"), "set_clip_to_areas",
			"is_clip_to_areas_enabled");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "clip_to_bodies"), "set_clip_to_bodies",
			"is_clip_to_bodies_enabled");
	ClassDB::bind_integer_constant(cls, StringName(), "CLIP_PROCESS_PHYSICS", CLIP_PROCESS_PHYSICS);
	ClassDB::bind_integer_constant(cls, StringName(), "CLIP_PROCESS_IDLE", CLIP_PROCESS_IDLE);
}

ClippedCamera::ClippedCamera() {
	// set_process_mode returns early for an unchanged mode, so the first processing is turned on
	// here directly.
	set_physics_process_internal(true);
	set_notify_local_transform(false);
	// These zeros stand for points not yet sent: _clip_step fills the shape as soon as the real
	// points differ from them.
	for (int i = 0; i < 5; i++) {
		near_points.push_back(Vector3());
	}
	if (PhysicsServer *physics = PhysicsServer::get_singleton()) {
		clip_shape = physics->shape_create(PhysicsServer::SHAPE_CONVEX_POLYGON);
	}
}

ClippedCamera::~ClippedCamera() {
	if (PhysicsServer *physics = PhysicsServer::get_singleton()) {
		// The RID is empty if there was no physics server when the camera was made.
		if (clip_shape.is_valid()) {
			physics->free_rid(clip_shape);
		}
	}
}
