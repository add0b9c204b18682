#ifndef ZARVO_WORLD_H
#define ZARVO_WORLD_H

// The 3D world a viewport shows. A headless run has no visual or physics server, so the
// world holds only what the tree gives it: the environment used when no node sets one.

#include "core/reference.h"
#include "core/resource.h"

class World : public Resource {
	ZARVO_CLASS(World, Resource);

	Ref<Resource> fallback_environment;

protected:
	static void register_methods();

public:
	void set_fallback_environment(const Ref<Resource> &p_environment);
	Ref<Resource> get_fallback_environment() const;

	World() = default;
};

#endif // ZARVO_WORLD_H
