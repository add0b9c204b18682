#ifndef ZARVO_MESH_H
#define ZARVO_MESH_H

// The abstract mesh resource. Only what other resources ask of every mesh is here so far:
// its server handle, which the Resource base answers with the null RID until a concrete
// mesh supplies one.

#include "core/resource.h"

class Mesh : public Resource {
	ZARVO_CLASS(Mesh, Resource);

public:
	Mesh() = default;
};

#endif // ZARVO_MESH_H
