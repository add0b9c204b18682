#ifndef ZARVO_WORLD_2D_H
#define ZARVO_WORLD_2D_H

// The 2D world the viewports of a canvas share: the viewports that use it, in the order
// of their identity, and the physics space its nodes live in.

#include "core/resource.h"
#include "core/set.h"
#include "servers/physics_2d_direct_space_state.h"

class Viewport;

class World2D : public Resource {
	ZARVO_CLASS(World2D, Resource);

	Set<Viewport *> viewports;
	RID space;
	Physics2DDirectSpaceState default_space_state;
	Physics2DDirectSpaceState *space_state = &default_space_state;

public:
	// The viewports that use the world while they are in a tree.
	void _register_viewport(Viewport *p_viewport) { viewports.insert(p_viewport); }
	void _remove_viewport(Viewport *p_viewport) { viewports.erase(p_viewport); }
	const Set<Viewport *> &get_viewports() const { return viewports; }

	// No 2D physics space exists yet, so the handle is empty.
	RID get_space() const { return space; }
	// The query object of the world's space. A space installs its own; null puts back
	// the one that finds nothing.
	Physics2DDirectSpaceState *get_direct_space_state() const { return space_state; }
	void set_direct_space_state(Physics2DDirectSpaceState *p_state) { space_state = p_state ? p_state : &default_space_state; }
};

#endif // ZARVO_WORLD_2D_H
