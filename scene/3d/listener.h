#ifndef ZARVO_LISTENER_H
#define ZARVO_LISTENER_H

// A node that hears for its viewport's 3D sound in place of the viewport's camera.

#include "scene/3d/spatial.h"

class Listener : public Spatial {
	ZARVO_CLASS(Listener, Spatial);

protected:
	static void register_methods();
	void _notification(int p_what);

public:
	void make_current();
	void clear_current();
	bool is_current() const;
};

#endif // ZARVO_LISTENER_H
