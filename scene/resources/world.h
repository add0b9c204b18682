#ifndef ZARVO_WORLD_H
#define ZARVO_WORLD_H

// The 3D world a viewport shows: its physics space and its scenario in the visual server,
// made with the world and freed with it, and the environment used when no node sets one.

#include "core/reference.h"
#include "core/resource.h"

class World : public Resource {
	ZARVO_CLASS(World, Resource);

	Ref<Resource> fallback_environment;
	RID space;
	RID scenario;

protected:
	static void register_methods();

public:
	void set_fallback_environment(const Ref<Resource> &p_environment);
	Ref<Resource> get_fallback_environment() const;

	// The 3D physics space every body and area of the world lives in; none without a
	// physics server.
	RID get_space() const { return space; }
	RID get_scenario() const { return scenario; }

	World();
	~World() override;
};

#endif // ZARVO_WORLD_H
