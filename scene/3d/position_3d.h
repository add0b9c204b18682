#ifndef ZARVO_POSITION_3D_H
#define ZARVO_POSITION_3D_H

// A marker for a point in space: a spatial node with nothing of its own.

#include "scene/3d/spatial.h"

class Position3D : public Spatial {
	ZARVO_CLASS(Position3D, Spatial);
};

#endif // ZARVO_POSITION_3D_H
