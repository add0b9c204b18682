#ifndef ZARVO_POSITION_2D_H
#define ZARVO_POSITION_2D_H

// A marker of a point in a 2D scene. The size of its editor cross is kept in the node's
// metadata, and only when it differs from the default, so it is saved with the node.

#include "scene/2d/node_2d.h"

class Position2D : public Node2D {
	ZARVO_CLASS(Position2D, Node2D);

protected:
	static void register_methods();
	void _notification(int p_what);

public:
	void _set_gizmo_extents(float p_extents);
	float _get_gizmo_extents() const;
};

#endif // ZARVO_POSITION_2D_H
