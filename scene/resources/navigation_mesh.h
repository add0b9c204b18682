#ifndef ZARVO_NAVIGATION_MESH_H
#define ZARVO_NAVIGATION_MESH_H

// The walkable surface of a navigation region. For now the resource is only its class:
// mesh libraries and scenes can hold one, save it and load it back; its polygons and bake
// settings come with navigation.

#include "core/resource.h"

class NavigationMesh : public Resource {
	ZARVO_CLASS(NavigationMesh, Resource);
};

#endif // ZARVO_NAVIGATION_MESH_H
