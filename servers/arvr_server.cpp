/*
 * Each frame starts in process_interfaces, which stamps the time and runs the initialized
 * interfaces, and record_commit_time later measures from that stamp. The primary interface is held
 * apart from the interface list, and center_on_hmd turns its head pose into the reference frame.
 * Trackers are looked up by type and id together, so add_tracker settles id clashes before it
 * announces a device. The server lock covers the scale, origin, frame and tracker list, not the
 * interface list or the timings, and the tracker methods let go of it before they emit.
 */
#include "servers/arvr_server.h"

#include "core/class_db.h"
#include "core/dictionary.h"
#include "core/error_macros.h"
#include "core/os/os.h"
#include "core/print_string.h"
#include "servers/server_lock.h"

ARVRServer *ARVRServer::singleton = nullptr;

// Without an OS singleton the time reads as 0, so the frame marks can be taken at any stage of
// startup or shutdown.
static uint64_t ticks_usec() {
	return OS::get_singleton() ? OS::get_singleton()->get_ticks_usec() : 0;
}

real_t ARVRServer::get_world_scale() const {
	ServerLock lock;
	return world_scale;
}

// Holds the scale between 0.01 and 1000: a request of 0 stores 0.01 and 5000 stores 1000. The
// floor above zero matters because tracker positions are converted with the scale both ways, and
// one of those ways divides by it.
void ARVRServer::set_world_scale(real_t p_world_scale) {
	ServerLock lock;
	// The low test in double: 0.01 itself stays the float 0.01. A NaN passes both tests.
	if (double(p_world_scale) < 0.01) {
		world_scale = 0.01f;
	} else if (p_world_scale > 1000.0f) {
		world_scale = 1000.0f;
	} else {
		world_scale = p_world_scale;
	}
}

// The copy is made while the lock is held, so a reader on another thread cannot get a transform
// that is half old and half new.
Transform ARVRServer::get_world_origin() const {
	ServerLock lock;
	return world_origin;
}

void ARVRServer::set_world_origin(const Transform &p_world_origin) {
	ServerLock lock;
	world_origin = p_world_origin;
}

Transform ARVRServer::get_reference_frame() const {
	ServerLock lock;
	return reference_frame;
}

// Makes the display's present pose the new centre by storing the inverse of that pose. The mode
// decides how much of the rotation is undone: all of it, the heading only, or none. Without a
// primary interface the old frame stays.
void ARVRServer::center_on_hmd(RotationMode p_rotation_mode, bool p_keep_height) {
	if (primary_interface.is_null()) {
		return;
	}
	// The raw pose, without the correction this call replaces.
	{
		// The lock ends with this block, so the interface is not called with it held and may read
		// the frame itself.
		ServerLock lock;
		reference_frame = Transform();
	}
	Transform new_reference_frame = primary_interface->get_transform_for_eye(ARVRInterface::EYE_MONO, Transform());

	if (p_rotation_mode == RESET_BUT_KEEP_TILT) {
		// Only the heading stays: a display looking straight up or down has none, and then
		// keeps the identity heading rather than collapsing two axes to zero.
		const Basis &b = new_reference_frame.basis;
		// Column 2 of the basis is the display's z axis, flattened here onto the floor plane. An
		// axis of (0.3, 0.866, 0.4) becomes (0.3, 0, 0.4) and then (0.6, 0, 0.8).
		Vector3 z = Vector3(b.elements[0][2], 0, b.elements[2][2]).normalized();
		if (z == Vector3()) {
			z = Vector3(0, 0, 1);
		}
		const Vector3 y(0, 1, 0);
		// The order of the cross product keeps the basis right-handed: y with z (0.6, 0, 0.8)
		// gives x (0.8, 0, -0.6).
		const Vector3 x = y.cross(z).normalized();
		// b refers to the basis being overwritten, so everything needed from it has to be read
		// before this point.
		new_reference_frame.basis.set_axis(0, x);
		new_reference_frame.basis.set_axis(1, y);
		new_reference_frame.basis.set_axis(2, z);
	} else if (p_rotation_mode == DONT_RESET_ROTATION) {
		// With an identity basis only the position is undone and the view keeps its direction.
		new_reference_frame.basis = Basis();
	}

	if (p_keep_height) {
		// A zero height puts no vertical shift in the frame, so a display 1.7 above the floor
		// stays at 1.7.
		new_reference_frame.origin.y = 0;
	}
	// The basis is taken as orthonormal: its inverse is its transpose.
	const Basis inverse = new_reference_frame.basis.transposed();
	ServerLock lock;
	// The inverse of a rigid transform rotates back and then subtracts the rotated origin. With no
	// rotation, height kept and the display at (1, 1.7, 2), the offset is (-1, 0, -2), which
	// brings the display to (0, 1.7, 0).
	reference_frame = Transform(inverse, inverse.xform(-new_reference_frame.origin));
}

// Unlike center_on_hmd this leaves the reference frame in place while it asks for the pose.
// Without a primary interface the result is the identity.
Transform ARVRServer::get_hmd_transform() {
	Transform hmd_transform;
	if (primary_interface.is_valid()) {
		hmd_transform = primary_interface->get_transform_for_eye(ARVRInterface::EYE_MONO, hmd_transform);
	}
	return hmd_transform;
}

// Duplicates are judged by object, not by name, so two interfaces may share a name. Listing one
// does not make it primary.
void ARVRServer::add_interface(const Ref<ARVRInterface> &p_interface) {
	ERR_FAIL_COND(p_interface.is_null());
	for (int i = 0; i < interfaces.size(); i++) {
		if (interfaces[i] == p_interface) {
			ERR_PRINT("Interface was already added");
			return;
		}
	}
	interfaces.push_back(p_interface);
	emit_signal("interface_added", String(p_interface->get_name()));
}

// The signal goes out while the interface is still listed, so receivers can still look it up. The
// primary reference is not touched here; clear_primary_interface_if drops that one.
void ARVRServer::remove_interface(const Ref<ARVRInterface> &p_interface) {
	ERR_FAIL_COND(p_interface.is_null());
	const int idx = interfaces.find(p_interface);
	ERR_FAIL_COND(idx == -1);
	const String name = p_interface->get_name();
	output_verbose("ARVR: Removed interface" + name);
	emit_signal("interface_removed", name);
	interfaces.remove(idx);
}

// The comparison lets an interface give up its own role without ending that of another one made
// primary since.
void ARVRServer::clear_primary_interface_if(const Ref<ARVRInterface> &p_primary_interface) {
	if (primary_interface == p_primary_interface) {
		output_verbose("ARVR: Clearing primary interface");
		primary_interface.unref();
	}
}

Ref<ARVRInterface> ARVRServer::get_interface(int p_index) const {
	ERR_FAIL_INDEX_V(p_index, interfaces.size(), Ref<ARVRInterface>());
	return interfaces[p_index];
}

// The first exact match wins. A miss is reported as an error as well as returning null, so this is
// no quiet test for existence.
Ref<ARVRInterface> ARVRServer::find_interface(const String &p_name) const {
	int idx = -1;
	for (int i = 0; i < interfaces.size(); i++) {
		if (String(interfaces[i]->get_name()) == p_name) {
			idx = i;
			break;
		}
	}
	if (idx == -1) {
		report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"idx == -1\" is true. Returned: nullptr");
		return Ref<ARVRInterface>();
	}
	return interfaces[idx];
}

// The id is the place in the list, the same index get_interface takes. It shifts when an earlier
// entry goes: after the removal of id 0, the former id 1 is id 0.
Array ARVRServer::get_interfaces() const {
	Array ret;
	for (int i = 0; i < interfaces.size(); i++) {
		Dictionary iface;
		iface["id"] = i;
		iface["name"] = String(interfaces[i]->get_name());
		ret.push_back(iface);
	}
	return ret;
}

// Null is refused, so clearing goes through clear_primary_interface_if. The interface need not be
// in the list.
void ARVRServer::set_primary_interface(const Ref<ARVRInterface> &p_primary_interface) {
	ERR_FAIL_COND(p_primary_interface.is_null());
	primary_interface = p_primary_interface;
	output_verbose("ARVR: Primary interface set to: " + String(primary_interface->get_name()));
}

int ARVRServer::get_tracker_count() const {
	ServerLock lock;
	return trackers.size();
}

// The count and this lookup lock separately, so the list can shrink between them; a caller looping
// over indices must be ready for null.
Ref<ARVRPositionalTracker> ARVRServer::get_tracker(int p_index) const {
	ServerLock lock;
	ERR_FAIL_INDEX_V(p_index, trackers.size(), Ref<ARVRPositionalTracker>());
	return trackers[p_index];
}

// Takes no lock, so the caller must hold it. A controller and a base station may both have id 1,
// since only a match in type and id counts.
bool ARVRServer::_id_used_by_other(const Ref<ARVRPositionalTracker> &p_tracker) const {
	for (int i = 0; i < trackers.size(); i++) {
		const Ref<ARVRPositionalTracker> &t = trackers[i];
		if (t != p_tracker && t->get_type() == p_tracker->get_type() && t->get_tracker_id() == p_tracker->get_tracker_id()) {
			return true;
		}
	}
	return false;
}

void ARVRServer::add_tracker(const Ref<ARVRPositionalTracker> &p_tracker) {
	ERR_FAIL_COND(p_tracker.is_null());
	{
		ServerLock lock;
		// Two trackers typed before either was listed can carry one id; the later one
		// moves on to a free id so that type and id keep naming one device.
		if (p_tracker->get_tracker_id() != 0 && _id_used_by_other(p_tracker)) {
			// The search takes the lock again on this thread, so the lock has to allow nesting.
			// Holding it until the push keeps another thread from listing the same id in between.
			// A second controller with id 1 moves to 3 if that is free.
			p_tracker->_reassign_tracker_id(find_free_tracker_id(TrackerType(p_tracker->get_type())));
		}
		trackers.push_back(p_tracker);
	}
	// Sent after the lock's scope ends and after any change of id, so receivers get the final id
	// and can find the tracker.
	emit_signal("tracker_added", String(p_tracker->get_name()), p_tracker->get_type(), p_tracker->get_tracker_id());
}

void ARVRServer::remove_tracker(const Ref<ARVRPositionalTracker> &p_tracker) {
	ERR_FAIL_COND(p_tracker.is_null());
	int idx;
	{
		ServerLock lock;
		idx = trackers.find(p_tracker);
	}
	ERR_FAIL_COND(idx == -1);
	// The tracker is still listed at this point, and this method holds no lock while receivers
	// run.
	emit_signal("tracker_removed", String(p_tracker->get_name()), p_tracker->get_type(), p_tracker->get_tracker_id());
	ServerLock lock;
	// Looked up again: the signal's receivers may have changed the list.
	idx = trackers.find(p_tracker);
	if (idx != -1) {
		trackers.remove(idx);
	}
}

// The type is compared for equality, not as a mask, so TRACKER_ANY does not match every tracker.
// Id 0 is an error, while an ordinary miss quietly returns null.
Ref<ARVRPositionalTracker> ARVRServer::find_by_type_and_id(TrackerType p_tracker_type, int p_tracker_id) const {
	ERR_FAIL_COND_V(p_tracker_id == 0, Ref<ARVRPositionalTracker>());
	ServerLock lock;
	for (int i = 0; i < trackers.size(); i++) {
		if (trackers[i]->get_type() == p_tracker_type && trackers[i]->get_tracker_id() == p_tracker_id) {
			return trackers[i];
		}
	}
	return Ref<ARVRPositionalTracker>();
}

bool ARVRServer::is_tracker_id_in_use(TrackerType p_tracker_type, int p_tracker_id) const {
	ServerLock lock;
	for (int i = 0; i < trackers.size(); i++) {
		if (trackers[i]->get_type() == p_tracker_type && trackers[i]->get_tracker_id() == p_tracker_id) {
			return true;
		}
	}
	return false;
}

// Gives the lowest free id from the start value: controllers holding 3 and 5 leave 4. Nothing is
// reserved, so the answer lasts only while the caller holds the lock.
int ARVRServer::find_free_tracker_id(TrackerType p_tracker_type) const {
	// Controller ids 1 and 2 are the left and the right hand's.
	int tracker_id = p_tracker_type == TRACKER_CONTROLLER ? 3 : 1;
	while (is_tracker_id_in_use(p_tracker_type, tracker_id)) {
		tracker_id++;
	}
	return tracker_id;
}

void ARVRServer::process_interfaces() {
	// Stamped before the interfaces run, so their work counts in the frame time.
	last_process_usec = ticks_usec();
	for (int i = 0; i < interfaces.size(); i++) {
		// A copy: an interface may remove itself while it is processed.
		Ref<ARVRInterface> iface = interfaces[i];
		if (iface.is_valid() && iface->is_initialized()) {
			iface->process();
		}
	}
}

// Each commit overwrites the last, so after several viewports the values belong to the latest.
// Processing at 1000000 and a commit at 1008000 give a frame time of 8000 microseconds.
void ARVRServer::record_commit_time() {
	last_commit_usec = ticks_usec();
	last_frame_usec = last_commit_usec - last_process_usec;
}

void ARVRServer::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("get_world_scale", &ARVRServer::get_world_scale);
	ClassDB::bind_method("set_world_scale", &ARVRServer::set_world_scale);
	ClassDB::bind_method("get_reference_frame", &ARVRServer::get_reference_frame);
	ClassDB::bind_method("center_on_hmd", &ARVRServer::center_on_hmd);
	ClassDB::bind_method("get_hmd_transform", &ARVRServer::get_hmd_transform);
	ClassDB::bind_method("add_interface", &ARVRServer::add_interface);
	ClassDB::bind_method("clear_primary_interface_if", &ARVRServer::clear_primary_interface_if);
	ClassDB::bind_method("get_interface_count", &ARVRServer::get_interface_count);
	ClassDB::bind_method("remove_interface", &ARVRServer::remove_interface);
	ClassDB::bind_method("get_interface", &ARVRServer::get_interface);
	ClassDB::bind_method("get_interfaces", &ARVRServer::get_interfaces);
	ClassDB::bind_method("find_interface", &ARVRServer::find_interface);
	ClassDB::bind_method("get_tracker_count", &ARVRServer::get_tracker_count);
	ClassDB::bind_method("get_tracker", &ARVRServer::get_tracker);
	ClassDB::bind_method("add_tracker", &ARVRServer::add_tracker);
	ClassDB::bind_method("remove_tracker", &ARVRServer::remove_tracker);
	ClassDB::bind_method("get_primary_interface", &ARVRServer::get_primary_interface);
	ClassDB::bind_method("set_primary_interface", &ARVRServer::set_primary_interface);
	ClassDB::bind_method("get_last_process_usec", &ARVRServer::get_last_process_usec);
	ClassDB::bind_method("get_last_commit_usec", &ARVRServer::get_last_commit_usec);
	ClassDB::bind_method("get_last_frame_usec", &ARVRServer::get_last_frame_usec);

	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "world_scale"), "set_world_scale", "get_world_scale");
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "primary_interface"), "set_primary_interface", "get_primary_interface");

	ClassDB::bind_integer_constant(cls, "TrackerType", "TRACKER_CONTROLLER", TRACKER_CONTROLLER);
	ClassDB::bind_integer_constant(cls, "TrackerType", "TRACKER_BASESTATION", TRACKER_BASESTATION);
	ClassDB::bind_integer_constant(cls, "TrackerType", "TRACKER_ANCHOR", TRACKER_ANCHOR);
	ClassDB::bind_integer_constant(cls, "TrackerType", "TRACKER_ANY_KNOWN", TRACKER_ANY_KNOWN);
	ClassDB::bind_integer_constant(cls, "TrackerType", "TRACKER_UNKNOWN", TRACKER_UNKNOWN);
	ClassDB::bind_integer_constant(cls, "TrackerType", "TRACKER_ANY", TRACKER_ANY);
	ClassDB::bind_integer_constant(cls, "RotationMode", "RESET_FULL_ROTATION", RESET_FULL_ROTATION);
	ClassDB::bind_integer_constant(cls, "RotationMode", "RESET_BUT_KEEP_TILT", RESET_BUT_KEEP_TILT);
	ClassDB::bind_integer_constant(cls, "RotationMode", "DONT_RESET_ROTATION", DONT_RESET_ROTATION);

	ClassDB::add_signal(cls, MethodSignature("interface_added", PropertyInfo(Variant::STRING, "interface_name")));
	ClassDB::add_signal(cls, MethodSignature("interface_removed", PropertyInfo(Variant::STRING, "interface_name")));
	// The arguments must keep the order in which add_tracker and remove_tracker emit them: name,
	// type, id.
	ClassDB::add_signal(cls, MethodSignature("tracker_added", PropertyInfo(Variant::STRING, "tracker_name"),
										   PropertyInfo(Variant::INT, "type"), PropertyInfo(Variant::INT, "id")));
	ClassDB::add_signal(cls, MethodSignature("tracker_removed", PropertyInfo(Variant::STRING, "tracker_name"),
										   PropertyInfo(Variant::INT, "type"), PropertyInfo(Variant::INT, "id")));
}

// The first server stays the singleton: one made later by a script must not take over
// from the one setup made and cleanup deletes, and the pointer never outlives its server.
ARVRServer::ARVRServer() {
	// Resources and nodes made on any thread connect to the server's signals.
	set_signals_shared();
	if (!singleton) {
		singleton = this;
	}
}

// Drops the references without emitting removal signals. The singleton is cleared last, so it
// still points here while interfaces and trackers are let go.
ARVRServer::~ARVRServer() {
	primary_interface.unref();
	while (interfaces.size() > 0) {
		interfaces.remove(0);
	}
	while (trackers.size() > 0) {
		trackers.remove(0);
	}
	if (singleton == this) {
		singleton = nullptr;
	}
}
