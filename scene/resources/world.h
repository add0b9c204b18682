#ifndef ZARVO_WORLD_H
#define ZARVO_WORLD_H

// The 3D world a viewport shows: its physics space and its scenario in the visual server,
// made with the world and freed with it, the two environments of the scenario, and an
// index that tells each visibility notifier which current cameras see it.
//
// The index tests at most once per frame, and only after something changed: notifiers
// registering or moving, cameras becoming current or moving.

#include "core/hash_map.h"
#include "core/map.h"
#include "core/math/aabb.h"
#include "core/math/octree.h"
#include "core/math/plane.h"
#include "core/reference.h"
#include "core/resource.h"
#include "core/set.h"
#include "core/vector.h"
// Complete here: callers hold the environments the getters return.
#include "scene/resources/environment.h"
#include "servers/physics_direct_space_state.h"

class Camera;

// What the index calls on a 3D visibility notifier, synchronously from inside its pass,
// a notifier's removal and a camera's removal.
class VisibilityNotifierBase {
public:
	virtual void _enter_camera(Camera *p_camera) = 0;
	virtual void _exit_camera(Camera *p_camera) = 0;

protected:
	~VisibilityNotifierBase() = default;
};

class NotifierIndex3D {
public:
	typedef VisibilityNotifierBase Notifier;
	// The cull output starts this large and doubles whenever a frustum fills it, so a
	// crowded frustum never tells a visible notifier that it left.
	static const int INITIAL_CULL_BUFFER = 32768;

	NotifierIndex3D();

	void _notifier_add(Notifier *p_notifier, const AABB &p_aabb);
	void _notifier_update(Notifier *p_notifier, const AABB &p_aabb);
	void _notifier_remove(Notifier *p_notifier);
	void _add_camera(Camera *p_camera);
	void _update_camera(Camera *p_camera);
	void _remove_camera(Camera *p_camera);
	void _update_pass(uint64_t p_frame);

	// For tests and tools.
	bool is_dirty() const { return dirty; }
	uint64_t get_pass_number() const { return pass_number; }
	uint64_t get_last_pass_frame() const { return last_pass_frame; }
	int get_cull_buffer_size() const { return cull_buffer.size(); }
	bool camera_sees(Camera *p_camera, Notifier *p_notifier) const;
	bool has_camera(Camera *p_camera) const { return cameras.has(p_camera); }

private:
	struct NotifierEntry3D {
		AABB aabb;
		OctreeElementID id = 0;
	};
	// What a camera has been told it sees, each with the last pass that found it. Looked
	// up once per culled notifier each pass; the walks that must go by address sort.
	struct CameraEntry {
		HashMap<Notifier *, uint64_t> notifiers;
	};

	// Culled every frame a camera moves and changed far less often: the cached-list form
	// keeps each octant's boxes in one flat array for the cull.
	Octree<Notifier, false, true> octree;
	Map<Notifier *, NotifierEntry3D> notifiers;
	Map<Camera *, CameraEntry> cameras;
	Vector<Notifier *> cull_buffer;
	bool dirty = false;
	uint64_t pass_number = 0;
	uint64_t last_pass_frame = 0;

	int _cull(const Vector<Plane> &p_planes);
};

class World : public Resource {
	ZARVO_CLASS(World, Resource);

public:
	// Files of the class and of its descendants are "*.world" in the binary format.
	static void register_base_extension();

private:
	RID space;
	RID scenario;
	NotifierIndex3D *index = nullptr;
	Ref<Environment> environment;
	Ref<Environment> fallback_environment;
	// Every camera of the world while it is in a tree, current or not.
	Set<Camera *> cameras;
	PhysicsDirectSpaceState default_space_state;
	PhysicsDirectSpaceState *space_state = &default_space_state;

protected:
	static void register_methods();

public:
	String base_extension() const override { return "world"; }

	void set_environment(const Ref<Environment> &p_environment);
	Ref<Environment> get_environment() const;
	void set_fallback_environment(const Ref<Environment> &p_environment);
	Ref<Environment> get_fallback_environment() const;

	// The 3D physics space every body and area of the world lives in; none without a
	// physics server.
	RID get_space() const { return space; }
	RID get_scenario() const { return scenario; }

	// The cameras of the world while they are in a tree, in the order of their identity.
	// A camera leaves this registry through _remove_camera, which also takes it out of the
	// index when it is registered there as current.
	void _register_camera(Camera *p_camera) { cameras.insert(p_camera); }
	const Set<Camera *> &get_cameras() const { return cameras; }

	// The query object of the world's space: the physics server's, or one that finds
	// nothing when there is no server. Null puts back the one that finds nothing.
	PhysicsDirectSpaceState *get_direct_space_state() const { return space_state; }
	void set_direct_space_state(PhysicsDirectSpaceState *p_state) { space_state = p_state ? p_state : &default_space_state; }
	Object *_get_direct_space_state_bind() const;

	// The index operations of notifiers, current cameras and the viewports' frame update.
	void _notifier_add(VisibilityNotifierBase *p_notifier, const AABB &p_aabb) { index->_notifier_add(p_notifier, p_aabb); }
	void _notifier_update(VisibilityNotifierBase *p_notifier, const AABB &p_aabb) { index->_notifier_update(p_notifier, p_aabb); }
	void _notifier_remove(VisibilityNotifierBase *p_notifier) { index->_notifier_remove(p_notifier); }
	void _add_camera(Camera *p_camera) { index->_add_camera(p_camera); }
	void _update_camera(Camera *p_camera) { index->_update_camera(p_camera); }
	void _remove_camera(Camera *p_camera);
	void _update_pass(uint64_t p_frame) { index->_update_pass(p_frame); }
	const NotifierIndex3D &get_index() const { return *index; }

	World();
	~World() override;
};

#endif // ZARVO_WORLD_H
