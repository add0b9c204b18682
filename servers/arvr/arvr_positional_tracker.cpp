/*
 * Keeps what is known of one tracked device: its type, id and hand, its pose, a mesh and a rumble
 * strength. The position is stored unscaled and multiplied by the XR server's world scale when
 * read, so a change of scale applies without a new update from the device. The mutex covers
 * orientation, position and mesh, while type, hand and rumble are set without it. Ids come from
 * the server, and both the type and the hand can change them.
 */
#include "servers/arvr/arvr_positional_tracker.h"

#include "core/class_db.h"
#include "servers/arvr_server.h"

// Setting the current type again keeps the hand and the id. A real change resets the hand, since
// only controllers may have one, and then asks for an id under the new type.
void ARVRPositionalTracker::set_type(int p_type) {
	if (type == p_type) {
		return;
	}
	type = p_type;
	hand = TRACKER_HAND_UNKNOWN;
	ARVRServer *arvr_server = ARVRServer::get_singleton();
	ERR_FAIL_NULL(arvr_server);
	// The type has changed already, so a listed tracker counts as holding its old id under
	// the new type and never gets it back.
	tracker_id = arvr_server->find_free_tracker_id(ARVRServer::TrackerType(type));
}

Basis ARVRPositionalTracker::get_orientation() const {
	MutexLock lock(mutex);
	return orientation;
}

// Also records that the device reports orientation, which is how a reader tells a real value from
// the initial one.
void ARVRPositionalTracker::set_orientation(const Basis &p_orientation) {
	MutexLock lock(mutex);
	tracks_orientation = true;
	orientation = p_orientation;
}

Vector3 ARVRPositionalTracker::get_position() const {
	MutexLock lock(mutex);
	ARVRServer *arvr_server = ARVRServer::get_singleton();
	// With no server there is no scale to apply, so the stored position is returned as it is.
	ERR_FAIL_NULL_V(arvr_server, rw_position);
	return rw_position * arvr_server->get_world_scale();
}

// Takes a position in world units and divides the scale out. At a world scale of 2, (4, 0, 0) is
// stored as (2, 0, 0) and reads back as (4, 0, 0); if the scale then becomes 3, get_position()
// gives (6, 0, 0).
void ARVRPositionalTracker::set_position(const Vector3 &p_position) {
	MutexLock lock(mutex);
	ARVRServer *arvr_server = ARVRServer::get_singleton();
	ERR_FAIL_NULL(arvr_server);
	const real_t world_scale = arvr_server->get_world_scale();
	// Checked before anything is written, so a refused call leaves both the position and its
	// tracking flag unchanged.
	ERR_FAIL_COND(world_scale == 0);
	tracks_position = true;
	rw_position = p_position / world_scale;
}

Vector3 ARVRPositionalTracker::get_rw_position() const {
	MutexLock lock(mutex);
	return rw_position;
}

// Stores the value without scaling and needs no server, unlike set_position().
void ARVRPositionalTracker::set_rw_position(const Vector3 &p_rw_position) {
	MutexLock lock(mutex);
	tracks_position = true;
	rw_position = p_rw_position;
}

void ARVRPositionalTracker::set_hand(TrackerHand p_hand) {
	ARVRServer *arvr_server = ARVRServer::get_singleton();
	ERR_FAIL_NULL(arvr_server);
	if (hand == p_hand) {
		return;
	}
	// Any type may be set to the unknown hand, but only a controller to the left or right one.
	ERR_FAIL_COND((type != ARVRServer::TRACKER_CONTROLLER) && (p_hand != ARVRPositionalTracker::TRACKER_HAND_UNKNOWN));
	hand = p_hand;
	// Ids 1 and 2 belong to the left and the right hand, when no other controller has it.
	if (hand == TRACKER_LEFT_HAND && !arvr_server->is_tracker_id_in_use(ARVRServer::TRACKER_CONTROLLER, 1)) {
		// If another controller holds id 1, the hand is still set and the tracker keeps its
		// present id. Going back to the unknown hand does not change the id either.
		tracker_id = 1;
	} else if (hand == TRACKER_RIGHT_HAND && !arvr_server->is_tracker_id_in_use(ARVRServer::TRACKER_CONTROLLER, 2)) {
		tracker_id = 2;
	}
}

// The origin comes from get_position(), so it is already in world scale.
Transform ARVRPositionalTracker::get_transform(bool p_adjust_by_reference_frame) const {
	Transform new_transform;
	new_transform.basis = get_orientation();
	new_transform.origin = get_position();
	if (!p_adjust_by_reference_frame) {
		return new_transform;
	}
	ARVRServer *arvr_server = ARVRServer::get_singleton();
	ERR_FAIL_NULL_V(arvr_server, new_transform);
	// The reference frame is on the left, so it applies after the tracker's own pose: a frame that
	// only moves by (0, -1, 0) turns an origin of (0, 2, 0) into (0, 1, 0).
	return arvr_server->get_reference_frame() * new_transform;
}

Ref<Resource> ARVRPositionalTracker::get_mesh() const {
	MutexLock lock(mutex);
	return mesh;
}

void ARVRPositionalTracker::set_mesh(const Ref<Resource> &p_mesh) {
	MutexLock lock(mutex);
	if (mesh != p_mesh) {
		mesh = p_mesh;
	}
}

// Negative values become 0 and there is no upper limit, so 3.0 is kept as 3.0.
void ARVRPositionalTracker::set_rumble(real_t p_rumble) {
	// A NaN fails the test and is stored as no rumble.
	rumble = p_rumble > 0.0f ? p_rumble : 0.0f;
}

// The setters bound with a leading underscore are the ones that feed device data in. Scripts write
// the position unscaled through _set_rw_position but read it scaled: at a world scale of 2,
// writing (1, 0, 0) reads back as (2, 0, 0).
void ARVRPositionalTracker::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("get_type", &ARVRPositionalTracker::get_type);
	ClassDB::bind_method("get_tracker_id", &ARVRPositionalTracker::get_tracker_id);
	ClassDB::bind_method("get_name", &ARVRPositionalTracker::get_name);
	ClassDB::bind_method("get_joy_id", &ARVRPositionalTracker::get_joy_id);
	ClassDB::bind_method("get_tracks_orientation", &ARVRPositionalTracker::get_tracks_orientation);
	ClassDB::bind_method("get_orientation", &ARVRPositionalTracker::get_orientation);
	ClassDB::bind_method("get_tracks_position", &ARVRPositionalTracker::get_tracks_position);
	ClassDB::bind_method("get_position", &ARVRPositionalTracker::get_position);
	ClassDB::bind_method("get_hand", &ARVRPositionalTracker::get_hand);
	ClassDB::bind_method("get_transform", &ARVRPositionalTracker::get_transform);
	ClassDB::bind_method("get_mesh", &ARVRPositionalTracker::get_mesh);
	ClassDB::bind_method("_set_type", &ARVRPositionalTracker::set_type);
	ClassDB::bind_method("_set_name", &ARVRPositionalTracker::set_name);
	ClassDB::bind_method("_set_joy_id", &ARVRPositionalTracker::set_joy_id);
	ClassDB::bind_method("_set_orientation", &ARVRPositionalTracker::set_orientation);
	ClassDB::bind_method("_set_rw_position", &ARVRPositionalTracker::set_rw_position);
	ClassDB::bind_method("_set_mesh", &ARVRPositionalTracker::set_mesh);
	ClassDB::bind_method("get_rumble", &ARVRPositionalTracker::get_rumble);
	ClassDB::bind_method("set_rumble", &ARVRPositionalTracker::set_rumble);
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "rumble"), "set_rumble", "get_rumble");
	ClassDB::bind_integer_constant(cls, StringName(), "TRACKER_HAND_UNKNOWN", TRACKER_HAND_UNKNOWN);
	ClassDB::bind_integer_constant(cls, StringName(), "TRACKER_LEFT_HAND", TRACKER_LEFT_HAND);
	ClassDB::bind_integer_constant(cls, StringName(), "TRACKER_RIGHT_HAND", TRACKER_RIGHT_HAND);
}
