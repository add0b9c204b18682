#ifndef ZARVO_LIGHTMAPPER_H
#define ZARVO_LIGHTMAPPER_H

// The back end that computes the lightmaps of a bake. This runtime ships none, so the
// factory answers an empty reference and a bake stops before it touches the scene or the
// disk.

#include "core/reference.h"

class Lightmapper : public Reference {
	ZARVO_CLASS(Lightmapper, Reference);

public:
	static Ref<Lightmapper> create() { return Ref<Lightmapper>(); }
};

#endif // ZARVO_LIGHTMAPPER_H
