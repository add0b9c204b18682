#ifndef ZARVO_ARVR_POSITIONAL_TRACKER_H
#define ZARVO_ARVR_POSITIONAL_TRACKER_H

// The latest known state of one tracked device (a controller, a base station or an
// anchor). The device side fills it; the XR nodes read it every frame. Positions are kept
// in real-world units and converted with the XR server's world scale on the way in and out.

#include "core/math/transform.h"
#include "core/os/mutex.h"
#include "core/reference.h"
#include "core/resource.h"
#include "core/string_name.h"

class ARVRPositionalTracker : public Reference {
	ZARVO_CLASS(ARVRPositionalTracker, Reference);

public:
	enum TrackerHand : int32_t {
		TRACKER_HAND_UNKNOWN = 0,
		TRACKER_LEFT_HAND = 1,
		TRACKER_RIGHT_HAND = 2,
	};

private:
	int32_t type = 128; // ARVRServer::TRACKER_UNKNOWN
	StringName name = "Unknown";
	int32_t tracker_id = 0;
	int32_t joy_id = -1;
	bool tracks_orientation = false;
	Basis orientation;
	bool tracks_position = false;
	Vector3 rw_position;
	// A Mesh; held as its resource so the servers need nothing of the scene.
	Ref<Resource> mesh;
	TrackerHand hand = TRACKER_HAND_UNKNOWN;
	real_t rumble = 0.0f;
	Mutex mutex;

protected:
	static void register_methods();

public:
	int get_type() const { return type; }
	void set_type(int p_type);
	int get_tracker_id() const { return tracker_id; }
	// For the server only: a tracker listed under an id another listed tracker holds.
	void _reassign_tracker_id(int p_id) { tracker_id = p_id; }
	StringName get_name() const { return name; }
	void set_name(const String &p_name) { name = p_name; }
	int get_joy_id() const { return joy_id; }
	void set_joy_id(int p_joy_id) { joy_id = p_joy_id; }
	bool get_tracks_orientation() const { return tracks_orientation; }
	Basis get_orientation() const;
	void set_orientation(const Basis &p_orientation);
	bool get_tracks_position() const { return tracks_position; }
	// World units: the real-world position times the world scale.
	Vector3 get_position() const;
	void set_position(const Vector3 &p_position);
	Vector3 get_rw_position() const;
	void set_rw_position(const Vector3 &p_rw_position);
	TrackerHand get_hand() const { return hand; }
	void set_hand(TrackerHand p_hand);
	Transform get_transform(bool p_adjust_by_reference_frame) const;
	Ref<Resource> get_mesh() const;
	void set_mesh(const Ref<Resource> &p_mesh);
	real_t get_rumble() const { return rumble; }
	void set_rumble(real_t p_rumble);

	ARVRPositionalTracker() = default;
	~ARVRPositionalTracker() override = default;
};

#endif // ZARVO_ARVR_POSITIONAL_TRACKER_H
