#ifndef ZARVO_WORLD_H
#define ZARVO_WORLD_H

// The 3D world a viewport shows: its physics space and its scenario in the visual server,
// made with the world and freed with it, and the environment used when no node sets one.

#include "core/reference.h"
#include "core/resource.h"
#include "core/set.h"
#include "servers/physics_direct_space_state.h"

class Camera;

class World : public Resource {
	ZARVO_CLASS(World, Resource);

	Ref<Resource> fallback_environment;
	RID space;
	RID scenario;
	Set<Camera *> cameras;
	PhysicsDirectSpaceState default_space_state;
	PhysicsDirectSpaceState *space_state = &default_space_state;

protected:
	static void register_methods();

public:
	void set_fallback_environment(const Ref<Resource> &p_environment);
	Ref<Resource> get_fallback_environment() const;

	// The 3D physics space every body and area of the world lives in; none without a
	// physics server.
	RID get_space() const { return space; }
	RID get_scenario() const { return scenario; }

	// The cameras of the world while they are in a tree, in the order of their identity.
	void _register_camera(Camera *p_camera) { cameras.insert(p_camera); }
	void _remove_camera(Camera *p_camera) { cameras.erase(p_camera); }
	const Set<Camera *> &get_cameras() const { return cameras; }

	// The query object of the world's space. A space installs its own; null puts back
	// the one that finds nothing.
	PhysicsDirectSpaceState *get_direct_space_state() const { return space_state; }
	void set_direct_space_state(PhysicsDirectSpaceState *p_state) { space_state = p_state ? p_state : &default_space_state; }

	World();
	~World() override;
};

#endif // ZARVO_WORLD_H
