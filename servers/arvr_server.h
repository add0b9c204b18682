#ifndef ZARVO_ARVR_SERVER_H
#define ZARVO_ARVR_SERVER_H

// The registry of XR devices: the interfaces, which of them is primary, and the trackers
// they report. It keeps the world scale, the world origin and the reference frame that tie
// the tracked space to the game world; the interfaces do the device work.

#include "core/array.h"
#include "core/math/transform.h"
#include "core/object.h"
#include "core/vector.h"
#include "servers/arvr/arvr_interface.h"
#include "servers/arvr/arvr_positional_tracker.h"

class ARVRServer : public Object {
	ZARVO_CLASS(ARVRServer, Object);

public:
	enum TrackerType : int32_t {
		TRACKER_CONTROLLER = 0x01,
		TRACKER_BASESTATION = 0x02,
		TRACKER_ANCHOR = 0x04,
		TRACKER_ANY_KNOWN = 0x7f,
		TRACKER_UNKNOWN = 0x80,
		TRACKER_ANY = 0xff,
	};

	enum RotationMode : int32_t {
		RESET_FULL_ROTATION = 0,
		RESET_BUT_KEEP_TILT = 1,
		DONT_RESET_ROTATION = 2,
	};

private:
	static ARVRServer *singleton;

	Vector<Ref<ARVRInterface>> interfaces;
	Vector<Ref<ARVRPositionalTracker>> trackers;
	Ref<ARVRInterface> primary_interface;
	real_t world_scale = 1.0f;
	Transform world_origin;
	Transform reference_frame;
	uint64_t last_process_usec = 0;
	uint64_t last_commit_usec = 0;
	uint64_t last_frame_usec = 0;

	bool _id_used_by_other(const Ref<ARVRPositionalTracker> &p_tracker) const;

protected:
	static void register_methods();

public:
	static ARVRServer *get_singleton() { return singleton; }

	// The world's scale and origin, the reference frame and the tracker list are read by
	// XR nodes that may be made on any thread: they are kept under the server lock.
	real_t get_world_scale() const;
	void set_world_scale(real_t p_world_scale);
	Transform get_world_origin() const;
	void set_world_origin(const Transform &p_world_origin);
	Transform get_reference_frame() const;
	void center_on_hmd(RotationMode p_rotation_mode, bool p_keep_height);
	Transform get_hmd_transform();

	void add_interface(const Ref<ARVRInterface> &p_interface);
	void remove_interface(const Ref<ARVRInterface> &p_interface);
	void clear_primary_interface_if(const Ref<ARVRInterface> &p_primary_interface);
	int get_interface_count() const { return interfaces.size(); }
	Ref<ARVRInterface> get_interface(int p_index) const;
	Ref<ARVRInterface> find_interface(const String &p_name) const;
	Array get_interfaces() const;
	Ref<ARVRInterface> get_primary_interface() const { return primary_interface; }
	void set_primary_interface(const Ref<ARVRInterface> &p_primary_interface);

	int get_tracker_count() const;
	Ref<ARVRPositionalTracker> get_tracker(int p_index) const;
	void add_tracker(const Ref<ARVRPositionalTracker> &p_tracker);
	void remove_tracker(const Ref<ARVRPositionalTracker> &p_tracker);
	Ref<ARVRPositionalTracker> find_by_type_and_id(TrackerType p_tracker_type, int p_tracker_id) const;
	bool is_tracker_id_in_use(TrackerType p_tracker_type, int p_tracker_id) const;
	int find_free_tracker_id(TrackerType p_tracker_type) const;

	// Run by the visual server's draw: the frame step before any viewport, the commit
	// mark after each XR viewport.
	void process_interfaces();
	void record_commit_time();

	uint64_t get_last_process_usec() const { return last_process_usec; }
	uint64_t get_last_commit_usec() const { return last_commit_usec; }
	uint64_t get_last_frame_usec() const { return last_frame_usec; }

	ARVRServer();
	~ARVRServer() override;
};

#endif // ZARVO_ARVR_SERVER_H
